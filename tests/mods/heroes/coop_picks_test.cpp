// Co-op hero picks for level packs: copies of player 1's hero, the second
// troll, the substitutes of players 2 to 4, and the pair lists cleared.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "heroes_test.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/coop_picks.h"
#include "runtime/vavodo.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using CoopPicks = HeroesTest;

// Runs coop_picks on chosen combinations of player 1's hero, hero 4's guest and the other players'
// picks, then checks which skin row each player ends up with. Inputs go in through switches, the
// hero byte and s_guest; results come back in s_playas and s_coop_skin for player 2 and in
// s_px_skin for players 3 and 4, where -1 means a copy of player 1's hero. The later tests pin the
// exact log text and the clearing of state left from an earlier level.
constexpr int kTavrin = 0, kMervald = 1, kGrosk = 3, kTroll = 9, kTroll2 = 14;
constexpr int kCaldrin = 16, kIthvane = 17, kBorrik = 18, kHalvard = 19;

// One row of the table: the inputs first, then the four expected results. playas and coop_skin go
// together, a row index with 1 or -1 with 0; px3 and px4 are the rows of players 3 and 4.
struct Pick {
    const char* what;
    int hero, guest, players;
    const char *p2, *p3, *p4;  // the picks (null: none)
    const char* sw;            // a switch set, or null
    int playas, coop_skin, px3, px4;
};

TEST_F(CoopPicks, CopiesSubstitutesAndTrolls) {
    // Substitutes skip heroes already taken. With player 1 as hero 1 and three picks of caldrin,
    // player 2 gets 17, player 3 gets 18 and player 4 gets 19. With only two players the same pick
    // simply stays a copy.
    const Pick cases[] = {
        {"two players, player 2 picks player 1's hero: a copy", 1, -1, 2, "caldrin", nullptr, nullptr, nullptr, -1, 0,
         -1, -1},
        {"three players: player 2 becomes Ithvane", 1, -1, 3, "caldrin", "same", nullptr, nullptr, kIthvane, 1, -1, -1},
        {"no substitute with MK_COOP_P2COPY", 1, -1, 3, "caldrin", "same", nullptr, "MK_COOP_P2COPY", -1, 0, -1, -1},
        {"player 1 as Ithvane: player 2's substitute is Borrik", 2, -1, 3, "ithvane", "same", nullptr, nullptr,
         kBorrik, 1, -1, -1},
        {"an extra skin of his own", 1, -1, 2, "grosk", nullptr, nullptr, nullptr, kGrosk, 1, -1, -1},
        {"an unknown skin: a copy", 1, -1, 2, "nobody", nullptr, nullptr, nullptr, -1, 0, -1, -1},
        {"hero 4 with a troll guest: player 2 the other troll", 4, kTroll, 2, "troll", nullptr, nullptr, nullptr,
         kTroll2, 1, -1, -1},
        {"MK_NOTROLL2: the same troll, a copy", 4, kTroll, 3, "troll", "same", nullptr, "MK_NOTROLL2", -1, 0, -1, -1},
        {"hero 4's guest picked again: a copy, no substitute", 4, kMervald, 3, "mervald", "same", nullptr, nullptr, -1,
         0, -1, -1},
        {"Halvard beside hero 4's guest is his own", 4, kMervald, 2, "halvard", nullptr, nullptr, nullptr, kHalvard, 1,
         -1, -1},
        {"Halvard picked while player 1 is Halvard: a copy", 4, -1, 2, "halvard", nullptr, nullptr, nullptr, -1, 0, -1,
         -1},
        {"player 2 a copy: players 3 and 4 too", 1, -1, 4, "caldrin", "grosk", "tavrin", "MK_COOP_P2COPY", -1, 0, -1,
         -1},
        {"players 3 and 4 with skins of their own", 1, -1, 4, "grosk", "tavrin", "mervald", nullptr, kGrosk, 1,
         kTavrin, kMervald},
        {"player 3 without a pick, player 4 still evaluated", 1, -1, 4, "grosk", "same", "mervald", nullptr, kGrosk, 1,
         -1, kMervald},
        {"copies of players 3 and 4 get the next free heroes", 1, -1, 4, "caldrin", "caldrin", "caldrin", nullptr,
         kIthvane, 1, kBorrik, kHalvard},
        {"MK_COOP_PXCOPY: players 3 and 4 stay copies", 1, -1, 4, "ithvane", "caldrin", "nobody", "MK_COOP_PXCOPY",
         kIthvane, 1, -1, -1},
        {"player 3's copy of hero 4's guest gets no substitute", 4, kMervald, 4, "grosk", "mervald", "caldrin", nullptr,
         kGrosk, 1, -1, kCaldrin},
    };
    for (const Pick& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one test body, so without this reset a row would start from the results
        // of the one before.
        heroes_reset_for_tests();
        set_coop_mode(3);
        set_switch("MK_COOP_PLAYERS", std::to_string(c.players).c_str());
        set_switch("MK_COOP_P2CHAR", c.p2);
        set_switch("MK_COOP_P3CHAR", c.p3);
        set_switch("MK_COOP_P4CHAR", c.p4);
        // Cleared before the row's own switch is set: a row may have turned one of these on, and
        // clearing afterwards would undo the current row's.
        set_switch("MK_COOP_P2COPY", nullptr);
        set_switch("MK_COOP_PXCOPY", nullptr);
        set_switch("MK_NOTROLL2", nullptr);
        if (c.sw) set_switch(c.sw, "1");
        wr8(fixes::kHeroByte, static_cast<uint8_t>(c.hero));
        s_guest = c.guest;
        // 7 is no expected result, so a -1 afterwards proves that coop_picks wrote both entries,
        // even in games of two players.
        s_px_skin[0] = s_px_skin[1] = 7;
        {
            LogLines quiet;
            coop_picks("04HOLLI1.bfa");
        }
        EXPECT_EQ(s_playas, c.playas);
        EXPECT_EQ(s_coop_skin, c.coop_skin);
        EXPECT_EQ(s_px_skin[0], c.px3);
        EXPECT_EQ(s_px_skin[1], c.px4);
    }
}

// The substitute's name replaces the pick in mk_coop_p2_char_now, so later readers see ithvane,
// not caldrin. Player 3 made the same pick but gets borrik, because ithvane is already gone by
// then; players are handled in order. Comparing the whole text also shows that nothing is logged
// for a fourth player.
TEST_F(CoopPicks, ASubstituteIsWrittenBackAndLogged) {
    set_coop_mode(3);
    set_switch("MK_COOP_PLAYERS", "3");
    set_switch("MK_COOP_P2CHAR", "caldrin");
    set_switch("MK_COOP_P3CHAR", "caldrin");
    wr8(fixes::kHeroByte, 1);
    LogLines log;
    coop_picks("04HOLLI1.bfa");
    EXPECT_STREQ(mk_coop_p2_char_now, "ithvane");
    EXPECT_EQ(log.text(),
              "[HEROES] co-op: caldrin is player 1's own hero: a copy\n"
              "[HEROES] co-op: player 2 would be player 1's copy: ithvane of his own\n"
              "[HEROES] co-op: player 2 in 04HOLLI1.bfa is ithvane\n"
              "[HEROES] co-op: player 3 would be player 1's copy: borrik of his own\n"
              "[HEROES] co-op: player 3 in 04HOLLI1.bfa is borrik\n");
}

// A refused pick ends in the same closing line as an unknown name, so mervald is reported as no
// such skin after the line that gives the real reason. Two players keep substitute lines out of
// the expected text.
TEST_F(CoopPicks, TheLogLinesOfCopiesAndTrolls) {
    const struct {
        int hero, guest;
        const char* p2;
        const char* want;
    } cases[] = {
        {1, -1, "nobody", "[HEROES] co-op: player 2 in 04HOLLI1.bfi is nobody (no such skin: a copy of player 1's hero)\n"},
        {4, kTroll, "troll",
         "[HEROES] co-op: both players the cave troll: player 2 the other troll (Thicketmere's)\n"
         "[HEROES] co-op: player 2 in 04HOLLI1.bfi is troll\n"},
        {4, kMervald, "mervald",
         "[HEROES] co-op: mervald is player 1's own (hero 4): a copy\n"
         "[HEROES] co-op: player 2 in 04HOLLI1.bfi is mervald (no such skin: a copy of player 1's hero)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.p2);
        set_coop_mode(3);
        set_switch("MK_COOP_PLAYERS", "2");
        set_switch("MK_COOP_P2CHAR", c.p2);
        wr8(fixes::kHeroByte, static_cast<uint8_t>(c.hero));
        s_guest = c.guest;
        LogLines log;
        coop_picks("04HOLLI1.bfi");
        EXPECT_EQ(log.text(), c.want);
    }
}

TEST_F(CoopPicks, EveryLevelClearsThePairListsAndCoopOffLeavesCopies) {
    mk_coop_skin_n[0] = 5;
    // Entry 63 lies far beyond the count of 3 set below, so it is zeroed only if the whole list is
    // cleared and not just its used part.
    s_slot_pairs[2][63] = {1, 2};
    s_slot_pair_n[0] = s_slot_pair_n[1] = s_slot_pair_n[2] = 3;
    s_slot_at = 2;
    s_playas = 4;
    s_coop_skin = 1;
    s_px_skin[0] = 2;
    // Co-op mode is not switched on here: the clearing must happen anyway, and the old picks 4 and
    // 2 must fall back to -1.
    coop_picks("04HOLLI1.bfa");
    EXPECT_EQ(mk_coop_skin_n[0], 0u);
    EXPECT_EQ(s_slot_pairs[2][63].from, 0u);
    EXPECT_EQ(s_slot_pairs[2][63].to, 0u);
    for (uint32_t n : s_slot_pair_n) EXPECT_EQ(n, 0u);
    EXPECT_EQ(s_slot_at, 0);
    EXPECT_EQ(s_playas, -1);
    EXPECT_EQ(s_coop_skin, 0);
    EXPECT_EQ(s_px_skin[0], -1);
    EXPECT_EQ(s_px_skin[1], -1);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
