// The upgrade and results pictures of an extra hero (see the header): which
// skin, the cache path named by his own and his items pictures' stamps, and
// the build: the game's picture texture decoded, the portrait and the name
// plate painted into its left part, encoded back, the figure and item
// pictures put in, and for "upgbigi.BFF" the 3D figure's resources added.
#include "mods/heroes/upgrade_pictures.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mods/coop/coop_mode.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/block_codecs.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/level_packs.h"
#include "mods/heroes/pack_builder.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/pictures.h"
#include "mods/heroes/skin_weapons.h"
#include "mods/heroes/upgrade_screen_pictures.h"
#include "platform/host_files.h"
#include "platform/settings_files.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

int32_t s_endlvl_g = -1;    // not per player
int32_t s_end_loaded = -1;  // not per player
int32_t s_end_shown = -2;   // not per player
int32_t s_end_mem = 0;      // not per player

const UpgSource s_upg_src[kUpgSkins] = {
    {nullptr, 0, 0, 0, 46, 84},          {"stills2.BFF", 6, 0, 30, 380, 448}, {"stills1.BFF", 2, 40, 0, 520, 448},
    {"stills2.BFF", 5, 0, 0, 330, 448},  {nullptr, 0, 0, 0, 40, 80},          {nullptr, 0, 0, 0, 70, 100},
    {"stills3.BFF", 7, 120, 0, 520, 448},
};

namespace {

#include "mods/heroes/name_plates.inc"

// A plate's text: three 2-bit pixels a character, levels 0, 85, 170, 255.
constexpr int plate_digit(char c) {
    return c >= 'A' && c <= 'Z'   ? c - 'A'
           : c >= 'a' && c <= 'z' ? c - 'a' + 26
           : c >= '0' && c <= '9' ? c - '0' + 52
           : c == '+'             ? 62
                                  : 63;
}
template <size_t Pixels, size_t N>
constexpr std::array<uint8_t, Pixels> unpack(const char (&text)[N]) {
    static_assert((Pixels + 2) / 3 == N - 1, "a plate's text holds exactly its pixels");
    std::array<uint8_t, Pixels> out{};
    for (size_t i = 0; i < Pixels; i++)
        out[i] = static_cast<uint8_t>(85 * ((plate_digit(text[i / 3]) >> (2 * (i % 3))) & 3));
    return out;
}

constexpr auto kLight0 = unpack<156 * 38>(kPlate0_light);
constexpr auto kDark0 = unpack<156 * 38>(kPlate0_dark);
constexpr auto kLight1 = unpack<156 * 39>(kPlate1_light);
constexpr auto kDark1 = unpack<156 * 39>(kPlate1_dark);
constexpr auto kLight2 = unpack<113 * 39>(kPlate2_light);
constexpr auto kDark2 = unpack<113 * 39>(kPlate2_dark);
constexpr auto kLight3 = unpack<105 * 39>(kPlate3_light);
constexpr auto kDark3 = unpack<105 * 39>(kPlate3_dark);
constexpr auto kLight4 = unpack<130 * 40>(kPlate4_light);
constexpr auto kDark4 = unpack<130 * 40>(kPlate4_dark);
constexpr auto kLight5 = unpack<137 * 38>(kPlate5_light);
constexpr auto kDark5 = unpack<137 * 38>(kPlate5_dark);
constexpr auto kLight6 = unpack<179 * 40>(kPlate6_light);
constexpr auto kDark6 = unpack<179 * 40>(kPlate6_dark);

}  // namespace

const NameImage s_name_img[kUpgSkins] = {
    {kLight0.data(), kDark0.data(), 156, 38}, {kLight1.data(), kDark1.data(), 156, 39},
    {kLight2.data(), kDark2.data(), 113, 39}, {kLight3.data(), kDark3.data(), 105, 39},
    {kLight4.data(), kDark4.data(), 130, 40}, {kLight5.data(), kDark5.data(), 137, 38},
    {kLight6.data(), kDark6.data(), 179, 40},
};

namespace {

constexpr uint32_t kPictureType = 350, kTextureType = 300;
constexpr uint32_t kHeader = 128;
constexpr uint32_t kPictureWidth = 512, kPictureHeight = 256;
constexpr uint32_t kPictureBytes = kHeader + kPictureWidth * kPictureHeight / 2;  // 65664
constexpr uint32_t kFaceSide = 256;
constexpr uint32_t kFaceBytes = kHeader + kFaceSide * kFaceSide / 2;  // 32896
// A still: the picture header, then 640 x 448 words (1147008 bytes), as
// every picture resource lays out its pixels.
constexpr uint32_t kStillWidth = 640, kStillHeight = 448;
constexpr uint32_t kStillPixelsAt = kHeader;
constexpr uint32_t kStillBytes = kStillPixelsAt + kStillWidth * kStillHeight * 4;
// The face outside its circle, and the name plate's dark and light colours.
constexpr uint32_t kFaceBack = 0x0C0A09;
constexpr uint32_t kPlateDark = 0x140C06, kPlateLight = 0xEEE4C8;
constexpr int kPlateColumn = 32;
constexpr size_t kOutChars = 700;

// Stored times are 100 ns units since 1601; the stamps use seconds since 1970.
constexpr uint64_t kTicksPerSecond = 10000000, kSeconds1601To1970 = 11644473600ull;

uint32_t u32_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool same_nocase(const char* a, const char* b) {
    for (; *a && *b; a++, b++)
        if (lower(*a) != lower(*b)) return false;
    return *a == *b;
}
uint32_t channel(uint32_t pixel, int shift) { return (pixel >> shift) & 0xFF; }

// The items picture's stamp: its size plus the low 16 bits of its
// modification time, 0 when its status cannot be read.
long items_stamp(const char* key) {
    char path[kOutChars];
    const int n = std::snprintf(path, sizeof path, "%s/upgitems/%s_ranged.bmp", s_dir, key);
    if (n < 0 || n >= static_cast<int>(sizeof path)) return 0;
    plat_file_info info{};
    uint32_t error = 0;
    if (!plat_path_query(plat_utf8_to_utf16(path).c_str(), &info, &error)) return 0;
    const uint64_t seconds = info.last_write / kTicksPerSecond - kSeconds1601To1970;
    return static_cast<long>(info.size + (seconds & 0xFFFF));
}

// A whole file of the game's (a console path, its own host file).
struct GameFile {
    uint8_t* bytes = nullptr;
    uint64_t length = 0;
    ~GameFile() { std::free(bytes); }
};
bool read_game(const char* console_path, GameFile* out) {
    char host[kPackPathChars];
    if (!mk_host_path(console_path, host, sizeof host)) return false;
    out->bytes = read_all(host, &out->length);
    return out->bytes != nullptr;
}
// The offset of the resource (type, key) when `need` bytes from it lie in
// the file, else -1.
int64_t resource_at(const uint8_t* file, uint64_t length, uint32_t type, uint32_t key, uint64_t need) {
    uint32_t offset = 0, end = 0;
    int32_t found = 0;
    if (!file || !res_find(file, length, key, static_cast<int32_t>(type), &offset, &end, &found)) return -1;
    if (static_cast<uint64_t>(offset) + need > length) return -1;
    return offset;
}

// The skin's own picture, scaled to cover the portrait and centred.
void paint_own(uint32_t* portrait, const uint32_t* picture, int w, int h) {
    const float scale = std::fmax(static_cast<float>(kPortraitWidth) / w, static_cast<float>(kPortraitHeight) / h);
    const float ox = (w * scale - kPortraitWidth) / 2, oy = (h * scale - kPortraitHeight) / 2;
    for (int y = 0; y < kPortraitHeight; y++)
        for (int x = 0; x < kPortraitWidth; x++)
            portrait[y * kPortraitWidth + x] = bilerp(picture, w, h, (x + ox) / scale, (y + oy) / scale);
}

}  // namespace

// The round, soft-edged face of radius 82 at (135, 141) from the face band
// of the skin's texture, its left half mirrored to the right.
int upg_face_portrait(const uint8_t* file, uint64_t length, int skin, uint32_t* portrait) {
    if (skin < 0 || skin >= kUpgSkins || s_upg_src[skin].file || !portrait) return 0;
    const int64_t at = resource_at(file, length, kTextureType, s_skins[skin].texture_key, kFaceBytes);
    if (at < 0) return 0;
    std::vector<uint32_t> texture(kFaceSide * kFaceSide, 0);
    dxt1_decode(file + at + kHeader, kFaceSide, kFaceSide, texture.data());
    const UpgSource& src = s_upg_src[skin];
    for (int y = 0; y < kPortraitHeight; y++) {
        for (int x = 0; x < kPortraitWidth; x++) {
            const float dx = static_cast<float>(x - 135), dy = static_cast<float>(y - 141);
            const float m = (82 - std::sqrt(dx * dx + dy * dy)) / 14;
            uint32_t& out = portrait[y * kPortraitWidth + x];
            if (m <= 0) {
                out = kFaceBack;
                continue;
            }
            const float u = std::fabs(dx) / 82 * src.x1;
            const float v = (src.y1 - src.y0) * (dy / 82 * 0.5f + 0.5f) + src.y0;
            const uint32_t sample = bilerp(texture.data(), kFaceSide, kFaceSide, u, v);
            const float w = std::fmin(m, 1.0f);
            uint32_t pixel = 0;
            for (int shift = 16; shift >= 0; shift -= 8) {
                const float c = channel(sample, shift) * w + (1 - w) * channel(kFaceBack, shift);
                pixel |= static_cast<uint32_t>(c) << shift;
            }
            out = pixel;
        }
    }
    return 1;
}

// The crop of the row's still, scaled to cover the portrait, centred
// across and from its top.
int upg_still_portrait(const uint8_t* file, uint64_t length, int skin, uint32_t* portrait) {
    if (skin < 0 || skin >= kUpgSkins || !s_upg_src[skin].file || !portrait) return 0;
    const UpgSource& src = s_upg_src[skin];
    const int64_t at = resource_at(file, length, kPictureType, src.key, kStillBytes);
    if (at < 0) return 0;
    std::vector<uint32_t> still(kStillWidth * kStillHeight);
    const uint8_t* p = file + at + kStillPixelsAt;
    for (size_t i = 0; i < still.size(); i++) still[i] = u32_at(p + 4 * i) & 0xFFFFFF;
    const int w = src.x1 - src.x0, h = src.y1 - src.y0;
    const float scale = std::fmax(static_cast<float>(kPortraitWidth) / w, static_cast<float>(kPortraitHeight) / h);
    const float ox = (w * scale - kPortraitWidth) / 2;
    for (int y = 0; y < kPortraitHeight; y++)
        for (int x = 0; x < kPortraitWidth; x++)
            portrait[y * kPortraitWidth + x] =
                bilerp(still.data(), kStillWidth, kStillHeight, (x + ox) / scale + src.x0, y / scale + src.y0);
    return 1;
}

namespace {

// The face from the skin's model file, the still from the game files'
// folder (a console path).
bool face_from_file(uint32_t* portrait, int skin) {
    GameFile f;
    return s_skins[skin].path && read_game(s_skins[skin].path, &f) &&
           upg_face_portrait(f.bytes, f.length, skin, portrait);
}
bool still_from_file(uint32_t* portrait, int skin, const char* folder) {
    char path[kPackPathChars];
    const int n = std::snprintf(path, sizeof path, "%s\\%s", folder, s_upg_src[skin].file);
    if (n < 0 || n >= static_cast<int>(sizeof path)) return false;
    GameFile f;
    return read_game(path, &f) && upg_still_portrait(f.bytes, f.length, skin, portrait);
}

bool paint_portrait(uint32_t* portrait, int skin, const char* folder) {
    int w = 0, h = 0;
    if (uint32_t* own = upg_custom_load(skin, &w, &h, nullptr)) {
        const bool usable = w > 0 && h > 0;
        if (usable) paint_own(portrait, own, w, h);
        std::free(own);
        if (usable) {
            mk_dbg("[HEROES] %s: his upgrade picture from upgpics\\%s.bmp\n", s_skins[skin].key, s_skins[skin].key);
            return true;
        }
    }
    return s_upg_src[skin].file ? still_from_file(portrait, skin, folder) : face_from_file(portrait, skin);
}

// The portrait over columns 0 to 279, fading into the picture from 200 on.
void blend(uint32_t* picture, const uint32_t* portrait) {
    for (int y = 0; y < kPortraitHeight; y++) {
        for (int x = 0; x < kPortraitWidth; x++) {
            const float t = x < 200 ? 1.0f : (280 - x) / 80.0f;
            const float k = t * t * (3 - 2 * t), l = 1 - k;
            uint32_t& out = picture[y * kPictureWidth + x];
            const uint32_t p = portrait[y * kPortraitWidth + x];
            uint32_t pixel = 0;
            for (int shift = 16; shift >= 0; shift -= 8) {
                const float c = channel(p, shift) * k + channel(out, shift) * (0.75f * l + 0.25f) * l;
                pixel |= static_cast<uint32_t>(std::fmin(255.0f, c)) << shift;
            }
            out = pixel;
        }
    }
}

// The title's lettering over its outline at column 32 of the top rows.
void name_plate(uint32_t* picture, int skin) {
    const NameImage& plate = s_name_img[skin];
    if (!plate.light || !plate.dark || plate.width < 1 || plate.height < 1) return;
    const int rows = plate.height < 256 ? plate.height : 256, columns = plate.width < 480 ? plate.width : 480;
    for (int y = 0; y < rows; y++) {
        for (int x = 0; x < columns; x++) {
            const float d = plate.dark[y * plate.width + x] / 255.0f, a = plate.light[y * plate.width + x] / 255.0f;
            uint32_t& out = picture[y * kPictureWidth + kPlateColumn + x];
            uint32_t pixel = 0;
            for (int shift = 16; shift >= 0; shift -= 8) {
                const float c = (channel(out, shift) * (1 - d) + d * channel(kPlateDark, shift)) * (1 - a) +
                                a * channel(kPlateLight, shift);
                pixel |= static_cast<uint32_t>(c) << shift;
            }
            out = pixel;
        }
    }
}

}  // namespace

int64_t upg_picture_at(const uint8_t* file, uint64_t length, int results) {
    const int64_t at = resource_at(file, length, kPictureType, results ? 3 : 0, kPictureBytes);
    if (at < 0 || u32_at(file + at + 4) != kPictureWidth || u32_at(file + at + 8) != kPictureHeight) return -1;
    return at;
}

int upg_paint_picture(uint32_t* picture, int skin, const char* folder) {
    if (skin < 0 || skin >= kUpgSkins || !folder || !picture) return 0;
    std::vector<uint32_t> portrait(kPortraitWidth * kPortraitHeight, 0);
    if (!paint_portrait(portrait.data(), skin, folder)) return 0;
    blend(picture, portrait.data());
    name_plate(picture, skin);
    return 1;
}

int upg_paint(uint8_t* file, uint64_t length, int skin, int results, const char* folder) {
    if (skin < 0 || skin >= kUpgSkins || !folder) return 0;
    const int64_t at = upg_picture_at(file, length, results);
    if (at < 0) return 0;
    uint8_t* blocks = file + at + kHeader;
    std::vector<uint32_t> picture(kPictureWidth * kPictureHeight, 0);
    dxt1_decode(blocks, kPictureWidth, kPictureHeight, picture.data());
    if (!upg_paint_picture(picture.data(), skin, folder)) return 0;
    dxt1_encode(picture.data(), kPictureWidth, kPictureHeight, blocks);
    return 1;
}

namespace {

// The 3D figure of "upgbigi.BFF": the front-end model, texture, weapon and
// composed animations of skin s.
int figure_sources(int s, build_src* out) {
    const SkinRow& row = s_skins[s];
    const bool remap = mk_getenv("MK_FIGREMAP") != nullptr;
    int n = 0;
    build_src model{row.path, row.model_key, 1050, 9, s_idmap, 256, 0, 0, 0};
    if (remap) {
        model.bone_map = static_cast<const uint8_t*>(row.retarget);
        model.bone_map_len = static_cast<int32_t>(row.bone_count);
    }
    out[n++] = model;
    out[n++] = {row.path, row.texture_key, 1150, 9, nullptr, 0, 0, 0, 0};
    const char* file = nullptr;
    uint32_t weapon = 0, extra = 0;
    if (skin_weapon(s, 1, &file, &weapon, &extra) && weapon != kPlainWeapon && !mk_getenv("MK_NOMENUWEAPON")) {
        const int32_t tint = row.tint_w2 && !mk_getenv("MK_NOTINT") ? 1 : 0;
        out[n++] = {file, weapon, 1200, 10, nullptr, 0, 0, 0, 0};
        out[n++] = {file, extra, 1250, 10, nullptr, 0, 0, 0, tint};
    }
    if (!remap) out[n++] = {row.path, row.anim_key, 1100, 9, nullptr, 0, s + 1, 0, 0};
    return n;
}

// Which skin's picture the request is for, -1 for the game's own.
int request_skin(bool results) {
    if (results) {
        s_end_loaded = -1;
        s_end_mem = 0;
        s_end_shown = -2;
        if (s_endlvl_g >= 0) {
            if (mk_coop_active()) {
                if (s_endlvl_g < kUpgSkins) return s_endlvl_g;
            } else {
                const int g = s_endlvl_g;
                mk_dbg("[HEROES] single player: the results picture is the hero's own (%s's from a co-op game "
                       "dropped)\n",
                       g < kSkinRows && s_skins[g].key ? s_skins[g].key : "?");
                s_endlvl_g = -1;
            }
        }
    }
    if (s_guest < 0 || s_guest >= kUpgSkins) return -1;
    if (rd8(fixes::kHeroByte) != 4 && !mk_getenv("MK_UPG_SELFTEST")) return -1;
    return s_guest;
}

// The build into `out`; false (logged) when it fails.
bool build(const char* path, const char* basename, int skin, const char* out) {
    const bool results = same_nocase(basename, "endlvl.BFF"), big = same_nocase(basename, "upgbigi.BFF");
    const auto fail = [out] {
        mk_dbg("[HEROES] could not build %s\n", out);
        return false;
    };
    char host[kPackPathChars];
    if (!mk_host_path(path, host, sizeof host)) return false;
    // The game files' folder: the guest path up to its last backslash (a cut
    // path would name another folder).
    char folder[kPackPathChars];
    if (std::snprintf(folder, sizeof folder, "%s", path) >= static_cast<int>(sizeof folder)) return fail();
    if (char* slash = std::strrchr(folder, '\\')) *slash = 0;
    char stage[kOutChars + 8];
    std::snprintf(stage, sizeof stage, big ? "%s.tmp" : "%s", out);

    GameFile f;
    f.bytes = read_all(host, &f.length);
    if (!f.bytes || !upg_paint(f.bytes, f.length, skin, results, folder)) return fail();
    if (!mk_getenv("MK_NOFIG")) figure_put(skin, f.bytes, f.length);
    upg_items_put(skin, f.bytes, f.length);

    // Written beside its name and moved into place: a write cut short never
    // leaves a file that later runs would hand to the game.
    mkdirs(stage);
    if (!plat_file_write_replace(stage, f.bytes, static_cast<size_t>(f.length))) return fail();
    if (!big) return true;
    if (mk_getenv("MK_NOUPGFIG")) {
        if (plat_file_rename_replace(stage, out)) return true;
        plat_file_delete(stage);
        return fail();
    }
    build_src sources[5];
    const int n = figure_sources(skin, sources);
    s_remap_noshadow = s_compose_menu = s_compose_hkey = 1;
    const int built = build_file(stage, sources, n, out);
    s_remap_noshadow = s_compose_menu = s_compose_hkey = 0;
    plat_file_delete(stage);
    return built ? true : fail();
}

}  // namespace

const char* upg_redirect(const char* path, const char* basename) {
    static char out[kOutChars];  // not per player
    if (!path || !basename) return nullptr;
    const bool results = same_nocase(basename, "endlvl.BFF");
    const int skin = request_skin(results);
    if (skin < 0) return nullptr;
    const char* key = s_skins[skin].key;
    paths();

    int w = 0, h = 0;
    uint32_t own = 0;
    uint32_t* probe = upg_custom_load(skin, &w, &h, &own);
    const bool has_own = probe != nullptr;
    std::free(probe);
    const long items = items_stamp(key);
    const int n = has_own ? std::snprintf(out, sizeof out, "%s/heroes/%s/upg%u_p%u_i%ld/%s", s_dir, key,
                                          kCacheGeneration, own, items, basename)
                          : std::snprintf(out, sizeof out, "%s/heroes/%s/upg%u_i%ld/%s", s_dir, key,
                                          kCacheGeneration, items, basename);
    if (n < 0 || n >= static_cast<int>(sizeof out)) return nullptr;
    if (!plat_file_exists(out)) {
        if (!build(path, basename, skin, out)) return nullptr;
        mk_dbg("[HEROES] built %s\n", out);
    }
    if (results) s_end_loaded = skin;
    return out;
}

void upgrade_pictures_reset_for_tests() {
    s_endlvl_g = -1;
    s_end_loaded = -1;
    s_end_shown = -2;
    s_end_mem = 0;
}
