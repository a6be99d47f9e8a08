// The prompt family: the kind decision of every prompts tick, the
// PlayStation model rule, and the bound keys of an action.
#include "mods/hud/prompt_family.h"

#include <atomic>
#include <cstdlib>

#include "input/bindings.h"
#include "input/controllers.h"
#include "input/gfx_settings.h"
#include "input/pad_state.h"
#include "mods/hud/hint_texts.h"
#include "mods/hud/pad_pictures.h"
#include "mods/hud/prompt_pictures.h"
#include "runtime/clock.h"
#include "runtime/env.h"

// pr_pad_bound compares a binding with this table to see whether the game's own Xbox picture
// already shows the right button.
const int k_pr_def_src[8] = {kPadA, kPadB, kPadX, kPadY, kPadBlack, kPadWhite, kPadLt, kPadRt};

namespace {

constexpr int kGfxPrompts = 13;  // overlay item "prompts": 0 automatic

// Read by the texture observer through prompts_kind_now; -1 until the first tick.
std::atomic<int32_t> s_pr_kind{-1};  // not per player: the render thread's one family
// When the family last changed; the hold counts from here, and the first decision sets it too.
uint64_t s_kind_changed_at;          // not per player: render thread only

bool model_digit(char c) { return c >= '3' && c <= '5'; }

}  // namespace

uint32_t pr_mouse_flag(uint32_t code) {
    switch (code) {
    case kKeyMouseLeft: return 1;
    case kKeyMouseRight: return 2;
    case kKeyMouseMiddle: return 4;
    case kKeyMouseX1: return 8;
    case kKeyMouseX2: return 16;
    default: return 0;
    }
}

int pr_ps_model() {
    if (const char* v = mk_getenv("MK_PS_PAD")) {
        if (model_digit(v[0])) return v[0] - '0';
        // Tested from left to right, so a short value ends the test at its terminator before a
        // later character is read. "PS5" gives 5; "ps" alone falls through to the pads.
        if ((v[0] == 'p' || v[0] == 'P') && (v[1] == 's' || v[1] == 'S') && model_digit(v[2])) return v[2] - '0';
    }
    if (const uint32_t m = xbox_InputPlayerPadPlayStationModel(xbox_InputLastPadPort())) return int(m);
    if (const uint32_t m = xbox_InputAnyPlayStationModel()) return int(m);
    return 4;
}

int pr_kind_wanted() {
    // Overrides the setting and is passed on unchecked; a value without a number reads as 0, the
    // Xbox kind.
    if (const char* v = mk_getenv("MK_PROMPTS_KIND")) return std::atoi(v);
    // The setting's numbers are not the kind numbers (2 is Xbox One, whose kind is 3), hence the
    // translation.
    switch (xbox_GfxGet(kGfxPrompts)) {
    case 1: return kPromptXbox;
    case 2: return kPromptXboxOne;
    case 3: return kPromptPlayStation;
    case 4: return kPromptKeyboard;
    default: break;
    }
    if (xbox_InputLastWasKeyboard()) return kPromptKeyboard;
    // Automatic mode never answers Xbox One; that family comes only from the setting or the
    // environment.
    return xbox_InputPlayerPadIsPlayStation(xbox_InputLastPadPort()) ? kPromptPlayStation : kPromptXbox;
}

int pr_kind_decide() {
    int kind = pr_kind_wanted();
    const int now_kind = s_pr_kind.load(std::memory_order_relaxed);
    const uint64_t now = mk_tick_ms();
    // The first decision and a fixed setting take effect at once. In automatic mode a change at
    // 10000 ms keeps its family through 12999; a different wish still present at 13000 goes
    // through.
    if (now_kind >= 0 && kind != now_kind && xbox_GfxGet(kGfxPrompts) == 0 && now - s_kind_changed_at < kPromptHoldMs)
        kind = now_kind;
    if (kind != now_kind) {
        s_pr_kind.store(kind, std::memory_order_relaxed);
        s_kind_changed_at = now;
    }
    return kind;
}

int pr_style_of(int kind) {
    switch (kind) {
    // The model number itself is the style, so a switch between two PlayStation models is a style
    // change for prompts_tick although the kind stays the same.
    case kPromptPlayStation: return pr_ps_model();
    case kPromptKeyboard: return kStyleKeyboard;
    case kPromptXboxOne: return kStyleXboxOne;
    default: return kStyleXbox;
    }
}

const char* pr_style_name(int style) {
    switch (style) {
    case 3: return "PlayStation (DualShock 3)";
    case 4: return "PlayStation (DualShock 4)";
    case 5: return "PlayStation (DualSense)";
    case kStyleKeyboard: return "keyboard / mouse";
    case kStyleXboxOne: return "Xbox One";
    default: return "Xbox";
    }
}

int prompts_kind_now() {
    const int kind = s_pr_kind.load(std::memory_order_relaxed);
    // Before the first tick the answer is worked out afresh and not stored, so the first
    // pr_kind_decide still counts as undecided.
    return kind >= 0 ? kind : pr_kind_wanted();
}

// Slots holding the left button, nothing and one key give flags 1, that key in keys[0] and a
// result of 1. Entries from the result onwards are not written, so callers must not read them;
// `flags` may be null.
int kb_bound(int action, uint32_t keys[3], uint32_t* flags) {
    uint32_t bits = 0;
    int n = 0;
    for (int slot = 0; slot < 3; slot++) {
        const uint32_t code = xbox_BindKey(action, slot);
        if (const uint32_t bit = pr_mouse_flag(code)) {
            bits |= bit;
        } else if (code) {
            keys[n++] = code;
        }
    }
    if (flags) *flags = bits;
    return n;
}

void prompt_family_reset_for_tests() {
    s_pr_kind.store(-1, std::memory_order_relaxed);
    s_kind_changed_at = 0;
}

void prompts_reset_for_tests() {
    prompt_family_reset_for_tests();
    pad_pictures_reset_for_tests();
    hint_texts_reset_for_tests();
    prompt_pictures_reset_for_tests();
}
