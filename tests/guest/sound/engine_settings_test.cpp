// The engine's settings: master level, stream groups, handles, banks and
// the reverb environment.
#include <gtest/gtest.h>

#include <bit>

#include "engine_bench.h"
#include "guest/sound/sound_handles.h"
#include "runtime/guest_memory.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

// The guest call helper takes 32-bit words, so a float argument goes over as its raw bit pattern;
// a plain conversion would turn 0.5f into 0.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
// Address of a channel's sound record, with no range check: channels 0 to 47 have one, so the
// callers keep to those.
uint32_t record(uint32_t channel) { return kChannelSounds + kChannelSoundBytes * channel; }

// With the clamp bounds planted at 1.25 and -0.25, a stored result tells which value a routine
// wrote: the bound it compared with, or a fixed 1.0 or 0.0.
class SoundEngineSettings : public EngineBench {
protected:
    void SetUp() override {
        EngineBench::SetUp();
        // Odd bounds of the 0..1 clamps.
        ImagePlanter().f32(kUpperBound, 1.25f).f32(kLowerBound, -0.25f);
    }
};

// Both comparisons are strict: a target of exactly 1.25 or -0.25 is kept as given, and a rate of
// exactly -0.25 is stored as an ordinary rate. A jump copies the clamped target into the level and
// leaves the rate word alone.
TEST_F(SoundEngineSettings, MasterLevel) {
    struct Case {
        float target, rate;
        float want_target, want_rate, want_level;
    };
    // The bounds planted at 1.25 / -0.25: 1.5 above the upper gives 1.0,
    // -0.5 below the lower 0.0; a rate below -0.25 jumps the level.
    for (const Case c : {Case{1.5f, -1.0f, 1.0f, 9.0f, 1.0f}, Case{0.5f, 0.25f, 0.5f, 0.25f, 7.0f},
                         Case{-0.5f, 2.0f, 0.0f, 2.0f, 7.0f}, Case{1.25f, -0.25f, 1.25f, -0.25f, 7.0f},
                         Case{-0.25f, -0.3f, -0.25f, 9.0f, -0.25f}}) {
        // Both words are seeded again for each row, so a 7.0 read back means the level was not
        // touched and a 9.0 means the rate was not stored.
        wrf(kMasterLevel, 7.0f);
        wrf(kMasterRate, 9.0f);
        GuestCall(0x000EA550).args({bits(c.target), bits(c.rate)}).pops(0).result(Result::None).run();
        EXPECT_EQ(rdf(kMasterTarget), c.want_target) << c.target;
        EXPECT_EQ(rdf(kMasterRate), c.want_rate) << c.target;
        EXPECT_EQ(rdf(kMasterLevel), c.want_level) << c.target;
    }
    // Depends on the row order: the last row jumped to -0.25, and that is the level still in place
    // here.
    EXPECT_EQ(GuestCall(0x000EA540).pops(0).result(Result::X87).run().st0, -0.25);
    // A NaN rate jumps too.
    wrf(kMasterLevel, 7.0f);
    // 0x7FC00000 is a quiet NaN. It compares false with everything, so "rate < bound" would miss
    // it; the jump has to be the branch taken when "rate >= bound" does not hold.
    GuestCall(0x000EA550).args({bits(0.5f), 0x7FC00000}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kMasterLevel), 0.5f);
}

TEST_F(SoundEngineSettings, SmallGlobals) {
    // The setter also answers with the value's bits in eax, so the return is compared as an
    // integer and not through the x87 stack.
    EXPECT_EQ(GuestCall(0x000EA5C0).args({bits(33.5f)}).pops(0).result(Result::Eax).run().eax, bits(33.5f));
    EXPECT_EQ(rdf(kDefaultRadius), 33.5f);
    EXPECT_EQ(GuestCall(0x000EA810).args({2}).pops(0).result(Result::Eax).run().eax, 2u);
    EXPECT_EQ(GuestCall(0x000EA800).pops(0).result(Result::Eax).run().eax, 2u);
    wr8(kSoundPaused, 1);
    EXPECT_EQ(GuestCall(0x000EA7E0).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    GuestCall(0x000EA7F0).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(kSoundPaused), 0u);
    const uint32_t vectors = heap(48);
    // Three vectors of four dwords, numbered 0x100 to 0x10B. The words at +12 (0x103 and 0x10B)
    // show that the fourth dword is copied along with the first three.
    for (uint32_t k = 0; k < 12; k++) wr32(vectors + 4 * k, 0x100 + k);
    GuestCall(0x000EA620).args({vectors, vectors + 16, vectors + 32}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(kListenerPosition + 12), 0x103u);
    EXPECT_EQ(rd32(kListenerFacing), 0x104u);
    EXPECT_EQ(rd32(kListenerReference + 12), 0x10Bu);
}

// Adds a fake for the library's volume call. A level is 2000 * log10(factor) + 140 - offset, so
// offset 530 gives -390 at factor 1.0 and -602 - 390 = -992 at 0.5. Very small factors take a
// fixed -6400 in place of the logarithm: 0.002 gives -6790, not about -5788.
class SoundEngineGroups : public SoundEngineSettings {
protected:
    void SetUp() override {
        SoundEngineSettings::SetUp();
        // The set-up's values, so the worked numbers hold: scale 2000, offset 530.
        ImagePlanter().f32(kDecibelScale, 2000.0f).f32(kStreamGroup0Factor, 1.0f).u32(kGroupOffset, 530);
        volume_ = std::make_unique<FakeFn>(0x00134A5A, 12);
        volume_->args(3);
    }
    std::unique_ptr<FakeFn> volume_;
    // The level travels as an unsigned stack word and is negative in most cases, hence the cast.
    // The call numbered k must already have been recorded.
    int32_t sent(size_t k) const { return static_cast<int32_t>(volume_->calls[k].arg(2)); }
    void group(uint32_t address, float factor) {
        GuestCall(address).ecx(kEngine).args({bits(factor)}).pops(4).result(Result::None).run();
    }
};

// Factor 2.0 separates the groups: group 0 keeps it, and 602 - 390 = 212 is then cut to 0, while
// group 2 holds the factor to 1.0 first and sends -390.
TEST_F(SoundEngineGroups, WorkedLevels) {
    struct Case {
        uint32_t address, group;
        float factor;
        int32_t level;
    };
    // Within a group no row repeats the level before it. The engine drops an equal level, so a
    // repeated one would record no call and fail the size check.
    for (const Case c : {Case{0x000EB120, 0, 1.0f, -390}, Case{0x000EB120, 0, 0.5f, -992},
                         Case{0x000EB120, 0, 0.002f, -6790}, Case{0x000EB120, 0, 2.0f, 0},
                         Case{0x000EB1A0, 2, 2.0f, -390}, Case{0x000EB1A0, 2, 0.5f, -992},
                         Case{0x000EB210, 4, 0.001f, -6790}, Case{0x000EB210, 4, 1.0f, -390}}) {
        volume_->calls.clear();
        group(c.address, c.factor);
        ASSERT_EQ(volume_->calls.size(), 1u) << std::hex << c.address << " " << c.factor;
        EXPECT_EQ(volume_->calls[0].arg(0), kContext);
        EXPECT_EQ(volume_->calls[0].arg(1), c.group);
        EXPECT_EQ(sent(0), c.level) << std::hex << c.address << " " << c.factor;
    }
    // Each cache on its own word: groups 4, 2 and 0 at +0x2E84, +0x2E8C, +0x2E94.
    EXPECT_EQ(static_cast<int32_t>(rd32(kEngine + engine::kVolumes)), -390);
    EXPECT_EQ(static_cast<int32_t>(rd32(kEngine + engine::kVolumes + 8)), -992);
    EXPECT_EQ(static_cast<int32_t>(rd32(kEngine + engine::kVolumes + 16)), 0);
    // The word between the caches of groups 4 and 2 belongs to none of the three routines and
    // still holds the fresh engine's -10000.
    EXPECT_EQ(static_cast<int32_t>(rd32(kEngine + engine::kVolumes + 4)), -10000);
}

TEST_F(SoundEngineGroups, CacheAndOffsetRules) {
    group(0x000EB1A0, 0.5f);
    group(0x000EB1A0, 0.5f);
    EXPECT_EQ(volume_->calls.size(), 1u);  // an equal level sends nothing
    // The extra factor applies to group 0 only: planted at 0.5.
    ImagePlanter().f32(kStreamGroup0Factor, 0.5f).u32(kGroupOffset, 40);  // offset +100
    // From here the list is not cleared again, so the indices run on through the test: sent(0) is
    // the next call and sent(7) the last.
    volume_->calls.clear();
    group(0x000EB120, 1.0f);   // -602 + 100
    group(0x000EB1A0, 1.0f);   // 0 + 100: only the lower clamp
    // This entry takes the group number as an argument and keeps no cache: two identical calls are
    // both sent, which brings the count to four.
    GuestCall(0x000EB280).ecx(kEngine).args({7, bits(1.0f)}).pops(8).result(Result::None).run();
    GuestCall(0x000EB280).ecx(kEngine).args({7, bits(1.0f)}).pops(8).result(Result::None).run();
    ASSERT_EQ(volume_->calls.size(), 4u);
    EXPECT_EQ(sent(0), -502);
    EXPECT_EQ(sent(1), 100);
    EXPECT_EQ(volume_->calls[3].arg(1), 7u);
    EXPECT_EQ(sent(3), 100);
    // Group 0 clamps above; lower clamp at the boundary for both rules.
    ImagePlanter().f32(kStreamGroup0Factor, 4.0f);
    // Factor 4.0 gives about 1204 + 100, cut to 0. Group 0 last sent -502, so the new level
    // differs and goes out.
    group(0x000EB120, 1.0f);
    EXPECT_EQ(sent(4), 0);
    ImagePlanter().u32(kGroupOffset, 140 + 3599);
    // Group 4 has sent nothing yet in this test, so its cache is still -10000; -9999 differs from
    // it by one and is therefore sent.
    group(0x000EB210, 0.001f);  // -6400 - 3599 = -9999 kept
    group(0x000EB1A0, 0.0f);    // -6400 - 3599 = -9999 kept
    ImagePlanter().u32(kGroupOffset, 140 + 3600);
    // The second argument is the bit pattern of 0.0f. The sum is -6400 - 3600 = -10000, exactly
    // the lowest level.
    GuestCall(0x000EB280).ecx(kEngine).args({2, 0}).pops(8).result(Result::None).run();
    EXPECT_EQ(sent(5), -9999);
    EXPECT_EQ(sent(6), -9999);
    EXPECT_EQ(sent(7), -10000);
}

// The stored setting is clamped, but the group routine gets the value as passed. Had it received
// the stored 1.0, the level sent would be -390 and not 0.
TEST_F(SoundEngineGroups, StreamVolumeSetting) {
    GuestCall(0x000EBE60).args({bits(1.5f), 0x100}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kStreamVolume), 1.0f);
    EXPECT_EQ(volume_->calls.size(), 0u);  // only the low byte of apply counts
    GuestCall(0x000EBE60).args({bits(2.0f), 1}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kStreamVolume), 1.0f);
    ASSERT_EQ(volume_->calls.size(), 1u);
    EXPECT_EQ(sent(0), 0);  // group 0 got the unclamped 2.0: 602 - 390 = 212, clamped to 0
    GuestCall(0x000EBE60).args({bits(-1.0f), 0}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kStreamVolume), 0.0f);
}

TEST_F(SoundEngineSettings, HandleSetters) {
    // Handle: first channel 5, second 50 (invalid) or 63 (none), or 9.
    const uint32_t serial = 0x123u << 12;
    // Bits 0 to 5 hold the first channel, 6 to 11 the second, and the serial starts at bit 12:
    // pair is 0x123245 and single is 0x123FC5. A record stores the whole handle, so a handle is
    // current while the record of its first channel still equals it.
    const uint32_t single = serial | (63u << 6) | 5, pair = serial | (9u << 6) | 5;
    for (uint32_t ch : {5u, 9u}) wr32(record(ch) + channel_sound::kHandle, pair);
    auto volume = [](uint32_t handle, float v) {
        GuestCall(0x000EA6A0).args({handle, bits(v)}).pops(0).result(Result::None).run();
    };
    volume(pair, 2.0f);  // clamped to the planted upper bound
    // Unlike the master level, this clamp stores the bound itself: 2.0 becomes 1.25 here, not 1.0.
    EXPECT_EQ(rdf(record(5) + channel_sound::kBaseVolume), 1.25f);
    EXPECT_EQ(rdf(record(9) + channel_sound::kBaseVolume), 1.25f);
    volume(pair, -1.0f);
    EXPECT_EQ(rdf(record(9) + channel_sound::kBaseVolume), -0.25f);
    // Not current: first channel 48, second 50, a record that moved on, zero.
    wr32(record(5) + channel_sound::kHandle, single);
    // Record 9 still holds pair, but record 5 now holds single, so pair is refused as a whole and
    // record 9 keeps its -0.25 too.
    for (uint32_t handle : {serial | (63u << 6) | 48, serial | (50u << 6) | 5, pair, 0u}) volume(handle, 0.5f);
    EXPECT_EQ(rdf(record(5) + channel_sound::kBaseVolume), -0.25f);
    volume(single, 0.5f);
    EXPECT_EQ(rdf(record(5) + channel_sound::kBaseVolume), 0.5f);
    EXPECT_EQ(rdf(record(9) + channel_sound::kBaseVolume), -0.25f);
    // The last valid first channel.
    wr32(record(47) + channel_sound::kHandle, serial | (63u << 6) | 47);
    volume(serial | (63u << 6) | 47, 0.75f);
    EXPECT_EQ(rdf(record(47) + channel_sound::kBaseVolume), 0.75f);

    // Position: only when the first record is positional.
    wr32(record(5) + channel_sound::kHandle, pair);
    wr8(record(9) + channel_sound::kPositional, 1);
    auto place = [](uint32_t handle) {
        GuestCall(0x000EA740).args({handle, 1, 2, 3, 4}).pops(0).result(Result::None).run();
    };
    // Just the second record is positional here, and nothing is written. Once the flags are
    // swapped below, both records get the position, so the second record's own flag is not
    // consulted.
    place(pair);
    EXPECT_EQ(rd32(record(9) + channel_sound::kPosition), 0u);
    wr8(record(5) + channel_sound::kPositional, 1);
    wr8(record(9) + channel_sound::kPositional, 0);
    place(pair);
    EXPECT_EQ(rd32(record(5) + channel_sound::kPosition + 12), 4u);
    EXPECT_EQ(rd32(record(9) + channel_sound::kPosition), 1u);
}

TEST_F(SoundEngineSettings, StreamBanksTwoThenRefused) {
    FakeFn setup(0x000E9E30, 8), print(0x000E3CA0, 0);
    // The print routine is declared with 0 stack bytes, so the fake has to be told to record one
    // word before its text pointer can be read.
    print.args(1);
    for (uint32_t k = 0; k < 2; k++) {
        const uint32_t bank = GuestCall(0x000EA5D0).args({4 - 2 * k, 0x40 + k}).pops(0).result(Result::Eax).run().eax;
        EXPECT_EQ(bank, kBanks + kBankBytes * k);
        EXPECT_EQ(setup.calls[k].ecx, bank);
        EXPECT_EQ(setup.calls[k].args, (std::vector<uint32_t>{4 - 2 * k, 0x40 + k}));
    }
    // The third request answers null without running the set-up. It prints one message, and the
    // bank count stays at 2.
    EXPECT_EQ(GuestCall(0x000EA5D0).args({2, 1}).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(setup.calls.size(), 2u);
    ASSERT_EQ(print.calls.size(), 1u);
    EXPECT_EQ(print.calls[0].arg(0), kThirdBankText);
    EXPECT_EQ(rd32(kBankCount), 2u);
}

TEST_F(SoundEngineSettings, ReverbEnvironment) {
    const uint32_t block = heap(48), last_block = heap(48);
    // Ten environment ids fit the preset table; id 9 is the last.
    ImagePlanter().u32(kPresetByEnvironment + 4 * 3, 5).u32(kPresetByEnvironment + 4 * 9, 2);
    // The lookup has two steps, environment to preset and preset to block: id 3 leads through
    // preset 5 to block, id 9 through preset 2 to last_block.
    wr32(kReverbBlocks + 4 * 5, block);
    wr32(kReverbBlocks + 4 * 2, last_block);
    ImagePlanter().f32(kReverbMasterFloor, 0.375f).f32(kEffectsMaster, 0.375f);
    auto environment = [](uint32_t id, float level) {
        return GuestCall(0x000EAFE0).ecx(kEngine).args({id, bits(level)}).pops(8).result(Result::Al).run().eax & 0xFF;
    };
    // At the floor: no send, the block still applied.
    wrf(kReverbSend, 9.0f);
    // The effects master equals the floor of 0.375, which is not enough for a send. The answer is
    // 0 here and for the refused ids below, so al does not tell the two apart.
    EXPECT_EQ(environment(3, 0.5f), 0u);
    EXPECT_EQ(rdf(kReverbSend), 0.0f);
    EXPECT_EQ(rd32(kEngine + engine::kEnvironment), 3u);
    EXPECT_EQ(rdf(kEngine + engine::kReverbLevel), 0.5f);
    ASSERT_EQ(lib().apply_reverb.calls.size(), 1u);
    EXPECT_EQ(lib().apply_reverb.calls[0].args, (std::vector<uint32_t>{kContext, block, 0}));
    // Now above the floor, so the send takes the requested level itself, 0.75, not scaled by the
    // master.
    ImagePlanter().f32(kEffectsMaster, 0.5f);
    environment(9, 0.75f);
    EXPECT_EQ(rdf(kReverbSend), 0.75f);
    EXPECT_EQ(lib().apply_reverb.calls[1].arg(1), last_block);
    // Id 10 lies past the table, id 4 names a preset without a block, -1 is none.
    testing::internal::CaptureStderr();
    // All three are refused before any state changes: environment, level and send keep the values
    // from id 9. Of the three, just id 10 is logged.
    for (uint32_t id : {10u, 4u, 0xFFFFFFFFu}) EXPECT_EQ(environment(id, 0.25f), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[SOUND] reverb environment 10 unknown\n");
    EXPECT_EQ(rd32(kEngine + engine::kEnvironment), 9u);
    EXPECT_EQ(rdf(kEngine + engine::kReverbLevel), 0.75f);
    EXPECT_EQ(rdf(kReverbSend), 0.75f);
    EXPECT_EQ(lib().apply_reverb.calls.size(), 2u);

    // Through the engine, again, and the default block.
    GuestCall(0x000EBED0).args({3, bits(0.125f)}).pops(0).result(Result::Al).run();
    EXPECT_EQ(rd32(kEngine + engine::kEnvironment), 3u);
    GuestCall(0x000EB060).ecx(kEngine).pops(0).result(Result::None).run();
    // Two more calls: one from the entry that needs no engine pointer, one from the routine that
    // applies the stored environment again at its stored level.
    EXPECT_EQ(lib().apply_reverb.calls.size(), 4u);
    EXPECT_EQ(rdf(kEngine + engine::kReverbLevel), 0.125f);
    lib().apply_reverb.returns_eax(0x42);
    EXPECT_EQ(GuestCall(0x000EB040).ecx(kEngine).pops(0).result(Result::Eax).run().eax, 0x42u);
    // The default block goes to the library without becoming the current environment, which stays
    // 3, and the library's answer is passed back.
    EXPECT_EQ(lib().apply_reverb.calls[4].arg(1), kDefaultReverb);
    EXPECT_EQ(rd32(kEngine + engine::kEnvironment), 3u);
    wr32(kEngine + engine::kEnvironment, 0xFFFFFFFF);
    GuestCall(0x000EB060).ecx(kEngine).pops(0).result(Result::None).run();
    // With -1 stored there is nothing to apply again, so the count stays at five.
    EXPECT_EQ(lib().apply_reverb.calls.size(), 5u);
}

}  // namespace
