// The per-frame hero ticks. The slam tick plays a troll's delayed ground
// strike when its due time comes; the health tick scales the heroes' full
// health by a percentage and carries the text and memory diagnostics.
//
// Beyond the game: a HUD item's text is followed only inside guest memory
// (0x00010000 to 0x87FFFFFF, mapped), and the scaled health is worked out
// in 64 bits and held to 1..100000, so a large percentage can no longer
// make a negative full health.
#include "mods/fixes/hero_ticks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_ticks.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/sound_rules.h"
#include "mods/mods_calls.h"
#include "mods/net/frame_clock.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_voices.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"
#include "window/present_request.h"

using fixes::kPlayer;
using fixes::readable;

namespace {

constexpr uint32_t kSlamSound = 930;
constexpr int kSlamLines = 6, kHpLines = 12, kPlaces = 64, kSnapshots = 16, kScan2Places = 16;
constexpr uint32_t kFullHealth = 0x300, kHealth = 0x2FC;
constexpr int64_t kMostHealth = 100000;
constexpr uint32_t kScanFrom = 0x00400000, kScanTo = 0x004C0000, kSnapBytes = 0xD0000;
constexpr uint32_t kNameWord = 0x004A4A98, kNameOn = 0x004A4A88;
constexpr uint32_t kHudLists = 0x001BAAE4, kListCount = 40, kItemBytes = 220, kItemsMost = 32;

// A player's scaled record: its address (0 none), the full health the game gave it and the one
// written in its place.
struct HealthState {
    uint32_t who;
    int32_t base, ours;
};

struct Ticks {
    int played_lines = 0, silent_lines = 0;
    HealthState health[2] = {};
    int hp_lines = 0;
    std::vector<uint32_t> popscan;  // places found (pointer slots, inline positions + 1)
    bool name_seen = false;
    uint32_t name = 0, name_on = 0;
    bool snap_done[kSnapshots] = {};
    std::vector<uint32_t> scan2_places, scan2_found;
    bool scan2_searched = false;
    uint32_t scan2_at = 0;
    uint32_t poplog_keys[kListCount][kItemsMost] = {};
};
Ticks t;

bool on(const char* name) { return mk_getenv(name) != nullptr; }

// Answers true for a full list as well, so callers that log on false write one line per key and
// fall silent after `most` keys.
bool known(std::vector<uint32_t>& list, uint32_t key, size_t most) {
    if (std::find(list.begin(), list.end(), key) != list.end() || list.size() >= most) return true;
    list.push_back(key);
    return false;
}

// The UTF-16 text at `p` starts with `text` (one unit per character); each
// page it reaches is mapped.
bool starts_with(uint32_t p, const char* text) {
    for (uint32_t i = 0; text[i]; i++) {
        const uint32_t at = p + 2 * i;
        if ((i == 0 || (at & 0xFFF) == 0) && !readable(at)) return false;
        // The cast keeps a byte above 0x7F from being sign-extended: 0xE9 must equal the unit
        // 0x00E9.
        if (rd16(at) != static_cast<uint8_t>(text[i])) return false;
    }
    return true;
}

// A cheap range filter that spares most words the mapping test and text comparison.
bool pointer_like(uint32_t v) { return (v >= 0x10000u && v <= 0x3FFFFFFu) || fixes::guest_ram(v); }

// An empty text would match at each readable place, hence the early return. The first pass looks
// for words that point to the text, the second for the text itself.
void popscan(const char* text, uint32_t now) {
    if (!*text) return;
    for (uint32_t slot = kScanFrom; slot < kScanTo; slot += 4) {
        const uint32_t v = rd32(slot);
        if (pointer_like(v) && starts_with(v, text) && !known(t.popscan, slot, kPlaces))
            mk_dbg("[POPSCAN] t %u at %08X -> %08X\n", now, slot, v);
    }
    // Positions are even and slots multiples of 4, so the added 1 keeps an inline find apart from
    // a slot at the same address in the shared list.
    for (uint32_t p = kScanFrom; p < kScanTo; p += 2)
        if (starts_with(p, text) && !known(t.popscan, p + 1, kPlaces)) mk_dbg("[POPSCAN] t %u text inline at %08X\n", now, p);
}

void name_log(uint32_t now) {
    const uint32_t name = rd32(kNameWord), flag = rd8(kNameOn);
    if (t.name_seen && name == t.name && flag == t.name_on) return;
    t.name_seen = true;
    t.name = name, t.name_on = flag;
    mk_dbg("[NMLOG] t %u name %08X on %u\n", now, name, flag);
}

// Takes game times in milliseconds separated by commas. With "5000,12000", the first call at 5000
// or later writes snap_5000.mem and asks for snap_5000.bmp. The done flags go by position in the
// list, which is parsed again at each call.
void snapshots(const char* times, uint32_t now) {
    const char* folder = mk_getenv("MK_DUMP_DIR");
    if (!folder) folder = ".";
    const char* p = times;
    for (int k = 0; k < kSnapshots && *p; k++) {
        char* end = nullptr;
        const unsigned long at = std::strtoul(p, &end, 10);
        if (end == p) break;
        if (!t.snap_done[k] && now >= at) {
            // Set before the file is opened, so a folder that cannot be written is not tried again
            // each frame.
            t.snap_done[k] = true;
            char name[300];
            const int n = std::snprintf(name, sizeof name, "%s/snap_%lu.mem", folder, at);
            if (n > 0 && static_cast<size_t>(n) < sizeof name) {
                if (std::FILE* f = std::fopen(name, "wb")) {
                    std::fwrite(vavodo_host(kScanFrom), 1, kSnapBytes, f);
                    std::fclose(f);
                }
                // The name was checked to have fitted whole, so its last four characters are
                // ".mem" and the picture gets the same stem.
                std::memcpy(name + n - 4, ".bmp", 4);
                xbox_PresentDumpRequest(name);
            }
        }
        p = *end == ',' ? end + 1 : end;
    }
}

// Words of a span that point into the first 8 bytes of a found place.
void scan2_span(uint32_t from, uint32_t to, uint32_t now) {
    for (uint32_t a = from; a < to; a += 4) {
        if ((a & 0xFFF) == 0 && !readable(a)) {
            // The loop adds the last 4, which lands on the next 4 KB page; this relies on `from`
            // starting a page.
            a += 0xFFC;
            continue;
        }
        const uint32_t v = rd32(a);
        for (uint32_t place : t.scan2_places)
            if (v >= place && v < place + 8 && !known(t.scan2_found, a, kPlaces))
                mk_dbg("[POPSCAN2] t %u at %08X -> %08X\n", now, a, v);
    }
}

// Works in two stages to limit the cost: the first call after 20 seconds of game time searches the
// heap once for the text, and later calls look for pointers to those places, more than 300 ms
// apart.
void popscan2(const char* text, uint32_t now) {
    if (now <= 20000 || !*text) return;
    if (!t.scan2_searched) {
        t.scan2_searched = true;
        t.scan2_at = now;
        for (uint32_t p = 0x80000000u; p < 0x88000000u && t.scan2_places.size() < kScan2Places; p += 2) {
            if ((p & 0xFFF) == 0 && !readable(p)) {
                p += 0xFFE;
                continue;
            }
            if (starts_with(p, text)) {
                t.scan2_places.push_back(p);
                mk_dbg("[POPSCAN2] '%s' at %08X\n", text, p);
            }
        }
        return;
    }
    if (now - t.scan2_at <= 300) return;
    t.scan2_at = now;
    scan2_span(0x00400000u, 0x04000000u, now);
    // The odd end still takes in the last word of guest RAM, at 0x87FFFFFC.
    scan2_span(0x80000000u, 0x87FFFFFDu, now);
}

// A HUD item's text, only from guest memory that is there.
std::string item_text(uint32_t text) {
    std::string out;
    if (text < 0x00010000u || text > 0x87FFFFFFu) return out;
    for (uint32_t i = 0; i < 40; i++) {
        const uint32_t at = text + 2 * i;
        if (!readable(at)) break;
        const uint16_t u = rd16(at);
        // Ends at the terminating zero and at whatever is not printable ASCII, so a wrong pointer
        // yields a short or empty string.
        if (u < 32 || u > 126) break;
        out += static_cast<char>(u);
    }
    return out;
}

// Walks the table of 12-byte list records, first item then count: list 2 is read at 0x001BAAFC. A
// count outside 1 to 32 skips the list, which also keeps i inside poplog_keys.
void poplog(uint32_t now) {
    for (uint32_t j = 0; j < kListCount; j++) {
        const uint32_t first = rd32(kHudLists + 12 * j), count = rd32(kHudLists + 12 * j + 4);
        if (first < 0x10000u || count < 1 || count > kItemsMost) continue;
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t item = first + kItemBytes * i;
            if (!readable(item) || !readable(item + kItemBytes - 4)) break;
            const uint32_t word = rd32(item + 52);
            // A zero word at +52 means the text lies in the item itself, from +56.
            const uint32_t text = word ? word : item + 56;
            const bool inside = text >= 0x00010000u && text <= 0x87FFFFFFu && readable(text);
            const uint32_t flag = rd8(item + 36);
            // The key mixes the word at the text's start, its address and the flag's lowest bit,
            // so an item is logged when one of these changes and not each frame.
            const uint32_t key = (inside ? rd32(text & ~3u) : 0u) ^ text ^ (flag << 31);
            if (key == t.poplog_keys[j][i]) continue;
            t.poplog_keys[j][i] = key;
            const std::string s = inside ? item_text(text) : std::string();
            if (!s.empty())
                mk_dbg("[POPLOG] t %u list %d.%d '%s' on %u at %d,%d\n", now, static_cast<int>(j), static_cast<int>(i),
                       s.c_str(), flag, static_cast<int32_t>(rd32(item + 8)), static_cast<int32_t>(rd32(item + 12)));
        }
    }
}

// The product is 64-bit, so it cannot overflow before the clamp: 200 at 150 percent gives 300, and
// a result of 0 or less becomes 1.
int32_t scaled(int64_t value, int32_t pct) { return static_cast<int32_t>(std::clamp<int64_t>(value * pct / 100, 1, kMostHealth)); }

// Scales a record once and then holds it. At 150 percent a full health of 200 becomes 300; the
// next frame finds 300 and leaves it. If the game writes 200 back, 300 is restored, while 240
// counts as a new full health and becomes 360.
void scale(int player, uint32_t c, int32_t pct) {
    HealthState& h = t.health[player];
    if (c < 0x10000u || c > 0x87FFFFFFu || !readable(c + kFullHealth)) {
        h.who = 0;
        return;
    }
    const int32_t f = static_cast<int32_t>(rd32(c + kFullHealth));
    if (f < 1 || f > kMostHealth) return;
    if (c == h.who && f == h.ours) return;
    if (c == h.who && f == h.base) {
        wr32(c + kFullHealth, static_cast<uint32_t>(h.ours));  // the game wrote its own value back
        return;
    }
    h = {c, f, scaled(f, pct)};
    wr32(c + kFullHealth, static_cast<uint32_t>(h.ours));
    const int32_t now = static_cast<int32_t>(rd32(c + kHealth));
    // Current health moves by the same percentage, so the bar keeps its proportion, and is held to
    // the new full health. At 0 or below it stays, so a dead hero is not revived.
    if (now > 0) wr32(c + kHealth, static_cast<uint32_t>(std::min(scaled(now, pct), h.ours)));
    if (t.hp_lines < kHpLines) {
        t.hp_lines++;
        mk_dbg("[HP] P%d %08X: full health %d -> %d\n", player + 1, c, f, h.ours);
    }
}

void health() {
    const int32_t pct = mk_hp_pct();
    if (pct == 100 || mk_vs_on()) return;
    const bool clone = coop_mode() == 3;
    // The switches work in opposite senses: in co-op mode 3 scaling is on unless MK_COOP_HPBOTH is
    // set, elsewhere it is off unless MK_HPSOLO is set.
    if (clone ? !on("MK_COOP_HPBOTH") : !on("MK_HPSOLO")) return;
    scale(0, clone && coop_first_char >= 0x10000u ? coop_first_char : rd32(kPlayer), pct);
    if (clone) scale(1, coop_p2, pct);
}

}  // namespace

void mk_troll_slam_tick() {
    const uint32_t now = static_cast<uint32_t>(mk_sim_tick());
    for (int p = 0; p < 2; p++) {
        const uint32_t due = troll_slam_due[p];
        // The signed difference survives the tick counter's wrap: due 0xFFFFFFFE at tick 5 gives 7
        // and strikes, due 10 at tick 7 gives -3 and waits.
        if (due == 0 || static_cast<int32_t>(now - due) < 0) continue;
        // Cleared before the sound is tried, so a strike that finds no sound is not repeated.
        troll_slam_due[p] = 0;
        if (mk_vs_hero_sound("troll", kSlamSound, 1.0f)) {
            // The increment is never 0 here, so it only counts; past the limit the sound still
            // plays without a log line.
            if (t.played_lines < kSlamLines && ++t.played_lines)
                mk_dbg("[TROLL] P%d's club strikes the ground (930)\n", p + 1);
        } else if (t.silent_lines < kSlamLines && ++t.silent_lines) {
            mk_dbg("[TROLL] P%d's slam: no sound 926 to play\n", p + 1);
        }
    }
}

void mk_hero_hp_tick() {
    const uint32_t now = mk_game_ms;
    if (const char* text = mk_getenv("MK_POPSCAN")) popscan(text, now);
    if (on("MK_NMLOG")) name_log(now);
    if (const char* times = mk_getenv("MK_MEMSNAPMS")) snapshots(times, now);
    if (const char* text = mk_getenv("MK_POPSCAN2")) popscan2(text, now);
    if (on("MK_POPLOG")) poplog(now);
    // Runs last, so the diagnostics show memory as it was before this frame's scaling.
    health();
}

// Forgets the scaled records too: the next health tick takes the full health it finds as the
// game's own.
void hero_ticks_reset() { t = Ticks{}; }
