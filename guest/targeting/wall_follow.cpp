// The wall follow: from a cell towards a preferred direction, turning along
// closed sides and recursing round corners up to a depth of 4, with its
// wrapper from a fresh depth counter. A side at the grid's edge (no
// neighbour, 0xFFFF) counts as closed, to the side and beyond: it is never
// taken as a cell.
#include "guest/targeting/path_map.h"

using namespace path_map;

namespace {
constexpr uint32_t kNone = 0xFFFF, kEdgeMark = 0xFFFE;

uint32_t open_neighbour(uint32_t map, uint32_t direction, uint32_t cell, uint32_t return_address) {
    g_ecx = map;
    vavodo_call_args(sub_0005BB50, return_address, {direction, cell});
    g_ecx = map;
    return g_eax & 0xFFFF;
}
uint32_t append(uint32_t map, uint32_t turn, uint32_t cell, uint32_t goal, uint32_t return_address) {
    g_ecx = map;
    vavodo_call_args(sub_0005BC80, return_address, {turn, cell, goal});
    g_ecx = map;
    return g_eax & 0xFFFF;
}
}  // namespace

// Wall follow (map; d0, start, goal, turn, depth counter, no-record flag):
// ax a cell or 0xFFFF; the start's slot counts the passes.
void sub_0005BD70() {
    const uint32_t map = g_ecx, d0 = vavodo_arg(0), goal = vavodo_arg(2) & 0xFFFF, turn = vavodo_arg(3);
    const uint32_t depth = vavodo_arg(4), no_record = vavodo_arg(5);
    auto leave = [&](uint32_t cell) {
        vavodo_set_ax(static_cast<uint16_t>(cell));
        g_ecx = map;
        vavodo_ret(24);
    };
    if (static_cast<int32_t>(rd32(depth)) >= 4) return leave(kNone);
    wr32(depth, rd32(depth) + 1);
    uint32_t cur = vavodo_arg(1) & 0xFFFF;
    for (uint32_t k = 0;;) {
        wr32(g_esp + 8, k);
        const uint32_t ahead = open_neighbour(map, d0, cur, 0x0005BD71);
        if (ahead >= 1 && ahead <= kEdgeMark) return leave(no_record == 0 ? append(map, turn, cur, goal, 0x0005BD72) : cur);
        const uint32_t side = (d0 + turn) & 3;
        const uint32_t next = open_neighbour(map, side, cur, 0x0005BD73);
        const bool edge_stops = rd8(map + Map::kSearchFlag) == 0;
        if (next == 0 || next == kNone || (next == kEdgeMark && edge_stops)) {
            vavodo_call_args(sub_0005BD70, 0x0005BD74, {side, cur, goal, turn, depth, no_record});
            g_ecx = map;
            const uint32_t r = g_eax & 0xFFFF;
            if (r == kNone) break;
            if (r == goal) return leave(r);
            cur = r;
        } else if (next == kEdgeMark) {
            return leave(append(map, turn, cur, goal, 0x0005BD75));
        } else {
            if (next == goal) return leave(append(map, turn, next, goal, 0x0005BD76));
            cur = next;
            const uint32_t beyond = open_neighbour(map, d0, next, 0x0005BD77);
            if (beyond != 0 && beyond != kNone) {
                if (no_record == 0) append(map, turn, next, goal, 0x0005BD78);
                wr32(depth, rd32(depth) - 1);
                return leave(beyond);
            }
        }
        if (++k == 32) break;
    }
    wr32(depth, rd32(depth) - 1);
    leave(kNone);
}

// Follow from a fresh depth (map; direction, cell, goal, handedness, flag):
// the cell behind the one reached, against the preferred direction.
void sub_0005BEC0() {
    const uint32_t map = g_ecx, direction = vavodo_arg(0), cell = vavodo_arg(1), goal = vavodo_arg(2);
    const uint32_t handedness = vavodo_arg(3), no_record = vavodo_arg(4);
    const uint32_t turn = handedness == 0 ? 3 : handedness == 1 ? 1 : 0;
    g_esp -= 4;
    const uint32_t counter = g_esp;
    wr32(counter, 0);
    vavodo_call_args(sub_0005BD70, 0x0005BEC1, {direction, cell, goal, turn, counter, no_record});
    g_ecx = map;
    const uint32_t r = g_eax & 0xFFFF;
    if (r != kNone) {
        vavodo_call_args(sub_0005BAB0, 0x0005BEC2, {(direction & 3) ^ 2, r});
        g_ecx = map;
    } else {
        vavodo_set_ax(kNone);
    }
    g_esp += 4;
    vavodo_ret(20);
}

// Goal-passed test (map; d, a, b, handedness h, multiplier m): a when the goal
// b already lies behind a along the side the guest's table names for s, else
// a side step from a and a fresh follow.
void sub_0005BF30() {
    constexpr uint32_t kPassedTable = 0x0005C0DC;
    const uint32_t map = g_ecx, d = vavodo_arg(0), a = vavodo_arg(1) & 0xFFFF, b = vavodo_arg(2) & 0xFFFF;
    const uint32_t h = vavodo_arg(3), m = vavodo_arg(4);
    const int32_t w = static_cast<int32_t>(rd32(map + Map::kWidth));
    const uint32_t t = h == 0 ? 3 : h == 1 ? 1 : 0;
    const uint32_t s = (d - t * m) & 3;
    if (w == 0) {
        VAVODO_LOG_ONCE("[PATH] goal-passed test in a grid of width 0: none\n");
        vavodo_set_ax(kNone);
        vavodo_ret(20);
        return;
    }
    const int32_t ca = static_cast<int32_t>(a) % w, ra = static_cast<int32_t>(a) / w;
    const int32_t cb = static_cast<int32_t>(b) % w, rb = static_cast<int32_t>(b) / w;
    bool passed;
    switch (const uint32_t target = rd32(kPassedTable + 4 * s)) {
    case 0x0005BF7D: passed = h != 0 ? cb >= ca : ca >= cb; break;
    case 0x0005BFD2: passed = h != 0 ? ra >= rb : rb >= ra; break;
    case 0x0005C023: passed = h == 0 ? cb >= ca : ca >= cb; break;
    case 0x0005C070: passed = h == 0 ? ra >= rb : rb >= ra; break;
    default: vavodo_ijump(target); return;
    }
    if (passed) {
        vavodo_set_ax(static_cast<uint16_t>(a));
        vavodo_ret(20);
        return;
    }
    vavodo_call_args(sub_0005BAB0, 0x0005BF31, {s, a});
    g_ecx = map;
    vavodo_call_args(sub_0005BEC0, 0x0005BF32, {(s - t) & 3, g_eax & 0xFFFF, b, h, 0});
    g_ecx = map;
    vavodo_ret(20);
}
