// The game program itself, started as a process on the planted game: its own
// folder with game_files beside it, run until its test time limit ends it.
// Its log must show the start-up, frames shown, and no fault but the time
// limit's own report and the calls of the slots the image leaves open.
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

TEST(PlantedGameProgram, RunsFromItsEntryPointToTheStartScreenAsAProcess) {
    const fs::path program = game_program();
    ASSERT_FALSE(program.empty()) << "no game program beside the tests' folder";
    vavodo_test::TempDir folder("vavodo_game_program");
    const PlantedGame game;
    game.write(folder.path());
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
    ASSERT_TRUE(started) << line;

    // The time limit's report is the program's last word; then it ends.
    const fs::path log_file = folder.path() / "marrowgate_log.txt";
    std::string log;
    for (int step = 0; step < kWaitSteps; step++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        log = vavodo_test::read_all(log_file);
        if (log.find("[WATCHDOG] no exit after") != std::string::npos) break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    log = vavodo_test::read_all(log_file);
    ASSERT_NE(log.find("[WATCHDOG] no exit after"), std::string::npos) << "the program did not run to its limit:\n"
                                                                     << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
    EXPECT_NE(log.find("Starting game..."), std::string::npos);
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

}  // namespace
