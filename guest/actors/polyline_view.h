// PolylineView, the 8-byte view over a polyline of 16-byte points that the
// nearest-point routines take in ecx, and the driver's work arrays.
#pragma once
#include <cstdint>

namespace actors::polyline {

constexpr uint32_t kPoints = 0x0;  // guest address of point 0
constexpr uint32_t kCount = 0x4;   // i32
constexpr uint32_t kViewBytes = 8;
constexpr uint32_t kPointBytes = 16;

// The driver's arrays, from the lowest address of its frame: inside bytes,
// distances, positions along the segment, nearest points.
constexpr uint32_t kMostPoints = 20;
constexpr uint32_t kInside = 0, kDist = kInside + kMostPoints, kParam = kDist + 4 * kMostPoints,
                   kNearest = kParam + 4 * kMostPoints, kWorkBytes = kNearest + kPointBytes * kMostPoints;

}  // namespace actors::polyline
