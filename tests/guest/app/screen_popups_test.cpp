// Screen popups: the reset; one record's ageing (the end of its time at 5
// and 6, the mode-0 rise and fade on both sides of the half life, the
// mode-3 pulse turning at 10 and 0, a static mode); the update of every
// active record with the count; the draw of one (the projection through
// the view and projection matrices, the clamp at both screen edges, the
// shadow then the text) and the choice of the records drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/app/menu_element.h"
#include "guest/app/screen_popups.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::ScreenPopup;
using app::TextState;

namespace VAVODO_TEST_FILE {

// Exercises the popup routines from the bottom up: the reset of the table, the ageing of one
// record, the pass that ages the active ones and keeps the count, the draw of one, and the pass
// that picks which to draw. Both passes are run with the single-record routine faked, so their
// choice of records is tested apart from its effect; one more test runs the ageing pass for real.
// ScreenPopups plants its own float constants, and PopupDraw adds matrices and fakes for the text
// calls. The numbers are exact in binary, which lets heights be compared for equality.
constexpr float kRise = 12.5f, kRise3 = 6.25f, kF3 = 2.5f, kF4 = 10.0f, kA = 200.5f;

class ScreenPopups : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(ScreenPopup::kRiseFade, kRise)
            .f32(ScreenPopup::kRisePulse, kRise3)
            .f32(ScreenPopup::kPulseScale, kF3)
            .f32(ScreenPopup::kPulseScale2, kF4)
            .f32(ScreenPopup::kFadeScale, kA);
    }
    // The record goes in ECX and the callee removes the one 4-byte argument. t is signed: a
    // negative time lengthens the popup's life.
    static void age(uint32_t p, int32_t t) {
        GuestCall(0x000C9DC0).ecx(p).args({static_cast<uint32_t>(t)}).pops(4).result(Result::None).run();
    }
    static int32_t word(uint32_t p, uint32_t field) { return static_cast<int32_t>(rd32(p + field)); }
};

TEST_F(ScreenPopups, ResetKeepsTheCount) {
    wr8(ScreenPopup::kActiveCount, 7);
    for (uint32_t n : {0u, 23u}) {
        const uint32_t p = ScreenPopup::record(n);
        // The fill shows how narrow the reset's writes are: one byte of the active flag changes,
        // and of the text just the first unit, which is enough to make it empty.
        for (uint32_t o = 0; o < ScreenPopup::kBytes; o += 4) wr32(p + o, 0x5A5A5A5A);
    }
    GuestCall(0x000C9D80).pops(0).result(Result::None).run();
    for (uint32_t n : {0u, 23u}) {
        const uint32_t p = ScreenPopup::record(n);
        EXPECT_EQ(rd8(p + ScreenPopup::kActive), 0u);
        EXPECT_EQ(rd8(p + 1), 0x5Au);
        EXPECT_EQ(rd16(p + ScreenPopup::kText), 0u);
        EXPECT_EQ(rd16(p + ScreenPopup::kText + 2), 0x5A5Au);
        EXPECT_EQ(rd32(p + ScreenPopup::kRemaining), 0u);
        EXPECT_EQ(rd32(p + ScreenPopup::kColour), 0xFFFFFFFFu);
        EXPECT_EQ(word(p, ScreenPopup::kMode), -1);
        EXPECT_EQ(rd32(p + ScreenPopup::kPulseLevel), 0u);
        EXPECT_EQ(rd32(p + ScreenPopup::kTotal), 0u);
        EXPECT_EQ(rd32(p + ScreenPopup::kPulseStep), 1u);
        EXPECT_EQ(rd32(p + ScreenPopup::kOwner), 0u);
        EXPECT_EQ(rd32(p + ScreenPopup::kStartHeight), 0x5A5A5A5Au);
    }
    EXPECT_EQ(rd32(ScreenPopup::record(24)), 0u);  // nothing past the table
    EXPECT_EQ(rd8(ScreenPopup::kActiveCount), 7u);
}

TEST_F(ScreenPopups, AgeingEndsBelowZero) {
    const uint32_t p = ScreenPopup::record(3);
    struct Case {
        // The popup ends when its time goes below zero: 5 - 5 = 0 is still active, 5 - 6 = -1 ends
        // it, and the negative rest is stored all the same.
        int32_t remaining, t;
        uint8_t active;
    } cases[] = {{5, 5, 1}, {5, 6, 0}, {5, -2, 1}, {0, 0, 1}, {0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.remaining << " " << c.t);
        wr8(p + ScreenPopup::kActive, 1);
        wr32(p + ScreenPopup::kRemaining, static_cast<uint32_t>(c.remaining));
        wr32(p + ScreenPopup::kTotal, 10);
        wr32(p + ScreenPopup::kMode, 0xFFFFFFFF);
        wr32(p + ScreenPopup::kColour, 0x11223344);
        wrf(p + ScreenPopup::kWorldZ, 9.0f);
        age(p, c.t);
        EXPECT_EQ(rd8(p + ScreenPopup::kActive), c.active);
        EXPECT_EQ(word(p, ScreenPopup::kRemaining), c.remaining - c.t);
        // A static popup (the reset mode -1) only counts down.
        EXPECT_EQ(rd32(p + ScreenPopup::kColour), 0x11223344u);
        EXPECT_EQ(rdf(p + ScreenPopup::kWorldZ), 9.0f);
    }
}

TEST_F(ScreenPopups, RiseAndFade) {
    const uint32_t p = ScreenPopup::record(0);
    // total 100, half 50; A = 200.5: int(A) = 200, int(A / 2) = 100.
    struct Case {
        int32_t remaining;
        // Alpha climbs from 55 to 255 in the first half and falls to 0 in the second. Above 50 the
        // cases fit 255 - int(200.5 * (remaining - 50) / 50), so 75 gives 155; below 50 they fit
        // int(200.5 * remaining / 50), so 49 gives 196. Half time itself belongs to the first
        // form, hence the jump from 255 to 196.
        uint8_t alpha;
        float z;  // 2 + elapsed x 12.5 / 100
    } cases[] = {
        {100, 255 - 200, 2.0f}, {75, 255 - 100, 5.125f}, {51, 255 - 4, 8.125f}, {50, 255, 8.25f},
        {49, 196, 8.375f},      {25, 100, 11.375f},      {0, 0, 14.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remaining);
        wr8(p + ScreenPopup::kActive, 1);
        wr32(p + ScreenPopup::kMode, 0);
        wr32(p + ScreenPopup::kTotal, 100);
        // Starts 3 above the target, because the call takes its 3 off before it works out the
        // alpha and the height.
        wr32(p + ScreenPopup::kRemaining, static_cast<uint32_t>(c.remaining + 3));
        wrf(p + ScreenPopup::kStartHeight, 2.0f);
        wr32(p + ScreenPopup::kColour, 0x7F123456);
        age(p, 3);
        EXPECT_EQ(rd8(p + ScreenPopup::kAlpha), c.alpha);
        // The alpha is the top byte of the colour; the planted 0x7F is replaced and the other
        // three bytes stay.
        EXPECT_EQ(rd32(p + ScreenPopup::kColour) & 0xFFFFFF, 0x123456u);
        EXPECT_EQ(rdf(p + ScreenPopup::kWorldZ), c.z);
        EXPECT_EQ(rd8(p + ScreenPopup::kActive), 1u);
    }
}

TEST_F(ScreenPopups, RiseAndPulse) {
    const uint32_t p = ScreenPopup::record(1);
    wr8(p + ScreenPopup::kActive, 1);
    wr32(p + ScreenPopup::kMode, 3);
    // A power of two, so kRise3 / 1024 is exact. The loop's 24 steps of 8 use up 192 of it, and
    // the popup stays alive throughout.
    wr32(p + ScreenPopup::kTotal, 1024);
    wr32(p + ScreenPopup::kRemaining, 1024);
    wrf(p + ScreenPopup::kStartHeight, -1.0f);
    wr32(p + ScreenPopup::kPulseLevel, 0);
    wr32(p + ScreenPopup::kPulseStep, 1);
    // Levels before each step: 0 .. 10, then down from 10 (11 clamped) to 0,
    // then up again from 0 (-1 clamped).
    std::vector<int32_t> before;
    for (int32_t k = 0; k <= 10; k++) before.push_back(k);
    for (int32_t k = 10; k >= 0; k--) before.push_back(k);
    before.push_back(0);
    before.push_back(1);
    int32_t elapsed = 0;
    for (size_t i = 0; i < before.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(word(p, ScreenPopup::kPulseLevel), before[i]);
        age(p, 8);
        elapsed += 8;
        // Comes from the level before the step, at 2.5 * 10 = 25 per level, so level 10 gives 250,
        // which still fits the byte.
        EXPECT_EQ(rd8(p + ScreenPopup::kAlpha), static_cast<uint8_t>(25 * before[i]));
        EXPECT_EQ(rdf(p + ScreenPopup::kWorldZ), -1.0f + static_cast<float>(elapsed) * (kRise3 / 1024));
    }
    EXPECT_EQ(word(p, ScreenPopup::kPulseStep), 1);
    // The turn at the top: 10 + 1 gives 10 and step -1.
    wr32(p + ScreenPopup::kPulseLevel, 10);
    wr32(p + ScreenPopup::kPulseStep, 1);
    age(p, 1);
    EXPECT_EQ(word(p, ScreenPopup::kPulseLevel), 10);
    EXPECT_EQ(word(p, ScreenPopup::kPulseStep), -1);
    // 9 + 1 reaches 10 without passing it, so the direction stays; the turn needs a step beyond
    // 10.
    wr32(p + ScreenPopup::kPulseLevel, 9);
    wr32(p + ScreenPopup::kPulseStep, 1);
    age(p, 1);
    EXPECT_EQ(word(p, ScreenPopup::kPulseLevel), 10);
    EXPECT_EQ(word(p, ScreenPopup::kPulseStep), 1);
}

TEST_F(ScreenPopups, UpdateAllCountsTheEnded) {
    FakeFn one(0x000C9DC0, 4);
    // Ends record 5 alone, so the pass must look at the active flag after the call to bring the
    // count from 3 down to 2.
    one.body([](const FakeCall& c) {
        if (c.arg(0) == 7 && c.ecx == ScreenPopup::record(5)) wr8(c.ecx + ScreenPopup::kActive, 0);
    });
    for (uint32_t n : {0u, 5u, 23u}) wr8(ScreenPopup::record(n) + ScreenPopup::kActive, 1);
    wr8(ScreenPopup::kActiveCount, 3);
    GuestCall(0x000CA210).args({7}).pops(0).result(Result::None).run();
    ASSERT_EQ(one.calls.size(), 3u);
    EXPECT_EQ(one.calls[0].ecx, ScreenPopup::record(0));
    EXPECT_EQ(one.calls[1].ecx, ScreenPopup::record(5));
    EXPECT_EQ(one.calls[2].ecx, ScreenPopup::record(23));
    for (const FakeCall& c : one.calls) EXPECT_EQ(c.arg(0), 7u);
    EXPECT_EQ(rd8(ScreenPopup::kActiveCount), 2u);
}

TEST_F(ScreenPopups, UpdateAllThroughTheRealStep) {
    const uint32_t p = ScreenPopup::record(2);
    wr8(p + ScreenPopup::kActive, 1);
    wr32(p + ScreenPopup::kRemaining, 4);
    wr32(p + ScreenPopup::kMode, 5);
    wr8(ScreenPopup::kActiveCount, 1);
    // 4 - 4 = 0 leaves the popup active and counted; the next call takes it to -1 and the count to
    // 0.
    GuestCall(0x000CA210).args({4}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(ScreenPopup::kActiveCount), 1u);
    GuestCall(0x000CA210).args({1}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(p + ScreenPopup::kActive), 0u);
    EXPECT_EQ(rd8(ScreenPopup::kActiveCount), 0u);
}

TEST_F(ScreenPopups, DrawAllChoosesTheRecords) {
    FakeFn one(0x000C9EE0, 0);
    const uint32_t owner = heap(0x200);
    struct Case {
        // The count is tested as a signed byte: 0xFF is -1 and draws nothing, as 0 does, while
        // 0x7F draws.
        uint8_t count, active;
        bool with_owner;
        // Both 0x1000 and 0x4000 must be set in the owner's flags; either bit alone is not enough.
        uint32_t flags;
        bool drawn;
    } cases[] = {
        {1, 1, true, 0x5000, true},   {1, 1, true, 0xFFFFFFFF, true}, {1, 1, true, 0x1000, false},
        {1, 1, true, 0x4000, false},  {1, 1, false, 0x5000, false},   {1, 0, true, 0x5000, false},
        {0, 1, true, 0x5000, false},  {0xFF, 1, true, 0x5000, false}, {0x7F, 1, true, 0x5000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.count) << " " << c.flags << " " << c.with_owner);
        one.calls.clear();
        const uint32_t p = ScreenPopup::record(17);
        wr8(ScreenPopup::kActiveCount, c.count);
        wr8(p + ScreenPopup::kActive, c.active);
        wr32(p + ScreenPopup::kOwner, c.with_owner ? owner : 0);
        // Written even when the record has no owner, so in that case the missing owner is the one
        // thing that stops the draw.
        wr32(owner + game_object::kFlags, c.flags);
        GuestCall(0x000CA250).pops(0).result(Result::None).run();
        ASSERT_EQ(one.calls.size(), c.drawn ? 1u : 0u);
        if (c.drawn) {
            EXPECT_EQ(one.calls[0].ecx, p);
        }
    }
}

// The draw of one popup: a view object whose view matrix doubles x and
// whose projection doubles w, so X / W = x and Y / W = y / 2.
class PopupDraw : public ScreenPopups {
protected:
    static constexpr float kK = 0.5f, kS = 256.0f, kT = 256.0f;
    void SetUp() override {
        ScreenPopups::SetUp();
        ImagePlanter().f32(ScreenPopup::kOne, kK).f32(ScreenPopup::kScreenHalfWidth, kS).f32(
            ScreenPopup::kScreenHalfHeight, kT);
        const uint32_t world = heap(0x2100), view = heap(0x710);
        wr32(ScreenPopup::kWorldObject, world);
        wr32(world + ScreenPopup::kWorldView, view);
        // Elements 0, 5, 10 and 15 are the diagonal, so each matrix is the identity but for one
        // scale. A point with w = 1 comes out as X = 2x, Y = y, W = 2, and its z has no effect on
        // the screen place.
        for (uint32_t e = 0; e < 16; e++) {
            const float one = e % 5 == 0 ? 1.0f : 0.0f;
            wrf(view + 0x670 + 4 * e, e == 0 ? 2.0f : one);
            wrf(view + 0x5B0 + 4 * e, e == 15 ? 2.0f : one);
        }
        advance_ = std::make_unique<FakeFn>(0x0003ED60, 0);
        advance_->args(2).body([](const FakeCall& c) { g_eax = c.arg(1) == 'W' ? 40 : 20; });
        height_ = std::make_unique<FakeFn>(0x0003ED50, 0);
        height_->args(1).returns_eax(16);
        begin_ = std::make_unique<FakeFn>(0x0003ED90, 0);
        reset_ = std::make_unique<FakeFn>(0x0003EDB0, 0);
        lay_ = std::make_unique<FakeFn>(0x0003F1C0, 0);
        // The shadow and the text go through the same text state, so it is copied at each call;
        // after the draw just the last values would be left.
        lay_->args(1).body([this](const FakeCall& c) {
            boxes_.push_back({c.arg(0), rd32(TextState::kColour), rd32(TextState::kBox), rd32(TextState::kBox + 4),
                              rd32(TextState::kBox + 8), rd32(TextState::kBox + 12), rd32(TextState::kAlignX),
                              rd32(TextState::kAlignY)});
        });
        flush_ = std::make_unique<FakeFn>(0x0003F4A0, 0);
        end_ = std::make_unique<FakeFn>(0x0003EDD0, 0);
    }
    struct Box {
        uint32_t text, colour, x, y, w, h, align_x, align_y;
        bool operator==(const Box&) const = default;
    };
    // Texts: "W" is 40 wide, every other unit 20.
    void draw(float x, float y, const std::u16string& text) {
        boxes_.clear();
        // The boxes are expected with alignment 0, so the draw itself must replace these 9s.
        wr32(TextState::kAlignX, 9);
        wr32(TextState::kAlignY, 9);
        p_ = ScreenPopup::record(4);
        ImagePlanter().wstr(p_ + ScreenPopup::kText, text);
        wrf(p_ + ScreenPopup::kWorld, x);
        wrf(p_ + ScreenPopup::kWorld + 4, y);
        wrf(p_ + ScreenPopup::kWorldZ, 3.0f);
        wr32(p_ + ScreenPopup::kColour, 0x80FFEEDD);
        GuestCall(0x000C9EE0).ecx(p_).pops(0).result(Result::None).run();
    }
    uint32_t p_ = 0;
    std::vector<Box> boxes_;
    std::unique_ptr<FakeFn> advance_, height_, begin_, reset_, lay_, flush_, end_;
};

TEST_F(PopupDraw, ClampsIntoTheScreen) {
    // sx = 256 (0.5 + 2x (0.5 / 2)) = 128 + 128 x; sy = 256 - 256 y (0.5 / 2) = 256 - 64 y.
    // "abcde" is 100 wide, "WWW" 120; the line height is 16.
    struct Case {
        // The right edge is tested on left + width as unsigned and wins over the left edge: 592 or
        // more moves the text to 590 - width. So -562 ends at 490, while -30 + 100 = 70 passes
        // that test and the left is then clamped to 80.
        float x, y;
        std::u16string text;
        // The text is centred on sx but hangs from sy: top is sy itself, at least 40, and a bottom
        // of 444 or more moves it to 442 - 16 = 426.
        int32_t left, top;
    } cases[] = {
        {-0.84375f, 0.0f, u"abcde", 80, 256},    // sx 20: left -30, clamped to 80
        {3.53125f, 0.0f, u"abcde", 490, 256},    // sx 580: 530 + 100 >= 592, so 590 - 100
        {3.2265625f, 0.0f, u"abcde", 491, 256},  // sx 541: 491 + 100 = 591, kept
        {3.234375f, 0.0f, u"abcde", 490, 256},   // sx 542: 492 + 100 = 592
        {0.0234375f, 0.0f, u"abcde", 81, 256},   // sx 131: left 81, kept
        {0.0078125f, 0.0f, u"abcde", 80, 256},   // sx 129: left 79
        {1.0f, 0.0f, u"WWW", 196, 256},          // sx 256: 120 wide
        {-5.0f, 0.0f, u"abcde", 490, 256},       // left -562: -462 as unsigned is past 592
        {0.0f, -2.671875f, u"ab", 108, 427},     // sy 427: 427 + 16 = 443, kept
        {0.0f, -2.6875f, u"ab", 108, 426},       // sy 428: 444, so 442 - 16
        {0.0f, 3.359375f, u"ab", 108, 41},       // sy 41, kept
        {0.0f, 3.390625f, u"ab", 108, 40},       // sy 39
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y);
        draw(c.x, c.y, c.text);
        const uint32_t w = c.text == u"WWW" ? 120 : 20 * static_cast<uint32_t>(c.text.size());
        const uint32_t left = static_cast<uint32_t>(c.left), top = static_cast<uint32_t>(c.top);
        ASSERT_EQ(boxes_.size(), 2u);
        // The shadow is laid first, at the clamped place, in black with the popup's alpha. The
        // text goes 2 left and 1 up from it, so with the shadow at 80 the text starts at 78.
        EXPECT_EQ(boxes_[0], (Box{p_ + ScreenPopup::kText, 0x80000000u, left, top, w, 16, 0, 0}));
        EXPECT_EQ(boxes_[1], (Box{p_ + ScreenPopup::kText, 0x80FFEEDDu, left - 2, top - 1, w, 16, 0, 0}));
    }
}

TEST_F(PopupDraw, MeasuresAndDrawsInOrder) {
    draw(0.0f, 0.0f, u"aWb");
    ASSERT_EQ(advance_->calls.size(), 3u);
    const uint32_t units[] = {'a', 'W', 'b'};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(advance_->calls[i].arg(0), 0u);
        EXPECT_EQ(advance_->calls[i].arg(1), units[i]);
    }
    ASSERT_EQ(height_->calls.size(), 1u);
    EXPECT_EQ(height_->calls[0].arg(0), 0u);
    // One begin and end enclose two rounds of reset, lay and flush. The shadow is flushed before
    // the text is laid, so the text is drawn over it.
    EXPECT_EQ(call_order({begin_.get(), reset_.get(), lay_.get(), flush_.get(), end_.get()}),
              (std::vector<uint32_t>{0x3ED90, 0x3EDB0, 0x3F1C0, 0x3F4A0, 0x3EDB0, 0x3F1C0, 0x3F4A0, 0x3EDD0}));
    ASSERT_EQ(boxes_.size(), 2u);
    // The widths 20 + 40 + 20 add up to 80, and half of that is taken from sx = 128.
    EXPECT_EQ(boxes_[0].x, 128u - 40u);
    EXPECT_EQ(boxes_[0].w, 80u);
}

}  // namespace
