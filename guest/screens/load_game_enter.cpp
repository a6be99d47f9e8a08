// The load-game screen's enter: the front-end package and its pictures,
// the element texts, the fade-in, and state 5 so the first frames read the
// saved games.
#include "guest/screens/load_game_screen.h"
#include "guest/screens/screen_assets.h"
#include "runtime/vavodo.h"

using screens::LoadGameElements;
using screens::LoadGameScreen;

namespace {

const uint32_t kSaveFiles = 0x6B9AC0;
const uint32_t kMainMenu = 4;
const uint32_t kPackageWord = 0x1AC914, kPackageKind = 3;
const uint32_t kFadeSpeed = 0x173E70;
const uint32_t kFadeState = 0, kFadeAmount = 4, kFadeSpeedField = 8;
const uint32_t kInformationTable = 6;

const screens::ScreenAssets kAssets = {0x432010, 0x432720, false, 0x1149E0, true, LoadGameElements::kFirst, 70, 53};

}  // namespace

// ecx screen; (previous screen id): pops 4.
void sub_00078510() {
    // Both are read before anything is called, because g_ecx is reused below to pass other objects
    // to the callees.
    const uint32_t screen = g_ecx, previous = vavodo_arg(0);
    wr32(screen + LoadGameScreen::kVariant, 0);
    wr32(screen + LoadGameScreen::kMode, 0);
    wr32(screen + LoadGameScreen::kState, 5);
    wr32(screen + LoadGameScreen::kNextId, 0);
    wr8(screen + LoadGameScreen::kTweakTaken, 0);
    // Only an arrival from screen 4 runs this block. Of the answer just the low byte counts: when
    // it is 0, sub_000C3610 is called as well.
    if (previous == kMainMenu) {
        g_ecx = kSaveFiles;
        vavodo_call(sub_000EFB50, 0x00078511);
        if ((g_eax & 0xFF) == 0) vavodo_call(sub_000C3610, 0x00078512);
        vavodo_call_cdecl(sub_000C32F0, 0x00078513, {0, 1});
    }
    vavodo_call_cdecl(sub_000D3C00, 0x00078514, {rd32(kPackageWord), kPackageKind});
    screens::load_screen_assets(kAssets, 0x00078515);
    screens::set_up_screen_elements(kAssets, 0x0007851F);
    // The frame code reads the countdown as a float, and zero bits are 0.0f, so no retry time from
    // an earlier visit carries over.
    wr32(screen + LoadGameScreen::kCountdown, 0);
    wr32(screen + LoadGameScreen::kSelected, 0);
    wr32(screen + LoadGameScreen::kRowCount, 0);
    wr32(screen + LoadGameScreen::kLoopSound, 0);
    vavodo_call(sub_000E7940, 0x00078524);
    const uint32_t fade = screen + LoadGameScreen::kFade;
    wr32(fade + kFadeSpeedField, rd32(kFadeSpeed));
    // The frame takes input only in fade state 2, so starting at state 1 with amount 0 keeps the
    // pad ignored until the fade-in has finished.
    wr32(fade + kFadeState, 1);
    wr32(fade + kFadeAmount, 0);
    g_ecx = fade;
    vavodo_call_args(sub_0003EBE0, 0x00078525, {0, 0, 0});
    vavodo_call(sub_000E32A0, 0x00078526);
    g_ecx = screen + LoadGameScreen::kListB;
    vavodo_call_args(sub_000C9240, 0x00078527, {kInformationTable});
    // A byte left set would make the frame skip input and the draw show list B.
    wr8(screen + LoadGameScreen::kListBHeld, 0);
    vavodo_ret(4);
}
