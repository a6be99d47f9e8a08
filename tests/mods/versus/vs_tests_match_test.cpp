// The versus frame's test switches in matches run through the co-op player
// update and the match frame: the four-player forced events (a player
// dropped, a kick credited to player 1, every shield worn, team 2 down) and
// a whole duel with no switch set, which writes none of the switches' lines
// and asks for no screenshot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "duel_bench.h"
#include "audio/apu.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"
#include "window/present_request.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// A fixture on top of DuelBench for driving real frames with test switches set. The first test
// loops over four-player cases, the second fights a duel to its end, and both judge the outcome
// from the match state and the captured log.
class SwitchesInAMatch : public DuelBench {
protected:
    void SetUp() override {
        DuelBench::SetUp();
        for (uint32_t c : {p1_, p2_}) set_health(c, 2000), wr32(c + 0x300, 2000);
        set_switch("MK_VS_NOSHIELDSND", "1");
    }
    static uint32_t t() { return static_cast<uint32_t>(now()); }
    // Frames with the HUD drawn and the music's voices mixed, `ms` long.
    void play_for(uint32_t ms) {
        // Time is spent in whole frames, so a length that is no multiple of kFrameMs is rounded
        // up, and play_for(kFrameMs) is exactly one frame.
        for (uint32_t gone = 0; gone < ms; gone += kFrameMs) {
            hud_drawn();
            xbox_apu_stream_mixed++;
            frame();
        }
    }
    // Every player standing: the down flags of slot 0 and of the slots of
    // players 3 and 4.
    static void all_standing() {
        // Counts down so that slot 0 is the one left selected when the loop ends. Index 1 is
        // cleared in every slot, index 0 only while slot 0 is selected.
        for (int slot = 2; slot >= 0; slot--) {
            coop_slot_set(slot);
            if (slot == 0) coop_down[0] = 0, coop_down_t[0] = 0;
            coop_down[1] = 0, coop_down_t[1] = 0;
        }
    }
    static size_t count(const std::string& text, const std::string& piece) {
        size_t n = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) n++;
        return n;
    }
};

TEST_F(SwitchesInAMatch, TheFourPlayerForcedEvents) {
    struct Case {
        // More than a label: the checks below pick their branch by words in this name ("dropped",
        // "kicked", "player 3" at its start), so rewording a case can send it to the wrong checks.
        const char* name;
        std::vector<std::pair<const char*, const char*>> switches;
        int round;
    };
    const Case cases[] = {
        {"player 4 dropped in round 1", {{"MK_VS_DOWN4TEST", "500"}}, 1},
        {"player 3 dropped with MK_VS_DOWNP", {{"MK_VS_DOWN4TEST", "500"}, {"MK_VS_DOWNP", "3"}}, 1},
        {"no drop in round 2", {{"MK_VS_DOWN4TEST", "500"}}, 2},
        {"player 4 kicked by player 1, then dropped: player 1's kill",
         {{"MK_VS_KICKTEST", "500"}, {"MK_VS_DOWN4TEST", "800"}},
         1},
        {"every shield with hits worn", {{"MK_VS_SHIELDBREAKTEST", "500"}}, 1},
        {"team 2 down: team 1 takes the round", {{"MK_VS_TDMTEST", "500"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vs_reset_for_tests();
        four_player_match();
        all_standing();
        for (const auto& [name, value] : c.switches) set_switch(name, value);
        // Starts the round's clock at zero, after the switches are set, so the times in the table
        // are counted from here.
        fought_for(0);
        vs_round = c.round;
        vs_shp[0] = 6, vs_shp[2] = 6;  // players 1 and 3 bear shields
        const std::string name = c.name;
        const float p4x = rdf(p4_ + 0xF0), p4y = rdf(p4_ + 0xF4);
        LogLines log;
        // Stops just short of 500, the earliest time in the table. The next stretch brings the
        // total to 2016 ms, past the drop at 800 and past shield takes at 500, 900 and 1300.
        play_for(496);
        EXPECT_EQ(coop_hero_down_n(2) + coop_hero_down_n(3), 0) << "not before its time";
        EXPECT_EQ(vs_shp[0], 6);
        play_for(1520);
        const std::string& text = log.text();
        if (name.find("dropped") != std::string::npos && name.find("kicked") == std::string::npos) {
            const int p = name.find("player 3") == 0 ? 2 : 3;
            EXPECT_NE(coop_hero_down_n(p), 0);
            // 5 - p is the other of players 3 and 4: index 3 gives 2, and 2 gives 3.
            EXPECT_EQ(coop_hero_down_n(5 - p), 0);
            EXPECT_EQ(vs_state, 0) << "his partner stands";
            EXPECT_EQ(count(text, p == 3 ? "[VS] (test) P4 dropped\n" : "[VS] (test) P3 dropped\n"), 1u) << text;
            EXPECT_GE(count(text, p == 3 ? "[VS] (test) P4 state " : "[VS] (test) P3 state "), 2u) << text;
        } else if (name == "no drop in round 2") {
            EXPECT_EQ(coop_hero_down_n(3), 0);
            EXPECT_EQ(count(text, "(test)"), 0u) << text;
        } else if (name.find("kicked") != std::string::npos) {
            EXPECT_EQ(count(text, "[VS] (test) P4 kicked by P1\n"), 1u) << text;
            // The index counts players from zero but the stored value from one: entry 3 is player
            // 4, and 1 means player 1.
            EXPECT_EQ(vs4_hit_by[3], 1);
            const float dx = rdf(p4_ + 0xF0) - p4x, dy = rdf(p4_ + 0xF4) - p4y;
            // A dot product of player 4's movement with the direction from player 1 to where he
            // stood; positive means away. With player 1 at (0, 0), going from (3, 0) to (5, 0)
            // gives 2 * 3 = 6, while going to (1, 0) gives -6.
            EXPECT_GT(dx * (p4x - rdf(p1_ + 0xF0)) + dy * (p4y - rdf(p1_ + 0xF4)), 0.0f) << "pushed away from player 1";
            EXPECT_NE(coop_hero_down_n(3), 0);
            // The drop at 800 comes from a switch, yet the kill goes to player 1 because his kick
            // at 500 landed first.
            EXPECT_EQ(mk_vs_kills[0], 1);
            EXPECT_EQ(mk_vs_deaths[3], 1);
            EXPECT_TRUE(log.has("[VS] P4 down: deaths 1, a kill for\n[VS]   P1: kills 1\n")) << text;
        } else if (name == "every shield with hits worn") {
            // 150 a take costs two points, one take every 400 ms: 6, 4, 2, 0.
            EXPECT_EQ(vs_shp[0], 0);
            EXPECT_EQ(vs_shp[2], 0);
            EXPECT_EQ(vs_shp[1] + vs_shp[3], 0);
            EXPECT_EQ(count(text, "P1, the shield orc: his shield broken"), 1u) << text;
            EXPECT_EQ(count(text, "P3, the shield orc: his shield broken"), 1u) << text;
        } else {
            // Team 2 is players 2 and 4, indexes 1 and 3. With both down the round ends, unlike
            // the single drop above, which leaves vs_state at 0.
            EXPECT_NE(coop_hero_down_n(1), 0);
            EXPECT_NE(coop_hero_down_n(3), 0);
            EXPECT_EQ(vs_state, 1);
            EXPECT_EQ(vs_score[0], 1);
            EXPECT_STREQ(vs_text, "TEAM 1 WINS ROUND 1");
        }
        // Unset again so that one case's switches don't act in the next.
        for (const auto& [sw, value] : c.switches) set_switch(sw, nullptr);
    }
}

TEST_F(SwitchesInAMatch, AWholeMatchWithNoSwitchWritesNoneOfTheirLines) {
    set_switch("MK_VS_GOAL", "2");
    char name[300];
    // Empties requests left from earlier, so any taken later was made during this match.
    while (present_dump_take(name, sizeof name)) {
    }
    // A world with a sector and a collision root, pickups' and enemies' lists
    // empty: what the dumps and logs would read is there.
    area(-50, -50, -10, 50, 50, 10);
    wr32(world_ + 0x30, world_ + 0x100);
    wr32(world_ + 0x44, guest_ram(0x60));
    coop_level_n++;
    LogLines log;
    bool dumped = false;
    for (int round = 0; round < 2; round++) {
        // Waits for the fighting state, at most 1000 frames, so a round that never starts fails
        // the assertion instead of hanging.
        for (int i = 0; i < 1000 && vs_state != 0; i++) play_for(kFrameMs);
        ASSERT_EQ(vs_state, 0) << "round " << round + 1 << " fought";
        play_for(7000);  // past every switch's time
        // Player 2 loses both rounds this way, which gives player 1 the two wins set as the goal.
        set_health(p2_, 0);
        play_for(kFrameMs * 2);
        // The |= always makes the call and keeps an earlier hit, so a request in either round
        // still fails the check at the end.
        dumped |= present_dump_take(name, sizeof name);
    }
    for (int i = 0; i < 1000 && !mk_vs_return; i++) play_for(kFrameMs);
    EXPECT_EQ(mk_vs_return, 1) << "the match over, back to the menu";
    EXPECT_EQ(vs_score[0], 2);
    dumped |= present_dump_take(name, sizeof name);
    EXPECT_FALSE(dumped) << name;
    const std::string& text = log.text();
    // Some entries hold more than the bracketed tag, such as "[VSPICK] test", so other lines under
    // that tag may still appear.
    for (const char* tag : {"[VSPOS]", "[POS]", "[VSHEAD]", "[VSDIST]", "(test)", "[VSHDIFF]", "[VSNDIFF]",
                            "[HWORDS]", "[VSMAT]", "[SECBOX]", "[SECLOG]", "[COLL]", "[WORLD]", "[SECTOR]",
                            "[PORTAL]", "[MUS]", "[VSFOE] t ", "[VSFOEHP]", "[VSPROPTEST]", "[GLIDE]", "[WALKTO]",
                            "[VSPICK] test", "[VSPICK] before", "tp: pathmap", "collision test", "props:",
                            "toast dump", "[OBJNEAR]", "[REC]", "sunk:"})
        EXPECT_EQ(text.find(tag), std::string::npos) << tag << "\n" << text.substr(0, 4000);
}

}  // namespace VAVODO_TEST_FILE
