// The results screen's frame: the controller housekeeping, the tally's
// clock, the input of the result pages and the two prompts, the hand-over
// and the draw.
#include "guest/app/menu_list.h"
#include "guest/screens/level_select.h"
#include "guest/screens/menu_input.h"
#include "guest/screens/results_screen.h"

#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = ResultsScreen;

constexpr uint32_t kRa = 0x00072ED1;  // placeholder return addresses, + the call's index

constexpr uint32_t kPaused = 0x00429824, kTaken = 0x004290E8, kTallyOpen = 0x00429030;
constexpr uint32_t kPrimaryPort = 0x001CB8B4, kFrameTime = 0x004B8BA0, kZero = 0x0018AC58;
constexpr uint32_t kPageElements[] = {0x001B1A04, 0x001B1A24};
constexpr uint32_t kLeavingScreens = 0x4C2;  // screens 1, 6, 7 and 10 (and 2) load again

// A guest bool comes back in the low byte of eax, so the upper bytes are masked off before the
// test.
bool al() { return (g_eax & 0xFF) != 0; }

void sound(uint32_t id, uint32_t pan, uint32_t ra) { front_end_sound(id, pan, ra); }

void pair(uint32_t ra) {
    sound(2703, kPanLeft, ra);
    sound(2704, kPanRight, ra + 1);
}

void on_self(void (*f)(), uint32_t self, uint32_t ra) {
    g_ecx = self;
    vavodo_call(f, ra);
}

// The first argument is the address of a word that holds the element's number, not the number
// itself.
void element(uint32_t number_word, uint32_t on, uint32_t ra) {
    g_ecx = LevelSelectProgress::kElementArray;
    vavodo_call_args(sub_000CB130, ra, {rd32(number_word), on});
}

uint32_t current_hero(uint32_t ra) {
    vavodo_call(sub_000D2310, ra);
    return g_eax;
}

void tally(uint32_t ra) { vavodo_call_cdecl(sub_000D2B90, ra + 1, {current_hero(ra)}); }

void fade_out(uint32_t self) { start_fade_out(self + S::kFade); }

// The state written last is what input() switches on: 1 sends the next frames to replay_prompt, 2
// to continue_prompt. While it is not 0, pages() gets no input and the draw's tally increment is
// 0.
void open_prompt(uint32_t self, uint32_t title, uint32_t item, uint32_t state, uint32_t ra) {
    g_ecx = self + S::kPrompt;
    vavodo_call(sub_000C9200, ra);
    wr32(self + S::kPromptTitle, title);
    g_ecx = self + S::kPrompt;
    vavodo_call_args(sub_000D0570, ra + 1, {item});
    wr32(self + S::kPromptState, state);
}

// The level-end choice; `full` also sends level 14 with hero 4 to prompt
// 293. Its sounds are the pair, or 2998 from the prompt.
void level_end(uint32_t self, bool full) {
    const uint32_t level = level_number(kRa + 30);
    bool prompt = false;
    if (level == 1) {
        // On level 1 a false answer opens prompt 293, and a true one goes straight to screen 1.
        vavodo_call_cdecl(sub_000D2420, kRa + 31, {1, 1});
        prompt = !al();
    }
    if (!prompt && full && level == 14) prompt = current_hero(kRa + 32) == 4;
    if (prompt) {
        tally(kRa + 33);
        // The next screen is stored before the prompt opens, because item 0 of that prompt just
        // starts the fade and relies on 7 being here already. Item 1 overwrites it.
        wr32(self + 4, 7);
        open_prompt(self, 293, 0, 2, kRa + 35);
    } else if (level == 1) {
        tally(kRa + 33);
        wr32(self + 4, 1);
        fade_out(self);
    } else {
        // With kNoContinue set, the next screen keeps whatever value it had.
        if (rd8(self + S::kNoContinue) == 0) wr32(self + 4, 10);
        fade_out(self);
    }
    if (full)
        pair(kRa + 37);
    else
        sound(kMenuSound, 0, kRa + 39);
}

struct Sticks {
    float x, y;
};

bool fires(uint32_t button, uint32_t ra) { return menu_fires(button, ra); }

bool pressed(uint32_t button, uint32_t ra) {
    vavodo_call_cdecl(sub_000E8960, ra, {0, button});
    return al();
}

// The tests form one chain, so a frame handles one action at most. A left or right input uses up
// the frame even when the page cannot change, and button 13 and accept are then not looked at.
void pages(uint32_t self, const Sticks& s) {
    const bool open = rd8(kTallyOpen) != 0;
    const uint32_t page = rd32(self + S::kPage);
    if (fires(4, kRa + 40) || s.x < rdf(kZero)) {
        if (open && page == 0) {
            wr32(self + S::kPage, 1);
            element(kPageElements[0], 1, kRa + 41);
            element(kPageElements[1], 0, kRa + 42);
            g_ecx = LevelSelectProgress::kElementArray;
            // 28 and 29 are the two numbers the draw's closing step passes to this same call; a
            // page change passes 28 on the way to page 1 and 29 on the way back.
            vavodo_call_args(sub_000CB4C0, kRa + 43, {28});
            sound(kMenuSound, 0, kRa + 44);
        }
    } else if (fires(5, kRa + 45) || s.x > rdf(kZero)) {
        if (open && page == 1) {
            wr32(self + S::kPage, 0);
            element(kPageElements[0], 0, kRa + 41);
            element(kPageElements[1], 1, kRa + 42);
            g_ecx = LevelSelectProgress::kElementArray;
            vavodo_call_args(sub_000CB4C0, kRa + 43, {29});
            sound(kMenuSound, 0, kRa + 44);
        }
    } else if (pressed(13, kRa + 46)) {
        if (open) {
            sound(2708, 0, kRa + 47);
            // While this byte is set, step() does not call input(), so the pages stand still until
            // the button 13 test there clears it.
            wr8(self + S::kMessageBox, 1);
        }
    } else if (menu_accept(kRa + 48)) {
        // Until kTallyOpen is set, accept can neither open a prompt nor leave the screen; it just
        // makes this call.
        if (!open) {
            vavodo_call(sub_00071250, kRa + 50);
        } else if (page == 1) {
            open_prompt(self, 64, 1, 1, kRa + 51);
            pair(kRa + 53);
        } else {
            level_end(self, true);
        }
    }
}

// Up and down on the prompt; answers whether one moved.
bool prompt_move(uint32_t self, const Sticks& s) {
    // A null move means no direction was given. Up is tested first and wins over down. Answering
    // true makes the callers skip accept, so one frame cannot both move the selection and confirm
    // it.
    vavodo_fn move = nullptr;
    if (fires(kUp, kRa + 60) || s.y > rdf(kZero))
        move = sub_000D0660;
    else if (fires(kDown, kRa + 61) || s.y < rdf(kZero))
        move = sub_000D05F0;
    if (!move) return false;
    g_ecx = self + S::kPrompt;
    vavodo_call(move, kRa + 62);
    sound(kMenuSound, 0, kRa + 63);
    return true;
}

uint32_t prompt_item(uint32_t self) { return rd32(self + S::kPrompt + app::MenuList::kSelected); }

void replay_prompt(uint32_t self, const Sticks& s) {
    if (prompt_move(self, s) || !menu_accept(kRa + 64)) return;
    const uint32_t item = prompt_item(self);
    // Item 1 closes the prompt and hands input back to the pages, with the next screen untouched.
    // Item 0 acts according to the page.
    if (item == 1) {
        wr32(self + S::kPromptState, 0);
        sound(kMenuSound, 0, kRa + 66);
    } else if (item == 0) {
        if (rd32(self + S::kPage) != 1) {
            level_end(self, false);
            return;
        }
        tally(kRa + 67);
        const uint32_t level = level_number(kRa + 69);
        // The number passed is one below the current level, except that level 14 passes 12: level
        // 5 gives 4, level 14 does not give 13. Screen 6, the play screen, follows.
        vavodo_call_cdecl(sub_000D1C00, kRa + 70, {level == 14 ? 12u : level - 1});
        wr32(self + 4, 6);
        fade_out(self);
        sound(kMenuSound, 0, kRa + 71);
    }
}

void continue_prompt(uint32_t self, const Sticks& s) {
    if (prompt_move(self, s) || !menu_accept(kRa + 72)) return;
    const uint32_t item = prompt_item(self);
    // Item 0 writes no next screen and so leaves for the 7 that level_end stored.
    if (item == 0) {
        fade_out(self);
    } else if (item == 1) {
        if (level_number(kRa + 74) == 14 && current_hero(kRa + 75) == 4) {
            wr32(self + 4, 2);
        } else {
            vavodo_call_cdecl(sub_000D2300, kRa + 76, {1});
            vavodo_call_cdecl(sub_000D1C00, kRa + 77, {1});
            wr32(self + 4, 6);
        }
        fade_out(self);
    } else {
        // Another selection returns before the sound, and the prompt stays open.
        return;
    }
    sound(kMenuSound, 0, kRa + 78);
}

void input(uint32_t self) {
    vavodo_call_cdecl(sub_000E86D0, kRa + 80, {0, 9, kRepeatFirst, kRepeatNext});
    // The call leaves its result on the guest's floating-point stack, so x is popped before the
    // second call pushes y. Popping both afterwards would swap the axes.
    const float x = vavodo_f32(vavodo_fpop());
    vavodo_call_cdecl(sub_000E86D0, kRa + 81, {0, 10, kRepeatFirst, kRepeatNext});
    const Sticks s{x, vavodo_f32(vavodo_fpop())};
    switch (rd32(self + S::kPromptState)) {
    case 0: pages(self, s); break;
    case 1: replay_prompt(self, s); break;
    case 2: continue_prompt(self, s); break;
    default: break;
    }
}

// A controller taken while none is usable: the save file opens, a port is
// active and answers, none was taken yet, the level is 1 and the screen is
// not paused.
void take_controller() {
    vavodo_call_cdecl(sub_000D0B50, kRa + 1, {0, 0});
    if (!al()) return;
    vavodo_call(sub_000E8300, kRa + 2);
    if (!al()) return;
    vavodo_call(sub_000E8370, kRa + 3);
    if (!al()) return;
    if (rd8(kTaken) != 0) return;
    if (level_number(kRa + 4) != 1) return;
    if (rd8(kPaused) != 0) return;
    vavodo_call(sub_000E87D0, kRa + 5);
    // The byte is set when the last call succeeds, so a failed try is repeated on the next frame.
    if (al()) wr8(kTaken, 1);
}

void controllers(uint32_t self) {
    vavodo_call(sub_000E8B20, kRa + 0);
    vavodo_call_cdecl(sub_000E8740, kRa + 6, {0});
    if (g_eax == 0) take_controller();
    // Asked a second time because take_controller may have changed the answer. If it is still 0
    // the screen pauses, and the calls below are repeated on each frame that finds none.
    vavodo_call_cdecl(sub_000E8740, kRa + 7, {0});
    if (g_eax == 0) {
        wr8(kPaused, 1);
        vavodo_call(sub_000C35B0, kRa + 8);
        vavodo_call(sub_000E8830, kRa + 9);
    }
    if (rd8(kPaused) != 1) return;
    // This runs in the same frame as the pause above, so a true answer can lift it at once.
    // Otherwise kPaused stays set and the caller skips step(), which stops the countdown, the fade
    // and the input while drawing goes on.
    vavodo_call(sub_000E8360, kRa + 10);
    if (!al()) return;
    wr8(kPaused, 0);
    vavodo_call_cdecl(sub_000E8960, kRa + 11, {rd32(kPrimaryPort), 1});
    vavodo_call(sub_000C35C0, kRa + 12);
    wr8(kTaken, 1);
    wr8(self + S::kMessageBox, 0);
}

// Answers true when the screen is left.
bool step(uint32_t self) {
    vavodo_call(sub_000E3540, kRa + 16);
    vavodo_call_cdecl(sub_000E8510, kRa + 17, {0, 13});
    if (g_eax != 0) wr8(self + S::kMessageBox, 0);
    g_ecx = self + S::kFade;
    vavodo_call_args(sub_0003EC40, kRa + 18, {rd32(kFrameTime)});
    on_self(sub_00071430, self, kRa + 19);
    on_self(sub_00071480, self, kRa + 20);
    // The countdown is clamped so that it does not end below kZero: with 0.01 left and a frame of
    // 0.016 it would reach -0.006 and is set to kZero. After that the outer test fails and it
    // rests.
    if (rdf(self + S::kCountdown) > rdf(kZero)) {
        wrf(self + S::kCountdown, vavodo_f32(static_cast<double>(rdf(self + S::kCountdown)) - rdf(kFrameTime)));
        if (rdf(self + S::kCountdown) < rdf(kZero)) wr32(self + S::kCountdown, rd32(kZero));
    }
    // The state is read after the fade's update above, so a fade that ends in this frame is acted
    // on at once. State 2 takes input, and state 0 with a next screen set leaves.
    const uint32_t fade = rd32(self + S::kFade + ScreenFade::kState);
    if (fade == 2 && rd8(self + S::kMessageBox) == 0) {
        input(self);
        return false;
    }
    const uint32_t next = rd32(self + 4);
    if (fade != 0 || next == 0) return false;
    // A true answer makes the caller return before its own call of sub_000E0280, so it is made
    // here. Each frame makes it once on either path.
    vavodo_call(sub_000E0280, kRa + 21);
    // The mask has one bit per screen id. For 6, 0x4C2 shifted right by 6 is 0x13, whose bit 0 is
    // set; for 2 the bit is clear, hence the separate test. The bound of 10 keeps the shift within
    // the word.
    if ((next <= 10 && ((kLeavingScreens >> next) & 1) != 0) || next == 2) {
        vavodo_call(sub_000E08D0, kRa + 22);
        vavodo_call(sub_000E6AE0, kRa + 23);
        vavodo_call_cdecl(sub_000E7340, kRa + 24, {1});
        wr32(FrontEndAssetSlots::kLoaded, 0);
    }
    return true;
}

}  // namespace

// ecx this; al 1 when the screen is done (the next screen in +4).
void sub_00072ED0() {
    const uint32_t self = g_ecx;
    // Runs before kPaused is read below, so a pause or its end takes effect in this same frame.
    controllers(self);
    vavodo_call(sub_000E00E0, kRa + 13);
    vavodo_call(sub_000E01E0, kRa + 14);
    vavodo_call_cdecl(sub_000E0370, kRa + 15, {0, 0, 0});
    if (rd8(kPaused) == 0 && step(self)) {
        vavodo_set_al(1);
        vavodo_ret();
        return;
    }
    // This draw also does the tally's counting and moves its step on, so it is more than output.
    // It runs in paused frames too, but not in the frame that leaves the screen.
    on_self(sub_00072320, self, kRa + 25);
    on_self(sub_00071350, self, kRa + 26);
    g_ecx = self + S::kFade;
    vavodo_call(sub_0003ECD0, kRa + 27);
    vavodo_call(sub_000E0280, kRa + 28);
    vavodo_set_al(0);
    vavodo_ret();
}
