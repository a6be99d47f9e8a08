// Moving the game's top-right elements and its boss bars for one draw:
// which lists and elements move, by how much, the boss bars' hold once they
// settle, and the records the post pass gives back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "coop_hud_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

using E = app::MenuElement;

// Checks two moves of HUD lists made for a single draw: elements at the top right shift down, and
// boss bars shift right and down and are held still once they have had time to slide in. Each test
// plants lists at known positions, runs a move and reads coordinates back through the list's
// table, which by then points at a moved copy. A move records the list and its original table, and
// give_back uses those records to restore the table. That has to happen before the next move, or
// the copy would be taken for the game's own table.
class HudMoves : public CoopHudTest {
protected:
    // The default 10x10 size marks an ordinary element; boss() gives its frame 256x64 and its
    // portrait 64x64.
    static HudItemPlan at(int32_t x, int32_t y, int32_t w = 10, int32_t h = 10) {
        HudItemPlan p;
        p.x = x, p.y = y, p.w = w, p.h = h;
        return p;
    }
    // A boss bar whose frame is piece 1 and portrait piece 4, at (x, y) from its left.
    static std::vector<HudItemPlan> boss(int32_t x, int32_t y) {
        // All seven pieces start as fillers, then two are replaced: boss(500, 10) has its frame at
        // 500,10, its portrait at 510,15 and the other five pieces at 550,30.
        std::vector<HudItemPlan> v(7, at(x + 50, y + 20));
        v[1] = at(x, y, 256, 64);
        v[4] = at(x + 10, y + 5, 64, 64);
        return v;
    }
    // What the post pass does with the moved tables.
    static void give_back() {
        // Records are undone from the last to the first and the counter falls with them, so it
        // ends at 0 and a second call does nothing. Just the table word of the list's entry is
        // written back; the count and the shown flag stay as the test set them.
        while (coop_ally_n > 0) {
            --coop_ally_n;
            wr32(hud_list_entry(coop_ally[coop_ally_n].list), coop_ally[coop_ally_n].table);
        }
        // Boss records are two parallel arrays, list number and table, read at the same index.
        while (coop_boss_n > 0) {
            --coop_boss_n;
            wr32(hud_list_entry(coop_boss_li[coop_boss_n]), coop_boss_tb[coop_boss_n]);
        }
    }
    // Reads through the table the list has now, so it gives the moved copy's position between a
    // move and give_back, and the game's own position otherwise.
    static int32_t y_of(int list, uint32_t k) { return item_i32(hud_item(hud_list_table(list), k), E::kY); }
    static int32_t x_of(int list, uint32_t k) { return item_i32(hud_item(hud_list_table(list), k), E::kX); }
};

TEST_F(HudMoves, TheTopBandMovesDownWhenTheListHoldsATopRightElement) {
    for (const char* right_only : {static_cast<const char*>(nullptr), ""}) {
        SCOPED_TRACE(right_only ? "MK_COOP_ALLYRIGHTONLY" : "every element of the band");
        set_switch("MK_COOP_ALLYRIGHTONLY", right_only);
        // Four elements on the edges of the area: 400,199 is just inside, 399 is one too far left
        // and y 200 one too low. The first one alone makes the list move; without the right-only
        // switch the second and third then go along because their y is under 200.
        const uint32_t table = plant_list(4, {at(400, 199), at(399, 150), at(100, 100), at(450, 200)});
        coop_hud_move_top_right();
        ASSERT_EQ(coop_ally_n, 1);
        EXPECT_EQ(coop_ally[0].list, 4);
        EXPECT_EQ(coop_ally[0].table, table);
        EXPECT_NE(hud_list_table(4), table);
        EXPECT_EQ(hud_list_count(4), 4u);
        EXPECT_EQ(y_of(4, 0), 199 + 72);
        EXPECT_EQ(y_of(4, 1), right_only ? 150 : 150 + 72);
        EXPECT_EQ(y_of(4, 2), right_only ? 100 : 100 + 72);
        EXPECT_EQ(y_of(4, 3), 200);
        EXPECT_EQ(x_of(4, 0), 400);
        EXPECT_EQ(item_i32(table, E::kY), 199);  // the game's own untouched
        give_back();
        EXPECT_EQ(hud_list_table(4), table);
    }
}

// The moved copies live in the run-long slot blocks: a level reset that makes
// a slot fresh while another is live leaves it the buffer it had, and each
// player keeps his own.
TEST_F(HudMoves, AFreshSlotMovesIntoTheBufferItHadBefore) {
    // The list keeps this one planted table throughout, so a difference between the returned
    // addresses can come only from the slot.
    const uint32_t table = plant_list(4, {at(400, 199)});
    auto moved_into = [&](int slot) {
        coop_slot_set(slot);
        coop_hud_move_top_right();
        // The copy's address has to be read before give_back, which puts the game's table back in
        // the entry.
        const uint32_t copy = hud_list_table(4);
        give_back();
        EXPECT_EQ(hud_list_table(4), table);
        return copy;
    };
    const uint32_t first = moved_into(0), other = moved_into(1);
    EXPECT_NE(first, table);
    EXPECT_NE(other, first);
    coop_slot_fresh(0);
    EXPECT_EQ(moved_into(0), first);
    // The call before left slot 0 live, so slot 1 is selected again to have slot 0 made fresh
    // while another is live.
    coop_slot_set(1);
    coop_slot_fresh(0);
    EXPECT_EQ(moved_into(0), first);
    EXPECT_EQ(moved_into(1), other);
}

TEST_F(HudMoves, ListsWithoutATopRightElementStay) {
    // One element must meet both conditions. In list 4 the heights fit but 399 is too far left; in
    // list 5 one element is right enough but at y 200, and the other is high enough but at x 100.
    const uint32_t left = plant_list(4, {at(399, 150), at(100, 100)});
    const uint32_t low = plant_list(5, {at(400, 200), at(100, 100)});
    coop_hud_move_top_right();
    EXPECT_EQ(coop_ally_n, 0);
    EXPECT_EQ(hud_list_table(4), left);
    EXPECT_EQ(hud_list_table(5), low);
}

TEST_F(HudMoves, OnlyShownListsWithValidTablesOfOneToSixtyFourElements) {
    // The last row's table starts inside guest memory with 16 bytes left before 0x88000000, while
    // three elements of 220 bytes need 660, so the whole span counts and not just the start
    // address.
    struct Case {
        const char* what;
        uint32_t count;
        uint32_t table;  // 0: the planted one
        uint8_t on;
        int moved;
    } cases[] = {
        {"64 elements", 64, 0, 1, 1},        {"65 elements", 65, 0, 1, 0},        {"no elements", 0, 0, 1, 0},
        {"one element", 1, 0, 1, 1},         {"hidden", 3, 0, 0, 0},              {"table 0xFFFF", 3, 0xFFFF, 1, 0},
        {"table 0x88000000", 3, 0x88000000u, 1, 0}, {"table 0x87FFFFF0", 3, 0x87FFFFF0u, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All 65 elements lie in the top-right area, so a list that stays put was refused for its
        // count, table or flag and not for its positions.
        std::vector<HudItemPlan> v(65, at(450, 20));
        const uint32_t table = plant_list(6, v);
        // Planting has already set a good table and count; these two calls then overwrite them and
        // the shown flag with the row's values.
        hud_list_set(6, c.table ? c.table : table, c.count);
        hud_list_set_on(6, c.on);
        coop_hud_move_top_right();
        EXPECT_EQ(coop_ally_n, c.moved);
        if (c.moved) {
            // Looking at the last element shows that the whole list was copied and moved, up to
            // element 63 in the 64-element row.
            EXPECT_EQ(y_of(6, c.count - 1), 20 + 72);
        }
        give_back();
    }
}

TEST_F(HudMoves, AtMostSixListsMove) {
    std::vector<uint32_t> tables;
    // Seven lists qualify, 2 to 8. The records come out in list order, so list 8 is the one left
    // with its own table.
    for (int n = 2; n <= 8; n++) tables.push_back(plant_list(n, {at(450, 20)}));
    coop_hud_move_top_right();
    ASSERT_EQ(coop_ally_n, 6);
    for (int i = 0; i < 6; i++) EXPECT_EQ(coop_ally[i].list, i + 2);
    EXPECT_EQ(hud_list_table(8), tables[6]);
}

TEST_F(HudMoves, TheShiftIs144FromALevelsFirstBossBarToTheNextLevel) {
    // The rows build on each other: the third expects 144 with no bar up because the second row
    // showed one in level 7, and the fourth drops back to 72 because the level number changed.
    coop_level_n = 7;
    plant_list(4, {at(450, 20)});
    const uint32_t bar = plant_list(9, boss(420, 10));  // top right, but a boss bar
    struct Frame {
        const char* what;
        bool bar_up;
        uint32_t level;
        int32_t dy;
    } frames[] = {
        {"before the boss", false, 7, 72}, {"the boss bar up", true, 7, 144},
        {"the bar gone", false, 7, 144},   {"the next level", false, 8, 72},
    };
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.what);
        coop_level_n = f.level;
        hud_list_set_on(9, f.bar_up);
        coop_hud_move_top_right();
        ASSERT_EQ(coop_ally_n, 1);  // never the boss bar
        // With the bar seen, the element planted at y 20 is drawn at 20 + 144 = 164.
        EXPECT_EQ(y_of(4, 0), 20 + f.dy);
        EXPECT_EQ(hud_list_table(9), bar);
        give_back();
    }
}

TEST_F(HudMoves, TheShiftsOfTheSwitchesAndOfFourPlayers) {
    plant_list(4, {at(450, 20)});
    set_coop_mode(3);
    set_players(4);
    coop_hud_move_top_right();
    EXPECT_EQ(y_of(4, 0), 20 + 122);
    give_back();
    set_players(3);
    coop_hud_move_top_right();
    EXPECT_EQ(y_of(4, 0), 20 + 72);
    give_back();
    // The switch's value replaces the built-in shift and may be negative: 20 - 5 = 15.
    set_switch("MK_COOP_ALLYDY", "-5");
    coop_hud_move_top_right();
    EXPECT_EQ(y_of(4, 0), 15);
    give_back();
    set_switch("MK_COOP_HUDNOMOVE", "");
    coop_hud_move_top_right();
    EXPECT_EQ(coop_ally_n, 0);
}

// Adds a clock and a sliding bar to the fixture. What the mover remembers about a bar carries over
// from one frame() to the next within a test, so the times and gaps between calls are part of each
// test's setup.
class HudBossMoves : public HudMoves {
protected:
    void SetUp() override {
        HudMoves::SetUp();
        now() = 60001;  // odd: seen stamps are the clock itself
    }
    // One frame at `ms` after the start with the game's bar at x.
    void frame(uint32_t ms, int32_t x) {
        // Times count from the start of the test and not from the previous frame, so frame(1500,
        // x) means the same moment whatever ran before.
        now() = 60001 + ms;
        for (uint32_t k = 0; k < 7; k++) {
            const uint32_t item = hud_item(table_, k);
            // Repeats the layout of boss(): the frame at x, the portrait at x + 10 and the rest at
            // x + 50. It writes to the game's own table, not to the moved copy, as the game's
            // slide would.
            wr32(item + E::kX, static_cast<uint32_t>(x + (k == 1 ? 0 : k == 4 ? 10 : 50)));
        }
        coop_hud_move_boss_bars();
    }
    int32_t portrait_x() const { return x_of(9, 4); }
    uint32_t table_ = 0;
};

TEST_F(HudBossMoves, ASlidingBarFollowsTheGameForOneAndAHalfSecondsThenStays) {
    table_ = plant_list(9, boss(500, 10));
    // While the bar slides, the drawn portrait is the game's position plus 24. At 1400 ms the bar
    // is at 360, its portrait at 370, and it is drawn at 394.
    for (uint32_t ms = 0; ms <= 1400; ms += 100) {
        SCOPED_TRACE(ms);
        frame(ms, 500 - static_cast<int32_t>(ms / 10));
        ASSERT_EQ(coop_boss_n, 1);
        EXPECT_EQ(portrait_x(), 510 - static_cast<int32_t>(ms / 10) + 24);
        EXPECT_EQ(y_of(9, 4), 15 + 72);
        give_back();
    }
    frame(1499, 300);
    EXPECT_EQ(portrait_x(), 310 + 24);  // not yet held
    give_back();
    frame(1500, 290);  // held where it is now
    EXPECT_EQ(portrait_x(), 300 + 24);
    give_back();
    // The game's portrait is now at 260 but was held at 300, so 40 is added to each piece before
    // the usual 24; the frame goes from 250 to 290 + 24.
    frame(1600, 250);
    EXPECT_EQ(portrait_x(), 300 + 24);
    EXPECT_EQ(x_of(9, 1), 290 + 24);  // every piece by the same offset
    EXPECT_EQ(y_of(9, 4), 15 + 72);
    EXPECT_EQ(coop_boss_tb[0], table_);
    EXPECT_EQ(coop_boss_li[0], 9);
    give_back();
    EXPECT_EQ(hud_list_table(9), table_);
    set_switch("MK_COOP_BOSSBARSLIDE", "");
    frame(1700, 240);
    EXPECT_EQ(portrait_x(), 250 + 24);  // the game's slide kept
    give_back();
}

TEST_F(HudBossMoves, ABarUnseenForMoreThanHalfASecondStartsAgain) {
    // Exactly 500 ms out of sight keeps the hold, and one millisecond more drops it. The portrait
    // is then drawn from the game's 390 instead of the held 410.
    for (uint32_t away : {500u, 501u}) {
        SCOPED_TRACE(away);
        table_ = plant_list(9, boss(500, 10));
        // Steps of 400 ms keep the bar seen often enough for its timing to run on unbroken to
        // 1500.
        for (uint32_t ms : {0u, 400u, 800u, 1200u}) {
            frame(ms, 500);
            give_back();
        }
        frame(1500, 400);  // held at 410
        give_back();
        hud_list_set_on(9, 0);
        // With the list hidden this frame moves nothing, so there is nothing to give back, and it
        // must not count as a sighting.
        frame(1500 + away - 1, 390);
        hud_list_set_on(9, 1);
        frame(1500 + away, 380);
        EXPECT_EQ(portrait_x(), away > 500 ? 390 + 24 : 410 + 24);
        give_back();
        // Unseen long enough before the next round starts.
        hud_list_set_on(9, 0);
        frame(1500 + away + 501, 380);
    }
}

TEST_F(HudBossMoves, EachPlayerHasHisOwnTimingAndBuffer) {
    table_ = plant_list(9, boss(500, 10));
    for (uint32_t ms : {0u, 400u, 800u, 1200u}) {
        frame(ms, 500);
        give_back();
    }
    frame(1500, 400);  // held at 410 for slot 0's player
    const uint32_t copy0 = hud_list_table(9);
    give_back();
    coop_slot_set(1);
    frame(1600, 380);
    EXPECT_EQ(portrait_x(), 390 + 24);  // seen for the first time: follows the game
    EXPECT_NE(hud_list_table(9), copy0);
    give_back();
    coop_slot_set(0);
    // Slot 0 last saw the bar 200 ms ago, so its hold at 410 still stands, untouched by the frame
    // drawn for slot 1 in between.
    frame(1700, 370);
    EXPECT_EQ(portrait_x(), 410 + 24);
    EXPECT_EQ(hud_list_table(9), copy0);
    give_back();
}

TEST_F(HudBossMoves, TheShiftsOfTheSwitchesAndOfFourPlayers) {
    table_ = plant_list(9, boss(500, 10));
    set_coop_mode(3);
    set_players(4);
    frame(0, 500);
    EXPECT_EQ(y_of(9, 4), 15 + 122);
    give_back();
    set_switch("MK_COOP_BOSSBARDY", "-3");
    set_switch("MK_COOP_BOSSBARDX", "7");
    // Both switches replace the built-in shifts, the four-player 122 included: the portrait goes
    // from 510,15 to 517,12.
    frame(100, 500);
    EXPECT_EQ(y_of(9, 4), 12);
    EXPECT_EQ(portrait_x(), 517);
    give_back();
    for (const char* off : {"MK_COOP_NOBOSSBARMOVE", "MK_COOP_HUDNOMOVE"}) {
        SCOPED_TRACE(off);
        set_switch(off, "");
        frame(200, 500);
        EXPECT_EQ(coop_boss_n, 0);
        EXPECT_EQ(hud_list_table(9), table_);
        // Cleared again so that the second switch is tested on its own.
        set_switch(off, nullptr);
    }
}

TEST_F(HudBossMoves, AtMostFourBarsMove) {
    for (int n = 2; n <= 6; n++) plant_list(n, boss(100, 10));
    const uint32_t fifth = hud_list_table(6);
    // The move is called directly because frame() rewrites the bar in table_, which this test
    // doesn't plant.
    coop_hud_move_boss_bars();
    ASSERT_EQ(coop_boss_n, 4);
    for (int i = 0; i < 4; i++) EXPECT_EQ(coop_boss_li[i], i + 2);
    EXPECT_EQ(hud_list_table(6), fifth);
}

TEST_F(HudBossMoves, TheLogNamesChangesAndTheShiftEveryTwoSeconds) {
    table_ = plant_list(9, boss(500, 10));
    set_switch("MK_COOP_BOSSBARLOG", "");
    LogLines log;
    // Seven frames give two portrait lines. The first sighting logs one; the hold at 1700 takes
    // nothing off and stays silent; at 2000 the game's portrait is at 490 against the held 510, so
    // -20 is logged as taken off. The shift line comes at 0 and again at 2000.
    for (uint32_t ms : {0u, 100u, 500u, 900u, 1300u, 1700u}) {  // held at 1700 where it was: no change
        frame(ms, 500);
        give_back();
    }
    frame(2000, 480);
    give_back();
    EXPECT_EQ(count_of(log.text(), "portrait at"), 2u);
    EXPECT_EQ(count_of(log.text(), "drawn 72 lower"), 2u);
    EXPECT_NE(log.text().find("[BOSSBAR] t 60001 list 9 portrait at 510,15, held 0 (at 0,0), taken off 0,0; "
                              "pieces x: 550/30 500/10 550/30 550/30 510/15 550/30 550/30\n"),
              std::string::npos)
        << log.text();
    // These are the heights in the game's own table, before the 72 is added.
    EXPECT_NE(log.text().find("[BOSSBAR] list 9 drawn 72 lower; the game's y: 30 10 30 30 15 30 30\n"),
              std::string::npos);
    EXPECT_NE(log.text().find("[BOSSBAR] t 62001 list 9 portrait at 490,15, held 1 (at 510,15), taken off -20,0;"), std::string::npos) << log.text();
}

}  // namespace VAVODO_TEST_FILE
