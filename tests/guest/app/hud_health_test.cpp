// The health upgrade level: each of upgrades 21 to 26 alone, the highest of
// several, none, and the active byte's low byte alone. The health bar's
// widths: rises, falls and settling by 5, the extension past 181 (at 181
// and one past), a positive health never at width 0, no maximum. The
// component 0 update: loss and gain pictures and flash, the segments by
// upgrade level, the cross-fades, the counter's gain, the low-health blink.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "guest/app/health_strip_image.h"
#include "guest/app/hud.h"

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::Hud;
using app::MenuElement;

namespace VAVODO_TEST_FILE {

// Runs three guest routines of the health display by address and compares the memory they leave.
// The first fixture runs the upgrade-level routine (0xCCA50) and the bar-width routine (0xCBB80)
// on their own. The second replaces both with fakes, so the component 0 update (0xCCF30) takes its
// level from the case table and its bar call is only counted. Each case first writes the HUD words
// its routine reads, because the cases of a test share one guest memory and would otherwise see
// what the last one left.
class HudHealth : public GuestCodeTest {};

TEST_F(HudHealth, UpgradeLevel) {
    FakeFn hero(0x000D2310, 0);
    hero.returns_eax(2);
    FakeFn test(0x000D25B0, 0);
    std::set<uint32_t> active;
    uint32_t answer = 1;
    // Only the low byte of the answer may decide: an inactive upgrade gives 0xFFFFFF00, which is
    // nonzero as a word but zero as a byte. Both active and answer are captured by reference, so
    // values set later in the test reach the fake.
    test.args(2).body([&](const FakeCall& c) { g_eax = active.count(c.arg(0)) != 0 ? answer : 0xFFFFFF00; });
    struct Case {
        std::set<uint32_t> active;
        uint32_t level, tests;
    } cases[] = {
        {{}, 0, 6},          {{21}, 1, 6},        {{22}, 2, 5}, {{23}, 3, 4},        {{24}, 4, 3},
        {{25}, 5, 2},        {{26}, 6, 1},        {{21, 24, 25}, 5, 2}, {{20, 27}, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        test.calls.clear();
        active = c.active;
        EXPECT_EQ(GuestCall(0x000CCA50).pops(0).result(Result::Eax).run().eax, c.level);
        ASSERT_EQ(test.calls.size(), c.tests);
        // The search runs down from 26 and stops at the first active upgrade. With 21, 24 and 25
        // active it asks about 26 and 25 only: 2 calls, level 25 - 20 = 5. With none active it
        // asks about all 6.
        for (uint32_t k = 0; k < c.tests; k++) {
            EXPECT_EQ(test.calls[k].arg(0), 26 - k);
            EXPECT_EQ(test.calls[k].arg(1), 2u);  // the current hero
        }
    }
    answer = 0x80;  // any bit of the low byte
    active = {23};
    EXPECT_EQ(GuestCall(0x000CCA50).pops(0).result(Result::Eax).run().eax, 3u);
}

TEST_F(HudHealth, BarWidths) {
    // The full width is the length plus the extra, 144 + 36 = 180 for most rows. Item 8's alpha is
    // its width x 1/256 x 200 with the fraction dropped, so a width of 95 gives 74.
    ImagePlanter().f32(Hud::kHealthBarLength, 144.0f).f32(Hud::kHealthFillShare, 0.00390625f).f32(Hud::kAlphaScale, 200.0f);
    // v, p and m are the shown, previous and maximum health. While v and p differ, the step starts
    // from the width for p and ignores the drawn one: the fall has w8 at 0 and still ends at 180 -
    // 5 = 175. Once they are equal, the drawn width moves to the target by at most 5, so 88 stops
    // at 90.
    struct Case {
        int32_t v, p, m, extra, w8, w9;
        int32_t w7_after, w8_after, w9_after;
        uint8_t alpha;
    } cases[] = {
        {100, 0, 100, 36, 0, 0, 5, 5, 0, 3},           // a rise: 5 past the old target
        {0, 100, 100, 36, 0, 0, 175, 175, 0, 136},     // a fall
        {50, 50, 100, 36, 100, 0, 95, 95, 0, 74},      // settling
        {50, 50, 100, 36, 88, 0, 90, 90, 0, 70},
        {100, 100, 100, 63, 181, 10, 181, 181, 15, 255},  // the extension
        {100, 100, 100, 41, 176, 0, 181, 181, 0, 141},    // at 181
        {100, 100, 100, 41, 177, 0, 181, 181, 1, 255},    // one past
        {1, 1, 1000, 36, 0, 0, 1, 1, 0, 0},               // positive health: 1 pixel
        {0, 0, 1000, 36, 0, 0, 0, 0, 0, 0},
        {50, 50, 0, 36, 40, 7, 0x11, 40, 7, 0x99},        // no maximum: unchanged
        {-1, 50, 100, 36, 40, 7, 0x11, 40, 7, 0x99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v << " " << c.p << " " << c.w8);
        wr32(Hud::kHealthShown, static_cast<uint32_t>(c.v));
        wr32(Hud::kHealthPrevious, static_cast<uint32_t>(c.p));
        wr32(Hud::kHealthMax, static_cast<uint32_t>(c.m));
        // With 63 extra the target is 207. The drawn 181 + 10 = 191 grows to 196, split as 181 in
        // items 7 and 8 and 15 in item 9. Once item 9 has a width, item 8's alpha is 255.
        wr32(Hud::kHealthExtraWidth, static_cast<uint32_t>(c.extra));
        // The 0x11 here and the alpha 0x99 below are marks that must survive when the maximum is 0
        // or the shown health is negative.
        wr32(Hud::item(0, 7) + MenuElement::kW, 0x11);
        wr32(Hud::item(0, 8) + MenuElement::kW, static_cast<uint32_t>(c.w8));
        wr32(Hud::item(0, 9) + MenuElement::kW, static_cast<uint32_t>(c.w9));
        wr8(Hud::item(0, 8) + 0x23, 0x99);
        GuestCall(0x000CBB80).pops(0).result(Result::None).run();
        EXPECT_EQ(static_cast<int32_t>(rd32(Hud::item(0, 7) + MenuElement::kW)), c.w7_after);
        EXPECT_EQ(static_cast<int32_t>(rd32(Hud::item(0, 8) + MenuElement::kW)), c.w8_after);
        EXPECT_EQ(static_cast<int32_t>(rd32(Hud::item(0, 9) + MenuElement::kW)), c.w9_after);
        EXPECT_EQ(rd8(Hud::item(0, 8) + 0x23), c.alpha);
    }
}

class HealthUpdate : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        HealthStripImage{}.plant();
        upgrades_ = std::make_unique<FakeFn>(0x000CCA50, 0);
        number_ = std::make_unique<FakeFn>(0x000C91A0, 0);
        number_->args(2);
        bar_ = std::make_unique<FakeFn>(0x000CBB80, 0);
    }
    static uint32_t picture(uint32_t n) { return rd32(Hud::item(0, n) + MenuElement::kPicture); }
    static uint8_t alpha(uint32_t n) { return rd8(Hud::item(0, n) + 0x23); }
    std::unique_ptr<FakeFn> upgrades_, number_, bar_;
};

TEST_F(HealthUpdate, LossGainAndSegments) {
    // At level t, items 17 to 16 + t get pictures and the last of them gets the end picture: for t
    // = 3, items 17 and 18 take segment_pic and item 19 takes end_pic. Health below the shown
    // value chooses the loss set, health above it the gain set.
    struct Case {
        int32_t shown, health;
        uint32_t t;
        uint32_t flash_pic, end_pic, segment_pic;  // 0: unchanged
    } cases[] = {
        {80, 60, 3, 0xD008, 0xD00C, 0xD00E}, {60, 80, 3, 0xD009, 0xD00D, 0xD00F},
        {60, 80, 6, 0xD009, 0xD00D, 0xD00F}, {60, 80, 0, 0xD009, 0, 0},
        {80, 60, 1, 0xD008, 0xD00C, 0},      {70, 70, 3, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << " " << c.health << " " << c.t);
        upgrades_->returns_eax(c.t);
        bar_->calls.clear();
        for (uint32_t n = 16; n <= 23; n++) wr32(Hud::item(0, n) + MenuElement::kPicture, 0xEE);
        wr32(Hud::kHealthShown, static_cast<uint32_t>(c.shown));
        wr32(app::LevelStatus::kPlayerHealth, static_cast<uint32_t>(c.health));
        wr32(app::LevelStatus::kPlayerMaxHealth, 200);
        wrf(Hud::kHealthFlashTimer, -1.0f);
        // Alphas still at 0x77 after the call belong to segments above the level, which the update
        // must not touch.
        for (uint32_t n = 0; n < 27; n++) wr8(Hud::item(0, n) + 0x23, 0x77);
        GuestCall(0x000CCF30).pops(0).result(Result::None).run();
        const bool changed = c.flash_pic != 0;
        EXPECT_EQ(picture(23), changed ? c.flash_pic : 0xEEu);
        EXPECT_EQ(rdf(Hud::kHealthFlashTimer), changed ? 0.5f : -1.0f);
        for (uint32_t n = 17; n <= 22; n++) {
            const uint32_t expected = n == 16 + c.t ? c.end_pic : n < 16 + c.t ? c.segment_pic : 0;
            EXPECT_EQ(picture(n), expected != 0 ? expected : 0xEEu) << n;
        }
        EXPECT_EQ(picture(16), 0xEEu);
        // The old shown value moves to the previous word before the player's health replaces it;
        // the bar routine needs both ends of the change.
        EXPECT_EQ(rd32(Hud::kHealthPrevious), static_cast<uint32_t>(c.shown));
        EXPECT_EQ(rd32(Hud::kHealthShown), static_cast<uint32_t>(c.health));
        EXPECT_EQ(rd32(Hud::kHealthMax), 200u);
        // The flash at 0.5 of D = 1: its second half.
        const uint8_t normal = changed ? 150 : 255, flash = changed ? 100 : 0;
        EXPECT_EQ(alpha(16), normal);
        EXPECT_EQ(alpha(23), flash);
        for (uint32_t n = 10; n <= 15; n++) EXPECT_EQ(alpha(n), n <= 9 + c.t ? normal : 0x77) << n;
        for (uint32_t n = 17; n <= 22; n++) EXPECT_EQ(alpha(n), n <= 16 + c.t ? flash : 0x77) << n;
        EXPECT_EQ(bar_->calls.size(), 1u);
    }
}

TEST_F(HealthUpdate, CounterAndBlink) {
    upgrades_->returns_eax(0);
    // An update takes 3.5 off a running timer, whose half is 2. Above the half, x = (4.5 - 2) / 2
    // = 1.25 gives item 24 1.25 x 200 = 250 and item 25 nothing. Below it the roles swap: 1.5 / 2
    // = 0.75 gives item 25 150 and item 24 (1.25 - 0.75) x 200 = 100.
    struct Case {
        int32_t seen, counter;
        float gain, gain_after;
        uint8_t a24, a25;
    } cases[] = {
        {3, 4, -1.0f, 4.5f, 250, 0},     // a rise: 8 - 3.5, x = 1.25
        {4, 4, -1.0f, -1.0f, 255, 0},
        {5, 4, 5.0f, 1.5f, 100, 150},    // a fall starts nothing; the timer runs down (x = 0.75)
        {4, 4, 4.5f, 1.0f, 150, 100},    // second half: 1 of 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        number_->calls.clear();
        wr32(Hud::kHealthSeen, static_cast<uint32_t>(c.seen));
        wr32(app::LevelStatus::kPlayerValueA, static_cast<uint32_t>(c.counter));
        wrf(Hud::kHealthGainTimer, c.gain);
        GuestCall(0x000CCF30).pops(0).result(Result::None).run();
        EXPECT_EQ(rdf(Hud::kHealthGainTimer), c.gain_after);
        EXPECT_EQ(rd32(Hud::kHealthSeen), static_cast<uint32_t>(c.counter));
        // The number is written on each update, even when the counter has not moved.
        ASSERT_EQ(number_->calls.size(), 1u);
        EXPECT_EQ(number_->calls[0].args,
                  (std::vector<uint32_t>{Hud::item(0, 26) + MenuElement::kTextBuf, static_cast<uint32_t>(c.counter)}));
        EXPECT_EQ(alpha(24), c.a24);
        EXPECT_EQ(alpha(25), c.a25);
    }
    // White needs both conditions: 37 of 100 is low enough and 38 is not, and a clock of 0.5 is
    // still too early.
    struct Blink {
        int32_t shown, max;
        float clock;
        bool white;
    } blinks[] = {{37, 100, 0.75f, true}, {38, 100, 0.75f, false}, {37, 100, 0.5f, false}};
    for (const Blink& b : blinks) {
        SCOPED_TRACE(b.shown);
        wr32(Hud::kHealthShown, static_cast<uint32_t>(b.shown));
        // Health equal to the shown value keeps a loss or gain flash from starting.
        wr32(app::LevelStatus::kPlayerHealth, static_cast<uint32_t>(b.shown));
        wr32(Hud::kHealthMax, static_cast<uint32_t>(b.max));
        wrf(Hud::kBlinkClock, b.clock);
        GuestCall(0x000CCF30).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(Hud::item(0, 7) + MenuElement::kColour), b.white ? 0xFFFFFFFFu : 0xFF00048Bu);
        EXPECT_EQ(rd32(Hud::item(0, 8) + MenuElement::kColour), b.white ? 0xFFFFFFFFu : 0xFF00C747u);
    }
}

}  // namespace
