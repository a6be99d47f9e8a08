// The Actor record's constructors (plain actor, animation machine, brain
// machine) and its small virtual methods: the state and draw flag switches,
// the position and colour queries and the empty slots.
#include "guest/actors/actor_layout.h"
#include "guest/actors/anim_machine.h"
#include "guest/actors/brain_machine.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

// The steps every Actor constructor shares: the GameObject part, the Actor
// vtable, the combat tracker, the flag and kind words and the script handle.
void construct_actor(uint32_t object, uint32_t kind_bits, uint32_t ra) {
    g_ecx = object;
    vavodo_call(sub_00097620, ra);
    wr32(object + game_object::kVtable, kActorVtable);
    g_ecx = object + actor::kCombatTracker;
    vavodo_call(sub_000BF8E0, ra + 1);
    wr32(object + game_object::kFlags, rd32(object + game_object::kFlags) & ~game_object::flag::kAlwaysTakesEvents);
    wr32(object + game_object::kClassFlags, rd32(object + game_object::kClassFlags) | kind_bits);
    wr32(object + actor::kScriptHandle, 0);
}

// The flag word with `bit` set when `on`, else cleared.
uint32_t switch_flag(uint32_t object, uint32_t bit, bool on) {
    const uint32_t flags = rd32(object + game_object::kFlags);
    const uint32_t next = on ? flags | bit : flags & ~bit;
    wr32(object + game_object::kFlags, next);
    return next;
}

}  // namespace

// Plain actor constructor: eax = this.
void sub_00052480() {
    const uint32_t object = g_ecx;
    construct_actor(object, game_object::class_flag::kActor, 0x00052481);
    g_eax = object;
    vavodo_ret();
}

// AnimMachine constructor: eax = this; its states, groups, cells, counts and
// lists empty.
void sub_000525F0() {
    const uint32_t object = g_ecx;
    construct_actor(object, game_object::class_flag::kAnimMachine | game_object::class_flag::kActor, 0x000525F1);
    wr32(object + game_object::kVtable, kAnimMachineVtable);
    vavodo_fill(object + anim::kStateRecords, 0, 4 * anim::kSlots);
    vavodo_fill(object + anim::kGroupMasks, 0, 8 * anim::kSlots);
    vavodo_fill(object + anim::kCells, 0, 4 * anim::kSlots * anim::kSlots);
    wr32(object + anim::kStates, 0);
    wr32(object + anim::kGroups, 0);
    wr32(object + anim::kEvents, 0);
    wr32(object + anim::kListA, 0);
    wr32(object + anim::kListB, 0);
    wr32(object + anim::kCursor, 0);
    g_eax = object;
    vavodo_ret();
}

// BrainMachine constructor: eax = this; all 64 state pointers, the counts
// and the list words cleared (the game left the upper 32 as found, which
// a state number from a script could then read).
void sub_00055760() {
    const uint32_t object = g_ecx;
    construct_actor(object, game_object::class_flag::kBrainMachine | game_object::class_flag::kActor, 0x00055761);
    wr32(object + game_object::kVtable, kBrainMachineVtable);
    vavodo_fill(object + brain_machine::kStatePointers, 0, 4 * anim::kSlots);
    wr32(object + brain_machine::kStates, 0);
    wr32(object + brain_machine::kGroups, 0);
    wr32(object + brain_machine::kListHead, 0);
    wr32(object + brain_machine::kListTail, 0);
    g_eax = object;
    vavodo_ret();
}

// Always 1.
void sub_000524D0_gen() {
    g_eax = 1;
    vavodo_ret();
}

// The address of the position vector.
void sub_000524E0_gen() {
    g_eax = g_ecx + game_object::kPosition;
    vavodo_ret();
}

// (on): state flag A from the whole word; eax the new flag word.
void sub_000524F0() {
    g_eax = switch_flag(g_ecx, game_object::flag::kActive, vavodo_arg(0) != 0);
    vavodo_ret(4);
}

// (on): state flag C from the whole word; eax the new flag word.
void sub_00052520_gen() {
    g_eax = switch_flag(g_ecx, game_object::flag::kTriggerable, vavodo_arg(0) != 0);
    vavodo_ret(4);
}

// (on byte): state flag B becomes bit 0 of the byte; eax 0x2000 when the
// bit changed, else 0.
void sub_00052550_gen() {
    const uint32_t object = g_ecx;
    const uint32_t flags = rd32(object + game_object::kFlags);
    const uint32_t next =
        (flags & ~game_object::flag::kAreaAwake) | ((vavodo_arg(0) & 1u) ? game_object::flag::kAreaAwake : 0u);
    wr32(object + game_object::kFlags, next);
    g_eax = (flags ^ next) & game_object::flag::kAreaAwake;
    vavodo_ret(4);
}

// (on byte): the renderable bit from the whole byte; eax the new flag word.
void sub_00052570_gen() {
    g_eax = switch_flag(g_ecx, game_object::flag::kDrawn, (vavodo_arg(0) & 0xFFu) != 0);
    vavodo_ret(4);
}

// The static colour record, set to white once.
void sub_000525A0_gen() {
    const uint8_t guard = rd8(kColourGuard);
    if (!(guard & 1)) {
        wr8(kColourGuard, static_cast<uint8_t>(guard | 1));
        for (uint32_t i = 0; i < 4; i++) wrf(kColourRecord + 4 * i, 1.0f);
    }
    g_eax = kColourRecord;
    vavodo_ret();
}

// Empty virtual methods.
void sub_000557E0() {
    vavodo_ret(12);
}
void sub_00056093() {
    vavodo_ret(4);
}

// A virtual method that answers false.
void sub_00056014() {
    vavodo_set_al(0);
    vavodo_ret(4);
}
