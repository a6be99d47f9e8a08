// OptionsScreen: the sound, switch, vibration and difficulty settings (the
// application's member at +14968, screen id 5). Every setting takes effect
// at once through its owner; the screen shows them by reading them back.
#pragma once
#include <cstdint>

#include "guest/app/menu_element.h"
#include "guest/screens/screen_fade.h"

namespace screens {

struct OptionsScreen {
    static constexpr uint32_t kReturnTo = 0x08;    // i32: the screen cancel goes back to
    static constexpr uint32_t kFade = 0x10;        // ScreenFade
    static constexpr uint32_t kPage = 0x20;        // i32: the rows are shown and edited only on page 0
    static constexpr uint32_t kRow = 0x24;         // i32: 0..5
    static constexpr uint32_t kInGame = 0x28;      // u8: entered from play
    static constexpr uint32_t kList = 0x2C;        // MenuList
    static constexpr uint32_t kListShown = 0x204;  // u8
    static constexpr uint32_t kBytes = 0x208;

    static constexpr uint32_t kVtable = 0x00173F50;
    static constexpr uint32_t kAddress = 0x004B0AC8;
    static constexpr uint32_t kRows = 6;
};

// The 45 elements, the eight picture slots enter fills and the looping
// sample sounds played while the options are open in game.
struct OptionsElements {
    static constexpr uint32_t kFirst = 0x004338B8, kCount = 45, kTemplates = 0x001AD580;
    static constexpr uint32_t kPictures = 0x004AB478, kPictureCount = 8;
    static constexpr uint32_t kSamples[2] = {0x00435F64, 0x00435F68};
    static constexpr uint32_t kSampleWords = 0x001AFC30;  // the fourth start word of each sample
    static constexpr uint32_t kSwitch = 0x004ACF98;       // u8: row 3
    static constexpr uint32_t kLabel = 27;                // labels 27..32, one per row

    static constexpr uint32_t at(uint32_t k) { return kFirst + app::MenuElement::kBytes * k; }
    static constexpr uint32_t picture(uint32_t slot) { return kPictures + 4 * slot; }
};

}  // namespace screens
