// The planted game's sixth stage: saving. No level's pause list offers a
// save (level 0's holds the options and leaving; a later level's adds the
// upgrades, which return to play); a won level leads through the results
// screen's question to the save screen, which writes the saved game into
// the memory unit's folder under the program's saves folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <openssl/evp.h>
#include <openssl/hmac.h>
#endif

#include "game/game_run.h"
#include "game/planted_game.h"
#include "game/scripted_pad.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;
namespace fs = std::filesystem;

constexpr uint32_t kPlayScreenId = 6, kResultsScreenId = 9, kSaveScreenId = 7;
constexpr uint32_t kResultsEnter = 0x00071F60, kSaveEnter = 0x0007D460, kLevelSelectEnter = 0x000768C0;
constexpr uint32_t kLevelNumber = 0x001BB2A4;
constexpr uint32_t kResultsScreen = 0x004B64C4, kNextScreen = 0x04, kResultsPrompt = 0x3B0, kPromptTitle = 0x3A0;
constexpr uint32_t kSaveQuestion = 293, kPromptSave = 2;

// The level ends as won (the level-end function's code 1, the game's own
// road from a level's script) after a second of play.
constexpr char kWonAt[] = "50,1";

// The results screen's page once its tally has run out, its question to
// save with "yes" preselected, and on the save screen (a fade of a sixth
// of a second, then the slot list): slot 0, up to "yes" over its "no", the
// save; the saved message acknowledged.
constexpr char kSaveScript[] =
    "lv_c00b+6000 A lv_c00b+7000 A\n"
    "lv_c00b+9000 A lv_c00b+9600 UP lv_c00b+10200 A\n"
    "lv_c00b+12000 A\n";

// A won level: its end switch on for one run.
class WonLevel {
public:
    WonLevel() { mk_setenv("MK_ENDMISSION_AT", kWonAt); }
    ~WonLevel() { mk_setenv("MK_ENDMISSION_AT", nullptr); }
};

// Level 0 won leaves play for the results screen, on level 1; its page
// asks whether to save (level 1 with hero 1's byte 1 clear), and "yes"
// leads to the save screen.
TEST(PlantedGameSave, AWonLevelLeadsThroughTheResultsToTheSaveScreen) {
    for (const bool to_save : {false, true}) {
        SCOPED_TRACE(to_save ? "to the save screen" : "to the results screen");
        PlantedGame game;
        game.plant_named_units();
        game.plant_hero_spawn();
        GameRun run(game);
        ScriptedPad pad(run.folder(), std::string(kNewGameScript) + (to_save ? kSaveScript : ""));
        WonLevel won;
        const StopPoint results{kResultsEnter, 1, [](const vavodo_test::FakeCall& call, Findings& found) {
                                    if (call.args[0] != kPlayScreenId) found.fail("entered from " + hex(call.args[0]));
                                    if (rd32(kLevelNumber) != 1) found.fail("the level " + hex(rd32(kLevelNumber)));
                                }};
        const StopPoint save{kSaveEnter, 1, [](const vavodo_test::FakeCall& call, Findings& found) {
                                 if (call.args[0] != kResultsScreenId)
                                     found.fail("entered from " + hex(call.args[0]));
                                 if (rd32(kResultsScreen + kNextScreen) != kSaveScreenId ||
                                     rd32(kResultsScreen + kResultsPrompt) != kPromptSave ||
                                     rd32(kResultsScreen + kPromptTitle) != kSaveQuestion)
                                     found.fail("the results screen's next screen " +
                                                hex(rd32(kResultsScreen + kNextScreen)) + ", prompt " +
                                                hex(rd32(kResultsScreen + kResultsPrompt)) + " titled " +
                                                hex(rd32(kResultsScreen + kPromptTitle)));
                             }};
        const RunOutcome out = run.run_to(to_save ? save : results);
        EXPECT_TRUE(out.clean()) << out.report();
        for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
    }
}

}  // namespace
