// The animation set block ("aniz", version 2): a skinned model's skeleton and
// clips, loaded whole from the game's files and read in place. Every
// reference inside it is a 32-bit byte offset from a chunk of the block, so
// the block works at whatever guest address it lies; the sums wrap at 32 bits
// as the guest's did. Nothing is cached: each read starts again from the
// set's address B. Offsets, not host pointers.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace render::anim {

// --- the set's header, at B ------------------------------------------------------

constexpr uint32_t kTag = 0;        // 4 characters: 'a', 'n', 'i', 'z'
constexpr uint32_t kVersion = 4;    // u16: 2
constexpr uint32_t kClipCount = 6;  // u16
constexpr uint32_t kHierarchy = 8;  // HierarchyChunk, from B
constexpr uint32_t kClipTable = 16; // from B: a u32 per clip, the clip from B, 0 = none

constexpr uint8_t kTagText[4] = {'a', 'n', 'i', 'z'};
constexpr uint16_t kCurrentVersion = 2;

// --- HierarchyChunk, at H = B + [B+8] --------------------------------------------

constexpr uint32_t kBoneCount = 8;
constexpr uint32_t kBoneRecords = 12;  // from H: 128 bytes a bone, two Matrix4
constexpr uint32_t kBoneBytes = 16;    // from H: a byte a bone, its bone-matrix number
constexpr uint32_t kSkeleton = 20;     // SkeletonChunk, from H
constexpr uint32_t kBoneRecordBytes = 128;

// --- SkeletonChunk, at S = H + [H+20] ----------------------------------------------

constexpr uint32_t kAttachCount = 8;
constexpr uint32_t kAttachTable = 12;       // from S: a u32 per attach point, from the table, 0 = none
constexpr uint32_t kSkeletonBytes = 16;
constexpr uint32_t kSkeletonListCount = 20; // u16: its readers only test it against 0
constexpr uint32_t kSkeletonList = 24;      // from S
constexpr uint32_t kFirstAim = 28;          // from S, 0 = none
constexpr uint32_t kSecondAim = 56;         // from S, 0 = none
constexpr uint32_t kAfterAim = 60;          // from S, 0 = none

// An attach point: a u32 bone count, then that many u32 bone numbers.
constexpr uint32_t kAttachBones = 4;

// --- AnimationClip, at E = B + clip table entry n ------------------------------------

constexpr uint32_t kDuration = 8;         // u32 milliseconds
constexpr uint32_t kClipBytes = 20;
constexpr uint32_t kEventCount = 24;
constexpr uint32_t kEvents = 28;          // from E: a u32 per event, from the table
constexpr uint32_t kBoneTracks = 32;      // from E: a u32 per bone, the track from E, 0 = none
constexpr uint32_t kClipListCount = 38;   // u16
constexpr uint32_t kClipList = 40;        // from E
constexpr uint32_t kCountedBlock = 44;    // from E, 0 = none
constexpr uint32_t kClipArrayCount = 48;  // of both clip arrays
constexpr uint32_t kFirstClipArray = 52;  // from E: u16 time, u16 bone a strike
constexpr uint32_t kSecondClipArray = 56; // from E

// The counted block: a u32 count, then the offset of its items from the block.
constexpr uint32_t kCountedItems = 4;

// A clip event: its kind, and its payload from the event; kinds 1 and 2
// are sounds, with the sound id at +20.
constexpr uint32_t kEventKind = 12;
constexpr uint32_t kEventPayload = 16;
constexpr uint32_t kEventSound = 20;

// --- BoneTrack ---------------------------------------------------------------------

constexpr uint32_t kRotationKeyCount = 0;  // u8
constexpr uint32_t kPositionKeyCount = 1;  // u8
constexpr uint32_t kKeys = 4;              // the rotation keys, then the position keys
constexpr uint32_t kKeyBytes = 8;

// --- chunk addresses -----------------------------------------------------------------

inline uint32_t hierarchy(uint32_t set) { return set + rd32(set + kHierarchy); }

inline uint32_t skeleton(uint32_t set) {
    const uint32_t h = hierarchy(set);
    return h + rd32(h + kSkeleton);
}

// Clip n's address, 0 when its entry is 0 (or the sum wraps to 0): absent.
// No count is compared.
inline uint32_t clip(uint32_t set, uint32_t n) {
    const uint32_t e = rd32(set + rd32(set + kClipTable) + 4 * n);
    return e == 0 ? 0 : set + e;
}

}  // namespace render::anim
