// The placement target: a walkable cell of player 1's pathmap near him. A
// breadth-first walk over the 11 x 11 cells around his own cell finds the
// cell whose whole 3 x 3 block is walkable and whose centre lies nearest to
// 3 units from him; with several extra players in clone mode each one leans
// toward his own direction so that they do not land on each other. Without
// a pathmap the target is 3 units off him in that direction. Game thread
// only; nothing is kept between calls.
#include <cmath>
#include <cstdint>

#include "guest/targeting/path_map.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop_combat/pathmaps.h"
#include "mods/fixes/game_progress.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

namespace {

// Character words: position, pathmap index.
constexpr uint32_t kPosX = 0xF0, kPosY = 0xF4, kPathmapIndex = 0x2EC;
// The tower level keeps everybody within 33 units of its axis.
constexpr uint32_t kTowerLevel = 12;
constexpr float kTowerRadius = 33.0f;

// The walk: offsets -5..+5 from the start cell, at most every cell of that window queued.
constexpr int kReach = 5, kWindow = 2 * kReach + 1, kQueueCells = kWindow * kWindow;
constexpr float kWantedDistance = 3.0f, kClassTwoPenalty = 1.0f, kDirectionWeight = 1.5f;
constexpr float kSlotAngle = 2.0943952f;  // 120 degrees between players 2, 3 and 4

// A cell coordinate from a point's offset over the cell size, in single
// precision as the game's grid; far or unordered values land well outside
// any grid, so their neighbours do too.
int cell_coordinate(float offset, float size) {
    const float c = std::floor(offset / size);
    constexpr float kFar = 1073741824.0f;
    if (!(c > -kFar)) return -(1 << 30);
    if (!(c < kFar)) return 1 << 30;
    return static_cast<int>(c);
}

bool accepted(uint32_t pathmap, int cx, int cy) {
    const int cls = coop_pm_cell(pathmap, cx, cy);
    return cls == 0 || cls == 2;
}

bool block_accepted(uint32_t pathmap, int cx, int cy) {
    for (int x = cx - 1; x <= cx + 1; x++)
        for (int y = cy - 1; y <= cy + 1; y++)
            if (!accepted(pathmap, x, y)) return false;
    return true;
}

// The tower level: a target beyond the tower's radius is pulled in along its direction.
void tower_clamp(float* x, float* y) {
    if (rd32(fixes::kLevelNumber) != kTowerLevel || mk_getenv("MK_COOP_OBSINOCLAMP")) return;
    const float r = std::sqrt(*x * *x + *y * *y);
    if (!(r > kTowerRadius)) return;
    mk_dbg("[COOP2] place: Obsidan, %.1f out -- 33 out\n", static_cast<double>(r));
    const float scale = kTowerRadius / r;
    *x = *x * scale;
    *y = *y * scale;
}

}  // namespace

void coop_pm_cell_of(uint32_t pathmap, float x, float y, int* cx, int* cy) {
    if (pathmap < 0x10000u) {
        // No grid: a cell no grid has, whose neighbours are outside too.
        *cx = *cy = -(1 << 30);
        return;
    }
    const float size = static_cast<float>(static_cast<int32_t>(rd32(pathmap + path_map::Map::kCellSize)));
    *cx = cell_coordinate(x - rdf(pathmap + path_map::Map::kMin), size);
    *cy = cell_coordinate(y - rdf(pathmap + path_map::Map::kMin + 4), size);
}

int coop_cell_clear(uint32_t pathmap, float x, float y) {
    int cx = 0, cy = 0;
    coop_pm_cell_of(pathmap, x, y, &cx, &cy);
    return block_accepted(pathmap, cx, cy) ? 1 : 0;
}

void coop_place_target(uint32_t character, float* x, float* y) {
    const bool present = character >= 0x10000u;
    const uint32_t pathmap = coop_pathmap(character);
    const bool beside = mk_getenv("MK_COOP_NOPATHPLACE") != nullptr;
    if (!present) {
        // Nothing to stand beside: the caller's point stays as it was.
        mk_dbg("[COOP2] place: no pathmap for player 1 (+2EC %u): on his own spot\n", 0u);
        tower_clamp(x, y);
        return;
    }
    const float px = rdf(character + kPosX), py = rdf(character + kPosY);
    *x = px;
    *y = py;
    const uint32_t index = rd32(character + kPathmapIndex);
    // Each extra player leans toward his own direction only when several
    // extra players share player 1's surroundings.
    const bool lean = coop_mode() == 3 && mk_coop_nplayers() >= 3;
    const float angle = lean ? static_cast<float>(coop_slot_cur) * kSlotAngle : 0.0f;
    const float ca = static_cast<float>(rc_cos(angle)), sa = static_cast<float>(rc_sin(angle));
    if (!pathmap || beside) {
        // Nothing tells the ground apart: the wanted distance off him in the
        // player's own direction, never on his spot, where the extra players
        // would all stand inside him and each other.
        *x = px + kWantedDistance * ca;
        *y = py + kWantedDistance * sa;
        mk_dbg("[COOP2] place: no pathmap for player 1 (+2EC %u): beside him at %.2f %.2f\n", index,
               static_cast<double>(*x), static_cast<double>(*y));
        tower_clamp(x, y);
        return;
    }

    const float size = static_cast<float>(static_cast<int32_t>(rd32(pathmap + path_map::Map::kCellSize)));
    const float minx = rdf(pathmap + path_map::Map::kMin), miny = rdf(pathmap + path_map::Map::kMin + 4);
    int c0x = 0, c0y = 0;
    coop_pm_cell_of(pathmap, px, py, &c0x, &c0y);
    const int start_class = coop_pm_cell(pathmap, c0x, c0y);

    bool visited[kWindow][kWindow] = {};
    int queue_x[kQueueCells], queue_y[kQueueCells];
    int queued = 0;
    queue_x[queued] = c0x;
    queue_y[queued] = c0y;
    queued++;
    visited[kReach][kReach] = true;
    float best = 1e9f, best_x = 0.0f, best_y = 0.0f;
    bool found = false;
    for (int head = 0; head < queued; head++) {
        const int cx = queue_x[head], cy = queue_y[head];
        const bool start = cx == c0x && cy == c0y;
        if (!start && block_accepted(pathmap, cx, cy)) {
            const int cls = coop_pm_cell(pathmap, cx, cy);
            const float tx = (static_cast<float>(cx) + 0.5f) * size + minx;
            const float ty = (static_cast<float>(cy) + 0.5f) * size + miny;
            const float dx = tx - px, dy = ty - py;
            const float d = std::sqrt(dx * dx + dy * dy);
            float score = std::fabs(d - kWantedDistance);
            if (cls == 2) score += kClassTwoPenalty;
            if (lean && d > 0.001f) score += kDirectionWeight * (1.0f - (dx * ca + dy * sa) / d);
            if (score < best) {
                best = score;
                best_x = tx;
                best_y = ty;
                found = true;
            }
        }
        const int next[4][2] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
        for (const auto& n : next) {
            const int ox = n[0] - c0x, oy = n[1] - c0y;
            if (ox < -kReach || ox > kReach || oy < -kReach || oy > kReach) continue;
            bool& seen = visited[ox + kReach][oy + kReach];
            if (seen) continue;
            seen = true;
            if (accepted(pathmap, n[0], n[1]) && queued < kQueueCells) {
                queue_x[queued] = n[0];
                queue_y[queued] = n[1];
                queued++;
            }
        }
    }
    if (found) {
        *x = best_x;
        *y = best_y;
    }
    mk_dbg("[COOP2] place: pathmap %u, player 1's cell %d,%d = %d, %d cells walked: %s %.2f %.2f\n", index, c0x,
           c0y, start_class, queued, found ? "on the path at" : "no clear cell, on his own spot at",
           static_cast<double>(*x), static_cast<double>(*y));
    tower_clamp(x, y);
}

void coop_place_target_reset_for_tests() {}
