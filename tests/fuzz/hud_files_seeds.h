// The HUD files target's input form and its seeds: one byte that picks the
// file (or texture) the rest of the input becomes, from the builders the prompt and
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
    kHudTexture = 3,        // a decoded game texture and the pickup list's text
    kHudInputs = 4,
};

// The texture input: a byte that picks the signature (modulo the list of the
// texture fuzz target), a byte that picks the size (even: the signature's own
// size, odd: 1 to 128 by 1 to 128 from the next two bytes), then the pickup
// list's text up to a NUL, then the texels (missing ones are zero).
inline std::string hud_texture_seed(uint8_t signature, uint8_t size, const std::string& list, uint8_t fill) {
    std::string s{char(kHudTexture), char(signature), char(size), char(7), char(9)};
    s += list;
    s += '\0';
    s += std::string(4096, char(fill));
    return s;
}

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
            hud_seed(kHudUpgrade, upgrade_file().substr(0, 5000)),
            hud_texture_seed(0, 0, "1A2B,0,FF00", char(0x80)),
            hud_texture_seed(3, 0, "G12", char(0xFF)),
            hud_texture_seed(7, 0, "", char(0xC0)),
            hud_texture_seed(12, 1, "71C950C7", char(0x40))};
}

}  // namespace vavodo_fuzz
