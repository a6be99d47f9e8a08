// Record lists: singly linked lists of 32-bit values over a pool of 32
// nodes held in the list itself. New values and freed nodes go to the
// front of their chains.
#include "guest/render/render_records.h"

#include "runtime/vavodo.h"

using render::RecordList;
using render::RecordListNode;
using render::RenderRecord;
using render::RenderRecordSet;

namespace {

// The first free node takes v at the front of the chain in use; the pool
// is not tested (at most 32 values, the callers' promise). Answers the node.
uint32_t push_front(uint32_t list, uint32_t v) {
    const uint32_t n = rd32(list + RecordList::kFree);
    wr32(list + RecordList::kFree, rd32(n + RecordListNode::kNext));
    wr32(n + RecordListNode::kValue, v);
    wr32(n + RecordListNode::kNext, rd32(list + RecordList::kHead));
    wr32(list + RecordList::kHead, n);
    return n;
}

}  // namespace

// (list): every node free, in pool order, then the active lights at the
// front one by one, so the chain reads them newest first. eax = the list,
// ecx = the last node taken (node 31 when none), edx = 0.
void sub_00022BD0() {
    const uint32_t list = vavodo_arg(0);
    wr32(list + RecordList::kHead, 0);
    wr32(list + RecordList::kFree, list + RecordList::kPool);
    uint32_t node = list + RecordList::kPool;
    for (uint32_t k = 0; k + 1 < RecordList::kNodes; k++, node += RecordListNode::kBytes)
        wr32(node + RecordListNode::kNext, node + RecordListNode::kBytes);
    wr32(node + RecordListNode::kNext, 0);
    uint32_t r = rd32(RenderRecordSet::kActiveHead);
    for (uint32_t n = 0; r != 0 && n < RenderRecordSet::kRecords; n++, r = rd32(r + RenderRecord::kNext))
        node = push_front(list, r);
    g_eax = list;
    g_ecx = node;
    g_edx = 0;
    vavodo_ret();
}

// ecx list; (value): eax = the node holding it, edx = the former head; pops 4.
void sub_00022A50() {
    const uint32_t list = g_ecx;
    const uint32_t former = rd32(list + RecordList::kHead);
    g_eax = push_front(list, vavodo_arg(0));
    g_edx = former;
    vavodo_ret(4);
}

// ecx list; (value): the first node holding it back to the front of the
// free chain. eax = that node and dl = 1, or eax = 0 and dl = 0; pops 4.
void sub_00022A70() {
    const uint32_t list = g_ecx, v = vavodo_arg(0);
    uint32_t prev = 0, n = rd32(list + RecordList::kHead);
    for (uint32_t seen = 0; n != 0; prev = n, n = rd32(n + RecordListNode::kNext)) {
        if (seen++ == RecordList::kNodes) {  // a chain longer than the pool is a loop
            VAVODO_LOG_ONCE("[LIGHT] record list 0x%08X holds a loop\n", list);
            n = 0;
            break;
        }
        if (rd32(n + RecordListNode::kValue) != v) continue;
        const uint32_t next = rd32(n + RecordListNode::kNext);
        wr32(prev ? prev + RecordListNode::kNext : list + RecordList::kHead, next);
        wr32(n + RecordListNode::kNext, rd32(list + RecordList::kFree));
        wr32(list + RecordList::kFree, n);
        break;
    }
    g_eax = n;
    g_edx = (g_edx & ~0xFFu) | (n != 0 ? 1u : 0u);
    vavodo_ret(4);
}
