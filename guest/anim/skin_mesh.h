// The skin mesh as the skinned draw and the shadow-volume builder read it:
// the mesh part records (room for kPartSlots from +0x30), the shadow section
// at +0x5F8 with its vertex, face and edge arrays, and the vertex-shader
// constant slots the draws load. The mesh header's own words are in
// resource_block.h (anim::skin_mesh).
#pragma once
#include <cstdint>

#include "guest/anim/resource_block.h"
#include "runtime/guest_memory.h"

namespace anim {

// SkinMeshPart: 148 bytes at mesh + 0x30 + 148 p.
namespace mesh_part {
constexpr uint32_t kVertexBuffer = 0x04;  // resource handed as the stream-0 buffer
constexpr uint32_t kVertexStride = 48;
constexpr uint32_t kIndexCount = 0x18;    // u32, 16-bit indices
constexpr uint32_t kIndexOffset = 0x1C;   // i32, from this field
constexpr uint32_t kPaletteCount = 0x20;  // u32
constexpr uint32_t kPaletteEntries = 0x24;  // two bytes each: skeleton part K, constant group J
constexpr uint32_t kGroups = 56;          // constant groups J = 0..55
inline uint32_t record(uint32_t mesh, uint32_t p) {
    return mesh + skin_mesh::kParts + skin_mesh::kPartBytes * p;
}
}  // namespace mesh_part

// ShadowSection at mesh + 0x5F8: three (count, offset) pairs, each offset
// counted from the address of its own field.
namespace shadow_section {
constexpr uint32_t kVertexCount = 0x00, kVertexOffset = 0x04;
constexpr uint32_t kFaceCount = 0x08, kFaceOffset = 0x0C;
constexpr uint32_t kEdgeCount = 0x10, kEdgeOffset = 0x14;
constexpr uint32_t kVertexBytes = 16;  // x, y, z, u32 part number
constexpr uint32_t kVertexPart = 0x0C;
constexpr uint32_t kFaceBytes = 6;     // three u16 vertex numbers
constexpr uint32_t kEdgeBytes = 8;     // u16 face A, face B, vertex a, vertex b
inline uint32_t array(uint32_t section, uint32_t offset_field) {
    return section + offset_field + rd32(section + offset_field);
}
}  // namespace shadow_section

// Vertex-shader constant slots (four floats each).
namespace vs_slot {
constexpr uint32_t kViewProjection = 0;  // 0..3, transposed
constexpr uint32_t kTexture = 5;
constexpr uint32_t kLightWords = 8, kLightTurned = 9;
constexpr uint32_t kPointDirection = 10;  // 10, 11
constexpr uint32_t kKeyColour = 12, kKeyColourScaled = 13;
constexpr uint32_t kPointColour = 14;     // 14, 15
constexpr uint32_t kSecondColour = 16;
constexpr uint32_t kKeyDirection = 18, kUp = 19, kMaterial = 20, kMeshWords = 21;
constexpr uint32_t kPaletteGroups = 22;   // group J at 22 + 3 J, three slots
constexpr uint32_t kShadowTransform = 0x60;  // 0x60..0x63
inline uint32_t group(uint32_t j) { return kPaletteGroups + 3 * j; }
}  // namespace vs_slot

}  // namespace anim
