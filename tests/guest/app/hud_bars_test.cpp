// HUD bars: the left- and right-anchored width steps (rises, falls, settling,
// the 5-pixel bound at 5 and 6, the restart from empty, a positive value
// never at width 0, no maximum), and the six gauges (flash start, no
// restart while it runs, its two halves, the shared values of two gauges).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "guest/app/hud.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using app::Hud;
using app::LevelStatus;
using app::MenuElement;

namespace VAVODO_TEST_FILE {

constexpr float kK255 = 200.0f, kFlashTime = 4.0f, kHalf = 0.25f, kOne = 1.25f, kZero = -0.0625f, kDt = 3.5f;
// The flash's half time D = 4 x 0.25 = 1.

class HudBars : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        item_ = heap(MenuElement::kBytes, 4);
        ImagePlanter()
            .f32(Hud::kAlphaScale, kK255)
            .f32(Hud::kFlashTime, kFlashTime)
            .f32(Hud::kHalf, kHalf)
            .f32(Hud::kOne, kOne)
            .f32(Hud::kZero, kZero);
        wrf(Hud::kFrameTime, kDt);
    }
    void step(uint32_t address, int32_t value, int32_t previous, int32_t max, int32_t full) const {
        GuestCall(address)
            .args({static_cast<uint32_t>(value), static_cast<uint32_t>(previous), static_cast<uint32_t>(max),
                   static_cast<uint32_t>(full), item_})
            .pops(0)
            .result(Result::None)
            .run();
    }
    int32_t w() const { return static_cast<int32_t>(rd32(item_ + MenuElement::kW)); }
    int32_t x() const { return static_cast<int32_t>(rd32(item_ + MenuElement::kX)); }
    uint32_t item_ = 0;
};

TEST_F(HudBars, LeftAnchoredStep) {
    struct Case {
        int32_t value, previous, max, full, w, w_after;
    } cases[] = {
        {100, 0, 100, 200, 77, 5},      // a rise: 5 past the old target
        {100, 99, 100, 200, 0, 200},    // the new target is nearer
        {0, 100, 100, 200, 77, 195},    // a fall: 5 short of the old target
        {10, 11, 100, 200, 0, 20},
        {40, 40, 100, 100, 30, 35},     // unchanged: settling by 5
        {40, 40, 100, 100, 38, 40},
        {40, 40, 100, 100, 50, 45},
        {40, 40, 100, 100, 42, 40},
        {40, 40, 100, 100, 40, 40},
        {1, 3, 3, 10, 9, 5},            // targets 10 and 3.33 truncated: 10 - 5
        {1, 1, 1000, 100, 0, 1},        // a positive value never ends at 0
        {0, 0, 1000, 100, 0, 0},
        {40, 40, 0, 100, 7, 7},         // no maximum
        {40, 40, -1, 100, 7, 7},
        {-1, 40, 100, 100, 7, 7},       // a negative value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.previous << " " << c.w);
        wr32(item_ + MenuElement::kW, static_cast<uint32_t>(c.w));
        wr32(item_ + MenuElement::kX, 0x1234);
        step(0x000CBA90, c.value, c.previous, c.max, c.full);
        EXPECT_EQ(w(), c.w_after);
        EXPECT_EQ(x(), 0x1234);
    }
    // From 0 to the maximum and back: 5 pixels a call.
    wr32(item_ + MenuElement::kW, 0);
    step(0x000CBA90, 100, 0, 100, 50);
    for (int32_t k = 2; k <= 10; k++) {
        step(0x000CBA90, 100, 100, 100, 50);
        EXPECT_EQ(w(), 5 * k) << k;
    }
    step(0x000CBA90, 0, 100, 100, 50);
    EXPECT_EQ(w(), 45);
    step(0x000CBA90, 0, 0, 100, 50);
    EXPECT_EQ(w(), 40);
}

TEST_F(HudBars, RightAnchoredStep) {
    struct Case {
        int32_t value, previous, max, full, w, x, w_after, x_after;
    } cases[] = {
        {50, 0, 100, 200, 80, 500, 5, 495},     // leaving 0: restarts from empty
        {50, 50, 100, 200, 80, 500, 85, 495},
        {50, 50, 100, 200, 98, 400, 100, 398},  // within 5: the rest
        {50, 50, 100, 200, 100, 400, 100, 400}, // at the target
        {50, 50, 100, 200, 94, 400, 99, 395},   // 6 away: 5
        {50, 50, 100, 200, 95, 400, 100, 395},  // 5 away
        {50, 50, 100, 200, 106, 400, 101, 405}, // 6 over: -5
        {50, 50, 100, 200, 105, 400, 100, 405},
        {0, 50, 100, 200, 3, 300, 0, 303},      // zero may end at 0
        {0, 0, 100, 200, 3, 300, 0, 303},
        {1, 1, 1000, 100, 2, 300, 1, 301},      // a positive value never ends at 0
        {50, 0, 0, 200, 80, 500, 80, 500},      // no maximum
        {-1, 0, 100, 200, 80, 500, 80, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.previous << " " << c.w);
        wr32(item_ + MenuElement::kW, static_cast<uint32_t>(c.w));
        wr32(item_ + MenuElement::kX, static_cast<uint32_t>(c.x));
        step(0x000CBCD0, c.value, c.previous, c.max, c.full);
        EXPECT_EQ(w(), c.w_after);
        EXPECT_EQ(x(), c.x_after);
    }
}

struct GaugeCase {
    uint32_t address, component;
    int32_t width;
    std::vector<uint32_t> normal, flash;
};

const GaugeCase kGauges[] = {
    {0x000CED00, 14, 217, {3, 4}, {5, 6}},       {0x000CEE90, 15, 217, {3, 4}, {5, 6}},
    {0x000CE810, 16, 206, {3, 4, 5}, {6, 7, 8}}, {0x000CE9C0, 17, 217, {3, 4}, {5, 6}},
    {0x000CF020, 19, 236, {3, 4}, {5, 6}},       {0x000CEB50, 20, 150, {3, 4, 5}, {6, 7, 8}},
};

uint8_t alpha(uint32_t component, uint32_t n) { return rd8(Hud::item(component, n) + MenuElement::kColour + 3); }

TEST_F(HudBars, Gauges) {
    FakeFn bar(0x000CBCD0, 0);
    bar.args(5);
    struct Frame {
        int32_t old_value, new_value;
        float flash, flash_after;
        uint8_t normal, flashing;
    } frames[] = {
        {80, 80, -0.5f, -0.5f, 255, 0},     // nothing runs: normal pictures
        {100, 80, -0.5f, 0.5f, 150, 100},   // a drop starts the flash (4 - 3.5); second half
        {100, 80, 5.0f, 1.5f, 100, 150},    // a drop while it runs: no restart; first half
        {80, 80, 4.5f, 1.0f, 0, 250},       // at D: x = 0
        {80, 80, 3.75f, 0.25f, 200, 50},
        {80, 90, -1.0f, -1.0f, 255, 0},     // a rise
    };
    for (const GaugeCase& g : kGauges) {
        SCOPED_TRACE(g.component);
        for (const Frame& f : frames) {
            SCOPED_TRACE(f.flash);
            bar.calls.clear();
            wr32(Hud::kGaugeCurrent, static_cast<uint32_t>(f.old_value));
            wr32(Hud::kGaugePrevious, 0x5555);
            wr32(LevelStatus::kGaugeHealth, static_cast<uint32_t>(f.new_value));
            wr32(LevelStatus::kGaugeMaxHealth, 400);
            wrf(Hud::kGaugeFlash, f.flash);
            for (uint32_t n = 0; n < Hud::kGroups[g.component].items; n++)
                wr32(Hud::item(g.component, n) + MenuElement::kColour, 0x77123456);
            GuestCall(g.address).pops(0).result(Result::None).run();
            EXPECT_EQ(rdf(Hud::kGaugeFlash), f.flash_after);
            EXPECT_EQ(rd32(Hud::kGaugePrevious), static_cast<uint32_t>(f.old_value));
            EXPECT_EQ(rd32(Hud::kGaugeCurrent), static_cast<uint32_t>(f.new_value));
            EXPECT_EQ(rd32(Hud::kGaugeMax), 400u);
            for (uint32_t n : g.normal) EXPECT_EQ(alpha(g.component, n), f.normal) << n;
            for (uint32_t n : g.flash) EXPECT_EQ(alpha(g.component, n), f.flashing) << n;
            EXPECT_EQ(rd32(Hud::item(g.component, 1) + MenuElement::kColour), 0xFF00048Bu);
            EXPECT_EQ(rd32(Hud::item(g.component, 2) + MenuElement::kColour) & 0xFFFFFF, 0x00C747u);
            EXPECT_EQ(alpha(g.component, 2), static_cast<uint8_t>(static_cast<double>(f.new_value) / 400 * kK255));
            EXPECT_EQ(rd32(Hud::item(g.component, 0) + MenuElement::kColour), 0x77123456u);
            ASSERT_EQ(bar.calls.size(), 2u);
            const auto args = [&](uint32_t n) {
                return std::vector<uint32_t>{static_cast<uint32_t>(f.new_value), static_cast<uint32_t>(f.old_value),
                                             400, static_cast<uint32_t>(g.width), Hud::item(g.component, n)};
            };
            EXPECT_EQ(bar.calls[0].args, args(2));
            EXPECT_EQ(bar.calls[1].args, args(1));
        }
    }
}

TEST_F(HudBars, TwoGaugesShareTheirValues) {
    FakeFn bar(0x000CBCD0, 0);
    bar.args(5);
    wr32(Hud::kGaugeCurrent, 100);
    wr32(LevelStatus::kGaugeHealth, 80);
    wr32(LevelStatus::kGaugeMaxHealth, 400);
    wrf(Hud::kGaugeFlash, -1.0f);
    GuestCall(0x000CED00).pops(0).result(Result::None).run();
    GuestCall(0x000CEB50).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(Hud::kGaugeFlash), -3.0f);  // started once (4), run down twice
    ASSERT_EQ(bar.calls.size(), 4u);
    EXPECT_EQ(bar.calls[2].arg(1), 80u);  // the second sees no change
    EXPECT_EQ(rd32(Hud::kGaugePrevious), 80u);
}

class HudBarsDeathTest : public GuestCodeTest {};

// The bar steps' inner entries: nothing in the game reaches them.
TEST_F(HudBarsDeathTest, InnerEntriesAreUnreached) { expect_unreached({0x000CBAAA, 0x000CBD2E}); }

}  // namespace
