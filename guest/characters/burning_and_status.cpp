// Setting a character on fire (flames at the model's flame keys, with a
// timer message when a duration is given), the status effect at the status
// key, and the burst of one-shot effects at every flame key.
#include "guest/characters/attached_effects.h"
#include "guest/characters/character.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using namespace attached_effects;

namespace {
constexpr uint32_t kPlayer = 0x0043B15C;
constexpr uint32_t kTimerPoster = 0x0043C5E8;
constexpr uint32_t kFloor = 0x0018AC58;  // f32: durations above it get a timer
constexpr uint32_t kBurnCode = 55;
constexpr uint32_t kStatusCode = 57;
constexpr uint32_t kInputBurning = 20;
constexpr uint32_t kOneBits = 0x3F800000;

bool fireproof(uint32_t c) {
    if (c == rd32(kPlayer)) return true;
    const int32_t type = static_cast<int32_t>(rd32(c + character::kTypeId));
    if (type == 11 || type == 33 || type == 94) return true;
    return (rd32(c + game_object::kFlags) & game_object::flag::kActiveAndTriggerable) !=
           game_object::flag::kActiveAndTriggerable;
}

// A kind-1 timer message carrying the duration and the code, when the
// duration lies above the image's floor.
void start_timer(uint32_t c, float duration, uint32_t code, uint32_t ra) {
    if (static_cast<double>(duration) > static_cast<double>(rdf(kFloor))) {
        g_ecx = kTimerPoster;
        vavodo_call_args(sub_000C66E0, ra, {c, vavodo_bits(duration), code});
    }
}

void put_orientation(uint32_t at) {
    wr32(at, 0);
    wr32(at + 4, 0);
    wr32(at + 8, 0);
    wr32(at + 12, kOneBits);
}
}  // namespace

// ecx character; (f32 duration, effect id): flames of the effect at every
// flame key (earlier flames stopped first), input 20, the burning byte and,
// for a duration above the floor, the timer message with code 55. Nothing
// for the player, types 11, 33 and 94, or a character not both active and
// triggerable. pops 8.
//
// Entry 0x00084170, the loop body: edi the character, esi the current
// slot's address, ebx the slot index, ebp the start position; on the stack
// the orientation vector (0, 0, 0, 1), the key table, the key count, the
// saved edi, esi, ebx and ebp, the return address, then the duration and
// the effect id.
static void body_000840C0(int at) {
    switch (at) {
    case 0: break;
    case 1: goto flame_slot;
    }
    if (fireproof(g_ecx)) {
        vavodo_ret(8);
        return;
    }
    vavodo_push32(g_ebp);
    vavodo_push32(g_ebx);
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    g_edi = g_ecx;
    g_esp -= 24;
    put_orientation(g_esp);
    if (rd8(g_edi + character::kBurning) != 0) {
        g_ecx = g_edi;
        vavodo_call(sub_00081790, 0x000840C1);
    }
    g_ecx = g_edi + character::kInput;
    vavodo_call_args(sub_00053090, 0x000840C2, {kInputBurning});
    {
        uint32_t count = 0;
        const uint32_t table = key_chunk(g_edi, kFlameChunk, &count, 0x000840C3);
        wr32(g_esp + 16, table);
        wr32(g_esp + 20, table != 0 ? count : 0);
    }
    g_ebp = g_edi + game_object::kPosition;
    g_esi = g_edi + character::kEffectIds;
    g_ebx = 0;
    while (g_ebx < rd32(g_esp + 20)) {
        VAVODO_LABEL(0x00084170);
    flame_slot:
        wr32(g_esi, start_attached(g_edi, rd32(g_esp + 48), g_esp, rd32(rd32(g_esp + 16) + 4 * g_ebx), 0x000840C4));
        g_esi += 4;
        g_ebx += 1;
    }
    wr8(g_edi + character::kBurning, 1);
    start_timer(g_edi, rdf(g_esp + 44), kBurnCode, 0x000840C7);
    g_esp += 24;
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_ebx = vavodo_pop32();
    g_ebp = vavodo_pop32();
    vavodo_ret(8);
}
void sub_000840C0_gen() { body_000840C0(0); }
void sub_00084170() { body_000840C0(1); }

// ecx character; (f32 duration, effect id): the status effect at the first
// status key (an earlier one stopped first), the status byte and, for a
// duration above the floor, the timer message with code 57. pops 8.
void sub_00083FF0() {
    const uint32_t c = g_ecx, id = vavodo_arg(1);
    const float duration = vavodo_argf(0);
    if (rd8(c + character::kStatusActive) != 0) {
        g_ecx = c;
        vavodo_call_args(sub_000816A0, 0x00083FF1, {0});
    }
    const uint32_t mark = g_esp;
    const uint32_t orientation = vavodo_locals(16, 4);
    put_orientation(orientation);
    uint32_t count = 0;
    const uint32_t table = key_chunk(c, kStatusChunk, &count, 0x00083FF2);
    if (table != 0 && count != 0)
        wr32(c + character::kStatusEffectId, start_attached(c, id, orientation, rd32(table), 0x00083FF3));
    vavodo_locals_release(mark);
    wr8(c + character::kStatusActive, 1);
    start_timer(c, duration, kStatusCode, 0x00083FF6);
    vavodo_ret(8);
}

// ecx character: a one-shot effect 298 at every flame key; pops 0.
void sub_000825C0() {
    const uint32_t c = g_ecx;
    const uint32_t mark = g_esp;
    const uint32_t orientation = vavodo_locals(16, 4);
    put_orientation(orientation);
    uint32_t count = 0;
    const uint32_t table = key_chunk(c, kFlameChunk, &count, 0x000825C1);
    if (table != 0) {
        for (uint32_t i = 0; i < count; i++) start_attached(c, kBurstEffect, orientation, rd32(table + 4 * i), 0x000825C2);
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}
