// The world record pool: a record per registered object (its position and
// box copies, its node and area), the used and free lists, registration
// with the object's area and its placement, release with the counters of
// the nodes above it, and the world mode word.
#include "guest/world/collision_query.h"
#include "guest/world/world_block.h"
#include "guest/world/world_records.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

using W = WorldRecordPool;
using R = WorldRecord;
using O = WorldObject;

const uint32_t kAbove = 0x001705A4, kBelow = 0x00170B6C, kZero = 0x0018AC58;
const uint32_t kNoRecord = 0xFFFFFFFF;

uint32_t index_of(uint32_t pool, uint32_t r) { return (r - pool - W::kRecords) / R::kBytes; }

// The used-list record of the object, or 0.
uint32_t used_record(uint32_t pool, uint32_t object) {
    for (uint32_t r = rd32(pool + W::kUsedHead); r; r = rd32(r + R::kNext))
        if (rd32(r + R::kObject) == object) return r;
    return 0;
}

void copy4(uint32_t to, uint32_t from) {
    for (uint32_t o = 0; o < 16; o += 4) wr32(to + o, rd32(from + o));
}

}  // namespace

// Sets up the pool at its fixed address; pops 0.
void sub_00042AB0() {
    g_ecx = W::kPool;
    vavodo_call(sub_00042900, 0x00042AB1);
    vavodo_ret();
}

// ecx pool: every record free, the lists reset, mode 0, the node pool
// reset; pops 0.
void sub_00042900() {
    const uint32_t pool = g_ecx;
    wr32(pool + W::kUsedHead, 0);
    wr32(pool + W::kUsedTail, 0);
    wr32(pool + W::kCount, 0);
    wr32(pool + W::kFreeHead, pool + W::kRecords);
    for (uint32_t i = 0; i < W::kCapacity; i++) {
        const uint32_t r = pool + W::kRecords + R::kBytes * i;
        wr32(r + R::kNext, i + 1 < W::kCapacity ? r + R::kBytes : 0);
        if (i > 0) wr32(r + R::kPrevious, r - R::kBytes);
        wr32(r + R::kNode, 0);
        wr32(r + R::kArea, 0xFFFFFFFF);
        wr8(r + R::kInUse, 0);
    }
    wr32(pool + W::kMode, 0);
    vavodo_call(sub_00045B90, 0x00042901);
    vavodo_ret();
}

// ecx pool; (object): eax the object's record index, a free record taken
// and filled when it has none; 0xFFFFFFFF when none is free; pops 4.
void sub_00042970() {
    const uint32_t pool = g_ecx, object = vavodo_arg(0);
    uint32_t r = used_record(pool, object);
    if (r == 0) {
        r = rd32(pool + W::kFreeHead);
        if (r == 0) {
            g_eax = kNoRecord;
            vavodo_ret(4);
            return;
        }
        const uint32_t next = rd32(r + R::kNext);
        wr32(pool + W::kFreeHead, next);
        if (next) wr32(next + R::kPrevious, 0);
        wr32(r + R::kObject, object);
        wr8(r + R::kInUse, 1);
        copy4(r + R::kPosition, object + game_object::kPosition);
        vavodo_vcall(object, O::kBounds, 0x00042971);
        copy4(r + R::kBoxMin, g_eax + O::kBoundsMin);
        vavodo_vcall(object, O::kBounds, 0x00042972);
        copy4(r + R::kBoxMax, g_eax + O::kBoundsMax);
        const uint32_t tail = rd32(pool + W::kUsedTail);
        wr32(r + R::kNext, 0);
        wr32(r + R::kPrevious, tail);
        if (tail) wr32(tail + R::kNext, r);
        else wr32(pool + W::kUsedHead, r);
        wr32(pool + W::kUsedTail, r);
        wr32(pool + W::kCount, rd32(pool + W::kCount) + 1);
    }
    g_eax = index_of(pool, r);
    vavodo_ret(4);
}

// (object): eax the world handle (area << 16 | record index) stored in the
// object; 0xFFFFFFFF when the pool is full. cdecl.
void sub_00042ED0() {
    const uint32_t object = vavodo_arg(0);
    g_ecx = W::kPool;
    vavodo_call_args(sub_00042970, 0x00042ED1, {object});
    const uint32_t index = g_eax;
    uint32_t handle = kNoRecord;
    if (index == kNoRecord) {
        // The game would take a record through the empty free list's null link.
        VAVODO_LOG_ONCE("[WORLD] world record pool full: object %08X not registered\n", object);
    } else {
        const uint32_t r = W::record(index);
        wr8(r + R::kByte45, 0);
        g_ecx = r;
        vavodo_call(sub_000427C0, 0x00042ED2);
        if (rd32(W::kPool + W::kMode) == 0) {
            g_ecx = r;
            vavodo_call(sub_00042D80, 0x00042ED3);
        } else {
            wr32(r + R::kNode, 0);
        }
        handle = (rd32(r + R::kArea) << 16) | index;
    }
    wr32(object + game_object::kWorldRecord, handle);
    g_eax = handle;
    vavodo_ret();
}

// ecx record: the area of its object, from the object's own byte or from
// the mesh tag under it (a downward segment query), else the named area;
// pops 0.
void sub_000427C0() {
    const uint32_t r = g_ecx, object = rd32(r + R::kObject);
    if (rd32(object + 0x128) != 0) {
        wr32(r + R::kArea, rd8(object + game_object::kArea));
        vavodo_ret();
        return;
    }
    using Q = CollisionQuery;
    const uint32_t mark = g_esp, q = vavodo_locals(Q::kBytes, 16);
    vavodo_fill(q, 0, Q::kBytes);
    const float x = rdf(object + game_object::kPosition), y = rdf(object + game_object::kPosition + 4),
                z = rdf(object + game_object::kPosition + 8);
    const float top = z + rdf(kAbove), bottom = z - rdf(kBelow);
    wrf(q + Q::kStart, x), wrf(q + Q::kStart + 4, y), wrf(q + Q::kStart + 8, top), wrf(q + Q::kStart + 12, 1.0f);
    wrf(q + Q::kEnd, x), wrf(q + Q::kEnd + 4, y), wrf(q + Q::kEnd + 8, bottom), wrf(q + Q::kEnd + 12, 1.0f);
    wrf(q + Q::kDirection, rdf(kZero)), wrf(q + Q::kDirection + 8, bottom - top);
    wr32(q + Q::kGroupMask, 0xFFFFFFFF);
    vavodo_call_cdecl(sub_00044760, 0x000427C1, {q});
    if ((rd32(q + Q::kFlags) & Q::kHit) != 0) {
        wr32(r + R::kArea, 0xFFFFFF00u | (rd32(q + Q::kTag) & 0xFF));
    } else {
        vavodo_call(sub_00044620, 0x000427C2);
        wr32(r + R::kArea, g_eax);
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (object): released from the pool at its fixed address. cdecl.
void sub_000430A0() {
    g_ecx = W::kPool;
    vavodo_call_args(sub_00042DD0, 0x000430A1, {vavodo_arg(0)});
    vavodo_ret();
}

// ecx pool; (object): its record freed, the object taken off its node and
// uncounted in the nodes above it; nothing without a record; pops 4.
void sub_00042DD0() {
    const uint32_t pool = g_ecx, object = vavodo_arg(0);
    const uint32_t r = used_record(pool, object);
    if (r == 0) {
        vavodo_ret(4);
        return;
    }
    const uint32_t next = rd32(r + R::kNext), previous = rd32(r + R::kPrevious);
    if (r == rd32(pool + W::kUsedHead)) wr32(pool + W::kUsedHead, next);
    else wr32(previous + R::kNext, next);
    if (r == rd32(pool + W::kUsedTail)) wr32(pool + W::kUsedTail, previous);
    else wr32(next + R::kPrevious, previous);

    const uint32_t free_head = rd32(pool + W::kFreeHead);
    wr32(r + R::kPrevious, 0);
    wr32(r + R::kNext, free_head);
    if (free_head) wr32(free_head + R::kPrevious, r);
    wr32(pool + W::kFreeHead, r);
    wr8(r + R::kInUse, 0);
    wr32(r + R::kArea, 0xFFFFFFFF);

    const uint32_t node = rd32(r + R::kNode);
    if (node) {
        g_ecx = node;
        vavodo_call_args(sub_00046320, 0x00042DD1, {object});
        const uint32_t counter = object_counter(object);
        uint32_t n = rd32(node + CollisionNode::kParent);
        for (int depth = 0; n && depth <= CollisionNode::kMaxDepth; depth++, n = rd32(n + CollisionNode::kParent))
            wr32(n + counter, rd32(n + counter) - 1);
    }
    wr32(r + R::kObject, 0);
    wr32(r + R::kNode, 0);
    wr32(pool + W::kCount, rd32(pool + W::kCount) - 1);
    vavodo_ret(4);
}

// (value): the world mode word set; eax the value. cdecl.
void sub_00042AD0() {
    wr32(W::kPool + W::kMode, vavodo_arg(0));
    g_eax = vavodo_arg(0);
    vavodo_ret();
}
// eax the world mode word. cdecl.
void sub_00042AE0() {
    g_eax = rd32(W::kPool + W::kMode);
    vavodo_ret();
}
