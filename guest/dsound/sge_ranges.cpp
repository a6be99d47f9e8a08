// Runs of the processor's scatter-gather entries for buffer voices: a
// best-fit allocator over the entry space (ranges in index order, free
// neighbours merged, split records taken from a spare pool), shared mappings
// of the same pages, and the locked pages' physical addresses written into
// the entries through the front end.
#include "guest/dsound/apu_waits.h"
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/irql_guard.h"
#include "guest/dsound/voice_writes.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// Allocator fields.
const uint32_t kRanges = 0x04, kSpares = 0x0C, kLargest = 0x18, kFreeCount = 0x1C;
// Range fields.
const uint32_t kFirst = 0x08, kCount = 0x0A, kUsers = 0x0C, kPages = 0x10;
const uint32_t kPageBytes = 4096, kEntryWriteBytes = 8;

uint32_t count(uint32_t range) { return rd16(range + kCount); }
bool is_free(uint32_t range) { return rd32(range + kUsers) == 0; }
void add_free(uint32_t allocator, int32_t n) {
    const uint32_t at = rd32(allocator + kFreeCount);
    wr32(at, rd32(at) + static_cast<uint32_t>(n));
}

// The free range with the largest count, the first of equals; 0 when none.
uint32_t largest_free(uint32_t allocator) {
    const uint32_t head = allocator + kRanges;
    uint32_t best = 0;
    for (uint32_t r = rd32(head); r != head; r = rd32(r))
        if (is_free(r) && (best == 0 || count(r) > count(best))) best = r;
    return best;
}

// The free range of at least `n` with the smallest count, the first of
// equals; 0 when none.
uint32_t best_fit(uint32_t allocator, uint32_t n) {
    const uint32_t head = allocator + kRanges;
    uint32_t best = 0;
    for (uint32_t r = rd32(head); r != head; r = rd32(r))
        if (is_free(r) && count(r) >= n && (best == 0 || count(r) < count(best))) best = r;
    return best;
}

void unlink(uint32_t entry, uint32_t return_address) { vavodo_call_args(sub_00128B60, return_address, {entry}); }

void merge(uint32_t allocator, uint32_t a, uint32_t b, uint32_t return_address) {
    g_ecx = allocator;
    vavodo_call_args(sub_00130950, return_address, {a, b});
}

}  // namespace

// Map a buffer (address, size); ecx = the allocator. eax = the range, shared
// with a mapping of the same pages, or 0 when no run is free.
void sub_00130C16() {
    const uint32_t allocator = g_ecx, address = vavodo_arg(0), size = vavodo_arg(1);
    const uint32_t offset = address & 0xFFF, pages = address & ~0xFFFu;
    const uint32_t n = (size + offset + 4095) >> 12;
    const IrqlGuard g = raise_irql(0x00130C17);
    const uint32_t head = allocator + kRanges;
    for (uint32_t r = rd32(head); r != head; r = rd32(r)) {
        if (!is_free(r) && rd32(r + kPages) == pages && count(r) == (n & 0xFFFF)) {
            wr32(r + kUsers, rd32(r + kUsers) + 1);
            lower_irql(g, 0x00130C18);
            g_eax = r;
            return vavodo_ret(8);
        }
    }
    g_ecx = allocator;
    vavodo_call_args(sub_0013087F, 0x00130C19, {n, pages});
    const uint32_t range = g_eax;
    lower_irql(g, 0x00130C1A);
    if (range != 0) vavodo_call_args(sub_00130971, 0x00130C1B, {rd16(range + kFirst), pages, n});
    g_eax = range;
    vavodo_ret(8);
}

// Unmap (range); ecx = the allocator. The last user frees the run and
// unlocks the pages.
void sub_00130DB5() {
    const uint32_t allocator = g_ecx, range = vavodo_arg(0);
    const IrqlGuard g = raise_irql(0x00130DB6);
    const uint32_t users = rd32(range + kUsers) - 1;
    wr32(range + kUsers, users);
    if (users != 0) {
        lower_irql(g, 0x00130DB7);
        return vavodo_ret(4);
    }
    // The mapping's own pages, taken before the free: merging a free
    // neighbour into the range grows its count past what was locked.
    const uint32_t pages = rd32(range + kPages), n = count(range);
    g_ecx = allocator;
    vavodo_call_args(sub_00130CA5, 0x00130DB8, {range});
    lower_irql(g, 0x00130DB9);
    vavodo_call_args(sub_001309DE, 0x00130DBA, {pages, n});
    vavodo_ret(4);
}

// Allocate a run (count in the low 16 bits, page address); ecx = the
// allocator. eax = the range, or 0.
void sub_0013087F() {
    const uint32_t allocator = g_ecx, n = vavodo_arg(0) & 0xFFFF, pages = vavodo_arg(1);
    const uint32_t largest = rd32(allocator + kLargest);
    const uint32_t chosen = largest == 0 || count(largest) < n ? 0 : best_fit(allocator, n);
    if (chosen == 0) {
        g_eax = 0;
        return vavodo_ret(8);
    }
    if (count(chosen) > n) {
        const uint32_t spare = rd32(allocator + kSpares);
        unlink(spare, 0x00130880);
        vavodo_call_args(sub_00130755, 0x00130881, {spare, rd16(chosen + kFirst) + n, count(chosen) - n, chosen});
        wr16(chosen + kCount, static_cast<uint16_t>(n));
    }
    wr32(chosen + kUsers, 1);
    wr32(chosen + kPages, pages);
    add_free(allocator, -static_cast<int32_t>(n));
    if (chosen == largest) wr32(allocator + kLargest, largest_free(allocator));
    g_eax = chosen;
    vavodo_ret(8);
}

// Free a run (range) and merge its free neighbours; ecx = the allocator.
// eax = the merged range.
void sub_00130CA5() {
    const uint32_t allocator = g_ecx, head = allocator + kRanges;
    uint32_t range = vavodo_arg(0);
    add_free(allocator, static_cast<int32_t>(count(range)));
    for (uint32_t next = rd32(range); next != head && is_free(next); next = rd32(range))
        merge(allocator, range, next, 0x00130CA6);
    for (uint32_t prev = rd32(range + 4); prev != head && is_free(prev); prev = rd32(range + 4)) {
        merge(allocator, prev, range, 0x00130CA7);
        range = prev;
    }
    const uint32_t largest = rd32(allocator + kLargest);
    if (largest == 0 || count(largest) < count(range)) wr32(allocator + kLargest, range);
    g_eax = range;
    vavodo_ret(4);
}

// Merge B into A, its neighbour before it (A, B); ecx = the allocator. B goes
// to the spares. eax = A.
void sub_00130950() {
    const uint32_t allocator = g_ecx, a = vavodo_arg(0), b = vavodo_arg(1);
    wr16(a + kCount, static_cast<uint16_t>(count(a) + count(b)));
    unlink(b, 0x00130951);
    const uint32_t spares = allocator + kSpares, last = rd32(spares + 4);
    wr32(b, spares);
    wr32(b + 4, last);
    wr32(last, b);
    wr32(spares + 4, b);
    g_eax = a;
    vavodo_ret(8);
}

// A spare record made a free range {first, count} right after `node`
// (record, first, count, node). eax = the record.
void sub_00130755() {
    const uint32_t record = vavodo_arg(0), first = vavodo_arg(1), n = vavodo_arg(2), node = vavodo_arg(3);
    const uint32_t next = rd32(node);
    wr32(record, next);
    wr32(record + 4, node);
    wr32(next + 4, record);
    wr32(node, record);
    wr32(record + kUsers, 0);
    wr32(record + kPages, 0);
    wr16(record + kFirst, static_cast<uint16_t>(first));
    wr16(record + kCount, static_cast<uint16_t>(n));
    g_eax = record;
    vavodo_ret(16);
}

// Lock the pages and write their entries (first entry, page address,
// count): each entry's index and physical address in a guard of its own.
void sub_00130971() {
    uint32_t entry = vavodo_arg(0), page = vavodo_arg(1);
    const uint32_t n = vavodo_arg(2);
    vavodo_kernel_call(kSlotLockPages, 0x00130972, {page, n << 12, 0});
    for (uint32_t i = 0; i < n; i++, entry++, page += kPageBytes) {
        const uint32_t physical = vavodo_kernel_call(kSlotPhysicalAddress, 0x00130973, {page});
        const IrqlGuard g = raise_irql(0x00130974);
        wait_free_space(kEntryWriteBytes, false);
        voice_method(0x804, entry);
        voice_method(0x808, physical);
        lower_irql(g, 0x00130975);
    }
    vavodo_ret(12);
}

// Unlock the pages (page address, count). eax = the kernel's answer.
void sub_001309DE() {
    const uint32_t page = vavodo_arg(0), n = vavodo_arg(1);
    g_eax = vavodo_kernel_call(kSlotLockPages, 0x001309DF, {page, n << 12, 1});
    vavodo_ret(8);
}

// Deleting destructor; ecx = the allocator, (flags: bit 0 frees it). eax = it.
void sub_00130BFB() {
    const uint32_t allocator = g_ecx, flags = vavodo_arg(0);
    vavodo_call(sub_001307D2, 0x00130BFC);
    if (flags & 1) vavodo_call_args(sub_0012BBAA, 0x00130BFD, {allocator});
    g_eax = allocator;
    vavodo_ret(4);
}
