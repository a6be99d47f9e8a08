// Model images and instances: the relocatable model block the game reads
// whole from its data files (a header with up to 32 part records, corner
// points and the offset of the part data) and the small instance object
// through which the game reaches it. Guest addresses and offsets; the
// loaders of guest/text and guest/effects and the draw code share them.
#pragma once
#include <cstdint>

namespace text {

struct ModelImage {
    static constexpr uint32_t kPartCount = 0x0C;   // u32, 0 to 32
    static constexpr uint32_t kParts = 0x10;       // 32 x u32: offsets in the file, addresses once loaded; 0 none
    static constexpr uint32_t kMaxParts = 32;
    static constexpr uint32_t kShadowPart = 0x8C;  // entry 31: an image-relative offset unless 32 parts
    static constexpr uint32_t kCorners = 0x90;     // 16-byte vectors (x, y, z)
    static constexpr uint32_t kRadius = 0x114;     // f32
    static constexpr uint32_t kAttached = 0x118;   // u32: non-zero places the lights at the part's matrix
    static constexpr uint32_t kDataOffset = 0x11C; // u32: offset of the part data in the data area
    static constexpr uint32_t part(uint32_t j) { return kParts + 4 * j; }
};

struct ModelPart {
    static constexpr uint32_t kTransform = 0x00;     // 12 x f32: axis rows X, Y, Z, then the position
    static constexpr uint32_t kIndexCount = 0xB8;    // u32
    static constexpr uint32_t kVertexHeader = 0xBC;  // Direct3D resource header (vertex data)
    static constexpr uint32_t kIndexHeader = 0xD0;   // Direct3D resource header (index data)
    static constexpr uint32_t kFirstSize = 0xE4;     // u32: bytes of the first data block
    static constexpr uint32_t kSecondSize = 0xE8;    // u32: bytes of the second
};

struct ModelInstance {
    static constexpr uint32_t kImage = 0x00;       // u32: the ModelImage
    static constexpr uint32_t kLightCount = 0x0C;  // i32
    static constexpr uint32_t kLights = 0x10;      // u32 array: the lights
    static constexpr uint32_t kLoaderBytes = 24;   // instances the resource loader makes
};

// Data bytes of one part: the low two bits of the first size count twice.
constexpr uint32_t model_part_bytes(uint32_t s, uint32_t p) { return s + (s & 3) + p; }

// Corner index table of the image: eight i32, vector index per output point.
constexpr uint32_t kCornerIndexTable = 0x0018D6B8;

}  // namespace text
