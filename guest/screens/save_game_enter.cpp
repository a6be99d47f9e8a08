// The save game screen's enter: idle page, the front-end package and its
// pictures, the element texts, the fade-in and the popup list.
#include "guest/screens/save_game_screen.h"
#include "guest/screens/screen_assets.h"
#include "runtime/vavodo.h"

using screens::SaveGameElements;
using screens::SaveGameGlobals;
using screens::SaveGameScreen;

namespace {

// Resets the screen record and its shared globals, loads what the screen shows, then starts the
// fade from amount zero. The package call comes first, then the asset load, then the element
// set-up, the last two working from the same asset record. The per-frame code picks up from the
// fields left here: it takes no input until the fade reaches state 2, and the nonzero state is
// then served before page 0.
const uint32_t kPackageWord = 0x1B092C, kPackageKind = 3;
const uint32_t kSaveStarted = 0x436FCC;  // byte
const uint32_t kIdlePage = 11;
const uint32_t kFadeSpeed = 0x174008;
const uint32_t kFadeState = 0, kFadeAmount = 4, kFadeSpeedField = 8;
const uint32_t kPopupTable = 4;

const screens::ScreenAssets kAssets = {0x436FF0, 0x437700, true, 0x114A00, false, SaveGameElements::kFirst, 69, 54};

}  // namespace

// ecx screen; (previous screen id): pops 4.
void sub_0007D460() {
    const uint32_t screen = g_ecx, previous = vavodo_arg(0);
    wr8(SaveGameGlobals::kMusicStarted, 0);
    wr32(screen + SaveGameScreen::kPrevious, previous);
    wr32(screen + SaveGameScreen::kMode, 0);
    wr32(SaveGameGlobals::kSlotCount, 0);
    wr32(screen + SaveGameScreen::kPage, 0);
    wr8(kSaveStarted, 0);
    wr32(screen + SaveGameScreen::kNextId, 0);
    // The value goes into the state field, while the page stays 0. State 11 selects entry 10 of
    // the frame's handler table, so the prompt of page 0 gets no input until a handler brings the
    // state back to 0.
    wr32(screen + SaveGameScreen::kState, kIdlePage);
    vavodo_call(sub_000C3340, 0x0007D461);
    wr8(screen + SaveGameScreen::kUnitCheck, 0);
    vavodo_call_cdecl(sub_000D3C00, 0x0007D462, {rd32(kPackageWord), kPackageKind});
    screens::load_screen_assets(kAssets, 0x0007D463);
    screens::set_up_screen_elements(kAssets, 0x0007D46D);
    wr32(screen + SaveGameScreen::kMinimumTime, 0);
    wr32(screen + SaveGameScreen::kSelected, 0);
    wr32(screen + SaveGameScreen::kConfirmSound, 0);
    vavodo_call(sub_000E7940, 0x0007D472);
    const uint32_t fade = screen + SaveGameScreen::kFade;
    wr32(fade + kFadeState, 1);
    wr32(fade + kFadeAmount, 0);
    wr32(fade + kFadeSpeedField, rd32(kFadeSpeed));
    g_ecx = fade;
    vavodo_call_args(sub_0003EBE0, 0x0007D473, {0, 0, 0});
    vavodo_call(sub_000E32A0, 0x0007D474);
    g_ecx = screen + SaveGameScreen::kPopup;
    vavodo_call_args(sub_000C9240, 0x0007D475, {kPopupTable});
    wr8(screen + SaveGameScreen::kPopupShown, 0);
    vavodo_ret(4);
}
