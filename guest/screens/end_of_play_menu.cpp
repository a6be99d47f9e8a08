// One frame of the end-of-play menu: the stick and the up and down queries
// move through the end list, accept plays its sound to the end and then
// restarts the level or leaves it.
#include "guest/screens/menu_input.h"
#include "guest/screens/play_screen.h"

#include "guest/text/frontend_screen.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

using P = PlayScreen;

constexpr uint32_t kGamePaused = 0x004B8B84, kGameScaled = 0x004B8B8C;
constexpr uint32_t kRestart = 0, kLeave = 1;
constexpr uint32_t kPlayScreen = 6;

constexpr uint32_t kRa = 0x0007BFC1;  // placeholder return addresses, + the call's index

double stick(uint32_t query, uint32_t k) { return menu_stick(query, kRa + k); }
bool fires(uint32_t query, uint32_t k) { return menu_fires(query, kRa + k); }
uint32_t move_sound(uint32_t k) { return menu_sound(kRa + k); }

// The accept: the sound to its end, sounds and render reset, the lists
// hidden, the step requests answered, then the chosen item.
void choose(uint32_t self) {
    const uint32_t handle = move_sound(9);
    for (;;) {
        vavodo_call_cdecl(sub_000C36F0, kRa + 10, {handle});
        if ((g_eax & 0xFF) == 0) break;
        vavodo_call(sub_000C4090, kRa + 11);
        vavodo_call(sub_000E47D0, kRa + 12);
    }
    vavodo_call(sub_000C3030, kRa + 13);
    vavodo_call(sub_000C31B0, kRa + 14);
    vavodo_call(sub_000E0280, kRa + 15);
    wr8(self + P::kConfirmShown, 0);
    wr8(self + P::kPauseShown, 0);
    if (rd32(kGamePaused) != 0) vavodo_call(sub_000E35F0, kRa + 16);
    if (rd32(kGameScaled) != 0) vavodo_call(sub_000E3600, kRa + 17);
    g_ecx = self + P::kEndList;
    vavodo_call(sub_000D0560, kRa + 18);
    const uint32_t item = g_eax;
    if (item == kRestart) {
        vavodo_call_cdecl(sub_000D1C00, kRa + 20, {level_number(kRa + 19)});
        wr8(self + P::kFreshStart, 0);
        wr32(self + text::FrontEndScreen::kNextScreen, kPlayScreen);
    } else if (item == kLeave) {
        wr32(self + text::FrontEndScreen::kNextScreen, screen_after_leaving(kRa + 21));
    }
}

}  // namespace

// ecx this; al 1 when the menu is done.
void sub_0007BFC0_gen() {
    const uint32_t self = g_ecx;
    stick(kStickDiscarded, 0);
    const double a = stick(kStick, 1);
    const double threshold = rdf(kStickThreshold);
    bool moved = false;
    if (fires(kUp, 2) || a > threshold) {
        g_ecx = self + P::kEndList;
        vavodo_call(sub_000D0660, kRa + 3);
        moved = true;
    } else if (fires(kDown, 4) || a < threshold) {
        g_ecx = self + P::kEndList;
        vavodo_call(sub_000D05F0, kRa + 5);
        moved = true;
    }
    if (moved) {
        move_sound(6);
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }
    vavodo_call(sub_000E8460, kRa + 7);
    vavodo_call_cdecl(sub_000E8AA0, kRa + 8, {g_eax});
    if ((g_eax & 0xFF) == 0) {
        vavodo_set_al(0);
        vavodo_ret();
        return;
    }
    choose(self);
    vavodo_set_al(1);
    vavodo_ret();
}
