// The main menu's frame: the front-end frame skeleton around a small state
// machine (title, main list, confirm page, difficulty choice), the idle
// timer with the attract film, the new game with the chosen difficulty and
// the hand-over to the other screens.
#include <cstddef>

#include "guest/screens/frame_work.h"
#include "guest/screens/level_select.h"
#include "guest/screens/main_menu.h"
#include "guest/screens/main_menu_calls.h"
#include "guest/screens/menu_input.h"

#include "mods/mods_calls.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = MainMenuScreen;
using E = MainMenuElements;

// Helpers that make several calls take a base and count up from it, so a caller passes the index
// of the helper's first call.
constexpr uint32_t kRa = 0x000799A1;  // placeholder return addresses, + the call's index

constexpr uint32_t kFrameTime = 0x004B8BA0, kFrameSeconds = 0x004B8BC0;
constexpr uint32_t kZero = 0x0018AC58, kIdleTime = 0x00173EDC, kFilm = 0x00173F04;
constexpr uint32_t kTitleElement = 0x001B19E4, kChoiceElement = 0x001B19A4;
constexpr uint32_t kControllerLost = 0x004338B4, kPrimaryPort = 0x001CB8B4;
constexpr uint32_t kConfirmPicture = 0x004327E0, kConfirmSlot = 0x004AB2D0;

constexpr uint32_t kInputCases = 0x0007A2BC, kItemCases = 0x0007A2CC, kFadeCases = 0x0007A2DC;
// Blocks by state 0..3 (items 0..3 for the item table), as the code lists them.
constexpr uint32_t kInputBlocks[] = {0x00079E04, 0x00079B20, 0x00079A66, 0x00079BBB};
constexpr uint32_t kItemBlocks[] = {0x00079EC4, 0x00079ED6, 0x00079EE4, 0x00079EF2};
constexpr uint32_t kFadeBlocks[] = {0x0007A12E, 0x0007A086, 0x00079FA9, 0x00079FDF};

constexpr uint32_t kLeft = 4, kRight = 5, kHold = 13, kListTable = 0, kChoiceTable = 11;
constexpr uint32_t kChoiceY = 394, kChoiceX[] = {132, 320, 508};

// What a handler leaves the frame to do: draw and end the frame, only end
// it, return 0 or 1 at once, or jump to a table word.
enum class Next { kDraw, kFrameEnd, kNotDone, kDone, kJump };

// Carried by reference from sub_000799A0 through update to the handlers. The screen address is
// kept here because g_ecx is overwritten by nearly every guest call.
struct Frame {
    uint32_t self;
    float across, along;  // the stick values, kept as the guest keeps its two locals
    uint32_t jump;        // the table word of Next::kJump
};

// Tests the low byte of g_eax alone, for guest routines that answer in al; whatever is left in the
// upper three bytes must not turn a no into a yes.
bool al() { return (g_eax & 0xFF) != 0; }

// The case a table word names, -1 for a word that is none of them.
int32_t block_of(const uint32_t (&blocks)[4], uint32_t word) {
    for (int32_t k = 0; k < 4; k++)
        if (blocks[k] == word) return k;
    return -1;
}

bool pressed(uint32_t button, uint32_t ra) {
    vavodo_call_cdecl(sub_000E8960, ra, {0, button});
    return al();
}

bool fires(uint32_t button, uint32_t ra) {
    vavodo_call_cdecl(sub_000E89B0, ra, {0, button, kRepeatFirst, kRepeatNext});
    return al();
}

// Two guest calls: the answer of the first is the argument of the second, so no other guest call
// may come between them. Uses ra and ra + 1. back() works the same way with another second
// routine.
bool accept(uint32_t ra) {
    vavodo_call(sub_000E8460, ra);
    vavodo_call_cdecl(sub_000E8AA0, ra + 1, {g_eax});
    return al();
}

bool back(uint32_t ra) {
    vavodo_call(sub_000E8460, ra);
    vavodo_call_cdecl(sub_000E8A20, ra + 1, {g_eax});
    return al();
}

// The stick value against the game's zero; NaN is neither side.
bool above(float v) { return v > rdf(kZero); }
bool below(float v) { return v < rdf(kZero); }

void fade_out(uint32_t self) { start_fade_out(self + S::kFade); }
void fade_in(uint32_t self) { start_fade_in(self + S::kFade); }

void on_self(void (*f)(), uint32_t self, uint32_t ra) {
    g_ecx = self;
    vavodo_call(f, ra);
}

// Copied as a raw 32-bit word, so the float's bits arrive unchanged.
void reset_idle(uint32_t self) { wr32(self + S::kIdle, rd32(kIdleTime)); }

void show_list(uint32_t self, uint32_t ra) {
    // The arguments are 32-bit words, so the two 1.0 floats go in as their bit patterns.
    vavodo_call_cdecl(sub_000C3680, ra, {2708, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0, 1});
    // While this byte is set, update skips the input handlers, and with them the idle countdown.
    // It is cleared at the start of sub_000799A0 or in frame_end.
    wr8(self + S::kListShown, 1);
}

void build_list(uint32_t self, uint32_t table, uint32_t ra) {
    g_ecx = self + S::kList;
    vavodo_call_args(sub_000C9240, ra, {table});
}

// The idle timer's test: run out, the screen fades out towards the film.
void idle_test(uint32_t self) {
    // The timer is left at or below zero on purpose: list_faded and title_faded read it again once
    // the screen is dark, to tell a fade towards the film from one the player asked for. Code that
    // fades out for another reason from these two states must reset the timer first.
    if (rdf(self + S::kIdle) <= rdf(kZero)) {
        fade_out(self);
        vavodo_call(sub_000C35E0, kRa + 20);
    }
}

// Any new press starts the timer again, otherwise it counts down.
void idle_step(uint32_t self) {
    // Here the whole of g_eax counts, not just al.
    vavodo_call(sub_000E84D0, kRa + 21);
    if (g_eax != 0)
        reset_idle(self);
    else
        wrf(self + S::kIdle, vavodo_f32(static_cast<double>(rdf(self + S::kIdle)) - rdf(kFrameTime)));
    idle_test(self);
}

void place_choice(uint32_t self, uint32_t ra) {
    const uint32_t selection = rd32(self + S::kDifficulty);
    // The selection is unsigned here, so 0 gives 132, 1 gives 320, and 2 or anything larger gives
    // 508; the index can't leave the array.
    const uint32_t x = kChoiceX[selection < 2 ? selection : 2];
    // The hook gets the selection and the stock x, and its answer is the x that is used.
    place_cursor(static_cast<uint32_t>(mk_diff_swoosh_x(static_cast<int32_t>(selection), static_cast<int32_t>(x))),
                 kChoiceY, ra);
    sound_pair(2717, 2718, ra + 1);
}

void back_to_the_list(uint32_t self, uint32_t ra) {
    wr32(self + S::kState, S::kMainList);
    fade_in(self);
    restart_element(25, ra);
    // The cursor goes back to the entry it was on: item 0 gives y 260, item 3 gives 3 * 28 + 260 =
    // 344.
    place_cursor(E::kCursorX, rd32(self + S::kItem) * E::kCursorStep + E::kCursorTop, ra + 1);
    sound_pair(2717, 2718, ra + 2);
}

void attract_film(uint32_t self) {
    vavodo_call(sub_000E8320, kRa + 30);
    vavodo_call(sub_000E0280, kRa + 31);
    vavodo_call(sub_000C3610, kRa + 32);
    vavodo_call(sub_00073710, kRa + 33);
    // The last argument is what sub_00073710 has just left in g_eax, so the two calls must stay
    // next to each other.
    vavodo_call_cdecl(sub_000E8B70, kRa + 34, {kFilm, 0, 1, g_eax});
    vavodo_call(sub_000E8320, kRa + 35);
    vavodo_call(sub_000C3610, kRa + 36);
    vavodo_call_cdecl(sub_000C32F0, kRa + 37, {0, 1});
    // Without this the timer would still be run out when the title fades in, and its first
    // countdown step would start the film again.
    reset_idle(self);
    vavodo_call_cdecl(sub_000E7340, kRa + 38, {1});
    vavodo_call(sub_000E7940, kRa + 39);
}

// Leaving for the screens that play or load: the front-end pool and assets go.
void release_front_end(uint32_t ra) {
    vavodo_call(sub_000E08D0, ra);
    vavodo_call(sub_000E6AE0, ra + 1);
    wr32(FrontEndAssetSlots::kLoaded, 0);
}

Next title_input(Frame& f) {
    if (pressed(1, kRa + 40)) {
        fade_out(f.self);
        // The reset makes title_faded take the path to the main list; with a run-out timer it
        // would play the film.
        reset_idle(f.self);
        show_element(kTitleElement, 0, kRa + 41);
        idle_test(f.self);
    } else {
        idle_step(f.self);
    }
    return Next::kDraw;
}

Next item_action(Frame& f) {
    const uint32_t self = f.self;
    const uint32_t item = rd32(self + S::kItem);
    // Entries from 4 up, which hooks may add, skip the table: they get the sounds and the fade
    // below, but the id at self + 4 is not written here.
    if (item < 4) {
        const uint32_t word = rd32(kItemCases + 4 * item);
        switch (block_of(kItemBlocks, word)) {
        // Item 0 writes no next id, because list_faded sees item 0 and opens the difficulty choice
        // instead of leaving.
        case 0: fade_out(self); break;
        case 1:
            vavodo_call(sub_000C35E0, kRa + 50);
            // The word at self + 4 is the id of the screen to go to. It is set now and read by
            // list_faded when the fade out has ended.
            wr32(self + 4, 3);
            break;
        case 2:
            vavodo_call(sub_000C35E0, kRa + 50);
            wr32(self + 4, 5);
            break;
        case 3:
            wr32(self + 4, 2);
            vavodo_call(sub_000C35E0, kRa + 50);
            break;
        default:
            f.jump = word;
            return Next::kJump;
        }
    }
    sound_pair(2713, 2714, kRa + 51);
    fade_out(self);
    // The timer is stepped in the title and list input handlers alone, so after this reset it
    // holds its value through the fade and list_faded does not mistake the choice for an idle
    // run-out.
    reset_idle(self);
    idle_test(self);
    return Next::kDraw;
}

Next list_input(Frame& f) {
    const uint32_t self = f.self;
    // The first match wins: up before down, movement before the list button, accept last. Movement
    // falls through to the timer reset at the end, while the list button leaves the timer as it
    // is.
    if (fires(kUp, kRa + 60) || above(f.along)) {
        on_self(sub_000790F0, self, kRa + 61);
    } else if (fires(kDown, kRa + 62) || below(f.along)) {
        on_self(sub_00079180, self, kRa + 63);
    } else if (pressed(kHold, kRa + 64)) {
        show_list(self, kRa + 65);
        idle_test(self);
        return Next::kDraw;
    } else if (accept(kRa + 66)) {
        return item_action(f);
    } else {
        idle_step(self);
        return Next::kDraw;
    }
    reset_idle(self);
    idle_test(self);
    return Next::kDraw;
}

Next confirm_input(Frame& f) {
    // This page never steps the idle timer, so it stays up until accept is pressed.
    if (accept(kRa + 70)) fade_out(f.self);
    return Next::kDraw;
}

void start_new_game(uint32_t self) {
    const uint32_t selection = rd32(self + S::kDifficulty);
    // A selection above 2 is not passed on, which leaves the difficulty already in force.
    if (selection <= 2) vavodo_call_cdecl(sub_000D2380, kRa + 80, {selection});
    // sound_pair answers the handle of its second sound; choice_faded polls it so that the sound
    // can finish before the screen is left.
    wr32(self + S::kConfirmSound, sound_pair(2713, 2714, kRa + 81));
    fade_out(self);
    vavodo_call(sub_000C35E0, kRa + 83);
    vavodo_call_cdecl(sub_000D1C00, kRa + 84, {0});
    vavodo_call(sub_000D2390, kRa + 85);
    // Read back before the set-up call below, because that call overwrites it. Taking it from the
    // game and not from the selection also covers a selection that was not passed on above.
    const uint32_t difficulty = g_eax & 0xFF;
    // The new game's set-up resets the progress, the difficulty with it.
    vavodo_call(sub_000D1C10, kRa + 86);
    vavodo_call_cdecl(sub_000D2380, kRa + 87, {difficulty});
    // Id 6 is how choice_faded tells a started game from the back button, which fades out in the
    // same way but leaves this word alone.
    wr32(self + 4, 6);
}

Next choice_input(Frame& f) {
    const uint32_t self = f.self;
    const int32_t selection = static_cast<int32_t>(rd32(self + S::kDifficulty));
    if (fires(kLeft, kRa + 90) || below(f.across)) {
        // The selection does not wrap: at 0 a left press, and at 2 a right press, plays sound 2709
        // and moves nothing.
        if (selection == 0) {
            sound(2709, kPanCentre, kRa + 91);
        } else {
            wr32(self + S::kDifficulty, static_cast<uint32_t>(selection - 1));
            place_choice(self, kRa + 92);
        }
    } else if (fires(kRight, kRa + 94) || above(f.across)) {
        if (selection > 1) {
            sound(2709, kPanCentre, kRa + 95);
        } else {
            wr32(self + S::kDifficulty, static_cast<uint32_t>(selection + 1));
            place_choice(self, kRa + 96);
        }
    } else if (pressed(kHold, kRa + 98)) {
        show_list(self, kRa + 99);
    } else if (back(kRa + 100)) {
        sound(2705, kPanCentre, kRa + 102);
        fade_out(self);
        show_element(kTitleElement, 0, kRa + 103);
    } else if (accept(kRa + 104)) {
        start_new_game(self);
    }
    return Next::kDraw;
}

Next list_faded(Frame& f) {
    const uint32_t self = f.self;
    // Must be tested before the item: a run-out timer means the film, whichever entry is
    // highlighted.
    if (rdf(self + S::kIdle) <= rdf(kZero)) {
        attract_film(self);
        wr32(self + S::kItem, 0);
        sound_pair(2717, 2718, kRa + 110);
        wr32(self + S::kState, S::kTitle);
        fade_in(self);
        return Next::kNotDone;
    }
    if (rd32(self + S::kItem) == 0) {
        // The choice opens on the middle difficulty, and the cursor placed below at kChoiceX[1]
        // has to match this value.
        wr32(self + S::kDifficulty, 1);
        wr32(self + S::kState, S::kChoosing);
        fade_in(self);
        show_element(kChoiceElement, 0, kRa + 112);
        sound_pair(2717, 2718, kRa + 113);
        build_list(self, kChoiceTable, kRa + 115);
        place_cursor(kChoiceX[1], kChoiceY, kRa + 116);
        return Next::kDraw;
    }
    vavodo_call(sub_000E0280, kRa + 117);
    const uint32_t next = rd32(self + 4);
    if (next == 6) vavodo_call(sub_000C35E0, kRa + 118);
    // Of the ids item_action writes, 2 and 3 release the front end, while 5 keeps its pool and
    // assets.
    if (next == 2 || next == 3 || next == 6 || next == 7) release_front_end(kRa + 119);
    return Next::kDone;
}

Next title_faded(Frame& f) {
    const uint32_t self = f.self;
    if (rdf(self + S::kIdle) <= rdf(kZero)) {
        attract_film(self);
        fade_in(self);
        return Next::kNotDone;
    }
    back_to_the_list(self, kRa + 121);
    return Next::kDraw;
}

Next confirm_faded(Frame& f) {
    vavodo_call_cdecl(sub_000E3AF0, kRa + 125, {E::kTitleTweak});
    // A tweak that is not there counts as a value other than 2.
    if (g_eax != 0 && rd32(g_eax) == 2) wr32(kConfirmPicture, rd32(kConfirmSlot));
    wr32(f.self + S::kState, S::kTitle);
    fade_in(f.self);
    return Next::kDraw;
}

Next choice_faded(Frame& f) {
    const uint32_t self = f.self;
    if (rd32(self + 4) == 6) {
        vavodo_call_cdecl(sub_000C36F0, kRa + 130, {rd32(self + S::kConfirmSound)});
        // The fade state stays 0 meanwhile, so this handler runs again each frame until the sound
        // has ended.
        if (al()) return Next::kDraw;  // the select sound plays out first
        vavodo_call(sub_000E0280, kRa + 131);
        release_front_end(kRa + 132);
        return Next::kDone;
    }
    back_to_the_list(self, kRa + 134);
    // Entering the choice replaced the list's content with table 11, so going back has to build
    // table 0 again.
    build_list(self, kListTable, kRa + 137);
    return Next::kDraw;
}

// The handler the state's table word names; Next::kJump for a word that is
// none of the four.
Next dispatch(Frame& f, uint32_t table, const uint32_t (&blocks)[4], Next (*const (&handlers)[4])(Frame&)) {
    const uint32_t state = rd32(f.self + S::kState);
    // A state outside the table is not looked up; the frame is just drawn.
    if (state > 3) return Next::kDraw;
    const uint32_t word = rd32(table + 4 * state);
    const int32_t k = block_of(blocks, word);
    if (k < 0) {
        f.jump = word;
        return Next::kJump;
    }
    // The table word picks the handler, not the state itself: if the input table held 0x00079A66
    // for state 1, k would be 2 and confirm_input would run.
    return handlers[k](f);
}

// The order must match kInputBlocks, and that of the next array kFadeBlocks, since the position
// found in the one indexes the other.
Next (*const kInputHandlers[4])(Frame&) = {list_input, title_input, confirm_input, choice_input};
Next (*const kFadeHandlers[4])(Frame&) = {list_faded, title_faded, confirm_faded, choice_faded};

Next update(Frame& f) {
    const uint32_t self = f.self;
    vavodo_call(sub_000E3C40, kRa + 140);
    // A non-zero answer gives the whole frame to the debug page: the fade, the input and the
    // menu's drawing are skipped, but frame_end still runs.
    if (g_eax != 0) {
        vavodo_call_cdecl(sub_000E3DB0, kRa + 141, {1});
        vavodo_call(sub_000E41E0, kRa + 142);
        return Next::kFrameEnd;
    }
    g_ecx = self + S::kFade;
    // The fade is stepped before its state is read below, so a fade that ends in this frame is
    // acted on at once.
    vavodo_call_args(sub_0003EC40, kRa + 143, {rd32(kFrameTime)});
    vavodo_call_cdecl(sub_000E86D0, kRa + 144, {0, kStickDiscarded, kRepeatFirst, kRepeatNext});
    // The routine answers on the guest's floating-point stack; each value must be popped before
    // the next call pushes another.
    f.across = vavodo_f32(vavodo_fpop());
    vavodo_call_cdecl(sub_000E86D0, kRa + 145, {0, kStick, kRepeatFirst, kRepeatNext});
    f.along = vavodo_f32(vavodo_fpop());
    const uint32_t fade = rd32(self + S::kFade + ScreenFade::kState);
    Next next = Next::kDraw;
    // Fade state 2 takes input and state 0 runs the hand-over to the next state or screen; in any
    // other state the frame is only drawn. A shown list blocks input but not the hand-over.
    if (fade == 2 && rd8(self + S::kListShown) == 0)
        next = dispatch(f, kInputCases, kInputBlocks, kInputHandlers);
    else if (fade == 0)
        next = dispatch(f, kFadeCases, kFadeBlocks, kFadeHandlers);
    // Anything but kDraw leaves before the drawing: the screen is finished, has just played the
    // film, or must jump.
    if (next != Next::kDraw) return next;
    on_self(sub_00079870, self, kRa + 146);
    on_self(sub_00078F50, self, kRa + 147);
    g_ecx = self + S::kFade;
    vavodo_call(sub_0003ECD0, kRa + 148);
    return Next::kFrameEnd;
}

// The controller check and the frame's end (also after the debug page).
void frame_end(uint32_t self) {
    vavodo_call_cdecl(sub_000E8740, kRa + 150, {0});
    // The title does not raise the flag, so a missing controller is ignored there.
    if (g_eax == 0 && rd32(self + S::kState) != S::kTitle) {
        wr8(kControllerLost, 1);
        vavodo_call(sub_000C35B0, kRa + 151);
        vavodo_call(sub_000E8830, kRa + 152);
    }
    // Also reached in the frame that set the flag. It stays at 1 over later frames until
    // sub_000E8360 answers yes, and then the list is hidden as well.
    if (rd8(kControllerLost) == 1) {
        vavodo_call(sub_000E8360, kRa + 153);
        if (al()) {
            wr8(kControllerLost, 0);
            vavodo_call_cdecl(sub_000E8960, kRa + 154, {rd32(kPrimaryPort), 1});
            vavodo_call(sub_000C35C0, kRa + 155);
            wr8(self + S::kListShown, 0);
        }
    }
    vavodo_call(sub_000E56C0, kRa + 156);
    vavodo_call(sub_000E4860, kRa + 157);
    if (al()) vavodo_call_cdecl(sub_000E4E80, kRa + 158, {rd32(kFrameSeconds)});
    vavodo_call(sub_000E0280, kRa + 159);
}

}  // namespace

// ecx this; al 1 when the screen is done.
void sub_000799A0() {
    Frame f{g_ecx, 0.0f, 0.0f, 0};
    vavodo_call(sub_000E8360, kRa + 0);
    screens::frame_work({0, 0, 0, 0}, kRa + 1);
    vavodo_call_cdecl(sub_000E8510, kRa + 6, {0, kHold});
    // Done before update, so input is handled again in the same frame in which the list closes.
    if (al()) wr8(f.self + S::kListShown, 0);
    switch (update(f)) {
    case Next::kDone:
        // Leaving skips frame_end, as do the jump below and the frame that played the film.
        vavodo_set_al(1);
        vavodo_ret();
        return;
    case Next::kJump:
        // A table word naming no block: the guest jumps there (a lookup miss
        // returns to the caller with eax 0).
        g_ecx = f.self;
        vavodo_ijump(f.jump);
        return;
    case Next::kFrameEnd:
        frame_end(f.self);
        break;
    case Next::kNotDone:
    // update turns kDraw into kFrameEnd itself, so in practice this is the way out after the film.
    case Next::kDraw: break;
    }
    vavodo_set_al(0);
    vavodo_ret();
}
