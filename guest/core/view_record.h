// The view record the scene renderer keeps per view, and the image constants
// its frustum, visibility and clip routines share. A record starts with the
// nine view-space frustum points (x, y, z, w floats; near corners 0-3, far
// corners 4-7, centre 8); view space has x right, y along the view, z up.
#pragma once
#include <cstdint>

namespace view_record {

// Record fields.
constexpr uint32_t kPoints = 0x000;      // 9 x 16 bytes, view space
constexpr uint32_t kWorldMin = 0x090;    // (x, y, z, 1.0)
constexpr uint32_t kWorldMax = 0x0A0;    // (x, y, z, 1.0)
constexpr uint32_t kCorners = 0x0B0;     // 8 x 16 bytes, world space
constexpr uint32_t kCentre = 0x130;      // world centre (x, y, z, 1.0)
constexpr uint32_t kPlanes = 0x140;      // 6 planes of kPlaneBytes
constexpr uint32_t kEdgeSets = 0x1E8;    // 3 projected edge sets of kEdgeSetBytes
constexpr uint32_t kOpening = 0x35C;     // field of view, or the window's cosine
constexpr uint32_t kAspect = 0x360;      // aspect factor, or the window's ratio
constexpr uint32_t kOutCount = 0x364;    // points the clip steps wrote
constexpr uint32_t kOutNext = 0x368;     // where the next clipped point goes
constexpr uint32_t kBuffer = 0x36C;      // 10 points of 16 bytes
constexpr uint32_t kBufferPoints = 10;
constexpr uint32_t kCrossed = 0x40C;     // byte: a clip step added a crossing
constexpr uint32_t kFirstCut = 0x40D;    // byte: plane 0 cut the polygon

// Plane record: unit normal, 0.0, distance, nearest and farthest corner index.
constexpr uint32_t kPlaneBytes = 28;
constexpr uint32_t kPlaneW = 12, kPlaneD = 16, kPlaneNear = 20, kPlaneFar = 24;

// Projected edge set: six lines (la, lb, lc), six corner indices, the count.
constexpr uint32_t kEdgeSetBytes = 124;
constexpr uint32_t kSetIndices = 96, kSetCount = 120, kSetLines = 6;

inline uint32_t point(uint32_t view, uint32_t k) { return view + kPoints + 16 * k; }
inline uint32_t corner(uint32_t view, uint32_t k) { return view + kCorners + 16 * k; }
inline uint32_t plane(uint32_t view, uint32_t k) { return view + kPlanes + kPlaneBytes * k; }
inline uint32_t edge_set(uint32_t view, uint32_t u) { return view + kEdgeSets + kEdgeSetBytes * u; }

// Image tables.
constexpr uint32_t kAxisPairs = 0x184A6C;     // 3 rows (a, b)
constexpr uint32_t kPlaneTriples = 0x184A88;  // 6 rows (i0, i1, i2)
constexpr uint32_t kFrustumEdges = 0x184AD0;  // 12 rows (e0, e1)
constexpr uint32_t kEdgeFaces = 0x184B30;     // 12 rows (fA, fB)
constexpr uint32_t kRefCorners = 0x1D8020;    // 8 x 16 bytes

// Image floats.
constexpr uint32_t kHalf = 0x18AC34;       // the frustum's half-angle factor
constexpr uint32_t kZero = 0x18AC58;       // the zero of the comparisons
constexpr uint32_t kUnit = 0x18AC38;       // the unit
constexpr uint32_t kSign = 0x170334;       // the crossing parameter's sign factor
constexpr uint32_t kKeep = 0x170B48;       // the edge step's keep threshold
constexpr uint32_t kMinStart = 0x184A68;   // start of every running minimum
constexpr uint32_t kMaxStart = 0x184A64;   // start of every running maximum
constexpr uint32_t kFaceDiff = 0x17AFE4;   // face-normal difference threshold
constexpr uint32_t kCentreFactor = 0x170450;

// Component i of a vector: x, y, z, w for 0-3, x for any other index.
inline uint32_t component(uint32_t i) { return i <= 3 ? i : 0; }

}  // namespace view_record
