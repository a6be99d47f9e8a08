// Pickups and their drop pool: the constructor, the five per-kind resource
// tables, the level reset, registering pooled pickups, taking a node for a
// kind (throwing out the oldest when six of it lie in the world), giving a
// node back, the per-frame step that removes finished pickups, the lifetime
// of a kind, showing (glow) and finishing a pickup. Kinds come from level
// and drop data: one above 13 has no table entry and drops nothing.
#include "guest/script/case_rank.h"
#include "guest/weapons/pickup.h"

#include "runtime/vavodo.h"

using namespace pickup;

namespace {
const uint32_t kOneBits = 0x3F800000;       // 1.0f
const uint32_t kMinusOneBits = 0xBF800000;  // -1.0f: a glow without time limit

uint32_t database() { return rd32(kObjectDatabasePointer); }

bool kind_known(uint32_t kind) {
    if (kind < kKinds) return true;
    VAVODO_LOG_ONCE("[PICKUP] kind %u\n", kind);
    return false;
}

// One fewer live pooled pickup of the node's kind.
void uncount(uint32_t n) {
    const uint32_t p = rd32(n + node::kPickup);
    const uint32_t kind = p != 0 ? rd32(p + kKind) : kKinds;
    if (kind_known(kind)) wr32(kLivePerKind + 4 * kind, rd32(kLivePerKind + 4 * kind) - 1);
    wr32(kLiveSum, rd32(kLiveSum) - 1);
}

// A live node back on the free pool; nothing when it is not in the live
// list. `ra` is the first of three return addresses of the calling routine.
void give_back(uint32_t n, uint32_t ra) {
    if (static_cast<int32_t>(rd32(kLive)) <= 0 || n == 0) return;
    g_ecx = kLive;
    vavodo_call_args(sub_000D0970, ra, {n});
    if (g_eax == 0) return;
    g_ecx = kLive;
    vavodo_call_args(sub_000D0AB0, ra + 1, {n});
    g_ecx = kFree;
    vavodo_call_args(sub_000D09D0, ra + 2, {n});
    uncount(n);
}

// Finishes the pickup and takes it out of bucket 14 and the world; `ra`
// the first of three return addresses.
void remove_from_world(uint32_t p, uint32_t ra) {
    g_ecx = p;
    vavodo_call(sub_0008F700, ra);
    g_ecx = database();
    vavodo_call_args(sub_000198D0, ra + 1, {p, kKindCode});
    vavodo_call_cdecl(sub_000430A0, ra + 2, {p});
}

void set_entry(uint32_t table) {
    const uint32_t index = vavodo_arg(0);
    if (index < kKinds) wr32(table + 4 * index, vavodo_arg(1));
    g_eax = index;
    vavodo_ret();
}

void get_entry(uint32_t table) {
    const uint32_t index = vavodo_arg(0);
    g_eax = index < kKinds ? rd32(table + 4 * index) : 0;
    vavodo_ret();
}
}  // namespace

// ecx the pickup's memory; (kind): eax this; pops 4.
void sub_0008F3A0() {
    const uint32_t p = g_ecx, kind = vavodo_arg(0);
    vavodo_call(sub_0008CF70, 0x0008F3A1);
    wr32(p + game_object::kVtable, kVtable);
    wr32(p + game_object::kClassFlags, rd32(p + game_object::kClassFlags) | game_object::class_flag::kPickup);
    wr32(p + kKind, kind);
    g_ecx = p;
    vavodo_call_args(sub_000DD4F0, 0x0008F3A2, {1});
    wr32(p + kStaticModel, 0);
    wr32(p + kAnimatedModel, 0);
    wr32(p + kAge, 0);
    wr32(p + kGlowHandle, 0);
    wr32(p + kFlags, rd32(p + kFlags) & ~(flag::kTaken | flag::kShown | flag::kFinished));
    wr32(p + kGlowId, static_cast<uint32_t>(kNoGlow));
    g_eax = p;
    vavodo_ret(4);
}

// (): the tables and both pool lists emptied, the glow ids -1; eax 0.
void sub_0008EDD0() {
    for (uint32_t table : {kLivePerKind, kTableUnused, kTableD, kTableC, kTableB, kTableA, kTableGlow}) {
        const uint32_t fill = table == kTableGlow ? static_cast<uint32_t>(kNoGlow) : 0;
        for (uint32_t i = 0; i < kKinds; i++) wr32(table + 4 * i, fill);
    }
    wr32(kLiveSum, 0);
    wr32(kDropWord, 0);
    for (uint32_t i = 0; i < 12; i += 4) {
        wr32(kFree + i, 0);
        wr32(kLive + i, 0);
    }
    g_eax = 0;
    g_ecx = 0;
    vavodo_ret();
}

// (): the level start's way into the reset.
void sub_0008F050() { vavodo_jump(sub_0008EDD0); }

// (index, value): table[index] = value for index 0..13; eax the index; the
// caller pops.
void sub_0008EF10() { set_entry(kTableA); }
void sub_0008EF30() { set_entry(kTableB); }
void sub_0008EF50() { set_entry(kTableC); }
void sub_0008EF70() { set_entry(kTableD); }
void sub_0008EF90() { set_entry(kTableGlow); }

// (index): eax table[index], 0 above 13; the caller pops.
void sub_0008EFB0() { get_entry(kTableA); }
void sub_0008EFD0() { get_entry(kTableB); }
void sub_0008EFF0() { get_entry(kTableC); }
void sub_0008F010() { get_entry(kTableD); }
void sub_0008F030() { get_entry(kTableGlow); }

// (pickup): a node for it on the free pool; the caller pops.
void sub_0008F060() {
    const uint32_t p = vavodo_arg(0);
    if (p == 0) {
        vavodo_ret();
        return;
    }
    vavodo_call_cdecl(sub_000E6B50, 0x0008F061, {node::kBytes});
    const uint32_t n = g_eax;
    if (n == 0) {
        vavodo_ret();
        return;
    }
    g_ecx = n;
    vavodo_call(sub_000EB600, 0x0008F062);
    wr32(n + node::kPickup, p);
    g_ecx = kFree;
    vavodo_call_args(sub_000D09D0, 0x0008F063, {n});
    vavodo_ret();
}

// (kind): eax a node moved from the free pool to the live list, 0 when 64
// live or none is free; the oldest of six of the kind thrown out first; the
// caller pops.
void sub_0008F180() {
    const uint32_t kind = vavodo_arg(0);
    if (!kind_known(kind) || static_cast<int32_t>(rd32(kLive)) > static_cast<int32_t>(kLiveCap - 1)) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    if (static_cast<int32_t>(rd32(kLivePerKind + 4 * kind)) >= kPerKindCap) {
        for (uint32_t n = rd32(kLive + kListHead); n != 0; n = rd32(n + node::kNext)) {
            const uint32_t p = rd32(n + node::kPickup);
            if (p == 0 || rd32(p + kKind) != kind) continue;
            remove_from_world(p, 0x0008F181);
            vavodo_call_cdecl(sub_0008EEB0, 0x0008F184, {n});
            break;
        }
    }
    g_ecx = kFree;
    vavodo_call(sub_000D0990, 0x0008F185);
    const uint32_t n = g_eax;
    if (n == 0) {
        vavodo_ret();
        return;
    }
    g_ecx = kLive;
    vavodo_call_args(sub_000D09D0, 0x0008F186, {n});
    wr32(kLivePerKind + 4 * kind, rd32(kLivePerKind + 4 * kind) + 1);
    wr32(kLiveSum, rd32(kLiveSum) + 1);
    g_eax = n;
    vavodo_ret();
}

// (node): a live node back on the free pool; the caller pops.
void sub_0008EEB0() {
    give_back(vavodo_arg(0), 0x0008EEB1);
    vavodo_ret();
}

// (frame time, not read): finished pooled pickups out of the world and
// their nodes back on the free pool; the caller pops.
void sub_0008F230() {
    uint32_t n = rd32(kLive + kListHead);
    while (n != 0) {
        const uint32_t next = rd32(n + node::kNext);
        const uint32_t p = rd32(n + node::kPickup);
        if (p != 0 && (rd32(p + kFlags) & flag::kFinished) != 0) {
            remove_from_world(p, 0x0008F231);
            give_back(n, 0x0008F234);
        }
        n = next;
    }
    vavodo_ret();
}

// (kind): the lifetime on the x87 stack, chosen by the image's table for
// kinds 0..8; the caller pops.
void sub_0008EE60() {
    const uint32_t kind = vavodo_arg(0);
    uint32_t value = kNoExpiryBound;
    if (kind < kKindsPerLifetimeTable) {
        const uint32_t word = rd32(kLifetimeTable + 4 * kind);
        const int32_t rank = script::case_rank(kLifetimeTable, kKindsPerLifetimeTable, word, kLifetimeCode,
                                               kLifetimeTable, 2);
        if (rank < 0) {
            vavodo_ijump(word);
            return;
        }
        value = rank == 0 ? kShortLifetime : kNoExpiryBound;
    }
    vavodo_fpush(rdf(value));
    vavodo_ret();
}

// ecx pickup: shown, its glow started above it unless the kind has none;
// pops 0.
void sub_0008F640() {
    const uint32_t p = g_ecx;
    const uint32_t flags = rd32(p + kFlags);
    if ((flags & flag::kShown) != 0) {
        vavodo_ret();
        return;
    }
    wr32(p + kFlags, flags | flag::kShown);
    const uint32_t id = rd32(p + kGlowId);
    if (static_cast<int32_t>(id) != kNoGlow) {
        const uint32_t mark = g_esp;
        const uint32_t place = vavodo_locals(16, 4), angles = vavodo_locals(16, 4);
        const uint32_t at = p + game_object::kPosition;
        wr32(place, rd32(at));
        wr32(place + 4, rd32(at + 4));
        wrf(place + 8, vavodo_f32(static_cast<double>(rdf(at + 8)) + static_cast<double>(rdf(kGlowHeight))));
        wr32(place + 12, rd32(at + 12));
        wr32(angles, 0);
        wr32(angles + 4, 0);
        wr32(angles + 8, 0);
        wr32(angles + 12, kOneBits);
        vavodo_call_cdecl(sub_0008E470, 0x0008F641, {id, place, angles, kMinusOneBits});
        wr32(p + kGlowHandle, g_eax);
        vavodo_locals_release(mark);
    }
    wr32(p + kAge, 0);
    wr32(p + kFlags, rd32(p + kFlags) & ~flag::kFinished);
    vavodo_ret();
}

namespace pickup {
void finish(uint32_t p, uint32_t ra) {
    if ((rd32(p + kFlags) & flag::kShown) == 0) return;
    wr32(p + kFlags, rd32(p + kFlags) & ~flag::kShown);
    const uint32_t handle = rd32(p + kGlowHandle);
    if (handle != 0) {
        vavodo_call_cdecl(sub_0008E1B0, ra, {handle, 1});
        wr32(p + kGlowHandle, 0);
    }
    wr32(p + kFlags, rd32(p + kFlags) | flag::kFinished);
}
}  // namespace pickup

// ecx pickup: hidden, its glow faded out, marked finished; nothing when it
// is not shown; pops 0.
void sub_0008F700() {
    finish(g_ecx, 0x0008F701);
    vavodo_ret();
}
