// The vertex stream table, the copy plan of copied vertices and the device
// words the draws and their set-up share.
#pragma once
#include <cstdint>

#include "guest/d3d/push_words.h"

namespace d3d {

// StreamTable: 12 bytes per stream.
constexpr uint32_t kStreamTable = 0x00124628;
enum : uint32_t { kStreamStride = 0, kStreamOffset = 4, kStreamBuffer = 8 };
inline uint32_t stream_entry(uint32_t s) { return kStreamTable + 12 * s; }

// Device words of the draws.
enum : uint32_t {
    kBaseVertexIndex = 0x001C,
    kVertexBase = 0x0020,
    kCopyDwords = 0x0778,       // dwords per copied vertex
    kCopyFirstOffset = 0x077C,  // byte offset of the first attribute
    kCopyRuns = 0x0780,         // {gap before, length} per run; read from +4 as {count, skip after}
    kCopyRunCount = 0x0804,
};

// StateFlags of an open begin/end pair and of the fence it held back.
constexpr uint32_t kPrimitiveOpen = 0x800, kFenceHeldBack = 0x1000;

}  // namespace d3d
