// Diagnostic logs and binary dumps of the extra player's closing phases and
// the turn log of his guest step; none of them changes game state.
//
// Every timer, counter and once-flag is per player, so each extra player's
// step keeps its own. The objects these logs read come from game lists and
// from words of other objects, so each one is read only where its bytes are
// mapped: a dump block of an object that is not there is written as zeros.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_helpers.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/game_words.h"
#include "platform/settings_files.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

using coop_words::kHeroClass;
using coop_words::kPlayer;
using coop_words::kWeaponClass;

namespace {

// Character words.
constexpr uint32_t kFacing = 0x70, kName = 0x18, kPos = 0xF0;
constexpr uint32_t kFlags = 0x110, kRole = 0x114, kOwner = 0x11C, kTurn = 0x164;
constexpr uint32_t kType = 0x2F0, kHealth = 0x2FC, kMaximum = 0x300, kAmmo = 0x304;
constexpr uint32_t kInputs = 0x3E0, kWord3F0 = 0x3F0, kMachine = 0x3F8, kState = 0x408;
constexpr uint32_t kWord41C = 0x41C, kWord420 = 0x420, kByte466 = 0x466;
constexpr uint32_t kComponent = 0x494, kFlags2 = 0x49C, kAttacker = 0x4BC;
constexpr uint32_t kCharBytes = 0x620;  // every word these logs read of a character
// Component: the object it locks on.
constexpr uint32_t kTarget = 0x98, kComponentBytes = 0x120;
// Weapon objects: the event source and its listeners.
constexpr uint32_t kSource = 0x578, kWeaponBytes = 0x584;
constexpr uint32_t kListeners = 0x74, kListenerCount = 0x174;
// Controller port records, 332 bytes each; the frame time.
constexpr uint32_t kPorts = 0x006B2758, kPortBytes = 332;
constexpr uint32_t kFrameTime = 0x001B0C54;

bool valid(uint32_t p) { return p >= 0x00010000u && p <= 0x87FFFFFFu; }
bool contiguous(uint32_t p) { return p >= 0x80000000u && p <= 0x87FFFFFFu; }
bool on(const char* name) { return mk_getenv(name) != nullptr; }

// `bytes` from `p` lie among the objects and are mapped, page by page.
bool there(uint32_t p, uint32_t bytes) {
    const uint64_t end = static_cast<uint64_t>(p) + bytes;
    if (!valid(p) || bytes == 0 || end - 1 > 0x87FFFFFFu) return false;
    for (uint64_t a = p; a < end; a = (a | 0xFFF) + 1)
        if (!fixes::readable(static_cast<uint32_t>(a))) return false;
    return fixes::readable(static_cast<uint32_t>(end - 1));
}
bool character_there(uint32_t c) { return there(c, kCharBytes); }
uint32_t word_or_0(uint32_t p) { return there(p, 4) ? rd32(p) : 0; }
double f64(uint32_t address) { return static_cast<double>(rdf(address)); }

struct vec3 {
    float x, y, z;
};
vec3 position(uint32_t c) { return {rdf(c + kPos), rdf(c + kPos + 4), rdf(c + kPos + 8)}; }
// Plane distance (x, y) between two characters.
float plane(uint32_t a, uint32_t b) {
    const vec3 p = position(a), q = position(b);
    return std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
}
// The plane distance, -1 for a character that is not there.
double plane_or_minus(uint32_t a, uint32_t b) {
    return character_there(a) && character_there(b) ? static_cast<double>(plane(a, b)) : -1.0;
}
bool within(uint32_t a, uint32_t b, float units) {
    return character_there(a) && character_there(b) && plane(a, b) <= units;
}

// The object the character's component locks on, 0 none.
uint32_t target_of(uint32_t c) {
    const uint32_t body = rd32(c + kComponent);
    return there(body, kComponentBytes) ? rd32(body + kTarget) : 0;
}

// When a periodic log last ran: the clock exactly, so "more than N ms
// apart" holds to the millisecond.
struct last_run {
    bool ran;
    uint32_t t;
};
// A log due when it never ran or last ran more than `apart` ms ago; it then
// counts as run now.
bool due(last_run& last, uint32_t apart) {
    const uint32_t now = coop_now();
    if (last.ran && now - last.t <= apart) return false;
    last = {true, now};
    return true;
}
uint32_t since_take_over() { return coop_age(coop_now(), coop_p2_t0); }

// The character's own name text (not the player labels).
struct name_text {
    char text[64];
};
name_text own_name(uint32_t c) {
    name_text n;
    coop_actor_name(c, n.text);
    return n;
}
// The name of an object when it is printable text, else "-".
name_text printable_name(uint32_t object) {
    name_text n;
    std::strcpy(n.text, "-");
    const uint32_t s = word_or_0(object + kName);
    char text[64];
    int used = 0;
    for (; used < 63; used++) {
        if (!there(s + used, 1)) return n;
        const uint8_t c = rd8(s + used);
        if (c == 0) break;
        if (c < 0x20 || c > 0x7E) return n;
        text[used] = static_cast<char>(c);
    }
    if (used == 0) return n;
    text[used] = 0;
    std::memcpy(n.text, text, static_cast<size_t>(used) + 1);
    return n;
}
bool begins_with(const char* text, const char* start, bool any_case) {
    for (; *start; text++, start++) {
        const char a = *text, b = *start;
        if (a == b) continue;
        if (!any_case || a == 0) return false;
        const char la = a >= 'A' && a <= 'Z' ? static_cast<char>(a + 32) : a;
        const char lb = b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : b;
        if (la != lb) return false;
    }
    return true;
}

// The noted characters and world objects, as far as their lists are filled.
int characters() { return coop_nchars < kCoopChars ? coop_nchars : kCoopChars; }
int world_objects() { return coop_nwobjs < kCoopWeaponObjects ? coop_nwobjs : kCoopWeaponObjects; }

// --- per player -------------------------------------------------------------------
COOP_PP(last_run, s_wpnscan_t, {});
COOP_PP(last_run, s_near_t, {});
COOP_PP(last_run, s_nearlog_t, {});
COOP_PP(uint32_t, s_diff_level, 0);  // the level the difference was written in, + 1
COOP_PP(last_run, s_chardump_t, {});
COOP_PP(last_run, s_locklog_t, {});
COOP_PP(last_run, s_wdump_t, {});
COOP_PP(int, s_wdump_n, 0);
COOP_PP(int, s_nboss, 0);
COOP_PP(uint32_t, s_boss[8], {});
COOP_PP(uint32_t, s_boss_state[8], {});
COOP_PP(last_run, s_dump_t, {});
COOP_PP(int, s_dump_n, 0);
COOP_PP(uint32_t, s_share_level, 0);  // the level the shared words were written in, + 1
COOP_PP(uint32_t, s_troll, 0);
COOP_PP(int32_t, s_troll_health, 0);
COOP_PP(last_run, s_troll_t, {});
COOP_PP(last_run, s_swing_t, {});
COOP_PP(uint32_t, s_swing_frames, 0);
COOP_PP(uint32_t, s_swing[5][2], {});  // [what][player 1's weapons, the copies]
COOP_PP(bool, s_mid_walk_done, false);

// --- the dump files -------------------------------------------------------------------

// One dump file being filled: blocks of guest bytes, zeros for what is not there.
class dump_file {
public:
    dump_file(unsigned char* bytes, uint32_t size) : bytes_(bytes), size_(size) { std::memset(bytes, 0, size); }
    void block(uint32_t address, uint32_t bytes) {
        if (used_ + bytes > size_) return;
        if (there(address, bytes)) vavodo_copy_out(bytes_ + used_, address, bytes);
        used_ += bytes;
    }
    // Writes the whole file under a temporary name and moves it into place;
    // a file that cannot be written is skipped.
    void write(const char* folder, char kind, int n) const {
        char path[400];
        const int length = std::snprintf(path, sizeof path, "%s%c%c%03d.bin", folder, PLAT_PATH_SEP, kind, n);
        if (length > 0 && static_cast<size_t>(length) < sizeof path) plat_file_write_replace(path, bytes_, size_);
    }

private:
    unsigned char* bytes_;
    uint32_t size_;
    uint32_t used_ = 0;
};

constexpr uint32_t kWdumpBytes = 27136, kDumpBytes = 8960;
unsigned char s_file_bytes[kWdumpBytes];  // not per player: one file is filled at a time

// Both dumps: their switch names a folder; one file at most every 250 ms
// while the extra player has taken over and player 1's character is valid.
const char* dump_folder(const char* name, last_run& last, int count, int most) {
    const char* folder = mk_getenv(name);
    if (!folder || !coop_p2_t0 || !valid(coop_first_char) || count >= most) return nullptr;
    return due(last, 249) ? folder : nullptr;
}

// Player 1's word +0x3F8: the object it names, 0 when it names none.
uint32_t machine_of_p1() {
    const uint32_t m = word_or_0(coop_first_char + kMachine);
    return m >= 0x10000 ? m : 0;
}

// --- the diff of the mid-walk comparison ------------------------------------------------

void source_log(const char* whose, uint32_t weapon) {
    const uint32_t source = rd32(weapon + kSource);
    if (!there(source, kListenerCount + 4)) {
        mk_dbg("[COOPWSRC] %s source %08X\n", whose, source);
        return;
    }
    const uint32_t n = rd32(source + kListenerCount);
    mk_dbg("[COOPWSRC] %s source %08X listeners %u\n", whose, source, n);
    for (uint32_t i = 0; i < n && i < 8; i++) {
        const uint32_t listener = rd32(source + kListeners + 8 * i);
        mk_dbg("[COOPWSRC]   %u: %08X vt %08X\n", i, listener, word_or_0(listener));
    }
}

void weapon_diff(uint32_t original, uint32_t copy) {
    mk_dbg("[COOPWDIFF] weapon %08X (player 1's) vs %08X (player 2's copy)\n", original, copy);
    if (!there(original, 1024) || !there(copy, 1024)) return;
    source_log("player 1's", original);
    source_log("player 2's", copy);
    for (uint32_t at = 0; at < 1024; at += 4) {
        const uint32_t a = rd32(original + at), b = rd32(copy + at);
        if (a == b) continue;
        // Each weapon's pointers into itself, and each one's owner.
        if (a - original < 1024 && a - original == b - copy) continue;
        if (a == coop_first_char && b == coop_p2) continue;
        mk_dbg("[COOPWDIFF] +%03X %08X %08X\n", at, a, b);
    }
}

// --- the turn log ------------------------------------------------------------------------

uint32_t port(int p) { return kPorts + kPortBytes * static_cast<uint32_t>(p); }

struct turn_values {
    float acc, most;
    uint32_t controller;
};
turn_values turn_of(uint32_t c) {
    const uint32_t t = rd32(c + kTurn);
    if (!there(t, 0x3C)) return {0, 0, t};
    return {rdf(t + 0x34), rdf(t + 0x38), t};
}

void turn_line(char* out, size_t size, const char* who, uint32_t c, int p) {
    const turn_values t = turn_of(c);
    std::snprintf(out, size, "%s face %.3f %.3f %.3f st %u stick %.3f %.3f turn %.3f %.3f (%08X)", who,
                  f64(c + kFacing), f64(c + kFacing + 4), f64(c + kFacing + 8), rd32(c + kState),
                  f64(port(p) + 0x14), f64(port(p) + 0x18), static_cast<double>(t.acc),
                  static_cast<double>(t.most), t.controller);
}

}  // namespace

// Props and weapon objects within 6 units of either player, twice a second.
void coop_wpn_scan_log() {
    if (!on("MK_COOP_WPNSCAN")) return;
    const uint32_t p1 = coop_first_char, p2 = coop_p2;
    if (!character_there(p1) || !character_there(p2) || !due(s_wpnscan_t, 500)) return;
    const uint32_t now = coop_now();
    for (int i = 0; i < world_objects(); i++) {
        const uint32_t o = coop_wobjs[i];
        if (!there(o, kOwner + 4) || rd32(o) != kWeaponClass) continue;
        const vec3 w = position(o), a = position(p1), b = position(p2);
        const float d1 = std::sqrt((w.x - a.x) * (w.x - a.x) + (w.y - a.y) * (w.y - a.y));
        const float d2 = std::sqrt((w.x - b.x) * (w.x - b.x) + (w.y - b.y) * (w.y - b.y));
        if (d1 > 6.0f && d2 > 6.0f) continue;
        const uint32_t owner = rd32(o + kOwner);
        mk_dbg("[WPNSCAN] t %u %08X '%s' owner %08X%s d1 %.1f d2 %.1f 110 %08X p2 state %u\n", now, o,
               own_name(o).text, owner, owner == p1 ? " (P1)" : owner == p2 ? " (P2)" : "",
               static_cast<double>(d1), static_cast<double>(d2), rd32(o + kFlags), rd32(p2 + kState));
    }
}

// The characters around player 1 every 2 s, the enemies close to either
// player every second.
void coop_near_log() {
    if (!on("MK_COOP_NEARLOG")) return;
    const uint32_t p1 = coop_first_char, p2 = coop_p2;
    if (character_there(p1) && due(s_near_t, 2000)) {
        const vec3 at = position(p1);
        int near = 0;
        for (int i = 0; i < characters(); i++) {
            const uint32_t c = coop_chars[i];
            if (c == p1 || !within(c, p1, 40.0f)) continue;
            if (near++ >= 20) continue;
            const vec3 q = position(c);
            const double bearing = std::atan2(static_cast<double>(q.y - at.y), static_cast<double>(q.x - at.x)) * 57.3;
            mk_dbg("[NEAR] %08X vt %08X role %u hp %d/%d d %.1f bearing %.0f dz %.1f st %u '%s'\n", c, rd32(c),
                   rd32(c + kRole), static_cast<int32_t>(rd32(c + kHealth)), static_cast<int32_t>(rd32(c + kMaximum)),
                   static_cast<double>(plane(c, p1)), bearing, static_cast<double>(q.z - at.z), rd32(c + kState),
                   own_name(c).text);
        }
        // The extra player's words, zeros before he has a character.
        const bool two = character_there(p2);
        const auto of_p2 = [two, p2](uint32_t at) { return two ? rd32(p2 + at) : 0u; };
        mk_dbg("[NEAR] %d near player 1 at %.1f %.1f %.1f (%d characters listed): P1 110 %08X 49C %08X st %u ammo %u "
               "type %u | P2 110 %08X 49C %08X st %u ammo %u type %u\n",
               near, static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z), characters(),
               rd32(p1 + kFlags), rd32(p1 + kFlags2), rd32(p1 + kState), static_cast<uint32_t>(rd16(p1 + kAmmo)), rd32(p1 + kType),
               of_p2(kFlags), of_p2(kFlags2), of_p2(kState), two ? static_cast<uint32_t>(rd16(p2 + kAmmo)) : 0u, of_p2(kType));
    }
    if (coop_p2_t0 && due(s_nearlog_t, 999)) {
        for (int i = 0; i < characters(); i++) {
            const uint32_t c = coop_chars[i];
            if (!character_there(c) || rd32(c) != kHeroClass || rd32(c + kRole) != 3) continue;
            if (!within(c, p1, 8.0f) && !within(c, p2, 8.0f)) continue;
            mk_dbg("[NEARLOG] '%s' d1 %.1f d2 %.1f hp %d st %u tgt %08X 3E0 %08X 3F0 %08X 110 %08X 49C %08X 4BC %08X\n",
                   own_name(c).text, plane_or_minus(c, p1), plane_or_minus(c, p2),
                   static_cast<int32_t>(rd32(c + kHealth)), rd32(c + kState), target_of(c), rd32(c + kInputs),
                   rd32(c + kWord3F0), rd32(c + kFlags), rd32(c + kFlags2), rd32(c + kAttacker));
        }
    }
}

// Once per level, N ms after the take-over: where player 2's character and
// component differ from player 1's.
void coop_p2_diff_log() {
    const char* after = mk_getenv("MK_COOP_P2DIFF");
    if (!after || !coop_p2_t0 || s_diff_level == coop_level_n + 1) return;
    const uint32_t p1 = coop_first_char, p2 = coop_p2;
    if (!character_there(p1) || !character_there(p2)) return;
    if (since_take_over() <= static_cast<uint32_t>(std::atoi(after))) return;
    s_diff_level = coop_level_n + 1;
    mk_dbg("[P2DIFF] P1 %08X state %u, P2 %08X state %u\n", p1, rd32(p1 + kState), p2, rd32(p2 + kState));
    for (uint32_t at = 0x100; at <= 0x61C; at += 4)
        if (rd32(p1 + at) != rd32(p2 + at)) mk_dbg("[P2DIFF] +%03X %08X %08X\n", at, rd32(p1 + at), rd32(p2 + at));
    const uint32_t b1 = rd32(p1 + kComponent), b2 = rd32(p2 + kComponent);
    if (!there(b1, kComponentBytes) || !there(b2, kComponentBytes)) return;
    for (uint32_t at = 0; at <= 0x11C; at += 4)
        if (rd32(b1 + at) != rd32(b2 + at)) mk_dbg("[P2DIFF] c+%03X %08X %08X\n", at, rd32(b1 + at), rd32(b2 + at));
}

// Every 3 s: the characters whose name holds the switch's text.
void coop_char_dump_log() {
    const char* text = mk_getenv("MK_COOP_CHARDUMP");
    if (!text || !coop_p2_t0 || !due(s_chardump_t, 2999)) return;
    const uint32_t now = coop_now();
    for (int i = 0; i < characters(); i++) {
        const uint32_t c = coop_chars[i];
        if (!character_there(c)) continue;
        const name_text name = own_name(c);
        if (!std::strstr(name.text, text)) continue;
        const vec3 at = position(c);
        mk_dbg("[CHARDUMP] t %u %08X '%s' at %.1f %.1f %.1f hp %d role %u 110 %08X 49C %08X tgt %08X\n", now, c,
               name.text, static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z),
               static_cast<int32_t>(rd32(c + kHealth)), rd32(c + kRole), rd32(c + kFlags), rd32(c + kFlags2),
               target_of(c));
    }
}

// Twice a second: what each player's component locks on.
void coop_lock_log() {
    if (!on("MK_COOP_LOCKLOG") || !coop_p2_t0 || !due(s_locklog_t, 499)) return;
    const uint32_t players[2] = {coop_first_char, coop_p2};
    for (int k = 0; k < 2; k++) {
        const uint32_t p = players[k];
        if (!character_there(p)) continue;
        const uint32_t t = target_of(p);
        if (!character_there(t)) continue;
        const vec3 a = position(p), b = position(t);
        mk_dbg("[LOCKLOG] %s at %.1f %.1f %.1f -> %08X vt %08X '%s' at %.1f %.1f %.1f role %u hp %d\n",
               k == 0 ? "P1" : "P2", static_cast<double>(a.x), static_cast<double>(a.y), static_cast<double>(a.z), t,
               rd32(t), own_name(t).text, static_cast<double>(b.x), static_cast<double>(b.y),
               static_cast<double>(b.z), rd32(t + kRole), static_cast<int32_t>(rd32(t + kHealth)));
    }
}

// Player 1's weapons, his animation machine, both characters and two game
// areas, as one binary file per dump.
void coop_p1w_dump() {
    const char* folder = dump_folder("MK_COOP_P1WDUMP", s_wdump_t, s_wdump_n, 300);
    if (!folder || std::strlen(folder) >= 280) return;
    const uint32_t p1 = coop_first_char;
    uint32_t weapons[6] = {};
    int found = 0;
    for (int i = 0; i < world_objects() && found < 6; i++) {
        const uint32_t o = coop_wobjs[i];
        if (there(o, kOwner + 4) && rd32(o + kOwner) == p1) weapons[found++] = o;
    }
    dump_file file(s_file_bytes, kWdumpBytes);
    for (uint32_t w : weapons) file.block(w, 768);
    const uint32_t machine = machine_of_p1();
    file.block(machine, 1024);
    file.block(p1, 2048);
    file.block(coop_twin, 2048);
    file.block(0x0043A800, 6144);
    file.block(0x001B0800, 3072);
    file.block(machine, 8192);
    const int n = s_wdump_n++;
    file.write(folder, 'w', n);
    if (n == 0)
        for (int k = 0; k < found; k++)
            mk_dbg("[P1WDUMP] slot %d: %08X '%s'\n", k, weapons[k], own_name(weapons[k]).text);
    mk_dbg("[P1WDUMP] w%03d at %u ms: player 2 %s\n", n, since_take_over(), coop_p2aim_on ? "aiming" : "not aiming");
}

// The bosses' state changes while the extra player plays.
void coop_boss_log() {
    if (!on("MK_COOP_BOSSLOG") || !coop_p2_t0) return;
    for (int i = 0; i < characters(); i++) {
        const uint32_t c = coop_chars[i];
        if (!character_there(c) || !coop_boss_kind(c)) continue;
        int k = 0;
        while (k < s_nboss && s_boss[k] != c) k++;
        if (k == s_nboss) {
            if (s_nboss == 8) continue;
            s_boss[s_nboss++] = c;
            s_boss_state[k] = ~rd32(c + kState);  // logged when first seen
        }
        const uint32_t state = rd32(c + kState);
        if (state == s_boss_state[k]) continue;
        s_boss_state[k] = state;
        const vec3 at = position(c);
        const uint32_t t = target_of(c);
        mk_dbg("[BOSS] %s at %.1f %.1f %.1f\n", coop_nm(c), static_cast<double>(at.x), static_cast<double>(at.y),
               static_cast<double>(at.z));
        mk_dbg("[BOSS] t %u %s state %u hp %d target %s d %.1f 110 %08X 49C %08X\n", since_take_over(), coop_nm(c),
               state, static_cast<int32_t>(rd32(c + kHealth)), coop_nm(t), plane_or_minus(c, t), rd32(c + kFlags),
               rd32(c + kFlags2));
    }
}

// Both characters, two game areas, player 1's ranged weapon and its copy and
// his animation machine, as one binary file per dump.
void coop_p1_dump() {
    if (!valid(coop_twin)) return;
    const char* folder = dump_folder("MK_COOP_P1DUMP", s_dump_t, s_dump_n, 200);
    if (!folder) return;
    if (std::strlen(folder) >= 281) folder = ".";
    const uint32_t ranged = coop_rng_pair(0), copy = coop_rng_pair(1), machine = machine_of_p1();
    dump_file file(s_file_bytes, kDumpBytes);
    file.block(coop_first_char, 2048);
    file.block(coop_twin, 2048);
    file.block(0x0043B000, 1024);
    file.block(0x001B0B00, 768);
    file.block(ranged, 1024);
    file.block(copy, 1024);
    file.block(machine, 1024);
    const int n = s_dump_n++;
    file.write(folder, 'd', n);
    if (n == 0)
        mk_dbg("[P1DUMP] also: player 1's ranged weapon %08X, player 2's copy %08X, the shared anim machine %08X\n",
               ranged, copy, machine);
    mk_dbg("[P1DUMP] d%03d at %u ms of play: player 1's pad RY %d LT %d\n", n, since_take_over(), coop_p1pad_ry,
           coop_p1pad_lt);
}

// Once per level, 5 s after the take-over: the objects player 1's character
// and the twin share, and those each has of the same class.
void coop_share_dump() {
    if (!on("MK_COOP_SHAREDUMP") || !coop_p2_t0 || s_share_level == coop_level_n + 1) return;
    const uint32_t p1 = coop_first_char, twin = coop_twin;
    if (!there(p1, 0x800) || !there(twin, 0x800) || since_take_over() <= 5000) return;
    s_share_level = coop_level_n + 1;
    for (uint32_t at = 0; at < 0x800; at += 4) {
        const uint32_t a = rd32(p1 + at), b = rd32(twin + at);
        if (!contiguous(a) || !contiguous(b)) continue;
        if (a == b) {
            mk_dbg("[SHARED] +%03X %08X vt %08X name '%s'\n", at, a, word_or_0(a), printable_name(a).text);
            continue;
        }
        const uint32_t va = word_or_0(a);
        if (there(a, 4) && there(b, 4) && va == rd32(b) && va >= 0x00170000u && va <= 0x0017FFFFu)
            mk_dbg("[SHARED] +%03X own: P1 %08X twin %08X (vt %08X)\n", at, a, b, va);
    }
}

// The troll boss's health changes every frame, and every troll's state once
// a second.
void coop_troll_log() {
    if (!on("MK_COOP_TROLLLOG")) return;
    const uint32_t p1 = coop_first_char, p2 = coop_p2;
    uint32_t boss = 0;
    for (int i = 0; i < characters() && !boss; i++)
        if (character_there(coop_chars[i]) && begins_with(own_name(coop_chars[i]).text, "TrollBoss", true))
            boss = coop_chars[i];
    if (boss) {
        const int32_t health = static_cast<int32_t>(rd32(boss + kHealth));
        if (boss == s_troll && health != s_troll_health) {
            const uint32_t by = rd32(boss + kAttacker);
            mk_dbg("[TROLL] %s health %d -> %d (%+d) state %u by %s\n", own_name(boss).text, s_troll_health, health,
                   health - s_troll_health, rd32(boss + kState),
                   by == p1 && by ? "player 1" : by == p2 && by ? "player 2" : "other");
        }
        s_troll_health = health;
    }
    s_troll = boss;
    if (!due(s_troll_t, 999)) return;
    for (int i = 0; i < characters(); i++) {
        const uint32_t c = coop_chars[i];
        if (!character_there(c)) continue;
        const name_text name = own_name(c);
        if (!begins_with(name.text, "Troll", false)) continue;
        const vec3 at = position(c);
        mk_dbg("[TROLL] '%s' st %u 420 %.2f s hp %d/%d 49C %08X 110 %08X 466 %u tgt %08X at %.1f %.1f %.1f d1 %.1f d2 "
               "%.1f\n",
               name.text, rd32(c + kState), f64(c + kWord420), static_cast<int32_t>(rd32(c + kHealth)),
               static_cast<int32_t>(rd32(c + kMaximum)), rd32(c + kFlags2), rd32(c + kFlags), static_cast<uint32_t>(rd8(c + kByte466)),
               target_of(c), static_cast<double>(at.x), static_cast<double>(at.y), static_cast<double>(at.z),
               plane_or_minus(c, p1), plane_or_minus(c, p2));
    }
}

// How often the weapon pairs' swing words are set, player 1's weapons beside
// the copies, summed over 2 s at a time.
void coop_swing_count() {
    if (coop_nwpn <= 0) return;
    const uint32_t* const sides[2] = {coop_wpn_orig, coop_wpn_copy};
    for (int i = 0; i < coop_nwpn && i < kCoopWeapons; i++)
        for (int side = 0; side < 2; side++) {
            const uint32_t w = sides[side][i];
            if (!there(w, kWeaponBytes)) continue;
            s_swing[0][side] += (rd32(w + kFlags) & 0x20000) != 0;
            s_swing[1][side] += rd32(w + kWord420) != 0;
            s_swing[2][side] += rd32(w + 0x578) != 0;
            s_swing[3][side] += rd32(w + 0x57C) != 0;
            s_swing[4][side] += rd32(w + 0x580) != 0;
        }
    s_swing_frames++;
    // The first counted frame starts the period.
    if (!s_swing_t.ran) s_swing_t = {true, coop_now()};
    if (!due(s_swing_t, 2000)) return;
    mk_dbg("[COOPSWING] %u frames: live flag %u / %u, target %u / %u, +578 %u / %u, +57C %u / %u, +580 %u / %u "
           "(player 1's / player 2's)\n",
           s_swing_frames, s_swing[0][0], s_swing[0][1], s_swing[1][0], s_swing[1][1], s_swing[2][0], s_swing[2][1],
           s_swing[3][0], s_swing[3][1], s_swing[4][0], s_swing[4][1]);
    s_swing_frames = 0;
    for (auto& counts : s_swing) counts[0] = counts[1] = 0;
}

// Once, 9.5 s after the take-over: the two characters and the first weapon
// pair compared in the middle of a walk.
void coop_mid_walk_diff() {
    if (s_mid_walk_done || !coop_p2 || !coop_p2_t0) return;
    const uint32_t elapsed = since_take_over();
    if (elapsed <= 9500) return;
    s_mid_walk_done = true;
    mk_dbg("[COOPDIFF] --- mid-walk diff at %u ms ---\n", elapsed);
    coop_twin_dump(rd32(kPlayer));
    if (coop_nwpn > 0) weapon_diff(coop_wpn_orig[0], coop_wpn_copy[0]);
}

// Every frame: both players' positions and turn values beside their pads.
void coop_turn_log() {
    if (!on("MK_COOP_TURNLOG")) return;
    const uint32_t p1 = rd32(kPlayer), p2 = coop_p2;
    if (!character_there(p1) || !character_there(p2)) return;
    const vec3 a = position(p1), b = position(p2);
    mk_dbg("[TURNXY] P1 %.2f %.2f %.2f 41C %08X port0 +5 %u | P2 %.2f %.2f %.2f 41C %08X port1 +5 %u\n",
           static_cast<double>(a.x), static_cast<double>(a.y), static_cast<double>(a.z), rd32(p1 + kWord41C),
           static_cast<uint32_t>(rd8(port(0) + 5)), static_cast<double>(b.x), static_cast<double>(b.y), static_cast<double>(b.z),
           rd32(p2 + kWord41C), static_cast<uint32_t>(rd8(port(1) + 5)));
    char one[160], two[160];
    turn_line(one, sizeof one, "P1", p1, 0);
    turn_line(two, sizeof two, "P2", p2, coop_slot_cur + 1);
    mk_dbg("[TURN] dt %.4f %s | %s\n", f64(kFrameTime), one, two);
}
