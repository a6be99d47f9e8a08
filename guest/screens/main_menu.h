// MainMenuScreen: the game's title and main menu (the application's member
// at +14436, screen id 4): the title with its pulsing prompt, the main list,
// a confirm page and the difficulty choice of a new game.
#pragma once
#include <cstdint>

#include "guest/app/menu_element.h"
#include "guest/screens/screen_fade.h"

namespace screens {

struct MainMenuScreen {
    static constexpr uint32_t kState = 0x10;        // i32: one of the states below
    static constexpr uint32_t kItem = 0x14;         // i32: main-list entry, 0..3 (hooks add more)
    static constexpr uint32_t kDifficulty = 0x18;   // i32: 0..2
    static constexpr uint32_t kList = 0x1C;         // MenuList
    static constexpr uint32_t kListShown = 0x1F4;   // u8
    static constexpr uint32_t kConfirmSound = 0x1F8;  // u32: handle of the difficulty's select sound
    static constexpr uint32_t kIdle = 0x1FC;        // f32: seconds until the attract film
    static constexpr uint32_t kPulse = 0x200;       // f32: the title prompt's pulse timer
    static constexpr uint32_t kFade = 0x204;        // ScreenFade
    static constexpr uint32_t kBytes = 0x214;

    static constexpr uint32_t kVtable = 0x00173EF0;
    static constexpr uint32_t kAddress = 0x004B08B4;

    enum State : uint32_t { kMainList = 0, kTitle = 1, kConfirmPage = 2, kChoosing = 3 };
};

// The menu's two element groups: A0 the confirm page's picture, A1 and A4
// the title (A4 the pulsing prompt), A5..A7 the difficulties; B0..B3 the
// main-list entries.
struct MainMenuElements {
    static constexpr uint32_t kGroupA = 0x00432728, kCountA = 8, kTemplatesA = 0x001AC978;
    static constexpr uint32_t kGroupB = 0x00432E08, kCountB = 4, kTemplatesB = 0x001AD058;
    static constexpr uint32_t kEntryColour = 0xFF28364E, kHighlightColour = 0xFF9FD2F0;
    static constexpr uint32_t kTitleTweak = 0x00173EE4;  // the confirm page's tweak name
    static constexpr uint32_t kCursor = 26, kCursorX = 320, kCursorTop = 260, kCursorStep = 28;

    static constexpr uint32_t a(uint32_t k) { return kGroupA + app::MenuElement::kBytes * k; }
    static constexpr uint32_t b(uint32_t k) { return kGroupB + app::MenuElement::kBytes * k; }
};

}  // namespace screens
