// The allocator of index ranges the audio manager embeds: construction,
// set-up with one free range over 0..n-1 and n spare nodes, and teardown.
// Nodes are 20 bytes: +0 link, +8 first index (u16), +10 count (u16),
// +12 and +16 words.
#include "guest/dsound/dsound_globals.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kRanges = 0x04, kSpares = 0x0C, kBlock = 0x14, kFirst = 0x18, kCountPointer = 0x1C;
const uint32_t kNodeBytes = 20;

void make_empty(uint32_t head) {
    wr32(head, head);
    wr32(head + 4, head);
}

void link_front(uint32_t head, uint32_t entry) {
    const uint32_t first = rd32(head);
    wr32(entry, first);
    wr32(entry + 4, head);
    wr32(first + 4, entry);
    wr32(head, entry);
}

void link_back(uint32_t head, uint32_t entry) {
    const uint32_t last = rd32(head + 4);
    wr32(entry, head);
    wr32(entry + 4, last);
    wr32(last, entry);
    wr32(head + 4, entry);
}

}  // namespace

// Constructor; ecx = the allocator.
void sub_001307B2() {
    const uint32_t allocator = g_ecx;
    wr32(allocator, kVtRangeAllocator);
    make_empty(allocator + kRanges);
    make_empty(allocator + kSpares);
    wr32(allocator + kCountPointer, kRangeCount);
    g_eax = allocator;
    vavodo_ret();
}

// Set-up (n as 16 bits): (n + 1) nodes, one range {0, n}, n spares.
// eax = 0, or 0x8007000E when the nodes cannot be allocated.
void sub_001307F4() {
    const uint32_t allocator = g_ecx;
    const uint32_t n = vavodo_arg(0) & 0xFFFF;
    wr32(rd32(allocator + kCountPointer), n);
    vavodo_call_args(sub_0012BB42, 0x001307F5, {kTagData, (n + 1) * kNodeBytes, 1});
    const uint32_t block = g_eax;
    wr32(allocator + kBlock, block);
    if (block == 0) {
        g_eax = kStatusNoMemory;
        vavodo_ret(4);
        return;
    }
    link_front(allocator + kRanges, block);
    wr32(block + 12, 0);
    wr32(block + 16, 0);
    wr16(block + 8, 0);
    wr16(block + 10, static_cast<uint16_t>(n));
    wr32(allocator + kFirst, block);
    for (uint32_t k = 1; k <= n; k++) link_back(allocator + kSpares, block + kNodeBytes * k);
    g_eax = 0;
    vavodo_ret(4);
}

// Teardown; ecx = the allocator. eax = its count pointer.
void sub_001307D2() {
    const uint32_t allocator = g_ecx;
    wr32(allocator, kVtRangeAllocator);
    if (const uint32_t block = rd32(allocator + kBlock)) {
        vavodo_call_args(sub_0012BBAA, 0x001307D3, {block});
        wr32(allocator + kBlock, 0);
    }
    const uint32_t count = rd32(allocator + kCountPointer);
    wr32(count, 0);
    g_eax = count;
    vavodo_ret();
}
