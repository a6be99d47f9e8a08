// The cloth module's records and globals: the patch array the world set-up
// allocates, the particles and springs the generator builds, the step moves
// and the draw turns into one triangle strip per patch.
#pragma once

#include <cstdint>

namespace cloth {

// Module globals of the game image.
const uint32_t kPatchArray = 0x1E5DF8;  // guest address of the ClothPatch array
const uint32_t kPatchCount = 0x1E5DFC;  // i32 number of patches
const uint32_t kVertexBuffer = 0x1E5E00;  // 100 ClothVertex of 24 bytes
const uint32_t kIndexBuffer = 0x1E6760;   // 196 u16 indices
const int32_t kMaxVertices = 100;
const int32_t kMaxIndices = 196;
const uint32_t kVertexStride = 24;

// ClothPatch, 64 bytes.
const uint32_t kPatchSize = 64;
const uint32_t kBoxMin = 0x00;
const uint32_t kBoxMax = 0x10;
const uint32_t kParticles = 0x20;
const uint32_t kSprings = 0x24;
const uint32_t kSpringCount = 0x28;
const uint32_t kKind = 0x2C;
const uint32_t kColumns = 0x30;
const uint32_t kRows = 0x34;
const uint32_t kTexture = 0x38;
const uint32_t kVisible = 0x3C;

// ClothParticle, 84 bytes, row-major: p(i, j) at P + 84 (j C + i).
const uint32_t kParticleSize = 84;
const uint32_t kPosition = 0x00;
const uint32_t kVelocity = 0x10;
const uint32_t kForce = 0x20;
const uint32_t kNormal = 0x30;
const uint32_t kU = 0x40;
const uint32_t kV = 0x44;
const uint32_t kPinned = 0x48;
const uint32_t kMass = 0x4C;

// ClothSpring, 32 bytes.
const uint32_t kSpringSize = 32;
const uint32_t kSpringA = 0x00;
const uint32_t kSpringB = 0x04;
const uint32_t kLength = 0x08;
const uint32_t kSpringKind = 0x0C;  // 0 structural, 1 shear, 2 bend
const uint32_t kRestLength = 0x10;
const uint32_t kStiffness = 0x14;
const uint32_t kDamping = 0x18;
const uint32_t kFactor = 0x1C;

// ClothPatchDef, 80 bytes of level data.
const uint32_t kDefKind = 0x00;
const uint32_t kDefCellsX = 0x04;
const uint32_t kDefCellsY = 0x08;
const uint32_t kDefU0 = 0x10;
const uint32_t kDefU1 = 0x14;
const uint32_t kDefV0 = 0x18;
const uint32_t kDefV1 = 0x1C;
const uint32_t kDefOrigin = 0x20;
const uint32_t kDefColumnEnd = 0x2C;
const uint32_t kDefRowEnd = 0x44;

// The coefficient table of the game image: rows of three floats indexed by
// the cloth kind; damping of spring kind s at kDampingRow + 24 s, stiffness
// at kStiffnessRow + 24 s; masses at kMassRow.
const uint32_t kDampingRow = 0x18D1D4;
const uint32_t kStiffnessRow = 0x18D1E0;
const uint32_t kMassRow = 0x18D21C;

inline uint32_t particle(uint32_t array, int32_t columns, int32_t i, int32_t j) {
    return array + kParticleSize * static_cast<uint32_t>(j * columns + i);
}

}  // namespace cloth
