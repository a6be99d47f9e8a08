// Run-time collision meshes: triangles in the game's 80-byte record with the
// reciprocals its tests use, under a leaf, an entry and a leaf list, in a
// node of their own that becomes one more child of the world's collision
// root (whose box grows to hold it).
#include "mods/coop_combat/collision_mesh.h"

#include <cmath>
#include <cstdint>

#include "guest/world/world_block.h"
#include "mods/coop_combat/guest_span.h"
#include "runtime/contiguous_memory.h"
#include "runtime/vavodo.h"

namespace {

using world::CollisionLeafList;
using world::CollisionMesh;
using world::CollisionNode;
using world::CollisionTriangle;

constexpr uint32_t kAlign = 16, kSmallBytes = 16;
// The entry tag of a run-time mesh: what a query reports as the hit's tag.
constexpr uint32_t kMeshTag = 4;
constexpr float kShortEdge = 1e-6f, kFlat = 1e-9f, kMargin = 0.5f;
// Keeps count x 80 inside 32 bits.
constexpr int kMostTriangles = 0x00FFFFFF;

struct vec {
    float x, y, z;
};
vec minus(const vec& a, const vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float length(const vec& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float inverse(float length, float at_most) { return length <= at_most ? 0.0f : 1.0f / length; }

void put(uint32_t at, const vec& v) {
    wrf(at, v.x);
    wrf(at + 4, v.y);
    wrf(at + 8, v.z);
}

// One triangle record from A, B and C.
void write_triangle(uint32_t t, const vec& a, const vec& b, const vec& c, uint32_t surface) {
    put(t + CollisionTriangle::kA, a);
    wrf(t + CollisionTriangle::kInvAB, inverse(length(minus(b, a)), kShortEdge));
    put(t + CollisionTriangle::kB, b);
    wrf(t + CollisionTriangle::kInvBC, inverse(length(minus(c, b)), kShortEdge));
    put(t + CollisionTriangle::kC, c);
    wrf(t + CollisionTriangle::kInvCA, inverse(length(minus(a, c)), kShortEdge));
    for (uint32_t i = 0; i < 3; i++) wr32(t + CollisionTriangle::kColours + 4 * i, 0xFFFFFFFFu);
    const vec u = minus(a, c), v = minus(b, a);
    const vec n = {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    wrf(t + CollisionTriangle::kNormalScale, inverse(length(n), kFlat));
    for (uint32_t i = 0; i < 3; i++) wr32(t + CollisionTriangle::kWords40 + 4 * i, 0);
    wr32(t + CollisionTriangle::kCategory, surface);
}

}  // namespace

uint32_t mk_coll_add(const float* triangles, int count, uint32_t surface) {
    const uint32_t w = rd32(world::WorldGlobals::kWorld);
    if (w < 0x10000u || !coop_read_ok(w, world::World::kTree, 4)) return 0;
    const uint32_t root = rd32(w + world::World::kTree);
    if (root < 0x10000u || !coop_read_ok(root, 0, CollisionNode::kChildCount + 4)) return 0;
    if (count < 1 || count > kMostTriangles || triangles == nullptr) return 0;
    const uint32_t meshes = rd32(root + CollisionNode::kChildCount);  // unsigned: no negative count passes
    if (meshes >= static_cast<uint32_t>(CollisionNode::kMaxChildren)) return 0;

    const uint32_t records = xbox_ContiguousAlloc(static_cast<uint32_t>(count) * CollisionTriangle::kBytes, kAlign);
    if (records == 0) return 0;
    uint32_t small[3];  // the leaf, the entry, the leaf list
    for (uint32_t& s : small) {
        s = xbox_ContiguousAlloc(kSmallBytes, kAlign);
        if (s == 0) return 0;
    }
    const uint32_t node = xbox_ContiguousAlloc(CollisionNode::kBytes, kAlign);
    if (node == 0) return 0;

    vec lo = {1e30f, 1e30f, 1e30f}, hi = {-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < count; i++) {
        const float* f = triangles + 9 * i;
        const vec v[3] = {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, {f[6], f[7], f[8]}};
        write_triangle(records + CollisionTriangle::kBytes * static_cast<uint32_t>(i), v[0], v[1], v[2], surface);
        for (const vec& p : v) {
            if (p.x < lo.x) lo.x = p.x;
            if (p.y < lo.y) lo.y = p.y;
            if (p.z < lo.z) lo.z = p.z;
            if (p.x > hi.x) hi.x = p.x;
            if (p.y > hi.y) hi.y = p.y;
            if (p.z > hi.z) hi.z = p.z;
        }
    }
    const auto [leaf, entry, list] = small;
    wr32(leaf + CollisionMesh::kCount, static_cast<uint32_t>(count));
    wr32(leaf + CollisionMesh::kTriangles, records);
    wr32(entry + CollisionLeafList::kEntryTag, kMeshTag);
    wr32(entry + CollisionLeafList::kEntryMesh, leaf);
    wr32(list + CollisionLeafList::kCount, 1);
    wr32(list + CollisionLeafList::kEntries, entry);

    vavodo_fill(node, 0, CollisionNode::kBytes);
    const vec box_lo = {lo.x - kMargin, lo.y - kMargin, lo.z - kMargin};
    const vec box_hi = {hi.x + kMargin, hi.y + kMargin, hi.z + kMargin};
    put(node + CollisionNode::kBoxMin, box_lo);
    put(node + CollisionNode::kBoxMax, box_hi);
    wr32(node + CollisionNode::kLeafList, list);

    // The root's box grows to hold the mesh, or the queries never reach it.
    const float mesh_lo[3] = {box_lo.x, box_lo.y, box_lo.z}, mesh_hi[3] = {box_hi.x, box_hi.y, box_hi.z};
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t at_lo = root + CollisionNode::kBoxMin + 4 * k, at_hi = root + CollisionNode::kBoxMax + 4 * k;
        if (rdf(at_lo) > mesh_lo[k]) wrf(at_lo, mesh_lo[k]);
        if (rdf(at_hi) < mesh_hi[k]) wrf(at_hi, mesh_hi[k]);
    }
    wr32(root + CollisionNode::kChildren + 4 * meshes, node);
    wr32(root + CollisionNode::kChildCount, meshes + 1);
    return node;
}
