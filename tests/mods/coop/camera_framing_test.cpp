// The shared camera's framing around the game's camera update: where the
// player stands while the camera steps (the midpoint of two, the weighted
// mean of three or four, downs), the update skipped inside an extra player's
// context, the zoom's target and easing, and the framing logs.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "camera_update_bench.h"
#include "mods/coop/coop_cameras.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Each test plants its players, runs the camera update and asks where the game's camera step found
// the guest's player. That position is the framing point: the update moves the character there for
// the step and puts him back afterwards.
class CameraFraming : public CameraUpdateTest {
protected:
    struct spot {
        float x, y, z;
    };
    // A clone game of as many players as spots, player 1 the guest's player.
    void plant_players(const std::vector<spot>& at) {
        // Every call plants new characters, so a test's loop can call this once per case. What a
        // case sets besides, such as switches and downs, it has to undo itself.
        set_coop_mode(3);
        set_players(static_cast<int>(at.size()));
        heroes_.clear();
        for (size_t i = 0; i < at.size(); i++) {
            character_plan plan;
            plan.x = at[i].x, plan.y = at[i].y, plan.z = at[i].z;
            plan.role = i == 0 ? 1 : 2;
            heroes_.push_back(plant_character(plan));
            // Extra players count from 0 here, so heroes_[1], player 2, is taken as number 0.
            if (i > 0) take_by_hand(static_cast<int>(i) - 1, heroes_.back());
        }
        coop_first_char = heroes_[0];
        // Player 1 is both the first character and the guest's current player. Tests overwrite
        // this word afterwards to put an extra player, or nobody, in his place.
        wr32(kPlayer, heroes_[0]);
        coop_slot_set(0);
    }
    void expect_seen_at(float x, float y, float z) {
        // Exactly one step since seen_ was last cleared: a skipped update fails here as surely as
        // a doubled one. Tests that update repeatedly clear seen_ before each check.
        ASSERT_EQ(seen_.size(), 1u);
        EXPECT_NEAR(seen_[0][0], x, 1e-4);
        EXPECT_NEAR(seen_[0][1], y, 1e-4);
        EXPECT_NEAR(seen_[0][2], z, 1e-4);
    }
    // Guest addresses in player order, player 1 first; valid until the next plant_players.
    std::vector<uint32_t> heroes_;
};

TEST_F(CameraFraming, TwoPlayersAreFramedBetweenThemAndPlayerOneIsPutBack) {
    // The expected points fit a full midpoint up to 30 apart, fading evenly to player 1 at 45. At
    // 37.5 half the pull is left: x is 18.75 / 2 = 9.375 and z is 2 + (4 - 2) / 2 = 3. The
    // distance leaves z out: with the 4 between the players' heights counted, 30 apart would
    // already be past the limit.
    struct Case {
        const char* name;
        float p2x;
        int down1, down2;
        const char* flag;
        float x, z;  // the framing point (y stays 0)
    } cases[] = {
        {"10 apart: the midpoint", 10, 0, 0, nullptr, 5, 4},
        {"30 apart: still the midpoint", 30, 0, 0, nullptr, 15, 4},
        {"37.5 apart: a quarter of the way to player 1", 37.5f, 0, 0, nullptr, 9.375f, 3},
        {"45 apart: player 1 alone", 45, 0, 0, nullptr, 0, 2},
        {"60 apart: player 1 alone", 60, 0, 0, nullptr, 0, 2},
        {"60 apart with the midpoint at any distance", 60, 0, 0, "MK_COOP_CAMMIDFAR", 30, 4},
        {"player 2 down: player 1", 10, 0, 1, nullptr, 0, 2},
        {"player 1 down: player 2", 10, 1, 0, nullptr, 10, 6},
        {"both down: the midpoint", 10, 1, 1, nullptr, 5, 4},
        {"always the midpoint, downs and distance aside", 60, 1, 0, "MK_COOP_CAMMIDALWAYS", 30, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant_players({{0, 0, 2}, {c.p2x, 0, 6}});
        set_player_down(0, c.down1);
        set_player_down(1, c.down2);
        if (c.flag) set_switch(c.flag, "1");
        seen_.clear();
        update();
        expect_seen_at(c.x, 0, c.z);
        // Compared exactly, not nearly: the old position must come back as it was, or the player
        // would drift a little with every update.
        const position_t back = position(heroes_[0]);
        EXPECT_EQ(back, (position_t{0, 0, 2}));
        EXPECT_EQ(position(heroes_[1]), (position_t{c.p2x, 0, 6}));
        if (c.flag) set_switch(c.flag, nullptr);
    }
}

TEST_F(CameraFraming, ThreeOrFourPlayersAreFramedAtTheirMeanPulledTowardPlayerOne) {
    // Player 1 counts twice in the mean while he is up, and the mean is pulled to him between 15
    // and 25 away. In the first case the mean is 90 / 5 = 18, of which (25 - 18) / 10 = 0.7 is
    // kept: 12.6. With player 1 down both the double weight and the pull are gone: 60 / 3 = 20.
    struct Case {
        const char* name;
        std::vector<spot> at;
        std::vector<int> down;
        float x, y, z;
    } cases[] = {
        {"four: player 1 at the origin, three at 30", {{0, 0, 0}, {30, 0, 0}, {30, 0, 0}, {30, 0, 0}}, {}, 12.6f, 0, 0},
        {"three near each other: the plain mean", {{0, 0, 0}, {6, 0, 0}, {0, 6, 3}}, {}, 1.5f, 1.5f, 0.75f},
        {"the mean 15 from player 1: not pulled", {{0, 0, 0}, {25, 0, 0}, {25, 0, 0}, {25, 0, 0}}, {}, 15, 0, 0},
        {"the mean 20 away: pulled halfway", {{0, 0, 0}, {40, 0, 0}, {40, 0, 0}, {20, 0, 0}}, {}, 10, 0, 0},
        {"the mean 25 away: player 1", {{0, 0, 0}, {50, 0, 0}, {50, 0, 0}, {25, 0, 0}}, {}, 0, 0, 0},
        {"downed players do not count", {{0, 0, 0}, {30, 0, 0}, {90, 0, 0}, {90, 0, 0}}, {2, 3}, 10, 0, 0},
        {"player 1 down: the others' mean", {{0, 0, 0}, {30, 0, 0}, {30, 0, 0}, {0, 30, 0}}, {0}, 20, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant_players(c.at);
        // All four are stood up first, whatever the number of players in the case, so that no
        // downs carry over from the case before.
        for (int n = 0; n < 4; n++) set_player_down(n, 0);
        for (int n : c.down) set_player_down(n, 1);
        seen_.clear();
        update();
        expect_seen_at(c.x, c.y, c.z);
        EXPECT_EQ(position(heroes_[0]), (position_t{c.at[0].x, c.at[0].y, c.at[0].z}));
    }
}

TEST_F(CameraFraming, NobodyUpLeavesTheCameraOnPlayerOne) {
    plant_players({{1, 2, 3}, {30, 0, 0}, {30, 0, 0}});
    for (int n = 0; n < 3; n++) set_player_down(n, 1);
    // A value between the usual targets, 1 and 1.3, so that a step toward either would show.
    coop_cam_zoom = 1.25f;
    update();
    expect_seen_at(1, 2, 3);
    EXPECT_EQ(coop_cam_zoom, 1.25f);  // no framing, no zoom step
}

TEST_F(CameraFraming, AnExtraPlayersContextNeverUpdatesTheSharedCamera) {
    plant_players({{0, 0, 0}, {10, 0, 0}});
    coop_depth = 1;
    const GuestCallResult r = update();
    // A skipped update answers 0 and never reaches the game's own step.
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(step_->count(), 0u);
    // Back to 0, so that the second check rests on the guest's player word alone.
    coop_depth = 0;
    // The extra player as the guest's player: the same.
    wr32(kPlayer, heroes_[1]);
    EXPECT_EQ(update().eax, 0u);
    EXPECT_EQ(step_->count(), 0u);
}

TEST_F(CameraFraming, WithoutSharedFramingTheUpdateRunsAsItIs) {
    struct Case {
        const char* name;
        const char* flag;
        bool no_extra, game_over;
    } cases[] = {
        {"no extra player yet", nullptr, true, false},
        {"every player his own camera", "MK_COOP_PERCAM", false, false},
        {"no shared framing", "MK_COOP_NOSHAREDCAM", false, false},
        {"the game is over", nullptr, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant_players({{1, 2, 3}, {11, 2, 3}});
        if (c.no_extra) coop_p2 = 0;
        if (c.flag) set_switch(c.flag, "1");
        coop_gameover = c.game_over ? 1 : 0;
        // The zoom must stay at this value and the player at his own place; shared framing would
        // have put him at the midpoint, x = 6.
        coop_cam_zoom = 1.25f;
        seen_.clear();
        update();
        expect_seen_at(1, 2, 3);
        EXPECT_EQ(coop_cam_zoom, 1.25f);
        if (c.flag) set_switch(c.flag, nullptr);
        coop_take_reset_for_tests();  // MK_COOP_PERCAM is read once
    }
    // No player character at all.
    plant_players({{1, 2, 3}, {11, 2, 3}});
    // With no character to move, the step must still run once; the position noted for it is then
    // all zeros.
    wr32(kPlayer, 0);
    seen_.clear();
    update();
    expect_seen_at(0, 0, 0);
}

TEST_F(CameraFraming, TheTowerLevelFramesThePlayersOnTheirMeanBearing) {
    // Around the tower (level 12) the plain midpoint (-1, 0) lies inside it:
    // the camera sees the point on player 1's side at the weighted mean
    // distance (2 x 10 + 12) / 3, z as framed; player 1 is put back after.
    constexpr uint32_t kLevelNumber = 0x001BB2A4;
    for (const uint32_t level : {12u, 11u}) {
        SCOPED_TRACE(level);
        wr32(kLevelNumber, level);
        // They stand 22 apart, near enough that no pull toward player 1 comes in: level 11 shows
        // the plain midpoint for the same places.
        plant_players({{10, 0, 2}, {-12, 0, 6}});
        seen_.clear();
        update();
        if (level == 12) expect_seen_at(32.0f / 3.0f, 0, 4);
        else expect_seen_at(-1, 0, 4);
        EXPECT_EQ(position(heroes_[0]), (position_t{10, 0, 2}));
    }
    // The level number is cleared so that the tower's rule does not reach a later test.
    wr32(kLevelNumber, 0);
}

TEST_F(CameraFraming, TheZoomEasesTowardItsTargetByEightPercentOfTheGap) {
    plant_players({{0, 0, 0}, {10, 0, 0}});
    update();
    EXPECT_FLOAT_EQ(coop_cam_zoom, 1.024f);  // 1 + 0.08 × (1.3 - 1)
    float before = coop_cam_zoom;
    // Each update leaves 92 percent of the gap, so the zoom rises every time without reaching 1.3.
    // After 81 updates about 0.3 x 0.92^81 = 0.0004 is left, within the tolerance below.
    for (int i = 0; i < 80; i++) {
        update();
        EXPECT_GT(coop_cam_zoom, before);
        EXPECT_LT(coop_cam_zoom, 1.3f);
        before = coop_cam_zoom;
    }
    EXPECT_NEAR(coop_cam_zoom, 1.3f, 0.001f);
}

TEST_F(CameraFraming, TheZoomTargetFollowsTheSpreadUpToItsMaximum) {
    // The target is 1 + (spread - base) / span, with base 4 and span 20 unless switched, held
    // between 1 and the maximum. 60 apart gives 1 + 56 / 20 = 3.8, which the default maximum cuts
    // to 1.3. With four players the spread itself stops at 30: 1 + 26 / 20 = 2.3.
    struct Case {
        const char* name;
        std::vector<spot> at;
        std::vector<std::pair<const char*, const char*>> flags;
        int down2;
        float target;
    } cases[] = {
        {"10 apart", {{0, 0, 0}, {10, 0, 0}}, {}, 0, 1.3f},
        {"10 apart with the setting at 0", {{0, 0, 0}, {10, 0, 0}}, {{"MK_COOP_ZOOMSET", "0"}}, 0, 1.0f},
        {"60 apart: capped by the default setting", {{0, 0, 0}, {60, 0, 0}}, {}, 0, 1.3f},
        {"60 apart, the setting Wide", {{0, 0, 0}, {60, 0, 0}}, {{"MK_COOP_ZOOMSET", "2"}}, 0, 1.5f},
        {"60 apart, a larger maximum", {{0, 0, 0}, {60, 0, 0}}, {{"MK_COOP_CAMMAX", "5"}}, 0, 3.8f},
        {"at the base: no zoom", {{0, 0, 0}, {4, 0, 0}}, {{"MK_COOP_CAMMAX", "5"}}, 0, 1.0f},
        {"one past the base", {{0, 0, 0}, {5, 0, 0}}, {{"MK_COOP_CAMMAX", "5"}}, 0, 1.05f},
        {"base and span of their own",
         {{0, 0, 0}, {10, 0, 0}},
         {{"MK_COOP_CAMBASE", "6"}, {"MK_COOP_CAMPER", "8"}, {"MK_COOP_CAMMAX", "5"}},
         0,
         1.5f},
        {"a fixed target", {{0, 0, 0}, {0, 0, 0}}, {{"MK_COOP_CAMZOOM", "2.5"}, {"MK_COOP_CAMMAX", "5"}}, 0, 2.5f},
        {"a fixed target below 1", {{0, 0, 0}, {30, 0, 0}}, {{"MK_COOP_CAMZOOM", "0.5"}}, 0, 1.0f},
        {"a maximum below 1", {{0, 0, 0}, {30, 0, 0}}, {{"MK_COOP_CAMMAX", "0.5"}}, 0, 1.0f},
        {"player 2 down", {{0, 0, 0}, {10, 0, 0}}, {}, 1, 1.0f},
        {"player 2 down, downs counted", {{0, 0, 0}, {10, 0, 0}}, {{"MK_COOP_CAMMIDALWAYS", "1"}}, 1, 1.3f},
        {"four: the widest pair of those up, capped at 30",
         {{0, 0, 0}, {10, 0, 0}, {-30, 0, 0}, {100, 0, 0}},
         {{"MK_COOP_CAMMAX", "5"}},
         0,
         2.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plant_players(c.at);
        set_player_down(1, c.down2);
        if (c.at.size() == 4) set_player_down(3, 1);
        for (const auto& [name, value] : c.flags) set_switch(name, value);
        // From a known start a single step gives the target away: for 3.8 the zoom becomes 1 + 2.8
        // x 0.08 = 1.224.
        coop_cam_zoom = 1.0f;
        update();
        EXPECT_FLOAT_EQ(coop_cam_zoom, 1.0f + (c.target - 1.0f) * 0.08f);
        for (const auto& [name, value] : c.flags) set_switch(name, nullptr);
    }
}

TEST_F(CameraFraming, ANewZoomIsAppliedToTheKeptPerspectiveAtOnce) {
    plant_players({{0, 0, 0}, {10, 0, 0}});
    // The fakes take the calls that setting the perspective makes, and must be in place before the
    // update.
    FakeFn volume(0x000F6630, 16), projection(0x0004E3A0, 16), hand_over(0x00117230, 8);
    const uint32_t render_view = guest_ram(0x800);
    wr32(0x004AD050, 6);
    set_in_scene(false);
    // A perspective kept from earlier, with 1.0 as its first two arguments; the update has to set
    // it again without waiting for the game to do so.
    coop_persp_obj = render_view;
    coop_persp_args[0] = vavodo_bits(1.0f);
    coop_persp_args[1] = vavodo_bits(1.0f);
    update();  // the zoom moves 0.024 from the one applied last
    ASSERT_EQ(volume.calls.size(), 1u);
    EXPECT_EQ(volume.calls[0].ecx, render_view + 0x18);
    EXPECT_EQ(coop_persp_applied, coop_cam_zoom);
    // The kept argument was 1.0, so a larger one shows that the zoom went into it.
    EXPECT_GT(std::bit_cast<float>(volume.calls[0].arg(0)), 1.0f);
}

TEST_F(CameraFraming, WithoutZoomOrCameraTheZoomIsOne) {
    plant_players({{0, 0, 0}, {20, 0, 0}});
    set_switch("MK_COOP_NOCAMZOOM", "1");
    coop_cam_zoom = 1.25f;
    update();
    // Set to 1 at once, not eased: a step of 8 percent from 1.25 would have left 1.23.
    EXPECT_EQ(coop_cam_zoom, 1.0f);
    set_switch("MK_COOP_NOCAMZOOM", nullptr);
    wr32(kCameraWord, 0);  // the update still has its view in ecx
    coop_cam_zoom = 1.25f;
    update();
    EXPECT_EQ(coop_cam_zoom, 1.0f);
    // Both updates still ran the game's step; only the zoom is dropped.
    EXPECT_EQ(step_->count(), 2u);
}

TEST_F(CameraFraming, TheFramingLogIsOnceASecondAndTheZoomLogEveryTwo) {
    plant_players({{0, 0, 2}, {10, 0, 6}});
    set_player_down(1, 1);
    // Player 2 is down but still counts, so the log shows the midpoint and a zoom of 1.30 along
    // with his "down" mark.
    set_switch("MK_COOP_CAMMIDALWAYS", "1");
    set_switch("MK_CAMZLOG", "1");
    set_switch("MK_COOP_CAMLOG", "1");
    // One value in x and one in y, so that look and eye, or their axes, cannot be mixed up in the
    // log line unnoticed.
    wrf(view_ + 0x40, 1.5f);
    wrf(view_ + 0x54, -2.5f);
    LogLines log;
    update();
    update();
    // The updates run at 50000 twice, then at 50999 and 51001. The first and the last write the
    // framing line; the zoom line, due every two seconds, comes once.
    now() += 999;
    update();
    now() += 2;  // a second after the time noted, the clock OR 1
    update();
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[CAMZ]"), 2u);
    EXPECT_EQ(count_of(text,
                       "[CAMZ] t 50000 framed 5.0 0.0 4.0 | look 1.5 0.0 0.0 eye 0.0 -2.5 0.0 | heroes: P1 0.0 0.0 2.0 "
                       "P2 10.0 0.0 6.0 down\n"),
              1u);
    EXPECT_EQ(count_of(text, "[COOPCAM] heroes 10.0 apart: zoom 1.30 (eased 1.02), perspective calls 0, last fov "
                             "0.000 -> 0.000\n"),
              1u);
    EXPECT_EQ(count_of(text, "[COOPCAM]"), 1u);
}

TEST_F(CameraFraming, TheProbeShiftMovesThePlayerForTheUpdateOnly) {
    // The shift is added to x, 1 + 2.5 = 3.5, but only with MK_COOPPROBE set as well.
    set_switch("MK_PROBE_CAMSHIFT", "2.5");
    const uint32_t p = plant_character(1, 2, 1);
    wr32(kPlayer, p);
    update();
    expect_seen_at(1, 2, 0);  // MK_COOPPROBE is not set
    set_switch("MK_COOPPROBE", "1");
    seen_.clear();
    update();
    expect_seen_at(3.5f, 2, 0);
    EXPECT_EQ(position(p), (position_t{1, 2, 0}));
    // Also when the update is skipped.
    plant_players({{1, 2, 0}, {5, 0, 0}});
    // The skipped update returns early, and the shift must not stay on the player on that path
    // either.
    coop_depth = 1;
    update();
    EXPECT_EQ(position(heroes_[0]), (position_t{1, 2, 0}));
}

}  // namespace VAVODO_TEST_FILE
