// The co-op character select over frames of a planted select object and
// places: the turns of two to four players under both hero rules, a refused
// pick's line, player 1 backing out, the way back to player 1's hero and its
// give-up, the retried presses, netplay's hero key, and the Ready line: the
// picture from a planted font 3, the font's checks and the text line.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "front_end_test.h"
#include "gpu/sw3d.h"
#include "menu_sounds.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/hook_select.h"
#include "mods/heroes/select_places.h"
#include "mods/hud/reviewed_pictures.h"
#include "mods/menus/coop_select.h"
#include "mods/menus/main_menu.h"
#include "mods/menus/menu_hooks.h"
#include "mods/menus/menus_tick.h"
#include "mods/menus/pad_filter.h"
#include "mods/menus/pointer.h"
#include "mods/menus/pointer_overlay.h"
#include "ready_font.h"
#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

namespace vavodo_test {
using app::MenuElement;

namespace VAVODO_TEST_FILE {

// Guest addresses the tests write with wr32. The select is expected to run with 1 in the screen
// word; the tests write 4 to stand for another screen. The level word decides the hero rule.
constexpr uint32_t kScreenId = 0x004AD050, kLevel = 0x001BB2A4;
// Planted guest memory: the drawn elements from kElements on, 220 bytes each, and the select
// object, whose state is at +0x20 and cursor place at +0x18.
constexpr uint32_t kElements = 0x00310000, kObject = 0x00330000;
// The caller recorded with an element tells whose view it belongs to: this one is the select's,
// while the tests use 0x76F17 for the map's.
constexpr uint32_t kCallerSelect = 0x76F37;
constexpr uint32_t kChoosing = 2, kConfirmed = 3;
// Masks as they stand in front_end::s_inj while an injected press runs.
constexpr uint32_t kPressB = 0x20000, kPressStart = 0x10, kDpadRight = 0x08;
constexpr uint32_t kFont3 = 0x003A7AD0, kFont3Holder = 0x003A7AD4;

// Runs the select's turn logic with no game behind it: the tests plant the object's state and
// cursor, call frame() and look at the step and the injected press. The steps in s_p2t: 0 player 1
// chooses, 1 his B is out, 2 the others choose, 3 the last pick is kept, 4 the cursor is turned
// back, 5 START is out, 6 finished. s_pk is the player whose turn it is. A step waiting for the
// game moves on when a test changes the object's state, so a press alone doesn't advance it.
class CoopSelect : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        layout_ = std::make_unique<KnownGuestLayout>();
        element_ = std::make_unique<FakeFn>(0x000C8940, 0);
        // The element's fields are copied at the moment of the call, so a later change to the same
        // guest memory doesn't alter what a test finds in drawn_.
        element_->body([this](const FakeCall& c) { drawn_.push_back(drawn_of(c.ecx)); });
        move_ = std::make_unique<FakeFn>(0x000CB590, 12);
        move_->args(3);
        remove_ = std::make_unique<FakeFn>(0x000CB4C0, 4);
        remove_->args(1);
        sounds_ = std::make_unique<MenuSounds>();
        // The defaults the tests rely on: the select's screen, and level 5, where one hero goes to
        // one player unless a switch says otherwise.
        wr32(kScreenId, 1);
        wr32(kLevel, 5);
        s_q14_lv = 0;
        mk_coop_menu_on = 1;
        mk_select_obj = kObject;
        // -1 stands for no unavailable place.
        mk_select_unavail = -1;
        game(kChoosing, 0);
        plant_view();
    }
    // The select's view in the last completed frame: a font-0 text item (the
    // lines' look) and a name in font 2.
    void plant_view() {
        // Kept in look_ because the two lines copy their look from this element; a test that
        // changes its font takes the lines away.
        look_ = element(0, kCallerSelect, 0, 0xFF112233);
        element(1, kCallerSelect, 2, 0xFF445566);
    }
    // Every front-end state back to its start, co-op chosen, the view planted.
    void restart() {
        // The reset comes first: plant_view appends to the element lists and would otherwise add
        // to what an earlier case left there. The level, the screen and the switches are not
        // written here, so a case sets its own after this call.
        front_end_reset_for_tests();
        mk_coop_menu_on = 1;
        game(kChoosing, 0);
        plant_view();
    }
    void TearDown() override {
        // The fakes go in the reverse order of SetUp, before the layout and the base fixture they
        // were built on.
        sounds_.reset();
        remove_.reset();
        move_.reset();
        element_.reset();
        // The object's address and its time are cleared so that a later test doesn't find a select
        // still open.
        mk_select_obj = 0;
        mk_select_obj_t = 0;
        layout_.reset();
        FrontEndTest::TearDown();
    }
    // One element as it stood when it was drawn, detached from guest memory.
    struct Drawn {
        uint32_t element;
        int32_t x, y, w, h;
        uint32_t colour, font;
        std::u16string text;
    };
    static Drawn drawn_of(uint32_t e) {
        Drawn d{e,
                static_cast<int32_t>(rd32(e + MenuElement::kX)),
                static_cast<int32_t>(rd32(e + MenuElement::kY)),
                static_cast<int32_t>(rd32(e + MenuElement::kW)),
                static_cast<int32_t>(rd32(e + MenuElement::kH)),
                rd32(e + MenuElement::kColour),
                rd32(e + MenuElement::kFont),
                {}};
        const uint32_t t = rd32(e + MenuElement::kText);
        // Stops at the zero unit, or after 200 units so that a text without a terminator still
        // ends.
        for (uint32_t i = 0; i < 200 && rd16(t + 2 * i); i++) d.text += static_cast<char16_t>(rd16(t + 2 * i));
        return d;
    }
    // Element i of the last completed frame: a shown text item.
    static uint32_t element(int i, uint32_t caller, uint32_t font, uint32_t colour) {
        // Element 1, for example, lies at 0x00310000 + 220 = 0x003100DC. All 220 bytes are zeroed
        // first, so fields not set below, the text pointer among them, read as 0.
        const uint32_t e = kElements + 220u * static_cast<uint32_t>(i);
        for (uint32_t k = 0; k < 220; k += 4) wr32(e + k, 0);
        wr32(e + MenuElement::kColour, colour);
        wr32(e + MenuElement::kFont, font);
        wr32(e + MenuElement::kX, 200);
        wr32(e + MenuElement::kY, 300);
        wr32(e + MenuElement::kW, 240);
        wr32(e + MenuElement::kH, 28);
        wr8(e + MenuElement::kOn, 1);
        wr32(e + MenuElement::kShadow, 1);
        // s_cur names the list being filled and the other one of the pair is the last completed
        // frame, which is the one the select looks at. Element and caller share an index, so both
        // must be written before the count goes up.
        const int b = front_end::s_cur ^ 1;
        front_end::s_el[b][front_end::s_nel[b]] = e;
        front_end::s_ret[b][front_end::s_nel[b]] = caller;
        front_end::s_nel[b]++;
        return e;
    }
    // The view's two elements as drawn from `caller`.
    static void view_caller(uint32_t caller) {
        // Rewrites entries 0 and 1, so it counts on plant_view having filled them. The change
        // shows once pointer_list_items has run again.
        front_end::s_ret[front_end::s_cur ^ 1][0] = front_end::s_ret[front_end::s_cur ^ 1][1] = caller;
    }
    // The game's select object: its state and the cursor's place.
    static void game(uint32_t state, int place) {
        wr32(kObject + 0x20, state);
        wr32(kObject + 0x18, static_cast<uint32_t>(place));
    }
    // One front-end frame: the select's room updated now, the item list of
    // the last frame, then the turn logic.
    static void frame() {
        // The stamp has to be fresh, since a room 300 ms old counts as closed. The items are
        // listed before the tick because the tick judges the view by them. The clock doesn't move
        // here; tests of waiting times advance now() themselves.
        mk_select_obj_t = now();
        pointer_list_items();
        coop_select_tick();
    }
    // The injected press has been played (the pointer's frame ends it).
    static uint32_t played() {
        // Returns the mask that was running, or 0 if there was none. The turn logic stands still
        // while a press runs, so a test must call this before the next frame can do anything.
        const uint32_t mask = front_end::s_inj;
        front_end::s_phase = 0;
        front_end::s_inj = 0;
        return mask;
    }
    // Player 1 confirms `place`; the select backs the game out with B.
    void player1_picks(int place) {
        // Takes the select from step 0 to step 2: the confirmed state gives step 1 and a B press,
        // and the object back in the choosing state passes the turn to player 2. An ASSERT that
        // fails here leaves this helper alone; the calling test goes on unless it checks for fatal
        // failures.
        game(kConfirmed, place);
        frame();
        ASSERT_EQ(played(), kPressB);
        ASSERT_EQ(s_p2t, 1);
        game(kChoosing, place);
        frame();
        ASSERT_EQ(s_p2t, 2);
    }
    // The player whose turn it is moves to `place` and confirms it; the game
    // is backed out again. True when the pick was kept.
    bool turn_picks(int place) {
        // Remembered before the pick, because a kept pick shows itself by the turn passing on.
        const int k = s_pk;
        // A frame on the place before the confirm, as in play: the cursor's move is seen first,
        // which also clears the line of an earlier refusal.
        game(kChoosing, place);
        frame();
        game(kConfirmed, place);
        frame();
        EXPECT_EQ(played(), kPressB);
        // A pick that isn't the last moves s_pk on; the last one gives step 3 instead. With four
        // players, player 2's kept pick makes s_pk 3 and player 4's makes s_p2t 3. A refused pick
        // changes neither.
        const bool kept = s_pk != k || s_p2t == 3;
        // The game is backed out after a refused pick too, so the same player can choose again.
        game(kChoosing, place);
        frame();
        return kept;
    }
    // After the last pick: the cursor turned back to player 1's place 0 and
    // his hero confirmed again.
    static void turn_back_and_confirm() {
        // The cursor still stands on the last picker's place, so the first frame presses d-pad
        // right. With the cursor on place 0 the second presses START for step 5, and the confirmed
        // state then gives step 6. The results are not checked here; callers look at the step.
        frame();
        played();
        game(kChoosing, 0);
        frame();
        played();
        game(kConfirmed, 0);
        frame();
    }
    // Player 1 picks place 0, player 2 place 1; the select at step 6.
    void finish_select() {
        player1_picks(0);
        EXPECT_TRUE(turn_picks(1));
        turn_back_and_confirm();
        ASSERT_EQ(s_p2t, 6);
    }
    // Draws the lines afresh and finds line n by its position: x 40 with y 84 for the first, 110
    // for the second. The Ready text at (20, 225) is therefore not mistaken for either. An empty
    // string means that the line wasn't drawn. At step 6 the draw also turns Ready on, with its
    // swoosh and sounds. The text is narrowed unit by unit, which suits ASCII lines only.
    std::string line(int n) const {
        drawn_.clear();
        mk_coop_select_draw();
        for (const Drawn& d : drawn_)
            if (d.y == (n == 1 ? 84 : 110) && d.x == 40) return std::string(d.text.begin(), d.text.end());
        return "";
    }
    static std::u16string u16(const char* s) { return std::u16string(s, s + std::strlen(s)); }

    std::unique_ptr<KnownGuestLayout> layout_;
    std::unique_ptr<FakeFn> element_, move_, remove_;
    std::unique_ptr<MenuSounds> sounds_;
    // Mutable because line() is const and yet clears and refills it.
    mutable std::vector<Drawn> drawn_;
    uint32_t look_ = 0;
};

// Player 1 takes place 1 rather than 0, so that the turn back has to find his own place and not
// merely the first one.
TEST_F(CoopSelect, TwoPlayersPickInTurnAndPlayerOnesHeroIsConfirmedLast) {
    LogLines log;
    frame();
    EXPECT_EQ(s_p2t, 0);
    EXPECT_EQ(line(1), "Player 1: choose your hero");
    EXPECT_EQ(line(2), "Player 2: waiting");
    player1_picks(1);
    EXPECT_EQ(s_pk, 2);
    EXPECT_EQ(mk_coop_p2_turn(), 1);
    EXPECT_EQ(line(1), "Player 1: Ithvane");
    EXPECT_EQ(line(2), "Player 2: waiting") << "until player 2's first frame";
    frame();
    EXPECT_EQ(line(2), "Player 2: choose your hero");
    EXPECT_TRUE(turn_picks(2));
    EXPECT_STREQ(mk_coop_p2_selected, "borrik");
    EXPECT_EQ(s_p2t, 4) << "the last player's pick backs out to the turn back";
    EXPECT_EQ(mk_coop_p2_turn(), 0);
    // Turning back: d-pad right, one poll, until the cursor is on player 1's place.
    frame();
    // The cursor is on player 2's place 2 and the target is 1. The press is d-pad right even
    // though the target lies to the left; one poll is enough for a step.
    EXPECT_EQ(front_end::s_inj, kDpadRight);
    EXPECT_EQ(front_end::s_left, 1);
    EXPECT_EQ(front_end::s_need, 1);
    played();
    game(kChoosing, 1);
    frame();
    // With the cursor on the target the logic stops stepping and confirms with START. Step 5 then
    // waits until the object reads confirmed.
    EXPECT_EQ(played(), kPressStart);
    EXPECT_EQ(s_p2t, 5);
    game(kConfirmed, 1);
    frame();
    EXPECT_EQ(s_p2t, 6);
    EXPECT_EQ(line(2), "Player 2: Borrik");
    EXPECT_EQ(std::string(mk_net_p1_key()), "ithvane");
    EXPECT_TRUE(log.has("[P2SELECT] player 1 picked place 1 (Ithvane): player 2's turn\n"));
    EXPECT_TRUE(log.has("[P2SELECT] level 5 (1BB2A4 5, map 0): one hero to a player\n"));
    EXPECT_TRUE(log.has("[P2SELECT] player 2 picked place 2 (Borrik): \"borrik\"\n"));
    EXPECT_TRUE(log.has("[P2SELECT] done: player 1 Ithvane, player 2 Borrik (\"borrik\")\n"));
}

// What the cases pin down: levels 0 and 1 let a hero be taken twice, level 2 and up one hero to a
// player; MK_COOP_UNIQUEHEROES brings the strict rule to the low levels, MK_COOP_SAMEHEROES lifts
// it and wins when both are set. Place 40 has no hero to give and is refused under the loose rule
// as well.
TEST_F(CoopSelect, TheHeroRulesByLevelSwitchesAndPlayerCount) {
    struct Case {
        const char* what;
        int players, level;
        const char* same;    // MK_COOP_SAMEHEROES
        const char* unique;  // MK_COOP_UNIQUEHEROES
        // The picks in order, each with whether it is kept. A refused one leaves the turn where it
        // is, so the next entry is the same player's.
        std::vector<std::pair<int, bool>> picks;  // player 1 has place 0
        const char* rule;
    } cases[] = {
        {"level 0: a hero twice", 2, 0, nullptr, nullptr, {{0, true}}, "a hero may be taken twice"},
        {"level 1: a hero twice", 2, 1, nullptr, nullptr, {{0, true}}, "a hero may be taken twice"},
        {"level 1 with the unique switch", 2, 1, nullptr, "1", {{0, false}, {1, true}}, "one hero to a player"},
        {"level 2: player 1's hero refused", 2, 2, nullptr, nullptr, {{0, false}, {3, true}},
         "one hero to a player"},
        {"level 2 with the same switch", 2, 2, "1", nullptr, {{0, true}}, "a hero may be taken twice"},
        {"the same switch over the unique one", 2, 0, "1", "1", {{0, true}}, "a hero may be taken twice"},
        {"a place without a skin, either rule", 2, 0, nullptr, nullptr, {{40, false}, {2, true}},
         "a hero may be taken twice"},
        {"four players, the one-hero rule", 4, 6, nullptr, nullptr,
         {{1, true}, {0, false}, {1, false}, {2, true}, {0, false}, {1, false}, {2, false}, {3, true}},
         "one hero to a player"},
        {"four players on level 0", 4, 0, nullptr, nullptr, {{0, true}, {0, true}, {0, true}},
         "a hero may be taken twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        set_switch("MK_COOP_PLAYERS", std::to_string(c.players).c_str());
        set_switch("MK_COOP_SAMEHEROES", c.same);
        set_switch("MK_COOP_UNIQUEHEROES", c.unique);
        wr32(kLevel, static_cast<uint32_t>(c.level));
        LogLines log;
        frame();
        player1_picks(0);
        // Counts up on kept picks only. In the four-player case under the one-hero rule, place 1
        // is kept for player 2, 0 and 1 are refused and 2 kept for player 3, then 0, 1 and 2 are
        // refused and 3 kept for player 4. That ends at 5, one past the player count.
        int player = 2;
        for (const auto& [place, kept] : c.picks) {
            SCOPED_TRACE(place);
            EXPECT_EQ(s_pk, player);
            EXPECT_EQ(turn_picks(place), kept);
            if (kept) player++;
        }
        EXPECT_EQ(player, c.players + 1) << "every player picked";
        EXPECT_EQ(s_p2t, 4);
        EXPECT_TRUE(log.has(std::string("): ") + c.rule + "\n"));
    }
    // These hold for the last case alone, where all three others took place 0. Index 0 of
    // mk_coop_px_selected is player 3.
    EXPECT_STREQ(mk_coop_p2_selected, "caldrin");
    EXPECT_STREQ(mk_coop_px_selected[0], "caldrin");
    EXPECT_STREQ(mk_coop_px_selected[1], "caldrin");
}

// The refusal's line is tied to the cursor's place and not to a time: frames on the same place
// keep it, and the first frame on another one brings the prompt back.
TEST_F(CoopSelect, ARefusedPicksLineStaysUntilTheCursorMoves) {
    wr32(kLevel, 2);
    frame();
    player1_picks(0);
    LogLines log;
    EXPECT_FALSE(turn_picks(0));
    EXPECT_EQ(s_p2t, 2);
    EXPECT_EQ(line(2), "Player 2: Caldrin is taken");
    frame();
    frame();
    EXPECT_EQ(line(2), "Player 2: Caldrin is taken") << "the cursor still on the place";
    game(kChoosing, 1);
    frame();
    EXPECT_EQ(line(2), "Player 2: choose your hero");
    // Place 40 has the title "?" and is refused for a different reason than a taken hero, hence
    // the different line.
    EXPECT_FALSE(turn_picks(40));
    EXPECT_EQ(line(2), "Player 2: ? not available");
    EXPECT_TRUE(log.has("[P2SELECT] player 2 picked place 0 (Caldrin): not his to have, again\n"));
    EXPECT_TRUE(log.has("[P2SELECT] player 2 picked place 40 (?): not his to have, again\n"));
    // A refused pick must leave no hero behind for player 2.
    EXPECT_STREQ(mk_coop_p2_selected, "");
}

TEST_F(CoopSelect, TheRuleIsLoggedForTheFirstTwentyPicks) {
    wr32(kLevel, 2);
    frame();
    player1_picks(0);
    LogLines log;
    // One pick more than the rule's log limit: the rule is logged 20 times, while the refusal
    // itself is logged all 21 times.
    for (int i = 0; i < 21; i++) EXPECT_FALSE(turn_picks(0));
    EXPECT_EQ(count_of(log.text(), "[P2SELECT] level 2 (1BB2A4 2, map 0): one hero to a player\n"), 20u);
    EXPECT_EQ(count_of(log.text(), "not his to have, again\n"), 21u);
}

// SetUp's level 5 has the one-hero rule in both halves, so the mark on player 1's place hangs on
// the switch and not on the rule in force.
TEST_F(CoopSelect, TheUnavailablePlaceIsPlayerOnesWhileTheOthersChooseWithTheUniqueSwitch) {
    set_switch("MK_COOP_UNIQUEHEROES", "1");
    frame();
    EXPECT_EQ(mk_select_unavail, -1);
    player1_picks(3);
    frame();
    // The mark comes with a frame of the others' turn and goes with the first frame of step 4,
    // when the cursor must be able to return to that very place.
    EXPECT_EQ(mk_select_unavail, 3);
    EXPECT_TRUE(turn_picks(2));
    frame();  // step 4
    EXPECT_EQ(mk_select_unavail, -1);
    set_switch("MK_COOP_UNIQUEHEROES", nullptr);
    restart();
    frame();
    player1_picks(3);
    frame();
    EXPECT_EQ(mk_select_unavail, -1) << "without the switch";
}

TEST_F(CoopSelect, PlayerOneBackingOutStartsAgainAndLeavingResetsTheSelect) {
    frame();
    ASSERT_NO_FATAL_FAILURE(finish_select());
    LogLines log;
    // At step 6 the object reading choosing again means that player 1 backed out of his confirmed
    // hero.
    game(kChoosing, 0);
    frame();
    EXPECT_EQ(s_p2t, 0);
    frame();
    EXPECT_EQ(line(1), "Player 1: choose your hero");
    EXPECT_TRUE(log.has("[P2SELECT] player 1 changes his mind: again from the start\n"));
    // Leaving the select in a turn: step 0, lines empty, logged.
    player1_picks(2);
    wr32(kScreenId, 4);
    LogLines leaving;
    frame();
    EXPECT_EQ(s_p2t, 0);
    EXPECT_TRUE(leaving.has("[P2SELECT] left the select (step 2)\n"));
    // The select's screen is put back before the lines are read, so their being empty comes from
    // the cleared texts and not from the wrong screen.
    wr32(kScreenId, 1);
    EXPECT_EQ(line(1), "");
    EXPECT_EQ(line(2), "");
}

// Each case spoils one condition and then confirms a hero. With all conditions met that would give
// step 1 and a B press, so step 0 and no press show that the logic didn't run.
TEST_F(CoopSelect, TheSelectRunsOnlyWhereAllItsConditionsHold) {
    struct Case {
        const char* what;
        void (*spoil)();
    } cases[] = {
        {"co-op not chosen", [] { mk_coop_menu_on = 0; }},
        {"another screen", [] { wr32(kScreenId, 4); }},
        {"no select object", [] { mk_select_obj = 0xFFFF; }},
        {"the map's view", [] { view_caller(0x76F17); }},
        {"the switch", [] { mk_setenv("MK_NOP2SELECT", "1"), mk_env_reset_for_tests(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        game(kConfirmed, 0);
        frame();
        EXPECT_EQ(s_p2t, 0);
        EXPECT_EQ(front_end::s_inj, 0u);
        // All the conditions are restored after each case, whichever one it spoiled, so the cases
        // don't add up.
        mk_setenv("MK_NOP2SELECT", nullptr);
        mk_env_reset_for_tests();
        mk_coop_menu_on = 1;
        wr32(kScreenId, 1);
        mk_select_obj = kObject;
        view_caller(kCallerSelect);
    }
    // A room not updated for 300 ms.
    game(kConfirmed, 0);
    // Written out instead of calling frame(), which would stamp the room as fresh. 300 ms is too
    // old and 299 is still good; the second half also shows that the conditions restored above are
    // enough for the select to run.
    mk_select_obj_t = now() - 300;
    pointer_list_items();
    coop_select_tick();
    EXPECT_EQ(s_p2t, 0);
    mk_select_obj_t = now() - 299;
    coop_select_tick();
    EXPECT_EQ(s_p2t, 1);
}

// Both waiting steps are covered: B at step 1, while the game still reads confirmed, and START at
// step 5, while it still reads choosing.
TEST_F(CoopSelect, PressesAreRetriedAfter1501MsAndNothingRunsWhileOneIsPlayed) {
    frame();
    game(kConfirmed, 0);
    frame();
    EXPECT_EQ(s_p2t, 1);
    frame();
    EXPECT_EQ(s_p2t, 1) << "a press running: nothing else";
    // With the press played out, only the waiting time holds the next one back: nothing at 1500
    // ms, B again at 1501.
    played();
    now() += 1500;
    frame();
    EXPECT_EQ(front_end::s_inj, 0u);
    now() += 1;
    frame();
    EXPECT_EQ(played(), kPressB) << "B again after 1501 ms";
    game(kChoosing, 0);
    frame();
    EXPECT_TRUE(turn_picks(1));
    frame();
    played();
    // The cursor reaches player 1's place 0, so the next frame sends START; the object is then
    // left choosing to force the retry.
    game(kChoosing, 0);
    frame();
    EXPECT_EQ(played(), kPressStart);
    now() += 1500;
    frame();
    EXPECT_EQ(front_end::s_inj, 0u);
    now() += 1;
    frame();
    EXPECT_EQ(played(), kPressStart) << "START again after 1501 ms";
}

TEST_F(CoopSelect, TurningBackWaitsForTheCursorAndGivesUpAfter24Steps) {
    frame();
    player1_picks(0);
    EXPECT_TRUE(turn_picks(1));
    ASSERT_EQ(s_p2t, 4);
    LogLines log;
    // The game ignores a step: the next waits 1201 ms.
    frame();
    EXPECT_EQ(played(), kDpadRight);
    // The cursor hasn't moved since the first step, so the wait applies: no press at 1200 ms, the
    // second step at 1201.
    now() += 1200;
    frame();
    EXPECT_EQ(front_end::s_inj, 0u);
    now() += 1;
    frame();
    EXPECT_EQ(played(), kDpadRight);
    // A moved cursor is stepped again at once; 24 steps in all.
    int steps = 2;
    for (int place = 2; s_p2t == 4 && place < 60; place++) {
        game(kChoosing, 5 + place);
        frame();
        if (front_end::s_inj == kDpadRight) steps++;
        played();
    }
    EXPECT_EQ(steps, 24);
    // Giving up still ends at step 6: the select counts as finished although player 1's place
    // wasn't found.
    EXPECT_EQ(s_p2t, 6);
    EXPECT_TRUE(log.has("[P2SELECT] could not turn back to place 0 (at 29)\n"));
}

// With two players the line spells out "Player 2:"; with three or four the short "P2", "P3" and
// "P4" forms share it. The picks differ because level 5 gives one hero to a player.
TEST_F(CoopSelect, TheSummaryLinesOfThreeAndFourPlayers) {
    struct Case {
        int players;
        std::vector<int> picks;
        const char* line;
    } cases[] = {
        {2, {3}, "Player 2: Halvard"},
        {3, {3, 2}, "P2 Halvard, P3 Borrik"},
        {4, {3, 2, 1}, "P2 Halvard, P3 Borrik, P4 Ithvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.players);
        restart();
        set_switch("MK_COOP_PLAYERS", std::to_string(c.players).c_str());
        frame();
        player1_picks(0);
        for (int p : c.picks) EXPECT_TRUE(turn_picks(p));
        turn_back_and_confirm();
        EXPECT_EQ(s_p2t, 6);
        EXPECT_EQ(line(2), c.line);
        EXPECT_EQ(line(1), "Player 1: Caldrin");
    }
}

TEST_F(CoopSelect, WithTheExtraPlacesTheCursorIsTheHeroHooksOwn) {
    set_switch("MK_HEROES", "1");
    heroes_reset_for_tests();
    // Two cursors are planted that disagree: the hero hooks' s_cursor on 6 and the object's on 2.
    // With the extra places on, the first one decides.
    s_fe_extra = kExtraPlaces;
    ASSERT_EQ(mk_select_places(), 11);
    s_cursor = 6;
    frame();
    game(kConfirmed, 2);
    frame();
    EXPECT_EQ(line(1), std::string("Player 1: ") + mk_select_place_title(6)) << "the hooks' cursor, not the object's";
    // A cursor below 0: the object's place.
    restart();
    // Set again because restart puts the front end's states back.
    s_fe_extra = kExtraPlaces;
    s_cursor = -1;
    frame();
    game(kConfirmed, 2);
    frame();
    EXPECT_EQ(line(1), "Player 1: Borrik");
}

TEST_F(CoopSelect, TheLinesTakeTheLookOfTheSelectsFirstFontZeroTextAndTheirColoursByStep) {
    wr32(look_ + MenuElement::kShadow, 1);
    frame();
    // Called for its draw, which fills drawn_ with both lines; the text it returns isn't needed.
    line(1);
    ASSERT_EQ(drawn_.size(), 2u);
    EXPECT_EQ(drawn_[0].x, 40);
    EXPECT_EQ(drawn_[0].y, 84);
    EXPECT_EQ(drawn_[0].w, 400);
    EXPECT_EQ(drawn_[0].h, 30);
    // The line of whoever is choosing has alpha FF and the waiting one A0. After player 1's pick
    // the two alphas change places while the colours FFA040 and 30C0FF stay with their lines.
    EXPECT_EQ(drawn_[0].colour, 0xFFFFA040u);
    EXPECT_EQ(drawn_[1].y, 110);
    EXPECT_EQ(drawn_[1].colour, 0xA030C0FFu);
    EXPECT_EQ(drawn_[0].font, 0u);
    EXPECT_EQ(rd8(drawn_[0].element + MenuElement::kOn), 1u);
    player1_picks(0);
    line(1);
    ASSERT_EQ(drawn_.size(), 2u);
    EXPECT_EQ(drawn_[0].colour, 0xA0FFA040u);
    EXPECT_EQ(drawn_[1].colour, 0xFF30C0FFu);
    // No font-0 text item of the select: nothing drawn.
    wr32(look_ + MenuElement::kFont, 1);
    pointer_list_items();
    line(1);
    EXPECT_TRUE(drawn_.empty());
}

TEST_F(CoopSelect, NetplaysHeroKeyIsTheLoweredTitleWhenItIsOneOfTheTwelve) {
    // The key has a value even before a pick, the same "caldrin" that the fallbacks below give.
    EXPECT_STREQ(mk_net_p1_key(), "caldrin") << "no place yet";
    struct Case {
        int place;
        const char* title;
        const char* key;
    } cases[] = {
        {0, "Caldrin", "caldrin"}, {1, "Ithvane", "ithvane"}, {3, "Halvard", "halvard"},
        {11, "Corvath", "corvath"}, {12, "Captain", "caldrin"}, {13, "Troll", "caldrin"},
        {40, "?", "caldrin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        // Checks the table against the real titles first, so a changed order of places fails here
        // and not as a puzzling key.
        ASSERT_STREQ(mk_select_place_title(c.place), c.title);
        restart();
        frame();
        game(kConfirmed, c.place);
        frame();
        EXPECT_STREQ(mk_net_p1_key(), c.key);
    }
}

// --- the Ready line -------------------------------------------------------------

// Font 3 planted in the contiguous window (ready_font.h).
class ReadyLine : public CoopSelect {
protected:
    // Leaves the select at step 6 with nothing drawn yet. The picture is made by the first draw,
    // so a test can still change the font or a switch beforehand.
    void SetUp() override {
        CoopSelect::SetUp();
        plant_font();
        frame();
        finish_select();
    }
    void plant_font() {
        // The image is built for the address it will stand at. Each call takes a new block and
        // points the two font words at it, so a font spoiled by an earlier case is no longer in
        // use.
        base_ = xbox_ContiguousAlloc(ReadyFont::kBytes, 4096);
        ASSERT_NE(base_, 0u);
        const std::string image = ReadyFont::image(base_);
        vavodo_copy_in(base_, image.data(), static_cast<uint32_t>(image.size()));
        record_ = base_ + ReadyFont::kRecord, holder_ = base_ + ReadyFont::kHolder;
        texture_ = base_ + ReadyFont::kTexture, data_ = base_ + ReadyFont::kData;
        wr32(kFont3, record_);
        wr32(kFont3Holder, holder_);
    }
    // The pixels lie row after row with no gap, s_rd_w to a row. The copy means something only
    // while s_rd_ok is 1.
    HudPicture ready_picture() const {
        HudPicture p(s_rd_w.load(), s_rd_h.load());
        for (size_t i = 0; i < p.px.size(); i++) p.px[i] = s_rd_px[i];
        return p;
    }

public:  // the spoilers of the font's checks write them
    // A test body is a member of a class derived from this one, and C++ doesn't let it reach
    // protected members through a plain ReadyLine reference, which is what the spoilers are given.
    uint32_t base_ = 0, record_ = 0, holder_ = 0, texture_ = 0, data_ = 0;
};

TEST_F(ReadyLine, TheReadyPictureIsMadeOnceFromFontThreeWithTheSwooshAndTheSounds) {
    LogLines log;
    drawn_.clear();
    mk_coop_select_draw();
    ASSERT_EQ(s_rd_ok.load(), 1);
    // 26 glyphs of 12 and four spaces of 6, the shadow's 2; the glyph height and 2.
    EXPECT_EQ(s_rd_w.load(), 26 * 12 + 4 * 6 + 2);
    EXPECT_EQ(s_rd_h.load(), 18);
    EXPECT_EQ(s_rd_show_t.load(), now());
    EXPECT_TRUE(is_reviewed_picture_in("menus", "coop_ready", ready_picture()));
    ASSERT_EQ(move_->calls.size(), 1u);
    EXPECT_EQ(move_->calls[0].ecx, 0x004A02F8u);
    // The first argument, 26, comes back as the one argument of the removal at the end of this
    // test, so starting and taking away name the same thing.
    EXPECT_EQ(move_->calls[0].args, (std::vector<uint32_t>{26, 20, 240}));
    EXPECT_EQ(sounds_->cues(), (std::vector<std::pair<uint32_t, float>>{{2717, -1.0f}, {2718, 1.0f}}));
    // The picture shown, not the text line: only the two lines are drawn.
    EXPECT_EQ(drawn_.size(), 2u);
    EXPECT_TRUE(log.has("[P2SELECT] ready: the line as a picture, 338x18 from font 3 (250x30 texture)\n"));
    EXPECT_TRUE(log.has("[P2SELECT] ready: the line and the flames on\n"));
    // The swoosh again every 2501 ms, the picture noted every draw.
    LogLines later;
    // 2500 ms after the start there is no second swoosh, at 2501 there is. s_rd_show_t follows the
    // clock at each draw regardless.
    now() += 2500;
    mk_coop_select_draw();
    EXPECT_EQ(move_->calls.size(), 1u);
    EXPECT_EQ(s_rd_show_t.load(), now());
    now() += 1;
    mk_coop_select_draw();
    EXPECT_EQ(move_->calls.size(), 2u);
    EXPECT_EQ(sounds_->cues().size(), 2u) << "the sounds only when it comes on";
    // Made once: a spoiled font later changes nothing.
    wr16(record_ + 8, 0);
    mk_coop_select_draw();
    EXPECT_EQ(s_rd_ok.load(), 1);
    // Player 1 backs out: Ready off, the swoosh taken away.
    game(kChoosing, 0);
    // The frame takes the step back to 0; the draw after it is what notices that Ready is over and
    // removes the swoosh.
    frame();
    mk_coop_select_draw();
    ASSERT_EQ(remove_->calls.size(), 1u);
    EXPECT_EQ(remove_->calls[0].ecx, 0x004A02F8u);
    EXPECT_EQ(remove_->calls[0].arg(0), 26u);
    EXPECT_EQ(count_of(later.text(), "[P2SELECT] ready: the line as a picture"), 0u) << "made once";
    EXPECT_TRUE(later.has("[P2SELECT] ready: off\n"));
}

TEST_F(ReadyLine, ThePictureFollowsTheFormulasAndTheSwizzle) {
    // The texture cleared but for two texels of 'R' (at column 0 from y 2).
    // Swizzled for 250 x 30 (8 and 5 bits): index bits x0 y0 x1 y1 x2 y2 ...,
    // so (2, 2) sits at 4 + 8 and (3, 3) at 1 + 2 + 4 + 8.
    for (uint32_t i = 0; i < 0x2000; i++) wr8(data_ + i, 0);
    wr8(data_ + 12, 128);
    wr8(data_ + 15, 255);
    mk_coop_select_draw();
    ASSERT_EQ(s_rd_ok.load(), 1);
    const HudPicture p = ready_picture();
    // (2, 0) of the picture: a = 128/255, no shadow in the first two rows.
    const float a = 128 / 255.0f;
    // The colour is divided by the alpha again, so a half-covered pixel keeps the full F0D29F and
    // only its alpha drops, here to 128. The expression repeats the formula step by step so that
    // rounding agrees.
    const uint32_t want = static_cast<uint32_t>(a * 255.0f + 0.5f) << 24 |
                          static_cast<uint32_t>(240.0f * a / a) << 16 | static_cast<uint32_t>(210.0f * a / a) << 8 |
                          static_cast<uint32_t>(159.0f * a / a);
    EXPECT_EQ(p.at(2, 0), want);
    EXPECT_EQ(p.at(3, 1), 0xFFF0D29Fu);
    // (5, 3): only the shadow of (3, 1): black at 0.75.
    EXPECT_EQ(p.at(5, 3), static_cast<uint32_t>(0.75f * 255.0f + 0.5f) << 24);
    // (4, 2): the shadow of (2, 0), 0.75 * a, under nothing.
    const float s = 0.75f * 128 / 255.0f;
    // Here the ink was only 128, so the shadow's alpha is 0.75 * 128 = 96, or 60 in hex.
    EXPECT_EQ(p.at(4, 2), static_cast<uint32_t>(s * 255.0f + 0.5f) << 24);
    EXPECT_EQ(p.at(0, 0), 0u);
}

TEST_F(ReadyLine, TheMaskKeepsToItsRowsAndColumnsAndThePictureToItsSlot) {
    // A texture 64 high, every texel inked; 'R' 64 rows tall with an advance
    // of 630, so 'e' starts at column 630; a glyph height of 100.
    const uint32_t data = xbox_ContiguousAlloc(0x4000, 4096);
    ASSERT_NE(data, 0u);
    for (uint32_t i = 0; i < 0x4000; i++) wr8(data + i, 255);
    // The texture holds its data's address less 0x80000000, while wr8 above used the full one.
    wr32(texture_ + 0x30, data - 0x80000000u);
    wr32(texture_ + 8, 64);
    wr16(record_ + 10, 100);
    // Glyphs are 20 bytes each and start at the space, code 32; 'R' is 82, so its entry is 50 * 20
    // = 1000 bytes in.
    const uint32_t r = base_ + ReadyFont::kGlyphs + 20 * ('R' - 32);
    wr32(r + 4, 0);
    wr32(r + 12, 64);
    wr16(r + 16, 630);
    ASSERT_EQ(coop_ready_picture(), 1);
    // The sizes asked for, well over 640 across and 102 down, are cut to the slot of 640 x 40. The
    // mask keeps 638 x 38 of it, which leaves two columns and two rows for the shadow.
    EXPECT_EQ(s_rd_w.load(), 640);
    EXPECT_EQ(s_rd_h.load(), 40);
    const HudPicture p = ready_picture();
    const uint32_t ink = 0xFFF0D29Fu, shadow = static_cast<uint32_t>(0.75f * 255.0f + 0.5f) << 24;
    EXPECT_EQ(p.at(5, 37), ink) << "row 37 of the mask is kept";
    // Row 38 still shows the shadow of row 36, two up and two to the left at (3, 36).
    EXPECT_EQ(p.at(5, 38), shadow) << "row 38 is not: only the shadow";
    EXPECT_EQ(p.at(637, 5), ink) << "column 637 is kept";
    EXPECT_EQ(p.at(638, 5), shadow) << "column 638 is not";
    EXPECT_EQ(p.at(639, 15), shadow) << "the shadow of the last column kept";
    // Its shadow would come from (637, 37). That column belongs to 'e', which doesn't reach so far
    // down; only 'R' was made 64 rows tall.
    EXPECT_EQ(p.at(639, 39), 0u);
}

TEST_F(ReadyLine, NoGlyphOfTheLineInTheTableGivesTheTextLine) {
    const uint32_t table = base_ + ReadyFont::kTable;
    // The table starts with its first code and the count, then the glyph pointers from +8. A first
    // code above 'z' puts each letter of the line, the full stop and the spaces outside it.
    wr32(table, 'z' + 1);  // every code of the line below the table's first
    LogLines log;
    drawn_.clear();
    mk_coop_select_draw();
    EXPECT_EQ(s_rd_ok.load(), 0);
    EXPECT_EQ(count_of(log.text(), "[P2SELECT] ready: font 3"), 0u) << "the font itself is as expected";
    // The text line and the two player lines: with nothing to draw, the picture is given up just
    // as with a bad font, but without the log line about the font.
    ASSERT_EQ(drawn_.size(), 3u);
    EXPECT_EQ(drawn_[0].y, 225);
    // The last code the table holds: 'n' of "begin" alone is drawn.
    coop_select_reset_for_tests();
    // A table of one code. The three n's give 3 * 12 + 2 = 38; the spaces, which are outside the
    // table now, add no width.
    wr32(table, 'n');
    wr32(table + 4, 1);
    wr32(table + 8, base_ + ReadyFont::kGlyphs + 20 * ('n' - 32));
    ASSERT_EQ(coop_ready_picture(), 1);
    EXPECT_EQ(s_rd_w.load(), 3 * 12 + 2) << "Continue's two and begin's one";
}

// The log line tells how far the checks came. Where the record, the holder or the texture can't be
// used, the format and size read as zeros; once the texture is reached, the values found in it are
// logged.
TEST_F(ReadyLine, AFontNotAsExpectedGivesTheTextLine) {
    struct Case {
        const char* what;
        void (*spoil)(const ReadyLine&);
        const char* line;
    } cases[] = {
        {"the record below the window", [](const ReadyLine&) { wr32(kFont3, 0x00300000); },
         "(format 00000000, 0x0)"},
        {"the holder below the window", [](const ReadyLine&) { wr32(kFont3Holder, 0x00300000); },
         "(format 00000000, 0x0)"},
        {"not loaded", [](const ReadyLine& t) { wr16(t.record_ + 8, 0); }, "(format 00000000, 0x0)"},
        {"the texture below the window", [](const ReadyLine& t) { wr32(t.holder_ + 0x10, 0x00300000); },
         "(format 00000000, 0x0)"},
        {"width 0", [](const ReadyLine& t) { wr32(t.texture_ + 4, 0); }, "(format A0001929, 0x30)"},
        {"width 4097", [](const ReadyLine& t) { wr32(t.texture_ + 4, 4097); }, "(format A0001929, 4097x30)"},
        {"height 0", [](const ReadyLine& t) { wr32(t.texture_ + 8, 0); }, "(format A0001929, 250x0)"},
        {"height 4097", [](const ReadyLine& t) { wr32(t.texture_ + 8, 4097); }, "(format A0001929, 250x4097)"},
        {"format 0x18", [](const ReadyLine& t) { wr32(t.texture_ + 0x38, 0xA0001829u); },
         "(format A0001829, 250x30)"},
        {"data past the window", [](const ReadyLine& t) { wr32(t.texture_ + 0x30, 0x07FFFF00u); },
         "(format A0001929, 250x30)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The picture is tried once, so the front end has to start over for each case to be judged
        // afresh. The spoiling comes before the first draw for the same reason.
        restart();
        plant_font();
        c.spoil(*this);
        finish_select();
        LogLines log;
        drawn_.clear();
        mk_coop_select_draw();
        EXPECT_EQ(s_rd_ok.load(), 0);
        EXPECT_TRUE(log.has(std::string("[P2SELECT] ready: font 3's texture not as expected ") + c.line + "\n"))
            << log.text();
        // The Ready text is drawn first, then the two player lines, as the indices below expect.
        ASSERT_EQ(drawn_.size(), 3u);
        EXPECT_EQ(drawn_[0].text, u"Ready. Press Continue to begin");
        EXPECT_EQ(drawn_[0].x, 20);
        EXPECT_EQ(drawn_[0].y, 225);
        EXPECT_EQ(drawn_[0].w, 600);
        EXPECT_EQ(drawn_[0].colour, 0xFF9FD2F0u);
    }
}

TEST_F(ReadyLine, TheSwitchOrALanguagePackGiveTheTranslatedTextLine) {
    set_switch("MK_COOP_READYEL", "1");
    drawn_.clear();
    mk_coop_select_draw();
    EXPECT_EQ(s_rd_ok.load(), 0) << "no picture with the switch";
    ASSERT_EQ(drawn_.size(), 3u);
    EXPECT_EQ(drawn_[0].text, u"Ready. Press Continue to begin");
    set_switch("MK_COOP_READYEL", nullptr);
    // A pack: its Ready line and its templates with the heroes' names.
    write_ini("[Language]\nlanguage=de\n");
    std::filesystem::create_directories(program() / "lang" / "de");
    // Each line gives the English text, a tab and the translation. In the player lines {1} stands
    // for the hero's name, which is put into the translated text as it is.
    write_all(program() / "lang" / "de" / "game.txt",
              "P:Ready. Press Continue to begin\tBereit. Weiter zum Start\nP:Player 1: {1}\tSpieler 1: {1}\n"
              "P:Player 2: {1}\tSpieler 2: {1}\n");
    // The pack is written after the fixture started, so the language has to be read again before
    // it takes effect.
    lang_reset_for_tests();
    ASSERT_EQ(mk_lang_on(), 1);
    drawn_.clear();
    mk_coop_select_draw();
    EXPECT_EQ(s_rd_ok.load(), 0) << "no picture with a pack";
    ASSERT_EQ(drawn_.size(), 3u);
    EXPECT_EQ(drawn_[0].text, u"Bereit. Weiter zum Start");
    EXPECT_EQ(drawn_[1].text, u"Spieler 1: Caldrin");
    EXPECT_EQ(drawn_[2].text, u"Spieler 2: Ithvane");
}

TEST_F(ReadyLine, NoReadyWithItsSwitchOrOffTheSelect) {
    set_switch("MK_COOP_NOREADY", "1");
    drawn_.clear();
    mk_coop_select_draw();
    EXPECT_EQ(move_->calls.size(), 0u);
    EXPECT_EQ(s_rd_ok.load(), 0);
    EXPECT_EQ(drawn_.size(), 2u) << "the lines only";
    set_switch("MK_COOP_NOREADY", nullptr);
    // The switch is looked at in the draw: the same finished select turns Ready on as soon as the
    // switch is gone.
    mk_coop_select_draw();
    EXPECT_EQ(move_->calls.size(), 1u);
    // The map's view up: Ready off and no lines.
    view_caller(0x76F17);
    // No tick runs in between, so the step is still 6. The draw sees from the listed items that
    // the view has changed, removes the swoosh and leaves the lines out.
    pointer_list_items();
    drawn_.clear();
    mk_coop_select_draw();
    EXPECT_EQ(remove_->calls.size(), 1u);
    EXPECT_TRUE(drawn_.empty());
}

// Through the front-end tick and the element hooks: the select's elements
// drawn (the bridge's hooks with the select's caller), the tick run, the
// injected presses played by the pointer's frame over the pad polls.
class CoopSelectFrames : public CoopSelect {
protected:
    static constexpr uint32_t kSelectEl = 0x00430ADC;
    // One game frame: the select's two elements and its element 0x430ADC
    // drawn, then the front-end tick; the game's pad read 0.3 s later.
    void game_frame(std::vector<Drawn>* lines = nullptr) {
        drawn_.clear();
        for (uint32_t e : {look_, kElements + 220, kSelectEl}) {
            mk_menu_el(e, kCallerSelect);
            mk_menu_el_done(e);
        }
        if (lines) *lines = drawn_;
        // The clock moves first and the room is stamped afterwards; the other way round it would
        // be 300 ms old at the tick and the select wouldn't run.
        now() += 300;
        mk_select_obj_t = now();
        // The pad starts with nothing held, so buttons seen after the filter were put there by it.
        xbox_pad_state pad{};
        pad_filter_all(0, &pad);
        buttons_ = pad.buttons;
        mk_menus_tick();
    }
    uint16_t buttons_ = 0;
};

TEST_F(CoopSelectFrames, TheSelectRunsInTheTickAndDrawsAfterItsElement) {
    for (uint32_t k = 0; k < 220; k += 4) wr32(kSelectEl + k, 0);
    wr8(kSelectEl + MenuElement::kOn, 1);
    // The view planted by SetUp is dropped, so what the select finds comes from the hooks alone.
    front_end::s_nel[0] = front_end::s_nel[1] = 0;
    std::vector<Drawn> lines;
    // The first frame gives the tick its elements; the second draws with that view known, so its
    // lines are the ones checked.
    game_frame();
    game_frame(&lines);
    EXPECT_EQ(s_p2t, 0);
    ASSERT_EQ(lines.size(), 2u) << "the lines after the select's element";
    EXPECT_EQ(std::string(lines[0].text.begin(), lines[0].text.end()), "Player 1: choose your hero");
    game(kConfirmed, 2);
    game_frame();
    EXPECT_EQ(s_p2t, 1);
    EXPECT_EQ(front_end::s_inj, kPressB);
    // The press is played out by the pointer's frame; then the game backs out.
    for (int i = 0; i < 4 && front_end::s_phase; i++) game_frame();
    EXPECT_EQ(front_end::s_phase, 0);
    game(kChoosing, 2);
    game_frame();
    EXPECT_EQ(s_p2t, 2);
    EXPECT_EQ(mk_coop_p2_turn(), 1);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
