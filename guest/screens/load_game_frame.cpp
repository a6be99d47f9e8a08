// The load-game screen's frame: the fade gate, the leave once the confirm
// sound has ended, the input of the slot list and of the message and read
// states, then the draw.
#include "guest/screens/frame_work.h"
#include "guest/screens/load_game_screen.h"
#include "guest/screens/menu_input.h"
#include "guest/screens/save_game_input.h"
#include "guest/screens/screen_fade.h"
#include "guest/screens/slot_list_elements.h"
#include "runtime/vavodo.h"

using screens::LoadGameGlobals;
using screens::LoadGameScreen;
using screens::ScreenFade;

namespace {

// Base of the return addresses handed to the calls. Each helper gets a base plus its own offsets,
// spaced so the ranges stay apart: input starts at +9 and reaches +82, leave starts at +90, draw
// at +96. A new call needs a free offset.
const uint32_t kRa = 0x00078761;
const uint32_t kFrameTime = 0x4B8BA0;        // float seconds
const uint32_t kRetrySeconds = 0x173E80;     // float
const uint32_t kTweakName = 0x173EA8, kSaveFileName = 0x173EB8;
const uint32_t kStateCases = 0x78DB0;
const uint32_t kCaseAccept = 0x78822, kCaseOpenFile = 0x78839, kCaseReadSaves = 0x788A8;
const uint32_t kHeldButton = 13;
const uint32_t kLeaveLoads = 0x52;           // next ids 1, 4 and 6 start the loading screen
const uint32_t kSoundBack = 2705, kSoundHeld = 2708, kSoundEdge = 2709;
const uint32_t kSoundAcceptL = 2713, kSoundAcceptR = 2714, kSoundMoveL = 2717, kSoundMoveR = 2718;

uint32_t world_answer(uint32_t screen, uint32_t ra) {
    vavodo_call_cdecl(sub_000D3BA0, ra, {rd32(screen + LoadGameScreen::kVariant)});
    return g_eax;
}

// The new state is acted on by the next frame's input. State 5 also comes through here, although
// the draw shows list A only for states 1 to 4 and above 6.
void show_message(uint32_t screen, uint32_t state, uint32_t ra) {
    wr32(screen + LoadGameScreen::kState, state);
    g_ecx = screen;
    vavodo_call(sub_000781E0, ra);
}

// While the byte is set the frame skips input, and the draw that follows in this same frame
// already shows list B.
void open_held_list(uint32_t screen, uint32_t ra) {
    vavodo_call_cdecl(sub_000C3680, ra, {kSoundHeld, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0, 1});
    wr8(screen + LoadGameScreen::kListBHeld, 1);
}

// State 3 ends input at once, since that needs state 2. Callers store a nonzero next id as well;
// with id 0 the frame would answer the finished fade with a new fade-in.
void fade_out(uint32_t screen) {
    wr32(screen + LoadGameScreen::kFade + ScreenFade::kState, 3);
    wr32(screen + LoadGameScreen::kFade + ScreenFade::kAmount, vavodo_bits(1.0f));
}

void leave_back(uint32_t screen, uint32_t ra) {
    screens::slot_screen_sound(kSoundBack, 0.0f, ra);
    wr32(screen + LoadGameScreen::kNextId, 4);
    fade_out(screen);
    vavodo_call(sub_000C35E0, ra + 1);
}

// Without a list: the tweak byte when the tweak is set on the variant
// screen, else the world's answer once the pad is ready picks the state.
void accept_without_list(uint32_t screen, uint32_t ra) {
    screens::slot_screen_sound_pair(kSoundAcceptL, kSoundAcceptR, ra);
    vavodo_call_cdecl(sub_000E3AF0, ra + 2, {kTweakName});
    const bool taken = g_eax != 0 && rd32(screen + LoadGameScreen::kVariant) == 1;
    wr8(screen + LoadGameScreen::kTweakTaken, taken ? 1 : 0);
    if (taken) {
        show_message(screen, 5, ra + 3);
        return;
    }
    // Both loops poll inside this one frame, so nothing is drawn until the unit is ready. The do
    // loop polls at least once before its first test.
    do vavodo_call(sub_000E47D0, ra + 4);
    while (!screens::unit_ready(ra + 5));
    vavodo_call(sub_000E47D0, ra + 6);
    for (;;) {
        vavodo_call(sub_000E47D0, ra + 7);
        if (!screens::unit_ready(ra + 8)) continue;
        const uint32_t r = world_answer(screen, ra + 9);
        // Answers 2 and 3 give state 1 and answer 1 gives state 2. Any other answer, 0 included,
        // keeps state 5 and sets the countdown, so the saves are read only after that wait. The
        // float is copied as raw bits.
        uint32_t state = 5;
        if (r == 2 || r == 3)
            state = 1;
        else if (r == 1)
            state = 2;
        else
            wr32(screen + LoadGameScreen::kCountdown, rd32(kRetrySeconds));
        show_message(screen, state, ra + 10);
        return;
    }
}

// Row s picked: its save file read and loaded into the progress, its
// options applied, then off to the level select or the first level.
void load_row(uint32_t screen, uint32_t s, uint32_t ra) {
    // On failure only the state changes: no next id and no fade, so the player stays on this
    // screen with message state 3.
    vavodo_call_cdecl(sub_000D0B90, ra, {s});
    if (g_eax == 0) {
        show_message(screen, 3, ra + 1);
        return;
    }
    // The handle is kept because leave() holds the screen until this sound has ended.
    wr32(screen + LoadGameScreen::kLoopSound, screens::slot_screen_sound_pair(kSoundAcceptL, kSoundAcceptR, ra + 2));
    // A row number is not a slot number: the row's slot byte is looked up here, while sub_000D0B90
    // and sub_000782A0 take the row itself.
    vavodo_call_cdecl(sub_000D2000, ra + 4, {rd8(screen + LoadGameScreen::kRowSlots + s)});
    g_ecx = screen;
    vavodo_call_args(sub_000782A0, ra + 5, {s});
    // Id 6 needs the first query to answer 0 and the second to answer 1; every other pair of
    // answers keeps id 1.
    uint32_t next = 1;
    vavodo_call_cdecl(sub_000D2420, ra + 6, {1, 1});
    if ((g_eax & 0xFF) == 0) {
        vavodo_call_cdecl(sub_000D2420, ra + 7, {0, 1});
        if ((g_eax & 0xFF) == 1) {
            vavodo_call_cdecl(sub_000D2300, ra + 8, {1});
            vavodo_call_cdecl(sub_000D1C00, ra + 9, {1});
            next = 6;
        }
    }
    wr32(screen + LoadGameScreen::kNextId, next);
    fade_out(screen);
}

void move_cursor(uint32_t s, uint32_t ra) {
    screens::place_slot_cursor(LoadGameGlobals::kFirstRow, LoadGameGlobals::kRowStep, s, ra);
    screens::slot_screen_sound_pair(kSoundMoveL, kSoundMoveR, ra + 2);
}

// The tests form one else-if chain, so a frame carries out at most one action, and an earlier test
// wins over a later one.
void slot_list_input(uint32_t screen, double v, double c, uint32_t ra) {
    const uint32_t s = rd32(screen + LoadGameScreen::kSelected);
    const int32_t n = static_cast<int32_t>(rd32(screen + LoadGameScreen::kRowCount));
    if (screens::menu_fires(screens::kUp, ra) || v > c) {
        // The list does not wrap: at row 0 only the edge sound plays and the selection stays.
        if (s == 0) {
            screens::slot_screen_sound(kSoundEdge, 0.0f, ra + 1);
        } else {
            wr32(screen + LoadGameScreen::kSelected, s - 1);
            move_cursor(s - 1, ra + 2);
        }
    } else if (screens::menu_fires(screens::kDown, ra + 6) || v < c) {
        // The signed compare also covers an empty list. With n = 3 and s = 2, 3 >= 3 plays the
        // edge sound; with n = 0 and s = 0, 1 >= 0 does the same.
        if (static_cast<int32_t>(s) + 1 >= n) {
            screens::slot_screen_sound(kSoundEdge, 0.0f, ra + 7);
        } else {
            wr32(screen + LoadGameScreen::kSelected, s + 1);
            move_cursor(s + 1, ra + 8);
        }
    } else if (screens::button_fires(sub_000E8960, kHeldButton, ra + 12)) {
        open_held_list(screen, ra + 13);
    } else if (screens::port_query(sub_000E8A20, ra + 14)) {
        leave_back(screen, ra + 16);
    } else if (screens::port_query(sub_000E8AA0, ra + 18)) {
        load_row(screen, s, ra + 20);
    } else if (screens::unit_ready(ra + 30) && rd8(screen + LoadGameScreen::kTweakTaken) == 0) {
        vavodo_call(sub_000E47D0, ra + 31);
        // A nonzero answer drops the list: mode 0 sends the next accept to accept_without_list
        // instead of load_row. A set tweak byte keeps this check from running.
        if (world_answer(screen, ra + 32) != 0) {
            wr32(screen + LoadGameScreen::kState, 0);
            wr32(screen + LoadGameScreen::kMode, 0);
        }
    }
}

// The read state: a countdown, then every saved game read into the slot
// table and the list built, or the read failure shown.
void read_saves(uint32_t screen, double c, uint32_t ra) {
    vavodo_call(sub_000D3BA0, ra);
    if (g_eax != 0) {
        show_message(screen, 3, ra + 1);
    } else if (rdf(screen + LoadGameScreen::kCountdown) > c) {
        // The state is left alone while time remains, so the next frame comes back here. The
        // subtraction is done in double and rounded to float once, on the store.
        const double left = static_cast<double>(rdf(screen + LoadGameScreen::kCountdown)) - rdf(kFrameTime);
        wrf(screen + LoadGameScreen::kCountdown, static_cast<float>(left));
    } else {
        // State 0 goes in before the read so that the failure branch's state 3 is the last one
        // written.
        wr32(screen + LoadGameScreen::kState, 0);
        vavodo_call_cdecl(sub_000D1260, ra + 2, {1});
        if (g_eax != 0) {
            g_ecx = screen;
            vavodo_call(sub_00078370, ra + 3);
        } else {
            show_message(screen, 3, ra + 4);
        }
    }
    vavodo_call(sub_000D0B30, ra + 5);
}

void open_save_file(uint32_t screen, uint32_t ra) {
    const uint32_t s = rd32(screen + LoadGameScreen::kSelected);
    vavodo_call(sub_000D0B30, ra);
    // Two steps with separate failures: the first failing gives state 4, the second state 3. Only
    // when both succeed does state 6 follow, which shows no message.
    vavodo_call_cdecl(sub_000D0B50, ra + 1, {kSaveFileName, s});
    if (g_eax == 0) {
        show_message(screen, 4, ra + 2);
        return;
    }
    vavodo_call_cdecl(sub_000D0B70, ra + 3, {kSaveFileName, s});
    if (g_eax == 0)
        show_message(screen, 3, ra + 4);
    else
        wr32(screen + LoadGameScreen::kState, 6);
}

void input(uint32_t screen, uint32_t ra) {
    screens::menu_stick(screens::kStickDiscarded, ra);
    const double v = screens::menu_stick(screens::kStick, ra + 1);
    const double c = rdf(screens::kStickThreshold);
    const uint32_t state = rd32(screen + LoadGameScreen::kState);
    const uint32_t mode = rd32(screen + LoadGameScreen::kMode);
    if (state == 0) {
        if (mode == 1) {
            slot_list_input(screen, v, c, ra + 2);
        } else if (mode == 0) {
            if (screens::button_fires(sub_000E8960, kHeldButton, ra + 40))
                open_held_list(screen, ra + 41);
            else if (screens::port_query(sub_000E8A20, ra + 42))
                leave_back(screen, ra + 44);
            else if (screens::port_query(sub_000E8AA0, ra + 46))
                accept_without_list(screen, ra + 48);
        }
        return;
    }
    // State 0 has returned above, so the subtraction cannot wrap here. States 1 to 6 use table
    // words 0 to 5; state 5, for example, reads the word at 0x78DB0 + 16. Higher states take no
    // input.
    if (state - 1 >= 6) return;
    const uint32_t target = rd32(kStateCases + 4 * (state - 1));
    switch (target) {
    case kCaseAccept:
        if (screens::port_query(sub_000E8AA0, ra + 60)) wr32(screen + LoadGameScreen::kState, 0);
        break;
    case kCaseOpenFile: open_save_file(screen, ra + 62); break;
    case kCaseReadSaves: read_saves(screen, c, ra + 67); break;
    // A table word that matches no known case is called as a routine with the screen in ecx, and
    // the frame goes on to its draw afterwards.
    default: g_ecx = screen; vavodo_icall(target, ra + 73); break;
    }
}

void draw(uint32_t screen, uint32_t ra) {
    g_ecx = screen;
    vavodo_call(sub_00078100, ra);
    // ecx is loaded again before each call because a callee may change it, as sub_00078170 does.
    // The fade call follows the elements and lists it applies to.
    g_ecx = screen;
    vavodo_call(sub_00078170, ra + 1);
    g_ecx = screen + LoadGameScreen::kFade;
    vavodo_call(sub_0003ECD0, ra + 2);
    vavodo_call(sub_000E0280, ra + 3);
}

// Leaving for the next id once the confirm sound has ended; false while
// it still plays.
bool leave(uint32_t screen, uint32_t next, uint32_t ra) {
    vavodo_call_cdecl(sub_000C36F0, ra, {rd32(screen + LoadGameScreen::kLoopSound)});
    if ((g_eax & 0xFF) != 0) return false;
    // draw() ends with this same call, but the leaving frame skips draw(), so it is made here.
    vavodo_call(sub_000E0280, ra + 1);
    if (next != 4) vavodo_call(sub_000C4010, ra + 2);
    // The bound comes first because shifting a 32-bit value by 32 or more is undefined. For id 4,
    // 0x52 >> 4 is 5, whose low bit is set; for id 2 it is 20, whose low bit is clear.
    if (next < 32 && ((kLeaveLoads >> next) & 1) != 0) {
        vavodo_call(sub_000E08D0, ra + 3);
        vavodo_call(sub_000E6AE0, ra + 4);
        vavodo_call_cdecl(sub_000E7340, ra + 5, {1});
    }
    return true;
}

}  // namespace

// ecx screen: one frame; al 1 once the screen has left.
void sub_00078760() {
    const uint32_t screen = g_ecx;
    const uint32_t fade = screen + LoadGameScreen::kFade;
    wr8(LoadGameGlobals::kAudioFadeEnded, 0);
    screens::frame_work({0, 0, 0}, kRa);
    vavodo_call(sub_000E47D0, kRa + 5);
    bool released = screens::button_fires(sub_000E8510, kHeldButton, kRa + 6);
    if (!released) {
        vavodo_call(sub_000E8360, kRa + 7);
        released = g_eax == 0;
    }
    // Cleared ahead of the input test, so the frame that sees the release can already take input.
    if (released) wr8(screen + LoadGameScreen::kListBHeld, 0);
    g_ecx = fade;
    vavodo_call_args(sub_0003EC40, kRa + 8, {rd32(kFrameTime)});
    // Read after the fade has advanced, so a fade that finishes in this frame is acted on now.
    const uint32_t fade_state = rd32(fade + ScreenFade::kState);
    if (fade_state == 2 && rd8(screen + LoadGameScreen::kListBHeld) == 0) {
        input(screen, kRa + 9);
    } else if (fade_state == 0) {
        const uint32_t next = rd32(screen + LoadGameScreen::kNextId);
        // Without a next id a finished fade starts again from amount 0 instead of leaving.
        if (next == 0) {
            wr32(fade + ScreenFade::kState, 1);
            wr32(fade + ScreenFade::kAmount, 0);
        } else if (leave(screen, next, kRa + 90)) {
            // Only al carries the answer; the upper bits of eax are kept. Returning here skips the
            // draw.
            g_eax = (g_eax & 0xFFFFFF00u) | 1;
            vavodo_ret();
            return;
        }
    }
    draw(screen, kRa + 96);
    g_eax = g_eax & 0xFFFFFF00u;
    vavodo_ret();
}
