// Ground marks: up to 16 textured marks laid over the world geometry around
// a point, each with the draw-tree nodes under it, aged by the world update
// and drawn again by the scene's mark pass. Guest addresses and offsets.
#pragma once
#include <cstdint>

namespace scene {

// A mark's placement, passed by value (32 bytes).
struct GroundMarkParams {
    static constexpr uint32_t kSize = 0x00;      // f32: half-width in units of the image's mark scale
    static constexpr uint32_t kPosition = 0x04;  // 4 x f32
    static constexpr uint32_t kHold = 0x14;      // i32: time at full intensity
    static constexpr uint32_t kFade = 0x18;      // i32: time of the fade after it
    static constexpr uint32_t kTexture = 0x1C;   // i32: index into the texture table, -1 = none
    static constexpr uint32_t kBytes = 32;
    static constexpr uint32_t kWords = kBytes / 4;
    static constexpr uint32_t kDefaultSize = 0x3F800000;  // 1.0
    static constexpr uint32_t kDefaultW = 0x3F800000;     // 1.0
    static constexpr int32_t kDefaultHold = 1000;
    static constexpr int32_t kDefaultFade = 1000;
    static constexpr int32_t kNoTexture = -1;
};

// A placed mark: its parameters, its age and the nodes it covers.
struct GroundMark {
    static constexpr uint32_t kArray = 0x0040FA08;  // 16 records
    static constexpr uint32_t kAge = 0x20;          // i32
    static constexpr uint32_t kNodeCount = 0x24;    // i32
    static constexpr uint32_t kNodes = 0x28;        // up to kMaxNodes DrawTreeNode pointers
    static constexpr uint32_t kBytes = 168;
    static constexpr uint32_t kCapacity = 16;
    static constexpr uint32_t kMaxNodes = 32;
    static constexpr uint32_t record(uint32_t k) { return kArray + kBytes * k; }
};

// The mark list's words.
struct GroundMarks {
    static constexpr uint32_t kLast = 0x00410488;      // u32: last used record (0 after the reset)
    static constexpr uint32_t kNext = 0x0041048C;      // u32: next free record
    static constexpr uint32_t kCount = 0x00410490;     // i32: marks, 0 to 16
    static constexpr uint32_t kTextures = 0x00410494;  // 5 x u32: texture records by index
    static constexpr uint32_t kTextureCount = 5;
    static constexpr uint32_t kResetTextures = 4;      // the reset clears entries 0 to 3 only
    static constexpr uint32_t texture(uint32_t k) { return kTextures + 4 * k; }
};

// What the mark pass reads of one mark (36 bytes).
struct GroundMarkInfo {
    static constexpr uint32_t kPosition = 0x00;   // 4 x f32
    static constexpr uint32_t kSize = 0x10;       // f32
    static constexpr uint32_t kIntensity = 0x14;  // f32: 1.0 down to 0.0 over the fade
    static constexpr uint32_t kNodeCount = 0x18;  // i32
    static constexpr uint32_t kTexture = 0x1C;    // i32
    static constexpr uint32_t kNodes = 0x20;      // u32: the mark's node list
    static constexpr uint32_t kBytes = 36;
};

}  // namespace scene
