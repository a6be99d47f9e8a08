// Skin weapons and shots.
#include "mods/heroes/skin_weapons.h"

#include <cstdio>
#include <cstdlib>

#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/level_keys.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/heroes_switch.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

using fixes::guest_ram;
using fixes::readable;
using fixes::there;

// Decides which weapon a skin shows in each hand, recognises his shots and weapon records in guest
// memory, and adjusts the trolls' thrown rock. The weapon choices come from s_skins, with
// environment switches able to override them. A skin that shoots is given the key kPlainWeapon,
// and shot_res_is later looks for that same key in a projectile's resource. The guest readers
// check addresses before following them and fall back to a fixed answer when a check fails.
constexpr int kSylvar = 15, kTroll = 9, kTroll2 = 14;
constexpr uint32_t kRangedTopByte = 0x004AC6FF;  // hero 4's upgrade 15
constexpr uint32_t kActorTable = 0x00424A14, kActorHeader = 0x00424A18;
constexpr uint32_t kActorBytes = 376, kActorsMax = 2048;
constexpr uint32_t kWeaponRecords = 392, kWeaponRecordBytes = 228, kWeaponRecordsMax = 256;

bool on(const char* value) { return value != nullptr; }
bool row_ok(int skin) { return skin >= 0 && skin < kSkinRows; }

// The test weapon of hand 1 (MK_W2 "file,key,extra"), read once.
struct TestWeapon {
    bool read, set;
    char path[96];
    uint32_t key, extra;
};
TestWeapon s_w2;  // not per player

// The outcome is kept even when MK_W2 is absent or malformed, so later changes to the variable are
// ignored until skin_weapons_reset_for_tests.
const TestWeapon& test_weapon() {
    if (s_w2.read) return s_w2;
    s_w2.read = true;
    const char* v = mk_getenv("MK_W2");
    char file[64];
    unsigned key = 0, extra = 0;
    // All three parts are needed, both numbers in hexadecimal. The width 63 leaves room for the
    // terminator in file.
    if (v && std::sscanf(v, "%63[^,],%x,%x", file, &key, &extra) == 3) {
        std::snprintf(s_w2.path, sizeof s_w2.path, "\\Device\\CdRom0\\worlds\\%s", file);
        s_w2.key = key;
        s_w2.extra = extra;
        s_w2.set = true;
    }
    return s_w2;
}

// Null outputs are skipped, so callers can ask for just the parts they want. The constant 1 lets
// them return the call directly.
int give(const char* file, uint32_t key, uint32_t extra, const char** path, uint32_t* k, uint32_t* e) {
    if (path) *path = file;
    if (k) *k = key;
    if (e) *e = extra;
    return 1;
}

// The hand number of a skin's first weapon (MK_WSLOT replaces it).
uint32_t first_hand(const SkinRow& row) {
    const char* v = mk_getenv("MK_WSLOT");
    return v ? static_cast<uint32_t>(std::atoi(v)) : row.weapon_hand;
}

// The record words that name one of the two keys, directly or through a
// guest address whose word +4 is the key.
bool names(uint32_t word, uint32_t a, uint32_t b) { return word == a || word == b; }

}  // namespace

// The first match wins: plain weapon, the row's first weapon, the test weapon, then the row's
// second one. The last two apply to hand 1 only, so MK_W2 has no effect on a skin whose first
// weapon is already in that hand.
int skin_weapon(int skin, int hand, const char** path, uint32_t* key, uint32_t* extra) {
    if (!row_ok(skin) || on(mk_getenv("MK_NOWEAPON"))) return 0;
    const SkinRow& row = s_skins[skin];
    const bool sylvar_hand = skin == kSylvar && (hand == 0 || hand == 1) && !on(mk_getenv("MK_ENTCLUB"));
    const bool shot_hand = hand == 0 && row.bow && row.weapon_key && !on(mk_getenv("MK_BOW"));
    // Keeps the row's path and extra and swaps only the key.
    if (sylvar_hand || shot_hand) return give(row.weapon_path, kPlainWeapon, row.weapon_extra, path, key, extra);
    if (row.weapon_key && static_cast<uint32_t>(hand) == first_hand(row))
        return give(row.weapon_path, row.weapon_key, row.weapon_extra, path, key, extra);
    if (hand != 1) return 0;
    const TestWeapon& w2 = test_weapon();
    if (w2.set) return give(w2.path, w2.key, w2.extra, path, key, extra);
    if (row.weapon2_key) return give(row.weapon2_path, row.weapon2_key, row.weapon2_extra, path, key, extra);
    return 0;
}

int mk_heroes_p2_ranged(const char* name, uint32_t* key, uint32_t* extra) {
    const int skin = skin_by_name(name);
    if (!row_ok(skin) || on(mk_getenv("MK_COOP_NOP2RANGED"))) return 0;
    const SkinRow& row = s_skins[skin];
    // Playable heroes use their own ranged keys. The extra skins, and the custom row, go on to the
    // shared hero bow below.
    if (skin >= kSkins && skin < kCustomSkin) {
        if (!row.second_model_key) return 0;
        return give(nullptr, row.second_model_key, row.second_texture_key, nullptr, key, extra);
    }
    // No bow for a skin with its own shot, for the trolls, or when hand 0 is taken. Grosk is
    // refused for his hand 0 weapon, while Tavrin has no first weapon and gets the bow.
    if (row.bow || skin == kTroll || skin == kTroll2 || (row.weapon_key && row.weapon_hand == 0)) return 0;
    return give(nullptr, kHeroBow, kHeroBowExtra, nullptr, key, extra);
}

int arrow_is_his(int skin) {
    if (on(mk_getenv("MK_ARROWSWORD"))) return 1;
    return row_ok(skin) && s_skins[skin].bow ? 1 : 0;
}

int shot_res_is(uint32_t projectile, uint32_t resource) {
    if (!there(projectile, 0x494 + 4)) return 0;
    const uint32_t res = rd32(projectile + 0x494);
    // A resource of 0 means none was given and must not match a projectile whose word is 0.
    if (resource && res == resource) return 1;
    return there(res, 8) && rd32(res + 4) == kPlainWeapon ? 1 : 0;
}

int ranged_top() {
    // Once set, the variable decides alone: "0" answers 0 even if the upgrade byte is on.
    if (const char* v = mk_getenv("MK_RANGEDTOP")) return std::atoi(v) != 0 ? 1 : 0;
    return rd8(kRangedTopByte) != 0 ? 1 : 0;
}

// Finds the record whose word +4 equals the key of the context's current weapon. Records of 228
// bytes start at 392, so index 2 is at 848. The count is capped at 256 to bound the loop.
int wop_record(uint32_t context) {
    if (!there(context, kWeaponRecords)) return -1;
    const uint32_t current = rd32(context + 48);
    if (!there(current, 8)) return -1;
    const uint32_t key = rd32(current + 4);
    uint32_t n = rd32(context + 376);
    if (n > kWeaponRecordsMax) n = kWeaponRecordsMax;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t record = context + kWeaponRecords + kWeaponRecordBytes * i;
        if (!there(record, kWeaponRecordBytes)) return -1;
        if (rd32(record + 4) == key) return static_cast<int>(i);
    }
    return -1;
}

// Returns 1 when the current weapon's record refers to the skin's model, 0 when it does not, and
// -1 when that cannot be told.
int wop_is_him() {
    const int index = wop_record(s_wop_ctx);
    if (index < 0 || s_guest < 0 || s_guest >= kSkins) return -1;
    const uint32_t mesh = s_skins[s_guest].model_key;
    // The model may be known by its table key or by its private one, so both are searched for.
    const uint32_t moved = on(mk_getenv("MK_SAMEKEYS")) ? mesh : private_key(mesh);
    const uint32_t record = s_wop_ctx + kWeaponRecords + kWeaponRecordBytes * static_cast<uint32_t>(index);
    for (uint32_t w = 0; w < kWeaponRecordBytes / 4; w++)
        if (names(rd32(record + 4 * w), mesh, moved)) return 1;
    const uint32_t more = rd32(record + 8);
    // The record's own words did not match, so the search moves to the 512 words behind its +8
    // pointer, following each valid address one step further.
    if (!there(more, 2048)) return -1;
    for (uint32_t w = 0; w < 512; w++) {
        const uint32_t word = rd32(more + 4 * w);
        if (names(word, mesh, moved)) return 1;
        if (there(word, 8) && names(rd32(word + 4), mesh, moved)) return 1;
    }
    return 0;
}

void troll_rock_start(uint32_t point, float dx, float dy, float distance) {
    if (point < 0x10000u || !readable(point) || !readable(point + 11)) return;
    const uint32_t player = rd32(fixes::kPlayer);
    const float mx = dx * distance, my = dy * distance;
    // Without a usable player address the rock is only pushed forward from the point it already
    // has.
    if (player < 0x80000000u || player > 0x83FFEFFFu) {
        wrf(point, rdf(point) + mx);
        wrf(point + 4, rdf(point + 4) + my);
        return;
    }
    const char* raise = mk_getenv("MK_TROLLROCKZ");
    const float above = raise ? std::strtof(raise, nullptr) : 3.0f;
    wrf(point, rdf(player + 144) + mx);
    wrf(point + 4, rdf(player + 148) + my);
    const float top = rdf(player + 152) + above;
    // The height is only ever lowered. With the player at 5 and the default 3, a point at 10 drops
    // to 8 and one at 6 stays.
    if (rdf(point + 8) > top) wrf(point + 8, top);
}

// Actor 71 keeps its kind, an actor found in the table gives 10, and everything else, including an
// unusable table, gives 13.
int troll_hit_kind(uint32_t actor, uint32_t kind) {
    if (actor == 71) return static_cast<int>(kind);
    if (actor == 0xFFFFFFFFu) return 13;
    const uint32_t table = rd32(kActorTable), header = rd32(kActorHeader);
    if (!there(header, 16)) return 13;
    const uint32_t count = rd32(header + 12);
    // With at most 2048 entries of 376 bytes the table end cannot wrap around 32 bits, so the
    // bound check holds.
    if (count < 1 || count > kActorsMax || table < 0x80000000u || table > 0x83FFEFFFu ||
        table + kActorBytes * count >= 0x83FFF000u)
        return 13;
    for (uint32_t k = 0; k < count; k++)
        if (rd32(table + kActorBytes * k + 32) == actor) return 10;
    return 13;
}

int prec_at(uint32_t address, uint32_t id) {
    if (address < 0x10000u || !readable(address) || !readable(address + 23)) return 0;
    // Exact float comparison works here because these four values are whole numbers that a float
    // holds exactly.
    return rd32(address) == id && rd32(address + 4) == id && rdf(address + 8) == 32.0f &&
           rdf(address + 12) == 3.0f && rdf(address + 16) == 100.0f && rdf(address + 20) == 10.0f;
}

void skin_weapons_reset_for_tests() { s_w2 = {}; }
