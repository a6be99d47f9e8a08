// The match awards: the candidates from the two sides' statistics, the draw
// of two of them, the results figures and the troll battle's offers to its
// records.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "mods/versus/vs_awards.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_troll_records.h"
#include "runtime/env.h"
#include "support/log_lines.h"
#include "support/test_files.h"
#include "versus_test.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Feeds planted statistics to vs_pick_awards and reads back the awards, results figures, log line
// and troll record marks it leaves in globals. The fixture first makes both sides equal, so a test
// creates a candidate by changing one side. Since those globals outlive a call, tests plant stale
// values or reset the statistics before picking again. The fixture also points g_exe_dir at a
// temporary directory for the test's duration, which keeps troll_records.txt there.
class VsAwards : public VersusTest {
protected:
    void SetUp() override {
        VersusTest::SetUp();
        // The old path must be saved before the next line overwrites the shared buffer, or
        // TearDown would have nothing to restore.
        std::snprintf(saved_exe_dir_, sizeof saved_exe_dir_, "%s", g_exe_dir);
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", program_.path().string().c_str());
        equal_statistics();
    }
    // Equal statistics, none of them natural zeros.
    static void equal_statistics() {
        // Assigning whole structs also wipes whatever an earlier case planted, which the table
        // test relies on between its cases.
        for (VsStats& s : mk_vs_st) s = {7, 900, 450, 10, 4, 2, 1, 300, 0, 11000, 20, 1};
    }
    void TearDown() override {
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved_exe_dir_);
        VersusTest::TearDown();
    }
    // The two awards as {kind, side} pairs, a kind of -1 as {-1, -1}.
    static std::vector<std::pair<int, int>> awards() {
        std::vector<std::pair<int, int>> out;
        // A slot of kind -1 still holds a side number (the log prints it as P1), so it is
        // normalised here to keep it out of comparisons.
        for (const auto& a : mk_vs_res_award) out.push_back({a[0], a[0] < 0 ? -1 : a[1]});
        return out;
    }
    using Awards = std::vector<std::pair<int, int>>;

    TempDir program_;
    char saved_exe_dir_[sizeof g_exe_dir] = {};
};

TEST_F(VsAwards, EqualStatisticsGiveNoAward) {
    // Stale kinds, so the -1s expected below must have been written by the pick itself.
    mk_vs_res_award[0][0] = 3, mk_vs_res_award[1][0] = 4;
    vs_score[0] = 3, vs_score[1] = 2;
    LogLines log;
    vs_pick_awards(0);
    EXPECT_EQ(awards(), (Awards{{-1, -1}, {-1, -1}}));
    EXPECT_EQ(mk_vs_res_win, 0);
    EXPECT_EQ(mk_vs_res_score[0], 3);
    EXPECT_EQ(mk_vs_res_score[1], 2);
    EXPECT_TRUE(log.has("[VS] results: P1 hits 7 dmg 900 shots 4/10 | P2 hits 7 dmg 900 shots 4/10 | awards -1 (P1) "
                        "-1 (P1)\n"))
        << log.text();
}

// Each statistic alone decides one candidate: the one award drawn, the second none.
TEST_F(VsAwards, EachStatisticGivesItsCandidate) {
    struct Case {
        const char* name;
        void (*plant)();
        int kind, side;  // side -1: no candidate
    };
    // Kinds run 0 accuracy, 1 biggest hit, 2 least damage taken, 3 fastest win, 4 hits landed, 5
    // damage dealt. Accuracy is in thousandths: 3 of 4 gives 750 against 500, while 2 of 3 and 4
    // of 6 both give 666 and tie. A fastest win of 0 means no win, and -1 read as unsigned is
    // 4294967295, so it loses to 5.
    const Case cases[] = {
        {"accuracy: 1 shot 1 hit is none, 2 shots 1 hit 500",
         [] { mk_vs_st[0].shots = 1, mk_vs_st[0].ranged_hits = 1, mk_vs_st[1].shots = 2, mk_vs_st[1].ranged_hits = 1; },
         0, 1},
        {"accuracy: the higher one without a ranged hit is no award",
         [] { mk_vs_st[0].shots = 2, mk_vs_st[0].ranged_hits = 0, mk_vs_st[1].shots = 1, mk_vs_st[1].ranged_hits = 1; },
         0, -1},
        {"accuracy: 3 of 4 against 2 of 4", [] { mk_vs_st[0].shots = 4, mk_vs_st[0].ranged_hits = 3, mk_vs_st[1].shots = 4, mk_vs_st[1].ranged_hits = 2; }, 0, 0},
        {"accuracy: 2 of 3 and 4 of 6 are equal",
         [] { mk_vs_st[0].shots = 3, mk_vs_st[0].ranged_hits = 2, mk_vs_st[1].shots = 6, mk_vs_st[1].ranged_hits = 4; },
         0, -1},
        {"the bigger biggest hit", [] { mk_vs_st[1].biggest_hit = 301; }, 1, 1},
        {"the smaller damage taken", [] { mk_vs_st[1].taken = 449; }, 2, 1},
        {"the smaller damage taken, side 0", [] { mk_vs_st[0].taken = 449; }, 2, 0},
        {"fastest win 0 against 12000", [] { mk_vs_st[0].fastest_win = 0, mk_vs_st[1].fastest_win = 12000; }, 3, 1},
        {"fastest win 9000 against 12000", [] { mk_vs_st[0].fastest_win = 9000, mk_vs_st[1].fastest_win = 12000; }, 3, 0},
        {"fastest win 12000 against 0", [] { mk_vs_st[0].fastest_win = 12000, mk_vs_st[1].fastest_win = 0; }, 3, 0},
        {"fastest win 12000 against 11999", [] { mk_vs_st[0].fastest_win = 12000, mk_vs_st[1].fastest_win = 11999; }, 3, 1},
        {"fastest wins compared unsigned", [] { mk_vs_st[0].fastest_win = -1, mk_vs_st[1].fastest_win = 5; }, 3, 1},
        {"no fastest win on either side", [] { mk_vs_st[0].fastest_win = mk_vs_st[1].fastest_win = 0; }, 3, -1},
        {"more hits landed", [] { mk_vs_st[0].hits = 8; }, 4, 0},
        {"more damage dealt", [] { mk_vs_st[1].dealt = 901; }, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset must precede the plant, or differences from the previous case would add
        // further candidates.
        equal_statistics();
        c.plant();
        vs_pick_awards(1);
        if (c.side < 0)
            EXPECT_EQ(awards(), (Awards{{-1, -1}, {-1, -1}}));
        else
            EXPECT_EQ(awards(), (Awards{{c.kind, c.side}, {-1, -1}}));
    }
}

TEST_F(VsAwards, TwoOfSixAreDrawnFromTheClock) {
    // Side 0 better in all six, side 1 in none.
    VsStats& a = mk_vs_st[0];
    // Accuracy becomes 5 of 10 against 4 of 10; damage taken and fastest win go down because the
    // lower value wins there.
    a.ranged_hits = 5, a.biggest_hit = 400, a.taken = 100, a.fastest_win = 9000, a.hits = 9, a.dealt = 1000;
    // At 50000: g = 50000 x 0x9E3779B1; j = (g >> 8) mod 6 = 2, then (g >> 13) mod 5 = 4
    // among {0, 1, 5, 3, 4}.
    vs_pick_awards(0);
    // Kind 2 is drawn first and the last candidate, 5, fills its place, so index 4 of the
    // shortened list is kind 4.
    EXPECT_EQ(awards(), (Awards{{2, 0}, {4, 0}}));
    vs_pick_awards(0);
    EXPECT_EQ(awards(), (Awards{{2, 0}, {4, 0}})) << "the same clock draws the same pair";
    for (int ms = 1; ms < 200; ms++) {
        now() = 50000 + ms;
        vs_pick_awards(0);
        ASSERT_NE(mk_vs_res_award[0][0], mk_vs_res_award[1][0]) << "drawn without repetition at " << ms;
        // Without this check an empty second slot would pass, as -1 also differs from the first
        // kind.
        ASSERT_GE(mk_vs_res_award[1][0], 0);
    }
}

TEST_F(VsAwards, OutsideTheTrollBattleNoRecordIsOffered) {
    // Marks left as if by an earlier match; the pick has to clear them even when no record is
    // offered.
    mk_vs_trec_new[0] = mk_vs_trec_new[2] = 1;
    vs_pick_awards(0);
    EXPECT_EQ(mk_vs_trec_new[0] + mk_vs_trec_new[1] + mk_vs_trec_new[2], 0);
    EXPECT_EQ(mk_troll_record_get(0, nullptr, nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(program_.path() / "troll_records.txt"));
}

TEST_F(VsAwards, TheTrollBattleOffersBothSidesToTheRecords) {
    set_switch("MK_VS_TROLL", "1");
    // Side 0: smash 400, knockout 9000, damage 1000; side 1: smash 500, no
    // knockout, damage 800.
    mk_vs_st[0].biggest_hit = 400, mk_vs_st[0].fastest_win = 9000, mk_vs_st[0].dealt = 1000;
    // A fastest win of 0 must not count as the shortest time, so side 0's 9000 takes that record.
    mk_vs_st[1].biggest_hit = 500, mk_vs_st[1].fastest_win = 0, mk_vs_st[1].dealt = 800;
    vs_pick_awards(0);
    // The directory starts without records, so the better side's figure sets a new one in all
    // three.
    EXPECT_EQ(mk_vs_trec_new[0], 1);
    EXPECT_EQ(mk_vs_trec_new[1], 1);
    EXPECT_EQ(mk_vs_trec_new[2], 1);
    const char* tag = nullptr;
    EXPECT_EQ(mk_troll_record_get(0, &tag, nullptr), 500);
    EXPECT_STREQ(tag, "P2");
    EXPECT_EQ(mk_troll_record_get(1, &tag, nullptr), 9000);
    EXPECT_STREQ(tag, "P1");
    EXPECT_EQ(mk_troll_record_get(2, &tag, nullptr), 1000);
    EXPECT_STREQ(tag, "P1");
    // A second match that beats nothing marks nothing.
    vs_pick_awards(0);
    // The same 500, 9000 and 1000 are offered again: equalling a record is not beating it, and the
    // first match's marks are gone.
    EXPECT_EQ(mk_vs_trec_new[0] + mk_vs_trec_new[1] + mk_vs_trec_new[2], 0);
}

}  // namespace VAVODO_TEST_FILE
