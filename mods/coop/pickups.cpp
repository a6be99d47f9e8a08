// Pickups for several players: an extra player takes the level's pickups by
// walking over them; at co-op difficulty 2 and 3 the full potions become small
// ones and (at 2) the enemies' health drops are thinned.
#include "mods/coop/coop_pickups.h"

#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_own_context.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/menus/coop_settings.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_pickups.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_strings.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kPickupClass = 0x001748B0;
constexpr uint32_t kLevelNumber = 0x001BB2A4;
constexpr uint32_t kTakeFn = 0x0008F960, kRemoveFn = 0x0008F700, kFinishFn = 0x0008F640;
constexpr uint32_t kSetUpFn = 0x0008F410, kSoundFn = 0x000C3640;
constexpr uint32_t kHostSite = 0x000D19A2;
// Pickup words.
constexpr uint32_t kPos = 0xF0, kKind = 0x3D0, kFlags = 0x3F8, kAmount = 0x42C, kFade = 0x430;
constexpr uint32_t kReady = 2;
// Character words.
constexpr uint32_t kHealth = 0x2FC, kHealthMax = 0x300, kAmmo = 0x304;
constexpr uint32_t kLevelExperience = 0x90;
constexpr uint32_t kSoundHealth = 2501, kSoundAmmo = 2513;
constexpr int kMaxPickups = 160;
constexpr uint32_t kSearchAfter = 3000, kSpawnAfter = 15000;
constexpr float kReach2 = 1.96f, kReachHeight = 3.0f;
// The two guest ranges the search walks, in 4-byte steps.
struct search_range {
    uint32_t from, last;
};
constexpr search_range kSearch[] = {{0x80000000u, 0x83FFFFFCu}, {0x0018B000u, 0x03FFFFFCu}};

// Per player: the level the pass belongs to (all ones: none yet), the clock
// at its first call there, the pickups found (-1 not searched), and whether
// the ammunition test ran.
COOP_PP(uint32_t, s_level, 0xFFFFFFFFu);
COOP_PP(uint32_t, s_level_t0, 0);
COOP_PP(int, s_found, -1);
COOP_PP(int, s_spawned, 0);
// Shared: the pickups the last search found.
uint32_t s_list[kMaxPickups];
// The potions pass: the level it ran for (all ones: none), and log counters
// of the run.
uint32_t s_potions_level = 0xFFFFFFFFu;
int s_setup_lines, s_drop_lines;
uint32_t s_drops;

bool real(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }
bool on(const char* name) { return mk_getenv(name) != nullptr; }
uint32_t fbits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}
bool health_kind(uint32_t k) { return k == 0 || k == 1 || k == 4 || k == 5; }
bool full_potion(uint32_t k) { return k == 1 || k == 5; }
bool ammo_kind(uint32_t k) { return k == 6 || k == 7 || k >= 9; }

// The harder co-op difficulties change the level's health only in clone
// mode (the menu's co-op included) outside versus.
bool clone_play() { return coop_mode() == 3 && !mk_vs_on(); }
bool shrink_potions() {
    const int d = mk_coop_setting(0);
    return clone_play() && (d == 2 || d == 3) && !on("MK_COOP_KEEPPOTIONS");
}

// Walks the two ranges for the pickup class word at 4-byte steps; pages not
// mapped are skipped, so the walk never reads outside guest memory.
int search() {
    static constexpr unsigned char kWord[4] = {kPickupClass & 0xFF, (kPickupClass >> 8) & 0xFF,
                                              (kPickupClass >> 16) & 0xFF, kPickupClass >> 24};
    int n = 0;
    for (const search_range& r : kSearch) {
        for (uint64_t page = r.from; page <= r.last && n < kMaxPickups; page += 0x1000) {
            if (!xbox_IsMappedWord(static_cast<uint32_t>(page))) continue;
            const unsigned char* from = vavodo_host(static_cast<uint32_t>(page));
            const unsigned char* at = from;
            const unsigned char* const end = from + 0x1000;
            while (n < kMaxPickups) {
                at = static_cast<const unsigned char*>(std::memchr(at, kWord[0], static_cast<size_t>(end - at)));
                if (!at) break;
                const size_t offset = static_cast<size_t>(at - from);
                if (offset % 4 == 0 && std::memcmp(at, kWord, 4) == 0)
                    s_list[n++] = static_cast<uint32_t>(page + offset);
                at++;
            }
        }
    }
    mk_dbg("[COOPPICK] %d pickups in the level (player 2 takes them himself)\n", n);
    return n;
}

bool in_reach(uint32_t p, uint32_t pickup) {
    const float dx = rdf(pickup + kPos) - rdf(p + kPos), dy = rdf(pickup + kPos + 4) - rdf(p + kPos + 4);
    const float dz = rdf(pickup + kPos + 8) - rdf(p + kPos + 8);
    return dx * dx + dy * dy <= kReach2 && dz <= kReachHeight && dz >= -kReachHeight;
}

void take_experience(uint32_t pickup) {
    const coop_own_context own = coop_own_enter();
    const float before = coop_rec_addr ? rdf(coop_rec_addr + kLevelExperience) : 0.0f;
    mk_gcall_at(kTakeFn, kHostSite, pickup, 0, nullptr);
    const float after = coop_rec_addr ? rdf(coop_rec_addr + kLevelExperience) : 0.0f;
    mk_dbg("[COOPPICK] player %d takes the experience pickup %08X: +%d (his level's %.0f -> %.0f)\n",
           coop_slot_cur + 2, pickup, static_cast<int>(rd32(pickup + kAmount)), before, after);
    coop_own_leave(own);
}

// Ammunition and health go straight onto his character; the pickup is
// removed and sounded as the game does for player 1.
void take_supply(uint32_t p, uint32_t pickup, uint32_t kind) {
    uint32_t sound;
    if (ammo_kind(kind)) {
        const uint32_t word = rd32(p + kAmmo);
        const uint32_t ammo = word & 0xFFFFu, top = word >> 16;
        if (top != 0 && ammo >= top) return;
        const char* q = mk_getenv("MK_COOP_P2QUIVER");
        const uint32_t quiver = q ? static_cast<uint32_t>(std::strtoul(q, nullptr, 10)) : 40u;
        uint32_t now = ammo + (quiver > 0xFFFFu ? 0xFFFFu : quiver);
        if (top != 0 && now > top) now = top;
        if (now > 0xFFFFu) now = 0xFFFFu;
        wr32(p + kAmmo, (word & 0xFFFF0000u) | now);
        sound = kSoundAmmo;
    } else {
        const int32_t health = static_cast<int32_t>(rd32(p + kHealth));
        const int32_t top = static_cast<int32_t>(rd32(p + kHealthMax));
        if (health >= top) return;
        const int64_t now = int64_t{health} + top / 3;
        wr32(p + kHealth, static_cast<uint32_t>(now > top ? top : now));
        sound = kSoundHealth;
    }
    mk_gcall_at(kRemoveFn, kHostSite, pickup, 0, nullptr);
    const uint32_t args[6] = {sound, fbits(1.0f), fbits(0.0f), fbits(0.0f), fbits(1.0f), 0};
    mk_gcall(kSoundFn, 0, 6, args);
    mk_dbg("[COOPPICK] player 2 takes the pickup %08X (kind %u): health %d, ammo %u\n", pickup, kind,
           static_cast<int>(rd32(p + kHealth)), rd32(p + kAmmo) & 0xFFFFu);
}

void spawn_test(uint32_t p, uint32_t now) {
    const char* kind = mk_getenv("MK_COOP_SPAWNAMMO");
    if (!kind || s_spawned || coop_age(now, s_level_t0) < kSpawnAfter) return;
    s_spawned = 1;
    const uint32_t made = vs_pk_spawn(rdf(p + kPos) + 0.3f, rdf(p + kPos + 4), rdf(p + kPos + 8) + 0.3f,
                                      static_cast<uint32_t>(std::strtoul(kind, nullptr, 10)));
    wr32(p + kAmmo, (rd32(p + kAmmo) & 0xFFFF0000u) | 3u);
    mk_dbg("[COOPPICK] test: pickup %08X of kind %s put out at player 2's feet, his ammo 3\n", made, kind);
}

// The 64-byte block that hands a position and a rotation to the set-up.
uint32_t potion_block() {
    if (!vs_pk_mem) {
        uint32_t b = xbox_ContiguousAlloc(64, 16);
        // The window's very first byte is not taken for a block.
        if (b == 0x80000000u) b = xbox_ContiguousAlloc(64, 16);
        if (b != 0x80000000u) vs_pk_mem = b;
    }
    return vs_pk_mem;
}

// One full potion of the level set up again as a small one, where it lies.
void make_small(uint32_t pickup, uint32_t block) {
    if (rd32(pickup + kFlags) != 0) {
        mk_gcall_at(kRemoveFn, kHostSite, pickup, 0, nullptr);
        wr32(pickup + kFlags, 0);
    }
    const float x = rdf(pickup + kPos), y = rdf(pickup + kPos + 4), z = rdf(pickup + kPos + 8);
    const float words[8] = {x, y, z, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 8; i++) wrf(block + 4 * i, words[i]);
    const uint32_t args[3] = {block, block + 16, 0};
    mk_gcall_at(kSetUpFn, kHostSite, pickup, 3, args);
    wrf(pickup + kPos, x);
    wrf(pickup + kPos + 4, y);
    wrf(pickup + kPos + 8, z);
    wr32(pickup + kFlags, 0);
    mk_gcall_at(kFinishFn, kHostSite, pickup, 0, nullptr);
    wrf(pickup + kFade, 10000000.0f);
    wrf(pickup + kFade + 4, 10000000.0f);
}

// One drop in c is kept: c per level from 3 to 11, 2 on the others.
uint32_t drop_share(uint32_t level) {
    static constexpr uint32_t kShare[9] = {4, 2, 2, 2, 2, 2, 4, 4, 4};
    return level >= 3 && level <= 11 ? kShare[level - 3] : 2u;
}

}  // namespace

void coop_p2_placed_pickups() {
    const uint32_t p = coop_p2;
    if (!real(p) || coop_down[1] || mk_vs_on() || on("MK_COOP_NOP2PLACED")) return;
    const uint32_t now = coop_now();
    if (s_level != coop_level_n) {
        s_level = coop_level_n;
        s_level_t0 = now | 1;
        s_found = -1;
        s_spawned = 0;
    }
    if (s_found < 0 && coop_age(now, s_level_t0) >= kSearchAfter) s_found = search();
    for (int i = 0; i < s_found; i++) {
        const uint32_t pickup = s_list[i];
        if (rd32(pickup) != kPickupClass || !(rd32(pickup + kFlags) & kReady) || !in_reach(p, pickup)) continue;
        const uint32_t kind = rd32(pickup + kKind);
        if (kind == 8)
            take_experience(pickup);
        else if (health_kind(kind) || ammo_kind(kind))
            take_supply(p, pickup, kind);
    }
    spawn_test(p, now);
}

void coop_potions_frame() {
    if (!coop_p2 || !shrink_potions() || vs_pk_level != coop_level_n || s_potions_level == coop_level_n) return;
    const uint32_t block = potion_block();
    if (!block) return;
    s_potions_level = coop_level_n;
    int listed = 0, made = 0;
    for (int i = 0; i < vs_npk && i < kVsPickups; i++) {
        const uint32_t pickup = vs_pk[i];
        if (!real(pickup) || rd32(pickup) != kPickupClass) continue;
        char name[24] = {};
        if (real(vs_pk_rec[i])) vavodo_guest_cstr(name, sizeof name, vs_pk_rec[i] + 8);
        if (std::strncmp(name, "dynamicPickupObj", 16) == 0) continue;
        listed++;
        const uint32_t kind = rd32(pickup + kKind), flags = rd32(pickup + kFlags);
        mk_dbg("[COOPPOTION] level pickup %08X \"%.20s\" kind %u flags %08X at %.1f %.1f %.1f\n", pickup, name, kind,
               flags, rdf(pickup + kPos), rdf(pickup + kPos + 4), rdf(pickup + kPos + 8));
        if (!full_potion(kind) || (flags & kReady)) continue;
        make_small(pickup, block);
        made++;
    }
    mk_dbg("[COOPPOTION] start of play: %d pickups of the level, %d full ones made small\n", listed, made);
}

// The pickup set-up: a full potion becomes a small one.
void sub_0008F410() {
    const uint32_t kind = vavodo_arg(2);
    if (full_potion(kind) && shrink_potions()) {
        vavodo_set_arg(2, 0);
        if (s_setup_lines < 40) {
            s_setup_lines++;
            mk_dbg("[COOPPOTION] pickup %08X: kind %u -> 0\n", g_ecx, kind);
        }
    }
    sub_0008F410_gen();
}

// The enemies' health drop: one in c kept at co-op difficulty 2.
void sub_0008F2E0() {
    const uint32_t kind = vavodo_arg(2);
    if (!health_kind(kind) || !clone_play() || mk_coop_setting(0) != 2 || on("MK_COOP_KEEPDROPS")) {
        sub_0008F2E0_gen();
        return;
    }
    const uint32_t level = rd32(kLevelNumber), c = drop_share(level), n = s_drops++;
    const bool kept = (n & (c - 1)) == 0;
    if (s_drop_lines < 40) {
        s_drop_lines++;
        mk_dbg("[COOPDROP] level %u health drop %u (kind %u, one in %u): %s\n", level, n, kind, c,
               kept ? "kept" : "left out");
    }
    if (kept)
        sub_0008F2E0_gen();
    else
        vavodo_take_over(0, 0);
}

void coop_pickups_reset_for_tests() {
    std::memset(s_list, 0, sizeof s_list);
    s_potions_level = 0xFFFFFFFFu;
    s_setup_lines = s_drop_lines = 0;
    s_drops = 0;
}
