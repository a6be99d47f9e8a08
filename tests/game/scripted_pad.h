// A scripted pad for one run of the planted game.
#pragma once
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "runtime/env.h"

namespace vavodo_game_test {

// The new game on the game's clock (the title is up from about 6.3 s): START
// claims the first port and leaves the title (the stick stays at rest, as a
// player's may: the claimed port is kept whatever it did); A takes the main
// list's first item, a new game, and A again its preselected difficulty.
inline constexpr char kNewGameScript[] =
    "7000 START\n"
    "7700 A\n"
    "8300 A\n";

// From play: START a second into play (the level's package opened and its
// loading finished, kLoadingFinishMs), then the pause list's second item (leaving the level, asked in the confirm list
// with "no" preselected), up to "yes" and A.
inline constexpr char kLeavePlayScript[] =
    "lv_c00b+6040 START\n"
    "lv_c00b+6640 DOWN lv_c00b+7240 A\n"
    "lv_c00b+7840 UP lv_c00b+8440 A\n";

// Switches of one run, taken away again after it.
class RunSwitches {
public:
    using Settings = std::vector<std::pair<const char*, std::string>>;
    explicit RunSwitches(const Settings& settings) {
        for (const auto& [name, value] : settings) {
            mk_setenv(name, value.c_str());
            names_.push_back(name);
        }
    }
    ~RunSwitches() {
        for (const char* name : names_) mk_setenv(name, nullptr);
    }
    RunSwitches(const RunSwitches&) = delete;
    RunSwitches& operator=(const RunSwitches&) = delete;

private:
    std::vector<const char*> names_;
};

// The script written into the folder and its switches: the pad clock is
// the game's, whose frames are of a fixed length. The menus' stick-to-d-pad
// rewrite stays on: its full pushes are the raw ends the planted stick
// scale reads as exactly one, which the game's range check waits for.
inline RunSwitches::Settings pad_script_switches(const std::filesystem::path& folder, const std::string& script) {
    const std::filesystem::path file = folder / "pad_script.txt";
    std::ofstream(file) << script;
    return {{"VAVODO_PAD_SCRIPT", file.string()},
            {"VAVODO_PAD_SCRIPT_RAW", "1"},
            {"VAVODO_PAD_GAMETIME", "1"},
            {"MK_FAKE_FRAME_MS", "20"}};
}

// In play: the left stick pushed fully up from a second into play (after
// the loading's finish), for 2.4 s (six presses of 400 ms, 120 frames of 20
// ms), then let go.
inline constexpr char kWalkScript[] =
    "lv_c00b+6040 LSU lv_c00b+6440 LSU lv_c00b+6840 LSU\n"
    "lv_c00b+7240 LSU lv_c00b+7640 LSU lv_c00b+8040 LSU\n";
inline constexpr uint32_t kWalkFrames = 120;
// The same walk with the stick fully left, fully right, and pushed up and left at once
// (each axis at its end: the game's stick reading shortens it to its
// circle).
inline constexpr char kWalkLeftScript[] =
    "lv_c00b+6040 LSL lv_c00b+6440 LSL lv_c00b+6840 LSL\n"
    "lv_c00b+7240 LSL lv_c00b+7640 LSL lv_c00b+8040 LSL\n";
inline constexpr char kWalkRightScript[] =
    "lv_c00b+6040 LSR lv_c00b+6440 LSR lv_c00b+6840 LSR\n"
    "lv_c00b+7240 LSR lv_c00b+7640 LSR lv_c00b+8040 LSR\n";
inline constexpr char kWalkUpLeftScript[] =
    "lv_c00b+6040 LSU lv_c00b+6040 LSL lv_c00b+6440 LSU lv_c00b+6440 LSL lv_c00b+6840 LSU lv_c00b+6840 LSL\n"
    "lv_c00b+7240 LSU lv_c00b+7240 LSL lv_c00b+7640 LSU lv_c00b+7640 LSL lv_c00b+8040 LSU lv_c00b+8040 LSL\n";

// A longer walk: the stick pushed `push` (a script control, "LSU" say) in
// `presses` presses of 400 ms from `from_ms` after the level's package was
// opened, then let go.
inline std::string held_push_script(const char* push, uint32_t from_ms, uint32_t presses) {
    std::string script;
    for (uint32_t k = 0; k < presses; k++)
        script += "lv_c00b+" + std::to_string(from_ms + 400 * k) + " " + push + "\n";
    return script;
}

// `script` with each of its times after the level's package moved `ms`
// later.
inline std::string later(const std::string& script, uint32_t ms) {
    static const std::string kAnchor = "lv_c00b+";
    std::string moved;
    size_t from = 0;
    for (size_t at = script.find(kAnchor); at != std::string::npos; at = script.find(kAnchor, from)) {
        const size_t digits = at + kAnchor.size();
        size_t end = digits;
        while (end < script.size() && std::isdigit(static_cast<unsigned char>(script[end]))) end++;
        moved += script.substr(from, digits - from) + std::to_string(std::stoul(script.substr(digits, end - digits)) + ms);
        from = end;
    }
    return moved + script.substr(from);
}

// The pad clock's time the level's loading finish takes after the level's
// package was opened, 0x00170448 holding the image's 5: its wait of five
// game seconds and the frame step before it, on 20 ms frames.
inline constexpr uint32_t kLoadingFinishMs = 5040;

// The level-end switch's value that ends level 0 as won (the level-end
// function's code 1, as a level's script ends it) after three seconds of
// play.
inline constexpr char kLevelWonAt[] = "150,1";

// From the won level: the results screen's page once its tally has run
// out, its question to save with "yes" preselected, and on the save screen
// (a fade of a sixth of a second, then the slot list): slot 0, up to "yes"
// over its "no", the save; the saved message acknowledged.
inline constexpr char kSaveScript[] =
    "lv_c00b+6000 A lv_c00b+7000 A\n"
    "lv_c00b+9000 A lv_c00b+9600 UP lv_c00b+10200 A\n"
    "lv_c00b+12000 A\n";

// From the title: START as for a new game, then the main list's second
// item, the load-game screen.
inline constexpr char kLoadGameScript[] =
    "7000 START\n"
    "7700 DOWN 8100 A\n";

// From play: START pauses a second into play (after the loading's finish),
// B leaves the pause again.
inline constexpr char kPauseAndResumeScript[] =
    "lv_c00b+6040 START\n"
    "lv_c00b+6640 B\n";

// On the main menu entered `from_ms` after the level's package was opened,
// whose list opens on its first item: down to its seventh, Exit, a press
// every 400 ms, and A a second after the last end the program.
inline std::string exit_from_the_main_menu_script(uint32_t from_ms) {
    std::string script;
    for (uint32_t k = 0; k < 6; k++) script += "lv_c00b+" + std::to_string(from_ms + 400 * k) + " DOWN\n";
    return script + "lv_c00b+" + std::to_string(from_ms + 3000) + " A\n";
}

// The script's switches for one run, taken away again after it.
class ScriptedPad {
public:
    ScriptedPad(const std::filesystem::path& folder, const std::string& script)
        : switches_(pad_script_switches(folder, script)) {}

private:
    RunSwitches switches_;
};

}  // namespace vavodo_game_test
