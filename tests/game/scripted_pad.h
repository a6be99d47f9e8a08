// A scripted pad for one run of the planted game.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/env.h"

namespace vavodo_game_test {

// The new game on the game's clock (the title is up from about 6.3 s): START
// claims the first port and leaves the title; while the title fades out the
// left stick goes to each end alone (a diagonal push is shortened to the
// stick's circle, and "LSR0" lets go of the horizontal axis); A takes the
// main list's first item, a new game, and A again its preselected
// difficulty.
inline constexpr char kNewGameScript[] =
    "7000 START 7000 LSL 7040 LSR 7080 LSR0 7080 LSU 7120 LSD\n"
    "7700 A\n"
    "8300 A\n";

// From play: START a second after the level's package was opened, then the
// pause list's second item (leaving the level, asked in the confirm list
// with "no" preselected), up to "yes" and A.
inline constexpr char kLeavePlayScript[] =
    "lv_c00b+1000 START\n"
    "lv_c00b+1600 DOWN lv_c00b+2200 A\n"
    "lv_c00b+2800 UP lv_c00b+3400 A\n";

// In play: the left stick pushed fully up from a second after the level's
// package was opened, for 2.4 s (six presses of 400 ms, 120 frames of 20
// ms), then let go.
inline constexpr char kWalkScript[] =
    "lv_c00b+1000 LSU lv_c00b+1400 LSU lv_c00b+1800 LSU\n"
    "lv_c00b+2200 LSU lv_c00b+2600 LSU lv_c00b+3000 LSU\n";
inline constexpr uint32_t kWalkFrames = 120;

// The script's switches for one run, taken away again after it: the pad
// clock is the game's, whose frames are of a fixed length. The menus'
// stick-to-d-pad rewrite stays on: its full pushes are the raw ends the
// planted stick scale reads as exactly one, which the game's range check
// waits for.
class ScriptedPad {
public:
    ScriptedPad(const std::filesystem::path& folder, const std::string& script) {
        const std::filesystem::path file = folder / "pad_script.txt";
        std::ofstream(file) << script;
        mk_setenv("VAVODO_PAD_SCRIPT", file.string().c_str());
        mk_setenv("VAVODO_PAD_SCRIPT_RAW", "1");
        mk_setenv("VAVODO_PAD_GAMETIME", "1");
        mk_setenv("MK_FAKE_FRAME_MS", "20");
    }
    ~ScriptedPad() {
        for (const char* name : {"VAVODO_PAD_SCRIPT", "VAVODO_PAD_SCRIPT_RAW", "VAVODO_PAD_GAMETIME", "MK_FAKE_FRAME_MS"})
            mk_setenv(name, nullptr);
    }
};

}  // namespace vavodo_game_test
