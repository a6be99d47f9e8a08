// The coloured popup's start by kind (0 to 3, past 3 and a negative kind)
// and its animation on each side of its half time and of the zero; the
// gain segment on a rise, a fall and a standing value at alpha 10 and 9;
// the special-move name's animation.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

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

constexpr uint32_t kTexts = 0x00600000;

class HudExperience : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        strings_ = std::make_unique<FakeFn>(0x0003FA60, 4);
        strings_->body([](const FakeCall& c) { g_eax = kTexts + 2 * c.arg(0); });
    }
    static uint32_t item(uint32_t n) { return Hud::item(1, n); }
    std::unique_ptr<FakeFn> strings_;
};

TEST_F(HudExperience, KindPopupStart) {
    ImagePlanter().f32(Hud::kKindPopupTime, 2.75f);
    struct Case {
        uint32_t kind, colour, id;  // id 0: unchanged
    } cases[] = {
        {0, 0xFF3E6E66, 450}, {1, 0xFFC1C5B9, 451}, {2, 0xFF5175A7, 452},
        {3, 0xFF383994, 453}, {4, 0x12345678, 0},   {0xFFFFFFFF, 0x12345678, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        strings_->calls.clear();
        wrf(Hud::kKindPopupTimer, -1.0f);
        wr8(item(10) + MenuElement::kOn, 0);
        wr8(item(14) + MenuElement::kOn, 0);
        wr32(item(14) + MenuElement::kColour, 0x12345678);
        wr32(item(14) + MenuElement::kText, 0xABCD);
        GuestCall(0x000CB9D0).args({c.kind}).pops(0).result(Result::None).run();
        EXPECT_EQ(rdf(Hud::kKindPopupTimer), 2.75f);
        EXPECT_EQ(rd8(item(10) + MenuElement::kOn), 1u);
        EXPECT_EQ(rd8(item(14) + MenuElement::kOn), 1u);
        EXPECT_EQ(rd32(item(14) + MenuElement::kColour), c.colour);
        if (c.id == 0) {
            EXPECT_TRUE(strings_->calls.empty());
            EXPECT_EQ(rd32(item(14) + MenuElement::kText), 0xABCDu);
        } else {
            ASSERT_EQ(strings_->calls.size(), 1u);
            EXPECT_EQ(strings_->calls[0].arg(0), c.id);
            EXPECT_EQ(strings_->calls[0].ecx, 0x3A7B44u);
            EXPECT_EQ(rd32(item(14) + MenuElement::kText), kTexts + 2 * c.id);
        }
    }
}

TEST_F(HudExperience, GainSegment) {
    const uint32_t seg = item(2);
    struct Case {
        int32_t value, previous;
        uint8_t on, alpha;
        uint8_t on_after, alpha_after;
        uint32_t h, y, colour;
    } cases[] = {
        {100, 50, 0, 0x40, 1, 0xFF, 22, 333, 0xFFFFFFFF},  // 43.5 - 21.75 truncated each
        {200, 0, 0, 0x40, 1, 0xFF, 87, 333, 0xFFFFFFFF},
        {50, 9990, 1, 0x40, 0, 0x40, 7, 8, 0x40345600},     // a wrap: hidden
        {50, 50, 1, 10, 1, 0, 7, 8, 0x00345600},
        {50, 50, 1, 9, 0, 9, 7, 8, 0x09345600},
        {50, 50, 0, 0x40, 0, 0x40, 7, 8, 0x40345600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.previous << " " << int{c.alpha});
        wr32(seg + MenuElement::kH, 7);
        wr32(seg + MenuElement::kY, 8);
        wr8(seg + MenuElement::kOn, c.on);
        wr32(seg + MenuElement::kColour, (static_cast<uint32_t>(c.alpha) << 24) | 0x345600u);
        GuestCall(0x000CBD60)
            .args({static_cast<uint32_t>(c.value), static_cast<uint32_t>(c.previous), 200, 87, 333, seg})
            .pops(0)
            .result(Result::None)
            .run();
        EXPECT_EQ(rd8(seg + MenuElement::kOn), c.on_after);
        EXPECT_EQ(rd8(seg + MenuElement::kColour + 3), c.alpha_after);
        EXPECT_EQ(rd32(seg + MenuElement::kH), c.h);
        EXPECT_EQ(rd32(seg + MenuElement::kY), c.y);
        EXPECT_EQ(rd32(seg + MenuElement::kColour), c.colour);
    }
}

class PopupAnimation : public HudExperience {
protected:
    void SetUp() override {
        HudExperience::SetUp();
        ImagePlanter()
            .f32(Hud::kHalf, 0.25f)
            .f32(Hud::kOne, 1.25f)
            .f32(Hud::kZero, -0.0625f)
            .f32(Hud::kAlphaScale, 200.0f)
            .f32(Hud::kKindPopupTime, 8.0f)
            .f32(Hud::kPopupIconSize, 48.0f)
            .f32(Hud::kPopupIconX, 40.5f)
            .f32(Hud::kPopupIconY, 300.25f)
            .f32(Hud::kPopupTextX, 90.5f)
            .f32(Hud::kPopupTextSlide, 20.0f)
            .f32(Hud::kPopupTextY, 290.75f)
            .f32(Hud::kMovePopupTime, 6.0f)
            .f32(Hud::kMoveTextX, 120.5f)
            .f32(Hud::kMoveTextSlideX, 10.0f)
            .f32(Hud::kMoveTextY, 370.5f)
            .f32(Hud::kMoveTextSlideY, -4.0f);
        wrf(Hud::kFrameTime, 0.5f);
    }
    static void reset(uint32_t n) {
        wr8(item(n) + MenuElement::kOn, 7);
        wr32(item(n) + MenuElement::kColour, 0x77000000);
        for (uint32_t f : {MenuElement::kX, MenuElement::kY, MenuElement::kW, MenuElement::kH}) wr32(item(n) + f, 0x99);
    }
    struct Look {
        uint8_t on, alpha;
        uint32_t x, y, w, h;
    };
    static void expect(uint32_t n, const Look& l) {
        SCOPED_TRACE(n);
        EXPECT_EQ(rd8(item(n) + MenuElement::kOn), l.on);
        EXPECT_EQ(rd8(item(n) + MenuElement::kColour + 3), l.alpha);
        EXPECT_EQ(rd32(item(n) + MenuElement::kX), l.x);
        EXPECT_EQ(rd32(item(n) + MenuElement::kY), l.y);
        EXPECT_EQ(rd32(item(n) + MenuElement::kW), l.w);
        EXPECT_EQ(rd32(item(n) + MenuElement::kH), l.h);
    }
};

TEST_F(PopupAnimation, KindPopup) {
    constexpr Look kUntouched{7, 0x77, 0x99, 0x99, 0x99, 0x99};
    struct Case {
        float t, t_after;
        Look text, icon;  // the running popup leaves the icon's on byte alone
    } cases[] = {
        {-0.0625f, -0.0625f, kUntouched, kUntouched},                              // at the zero: nothing
        {0.25f, 0.0f, {0, 0x77, 0x99, 0x99, 0x99, 0x99}, {0, 0x77, 0x99, 0x99, 0x99, 0x99}},  // runs out
        {0.5f, 0.0f, {1, 0, 65, 290, 0x99, 0x99}, {7, 0, 32, 379, 64, 64}},      // 0 is above the zero
        {3.5f, 3.0f, {1, 255, 85, 285, 0x99, 0x99}, {7, 255, 34, 294, 72, 72}},  // first half
        {2.5f, 2.0f, {1, 255, 85, 285, 0x99, 0x99}, {7, 255, 40, 300, 48, 48}},  // at the half
        {1.5f, 1.0f, {1, 100, 75, 290, 0x99, 0x99}, {7, 100, 32, 379, 64, 64}},  // second half
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        reset(10);
        reset(14);
        wrf(Hud::kKindPopupTimer, c.t);
        GuestCall(0x000CD2A0).pops(0).result(Result::None).run();
        EXPECT_EQ(rdf(Hud::kKindPopupTimer), c.t_after);
        expect(14, c.text);
        expect(10, c.icon);
    }
}

TEST_F(PopupAnimation, MoveName) {
    struct Case {
        float t, t_after;
        Look name;
    } cases[] = {
        {-0.0625f, -0.0625f, {0, 0x77, 0x99, 0x99, 0x99, 0x99}},
        {0.25f, 0.0f, {0, 0x77, 0x99, 0x99, 0x99, 0x99}},
        {2.5f, 2.0f, {1, 255, 115, 368, 0x99, 0x99}},
        {2.0f, 1.5f, {1, 255, 115, 368, 0x99, 0x99}},  // at W
        {1.25f, 0.75f, {1, 100, 113, 373, 0x99, 0x99}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        reset(15);
        wrf(Hud::kMovePopupTimer, c.t);
        GuestCall(0x000CD570).pops(0).result(Result::None).run();
        EXPECT_EQ(rdf(Hud::kMovePopupTimer), c.t_after);
        expect(15, c.name);
    }
}

}  // namespace
