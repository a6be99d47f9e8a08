// The figure and item pictures of an extra hero in the upgrade screens'
// menu file, and his own upgrade picture (see the header). Every texture is
// found by its key, and written only when its header and its extent in the
// file say it is the texture the picture was made for.
#include "mods/heroes/upgrade_screen_pictures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/fixes/hero_state.h"
#include "mods/heroes/block_codecs.h"
#include "mods/heroes/figure_render.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/pictures.h"
#include "mods/heroes/weapon_pictures.h"
#include "platform/settings_files.h"
#include "runtime/env.h"

const uint32_t kRangedGlow[kRangedKeys] = {0x000000, 0xB9D6FF, 0xBEFFB5, 0xFFF4E0, 0xFFCEF2, 0xFF7647};
const uint32_t kMeleeGlow[kMeleeKeys] = {0x000000, 0x8BF0FF, 0xB2FFBC, 0xFF2B1E};

namespace {

constexpr int32_t kMenuTexture = 350;
constexpr uint32_t kHeader = 128;
constexpr uint32_t kFigureSide = 128;
constexpr uint32_t kFigureBytes = kHeader + kFigureSide * kFigureSide;  // one byte a pixel in DXT5
constexpr uint32_t kItemBytes = kHeader + kItemPixels;
constexpr size_t kPathChars = kDirChars + 64;

uint32_t u32_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

const char* skin_key(int skin) { return skin >= 0 && skin < kSkinRows ? s_skins[skin].key : nullptr; }

// The data offset of the menu texture `key` (the last entry) when its
// extent holds `bytes` and its header says width x height; else -1.
int64_t texture_at(const uint8_t* image, uint64_t size, uint32_t key, uint32_t bytes, uint32_t width,
                   uint32_t height) {
    uint32_t offset = 0, end = 0;
    int32_t type = 0;
    if (!image || !res_find(image, size, key, kMenuTexture, &offset, &end, &type)) return -1;
    if (end <= offset || end - offset < bytes) return -1;
    const uint8_t* t = image + offset;
    if (u32_at(t + 4) != width || u32_at(t + 8) != height) return -1;
    return offset;
}

// The item picture with glow `colour` into the item texture `key`: 1 when
// written.
int place_item(uint8_t* image, uint64_t size, uint32_t key, uint32_t colour) {
    const int64_t at = texture_at(image, size, key, kItemBytes, kItemWidth, kItemHeight);
    if (at < 0 || image[at + 12] != kFormatDxt5) return 0;
    item_glow(colour);
    dxt5_encode(upg_items_o2, kItemHeight, image + at + kHeader);
    return 1;
}

// The ranged picture's key: the trolls share one, grak's when asked.
const char* ranged_key(const char* key) {
    if (std::strcmp(key, "troll") == 0 || std::strcmp(key, "troll2") == 0)
        return mk_getenv("MK_TROLLGRAKICON") ? "grak" : "troll";
    return key;
}

// The custom ranged picture into the item picture: 1 when it is there at
// exactly the item picture's size.
bool custom_ranged(const char* key) {
    char path[kPathChars];
    const int n = std::snprintf(path, sizeof path, "%s/upgitems/%s_ranged.bmp", s_dir, ranged_key(key));
    if (n < 0 || n >= static_cast<int>(sizeof path)) return false;
    int w = 0, h = 0;
    uint32_t* pixels = bmp_load_argb(path, &w, &h);
    const bool fits = pixels && w == static_cast<int>(kItemWidth) && h == static_cast<int>(kItemHeight);
    if (fits) std::memcpy(upg_items_pic, pixels, sizeof upg_items_pic);
    std::free(pixels);
    return fits;
}

void dump_items(const char* key) {
    char path[kPathChars];
    const int n = std::snprintf(path, sizeof path, "%s/heroes/items_%s.raw", s_dir, key);
    if (n < 0 || n >= static_cast<int>(sizeof path)) return;
    mkdirs(path);
    plat_file_write_replace(path, upg_items_pic, sizeof upg_items_pic);
}

}  // namespace

void figure_put(int skin, uint8_t* image, uint64_t size) {
    // Both halves whole in their own resources: a smaller texture under
    // either key would have the next resource of the file written over.
    const int64_t top = texture_at(image, size, kFigureTop, kFigureBytes, kFigureSide, kFigureSide);
    const int64_t bottom = texture_at(image, size, kFigureBottom, kFigureBytes, kFigureSide, kFigureSide);
    if (top < 0 || bottom < 0) return;
    uint32_t* figure = figure_render(skin);
    if (!figure) return;
    dxt5_encode(figure, kFigureSide, image + top + kHeader);
    dxt5_encode(figure + kFigureSide * kFigureSide, kFigureSide, image + bottom + kHeader);
    std::free(figure);
}

void upg_items_put(int skin, uint8_t* image, uint64_t size) {
    if (mk_getenv("MK_NOUPGITEMS")) return;
    const char* key = skin_key(skin);
    if (!key) return;
    paths();
    const char* suffix = "";
    if (custom_ranged(key) || (std::strcmp(key, "grosk") == 0 && weapon_picture(skin, 0))) {
        for (uint32_t i = 0; i < kRangedKeys; i++) place_item(image, size, kRangedFirst + i, kRangedGlow[i]);
        suffix = ", and his ranged picture";
    }
    if (weapon_picture(skin, 1)) {
        for (uint32_t i = 0; i < kMeleeKeys; i++) place_item(image, size, kMeleeFirst + i, kMeleeGlow[i]);
        mk_dbg("[HEROES] %s: his weapon on the upgrade screens%s\n", key, suffix);
    }
    if (mk_getenv("MK_UPGITEMDUMP")) dump_items(key);
}

uint32_t* upg_custom_load(int skin, int* width, int* height, uint32_t* signature) {
    const char* key = skin_key(skin);
    if (!key) return nullptr;
    paths();
    char path[kPathChars];
    const int n = std::snprintf(path, sizeof path, "%s/upgpics/%s.bmp", s_dir, key);
    if (n < 0 || n >= static_cast<int>(sizeof path)) return nullptr;
    int w = 0, h = 0;
    uint32_t* pixels = bmp_load_argb(path, &w, &h);
    if (!pixels) return nullptr;
    // The picture is painted opaque: a 32-bit file's fourth byte is dropped.
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    uint32_t hash = 0x811C9DC5u;
    for (size_t i = 0; i < count; i++) {
        pixels[i] &= 0xFFFFFFu;
        hash = (hash ^ pixels[i]) * 16777619u;
    }
    if (width) *width = w;
    if (height) *height = h;
    if (signature) *signature = static_cast<uint32_t>(w) * 131u ^ static_cast<uint32_t>(h) * 977u ^ hash;
    return pixels;
}
