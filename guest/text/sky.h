// The sky: the level's cloud layer set with its three layer slots, the
// shared dome grid, the sky box faces and their tables, and the constants
// of the game image the sky code reads. Guest addresses and offsets.
#pragma once
#include <cstdint>

namespace text {

struct CloudLayerSet {
    static constexpr uint32_t kCount = 0x00;   // i32
    static constexpr uint32_t kLayers = 0x04;  // CloudLayer x count
    static constexpr uint32_t kSlots = 3;      // layer slots of the globals
    static constexpr uint32_t layer(uint32_t set, uint32_t k) { return set + kLayers + 32 * k; }
};

struct CloudLayer {
    static constexpr uint32_t kUScale = 0x00, kVScale = 0x04, kHeight = 0x08, kSize = 0x10, kSpeed = 0x14,
                              kDirection = 0x18, kImage = 0x1C;  // kImage: an "xb" texture image
    static constexpr uint32_t kBytes = 32;
};

struct Sky {
    static constexpr uint32_t kVScale = 0x003A3160;   // 3 x f32, per slot
    static constexpr uint32_t kVScroll = 0x003A316C;  // 3 x f32
    static constexpr uint32_t kUScale = 0x003A3178;   // 3 x f32
    static constexpr uint32_t kGridVertices = 0x003A3184;  // vertex buffer header
    static constexpr uint32_t kGridIndices = 0x003A3188;   // index buffer header
    static constexpr uint32_t kUScroll = 0x003A318C;  // 3 x f32
    static constexpr uint32_t kLayerSet = 0x003A3198; // the current CloudLayerSet, 0 none
    static constexpr uint32_t kView = 0x003A31C4;     // RenderView of the sky box
    static constexpr uint32_t kDistance = 0x003A31C8; // f32
    static constexpr uint32_t kFaceTable = 0x003A31D0;  // six "xb" images or 0
    static constexpr uint32_t kFaceAngles = 0x003A31F8;   // 6 x (a, b, c)
    static constexpr uint32_t kFaceOffsets = 0x003A3240;  // 6 x (x, y, z)
    static constexpr uint32_t kFaceScales = 0x0018D620;   // image: 6 x (sx, sy, sz)
    static constexpr uint32_t kFaceQuad = 0x0018D668;     // image: four 20-byte vertices
    static constexpr uint32_t kFaces = 6;
};

// The grid: 17 x 17 vertices of 28 bytes, one strip of 574 indices.
struct SkyGrid {
    static constexpr uint32_t kSide = 17;
    static constexpr uint32_t kVertexBytes = 28;
    static constexpr uint32_t kVertices = kSide * kSide;
    static constexpr uint32_t kIndices = 574;
};

// Constants of the game image.
struct SkyConstants {
    static constexpr uint32_t kA = 0x0018AC38, kB = 0x0018AC58, kC = 0x00170A84, kD = 0x00170A88, kE = 0x00170A8C,
                              kF = 0x0017056C, kG = 0x00170A7C, kH = 0x00170A9C;
};

}  // namespace text
