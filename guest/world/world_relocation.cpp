// The two parts of the World block that need more than a flat relocation:
// the render resources (their data region protected, their resource headers
// registered against it, then the world draw's bucket tables prepared) and
// the collision tree with its leaf lists and meshes.
#include "guest/scene/world_buckets.h"
#include "guest/world/world_block.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using R = WorldRenderResources;
using N = CollisionNode;
using L = CollisionLeafList;
using Buckets = scene::WorldDrawBuckets;

const uint32_t kAlphaRefName = 0x00171150, kCullSwitchName = 0x00171138;

uint32_t pool(uint32_t bytes, uint32_t ra) {
    vavodo_call_cdecl(sub_000E6B50, ra, {bytes});
    return g_eax;
}

void register_header(uint32_t base, uint32_t header, uint32_t ra) {
    vavodo_call_cdecl(sub_000DFE60, ra, {base, header});
}

}  // namespace

// ecx render resources; (block): relocates and registers them; pops 4.
void sub_000457C0() {
    const uint32_t r = g_ecx, b = vavodo_arg(0);
    for (uint32_t o = R::kTextures; o <= R::kDataEnd; o += 4) wr32(r + o, rd32(r + o) + b);
    const uint32_t start = rd32(r + R::kDataStart);
    vavodo_call_args(sub_000F8A33, 0x000457C1, {start, rd32(r + R::kDataEnd) - start, R::kProtection});
    const uint32_t textures = rd32(r + R::kTextureCount);
    for (uint32_t i = 0; i < textures; i++)
        register_header(start, rd32(r + R::kTextures) + R::kTextureBytes * i + R::kTextureHeader, 0x000457C2);
    for (uint32_t i = 0; i < rd32(r + R::kVertexCount); i++) {
        const uint32_t record = rd32(r + R::kVertexBuffers) + R::kBufferBytes * i;
        if (rd32(record + R::kBufferPresent)) register_header(start, record, 0x000457C3);
    }
    for (uint32_t i = 0; i < rd32(r + R::kIndexCount); i++) {
        const uint32_t record = rd32(r + R::kIndexBuffers) + R::kBufferBytes * i;
        if (rd32(record + R::kBufferPresent)) register_header(start, record, 0x000457C4);
    }
    vavodo_call_cdecl(sub_00047000, 0x000457C5, {textures, r});
    vavodo_ret(4);
}

// (texture count, render resources): the world draw's bucket tables, 2T + 2
// keys, and its two debug values; pops 0.
void sub_00047000() {
    const uint32_t t = vavodo_arg(0), r = vavodo_arg(1);
    const uint32_t keys = 2 * t + 2;
    wr32(Buckets::kSpecial, keys);
    const uint32_t heads = pool(8 * t + 8, 0x00047001);
    wr32(Buckets::kHeads, heads);
    const uint32_t used = pool(4 * keys, 0x00047002);
    wr32(Buckets::kUsedArray, used);
    if (heads) vavodo_fill(heads, 0, 4 * keys);
    if (used) vavodo_fill(used, 0, 4 * keys);
    if (!heads || !used) VAVODO_LOG_ONCE("[WORLD] no memory for the draw tables of %u keys\n", keys);
    wr32(Buckets::kUsedCount, 0);
    wr32(scene::ProjectionEntry::kCountWord, 0);
    wr8(Buckets::kCullSwitch, 0);
    wr32(Buckets::kGeometry, r);
    vavodo_call_cdecl(sub_000E4D70, 0x00047003, {kAlphaRefName, Buckets::kAlphaRef, 0, 255, 1, 0, 0});
    vavodo_call_cdecl(sub_000E4E00, 0x00047004, {kCullSwitchName, Buckets::kCullSwitch});
    vavodo_ret(0);
}

// ecx node; (block): relocates the node and its subtree, depth first; pops 4.
// A child count outside 0 to 8 is clamped and stored back.
void sub_00045BA0() {
    const uint32_t n = g_ecx, b = vavodo_arg(0);
    const uint32_t leaf = rd32(n + N::kLeafList);
    if (leaf) {
        wr32(n + N::kLeafList, leaf + b);
        g_ecx = leaf + b;
        vavodo_call_args(sub_00045B40, 0x00045BA1, {b});
    }
    const uint32_t parent = rd32(n + N::kParent);
    if (parent) wr32(n + N::kParent, parent + b);
    int32_t children = static_cast<int32_t>(rd32(n + N::kChildCount));
    if (children < 0 || children > N::kMaxChildren) {
        VAVODO_LOG_ONCE("[WORLD] collision node with %d children\n", children);
        children = children < 0 ? 0 : N::kMaxChildren;
        wr32(n + N::kChildCount, static_cast<uint32_t>(children));
    }
    for (int32_t k = 0; k < children; k++) {
        const uint32_t at = n + N::kChildren + 4 * k;
        wr32(at, rd32(at) + b);
        g_ecx = rd32(at);
        vavodo_call_args(sub_00045BA0, 0x00045BA2, {b});
    }
    wr32(n + N::kPlacedCommon, 0);
    wr32(n + N::kPlacedOther, 0);
    vavodo_ret(4);
}

// ecx leaf list; (block): relocates its entries' meshes; pops 4.
void sub_00045B40() {
    const uint32_t l = g_ecx, b = vavodo_arg(0);
    const int32_t count = static_cast<int32_t>(rd32(l + L::kCount));
    if (count > 0) {
        wr32(l + L::kEntries, rd32(l + L::kEntries) + b);
        for (int32_t j = 0; j < count; j++) {
            const uint32_t at = rd32(l + L::kEntries) + L::kEntryBytes * j + L::kEntryMesh;
            const uint32_t mesh = rd32(at);
            if (!mesh) continue;
            wr32(at, mesh + b);
            g_ecx = mesh + b;
            vavodo_call_args(sub_000458B0, 0x00045B41, {b, 0});
        }
    }
    vavodo_ret(4);
}

// ecx mesh; (block, unused word): eax the relocated triangle pointer or 0;
// pops 8.
void sub_000458B0() {
    const uint32_t m = g_ecx, b = vavodo_arg(0);
    const uint32_t triangles = rd32(m + CollisionMesh::kTriangles);
    if (triangles) wr32(m + CollisionMesh::kTriangles, triangles + b);
    g_eax = triangles ? triangles + b : 0;
    vavodo_ret(8);
}
