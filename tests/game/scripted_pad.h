// A scripted pad for one run of the planted game.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/env.h"

namespace vavodo_game_test {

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
