// The hero's aura: started in effect slots 5 and 6 when the rating's
// request holds (and control and target lock allow it), stopped when it
// ends, and moved with the player every frame; and the hero side of the
// knock-down attack command.
#include "guest/characters/combo_state.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"

using namespace player_state;

namespace {
constexpr uint32_t kRequest = 0x0043B191, kSecondRequest = 0x0043B214;
constexpr uint32_t kSuspended = 0x0043B1C0, kTargetLock = 0x0043B158;
constexpr uint32_t kAuraOn = 0x0043B3DA;
constexpr uint32_t kDisplacement = 0x001B1090;  // 4 f32
constexpr uint32_t kAuraSlot = 5, kSecondSlot = 6;
constexpr uint32_t kMatrix = 0xA0, kMotion = 0x2C0;  // 16 f32 of an effect object
constexpr uint32_t kMatrixBytes = 64;
constexpr uint32_t kKnockDownMode = 2, kKnockDownEffect = 253, kKnockDownAttach = 6, kKnockDownQueued = 15;

uint32_t hero(uint32_t ra) {
    vavodo_call(sub_000D2310, ra);
    return g_eax;
}

bool start(uint32_t slot, uint32_t id, uint32_t attach, uint32_t ra) {
    vavodo_call_cdecl(sub_0009BEA0, ra, {slot, id, attach});
    return (g_eax & 0xFF) != 0;
}

void stop(uint32_t slot, uint32_t ra) {
    wr32(kEffectObjects + 4 * slot, 0);
    const uint32_t id = rd32(kEffectIds + 4 * slot);
    if (id == 0) return;
    vavodo_call_cdecl(sub_0008E1B0, ra, {id, 0});
    wr32(kEffectIds + 4 * slot, 0);
}

// The object's motion matrix: the identity moved by the player's
// displacement turned by the object's stepped matrix.
void follow(uint32_t object, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(kMatrixBytes, 4);
    const uint32_t t = vavodo_locals(kMatrixBytes, 4);
    const uint32_t v = vavodo_locals(16, 4);
    const uint32_t out = vavodo_locals(16, 4);
    for (uint32_t i = 0; i < kMatrixBytes; i += 4) wr32(m + i, rd32(object + kMatrix + i));
    g_ecx = m;
    vavodo_call(sub_00027A30, ra);
    vavodo_call_args(sub_000FF1BB, ra + 1, {out, kDisplacement, m});
    for (uint32_t i = 0; i < 16; i++) wrf(t + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    for (uint32_t i = 0; i < 12; i += 4) wr32(v + i, rd32(out + i));
    wrf(v + 12, 1.0f);
    g_ecx = t;
    vavodo_call_args(sub_0002B840, ra + 2, {v});
    for (uint32_t i = 0; i < kMatrixBytes; i += 4) wr32(object + kMotion + i, rd32(t + i));
    vavodo_locals_release(mark);
}
}  // namespace

// (): the aura turned on (hero 3: effect 288, hero 2: 292 in both slots,
// others 145; a failed start retried next frame) or off with its condition,
// then each running aura object moved with the player; pops 0.
void sub_0009BFD0() {
    const bool condition = (rd8(kRequest) != 0 || rd8(kSecondRequest) != 0) && rd8(kSuspended) == 0 &&
                           rd8(kTargetLock) == 0;
    const bool last = rd8(kAuraOn) != 0;
    bool state = condition;
    if (last && !condition) {
        stop(kAuraSlot, 0x0009BFD1);
        stop(kSecondSlot, 0x0009BFD3);
        state = false;
    } else if (!last && condition) {
        uint32_t id = 288;
        if (hero(0x0009BFD5) != 3) id = hero(0x0009BFD7) == 2 ? 292 : 145;
        state = start(kAuraSlot, id, 0, 0x0009BFD9);
        if (hero(0x0009BFDB) == 2) {
            const bool second = start(kSecondSlot, id, 1, 0x0009BFDD);
            state = state && second;
        }
    }
    wr8(kAuraOn, state ? 1 : 0);
    for (uint32_t slot : {kAuraSlot, kSecondSlot}) {
        const uint32_t object = rd32(kEffectObjects + 4 * slot);
        if (object != 0) follow(object, slot == kAuraSlot ? 0x0009BFE1 : 0x0009BFE5);
    }
    vavodo_ret();
}

// (): the knock-down attack: mode 2, effect 253 in slot 0 for a hero with
// upgrade 12 or 11, the per-frame step armed, a queued knock-down dropped;
// pops 0.
void sub_0009C2F0() {
    wr32(combo::kAttackMode, kKnockDownMode);
    bool owned = false;
    for (uint32_t upgrade : {12u, 11u}) {
        vavodo_call_cdecl(sub_000D2710, 0x0009C2F3, {hero(0x0009C2F1)});
        g_ecx = g_eax;
        vavodo_call_args(sub_0009CAB0, 0x0009C2F5, {upgrade});
        if ((g_eax & 0xFF) != 0) {
            owned = true;
            break;
        }
    }
    if (owned) start(0, kKnockDownEffect, kKnockDownAttach, 0x0009C2F7);
    wr8(combo::kComboFlag, 1);
    if (rd32(combo::kQueue) == kKnockDownQueued) combo::pop_front();
    vavodo_ret();
}
