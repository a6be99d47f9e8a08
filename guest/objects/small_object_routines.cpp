// Small routines the game uses on its objects and on the cutscene players:
// a four-word copy, the two-bit state test, the set-position and
// set-rotation forwards, the starting state of a placed object and the
// binding lookup of a player. The first three are reached through their host
// replacements (counting and logging callers), which run these bodies.
#include "guest/objects/cutscene_layout.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

namespace {
const uint32_t kStartWord = 0x494;
const uint32_t kStartBits = 0x49C;
const uint32_t kSlotStart = 0x00;
const uint32_t kSlotPosition = 0x28;   // slot 10
const uint32_t kSlotRotation = 0x2C;   // slot 11
const uint32_t kSlotOneWord = 0x30;    // slot 12

// Pushes z, y, x from the three words at `v` and calls `slot` on `object`;
// the slot pops its 12 bytes.
void forward_vector(uint32_t object, uint32_t v, uint32_t slot, uint32_t ra) {
    const uint32_t after = g_esp;
    vavodo_push32(rd32(v + 8));
    vavodo_push32(rd32(v + 4));
    vavodo_push32(rd32(v));
    vavodo_vcall(object, slot, ra);
    g_esp = after;
}
}  // namespace

// ecx destination; (source): four words copied in ascending order; eax the
// destination, edx and ecx source words 2 and 3; pops 4.
void sub_00018160_gen() {
    const uint32_t dst = g_ecx, src = vavodo_arg(0);
    for (uint32_t i = 0; i < 16; i += 4) wr32(dst + i, rd32(src + i));
    g_eax = dst;
    g_edx = rd32(src + 8);
    g_ecx = rd32(src + 12);
    vavodo_ret(4);
}

// ecx object: eax 1 when both bits 0x1000 and 0x4000 of its state word are
// set; pops 0.
void sub_000181A0_gen() {
    g_eax = ((~rd32(g_ecx + game_object::kFlags)) & 0x5000u) == 0 ? 1 : 0;
    vavodo_ret();
}

// ecx object; (vector): slot 10 with x, y, z; its eax; pops 4.
void sub_000181C0_gen() {
    forward_vector(g_ecx, vavodo_arg(0), kSlotPosition, 0x000181C1);
    vavodo_ret(4);
}

// ecx object; (vector): slot 11 with the three words; its eax; pops 4.
void sub_00018180() {
    forward_vector(g_ecx, vavodo_arg(0), kSlotRotation, 0x00018181);
    vavodo_ret(4);
}

// (object): clears its start words, publishes it at 0x1D9950, runs its slot 0,
// then slot 12 (1) on the object the global names afterwards (slot 0 may have
// replaced it); that slot's eax. The caller pops.
void sub_000188C0() {
    const uint32_t object = vavodo_arg(0);
    wr32(object + kStartWord, 0);
    wr32(object + kStartBits, rd32(object + kStartBits) & ~7u);
    wr32(cutscene::kStartObject, object);
    vavodo_vcall(object, kSlotStart, 0x000188C1);
    const uint32_t now = rd32(cutscene::kStartObject);
    const uint32_t after = g_esp;
    vavodo_push32(1);
    vavodo_vcall(now, kSlotOneWord, 0x000188C2);
    g_esp = after;
    vavodo_ret();
}

// ecx player; (key): the value of the first binding pair with that key, 0
// when none or the count is not positive; pops 4.
void sub_00017800() {
    const uint32_t player = g_ecx, key = vavodo_arg(0);
    const int32_t count = static_cast<int32_t>(rd32(player + cutscene::kBindingCount));
    const uint32_t table = rd32(player + cutscene::kBindings);
    g_eax = 0;
    for (int32_t i = 0; i < count; i++) {
        const uint32_t pair = table + 8 * static_cast<uint32_t>(i);
        if (rd32(pair) == key) {
            g_eax = rd32(pair + 4);
            break;
        }
    }
    vavodo_ret(4);
}
