// String pulling of one side's trace: the side's chain starts at the last of
// its nodes that the parent's end sees in a straight walk at no higher cost,
// and the costs after the new head follow from it.
#include "guest/targeting/path_map.h"

using namespace path_map;

namespace {
constexpr uint32_t kZero = 0x0018AC58;

uint32_t distance(uint32_t map, uint32_t a, uint32_t b, uint32_t return_address) {
    g_ecx = map;
    vavodo_call_args(sub_0005BBF0, return_address, {rd16(a + PathNode::kCell), rd16(b + PathNode::kCell)});
    g_ecx = map;
    return g_eax;
}
}  // namespace

// Pull (map; x, y offsets of the leg's start, parent branch, side 1 the
// first child, else the second).
void sub_0005E7A0() {
    const uint32_t map = g_ecx, x = vavodo_arg(0), y = vavodo_arg(1), parent = vavodo_arg(2), side = vavodo_arg(3);
    uint32_t p = rd32(parent + BranchNode::kChain);
    while (rd32(p + PathNode::kNext) != 0) p = rd32(p + PathNode::kNext);
    const uint32_t child = rd32(parent + (side == 1 ? BranchNode::kFirst : BranchNode::kSecond));
    uint32_t g = rd32(rd32(child + BranchNode::kChain) + PathNode::kNext);
    if (g == 0) {
        g_ecx = map;
        vavodo_ret(16);
        return;
    }
    g_esp -= 16;
    const uint32_t origin = g_esp;
    int32_t ox = static_cast<int32_t>(x), oy = static_cast<int32_t>(y);
    if (offset_cell(map, ox, oy) != rd16(p + PathNode::kCell)) cell_centre(map, rd16(p + PathNode::kCell), ox, oy);
    wrf(origin, static_cast<float>(ox));
    wrf(origin + 4, static_cast<float>(oy));
    wr32(origin + 8, rd32(kZero));
    wrf(origin + 12, 1.0f);
    bool pulled = false;
    for (;;) {
        g_ecx = map;
        vavodo_call_args(sub_0005D140, 0x0005E7A1, {origin, rd16(g + PathNode::kCell), 1});
        if (g_eax == 0) break;
        const int32_t sum = static_cast<int32_t>(rd32(p + PathNode::kCost) + distance(map, p, g, 0x0005E7A2));
        if (sum > static_cast<int32_t>(rd32(g + PathNode::kCost))) break;
        wr32(child + BranchNode::kChain, g);
        wr32(g + PathNode::kCost, static_cast<uint32_t>(sum));
        pulled = true;
        const uint32_t next = rd32(g + PathNode::kNext);
        if (next == 0) break;
        g = next;
    }
    // From the chain's new head on, each node costs its predecessor's cost
    // plus the step between them.
    if (pulled)
        for (uint32_t n = rd32(child + BranchNode::kChain), next; (next = rd32(n + PathNode::kNext)) != 0; n = next)
            wr32(next + PathNode::kCost, rd32(n + PathNode::kCost) + distance(map, n, next, 0x0005E7A3));
    g_esp += 16;
    g_ecx = map;
    vavodo_ret(16);
}
