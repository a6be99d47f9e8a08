// The loaded model data an animated model points into: the AnimationSet
// (skeleton header H, skeleton block S, chunk directory D, animation offset
// table, AnimationRecords with their PartKeyBlocks) and the SkinMesh. Every
// offset inside a block is taken from the start of the record that holds it.
// The code reads these blocks in place and never writes them.
#pragma once
#include <cstdint>

#include "guest/anim/model_layout.h"
#include "runtime/guest_memory.h"

namespace anim {

// AnimationSet.
namespace set {
constexpr uint32_t kMagic = 0x00;          // 'a', 'n', 'i', 'z'
constexpr uint32_t kVersion = 0x04;        // i16, 2
constexpr uint32_t kAnimationCount = 0x06;  // u16
constexpr uint32_t kHeader = 0x08;         // offset of H
constexpr uint32_t kAnimationTable = 0x10;  // offset of the animation offset table
}  // namespace set

// SkeletonHeader H.
namespace skeleton_header {
constexpr uint32_t kPartCount = 0x08;   // u32 n
constexpr uint32_t kPartRecords = 0x0C;  // offset of n PartRecords of 128 bytes
constexpr uint32_t kParentSlots = 0x10;  // offset of n u8 palette slots
constexpr uint32_t kBlock = 0x14;       // offset of S
}  // namespace skeleton_header

// PartRecord: two matrices.
namespace part_record {
constexpr uint32_t kBytes = 128;
constexpr uint32_t kRestInverse = 0x00;
constexpr uint32_t kRestFrame = 0x40;
}  // namespace part_record

// SkeletonBlock S.
namespace skeleton_block {
constexpr uint32_t kContactThreshold = 0x04;  // f32
constexpr uint32_t kDirectory = 0x0C;         // offset of D
constexpr uint32_t kPoseCount = 0x14;         // u16 P
constexpr uint32_t kPoseSources = 0x18;       // offset of P records of 172 bytes
constexpr uint32_t kAimBlock = 0x1C;          // offset of the aim block
constexpr uint32_t kBoundsMin = 0x20;         // 3 floats
constexpr uint32_t kBoundsMax = 0x2C;         // 3 floats
constexpr uint32_t kLookAt = 0x38;            // offset of the LookAtRecord, 0 none
}  // namespace skeleton_block

// ChunkDirectory D: one u32 offset per chunk; a chunk is a PartList (u32
// count, then the data words).
namespace chunk {
constexpr uint32_t kCount = 0;
constexpr uint32_t kData = 4;
constexpr uint32_t kContactB = 2, kContactA = 3, kOverlay0 = 4, kOverlay1 = 5, kAim = 6, kLookAt = 8;
}  // namespace chunk

// AnimationRecord.
namespace animation {
constexpr uint32_t kLength = 0x08;        // i32 ticks
constexpr uint32_t kLoop = 0x12;          // u8
constexpr uint32_t kContactMode = 0x13;   // u8: 0 none, 1 kind 4, 2 kind 5
constexpr uint32_t kChoiceCount = 0x18;   // u32
constexpr uint32_t kChoiceTable = 0x1C;   // offset of the item offset table
constexpr uint32_t kPartKeyTable = 0x20;  // offset of one u32 per part, 0 = no keys
constexpr uint32_t kMarkTick = 0x24;      // u16
constexpr uint32_t kMarkCount = 0x26;     // u16
constexpr uint32_t kMarkTicks = 0x28;     // offset of u16 ticks
constexpr uint32_t kBoneMarks = 0x2C;     // offset of the bone mark table
constexpr uint32_t kDataEventCount = 0x30;  // u32, used as 16 bits
constexpr uint32_t kDataEventTicks = 0x34;  // offset of {u16 tick, u16 extra}
constexpr uint32_t kDataEvents = 0x38;      // offset of 24-byte AnimDataEvents
constexpr uint32_t kAimMode = 0x3C;       // u8
constexpr uint32_t kLookAtAllowed = 0x3D;  // u8
constexpr uint32_t kFlag = 0x3E;          // u8
constexpr uint32_t kDataEventBytes = 24;
}  // namespace animation

// PartKeyBlock: counts, then nr rotation keys and nt translation keys of 8
// bytes. A translation key: u16 tick, i16 x, y, z (times the dequantiser).
namespace key_block {
constexpr uint32_t kRotationCount = 0;     // u8 nr
constexpr uint32_t kTranslationCount = 1;  // u8 nt
constexpr uint32_t kKeys = 4;
constexpr uint32_t kKeyBytes = 8;
constexpr uint32_t kKeyTick = 0, kKeyX = 2, kKeyY = 4, kKeyZ = 6;
constexpr uint32_t kRotationSign = 0x8000;  // rotation key word: bit 15 sign, 0-14 tick
constexpr uint32_t kDequantiser = 0x1707A0;  // image float of the translation keys
}  // namespace key_block

// SkinMesh.
namespace skin_mesh {
constexpr uint32_t kFadedTexture = 0x14;
constexpr uint32_t kMaterial = 0x18;  // r, g, b, a
constexpr uint32_t kSlot21 = 0x24;    // two words
constexpr uint32_t kPartCount = 0x2C;
constexpr uint32_t kParts = 0x30;     // 10 records of 148 bytes
constexpr uint32_t kPartBytes = 148, kPartSlots = 10;
constexpr uint32_t kShadow = 0x5F8;   // 24 bytes
constexpr uint32_t kBytes = 0x610;
}  // namespace skin_mesh

// Animation word: bits 0-14 the index, bit 15 the override set.
constexpr uint32_t kOverrideBit = 0x8000;
constexpr uint32_t kIndexMask = 0x7FFF;
constexpr uint32_t kNoAnimation = 0xFFFFFFFF;

// The walks.
inline uint32_t header_of(uint32_t set) { return set + rd32(set + set::kHeader); }
inline uint32_t block_of(uint32_t set) {
    const uint32_t h = header_of(set);
    return h + rd32(h + skeleton_header::kBlock);
}
inline uint32_t directory_of(uint32_t set) {
    const uint32_t s = block_of(set);
    return s + rd32(s + skeleton_block::kDirectory);
}
inline uint32_t part_count_of(uint32_t set) { return rd32(header_of(set) + skeleton_header::kPartCount); }
// Chunk k's address, 0 when its offset is 0 (k is not checked).
inline uint32_t chunk_of(uint32_t set, uint32_t k) {
    const uint32_t d = directory_of(set);
    const uint32_t off = rd32(d + 4 * k);
    return off == 0 ? 0 : d + off;
}
// The set an animation word selects on a model: +0x55C with bit 15, else +0x58.
inline uint32_t set_for_word(uint32_t model_address, uint32_t word) {
    return rd32(model_address + ((word & kOverrideBit) ? model::kOverrideSet : model::kSet));
}
// Offset of animation `index`'s record from the set (0 = absent; not bound-checked).
inline uint32_t record_offset(uint32_t set, uint32_t index) {
    return rd32(set + rd32(set + set::kAnimationTable) + 4 * index);
}
// The record of an animation word on a model, 0 when absent.
inline uint32_t record_for_word(uint32_t model_address, uint32_t word) {
    const uint32_t s = set_for_word(model_address, word);
    const uint32_t off = record_offset(s, word & kIndexMask);
    return off == 0 ? 0 : s + off;
}

// The layer of the current animation: layer A in mode 1, else layer B.
inline uint32_t current_layer(uint32_t model_address) {
    return model_address + (rd32(model_address + model::kMode) == model::kModeA ? model::kLayerA : model::kLayerB);
}
// Length in ticks of the animation a word names, -1 without a set or record.
inline int32_t animation_length(uint32_t model_address, uint32_t word) {
    const uint32_t s = set_for_word(model_address, word);
    if (s == 0) return -1;
    const uint32_t off = record_offset(s, word & kIndexMask);
    return off == 0 ? -1 : static_cast<int32_t>(rd32(s + off + animation::kLength));
}
// Whether a set has animation i: below its count (unsigned) and present.
inline bool has_animation(uint32_t set_address, uint32_t i) {
    return i < rd16(set_address + set::kAnimationCount) && record_offset(set_address, i) != 0;
}

}  // namespace anim
