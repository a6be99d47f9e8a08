// The co-op overlay asked on a second thread, as the presenter does, while
// the game thread switches the flags, stamps, counters and places of the
// results picture, the respawn strips, the rings and the panels: no lock,
// no race, and every item handed out is one the overlay can give.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "gpu/present_hooks.h"
#include "mods/coop/coop_respawn.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/pictures.h"
#include "mods/coop_hud/hud_pass.h"
#include "mods/coop_hud/overlay.h"
#include "mods/coop_hud/results.h"
#include "runtime/clock.h"
#include "runtime/env.h"

namespace VAVODO_TEST_FILE {

// The clock stands still at this even value during the test, so a stamp ages only by being stored
// anew: kNow | 1 is current, kNow - 400 and 0 are too old.
constexpr uint32_t kNow = 60000;
// This is also the highest version published, since 20000 is a multiple of 16. The checks below
// use it as the upper bound for a version read back from a key.
constexpr int kSwitches = 20000;
// The reader gives up after this many presents even if the game thread has
// not finished (it always has long before).
constexpr int kMaxPresents = 2000000;
// The two strip places the game thread switches between.
constexpr int kStripYs[2] = {120, 311};

// For the strips' y and height, whose fractions may round differently; the tolerance is tiny
// beside the 17 between two strips.
bool near(float a, float b) { return std::fabs(a - b) < 1e-3f; }

// One of the items the overlay gives: its picture, size, key and place.
bool is_results(const xbox_overlay_item& it) {
    // The game thread stores version 0 or 1, which ORed into 0x1E14 gives these two keys.
    return it.pixels == vs_res_px && it.width == 160 && it.height == 100 && (it.change == 0x1E14 || it.change == 0x1E15) &&
           it.x == 90 && it.y == 90 && it.shown_w == 460 && it.shown_h == 330;
}
bool is_ring(const xbox_overlay_item& it) {
    for (int p = 0; p < 2; p++) {
        const uint32_t edge = p == 0 ? XBOX_OVERLAY_LEFT : XBOX_OVERLAY_RIGHT;
        const uint32_t base = p == 0 ? 9100 : 109100;
        // Both edge bits are masked, so an item with neither or with both matches no ring.
        if ((it.change & (XBOX_OVERLAY_LEFT | XBOX_OVERLAY_RIGHT)) != edge) continue;
        // Taking off the edge bit and the base leaves the version: 9116 gives 16. A key below the
        // base wraps to a huge number and fails the upper bound.
        const uint32_t v = (it.change & ~edge) - base;
        const float cx = p == 0 ? 81.9f : 558.1f;
        if (it.width == kCoopRingPxSide && it.height == kCoopRingPxSide && v >= 1 && v <= kSwitches &&
            it.x == cx - 25.0f && it.y == 398.0f - 25.0f && it.shown_w == 50.0f && it.shown_h == 50.0f)
            return true;
    }
    return false;
}
bool is_panel(const xbox_overlay_item& it) {
    for (int i = 0; i < 2; i++) {
        // The ranges of keys overlap between panels, rings and text, so size and place must match
        // as well.
        const uint32_t v = it.change - (i == 0 ? 9500 : 109500);
        if (it.width == kCoopPxPxW && it.height == kCoopPxPxH && v >= 1 && v <= kSwitches &&
            it.x == (i == 0 ? 176.0f : 324.0f) && it.y == 438.0f && it.shown_w == 140.0f && it.shown_h == 34.0f)
            return true;
    }
    return false;
}
bool is_strip(const xbox_overlay_item& it) {
    for (int i = 0; i < kCoopRsMore; i++) {
        if (it.pixels != coop_rs_px[i]) continue;
        // The strip's fixed buffer tells which strip it is. Version 0 is accepted here, since the
        // reader may see the strips on before the first counter is stored.
        const uint32_t v = it.change - 9700 - 100000u * static_cast<uint32_t>(i);
        bool placed = false;
        // Either place will do, whatever the counter, because the two values may come from
        // different switches.
        for (int y : kStripYs) placed = placed || near(it.y, static_cast<float>(y) + 42.0f + 17.0f * i - 13.571428f);
        return it.width == kCoopRsWidth && it.height == kCoopRsHeight && v <= kSwitches && placed && it.x == 225.0f &&
               it.shown_w == 190.0f && near(it.shown_h, 46.142857f);
    }
    return false;
}
bool is_text(const xbox_overlay_item& it) {
    const uint32_t v = it.change - 9000;
    return it.width == kCoopHudPxW && it.height == kCoopHudPxH && v >= 1 && v <= kSwitches && it.x == 470.0f &&
           it.y == 14.0f && it.shown_w == 160.0f && it.shown_h == 40.0f;
}

void publish(coop_picture& picture, uint32_t version) {
    coop_pic_draw(picture)[0] = version;
    coop_pic_publish(picture, version);
}

// The render thread keeps asking for the overlay and sorts each item into one of five kinds, while
// this thread changes flags, stamps and pictures. An item that fits no kind counts as strange, for
// instance one with a torn or mixed key.
TEST(CoopHudOverlayThreads, TheOverlayReadsTheGameThreadsSwitchesWithoutALock) {
    mk_clock_override_for_tests([]() -> uint64_t { return kNow; });
    mk_setenv("MK_COOP_NOPXSWORD", "1");
    mk_setenv("MK_VS_RESOVL", "1");
    // The switches are set and reread before the second thread starts, and stay as they are until
    // it has been joined.
    mk_env_reset_for_tests();
    coop_pictures_reset();
    coop_respawn_reset_for_tests();
    coop_hud_results_reset_for_tests();
    coop_ring_r = 25.0f;
    coop_ring_y = 398.0f;
    // Each picture is published once up front, so that a flag switched on finds one with a version
    // of at least 1. The two panels keep version 1 throughout.
    publish(coop_ring_px[0], 1);
    publish(coop_ring_px[1], 1);
    publish(coop_px_px[0], 1);
    publish(coop_px_px[1], 1);
    publish(coop_hud_px, 1);

    std::atomic<bool> done{false};
    // Plain integers are enough: the render thread alone touches them until the join, and this
    // thread reads them afterwards.
    int presents = 0, items_seen = 0, strange = 0, kinds[5] = {};
    std::thread render([&] {
        for (bool finished = false; presents < kMaxPresents;) {
            // The flag is read before the present. Once it reads true, everything stored before
            // `done` is visible, so one full present still runs on the final state before the loop
            // ends.
            finished = done.load();
            xbox_overlay_item items[8] = {};
            const int n = coop_overlay(items, 8);
            presents++;
            for (int i = 0; i < n; i++) {
                const xbox_overlay_item& it = items[i];
                items_seen++;
                const bool kind[5] = {is_results(it), is_ring(it), is_panel(it), is_strip(it), is_text(it)};
                bool any = false;
                for (int k = 0; k < 5; k++) {
                    kinds[k] += kind[k];
                    any = any || kind[k];
                }
                strange += !any;
            }
            if (finished) break;
        }
    });
    for (uint32_t s = 1; s <= kSwitches; s++) {
        // The periods 2, 3, 5, 7 and 11 share no factor, so their combinations repeat only after
        // 2310 steps, and the loop passes through them more than eight times.
        const bool on = s % 3 != 0;
        vs_res_on.store(on, std::memory_order_relaxed);
        vs_res_ver.store(s & 1, std::memory_order_relaxed);
        coop_rs_n.store(static_cast<int>(s % 5), std::memory_order_relaxed);  // 4: still three strips
        coop_rs_ver.store(static_cast<int>(s), std::memory_order_relaxed);
        coop_rs_y.store(kStripYs[s & 1], std::memory_order_relaxed);
        coop_rs_t.store(on ? kNow | 1 : 0, std::memory_order_relaxed);
        // Each step touches one ring and one panel; the other of the pair keeps its older flag.
        coop_ring_on[s & 1].store(on ? 1 : 0, std::memory_order_release);
        coop_ring_t.store(s % 7 ? kNow | 1 : kNow - 400, std::memory_order_release);
        coop_px_on[s & 1].store(on ? 1 : 0, std::memory_order_release);
        coop_px_t.store(s % 11 ? kNow | 1 : 0, std::memory_order_release);
        coop_hud_show.store(on ? 1 : 0, std::memory_order_release);
        if (s % 16 == 0) {
            // The rings take turns: step 16 publishes ring 1, step 32 ring 0. The text is
            // published at both.
            publish(coop_ring_px[(s / 16) & 1], s);
            publish(coop_hud_px, s);
        }
    }
    // Every kind on for the reader's last present, one of each pair, so that
    // all of them fit in its eight items whatever the loop left on.
    coop_ring_on[1].store(0, std::memory_order_release);
    // With these off, at most 1 + 1 + 1 + 3 + 1 = 7 items are on. With both pairs on there would
    // be nine, and the text would be cut.
    coop_px_on[1].store(0, std::memory_order_release);
    vs_res_on.store(1, std::memory_order_relaxed);
    coop_rs_n.store(3, std::memory_order_relaxed);
    coop_rs_t.store(kNow | 1, std::memory_order_relaxed);
    coop_ring_on[0].store(1, std::memory_order_release);
    coop_ring_t.store(kNow | 1, std::memory_order_release);
    coop_px_on[0].store(1, std::memory_order_release);
    coop_px_t.store(kNow | 1, std::memory_order_release);
    coop_hud_show.store(1, std::memory_order_release);
    done = true;
    // The join comes before the resets, which would otherwise change the pictures under the
    // reader.
    render.join();

    coop_pictures_reset();
    coop_respawn_reset_for_tests();
    coop_hud_results_reset_for_tests();
    vs_res_on.store(0);
    mk_setenv("MK_COOP_NOPXSWORD", nullptr);
    mk_setenv("MK_VS_RESOVL", nullptr);
    mk_env_reset_for_tests();
    mk_clock_override_for_tests(nullptr);

    // Fails if the reader gave up instead of seeing `done`; the guaranteed last present would then
    // not have run.
    EXPECT_LT(presents, kMaxPresents);
    EXPECT_GT(items_seen, 0);
    EXPECT_EQ(strange, 0) << "an item the overlay never gives";
    for (int k = 0; k < 5; k++) EXPECT_GT(kinds[k], 0) << "kind " << k << " never seen";
}

}  // namespace VAVODO_TEST_FILE
