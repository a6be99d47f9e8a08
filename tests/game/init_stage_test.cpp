// The planted game's second stage: main's game start-up past the render
// device, the resource factory, the debug displays, the pools, the world
// render resources and sound, up to the film player's start-up it ends in.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <fstream>

#include "game/game_run.h"
#include "game/planted_game.h"
#include "runtime/guest_memory.h"

using namespace vavodo_game_test;

namespace {

constexpr uint32_t kFilmStartUp = 0x000E7340;

TEST(PlantedGameInit, RunsTheGameStartUpToTheFilmPlayersStartUp) {
    const PlantedGame game;
    GameRun run(game);
    const RunOutcome out = run.run_to({kFilmStartUp, 0, [&](const vavodo_test::FakeCall&, Findings&) {}});
    EXPECT_TRUE(out.clean()) << out.report();
    std::ofstream("/tmp/gr2log.txt") << out.log;  // DEBUG
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

}  // namespace
