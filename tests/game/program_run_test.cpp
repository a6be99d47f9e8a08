// The game program itself, started as a process on the planted game: its own
// folder with game_files beside it, run until its test time limit ends it.
// Its log must show the start-up, frames shown, and no fault but the time
// limit's own report and the calls of the slots the image leaves open. A
// folder without a file the game reads before its first screen is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "game/game_run.h"
#include "game/planted_game.h"
#include "platform/process.h"
#include "platform/program_image.h"
#include "runtime/env.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;
namespace fs = std::filesystem;

constexpr char kLimitSeconds[] = "12";
// Bounds of the wait for the program's end, in steps of 100 ms.
constexpr int kWaitSteps = 1500;

// The game program beside this test program's folder (build/tests).
fs::path game_program() {
    char self[1024];
    if (!plat_program_path(self, sizeof self)) return {};
    const fs::path tests = fs::path(self).parent_path();
    for (const char* name : {"marrowgate_vavodo.exe", "marrowgate_vavodo"})
        if (fs::exists(tests.parent_path() / name)) return tests.parent_path() / name;
    return {};
}

// The frames the program says it showed, second by second.
unsigned flips(const std::string& log) {
    unsigned shown = 0;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("[FPS] ");
        if (at != std::string::npos) shown += static_cast<unsigned>(strtoul(line.c_str() + at + 6, nullptr, 10));
    }
    return shown;
}

// The program started in its own folder (the planted game beside it, less
// the file `removed` when not null); its log once it ended or ran to its
// limit.
std::string run_program(const PlantedGame& game, const vavodo_test::TempDir& folder, const char* removed) {
    const fs::path program = game_program();
    if (program.empty()) return "no game program beside the tests' folder";
    game.write(folder.path());
    if (removed) fs::remove(folder.path() / "game_files" / removed);
    const fs::path copy = folder.path() / program.filename();
    fs::copy_file(program, copy);
    fs::permissions(copy, fs::perms::owner_exec, fs::perm_options::add);

    for (const char* name : {"MARROWGATE_GAME_DIR", "VAVODO_REPLAY", "MK_EXIT_CLEANUP", "VAVODO_TEX_DUMP"})
        mk_setenv(name, nullptr);
    mk_setenv("VAVODO_TRAP_NULL", "1");
    mk_setenv("VAVODO_WATCHDOG_SECS", kLimitSeconds);
    const std::string line = "\"" + copy.string() + "\"";
    const bool started = plat_process_start(line.c_str(), folder.path().string().c_str());
    mk_setenv("VAVODO_WATCHDOG_SECS", nullptr);
    mk_setenv("VAVODO_TRAP_NULL", nullptr);
    if (!started) return "could not start " + line;

    // The time limit's report or a refused start is the program's last word;
    // then it ends.
    const fs::path log_file = folder.path() / "marrowgate_log.txt";
    for (int step = 0; step < kWaitSteps; step++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string log = vavodo_test::read_all(log_file);
        if (log.find("[WATCHDOG] no exit after") != std::string::npos || log.find("Cannot start: ") != std::string::npos)
            break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return vavodo_test::read_all(log_file);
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
        const std::string log = run_program(game, folder, row.removed);
        EXPECT_NE(log.find("Starting game..."), std::string::npos) << last_lines(log);
        if (row.removed) {
            const std::string refused = std::string("Cannot start: the game file ") + row.removed;
            EXPECT_NE(log.find(refused), std::string::npos) << last_lines(log);
#ifdef _WIN32
            EXPECT_NE(log.find("and install from your disc image"), std::string::npos) << last_lines(log);
#else
            EXPECT_NE(log.find("Extract the disc (every file and folder"), std::string::npos) << last_lines(log);
#endif
            EXPECT_EQ(log.find("[WATCHDOG]"), std::string::npos) << "the program did not end by itself";
            continue;
        }
        ASSERT_NE(log.find("[WATCHDOG] no exit after"), std::string::npos) << "the program did not run to its limit:\n"
                                                                         << last_lines(log);
        // Without the test program's traps, a call of a slot the image leaves
        // open is a call of nothing, which the program reports and refuses: a
        // gap, not a fault.
        std::string faults;
        for (const std::string& fault : run_faults(log)) {
            bool gap = fault.find("[WATCHDOG]") != std::string::npos;
            for (const TrapSlot& trap : game.traps())
                gap |= fault.find("[ICALL] Failed to resolve VA " + hex(trap.code)) != std::string::npos;
            if (!gap) faults += fault + "\n";
        }
        EXPECT_TRUE(faults.empty()) << faults;
        EXPECT_GE(flips(log), 10u) << "frames shown";
    }
}

}  // namespace
