// The level's water: the surface records the level file provides, the
// per-frame lists that group them by texture key, the animated wave table,
// the switches, the reflection map and the ripple maps with their drops.
// The water code, the scene lists and the world code name them from here.
// Guest addresses, not host pointers.
#pragma once
#include <cstdint>

namespace scene {

// One water surface (116 bytes), owned by the level's draw-tree records.
struct WaterSurface {
    static constexpr uint32_t kFlags = 0x00;        // u32: bit 31 listed this frame; bits 0-30 the kind
    static constexpr uint32_t kWaveRow = 0x04;      // u32: 0 to 6
    static constexpr uint32_t kAlpha1 = 0x08;       // u8: first-layer alpha
    static constexpr uint32_t kAlpha2 = 0x09;       // u8: second-layer alpha
    static constexpr uint32_t kReflectAlpha = 0x0A; // u16
    static constexpr uint32_t kWaveScale = 0x0C;    // f32
    static constexpr uint32_t kScroll = 0x10;       // f32: texture scroll direction
    static constexpr uint32_t kKey1 = 0x14;         // u16: first texture key; kNoKey: not listed
    static constexpr uint32_t kKey2 = 0x16;         // u16: second texture key; kNoKey: no second layer
    static constexpr uint32_t kColour = 0x18;       // u32: red bits 0-7, green 8-15, blue 16-23
    static constexpr uint32_t kVertexCount = 0x1C;  // u32
    static constexpr uint32_t kMinA = 0x20, kMinB = 0x24, kMaxA = 0x28, kMaxB = 0x2C;  // f32 bounds
    static constexpr uint32_t kVertexBuffer = 0x30; // library resource header, stream 0
    static constexpr uint32_t kOriginA = 0x44, kOriginB = 0x48, kOriginHeight = 0x4C;  // f32
    static constexpr uint32_t kEdge2 = 0x54;        // 4 x f32: (a, b, height, -)
    static constexpr uint32_t kEdge1 = 0x64;        // 4 x f32
    static constexpr uint32_t kBytes = 116;

    static constexpr uint32_t kListed = 0x80000000;
    static constexpr uint32_t kKindMask = 0x7FFFFFFF;
    static constexpr uint32_t kNoKey = 0xFFFF;
    static constexpr uint32_t kKindIgnored = 1;  // never a height-query candidate in the lists
    static constexpr uint32_t kKindRipple = 2;   // drawn over ripple map 2
    static constexpr uint32_t kStride = 24;      // vertex bytes
};

// A list node: the surface, its layer, the next node of the same key.
struct WaterListNode {
    static constexpr uint32_t kSurface = 0x00;
    static constexpr uint32_t kLayer = 0x04;  // u8: 0 first key, 1 second key
    static constexpr uint32_t kNext = 0x08;
    static constexpr uint32_t kBytes = 12;
};

struct Water {
    static constexpr uint32_t kNodes = 0x00408BE8;        // 1024 nodes
    static constexpr uint32_t kNodeCapacity = 1024;
    static constexpr uint32_t kNodeCount = 0x0040E93C;    // u32
    static constexpr uint32_t kListKeys = 0x0040C5E8;     // 1000 x u32, first-use order
    static constexpr uint32_t kListHeads = 0x0040D5D8;    // 1000 x node address
    static constexpr uint32_t kKeyCapacity = 1000;
    static constexpr uint32_t kListCount = 0x0040C260;    // i32
    static constexpr uint32_t kView = 0x0040C25C;         // the frame's render view
    static constexpr uint32_t kTextureTable = 0x0040BC00; // 128-byte texture records
    static constexpr uint32_t kTextureRecordBytes = 128;
    static constexpr uint32_t kTextureInRecord = 0x2C;    // the library header in a record
    static constexpr uint32_t kLevelWord = 0x00408BE0;
    static constexpr uint32_t kTime = 0x0040BBE8;         // f32
    static constexpr uint32_t kTimeSet = 0x0040BC1C;      // u8
    static constexpr uint32_t kWaveTable = 0x0040E9C8;    // 7 rows of 32 four-float registers
    static constexpr uint32_t kWaveRows = 7, kWaveColumns = 32, kWaveRowBytes = 512;
    static constexpr uint32_t kWavePhase = 0x0040E590;    // 224 x f32
    static constexpr uint32_t kWaveSpeed = 0x0040C268;    // 224 x f32
    static constexpr uint32_t kReflectCount = 0x0040E94C; // i32
    static constexpr uint32_t kRipplesOn = 0x0018D740;    // u8 switches
    static constexpr uint32_t kOn = 0x0018D741;
    static constexpr uint32_t kReflectOn = 0x0018D742;
    static constexpr uint32_t kLayer2On = 0x0018D743;
    static constexpr uint32_t kBackdropCount = 0x0040E950;  // u8: the level's backdrop has a positive count
    static constexpr uint32_t kSkyPass = 0x0040E951;        // u8: the sky is reflected this frame
    static constexpr uint32_t kLevelBackdrop = 0x003A31D4;  // u8: the level has backdrop data
    static constexpr uint32_t kClearQuad = 0x0018D798;      // 4 pre-transformed vertices of 20 bytes
    static constexpr uint32_t kRippleScale = 0x0018D748;    // f32: the reflective pass's distortion
    static constexpr uint32_t kWorld = 0x003C35A0;          // the level's world: light colour +0xD0, direction +0xE0
    static constexpr uint32_t kFrameSeconds = 0x004B8BA0;   // f32
};

// The reflection map and the ripple maps.
struct WaterMaps {
    static constexpr uint32_t kReflection = 0x0040E578;       // surface header, 256 x 256
    static constexpr uint32_t kReflectionData = 0x0040E57C;   // its data word
    static constexpr uint32_t kReflectionDepth = 0x0040BC04;  // surface header
    static constexpr uint32_t kReflectionMemory = 0x0040E948;
    static constexpr uint32_t kDepthMemory = 0x0040D588;
    static constexpr uint32_t kRippleSurfaces = 0x0040D590;   // 3 surface headers of 24 bytes
    static constexpr uint32_t kRippleTextures = 0x0040C220;   // 3 texture headers of 20 bytes
    static constexpr uint32_t kRippleMemory = 0x0040E930;     // 3 words
    static constexpr uint32_t kRippleCurrent = 0x0040E940;    // 0 or 1
    static constexpr uint32_t kBrushSurface = 0x0040E918;
    static constexpr uint32_t kBrush = 0x0040BBEC;            // texture header
    static constexpr uint32_t kBrushMemory = 0x0040E944;
    static constexpr uint32_t kDrops = 0x0040BC20;            // 128 x {u, v, strength}
    static constexpr uint32_t kDropCapacity = 128, kDropBytes = 12;
    static constexpr uint32_t kDropCount = 0x0040E914;
    static constexpr uint32_t kClearPending = 0x0040E95C;     // u8
    static constexpr uint32_t kSurfaceBytes = 24, kTextureBytes = 20;
    static constexpr uint32_t kRippleSide = 128, kBrushSide = 16;
    static constexpr uint32_t kRest = 0x80808080;

    static constexpr uint32_t ripple_surface(uint32_t k) { return kRippleSurfaces + kSurfaceBytes * k; }
    static constexpr uint32_t ripple_texture(uint32_t k) { return kRippleTextures + kTextureBytes * k; }
};

// Image constants, read where used.
struct WaterConstants {
    static constexpr uint32_t kZero = 0x0018AC58;
    static constexpr uint32_t kScale = 0x0018AC34;      // wave scale; the drop's half size
    static constexpr uint32_t kPeriod = 0x0018AC38;     // wave period; one
    static constexpr uint32_t kMaxSeconds = 0x0018AC68;
    static constexpr uint32_t kPhaseToAngle = 0x0040E9C4;
    static constexpr uint32_t kFlatness = 0x0040E970;
    static constexpr uint32_t kRowBase = 0x001711C8;    // 7 floats
    static constexpr uint32_t kSpeedBase = 0x001706A8, kSpeedSpread = 0x001706C4;
    static constexpr uint32_t kRowSpeed = 0x001711AC;   // 7 floats
    static constexpr uint32_t kScrollFactor = 0x001711A4, kScrollAngle = 0x0017056C;
    static constexpr uint32_t kColourScale = 0x001707A0;
    static constexpr uint32_t kWorldToRipple = 0x001711E4;
    static constexpr uint32_t kReflectAlphaScale = 0x001711E8;
    static constexpr uint32_t kRippleSpan = 0x001711EC;
    static constexpr uint32_t kDropSize = 0x001711F0;   // also the second disc's limit
    static constexpr uint32_t kDiscStrength = 0x001711F4;
    static constexpr uint32_t kDiscLimit = 0x001711F8;
    static constexpr uint32_t kDiscCentre = 0x001711FC;
    static constexpr uint32_t kDiscFalloff = 0x00171194;
    static constexpr uint32_t kDropTexels = 0x0017119C;  // also the second disc's falloff
    static constexpr uint32_t kFilterMatrix = 0x0040F7D8, kFilterRow = 0x0040F808, kResultMatrix = 0x0018D758;
};

}  // namespace scene
