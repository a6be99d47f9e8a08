// The game program itself, started as a process on the planted game with
// the hero's spawn and pad scripts: it enters the play screen from the main
// menu and START pauses play; the pause list leads back to the main menu,
// whose Exit ends the program with exit code 0; in a second run play is
// paused and resumed, the hero walks, the level is won, the save screen
// writes the saved game into the saves folder and the level select's menu
// leads back to the main menu, whose Exit ends the program. Its log shows
// no fault but the calls of the slots the image leaves open.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "game/game_program.h"
#include "game/game_run.h"
#include "game/planted_game.h"
#include "game/scripted_pad.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;
namespace fs = std::filesystem;

// The play screen is entered after about 13 s under the sanitizers and
// under Wine, the save screen left 15 s of play later, on a quiet machine;
// with every processor busy under Wine a run has taken over 60 s. The
// runs end by themselves (Exit, or the test once its word is logged): the
// limit only bounds a run that goes wrong.
constexpr char kLimitSeconds[] = "150";
// Bounds of the wait for the program's end, in steps of 100 ms.
constexpr int kWaitSteps = 1600;

constexpr char kPlayEntered[] = "[SCREEN] 4 -> 6: object 004B0EE0 vt 00173F74";
constexpr char kPauseLine[] = "[PADSCRIPT] 6040 ms: START";
constexpr char kMainMenuFromPlay[] = "[SCREEN] 6 -> 4";
constexpr char kStartToTheGame[] = "[INPUT] controller Start pressed: sent to the game";

// How a run's frames come: in real time, the game's own 30 a second, as
// users play; or on the fast clock, each of 20 ms, as fast as their code.
enum class Frames { AsUsersPlay, FastClock };

// The program's switches for a run with the pad script `script`, whose
// clock is the game's either way.
std::vector<std::pair<std::string, std::string>> scripted_run(const fs::path& script, Frames frames) {
    std::vector<std::pair<std::string, std::string>> on = {
        {"VAVODO_TRAP_NULL", "1"},      {"VAVODO_PAD_SCRIPT", script.string()}, {"VAVODO_PAD_SCRIPT_RAW", "1"},
        {"VAVODO_PAD_GAMETIME", "1"}, {"MK_SCREENLOG", "1"}};
    if (frames == Frames::FastClock) on.push_back({"MK_FAKE_FRAME_MS", "20"});
    return on;
}

std::string tail_of(const std::string& log) {
    return log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
}

// How the program ended: the wait's outcome and its exit code.
struct ProgramEnd {
    bool ended = false;
    int exit_code = -1;
};

// Waits (bounded) for the program's end or, when `last_word` is not null,
// for that word in its log, after which the program is ended.
ProgramEnd wait_for(GameProcess& program, const fs::path& folder, const char* last_word) {
    ProgramEnd end;
    for (int step = 0; step < kWaitSteps && !end.ended; step++) {
        end.ended = program.wait(100, &end.exit_code);
        if (last_word && vavodo_test::read_all(folder / "marrowgate_log.txt").find(last_word) != std::string::npos)
            break;
    }
    return end;
}

constexpr char kExitChosen[] = "[MENU] Exit chosen: the game ends";

// One run of the program in `folder` on the planted game with the hero's
// spawn, the pad script `script` and the further switches `more`, up to
// its end or the word `last_word` (when not null) in its log: how it ended
// and its log.
struct ProgramRun {
    ProgramEnd end;
    std::string log;
};
ProgramRun run_program(const PlantedGame& game, const fs::path& folder, const std::string& script, Frames frames,
                       const std::vector<std::pair<std::string, std::string>>& more, const char* last_word) {
    const fs::path file = folder / "pad_script.txt";
    vavodo_test::write_all(file, script);
    std::vector<std::pair<std::string, std::string>> env = scripted_run(file, frames);
    env.insert(env.end(), more.begin(), more.end());
    GameProcess program = start_game_program(game, folder, env, kLimitSeconds);
    if (program.empty()) return {{}, "no game program beside the tests' folder, or it did not start"};
    ProgramRun run;
    run.end = wait_for(program, folder, last_word);
    run.log = game_program_log(program, folder, {last_word ? last_word : kExitChosen}, 1);
    return run;
}

// The main menu's new game leads into play and START pauses it; the pause
// list's way out fades play and enters the main menu, where frames go on
// being shown; its Exit ends the program with exit code 0. Its frames come
// in real time, as users play.
TEST(PlantedGameProgram, EntersPlayPausesLeavesForTheMainMenuAndExitsAsAProcess) {
    vavodo_test::TempDir folder("vavodo_game_play");
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    const ProgramRun run =
        run_program(game, folder.path(),
                    std::string(kNewGameScript) + kLeavePlayScript +
                        exit_from_the_main_menu_script(5500 + kLoadingFinishMs),
                    Frames::AsUsersPlay, {}, nullptr);
    const std::string& log = run.log;
    const std::string tail = tail_of(log);
    ASSERT_TRUE(run.end.ended) << "the program did not end:\n" << tail;
    EXPECT_EQ(run.end.exit_code, 0) << tail;
    EXPECT_EQ(log.find(kTimeLimitReport), std::string::npos) << tail;

    const size_t play = log.find(kPlayEntered);
    ASSERT_NE(play, std::string::npos) << "the play screen was not entered:\n" << tail;
    const size_t pause = log.find(kPauseLine, play);
    ASSERT_NE(pause, std::string::npos) << "no START in play:\n" << tail;
    EXPECT_NE(log.find(kStartToTheGame, pause), std::string::npos) << tail;
    const size_t back = log.find(kMainMenuFromPlay, pause);
    ASSERT_NE(back, std::string::npos) << "the pause list did not lead back to the main menu:\n" << tail;
    // The main menu's frames took the Exit script's six DOWN presses and its
    // A one by one (counted by the presses: the [FPS] lines count host
    // seconds, which a loaded machine's frames do not fill alike).
    size_t presses = 0;
    for (size_t at = log.find("[PADSCRIPT] ", back); at != std::string::npos; at = log.find("[PADSCRIPT] ", at + 1))
        presses++;
    EXPECT_GE(presses, 7u) << "the main menu's presses";
    EXPECT_NE(log.find(kExitChosen, back), std::string::npos) << "no Exit:\n" << tail;

    const std::string faults = program_faults(game, log);
    EXPECT_TRUE(faults.empty()) << faults;
}

constexpr char kResumeLine[] = "[PADSCRIPT] 6640 ms: B";
constexpr char kResultsFromPlay[] = "[SCREEN] 6 -> 9";
constexpr char kSaveFromResults[] = "[SCREEN] 9 -> 7";
constexpr char kLevelSelectFromSave[] = "[SCREEN] 7 -> 1";
constexpr char kMainMenuFromLevelSelect[] = "[SCREEN] 1 -> 4";

// On the level select the save screen left for, its map under the cursor:
// B opens the menu over the map; the stick pushed down moves it to its
// second item, the way to the main menu, whose A asks again with "no"
// preselected; the stick up to "yes" and A. The level select polls the
// pads twice a frame, so its repeat comes 0.35 s into a hold, before a
// 400 ms press ends, and a press would move its two-item list twice, back
// where it was: the stick is let go after a tenth of a second.
constexpr char kLevelSelectToTheMainMenuScript[] =
    "lv_c00b+14000 B\n"
    "lv_c00b+14600 LSD lv_c00b+14700 LSU0 lv_c00b+15200 A\n"
    "lv_c00b+15800 LSU lv_c00b+15900 LSU0 lv_c00b+16400 A\n";
constexpr uint32_t kMainMenuFromLevelSelectMs = 18000;

// The walk after the resume: the stick held up a second after it for
// 120 frames; the level is won 150 frames later than without it and the
// loading finish's 252 frames later (the level's frames count them, the
// pushes in play come after them), and every later step of the script
// comes that much later.
constexpr uint32_t kWalkAfterResumeMs = 1000, kWalkMs = 3000, kWonLaterMs = kWalkMs + kLoadingFinishMs;
constexpr char kLevelWonAfterTheWalkAt[] = "552,1";
// The hero's place every 200 ms of level time.
constexpr char kPlaceLogEvery[] = "200";

struct Place {
    float x, y, z;
};

// The hero's places the position log gives between `from` and `to`.
std::vector<Place> hero_places(const std::string& log, size_t from, size_t to) {
    std::vector<Place> places;
    for (size_t at = log.find("[POS] ", from); at != std::string::npos && at < to; at = log.find("[POS] ", at + 1)) {
        unsigned ms = 0;
        Place p{};
        if (std::sscanf(log.c_str() + at, "[POS] %u %f %f %f", &ms, &p.x, &p.y, &p.z) == 4) places.push_back(p);
    }
    return places;
}

// Play paused and resumed, the hero walked on the stick and stopped, the
// level won, the results screen's question answered and the save screen's
// first slot saved; the save screen leaves for the level select, whose menu
// leads back to the main menu, and its Exit ends the program with exit code
// 0. The saves folder holds the saved game at the end. On the fast clock:
// the walk's travel is measured in frames of 20 ms.
TEST(PlantedGameProgram, PausesWalksWinsSavesAndQuitsThroughTheLevelSelectAsAProcess) {
    vavodo_test::TempDir folder("vavodo_game_save");
    PlantedGame game;
    game.plant_named_units();
    game.plant_walking_hero();
    const ProgramRun run =
        run_program(game, folder.path(),
                    std::string(kNewGameScript) + kPauseAndResumeScript + later(kWalkScript, kWalkAfterResumeMs) +
                        later(std::string(kSaveScript) + kLevelSelectToTheMainMenuScript, kWonLaterMs) +
                        exit_from_the_main_menu_script(kMainMenuFromLevelSelectMs + kWonLaterMs),
                    Frames::FastClock, {{"MK_ENDMISSION_AT", kLevelWonAfterTheWalkAt}, {"MK_POSLOG", kPlaceLogEvery}}, nullptr);
    const std::string& log = run.log;
    const std::string tail = tail_of(log);
    ASSERT_TRUE(run.end.ended) << "the program did not end:\n" << tail;
    EXPECT_EQ(run.end.exit_code, 0) << tail;
    EXPECT_EQ(log.find(kTimeLimitReport), std::string::npos) << tail;

    size_t at = log.find(kPlayEntered);
    for (const char* step : {kPauseLine, kStartToTheGame, kResumeLine, kResultsFromPlay, kSaveFromResults,
                             kLevelSelectFromSave, kMainMenuFromLevelSelect, kExitChosen}) {
        ASSERT_NE(at, std::string::npos) << "before \"" << step << "\":\n" << tail;
        at = log.find(step, at);
    }
    ASSERT_NE(at, std::string::npos) << "no Exit from the main menu:\n" << tail;

    // Between the resume and the won level the hero walked the walk's
    // travel along +y on the ground (the log keeps three decimals) and
    // stood where he stopped.
    const size_t resumed = log.find(kResumeLine), won = log.find(kResultsFromPlay);
    const std::vector<Place> places = hero_places(log, resumed, won);
    ASSERT_GE(places.size(), 3u) << tail;
    const Place first = places.front(), last = places.back(), before_last = places[places.size() - 2];
    // A frame's travel: the walk key dequantised, times the frame's share
    // of the animation (a 20 ms frame is 20 of its ticks).
    constexpr double kTicksPerFrame = 20;
    const double travel = kWalkFrames * static_cast<double>(PlantedGame::kWalkKey) * PlantedGame::kWalkDequantiser *
                          kTicksPerFrame / PlantedGame::kWalkTicks;
    EXPECT_FLOAT_EQ(first.x, PlantedGame::kHeroSpawnX);
    EXPECT_FLOAT_EQ(first.y, PlantedGame::kHeroSpawnY);
    EXPECT_FLOAT_EQ(last.x, first.x);
    EXPECT_NEAR(last.y - first.y, travel, 0.002);
    EXPECT_FLOAT_EQ(last.z, first.z);
    EXPECT_FLOAT_EQ(before_last.y, last.y) << "he did not stop";

    // The memory unit's title folder holds one saved game with its metadata
    // and its save file.
    size_t saves = 0;
    const fs::path udata = folder.path() / "saves" / "UDATA";
    if (fs::is_directory(udata))
        for (const auto& title : fs::directory_iterator(udata))
            for (const auto& save : fs::directory_iterator(title.path()))
                saves += fs::is_regular_file(save.path() / "SaveMeta.xbx") &&
                         fs::is_regular_file(save.path() / "SaveGame.dat");
    EXPECT_EQ(saves, 1u) << tail;

    const std::string faults = program_faults(game, log);
    EXPECT_TRUE(faults.empty()) << faults;
}

}  // namespace
