// The status panels of players 3 and 4: when each is hidden, the two layouts
// word by word (ground, label, name or figures, frame, inside, bar and its
// colours), the down countdown, the redraw only on a new change key or after
// a hidden pass, the overlay hook, and the test that knocks everyone down.
#include <cstdint>
#include <algorithm>
#include <functional>
#include <string>

#include "coop_test.h"
#include "kernel/handles.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/menus/lang_pack_test.h"
#include "mods/coop/coop_step.h"
#include "mods/coop_hud/overlay.h"
#include "mods/coop/panels_px.h"
#include "mods/coop/pictures.h"
#include "mods/menus/pointer_overlay.h"
#include "mods/mods_calls.h"
#include "painted_text.h"
#include "picture_reader.h"
#include "runtime/guest_memory.h"
#include "runtime/hook_word.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kGreen = 0xFF30C040u, kAmber = 0xFFE0B020u, kRed = 0xFFD03020u, kGrey = 0xFF606060u;
constexpr uint32_t kNameInk = 0xFFFFFFFFu, kFigureInk = 0xFFE0E0E0u, kDownInk = 0xFFFF5050u;
constexpr uint32_t kNameGround = 0x70000000u, kBarGround = 0x90000000u;
constexpr uint32_t kFrameInk = 0xFFC8C8C8u, kInsideInk = 0xFF202020u;
constexpr uint32_t kLabelInk[2] = {0xFF40D060u, 0xFFC070F0u};
constexpr const char* kLabel[2] = {"P3", "P4"};
constexpr PxRect kFrame{8, 36, 271, 61}, kInside{10, 38, 269, 59};
constexpr int kW = 280, kH = 68;
constexpr uint32_t kScreenWord = 0x004AD050;

// The text stand-in's glyph box: 5 cells of `scale` wide, 7 of min(scale, 6)
// high, the pen 6 cells on per character.
int text_right(int x, const std::string& text, int scale) {
    return x + 6 * scale * static_cast<int>(text.size()) - scale - 1;
}
int text_bottom(int y, int scale) { return y + 7 * (scale < 6 ? scale : 6) - 1; }

testing::AssertionResult ink_or(const PictureShot& shot, const PxRect& r, uint32_t ink, uint32_t under) {
    return words_match(shot, r, [=](int, int, uint32_t w) { return w == ink || w == under; }, "ink or ground");
}

// `text` painted into the panel at (x, y).
testing::AssertionResult text_at(const PictureShot& shot, int x, int y, const std::string& text, int scale,
                                 uint32_t colour) {
    return text_painted(shot.words, shot.width, shot.height, x, y, text, scale, colour);
}

// What one drawn panel of the bar layout must hold.
struct BarPanel {
    std::string name;
    std::string right;  // the figures, or the down text while down
    bool down;
    int bar;  // width from x 10
    uint32_t bar_ink;
};

void expect_bar_panel(const PictureShot& shot, int i, const BarPanel& p) {
    ASSERT_TRUE(shot.taken);
    ASSERT_EQ(shot.width, kW);
    ASSERT_EQ(shot.height, kH);
    const int right_x = 272 - 12 * static_cast<int>(p.right.size());
    // Ground above, below and between the texts and around the frame.
    EXPECT_TRUE(all_words(shot, {0, 0, kW - 1, 5}, kBarGround));
    EXPECT_TRUE(all_words(shot, {0, 27, kW - 1, 35}, kBarGround));
    EXPECT_TRUE(all_words(shot, {0, 62, kW - 1, kH - 1}, kBarGround));
    EXPECT_TRUE(all_words(shot, {0, 6, 7, 35}, kBarGround));
    EXPECT_TRUE(all_words(shot, {0, 36, 7, 61}, kBarGround));
    EXPECT_TRUE(all_words(shot, {272, 6, kW - 1, 61}, kBarGround));
    // The label: both glyphs inked, in his colour.
    EXPECT_TRUE(ink_or(shot, {8, 6, text_right(8, "P3", 3), text_bottom(6, 3)}, kLabelInk[i], kBarGround));
    EXPECT_TRUE(all_words(shot, {text_right(8, "P3", 3) + 1, 6, 51, text_bottom(6, 3)}, kBarGround));
    if (!p.name.empty()) {
        EXPECT_TRUE(ink_or(shot, {52, 10, text_right(52, p.name, 2), text_bottom(10, 2)}, kNameInk, kBarGround));
    }
    const uint32_t right_ink = p.down ? kDownInk : kFigureInk;
    if (right_x >= 0) {
        EXPECT_TRUE(words_match(
            shot, {right_x, 10, 271, text_bottom(10, 2)},
            [&](int, int, uint32_t w) { return w == right_ink || w == kBarGround || w == kNameInk; },
            "the right-hand text over the ground"));
        EXPECT_GT(count_words(shot, {right_x, 10, 271, text_bottom(10, 2)}, right_ink), 0);
    }
    // The frame's two pixels and the inside with the bar from its left.
    EXPECT_TRUE(all_words_around(shot, kFrame, kInside, kFrameInk));
    EXPECT_TRUE(words_equal(shot, kInside,
                            [&](int x, int) { return x < kInside.x0 + p.bar ? p.bar_ink : kInsideInk; }));
    // The texts in their places: label, name, then figures or down text.
    EXPECT_TRUE(text_at(shot, 8, 6, kLabel[i], 3, kLabelInk[i]));
    if (!p.name.empty()) { EXPECT_TRUE(text_at(shot, 52, 10, p.name, 2, kNameInk)); }
    EXPECT_TRUE(text_at(shot, right_x, 10, p.right, 2, right_ink));
}

// The default layout: a band of ground under the big label and the name
// (or the down text).
void expect_name_panel(const PictureShot& shot, int i, const std::string& text, bool down) {
    ASSERT_TRUE(shot.taken);
    const uint32_t ink = down ? kDownInk : kNameInk;
    EXPECT_TRUE(all_words(shot, {0, 0, kW - 1, 3}, 0u));
    EXPECT_TRUE(all_words(shot, {0, 64, kW - 1, kH - 1}, 0u));
    EXPECT_TRUE(all_words(shot, {0, 4, kW - 1, 12}, kNameGround));
    EXPECT_TRUE(all_words(shot, {0, 55, kW - 1, 63}, kNameGround));
    EXPECT_TRUE(all_words(shot, {0, 4, 7, 63}, kNameGround));
    const int label_right = text_right(8, "P3", 6);
    EXPECT_TRUE(ink_or(shot, {8, 13, label_right, 54}, kLabelInk[i], kNameGround));
    EXPECT_TRUE(all_words(shot, {label_right + 1, 13, 89, 54}, kNameGround));
    const int text_end = text.empty() ? 89 : std::min(text_right(90, text, 4), kW - 1);
    if (!text.empty()) {
        EXPECT_TRUE(ink_or(shot, {90, 20, text_end, 47}, ink, kNameGround));
        EXPECT_GT(count_words(shot, {90, 20, text_end, 47}, ink), 0);
    }
    if (text_end < kW - 1) {
        EXPECT_TRUE(all_words(shot, {text_end + 1, 13, kW - 1, 54}, kNameGround));
    }
    EXPECT_TRUE(all_words(shot, {label_right + 1, 13, kW - 1, 19}, kNameGround));
    EXPECT_TRUE(all_words(shot, {label_right + 1, 48, kW - 1, 54}, kNameGround));
    EXPECT_TRUE(text_at(shot, 8, 13, kLabel[i], 6, kLabelInk[i]));
    if (!text.empty()) { EXPECT_TRUE(text_at(shot, 90, 20, text, 4, ink)); }
}

class CoopPanelsPx : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        g_movie_handle = 0;
        set_coop_mode(3);
        set_players(4);
        set_switch("MK_COOP_RESPAWN", "15000");
        for (int s = 0; s < 3; s++) {
            hero_[s] = plant_character({0, 0, 0, 100, 100, 1});
            take_by_hand(s, hero_[s]);
        }
        mk_hud_drawn_ms = now();
    }
    void TearDown() override {
        g_movie_handle = 0;
        CoopTest::TearDown();
    }
    // Slot `slot`'s character word alone (no image: for words no planter reads).
    static void character(int slot, uint32_t c) {
        in_slot(slot, [&] { coop_p2 = c; });
    }
    // Runs `f` with slot `slot` live, the live slot put back after.
    static void in_slot(int slot, const std::function<void()>& f) {
        const int previous = coop_slot_cur;
        coop_slot_set(slot);
        f();
        coop_slot_set(previous);
    }
    void health(int slot, int32_t h, int32_t m) {
        wr32(hero_[slot] + 0x2FC, static_cast<uint32_t>(h));
        wr32(hero_[slot] + 0x300, static_cast<uint32_t>(m));
    }
    static void name(int slot, const char* text) {
        in_slot(slot, [&] { mk_coop_p2_char_now = text; });
    }
    // Down since `ms_ago` (down 0: up again).
    static void down(int slot, int flag, uint32_t ms_ago = 0) {
        in_slot(slot, [&] {
            coop_down[1] = flag;
            coop_down_t[1] = static_cast<int>(static_cast<uint32_t>(now()) - ms_ago);
        });
    }
    static PictureShot shot(int i) { return take_picture(coop_px_px[i]); }
    uint32_t hero_[3] = {};
};

TEST_F(CoopPanelsPx, WhoIsShown) {
    struct Case {
        const char* what;
        int mode, players;
        uint32_t on[2];
        bool hook;
    } cases[] = {
        {"two players: neither", 3, 2, {0, 0}, false},
        {"three players: player 3 only", 3, 3, {1, 0}, true},
        {"four players: both", 3, 4, {1, 1}, true},
        {"ally mode", 2, 4, {0, 0}, false},
        {"mode 1", 1, 4, {0, 0}, false},
        {"co-op off", 0, 4, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vavodo_hook_set(mk_ovl_extra, static_cast<xbox_overlay_fn>(nullptr));
        set_coop_mode(c.mode);
        set_players(c.players);
        coop_px_on[0] = coop_px_on[1] = 7;
        coop_px_t = 0;
        coop_px_hud_frame();
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(coop_px_on[i].load(), c.on[i]) << i;
            EXPECT_EQ(shot(i).taken, c.on[i] == 1) << i;
        }
        EXPECT_EQ(coop_px_t.load(), c.on[0] ? static_cast<uint32_t>(now()) | 1u : 0u);
        EXPECT_EQ(vavodo_hook_get(mk_ovl_extra) == &coop_overlay, c.hook);
        coop_pictures_reset();
        coop_px_hud_frame_reset_for_tests();
    }
}

TEST_F(CoopPanelsPx, AHookAlreadySetStays) {
    const xbox_overlay_fn other = [](xbox_overlay_item*, int) { return 0; };
    vavodo_hook_set(mk_ovl_extra, other);
    coop_px_hud_frame();
    EXPECT_EQ(vavodo_hook_get(mk_ovl_extra), other);
}

TEST_F(CoopPanelsPx, HiddenWithoutACharacterOrWithNoHud) {
    // The character bound: below 0x10000 hidden, 0x10000 shown.
    character(2, 0xFFFF);
    coop_px_hud_frame();
    EXPECT_EQ(coop_px_on[0].load(), 1u);
    EXPECT_EQ(coop_px_on[1].load(), 0u);
    wr32(0x10000 + 0x2FC, 60);
    wr32(0x10000 + 0x300, 100);
    character(2, 0x10000);
    coop_px_hud_frame();
    EXPECT_EQ(coop_px_on[1].load(), 1u);
    character(1, 0);
    coop_px_hud_frame();
    EXPECT_EQ(coop_px_on[0].load(), 0u);
    EXPECT_EQ(coop_px_on[1].load(), 1u);
    set_switch("MK_COOP_NOHUD", "1");
    coop_px_hud_frame();
    EXPECT_EQ(coop_px_on[1].load(), 0u);
}

TEST_F(CoopPanelsPx, HiddenWhileTheHudIsNotDrawnInPlay) {
    struct Case {
        const char* what;
        uint32_t screen;
        bool film;
        uint64_t hud_age;
        uint32_t on;
    } cases[] = {
        {"in play, the HUD 300 ms ago", 6, false, 300, 1},
        {"in play, the HUD 301 ms ago", 6, false, 301, 0},
        {"a film plays", 6, true, 5000, 1},
        {"another screen", 5, false, 5000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        coop_px_hud_frame();  // both current
        const uint32_t stamp = coop_px_t.load();
        now() += 20;
        wr32(kScreenWord, c.screen);
        g_movie_handle = c.film ? 0x1234 : 0;
        mk_hud_drawn_ms = now() - c.hud_age;
        coop_px_hud_frame();
        EXPECT_EQ(coop_px_on[0].load(), c.on);
        EXPECT_EQ(coop_px_on[1].load(), c.on);
        EXPECT_EQ(coop_px_t.load(), c.on ? static_cast<uint32_t>(now()) | 1u : stamp) << "the stamp stops";
        wr32(kScreenWord, 0);
        g_movie_handle = 0;
        mk_hud_drawn_ms = now();
    }
}

TEST_F(CoopPanelsPx, BarLayoutByHealth) {
    set_players(3);  // player 3's panel alone
    set_switch("MK_COOP_NOPXSWORD", "1");
    name(1, "ruvo");
    struct Case {
        const char* what;
        int32_t h, m;
        BarPanel want;
    } cases[] = {
        {"a half is amber", 50, 100, {"ruvo", "50/100", false, 130, kAmber}},
        {"just above a half is green", 51, 100, {"ruvo", "51/100", false, 132, kGreen}},
        {"a quarter is red", 25, 100, {"ruvo", "25/100", false, 65, kRed}},
        {"just above a quarter is amber", 26, 100, {"ruvo", "26/100", false, 67, kAmber}},
        {"above the maximum a full green bar", 120, 100, {"ruvo", "120/100", false, 260, kGreen}},
        {"at the maximum", 100, 100, {"ruvo", "100/100", false, 260, kGreen}},
        {"a maximum of 0 counts as 1000", 500, 0, {"ruvo", "500/1000", false, 130, kAmber}},
        {"a maximum below 0 too", 250, -1, {"ruvo", "250/1000", false, 65, kRed}},
        {"a maximum of 1 is its own", 1, 1, {"ruvo", "1/1", false, 260, kGreen}},
        {"the narrowest bar", 4, 1000, {"ruvo", "4/1000", false, 1, kRed}},
        // 0.7 in single precision times 260 is 182 as a single-precision
        // product, 181.9999969 as a double one.
        {"the product in single precision", 7, 10, {"ruvo", "7/10", false, 182, kGreen}},
        {"too little for a pixel", 3, 1000, {"ruvo", "3/1000", false, 0, kRed}},
        {"health 0: no bar", 0, 100, {"ruvo", "0/100", false, 0, kRed}},
        {"health below 0 shown as 0", -5, 100, {"ruvo", "0/100", false, 0, kRed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        health(1, c.h, c.m);
        coop_px_hud_frame();
        expect_bar_panel(shot(0), 0, c.want);
    }
}

TEST_F(CoopPanelsPx, EachPanelItsOwnPlayer) {
    set_switch("MK_COOP_NOPXSWORD", "1");
    name(1, "ruvo");
    name(2, "tessa");
    health(1, 30, 100);
    health(2, 90, 100);
    coop_px_hud_frame();
    expect_bar_panel(shot(1), 1, {"tessa", "90/100", false, 234, kGreen});
    expect_bar_panel(shot(0), 0, {"ruvo", "30/100", false, 78, kAmber});
}

TEST_F(CoopPanelsPx, NameLayout) {
    name(1, "ruvo");
    coop_px_hud_frame();
    expect_name_panel(shot(1), 1, "caldrin", false);  // no pick: the default name
    expect_name_panel(shot(0), 0, "ruvo", false);
    // Health 0 while up still shows the name.
    health(1, 0, 100);
    coop_px_hud_frame();
    expect_name_panel(shot(0), 0, "ruvo", false);
    // An empty name draws nothing beside the label.
    name(1, "");
    health(1, 10, 100);
    coop_px_hud_frame();
    expect_name_panel(shot(0), 0, "", false);
}

TEST_F(CoopPanelsPx, DownCountsTheRespawnSecondsDown) {
    set_players(3);  // player 3's panel alone
    struct Case {
        uint32_t down_for;
        const char* text;
    } cases[] = {
        {0, "DOWN 15"},    {999, "DOWN 15"},  {1000, "DOWN 14"},  {14000, "DOWN 1"},
        {14999, "DOWN 1"}, {15000, "DOWN 0"}, {40000, "DOWN 0"},
    };
    down(1, 1, 0);
    const uint64_t fell = now();
    uint32_t version = 0;
    std::string last;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        now() = fell + c.down_for;
        coop_px_hud_frame();
        const PictureShot drawn = shot(0);
        expect_name_panel(drawn, 0, c.text, true);
        if (c.text != last) version++;
        EXPECT_EQ(drawn.version, version) << "a redraw exactly when the number changes";
        EXPECT_EQ(coop_px_ver[0], version);
        last = c.text;
    }
}

TEST_F(CoopPanelsPx, DownInTheBarLayout) {
    set_players(3);  // player 3's panel alone
    set_switch("MK_COOP_NOPXSWORD", "1");
    name(1, "ruvo");
    health(1, 80, 100);
    down(1, 1, 2500);
    coop_px_hud_frame();
    // Shown at health 0: grey, no figures, no bar; the text right-aligned.
    expect_bar_panel(shot(0), 0, {"ruvo", "DOWN 13", true, 0, kGrey});
}

TEST_F(CoopPanelsPx, TheDownWord) {
    set_players(3);  // player 3's panel alone
    set_switch("MK_COOP_NOPXSWORD", "1");
    down(1, 1, 2500);  // 13 seconds left
    struct Case {
        const char* what;
        const char* word;
        std::string text;
    } cases[] = {
        {"an empty word: the bare number", "", "13"},
        {"another word", "KO", "KO 13"},
        {"a translation in the font's letters", "k.o.", "KO 13"},
        {"a word of 20 letters, the most the word keeps", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRST 13"},
    };
    PlantedPack lang;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lang.text({std::string("L:DOWN\t") + c.word});
        coop_px_on[0] = 0;  // drawn again with the new word
        coop_px_hud_frame();
        EXPECT_TRUE(text_at(shot(0), 272 - 12 * static_cast<int>(c.text.size()), 10, c.text, 2, kDownInk));
    }
}

TEST_F(CoopPanelsPx, RedrawnOnlyOnANewKeyOrAfterBeingHidden) {
    name(1, "ruvo");
    coop_px_hud_frame();
    EXPECT_EQ(coop_px_ver[0], 1u);
    const PictureShot first = shot(0);
    // Two passes without a change: no new version, the stamp refreshed.
    now() += 40;
    coop_px_hud_frame();
    now() += 40;
    coop_px_hud_frame();
    EXPECT_EQ(coop_px_ver[0], 1u);
    EXPECT_EQ(shot(0).version, 1u);
    EXPECT_EQ(shot(0).words, first.words);
    EXPECT_EQ(coop_px_on[0].load(), 1u);
    EXPECT_EQ(coop_px_t.load(), static_cast<uint32_t>(now()) | 1u);
    // Another hero with the same first letter and health: the old name stays.
    name(1, "rhun");
    coop_px_hud_frame();
    EXPECT_EQ(coop_px_ver[0], 1u);
    // Another first letter: drawn.
    name(1, "tessa");
    coop_px_hud_frame();
    EXPECT_EQ(coop_px_ver[0], 2u);
    expect_name_panel(shot(0), 0, "tessa", false);
    // Each value alone changes the key.
    health(1, 99, 100);
    coop_px_hud_frame();
    EXPECT_EQ(coop_px_ver[0], 3u) << "health";
    health(1, 99, 101);
    coop_px_hud_frame();
    EXPECT_EQ(coop_px_ver[0], 4u) << "maximum";
    down(1, 1, 0);
    coop_px_hud_frame();
    EXPECT_EQ(coop_px_ver[0], 5u) << "down";
    now() += 1000;
    coop_px_hud_frame();
    EXPECT_EQ(coop_px_ver[0], 6u) << "seconds";
    // Hidden and shown again with the same key: drawn at once.
    set_players(2);
    coop_px_hud_frame();
    EXPECT_EQ(coop_px_on[0].load(), 0u);
    EXPECT_EQ(shot(0).version, 6u) << "a hidden panel keeps its picture";
    set_players(4);
    coop_px_hud_frame();
    EXPECT_EQ(coop_px_ver[0], 7u);
    EXPECT_EQ(coop_px_on[0].load(), 1u);
}

TEST_F(CoopPanelsPx, TheKeyFoldsTheValuesTogether) {
    // 7 × 6 + 13 × 6 = 120 makes up for 'a' (97) becoming 0xE9 read as a
    // signed byte (-23): the same key, no redraw.
    name(1, "a");
    health(1, 100, 100);
    coop_px_hud_frame();
    name(1, "\xE9");
    health(1, 106, 106);
    coop_px_hud_frame();
    EXPECT_EQ(coop_px_ver[0], 1u);
    // One more point of health breaks the tie.
    health(1, 107, 106);
    coop_px_hud_frame();
    EXPECT_EQ(coop_px_ver[0], 2u);
}

TEST_F(CoopPanelsPx, TheOverlayShowsThePublishedPanels) {
    set_switch("MK_COOP_NOPXSWORD", "1");
    name(1, "ruvo");
    name(2, "tessa");
    coop_px_hud_frame();
    health(2, 40, 100);
    coop_px_hud_frame();
    // Shown up to 250 ms after the stamp (the clock | 1: one past an even clock).
    now() += 250 + 1;
    const xbox_overlay_fn overlay = vavodo_hook_get(mk_ovl_extra);
    ASSERT_EQ(overlay, &coop_overlay);
    xbox_overlay_item items[4] = {};
    ASSERT_EQ(overlay(items, 4), 2);
    EXPECT_EQ(items[0].change, 1u + 9500u);
    EXPECT_EQ(items[1].change, 2u + 109500u);
    EXPECT_EQ(items[0].x, 176.0f);
    EXPECT_EQ(items[1].x, 324.0f);
    const PictureShot shown = item_picture(items[1]);
    EXPECT_EQ(run_of(shown, 10, 40, kAmber), 104);
    EXPECT_EQ(run_of(shown, 114, 40, kInsideInk), 156);
    // Panel 3 as drawn at the first pass; the records of panel 4's redraw after it.
    const PictureShot first = item_picture(items[0]);
    EXPECT_TRUE(all_words(first, {10, 38, 269, 59}, kGreen));
    EXPECT_TRUE(all_words_around(first, kFrame, kInside, kFrameInk));
}

class CoopPanelsPxDownTest : public CoopPanelsPx {
protected:
    void SetUp() override {
        CoopPanelsPx::SetUp();
        set_switch("MK_COOP_TESTPXDOWN", "5000");
        coop_p2_t0 = static_cast<uint32_t>(now());
        start_ = now();
        for (int s = 0; s < 3; s++) health(s, 50, 100);
    }
    int32_t health_of(int slot) const { return static_cast<int32_t>(rd32(hero_[slot] + 0x2FC)); }
    uint64_t start_ = 0;
};

TEST_F(CoopPanelsPxDownTest, OnceAfterItsTime) {
    LogLines log;
    now() = start_ + 5000;
    coop_px_hud_frame();
    EXPECT_EQ(health_of(0), 50) << "at its time exactly: not yet";
    now() = start_ + 5001;
    coop_px_hud_frame();
    for (int s = 0; s < 3; s++) EXPECT_EQ(health_of(s), 0) << s;
    for (int s = 0; s < 3; s++) health(s, 50, 100);
    now() += 10000;
    coop_px_hud_frame();
    for (int s = 0; s < 3; s++) EXPECT_EQ(health_of(s), 50) << "once: " << s;
    EXPECT_EQ(count_of(log.text(), "[COOP4] test: players 2-4 down\n"), 1u);
}

TEST_F(CoopPanelsPxDownTest, OnlyThePlayersInTheGame) {
    LogLines log;
    struct Case {
        const char* what;
        int mode, players;
        int32_t after[3];
    } cases[] = {
        {"three players", 3, 3, {0, 0, 50}},
        {"two players", 3, 2, {0, 50, 50}},
        {"ally mode", 2, 4, {0, 50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        coop_px_hud_frame_reset_for_tests();
        for (int s = 0; s < 3; s++) health(s, 50, 100);
        set_coop_mode(c.mode);
        set_players(c.players);
        now() = start_ + 6000;
        coop_px_hud_frame();
        for (int s = 0; s < 3; s++) EXPECT_EQ(health_of(s), c.after[s]) << s;
    }
}

TEST_F(CoopPanelsPxDownTest, NotBeforeTheTakeOver) {
    LogLines log;
    coop_p2_t0 = 0;
    now() = start_ + 60000;
    coop_px_hud_frame();
    EXPECT_EQ(health_of(0), 50);
    // A player without a character is skipped.
    coop_p2_t0 = static_cast<uint32_t>(start_);
    character(1, 0);
    coop_px_hud_frame();
    EXPECT_EQ(health_of(0), 0);
    EXPECT_EQ(health_of(2), 0);
}

}  // namespace VAVODO_TEST_FILE
