// The alternative HUD's overlay frame: one table of frames over e3_overlay
// (the items it fills compared field by field, the in-game flag, the play
// HUD's colour words, the settings line and the texture revision), then the
// pictures themselves: the tip, the cluster with and without the orb, the
// mirror, the villager grid and the portraits.
#include "mods/hud/overlay_frame.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gpu/present_hooks.h"
#include "gpu/ultra_link.h"
#include "kernel/handles.h"
#include "mods/coop/coop_state.h"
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
        EXPECT_EQ(rd32(kPlayColour), row.play_colour);
        EXPECT_EQ(rd32(kGauge1Colour), row.gauge1_colour);
        if (row.line) {
            EXPECT_NE(text.find(row.line), std::string::npos) << text;
        }
        EXPECT_EQ(xbox_tex_rev - revision, row.revision_raised);
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
