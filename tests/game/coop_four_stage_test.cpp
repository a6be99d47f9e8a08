// The planted level played by four in clone co-op: player 1 on the new-game
// pad script, player 2 a human on the extra players' scripted pad, players
// 3 and 4 bots by their settings, through the real frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game/four_player_run.h"
#include "game/game_run.h"
#include "game/planted_game.h"
#include "game/scripted_pad.h"
#include "mods/coop/coop_cameras.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/pictures.h"
#include "runtime/checked_calls.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;

constexpr uint32_t kHeroUpdate = 0x000843F0, kPlayer = 0x0043B15C, kPosition = 0xF0;

float float_at(uint32_t at) {
    const uint32_t w = rd32(at);
    float f;
    memcpy(&f, &w, 4);
    return f;
}

constexpr uint32_t kHeroClass = 0x001741C0, kRole = 0x114;
constexpr uint32_t kPortRecords = 0x006B2758, kPortBytes = 332, kStickX = 0x14, kStickY = 0x18;
// The play frames of four the run goes through at least (of its some 1,350
// play frames), and the bots' group radius at its least (a bot farther
// from player 1 goes after him).
constexpr uint32_t kFourPlayerFrames = 900;
constexpr float kGroupRadius = 10.0f;

float ground_distance(uint32_t a, uint32_t b) {
    return std::hypot(float_at(a + kPosition) - float_at(b + kPosition),
                      float_at(a + kPosition + 4) - float_at(b + kPosition + 4));
}

std::string where(uint32_t c) {
    char text[64];
    snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", float_at(c + kPosition), float_at(c + kPosition + 4),
             float_at(c + kPosition + 8));
    return text;
}

// What four players look like in play: four heroes, the twins as players
// of role 2; the update stopped at runs in its character's own context;
// the extra players stepped together, frame by frame; no two
// in one place (each extra player off player 1 in his own direction); the
// bots within their group around player 1; the co-op HUD's panels of
// players 3 and 4 up; player 2's port holding his script's push and player
// 1's his own, still stick.
void check_four_players(const vavodo_test::FakeCall& call, Findings& found) {
    if (coop_mode() != 3 || mk_coop_nplayers() != 4) {
        found.fail("mode " + std::to_string(coop_mode()) + " with " + std::to_string(mk_coop_nplayers()) + " players");
        return;
    }
    uint32_t hero[4];
    for (int i = 0; i < 4; i++) {
        hero[i] = coop_hero_n(i);
        if (hero[i] < 0x10000 || rd32(hero[i]) != kHeroClass || rd32(hero[i] + kRole) != (i == 0 ? 1u : 2u)) {
            found.fail("player " + std::to_string(i + 1) + "'s character " + hex(hero[i]));
            return;
        }
    }
    if (call.ecx != rd32(kPlayer)) found.fail("the update of " + hex(call.ecx) + " with the player " + hex(rd32(kPlayer)));
    // The extra players step in slot order after player 1's update, each
    // counted as his step starts: at player 1's update all three have
    // stepped alike, at player k's update the k - 1 before him one more.
    int updated = -1;
    for (int i = 0; i < 4; i++)
        if (call.ecx == hero[i]) updated = i;
    if (updated < 0 || coop_n_step < 3 * kFourPlayerFrames || coop_n_step % 3 != static_cast<uint32_t>(updated) % 3)
        found.fail("the update of " + hex(call.ecx) + " after " + std::to_string(coop_n_step) +
                   " steps of the extra players");
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++)
            if (ground_distance(hero[i], hero[j]) < 1.0f)
                found.fail("players " + std::to_string(i + 1) + " and " + std::to_string(j + 1) + " at " +
                           where(hero[i]) + " and " + where(hero[j]));
    for (int i = 1; i < 4; i++)
        if (std::fabs(ground_distance(hero[0], hero[i]) - 3.0f) > 1e-4f)
            found.fail("player " + std::to_string(i + 1) + " at " + where(hero[i]) + ", player 1 at " + where(hero[0]));
    for (int i = 2; i < 4; i++)
        if (!(ground_distance(hero[0], hero[i]) < kGroupRadius))
            found.fail("bot " + std::to_string(i + 1) + " " + std::to_string(ground_distance(hero[0], hero[i])) +
                       " from player 1");
    // The co-op HUD: the panels of players 3 and 4 shown and drawn.
    for (int i = 0; i < 2; i++)
        if (coop_px_on[i].load() != 1 || coop_px_ver[i] == 0)
            found.fail("player " + std::to_string(i + 3) + "'s panel shown " + std::to_string(coop_px_on[i].load()) +
                       ", drawn " + std::to_string(coop_px_ver[i]));
    const uint32_t port1 = kPortRecords, port2 = kPortRecords + kPortBytes;
    if (float_at(port1 + kStickX) != 0.0f || float_at(port1 + kStickY) != 0.0f)
        found.fail("player 1's stick " + std::to_string(float_at(port1 + kStickX)));
    if (!(float_at(port2 + kStickX) > 0.5f) || float_at(port2 + kStickY) != 0.0f)
        found.fail("player 2's stick " + std::to_string(float_at(port2 + kStickX)) + " " +
                   std::to_string(float_at(port2 + kStickY)));
}

// A thousand frames of four players on the planted level: the three twins
// taken over three seconds into play and each placed beside player 1 (the
// level has no pathmap; they all stood on player 1's spot before), stepped
// every frame, the run clean of faults.
TEST(PlantedGameCoopFour, FourPlayersPlayAThousandFramesEachBesidePlayerOne) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    game.plant_brain_cases();
    GameRun run(game);
    const RunSwitches four(four_player_switches(run.folder(), kNewGameScript, "0 100000 LX 30000\n"));
    StopPoint stop{kHeroUpdate, 0, check_four_players};
    // Some 350 updates of player 1 alone, then four a frame.
    stop.nth = 4400;
    const RunOutcome out = run.run_to(stop);
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}


// --- four who walk -----------------------------------------------------------------

// The walk's step in one 20 ms frame: the planted key's travel over the
// animation's ticks.
constexpr uint32_t kTicksPerFrame = 20;
constexpr float kWalkStep = static_cast<float>(PlantedGame::kWalkKey) * PlantedGame::kWalkDequantiser *
                            kTicksPerFrame / PlantedGame::kWalkTicks;
// Player 1 pushes the stick down in presses of 400 ms from 4 s after the
// loading finish (he still stands on his spawn when the twins are taken
// over); player 2's script pushes his stick from 1 s after his take-over.
// The play camera looks down the spawn's -y, so down walks both along +y,
// the heading they spawn with, and right turns player 2 to -x.
constexpr uint32_t kPressFrames = 20;
constexpr char kPlayer2DownScript[] = "1000 9000 LY -30000\n";
constexpr char kPlayer2RightScript[] = "1000 9000 LX 30000\n";
constexpr char kPlayer2AlongScript[] = "1000 17000 LY -30000\n";
constexpr uint32_t kPlayer2WalkFrames = 400, kPlayer2AlongFrames = 800;
// The movement step's stick angles of a push down and right (counter-
// clockwise from up, a whole turn for up).
constexpr double kPi = 3.14159265358979323846;
constexpr double kStickDown = kPi, kStickRight = 3 * kPi / 2;
// Where each extra player is put at his take-over: this far off player 1,
// player k + 2 a third of a turn times k round from +x.
constexpr float kBeside = 3.0f;
constexpr double kSlotTurn = 2 * kPi / 3;
// The frames of setting off and stopping in which a walker may fall short
// of his full travel.
constexpr float kShortBy = 10 * kWalkStep;
constexpr uint32_t kHeroHeading = 0xE8, kTurnMessage = 0x164, kWantedHeading = 0x2C;
constexpr uint32_t kCameraView = 0x0043B164, kViewHeading = 0x60;
// The bots' following: a standing bot keeps this far off player 1; the
// group is player 1 and the friendly heroes within 20 of him, its circle
// round their mean the farthest of them from it plus 4, within 10 and 18
// (8 round player 1 alone).
constexpr float kKeepOff = 3.0f, kCompanionReach = 20.0f, kGroupMargin = 4.0f, kGroupRadiusMax = 18.0f;
constexpr float kAloneRadius = 8.0f;
constexpr uint32_t kHealth = 0x2FC;

// An angle brought into (-pi, pi].
double wrapped(double a) {
    while (a > kPi) a -= 2 * kPi;
    while (a <= -kPi) a += 2 * kPi;
    return a;
}

float spawn_distance(uint32_t c, float x, float y) {
    return std::hypot(float_at(c + kPosition) - x, float_at(c + kPosition + 4) - y);
}

struct GroupCircle {
    float x, y, radius;
    float from_centre(float px, float py) const { return std::hypot(px - x, py - y); }
};

// The group a bot keeps with, as its following sees it (the bot itself
// left out).
GroupCircle group_of(uint32_t bot) {
    const uint32_t p1 = coop_hero_n(0);
    std::vector<uint32_t> group{p1};
    for (int k = 0; k < coop_nchars && k < kCoopChars; k++) {
        const uint32_t c = coop_chars[k];
        if (c != p1 && c != bot && rd32(c + kRole) == 2 && static_cast<int32_t>(rd32(c + kHealth)) > 0 &&
            ground_distance(p1, c) <= kCompanionReach)
            group.push_back(c);
    }
    GroupCircle g{0.0f, 0.0f, 0.0f};
    for (uint32_t c : group) {
        g.x += float_at(c + kPosition) / static_cast<float>(group.size());
        g.y += float_at(c + kPosition + 4) / static_cast<float>(group.size());
    }
    float farthest = 0.0f;
    for (uint32_t c : group)
        farthest = std::max(farthest, g.from_centre(float_at(c + kPosition), float_at(c + kPosition + 4)));
    g.radius = group.size() == 1 ? kAloneRadius : std::clamp(farthest + kGroupMargin, kGroupRadius, kGroupRadiusMax);
    return g;
}

// One walk of four: player 1's presses; player 2's script, the frames it
// pushes and the stick angle it holds; the update to look at, every walk
// long over.
struct FourWalk {
    uint32_t player1_presses;
    const char* player2_script;
    uint32_t player2_frames;
    double player2_stick;
    uint32_t look_at;
    // The group walks far enough that each bot's take-over place falls out of
    // its circle: the bots must have come along.
    bool bots_left_behind;
};

// Late in the run: player 1 a full walk from his spawn along +y; player 2
// his own script's shorter walk from where he was put, turned to his
// stick from the view's heading and walking along his heading, the turn
// that turned him his heading's; the bots inside their group's circle, off
// player 1's toes (and gone from where they were put when the group left
// it); no two players in one place.
void check_four_walkers(const FourWalk& w, const vavodo_test::FakeCall& call, Findings& found) {
    uint32_t hero[4];
    for (int i = 0; i < 4; i++) {
        hero[i] = coop_hero_n(i);
        if (hero[i] < 0x10000 || rd32(hero[i]) != kHeroClass) {
            found.fail("player " + std::to_string(i + 1) + "'s character " + hex(hero[i]));
            return;
        }
    }
    if (call.ecx != rd32(kPlayer)) found.fail("the update of " + hex(call.ecx) + " with the player " + hex(rd32(kPlayer)));
    const float sx = PlantedGame::kHeroSpawnX, sy = PlantedGame::kHeroSpawnY;
    const float travel1 = static_cast<float>(w.player1_presses * kPressFrames) * kWalkStep;
    const float went1 = spawn_distance(hero[0], sx, sy);
    if (!(went1 <= travel1 + 1e-4f && went1 >= travel1 - kShortBy) || float_at(hero[0] + kPosition + 4) <= sy)
        found.fail("player 1 at " + where(hero[0]) + ", " + std::to_string(went1) + " from his spawn, not " +
                   std::to_string(travel1) + " along +y");

    const float travel2 = static_cast<float>(w.player2_frames) * kWalkStep, went2 = spawn_distance(hero[1], sx + kBeside, sy);
    const float dx = float_at(hero[1] + kPosition) - sx - kBeside, dy = float_at(hero[1] + kPosition + 4) - sy;
    const double path = std::atan2(-dx, dy), heading = float_at(hero[1] + kHeroHeading);
    const double wanted = wrapped(float_at(rd32(kCameraView) + kViewHeading) + w.player2_stick);
    const uint32_t turn = rd32(hero[1] + kTurnMessage);
    if (!(went2 <= travel2 + 1e-4f && went2 >= travel2 - kShortBy) || std::fabs(wrapped(path - wanted)) > 0.05 ||
        std::fabs(wrapped(path - heading)) > 0.01 || turn < 0x10000 ||
        rd32(turn + kWantedHeading) != rd32(hero[1] + kHeroHeading))
        found.fail("player 2 at " + where(hero[1]) + ", " + std::to_string(went2) + " from where he was put along " +
                   std::to_string(path) + ", not " + std::to_string(travel2) + " along " + std::to_string(wanted) +
                   "; heading " + std::to_string(heading) + ", his turn's " +
                   std::to_string(turn < 0x10000 ? 0.0f : float_at(turn + kWantedHeading)));

    for (int i = 2; i < 4; i++) {
        const GroupCircle g = group_of(hero[i]);
        const float off = g.from_centre(float_at(hero[i] + kPosition), float_at(hero[i] + kPosition + 4));
        if (!(off <= g.radius) || !(ground_distance(hero[0], hero[i]) >= kKeepOff - 1e-3f))
            found.fail("bot " + std::to_string(i + 1) + " at " + where(hero[i]) + ", " + std::to_string(off) +
                       " from his group's centre (radius " + std::to_string(g.radius) + "), " +
                       std::to_string(ground_distance(hero[0], hero[i])) + " from player 1");
        const double a = kSlotTurn * (i - 1);
        const float put_x = sx + kBeside * static_cast<float>(std::cos(a));
        const float put_y = sy + kBeside * static_cast<float>(std::sin(a));
        if (w.bots_left_behind && !(g.from_centre(put_x, put_y) > g.radius))
            found.fail("bot " + std::to_string(i + 1) + "'s group still round where he was put");
    }
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++)
            if (ground_distance(hero[i], hero[j]) < 1.0f)
                found.fail("players " + std::to_string(i + 1) + " and " + std::to_string(j + 1) + " at " +
                           where(hero[i]) + " and " + where(hero[j]));
}

// Four who walk: the walking and turning hero's machine for all four (they
// share the hero's class), player 1's stick and player 2's script pushing,
// the bots following by their rules.
// The play view's perspective factors (the field of view's and the
// aspect), for a run that looks at the field of view; unplanted, the play
// view asks for a field of view of 0.
constexpr uint32_t kFovFactor = 0x0017C0B4, kAspect = 0x0017C0B8;
constexpr float kFovFactorValue = 0.4853f, kAspectValue = 4.0f / 3.0f;

RunOutcome run_four_walk(const FourWalk& w, const StopPoint& stop, const RunSwitches::Settings& more = {},
                         bool perspective = false) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_walking_hero();
    game.plant_turning();
    game.plant_brain_cases();
    if (perspective) {
        game.plant(kFovFactor, std::bit_cast<uint32_t>(kFovFactorValue));
        game.plant(kAspect, std::bit_cast<uint32_t>(kAspectValue));
    }
    GameRun run(game);
    const std::string walk = held_push_script("LSD", 4000 + kLoadingFinishMs, w.player1_presses);
    const RunSwitches four(four_player_switches(run.folder(), kNewGameScript + walk, w.player2_script, more));
    return run.run_to(stop);
}

RunOutcome walk_four(const FourWalk& w) {
    StopPoint stop{kHeroUpdate, 0, [w](const vavodo_test::FakeCall& call, Findings& found) {
                       check_four_walkers(w, call, found);
                   }};
    stop.nth = w.look_at;
    return run_four_walk(w, stop);
}

// Player 1's full walk of 30 presses, player 2's own shorter one; the
// same thousand frames of four as above.
TEST(PlantedGameCoopFour, PlayerOneAndTwoWalkTheirScriptsAndTheBotsFollowPlayerOne) {
    const RunOutcome out = walk_four({30, kPlayer2DownScript, kPlayer2WalkFrames, kStickDown, 4400, false});
    EXPECT_TRUE(out.clean()) << out.report();
}

// Player 1 walks 45 presses and player 2 along with him for 16 s: the group
// leaves the bots' places behind, and the bots that come along stand
// apart, each at his own place off the group's centre.
TEST(PlantedGameCoopFour, TheBotsFollowingPlayerOneStandApart) {
    const RunOutcome out = walk_four({45, kPlayer2AlongScript, kPlayer2AlongFrames, kStickDown, 6000, true});
    EXPECT_TRUE(out.clean()) << out.report();
}

// Player 2's stick to the side turns him as player 1's turns him: pushed
// right, he turns to the view's right and walks his walk along it.
TEST(PlantedGameCoopFour, PlayerTwosSidewaysPushTurnsHim) {
    const RunOutcome out = walk_four({30, kPlayer2RightScript, kPlayer2WalkFrames, kStickRight, 4400, false});
    EXPECT_TRUE(out.clean()) << out.report();
}

// --- the shared camera -------------------------------------------------------------

constexpr uint32_t kCameraUpdate = 0x00068DC0, kFollowUpdate = 0x000607C0;
// Camera updates to look at: four a frame once the twins are taken over
// (player 1's own first, the extra players' skipped), so each a multiple
// of four for player 1's.
constexpr uint32_t kCameraUpdatesAFrame = 4;
// The framing's rules for three or four: player 1 counts twice; a mean
// farther than 15 from him is pulled back toward him over the next 10; the
// zoom follows the widest spread of two, capped at 30, from 4 on, a unit of
// zoom per 20, eased by 8 % of the gap an update and at most the largest
// zoom, which the run raises from the setting's 1.3 so that the spread's
// own target shows.
constexpr float kPlayer1Weight = 2.0f, kPullFrom = 15.0f, kPullSpan = 10.0f;
constexpr float kSpreadCap = 30.0f, kZoomBase = 4.0f, kZoomPer = 20.0f, kZoomEase = 0.08f, kZoomMax = 1.75f;
constexpr char kZoomMaxSwitch[] = "1.75";

struct Spot {
    float x, y, z;
};
Spot spot_of(uint32_t c) {
    return {float_at(c + kPosition), float_at(c + kPosition + 4), float_at(c + kPosition + 8)};
}
float across(const Spot& a, const Spot& b) { return std::hypot(a.x - b.x, a.y - b.y); }
std::string text(const Spot& s) {
    char t[64];
    snprintf(t, sizeof t, "(%.4f, %.4f, %.4f)", s.x, s.y, s.z);
    return t;
}

// The point the camera should follow for four who are up: the weighted
// mean, pulled toward player 1 when far from him.
Spot framing_point(const Spot (&at)[4], float player1_weight) {
    Spot f{0, 0, 0};
    const float total = player1_weight + 3.0f;
    for (int i = 0; i < 4; i++) {
        const float w = i == 0 ? player1_weight : 1.0f;
        f = {f.x + w * at[i].x / total, f.y + w * at[i].y / total, f.z + w * at[i].z / total};
    }
    const float d = across(f, at[0]);
    if (d > kPullFrom) {
        const float a = std::min((d - kPullFrom) / kPullSpan, 1.0f);
        f = {a * at[0].x + (1 - a) * f.x, a * at[0].y + (1 - a) * f.y, a * at[0].z + (1 - a) * f.z};
    }
    return f;
}

float zoom_target(const Spot (&at)[4]) {
    float widest = 0;
    for (int i = 0; i < 4; i++)
        for (int j = i + 1; j < 4; j++) widest = std::max(widest, across(at[i], at[j]));
    widest = std::min(widest, kSpreadCap);
    return std::clamp(widest > kZoomBase ? (widest - kZoomBase) / kZoomPer + 1.0f : 1.0f, 1.0f, kZoomMax);
}

// What the camera update looked at saw: the four before it and the
// zoom, and where the followed character stood while the game's own
// camera step ran inside it.
struct CameraWatch {
    Spot before[4];
    float zoom = 0;
    uint32_t followed = 0;
    Spot followed_at{0, 0, 0};
    int follows = 0;
};
CameraWatch s_watch;
vavodo_fn s_follow_real;

void watch_follow() {
    if (s_watch.follows++ == 0) {
        s_watch.followed = rd32(kPlayer);
        if (s_watch.followed >= 0x10000) s_watch.followed_at = spot_of(s_watch.followed);
    }
    s_follow_real();
}

void note_before_camera(const vavodo_test::FakeCall&) {
    s_watch = {};
    for (int i = 0; i < 4; i++)
        if (coop_hero_n(i) >= 0x10000) s_watch.before[i] = spot_of(coop_hero_n(i));
    s_watch.zoom = coop_cam_zoom;
    s_follow_real = vavodo_lookup_manual(kFollowUpdate);
    if (!s_follow_real) s_follow_real = vavodo_lookup(kFollowUpdate);
    vavodo_test_override_set(kFollowUpdate, watch_follow);
}

struct CameraLook {
    const char* name;
    uint32_t update;
    uint32_t four_frames;  // the frames of four played by then, at least
    bool settled;          // the spread steady long enough for the zoom to reach it
};
constexpr CameraLook kCameraLooks[] = {
    {"mid-walk, the zoom on its way", 2352, 500, false},
    {"the walkers stopped", 4312, 1000, true},
};
static_assert(std::all_of(std::begin(kCameraLooks), std::end(kCameraLooks),
                          [](const CameraLook& l) { return l.update % kCameraUpdatesAFrame == 0; }));

// The shared camera of four, all up, spread over the level: the game's
// camera step ran with player 1 standing at the framing point (not the
// plain mean), and he is back on his own spot after it; the zoom took its
// eased step toward the spread's target (and, settled, has all but
// reached it); the
// field of view the game passed was widened by the zoom in force.
void check_shared_camera(const CameraLook& look, Findings& found) {
    vavodo_test_overrides_remove(watch_follow);
    uint32_t hero[4];
    for (int i = 0; i < 4; i++) {
        hero[i] = coop_hero_n(i);
        if (hero[i] < 0x10000 || coop_hero_down_n(i)) {
            found.fail("player " + std::to_string(i + 1) + "'s character " + hex(hero[i]) + " down " +
                       std::to_string(coop_hero_down_n(i)));
            return;
        }
    }
    if (coop_n_step < 3 * look.four_frames) found.fail(std::to_string(coop_n_step) + " steps of the extra players");
    const Spot(&at)[4] = s_watch.before;
    const Spot f = framing_point(at, kPlayer1Weight), plain = framing_point(at, 1.0f);
    if (s_watch.follows == 0 || s_watch.followed != hero[0] || across(s_watch.followed_at, f) > 1e-4f ||
        std::fabs(s_watch.followed_at.z - f.z) > 1e-4f)
        found.fail("the camera followed " + hex(s_watch.followed) + " at " + text(s_watch.followed_at) +
                   ", not player 1 at the framing point " + text(f));
    if (!(across(f, plain) > 0.05f)) found.fail("the framing point " + text(f) + " is the plain mean's " + text(plain));
    const Spot back = spot_of(hero[0]);
    if (std::memcmp(&back, &at[0], sizeof back) != 0 || coop_cam_framing.character != hero[0])
        found.fail("player 1 at " + text(back) + " after the update, not his own " + text(at[0]));
    for (int i = 1; i < 4; i++)
        if (const Spot now = spot_of(hero[i]); std::memcmp(&at[i], &now, sizeof now) != 0)
            found.fail("player " + std::to_string(i + 1) + " moved by the camera update");

    const float target = zoom_target(at), eased = s_watch.zoom + (target - s_watch.zoom) * kZoomEase;
    const float gap = std::fabs(s_watch.zoom - target);
    if (!(target > 1.001f) || std::fabs(coop_cam_zoom - eased) > 1e-6f || (look.settled ? gap > 1e-3f : gap < 5e-3f))
        found.fail("the zoom " + std::to_string(s_watch.zoom) + " -> " + std::to_string(coop_cam_zoom) +
                   ", not eased toward " + std::to_string(target) + " (" + std::to_string(eased) + ")");
    float game_fov;
    std::memcpy(&game_fov, &coop_persp_args[0], 4);
    const double unit = game_fov > 3.2f ? 57.29578 : 1.0;
    const double zoomed = unit * std::min(2.0 * std::atan(coop_persp_applied * std::tan(game_fov / unit / 2)), 2.6);
    if (!(game_fov > 0.1f && game_fov < 2.5f) || coop_persp_obj_get() < 0x10000 || coop_persp_fov[0] != game_fov ||
        std::fabs(coop_persp_fov[1] - zoomed) > 1e-5 * unit || std::fabs(coop_persp_applied - coop_cam_zoom) >= 0.01f)
        found.fail("the field of view " + std::to_string(coop_persp_fov[0]) + " -> " + std::to_string(coop_persp_fov[1]) +
                   " at the zoom " + std::to_string(coop_persp_applied) + ", the game's " + std::to_string(game_fov) +
                   " widened " + std::to_string(zoomed));
}

// Player 1 walks 30 presses and player 2 his own shorter walk to the side,
// the zoom's largest raised past their spread's target: the camera frames
// the four as the co-op rules say, on the way and once they stand.
TEST(PlantedGameCoopFour, TheSharedCameraFramesTheFourAndZoomsToTheirSpread) {
    const FourWalk w{30, kPlayer2RightScript, kPlayer2WalkFrames, kStickRight, 0, false};
    for (const CameraLook& look : kCameraLooks) {
        SCOPED_TRACE(look.name);
        StopPoint stop{kCameraUpdate, 0,
                       [look](const vavodo_test::FakeCall&, Findings& found) { check_shared_camera(look, found); }};
        stop.after_return = true;
        stop.before = note_before_camera;
        stop.nth = look.update;
        const RunOutcome out = run_four_walk(w, stop, {{"MK_COOP_CAMMAX", kZoomMaxSwitch}}, true);
        EXPECT_TRUE(out.clean()) << out.report();
    }
}

}  // namespace
