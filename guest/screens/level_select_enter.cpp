// The level-select enter routine: music and area package by the screen
// left, the front-end assets loaded once per run, the cursor on the highest
// available place, the fade, the room sounds and the panels.
#include "guest/screens/front_end_assets.h"
#include "guest/screens/level_select.h"
#include "guest/screens/level_select_calls.h"

#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = LevelSelectScreen;

// Prepares the screen so that its frame routine can run from a known state. The screen just left
// decides the music call, whether the area package is loaded and whether the cursor survives. The
// place, level and panel fields are set before the later calls that refresh the map, the lists and
// the panels, so those calls find the new values.
constexpr uint32_t kSoundEngine = 0x006B4550;
constexpr uint32_t kRoom = 0x0049F440, kTextView = 0x00430BD0;
constexpr uint32_t kFadeSpeed = 0x00173D90, kStartFloat = 0x00173D9C;
constexpr uint32_t kPackageScreens = 0xE8C;  // screens 2, 3, 7, 9, 10 and 11
constexpr uint32_t kClassBytes = 0x000769A8, kClassCases = 0x00076DE4;
constexpr uint32_t kCodeBegin = 0x000768C0;
constexpr uint32_t kEnterRa = 0x000768C1;

const FrontEndAssetLoad kAssets = {
    kTextView, 0, 0, 0, false, kClassBytes, kClassCases, kCodeBegin,
};

}  // namespace

// ecx this; (previous screen id).
void sub_000768C0() {
    const uint32_t self = g_ecx, previous = vavodo_arg(0);
    vavodo_call_cdecl(sub_000D27F0, kEnterRa, {1});
    g_ecx = kSoundEngine;
    vavodo_call(sub_000EB440, kEnterRa + 1);
    bool package = false;
    if (previous == 4) {
        vavodo_call_cdecl(sub_000C32F0, kEnterRa + 2, {0, 0});
    } else if (previous == 6) {
        vavodo_call(sub_000C3030, kEnterRa + 3);
        vavodo_call(sub_000C35C0, kEnterRa + 11);
        vavodo_call_cdecl(sub_000C32F0, kEnterRa + 2, {1, 1});
        package = true;
    } else {
        // The bound keeps the shift within 32 bits. Screen 9 gives 0xE8C >> 9 = 7, whose low bit
        // is set, so the package loads; screen 8 gives 14 and it does not.
        vavodo_call_cdecl(sub_000C32F0, kEnterRa + 2, {0, 1});
        package = previous < 12 && (kPackageScreens >> previous & 1) != 0;
    }
    if (package) {
        vavodo_call(sub_000D1BC0, kEnterRa + 12);
        // The first argument is the answer the previous call left in eax, so no guest call may
        // come between the two.
        vavodo_call_cdecl(sub_000D3C00, kEnterRa + 13, {g_eax, 3});
    }
    // The frame clears this word when it leaves for screen 6, 7 or 11, which makes the next entry
    // load the assets again.
    if (rd32(FrontEndAssetSlots::kLoaded) == 0) load_front_end_assets(kAssets, kEnterRa + 42);
    // Coming from screen 5 or 11 keeps the old place and level; otherwise both are searched
    // afresh, downwards from place 12.
    if (previous != 5 && previous != 11) {
        wr32(self + S::kPlace, highest_available_place(self, kEnterRa + 9));
        wr32(self + S::kLevel, highest_available_place(self, kEnterRa + 9));
    }
    wr32(self + S::kStartFloat, rd32(kStartFloat));
    wr32(self + S::kPanelMode, 1);
    wr8(self + S::kLeaving, 0);
    wr32(self + 4, 0);
    wr32(self + S::kEnterWord, 0);
    wr32(self + S::kHeroSlot, 0);
    wr8(self + S::kStartKind, 0);
    g_ecx = self + S::kFirstList;
    vavodo_call(sub_000C9200, kEnterRa + 14);
    vavodo_call(sub_000E7940, kEnterRa + 15);
    const uint32_t fade = self + S::kFade;
    wr32(fade + ScreenFade::kSpeed, rd32(kFadeSpeed));
    // The frame takes input only in fade state 2, so starting in state 1 holds input off at first.
    wr32(fade + ScreenFade::kState, 1);
    wr32(fade + ScreenFade::kAmount, 0);
    g_ecx = fade;
    vavodo_call_args(sub_0003EBE0, kEnterRa + 16, {0, 0, 0});
    g_ecx = self;
    vavodo_call(sub_00074750, kEnterRa + 17);
    wr8(self + S::kEnterFlag, 0);
    vavodo_call_cdecl(sub_000C3640, kEnterRa + 18,
                      {2715, vavodo_bits(1.0f), 0, vavodo_bits(-1.0f), vavodo_bits(1.0f), 0});
    vavodo_call_cdecl(sub_000C3640, kEnterRa + 19,
                      {2716, vavodo_bits(1.0f), 0, vavodo_bits(1.0f), vavodo_bits(1.0f), 0});
    wr8(self + S::kTurning, 1);
    wr32(self + S::kHeroSound, 0xFFFFFFFFu);
    // Different heroes may satisfy the two questions: hero 1 with the last level and hero 3 with
    // the secret one is enough. The second is not asked when the first fails.
    const bool fourth = any_hero_beat_level(LevelSelectProgress::kLastLevel, kEnterRa + 10) &&
                        any_hero_beat_level(LevelSelectProgress::kSecretLevel, kEnterRa + 10);
    g_ecx = kRoom;
    vavodo_call_args(sub_000CA430, kEnterRa + 32, {3, fourth ? 1u : 0u});
    g_ecx = LevelSelectProgress::kElementArray;
    vavodo_call(sub_000CB880, kEnterRa + 33);
    g_ecx = self;
    vavodo_call(sub_00076440, kEnterRa + 34);
    for (uint32_t n = 40; n <= 44; n++) {
        g_ecx = LevelSelectProgress::kElementArray;
        vavodo_call_args(sub_000CB650, kEnterRa + 35, {n});
    }
    g_ecx = self + S::kSecondList;
    // Table 7 is also what the frame puts back when it returns to the map panel.
    vavodo_call_args(sub_000C9240, kEnterRa + 36, {7});
    wr8(self + S::kSecondShown, 0);
    g_ecx = self;
    vavodo_call(sub_00073C10, kEnterRa + 37);
    g_ecx = self;
    vavodo_call(sub_00073C60, kEnterRa + 38);
    vavodo_call(sub_000E32A0, kEnterRa + 39);
    g_ecx = kSoundEngine;
    vavodo_call(sub_000EC940, kEnterRa + 40);
    vavodo_call(sub_000C3610, kEnterRa + 41);
    vavodo_ret(4);
}
