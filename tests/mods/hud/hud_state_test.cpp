// The alternative HUD's hooks and state: the start-up, attack presses as
// runes and labels, the combo timing, the pre-draw's changes to the game's
// HUD for one draw and the post-draw that undoes them, the developer dumps.
#include "mods/hud/hud_state.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/present_hooks.h"
#include "gpu/texture_cache.h"
#include "input/pad_state.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/hud/hud_fixture.h"
#include "mods/hud/overlay_frame.h"
#include "mods/hud/texture_observer.h"
#include "runtime/contiguous_memory.h"
#include "runtime/hook_word.h"
#include "support/guest_snapshot.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace hud_guest;

// Stands in for the game's draw: a test passes a lambda that reads guest memory between the
// pre-draw and the post-draw. The small readers below copy the atomics that the pad hook and the
// combo tick write. Time moves just when a test calls advance or hands a tick its own time.
class HudState : public HudTest {
protected:
    // One drawn frame: the pre-draw, the game's body (`body` sees the HUD as
    // the game draws it) and the post-draw when the pre-draw answered 1. The
    // guest outside the extra items' block is as it was before.
    template <class Body>
    int frame(const Body& body) {
        // The snapshot has to come before the pre-draw, as it is the reference for what must be
        // undone. An empty change list then proves that the borrowed list entry, the gauges and
        // the shown flags are all back.
        GuestSnapshot before;
        const int moved = mk_e3hud_predraw();
        body();
        // With an answer of 0 no post-draw runs, so the comparison below also proves that such a
        // pre-draw left the guest alone.
        if (moved) mk_e3hud_postdraw();
        // Read after the draw because the pre-draw may be what allocates the block. The extra
        // items stay written there between frames, so that range is left out of the comparison.
        const uint32_t block = hud_extra_block();
        EXPECT_EQ(before.changes({{block, block + kHudExtraBlock}}), "");
        return moved;
    }
    int frame() {
        return frame([] {});
    }
    // Label codes as the tests below pair them with texts: 0 none, 1 Speed, 2 Fierce, 3 Special, 4
    // Mixed.
    static int32_t label(int p) { return s_labels[p].load(); }
    static int32_t runes(int p) { return s_nrunes[p].load(); }
    // Rune codes are 1 for A, 2 for Y and 3 for B. The count says how many slots hold runes of the
    // current combo, so slots past it are not read.
    static std::vector<int32_t> rune_list(int p) {
        std::vector<int32_t> r;
        for (int i = 0; i < runes(p); i++) r.push_back(s_runes[p][i].load());
        return r;
    }
};

TEST_F(HudState, InitPutsTheThreeHooksInTheRuntime) {
    // The three hooks are shared by the whole process, so the values from before are kept and
    // stored again at the end. The checks are EXPECTs, which let the test run on to that restoring
    // even when one fails.
    const xbox_overlay_fn overlay_before = xbox_overlay_cb.load();
    auto* pad_before = vavodo_hook_get(xbox_pad_observer);
    auto* tex_before = vavodo_hook_get(xbox_tex_observer);
    mk_e3hud_init();
    EXPECT_EQ(xbox_overlay_cb.load(), &e3_overlay);
    EXPECT_EQ(vavodo_hook_get(xbox_pad_observer), &e3_pad);
    EXPECT_EQ(vavodo_hook_get(xbox_tex_observer), &e3_tex);
    xbox_overlay_cb.store(overlay_before);
    vavodo_hook_set(xbox_pad_observer, pad_before);
    vavodo_hook_set(xbox_tex_observer, tex_before);
}

TEST_F(HudState, ElementSetupCopiesTheWholeItemThenPlacesAndShowsIt) {
    const uint32_t src = heap(220), dst = heap(220);
    // Each word holds its own offset, so a word that is skipped or copied from the wrong place
    // shows up as a wrong value.
    for (uint32_t i = 0; i < 220; i += 4) wr32(src + i, 0xA0000000u + i);
    // Cleared in the source, so a 1 in the copy can come from el_setup itself and not from the
    // copying.
    wr8(src + kItemShown, 0);
    el_setup(dst, src, -5, 417, 220, 40);
    for (uint32_t i = 0; i < 220; i += 4) {
        // These words are the ones el_setup writes itself. The shown flag is one byte of its word,
        // so that word is left out here and its next byte is compared on its own further down.
        if (i == kItemX || i == kItemY || i == kItemW || i == kItemH || i == kItemShown || i == kItemTextPtr) continue;
        EXPECT_EQ(rd32(dst + i), 0xA0000000u + i) << i;
    }
    EXPECT_EQ(int32_t(rd32(dst + kItemX)), -5);
    EXPECT_EQ(rd32(dst + kItemY), 417u);
    EXPECT_EQ(rd32(dst + kItemW), 220u);
    EXPECT_EQ(rd32(dst + kItemH), 40u);
    EXPECT_EQ(rd8(dst + kItemShown), 1);
    EXPECT_EQ(rd8(dst + kItemShown + 1), rd8(src + kItemShown + 1));  // only the shown byte
    // The source's pointer was the pattern value, so a plain copy would have kept pointing at the
    // source's text.
    EXPECT_EQ(rd32(dst + kItemTextPtr), 0u);
}

// --- runes and labels --------------------------------------------------------

TEST_F(HudState, FourPressCombosGiveTheirLabelForTheLabelTime) {
    struct Case {
        const char* presses;
        int32_t label;
    };
    // Four equal presses give that button's own label. One differing press is enough for 4,
    // wherever it stands, as "aaab" shows.
    const Case cases[] = {
        {"aaaa", 1}, {"yyyy", 2}, {"bbbb", 3}, {"ayba", 4}, {"aaab", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presses);
        hud_reset_for_tests();
        in_play();
        const std::string presses = c.presses;
        uint32_t ver = s_state_ver.load();
        for (char b : presses) {
            press(0, b);
            advance(100);
        }
        EXPECT_EQ(runes(0), 4);
        EXPECT_EQ(label(0), c.label);
        EXPECT_EQ(s_state_ver.load(), ver + 5);  // one per rune, one for the label
        // The clock moved 100 ms after the fourth press too, so the label began at now minus 100.
        // In the first case the presses fall at 100000, 100100, 100200 and 100300, and the label
        // lasts until 101900.
        EXPECT_EQ(s_label_untils[0].load(), now32() - 100 + 1600);
        ver = s_state_ver.load();
        // The end time itself still belongs to the label. One millisecond later the label and its
        // runes go together, counted as a single state change.
        e3_combo_tick(s_label_untils[0].load());  // not past its end
        EXPECT_EQ(label(0), c.label);
        e3_combo_tick(s_label_untils[0].load() + 1);
        EXPECT_EQ(label(0), 0);
        EXPECT_EQ(runes(0), 0);
        EXPECT_EQ(s_state_ver.load(), ver + 1);
    }
}

TEST_F(HudState, APressAfterALabelStartsANewCombo) {
    in_play();
    for (char b : std::string("aaaa")) press(0, b);
    ASSERT_EQ(label(0), 1);
    // The press comes while the label is still running. It drops the label and the four old runes
    // at once and becomes the first rune of the next combo, so the list holds the Y alone.
    press(0, 'y');
    EXPECT_EQ(label(0), 0);
    EXPECT_EQ(rune_list(0), (std::vector<int32_t>{2}));
}

TEST_F(HudState, APartialComboClosesAfter901Ms) {
    struct Case {
        const char* presses;
        int32_t label;
    };
    // Fewer than four presses follow the same rule when time closes them: all alike give the
    // button's label, a mixture gives 4. A single press is enough.
    const Case cases[] = {{"a", 1}, {"yy", 2}, {"ab", 4}, {"bbb", 3}, {"bby", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presses);
        hud_reset_for_tests();
        in_play();
        for (const char* b = c.presses; *b; b++) press(0, *b);
        // The clock stands still during the presses, so this is the time of each of them. The
        // ticks below get their time as an argument and need no advance.
        const uint32_t last = now32();
        e3_combo_tick(last + 900);
        EXPECT_EQ(label(0), 0);
        const uint32_t ver = s_state_ver.load();
        e3_combo_tick(last + 901);
        EXPECT_EQ(label(0), c.label);
        // The label time counts from the tick that closed the combo, not from the last press. With
        // the last press at 100000 the combo closes at 100901 and the label lasts until 102501.
        EXPECT_EQ(s_label_untils[0].load(), last + 901 + 1600);
        EXPECT_EQ(s_state_ver.load(), ver + 1);
    }
}

TEST_F(HudState, HoldingAButtonGivesOneRuneAndOnlyRisingEdgesAbove64Count) {
    in_play();
    pad(0, 255);
    pad(0, 255);
    pad(0, 200);
    EXPECT_EQ(runes(0), 1);
    pad(0, 65);  // still above 64: held
    EXPECT_EQ(runes(0), 1);
    // The threshold is strict: 64 counts as up and 65 as down, so the smallest possible move
    // across it makes a new edge.
    pad(0, 64);  // released
    pad(0, 65);  // pressed again
    EXPECT_EQ(runes(0), 2);
    pad(0, 64);
    pad(0, 64);
    EXPECT_EQ(runes(0), 2);
    // Two buttons rising together: A, then Y, then B.
    hud_reset_for_tests();
    in_play();
    // The arguments are A, B, Y in that order, but the runes come out as A, Y, B. The order is
    // that of the rune codes and not of the analog bytes, where B comes before Y.
    pad(0, 255, 255, 255);
    EXPECT_EQ(rune_list(0), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(HudState, PressesCountOnlyWithTheHudOnInPlayButTheBytesAreAlwaysKept) {
    struct Case {
        bool item, in_game;
        int32_t runes;
    };
    const Case cases[] = {{false, true, 0}, {true, false, 0}, {true, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item * 10 + c.in_game);
        hud_reset_for_tests();
        hud_item(c.item);
        s_in_game.store(c.in_game);
        pad(0, 255);
        EXPECT_EQ(runes(0), c.runes);
        // The first read was ignored in the first two cases, yet its byte must have been stored.
        // Otherwise the button still held when play begins would look like a new press and add a
        // rune.
        in_play();
        pad(0, 255);  // held since the last read: no edge
        EXPECT_EQ(runes(0), c.runes);
    }
}

TEST_F(HudState, CoopPortsFeedTheirPlayers) {
    struct Case {
        const char* coop;  // MK_COOP, null: off
        uint32_t port;
        int32_t p1, p2;
    };
    // In co-op port 0 feeds player 1, port 1 feeds player 2 and the higher ports feed nobody. With
    // co-op off ports 0 to 3 all feed player 1. Port 4 is past the last pad and is ignored in both
    // modes.
    const Case cases[] = {
        {"1", 0, 1, 0}, {"1", 1, 0, 1}, {"1", 2, 0, 0}, {"1", 3, 0, 0}, {"1", 4, 0, 0},
        {nullptr, 0, 1, 0}, {nullptr, 1, 1, 0}, {nullptr, 2, 1, 0}, {nullptr, 3, 1, 0}, {nullptr, 4, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.coop ? c.coop : "off") + " port " + std::to_string(c.port));
        hud_reset_for_tests();
        set_switch("MK_COOP", c.coop);
        in_play();
        press(c.port, 'a');
        EXPECT_EQ(runes(0), c.p1);
        EXPECT_EQ(runes(1), c.p2);
    }
}

TEST_F(HudState, TheTestSwitchSetsPlayerOnesRunesAndBothLabels) {
    struct Case {
        const char* text;
        std::vector<int32_t> runes;
        int32_t label1, label2;
    };
    // Small a, y and b add runes up to four, and other characters are passed over. L with a digit
    // sets player 1's label and P with a digit player 2's. Runes given this way make no label of
    // their own, even four equal ones.
    const Case cases[] = {
        {"ay", {1, 2}, 0, 0},
        {"a-y b.xa", {1, 2, 3, 1}, 0, 0},
        {"aaaaab", {1, 1, 1, 1}, 0, 0},
        {"ab L3", {1, 3}, 3, 0},
        {"L4P2", {}, 4, 2},
        {"P1 y", {2}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        hud_reset_for_tests();
        set_switch("MK_E3HUD_TEST", c.text);
        const uint32_t ver = s_state_ver.load();
        e3_combo_tick(now32());
        EXPECT_EQ(rune_list(0), c.runes);
        EXPECT_EQ(label(0), c.label1);
        EXPECT_EQ(label(1), c.label2);
        // The version rises once for a rune list and once for player 1's label. Player 2's label
        // alone does not raise it: "P1 y" gives 1, for its rune.
        EXPECT_EQ(s_state_ver.load(), ver + (c.runes.empty() ? 0 : 1) + (c.label1 ? 1 : 0));
        // 5000 ms is past both the 900 ms of a partial combo and the 1600 ms of a label, so an
        // unchanged version shows that neither timer acts on what the switch has set.
        e3_combo_tick(now32() + 5000);  // the same text: no change
        EXPECT_EQ(s_state_ver.load(), ver + (c.runes.empty() ? 0 : 1) + (c.label1 ? 1 : 0));
    }
}

// --- the pre-draw and the post-draw -------------------------------------------

TEST_F(HudState, OutsidePlayOrWithTheHudOffThePreDrawChangesNothing) {
    // Pass 0 is in play with the HUD off, pass 1 has the HUD on outside play. Either condition
    // missing is enough for an answer of 0.
    for (int c = 0; c < 2; c++) {
        SCOPED_TRACE(c);
        hud_item(c == 1);
        s_in_game.store(c == 0);
        // A value left from an earlier frame. The pre-draw has to clear it even when it answers 0,
        // or the villager counter would still count as shown.
        s_vr_shown.store(1);
        EXPECT_EQ(frame(), 0);
        EXPECT_EQ(s_vr_shown.load(), 0);
    }
}

TEST_F(HudState, InPlayTheGaugesAreChangedOnlyForTheDraw) {
    in_play();
    struct Seen {
        uint8_t cap, art;
        uint32_t rating_y;
    } seen{};
    EXPECT_EQ(frame([&] { seen = {rd8(kGauge3Shown), rd8(kGauge4Shown), rd32(kRatingY)}; }), 1);
    EXPECT_EQ(seen.cap, 0);
    EXPECT_EQ(seen.art, 0);
    // 314 is the planted y of gauge 14 (300 + 14), so the rating is drawn at 380.
    EXPECT_EQ(seen.rating_y, 314u + 66u);
    EXPECT_EQ(rd8(kGauge3Shown), 1);
    EXPECT_EQ(rd32(kRatingY), 314u);
}

TEST_F(HudState, TheRatingTestShowsGoodAndIsPutBack) {
    set_switch("MK_E3HUD_RATETEST", "1");
    in_play();
    // Hidden beforehand, so the switch must show the gauge as well as fill it. The planted text
    // pointer must read 0 during the draw, with "Good" in the inline text; frame() checks that the
    // old text, pointer and flag return.
    wr8(kRatingGauge + kItemShown, 0);
    std::string text;
    uint32_t colour = 0, ptr = 1;
    uint8_t shown = 0;
    frame([&] {
        text = inline_text(kRatingGauge);
        colour = rd32(kRatingGauge + kItemColour);
        ptr = rd32(kRatingGauge + kItemTextPtr);
        shown = rd8(kRatingGauge + kItemShown);
    });
    EXPECT_EQ(text, "Good");
    EXPECT_EQ(colour, 0xFFC1C5B9u);
    EXPECT_EQ(ptr, 0u);
    EXPECT_EQ(shown, 1);
}

TEST_F(HudState, TheExtraItemsAreDrawnAsABorrowedList) {
    in_play();
    s_labels[0].store(2);  // Fierce
    s_labels[1].store(3);  // Special (co-op off: not shown)
    struct Seen {
        uint32_t first, count;
        uint8_t shown;
    } seen{};
    // A list entry is 12 bytes: the address of its first item, the item count and a third word.
    // List 20 is the highest one the planted HUD does not show, so it is the one lent to the extra
    // items.
    frame([&] { seen = {rd32(kListTable + 12 * 20), rd32(kListTable + 12 * 20 + 4), rd8(kListShown + 20)}; });
    const uint32_t block = hud_extra_block();
    ASSERT_NE(block, 0u);
    EXPECT_EQ(seen.first, block);
    // The count covers both labels and the readout even when one of them is hidden. Player 2's
    // label is kept off the screen by its own shown byte, not by shortening the list.
    EXPECT_EQ(seen.count, 3u);
    EXPECT_EQ(seen.shown, 1);

    const uint32_t l1 = block + kHudExtraLabel1, ro = block + kHudExtraReadout, l2 = block + kHudExtraLabel2;
    EXPECT_EQ(rd32(l1 + kItemX), 93u);
    EXPECT_EQ(rd32(l1 + kItemY), 417u);
    EXPECT_EQ(rd32(l1 + kItemW), 220u);
    EXPECT_EQ(rd32(l1 + kItemH), 40u);
    EXPECT_EQ(rd8(l1 + kItemShown), 1);
    EXPECT_EQ(rd32(l1 + kItemColour), 0xFF40D030u);
    EXPECT_EQ(rd32(l1 + kItemTextPtr), 0u);
    EXPECT_EQ(rd32(l1 + kItemTex0), 0x1000u + 14);  // copied from the rating gauge
    EXPECT_EQ(inline_text(l1), "Fierce");

    // Each letter takes 19 off 547, so "Special" with its 7 letters gives 414. The place is worked
    // out even though the label is hidden here.
    EXPECT_EQ(rd32(l2 + kItemX), uint32_t(547 - 19 * 7));
    EXPECT_EQ(rd8(l2 + kItemShown), 0);

    EXPECT_EQ(rd8(ro + kItemShown), 1);
    EXPECT_EQ(inline_text(ro), "EXP: 120/400");
    // A character counts as 9 wide and half the room left in the 200 is taken off 243. The 12
    // characters here take 108, half of the remaining 92 is 46, and x is 197.
    EXPECT_EQ(rd32(ro + kItemX), uint32_t(243 - (200 - 9 * 12) / 2));
    EXPECT_EQ(rd32(ro + kItemY), 422u);
    EXPECT_EQ(rd32(ro + kItemW), 200u);
    EXPECT_EQ(rd32(ro + kItemColour), 0xFFF0F0F0u);
}

TEST_F(HudState, PressesShowTheirLabelInTheDrawnFramesUntilItEnds) {
    struct Step {
        const char* presses;  // on port 0 before the frame
        uint32_t wait;        // ms, then the combo tick, then the frame
        uint8_t shown;
        const char* text;
    };
    // The clock and the combo run on from row to row. Three presses show nothing, the fourth gives
    // Speed, which is still there at exactly 1600 ms and gone 1 ms later. "ay" needs 901 ms to
    // close as Mixed, and the B after it removes that label at once.
    const Step steps[] = {
        {"aaa", 0, 0, ""},  {"a", 0, 1, "Speed"}, {"", 1600, 1, "Speed"},
        {"", 1, 0, ""},     {"ay", 901, 1, "Mixed"}, {"b", 0, 0, ""},
    };
    in_play();
    for (const Step& st : steps) {
        SCOPED_TRACE(std::string(st.presses) + "+" + std::to_string(st.wait));
        for (const char* b = st.presses; *b; b++) press(0, *b);
        advance(st.wait);
        // The tick runs before the frame because it is what closes a combo or ends a label. The
        // draw just shows the state it finds.
        e3_combo_tick(now32());
        std::string text;
        uint8_t shown = 0xFF;
        frame([&] {
            const uint32_t l1 = hud_extra_block() + kHudExtraLabel1;
            shown = rd8(l1 + kItemShown);
            text = shown ? inline_text(l1) : "";
        });
        EXPECT_EQ(shown, st.shown);
        EXPECT_EQ(text, st.text);
    }
}

TEST_F(HudState, PlayerTwosLabelShowsOnlyInCoop) {
    struct Case {
        const char* coop;
        int32_t label;
        uint8_t shown;
        int32_t x;
        const char* text;
        uint32_t colour;
    };
    // Without a label x is 327, which is 547 less 220, as there are no letters to count. With
    // co-op off x still follows the stored label, here 433 for the six letters of "Fierce", but
    // the item stays hidden.
    const Case cases[] = {
        {"1", 1, 1, 547 - 19 * 5, "Speed", 0xFFFF7A48},  {"1", 4, 1, 547 - 19 * 5, "Mixed", 0xFFE050E0},
        {"1", 3, 1, 547 - 19 * 7, "Special", 0xFF2848F0}, {"1", 0, 0, 327, "", 0},
        {nullptr, 2, 0, 547 - 19 * 6, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.label) + (c.coop ? " co-op" : ""));
        hud_reset_for_tests();
        set_switch("MK_COOP", c.coop);
        in_play();
        s_labels[1].store(c.label);
        frame();
        const uint32_t l2 = hud_extra_block() + kHudExtraLabel2;
        EXPECT_EQ(rd8(l2 + kItemShown), c.shown);
        EXPECT_EQ(int32_t(rd32(l2 + kItemX)), c.x);
        if (c.shown) {
            EXPECT_EQ(inline_text(l2), c.text);
            EXPECT_EQ(rd32(l2 + kItemColour), c.colour);
        }
    }
}

TEST_F(HudState, TheReadoutShowsOnlyWithinItsBounds) {
    struct Case {
        int32_t exp, goal;
        const char* text;  // null: not shown
    };
    // Shown when the goal is 1 to 1000000 and the experience 0 to the goal, both ends included.
    // The longest text has 20 characters, which leaves 20 of the 200 free and puts x at 233.
    const Case cases[] = {
        {0, 0, nullptr},          {0, 1, "EXP: 0/1"},        {1, 1, "EXP: 1/1"},
        {2, 1, nullptr},          {-1, 10, nullptr},         {1000000, 1000000, "EXP: 1000000/1000000"},
        {5, 1000001, nullptr},    {400, 400, "EXP: 400/400"}, {5, -3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.exp) + "/" + std::to_string(c.goal));
        hud_reset_for_tests();
        in_play();
        wr32(kExperience, uint32_t(c.exp));
        wr32(kExperienceGoal, uint32_t(c.goal));
        frame();
        const uint32_t ro = hud_extra_block() + kHudExtraReadout;
        EXPECT_EQ(rd8(ro + kItemShown), c.text ? 1 : 0);
        if (c.text) {
            const int n = int(std::string(c.text).size());
            EXPECT_EQ(inline_text(ro), c.text);
            EXPECT_EQ(int32_t(rd32(ro + kItemX)), 243 - (200 - 9 * n) / 2);
        } else {
            // A hidden readout is still a fresh copy of the template. Its own colour is set just
            // when there is a text to show.
            EXPECT_EQ(rd32(ro + kItemColour), 0xFF123456u);  // the template's
        }
    }
}

TEST_F(HudState, TheHighestListNotShownIsBorrowedAndNoneWhenAllAreShown) {
    struct Case {
        std::vector<int> shown;
        int borrowed;  // -1: none
    };
    // The search goes from 20 down to 0. In the third case list 0 is borrowed although it has
    // items of the game's own, so its entry must be put back after the draw.
    const Case cases[] = {
        {{0, 1, 10, 11}, 20},
        {{20, 19}, 18},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 0},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.borrowed);
        hud_reset_for_tests();
        in_play();
        for (int n = 0; n < 21; n++) wr8(kListShown + uint32_t(n), 0);
        for (int n : c.shown) wr8(kListShown + uint32_t(n), 1);
        std::vector<uint32_t> seen;
        frame([&] {
            for (int n = 0; n < 21; n++) seen.push_back(rd32(kListTable + 12 * uint32_t(n)));
        });
        // Besides the borrowed entry, each list must keep the game's pointer during the draw: its
        // planted items for lists 0 to 11, zero for 12 to 20.
        for (int n = 0; n < 21; n++) {
            const uint32_t game = n < 12 ? kItems + 0x1000 * uint32_t(n) : 0;
            EXPECT_EQ(seen[size_t(n)], n == c.borrowed ? hud_extra_block() : game) << n;
        }
    }
}

TEST_F(HudState, TheVillagerCounterHidesListElevenForTheDraw) {
    struct Case {
        bool icon, dead_same;
        const char* vrtest;
        bool list11;
        int32_t left;
        int32_t vr_left, vr_shown;
        uint8_t list11_in_draw;
    };
    // The count is held within 0 to 8: 12 becomes 8 and -4 becomes 0. The counter needs the
    // villager icon and list 11 shown; without the icon the game's list stays visible. The switch
    // value replaces the count and shows the counter even with list 11 off.
    const Case cases[] = {
        {true, true, nullptr, true, 5, 5, 1, 0},
        {true, false, nullptr, true, 12, 8, 1, 0},
        {true, true, nullptr, true, -4, 0, 1, 0},
        {true, true, nullptr, false, 5, 5, 0, 0},
        {false, true, nullptr, true, 5, 5, 0, 1},
        {true, true, "3", false, 5, 3, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.icon) + std::to_string(c.list11) + std::to_string(c.left));
        hud_reset_for_tests();
        // The folder lives as long as the test, so an icon written by an earlier case would still
        // be found in the case that has none.
        std::filesystem::remove(std::filesystem::path(g_exe_dir) / "e3hud" / "villager.bmp");
        if (c.icon) write_icon("villager", 6, 4);
        write_icon("villager_dead", c.dead_same ? 6 : 5, 4);
        set_switch("MK_E3HUD_VRTEST", c.vrtest);
        in_play();
        wr8(kListShown + 11, c.list11 ? 1 : 0);
        wr32(kVillagersLeft, uint32_t(c.left));
        uint8_t in_draw = 0xFF;
        frame([&] { in_draw = rd8(kListShown + 11); });
        EXPECT_EQ(in_draw, c.list11_in_draw);
        EXPECT_EQ(s_vr_left.load(), c.vr_left);
        EXPECT_EQ(s_vr_shown.load(), c.vr_shown);
        EXPECT_EQ(s_vr_icon.load() != nullptr, c.icon);
        // The second icon is taken just when the first one is there and both have the same size. A
        // 5 by 4 picture beside a 6 by 4 one is left out, and so is a fitting one without its
        // partner.
        EXPECT_EQ(s_vr_dead.load() != nullptr, c.icon && c.dead_same);
        if (c.icon) {
            EXPECT_EQ(s_vr_iw.load(), 6);
            EXPECT_EQ(s_vr_ih.load(), 4);
        }
    }
}

TEST_F(HudState, TheLevelTenElementMovesDownWithItsIcon) {
    in_play();
    uint32_t y = 0;
    frame([&] { y = rd32(kLevel10Y); });
    EXPECT_EQ(y, 200u);
    // The move of 4 needs both this flag and list 10 shown. The last frame hides the list with the
    // flag still set, and y stays at 200.
    s_l10_icon_on.store(1);
    frame([&] { y = rd32(kLevel10Y); });
    EXPECT_EQ(y, 204u);
    wr8(kListShown + 10, 0);
    frame([&] { y = rd32(kLevel10Y); });
    EXPECT_EQ(y, 200u);
}

TEST_F(HudState, ListOnForcesAListShownEveryFrame) {
    struct Case {
        const char* value;
        int list;  // -1: none
    };
    // Valid numbers are 0 to 20, the table's 21 lists. Text that is no number must not be read as
    // list 0.
    const Case cases[] = {{"0", 0}, {"20", 20}, {"21", -1}, {"-1", -1}, {"x", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        hud_reset_for_tests();
        plant_hud();
        for (int n = 0; n < 21; n++) wr8(kListShown + uint32_t(n), 0);
        set_switch("MK_E3HUD_LISTON", c.value);
        // Called directly and not through frame(), because the forced flag stays set afterwards
        // and the comparison would report it. The HUD is not put in play, so the switch works
        // outside it.
        mk_e3hud_predraw();
        for (int n = 0; n < 21; n++) EXPECT_EQ(rd8(kListShown + uint32_t(n)), n == c.list ? 1 : 0) << n;
    }
}

TEST_F(HudState, WithNoGuestBlockLeftNoExtraItemsAreDrawn) {
    in_play();
    const uint32_t used = xbox_ContiguousAllocatedBytes();
    xbox_ContiguousSetAllocatedBytes(XBOX_CONTIG_BYTES);  // the window exhausted
    wr8(kListShown + 20, 0);
    uint8_t cap = 1;
    EXPECT_EQ(frame([&] { cap = rd8(kGauge3Shown); }), 1);
    EXPECT_EQ(hud_extra_block(), 0u);
    EXPECT_EQ(cap, 0);  // the rest of the HUD's changes still made
    // The real count must return before the next frame so that the allocation can succeed. It also
    // keeps later users of the window from finding it full.
    xbox_ContiguousSetAllocatedBytes(used);
    uint32_t first = 0;
    frame([&] { first = rd32(kListTable + 12 * 20); });  // tried again at the next frame
    EXPECT_NE(hud_extra_block(), 0u);
    EXPECT_EQ(first, hud_extra_block());
}

TEST_F(HudState, ListDumpWritesTheShownListsTextsAndPlaces) {
    KnownGuestLayout layout;
    // List 0: an item with a text pointer, an item with an inline text cut
    // at a control character; list 5 (not shown) has a text; list 11 is
    // always dumped; list 1 has too many items and list 2 none at all.
    const uint32_t l0 = kItems, l5 = kItems + 0x5000;
    const auto text = [](uint32_t at, const char16_t* t) {
        for (; *t; t++, at += 2) wr16(at, uint16_t(*t));
    };
    // The first item's text is reached through its pointer. The second has no pointer, so its
    // inline text is used, and it ends before the control character as 'ab'.
    wr32(l0 + kItemTextPtr, 0x02300000);
    text(0x02300000, u"Score 9");
    text(l0 + kItemSize + kItemText, u"ab\u0007cd");
    wr32(l0 + kItemSize + kItemX, 33);
    text(l5 + kItemText, u"hidden");
    text(kItems + 0xB000 + kItemText, u"Villagers");
    // 65 items are refused as a count, so the whole list is skipped although its flag is set. List
    // 2 is also shown and has a count, but its item address is zero.
    wr32(kListTable + 12 * 1 + 4, 65);
    wr32(kListTable + 12 * 2, 0);
    wr8(kListShown + 2, 1);
    wr8(kListShown + 11, 0);
    struct Case {
        const char* which;
        bool list5;
    };
    for (const Case& c : {Case{"1", false}, Case{"all", true}}) {
        SCOPED_TRACE(c.which);
        // The clock does not move between the two cases. The reset is what lets the second dump
        // come at once, without waiting for the interval.
        hud_reset_for_tests();
        set_switch("MK_E3HUD_LISTDUMP", c.which);
        LogLines log;
        mk_e3hud_predraw();
        const std::string t = log.text();
        EXPECT_NE(t.find("[LISTTXT]  0. 0 'Score 9' on 0\n"), std::string::npos) << t;
        EXPECT_NE(t.find("[LISTTXT]  0. 1 'ab' on 0\n"), std::string::npos);
        EXPECT_NE(t.find("[LIST]  0. 1 xy   33,   0 wh    0,   0 col 00000000 on 0 tex 00000000 00000000\n"),
                  std::string::npos);
        EXPECT_NE(t.find("[LISTTXT] 11. 0 'Villagers' on 0\n"), std::string::npos);
        EXPECT_EQ(t.find("'hidden'") != std::string::npos, c.list5);
        EXPECT_EQ(t.find("[LIST]  1."), std::string::npos);
        EXPECT_EQ(t.find("[LIST]  2."), std::string::npos);
    }
    // Pointers of the game's data followed only into mapped memory: a text
    // beyond the RAM, one at the window's last word, a list beyond the RAM.
    {
        hud_reset_for_tests();
        wr32(l0 + kItemTextPtr, 0x05000000);
        // A 16-bit character read here would take its second byte from 0x88000000, past the
        // window's end.
        wr32(l0 + kItemSize + kItemTextPtr, 0x87FFFFFF);
        wr32(kListTable + 12 * 3, 0x06000000);
        wr8(kListShown + 3, 1);
        LogLines log;
        mk_e3hud_predraw();
        const std::string t = log.text();
        EXPECT_EQ(t.find("[LISTTXT]  0."), std::string::npos);
        // A text that cannot be read costs just its text line; the item's place is still written.
        // For list 3 the items themselves are out of reach, so it gets no line at all.
        EXPECT_NE(t.find("[LIST]  0. 0 "), std::string::npos);
        EXPECT_EQ(t.find("[LIST]  3."), std::string::npos);
    }
    // Not again before the interval has passed.
    set_switch("MK_E3HUD_LISTMS", "500");
    {
        LogLines log;
        // The interval runs from the dump just above. At exactly 500 ms nothing is written, and
        // the one more millisecond below brings the next dump.
        advance(500);
        mk_e3hud_predraw();
        EXPECT_EQ(log.text().find("[LIST"), std::string::npos);
    }
    LogLines log;
    advance(1);
    mk_e3hud_predraw();
    EXPECT_NE(log.text().find("[LISTTXT]"), std::string::npos);
}

TEST_F(HudState, ElementDumpEvery4001Ms) {
    set_switch("MK_E3HUD_ELDUMP", "1");
    wr32(kScreenId, 7);
    // Each call collects the log of one pre-draw, so the counts below do not include lines from
    // earlier dumps.
    const auto dump = [] {
        LogLines log;
        mk_e3hud_predraw();
        return log.text();
    };
    const std::string first = dump();
    // Each list is written as its shown flag, the address of its items and their count. Lists 12
    // to 20 were planted without items and give the zero entries checked next.
    EXPECT_NE(first.find("[ELDUMP] screen 7 list-on: 1:02200000/2 1:02201000/2 0:02202000/2"), std::string::npos);
    EXPECT_NE(first.find(" 0:00000000/0\n"), std::string::npos);
    EXPECT_NE(first.find("[ELDUMP]  gauge 14 xy   24, 314 wh   50,  12 col FF00000E on 1\n"), std::string::npos);
    EXPECT_EQ(count_of(first, "[ELDUMP]  gauge"), 16u);
    // The first dump came without a wait. After it the time must be more than 4000 ms, so 4000
    // gives no line and 4001 gives one screen line.
    advance(4000);
    EXPECT_EQ(count_of(dump(), "[ELDUMP]"), 0u);
    advance(1);
    EXPECT_EQ(count_of(dump(), "[ELDUMP] screen"), 1u);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
