// Player 2's panel picture: the gate and its switches, the hook installed once
// per slot, the layout word by word (background, label and numbers, frame,
// inside, bar and its colours, the down text), the redraw only on a change,
// and the timed frame dumps.
#include <cstdint>
#include <string>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop_hud/overlay.h"
#include "mods/coop/panel_p2.h"
#include "mods/coop/pictures.h"
#include "painted_text.h"
#include "picture_reader.h"
#include "mods/menus/pointer_overlay.h"
#include "runtime/guest_memory.h"
#include "runtime/hook_word.h"
#include "support/log_lines.h"
#include "window/present_request.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// The expected colours are the test's own constants, so a colour changed in the panel has to be
// changed here as well.
constexpr uint32_t kBackground = 0x90000000u, kLabelInk = 0xFFFFFFFFu, kNumberInk = 0xFFE0E0E0u;
constexpr uint32_t kFrameInk = 0xFFC8C8C8u, kInsideInk = 0xFF202020u, kDownInk = 0xFFFF5050u;
constexpr uint32_t kGreen = 0xFF30C040u, kAmber = 0xFFE0B020u, kRed = 0xFFD03020u, kGrey = 0xFF606060u;
// Both corners belong to the rectangle: the inside runs from column 12 to 307, which is 296
// columns, and that is the width of a full bar.
constexpr PxRect kFrame{10, 34, 309, 69}, kInside{12, 36, 307, 67};
// A glyph has 7 rows in a cell 6 columns wide, and the panel draws at scale 2, hence 14 rows and
// 12 columns for each character.
constexpr int kGlyphRows = 14, kAdvance = 12;
// The whole line with its line end, so that counting it in the log counts installations.
constexpr const char* kInstalled = "[COOPHUD] player 2's panel installed\n";

// What one drawn panel must hold.
struct Panel {
    // These are the figures as printed, after any clamping: health -5 of 100 is expected as
    // "0/100".
    std::string numbers;  // the health figures, ending at x 310
    // Health times 296 divided by the maximum, rounded down: 51 of 100 gives 15096 / 100 = 150. It
    // stays within 0 and 296.
    int bar;              // bar width from x 12
    uint32_t bar_ink;
    std::string down;  // the down text at (18, 45), "" when up
};

// Every word of `r` is one of the two (a text's cells: ink or what lies under it).
testing::AssertionResult ink_or(const PictureShot& shot, const PxRect& r, uint32_t ink, uint32_t under) {
    // This rules out a third colour in a text's cells but says nothing about the letters' shapes.
    // expect_panel pairs it with text_painted, which demands the ink at every set pixel of the
    // glyphs.
    return words_match(shot, r, [=](int, int, uint32_t w) { return w == ink || w == under; }, "ink or ground");
}

// The inside of the frame from column x0 to x1 on rows y0..y1: the bar's
// columns in its ink, the rest the inside's.
testing::AssertionResult inside_row(const PictureShot& shot, int x0, int x1, int y0, int y1, const Panel& p) {
    // The bar starts at column 12, so a width of 148 covers columns 12 to 159 and the inside's
    // colour begins at 160. With a width of 0 every column must hold the inside's colour.
    return words_equal(shot, {x0, y0, x1, y1},
                       [&](int x, int) { return x < kInside.x0 + p.bar ? p.bar_ink : kInsideInk; });
}

// The rectangles checked here together cover all 320 x 80 words, so a stray pixel outside the
// texts' cells fails too. If no picture was taken, the assertion leaves this function only, and a
// caller's loop goes on with its next case.
void expect_panel(const PictureShot& shot, const Panel& p) {
    ASSERT_TRUE(shot.taken);
    // The label has 8 characters, so its cells span columns 10 to 105.
    const int label_end = 10 + 8 * kAdvance - 1;
    // The numbers are aligned to the right and their start moves with their length: "500/1000" has
    // 8 characters and starts at 310 - 96 = 214, "1/1" at 274.
    const int numbers_x = 310 - kAdvance * static_cast<int>(p.numbers.size());
    // The ground above, between and below the texts and around the frame.
    EXPECT_TRUE(all_words(shot, {0, 0, 319, 7}, kBackground));
    EXPECT_TRUE(all_words(shot, {0, 8, 9, 8 + kGlyphRows - 1}, kBackground));
    EXPECT_TRUE(all_words(shot, {label_end + 1, 8, numbers_x - 1, 8 + kGlyphRows - 1}, kBackground));
    EXPECT_TRUE(all_words(shot, {310, 8, 319, 8 + kGlyphRows - 1}, kBackground));
    EXPECT_TRUE(all_words(shot, {0, 8 + kGlyphRows, 319, 33}, kBackground));
    EXPECT_TRUE(all_words(shot, {0, 34, 9, 69}, kBackground));
    EXPECT_TRUE(all_words(shot, {310, 34, 319, 69}, kBackground));
    EXPECT_TRUE(all_words(shot, {0, 70, 319, 79}, kBackground));
    EXPECT_TRUE(ink_or(shot, {10, 8, label_end, 8 + kGlyphRows - 1}, kLabelInk, kBackground));
    EXPECT_TRUE(ink_or(shot, {numbers_x, 8, 309, 8 + kGlyphRows - 1}, kNumberInk, kBackground));
    // The frame's 2-pixel border.
    EXPECT_TRUE(all_words_around(shot, kFrame, kInside, kFrameInk));
    if (p.down.empty()) {
        EXPECT_TRUE(inside_row(shot, kInside.x0, kInside.x1, kInside.y0, kInside.y1, p));
    } else {
        // "DOWN  RESPAWN 13" has 16 characters and spans columns 18 to 209 on rows 45 to 58. The
        // inside is therefore checked in four pieces around that box, and the box by itself.
        const int text_end = 18 + kAdvance * static_cast<int>(p.down.size()) - 1;
        EXPECT_TRUE(inside_row(shot, kInside.x0, kInside.x1, kInside.y0, 44, p));
        EXPECT_TRUE(inside_row(shot, kInside.x0, kInside.x1, 45 + kGlyphRows, kInside.y1, p));
        EXPECT_TRUE(inside_row(shot, kInside.x0, 17, 45, 45 + kGlyphRows - 1, p));
        EXPECT_TRUE(inside_row(shot, text_end + 1, kInside.x1, 45, 45 + kGlyphRows - 1, p));
        EXPECT_TRUE(words_match(
            shot, {18, 45, text_end, 45 + kGlyphRows - 1},
            [&](int x, int, uint32_t w) {
                // The text has no ground of its own, so what shows between its strokes depends on
                // the column. With a bar of 118 the bar's colour lies under it up to column 129
                // and the inside's from 130 on.
                return w == kDownInk || w == (x < kInside.x0 + p.bar ? p.bar_ink : kInsideInk);
            },
            "down text over the inside"));
        // The match above would also accept a box without any text, so some ink is demanded here.
        EXPECT_GT(count_words(shot, {18, 45, text_end, 45 + kGlyphRows - 1}, kDownInk), 0);
    }
    // Row 40 lies above the down text, whose first row is 45, so the letters cannot interrupt the
    // run. A bar of 0 has no run to measure; inside_row has covered that case already.
    EXPECT_EQ(p.bar ? run_of(shot, kInside.x0, 40, p.bar_ink) : 0, p.bar);
    // The texts in their places: label, numbers, then the down text.
    EXPECT_TRUE(text_painted(shot.words, shot.width, shot.height, 10, 8, "PLAYER 2", 2, kLabelInk, true));
    EXPECT_TRUE(text_painted(shot.words, shot.width, shot.height, numbers_x, 8, p.numbers, 2, kNumberInk, true));
    if (!p.down.empty()) {
        EXPECT_TRUE(text_painted(shot.words, shot.width, shot.height, 18, 45, p.down, 2, kDownInk, true));
    }
}

// The common start of the panel tests: mode 3, a respawn wait of 15000 ms and player 2 on a
// planted character with 100 of 100 health. No switch that draws the panel is set here, so each
// test has to choose its own.
class CoopPanelP2 : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_switch("MK_COOP_RESPAWN", "15000");
        p2_ = plant_character({0, 0, 0, 100, 100, 1});
        take_by_hand(0, p2_);
        // A dump request outlives the pass that made it, so it is dropped before and after a test;
        // otherwise one test could read the name another one left.
        forget_dump();
    }
    void TearDown() override {
        forget_dump();
        CoopTest::TearDown();
    }
    // Writes the two words the panel reads from player 2's character in guest memory. The casts
    // keep the bit pattern, so a negative health or maximum arrives as the same signed number.
    void health(int32_t h, int32_t m) {
        wr32(p2_ + 0x2FC, static_cast<uint32_t>(h));
        wr32(p2_ + 0x300, static_cast<uint32_t>(m));
    }
    // Player 2 down since `ms_ago`.
    void down_since(uint32_t ms_ago) {
        coop_down[1] = 1;
        // The subtraction is done on unsigned 32-bit values, so it stays defined even when the
        // clock is smaller than `ms_ago`.
        coop_down_t[1] = static_cast<int>(static_cast<uint32_t>(now()) - ms_ago);
    }
    // Slot 0 back to its start (its dumps not done, its hook not installed),
    // player 2 on his character again.
    void fresh_slot() {
        // Slot 0 is reset while slot 1 is the current one, and then selected again. Taking the
        // character comes last, because the reset must not undo it. Callers set the down state and
        // the take-over time after this call for the same reason.
        coop_slot_set(1);
        coop_slot_fresh(0);
        coop_slot_set(0);
        take_by_hand(0, p2_);
    }
    static PictureShot shot() { return take_picture(coop_hud_px); }
    static std::string pending_dump() { return present_dump_pending_for_tests(); }
    // Taking the name also clears the request, which is the point here; the name itself is thrown
    // away. The buffer has room for the longest path the list keeps, 250 characters.
    static void forget_dump() {
        char name[300];
        present_dump_take(name, sizeof name);
    }
    uint32_t p2_ = 0;
};

// Covers the width, the colour and the clamping together. The colour changes just above a half and
// just above a quarter: 51 of 100 is green, 50 amber, 26 amber and 25 red. A maximum of 0 or less
// is replaced by 1000, so 250 of -3 is drawn as 250 * 296 / 1000 = 74 columns.
TEST_F(CoopPanelP2, LayoutByHealth) {
    set_switch("MK_COOP_NOSWORD", "1");
    struct Case {
        const char* what;
        int32_t h, m;
        Panel want;
    } cases[] = {
        {"a maximum of 0 is drawn against 1000", 500, 0, {"500/1000", 148, kAmber, ""}},
        {"a maximum below 0 too", 250, -3, {"250/1000", 74, kRed, ""}},
        {"a maximum of 1 is its own", 1, 1, {"1/1", 296, kGreen, ""}},
        {"above the maximum a full green bar", 150, 100, {"150/100", 296, kGreen, ""}},
        {"at the maximum", 100, 100, {"100/100", 296, kGreen, ""}},
        {"just above a half is green", 51, 100, {"51/100", 150, kGreen, ""}},
        {"a half is amber", 50, 100, {"50/100", 148, kAmber, ""}},
        {"just above a quarter is amber", 26, 100, {"26/100", 76, kAmber, ""}},
        {"a quarter is red", 25, 100, {"25/100", 74, kRed, ""}},
        {"the narrowest bar", 4, 1000, {"4/1000", 1, kRed, ""}},
        {"too little for a pixel", 3, 1000, {"3/1000", 0, kRed, ""}},
        {"health 0: no bar", 0, 100, {"0/100", 0, kRed, ""}},
        {"health below 0 is shown as 0", -5, 100, {"0/100", 0, kRed, ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        health(c.h, c.m);
        coop_hud_frame();
        expect_panel(shot(), c.want);
        // The stored values are the raw ones read from the character, not the clamped ones on the
        // picture: -5 stays -5 although the panel prints 0.
        EXPECT_EQ(coop_hud_hp, c.h);
        EXPECT_EQ(coop_hud_max, c.m);
    }
}

// While he is down the bar is grey whatever his health, but keeps its width. The countdown rounds
// up: after 1 ms it is 15998 / 1000 = 15, after 14999 ms 1000 / 1000 = 1, and at 15000 ms 999 /
// 1000 = 0.
TEST_F(CoopPanelP2, DownShowsAGreyBarAndTheCountdown) {
    set_switch("MK_COOP_NOSWORD", "1");
    struct Case {
        const char* what;
        int32_t h;
        uint32_t down_for;
        Panel want;
    } cases[] = {
        // (15000 - 2500 + 999) / 1000
        {"with health: grey at his fraction", 40, 2500, {"40/100", 118, kGrey, "DOWN  RESPAWN 13"}},
        {"the last millisecond of a second", 90, 1, {"90/100", 266, kGrey, "DOWN  RESPAWN 15"}},
        {"a second later", 90, 1001, {"90/100", 266, kGrey, "DOWN  RESPAWN 14"}},
        {"the last millisecond of the wait", 90, 14999, {"90/100", 266, kGrey, "DOWN  RESPAWN 1"}},
        {"the wait over", 90, 15000, {"90/100", 266, kGrey, "DOWN  RESPAWN 0"}},
        {"no health: no bar, the text", 0, 2500, {"0/100", 0, kGrey, "DOWN  RESPAWN 13"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        health(c.h, 100);
        // The clock stands still in this loop; the start of the down time is moved instead, so the
        // cases do not depend on their order.
        down_since(c.down_for);
        coop_hud_frame();
        expect_panel(shot(), c.want);
        EXPECT_EQ(coop_hud_down, 1u);
    }
}

// The version counts the redraws, so each step below names the exact version it expects. The steps
// build on one another: a new one in the middle shifts all the numbers after it.
TEST_F(CoopPanelP2, RedrawnOnlyWhenAShownValueChanges) {
    set_switch("MK_COOP_NOSWORD", "1");
    // The stored values start at zero: the first pass draws all the same.
    health(0, 0);
    coop_hud_frame();
    EXPECT_EQ(coop_hud_ver, 1u);
    EXPECT_EQ(shot().version, 1u);
    health(80, 100);
    coop_hud_frame();
    const PictureShot drawn = shot();
    EXPECT_EQ(drawn.version, 2u);
    // 1200 ms pass in total, more than a full second, which shows that time alone causes no redraw
    // while he is up.
    for (int i = 0; i < 3; i++) {
        now() += 400;
        coop_hud_frame();
    }
    EXPECT_EQ(coop_hud_ver, 2u) << "unchanged values";
    const PictureShot kept = shot();
    EXPECT_EQ(kept.version, 2u);
    EXPECT_EQ(kept.words, drawn.words);
    // Down: each new second of the countdown is a redraw, the milliseconds between not.
    down_since(2500);
    // Going down and the first countdown value, 13499 / 1000 = 13, arrive in the same pass and
    // cost one redraw.
    coop_hud_frame();
    EXPECT_EQ(coop_hud_ver, 3u);
    EXPECT_EQ(coop_hud_secs, 13u);
    now() += 499;  // 2999 ms down: still 13
    coop_hud_frame();
    EXPECT_EQ(coop_hud_ver, 3u);
    now() += 1;  // 3000 ms: 12
    coop_hud_frame();
    EXPECT_EQ(coop_hud_ver, 4u);
    expect_panel(shot(), {"80/100", 236, kGrey, "DOWN  RESPAWN 12"});
    // Each value alone.
    health(79, 100);
    coop_hud_frame();
    EXPECT_EQ(coop_hud_ver, 5u) << "health";
    health(79, 101);
    coop_hud_frame();
    EXPECT_EQ(coop_hud_ver, 6u) << "maximum";
    coop_down[1] = 0;
    coop_hud_frame();
    EXPECT_EQ(coop_hud_ver, 7u) << "up again";
    // Up again, the bar gets its colour back: 79 * 296 / 101 = 231, and 79 is more than half of
    // 101.
    expect_panel(shot(), {"79/101", 231, kGreen, ""});
}

// Drawing and showing are separate decisions. The panel is shown in mode 3 with MK_COOP_NOSWORD or
// MK_COOP_DEBUGPANEL, unless MK_COOP_NOHUD is set. MK_COOP_HUDSHOT makes it drawn even where it
// stays hidden, in another mode too.
TEST_F(CoopPanelP2, GateAndVisibility) {
    struct Case {
        const char* what;
        std::vector<const char*> switches;
        int mode;
        bool drawn;
        uint32_t show;
    } cases[] = {
        {"no switch", {}, 3, false, 0},
        {"MK_COOP_NOSWORD", {"MK_COOP_NOSWORD"}, 3, true, 1},
        {"MK_COOP_DEBUGPANEL", {"MK_COOP_DEBUGPANEL"}, 3, true, 1},
        {"MK_COOP_HUDSHOT alone: drawn, not shown", {"MK_COOP_HUDSHOT"}, 3, true, 0},
        {"MK_COOP_NOHUD", {"MK_COOP_NOHUD", "MK_COOP_NOSWORD", "MK_COOP_DEBUGPANEL"}, 3, false, 0},
        {"MK_COOP_NOHUD with MK_COOP_HUDSHOT", {"MK_COOP_NOHUD", "MK_COOP_NOSWORD", "MK_COOP_HUDSHOT"}, 3, true, 0},
        {"ally mode", {"MK_COOP_NOSWORD"}, 2, false, 0},
        {"mode 1", {"MK_COOP_NOSWORD"}, 1, false, 0},
        {"not clone, MK_COOP_HUDSHOT: drawn, hidden", {"MK_COOP_NOSWORD", "MK_COOP_HUDSHOT"}, 2, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reset brings the version back to 0 and the hook to its start, so each case can
        // expect 1 or 0. Player 2 has to be put on his character again afterwards.
        coop_reset_for_tests();
        take_by_hand(0, p2_);
        for (const char* name : {"MK_COOP_NOSWORD", "MK_COOP_DEBUGPANEL", "MK_COOP_HUDSHOT", "MK_COOP_NOHUD"})
            set_switch(name, nullptr);
        // As a dump list, "1" has no colon and so holds no entry: MK_COOP_HUDSHOT opens the gate
        // here without asking for a dump.
        for (const char* name : c.switches) set_switch(name, "1");
        set_coop_mode(c.mode);
        // 7 is neither of the expected values, so a pass that leaves the word alone fails, also in
        // the cases where nothing is drawn.
        coop_hud_show = 7;
        coop_hud_frame();
        EXPECT_EQ(coop_hud_ver, c.drawn ? 1u : 0u);
        EXPECT_EQ(shot().taken, c.drawn);
        EXPECT_EQ(coop_hud_show.load(), c.show);
        EXPECT_EQ(vavodo_hook_get(mk_ovl_extra) == &coop_overlay, c.drawn);
    }
}

// 0xFFFF is the last value refused and 0x10000 the first accepted. A refused character also hides
// a panel that was showing before.
TEST_F(CoopPanelP2, NeedsACharacterAbove0xFFFF) {
    set_switch("MK_COOP_NOSWORD", "1");
    coop_p2 = 0xFFFF;
    coop_hud_show = 1;
    coop_hud_frame();
    EXPECT_EQ(coop_hud_ver, 0u);
    EXPECT_EQ(coop_hud_show.load(), 0u);
    // The first character word in range: its health is read there.
    coop_p2 = 0x10000;
    // These words lie in the planted memory's place for a character at 0x10000: 60 of 100 must
    // give 60 * 296 / 100 = 177 columns.
    wr32(0x10000 + 0x2FC, 60);
    wr32(0x10000 + 0x300, 100);
    coop_hud_frame();
    EXPECT_EQ(coop_hud_ver, 1u);
    EXPECT_EQ(coop_hud_show.load(), 1u);
    expect_panel(shot(), {"60/100", 177, kGreen, ""});
}

TEST_F(CoopPanelP2, DrawnForDumpsWithoutACharacterReadsNothing) {
    // Only the dumps draw here; with no player 2 his figures are 0 against
    // 1000 rather than words read from page zero (which traps).
    set_switch("MK_COOP_HUDSHOT", "0:none.bmp");
    coop_p2 = 0;
    // A take-over time of 0 would hold back the dumps, so it is set to now; the entry at 0 ms is
    // then due in this very pass.
    coop_p2_t0 = static_cast<uint32_t>(now());
    LogLines log;
    coop_hud_frame();
    EXPECT_EQ(coop_hud_ver, 1u);
    expect_panel(shot(), {"0/1000", 0, kRed, ""});
    EXPECT_EQ(pending_dump(), "none.bmp");
    EXPECT_TRUE(log.has("[COOPHUD] frame dump none.bmp (P2 health 0, down 0, 0 s"));
}

// The hook is shared by all slots, while the note that it was installed belongs to each slot. That
// is why slot 1 can install it again after slot 0 has left it empty, and why the log holds two
// lines at the end.
TEST_F(CoopPanelP2, HookInstalledOncePerSlot) {
    set_switch("MK_COOP_NOSWORD", "1");
    set_players(3);
    LogLines log;
    coop_hud_frame();
    EXPECT_EQ(vavodo_hook_get(mk_ovl_extra), &coop_overlay);
    // Replaced by someone else: this slot does not put it back.
    vavodo_hook_set(mk_ovl_extra, static_cast<xbox_overlay_fn>(nullptr));
    coop_hud_frame();
    EXPECT_EQ(vavodo_hook_get(mk_ovl_extra), nullptr);
    // Another slot has a flag of its own.
    take_by_hand(1, plant_character({0, 0, 0, 50, 100, 1}));
    coop_slot_set(1);
    coop_hud_frame();
    coop_slot_set(0);
    EXPECT_EQ(vavodo_hook_get(mk_ovl_extra), &coop_overlay);
    EXPECT_EQ(count_of(log.text(), kInstalled), 2u);
}

// Two passes with different health make sure that the overlay hands out the latest picture, 60 of
// 100, and not the first one.
TEST_F(CoopPanelP2, TheOverlayShowsThePublishedPanel) {
    set_switch("MK_COOP_NOSWORD", "1");
    health(70, 100);
    coop_hud_frame();
    health(60, 100);
    coop_hud_frame();
    xbox_overlay_item items[4] = {};
    const xbox_overlay_fn overlay = vavodo_hook_get(mk_ovl_extra);
    ASSERT_NE(overlay, nullptr);
    ASSERT_EQ(overlay(items, 4), 1);
    // The item's change number is the panel's version, here 2, plus a fixed 9000, so every redraw
    // gives a new number.
    EXPECT_EQ(items[0].change, 2u + 9000u);
    const PictureShot shown = item_picture(items[0]);
    EXPECT_EQ(shown.width, 320);
    EXPECT_EQ(shown.height, 80);
    expect_panel(shown, {"60/100", 177, kGreen, ""});
}

// Adds a known take-over time to the panel's fixture, so the times in a dump list can be counted
// from start_.
class CoopPanelDumps : public CoopPanelP2 {
protected:
    void SetUp() override {
        CoopPanelP2::SetUp();
        coop_p2_t0 = static_cast<uint32_t>(now());
        start_ = now();
    }
    // One pass at `ms` after the take-over; the dump asked for then ("" none).
    std::string pass_at(uint64_t ms) {
        // The clock is set from start_ rather than moved on, so `ms` is the time since the start
        // whatever passes ran before.
        now() = start_ + ms;
        coop_hud_frame();
        std::string name = pending_dump();
        forget_dump();
        return name;
    }
    uint64_t start_ = 0;
};

// An entry is due from its own millisecond on: 4999 asks for nothing, 5000 for a.bmp. Once asked
// for it is done, so the later passes stay silent.
TEST_F(CoopPanelDumps, EachEntryOnceAtItsTime) {
    set_switch("MK_COOP_HUDSHOT", "5000:a.bmp,9000:b.bmp");
    LogLines log;
    EXPECT_EQ(pass_at(0), "");
    EXPECT_EQ(pass_at(4999), "");
    EXPECT_EQ(pass_at(5000), "a.bmp");
    EXPECT_EQ(pass_at(5001), "");
    EXPECT_EQ(pass_at(8999), "");
    EXPECT_EQ(pass_at(9000), "b.bmp");
    EXPECT_EQ(pass_at(20000), "");
    EXPECT_EQ(count_of(log.text(), "[COOPHUD] frame dump "), 2u);
    EXPECT_EQ(coop_hud_show.load(), 0u) << "dumps alone do not show the panel";
}

// Reading stops at the first entry whose number is not followed directly by a colon, and the
// entries before it still count. A missing number counts as 0, so ":a.bmp" is due at once. In
// "0:a.bmp,,0:c.bmp" the empty entry has no colon, so c.bmp is never reached.
TEST_F(CoopPanelDumps, TheListsEnd) {
    struct Case {
        const char* what;
        const char* list;
        std::vector<std::string> logged;
    } cases[] = {
        {"no colon after the number", "5a.bmp,0:b.bmp", {}},
        {"no number", ":a.bmp", {"a.bmp"}},
        {"a comma at the end", "0:a.bmp,", {"a.bmp"}},
        {"an empty entry", "0:a.bmp,,0:c.bmp", {"a.bmp"}},
        {"a blank before the colon", "0 :a.bmp", {}},
        {"eight at most",
         "0:p0,0:p1,0:p2,0:p3,0:p4,0:p5,0:p6,0:p7,0:p8",
         {"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a fresh slot the entries done in one case would count as done in the next.
        fresh_slot();
        coop_p2_t0 = static_cast<uint32_t>(start_);
        set_switch("MK_COOP_HUDSHOT", c.list);
        LogLines log;
        // The returned name is not used: several entries can be due in one pass and just one name
        // is pending afterwards. The log has a line for each.
        pass_at(100);
        const std::string text = log.text();
        EXPECT_EQ(count_of(text, "[COOPHUD] frame dump "), c.logged.size());
        // The " (" after the name makes the match end where the name ends, so a path that was read
        // too long would not be counted.
        for (const std::string& name : c.logged)
            EXPECT_EQ(count_of(text, "[COOPHUD] frame dump " + name + " ("), 1u) << name;
    }
}

TEST_F(CoopPanelDumps, PathsCutTo250) {
    const std::string cut(250, 'x');
    // The first path has 251 characters and loses its "y"; the rest up to the comma must be
    // skipped, or the second entry would not be found.
    set_switch("MK_COOP_HUDSHOT", ("0:" + cut + "y,0:" + std::string(249, 'z')).c_str());
    LogLines log;
    coop_hud_frame();
    EXPECT_TRUE(log.has("[COOPHUD] frame dump " + cut + " ("));
    // Both entries are due in the same pass and the later request replaces the earlier, so the
    // first path can be checked in the log only.
    EXPECT_EQ(pending_dump(), std::string(249, 'z')) << "the second, shorter path is whole";
}

// A take-over time of 0 means that player 2 has not been taken over yet, however late the clock
// is. With the time set to the present, the same clock value gives 0 ms and the entry is due.
TEST_F(CoopPanelDumps, NotBeforeTheTakeOver) {
    set_switch("MK_COOP_HUDSHOT", "0:a.bmp");
    coop_p2_t0 = 0;
    EXPECT_EQ(pass_at(100000), "");
    coop_p2_t0 = static_cast<uint32_t>(now());
    EXPECT_EQ(pass_at(100000), "a.bmp");
}

// The done marks belong to the slot: slot 1 asks for the same file once more, and slot 0 still
// knows on its return that it has asked.
TEST_F(CoopPanelDumps, OncePerSlot) {
    set_switch("MK_COOP_HUDSHOT", "0:a.bmp");
    set_players(3);
    EXPECT_EQ(pass_at(10), "a.bmp");
    EXPECT_EQ(pass_at(20), "");
    take_by_hand(1, plant_character({0, 0, 0, 50, 100, 1}));
    coop_slot_set(1);
    coop_p2_t0 = static_cast<uint32_t>(start_);
    EXPECT_EQ(pass_at(30), "a.bmp");
    EXPECT_EQ(pass_at(40), "");
    coop_slot_set(0);
    EXPECT_EQ(pass_at(50), "");
}

// The line joins player 2's figures with player 1's and two words at fixed addresses. Health,
// state and the fill word are printed as signed decimals, so 0x11 reads 17, and the player word as
// eight hex digits. A player 1 below 0x10000 is not read: his health is given as -1 and his state
// as 0.
TEST_F(CoopPanelDumps, TheLogLine) {
    set_switch("MK_COOP_HUDSHOT", "1000:shot.bmp");
    health(40, 100);
    wr32(0x004A0A88, static_cast<uint32_t>(-7));
    wr32(0x0043B15C, 0x12345678);
    const uint32_t p1 = plant_character({0, 0, 0, 77, 100, 1});
    wr32(p1 + 0x408, 0x11);
    struct Case {
        const char* what;
        uint32_t first;
        std::string p1_part;
    } cases[] = {
        {"player 1 in range", p1, hex_word(p1) + " health 77 state 17"},
        {"player 1 at 0x10000", 0x10000, "00010000 health 0 state 0"},
        {"player 1 below", 0xFFFF, "0000FFFF health -1 state 0"},
    };
    // Cleared so that the case with player 1 at 0x10000 finds known zeros there.
    wr32(0x10000 + 0x2FC, 0);
    wr32(0x10000 + 0x408, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_slot();
        down_since(2500);
        // Exactly 1000 ms since the take-over, the first moment at which the entry is due.
        coop_p2_t0 = static_cast<uint32_t>(now()) - 1000;
        coop_first_char = c.first;
        LogLines log;
        coop_hud_frame();
        EXPECT_TRUE(log.has("[COOPHUD] frame dump shot.bmp (P2 health 40, down 1, 13 s | P1 " + c.p1_part +
                            ", his fill w -7, player 12345678)\n"))
            << log.text();
    }
}

// MK_COOP_NOHUD hides the panel but must not stop the dumps, and the picture behind them has to be
// complete: 30 of 100 gives 88 columns, in amber because 30 is above a quarter.
TEST_F(CoopPanelDumps, NoHudStillDrawsAndDumps) {
    set_switch("MK_COOP_NOHUD", "1");
    set_switch("MK_COOP_NOSWORD", "1");
    set_switch("MK_COOP_HUDSHOT", "200:hidden.bmp");
    health(30, 100);
    coop_hud_show = 1;
    EXPECT_EQ(pass_at(200), "hidden.bmp");
    EXPECT_EQ(coop_hud_show.load(), 0u);
    expect_panel(shot(), {"30/100", 88, kAmber, ""});
}

}  // namespace VAVODO_TEST_FILE
