// Power-on to the main menu: the start screen entered and run frame by frame
// through its real storage check, save dialog, notice, film step and pause
// with the real fades, the storage status and the saved game scripted, the
// drawing, the film and the new-game start faked.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/vavodo.h"
#include "start_screen_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens_test::StartScreenBench;

namespace VAVODO_TEST_FILE {

class StartScreenEndToEnd : public StartScreenBench {
protected:
    void SetUp() override {
        StartScreenBench::SetUp();
        ImagePlanter().roles();  // the threshold 0x18AC58 at 0.125, the fades' 1.0 at 1.25
        ImagePlanter().f32(kDuration, 0.75f);
        wrf(kFrameSeconds, 0.125f);
        for (uint32_t k = 0; k < 5; k++) ImagePlanter().u32(0x3ECB8 + 4 * k, 0x3EC50);
        // The start choice table's entries equal: no choice is offered.
        wr32(0x8D2404, 2), wr32(0x8D2408, 2), wr32(0x8D240C, 2);
        fakes({{0xE32A0, 0, 0}, {0x3FAD0, 8, 2}, {0xE7940, 0, 0}, {0xE00E0, 0, 0}, {0xE01E0, 0, 0},
               {0xE0370, 0, 4}, {0xE3540, 0, 0}, {0xE8B20, 0, 0}, {0xD11C0, 0, 1}, {0xE8300, 0, 0},
               {0xE0280, 0, 0}, {0xD12C0, 0, 0}, {0xE34F0, 0, 0}, {0xE35F0, 0, 0}, {0xC9B60, 0, 0},
               {0xE11B0, 0, 5}, {0x3ED40, 0, 1}, {0x3ED90, 0, 0}, {0x3EDB0, 0, 0}, {0x3FA60, 4, 1},
               {0x3F1C0, 0, 1}, {0x3F4A0, 0, 0}, {0x3EDD0, 0, 0}, {0xD0B50, 0, 2}, {0xE8B70, 0, 4},
               {0xD1C00, 0, 1}, {0xD1C10, 0, 0}});
        answer(0x3FAD0, [](const FakeCall& c) { return 0x50000 + 2 * c.arg(1); });
        answer(0x3FA60, [](const FakeCall& c) { return 0x60000 + c.arg(0); });
        answer(0xE8300, 0x101);
        // The screen as its init leaves it: both fades at rest, black, speed 2.5.
        for (uint32_t f : {0x3D0u, 0x3E0u}) {
            fade(f, 0, 0.0f);
            wrf(self_ + f + 8, 2.5f);
        }
    }
    // The frames until the screen reports done; the number of frames.
    int run_to_done() {
        GuestCall(0x0007EBE0).ecx(self_).args({0}).pops(4).result(Result::None).run();
        for (int frame = 1; frame <= 200; frame++) {
            const uint32_t al =
                GuestCall(0x0007F000).ecx(self_).pops(0).result(Result::Al).run().eax & 0xFF;
            states_.push_back(rd32(self_ + 0x10));
            if (al) return frame;
        }
        return 0;
    }
    // The states passed, each once in order.
    std::vector<uint32_t> passed() const {
        std::vector<uint32_t> out;
        for (uint32_t s : states_)
            if (out.empty() || out.back() != s) out.push_back(s);
        return out;
    }
    std::vector<uint32_t> states_;
};

TEST_F(StartScreenEndToEnd, SavedGameLeadsToTheMainMenuAfterTheFilm) {
    answer(0xD11C0, 1);  // the storage is usable: no save dialog
    answer(0xD0B50, 1);  // a saved game can be read
    wr32(0x4AB450, 0x77);
    ASSERT_GT(run_to_done(), 0);
    EXPECT_EQ(rd32(self_ + 4), 4u);
    EXPECT_EQ(passed(), (std::vector<uint32_t>{3, 4, 5}));
    EXPECT_EQ(count(0xD12C0), 0u);
    EXPECT_EQ(count(0xE8B70), 1u);
    EXPECT_EQ(fakes_.calls_to(0xE8B70).at(0)[2], 0x174078u);
    EXPECT_EQ(count(0xD1C10), 0u);
    EXPECT_EQ(rd8(self_ + 0x3F8), 1u);
    EXPECT_EQ(rd32(0x4AB450), 0x77u);
    std::vector<uint32_t> texts;
    for (const auto& c : fakes_.calls_to(0x3F1C0)) texts.push_back(c[2]);
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(std::vector<uint32_t>(texts.begin(), texts.begin() + 3),
              (std::vector<uint32_t>{0x60000 + 13, 0x60000 + 15, 0x60000 + 14}));
    EXPECT_EQ(rd32(self_ + 0x3D0), 0u);  // fade A out at the end
}

TEST_F(StartScreenEndToEnd, FirstRunStartsANewGame) {
    // Not usable: the low-space screen, then the save dialog leaves at once
    // for the notice (its next dialog is 12).
    answer(0xD11C0, 0);
    answer(0xD0B50, 0x100);  // no saved game
    wr32(0x4AB450, 0x77);
    ASSERT_GT(run_to_done(), 0);
    EXPECT_EQ(rd32(self_ + 4), 6u);
    EXPECT_EQ(passed(), (std::vector<uint32_t>{2, 3, 4, 5}));
    EXPECT_EQ(count(0xD12C0), 1u);
    EXPECT_EQ(count(0xD11C0), 1u);
    EXPECT_EQ(count(0xE8B70), 0u);
    EXPECT_EQ(count(0xD1C10), 1u);
    EXPECT_EQ(fakes_.calls_to(0xD1C00).at(0)[2], 0u);
    EXPECT_EQ(rd8(self_ + 0x3F8), 0u);
    EXPECT_EQ(rd32(0x4AB450), 0u);
}

}  // namespace
