// Track preparation and reset: the play event a track starts from, its voice,
// format, parameters and wave, and the reset that gives it all back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Guest addresses are laid out by hand, so the blocks must not overlap. `kRecord` and `kEvent` lie
// inside the bank's data, at 0x800 and 0xA00 of its 0x1000 bytes, so event lists a test adds under
// `kData` have to stay below 0x800. `kInstance` is the cell that holds the runtime's pointer, not
// the runtime itself.
const uint32_t kRuntime = 0x00350000, kInstance = 0x00139F74;
const uint32_t kBank = 0x00352000, kData = 0x00353000, kSound = 0x00354000, kTracks = 0x00355000;
const uint32_t kRecord = 0x00353800, kEvent = 0x00353A00, kSource = 0x00356000, kFormatBlock = 0x00356200;
const uint32_t kVoice = 0x00357000, kBuffer = 0x00357200, kStream = 0x00357300, kEntry = 0x00356400;
const uint32_t kTarget = 0x00358000;

// Tracks are 88 bytes apart: track 2 starts at `kTracks` + 176. `SetUp` clears three of them, so
// an index above 2 reaches memory that no test has prepared.
uint32_t track(uint32_t i) { return kTracks + 88 * i; }

// The callees of one track's preparation, faked: the source found by the
// bank, the voice made by the pool, the format built as asked.
struct PrepareFakes {
    FakeFn pick{0x00135FD4, 4}, detach{0x0013797D, 4}, pcm{0x00128CF3, 16}, find{0x001360E5, 4},
        attach{0x001373AC, 4}, entry{0x0013740F, 8}, acquire{0x001350C4, 16}, pitch_of{0x00128CA8, 4},
        buffer_format{0x0012ADAA, 8}, stream_format{0x0012AF6B, 8}, pitch{0x0013886D, 4}, volume{0x001387CE, 4},
        filter{0x001388B9, 12}, route{0x00136E08, 4}, buffer_offset{0x00129F5D, 8}, stream_offset{0x0012A11A, 8},
        playing{0x00136DB5, 0}, load{0x0013728A, 8}, position{0x0012A0B5, 8}, loop{0x0012A059, 12},
        open{0x00139498, 4};
    // The bodies below read these members when a call arrives, not when the fakes are built, so a
    // test may change them between two runs. The bodies hold `this`, so the object has to stay
    // where it was constructed.
    uint32_t channels = 2, rate = 22050, voice = kVoice;
    bool streamed_voice = false;
    PrepareFakes() {
        // Writes the start of a wave format: tag 1 (PCM), the channel count at 2 and the sample
        // rate at 4. The bodies take a copy of this lambda because they outlive the constructor's
        // local.
        auto format = [this](uint32_t at, uint32_t c, uint32_t r) {
            wr16(at, 1);
            wr16(at + 2, static_cast<uint16_t>(c));
            wr32(at + 4, r);
        };
        pcm.body([format](const FakeCall& c) { format(c.arg(3), c.arg(0), c.arg(1)); });
        entry.body([this, format](const FakeCall& c) {
            format(c.arg(1), channels, rate);
            g_eax = kEntry;
        });
        find.returns_eax(kSource);
        // The voice gets either a buffer at 28 or a stream at 32, never both, and that choice
        // sends the preparation down its buffer or its stream path. The voice is returned through
        // the fourth argument, which is the track's own voice field.
        acquire.body([this](const FakeCall& c) {
            wr32(voice + 28, streamed_voice ? 0 : kBuffer);
            wr32(voice + 32, streamed_voice ? kStream : 0);
            wr32(c.arg(3), voice);
            g_eax = 0;
        });
        // The upper half is set so that a test can see the track keep just the low 16 bits,
        // 0xF123.
        pitch_of.returns_eax(0xFFFFF123);
        load.returns_eax(0);
        playing.returns_eax(0);
        // A nonzero result that is no failure: a test that gets 0x0B back knows the preparation
        // passed on what opening the stream returned, instead of a plain 0.
        open.returns_eax(0x0B);
    }
};

// One sound with three empty tracks, its bank and record, and a play event for wave 5 of source 2.
// The memory is real guest memory that the code under test reads and writes by offset; what it
// calls is faked in each test, and the tests change single fields before they run it.
class TrackPreparation : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(kInstance, kRuntime);
        wr32(kBank + 4, kData);
        wr32(kBank + 8, 0x1000);  // the data's size as the loader read it
        for (uint32_t k = 0; k < 60; k += 4) wr32(kSound + k, 0);
        wr32(kSound, kBank);
        wr32(kSound + 4, kRecord);
        wr32(kSound + 48, kTracks);
        for (uint32_t k = 0; k < 3 * 88; k += 4) wr32(kTracks + k, 0);
        for (uint32_t k = 0; k < 20; k += 4) wr32(kRecord + k, 0);
        wr16(kRecord + 14, 0x0123);
        wr32(kSource + 28, kFormatBlock);
        // Every bit but bit 0 is set. Bit 0 marks a streamed source, so this one counts as a
        // buffer source and a check of any other bit would show up as a wrong voice request.
        wr32(kFormatBlock, 0xFFFFFFFE);
        wr32(kEntry + 16, 0x400);
        wr32(kEntry + 20, 0x800);
        for (uint32_t k = 0; k < 16; k += 4) wr32(kEvent + k, 0);
        wr16(kEvent + 8, 5);   // wave
        wr16(kEvent + 10, 2);  // source
        // All ones, so that clearing the loop bit (bit 0) gives 0xFFFFFFFE and a change to any
        // other bit is noticed.
        wr32(kVoice + 44, 0xFFFFFFFF);
    }
    // Prepares one track from `kEvent`: the sound goes in `ecx`, the track and the event on the
    // stack, and the callee pops those 8 bytes. The result is a status code, with the top bit set
    // on failure.
    static uint32_t prepare(uint32_t t = track(0)) {
        return GuestCall(0x00139864).ecx(kSound).args({t, kEvent}).pops(8).result(Result::Eax).run().eax;
    }
};

TEST_F(TrackPreparation, ABufferVoiceGetsItsWaveAndLoopsWhenTheEventAsks) {
    for (uint16_t loops : {0, 1, 0xFFFF}) {
        SCOPED_TRACE(loops);
        // The previous round left its voice and source in the track. A voice still there would be
        // reused without asking the pool, and a source would be detached first, so both are
        // cleared to make each round a first preparation.
        wr32(track(0) + 4, 0);
        wr32(track(0) + 80, 0);
        wr16(kEvent + 6, loops);
        wr8(kRecord + 11, 0x06);  // the filter at start, the level offset zeroed
        wr32(kSound + 52, kTarget);
        wr8(kTarget + 40, 0x01);
        PrepareFakes f;
        EXPECT_EQ(prepare(), 0u);
        ASSERT_EQ(f.find.calls.size(), 1u);
        EXPECT_EQ(f.find.calls[0].ecx, kBank);
        EXPECT_EQ(f.find.calls[0].arg(0), 2u);
        EXPECT_EQ(rd32(track(0) + 80), kSource);
        ASSERT_EQ(f.attach.calls.size(), 1u);
        EXPECT_EQ(f.attach.calls[0].ecx, kSource);
        EXPECT_EQ(f.attach.calls[0].arg(0), kSound);
        EXPECT_EQ(rd16(track(0) + 78), 5u);
        ASSERT_EQ(f.acquire.calls.size(), 1u);
        EXPECT_EQ(f.acquire.calls[0].ecx, kRuntime);
        EXPECT_EQ(f.acquire.calls[0].arg(0), 0x0123u);
        EXPECT_EQ(f.acquire.calls[0].arg(1), 1u);
        EXPECT_EQ(f.acquire.calls[0].arg(2), 1u) << "one channel pair";
        EXPECT_EQ(f.acquire.calls[0].arg(3), track(0) + 4);
        EXPECT_EQ(rd32(kVoice + 20), kSource);
        ASSERT_EQ(f.pitch_of.calls.size(), 1u);
        EXPECT_EQ(f.pitch_of.calls[0].arg(0), 22050u);
        // The faked pitch 0xFFFFF123 is cut to the track's 16-bit field.
        EXPECT_EQ(rd16(track(0) + 28), 0xF123u);
        ASSERT_EQ(f.buffer_format.calls.size(), 1u);
        EXPECT_EQ(f.buffer_format.calls[0].arg(0), kBuffer);
        EXPECT_EQ(f.stream_format.calls.size(), 0u);
        ASSERT_EQ(f.filter.calls.size(), 1u);
        EXPECT_EQ(f.filter.calls[0].args, (std::vector<uint32_t>{track(0), 0, 1}));
        for (FakeFn* p : {&f.pitch, &f.volume}) {
            ASSERT_EQ(p->calls.size(), 1u);
            EXPECT_EQ(p->calls[0].ecx, kSound);
            EXPECT_EQ(p->calls[0].arg(0), track(0));
        }
        ASSERT_EQ(f.route.calls.size(), 1u);
        EXPECT_EQ(f.route.calls[0].ecx, kVoice);
        EXPECT_EQ(f.route.calls[0].arg(0), kTarget);
        ASSERT_EQ(f.buffer_offset.calls.size(), 1u);
        EXPECT_EQ(f.buffer_offset.calls[0].args, (std::vector<uint32_t>{kBuffer, 0}));
        ASSERT_EQ(f.load.calls.size(), 1u);
        EXPECT_EQ(f.load.calls[0].ecx, kSource);
        EXPECT_EQ(f.load.calls[0].args, (std::vector<uint32_t>{kBuffer, kEntry}));
        ASSERT_EQ(f.position.calls.size(), 1u);
        EXPECT_EQ(f.position.calls[0].args, (std::vector<uint32_t>{kBuffer, 0}));
        ASSERT_EQ(f.loop.calls.size(), loops != 0 ? 1u : 0u);
        if (loops != 0) {
            // The loop region is the pair of words at 16 and 20 of the wave's entry, as set in
            // `SetUp`.
            EXPECT_EQ(f.loop.calls[0].args, (std::vector<uint32_t>{kBuffer, 0x400, 0x800}));
        }
        // The voice's word is not reset between rounds. The round with 0 leaves 0xFFFFFFFE, so the
        // round with 1 passes only if the preparation sets bit 0 again; leaving the bit alone
        // would not be enough.
        EXPECT_EQ(rd32(kVoice + 44), loops != 0 ? 0xFFFFFFFFu : 0xFFFFFFFEu);
        EXPECT_EQ(f.open.calls.size(), 0u);
    }
}

// The failures: no source, a multichannel voice for a mono-only target, a
// voice that still plays, a failed load, a failed voice.
TEST_F(TrackPreparation, FailuresReturnBeforeWhatTheyWouldSpoil) {
    {
        PrepareFakes f;
        f.find.returns_eax(0);
        EXPECT_EQ(prepare(), 0x80004005u);
        EXPECT_EQ(f.acquire.calls.size() + f.entry.calls.size(), 0u);
        // The source is looked up before a voice is taken, so a missing source leaves no voice to
        // give back.
        EXPECT_EQ(rd32(track(0) + 4), 0u);
    }
    {
        wr32(kSound + 52, kTarget);
        // With 0x01 here the stereo voice of the test above was accepted; 0xFF is the value that
        // turns more than one channel away.
        wr8(kTarget + 40, 0xFF);
        PrepareFakes f;
        EXPECT_EQ(prepare(), 0x8000FFFFu);
        EXPECT_EQ(rd32(track(0) + 4), kVoice) << "kept for the reset";
        EXPECT_EQ(f.route.calls.size() + f.load.calls.size(), 0u);
        // Mono goes through.
        wr32(track(0) + 4, 0);
        f.channels = 1;
        EXPECT_EQ(prepare(), 0u);
        EXPECT_EQ(f.route.calls.size(), 1u);
        wr32(kSound + 52, 0);
    }
    {
        // A track that already has a voice skips the pool, so the buffer the faked pool would have
        // filled in is written here by hand.
        wr32(track(0) + 4, kVoice);  // reloaded while it plays
        wr32(kVoice + 28, kBuffer);
        wr32(kVoice + 44, 0xFFFFFFFF);
        PrepareFakes f;
        f.playing.returns_eax(1);
        EXPECT_EQ(prepare(), 0x80004005u);
        EXPECT_EQ(f.acquire.calls.size() + f.load.calls.size(), 0u);
        // The playing check comes before the loop bit is touched: a voice that is still sounding
        // keeps its state.
        EXPECT_EQ(rd32(kVoice + 44), 0xFFFFFFFFu);
        f.playing.returns_eax(0);
        f.load.returns_eax(0x80004005);
        EXPECT_EQ(prepare(), 0x80004005u);
        EXPECT_EQ(f.position.calls.size() + f.loop.calls.size(), 0u);
        // The loop bit is cleared before the load is tried, so it stays cleared even when the load
        // fails. The event's loop count is 0 here.
        EXPECT_EQ(rd32(kVoice + 44), 0xFFFFFFFEu);
    }
    {
        wr32(track(0) + 4, 0);
        PrepareFakes f;
        // This body fails without writing the voice pointer, as the check of the track's voice
        // field below relies on.
        f.acquire.body([](const FakeCall&) { g_eax = 0x8007000E; });
        EXPECT_EQ(prepare(), 0x8007000Eu);
        EXPECT_EQ(f.pitch_of.calls.size(), 0u);
        EXPECT_EQ(rd32(track(0) + 4), 0u);
    }
}

// A fixed 48 kHz mono stream asks no source; a source of the track is
// detached first; a streamed source's voice opens the track's stream.
TEST_F(TrackPreparation, StreamedVoicesOpenTheTrackStream) {
    wr32(track(0) + 80, 0x00359000);
    // Flag 0x02 in the event selects the fixed format of 1 channel, 48000 Hz and 16 bits, which
    // needs no wave source.
    wr8(kEvent + 5, 0x02);
    wr16(kEvent + 6, 3);
    PrepareFakes f;
    f.streamed_voice = true;
    EXPECT_EQ(prepare(), 0x0Bu);
    ASSERT_EQ(f.detach.calls.size(), 1u);
    EXPECT_EQ(f.detach.calls[0].ecx, 0x00359000u);
    EXPECT_EQ(f.detach.calls[0].arg(0), kSound);
    EXPECT_EQ(f.find.calls.size(), 0u);
    ASSERT_EQ(f.pcm.calls.size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>(f.pcm.calls[0].args.begin(), f.pcm.calls[0].args.begin() + 3),
              (std::vector<uint32_t>{1, 48000, 16}));
    // The request lacks the stream flag 0x40000000 even though the fake hands back a streamed
    // voice: the flag follows from the event, source and sound, while the path taken afterwards
    // follows from the voice received.
    EXPECT_EQ(f.acquire.calls[0].arg(1), 1u);
    EXPECT_EQ(f.acquire.calls[0].arg(2), 1u);
    ASSERT_EQ(f.stream_format.calls.size(), 1u);
    EXPECT_EQ(f.stream_format.calls[0].arg(0), kStream);
    EXPECT_EQ(rd16(track(0) + 2), 0xFFFFu);
    EXPECT_EQ(rd32(track(0) + 72), 3u);
    ASSERT_EQ(f.open.calls.size(), 1u);
    EXPECT_EQ(f.open.calls[0].ecx, kSound);
    EXPECT_EQ(f.open.calls[0].arg(0), track(0));
    // A streamed source: the stream voice flags; the playlist player's stream
    // keeps the loop passes.
    wr8(kEvent + 5, 0);
    wr32(kFormatBlock, 1);
    wr32(track(0) + 4, 0);
    // A value unlike the event's loop count of 3, so that keeping it and overwriting it can be
    // told apart.
    wr32(track(0) + 72, 9);
    wr32(kSound + 40, 0x100);
    // The new set is planted over `f`, which is still alive; from here on the calls are recorded
    // in `g`, and later in `h`.
    PrepareFakes g;
    g.streamed_voice = true;
    EXPECT_EQ(prepare(), 0x0Bu);
    EXPECT_EQ(g.acquire.calls[0].arg(1), 0x40000001u);
    EXPECT_EQ(g.find.calls.size(), 0u);
    EXPECT_EQ(std::vector<uint32_t>(g.pcm.calls[0].args.begin(), g.pcm.calls[0].args.begin() + 3),
              (std::vector<uint32_t>{2, 44100, 16}));
    EXPECT_EQ(rd32(track(0) + 72), 9u);
    // The same event without the sound's 0x100 bit: the stream flag now comes from bit 0 of the
    // source's format block, and the loop passes left at 9 are replaced by the event's 3.
    wr32(kSound + 40, 0);
    wr32(track(0) + 4, 0);
    PrepareFakes h;
    h.streamed_voice = true;
    EXPECT_EQ(prepare(), 0x0Bu);
    EXPECT_EQ(h.acquire.calls[0].arg(1), 0x40000001u);
    EXPECT_EQ(rd32(track(0) + 72), 3u);
}

// A variation event takes its wave and source from the chosen table entry;
// a table whose ranges leave the draw uncovered gives no wave.
TEST_F(TrackPreparation, VariationEventsAndTheirGap) {
    wr8(kEvent + 5, 0x04);
    // With flag 0x04 the wave and source halves of the event are read together as one word, 0x300,
    // which is handed to the bank to pick a table entry.
    wr32(kEvent + 8, 0x300);
    const uint32_t chosen = 0x00359800;
    wr16(chosen, 7);
    wr16(chosen + 2, 4);
    {
        PrepareFakes f;
        f.pick.returns_eax(chosen);
        EXPECT_EQ(prepare(), 0u);
        EXPECT_EQ(f.pick.calls[0].ecx, kBank);
        EXPECT_EQ(f.pick.calls[0].arg(0), 0x300u);
        EXPECT_EQ(f.find.calls[0].arg(0), 4u);
        EXPECT_EQ(f.entry.calls[0].arg(0), 7u);
    }
    wr32(track(0) + 4, 0);
    PrepareFakes f;
    f.pick.returns_eax(0);
    // Capturing has to start before the call, since the message is written while the preparation
    // runs. The address it names is `kEvent`.
    testing::internal::CaptureStderr();
    EXPECT_EQ(prepare(), 0x80004005u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[AUDIO] play event 00353A00: no variation covers the draw\n"),
              std::string::npos);
    EXPECT_EQ(f.find.calls.size() + f.acquire.calls.size(), 0u);
}

// All tracks: each from the first event of kind 0 or 1 in its list, at most
// the list's count of events; without a track table from the record's own
// play event; the first failure ends the walk.
TEST_F(TrackPreparation, EveryTrackFromItsFirstPlayEvent) {
    wr8(kRecord + 8, 3);
    // Track 0: kinds 4, 2, then 1 (payload lengths 4 and 0); track 1: two
    // events, none a play; track 2: from its saved offset.
    const uint32_t list0 = 0x100, list1 = 0x140, list2 = 0x180;
    // An event takes 8 bytes plus the payload length in its byte 4. In list 0 the first event has
    // 4 payload bytes, so the second is at 0 + 8 + 4 = 12; that one has none, so the third is at
    // 12 + 8 = 20.
    wr8(kData + list0, 4);
    wr8(kData + list0 + 4, 4);
    wr8(kData + list0 + 12, 2);
    wr8(kData + list0 + 16, 0);
    wr8(kData + list0 + 20, 1);
    wr8(kData + list1, 3);
    wr8(kData + list1 + 4, 0);
    wr8(kData + list1 + 8, 3);
    wr8(kData + list1 + 12, 0);
    wr8(kData + list1 + 16, 0);  // a play past the count
    wr8(kData + list2 + 8, 0);
    // A track table word packs the list's offset in the data above its event count: 0x100 << 8 | 5
    // is the list at 0x100 with at most 5 events.
    wr32(kData + 0x40, list0 << 8 | 5);
    wr32(kData + 0x44, list1 << 8 | 2);
    wr32(kData + 0x48, list2 << 8 | 1);
    for (uint32_t i = 0; i < 3; i++) wr32(track(i) + 48, kData + 0x40 + 4 * i);
    // The walk of track 2 begins 8 bytes into its list, and its count of 1 covers the event found
    // there.
    wr16(track(2) + 20, 8);
    wr16(track(1), 0x80);
    FakeFn one(0x00139864, 8), own(0x0013879D, 4);
    std::vector<uint32_t> events;
    one.body([&](const FakeCall& c) {
        // Bit 0 of the track's flags is already set when the track's preparation is called.
        EXPECT_EQ(rd16(c.arg(0)) & 1, 1u);
        events.push_back(c.arg(1));
        g_eax = 0x7;
    });
    // The 7 returned for track 0 does not end the walk, because a positive status is a success;
    // track 2 is still prepared.
    EXPECT_EQ(GuestCall(0x00139ACF).ecx(kSound).pops(0).result(Result::Eax).run().eax, 7u);
    EXPECT_EQ(events, (std::vector<uint32_t>{kData + list0 + 20, kData + list2 + 8}));
    EXPECT_EQ(one.calls[1].arg(0), track(2));
    // Track 1 has no play event within its count, so it is never prepared, yet it gets bit 0 as
    // well and keeps the 0x80 it had.
    EXPECT_EQ(rd16(track(1)), 0x81u);
    EXPECT_EQ(own.calls.size(), 0u);
    // The first failure stops the walk.
    one.body([](const FakeCall&) { g_eax = 0x80004005; });
    EXPECT_EQ(GuestCall(0x00139ACF).ecx(kSound).pops(0).result(Result::Eax).run().eax, 0x80004005u);
    // Two calls from the first walk and one from this one: track 0 failed, so track 2 was not
    // reached.
    EXPECT_EQ(one.calls.size(), 3u);
    // No track table: the record's own event, made on the stack.
    for (uint32_t i = 0; i < 3; i++) wr32(track(i) + 48, 0);
    wr8(kRecord + 8, 2);
    FakeFn one2(0x00139864, 8);
    one2.returns_eax(0);
    own.body([](const FakeCall& c) { wr8(c.arg(0), 1); });
    EXPECT_EQ(GuestCall(0x00139ACF).ecx(kSound).pops(0).result(Result::Eax).run().eax, 0u);
    ASSERT_EQ(own.calls.size(), 2u);
    EXPECT_EQ(own.calls[0].ecx, kSound);
    ASSERT_EQ(one2.calls.size(), 2u);
    EXPECT_EQ(one2.calls[0].arg(1), own.calls[0].arg(0));
    // The guest stack grows downwards, so a local of the caller lies above the stack pointer the
    // callee was entered with.
    EXPECT_GT(own.calls[0].arg(0), own.calls[0].esp) << "on the guest stack";
    // No tracks: 0.
    wr8(kRecord + 8, 0);
    EXPECT_EQ(GuestCall(0x00139ACF).ecx(kSound).pops(0).result(Result::Eax).run().eax, 0u);
}

TEST_F(TrackPreparation, TheRecordsOwnPlayEvent) {
    const uint32_t buffer = 0x00359400;
    // 0x10 alone and 0xEF, which is every bit except 0x10, show that this one bit of the record
    // decides the event's variation flag.
    for (uint8_t flags : {0x00, 0x10, 0xEF, 0xFF}) {
        SCOPED_TRACE(flags);
        // The filler shows which bytes get written: 76 of them, with the word at 76 left as a
        // guard against writing too far.
        for (uint32_t k = 0; k < 80; k += 4) wr32(buffer + k, 0xA5A5A5A5);
        wr8(kRecord + 11, flags);
        wr32(kRecord, 0x00020005);
        GuestCall(0x0013879D).ecx(kSound).args({buffer}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd8(buffer), 0u);
        EXPECT_EQ(rd8(buffer + 4), 4u);
        EXPECT_EQ(rd8(buffer + 5), (flags & 0x10) ? 4u : 0u);
        // The record's first word is copied whole. Read as halves, 0x00020005 is wave 5 at offset
        // 8 and source 2 at offset 10, the layout `SetUp` gives `kEvent`.
        EXPECT_EQ(rd32(buffer + 8), 0x00020005u);
        for (uint32_t k = 12; k < 76; k += 4) EXPECT_EQ(rd32(buffer + k), 0u) << k;
        EXPECT_EQ(rd32(buffer + 76), 0xA5A5A5A5u);
    }
}

TEST_F(TrackPreparation, TheResetGivesEverythingBack) {
    const uint32_t t = track(1), decoder = 0x00359000, table = 0x00359100;
    // The reset is passed the track alone, so the sound it names when it detaches the source has
    // to come from this field.
    wr32(t + 8, kSound);
    wr16(t, 0xFFFF);
    wr32(t + 4, kVoice);
    wr32(t + 56, 0x0035A000);
    wr32(t + 68, decoder);
    wr32(decoder, table);
    wr32(t + 80, kSource);
    // The decoder's release has no fixed address here because it is reached through the decoder's
    // table, planted below.
    FakeFn cancel(0x001381DB, 12), release(0x001370E2, 4), context(0x0013532A, 4), detach(0x0013797D, 4),
        decoder_release(0, 4);
    FakeVtable(table).slot(4, decoder_release);
    GuestCall(0x00138E24).args({t}).pops(4).result(Result::None).run();
    ASSERT_EQ(cancel.calls.size(), 1u);
    EXPECT_EQ(cancel.calls[0].ecx, kRuntime);
    EXPECT_EQ(cancel.calls[0].args, (std::vector<uint32_t>{t, 0, 0}));
    ASSERT_EQ(release.calls.size(), 1u);
    EXPECT_EQ(release.calls[0].arg(0), kVoice);
    ASSERT_EQ(decoder_release.calls.size(), 1u);
    EXPECT_EQ(decoder_release.calls[0].arg(0), decoder);
    ASSERT_EQ(context.calls.size(), 1u);
    EXPECT_EQ(context.calls[0].ecx, kRuntime);
    EXPECT_EQ(context.calls[0].arg(0), 0x0035A000u);
    ASSERT_EQ(detach.calls.size(), 1u);
    EXPECT_EQ(detach.calls[0].ecx, kSource);
    EXPECT_EQ(detach.calls[0].arg(0), kSound);
    // Clearing these fields is what makes a second reset harmless: each of the four releases
    // depends on its pointer being nonzero.
    for (uint32_t field : {4u, 56u, 68u, 80u}) EXPECT_EQ(rd32(t + field), 0u) << field;
    // From a flags word with every bit set, 0x40 is what remains after the reset.
    EXPECT_EQ(rd16(t), 0x40u);
    // A bare track: only the cancel, and the flags.
    GuestCall(0x00138E24).args({t}).pops(4).result(Result::None).run();
    EXPECT_EQ(cancel.calls.size(), 2u);
    // Still the four releases of the first reset, one of each; the second one added none.
    EXPECT_EQ(release.calls.size() + context.calls.size() + detach.calls.size() + decoder_release.calls.size(), 4u);
}

}  // namespace
