// Which family of button prompts the player sees (the game's Xbox pictures,
// Xbox One, a PlayStation pad, or keyboard and mouse), the numbering of pad
// and mouse buttons the prompt pictures share, and the keys bound to an action.
#pragma once
#include <cstdint>

#include "mods/hud/prompts.h"

// Prompt kinds. Other values (only through MK_PROMPTS_KIND) behave as Xbox.
enum : int { kPromptXbox = 0, kPromptPlayStation = 1, kPromptKeyboard = 2, kPromptXboxOne = 3 };

// Prompt styles: the kind with the PlayStation model resolved (3 DualShock 3,
// 4 DualShock 4, 5 DualSense for the PlayStation kind).
enum : int { kStyleXbox = 0, kStyleKeyboard = 9, kStyleXboxOne = 10 };

// Automatic mode changes the family at most once in this many milliseconds.
constexpr uint64_t kPromptHoldMs = 3000;

// Pad buttons as the bindings number them (0 none .. 16 right stick click),
// and the default button of actions 0 to 7 (action + 1).
enum : int {
    kPadNone = 0,
    kPadA = 1,
    kPadB = 2,
    kPadX = 3,
    kPadY = 4,
    kPadBlack = 5,
    kPadWhite = 6,
    kPadLt = 7,
    kPadRt = 8,
    kPadStart = 9,
    kPadBack = 10,
    kPadUp = 11,
    kPadDown = 12,
    kPadLeft = 13,
    kPadRight = 14,
    kPadLs = 15,
    kPadRs = 16,
};
extern const int k_pr_def_src[8];

// Mouse buttons among the bound key codes: left, right, middle, first and
// second side button, each with its flag bit.
enum : uint32_t { kKeyMouseLeft = 1, kKeyMouseRight = 2, kKeyMouseMiddle = 4, kKeyMouseX1 = 5, kKeyMouseX2 = 6 };
// The flag bit of a mouse code (0 for every other code).
uint32_t pr_mouse_flag(uint32_t code);

// The PlayStation model whose pictures and names to show: MK_PS_PAD ("3" to
// "5", or "ps"/"PS" and the digit), else the pad that gave input last, else
// any connected PlayStation pad, else 4.
int pr_ps_model();

// The kind the settings and the last input ask for, without the hold.
int pr_kind_wanted();
// The kind decision of every prompts tick: the wanted kind, held in automatic
// mode until kPromptHoldMs passed since the last change. Returns the kind.
int pr_kind_decide();
// The style of a kind, and the name the log gives a style.
int pr_style_of(int kind);
const char* pr_style_name(int style);

// The keyboard keys bound to an action in slot order (0 to 3 of them, the
// result), the mouse buttons among them as flag bits.
int kb_bound(int action, uint32_t keys[3], uint32_t* flags);

// Tests only: the kind undecided again.
void prompt_family_reset_for_tests();
