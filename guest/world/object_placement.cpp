// Objects hung on the collision tree: the pool of list nodes, a node's
// object list, the walk down to the deepest node whose child boxes no
// longer accept the object, the re-placement of a moved object and the
// object update after a move.
#include "guest/world/world_block.h"
#include "guest/world/world_records.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using P = ObjectListNodePool;
using N = ObjectListNode;
using R = WorldRecord;
using O = WorldObject;

void reset_pool() {
    for (uint32_t i = 0; i < P::kCapacity; i++) {
        const uint32_t n = P::kNodes + N::kBytes * i;
        wr32(n + N::kObject, 0);
        wr32(n + N::kNext, i + 1 < P::kCapacity ? n + N::kBytes : 0);
        wr32(n + N::kPrevious, i > 0 ? n - N::kBytes : 0);
    }
    wr32(P::kFree, P::kNodes);
    wr32(P::kInUse, 0);
    vavodo_ret();
}

// A node from the pool, or 0 when all are in use.
uint32_t take() {
    const uint32_t n = rd32(P::kFree);
    if (n == 0) {
        // The game would write through the empty free list's null link.
        VAVODO_LOG_ONCE("[WORLD] object list nodes exhausted\n");
        return 0;
    }
    const uint32_t next = rd32(n + N::kNext);
    wr32(P::kFree, next);
    if (next) wr32(next + N::kPrevious, 0);
    wr32(n + N::kNext, 0);
    wr32(P::kInUse, rd32(P::kInUse) + 1);
    return n;
}

void give_back(uint32_t n) {
    wr32(n + N::kPrevious, 0);
    wr32(n + N::kObject, 0);
    wr32(n + N::kNext, rd32(P::kFree));
    wr32(P::kFree, n);
    wr32(P::kInUse, rd32(P::kInUse) - 1);
}

bool box_accepts(uint32_t object, uint32_t node, uint32_t ra) {
    vavodo_vcall_args(object, O::kBoxTest, ra, {node + CollisionNode::kBoxMin, node + CollisionNode::kBoxMax});
    return (g_eax & 0xFF) != 0;
}

uint32_t bounds(uint32_t object, uint32_t ra) {
    vavodo_vcall(object, O::kBounds, ra);
    return g_eax;
}

// Re-places the record's object: from its node when that still accepts
// it, else from the root.
void replace(uint32_t r, uint32_t ra) {
    const uint32_t object = rd32(r + R::kObject), node = rd32(r + R::kNode);
    const uint32_t root = rd32(rd32(WorldGlobals::kWorld) + World::kTree);
    uint32_t start = root;
    if (node) {
        g_ecx = node;
        vavodo_call_args(sub_00046320, ra, {object});
        if (box_accepts(object, node, ra + 1)) start = node;
    }
    wr32(r + R::kNode, 0);
    g_ecx = r;
    vavodo_call_args(sub_00042710, ra + 2, {start});
}

}  // namespace

// The node pool reset; pops 0.
void sub_00045B90() { reset_pool(); }
// The same reset (no direct caller); pops 0.
void sub_00042650() { reset_pool(); }

// eax a node taken from the pool (0 when none is left); pops 0.
void sub_000426B0() {
    g_eax = take();
    vavodo_ret();
}

// (node): the node back on the free list. cdecl.
void sub_000426E0() {
    give_back(vavodo_arg(0));
    vavodo_ret();
}

// ecx collision node; (object): eax the new list node at the list's end,
// or 0 (list and count unchanged) when the pool is empty; pops 4.
void sub_000462E0() {
    const uint32_t node = g_ecx, object = vavodo_arg(0);
    const uint32_t l = take();
    if (l) {
        wr32(node + NodeObjects::kCount, rd32(node + NodeObjects::kCount) + 1);
        wr32(l + N::kObject, object);
        const uint32_t last = rd32(node + NodeObjects::kLast);
        if (rd32(node + NodeObjects::kFirst) == 0) {
            wr32(node + NodeObjects::kFirst, l);
            wr32(l + N::kPrevious, 0);
        } else {
            wr32(last + N::kNext, l);
            wr32(l + N::kPrevious, last);
        }
        wr32(l + N::kNext, 0);
        wr32(node + NodeObjects::kLast, l);
    }
    g_eax = l;
    vavodo_ret(4);
}

// ecx collision node; (object): eax the list node taken out and given
// back, or 0 when the object is not listed; the count drops either way;
// pops 4.
void sub_00046320() {
    const uint32_t node = g_ecx, object = vavodo_arg(0);
    wr32(node + NodeObjects::kCount, rd32(node + NodeObjects::kCount) - 1);
    uint32_t l = rd32(node + NodeObjects::kFirst);
    while (l && rd32(l + N::kObject) != object) l = rd32(l + N::kNext);
    if (l) {
        const uint32_t next = rd32(l + N::kNext), previous = rd32(l + N::kPrevious);
        if (l == rd32(node + NodeObjects::kFirst)) {
            wr32(node + NodeObjects::kFirst, next);
            if (next == 0) wr32(node + NodeObjects::kLast, 0);
            else wr32(next + N::kPrevious, 0);
        } else {
            wr32(previous + N::kNext, next);
            if (l == rd32(node + NodeObjects::kLast)) wr32(node + NodeObjects::kLast, previous);
            else wr32(next + N::kPrevious, previous);
        }
        give_back(l);
    }
    g_eax = l;
    vavodo_ret(4);
}

// ecx WorldRecord; (node): hangs the object on the deepest node reached
// through first accepting children, counting it on the way; pops 4.
void sub_00042710() {
    const uint32_t r = g_ecx, node = vavodo_arg(0), object = rd32(r + R::kObject);
    const int32_t count = static_cast<int32_t>(rd32(node + CollisionNode::kChildCount));
    for (int32_t i = 0; i < count && i < CollisionNode::kMaxChildren; i++) {
        const uint32_t child = rd32(node + CollisionNode::kChildren + 4 * static_cast<uint32_t>(i));
        if (child == 0) {
            // The file may leave a slot empty; the game would test a box at guest 0.
            VAVODO_LOG_ONCE("[WORLD] collision node %08X: empty child slot %d passed over\n", node, i);
            continue;
        }
        if (!box_accepts(object, child, 0x00042711)) continue;
        const uint32_t counter = node + object_counter(object);
        wr32(counter, rd32(counter) + 1);
        g_ecx = r;
        vavodo_call_args(sub_00042710, 0x00042712, {child});
        vavodo_ret(4);
        return;
    }
    g_ecx = node;
    vavodo_call_args(sub_000462E0, 0x00042713, {object});
    wr32(r + R::kNode, g_eax ? node : 0);
    vavodo_ret(4);
}

// ecx WorldRecord: re-placed from its node or the root; pops 0.
void sub_00042D80() {
    replace(g_ecx, 0x00042D81);
    vavodo_ret();
}

// (object, flag byte pointer, unused): 1 stored through the pointer; the
// object re-placed and its record refreshed when its box changed; eax the
// world handle. cdecl.
void sub_00042F40() {
    const uint32_t object = vavodo_arg(0), flag = vavodo_arg(1);
    const uint32_t b1 = bounds(object, 0x00042F41), b2 = bounds(object, 0x00042F42);
    wr8(flag, 1);
    const uint32_t handle = rd32(object + game_object::kWorldRecord), index = handle & 0xFFFF;
    if (index >= WorldRecordPool::kCapacity) {
        // A handle without a record (a refused registration): the game would index past the pool.
        VAVODO_LOG_ONCE("[WORLD] object %08X updated with world handle %08X\n", object, handle);
        g_eax = handle;
        vavodo_ret();
        return;
    }
    const uint32_t r = WorldRecordPool::record(index);
    auto equal = [](uint32_t a, uint32_t b) { return rdf(a) == rdf(b); };
    const bool same = equal(b1 + O::kBoundsMin, r + R::kBoxMin) && equal(b2 + O::kBoundsMax, r + R::kBoxMax) &&
                      equal(b1 + O::kBoundsMin + 4, r + R::kBoxMin + 4) &&
                      equal(b2 + O::kBoundsMax + 4, r + R::kBoxMax + 4) &&
                      equal(b1 + O::kBoundsMin + 8, r + R::kBoxMin + 8) &&
                      equal(b2 + O::kBoundsMax + 8, r + R::kBoxMax + 8);
    if (!same) {
        replace(r, 0x00042F43);
        for (uint32_t o = 0; o < 16; o += 4) wr32(r + R::kPosition + o, rd32(object + game_object::kPosition + o));
        const uint32_t lo = bounds(object, 0x00042F46);
        for (uint32_t o = 0; o < 16; o += 4) wr32(r + R::kBoxMin + o, rd32(lo + O::kBoundsMin + o));
        const uint32_t hi = bounds(object, 0x00042F47);
        for (uint32_t o = 0; o < 16; o += 4) wr32(r + R::kBoxMax + o, rd32(hi + O::kBoundsMax + o));
    }
    g_eax = rd32(object + game_object::kWorldRecord);
    vavodo_ret();
}
