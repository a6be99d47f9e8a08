// The fade step of both tracks and the re-application of a bank's volumes.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "bank_bench.h"
#include "runtime/guest_memory.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

// Checks how a bank's two tracks fade and how their volumes reach the stream. The fade tests plant
// volume, target, rate and frame time in guest memory, run the step at 0x000ED960 and read the
// fields back, with the volume routine at 0x000ECB90 faked so that it only records its calls. The
// level tests run that same routine for real and fake what it calls, so they compare the arguments
// it passes on. A fake must be in place before the guest call that should reach it.
class SoundBankFades : public BankBench {
protected:
    void SetUp() override {
        BankBench::SetUp();
        levels_ = std::make_unique<FakeFn>(0x000ECB90, 0);
    }
    std::unique_ptr<FakeFn> levels_;
};

// A step is rate times frame time, cut to the remaining difference. From 0.2 towards 1.0 at rate
// 4, a frame of 0.1 gives 0.6, while a frame of 0.5 would add 2.0 and stops at 1.0. Reaching the
// target does not clear the fading flag in that step; it falls only in a step that starts within
// 0.0625 of the target, and that step leaves the volume alone.
TEST_F(SoundBankFades, StepTable) {
    struct Case {
        float volume, target, rate, frame, after;
        bool ends;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {0.2f, 1.0f, 4.0f, 0.1f, static_cast<float>(0.2f + 4.0 * static_cast<double>(0.1f)), false},
        {0.2f, 1.0f, 4.0f, 0.5f, 1.0f, false},  // limited to the difference
        {1.0f, 1.0f, 4.0f, 0.5f, 1.0f, true},   // difference 0
        {0.95f, 1.0f, 4.0f, 0.5f, 0.95f, true},  // inside the threshold: not moved onto the target
        {0.4375f, 0.5f, 4.0f, 0.5f, 0.4375f, true},  // at the threshold
        {0.4375f - 0x1p-20f, 0.5f, 4.0f, 0.5f, 0.5f, false},  // just above it
        {0.8f, 0.0f, 4.0f, 0.1f, static_cast<float>(0.8f - 4.0 * static_cast<double>(0.1f)), false},
        {0.3f, 0.2f, 4.0f, 0.01f, static_cast<float>(0.3f + 4.0 * static_cast<double>(0.01f)), false},  // -0.1 is above the lower bound
        {0.7f, 0.2f, 1.0f, 0.1f, static_cast<float>(0.7f - 1.0 * static_cast<double>(0.1f)), false},
        {0.5f, nan, 2.0f, 0.1f, static_cast<float>(0.5f + 2.0 * static_cast<double>(0.1f)), false},  // NaN steps up
    };
    for (const TrackFields* t : {&kTrackA, &kTrackB}) {
        for (const Case& c : cases) {
            levels_->calls.clear();
            for (const TrackFields* u : {&kTrackA, &kTrackB}) wr8(kBank + u->fading, 0);
            wr8(kBank + t->fading, 1);
            wr8(kBank + 0x110, 0);
            wrf(kBank + t->volume, c.volume);
            wrf(kBank + t->target, c.target);
            wrf(kBank + t->rate, c.rate);
            wrf(kFrameTime, c.frame);
            GuestCall(0x000ED960).ecx(kBank).pops(0).result(Result::None).run();
            EXPECT_EQ(rdf(kBank + t->volume), c.after) << c.volume << " " << c.target;
            EXPECT_EQ(rd8(kBank + t->fading), c.ends ? 0u : 1u) << c.volume << " " << c.target;
            EXPECT_EQ(levels_->calls.size(), 1u);
        }
    }
    // Neither fading: volumes alone are re-applied.
    wrf(kBank + kTrackA.volume, 0.5f);
    // Track A still holds the NaN target and rate 2 of its last row, and the frame time is 0.1, so
    // a step taken despite the cleared flag would show as 0.7.
    wr8(kBank + kTrackA.fading, 0);
    wr8(kBank + kTrackB.fading, 0);
    GuestCall(0x000ED960).ecx(kBank).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kBank + kTrackA.volume), 0.5f);
}

TEST_F(SoundBankFades, TrackAEndingMovesTrackBIn) {
    FakeFn stop_main(0x000EBC60, 0), stop_second(0x000EBCC0, 0), move(0x000EB8B0, 0);
    for (uint8_t hand_over : {0, 1}) {
        wr8(kBank + kTrackA.fading, 1);
        wr8(kBank + kTrackB.fading, 0);
        wrf(kBank + kTrackA.volume, 0.01f);
        wrf(kBank + kTrackA.target, 0.0f);
        wr8(kBank + 0x110, hand_over);
        GuestCall(0x000ED960).ecx(kBank).pops(0).result(Result::None).run();
    }
    // The fakes live through both passes, so a count of one means that one pass stopped and moved
    // while the other did neither.
    ASSERT_EQ(move.calls.size(), 1u);
    ASSERT_EQ(stop_main.calls.size(), 1u);
    ASSERT_EQ(stop_second.calls.size(), 1u);
    // seq orders calls across different fakes: both parts of track A stop before the move, and the
    // volumes are applied last, to the tracks as the move left them.
    EXPECT_LT(stop_main.calls[0].seq, stop_second.calls[0].seq);
    EXPECT_LT(stop_second.calls[0].seq, move.calls[0].seq);
    EXPECT_LT(move.calls[0].seq, levels_->calls.back().seq);
    EXPECT_EQ(move.calls[0].ecx, kBank);
}

class SoundBankLevels : public BankBench {
protected:
    static constexpr float kMaster = 0.5f, kStreamF = 0.8f, kSpeech = 0.6f, kLevel = 0.9f, kClass = 0.7f, kPlain = 0.75f;
    void SetUp() override {
        BankBench::SetUp();
        // The case table planted permuted: kind 0 → master, 1 → stream, 2 → class, 3 → speech.
        ImagePlanter()
            .words(0x000ECE7C, {0x000ECBEA, 0x000ECBAE, 0x000ECBD8, 0x000ECBC0})
            .f32(kEffectsMaster, kMaster)
            .f32(kStreamVolume, kStreamF)
            .f32(0x1D7E50, kSpeech)
            .f32(0x1D7E5C, kLevel)
            .f32(0x1D7E68, kClass)
            .f32(0x17CF1C, kPlain)
            .u32(kLevelOffset, 650);
        wrf(kBank + kTrackA.volume, 0.5f);
        wrf(kBank + kTrackB.volume, 0.25f);
        stream_levels_ = std::make_unique<FakeFn>(0x000EA250, 0);
        stream_levels_->args(4);
    }
    std::vector<int32_t> last_levels() const {
        std::vector<int32_t> v;
        for (uint32_t a : stream_levels_->calls.back().args) v.push_back(static_cast<int32_t>(a));
        return v;
    }
    // The expected level for a linear factor: kScale times log10, cut towards zero. A factor at or
    // below kFloor gets -6400 outright, so a volume of 0 never reaches the logarithm.
    static int32_t db(double u) { return u > static_cast<double>(kFloor) ? static_cast<int32_t>(std::trunc(kScale * std::log10(u))) : -6400; }
    std::unique_ptr<FakeFn> stream_levels_;
};

TEST_F(SoundBankLevels, PlainStreamByKindAndSpeakerMode) {
    const double m = kMaster;
    struct Case {
        uint32_t kind, speakers;
        double factor;
        int32_t offset;
    };
    const Case cases[] = {
        {0, 1, m, 0},
        {1, 1, m * kStreamF, 0},
        {2, 1, static_cast<double>(kClass) * m, -(650 - 150)},
        {3, 1, m * (static_cast<double>(kSpeech) * kLevel), 0},
        {4, 1, 1.0, 0},
        {0xFFFFFFFF, 1, 1.0, 0},
        {0, 0, m, 0},
    };
    for (const Case& c : cases) {
        wr32(kSpeakerMode, c.speakers);
        wr32(kBank + kTrackA.kind, c.kind);
        GuestCall(0x000ECB90).ecx(kBank).pops(0).result(Result::None).run();
        // The grouping of the products matters: another order could round differently and tip the
        // truncated level to the next whole number.
        const double u = c.speakers ? c.factor * 0.5 : c.factor * (0.5 * static_cast<double>(kPlain));
        const int32_t v = db(u) + c.offset;
        EXPECT_EQ(last_levels(), (std::vector<int32_t>{v, v, v, v})) << c.kind << " " << c.speakers;
        EXPECT_EQ(stream_levels_->calls.back().ecx, kBank);
    }
}

// A volume of 0 gives -6400, and the offset less 150 is taken from that: 3749 leaves -9999, 3750
// exactly -10000, and 3751 would give -10001 but is held at -10000.
TEST_F(SoundBankLevels, KindTwoFloorAndBound) {
    wr32(kBank + kTrackA.kind, 2);
    wr32(kSpeakerMode, 1);
    wrf(kBank + kTrackA.volume, 0.0f);  // under the floor: -6400
    struct Case {
        uint32_t offset;
        int32_t level;
    };
    for (const Case c : {Case{650, -6900}, Case{3749, -9999}, Case{3750, -10000}, Case{3751, -10000}, Case{9000, -10000}}) {
        ImagePlanter().u32(kLevelOffset, c.offset);
        GuestCall(0x000ECB90).ecx(kBank).pops(0).result(Result::None).run();
        EXPECT_EQ(last_levels()[0], c.level) << c.offset;
    }
}

// The routine reads its jump target from the table in guest memory, so replanting entry 3
// redirects kind 3. The fake returns straight to the caller, which is why no stream levels follow.
TEST_F(SoundBankLevels, AnotherTableWordIsJumpedTo) {
    FakeFn elsewhere(0x000EA4D0, 0);
    ImagePlanter().u32(0x000ECE7C + 4 * 3, 0x000EA4D0);
    wr32(kBank + kTrackA.kind, 3);
    GuestCall(0x000ECB90).ecx(kBank).pops(0).result(Result::None).run();
    EXPECT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(stream_levels_->calls.size(), 0u);
}

// A positional track passes two conversions: 0x000E9660 yields three values, and 0x000E9870 turns
// those into four levels. Both hand results back through pointers, some of them in registers, so
// the fakes have to write through esi, edi and ebx as well as through arguments.
TEST_F(SoundBankLevels, PositionalBankThroughTheConversions) {
    FakeFn spatial(0x000E9660, 0), speakers(0x000E9870, 0);
    spatial.args(3).body([](const FakeCall& c) {
        wrf(c.arg(2), 0.4f);
        wrf(c.ebx, -0.5f);
        wrf(c.edi, 0.25f);
    });
    const int32_t out[4] = {-100, -200, -9000, -300};
    speakers.args(5).body([&out](const FakeCall& c) {
        wr32(c.esi, static_cast<uint32_t>(out[0]));
        wr32(c.edi, static_cast<uint32_t>(out[1]));
        wr32(c.arg(0), static_cast<uint32_t>(out[2]));
        wr32(c.arg(1), static_cast<uint32_t>(out[3]));
    });
    wr8(kBank + kTrackA.positional, 1);
    wr8(kBank + kTrackA.first, 0);
    wr32(kBank + 0xBC, 0x42480000);
    for (uint32_t kind : {0u, 2u}) {
        wr32(kBank + kTrackA.kind, kind);
        GuestCall(0x000ECB90).ecx(kBank).pops(0).result(Result::None).run();
        const FakeCall& s = spatial.calls.back();
        // Only master, or class times master, is passed here. Track A's own volume of 0.5 is left
        // out; with it kind 0 would show 0.25.
        EXPECT_EQ(s.args[0], std::bit_cast<uint32_t>(kind == 0 ? kMaster : static_cast<float>(static_cast<double>(kClass) * kMaster)));
        EXPECT_EQ(s.args[1], 0x42480000u);
        EXPECT_EQ(s.esi, kBank + 0xAC);
        const FakeCall& k = speakers.calls.back();
        EXPECT_EQ(k.args[2], std::bit_cast<uint32_t>(0.4f));
        EXPECT_EQ(k.args[3], std::bit_cast<uint32_t>(-0.5f));
        EXPECT_EQ(k.args[4], std::bit_cast<uint32_t>(0.25f));
        EXPECT_EQ(k.ebx & 0xFF, 0u);
        // The kind 2 offset lands on each of the four levels: -100 becomes -600, and -9000 becomes
        // -9500, still above the -10000 bound.
        const int32_t d = kind == 2 ? -500 : 0;
        EXPECT_EQ(last_levels(), (std::vector<int32_t>{out[0] + d, out[1] + d, kind == 2 ? -9500 : -9000, out[3] + d}));
    }
    // The first option wins over the positional byte: the stream groups.
    FakeFn group(0x000EB280, 8);
    group.args(2);
    wr8(kBank + kTrackA.first, 1);
    wr32(kBank + kTrackA.name_index, 7);
    GuestCall(0x000ECB90).ecx(kBank).pops(0).result(Result::None).run();
    EXPECT_EQ(spatial.calls.size(), 2u);
    EXPECT_GT(group.calls.size(), 0u);
}

// With the first option set, each track drives two groups: the name group takes the first ramp
// value and the stream volume, the suffix group the second ramp value with the speech volume and
// level.
TEST_F(SoundBankLevels, StreamGroupsUnderTheRamps) {
    FakeFn group(0x000EB280, 8);
    group.args(2);
    ImagePlanter().f32(kRampCurrent, 0.625f).f32(kRampCurrent + 4, 0.375f);
    wr8(kBank + kTrackA.first, 1);
    const uint32_t groups[4] = {7, 0xFFFFFFFF, 9, 10};
    const uint32_t fields[4] = {kTrackA.name_index, kTrackA.suffix_index, kTrackB.name_index, kTrackB.suffix_index};
    for (uint32_t k = 0; k < 4; k++) wr32(kBank + fields[k], groups[k]);
    GuestCall(0x000ECB90).ecx(kBank).pops(0).result(Result::None).run();
    const double m = kMaster;
    // The first factor is 0.8 * 0.5 * 0.5 * 0.625 = 0.125; the third is half of it, since track
    // B's volume is 0.25.
    const float expect[4] = {
        static_cast<float>(kStreamF * (m * (0.5 * 0.625))), static_cast<float>(m * (kSpeech * (kLevel * (0.5 * 0.375)))),
        static_cast<float>(kStreamF * (m * (0.25 * 0.625))), static_cast<float>(m * (kSpeech * (kLevel * (0.25 * 0.375))))};
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(kBank + bank::kGroupFactors + 4 * k), expect[k]) << k;
    // A group index of 0xFFFFFFFF still has its factor stored but gets no call, so four factors
    // make three calls.
    ASSERT_EQ(group.calls.size(), 3u);
    EXPECT_EQ(group.calls[0].ecx, kEngine);
    EXPECT_EQ(group.calls[0].args, (std::vector<uint32_t>{7, std::bit_cast<uint32_t>(expect[0])}));
    EXPECT_EQ(group.calls[1].args, (std::vector<uint32_t>{9, std::bit_cast<uint32_t>(expect[2])}));
    EXPECT_EQ(group.calls[2].args, (std::vector<uint32_t>{10, std::bit_cast<uint32_t>(expect[3])}));
    EXPECT_EQ(stream_levels_->calls.size(), 0u);
}

}  // namespace
