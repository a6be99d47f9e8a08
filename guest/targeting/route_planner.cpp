// The route planner: the next waypoint from A towards B over a map's grid.
// A leg walks the straight cell line to the goal; where a wall stops it, the
// obstacle is traced round on both sides, each side's trace pulled tight by
// line of sight and searched on from its end, and the cheaper side kept.
// The search tree lives in the two shared pools, emptied by every plan.
#include <initializer_list>

#include "guest/targeting/path_map.h"

using namespace path_map;

namespace {

// kDepth counts nested legs: a leg adds one on entry and its caller takes it off after the return.
// kOneShot is a byte that lets a trace stand on the search start cell once per plan.
constexpr uint32_t kDepth = 0x00418BF8, kOneShot = 0x0041CC00;
constexpr uint32_t kHalf = 0x0018AC34;
// Doubles as the starting best cost and as the "no route" total. A side's total can exceed it,
// since its tail cost is added to a failed leg's 100000, so the tests use >= rather than equality.
constexpr int32_t kNoRoute = 100000;
constexpr uint32_t kDepthLimit = 33, kTraceStepLimit = 33;
constexpr uint32_t kNone = 0xFFFF;
constexpr uint32_t kBufferBytes = 0x200;  // 256 cells

// Puts the map back in g_ecx after the call, so that callers can chain map calls without reloading
// it. The result is the whole of eax; callers mask it to a cell or a byte themselves.
uint32_t call_map(uint32_t map, vavodo_fn fn, uint32_t return_address, std::initializer_list<uint32_t> args) {
    g_ecx = map;
    vavodo_call_args(fn, return_address, args);
    g_ecx = map;
    return g_eax;
}

int32_t cost_of(uint32_t node) { return static_cast<int32_t>(rd32(node + PathNode::kCost)); }
uint32_t cell_of(uint32_t node) { return rd16(node + PathNode::kCell); }

// Whether a step leaves the cell open, the overlay's code first. A cell
// outside the grid or the overlay (level data) is closed.
bool step_open(uint32_t map, uint32_t cell, uint32_t direction) {
    // The two bounds are separate: a cell may lie inside the grid and still be past the end of the
    // overlay, and both arrays are indexed by it below.
    if (static_cast<int64_t>(cell) >= cell_count(map) || cell >= kOverlayBytes) {
        VAVODO_LOG_ONCE("[PATH] route step from cell %u outside the grid: closed\n", cell);
        return false;
    }
    // Both layers must have code 0 for this direction. The grid byte is read only when the overlay
    // leaves the step open.
    return side_code(rd8(kOverlay + cell), direction) == 0 &&
           side_code(rd8(rd32(map + Map::kCells) + cell), direction) == 0;
}

// Whether the branch tree from the root already reached the node's cell at
// no higher cost.
bool reached(uint32_t map, uint32_t node, uint32_t goal, uint32_t return_address) {
    // The search starts at the root, so it covers branches linked by outer legs too. An equal cost
    // counts as reached, while the goal cell never does, which lets several routes end there.
    g_ecx = rd32(map + Map::kRoot);
    vavodo_call_args(sub_0005C0F0, return_address, {node, goal});
    g_ecx = map;
    return (g_eax & 0xFF) != 0;
}

// One side of a split: handedness 0 traces with turn 3 into the first
// child, handedness 1 with turn 1 into the second.
struct Side {
    // tail_slot is the offset in the map of the word holding the trace's last node, and child the
    // offset in the parent branch where this side is linked. head is the trace's first node.
    uint32_t handedness, tail_slot, child, head;
    uint32_t cell = kNone;
    bool finished = false, abandoned = false;
    int32_t total = kNoRoute;
    bool searched = false;
    uint32_t branch = 0;
};

}  // namespace

// One leg (map; x, y, goal x, goal y, search start cell, out code,
// tolerance): eax the route's cost or 100000; the code 0 arrived, 1 or 2
// the side taken, 3 no route. Offsets are whole units from the minimum
// corner. A full branch pool ends the leg with no route.
void sub_0005E930() {
    const uint32_t map = g_ecx;
    const int32_t x = static_cast<int32_t>(vavodo_arg(0)), y = static_cast<int32_t>(vavodo_arg(1));
    const int32_t x1 = static_cast<int32_t>(vavodo_arg(2)), y1 = static_cast<int32_t>(vavodo_arg(3));
    const uint32_t search_start = vavodo_arg(4), out_code = vavodo_arg(5);
    const int32_t tolerance = static_cast<int32_t>(vavodo_arg(6));
    // Besides its arguments, a leg takes two inputs from the map, which the caller must set first:
    // kLeg, the branch its children hang on, and kLegStart, the node whose cost it continues from.
    const uint32_t leg_branch = rd32(map + Map::kLeg);
    // The 36 bytes are two 16-byte points and the 4-byte counter; the cell buffer follows them.
    g_esp -= kBufferBytes + 36;
    const uint32_t from = g_esp, to = g_esp + 16, counter = g_esp + 32, buffer = g_esp + 36;
    // Exits after the frame is made go through here, so the frame is released and the seven
    // arguments (28 bytes) are popped once. The depth is left raised for the caller to lower.
    auto finish = [&](uint32_t code, int32_t cost) {
        wr32(out_code, code);
        g_esp += kBufferBytes + 36;
        g_eax = static_cast<uint32_t>(cost);
        g_ecx = map;
        vavodo_ret(28);
    };
    // An arrival must beat the plan's best cost strictly. After a first arrival at 40, another at
    // 40 reports code 3, so its branch drops out of the comparison.
    auto arrive = [&](int32_t cost) {
        if (cost < static_cast<int32_t>(rd32(map + Map::kBestCost))) {
            wr32(map + Map::kBestCost, static_cast<uint32_t>(cost));
            return finish(0, cost);
        }
        finish(3, kNoRoute);
    };

    const uint32_t depth = rd32(kDepth);
    wr32(kDepth, depth + 1);
    // The value before the increment is tested: depths 0 to 32 run and 33 is refused. The refused
    // leg has still raised the counter, which matches the caller's decrement.
    if (static_cast<int32_t>(depth) >= static_cast<int32_t>(kDepthLimit)) return finish(3, kNoRoute);

    const int32_t ends[2][2] = {{x, y}, {x1, y1}};
    const uint32_t at[2] = {from, to};
    for (int k = 0; k < 2; k++) {
        wrf(at[k], static_cast<float>(ends[k][0]));
        wrf(at[k] + 4, static_cast<float>(ends[k][1]));
        wrf(at[k] + 8, 0.0f);
        wrf(at[k] + 12, 1.0f);
    }
    const int32_t n = static_cast<int32_t>(call_map(map, sub_0005AE10, 0x0005E931, {from, to, buffer}));
    const uint32_t goal = offset_cell(map, x1, y1);
    const uint32_t start = rd32(map + Map::kLegStart);
    // With fewer than two cells there is no step to test, so the leg arrives at the cost already
    // paid.
    if (n < 2) return arrive(cost_of(start));

    // d becomes the index of the first cell behind a wall, or stays n on an open line, so buffer[d
    // - 1] is the last cell reached. With n = 6 and a wall between cells 2 and 3, d is 3 and the
    // line stops in cell 2.
    int32_t d = n;
    uint32_t blocked = 0;
    for (int32_t i = 1; i < n; i++) {
        const uint32_t v = rd16(buffer + 2 * (i - 1)), w = rd16(buffer + 2 * i);
        const uint32_t direction = step_direction(v, w);
        if (!step_open(map, v, direction)) {
            d = i;
            blocked = direction;
            break;
        }
    }

    const uint32_t reach = take_path_node();
    if (reach == 0) return finish(3, kNoRoute);
    const uint32_t reach_cell = rd16(buffer + 2 * (d - 1));
    wr16(reach + PathNode::kCell, static_cast<uint16_t>(reach_cell));
    const int32_t reach_cost =
        cost_of(start) + static_cast<int32_t>(call_map(map, sub_0005BBF0, 0x0005E932, {cell_of(start), reach_cell}));
    wr32(reach + PathNode::kCost, static_cast<uint32_t>(reach_cost));
    // Stopping short by no more than the tolerance counts as arriving: n = 6 and d = 3 pass with a
    // tolerance of 3. Only here is the reach node linked into the chain; otherwise each side
    // starts from its own copy.
    if ((d > n ? d - n : n - d) <= tolerance) {
        wr32(start + PathNode::kNext, reach);
        return arrive(reach_cost);
    }

    Side sides[2] = {{0, Map::kTailTurn3, BranchNode::kFirst, 0}, {1, Map::kTailOther, BranchNode::kSecond, 0}};
    // Each side needs its own head node because the two chains grow apart from the same cell and
    // cost. The tail slot is set before the trace calls and read again after them.
    for (Side& s : sides) {
        s.head = take_path_node();
        if (s.head == 0) return finish(3, kNoRoute);
        wr16(s.head + PathNode::kCell, static_cast<uint16_t>(reach_cell));
        wr32(s.head + PathNode::kCost, static_cast<uint32_t>(reach_cost));
        wr32(map + s.tail_slot, s.head);
    }
    // The mask cuts the result to a 16-bit cell, so that it compares properly with kNone and the
    // goal.
    sides[0].cell = call_map(map, sub_0005BEC0, 0x0005E933, {blocked, reach_cell, goal, 0, 0}) & 0xFFFF;
    wr32(counter, 0);
    sides[1].cell = call_map(map, sub_0005BD70, 0x0005E934, {blocked, reach_cell, goal, 1, counter, 0}) & 0xFFFF;
    if (sides[1].cell != kNone)
        sides[1].cell = call_map(map, sub_0005BAB0, 0x0005E935, {(blocked & 3) ^ 2, sides[1].cell}) & 0xFFFF;
    for (Side& s : sides) {
        s.finished = s.cell == goal;
        // A trace already at the goal needs no further leg; its tail's cost is the side's total.
        if (s.finished) s.total = cost_of(rd32(map + s.tail_slot));
    }

    for (Side& s : sides) {
        // Four return addresses per side: 0x0005E936 to 0x0005E939 for side 0, 0x0005E93A to
        // 0x0005E93D for side 1.
        const uint32_t ra = 0x0005E936 + 4 * s.handedness;
        if (!s.finished) {
            const uint32_t tail = rd32(map + s.tail_slot);
            if (s.cell == kNone) {
                s.abandoned = true;
            } else if (s.cell == (search_start & 0xFFFF)) {
                // Coming back to the search start cell is accepted once per plan, with the tail's
                // cost set to 0; after that the side is dropped. This case comes before the
                // reached test, which would otherwise judge the start cell.
                if (rd8(kOneShot) != 0) {
                    s.abandoned = true;
                    s.cell = kNone;
                } else {
                    wr32(tail + PathNode::kCost, 0);
                    wr8(kOneShot, 1);
                }
            } else if (reached(map, tail, goal, ra)) {
                s.abandoned = true;
            }
            // The trace moves on until a call returns the cell it stands on, which keeps the side.
            // It is dropped when no cell is left, when its tail was already reached as cheaply, or
            // when it still moves at k = 33, the 34th call.
            for (uint32_t k = 0; !s.abandoned; k++) {
                const uint32_t next =
                    call_map(map, sub_0005BF30, ra + 1, {blocked, s.cell, goal, s.handedness, k}) & 0xFFFF;
                if (reached(map, rd32(map + s.tail_slot), goal, ra + 2) || next == kNone) {
                    wr16(s.head + PathNode::kCell, kNone);
                    s.cell = kNone;
                    s.abandoned = true;
                } else if (next == s.cell) {
                    break;
                } else {
                    s.cell = next;
                    if (k >= kTraceStepLimit) s.abandoned = true;
                }
            }
        }
        // A branch is taken even for an abandoned side, so dropped sides use up the pool as well.
        s.branch = take_branch_node();
        if (s.branch == 0) return finish(3, kNoRoute);
        if (!s.abandoned) {
            wr32(s.branch + BranchNode::kChain, s.head);
            // The link must precede the pull, which finds the child through leg_branch. It also
            // makes side 0's nodes visible to the reached tests while side 1 is traced.
            wr32(leg_branch + s.child, s.branch);
            if (!s.finished)
                call_map(map, sub_0005E7A0, ra + 3,
                         {static_cast<uint32_t>(x), static_cast<uint32_t>(y), leg_branch, s.handedness + 1});
        }
    }

    // Saved before side 0's nested leg runs, because nested legs write their own tails into the
    // same map slots.
    const uint32_t second_tail = rd32(map + Map::kTailOther);
    for (Side& s : sides) {
        if (s.finished || s.abandoned) continue;
        wr32(map + Map::kLeg, s.branch);
        uint32_t tail = s.handedness == 0 ? rd32(map + Map::kTailTurn3) : second_tail;
        wr32(map + Map::kLegStart, tail);
        if (s.handedness != 0)
            for (tail = rd32(s.branch + BranchNode::kChain); rd32(tail + PathNode::kNext) != 0;)
                tail = rd32(tail + PathNode::kNext);
        const int32_t before = cost_of(tail);
        int32_t cx, cy;
        cell_centre(map, s.cell, cx, cy);
        const int32_t cost = static_cast<int32_t>(
            call_map(map, sub_0005E930, 0x0005E93E + s.handedness,
                     {static_cast<uint32_t>(cx), static_cast<uint32_t>(cy), static_cast<uint32_t>(x1),
                      static_cast<uint32_t>(y1), search_start, out_code, static_cast<uint32_t>(tolerance)}));
        // Undoes the nested leg's increment whichever way it ended, so the counter measures
        // nesting and not the number of legs run.
        wr32(kDepth, rd32(kDepth) - 1);
        wr32(rd32(map + Map::kLeg) + BranchNode::kKind, rd32(out_code));
        s.total = before + cost;
        s.searched = true;
    }
    // A side that neither finished nor was searched gets no route, and so does a total of 0.
    for (Side& s : sides)
        if ((!s.finished && !s.searched) || s.total == 0) s.total = kNoRoute;

    const int32_t first = sides[0].total, second = sides[1].total;
    if (first >= kNoRoute && second >= kNoRoute) return finish(3, kNoRoute);
    // A tie goes to the second side: totals of 40 and 40 give code 2.
    if (first < second) return finish(1, first);
    if (second < kNoRoute) return finish(2, second);
    finish(3, kNoRoute);
}

// Plan (map; A, B, out waypoint, tolerance in cells): al 1 when a waypoint
// was written: B itself when the line reaches it (or the map has no grid),
// else a point of the first cell of the chosen side.
void sub_0005F130() {
    const uint32_t map = g_ecx, a = vavodo_arg(0), b = vavodo_arg(1), out = vavodo_arg(2), tolerance = vavodo_arg(3);
    auto leave = [&](uint32_t written) {
        vavodo_set_al(static_cast<uint8_t>(written));
        g_ecx = map;
        vavodo_ret(16);
    };
    auto copy_goal = [&](uint32_t return_address) {
        g_ecx = out;
        vavodo_call_args(sub_00018160, return_address, {b});
        leave(1);
    };
    // The counters are cleared before any check can fail, so nodes of an earlier plan are gone
    // even when this one returns 0.
    wr32(kDepth, 0);
    wr8(kOneShot, 0);
    wr32(kPathNodeCount, 0);
    wr32(kBranchNodeCount, 0);
    // Both points must pass this test; if either fails, al is 0 and the waypoint stays unwritten.
    if ((call_map(map, sub_0005ADB0, 0x0005F131, {a}) & 0xFF) == 0 ||
        (call_map(map, sub_0005ADB0, 0x0005F132, {b}) & 0xFF) == 0)
        return leave(0);
    if (rd32(map + Map::kCellSize) == 0) return copy_goal(0x0005F133);
    call_map(map, sub_0005C280, 0x0005F134, {});
    wr32(map + Map::kBestCost, static_cast<uint32_t>(kNoRoute));

    int32_t offsets[4];
    const uint32_t points[4] = {a, a + 4, b, b + 4};
    // The order is A's x and y, then B's; k & 1 pairs each with the minimum corner's matching
    // axis.
    for (uint32_t k = 0; k < 4; k++)
        offsets[k] = floor_int(static_cast<double>(rdf(points[k])) - rdf(map + Map::kMin + 4 * (k & 1)),
                               0x0005F135 + 2 * k, true);
    g_ecx = map;

    const uint32_t start = take_path_node();
    if (start == 0) return leave(0);
    const uint32_t start_cell = offset_cell(map, offsets[0], offsets[1]);
    wr16(start + PathNode::kCell, static_cast<uint16_t>(start_cell));
    wr32(map + Map::kLegStart, start);
    const uint32_t root = take_branch_node();
    wr32(root + BranchNode::kChain, start);
    wr32(map + Map::kRoot, root);
    wr32(map + Map::kLeg, root);

    // The code word sits on the guest stack because the leg writes it through a guest address. It
    // has to be read before the stack is released.
    g_esp -= 4;
    const uint32_t code_at = g_esp;
    wr32(code_at, 3);
    const uint32_t cost =
        call_map(map, sub_0005E930, 0x0005F13D,
                 {static_cast<uint32_t>(offsets[0]), static_cast<uint32_t>(offsets[1]), static_cast<uint32_t>(offsets[2]),
                  static_cast<uint32_t>(offsets[3]), start_cell, code_at, tolerance});
    const uint32_t code = rd32(code_at);
    g_esp += 4;
    wr32(map + Map::kRouteCost, cost);
    wr32(root + BranchNode::kKind, code);
    // Code 0 also covers a line that stopped within the tolerance; the waypoint is then still B
    // and not the cell reached.
    if (code == 0) return copy_goal(0x0005F13E);
    if (code != 1 && code != 2) return leave(0);

    // The child's chain head is read after the leg, so it is the node the pull may have moved
    // forward, not necessarily the cell where the line hit the wall.
    const uint32_t child = rd32(root + (code == 1 ? BranchNode::kFirst : BranchNode::kSecond));
    int32_t column, row;
    cell_place(map, cell_of(rd32(child + BranchNode::kChain)), column, row);
    const double c = static_cast<int32_t>(rd32(map + Map::kCellSize)), k = rdf(kHalf);
    // The point is the cell's corner plus the factor times the cell size: minimum 100, size 10 and
    // column 3 give 130 + k * 10. The third coordinate is copied from A, since the grid has only
    // two axes.
    wrf(out, vavodo_f32(static_cast<double>(rdf(map + Map::kMin)) + column * c + k * c));
    wrf(out + 4, vavodo_f32(static_cast<double>(rdf(map + Map::kMin + 4)) + row * c + k * c));
    wr32(out + 8, rd32(a + 8));
    wrf(out + 12, 1.0f);
    leave(1);
}
