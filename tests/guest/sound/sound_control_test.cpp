// Controlling playing sounds: handle operations, the channel operations,
// reclaim, stop everything, the game pause and the master volume.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>

#include "engine_bench.h"
#include "runtime/guest_memory.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

// Calls the game's sound control routines directly in guest memory and checks the records,
// arguments and return values they leave. A handle packs a serial number over two channel numbers.
// A routine unpacks it, compares it with the handle stored in the channel's record, and acts when
// they agree. Volume and pan changes then meet in one apply step at 0x000ED800, which some tests
// replace with a fake to see its arguments and others run for real. Channel and pool state lives
// in guest memory, so a test plants what it needs before the call.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
uint32_t record_of(uint32_t ch) { return kChannelSounds + kChannelSoundBytes * ch; }
uint32_t handle_of(uint32_t serial, uint32_t ch1, uint32_t ch2) { return serial << 12 | ch2 << 6 | ch1; }

class SoundControl : public EngineBench {
protected:
    static constexpr float kLow = -0.25f, kHigh = 1.25f, kMinus = -1.25f;
    void SetUp() override {
        EngineBench::SetUp();
        // A result beyond one of these bounds snaps to a round value, while a result exactly on
        // the bound is kept. The three numbers are exact in binary, so the tests can compare the
        // edges with plain equality.
        ImagePlanter().f32(kLowerBound, kLow).f32(kUpperBound, kHigh).f32(0x170334, kMinus);
    }
    // The buffer status of channel n's buffer, as the fake answers it.
    void status_by_buffer() {
        // The map is read when the guest calls, so a test can change a status between calls
        // without installing the fake again. A buffer missing from the map reads as 0.
        lib().status.body([this](const FakeCall& c) {
            const auto it = statuses.find(c.arg(0));
            wr32(c.arg(1), it == statuses.end() ? 0 : it->second);
        });
    }
    std::map<uint32_t, uint32_t> statuses;
};

TEST_F(SoundControl, HandleOperationsActOnLiveChannelsOnly) {
    struct Case {
        uint32_t address;
        uint32_t method;
    };
    const Case cases[] = {{0x000ED6A0, 0x000EC590}, {0x000ED720, 0x000ECA00}, {0x000ED790, 0x000ECA50}};
    for (const Case& c : cases) {
        FakeFn method(c.method, 4);
        method.args(1);
        // Channel 63 in the second place means there is no second channel: handle_of(5, 9, 63) is
        // 0x5000 + 0xFC0 + 9 = 0x5FC9. The pair names channels 3 and 4, and both records must hold
        // the same handle.
        const uint32_t single = handle_of(5, 9, 63), pair = handle_of(6, 3, 4), stale = handle_of(7, 10, 11);
        // Planted again on each pass, because the stop operation clears the handles it acts on.
        wr32(record_of(9) + channel_sound::kHandle, single);
        wr32(record_of(3) + channel_sound::kHandle, pair);
        wr32(record_of(4) + channel_sound::kHandle, pair);
        wr32(record_of(10) + channel_sound::kHandle, stale);
        wr32(record_of(11) + channel_sound::kHandle, 0x1234);  // ch2 no longer holds it
        // Five handles give three method calls: one for channel 9 and two for the pair. The stale
        // handle is refused as a whole although channel 10 still holds it, and 0 and channel 48
        // reach no channel.
        for (uint32_t h : {single, pair, stale, 0u, handle_of(5, 48, 63)})
            GuestCall(c.address).args({h}).pops(0).result(Result::None).run();
        ASSERT_EQ(method.calls.size(), 3u) << std::hex << c.address;
        EXPECT_EQ(method.calls[0].args, (std::vector<uint32_t>{9}));
        EXPECT_EQ(method.calls[1].args, (std::vector<uint32_t>{3}));
        EXPECT_EQ(method.calls[2].args, (std::vector<uint32_t>{4}));
        EXPECT_EQ(method.calls[0].ecx, kEngine);
        // Stopping also zeroes the handle in the channels' records, so the old handle no longer
        // matches. The other two operations leave it in place, because the sound can still be
        // addressed afterwards.
        const bool stops = c.address == 0x000ED6A0;
        EXPECT_EQ(rd32(record_of(9) + channel_sound::kHandle), stops ? 0u : single);
        EXPECT_EQ(rd32(record_of(4) + channel_sound::kHandle), stops ? 0u : pair);
        EXPECT_EQ(rd32(record_of(10) + channel_sound::kHandle), stale);
    }
}

TEST_F(SoundControl, VolumeAndPanThroughTheApply) {
    // The second number is how many bytes the routine pops on return. It must match the real
    // routine, here five arguments of 4 bytes, or the caller's stack would be out of step.
    FakeFn applied(0x000ED800, 20);
    applied.args(5);
    const uint32_t h = handle_of(2, 6, 63);
    const uint32_t r = record_of(6);
    wr32(r + channel_sound::kHandle, h);
    // Three different values, so the recorded arguments show which field each came from. A setter
    // replaces its own value and passes the other two on from the record.
    wrf(r + 0x1C, 0.375f);
    wrf(r + 0x20, 0.125f);
    wrf(r + 0x24, -0.5f);
    struct Case {
        uint32_t address;
        float value;
        uint32_t volume, pan;
    };
    // Volume above 1.25 becomes 1.0 and below -0.25 becomes 0.0; pan above 1.25 becomes 1.0 and
    // below -1.25 becomes -1.0. So 2.0 is cut to 1.0, but 1.25 goes through unchanged.
    const Case cases[] = {
        {0x000EDD60, 2.0f, bits(1.0f), bits(0.125f)},  {0x000EDD60, -1.0f, bits(0.0f), bits(0.125f)},
        {0x000EDD60, 1.25f, bits(1.25f), bits(0.125f)}, {0x000EDD60, -0.25f, bits(-0.25f), bits(0.125f)},
        {0x000EDE10, 5.0f, bits(0.375f), bits(1.0f)},  {0x000EDE10, -1.5f, bits(0.375f), bits(-1.0f)},
        {0x000EDE10, -1.25f, bits(0.375f), bits(-1.25f)},
    };
    for (const Case& c : cases) {
        GuestCall(c.address).args({h, bits(c.value)}).pops(0).result(Result::None).run();
        EXPECT_EQ(applied.calls.back().args, (std::vector<uint32_t>{6, 63, c.volume, c.pan, bits(-0.5f)}))
            << std::hex << c.address << " " << c.value;
        EXPECT_EQ(applied.calls.back().ecx, kEngine);
    }
    const size_t before = applied.calls.size();
    // Adding 4096 raises the serial from 2 to 3 and keeps the channels, as if the channel had been
    // given to another sound. The stored handle differs, so apply is not reached.
    GuestCall(0x000EDD60).args({h + 4096, bits(1.0f)}).pops(0).result(Result::None).run();
    // A handle of 0 unpacks to channel 0 in both places and must still do nothing.
    GuestCall(0x000EDE10).args({0, bits(1.0f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(applied.calls.size(), before);
}

TEST_F(SoundControl, ApplyScalesStoresAndSetsBothChannels) {
    FakeFn convert(0x000E9870, 0), bins(0x000EC3C0, 20);
    // The conversion hands back four levels through esi, edi and its first two arguments. Four
    // different numbers reveal a swapped or lost level in the mix-bin calls.
    convert.args(5).body([](const FakeCall& c) {
        wr32(c.esi, static_cast<uint32_t>(-10));
        wr32(c.edi, static_cast<uint32_t>(-20));
        wr32(c.arg(0), static_cast<uint32_t>(-30));
        wr32(c.arg(1), static_cast<uint32_t>(-40));
    });
    bins.args(5).returns_eax(0x2A);
    ImagePlanter().f32(kEffectsMaster, 0.5f).f32(0x1D7E50, 1.5f).f32(0x1D7E5C, 0.75f).f32(0x1D7E68, 0.625f);
    const uint32_t r = record_of(6);
    wrf(r + channel_sound::kBaseVolume, 0.8f);
    wr8(r + channel_sound::kByte2D, 1);
    // The byte picks the factor set. With 0 the volume is 0.5 * 0.8 * (0.5 * 1.5 * 0.75) = 0.225;
    // with 1 it is 0.5 * 0.8 * (0.5 * 0.625) = 0.125.
    for (uint8_t classed : {0, 1}) {
        wr8(r + channel_sound::kByte49, classed);
        wrf(record_of(7) + 0x20, 0.0625f);
        const uint32_t eax = GuestCall(0x000ED800)
                                 .ecx(kEngine)
                                 .args({6, 7, bits(0.5f), bits(-0.5f), bits(0.25f)})
                                 .pops(20)
                                 .result(Result::Eax)
                                 .run()
                                 .eax;
        EXPECT_EQ(eax, 0x2Au);
        const double factor = classed ? 0.5 * 0.625 : 0.5 * (1.5 * 0.75);
        // Multiplied in double and rounded to float once at the end, since the comparison below is
        // exact and rounding between steps could change the last bit.
        const float v = static_cast<float>(0.5 * static_cast<double>(0.8f) * factor);
        EXPECT_EQ(rdf(r + 0x1C), v);
        EXPECT_EQ(rdf(r + 0x20), -0.5f);
        EXPECT_EQ(rdf(r + 0x24), 0.25f);
        // The second channel receives the product worked out from the first channel's base volume;
        // no base volume is planted for channel 7.
        EXPECT_EQ(rdf(record_of(7) + 0x1C), v);
        EXPECT_EQ(rdf(record_of(7) + 0x20), 0.0625f);  // ch2's pan untouched
        EXPECT_EQ(convert.calls.back().args[2], bits(v));
        EXPECT_EQ(convert.calls.back().ebx & 0xFF, 1u);
        // The call list grows over both passes, so the last two entries belong to this pass:
        // channel 6 first, then channel 7, with the same four levels.
        ASSERT_GE(bins.calls.size(), 2u);
        const std::vector<uint32_t> levels = {static_cast<uint32_t>(-10), static_cast<uint32_t>(-20),
                                              static_cast<uint32_t>(-30), static_cast<uint32_t>(-40)};
        std::vector<uint32_t> want = {6};
        want.insert(want.end(), levels.begin(), levels.end());
        EXPECT_EQ(bins.calls[bins.calls.size() - 2].args, want);
        want[0] = 7;
        EXPECT_EQ(bins.calls.back().args, want);
    }
    // No second channel: eax 63, one mix-bin call.
    bins.calls.clear();
    // The result is the second channel's mix-bin result when there is one, otherwise the 63 that
    // was passed in.
    EXPECT_EQ(GuestCall(0x000ED800).ecx(kEngine).args({6, 63, bits(1.0f), 0, 0}).pops(20).result(Result::Eax).run().eax,
              63u);
    EXPECT_EQ(bins.calls.size(), 1u);
}

// A worked example: master 0.5, ordinary factors 1.0, then a pan change
// scales the stored product again.
TEST_F(SoundControl, VolumeThenPanExample) {
    FakeFn bins(0x000EC3C0, 20);
    bins.args(5);
    ImagePlanter().f32(kEffectsMaster, 0.5f).f32(0x1D7E50, 1.0f).f32(0x1D7E5C, 1.0f);
    const uint32_t h = handle_of(2, 6, 63), r = record_of(6);
    wr32(r + channel_sound::kHandle, h);
    wrf(r + channel_sound::kBaseVolume, 1.0f);
    // 1.0 * base 1.0 * master 0.5 * 1.0 * 1.0 stores 0.5.
    GuestCall(0x000EDD60).args({h, bits(1.0f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(r + 0x1C), 0.5f);
    // The pan setter passes the stored 0.5 on as the volume, and apply multiplies by the master
    // again: 0.5 * 0.5 = 0.25. The field at 0x1C therefore holds a scaled product, not the volume
    // that was asked for.
    GuestCall(0x000EDE10).args({h, bits(0.0f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(r + 0x1C), 0.25f);
}

TEST_F(SoundControl, ChannelOperations) {
    status_by_buffer();
    // Is playing: looping or playing alone; paused or nothing is not.
    struct Case {
        uint32_t status, playing;
    };
    // Bit 1 or bit 4 is enough: 7 counts as playing even though the paused bit 2 is set as well,
    // while 8 alone does not.
    for (const Case c : {Case{1, 1}, Case{4, 1}, Case{2, 0}, Case{0, 0}, Case{8, 0}, Case{7, 1}}) {
        statuses[buffer(5)] = c.status;
        EXPECT_EQ(GuestCall(0x000EC520).ecx(kEngine).args({5}).pops(4).result(Result::Eax).run().eax, c.playing)
            << c.status;
    }
    // Channel 48 is out of range and answers 0 instead of reading a record.
    EXPECT_EQ(GuestCall(0x000EC520).ecx(kEngine).args({48}).pops(4).result(Result::Eax).run().eax, 0u);
    // Stop only keeps the channel taken; stop and release gives it back.
    for (int k = 0; k < 4; k++) take_channel();
    wr32(channel_record(2) + channel::kSound, 9);
    GuestCall(0x000EC5E0).ecx(kEngine).args({2}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(rd32(channel_record(2) + channel::kSound), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kPool + pool::kTaken), 4u);
    wr32(channel_record(1) + channel::kSound, 9);
    GuestCall(0x000EC590).ecx(kEngine).args({1}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(channel_record(1) + channel::kSound), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kPool + pool::kTaken), 3u);
    // The taken channels fill the front of the stack. Going from four taken to three puts the
    // freed record at index 3, the first place after those still taken.
    EXPECT_EQ(rd32(stack_entry(3)), channel_record(1));
    // Pause: the status read, then pause (buffer, 0, 0, 1).
    lib().pause.calls.clear();
    GuestCall(0x000ECA00).ecx(kEngine).args({3}).pops(4).result(Result::None).run();
    ASSERT_EQ(lib().pause.calls.size(), 1u);
    EXPECT_EQ(lib().pause.calls[0].args, (std::vector<uint32_t>{buffer(3), 0, 0, 1}));
    EXPECT_LT(lib().status.calls.back().seq, lib().pause.calls[0].seq);
}

TEST_F(SoundControl, ResumeRetriesWhilePausedBounded) {
    status_by_buffer();
    lib().pause.args(4);
    statuses[buffer(3)] = 0;
    GuestCall(0x000ECA50).ecx(kEngine).args({3}).pops(4).result(Result::None).run();
    // One resume goes out before the retry loop; with status 0 the loop adds none.
    EXPECT_EQ(lib().pause.calls.size(), 1u);
    EXPECT_EQ(lib().pause.calls[0].args, (std::vector<uint32_t>{buffer(3), 0, 0, 0}));
    // Paused for ever: 10,000 more resumes, then it gives up.
    lib().pause.calls.clear();
    statuses[buffer(3)] = 2;
    GuestCall(0x000ECA50).ecx(kEngine).args({3}).pops(4).result(Result::None).run();
    EXPECT_EQ(lib().pause.calls.size(), 10001u);
    // A failing resume ends the loop at once.
    lib().pause.calls.clear();
    // A failure code from the first resume does not end the routine. The status still reads
    // paused, so the loop tries once more, and that failure stops it: two calls in all.
    lib().pause.returns_eax(0x80004005);
    GuestCall(0x000ECA50).ecx(kEngine).args({3}).pops(4).result(Result::None).run();
    EXPECT_EQ(lib().pause.calls.size(), 2u);
}

TEST_F(SoundControl, ReclaimStopEverythingAndTheGamePause) {
    status_by_buffer();
    for (int k = 0; k < 10; k++) take_channel();
    for (uint32_t n = 0; n < 10; n++) statuses[buffer(n)] = 1;
    statuses[buffer(2)] = 0;
    statuses[buffer(5)] = 4;  // looping alone: not playing, not paused
    statuses[buffer(8)] = 0;
    statuses[buffer(6)] = 2;  // paused stays
    // Channels 2, 5 and 8 go back to the pool, leaving 10 - 3 = 7 taken. Looping alone counts as
    // playing for the query at 0x000EC520 but does not save a channel here.
    GuestCall(0x000EC880).ecx(kEngine).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(kPool + pool::kTaken), 7u);
    // The first seven stack entries are the channels still taken, so none of the freed ids may
    // appear among them.
    for (uint32_t j = 0; j < 7; j++) {
        const uint32_t id = rd32(rd32(stack_entry(j)) + channel::kId);
        EXPECT_TRUE(id != 2 && id != 5 && id != 8) << j;
    }
    // Stop everything: every channel's sound -1, none taken, al 1.
    for (uint32_t n = 0; n < pool::kChannelCount; n++) wr32(channel_record(n) + channel::kSound, 4);
    EXPECT_EQ(GuestCall(0x000EE2D0).ecx(kEngine).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(rd32(kPool + pool::kTaken), 0u);
    for (uint32_t n = 0; n < pool::kChannelCount; n++) EXPECT_EQ(rd32(channel_record(n) + channel::kSound), 0xFFFFFFFFu);
    EXPECT_EQ(GuestCall(0x000ED8F0).ecx(kPool).pops(0).result(Result::Eax).run().eax, 1u);
    // The game pause and resume bracket the all-sound pause.
    FakeFn pause_all(0x000EC2F0, 0), resume_all(0x000EC350, 0);
    // Different results for the two fakes show that al is passed through from the call that was
    // made.
    pause_all.returns_eax(0x11);
    resume_all.returns_eax(0x22);
    EXPECT_EQ(GuestCall(0x000ECE90).pops(0).result(Result::Al).run().eax & 0xFF, 0x11u);
    EXPECT_EQ(rd8(kSoundPaused), 1u);
    EXPECT_EQ(pause_all.calls[0].ecx, kEngine);
    EXPECT_EQ(GuestCall(0x000ECEB0).pops(0).result(Result::Al).run().eax & 0xFF, 0x22u);
    EXPECT_EQ(rd8(kSoundPaused), 0u);
}

TEST_F(SoundControl, MasterVolumeClampsAndRelevels) {
    FakeFn group_b(0x000EB1A0, 4), group_c(0x000EB210, 4), bank(0x000ECB90, 0);
    group_b.args(1);
    group_c.args(1);
    struct Case {
        float in, stored;
    };
    // 1.7 is cut to 1.0 and -0.3 to 0.0, while -0.2 lies inside the lower bound and is stored as
    // it is. Both groups must receive the stored value, not the one passed in.
    for (const Case c : {Case{1.7f, 1.0f}, Case{-0.2f, -0.2f}, Case{-0.3f, 0.0f}, Case{1.25f, 1.25f}, Case{0.5f, 0.5f}}) {
        GuestCall(0x000EDCD0).args({bits(c.in)}).pops(0).result(Result::None).run();
        EXPECT_EQ(rdf(kEffectsMaster), c.stored) << c.in;
        EXPECT_EQ(group_b.calls.back().args, (std::vector<uint32_t>{bits(c.stored)}));
        EXPECT_EQ(group_c.calls.back().args, (std::vector<uint32_t>{bits(c.stored)}));
    }
    // Five settings with two banks each give ten calls, in a fixed bank order.
    ASSERT_EQ(bank.calls.size(), 10u);
    EXPECT_EQ(bank.calls[0].ecx, 0x6B2D60u);
    EXPECT_EQ(bank.calls[1].ecx, 0x6B3234u);
}

// Derives from the plain guest fixture because no engine state is needed. GoogleTest runs suites
// whose names end in DeathTest before the others.
class SoundControlDeathTest : public GuestCodeTest {};

// The pan setter's last step has a second entry that no game code calls.
TEST_F(SoundControlDeathTest, InnerEntryIsUnreached) {
    // The address lies 0x9B bytes into the pan setter at 0x000EDE10.
    expect_unreached({0x000EDEAB});
}

}  // namespace
