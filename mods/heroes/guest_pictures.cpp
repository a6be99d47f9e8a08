// Pictures and the shield mesh patched in guest memory (see the header).
#include "mods/heroes/guest_pictures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/sw3d.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/coop_pairs.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/hud_ammo.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/pictures.h"
#include "mods/heroes/res_override.h"
#include "mods/heroes/upgrade_pictures.h"
#include "runtime/env.h"
#include "runtime/protection_shadow.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kPictureType = 350;
constexpr uint32_t kPictureHeader = 128;
constexpr uint32_t kPage = 0x1000;

constexpr char kEndlvlPath[] = "\\Device\\CdRom0\\UI\\endlvl.BFF";
constexpr uint32_t kEndlvlKey = 3, kEndlvlWidth = 512, kEndlvlHeight = 256;
constexpr int kEndlvlSkins = 7;
// The results picture lies 128-aligned somewhere in the console's RAM.
constexpr uint32_t kEndlvlFrom = 0x80000000u, kEndlvlLast = 0x87FEFF80u, kEndlvlStep = 128;
constexpr int kEndlvlPages = kEndlvlPictureBytes / kPage + 1;

constexpr char kStills3Path[] = "\\Device\\CdRom0\\UI\\stills3.BFF";
constexpr uint32_t kStillKey = 2, kStillWidth = 640, kStillHeight = 448;
constexpr uint32_t kStillBytes = kPictureHeader + kStillWidth * kStillHeight * 4;

constexpr char kAmmoLevel[] = "\\Device\\CdRom0\\worlds\\04HOLLI1";
// The level pack variant of each hero byte 1 to 4.
constexpr const char* kHeroExt[kRetailHeroes] = {".bfa", ".bfl", ".bfg", ".bfi"};
constexpr uint32_t kIconCompared = 256;
constexpr int kAmmoPlayers = 3;

// The shield mesh is searched below the contiguous window's end.
constexpr uint32_t kShieldFrom = 0x80000000u, kShieldEnd = 0x84000000u;
constexpr uint32_t kVertexBytes = 48, kPositionBytes = 12;
constexpr int kShieldVertices = 64, kShieldCopies = 4;

uint32_t u32_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Every page of [at, at + bytes) is there to be read.
bool pages_readable(uint32_t at, uint32_t bytes) {
    const uint64_t last = static_cast<uint64_t>(at) + bytes - 1;
    if (last > 0xFFFFFFFFull) return false;
    for (uint64_t page = at & ~(kPage - 1); page <= last; page += kPage)
        if (!fixes::readable(static_cast<uint32_t>(page))) return false;
    return fixes::readable(static_cast<uint32_t>(last));
}

// The first place from `from` to `last` (steps of `step`) whose bytes equal
// `bytes` (`size` of them; the first word compared first); 0 when none.
// Pages that are not there are stepped over.
uint32_t find_in_memory(uint32_t from, uint32_t last, uint32_t step, const uint8_t* bytes, uint32_t size) {
    const uint32_t first = u32_at(bytes);
    uint64_t a = from;
    while (a <= last) {
        const uint64_t page = a & ~static_cast<uint64_t>(kPage - 1), page_end = page + kPage;
        // The steps divide a page, so a page's first byte stays on their grid.
        if (!fixes::readable(static_cast<uint32_t>(page))) {
            a = page_end;
            continue;
        }
        for (; a < page_end && a <= last; a += step) {
            const uint32_t at = static_cast<uint32_t>(a);
            if (rd32(at) == first && pages_readable(at, size) && std::memcmp(vavodo_host(at), bytes, size) == 0)
                return at;
        }
    }
    return 0;
}

// The game's own host file of a console path, read whole (null when none).
uint8_t* read_game_file(const char* console_path, uint64_t* length) {
    char host[kPackPathChars];
    if (!mk_host_path(console_path, host, sizeof host)) return nullptr;
    return read_all(host, length);
}

// The last type-350 picture `key` of `file` when it is `width` x `height`
// and the file holds `bytes` from its start: its offset, else -1.
int64_t picture_at(const uint8_t* file, uint64_t length, uint32_t key, uint32_t width, uint32_t height,
                   uint64_t bytes) {
    uint32_t offset = 0, end = 0;
    int32_t type = 0;
    if (!res_find(file, length, key, kPictureType, &offset, &end, &type)) return -1;
    if (length < offset || length - offset < bytes) return -1;
    if (u32_at(file + offset + 4) != width || u32_at(file + offset + 8) != height) return -1;
    return offset;
}

// --- the results picture ----------------------------------------------------------

// What guest memory holds at the place found (the picture read, then the
// one last written) and the picture wanted.
uint8_t s_end_held[kEndlvlPictureBytes];  // not per player
uint8_t s_end_want[kEndlvlPictureBytes];  // not per player

// Skins 0 to 6 by key; -1 (Halvard's own) for any other or none.
int endlvl_skin(const char* key) {
    const int skin = key ? skin_by_name(key) : -1;
    return skin >= 0 && skin < kEndlvlSkins ? skin : -1;
}
const char* endlvl_name(int skin) { return skin >= 0 ? s_skins[skin].key : "halvard"; }

// The place found still holds what was found or last written there.
bool place_holds_shown() {
    const uint32_t at = static_cast<uint32_t>(s_end_mem);
    return pages_readable(at, kEndlvlPictureBytes) &&
           std::memcmp(vavodo_host(at), s_end_held, kEndlvlPictureBytes) == 0;
}

// Writes the wanted picture at the place with its pages opened for writing
// and their protection put back page by page: 1, or 0 with nothing written.
int write_wanted() {
    const uint32_t at = static_cast<uint32_t>(s_end_mem);
    const uint32_t first_page = at & ~(kPage - 1);
    const int pages = static_cast<int>(((at + kEndlvlPictureBytes - 1) - first_page) / kPage + 1);
    int old[kEndlvlPages + 1];
    for (int i = 0; i < pages; i++) {
        old[i] = xbox_query_protect(first_page + kPage * i);
        if (old[i] == XBOX_PROT_UNMAPPED) return 0;
    }
    if (!xbox_protect_range(at, kEndlvlPictureBytes, PLAT_PROT_RW)) return 0;
    vavodo_copy_in(at, s_end_want, kEndlvlPictureBytes);
    for (int i = 0; i < pages; i++)
        if (old[i] != PLAT_PROT_RW) xbox_protect_range(first_page + kPage * i, kPage, static_cast<plat_prot>(old[i]));
    return 1;
}

// Finds the loaded skin's picture in guest memory: 1 with the place noted.
int find_loaded() {
    if (!endlvl_pic(s_end_loaded, s_end_held)) {
        mk_dbg("[HEROES] results picture: the one read not found in its file\n");
        s_end_loaded = -2;
        return 0;
    }
    const uint32_t at = find_in_memory(kEndlvlFrom, kEndlvlLast, kEndlvlStep, s_end_held, kEndlvlPictureBytes);
    if (!at) {
        mk_dbg("[HEROES] results picture: not found in memory\n");
        s_end_loaded = -2;
        return 0;
    }
    s_end_mem = static_cast<int32_t>(at);
    s_end_shown = s_end_loaded;
    mk_dbg("[HEROES] results picture of hero 4 at %08X (%s's)\n", at, endlvl_name(s_end_loaded));
    return 1;
}

// --- the ammo icons ---------------------------------------------------------------

struct AmmoCache {
    int skin;
    int have[2];
    uint8_t picture[2][kCounterPixelBytes];
};
AmmoCache s_ammo[kAmmoPlayers] = {{-2, {0, 0}, {}}, {-2, {0, 0}, {}}, {-2, {0, 0}, {}}};  // not per player

void ammo_caches_clear() {
    for (AmmoCache& c : s_ammo) {
        c.skin = -2;
        c.have[0] = c.have[1] = 0;
    }
}

// The pixels of counter `k` of `pack` when they span a whole picture: the
// offset of the 32768 bytes, else -1.
int64_t counter_pixels(const uint8_t* pack, uint64_t length, int k) {
    uint32_t offset = 0, end = 0;
    int32_t type = 0;
    if (!res_find(pack, length, kCounterKeys[k], kCounterType, &offset, &end, &type)) return -1;
    if (end <= offset || end - offset <= kCounterBytes - 1 || length < offset + static_cast<uint64_t>(kCounterBytes))
        return -1;
    return static_cast<int64_t>(offset) + kCounterHeader;
}

// Player `player`'s cache read again for `skin` from the level pack of the
// skin's variant, patched with the skin's own counters for skins 0 to 15.
void ammo_cache_fill(int player, int skin) {
    AmmoCache& c = s_ammo[player - 2];
    c.skin = skin;
    c.have[0] = c.have[1] = 0;
    const int retail = skin >= kFirstRetailRow && skin < kFirstRetailRow + kRetailHeroes
                           ? s_retail_hero[skin - kFirstRetailRow]
                           : 0;
    char console[64], host[kPackPathChars];
    std::snprintf(console, sizeof console, "%s%s", kAmmoLevel, retail >= 1 && retail <= 4 ? kHeroExt[retail - 1] : ".bfa");
    if (!mk_host_path(console, host, sizeof host)) host[0] = 0;
    uint64_t length = 0;
    uint8_t* pack = host[0] ? read_all(host, &length) : nullptr;
    if (pack && skin < kSkins) {
        uint8_t* patched = static_cast<uint8_t*>(std::malloc(length ? length : 1));
        if (patched) {
            std::memcpy(patched, pack, length);
            hud_ammo_patch(patched, pack, length, skin, host);
        }
        std::free(pack);
        pack = patched;
    }
    if (pack) {
        for (int k = 0; k < 2; k++) {
            const int64_t at = counter_pixels(pack, length, k);
            if (at < 0) continue;
            std::memcpy(c.picture[k], pack + at, kCounterPixelBytes);
            c.have[k] = 1;
        }
        std::free(pack);
    }
    mk_dbg("[HEROES] co-op: player %d's ammo icons (%s) from %s: %d %d\n", player,
           skin < kSkinRows && s_skins[skin].key ? s_skins[skin].key : "?", host, c.have[0], c.have[1]);
}

// Which of the two counters the HUD texture at `texture` shows, by the
// current hero's level pack: 1 for key 13, else 0.
int counter_of_texture(uint32_t texture) {
    if (!xbox_IsMappedWord(texture) || !xbox_IsMappedWord(texture + kIconCompared - 4)) return 0;
    const uint8_t hero = fixes::readable(fixes::kHeroByte) ? rd8(fixes::kHeroByte) : 1;
    char console[64];
    std::snprintf(console, sizeof console, "%s%s", kAmmoLevel, kHeroExt[hero >= 1 && hero <= 4 ? hero - 1 : 0]);
    uint64_t length = 0;
    uint8_t* pack = read_game_file(console, &length);
    if (!pack) return 0;
    int found = 0;
    for (int k = 0; k < 2; k++) {
        const int64_t at = counter_pixels(pack, length, k);
        if (at >= 0 && std::memcmp(pack + at, vavodo_host(texture), kIconCompared) == 0) {
            found = k;
            break;
        }
    }
    std::free(pack);
    return found;
}

// --- the shield orc's shield -------------------------------------------------------

struct ShieldCopies {
    bool searched;  // a search was made (for s_shv_level)
    int n;          // copies found
    uint32_t at[kShieldCopies];
    bool hidden;
};
ShieldCopies s_shield;  // not per player

// The signature with every vertex's position collapsed onto the first's.
void collapsed(uint8_t* out, uint32_t size) {
    std::memcpy(out, s_shv_sig, size);
    for (uint32_t v = kVertexBytes; v < size; v += kVertexBytes) std::memcpy(out + v, s_shv_sig, kPositionBytes);
}

}  // namespace

// --- the results picture ----------------------------------------------------------

void mk_heroes_endlvl_guest(const char* key) {
    const int skin = endlvl_skin(key);
    if (skin == s_endlvl_g) return;
    s_endlvl_g = skin;
    mk_dbg("[HEROES] co-op: the results screen's hero 4 picture at the level's end: %s\n",
           skin >= 0 ? s_skins[skin].key : "(his own)");
}

int endlvl_pic(int skin, uint8_t* out) {
    if (!out) return 0;
    char path[kPackPathChars] = {};
    if (skin == -1) {
        if (!mk_host_path(kEndlvlPath, path, sizeof path)) return 0;
    } else {
        const int32_t g = s_endlvl_g, loaded = s_end_loaded, shown = s_end_shown, mem = s_end_mem;
        s_endlvl_g = skin;
        const char* served = upg_redirect(kEndlvlPath, "endlvl.BFF");
        if (served) std::snprintf(path, sizeof path, "%s", served);
        s_endlvl_g = g;
        s_end_loaded = loaded;
        s_end_shown = shown;
        s_end_mem = mem;
        if (!path[0]) return 0;
    }
    uint64_t length = 0;
    uint8_t* file = read_all(path, &length);
    if (!file) return 0;
    const int64_t at = picture_at(file, length, kEndlvlKey, kEndlvlWidth, kEndlvlHeight,
                                  kPictureHeader + kEndlvlPictureBytes);
    if (at >= 0) std::memcpy(out, file + at + kPictureHeader, kEndlvlPictureBytes);
    std::free(file);
    return at >= 0 ? 1 : 0;
}

void mk_heroes_endlvl_show(const char* key) {
    if (s_end_loaded < -1 || mk_getenv("MK_NOENDLVLSWAP")) return;
    const int want = endlvl_skin(key);
    if (s_end_shown == -2) s_end_shown = s_end_loaded;
    if (s_end_mem && !place_holds_shown()) {
        // The game put something else there: find its picture again.
        s_end_mem = 0;
        s_end_shown = s_end_loaded;
    }
    if (want == s_end_shown && s_end_mem) return;
    if (!s_end_mem && !find_loaded()) return;
    if (want == s_end_shown) return;
    if (!endlvl_pic(want, s_end_want)) {
        mk_dbg("[HEROES] results picture: %s's could not be made\n", endlvl_name(want));
        return;
    }
    if (!write_wanted()) {
        mk_dbg("[HEROES] results picture: its memory could not be opened\n");
        return;
    }
    std::memcpy(s_end_held, s_end_want, kEndlvlPictureBytes);
    s_end_shown = want;
    mk_dbg("[HEROES] results picture of hero 4 now %s's\n", endlvl_name(want));
}

// --- the ammo icons ---------------------------------------------------------------

int ammo_pixels_for(int player, int skin, uint32_t texture, void* out) {
    if (player < 2 || player > 4 || skin < 0 || skin >= kSkinRows || !out || mk_getenv("MK_COOP_NOAMMOICON"))
        return 0;
    AmmoCache& c = s_ammo[player - 2];
    if (c.skin != skin) ammo_cache_fill(player, skin);
    const int k = counter_of_texture(texture);
    if (!c.have[k]) return 0;
    std::memcpy(out, c.picture[k], kCounterPixelBytes);
    return 1;
}

int mk_coop_p2_ammo_pixels(uint32_t texture, void* out) {
    return ammo_pixels_for(2, mk_coop_skin_on() ? s_playas : -1, texture, out);
}

int mk_coop_px_ammo_pixels(int player, uint32_t texture, void* out) {
    if (player != 1 && player != 2) return 0;
    return ammo_pixels_for(player + 2, s_px_skin[player - 1], texture, out);
}

// --- the co-op page background -----------------------------------------------------

int mk_coop_menu_bg_pixels(uint32_t* out) {
    if (!out) return 0;
    uint64_t length = 0;
    uint8_t* file = read_game_file(kStills3Path, &length);
    if (!file) return 0;
    const int64_t at = picture_at(file, length, kStillKey, kStillWidth, kStillHeight, kStillBytes);
    if (at < 0) {
        std::free(file);
        return 0;
    }
    std::vector<uint32_t> still(static_cast<size_t>(kStillWidth) * kStillHeight);
    const uint8_t* p = file + at + kPictureHeader;
    for (size_t i = 0; i < still.size(); i++) still[i] = u32_at(p + 4 * i) & 0x00FFFFFFu;
    std::free(file);
    for (int y = 0; y < kMenuBgHeight; y++) {
        for (int x = 0; x < kMenuBgWidth; x++) {
            const float sx = (x + 0.5f) * kStillWidth / kMenuBgWidth - 0.5f;
            const float sy = (y + 0.5f) * kStillHeight / kMenuBgHeight - 0.5f;
            const uint32_t c = bilerp(still.data(), kStillWidth, kStillHeight, sx, sy);
            // Brighter towards the right.
            const double light = 0.45 + 0.15 * x / 511;
            uint32_t pixel = 0xFF000000u;
            for (int shift = 16; shift >= 0; shift -= 8)
                pixel |= static_cast<uint32_t>(((c >> shift) & 0xFF) * light) << shift;
            out[swizzle_index(x, y, kMenuBgWidth, kMenuBgHeight)] = pixel;
        }
    }
    return 1;
}

// --- the shield orc's shield -------------------------------------------------------

int mk_heroes_shield_show(int show, int level) {
    if (s_shv_n < 1 || s_shv_n > kShieldVertices) return 0;
    const uint32_t size = kVertexBytes * static_cast<uint32_t>(s_shv_n);
    ShieldCopies& s = s_shield;
    if (!s.searched || level != s_shv_level) {
        s.searched = true;
        s.n = 0;
        s.hidden = false;
        uint32_t from = kShieldFrom;
        while (s.n < kShieldCopies && from <= kShieldEnd - size) {
            const uint32_t at = find_in_memory(from, kShieldEnd - size, 4, s_shv_sig, size);
            if (!at) break;
            s.at[s.n++] = at;
            from = at + 4;
        }
        s_shv_level = level;
        mk_dbg("[HEROES] the shield orc's shield: %u cop%s in memory\n", static_cast<unsigned>(s.n),
               s.n == 1 ? "y" : "ies");
    }
    const bool hide = show == 0;
    if (hide == s.hidden) return s.n;
    uint8_t point[kShieldSigBytes];
    collapsed(point, size);
    // Each copy is written only while it still holds the state it was left in.
    const uint8_t* now = hide ? s_shv_sig : point;
    const uint8_t* next = hide ? point : s_shv_sig;
    for (int i = 0; i < s.n; i++)
        if (pages_readable(s.at[i], size) && std::memcmp(vavodo_host(s.at[i]), now, size) == 0)
            vavodo_copy_in(s.at[i], next, size);
    s.hidden = hide;
    return s.n;
}

void guest_pictures_reset_for_tests() {
    std::memset(s_end_held, 0, sizeof s_end_held);
    std::memset(s_end_want, 0, sizeof s_end_want);
    ammo_caches_clear();
    s_shield = {};
}
