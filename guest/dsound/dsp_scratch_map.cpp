// The page-entry tables through which the two signal processors reach their
// memory areas: one 8-byte entry {physical page, 0} per page, the table's
// physical address and the number of valid entries in two registers. Kind 1
// is the global processor's (area block 12, table block 13), kind 0 the
// encode processor's (area block 14, table block 15).
//
// The record: +0x00 entries in the table, +0x04 reserved entries at its top,
// +0x08 kind, +0x0C table block record, +0x10 area block record, +0x14 extra
// memory, +0x1C its size.
#include "guest/dsound/apu_access.h"
#include "guest/dsound/dsound_globals.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kCount = 0x00, kReserved = 0x04, kKind = 0x08, kTable = 0x0C, kArea = 0x10;
const uint32_t kExtra = 0x14, kExtraSize = 0x1C;

uint32_t block_record(uint32_t k) { return kMemoryBlocks + 16 * k; }

// Table base and valid-count registers of each kind.
const uint32_t kKind1Base = 0xFE802040, kKind1Valid = 0xFE8020D4;
const uint32_t kKind0Base = 0xFE802048, kKind0Valid = 0xFE8020DC;

void set_entry(uint32_t map, uint32_t index, uint32_t physical) {
    const uint32_t entry = rd32(rd32(map + kTable)) + 8 * index;
    wr32(entry, physical);
    wr32(entry + 4, 0);
}

void lock_pages(uint32_t address, uint32_t bytes, uint32_t unlock, uint32_t return_address) {
    vavodo_kernel_call(kSlotLockPages, return_address, {address, bytes, unlock});
}

}  // namespace

// Constructor (kind); ecx = the record.
void sub_00130E16() {
    const uint32_t map = g_ecx;
    wr32(map + kCount, 0);
    wr32(map + kKind, vavodo_arg(0));
    wr32(map + kExtra, 0);
    wr32(map + 0x18, 0);
    wr32(map + kExtraSize, 0);
    wr32(map + 0x20, 0);
    g_eax = map;
    vavodo_ret(4);
}

// Free the extra memory; ecx = the record.
void sub_00130E30() {
    const uint32_t map = g_ecx;
    const uint32_t extra = rd32(map + kExtra), size = rd32(map + kExtraSize);
    if (extra != 0 && size != 0) {
        lock_pages(extra, size, 1, 0x00130E31);
        vavodo_call_args(sub_0012BAC3, 0x00130E32, {extra});
        wr32(map + kExtra, 0);
    }
    vavodo_ret();
}

// Fill the table from the area (reserved entries); ecx = the record. The
// area's pages go to the entries below count - reserved, then the registers.
void sub_00130E5E() {
    const uint32_t map = g_ecx, reserved = vavodo_arg(0);
    const bool kind1 = rd32(map + kKind) == 1;
    wr32(map + kArea, block_record(kind1 ? 12 : 14));
    wr32(map + kTable, block_record(kind1 ? 13 : 15));
    const uint32_t table = rd32(map + kTable), area = rd32(map + kArea);
    const uint32_t count = (rd32(table + 8) >> 3) & 0xFFFF;
    wr32(map + kCount, count);
    wr32(map + kReserved, reserved);
    // The cursor, remaining bytes and chunk length live on the guest stack,
    // where the page walk reads and advances them.
    g_esp -= 12;
    const uint32_t cursor = g_esp, remaining = g_esp + 4, chunk = g_esp + 8;
    wr32(cursor, rd32(area));
    wr32(remaining, rd32(area + 8));
    for (uint32_t i = 0; i < rd32(map + kCount) - rd32(map + kReserved); i++) {
        vavodo_call_args(sub_00132225, 0x00130E5F, {cursor, remaining, chunk});
        set_entry(map, i, g_eax);
    }
    g_esp += 12;
    if (kind1) {
        apu_write(kKind1Base, rd32(table + 4));
        apu_write(kKind1Valid, rd32(map + kCount) - rd32(map + kReserved));
    } else {
        apu_write(kKind0Base, rd32(table + 4));
        apu_write(kKind0Valid, rd32(map + kCount));
    }
    vavodo_ret(4);
}

// Map pages into the first reserved entries (page records, count, offset
// out); ecx = the record. *offset = where the pages appear to the processor.
void sub_00130F11() {
    const uint32_t map = g_ecx;
    const uint32_t pages = vavodo_arg(0), n = vavodo_arg(1), offset_out = vavodo_arg(2);
    const uint32_t first = rd32(map + kCount) - rd32(map + kReserved);
    wr32(map + kReserved, rd32(map + kReserved) - n);
    for (uint32_t k = 0; k < n; k++) set_entry(map, first + k, rd32(pages + 16 * k + 4));
    apu_write(kKind1Valid, rd32(map + kCount) - rd32(map + kReserved));
    wr32(offset_out, first * 4096);
    vavodo_ret(12);
}

// Copy into the area (offset, source, bytes); ecx = the record. eax = bytes.
void sub_00130F63() {
    const uint32_t map = g_ecx;
    const uint32_t offset = vavodo_arg(0), source = vavodo_arg(1), bytes = vavodo_arg(2);
    const uint32_t destination = rd32(rd32(map + kArea)) + offset;
    for (uint32_t i = 0; i + 4 <= bytes; i += 4) wr32(destination + i, rd32(source + i));
    for (uint32_t i = bytes & ~3u; i < bytes; i++) wr8(destination + i, rd8(source + i));
    g_eax = bytes;
    vavodo_ret(12);
}

// Grow the extra memory (bytes); ecx = the record. The new pages take the
// entries just above the valid ones, replacing the old extra memory.
void sub_00130F8B() {
    const uint32_t map = g_ecx, size = vavodo_arg(0);
    const uint32_t n = size >> 12;
    const uint32_t first = rd32(map + kCount) - rd32(map + kReserved);
    if (rd32(map + kReserved) < n) {
        g_eax = kStatusNoMemory;
        vavodo_ret(4);
        return;
    }
    if (rd32(map + kExtraSize) >= size) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    const uint32_t old = rd32(map + kExtra), old_size = rd32(map + kExtraSize);
    vavodo_call_args(sub_0012BA7C, 0x00130F8C, {kTagData, size, 1});
    const uint32_t memory = g_eax;
    if (memory == 0) {
        // The old memory stays in place and in use: a later grow to this
        // size must not find the size recorded with nothing behind it.
        g_eax = kStatusNoMemory;
        vavodo_ret(4);
        return;
    }
    wr32(map + kExtraSize, size);
    wr32(map + kExtra, memory);
    lock_pages(memory, size, 0, 0x00130F8D);
    for (uint32_t j = 0; j < n; j++)
        set_entry(map, first + j, vavodo_kernel_call(kSlotPhysicalAddress, 0x00130F8E, {memory + 4096 * j}));
    apu_write(kKind1Valid, rd32(map + kCount) + n - rd32(map + kReserved));
    if (old_size != 0) {
        lock_pages(old, old_size, 1, 0x00130F8F);
        if (old != 0) vavodo_call_args(sub_0012BAC3, 0x00130F90, {old});
    }
    g_eax = 0;
    vavodo_ret(4);
}
