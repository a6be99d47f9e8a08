// Playing sounds: construction, set-up, references and destruction, the
// state rule and the operations driven by it, the mix target's level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;
using audio_runtime::list_append;

namespace VAVODO_TEST_FILE {

// Guest addresses the tests lay out by hand, 0x1000 bytes apart or more. kInstance is the word
// that holds the runtime's address; SetUp points it at kRuntime. kTracks has room for the three
// track players used at most: 3 * 88 = 264 bytes.
const uint32_t kRuntime = 0x00350000, kInstance = 0x00139F74;
const uint32_t kBank = 0x00352000, kData = 0x00353000, kSound = 0x00354000, kTracks = 0x00355000;
const uint32_t kTarget = 0x00356000, kMemory = 0x00357000;
// Bank data: three play entries, then the sound table.
const uint32_t kEntries = 3, kRecords = kData + 48 + 16 * kEntries;

// Play entries follow a 48-byte header, 16 bytes each, and the sound records follow the entries,
// 20 bytes each. With three entries record(0) is at kData + 96 and record(3) ends at kData + 176,
// clear of the variation table at 0x200 and the event records from 0x400.
uint32_t entry(uint32_t i) { return kData + 48 + 16 * i; }
uint32_t record(uint32_t i) { return kRecords + 20 * i; }
uint32_t track(uint32_t i) { return kTracks + 88 * i; }

// Fixture for one bank and one sound in guest memory. Each test calls a guest function by its
// address with the sound in ecx or on the stack, and puts a FakeFn over the functions it calls, so
// that the arguments, the order and the number of those calls can be checked.
class PlayingSounds : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(kInstance, kRuntime);
        wr32(kBank + 4, kData);
        wr32(kBank + 8, 0x1000);  // the data's size as the loader read it
        wr16(kData + 28, kEntries);
        for (uint32_t i = 0; i < kEntries; i++) {
            // 0xFFFF at +2 means the entry has no fixed sound, and 0xFFFFFFFF at +8 that it has no
            // variation table. Every test starts from this, so a test that needs either must plant
            // it.
            wr16(entry(i) + 2, 0xFFFF);
            wr32(entry(i) + 8, 0xFFFFFFFF);
        }
    }
    // A sound of `tracks` tracks on record `r`, in `state`.
    static void plant_sound(uint32_t tracks, uint16_t state, uint32_t r = 1) {
        // All 60 bytes are cleared first, so a planted sound has flags 0 at +40, no mix target at
        // +52 and no player at +56 until a test writes them. The links at +8, +16 and +24 are 0
        // too, not linked to themselves as construction leaves them.
        for (uint32_t k = 0; k < 60; k += 4) wr32(kSound + k, 0);
        wr32(kSound, kBank);
        wr32(kSound + 4, record(r));
        wr8(record(r) + 8, static_cast<uint8_t>(tracks));
        wr32(kSound + 48, kTracks);
        wr16(kSound + 46, state);
        // One reference, as construction gives; a test that needs another count writes it after
        // this call.
        wr32(kSound + 36, 1);
        for (uint32_t i = 0; i < tracks; i++) {
            // Flags 0 and no voice. Only these two fields are reset, so the rest of a track player
            // keeps what an earlier row or test step left there.
            wr16(track(i), 0);
            wr32(track(i) + 4, 0);
        }
    }
    static uint32_t request(uint32_t wanted, uint32_t old) {
        // `old` is the guest address that receives the former state, or 0 for none. The answer is
        // 1 when the request is accepted and 0 when it is refused.
        return GuestCall(0x00138E8B).ecx(kSound).args({wanted, old}).pops(8).result(Result::Eax).run().eax;
    }
};

TEST_F(PlayingSounds, ConstructionLeavesNoEntryOneReferenceAndEmptyLinks) {
    // A pattern other than 0 tells the fields construction writes from those it leaves alone: +46
    // must turn 0, while +40 must still hold the pattern.
    for (uint32_t k = 0; k < 60; k += 4) wr32(kMemory + k, 0xA5A5A5A5);
    EXPECT_EQ(GuestCall(0x001386D7).ecx(kMemory).pops(0).result(Result::Eax).run().eax, kMemory);
    EXPECT_EQ(rd16(kMemory + 32), 0xFFFFu);
    EXPECT_EQ(rd16(kMemory + 46), 0u);
    EXPECT_EQ(rd32(kMemory + 36), 1u);
    // An empty link is a pair of words that both point at the pair itself, so the link can be
    // taken out of a list without a check for null.
    for (uint32_t l : {8u, 16u, 24u}) {
        EXPECT_EQ(rd32(kMemory + l), kMemory + l);
        EXPECT_EQ(rd32(kMemory + l + 4), kMemory + l);
    }
    EXPECT_EQ(rd32(kMemory + 40), 0xA5A5A5A5u) << "the rest comes zeroed from the allocator";
}

// Set-up over entry 1: its sound fixed, chosen from a variation table (kept
// for the next play), or without memory; event records unless the record
// has no track table (bits 3 and 4 alone).
TEST_F(PlayingSounds, SetUpChoosesTheSoundAndGivesEachTrackItsEventRecord) {
    // `fixed` and `variations` go into the play entry at +2 and +8; `tracks_memory` is what the
    // allocator answers, 0 standing for a failed allocation.
    struct Row {
        const char* name;
        uint16_t fixed;
        uint32_t variations, tracks_memory;
        uint8_t record_flags;
        uint32_t result, sound_index;
        bool choose;
    };
    const Row rows[] = {
        {"fixed", 2, 0xFFFFFFFF, kTracks, 0x01, 0, 2, false},
        {"fixed beside a table", 2, 0x200, kTracks, 0x00, 0, 2, false},
        {"chosen", 0xFFFF, 0x200, kTracks, 0xE7, 0, 3, true},
        {"bit 3", 2, 0xFFFFFFFF, kTracks, 0x08, 0, 2, false},
        {"bit 4", 2, 0xFFFFFFFF, kTracks, 0x10, 0, 2, false},
        {"no memory", 2, 0xFFFFFFFF, 0, 0x00, 0x8007000E, 2, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        wr16(entry(1) + 2, r.fixed);
        wr32(entry(1) + 8, r.variations);
        // The picker answers the address of a variation, whose first 16-bit word is the sound
        // index, here 3. It is planted in every row, so a row with a fixed sound would show a
        // wrong draw as index 3 in place of 2.
        const uint32_t chosen = kData + 0x200 + 12;
        wr16(chosen, 3);
        for (uint32_t s : {2u, 3u}) {
            // Each record gets its own offset for its event records, 0x480 for sound 2 and 0x4C0
            // for sound 3, so the addresses checked below also prove which record was used.
            wr32(record(s), 0x0400 + 0x40 * s);
            wr8(record(s) + 8, 3);
            wr8(record(s) + 11, r.record_flags);
        }
        for (uint32_t k = 0; k < 60; k += 4) wr32(kSound + k, 0);
        for (uint32_t k = 0; k < 3 * 88; k += 4) wr32(kTracks + k, 0);
        FakeFn pick(0x00135FD4, 4), alloc(0x00137197, 8), target(0x00138753, 4);
        pick.returns_eax(chosen);
        alloc.returns_eax(r.tracks_memory);
        EXPECT_EQ(GuestCall(0x00139320).ecx(kSound).args({kBank, 1, kTarget}).pops(12).result(Result::Eax).run().eax,
                  r.result);
        EXPECT_EQ(rd32(kSound), kBank);
        EXPECT_EQ(rd16(kSound + 32), 1u);
        EXPECT_EQ(rd16(kSound + 34), r.sound_index);
        // For the chosen row the entry changes from 0xFFFF to 3, which is why every row plants the
        // entry again before its call.
        EXPECT_EQ(rd16(entry(1) + 2), r.sound_index) << "the choice stays in the bank data";
        EXPECT_EQ(rd32(kSound + 4), record(r.sound_index));
        ASSERT_EQ(pick.calls.size(), r.choose ? 1u : 0u);
        if (r.choose) {
            EXPECT_EQ(pick.calls[0].ecx, kBank);
            EXPECT_EQ(pick.calls[0].arg(0), 0x200u);
        }
        ASSERT_EQ(alloc.calls.size(), 1u);
        // One block for all track players, sized from the track count in the record: 3 * 88 = 264
        // bytes. The first argument is the same tag the block is freed with in the destruction
        // test.
        EXPECT_EQ(alloc.calls[0].args, (std::vector<uint32_t>{0x4000000A, 3 * 88}));
        EXPECT_EQ(rd32(kSound + 48), r.tracks_memory);
        // On a failed allocation the choice and the record address are already in place, but the
        // state stays 0 and the mix target is not touched.
        if (r.tracks_memory == 0) {
            EXPECT_EQ(target.calls.size(), 0u);
            EXPECT_EQ(rd16(kSound + 46), 0u);
            continue;
        }
        ASSERT_EQ(target.calls.size(), 1u);
        EXPECT_EQ(target.calls[0].ecx, kSound);
        EXPECT_EQ(target.calls[0].arg(0), kTarget);
        EXPECT_EQ(rd16(kSound + 46), 1u);
        // Either bit of 0x18 is enough to leave out the event records. The row with 0xE7 sets all
        // the other bits and must still get them.
        const bool listed = (r.record_flags & 0x18) == 0;
        for (uint32_t i = 0; i < 3; i++) {
            EXPECT_EQ(rd32(track(i) + 12), track(i) + 12);
            EXPECT_EQ(rd32(track(i) + 16), track(i) + 12);
            EXPECT_EQ(rd32(track(i) + 8), kSound);
            // Four bytes per track: track 1 of sound 2 gets kData + 0x400 + 0x80 + 4 = kData +
            // 0x484.
            EXPECT_EQ(rd32(track(i) + 48), listed ? kData + 0x0400 + 0x40 * r.sound_index + 4 * i : 0u);
        }
    }
    // The second set-up of the chosen entry draws nothing.
    FakeFn pick(0x00135FD4, 4), alloc(0x00137197, 8), target(0x00138753, 4);
    alloc.returns_eax(kTracks);
    // The entry as an earlier draw leaves it: the index written at +2 and the table still named at
    // +8. The index wins, so the same variation plays each time.
    wr16(entry(1) + 2, 3);
    wr32(entry(1) + 8, 0x200);
    GuestCall(0x00139320).ecx(kSound).args({kBank, 1, 0}).pops(12).result(Result::Eax).run();
    EXPECT_EQ(pick.calls.size(), 0u);
    EXPECT_EQ(rd16(kSound + 34), 3u);
}

// A variation table whose ranges leave the draw uncovered names no sound:
// refused before anything is allocated.
TEST_F(PlayingSounds, SetUpWithNoVariationCoveringTheDrawIsRefused) {
    // Entry 2 keeps the 0xFFFF from SetUp, so the table is the only source of a sound and the draw
    // has to happen.
    wr32(entry(2) + 8, 0x200);
    FakeFn pick(0x00135FD4, 4), alloc(0x00137197, 8), target(0x00138753, 4);
    pick.returns_eax(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(GuestCall(0x00139320).ecx(kSound).args({kBank, 2, 0}).pops(12).result(Result::Eax).run().eax,
              0x80004005u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[AUDIO] play entry 2: no variation covers the draw\n");
    // A refused draw leaves the entry without a fixed sound, so a later set-up draws again.
    EXPECT_EQ(rd16(entry(2) + 2), 0xFFFFu);
    EXPECT_EQ(alloc.calls.size() + target.calls.size(), 0u);
}

TEST_F(PlayingSounds, TheMixTargetIsReferencedAndGivenEveryTrackVoice) {
    plant_sound(3, 1);
    // Track 1 is left without a voice. It must be skipped, so two voices are routed although the
    // answer is 3.
    wr32(track(0) + 4, 0x00358000);
    wr32(track(2) + 4, 0x00358100);
    FakeFn reference(0x00136C89, 4), route(0x00136E08, 4);
    EXPECT_EQ(GuestCall(0x00138753).ecx(kSound).args({kTarget}).pops(4).result(Result::Eax).run().eax, 3u);
    EXPECT_EQ(rd32(kSound + 52), kTarget);
    ASSERT_EQ(reference.calls.size(), 1u);
    EXPECT_EQ(reference.calls[0].arg(0), kTarget);
    ASSERT_EQ(route.calls.size(), 2u);
    EXPECT_EQ(route.calls[0].ecx, 0x00358000u);
    EXPECT_EQ(route.calls[1].ecx, 0x00358100u);
    for (const FakeCall& c : route.calls) EXPECT_EQ(c.arg(0), kTarget);
    // Target 0: nothing.
    wr32(kSound + 52, 0x1234);
    GuestCall(0x00138753).ecx(kSound).args({0}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(rd32(kSound + 52), 0x1234u);
    EXPECT_EQ(reference.calls.size(), 1u);
    EXPECT_EQ(route.calls.size(), 2u);
}

// Release: the count left, the creator's reference dropped with it for a
// sound released when finished; the last destroys and frees it.
TEST_F(PlayingSounds, ReferencesAndDestruction) {
    struct Row {
        uint32_t count, flags, left;
    };
    // Bit 0 of the flags matters only when one reference is left after the drop: 2 falls to 1 and
    // then to 0, while 3 stops at 2. The last row sets every bit but bit 0, and its count stops at
    // 1.
    const Row rows[] = {{3, 0, 2}, {2, 0, 1}, {1, 0, 0}, {3, 1, 2}, {2, 1, 0}, {2, 0xFFFFFFFE, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.count) + " flags " + std::to_string(r.flags));
        plant_sound(1, 2);
        wr32(kSound + 36, r.count);
        wr32(kSound + 40, r.flags);
        FakeFn unlist(0x0013627D, 4), free_block(0x001371E1, 8);
        free_block.returns_eax(0x77);
        EXPECT_EQ(GuestCall(0x00138FB8).args({kSound}).pops(4).result(Result::Eax).run().eax, r.left);
        EXPECT_EQ(rd32(kSound + 36), r.left);
        if (r.left != 0) {
            EXPECT_EQ(unlist.calls.size() + free_block.calls.size(), 0u);
            continue;
        }
        ASSERT_EQ(unlist.calls.size(), 1u);
        EXPECT_EQ(unlist.calls[0].arg(0), kSound);
        // The track players go first, because their address is kept in the sound that is freed
        // after them. Each block is freed with its own tag.
        ASSERT_EQ(free_block.calls.size(), 2u);
        EXPECT_EQ(free_block.calls[0].args, (std::vector<uint32_t>{0x4000000A, kTracks}));
        EXPECT_EQ(free_block.calls[1].args, (std::vector<uint32_t>{0x40000001, kSound}));
        // The sound's first word held the bank's address; after destruction it holds the tag the
        // sound was freed with.
        EXPECT_EQ(rd32(kSound), 0x40000001u);
    }
    plant_sound(1, 2);
    EXPECT_EQ(GuestCall(0x00138729).args({kSound}).pops(4).result(Result::Eax).run().eax, 2u);
    EXPECT_EQ(rd32(kSound + 36), 2u);
    // Destroy without freeing: the contents only; eax the sound. Without
    // track players the contents answer 0.
    {
        FakeFn unlist(0x0013627D, 4), free_block(0x001371E1, 8);
        free_block.returns_eax(0x77);
        EXPECT_EQ(GuestCall(0x00138704).ecx(kSound).pops(0).result(Result::Eax).run().eax, 0x77u);
        // The bank's address is needed again: the second destruction passes it in ecx to the call
        // that takes the sound off the bank, as checked below.
        wr32(kSound, kBank);
        // Bit 0 of the argument asks for the sound itself to be freed. With all other bits set and
        // bit 0 clear, only the track players are freed, which makes two frees over both calls.
        EXPECT_EQ(GuestCall(0x00138736).ecx(kSound).args({0xFFFFFFFE}).pops(4).result(Result::Eax).run().eax, kSound);
        EXPECT_EQ(free_block.calls.size(), 2u);
        EXPECT_EQ(unlist.calls[1].ecx, kBank);
        wr32(kSound + 48, 0);
        EXPECT_EQ(GuestCall(0x00138704).ecx(kSound).pops(0).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(free_block.calls.size(), 2u);
    }
}

// The state rule, written out: rows the states 0 to 8, columns the requests
// 2 to 8 (1 accepted).
TEST_F(PlayingSounds, TheStateRuleForEveryStateAndRequest) {
    // Indexed by state and by request less 2. Requests 3 and 8 are accepted from every state and 4
    // and 5 from none. Playing is refused only in states 4 and 5, pausing from state 4 on, and
    // stopping only in 7 and 8.
    const int accepted[9][7] = {
        //  2  3  4  5  6  7  8
        {1, 1, 0, 0, 1, 1, 1},  // 0 new
        {1, 1, 0, 0, 1, 1, 1},  // 1 set up
        {1, 1, 0, 0, 1, 1, 1},  // 2 playing
        {1, 1, 0, 0, 1, 1, 1},  // 3 follow-up started
        {0, 1, 0, 0, 0, 1, 1},  // 4
        {0, 1, 0, 0, 0, 1, 1},  // 5
        {1, 1, 0, 0, 0, 1, 1},  // 6 paused
        {1, 1, 0, 0, 0, 0, 1},  // 7 stopping
        {1, 1, 0, 0, 0, 0, 1},  // 8 finished
    };
    const uint32_t old = 0x00359000;
    for (uint16_t state = 0; state <= 8; state++) {
        for (uint32_t wanted = 2; wanted <= 8; wanted++) {
            SCOPED_TRACE(std::to_string(state) + " asked for " + std::to_string(wanted));
            plant_sound(1, state);
            // The pattern shows that a refused request leaves the caller's word unwritten; an
            // accepted one stores the state before the change.
            wr32(old, 0xA5A5A5A5);
            const bool yes = accepted[state][wanted - 2] != 0;
            EXPECT_EQ(request(wanted, old), yes ? 1u : 0u);
            EXPECT_EQ(rd16(kSound + 46), yes ? wanted : state);
            EXPECT_EQ(rd32(old), yes ? state : 0xA5A5A5A5u);
            EXPECT_EQ(rd8(g_fs_base + 0x24), 0u) << "the IRQL restored";
        }
    }
    // Other values are taken; no address for the old state is written.
    plant_sound(1, 7);
    EXPECT_EQ(request(0, 0), 1u);
    EXPECT_EQ(rd16(kSound + 46), 0u);
    // The state field is 16 bits wide, so 0x10009 is stored as 9.
    EXPECT_EQ(request(0x10009, 0), 1u);
    EXPECT_EQ(rd16(kSound + 46), 9u);
}

// Play: the flags replace +40 less bits 3 and 7; those two ask for states
// the rule refuses. Prepared tracks put the sound on the runtime's playing
// list and start it.
TEST_F(PlayingSounds, PlayPreparesListsAndStarts) {
    struct Row {
        uint32_t flags, prepared, started, result;
        bool reached;
    };
    const Row rows[] = {
        {0x80, 0, 0, 0x80004005, false},
        {0x08, 0, 0, 0x80004005, false},
        {0x88, 0, 0, 0x80004005, false},
        {0x61, 0, 0x0A, 0x0A, true},
        {0x00, 0x80004005, 0, 0x80004005, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.flags);
        plant_sound(1, 1);
        // All bits set beforehand, so any bit that survives without being in the argument shows
        // that the flags were merged and not replaced.
        wr32(kSound + 40, 0xFFFFFFFF);
        FakeFn prepare(0x00139ACF, 0), listed(0x00137AF7, 4), start(0x00139B93, 0);
        prepare.returns_eax(r.prepared);
        start.returns_eax(r.started);
        // The added 0xF00 are bits that must pass through: 0x61 is stored as 0xF61, and 0x88 as
        // 0xF00 since bits 3 and 7 are dropped.
        EXPECT_EQ(GuestCall(0x00139DE7).ecx(kSound).args({r.flags | 0xF00}).pops(4).result(Result::Eax).run().eax,
                  r.result);
        EXPECT_EQ(rd32(kSound + 40), (r.flags | 0xF00) & ~0x88u);
        // The state turns 2 before the tracks are prepared and is not put back when that fails, so
        // the last row ends in state 2 without being listed or started.
        EXPECT_EQ(rd16(kSound + 46), r.reached ? 2u : 1u);
        ASSERT_EQ(prepare.calls.size(), r.reached ? 1u : 0u);
        const bool ok = r.reached && r.prepared == 0;
        ASSERT_EQ(listed.calls.size(), ok ? 1u : 0u);
        ASSERT_EQ(start.calls.size(), ok ? 1u : 0u);
        if (ok) {
            EXPECT_EQ(prepare.calls[0].ecx, kSound);
            EXPECT_EQ(listed.calls[0].ecx, kRuntime);
            EXPECT_EQ(listed.calls[0].arg(0), kSound);
            EXPECT_EQ(start.calls[0].ecx, kSound);
            // The sound must be on the playing list before it is started.
            EXPECT_LT(listed.calls[0].seq, start.calls[0].seq);
        }
    }
}

// Start: unpaused tracks, state 2 without the rule, the service with 17 ms;
// the follow-up when asked for, the service succeeded and not yet started.
TEST_F(PlayingSounds, StartServicesTheTracksAndRunsTheFollowUp) {
    struct Row {
        uint16_t state;
        uint32_t flags, serviced;
        uint16_t state_after_service;
        uint32_t result;
        bool serviced_at_all, follow_up;
    };
    const Row rows[] = {
        {7, 0x20, 0, 2, 0x8000FFFF, false, false},
        {6, 0x20, 0, 2, 0, true, true},
        {8, 0x20, 0, 2, 0, true, true},      // a finished sound starts again
        {1, 0x00, 0, 2, 0, true, false},
        {1, 0x20, 0x80004005, 2, 0x80004005, true, false},
        {1, 0x20, 0, 3, 0, true, false},     // the service itself started it
        {1, 0xFFFFFFDF, 0, 2, 0, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.state) + " flags " + std::to_string(r.flags));
        plant_sound(2, r.state);
        wr32(kSound + 40, r.flags);
        // Bit 0 is a track's pause mark. Start clears that bit alone: 0xFFFF becomes 0xFFFE and
        // 0x0021 becomes 0x0020.
        wr16(track(0), 0xFFFF);
        wr16(track(1), 0x0021);
        FakeFn service(0x001396EE, 4), follow_up(0x00139410, 0);
        // The body runs in the middle of the start, so it sees the state and the tracks as the
        // service would. It then writes the state the service leaves, which decides whether the
        // follow-up still runs.
        service.returns_eax(r.serviced).body([&](const FakeCall& c) {
            EXPECT_EQ(rd16(kSound + 46), 2u);
            EXPECT_EQ(rd16(track(0)), 0xFFFEu);
            EXPECT_EQ(rd16(track(1)), 0x0020u);
            EXPECT_EQ(c.ecx, kSound);
            wr16(kSound + 46, r.state_after_service);
        });
        EXPECT_EQ(GuestCall(0x00139B93).ecx(kSound).pops(0).result(Result::Eax).run().eax, r.result);
        ASSERT_EQ(service.calls.size(), r.serviced_at_all ? 1u : 0u);
        if (r.serviced_at_all) {
            // Time is counted in units of 100 ns: 170000 * 100 ns = 17 ms.
            EXPECT_EQ(service.calls[0].arg(0), 170000u);
        } else {
            // A sound that is stopping is refused before its tracks are touched, so the pause mark
            // is still set.
            EXPECT_EQ(rd16(track(0)), 0xFFFFu);
        }
        // The follow-up needs three things: bit 5 (0x20) in the flags, a service that did not
        // fail, and a state still 2 after it. State 3 means it has been started already.
        ASSERT_EQ(follow_up.calls.size(), r.follow_up ? 1u : 0u);
        if (r.follow_up) {
            EXPECT_EQ(follow_up.calls[0].ecx, kSound);
        }
    }
}

// Stop: an accepted stop detaches the player, marks the release and updates
// when asked; a refused one releases a finished sound or updates it.
TEST_F(PlayingSounds, StopRequestsStoppingOrReleasesAFinishedSound) {
    struct Row {
        uint16_t state;
        uint32_t flags;
        bool released_mark, update, release;
        uint16_t after;
    };
    // Bit 0 of the argument asks for the release mark and bit 1 for an update at once. In state 7
    // the update comes even without bit 1, and the finished sound is released without one although
    // bit 1 is set.
    const Row rows[] = {
        {2, 0, false, false, false, 7}, {2, 1, true, false, false, 7}, {6, 2, false, true, false, 7},
        {1, 3, true, true, false, 7},   {8, 3, false, false, true, 8}, {7, 0, false, true, false, 7},
    };
    const uint32_t player = 0x00359200;
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.state) + " flags " + std::to_string(r.flags));
        plant_sound(1, r.state);
        wr32(kSound + 40, 0x100);
        wr32(kSound + 56, player);
        FakeFn stop_player(0x001369EF, 4), update(0x00139BF9, 0), release(0x00138FB8, 4);
        EXPECT_EQ(GuestCall(0x00139E53).ecx(kSound).args({r.flags}).pops(4).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(rd16(kSound + 46), r.after);
        // The same answer the state rule gives for request 7: only states 7 and 8 refuse it.
        const bool accepted = r.state != 7 && r.state != 8;
        ASSERT_EQ(stop_player.calls.size(), accepted ? 1u : 0u);
        if (accepted) {
            EXPECT_EQ(stop_player.calls[0].arg(0), player);
            EXPECT_EQ(rd32(kSound + 56), 0u);
            // The planted 0x100 does not survive an accepted stop. What remains is bit 0 when it
            // was asked for, the bit that makes a release drop the creator's reference as well.
            EXPECT_EQ(rd32(kSound + 40), r.released_mark ? 1u : 0u);
        } else {
            EXPECT_EQ(rd32(kSound + 56), player);
        }
        ASSERT_EQ(update.calls.size(), r.update ? 1u : 0u);
        if (r.update) {
            EXPECT_EQ(update.calls[0].ecx, kSound);
        }
        ASSERT_EQ(release.calls.size(), r.release ? 1u : 0u);
        if (r.release) {
            EXPECT_EQ(release.calls[0].arg(0), kSound);
        }
    }
    // Without a player the detach answers 0 and changes nothing.
    plant_sound(1, 2);
    wr32(kSound + 40, 0x100);
    FakeFn stop_player(0x001369EF, 4);
    EXPECT_EQ(GuestCall(0x001386BD).ecx(kSound).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(kSound + 40), 0x100u);
    EXPECT_EQ(stop_player.calls.size(), 0u);
    wr32(kSound + 56, player);
    stop_player.returns_eax(0x55);
    EXPECT_EQ(GuestCall(0x001386BD).ecx(kSound).pops(0).result(Result::Eax).run().eax, 0x55u);
}

// Pause and resume: only played tracks' voices are called; a second pause is
// refused; a value other than 0 and 1 asks for playing but pauses the voices.
TEST_F(PlayingSounds, PauseAndResume) {
    plant_sound(3, 2);
    const uint32_t voices[] = {0x00358000, 0x00358100, 0x00358200};
    for (uint32_t i = 0; i < 3; i++) wr32(track(i) + 4, voices[i]);
    // Bit 5 (0x20) marks a played track and bit 0 a paused one: track 0 is played, track 1 is not,
    // and track 2 is played and already paused.
    wr16(track(0), 0x20);
    wr16(track(1), 0x00);
    wr16(track(2), 0x21);
    FakeFn pause(0x00136E55, 0), resume(0x00136F3A, 0);
    auto run = [](uint32_t p) {
        return GuestCall(0x00138FE4).ecx(kSound).args({p}).pops(4).result(Result::Eax).run().eax;
    };
    run(1);
    EXPECT_EQ(rd16(kSound + 46), 6u);
    EXPECT_EQ(rd16(track(0)), 0x21u);
    EXPECT_EQ(rd16(track(1)), 0x01u);
    EXPECT_EQ(rd16(track(2)), 0x21u);
    // Voice 2 is called although its track had the pause mark, so the played bit alone decides.
    // Track 1 gets the mark without a call.
    ASSERT_EQ(pause.calls.size(), 2u);
    EXPECT_EQ(pause.calls[0].ecx, voices[0]);
    EXPECT_EQ(pause.calls[1].ecx, voices[2]);
    EXPECT_EQ(rd8(g_fs_base + 0x24), 0u);
    EXPECT_EQ(run(1), 0u) << "a second pause";
    EXPECT_EQ(pause.calls.size(), 2u);
    // Resuming asks for state 2, which is accepted from 6. The pause mark goes from all three
    // tracks, but only the two played ones have their voices resumed.
    run(0);
    EXPECT_EQ(rd16(kSound + 46), 2u);
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(rd16(track(i)) & 1, 0u);
    ASSERT_EQ(resume.calls.size(), 2u);
    EXPECT_EQ(resume.calls[0].ecx, voices[0]);
    EXPECT_EQ(resume.calls[1].ecx, voices[2]);
    // State 2 may be asked for again while playing, so this is accepted and the state stays 2. The
    // voices are still paused, two more calls on top of the first two, and the pause marks are set
    // again.
    run(2);
    EXPECT_EQ(rd16(kSound + 46), 2u);
    EXPECT_EQ(pause.calls.size(), 4u);
    EXPECT_EQ(resume.calls.size(), 2u);
    EXPECT_EQ(rd16(track(1)), 0x01u);
    // Refused in state 4: nothing changes.
    wr16(kSound + 46, 4);
    EXPECT_EQ(run(0), 0u);
    EXPECT_EQ(resume.calls.size(), 2u);
}

// Volume: every track's level, then one level pair for output 3 to the mix
// target's DirectSound object, built on the guest stack.
TEST_F(PlayingSounds, VolumeGoesToEveryTrackAndTheSendLevelToTheTarget) {
    struct Row {
        uint16_t levels;
        uint32_t level;
    };
    // The level is the top seven bits of the word at +4 in the record, times -50: 0x0200 gives 1
    // and so -50, 0xFFFF gives 127 and so -6350. The low nine bits, all set in 0x01FF, add
    // nothing.
    for (const Row& r : {Row{0x0000, 0}, Row{0x01FF, 0}, Row{0x0200, 0u - 50}, Row{0xFE00 | 0x1FF, 0u - 127 * 50}}) {
        SCOPED_TRACE(r.levels);
        plant_sound(2, 2);
        wr16(record(1) + 4, r.levels);
        wr32(kSound + 52, kTarget);
        wr32(kTarget + 28, 0x0035A000);
        FakeFn volume(0x001387CE, 4), levels(0x00129F95, 8);
        // The list is only valid during the call, since it lies on the caller's stack, so it has
        // to be read here and not after the run. It holds a count of 1 and the address of one
        // pair, output and level.
        levels.returns_eax(0x66).body([&](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 0x0035A000u);
            const uint32_t list = c.arg(1);
            EXPECT_EQ(rd32(list), 1u);
            const uint32_t pair = rd32(list + 4);
            EXPECT_EQ(rd32(pair), 3u);
            EXPECT_EQ(rd32(pair + 4), r.level);
            EXPECT_GT(list, c.esp) << "on the guest stack";
        });
        // The answer is the one from setting the send level, not from the track volumes.
        EXPECT_EQ(GuestCall(0x0013907B).ecx(kSound).pops(0).result(Result::Eax).run().eax, 0x66u);
        ASSERT_EQ(volume.calls.size(), 2u);
        EXPECT_EQ(volume.calls[0].ecx, kSound);
        EXPECT_EQ(volume.calls[0].arg(0), track(0));
        EXPECT_EQ(volume.calls[1].arg(0), track(1));
        ASSERT_EQ(levels.calls.size(), 1u);
        EXPECT_LT(volume.calls[1].seq, levels.calls[0].seq);
    }
    // Without a mix target the track still gets its level, but no send level is set and the answer
    // is 0.
    plant_sound(1, 2);
    FakeFn volume(0x001387CE, 4), levels(0x00129F95, 8);
    EXPECT_EQ(GuestCall(0x0013907B).ecx(kSound).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(levels.calls.size(), 0u);
    EXPECT_EQ(volume.calls.size(), 1u);
}

}  // namespace
