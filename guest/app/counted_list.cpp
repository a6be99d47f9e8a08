// The counted list's operations: membership, remove head, append, insert at
// the head or before a node, unlink. Methods on the header (ecx); node
// arguments are popped by the callee. Emptiness is decided by the count.
#include "guest/app/counted_list.h"

#include "runtime/vavodo.h"

using app::CountedList;
using app::CountedListNode;

namespace {

void insert_at_head(uint32_t list, uint32_t node) {
    wr32(node + CountedListNode::kLinked, 1);
    wr32(node + CountedListNode::kPrev, 0);
    const int32_t old = static_cast<int32_t>(rd32(list + CountedList::kCount));
    wr32(list + CountedList::kCount, static_cast<uint32_t>(old + 1));
    if (old != 0) {
        const uint32_t head = rd32(list + CountedList::kHead);
        wr32(node + CountedListNode::kNext, head);
        wr32(head + CountedListNode::kPrev, node);
    } else {
        wr32(node + CountedListNode::kNext, 0);
        wr32(list + CountedList::kTail, node);
    }
    wr32(list + CountedList::kHead, node);
}

void clear_node(uint32_t node) {
    wr32(node + CountedListNode::kNext, 0);
    wr32(node + CountedListNode::kPrev, 0);
    wr32(node + CountedListNode::kLinked, 0);
}

void count_down(uint32_t list) { wr32(list + CountedList::kCount, rd32(list + CountedList::kCount) - 1); }

}  // namespace

// ecx list; (node): eax node when it is linked in this list, else 0; pops 4.
void sub_000D0970() {
    const uint32_t list = g_ecx, node = vavodo_arg(0);
    uint32_t n = rd32(list + CountedList::kHead);
    while (n != 0 && n != node) n = rd32(n + CountedListNode::kNext);
    g_eax = n;
    vavodo_ret(4);
}

// ecx list: eax the removed head, or 0 when the count is not above 0.
void sub_000D0990() {
    const uint32_t list = g_ecx;
    if (static_cast<int32_t>(rd32(list + CountedList::kCount)) <= 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t n = rd32(list + CountedList::kHead);
    if (n == rd32(list + CountedList::kTail)) {
        wr32(list + CountedList::kHead, 0);
        wr32(list + CountedList::kTail, 0);
    } else {
        const uint32_t next = rd32(n + CountedListNode::kNext);
        wr32(list + CountedList::kHead, next);
        wr32(next + CountedListNode::kPrev, 0);
    }
    clear_node(n);
    count_down(list);
    g_eax = n;
    vavodo_ret();
}

// ecx list; (node): eax node; pops 4. Append at the tail.
void sub_000D09D0() {
    const uint32_t list = g_ecx, node = vavodo_arg(0);
    wr32(node + CountedListNode::kLinked, 1);
    wr32(node + CountedListNode::kNext, 0);
    const int32_t old = static_cast<int32_t>(rd32(list + CountedList::kCount));
    wr32(list + CountedList::kCount, static_cast<uint32_t>(old + 1));
    if (old != 0) {
        const uint32_t tail = rd32(list + CountedList::kTail);
        wr32(node + CountedListNode::kPrev, tail);
        wr32(tail + CountedListNode::kNext, node);
    } else {
        wr32(node + CountedListNode::kPrev, 0);
        wr32(list + CountedList::kHead, node);
    }
    wr32(list + CountedList::kTail, node);
    g_eax = node;
    vavodo_ret(4);
}

// ecx list; (node): eax node; pops 4. Insert at the head.
void sub_000D0A10() {
    const uint32_t node = vavodo_arg(0);
    insert_at_head(g_ecx, node);
    g_eax = node;
    vavodo_ret(4);
}

// ecx list; (node, reference): eax node; pops 8. Before the head (an empty
// list's reference 0 included) is an insert at the head.
void sub_000D0A50() {
    const uint32_t list = g_ecx, node = vavodo_arg(0), ref = vavodo_arg(1);
    wr32(node + CountedListNode::kLinked, 1);
    if (ref == rd32(list + CountedList::kHead)) {
        insert_at_head(list, node);
    } else {
        const uint32_t p = rd32(ref + CountedListNode::kPrev);
        wr32(p + CountedListNode::kNext, node);
        wr32(node + CountedListNode::kPrev, p);
        wr32(node + CountedListNode::kNext, ref);
        wr32(ref + CountedListNode::kPrev, node);
        wr32(list + CountedList::kCount, rd32(list + CountedList::kCount) + 1);
    }
    g_eax = node;
    vavodo_ret(8);
}

// ecx list; (node); pops 4. Unlinks without testing membership.
void sub_000D0AB0() {
    const uint32_t list = g_ecx, node = vavodo_arg(0);
    const uint32_t nx = rd32(node + CountedListNode::kNext), pv = rd32(node + CountedListNode::kPrev);
    if (nx && pv) {
        wr32(nx + CountedListNode::kPrev, pv);
        wr32(pv + CountedListNode::kNext, nx);
    } else if (nx) {
        wr32(nx + CountedListNode::kPrev, 0);
        wr32(list + CountedList::kHead, nx);
    } else if (pv) {
        wr32(pv + CountedListNode::kNext, 0);
        wr32(list + CountedList::kTail, pv);
    } else {
        wr32(list + CountedList::kHead, 0);
        wr32(list + CountedList::kTail, 0);
    }
    count_down(list);
    clear_node(node);
    vavodo_ret(4);
}
