// The alternative HUD's overlay frame: one table of frames over e3_overlay
// (the items it fills compared field by field, the in-game flag, the play
// HUD's colour words, the settings line and the texture revision), then the
// pictures themselves: the tip, the cluster with and without the orb, the
// mirror, the villager grid and the portraits.
#include "mods/hud/overlay_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "gpu/present_hooks.h"
#include "gpu/ultra_link.h"
#include "kernel/handles.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/fixes/hero_overrides.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/hud/hud_fixture.h"
#include "mods/hud/hud_state.h"
#include "mods/hud/overlay_pictures.h"
#include "mods/hud/prompts.h"
#include "mods/hud/reviewed_pictures.h"
#include "mods/hud/texture_observer.h"
#include "mods/hud/upgrade_file.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace hud_guest;

constexpr uint32_t kHero1Icon = 0xFF00FF00u;  // any pixel of a planted portrait icon

// The HUD's fixture with the prompts' kind fixed (the tick then never starts
// the pad scans), no hint texts, co-op and movies off, the game's colour
// words planted and hero 1 playing.
class OverlayFrame : public HudTest {
public:
    void SetUp() override {
        HudTest::SetUp();
        set_switch("MK_PROMPTS_KIND", "1");
        set_switch("MK_KB_NOTEXT", "1");
        prompts_reset_for_tests();
        wr32(kPlayColour, kPlayColourGame);
        wr32(kGauge1Colour, kGauge1ColourGame);
        wr8(kCurrentHero, 1);
        wr32(kScreenId, 3);
    }
    void TearDown() override {
        g_movie_handle = 0;
        coop_p2 = 0;
        coop_p2rec_ok = 0;
        prompts_reset_for_tests();
        HudTest::TearDown();
    }

    // One present: the items of a zeroed array of 8 (or `max`).
    struct Present {
        int n = 0;
        xbox_overlay_item items[8] = {};
    };
    static Present present(int max = 8) {
        Present p;
        p.n = e3_overlay(p.items, max);
        return p;
    }
    // A drawn frame of the game thread: its HUD draw's pre- and post-draw.
    static void hud_draw() {
        if (mk_e3hud_predraw()) mk_e3hud_postdraw();
    }
    void set_switch_for_row(const char* name, const char* value) { set_switch(name, value); }
    // Co-op in clone mode with player 2's gauges on (his record copied).
    void coop_with_p2_gauges() {
        set_switch("MK_COOP", "clone");
        coop_p2 = 0x00120000;
        coop_p2rec_ok = 1;
    }
    void hero1_icon() { write_icon("caldrin", 40, 50, std::vector<uint32_t>(40 * 50, kHero1Icon)); }
    void villager_icons(bool dead) {
        write_icon("villager", 6, 4, std::vector<uint32_t>(24, 0xFF2080C0u));
        if (dead) write_icon("villager_dead", 6, 4, std::vector<uint32_t>(24, 0xFF404040u));
    }
};

// What one filled item must hold; `pixels` is checked by the row's check.
struct Want {
    int32_t width, height;
    uint32_t change;
    float x, y, w, h;
};
bool same(const xbox_overlay_item& got, const Want& want) {
    return got.pixels && got.width == want.width && got.height == want.height && got.change == want.change &&
           got.x == want.x && got.y == want.y && got.shown_w == want.w && got.shown_h == want.h;
}
std::string describe(const xbox_overlay_item& i) {
    char text[200];
    std::snprintf(text, sizeof text, "{%s, %d x %d, change 0x%X, at (%g, %g) %g x %g}", i.pixels ? "pixels" : "null",
                  i.width, i.height, i.change, double(i.x), double(i.y), double(i.shown_w), double(i.shown_h));
    return text;
}

// The pictures' items as the frame fills them.
const Want kTip{880, 280, 7, 344, 208, 220, 70};
const Want kScreen10{432, 1040, 7, 515, 126, 54, 130};
// Hero 1's 40 x 50 icon: H 49.28, W = H * 40 / 50.
const Want kPortrait1{40, 50, 1 * 16 + 2000 + 1, 67.0f - 0.5f * (49.28f * 40.0f / 50.0f), 70.5f - 0.52f * 49.28f,
                      49.28f * 40.0f / 50.0f, 49.28f};
const Want kCluster{464, 1024, 1 + 100, 54, 304, 58, 128};
const Want kMirror{464, 1024, (1 + 300) | 0x40000000u, 528, 304, 58, 128};
// The 6 x 4 villager icon: a 24 x 8 grid.
const Want kVillagers{24, 8, 5000 + 1, 601.79f - 59.52f * 24.0f / 8.0f, 38.19f, 59.52f * 24.0f / 8.0f, 59.52f};

struct FrameRow {
    const char* name;
    std::function<void(OverlayFrame&)> before;   // before the first present
    std::function<void(OverlayFrame&)> between;  // between the two presents
    int max;
    std::vector<Want> items;  // of the second present
    int32_t in_game;
    uint32_t play_colour, gauge1_colour;  // after the second present
    const char* line;                     // a line the second present logs, or null
    uint32_t revision_raised;             // by the second present
};

// Each row: a first present and a HUD draw (as the game thread draws
// between presents), the row's change, then the second present.
TEST_F(OverlayFrame, FramesFillTheirItemsInThePartsOrder) {
    const auto play = [](OverlayFrame& t) {
        t.in_play();
        frame_used({kSigSword, 0x11111111});
    };
    const auto play_icons = [play](OverlayFrame& t) {
        t.hero1_icon();
        t.villager_icons(false);
        play(t);
    };
    const uint32_t G = kPlayColourGame, H = kPlayColourHud, g1 = kGauge1ColourGame, h1 = kGauge1ColourHud;
    const std::vector<FrameRow> rows = {
        {"pickups switched on", [](OverlayFrame&) { hud_item(false); },
         [](OverlayFrame&) { pickups_item(true); }, 8, {}, 0, G, g1, "[E3HUD] gold power-ups on\n", 1},
        {"hud switched on: the revision only", [](OverlayFrame&) { hud_item(false); },
         [](OverlayFrame&) { hud_item(true); }, 8, {}, 0, H, h1, nullptr, 1},
        {"loading tip", play, [](OverlayFrame&) { frame_used({kSigSword, kSigLoadingTip}); }, 8, {kTip}, 0, H, h1,
         nullptr, 0},
        {"loading tip, max 1", play, [](OverlayFrame&) { frame_used({kSigLoadingTip}); }, 1, {kTip}, 0, H, h1,
         nullptr, 0},
        {"loading tip, max 0", play, [](OverlayFrame&) { frame_used({kSigLoadingTip}); }, 0, {}, 0, H, h1, nullptr,
         0},
        {"screen 10 with its gauge", [](OverlayFrame& t) { t.in_play(); },
         [](OverlayFrame&) {
             wr32(kScreenId, 10);
             frame_used({kSigScreen10Gauge});
         },
         8, {kScreen10}, 0, H, h1, nullptr, 0},
        {"screen 10 with the sword", [](OverlayFrame& t) { t.in_play(); },
         [](OverlayFrame&) {
             wr32(kScreenId, 10);
             frame_used({kSigSword});
         },
         8, {kScreen10}, 0, H, h1, nullptr, 0},
        {"screen 10 with neither", [](OverlayFrame& t) { t.in_play(); },
         [](OverlayFrame&) {
             wr32(kScreenId, 10);
             frame_used({0x22222222});
         },
         8, {}, 0, H, h1, nullptr, 0},
        {"play, co-op off: portrait and cluster", play_icons, [](OverlayFrame&) { wr32(kVillagersLeft, 8); }, 8,
         {kPortrait1, kCluster, kVillagers}, 1, H, h1, nullptr, 0},
        {"play without icons: the cluster only", play, nullptr, 8, {kCluster}, 1, H, h1, nullptr, 0},
        {"co-op without MK_COOP_E3ORB, player 2's gauges on", play_icons,
         [](OverlayFrame& t) { t.coop_with_p2_gauges(); }, 8,
         // The orb's hiding raised the state version: the cluster redrawn.
         {kPortrait1, {464, 1024, 2 + 100, 54, 304, 58, 128}, {464, 1024, (2 + 300) | 0x40000000u, 528, 304, 58, 128},
          kVillagers},
         1, H, h1, nullptr, 0},
        {"co-op with player 2's gauges off: no mirror", play_icons,
         [](OverlayFrame& t) { t.set_switch_for_row("MK_COOP", "clone"); }, 8,
         {kPortrait1, {464, 1024, 2 + 100, 54, 304, 58, 128}, kVillagers}, 1, H, h1, nullptr, 0},
        {"co-op with MK_COOP_E3ORB: the orb stays", play_icons,
         [](OverlayFrame& t) {
             t.coop_with_p2_gauges();
             t.set_switch_for_row("MK_COOP_E3ORB", "1");
         },
         8, {kPortrait1, kCluster, kMirror, kVillagers}, 1, H, h1, nullptr, 0},
        {"a movie over the play HUD", play_icons, [](OverlayFrame&) { g_movie_handle = 0x1234; }, 8, {}, 0, H, h1,
         nullptr, 0},
        {"max 1: the portrait", play_icons, nullptr, 1, {kPortrait1}, 1, H, h1, nullptr, 0},
        {"max 2: portrait and cluster", play_icons, [](OverlayFrame& t) { t.coop_with_p2_gauges(); }, 2,
         {kPortrait1, {464, 1024, 2 + 100, 54, 304, 58, 128}}, 1, H, h1, nullptr, 0},
        {"max 3 in co-op: the mirror before the villagers", play_icons,
         [](OverlayFrame& t) { t.coop_with_p2_gauges(); }, 3,
         {kPortrait1, {464, 1024, 2 + 100, 54, 304, 58, 128}, {464, 1024, (2 + 300) | 0x40000000u, 528, 304, 58, 128}},
         1, H, h1, nullptr, 0},
        {"max 2 without a portrait: cluster and villagers",
         [play](OverlayFrame& t) {
             t.villager_icons(false);
             play(t);
         },
         nullptr, 2, {kCluster, kVillagers}, 1, H, h1, nullptr, 0},
        {"out of play: the colours replaced, no items", play, [](OverlayFrame&) { frame_used({0x33333333}); }, 8,
         {}, 0, H, h1, nullptr, 0},
        {"hud switched off: the colours put back", play, [](OverlayFrame&) { hud_item(false); }, 8, {}, 0, G, g1,
         nullptr, 1},
    };
    for (const FrameRow& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        if (row.before) row.before(*this);
        present();
        hud_draw();
        if (row.between) row.between(*this);
        const uint32_t revision = xbox_tex_rev;
        LogLines log;
        const Present p = present(row.max);
        const std::string text = log.text();
        ASSERT_EQ(p.n, int(row.items.size()));
        for (size_t i = 0; i < row.items.size(); i++)
            EXPECT_TRUE(same(p.items[i], row.items[i])) << "item " << i << ": " << describe(p.items[i]);
        for (int i = p.n; i < 8; i++) EXPECT_EQ(p.items[i].pixels, nullptr) << "item " << i;
        EXPECT_EQ(s_in_game.load(), row.in_game);
        // The colour words change only at the game thread's HUD draw.
        hud_draw();
        EXPECT_EQ(rd32(kPlayColour), row.play_colour);
        EXPECT_EQ(rd32(kGauge1Colour), row.gauge1_colour);
        if (row.line) {
            EXPECT_NE(text.find(row.line), std::string::npos) << text;
        }
        EXPECT_EQ(xbox_tex_rev - revision, row.revision_raised);
    }
}

// --- the ticks -----------------------------------------------------------------

TEST_F(OverlayFrame, TheFirstCallLogsThePickupsSettingWithoutRaisingTheRevision) {
    hud_item(false);
    const uint32_t revision = xbox_tex_rev;
    {
        LogLines log;
        present();
        EXPECT_EQ(count_of(log.text(), "[E3HUD] gold power-ups off\n"), 1u);
    }
    EXPECT_EQ(xbox_tex_rev, revision);
    LogLines log;
    present();  // nothing changed
    pickups_item(true);
    present();
    pickups_item(false);
    present();
    EXPECT_EQ(count_of(log.text(), "[E3HUD] gold power-ups on\n"), 1u);
    EXPECT_EQ(count_of(log.text(), "[E3HUD] gold power-ups off\n"), 1u);
    EXPECT_EQ(xbox_tex_rev - revision, 2u);
}

TEST_F(OverlayFrame, TheTestSwitchLogsADrawnPickupAtMostEvery3001Ms) {
    set_switch("MK_E3HUD_TEST", "");
    set_switch("MK_E3PICKUP_TEX", "1A2B,");
    hud_item(false);
    std::vector<uint32_t> texels(64, 0xFF000000u);
    e3_tex(0x55555555, texels.data(), 8, 8);  // the pickup list read
    ASSERT_EQ(s_pickup_tex[1].load(), 0x1A2Bu);
    const auto lines = [&](std::initializer_list<uint32_t> used) {
        frame_used(used);
        LogLines log;
        present();
        return count_of(log.text(), "[E3HUD] health power-up drawn\n");
    };
    EXPECT_EQ(lines({0x12345678}), 0u);
    EXPECT_EQ(lines({0x1A2B}), 1u);
    advance(3000);
    EXPECT_EQ(lines({kSigHealthPickup, 0x1A2B}), 0u);
    advance(1);
    EXPECT_EQ(lines({kSigHealthPickup, 0x1A2B}), 1u);  // one line for both
    set_switch("MK_E3HUD_TEST", nullptr);
    advance(5000);
    EXPECT_EQ(lines({kSigHealthPickup}), 0u);
}

TEST_F(OverlayFrame, TheElementDumpListsTheFramesTexturesEvery5001Ms) {
    set_switch("MK_E3HUD_ELDUMP", "1");
    const auto dump = [&] {
        frame_used({kSigSword, 0x00ABCDEF});
        LogLines log;
        present();
        return count_of(log.text(), "[ELDUMP] screen 3 textures: 9E0A4B1A 00ABCDEF\n");
    };
    EXPECT_EQ(dump(), 1u);
    advance(5000);
    EXPECT_EQ(dump(), 0u);
    advance(1);
    EXPECT_EQ(dump(), 1u);
}

// The overlay (render thread) only asks; the game thread's HUD draw changes
// the words, after the last ask of the presents before it.
TEST_F(OverlayFrame, TheColourWordsAreReplacedOnlyOverTheGamesAndPutBackOnce) {
    in_play();
    frame_used({kSigSword});
    wr32(kGauge1Colour, 0xFF123456u);  // not the game's value: left
    present();
    EXPECT_EQ(rd32(kPlayColour), kPlayColourGame) << "not on the render thread";
    hud_draw();
    EXPECT_EQ(rd32(kPlayColour), kPlayColourHud);
    EXPECT_EQ(rd32(kGauge1Colour), 0xFF123456u);
    wr32(kGauge1Colour, kGauge1ColourGame);
    present();
    hud_draw();
    EXPECT_EQ(rd32(kGauge1Colour), kGauge1ColourHud);
    hud_item(false);
    present();
    EXPECT_EQ(rd32(kPlayColour), kPlayColourHud);
    hud_draw();
    EXPECT_EQ(rd32(kPlayColour), kPlayColourGame);
    EXPECT_EQ(rd32(kGauge1Colour), kGauge1ColourGame);
    // Once: a later HUD colour in the words is the game's own.
    wr32(kPlayColour, kPlayColourHud);
    present();
    hud_draw();
    EXPECT_EQ(rd32(kPlayColour), kPlayColourHud);
    EXPECT_EQ(s_in_game.load(), 0);
    // Two presents before a draw: the later ask holds; a draw without a
    // present since changes nothing.
    hud_item(true);
    wr32(kPlayColour, kPlayColourGame);
    present();
    hud_item(false);
    present();
    hud_draw();
    EXPECT_EQ(rd32(kPlayColour), kPlayColourGame);
    hud_item(true);
    present();
    hud_draw();
    EXPECT_EQ(rd32(kPlayColour), kPlayColourHud);
    wr32(kPlayColour, kPlayColourGame);
    hud_draw();
    EXPECT_EQ(rd32(kPlayColour), kPlayColourGame);
}

// --- the pictures ------------------------------------------------------------------

TEST_F(OverlayFrame, TheComboTipIsBuiltOnceFromItsFiveLines) {
    in_play();
    frame_used({kSigLoadingTip});
    const Present first = present();
    ASSERT_EQ(first.n, 1);
    const std::vector<std::u16string> lines = {u"Combo Runes", u"Speed", u"Fierce", u"Special",
                                               u"Each attack fills a quarter"};
    EXPECT_EQ(canvas_.texts, lines);
    HudPicture tip(880, 280);
    std::copy(first.items[0].pixels, first.items[0].pixels + 880 * 280, tip.px.begin());
    EXPECT_TRUE(is_reviewed_hud_picture("overlay_combo_tip", tip));
    // "Fierce" after the width of "Speed" and two blanks (26 pixels a unit
    // at 52 pixels): its first letter's block from column 182 + 2.
    EXPECT_EQ(tip.at(183, 100), 0u);
    EXPECT_NE(tip.at(184, 100), 0u);
    EXPECT_EQ(tip.at(184 + 8 * 26 - 1, 100), 0u);  // "Special" after "Fierce" and two blanks
    EXPECT_NE(tip.at(184 + 8 * 26, 100), 0u);
    const Present again = present();
    EXPECT_EQ(again.items[0].pixels, first.items[0].pixels);
    EXPECT_EQ(canvas_.texts.size(), lines.size());
}

TEST_F(OverlayFrame, TheClusterShowsTheOrbWithPlayerOnesRunesUnlessHiddenInCoop) {
    in_play();
    frame_used({kSigSword});
    const Present empty = present();
    ASSERT_EQ(empty.n, 1);
    const uint32_t* cluster = empty.items[0].pixels;
    const auto px = [&](int col, int row) { return cluster[size_t(row) * 464 + size_t(col)]; };
    const uint32_t tube = px(160, 400), orb_empty = px(228 + 90, 800 - 90);
    EXPECT_NE(tube >> 24, 0u);
    EXPECT_NE(orb_empty >> 24, 0u);
    EXPECT_EQ(px(228, 400), 0u);  // inside the tube: clear
    // A Speed rune of player 1: the top right quarter turns blue, a redraw.
    e3_rune_step(0, 1, now32());
    const Present speed = present();
    EXPECT_EQ(speed.items[0].change, 2u + 100u);
    const uint32_t blue = px(228 + 90, 800 - 90);
    EXPECT_NE(blue, orb_empty);
    EXPECT_GT(blue & 0xFF, (blue >> 16) & 0xFF);
    EXPECT_EQ(present().items[0].change, 2u + 100u);  // nothing changed: no redraw
    // Co-op without MK_COOP_E3ORB: the tube alone.
    set_switch("MK_COOP", "clone");
    const Present coop = present();
    EXPECT_EQ(coop.items[0].change, 3u + 100u);
    EXPECT_EQ(px(228 + 90, 800 - 90), 0u);
    EXPECT_EQ(px(160, 400), tube);
}

TEST_F(OverlayFrame, PlayerTwosMirrorIsTheClusterTurnedAndFollowsItsRedraws) {
    coop_with_p2_gauges();
    set_switch("MK_COOP_E3ORB", "1");
    in_play();
    frame_used({kSigSword});
    e3_rune_step(0, 3, now32());
    const Present p = present();
    ASSERT_EQ(p.n, 2);
    const uint32_t *cluster = p.items[0].pixels, *mirror = p.items[1].pixels;
    ASSERT_NE(mirror, cluster);
    for (int row = 0; row < 1024; row++)
        for (int col = 0; col < 464; col++)
            ASSERT_EQ(mirror[size_t(row) * 464 + size_t(col)], cluster[size_t(row) * 464 + size_t(463 - col)])
                << col << ", " << row;
    e3_rune_step(0, 2, now32());
    const Present next = present();
    EXPECT_EQ(next.items[1].change, (next.items[0].change - 100u + 300u) | 0x40000000u);
    for (int col = 0; col < 464; col++)
        ASSERT_EQ(mirror[size_t(700) * 464 + size_t(col)], cluster[size_t(700) * 464 + size_t(463 - col)]) << col;
}

TEST_F(OverlayFrame, TheVillagerGridShowsTheLostCellsFirst) {
    const uint32_t living = 0xFF2080C0u;
    uint32_t crossed = living;
    pr_blend(crossed, kVillagerCross, 0.85f);
    struct Row {
        const char* name;
        bool dead_icon;
        int32_t left;
        // Cell (2, 1) of each of the eight cells: on the cross's first line.
        uint32_t lost, kept;
    };
    const Row rows[] = {
        {"eight left", false, 8, 0, living},
        {"three left, crossed out", false, 3, crossed, living},
        {"three left, the dead icon", true, 3, 0xFF404040u, living},
        {"none left", false, 0, crossed, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TearDown();
        SetUp();
        villager_icons(row.dead_icon);
        in_play();
        frame_used({kSigSword});
        wr32(kVillagersLeft, uint32_t(row.left));
        hud_draw();
        const Present p = present();
        ASSERT_EQ(p.n, 2);
        ASSERT_TRUE(same(p.items[1], kVillagers)) << describe(p.items[1]);
        const uint32_t* grid = p.items[1].pixels;
        for (int cell = 0; cell < 8; cell++) {
            const size_t origin = size_t(cell / 4) * 4 * 24 + size_t(cell % 4) * 6;
            const bool lost = cell < 8 - row.left;
            EXPECT_EQ(grid[origin + 1 * 24 + 2], lost ? row.lost : row.kept) << "cell " << cell;
            EXPECT_EQ(grid[origin], lost && row.dead_icon ? 0xFF404040u : living) << "cell " << cell;  // the corner
        }
        // Redrawn only when the count changes.
        EXPECT_EQ(present().items[1].change, 5001u);
        wr32(kVillagersLeft, uint32_t(row.left == 8 ? 7 : row.left + 1));
        hud_draw();
        EXPECT_EQ(present().items[1].change, 5002u);
    }
}

// An icon of another size gets a grid of its own, drawn afresh; the counter
// stays shown.
TEST_F(OverlayFrame, AVillagerIconOfAnotherSizeGetsAGridOfItsSize) {
    villager_icons(false);
    in_play();
    frame_used({kSigSword});
    wr32(kVillagersLeft, 8);
    hud_draw();
    const Present first = present();
    ASSERT_EQ(first.n, 2);
    ASSERT_TRUE(same(first.items[1], kVillagers)) << describe(first.items[1]);
    const struct {
        int32_t w, h;
        uint32_t pixel;
    } sizes[] = {{5, 3, 0xFF112233u}, {7, 9, 0xFF445566u}};
    uint32_t change = first.items[1].change;
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.w);
        auto* icon = static_cast<uint32_t*>(std::malloc(size_t(size.w) * size_t(size.h) * 4));
        for (int32_t i = 0; i < size.w * size.h; i++) icon[i] = size.pixel;
        s_vr_iw.store(size.w);
        s_vr_ih.store(size.h);
        std::free(const_cast<uint32_t*>(s_vr_icon.exchange(icon)));
        const Present p = present();
        ASSERT_EQ(p.n, 2);
        const xbox_overlay_item& grid = p.items[1];
        EXPECT_EQ(grid.width, 4 * size.w);
        EXPECT_EQ(grid.height, 2 * size.h);
        EXPECT_GT(grid.change, change) << "a new picture, a new version";
        change = grid.change;
        for (int32_t i = 0; i < grid.width * grid.height; i++) ASSERT_EQ(grid.pixels[i], size.pixel) << i;
        EXPECT_FLOAT_EQ(grid.shown_w, 59.52f * float(4 * size.w) / float(2 * size.h));
    }
}

TEST_F(OverlayFrame, PortraitsFromIconsTheBuiltFaceAndModelFaces) {
    in_play();
    frame_used({kSigSword});
    // Hero 4 without an icon: the face built from the game's upgrade picture.
    write_game_file("UI/upgbigi.BFF", upgrade_file());
    wr8(kCurrentHero, 4);
    const Present built = present();
    ASSERT_EQ(built.n, 2);
    EXPECT_TRUE(same(built.items[0], {256, 256, 4 * 16 + 0 + 1, 45, 48.5f, 44, 44})) << describe(built.items[0]);
    EXPECT_EQ(built.items[0].pixels, s_face[4].load());
    EXPECT_EQ(s_face_tried[4].load(), 1);
    // Hero 3's model face (the texture observer's, version 1000) while no icon exists.
    auto* face = static_cast<uint32_t*>(std::calloc(256 * 256, 4));
    s_face[3].store(face);
    s_face_ver[3].store(1000);
    wr8(kCurrentHero, 3);
    const Present model = present();
    EXPECT_TRUE(same(model.items[0], {256, 256, 3 * 16 + 1000 + 1, 45, 48.5f, 44, 44})) << describe(model.items[0]);
    // Hero 2's icon of 30 x 60.
    write_icon("ithvane", 30, 60);
    wr8(kCurrentHero, 2);
    const Present icon = present();
    const float W = 49.28f * 30.0f / 60.0f;
    EXPECT_TRUE(same(icon.items[0], {30, 60, 2 * 16 + 2000 + 1, 67.0f - 0.5f * W, 70.5f - 0.52f * 49.28f, W, 49.28f}))
        << describe(icon.items[0]);
    // A hero outside 1 to 19, or hero 1 without an icon: no portrait.
    for (const uint8_t hero : {0, 1, 20, 200}) {
        wr8(kCurrentHero, hero);
        const Present none = present();
        EXPECT_EQ(none.n, 1) << int(hero);
        EXPECT_EQ(none.items[0].width, 464) << int(hero);
    }
}

TEST_F(OverlayFrame, HeroFourWithoutTheUpgradeFileHasNoPortraitAndIsTriedOnce) {
    in_play();
    frame_used({kSigSword});
    wr8(kCurrentHero, 4);
    LogLines log;
    EXPECT_EQ(present().n, 1);
    EXPECT_EQ(present().n, 1);
    EXPECT_EQ(count_of(log.text(), "[E3HUD] no portrait file UI/upgbigi.BFF\n"), 1u);
}

TEST_F(OverlayFrame, AnExtraHeroAsHeroFourTakesHisSkinsIconOrSeradelsForTheElvenWarrior) {
    const int skin = skin_by_name("elvenwarrior");
    ASSERT_GE(skin, 0);
    s_on = 1;
    s_guest = skin;
    wr8(kCurrentHero, 4);
    ASSERT_EQ(mk_heroes_guest(), skin);
    in_play();
    frame_used({kSigSword});
    write_icon("seradel", 20, 40);
    const Present p = present();
    const int32_t h = 5 + skin;
    s_on = 0;
    s_guest = -1;
    ASSERT_LT(h, 20);  // a portrait slot of its own
    ASSERT_EQ(p.n, 2);
    const float W = 44.0f * 20.0f / 40.0f;
    EXPECT_TRUE(same(p.items[0], {20, 40, uint32_t(h) * 16 + 2000 + 1, 67.0f - 0.5f * W, 70.5f - 0.5f * 44.0f, W, 44}))
        << describe(p.items[0]);
    EXPECT_EQ(s_face_tried[4].load(), 0);  // hero 4's own portrait not built
}

// The prologue plays hero 4 whoever the game names: his portrait, not the
// named hero's, and the named hero's again once the prologue is over.
TEST_F(OverlayFrame, ThePrologueShowsHeroFoursPortrait) {
    struct Prologue {
        Prologue() { s_prologue = 1; }
        ~Prologue() { s_prologue = 0; }
    };
    in_play();
    frame_used({kSigSword});
    write_game_file("UI/upgbigi.BFF", upgrade_file());
    write_icon("ithvane", 30, 60);
    wr8(kCurrentHero, 2);
    {
        Prologue prologue;
        ASSERT_EQ(mk_level_is_prologue(), 1);
        const Present p = present();
        ASSERT_EQ(p.n, 2);
        EXPECT_TRUE(same(p.items[0], {256, 256, 4 * 16 + 0 + 1, 45, 48.5f, 44, 44})) << describe(p.items[0]);
        EXPECT_EQ(p.items[0].pixels, s_face[4].load());
    }
    const Present after = present();
    ASSERT_EQ(after.n, 2);
    EXPECT_EQ(after.items[0].change, 2u * 16 + 2000 + 1) << describe(after.items[0]);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
