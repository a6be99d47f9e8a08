// The tower level's framing point: the players' weighted mean bearing round
// the axis at their weighted mean distance, player 1 counting twice from his
// saved position; downs, players at the axis, cancelled bearings, other
// levels, the switch and the [CAMZ] line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "coop_combat_test.h"
#include "mods/coop/camera_update_bench.h"
#include "mods/coop/coop_cameras.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/tower_framing.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kLevelNumber = 0x001BB2A4, kPlayerWord = 0x0043B15C;

// The framing point is written into player 1's character, so the checks read it there, while his
// real spot is in saved_. plant() sets both, frame() runs one frame and expect_framed_at() reads
// the result.
class TowerFraming : public CoopCombatTest {
protected:
    struct spot {
        float x, y;
    };
    // Players at their real spots (player 1's kept in the saved record, his
    // character standing on the plain framing point `plain`).
    void plant(const std::vector<spot>& at, spot plain = {-1, 0}) {
        set_coop_mode(3);
        set_players(static_cast<int>(at.size()));
        heroes_.clear();
        for (size_t i = 0; i < at.size(); i++) {
            heroes_.push_back(plant_character(at[i].x, at[i].y, i == 0 ? 1 : 2));
            if (i > 0) take_by_hand(static_cast<int>(i) - 1, heroes_.back());
        }
        coop_first_char = heroes_[0];
        wr32(kPlayerWord, heroes_[0]);
        coop_slot_set(0);
        // The saved z is 7.0 but the character's is 7.5, so a z taken from the saved spot would
        // fail the check.
        saved_ = {at[0].x, at[0].y, 7.0f, heroes_[0]};
        wrf(heroes_[0] + 0xF0, plain.x);
        wrf(heroes_[0] + 0xF4, plain.y);
        wrf(heroes_[0] + 0xF8, 7.5f);
        wr32(kLevelNumber, 12);
    }
    void frame() { coop_obsi_frame(heroes_[0], &saved_); }
    void expect_framed_at(float x, float y) {
        EXPECT_NEAR(rdf(heroes_[0] + 0xF0), x, 1e-4);
        EXPECT_NEAR(rdf(heroes_[0] + 0xF4), y, 1e-4);
        EXPECT_EQ(rdf(heroes_[0] + 0xF8), 7.5f) << "z as the pre-hook set it";
    }
    std::vector<uint32_t> heroes_;
    coop_cam_frame saved_{};
};

// Player 1 weighs 2 and the others 1. In the first case the unit bearings sum to 2 - 1 = 1 along
// +x and the distance is (2 x 10 + 12) / 3 = 32 / 3. When the sum is short against the whole
// weight, player 1's bearing is taken instead: 0.14 of the weight is too short, 0.16 is enough.
TEST_F(TowerFraming, ThePlayersMeanBearingAtTheirMeanDistance) {
    struct Case {
        const char* what;
        std::vector<spot> at;
        // Zero-based players: {1} is player 2 down.
        std::vector<int> down;
        float x, y;
    } cases[] = {
        {"opposite sides: on player 1's side", {{10, 0}, {-12, 0}}, {}, 32.0f / 3.0f, 0},
        {"player 2 down: player 1's own spot", {{10, 0}, {-12, 0}}, {1}, 10, 0},
        {"player 1 down: player 2's", {{10, 0}, {0, -12}}, {0}, 0, -12},
        {"player 2 at 0.49 from the axis does not count", {{0, 6}, {0.49f, 0}}, {}, 0, 6},
        {"player 2 at 0.5 counts", {{0, 6}, {0, 0.5f}}, {}, 0, 12.5f / 3.0f},
        {"player 1 at the axis: player 2 alone", {{0.3f, 0}, {-12, 0}}, {}, -12, 0},
        {"bearings cancelled: player 1's", {{10, 0}, {-10, 0}, {-10, 0}}, {}, 10, 0},
        // C = (2, 0) + (-1, 0) + two bearings of x -0.9 (or -0.85) either side: 0.8 (0.7) of a weight of 5.
        {"bearings at 0.16 of the weight: theirs", {{10, 0}, {-10, 0}, {-9, 4.3588989f}, {-9, -4.3588989f}}, {}, -10, 0},
        {"bearings at 0.14 of the weight: player 1's", {{10, 0}, {-10, 0}, {-8.5f, 5.2678269f}, {-8.5f, -5.2678269f}},
         {}, 10, 0},
        {"four players, player 4 down", {{8, 0}, {0, 8}, {0, 8}, {-100, 0}}, {3}, 8 / 1.41421356f, 8 / 1.41421356f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        plant(k.at);
        // All four are cleared before the case's own downs are set, since those of the case before
        // would otherwise stay.
        for (int n = 0; n < 4; n++) set_player_down(n, 0);
        for (int n : k.down) set_player_down(n, 1);
        frame();
        expect_framed_at(k.x, k.y);
    }
}

// In the second case player 1 at 0.3 does not count and the other two bearings cancel, so there is
// no bearing of his to fall back on.
TEST_F(TowerFraming, ThePlainPointStays) {
    struct Case {
        const char* what;
        std::vector<spot> at;
        uint32_t level;
        const char* flag;
    } cases[] = {
        {"nobody counts", {{0.3f, 0}, {0, -0.4f}}, 12, nullptr},
        {"cancelled round player 1 at the axis", {{0.3f, 0}, {10, 0}, {-10, 0}}, 12, nullptr},
        {"level 11", {{10, 0}, {-12, 0}}, 11, nullptr},
        {"level 13", {{10, 0}, {-12, 0}}, 13, nullptr},
        {"the plain midpoint asked for", {{10, 0}, {-12, 0}}, 12, "MK_COOP_OBSIMID"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        plant(k.at, {-1, 2});
        wr32(kLevelNumber, k.level);
        if (k.flag) set_switch(k.flag, "1");
        frame();
        expect_framed_at(-1, 2);
        if (k.flag) set_switch(k.flag, nullptr);
    }
}

TEST_F(TowerFraming, OutsideCloneModeOnlyPlayerTwoCounts) {
    plant({{10, 0}, {-12, 0}, {0, 30}});
    // Set after plant(), which turns clone mode on. Were player 3 counted, the bearings would sum
    // to (1, 1) at a distance of 62 / 4 = 15.5, far from 32 / 3 along x.
    set_coop_mode(1);
    frame();
    expect_framed_at(32.0f / 3.0f, 0);
}

TEST_F(TowerFraming, TheLineAtMostOncePer1001Ms) {
    plant({{10, 0}, {-12, 0}});
    set_switch("MK_CAMZLOG", "1");
    std::vector<size_t> lines;
    advance_ms(1);  // an odd clock: its stamp (the clock OR 1) is the clock itself
    // The first frame logs. 1000 ms later is still too soon, 1 ms more is enough, and 500 ms after
    // that second line is too soon again.
    for (uint32_t step : {0u, 1000u, 1u, 500u}) {
        advance_ms(step);
        LogLines log;
        frame();
        lines.push_back(count_of(log.text(), "[CAMZ] Obsidan: framed at 10.7 0.0 (10.7 out)\n"));
    }
    EXPECT_EQ(lines, (std::vector<size_t>{1, 0, 1, 0}));
    set_switch("MK_CAMZLOG", nullptr);
    LogLines quiet;
    // More than the interval passes, so the silence comes from the cleared switch.
    advance_ms(5000);
    frame();
    EXPECT_EQ(quiet.text(), "");
}

}  // namespace VAVODO_TEST_FILE
