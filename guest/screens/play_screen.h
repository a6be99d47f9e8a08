// PlayScreen: the front-end screen that runs a level (screen id 6, the
// application's member at +16016). It embeds the level scene, whose address
// is also kept in a guest global, and holds the pause, confirm and end lists,
// the screen's fade and the pause, end-of-play and debug bytes.
#pragma once
#include <cstdint>

#include "guest/screens/screen_fade.h"

namespace screens {

struct PlayScreen {
    static constexpr uint32_t kPreviousScreen = 0x08;   // i32: stored by the enter
    static constexpr uint32_t kConfirmShown = 0x0C;     // u8
    static constexpr uint32_t kScene = 0x10;            // LevelScene, 0x4820 bytes
    static constexpr uint32_t kSceneView = 0x20A0;      // the scene's view member
    static constexpr uint32_t kBackdropWord = 0x20A4;   // u32
    static constexpr uint32_t kOverlayMember = 0x20B8;  // object
    static constexpr uint32_t kSceneViewPass = 0x481D;  // u8: draw the scene's own view pass
    static constexpr uint32_t kSceneViewWord = 0x4820;  // u32: passed with that pass
    static constexpr uint32_t kPauseList = 0x4830;      // MenuList
    static constexpr uint32_t kConfirmList = 0x4A08;    // MenuList
    static constexpr uint32_t kEndList = 0x4BE0;        // MenuList
    static constexpr uint32_t kFade = 0x4DB8;           // ScreenFade
    static constexpr uint32_t kPauseGuard = 0x4DCC;     // i32: frames before the pause button is read
    static constexpr uint32_t kIntroFilm = 0x4DD4;      // u32: guest address of a film name, 0 none
    static constexpr uint32_t kOutroFilm = 0x4DD8;      // u32
    static constexpr uint32_t kPaused = 0x4DDC;         // u8
    static constexpr uint32_t kPauseShown = 0x4DDD;     // u8
    static constexpr uint32_t kEndShown = 0x4DDE;       // u8
    static constexpr uint32_t kHudHidden = 0x4DDF;      // u8: debug
    static constexpr uint32_t kSkipRenderMode = 0x4DE0; // u8: debug
    static constexpr uint32_t kFreshStart = 0x4DE1;     // u8
    static constexpr uint32_t kBytes = 0x4DF0;

    static constexpr uint32_t kVtable = 0x00173F74;
    static constexpr uint32_t kSceneAddress = 0x008D2484;  // u32: the embedded scene's address
};

}  // namespace screens
