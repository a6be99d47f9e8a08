// The software renderer's flip: the overlay items and the texture list,
// as the Direct3D presenter has them, composed into the window's copy.
#include "gpu/present_software.h"

#include <cmath>

#include "gpu/frame_textures.h"
#include "window/frame_copy.h"

namespace {

constexpr int kItems = 8;

// Render thread only: the items of the last flip, until its copy is made.
xbox_overlay_item s_items[kItems];
int s_count;

// The first pixel column (or row) whose centre lies at or after `edge`, within 0..limit.
int first_centre_at(float edge, int limit) {
    const float v = std::ceil(edge - 0.5f);
    return v <= 0.0f ? 0 : v >= float(limit) ? limit : int(v);
}

inline uint32_t over(uint32_t d, uint32_t s) {
    const uint32_t a = s >> 24;
    uint32_t out = d & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
    }
    return out;
}

void compose_one(uint32_t* frame, const xbox_overlay_item& item) {
    if (!item.pixels || item.width < 1 || item.height < 1) return;
    const float x = item.x, y = item.y, w = item.shown_w, h = item.shown_h;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || !(w > 0.0f) ||
        !(h > 0.0f))
        return;
    const int c0 = first_centre_at(x, FB_WIDTH), c1 = first_centre_at(x + w, FB_WIDTH);
    const int r0 = first_centre_at(y, FB_HEIGHT), r1 = first_centre_at(y + h, FB_HEIGHT);
    for (int py = r0; py < r1; py++) {
        float fv = (float(py) + 0.5f - y) / h * float(item.height);
        const int ty = fv <= 0.0f ? 0 : fv >= float(item.height - 1) ? item.height - 1 : int(fv);
        const uint32_t* row = item.pixels + size_t(ty) * size_t(item.width);
        uint32_t* out = frame + size_t(py) * FB_WIDTH;
        for (int px = c0; px < c1; px++) {
            const float fu = (float(px) + 0.5f - x) / w * float(item.width);
            const int tx = fu <= 0.0f ? 0 : fu >= float(item.width - 1) ? item.width - 1 : int(fu);
            out[px] = over(out[px], row[tx]);
        }
    }
}

}  // namespace

void overlay_items_compose(uint32_t* frame, const xbox_overlay_item* items, int count) {
    if (!frame || !items) return;
    for (int i = 0; i < count; i++) compose_one(frame, items[i]);
}

void gpu_present_software() {
    for (auto& item : s_items) item = {};
    s_count = 0;
    if (const xbox_overlay_fn callback = xbox_overlay_cb.load(std::memory_order_acquire)) {
        const int n = callback(s_items, kItems);
        s_count = n < 0 ? 0 : n > kItems ? kItems : n;
    }
    fhash_switch();
}

void gpu_software_compose(uint32_t* frame, void*) { overlay_items_compose(frame, s_items, s_count); }

void gpu_present_software_reset_for_tests() {
    for (auto& item : s_items) item = {};
    s_count = 0;
}
