// The game's two-ended memory pool: bottom allocations move up, top-end
// allocations move down, nothing is freed one block at a time. MainPool
// (32 MB) and ContiguousPool (1 MB, with a size record after each bottom
// block). Every routine returns with a plain ret; arguments at [esp+4] on.
#include "runtime/vavodo.h"

namespace {

const uint32_t kMainPool = 0x6B1CE0;
const uint32_t kSubArenaNext = 0x6B1D00;
const uint32_t kSubArenaCounter = 0x6B1D04;  // address of the caller's free-byte word
const uint32_t kContiguousPool = 0x6B1D08;

// GamePool fields.
const uint32_t kTop = 0x00, kFree = 0x04, kTopUsed = 0x08, kLocked = 0x0C, kBottom = 0x10, kSize = 0x14,
               kEnd = 0x18, kBase = 0x1C;

// Debug texts of the game image, passed by address.
const uint32_t kTextMainAvailable = 0x17C634, kTextMainSize = 0x17C624, kTextMainTotal = 0x17C608;
const uint32_t kTextContAvailable = 0x17C688, kTextContSize = 0x17C670, kTextContTotal = 0x17C64C;
const uint32_t kTextReset = 0x17C59C, kTextLocked = 0x17C5B4, kTextUnlocked = 0x17C5DC;

uint32_t field(uint32_t pool, uint32_t offset) {
    return rd32(pool + offset);
}

void set(uint32_t pool, uint32_t offset, uint32_t v) {
    wr32(pool + offset, v);
}

uint32_t arg(int i) {
    return rd32(g_esp + 4 + 4 * static_cast<uint32_t>(i));
}

uint32_t round16(uint32_t n) {
    return (n + 15) & ~15u;
}

// The game's debug print (cdecl): a format text and optionally one value.
void debug_print(uint32_t text, uint32_t return_address) {
    vavodo_push32(text);
    vavodo_call(sub_000E3CA0, return_address);
    g_esp += 4;
}

void debug_print(uint32_t text, uint32_t value, uint32_t return_address) {
    vavodo_push32(value);
    vavodo_push32(text);
    vavodo_call(sub_000E3CA0, return_address);
    g_esp += 8;
}

// The system memory status record (32 bytes on the guest stack): total
// physical bytes at +8, available at +12. Leaves the record's space taken.
void memory_status(uint32_t* total, uint32_t* available, uint32_t return_address) {
    g_esp -= 32;
    uint32_t record = g_esp;
    vavodo_push32(record);
    vavodo_call(sub_000F959A, return_address);
    *total = rd32(record + 8);
    *available = rd32(record + 12);
}

// A given alignment of 0 would divide by zero: treated as 1.
uint32_t alignment(uint32_t a) {
    return a ? a : 1;
}

}  // namespace

// Creates MainPool; leaves it locked.
void sub_000E6E00() {
    const uint32_t f = 0x000E6E00;
    uint32_t total, available;
    memory_status(&total, &available, f + 1);
    debug_print(kTextMainAvailable, (available - 0x2000000u) / 1024, f + 2);
    debug_print(kTextMainSize, 32768, f + 3);
    debug_print(kTextMainTotal, total / 1024, f + 4);
    vavodo_push32(4);           // read-write
    vavodo_push32(0);           // alignment
    vavodo_push32(0xFFFFFFFF);  // highest physical address
    vavodo_push32(0x2000000);
    vavodo_call(sub_000F89F0, f + 5);
    uint32_t base = g_eax;
    set(kMainPool, kBase, base);
    set(kMainPool, kEnd, base + 0x2000000);
    set(kMainPool, kSize, 0x2000000);
    wr32(kSubArenaNext, 0);
    wr32(kSubArenaCounter, 0);
    set(kMainPool, kTopUsed, base & 15);
    set(kMainPool, kTop, (base + 0x2000000) & ~15u);
    vavodo_call(sub_000E6AE0, f + 6);
    wr8(kMainPool + kLocked, 1);
    debug_print(kTextLocked, field(kMainPool, kFree), f + 7);
    g_esp += 32;
    vavodo_ret();
}

// Creates ContiguousPool (1 MB of contiguous memory); leaves it locked.
void sub_000E6FE0() {
    const uint32_t f = 0x000E6FE0;
    uint32_t total, available;
    memory_status(&total, &available, f + 1);
    debug_print(kTextContAvailable, (available - 0x100000u) / 1024, f + 2);
    debug_print(kTextContSize, 1024, f + 3);
    debug_print(kTextContTotal, total / 1024, f + 4);
    vavodo_push32(0x80);
    vavodo_push32(0x100000);
    vavodo_call(sub_00119200, f + 5);
    uint32_t base = g_eax;
    set(kContiguousPool, kBase, base);
    set(kContiguousPool, kEnd, base + 0x100000);
    set(kContiguousPool, kSize, 0x100000);
    uint32_t top_used = base & 15;
    set(kContiguousPool, kTopUsed, top_used);
    set(kContiguousPool, kTop, (base + 0x100000) & ~15u);
    debug_print(kTextReset, f + 6);
    wr32(base, 0);
    set(kContiguousPool, kBottom, base + 16);
    set(kContiguousPool, kFree, 0x100000 - top_used - 16);
    wr8(kContiguousPool + kLocked, 1);
    debug_print(kTextLocked, field(kContiguousPool, kFree), f + 7);
    g_esp += 32;
    vavodo_ret();
}

// Resets ContiguousPool: al = 1.
void sub_000E6EC0() {
    debug_print(kTextReset, 0x000E6EC0 + 1);
    uint32_t base = field(kContiguousPool, kBase);
    wr32(base, 0);
    set(kContiguousPool, kBottom, base + 16);
    set(kContiguousPool, kFree, field(kContiguousPool, kSize) - field(kContiguousPool, kTopUsed) - 16);
    wr8(kContiguousPool + kLocked, 0);
    g_eax = (g_eax & ~0xFFu) | 1;
    vavodo_ret();
}

// Resets both pools, keeping their top-end blocks; eax = 1.
void sub_000E6AE0_gen() {
    const uint32_t f = 0x000E6AE0;
    debug_print(kTextReset, f + 1);
    vavodo_call(sub_000E6EC0, f + 2);
    uint32_t base = field(kMainPool, kBase), size = field(kMainPool, kSize);
    set(kMainPool, kBottom, base);
    set(kMainPool, kFree, size - field(kMainPool, kTopUsed));
    wr32(base, 0);
    vavodo_push32(4);
    vavodo_push32(size);
    vavodo_push32(base);
    vavodo_call(sub_000F8A33, f + 3);
    set(kMainPool, kFree, field(kMainPool, kFree) - 16);
    set(kMainPool, kBottom, field(kMainPool, kBottom) + 16);
    wr8(kMainPool + kLocked, 0);
    g_eax = 1;
    vavodo_ret();
}

// Bottom allocation (size): from MainPool, or from the selected sub-arena
// while locked. eax = address or 0; ecx = the rounded size.
void sub_000E6B50_gen() {
    uint32_t n = round16(arg(0));
    g_ecx = n;
    g_eax = 0;
    if (rd8(kMainPool + kLocked)) {
        uint32_t next = rd32(kSubArenaNext);
        uint32_t counter = rd32(kSubArenaCounter);
        if (next && rd32(counter) >= n + 16) {
            wr32(counter, rd32(counter) - n);
            wr32(kSubArenaNext, next + n);
            g_eax = next;
        }
    } else if (field(kMainPool, kFree) >= n + 16) {
        uint32_t bottom = field(kMainPool, kBottom);
        set(kMainPool, kBottom, bottom + n);
        set(kMainPool, kFree, field(kMainPool, kFree) - n);
        g_eax = bottom;
    }
    vavodo_ret();
}

// Aligned bottom allocation (size, alignment): eax = address or 0.
void sub_000E6BD0_gen() {
    uint32_t align = alignment(arg(1));
    uint32_t n = (arg(0) + align - 1) / align * align;
    bool locked = rd8(kMainPool + kLocked) != 0;
    uint32_t front = locked ? rd32(kSubArenaNext) : field(kMainPool, kBottom);
    uint32_t r = front % align;
    uint32_t pad = r ? align - r : 0;
    g_eax = 0;
    if (locked) {
        uint32_t counter = rd32(kSubArenaCounter);
        if (front && rd32(counter) >= pad + n + 16) {
            uint32_t at = front + pad;
            wr32(kSubArenaNext, at);
            wr32(counter, rd32(counter) - pad);
            vavodo_push32(4);
            vavodo_push32(n);
            vavodo_push32(at);
            vavodo_call(sub_000F8A33, 0x000E6BD0 + 1);
            wr32(kSubArenaNext, at + n);
            wr32(counter, rd32(counter) - n);
            g_eax = at;
        }
    } else if (field(kMainPool, kFree) >= pad + n + 16) {
        uint32_t at = front + pad;
        set(kMainPool, kBottom, at + n);
        set(kMainPool, kFree, field(kMainPool, kFree) - (pad + n));
        g_eax = at;
    }
    vavodo_ret();
}

// Top-end allocation (size) from MainPool, locked or not: eax = address or 0.
void sub_000E6CE0_gen() {
    uint32_t n = round16(arg(0));
    g_eax = 0;
    uint32_t free = field(kMainPool, kFree);
    if (free >= n) {
        set(kMainPool, kFree, free - n);
        set(kMainPool, kTopUsed, field(kMainPool, kTopUsed) + n);
        set(kMainPool, kTop, field(kMainPool, kTop) - n);
        g_eax = field(kMainPool, kTop);
    }
    vavodo_ret();
}

// Aligned top-end allocation (size, alignment), size not rounded. A failed
// second check keeps the size taken by the first step, as the game does.
void sub_000E6D30_gen() {
    uint32_t size = arg(0), align = alignment(arg(1));
    g_eax = 0;
    if (field(kMainPool, kFree) >= size) {
        set(kMainPool, kTopUsed, field(kMainPool, kTopUsed) + size);
        set(kMainPool, kTop, field(kMainPool, kTop) - size);
        set(kMainPool, kFree, field(kMainPool, kFree) - size);
        uint32_t r = field(kMainPool, kTop) % align;
        if (field(kMainPool, kFree) >= r) {
            set(kMainPool, kTop, field(kMainPool, kTop) - r);
            set(kMainPool, kFree, field(kMainPool, kFree) - r);
            set(kMainPool, kTopUsed, field(kMainPool, kTopUsed) + r);
            g_eax = field(kMainPool, kTop);
        }
    }
    vavodo_ret();
}

// Rewinds MainPool's bottom to a mark, in whole 16-byte units: eax = bytes given back.
void sub_000E6C90() {
    int32_t d = static_cast<int32_t>(field(kMainPool, kBottom) - arg(0));
    uint32_t d16 = static_cast<uint32_t>(d) - static_cast<uint32_t>(d % 16);  // remainder with d's sign
    set(kMainPool, kBottom, field(kMainPool, kBottom) - d16);
    set(kMainPool, kFree, field(kMainPool, kFree) + d16);
    g_eax = d16;
    vavodo_ret();
}

// Selects a sub-arena (next free address, counter address); (0, 0) deselects.
void sub_000E6CC0() {
    g_eax = arg(0);
    g_ecx = arg(1);
    wr32(kSubArenaNext, g_eax);
    wr32(kSubArenaCounter, g_ecx);
    vavodo_ret();
}

void sub_000E6DB0() {
    g_eax = field(kMainPool, kFree);
    vavodo_ret();
}

void sub_000E6DC0() {
    wr8(kMainPool + kLocked, 1);
    debug_print(kTextLocked, field(kMainPool, kFree), 0x000E6DC0 + 1);
    vavodo_ret();
}

void sub_000E6DE0() {
    wr8(kMainPool + kLocked, 0);
    debug_print(kTextUnlocked, field(kMainPool, kFree), 0x000E6DE0 + 1);
    vavodo_ret();
}

// ContiguousPool aligned bottom allocation (size, alignment), both signed,
// with a size record after the block: eax = address or 0. The rounding is
// done in 32-bit wrap-around arithmetic, so no argument pair can trap.
void sub_000E6F10() {
    g_eax = 0;
    if (!rd8(kContiguousPool + kLocked)) {
        uint32_t align = alignment(arg(1));
        int32_t salign = static_cast<int32_t>(align);
        int32_t num = static_cast<int32_t>(arg(0) + align - 1);
        uint32_t q = salign == -1 ? 0u - static_cast<uint32_t>(num) : static_cast<uint32_t>(num / salign);
        uint32_t n = q * align;
        uint32_t bottom = field(kContiguousPool, kBottom);
        uint32_t r = bottom % align;
        uint32_t pad = r ? align - r : 0;
        if (static_cast<int32_t>(field(kContiguousPool, kFree)) >= static_cast<int32_t>(pad + n + 16)) {
            uint32_t at = bottom + pad;
            wr32(at + n, pad + n);
            set(kContiguousPool, kBottom, at + n + 16);
            set(kContiguousPool, kFree, field(kContiguousPool, kFree) - (16 + n + pad));
            g_eax = at;
        }
    }
    vavodo_ret();
}

// ContiguousPool aligned top-end allocation (size, alignment): eax = address,
// or 0 with the pool unchanged when the request does not fit (the game has no
// check here).
void sub_000E6F90() {
    uint32_t size = arg(0), align = alignment(arg(1));
    uint32_t t = field(kContiguousPool, kTop) - size;
    uint32_t r = t % align;
    g_eax = 0;
    if (uint64_t{size} + r <= field(kContiguousPool, kFree)) {
        set(kContiguousPool, kTop, t - r);
        set(kContiguousPool, kFree, field(kContiguousPool, kFree) - (size + r));
        set(kContiguousPool, kTopUsed, field(kContiguousPool, kTopUsed) + size + r);
        g_eax = t - r;
    }
    vavodo_ret();
}
