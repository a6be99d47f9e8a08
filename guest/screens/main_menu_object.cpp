// The main menu's object: constructor, init, enter and leave, the element
// texts, the selection moves and the title prompt's pulse.
#include "guest/app/string_text.h"
#include "guest/screens/front_end_assets.h"
#include "guest/screens/level_select.h"
#include "guest/screens/level_select_calls.h"
#include "guest/screens/main_menu.h"
#include "guest/screens/main_menu_calls.h"

#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = MainMenuScreen;
using E = MainMenuElements;
using app::MenuElement;

// Builds the main menu, fills its elements from templates, enters and leaves it, and handles the
// up and down moves. Enter does most of the work: it sets the music by the previous screen, loads
// the shared assets if they are absent, chooses the opening state, starts the fade and only then
// copies pictures and texts into the elements. The routines work through the guest's registers, so
// the object's address is taken from g_ecx before a call can change it, and answers are read from
// g_eax straight after the call.
constexpr uint32_t kSoundEngine = 0x006B4550;
constexpr uint32_t kFadeSpeed = 0x00173ECC, kIdleTime = 0x00173EDC, kPulsePeriod = 0x00173EE0;
constexpr uint32_t kPeriodFraction = 0x0018AC34, kOne = 0x0018AC38, kAlphaScale = 0x00170458;
constexpr uint32_t kZero = 0x0018AC58, kFrameTime = 0x004B8BA0;
constexpr uint32_t kTitleElement = 0x001B19E4, kLeftElements[] = {0x001B19A4, 0x001B19C4};
constexpr uint32_t kPackageScreens = 0x5CC;  // screens 2, 3, 6, 7, 8 and 10

constexpr uint32_t kEnterRa = 0x00079261, kLeaveRa = 0x00078F01;

const FrontEndAssetLoad kAssets = {
    0x004331A0, 0x004331A0, 0x004338B0, 0x001149F0, true, 0x0007931C, 0x00079758, 0x00079260,
};

// The cursor on entry s, then the highlight-move pair; or the bump.
void move_to(uint32_t self, int32_t s, uint32_t ra) {
    // Both callers check the range first, so s is 0 to 3 here. Entry 2 puts the cursor two steps
    // below kCursorTop.
    wr32(self + S::kItem, static_cast<uint32_t>(s));
    place_cursor(E::kCursorX, E::kCursorTop + E::kCursorStep * static_cast<uint32_t>(s), ra);
    sound_pair(2717, 2718, ra + 1);
}

// Screens 2, 3 and 5 pass 0 as the first argument of the last call, while 1, 6, 7 and 8 pass 1.
// From 6, sub_000C35C0 runs ahead of the other two. An id outside these, 4 for example, makes no
// call here.
void music_by_previous(uint32_t previous) {
    switch (previous) {
    case 2: case 3: case 5:
        vavodo_call(sub_000C3610, kEnterRa + 4);
        vavodo_call_cdecl(sub_000C32F0, kEnterRa + 5, {0, 1});
        break;
    case 1: case 7: case 8:
        vavodo_call(sub_000C3610, kEnterRa + 4);
        vavodo_call_cdecl(sub_000C32F0, kEnterRa + 5, {1, 1});
        break;
    case 6:
        vavodo_call(sub_000C35C0, kEnterRa + 6);
        vavodo_call(sub_000C3610, kEnterRa + 4);
        vavodo_call_cdecl(sub_000C32F0, kEnterRa + 5, {1, 1});
        break;
    default: break;
    }
}

void first_state(uint32_t self, uint32_t previous) {
    vavodo_call_cdecl(sub_000E3AF0, kEnterRa + 9, {E::kTitleTweak});
    // A nonzero answer outranks the previous screen: the confirm page opens even when coming from
    // 8, and neither the title element nor the cursor is touched.
    if (g_eax != 0) {
        wr32(self + S::kState, S::kConfirmPage);
    } else if (previous == 8) {
        wr32(self + S::kState, S::kTitle);
        show_element(kTitleElement, 1, kEnterRa + 10);
        restart_element(27, kEnterRa + 11);
    } else {
        wr32(self + S::kState, S::kMainList);
        show_element(kTitleElement, 0, kEnterRa + 10);
        restart_element(25, kEnterRa + 11);
        place_cursor(E::kCursorX, E::kCursorTop, kEnterRa + 12);
        sound_pair(2717, 2718, kEnterRa + 13);
    }
}

}  // namespace

// ecx this; eax this. The screen base, the menu's vtable, the list reset.
void sub_00079210() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_0006DE80, 0x00079211);
    wr32(self, S::kVtable);
    g_ecx = self + S::kList;
    vavodo_call(sub_000D0450, 0x00079212);
    g_eax = self;
    vavodo_ret();
}

// ecx this. Both element groups from their templates, twice, as the game
// does; the fade's state cleared.
void sub_00078DD0() {
    const uint32_t self = g_ecx;
    for (uint32_t pass = 0; pass < 2; pass++) {
        vavodo_call_cdecl(sub_000C88A0, 0x00078DD1 + 2 * pass, {E::kTemplatesA, E::kGroupA, E::kCountA, MenuElement::kBytes});
        vavodo_call_cdecl(sub_000C88A0, 0x00078DD2 + 2 * pass, {E::kTemplatesB, E::kGroupB, E::kCountB, MenuElement::kBytes});
    }
    wr32(self + S::kFade + ScreenFade::kState, 0);
    vavodo_ret();
}

// The element pictures and texts.
void sub_00078E40() {
    // The picture values are copied, not the slot addresses, so the assets have to be loaded
    // before this runs, and a later reload needs another call.
    wr32(E::a(0) + MenuElement::kPicture, rd32(FrontEndAssetSlots::at(22)));
    wr32(E::a(1) + MenuElement::kPicture, rd32(FrontEndAssetSlots::at(23)));
    wr32(E::a(2) + MenuElement::kPicture, rd32(FrontEndAssetSlots::at(25)));
    const struct {
        uint32_t element, id;
    } texts[] = {{E::a(3), 2},  {E::a(4), 4},  {E::a(5), 39}, {E::a(6), 40}, {E::a(7), 41},
                 {E::b(0), 16}, {E::b(1), 17}, {E::b(2), 18}, {E::b(3), 161}};
    uint32_t ra = 0x00078E41;
    for (const auto& t : texts) wr32(t.element + MenuElement::kText, app::string_text(t.id, ra++));
    vavodo_ret();
}

// ecx this; (previous screen id): pops 4.
void sub_00079260() {
    const uint32_t self = g_ecx, previous = vavodo_arg(0);
    vavodo_call_cdecl(sub_000D27F0, kEnterRa, {1});
    g_ecx = kSoundEngine;
    vavodo_call(sub_000EB440, kEnterRa + 1);
    // The bound keeps the shift below the word's 32 bits for a large id. With previous 6, 0x5CC >>
    // 6 is 0x17, odd, so the block runs; with 5 it is 0x2E, even, and the block is skipped.
    if (previous < 11 && ((kPackageScreens >> previous) & 1) != 0) {
        vavodo_call(sub_000D1BC0, kEnterRa + 2);
        vavodo_call_cdecl(sub_000D3C00, kEnterRa + 3, {g_eax, 3});
        vavodo_call_cdecl(sub_000C3180, kEnterRa + 7, {1});
    }
    music_by_previous(previous);
    if (rd32(FrontEndAssetSlots::kLoaded) == 0) load_front_end_assets(kAssets, kEnterRa + 30);
    g_ecx = LevelSelectProgress::kElementArray;
    vavodo_call(sub_000CB7E0, kEnterRa + 8);
    // Stored before first_state, which puts the cursor at the top when it opens the main list;
    // item and cursor have to agree.
    wr32(self + S::kItem, 0);
    first_state(self, previous);
    const uint32_t fade = self + S::kFade;
    wr32(fade + ScreenFade::kSpeed, rd32(kFadeSpeed));
    wr32(fade + ScreenFade::kState, 1);
    wr32(fade + ScreenFade::kAmount, 0);
    g_ecx = fade;
    vavodo_call_args(sub_0003EBE0, kEnterRa + 15, {0, 0, 0});
    vavodo_call(sub_000E32A0, kEnterRa + 16);
    wr32(self + S::kIdle, rd32(kIdleTime));
    wr32(self + 4, 0);
    vavodo_call(sub_00078E40, kEnterRa + 17);
    // From 0 the first pulse step wraps to just under one period, which starts the prompt near
    // full alpha.
    wr32(self + S::kPulse, 0);
    wr32(self + S::kConfirmSound, 0);
    g_ecx = self + S::kList;
    vavodo_call_args(sub_000C9240, kEnterRa + 18, {0});
    wr8(self + S::kListShown, 0);
    vavodo_call(sub_000E7940, kEnterRa + 19);
    g_ecx = kSoundEngine;
    vavodo_call(sub_000EC940, kEnterRa + 20);
    g_ecx = self;
    vavodo_call(sub_00079870, kEnterRa + 21);
    vavodo_ret(4);
}

// ecx this. The loading screen for the screens that load, then the two
// elements the menu leaves behind hidden.
void sub_00078F00() {
    const uint32_t next = rd32(g_ecx + 4);
    if (next == 6) vavodo_call(sub_000C4010, kLeaveRa);
    if (next == 3 || next == 5 || next == 6) vavodo_call_cdecl(sub_000E7340, kLeaveRa + 1, {1});
    show_element(kLeftElements[0], 0, kLeaveRa + 2);
    show_element(kLeftElements[1], 0, kLeaveRa + 3);
    vavodo_ret();
}

// ecx this.
void sub_000790F0() {
    const uint32_t self = g_ecx;
    const int32_t s = static_cast<int32_t>(rd32(self + S::kItem));
    if (s != 0)
        move_to(self, s - 1, 0x000790F1);
    else
        sound(2709, 0, 0x000790F3);
    vavodo_ret();
}

// ecx this.
void sub_00079180_gen() {
    const uint32_t self = g_ecx;
    const int32_t s = static_cast<int32_t>(rd32(self + S::kItem));
    // Entries run from 0 to 3 without wrapping, so a move down from 3 leaves the item and cursor
    // alone and only plays the sound.
    if (s < 3)
        move_to(self, s + 1, 0x00079181);
    else
        sound(2709, 0, 0x00079183);
    vavodo_ret();
}

// ecx this. The prompt's alpha falls to 0 at half the period and rises
// again; the timer wraps by one period when it runs out.
void sub_00079060() {
    const uint32_t self = g_ecx;
    const double period = rdf(kPulsePeriod);
    double t = static_cast<double>(rdf(self + S::kPulse)) - rdf(kFrameTime);
    if (t <= rdf(kZero)) t += period;
    wrf(self + S::kPulse, vavodo_f32(t));
    // Read back after the store, so the alpha comes from the same rounded float that the next step
    // starts from.
    t = rdf(self + S::kPulse);
    // The turning point of the pulse. With a period of 2 and a fraction of 0.5, m is 1: t = 1.5
    // gives 0.5, t = 1 gives 0 and t = 0.5 gives 0.5 again. The two ends, t = 2 and t = 0, both
    // give 1, so the wrap doesn't show.
    const double m = rdf(kPeriodFraction) * period;
    const double a = t > m ? (t - m) / m : rdf(kOne) - t / m;
    vavodo_fpush(rdf(kAlphaScale) * a);
    vavodo_call(sub_000FF7BC, 0x00079061);
    // Offset 3 is the colour's top byte in little-endian order, so only the alpha changes and the
    // other three bytes keep their values.
    wr8(E::a(4) + MenuElement::kColour + 3, static_cast<uint8_t>(g_eax));
    vavodo_ret();
}
