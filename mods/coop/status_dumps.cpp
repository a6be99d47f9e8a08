// The status report's once-a-second diagnostic switches: the pads, the
// players' state words, the game's message queue, the players' weapon
// objects, the fire areas, the HUD lists, the enemies that died, and the
// revival of enemies left dead. Every word followed from game data is read
// only when mapped.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "guest/actors/message_queue.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_hud/coop_hud.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/status_report.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

using namespace coop_report;

namespace {

// Each port has a record of 332 bytes, counted from 0: port 2's starts at 0x006B2758 + 664 =
// 0x006B29F0, and its held word lies 0x34 further on.
constexpr uint32_t kPorts = 0x006B2758, kPortBytes = 332, kPortHeld = 0x34, kPortDevice = 0x144;
constexpr uint32_t kFireAreas = 0x004383D0;
constexpr uint32_t kHudLists = 0x001BAAE4, kHudListBytes = 12, kHudOn = 0x004A559C, kHudItemBytes = 220;
constexpr uint32_t kPos = 0xF0, kFlags = 0x110, kRole = 0x114, kOwner = 0x11C, kType = 0x2F0, kHealth = 0x2FC;
constexpr uint32_t kAmmo = 0x304, kMachine = 0x3F8, kState = 0x408, kLock = 0x464, kTracker = 0x494;
constexpr uint32_t kEnemy = 3, kDeadState = 43;
// Bounds both walks of msgq_stat, so a list whose links run in a circle still ends.
constexpr uint32_t kLinksPerList = 4999;
constexpr int kWatched = 96, kRevived = 64, kFireNodes = 40, kMaxElements = 64;
constexpr uint32_t kReviveAfter = 6000;

bool on(const char* name) { return mk_getenv(name) != nullptr; }
double d(float v) { return static_cast<double>(v); }
bool clone_mode() { return coop_mode() == 3; }

// Appends to a line of at most `size` bytes.
struct line_text {
    char text[1024];
    // snprintf returns the length a piece would have had uncut, so n can pass the buffer's size.
    // The test at the top of add then drops later pieces and keeps `sizeof text - n` from wrapping
    // round.
    int n = 0;
    // A piece without values is text, not a format.
    template <class... A>
    void add(const char* format, A... a) {
        if (n >= static_cast<int>(sizeof text)) return;
        if constexpr (sizeof...(A) == 0)
            n += std::snprintf(text + n, sizeof text - n, "%s", format);
        else
            n += std::snprintf(text + n, sizeof text - n, format, a...);
    }
};

}  // namespace

// The driver runs these in slot 0: one set of statics, none per player.
// The clock of the last fire-area dump; per coop_chars entry, the clock
// (| 1) since which it has had health below 1; the weapon visibility
// watch: its objects, their masked flags last logged (-1 none yet) and how
// many are watched.
static uint32_t s_fire_last;          // not per player
// An entry goes with a place in coop_chars, and 0 means that no clock is running there.
static uint32_t s_dead_t[kRevived];   // not per player
static uint32_t coop_wv_o[kWatched];  // not per player
static int32_t coop_wv_b[kWatched];   // not per player
static int coop_wv_n;                 // not per player

namespace coop_report {

void padrec_log() {
    if (!on("MK_COOP_PADRECLOG") || !clone_mode()) return;
    for (uint32_t p = 0; p < 4; p++) {
        const uint32_t r = kPorts + kPortBytes * p;
        line_text line;
        line.add("[PADREC] port %u held %08X device %08X |", p, rd32(r + kPortHeld), rd32(r + kPortDevice));
        for (uint32_t i = 0; i < 64; i++) line.add(" %02X", rd8(r + i));
        mk_dbg("%s\n", line.text);
    }
}

void state_dump() {
    if (!on("MK_COOP_STDUMP") || !clone_mode()) return;
    for (int p = 0; p < 4 && p < mk_coop_nplayers(); p++) {
        const uint32_t c = coop_hero_n(p);
        // 0x500 bytes cover every offset read below, the highest being the tracker pointer at
        // +494.
        if (!there(c, 0x500)) continue;
        const uint32_t tracker = rd32(c + kTracker);
        line_text line;
        // The tracker byte is printed as 238 when the tracker cannot be read, so the line keeps
        // its shape.
        line.add("[STDUMP] P%d %08X +3F8 %08X st %u type %u +464 %u +465 %u tracker+2 %u |", p + 1, c,
                 rd32(c + kMachine), rd32(c + kState), rd32(c + kType), rd8(c + kLock), rd8(c + kLock + 1),
                 there(tracker, 4) ? rd8(tracker + 2) : 238u);
        // Both ends count, which makes 24 words from +3E0 to +43C.
        for (uint32_t off = 0x3E0; off <= 0x43C; off += 4) line.add(" %08X", rd32(c + off));
        mk_dbg("%s\n", line.text);
    }
}

// Walks one list per message type and then the pending list, following each message's next link
// until it is 0, unmapped or the cap is reached. Unlike the pad and state dumps it runs in any
// co-op mode.
void msgq_stat() {
    if (!on("MK_MSGQSTAT")) return;
    namespace q = actors::queue;
    namespace m = actors::message;
    const uint32_t queue = actors::kMessageQueue;
    line_text lengths;
    lengths.add("%s", "[MSGQSTAT] type lists:");
    for (uint32_t t = 0; t < q::kTypes; t++) {
        uint32_t length = 0;
        line_text items;
        for (uint32_t link = rd32(queue + q::kHeads + 4 * t); link && length < kLinksPerList; length++) {
            // The size reaches to the end of the next link. An unmapped link ends the walk, and
            // the messages before it stay counted.
            if (!there(link, m::kNext + 4)) break;
            // Thirty-two pairs of 18 characters take 576, which fits the line; messages past them
            // are counted but not listed.
            if (length < 32) items.add(" %08X>%08X", link, rd32(link + m::kRecipient));
            link = rd32(link + m::kNext);
        }
        if (length) lengths.add(" %u:%u", t, length);
        if (length > 5) mk_dbg("[MSGQSTAT]  type %u, %u messages:%s\n", t, length, items.text);
    }
    mk_dbg("%s\n", lengths.text);
    uint32_t by_type[256] = {};
    uint32_t pending = 0;
    for (uint32_t link = rd32(queue + q::kPendingHead); link && pending < kLinksPerList; pending++) {
        if (!there(link, m::kNext + 4)) break;
        // The type is read as one byte, so the index stays within the 256 counters.
        by_type[rd8(link + m::kType)]++;
        link = rd32(link + m::kNext);
    }
    line_text line;
    line.add("[MSGQSTAT] pending %u:", pending);
    for (uint32_t t = 0; t < 256; t++)
        if (by_type[t]) line.add(" type %u x%u", t, by_type[t]);
    mk_dbg("%s\n", line.text);
}

void weapon_distances() {
    if (!on("MK_COOP_WPNDIST") || !clone_mode()) return;
    for (int i = 0; i < coop_nwobjs && i < kCoopWeaponObjects; i++) {
        const uint32_t o = coop_wobjs[i];
        // kOwner + 4 bytes also cover the position at +F0, which is read further down.
        if (!there(o, kOwner + 4)) continue;
        const uint32_t owner = rd32(o + kOwner);
        const int player = mk_coop_player_of(owner);
        if (!player || !there(owner, kPos + 12)) continue;
        // Measured along all three axes, unlike plane_distance, so a weapon held high or low shows
        // its height in the result.
        const float dx = rdf(o + kPos) - rdf(owner + kPos), dy = rdf(o + kPos + 4) - rdf(owner + kPos + 4);
        const float dz = rdf(o + kPos + 8) - rdf(owner + kPos + 8);
        mk_dbg("[WPNDIST] %08X %s of P%d at %.2f\n", o, coop_nm(o), player, d(std::sqrt(dx * dx + dy * dy + dz * dz)));
    }
}

void fire_areas(uint32_t now) {
    // The unsigned difference holds across a wrap of the clock. With a report each second, this
    // lets through about one in five.
    if (!on("MK_FIREAREAS") || !after_take_over(now, 0) || now - s_fire_last < 5000) return;
    s_fire_last = now;
    int n = 0;
    // A node's first word links to the next and its second points to the area. A 0 link fails
    // there(), which ends the walk; a circle ends after 40 nodes.
    for (uint32_t node = rd32(kFireAreas); n < kFireNodes && there(node, 16); node = rd32(node), n++) {
        const uint32_t area = rd32(node + 4);
        line_text line;
        line.add("[FIREAREA] %d node %08X: %08X %08X %08X %08X | area %08X", n, node, rd32(node), rd32(node + 4),
                 rd32(node + 8), rd32(node + 12), area);
        if (there(area, 32))
            for (uint32_t k = 0; k < 8; k++) line.add(" %08X", rd32(area + 4 * k));
        mk_dbg("%s\n", line.text);
    }
    mk_dbg("[FIREAREA] %d nodes\n", n);
}

void weapon_visibility() {
    if (!on("MK_COOP_WPNVIS") || !clone_mode()) return;
    const char* m = mk_getenv("MK_COOP_WPNVISMASK");
    // The mask is read as hexadecimal, with or without a leading 0x; unset, it watches the single
    // bit 0x20000.
    const uint32_t mask = m ? static_cast<uint32_t>(std::strtoul(m, nullptr, 16)) : 0x20000u;
    // Objects that lost their player owner leave the watch.
    for (int i = 0; i < coop_wv_n;) {
        const uint32_t o = coop_wv_o[i];
        if (there(o, kOwner + 4) && mk_coop_player_of(rd32(o + kOwner))) {
            i++;
            continue;
        }
        mk_dbg("[WPNVIS] %08X lost its player owner\n", o);
        // The last entry fills the gap and i stays put, so the moved entry is examined next. With
        // three watched and entry 0 dropped, the count falls to 2 and entry 2 moves to 0.
        coop_wv_n--;
        coop_wv_o[i] = coop_wv_o[coop_wv_n];
        coop_wv_b[i] = coop_wv_b[coop_wv_n];
    }
    for (int j = 0; j < coop_nwobjs && j < kCoopWeaponObjects; j++) {
        const uint32_t o = coop_wobjs[j];
        if (!there(o, kOwner + 4)) continue;
        const int player = mk_coop_player_of(rd32(o + kOwner));
        if (!player) continue;
        int i = 0;
        while (i < coop_wv_n && coop_wv_o[i] != o) i++;
        if (i == coop_wv_n) {
            if (coop_wv_n == kWatched) continue;
            coop_wv_o[i] = o;
            // With the default mask the value is 0 or 0x20000, so -1 differs from both and the
            // first sighting is always logged.
            coop_wv_b[i] = -1;
            coop_wv_n++;
        }
        const int32_t shown = static_cast<int32_t>(rd32(o + kFlags) & mask);
        if (shown == coop_wv_b[i]) continue;
        coop_wv_b[i] = shown;
        mk_dbg("[WPNVIS] %08X %s of P%d: %s (+110 %08X)\n", o, coop_nm(o), player, shown ? "DRAWN" : "hidden",
               rd32(o + kFlags));
    }
}

void hud_lists(uint32_t now) {
    // Lets through the first second of every ten since the take-over: 20400 ms leaves 400 and
    // prints, 21400 ms leaves 1400 and does not.
    if (!on("MK_COOP_HUDLISTS") || !after_take_over(now, 0) || (now - coop_p2_t0) % 10000 >= 1000) return;
    for (int list = 2; list <= 20; list++) {
        if (!rd8(kHudOn + list)) continue;
        // A list's row holds its table pointer and then its count: list 2 has them at 0x001BAAFC
        // and 0x001BAB00.
        const uint32_t table = rd32(kHudLists + kHudListBytes * list);
        const uint32_t count = rd32(kHudLists + kHudListBytes * list + 4);
        mk_dbg("[HUDLIST] list %d table %08X n %u%s\n", list, table, count, coop_is_bossbar(list) ? " BOSS" : "");
        // The count comes from game data, so it is capped at 64, and each element is checked
        // before it is read.
        for (uint32_t k = 0; k < count && k < kMaxElements; k++) {
            const uint32_t e = table + kHudItemBytes * k;
            if (!there(e, kHudItemBytes)) break;
            mk_dbg("[HUDLIST]   %d.%u shown %u at %d,%d size %dx%d\n", list, k, rd8(e + 0x24),
                   static_cast<int32_t>(rd32(e + 8)), static_cast<int32_t>(rd32(e + 0xC)),
                   static_cast<int32_t>(rd32(e + 0x10)), static_cast<int32_t>(rd32(e + 0x14)));
        }
    }
}

namespace {

// A role-3 character of coop_chars that is no player's.
bool enemy(uint32_t c) { return there(c, 0x500) && rd32(c + kRole) == kEnemy && mk_coop_player_of(c) == 0; }
// Reads without a check, so callers must have had a yes from enemy() first; both do so through
// short-circuit tests.
int32_t health(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }

}  // namespace

// Starts a clock the first time an enemy is seen dead and revives him on a later report, once over
// 6000 ms have passed. An enemy who regains health by himself has his clock cleared.
void foe_revive(uint32_t now) {
    if (!on("MK_FOEREVIVE")) return;
    for (int j = 0; j < kRevived; j++) {
        // Places past the end of coop_chars give 0, which is no enemy, so their old clocks are
        // cleared as well.
        const uint32_t c = j < coop_nchars ? coop_chars[j] : 0;
        if (!enemy(c) || health(c) >= 1) {
            s_dead_t[j] = 0;
            continue;
        }
        if (!s_dead_t[j]) {
            // The low bit keeps a clock of 0 from reading as "not running"; 12000 is stored as
            // 12001.
            s_dead_t[j] = now | 1;
            continue;
        }
        if (coop_age(now, s_dead_t[j]) <= kReviveAfter) continue;
        // Cleared before the call, so an enemy who stays dead gets a new clock and the full wait
        // before the next try.
        s_dead_t[j] = 0;
        mk_foe_revive(c, 0);
    }
}

void foe_death_log() {
    if (!on("MK_FOEDEATHLOG")) return;
    for (int j = 0; j < coop_nchars && j < kCoopChars; j++) {
        const uint32_t c = coop_chars[j];
        // A state above 43 is enough by itself, so an enemy with health left can be listed. He is
        // logged again on each report while this holds.
        if (enemy(c) && (health(c) < 1 || rd32(c + kState) > kDeadState))
            mk_dbg("[FOEDEATH] %08X %s hp %d st %u\n", c, coop_nm(c), health(c), rd32(c + kState));
    }
}

void ammo_log() {
    if (!on("MK_COOP_AMMOLOG")) return;
    const uint32_t p1 = coop_first_char, p2 = coop_p2;
    // The ammunition is a 16-bit word. A character that cannot be read prints 0, the same as an
    // empty weapon.
    mk_dbg("[COOPAMMO] P1 %u P2 %u\n", there(p1, kAmmo + 2) ? rd16(p1 + kAmmo) : 0u,
           there(p2, kAmmo + 2) ? rd16(p2 + kAmmo) : 0u);
}

void dumps_reset() {
    s_fire_last = 0;
    coop_zero(s_dead_t);
    coop_zero(coop_wv_o);
    coop_zero(coop_wv_b);
    // A count of 0 alone empties the watch, so each weapon is logged afresh as new.
    coop_wv_n = 0;
}

}  // namespace coop_report
