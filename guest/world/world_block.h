// The level's world block and the world module's globals: the block's
// header fields (offsets from its first byte, pointers once relocated),
// its areas and portals, the render resources, the collision tree with its
// leaf lists, meshes and triangles, the height grid, the render parameters
// and the texture-animation states. Guest addresses and offsets into guest
// memory; the image's constants are read where they are used.
#pragma once
#include <cstdint>

namespace world {

// The World block (magic "XBWB", version 12).
struct World {
    static constexpr uint32_t kMagic = 0x00;            // 4 bytes "XBWB"
    static constexpr uint32_t kVersion = 0x04;          // u32
    static constexpr uint32_t kSize = 0x08;             // s32: the block's bytes
    static constexpr uint32_t kAreaCount = 0x10;        // s32 N
    static constexpr uint32_t kPortalCount = 0x14;      // s32
    static constexpr uint32_t kAnimSlotCount = 0x18;    // s32
    static constexpr uint32_t kStatValue1C = 0x1C;      // s32
    static constexpr uint32_t kHighestColour = 0x20;    // s32: highest colour-record index
    static constexpr uint32_t kGeneratorCount = 0x24;   // s32
    static constexpr uint32_t kAreas = 0x30;            // offset: N area offsets
    static constexpr uint32_t kPortals = 0x34;          // offset: WorldPortal[]
    static constexpr uint32_t kAnimSlots = 0x38;        // offset: 16-byte slots
    static constexpr uint32_t kWord3C = 0x3C;           // offset, relocated only
    static constexpr uint32_t kResources = 0x40;        // offset: WorldRenderResources
    static constexpr uint32_t kTree = 0x44;             // offset: root CollisionNode
    static constexpr uint32_t kColours = 0x48;          // offset: 84-byte SurfaceColourRecords
    static constexpr uint32_t kResourceWords = 0x4C;    // offset: 6 or 12 words, each an offset or 0
    static constexpr uint32_t kSettings = 0x50;         // offset: fog settings
    static constexpr uint32_t kGrid = 0x54;             // offset: WorldHeightGrid
    static constexpr uint32_t kBackdrop = 0x58;         // offset: count, then 32-byte entries
    static constexpr uint32_t kDrawRecord = 0x5C;       // offset, relocated only
    static constexpr uint32_t kGenerators = 0x60;       // offset: 80-byte records
    static constexpr uint32_t kRenderParams = 0x64;     // offset: WorldRenderParams
    static constexpr uint32_t kStatValue98 = 0x98;      // s32
    static constexpr uint32_t kExtraCount = 0xCC;       // s32: > 0 selects the 12-word resource list
    static constexpr uint32_t kLight = 0xD0;            // 4 floats
    static constexpr uint32_t kColour1 = 0xE0;          // 4 floats
    static constexpr uint32_t kColour2 = 0xF0;          // 4 floats
    static constexpr uint32_t kHeaderBytes = 0x100;
    static constexpr uint32_t kVersionAccepted = 12;
    static constexpr uint32_t kAnimSlotBytes = 16;
    static constexpr uint32_t kAnimSlotState = 0x04;    // offset: TextureAnimState
    static constexpr uint32_t kColourBytes = 84;
    static constexpr uint32_t kGeneratorBytes = 80;
    static constexpr uint32_t kGeneratorTexture = 0x0C; // s32: texture record index
    static constexpr uint32_t kBackdropEntryBytes = 32;
    static constexpr uint32_t kBackdropWord = 0x20;     // the offset word of entry i at +0x20 + 32 i
    static constexpr uint32_t kSettingsBytes = 0x0F;
    static constexpr uint32_t kNoDrawTree = 0xBBBBBBBB;
};

struct WorldArea {
    static constexpr uint32_t kName = 0x00;         // 8 bytes compared
    static constexpr uint32_t kBitCount = 0x30;     // s32: draw-tree nodes
    static constexpr uint32_t kIndex = 0x38;        // s32
    static constexpr uint32_t kPortalCount = 0x3C;  // s32 P
    static constexpr uint32_t kDrawTree = 0x40;     // pointer; 0 or World::kNoDrawTree: none
    static constexpr uint32_t kPortalList = 0x44;   // pointer: P s32 portal indices
    static constexpr uint32_t kBytes = 0x48;
    static constexpr uint32_t kDrawNodeBytes = 80;
};

struct WorldPortal {
    static constexpr uint32_t kSide0 = 0x28;       // s32 area index, -1 or less: none
    static constexpr uint32_t kSide1 = 0x2C;
    static constexpr uint32_t kDepth1 = 0x30;      // s32
    static constexpr uint32_t kDepth0 = 0x34;      // s32
    static constexpr uint32_t kFlags = 0x38;       // bit 0: open
    static constexpr uint32_t kTriangle0 = 0x50;   // CollisionTriangle
    static constexpr uint32_t kTriangle1 = 0xA0;   // CollisionTriangle
    static constexpr uint32_t kBytes = 240;
    static constexpr uint32_t kOpen = 1;
};

struct WorldRenderResources {
    static constexpr uint32_t kTextureCount = 0x00;      // u32 T
    static constexpr uint32_t kVertexCount = 0x08;       // u32
    static constexpr uint32_t kIndexCount = 0x0C;        // u32
    static constexpr uint32_t kTextures = 0x10;          // offset: 128-byte texture records
    static constexpr uint32_t kSecondArray = 0x14;       // offset
    static constexpr uint32_t kVertexBuffers = 0x18;     // offset: 20-byte buffer records
    static constexpr uint32_t kIndexBuffers = 0x1C;      // offset: 20-byte buffer records
    static constexpr uint32_t kDataStart = 0x20;         // offset
    static constexpr uint32_t kDataEnd = 0x24;           // offset: first byte after the region
    static constexpr uint32_t kBytes = 0x28;
    static constexpr uint32_t kTextureBytes = 128;
    static constexpr uint32_t kTextureHeader = 0x2C;     // the library's resource header in a texture record
    static constexpr uint32_t kBufferBytes = 20;
    static constexpr uint32_t kBufferPresent = 0x10;     // nonzero: the record is registered
    static constexpr uint32_t kProtection = 0x402;
};

struct CollisionNode {
    static constexpr uint32_t kBoxMin = 0x00;        // 4 floats
    static constexpr uint32_t kBoxMax = 0x10;        // 4 floats
    static constexpr uint32_t kChildren = 0x20;      // up to 8 offsets
    static constexpr uint32_t kParent = 0x40;        // offset, 0 at the root
    static constexpr uint32_t kChildCount = 0x44;    // s32, 0 to 8
    static constexpr uint32_t kLeafList = 0x48;      // offset: CollisionLeafList, or 0
    static constexpr uint32_t kObjects = 0x4C;       // object list head (placement)
    static constexpr uint32_t kPlacedCommon = 0x58;  // s32: objects of types 1, 2, 3 and 23 below
    static constexpr uint32_t kPlacedOther = 0x5C;   // s32: all other objects below
    static constexpr uint32_t kBytes = 96;
    static constexpr int32_t kMaxChildren = 8;
    static constexpr int kMaxDepth = 64;             // levels below the root a block may hold
};

struct CollisionLeafList {
    static constexpr uint32_t kCount = 0x00;    // s32 E
    static constexpr uint32_t kEntries = 0x04;  // offset: E entries of 8 bytes
    static constexpr uint32_t kBytes = 8;
    static constexpr uint32_t kEntryTag = 0x00;
    static constexpr uint32_t kEntryMesh = 0x04;  // offset: CollisionMesh, or 0
    static constexpr uint32_t kEntryBytes = 8;
};

struct CollisionMesh {
    static constexpr uint32_t kCount = 0x00;      // s32 triangles
    static constexpr uint32_t kTriangles = 0x04;  // offset: CollisionTriangle[]
    static constexpr uint32_t kBytes = 8;
};

struct CollisionTriangle {
    static constexpr uint32_t kA = 0x00, kB = 0x10, kC = 0x20;  // vertices (x, y, z)
    static constexpr uint32_t kInvAB = 0x0C, kInvBC = 0x1C, kInvCA = 0x2C;
    static constexpr uint32_t kColours = 0x30;   // 3 words, not written by the set-up
    static constexpr uint32_t kNormalScale = 0x3C;
    static constexpr uint32_t kWords40 = 0x40;   // 3 words, not written by the set-up
    static constexpr uint32_t kCategory = 0x4C;  // u8 mask
    static constexpr uint32_t kColourIndex = 0x4E;  // s16
    static constexpr uint32_t kBytes = 80;
};

struct WorldHeightGrid {
    static constexpr uint32_t kNx = 0x00;        // s32
    static constexpr uint32_t kNy = 0x04;        // s32, also the row stride
    static constexpr uint32_t kInvCell = 0x08;   // f32: cells per world unit
    static constexpr uint32_t kOriginX = 0x10;   // f32
    static constexpr uint32_t kOriginY = 0x14;   // f32
    static constexpr uint32_t kHeights = 0x1C;   // pointer: nx * ny s16, cell (i, j) at ny * i + j
    static constexpr uint32_t kMode = 0x20;      // s32: 0 height grid, 1 textured
    static constexpr uint32_t kTexture1 = 0x24;  // s32: mode 1 texture record index
    static constexpr uint32_t kTexture2 = 0x28;
    static constexpr uint32_t kBytes = 0x2C;
};

struct WorldRenderParams {
    static constexpr uint32_t kTintZ = 0x00;       // f32
    static constexpr uint32_t kSceneWord = 0x04;
    static constexpr uint32_t kScaleDivisor = 0x08;  // f32
    static constexpr uint32_t kChannels = 0x0C;    // 4 x (period s32, amplitude f32, base f32)
    static constexpr uint32_t kColourBytes = 0x40; // 3 bytes
    static constexpr uint32_t kValue44 = 0x44, kValue48 = 0x48;  // f32
    static constexpr uint32_t kRenderWords = 0x50; // 3 words
    static constexpr uint32_t kBytes = 0x60;
};

struct TextureAnimState {
    static constexpr uint32_t kFrameCount = 0x1C;  // u32 n
    static constexpr uint32_t kTimeLeft = 0x20;    // f32
    static constexpr uint32_t kFrame = 0x24;       // u32
    static constexpr uint32_t kDuration = 0x28;    // f32
    static constexpr uint32_t kBytes = 0x2C;
};

// The world module's globals.
struct WorldGlobals {
    static constexpr uint32_t kWorld = 0x003C35A0;          // the current World block
    static constexpr uint32_t kVisibleList = 0x003C35A4;    // N words
    static constexpr uint32_t kVisibleCount = 0x003C35A8;   // s32
    static constexpr uint32_t kBitSets = 0x003C35AC;        // AreaBitSets, 16 bytes
    static constexpr uint32_t kSeenTable = 0x003C35BC;      // AreaSeenTable, 8 bytes
    static constexpr uint32_t kAreaFlags = 0x003C35C0;      // 8-byte entries, flag at +4
    static constexpr uint32_t kLevelValue = 0x003C35C4;     // f32
    static constexpr uint32_t kSwitchesOn = 0x003C35C8;     // u8: the per-area byte table exists
    static constexpr uint32_t kSwitches = 0x003C35CC;       // N bytes, or 0
    static constexpr uint32_t kTint = 0x003C35D0;           // 4 floats
    static constexpr uint32_t kTextureMatrix = 0x003C35E0;  // 16 floats
    static constexpr uint32_t kHasResourceWords = 0x003A31D4;  // u8
    static constexpr uint32_t kFogOn = 0x004B817C;          // u8: the block has fog settings
    static constexpr uint32_t kExtraResources = 0x0040E950; // u8
    static constexpr uint32_t kCellSize = 0x003C3640;       // f32: cached K / inverse cell size
    static constexpr uint32_t kCellSizeFlags = 0x003C3644;  // bit 0: kCellSize computed
    static constexpr uint32_t kGameTime = 0x004B8B94;       // f32
};

// The frame's draw lists: sixteen records, each the clip data of a view
// and the next list of the same area, and the per-area tables.
struct DrawList {
    static constexpr uint32_t kRecords = 0x003A7BB0;
    static constexpr uint32_t kBytes = 1044;
    static constexpr uint32_t kNext = 0x410;         // the area's next list, 0 ends
    static constexpr uint32_t kMax = 16;
    static constexpr uint32_t kAreaCount = 0x003ABCF0;  // s32 C
    static constexpr uint32_t kTableA = 0x003ABCF4;     // C words, cleared only
    static constexpr uint32_t kFirst = 0x003ABCF8;      // C words: area k's first list
    static constexpr uint32_t kHandedOut = 0x003ABCFC;  // s32, 0 to 16
};

// AreaBitSets (16 bytes) and AreaSeenTable (8 bytes) with its 8-byte entries.
struct AreaBitSets {
    static constexpr uint32_t kCount = 0x00, kLengths = 0x04, kSets = 0x08, kTrees = 0x0C;
};
struct AreaSeenTable {
    static constexpr uint32_t kCount = 0x00, kEntries = 0x04;
    static constexpr uint32_t kEntryTime = 0x00, kEntrySeen = 0x04, kEntryBytes = 8;
};

// The tuning globals: defaults of the render parameters and copies of the
// loaded ones.
struct WorldTuning {
    static constexpr uint32_t kScaleDivisor = 0x0018D704;   // f32
    static constexpr uint32_t kPeriod0 = 0x0018D708, kPeriod1 = 0x0018D70C, kPeriod2 = 0x0018D714,
                              kPeriod3 = 0x0018D71C;        // s32
    static constexpr uint32_t kAmplitude0 = 0x003C3580, kAmplitude1 = 0x0018D710, kAmplitude2 = 0x0018D718,
                              kAmplitude3 = 0x0018D720;     // f32
    static constexpr uint32_t kBase0 = 0x003C3584, kBase1 = 0x003C3588, kBase2 = 0x003C358C,
                              kBase3 = 0x003C3590;          // f32
    static constexpr uint32_t kColourR = 0x0018D724, kColourG = 0x0018D728, kColourB = 0x0018D72C;  // f32
    static constexpr uint32_t kValue44 = 0x0018D730, kValue48 = 0x0018D734;  // f32
};

// The shared constants of the collision code (image floats).
struct WorldConstants {
    static constexpr uint32_t kUnit = 0x0018AC38;  // K
    static constexpr uint32_t kZero = 0x0018AC58;  // Z
};

// Checks, before anything is relocated, that every offset, count and record
// of the block in file form keeps the relocation and the world's readers
// inside the block (its size word), that no word is relocated twice and that
// no word is read after being relocated. Logs the first fault and answers
// false.
bool world_block_fits(uint32_t block);

// The lit chunks of a scene pass: up to three lights of a world draw
// record, read by the lit world pass. The bucket globals and the draw node
// are named in guest/scene/world_buckets.h.
struct WorldLitChunk {
    static constexpr uint32_t kRecords = 0x003C5E50;
    static constexpr uint32_t kBytes = 40;
    static constexpr uint32_t kMax = 200;
    static constexpr uint32_t kCount = 0x00;   // s32: lights recorded, 0 to 3
    static constexpr uint32_t kLights = 0x0C;  // 3 light records
    static constexpr uint32_t kMaxLights = 3;
    static constexpr uint32_t kRecord = 0x24;  // the world draw record
    static constexpr uint32_t kTaken = 0x00407DC0;  // s32: records taken this pass
};

// The portal walk's shared view, built once, and its counters.
struct PortalWalkGlobals {
    static constexpr uint32_t kView = 0x003C3650;         // RenderView: the view narrowed through a portal
    static constexpr uint32_t kViewBuilt = 0x003C3D40;    // u32: bit 0 once kView is built
    static constexpr uint32_t kCrossings = 0x00408B40;    // u32: portals crossed
    static constexpr uint32_t kAreasDrawn = 0x00408B44;   // u32: areas drawn by the walk
};

// The attenuation volume: an "xb" texture header whose resource header the
// lit world pass binds, and the texels staged before the swizzle.
struct AttenuationVolume {
    static constexpr uint32_t kHeader = 0x003C5DD0;    // 128 bytes
    static constexpr uint32_t kResource = 0x003C5DFC;  // header +0x2C
    static constexpr uint32_t kHeaderBytes = 128;
    static constexpr uint32_t kStaging = 0x003C7DA0;   // 64³ bytes, x fastest
    static constexpr uint32_t kSide = 64;
    static constexpr uint32_t kBytes = kSide * kSide * kSide;
};

}  // namespace world
