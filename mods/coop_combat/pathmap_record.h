// The game's walk-grid record as the co-op code reads it, and the test a
// grid passes before any cell of it is read. Needs only guest memory, so
// versus can test a grid too.
#pragma once
#include <cstdint>

#include "runtime/address_space.h"
#include "runtime/guest_memory.h"

// The PathMap fields read, and the tables every grid shares: one grid
// pointer per area (a character's +0x2EC) and the override layer, one byte
// per 16-bit cell index.
namespace PathMap {
constexpr uint32_t kOriginX = 0x48, kOriginY = 0x4C;  // floats: the edge of cell column 0, row 0
constexpr uint32_t kCellSize = 0x68;                  // i32 world units
constexpr uint32_t kCells = 0x6C;                     // guest address: width x height bytes, row after row
constexpr uint32_t kWidth = 0x70, kHeight = 0x74;     // i32 cells
constexpr uint32_t kHeaderBytes = 0x80;
constexpr int32_t kMaxSide = 4096;
constexpr uint32_t kTable = 0x004204B0, kAreas = 256;
constexpr uint32_t kOverride = 0x00418C00;
constexpr uint32_t kAreaWord = 0x2EC;  // of a character

// [begin, begin + bytes) inside guest RAM below 0x4000000 (from 0x10000) or
// the contiguous window, first and last byte mapped: a stale table word may
// point at memory the run does not have (the window's upper half).
inline bool span_mapped(uint64_t begin, uint64_t bytes) {
    const uint64_t end = begin + bytes;
    const bool low = begin >= 0x00010000u && end <= 0x04000000u;
    const bool high = begin >= 0x80000000u && end <= 0x88000000u;
    if ((!low && !high) || bytes == 0) return false;
    return xbox_IsMappedWord(static_cast<uint32_t>(begin) & ~3u) &&
           xbox_IsMappedWord(static_cast<uint32_t>(end - 1) & ~3u);
}
}  // namespace PathMap

// `map` when it is a usable grid: its 128-byte header and its cells in
// mapped guest memory, a positive cell size, sides of 1 to 4096 cells; else 0.
inline uint32_t coop_pm_valid(uint32_t map) {
    if (!PathMap::span_mapped(map, PathMap::kHeaderBytes)) return 0;
    const int32_t size = static_cast<int32_t>(rd32(map + PathMap::kCellSize));
    const int32_t width = static_cast<int32_t>(rd32(map + PathMap::kWidth));
    const int32_t height = static_cast<int32_t>(rd32(map + PathMap::kHeight));
    if (size <= 0 || width < 1 || width > PathMap::kMaxSide || height < 1 || height > PathMap::kMaxSide) return 0;
    const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    return PathMap::span_mapped(rd32(map + PathMap::kCells), cells) ? map : 0;
}
