// The walk-to test walker: player 1's hero walked through a list of
// waypoints over a coarse grid of the level's pathmaps, routed by a
// breadth-first search, steered through the camera as stick values that the
// pad filter hands to the game. Built and read once per run, never reset by
// a level: a test facility for arenas and levels.
#include "mods/versus/vs_walkto.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mods/coop_combat/pathmap_record.h"
#include "mods/coop_combat/pathmaps.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

// Walks player 1 by publishing a stick value here at each tick, with the flag beside it saying
// whether it counts. The tick reads the waypoints and builds the grid on its first run, then
// follows the current route cell by cell, makes a new route when the old one ends or progress
// stops, and moves on when a waypoint is reached or given up. All progress is kept in `s_w`; the
// grid and search arrays are separate because of their size. The grid must exist before any
// position is turned into a cell, as its origin comes from building it.
std::atomic<uint32_t> mk_p1_autostick{0};  // not per player: player 1's
std::atomic<int> mk_p1_autostick_on{0};    // not per player: player 1's

namespace {

// The last field read from a character is the 4-byte pathmap index at 0x2EC, so 0x2F0 bytes cover
// all of them.
constexpr uint32_t kPos = 0xF0, kPathmapIndex = 0x2EC, kCharacterBytes = 0x2F0;
constexpr uint32_t kCameraWord = 0x0043B164, kCamLook = 0x40, kCamEye = 0x50;
constexpr uint32_t kPmMinX = 0x48, kPmMinY = 0x4C, kPmMaxX = 0x58, kPmMaxY = 0x5C;

// With cells of 2 units the grid covers 840 by 680 units from its origin; whatever lies beyond is
// left out.
constexpr int kRows = 340, kCols = 420, kCells = kRows * kCols;
constexpr float kCell = 2.0f, kInvCell = 0.5f;
constexpr int kWaypoints = 64;
constexpr float kFar = 1e9f;
// Distances in world units. A route cell counts as reached from 1.5 away, less than a cell's
// width, and a waypoint from 2.5.
constexpr float kReached = 2.5f, kCellReached = 1.5f, kProgress = 0.3f, kMoved = 0.6f;
constexpr uint32_t kNoProgressMs = 8001, kStuckMs = 1201, kSideMs = 900;
constexpr int kMaxTries = 6;
constexpr int kAheadCells = 2;
constexpr float kStick = 30000.0f;
constexpr int kFallMark = 2;
constexpr int kDrawRows = 8, kDrawCols = 8;
constexpr float kNearBox = 16.0f;

// Blocking exists only while the grid is built, where it must be told from cells not covered at
// all.
enum : uint8_t { kNotWalkable = 0, kWalkable = 1, kBlocking = 2 };

struct walk_state {
    int nwp = -1;  // waypoints, -1 until read
    float wp[kWaypoints][2];
    // The current waypoint, the route's length, the place in the route of the cell now walked to,
    // and the failed routes for this waypoint.
    int cur, nr, ri, tries;
    bool routed;  // a route was made for the current waypoint
    // When the current route was made or last brought him closer to its cell; the no-progress
    // limit counts from here.
    uint32_t tcur;
    // The smallest distance to a route cell noted since the route was made.
    float bestd;
    // Where he was when he last moved far enough to count as not stuck; `tmv` is the time of that.
    float lx2, ly2;
    uint32_t tmv, side_until;
    int side;
    bool built;
    float gx0, gy0;
    bool grid_drawn, objs_listed;
};
walk_state s_w;  // not per player: player 1's walk

uint8_t s_grid[kCells];   // not per player: the walk grid
int32_t s_prev[kCells];   // not per player: the search's predecessors
int32_t s_queue[kCells];  // not per player: the search's queue
int32_t s_route[kCells];  // not per player: the route, start cell first

bool set(const char* name) { return mk_getenv(name) != nullptr; }

uint32_t pathmap(int index) { return rd32(PathMap::kTable + 4 * static_cast<uint32_t>(index)); }

// Truncated toward zero as the walker's cell numbers are; far and NaN
// values give a number outside every grid.
int cell_number(float v) {
    // The test is worded so that NaN fails it, since converting NaN or a value too large for an
    // int is undefined.
    if (!(v > -1e6f && v < 1e6f)) return -1000000;
    return static_cast<int>(v);
}
int column_of(float x) { return cell_number((x - s_w.gx0) * kInvCell); }
int row_of(float y) { return cell_number((y - s_w.gy0) * kInvCell); }
bool in_grid(int c, int r) { return c >= 0 && c < kCols && r >= 0 && r < kRows; }
float centre_x(int cell) { return s_w.gx0 + (static_cast<float>(cell % kCols) + 0.5f) * kCell; }
float centre_y(int cell) { return s_w.gy0 + (static_cast<float>(cell / kCols) + 0.5f) * kCell; }

// The class of a pathmap cell: the override plane's when it names one.
uint32_t cell_class(uint32_t pm, uint32_t ix, uint32_t iy) {
    // Cells are numbered row by row. The class is in bits 2 and 3 of the cell's byte, and the
    // override plane is looked up by the number's low 16 bits.
    const uint32_t index = iy * rd32(pm + PathMap::kWidth) + ix;
    const uint32_t over = (rd8(PathMap::kOverride + (index & 0xFFFFu)) >> 2) & 3u;
    return over ? over : (rd8(rd32(pm + PathMap::kCells) + index) >> 2) & 3u;
}

void read_waypoints() {
    // Set before parsing, so that an empty or malformed list counts as read and is not parsed
    // again at each tick.
    s_w.nwp = 0;
    const char* text = mk_getenv("MK_VS_WALKTO");
    while (text && s_w.nwp < kWaypoints) {
        float x, y;
        // Pairs are separated by semicolons, and one that does not parse is skipped:
        // "10,20;x;30,40" gives two waypoints.
        if (std::sscanf(text, "%f,%f", &x, &y) == 2) {
            s_w.wp[s_w.nwp][0] = x;
            s_w.wp[s_w.nwp][1] = y;
            s_w.nwp++;
        }
        text = std::strchr(text, ';');
        if (text) text++;
    }
}

void build_grid() {
    s_w.built = true;
    // The origin is the lowest corner of all usable pathmaps, so it needs a pass of its own before
    // any cell can be placed. With none usable it stays far away and every cell remains not
    // walkable.
    s_w.gx0 = s_w.gy0 = kFar;
    for (int i = 0; i < static_cast<int>(PathMap::kAreas); i++) {
        if (!vs_pm_usable(i)) continue;
        const uint32_t pm = pathmap(i);
        s_w.gx0 = std::fmin(s_w.gx0, rdf(pm + kPmMinX));
        s_w.gy0 = std::fmin(s_w.gy0, rdf(pm + kPmMinY));
    }
    std::memset(s_grid, kNotWalkable, sizeof s_grid);
    for (int i = 0; i < static_cast<int>(PathMap::kAreas); i++) {
        if (!vs_pm_usable(i)) continue;
        const uint32_t pm = pathmap(i);
        const float size = static_cast<float>(static_cast<int32_t>(rd32(pm + PathMap::kCellSize)));
        const float x0 = rdf(pm + kPmMinX), y0 = rdf(pm + kPmMinY);
        const uint32_t w = rd32(pm + PathMap::kWidth), h = rd32(pm + PathMap::kHeight);
        for (uint32_t iy = 0; iy < h; iy++) {
            // A pathmap cell is entered by its centre, into the one grid cell that contains it.
            const int r = row_of(y0 + (static_cast<float>(iy) + 0.5f) * size);
            if (r < 0 || r >= kRows) continue;
            for (uint32_t ix = 0; ix < w; ix++) {
                const int c = column_of(x0 + (static_cast<float>(ix) + 0.5f) * size);
                if (c < 0 || c >= kCols) continue;
                uint8_t& g = s_grid[r * kCols + c];
                // Classes 1 and 3 block, 0 and 2 can be walked. Blocking wins whatever the order,
                // so one blocked pathmap cell closes the grid cell even where another pathmap
                // overlaps it.
                if (cell_class(pm, ix, iy) & 1u)
                    g = kBlocking;
                else if (g != kBlocking)
                    g = kWalkable;
            }
        }
    }
    // From here on the search has to test for walkable only.
    for (uint8_t& g : s_grid)
        if (g == kBlocking) g = kNotWalkable;
    mk_dbg("[WALKTO] grid from %.0f %.0f\n", double(s_w.gx0), double(s_w.gy0));
}

void drop_route() {
    // Clearing `routed` as well means that the next route counts as the first for this waypoint
    // and not as a failed try.
    s_w.nr = s_w.ri = 0;
    s_w.tries = 0;
    s_w.routed = false;
}

void fall_marks() {
    // The third value is a flag that a fall is waiting. It is cleared at once, so each fall is
    // handled one time.
    if (mk_walk_fall[2] == 0.0f) return;
    mk_walk_fall[2] = 0.0f;
    const int c0 = column_of(mk_walk_fall[0]), r0 = row_of(mk_walk_fall[1]);
    // Closes 5 by 5 cells, about 10 by 10 units, around the fall. The grid is built once, so the
    // marks last for the run and later routes go around them.
    for (int r = r0 - kFallMark; r <= r0 + kFallMark; r++)
        for (int c = c0 - kFallMark; c <= c0 + kFallMark; c++)
            if (in_grid(c, r)) s_grid[r * kCols + c] = kNotWalkable;
    drop_route();
    mk_dbg("[WALKTO] a fall at %.0f %.0f: the cells there marked, routed again\n", double(mk_walk_fall[0]),
           double(mk_walk_fall[1]));
}

// The route from the start cell to the target, or to the nearest cell the
// search reached; its length into nr.
void route_to(int sc, int sr, int tc, int tr) {
    s_w.nr = 0;
    // Leaves a length of 0 when either end is off the grid. The tick then tries again each time
    // and counts it, so such a waypoint is given up after six tries.
    if (!in_grid(tc, tr) || !in_grid(sc, sr)) return;
    // -2 means not visited and -1 marks the start, where the way back ends.
    for (int32_t& p : s_prev) p = -2;
    const int start = sr * kCols + sc, target = tr * kCols + tc;
    s_prev[start] = -1;
    int head = 0, tail = 0;
    s_queue[tail++] = start;
    int nearest = start;
    long best = -1;
    bool found = false;
    static constexpr int kSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    while (head < tail) {
        const int cell = s_queue[head++];
        const int c = cell % kCols, r = cell / kCols;
        const long d2 = long(c - tc) * (c - tc) + long(r - tr) * (r - tr);
        // Remembers the visited cell closest to the target in a straight line, for when the target
        // cannot be reached. On a tie the earlier one stays, which needs no more steps.
        if (best < 0 || d2 < best) {
            best = d2;
            nearest = cell;
        }
        if (cell == target) {
            found = true;
            break;
        }
        // A diagonal step counts as one like a straight one, so the route has the fewest steps but
        // not always the least distance.
        for (const auto& step : kSteps) {
            const int nc = c + step[0], nrow = r + step[1];
            if (!in_grid(nc, nrow)) continue;
            const int next = nrow * kCols + nc;
            if (s_prev[next] != -2 || s_grid[next] != kWalkable) continue;
            // Marked when queued and not when taken out, so each cell enters the queue at most
            // once and the queue cannot outgrow the grid.
            s_prev[next] = cell;
            s_queue[tail++] = next;
        }
    }
    int n = 0;
    // Follows the predecessors from the end back to the start. The search is over, so its queue
    // serves as scratch space, and the next loop turns the list around to begin at the start.
    for (int cell = found ? target : nearest; cell >= 0; cell = s_prev[cell]) s_queue[n++] = cell;
    for (int k = 0; k < n; k++) s_route[k] = s_queue[n - 1 - k];
    s_w.nr = n;
    mk_dbg("[WALKTO] point %d: %s, %d cells (try %d)\n", s_w.cur, found ? "routed" : "nearest reachable", n,
           s_w.tries);
}

// The walk grid and the hero's pathmaps around him, drawn once per run.
void draw_grid(float px, float py) {
    if (!set("MK_WALKGRID") || s_w.grid_drawn) return;
    s_w.grid_drawn = true;
    const int hc = column_of(px), hr = row_of(py);
    // Rows run from high y to low, so up on the page is the positive y direction. A line is 17
    // characters and its closing zero.
    for (int r = hr + kDrawRows; r >= hr - kDrawRows; r--) {
        char line[2 * kDrawCols + 2];
        int n = 0;
        for (int c = hc - kDrawCols; c <= hc + kDrawCols; c++)
            line[n++] = c == hc && r == hr ? '@' : in_grid(c, r) && s_grid[r * kCols + c] == kWalkable ? '.' : '#';
        line[n] = 0;
        mk_dbg("[WALKGRID] %s  y %.0f\n", line, double(s_w.gy0 + (static_cast<float>(r) + 0.5f) * kCell));
    }
    for (int i = 0; i < static_cast<int>(PathMap::kAreas); i++) {
        if (!vs_pm_usable(i)) continue;
        const uint32_t pm = pathmap(i);
        const float x0 = rdf(pm + kPmMinX), y0 = rdf(pm + kPmMinY);
        if (!(px >= x0 - kNearBox && px <= rdf(pm + kPmMaxX) + kNearBox && py >= y0 - kNearBox &&
              py <= rdf(pm + kPmMaxY) + kNearBox))
            continue;
        const float size = static_cast<float>(static_cast<int32_t>(rd32(pm + PathMap::kCellSize)));
        const int w = static_cast<int>(rd32(pm + PathMap::kWidth)), h = static_cast<int>(rd32(pm + PathMap::kHeight));
        // Rounded down and not toward zero, so a hero just left of or below the pathmap is drawn
        // outside it instead of in its first cell.
        const int cx = cell_number(std::floor((px - x0) / size)), cy = cell_number(std::floor((py - y0) / size));
        for (int y = cy + kDrawRows; y >= cy - kDrawRows; y--) {
            char line[2 * kDrawCols + 2];
            int n = 0;
            for (int x = cx - kDrawCols; x <= cx + kDrawCols; x++) {
                if (x == cx && y == cy)
                    line[n++] = '@';
                else if (x < 0 || x >= w || y < 0 || y >= h)
                    line[n++] = ' ';
                else
                    line[n++] = static_cast<char>('0' + cell_class(pm, static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
            }
            line[n] = 0;
            mk_dbg("[WALKGRID] pm %u %s\n", static_cast<unsigned>(i), line);
        }
    }
}

void given_up_diagnostics(float px, float py) {
    draw_grid(px, py);
    const char* radius = mk_getenv("MK_OBJNEAR");
    if (radius && !s_w.objs_listed) {
        s_w.objs_listed = true;
        mk_objs_near(px, py, static_cast<float>(std::atof(radius)));
    }
}

void next_waypoint(uint32_t now) {
    s_w.cur += 1;
    s_w.tries = s_w.ri = s_w.nr = 0;
    s_w.routed = false;
    // The fresh time and far distance give the new waypoint its full time limit, and make the
    // first distance measured count as progress.
    s_w.tcur = now;
    s_w.bestd = kFar;
}

void steer(float px, float py, uint32_t now) {
    const uint32_t cam = rd32(kCameraWord);
    // Without a readable camera or a remaining route nothing is stored, so the last stick value
    // stays in force.
    if (!fixes::there(cam, kCamEye + 12) || s_w.ri >= s_w.nr) return;
    // Aims two cells ahead to smooth the turns, but not past the end: in a route of 10 cells,
    // place 3 aims at 5 and place 8 at 9.
    const int aim = s_w.ri + kAheadCells < s_w.nr - 1 ? s_w.ri + kAheadCells : s_w.nr - 1;
    float mx = centre_x(s_route[aim]) - px, my = centre_y(s_route[aim]) - py;
    const float cx = rdf(cam + kCamLook) - rdf(cam + kCamEye), cy = rdf(cam + kCamLook + 4) - rdf(cam + kCamEye + 4);
    if (std::hypot(px - s_w.lx2, py - s_w.ly2) > kMoved) {
        s_w.lx2 = px;
        s_w.ly2 = py;
        s_w.tmv = now;
    }
    // After 1201 ms without moving 0.6 units he walks sideways for 900 ms, the other way each
    // time. The signed difference keeps the comparison right when the clock wraps.
    if (now - s_w.tmv >= kStuckMs && static_cast<int32_t>(now - s_w.side_until) >= 0) {
        s_w.side_until = now + kSideMs;
        s_w.side ^= 1;
        s_w.tmv = now;
    }
    float ml = std::hypot(mx, my);
    if (static_cast<int32_t>(now - s_w.side_until) < 0 && ml > 0.001f) {
        const float ox = mx, oy = my;
        // Turns the direction by a quarter, to the left when `side` is 1 and to the right when it
        // is 0.
        mx = s_w.side ? -oy : oy;
        my = s_w.side ? ox : -ox;
    }
    const float cl = std::hypot(cx, cy);
    ml = std::hypot(mx, my);
    if (!(cl > 0.001f && ml > 0.001f)) return;
    const float ux = cx / cl, uy = cy / cl, vx = mx / ml, vy = my / ml;
    // The direction is split into its part along the camera's view and its part to the camera's
    // right. Looking along +y and walking along +x gives stick y 0 and stick x 30000, full right.
    // Both vectors have length 1, so the result stays within 16 bits.
    const int16_t stick_y = static_cast<int16_t>(std::trunc(kStick * (ux * vx + uy * vy)));
    const int16_t stick_x = static_cast<int16_t>(std::trunc(kStick * (uy * vx - ux * vy)));
    // The value is stored before the flag, so a reader that loads the flag with acquire and finds
    // it set also sees a stick value.
    mk_p1_autostick.store(vs_autostick_pack(stick_x, stick_y), std::memory_order_release);
    mk_p1_autostick_on.store(1, std::memory_order_release);
}

}  // namespace

void mk_walkto_tick(uint32_t character, uint32_t now) {
    if (character < 0x10000u || !set("MK_VS_WALKTO") || !fixes::there(character, kCharacterBytes)) return;
    const float px = rdf(character + kPos), py = rdf(character + kPos + 4), pz = rdf(character + kPos + 8);
    if (s_w.nwp < 0) {
        read_waypoints();
        s_w.tcur = now;
        s_w.bestd = kFar;
        s_w.nr = s_w.ri = 0;
        s_w.lx2 = px;
        s_w.ly2 = py;
        s_w.tmv = now;
    }
    if (!s_w.built) build_grid();
    // Comes after the grid is built, whose origin places the fall, and before the route is used,
    // so that no tick steers along a dropped one.
    fall_marks();
    if (s_w.cur >= s_w.nwp) {
        mk_p1_autostick_on.store(0, std::memory_order_release);
        return;
    }
    if (s_w.ri < s_w.nr) {
        const float d = std::hypot(px - centre_x(s_route[s_w.ri]), py - centre_y(s_route[s_w.ri]));
        // At most one cell is passed per tick; `d` is still the distance to the cell aimed for
        // before the step.
        if (d < kCellReached) s_w.ri += 1;
        if (d < s_w.bestd - kProgress) {
            s_w.bestd = d;
            s_w.tcur = now;
        }
    }
    const float wd = std::hypot(s_w.wp[s_w.cur][0] - px, s_w.wp[s_w.cur][1] - py);
    // Both outcomes move on to the next waypoint, so one that cannot be reached does not end the
    // walk.
    if (wd < kReached || s_w.tries >= kMaxTries) {
        const bool reached = wd < kReached;
        mk_dbg("[WALKTO] point %d (%.0f %.0f) %s at %.1f %.1f %.1f, pathmap %d\n", s_w.cur, double(s_w.wp[s_w.cur][0]),
               double(s_w.wp[s_w.cur][1]), reached ? "reached" : "given up", double(px), double(py), double(pz),
               static_cast<int32_t>(rd32(character + kPathmapIndex)));
        if (!reached) given_up_diagnostics(px, py);
        next_waypoint(now);
        if (s_w.cur >= s_w.nwp) {
            mk_p1_autostick_on.store(0, std::memory_order_release);
            return;
        }
    }
    const bool stale = s_w.ri < s_w.nr && now - s_w.tcur >= kNoProgressMs;
    if (s_w.nr == 0 || s_w.ri >= s_w.nr || stale) {
        // The first route for a waypoint is free; each later one means that the last ended short
        // of it or stalled, and counts as a try.
        if (s_w.routed) s_w.tries += 1;
        s_w.routed = true;
        s_w.ri = s_w.nr = 0;
        s_w.tcur = now;
        s_w.bestd = kFar;
        route_to(column_of(px), row_of(py), column_of(s_w.wp[s_w.cur][0]), row_of(s_w.wp[s_w.cur][1]));
    }
    steer(px, py, now);
}

void vs_walkto_reset_for_tests() {
    // The grid array needs no clearing, because `built` is false again and the next tick fills it
    // anew.
    s_w = walk_state{};
    mk_p1_autostick.store(0);
    mk_p1_autostick_on.store(0);
}
