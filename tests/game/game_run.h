// One run of the planted game: the program folder with game_files beside
// it, the runtime's whole start-up in a child process (the test program run
// again, as a death test) with its default services, checked calls, guest
// page zero trapping and fixed 20 ms frames (unless the stage sets
// MK_FAKE_FRAME_MS itself), up to a stop point: the first entry of a routine,
// where the stage's inspection runs on the guest's memory and the child
// ends. The slots no description names lead to recording traps.
//
//   GameRun run(game);
//   RunOutcome out = run.run_to(StopPoint{0x000DFE40, 3, inspect});
//   EXPECT_TRUE(out.clean()) << out.report();
//
// A later stage stops deeper in the same run. Runs that do not depend on
// each other play side by side, each child in a folder of its own:
//
//   const std::vector<RunOutcome> outs = run.run_side_by_side(stop, 2);
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/planted_game.h"
#include "support/child_folder.h"
#include "support/fake_fn.h"

namespace vavodo_game_test {

// What an inspection finds: failures fail the stage; gaps name data no
// description gives that the run needed.
struct Findings {
    std::vector<std::string> failures;
    std::vector<std::string> gaps;
    void fail(const std::string& line) { failures.push_back(line); }
};

// The run stops at the `nth` entry of the routine at `address` (the calls
// before it run the routine itself), before the routine's first step or,
// with `after_return`, once it has returned.
struct StopPoint {
    uint32_t address;
    uint32_t stack_args;  // argument words to record for the inspection
    std::function<void(const vavodo_test::FakeCall& call, Findings& found)> inspect;
    uint32_t nth = 1;
    // Inspect once that entry has run the routine, with the registers it
    // left (the stack arguments are then not recorded: set stack_args 0).
    bool after_return = false;
    // With `after_return`: run at that entry before the routine, with the
    // stack arguments, to note what the inspection compares its work with.
    std::function<void(const vavodo_test::FakeCall& call)> before = nullptr;
};

struct RunOutcome {
    std::filesystem::path folder;  // where the run played
    bool reached = false;
    std::string end;  // how the child ended
    std::string log;
    std::vector<std::string> faults;  // log lines that fail any run
    Findings found;
    bool clean() const { return reached && faults.empty() && found.failures.empty(); }
    // Why the run is not clean, with the log's last lines.
    std::string report() const;
};

class GameRun {
public:
    explicit GameRun(const PlantedGame& game);
    // The run's folder; in a child of run_side_by_side, that child's own.
    const std::filesystem::path& folder() const { return folder_; }
    // Must be called from the test body itself: the child runs the test again
    // up to here.
    RunOutcome run_to(const StopPoint& stop);
    // `count` runs to the same stop point at once (one after the other when
    // the processors leave each fewer than two), each in a folder of its
    // own within folder() with the game written into it; their outcomes in
    // order once all ended. Each child is the test program started again on
    // this test alone, which runs the body up to here (a test runs either
    // these or run_to; in such a child run_to runs nothing). A child's
    // inspection runs in its own folder (folder() there).
    std::vector<RunOutcome> run_side_by_side(const StopPoint& stop, int count);

private:
    const PlantedGame& game_;
    std::unique_ptr<vavodo_test::ChildFolder> shared_;
    std::filesystem::path folder_;
};

// The log lines that fail every run: stub calls, unresolved indirect calls,
// calling-convention mismatches, crashes (a null-page access among them),
// the watchdog's report, guest divisions by zero or overflowing,
// untranslated instructions and initialisers, kernel
// services not built, a refused start.
std::vector<std::string> run_faults(const std::string& log);

// A guest word as the findings write it: 0x and eight hex digits.
std::string hex(uint32_t v);

}  // namespace vavodo_game_test
