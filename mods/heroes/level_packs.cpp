// Per-player level packs: the skin of the pack, its mode, the source list,
// the cache folder's name, the build and the size plan.
#include "mods/heroes/level_packs.h"

#include <cstdio>
#include <cstring>

#include "mods/coop/coop_level.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/level_keys.h"
#include "mods/heroes/coop_picks.h"
#include "mods/heroes/hero_pick.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/pack_builder.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/res_override.h"
#include "mods/heroes/size_plan.h"
#include "mods/heroes/skin_weapons.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

char s_level_xp[kLevelPathChars];  // not per player
int s_remap_noshadow;              // not per player
const uint8_t s_map_bramble2cave[kBrambleBones] = {
    0,  1,  2,  3,  1,  1,  1,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 24, 25, 26,
    27, 28, 29, 30, 32, 33, 34, 31, 35, 36, 37, 38, 39, 40, 41, 43, 44, 45, 42, 46, 47, 48, 49, 50, 51, 52, 53, 54};

uint32_t level_pack_key(uint32_t key) { return mk_getenv("MK_SAMEKEYS") ? key : private_key(key); }

namespace {

constexpr int32_t kModel = 100, kAnims = 150, kWeapon = 200, kTexture = 300;
constexpr int kTroll = 9, kTroll2 = 14, kLastPlayable = 19, kLastExtra = 15;
constexpr uint32_t kPellinBlade = 0x69DAC4B8, kPellinSecond = 0xDB3B3452;
constexpr uint32_t kTrollRock = 0x545EE9C8;
constexpr const char* kDefaultBowFile = "\\Device\\CdRom0\\worlds\\04HOLLI1.bfa";
constexpr const char* kTrollRockFile = "\\Device\\CdRom0\\worlds\\14THIC2.bfa";

bool on(const char* name) { return mk_getenv(name) != nullptr; }
bool playable(int skin) { return skin >= kFirstRetailRow && skin <= kLastPlayable; }
const char* key_of(int skin) { return skin >= 0 && skin < kSkinRows && s_skins[skin].key ? s_skins[skin].key : ""; }
bool level_ext(const char* path) {
    return ends_with(path, ".bfa") || ends_with(path, ".bfl") || ends_with(path, ".bfg") || ends_with(path, ".bfi");
}

// The sources of one build, held to their bound.
struct Sources {
    build_src at[kLevelSources] = {};
    int n = 0;

    // An entry of that type and destination key stands at position 3 or
    // later (the first three are never compared).
    bool duplicate(int32_t type, uint32_t dest) const {
        for (int i = 3; i < n; i++)
            if (at[i].type == type && at[i].dest_key == dest) return true;
        return false;
    }
    bool has_model(uint32_t dest) const {
        for (int i = 0; i < n; i++)
            if (at[i].type == kModel && at[i].dest_key == dest) return true;
        return false;
    }
    bool add(const build_src& s) {
        if (n >= kLevelSources) return false;
        at[n++] = s;
        return true;
    }
    // A weapon model under its own key (the plain weapon's marker takes the
    // skin's first weapon); false when it is a duplicate.
    bool weapon(const char* file, uint32_t key, int skin) {
        if (duplicate(kWeapon, key)) return false;
        build_src w{file, key, kWeapon, key, nullptr, 0, 0, 0, 0};
        if (key == kPlainWeapon) {
            w.key = s_skins[skin].weapon_key;
            w.marker = 1;
        }
        return add(w);
    }
    bool texture(const char* file, uint32_t key, int tint) {
        if (duplicate(kTexture, key)) return false;
        return add({file, key, kTexture, key, nullptr, 0, 0, 0, tint});
    }
};

// One skin's model, texture and (when `anims`) animation set under moved
// keys, with the bone map of another player's skin in the pack.
void player_skin(Sources& list, int skin, bool anims) {
    const SkinRow& r = s_skins[skin];
    const bool bramble = skin == kTroll2;
    list.add({r.path, r.model_key, kModel, level_pack_key(r.model_key), bramble ? s_map_bramble2cave : s_idmap,
              bramble ? kBrambleBones : 256, 0, 0, 0});
    list.add({r.path, r.texture_key, kTexture, level_pack_key(r.texture_key), nullptr, 0, 0, 0, 0});
    if (anims)
        list.add({r.path, r.anim_key, kAnims, level_pack_key(r.anim_key), nullptr, 0, skin < kSkins ? skin + 1 : 0, 0,
                  0});
}

// A hand of another player's skin: its weapon model and texture, each
// skipped on its own when it is a duplicate; nothing more.
void other_hand(Sources& list, int skin, int hand) {
    const char* file = nullptr;
    uint32_t key = 0, extra = 0;
    if (!skin_weapon(skin, hand, &file, &key, &extra)) return;
    list.weapon(file, key, skin);
    list.texture(file, extra, 0);
}

// The ranged weapon another player's skin brings: a playable hero's own, or
// the default bow for an extra skin that shoots no shot of its own and
// holds no first weapon in its bow hand. 1 when one was added.
int other_ranged(Sources& list, int skin, uint32_t* key, uint32_t* extra) {
    const SkinRow& r = s_skins[skin];
    const char* file = nullptr;
    if (playable(skin) && r.second_model_key) {
        file = r.ranged_file;
        *key = r.second_model_key;
        *extra = r.second_texture_key;
    } else if (skin >= 0 && skin < kSkins && !r.bow && skin != kTroll && skin != kTroll2 &&
               (r.weapon_key == 0 || r.weapon_hand != 0)) {
        file = kDefaultBowFile;
        *key = kHeroBow;
        *extra = kHeroBowExtra;
    } else {
        return 0;
    }
    const bool model = !list.duplicate(kWeapon, *key) && list.add({file, *key, kWeapon, *key, nullptr, 0, 0, 0, 0});
    const bool texture = list.texture(file, *extra, 0);
    return model || texture ? 1 : 0;
}

// The level's situation and the flags the list, the names and the build
// share.
struct Plan {
    int hero = 0, guest = -1, s = -1;
    bool own = false, rider = false, coop = false, native = false, alternate = false;
};

// The skin the pack is built for and its flags; false when none.
bool choose(const char* path, Plan& p) {
    p.hero = rd8(fixes::kHeroByte);
    p.guest = lvg();
    const bool level = level_ext(path);
    if (ends_with(path, ".bfi") && p.hero == 4 && p.guest >= 0) p.s = p.guest;
    else if (s_coop_skin == 1 && s_playas >= 0 && level) p.s = s_playas;
    else if (ends_with(path, ".bfa") && p.hero == 1) p.s = playas();
    if (p.s < 0 || p.s >= kSkinRows) return false;
    p.own = s_coop_skin == 1 && p.s == s_playas;
    p.rider = s_coop_skin == 1 && s_playas >= 0 && s_playas < kSkinRows && p.s == p.guest && s_playas != lvg();
    p.coop = p.own || p.rider;
    p.native = (p.s == p.guest || (s_coop_skin == 1 && !on("MK_COOP_REMAP"))) && p.s <= kLastPlayable &&
               !on("MK_REMAP");
    p.alternate = !p.native && p.s == p.guest && s_skins[p.s].alt_ext;
    return true;
}

void skin_sources(Sources& list, const Plan& p) {
    const SkinRow& r = s_skins[p.s];
    const uint8_t* map = static_cast<const uint8_t*>(r.retarget);
    int map_len = static_cast<int>(r.bone_count);
    if (p.native) {
        map = s_idmap;
        map_len = 256;
    } else if (p.alternate) {
        map = r.alt_bone_map;
        map_len = static_cast<int>(r.alt_bone_count);
    }
    list.add({r.path, r.model_key, kModel, level_pack_key(r.model_key), map, map_len, 0, 0, 0});
    list.add({r.path, r.texture_key, kTexture, level_pack_key(r.texture_key), nullptr, 0, 0, 0, 0});
    // Otherwise the hero keeps the animations of the pack he is put into.
    if (!r.retarget || p.native || on("MK_ADDANIM"))
        list.add({r.path, r.anim_key, kAnims, level_pack_key(r.anim_key), nullptr, 0,
                  p.native && p.s <= kLastExtra ? p.s + 1 : 0, 0, 0});
    for (int hand = 0; hand < 3; hand++) {
        const char* file = nullptr;
        uint32_t key = 0, extra = 0;
        if (hand < 2) {
            if (!skin_weapon(p.s, hand, &file, &key, &extra)) continue;
        } else {
            if (!r.second_model_key || on("MK_NOWEAPON")) continue;
            file = r.ranged_file;
            key = r.second_model_key;
            extra = r.second_texture_key;
        }
        if (!list.weapon(file, key, p.s)) continue;
        const int tint = hand == 1 && r.tint_w2 && !on("MK_NOTINT") ? 1 : 0;
        if (!list.texture(file, extra, tint)) continue;
        if (key == kPellinBlade) list.add({file, kPellinSecond, kTexture, kPellinSecond, nullptr, 0, 0, 0, 0});
    }
}

void rider_sources(Sources& list, const Plan& p) {
    const int r = s_playas;
    player_skin(list, r, s_skins[r].anim_key != s_skins[p.s].anim_key);
    for (int hand = 0; hand < 2; hand++)
        if (list.n <= 21) other_hand(list, r, hand);
    mk_dbg("[HEROES] co-op: player 2's %s added to %s's level (%d resources)\n", key_of(r), key_of(p.s), list.n);
}

void p2_ranged(Sources& list) {
    uint32_t key = 0, extra = 0;
    if (other_ranged(list, s_playas, &key, &extra))
        mk_dbg("[HEROES] co-op: player 2's ranged weapon %08X (texture %08X) added\n", key, extra);
}

void players34(Sources& list, const Plan& p) {
    for (int j = 0; j < 2; j++) {
        const int k = s_px_skin[j];
        if (k < 0 || k >= kSkinRows || k == p.s || k == s_playas) continue;
        if (j == 1 && k == s_px_skin[0]) break;
        if (list.has_model(level_pack_key(s_skins[k].model_key)) || list.n > 40) continue;
        player_skin(list, k, s_skins[k].anim_key != s_skins[p.s].anim_key);
        for (int hand = 0; hand < 3 && list.n < 46; hand++) {
            uint32_t key = 0, extra = 0;
            if (hand < 2) other_hand(list, k, hand);
            else if (!on("MK_COOP_NOP2RANGED")) other_ranged(list, k, &key, &extra);
        }
        mk_dbg("[HEROES] co-op: player %d's %s added to the level (%d resources)\n", j + 3, key_of(k), list.n);
    }
}

void sources(Sources& list, const Plan& p) {
    skin_sources(list, p);
    if (p.rider) rider_sources(list, p);
    if (p.coop && list.n <= 21 && s_playas <= kCustomSkin && !on("MK_COOP_NOP2RANGED")) p2_ranged(list);
    if (p.coop) players34(list, p);
    if ((p.s == kTroll || (s_coop_skin == 1 && (s_playas == kTroll || s_playas == kTroll2))) && list.n <= 45 &&
        !on("MK_TROLLROCK"))
        list.add({kTrollRockFile, kTrollRock, kTexture, kTrollRock, nullptr, 0, 0, 0, 0});
}

// The game file the build starts from and the cache file's name: the last
// four characters of the path and the basename changed; false when either
// is too short.
bool file_names(const char* path, const char* basename, const Plan& p, char* source, size_t source_size,
                char* file, size_t file_size) {
    const size_t pn = std::strlen(path), bn = std::strlen(basename);
    if (pn < 4 || bn < 4) return false;
    const char* ext = p.alternate ? s_skins[p.s].alt_ext : p.own ? path + pn - 4 : ".bfa";
    std::snprintf(source, source_size, "%.*s%s", static_cast<int>(pn - 4), path, ext);
    const char* cache_ext = p.own ? path + pn - 4 : ends_with(path, ".bfi") ? ".bfi" : ".bfa";
    std::snprintf(file, file_size, "%.*s%s", static_cast<int>(bn - 4), basename, cache_ext);
    return true;
}

// The cache folder's name, by the skins in the pack, the mode and the hash
// of what shapes the build.
void folder_name(const Plan& p, int n, char* dir, size_t size) {
    const SkinRow& r = s_skins[p.s];
    const uint32_t nn = static_cast<uint32_t>(n);
    const char* rider = p.rider ? key_of(s_playas) : "";
    const char* p3 = s_px_skin[0] >= 0 ? key_of(s_px_skin[0]) : "";
    const char* p4 = s_px_skin[1] >= 0 ? key_of(s_px_skin[1]) : "";
    const char* guest = p.s == p.guest ? "_p1" : "";
    if (!playable(p.s) && r.retarget) {
        const uint32_t h = (r.model_key ^ 3u * r.texture_key ^ 5u * r.weapon_key ^ 7u * r.weapon_extra ^
                            17u * r.weapon2_key ^ 23u * r.second_model_key ^ (p.alternate ? 13u : 0u) ^
                            (p.native ? 19u : 0u) ^ 11u * nn) +
                           anims_hash(p.s) + kCacheGeneration;
        std::snprintf(dir, size, "%s%s%s%s%s%s_b%u_%08X", key_of(p.s), p.native ? "_own" : "", p.own ? "_c2" : "",
                      rider, p.coop ? p3 : "", p.coop ? p4 : "", kCacheGeneration, h);
        return;
    }
    if (!playable(p.s)) {
        std::snprintf(dir, size, "%s", key_of(p.s));
        return;
    }
    const uint32_t h2 = ((p.native ? 19u : 0u) ^ 11u * nn ^ r.model_key ^ 5u * r.weapon_key) + kCacheGeneration;
    if (p.coop && (s_px_skin[0] >= 0 || s_px_skin[1] >= 0))
        std::snprintf(dir, size, "%s%s%s_x%s%s_coop_b%u_%08X", key_of(p.s), guest, rider, p3, p4, kCacheGeneration,
                      h2);
    else
        std::snprintf(dir, size, "%s%s%s_coop_b%u_%08X", key_of(p.s), guest, rider, kCacheGeneration, h2);
}

}  // namespace

int level_pack_plan(const char* path, const char* basename, LevelPack* out) {
    if (!path || !out) return 0;
    if (!basename) basename = path;
    Plan p;
    if (!choose(path, p)) return 0;
    Sources list;
    sources(list, p);
    *out = {};
    out->skin = p.s;
    out->own = p.own;
    out->rider = p.rider;
    out->coop = p.coop;
    out->native = p.native;
    out->alternate = p.alternate;
    std::memcpy(out->sources, list.at, sizeof list.at);
    out->n = list.n;
    if (!file_names(path, basename, p, out->source, sizeof out->source, out->file, sizeof out->file)) return 0;
    folder_name(p, list.n, out->dir, sizeof out->dir);
    return 1;
}

const char* level_pack_redirect(const char* path, const char* basename) {
    if (!path) return nullptr;
    coop_level_reset();
    std::snprintf(s_level_xp, sizeof s_level_xp, "%s", path);
    if (!basename) basename = path;
    if (!on("MK_PLAYAS") && level_ext(path)) coop_picks(basename);

    // The redirect is bound from the program's start for the co-op reset,
    // but nothing is built before the extra heroes' start-up has filled the
    // identity bone map a native build hands on (the game's own file serves).
    if (s_idmap[255] != 255) return nullptr;
    static LevelPack pack;  // not per player
    if (!level_pack_plan(path, basename, &pack)) return nullptr;
    s_native = pack.native ? 1 : 0;
    s_remap_noshadow = pack.alternate ? 1 : 0;
    s_build_skin = pack.skin;
    const char* built = cached(pack.dir, pack.source, pack.file, pack.sources, pack.n);
    s_build_skin = -1;
    const auto orc = [](int skin) { return skin >= 0 && std::strcmp(key_of(skin), "orc") == 0; };
    if (s_shv_n == 0 && (orc(pack.skin) || (pack.rider && orc(s_playas)) || orc(s_px_skin[0]) || orc(s_px_skin[1])))
        shield_sig_fill();
    size_plan_reset();
    size_plan_make(pack.skin, built);
    return built;
}

void level_packs_reset_for_tests() {
    std::memset(s_level_xp, 0, sizeof s_level_xp);
    s_remap_noshadow = 0;
}
