// The co-op pictures redrawn on the game thread while the render thread's
// overlay shows them: every picture the overlay hands out is one whole
// redraw, and its identity names that redraw.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "gpu/present_hooks.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_hud/overlay.h"
#include "mods/coop/pictures.h"
#include "runtime/clock.h"
#include "runtime/env.h"

namespace VAVODO_TEST_FILE {

constexpr uint32_t kRedraws = 10000;
// The reader gives up after this many presents even if the game thread has
// not finished (it always has long before).
constexpr int kMaxPresents = 2000000;

// What redraw v of any picture holds in every byte: alternating between two
// families so neighbouring redraws never look alike.
unsigned char fill_of(uint32_t version) {
    return static_cast<unsigned char>(version & 1 ? 0x80 | (version * 37 % 127) : version * 53 % 127);
}

// The redraw an item names: its picture's identity base and place bits off.
uint32_t version_of(const xbox_overlay_item& item) {
    const uint32_t id = item.change;
    if (item.width == kCoopRingPxSide)
        return id & XBOX_OVERLAY_LEFT ? (id & ~XBOX_OVERLAY_LEFT) - 9100 : (id & ~XBOX_OVERLAY_RIGHT) - 109100;
    if (item.width == kCoopHudPxW) return id - 9000;
    return id >= 109500 ? id - 109500 : id - 9500;
}

// Which of the five pictures an item shows (0 and 1 the rings, 2 the panel,
// 3 and 4 the panels of players 3 and 4).
int picture_of(const xbox_overlay_item& item) {
    if (item.width == kCoopRingPxSide) return item.change & XBOX_OVERLAY_LEFT ? 0 : 1;
    if (item.width == kCoopHudPxW) return 2;
    return item.change >= 109500 ? 4 : 3;
}

TEST(CoopOverlayThreads, EveryPictureShownIsOneWholeRedrawNamedByItsIdentity) {
    mk_clock_override_for_tests([]() -> uint64_t { return 60000; });
    mk_setenv("MK_COOP_NOPXSWORD", "1");
    mk_env_reset_for_tests();
    coop_pictures_reset();
    coop_ring_on[0] = coop_ring_on[1] = 1;
    coop_hud_show = 1;
    coop_px_on[0] = coop_px_on[1] = 1;
    coop_ring_t = coop_px_t = 60000 | 1;
    coop_picture* const pictures[5] = {&coop_ring_px[0], &coop_ring_px[1], &coop_hud_px, &coop_px_px[0],
                                       &coop_px_px[1]};

    std::atomic<bool> drawn{false};
    int copies = 0, torn = 0, misnamed = 0, backwards = 0, presents = 0;
    uint32_t last[5] = {};
    std::thread render([&] {
        std::vector<unsigned char> copy(static_cast<size_t>(kCoopHudPxW) * kCoopHudPxH * 4);
        // One more present after the game thread finished, so the last
        // redraws are seen too.
        for (bool finished = false; presents < kMaxPresents;) {
            finished = drawn.load();
            xbox_overlay_item items[8] = {};
            const int n = coop_overlay(items, 8);
            presents++;
            for (int i = 0; i < n; i++) {
                const xbox_overlay_item& item = items[i];
                const size_t bytes = static_cast<size_t>(item.width) * item.height * 4;
                std::memcpy(copy.data(), item.pixels, bytes);
                copies++;
                const uint32_t version = version_of(item);
                const int p = picture_of(item);
                if (version < last[p]) backwards++;
                last[p] = version;
                const unsigned char first = copy[0];
                bool whole = true;
                for (size_t b = 1; b < bytes && whole; b++) whole = copy[b] == first;
                torn += !whole;
                misnamed += whole && first != fill_of(version);
            }
            if (finished) break;
        }
    });
    for (uint32_t v = 1; v <= kRedraws; v++)
        for (coop_picture* picture : pictures) {
            uint32_t* pixels = coop_pic_draw(*picture);
            std::memset(pixels, fill_of(v), static_cast<size_t>(picture->width) * picture->height * 4);
            coop_pic_publish(*picture, v);
        }
    drawn = true;
    render.join();

    coop_pictures_reset();
    mk_setenv("MK_COOP_NOPXSWORD", nullptr);
    mk_env_reset_for_tests();
    mk_clock_override_for_tests(nullptr);

    EXPECT_LT(presents, kMaxPresents);
    EXPECT_GE(copies, 5) << "at least the last present shows all five";
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(misnamed, 0);
    EXPECT_EQ(backwards, 0);
    for (int p = 0; p < 5; p++) EXPECT_EQ(last[p], kRedraws) << "picture " << p << " last shown";
}

}  // namespace
