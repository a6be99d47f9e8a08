// Start spots for a versus arena (the start-spot group of vs_geometry.h).
// Every pathmap walk goes over the 256-entry table in order and reads only
// usable pathmaps; every field read through a pointer from game data is read
// only when its whole span is mapped.
#include "mods/versus/vs_geometry.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/pathmap_record.h"
#include "mods/coop_combat/pathmaps.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kLevelWord = 0x001BB2A4, kWorldWord = 0x003C35A0;
// The pathmap's upper corner and its height range. The lower corner in the plane has no offset
// here because the grid origin serves as minimum x and y, as bounds_hold and vs_floor use it.
constexpr uint32_t kMinZ = 0x50, kMaxX = 0x58, kMaxY = 0x5C, kMaxZ = 0x60;
constexpr int kBuffer = 1024;  // points of every search's own buffer
// kRecBytes ends right after the three position floats (0x28 + 12 = 0x34), so one span check in
// vs_level_point covers both the name and the position.
constexpr uint32_t kRecName = 8, kRecPos = 0x28, kRecBytes = 0x34;
constexpr uint32_t kPos = 0xF0;

int level() { return static_cast<int32_t>(rd32(kLevelWord)); }
bool on(const char* name) { return mk_getenv(name) != nullptr; }
double d(float v) { return static_cast<double>(v); }

// The pathmap of table entry i when it is usable, else 0.
uint32_t pathmap(uint32_t i) { return vs_pm_usable(static_cast<int>(i)) ? rd32(PathMap::kTable + 4 * i) : 0; }

// The usable pathmaps in table order, listed once by the outermost search
// and walked by every probe it makes: a search writes no guest memory, so
// the table does not change under it, and the usable test is the costly
// part of every walk.
struct PathmapList {
    // How many Pathmaps objects are alive. The list is filled only on the step from 0 to 1 and
    // holds until the count is back at 0.
    int depth;
    uint32_t n;
    // The table index is kept beside each pointer because unusable entries are skipped, so
    // position k in the list is not the table index.
    uint32_t index[PathMap::kAreas], map[PathMap::kAreas];
};
PathmapList g_pathmaps;  // not per player

// A scope guard over g_pathmaps. A search holds one for its whole run, and the probes it calls
// declare their own, which then cost only a counter step instead of 256 usable tests.
class Pathmaps {
public:
    Pathmaps() {
        // A nested guard leaves here and shares the outer search's list; refilling it would reset
        // n under the outer loop.
        if (g_pathmaps.depth++ > 0) return;
        g_pathmaps.n = 0;
        for (uint32_t i = 0; i < PathMap::kAreas; i++) {
            const uint32_t m = pathmap(i);
            if (m == 0) continue;
            g_pathmaps.index[g_pathmaps.n] = i;
            g_pathmaps.map[g_pathmaps.n++] = m;
        }
    }
    ~Pathmaps() { g_pathmaps.depth--; }
    // A copy would lower depth in its destructor without having raised it, and the count would no
    // longer match the guards alive.
    Pathmaps(const Pathmaps&) = delete;
    Pathmaps& operator=(const Pathmaps&) = delete;
    uint32_t size() const { return g_pathmaps.n; }
    uint32_t index(uint32_t k) const { return g_pathmaps.index[k]; }
    uint32_t map(uint32_t k) const { return g_pathmaps.map[k]; }
};

// The cell of (x, y) in pathmap `m`: 1 and cx, cy when inside the grid.
bool cell_of(uint32_t m, float x, float y, int* cx, int* cy) {
    // Cell size, width and height are signed integers in guest memory, while the origin is a
    // float, so these three are converted before the division and the range test.
    const float size = static_cast<float>(static_cast<int32_t>(rd32(m + PathMap::kCellSize)));
    const float fx = std::floor((x - rdf(m + PathMap::kOriginX)) / size);
    const float fy = std::floor((y - rdf(m + PathMap::kOriginY)) / size);
    const float w = static_cast<float>(static_cast<int32_t>(rd32(m + PathMap::kWidth)));
    const float h = static_cast<float>(static_cast<int32_t>(rd32(m + PathMap::kHeight)));
    // The range is tested on floats, before the casts, so a huge coordinate can't overflow the
    // int. The negated form also turns NaN away, since every comparison with it is false. cx and
    // cy stay unwritten on false.
    if (!(fx >= 0.0f && fx < w && fy >= 0.0f && fy < h)) return false;
    *cx = static_cast<int>(fx);
    *cy = static_cast<int>(fy);
    return true;
}

// The cell coordinates of (x, y) for the line walk, held to a range that
// keeps an outside point outside without overflowing.
int line_coord(float v, float origin, float size) {
    // With origin 100 and size 2, v = 95 gives floor(-2.5) = -3, which is held to -1, and v = 105
    // gives cell 2. NaN also ends up as -1 through the negated test.
    const float f = std::floor((v - origin) / size);
    if (!(f >= -1.0f)) return -1;
    return f > 8192.0f ? 8192 : static_cast<int>(f);
}

// Cells lie row by row, at cx + cy * width. Nothing is checked here, so cx and cy must come from a
// cell_of call on the same pathmap that returned true.
uint8_t cell_byte(uint32_t m, int cx, int cy) {
    const uint32_t w = rd32(m + PathMap::kWidth);
    return rd8(rd32(m + PathMap::kCells) + static_cast<uint32_t>(cx) + static_cast<uint32_t>(cy) * w);
}
// Bit 2 set means blocked; the other bits play no part in this test.
bool full_walkable(uint8_t byte) { return (byte & 4u) == 0; }

// Both edges count as inside, unlike in cell_of, where the far edge of the grid is already
// outside. vs_pm_walk_at therefore asks both.
bool bounds_hold(uint32_t m, float x, float y) {
    return rdf(m + PathMap::kOriginX) <= x && x <= rdf(m + kMaxX) && rdf(m + PathMap::kOriginY) <= y &&
           y <= rdf(m + kMaxY);
}

// The fallback stands in only for an unset variable: a set one that holds no number gives 0, as
// atof does.
float env_float(const char* name, float fallback) {
    const char* v = mk_getenv(name);
    return v ? static_cast<float>(std::atof(v)) : fallback;
}

// h(seed) = v ^ (v >> 13), v = seed * 1103515245 + 12345.
uint32_t seed_hash(uint32_t seed) {
    // Unsigned arithmetic wraps by definition, so the same seed gives the same value everywhere.
    // Seed 0 gives v = 12345, v >> 13 = 1 and the hash 12344; among 10 candidates that picks index
    // 4.
    const uint32_t v = seed * 1103515245u + 12345u;
    return v ^ (v >> 13);
}

// The current level's entries of the record-key table.
int reckey_begin() { return coop_reckey_lv0 < 0 ? 0 : coop_reckey_lv0; }
// The entry count is capped at kCoopRecKeys and a negative start becomes 0, so loops from begin to
// end keep their index within 0 and kCoopRecKeys. A start at or past the end simply yields no
// entries.
int reckey_end() { return coop_nreckey > kCoopRecKeys ? kCoopRecKeys : coop_nreckey; }

// The record's name: the printable characters at +8, at most 15.
void record_name(uint32_t record, char* name) {
    // The caller must have checked that the record is readable and must pass 16 bytes: up to 15
    // characters and the terminator. A zero byte ends the name too, as it is below 0x20.
    int n = 0;
    while (n < 15) {
        const uint8_t c = rd8(record + kRecName + static_cast<uint32_t>(n));
        if (c < 0x20 || c > 0x7E) break;
        name[n++] = static_cast<char>(c);
    }
    name[n] = 0;
}

bool begins(const char* text, const char* head) { return std::strncmp(text, head, std::strlen(head)) == 0; }

void put(float* items, int i, float x, float y, float z) {
    items[3 * i] = x;
    items[3 * i + 1] = y;
    items[3 * i + 2] = z;
}

// A level point the spot searches may use: on walkable ground and fair.
bool usable_point(uint32_t record, float* p) {
    // The order matters: vs_level_point fills p only when it succeeds, and the two later tests
    // read p.
    return vs_level_point(record, p) && vs_union_walk(p[0], p[1]) == 1 && vs_spot_ok(p[0], p[1], p[2]);
}

// The walk test and fair-place test of the candidates with strict extras.
bool strict_ok(const float* p) {
    // vs_clearance returns even steps only, so a limit of 5 really asks for the ring at 6 to be
    // open. The second test runs straight down through the point, from 3 above it to 11 below, and
    // accepts only a vs_los result of 0.
    if (on("MK_VS_ANYSTART")) return true;
    return vs_clearance(p[0], p[1]) >= 5.0f && vs_los(p[0], p[1], p[2] + 3.0f, p[0], p[1], p[2] - 11.0f) == 0;
}

// The candidate nearest (px, py) in the plane, the first of equals.
int nearest(const float* items, int n, float px, float py) {
    // The result is a valid index only for n of at least 1; an empty list also gives 0, so the
    // caller has to rule that out first.
    int best = 0;
    float best_d = 0.0f;
    for (int i = 0; i < n; i++) {
        const float dx = items[3 * i] - px, dy = items[3 * i + 1] - py;
        const float dd = dx * dx + dy * dy;
        if (i == 0 || dd < best_d) best = i, best_d = dd;
    }
    return best;
}

// Among n points, the one at distance d from (x, y) with rmin <= d <= rmax
// nearest want (the first of equals); -1 when none.
int nearest_distance(const float* items, int n, float x, float y, float rmin, float want, float rmax) {
    int best = -1;
    float best_gap = 0.0f;
    for (int i = 0; i < n; i++) {
        const float dx = items[3 * i] - x, dy = items[3 * i + 1] - y;
        const float dist = std::sqrt(dx * dx + dy * dy);
        // Both limits are inclusive, and the negated form drops a NaN distance.
        if (!(rmin <= dist && dist <= rmax)) continue;
        const float gap = std::fabs(dist - want);
        if (best < 0 || gap < best_gap) best = i, best_gap = gap;
    }
    return best;
}

// The character of co-op slot s when present: the live slot's coop_p2 or
// the one its saved state keeps.
uint32_t slot_char(int s) {
    // Starts at 0 so that a peek that writes nothing reads as "no character", which char_pos then
    // has to turn down through its span check.
    uint32_t c = 0;
    coop_slot_peek(s, &coop_p2, &c, sizeof c);
    return c;
}
bool char_pos(uint32_t c, float* p) {
    // The 12 bytes are the three floats x, y and z. On false p is untouched, so a caller may use
    // it only after a true result.
    if (!coop_read_ok(c, kPos, 12)) return false;
    for (uint32_t i = 0; i < 3; i++) p[i] = rdf(c + kPos + 4 * i);
    return true;
}

// Each search's own buffer.
float g_random_buf[3 * kBuffer];     // not per player
// Each search fills its own buffer, because one may fall through to another: mk_vs_random_good
// hands over to mk_vs_random_spot, which collects afresh in g_random_buf. They are shared statics,
// so a search must not run twice at the same time.
float g_good_buf[3 * kBuffer];       // not per player
float g_from_good_buf[3 * kBuffer];  // not per player
float g_ffa_buf[3 * kBuffer];        // not per player

}  // namespace

// Gives 1 when at least one pathmap has a walkable cell at the point, 0 when grids cover it but
// all of them block it, and -1 when no grid covers it. Pathmaps may overlap, so a blocked cell
// does not end the walk, while a walkable one does.
int vs_union_walk(float x, float y) {
    int result = -1;
    const Pathmaps maps;
    for (uint32_t k = 0; k < maps.size(); k++) {
        const uint32_t m = maps.map(k);
        int cx, cy;
        if (!cell_of(m, x, y, &cx, &cy)) continue;
        if (full_walkable(cell_byte(m, cx, cy))) return 1;
        result = 0;
    }
    return result;
}

// Stricter than vs_union_walk: one blocking pathmap among those covering the point is enough for
// 0. A point outside all of them gives 0 as well. On 1, index receives the first covering table
// entry; it may be null and is left alone on 0.
int vs_pm_walk_at(float x, float y, int* index) {
    int first = -1;
    const Pathmaps maps;
    for (uint32_t k = 0; k < maps.size(); k++) {
        const uint32_t m = maps.map(k), i = maps.index(k);
        int cx, cy;
        if (!bounds_hold(m, x, y) || !cell_of(m, x, y, &cx, &cy)) continue;
        const uint32_t w = rd32(m + PathMap::kWidth);
        // The cell number is cut to 16 bits before both lookups, so cell 65540 reads entry 4.
        const uint32_t cell = (static_cast<uint32_t>(cx) + static_cast<uint32_t>(cy) * w) & 0xFFFFu;
        // A non-zero class in the override table wins over the pathmap's own cell. That table is
        // indexed by cell number alone, so one entry applies to each pathmap that has a cell of
        // that number.
        uint32_t cls = (rd8(PathMap::kOverride + cell) >> 2) & 3u;
        if (cls == 0) cls = (rd8(rd32(m + PathMap::kCells) + cell) >> 2) & 3u;
        // The low bit of the class is bit 2 of the byte, the same one full_walkable tests. Classes
        // 1 and 3 block and class 2 passes, so an override of class 2 opens a cell whose own byte
        // blocks it.
        if (cls & 1u) return 0;
        if (first < 0) first = static_cast<int>(i);
    }
    if (first < 0) return 0;
    if (index) *index = first;
    return 1;
}

// Grows rings of radius 2, 4 and so on to 12 around the point and returns the last one whose 12
// samples were all walkable. If the ring at 6 has a blocked or uncovered sample the result is 4;
// if the first ring fails it is 0. The centre itself is not tested.
float vs_clearance(float x, float y) {
    const Pathmaps maps;
    float open = 0.0f;
    for (int r = 2; r <= 12; r += 2) {
        const float radius = static_cast<float>(r);
        for (int a = 0; a < 12; a++) {
            // Steps of 30 degrees, in radians.
            const float angle = static_cast<float>(a) * 0.5235987755982988f;
            if (vs_union_walk(x + radius * rc_cosf(angle), y + radius * rc_sinf(angle)) != 1) return open;
        }
        open = radius;
    }
    return open;
}

// The lowest bottom among the pathmaps whose box, widened by 4, holds the point, less 12. Only
// when none holds it does the lowest bottom of all pathmaps count. With bottoms 10 and -5 and the
// point near the first alone, the result is 10 - 12 = -2.
float vs_floor(float x, float y) {
    constexpr float kWiden = 4.0f, kBelow = 12.0f;
    // The two flags mark whether a minimum has been set yet, so the starting 0 never competes with
    // real bottoms above it.
    bool any = false, holding = false;
    float lowest_all = 0.0f, lowest_holding = 0.0f;
    const Pathmaps maps;
    for (uint32_t k = 0; k < maps.size(); k++) {
        const uint32_t m = maps.map(k);
        const float bottom = rdf(m + kMinZ);
        if (!any || bottom < lowest_all) lowest_all = bottom;
        any = true;
        const bool inside = x >= rdf(m + PathMap::kOriginX) - kWiden && x <= rdf(m + kMaxX) + kWiden &&
                            y >= rdf(m + PathMap::kOriginY) - kWiden && y <= rdf(m + kMaxY) + kWiden;
        if (inside && (!holding || bottom < lowest_holding)) lowest_holding = bottom;
        holding = holding || inside;
    }
    if (holding) return lowest_holding - kBelow;
    if (any) return lowest_all - kBelow;
    return -1012.0f;
}

// Runs from general to particular: walkable ground at a fitting height, the limits of single
// levels, open space around the point, and last the world's area boxes. The first test that fails
// gives 0. Missing or odd area data counts in the point's favour.
int vs_spot_ok(float x, float y, float z) {
    const bool log = on("MK_VS_SPOTLOG");
    const float up = env_float("MK_VS_SPOTUP", 16.0f);
    bool ground = false;
    const Pathmaps maps;
    for (uint32_t k = 0; k < maps.size() && !ground; k++) {
        const uint32_t m = maps.map(k), i = maps.index(k);
        int cx, cy;
        if (!cell_of(m, x, y, &cx, &cy)) continue;
        const uint8_t byte = cell_byte(m, cx, cy);
        const float bottom = rdf(m + kMinZ);
        if (log)
            mk_dbg("[VSSPOT]   pathmap %u cell %d,%d state %d z %.1f..%.1f\n", i, cx, cy, (byte >> 2) & 3,
                   d(bottom), d(rdf(m + kMaxZ)));
        // The height must lie from 6 below the pathmap's bottom to `up` above it: with a bottom of
        // 10 and the default 16, z from 4 to 26 passes. This keeps a point from counting as
        // grounded by a pathmap on another storey.
        ground = full_walkable(byte) && bottom - 6.0f <= z && z <= bottom + up;
    }
    if (!ground) return 0;
    const int lv = level();
    if (lv == 6 && !on("MK_VS_HARROWMARKANY") && !(-156.0f <= x && x <= -7.0f && -317.0f <= y && y <= -212.0f))
        return 0;
    const char* clear = mk_getenv("MK_VS_CLEAR");
    // MK_VS_CLEAR replaces the limit on every level, and 0 switches the test off. Without it only
    // level 6 asks for open ground, out to the ring at 8.
    const float need = clear ? static_cast<float>(std::atof(clear)) : lv == 6 ? 8.0f : 0.0f;
    if (need > 0.0f) {
        const float open = vs_clearance(x, y);
        if (open < need) {
            if (log) mk_dbg("[VSSPOT]   %.1f %.1f: open ground %.0f, under %.0f\n", d(x), d(y), d(open), d(need));
            return 0;
        }
    }
    // Leaves out a strip across level 0; both edges of the strip are still allowed.
    if (lv == 0 && !on("MK_VS_CINDERANY") && -193.0f < y && y < -180.0f) return 0;
    if (lv == 3 && !on("MK_VS_HOLLIKANY") && (y < -30.0f || z > 4.0f)) return 0;
    const uint32_t world = rd32(kWorldWord);
    if (!coop_read_ok(world, 0x10, 4)) return 1;
    const int32_t count = static_cast<int32_t>(rd32(world + 0x10));
    // The count comes from guest memory, so it is bounded before it sizes the span check and the
    // loop. A count outside 1 to 64 accepts the point instead of rejecting every start.
    if (count < 1 || count > 64 || !coop_read_ok(world, 0x100, 4 * static_cast<uint32_t>(count))) return 1;
    bool any = false;
    for (int32_t a = 0; a < count; a++) {
        const uint32_t area = rd32(world + 0x100 + 4 * static_cast<uint32_t>(a));
        // The 0x1C bytes from 0x10 reach to the end of z1 at 0x28, so all six floats below are
        // covered by this one check.
        if (area < 0x00010020u || area > 0x8800001Fu || !coop_read_ok(area, 0x10, 0x1C)) continue;
        const float x0 = rdf(area + 0x10), y0 = rdf(area + 0x14), z0 = rdf(area + 0x18);
        const float x1 = rdf(area + 0x20), y1 = rdf(area + 0x24), z1 = rdf(area + 0x28);
        // A box with its x limits reversed or NaN is skipped before `any` is set, so a world
        // holding only such boxes does not reject the point.
        if (!(x1 >= x0)) continue;
        any = true;
        // One box is enough, widened by 2 in the plane and by 4 in height.
        if (x0 - 2.0f <= x && x <= x1 + 2.0f && y0 - 2.0f <= y && y <= y1 + 2.0f && z0 - 4.0f <= z && z <= z1 + 4.0f)
            return 1;
    }
    // Rejects only when at least one proper box was seen and none held the point.
    return any ? 0 : 1;
}

// Accepts a record by the beginning of its name and a plausible position. xyz is written only on
// success, so a caller's earlier value survives a rejected record.
int vs_level_point(uint32_t record, float* xyz) {
    if (record < 0x00010000u || !coop_read_ok(record, 0, kRecBytes)) return 0;
    char name[16];
    record_name(record, name);
    if (!begins(name, "WaypointObj") && !begins(name, "spawnerObj") && !begins(name, "BattlePoint") &&
        !begins(name, "Enemy_Waypoint"))
        return 0;
    float p[3];
    for (uint32_t i = 0; i < 3; i++) {
        p[i] = rdf(record + kRecPos + 4 * i);
        // Tested before anything computes with the position: NaN and coordinates beyond 5000
        // either way mark the record as unusable.
        if (std::isnan(p[i]) || std::fabs(p[i]) > 5000.0f) return 0;
    }
    // A position at exactly x = 0 and y = 0 is turned down whatever its z.
    if (p[0] == 0.0f && p[1] == 0.0f) return 0;
    for (int i = 0; i < 3; i++) xyz[i] = p[i];
    return 1;
}

// Adds up to 18 * 13 = 234 points, 8 apart, on level 6. x runs from -152 to -16 and y from -312 to
// -216, inside the rectangle vs_spot_ok demands there; if one of the two ranges changes, the other
// has to follow.
int vs_grid_spots(float* items, int max) {
    if (level() != 6 || on("MK_VS_HARROWMARKANY") || on("MK_VS_NOGRIDSPOTS")) return 0;
    const Pathmaps maps;
    int n = 0;
    for (int col = 0; col < 18 && n < max; col++) {
        const float x = -152.0f + 8.0f * static_cast<float>(col);
        for (int row = 0; row < 13 && n < max; row++) {
            const float y = -312.0f + 8.0f * static_cast<float>(row);
            if (vs_union_walk(x, y) != 1) continue;
            bool have = false;
            float height = 0.0f;
            // The height is 1 above the bottom of the first pathmap in table order whose bounds
            // hold the point. That need not be the one with the walkable cell, so vs_spot_ok still
            // has to judge the height.
            for (uint32_t k = 0; k < maps.size() && !have; k++) {
                const uint32_t m = maps.map(k);
                if (!bounds_hold(m, x, y)) continue;
                have = true;
                height = 1.0f + rdf(m + kMinZ);
            }
            // Drops a NaN or absurdly large height before it reaches the candidate list.
            if (!have || !(height <= 1e8f)) continue;
            if (vs_spot_ok(x, y, height)) put(items, n++, x, y, height);
        }
    }
    if (on("MK_VS_SPOTLOG")) mk_dbg("[VSSPOT] %d points of ours on the start's field\n", n);
    return n;
}

// Fills items with x, y, z triples, so it must have room for 3 * max floats, and returns the
// number of points. Level points come first in table order, then the grid points, which do not
// pass through strict_ok even when strict is set.
int mk_vs_spot_cands(float* items, int max, int strict) {
    const Pathmaps maps;
    int n = 0;
    for (int e = reckey_begin(); e < reckey_end() && n < max; e++) {
        float p[3];
        if (!usable_point(coop_reckey[e].record, p)) continue;
        if (strict && !strict_ok(p)) continue;
        put(items, n++, p[0], p[1], p[2]);
    }
    if (n < max) n += vs_grid_spots(items + 3 * n, max - n);
    return n;
}

// Collects the level's candidates and picks one by the hash of the seed; equal seeds give equal
// starts as long as the candidate list is the same. Returns 0 and leaves out alone when there are
// no candidates.
int mk_vs_random_spot(float* out, uint32_t seed) {
    const Pathmaps maps;
    float* items = g_random_buf;
    const bool log = on("MK_VS_SPOTLOG"), any = on("MK_VS_ANYSPOT");
    int n = 0;
    for (int e = reckey_begin(); e < reckey_end() && n < kBuffer; e++) {
        const uint32_t record = coop_reckey[e].record;
        float p[3];
        // These are the tests of usable_point, taken apart so that a point vs_spot_ok refuses can
        // still be logged or, with MK_VS_ANYSPOT, kept.
        if (!vs_level_point(record, p) || vs_union_walk(p[0], p[1]) != 1) continue;
        const int ok = vs_spot_ok(p[0], p[1], p[2]);
        if (log) {
            char name[16];
            record_name(record, name);
            mk_dbg("[VSSPOT] %s %.1f %.1f %.1f %s\n", name, d(p[0]), d(p[1]), d(p[2]), ok ? "ok" : "left out");
        }
        if (ok || any) put(items, n++, p[0], p[1], p[2]);
    }
    n += vs_grid_spots(items + 3 * n, kBuffer - n);
    if (n == 0) return 0;
    int pick = static_cast<int>(seed_hash(seed) % static_cast<uint32_t>(n));
    // From here each override replaces the pick before it: the nearest point to given coordinates,
    // then a given index, then mk_vs_spot_force, which has the last word.
    if (const char* at = mk_getenv("MK_VS_SPOTPICK")) {
        float px = 0.0f, py = 0.0f;
        std::sscanf(at, "%f,%f", &px, &py);
        pick = nearest(items, n, px, py);
    }
    if (const char* k = mk_getenv("MK_VS_SPOTIDX")) {
        const int v = std::atoi(k);
        // A negative index becomes 0 and a large one wraps: 12 among 10 candidates gives 2.
        pick = (v < 0 ? 0 : v) % n;
    }
    if (mk_vs_spot_force >= 0) pick = mk_vs_spot_force % n;
    for (int i = 0; i < 3; i++) out[i] = items[3 * pick + i];
    mk_dbg("[VS] a random start: %d of the level's points, this match's at %.1f %.1f %.1f\n", n, d(out[0]),
           d(out[1]), d(out[2]));
    return 1;
}

int mk_vs_random_good(float* out, uint32_t seed) {
    const int n = mk_vs_spot_cands(g_good_buf, kBuffer, 1);
    // The overrides are handled only in mk_vs_random_spot and index its wider list, so any of them
    // skips the strict list, as does an empty one.
    if (n <= 0 || on("MK_VS_SPOTIDX") || on("MK_VS_SPOTPICK") || mk_vs_spot_force >= 0)
        return mk_vs_random_spot(out, seed);
    const int pick = static_cast<int>(seed_hash(seed) % static_cast<uint32_t>(n));
    for (int i = 0; i < 3; i++) out[i] = g_good_buf[3 * pick + i];
    mk_dbg("[VS] a random start: %d good starts of the level's points, this match's at %.1f %.1f %.1f\n", n,
           d(out[0]), d(out[1]), d(out[2]));
    return 1;
}

// Looks for the level point whose distance from (x, y) lies within rmin to rmax and comes nearest
// to want. For a want of 30, a point at 33 beats one at 26. It keeps only the best so far, so it
// needs no buffer, and it does not consider the grid points.
int mk_vs_spot_from(float x, float y, float rmin, float want, float rmax, float* out) {
    const Pathmaps maps;
    bool found = false;
    float best_gap = 0.0f;
    for (int e = reckey_begin(); e < reckey_end(); e++) {
        float p[3];
        if (!usable_point(coop_reckey[e].record, p)) continue;
        // Called with a single point, nearest_distance serves as the range test.
        if (nearest_distance(p, 1, x, y, rmin, want, rmax) < 0) continue;
        const float dx = p[0] - x, dy = p[1] - y;
        const float gap = std::fabs(std::sqrt(dx * dx + dy * dy) - want);
        if (found && !(gap < best_gap)) continue;
        found = true;
        best_gap = gap;
        for (int i = 0; i < 3; i++) out[i] = p[i];
    }
    return found ? 1 : 0;
}

int mk_vs_spot_from_good(float x, float y, float rmin, float want, float rmax, float* out) {
    const int n = mk_vs_spot_cands(g_from_good_buf, kBuffer, 1);
    const int best = nearest_distance(g_from_good_buf, n, x, y, rmin, want, rmax);
    // Reached also with an empty strict list, since nearest_distance then returns -1. The second
    // search drops the strict extras but keeps the distance limits.
    if (best < 0) return mk_vs_spot_from(x, y, rmin, want, rmax, out);
    for (int i = 0; i < 3; i++) out[i] = g_from_good_buf[3 * best + i];
    return 1;
}

// Finds a place about dist away from (x, y) in direction (dx, dy) that a straight walk on the
// character's own pathmap can reach, turning aside or coming closer where needed. It writes a
// result in every case.
void vs_free_spot(uint32_t character, float x, float y, float dx, float dy, float dist, float* out_x,
                  float* out_y) {
    uint32_t m = 0;
    if (coop_read_ok(character, PathMap::kAreaWord, 4)) {
        const uint32_t index = rd32(character + PathMap::kAreaWord);
        // The table has 256 entries, so a larger area number is treated as having no pathmap.
        if (index <= 255) m = pathmap(index);
    }
    const float len = std::sqrt(dx * dx + dy * dy);
    // A direction too short to normalise becomes plain +x, which avoids a division by zero.
    float ux = 1.0f, uy = 0.0f;
    if (len >= 0.001f) ux = dx / len, uy = dy / len;
    if (m == 0) {
        // With no pathmap to test the way, the distance is held to 18.
        if (dist > 18.0f) dist = 18.0f;
        *out_x = x + dist * ux;
        *out_y = y + dist * uy;
        return;
    }
    const float size = static_cast<float>(static_cast<int32_t>(rd32(m + PathMap::kCellSize)));
    const float ox = rdf(m + PathMap::kOriginX), oy = rdf(m + PathMap::kOriginY);
    const int cx0 = line_coord(x, ox, size), cy0 = line_coord(y, oy, size);
    // Tries 7 radii, from the full distance down to 40 percent of it, with 24 directions each. All
    // directions at one radius come before the next, so distance is given up later than direction.
    // If all 168 tries fail, the point 16 straight ahead is used.
    for (int k = 0; k <= 6; k++) {
        const float radius = dist * (1.0f - 0.1f * static_cast<float>(k));
        for (int n = 0; n < 24; n++) {
            // Fans out from the wanted direction in steps of 15 degrees: n = 0 gives 0, then 15,
            // -15, 30, -30 and so on to 180 at n = 23. The smallest turn that works therefore
            // wins.
            const float turn = static_cast<float>((n + 1) / 2) * 0.2617993877991494f * (n % 2 ? 1.0f : -1.0f);
            const float c = rc_cosf(turn), s = rc_sinf(turn);
            const float tx = ux * c - uy * s, ty = ux * s + uy * c;
            const float px = x + radius * tx, py = y + radius * ty;
            if (coop_pm_line(m, cx0, cy0, line_coord(px, ox, size), line_coord(py, oy, size)) == 1) {
                *out_x = px;
                *out_y = py;
                return;
            }
        }
    }
    *out_x = x + 16.0f * ux;
    *out_y = y + 16.0f * uy;
}

// Scores every candidate by its nearness to the middle between players 1 and 2 and its distance
// from the other players, and takes the best. slot is the co-op slot to place, 0 for player 2.
// Returns 0 without writing out when the level offers no candidate.
int vs_ffa_spot_all(int slot, float* out, int put_back) {
    const Pathmaps maps;
    float p1[3], p2[3];
    const bool have1 = char_pos(coop_first_char, p1), have2 = char_pos(slot_char(0), p2);
    float cx = 0.0f, cy = 0.0f, r = 40.0f;
    if (have1 && have2) {
        cx = (p1[0] + p2[0]) * 0.5f;
        cy = (p1[1] + p2[1]) * 0.5f;
        const float ddx = p2[0] - p1[0], ddy = p2[1] - p1[1];
        // Players 80 apart give a radius of 60; at 40 apart 0.75 * 40 = 30 is under the minimum,
        // so 40 stays.
        const float spread = 0.75f * std::sqrt(ddx * ddx + ddy * ddy);
        if (spread > r) r = spread;
    }
    float* items = g_ffa_buf;
    int n = mk_vs_spot_cands(items, kBuffer, 1);
    const bool good = n > 0;
    // An untested strict extra is better than no start, so the whole list is collected again
    // without them.
    if (!good) n = mk_vs_spot_cands(items, kBuffer, 0);
    if (n <= 0) return 0;
    // The players the spot keeps away from: player 1, then slots 0 to 2.
    float others[4][3];
    int count = 0;
    if (have1) {
        for (int i = 0; i < 3; i++) others[count][i] = p1[i];
        count++;
    }
    for (int s = 0; s < 3; s++) {
        // When putting a player back, every slot but his own counts. At the first placement only
        // those placed earlier do: slot 0 minds player 1 alone, slot 1 also slot 0, and slot 2
        // also slot 1 once vs_px_placed[1] is set.
        const bool counts = put_back ? s != slot : (s == 0 && slot >= 1) || (s == 1 && slot == 2 && vs_px_placed[1]);
        if (counts && char_pos(slot_char(s), others[count])) count++;
    }
    int best = -1;
    float best_score = 0.0f;
    for (int i = 0; i < n; i++) {
        const float x = items[3 * i], y = items[3 * i + 1];
        // With nobody to keep away from this stays huge, and the cap at 35 below makes that term
        // equal for all candidates.
        float c = 1e9f;
        for (int o = 0; o < count; o++) {
            const float ddx = x - others[o][0], ddy = y - others[o][1];
            const float dist = std::sqrt(ddx * ddx + ddy * ddy);
            if (dist < c) c = dist;
        }
        const float ex = x - cx, ey = y - cy;
        const float e = std::sqrt(ex * ex + ey * ey);
        // Distance from the nearest player counts up to 35, and each unit from the middle costs
        // 0.2. A point 30 from the middle and 20 from the nearest player scores -6 + 20 = 14; at
        // 50 from him it scores -6 + 35 = 29.
        float score = -0.2f * e + (c < 35.0f ? c : 35.0f);
        // The two penalties rank candidates without excluding them, so a start is found even when
        // each one is too far out or too close to someone. Being outside the radius weighs twice
        // as much as crowding.
        if (e > r) score -= 1000.0f;
        if (c < 12.0f) score -= 500.0f;
        if (best < 0 || score > best_score) best = i, best_score = score;
    }
    out[0] = items[3 * best];
    out[1] = items[3 * best + 1];
    // The start is raised above the stored point, by 8 unless MK_VS_LIFT says otherwise; the
    // scoring used only x and y.
    out[2] = items[3 * best + 2] + env_float("MK_VS_LIFT", 8.0f);
    mk_dbg("[VS] free-for-all: player %d's start %.1f %.1f (%s start, score %.1f)\n", slot + 2, d(out[0]), d(out[1]),
           good ? "a good" : "any", d(best_score));
    return 1;
}
