// The harness itself: which log lines fail a run, that a fault on the
// road fails it even when the stop point is reached, and runs side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/game_run.h"
#include "game/planted_game.h"


namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;

TEST(GameRunFaults, TellsTheLinesThatFailARunFromTheOrdinaryOnes) {
    struct Case {
        const char* line;
        bool fault;
    };
    const Case cases[] = {
        {"[STUB] sub_00012340 (scene) has no translation; returning 0", true},
        {"[ICALL] Failed to resolve VA 0x00000000 (total calls: 12)", true},
        {"[ABI] sub_00012340 removed 4 bytes, its row says 8", true},
        {"[CRASH] Access violation at RIP=0x1, fault addr=0x2 (read)", true},
        {"[WATCHDOG] no exit after 40s; guest esp=0x0119FF00", true},
        {"[UNIMPL] untranslated instruction REACHED: `cli` at 0x000FEEBD", true},
        {"[DIV] guest division by zero at 0x000E3BD0", true},
        {"Cannot start: the game folder does not exist: x.", true},
        {"[BOOT] 1 of 90 static initialisers have no translation; their constants keep the image's values: 0x1", true},
        {"  [KERNEL] NtUserIoApcDispatcher is not implemented (ordinal 5): answering 0xC0000002", true},
        {"  [KERNEL] unbridged function thunk: ordinal 9 (slot 3, VA 0xFE00000C)", true},
        {"[TRAPS] no room for the trap of slot 0x00174244 (character table slot 33)", true},
        {"  [FILE] NtFsControlFile(0x90020) - stub", false},
        {"Starting game...", false},
        {"  [KERNEL] #12: ordinal 236 (slot 37) esp=0x0119FD3C ret=0x000FE885", false},
    };
    for (const Case& c : cases) EXPECT_EQ(run_faults(std::string("x\n") + c.line + "\ny\n").size(), c.fault ? 1u : 0u) << c.line;
}

// An initialiser without a translation in the third table: the run still
// reaches main, and the start-up's count of such initialisers fails it.
TEST(GameRunFaults, AnUntranslatedInitialiserOnTheRoadFailsTheRun) {
    PlantedGame game;
    const uint32_t after_last = 0x0018B6F0 + 4 * static_cast<uint32_t>(game.initialisers().size());
    game.plant(after_last, 0x00108940);  // inside the first group's stretch, not built
    GameRun run(game);
    const RunOutcome out = run.run_to({0x000DFE40, 0, [](const vavodo_test::FakeCall&, Findings&) {}});
    EXPECT_TRUE(out.reached) << out.report();
    ASSERT_EQ(out.faults.size(), 1u) << out.report();
    EXPECT_NE(out.faults[0].find("have no translation"), std::string::npos) << out.faults[0];
    EXPECT_FALSE(out.clean());
}

// A run that ends before its stop point says so, and how it ended: here the
// DVD drive's link name has no characters' address, so process
// initialisation ends the title with the start-up failure message before
// any initialiser runs.
TEST(GameRunFaults, ARunEndingBeforeItsStopPointSaysHowItEnded) {
    PlantedGame game;
    game.plant(0x001D80EC, 0);
    GameRun run(game);
    const RunOutcome out = run.run_to({0x000DFE40, 0, [](const vavodo_test::FakeCall&, Findings&) {}});
    EXPECT_FALSE(out.reached);
    EXPECT_FALSE(out.clean());
    EXPECT_NE(out.report().find("the run ended before its stop point (" + out.end + ")"), std::string::npos)
        << out.report();
    EXPECT_EQ(out.end, "exit code 1");
    EXPECT_NE(out.log.find("[BOOT] start-up failed: the process heap could not be created or the DVD drive could "
                           "not be linked"),
              std::string::npos)
        << out.report();
}

// Runs side by side: each child plays in a folder of its own within the
// run's folder, its inspection runs there, and each outcome is that
// child's (its log, its report), whether the children play at once or,
// on few processors, one after the other.
TEST(GameRunSideBySide, EachRunPlaysInAFolderOfItsOwnAndReportsItsOwnOutcome) {
    const PlantedGame game;
    GameRun run(game);
    const std::filesystem::path mark = run.folder() / "inspected.txt";
    const std::vector<RunOutcome> outs = run.run_side_by_side(
        {0x000DFE40, 0,
         [mark](const vavodo_test::FakeCall&, Findings&) { std::ofstream(mark) << mark.parent_path().string(); }},
        2);
    ASSERT_EQ(outs.size(), 2u);
    EXPECT_NE(outs[0].folder, outs[1].folder);
    for (const RunOutcome& out : outs) {
        EXPECT_TRUE(out.clean()) << out.folder << "\n" << out.report();
        EXPECT_EQ(out.folder.parent_path(), run.folder());
        std::ifstream in(out.folder / "inspected.txt");
        std::string inspected_in;
        std::getline(in, inspected_in);
        EXPECT_EQ(std::filesystem::path(inspected_in), out.folder);
        EXPECT_FALSE(out.log.empty()) << out.folder;
    }
    // The starter's own folder holds no child's inspection.
    EXPECT_FALSE(std::filesystem::exists(mark));
}

}  // namespace
