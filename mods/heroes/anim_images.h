// The game's model and animation images as the hero builders read them
// (offsets of the "aniz" resource, its bone records, "skel" block and
// animation records), and the one bounded reader every builder reads them
// through: a view of a byte image whose reads compute in 64 bits and fail
// outside its size, so a damaged offset can never reach past the image.
#pragma once
#include <cstdint>
#include <cstring>

namespace anim_img {

// aniz_image: a model resource.
constexpr uint32_t kAnimCount = 6;    // u16 animation count
constexpr uint32_t kTotalSize = 12;   // u32 total size
constexpr uint32_t kAnimTable = 16;   // u32 offset of the animation table (u32 per animation, 0 absent)
constexpr uint32_t kHier = 64;        // the "hier" block; the three offsets below count from here
constexpr uint32_t kBoneCount = 72;   // u32 bone count, 1 to 128
constexpr uint32_t kBoneRecords = 76; // u32 bone records offset (from kHier)
constexpr uint32_t kParents = 80;     // u32 parent table offset (from kHier): parent index + 1, 0 root
constexpr uint32_t kSkel = 84;        // u32 "skel" block offset (from kHier)
constexpr uint32_t kHierSize = 88;    // u32 the hier size value, grown with the "skel" block
constexpr uint32_t kMaxBones = 128;

// bone_record, 128 bytes per bone.
constexpr uint32_t kBoneRecordSize = 128;
constexpr uint32_t kBoneMatrix52 = 52;      // f32 of the local matrix scaled with the root height
constexpr uint32_t kBindRows = 64;          // three rows of four f32 (the fourth ignored)
constexpr uint32_t kBindTranslation = 112;  // three f32
constexpr uint32_t kBindHeight = 120;       // the translation's z

// "skel" block, offsets from its start.
constexpr uint32_t kSkelPointCount = 8;   // u32 attach points
constexpr uint32_t kSkelPointTable = 12;  // u32 point table offset (from the block; u32 per point from the table)
constexpr uint32_t kSkelSize = 16;        // u32 size of the block
constexpr uint32_t kSkelAim = 28;         // u32 aiming data offset, 0 none
constexpr uint32_t kSkelAim2 = 56;        // u32 second aiming entry
constexpr uint32_t kSkelAimEnd = 60;      // u32 what follows the aiming data
// attach_point_record: u32 bone count (0 unused), then the bone indexes.
constexpr uint32_t kPointMaxBones = 16;

// anim_record, offsets from the record start; the header is 64 bytes.
constexpr uint32_t kDuration = 8;     // u32 milliseconds
constexpr uint32_t kEnd = 20;         // u32 the record's size
constexpr uint32_t kEvents = 24;      // u32 event records
constexpr uint32_t kEventArea = 28;   // u32 event area offset (ends at the track table)
constexpr uint32_t kTrackTable = 32;  // u32 track table offset: u32 per bone, 0 no track
constexpr uint32_t kTime36 = 36;      // u32 a time, 0xFFFF none
constexpr uint32_t kTail = 40;        // u32 the tail area (hit tables)
constexpr uint32_t kInnerTail = 44;   // u32 an offset in the tail area, or 0
constexpr uint32_t kHitCount = 48;    // u32 hit records
constexpr uint32_t kHitTimes = 52;    // u32 hit times offset
constexpr uint32_t kHitRecords = 56;  // u32 hit records offset
constexpr uint32_t kAnimHeader = 64;

// anim_track: four u8 key counts (rotations, positions, two further runs),
// then the rotation keys, then the position keys.
constexpr uint32_t kTrackRot = 0;
constexpr uint32_t kTrackPos = 1;
constexpr uint32_t kTrackRun3 = 2;
constexpr uint32_t kTrackRun4 = 3;
constexpr uint32_t kTrackHead = 4;
// rot_key / pos_key: u16 time word (bits 0-14; bit 15 a rotation's sign
// flag), i16 x, y, z (rotations / 32768, positions / 256 of a model unit).
constexpr uint32_t kKeySize = 8;
constexpr uint16_t kKeyTimeMask = 0x7FFF;
constexpr uint16_t kKeySignFlag = 0x8000;

}  // namespace anim_img

// A byte image with its size. Offsets and lengths are 64-bit, so sums of
// 32-bit fields read from the image never wrap; every read outside the size
// fails and leaves its output untouched.
struct ImageView {
    const uint8_t* data = nullptr;
    uint64_t size = 0;

    // The `length` bytes from `offset` lie inside the image.
    bool fits(uint64_t offset, uint64_t length) const {
        return data != nullptr && offset <= size && length <= size - offset;
    }
    bool u8(uint64_t offset, uint8_t& out) const {
        if (!fits(offset, 1)) return false;
        out = data[offset];
        return true;
    }
    bool u16(uint64_t offset, uint16_t& out) const {
        if (!fits(offset, 2)) return false;
        out = static_cast<uint16_t>(data[offset] | data[offset + 1] << 8);
        return true;
    }
    bool i16(uint64_t offset, int16_t& out) const {
        uint16_t v;
        if (!u16(offset, v)) return false;
        out = static_cast<int16_t>(v);
        return true;
    }
    bool u32(uint64_t offset, uint32_t& out) const {
        if (!fits(offset, 4)) return false;
        out = static_cast<uint32_t>(data[offset]) | static_cast<uint32_t>(data[offset + 1]) << 8 |
              static_cast<uint32_t>(data[offset + 2]) << 16 | static_cast<uint32_t>(data[offset + 3]) << 24;
        return true;
    }
    bool f32(uint64_t offset, float& out) const {
        uint32_t bits;
        if (!u32(offset, bits)) return false;
        std::memcpy(&out, &bits, 4);
        return true;
    }
    // The view of the `length` bytes from `offset`, empty when they do not fit.
    ImageView sub(uint64_t offset, uint64_t length) const {
        if (!fits(offset, length)) return {};
        return {data + offset, length};
    }
    // The view from `offset` to the end, empty past the end.
    ImageView from(uint64_t offset) const { return offset <= size && data ? sub(offset, size - offset) : ImageView{}; }
};
