// The planted level played by four in clone co-op: player 1 on the new-game
// pad script, player 2 a human on the extra players' scripted pad, players
// 3 and 4 bots by their settings, through the real frame.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/pictures.h"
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
RunOutcome walk_four(const FourWalk& w) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_walking_hero();
    game.plant_turning();
    game.plant_brain_cases();
    GameRun run(game);
    const std::string walk = held_push_script("LSD", 4000 + kLoadingFinishMs, w.player1_presses);
    const RunSwitches four(four_player_switches(run.folder(), kNewGameScript + walk, w.player2_script));
    StopPoint stop{kHeroUpdate, 0, [w](const vavodo_test::FakeCall& call, Findings& found) {
                       check_four_walkers(w, call, found);
                   }};
    stop.nth = w.look_at;
    return run.run_to(stop);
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

}  // namespace
