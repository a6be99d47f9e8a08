// Taking and programming hardware voices and the routines that reprogram
// them: what each entry point decides before any method goes out (the
// sequences themselves are in the write-protocol table of the voice methods).
#include <cstdint>
#include <vector>

#include "runtime/vavodo.h"
#include "voice_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class VoiceProgramming : public VoiceMethods {
protected:
    void SetUp() override {
        VoiceMethods::SetUp();
        // The guest finds this table through the pointer at 0x00134870. It has 16-byte records,
        // two in front and then four for each of 256 hardware voices, so those of voice 64 begin
        // at record 2 + 4 * 64 = 258, byte 4128.
        ImagePlanter().u32(0x00134870, heap(16 * (2 + 4 * 256)));  // every voice's notifiers
        fake_words();
    }
};

TEST_F(VoiceProgramming, TooFewFreeHandlesLeaveTheVoiceUntouched) {
    // The manager's 2D free count says 1; the voice wants 2.
    const uint32_t free2d = heap(4), free3d = heap(4);
    wr32(free2d, 1);
    // The 3D count is ample on purpose: a 2D voice that finds too few handles must fail and not
    // draw on the other pool.
    wr32(free3d, 64);
    wr32(manager_ + 0x2F8, free2d);
    wr32(manager_ + 0x2FC, free3d);
    make_voice(2, 0);
    for (uint32_t i = 0; i < 3; i++) wr16(voice_ + 0x0C + 2 * i, 0xFFFF);
    EXPECT_EQ(run(0x0012E389, 0), 0x88780032u);
    EXPECT_EQ(flags(), 0);
    EXPECT_TRUE(apu_.log.empty());
    EXPECT_EQ(rd32(voice_ + 0x68), 0u);  // no notifiers armed
    EXPECT_TRUE(bins_->calls.empty());
    // The failing path, too, has to come back at the interrupt level it started from.
    EXPECT_EQ(irql(), 0);

    // With room the real handles come from 64 up and the notifiers of the
    // first hardware voice are armed.
    wr32(free2d, 5);
    EXPECT_EQ(run(0x0012E389, 0), 0u);
    EXPECT_EQ(flags(), 0x0001);
    EXPECT_EQ(rd16(voice_ + 0x0C), 64);
    EXPECT_EQ(rd16(voice_ + 0x0E), 65);
    const uint32_t first = rd32(0x00134870) + 16 * (2 + 4 * 64);
    EXPECT_EQ(rd32(voice_ + 0x68), first);
    EXPECT_EQ(rd32(voice_ + 0x6C), 4u);
    EXPECT_EQ(rd8(first + 15), 0x80);
    // Two handles out of five leave three. The same count after the next call shows that a voice
    // already held takes no second set.
    EXPECT_EQ(rd32(free2d), 3u);

    // Already held: nothing asked, nothing sent.
    apu_.log.clear();
    EXPECT_EQ(run(0x0012E389, 0), 0u);
    EXPECT_TRUE(apu_.log.empty());
    EXPECT_EQ(rd32(free2d), 3u);
}

TEST_F(VoiceProgramming, A3dVoiceIsPlacedAndGetsItsHrtfFilter) {
    FakeFn take(0x0012C51F, 4), hrtf(0x0012DC40, 0), positioner(0x0016FF10, 4);
    // The positioner is called through a pointer in the image, so planting the fake's address
    // there is what brings the call to it.
    ImagePlanter().u32(0x00134114, 0x0016FF10);
    make_voice(1, 0);
    wr32(settings_ + 0x08, 0x10);
    EXPECT_EQ(run(0x0012E389, 0), 0u);
    ASSERT_EQ(positioner.calls.size(), 1u);
    EXPECT_EQ(positioner.calls[0].eax, settings_);
    EXPECT_EQ(positioner.calls[0].arg(0), source_);
    ASSERT_EQ(hrtf.calls.size(), 1u);
    EXPECT_EQ(hrtf.calls[0].ecx, voice_);

    // A 2D voice: neither.
    make_voice(1, 0);
    wr32(settings_ + 0x08, 0);
    EXPECT_EQ(run(0x0012E389, 0), 0u);
    // The call logs are not cleared between the two runs, so a count still at 1 means the 2D voice
    // added nothing.
    EXPECT_EQ(positioner.calls.size(), 1u);
    EXPECT_EQ(hrtf.calls.size(), 1u);
}

TEST_F(VoiceProgramming, WithoutHardwareVoicesNothingIsWritten) {
    const uint32_t routines[] = {0x0012E505, 0x0012E5C6, 0x0012E65E, 0x0012E9E3, 0x0012E164};
    for (uint32_t routine : routines) {
        SCOPED_TRACE(testing::Message() << std::hex << routine);
        make_voice(2, 0);
        const uint32_t target = route_to_submix();
        // Detaching needs an attachment to undo, so the voice is attached first. The check for no
        // writes then covers both runs.
        if (routine == 0x0012E164) run(0x0012E9E3, 0);
        run(routine, 0);
        EXPECT_TRUE(apu_.writes().empty());
        // Attaching still joins the list; detaching leaves the node alone.
        EXPECT_EQ(rd32(target + 0x44), routine == 0x0012E9E3 ? voice_ + 0x5C : target + 0x44);
        // A link to itself marks an empty list, or a node that is on none. After the attach, head
        // and node point at each other; after the detach, and after the routines that do not touch
        // the list, both point at themselves again.
        EXPECT_EQ(rd32(voice_ + 0x5C), routine == 0x0012E9E3 ? target + 0x44 : voice_ + 0x5C);
    }
}

TEST_F(VoiceProgramming, ASubmixVoicePassesAPitchChangeToItsSources) {
    // Two held sources of one hardware voice each in the submix voice's list.
    wr32(settings_ + 0x08, 0x2000);
    make_voice(1, 0x0001);
    const uint32_t handles[] = {0x50, 0x51};
    for (uint32_t h : handles) {
        const uint32_t source = heap(0x90), source_settings = heap(0xC0);
        wr32(source + 0x78, source_settings);
        wr16(source + 0x0C, static_cast<uint16_t>(h));
        wr8(source + 0x64, 1);
        // Bit 0 marks the source as holding its hardware voice. It is needed here, since a voice
        // without one gets no register writes.
        wr16(source + 0x12, 0x0001);
        // Appends the source at the tail of the ring: the head is at +0x44 of the submix voice,
        // the node at +0x5C of the source, and the back link four bytes into either. As 0x50 goes
        // in before 0x51, a forward walk gives the order of writes expected below.
        const uint32_t head = voice_ + 0x44, node = source + 0x5C, last = rd32(head + 4);
        wr32(node, head);
        wr32(node + 4, last);
        wr32(last, node);
        wr32(head + 4, node);
    }
    run(0x0012E65E, 0);
    // Within each pair the handle goes out before the pitch word, which would otherwise land on
    // the voice chosen earlier. The submix voice's own handle does not appear.
    EXPECT_EQ(apu_.writes(), (Writes{{0xFE8202F8, 0x50}, {0xFE82037C, kPitchWord},
                                     {0xFE8202F8, 0x51}, {0xFE82037C, kPitchWord}}));
    ASSERT_EQ(pitch_->calls.size(), 2u);
    EXPECT_NE(pitch_->calls[0].ecx, voice_);
    expect_guarded();
}

// In the low byte of A, 0x0F asks for volumes, 0x10 for pitch and 0x20 for the HRTF filter. Any
// bit of B asks for volumes. In the low byte of C, 0x03 asks for volumes and 0x0C for the filter.
// Several bits asking for one routine still call it once, as the case with all masks full shows.
TEST_F(VoiceProgramming, ChangeMaskCallsOnlyWhatItsBitsAsk) {
    FakeFn volumes(0x0012E5C6, 0), pitch(0x0012E65E, 0), hrtf(0x0012DC40, 0), filter(0x0012E006, 4);
    const struct {
        uint32_t a, b, c;
        bool volumes, pitch, hrtf, filter;
    } cases[] = {
        {0x10, 0, 0, false, true, false, false},
        {0, 0, 0x04, false, false, false, true},
        {0, 0, 0x08, false, false, false, true},
        {0x08, 0, 0, true, false, false, false},
        {0, 1, 0, true, false, false, false},
        {0, 0, 0x02, true, false, false, false},
        {0x20, 0, 0, false, false, true, false},
        {0x13F, 0xFFFFFFFF, 0x10F, true, true, true, true},  // only the low byte of A and C counts
        {0x100, 0, 0x100, false, false, false, false},
        // The other volume bits of A and C alone, B's top bit alone, and the
        // bits of A and C's low bytes that ask for nothing.
        {0x01, 0, 0, true, false, false, false},
        {0x02, 0, 0, true, false, false, false},
        {0x04, 0, 0, true, false, false, false},
        {0, 0, 0x01, true, false, false, false},
        {0, 0x80000000, 0, true, false, false, false},
        {0xC0, 0, 0xF0, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " " << c.b << " " << c.c);
        for (FakeFn* f : {&volumes, &pitch, &hrtf, &filter}) f->calls.clear();
        make_voice(1, 0x0001);
        run(0x0012E70C, 12, {c.a, c.b, c.c});
        EXPECT_EQ(volumes.calls.size(), c.volumes ? 1u : 0u);
        EXPECT_EQ(pitch.calls.size(), c.pitch ? 1u : 0u);
        EXPECT_EQ(hrtf.calls.size(), c.hrtf ? 1u : 0u);
        ASSERT_EQ(filter.calls.size(), c.filter ? 1u : 0u);
        if (c.filter) {
            EXPECT_EQ(filter.calls[0].arg(0), 0u);
        }
    }
}

TEST_F(VoiceProgramming, FilterBitsOfTheChangeMaskSendOnlyTheFilterWords) {
    make_voice(2, 0x0001);
    run(0x0012E70C, 12, {0, 0, 0x04});
    const Writes w = apu_.writes();
    // The count is settled first, since the loop below would pass on an empty log. The pitch
    // register 0xFE82037C is not among the addresses allowed.
    ASSERT_EQ(w.size(), 12u);
    for (const auto& m : w)
        EXPECT_TRUE(m.first == 0xFE8202F8 || m.first == 0xFE8202FC || m.first == 0xFE820318 ||
                    m.first == 0xFE820374 || m.first == 0xFE820378)
            << std::hex << m.first;
}

// A mode change sets all change bits, 0x1FF, but the masks become full just when the mode enters
// or leaves 2. From 0 to 1 they still come from the calculations. Bit 0x100 asks for the filter
// levels, except in mode 2, which skips both calculations.
TEST_F(VoiceProgramming, The3dRefreshRunsForAStartedVoiceAndFillsTheMasks) {
    FakeFn apply(0x0012E70C, 12), calculate(0x0012BEF0, 4), levels(0x001316F9, 4);
    const uint32_t record = params3d_;
    // The fakes leave their results where the refresh collects them: masks A and B in the source
    // at +0x1C and +0x24, mask C in the first word of the filter object. The partial values can be
    // told from the full 0x3F, 0xFFFFFFFF and 0x0F.
    calculate.body([&](const FakeCall&) {
        wr32(source_ + 0x1C, 0x05);
        wr32(source_ + 0x24, 0x00F0);
    });
    levels.body([&](const FakeCall&) { wr32(filter3d_, 0x0A); });
    wrf(source_ + 0x0C, 2.5f);
    const struct {
        const char* name;
        uint16_t flags;
        uint32_t applied, mode;
        uint16_t changes;
        bool applies;
        uint32_t a, b, c;
        uint16_t changes_after;
        bool levels;
    } cases[] = {
        {"not started", 0x0001, 0, 0, 0, false, 0, 0, 0, 0, false},
        {"same mode", 0x0003, 1, 1, 0, true, 0x05, 0xF0, 0, 0, false},
        {"same mode, room changes", 0x0003, 1, 1, 0x100, true, 0x05, 0xF0, 0x0A, 0x100, true},
        {"0 to 1: no full masks", 0x0003, 0, 1, 0, true, 0x05, 0xF0, 0x0A, 0x1FF, true},
        {"2 to 0: full masks", 0x0003, 2, 0, 0, true, 0x3F, 0xFFFFFFFF, 0x0F, 0x1FF, true},
        {"0 to 2: full masks, no calculation", 0x0003, 0, 2, 0, true, 0x3F, 0xFFFFFFFF, 0x0F, 0x1FF, false},
        {"3D off and unchanged", 0x0003, 2, 2, 0x100, true, 0, 0, 0, 0x100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (FakeFn* f : {&apply, &calculate, &levels}) f->calls.clear();
        make_voice(1, c.flags);
        // The voice remembers the mode last applied; comparing it with the record's current mode
        // is how a change is noticed. The refresh then stores the new mode here.
        wr32(voice_ + 0x7C, c.applied);
        wr32(record + 0x3C, c.mode);
        wr16(record + 0x78, c.changes);
        // The result is the change bits handled, which the 3D commit clears.
        EXPECT_EQ(run(0x0012E90C, 0), c.applies ? c.changes_after : 0u);
        ASSERT_EQ(apply.calls.size(), c.applies ? 1u : 0u);
        if (!c.applies) continue;
        EXPECT_EQ(apply.calls[0].arg(0), c.a);
        EXPECT_EQ(apply.calls[0].arg(1), c.b);
        EXPECT_EQ(apply.calls[0].arg(2), c.c);
        EXPECT_EQ(word(0x7C), c.mode);
        EXPECT_EQ(rd16(record + 0x78), c.changes_after);
        EXPECT_EQ(calculate.calls.size(), c.mode != 2 ? 1u : 0u);
        if (!calculate.calls.empty()) {
            EXPECT_EQ(calculate.calls[0].ecx, source_);
            // The calculation gets the bits as they stand after a mode change has widened them, so
            // from 0 to 1 it sees 0x1FF and not the planted 0.
            EXPECT_EQ(calculate.calls[0].arg(0), c.changes_after);
        }
        ASSERT_EQ(levels.calls.size(), c.levels ? 1u : 0u);
        if (c.levels) {
            EXPECT_EQ(levels.calls[0].ecx, filter3d_);
            // The float is passed as its raw bits in an argument word, not converted to an
            // integer.
            EXPECT_EQ(levels.calls[0].arg(0), vavodo_bits(2.5f));
        }
    }
}

TEST_F(VoiceProgramming, WithoutADestinationAttachAndDetachDoNothing) {
    FakeFn stop(0x0012E7DC, 4);
    // The voice is playing, so an attach that went ahead would stop it first; a silent stop fake
    // shows that the routine left before that.
    make_voice(1, 0x0003);
    wr32(settings_ + 0xB0, 0);
    // No list head read or written through the null link: guest page 0 traps.
    for (uint32_t routine : {0x0012E9E3u, 0x0012E164u}) run(routine, 0);
    EXPECT_TRUE(stop.calls.empty());
    EXPECT_TRUE(apu_.log.empty());
    EXPECT_EQ(rd32(voice_ + 0x5C), voice_ + 0x5C);
    EXPECT_EQ(irql(), 0);
}

TEST_F(VoiceProgramming, AttachingAPlayingVoiceStopsItFirst) {
    FakeFn stop(0x0012E7DC, 4);
    // The fake drops bit 1 and keeps bit 0, leaving the voice held but no longer playing, the
    // state from which the attach goes on.
    stop.body([&](const FakeCall&) { wr16(voice_ + 0x12, 0x0001); });
    make_voice(1, 0x0003);
    const uint32_t target = route_to_submix();
    run(0x0012E9E3, 0);
    ASSERT_EQ(stop.calls.size(), 1u);
    EXPECT_EQ(stop.calls[0].arg(0), 0u);
    EXPECT_EQ(rd32(target + 0x48), voice_ + 0x5C);
    EXPECT_EQ(apu_.writes().size(), 9u);
    // A voice that is only held is not stopped.
    make_voice(1, 0x0001);
    route_to_submix();
    run(0x0012E9E3, 0);
    EXPECT_EQ(stop.calls.size(), 1u);
}

TEST_F(VoiceProgramming, TheStopWaitPollsUntilTheStoppingStateEnds) {
    FakeFn poll(0x0012DB00, 0);
    poll.returns_eax(0).body([&](const FakeCall& call) {
        EXPECT_EQ(call.ecx, voice_);
        // The call is already logged when the body runs, so bit 15 goes away during the third
        // poll. Without this the flags would never change and the wait would not end.
        if (poll.calls.size() == 3) wr16(voice_ + 0x12, 0x0001);
    });
    make_voice(1, 0x8001);
    run(0x0012E6F0, 0);
    EXPECT_EQ(poll.calls.size(), 3u);
    // Stopping without hardware voices, or held and not stopping: no poll.
    for (uint16_t f : {uint16_t{0x8000}, uint16_t{0x0003}}) {
        // The wait needs bits 15 and 0 together: 0x8000 lacks the hardware voice and 0x0003 is not
        // stopping, so the count stays at 3.
        make_voice(1, f);
        run(0x0012E6F0, 0);
    }
    EXPECT_EQ(poll.calls.size(), 3u);
}

}  // namespace
