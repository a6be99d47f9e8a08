// A stream bank over its real routines: started by name, then cross-faded
// to a second name frame by frame through the schedules and the fade step,
// until track B has moved into track A. The audio-stream entries record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "bank_bench.h"
#include "runtime/guest_memory.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

class SoundBankCrossFade : public BankBench {
protected:
    static constexpr float kMaster = 0.5f, kStreamF = 0.8f, kFrame = 0.1f;
    void SetUp() override {
        BankBench::SetUp();
        ImagePlanter()
            .words(0x000ECE7C, {0x000ECBAE, 0x000ECBEA, 0x000ECBD8, 0x000ECBC0})
            .f32(kEffectsMaster, kMaster)
            .f32(kStreamVolume, kStreamF)
            .f32(kReverbSend, 0.25f)
            .f32(kFrameTime, kFrame)
            .f32(sound::kLowerBound, -0x1p-10f)  // near the zero a fade's direction is told by
            .u32(kSpeakerMode, 1);
        // 61 descriptions: CAVE and RIVER carry marks, the rest other names.
        const uint32_t marks = heap(8), fades = heap(8);
        wr32(marks, 100);
        wr32(marks + 4, 300);
        wr32(fades, 40);
        wr32(fades + 4, 60);
        for (uint32_t i = 0; i < kTrackDescriptionCount; i++) {
            const uint32_t d = heap(24);
            const std::string name = i == 7 ? "CAVE" : i == 30 ? "RIVER" : "SET" + std::to_string(i);
            wr32(d + description::kName, guest_text(name));
            wr32(d + description::kLoop, 400);
            wr32(d + description::kMarkCount, 2);
            wr32(d + description::kMarks, marks);
            wr32(d + description::kFades, fades);
            ImagePlanter().u32(kTrackDescriptions + 4 * i, d);
        }
    }
};

TEST_F(SoundBankCrossFade, StartByNameThenCrossFadeFrameByFrame) {
    FakeFn request(0x000EBF10, 40), levels(0x00134C86, 8);
    request.args(10).returns_eax(1).body([](const FakeCall& c) {
        wr32(c.arg(6), c.arg(0) == 1 ? 40 : 41);      // main sound of track A / B
        wr32(c.arg(8), c.arg(0) == 1 ? 0x501 : 0x601);  // its instance
    });
    std::vector<int32_t> heard;
    levels.args(2).returns_eax(0).body([&heard](const FakeCall& c) { heard.push_back(read_mix_bins(c.arg(1))[0].level); });
    auto frame = [this] {
        GuestCall(0x000EEAC0).ecx(kBank).args({16}).pops(4).result(Result::None).run();
        GuestCall(0x000EEA00).ecx(kBank).args({16}).pops(4).result(Result::None).run();
        GuestCall(0x000ED960).ecx(kBank).pops(0).result(Result::None).run();
    };
    auto play = [this](const char* name, uint32_t duration) {
        GuestCall(0x000EE310).ecx(kBank).args({guest_text(name), 0, 0, 0, duration}).pops(20).result(Result::None).run();
    };
    const double m = static_cast<double>(kMaster) * static_cast<double>(kStreamF);
    auto level_of = [m](float volume) {
        const double u = m * static_cast<double>(volume);
        return u > static_cast<double>(kFloor) ? static_cast<int32_t>(std::trunc(kScale * std::log10(u))) : -6400;
    };

    play("cave", 0);
    EXPECT_EQ(text(kBank + kTrackA.name), "CAVE");
    EXPECT_EQ(rd32(kBank + kTrackA.description), rd32(kTrackDescriptions + 4 * 7));
    EXPECT_EQ(rd8(kBank + kTrackA.main_stopped), 0u);
    for (int k = 0; k < 3; k++) frame();
    EXPECT_EQ(rd8(kBank + kTrackA.fading), 0u);
    EXPECT_EQ(rd32(kBank + kTrackA.position), 48u);
    heard.clear();

    play("river", 0);  // duration 0: track A fades over 100
    EXPECT_EQ(rdf(kBank + kTrackA.rate), static_cast<float>(static_cast<double>(kSecondsScale) / 100.0));
    EXPECT_EQ(text(kBank + kTrackB.name), "RIVER");
    EXPECT_EQ(rd32(kBank + kTrackB.main_sound), 41u);
    heard.clear();

    // Predicted: track A falls by rate × frame until within the threshold,
    // then track B (long since at full volume) is track A.
    std::vector<int32_t> want;
    float a = 1.0f;
    const double rate = rdf(kBank + kTrackA.rate);
    for (;;) {
        const double size = std::fabs(0.0 - static_cast<double>(a));
        if (size <= static_cast<double>(kThreshold)) break;
        const double step = std::min(rate * static_cast<double>(kFrame), size);
        a = static_cast<float>(static_cast<double>(a) - step);
        want.push_back(level_of(a));
    }
    want.push_back(level_of(1.0f));
    uint32_t frames = 0;
    while (rd8(kBank + 0x110) != 0 && frames < 200) {
        frame();
        frames++;
    }
    EXPECT_EQ(frames, want.size());
    EXPECT_EQ(heard, want);
    for (size_t k = 1; k + 1 < heard.size(); k++) EXPECT_LT(heard[k], heard[k - 1]);
    EXPECT_GT(heard.back(), heard[heard.size() - 2]);

    // Track B moved into track A, track A's parts stopped first.
    EXPECT_EQ(text(kBank + kTrackA.name), "RIVER");
    EXPECT_EQ(rd32(kBank + kTrackA.main_sound), 41u);
    EXPECT_EQ(rdf(kBank + kTrackA.volume), 1.0f);
    EXPECT_EQ(rd32(kBank + kTrackA.description), rd32(kTrackDescriptions + 4 * 30));
    EXPECT_EQ(rd32(kBank + kTrackB.main_sound), 0xFFFFFFFFu);
    EXPECT_EQ(rd8(kBank + kTrackB.main_stopped), 1u);
    ASSERT_EQ(streams().stop.calls.size(), 1u);
    EXPECT_EQ(streams().stop.calls[0].args, (std::vector<uint32_t>{0x02AB0000, 40, 2, 0}));
    ASSERT_EQ(request.calls.size(), 2u);
    EXPECT_EQ(request.calls[0].arg(2), kBank + kTrackA.name);
    EXPECT_EQ(request.calls[1].arg(2), kBank + kTrackB.name);
    EXPECT_EQ(request.calls[1].arg(3), kStream);
}

}  // namespace
