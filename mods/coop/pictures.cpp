#include "mods/coop/pictures.h"

#include <cstring>

#include "mods/coop/coop_state.h"

namespace {

constexpr int kBuffers = 3;
// A take that keeps seeing new publications gives up rather than wait (the
// game thread publishes at most once a frame, so this never happens in play).
constexpr int kTakeTries = 16;

uint32_t* buffer(coop_picture& picture, int index) {
    return picture.store + static_cast<size_t>(index) * picture.width * picture.height;
}

int published_index(uint64_t word) { return static_cast<int>(word & 0xFFFFFFFFu) - 1; }

uint32_t hud_store[kBuffers * kCoopHudPxW * kCoopHudPxH];
uint32_t ring_store[2][kBuffers * kCoopRingPxSide * kCoopRingPxSide];
uint32_t px_store[2][kBuffers * kCoopPxPxW * kCoopPxPxH];

}  // namespace

coop_picture coop_hud_px{kCoopHudPxW, kCoopHudPxH, hud_store};
uint32_t coop_hud_ver;
coop_picture coop_ring_px[2] = {{kCoopRingPxSide, kCoopRingPxSide, ring_store[0]},
                                {kCoopRingPxSide, kCoopRingPxSide, ring_store[1]}};
uint32_t coop_ring_ver[2];
std::atomic<uint32_t> coop_ring_t;
std::atomic<float> coop_ring_r{25.0f};
std::atomic<float> coop_ring_y{398.0f};
coop_picture coop_px_px[2] = {{kCoopPxPxW, kCoopPxPxH, px_store[0]}, {kCoopPxPxW, kCoopPxPxH, px_store[1]}};
uint32_t coop_px_ver[2];
std::atomic<uint32_t> coop_px_on[2];
std::atomic<uint32_t> coop_px_t;

uint32_t* coop_pic_draw(coop_picture& picture) {
    // The published buffer is the game thread's own knowledge; the held one
    // is loaded after the last publication (both sequentially consistent), so
    // an overlay that takes a buffer this misses sees the newer publication
    // when it checks again, and lets that buffer go.
    const int shown = published_index(picture.published.load());
    const int held = static_cast<int>(picture.held.load()) - 1;
    int index = 0;
    while (index == shown || index == held) ++index;
    picture.drawing = index;
    uint32_t* pixels = buffer(picture, index);
    std::memset(pixels, 0, static_cast<size_t>(picture.width) * picture.height * sizeof(uint32_t));
    return pixels;
}

uint32_t* coop_pic_drawing(coop_picture& picture) {
    return picture.drawing < 0 ? nullptr : buffer(picture, picture.drawing);
}

void coop_pic_publish(coop_picture& picture, uint32_t version) {
    if (picture.drawing < 0) return;
    picture.published.store(static_cast<uint64_t>(version) << 32 | static_cast<uint32_t>(picture.drawing + 1));
    picture.drawing = -1;
}

const uint32_t* coop_pic_take(coop_picture& picture, uint32_t* version) {
    uint64_t word = picture.published.load();
    for (int tries = 0; tries < kTakeTries && word != 0; ++tries) {
        picture.held.store(static_cast<uint32_t>(published_index(word) + 1));
        const uint64_t again = picture.published.load();
        if (again == word) {
            *version = static_cast<uint32_t>(word >> 32);
            return buffer(picture, published_index(word));
        }
        word = again;
    }
    return nullptr;
}

void coop_pic_clear(coop_picture& picture) {
    picture.published.store(0);
    picture.held.store(0);
    picture.drawing = -1;
    std::memset(picture.store, 0, static_cast<size_t>(kBuffers) * picture.width * picture.height * sizeof(uint32_t));
}

void coop_pictures_reset() {
    coop_pic_clear(coop_hud_px);
    coop_hud_ver = 0;
    for (int i = 0; i < 2; ++i) {
        coop_pic_clear(coop_ring_px[i]);
        coop_pic_clear(coop_px_px[i]);
        coop_ring_ver[i] = coop_px_ver[i] = 0;
        coop_px_on[i] = 0;
    }
    coop_ring_t = 0;
    coop_ring_r = 25.0f;
    coop_ring_y = 398.0f;
    coop_px_t = 0;
}
