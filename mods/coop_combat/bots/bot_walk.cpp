// Routing and steering of the bots (bot_walk.h). The route of a call is kept
// for 250 ms in one of two cache entries (the live slot's bot, every other
// mover), so the breadth-first search runs a few times a second at most; its
// tables are static. Angles through the program's own trigonometry, times
// from the bot clock, floats in the order the walker has always used.
#include "mods/coop_combat/bots/bot_walk.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "mods/coop/coop_place.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/bots/bot_reads.h"
#include "mods/coop_combat/guest_span.h"
#include "mods/coop_combat/pathmaps.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

namespace {

// Character words: the position on the ground.
constexpr uint32_t kPosX = 0xF0, kPosY = 0xF4;
// The pad record's left stick.
constexpr uint32_t kStickX = 10, kStickY = 12;

constexpr uint32_t kRouteKeepMs = 250, kSampleMs = 250;
constexpr float kGoalDrift = 2.0f, kWaypointArrival = 0.4f;
constexpr float kSampleMove = 0.25f, kKeepRotation = 0.7f, kTakeObserved = 0.3f, kTinyLength = 0.001f;
constexpr float kSlowBand = 1.5f, kSlowSpeed = 20000.0f, kFullSpeed = 32767.0f;

// The search window: 64 x 64 cells, the mover's cell at column 32, row 32.
constexpr int kSide = 64, kHalf = 32, kWindowCells = kSide * kSide, kStart = kHalf * kSide + kHalf;
constexpr int kMaxCellReach = 31;
// Kept path cells (nearest the goal) and the steps looked at for a waypoint.
constexpr int kPathKeep = 128, kWaypointSteps = 7;
constexpr int kWaypointLines = 40;

enum : uint32_t { kStraight = 0, kInSight = 1, kRound = 2 };

struct route {
    uint32_t mover;
    uint32_t time;
    float target_x, target_y;  // the point actually steered to
    float goal_x, goal_y;      // the goal asked for
    uint32_t mode;
};
static_assert(sizeof(route) == 28);

// not per player: one route per entry for all players ([0] the live slot's bot).
route s_routes[2] = {};
// not per player: the search scratch.
int16_t s_pred[kWindowCells];
uint32_t s_queue[kWindowCells];

struct vec2 {
    float x, y;
};
// The last steering direction: [0] the live slot's bot, [1] any other mover.
COOP_PP(vec2, s_last_dir[2], {});
COOP_PP(int, s_waypoint_lines, 0);

uint32_t now_ms() { return static_cast<uint32_t>(mk_sim_tick()); }

int kind_of(uint32_t mover) { return mover == coop_p2 ? 0 : 1; }

// A stick axis: truncated towards zero into 16 bits; a value that is no
// number leaves the axis at rest.
int16_t axis(float v) {
    if (!(v == v)) return 0;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

void put_axis(unsigned char* pad, uint32_t at, int16_t v) { std::memcpy(pad + at, &v, sizeof v); }


// --- the search ------------------------------------------------------------------

struct cell {
    int x, y;
};

bool walkable(uint32_t map, int x, int y) { return coop_pm_walkable(map, x, y); }

// Breadth-first from the window's centre (grid cell c) to the window index
// `goal`; true when it was reached. s_pred holds the predecessors.
bool search(uint32_t map, cell c, int goal) {
    static constexpr int kSteps[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (int i = 0; i < kWindowCells; i++) s_pred[i] = -1;
    s_pred[kStart] = kStart;
    int head = 0, tail = 0;
    s_queue[tail++] = kStart;
    const int x0 = c.x - kHalf, y0 = c.y - kHalf;
    while (head < tail) {
        const int cur = static_cast<int>(s_queue[head++]);
        const int col = cur % kSide, row = cur / kSide;
        for (const auto& step : kSteps) {
            const int ncol = col + step[0], nrow = row + step[1];
            if (ncol < 0 || nrow < 0 || ncol >= kSide || nrow >= kSide) continue;
            const int next = nrow * kSide + ncol;
            if (s_pred[next] != -1) continue;
            if (!walkable(map, x0 + ncol, y0 + nrow)) continue;
            if (step[0] != 0 && step[1] != 0 &&
                (!walkable(map, x0 + col, y0 + nrow) || !walkable(map, x0 + ncol, y0 + row)))
                continue;  // no corner is cut
            s_pred[next] = static_cast<int16_t>(cur);
            s_queue[tail++] = static_cast<uint32_t>(next);
            if (next == goal) return true;
        }
    }
    return false;
}

// The waypoint's window index on the path found to `goal`.
int waypoint(uint32_t map, cell c, int goal) {
    int path[kPathKeep];
    int n = -1, len = 0;
    for (int at = goal;; at = s_pred[at]) {
        if (len < kPathKeep) path[len] = at;
        if (at == kStart) {
            n = len;
            break;
        }
        len++;
    }
    if (n >= kPathKeep) n = kPathKeep - 1;  // the last kept cell stands for the start
    const int x0 = c.x - kHalf, y0 = c.y - kHalf;
    const int last = n - kWaypointSteps < 0 ? 0 : n - kWaypointSteps;
    for (int i = last; i <= n - 1; i++) {
        const int w = path[i];
        if (coop_pm_line(map, c.x, c.y, x0 + w % kSide, y0 + w / kSide)) return w;
    }
    return path[n - 1];
}

// Works the route of entry e out afresh (the entry's mover, time and goal set).
void plan(route& e, uint32_t mover, float px, float py) {
    e.mode = kStraight;
    const uint32_t map = coop_pathmap(mover);
    if (!map || mk_getenv("MK_COOP_BOTNOPATH") || mk_getenv("MK_COOP_BOTFOOTSTEPS")) return;
    if (mover == coop_p2 && !mk_getenv("MK_COOP_BOTPATH")) return;
    cell c{}, g{};
    coop_pm_cell_of(map, px, py, &c.x, &c.y);
    coop_pm_cell_of(map, e.goal_x, e.goal_y, &g.x, &g.y);
    const int64_t dcol = static_cast<int64_t>(g.x) - c.x, drow = static_cast<int64_t>(g.y) - c.y;
    if (dcol > kMaxCellReach || dcol < -kMaxCellReach || drow > kMaxCellReach || drow < -kMaxCellReach) return;
    if (!walkable(map, c.x, c.y) || !walkable(map, g.x, g.y)) return;
    if (coop_pm_line(map, c.x, c.y, g.x, g.y)) {
        e.mode = kInSight;
        return;
    }
    const int goal = static_cast<int>((drow + kHalf) * kSide + (dcol + kHalf));
    if (!search(map, c, goal)) return;
    const int w = waypoint(map, c, goal);
    const float size = static_cast<float>(static_cast<int32_t>(rd32(map + PathMap::kCellSize)));
    const int wx = c.x - kHalf + w % kSide, wy = c.y - kHalf + w / kSide;
    e.target_x = (static_cast<float>(wx) + 0.5f) * size + rdf(map + PathMap::kOriginX);
    e.target_y = (static_cast<float>(wy) + 0.5f) * size + rdf(map + PathMap::kOriginY);
    e.mode = kRound;
    if (s_waypoint_lines < kWaypointLines) {
        s_waypoint_lines++;
        mk_dbg("[P2BOT] %s round an obstacle: goal %.1f %.1f, by %.1f %.1f\n",
               mover == coop_p2 ? "" : "(player 1's test bot)", static_cast<double>(e.goal_x),
               static_cast<double>(e.goal_y), static_cast<double>(e.target_x), static_cast<double>(e.target_y));
    }
}

}  // namespace

void coop_steer_sample(coop_steer_state* st, float px, float py, uint32_t now) {
    if (now - st->t_sample < kSampleMs) return;
    const float mx = px - st->last_x, my = py - st->last_y;
    const float moved = std::sqrt(mx * mx + my * my);
    if (st->pushed && moved > kSampleMove) {
        const float ux = mx / moved, uy = my / moved;
        const float c = static_cast<float>(rc_cos(st->theta)), s = static_cast<float>(rc_sin(st->theta));
        const float oc = c * ux + s * uy, os = c * uy - s * ux;
        float rc = kKeepRotation * st->rot_c + kTakeObserved * oc;
        float rs = kKeepRotation * st->rot_s + kTakeObserved * os;
        const float len = std::sqrt(rc * rc + rs * rs);
        if (len > kTinyLength) {
            rc = rc / len;
            rs = rs / len;
        }
        st->rot_c = rc;
        st->rot_s = rs;
        st->samples++;
    }
    st->last_x = px;
    st->last_y = py;
    st->t_sample = now;
    st->pushed = 0;
}

float coop_bot_go(coop_steer_state* state, unsigned char* pad, uint32_t mover, float goal_x, float goal_y,
                  float radius) {
    if (!coop_read_ok(mover, kPosX, 8)) return 0.0f;  // no character: nothing to walk
    const float px = rdf(mover + kPosX), py = rdf(mover + kPosY);
    const float dx = goal_x - px, dy = goal_y - py;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d <= radius) return d;
    const uint32_t now = now_ms();
    route& e = s_routes[kind_of(mover)];
    const bool reuse = e.mover == mover && now - e.time < kRouteKeepMs &&
                       std::fabs(goal_x - e.goal_x) + std::fabs(goal_y - e.goal_y) <= kGoalDrift;
    if (!reuse) {
        e.mover = mover;
        e.time = now;
        e.goal_x = e.target_x = goal_x;
        e.goal_y = e.target_y = goal_y;
        plan(e, mover, px, py);
    }
    if (e.mode == kRound)
        coop_bot_steer(state, pad, mover, e.target_x, e.target_y, kWaypointArrival);
    else
        coop_bot_steer(state, pad, mover, goal_x, goal_y, radius);
    return d;
}

void coop_bot_steer(coop_steer_state* state, unsigned char* pad, uint32_t mover, float target_x, float target_y,
                    float radius) {
    if (!coop_read_ok(mover, kPosX, 8)) return;
    const float px = rdf(mover + kPosX), py = rdf(mover + kPosY);
    coop_steer_sample(state, px, py, now_ms());

    const float dx = target_x - px, dy = target_y - py;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d <= radius) return;
    float ux = dx / d, uy = dy / d;
    vec2& p = s_last_dir[kind_of(mover)];
    if (ux * p.x + uy * p.y > 0.0f) {
        const float bx = 0.5f * ux + 0.5f * p.x, by = 0.5f * uy + 0.5f * p.y;
        const float len = std::sqrt(bx * bx + by * by);
        if (len > kTinyLength) {
            ux = bx / len;
            uy = by / len;
        }
    }
    p = {ux, uy};
    const float speed = d <= radius + kSlowBand ? kSlowSpeed : kFullSpeed;

    float sx = 0.0f, sy = 0.0f, fx = 0.0f, fy = 0.0f;
    const bool camera = !mk_getenv("MK_COOP_BOTLEARN") && bot_reads::view_direction(&fx, &fy);
    const float flen = camera ? std::sqrt(fx * fx + fy * fy) : 0.0f;
    if (camera && flen > kTinyLength) {
        const float a = fy / flen, b = fx / flen;
        sx = a * ux - b * uy;
        sy = b * ux + a * uy;
    } else {
        sx = state->rot_c * ux + state->rot_s * uy;
        sy = state->rot_c * uy - state->rot_s * ux;
    }
    put_axis(pad, kStickX, axis(speed * sx));
    put_axis(pad, kStickY, axis(speed * sy));
    state->theta = static_cast<float>(rc_atan2(sy, sx));
    state->pushed = 1;
}

void bot_walk_reset_for_tests() {
    s_routes[0] = s_routes[1] = {};
    for (int16_t& p : s_pred) p = 0;
    for (uint32_t& q : s_queue) q = 0;
    s_last_dir[0] = s_last_dir[1] = {};
    s_waypoint_lines = 0;
}
