// The load-game screen's enter: the front-end package and its pictures,
// the element texts, the fade-in, and state 5 so the first frames read the
// saved games.
#include "guest/screens/load_game_screen.h"
#include "runtime/vavodo.h"

using screens::LoadGameElements;
using screens::LoadGameGlobals;
using screens::LoadGameScreen;

namespace {

const uint32_t kSaveFiles = 0x6B9AC0;
const uint32_t kMainMenu = 4;
const uint32_t kPackageWord = 0x1AC914, kPackageKind = 3;
const uint32_t kResources = 0x4AB630, kResourceCount = 18;
const uint32_t kViewObject = 0x432010, kViewGuard = 0x432720, kViewExit = 0x1149E0;
const uint32_t kRoomView = 0x49F4C0;
const uint32_t kSceneObject = 0x4B8328, kResourceLookup = 0x2C;
const uint32_t kPictureCode = 350, kElementFileCode = 700;
const uint32_t kStringTable = 0x3A7B44;
const uint32_t kFadeSpeed = 0x173E70;
const uint32_t kPicture = 0xB8, kText = 0x34;
const uint32_t kFadeState = 0, kFadeAmount = 4, kFadeSpeedField = 8;
const uint32_t kInformationTable = 6;

uint32_t query(vavodo_fn f, uint32_t i, uint32_t ra) {
    vavodo_call_cdecl(f, ra, {i, kPackageKind});
    return g_eax;
}

uint32_t text(uint32_t id, uint32_t ra) {
    g_ecx = kStringTable;
    vavodo_call_args(sub_0003FA60, ra, {id});
    return g_eax;
}

// The package's picture handles by value and its element file.
void load_resources(uint32_t ra) {
    for (uint32_t i = 0;; i++) {
        vavodo_call_cdecl(sub_000D3A10, ra, {kPackageKind});
        if (static_cast<int32_t>(i) >= static_cast<int32_t>(g_eax)) break;
        const uint32_t name = query(sub_000D3BB0, i, ra + 1);
        const uint32_t value = query(sub_000D3B00, i, ra + 2);
        const uint32_t code = query(sub_000D3B50, i, ra + 3);
        if (code == kPictureCode) {
            vavodo_vcall_args(rd32(kSceneObject), kResourceLookup, ra + 4, {name, 0, 0});
            if (value < kResourceCount)
                wr32(kResources + 4 * value, g_eax);
            else
                VAVODO_LOG_ONCE("[SCREEN] load game: picture value %u beyond the 18 resource words\n", value);
        } else if (code == kElementFileCode) {
            g_ecx = kViewObject;
            vavodo_call_args(sub_000CAE90, ra + 5, {0, 0, 0});
            g_ecx = LoadGameGlobals::kElementArray;
            vavodo_call_args(sub_000CB0B0, ra + 6, {name, kViewObject});
        }
    }
}

}  // namespace

// ecx screen; (previous screen id): pops 4.
void sub_00078510() {
    const uint32_t screen = g_ecx, previous = vavodo_arg(0);
    wr32(screen + LoadGameScreen::kVariant, 0);
    wr32(screen + LoadGameScreen::kMode, 0);
    wr32(screen + LoadGameScreen::kState, 5);
    wr32(screen + LoadGameScreen::kNextId, 0);
    wr8(screen + LoadGameScreen::kTweakTaken, 0);
    if (previous == kMainMenu) {
        g_ecx = kSaveFiles;
        vavodo_call(sub_000EFB50, 0x00078511);
        if ((g_eax & 0xFF) == 0) vavodo_call(sub_000C3610, 0x00078512);
        vavodo_call_cdecl(sub_000C32F0, 0x00078513, {0, 1});
    }
    vavodo_call_cdecl(sub_000D3C00, 0x00078514, {rd32(kPackageWord), kPackageKind});
    for (uint32_t k = 0; k < kResourceCount; k++) wr32(kResources + 4 * k, 0);
    if ((rd32(kViewGuard) & 1) == 0) {
        wr32(kViewGuard, rd32(kViewGuard) | 1);
        g_ecx = kViewObject;
        vavodo_call(sub_000CB060, 0x00078515);
        vavodo_call_cdecl(sub_000FFECB, 0x00078516, {kViewExit});
    }
    g_ecx = kRoomView;
    vavodo_call_args(sub_000CAE90, 0x00078517, {0, 0, 0});
    load_resources(0x00078518);

    wr32(LoadGameElements::element(0) + kPicture, rd32(kResources));
    wr32(LoadGameElements::element(1) + kText, text(70, 0x0007851F));
    wr32(LoadGameElements::element(2) + kPicture, rd32(kResources + 12));
    wr32(LoadGameElements::element(3) + kText, text(53, 0x00078520));
    wr32(LoadGameElements::element(14) + kText, text(2, 0x00078521));
    g_ecx = LoadGameGlobals::kElementArray;
    vavodo_call(sub_000CB7E0, 0x00078522);
    for (uint32_t k = 34; k <= 38; k++) {
        g_ecx = LoadGameGlobals::kElementArray;
        vavodo_call_args(sub_000CB4C0, 0x00078523, {k});
    }
    wr32(screen + LoadGameScreen::kCountdown, 0);
    wr32(screen + LoadGameScreen::kSelected, 0);
    wr32(screen + LoadGameScreen::kRowCount, 0);
    wr32(screen + LoadGameScreen::kLoopSound, 0);
    vavodo_call(sub_000E7940, 0x00078524);
    const uint32_t fade = screen + LoadGameScreen::kFade;
    wr32(fade + kFadeSpeedField, rd32(kFadeSpeed));
    wr32(fade + kFadeState, 1);
    wr32(fade + kFadeAmount, 0);
    g_ecx = fade;
    vavodo_call_args(sub_0003EBE0, 0x00078525, {0, 0, 0});
    vavodo_call(sub_000E32A0, 0x00078526);
    g_ecx = screen + LoadGameScreen::kListB;
    vavodo_call_args(sub_000C9240, 0x00078527, {kInformationTable});
    wr8(screen + LoadGameScreen::kListBHeld, 0);
    vavodo_ret(4);
}
