// Layout of the game's keyed tracks: the 48-byte SplineTrack its owners
// embed, the keys it walks and the ArcLengthTable of a kind-5 curve. Offsets
// into guest memory; the game's constants are not here (they are read from
// the image where they are used).
#pragma once
#include <cstdint>

namespace spline_track {

// SplineTrack (48 bytes).
constexpr uint32_t kTime = 0x00;         // f32: time into the segment ending at the to-key
constexpr uint32_t kKind = 0x04;         // u16: evaluation kind
constexpr uint32_t kRemaining = 0x06;    // u16: keys after the to-key
constexpr uint32_t kLengthScale = 0x08;  // f32: kind 5, the path length of the whole track
constexpr uint32_t kTotal = 0x0C;        // f32: sum of the key durations
constexpr uint32_t kArcTable = 0x10;     // u32: kind 5, its ArcLengthTable
constexpr uint32_t kFrom = 0x14;         // u32: key last passed, 0 before the first and after the end
constexpr uint32_t kTo = 0x18;           // u32: key approached, 0 when finished
constexpr uint32_t kReported = 0x1C;     // u32: key the reports delivered last
constexpr uint32_t kValue = 0x20;        // f32 or Vec4: the current value
constexpr uint32_t kTrackSize = 0x30;

// The head every key starts with.
constexpr uint32_t kKeyEase = 0x00;      // u32: 2 = the segment ending here is eased
constexpr uint32_t kKeyDuration = 0x04;  // f32: length of the segment ending here
constexpr uint32_t kKeyValue = 0x08;     // f32, or x, y, z, or a Vec4
constexpr uint32_t kKeyTangent3 = 0x14;  // x, y, z of 32-byte keys
constexpr uint32_t kKeyTangent4 = 0x18;  // Vec4 of 40-byte keys

// Key strides: scalar keys, kind-5 (three-component) keys, four-component keys.
constexpr uint32_t kScalarKeyStride = 12;
constexpr uint32_t kPathKeyStride = 32;
constexpr uint32_t kQuatKeyStride = 40;

// KeyTable: a 16-bit count, the keys from +4.
constexpr uint32_t kTableCount = 0x00;
constexpr uint32_t kTableKeys = 0x04;

// ArcLengthTable (272 bytes).
constexpr uint32_t kArcCount = 0x000;  // i32: control points
constexpr uint32_t kArcKeys = 0x004;   // u32: first key (32-byte stride)
constexpr uint32_t kArcExtra = 0x008;  // i32: stored by the build, read by nobody
constexpr uint32_t kArcLen = 0x00C;    // f32[32]: span lengths
constexpr uint32_t kArcStart = 0x08C;  // f32[32]: normalised length where each span begins
constexpr uint32_t kArcTotal = 0x10C;  // f32: sum of the span lengths
constexpr uint32_t kArcSize = 0x110;
constexpr int32_t kArcCapacity = 32;   // entries of len and of start

}  // namespace spline_track
