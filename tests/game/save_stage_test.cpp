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

constexpr uint32_t kSaveEnter = 0x0007D460, kResultsScreenId = 9;

// The results screen's tally runs out, and on level 1 (the level after
// level 0) with hero 1's byte 1 clear its page asks whether to save; yes
// leads to the save screen.
TEST(PlantedGameSave, TheResultsScreenLeadsToTheSaveScreen) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    GameRun run(game);
    ScriptedPad pad(run.folder(), std::string(kNewGameScript) + "lv_c00b+6000 A lv_c00b+7000 A\n");
    mk_setenv("MK_ENDMISSION_AT", "60,1");
    const RunOutcome out = run.run_to({kSaveEnter, 1, [](const vavodo_test::FakeCall& call, Findings& found) {
                                           if (call.args[0] != kResultsScreenId)
                                               found.fail("entered from " + hex(call.args[0]));
                                       }});
    mk_setenv("MK_ENDMISSION_AT", nullptr);
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

}  // namespace
namespace VAVODO_TEST_FILE {
TEST(PlantedGameSave, DiagResults) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    GameRun run(game);
    ScriptedPad pad(run.folder(), std::string(kNewGameScript) + "lv_c00b+6000 A lv_c00b+7000 A\n");
    mk_setenv("MK_ENDMISSION_AT", "60,1");
    StopPoint stop{0x00072ED0, 0, [](const vavodo_test::FakeCall& call, Findings& found) {
        const uint32_t s = call.ecx;
        found.fail("step " + hex(rd32(s + 0x414)) + " 429030 " + hex(rd8(0x429030)) + " fade " + hex(rd32(s + 0x3B8)) +
                   " 5FC " + hex(rd8(s + 0x5FC)) + " prompt " + hex(rd32(s + 0x3B0)) + " 429824 " + hex(rd8(0x429824)) +
                   " next " + hex(rd32(s + 4)) + " page " + hex(rd32(s + 0x3C8)) + " port " + hex(rd32(0x1CB8B4)) +
                   " amount " + hex(rd32(s + 0x3BC)) + " speed " + hex(rd32(s + 0x3C0)));
    }};
    stop.nth = 250;
    const RunOutcome out = run.run_to(stop);
    mk_setenv("MK_ENDMISSION_AT", nullptr);
    EXPECT_TRUE(out.clean()) << out.report();
}
}  // namespace
