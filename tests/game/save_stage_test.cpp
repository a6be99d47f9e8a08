// The planted game's sixth stage: saving. The pause list offers no save on
// any level; a won level leads through the results screen to the save
// screen, which writes the saved game into the memory unit's folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/game_run.h"
#include "game/planted_game.h"
#include "game/scripted_pad.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;

constexpr uint32_t kGameApp = 0x004AD050, kPlayScreenId = 6;
constexpr uint32_t kResultsEnter = 0x00071F60;

TEST(PlantedGameSave, AWonLevelLeadsToTheResultsScreen) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    GameRun run(game);
    ScriptedPad pad(run.folder(), kNewGameScript);
    mk_setenv("MK_ENDMISSION_AT", "60,1");
    const RunOutcome out = run.run_to({kResultsEnter, 1, [](const vavodo_test::FakeCall& call, Findings& found) {
                                           if (call.args[0] != kPlayScreenId)
                                               found.fail("entered from " + hex(call.args[0]));
                                       }});
    mk_setenv("MK_ENDMISSION_AT", nullptr);
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

}  // namespace
