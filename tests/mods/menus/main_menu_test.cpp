// The main menu's added entries: their places under the game's list, the
// Online entry beside Co-op, Exit and MK_NOEXIT, the down press onto them,
// the colours around the game's colour routine, the Options redirect, the
// guard's versus keep and state mends, and the injected press.
#include <cstdint>
#include <string>
#include <vector>

#include "front_end_test.h"
#include "guest/app/menu_element.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/menus/main_menu.h"
#include "mods/versus/vs_state.h"
#include "support/fake_fn.h"

using namespace vavodo_test;
using app::MenuElement;

namespace VAVODO_TEST_FILE {

// The four offsets from kMenu are fields of the main menu's screen object. kLeave and kTimer lie
// in the same object, at kMenu + 0x204 and kMenu + 0x1FC, while kTimerEnd is a separate constant
// that the guard test plants itself.
constexpr uint32_t kScreenId = 0x004AD050, kMenu = 0x004B08B4;
constexpr uint32_t kNext = kMenu + 4, kState = kMenu + 0x10, kItem = kMenu + 0x14;
constexpr uint32_t kLeave = 0x004B0AB8, kTimer = 0x004B0AB0, kTimerEnd = 0x0018AC58;
constexpr uint32_t kCoop = 0x004BA1C0, kExit = 0x004BA400;
constexpr uint32_t kNormal = 0xFF28364E, kHighlight = 0xFF9FD2F0;
// Address of the game's list element k, 220 bytes apart. SetUp lays out k 0 to 3 only. Indexes 4
// to 6 fall past those four, and the added entries are not drawn from there: Co-op's element is
// kCoop and Exit's is kExit. The colour test uses 4 to 6 as memory that must come through the
// game's colour routine unchanged.
constexpr uint32_t item(uint32_t k) { return 0x00432E08 + 220 * k; }

// One element draw as the game's draw saw it.
struct Drawn {
    // The values are copied at the moment of the draw, so a later change to the element in guest
    // memory does not alter what a test compares.
    uint32_t element, colour;
    int32_t x, y, w;
    std::string text;
};

// Calls the menu hooks directly, without running the game's own menu frame. Guest memory holds the
// menu's state, and fakes at three game addresses record what the hooks call: element draws go to
// drawn_, swoosh moves and sounds to their fakes' call lists. A test sets the state with on_list,
// calls a hook, then reads guest memory, the globals and those records.
class MainMenu : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        // The program's layout: the hooks read screen objects only where
        // guest memory is mapped.
        layout_ = std::make_unique<KnownGuestLayout>();
        element_ = std::make_unique<FakeFn>(0x000C8940, 0);
        // The draw takes its element in ecx, not on the stack, so the body reads g_ecx.
        element_->body([this](const FakeCall&) {
            const uint32_t e = g_ecx;
            std::string text;
            // The text is 16-bit characters ending in a zero. A null text pointer gives an empty
            // string, and the narrowing to char is enough for the plain English labels that find
            // compares.
            for (uint32_t at = rd32(e + MenuElement::kText); at && rd16(at); at += 2)
                text += static_cast<char>(rd16(at));
            drawn_.push_back({e, rd32(e + MenuElement::kColour), static_cast<int32_t>(rd32(e + MenuElement::kX)),
                              static_cast<int32_t>(rd32(e + MenuElement::kY)),
                              static_cast<int32_t>(rd32(e + MenuElement::kW)), text});
        });
        // Three arguments are recorded: the first is 26 in these tests, then x and y.
        swoosh_ = std::make_unique<FakeFn>(0x000CB590, 12);
        swoosh_->args(3);
        // Six arguments are recorded. The tests look at the first (the sound's number), the second
        // and the fourth (the pan).
        sound_ = std::make_unique<FakeFn>(0x000C3640, 0);
        sound_->args(6);
        // The game's list: the fourth entry at x 40, y 300, 200 wide; the
        // third 26 above it.
        for (uint32_t k = 0; k < 4; k++) {
            wr32(item(k) + MenuElement::kX, 40);
            // 222 + 26 * 3 = 300 for the fourth entry and 274 for the third. The added entries
            // take their step from that difference.
            wr32(item(k) + MenuElement::kY, 222 + 26 * k);
            wr32(item(k) + MenuElement::kW, 200);
            wr32(item(k) + MenuElement::kColour, kNormal);
            wr8(item(k) + MenuElement::kOn, 1);
        }
        on_list(3);
    }
    void TearDown() override {
        // The fakes go before the layout and the base fixture they were set up on, the reverse of
        // SetUp's dependence.
        element_.reset();
        swoosh_.reset();
        sound_.reset();
        layout_.reset();
        FrontEndTest::TearDown();
    }
    // Puts the menu on item `at`, by default in state 0 on screen 4, where the list takes presses.
    // It also clears the next screen, so a test that needs one must write kNext after this call.
    static void on_list(uint32_t at, uint32_t state = 0, uint32_t screen = 4) {
        wr32(kScreenId, screen);
        wr32(kState, state);
        wr32(kItem, at);
        wr32(kNext, 0);
    }
    // Returns the first draw with this text, or null if there was none. The pointer goes into
    // drawn_, so it must not be used after drawn_ is cleared or another draw is recorded.
    const Drawn* find(const std::string& text) const {
        for (const Drawn& d : drawn_)
            if (d.text == text) return &d;
        return nullptr;
    }
    std::vector<Drawn> drawn_;
    std::unique_ptr<FakeFn> element_, swoosh_, sound_;
    std::unique_ptr<KnownGuestLayout> layout_;
};

TEST_F(MainMenu, EntriesArePlacedOneTwoAndThreeStepsBelowTheFourth) {
    struct Case {
        int32_t step;       // item 3's y minus item 2's
        int32_t used;       // the step the entries take
        int32_t online_dy;  // Online below item 3
    };
    // A step from 16 to 40 is taken as it is; 15, 41 and 50 fall back to 26. Online lies one and a
    // half steps below item 3: 26 gives 39, 16 gives 24 and 40 gives 60.
    const Case cases[] = {{26, 26, 39}, {50, 26, 39}, {16, 16, 24}, {40, 40, 60}, {41, 26, 39}, {15, 26, 39}};
    set_switch("MK_ONLINE", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        drawn_.clear();
        // Only item 2 moves and item 3 stays at 300, so a step of 16 puts item 2 at 284 and Co-op
        // is then expected at 316.
        wr32(item(2) + MenuElement::kY, static_cast<uint32_t>(300 - c.step));
        wr32(item(3) + MenuElement::kY, 300);
        mk_mm_draw(kMenu);
        const Drawn *coop = find("Co-op"), *versus = find("Versus"), *exit = find("Exit"), *online = find("Online");
        ASSERT_TRUE(coop && versus && exit && online);
        EXPECT_EQ(coop->y, 300 + c.used);
        EXPECT_EQ(versus->y, 300 + 2 * c.used);
        EXPECT_EQ(exit->y, 300 + 3 * c.used);
        EXPECT_EQ(online->y, 300 + c.online_dy);
        EXPECT_EQ(coop->element, kCoop);
        EXPECT_EQ(exit->element, kExit);
        EXPECT_EQ(coop->x, 40);
    }
}

TEST_F(MainMenu, OnlineIsCutTo160UnlessWideAndMovedByItsOffset) {
    struct Case {
        const char* dx;
        const char* wide;
        int32_t width_in, x, width;
    };
    // Online starts 150 right of the fourth entry, or by MK_ONLINE_DX instead. Cutting the width
    // to 160 shifts x by half of what was cut, to keep the centre: 200 gives (200 - 160) / 2 = 20,
    // so x is 210. At 161 the half rounds down to 0. With MK_ONLINE_WIDEBOX nothing is cut, so
    // nothing is shifted.
    const Case cases[] = {
        {nullptr, nullptr, 200, 40 + 150 + 20, 160},
        {nullptr, nullptr, 160, 40 + 150, 160},
        {nullptr, nullptr, 161, 40 + 150, 160},
        {"90", nullptr, 200, 40 + 90 + 20, 160},
        {nullptr, "1", 200, 40 + 150, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width_in);
        front_end_reset_for_tests();
        set_switch("MK_NET", "1");
        set_switch("MK_ONLINE_DX", c.dx);
        set_switch("MK_ONLINE_WIDEBOX", c.wide);
        for (uint32_t k = 0; k < 4; k++) wr32(item(k) + MenuElement::kW, static_cast<uint32_t>(c.width_in));
        drawn_.clear();
        mk_mm_draw(kMenu);
        const Drawn* online = find("Online");
        ASSERT_NE(online, nullptr);
        EXPECT_EQ(online->x, c.x);
        EXPECT_EQ(online->w, c.width);
    }
    // Without a switch of online play there is no Online entry.
    front_end_reset_for_tests();
    // MK_NET alone brought the entry up in the cases above, as MK_ONLINE does in the placing test.
    set_switch("MK_NET", nullptr);
    drawn_.clear();
    mk_mm_draw(kMenu);
    EXPECT_EQ(find("Online"), nullptr);
}

TEST_F(MainMenu, NoExitRemovesTheEntryAndTheDownPressStopsAtVersus) {
    struct Case {
        const char* value;
        bool exit;
    };
    // A value counts as set unless it is empty or "0", so "yes" removes Exit just as "1" does.
    const Case cases[] = {{"1", false}, {"yes", false}, {"0", true}, {"", true}, {nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        front_end_reset_for_tests();
        set_switch("MK_NOEXIT", c.value);
        drawn_.clear();
        on_list(3);
        mk_mm_draw(kMenu);
        EXPECT_EQ(find("Exit") != nullptr, c.exit);
        EXPECT_EQ(exit_on(), c.exit ? 1 : 0);
        // Down from Credits: Co-op, Versus, then Exit or nothing.
        swoosh_->calls.clear();
        sound_->calls.clear();
        // The press moves on from items 3, 4 and 5 when Exit is there, and from 3 and 4 when it is
        // not.
        const uint32_t last = c.exit ? 6 : 5;
        for (uint32_t at = 3; at < last; at++) {
            EXPECT_EQ(mk_mm_down(kMenu), 1) << at;
            EXPECT_EQ(rd32(kItem), at + 1);
            // The swoosh goes to x 20 and a y of 260 + 28 per item: 372 for Co-op, 400 for Versus
            // and 428 for Exit.
            EXPECT_EQ(swoosh_->calls.back().args, (std::vector<uint32_t>{26, 20, 260 + 28 * (at + 1)}));
        }
        EXPECT_EQ(mk_mm_down(kMenu), 0) << "the last entry: the game handles the press";
        EXPECT_EQ(rd32(kItem), last);
        // Each accepted move plays two sounds, so 6 with Exit and 4 without. The refused press at
        // the end adds none.
        EXPECT_EQ(sound_->count(), 2u * (last - 3));
    }
}

TEST_F(MainMenu, TheDownPressIsTheGamesOnTheGamesEntriesAndOtherStates) {
    struct Case {
        uint32_t screen_object, screen, state, at;
    };
    // The hook acts only when all its conditions hold. The first two cases are on the game's
    // entries above Credits; the others keep item 3 and break one condition each: the state, the
    // screen number, then the screen object.
    const Case cases[] = {{kMenu, 4, 0, 2}, {kMenu, 4, 0, 0}, {kMenu, 4, 1, 3}, {kMenu, 5, 0, 3}, {0x00500000, 4, 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        on_list(c.at, c.state, c.screen);
        EXPECT_EQ(mk_mm_down(c.screen_object), 0);
        EXPECT_EQ(rd32(kItem), c.at);
    }
    EXPECT_EQ(sound_->count(), 0u);
}

TEST_F(MainMenu, TheSoundsArePannedLeftAndRight) {
    on_list(3);
    ASSERT_EQ(mk_mm_down(kMenu), 1);
    ASSERT_EQ(sound_->count(), 2u);
    EXPECT_EQ(sound_->calls[0].args[0], 2717u);
    // Floats reach the game's function as raw 32-bit arguments, so the pan is compared by its
    // bits.
    EXPECT_EQ(sound_->calls[0].args[3], vavodo_bits(-1.0f));
    EXPECT_EQ(sound_->calls[1].args[0], 2718u);
    EXPECT_EQ(sound_->calls[1].args[3], vavodo_bits(1.0f));
    EXPECT_EQ(sound_->calls[1].args[1], vavodo_bits(1.0f));
}

TEST_F(MainMenu, TheHighlightFollowsTheItemAndTheOpeningChoice) {
    struct Case {
        uint32_t at;
        int opening, vs_menu, online;
        uint32_t coop, versus, exit;
    };
    // The item picks the highlighted entry, with two exceptions. While s_on_sel is set Online has
    // the highlight, so item 4 leaves Co-op normal. While a choice is opening, the item has
    // already been put on 2 (Options), so the highlight comes from mk_vs_menu_on instead: Versus
    // if it is set, otherwise Co-op.
    const Case cases[] = {
        {4, 0, 0, 0, kHighlight, kNormal, kNormal}, {5, 0, 0, 0, kNormal, kHighlight, kNormal},
        {6, 0, 0, 0, kNormal, kNormal, kHighlight}, {4, 0, 0, 1, kNormal, kNormal, kNormal},
        {2, 1, 0, 0, kHighlight, kNormal, kNormal}, {2, 1, 1, 0, kNormal, kHighlight, kNormal},
        {3, 0, 0, 0, kNormal, kNormal, kNormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        drawn_.clear();
        on_list(c.at);
        s_coop_opening = c.opening;
        mk_vs_menu_on = c.vs_menu;
        s_on_sel = c.online;
        mk_mm_draw(kMenu);
        ASSERT_TRUE(find("Co-op") && find("Versus") && find("Exit"));
        EXPECT_EQ(find("Co-op")->colour, c.coop);
        EXPECT_EQ(find("Versus")->colour, c.versus);
        EXPECT_EQ(find("Exit")->colour, c.exit);
    }
}

TEST_F(MainMenu, EntriesAreDrawnOnTheListAndOnTheDifficultyRowBeforeAScreen) {
    struct Case {
        uint32_t screen_object, screen, state, next;
        bool drawn;
    };
    // State 0 draws the entries. State 3 draws them only while the next screen is 2, 3 or 5, not
    // 6. State 1, another screen number or another screen object draws nothing.
    const Case cases[] = {
        {kMenu, 4, 0, 0, true},  {kMenu, 4, 3, 2, true},  {kMenu, 4, 3, 3, true}, {kMenu, 4, 3, 5, true},
        {kMenu, 4, 3, 6, false}, {kMenu, 4, 1, 0, false}, {kMenu, 5, 0, 0, false}, {0x00500000, 4, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state * 10 + c.next);
        drawn_.clear();
        on_list(3, c.state, c.screen);
        // Written after on_list, which clears it.
        wr32(kNext, c.next);
        mk_mm_draw(c.screen_object);
        EXPECT_EQ(find("Co-op") != nullptr, c.drawn);
    }
}

TEST_F(MainMenu, TheHelpTextsMoveOnceOutOfTheEntriesWay) {
    const uint32_t help[2] = {0x004328E0, 0x004329BC};
    // Both texts must stand at exactly 288 and 325 for the move, which adds 200 to each. Once
    // moved they no longer match, so a later draw leaves them.
    wr32(help[0] + MenuElement::kX, 288);
    wr32(help[1] + MenuElement::kX, 325);
    mk_mm_draw(kMenu);
    EXPECT_EQ(rd32(help[0] + MenuElement::kX), 488u);
    EXPECT_EQ(rd32(help[1] + MenuElement::kX), 525u);
    // Elsewhere already, or with MK_NOHELPMOVE: left alone.
    wr32(help[0] + MenuElement::kX, 288);
    // One off its expected place, so the pair does not match and the first text stays at 288 too.
    wr32(help[1] + MenuElement::kX, 326);
    mk_mm_draw(kMenu);
    EXPECT_EQ(rd32(help[0] + MenuElement::kX), 288u);
    set_switch("MK_NOHELPMOVE", "1");
    wr32(help[1] + MenuElement::kX, 325);
    mk_mm_draw(kMenu);
    EXPECT_EQ(rd32(help[0] + MenuElement::kX), 288u);
}

TEST_F(MainMenu, TheOnlineSwooshMovesOnceToTheEntry) {
    set_switch("MK_ONLINE", "1");
    s_on_sel = 1;
    // A pending request, taken by the next draw: the second mk_mm_draw below must not move the
    // swoosh again.
    s_on_swoosh = 1;
    mk_mm_draw(kMenu);
    const Drawn* online = find("Online");
    ASSERT_NE(online, nullptr);
    ASSERT_EQ(swoosh_->count(), 1u);
    // The swoosh goes to the middle of the entry, 44 below its y. Here Online is at x 210, 160
    // wide, and y 339, so the call gets 290 and 383.
    EXPECT_EQ(swoosh_->calls[0].args,
              (std::vector<uint32_t>{26, static_cast<uint32_t>(online->x + online->w / 2),
                                     static_cast<uint32_t>(online->y - 300 + 344)}));
    EXPECT_EQ(online->colour, kHighlight);
    mk_mm_draw(kMenu);
    EXPECT_EQ(swoosh_->count(), 1u);
    EXPECT_EQ(s_on_drawn, 1);
}

TEST_F(MainMenu, ColoursArePutBackAndTheGamesEntriesShownNormal) {
    const uint32_t colours[3] = {item(4) + MenuElement::kColour, item(5) + MenuElement::kColour,
                                 item(6) + MenuElement::kColour};
    // Three different values, so that a colour put back in the wrong place would show.
    for (int k = 0; k < 3; k++) wr32(colours[k], 0x11110000u + static_cast<uint32_t>(k));
    on_list(5);
    wr32(item(3) + MenuElement::kColour, kHighlight);
    // Saves the three colours before the game's routine runs; the post hook puts them back, so the
    // two must be called around it in this order.
    mk_mm_colors_pre(kMenu);
    for (uint32_t c : colours) wr32(c, 0xDEAD);  // the game's routine colours them
    mk_mm_colors_post(kMenu);
    for (int k = 0; k < 3; k++) EXPECT_EQ(rd32(colours[k]), 0x11110000u + static_cast<uint32_t>(k));
    EXPECT_EQ(rd32(item(3) + MenuElement::kColour), kNormal);
    // On a game entry the game's colours stay, unless Online is selected.
    on_list(1);
    wr32(item(1) + MenuElement::kColour, kHighlight);
    for (uint32_t c : colours) wr32(c, 0xBEEF);
    mk_mm_colors_post(kMenu);
    EXPECT_EQ(rd32(colours[0]), 0xBEEFu);
    EXPECT_EQ(rd32(item(1) + MenuElement::kColour), kHighlight);
    s_on_sel = 1;
    mk_mm_colors_post(kMenu);
    EXPECT_EQ(rd32(item(1) + MenuElement::kColour), kNormal);
    // A Co-op choice opening: Options (the item it left on) shown normal.
    s_on_sel = 0;
    on_list(2);
    s_coop_opening = 1;
    wr32(item(2) + MenuElement::kColour, kHighlight);
    mk_mm_colors_post(kMenu);
    EXPECT_EQ(rd32(item(2) + MenuElement::kColour), kNormal);
}

TEST_F(MainMenu, CoopAndVersusSendTheMenuToOptionsAndLeavingThemTakesItBack) {
    struct Step {
        uint32_t at, next_in, next_out;
        int net_item;
    };
    // The steps run in order and depend on each other, because s_net_item remembers the entry that
    // asked for the redirect. Moving from Versus to item 0 or 3 takes the 5 back to 0. On item 2
    // the 5 stays, as it is the game's own choice of Options, and a next screen other than 5, such
    // as the 3 in the last step, is left alone.
    const Step steps[] = {
        {4, 0, 5, 4}, {5, 0, 5, 5}, {0, 5, 0, 0}, {4, 0, 5, 4}, {1, 5, 0, 0}, {5, 0, 5, 5},
        {3, 5, 0, 0}, {4, 0, 5, 4}, {2, 5, 5, 0}, {1, 3, 3, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        on_list(s.at);
        wr32(kNext, s.next_in);
        mm_net(kMenu);
        EXPECT_EQ(rd32(kNext), s.next_out);
        EXPECT_EQ(s_net_item, s.net_item);
    }
    // Not on the list, or MK_TEST_NONET: nothing.
    on_list(4, 3);
    mm_net(kMenu);
    EXPECT_EQ(rd32(kNext), 0u);
    set_switch("MK_TEST_NONET", "1");
    on_list(4);
    mm_net(kMenu);
    EXPECT_EQ(rd32(kNext), 0u);
}

TEST_F(MainMenu, TheVersusKeepHoldsTheCampaignWhileVersusIsInUse) {
    constexpr uint32_t kProgress = 0x004AB598, kBytes = 4520;
    // A pattern that differs from byte to byte, so a shifted or partial restore would show. The
    // byte just past the block marks its end.
    for (uint32_t i = 0; i < kBytes; i++) wr8(kProgress + i, static_cast<uint8_t>(i * 7 + 1));
    wr8(kProgress + kBytes, 0x5A);
    wr32(kScreenId, 5);
    mk_vs_menu_on = 1;
    {
        LogLines log;
        mk_mm_guard();
        EXPECT_TRUE(log.has("[VS] the campaign's progress kept while Versus is in use\n"));
    }
    // A match changes the records; play never restores them.
    for (uint32_t i = 0; i < kBytes; i++) wr8(kProgress + i, 0xEE);
    // Past the kept block. It was 0x5A when the copy was made, so a restore one byte too long
    // would bring that back.
    wr8(kProgress + kBytes, 0xA5);
    // With the Versus menu off the copy is still held on screens 6 and 8. It goes back only once
    // the main menu, screen 4, is reached.
    mk_vs_menu_on = 0;
    for (uint32_t screen : {6u, 8u}) {
        wr32(kScreenId, screen);
        mk_mm_guard();
        EXPECT_EQ(rd8(kProgress), 0xEE) << screen;
    }
    // Player 1's record, kept by versus, lies in the kept block here: it is
    // put back first, so the campaign's copy has the last word.
    vs_xrec = kProgress + 0x100;
    vs_x6c = 0x7777;
    wr32(kScreenId, 4);
    {
        LogLines log;
        mk_mm_guard();
        const std::string& text = log.text();
        const size_t record = text.find("[VS] player 1's record");
        const size_t left = text.find("[VS] Versus left: the campaign's progress put back\n");
        ASSERT_NE(left, std::string::npos);
        ASSERT_NE(record, std::string::npos);
        // The order matters: the record is written inside the block, so putting it back last would
        // leave a stray value in the campaign's progress. The byte by byte check below would catch
        // that too.
        EXPECT_LT(record, left);
    }
    EXPECT_EQ(vs_xrec, 0u);
    for (uint32_t i = 0; i < kBytes; i++) ASSERT_EQ(rd8(kProgress + i), static_cast<uint8_t>(i * 7 + 1)) << i;
    EXPECT_EQ(rd8(kProgress + kBytes), 0xA5) << "only the first 4520 bytes";
    // MK_VS_NOKEEP: nothing kept.
    set_switch("MK_VS_NOKEEP", "1");
    mk_vs_menu_on = 1;
    LogLines log;
    mk_mm_guard();
    EXPECT_FALSE(log.has("[VS]"));
}

TEST_F(MainMenu, TheGuardMendsALeaveWithNoNextScreen) {
    struct Case {
        uint32_t at, leave;
        float timer;
        const char* off;
        uint32_t next;
    };
    // With no next screen, leave 3 and the timer past its end, items 1, 2 and 3 get screens 3, 5
    // and 2. Item 0 gets none. A leave of 2, a timer only equal to the end (1.0) or
    // MK_MM_NONEXTFIX stops the mend. Items 4 and 5 get 5 whatever the leave and timer, as the
    // Options redirect gives it.
    const Case cases[] = {
        {1, 3, 2.0f, nullptr, 3}, {2, 3, 2.0f, nullptr, 5}, {3, 3, 2.0f, nullptr, 2},
        {0, 3, 2.0f, nullptr, 0}, {1, 2, 2.0f, nullptr, 0}, {1, 3, 1.0f, nullptr, 0},
        {1, 3, 2.0f, "1", 0},     {4, 2, 0.0f, nullptr, 5}, {5, 2, 0.0f, nullptr, 5},
    };
    wrf(kTimerEnd, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at * 100 + c.leave);
        set_switch("MK_MM_NONEXTFIX", c.off);
        on_list(c.at);
        wr32(kLeave, c.leave);
        wrf(kTimer, c.timer);
        mk_mm_guard();
        EXPECT_EQ(rd32(kNext), c.next);
    }
    // The guard remembers the added entry it last saw; the final case was on item 5.
    EXPECT_EQ(s_mm_last, 5);
}

TEST_F(MainMenu, TheGuardSendsAStrayLeaveToOptionsAsTheLastMenu) {
    struct Case {
        int last;
        uint32_t state, at, next_in, next_out;
        int coop_req, vs_req;
    };
    // Off the list, a next screen of 0 or 12 on items 1 and 2 counts as stray. It becomes 5, and
    // the page of the last added entry is requested: Co-op for 4, Versus for 5. Item 0 is left
    // alone, and so are next screens 3 and 11.
    const Case cases[] = {
        {4, 3, 1, 0, 5, 1, 0}, {5, 1, 2, 12, 5, 0, 1}, {4, 3, 0, 0, 0, 0, 0}, {4, 3, 1, 3, 3, 0, 0},
        {5, 3, 1, 11, 11, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next_in);
        // Clears the requests of the case before, as the second case expects no Co-op request
        // after the first made one. s_mm_last is set after it for the same reason.
        front_end_reset_for_tests();
        s_mm_last = c.last;
        on_list(c.at, c.state);
        wr32(kNext, c.next_in);
        mk_mm_guard();
        EXPECT_EQ(rd32(kNext), c.next_out);
        EXPECT_EQ(mk_coop_screen_req, c.coop_req);
        EXPECT_EQ(mk_vs_screen_req, c.vs_req);
        EXPECT_EQ(mk_vs_menu_on, c.vs_req);
    }
}

TEST_F(MainMenu, AfterAVersusMatchTheMapGoesToTheMainMenu) {
    const uint32_t screen = heap(0x100);
    wr32(kScreenId, 6);
    // The current screen's object is found through this pointer, and its next screen is at + 4, as
    // in the main menu's object.
    wr32(0x004AD054, screen);
    wr32(screen + 4, 1);
    mk_vs_played = 0;
    mk_mm_guard();
    EXPECT_EQ(rd32(screen + 4), 1u);
    mk_vs_played = 1;
    LogLines log;
    mk_mm_guard();
    EXPECT_EQ(rd32(screen + 4), 4u);
    EXPECT_TRUE(log.has("[VSMENU] a Versus game left: to the main menu, then the Versus menu\n"));
    // A global, put back so that later tests do not start with a match played.
    mk_vs_played = 0;
}

TEST_F(MainMenu, APressIsInjectedWithItsSerial) {
    using namespace front_end;
    // press notes the poll count as it stands, so that polls made after the press can be told from
    // earlier ones.
    s_polls = 17;
    press(0x10010);
    EXPECT_EQ(s_inj, 0x10010u);
    EXPECT_EQ(s_inj_serial, 1u);
    EXPECT_EQ(front_end::s_phase, 1);
    EXPECT_EQ(s_left, 2);
    EXPECT_EQ(s_need, 2);
    EXPECT_EQ(s_polls0, 17u);
    EXPECT_EQ(s_press_t, now());
    mk_menu_press_a();
    EXPECT_EQ(s_inj, 0x10000u);
    // The serial goes up with each press, which tells a second press from the first even if the
    // buttons are the same.
    EXPECT_EQ(s_inj_serial, 2u);
}

TEST_F(MainMenu, ExitEndsTheGame) {
    on_list(6);
    s_exit_go = 1;
    // The exit happens in the death test's child process, so the test program itself goes on.
    EXPECT_EXIT(mk_mm_colors_post(kMenu), ::testing::ExitedWithCode(0), "Exit chosen: the game ends");
}

}  // namespace VAVODO_TEST_FILE
