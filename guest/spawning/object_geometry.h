// The object geometry list: 128 records of 900 bytes made at each level start,
// one per registered shape, with the shape's triangles, unit face normals and
// bounding sphere.
#pragma once
#include <cstdint>

namespace object_geometry {

constexpr uint32_t kBytes = 900;
constexpr uint32_t kRecords = 128;

// Record fields (a CountedListNode at +0).
constexpr uint32_t kNext = 0x04;
constexpr uint32_t kCentre = 0x0C;  // x, y, z, w
constexpr uint32_t kRadius = 0x1C;
constexpr uint32_t kTriangles = 0x20;  // 64-byte triangle records
constexpr uint32_t kTriangleBytes = 0x40;
constexpr uint32_t kNormals = 0x320;  // unit normals, w = 0
constexpr uint32_t kObject = 0x380;

constexpr uint32_t triangle(uint32_t record, uint32_t t) { return record + kTriangles + kTriangleBytes * t; }
constexpr uint32_t normal(uint32_t record, uint32_t f) { return record + kNormals + 16 * f; }

// Triangle record fields: corners a, b, c (the fourth float of each the
// reciprocal length of the edge that starts there), the reciprocal length of
// (b - a) x (c - a).
constexpr uint32_t kCornerA = 0x00;
constexpr uint32_t kCornerB = 0x10;
constexpr uint32_t kCornerC = 0x20;
constexpr uint32_t kInverseCrossLength = 0x3C;

// Globals.
constexpr uint32_t kRegistrations = 0x0043B05C;  // registrations since the level start
constexpr uint32_t kCleared = 0x0043B060;
constexpr uint32_t kList = 0x0043B064;  // CountedList of records in use
constexpr uint32_t kListHead = 0x0043B068;
constexpr uint32_t kFree = 0x0043B080;  // CountedList of unused records

}  // namespace object_geometry
