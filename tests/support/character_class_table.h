// The character class's table of operations (guest 0x001741C0), slots 0 to
// 54: the one planter of it for the benchmarks, the character tests
// and the planted game (the game image holds the real table; a planted
// image has none, so an object stamped with the class word would call
// through zeros).
//
// Where each slot's routine comes from:
//  - The co-op probe counters: each of its 55 counters is named after a
//    guest routine and the slot of this table through which the game calls
//    it ("000865D0 slot10", "0009D3B0 slot2/slot44/slot54", ...). They name
//    every slot from 0 to 54 but slot 36. The four counters that say
//    "called by slot 42" (0x000685E0, 0x000695F0, 0x0006CAB0, 0x000840C0)
//    are callees of the damage routine, not slots.
//  - The character code's own calls through the table (character.h's
//    slot:: offsets: the update, the root motion, the movement test, the
//    hit and death paths): at each offset they use, the probe's routine
//    takes the arguments those calls push and pops them (the manifest rows:
//    +0x04 update 4, +0x28 set position 12, +0x2C orientation 12, +0x30 show
//    4, +0x44 position vector 4, +0x48 full orientation 12, +0x54 message 8,
//    +0xA8 damage 8, +0xC0 held motion 16, +0xC4 attach at key 8).
//  - The class's life: reset for play through slot 0, the update through
//    slot 1, damage through slot 42 (0x00084220).
//  - The world step calls +0x04 with the step (pass 1) and +0x50 (pass 2):
//    the update 0x000843F0 and the movement test 0x000801A0, whose previous
//    point is what +0x58 answers (0x00092300: the address of +0x140).
//  - The co-op placing calls +0x28 with x, y, z: 0x000865D0, the set
//    position; its active mirror calls +0x30 with 1: 0x000815F0.
//  - The object draw walk asks a character for its bounds record through
//    +0x88 (slot 34): 0x00061230, this + 0x170, the sweep record whose
//    bounds minimum and maximum lie at its +0xF0 and +0x100; its
//    character pre-test calls slots 46 and 47 (0x0008CEF0, 0x0008CF20,
//    the entity's bounds corners) first.
//  - The entity damage routine calls +0x90 (slot 36) as the object's death
//    operation when its health is used up; a character's is its die
//    routine 0x000838E0, whose death step is the entity's (0x0008C5A0).
// Nothing past slot 54 is written.
//
// Not planted here: the camera's class (the Entity table 0x00172378 that the
// camera object stamps) and the projectiles' class; no description names
// their slots one by one.
#pragma once
#include <cstdint>

#include "guest/characters/character.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

struct CharacterClassTable {
    static constexpr uint32_t kAddress = character::vtable::kCharacter;
    static constexpr uint32_t kSlots = 55;

    // Routine by slot index.
    static constexpr uint32_t kRoutines[kSlots] = {
        0x00082D70, 0x000843F0, 0x0009D3B0, 0x0007FB90, 0x00086490,  // 0-4
        0x00086980, 0x000869C0, 0x000869A0, 0x0008CF50, 0x000524E0,  // 5-9
        0x000865D0, 0x00097860, 0x000815F0, 0x00052520, 0x00052550,  // 10-14
        0x00052570, 0x00081C60, 0x00086120, 0x00086140, 0x000525A0,  // 15-19
        0x000801A0, 0x00085340, 0x00092300, 0x00092320, 0x00092310,  // 20-24
        0x00092330, 0x00092360, 0x00086900, 0x000DD6A0, 0x000DE700,  // 25-29
        0x000DE710, 0x000DEF00, 0x000DF6D0, 0x00061230, 0x00061230,  // 30-34
        0x000E9100, 0x000838E0, 0x00080E50, 0x00061240, 0x00061250,  // 35-39
        0x00061260, 0x00082670, 0x00084220, 0x00086B30, 0x0009D3B0,  // 40-44
        0x0008D070, 0x0008CEF0, 0x0008CF20, 0x000821F0, 0x000826A0,  // 45-49
        0x000813F0, 0x00081440, 0x00082D60, 0x00086AF0, 0x0009D3B0,  // 50-54
    };

    static constexpr uint32_t routine_at(uint32_t byte_offset) {
        return byte_offset % 4 == 0 && byte_offset / 4 < kSlots ? kRoutines[byte_offset / 4] : 0;
    }

    // Hands each slot of the table at `table` to `each(at, routine)`.
    template <class Each>
    static void plant_each(uint32_t table, Each&& each) {
        for (uint32_t k = 0; k < kSlots; k++) each(table + 4 * k, kRoutines[k]);
    }

    // Writes the slots into guest memory at `table` (the class's own address
    // unless a caller moves it).
    static void plant(uint32_t table = kAddress) {
        plant_each(table, [](uint32_t at, uint32_t routine) { wr32(at, routine); });
    }
};

}  // namespace vavodo_test
