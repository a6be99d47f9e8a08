// The sweep volume: a six-faced convex solid held at once as its face
// normals and plane distances, eight corners, centre, axis-aligned bounds
// and two bounding radii. Weapons, projectiles, combat and the world's
// queries share the record; every offset is the game's.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace sweep {

constexpr uint32_t kBytes = 0x130;
constexpr uint32_t kNormals = 0x000, kCorners = 0x060, kCentre = 0x0E0, kMin = 0x0F0, kMax = 0x100;
constexpr uint32_t kDistances = 0x110, kRadius = 0x128, kFlatRadius = 0x12C;
constexpr uint32_t kFaces = 6, kCornerCount = 8;

// Image data read at each use: the half-extent factor, the builders' centre
// scale and degenerate-face value, and the face table (per face the signed
// corner indices a, b, c in its first three bytes).
constexpr uint32_t kHalf = 0x0018AC34, kCentreScale = 0x00170450, kDegenerate = 0x0018AC58;
constexpr uint32_t kFaceTable = 0x00172568;

inline uint32_t normal(uint32_t record, uint32_t k) { return record + kNormals + 16 * k; }
inline uint32_t corner(uint32_t record, int32_t i) { return record + kCorners + static_cast<uint32_t>(16 * i); }
inline uint32_t distance(uint32_t record, uint32_t k) { return record + kDistances + 4 * k; }

// Corner i of an axis-aligned box takes the maximum x with bit 2 of i, the
// maximum y with bit 1 and the maximum z with bit 0.
inline bool takes_max(uint32_t i, uint32_t axis) { return ((i >> (2 - axis)) & 1) != 0; }

}  // namespace sweep
