// The game program itself, started as a process on the planted game with
// the hero's spawn and the pad script that takes the test program's run
// into play: it enters the play screen from the main menu, START pauses
// play, the pause list leads back to the main menu, and its log shows no
// fault but the calls of the slots the image leaves open. Its time limit
// ends it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "game/game_program.h"
#include "game/game_run.h"
#include "game/planted_game.h"
#include "game/scripted_pad.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;
namespace fs = std::filesystem;

// The play screen is entered after about 13 s under the sanitizers and
// under Wine, the pause a second of play later: the limit leaves three
// times that.
constexpr char kLimitSeconds[] = "45";
// Bounds of the wait for the program's end, in steps of 100 ms.
constexpr int kWaitSteps = 700;

constexpr char kPlayEntered[] = "[SCREEN] 4 -> 6: object 004B0EE0 vt 00173F74";
constexpr char kPauseLine[] = "[PADSCRIPT] 1000 ms: START";
constexpr char kMainMenuFromPlay[] = "[SCREEN] 6 -> 4";
constexpr char kStartToTheGame[] = "[INPUT] controller Start pressed: sent to the game";

TEST(PlantedGameProgram, EntersPlayPausesAndLeavesForTheMainMenuAsAProcess) {
    vavodo_test::TempDir folder("vavodo_game_play");
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    const fs::path script = folder.path() / "pad_script.txt";
    vavodo_test::write_all(script, std::string(kNewGameScript) + kLeavePlayScript);
    const std::string line = start_game_program(game, folder.path(),
                                                {{"VAVODO_TRAP_NULL", "1"},
                                                 {"VAVODO_PAD_SCRIPT", script.string()},
                                                 {"VAVODO_PAD_SCRIPT_RAW", "1"},
                                                 {"VAVODO_PAD_GAMETIME", "1"},
                                                 {"MK_FAKE_FRAME_MS", "20"},
                                                 {"MK_SCREENLOG", "1"}},
                                                kLimitSeconds);
    ASSERT_FALSE(line.empty()) << "no game program beside the tests' folder, or it did not start";
    const std::string log = game_program_log(folder.path(), {kTimeLimitReport}, kWaitSteps);
    const std::string tail = log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    ASSERT_NE(log.find(kTimeLimitReport), std::string::npos) << "the program did not run to its limit:\n" << tail;

    // The main menu's new game leads into the play screen, and START in play
    // reaches the game.
    const size_t play = log.find(kPlayEntered);
    ASSERT_NE(play, std::string::npos) << "the play screen was not entered:\n" << tail;
    const size_t pause = log.find(kPauseLine, play);
    ASSERT_NE(pause, std::string::npos) << "no START in play:\n" << tail;
    EXPECT_NE(log.find(kStartToTheGame, pause), std::string::npos) << tail;
    // The pause list's way out: play fades and the main menu is entered
    // from it, and frames go on being shown there.
    const size_t back = log.find(kMainMenuFromPlay, pause);
    EXPECT_NE(back, std::string::npos) << "the pause list did not lead back to the main menu:\n" << tail;
    if (back != std::string::npos) {
        EXPECT_GE(flips_from(log, back), 10u) << "frames shown in the main menu";
    }

    const std::string faults = program_faults(game, log);
    EXPECT_TRUE(faults.empty()) << faults;
}

}  // namespace
