// The record loader override and its rules: which records the versus arena
// keeps, which enemies are copied and how many times, the copies' own
// memory, the record keys, the level's pickups and the twins of player 1's
// character. Also the two spawner overrides that tell the loader which
// character a record made. Game thread only.
#include "mods/coop/coop_level_load.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/coop_pairs.h"
#include "mods/net/frame_clock.h"
#include "mods/versus/vs_modes.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/placeholders.h"
#include "runtime/vavodo.h"

using coop_words::kHeroClass;

// Wraps the game's record loader so that one level record can be dropped, loaded once, or loaded
// several times. The override notes the record's key, lets the versus rules reject it, then runs
// the generated loader and looks at coop_last_char, which the placement spawner's override sets to
// the character just made. A suitable enemy is then copied, and player 1's character gets its
// twins, by calling the generated loader again with the same record. Those repeats bypass the
// override, so a copy is never copied itself. State kept per level is stamped with coop_level_n
// and renewed when that number changes.
coop_reckey_entry coop_reckey[kCoopRecKeys];  // not per player
coop_oc_entry coop_oc[kCoopCopies];           // not per player
uint32_t coop_oc_world;                       // not per player
uint32_t s_oc_arena, s_oc_size, s_oc_word;    // not per player
uint8_t s_oc_on;                              // not per player
uint32_t s_oc_sv[3];                          // not per player
uint32_t s_oc_lv;                             // not per player
coop_skin_swap coop_skin_sw[8];               // not per player
int coop_skin_nsw;                            // not per player
uint32_t vs_pk[kVsPickups];                   // not per player
uint32_t vs_pk_rec[kVsPickups];               // not per player
int vs_npk;                                   // not per player
uint32_t vs_pk_level;                         // not per player
coop_vs_keep vs_bomb_keep;                    // not per player
coop_vs_keep vs_foe_keep;                     // not per player

namespace {

constexpr uint32_t kLevelNumber = 0x001BB2A4, kHeroId = 0x001BB354;
// The game pool and its alternative region.
constexpr uint32_t kPoolLeft = 0x006B1CE4, kAltOn = 0x006B1CEC, kAltNext = 0x006B1D00, kAltBlock = 0x006B1D04;
constexpr uint32_t kLoaderSite = 0x000F5BC0, kPoolSite = 0x000E6B50;
constexpr uint32_t kRole = 0x114;
constexpr uint32_t kCopyBytes = 0x6800;  // a copy's share of the level's memory
// 192 KB, about seven times the 26 KB share of one copy, so a build is not begun when the arena is
// nearly used up.
constexpr uint32_t kArenaFloor = 0x30000;

COOP_PP(int, s_reclog_lines, 0);
COOP_PP(int, s_vslog_lines, 0);
COOP_PP(int, s_copy_lines, 0);
COOP_PP(int, s_keys_full_said, 0);
COOP_PP(uint32_t, s_low_said_lv, 0);   // level + 1 of the last low-memory line
COOP_PP(uint32_t, s_full_said_lv, 0);  // level + 1 of the last arena-full line
uint32_t s_pool_first;                 // not per player: the pool's bytes left at the level's first copy
uint32_t s_pool_first_lv;              // not per player: level + 1 it was taken for

bool real(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }
bool followable(uint32_t p) { return real(p) && fixes::readable(p); }
// The address is checked before its first word is read, so 0, small numbers and unreadable
// addresses give false. Callers rely on this before they read the role at +0x114.
bool hero_class(uint32_t c) { return followable(c) && rd32(c) == kHeroClass; }
bool on(const char* name) { return mk_getenv(name) != nullptr; }
int number_or(const char* name, int fallback) {
    const char* v = mk_getenv(name);
    // A variable that is set but does not start with a number gives 0 through atoi, not the
    // fallback.
    return v ? std::atoi(v) : fallback;
}

// ",n," inside "," + list + ",".
bool listed(const char* list, uint32_t n) {
    // The added commas make only whole numbers match: 2 is not found in "12,3", because ",2," does
    // not occur in ",12,3,". A space after a comma prevents a match as well.
    return ("," + std::string(list) + ",").find("," + std::to_string(n) + ",") != std::string::npos;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool begins_nocase(const char* text, const char* prefix, size_t n) {
    // A text shorter than the prefix fails on its closing zero, so nothing behind it is read.
    for (size_t i = 0; i < n; i++)
        if (!text[i] || lower(text[i]) != lower(prefix[i])) return false;
    return true;
}
bool begins_nocase(const char* text, const char* prefix) { return begins_nocase(text, prefix, std::strlen(prefix)); }

// The record's name as host text (64 characters at most).
struct record_name {
    char text[64];
    explicit record_name(uint32_t record) { vavodo_guest_cstr(text, sizeof text, record + 8); }
};

// --- versus ---------------------------------------------------------------------

// The rule's seed for this level, made anew (and the count restarted) once
// per level.
uint32_t level_seed(coop_vs_keep& k, uint32_t factor) {
    if (k.seed == 0 || k.level != coop_level_n) {
        // The product wraps at 32 bits, and setting the lowest bit keeps the seed from being 0,
        // which stands for not yet made.
        k.seed = (mk_rand_time() * factor) | 1u;
        k.level = coop_level_n;
        k.kept = 0;
    }
    return k.seed;
}

// Versus on level 7: 1 when the record is left out.
bool bomb_rule_leaves_out(uint32_t record, uint32_t type) {
    if (on("MK_VS_ALLBOMBS")) return false;
    if (type == 23) return !on("MK_VS_KEEPHARROWFOLK");
    if (type != 7) return false;
    char folded[48];
    coop_fold_name(record + 8, folded);
    if (!std::strstr(folded, "bomb")) return false;
    const uint32_t seed = level_seed(vs_bomb_keep, 0x85EBCA77u);
    // The quota is tested before the roll. The roll depends only on seed and folded name, so equal
    // names get the same answer within a level until the quota is used up. With the default 20, a
    // hash ending in 19 is kept and one ending in 20 is not.
    if (vs_bomb_keep.kept < number_or("MK_VS_NBOMB", 8) &&
        static_cast<int>(coop_hash_bomb(seed, folded) % 100) < number_or("MK_VS_BOMBPCT", 20)) {
        vs_bomb_keep.kept++;
        mk_dbg("[VSBOMB] %s kept (%d)\n", record_name(record).text, vs_bomb_keep.kept);
        return false;
    }
    return true;
}

bool enemy_level(uint32_t level) {
    return (level >= 4 && level <= 7) || level == 10 || level == 11 || on("MK_VS_ENEMYANY");
}

// Rule a: a few plain enemies of the arena's levels stay.
bool enemy_kept(uint32_t record, uint32_t type) {
    if (on("MK_VS_NOENEMIES") || mk_vs_troll_mode() || type != 3 || !enemy_level(rd32(kLevelNumber))) return false;
    char folded[48];
    coop_fold_name(record + 8, folded);
    // Folding has made the letters lower case, so "lesserOrcMelee" passes here as
    // "lesserorcmelee". The list below then takes out special kinds: "grakKinBomber" contains
    // "grak" but is refused for "bomber".
    if (!std::strstr(folded, "grak") && !std::strstr(folded, "orc")) return false;
    for (const char* no : {"archer", "bomber", "grosk", "captain", "boss", "brakkul", "vashka"})
        if (std::strstr(folded, no)) return false;
    const uint32_t seed = level_seed(vs_foe_keep, 0x9E3779B1u);
    // Same roll as for the bombs, with its own seed and count: by default at most 8 enemies per
    // level, each name having about 30 chances in 100.
    if (vs_foe_keep.kept >= number_or("MK_VS_NENEMY", 8) ||
        static_cast<int>(coop_hash_enemy(seed, folded) % 100) >= number_or("MK_VS_ENEMYPCT", 30))
        return false;
    vs_foe_keep.kept++;
    mk_dbg("[VSFOE] %s kept (%d)\n", record_name(record).text, vs_foe_keep.kept);
    return true;
}

bool keep_name_listed(const char* name) {
    const char* list = mk_getenv("MK_VS_KEEPNAME");
    if (!list) return false;
    const char* item = list;
    while (true) {
        const char* end = std::strchr(item, ',');
        const size_t n = end ? static_cast<size_t>(end - item) : std::strlen(item);
        // Each item is a prefix and case does not matter. Empty items, as between two commas, are
        // skipped because a prefix of length 0 would match every name.
        if (n > 0 && begins_nocase(name, item, n)) return true;
        if (!end) return false;
        item = end + 1;
    }
}

bool camera_like(const char* name) {
    if (begins_nocase(name, "cam") || begins_nocase(name, "CenterCam")) return true;
    // Each switch turns off just its own test. A name that starts with "cam" was already accepted
    // above, whatever MK_VS_NOANYCAM says.
    if (!on("MK_VS_NODFX") && begins_nocase(name, "dfxChange")) return true;
    if (begins_nocase(name, "activateCollision")) return true;
    if (!on("MK_VS_NOANYCAM") && vs_name_has_cam(name)) return true;
    if (begins_nocase(name, "TrackVolume")) return true;
    return !on("MK_VS_NOSFXVOL") && begins_nocase(name, "sfxVolume");
}

// Rules a to h of the arena, first match wins: true when the record stays.
bool arena_keeps(uint32_t record, uint32_t type) {
    // Stands first, so an enemy accepted here uses up the quota even when a later rule would have
    // kept the record too.
    if (enemy_kept(record, type)) return true;
    if (on("MK_VS_KEEPCAST")) return true;
    if (const char* types = mk_getenv("MK_VS_KEEPTYPES"); types && listed(types, type)) return true;
    const record_name name(record);
    if (keep_name_listed(name.text)) return true;
    // This answer and the battleManager one below are final: a battleManager record of type 11
    // never reaches the camera test, whatever its name contains.
    if (type == 16 && std::strncmp(name.text, "missionStart", 12) == 0) return on("MK_VS_KEEPSTART");
    if (type == 11 && std::strncmp(name.text, "battleManager", 13) == 0) return !on("MK_VS_NOBATTLEMGR");
    if (type == 5 || type == 11 || type == 19) return !on("MK_VS_NOCAMS") && camera_like(name.text);
    return false;
}

bool arena_filters(uint32_t type) {
    // The variable replaces the built-in types instead of adding to them.
    if (const char* out = mk_getenv("MK_VS_OUT")) return listed(out, type);
    for (uint32_t t : {2u, 3u, 5u, 11u, 16u, 19u, 29u})
        if (type == t) return true;
    return false;
}

// Steps 1 and 2 of the load in versus: true when the record is left out.
bool versus_leaves_out(uint32_t record) {
    const uint32_t type = rd32(record);
    // Has to come before the type filter, since types 7 and 23 are not among its built-in types
    // and would pass. A record the bomb rule does not drop still goes through the filter.
    if (rd32(kLevelNumber) == 7 && bomb_rule_leaves_out(record, type)) return true;
    if (!arena_filters(type) || arena_keeps(record, type)) return false;
    if (on("MK_VS_LOG") && s_vslog_lines < 400) {
        s_vslog_lines++;
        mk_dbg("[VS] arena: type %u \"%.24s\" left out\n", type, record_name(record).text);
    }
    return true;
}

void pickup_log(uint32_t record, uint32_t key) {
    char words[640];
    size_t n = 0;
    words[0] = 0;
    for (uint32_t at = 0x28; at <= 0xFC; at += 4) {
        char one[24];
        const int k = std::snprintf(one, sizeof one, " %X:%08X", at, rd32(record + at));
        // An entry takes 12 characters, so the limit of 600 ends the line after 50 words, the last
        // at offset EC. With the closing zero that still fits the 640 bytes.
        if (n + static_cast<size_t>(k) > 600) break;
        std::memcpy(words + n, one, static_cast<size_t>(k) + 1);
        n += static_cast<size_t>(k);
    }
    mk_dbg("[VSPICK] record %08X \"%.24s\" key %08X:%s\n", record, record_name(record).text, key, words);
}

// --- copies -----------------------------------------------------------------------

bool clone_level(uint32_t level) {
    if (const char* levels = mk_getenv("MK_COOP_CLONELEVELS")) return listed(levels, level);
    return level == 2 || level == 3 || level == 4 || level == 6 || level == 7;
}

bool clone_coop() { return coop_mode() == 3; }

bool copies_wanted(uint32_t record, uint32_t c) {
    // The order matters: the role is read only once hero_class has accepted the address. Role 1 is
    // excluded because such a character gets twins instead of copies.
    return record >= 0x10000 && hero_class(c) && rd32(c + kRole) != 1 && coop_mult_kind(c) == 1 &&
           !on("MK_COOP_NOCLONES") && coop_mode() != 0 && !mk_vs_on() && clone_level(rd32(kLevelNumber));
}

uint32_t arena_left() { return s_oc_word ? rd32(s_oc_word) : 0; }

// The level's memory estimate before the next copy: the pool's bytes left at
// the level's first copy less 26 KB for each copy made and this one.
uint32_t memory_estimate() {
    // The stamp is the level count plus 1, so the initial 0 does not pass for level count 0. The
    // pool is read once per level, and later copies are only subtracted from that figure.
    if (s_pool_first_lv != coop_level_n + 1) {
        s_pool_first_lv = coop_level_n + 1;
        s_pool_first = rd32(kPoolLeft);
    }
    // Counts the copy about to be made: with 10 copies made, 11 times 26 KB, or 286 KB, is taken
    // off. The 64-bit product cannot wrap, and a use above the pool's figure gives 0 instead of a
    // huge number.
    const uint64_t used = static_cast<uint64_t>(coop_noc + 1) * kCopyBytes;
    return used >= s_pool_first ? 0u : static_cast<uint32_t>(s_pool_first - used);
}

void build_copies(uint32_t record, uint32_t key, uint32_t world, uint32_t c) {
    // The multiplier includes the original enemy, so 3 means two copies and 1 means the loop below
    // does not run.
    const int n = on("MK_COOP_CLONES") ? number_or("MK_COOP_CLONES", 0) : coop_enemy_mult() - 1;
    const int crowd = clone_coop() && !mk_vs_on() && mk_coop_nplayers() >= 3 ? 70 : 80;
    // Compared with coop_noc, this bounds the copies of the whole level and not those of one
    // record.
    const int limit = on("MK_COOP_CLONEMAX") ? number_or("MK_COOP_CLONEMAX", 0) : crowd;
    const uint32_t reserve = on("MK_COOP_ARENARESERVE")
                                 ? static_cast<uint32_t>(number_or("MK_COOP_ARENARESERVE", 0)) * 1024u
                                 : 3891200u;
    // The game's loader has already returned when this runs. Its result in eax and the stack
    // pointer must reach the game's caller unchanged, so they are put back after the extra loads.
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    coop_oc_world = world;
    for (int k = 1; k <= n && coop_noc < kCoopCopies && coop_noc < limit; k++) {
        const uint32_t estimate = memory_estimate();
        bool in_arena = false;
        // Three outcomes: enough memory and the arena on builds the copy in the arena, enough
        // memory without an arena builds it in the game's own pool, and an estimate below the
        // reserve stops. The reserve defaults to 3800 KB.
        if (estimate >= reserve && coop_oc_arena_on()) {
            if (arena_left() < kArenaFloor) {
                // The call in the condition has already redirected the pool, so it must be
                // switched back before leaving the loop.
                coop_oc_arena_off();
                if (s_full_said_lv != coop_level_n + 1) {
                    s_full_said_lv = coop_level_n + 1;
                    mk_dbg("[COOPCLONE] the copies' own memory is full: no more copies (%d made)\n", coop_noc);
                }
                break;
            }
            in_arena = true;
        } else if (estimate < reserve) {
            if (s_low_said_lv != coop_level_n + 1) {
                s_low_said_lv = coop_level_n + 1;
                mk_dbg("[COOPCLONE] the level's memory is low (%u KB left): no more copies (%d made)\n",
                       estimate / 1024, coop_noc);
            }
            break;
        }
        // Cleared so that a load that makes no character leaves 0 here, and the check after it
        // does not take the previous character for the new copy.
        coop_last_char = 0;
        s_oc_building = 1;
        const uint32_t esp = g_esp;
        g_ecx = world;
        vavodo_call_args(sub_000F5BC0_gen, kLoaderSite, {record, key});
        s_oc_building = 0;
        // Puts the stack back to where it was before the arguments, so that repeated passes do not
        // move it.
        g_esp = esp;
        if (in_arena) coop_oc_arena_off();
        const uint32_t w = coop_last_char;
        if (w < 0x10000 || w == c || !hero_class(w)) {
            mk_dbg("[COOPCLONE] building a copy of %08X '%s' gave %08X: no more\n", c, coop_nm(c), w);
            break;
        }
        // Stores the original first and its copy second. The loop condition has already made sure
        // that the index is inside coop_oc.
        coop_oc[coop_noc] = coop_oc_entry{c, w, 0, 0, 0, 0, 0, 0, {0, 0}};
        coop_noc++;
        if (s_copy_lines < 200) {
            s_copy_lines++;
            mk_dbg("[COOPCLONE] copy %d of %08X '%s': %08X (%d copies in all; own memory %u KB left, the level's %u KB)\n",
                   k, c, coop_nm(c), w, coop_noc, s_oc_arena ? arena_left() / 1024 : 0u, rd32(kPoolLeft) / 1024);
        }
    }
    g_eax = saved.eax;
    g_ecx = saved.ecx;
    g_edx = saved.edx;
    g_esp = saved.esp;
    // Later readers should find the original character here, not its last copy.
    coop_last_char = c;
}

// --- pickups ------------------------------------------------------------------------

// --- twins ------------------------------------------------------------------------------

bool skipped_pair(const KeyPair& p) { return p.from == 0xFFFFFFFFu || p.from == 0x4586A62Cu; }

// The twin's own model: record words that name one of the skin's keys get
// the skin's key while he is built.
void swap_skin_keys(uint32_t record) {
    coop_skin_nsw = 0;
    // The count is compared as unsigned before the cast, so a very large value becomes kPairMax
    // instead of a negative number.
    const int pairs = static_cast<int>(mk_coop_skin_n[0] < static_cast<uint32_t>(kPairMax) ? mk_coop_skin_n[0] : kPairMax);
    for (uint32_t at = 0; at <= 0x60 && coop_skin_nsw < 8; at += 4) {
        const uint32_t word = rd32(record + at);
        for (int p = 0; p < pairs; p++) {
            const KeyPair& pair = mk_coop_skin_pairs[p];
            if (skipped_pair(pair) || pair.from != word) continue;
            // The old word is noted before it is overwritten, for undo_skin_keys. Leaving the
            // inner loop afterwards keeps a second pair from replacing the key just written. At
            // most 8 words are swapped, the size of coop_skin_sw.
            coop_skin_sw[coop_skin_nsw++] = {record + at, word};
            wr32(record + at, pair.to);
            mk_dbg("[COOP2] twin's record +%02X: %08X -> %08X (his own model)\n", at, word, pair.to);
            break;
        }
    }
    if (pairs > 0 && coop_skin_nsw == 0)
        mk_dbg("[COOP2] twin's record: none of the skin's keys found (skin pairs %d)\n", pairs);
}

void undo_skin_keys() {
    // Counts down to 0, so a second call does nothing.
    while (coop_skin_nsw > 0) {
        const coop_skin_swap& s = coop_skin_sw[--coop_skin_nsw];
        wr32(s.address, s.word);
    }
}

// A record of the twin's own (MK_COOP_OWNREC): player 1's words up to +0x60
// with his own name and key. Falls back to player 1's record.
void own_record(uint32_t& record, uint32_t& key) {
    // Allocates 256 bytes with the game's own allocator, which returns the address in eax. The
    // caller's variables change only after the copy is complete, so a failed allocation leaves
    // them on player 1's record.
    vavodo_call_cdecl(sub_000E6B50, kPoolSite, {256});
    const uint32_t copy = g_eax;
    if (copy < 0x10000) return;
    for (uint32_t at = 0; at <= 0x60; at += 4) wr32(copy + at, rd32(record + at));
    vavodo_fill(copy + 0x64, 0, 0x100 - 0x64);
    // Offset 0x15 is the 14th character of the name, which starts at 8. The name differs from
    // player 1's only if that character is 'j'.
    if (rd8(copy + 0x15) == 'j') wr8(copy + 0x15, '2');
    // Flipping one bit gives a key that always differs from player 1's: 0x00000005 becomes
    // 0x00020005. The record's own word and the key passed to the loader must get the same value.
    wr32(copy + 0x28, key ^ 0x20000u);
    record = copy;
    key ^= 0x20000u;
    char name[24];
    vavodo_guest_cstr(name, sizeof name, copy + 8);
    mk_dbg("[COOP2] twin record copy at %08X (name %.20s, key %08X)\n", copy, name, key);
}

void build_twin(int slot, uint32_t record, uint32_t key, uint32_t world) {
    // The slot is chosen first so that the per-player state written during the build lands with
    // this twin's player.
    coop_slot_set(slot);
    mk_heroes_coop_slot(slot);
    const vavodo_gpr_snapshot saved = vavodo_save_gprs();
    const uint32_t last = coop_last_char;
    uint32_t rec = record, k = key;
    if (on("MK_COOP_OWNREC")) own_record(rec, k);
    swap_skin_keys(rec);
    coop_last_char = 0;
    g_ecx = world;
    vavodo_call_args(sub_000F5BC0_gen, kLoaderSite, {rec, k});
    const uint32_t gave = g_eax;
    // Without MK_COOP_OWNREC the swap was made in player 1's own record, so it must be undone
    // before the next twin is built from it.
    undo_skin_keys();
    mk_coop_cast_back();
    coop_twin = coop_last_char;
    const bool twin = real(coop_twin) && fixes::readable(coop_twin + kRole);
    // Role 1 is how the loader override recognises player 1's character, so the twin is given 2
    // unless MK_COOP_TWIN_P1 is set.
    if (twin && rd32(coop_twin + kRole) == 1 && !on("MK_COOP_TWIN_P1")) wr32(coop_twin + kRole, 2);
    mk_dbg("[COOP2] twin built during the load: %08X (vt %08X +114 %u), player 1's record gave %08X; esp %s\n",
           coop_twin, twin ? rd32(coop_twin) : 0u, twin ? rd32(coop_twin + kRole) : 0u, gave,
           g_esp == saved.esp ? "balanced" : "NOT balanced");
    g_eax = saved.eax;
    g_ecx = saved.ecx;
    g_edx = saved.edx;
    g_esp = saved.esp;
    coop_last_char = last;
}

void build_twins(uint32_t record, uint32_t key, uint32_t world, uint32_t c) {
    coop_world = world;
    // A non-zero coop_rec closes the loader override's condition, so the twins are built once
    // until the level reset clears it.
    coop_rec = record;
    coop_first_char = c;
    mk_dbg("[COOP2] player 1's placement record %08X (key %08X, type %u, world %08X, hero id [0x1BB354] %08X)\n",
           record, key, rd32(record), world, rd32(kHeroId));
    for (uint32_t at = 0; at <= 0xC0; at += 16)
        mk_dbg("[COOPREC] +%02X %08X %08X %08X %08X\n", at, rd32(record + at), rd32(record + at + 4),
               rd32(record + at + 8), rd32(record + at + 12));
    // Two players give slot 0 only and four give slots 0 to 2. With fewer than two the loop does
    // not run.
    for (int slot = 0; slot <= mk_coop_nplayers() - 2; slot++) build_twin(slot, record, key, world);
    coop_slot_set(0);
    mk_heroes_coop_slot(0);
}

bool spawn_log_on() { return coop_mode() != 0 || on("MK_COOPPROBE"); }

void spawn_log(const char* what, uint32_t world, const uint32_t* args, int n, uint32_t from) {
    const uint32_t r = g_eax;
    // Both addresses are tested, since the role lies 0x114 bytes further on and may be unreadable
    // even when the first word is not.
    const bool obj = followable(r) && fixes::readable(r + kRole);
    char list[40];
    if (n == 2)
        std::snprintf(list, sizeof list, "%08X %08X", args[0], args[1]);
    else
        std::snprintf(list, sizeof list, "%08X %08X %08X", args[0], args[1], args[2]);
    mk_dbg("[COOPSPAWN] %s(world %08X; %s) from %08X -> %08X vt %08X +114 %u\n", what, world, list, from, r,
           obj ? rd32(r) : 0u, obj ? rd32(r + kRole) : 0u);
}

}  // namespace

// --- the rules ---------------------------------------------------------------------------

void coop_fold_name(uint32_t name, char out[48]) {
    char text[48];
    vavodo_guest_cstr(text, sizeof text, name);
    size_t n = 0;
    // Setting bit 0x20 lowers ASCII letters and leaves digits alone, but changes some other signs:
    // '_' becomes 0x7F. Compare the result only with lower-case letters and digits.
    for (; n < 47 && text[n]; n++) out[n] = static_cast<char>(text[n] | 0x20);
    out[n] = 0;
}

namespace {
uint32_t fnv_from(uint32_t h, const char* folded) {
    // The FNV-1a step, started from the level's seed instead of the usual constant. An empty name
    // returns the seed itself. The cast keeps characters above 127 from being sign-extended.
    for (const char* c = folded; *c; c++) h = (h ^ static_cast<uint8_t>(*c)) * 0x01000193u;
    return h;
}
}  // namespace

uint32_t coop_hash_bomb(uint32_t seed, const char* folded) {
    uint32_t h = fnv_from(seed, folded);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

uint32_t coop_hash_enemy(uint32_t seed, const char* folded) {
    uint32_t h = fnv_from(seed, folded);
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    h ^= h >> 13;
    return h;
}

int coop_mult_kind(uint32_t character) {
    // Answers before the address is checked, so with this switch even 0 counts as a kind to
    // multiply. copies_wanted therefore tests the character first.
    if (on("MK_COOP_MULTALL")) return 1;
    if (!hero_class(character)) return 0;
    const char* label = coop_nm(character);
    static const char* const kOrcs[] = {"lesserOrcMelee", "lesserOrcShield", "OrcMelee", "orcShield"};
    static const char* const kGrak[] = {"GrakKinMelee", "grakKinScout", "grakKinBerserker", "grakKinBomber", "warg"};
    // The labels are prefixes, which is why both "lesserOrcMelee" and "OrcMelee" are listed: the
    // second does not match a label that starts with "lesser".
    for (const char* kind : kOrcs)
        if (begins_nocase(label, kind)) return 1;
    if (on("MK_COOP_MULTORCS")) return 0;
    for (const char* kind : kGrak)
        if (begins_nocase(label, kind)) return 1;
    return 0;
}

int coop_enemy_mult() {
    int m;
    const uint32_t level = rd32(kLevelNumber);
    if (on("MK_COOP_ENEMYMULT")) {
        m = number_or("MK_COOP_ENEMYMULT", 1);
    } else if ((level == 5 && !on("MK_COOP_MULTTHICKETMERE")) ||
               ((level == 12 || level == 13) && !on("MK_COOP_MULTOBSIDAN"))) {
        m = 1;
    } else {
        const int difficulty = mk_coop_setting(0);
        m = difficulty <= 0 ? 1 : difficulty == 1 ? 2 : 3;
        // Players beyond the second add one each, at the lowest difficulty too: four players on
        // difficulty 0 give 1 + 2 = 3, and on difficulty 2 they give 3 + 2 = 5.
        if (clone_coop() && !mk_vs_on()) m += mk_coop_nplayers() - 2;
    }
    // Also bounds a value set by hand: 0 becomes 1 and 9 becomes 5.
    return m < 1 ? 1 : m > 5 ? 5 : m;
}

int coop_is_grosk(uint32_t character) {
    if (!hero_class(character) || on("MK_COOP_GROSKOWN")) return 0;
    // Leaves out the first letter so that both "Grosk" and "grosk" match.
    return std::strstr(coop_nm(character), "rosk") ? 1 : 0;
}

void coop_note_reckey(uint32_t record, uint32_t key) {
    for (int i = 0; i < coop_nreckey; i++) {
        if (coop_reckey[i].record != record) continue;
        // Positions from coop_reckey_lv0 on belong to this level and are updated in place. An
        // older entry is blanked and appended again, because left in the old part it would be
        // dropped when the table fills up.
        if (i >= coop_reckey_lv0) {
            coop_reckey[i].key = key;
            return;
        }
        coop_reckey[i].record = 0;  // an earlier level's: appended anew
        break;
    }
    if (coop_nreckey >= kCoopRecKeys && coop_reckey_lv0 > 0) {
        const int dropped = coop_reckey_lv0;
        // The two ranges can overlap, hence memmove. The remaining entries move down by the number
        // dropped, so an index into the table must not be kept across a call.
        std::memmove(coop_reckey, coop_reckey + dropped,
                     sizeof(coop_reckey_entry) * static_cast<size_t>(coop_nreckey - dropped));
        coop_nreckey -= dropped;
        coop_reckey_lv0 = 0;
        mk_dbg("[COOPWEAPON] the record key table was full: %d records of earlier levels dropped\n", dropped);
    }
    if (coop_nreckey >= kCoopRecKeys) {
        if (!s_keys_full_said) {
            s_keys_full_said = 1;
            mk_dbg("[COOPWEAPON] the record key table is full (%d)\n", kCoopRecKeys);
        }
        return;
    }
    coop_reckey[coop_nreckey++] = {record, key};
}

int coop_oc_arena_on() {
    // Returning here keeps the saved pool words intact. Saving again while the arena is on would
    // store the arena's own words, and switching off would then restore those.
    if (s_oc_on) return 1;
    if (!on("MK_COOP_COPYARENA") || on("MK_COOP_NOCOPYARENA")) return 0;
    if (!s_oc_arena) {
        int mb = number_or("MK_COOP_COPYMB", 2);
        // A value below 2 becomes 1, which fails the loop's condition, so no arena is made.
        // Otherwise each failed allocation tries 1 MB less: 4 leads to 4, 3 and then 2 MB.
        mb = mb < 2 ? 1 : mb > 24 ? 24 : mb;
        uint32_t arena = 0;
        while (mb >= 2 && !(arena = xbox_ContiguousAlloc(static_cast<uint32_t>(mb) << 20, 16))) mb--;
        const uint32_t block = arena ? xbox_ContiguousAlloc(16, 16) : 0;
        if (!arena || !block) return 0;
        s_oc_arena = arena;
        s_oc_size = static_cast<uint32_t>(mb) << 20;
        s_oc_word = block;
        // A new arena starts empty for the level it is made in.
        wr32(s_oc_word, s_oc_size);
        wr32(s_oc_word + 4, s_oc_arena);
        s_oc_lv = coop_level_n;
        mk_dbg("[COOPCLONE] the copies' own memory: %u MB at %08X\n", s_oc_size >> 20, s_oc_arena);
    }
    // The first use in a new level empties the arena and zeroes it, so no object of the earlier
    // level may still be in use there. The log line comes first because it needs the old count of
    // bytes left.
    if (s_oc_lv != coop_level_n) {
        mk_dbg("[COOPCLONE] the copies' own memory from the start (level %u, was %u; %u KB were used)\n", coop_level_n,
               s_oc_lv, (s_oc_size - rd32(s_oc_word)) / 1024);
        wr32(s_oc_word, s_oc_size);
        vavodo_fill(s_oc_arena, 0, s_oc_size);
        wr32(s_oc_word + 4, s_oc_arena);
        s_oc_lv = coop_level_n;
    }
    s_oc_sv[0] = rd8(kAltOn);
    s_oc_sv[1] = rd32(kAltNext);
    s_oc_sv[2] = rd32(kAltBlock);
    // The next address and the block are in place before the flag that turns the alternative
    // region on.
    wr32(kAltNext, rd32(s_oc_word + 4));
    wr32(kAltBlock, s_oc_word);
    wr8(kAltOn, 1);
    s_oc_on = 1;
    return 1;
}

void coop_oc_arena_off() {
    if (!s_oc_on) return;
    // The pool's advanced address is taken back before kAltNext is restored. Otherwise the next
    // copy would start at the old address and overwrite the last one.
    wr32(s_oc_word + 4, rd32(kAltNext));
    wr8(kAltOn, static_cast<uint8_t>(s_oc_sv[0]));
    wr32(kAltNext, s_oc_sv[1]);
    wr32(kAltBlock, s_oc_sv[2]);
    s_oc_on = 0;
}

void coop_oc_reset() {
    coop_noc = 0;
    coop_oc_replaying = 0;
    coop_oc_fi = coop_oc_cur = -1;
}

uint32_t coop_oc_building() { return s_oc_building; }

// --- the overrides -------------------------------------------------------------------------

// The record loader: ecx the world; (record, key); eax the object or 0; pops 8.
void sub_000F5BC0() {
    // Read before the generated loader runs, since it pops its arguments and may change ecx.
    const uint32_t world = g_ecx, record = vavodo_arg(0), key = vavodo_arg(1);
    coop_note_reckey(record, key);
    const bool placed = record >= 0x10000;
    if (on("MK_RECLOG") && s_reclog_lines < 2000) {
        s_reclog_lines++;
        mk_dbg("[REC] type %u \"%.32s\" key %08X\n", placed ? rd32(record) : 0u,
               placed ? record_name(record).text : "", key);
    }
    if (placed && mk_vs_on()) {
        if (versus_leaves_out(record)) {
            // Answers 0 and pops the two arguments as the game's loader does, so the caller's
            // stack stays balanced.
            vavodo_take_over(0, 8);
            return;
        }
        if (rd32(record) == 14 && on("MK_VS_PICKLOG")) pickup_log(record, key);
    }

    coop_last_char = 0;
    sub_000F5BC0_gen();
    // Taken now because building copies or twins runs the loader again and changes both.
    const uint32_t c = coop_last_char, result = g_eax;
    if (!placed) return;  // no record words to read

    if (copies_wanted(record, c)) build_copies(record, key, world, c);
    if (rd32(record) == 14 && result >= 0x10000) mk_vs_note_pickup(result, record);
    if (coop_mode() == 3 && coop_rec == 0 && hero_class(c) && rd32(c + kRole) == 1) build_twins(record, key, world, c);
}

// The placement spawner: its character is the one the loader made last.
void sub_000F3430() {
    const uint32_t world = g_ecx, from = vavodo_caller_ra();
    const uint32_t args[2] = {vavodo_arg(0), vavodo_arg(1)};
    sub_000F3430_gen();
    // Stored on every call, so when one load spawns several characters the last one counts, and a
    // failed spawn leaves the spawner's own result here.
    coop_last_char = g_eax;
    if (spawn_log_on()) spawn_log("F3430", world, args, 2, from);
}

void sub_000F5310() {
    const uint32_t world = g_ecx, from = vavodo_caller_ra();
    const uint32_t args[3] = {vavodo_arg(0), vavodo_arg(1), vavodo_arg(2)};
    sub_000F5310_gen();
    // This spawner is only logged. It leaves coop_last_char alone, so what it makes is not offered
    // for copies or twins by this route.
    if (spawn_log_on()) spawn_log("F5310", world, args, 3, from);
}

void coop_level_load_reset_for_tests() {
    coop_zero(coop_reckey);
    coop_zero(coop_oc);
    coop_oc_world = 0;
    // The arena's memory is kept for the run; a test starts without one.
    s_oc_arena = s_oc_size = s_oc_word = 0;
    s_oc_on = 0;
    coop_zero(s_oc_sv);
    s_oc_lv = 0;
    coop_zero(coop_skin_sw);
    coop_skin_nsw = 0;
    coop_zero(vs_pk);
    coop_zero(vs_pk_rec);
    vs_npk = 0;
    vs_pk_level = 0;
    // A seed of 0 makes level_seed draw a new one even if the level number has not changed.
    vs_bomb_keep = vs_foe_keep = coop_vs_keep{};
    s_pool_first = s_pool_first_lv = 0;
}
