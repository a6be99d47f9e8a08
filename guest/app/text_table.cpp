// The package directories by kind: entry count, package size, and an
// entry's type, key and data address. Kinds 0 and 3 name the same area.
// Caller-cleaned; an index outside the directory answers 0 (the game read
// past the table there).
#include "guest/app/package_area.h"
#include "runtime/vavodo.h"

using app::PackageArea;
using app::TextTable;

namespace {

uint32_t table_of(uint32_t kind) { return PackageArea::for_kind(kind) + PackageArea::kTable; }

enum Want { kType, kKey, kData };

// (index, kind): ecx and edx as each lookup leaves them.
void lookup(Want want) {
    const uint32_t index = vavodo_arg(0), kind = vavodo_arg(1);
    if (kind > 3) {
        VAVODO_LOG_ONCE("[PKG] text table lookup of kind %u: no such table\n", kind);
        g_eax = 0;
        g_ecx = 0;
        g_edx = index;
        vavodo_ret();
        return;
    }
    const uint32_t table = table_of(kind), entries = rd32(table + TextTable::kEntries);
    const int32_t count = static_cast<int32_t>(rd32(table + TextTable::kCount));
    const uint32_t entry = entries + TextTable::kEntryBytes * index;
    if (static_cast<int32_t>(index) < 0 || static_cast<int32_t>(index) >= count) {
        VAVODO_LOG_ONCE("[PKG] text table %u: entry %d outside its %d entries\n", kind, static_cast<int32_t>(index),
                        count);
        g_eax = 0;
    } else if (want == kType) {
        g_eax = rd32(entry + TextTable::kType);
    } else if (want == kKey) {
        g_eax = rd32(entry + TextTable::kKey);
    } else {
        g_eax = rd32(entry + TextTable::kOffset) + rd32(table + TextTable::kBuffer);
    }
    if (want == kData) {
        g_ecx = table;
        g_edx = entries;
    } else {
        g_ecx = entries;
        g_edx = index;
    }
    vavodo_ret();
}

}  // namespace

// eax the base name of the package in the shared area.
void sub_000D3A00() {
    g_eax = PackageArea::kShared + PackageArea::kBaseName;
    vavodo_ret();
}

// (kind): eax the entry count; -1 for a kind above 3.
void sub_000D3A10() {
    const uint32_t kind = vavodo_arg(0);
    g_eax = kind > 3 ? 0xFFFFFFFF : rd32(table_of(kind) + TextTable::kCount);
    vavodo_ret();
}

// (kind): eax the package's size; -1 for a kind above 3.
void sub_000D3A40() {
    const uint32_t kind = vavodo_arg(0);
    g_eax = kind > 3 ? 0xFFFFFFFF : rd32(table_of(kind) + TextTable::kSize);
    vavodo_ret();
}

// (index, kind): eax the key; ecx the entries, edx the index.
void sub_000D3B00() { lookup(kKey); }

// (index, kind): eax the type code; ecx the entries, edx the index.
void sub_000D3B50() { lookup(kType); }

// (index, kind): eax the data's address; ecx the table, edx the entries.
void sub_000D3BB0() { lookup(kData); }
