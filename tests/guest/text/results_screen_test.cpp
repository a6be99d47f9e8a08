// The results screen: object, element set, step timer, draw pass, picture
// cycle and cross-fade, dial marker, zoom box; the page set-up per hero and
// level and the experience gauge across frames and a level-up.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "guest/text/results_screen.h"
#include "guest/text/upgrade_shop.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using text::HeroProgress;
using text::MenuElement;
using text::ResultsElements;
using text::ResultsScreen;

namespace VAVODO_TEST_FILE {

using S = ResultsScreen;
using E = ResultsElements;

// SetUp plants these over the guest's constants. Expected values are worked out from them, so
// changing one means recalculating the literal alphas and sizes in the case tables.
constexpr float kPeriod = 2.0f, kAlphaScale = 200.0f, kMarkerFade = 0.5f, kDialScale = 0.25f;
constexpr float kZoomLength = 4.0f, kZoomSize = 96.0f, kBarHeight = 150.0f;

// Holds a freshly constructed results screen at its fixed guest address, with the calls into the
// rest of the guest faked. Tests write state into the screen, its elements or the hero's record,
// call one routine and read the elements back.
class ResultsBench : public GuestCodeTest {
protected:
    static constexpr uint32_t kScreen = S::kObject;
    std::vector<std::unique_ptr<FakeFn>> fakes;
    // Looks fakes up by guest address. The vector owns them; the pointers here stay good when it
    // grows because each fake has its own allocation.
    std::map<uint32_t, FakeFn*> by;
    // The fake bodies read these when called, so a test can change them between two calls without
    // installing anything again.
    int32_t hero = 2, level_number = 3, hero_level = 5;
    uint32_t record = 0;
    // A span of 3000 - 1000 = 2000 for levels that go by the thresholds.
    int32_t threshold = 1000, next_threshold = 3000;

    // Installs a fake that records its calls. An args of 0 leaves the argument count undeclared,
    // so a test cannot count on finding arguments there.
    FakeFn& fake(uint32_t address, uint32_t pops, uint32_t args = 0) {
        fakes.push_back(std::make_unique<FakeFn>(address, pops));
        if (args) fakes.back()->args(args);
        by[address] = fakes.back().get();
        return *fakes.back();
    }
    // Uses at, so asking for an address that has no fake throws instead of adding an empty entry.
    size_t calls(uint32_t a) { return by.at(a)->calls.size(); }
    static uint32_t el(uint32_t n) { return E::at(n); }

    void SetUp() override {
        GuestCodeTest::SetUp();
        // Plants 0.125 for the guest's 0.0 and 1.25 for its 1.0. The odd limits in the timer and
        // fade tests come from this.
        ImagePlanter().roles();
        ImagePlanter()
            .f32(0x00173C2C, kPeriod)
            .f32(0x00170458, kAlphaScale)
            .f32(0x00173C38, kMarkerFade)
            .f32(0x00170334, kDialScale)
            .f32(0x00173C30, kZoomLength)
            .f32(0x001711F8, kZoomSize)
            .f32(0x00173C3C, kBarHeight);
        // Places inside the page set-up, picked by hero. In address order they choose the pictures
        // at 0x004AB580, 584, 588 and 58C, so this order sends hero 1 to 588 and hero 2 to 580.
        ImagePlanter().words(0x00071E54, {0x000719B4, 0x0007199E, 0x000719C0, 0x000719A6});  // permuted
        // Each word of the picture table gets its own value, so an element's picture tells which
        // entry it was taken from.
        for (uint32_t k = 0; k < 80; k++) wr32(0x004AB580 + 4 * k, 0x00E30000 + 4 * k);
        record = heap(840);
        for (uint32_t a : {0x000D0450u, 0x000D04B0u, 0x000C8940u, 0x000C9B60u, 0x000D27A0u}) fake(a, 0);
        by[0x000D27A0]->returns_eax(0x2A);
        // Copies size times count bytes from the first argument to the second, a word at a time.
        // The element set needs a real copy to be checked.
        fake(0x000C88A0, 0, 4).body([](const FakeCall& c) {
            for (uint32_t i = 0; i < c.arg(2) * c.arg(3); i += 4) wr32(c.arg(1) + i, rd32(c.arg(0) + i));
        });
        fake(0x000CB240, 4);
        fake(0x000CB4C0, 4);
        fake(0x000C3640, 0, 6);
        fake(0x000D1BF0, 0).body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(level_number); });
        fake(0x000D2310, 0).body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(hero); });
        // Not the same as hero_level: the page test expects element 7 to show entry 3 of the table
        // at 0x004AB590, the level-up test entry 6.
        fake(0x000D2610, 0, 1).returns_eax(3);
        fake(0x000D25F0, 0, 1).body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(hero_level); });
        // Encodes the string number in the address: string 6 is 0x00E40000 + 12, string 403 is
        // 0x00E40000 + 806.
        fake(0x0003FA60, 4).body([](const FakeCall& c) { g_eax = 0x00E40000 + 2 * c.arg(0); });
        fake(0x000C91A0, 0, 2);
        fake(0x000C90D0, 0, 3);
        fake(0x000C9150, 0, 2);
        fake(0x00098EE0, 0).body([this](const FakeCall&) { g_eax = record; });
        fake(0x0009D6A0, 0).body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(next_threshold); });
        fake(0x0009D6D0, 0).body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(threshold); });
        fake(0x000D2630, 0, 1);
        // Yields 7, 17, 27 and 37 for the four values, so the largest is the last.
        fake(0x000D26D0, 0, 2).body([](const FakeCall& c) { g_eax = 10 * c.arg(1) + 7; });
        // This fake and the next three return digits of their own address, which shows which
        // result lands in which field.
        fake(0x000D27C0, 0, 1).returns_eax(0x27C0);
        fake(0x000D2720, 0, 1).returns_eax(0x2720);
        fake(0x000D2740, 0, 1).returns_eax(0x2740);
        fake(0x000D2670, 0, 1).returns_eax(0x2670);
        // The frame time: each timer below loses 0.25 per call.
        wrf(0x004B8BA0, 0.25f);
        // Constructs the screen. Its calls are recorded as well, so call counts start from what
        // the constructor did.
        GuestCall(0x00071910).ecx(kScreen).result(Result::Eax).run();
    }
    void call(uint32_t a) { GuestCall(a).ecx(kScreen).run(); }
    void page() { GuestCall(0x00071970).ecx(kScreen).result(Result::Eax).run(); }
    uint8_t alpha(uint32_t n) { return rd8(el(n) + E::kAlpha); }
    uint32_t picture(uint32_t n) { return rd32(el(n) + MenuElement::kPicture); }
    // The total is the float plus the addition with the fraction cut off: 1500.9 and 100 give
    // 1600.
    void experience(int32_t level, float xp, int32_t addition) {
        wr32(record + HeroProgress::kLevel, static_cast<uint32_t>(level));
        wrf(record + HeroProgress::kXp, xp);
        wr32(record + HeroProgress::kXpAddition, static_cast<uint32_t>(addition));
    }
    int32_t bar_height() { return static_cast<int32_t>(rd32(el(32) + 0x14)); }
};

TEST_F(ResultsBench, ObjectAndElementSet) {
    EXPECT_EQ(rd32(kScreen), 0x00173C40u);
    ASSERT_EQ(calls(0x000D0450), 3u);
    EXPECT_EQ(by[0x000D0450]->calls[0].ecx, kScreen + 0x10);
    EXPECT_EQ(by[0x000D0450]->calls[1].ecx, kScreen + 0x1D8);
    EXPECT_EQ(by[0x000D0450]->calls[2].ecx, kScreen + 0x424);
    // Numbers each word of the template, 44 elements of 220 bytes. Word 216 of element 43 is the
    // last one that may be copied, and element 44 must stay zero.
    for (uint32_t i = 0; i < 44 * 220; i += 4) wr32(E::kTemplate + i, 0xB0000000 + i);
    wr32(kScreen + S::kCleared, 9);
    call(0x00071220);
    EXPECT_EQ(by[0x000D04B0]->calls[0].ecx, kScreen + 0x10);
    EXPECT_EQ(rd32(el(43) + 216), 0xB0000000u + 43 * 220 + 216);
    EXPECT_EQ(rd32(el(44)), 0u);
    EXPECT_EQ(rd32(kScreen + S::kCleared), 0u);
    EXPECT_EQ(GuestCall(0x00071250).result(Result::Eax).run().eax, 0x001A4000u);
    // Fifteen step durations of 0.1, 16 bytes apart. The sixteenth place is 0x001A4000, the
    // returned end address, and must be left alone.
    for (uint32_t i = 0; i < 16; i++)
        EXPECT_EQ(rd32(0x001A3F10 + 16 * i), i < 15 ? 0x3DCCCCCDu : 0u) << i;
}

// The current step's duration is counted down by 0.25, and the step advances once what is left is
// not above the planted 0.125: 0.5 leaves 0.25 and stays, 0.375 leaves 0.125 and moves on. A mark
// of -1.0 (0xBF800000) stops the countdown, while 0 and 1.0 let it run.
TEST_F(ResultsBench, StepTimer) {
    struct Case {
        uint32_t mark;
        float duration;
        uint32_t step_after;
    } cases[] = {
        {0, 0.5f, 4}, {0, 0.375f, 5},  // 0.125: at the planted 0.0, ended
        {0, 0.25f, 5}, {0xBF800000, 0.0f, 4}, {0x3F800000, 1.0f, 4},
    };
    for (const Case& c : cases) {
        wr32(kScreen + S::kStep, 4);
        // Step 4 has its 16-byte entry at offset 64, the mark just before the duration.
        wr32(0x001A3F0C + 64, c.mark);
        wrf(0x001A3F10 + 64, c.duration);
        call(0x00071430);
        EXPECT_EQ(rd32(kScreen + S::kStep), c.step_after) << c.duration;
        EXPECT_EQ(rdf(0x001A3F10 + 64), c.mark == 0xBF800000 ? c.duration : c.duration - 0.25f);
    }
}

// The 44 elements are drawn in each case. The third list depends on its own flag, while modes 1
// and 2 add one list each and other modes, -1 included, add none, so both conditions together give
// two.
TEST_F(ResultsBench, DrawPass) {
    struct Case {
        uint8_t third;
        uint32_t mode;
        size_t lists;
    } cases[] = {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {0, 2, 1}, {0, 3, 0}, {1, 2, 2}, {0, 0xFFFFFFFF, 0}};
    for (const Case& c : cases) {
        // Drops what construction and the previous case recorded, since the counts below are
        // absolute.
        for (auto& f : fakes) f->calls.clear();
        wr8(kScreen + S::kThirdShown, c.third);
        wr32(kScreen + S::kListMode, c.mode);
        call(0x00071350);
        ASSERT_EQ(calls(0x000C8940), 44u);
        EXPECT_EQ(by[0x000C8940]->calls[43].ecx, el(43));
        EXPECT_EQ(by[0x000CB240]->calls[0].arg(0), vavodo_bits(0.25f));
        EXPECT_EQ(calls(0x000C9B60), c.lists) << int(c.third) << " " << c.mode;
    }
}

// Each picture is replaced by its successor in the ring a, b, c, a. The choice goes by the current
// value and not by the element, so a foreign 0x77 or a 0 passes through unchanged.
TEST_F(ResultsBench, PictureCycle) {
    const uint32_t a = rd32(0x004AB5C8), b = rd32(0x004AB5CC), c = rd32(0x004AB5D0);
    const uint32_t start[8] = {a, b, c, 0x77, a, 0, c, b};  // elements 11 .. 18
    const uint32_t want[8] = {b, c, a, 0x77, b, 0, a, c};
    for (uint32_t k = 0; k < 8; k++) wr32(el(11 + k) + MenuElement::kPicture, start[k]);
    GuestCall(0x000713C0).run();
    for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(picture(11 + k), want[k]) << 11 + k;
}

// Elements 11 to 14 fade out while 15 to 18 fade in. The outgoing alpha is 200 x time / 2 and the
// incoming one 200 x (1.25 - time / 2), so 0.75 left gives 75 and 175.
TEST_F(ResultsBench, CrossFadeOverTheCrossing) {
    const uint32_t a = rd32(0x004AB5C8), b = rd32(0x004AB5CC);
    for (uint32_t n = 11; n <= 18; n++) wr32(el(n) + MenuElement::kPicture, a);
    wrf(kScreen + S::kFadeTime, 1.0f);
    call(0x00071480);  // 0.75 left
    EXPECT_EQ(alpha(11), 75u);   // 200 x 0.75 / 2
    EXPECT_EQ(alpha(15), static_cast<uint8_t>(static_cast<int32_t>(200.0 * (1.25 - 0.375))));
    wrf(kScreen + S::kFadeTime, 0.25f);
    call(0x00071480);  // crosses to 0.0, not above the planted 0.0 (0.125)
    // The call that crosses the end sets both alphas to their extremes and leaves the pictures
    // alone. Only the next call cycles them, together with the restart, which is why element 11
    // still shows a below.
    for (uint32_t n = 11; n <= 14; n++) EXPECT_EQ(alpha(n), 0u);
    for (uint32_t n = 15; n <= 18; n++) EXPECT_EQ(alpha(n), 255u);
    EXPECT_EQ(picture(11), a);
    call(0x00071480);  // restarts the period, the pictures cycle
    EXPECT_EQ(rdf(kScreen + S::kFadeTime), kPeriod);
    for (uint32_t n = 11; n <= 14; n++) EXPECT_EQ(alpha(n), 200u);
    // At the restart 200 x (1.25 - 1.0) = 50; with the true 1.0 it would be 0.
    EXPECT_EQ(alpha(15), static_cast<uint8_t>(static_cast<int32_t>(200.0 * (1.25 - 1.0))));
    EXPECT_EQ(picture(11), b);
}

// The marker sits on a circle round the dial's centre, at the dial's start angle plus its value.
TEST_F(ResultsBench, DialMarker) {
    wr32(el(37) + MenuElement::kX, 300);
    wr32(el(37) + MenuElement::kY, 200);
    wr32(el(37) + 0x10, 58);  // radius 50
    wrf(el(37) + E::kDialAngle, 0.5f);
    struct Case {
        uint32_t mode;
        float value, time;
        bool shown;
        uint8_t alpha;
    } cases[] = {
        {0, 1.0f, 0.375f, true, 50},    // 0.125 left: at the planted 0.0: hidden
        {1, 2.0f, 0.5f, true, 100},     // 0.25 left: 200 x 0.25 / 0.5
        {0, 0.0f, 0.0f, true, 77},      // already out: alpha kept, shown kept
    };
    // 0.375 - 0.25 leaves 0.125, which is not above the planted zero, so the marker is hidden and
    // its alpha is not compared.
    cases[0].shown = false;
    for (const Case& c : cases) {
        // Shown and alpha are reset for each case. The last case, with its time already used up,
        // must leave both as set here.
        wr8(el(38) + MenuElement::kShown, 1);
        wr8(el(38) + E::kAlpha, 77);
        wr32(el(37) + E::kDialMode, c.mode);
        wrf(el(37) + E::kDialValue, c.value);
        wrf(kScreen + S::kMarkerTime, c.time);
        call(0x00071280);
        EXPECT_EQ(rd8(el(38) + MenuElement::kShown), c.shown ? 1u : 0u) << c.time;
        if (c.shown) {
            EXPECT_EQ(alpha(38), c.alpha) << c.time;
        }
        // Mode 1 multiplies the value by the planted 0.25: 0.5 + 2 x 0.25 = 1.0. Mode 0 adds it as
        // it is.
        const double angle = 0.5 + (c.mode == 1 ? c.value * 0.25 : c.value);
        // The position is cut to a whole number before the 8 is taken off, and this order matters
        // when the sum has a fraction. In y the sine is subtracted because the screen's y grows
        // downwards.
        EXPECT_EQ(static_cast<int32_t>(rd32(el(38) + MenuElement::kX)),
                  static_cast<int32_t>(300 + 50 * std::cos(angle)) - 8);
        EXPECT_EQ(static_cast<int32_t>(rd32(el(38) + MenuElement::kY)),
                  static_cast<int32_t>(200 - 50 * std::sin(angle)) - 8);
    }
}

// The box grows from 64 by 96 x z / 4. Both coordinates move back by 0.625 of the growth, cut to a
// whole number: at z = 2.5 the growth is 60 and the shift 37.5, so 37. Alpha climbs to 200 x z /
// 2.5 and jumps to 255 once z reaches 2.5.
TEST_F(ResultsBench, ZoomBox) {
    struct Case {
        float z;
        uint8_t alpha;
        int32_t size, x;
    } cases[] = {
        {0.0f, 0, 64, 528},
        {1.0f, 80, 64 + 24, 528 - 15},   // s 24, h 0.625: shift 15; alpha 200 x 1 / 2.5
        {2.5f, 255, 64 + 60, 528 - 37},  // h x D reached
        {4.0f, 255, 64 + 96, 528 - 60},
    };
    for (const Case& c : cases) {
        // The routine reads this time without stepping it: z = 0 gives size 64, where one frame
        // more would give 70.
        wrf(kScreen + S::kZoomTime, c.z);
        call(0x00071630);
        EXPECT_EQ(alpha(39), c.alpha) << c.z;
        EXPECT_EQ(static_cast<int32_t>(rd32(el(39) + 0x10)), c.size) << c.z;
        EXPECT_EQ(static_cast<int32_t>(rd32(el(39) + 0x14)), c.size) << c.z;
        EXPECT_EQ(static_cast<int32_t>(rd32(el(39) + MenuElement::kX)), c.x) << c.z;
        EXPECT_EQ(static_cast<int32_t>(rd32(el(39) + MenuElement::kY)), 186 - (528 - c.x)) << c.z;
    }
}

// Level 1 shows the picture at 0x004AB58C for heroes 1 and 3 and hides elements 7 and 9. On other
// levels the hero decides, and hero 4 hides the two elements as well. Heroes 0 and 5 lie outside
// the table: element 0 keeps its picture and the elements are shown.
TEST_F(ResultsBench, PageByHeroAndLevel) {
    struct Case {
        int32_t hero, level;
        uint32_t e0;
        uint8_t shown;
    } cases[] = {
        {1, 1, 0x004AB58C, 0}, {3, 1, 0x004AB58C, 0},
        {1, 2, 0x004AB588, 1}, {2, 2, 0x004AB580, 1}, {3, 5, 0x004AB58C, 1}, {4, 5, 0x004AB584, 0},
        {5, 5, 0, 1}, {0, 5, 0, 1},
    };
    for (const Case& c : cases) {
        hero = c.hero;
        level_number = c.level;
        // Cleared so that a hero without a picture of its own is seen to write nothing.
        wr32(el(0) + MenuElement::kPicture, 0);
        // The result is the 0x2A of the fake at 0x000D27A0.
        EXPECT_EQ(GuestCall(0x00071970).ecx(kScreen).result(Result::Eax).run().eax, 0x2Au);
        EXPECT_EQ(picture(0), c.e0 ? rd32(c.e0) : 0u) << c.hero << " " << c.level;
        EXPECT_EQ(rd8(el(7) + MenuElement::kShown), c.shown);
        EXPECT_EQ(rd8(el(9) + MenuElement::kShown), c.shown);
    }
    EXPECT_EQ(picture(7), rd32(0x004AB590 + 12));
    EXPECT_EQ(rd32(el(3) + MenuElement::kTextPointer), 0x00E40000u + 12);
    EXPECT_EQ(rd32(el(3) + MenuElement::kColour), 0xFF678192u);
    for (uint32_t n = 11; n <= 30; n++) EXPECT_EQ(rd8(el(n) + MenuElement::kShown), 0u) << n;
    for (uint32_t n : {36u, 38u, 39u, 40u, 43u}) EXPECT_EQ(rd8(el(n) + MenuElement::kShown), 0u) << n;
    EXPECT_EQ(picture(11), rd32(0x004AB5C8));
    EXPECT_EQ(picture(13), rd32(0x004AB5D0));
    EXPECT_EQ(picture(16), rd32(0x004AB5D0));
    EXPECT_EQ(picture(18), rd32(0x004AB5CC));
    EXPECT_EQ(picture(33), rd32(0x004AB5E0));
    EXPECT_EQ(rd32(el(41) + MenuElement::kTextPointer), 0x00E40000u + 2 * 403);
    // The number text: formatted, copied into e10's own text, string 5 after it.
    EXPECT_EQ(by[0x000C90D0]->calls.back().arg(0), el(10) + MenuElement::kText);
    EXPECT_EQ(by[0x000C90D0]->calls.back().arg(2), 128u);
    // String 5 is appended after the copy limited to 128, so the order of the two calls matters.
    EXPECT_EQ(by[0x000C9150]->calls.back().arg(1), 0x00E40000u + 10);
}

TEST_F(ResultsBench, PageValuesAndClipRows) {
    // Element 11 is the one given a height, and it serves for each of the four rows.
    wr32(el(11) + 0x14, 30);
    for (uint32_t r = 0; r < 4; r++) wr32(el(11 + r) + MenuElement::kY, 100 + 40 * r);
    ImagePlanter().f32(0x004290EC, 3.0f).f32(0x00170580, 0.5f);
    page();
    for (uint32_t r = 0; r < 4; r++)
        for (uint32_t n : {11 + r, 15 + r}) {
            EXPECT_EQ(rd32(el(n) + E::kClipRight), 639u);
            // Top and bottom are both the row's y plus that height, 100 + 80 + 30 = 210 in row 2,
            // so the clip box starts with no height. Elements 15 to 18 take the y of their
            // partners 11 to 14.
            EXPECT_EQ(rd32(el(n) + E::kClipTop), 130 + 40 * r) << n;
            EXPECT_EQ(rd32(el(n) + E::kClipBottom), 130 + 40 * r) << n;
        }
    // 3.0 x 0.5, the two floats planted above.
    EXPECT_EQ(rdf(el(37) + E::kDialAngle), 1.5f);
    EXPECT_EQ(rd32(kScreen + 0x3F4), 7u);
    EXPECT_EQ(rd32(kScreen + 0x400), 37u);
    EXPECT_EQ(rd32(kScreen + S::kLargest), 37u);
    EXPECT_EQ(rd32(kScreen + 0x3CC), 0x27C0u);
    EXPECT_EQ(rd32(kScreen + 0x3D4), 0x2720u);
    EXPECT_EQ(rd32(kScreen + 0x3D8), 0x2740u);
    EXPECT_EQ(rd32(kScreen + 0x3DC), 0x2670u);
    // The largest is 0 when all four are negative, the largest when mixed.
    struct Case {
        int32_t v[4];
        int32_t largest;
    } cases[] = {{{-5, -1, -9, -2}, 0}, {{-5, 4, -9, 2}, 4}, {{0, 0, 0, 0}, 0}, {{-1, -1, -1, 3}, 3}};
    // The body refers to the current row, so it is installed anew before each page call. The
    // search for the largest starts from 0, which is why four negative values give 0.
    for (const Case& c : cases) {
        by[0x000D26D0]->body([&](const FakeCall& f) { g_eax = static_cast<uint32_t>(c.v[f.arg(1)]); });
        page();
        EXPECT_EQ(static_cast<int32_t>(rd32(kScreen + S::kLargest)), c.largest);
    }
}

// Levels 9 and 12 use a fixed span of 10000 and the remainder of the total: 123456 leaves 3456.
// Level 4 takes its span and its starting point from the thresholds. The bar is 150 x experience /
// span, cut to a whole number, so 600 of 2000 gives 45.
TEST_F(ResultsBench, LevelExperienceAndTheBarAtOnce) {
    experience(9, 123000.75f, 456);  // total 123456
    call(0x00071780);
    EXPECT_EQ(rd32(kScreen + S::kSpan), 10000u);
    EXPECT_EQ(rd32(kScreen + S::kXp), 3456u);
    EXPECT_EQ(bar_height(), static_cast<int32_t>(kBarHeight * 3456.0 / 10000.0));
    experience(4, 1500.9f, 100);  // 1600 - 1000 of a span of 2000
    call(0x00071780);
    EXPECT_EQ(rd32(kScreen + S::kSpan), 2000u);
    EXPECT_EQ(rd32(kScreen + S::kXp), 600u);
    EXPECT_EQ(bar_height(), 45);
    experience(12, -25000.0f, 0);  // a negative total keeps the signed remainder
    call(0x00071780);
    EXPECT_EQ(static_cast<int32_t>(rd32(kScreen + S::kXp)), -5000);
}

TEST_F(ResultsBench, GaugeStepsAcrossFrames) {
    // Span 2000, bar 150: 40 pixels is 533.33 of experience.
    experience(4, 1000.0f, 0);
    // Sets the bar at once to its target, which gives the frame steps below a known start of 0.
    call(0x00071780);
    ASSERT_EQ(bar_height(), 0);
    experience(4, 1534.0f, 0);  // jumps to 534: bar(534) = 40
    std::vector<int32_t> heights;
    // The bar rises 5 pixels a frame and stops on its target, reaching 40 after eight frames and
    // holding it.
    for (int k = 0; k < 10; k++) {
        call(0x00071E70);
        heights.push_back(bar_height());
    }
    EXPECT_EQ(heights, (std::vector<int32_t>{5, 10, 15, 20, 25, 30, 35, 40, 40, 40}));
    // The foot of the bar stays at 212, so y has to move whenever the height does.
    EXPECT_EQ(static_cast<int32_t>(rd32(el(32) + MenuElement::kY)), 212 - 40);
    // From a bar standing above its target it closes by 5 a frame.
    wr32(el(32) + 0x14, 52);
    call(0x00071E70);
    EXPECT_EQ(bar_height(), 47);
    // 47 goes to 42 and then to 40: the last step is cut short so the bar does not pass its
    // target.
    call(0x00071E70);
    call(0x00071E70);
    EXPECT_EQ(bar_height(), 40);
    // Experience falling: 5 below the last frame's bar, not below the target.
    experience(4, 1000.0f + 400.0f, 0);  // bar(400) = 30
    call(0x00071E70);
    EXPECT_EQ(bar_height(), 35);
}

// A span of zero or less cannot be divided by, and a negative experience would give a negative
// bar, so in these cases neither the height nor y is touched.
TEST_F(ResultsBench, ASpanOfZeroOrNegativeExperienceFreezes) {
    struct Case {
        int32_t span, xp;
    } cases[] = {{0, 100}, {-5, 100}, {2000, -1}};
    for (const Case& c : cases) {
        wr32(el(32) + 0x14, 33);
        wr32(el(32) + MenuElement::kY, 7);
        wr32(kScreen + S::kSpan, static_cast<uint32_t>(c.span));
        wr32(kScreen + S::kXp, static_cast<uint32_t>(c.xp));
        wr32(kScreen + S::kShownXp, 0);
        call(0x00071820);
        EXPECT_EQ(bar_height(), 33);
        EXPECT_EQ(rd32(el(32) + MenuElement::kY), 7u);
    }
    // Span 1 and experience 0 move it.
    wr32(kScreen + S::kSpan, 1);
    wr32(kScreen + S::kXp, 0);
    call(0x00071820);
    EXPECT_EQ(bar_height(), 28);
}

// The flag in the hero's record drives the announcement and is cleared by it, so the second frame
// stays silent. Element 7 takes the picture for the new level 6, at 0x004AB590 + 6 x 4.
TEST_F(ResultsBench, LevelUpIsAnnouncedOnce) {
    experience(4, 1200.0f, 0);
    wr8(record + HeroProgress::kLevelUp, 1);
    hero_level = 6;
    call(0x00071E70);
    EXPECT_EQ(rd8(record + HeroProgress::kLevelUp), 0u);
    ASSERT_EQ(calls(0x000C3640), 1u);
    EXPECT_EQ(by[0x000C3640]->calls[0].arg(0), 2735u);
    EXPECT_EQ(rd8(el(36) + MenuElement::kShown), 1u);
    ASSERT_EQ(calls(0x000CB4C0), 2u);
    EXPECT_EQ(by[0x000CB4C0]->calls[0].arg(0), 7u);
    EXPECT_EQ(by[0x000CB4C0]->calls[1].arg(0), 6u);
    EXPECT_EQ(by[0x000CB4C0]->calls[0].ecx, 0x004A02F8u);
    EXPECT_EQ(picture(7), rd32(0x004AB590 + 24));
    call(0x00071E70);
    EXPECT_EQ(calls(0x000C3640), 1u);
}

// GoogleTest runs suites whose names end in DeathTest before the others, so this check gets a
// suite name of its own on the same fixture.
class ResultsBenchDeathTest : public ResultsBench {};

TEST_F(ResultsBenchDeathTest, InnerEntriesAreUnreached) { expect_unreached({0x00071232, 0x00071A05}); }

}  // namespace
