// Co-op skin resource pairs.
#include "mods/heroes/coop_pairs.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/skin_weapons.h"
#include "mods/mods_calls.h"
#include "runtime/env.h"
#include "runtime/log_once.h"
#include "runtime/vavodo.h"

CastRecord s_cast;  // not per player

namespace {

using fixes::readable;

constexpr uint32_t kSearchFrom = 0x80000000u, kSearchTo = 0x83FFFF00u;
constexpr uint32_t kPage = 4096, kBackMax = 32u << 20;
constexpr uint64_t kRamEnd = 0x88000000u;
constexpr uint32_t kTableMax = 4096, kPackType = 500;
constexpr uint32_t kHeroSword = 0x4586A62C, kDefaultPack = 0x0E01E39C;
constexpr int kCastRecorded = 7, kExtraLists = 8;

// The lists player 2's build rewrote this level: players 3 and 4 take others.
std::vector<uint32_t> s_p2_lists;  // not per player

bool on(const char* value) { return value != nullptr; }

uint32_t hex_switch(const char* name_value, uint32_t fallback) {
    return name_value ? static_cast<uint32_t>(std::strtoul(name_value, nullptr, 16)) : fallback;
}

bool word_there(uint32_t a) { return a >= 0x10000u && readable(a) && readable(a + 3); }

// The level's key table as far as it lies in guest memory: its address and
// the entries looked at (0 entries when it does not).
struct Table {
    uint32_t at, count;
    bool ok;
};
Table level_table() {
    Table t{0, 0, false};
    if (!word_there(s_buf) || !word_there(s_buf + 4)) return t;
    const uint32_t offset = rd32(s_buf + 4);
    const uint64_t at = static_cast<uint64_t>(s_buf) + offset;
    if (offset >= 8 && at + 4 <= kRamEnd && word_there(static_cast<uint32_t>(at))) {
        uint32_t count = rd32(static_cast<uint32_t>(at));
        if (count > kTableMax) count = kTableMax;
        if (at + 4 + 12ull * count <= kRamEnd && (count == 0 || word_there(static_cast<uint32_t>(at + 12ull * count))))
            return {static_cast<uint32_t>(at), count, true};
    }
    VAVODO_LOG_ONCE("[HEROES] level buffer %08X: key table outside guest memory\n", s_buf);
    return t;
}

// The key of the pack (type-500 entry) a list at buffer offset `offset`
// belongs to: the one with the largest offset not beyond it, 0 none.
uint32_t pack_of(const Table& t, uint32_t offset) {
    uint32_t best = 0, key = 0;
    bool found = false;
    for (uint32_t i = 0; i < t.count; i++) {
        const uint32_t e = t.at + 4 + 12 * i;
        if (rd32(e) != kPackType) continue;
        const uint32_t at = rd32(e + 4);
        if (at <= offset && (!found || at >= best)) best = at, key = rd32(e + 8), found = true;
    }
    return key;
}

// A list of the hero's resources at `a`: his texture key between two small
// numbers, his animation key 8 bytes on (the model key 16 bytes on).
bool hero_list(uint32_t a, const uint32_t hero[3]) {
    if (!readable(a - 4) || !readable(a + 19)) return false;
    return rd32(a) == hero[2] && rd32(a + 8) == hero[1] && rd32(a - 4) <= 255 && rd32(a + 4) <= 255;
}

void add_pair(uint32_t from, uint32_t to) {
    const uint32_t n = mk_coop_skin_n[0];
    if (n >= static_cast<uint32_t>(kPairMax)) return;
    mk_coop_skin_pairs[n] = {from, to};
    mk_coop_skin_n[0] = n + 1;
    mk_dbg("[HEROES] co-op pair %d: %08X -> %08X\n", static_cast<int>(n), from, to);
}

void cast_note(uint32_t va, uint32_t old) {
    if (s_cast.n >= kCastWords) return;
    s_cast.va[s_cast.n] = va;
    s_cast.old[s_cast.n] = old;
    s_cast.now[s_cast.n] = old;
    s_cast.n++;
}
// The written value of a recorded word.
void cast_written(uint32_t va, uint32_t now) {
    for (int i = 0; i < s_cast.n; i++)
        if (s_cast.va[i] == va) s_cast.now[i] = now;
}

// Rewrites the list at `a` (buffer offset `offset`) to the skin's keys.
void rewrite(uint32_t a, const uint32_t hero[3], const uint32_t skin[3], bool record) {
    const uint32_t tex = a, anim = a + 8, model = a + 16;
    if (record && s_cast.n < kCastRecorded) {
        cast_note(tex, rd32(tex));
        cast_note(anim, rd32(anim));
        cast_note(model, rd32(model));
    }
    const uint32_t was = rd32(tex);
    wr32(tex, skin[2]);
    cast_written(tex, skin[2]);
    const bool native = s_native != 0;
    if (native && rd32(anim) != skin[1]) {
        wr32(anim, skin[1]);
        cast_written(anim, skin[1]);
    }
    if ((native || on(mk_getenv("MK_COOP_SKINLISTMESH"))) && rd32(model) == hero[0]) {
        wr32(model, skin[0]);
        cast_written(model, skin[0]);
    }
    mk_dbg("[HEROES] co-op: resource list at +%X: texture %08X -> %08X%s\n", a - s_buf, was, skin[2],
           native ? ", animations and model too (native)" : "");
}

bool p2_list(uint32_t a) {
    for (uint32_t at : s_p2_lists)
        if (at == a) return true;
    return false;
}

}  // namespace

void mk_heroes_coop_slot(int slot) {
    if (slot < 0 || slot > 2 || slot == s_slot_at) return;
    std::memcpy(s_slot_pairs[s_slot_at], mk_coop_skin_pairs, sizeof mk_coop_skin_pairs);
    s_slot_pair_n[s_slot_at] = mk_coop_skin_n[0];
    std::memcpy(mk_coop_skin_pairs, s_slot_pairs[slot], sizeof mk_coop_skin_pairs);
    mk_coop_skin_n[0] = s_slot_pair_n[slot];
    s_slot_at = slot;
}

int mk_coop_skin_on() { return s_playas >= 0 && s_coop_skin ? 1 : 0; }

int find_level_buffer() {
    for (uint32_t page = kSearchFrom; page < kSearchTo; page += kPage) {
        if (!readable(page)) continue;
        // The last words of a page read into the next one.
        const uint32_t end = readable(page + kPage) ? page + kPage : page + kPage - 12;
        for (uint32_t a = page; a < end && a <= kSearchTo; a += 4) {
            if (rd32(a + 4) != 400 || rd32(a + 8) != 8 || rd32(a + 12) != 0) continue;
            const uint32_t first = a & ~(kPage - 1);
            for (uint32_t back = 0; back <= kBackMax && first - back >= kSearchFrom; back += kPage) {
                const uint32_t p = first - back;
                if (!readable(p) || !readable(p + 7)) break;
                if (rd8(p) == 9 && rd32(p + 4) == a - p) {
                    s_buf = p;
                    return 1;
                }
                if (p == kSearchFrom) break;
            }
        }
    }
    return 0;
}

void coop_pairs_apply(const uint32_t hero[3], const uint32_t skin_keys[3], int skin) {
    // Step 1: the table, and the list built anew.
    const Table table = level_table();
    std::memset(mk_coop_skin_pairs, 0, sizeof mk_coop_skin_pairs);
    mk_coop_skin_n[0] = 0;
    // Step 2: the pairs of differing keys and the hand-1 weapon's.
    for (int i = 0; i < 3; i++)
        if (hero[i] != skin_keys[i]) add_pair(hero[i], skin_keys[i]);
    const char* path = nullptr;
    uint32_t weapon = 0, extra = 0;
    if (skin_weapon(skin, 1, &path, &weapon, &extra)) {
        add_pair(kHeroSword, weapon);
        add_pair(0xFFFFFFFFu, extra);
    }
    if (!table.ok) return;
    const int nth = s_pairs_nth;
    if (nth == 0) {
        s_cast = {};
        s_p2_lists.clear();
    }
    // Step 3: the pack to prefer and how many lists to rewrite.
    const uint32_t preferred = hex_switch(mk_getenv("MK_COOP_SKINPACK"), kDefaultPack);
    const char* lists_v = mk_getenv("MK_COOP_SKINLISTS");
    const int lists = lists_v ? std::atoi(lists_v) : 1;
    // Step 4: the hero's lists up to the table, each with its pack.
    std::vector<uint32_t> found;
    uint32_t chosen = 0;
    for (uint32_t a = s_buf + 8; a + 20 <= table.at; a += 4) {
        if (!hero_list(a, hero)) continue;
        const uint32_t pack = pack_of(table, a - s_buf);
        mk_dbg("[HEROES] co-op: the hero's resources listed at +%X, in pack %08X\n", a - s_buf, pack);
        found.push_back(a);
        if (!chosen && pack == preferred) chosen = a;
    }
    const bool in_preferred = chosen != 0;
    if (!chosen && !found.empty()) chosen = found[0];
    // Step 6: players 3 and 4 take lists other than player 2's, with the test switch only.
    if (nth > 0) {
        if (!on(mk_getenv("MK_COOP_PXLIST"))) return;
        std::vector<uint32_t> left;
        for (uint32_t a : found)
            if (!p2_list(a) && left.size() < static_cast<size_t>(kExtraLists)) left.push_back(a);
        if (left.empty()) {
            mk_dbg("[HEROES] co-op: no hero list left for this player (%d lists): his model may not load\n",
                   static_cast<int>(found.size()));
            return;
        }
        for (int k = 0; k < lists && k < static_cast<int>(left.size()); k++) rewrite(left[k], hero, skin_keys, true);
        return;
    }
    // Step 5: from the chosen list on, as many lists as asked.
    if (!chosen) return;
    int done = 0;
    for (uint32_t a = chosen; a + 20 <= table.at && done < lists; a += 4) {
        if (!hero_list(a, hero)) continue;
        rewrite(a, hero, skin_keys, !in_preferred);
        s_p2_lists.push_back(a);
        done++;
    }
}

int cmp_key(const void* a, const void* b) {
    uint32_t x, y;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x < y ? -1 : x > y ? 1 : 0;
}

void mk_coop_cast_back() {
    if (on(mk_getenv("MK_COOP_NOCASTBACK"))) return;
    if (s_cast.n) mk_dbg("[HEROES] co-op: the cutscene's list back to the hero's keys (%d)\n", s_cast.n);
    for (int i = 0; i < s_cast.n; i++)
        if (word_there(s_cast.va[i]) && rd32(s_cast.va[i]) == s_cast.now[i]) wr32(s_cast.va[i], s_cast.old[i]);
    s_cast = {};
}

void coop_pairs_reset_for_tests() {
    s_cast = {};
    s_p2_lists.clear();
}
