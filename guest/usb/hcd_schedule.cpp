// The controller's schedule: the flat control and bulk lists, and the
// periodic tree of 64 nodes whose bus-time sums put each interrupt endpoint
// on the least loaded node of its period. Callers hold DISPATCH_LEVEL. Every
// pointer the controller may follow stays valid at each step: a new endpoint
// links forward before anything points at it, a removed one keeps its link.
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kNodeOwn = 2, kNodeBelow = 4, kNodeAbove = 6, kNodeFirst = 8, kNodeLast = 12;
const uint32_t kOverLimit = 0x80000800;

uint32_t node_at(uint32_t record, uint32_t n) { return record + kHcrNodes + 16 * n; }
uint16_t own(uint32_t record, uint32_t n) { return rd16(node_at(record, n) + kNodeOwn); }
uint16_t below(uint32_t record, uint32_t n) { return rd16(node_at(record, n) + kNodeBelow); }
uint16_t path_cost(uint32_t record, uint32_t n) { return static_cast<uint16_t>(own(record, n) + below(record, n)); }

uint32_t reverse_bits(uint32_t count, uint32_t value) {
    uint32_t r = 0;
    for (uint32_t i = 0; i < count && i < 32; i++) r = (r << 1) | ((value >> i) & 1);
    return r;
}

// The physical address of the first endpoint of the nearest node above n
// that has one (node 0 last), or 0.
uint32_t next_above(uint32_t record, uint32_t n) {
    if (n == 0) return 0;
    while (n > 1) {
        n /= 2;
        if (uint32_t first = rd32(node_at(record, n) + kNodeFirst)) return rd32(first + kEpPhysical);
    }
    const uint32_t first = rd32(node_at(record, 0) + kNodeFirst);
    return first ? rd32(first + kEpPhysical) : 0;
}

void point_paths(uint32_t record, uint32_t head, uint32_t d) {
    if (d >= 32) {
        wr32(rd32(record + kHcrHcca) + 4 * reverse_bits(5, d - 32), head);
        return;
    }
    const uint32_t children[2] = {2 * d + 1, 2 * d};
    for (uint32_t child : children) {
        if (child == 0) continue;  // node 0 has only child 1
        const uint32_t node = node_at(record, child);
        if (rd32(node + kNodeFirst) != 0)
            wr32(rd32(node + kNodeLast) + kEdNextEd, head);
        else
            point_paths(record, head, child);
    }
}

// Adds `delta` to +6 of every node below n (all tree nodes for node 0).
void add_above_cost(uint32_t record, uint32_t n, uint16_t delta) {
    auto add = [&](uint32_t m) {
        const uint32_t at = node_at(record, m) + kNodeAbove;
        wr16(at, static_cast<uint16_t>(rd16(at) + delta));
    };
    if (n == 0) {
        for (uint32_t m = 1; m < 64; m++) add(m);
        return;
    }
    for (uint32_t first = 2 * n, width = 2; first < 64; first *= 2, width *= 2)
        for (uint32_t m = first; m < first + width; m++) add(m);
}

void set_node0_below(uint32_t record) {
    wr16(node_at(record, 0) + kNodeBelow, static_cast<uint16_t>(below(record, 1) + own(record, 1)));
}

}  // namespace

// ecx HostControllerRecord, edx EndpointRecord: the endpoint heads the
// control list (type 0) or the bulk list.
void sub_0016E6C0() {
    const uint32_t record = g_ecx, endpoint = g_edx;
    const bool control = rd8(endpoint + kEpType) == 0;
    const uint32_t head = record + (control ? kHcrControlList : kHcrBulkList);
    const uint32_t old = rd32(head);
    wr32(endpoint + kEpLink, old);
    wr32(head, endpoint);
    wr32(endpoint + kEdNextEd, old ? rd32(old + kEpPhysical) : 0);
    wr32(rd32(record + kHcrRegisters) + (control ? kHcControlHeadED : kHcBulkHeadED), rd32(endpoint + kEpPhysical));
    vavodo_ret();
}

// ecx HostControllerRecord, edx EndpointRecord: the endpoint taken off its
// list; it keeps its own NextED so a controller standing on it moves on.
void sub_0016E6FD() {
    const uint32_t record = g_ecx, endpoint = g_edx;
    const bool control = rd8(endpoint + kEpType) == 0;
    const uint32_t head = record + (control ? kHcrControlList : kHcrBulkList);
    if (rd32(head) == endpoint) {
        wr32(head, rd32(endpoint + kEpLink));
        wr32(rd32(record + kHcrRegisters) + (control ? kHcControlHeadED : kHcBulkHeadED),
             rd32(endpoint + kEdNextEd));
    } else {
        uint32_t p = rd32(head);
        while (p != 0 && rd32(p + kEpLink) != endpoint) p = rd32(p + kEpLink);
        if (p == 0) {
            VAVODO_LOG_ONCE("[USB] endpoint 0x%08X is not on its list; nothing unlinked\n", endpoint);
        } else {
            wr32(p + kEpLink, rd32(endpoint + kEpLink));
            wr32(p + kEdNextEd, rd32(endpoint + kEdNextEd));
        }
    }
    vavodo_ret();
}

// ecx HostControllerRecord, edx EndpointRecord: the endpoint placed on the
// cheapest tree node of its period (node 0 for an isochronous one); eax 0,
// or 0x80000800 with nothing changed when its bus time does not fit.
void sub_0016E7DA() {
    const uint32_t record = g_ecx, endpoint = g_edx;
    const uint16_t time = rd16(endpoint + kEpBusTime);
    uint32_t n = 0, cost;
    if (rd8(endpoint + kEpType) == 3) {
        uint32_t interval = rd8(endpoint + kEpInterval);
        if (interval == 0) interval = 1;  // polled every frame: the period search needs at least 1
        uint32_t period = 32;
        if (interval < 32) {
            period = 1;
            while (period * 2 <= interval) period *= 2;
        }
        cost = 12000;
        for (uint32_t m = period; m < 2 * period; m++) {
            const uint32_t node = node_at(record, m);
            const uint32_t c = uint32_t{rd16(node + kNodeOwn)} + rd16(node + kNodeBelow) + rd16(node + kNodeAbove);
            if (c < cost) {
                cost = c;
                n = m;
            }
        }
    } else {
        cost = uint32_t{own(record, 0)} + below(record, 0);
    }
    if (cost + time > rd16(record + kHcrPeriodicLimit)) {
        g_eax = kOverLimit;
        vavodo_ret();
        return;
    }
    wr8(endpoint + kEpNode, static_cast<uint8_t>(n));
    wr16(node_at(record, n) + kNodeOwn, static_cast<uint16_t>(own(record, n) + time));
    add_above_cost(record, n, time);

    uint32_t m = n;
    while (m > 1) {
        if (path_cost(record, m ^ 1) >= path_cost(record, m)) break;
        wr16(node_at(record, m / 2) + kNodeBelow, path_cost(record, m));
        m /= 2;
    }
    if (m == 1) set_node0_below(record);

    const uint32_t node = node_at(record, n);
    const uint32_t first = rd32(node + kNodeFirst);
    if (first != 0) {
        wr32(endpoint + kEpLink, first);
        wr32(endpoint + kEdNextEd, rd32(first + kEpPhysical));
        wr32(node + kNodeFirst, endpoint);
    } else {
        wr32(endpoint + kEdNextEd, next_above(record, n));
        wr32(node + kNodeFirst, endpoint);
        wr32(node + kNodeLast, endpoint);
        wr32(endpoint + kEpLink, 0);
    }
    g_ecx = record;
    g_edx = rd32(endpoint + kEpPhysical);
    vavodo_call_args(sub_0016E763, 0x0016E7DB, {n});
    g_eax = 0;
    vavodo_ret();
}

// ecx HostControllerRecord, edx EndpointRecord: the endpoint taken out of
// its tree node and the bus-time sums given back.
void sub_0016E9B6() {
    const uint32_t record = g_ecx, endpoint = g_edx;
    const uint32_t n = rd8(endpoint + kEpNode);
    const uint16_t time = rd16(endpoint + kEpBusTime);
    const uint32_t node = node_at(record, n);
    uint32_t previous = 0, k = rd32(node + kNodeFirst);
    while (k != 0 && k != endpoint) {
        previous = k;
        k = rd32(k + kEpLink);
    }
    if (k == 0) {
        VAVODO_LOG_ONCE("[USB] endpoint 0x%08X is not on tree node %u; nothing removed\n", endpoint, n);
        vavodo_ret();
        return;
    }
    const uint32_t next = rd32(endpoint + kEpLink);
    uint32_t link;
    if (next != 0) {
        link = rd32(next + kEpPhysical);
    } else {
        wr32(node + kNodeLast, previous);
        link = next_above(record, n);
    }
    if (previous != 0) {
        wr32(previous + kEpLink, next);
        wr32(previous + kEdNextEd, link);
    } else {
        wr32(node + kNodeFirst, next);
        g_ecx = record;
        g_edx = link;
        vavodo_call_args(sub_0016E763, 0x0016E9B7, {n});
    }
    wr16(node + kNodeOwn, static_cast<uint16_t>(own(record, n) - time));
    add_above_cost(record, n, static_cast<uint16_t>(-time));

    uint32_t m = n;
    while (m > 1) {
        const uint16_t mine = path_cost(record, m), sibling = path_cost(record, m ^ 1);
        const uint32_t parent = m / 2;
        if (sibling >= mine && sibling == below(record, parent)) break;
        wr16(node_at(record, parent) + kNodeBelow, sibling > mine ? sibling : mine);
        m = parent;
    }
    if (m == 1) set_node0_below(record);
    vavodo_ret();
}

// ecx HostControllerRecord, edx the new head's physical address (or 0);
// (node): every path below the node leads to the new head.
void sub_0016E763() {
    point_paths(g_ecx, g_edx, vavodo_arg(0) & 0xFF);
    vavodo_ret(4);
}

// ecx n, edx value: eax the low n bits of the value reversed.
void sub_0016E74D() {
    g_eax = reverse_bits(g_ecx, g_edx);
    vavodo_ret();
}
