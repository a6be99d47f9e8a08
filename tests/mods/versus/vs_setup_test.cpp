// The match set-up over the test arena: the wait for the level's scene, the
// start spots (random, spread, the summit's circle, the test switch), the
// match cleared and round 1 begun; the late start of players 3 and 4.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/mods_calls.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_setup.h"
#include "mods/versus/vs_state.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "arena_bench.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Drives vs_match_setup() and vs_late_starts() over a planted level with two fighters and checks
// the start spots, the cleared match state and the log. The set-up is called once a frame: while
// the HUD was last drawn too long ago it takes this for a scene and waits; after that it settles
// the spots, clears the match, begins round 1 and sets bit 0 of vs_have. Tests that need another
// set-up call vs_reset_for_tests(), and some also raise coop_level_n for a new level instance. The
// game's position function is a FakeFn, whose calls tell whether a late player was placed.
constexpr uint32_t kSetPosition = 0x000865D0, kInputStep = 0x00053090;
constexpr uint32_t kGameApp = 0x004AD050, kPlayScreen = 6;
constexpr char kSceneLine[] = "[VS] the level's scene still on after 10 s: the match begins anyway\n";

class VsSetup : public ArenaBench {
protected:
    void SetUp() override {
        ArenaBench::SetUp();
        set_position_ = std::make_unique<FakeFn>(kSetPosition, 12);
        input_ = std::make_unique<FakeFn>(kInputStep, 4);
        set_versus();
        wr32(kLevelWord, 5);
        // One walkable pathmap (the fighters' index 0) from (-200, -200) to
        // (200, 200), its bottom at 1.
        PathmapPlan plan;
        plan.index = 0;
        plan.minx = plan.miny = -200.0f;
        plan.minz = 1.0f;
        // 100 cells of 4 span the 400 units from -200 to 200, so the points and props planted
        // below stand on the map.
        plan.cell = 4;
        plan.width = plan.height = 100;
        pathmap(plan);
        place(p1_, 0.0f, 0.0f, 2.0f);
        // 100 apart, more than the spread of 42, so a set-up that keeps the fighters' own places
        // leaves player 2 where he stands.
        place(p2_, 100.0f, 0.0f, 2.0f);
        wr32(kGameApp, kPlayScreen);
        // A HUD drawn this very moment means no scene is playing, so by default the match begins
        // on the first call.
        mk_hud_drawn_ms = now();
    }
    void TearDown() override {
        input_.reset();
        set_position_.reset();
        wr32(kGameApp, 0);
        mk_hud_drawn_ms = 0;
        ArenaBench::TearDown();
    }
    // The level's scene plays from now on: the HUD was last drawn now.
    void scene_starts() { mk_hud_drawn_ms = now(); }
    // The set-up run once per 16 ms frame until the match is set up, at most
    // `ms`: the frames it waited.
    int frames_waited(uint32_t ms) {
        int n = 0;
        // A call that sets the match up leaves through the break before n is raised, so n counts
        // only the calls that waited. When the match does not begin at all, both ends of the range
        // count: 60000 ms in steps of 16 give 60000 / 16 + 1 = 3751 calls.
        for (uint32_t t = 0; t <= ms && !(vs_have & 1); t += 16, n++) {
            vs_match_setup();
            if (vs_have & 1) break;
            now() += 16;
        }
        return n;
    }
    static std::vector<float> spot(int p) { return {vs_spot[p][0], vs_spot[p][1], vs_spot[p][2]}; }
    static std::vector<std::string> achievements() {
        return ach_journal::calls();
    }

    std::unique_ptr<FakeFn> set_position_, input_;
};

// --- the scene wait ---------------------------------------------------------------------

TEST_F(VsSetup, WithoutASceneTheMatchBeginsOnTheFirstFrame) {
    // Leftovers of an earlier match, each of which must be gone once round 1 begins.
    mk_vs_st[0].hits = 5;
    vs_score[1] = 2;
    mk_vs_ffa_score[3] = 4;
    vs_carrier = 1;
    vs_round = 7;
    LogLines log;
    vs_match_setup();
    EXPECT_EQ(vs_have, 1);
    EXPECT_EQ(vs_round, 1) << "cleared, then round 1";
    EXPECT_EQ(vs_state, 3);
    EXPECT_EQ(vs_score[0] + vs_score[1], 0);
    EXPECT_EQ(mk_vs_ffa_score[3], 0);
    EXPECT_EQ(mk_vs_st[0].hits, 0);
    EXPECT_EQ(vs_carrier, -1);
    EXPECT_EQ(achievements(), (std::vector<std::string>{"mk_ach_vs_event(6, 0, 0, 0, null)"}));
    EXPECT_TRUE(log.has("[VS] match: player 1 at 0.0 0.0, player 2 at 100.0 0.0\n")) << log.text();
    EXPECT_TRUE(log.has("[VS] ROUND 1   P1 0 - 0 P2\n")) << log.text();
    EXPECT_FALSE(log.has(kSceneLine));
}

TEST_F(VsSetup, ASceneIsWaitedForAtMostTenSeconds) {
    struct Case {
        const char* what;
        bool wait_switch;
        bool play_screen;
        uint32_t drawn_ago;  // the HUD last drawn this long ago
        int frames;          // waited
        bool line;
    };
    // A HUD drawn 300 ms ago is still current, 301 ms ago means a scene. In the first row the
    // calls at 0 to 9984 ms wait and the one at 10000 ms begins the match. Off the play screen the
    // HUD's age does not matter.
    const Case cases[] = {
        {"the HUD 301 ms ago: a scene", false, true, 301, 625, true},  // 625 x 16 = 10000 ms
        {"the HUD 300 ms ago: none", false, true, 300, 0, false},
        {"another screen", false, false, 5000, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        vs_reset_for_tests();
        coop_level_n++;
        wr32(kGameApp, k.play_screen ? kPlayScreen : 4);
        mk_hud_drawn_ms = now() - k.drawn_ago;
        LogLines log;
        EXPECT_EQ(frames_waited(20000), k.frames);
        EXPECT_EQ(vs_have, 1);
        EXPECT_EQ(log.has(kSceneLine), k.line) << log.text();
    }
}

TEST_F(VsSetup, TheSceneWaitSwitchWaitsOn) {
    // This switch lifts the ten second limit, so the wait lasts until the HUD is drawn again.
    set_switch("MK_VS_WAITSCENE", "1");
    mk_hud_drawn_ms = now() - 1000;
    EXPECT_EQ(frames_waited(60000), 3751);
    EXPECT_EQ(vs_have, 0);
    mk_hud_drawn_ms = now();  // the scene is over
    vs_match_setup();
    EXPECT_EQ(vs_have, 1);
}

TEST_F(VsSetup, ANewLevelInstanceWaitsAfresh) {
    mk_hud_drawn_ms = now() - 1000;
    for (int i = 0; i < 400; i++, now() += 16) vs_match_setup();  // 6.4 s
    // The two waits add up to 12.8 s. Had the start of the wait carried over from the old
    // instance, the match would have begun 3.6 s into the second one.
    coop_level_n++;
    for (int i = 0; i < 400; i++, now() += 16) vs_match_setup();
    EXPECT_EQ(vs_have, 0) << "6.4 s into the new level's wait";
}

TEST_F(VsSetup, ThePickupLogListsTheLevelsPickups) {
    set_switch("MK_VS_PICKLOG", "1");
    // The name is 24 characters long; the log line shows its first 20, ending in "_E".
    const uint32_t pickup = guest_ram(0x200), record = level_record("PickupHealthBigOne_Extra", 0, 0, 0);
    wr32(pickup, 0x00175000u);
    wr32(pickup + 0x110, 0x11);
    wr32(pickup + 0x114, 0x22);
    vs_pk_level = coop_level_n;
    vs_npk = 2;
    vs_pk[0] = pickup, vs_pk_rec[0] = record;
    // An address with no pickup behind it and no record: the line must still come out, with zeros
    // and an empty name.
    vs_pk[1] = 0x00000040u, vs_pk_rec[1] = 0;
    coop_nreckey = 0;  // not a start spot
    char first[160], second[160];
    std::snprintf(first, sizeof first,
                  "[VSPICK] at the start: 0 %08X vt 00175000 \"PickupHealthBigOne_E\" +110 00000011 +114 00000022\n",
                  pickup);
    std::snprintf(second, sizeof second,
                  "[VSPICK] at the start: 1 00000040 vt 00000000 \"\" +110 00000000 +114 00000000 (not there)\n");
    LogLines log;
    vs_match_setup();
    EXPECT_TRUE(log.has(first)) << log.text();
    EXPECT_TRUE(log.has(second)) << log.text();
}

// --- start spots ------------------------------------------------------------------------

TEST_F(VsSetup, TheRandomSpotForBothThenSpread) {
    // One level point: both start there (lifted), then player 2 is sent 42
    // units away from player 1 against his facing (1, 0).
    level_record("WaypointObj", 10.0f, 20.0f, 3.0f);
    LogLines log;
    vs_match_setup();
    EXPECT_TRUE(log.has("[VS] a random start: ")) << log.text();
    EXPECT_EQ(spot(0), (std::vector<float>{10.0f, 20.0f, 11.0f}));
    EXPECT_NEAR(vs_spot[1][0], 10.0f - 42.0f, 1e-3f);
    EXPECT_NEAR(vs_spot[1][1], 20.0f, 1e-3f);
    // 8 above player 1's spot, which had itself been lifted by 8, from 3 to 11.
    EXPECT_EQ(vs_spot[1][2], 19.0f);
}

TEST_F(VsSetup, TheSpreadTakesALevelPointAtTheSpacingFirst) {
    level_record("WaypointObj", 10.0f, 20.0f, 3.0f);
    level_record("WaypointObj", 10.0f, 61.0f, 5.0f);  // 41 from the first
    // Fixes the draw to the first point; left to chance, player 1 could start at either.
    set_switch("MK_VS_SPOTIDX", "0");
    vs_match_setup();
    EXPECT_EQ(spot(0), (std::vector<float>{10.0f, 20.0f, 11.0f}));
    EXPECT_EQ(spot(1), (std::vector<float>{10.0f, 61.0f, 9.0f}));  // its z + half the lift
}

TEST_F(VsSetup, NoRandomSpotOnTheObsidanLevelsOrWithFixedStarts) {
    struct Case {
        const char* what;
        uint32_t level;
        const char* fixed;
    };
    const Case cases[] = {{"level 12", 12, nullptr}, {"level 13", 13, nullptr}, {"fixed starts", 5, "1"}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        vs_reset_for_tests();
        coop_level_n++;
        level_record("WaypointObj", 10.0f, 20.0f, 3.0f);
        wr32(kLevelWord, k.level);
        set_switch("MK_VS_FIXEDSTART", k.fixed);
        // Without this switch level 12 uses the summit's circle; with it the fighters' own places
        // count, which lets one expectation serve all three rows.
        set_switch("MK_VS_OBSISTART", "1");
        LogLines log;
        vs_match_setup();
        EXPECT_FALSE(log.has("[VS] a random start: ")) << log.text();
        EXPECT_EQ(spot(0), (std::vector<float>{0.0f, 0.0f, 2.0f}));
        EXPECT_EQ(spot(1), (std::vector<float>{100.0f, 0.0f, 2.0f}));
        coop_nreckey = 0;
    }
}

TEST_F(VsSetup, TheSummitsCircleMirrored) {
    struct Case {
        const char* what;
        const char* radius;
        const char* spread;
        float r, s;
    };
    const Case cases[] = {
        {"a chord of 42 on 20: at most 0.95", nullptr, nullptr, 20.0f, 42.0f},
        {"a chord of 16 on 30", "30", "16", 30.0f, 16.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        vs_reset_for_tests();
        coop_level_n++;
        wr32(kLevelWord, 12);
        set_switch("MK_VS_OBSIR", k.radius);
        set_switch("MK_VS_SPREAD", k.spread);
        vs_match_setup();
        // Half the chord over the radius is the sine of half the angle between the two players.
        // For 42 on 20 that is 1.05, which has no arcsine, so the cap of 0.95 applies and they
        // stand at x -19 and 19, 38 apart. For 16 on 30 it is 0.267, giving x -8 and 8. Both share
        // the same y.
        const double a = std::asin(std::min(double(k.s) / (2.0 * k.r), 0.95));
        EXPECT_NEAR(vs_spot[0][0], -k.r * std::sin(a), 1e-3);
        EXPECT_NEAR(vs_spot[0][1], -k.r * std::cos(a), 1e-3);
        EXPECT_NEAR(vs_spot[1][0], k.r * std::sin(a), 1e-3);
        EXPECT_NEAR(vs_spot[1][1], -k.r * std::cos(a), 1e-3);
    }
}

TEST_F(VsSetup, NoSpreadAndTheSpotsSwitch) {
    set_switch("MK_VS_FIXEDSTART", "1");
    set_switch("MK_VS_NOSPREAD", "1");
    // 5 apart is too close for the spread, so player 2 staying here shows that MK_VS_NOSPREAD
    // holds.
    place(p2_, 5.0f, 0.0f, 2.0f);
    vs_match_setup();
    EXPECT_EQ(spot(1), (std::vector<float>{5.0f, 0.0f, 2.0f}));

    // The clock has not moved since the HUD was drawn, so the set-up runs again without a wait.
    vs_reset_for_tests();
    set_switch("MK_VS_SPOTS", "1,2,3,4.5,5,6");
    vs_match_setup();
    EXPECT_EQ(spot(0), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(spot(1), (std::vector<float>{4.5f, 5.0f, 6.0f}));

    vs_reset_for_tests();
    set_switch("MK_VS_SPOTS", "1,2,3,4");  // incomplete: left alone
    vs_match_setup();
    EXPECT_EQ(spot(1), (std::vector<float>{5.0f, 0.0f, 2.0f}));
}

// The test switch's bomb: the (n+1)-th explosive prop (its label holding the
// name switch's text) gets player 1's start 3 to its +x and 1 up; player 2's
// too, 3 to its -x, with MK_VS_ATBOMB2.
TEST_F(VsSetup, TheBombSwitchesStartTheHeroesBesideAnExplosiveProp) {
    set_switch("MK_VS_FIXEDSTART", "1");
    set_switch("MK_VS_NOSPREAD", "1");
    place(p2_, 5.0f, 0.0f, 2.0f);
    struct Prop {
        const char* name;
        uint32_t role;
        int32_t health;
        float x;
    };
    // A prop counts when its role is 7, its health is above 0 and its label holds the text, in
    // upper or lower case. By default that leaves ent_Bomb_01 at x 40 and wall_BOMB at x 80:
    // crate_02 fails on the label, big_bomb on health and BOMB_far on the role. So number 0 gives
    // 40, 1 gives 80 and 2 gives none; the text "wall" makes wall_BOMB number 0.
    const Prop props[] = {{"ent_Bomb_01", 7, 10, 40.0f}, {"crate_02", 7, 10, 50.0f}, {"big_bomb", 7, 0, 60.0f},
                          {"BOMB_far", 9, 10, 70.0f}, {"wall_BOMB", 7, 1, 80.0f}};
    for (const Prop& p : props) {
        const uint32_t o = guest_ram(0x400), text = guest_ram(0x40);
        vavodo_copy_in(text, p.name, static_cast<uint32_t>(std::strlen(p.name) + 1));
        wr32(o, 0x00174980);
        wr32(o + 0x18, text);
        wr32(o + 0x114, p.role);
        wr32(o + 0x2FC, static_cast<uint32_t>(p.health));
        place(o, p.x, 7.0f, -2.0f);
        coop_wobjs[coop_nwobjs++] = o;
    }
    const struct {
        const char* n;
        const char* name;
        bool both;
        float bomb_x;  // 0: no bomb
    } rows[] = {
        {nullptr, nullptr, false, 40.0f}, {"1", nullptr, false, 80.0f}, {"1", nullptr, true, 80.0f},
        {"0", "wall", true, 80.0f},       {"2", nullptr, false, 0.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.n ? r.n : "-") << " " << (r.name ? r.name : "-") << " " << r.both);
        vs_reset_for_tests();
        set_switch("MK_VS_ATBOMB", "1");
        set_switch("MK_VS_ATBOMBN", r.n);
        set_switch("MK_VS_ATBOMBNAME", r.name);
        set_switch("MK_VS_ATBOMB2", r.both ? "1" : nullptr);
        LogLines log;
        vs_match_setup();
        if (r.bomb_x == 0.0f) {
            EXPECT_TRUE(log.has("[VS] test: no bomb 2 to start beside\n")) << log.text();
            EXPECT_EQ(spot(0), (std::vector<float>{rdf(p1_ + 0xF0), rdf(p1_ + 0xF4), rdf(p1_ + 0xF8)}));
            continue;
        }
        EXPECT_EQ(spot(0), (std::vector<float>{r.bomb_x + 3.0f, 7.0f, -1.0f}));
        EXPECT_EQ(spot(1), r.both ? (std::vector<float>{r.bomb_x - 3.0f, 7.0f, -1.0f})
                                  : (std::vector<float>{5.0f, 0.0f, 2.0f}));
        EXPECT_NE(log.text().find(r.both ? "[VS] test: both heroes beside bomb " : "[VS] test: player 1 beside bomb "),
                  std::string::npos)
            << log.text();
    }
}

TEST_F(VsSetup, TeamMatchesSpreadToAGoodSpotFirst) {
    set_switch("MK_VS_TDM", "1");
    set_switch("MK_VS_FIXEDSTART", "1");
    place(p2_, 0.0f, 0.0f, 2.0f);
    level_record("WaypointObj", 0.0f, 70.0f, 4.0f);  // 65 away
    vs_match_setup();
    // The point's z of 4 plus half the lift of 8.
    EXPECT_EQ(spot(1), (std::vector<float>{0.0f, 70.0f, 8.0f}));
}

// --- the late start of players 3 and 4 ----------------------------------------------------

TEST_F(VsSetup, LatePlayersAreStartedUpTo4999MsAfterFight) {
    struct Case {
        const char* what;
        bool tdm;
        int32_t state;
        uint32_t since_fight;
        bool placed_before;
        bool placed;
    };
    // State 0 is the fight, 3 the countdown and 1 a decided round. The window is closed at exactly
    // 5000 ms and counts only in the fight: in the countdown even 60000 ms on the round clock do
    // not matter.
    const Case cases[] = {
        {"3 s after FIGHT!", true, 0, 3000, false, true},
        {"4999 ms after", true, 0, 4999, false, true},
        {"5 s after", true, 0, 5000, false, false},
        {"in the countdown", true, 3, 60000, false, true},
        {"a decided round", true, 1, 10, false, false},
        {"already placed", true, 0, 10, true, false},
        {"a duel", false, 0, 10, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_switch("MK_VS_TDM", k.tdm ? "1" : nullptr);
        const uint32_t p3 = fighter(0, 0, 0);
        const int live = coop_slot_cur;
        // coop_p2 belongs to the current slot, so slot 1 (player 3) is made current to plant his
        // character, and the live slot is put back before the late start runs. Leaving slot 1
        // current would present player 3 as player 2.
        coop_slot_set(1);
        coop_p2 = p3;
        coop_slot_set(live);
        vs_state = k.state;
        vs_round_t0 = static_cast<uint32_t>(now()) - k.since_fight;
        vs_px_placed[1] = k.placed_before ? 1 : 0;
        vs_px_placed[2] = 0;
        set_position_->calls.clear();
        LogLines log;
        vs_late_starts();
        EXPECT_EQ(vs_px_placed[1], k.placed || k.placed_before ? 1 : 0);
        EXPECT_EQ(vs_px_placed[2], 0) << "player 4 has no character";
        EXPECT_EQ(set_position_->count(), k.placed ? 1u : 0u);
        EXPECT_EQ(log.has("[VS] P3 at his start late (he came into the level after the round began)\n"), k.placed)
            << log.text();
        coop_slot_set(1);
        coop_p2 = 0;
        coop_slot_set(live);
    }
}

TEST_F(VsSetup, OnlyPlayersOfThisMatchStartLate) {
    set_switch("MK_VS_FFA", "1");
    set_switch("MK_VS_FFAPLAYERS", "3");
    const uint32_t p4 = fighter(0, 0, 0);
    const int live = coop_slot_cur;
    coop_slot_set(2);
    coop_p2 = p4;
    coop_slot_set(live);
    // In the countdown a player not yet placed would be started, so only the match's limit of
    // three players can be what keeps player 4, in slot 2, out.
    vs_state = 3;
    vs_late_starts();
    EXPECT_EQ(vs_px_placed[2], 0);
    EXPECT_EQ(set_position_->count(), 0u);
    coop_slot_set(2);
    coop_p2 = 0;
    coop_slot_set(live);
}

}  // namespace VAVODO_TEST_FILE
