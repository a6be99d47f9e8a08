// Event execution: the handler of a due event by the kind's entry in the
// image's jump table, ramps and fades, notifications.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kRuntime = 0x00350000, kTable = 0x00350800, kEvent = 0x00351000, kTrackEvent = 0x00351100;
const uint32_t kTrack = 0x00352000, kSound = 0x00353000, kVoice = 0x00354000, kBuffer = 0x00354800,
               kStream = 0x00354900, kBank = 0x00355000, kTemplate = 0x00356000;
// Read by the guest as an array of 15 words indexed by the kind. Kinds 1 and 2, 8 and 9, and 11
// and 13 share a handler in the planted table, so those handlers have to look at the kind again.
const uint32_t kJumpTable = 0x0013867D, kElsewhere = 0x00138700;
// The table planted permuted: kind -> handler.
const uint32_t kHandlers[15] = {0x0013864F, 0x00138462, 0x00138462, 0x00138439, 0x0013847A,
                                0x00138498, 0x001384B6, 0x001383E2, 0x00138595, 0x00138595,
                                0x00138600, 0x00138504, 0x00138607, 0x00138504, kElsewhere};

// Runs one event through the executing routine at 0x00138398, with the handlers in guest code and
// the calls they make replaced by fakes. The state lives in guest memory and stays between runs,
// so calling run() again continues a ramp or fade where the last run left it.
class EventExecution : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(0x00139F74, kRuntime);
        wr32(kRuntime, kTable);
        for (uint32_t k = 0; k < 15; k++) ImagePlanter().u32(kJumpTable + 4 * k, kHandlers[k]);
        for (uint32_t k = 0; k < 0x60; k += 4) {
            wr32(kEvent + k, 0);
            wr32(kTrackEvent + k, 0);
            wr32(kTrack + k, 0);
            wr32(kSound + k, 0);
        }
        wr32(kEvent + 12, kTrack);
        wr32(kEvent + 16, kTrackEvent);
        wr32(kTrack + 8, kSound);
        wr32(kTrack + 4, kVoice);
        // Both a buffer and a stream are set here and the buffer wins; a test that wants a stream
        // voice clears the word at 28.
        wr32(kVoice + 28, kBuffer);
        wr32(kVoice + 32, kStream);
        wr32(kSound, kBank);
        wr16(kSound + 32, 6);
        fakes_ = std::make_unique<Fakes>();
        // Scheduling has no fixed address, as the guest calls it through slot 0 of the table the
        // runtime's first word points to.
        FakeVtable(kTable).slot(0, fakes_->schedule);
    }
    void TearDown() override {
        fakes_.reset();
        RuntimeTest::TearDown();
    }
    static void run() { GuestCall(0x00138398).args({kRuntime, kEvent}).pops(8).result(Result::Eax).run(); }
    struct Fakes {
        FakeFn finish{0x00137C2C, 4}, due{0x00137BBF, 12}, schedule{0, 8}, start{0x00136F3A, 0},
            stop{0x00136E93, 4}, pitch{0x0013886D, 4}, volume{0x001387CE, 4}, filter{0x001388B9, 12},
            notify{0x00138F14, 8}, envelope_buffer{0x00129F25, 8}, envelope_stream{0x0012A110, 8},
            osc_buffer{0x00129F09, 8}, osc_stream{0x0012A10B, 8}, clock{0x00137B19, 4};
    };
    std::unique_ptr<Fakes> fakes_;
};

// The kinds through the planted table: above 14 nothing but the finish; a
// word the table lists nowhere jumps on.
TEST_F(EventExecution, KindsGoWhereTheTableSays) {
    Fakes& f = *fakes_;
    wr8(kTrackEvent, 15);
    run();
    EXPECT_EQ(f.finish.calls.size(), 1u);
    EXPECT_EQ(f.start.calls.size() + f.stop.calls.size() + f.notify.calls.size(), 0u);
    // Kind 3 plays: the voice started, the track marked played, kind 0 posted.
    wr8(kTrackEvent, 3);
    run();
    ASSERT_EQ(f.start.calls.size(), 1u);
    EXPECT_EQ(f.start.calls[0].ecx, kVoice);
    EXPECT_EQ(rd16(kTrack) & 0x20, 0x20u);
    ASSERT_EQ(f.notify.calls.size(), 1u);
    EXPECT_EQ(f.notify.calls[0].ecx, kSound);
    EXPECT_EQ(f.notify.calls[0].args, (std::vector<uint32_t>{kTrackEvent, 0}));
    // A paused track is not started; a stream voice posts nothing.
    wr16(kTrack, 1);
    wr32(kVoice + 28, 0);
    run();
    EXPECT_EQ(f.start.calls.size(), 1u);
    EXPECT_EQ(f.notify.calls.size(), 1u);
    // Kinds 2 and 1 stop, kind 2 at once.
    wr8(kTrackEvent, 2);
    run();
    wr8(kTrackEvent, 1);
    run();
    ASSERT_EQ(f.stop.calls.size(), 2u);
    EXPECT_EQ(f.stop.calls[0].arg(0), 0u);
    EXPECT_EQ(f.stop.calls[1].arg(0), 1u);
    EXPECT_EQ(rd16(kTrack) & 0x80, 0x80u);
    // Kind 10 is the marker; kind 0 only finishes.
    wr8(kTrackEvent, 10);
    run();
    EXPECT_EQ(f.notify.calls.back().arg(1), 2u);
    const size_t finished = f.finish.calls.size();
    wr8(kTrackEvent, 0);
    run();
    EXPECT_EQ(f.finish.calls.size(), finished + 1);
    EXPECT_EQ(f.finish.calls.back().ecx, kRuntime);
    EXPECT_EQ(f.finish.calls.back().arg(0), kEvent);
    // Kind 14's word lies outside the handlers: the jump goes there.
    FakeFn elsewhere(kElsewhere, 8);
    wr8(kTrackEvent, 14);
    run();
    EXPECT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(f.finish.calls.size(), finished + 1);
}

// Play with variation: random pitch and level offsets added, both applied,
// then played as any play event.
TEST_F(EventExecution, PlayWithVariation) {
    Fakes& f = *fakes_;
    ImagePlanter().u32(kJumpTable + 4 * 1, 0x001383F3);
    FakeFn random(0x00137DDA, 8);
    std::vector<std::vector<uint32_t>> bounds;
    // The low halves of the two results are 16 and -16, and just these may count, whatever the
    // upper halves hold. Pitch 100 becomes 116 and level -200 becomes -216.
    random.body([&](const FakeCall& c) {
        bounds.push_back(c.args);
        g_eax = bounds.size() == 1 ? 0xFFFF0010u : 0xFFFFFFF0u;
    });
    wr8(kTrackEvent, 1);
    wr16(kTrackEvent + 12, 3);
    wr16(kTrackEvent + 14, 40);
    wr16(kTrackEvent + 16, static_cast<uint16_t>(-60));
    wr16(kTrackEvent + 18, 0);
    wr16(kTrack + 28, 100);
    wr16(kTrack + 30, static_cast<uint16_t>(-200));
    run();
    EXPECT_EQ(bounds, (std::vector<std::vector<uint32_t>>{{3, 40}, {0xFFC4, 0}}));
    EXPECT_EQ(rd16(kTrack + 28), 116u);
    EXPECT_EQ(rd16(kTrack + 30), static_cast<uint16_t>(-216));
    ASSERT_EQ(f.pitch.calls.size(), 1u);
    ASSERT_EQ(f.volume.calls.size(), 1u);
    EXPECT_LT(f.volume.calls[0].seq, f.start.calls[0].seq);
    EXPECT_EQ(f.notify.calls.size(), 1u);
    EXPECT_EQ(f.finish.calls.size(), 1u);
}

// A pitch ramp of 4 steps from 0 to 400: 0, 100, 200, 300, 400, rescheduled
// between and finished on the fifth run; its step delay in the event.
TEST_F(EventExecution, AStepRampRunsItsStepsAndFinishes) {
    Fakes& f = *fakes_;
    wr8(kTrackEvent, 4);
    // Byte 5 chooses how the value is made: 0x20 is a ramp, 0x10 added to it makes the result
    // relative, 0x04 draws a random value and 0 stores the fixed one.
    wr8(kTrackEvent + 5, 0x20);
    wr16(kTrackEvent + 6, 4);
    wr16(kTrackEvent + 64, 0);
    wr16(kTrackEvent + 66, 400);
    wr32(kTrackEvent + 68, 0x12345678);
    std::vector<int16_t> values;
    f.pitch.body([&](const FakeCall& c) {
        EXPECT_EQ(c.ecx, kSound);
        EXPECT_EQ(c.arg(0), kTrack);
        values.push_back(static_cast<int16_t>(rd16(kTrack + 28)));
    });
    // Four steps take five runs, since step 0 and step 4 both apply a value. The first four runs
    // schedule the event again and the fifth finishes it.
    for (int i = 0; i < 5; i++) run();
    EXPECT_EQ(values, (std::vector<int16_t>{0, 100, 200, 300, 400}));
    EXPECT_EQ(f.due.calls.size(), 4u);
    EXPECT_EQ(f.due.calls[0].args, (std::vector<uint32_t>{kTrack, kEvent, 1}));
    ASSERT_EQ(f.schedule.calls.size(), 4u);
    EXPECT_EQ(f.schedule.calls[0].args, (std::vector<uint32_t>{kRuntime, kEvent}));
    EXPECT_EQ(f.finish.calls.size(), 1u);
    // The delay sits in the upper 24 bits of the word at 68 and is divided by the step count:
    // 0x123456 / 4 = 0x48D15. It goes into the upper 24 bits of the track event's first word,
    // above the kind byte.
    EXPECT_EQ(rd32(kTrackEvent) >> 8, (0x12345678u >> 8) / 4);
    EXPECT_EQ(rd8(kTrackEvent), 4u) << "the kind byte kept";
    // Falling: floored steps; relative: added to the parameter.
    wr16(kEvent + 10, 0);
    wr16(kTrackEvent + 64, 10);
    wr16(kTrackEvent + 66, 0);
    wr16(kTrackEvent + 6, 3);
    wr8(kTrackEvent + 5, 0x30);
    wr16(kTrack + 28, 1000);
    values.clear();
    for (int i = 0; i < 4; i++) run();
    // (0 - 10) / 3 taken unsigned: 0x55555552; steps 10, 10 + q, 10 + 2q, 10 + 3q.
    const uint32_t q = 0xFFFFFFF6u / 3;
    std::vector<int16_t> expected;
    int16_t p = 1000;
    // The quotient is taken unsigned, so its low half is 0x5552 and not a small negative number.
    // The amounts added are 10, 21852, -21842 and 0, which gives 1010, 22862, 1020 and 1020; each
    // run adds to what the run before left.
    for (uint32_t k = 0; k < 4; k++) {
        p = static_cast<int16_t>(p + static_cast<int16_t>(static_cast<uint16_t>(10 + q * k)));
        expected.push_back(p);
    }
    EXPECT_EQ(values, expected);
    // A random value with equal bounds is 0; fixed values are stored.
    wr8(kTrackEvent, 5);
    wr8(kTrackEvent + 5, 0x04);
    wr16(kTrackEvent + 64, 7);
    wr16(kTrackEvent + 66, 7);
    wr16(kTrack + 30, 99);
    run();
    EXPECT_EQ(rd16(kTrack + 30), 0u);
    wr8(kTrackEvent + 5, 0x00);
    run();
    EXPECT_EQ(rd16(kTrack + 30), 7u);
    ASSERT_GE(f.volume.calls.size(), 2u);
}

// The filter ramp: its value, a random second value, the filter applied
// inside the floating-point save and restore.
TEST_F(EventExecution, TheFilterRampSavesTheFloatingPointState) {
    Fakes& f = *fakes_;
    SlotFake save(0x00170150, 4), restore(0x00170154, 4);
    FakeFn draw(0x00107816, 4);
    // A draw of 7 between 100 and 110 gives 107. The first value, -5, is fixed since byte 5 is 0,
    // but the second is drawn regardless.
    draw.returns_eax(7);
    wr8(kTrackEvent, 6);
    wr16(kTrackEvent + 64, static_cast<uint16_t>(-5));
    wr16(kTrackEvent + 16, 100);
    wr16(kTrackEvent + 18, 110);
    run();
    EXPECT_EQ(rd16(kTrack + 26), static_cast<uint16_t>(-5));
    ASSERT_EQ(f.filter.calls.size(), 1u);
    EXPECT_EQ(f.filter.calls[0].ecx, kSound);
    EXPECT_EQ(f.filter.calls[0].args, (std::vector<uint32_t>{kTrack, 107, 0}));
    ASSERT_EQ(save.calls.size(), 1u);
    EXPECT_EQ(save.calls[0].arg(0), kRuntime + 220);
    EXPECT_LT(save.calls[0].seq, f.filter.calls[0].seq);
    EXPECT_LT(f.filter.calls[0].seq, restore.calls[0].seq);
}

// Fades: stepped on their level curve until the step count; a copy whose
// direction is not the sound's is dropped; a copy's last step asks for the
// state its direction leads to.
TEST_F(EventExecution, FadesStepDropAndLead) {
    Fakes& f = *fakes_;
    FakeFn level(0x00137CFD, 12), state(0x00138E8B, 8);
    // The fake curve returns 0xF000 plus the step counter in its low half, so the third run, at
    // step 2, leaves 0xF002 in the track.
    level.body([](const FakeCall& c) { g_eax = 0xFFFF0000u | (0xF000u + rd16(c.arg(0) + 10)); });
    state.returns_eax(1);
    wr8(kTrackEvent, 7);
    // 3000 over 2 steps gives the delay 1500. As with the ramps, 2 steps take three runs, and the
    // first two schedule the event again.
    wr32(kTrackEvent + 8, 3000);
    wr8(kTrackEvent + 14, 0x21);
    wr8(kTrackEvent + 15, 2);
    for (int i = 0; i < 3; i++) run();
    ASSERT_EQ(level.calls.size(), 3u);
    EXPECT_EQ(level.calls[0].ecx, kRuntime);
    EXPECT_EQ(level.calls[0].args, (std::vector<uint32_t>{kEvent, 2, 1}));
    EXPECT_EQ(rd16(kTrack + 30), 0xF002u);
    EXPECT_EQ(f.volume.calls.size(), 3u);
    EXPECT_EQ(f.schedule.calls.size(), 2u);
    EXPECT_EQ(f.finish.calls.size(), 1u);
    EXPECT_EQ(rd32(kTrackEvent) >> 8, 1500u);
    EXPECT_EQ(state.calls.size(), 0u) << "not a copy";
    // Copies: dropped against the sound's direction, else leading on.
    struct Row {
        uint8_t direction;
        uint32_t sound_flags;
        bool dropped;
        uint32_t wanted;
    };
    // A copy matches when direction 1 meets the sound's flag 0x20, or direction 0 meets the flag
    // clear. On the last step a match asks for state 2 with direction 1 and state 7 with direction
    // 0.
    for (const Row& r : {Row{1, 0x00, true, 0}, Row{0, 0x20, true, 0}, Row{1, 0x20, false, 2}, Row{0, 0x00, false, 7}}) {
        SCOPED_TRACE(std::to_string(r.direction) + " " + std::to_string(r.sound_flags));
        wr8(kTrackEvent + 5, 0x01);
        wr8(kTrackEvent + 14, r.direction);
        wr32(kSound + 40, r.sound_flags);
        // Sets the counter to the step count, so a single run is already the last step.
        wr16(kEvent + 10, 2);
        const size_t volumes = f.volume.calls.size(), states = state.calls.size();
        run();
        EXPECT_EQ(f.volume.calls.size(), volumes + (r.dropped ? 0 : 1));
        ASSERT_EQ(state.calls.size(), states + (r.dropped ? 0 : 1));
        if (!r.dropped) {
            EXPECT_EQ(state.calls.back().ecx, kSound);
            EXPECT_EQ(state.calls.back().args, (std::vector<uint32_t>{r.wanted, 0}));
        }
    }
}

TEST_F(EventExecution, EnvelopeOscillatorAndLoopEnd) {
    Fakes& f = *fakes_;
    // Each byte holds its own offset plus 0x10, so an expected value names where it came from:
    // 0x25 is the byte at 21, and 0x1918 the little-endian half at 8.
    for (uint32_t k = 8; k < 24; k++) wr8(kTrackEvent + k, static_cast<uint8_t>(0x10 + k));
    std::vector<uint32_t> record;
    // The body copies the record during the call, since the recorded arguments hold just its
    // address. The word count is captured by value because the returned body outlives this call.
    auto keep = [&](uint32_t words) {
        return [&record, words](const FakeCall& c) {
            record.clear();
            for (uint32_t k = 0; k < words; k++) record.push_back(rd32(c.arg(1) + 4 * k));
        };
    };
    f.envelope_buffer.body(keep(10));
    f.envelope_stream.body(keep(10));
    f.osc_buffer.body(keep(6));
    f.osc_stream.body(keep(6));
    wr8(kTrackEvent, 11);
    run();
    EXPECT_EQ(record, (std::vector<uint32_t>{0, 0x25, 0x1918, 0x1B1A, 0x1D1C, 0x1F1E, 0x2120, 0x24, 0x26, 0x27}));
    EXPECT_EQ(f.envelope_buffer.calls[0].arg(0), kBuffer);
    // For kind 13 the second word is the low four bits of byte 19, so 0x23 gives 3, and the last
    // two words are 0. The voice loses its buffer here, so the stream call is used.
    wr8(kTrackEvent, 13);
    wr32(kVoice + 28, 0);
    run();
    EXPECT_EQ(record, (std::vector<uint32_t>{1, 0x23 & 15, 0x1918, 0x1B1A, 0x1D1C, 0x1F1E, 0x2120, 0x22, 0, 0}));
    EXPECT_EQ(f.envelope_stream.calls[0].arg(0), kStream);
    // Kind 8 passes bytes 10 and 11 as two words, while kind 9 below keeps them as one half,
    // 0x1B1A, and takes bytes 12 and 13 as its last two words. The leading word is 1 for kind 8
    // and 0 for kind 9.
    wr8(kTrackEvent, 8);
    run();
    EXPECT_EQ(record, (std::vector<uint32_t>{1, 0x1918, 0x1A, 0x1B, 0, 0}));
    wr8(kTrackEvent, 9);
    wr32(kVoice + 28, kBuffer);
    run();
    EXPECT_EQ(record, (std::vector<uint32_t>{0, 0x1918, 0x1B1A, 0, 0x1C, 0x1D}));
    EXPECT_EQ(f.osc_stream.calls.size(), 1u);
    EXPECT_EQ(f.osc_buffer.calls.size(), 1u);
    EXPECT_EQ(f.osc_buffer.calls[0].arg(0), kBuffer);
    // Loop end with repetitions left and without.
    wr8(kTrackEvent, 12);
    // With repetitions left the count falls from 2 to 1, the half at 22 and the byte at 24 are
    // copied to 20 and 25, and flag 0x02 is cleared while 0x10 stays. With none left, 0x10 is
    // cleared too and the clock is not called.
    wr16(kTrack, 0x12);
    wr16(kTrack + 76, 2);
    wr16(kTrack + 22, 0x40);
    wr8(kTrack + 24, 3);
    run();
    EXPECT_EQ(rd16(kTrack + 76), 1u);
    EXPECT_EQ(rd16(kTrack + 20), 0x40u);
    EXPECT_EQ(rd8(kTrack + 25), 3u);
    EXPECT_EQ(rd16(kTrack), 0x10u);
    ASSERT_EQ(f.clock.calls.size(), 1u);
    EXPECT_EQ(f.clock.calls[0].ecx, kRuntime);
    EXPECT_EQ(f.clock.calls[0].arg(0), kTrack + 32);
    wr16(kTrack + 76, 0);
    run();
    EXPECT_EQ(rd16(kTrack), 0x00u);
    EXPECT_EQ(f.clock.calls.size(), 1u);
}

// Notifications: from the entry's registered template; kinds 0 and 3 once
// per sound, markers with their data every time, none without a template.
class SoundNotifications : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(0x00139F74, kRuntime);
        for (uint32_t k = 0; k < 0x60; k += 4) wr32(kSound + k, 0);
        wr32(kSound, kBank);
        wr16(kSound + 32, 6);
        // Six distinct words, so a word taken over from the template can be told from one filled
        // in: words 2 and 3 become the sound's 6 and its address.
        for (uint32_t k = 0; k < 24; k += 4) wr32(kTemplate + k, 0x11111111u * (k / 4 + 1));
        wr32(kTrackEvent + 8, 0xCAFEF00D);
    }
    static void notify(uint32_t kind) {
        GuestCall(0x00138F14).ecx(kSound).args({kTrackEvent, kind}).pops(8).result(Result::None).run();
    }
};

TEST_F(SoundNotifications, KindsZeroAndThreeOnceMarkersEveryTime) {
    FakeFn find(0x001361A8, 8), post(0x001354F1, 8);
    find.returns_eax(kTemplate);
    std::vector<std::vector<uint32_t>> posted;
    post.body([&](const FakeCall& c) {
        EXPECT_EQ(c.ecx, kRuntime);
        // This byte is 2 while the post runs and 0 again at the end, so the post has to stay
        // between the raise and the restore.
        EXPECT_EQ(rd8(g_fs_base + 0x24), 2u);
        std::vector<uint32_t> words;
        for (uint32_t k = 0; k < 40; k += 4) words.push_back(rd32(c.arg(0) + k));
        posted.push_back(words);
    });
    // Kinds 0 and 3 post once each, kind 2 twice and kind 1 once, five in total. So posted[2] and
    // posted[3] are the markers, which carry the track event's word at 8.
    for (uint32_t kind : {0u, 0u, 3u, 3u, 2u, 2u, 1u}) notify(kind);
    ASSERT_EQ(posted.size(), 5u);
    EXPECT_EQ(find.calls[0].ecx, kBank);
    EXPECT_EQ(find.calls[0].args, (std::vector<uint32_t>{6, 0}));
    EXPECT_EQ(posted[0], (std::vector<uint32_t>{0x11111111, 0x22222222, 6, kSound, 0x55555555, 0x66666666, 0, 0, 0,
                                                0}));
    EXPECT_EQ(posted[2][6], 0xCAFEF00Du);
    EXPECT_EQ(posted[3][6], 0xCAFEF00Du);
    EXPECT_EQ(posted[4][6], 0u);
    EXPECT_EQ(rd8(kSound + 44), 2u);
    EXPECT_EQ(rd8(kSound + 45), 2u);
    find.returns_eax(0);
    notify(2);
    EXPECT_EQ(posted.size(), 5u) << "no template, no post";
    EXPECT_EQ(rd8(g_fs_base + 0x24), 0u);
    // The word mask.
    wr16(kTemplate, 0x0101);
    GuestCall(0x001386B9).ecx(kTemplate).edx(0xFFFF1010).pops(0).result(Result::None).run();
    EXPECT_EQ(rd16(kTemplate), 0x1111u);
    EXPECT_EQ(rd16(kTemplate + 2), 0x1111u);
}

}  // namespace
