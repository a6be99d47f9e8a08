// The shop's frame update and its input: timers, fade states, controller
// loss, the finish by next screen, sound volumes; browsing, the questions
// and message boxes, purchases and refunds.
#include <gtest/gtest.h>

#include "shop_update_bench.h"
#include "support/unreached_entries.h"


namespace VAVODO_TEST_FILE {
using namespace text_test;

using U = UpgradeShopScreen;

// Starts its tests from hero 3 on tab 1, with upgrades 20, 21 and 22 at 300, 500 and 2000 points
// and the lists already built from them. A test scripts the pad, runs frame() and checks guest
// memory and the recorded calls; the calls of the list build are cleared so that they don't count.
class ShopUpdate : public ShopUpdateBench {
protected:
    void SetUp() override {
        ShopUpdateBench::SetUp();
        hero = 3;  // update base 5; the catalogue's base for hero 3 is 5 as well (slot 1)
        wr32(kShop + U::kTab, 1);
        Upgrade a{20}, b{21}, c{22};
        a.cost = 300, b.cost = 500, c.cost = 2000;
        plant_tab(3, 1, {a, b, c});
        g_ecx = kShop;
        vavodo_call(sub_0006EF90, 0x00012345);
        clear_calls();
    }
    // Item n of list A and item n of list B describe the same upgrade, so both selections are set
    // together. The button focus may stay as it was, since the list focus takes precedence over
    // it.
    void focus_list(uint32_t item) {
        wr8(kShop + U::kListFocus, 1);
        wr32(list_a() + MenuList::kSelected, item);
        wr32(list_b() + MenuList::kSelected, item);
    }
    // A tab has the focus when neither the list nor a button has it, so both are cleared along
    // with setting the tab.
    void tab_focus(uint32_t tab) {
        wr8(kShop + U::kListFocus, 0);
        wr32(kShop + U::kButtonFocus, 0);
        wr32(kShop + U::kTab, tab);
    }
};

TEST_F(ShopUpdate, TimersAndFadeStatesGateTheInput) {
    // A frame takes 0.25 off the delay, and the bench's image holds 0.125 where the code reads
    // 0.0. A delay of 0.375 therefore ends in this frame and 0.5 doesn't. Input needs state 2,
    // both timers run out and the lock clear; calls to 0x000E86D0 are the sign that it was read.
    struct Case {
        float intro, delay;
        uint32_t state;
        uint8_t lock;
        bool input, intro_runs, focus_runs;
    } cases[] = {
        {1.0f, 2.0f, 2, 0, false, true, false},   // intro: nothing else
        {0.0f, 0.5f, 2, 0, false, false, false},  // 0.5 - 0.25 = 0.25: still above 0.0 (0.125)
        {0.0f, 0.375f, 2, 0, true, false, true},  // 0.125: at 0.0, the focus moves and input is read
        {0.0f, 0.0f, 2, 0, true, false, false},
        {0.0f, 0.0f, 2, 1, false, false, false},  // locked
        {0.0f, 0.0f, 3, 0, false, false, false},  // fading out
        {0.0f, 0.0f, 1, 0, false, false, false},
    };
    for (const Case& c : cases) {
        clear_calls();
        wrf(kShop + U::kIntroTimer, c.intro);
        wrf(kShop + U::kListDelay, c.delay);
        wr32(kShop + U::kFade, c.state);
        wrf(kShop + U::kFade + 4, 1.0f);
        wr8(kShop + U::kOverlayShown, c.lock);
        wr8(kShop + U::kListFocus, 0);
        EXPECT_EQ(frame(), 0u);
        EXPECT_EQ(calls(0x000E86D0) > 0, c.input) << c.intro << " " << c.delay << " " << c.state;
        EXPECT_EQ(rdf(kShop + U::kIntroTimer) < c.intro, c.intro_runs);
        EXPECT_EQ(rd8(kShop + U::kListFocus), c.focus_runs ? 1u : 0u);
        EXPECT_EQ(calls(0x000C8940), 29u) << "drawn every frame";
        EXPECT_EQ(calls(0x000E0280), 1u);
    }
    // Delay 0.5 with a frame time of 0.5: the focus moves in that very frame.
    clear_calls();
    ImagePlanter().natural().f32(0x0018AC58, 0.0f);  // the test is at or below the image's 0.0
    wrf(0x004B8BA0, 0.5f);
    pad.horizontal = pad.vertical = 0.0f;
    wr8(kShop + U::kListFocus, 0);
    wr32(kShop + U::kFade, 2);
    wrf(kShop + U::kListDelay, 0.5f);
    frame();
    EXPECT_EQ(rd8(kShop + U::kListFocus), 1u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{2744, 2745}));
}

TEST_F(ShopUpdate, FinishByNextScreen) {
    // State 0 ends the shop: the frame answers 1 and neither draws nor reads input. Screens 1, 6
    // and 7 from the front end start the loading calls, and screen 6 from play makes one sound
    // call instead. Other values, such as 2 or 32, still finish but do neither.
    struct Case {
        uint32_t next, from_play, mode;
        bool loading, sound_reset;
    } cases[] = {
        {6, 1, 0, false, true}, {7, 0, 0, true, false}, {1, 0, 4, true, false},
        {2, 0, 1, false, false}, {6, 0, 0, true, false}, {5, 1, 0, false, false}, {0, 0, 0, false, false},
        {32, 0, 0, false, false}, {0xFFFFFFFF, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        clear_calls();
        wr32(kShop + U::kFade, 0);
        wr32(kShop + 4, c.next);
        wr32(kShop + U::kFromPlay, c.from_play);
        wr32(kShop + U::kDialogMode, c.mode);
        EXPECT_EQ(frame(), 1u) << c.next;
        EXPECT_EQ(calls(0x000E08D0), c.loading ? 1u : 0u) << c.next;
        EXPECT_EQ(calls(0x000E6AE0), c.loading ? 1u : 0u);
        EXPECT_EQ(calls(0x000E7340), c.loading ? 1u : 0u);
        EXPECT_EQ(calls(0x000E94F0), c.sound_reset ? 1u : 0u);
        if (c.sound_reset) {
            EXPECT_EQ(f(0x000E94F0).calls[0].arg(0), 0xFFFFFFFFu);
        }
        EXPECT_EQ(calls(0x000E0280), 1u);
        EXPECT_EQ(calls(0x000C8940), 0u) << "no draw in the finishing frame";
        EXPECT_EQ(calls(0x000E86D0), 0u);
    }
}

TEST_F(ShopUpdate, ControllerPulledAndBack) {
    // One pass is three frames: lost, still lost, back. From the front end the sound is paused and
    // resumed by 0x000C35B0 and 0x000C35C0, from play by 0x000C3750 and 0x000C3760 for the one
    // nonzero handle, 0x66. Counts run on through the pass, so the last ones show a single resume.
    for (uint32_t from_play : {0u, 1u}) {
        clear_calls();
        wr32(kShop + U::kFromPlay, from_play);
        wr32(0x004263BC, 0);
        wr32(0x004263C0, 0x66);
        wr32(0x001CB8B4, 2);
        attached = false;
        port_assigned = false;
        frame();
        EXPECT_EQ(rd8(0x00426AF4), 1u);
        EXPECT_EQ(calls(0x000E8830), 1u);
        EXPECT_EQ(calls(0x000C35B0), from_play ? 0u : 1u);
        EXPECT_EQ(calls(0x000C3750), from_play ? 1u : 0u);
        if (from_play) {
            EXPECT_EQ(f(0x000C3750).calls[0].arg(0), 0x66u);
        }
        EXPECT_EQ(rd8(kShop + U::kOverlayShown), 0u) << "no port: the lock is released";
        frame();  // still lost: nothing resumes
        EXPECT_EQ(calls(0x000C35C0) + calls(0x000C3760), 0u);
        attached = true;
        port_assigned = true;
        frame();
        EXPECT_EQ(rd8(0x00426AF4), 0u);
        EXPECT_EQ(calls(0x000C35C0), from_play ? 0u : 1u);
        EXPECT_EQ(calls(0x000C3760), from_play ? 1u : 0u);
        std::vector<std::vector<uint32_t>> swallowed;
        // Calls with 1 as second argument are picked out, and the three frames must hold just one.
        // Its first argument, 2, is the word planted at 0x001CB8B4.
        for (const FakeCall& q : f(0x000E8960).calls)
            if (q.arg(1) == 1) swallowed.push_back(q.args);
        EXPECT_EQ(swallowed, (std::vector<std::vector<uint32_t>>{{2, 1}}));
    }
}

TEST_F(ShopUpdate, VolumesFollowTheFade) {
    // A nonzero handle gets its volume once a frame. A step of 0.0 holds the fade at 0.5, so the
    // expected volume is exact and can be compared by bits. The count is not cleared before the
    // second frame: 2 calls plus 1 for the remaining handle give 3.
    wr32(0x004263BC, 0x61);
    wr32(0x004263C0, 0x62);
    wr32(kShop + U::kFade, 1);
    wrf(kShop + U::kFade + 4, 0.5f);
    ImagePlanter().f32(0x00173B58, 0.0f);  // the fade-in does not move this frame
    wr32(kShop + U::kFade + 8, 0);
    frame();
    ASSERT_EQ(calls(0x000EDD60), 2u);
    EXPECT_EQ(f(0x000EDD60).calls[0].args, (std::vector<uint32_t>{0x61, vavodo_bits(0.4375f)}));  // 0.5 x 0.875
    EXPECT_EQ(f(0x000EDD60).calls[1].arg(0), 0x62u);
    wr32(0x004263BC, 0);
    frame();
    EXPECT_EQ(calls(0x000EDD60), 3u);
}

// The update finds a hero's base through its own table, apart from the catalogue's, so hero 1 is
// checked here as well. The ownership call gets id 33, 0 for not owned and hero 1; the points call
// gets the hero and the cost, 45.
TEST_F(ShopUpdate, HeroBaseFromTheUpdatesTable) {
    // Hero 1: base 15 through 0x70E34; refunds name the record there.
    hero = 1;
    tweak = 1;
    Upgrade u{33};
    u.cost = 45;
    plant_upgrade(UpgradeRecord::at(15, 1, 0), u);
    focus_list(0);
    pad.back = true;
    frame();
    ASSERT_EQ(calls(0x000D2570), 1u);
    EXPECT_EQ(f(0x000D2570).calls[0].args, (std::vector<uint32_t>{33, 0, 1}));
    EXPECT_EQ(f(0x000D26B0).calls[0].args, (std::vector<uint32_t>{1, 45}));
}

TEST_F(ShopUpdate, BrowsingDirections) {
    // From the front end the focus moves along a row: left button (2), tabs 0 to 4, right button
    // (1). Stepping off either end of the tabs reaches a button, moving from button to button
    // skips the tabs, and the outer ends don't wrap. From the list, left and right go straight to
    // the buttons. In the from-play rows sideways moves change nothing, and down from the last
    // item gives button 2 instead of 1.
    struct Case {
        const char* what;
        uint32_t from_play;
        int list;       // -1: tab focus, else the selected item
        uint32_t button, tab;
        uint32_t kind;  // 2 up, 3 down, 4 left, 5 right
        bool by_analog;
        uint8_t list_after;
        // button_after can be nonzero while the list has the focus, as in "up from the right
        // button". A leftover button number has no effect on moves inside the list.
        uint32_t button_after, tab_after;
        std::vector<uint32_t> sounds;
        // A pair is an element and its new flag. Tab n has element 18 + n, so moving from tab 3 to
        // tab 2 sets 20 and clears 21. The left button is 28 and the right one 29.
        std::vector<std::pair<uint32_t, uint32_t>> flags;
        std::vector<uint32_t> shown;
    } cases[] = {
        {"left from tab 0", 0, -1, 0, 0, 4, false, 0, 2, 0, {2701}, {{28, 1}, {18, 0}}, {28}},
        {"left from tab 3", 0, -1, 0, 3, 4, true, 0, 0, 2, {2701}, {{20, 1}, {21, 0}}, {20}},
        {"right from tab 4", 0, -1, 0, 4, 5, false, 0, 1, 4, {2701}, {{29, 1}, {22, 0}}, {29}},
        {"right from tab 1", 0, -1, 0, 1, 5, true, 0, 0, 2, {2701}, {{20, 1}, {19, 0}}, {20}},
        {"left on the left button", 0, -1, 2, 1, 4, false, 0, 2, 1, {}, {}, {}},
        {"right on the right button", 0, -1, 1, 1, 5, false, 0, 1, 1, {}, {}, {}},
        {"left button to button", 0, -1, 1, 1, 4, false, 0, 2, 1, {2708}, {{28, 1}, {29, 0}}, {28}},
        {"right button to button", 0, -1, 2, 1, 5, false, 0, 1, 1, {2708}, {{29, 1}, {28, 0}}, {29}},
        {"left from the list", 0, 1, 0, 1, 4, false, 0, 2, 1, {2701}, {{28, 1}}, {28}},
        {"right from the list", 0, 1, 0, 1, 5, false, 0, 1, 1, {2701}, {{29, 1}}, {29}},
        {"right from the list, from play", 1, 1, 0, 1, 5, false, 1, 0, 1, {}, {}, {}},
        {"left button to button, from play", 1, -1, 1, 1, 4, false, 0, 1, 1, {}, {}, {}},
        {"down from the last item", 0, 2, 0, 1, 3, false, 0, 1, 1, {2701}, {{29, 1}}, {29}},
        {"down from the last item, from play", 1, 2, 0, 1, 3, true, 0, 2, 1, {2701}, {}, {}},
        {"down inside the list", 0, 0, 0, 1, 3, false, 1, 0, 1, {2744, 2745}, {}, {9}},
        {"up inside the list", 0, 2, 1, 1, 2, true, 1, 1, 1, {2744, 2745}, {}, {9}},
        {"up from item 0", 0, 0, 2, 1, 2, false, 0, 0, 1, {2701}, {{19, 1}}, {19}},
        {"up from the right button", 0, -1, 1, 1, 2, false, 1, 1, 1, {2744, 2745}, {{29, 0}, {28, 0}}, {8}},
        {"up from the left button, from play", 1, -1, 2, 1, 2, false, 1, 2, 1, {2744, 2745}, {}, {}},
        {"up on a tab", 0, -1, 0, 2, 2, false, 0, 0, 2, {}, {}, {}},
        {"down on a button", 0, -1, 1, 2, 3, false, 0, 1, 2, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_calls();
        wr32(kShop + U::kFromPlay, c.from_play);
        wr32(kShop + U::kTab, c.tab);
        wr32(kShop + U::kButtonFocus, c.button);
        wr8(kShop + U::kListFocus, c.list >= 0 ? 1 : 0);
        wr32(list_a() + MenuList::kSelected, c.list >= 0 ? static_cast<uint32_t>(c.list) : 0);
        wr32(list_b() + MenuList::kSelected, c.list >= 0 ? static_cast<uint32_t>(c.list) : 0);
        // Step 4 is planted so that the final 0 proves a reset, which is expected even in rows
        // where nothing moves, such as up on a tab.
        wr32(kShop + U::kPreviewStep, 4);
        if (c.by_analog) {
            if (c.kind == 4) pad.horizontal = -0.5f;
            if (c.kind == 5) pad.horizontal = 0.5f;
            if (c.kind == 2) pad.vertical = 0.5f;
            if (c.kind == 3) pad.vertical = -0.5f;
        } else {
            pad.kinds = {c.kind};
        }
        frame();
        // A fresh script keeps a held axis or an unused kind from acting as input in the next
        // case.
        pad = PadScript{};
        EXPECT_EQ(rd8(kShop + U::kListFocus), c.list_after);
        EXPECT_EQ(rd32(kShop + U::kButtonFocus), c.button_after);
        EXPECT_EQ(rd32(kShop + U::kTab), c.tab_after);
        // Down on a tab gives the list the focus with its own two sounds.
        EXPECT_EQ(sounds(), c.sounds);
        EXPECT_EQ(flags(), c.flags);
        EXPECT_EQ(shown_entries(), c.shown);
        EXPECT_EQ(rd32(kShop + U::kPreviewStep), 0u) << "every direction restarts the preview";
    }
}

TEST_F(ShopUpdate, DownOnATabGivesTheListTheFocus) {
    tab_focus(1);
    pad.kinds = {3};
    frame();
    EXPECT_EQ(rd8(kShop + U::kListFocus), 1u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{2744, 2745}));
}

// A kind leaves the set once it has been answered, so the rest shows what was never taken. Left
// (4) moves tab 2 to 1, while right (5) and up (2) remain.
TEST_F(ShopUpdate, TheFirstDirectionWins) {
    tab_focus(2);
    pad.kinds = {4, 5, 2};
    frame();
    EXPECT_EQ(rd32(kShop + U::kTab), 1u);
    EXPECT_EQ(pad.kinds, (std::set<uint32_t>{5, 2})) << "later kinds are not asked";
}

// The press sets the lock and the next frame reads no input. Once 0x000E8510 answers 1, the lock
// falls and input is read in that same frame. The calls are cleared after the press, because that
// frame's own reads would spoil the count of 0.
TEST_F(ShopUpdate, LockPressAndItsRelease) {
    tab_focus(2);
    pad.lock = true;
    frame();
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{2708}));
    EXPECT_EQ(rd8(kShop + U::kOverlayShown), 1u);
    clear_calls();
    frame();
    EXPECT_EQ(calls(0x000E86D0), 0u) << "locked";
    f(0x000E8510).returns_eax(1);
    frame();
    EXPECT_EQ(rd8(kShop + U::kOverlayShown), 0u);
    EXPECT_GT(calls(0x000E86D0), 0u);
}

TEST_F(ShopUpdate, AcceptOnTheList) {
    // An owned item gives a sound and no dialog. Item 1 fails on its level, 4 against 9, and opens
    // box 3; 1999 points are one short of 2000 and open box 2; exactly 2000 opens the question.
    // From play, accept opens and plays nothing in either row.
    struct Case {
        const char* what;
        uint32_t item;
        bool owned;
        uint32_t min_level;
        int32_t points;
        uint32_t from_play;
        uint32_t mode, title;
        std::vector<uint32_t> sounds;
    } cases[] = {
        {"bought already", 0, true, 0, 1000, 0, 0, 0, {2709}},
        {"bought already, from play", 0, true, 0, 1000, 1, 0, 0, {}},
        {"prerequisite missing", 1, false, 9, 1000, 0, 3, 208, {2709}},
        {"too few points", 2, false, 0, 1999, 0, 2, 209, {2709}},
        {"affordable", 2, false, 0, 2000, 0, 1, 63, {2990, 2991}},
        {"affordable, from play", 2, false, 0, 2000, 1, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_calls();
        Upgrade a{20}, b{21}, d{22};
        a.cost = 300, b.cost = 500, b.min_level = c.min_level, d.cost = 2000;
        // The records are planted anew without a rebuild of the lists by the test, so the changed
        // minimum level has to be picked up from the record.
        plant_tab(3, 1, {a, b, d});
        owned.clear();
        if (c.owned) owned.insert({20, 3});
        points = c.points;
        level = 4;
        wr32(kShop + U::kFromPlay, c.from_play);
        wr32(kShop + U::kDialogMode, 0);
        wr32(kShop + U::kDialogTitle, 0);
        focus_list(c.item);
        wr32(kShop + U::kPreviewStep, 3);
        pad.accept = true;
        frame();
        EXPECT_EQ(mode(), c.mode);
        EXPECT_EQ(rd32(kShop + U::kDialogTitle), c.title);
        EXPECT_EQ(sounds(), c.sounds);
        EXPECT_EQ(rd32(kShop + U::kPreviewStep), 0u);
        // The question opens on item 1, which declines, so pressing accept twice in a row buys
        // nothing.
        if (c.mode == 1) {
            EXPECT_EQ(rd32(kShop + U::kDialogList + MenuList::kSelected), 1u);
        }
        EXPECT_EQ(calls(0x000D2680), 0u) << "nothing spent before the answer";
    }
}

TEST_F(ShopUpdate, AcceptOnTheButtons) {
    // From the front end both buttons open a question, title 68 for the right one and 64 for the
    // left, and the next screen stays 0. From play there is no question: the next screen becomes 6
    // at once and the fade-out starts from 1.0.
    struct Case {
        uint32_t button, from_play;
        uint32_t mode, title, next;
        std::vector<uint32_t> sounds;
    } cases[] = {
        {1, 0, 1, 68, 0, {2703, 2704}},
        {2, 0, 1, 64, 0, {2703, 2704}},
        {1, 1, 0, 0, 6, {2703, 2704}},
        {2, 1, 0, 0, 6, {}},
    };
    for (const Case& c : cases) {
        clear_calls();
        wr32(kShop + 4, 0);
        wr32(kShop + U::kFade, 2);
        wr32(kShop + U::kDialogMode, 0);
        wr32(kShop + U::kDialogTitle, 0);
        wr8(kShop + U::kListFocus, 0);
        wr32(kShop + U::kButtonFocus, c.button);
        wr32(kShop + U::kFromPlay, c.from_play);
        pad.accept = true;
        frame();
        EXPECT_EQ(mode(), c.mode) << c.button << c.from_play;
        EXPECT_EQ(rd32(kShop + U::kDialogTitle), c.title);
        EXPECT_EQ(rd32(kShop + 4), c.next);
        EXPECT_EQ(sounds(), c.sounds);
        if (c.next) {
            EXPECT_EQ(rd32(kShop + U::kFade), 3u);
            EXPECT_EQ(rdf(kShop + U::kFade + 4), 1.0f);
            EXPECT_EQ(calls(0x000C35E0), 0u);
        }
        if (c.mode == 1) {
            EXPECT_EQ(rd32(kShop + U::kDialogList + MenuList::kSelected), 1u);
        }
    }
}

// Gives both answers to the same question. Choice 1 closes it without an ownership call. Choice 0
// buys: 2600 - 2000 leaves 600, the ownership call gets id 22, 1 for owned and hero 3, and the
// item takes the owned colour. Both lists must end on item 2 again.
TEST_F(ShopUpdate, BuyingAfterTheQuestion) {
    points = 2600;
    wr32(kShop + U::kShownPoints, 2600);
    focus_list(2);
    pad.accept = true;
    frame();  // the question, choice 1 selected
    ASSERT_EQ(mode(), 1u);
    clear_calls();
    pad.accept = true;
    frame();  // choice 1: closed without buying
    EXPECT_EQ(mode(), 0u);
    EXPECT_EQ(calls(0x000D2570), 0u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{2998}));
    pad.accept = true;
    frame();
    clear_calls();
    pad.kinds = {2};  // up: choice 0
    frame();
    EXPECT_EQ(rd32(kShop + U::kDialogList + MenuList::kSelected), 0u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{2998}));
    wr32(kShop + U::kPurchaseSound, 0x5100);
    valid_sounds.insert(0x5100);
    clear_calls();
    pad.accept = true;
    frame();
    EXPECT_EQ(mode(), 0u);
    EXPECT_EQ(f(0x000C36E0).calls.at(0).arg(0), 0x5100u) << "the previous purchase sound stopped";
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{2719, 2998}));
    EXPECT_EQ(valid_sounds.count(rd32(kShop + U::kPurchaseSound)), 1u) << "the new purchase sound kept";
    EXPECT_EQ(f(0x000D2570).calls[0].args, (std::vector<uint32_t>{22, 1, 3}));
    EXPECT_EQ(f(0x000D2680).calls[0].args, (std::vector<uint32_t>{3, 2000}));
    EXPECT_EQ(points, 600);
    EXPECT_EQ(rd32(list_a() + MenuList::kSelected), 2u) << "the selection is restored";
    EXPECT_EQ(rd32(list_b() + MenuList::kSelected), 2u);
    EXPECT_EQ(list_value(list_a(), 2), 0xFFD2D2D2u) << "now owned";
}

// With the tweak at 0, back refunds nothing. At 1 it gives back the cost of item 1, 100 + 500 =
// 600, and takes id 21 from hero 3. Clearing the calls in the loop keeps the two counts apart.
TEST_F(ShopUpdate, RefundByTheTweak) {
    owned = {{21, 3}};
    points = 100;
    for (uint32_t word : {0u, 1u}) {
        clear_calls();
        tweak = word;
        focus_list(1);
        pad.back = true;
        frame();
        EXPECT_EQ(calls(0x000D2570), word ? 1u : 0u);
        EXPECT_EQ(calls(0x000D26B0), word ? 1u : 0u);
    }
    EXPECT_EQ(points, 600);
    EXPECT_EQ(owned.count({21, 3}), 0u);
    EXPECT_EQ(rd32(list_a() + MenuList::kSelected), 1u);
    // Without the lookup answering anything the second call is not made.
    clear_calls();
    tweak = 0;
    pad.back = true;
    frame();
    EXPECT_EQ(calls(0x000E3AF0), 1u);
    EXPECT_EQ(rd32(kShop + 4), 0u) << "back from the front end leaves nothing";
    // From play, back leaves to the play screen.
    wr32(kShop + U::kFromPlay, 1);
    pad.back = true;
    frame();
    EXPECT_EQ(rd32(kShop + 4), 6u);
    EXPECT_EQ(sounds().back(), 2705u);
}

TEST_F(ShopUpdate, ARefundWithoutAnEnabledItemAfterItEndsInOnePass) {
    tweak = 1;
    focus_list(2);
    // The rebuild leaves items 1 and 2 disabled (the menu area's call).
    f(0x000D05D0).body([](const FakeCall& c) {
        // The value is stored for an index inside the count, and the enabled byte is cleared from
        // item 1 on, so the old selection, 2, can't be taken again.
        if (c.arg(0) < rd32(c.ecx + MenuList::kCount)) wr32(c.ecx + MenuList::kValues + 4 * c.arg(0), c.arg(1));
        if (c.arg(0) >= 1) wr8(c.ecx + MenuList::kEnabled + c.arg(0), 0);
    });
    pad.back = true;
    frame();
    // The search for an enabled item has to end. Two lists of three items allow 2 x 3 = 6 calls; a
    // search that kept going round would exceed that.
    EXPECT_LE(calls(0x000D05F0), 2u * 3u);
    EXPECT_EQ(rd32(list_a() + MenuList::kSelected), 0u) << "the last enabled item";
    EXPECT_EQ(rd32(list_b() + MenuList::kSelected), 0u);
}

TEST_F(ShopUpdate, ReplayAndContinue) {
    // Replay goes back one level, as 15 gives 14, except that 14 gives 12 and skips 13. For level
    // 0 the subtraction wraps to 0xFFFFFFFF.
    struct Case {
        int32_t level;
        uint32_t set;
    } replay[] = {{14, 12}, {5, 4}, {13, 12}, {15, 14}, {0, 0xFFFFFFFF}};
    for (const Case& c : replay) {
        clear_calls();
        level_number = c.level;
        wr32(kShop + U::kFade, 2);
        wr8(kShop + U::kListFocus, 0);
        wr32(kShop + U::kButtonFocus, 2);
        wr32(kShop + U::kDialogMode, 1);
        wr32(kShop + U::kDialogList + MenuList::kSelected, 0);
        pad.accept = true;
        frame();
        EXPECT_EQ(f(0x000D2B90).calls[0].args, (std::vector<uint32_t>{3, 0}));
        EXPECT_EQ(f(0x000D1C00).calls[0].arg(0), c.set) << c.level;
        EXPECT_EQ(rd32(kShop + 4), 6u);
        EXPECT_EQ(calls(0x000C35E0), 1u);
        EXPECT_EQ(rd32(kShop + U::kFade), 3u);
    }
    clear_calls();
    // The mode and choice are the same as for replay, so the button focus makes the difference:
    // 0x000D2B90 now gets 1 instead of 0, and a second dialog, mode 4, opens to choose the next
    // screen.
    wr32(kShop + U::kFade, 2);
    wr32(kShop + U::kButtonFocus, 1);
    wr32(kShop + U::kDialogMode, 1);
    wr32(kShop + U::kDialogList + MenuList::kSelected, 0);
    pad.accept = true;
    frame();
    EXPECT_EQ(f(0x000D2B90).calls[0].args, (std::vector<uint32_t>{3, 1}));
    EXPECT_EQ(mode(), 4u);
    EXPECT_EQ(rd32(kShop + U::kDialogTitle), 293u);
    EXPECT_EQ(rd32(kShop + U::kDialogList + MenuList::kSelected), 0u) << "the follow-up opens on choice 0";
}

TEST_F(ShopUpdate, DialogModes) {
    // The mode decides what an input means. Question 1 closes on back. Follow-up 4 ignores back
    // and picks the next screen by choice: 0 gives 7, 1 gives 1, and 2 leaves it at 0. Box 2
    // closes silently on accept, and mode 5 doesn't react to it.
    struct Case {
        const char* what;
        uint32_t mode, choice;
        int input;  // 0 back, 1 accept, 2 up, 3 down
        uint32_t mode_after, next;
        bool audio_fade;
        std::vector<uint32_t> sounds;
    } cases[] = {
        {"back in the question", 1, 0, 0, 0, 0, false, {2998}},
        {"back in the follow-up", 4, 0, 0, 4, 0, false, {}},
        {"follow-up choice 0", 4, 0, 1, 4, 7, true, {2998}},
        {"follow-up choice 1", 4, 1, 1, 4, 1, true, {2998}},
        {"follow-up choice 2", 4, 2, 1, 4, 0, false, {2998}},
        {"follow-up down", 4, 0, 3, 4, 0, false, {2998}},
        {"message box 2", 2, 0, 1, 0, 0, false, {}},
        {"message box 3 ignores back", 3, 0, 0, 3, 0, false, {}},
        {"another mode", 5, 0, 1, 5, 0, false, {}},
        {"question, choice 3", 1, 3, 1, 1, 0, false, {2998}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clear_calls();
        wr32(kShop + 4, 0);
        wr32(kShop + U::kFade, 2);
        wr32(kShop + U::kDialogMode, c.mode);
        // After 0x000C9200 has run on the dialog list, the count is forced to 4 so that choice 3
        // lies inside it. That choice is neither yes nor no, and the question stays open. The call
        // made here is then dropped from the record, since it is the test's and not the shop's.
        g_ecx = kShop + U::kDialogList;
        vavodo_call(sub_000C9200, 0x00012345);
        wr32(kShop + U::kDialogList + MenuList::kCount, 4);
        wr32(kShop + U::kDialogList + MenuList::kSelected, c.choice);
        f(0x000C9200).calls.clear();
        if (c.input == 0) pad.back = true;
        if (c.input == 1) pad.accept = true;
        if (c.input == 2) pad.kinds = {2};
        if (c.input == 3) pad.kinds = {3};
        frame();
        pad = PadScript{};
        EXPECT_EQ(mode(), c.mode_after);
        EXPECT_EQ(rd32(kShop + 4), c.next);
        EXPECT_EQ(calls(0x000C35E0), c.audio_fade ? 1u : 0u);
        EXPECT_EQ(sounds(), c.sounds);
    }
}

}  // namespace

namespace VAVODO_TEST_FILE {

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so the suffix has to
// survive a renaming of this class.
class ShopUpdateDeathTest : public ShopUpdateBench {};

TEST_F(ShopUpdateDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x000707A7, 0x000707AF, 0x000707B9, 0x000707E0, 0x00070800});
}

}  // namespace
