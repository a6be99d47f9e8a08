// The level load's hooks of the extra heroes.
#include "mods/fixes/level_keys.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mods/coop/coop_slots.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/hero_pick.h"
#include "mods/heroes/coop_pairs.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/skin_weapons.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/log_once.h"
#include "runtime/vavodo.h"

namespace {

using fixes::guest_ram;
using fixes::kHeroByte;
using fixes::readable;
// One 80-byte block for each of heroes 1 to 4, end to end: hero 2's starts at 0x004AC650.
constexpr uint32_t kUpgrades = 0x004AC600, kUpgradeBytes = 80;
// The first address past guest RAM. Sums compared with it are made in 64 bits, so a large offset
// cannot wrap round and pass.
constexpr uint32_t kRamTop = 0x88000000u;
// A key counts as a match only together with its kind in the key table, so a chance equal word of
// another kind is refused.
constexpr uint32_t kModelKind = 100, kAnimKind = 150, kTextureKind = 300;
constexpr uint32_t kMaxKeys = 4096;
constexpr uint32_t kAniz = 0x7A696E61;  // "aniz"
constexpr uint32_t kWeap = 0x70616577;  // "weap"


// Up to `max` characters 32..126 from guest text at `p`.
std::string guest_text(uint32_t p, size_t max) {
    std::string s;
    // Readability is tested per character, so text that runs into unmapped memory ends there, and
    // an unreadable start gives an empty string.
    while (s.size() < max && readable(p)) {
        const uint8_t c = rd8(p++);
        if (c < 32 || c > 126) break;
        s.push_back(static_cast<char>(c));
    }
    return s;
}

bool holds(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The skin is not range-checked here, so callers test it with skin_ok first. A null key becomes ""
// because the result goes to %s in the logs.
const char* key_of(int skin) { return s_skins[skin].key ? s_skins[skin].key : ""; }

bool p1_extra() {
    return rd8(kHeroByte) == 4 && (s_guest >= 0 || (mk_vs_on() && s_vsp1 >= 0));
}

bool skin_ok(int k) { return k >= 0 && k < kSkins; }

// The skin of this load (step 2), -1 none.
int load_skin() {
    // An extra hero as player 1 overrides both co-op choices below. With slot 2, s_px_skin[1] = 5
    // and hero byte 1 the answer is 5; with hero byte 4 and s_guest = 3 it is 3.
    const bool extra = p1_extra();
    if ((coop_slot_cur == 1 || coop_slot_cur == 2) && s_px_skin[coop_slot_cur - 1] >= 0 && !extra)
        return s_px_skin[coop_slot_cur - 1];
    if (s_coop_skin && s_playas >= 0 && !extra) return s_playas;
    if (rd8(kHeroByte) == 4) {
        if (s_guest >= 0) return s_guest;
        if (mk_vs_on() && s_vsp1 >= 0) return s_vsp1;
        return -1;
    }
    // The result of playas() is passed on unchecked; placement_loop tests it with skin_ok before
    // use.
    if (rd8(kHeroByte) == 1) return playas();
    return -1;
}

// A skin's three keys as the level should name them; the animation set is
// the record's own while the skin retargets the game's.
void skin_keys(int k, const uint32_t record[3], uint32_t out[3]) {
    const SkinRow& row = s_skins[k];
    const bool same = mk_getenv("MK_SAMEKEYS") != nullptr;
    auto key = [same](uint32_t skin_key) { return same ? skin_key : private_key(skin_key); };
    out[0] = key(row.model_key);
    // The record's own animation key stays when the row retargets and s_native is off. A caller
    // without a real record therefore gets a useless animation key in that case, which
    // p1_guest_pairs has to allow for.
    out[1] = !row.retarget || s_native ? key(row.anim_key) : record[1];
    out[2] = key(row.texture_key);
}

// Makes stored list m the live pair list.
void make_live(int m) {
    // s_slot_at says which stored list the live arrays stand for. That list's stored copy may be
    // out of date until the live one is parked again.
    if (s_slot_at == m) return;
    // The live list is parked in its own slot before list m overwrites it; in the other order its
    // pairs would be lost.
    std::memcpy(s_slot_pairs[s_slot_at], mk_coop_skin_pairs, sizeof mk_coop_skin_pairs);
    s_slot_pair_n[s_slot_at] = mk_coop_skin_n[0];
    std::memcpy(mk_coop_skin_pairs, s_slot_pairs[m], sizeof mk_coop_skin_pairs);
    mk_coop_skin_n[0] = s_slot_pair_n[m];
    s_slot_at = m;
}
void copy_live_into(int m) {
    std::memcpy(s_slot_pairs[m], mk_coop_skin_pairs, sizeof mk_coop_skin_pairs);
    s_slot_pair_n[m] = mk_coop_skin_n[0];
}
void copy_list(int from, int m) {
    // This reads the stored copy, so `from` must not be the live list. extra_players can copy list
    // 1 because pairs_into has already parked it by making list 0 live again.
    std::memcpy(s_slot_pairs[m], s_slot_pairs[from], sizeof s_slot_pairs[m]);
    s_slot_pair_n[m] = s_slot_pair_n[from];
}
// Builds stored list m from the record keys and skin's own.
void pairs_into(int m, const uint32_t record[3], int skin) {
    uint32_t keys[3];
    skin_keys(skin, record, keys);
    // coop_pairs_apply runs while list m is live, so what it leaves in the live arrays is parked
    // in m by the closing make_live(0). Callers can rely on list 0 being live again afterwards.
    make_live(m);
    s_pairs_nth = m;
    coop_pairs_apply(record, keys, skin);
    make_live(0);
}

// Players 3 and 4's lists beside player 2's (`p2`); a skin `skip` has none.
void extra_players(const uint32_t record[3], int p2, int skip, const char* line) {
    // Player 3 uses stored list 1 and player 4 list 2. Player 2's pairs must already be in the
    // live list 0, since a player sharing his skin gets a copy of it.
    const int p3 = s_px_skin[0], p4 = s_px_skin[1];
    bool p3_own = false;
    if (skin_ok(p3) && p3 != skip) {
        if (p3 == p2) {
            copy_live_into(1);
            mk_dbg("[HEROES] co-op: player %d shares player 2's hero\n", 3);
        } else {
            pairs_into(1, record, p3);
            p3_own = true;
            mk_dbg(line, 3, key_of(p3), 1);
        }
    }
    if (skin_ok(p4) && p4 != skip) {
        if (p4 == p2) {
            copy_live_into(2);
            mk_dbg("[HEROES] co-op: player %d shares player 2's hero\n", 4);
        } else if (p4 == p3) {
            // List 1 is filled by now: a player 4 skin equal to player 3's has passed the same
            // range and skip tests.
            copy_list(1, 2);
        } else {
            pairs_into(2, record, p4);
            // The number logged counts distinct lists, not storage: player 4's pairs are in stored
            // list 2 even when the line says 1.
            mk_dbg(line, 4, key_of(p4), p3_own ? 2 : 1);
        }
    }
}

// The level buffer's parts, once its key table was found inside guest RAM.
struct Level {
    uint32_t buf, end;  // end: the key table (buffer + T)
    KeyIndex index;
};

// Step 4: the size plan applied again when the buffer still holds it.
void check_size_plan(uint32_t buf, int k) {
    if (!guest_ram(buf) || k != s_size_guest || s_size_plan.empty()) return;
    if (static_cast<uint64_t>(buf) + s_size_len > kRamTop) return;
    if (rd32(buf) != 9 || rd32(buf + 4) != s_size_tab) return;
    // All entries are compared before any is written, so one mismatch leaves the whole buffer as
    // it was. A width other than 2 or 4 counts as a mismatch too.
    for (const SizePlanEntry& e : s_size_plan) {
        const bool fits = static_cast<uint64_t>(e.offset) + e.width <= s_size_len;
        bool same = false;
        if (fits && e.width == 4) same = rd32(buf + e.offset) == e.value;
        if (fits && e.width == 2) {
            float f;
            std::memcpy(&f, &e.value, 4);
            // A two-byte entry's value holds the bits of a float, rounded to the nearest integer
            // with halves away from zero: 0x41480000 is 12.5 and is stored as 13.
            same = rd16(buf + e.offset) == static_cast<uint16_t>(std::lroundf(f));
        }
        if (!same) {
            mk_dbg("[SIZE] datos residentes distintos: desactivado sin escribir\n");
            return;
        }
    }
    for (const SizePlanEntry& e : s_size_plan) {
        if (e.width == 4) {
            wr32(buf + e.offset, e.value);
        } else {
            float f;
            std::memcpy(&f, &e.value, 4);
            wr16(buf + e.offset, static_cast<uint16_t>(std::lroundf(f)));
        }
    }
    // Set only once the whole plan was verified and written; the next play-level load clears it.
    s_size_base = buf;
    mk_dbg("[SIZE] %s: %zu valores privados verificados\n", key_of(k), s_size_plan.size());
}

// The key table's place, bounded by guest RAM: false when it lies outside.
bool find_table(uint32_t buf, Level* level) {
    // The word at +4 is the table's offset from the buffer, at least 8 so that it lies past the
    // two header words.
    const uint32_t t = rd32(buf + 4);
    const uint64_t table = static_cast<uint64_t>(buf) + t;
    bool inside = t >= 8 && table + 4 <= kRamTop;
    uint32_t n = 0;
    if (inside) inside = readable(buf) && readable(static_cast<uint32_t>(table));
    if (inside) {
        n = std::min(rd32(static_cast<uint32_t>(table)), kMaxKeys);
        // With the table at 0x80105000 and 3 keys, entries start at 0x80105004 and end before
        // 0x80105028, and the last word tested is at 0x80105024. Only the first and last words are
        // tested for readability, not the pages between.
        inside = table + 4 + 12ull * n <= kRamTop && readable(static_cast<uint32_t>(table + 12ull * n));
    }
    if (!inside) {
        VAVODO_LOG_ONCE("[HEROES] level buffer %08X: key table outside guest memory\n", buf);
        return false;
    }
    level->buf = buf;
    level->end = static_cast<uint32_t>(table);
    level->index.build(level->end + 4, n);
    return true;
}

// The name before a hero record: a text of 4 to 39 printable characters
// starting after a zero byte, 4 to 127 bytes before the model word, that
// holds "Hero" or "hero".
bool record_name(const Level& level, uint32_t at, std::string* name) {
    // The search goes backwards from the record, so the nearest fitting name wins. The bound on
    // level.buf keeps the byte before the name, read below, inside the buffer.
    for (uint32_t back = 4; back <= 127 && at - back > level.buf; back++) {
        const uint32_t p = at - back;
        if (rd8(p) < 'A' || rd8(p - 1) != 0) continue;
        // Reading up to 40 characters lets a name longer than 39 show itself by its length and be
        // refused.
        const std::string s = guest_text(p, 40);
        if (s.size() >= 4 && s.size() <= 39 && (holds(s, "Hero") || holds(s, "hero"))) {
            *name = s;
            return true;
        }
    }
    return false;
}

// Step 6: the hero record's address, 0 none.
uint32_t hero_record(const Level& level, std::string* name) {
    if (level.index.entries.empty()) return 0;
    // The first place in address order with three non-zero keys of the mesh, animation and texture
    // kinds in a row, and a hero name before it, is taken. The bound keeps all three words ahead
    // of the key table.
    for (uint32_t a = level.buf + 8; a + 12 < level.end; a += 4) {
        const uint32_t m = rd32(a), an = rd32(a + 4), t = rd32(a + 8);
        if (!m || !level.index.has(m, kModelKind) || !an || !level.index.has(an, kAnimKind) || !t ||
            !level.index.has(t, kTextureKind))
            continue;
        if (record_name(level, a, name)) return a;
    }
    return 0;
}

// The area leaves out the two header words and the key table, so the swaps change references but
// not the table's own keys.
bool in_area(const Level& level, uint32_t a) { return a >= level.buf + 8 && a < level.end; }

// The text a swap log line names: from the furthest 4-aligned place within
// 60 bytes before the word whose word is 32 or whose first two bytes are
// lower-case letters.
std::string near_text(const Level& level, uint32_t a) {
    for (uint32_t back = 60; back >= 4; back -= 4) {
        const uint32_t p = a - back;
        if (!in_area(level, p)) continue;
        const uint8_t c0 = rd8(p), c1 = rd8(p + 1);
        if (rd32(p) == 32 || (c0 >= 'a' && c0 <= 'z' && c1 >= 'a' && c1 <= 'z')) return guest_text(p, 23);
    }
    return "";
}

uint32_t word_or_0(const Level& level, uint32_t a) { return in_area(level, a) ? rd32(a) : 0; }

// The reference swap over the resource area.
void swap_references(const Level& level, const uint32_t rec[3], const uint32_t now[3], int k) {
    const bool all = mk_getenv("MK_SWAPALL") != nullptr, log = mk_getenv("MK_REFLOG") != nullptr;
    int swapped = 0, left = 0;
    for (uint32_t a = level.buf + 8; a < level.end; a += 4) {
        const uint32_t w = rd32(a);
        int i = -1;
        for (int n = 0; n < 3 && i < 0; n++)
            if (w == rec[n]) i = n;
        if (i < 0) continue;
        // A mesh key is swapped wherever it stands. An animation or texture key may be shared with
        // others, so it needs a mesh key within 8 words, unless MK_SWAPALL is set.
        bool near = i == 0 || all;
        for (uint32_t d = 1; d <= 8 && !near; d++) {
            const uint32_t before = a - 4 * d, after = a + 4 * d;
            // Words before this one have been visited and may already hold the new mesh key, so
            // both are accepted; words after it can still hold the old one. A texture key 2 words
            // after the mesh is swapped, one 9 words away is left.
            if (in_area(level, before) && (rd32(before) == rec[0] || rd32(before) == now[0])) near = true;
            if (in_area(level, after) && rd32(after) == rec[0]) near = true;
        }
        if (!near) {
            left++;
            continue;
        }
        if (log)
            mk_dbg("[REF] +%X key %d: %08X %08X [%08X] %08X %08X near \"%s\"\n", a - level.buf, i,
                   word_or_0(level, a - 8), word_or_0(level, a - 4), w, word_or_0(level, a + 4),
                   word_or_0(level, a + 8), near_text(level, a).c_str());
        wr32(a, now[i]);
        swapped++;
    }
    mk_dbg("[HEROES] %s: %d references swapped (%d left to others)\n", key_of(k), swapped, left);
}

uint32_t resource_at(const Level& level, const KeyIndex::Entry* e, uint32_t bytes) {
    if (!e) return 0;
    const uint64_t r = static_cast<uint64_t>(level.buf) + e->offset;
    // The first and last words of the wanted span are tested, so `bytes` must be at least 4.
    if (r + bytes > kRamTop || !readable(static_cast<uint32_t>(r)) || !readable(static_cast<uint32_t>(r + bytes - 4)))
        return 0;
    return static_cast<uint32_t>(r);
}

// The cutscenes' copies of his animation set made his.
void cutscene_copies(const Level& level, const uint32_t rec[3], const uint32_t now[3], int k) {
    // The search below looks for the new mesh key, so it has to come after swap_references has
    // written it.
    if (!s_native || now[1] == rec[1] || level.index.entries.empty() || mk_getenv("MK_NOCINESET")) return;
    const uint32_t own = resource_at(level, level.index.find(rec[1]), 76);
    if (!own) return;
    // The word at +72 of the record's animation set identifies its copies: another set counts as
    // one when it starts with "aniz" and has the same word there.
    const uint32_t s = rd32(own + 72);
    int made = 0;
    for (uint32_t a = level.buf + 8; a < level.end; a += 4) {
        if (rd32(a) != now[0]) continue;
        // Three words either side of each mesh reference are tried; a negative step wraps in
        // unsigned arithmetic and so subtracts.
        for (int d = -3; d <= 3; d++) {
            const uint32_t b = a + static_cast<uint32_t>(4 * d);
            if (d == 0 || !in_area(level, b)) continue;
            const uint32_t w = rd32(b);
            if (!w || w == rec[1] || w == now[1] || !level.index.has(w, kAnimKind)) continue;
            const uint32_t r = resource_at(level, level.index.find(w), 76);
            if (!r || rd32(r) != kAniz || rd32(r + 72) != s) continue;
            wr32(b, now[1]);
            made++;
            mk_dbg("[HEROES]   a cutscene's copy of him (+%X): set %08X -> his\n", b - level.buf, w);
        }
    }
    if (made) mk_dbg("[HEROES] %s: %d cutscene sets made his\n", key_of(k), made);
}

// His weapons in the weapon placements beside a hero placement.
void weapon_placements(const Level& level, int k) {
    const SkinRow& row = s_skins[k];
    if (!row.weapon_key && !row.weapon2_key) return;
    struct Spot {
        float x, y;
    };
    std::vector<Spot> heroes;
    auto record_at = [&](uint32_t a, uint32_t type) {
        // The whole 84 bytes must fit before the key table, which covers the last word written, at
        // +80.
        return a + 84 <= level.end && rd32(a) == type && rd32(a + 4) == 32;
    };
    // At most 8 hero positions are kept. They are gathered in a pass of their own because a weapon
    // record may come before its hero's.
    for (uint32_t a = level.buf + 8; a < level.end && heroes.size() < 8; a += 4)
        if (record_at(a, 1) && holds(guest_text(a + 8, 36), "Hero")) heroes.push_back({rdf(a + 44), rdf(a + 48)});
    const bool bow_too = row.bow || mk_getenv("MK_ARROWSWORD"), sword2 = !mk_getenv("MK_NOSWORD2");
    int placed = 0;
    for (uint32_t a = level.buf + 8; a < level.end; a += 4) {
        if (!record_at(a, 22) || rd32(a + 8) != kWeap) continue;
        const uint32_t key = rd32(a + 64);
        // The key in the record chooses the hand. An unlisted key, or one whose condition is off,
        // leaves hand at -1 and the record untouched.
        int hand = -1;
        if (key == 0x36AC3F58) hand = 0;
        if (key == 0x4586A62C && bow_too) hand = 1;
        if (key == 0x13F82514 && sword2) hand = 1;
        if (hand < 0) continue;
        const char* path = nullptr;
        uint32_t weapon = 0, extra = 0;
        if (!skin_weapon(k, hand, &path, &weapon, &extra)) continue;
        // The position is at +40 here but at +44 in a hero record. Two coordinates are compared,
        // each within 0.01: 10.005 matches 10.0, 10.02 does not.
        const float x = rdf(a + 40), y = rdf(a + 44);
        bool beside = false;
        for (const Spot& h : heroes)
            if (std::fabs(x - h.x) <= 0.01f && std::fabs(y - h.y) <= 0.01f) beside = true;
        if (!beside) continue;
        wr32(a + 64, weapon);
        wr32(a + 80, extra);
        placed++;
    }
    mk_dbg("[HEROES] %s: his weapon in %d weapon record(s) (%d hero records)\n", key_of(k), placed,
           static_cast<int>(heroes.size()));
}

// Steps 3 to 8 for skin k; false when the buffer or record is missing.
void apply_skin(int k) {
    if (!find_level_buffer() || !guest_ram(s_buf)) return;
    check_size_plan(s_buf, k);
    Level level;
    if (!find_table(s_buf, &level)) return;
    std::string name;
    const uint32_t at = hero_record(level, &name);
    if (!at) {
        mk_dbg("[HEROES] no hero record found\n");
        return;
    }
    // The keys are copied out first because swap_references overwrites the record itself, and the
    // later steps still need the old ones.
    const uint32_t rec[3] = {rd32(at), rd32(at + 4), rd32(at + 8)};
    mk_dbg("[HEROES] hero record \"%s\": mesh %08X anim %08X tex %08X\n", name.c_str(), rec[0], rec[1], rec[2]);
    uint32_t now[3];
    skin_keys(k, rec, now);
    // For co-op player 2's skin the level's references stay as they are and key pairs are built
    // instead; otherwise the references are rewritten in the buffer.
    if (s_coop_skin && k == s_playas) {
        make_live(0);
        s_pairs_nth = 0;
        coop_pairs_apply(rec, now, k);
        // A skip of -1 equals no valid skin, so neither player is left out.
        extra_players(rec, k, -1, "[HEROES] co-op: player %d's pairs (%s, hero list %d)\n");
    } else {
        swap_references(level, rec, now, k);
    }
    cutscene_copies(level, rec, now, k);
    weapon_placements(level, k);
}

// Step 9: player 1 an extra hero beside a co-op player 2 of another skin.
void p1_guest_pairs() {
    if (!s_coop_skin || !skin_ok(s_playas) || rd8(kHeroByte) != 4) return;
    const int g = lvg();
    if (!skin_ok(g) || g == s_playas || !find_level_buffer()) return;
    const uint32_t none[3] = {0, 0, 0};
    uint32_t rec[3];
    // Player 1's own keys stand in for the hero record. With no record to draw on, a retargeting
    // skin gets animation key 0 when s_native is off, hence the return below.
    skin_keys(g, none, rec);
    mk_dbg("[HEROES] co-op: player 1 is %s (hero 4), player 2 %s: his pairs from %s's keys\n", key_of(g),
           key_of(s_playas), key_of(g));
    if (s_skins[g].retarget && !s_native) return;
    make_live(0);
    s_pairs_nth = 0;
    uint32_t p2[3];
    skin_keys(s_playas, rec, p2);
    coop_pairs_apply(rec, p2, s_playas);
    // Players 3 and 4 get no pairs when they wear player 1's skin, as the keys would be paired
    // with themselves.
    extra_players(rec, s_playas, g, "[HEROES] co-op: player 1 a guest: player %d's pairs (%s, hero list %d)\n");
}

// MK_KEYSWAP "old=new,...": up to 16 pairs of hexadecimal keys swapped in
// every word of guest RAM that looks like a key reference (the next word at
// least 1000, or the previous one at least 0x02000000 or with any of its low
// 7 bits set).
void key_swap_switch() {
    const char* v = mk_getenv("MK_KEYSWAP");
    if (!v) return;
    KeyPair pairs[16];
    int n = 0;
    for (const char* p = v; *p && n < 16;) {
        char* end = nullptr;
        const uint32_t from = static_cast<uint32_t>(std::strtoul(p, &end, 16));
        // Parsing stops at the first malformed pair and keeps those before it: "1A=2B,3C" gives
        // one pair.
        if (end == p || *end != '=') break;
        p = end + 1;
        const uint32_t to = static_cast<uint32_t>(std::strtoul(p, &end, 16));
        if (end == p) break;
        pairs[n++] = {from, to};
        p = *end == ',' ? end + 1 : end;
        if (!*end || *end != ',') break;
    }
    int places = 0;
    // Readability is tested once per 4096-byte page; the neighbours read below may lie in another
    // page and are tested on their own.
    for (uint32_t page = 0x80000000u; page < kRamTop && page >= 0x80000000u; page += 0x1000) {
        if (!readable(page)) continue;
        for (uint32_t a = page; a < page + 0x1000; a += 4) {
            const uint32_t w = rd32(a);
            for (int k = 0; k < n; k++) {
                if (w != pairs[k].from) continue;
                const uint32_t next = a + 4 < kRamTop && readable(a + 4) ? rd32(a + 4) : 0;
                const uint32_t prev = a > 0x80000000u && readable(a - 4) ? rd32(a - 4) : 0;
                // With next 5 and previous 0x80 the word is left alone; with previous 0x81 a low
                // bit is set and it is swapped.
                if (next >= 1000 || prev >= 0x02000000u || (prev & 0x7F) != 0) {
                    wr32(a, pairs[k].to);
                    places++;
                }
                // The first pair that names a word settles it, so "A=B,B=A" exchanges the two keys
                // instead of undoing itself.
                break;
            }
        }
    }
    mk_dbg("[KEYSWAP] %d keys, %d places\n", n, places);
}

std::string s_load_name;  // the last package name, for the game log

}  // namespace

// Both steps can be reversed modulo 2^32, so different keys stay different. Key 0 becomes
// 0x0B9DE38C.
uint32_t private_key(uint32_t key) { return (key ^ 0x0B9D8987u) + 0x5A05u; }

void KeyIndex::build(uint32_t table, uint32_t count) {
    entries.clear();
    for (uint32_t n = 0; n < count && n < kMaxKeys; n++) {
        const uint32_t e = table + 12 * n;
        // In guest memory an entry is kind, offset, key, while Entry starts with the key. `table`
        // must point past the count word.
        entries.push_back({rd32(e + 8), rd32(e), rd32(e + 4)});
    }
    // The stable sort keeps equal keys in table order, so find gives the same one for the same
    // table: of keys 5, 5, 7 it lands on the second 5.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
}

const KeyIndex::Entry* KeyIndex::find(uint32_t key) const {
    uint32_t lo = 0, hi = static_cast<uint32_t>(entries.size());
    // The key, if present, lies in [lo, hi); an empty index gives null at once. The pointer
    // returned lasts until the next build.
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (entries[mid].key < key)
            lo = mid + 1;
        else if (entries[mid].key == key)
            return &entries[mid];
        else
            hi = mid;
    }
    return nullptr;
}

// Id 3, phase 0: [esp+4] the package name, [esp+8] the kind (0 the play
// level). The first load starts the extra heroes.
int area_package_load(HookRegs& regs) {
    s_load_name = guest_text(rd32(regs.esp + 4), 95);
    // Only a name with this folder in it updates s_prologue; other packages leave the last answer
    // standing. Leaving out the first letter accepts it in either case.
    if (holds(s_load_name, "orlds\\") || holds(s_load_name, "ORLDS\\"))
        s_prologue = holds(s_load_name, "00HALV1") || holds(s_load_name, "00halv1");
    // Kept for every kind of load, as placement_loop reads it later to tell a play level from the
    // rest.
    s_last_kind = rd32(regs.esp + 8);
    if (!hk_once) {
        hk_once = 1;
        mk_heroes_init();
    }
    // Loads of other kinds stop here, so they do not disturb the state of the current level.
    if (s_last_kind != 0) return 0;
    s_size_enabled.exchange(0);
    s_size_request.exchange(0);
    s_size_base = 0;
    s_size_guest = -1;
    s_size_scale = 1.0f;
    // Swapping with an empty plan also gives up the old one's storage, which clear() need not do.
    SizePlan().swap(s_size_plan);
    const std::string level = s_load_name.substr(0, 63);
    s_obsi_pending = holds(level, "21OBSI2") && rd8(kHeroByte) == 4 && s_guest < 0;
    s_at_deepcoil = holds(level, "02GATE");
    if (s_obsi_saving == 1) mk_dbg("[HEROES] a level began with Halvard's finish not saved: not counted\n");
    s_obsi_saving = 0;
    return 0;
}

void area_package_log(const HookRegs& regs, int phase) {
    // The name comes from s_load_name, so area_package_load has to have run for this load first.
    if (phase == 0)
        mk_dbg("[LOADER] %s kind %u hero %u\n", s_load_name.c_str(), rd32(regs.esp + 8),
               static_cast<unsigned>(rd8(kHeroByte)));
}

// Id 10, phase 0: the level's keys for the skin of this load.
int placement_loop(HookRegs&) {
    if (s_last_kind == 0) {
        // The key swap comes first, so the skin steps see the swapped keys. p1_guest_pairs comes
        // last because it rebuilds list 0, which apply_skin may have filled.
        key_swap_switch();
        const int k = load_skin();
        if (skin_ok(k)) apply_skin(k);
        p1_guest_pairs();
    }
    // Outside the play-level test, so with the switch set the four heroes' blocks are filled at
    // each placement loop, whatever kind was loaded last.
    if (mk_getenv("MK_UPGALL"))
        for (uint32_t hero = 1; hero <= 4; hero++)
            vavodo_fill(kUpgrades + kUpgradeBytes * (hero - 1), 1, kUpgradeBytes);
    return 0;
}
