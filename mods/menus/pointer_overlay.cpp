// The pointer's picture (an anti-aliased arrow made in code) and the overlay
// entry the presenter calls every present on the render thread.
#include "mods/menus/pointer_overlay.h"

#include <algorithm>
#include <cmath>

#include "input/gfx_settings.h"
#include "mods/menus/front_end.h"
#include "mods/menus/pad_filter.h"
#include "mods/menus/pointer.h"
#include "runtime/clock.h"
#include "runtime/hook_word.h"

uint32_t s_cur_px[kPtrPicW * kPtrPicH];  // not per player
xbox_overlay_fn mk_ovl_extra;            // not per player
uint32_t s_rd_px[kReadyMaxW * kReadyMaxH];   // not per player
std::atomic<int> s_rd_ok, s_rd_w, s_rd_h;     // not per player
std::atomic<uint64_t> s_rd_show_t;            // not per player

namespace {

constexpr int kSetPointerSize = 19;
constexpr uint32_t kCoverVersion = 7, kReadyVersion = 11, kPointerVersion = 1;

// The callback found in xbox_overlay_cb before the entry went in.
std::atomic<xbox_overlay_fn> s_prev_ovl;  // not per player
const uint32_t s_black = 0xFF000000u;     // not per player
// Set while this thread is inside the entry: a callback chained before it
// that calls the one it replaced (the entry again) gets nothing back
// instead of recursing for ever.
thread_local int t_in_overlay;  // not per player

// The arrow's outline, y downwards.
constexpr double kArrow[7][2] = {{2, 2}, {2, 27}, {8, 21.5}, {12.5, 32}, {17, 30}, {12.8, 20.2}, {20.5, 20.2}};

// Distance from (x, y) to the arrow's nearest edge, positive inside (the
// even-odd rule), negative outside.
double arrow_distance(double x, double y) {
    double best = 1e30;
    bool inside = false;
    for (int i = 0; i < 7; i++) {
        const double ax = kArrow[i][0], ay = kArrow[i][1];
        const double bx = kArrow[(i + 1) % 7][0], by = kArrow[(i + 1) % 7][1];
        const double ex = bx - ax, ey = by - ay;
        const double len2 = ex * ex + ey * ey;
        double t = len2 > 0 ? ((x - ax) * ex + (y - ay) * ey) / len2 : 0;
        t = std::min(1.0, std::max(0.0, t));
        const double dx = x - (ax + t * ex), dy = y - (ay + t * ey);
        best = std::min(best, std::sqrt(dx * dx + dy * dy));
        if ((ay > y) != (by > y) && x < ax + (y - ay) * ex / ey) inside = !inside;
    }
    return inside ? best : -best;
}

uint32_t channel(double blend, double fill, double outline) {
    return static_cast<uint32_t>(blend * fill + (1 - blend) * outline);
}

float size_factor() {
    static const float kSizes[4] = {0.75f, 1.0f, 1.4f, 1.85f};
    const uint32_t v = xbox_GfxGet(kSetPointerSize);
    return v < 4 ? kSizes[v] : 1.0f;
}

xbox_overlay_item item(const uint32_t* pixels, int w, int h, uint32_t version, float x, float y, float shown_w,
                       float shown_h) {
    xbox_overlay_item it{};
    it.pixels = pixels;
    it.width = w;
    it.height = h;
    it.change = version;
    it.x = x;
    it.y = y;
    it.shown_w = shown_w;
    it.shown_h = shown_h;
    return it;
}

}  // namespace

void ptr_picture_build() {
    for (int row = 0; row < kPtrPicH; row++) {
        for (int col = 0; col < kPtrPicW; col++) {
            const double x = col + 0.5, y = row + 0.5;
            const double s = arrow_distance(x, y);
            uint32_t& px = s_cur_px[row * kPtrPicW + col];
            if (s + 2.1 <= 0) {
                px = 0;
                continue;
            }
            const double a = std::min(1.0, s + 2.1);
            const double b = std::min(1.0, std::max(0.0, s - 0.2));
            const uint32_t alpha = static_cast<uint32_t>(255 * a);
            const uint32_t r = channel(b, 255 - 1.6 * y, 34), g = channel(b, 222 - 2.6 * y, 22),
                           bl = channel(b, std::max(30.0, 140 - 2.6 * y), 10);
            px = alpha << 24 | r << 16 | g << 8 | bl;
        }
    }
}

int ptr_overlay(xbox_overlay_item* entries, int capacity) {
    if (!entries || capacity <= 0 || t_in_overlay) return 0;
    t_in_overlay = 1;
    int n = 0;
    if (const xbox_overlay_fn prev = s_prev_ovl.load(std::memory_order_acquire)) {
        n = prev(entries, capacity);
        n = std::min(std::max(n, 0), capacity);
    }
    // The black sheet reaches past the picture's edges in every aspect.
    if ((mk_coop_cover.load(std::memory_order_relaxed) || s_vs_cover.load(std::memory_order_relaxed)) &&
        n < capacity)
        entries[n++] = item(&s_black, 1, 1, kCoverVersion, -400, -100, 1440, 680);
    if (const xbox_overlay_fn extra = vavodo_hook_get(mk_ovl_extra); extra && n < capacity) {
        const int m = extra(entries + n, capacity - n);
        if (m > 0) n += std::min(m, capacity - n);
    }
    if (s_rd_ok.load(std::memory_order_acquire) && n < capacity &&
        mk_tick_ms() - s_rd_show_t.load(std::memory_order_relaxed) <= 199) {
        const int w = std::min(s_rd_w.load(std::memory_order_relaxed), kReadyMaxW);
        const int h = std::min(s_rd_h.load(std::memory_order_relaxed), kReadyMaxH);
        if (w > 0 && h > 0)
            entries[n++] = item(s_rd_px, w, h, kReadyVersion, 320 - static_cast<float>(w) / 2, 225,
                                static_cast<float>(w), static_cast<float>(h));
    }
    if (s_draw.load(std::memory_order_relaxed) && n < capacity) {
        const float f = size_factor(), k = s_draw_k.load(std::memory_order_relaxed);
        // The tip at (2, 2) of the 24 x 36 picture lands on the pointer.
        entries[n++] = item(s_cur_px, kPtrPicW, kPtrPicH, kPointerVersion, s_draw_x.load(std::memory_order_relaxed) - k,
                            s_draw_y.load(std::memory_order_relaxed) - 1, 12 * k * f, 18 * f);
    }
    t_in_overlay = 0;
    return n;
}

void ptr_overlay_install() {
    xbox_overlay_fn found = xbox_overlay_cb.load(std::memory_order_acquire);
    do {
        if (found == ptr_overlay) return;
        s_prev_ovl.store(found, std::memory_order_release);
    } while (!xbox_overlay_cb.compare_exchange_weak(found, ptr_overlay, std::memory_order_acq_rel));
}

void pointer_overlay_reset_for_tests() {
    xbox_overlay_fn mine = ptr_overlay;
    xbox_overlay_cb.compare_exchange_strong(mine, nullptr);
    s_prev_ovl.store(nullptr);
    vavodo_hook_set(mk_ovl_extra, static_cast<xbox_overlay_fn>(nullptr));
    s_rd_ok.store(0);
    s_rd_w.store(0);
    s_rd_h.store(0);
    s_rd_show_t.store(0);
    std::fill(std::begin(s_rd_px), std::end(s_rd_px), 0u);
}
