// The collision queries over the world's tree: the reset of a query, the
// gather of every node whose grown box the segment crosses into the found
// list, the nearest-hit passes over the gathered meshes, the first-hit mesh
// test, and the two whole queries.
#include "guest/world/collision_query.h"
#include "guest/world/collision_vector.h"
#include "guest/world/world_block.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using Q = CollisionQuery;
using F = CollisionFoundList;
using T = CollisionTriangle;

bool skipped(uint32_t tri, uint32_t q) { return (rd8(tri + T::kCategory) & rd8(q + Q::kIgnoreMask)) != 0; }

void record(uint32_t q, uint32_t normal, uint32_t fraction_bits, uint32_t tag, uint32_t tri) {
    wr32(q + Q::kFraction, fraction_bits);
    for (uint32_t o = 0; o < 16; o += 4) wr32(q + Q::kNormal + o, rd32(normal + o));
    wr32(q + Q::kTag, tag);
    wr32(q + Q::kTriangle, tri);
}

// The nearest-hit test of one mesh: every triangle the ignore mask lets
// through, the earliest hit kept (the first among equals).
template <bool Sphere>
void nearest_in_mesh(uint32_t ra) {
    const uint32_t mesh = g_ecx, tag = vavodo_arg(0), q = vavodo_arg(1);
    const uint32_t mark = g_esp, normal = vavodo_locals(20, 16), fraction = normal + 16;
    for (int32_t j = 0; j < static_cast<int32_t>(rd32(mesh + CollisionMesh::kCount)); j++) {
        const uint32_t tri = rd32(mesh + CollisionMesh::kTriangles) + T::kBytes * static_cast<uint32_t>(j);
        if (skipped(tri, q)) continue;
        g_ecx = tri;
        if (Sphere) {
            vavodo_call_args(sub_00041450, ra, {q + Q::kStart, rd32(q + Q::kRadius), q + Q::kDirection, fraction, normal});
        } else if (g_vavodo_checked) {
            vavodo_call_args(sub_0003FD30, ra, {q + Q::kStart, q + Q::kDirection, fraction, normal});
        } else {
            // The test runs here with esp where the call would leave it; the
            // four argument words and the return address below this frame
            // are read by no one (the test takes its arguments from the host
            // and reads below its esp never, nor does anything after it).
            const uint32_t frame = g_esp;
            g_esp = frame - 20;
            segment_crosses_triangle(tri, q + Q::kStart, q + Q::kDirection, fraction, normal);
            g_esp = frame;
        }
        if ((g_eax & 0xFF) == 0) continue;
        const uint32_t flags = rd32(q + Q::kFlags);
        if ((flags & Q::kHit) == 0) wr32(q + Q::kFlags, flags | Q::kHit);
        else if (!(rdf(fraction) < rdf(q + Q::kFraction))) continue;
        record(q, normal, rd32(fraction), tag, tri);
    }
    vavodo_locals_release(mark);
    vavodo_ret(8);
}

// A nearest pass: the mesh test over every mesh of every gathered node.
void nearest_pass(vavodo_fn mesh_test, uint32_t ra) {
    const uint32_t q = vavodo_arg(0);
    for (int32_t k = 0; k < static_cast<int32_t>(rd32(F::kCount)); k++) {
        const uint32_t leaf = rd32(rd32(F::kEntries + 4 * static_cast<uint32_t>(k)) + CollisionNode::kLeafList);
        for (int32_t i = 0; i < static_cast<int32_t>(rd32(leaf + CollisionLeafList::kCount)); i++) {
            const uint32_t entry = rd32(leaf + CollisionLeafList::kEntries) + CollisionLeafList::kEntryBytes * static_cast<uint32_t>(i);
            const uint32_t mesh = rd32(entry + CollisionLeafList::kEntryMesh);
            if (mesh == 0) {
                // The file format allows an entry without a mesh; the game would read guest 0.
                VAVODO_LOG_ONCE("[WORLD] collision leaf entry without a mesh skipped\n");
                continue;
            }
            g_ecx = mesh;
            vavodo_call_args(mesh_test, ra, {rd32(entry + CollisionLeafList::kEntryTag), q});
        }
    }
    vavodo_ret();
}

// A whole query: reset, gather from the world's root, one pass.
void whole_query(uint32_t kind, vavodo_fn pass, uint32_t ra) {
    const uint32_t q = vavodo_arg(0);
    vavodo_call_cdecl(sub_00046010, ra, {kind, q});
    const uint32_t world = rd32(WorldGlobals::kWorld), root = world ? rd32(world + World::kTree) : 0;
    if (root) {
        g_ecx = root;
        vavodo_call_args(sub_00046120, ra + 1, {q});
    } else {
        // The game would read guest 0 as the root node.
        VAVODO_LOG_ONCE("[WORLD] collision query without a collision tree\n");
    }
    vavodo_call_cdecl(pass, ra + 2, {q});
    vavodo_ret();
}

}  // namespace

// (kind, query): the result fields cleared, the found list emptied; eax query. cdecl.
void sub_00046010() {
    const uint32_t q = vavodo_arg(1);
    wr32(q + Q::kFraction, Q::kNoFractionBits);
    wr32(q + Q::kTriangle, 0);
    wr32(q + Q::kWord68, 0);
    wr32(q + Q::kFlags, rd32(q + Q::kFlags) & ~Q::kHit);
    wr32(F::kCount, 0);
    g_eax = q;
    vavodo_ret();
}

// ecx node; (query): the nodes whose grown box the segment crosses, in
// pre-order, those with a leaf list appended; pops 4.
void sub_00046120() {
    const uint32_t node = g_ecx, q = vavodo_arg(0);
    vavodo_call_args(sub_00045EC0, 0x00046121, {q + Q::kStart, q + Q::kEnd, rd32(q + Q::kRadius)});
    if ((g_eax & 0xFF) != 0) {
        if (rd32(node + CollisionNode::kLeafList) != 0) {
            const int32_t count = static_cast<int32_t>(rd32(F::kCount));
            if (count >= 0 && count < static_cast<int32_t>(F::kCapacity)) {
                wr32(F::kEntries + 4 * static_cast<uint32_t>(count), node);
                wr32(F::kCount, static_cast<uint32_t>(count + 1));
            } else {
                // The game wrote on over the globals after the list; the first entries stay.
                VAVODO_LOG_ONCE("[WORLD] collision found list full (2048)\n");
            }
        }
        for (int32_t j = 0; j < static_cast<int32_t>(rd32(node + CollisionNode::kChildCount)) &&
                            j < CollisionNode::kMaxChildren;
             j++) {
            const uint32_t child = rd32(node + CollisionNode::kChildren + 4 * static_cast<uint32_t>(j));
            if (child == 0) continue;
            g_ecx = child;
            vavodo_call_args(sub_00046120, 0x00046122, {q});
        }
    }
    vavodo_ret(4);
}

// (query): the earliest segment hit over the gathered meshes. cdecl.
void sub_00046040() { nearest_pass(sub_000458D0, 0x00046041); }
// (query): the earliest swept-sphere hit over the gathered meshes. cdecl.
void sub_000460B0() { nearest_pass(sub_000459A0, 0x000460B1); }

// ecx mesh; (tag, query): the mesh's earliest segment hit; pops 8.
void sub_000458D0() { nearest_in_mesh<false>(0x000458D1); }
// ecx mesh; (tag, query): the mesh's earliest swept-sphere hit; pops 8.
void sub_000459A0() { nearest_in_mesh<true>(0x000459A1); }

// ecx mesh; (tag, query): the first triangle the resting sphere at the
// query's end touches, recorded with fraction 0.0; pops 8.
void sub_00045A80() {
    const uint32_t mesh = g_ecx, tag = vavodo_arg(0), q = vavodo_arg(1);
    const uint32_t mark = g_esp, normal = vavodo_locals(16, 16);
    for (int32_t j = 0; j < static_cast<int32_t>(rd32(mesh + CollisionMesh::kCount)); j++) {
        const uint32_t tri = rd32(mesh + CollisionMesh::kTriangles) + T::kBytes * static_cast<uint32_t>(j);
        if (skipped(tri, q)) continue;
        g_ecx = tri;
        vavodo_call_args(sub_00041BD0, 0x00045A81,
                         {q + Q::kStart, q + Q::kEnd, rd32(q + Q::kRadius2), q + Q::kDirection, normal});
        if ((g_eax & 0xFF) == 0) continue;
        record(q, normal, 0, tag, tri);
        wr32(q + Q::kFlags, rd32(q + Q::kFlags) | Q::kHit);
        break;
    }
    vavodo_locals_release(mark);
    vavodo_ret(8);
}

// (query): the segment query of radius 0 against the world. cdecl.
void sub_00044760() {
    wrf(vavodo_arg(0) + Q::kRadius, 0.0f);
    whole_query(0, sub_00046040, 0x00044761);
}
// (query): the swept-sphere query against the world, the caller's radius kept. cdecl.
void sub_000447A0() { whole_query(1, sub_000460B0, 0x000447A1); }
