// The HUD ammo counter patch of the extra heroes' level packs.
#include "mods/heroes/hud_ammo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gpu/sw3d.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/pictures.h"
#include "runtime/env.h"

namespace {

// The game's counter unswizzled, one pass at a time.
uint32_t s_disc[kCounterWidth * kCounterHeight];  // not per player

uint32_t u32_at(const uint8_t* p) {
    // Reads little-endian from any alignment. Each byte is widened before the shift, as a top byte
    // of 128 or more would not fit a signed int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The offset of the usable counter texture under `key`, or -1.
int64_t counter_at(const uint8_t* pack, uint64_t length, uint32_t key) {
    uint32_t offset = 0, end = 0;
    int32_t type = 0;
    if (!res_find(pack, length, key, kCounterType, &offset, &end, &type)) return -1;
    // The order is checked first because the unsigned difference would wrap to a huge size. A
    // usable texture holds at least 128 + 64 * 128 * 4 = 32896 bytes.
    if (end <= offset || end - offset < kCounterBytes) return -1;
    const uint8_t* t = pack + offset;
    if (u32_at(t + 4) != kCounterWidth || u32_at(t + 8) != kCounterHeight) return -1;
    return offset;
}

uint32_t channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// Ithvane's counters from the same level's Ithvane variant.
void ithvane_counters(uint8_t* new_pack, const int64_t (&at)[2], const char* host_path) {
    const size_t n = host_path ? std::strlen(host_path) : 0;
    if (n < 4) return;
    std::string path(host_path);
    // Only the last letter changes, in the case it had: "01CROW1.bfa" becomes "01CROW1.bfl", and a
    // final "A" becomes "L".
    path[n - 1] = path[n - 1] < 'a' ? 'L' : 'l';
    uint64_t length = 0;
    uint8_t* pack = read_all(path.c_str(), &length);
    if (!pack) return;
    bool copied = false;
    for (int k = 0; k < 2; k++) {
        const int64_t from = counter_at(pack, length, kCounterKeys[k]);
        if (from < 0) continue;
        // The two packs may hold the counter at different offsets, so each side uses its own. The
        // header in the new pack stays; only pixels are copied.
        std::memcpy(new_pack + at[k] + kCounterHeader, pack + from + kCounterHeader, kCounterPixelBytes);
        copied = true;
    }
    std::free(pack);
    if (copied) mk_dbg("[HEROES]   the ammo counter: Ithvane's (%s)\n", path.c_str());
}

// One counter: the game's ring over the picture (paled on the second pass).
void merge(uint8_t* out, const uint8_t* game, const uint32_t* picture, bool pale) {
    // The ring is laid out in plain rows first, since the turned arcs below read pixels far from
    // the one being written.
    for (uint32_t y = 0; y < kCounterHeight; y++)
        for (uint32_t x = 0; x < kCounterWidth; x++)
            s_disc[y * kCounterWidth + x] = u32_at(game + 4 * swizzle_index(x, y, kCounterWidth, kCounterHeight));
    for (uint32_t y = 0; y < kCounterHeight; y++) {
        for (uint32_t x = 0; x < kCounterWidth; x++) {
            // Distances run from the pixel's middle to the ring's centre. As y grows downwards, an
            // angle of 90 points to the bottom and -90 to the top.
            const float dx = x + 0.5f - 33.5f, dy = y + 0.5f - 66.5f;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = std::atan2(dy, dx) * 57.29578f;
            uint32_t ring = s_disc[y * kCounterWidth + x];
            // The side arcs turned a quarter onto the top and the bottom.
            if (r > 15 && r < 24 && (std::fabs(a - 90) <= 30 || std::fabs(a + 90) <= 30)) {
                // Adding 90 degrees makes the bottom read from the left arc and the top from the
                // right one: pixel (33, 86), with r 20 and angle 90, takes its ring pixel from
                // (13, 66).
                const float b = (a + 90) * 0.0174533f;
                const long sx = std::lround(std::cos(b) * r + 33), sy = std::lround(std::sin(b) * r + 66);
                if (sx >= 0 && sx < static_cast<long>(kCounterWidth) && sy >= 0 && sy < static_cast<long>(kCounterHeight))
                    ring = s_disc[sy * kCounterWidth + sx];
            }
            // The ring counts fully up to radius 21, fades over one pixel and is gone from 22 on;
            // at 21.5 its weight is half its alpha.
            const float fade = 22 - r;
            const float w = (fade < 0 ? 0 : fade > 1 ? 1 : fade) * static_cast<float>(ring >> 24) / 255;
            const uint32_t p = picture[y * kCounterWidth + x];
            const float m = static_cast<float>(p >> 24) / 255;
            // The alpha of the ring laid over the picture. Where both are clear it is 0, and the
            // test below then leaves the pixel 0 and avoids dividing by it.
            const float n = m * (1 - w) + w;
            uint32_t result = 0;
            if (n > 0) {
                result = static_cast<uint32_t>(n * 255 + 0.5f) << 24;
                for (int shift = 16; shift >= 0; shift -= 8) {
                    float pc = static_cast<float>(channel(p, shift));
                    // Lifts black to 163 and white to about 321, so the clamp below is needed to
                    // keep a channel from spilling into the next one.
                    if (pale) pc = pc * 0.62f + 163;
                    float c = (static_cast<float>(channel(ring, shift)) * w + pc * m * (1 - w)) / n;
                    if (c > 255) c = 255;
                    result |= static_cast<uint32_t>(c + 0.5f) << shift;
                }
            }
            put32(out + 4 * swizzle_index(x, y, kCounterWidth, kCounterHeight), result);
        }
    }
}

}  // namespace

int hudammo_path(int skin, char* buffer) {
    if (!buffer) return 0;
    // Emptied before the checks, so a refused skin leaves an empty text and not old bytes.
    buffer[0] = 0;
    if (skin < 0 || skin >= kSkinRows || !s_skins[skin].key) return 0;
    paths();
    const char* key = s_skins[skin].key;
    if (!std::strcmp(key, "troll") || !std::strcmp(key, "troll2")) key = mk_getenv("MK_TROLLGRAKICON") ? "grak" : "troll";
    const int n = std::snprintf(buffer, kHudAmmoPathChars, "%s/hudammo/%s.bmp", s_dir, key);
    // snprintf answers the length it wanted, so a clipped path is reported as the 699 characters
    // that fit.
    return n < 0 ? 0 : n >= static_cast<int>(kHudAmmoPathChars) ? static_cast<int>(kHudAmmoPathChars) - 1 : n;
}

void hud_ammo_patch(uint8_t* new_pack, const uint8_t* game_pack, uint64_t length, int skin, const char* host_path) {
    if (!new_pack || !game_pack || skin < 0 || skin >= kSkins || mk_getenv("MK_NOHUDAMMO")) return;
    // The offsets found in the game pack are used in the new pack too, which relies on both having
    // the same layout there.
    const int64_t at[2] = {counter_at(game_pack, length, kCounterKeys[0]), counter_at(game_pack, length, kCounterKeys[1])};
    // Both counters must be usable, or neither is touched.
    if (at[0] < 0 || at[1] < 0) return;
    const char* key = s_skins[skin].key;
    if (key && (!std::strcmp(key, "seradel") || !std::strcmp(key, "elvenwarrior"))) {
        ithvane_counters(new_pack, at, host_path);
        return;
    }
    char path[kHudAmmoPathChars];
    if (!hudammo_path(skin, path)) return;
    int width = 0, height = 0;
    uint32_t* picture = bmp_load_argb(path, &width, &height);
    if (!picture) return;
    if (width == static_cast<int>(kCounterWidth) && height == static_cast<int>(kCounterHeight)) {
        // Pixels are read from the game pack and written to the new one, so the first pass cannot
        // disturb the second. The counter under the second key gets the paled picture.
        for (int k = 0; k < 2; k++)
            merge(new_pack + at[k] + kCounterHeader, game_pack + at[k] + kCounterHeader, picture, k == 1);
        mk_dbg("[HEROES]   the ammo counter: %s\n", path);
    }
    // Reached for a picture of the wrong size as well, which is dropped without changing the
    // counters.
    std::free(picture);
}

void hud_ammo_reset_for_tests() { std::memset(s_disc, 0, sizeof s_disc); }
