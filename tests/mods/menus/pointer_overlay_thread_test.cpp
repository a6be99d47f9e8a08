// The pointer overlay asked on the render thread while the game thread moves
// the pointer, switches the covers and the pointer's size and makes the
// ready picture: every present holds only whole items, and once the ready
// flag is seen its pixels are the ones written before it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>

#include "front_end_test.h"
#include "input/gfx_settings.h"
#include "mods/menus/pad_filter.h"
#include "mods/menus/pointer.h"
#include "mods/menus/pointer_overlay.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kReadyWord = 0xFF9FD2F0u;

using PointerOverlayThreads = FrontEndTest;

TEST_F(PointerOverlayThreads, TheRenderThreadSeesWholeItemsWhileTheGameThreadChangesThem) {
    ptr_picture_build();
    ptr_overlay_install();
    s_rd_w.store(300);
    s_rd_h.store(40);
    std::atomic<bool> go{false}, done{false};
    std::atomic<int> bad{0}, readies{0};
    std::thread render([&] {
        while (!go.load()) std::this_thread::yield();
        for (int present = 0; present < 2000 || !done.load(); present++) {
            xbox_overlay_item items[8];
            std::memset(items, 0, sizeof items);
            const xbox_overlay_fn hook = xbox_overlay_cb.load(std::memory_order_acquire);
            const int n = hook ? hook(items, 8) : 0;
            if (n < 0 || n > 3) bad++;
            for (int i = 0; i < n && i < 8; i++) {
                const xbox_overlay_item& it = items[i];
                if (it.change == 7u && !(it.width == 1 && it.height == 1 && it.pixels && *it.pixels == 0xFF000000u))
                    bad++;
                if (it.change == 11u) {
                    readies++;
                    if (it.pixels != s_rd_px || it.width != 300 || it.height != 40) bad++;
                    for (int k = 0; k < 300 * 40; k += 97)
                        if (it.pixels[k] != kReadyWord) bad++;
                }
                if (it.change == 1u && (it.pixels != s_cur_px || !(it.shown_w >= 9) || !(it.shown_w <= 22.2f * 2)))
                    bad++;
            }
        }
    });
    go.store(true);
    for (int frame = 0; frame < 3000; frame++) {
        s_draw_x.store(static_cast<float>(frame % 640), std::memory_order_relaxed);
        s_draw_y.store(static_cast<float>(frame % 480), std::memory_order_relaxed);
        s_draw_k.store(frame % 2 ? 1.0f : 1.33f, std::memory_order_relaxed);
        s_draw.store(frame % 5 != 0, std::memory_order_relaxed);
        mk_coop_cover = frame % 7 == 0;
        s_vs_cover = frame % 11 == 0;
        if (frame % 50 == 0) xbox_GfxSetIndex(19, frame / 50 % 4);
        if (frame == 1000) {
            // The picture whole before the flag, as the co-op select makes it.
            for (int k = 0; k < 300 * 40; k++) s_rd_px[k] = kReadyWord;
            s_rd_show_t.store(now(), std::memory_order_relaxed);
            s_rd_ok.store(1, std::memory_order_release);
        }
        if (frame >= 1000) s_rd_show_t.store(now(), std::memory_order_relaxed);
        std::this_thread::yield();
    }
    // On a loaded machine the render thread may not have run since the
    // picture was made: it keeps being shown until seen (bounded).
    for (int spin = 0; readies.load() == 0 && spin < 5000000; spin++) {
        s_rd_show_t.store(now(), std::memory_order_relaxed);
        std::this_thread::yield();
    }
    done.store(true);
    render.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(readies.load(), 0);
    mk_coop_cover = 0;
    s_vs_cover = false;
    xbox_GfxSetIndex(19, 1);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
