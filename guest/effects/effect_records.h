// The effect system's records in guest memory: the effect bank and what it
// holds (effect table, definitions, emitter entries, handler records, emitter
// parameters, the texture block, the mesh table and model blocks), what the
// loader builds from it (mesh entries, mesh objects), the particle record, the
// emitter and the effect group. Offsets are bytes from the record's start;
// bank offsets are from the bank's first byte until the loader adds the bank.
#pragma once
#include <cstdint>

namespace fx {

// EffectBank header.
struct EffectBank {
    static constexpr uint32_t kMagic = 0x00;         // "arxb"
    static constexpr uint32_t kVersion = 0x04;       // 13
    static constexpr uint32_t kEffectCount = 0x0C;   // i32
    static constexpr uint32_t kTextureBlock = 0x10;  // bank offset, made an address by the load
    static constexpr uint32_t kMeshCount = 0x14;     // i32, at most kMeshSlots (the load cuts it there)
    static constexpr uint32_t kMeshTable = 0x18;     // bank offset, stays one
    static constexpr uint32_t kEffectTable = 0x1C;   // bank offset, stays one
    static constexpr uint32_t kHeaderBytes = 0x20;
    static constexpr uint32_t kMagicWord = 0x62787261;  // "arxb" read as a little-endian word
    static constexpr uint32_t kVersionValue = 13;
};

// Effect table entry: 8 bytes.
struct EffectTableEntry {
    static constexpr uint32_t kId = 0x00;          // i32
    static constexpr uint32_t kDefinition = 0x04;  // bank offset, made an address by the load
    static constexpr uint32_t kBytes = 8;
};

// EffectDefinition: eight emitter slot words, then the group fields that the
// group's per-frame step reads (the loader leaves them alone).
struct EffectDefinition {
    static constexpr uint32_t kSlots = 0x00;  // 8 x u32: 0 or an EmitterEntry
    static constexpr uint32_t kSlotCount = 8;
    static constexpr uint32_t kGroupFlags = 0x20;  // u32: low byte owner's switch; bits 8-11 record kind; 12-15 fade mode
    static constexpr uint32_t kAppearMode = 0x22;  // u8
    static constexpr uint32_t kVanishMode = 0x23;  // u8
    static constexpr uint32_t kColour3 = 0x25;     // u8
    static constexpr uint32_t kColour2 = 0x26;     // u8
    static constexpr uint32_t kColour1 = 0x27;     // u8
    static constexpr uint32_t kIntensity = 0x28;   // f32
    static constexpr uint32_t kRecordExtra = 0x2C;  // f32
    static constexpr uint32_t kFadeInTime = 0x30;   // f32
    static constexpr uint32_t kFadeOutTime = 0x34;  // f32
    static constexpr uint32_t kRecordOffset = 0x38;  // 3 x f32
    static constexpr uint32_t kAppearParam = 0x44;   // f32 or i32
    static constexpr uint32_t kVanishParam = 0x48;   // f32 or i32
    static constexpr uint32_t slot(uint32_t definition, uint32_t s) { return definition + kSlots + 4 * s; }
};

// EmitterEntry: 20 bytes, five words the load makes addresses.
struct EmitterEntry {
    static constexpr uint32_t kSpawnRecord = 0x00;     // required
    static constexpr uint32_t kUpdate1Record = 0x04;   // 0 = none
    static constexpr uint32_t kUpdate2Record = 0x08;   // 0 = none
    static constexpr uint32_t kParticleRecord = 0x0C;  // required
    static constexpr uint32_t kParams = 0x10;          // EmitterParams
    static constexpr uint32_t kBytes = 20;
};

// EffectHandlerRecord: the bank record behind one handler slot; its
// parameters from +0x08 belong to the handler routine.
struct EffectHandlerRecord {
    static constexpr uint32_t kTypeId = 0x00;   // u16
    static constexpr uint32_t kVariant = 0x02;  // u16, handed to the factory, unused by it
    static constexpr uint32_t kRoutine = 0x04;  // u32: handler routine, written by the load
    static constexpr uint32_t kParameters = 0x08;
};
constexpr uint16_t kEmptySlotType = 3003;  // slot_types of a slot without a record

// EmitterParams: the fields the effect system reads (handlers read more).
struct EmitterParams {
    static constexpr uint32_t kColourA = 0x00;  // 4 x u8: red, green, blue, alpha
    static constexpr uint32_t kColourB = 0x04;  // 4 x u8
    static constexpr uint32_t kSizeMin = 0x08;  // f32
    static constexpr uint32_t kSizeMax = 0x0C;  // f32
    static constexpr uint32_t kLifeMin = 0x10;  // f32
    static constexpr uint32_t kLifeMax = 0x14;  // f32
    static constexpr uint32_t kSpawnRate = 0x18;     // u16, particles per second
    static constexpr uint32_t kMaxParticles = 0x1A;  // u16
    static constexpr uint32_t kFlags = 0x1C;         // u32, below
    static constexpr uint32_t kStartParam = 0x20;    // f32 or i32
    static constexpr uint32_t kStopParam = 0x24;     // f32 or i32: stop mode 3's duration in seconds
    static constexpr uint32_t kFrameFlags = 0x28;    // u32, below
    static constexpr uint32_t kPeriod = 0x2C;        // f32: the frames run once in it
    static constexpr uint32_t kFrames = 0x30;        // frame count x u32: texture key, then index
    static constexpr uint32_t frame(uint32_t params, uint32_t k) { return params + kFrames + 4 * k; }

    // kFlags
    static constexpr uint32_t kDrawKindMask = 0xF;  // bits 0-3: 1 chains, 2 meshes, 3 trails
    static constexpr uint32_t kBlendModeShift = 4, kBlendModeMask = 0xF0;
    static constexpr uint32_t kStartModeShift = 8, kStartModeMask = 0xF00;
    static constexpr uint32_t kStopModeShift = 12, kStopModeMask = 0xF000;
    static constexpr uint32_t kStopAfterDuration = 3;  // stop mode
    static constexpr uint32_t kMirrorX = 0x10000;
    static constexpr uint32_t kMirrorY = 0x20000;
    static constexpr uint32_t kFadeOnStop = 0x40000;
    static constexpr uint32_t kLocalSpace = 0x80000;
    static constexpr uint32_t kVelocitiesUntransformed = 0x100000;
    static constexpr uint32_t draw_kind(uint32_t flags) { return flags & kDrawKindMask; }
    static constexpr uint32_t blend_mode(uint32_t flags) { return (flags & kBlendModeMask) >> kBlendModeShift; }
    static constexpr uint32_t start_mode(uint32_t flags) { return (flags & kStartModeMask) >> kStartModeShift; }
    static constexpr uint32_t stop_mode(uint32_t flags) { return (flags & kStopModeMask) >> kStopModeShift; }

    // kFrameFlags
    static constexpr uint32_t kFrameCountMask = 0xFF;
    static constexpr uint32_t kNoAnimation = 0x100;
    static constexpr uint32_t kStopAtLastFrame = 0x200;
    static constexpr uint32_t kRandomStartFrame = 0x400;
    static constexpr uint32_t kCrossFade = 0x800;
    static constexpr uint32_t frame_count(uint32_t frame_flags) { return frame_flags & kFrameCountMask; }
};
constexpr uint32_t kDrawKindChain = 1, kDrawKindMesh = 2, kDrawKindTrail = 3;

// The texture block ("ptex") and its 128-byte texture records.
struct TextureBlock {
    static constexpr uint32_t kMagic = 0x00;        // "ptex"
    static constexpr uint32_t kCount = 0x08;        // i32
    static constexpr uint32_t kDataOffset = 0x0C;   // bank offset of all textures' data
    static constexpr uint32_t kRecords = 0x10;      // count x TextureRecord
    static constexpr uint32_t kMagicWord = 0x78657470;  // "ptex" read as a little-endian word
    static constexpr uint32_t record(uint32_t block, uint32_t i) { return block + kRecords + 128 * i; }
};
struct TextureRecord {
    static constexpr uint32_t kSignature = 0x00;  // "xb", then u16 version 5
    static constexpr uint32_t kResource = 0x2C;   // the graphics library's resource header
    static constexpr uint32_t kDataBytes = 0x40;  // u32
    static constexpr uint32_t kKey = 0x44;        // u32: what frame tables name
    static constexpr uint32_t kBytes = 128;
};

// Mesh table entry in the bank: 12 bytes.
struct BankMeshEntry {
    static constexpr uint32_t kId = 0x00;
    static constexpr uint32_t kTextureBank = 0x04;  // bank offset of a texture-bank file
    static constexpr uint32_t kModelBlock = 0x08;   // bank offset of a ModelBlock
    static constexpr uint32_t kBytes = 12;
};
// Model block of a mesh.
struct ModelBlock {
    static constexpr uint32_t kResource = 0x2C;    // resource header
    static constexpr uint32_t kDataOffset = 0x48;  // bank offset of its data
    static constexpr uint32_t kDataBytes = 0x4C;   // u32
};
// The texture-bank file's word that the data offset lives in.
constexpr uint32_t kTextureBankDataOffset = 0x11C;

// EffectMeshEntry: 12 bytes of g_fx_mesh_entries, built by the load.
struct EffectMeshEntry {
    static constexpr uint32_t kId = 0x00;
    static constexpr uint32_t kTexbank = 0x04;     // address in g_fx_texbanks
    static constexpr uint32_t kMeshObject = 0x08;  // address in g_fx_mesh_objects
    static constexpr uint32_t kBytes = 12;
};

// MeshObject: 20 bytes holding one model block.
struct MeshObject {
    static constexpr uint32_t kVtable = 0x00;  // g:0x1709C4
    static constexpr uint32_t kMember = 0x04;  // 3 x u32, 0 after construction
    static constexpr uint32_t kModel = 0x10;   // model block, written by the load
    static constexpr uint32_t kBytes = 20;
    static constexpr uint32_t kVtableAddress = 0x1709C4;
};

// EffectParticle: 128 bytes of the pool.
struct EffectParticle {
    static constexpr uint32_t kPosition = 0x00;  // 4 x f32
    static constexpr uint32_t kVelocity = 0x10;  // 4 x f32
    static constexpr uint32_t kColour = 0x20;    // 4 x f32: red, green, blue, alpha
    static constexpr uint32_t kAlpha = 0x2C;
    static constexpr uint32_t kLink = 0x30;      // u32: next of the same list, 0 = last
    static constexpr uint32_t kSize = 0x34;      // f32
    static constexpr uint32_t kBaseSize = 0x38;  // f32
    static constexpr uint32_t kAge = 0x3C;       // f32, seconds
    static constexpr uint32_t kLifespan = 0x40;  // f32, seconds
    static constexpr uint32_t kBaseAlpha = 0x44;  // f32
    static constexpr uint32_t kByUse = 0x48;      // +0x48..+0x7F, the views below
    static constexpr uint32_t kBytes = 128;

    // Sprite-like draw kinds.
    static constexpr uint32_t kMirrorX = 0x48;           // u8
    static constexpr uint32_t kMirrorY = 0x49;           // u8
    static constexpr uint32_t kFrameTexture = 0x4A;      // u8
    static constexpr uint32_t kNextFrameTexture = 0x4B;  // u8
    static constexpr uint32_t kStartFrame = 0x4C;        // u8
    static constexpr uint32_t kFrameBlend = 0x4D;        // u8

    // Draw kinds 1 and 3: chains hang off the head through kChainNext.
    static constexpr uint32_t kChainPrevious = 0x48;  // u32, 0 in the first
    static constexpr uint32_t kChainNext = 0x4C;      // u32 (head: the first chain record)
    static constexpr uint32_t kChainLast = 0x50;      // u32 (head)
    static constexpr uint32_t kChainCount = 0x54;     // i32 (head)
    static constexpr uint32_t kChainHandlerWords = 0x58;
    static constexpr uint32_t kChainTexture = 0x48;    // i32 (the emitter's first particle): the strip's texture
    static constexpr uint32_t kTrailJitterMin = 0x58;  // 3 x f32 (head): x, y, z
    static constexpr uint32_t kTrailJitterMax = 0x68;  // 3 x f32 (head)
    static constexpr uint32_t kTrailSteps = 0x7C;      // i32 (head): samples of the curve

    // Draw kind 2.
    static constexpr uint32_t kAngleX = 0x48, kAngleY = 0x4C, kAngleZ = 0x50;  // f32
    static constexpr uint32_t kMeshId = 0x68;  // u32
};

// EffectEmitter: 192 bytes, no virtual table.
struct EffectEmitter {
    static constexpr uint32_t kMatrix = 0x00;        // 16 x f32
    static constexpr uint32_t kPosition = 0x40;      // 4 x f32
    static constexpr uint32_t kPrevPosition = 0x50;  // 4 x f32
    static constexpr uint32_t kBoundsMin = 0x60;     // 3 x f32, then 1.0 at +0x6C
    static constexpr uint32_t kBoundsMax = 0x70;     // 3 x f32, then 1.0 at +0x7C
    static constexpr uint32_t kSlotTypes = 0x80;     // 4 x u16: spawn, update1, update2, particle
    static constexpr uint32_t kSpawnRecord = 0x88;   // 0 = not set up
    static constexpr uint32_t kHandlerState = 0x8C;  // 4 x u32, the handlers'
    static constexpr uint32_t kUpdate1Record = 0x9C;
    static constexpr uint32_t kUpdate2Record = 0xA0;
    static constexpr uint32_t kParticleRecord = 0xA4;
    static constexpr uint32_t kParams = 0xA8;
    static constexpr uint32_t kFirstParticle = 0xAC;
    static constexpr uint32_t kSpawnAccumulator = 0xB0;  // f32
    static constexpr uint32_t kBoundsMargin = 0xB4;      // f32
    static constexpr uint32_t kTime = 0xB8;              // f32
    static constexpr uint32_t kParticleCount = 0xBC;     // u16
    static constexpr uint32_t kSpawningOff = 0xBE;       // u8
    static constexpr uint32_t kState = 0xBF;             // u8, below
    static constexpr uint32_t kBytes = 192;

    static constexpr uint8_t kSetUp = 0, kSpawning = 1, kStopping = 2, kFinished = 3;
};

// The empty box's corners, as bits.
constexpr uint32_t kFltMaxBits = 0x7F7FFFFF, kNegFltMaxBits = 0xFF7FFFFF, kOneBits = 0x3F800000;

// EffectGroup: 192 bytes, no virtual table.
struct EffectGroup {
    static constexpr uint32_t kPosition = 0x00;      // 4 x f32
    static constexpr uint32_t kPrevPosition = 0x10;  // 4 x f32
    static constexpr uint32_t kMatrix = 0x20;        // 16 x f32
    static constexpr uint32_t kPaused = 0x60;        // u8
    static constexpr uint32_t kDefinition = 0x64;    // EffectDefinition
    static constexpr uint32_t kStopping = 0x68;      // u8
    static constexpr uint32_t kRecordState = 0x6C;   // u32: 0 waiting .. 4 done
    static constexpr uint32_t kRenderRecord = 0x70;  // i32, -1 = none
    static constexpr uint32_t kRecordTime = 0x74;    // f32
    static constexpr uint32_t kRecordFade = 0x78;    // f32
    static constexpr uint32_t kAge = 0x7C;           // f32
    static constexpr uint32_t kEmitters = 0x80;      // 8 x EffectEmitter, 0 = empty
    static constexpr uint32_t kBoundsMin = 0xA0;     // 4 x f32
    static constexpr uint32_t kBoundsMax = 0xB0;     // 4 x f32
    static constexpr uint32_t kBytes = 192;
    static constexpr uint32_t kSlots = 8;
    static constexpr uint32_t slot(uint32_t group, uint32_t s) { return group + kEmitters + 4 * s; }

    static constexpr uint32_t kRecordWaiting = 0, kRecordFadingIn = 1, kRecordShown = 2, kRecordFadingOut = 3,
                              kRecordDone = 4;
};

}  // namespace fx
