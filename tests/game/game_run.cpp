#include "game/game_run.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "platform/affinity.h"
#include "platform/process.h"
#include "platform/program_image.h"
#include "platform/system.h"
#include "runtime/checked_calls.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/program/neighbours.h"
#include "runtime/program/program_table.h"
#include "runtime/startup.h"
#include "support/test_files.h"
#include "window/game_window.h"

namespace fs = std::filesystem;
using namespace vavodo_test;

namespace vavodo_game_test {

namespace {

constexpr char kReportFile[] = "stage_report.txt";
constexpr char kLogFile[] = "marrowgate_log.txt";
// The child's ends: reached the stop point; runtime_main returned (plus its result).
constexpr int kStopped = 42;
constexpr int kReturned = 100;
constexpr size_t kLastLines = 60;
constexpr size_t kLinesBeforeFault = 40;
constexpr size_t kFaultsShown = 12;
// A child of run_side_by_side learns its index from this variable, and
// the runs' shared folder from the one the death-test children read.
constexpr char kSideVariable[] = "VAVODO_GAME_RUN_SIDE";
constexpr char kFolderVariable[] = "VAVODO_GAME_RUN_DIR";
// A side-by-side child's wait: past its own watchdog's limit (run_child).
constexpr unsigned kSideWaitMs = 360 * 1000;
// A run keeps about two processors busy by itself (the acknowledge
// thread's polling, the render thread and its raster workers): with fewer
// per run, runs at once only take processors from each other.
constexpr int kProcessorsPerRun = 2;

const char* const kFaultMarks[] = {
    "[STUB]",   "[ICALL]",      "[ABI]",           "[CRASH]",         "[WATCHDOG]",
    "[UNIMPL]", "[DIV]",        "Cannot start", "have no translation", "is not implemented", "unbridged function thunk",
    "[TRAPS]",  "stopping anyway",
};

// The stop point of the child's run.
const StopPoint* s_stop;
vavodo_fn s_real;
uint32_t s_entries;
std::function<void(const FakeCall&)> s_at_stop;

// The registers and the first `stack_args` stack words as they are now.
FakeCall call_now() {
    FakeCall call{g_eax, g_ecx, g_edx, g_ebx, g_esi, g_edi, g_esp, rd32(g_esp), {}};
    for (uint32_t i = 0; i < s_stop->stack_args; i++) call.args.push_back(rd32(g_esp + 4 + 4 * i));
    return call;
}

// In place of the stopping routine: the entries before the stop run the
// routine itself (its return address is on the guest stack already).
void stop_entry() {
    if (++s_entries < s_stop->nth) {
        s_real();
        return;
    }
    if (s_stop->after_return) {
        if (s_stop->before) s_stop->before(call_now());
        s_real();
    }
    s_at_stop(call_now());
}

void box_to_stderr(const char* caption, const char* text) {
    fprintf(stderr, "[BOX] %s: %s\n", caption, text);
}
void abi_report(const char* line) {
    fprintf(stderr, "[ABI] %s\n", line);
}

// The child's whole life: the translated program bound and checked as in
// every translated-code test, traps in the unnamed slots, the stop point,
// and the runtime's own start-up on the program folder.
[[noreturn]] void run_child(const PlantedGame& game, const fs::path& folder, const StopPoint& stop) {
    for (const char* name : {"MK_NO_FLAT_DISPATCH", "VAVODO_REPLAY", "MK_EXIT_CLEANUP", "MARROWGATE_GAME_DIR",
                             "VAVODO_AC97_READY", "VAVODO_TEX_DUMP"})
        mk_setenv(name, nullptr);
    mk_setenv("VAVODO_TRAP_NULL", "1");
    // Fixed frames unless the stage chose its own: the fast clock, on which
    // no frame waits for the host's time and a loaded machine plays the
    // same frames.
    if (!mk_getenv("MK_FAKE_FRAME_MS")) mk_setenv("MK_FAKE_FRAME_MS", "20");
    // A hang ends the child with the watchdog's report instead of the test's
    // time-out; the limit leaves the longest run (the determinism stage's
    // 3,000 frames) room on a loaded two-processor machine.
    mk_setenv("VAVODO_WATCHDOG_SECS", "300");
    plat_set_message_box_hook(box_to_stderr);
    // The window keeps its picture in memory for the inspections, on a
    // display or not.
    fb_set_headless_for_tests(true);
    // The kernel opens its log in the current folder: keep it with the rest.
    fs::current_path(folder);
    vavodo_bind_program();
    vavodo_connect_program_neighbours();
    g_vavodo_checked = 1;
    g_vavodo_abi_report = abi_report;

    std::vector<std::unique_ptr<FakeFn>> traps;
    for (const TrapSlot& trap : game.traps()) {
        traps.push_back(std::make_unique<FakeFn>(trap.code, trap.pops));
        // Past the fakes' room a trap stands nowhere: a call of its slot
        // would look like a call of nothing.
        if (!vavodo_test_override(trap.code))
            fprintf(stderr, "[TRAPS] no room for the trap of slot 0x%08X (%s)\n", trap.slot, trap.what.c_str());
    }

    s_stop = &stop;
    s_real = vavodo_lookup_manual(stop.address);
    if (!s_real) s_real = vavodo_lookup(stop.address);
    s_at_stop = [&](const FakeCall& call) {
        Findings found;
        stop.inspect(call, found);
        for (size_t i = 0; i < traps.size(); i++)
            if (traps[i]->count() != 0) {
                char line[160];
                snprintf(line, sizeof line, "slot 0x%08X (%s) was called (%zu times)", game.traps()[i].slot,
                         game.traps()[i].what.c_str(), traps[i]->count());
                found.gaps.push_back(line);
            }
        std::ofstream out(folder / kReportFile);
        out << "REACHED\n";
        for (const std::string& f : found.failures) out << "FAIL " << f << "\n";
        for (const std::string& g : found.gaps) out << "GAP " << g << "\n";
        out.close();
        fflush(stdout);
        fflush(stderr);
        plat_exit_now(kStopped);
    };
    vavodo_test_override_set(stop.address, stop_entry);
    // The program's own start but for the symbol helper, which under Wine
    // reads every loaded module's symbols (a second or more a run); a crash
    // report of the run still names its symbols, the helper then being
    // started by the report itself.
    runtime_services services = runtime_default_services();
    services.symbols_init = nullptr;
    const int rc = runtime_main(services, folder.string().c_str());
    plat_exit_now(kReturned + rc);
}

// How the child ended, from its exit code.
std::string describe_exit(int code) {
    if (code == kReturned) return "runtime_main returned 0";
    if (code == kReturned + 1) return "runtime_main returned 1";
    return "exit code " + std::to_string(code);
}

// How the child ended, from its wait status.
std::string describe_end(int status) {
    for (int code = 0; code < 256; code++)
        if (testing::ExitedWithCode(code)(status)) return describe_exit(code);
    return "killed or crashed, status " + std::to_string(status);
}

// The index of the side-by-side child this process is; -1 when it is none.
int side_index() {
    const char* side = mk_getenv(kSideVariable);
    return side ? std::atoi(side) : -1;
}

fs::path side_folder(const fs::path& shared, int index) {
    return shared / ("side_" + std::to_string(index));
}

// Whether `count` runs fit on this process's processors at once.
bool room_for(int count) {
    uint64_t process = 0, system = 0;
    if (!plat_process_affinity(&process, &system)) return false;
    return std::popcount(process) >= kProcessorsPerRun * count;
}

// What a child that played in `folder` left there: its log, the faults in
// it and its inspection's report; a copy of the log goes to the file
// VAVODO_GAME_RUN_LOG names (plus `suffix`).
RunOutcome read_outcome(const fs::path& folder, std::string end, const std::string& suffix) {
    RunOutcome out;
    out.folder = folder;
    out.end = std::move(end);
    out.log = slashes(read_all(folder / kLogFile));
    out.faults = run_faults(out.log);
    // A developer's copy of the whole log, for a run that passes too.
    if (const char* keep = mk_getenv("VAVODO_GAME_RUN_LOG")) std::ofstream(keep + suffix) << out.log;
    std::ifstream report(folder / kReportFile);
    for (std::string line; std::getline(report, line);) {
        if (line == "REACHED")
            out.reached = true;
        else if (line.rfind("FAIL ", 0) == 0)
            out.found.failures.push_back(line.substr(5));
        else if (line.rfind("GAP ", 0) == 0)
            out.found.gaps.push_back(line.substr(4));
    }
    return out;
}

}  // namespace

std::string hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

std::vector<std::string> run_faults(const std::string& log) {
    std::vector<std::string> faults;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line))
        for (const char* mark : kFaultMarks)
            if (line.find(mark) != std::string::npos) {
                faults.push_back(line);
                break;
            }
    return faults;
}

std::string RunOutcome::report() const {
    std::ostringstream out;
    if (!reached) out << "the run ended before its stop point (" << end << ")\n";
    for (size_t i = 0; i < faults.size() && i < kFaultsShown; i++) out << "fault: " << faults[i] << "\n";
    if (faults.size() > kFaultsShown) out << "... and " << faults.size() - kFaultsShown << " more faults\n";
    for (const std::string& f : found.failures) out << "failed: " << f << "\n";
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // What led to the first fault, when it lies before the last lines.
    for (size_t i = 0; i < lines.size() && !faults.empty(); i++)
        if (lines[i] == faults[0]) {
            if (i + kLastLines < lines.size()) {
                out << "--- the log before the first fault ---\n";
                for (size_t k = i > kLinesBeforeFault ? i - kLinesBeforeFault : 0; k <= i; k++) out << lines[k] << "\n";
            }
            break;
        }
    out << "--- the log's last lines ---\n";
    for (size_t i = lines.size() > kLastLines ? lines.size() - kLastLines : 0; i < lines.size(); i++)
        out << lines[i] << "\n";
    return out.str();
}

GameRun::GameRun(const PlantedGame& game) : game_(game) {
    if (const int side = side_index(); side >= 0) {
        // A side-by-side child: the starter laid its folder out.
        if (const char* shared = mk_getenv(kFolderVariable))
            folder_ = side_folder(shared, side);
        else
            ADD_FAILURE() << kFolderVariable << " is not set in the side-by-side child";
        return;
    }
    shared_ = std::make_unique<ChildFolder>(kFolderVariable, "vavodo_game_run");
    folder_ = shared_->path();
    // The child finds the folder laid out already.
    if (GTEST_FLAG_GET(internal_run_death_test).empty()) game_.write(folder_);
}

RunOutcome GameRun::run_to(const StopPoint& stop) {
    if (side_index() >= 0) return RunOutcome{};
    fs::remove(folder_ / kReportFile);
    int status = -1;
    EXPECT_EXIT(run_child(game_, folder_, stop), ([&status](int ended) { return status = ended, true; }), "");
    return read_outcome(folder_, describe_end(status), "");
}

std::vector<RunOutcome> GameRun::run_side_by_side(const StopPoint& stop, int count) {
    std::vector<RunOutcome> outs(count > 0 ? count : 0);
    if (const int side = side_index(); side >= 0) {
        if (side < count) run_child(game_, folder_, stop);
        ADD_FAILURE() << "side-by-side child " << side << " of " << count << " runs";
        return outs;
    }
    char self[1024];
    if (!plat_program_path(self, sizeof self)) {
        ADD_FAILURE() << "the test program's own path is unknown";
        return outs;
    }
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    // This test alone, without the progress lines of a second test run.
    const std::string line = "\"" + std::string(self) + "\" --gtest_filter=" + test.test_suite_name() + "." +
                             test.name() + " --gtest_brief=1";
    const auto start = [&](int i) {
        const fs::path folder = side_folder(folder_, i);
        fs::create_directories(folder);
        game_.write(folder);
        fs::remove(folder / kReportFile);
        mk_setenv(kSideVariable, std::to_string(i).c_str());
        plat_process* child = plat_process_spawn(line.c_str(), folder_.string().c_str());
        mk_setenv(kSideVariable, nullptr);
        return child;
    };
    const auto finish = [&](int i, plat_process* child) {
        int code = -1;
        std::string end = "the test program did not start again";
        if (child)
            end = plat_process_wait(child, kSideWaitMs, &code)
                      ? describe_exit(code)
                      : "no end after " + std::to_string(kSideWaitMs / 1000) + " s: ended";
        plat_process_close(child);
        outs[i] = read_outcome(side_folder(folder_, i), end, "." + std::to_string(i));
    };
    // Too few processors: the same children one after the other.
    if (!room_for(count)) {
        for (int i = 0; i < count; i++) finish(i, start(i));
        return outs;
    }
    std::vector<plat_process*> children;
    for (int i = 0; i < count; i++) children.push_back(start(i));
    for (int i = 0; i < count; i++) finish(i, children[i]);
    return outs;
}

}  // namespace vavodo_game_test
