// The prompt family: the kind decision with its hold in automatic mode, the
// fixed families of the overlay menu, the PlayStation model rule, the styles
// and their names, and the keys bound to an action.
#include <gtest/gtest.h>

#include "mods/hud/prompt_family.h"
#include "prompts_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks which button family the prompts use, on a clock that the tests move by hand.
// pr_kind_wanted answers from the last input and the pads, pr_kind_decide adds the hold and
// remembers its answer, and prompts_kind_now reads that answer back. Because the decision is
// remembered, the steps of a table depend on the ones before them and must stay in order. The
// other tests cover the PlayStation model, the style names and the keys bound to an action.
class PromptFamily : public PromptsTest {};

TEST_F(PromptFamily, AutomaticKindChangesOnceAndHoldsForThreeSeconds) {
    // The hold counts from the last change, at 3500. Wanting the keyboard again at 5000 does not
    // restart it, so Xbox gets through at 6500. That change starts a new hold, which keeps the
    // keyboard out at 6600.
    struct Step {
        uint64_t at;  // ms after the first tick
        bool keyboard;
        int kind;
    } steps[] = {
        {0, false, kPromptXbox},  // the first decision
        {3500, true, kPromptKeyboard},
        {4000, false, kPromptKeyboard},  // held: changed 500 ms ago
        {5000, true, kPromptKeyboard},
        {6000, false, kPromptKeyboard},
        {6499, false, kPromptKeyboard},  // 2999 ms
        {6500, false, kPromptXbox},      // 3000 ms: the change goes through
        {6600, true, kPromptXbox},
    };
    EXPECT_EQ(prompts_kind_now(), kPromptXbox) << "the wanted kind before the first tick";
    const uint64_t start = now_ms();
    for (const Step& s : steps) {
        now_ms() = start + s.at;
        last_input_keyboard(s.keyboard);
        EXPECT_EQ(pr_kind_decide(), s.kind) << s.at;
        EXPECT_EQ(prompts_kind_now(), s.kind) << s.at;
    }
}

TEST_F(PromptFamily, AutomaticKindFollowsAPlayStationPadOnTheLastPort) {
    // Port 0 gets a DualSense and the other ports stay empty. The family follows the port of the
    // last input, not just any connected pad.
    plug_pads({5});
    last_input_keyboard(false, 0);
    EXPECT_EQ(pr_kind_wanted(), kPromptPlayStation);
    last_input_keyboard(false, 1);  // player 2 has no pad
    EXPECT_EQ(pr_kind_wanted(), kPromptXbox);
    last_input_keyboard(true, 0);
    EXPECT_EQ(pr_kind_wanted(), kPromptKeyboard);
}

TEST_F(PromptFamily, AFixedFamilyTakesEffectAtOnce) {
    struct Case {
        int item;
        int kind;
    } cases[] = {{4, kPromptKeyboard}, {3, kPromptPlayStation}, {2, kPromptXboxOne}, {1, kPromptXbox}};
    last_input_keyboard(false);
    ASSERT_EQ(pr_kind_decide(), kPromptXbox);
    for (const Case& c : cases) {
        advance(10);
        set_prompts_item(c.item);
        EXPECT_EQ(pr_kind_decide(), c.kind) << c.item;
    }
    // Back to automatic within the hold: the keyboard waits for its 3000 ms.
    set_prompts_item(0);
    last_input_keyboard(true);
    advance(10);
    EXPECT_EQ(pr_kind_decide(), kPromptXbox);
    // The last fixed family, Xbox, came at 40 ms. The two checks fall at 50 ms and at 3040 ms,
    // exactly 3000 after it, so a change made by the menu starts the hold as well.
    advance(2990);
    EXPECT_EQ(pr_kind_decide(), kPromptKeyboard);
}

TEST_F(PromptFamily, TheSwitchOverridesTheMenuAndOddValuesActAsXbox) {
    set_prompts_item(4);
    // The switch takes the kind's own number, while the menu has its own order: Xbox One is 3 here
    // but item 2 in the menu.
    set_switch("MK_PROMPTS_KIND", "3");
    EXPECT_EQ(pr_kind_decide(), kPromptXboxOne);
    set_switch("MK_PROMPTS_KIND", "7");
    EXPECT_EQ(pr_kind_decide(), 7);
    EXPECT_EQ(pr_style_of(7), kStyleXbox);
    EXPECT_STREQ(pr_style_name(pr_style_of(7)), "Xbox");
}

TEST_F(PromptFamily, PlayStationModelRule) {
    // An optional "ps" in either case is skipped and the next character must be 3, 4 or 5; what
    // follows is ignored. Half a prefix such as "s5" does not count.
    struct Case {
        const char* value;  // MK_PS_PAD, null for unset
        int model;
    } cases[] = {
        {"ps5", 5}, {"PS5", 5}, {"pS3", 3}, {"Ps4x", 4}, {"5", 5}, {"3", 3}, {"4th", 4},
        // Fall back to the pads: the last port's DualShock 3.
        {"ps6", 3}, {"6", 3}, {"p", 3}, {"s5", 3}, {"", 3}, {nullptr, 3},
    };
    plug_pads({3, 5});
    last_input_keyboard(false, 0);
    for (const Case& c : cases) {
        set_switch("MK_PS_PAD", c.value);
        EXPECT_EQ(pr_ps_model(), c.model) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(PromptFamily, PlayStationModelFromThePads) {
    // No PlayStation pad on the last port: any connected one, else 4.
    plug_pads({0, 5});
    last_input_keyboard(false, 0);
    EXPECT_EQ(pr_ps_model(), 5);
    last_input_keyboard(false, 3);
    EXPECT_EQ(pr_ps_model(), 5);
    controllers_reset_for_tests();
    EXPECT_EQ(pr_ps_model(), 4);
    set_switch("MK_PS_PAD", "ps7");
    EXPECT_EQ(pr_ps_model(), 4);
}

TEST_F(PromptFamily, StylesAndTheirNames) {
    struct Case {
        int kind;
        const char* ps_pad;
        int style;
        const char* name;
    } cases[] = {
        {kPromptXbox, nullptr, 0, "Xbox"},
        {kPromptPlayStation, "3", 3, "PlayStation (DualShock 3)"},
        {kPromptPlayStation, "4", 4, "PlayStation (DualShock 4)"},
        {kPromptPlayStation, "5", 5, "PlayStation (DualSense)"},
        {kPromptKeyboard, nullptr, 9, "keyboard / mouse"},
        {kPromptXboxOne, nullptr, 10, "Xbox One"},
        {-1, nullptr, 0, "Xbox"},
    };
    for (const Case& c : cases) {
        set_switch("MK_PS_PAD", c.ps_pad);
        EXPECT_EQ(pr_style_of(c.kind), c.style) << c.kind;
        EXPECT_STREQ(pr_style_name(c.style), c.name) << c.kind;
    }
    for (int style : {-1, 1, 2, 6, 7, 8, 11, 100}) EXPECT_STREQ(pr_style_name(style), "Xbox") << style;
}

TEST_F(PromptFamily, BoundKeysAndMouseFlags) {
    struct Case {
        std::vector<uint32_t> slots;  // slot 0 first
        std::vector<uint32_t> keys;
        uint32_t flags;
    } cases[] = {
        {{kKeyMouseRight, 'Q'}, {'Q'}, 2},
        {{kKeyMouseRight, 'E', 'Q'}, {'E', 'Q'}, 2},
        {{'K', kKeyMouseMiddle, 'L'}, {'K', 'L'}, 4},
        {{kKeyMouseLeft, kKeyMouseX1, kKeyMouseX2}, {}, 1 | 8 | 16},
        {{3, 7, 8}, {3, 7, 8}, 0},  // codes between the mouse buttons are keys
        {{}, {}, 0},
    };
    for (const Case& c : cases) {
        xbox_BindClearKeys(0);
        // Assigning puts a key into slot 0 and moves the others up, so the list is bound from its
        // end to leave its first entry in slot 0.
        for (size_t i = c.slots.size(); i-- > 0;) xbox_BindAssignKey(0, c.slots[i]);  // each into slot 0
        uint32_t keys[3] = {0xEEEE, 0xEEEE, 0xEEEE};
        uint32_t flags = 0xEEEE;
        // Mouse buttons go into the flags and the keys close up: K, middle, L gives the keys K and
        // L and flag 4.
        const int n = kb_bound(0, keys, &flags);
        EXPECT_EQ(std::vector<uint32_t>(keys, keys + n), c.keys);
        EXPECT_EQ(flags, c.flags);
        if (n < 3) {
            EXPECT_EQ(keys[n], 0xEEEEu) << "nothing written past the keys";
        }
    }
    uint32_t keys[3];
    EXPECT_EQ(kb_bound(25, keys, nullptr), 0) << "an action out of range";
}

TEST_F(PromptFamily, MouseFlagBits) {
    // The codes have a gap at 3, so the flag is no plain shift by the code: 4 gives 4, 5 gives 8
    // and 6 gives 16.
    const uint32_t want[8] = {0, 1, 2, 0, 4, 8, 16, 0};
    for (uint32_t code = 0; code < 8; code++) EXPECT_EQ(pr_mouse_flag(code), want[code]) << code;
}

}  // namespace VAVODO_TEST_FILE
