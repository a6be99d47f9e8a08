// The effect object: its constructor and group creation, the group start at
// the object's place, the detach that gives back its world record and
// leaves its holder, the fade-out and the release of its emitters, and the
// weapon object's side of the detach.
#include "guest/weapons/effect_object.h"

#include "runtime/vavodo.h"

using namespace effect_object;

namespace {
const uint32_t kOneBits = 0x3F800000;  // 1.0f

void store_identity(uint32_t m) {
    for (uint32_t i = 0; i < 16; i++) wr32(m + 4 * i, (i % 5 == 0) ? kOneBits : 0);
}
}  // namespace

namespace effect_object {
uint32_t group_of(uint32_t object) {
    const uint32_t group = rd32(object + kGroup);
    if (group == 0) VAVODO_LOG_ONCE("[EFFECT] effect object without group\n");
    return group;
}
}  // namespace effect_object

// ecx the object's memory; eax this; pops 0.
void sub_0008E5D0_gen() {
    const uint32_t e = g_ecx;
    vavodo_call(sub_000DE660, 0x0008E5D1);
    wr32(e + game_object::kVtable, kVtable);
    wr32(e + kGroup, 0);
    wr32(e + game_object::kClassFlags, rd32(e + game_object::kClassFlags) | game_object::class_flag::kEffectObject);
    wr8(e + kState, rd8(e + kState) & ~kStopping);
    store_identity(e + kOffsetMatrix);
    if (rd8(kPublishOnce) != 0) {
        vavodo_call_cdecl(sub_000E4E00, 0x0008E5D2, {kDebugName, kDebugValue});
        wr8(kPublishOnce, 0);
    }
    g_eax = e;
    vavodo_ret();
}

// ecx effect object: a 192-byte group with its eight emitters; al 1 when
// both were made; pops 0.
void sub_0008E6A0_gen() {
    const uint32_t e = g_ecx;
    vavodo_call_cdecl(sub_000E6B50, 0x0008E6A1, {kGroupBytes});
    uint32_t group = 0;
    if (g_eax != 0) {
        g_ecx = g_eax;
        vavodo_call(sub_0003B440, 0x0008E6A2);
        group = g_eax;
    }
    wr32(e + kGroup, group);
    uint8_t made = 0;
    if (group != 0) {
        g_ecx = group;
        vavodo_call(sub_0003B6D0, 0x0008E6A3);
        made = static_cast<uint8_t>(g_eax) != 0;
    }
    g_eax = made;
    vavodo_ret();
}

// ecx effect object; (id): start effect id in the group at the object's
// position and angles; al 1 started, 0 when the bank refused (nothing
// changed); pops 4.
void sub_0008E770() {
    const uint32_t e = g_ecx, id = vavodo_arg(0);
    const uint32_t group = group_of(e);
    if (group == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    vavodo_call_cdecl(sub_00036C50, 0x0008E771, {group, id});
    if (static_cast<uint8_t>(g_eax) == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    wr32(e + kEffectId, id);
    store_identity(e + kOffsetMatrix);
    const uint32_t mark = g_esp;
    const uint32_t orientation = vavodo_locals(game_object::kMatrixBytes, 4);
    store_identity(orientation);
    const uint32_t angles = e + game_object::kAngles;
    g_ecx = orientation;
    vavodo_call_args(sub_00025800, 0x0008E772, {rd32(angles), rd32(angles + 4), rd32(angles + 8)});
    const uint32_t p = e + game_object::kPosition;
    g_ecx = group;
    vavodo_call_args(sub_0003B820, 0x0008E773,
                     {rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12), orientation});
    vavodo_locals_release(mark);
    vavodo_vcall(e, slot::kPlaced, 0x0008E774);
    vavodo_call_cdecl(sub_00042ED0, 0x0008E775, {e});
    wr32(e + game_object::kFlags, rd32(e + game_object::kFlags) | game_object::flag::kDrawn);
    wr8(e + kState, rd8(e + kState) & ~kStopping);
    g_ecx = e;
    vavodo_call(sub_00097950, 0x0008E776);
    g_eax = 1;
    vavodo_ret(4);
}

// ecx effect object: its world record back, the group ready for reuse and,
// when held, out of its holder's table; pops 0.
void sub_0008E710() {
    const uint32_t e = g_ecx;
    vavodo_call_cdecl(sub_000430A0, 0x0008E711, {e});
    const uint32_t group = group_of(e);
    if (group != 0) {
        g_ecx = group;
        vavodo_call(sub_0003B5D0, 0x0008E712);
    }
    const uint32_t holder = rd32(e + game_object::kHolder);
    if (holder != 0) {
        const uint32_t kinds = rd32(holder + game_object::kClassFlags);
        g_ecx = holder;
        if (kinds & game_object::class_flag::kCharacterBase) {
            vavodo_call_args(sub_000860C0, 0x0008E713, {e});
        } else if (kinds & game_object::class_flag::kWeaponObject) {
            vavodo_call_args(sub_00090D20, 0x0008E714, {e});
        }
        g_ecx = e;
        vavodo_call(sub_00097950, 0x0008E715);
    }
    vavodo_ret();
}

// ecx effect object: tell the group to fade out, once; pops 0.
void sub_0008E6E0() {
    const uint32_t e = g_ecx;
    if ((rd8(e + kState) & kStopping) == 0) {
        const uint32_t group = group_of(e);
        if (group != 0) {
            g_ecx = group;
            vavodo_call(sub_0003B510, 0x0008E6E1);
        }
        wr8(e + kState, rd8(e + kState) | kStopping);
    }
    vavodo_ret();
}

// ecx effect object: release the group's emitters at once; eax as the
// release leaves it; pops 0.
void sub_0008E700() {
    const uint32_t group = group_of(g_ecx);
    if (group == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    g_ecx = group;
    vavodo_call(sub_0003B580, 0x0008E701);
    vavodo_ret();
}

// ecx weapon object; (effect): clear the effect's entry in the weapon's
// effect array; al 1 when found; pops 4.
void sub_00090D20() {
    const uint32_t w = g_ecx, effect = vavodo_arg(0);
    const uint32_t set = rd32(w + 0x5D4), array = rd32(w + 0x5E0);
    uint8_t found = 0;
    if (set != 0 && array != 0) {
        g_ecx = set;
        vavodo_call(sub_0003D9B0, 0x00090D21);
        const int32_t n = static_cast<int32_t>(g_eax);
        for (int32_t i = 0; i < n; i++) {
            if (rd32(array + 4 * static_cast<uint32_t>(i)) == effect) {
                wr32(array + 4 * static_cast<uint32_t>(i), 0);
                found = 1;
                break;
            }
        }
    }
    g_eax = found;
    vavodo_ret(4);
}
