// The Actor constructors (plain, animation machine, brain machine) and the
// Actor's flag methods, queries and empty slots.
#include <gtest/gtest.h>

#include <cstdint>

#include "game_bodies.h"
#include "guest/actors/brain_machine.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Runs the three constructors and the small flag, query and colour routines on guest memory, then
// reads back the words they leave. Objects under construction are first filled with 0xFF, so a
// word that was cleared can be told from one that was never written. The object goes in through
// ecx, and the bench's recorded calls show which address the base constructors were given. The
// colour tests share a guard byte and a four-float record instead of an object.
class ActorRecord : public ActorBodiesBench {};

TEST_F(ActorRecord, ConstructorsStampKindsVtablesAndClearedWords) {
    // All three kinds keep the low bits 0x3; the animation machine adds 0x800000 and the brain
    // machine 0x1000000.
    const struct {
        uint32_t constructor, bytes, vtable, kind;
    } cases[] = {
        {0x00052480, kActorBytes, kActorVtable, 0x3},
        {0x000525F0, kAnimMachineBytes, kAnimMachineVtable, 0x800003},
        {0x00055760, kBrainMachineBytes, kBrainMachineVtable, 0x1000003},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.constructor);
        const uint32_t o = heap(c.bytes);
        vavodo_fill(o, 0xFF, c.bytes);  // every word the constructors leave stays set
        const GuestCallResult r = GuestCall(c.constructor).ecx(o).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, o);
        EXPECT_EQ(rd32(o), c.vtable);
        EXPECT_EQ(rd32(o + game_object::kClassFlags), c.kind);
        const uint32_t flags = rd32(o + game_object::kFlags);
        for (uint32_t bit : {game_object::flag::kActive, game_object::flag::kAreaAwake, game_object::flag::kTriggerable,
                             game_object::flag::kDrawn})
            EXPECT_EQ(flags & bit, bit) << bit;
        // The fill left this bit set, so reading zero means it was cleared while the object was
        // being built.
        EXPECT_EQ(flags & game_object::flag::kAlwaysTakesEvents, 0u);
        EXPECT_EQ(rd32(o + actor::kScriptHandle), 0u);
        EXPECT_EQ(rd32(o + actor::kCombatTracker + tracker::kOutgoing), 0u);
        EXPECT_EQ(rd32(o + actor::kCombatTracker + tracker::kIncoming), 0u);
        // The GameObject and tracker constructors ran on the object and its tracker.
        EXPECT_EQ(game_object_->calls.back().ecx, o);
        // The tracker lies inside the actor, so its constructor must be given the address at
        // kCombatTracker, not the object's start; back() picks the call made for this row.
        EXPECT_EQ(tracker_->calls.back().ecx, o + actor::kCombatTracker);
    }
}

TEST_F(ActorRecord, AnimMachineStartsEmpty) {
    const uint32_t m = heap(kAnimMachineBytes);
    vavodo_fill(m, 0xFF, kAnimMachineBytes);
    GuestCall(0x000525F0).ecx(m).pops(0).result(Result::Eax).run();
    // The 64 by 64 cells are read through the cell helper; ASSERT stops at the first bad one
    // instead of reporting up to 4096 failures.
    for (uint32_t from = 0; from < 64; from++)
        for (uint32_t to = 0; to < 64; to++) ASSERT_EQ(cell(m, from, to), 0u) << from << " " << to;
    for (uint32_t n = 0; n < 64; n++) {
        // Strides differ: state records are 4-byte words, while group masks are 8 bytes each, one
        // bit for each of the 64 states.
        EXPECT_EQ(rd32(m + anim::kStateRecords + 4 * n), 0u);
        EXPECT_EQ(rd64(m + anim::kGroupMasks + 8 * n), 0u);
    }
    for (uint32_t w : {anim::kStates, anim::kGroups, anim::kEvents, anim::kListA, anim::kListB, anim::kCursor})
        EXPECT_EQ(rd32(m + w), 0u) << w;
    EXPECT_EQ(rd32(m + 0x27C), 0xFFFFFFFFu);  // the unused words are left
    EXPECT_EQ(rd32(m + 0x448C), 0xFFFFFFFFu);
}

TEST_F(ActorRecord, BrainMachineClearsAll64StatePointers) {
    const uint32_t b = heap(kBrainMachineBytes);
    vavodo_fill(b, 0xFF, kBrainMachineBytes);
    GuestCall(0x00055760).ecx(b).pops(0).result(Result::Eax).run();
    for (uint32_t n = 0; n < 64; n++) EXPECT_EQ(rd32(b + brain_machine::kStatePointers + 4 * n), 0u) << n;
    EXPECT_EQ(rd32(b + brain_machine::kGroupMasks), 0xFFFFFFFFu);  // the group masks are left
    for (uint32_t w : {brain_machine::kStates, brain_machine::kGroups, brain_machine::kListHead,
                       brain_machine::kListTail})
        EXPECT_EQ(rd32(b + w), 0u) << w;
}

TEST_F(ActorRecord, FlagSwitches) {
    const struct {
        uint32_t routine, bit, argument;
        bool on;
    } cases[] = {
        {0x000524F0, game_object::flag::kActive, 0x100, true},  // the whole word counts
        {0x000524F0, game_object::flag::kActive, 0, false},
        {0x00052520, game_object::flag::kTriggerable, 0x80000000, true},
        {0x00052520, game_object::flag::kTriggerable, 0, false},
        {0x00052570, game_object::flag::kDrawn, 2, true},       // the whole byte counts
        {0x00052570, game_object::flag::kDrawn, 0x100, false},  // only the byte
        {0x00052570, game_object::flag::kDrawn, 0, false},
    };
    for (const auto& c : cases) {
        // Starting from all zeros shows that switching on sets no other bit, and starting from all
        // ones shows that switching off clears no other. For kDrawn with 0x100 the low byte is 0,
        // so a word of 0xFFFFFFFF loses just that bit.
        for (uint32_t before : {0u, 0xFFFFFFFFu}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.routine << " " << c.argument << " " << before);
            const uint32_t a = heap(kActorBytes);
            wr32(a + game_object::kFlags, before);
            const GuestCallResult r = GuestCall(c.routine).ecx(a).args({c.argument}).pops(4).result(Result::Eax).run();
            const uint32_t expected = c.on ? before | c.bit : before & ~c.bit;
            EXPECT_EQ(rd32(a + game_object::kFlags), expected);
            // The routine answers the whole new flags word, not the bit it changed.
            EXPECT_EQ(r.eax, expected);
        }
    }
}

TEST_F(ActorRecord, StateFlagBTakesBitZeroAndAnswersTheChange) {
    // The answer is the old word XOR the new one. Argument 3 has bit 0 set, so an already set flag
    // stays and the answer is 0; argument 2 has it clear, so the flag drops and its bit is
    // answered. In the last row the flag is the one clear bit, 0x2000, and clearing it again
    // changes nothing.
    const struct {
        uint32_t before, argument, after, eax;
    } cases[] = {
        {0, 1, game_object::flag::kAreaAwake, game_object::flag::kAreaAwake},
        {game_object::flag::kAreaAwake, 2, 0, game_object::flag::kAreaAwake},  // 2 clears it
        {game_object::flag::kAreaAwake, 3, game_object::flag::kAreaAwake, 0},
        {0xFFFFDFFF, 0, 0xFFFFDFFF, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const uint32_t a = heap(kActorBytes);
        wr32(a + game_object::kFlags, c.before);
        const GuestCallResult r = GuestCall(0x00052550).ecx(a).args({c.argument}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(rd32(a + game_object::kFlags), c.after);
        EXPECT_EQ(r.eax, c.eax);
    }
}

TEST_F(ActorRecord, QueriesAndEmptySlots) {
    const uint32_t a = actor();
    EXPECT_EQ(GuestCall(0x000524D0).ecx(a).pops(0).result(Result::Eax).run().eax, 1u);
    // This query answers an address inside the object, a + 0xF0, rather than the word stored
    // there.
    EXPECT_EQ(GuestCall(0x000524E0).ecx(a).pops(0).result(Result::Eax).run().eax, a + 0xF0);
    // Taken just before the three empty slots run, so a single comparison covers all of them. They
    // still have to pop their own arguments: 12 bytes for three, 4 for one.
    GuestSnapshot before;
    GuestCall(0x000557E0).ecx(a).args({1, 2, 3}).pops(12).result(Result::None).run();
    GuestCall(0x00056093).ecx(a).args({1}).pops(4).result(Result::None).run();
    EXPECT_EQ(GuestCall(0x00056014).ecx(a).args({1}).pops(4).result(Result::Al).run().eax & 0xFF, 0u);
    EXPECT_EQ(before.changes({{0x0119F000, 0x011A0000}}, false), "");  // the calls' own stack words
}

TEST_F(ActorRecord, ColourGuardIsBitZeroAlone) {
    // Seven guard bits are set but bit 0 is clear, so the colour must still be written. The guard
    // then becomes 0xFF, which shows bit 0 being added while the others are kept.
    ImagePlanter().u8(kColourGuard, 0xFE);
    GuestCall(0x000525A0).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd8(kColourGuard), 0xFF);
    EXPECT_EQ(rdf(kColourRecord + 12), 1.0f);
    // Now bit 0 is set, so the call must leave the record alone; a second initialisation would
    // turn 0.5 back into 1.0.
    ImagePlanter().u8(kColourGuard, 0x01).f32(kColourRecord, 0.5f);
    GuestCall(0x000525A0).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rdf(kColourRecord), 0.5f);
}

TEST_F(ActorRecord, ColourIsSetOnce) {
    // The routine answers the record's address on this first call, after filling all four floats
    // with 1.0 and raising guard bit 0.
    EXPECT_EQ(GuestCall(0x000525A0).pops(0).result(Result::Eax).run().eax, kColourRecord);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(kColourRecord + 4 * i), 1.0f);
    EXPECT_EQ(rd8(kColourGuard) & 1, 1);
    EXPECT_EQ(rd8(kColourGuard), 1);
    wrf(kColourRecord + 8, 0.25f);  // another caller's change
    GuestCall(0x000525A0).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rdf(kColourRecord + 8), 0.25f);
}

}  // namespace
