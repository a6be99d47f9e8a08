// Interlocked doubly linked lists in the console layout (Flink at +0, Blink
// at +4, guest addresses). Guest threads and the timer thread's DPCs share
// such lists, and an insert or removal writes several links, so every list
// operation runs under one lock. Inserts answer the entry that was there
// before, or 0 when the list was empty, which callers use to decide whether
// to start a worker.
#include <mutex>

#include "kernel/bridge.h"
#include "kernel/bridges.h"

static std::mutex s_list_lock;

// ExfInterlockedInsertHeadList(Entry, Head)
void bridge_ExfInterlockedInsertHeadList() {
    uint32_t entry = bridge_arg(0), head = bridge_arg(1);
    g_eax = 0;
    if (!entry || !head) return;
    std::lock_guard<std::mutex> lock(s_list_lock);
    uint32_t first = rd32(head);
    wr32(entry, first);
    wr32(entry + 4, head);
    if (first) wr32(first + 4, entry);
    wr32(head, entry);
    g_eax = first == head ? 0 : first;
}

// ExfInterlockedInsertTailList(Entry, Head)
void bridge_ExfInterlockedInsertTailList() {
    uint32_t entry = bridge_arg(0), head = bridge_arg(1);
    g_eax = 0;
    if (!entry || !head) return;
    std::lock_guard<std::mutex> lock(s_list_lock);
    uint32_t last = rd32(head + 4);
    wr32(entry, head);
    wr32(entry + 4, last);
    if (last) wr32(last, entry);
    wr32(head + 4, entry);
    g_eax = last == head ? 0 : last;
}

// ExfInterlockedRemoveHeadList(Head): the entry taken, 0 when the list is
// empty (or its head was never linked).
void bridge_ExfInterlockedRemoveHeadList() {
    uint32_t head = bridge_arg(0);
    g_eax = 0;
    if (!head) return;
    std::lock_guard<std::mutex> lock(s_list_lock);
    uint32_t first = rd32(head);
    if (first == head || first == 0) return;
    uint32_t next = rd32(first);
    wr32(head, next);
    if (next) wr32(next + 4, head);
    g_eax = first;
}
