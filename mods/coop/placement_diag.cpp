// The placement step's diagnostics and test switches: three logs on by
// default (state lines, the unseen watch, the after-write lines) and the
// switches that log pathmaps, aim, the camera, health, sectors and words, or
// move the players at set times after the take-over. Words of the game's
// memory are followed as pointers only where they point at mapped memory,
// and open scans end with the contiguous window. Game thread only, from the
// placement step with the extra player's slot live.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "guest/targeting/path_map.h"
#include "kernel/file_services.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/coop_words.h"
#include "mods/coop/placement.h"
#include "mods/coop_combat/pathmaps.h"
#include "mods/fixes/game_words.h"
#include "runtime/address_space.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

// Character words.
constexpr uint32_t kX = 0xF0, kY = 0xF4, kZ = 0xF8, kCopy90 = 0x090, kCopy130 = 0x130, kCopy140 = 0x140;
constexpr uint32_t kFlags = 0x110, kFlags2 = 0x49C, kHealth = 0x2FC, kPathmapIndex = 0x2EC;
constexpr uint32_t kFallPos = 0x628, kBodyMember = 0x3D0, kBrain = 0x494, kBrainPos = 0xE8, kTarget = 0x98;
constexpr uint32_t kAnim = 0x3F8, kState = 0x408, kWord418 = 0x418, kStateNow = 0x41C, kLockByte = 0x464;
// The bit of the +110 word that coop_unseen_watch takes as "drawn": set for player 1 and clear for
// the extra player is the case it reports.
constexpr uint32_t kSeenBit = 0x8000;
// The world's sectors: count +0x10, up to 64 pointers from +0x100; a sector's
// name at +0, its box minimum at +0x10 and maximum at +0x20.
constexpr uint32_t kWorld = 0x003C35A0, kSectorCount = 0x10, kSectors = 0x100, kMaxSectors = 64;
// 0x2C is where the box maximum's third float ends (0x20 + 12), so a sector mapped for this many
// bytes has its name and both corners readable.
constexpr uint32_t kSectorMin = 0x10, kSectorMax = 0x20, kSectorBytes = 0x2C;
constexpr uint32_t kSectorListChars = 180;
// The camera the game follows the player with: eye +0x50, look-at +0x40.
constexpr uint32_t kCamera = 0x0043B164, kEye = 0x50, kLookAt = 0x40;
// Controller port records.
constexpr uint32_t kPortRecords = 0x006B2758, kPortBytes = 332, kHeld = 0x34;
// The pathmap table and a record's words.
constexpr uint32_t kPathmaps = path_map::kMapSlotBase;
constexpr uint32_t kPmMin = path_map::Map::kMin, kPmMax = path_map::Map::kMax, kPmCell = path_map::Map::kCellSize;
constexpr uint32_t kPmLayer = path_map::Map::kCells, kPmWidth = path_map::Map::kWidth,
                   kPmHeight = path_map::Map::kHeight;

// A cheap filter for character pointers: it drops null and small values but does not ask whether
// the memory is mapped. Where a word found in memory is followed, mapped() is the test.
bool present(uint32_t p) { return p >= 0x10000u; }
const char* sw(const char* name) { return mk_getenv(name); }
// Only the presence of the variable counts, so a switch set to "0" is on as well.
bool on(const char* name) { return mk_getenv(name) != nullptr; }
uint32_t now() { return coop_now(); }
uint32_t player1() { return rd32(coop_words::kPlayer); }
// Fills both outputs even when it returns false, so a caller may go on to test one of them by
// itself.
bool both(uint32_t* p, uint32_t* c) {
    *p = player1();
    *c = coop_p2;
    return present(*p) && present(*c);
}
// A timed log is due when its last line is at least `every` old; `last`
// holds that line's time OR 1 (0: no line yet).
bool due(uint32_t& last, uint32_t every) {
    // A true result also stamps the log's time, so callers put this test last in their conditions;
    // earlier, a call that then logs nothing would use up the interval.
    const uint32_t at = now();
    // The marker bit is cleared before subtracting. A line at time 1000 is stored as 1001; a
    // second call still at 1000 would otherwise get 1000 - 1001, wrap to a huge age and log again
    // at once.
    if (last && at - (last & ~1u) < every) return false;
    last = at | 1u;
    return true;
}
// Milliseconds since the take-over, or -1 before it.
int64_t since_take_over() { return coop_p2_t0 ? static_cast<int64_t>(now() - coop_p2_t0) : -1; }
// Unset gives -1, which callers read as off, and so does a negative number. Text that is no number
// gives 0, which means due from the take-over on.
int32_t ms_switch(const char* name) {
    const char* v = sw(name);
    return v ? std::atoi(v) : -1;
}
double d(float f) { return static_cast<double>(f); }

// Memory that may be followed: an object address whose `bytes` all lie in
// mapped memory (every page of the span).
bool mapped(uint32_t p, uint32_t bytes) {
    // The last term catches a span that wraps past the top of the address space; without it the
    // page loop would see an end below its start and check no page.
    if (p < 0x10000u || p > 0x87FFFFFFu || bytes == 0 || p + bytes - 1 < p) return false;
    const uint32_t last = p + bytes - 1;
    // The first page is tested at p itself and each later one at its start, so a span that crosses
    // a page boundary passes only when both sides are there.
    for (uint32_t page = p & ~0xFFFu; page <= (last & ~0xFFFu); page += 0x1000)
        if (!fixes::readable(page < p ? p : page)) return false;
    return fixes::readable(last);
}
// The last word the open scans read: the end of the contiguous window, or of
// the memory above it when that is there.
uint32_t window_last_word() { return g_contig_high ? 0x87FFFFFCu : 0x83FFFFFCu; }

// Writes the position and its three copies together so that they agree. coop_p1_track differs: it
// writes only +F0 and +90.
void write_position(uint32_t c, float x, float y, float z) {
    for (uint32_t at : {kX, kCopy140, kCopy130, kCopy90}) {
        wrf(at + c, x);
        wrf(at + c + 4, y);
        wrf(at + c + 8, z);
    }
}

// Per slot: each diagnostic's last values, counts and times.
struct diag_slot {
    // The state words (+408 and +41C) last seen, index 0 for player 1 and 1 for the extra player.
    // They start at 0, so a first state other than 0 is logged as a change.
    uint32_t ls[2], lc[2];
    // Last health of both players, meaningful only once have_health is 1.
    int32_t lh[2];
    int have_health;
    // The camera's eye and look-at at the previous call, meaningful only once have_cam is 1.
    float le[3], ll[3];
    int have_cam;
    // Lines written so far by the capped logs. They keep the caps per slot: 3000 state lines, 6000
    // "now in" lines, 300 camera jumps, 4 place probes.
    uint32_t n_state, n_cur, n_cam, n_probe;
    uint32_t t_aimhead, t_aimstate, t_seclog, t_goal, t_trace, t_words, t_track;
    // Start of the current unseen spell OR 1, 0 while there is none; said keeps it to one line per
    // spell.
    uint32_t un_t;
    int said;
    int have;  // the word watch has a snapshot
    // tn is the number of track points, and -1 means the text has not been parsed yet. 0 is a
    // valid result (no usable point), so it can't serve as the marker.
    int tn = -1, ti;
    int track_said;
    // The park test's start time and player 1's pathmap index from before it. st below is its
    // stage: 0 not begun, 1 parked, 2 being put back, 3 over; sv is the spot to return him to.
    uint32_t park_t, spm;
    int st;
    float sv[3];
    // One-shot marks: the full goal scan, then the far, drop and void tests. Once set, that action
    // does not run again for this slot.
    int done, moved, dropped, put;
    // Start of the teleport list's clock and the index of its next entry. This clock starts at the
    // first call that finds both players, not at the take-over.
    uint32_t pmtp_t0;
    int pmtp_i;
    uint32_t pm_probe_last, pm_log_last, pm_log_i1, pm_log_i2;
    // Player 1's character at the last trace line; a different one is logged without waiting for
    // the interval.
    uint32_t trace_p1;
};
COOP_PP(diag_slot, s_d, {});

}  // namespace

uint32_t coop_goto_t;  // not per player: the go-to test's

namespace {

// Program-wide: the word watch's time and snapshot, player 1's track.
uint32_t s_words_t;                    // not per player
// The first 2048 bytes mirror the extra player's character, the last 1024 his body member.
unsigned char s_words_prev[2048 + 1024];  // not per player
struct track_point {
    float t, x, y, z;
};
constexpr int kTrackPoints = 512;
// Shared by the slots, while each slot keeps its own point count in tn. Every slot parses the same
// switch text, so a later parse writes the same points again.
track_point s_track[kTrackPoints];  // not per player

// --- sectors ------------------------------------------------------------------------

// The world's sector pointers that can be read, and how many there are.
int sector_table(uint32_t out[kMaxSectors], uint32_t* count) {
    // The pointers returned are packed: unmapped ones are left out, so the result can be smaller
    // than *count. *count is the raw word and may exceed 64, which coop_sector_log uses to reject
    // a bad table. An unmapped world gives 0 for both.
    const uint32_t world = rd32(kWorld);
    *count = 0;
    if (!mapped(world, kSectors + 4 * kMaxSectors)) return 0;
    *count = rd32(world + kSectorCount);
    const uint32_t n = *count < kMaxSectors ? *count : kMaxSectors;
    int got = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t sector = rd32(world + kSectors + 4 * i);
        if (mapped(sector, kSectorBytes)) out[got++] = sector;
    }
    return got;
}
bool sector_holds(uint32_t sector, float x, float y, float z) {
    const uint32_t lo = sector + kSectorMin, hi = sector + kSectorMax;
    // The bounds are inclusive, so a point on a shared face belongs to both sectors. A NaN
    // coordinate fails the comparisons and lies in no sector.
    return rdf(lo) <= x && x <= rdf(hi) && rdf(lo + 4) <= y && y <= rdf(hi + 4) && rdf(lo + 8) - 4.0f <= z &&
           z <= rdf(hi + 8) + 4.0f;
}
// A sector's name, at most 16 characters, unprintable bytes as '?'.
void sector_name(uint32_t sector, char (&out)[17]) {
    // Sixteen bytes is the room before the box minimum at +0x10. A name that fills it has no
    // terminator of its own, so the loop stops at 16 and the zero is added after it.
    int n = 0;
    for (; n < 16; n++) {
        const uint8_t b = rd8(sector + static_cast<uint32_t>(n));
        if (!b) break;
        out[n] = b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '?';
    }
    out[n] = 0;
}
// " 'name'" for each readable sector whose box holds the point (4 units of
// slack in z), at most 180 characters; " none" when there is none.
void sectors_holding(float x, float y, float z, char (&out)[kSectorListChars + 1]) {
    uint32_t sectors[kMaxSectors], count;
    const int n = sector_table(sectors, &count);
    size_t at = 0;
    out[0] = 0;
    for (int i = 0; i < n; i++) {
        if (!sector_holds(sectors[i], x, y, z)) continue;
        char name[17], piece[24];
        sector_name(sectors[i], name);
        const int len = std::snprintf(piece, sizeof piece, " '%s'", name);
        // A name that does not fit ends the list instead of being cut. A piece is at most 19
        // characters (a space, two quotes, 16 of name), which piece[24] holds with its terminator.
        if (at + static_cast<size_t>(len) > kSectorListChars) break;
        std::memcpy(out + at, piece, static_cast<size_t>(len) + 1);
        at += static_cast<size_t>(len);
    }
    if (!at) std::snprintf(out, sizeof out, " none");
}

// --- float pairs near a point -----------------------------------------------------------

// Calls found(address, x, y) for each word pair of [from, from + bytes) that
// lies within `radius` of (x, y); stops after `most` finds (the count found).
template <class Found>
int pairs_near(uint32_t from, uint32_t bytes, float x, float y, float radius, int most, Found found) {
    int n = 0;
    // The step is one word, not one pair, so pairs overlap and an x at any word offset is found.
    // The caller must have checked that the whole span is mapped.
    for (uint32_t at = from; at + 8 <= from + bytes && n < most; at += 4) {
        const float a = rdf(at), b = rdf(at + 4);
        const float dx = a - x, dy = b - y;
        // Written as "inside the radius" so that words which read as NaN compare false and are not
        // reported.
        if (dx * dx + dy * dy <= radius * radius) {
            found(at, a, b);
            n++;
        }
    }
    return n;
}
// An object and, one level down, the mapped objects its words point to.
template <class Found>
int pairs_near_deep(uint32_t object, uint32_t bytes, uint32_t child_bytes, float x, float y, float radius, int most,
                    Found found) {
    // found() receives a first argument of 0 for a pair in the object itself, or the offset of the
    // pointer word plus 1 for a pair in a child. The 1 keeps a pointer at offset 0 apart from "no
    // pointer"; callers print via - 1.
    if (!mapped(object, bytes)) return 0;
    int n = pairs_near(object, bytes, x, y, radius, most, [&](uint32_t at, float a, float b) { found(0u, at, a, b); });
    for (uint32_t at = object; at + 4 <= object + bytes && n < most; at += 4) {
        const uint32_t child = rd32(at);
        // A word that points back at the object would report its pairs a second time. Two words
        // that point to the same child do scan it twice, once under each offset.
        if (child == object || !mapped(child, child_bytes)) continue;
        // The child gets only what is left of the budget, so the total stays within `most`: after
        // 20 finds of 24, the next child may add 4.
        n += pairs_near(child, child_bytes, x, y, radius, most - n,
                        [&](uint32_t where, float a, float b) { found(at - object + 1, where, a, b); });
    }
    return n;
}

// --- pathmaps ------------------------------------------------------------------------------

int cell_class(uint32_t pm, float x, float y, int* cx, int* cy) {
    // Hands the cell back through cx and cy as well as returning its class, since the callers
    // print both.
    coop_pm_cell_of(pm, x, y, cx, cy);
    return coop_pm_cell(pm, *cx, *cy);
}

// The pathmap table's record k when it passes the test a character's does
// (its record and cell layer mapped, its sizes in range).
uint32_t table_pathmap(uint32_t k) {
    const uint32_t rec = rd32(kPathmaps + 4 * k);
    // The upper limits leave 0x80 bytes below the end of each memory range. The mapped() test that
    // follows is what proves the record's words readable.
    const bool low = rec >= 0x00010000u && rec <= 0x03FFFF80u, high = rec >= 0x80000000u && rec <= 0x87FFFF80u;
    if ((!low && !high) || !mapped(rec, kPmHeight + 4)) return 0;
    const int32_t size = static_cast<int32_t>(rd32(rec + kPmCell)), w = static_cast<int32_t>(rd32(rec + kPmWidth)),
                  h = static_cast<int32_t>(rd32(rec + kPmHeight));
    // Bounding the sizes first keeps w * h at no more than 4096 * 4096, about 16.8 million cells,
    // before it is used as a length.
    if (size <= 0 || w < 1 || w > 4096 || h < 1 || h > 4096) return 0;
    // Done in 64 bits so that a layer near the top of the address space plus its cell count can't
    // wrap to a small end and pass the range tests.
    const uint64_t layer = rd32(rec + kPmLayer), end = layer + static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
    const bool in_low = layer >= 0x00010000u && end <= 0x04000000u, in_high = layer >= 0x80000000u && end <= 0x88000000u;
    return (in_low || in_high) && mapped(static_cast<uint32_t>(layer), static_cast<uint32_t>(end - layer)) ? rec : 0;
}

}  // namespace

// --- phase 4 ---------------------------------------------------------------------------------

void coop_pm_probe() {
    const uint32_t p = player1();
    // due() comes last, so the two-second interval starts only when the switch is on and player 1
    // is there.
    if (!on("MK_COOP_PMPROBE") || !present(p) || !due(s_d.pm_probe_last, 2000)) return;
    const uint32_t pm = coop_pathmap(p);
    if (!pm) {
        mk_dbg("[PATHMAP] player 1 %08X: no pathmap (+2EC %u)\n", p, rd32(p + kPathmapIndex));
        return;
    }
    int cx, cy;
    const int cls = cell_class(pm, rdf(p + kX), rdf(p + kY), &cx, &cy);
    mk_dbg("[PATHMAP] player 1's pathmap %u at %08X: origin %.1f %.1f, cell %d, %d x %d; his cell %d,%d class %d\n",
           rd32(p + kPathmapIndex), pm, d(rdf(pm + kPmMin)), d(rdf(pm + kPmMin + 4)), static_cast<int>(rd32(pm + kPmCell)),
           static_cast<int>(rd32(pm + kPmWidth)), static_cast<int>(rd32(pm + kPmHeight)), cx, cy, cls);
    // Rows run from high y to low, so the printed grid has y pointing up. It spans 7 cells each
    // way, 15 by 15, around player 1.
    for (int row = cy + 7; row >= cy - 7; row--) {
        char line[16];
        for (int col = cx - 7; col <= cx + 7; col++) {
            const int k = coop_pm_cell(pm, col, row);
            // Player 1's own cell is '@', a negative result is a blank and a class is its digit.
            // With cx = 20 the columns 13 to 27 fill line[0] to line[14], and line[15] takes the
            // terminator.
            line[col - cx + 7] = col == cx && row == cy ? '@' : (k < 0 ? ' ' : static_cast<char>('0' + k));
        }
        line[15] = 0;
        mk_dbg("[PATHMAP] %s\n", line);
    }
    // The extra player's cell is worked out on player 1's pathmap, not on his own, so the two
    // cells printed can be compared.
    if (const uint32_t c = coop_p2; present(c)) {
        int ccx, ccy;
        const int ccls = cell_class(pm, rdf(c + kX), rdf(c + kY), &ccx, &ccy);
        mk_dbg("[PATHMAP] player 2's cell %d,%d class %d\n", ccx, ccy, ccls);
    }
}

void coop_pm_teleports() {
    const char* text = sw("MK_COOP_PMTP");
    uint32_t p, c;
    // With both pointers on one character there is no second player to move apart, so the test
    // does nothing.
    if (!text || !both(&p, &c) || p == c) return;
    diag_slot& s = s_d;
    if (!s.pmtp_t0) s.pmtp_t0 = now() | 1u;
    // Entry s.pmtp_i of "ms m x y z;ms m x y z;...".
    const char* at = text;
    // Skips the entries already done by counting semicolons. The text is read afresh at each call,
    // and only the index is kept.
    for (int i = 0; i < s.pmtp_i && at; i++) {
        at = std::strchr(at, ';');
        if (at) at++;
    }
    if (!at || !*at) return;
    double v[5];
    // Any one character after a number counts as its separator, the semicolon included. An entry
    // therefore needs all five numbers: "500 1 10;900 3" would be read as 500 1 10 900 3. Where no
    // number can be read the function returns without advancing, so the list stays at that entry.
    for (int k = 0; k < 5; k++) {
        char* end;
        v[k] = std::strtod(at, &end);
        if (end == at) return;
        at = *end ? end + 1 : end;
    }
    // A negative time is taken as 0, since converting a negative double to an unsigned integer is
    // undefined.
    if (coop_age(now(), s.pmtp_t0) < static_cast<uint32_t>(v[0] < 0 ? 0 : v[0])) return;
    // One entry is carried out per call, so several entries that are already due follow one
    // another on successive calls.
    s.pmtp_i++;
    const int mask = static_cast<int>(v[1]);
    const float x = static_cast<float>(v[2]), y = static_cast<float>(v[3]), z = static_cast<float>(v[4]);
    // The mask's bit 1 moves player 1 and bit 2 the extra player; 3 moves both.
    if (mask & 1) {
        write_position(p, x, y, z);
        if (on("MK_COOP_PMTPLOCK")) wr8(p + kLockByte, 1);
    }
    // When both are moved the extra player lands 3 units further along x, so that they don't share
    // one spot.
    if (mask & 2) write_position(c, (mask & 1) ? x + 3.0f : x, y, z);
    mk_dbg("[PMLOG] test: hero(es) %d put at %.1f %.1f %.1f\n", mask, d(x), d(y), d(z));
}

void coop_pm_log() {
    uint32_t p, c;
    if (!on("MK_COOP_PMLOG") || !both(&p, &c) || !due(s_d.pm_log_last, 1000)) return;
    diag_slot& s = s_d;
    const uint32_t i1 = rd32(p + kPathmapIndex), i2 = rd32(c + kPathmapIndex);
    mk_dbg("[PMLOG] t %u player 1 %.1f %.1f %.1f pathmap %u, player 2 %.1f %.1f %.1f pathmap %u state %u\n", now(),
           d(rdf(p + kX)), d(rdf(p + kY)), d(rdf(p + kZ)), i1, d(rdf(c + kX)), d(rdf(c + kY)), d(rdf(c + kZ)), i2,
           rd32(c + kState));
    // The table is listed only when either player's index has changed since the last listing. The
    // remembered indices start at 0, so two players who are both on pathmap 0 bring no list at
    // first.
    if (i1 == s.pm_log_i1 && i2 == s.pm_log_i2) return;
    s.pm_log_i1 = i1;
    s.pm_log_i2 = i2;
    for (uint32_t k = 0; k < 64; k++) {
        const uint32_t pm = table_pathmap(k);
        if (!pm) continue;
        mk_dbg("[PMLOG] pathmap %u: x %.1f .. %.1f, y %.1f .. %.1f, %d x %d cells of %d\n", k, d(rdf(pm + kPmMin)),
               d(rdf(pm + kPmMax)), d(rdf(pm + kPmMin + 4)), d(rdf(pm + kPmMax + 4)), static_cast<int>(rd32(pm + kPmWidth)),
               static_cast<int>(rd32(pm + kPmHeight)), static_cast<int>(rd32(pm + kPmCell)));
    }
}

// --- phase 7 ------------------------------------------------------------------------------------

void coop_state_lines() {
    uint32_t p, c;
    if (!both(&p, &c)) return;
    diag_slot& s = s_d;
    const uint32_t who[2] = {p, c};
    for (int i = 0; i < 2; i++) {
        const uint32_t state = rd32(who[i] + kState);
        // The new state is remembered even when the cap has stopped the lines, so the comparison
        // stays between successive calls.
        if (state != s.ls[i]) {
            // The count runs from 0 to 2999, which allows 3000 lines, shared by the two players.
            if (s.n_state <= 2999) {
                mk_dbg("[STLOG] t %u P%d state %u anim %08X\n", now(), i + 1, state, rd32(who[i] + kAnim));
                s.n_state++;
            }
            s.ls[i] = state;
        }
        const uint32_t cur = rd32(who[i] + kStateNow);
        if (cur != s.lc[i]) {
            if (s.n_cur <= 5999) {
                // "from" is the +408 word read just above, not the previous +41C value.
                mk_dbg("[STCUR] t %u P%d now in %u (from %u)\n", now(), i + 1, cur, state);
                s.n_cur++;
            }
            s.lc[i] = cur;
        }
    }
}

namespace {

uint32_t port_record(int port) { return kPortRecords + kPortBytes * static_cast<uint32_t>(port); }
uint32_t target_of(uint32_t c) {
    // Returns 0 when the brain can't be read. The target is returned unchecked, so callers test it
    // with mapped() before following it.
    const uint32_t brain = rd32(c + kBrain);
    return mapped(brain, kTarget + 4) ? rd32(brain + kTarget) : 0u;
}

}  // namespace

void coop_aim_head() {
    if (!on("MK_COOP_AIMHEAD") || !due(s_d.t_aimhead, 100)) return;
    const uint32_t who[2] = {player1(), coop_p2};
    // Player 1 uses port 0 and the extra player the port after his slot number: slot 0 has port 1.
    const int ports[2] = {0, coop_slot_cur + 1};
    for (int i = 0; i < 2; i++) {
        const uint32_t c = who[i], port = port_record(ports[i]);
        if (!present(c)) continue;
        const uint32_t state = rd32(c + kState), held = rd32(port + kHeld);
        // Both ways in are kept: the held bit, or one of the three states even when the bit is
        // clear. Other players are passed over, though the 100 ms interval has been used up by
        // then.
        if (!(held & 0x4000u) && state != 26 && state != 27 && state != 29) continue;
        const uint32_t t = target_of(c);
        // These stay 0 when the target can't be read, so the target address printed beside them
        // tells a real zero distance from no target.
        float dist = 0, dz = 0, bearing = 0;
        if (mapped(t, kZ + 4)) {
            const float dx = rdf(t + kX) - rdf(c + kX), dy = rdf(t + kY) - rdf(c + kY);
            dist = std::sqrt(dx * dx + dy * dy);
            dz = rdf(t + kZ) - rdf(c + kZ);
            // In radians, counted from the +x axis towards +y. A target 3 along x and 4 along y is
            // 5.0 away at bearing 0.93.
            bearing = std::atan2(dy, dx);
        }
        char floats[160];
        size_t at = 0;
        for (uint32_t off : {kX, kY, kZ, 0x090u, 0x094u, 0x098u, 0x130u, 0x134u, 0x140u, 0x144u, 0x148u})
            at += static_cast<size_t>(std::snprintf(floats + at, sizeof floats - at, " %.2f", d(rdf(c + off))));
        mk_dbg("[AIMHEAD] t %u P%d state %u target %08X %.1f away, %.1f up, bearing %.2f;%s; pad %08X %08X\n", now(),
               i + 1, state, t, d(dist), d(dz), d(bearing), floats, held, rd32(port + kHeld + 4));
    }
}

void coop_aim_state() {
    uint32_t p, c;
    if (!on("MK_COOP_AIMSTATE") || !both(&p, &c) || !due(s_d.t_aimstate, 250)) return;
    const uint32_t who[2] = {p, c};
    const int ports[2] = {0, coop_slot_cur + 1};
    for (int i = 0; i < 2; i++) {
        const uint32_t t = target_of(who[i]), port = port_record(ports[i]);
        // Room for 24 words of 9 characters each (a space and eight hex digits) and the
        // terminator.
        char words[24 * 9 + 1];
        size_t at = 0;
        for (uint32_t k = 0; k < 24; k++)
            at += static_cast<size_t>(std::snprintf(words + at, sizeof words - at, " %08X", rd32(port + 4 * k)));
        // A target whose first word is the hero class is marked "(char)"; the four bytes are
        // checked first because the target may be any value.
        const bool hero = mapped(t, 4) && rd32(t) == coop_words::kHeroClass;
        mk_dbg("[AIMSTATE] t %u P%d state %u target %08X%s port%s\n", now(), i + 1, rd32(who[i] + kState), t,
               hero ? " (char)" : "", words);
    }
}

void coop_cam_jump() {
    const uint32_t cam = rd32(kCamera);
    if (!on("MK_COOP_CAMJUMP") || !mapped(cam, kEye + 12)) return;
    diag_slot& s = s_d;
    float eye[3], look[3];
    for (uint32_t k = 0; k < 3; k++) {
        eye[k] = rdf(cam + kEye + 4 * k);
        look[k] = rdf(cam + kLookAt + 4 * k);
    }
    float me = 0, ml = 0;
    for (int k = 0; k < 3; k++) {
        me += (eye[k] - s.le[k]) * (eye[k] - s.le[k]);
        ml += (look[k] - s.ll[k]) * (look[k] - s.ll[k]);
    }
    // The sums are squared distances, so 2.25 means more than 1.5 units between two calls. The
    // first call has nothing to compare with and can't count as a jump.
    const bool jumped = s.have_cam && (me > 2.25f || ml > 2.25f);
    // Stored before the cap is tested and on every call, so a slow pan that adds up to many units
    // is not taken for a jump.
    std::memcpy(s.le, eye, sizeof eye);
    std::memcpy(s.ll, look, sizeof look);
    s.have_cam = 1;
    if (!jumped || s.n_cam >= 300) return;
    s.n_cam++;
    const uint32_t p = player1(), c = coop_p2;
    mk_dbg("[CAMJUMP] t %u eye %.1f %.1f %.1f look-at %.1f %.1f %.1f; player 1 %.1f %.1f %.1f down %d, player 2 %.1f "
           "%.1f %.1f down %d; %s\n",
           now(), d(eye[0]), d(eye[1]), d(eye[2]), d(look[0]), d(look[1]), d(look[2]), d(present(p) ? rdf(p + kX) : 0),
           d(present(p) ? rdf(p + kY) : 0), d(present(p) ? rdf(p + kZ) : 0), coop_down[0],
           d(present(c) ? rdf(c + kX) : 0), d(present(c) ? rdf(c + kY) : 0), d(present(c) ? rdf(c + kZ) : 0),
           coop_down[1], coop_in_p2_ctx() ? "player 2" : "player 1");
}

void coop_p2_words() {
    const uint32_t c = coop_p2;
    if (!on("MK_COOP_P2WORDS") || !mapped(c, 2048)) return;
    if (!due(s_words_t, 1000)) return;
    const uint32_t body = rd32(c + kBodyMember);
    // The body member is read only from the contiguous window and only when all 1024 bytes are
    // mapped.
    const bool body_ok = body >= 0x80000000u && body <= 0x83EFFFFFu && mapped(body, 1024);
    // Starts zeroed so that an unreadable body compares as zeros instead of stale stack bytes.
    unsigned char cur[sizeof s_words_prev] = {};
    for (uint32_t i = 0; i < 2048; i += 4) {
        const uint32_t w = rd32(c + i);
        std::memcpy(cur + i, &w, 4);
    }
    if (body_ok)
        for (uint32_t i = 0; i < 1024; i += 4) {
            const uint32_t w = rd32(body + i);
            std::memcpy(cur + 2048 + i, &w, 4);
        }
    if (s_d.have) {
        char line[1024];
        size_t at = 0;
        for (uint32_t i = 0; i < sizeof cur && at < sizeof line - 40; i += 4) {
            uint32_t was, is;
            std::memcpy(&was, s_words_prev + i, 4);
            std::memcpy(&is, cur + i, 4);
            // Only changes between two values under 256 are printed, which leaves out most
            // pointers and floats. 3 to 7 is shown; 0 to 0x80001000 is not.
            if (was == is || was >= 256 || is >= 256) continue;
            at += static_cast<size_t>(std::snprintf(line + at, sizeof line - at, i < 2048 ? " +%X %u>%u" : " body+%X %u>%u",
                                                    i < 2048 ? i : i - 2048, was, is));
        }
        if (at) mk_dbg("[P2WORDS] t %u%s\n", now(), line);
    }
    // The whole snapshot is replaced, including words that were filtered out or did not fit on the
    // line, so a change missed here is not reported later.
    std::memcpy(s_words_prev, cur, sizeof cur);
    s_d.have = 1;
}

// --- phase 9 -----------------------------------------------------------------------------------------

void coop_vs_hp_log() {
    uint32_t p, c;
    if (!on("MK_VS_HPLOG") || !both(&p, &c)) return;
    diag_slot& s = s_d;
    const uint32_t who[2] = {p, c};
    const float dx = rdf(p + kX) - rdf(c + kX), dy = rdf(p + kY) - rdf(c + kY);
    for (int i = 0; i < 2; i++) {
        const int32_t h = static_cast<int32_t>(rd32(who[i] + kHealth));
        // The first call only records the health, and gains are recorded without a line. The
        // distance uses x and y alone.
        if (s.have_health && h < s.lh[i])
            mk_dbg("[VSHP] t %u P%d health %d -> %d, the heroes %.1f apart, P%d state %u\n", now(), i + 1, s.lh[i], h,
                   d(std::sqrt(dx * dx + dy * dy)), i + 1, rd32(who[i] + kState));
        s.lh[i] = h;
    }
    s.have_health = 1;
}

// --- phase 14 --------------------------------------------------------------------------------------------

void coop_unseen_watch() {
    if (on("MK_COOP_NOUNSEENLOG")) return;
    diag_slot& s = s_d;
    uint32_t p, c;
    // both() stands first because the later terms read through p and c. The extra player counts as
    // unseen only while player 1 is drawn, outside cutscenes and while coop_down[1] is clear.
    const bool watch = both(&p, &c) && !mk_in_scene() && !coop_down[1] && !(rd32(c + kFlags) & kSeenBit) &&
                       (rd32(p + kFlags) & kSeenBit);
    if (!watch) {
        // Any break in the condition starts the two seconds over and allows a new line, so the log
        // gives one line per unbroken spell.
        s.un_t = 0;
        s.said = 0;
        return;
    }
    if (!s.un_t) s.un_t = now() | 1u;
    if (coop_age(now(), s.un_t) <= 2000 || s.said) return;
    s.said = 1;
    char sectors[kSectorListChars + 1];
    sectors_holding(rdf(c + kX), rdf(c + kY), rdf(c + kZ), sectors);
    mk_dbg("[COOPUNSEEN] player 2 not drawn for 2 s (player 1 is): at %.1f %.1f %.1f (player 1 %.1f %.1f %.1f), "
           "pathmap %d (player 1 %d), +110 %08X +49C %08X state %u, sectors:%s\n",
           d(rdf(c + kX)), d(rdf(c + kY)), d(rdf(c + kZ)), d(rdf(p + kX)), d(rdf(p + kY)), d(rdf(p + kZ)),
           static_cast<int>(rd32(c + kPathmapIndex)), static_cast<int>(rd32(p + kPathmapIndex)), rd32(c + kFlags),
           rd32(c + kFlags2), rd32(c + kState), sectors);
}

void coop_sector_log() {
    uint32_t p, c;
    if (!on("MK_COOP_SECLOG") || !both(&p, &c)) return;
    uint32_t sectors[kMaxSectors], count;
    const int n = sector_table(sectors, &count);
    // The count is checked before due(), so a table that is not ready does not use up the three
    // seconds.
    if (count < 1 || count > kMaxSectors || !due(s_d.t_seclog, 3000)) return;
    const uint32_t who[2] = {p, c};
    for (int i = 0; i < 2; i++) {
        const uint32_t ch = who[i];
        char pointed[256] = "", holding[kSectorListChars + 1];
        size_t at = 0;
        // The sectors his words point to.
        if (mapped(ch, 2048))
            for (uint32_t off = 0; off < 2048 && at < sizeof pointed - 24; off += 4) {
                const uint32_t w = rd32(ch + off);
                for (int k = 0; k < n; k++)
                    if (w == sectors[k])
                        at += static_cast<size_t>(
                            std::snprintf(pointed + at, sizeof pointed - at, " +%X=%08X", off, w));
            }
        sectors_holding(rdf(ch + kX), rdf(ch + kY), rdf(ch + kZ), holding);
        mk_dbg("[SECLOG] t %u P%d at %.1f %.1f %.1f: words to sectors:%s; in sectors:%s\n", now(), i + 1,
               d(rdf(ch + kX)), d(rdf(ch + kY)), d(rdf(ch + kZ)), at ? pointed : " none", holding);
    }
    // Where the sectors' words point at a player, his body member or his +418.
    for (int k = 0; k < n; k++) {
        char line[256];
        size_t at = 0;
        char name[17];
        sector_name(sectors[k], name);
        // The full kilobyte is read when it is mapped; otherwise only the part sector_table has
        // already checked.
        const uint32_t words = mapped(sectors[k], 1024) ? 1024 : kSectorBytes;
        for (uint32_t off = 0; off + 4 <= words && at < sizeof line - 32; off += 4) {
            const uint32_t w = rd32(sectors[k] + off);
            for (int i = 0; i < 2; i++) {
                // The first match names the word, so a value that fits several of the three is
                // shown as the earliest.
                const char* what = w == who[i]                            ? "him"
                                   : w == rd32(who[i] + kBodyMember)      ? "body"
                                   : w == rd32(who[i] + kWord418) && w    ? "+418"
                                                                          : nullptr;
                // A zero word is dropped here, as it would match a player whose body member is
                // null.
                if (what && w)
                    at += static_cast<size_t>(
                        std::snprintf(line + at, sizeof line - at, " +%X=P%d %s", off, i + 1, what));
            }
        }
        if (at) mk_dbg("[SECLOG] sector %08X '%s':%s\n", sectors[k], name, line);
    }
}

// --- phase 15 -------------------------------------------------------------------------------------------------

namespace {

// "t x y z" points, every number apart by spaces, commas or semicolons.
int parse_track(const char* text) {
    int n = 0;
    const char* at = text;
    while (n < kTrackPoints) {
        float v[4];
        for (int k = 0; k < 4; k++) {
            while (*at == ' ' || *at == ',' || *at == ';') at++;
            char* end;
            v[k] = std::strtof(at, &end);
            // Returning here drops an unfinished last point: "0 1 2 3 500 4" gives one point.
            if (end == at) return n;
            at = end;
        }
        s_track[n++] = {v[0], v[1], v[2], v[3]};
    }
    return n;
}

}  // namespace

void coop_p1_track() {
    const char* text = sw("MK_COOP_P1TRACK");
    const uint32_t p = player1();
    if (!text || !present(p) || mk_in_scene()) return;
    const int64_t el = since_take_over();
    if (el < 0) return;
    diag_slot& s = s_d;
    // Parsed once per slot, at the first call after the take-over that is outside a cutscene;
    // changing the text afterwards has no effect on that slot.
    if (s.tn < 0) s.tn = parse_track(text);
    if (!s.track_said) {
        s.track_said = 1;
        mk_dbg("[P1TRACK] %d points\n", s.tn);
    }
    if (s.tn <= 0) return;
    const float t = static_cast<float>(el);
    // Finds the last point whose time has come. The walk stops at the first later time, so the
    // points must be in rising order of time.
    int i = 0;
    while (i + 1 < s.tn && s_track[i + 1].t <= t) i++;
    s.ti = i;
    const track_point& a = s_track[i];
    track_point at = a;
    if (i + 1 < s.tn && t > a.t) {
        const track_point& b = s_track[i + 1];
        // The position is interpolated between the two points. With x = 0 at 1000 ms and x = 10 at
        // 3000 ms, time 1500 gives f = 0.25 and x = 2.5. Before the first point he is held at the
        // first, after the last at the last.
        const float f = b.t > a.t ? (t - a.t) / (b.t - a.t) : 1.0f;
        at = {t, a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
    }
    for (uint32_t off : {kX, kCopy90}) {
        wrf(p + off, at.x);
        wrf(p + off + 4, at.y);
        wrf(p + off + 8, at.z);
    }
    if (due(s.t_track, 5000)) mk_dbg("[P1TRACK] t %u player 1 at %.1f %.1f %.1f\n", now(), d(at.x), d(at.y), d(at.z));
}

void coop_test_park() {
    const int32_t after = ms_switch("MK_COOP_TESTPARK");
    const uint32_t p = player1();
    diag_slot& s = s_d;
    if (after < 0 || !present(p) || s.st >= 3) return;
    const int64_t el = since_take_over();
    if (el < after) return;
    // Moves everything this test treats as player 1's place: the position with its copies, the
    // pathmap index, the fall position and, where the brain lies in guest memory, the brain's
    // position.
    auto park_write = [&](float x, float y, float z, uint32_t index) {
        write_position(p, x, y, z);
        wr32(p + kPathmapIndex, index);
        wrf(p + kFallPos, x);
        wrf(p + kFallPos + 4, y);
        wrf(p + kFallPos + 8, z);
        if (const uint32_t brain = rd32(p + kBrain); fixes::guest_ram(brain)) {
            wrf(brain + kBrainPos, x);
            wrf(brain + kBrainPos + 4, y);
            wrf(brain + kBrainPos + 8, z);
        }
    };
    // The spot and index are saved before the first park_write; afterwards they would be the
    // parked values.
    if (s.st == 0) {
        s.sv[0] = rdf(p + kX);
        s.sv[1] = rdf(p + kY);
        s.sv[2] = rdf(p + kZ);
        s.spm = rd32(p + kPathmapIndex);
        s.park_t = now() | 1u;
        s.st = 1;
        mk_dbg("[COOP2] test: player 1 parked off the map\n");
    }
    const uint32_t age = coop_age(now(), s.park_t);
    if (age < 6000) {
        // Written again at each call for six seconds, so a position stored in between does not
        // last. From the saved spot he goes 20 units along x and y and 32 down, and the pathmap
        // logs show his index as -1.
        park_write(s.sv[0] + 20.0f, s.sv[1] + 20.0f, s.sv[2] - 32.0f, 0xFFFFFFFFu);
    } else if (age < 6100) {
        // The return is repeated for 100 ms in the same way, and the stage change limits the
        // message to one.
        park_write(s.sv[0], s.sv[1], s.sv[2], s.spm);
        if (s.st == 1) mk_dbg("[COOP2] test: player 1 back\n");
        s.st = 2;
    } else {
        // If no call fell between 6000 and 6100 ms, for instance after a long frame, the stage is
        // still 1 and he is put back here, so he is not left parked.
        if (s.st == 1) {
            park_write(s.sv[0], s.sv[1], s.sv[2], s.spm);
            mk_dbg("[COOP2] test: player 1 back\n");
        }
        s.st = 3;
    }
}

// --- phase 17 ----------------------------------------------------------------------------------------------------

namespace {

// Every mapped word pair of guest memory within `radius` of (x, y), at most
// `most`: guest RAM from 0x0018B000, then the contiguous window to its end.
int scan_memory(float x, float y, float radius, int most) {
    int n = 0;
    const auto span = [&](uint32_t from, uint32_t last_word) {
        for (uint64_t page = from; page <= last_word && n < most; page += 0x1000) {
            // Unmapped pages are skipped whole. The scan starts on a page boundary, so each step
            // covers exactly one page.
            if (!fixes::readable(static_cast<uint32_t>(page))) continue;
            // A pair's second word on the next page is read only when that page is there.
            const uint64_t next = page + 0x1000;
            const bool next_ok = next <= last_word && fixes::readable(static_cast<uint32_t>(next));
            for (uint64_t at = page; at < next && at + 4 <= last_word && n < most; at += 4) {
                // Only the page's last word has its partner on the next page; that pair is left
                // out when the next page is missing.
                if (at + 4 >= next && !next_ok) break;
                const uint32_t w = static_cast<uint32_t>(at);
                const float a = rdf(w), b = rdf(w + 4);
                const float dx = a - x, dy = b - y;
                // The negated test also rejects NaN, which a plain "greater than" would let
                // through.
                if (!(dx * dx + dy * dy <= radius * radius)) continue;
                mk_dbg("[GOALSCAN] %08X: %.2f %.2f\n", w, d(a), d(b));
                n++;
            }
        }
    };
    span(0x0018B000u, 0x03FFFFFCu);
    span(0x80000000u, window_last_word());
    return n;
}

}  // namespace

void coop_goal_scan() {
    const char* text = sw("MK_COOP_GOALSCAN");
    const uint32_t p = player1();
    if (!text || !present(p) || rd32(fixes::kScreenId) != 6 || mk_in_scene()) return;
    char* end;
    const float gx = std::strtof(text, &end);
    // One separator is skipped: "12.5,40" gives 12.5 and 40. With a single number y is 0.
    const float gy = *end ? std::strtof(end + 1, nullptr) : 0.0f;
    diag_slot& s = s_d;
    const int64_t el = since_take_over();
    if (!s.done) {
        // Before the take-over the elapsed time is -1, so this waits there too.
        if (el < 2000) return;
        s.done = 1;
        const int n = scan_memory(gx, gy, 1.5f, 60);
        mk_dbg("[GOALSCAN] t %u memory scanned for %.1f %.1f: %d found\n", now(), d(gx), d(gy), n);
        // Starts the interval for the short scans, so the first of them comes a second after the
        // full one.
        s.t_goal = now() | 1u;
        return;
    }
    if (!due(s.t_goal, 1000)) return;
    // The repeated scan covers player 1's first 5120 bytes and the first 1024 of each mapped
    // object they point to. If his 5120 bytes are not all mapped it finds nothing and the "nothing
    // near" line is written.
    const int n = pairs_near_deep(p, 5120, 1024, gx, gy, 1.0f, 24, [&](uint32_t via, uint32_t at, float a, float b) {
        if (via)
            mk_dbg("[GOALSCAN] t %u player 1 +%X -> %08X: %.2f %.2f\n", now(), via - 1, at, d(a), d(b));
        else
            mk_dbg("[GOALSCAN] t %u player 1 +%X: %.2f %.2f\n", now(), at - p, d(a), d(b));
    });
    if (!n)
        mk_dbg("[GOALSCAN] t %u nothing near %.1f %.1f (player 1 at %.1f %.1f)\n", now(), d(gx), d(gy),
               d(rdf(p + kX)), d(rdf(p + kY)));
}

void coop_p1_trace() {
    const uint32_t p = player1();
    if (!on("MK_COOP_P1TRACE") || !present(p)) return;
    diag_slot& s = s_d;
    // A changed player 1 skips due(), so the time is stamped by hand below; otherwise a second
    // line could follow at once.
    if (p == s.trace_p1 && !due(s.t_trace, 250)) return;
    s.trace_p1 = p;
    s.t_trace = now() | 1u;
    const uint32_t c = coop_p2;
    mk_dbg("[P1TRACE] t %u player 1 %08X at %.1f %.1f %.1f, %s%s, pathmap %d, player 2 at %.1f %.1f %.1f\n", now(), p,
           d(rdf(p + kX)), d(rdf(p + kY)), d(rdf(p + kZ)), mk_in_scene() ? "cutscene" : "play",
           xbox_MoviePlaying() ? " movie" : "", static_cast<int>(rd32(p + kPathmapIndex)),
           d(present(c) ? rdf(c + kX) : 0), d(present(c) ? rdf(c + kY) : 0), d(present(c) ? rdf(c + kZ) : 0));
}

// --- phase 19 ----------------------------------------------------------------------------------------------------------

void coop_after_write_log() {
    const uint32_t c = coop_p2;
    coop_place_record& s = coop_place_state;
    if (s.after <= 0 || !present(c)) return;
    // coop_place_probe tests the value left by this count, so this function has to run first in
    // the step.
    s.after -= 1;
    mk_dbg("[COOP2] place: next frame reads %.2f %.2f %.2f (+90: %.2f %.2f)\n", d(rdf(c + kX)), d(rdf(c + kY)),
           d(rdf(c + kZ)), d(rdf(c + kCopy90)), d(rdf(c + kCopy90 + 4)));
}

void coop_place_probe() {
    const uint32_t c = coop_p2;
    const coop_place_record& s = coop_place_state;
    // The call right after a write: the after-write line just counted 2 down to 1.
    if (!on("MK_COOP_PLACEPROBE") || !present(c) || s.after != 1 || s_d.n_probe >= 4) return;
    const float x = rdf(c + kX), y = rdf(c + kY);
    // The sum of the x and y distances, not the straight line: 3 off in x and 3 in y is 6 and is
    // probed, though it is only 4.2 units away.
    if (!(std::fabs(x - s.place_x) + std::fabs(y - s.place_y) > 5.0f)) return;
    s_d.n_probe++;
    mk_dbg("[PLACEPROBE] player 2 at %.2f %.2f, not at the target %.2f %.2f: words near him\n", d(x), d(y),
           d(s.place_x), d(s.place_y));
    pairs_near_deep(c, 5120, 1024, x, y, 3.0f, 64, [&](uint32_t via, uint32_t at, float a, float b) {
        if (via)
            mk_dbg("[PLACEPROBE] +%X -> %08X: %.2f %.2f\n", via - 1, at, d(a), d(b));
        else
            mk_dbg("[PLACEPROBE] +%X: %.2f %.2f\n", at - c, d(a), d(b));
    });
}

// --- phase 21 ------------------------------------------------------------------------------------------------------------

namespace {

// A one-shot test of the slot: its time after the take-over has come.
bool test_due(const char* name, int& done) {
    // Callers test both() before this, because a true result marks the test as done; in the other
    // order a missing player would use up its single run.
    const int32_t after = ms_switch(name);
    if (after < 0 || done) return false;
    // The -1 before the take-over is below any accepted time, so no test runs early.
    if (since_take_over() < after) return false;
    done = 1;
    return true;
}

}  // namespace

void coop_test_far() {
    uint32_t p, c;
    if (!both(&p, &c) || !test_due("MK_COOP_TESTFAR", s_d.moved)) return;
    // Only x is taken from player 1. The extra player keeps his own y and z, so the real gap is
    // 100 or more.
    const float x = rdf(p + kX) + 100.0f, y = rdf(c + kY), z = rdf(c + kZ);
    write_position(c, x, y, z);
    mk_dbg("[COOP2] test: player %d put 100 units off player 1 (%.1f %.1f %.1f)\n", coop_slot_cur + 2, d(x), d(y),
           d(z));
}

void coop_test_drop() {
    uint32_t p, c;
    if (!both(&p, &c) || !test_due("MK_COOP_TESTDROP", s_d.dropped)) return;
    const float z = rdf(c + kZ);
    // The spot in the plane is fixed and his height is kept, so where he ends up depends on the
    // level loaded.
    write_position(c, -70.0f, -7.0f, z);
    mk_dbg("[COOP2] test: player %d dropped at -70.0 -7.0 %.1f\n", coop_slot_cur + 2, d(z));
}

void coop_test_void() {
    uint32_t p, c;
    if (!both(&p, &c) || !test_due("MK_COOP_TESTVOID", s_d.put)) return;
    const float x = rdf(p + kX) + 250.0f, y = rdf(c + kY), z = rdf(p + kZ) - 200.0f;
    write_position(c, x, y, z);
    // Starts the under-the-level timer along with the move, since that timer is what holds the
    // catch-up.
    coop_place_state.void_t = now() | 1u;
    mk_dbg("[COOP2] test: player %d put under the level at %.1f %.1f %.1f\n", coop_slot_cur + 2, d(x), d(y), d(z));
}

bool coop_goto_hold() {
    const int32_t hold = ms_switch("MK_COOP_P2GOTOHOLD");
    // Without the switch the hold is -1 and the result false; the same goes for 0, and for a go-to
    // time of 0, which means there was no move.
    return coop_goto_t && hold > 0 && coop_age(now(), coop_goto_t) < static_cast<uint32_t>(hold);
}

void coop_place_diag_reset_for_tests() {
    // The slots' own records are left alone. They must be started over as well: a slot that kept
    // its point count would play the zeroed track and put player 1 at 0, 0, 0.
    coop_goto_t = 0;
    s_words_t = 0;
    std::memset(s_words_prev, 0, sizeof s_words_prev);
    std::memset(s_track, 0, sizeof s_track);
}
