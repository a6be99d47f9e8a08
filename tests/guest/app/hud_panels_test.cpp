// The tracked character panels' update: the show flag and the stop for an
// untracked entry, the hurt flash (quiet, a running alert), the timers, the
// low-health blink, the bars and the fill's alpha, the period blink; the
// portraits' layout by name (the first and last names, an unknown one),
// the overlay's pop-in and hand-over, and the hurt flash's halves.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/app/hud.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::Hud;
using app::MenuElement;

namespace VAVODO_TEST_FILE {

constexpr float kK255 = 200.0f, kFlashTime = 4.0f, kHalf = 0.25f, kZero = -0.0625f, kDt = 0.5f, kPeriod = 2.0f;
constexpr double kLow = 0.375;

// The constants both the update and the layout read.
void plant_shared() {
    ImagePlanter()
        .f32(Hud::kAlphaScale, kK255)
        .f32(Hud::kFlashTime, kFlashTime)
        .f32(Hud::kHalf, kHalf)
        .f32(Hud::kZero, kZero);
}

class HudPanels : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        plant_shared();
        ImagePlanter().f32(Hud::kBlinkPeriod, kPeriod).f64(Hud::kLowHealth, kLow);
        wrf(Hud::kFrameTime, kDt);
        tracked_ = std::make_unique<FakeFn>(0x000D3440, 0);
        tracked_->args(1).body([this](const FakeCall&) { g_eax = tracked_al_; });
        current_ = std::make_unique<FakeFn>(0x000D3010, 0);
        current_->args(1).body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(now_); });
        max_ = std::make_unique<FakeFn>(0x000D3080, 0);
        max_->args(1).body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(max_value_); });
        bar_ = std::make_unique<FakeFn>(0x000CBA90, 0);
        bar_->args(5);
        layout_ = std::make_unique<FakeFn>(0x000CBDE0, 0);
        layout_->args(1);
    }
    void run(uint32_t i, uint32_t quiet) const {
        GuestCall(0x000CD650).args({i, quiet}).pops(0).result(Result::None).run();
    }
    void clear() const {
        for (FakeFn* f : {tracked_.get(), current_.get(), max_.get(), bar_.get(), layout_.get()}) f->calls.clear();
    }
    static uint32_t colour(uint32_t i, uint32_t n) { return rd32(Hud::item(2 + i, n) + MenuElement::kColour); }
    std::unique_ptr<FakeFn> tracked_, current_, max_, bar_, layout_;
    uint32_t tracked_al_ = 1;
    int32_t now_ = 0, max_value_ = 100;
};

TEST_F(HudPanels, UntrackedEntryOnlyHidesItsPanel) {
    for (uint32_t al : {0u, 0x100u}) {
        clear();
        tracked_al_ = al;
        wr8(Hud::kShowFlags + 2 + 7, 1);
        run(7, 0);
        EXPECT_EQ(rd8(Hud::kShowFlags + 9), 0);
        EXPECT_EQ(tracked_->calls.size(), 2u);
        EXPECT_TRUE(current_->calls.empty());
        EXPECT_TRUE(layout_->calls.empty());
    }
    tracked_al_ = 0x201;  // the low byte alone
    run(7, 0);
    EXPECT_EQ(rd8(Hud::kShowFlags + 9), 1);
    EXPECT_EQ(layout_->calls.size(), 1u);
}

TEST_F(HudPanels, HurtFlashAndTimers) {
    struct Case {
        int32_t old_value, now;
        uint32_t quiet;
        float alert, flash, alert_after, flash_after;
    } cases[] = {
        {50, 40, 0, -1.0f, -1.0f, -1.0f, kFlashTime - kDt},   // a drop starts the flash
        {50, 40, 0x100, -1.0f, -1.0f, -1.0f, kFlashTime - kDt},  // quiet's low byte is 0
        {50, 40, 1, -1.0f, -1.0f, -1.0f, -1.0f},              // quiet
        {50, 40, 0, 1.0f, -1.0f, 0.5f, -1.0f},                // during the alert
        {50, 40, 0, kZero, -1.0f, kZero, kFlashTime - kDt},   // the alert at the zero has ended
        {40, 40, 0, -1.0f, 3.0f, -1.0f, 2.5f},                // no drop: a running flash runs down
        {40, 50, 0, -1.0f, -1.0f, -1.0f, -1.0f},              // a rise
    };
    const uint32_t i = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.now << " " << c.quiet << " " << c.alert);
        clear();
        wr32(Hud::panel_current(i), static_cast<uint32_t>(c.old_value));
        now_ = c.now;
        wrf(Hud::alert_timer(i), c.alert);
        wrf(Hud::flash_timer(i), c.flash);
        run(i, c.quiet);
        EXPECT_EQ(rdf(Hud::alert_timer(i)), c.alert_after);
        EXPECT_EQ(rdf(Hud::flash_timer(i)), c.flash_after);
        EXPECT_EQ(rd32(Hud::panel_previous(i)), static_cast<uint32_t>(c.old_value));
        EXPECT_EQ(rd32(Hud::panel_current(i)), static_cast<uint32_t>(c.now));
        EXPECT_EQ(rd32(Hud::panel_max(i)), 100u);
        ASSERT_EQ(bar_->calls.size(), 2u);
        for (uint32_t k = 0; k < 2; k++)
            EXPECT_EQ(bar_->calls[k].args,
                      (std::vector<uint32_t>{static_cast<uint32_t>(c.now), static_cast<uint32_t>(c.old_value), 100, 42,
                                             Hud::item(2 + i, k == 0 ? 2 : 1)}));
        ASSERT_EQ(layout_->calls.size(), 1u);
        EXPECT_EQ(layout_->calls[0].args, std::vector<uint32_t>{i});
        EXPECT_GT(layout_->calls[0].seq, bar_->calls[1].seq);
    }
}

TEST_F(HudPanels, ColoursAndAlpha) {
    struct Case {
        int32_t now;
        float clock, alert;
        bool white;
        uint8_t alpha;  // of the fill
    } cases[] = {
        {37, 0.75f, -1.0f, true, 74},     // 37 <= 37.5 and the clock above 0.5
        {38, 0.75f, -1.0f, false, 76},    // not low
        {37, 0.5f, -1.0f, false, 74},     // the clock at the half period
        {10, 0.75f, 1.0f, true, 0xFF},    // during the alert the fill keeps its alpha
    };
    const uint32_t i = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        wr32(Hud::panel_current(i), static_cast<uint32_t>(c.now));
        now_ = c.now;
        wrf(Hud::kBlinkClock, c.clock);
        wrf(Hud::alert_timer(i), c.alert);
        run(i, 0);
        EXPECT_EQ(colour(i, 2) & 0xFFFFFF, c.white ? 0xFFFFFFu : 0x00C747u);
        EXPECT_EQ(colour(i, 1), c.white ? 0xFFFFFFFFu : 0xFF00048Bu);
        EXPECT_EQ(colour(i, 2) >> 24, c.alpha);
    }
}

TEST_F(HudPanels, PeriodBlink) {
    struct Case {
        float period, blink, blink_after;
        bool white;
    } cases[] = {
        {-1.0f, 0.25f, 0.25f, false},   // no period (not above the zero): off
        {kZero, 0.25f, 0.25f, false},
        {4.0f, 1.5f, 1.0f, false},      // above half the period (1.0)
        {4.0f, 1.0f, 0.5f, true},       // at it: white
        {4.0f, 0.25f, -0.25f, true},
        {4.0f, 0.0f, 4.0f, false},      // run out: restarts at the period
        {4.0f, -0.5f, 4.0f, false},
    };
    const uint32_t i = 0;
    wrf(Hud::kBlinkClock, 0.0f);  // no low-health blink
    now_ = 90;
    wr32(Hud::panel_current(i), 90);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.period << " " << c.blink);
        wrf(Hud::blink_period(i), c.period);
        wrf(Hud::panel_blink(i), c.blink);
        run(i, 0);
        EXPECT_EQ(rdf(Hud::panel_blink(i)), c.blink_after);
        EXPECT_EQ(colour(i, 1), c.white ? 0xFFFFFFFFu : 0xFF00048Bu);
    }
}

// Panel 7 is the last of the eight; a panel past them changes nothing and
// asks the level status nothing (its place, component and globals do not
// exist), with one line for the two routines.
TEST_F(HudPanels, PanelsPastTheEightAreIgnored) {
    now_ = 90;
    run(7, 0);
    EXPECT_EQ(rd8(Hud::kShowFlags + 9), 1);
    EXPECT_EQ(static_cast<int32_t>(rd32(Hud::panel_current(7))), 90);
    ASSERT_EQ(layout_->calls.size(), 1u);
    EXPECT_EQ(layout_->calls[0].args, std::vector<uint32_t>{7});
    clear();
    testing::internal::CaptureStderr();
    {
        g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;  // GuestCall's own poison is no change
        GuestSnapshot before;
        run(8, 0);
        layout_.reset();  // the real layout
        GuestCall(0x000CBDE0).args({8}).pops(0).result(Result::None).run();
        EXPECT_EQ(before.changes({{0x0119F000, 0x011A0000}}, false), "");
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(tracked_->calls.empty());
    EXPECT_EQ(err.find("[HUD] panel 8 outside 0-7"), err.rfind("[HUD]")) << err;
    EXPECT_NE(err.find("[HUD] panel 8 outside 0-7"), std::string::npos) << err;
}

class PanelLayout : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        plant_shared();
        ImagePlanter()
            .f32(Hud::kOne, 1.25f)
            .f32(0x170580, 0.5f)    // hand-over share: V = 0.5 x 2 = 1
            .f32(Hud::kAlertTime, 2.0f)
            .f32(0x171338, 0.25f)   // pop-in share: 0.25 x 2
            .f32(0x1707E4, 8.0f)    // pop-in shift
            .f32(0x17B588, 16.0f)   // pop-in shrink
            .cstr(0x17B5F4, "Aa")
            .cstr(0x17B58C, "Kk");
        for (uint32_t n = 0; n < 114; n++) wr32(Hud::picture(n), 0xC000 + n);
        name_ = std::make_unique<FakeFn>(0x000D2FA0, 0);
        name_->args(1).body([this](const FakeCall&) { g_eax = name_text_; });
    }
    void text(const char* t) {
        name_text_ = heap(8, 4);  // a copy: names are compared by their text
        uint32_t k = 0;
        for (; t[k] != 0; k++) wr8(name_text_ + k, static_cast<uint8_t>(t[k]));
        wr8(name_text_ + k, 0);
    }
    std::unique_ptr<FakeFn> name_;
    uint32_t name_text_ = 0;
};

TEST_F(PanelLayout, PicturesByName) {
    const uint32_t i = 6, c = 8;
    struct Case {
        const char* name;
        float alert;
        uint32_t normal, overlay;  // pictures
    } cases[] = {
        {"Aa", -1.0f, 0xC000 + 30, 0xC000 + 31}, {"Aa", 0.5f, 0xC000 + 30, 0xC000 + 32},
        {"Kk", -1.0f, 0xC000 + 60, 0xC000 + 61}, {"Zz", -1.0f, 0xEE, 0xEF},  // unknown: kept
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        text(k.name);
        wr32(Hud::item(c, 3) + MenuElement::kPicture, 0xEE);
        wr32(Hud::item(c, 4) + MenuElement::kPicture, 0xEF);
        wrf(Hud::alert_timer(i), k.alert);
        GuestCall(0x000CBDE0).args({i}).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(Hud::item(c, 3) + MenuElement::kPicture), k.normal);
        EXPECT_EQ(rd32(Hud::item(c, 4) + MenuElement::kPicture), k.overlay);
    }
    // No name: nothing at all.
    name_text_ = 0;
    wr32(Hud::item(c, 4) + MenuElement::kX, 0x1234);
    GuestCall(0x000CBDE0).args({i}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(Hud::item(c, 4) + MenuElement::kX), 0x1234u);
    EXPECT_EQ(rd32(Hud::item(c, 3) + MenuElement::kPicture), 0xEEu);
}

// The places of the first and the last panel.
TEST_F(PanelLayout, FirstAndLastPanelPlaces) {
    text("Aa");
    const struct {
        uint32_t i;
        int32_t x, y;
    } cases[] = {{0, 552, 28}, {7, 360, 92}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.i);
        wrf(Hud::alert_timer(k.i), -1.0f);
        GuestCall(0x000CBDE0).args({k.i}).pops(0).result(Result::None).run();
        const uint32_t overlay = Hud::item(2 + k.i, 4);
        EXPECT_EQ(static_cast<int32_t>(rd32(overlay + MenuElement::kX)), k.x);
        EXPECT_EQ(static_cast<int32_t>(rd32(overlay + MenuElement::kY)), k.y);
        EXPECT_EQ(rd32(Hud::item(2 + k.i, 3) + MenuElement::kPicture), 0xC000u + 30);
    }
}

TEST_F(PanelLayout, AlertAndHurtFlash) {
    const uint32_t i = 6, c = 8;
    text("Aa");
    struct Case {
        float alert, flash;
        int32_t x, y, size;
        uint8_t others, normal, overlay;  // alphas of items 0 to 2, 3 and 4
    } cases[] = {
        {1.25f, -1.0f, 424 - 4, 92 - 4, 56, 0, 0, 150},  // pop-in: s = 0.5
        {1.0f, -1.0f, 424, 92, 64, 0, 0, 250},           // at V: s = 0
        {0.5f, -1.0f, 424, 92, 64, 150, 150, 100},       // hand-over
        {-1.0f, 1.5f, 424, 92, 64, 0x77, 100, 150},      // hurt flash, first half
        {-1.0f, 1.0f, 424, 92, 64, 0x77, 0, 250},
        {-1.0f, 0.25f, 424, 92, 64, 0x77, 200, 50},      // second half
        {-1.0f, 0.0f, 424, 92, 64, 0x77, 255, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.alert << " " << k.flash);
        for (uint32_t n = 0; n < 5; n++) wr32(Hud::item(c, n) + MenuElement::kColour, 0x77FFFFFF);
        wrf(Hud::alert_timer(i), k.alert);
        wrf(Hud::flash_timer(i), k.flash);
        GuestCall(0x000CBDE0).args({i}).pops(0).result(Result::None).run();
        const uint32_t overlay = Hud::item(c, 4);
        EXPECT_EQ(static_cast<int32_t>(rd32(overlay + MenuElement::kX)), k.x);
        EXPECT_EQ(static_cast<int32_t>(rd32(overlay + MenuElement::kY)), k.y);
        EXPECT_EQ(static_cast<int32_t>(rd32(overlay + MenuElement::kW)), k.size);
        EXPECT_EQ(static_cast<int32_t>(rd32(overlay + MenuElement::kH)), k.size);
        for (uint32_t n = 0; n < 3; n++) EXPECT_EQ(rd8(Hud::item(c, n) + 0x23), k.others) << n;
        EXPECT_EQ(rd8(Hud::item(c, 3) + 0x23), k.normal);
        EXPECT_EQ(rd8(overlay + 0x23), k.overlay);
    }
}

}  // namespace
