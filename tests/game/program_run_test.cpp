// The game program itself, started as a process on the planted game: its own
// folder with game_files beside it, run until its test time limit ends it.
// Its log must show the start-up, frames shown, and no fault but the time
// limit's own report and the calls of the slots the image leaves open. A
// folder without a file the game reads before its first screen is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/game_program.h"
#include "game/game_run.h"
#include "game/planted_game.h"
#include "runtime/env.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;

constexpr char kLimitSeconds[] = "12";
// Bounds of the wait for the program's end, in steps of 100 ms.
constexpr int kWaitSteps = 1500;
// How long a program whose last word is in its log may take to end.
constexpr unsigned kEndWaitMs = 30000;

// The program started in its own folder (the planted game beside it, less
// the file `removed` when not null); its log once it ended or ran to its
// limit, and its exit code once it ended (-1 while it runs).
struct ProgramOutcome {
    std::string log;
    int exit_code = -1;
};
ProgramOutcome run_program(const PlantedGame& game, const vavodo_test::TempDir& folder, const char* removed) {
    if (game_program().empty()) return {"no game program beside the tests' folder"};
    GameProcess program =
        start_game_program(game, folder.path(), {{"VAVODO_TRAP_NULL", "1"}}, kLimitSeconds, removed);
    if (program.empty()) return {"could not start the game program"};
    // The time limit's report or a refused start is the program's last word;
    // then it ends.
    ProgramOutcome out;
    out.log = game_program_log(program, folder.path(), {kTimeLimitReport, "Cannot start: "}, kWaitSteps);
#ifdef _WIN32
    // A refused start's message box waits for its click: the program would
    // only end at its time limit, so it is ended here (its exit code is not
    // looked at on Windows).
    if (out.log.find("Cannot start: ") != std::string::npos) return out;
#endif
    if (!program.wait(kEndWaitMs, &out.exit_code)) out.exit_code = -1;
    return out;
}

std::string last_lines(const std::string& log) {
    return log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
}

// The whole planted game runs to the start screen; without one of the files
// the game reads before its first screen, the start is refused with the
// file's name and what to do.
TEST(PlantedGameProgram, RunsFromItsEntryPointToTheStartScreenAsAProcess) {
    struct Row {
        const char* name;
        const char* removed;  // the game file left out, or null
    } rows[] = {
        {"the whole game folder", nullptr},
        {"without frontend.pak", "frontend.pak"},
    };
    const PlantedGame game;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        vavodo_test::TempDir folder("vavodo_game_program");
        const ProgramOutcome out = run_program(game, folder, row.removed);
        const std::string& log = out.log;
        EXPECT_NE(log.find("Starting game..."), std::string::npos) << last_lines(log);
        if (row.removed) {
            const std::string refused = std::string("Cannot start: the game file ") + row.removed;
            EXPECT_NE(log.find(refused), std::string::npos) << last_lines(log);
#ifdef _WIN32
            EXPECT_NE(log.find("and install from your disc image"), std::string::npos) << last_lines(log);
#else
            EXPECT_NE(log.find("Extract the disc (every file and folder"), std::string::npos) << last_lines(log);
            // On Windows the refusal's message box waits for its click first.
            EXPECT_EQ(out.exit_code, 1) << "a refused start ends with exit code 1";
#endif
            EXPECT_EQ(log.find("[WATCHDOG]"), std::string::npos) << "the program did not end by itself";
            continue;
        }
        ASSERT_NE(log.find("[WATCHDOG] no exit after"), std::string::npos) << "the program did not run to its limit:\n"
                                                                         << last_lines(log);
        const std::string faults = program_faults(game, log);
        EXPECT_TRUE(faults.empty()) << faults;
        EXPECT_GE(flips_from(log), 10u) << "frames shown";
    }
}

// The program takes no arguments: one given is refused (exit code 2) before
// the program writes anything, so not even the settings file or the log.
TEST(PlantedGameProgram, AnArgumentIsRefusedBeforeAnythingIsWritten) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the refusal is a message box that waits for its click (the refusal's text is "
                    "tested in runtime_startup_test)";
#endif
    const std::filesystem::path program = game_program();
    ASSERT_FALSE(program.empty()) << "no game program beside the tests' folder";
    vavodo_test::TempDir folder("vavodo_game_arguments");
    const std::filesystem::path copy = folder.path() / program.filename();
    std::filesystem::copy_file(program, copy);
    const std::string line = "\"" + copy.string() + "\" --help";
    GameProcess started(plat_process_spawn(line.c_str(), folder.path().string().c_str()));
    ASSERT_FALSE(started.empty());
    int code = -1;
    ASSERT_TRUE(started.wait(kEndWaitMs, &code)) << "the program did not end by itself";
    EXPECT_EQ(code, 2);
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_EQ(entry.path().filename(), program.filename()) << "written: " << entry.path();
}

}  // namespace
