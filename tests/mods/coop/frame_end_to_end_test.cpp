// Co-op frames end to end: the real world update over fakes of its other
// callees, the player update override running the game's real hero update
// for player 1 and, inside each extra player's context, for him (the real
// movement handler, camera update and twin phase among them). Clone mode
// with two players: the twin prepared on the level's first frame, placed
// beside player 1 and taken over three seconds in, stepped that same frame
// with his own port's stick, and framed with player 1 by the shared camera
// on the next; with four players, three extra updates a frame in slot order,
// each reading its own port.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "blow.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_downs.h"
#include "mods/coop/coop_respawn.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/pathmaps.h"
#include "support/fake_fn.h"
#include "support/image_planter.h"
#include "support/log_lines.h"
#include "guest/characters/hero_frame_fakes.h"
#include "frame_bench.h"
#include "pathmap_planter.h"
#include "world_bench.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

class CoopFrameEndToEnd : public CoopFrameBench {};

TEST_F(CoopFrameEndToEnd, TwoPlayersTheTwinTakenOverBesidePlayerOneAndSteppedWithHisOwnStick) {
    plant_game(2);
    const uint32_t twin = twins_[0];
    frame(3001);  // the level's first frame, at 50000: the twin prepared; the level's time from 50001
    // Player 1's 77 of 100, scaled by the Normal difficulty on the first frame
    // to 96 of 125 before the twin is prepared from his words.
    EXPECT_EQ(rd32(twin + 0x2FC), 96u) << "prepared from player 1's words";
    EXPECT_EQ(rd32(twin + 0x300), 125u);
    EXPECT_EQ(p2_of(0), 0u);
    frame(1);
    EXPECT_EQ(p2_of(0), 0u) << "3000 ms are not more than 3000";

    frame();  // 3001 ms in: taken over and stepped in the same frame
    ASSERT_EQ(p2_of(0), twin);
    EXPECT_EQ(rdf(twin + 0xF0), 11.5f) << "1.5 units +x from player 1";
    EXPECT_EQ(rdf(twin + 0xF4), 20.0f);
    EXPECT_EQ(rdf(twin + 0xF8), 5.0f);
    // Player 1's update read port 0, the twin's (inside his context) port 1.
    ASSERT_EQ(reads_.size(), 8u);
    for (size_t i = 0; i < 8; i++) {
        EXPECT_EQ(reads_[i].player, i < 4 ? p1_ : twin) << i;
        EXPECT_EQ(reads_[i].port, i < 4 ? 0u : 1u) << i;
    }
    // Each moved from his own place along his own stick.
    ASSERT_EQ(moves_.size(), 2u);
    EXPECT_EQ(moves_[0].player, p1_);
    EXPECT_EQ(moves_[0].x, 10.0f);
    EXPECT_EQ(moves_[1].player, twin);
    EXPECT_EQ(moves_[1].x, 11.5f);
    // The stick's angle: atan2(-x, y), a turn (6) added below 0.
    const double a1 = std::atan2(0.25, 0.75), a2 = std::atan2(-0.25, 0.75) + 6.0;
    EXPECT_NEAR(moves_[0].heading, a1, 1e-6);
    EXPECT_NEAR(moves_[1].heading, a2, 1e-6);
    EXPECT_NEAR(rdf(rd32(p1_ + 0x494) + 0x10), 10.0 - 5.5 * std::sin(a1), 1e-5) << "player 1's move target";
    EXPECT_NEAR(rdf(rd32(twin + 0x494) + 0x10), 11.5 - 5.5 * std::sin(a2), 1e-5) << "the twin's, from his place";
    // After the frame: slot 0 live, no context, guest memory player 1's.
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_depth & 1, 0);
    EXPECT_EQ(rd32(kPlayer), p1_);
    EXPECT_EQ(rd32(kBody), rd32(p1_ + 0x494));
    EXPECT_EQ(rd32(kPort), 0u);

    frame();  // the next frame: the shared camera frames both
    ASSERT_GE(framed_.size(), 1u);
    EXPECT_EQ(framed_[0], (std::vector<float>{10.75f, 20.0f, 5.0f})) << "their midpoint";
    EXPECT_EQ(rdf(p1_ + 0xF0), 10.0f) << "player 1 put back after the camera update";
}

TEST_F(CoopFrameEndToEnd, FourPlayersThreeExtraUpdatesAFrameEachWithItsOwnPort) {
    plant_game(4);
    frame();
    frame(3100);
    LogLines first;
    frame();  // all three taken over and stepped
    EXPECT_EQ(count_of(first.text(), "[COOPGATE] P2 step"), 1u) << "one second for every extra player";
    for (int s = 0; s < 3; s++) ASSERT_EQ(p2_of(s), twins_[s]) << s;
    LogLines next;
    frame();
    EXPECT_EQ(count_of(next.text(), "[COOPGATE] P2 step"), 0u);
    EXPECT_EQ(count_of(next.text(), "[COOPGATE] P1 step"), 1u) << "player 1's own second";
    const uint32_t players[4] = {p1_, twins_[0], twins_[1], twins_[2]};
    ASSERT_EQ(reads_.size(), 16u);
    for (size_t i = 0; i < 16; i++) {
        EXPECT_EQ(reads_[i].player, players[i / 4]) << i;
        EXPECT_EQ(reads_[i].port, i / 4) << i;
    }
    ASSERT_EQ(moves_.size(), 4u);
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(moves_[i].player, players[i]) << i;
        double a = std::atan2(-static_cast<double>(stick(i, 9)), static_cast<double>(stick(i, 10)));
        if (a < 0) a += 6.0;
        EXPECT_NEAR(moves_[i].heading, a, 1e-6) << "player " << i + 1 << " steered by port " << i;
    }
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(rd32(kPlayer), p1_);
    EXPECT_EQ(rd32(kPort), 0u);
}

// The placement through whole frames: player 1 on a planted pathmap, the
// twin taken over beside him, then dropped 14 units below him. The fall rule
// puts him back beside player 1 through the real set-position method, run by
// its wrapper in his context; player 1's still spots fill the trail; a
// cutscene (the HUD's stamp frozen) hides him and its end draws him again.
TEST_F(CoopFrameEndToEnd, TheTwinDroppedBelowPlayerOneIsPutBackBesideHimAndHiddenInACutscene) {
    constexpr uint32_t kFlagsWord = 0x110, kDrawn = 0x20000;
    constexpr uint32_t kShown = 0x29000;  // active, seen and drawn: not frozen
    plant_game(2);
    const uint32_t twin = twins_[0];
    PathmapPlanter pm;  // 24 x 20 cells of 2 from (-21.5, -13.25): player 1 at cell 15, 16
    pm.put_on(p1_);
    pm.put_on(twin);
    wr32(p1_ + kFlagsWord, kShown);
    wr32(twin + kFlagsWord, kShown);
    wr32(0x004AD050, 6);  // the play screen
    // The class table's set-position entry: the wrapped method itself.
    ImagePlanter::natural().u32(kHeroClass + 0x28, 0x000865D0);
    struct set_seen {
        uint32_t self, player;
        int context;
        float x, y, z;
    };
    std::vector<set_seen> sets;
    FakeFn scene_position(0x000DE630, 12);
    scene_position.body([&](const FakeCall& k) {
        sets.push_back({k.ecx, rd32(kPlayer), coop_depth & 1, as_f32(k.arg(0)), as_f32(k.arg(1)), as_f32(k.arg(2))});
    });
    FakeFn node_position(0x00025DC0, 12);
    bool hud = true;
    const auto play = [&](uint64_t ms) {
        if (hud) mk_hud_drawn_ms = now();
        frame(ms);
    };

    play(3001);
    play(1);
    play(100);  // taken over beside player 1
    ASSERT_EQ(p2_of(0), twin);
    for (int i = 0; i < 6; i++) play(100);  // the take-over's four writes
    ASSERT_EQ(sets.size(), 4u);

    // Dropped 14 below: the fall rule waits a little over a second.
    sets.clear();
    wrf(twin + 0xF8, 5.0f - 14.0f);
    int ms = 0;
    while (sets.empty() && ms < 3000) {
        play(100);
        ms += 100;
    }
    EXPECT_GT(ms, 1000);
    EXPECT_LE(ms, 1300);
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets[0].self, twin);
    EXPECT_EQ(sets[0].player, twin) << "run inside his context";
    EXPECT_EQ(sets[0].context, 1);
    EXPECT_FLOAT_EQ(sets[0].z, 5.0f);
    for (int i = 0; i < 3; i++) play(100);
    const float x = rdf(twin + 0xF0), y = rdf(twin + 0xF4);
    EXPECT_FLOAT_EQ(rdf(twin + 0xF8), 5.0f) << "player 1's height";
    EXPECT_LT(std::hypot(x - 10.0f, y - 20.0f), 5.0f) << "beside player 1";
    int cx = 0, cy = 0;
    coop_pm_cell_of(pm.record(), x, y, &cx, &cy);
    const int cls = coop_pm_cell(pm.record(), cx, cy);
    EXPECT_TRUE(cls == 0 || cls == 2) << cx << "," << cy << " class " << cls;
    EXPECT_EQ(sets.size(), 3u) << "three writes";

    // Player 1 stood still on clear ground all along: his spot is kept.
    ASSERT_GE(coop_trail_n, 1);
    EXPECT_EQ(coop_trail[0].x, 10.0f);
    EXPECT_EQ(coop_trail[0].y, 20.0f);
    EXPECT_EQ(coop_trail[0].z, 5.0f);
    EXPECT_EQ(coop_trail[0].pathmap, pm.index());

    // A cutscene: no HUD for more than 300 ms, then 400 ms more, and he is not drawn.
    hud = false;
    for (int i = 0; i < 6; i++) play(100);
    EXPECT_EQ(rd32(twin + kFlagsWord) & kDrawn, kDrawn) << "600 ms: not yet";
    for (int i = 0; i < 4; i++) play(100);
    EXPECT_EQ(rd32(twin + kFlagsWord) & kDrawn, 0u) << "hidden after 1 s";
    play(100);
    EXPECT_EQ(rd32(twin + kFlagsWord) & kDrawn, 0u) << "and kept so while the cutscene lasts";
    hud = true;
    play(100);
    EXPECT_EQ(rd32(twin + kFlagsWord) & kDrawn, kDrawn) << "drawn again after it";
}

// The downs through whole frames: an enemy's blow (from the world's object
// step, after the player update) on player 2 through the real damage method
// takes him down at 1 health; the downs phase, driven here as the step's
// downs phase will drive it, holds him in his pose every frame and, once his
// wait has passed, respawns him on the spot of player 1's trail nearest three
// units from him, an accepted cell of the planted pathmap, with full health.
TEST_F(CoopFrameEndToEnd, AnEnemysBlowDownsPlayerTwoWhoRespawnsBesidePlayerOneAfterHisWait) {
    set_switch("MK_COOP_DIFFICULTY", "1");
    plant_game(2);
    const uint32_t twin = twins_[0];
    PathmapPlanter pm;
    pm.put_on(p1_);
    pm.put_on(twin);
    ImagePlanter::natural().u32(kHeroClass + 0x28, 0x000865D0);  // the set-position method
    FakeFn scene_position(0x000DE630, 12);
    FakeFn node_position(0x00025DC0, 12);
    std::optional<Blow> blow;
    blow.emplace();
    blow->prepare(p1_, kHeroClass);
    blow->prepare(twin, kHeroClass);
    // His fall (1), hurt (5) and get-up (28) events among those the frames
    // raise; the fall event lays him down, the state the pose waits for.
    std::vector<uint32_t> events;
    blow->watch_downs(twin, events);
    coop_step_phases.death_frame = [] {
        coop_down_pose(coop_now());
        if (coop_down[1] && coop_down_time() >= coop_respawn_wait()) coop_respawn(1);
    };
    bool strike = false;
    (*fakes_)[0x00089220].body([&](const FakeCall&) {
        if (!strike) return;
        strike = false;
        blow->land(twin, 110);  // more than his 96
    });

    frame(3001);
    frame(1);
    frame(100);
    ASSERT_EQ(p2_of(0), twin);
    const uint32_t health = rd32(twin + 0x2FC);
    ASSERT_EQ(health, 96u);  // player 1's, scaled
    strike = true;
    frame(500);
    EXPECT_EQ(rd32(twin + 0x2FC), 1u) << "down at 1";
    ASSERT_EQ(coop_down[1], 1);
    EXPECT_EQ(coop_gameover, 0);
    EXPECT_TRUE(events.empty()) << "no hurt event: the game's death never came";

    // Down: player 1 walks on (0.2 a frame along x), player 2 lies held.
    const uint32_t wait = coop_respawn_wait();
    uint32_t down_for = 500;
    while (coop_down[1] && down_for < wait + 2000) {
        wrf(p1_ + 0xF0, rdf(p1_ + 0xF0) + (rdf(p1_ + 0xF0) < 19.9f ? 0.2f : 0.0f));
        frame(500);
        if (!coop_down[1]) break;
        down_for += 500;
        EXPECT_EQ(rd32(twin + 0x2FC), 1u);
        EXPECT_EQ(rd32(twin + 0x49C) & 0x40u, 0x40u) << "the downed flag";
        EXPECT_EQ(rd32(twin + 0x110) & 0x20u, 0u) << "not hittable";
        EXPECT_EQ(rd32(twin + 0x408), 50u) << "lying";
    }
    EXPECT_EQ(coop_down[1], 0) << "up again";
    EXPECT_GE(down_for, wait);
    EXPECT_LE(down_for, wait + 500) << "in the frame his wait passed";
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), 1u) << "the push into the fall";
    EXPECT_EQ(events.back(), 28u) << "the get-up event";
    EXPECT_EQ(rd32(twin + 0x2FC), 125u) << "full health, the scaled maximum";
    EXPECT_EQ(rd32(twin + 0x408), 47u);
    EXPECT_EQ(rd32(twin + 0x49C) & 0x40u, 0u);
    EXPECT_EQ(rd32(twin + 0x110) & 0x20u, 0x20u);
    // On a spot of player 1's trail, about three units behind him, on an
    // accepted cell of his pathmap.
    const float x = rdf(twin + 0xF0), y = rdf(twin + 0xF4);
    const float d = std::hypot(x - rdf(p1_ + 0xF0), y - rdf(p1_ + 0xF4));
    EXPECT_GE(d, 2.0f);
    EXPECT_LE(d, 4.0f);
    bool on_trail = false;
    for (int i = 0; i < coop_trail_n; i++) on_trail |= coop_trail[i].x == x && coop_trail[i].y == y;
    EXPECT_TRUE(on_trail) << x << " " << y;
    EXPECT_EQ(rd32(twin + 0x2EC), pm.index());
    EXPECT_EQ(coop_cell_clear(pm.record(), x, y), 1) << x << " " << y;
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_depth & 1, 0);
    EXPECT_EQ(rd32(kPlayer), p1_);
}

// A kill through whole frames: player 2's blow, struck inside his own
// update (his context), kills an enemy through the real damage method, which
// marks the kill as the player's; the enemy's kill message, handled after the
// player update by the real message handler, reaches the award override at
// the game's own site, and the real award runs in his context: the kill, its
// points and its experience land on his record, none on player 1's.
TEST_F(CoopFrameEndToEnd, PlayerTwosKillLandsOnHisRecordInHisContext) {
    constexpr uint32_t kKills = 0x98, kPoints = 0x94, kLevelExperience = 0x90, kKillsAtRating3 = 0xA0 + 12;
    constexpr uint32_t kKillMessage = 20;
    plant_game(2);
    const uint32_t twin = twins_[0];
    const uint32_t enemy = hero(12.0f, 20.0f, 20, 3);
    std::optional<Blow> blow;
    blow.emplace();
    blow->prepare(enemy, kHeroClass);
    wr32(enemy + 0x4BC, twin);  // the enemy's last attacker, as the game's hit writes it
    // The kill message's case of the handler's tables.
    ImagePlanter::natural().u8(0x00085E10 + kKillMessage, 9).u32(0x00085DD4 + 4 * 9, 0x000856B5);
    // The rating bands, off their image values: an empty meter is band 3.
    ImagePlanter().f32(0x00175324, 90.5f).f32(0x00175320, 70.5f).f32(0x00171084, 40.5f);
    // The award's callees outside the record: the type data (none), the
    // credit check, the rating word shown, the kill's worth; the experience
    // add lands on the record it is given.
    hero_callees()[0x000D26F0].returns_eax(coop_rec_addr);
    FakeFn type_data(0x0006CAB0, 0);
    type_data.args(1).returns_eax(0);
    FakeFn credit_check(0x00098EE0, 0);
    FakeFn rating_word(0x000CB9D0, 0);
    rating_word.args(2);
    FakeFn worth(0x00099CA0, 0);
    worth.args(2).returns_eax(25);
    int added_in_context = -1;
    uint32_t added_to = 0;
    FakeFn add(0x0009DD90, 4);
    add.body([&](const FakeCall& k) {
        added_in_context = coop_depth & 1;
        added_to = k.ecx;
        wrf(k.ecx + kLevelExperience, rdf(k.ecx + kLevelExperience) + as_f32(k.arg(0)));
    });
    FakeFn base_handler(0x00086160, 8);
    FakeFn brain(0x000552D0, 8);
    bool swing = false, message = false;
    int swing_in_context = -1;
    hero_callees()[0x0009BFD0].body([&](const FakeCall&) {
        if (!swing || rd32(kPlayer) != twin) return;
        swing = false;
        swing_in_context = coop_depth & 1;
        blow->land(enemy, 30);
    });
    uint32_t award_at = 0;
    (*fakes_)[0x00089220].body([&](const FakeCall&) {
        if (!message) return;
        message = false;
        award_at = coop_now();
        const uint32_t m = heap(0x80);
        g_ecx = enemy;
        vavodo_icall_args(0x00085340, 0x000C7001, {kKillMessage, m});
    });
    const auto his = [](uint32_t offset) {
        uint32_t v = 0;
        coop_slot_peek(0, coop_s2 + kCoopRecordAt + offset, &v, 4);
        return v;
    };

    frame(3001);
    frame(1);
    frame(100);
    ASSERT_EQ(p2_of(0), twin);
    const uint32_t his_kills = his(kKills), his_points = his(kPoints);
    const float his_exp = as_f32(his(kLevelExperience));
    const uint32_t p1_kills = rd32(coop_rec_addr + kKills);
    const float p1_exp = rdf(coop_rec_addr + kLevelExperience);
    swing = true;
    message = true;
    frame();
    EXPECT_EQ(swing_in_context, 1) << "his blow, struck in his update";
    EXPECT_LT(static_cast<int32_t>(rd32(enemy + 0x2FC)), 1) << "the enemy killed";
    EXPECT_EQ(rd8(enemy + 0x526), 1u) << "killed by the player";
    EXPECT_EQ(rdf(enemy + 0x538), 1.0f) << "the kill credited";
    EXPECT_EQ(added_in_context, 1) << "the award in his context";
    EXPECT_EQ(added_to, coop_rec_addr);
    EXPECT_EQ(his(kKills), his_kills + 1);
    EXPECT_EQ(his(kKillsAtRating3), 1u);
    EXPECT_EQ(his(kPoints), his_points + 25);
    EXPECT_EQ(as_f32(his(kLevelExperience)), his_exp + 25.0f);
    EXPECT_EQ(rd32(coop_rec_addr + kKills), p1_kills) << "player 1's record untouched";
    EXPECT_EQ(rdf(coop_rec_addr + kLevelExperience), p1_exp);
    EXPECT_EQ(coop_p2pop_until, award_at + 2600) << "his popup";
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_depth & 1, 0);
    EXPECT_EQ(rd32(kPlayer), p1_);
}

}  // namespace VAVODO_TEST_FILE
