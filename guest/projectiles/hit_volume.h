// HitVolume: one oriented box of a character's body in its animation set,
// tested in the space of the model part whose index is its table position.
#pragma once
#include <cstdint>

namespace projectile::hit_volume {

constexpr uint32_t kBytes = 172;
constexpr uint32_t kAttachPart = 0;  // u32: the part a projectile stuck here follows
constexpr uint32_t kCorners = 4;     // 8 x (x, y, z)
constexpr uint32_t kNormals = 100;   // 6 x (x, y, z)
constexpr uint32_t kCornerCount = 8, kNormalCount = 6;

}  // namespace projectile::hit_volume
