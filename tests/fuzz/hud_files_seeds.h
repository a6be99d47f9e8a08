// The HUD files target's input form and its seeds: one byte that picks the
// file the rest of the input becomes, from the builders the prompt and
// overlay picture tests use.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mods/hud/prompt_files.h"
#include "mods/hud/upgrade_file.h"

namespace vavodo_fuzz {

// The file, by the first byte modulo kHudInputs.
enum HudInput : uint8_t {
    kHudPromptPicture = 0,  // prompts/x1_lit_cross.bmp beside the program
    kHudIcon = 1,           // e3hud/fuzz.bmp beside the program
    kHudUpgrade = 2,        // UI/upgbigi.BFF in the game folder
    kHudInputs = 3,
};

inline std::string hud_seed(uint8_t choice, const std::string& bytes) { return std::string(1, char(choice)) + bytes; }

inline std::vector<std::string> hud_files_seeds() {
    using namespace vavodo_test;
    return {hud_seed(kHudPromptPicture, prompt_bmp(32, 32, prompt_ramp(32, 32), true)),
            hud_seed(kHudPromptPicture, prompt_bmp(32, 32, prompt_ramp(32, 32), false)),
            hud_seed(kHudPromptPicture, prompt_bmp(3, 2, prompt_ramp(3, 2), true, 32, 70)),
            hud_seed(kHudPromptPicture, prompt_bmp(5, 1, prompt_ramp(5, 1), true, 24)),
            hud_seed(kHudIcon, prompt_bmp(6, 4, prompt_ramp(6, 4), true)),
            hud_seed(kHudIcon, prompt_bmp(6, 4, prompt_ramp(6, 4), false, 32, 60)),
            hud_seed(kHudIcon, prompt_bmp(2, 3, prompt_ramp(2, 3), false, 24)),
            hud_seed(kHudUpgrade, upgrade_file()),
            hud_seed(kHudUpgrade, upgrade_file().substr(0, 5000))};
}

}  // namespace vavodo_fuzz
