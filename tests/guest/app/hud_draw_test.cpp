// The letterbox's start in and out (times at and past the zero, NaN), its
// bars by state, the fade's modes (the speed from the image's one), the fade
// draw, and the HUD item draw over the group table (shown components only,
// in order, the drawing switch, counts of 0).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "guest/app/hud.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::Hud;

namespace VAVODO_TEST_FILE {

constexpr float kZero = 0.25f, kOne = 1.25f, kHeight = 60.5f;

class HudDraw : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(Hud::kZero, kZero).f32(Hud::kOne, kOne).f32(Hud::kLetterboxHeight, kHeight);
    }
    static void call(uint32_t address, std::initializer_list<uint32_t> args = {}) {
        GuestCall(address).args(args).pops(0).result(Result::None).run();
    }
};

TEST_F(HudDraw, LetterboxStarts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float seconds;
        bool moving;
    } cases[] = {{2.5f, true}, {0.3f, true}, {kZero, false}, {0.0f, false}, {-1.0f, false}, {nan, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        for (auto [entry, moving, settled] : {std::tuple{0x000CC3A0u, Hud::kComingIn, Hud::kIn},
                                              std::tuple{0x000CC3F0u, Hud::kGoingOut, Hud::kOff}}) {
            SCOPED_TRACE(entry);
            wr32(Hud::kLetterboxState, 9);
            wr32(Hud::kLetterboxLeft, vavodo_bits(7.0f));
            wr32(Hud::kLetterboxDuration, vavodo_bits(8.0f));
            call(entry, {vavodo_bits(c.seconds)});
            EXPECT_EQ(rd32(Hud::kLetterboxState), c.moving ? moving : settled);
            EXPECT_EQ(rd32(Hud::kLetterboxLeft), c.moving ? vavodo_bits(c.seconds) : 0u);
            EXPECT_EQ(rd32(Hud::kLetterboxDuration), c.moving ? vavodo_bits(c.seconds) : vavodo_bits(8.0f));
        }
    }
}

TEST_F(HudDraw, LetterboxBars) {
    FakeFn rect(0x000E11B0, 0);
    rect.args(5);
    struct Case {
        uint32_t state;
        float left, duration;
        int32_t height;  // -1: nothing drawn
    } cases[] = {
        {Hud::kOff, 1.0f, 2.0f, -1},
        {Hud::kComingIn, 1.0f, 4.0f, static_cast<int32_t>(60.5 * (1.25 - 0.25))},       // 60
        {Hud::kComingIn, 0.0f, 4.0f, static_cast<int32_t>(60.5 * 1.25)},                // 75
        {Hud::kGoingOut, 3.0f, 4.0f, static_cast<int32_t>(60.5 * 0.75)},                // 45
        {Hud::kGoingOut, 0.1f, 4.0f, static_cast<int32_t>(60.5 * (0.1f / 4.0))},        // 1
        {Hud::kIn, 1.0f, 2.0f, 51},
        {7, 1.0f, 2.0f, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        SCOPED_TRACE(c.left);
        rect.calls.clear();
        wr32(Hud::kLetterboxState, c.state);
        wrf(Hud::kLetterboxLeft, c.left);
        wrf(Hud::kLetterboxDuration, c.duration);
        call(0x000CF310);
        if (c.height < 0) {
            EXPECT_TRUE(rect.calls.empty());
            continue;
        }
        const uint32_t h = static_cast<uint32_t>(c.height);
        ASSERT_EQ(rect.calls.size(), 2u);
        EXPECT_EQ(rect.calls[0].args, (std::vector<uint32_t>{0, 0, 640, h, 0xFF000000}));
        EXPECT_EQ(rect.calls[1].args, (std::vector<uint32_t>{0, 480 - h, 640, h, 0xFF000000}));
        EXPECT_EQ(rect.calls[0].ra, 0x000CF312u);
        EXPECT_EQ(rect.calls[1].ra, 0x000CF313u);
    }
}

TEST_F(HudDraw, FadeModes) {
    constexpr float kAmount = 0.3125f, kSpeed = 0.6875f;
    struct Case {
        uint32_t mode;
        float seconds;
        uint32_t state;
        float amount, speed;
    } cases[] = {
        {0, 3.0f, 0, 0.0f, kSpeed},          {1, 3.0f, 1, 0.0f, kOne / 3.0f},
        {2, 3.0f, 2, 1.0f, kSpeed},          {3, 0.5f, 3, 1.0f, kOne / 0.5f},
        {4, 3.0f, 9, kAmount, kSpeed},       {0xFFFFFFFF, 3.0f, 9, kAmount, kSpeed},
        {0x100, 3.0f, 9, kAmount, kSpeed},   {0x103, 3.0f, 9, kAmount, kSpeed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        wr32(Hud::kFade, 9);
        wrf(Hud::kFade + 4, kAmount);
        wrf(Hud::kFade + 8, kSpeed);
        wr32(Hud::kFade + 12, 0x00332211);      // the colour
        wr8(Hud::kFade + 16, 0x5E);             // the word after the record
        call(0x000CF3B0, {vavodo_bits(c.seconds), c.mode});
        EXPECT_EQ(rd32(Hud::kFade), c.state);
        EXPECT_EQ(rdf(Hud::kFade + 4), c.amount);
        EXPECT_EQ(rdf(Hud::kFade + 8), c.speed);
        EXPECT_EQ(rd32(Hud::kFade + 12), 0x00332211u);
        EXPECT_EQ(rd8(Hud::kFade + 16), 0x5Eu);
    }
}

TEST_F(HudDraw, ItemsOfShownComponentsThenTheFade) {
    FakeFn item(0x000C8940, 0);
    FakeFn fade(0x0003ECD0, 0);
    for (uint32_t k = 0; k < Hud::kComponents; k++)
        ImagePlanter().words(Hud::kGroupTable + 12 * k, {0x600000 + 0x10000 * k, k % 4, 0xDEAD});
    struct Case {
        uint8_t drawing;
        std::vector<uint32_t> shown;
    } cases[] = {{1, {0, 3, 4, 7, 20}}, {1, {}}, {0, {0, 1, 2, 3}}, {0x80, {19, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.size());
        item.calls.clear();
        fade.calls.clear();
        for (uint32_t k = 0; k < Hud::kComponents + 1; k++) wr8(Hud::kShowFlags + k, 0);
        for (uint32_t k : c.shown) wr8(Hud::kShowFlags + k, 1);
        wr8(Hud::kShowFlags + 21, 1);  // past the flags: never read
        wr8(Hud::kDrawing, c.drawing);
        GuestCall(0x000CF450).pops(0).result(Result::Eax).run();
        std::vector<uint32_t> expected;
        if (c.drawing != 0)
            for (uint32_t k = 0; k < Hud::kComponents; k++)
                if (rd8(Hud::kShowFlags + k) != 0)
                    for (uint32_t n = 0; n < k % 4; n++) expected.push_back(0x600000 + 0x10000 * k + 220 * n);
        std::vector<uint32_t> drawn;
        for (const FakeCall& call : item.calls) drawn.push_back(call.ecx);
        EXPECT_EQ(drawn, expected);
        ASSERT_EQ(fade.calls.size(), 1u);
        EXPECT_EQ(fade.calls[0].ecx, Hud::kFade);
        if (!item.calls.empty()) {
            EXPECT_GT(fade.calls[0].seq, item.calls.back().seq);
        }
    }
    fade.calls.clear();
    call(0x000CC440);
    ASSERT_EQ(fade.calls.size(), 1u);
    EXPECT_EQ(fade.calls[0].ecx, Hud::kFade);
}

}  // namespace
