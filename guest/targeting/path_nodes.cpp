// The path-search pools' takes, the cell distance and the path-node append
// with its cost pruning.
#include <cmath>

#include "guest/targeting/path_map.h"

using namespace path_map;

namespace {
constexpr uint32_t kRounding = 0x00172350;  // added before the distance is truncated
constexpr uint32_t kZero = 0x0018AC58;

// |delta| by the guest's compare with the zero constant.
int32_t magnitude(int32_t delta) {
    const double v = static_cast<double>(delta);
    return static_cast<int32_t>(v < static_cast<double>(rdf(kZero)) ? -v : v);
}
}  // namespace

uint32_t path_map::take_path_node() {
    const uint32_t n = rd32(kPathNodeCount);
    if (n > kPathNodeRoom - 1) return 0;
    const uint32_t node = kPathNodes + PathNode::kBytes * n;
    wr32(kPathNodeCount, n + 1);
    wr32(node + PathNode::kCost, 0);
    wr32(node + PathNode::kNext, 0);
    wr16(node + PathNode::kCell, 0xFFFF);
    return node;
}

uint32_t path_map::take_branch_node() {
    const uint32_t n = rd32(kBranchNodeCount);
    if (n >= kBranchNodeRoom) {
        VAVODO_LOG_ONCE("[PATH] branch pool full\n");
        return 0;
    }
    const uint32_t node = kBranchNodes + BranchNode::kBytes * n;
    wr32(kBranchNodeCount, n + 1);
    wr32(node + BranchNode::kKind, 3);
    wr32(node + BranchNode::kFirst, 0);
    wr32(node + BranchNode::kSecond, 0);
    wr32(node + BranchNode::kChain, 0);
    return node;
}

// Take a PathNode: cost 0, next 0, cell 0xFFFF; 0 when 512 are in use.
void sub_0005AD40() {
    g_eax = take_path_node();
    vavodo_ret();
}

// Take a BranchNode.
void sub_0005AD80() {
    g_eax = take_branch_node();
    vavodo_ret();
}
void sub_0005AD7D() { vavodo_jump(sub_0005AD80); }  // three bytes that fall into it

// Cell distance (map; a, b): the integer of sqrt(dcolumn^2 + drow^2) + R.
// A grid of width 0 (level data) gives 0.
void sub_0005BBF0() {
    const uint32_t map = g_ecx;
    const int32_t a = static_cast<int32_t>(vavodo_arg(0) & 0xFFFF), b = static_cast<int32_t>(vavodo_arg(1) & 0xFFFF);
    const int32_t w = static_cast<int32_t>(rd32(map + Map::kWidth));
    if (w == 0) {
        VAVODO_LOG_ONCE("[PATH] cell distance in a grid of width 0: 0\n");
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    const int32_t dc = magnitude(a % w - b % w), dr = magnitude(a / w - b / w);
    const double sum = static_cast<double>(static_cast<int64_t>(dc) * dc + static_cast<int64_t>(dr) * dr);
    vavodo_fpush(std::sqrt(sum) + rdf(kRounding));
    vavodo_call(sub_000FF7BC, 0x0005BBF1);
    g_ecx = map;
    vavodo_ret(8);
}

// Append a path node (map; turn, cell, goal): ax the cell, or 0xFFFF when the
// pool is full or the trace costs more than the best found.
void sub_0005BC80() {
    const uint32_t map = g_ecx, turn = vavodo_arg(0), cell = vavodo_arg(1) & 0xFFFF, goal = vavodo_arg(2) & 0xFFFF;
    const uint32_t node = take_path_node();
    if (node == 0) {
        vavodo_set_ax(0xFFFF);
        vavodo_ret(12);
        return;
    }
    wr16(node + PathNode::kCell, static_cast<uint16_t>(cell));
    const uint32_t trace = map + (turn == 3 ? Map::kTailTurn3 : Map::kTailOther);
    uint32_t tail = rd32(trace);
    const uint32_t tail_cell = rd16(tail + PathNode::kCell);
    if (tail_cell != cell) {
        vavodo_call_args(sub_0005BBF0, 0x0005BC81, {tail_cell, cell});
        g_ecx = map;
        wr32(node + PathNode::kCost, rd32(tail + PathNode::kCost) + g_eax);
        wr32(tail + PathNode::kNext, node);
        wr32(trace, node);
        tail = node;
    }
    const int32_t t = static_cast<int32_t>(rd32(tail + PathNode::kCost));
    if (static_cast<int32_t>(rd32(map + Map::kBestCost)) < t) {
        vavodo_set_ax(0xFFFF);
    } else {
        if (cell == goal) wr32(map + Map::kBestCost, static_cast<uint32_t>(t));
        vavodo_set_ax(static_cast<uint16_t>(cell));
    }
    vavodo_ret(12);
}
