// The coloured popup's start by kind (0 to 3, past 3 and a negative kind)
// and its animation on each side of its half time and of the zero; the
// gain segment on a rise, a fall and a standing value at alpha 10 and 9;
// the special-move name's start (the move bounds, owned or not, by hero)
// and animation; the component 1 update: experience
// below and at the top level, the bar, the level-up start and pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "guest/app/game_progress.h"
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

// Runs the experience routines of component 1 one at a time over planted constants and compares
// the item fields, timers and faked calls they leave behind. HudExperience fakes the string
// lookup, PopupAnimation adds the constants and the frame time the popups step by, and
// ExperienceUpdate adds the hero and fakes the popups, the dial and the gain segment, so that the
// component's update is seen apart from them. Guest memory and call lists last through a whole
// test, so a case loop has to set again what it checks before each call.
constexpr uint32_t kTexts = 0x00600000;

class HudExperience : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        strings_ = std::make_unique<FakeFn>(0x0003FA60, 4);
        // The answer encodes the id asked for: id 450 gives 0x600000 + 900 = 0x600384. A text
        // field can then be checked against the id without any real string in memory.
        strings_->body([](const FakeCall& c) { g_eax = kTexts + 2 * c.arg(0); });
    }
    static uint32_t item(uint32_t n) { return Hud::item(1, n); }
    std::unique_ptr<FakeFn> strings_;
};

// A kind outside 0 to 3 still starts the timer and turns both items on; only the colour and the
// text keep what they had. 0xFFFFFFFF is -1 as a signed kind and must end the same way as 4.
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
        // The timer, both on bytes, the colour and the text start at values that a successful
        // start does not give, so a store that is left out shows up, as does one made for an
        // unknown kind.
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

// On a rise the height is the difference of two bar heights, each truncated first: 100 of 200 over
// a length of 87 is 43.5, so 43, and 50 is 21.75, so 21, which leaves 22. A standing value fades a
// segment that is on by 10 a call: alpha 10 goes to 0 and stays on, while alpha 9 is too small for
// a step and turns it off. A fall turns it off with its alpha, height and top unchanged.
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
        // The low three bytes are set to 0x345600 to show that the fade changes the alpha byte
        // alone, while a rise replaces the whole colour with 0xFFFFFFFF.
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

// The checks run in order: the move's range, then ownership, then the name. Only the low byte of
// the ownership answer counts, so 0xFFFFFF00 is not owned and 0x80 is. Hero 4 passes both checks,
// so the timer starts although no text is looked up.
TEST_F(HudExperience, MoveNameStart) {
    ImagePlanter().f32(Hud::kMovePopupTime, 5.5f);
    // Each move has a row of four words, picked by the hero's number, and the planted id names
    // both: move 27 for hero 1 is 1000 + 270 + 1 = 1271. Row and column mistakes therefore give
    // different ids.
    for (uint32_t m = 0; m < 40; m++)
        for (uint32_t w = 0; w < 4; w++) ImagePlanter().u32(Hud::kMoveNames + 16 * m + 4 * w, 1000 + 10 * m + w);
    FakeFn current(0x000D2310, 0);
    FakeFn owns(0x0009CAB0, 4);
    uint32_t answer = 1;
    // The answer is captured by reference, so each case has to set it before the guest call.
    owns.body([&](const FakeCall&) { g_eax = answer; });
    struct Case {
        uint32_t move, hero, owned;
        uint32_t id;  // 0: no name
        bool timer;
    } cases[] = {
        {26, 1, 1, 0, false},   {27, 1, 1, 1271, true}, {35, 2, 1, 1352, true}, {36, 1, 1, 0, false},
        {30, 3, 1, 1303, true}, {30, 3, 0xFFFFFF00, 0, false}, {30, 3, 0x80, 1303, true},
        {30, 4, 1, 0, true},  // no name word for hero 4: the last text stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.move << " " << c.hero << " " << c.owned);
        strings_->calls.clear();
        owns.calls.clear();
        current.returns_eax(c.hero);
        answer = c.owned;
        wrf(Hud::kMovePopupTimer, -1.0f);
        wr32(item(15) + MenuElement::kText, 0xABCD);
        GuestCall(0x000CCB30).args({c.move}).pops(0).result(Result::None).run();
        // Moves 27 and 35 are both inside the range. Outside it the ownership routine must not be
        // called at all, hence the expected count of 0.
        const bool in_range = c.move >= 27 && c.move <= 35;
        ASSERT_EQ(owns.calls.size(), in_range ? 1u : 0u);
        if (in_range) {
            EXPECT_EQ(owns.calls[0].ecx, app::GameProgress::hero_upgrades(c.hero));
            EXPECT_EQ(owns.calls[0].arg(0), c.move);
        }
        EXPECT_EQ(rdf(Hud::kMovePopupTimer), c.timer ? 5.5f : -1.0f);
        if (c.id == 0) {
            EXPECT_TRUE(strings_->calls.empty());
            EXPECT_EQ(rd32(item(15) + MenuElement::kText), 0xABCDu);
        } else {
            ASSERT_EQ(strings_->calls.size(), 1u);
            EXPECT_EQ(strings_->calls[0].arg(0), c.id);
            EXPECT_EQ(rd32(item(15) + MenuElement::kText), kTexts + 2 * c.id);
        }
    }
}

// Gives the popups constants whose products can be followed by hand. The half is 0.25 and the one
// is 1.25, so a routine using a fixed 0.5 or 1 in place of the planted value would miss the
// expected numbers. The zero is negative, which makes a timer of exactly 0 count as still running.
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
    // Fills the item with marks: on is 7, which is neither off nor the 1 a popup writes, alpha is
    // 0x77 and the rectangle words are 0x99. Where a case expects one of these, the routine must
    // have left the field alone.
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
        // The alpha is the colour's top byte, at offset 3 in little-endian order.
        EXPECT_EQ(rd8(item(n) + MenuElement::kColour + 3), l.alpha);
        EXPECT_EQ(rd32(item(n) + MenuElement::kX), l.x);
        EXPECT_EQ(rd32(item(n) + MenuElement::kY), l.y);
        EXPECT_EQ(rd32(item(n) + MenuElement::kW), l.w);
        EXPECT_EQ(rd32(item(n) + MenuElement::kH), l.h);
    }
};

// The timer is stepped by 0.5 first and the look follows from the new value. The halves meet at 8
// * 0.25 = 2, and 2 itself belongs to the first half: alpha is 255, not 200. With 3 left the icon
// is 48 * 1.5 = 72 wide and moves back by 24 * 0.25 = 6, from 40.5 to 34.5, stored as 34. With 1
// left the fraction is 1 / 2, so alpha is 200 * 0.5 = 100 and the text's x is 90.5 - 20 * (1.25 -
// 0.5) = 75.5, stored as 75.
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

// Unlike the kind popup, a name at rest has its on byte cleared on each call, even when the timer
// is not stepped. W is 6 * 0.25 = 1.5, and the value at W still has full alpha. With 0.75 left the
// fraction is 0.5: alpha 100, x 120.5 - 10 * 0.75 = 113, and y 370.5 + 4 * 0.75 = 373.5, stored as
// 373, since the planted y slide is negative.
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

// Isolates the component 1 update: the hero, the level bounds, the sound, the gain segment, the
// dial and both popups are fakes, so the item fields read here are written by the update itself.
class ExperienceUpdate : public PopupAnimation {
protected:
    static constexpr uint32_t kHero = 0x00500000;
    void SetUp() override {
        PopupAnimation::SetUp();
        ImagePlanter()
            .f32(Hud::kExperienceBarLength, 170.0f)
            .f32(Hud::kLevelUpTime, 3.0f)
            .f64(Hud::kLevelUpBlink, 0.75)
            .f32(Hud::kLevelUpShift, 16.0f)
            .f32(Hud::kLevelUpShrink, 32.0f);
        progress_ = std::make_unique<FakeFn>(0x00098EE0, 0);
        progress_->returns_eax(kHero);
        start_ = std::make_unique<FakeFn>(0x0009D6D0, 0);
        next_ = std::make_unique<FakeFn>(0x0009D6A0, 0);
        sound_ = std::make_unique<FakeFn>(0x000C3640, 0);
        sound_->args(6);
        segment_ = std::make_unique<FakeFn>(0x000CBD60, 0);
        segment_->args(6);
        // The three fakes share one list, which keeps the order between them; their separate call
        // lists are not compared for that. The name is copied into a string held by the body, as
        // the loop variable ends with each pass.
        for (auto [fake, address, name] : {std::tuple{&popup_, 0x000CD2A0u, "popup"},
                                           std::tuple{&dial_, 0x000CF910u, "dial"},
                                           std::tuple{&move_, 0x000CD570u, "move"}}) {
            *fake = std::make_unique<FakeFn>(address, 0);
            (*fake)->body([this, n = std::string(name)](const FakeCall&) { order_.push_back(n); });
        }
    }
    // The banked total is added to the experience before the level's start is taken off, and the
    // byte at 0x07C asks for a level-up.
    void hero(int32_t level, float experience, int32_t banked, uint8_t level_up) {
        wr32(kHero + app::HeroProgress::kLevel, static_cast<uint32_t>(level));
        wrf(kHero + app::HeroProgress::kExperience, experience);
        wr32(kHero + app::LevelStatus::kHeroBankedTotal, static_cast<uint32_t>(banked));
        wr8(kHero + 0x07C, level_up);
    }
    std::unique_ptr<FakeFn> progress_, start_, next_, sound_, segment_, popup_, dial_, move_;
    std::vector<std::string> order_;
};

// The shown value is the truncated experience plus the banked total less the level's start: 120 +
// 30 - 100 = 50. It fills 50 / 200 * 170 = 42.5, so 42, and the top is 405 - 42 = 363. From level
// 9 on the total is taken modulo 10000 instead: 19345 gives 9345. An empty span or a negative
// value gives height 0 with the top at 405.
TEST_F(ExperienceUpdate, ShownAndBar) {
    struct Case {
        int32_t level;
        float experience;
        int32_t banked, start, next;
        int32_t span, shown, h, top;
    } cases[] = {
        {3, 120.75f, 30, 100, 300, 200, 50, 42, 363},
        {8, 150.5f, 30, 100, 100, 0, 80, 0, 405},         // the last level below the top, no span
        {3, 10.0f, 0, 100, 300, 200, -90, 0, 405},        // below the level's start
        {9, 12345.5f, 7000, 0, 0, 10000, 9345, 158, 247},  // the top level wraps
        {10, -5.5f, 0, 0, 0, 10000, -5, 0, 405},           // a signed remainder
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.experience);
        start_->calls.clear();
        next_->calls.clear();
        segment_->calls.clear();
        order_.clear();
        start_->returns_eax(static_cast<uint32_t>(c.start));
        next_->returns_eax(static_cast<uint32_t>(c.next));
        hero(c.level, c.experience, c.banked, 0);
        // The old shown value must be moved to the previous one before the new one is stored,
        // since the segment compares the two.
        wr32(Hud::kExperienceShown, 77);
        // A timer below the zero keeps the level-up pictures from running in these cases.
        wrf(Hud::kLevelUpTimer, -1.0f);
        GuestCall(0x000CF9A0).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(Hud::kExperiencePrevious), 77u);
        EXPECT_EQ(static_cast<int32_t>(rd32(Hud::kExperienceShown)), c.shown);
        EXPECT_EQ(static_cast<int32_t>(rd32(Hud::kExperienceSpan)), c.span);
        // Levels 9 and up have no bounds to ask for, so neither routine may be called.
        const size_t levels = c.level < 9 ? 1 : 0;
        ASSERT_EQ(start_->calls.size(), levels);
        ASSERT_EQ(next_->calls.size(), levels);
        if (levels != 0) {
            EXPECT_EQ(start_->calls[0].ecx, kHero);
            EXPECT_EQ(next_->calls[0].ecx, kHero);
        }
        EXPECT_EQ(static_cast<int32_t>(rd32(item(1) + MenuElement::kH)), c.h);
        EXPECT_EQ(static_cast<int32_t>(rd32(item(1) + MenuElement::kY)), c.top);
        ASSERT_EQ(segment_->calls.size(), 1u);
        // The segment gets the bar's new top as its own position, so the gain is placed from
        // there. Its length is 87 here even though the bar's planted length is 170.
        EXPECT_EQ(segment_->calls[0].args,
                  (std::vector<uint32_t>{static_cast<uint32_t>(c.shown), 77, static_cast<uint32_t>(c.span), 87,
                                         static_cast<uint32_t>(c.top), item(2)}));
        EXPECT_EQ(order_, (std::vector<std::string>{"popup", "dial", "move"}));
        EXPECT_TRUE(sound_->calls.empty());
    }
}

// The flag is cleared by the update that answers it, so one level-up plays one sound. 0x3F800000
// is the float 1.0.
TEST_F(ExperienceUpdate, LevelUp) {
    hero(3, 120.0f, 0, 1);
    start_->returns_eax(100);
    next_->returns_eax(300);
    for (uint32_t n = 11; n <= 13; n++) wr8(item(n) + MenuElement::kOn, 0);
    GuestCall(0x000CF9A0).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(kHero + 0x07C), 0u);
    ASSERT_EQ(sound_->calls.size(), 1u);
    EXPECT_EQ(sound_->calls[0].args, (std::vector<uint32_t>{2735, 0x3F800000, 0, 0, 0x3F800000, 0}));
    for (uint32_t n = 11; n <= 13; n++) EXPECT_EQ(rd8(item(n) + MenuElement::kOn), 1u) << n;
    // The timer starts at 3 and is stepped in the same call, which leaves 2.5.
    EXPECT_EQ(rdf(Hud::kLevelUpTimer), 2.5f);
    // With 2.5 left the opening part s is 2.5 - 1.75 = 0.75. Item 11 gets 200 * (1.25 - 0.75) =
    // 100, and item 13 gets 200 * 0.75 = 150, x 7 - 16 * 0.75 = -5 and width 128 - 32 * 0.75 =
    // 104.
    EXPECT_EQ(rd8(item(11) + MenuElement::kColour + 3), 100u);
    EXPECT_EQ(rd8(item(13) + MenuElement::kColour + 3), 150u);
    EXPECT_EQ(static_cast<int32_t>(rd32(item(13) + MenuElement::kX)), -5);
    EXPECT_EQ(rd32(item(13) + MenuElement::kW), 104u);

    // The pictures by the timer: q = 3 - 1.25, the blink's period 0.75.
    struct Case {
        float timer, after;
        uint8_t a11, a12, a13;
        uint32_t x13, y13, w13;  // 0x99: untouched
    } cases[] = {
        {-0.0625f, -0.0625f, 255, 0x77, 0, 0x99, 0x99, 0x99},  // at the zero
        {0.25f, -0.25f, 255, 0x77, 0, 0x99, 0x99, 0x99},       // runs out
        {2.5f, 2.0f, 200, 200, 50, 3, 263, 120},               // opening, s = 0.25
        {2.25f, 1.75f, 250, 250, 0, 7, 267, 128},              // at q
        {2.0f, 1.5f, 250, 250, 0, 0x99, 0x99, 0x99},           // blinking, r = 0
        {1.625f, 1.125f, 50, 50, 0, 0x99, 0x99, 0x99},         // r = 0.375
        {0.75f, 0.25f, 0, 0, 0, 0x99, 0x99, 0x99},             // r = 0.25, the half
        {0.625f, 0.125f, 200, 0, 0, 0x99, 0x99, 0x99},         // below the half: item 12 off
    };
    // With the flag clear the update does not restart the timer, so each case keeps the timer it
    // sets.
    hero(3, 120.0f, 0, 0);
    // Here r is the remaining time modulo 0.75: 1.125 leaves 0.375. Item 13 is placed only while
    // opening, q included, and the blink merely holds its alpha at 0. Item 12 goes dark by the
    // time left, not by r: with 1.5 left r is 0 and it still shows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timer);
        for (uint32_t n = 11; n <= 13; n++) reset(n);
        wrf(Hud::kLevelUpTimer, c.timer);
        GuestCall(0x000CF9A0).pops(0).result(Result::None).run();
        // A timer that runs out keeps its negative rest, -0.25 here, where the two popups store 0.
        EXPECT_EQ(rdf(Hud::kLevelUpTimer), c.after);
        EXPECT_EQ(rd8(item(11) + MenuElement::kColour + 3), c.a11);
        EXPECT_EQ(rd8(item(12) + MenuElement::kColour + 3), c.a12);
        EXPECT_EQ(rd8(item(13) + MenuElement::kColour + 3), c.a13);
        EXPECT_EQ(rd32(item(13) + MenuElement::kX), c.x13);
        EXPECT_EQ(rd32(item(13) + MenuElement::kY), c.y13);
        EXPECT_EQ(rd32(item(13) + MenuElement::kW), c.w13);
        EXPECT_EQ(rd32(item(13) + MenuElement::kH), c.w13);
    }
}

}  // namespace
