// The shadow-volume builder's working arrays: guest globals at fixed
// addresses with their rooms, rewritten by every volume built, their counts
// left in place for the next reader.
#pragma once
#include <cstdint>

namespace anim::shadow_volume {

constexpr uint32_t kNear = 0x2A5658;        // x, y, z, w per vertex
constexpr uint32_t kFar = 0x2A1650;         // the near array begins 0x4008 bytes after it
constexpr uint32_t kVertexRoom = 1024;
constexpr uint32_t kFaceFlags = 0x210A28;   // u8 per face, 1 = turned away from the light
constexpr uint32_t kFaceRoom = 3072;
constexpr uint32_t kLitCap = 0x207A18;      // three u16 vertex numbers per triangle
constexpr uint32_t kDarkCap = 0x20C218;
constexpr uint32_t kLitCount = 0x210A18;    // u32 triangles
constexpr uint32_t kDarkCount = 0x210A1C;
constexpr uint32_t kSilhouette = 0x203218;  // pairs of u16 vertex numbers
constexpr uint32_t kSilhouetteCount = 0x210A20;  // u16 entries, two per pair
constexpr uint32_t kEdgeRoom = 4608;        // silhouette pairs
constexpr uint32_t kSides = 0x211640;       // quads of four 16-byte vertices
constexpr uint32_t kSideCount = 0x203210;   // u32 vertices, four per quad
constexpr uint32_t kLight = 0x21162C;       // x, y, z, w in the mesh's frame
constexpr uint32_t kVertexBytes = 16;
// The graphics library's cached stencil depth-pass operation.
constexpr uint32_t kStencilPassCache = 0x1244A4;

}  // namespace anim::shadow_volume
