// One frame of the paused play screen: the cheat actions (leave, main menu,
// level won), the key guard that swallows their buttons, and the pause and
// confirm lists (resume, options, screen 10, quit through the confirm list).
#include "guest/screens/menu_input.h"
#include "guest/screens/play_screen.h"

#include "guest/text/frontend_screen.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

using P = PlayScreen;

// Runs one frame of the paused play screen and answers in al whether the screen is over. The cheat
// actions are looked at first, then the key guard, the confirm list and the pause list, and at
// most one of these last three handles a frame. They share shown-flags, a fade and a next-screen
// id in the screen object; the play frame reads the flags and the fade. There are two ways out: al
// 1 ends the screen at once, while a fade-out answers 0 and leaves the play frame to end the
// screen when the fade state reaches 0.
constexpr uint32_t kLeaveAction = 0x0043C5C4, kWonAction = 0x0043C5C5, kMenuAction = 0x0043C5C6;
constexpr uint32_t kKeyGuard = 0x0043C5C7;
constexpr uint32_t kFixedStep = 0x004B8B80, kGamePaused = 0x004B8B84, kGameScaled = 0x004B8B8C;
constexpr uint32_t kHookLevelWon = 2;
constexpr uint32_t kGuardedButtons[] = {2, 3, 4, 5, 11, 12, 13, 14};
constexpr uint32_t kResumeButton = 1, kResumeOther = 11;
constexpr uint32_t kFadingOut = 3, kHeroExtras = 184;
constexpr uint32_t kOptions = 5, kScreen10 = 10, kMainMenu = 4, kPlayScreen = 6, kScreen2 = 2, kWon = 9;
constexpr uint32_t kLastLevelBefore13 = 12, kLevel13 = 13, kHero4 = 4;
constexpr uint32_t kItemOptions = 0, kItemQuit = 1, kItemScreen10 = 2, kConfirmYes = 0, kConfirmNo = 1;

constexpr uint32_t kRa = 0x0007B951;  // placeholder return addresses, + the call's index

void done(bool d) {
    vavodo_set_al(d ? 1 : 0);
    vavodo_ret();
}

void next_screen(uint32_t self, uint32_t id) { wr32(self + text::FrontEndScreen::kNextScreen, id); }

void fade_out(uint32_t self) {
    wr32(self + P::kFade + ScreenFade::kState, kFadingOut);
    wrf(self + P::kFade + ScreenFade::kAmount, 1.0f);
}

// Only the low byte of eax counts as the answer, so the upper bits are masked off before the test.
bool pressed(uint32_t port, uint32_t button, uint32_t ra) {
    vavodo_call_cdecl(sub_000E8960, ra, {port, button});
    return (g_eax & 0xFF) != 0;
}

// The menu sound heard out before the screen changes.
void chosen_sound() {
    menu_sound(kRa + 40);
    vavodo_call(sub_000C4090, kRa + 41);
    vavodo_call(sub_000E47D0, kRa + 42);
    vavodo_call(sub_000C4090, kRa + 43);
    vavodo_call(sub_000E47D0, kRa + 44);
    vavodo_call(sub_000C4090, kRa + 45);
}

// The two stick reads, then up or down on the list; true when it moved.
bool moved(uint32_t list) {
    menu_stick(kStickDiscarded, kRa + 30);
    const double v = menu_stick(kStick, kRa + 31);
    const double zero = rdf(kStickThreshold);
    // Up is tested first, so when both directions are asked for in one frame the list gets only
    // the up call. A true result makes both lists skip their accept and cancel tests for that
    // frame.
    if (menu_fires(kUp, kRa + 32) || v > zero) {
        g_ecx = list;
        vavodo_call(sub_000D0660, kRa + 33);
    } else if (menu_fires(kDown, kRa + 34) || v < zero) {
        g_ecx = list;
        vavodo_call(sub_000D05F0, kRa + 35);
    } else {
        return false;
    }
    menu_sound(kRa + 36);
    return true;
}

uint32_t selected(uint32_t list) {
    g_ecx = list;
    vavodo_call(sub_000D0560, kRa + 37);
    return g_eax;
}

// The cancel and confirm queries read the primary port themselves; they are
// passed port 0 like the routine's other pad queries.
bool cancel_query(uint32_t ra) {
    vavodo_call_cdecl(sub_000E8A20, ra, {0});
    return (g_eax & 0xFF) != 0;
}

// Level 12 leads straight to 13 on the play screen. Level 13 with answer 4 from sub_000D2310 goes
// to screen 2 and sets no level. Otherwise the level goes up by one and screen 9 follows: level 5
// sets 6.
void level_won(uint32_t self) {
    vavodo_call(sub_000E0280, kRa + 10);
    vavodo_call(sub_000E47D0, kRa + 11);
    vavodo_call(sub_00098EE0, kRa + 12);
    // The per-hero hook is told 2, as the frame update tells it for a level
    // the world reports won.
    g_ecx = g_eax + kHeroExtras;
    vavodo_call_args(sub_0009D3B0, kRa + 13, {kHookLevelWon});
    const uint32_t level = level_number(kRa + 14);
    if (level == kLastLevelBefore13) {
        vavodo_call_cdecl(sub_000D1C00, kRa + 15, {kLevel13});
        next_screen(self, kPlayScreen);
    } else {
        bool last = false;
        if (level == kLevel13) {
            vavodo_call(sub_000D2310, kRa + 16);
            last = g_eax == kHero4;
        }
        if (last) {
            next_screen(self, kScreen2);
        } else {
            vavodo_call_cdecl(sub_000D1C00, kRa + 17, {level + 1});
            next_screen(self, kWon);
        }
    }
    // Either word may be nonzero here, and each has its own call to answer it. The paused and
    // shown flags are cleared after that, because the caller returns 1 at once and the play frame
    // then leaves without reaching its own clearing of them.
    if (rd32(kGamePaused) != 0) vavodo_call(sub_000E35F0, kRa + 18);
    if (rd32(kGameScaled) != 0) vavodo_call(sub_000E3600, kRa + 19);
    wr8(self + P::kPaused, 0);
    vavodo_call(sub_000C35C0, kRa + 20);
    wr8(self + P::kPauseShown, 0);
    wr8(self + P::kConfirmShown, 0);
}

bool pause_list(uint32_t self) {
    if (moved(self + P::kPauseList)) return false;
    vavodo_call(sub_000E8460, kRa + 50);
    if (pressed(g_eax, kAccept, kRa + 51)) {
        chosen_sound();
        const uint32_t item = selected(self + P::kPauseList);
        // These two items end the screen without a fade: the id is set first, then true goes back
        // through done as al 1.
        if (item == kItemOptions || item == kItemScreen10) {
            next_screen(self, item == kItemOptions ? kOptions : kScreen10);
            vavodo_call(sub_000E0280, kRa + 52);
            return true;
        }
        if (item == kItemQuit) {
            // kPauseShown stays set under the confirm list. The confirm flag is tested first, for
            // input here and for drawing in the play frame, so clearing it alone brings the pause
            // list back. The argument 1 is the number of kConfirmNo; enter_pause passes 0 for the
            // pause list.
            wr8(self + P::kConfirmShown, 1);
            g_ecx = self + P::kConfirmList;
            vavodo_call_args(sub_000D0570, kRa + 53, {1});
        }
        return false;
    }
    if (cancel_query(kRa + 54) || pressed(0, kResumeButton, kRa + 55)) {
        g_ecx = self;
        vavodo_call(sub_0007B850, kRa + 56);
    }
    return false;
}

void confirm_list(uint32_t self) {
    if (moved(self + P::kConfirmList)) return;
    if (cancel_query(kRa + 60)) {
        menu_sound(kRa + 61);
        wr8(self + P::kConfirmShown, 0);
        return;
    }
    vavodo_call_cdecl(sub_000E8AA0, kRa + 62, {0});
    if ((g_eax & 0xFF) == 0) return;
    chosen_sound();
    const uint32_t item = selected(self + P::kConfirmList);
    if (item == kConfirmYes) {
        vavodo_call(sub_000C3030, kRa + 63);
        vavodo_call(sub_000E35F0, kRa + 64);
        if (rd32(kFixedStep) != 0) vavodo_call(sub_000E3610, kRa + 65);
        // The screen isn't over yet. The play frame steps this fade each frame and leaves for the
        // id set here once the state is 0, clearing both shown flags then.
        fade_out(self);
        next_screen(self, screen_after_leaving(kRa + 66));
    } else if (item == kConfirmNo) {
        wr8(self + P::kConfirmShown, 0);
        wr8(self + P::kPauseShown, 1);
    }
}

}  // namespace

// ecx this; al 1 when the play screen is done (its next screen set).
void sub_0007B950_gen() {
    const uint32_t self = g_ecx;
    vavodo_call(sub_000C5B50, kRa + 0);
    const bool code = (g_eax & 0xFF) != 0;
    // An open confirm list shuts the cheat actions out. With the guard set, the return below comes
    // before the guard's poll, so the guard keeps its value for this frame.
    if (code && rd8(self + P::kConfirmShown) == 0) {
        if (rd8(kKeyGuard) != 0) return done(false);
        if (rd8(kLeaveAction) != 0) {
            vavodo_call(sub_000E35F0, kRa + 1);
            vavodo_call(sub_000C3030, kRa + 2);
            // Leave and main menu only start the fade and then fall through to the tests below;
            // level won is the one action that returns 1 directly.
            fade_out(self);
            next_screen(self, screen_after_leaving(kRa + 3));
        } else if (rd8(kMenuAction) != 0) {
            vavodo_call(sub_000C35E0, kRa + 5);
            vavodo_call(sub_000E35F0, kRa + 6);
            fade_out(self);
            next_screen(self, kMainMenu);
        } else if (rd8(kWonAction) != 0) {
            level_won(self);
            return done(true);
        }
    }
    if (rd8(kKeyGuard) != 0) {
        bool fired = false;
        // One firing button is enough to keep the guard, so the loop stops there. The guard drops
        // on the first frame in which none of the eight fires, and that frame still returns before
        // the lists, so they get input from the next frame on.
        for (uint32_t i = 0; i < sizeof kGuardedButtons / sizeof kGuardedButtons[0] && !fired; i++)
            fired = menu_fires(kGuardedButtons[i], kRa + 80 + i);
        wr8(kKeyGuard, fired ? 1 : 0);
        return done(false);
    }
    if (rd8(self + P::kConfirmShown) != 0) {
        confirm_list(self);
        return done(false);
    }
    if (rd8(self + P::kPauseShown) != 0) return done(pause_list(self));
    // Paused with neither list shown, which can happen because enter_pause sets kPaused even when
    // it doesn't show the list. Either button clears kPaused here.
    if (pressed(0, kResumeButton, kRa + 70) || pressed(0, kResumeOther, kRa + 71)) {
        vavodo_call(sub_000C35C0, kRa + 72);
        vavodo_call(sub_000E35F0, kRa + 73);
        wr8(self + P::kPaused, 0);
    }
    done(false);
}
