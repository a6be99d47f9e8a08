// StartScreen, the GameApp member at 0x4B60C8 that leads from power-on to
// the main menu or a first-run game: its fields, its fades' two moves and the
// string-table lookup its texts use.
#pragma once
#include <cstdint>

#include "guest/app/menu_panel.h"
#include "guest/app/string_text.h"
#include "guest/screens/screen_fade.h"
#include "runtime/vavodo.h"

namespace screens {

struct StartScreen {
    static constexpr uint32_t kVtable = 0x174064;
    static constexpr uint32_t kNextScreen = 0x004;
    static constexpr uint32_t kState = 0x010;        // i32: 0 choice, 1 save check, 2 save dialog, 3 notice, 4 film, 5 pause
    static constexpr uint32_t kDialog = 0x014;       // i32: save dialog 0..11
    static constexpr uint32_t kDialogNext = 0x018;   // i32: pending dialog, 12 = on to the notice
    static constexpr uint32_t kTimer = 0x01C;        // f32 seconds
    static constexpr uint32_t kDialogPanel = 0x020;  // MenuPanel
    static constexpr uint32_t kChoicePanel = 0x1F8;  // MenuPanel
    static constexpr uint32_t kFadeA = 0x3D0;        // ScreenFade of the notice, film and pause
    static constexpr uint32_t kFadeB = 0x3E0;        // ScreenFade of the save dialog
    static constexpr uint32_t kSavedStatus0 = 0x3F0, kSavedStatus1 = 0x3F4;
    static constexpr uint32_t kFirstRun = 0x3F8;     // u8: 0 = first run, a new game after the pause

    static constexpr int32_t kChoice = 0, kSaveCheck = 1, kSaveDialog = 2, kNotice = 3, kFilm = 4, kPause = 5;
    static constexpr int32_t kLeaveDialog = 12;
};

// A fade is in at state 2 and out at state 0.
constexpr uint32_t kFadeIsIn = 2, kFadeIsOut = 0;

using app::string_text;

}  // namespace screens
