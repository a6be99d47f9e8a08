// The planted game's fourth stage, as far as the planted data carries it:
// the start screen runs out its notice and film states and hands over to
// the main menu, whose title then runs frame after frame, faded in.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/game_run.h"
#include "game/planted_game.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;

constexpr uint32_t kMainMenuUpdate = 0x000799A0, kGameApp = 0x004AD050, kMainMenu = 0x004B08B4;
constexpr uint32_t kStateWord = 0x10, kFadeState = 0x204, kTitle = 1, kShown = 2;
constexpr uint32_t kFrames = 60;

TEST(PlantedGameMainMenu, TheStartScreenHandsOverToTheMainMenuWhoseTitleRuns) {
    const PlantedGame game;
    GameRun run(game);
    const RunOutcome out = run.run_to({kMainMenuUpdate, 0,
                                       [](const vavodo_test::FakeCall& call, Findings& found) {
                                           if (rd32(kGameApp) != 4 || rd32(kGameApp + 4) != kMainMenu)
                                               found.fail("the screen is " + hex(rd32(kGameApp)) + " at " +
                                                          hex(rd32(kGameApp + 4)));
                                           if (call.ecx != kMainMenu) found.fail("the update's screen " + hex(call.ecx));
                                           // Entered from the start screen: the title.
                                           if (rd32(kMainMenu + kStateWord) != kTitle)
                                               found.fail("the menu's state " + hex(rd32(kMainMenu + kStateWord)));
                                           if (rd32(kMainMenu + kFadeState) != kShown)
                                               found.fail("the menu's fade " + hex(rd32(kMainMenu + kFadeState)));
                                       },
                                       kFrames});
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

}  // namespace
