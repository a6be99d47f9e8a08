// PackageArea: one of the three static areas a package file is loaded into,
// with its TextTable (the package's directory). The modifications read the
// areas, so the offsets are binding. Offsets in bytes.
#pragma once
#include <cstdint>

#include "runtime/guest_memory.h"

namespace app {

struct TextTable {
    static constexpr uint32_t kCount = 0;    // i32: directory entries
    static constexpr uint32_t kSize = 4;     // bytes of the loaded file
    static constexpr uint32_t kBuffer = 8;   // the package's first byte
    static constexpr uint32_t kEntries = 12; // the first entry
    static constexpr uint32_t kEntryBytes = 12;
    // Entry: type code, data offset from the package's first byte, key.
    static constexpr uint32_t kType = 0, kOffset = 4, kKey = 8;
};

struct PackageArea {
    static constexpr uint32_t kName = 0;        // 32 bytes: the name of the last load
    static constexpr uint32_t kBaseName = 32;   // 32 bytes: the file's name without path and extension
    static constexpr uint32_t kTable = 64;      // the TextTable (16 bytes)
    static constexpr uint32_t kWords = 80;      // word table of kCapacity entries
    static constexpr uint32_t kCapacity = 84;   // i32
    static constexpr uint32_t kBufferSize = 88;
    static constexpr uint32_t kCleared = 92;
    static constexpr uint32_t kFromMainPool = 96;  // byte: the word table's pool
    static constexpr uint32_t kBytes = 104;
    static constexpr uint32_t kNameBytes = 32;

    // The areas: kinds 0 and 3 (load types 0 and 3), 1 (the start-up
    // package, type 1), 2 (type 2).
    static constexpr uint32_t kShared = 0x4ACBE0, kStartup = 0x4ACCB0, kSecond = 0x4ACC48;
    static constexpr uint32_t for_kind(uint32_t kind) {
        return kind == 1 ? kStartup : kind == 2 ? kSecond : kShared;
    }
};

// Whether the level package loaded into the shared area holds `at` (its
// end included), with the bytes from `at` to the package's end. The
// directory gives no chunk sizes, so that is the bound of a chunk's data.
inline bool in_level_package(uint32_t at, uint32_t& bytes) {
    const uint32_t table = PackageArea::kShared + PackageArea::kTable;
    const uint32_t start = rd32(table + TextTable::kBuffer), size = rd32(table + TextTable::kSize);
    if (start == 0 || at < start || at - start > size) return false;
    bytes = size - (at - start);
    return true;
}

}  // namespace app
