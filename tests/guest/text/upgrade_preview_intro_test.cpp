// The shop's hero preview (placement, dimming, demonstration, idle keeper)
// and its first tab, intro reveal and list focus.
#include <gtest/gtest.h>

#include "shop_bench.h"


namespace VAVODO_TEST_FILE {
using namespace text_test;

using U = UpgradeShopScreen;

// Runs the shop's guest routines against recording fakes and checks the calls they make and the
// guest fields they leave. ShopPreview drives 0x0006E5B0, which places and dims the hero, then
// either starts the next demonstration animation or falls back to the idle keeper at 0x0006E140.
// ShopIntro follows the visit itself: 0x0006F240 picks the first tab and may arm the intro timer,
// 0x0006F440 spends that timer, and 0x0006F5D0 gives the list its focus. Tab, selection, step and
// timer live in guest memory and carry over between calls, and recorded calls pile up until a test
// clears them.
constexpr uint32_t kAnimations = 0x0019D4B4;

// Hero 2 is on tab 1 with item 2 selected, so tests plant three upgrades and the preview reads the
// third.
class ShopPreview : public ShopBench {
protected:
    void SetUp() override {
        ShopBench::SetUp();
        hero = 2;
        wr32(kShop + U::kTab, 1);
        wr32(list_a() + MenuList::kSelected, 2);
    }
    // Writes animations into set d, a run of eight words: set 3 starts 96 bytes into the table.
    // The count isn't limited, so a ninth value lands in the first word of set d + 1.
    void demo_set(uint32_t d, std::initializer_list<uint32_t> anims) {
        uint32_t j = 0;
        for (uint32_t a : anims) ImagePlanter().u32(kAnimations + 4 * (8 * d + j++), a);
    }
    std::vector<uint32_t> started() {
        std::vector<uint32_t> v;
        for (const FakeCall& c : f(0x000CA960).calls) v.push_back(c.arg(1));
        return v;
    }
};

TEST_F(ShopPreview, PlacesTheHeroUnderTheScreenPoint) {
    // The fake answers through the pointer in its third argument with four different values, so a
    // component swapped or dropped before the placement call shows up.
    f(0x000CAEF0).body([](const FakeCall& c) {
        const float q[4] = {1.5f, -2.25f, 30.0f, 0.5f};
        for (uint32_t k = 0; k < 4; k++) wrf(c.arg(2) + 4 * k, q[k]);
    });
    plant_tab(2, 1, {Upgrade{1}, Upgrade{2}, Upgrade{3}});
    call(0x0006E5B0);
    ASSERT_EQ(calls(0x000CAEF0), 1u);
    const FakeCall& view = f(0x000CAEF0).calls[0];
    EXPECT_EQ(view.ecx, 0x0049FBE0u);
    EXPECT_EQ(view.arg(0), 514u);
    EXPECT_EQ(view.arg(1), 315u);
    EXPECT_EQ(view.arg(3), vavodo_bits(20.0f));
    ASSERT_EQ(calls(0x000CAA10), 1u);
    const FakeCall& place = f(0x000CAA10).calls[0];
    EXPECT_EQ(place.ecx, 0x0049F440u);
    EXPECT_EQ(place.arg(0), 1u);  // hero 2's item
    // The translation of the rotated identity is 0; w is the image's 1.0.
    EXPECT_EQ(rdf(place.arg(1)), 1.5f);
    EXPECT_EQ(rdf(place.arg(1) + 4), -2.25f);
    EXPECT_EQ(rdf(place.arg(1) + 8), 30.0f);
    EXPECT_EQ(rdf(place.arg(1) + 12), kOne + 0.5f);
}

// The hero is dimmed only when both conditions fail. At level 4 a minimum of 9 makes the upgrade
// unavailable and 0 makes it available.
TEST_F(ShopPreview, DimsWhatIsNeitherOwnedNorAvailable) {
    struct Case {
        bool owned;
        uint32_t min_level;
        uint32_t alpha;
    } cases[] = {
        {false, 9, 0x3ECCCCCD},   // neither: 0.4
        {true, 9, 0x3F800000},    // owned but not available: 1.0
        {false, 0, 0x3F800000},   // available
        {true, 0, 0x3F800000},
    };
    level = 4;
    for (const Case& c : cases) {
        f(0x000CAAD0).calls.clear();
        Upgrade u{21};
        u.min_level = c.min_level;
        plant_tab(2, 1, {Upgrade{1}, Upgrade{2}, u});
        owned.clear();
        if (c.owned) owned.insert({21, 2});
        call(0x0006E5B0);
        ASSERT_EQ(calls(0x000CAAD0), 1u);
        EXPECT_EQ(f(0x000CAAD0).calls[0].arg(0), 1u);
        EXPECT_EQ(f(0x000CAAD0).calls[0].arg(1), c.alpha);
    }
}

// Step 0 doesn't wait for the idle animation, but later steps wait until the running animation has
// ended. The step counts the animations started: 1 after 501, 2 after 502, and the -1 leaves it at
// 2.
TEST_F(ShopPreview, DemonstrationOneAnimationAtATime) {
    Upgrade u{4};
    u.demo = 3;
    plant_tab(2, 1, {Upgrade{1}, Upgrade{2}, u});
    demo_set(3, {501, 502, 0xFFFFFFFF});
    wr8(kShop + U::kListFocus, 1);
    f(0x000CA9A0).returns_eax(0);  // the idle animation still runs
    call(0x0006E5B0);               // step 0 starts at once
    EXPECT_EQ(started(), (std::vector<uint32_t>{501}));
    EXPECT_EQ(f(0x000CA960).calls[0].args, (std::vector<uint32_t>{1, 501, 0, 100}));
    EXPECT_EQ(rd32(kShop + U::kPreviewStep), 1u);
    call(0x0006E5B0);  // still running
    EXPECT_EQ(started().size(), 1u);
    // Only the low byte carries the answer: 0x0101 reads as ended, while IdleKeeperCases passes
    // 0x100 to mean still running.
    f(0x000CA9A0).returns_eax(0x0101);
    call(0x0006E5B0);
    EXPECT_EQ(started(), (std::vector<uint32_t>{501, 502}));
    // The -1: the idle keeper (hero 2: item 1, idle 34).
    f(0x000CA9E0).returns_eax(160);
    call(0x0006E5B0);
    EXPECT_EQ(started(), (std::vector<uint32_t>{501, 502, 34}));
    EXPECT_EQ(f(0x000CA960).calls.back().args, (std::vector<uint32_t>{1, 34, 1, 0}));
    EXPECT_EQ(rd32(kShop + U::kPreviewStep), 2u);
}

// With no -1 in the set, its length alone must end it. Eight calls bring the step to 8, and the
// ninth must take that as over instead of reading on to the 777.
TEST_F(ShopPreview, ASetEndsAfterItsEighthAnimation) {
    Upgrade u{4};
    u.demo = 0;
    plant_tab(2, 1, {Upgrade{1}, Upgrade{2}, u});
    demo_set(0, {601, 602, 603, 604, 605, 606, 607, 608, 777});  // 777: the next set's first word
    wr8(kShop + U::kListFocus, 1);
    f(0x000CA9E0).returns_eax(34);  // idle already playing: the keeper starts nothing
    for (int k = 0; k < 8; k++) call(0x0006E5B0);
    EXPECT_EQ(started(), (std::vector<uint32_t>{601, 602, 603, 604, 605, 606, 607, 608}));
    call(0x0006E5B0);  // the ninth call: the set is over, the idle keeper runs
    EXPECT_EQ(started().size(), 8u);
    EXPECT_EQ(calls(0x000CA9E0), 1u);
    EXPECT_EQ(rd32(kShop + U::kPreviewStep), 8u);
    wr32(kShop + U::kPreviewStep, 0);  // a navigation step restarts it
    call(0x0006E5B0);
    EXPECT_EQ(started().back(), 601u);
}

// Three separate reasons lead to the idle animation: no list focus, a demo of -1, and a set whose
// first word is -1. Resetting the step keeps one round from affecting the next.
TEST_F(ShopPreview, IdleKeeperWithoutFocusOrDemonstration) {
    struct Case {
        uint8_t focus;
        int32_t demo;
        uint32_t first;
    } cases[] = {{0, 5, 700}, {1, -1, 700}, {1, 5, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        f(0x000CA960).calls.clear();
        f(0x000CA9E0).calls.clear();
        Upgrade u{4};
        u.demo = c.demo;
        plant_tab(2, 1, {Upgrade{1}, Upgrade{2}, u});
        demo_set(5, {c.first});
        wr8(kShop + U::kListFocus, c.focus);
        wr32(kShop + U::kPreviewStep, 0);
        call(0x0006E5B0);
        EXPECT_EQ(started(), (std::vector<uint32_t>{34})) << int(c.focus) << " " << c.demo;
        EXPECT_EQ(calls(0x000CA9E0), 1u);
    }
}

// The item is hero - 1, and the idle animation depends on the hero. A start needs both an ended
// animation and a current one other than the idle: hero 3 with 34 current gets 160, but with 160
// current gets nothing.
TEST_F(ShopPreview, IdleKeeperCases) {
    struct Case {
        int32_t hero;
        uint32_t ended, current;
        std::vector<uint32_t> start;  // item, idle
    } cases[] = {
        {1, 1, 0xFFFFFFFF, {0, 34}},
        {3, 1, 34, {2, 160}},     // the shared item's idle is 160
        {3, 1, 160, {}},          // already idle
        {4, 1, 7, {3, 34}},
        {4, 0, 7, {}},            // still running
        {0, 1, 7, {}},            // outside 1 to 4: nothing
        {5, 1, 7, {}},
    };
    for (const Case& c : cases) {
        f(0x000CA960).calls.clear();
        f(0x000CA9A0).calls.clear();
        hero = c.hero;
        f(0x000CA9A0).returns_eax(0x100 | c.ended);
        f(0x000CA9E0).returns_eax(c.current);
        GuestCall(0x0006E140).ecx(0).run();
        if (c.start.empty()) {
            EXPECT_EQ(calls(0x000CA960), 0u) << c.hero;
        } else {
            ASSERT_EQ(calls(0x000CA960), 1u) << c.hero;
            EXPECT_EQ(f(0x000CA960).calls[0].args, (std::vector<uint32_t>{c.start[0], c.start[1], 1, 0}));
            EXPECT_EQ(f(0x000CA960).calls[0].ecx, 0x0049F440u);
            EXPECT_EQ(f(0x000CA9A0).calls[0].arg(0), c.start[0]);
        }
    }
}

// Hero 0 makes the item 0 - 1, which wraps to 0xFFFFFFFF. Level 99 is out of reach, so full
// strength can only come from the owned pair {9, 0}, which shows that the record at base 0 was the
// one read.
TEST_F(ShopPreview, AHeroOutsideTheTableUsesBaseZero) {
    hero = 0;
    Upgrade u{9};
    u.min_level = 99;
    plant_upgrade(UpgradeRecord::at(0, 1, 2), u);
    owned = {{9, 0}};
    call(0x0006E5B0);
    EXPECT_EQ(f(0x000CAA10).calls[0].arg(0), 0xFFFFFFFFu);  // item h - 1
    EXPECT_EQ(f(0x000CAAD0).calls[0].arg(1), 0x3F800000u) << "record of base 0 owned";
    EXPECT_EQ(calls(0x000CA960), 0u);
}

class ShopIntro : public ShopBench {
protected:
    std::vector<uint32_t> shown() {
        std::vector<uint32_t> v;
        for (const FakeCall& c : f(0x000CB4C0).calls) v.push_back(c.arg(0));
        return v;
    }
    // Pairs the element with the flag passed for it. Entry n names element 100 + n, so entry 20
    // turns up here as 120.
    std::vector<std::pair<uint32_t, uint32_t>> flagged() {
        std::vector<std::pair<uint32_t, uint32_t>> v;
        for (const FakeCall& c : f(0x000CB130).calls) v.push_back({c.arg(0), c.arg(1)});
        return v;
    }
    void SetUp() override {
        ShopBench::SetUp();
        // Entry n names element 100 + n.
        for (uint32_t n = 0; n < 32; n++) wr32(0x001B1684 + 32 * n, 100 + n);
        hero = 3;
        // Both are marker values: -3.0 still there after a call means the delay was left alone,
        // and 9.0 that the timer was never set.
        wrf(kShop + U::kListDelay, -3.0f);
        wrf(kShop + U::kIntroTimer, 9.0f);
    }
    void clear() {
        for (auto& fk : fakes) fk->calls.clear();
    }
};

// The cases fit a tab of (level + 1) / 2 held to 0 to 4: level 2 gives 1, level 9 stops at 4. The
// intro runs when the seen level maps to a lower tab, and the shop then opens one tab down: level
// 6 maps to 3 and seen 4 to 2, so it opens on 2. Without the intro, the caption entry is 18 + tab.
TEST_F(ShopIntro, FirstTabByLevel) {
    struct Case {
        int32_t level, seen;
        uint32_t tab;
        bool intro;
        uint32_t caption;
    } cases[] = {
        {0, 0, 0, false, 18}, {0, 9, 0, false, 18}, {-4, 0, 0, false, 18},
        {1, 1, 1, false, 19}, {1, 0, 0, true, 0},   {2, 1, 1, false, 19},
        {3, 3, 2, false, 20}, {3, 1, 1, true, 0},   {3, 2, 1, true, 0},
        {5, 5, 3, false, 21}, {6, 4, 2, true, 0},   {7, 7, 4, false, 22},
        {7, 6, 3, true, 0},   {9, 9, 4, false, 22}, {9, 7, 4, false, 22},
    };
    for (const Case& c : cases) {
        clear();
        level = c.level;
        seen = c.seen;
        wrf(kShop + U::kListDelay, -3.0f);
        call(0x0006F240);
        EXPECT_EQ(rd32(kShop + U::kTab), c.tab) << c.level << " " << c.seen;
        if (c.intro) {
            EXPECT_EQ(rdf(kShop + U::kIntroTimer), kIntroLength);
            EXPECT_EQ(shown(), (std::vector<uint32_t>{23}));
            EXPECT_TRUE(flagged().empty());
            EXPECT_EQ(rdf(kShop + U::kListDelay), -3.0f) << "the delay keeps its value";
        } else {
            EXPECT_EQ(rdf(kShop + U::kIntroTimer), 0.0f);
            EXPECT_EQ(shown(), (std::vector<uint32_t>{c.caption, 24}));
            EXPECT_EQ(flagged(), (std::vector<std::pair<uint32_t, uint32_t>>{{100 + c.caption, 1}, {124, 1}}));
            EXPECT_EQ(rdf(kShop + U::kListDelay), kListDelay);
        }
    }
}

// Level 3 with seen 1 starts the intro in FirstTabByLevel; from play the same pair goes straight
// to tab 2 with the timer at 0.
TEST_F(ShopIntro, AVisitFromPlayNeverStartsTheIntro) {
    wr32(kShop + U::kFromPlay, 1);
    level = 3;
    seen = 1;
    call(0x0006F240);
    EXPECT_EQ(rd32(kShop + U::kTab), 2u);
    EXPECT_EQ(rdf(kShop + U::kIntroTimer), 0.0f);
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(rdf(kShop + U::kListDelay), kListDelay);
    EXPECT_EQ(rd8(el(10) + MenuElement::kShown), 1u) << "the tab marker ran";
}

// Frames of 0.5 take the timer from 2.5 to 0.0 in five calls, so each threshold falls in a known
// one. Calls aren't cleared between these frames, so the expected lists grow from {15, 20} to {15,
// 20, 24}.
TEST_F(ShopIntro, IntroOverFrames) {
    level = 3;
    seen = 1;
    call(0x0006F240);
    ASSERT_EQ(rd32(kShop + U::kTab), 1u);
    clear();
    // Ks 2.5, F1 0.625 (1.5625), F2 0.375 (0.9375); frames of 0.5.
    wrf(0x004B8BA0, 0.5f);
    call(0x0006F440);  // 2.5 -> 2.0: the reveal sound only
    ASSERT_EQ(calls(0x000C3640), 1u);
    EXPECT_EQ(f(0x000C3640).calls[0].args,
              (std::vector<uint32_t>{2735, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0}));
    EXPECT_EQ(rd32(kShop + U::kTab), 1u);
    call(0x0006F440);  // 2.0 -> 1.5: crosses F1 x Ks
    EXPECT_EQ(rd32(kShop + U::kTab), 2u);
    EXPECT_EQ(calls(0x000D04B0), 2u) << "lists rebuilt";
    call(0x0006F440);  // 1.5 -> 1.0: nothing
    EXPECT_TRUE(shown().empty());
    call(0x0006F440);  // 1.0 -> 0.5: crosses F2 x Ks
    EXPECT_EQ(shown(), (std::vector<uint32_t>{15, 20}));
    EXPECT_EQ(flagged(), (std::vector<std::pair<uint32_t, uint32_t>>{{120, 1}}));
    ASSERT_EQ(calls(0x000C3680), 1u);
    EXPECT_EQ(f(0x000C3680).calls[0].args,
              (std::vector<uint32_t>{2735, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0, 1}));
    call(0x0006F440);  // 0.5 -> 0.0: not above the image's 0.0 (0.125)
    EXPECT_EQ(shown(), (std::vector<uint32_t>{15, 20, 24}));
    EXPECT_EQ(rdf(kShop + U::kListDelay), kListDelay);
    clear();
    call(0x0006F440);  // the timer is at or below 0.0: done
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(rdf(kShop + U::kIntroTimer), 0.0f);
}

// A step runs when the old timer is strictly above its threshold and the new one is at or below
// it, and a call runs the first such step only. From 1.25 by 2.0 the timer ends at -0.75, past
// both 0.9375 and 0, yet just the 0.9375 step runs. These values are exact in binary, so the
// equality cases don't hinge on rounding.
TEST_F(ShopIntro, OneStepACallAndSkippedOnesAreLost) {
    struct Case {
        float timer, dt;
        uint32_t tab_after;
        std::vector<uint32_t> shown;
        bool delay;
    } cases[] = {
        {2.5f, 3.0f, 2, {}, false},            // crosses all three: the first only
        {1.25f, 2.0f, 1, {14, 19}, false},     // crosses F2 and 0: F2 only, no delay
        {0.5f, 1.0f, 1, {24}, true},
        {1.5625f, 0.0f, 1, {}, false},         // at F1 x Ks: not above it
        {1.5625f, 0.5f, 1, {}, false},
        {1.625f, 0.0625f, 2, {}, false},       // T' exactly at F1 x Ks counts
    };
    for (const Case& c : cases) {
        clear();
        wr32(kShop + U::kTab, 1);
        wrf(kShop + U::kIntroTimer, c.timer);
        wrf(kShop + U::kListDelay, -3.0f);
        wrf(0x004B8BA0, c.dt);
        call(0x0006F440);
        EXPECT_EQ(rd32(kShop + U::kTab), c.tab_after) << c.timer << " " << c.dt;
        EXPECT_EQ(shown(), c.shown) << c.timer;
        EXPECT_EQ(rdf(kShop + U::kListDelay), c.delay ? kListDelay : -3.0f) << c.timer;
    }
}

// The selection is 1 before the call and 0 after the rebuild, so entry 8 rather than 9 proves that
// the rebuild comes first. Element 120 is the caption of tab 2, 100 + 18 + 2.
TEST_F(ShopIntro, ListFocusByVisit) {
    plant_tab(3, 2, {Upgrade{1}, Upgrade{2}});
    wr32(kShop + U::kTab, 2);
    wr32(list_a() + MenuList::kSelected, 1);
    call(0x0006F5D0);
    EXPECT_EQ(rd8(kShop + U::kListFocus), 1u);
    EXPECT_EQ(calls(0x000D04B0), 2u);
    EXPECT_EQ(flagged(), (std::vector<std::pair<uint32_t, uint32_t>>{{120, 0}}));
    EXPECT_EQ(shown(), (std::vector<uint32_t>{8}));  // 8 + the selection after the rebuild (0)
    ASSERT_EQ(calls(0x000C3680), 2u);
    EXPECT_EQ(f(0x000C3680).calls[0].arg(0), 2744u);
    EXPECT_EQ(f(0x000C3680).calls[0].arg(3), vavodo_bits(-1.0f));
    EXPECT_EQ(f(0x000C3680).calls[1].arg(0), 2745u);
    EXPECT_EQ(f(0x000C3680).calls[1].arg(3), vavodo_bits(1.0f));
    // From play: the marker hides element 10 instead.
    clear();
    wr32(kShop + U::kFromPlay, 1);
    wr8(el(10) + MenuElement::kShown, 1);
    call(0x0006F5D0);
    EXPECT_TRUE(flagged().empty());
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(rd8(el(10) + MenuElement::kShown), 0u);
    EXPECT_EQ(calls(0x000C3680), 2u);
}

}  // namespace
