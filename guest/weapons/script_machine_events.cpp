// The actor's script machine start, the filter that passes an event to the
// machine only when it handles it and the actor is awake, and the combat
// record's accessors.
#include "guest/actors/actor_layout.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

namespace {
const uint32_t kRecordPosition = 0x140;  // 4 x f32
const uint32_t kRecordSecond = 0x150;    // 4 x f32
const uint32_t kEventMask = 0x16C;       // bit e: the machine handles event e
const uint32_t kCutsceneState = 0x001D9980;
const uint32_t kCutsceneHoldsBack = 0x2;
const uint32_t kMessageQueue = 0x0043C628;
const uint32_t kMessageMachineStarted = 21;
const uint32_t kLastEvent = 24;

void store_vector(uint32_t at) {
    const uint32_t v = vavodo_arg(0);
    for (uint32_t i = 0; i < 16; i += 4) wr32(at + i, rd32(v + i));
    vavodo_ret(4);
}
}  // namespace

// ecx actor: the combat record's update, then, outside cutscenes and the
// level, the machine's event mask and message 21; pops 0.
void sub_00092250() {
    const uint32_t actor = g_ecx;
    g_ecx = actor + actors::actor::kCombatTracker;
    vavodo_call_args(sub_000C2CD0, 0x00092251, {actor});
    if ((rd32(kCutsceneState) & kCutsceneHoldsBack) == 0) {
        vavodo_call(sub_000D27E0, 0x00092252);
        if ((g_eax & 0xFF) == 0) {
            g_ecx = actor;
            vavodo_call_cdecl(sub_0009E0B0, 0x00092253, {actor});
            wr32(actor + kEventMask, g_eax);
            g_ecx = kMessageQueue;
            vavodo_call_args(sub_000C7030, 0x00092254, {kMessageMachineStarted, actor, 0, 0});
        }
    }
    vavodo_ret();
}

// ecx actor; (event, data): to the machine's dispatch when the machine
// handles the event (its low half, 0..24) and the actor takes it; pops 8.
void sub_000922A0_gen() {
    const uint32_t actor = g_ecx, event = vavodo_arg(0), data = vavodo_arg(1);
    const uint32_t e = event & 0xFFFF;
    if (e <= kLastEvent && (rd32(actor + kEventMask) & (1u << (e & 31)))) {
        const uint32_t flags = rd32(actor + game_object::kFlags);
        if ((flags & game_object::flag::kAlwaysTakesEvents) || rd8(data) != 0 ||
            (flags & game_object::flag::kAwake) == game_object::flag::kAwake)
            vavodo_call_cdecl(sub_0009E9D0, 0x000922A1, {actor, event, data});
    }
    vavodo_ret(8);
}

// ecx actor: eax the combat record; pops 0.
void sub_00092320_gen() {
    g_eax = g_ecx + actors::actor::kCombatTracker;
    vavodo_ret();
}

// ecx actor: eax the record's current position; pops 0.
void sub_00092300_gen() {
    g_eax = g_ecx + kRecordPosition;
    vavodo_ret();
}

// ecx actor: eax the record's second vector; pops 0.
void sub_00092310_gen() {
    g_eax = g_ecx + kRecordSecond;
    vavodo_ret();
}

// ecx actor; (v): the record's current position; pops 4.
void sub_00092330_gen() { store_vector(g_ecx + kRecordPosition); }

// ecx actor; (v): the record's second vector; pops 4.
void sub_00092360_gen() { store_vector(g_ecx + kRecordSecond); }
