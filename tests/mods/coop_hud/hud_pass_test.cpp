// The co-op HUD pass: its gates, the element area test, the lend of the
// element block, the mirror mode and health share it hands to its steps,
// and the post pass giving every list, item and flag back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "coop_hud_test.h"
#include "gpu/hud_wide_hooks.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/coop_hud/hud_pass.h"
#include "mods/versus/vs_state.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;
using E = app::MenuElement;

// The game's HUD as guest bytes: the list table, the on-flags, the drawing
// byte and every list's own items.
std::vector<uint8_t> hud_bytes() {
    std::vector<uint8_t> bytes;
    const auto take = [&bytes](uint32_t from, uint32_t n) {
        for (uint32_t i = 0; i < n; i++) bytes.push_back(rd8(from + i));
    };
    take(app::Hud::kGroupTable, app::Hud::kGroupEntryBytes * app::Hud::kComponents);
    take(app::Hud::kShowFlags, app::Hud::kComponents);
    take(app::Hud::kDrawing, 1);
    // Items are read at each list's home address, not through the table entry. A lent list
    // therefore shows up as a changed entry, while changes to the game's own items are caught
    // separately.
    for (const app::HudComponent& g : app::Hud::kGroups) take(g.live, g.items * HudModel::kItemBytes);
    return bytes;
}

// Every on-word and colour key of the runtime's HUD hooks set, each
// rectangle's corners at 7.
void hooks_on() {
    const auto set = [](xbox_hud_rect& r) {
        // x0 and y1 are sentinels: a test reads them back after the pre pass to show that clearing
        // a hook touches its on-word and leaves the corners alone.
        r.x0.store(7.0f);
        r.y1.store(7.0f);
        r.on.store(1.0f);
    };
    set(xbox_hud_excl);
    for (xbox_hud_rect& r : xbox_hud_excl_more) set(r);
    set(xbox_hud_right);
    for (auto& key : xbox_hud_own_col) key.store(0x00A0B0C0u);
}

// Fixture that drives the pass by its two halves, the pre pass before a draw and the post pass
// after it. Tests that look at a lend call the halves apart; the others use frame(), after which
// everything lent must be back.
class HudPass : public CoopHudTest {
protected:
    // Guest address of player 2's character, 0 until start_coop has run. The health test writes
    // through it, so it must call start_coop first.
    uint32_t p2_ = 0;
    // Clone mode with player 2 in slot 0 at half health.
    void start_coop() {
        set_coop_mode(3);
        character_plan plan;
        plan.health = 50;
        plan.maximum = 100;
        p2_ = plant_character(plan);
        take_by_hand(0, p2_);
    }
    static void frame() {
        mk_coop_hud_pre();
        mk_coop_hud_post();
    }
};

TEST_F(HudPass, WithoutCloneCoopNothingIsLentButTheHooksAreClearedEveryFrame) {
    struct Case {
        const char* name;
        int mode, menu;
        uint32_t p2;  // 1: a planted character
        bool nosword, lends;
    };
    // A lend needs clone mode, or the menu's co-op with the mode off, no MK_COOP_NOSWORD, and a
    // plausible address for player 2. The last cases probe the bounds of that address: 0xFFFF is
    // refused, 0x10000 accepted and 0x88000000 refused.
    const Case cases[] = {
        {"ally", 2, 0, 1, false, false},        {"on", 1, 0, 1, false, false},
        {"off", 0, 0, 1, false, false},         {"off, the menu's co-op", 0, 1, 1, false, true},
        {"clone", 3, 0, 1, false, true},        {"clone, MK_COOP_NOSWORD", 3, 0, 1, true, false},
        {"clone, no player 2", 3, 0, 0, false, false}, {"clone, player 2 at 0xFFFF", 3, 0, 0xFFFF, false, false},
        {"clone, player 2 at 0x10000", 3, 0, 0x10000, false, true},
        {"clone, player 2 at 0x88000000", 3, 0, 0x88000000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coop_hud_reset_for_tests();
        set_coop_mode(c.mode);
        set_switch("MK_COOP_NOSWORD", c.nosword ? "" : nullptr);
        mk_coop_menu_on = c.menu;
        // The address goes straight into coop_p2 instead of through take_by_hand, so values that
        // point at no character can be tried too.
        coop_p2 = c.p2 == 1 ? plant_character(character_plan{}) : c.p2;
        const std::vector<uint8_t> before = hud_bytes();
        // The hooks are set again before the second round, so a pass that cleared them on its
        // first frame and then stopped would fail here.
        for (int n = 0; n < 2; n++) {
            hooks_on();
            mk_coop_hud_pre();
            EXPECT_EQ(xbox_hud_excl.on.load(), 0.0f);
            EXPECT_EQ(xbox_hud_right.on.load(), 0.0f);
            for (const xbox_hud_rect& r : xbox_hud_excl_more) EXPECT_EQ(r.on.load(), 0.0f);
            for (const auto& key : xbox_hud_own_col) EXPECT_EQ(key.load(), 0u);
            EXPECT_EQ(xbox_hud_excl_more[3].x0.load(), 7.0f);  // only the on-words
            EXPECT_EQ(xbox_hud_right.y1.load(), 7.0f);
            EXPECT_EQ(coop_sw_slot.list, c.lends ? 2 : -1);
            // While a block is lent the list's entry differs from the snapshot, so the bytes are
            // compared between pre and post just for the cases without a lend. After the post they
            // must match in both.
            if (!c.lends) {
                EXPECT_EQ(hud_bytes(), before);
            }
            mk_coop_hud_post();
            EXPECT_EQ(hud_bytes(), before);
        }
    }
    mk_coop_menu_on = 0;
}

// Through the HUD draw override and the game's draw: only in clone co-op
// does the game draw the co-op block's items, from the HUD draw's own site.
TEST_F(HudPass, TheGameDrawsTheBlockOnlyInCloneCoop) {
    FakeFn fade(0x0003ECD0, 0);
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        set_coop_mode(mode);
        take_by_hand(0, plant_character(character_plan{}));
        // The recorder keeps collecting across calls, so it is emptied to count each mode's draw
        // alone.
        drawn_.clear();
        GuestCall(0x000CF450).pops(0).result(Result::Eax).run();
        size_t game = 0, block = 0;
        for (const DrawnItem& d : drawn_) {
            EXPECT_EQ(d.ra, HudModel::kOwnDrawRa);
            // Lists 0 and 1 hold the game's own strip and gauge. An item belongs to one of them
            // when its address lies from the list's first item up to, but not including, the
            // address one past its last.
            for (int n : {0, 1})
                if (d.element >= app::Hud::kGroups[n].live &&
                    d.element < app::Hud::item(static_cast<uint32_t>(n), app::Hud::kGroups[n].items))
                    game++;
            // In ally mode the block may never have been set up, and with coop_el_mem at 0 the
            // addresses from coop_el would mean nothing.
            if (coop_el_mem && d.element >= coop_el(0) && d.element < coop_el(20)) block++;
        }
        EXPECT_EQ(game, HudModel::kStripItems + HudModel::kGaugeItems);
        EXPECT_EQ(block, mode == 3 ? 20u : 0u);
        if (mode == 2) {
            EXPECT_EQ(drawn_.size(), game);  // nothing of the co-op HUD
        }
        // The call has returned, so the post pass must already have run inside it and switched the
        // borrowed list off again.
        EXPECT_FALSE(hud_list_on(2));
    }
}

TEST_F(HudPass, TheBlockIsLentToTheFirstFreeListFromTwoForTheDrawOnly) {
    start_coop();
    mk_coop_hud_pre();
    ASSERT_NE(coop_el_mem, 0u);
    EXPECT_EQ(coop_sw_slot.list, 2);
    EXPECT_EQ(hud_list_table(2), coop_el_mem);
    EXPECT_EQ(hud_list_count(2), 20u);
    EXPECT_TRUE(hud_list_on(2));
    // The lend swaps the entry's table, count and on-flag; the template word at +8 stays the
    // list's own.
    EXPECT_EQ(rd32(hud_list_entry(2) + 8), app::Hud::kGroups[2].templ);
    mk_coop_hud_post();
    EXPECT_EQ(coop_sw_slot.list, -1);
    EXPECT_EQ(hud_list_table(2), app::Hud::kGroups[2].live);
    EXPECT_EQ(hud_list_count(2), app::Hud::kGroups[2].items);
    EXPECT_FALSE(hud_list_on(2));

    struct Case {
        int first_on, last_on;  // lists switched on
        int lent;
    };
    // Only list 20 free: the last of the search; only list 1 free: never lent.
    const Case cases[] = {{2, 19, 20}, {2, 20, -1}, {3, 20, 2}, {2, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first_on * 100 + c.last_on);
        // When lists 2 to 20 are to be taken, list 1 is switched off, so a search that started too
        // low would pick it and fail the -1 case.
        hud_list_set_on(1, c.last_on == 20 ? 0 : 1);
        // The flag value 2 rather than 1 checks that a nonzero byte other than 1 also counts as
        // switched on.
        for (int n = 2; n <= 20; n++) hud_list_set_on(n, n >= c.first_on && n <= c.last_on ? 2 : 0);
        const std::vector<uint8_t> before = hud_bytes();
        mk_coop_hud_pre();
        EXPECT_EQ(coop_sw_slot.list, c.lent);
        mk_coop_hud_post();
        EXPECT_EQ(hud_bytes(), before);
    }
}

TEST_F(HudPass, WithEveryListOnTheFirstLineSaysNoSlot) {
    start_coop();
    for (int n = 2; n <= 20; n++) hud_list_set_on(n, 1);
    set_switch("MK_COOP_SWORDMIRROR", "2");
    LogLines log;
    frame();
    frame();
    // A failed search is reported as slot -1, and two frames give one line. The looser count below
    // makes sure no second line with another slot or mode slipped in.
    EXPECT_EQ(count_of(log.text(), "[COOPSWORD] player 2's sword drawn through HUD slot -1 (mirror mode 2)\n"), 1u);
    EXPECT_EQ(count_of(log.text(), "drawn through HUD slot"), 1u);
}

TEST_F(HudPass, TheFirstLendLineIsOncePerPlayer) {
    start_coop();
    set_players(3);
    take_by_hand(1, plant_character(character_plan{}));
    LogLines log;
    frame();
    frame();
    // Each player slot remembers for itself that its line was written, so four frames over two
    // slots give two lines.
    coop_slot_set(1);
    frame();
    frame();
    coop_slot_set(0);
    // The text says player 2 whichever slot is live, so both players' lines are identical and are
    // counted together.
    EXPECT_EQ(count_of(log.text(), "[COOPSWORD] player 2's sword drawn through HUD slot 2 (mirror mode 1)\n"), 2u);
}

TEST_F(HudPass, ListZeroOffCopiesNothingAndLendsNothing) {
    start_coop();
    hud_list_set_on(0, 0);
    const std::vector<uint8_t> before = hud_bytes();
    mk_coop_hud_pre();
    EXPECT_EQ(coop_sw_slot.list, -1);
    EXPECT_EQ(hud_bytes(), before);
    ASSERT_NE(coop_el_mem, 0u);  // the area was tested before the list
    // The block exists but still holds zeros throughout, which shows that no item was copied into
    // it. The offset is printed at the first word that differs.
    for (uint32_t at = 0; at < HudModel::kBlockBytes; at += 4) ASSERT_EQ(rd32(coop_el_mem + at), 0u) << at;
    mk_coop_hud_post();
    EXPECT_EQ(hud_bytes(), before);
}

TEST_F(HudPass, TheFixedAreaIsUsedOnlyWhenAllItsWordsAreZero) {
    struct Case {
        uint32_t word_at;  // offset of a nonzero word, past the end: none in the area
        bool used;
    };
    // The fixed area is 3520 bytes: a nonzero word at 3516, its last, already rules it out, while
    // one at 3520 lies just past it and does not matter.
    const Case cases[] = {{0, false}, {3516, false}, {3520, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word_at);
        // Both resets drop the verdict of the previous case. The area is then zeroed and the word
        // planted before the first pre pass, because that is when the verdict is taken.
        coop_reset_for_tests();
        coop_hud_reset_for_tests();
        vavodo_fill(HudModel::kFixedBlock, 0, HudModel::kBlockBytes);
        set_switch("MK_COOP_OLDELMEM", "");
        start_coop();
        wr32(HudModel::kFixedBlock + c.word_at, 0x00010000);
        LogLines log;
        // The verdict must hold on later frames without being taken or logged again, although the
        // pass may by then have written into the area itself.
        for (int n = 0; n < 3; n++) {
            mk_coop_hud_pre();
            EXPECT_EQ(coop_sw_slot.list, c.used ? 2 : -1);
            if (c.used) {
                // The fixed area has room for 16 items, against the 20 of the block used without
                // MK_COOP_OLDELMEM.
                EXPECT_EQ(hud_list_count(2), 16u);
                EXPECT_EQ(hud_list_table(2), 0x004BA600u);
            }
            mk_coop_hud_post();
        }
        const std::string line = std::string("[COOPSWORD] element area 004BA600 ") +
                                 (c.used ? "is free (all zero)\n" : "is NOT zero: not used\n");
        EXPECT_EQ(count_of(log.text(), line), 1u);
        EXPECT_EQ(count_of(log.text(), "element area"), 1u);
    }
}

TEST_F(HudPass, AContiguousBlockIsFreeAndLentWithTwentyItems) {
    start_coop();
    LogLines log;
    frame();
    // Without MK_COOP_OLDELMEM the block comes from contiguous memory, at 0x80000000 or above. Its
    // address is not fixed, so the expected log line is built from the one received.
    ASSERT_GE(coop_el_mem, 0x80000000u);
    EXPECT_TRUE(log.has("[COOPSWORD] element area " + hex_word(coop_el_mem) + " is free (all zero)\n"));
}

// A player made fresh by a level reset while another slot is live takes the
// verdict the area got before the pass first wrote it, not his own look at
// the pass's copies.
TEST_F(HudPass, AFreshPlayerKeepsTheAreaVerdictTakenBeforeThePassWroteIt) {
    for (bool in_use : {false, true}) {
        SCOPED_TRACE(in_use);
        coop_reset_for_tests();
        coop_hud_reset_for_tests();
        vavodo_fill(HudModel::kFixedBlock, 0, HudModel::kBlockBytes);
        set_switch("MK_COOP_OLDELMEM", in_use ? "" : nullptr);
        if (in_use) wr32(HudModel::kFixedBlock + 40, 5);
        start_coop();
        LogLines log;
        frame();
        // The address is kept even when the area was found in use; the verdict is held apart from
        // it, so a nonzero coop_el_mem alone does not mean the block may be lent.
        ASSERT_NE(coop_el_mem, 0u);
        wr32(coop_el(0) + E::kX, 659);  // the pass's own copies in the block
        wr8(coop_el(0) + E::kOn, 1);
        set_players(3);
        // Slot 0 is made fresh while slot 1 is live, then made live again and given his character
        // back, as after a level reset.
        coop_slot_set(1);
        coop_slot_fresh(0);
        coop_slot_set(0);
        take_by_hand(0, p2_);
        mk_coop_hud_pre();
        // A second look would find the x and on-byte written above and refuse the free area, so a
        // lend here proves the first verdict was reused.
        EXPECT_EQ(coop_sw_slot.list, in_use ? -1 : 2);
        mk_coop_hud_post();
        EXPECT_EQ(count_of(log.text(), "[COOPSWORD] element area"), 1u);
        EXPECT_EQ(count_of(log.text(), "is NOT zero: not used"), in_use ? 1u : 0u);
    }
}

TEST_F(HudPass, TheMirrorModeComesFromItsSwitchOrCyclesEveryThreeSeconds) {
    struct Case {
        const char* mirror;
        bool cycle;
        uint32_t t0;       // 0: not started
        uint32_t elapsed;  // since the start
        int mode;
    };
    // Once started, the cycle overrides the switch: the mode is the elapsed time divided by 3000,
    // modulo 3. So 5999 gives 1 even with the switch at 2, and 12000 gives 4 modulo 3, which is 1.
    // Before the start the switch's number is used, negative ones included, and 1 when it is
    // unset.
    const Case cases[] = {
        {nullptr, false, 0, 0, 1},   {"2", false, 0, 0, 2},      {"0", false, 0, 0, 0},
        {"-3", false, 0, 0, -3},     {"2", true, 0, 0, 2},       {nullptr, true, 1, 2999, 0},
        {nullptr, true, 1, 3000, 1}, {"2", true, 1, 5999, 1},    {nullptr, true, 1, 6000, 2},
        {nullptr, true, 1, 9000, 0}, {nullptr, true, 1, 12000, 1},
    };
    start_coop();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.elapsed) + (c.mirror ? c.mirror : "-"));
        set_switch("MK_COOP_SWORDMIRROR", c.mirror);
        set_switch("MK_COOP_SWORDTEST", c.cycle ? "" : nullptr);
        // The start is set back from the current time by the elapsed amount. A start of 0 means
        // the cycle has not begun, so t0 in the table serves merely as a yes or no.
        coop_p2_t0 = c.t0 ? static_cast<uint32_t>(now()) - c.elapsed : 0;
        // No case expects 99, so a frame that failed to write the mode cannot pass on the value
        // left by the case before.
        coop_hud_mirror = 99;
        frame();
        EXPECT_EQ(coop_hud_mirror, c.mode);
    }
}

TEST_F(HudPass, PlayerTwosHealthShareIsZeroWhileDownAndAtMostOne) {
    struct Case {
        int32_t health, maximum;
        int down;
        float share;
    };
    // A maximum of 0 or less must not be divided by: 1 health then gives 0.001, the same as 1 out
    // of 1000. A maximum of 1 is used as it is and gives a full share, and 150 of 100 is held at
    // 1.
    const Case cases[] = {
        {50, 100, 0, 0.5f}, {1, 100, 0, 0.01f}, {0, 100, 0, 0.0f},  {-4, 100, 0, 0.0f}, {50, 100, 1, 0.0f},
        {1, 0, 0, 0.001f},  {1, -5, 0, 0.001f}, {1, 1, 0, 1.0f},    {150, 100, 0, 1.0f}, {101, 100, 0, 1.0f},
    };
    start_coop();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.health) + "/" + std::to_string(c.maximum) + (c.down ? " down" : ""));
        wr32(p2_ + 0x2FC, static_cast<uint32_t>(c.health));
        wr32(p2_ + 0x300, static_cast<uint32_t>(c.maximum));
        coop_down[1] = c.down;
        // A share is never negative, so -1 shows up if the frame leaves the value unwritten.
        coop_hud_p2_health = -1.0f;
        frame();
        EXPECT_FLOAT_EQ(coop_hud_p2_health, c.share);
    }
    coop_down[1] = 0;
}

TEST_F(HudPass, TheResultsPictureIsTakenDownOutsideTheVersusResults) {
    struct Case {
        int versus;
        uint32_t state;
        uint32_t shown_after;
    };
    // The picture survives in one case out of four: versus on and the state at 2. State 2 without
    // versus does not keep it.
    const Case cases[] = {{0, 2, 0}, {1, 1, 0}, {1, 3, 0}, {1, 2, 1}};
    start_coop();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.versus * 10 + static_cast<int>(c.state));
        set_versus_on(c.versus);
        vs_state = c.state;
        // Raised again for each case, since the frame before may have taken it down.
        vs_res_on.store(1);
        frame();
        EXPECT_EQ(vs_res_on.load(), c.shown_after);
    }
}

TEST_F(HudPass, ThePostPutsBackEverythingTheStepsChangedForOneDraw) {
    const std::vector<uint8_t> before = hud_bytes();
    // What the steps leave for the post: popups hidden, two lists moved, the
    // quiver's x patched, a boss bar moved and every slot lent.
    wr8(HudModel::gauge_item(15) + E::kOn, 0);
    // The saved value is the on-byte the item had, and the hid flag tells the post to write it
    // back. The popup pair below works the same way with one flag for two items.
    coop_nm_saved = 1, coop_nm_hid = 1;
    wr8(HudModel::gauge_item(10) + E::kOn, 0);
    wr8(HudModel::gauge_item(14) + E::kOn, 0);
    coop_pop_saved[0] = coop_pop_saved[1] = 1, coop_pop_hid = 1;
    for (int i = 0; i < 2; i++) {
        // Each record takes the list's number and its own table before the next line overwrites
        // the entry; in the other order the post would restore the moved table.
        coop_ally[i] = {5 + i, hud_list_table(5 + i)};
        hud_list_set(5 + i, 0x02300000u + 0x1000u * i, hud_list_count(5 + i));
    }
    coop_ally_n = 2;
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t x = HudModel::strip_item(24 + i) + E::kX;
        coop_arrow_saved[i] = static_cast<int32_t>(rd32(x));
        wr32(x, 600 + i);
    }
    coop_arrow_n = 3;
    coop_boss_li[0] = 9, coop_boss_tb[0] = hud_list_table(9), coop_boss_n = 1;
    hud_list_set(9, 0x02400000u, hud_list_count(9));
    HudSlot* const slots[] = {&coop_sw_slot, &coop_glow_slot, &coop_teeth_slot, &coop_tag_slot, &vs_res_slot, &coop_px_slot};
    // The six slots go to lists 14 to 19, clear of lists 5, 6 and 9 moved above, so no restore can
    // hide another's failure.
    for (int i = 0; i < 6; i++) hud_lend(*slots[i], 14 + i, 0x02500000u + 0x1000u * i, 3);
    // If the setup had changed nothing, the comparison after the post would pass without proving
    // anything.
    ASSERT_NE(hud_bytes(), before);
    mk_coop_hud_post();
    EXPECT_EQ(hud_bytes(), before);
    EXPECT_EQ(coop_nm_hid, 0);
    EXPECT_EQ(coop_pop_hid, 0);
    EXPECT_EQ(coop_ally_n, 0);
    EXPECT_EQ(coop_arrow_n, 0);
    EXPECT_EQ(coop_boss_n, 0);
    for (HudSlot* s : slots) EXPECT_EQ(s->list, -1);
    // The counts, flags and slots are now cleared, so a second post must not write old saved
    // values over the game's bytes.
    mk_coop_hud_post();  // nothing left to give back
    EXPECT_EQ(hud_bytes(), before);
}

TEST_F(HudPass, TheQuiversXIsPutBackOnlyWithAllThreeSaved) {
    // The quiver is three items and is restored as a whole. With any of these other counts the
    // saved 44 must not reach the item, which keeps 600, yet the count still goes back to 0.
    for (int n : {1, 2, 4}) {
        SCOPED_TRACE(n);
        const uint32_t x = HudModel::strip_item(24) + E::kX;
        wr32(x, 600);
        coop_arrow_saved[0] = 44;
        coop_arrow_n = n;
        mk_coop_hud_post();
        EXPECT_EQ(rd32(x), 600u);
        EXPECT_EQ(coop_arrow_n, 0);
    }
}

TEST_F(HudPass, AfterADrawnFrameEveryListAndItemIsAsTheGameHadIt) {
    start_coop();
    // Lists 5 and 12 are on as if the game were showing them, so their flags must come through the
    // frames as well.
    hud_list_set_on(5, 1);
    hud_list_set_on(12, 1);
    const std::vector<uint8_t> before = hud_bytes();
    for (int n = 0; n < 3; n++) {
        mk_coop_hud_pre();
        EXPECT_NE(hud_bytes(), before);  // the block lent
        mk_coop_hud_post();
        EXPECT_EQ(hud_bytes(), before);
        // Time moves between frames, so steps that depend on the clock are also checked at later
        // moments.
        advance_ms(100);
    }
}

}  // namespace VAVODO_TEST_FILE
