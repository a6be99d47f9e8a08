// The options screen's frame: the controller check, the front-end frame,
// the row moves, the left and right handlers of each row through the game's
// two case tables, the list, cancel, and the sample sounds' volume.
#include "guest/screens/frame_work.h"
#include "guest/screens/options_screen.h"

#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = OptionsScreen;
using E = OptionsElements;

// Runs one frame of the options screen and answers in al whether it is done. The frame first deals
// with a lost controller, then steps the fade on page 0, and reads input only in fade state 2 with
// the list hidden. A left or right press goes from the row to a word in the guest's case table,
// from that word to a handler, and on to a refresh that reads the settings back. Cancel stores the
// next screen at +4 and starts the fade out; a later frame that finds fade state 0 with that word
// set answers 1.
constexpr uint32_t kRa = 0x0007AD01;  // placeholder return addresses, + the call's index

constexpr uint32_t kControllerLost = 0x00435F8C, kPrimaryPort = 0x001CB8B4, kFrameTime = 0x004B8BA0;
constexpr uint32_t kZero = 0x0018AC58, kTop = 0x0018AC38, kStep = 0x0018AC68;
constexpr uint32_t kStepUpLimit = 0x00173F64, kStepDownLimit = 0x0017BD84;
constexpr uint32_t kRightCases = 0x0007B574, kLeftCases = 0x0007B58C;
// Handlers by row 0..5, as the code lists them.
constexpr uint32_t kRightBlocks[] = {0x0007AFE7, 0x0007B049, 0x0007B0D1, 0x0007B16B, 0x0007B1C8, 0x0007B1AA};
// The index is the row, not the address order: in both lists row 5's block lies below row 4's, so
// sorting either one would swap vibration and difficulty.
constexpr uint32_t kLeftBlocks[] = {0x0007B221, 0x0007B2CD, 0x0007B329, 0x0007B3C7, 0x0007B433, 0x0007B3F1};
constexpr uint32_t kFirst = 0x3F333333, kNext = 0x3E19999A;  // 0.7 s, then every 0.15 s
constexpr uint32_t kChange = 2711, kBump = 2709;

bool al() { return (g_eax & 0xFF) != 0; }

uint32_t sound(uint32_t id, uint32_t ra) {
    vavodo_call_cdecl(sub_000C3680, ra, {id, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0, 0});
    return g_eax;
}

bool pressed(uint32_t button, uint32_t ra) {
    vavodo_call_cdecl(sub_000E8960, ra, {0, button});
    return al();
}

bool fires(uint32_t button, uint32_t ra) {
    vavodo_call_cdecl(sub_000E89B0, ra, {0, button, kFirst, kNext});
    return al();
}

float stick(uint32_t axis, uint32_t ra) {
    vavodo_call_cdecl(sub_000E86D0, ra, {0, axis, kFirst, kNext});
    return vavodo_f32(vavodo_fpop());
}

double get_x87(vavodo_fn get, uint32_t ra) {
    vavodo_call(get, ra);
    return vavodo_fpop();
}

// f(handle, k) for each running sample sound k.
template <typename F>
void each_sample(F f) {
    for (uint32_t k = 0; k < 2; k++)
        if (rd32(E::kSamples[k]) != 0) f(rd32(E::kSamples[k]), k);
}

void set_sample_volume(uint32_t handle, float volume, uint32_t ra) {
    vavodo_call_cdecl(sub_000EDD60, ra, {handle, vavodo_bits(volume), 0});
}

bool in_game(uint32_t self) { return rd8(self + S::kInGame) != 0; }

// While sub_000E8740 answers 0, the loss steps are repeated on each call and the list is hidden.
// The flag is a global that stays set until sub_000E8360 answers true, which can happen in the
// same frame. Both halves split the same way: in game they go through the sample handles,
// otherwise through a single call.
void controller_check(uint32_t self) {
    vavodo_call_cdecl(sub_000E8740, kRa + 0, {0});
    if (g_eax == 0) {
        wr8(kControllerLost, 1);
        vavodo_call(sub_000E8830, kRa + 1);
        wr8(self + S::kListShown, 0);
        if (in_game(self))
            each_sample([](uint32_t h, uint32_t) { vavodo_call_cdecl(sub_000C3750, kRa + 2, {h}); });
        else
            vavodo_call(sub_000C35B0, kRa + 3);
    }
    if (rd8(kControllerLost) != 1) return;
    vavodo_call(sub_000E8360, kRa + 4);
    if (!al()) return;
    wr8(kControllerLost, 0);
    vavodo_call_cdecl(sub_000E8960, kRa + 5, {rd32(kPrimaryPort), 1});
    if (in_game(self))
        each_sample([](uint32_t h, uint32_t) { vavodo_call_cdecl(sub_000C3760, kRa + 6, {h}); });
    else
        vavodo_call(sub_000C35C0, kRa + 7);
}

// A volume row: the new value set, the samples given it, then the bump
// at either end or the change sound.
void change_volume(vavodo_fn get, vavodo_fn set, bool up) {
    // Past a limit the value becomes exactly 1.0 or 0.0 instead of being stepped, so the steps
    // can't overshoot and the equality test for the bump can match. With a step of 0.1 and an
    // upper limit of 0.9, say, 0.5 goes up to 0.6 and 0.95 goes to 1.0.
    const double v = get_x87(get, kRa + 40);
    float next;
    if (up)
        next = v <= rdf(kStepUpLimit) ? vavodo_f32(v + rdf(kStep)) : 1.0f;
    else
        next = v <= rdf(kStepDownLimit) ? 0.0f : vavodo_f32(v - rdf(kStep));
    vavodo_call_cdecl(set, kRa + 41, {vavodo_bits(next)});
    each_sample([next](uint32_t h, uint32_t) { set_sample_volume(h, next, kRa + 42); });
    sound(next == rdf(kTop) || next == rdf(kZero) ? kBump : kChange, kRa + 43);
}

void apply_mode_to_samples() {
    each_sample([](uint32_t h, uint32_t k) {
        vavodo_call(sub_000EA800, kRa + 50);
        // The test is signed: zero or a negative answer gives parameter 0, a positive one the same
        // word the sample was started with.
        const uint32_t parameter = static_cast<int32_t>(g_eax) > 0 ? rd32(E::kSampleWords + 4 * k) : 0;
        vavodo_call_cdecl(sub_000EDE10, kRa + 51, {h, parameter});
    });
}

void change_mode(bool up) {
    vavodo_call(sub_000C3590, kRa + 52);
    const int32_t mode = static_cast<int32_t>(g_eax);
    // Modes are 0 to 2 and do not wrap: from 1, right gives 2 and left gives 0, while right from 2
    // only bumps.
    if (up ? mode >= 2 : mode <= 0) {
        sound(kBump, kRa + 53);
        return;
    }
    vavodo_call_cdecl(sub_000C35A0, kRa + 54, {static_cast<uint32_t>(up ? mode + 1 : mode - 1)});
    apply_mode_to_samples();
    sound(kChange, kRa + 55);
}

void change_switch(bool on) {
    // Any nonzero byte counts as on. A press towards the side already chosen changes nothing and
    // bumps.
    if ((rd8(E::kSwitch) != 0) == on) {
        sound(kBump, kRa + 60);
        return;
    }
    wr8(E::kSwitch, on ? 1 : 0);
    sound(kChange, kRa + 61);
}

void change_vibration(bool on) {
    vavodo_call_cdecl(sub_0001F870, kRa + 62, {0xFFFFFFFFu});
    if (al() == on) {
        sound(kBump, kRa + 63);
        return;
    }
    vavodo_call_cdecl(sub_0001F840, kRa + 64, {0xFFFFFFFFu, on ? 1u : 0u});
    sound(kChange, kRa + 65);
}

void change_difficulty(bool up) {
    vavodo_call(sub_000D2390, kRa + 66);
    const uint32_t d = g_eax & 0xFF;
    // Values run from 0 to 2. One outside them, such as 7, is refused in both directions, so it
    // stays as it is.
    if (up ? d > 1 : d == 0 || d > 2) {
        sound(kBump, kRa + 67);
        return;
    }
    vavodo_call_cdecl(sub_000D2380, kRa + 68, {up ? d + 1 : d - 1});
    sound(kChange, kRa + 69);
}

// The handler the row's table word names; false for a word that is none
// of them (the guest jumps there).
bool row_handler(uint32_t row, bool right, uint32_t* word) {
    *word = rd32((right ? kRightCases : kLeftCases) + 4 * row);
    // The word's position in the list picks the handler, not the row itself. At row 3 to the
    // right, the word 0x0007B16B is found at index 3 and runs change_switch(false). A word that
    // isn't in the list leaves k at -1.
    const uint32_t* blocks = right ? kRightBlocks : kLeftBlocks;
    int32_t k = -1;
    for (int32_t i = 0; i < 6; i++)
        if (blocks[i] == *word) k = i;
    switch (k) {
    case 0: change_volume(sub_000C3130, sub_000C3140, right); break;
    case 1: change_volume(sub_000C30E0, sub_000C3100, right); break;
    case 2: change_mode(right); break;
    // Inverted because on is the left-hand choice: the cursor stands at x 223 for on and 341 for
    // off, so left switches on.
    case 3: change_switch(!right); break;
    case 4: change_vibration(!right); break;
    case 5: change_difficulty(right); break;
    default: return false;
    }
    return true;
}

void refresh(uint32_t self, uint32_t ra) {
    g_ecx = self;
    vavodo_call(sub_0007A9C0, ra);
}

void move_row(uint32_t self, bool down) {
    const int32_t row = static_cast<int32_t>(rd32(self + S::kRow));
    if (down ? row >= 5 : row <= 0) {
        sound(kBump, kRa + 30);
        return;
    }
    // Stored before the refresh, which reads the row back to colour its label and pick its marks.
    wr32(self + S::kRow, static_cast<uint32_t>(down ? row + 1 : row - 1));
    refresh(self, kRa + 31);
    sound(kChange, kRa + 32);
}

void cancel(uint32_t self) {
    sound(2705, kRa + 33);
    const uint32_t back_to = rd32(self + S::kReturnTo);
    if (back_to != 6) vavodo_call(sub_000C35E0, kRa + 34);
    // The frame ends the screen only when this word is nonzero and the fade has reached state 0.
    wr32(self + 4, back_to);
    start_fade_out(self + S::kFade);
}

// A left or right press: the row's handler, then the display. Answers the
// table word to jump to, or 0.
uint32_t side(uint32_t self, bool right) {
    // Unsigned, so a negative row fails the range test too and the table isn't read outside its
    // six words.
    const uint32_t row = rd32(self + S::kRow);
    if (row >= S::kRows) return 0;  // no row, no handler
    uint32_t word = 0;
    if (!row_handler(row, right, &word)) return word;
    refresh(self, kRa + 35);
    return 0;
}

// Answers the table word to jump to, or 0.
uint32_t input(uint32_t self) {
    // Both sticks are read before any button is asked, so their repeat queries run on every call.
    // The first match wins, in the order up, down, left, right, list, cancel, so one call does one
    // action at most.
    const float across = stick(9, kRa + 20), along = stick(10, kRa + 21);
    const float zero = rdf(kZero);
    if (fires(2, kRa + 22) || along > zero) {
        move_row(self, false);
    } else if (fires(3, kRa + 23) || along < zero) {
        move_row(self, true);
    } else if (fires(4, kRa + 24) || across < zero) {
        return side(self, false);
    } else if (fires(5, kRa + 25) || across > zero) {
        return side(self, true);
    } else if (pressed(13, kRa + 26)) {
        sound(2708, kRa + 27);
        wr8(self + S::kListShown, 1);
    } else if (pressed(14, kRa + 28) || pressed(0, kRa + 29)) {
        cancel(self);
    }
    return 0;
}

// Runs after input in the frame, so fade times effects volume replaces what change_volume just
// gave the handles. A fade of 0.5 and an effects volume of 0.8 give 0.4.
void samples_follow_the_fade(uint32_t self) {
    each_sample([self](uint32_t h, uint32_t) {
        g_ecx = self + S::kFade;
        const double fade = get_x87(sub_0003EC00, kRa + 70);
        const double effects = get_x87(sub_000C3130, kRa + 71);
        set_sample_volume(h, vavodo_f32(fade * effects), kRa + 72);
    });
}

}  // namespace

// ecx this; al 1 when the screen is done.
void sub_0007AD00() {
    const uint32_t self = g_ecx;
    controller_check(self);
    screens::frame_work({0, 0, 0, 0}, kRa + 8);
    vavodo_call_cdecl(sub_000E8510, kRa + 13, {0, 13});
    if (al()) wr8(self + S::kListShown, 0);
    const uint32_t fade = self + S::kFade;
    const bool page0 = rd32(self + S::kPage) == 0;
    if (page0) {
        g_ecx = fade;
        vavodo_call_args(sub_0003EC40, kRa + 14, {rd32(kFrameTime)});
    }
    if (rd32(fade + ScreenFade::kState) != 2 || rd8(self + S::kListShown) != 0) {
        if (rd32(fade + ScreenFade::kState) == 0 && rd32(self + 4) != 0) {
            vavodo_call(sub_000E0280, kRa + 15);
            vavodo_set_al(1);
            vavodo_ret();
            return;
        }
    } else {
        g_ecx = fade;
        vavodo_call_args(sub_0003EBE0, kRa + 16, {0, 0, 0});
        if (page0) {
            if (const uint32_t word = input(self)) {
                // A table word naming no handler: the guest jumps there (a
                // lookup miss returns to the caller with eax 0).
                g_ecx = self;
                vavodo_ijump(word);
                return;
            }
        }
    }
    samples_follow_the_fade(self);
    g_ecx = self;
    vavodo_call(sub_0007A4D0, kRa + 17);
    g_ecx = fade;
    vavodo_call(sub_0003ECD0, kRa + 18);
    vavodo_call(sub_000E0280, kRa + 19);
    // Set after the last call, since a call may leave its own value in eax.
    vavodo_set_al(0);
    vavodo_ret();
}
