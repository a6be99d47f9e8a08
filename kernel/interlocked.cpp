// Atomic operations on guest memory words: the host's locked instructions on
// the guest word itself, so they stay atomic against translated code on every
// guest thread and against the timer thread. A null destination does nothing
// and answers 0.
#include <atomic>

#include "kernel/bridge.h"
#include "kernel/bridges.h"

// InterlockedIncrement(ecx = address): the new value.
void bridge_InterlockedIncrement() {
    uint32_t a = g_ecx;
    g_eax = a ? atomic_add32(a, 1) + 1 : 0;
}

// InterlockedDecrement(ecx = address): the new value.
void bridge_InterlockedDecrement() {
    uint32_t a = g_ecx;
    g_eax = a ? atomic_add32(a, 0xFFFFFFFFu) - 1 : 0;
}

// InterlockedExchange(ecx = address, edx = value): the old value.
void bridge_InterlockedExchange() {
    uint32_t a = g_ecx;
    g_eax = a ? atomic_xchg32(a, g_edx) : 0;
}

// InterlockedExchangeAdd(ecx = address, edx = value): the old value.
void bridge_InterlockedExchangeAdd() {
    uint32_t a = g_ecx;
    g_eax = a ? atomic_add32(a, g_edx) : 0;
}

// InterlockedCompareExchange(ecx = address, edx = exchange, eax = comparand): the old value.
void bridge_InterlockedCompareExchange() {
    uint32_t a = g_ecx;
    g_eax = a ? atomic_cmpxchg32(a, g_eax, g_edx) : 0;
}

// --- singly linked lists (SLIST_HEADER: Next at +0, Depth at +4, Sequence at +6) -------------

// The header changes as one 64-bit word, and the sequence number moves with
// every push so that a pop racing a pop-and-push of the same entry fails.
static uint64_t slist_header(uint32_t next, uint16_t depth, uint16_t sequence) {
    return uint64_t{next} | (uint64_t{depth} << 32) | (uint64_t{sequence} << 48);
}

// Swaps the header for the one `next` makes of it, again whenever another
// thread changed it in between. `next` answers false to leave the list as it
// is (0 comes back); else the first entry of the replaced header comes back.
template <typename Next>
static uint32_t slist_swap(uint32_t head, Next next) {
    uint64_t old = rd64(head);
    for (;;) {
        uint64_t replacement;
        if (!next(old, &replacement)) return 0;
        uint64_t seen = atomic_cmpxchg64(head, old, replacement);
        if (seen == old) return static_cast<uint32_t>(old);
        old = seen;
    }
}

// InterlockedPushEntrySList(ecx = list head, edx = entry): the previous first entry.
void bridge_InterlockedPushEntrySList() {
    uint32_t head = g_ecx, entry = g_edx;
    if (!head || !entry) {
        g_eax = 0;
        return;
    }
    g_eax = slist_swap(head, [entry](uint64_t old, uint64_t* next) {
        wr32(entry, static_cast<uint32_t>(old));
        *next = slist_header(entry, static_cast<uint16_t>((old >> 32) + 1), static_cast<uint16_t>((old >> 48) + 1));
        return true;
    });
}

// InterlockedPopEntrySList(ecx = list head): the entry taken, 0 when empty.
void bridge_InterlockedPopEntrySList() {
    uint32_t head = g_ecx;
    if (!head) {
        g_eax = 0;
        return;
    }
    g_eax = slist_swap(head, [](uint64_t old, uint64_t* next) {
        uint32_t first = static_cast<uint32_t>(old);
        if (!first) return false;
        *next = slist_header(rd32(first), static_cast<uint16_t>((old >> 32) - 1), static_cast<uint16_t>(old >> 48));
        return true;
    });
}

// InterlockedFlushSList(ecx = list head): the whole chain, leaving the list empty.
void bridge_InterlockedFlushSList() {
    uint32_t head = g_ecx;
    if (!head) {
        g_eax = 0;
        return;
    }
    g_eax = slist_swap(head, [](uint64_t old, uint64_t* next) {
        if (static_cast<uint32_t>(old) == 0) return false;
        *next = slist_header(0, 0, static_cast<uint16_t>(old >> 48));
        return true;
    });
}

// --- 64-bit operations -------------------------------------------------------------

// Adds to the 64-bit addend: atomically when its host address is 8-byte
// aligned, else as a plain read and write. Returns the old value.
static uint64_t add64(uint32_t addend, uint64_t increment) {
    if ((reinterpret_cast<uintptr_t>(vavodo_host(addend)) & 7u) == 0) {
        return __atomic_fetch_add(gptr<uint64_t>(addend), increment, __ATOMIC_SEQ_CST);
    }
    uint64_t old = rd64(addend);
    wr64(addend, old + increment);
    return old;
}

// ExInterlockedAddLargeInteger(Addend*, Increment low, Increment high, Lock): the old value.
void bridge_ExInterlockedAddLargeInteger() {
    uint32_t addend = bridge_arg(0);
    bridge_result64(addend ? add64(addend, bridge_arg64(1)) : 0);
}

// ExInterlockedAddLargeStatistic(Addend*, Increment)
void bridge_ExInterlockedAddLargeStatistic() {
    uint32_t addend = bridge_arg(0);
    int64_t increment = static_cast<int32_t>(bridge_arg(1));
    if (addend) add64(addend, static_cast<uint64_t>(increment));
    g_eax = 0;
}

// ExInterlockedCompareExchange64(Destination*, Exchange low, Exchange high, Comparand*):
// a 64-bit compare-exchange against the whole 64-bit comparand the last
// argument points to. Answers the old value; a null destination or
// comparand changes nothing.
void bridge_ExInterlockedCompareExchange64() {
    uint32_t destination = bridge_arg(0), comparand = bridge_arg(3);
    uint64_t exchange = bridge_arg64(1);
    if (!destination) {
        bridge_result64(0);
        return;
    }
    if (!comparand) {
        bridge_result64(rd64(destination));
        return;
    }
    bridge_result64(atomic_cmpxchg64(destination, rd64(comparand), exchange));
}
