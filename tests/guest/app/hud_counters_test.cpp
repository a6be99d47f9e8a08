// The villager row: a loss at 8, at 1 and with none left (or a negative
// count); the lost segment's fade at alphas 25, 10 and 9; the row's width
// by the count; the flash's cross-fade. The countdown pie: its count and
// picture (1, 0, -1), the time left, the sweep (no full time, time out).
// The counter bar: the cutscene gate, the value held at the target, the
// level colours at each share, the blink's three phases and its shortest
// period.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "guest/app/hud.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::Hud;
using app::MenuElement;

namespace {

class HudCounters : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(0x170450, 2.5f)
            .f32(0x17B5FC, 3.0f)  // 7.5 pixels a villager
            .f32(Hud::kAlphaScale, 200.0f)
            .f32(Hud::kFlashTime, 4.0f)
            .f32(Hud::kHalf, 0.25f)
            .f32(Hud::kOne, 1.25f)
            .f32(Hud::kZero, -0.0625f);
        wrf(Hud::kFrameTime, 3.5f);
    }
    static uint32_t lost(uint32_t field) { return rd32(Hud::item(11, 1) + field); }
};

TEST_F(HudCounters, OneLost) {
    struct Case {
        uint32_t count;
        bool lost;
        int32_t x, w;
    } cases[] = {{8, true, 559 - 60, 60 - 52}, {1, true, 559 - 7, 7}, {0, false, 0, 0}, {0xFFFFFFFD, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        wr32(Hud::kVillagersLeft, c.count);
        wrf(Hud::kVillagerFlash, -1.0f);
        wr32(Hud::item(11, 1) + MenuElement::kX, 0x11);
        wr32(Hud::item(11, 1) + MenuElement::kW, 0x22);
        wr8(Hud::item(11, 1) + MenuElement::kOn, 0);
        wr32(Hud::item(11, 1) + MenuElement::kColour, 0x33);
        GuestCall(0x000CC9C0).pops(0).result(Result::Eax).run();
        EXPECT_EQ(rd32(Hud::kVillagersLeft), c.lost ? c.count - 1 : c.count);
        EXPECT_EQ(rdf(Hud::kVillagerFlash), c.lost ? 4.0f : -1.0f);
        EXPECT_EQ(static_cast<int32_t>(lost(MenuElement::kX)), c.lost ? c.x : 0x11);
        EXPECT_EQ(static_cast<int32_t>(lost(MenuElement::kW)), c.lost ? c.w : 0x22);
        EXPECT_EQ(rd8(Hud::item(11, 1) + MenuElement::kOn), c.lost ? 1 : 0);
        EXPECT_EQ(lost(MenuElement::kColour), c.lost ? 0xFFFFFFFFu : 0x33u);
    }
}

TEST_F(HudCounters, RowUpdate) {
    struct Case {
        uint8_t on, alpha, on_after, alpha_after;
        uint32_t count;
        int32_t width;
        float flash, flash_after;
        uint8_t normal, flashing;
    } cases[] = {
        {1, 25, 1, 15, 8, 60, 4.0f, 0.5f, 150, 100},
        {1, 10, 1, 0, 3, 22, -1.0f, -1.0f, 255, 0},
        {1, 9, 0, 9, 0, 0, 5.0f, 1.5f, 100, 150},
        {0, 25, 0, 25, 1, 7, -1.0f, -1.0f, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.alpha} << " " << c.count);
        wr8(Hud::item(11, 1) + MenuElement::kOn, c.on);
        wr8(Hud::item(11, 1) + MenuElement::kColour + 3, c.alpha);
        wr32(Hud::kVillagersLeft, c.count);
        wrf(Hud::kVillagerFlash, c.flash);
        GuestCall(0x000CE330).pops(0).result(Result::None).run();
        EXPECT_EQ(rd8(Hud::item(11, 1) + MenuElement::kOn), c.on_after);
        EXPECT_EQ(rd8(Hud::item(11, 1) + MenuElement::kColour + 3), c.alpha_after);
        EXPECT_EQ(static_cast<int32_t>(rd32(Hud::item(11, 2) + MenuElement::kW)), c.width);
        EXPECT_EQ(static_cast<int32_t>(rd32(Hud::item(11, 2) + MenuElement::kX)), 559 - c.width);
        EXPECT_EQ(rdf(Hud::kVillagerFlash), c.flash_after);
        for (uint32_t n : {3u, 4u}) EXPECT_EQ(rd8(Hud::item(11, n) + 0x23), c.normal) << n;
        for (uint32_t n : {5u, 6u}) EXPECT_EQ(rd8(Hud::item(11, n) + 0x23), c.flashing) << n;
    }
}

TEST_F(HudCounters, CountdownPie) {
    FakeFn number(0x000C91A0, 0);
    number.args(2);
    for (uint32_t n = 0; n < 114; n++) wr32(Hud::picture(n), 0xE000 + n);
    wr32(Hud::kFullPie, vavodo_bits(6.0f));
    wrf(Hud::kFrameTime, 0.5f);
    struct Case {
        uint32_t count, picture;
        float full, left, left_after, sweep;  // sweep -1: unchanged
    } cases[] = {
        {1, 0xE000 + 87, 8.0f, 4.5f, 4.0f, 3.0f},       // 6 x 4 / 8
        {0, 0xE000 + 88, 8.0f, 0.5f, 0.0f, 0.0f},
        {0xFFFFFFFF, 0xE000 + 88, 8.0f, 0.25f, -0.25f, -1.0f},  // below the zero
        {3, 0xE000 + 87, -0.0625f, 4.5f, 4.0f, -1.0f},  // full time at the zero
        {3, 0xE000 + 87, 2.0f, -0.0625f, -0.0625f, -0.1875f},  // time left at the zero: 6 x -0.0625 / 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        number.calls.clear();
        wr32(Hud::kCountdownCount, c.count);
        wrf(Hud::kCountdownFull, c.full);
        wrf(Hud::kCountdownLeft, c.left);
        wrf(Hud::item(13, 1) + MenuElement::kSweep, -1.0f);
        GuestCall(0x000CE770).pops(0).result(Result::None).run();
        ASSERT_EQ(number.calls.size(), 1u);
        EXPECT_EQ(number.calls[0].args, (std::vector<uint32_t>{Hud::item(13, 6) + MenuElement::kTextBuf, c.count}));
        EXPECT_EQ(rd32(Hud::item(13, 5) + MenuElement::kPicture), c.picture);
        EXPECT_EQ(rdf(Hud::kCountdownLeft), c.left_after);
        EXPECT_EQ(rdf(Hud::item(13, 1) + MenuElement::kSweep), c.sweep);
    }
}

TEST_F(HudCounters, CounterBar) {
    FakeFn cutscene(0x00017580, 0), bar(0x000CBA90, 0);
    bar.args(5);
    ImagePlanter()
        .f64(0x17B648, 0.25)
        .f64(0x17B640, 0.75)
        .f32(0x17B654, -0.5f)
        .f32(0x17B650, 0.375f)
        .f32(0x17429C, 0.125f);
    wrf(Hud::kFrameTime, 0.25f);
    cutscene.returns_eax(0xFFFFFF01);  // a cutscene: nothing
    wr32(Hud::kCounterShown, 0x99);
    GuestCall(0x000CE110).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(Hud::kCounterShown), 0x99u);
    EXPECT_TRUE(bar.calls.empty());
    cutscene.returns_eax(0x100);
    struct Case {
        int32_t value, target;
        uint8_t reached;
        float timer, period, timer_after, period_after;
        uint32_t colour;
    } cases[] = {
        {25, 100, 0, 0, 0, 0, 0, 0xFFFF0000},   {26, 100, 0, 0, 0, 0, 0, 0xFF00FFFF},
        {75, 100, 0, 0, 0, 0, 0, 0xFF00FFFF},   {76, 100, 0, 0, 0, 0, 0, 0xFF2547DA},
        {150, 100, 1, 1.0f, 1.0f, 0.75f, 1.0f, 0xFF2547DA},     // held at the target; the colour phase
        {100, 100, 1, -0.25f, 1.0f, -0.5f, 1.0f, 0xFFFFFFFF},   // white phase
        {100, 100, 1, -0.5f, 1.0f, 0.625f, 0.625f, 0xFFFFFFFF}, // white ends: a shorter period
        {100, 100, 1, -0.5f, 0.25f, 0.05f, 0.05f, 0xFFFFFFFF},  // below the shortest: 0.05
        {100, 100, 1, -0.5f, 0.5f, 0.125f, 0.125f, 0xFFFFFFFF}, // at the shortest: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.timer << " " << c.period);
        bar.calls.clear();
        wr32(Hud::kCounterValue, static_cast<uint32_t>(c.value));
        wr32(Hud::kCounterTarget, static_cast<uint32_t>(c.target));
        wr8(Hud::kCounterReached, c.reached);
        wrf(Hud::kCounterBlinkTimer, c.timer);
        wrf(Hud::kCounterBlinkPeriod, c.period);
        GuestCall(0x000CE110).pops(0).result(Result::None).run();
        const uint32_t shown = static_cast<uint32_t>(std::min(c.value, c.target));
        EXPECT_EQ(rd32(Hud::kCounterShown), shown);
        ASSERT_EQ(bar.calls.size(), 1u);
        EXPECT_EQ(bar.calls[0].args,
                  (std::vector<uint32_t>{shown, shown, static_cast<uint32_t>(c.target), 128, Hud::item(10, 1)}));
        EXPECT_EQ(rd32(Hud::item(10, 1) + MenuElement::kColour), c.colour);
        if (c.reached != 0) {
            EXPECT_EQ(rdf(Hud::kCounterBlinkTimer), c.timer_after);
            EXPECT_EQ(rdf(Hud::kCounterBlinkPeriod), c.period_after);
        }
    }
}

}  // namespace
