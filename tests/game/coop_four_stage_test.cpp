// The planted level played by four in clone co-op: player 1 on the new-game
// pad script, player 2 a human on the extra players' scripted pad, players
// 3 and 4 bots by their settings, through the real frame.
#include <gtest/gtest.h>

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

}  // namespace
