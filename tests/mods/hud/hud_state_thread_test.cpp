// The alternative HUD's shared words used by both threads at once: the game
// thread's pre-draw, post-draw and pad observer while a second thread runs
// the overlay callback (in play: the portrait, the cluster redrawn as the
// runes change, the villager grid as the count changes), the combo tick and
// the texture observer, as the presenter and the texture cache do, for 2000
// frames. No lock, no race, and the game's HUD is the game's again after
// every frame; its colour words change only at this thread's HUD draw.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "gpu/frame_textures.h"
#include "gpu/present_hooks.h"
#include "mods/hud/hud_fixture.h"
#include "mods/hud/hud_state.h"
#include "mods/hud/overlay_frame.h"
#include "mods/hud/texture_observer.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace hud_guest;

constexpr int kFrames = 2000;

std::atomic<uint64_t> g_clock{100000};  // both threads read it

class HudStateThreads : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        mk_clock_override_for_tests([] { return g_clock.load(std::memory_order_relaxed); });
        // The prompts' kind fixed: the texture observer then never asks the
        // input layer, whose first question starts the real pad scans.
        set_switch("MK_PROMPTS_KIND", "1");
    }
};

TEST_F(HudStateThreads, GameThreadHooksRunWhileTheRenderThreadDraws) {
    write_icon("villager", 6, 4);
    write_icon("caldrin", 8, 10);
    wr8(kCurrentHero, 1);
    in_play();
    ASSERT_TRUE(e3_hud_on());  // looked up before the threads share it
    wr32(kPlayColour, kPlayColourGame);
    wr32(kGauge1Colour, kGauge1ColourGame);
    std::atomic<bool> done{false};
    std::atomic<int> presents{0};
    std::thread render([&] {
        std::vector<uint32_t> texels(64 * 64, 0xFF20C040u);
        xbox_overlay_item items[8];
        uint32_t last_ver = 0;
        int in_play_items = 0;
        for (int f = 0; f < kFrames || !done.load(); f++) {
            for (auto& item : items) item = {};
            const int n = e3_overlay(items, 8);
            EXPECT_GE(n, 0);
            EXPECT_LE(n, 8);
            // What the presenter reads of the items it uploads.
            for (int i = 0; i < n; i++) {
                EXPECT_NE(items[i].pixels, nullptr);
                EXPECT_GE(items[i].width, 1);
                if (items[i].pixels) {
                    volatile uint32_t last = items[i].pixels[size_t(items[i].width) * size_t(items[i].height) - 1];
                    (void)last;
                }
            }
            if (n >= 2) in_play_items++;
            // The frame drew the play HUD's sword (as the renderer notes it),
            // and the presenter switches the lists.
            fhash_note(kSigSword);
            fhash_switch();
            e3_combo_tick(uint32_t(g_clock.load(std::memory_order_relaxed)));
            e3_tex(0x71C950C7u, texels.data(), 64, 64);
            // What the overlay reads of the game thread's words.
            const uint32_t ver = s_state_ver.load(std::memory_order_relaxed);
            EXPECT_GE(ver, last_ver);  // only grows
            last_ver = ver;
            const int32_t left = s_vr_left.load(std::memory_order_relaxed);
            EXPECT_TRUE(left >= 0 && left <= 8);
            if (const uint32_t* icon = s_vr_icon.load(std::memory_order_acquire)) {
                EXPECT_EQ(s_vr_iw.load(std::memory_order_relaxed), 6);
                EXPECT_NE(icon[0] | 1u, 0u);
            }
            for (int p = 0; p < 2; p++) {
                const int32_t label = s_labels[p].load(std::memory_order_relaxed);
                EXPECT_TRUE(label >= 0 && label <= 4);
            }
            presents.fetch_add(1);
            if (f > 50 * kFrames) break;  // bounded even if the game thread stalls
        }
        EXPECT_GE(in_play_items, kFrames - 1);
    });
    for (int f = 0; f < kFrames; f++) {
        // The game's HUD draw reads its colour words: the game's or the
        // alternative HUD's, never written by the render thread.
        const uint32_t colour = rd32(kPlayColour), gauge1 = rd32(kGauge1Colour);
        EXPECT_TRUE(colour == kPlayColourGame || colour == kPlayColourHud) << std::hex << colour;
        EXPECT_TRUE(gauge1 == kGauge1ColourGame || gauge1 == kGauge1ColourHud) << std::hex << gauge1;
        const uint32_t gauge_y = rd32(kRatingY);
        wr32(kVillagersLeft, uint32_t(f % 11));
        const bool moved = mk_e3hud_predraw() != 0;
        // The game puts its own colour back during its draw: nothing but the
        // next HUD draw of this thread may change it again.
        wr32(kPlayColour, kPlayColourGame);
        if (moved) mk_e3hud_postdraw();
        EXPECT_EQ(rd32(kRatingY), gauge_y);
        EXPECT_EQ(rd8(kGauge3Shown), 1);
        EXPECT_EQ(rd8(kListShown + 11), 1);
        static const char kButtons[3] = {'a', 'y', 'b'};
        press(f % 2, kButtons[f % 3]);
        g_clock.fetch_add(f % 7 == 0 ? 950 : 120, std::memory_order_relaxed);
        if (rd32(kPlayColour) != kPlayColourGame) {
            ADD_FAILURE() << "the colour word changed by another thread in frame " << f;
            break;
        }
    }
    done.store(true);
    render.join();
    // The game thread's last draw may have taken the render thread's last
    // ask already: one more present, then its ask is carried out by the
    // next draw.
    xbox_overlay_item last[8] = {};
    EXPECT_GE(e3_overlay(last, 8), 2);
    if (mk_e3hud_predraw()) mk_e3hud_postdraw();
    EXPECT_EQ(rd32(kPlayColour), kPlayColourHud);
    EXPECT_EQ(rd32(kGauge1Colour), kGauge1ColourHud);
    EXPECT_GE(presents.load(), kFrames);
    EXPECT_EQ(s_in_game.load(), 1);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
