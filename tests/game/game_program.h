// The game program as a process on a planted game folder: found beside the
// tests' folder, copied into the folder, started there with switches of the
// environment, and its log read until a given word or its time limit's
// report ends it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game/game_run.h"
#include "platform/process.h"
#include "platform/program_image.h"
#include "runtime/env.h"
#include "support/test_files.h"

namespace vavodo_game_test {

// The game program beside this test program's folder (build/tests); empty
// when there is none.
inline std::filesystem::path game_program() {
    char self[1024];
    if (!plat_program_path(self, sizeof self)) return {};
    const std::filesystem::path tests = std::filesystem::path(self).parent_path();
    for (const char* name : {"marrowgate_vavodo.exe", "marrowgate_vavodo"})
        if (std::filesystem::exists(tests.parent_path() / name)) return tests.parent_path() / name;
    return {};
}

// The time limit's report, the program's last word in an unattended run.
constexpr char kTimeLimitReport[] = "[WATCHDOG] no exit after";

// The started game program: empty when it could not start; its end can be
// waited for, and it is ended when this goes out of scope while it runs.
class GameProcess {
public:
    GameProcess() = default;
    explicit GameProcess(plat_process* process) : process_(process) {}
    GameProcess(GameProcess&& other) noexcept : process_(other.process_) { other.process_ = nullptr; }
    GameProcess& operator=(GameProcess&& other) noexcept {
        if (this != &other) {
            end();
            process_ = other.process_;
            other.process_ = nullptr;
        }
        return *this;
    }
    ~GameProcess() { end(); }
    bool empty() const { return process_ == nullptr; }
    // True when the program ended within `ms` milliseconds, with its exit
    // code in `exit_code` (when not null).
    bool wait(unsigned ms, int* exit_code = nullptr) { return plat_process_wait(process_, ms, exit_code); }
    // Ends the program when it still runs; nothing once empty.
    void end() {
        plat_process_close(process_);
        process_ = nullptr;
    }

private:
    plat_process* process_ = nullptr;
};

// Writes `game` into `folder` (less the game file `removed` when not null),
// copies the game program beside it and starts it there with a window of
// the picture's size, the switches `env` (taken away again once it
// started) and the time limit
// `limit_seconds`, on `processors` (0: this program's); the switches a
// developer's shell may hold that would change the run are cleared.
// Returns the process, empty when it could not start.
inline GameProcess start_game_program(const PlantedGame& game, const std::filesystem::path& folder,
                                      const std::vector<std::pair<std::string, std::string>>& env,
                                      const char* limit_seconds, const char* removed = nullptr,
                                      uint64_t processors = 0) {
    const std::filesystem::path program = game_program();
    if (program.empty()) return GameProcess();
    game.write(folder);
    if (removed) std::filesystem::remove(folder / "game_files" / removed);
    const std::filesystem::path copy = folder / program.filename();
    std::filesystem::copy_file(program, copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    for (const char* name : {"MARROWGATE_GAME_DIR", "VAVODO_REPLAY", "MK_EXIT_CLEANUP", "VAVODO_TEX_DUMP"})
        mk_setenv(name, nullptr);
    mk_setenv("VAVODO_WATCHDOG_SECS", limit_seconds);
    // The window's client is the picture's own size unless the test names
    // one: the window draws the picture on every pass, and Wine stretches it
    // to a larger client on the processor (half a program's time there).
    mk_setenv("VAVODO_WINDOW_SIZE", "640x480");
    for (const auto& [name, value] : env) mk_setenv(name.c_str(), value.c_str());
    const std::string line = "\"" + copy.string() + "\"";
    plat_process* started = plat_process_spawn(line.c_str(), folder.string().c_str(), processors);
    mk_setenv("VAVODO_WATCHDOG_SECS", nullptr);
    mk_setenv("VAVODO_WINDOW_SIZE", nullptr);
    for (const auto& [name, value] : env) mk_setenv(name.c_str(), nullptr);
    return GameProcess(started);
}

// The program's log once it holds one of `last_words` or ended (or after
// `steps` waits of 100 ms), with up to two more seconds for it to end (a
// program the test ends itself writes on meanwhile); a copy goes to the file
// VAVODO_GAME_RUN_LOG names, when it is set.
inline std::string game_program_log(GameProcess& program, const std::filesystem::path& folder,
                                    std::initializer_list<const char*> last_words, int steps) {
    const std::filesystem::path log_file = folder / "marrowgate_log.txt";
    for (int step = 0; step < steps; step++) {
        if (program.wait(100)) break;
        const std::string log = vavodo_test::read_all(log_file);
        bool ended = false;
        for (const char* word : last_words) ended |= log.find(word) != std::string::npos;
        if (ended) break;
    }
    program.wait(2000);
    const std::string log = vavodo_test::read_all(log_file);
    // A developer's copy of the whole log, as the test program's runs keep.
    if (const char* keep = mk_getenv("VAVODO_GAME_RUN_LOG")) vavodo_test::write_all(keep, log);
    return log;
}

// The frames the program says it showed, second by second, from `from` on.
inline unsigned flips_from(const std::string& log, size_t from = 0) {
    unsigned shown = 0;
    std::istringstream lines(log.substr(from));
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("[FPS] ");
        if (at != std::string::npos) shown += static_cast<unsigned>(strtoul(line.c_str() + at + 6, nullptr, 10));
    }
    return shown;
}

// The faults of a program's log but the time limit's report, the exit's
// total of unresolved calls and the calls of the slots the planted image
// leaves open (without the test program's
// traps such a call is a call of nothing, which the program reports and
// refuses: a gap, not a fault).
inline std::string program_faults(const PlantedGame& game, const std::string& log) {
    std::string faults;
    for (const std::string& fault : run_faults(log)) {
        // The orderly exit's total of unresolved calls counts the calls
        // reported one by one before it.
        bool gap = fault.find("[WATCHDOG]") != std::string::npos ||
                   fault.find("[ICALL] unresolved calls: ") != std::string::npos;
        for (const TrapSlot& trap : game.traps())
            gap |= fault.find("[ICALL] Failed to resolve VA " + hex(trap.code)) != std::string::npos;
        if (!gap) faults += fault + "\n";
    }
    return faults;
}

}  // namespace vavodo_game_test
