// The game's dynamic point lights and what the renderers read beside them:
// the 32 render records (each a LightInfo, an embedded LightActor and the
// list links) with their free and active lists, the two global lights, the
// near list of up to three lights per drawn object, the record lists of the
// draw tree and the mark-point table of the glow sprites. Guest addresses
// and offsets into guest memory.
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"

namespace render {

// The 40-byte light block the renderers read (also both global lights).
struct LightInfo {
    static constexpr uint32_t kIndex = 0x00;  // i32: the record's slot, -1 when constructed
    static constexpr uint32_t kKind = 0x04;   // i32: 3 and 6 flicker, 5 and 6 stretch the box in z
    static constexpr uint32_t kRed = 0x08;    // f32
    static constexpr uint32_t kGreen = 0x0C;  // f32
    static constexpr uint32_t kBlue = 0x10;   // f32
    static constexpr uint32_t kRange = 0x14;  // f32: radius of influence
    static constexpr uint32_t kX = 0x18;      // f32: position (GlobalLight1: a unit direction)
    static constexpr uint32_t kY = 0x1C;
    static constexpr uint32_t kZ = 0x20;
    static constexpr uint32_t kW = 0x24;
    static constexpr uint32_t kBytes = 40;
};

// A caller's light descriptor, read only.
struct LightDesc {
    static constexpr uint32_t kKind = 0x00;       // i32
    static constexpr uint32_t kPosition = 0x04;   // 4 x f32: x, y, z, w
    static constexpr uint32_t kDirection = 0x14;  // 4 x f32: read only for GlobalLight1
    static constexpr uint32_t kRed = 0x24;        // 3 x f32: red, green, blue
    static constexpr uint32_t kGreen = 0x28;
    static constexpr uint32_t kBlue = 0x2C;
    static constexpr uint32_t kRange = 0x30;      // f32
    static constexpr uint32_t kPeriod = 0x34;     // f32: flicker period
    static constexpr uint32_t kBytes = 0x38;
};

// The actor embedded in each render record (a game object of vtable
// 0x17B6E0 whose id is its own address); offsets from the actor, past the
// game object's (guest/spawning/game_object.h).
struct LightActor {
    static constexpr uint32_t kDrawMode = 0x2A0;       // i32: 2 once registered
    static constexpr uint32_t kIndex = 0x2C0;          // i32: its own record's slot
    static constexpr uint32_t kBaseColour = 0x2C4;     // 3 x f32: red, green, blue
    static constexpr uint32_t kBaseRange = 0x2D0;      // f32
    static constexpr uint32_t kPeriod = 0x2D4;         // f32: flicker period
    static constexpr uint32_t kTargetColour = 0x2D8;   // 4 x f32: red, green, blue, w
    static constexpr uint32_t kStartColour = 0x2E8;    // 4 x f32: red, green, blue, w
    static constexpr uint32_t kStartRange = 0x2F8;     // f32
    static constexpr uint32_t kTargetRange = 0x2FC;    // f32
    static constexpr uint32_t kFlickerTime = 0x300;    // f32
    // Virtual slots (byte offsets into the table).
    static constexpr uint32_t kSetPosition = 0x28;     // slot 10: (x, y, z), pops 12
    static constexpr uint32_t kBoundsRecord = 0x84;    // slot 33: no stack words; eax the record whose box sub_0006A1F0 sets
};

// One of the 32 render records.
struct RenderRecord {
    static constexpr uint32_t kLight = 0x000;  // LightInfo
    static constexpr uint32_t kActor = 0x030;  // LightActor
    static constexpr uint32_t kNext = 0x340;   // u32: next record in its list, 0 at the end
    static constexpr uint32_t kPrev = 0x344;   // u32: previous record, 0 at the head
    static constexpr uint32_t kBytes = 0x350;
};

// The record set: the slots, then the list words and the global lights.
struct RenderRecordSet {
    static constexpr uint32_t kAddress = 0x001E7820;
    static constexpr uint32_t kRecords = 32;
    static constexpr uint32_t kFreeHead = 0x001EE220;    // u32: a record or 0
    static constexpr uint32_t kActiveHead = 0x001EE224;  // u32
    static constexpr uint32_t kActiveTail = 0x001EE228;  // u32
    static constexpr uint32_t kActiveCount = 0x001EE22C; // i32
    static constexpr uint32_t record(uint32_t index) { return kAddress + RenderRecord::kBytes * index; }
};

constexpr uint32_t GlobalLight1 = 0x001EE230;  // LightInfo: directional, kind 1
constexpr uint32_t GlobalLight2 = 0x001EE258;  // LightInfo: kind 2

// Up to three lights chosen by distance, with the two global lights.
struct NearList {
    static constexpr uint32_t kCount = 0;       // i32: pairs in use, 0 to 3
    static constexpr uint32_t kGlobal1 = 4;     // u32: GlobalLight1
    static constexpr uint32_t kGlobal2 = 8;     // u32: GlobalLight2
    static constexpr uint32_t kRecords = 12;    // 3 x u32: render record of each pair
    static constexpr uint32_t kDistances = 24;  // 3 x f32: distance of each pair
    static constexpr uint32_t kPairs = 3;
    static constexpr uint32_t kBytes = 36;
};

// A list of 32-bit values with its own pool of 32 nodes (a global or a
// stack local of the draw-tree code).
struct RecordList {
    static constexpr uint32_t kHead = 0;   // u32: first node in use, 0 = empty
    static constexpr uint32_t kFree = 4;   // u32: first free node, 0 = exhausted
    static constexpr uint32_t kPool = 8;   // 32 x RecordListNode
    static constexpr uint32_t kNodes = 32;
    static constexpr uint32_t kBytes = 264;
};
struct RecordListNode {
    static constexpr uint32_t kNext = 0;   // u32: next node of the same chain, 0 = end
    static constexpr uint32_t kValue = 4;  // u32
    static constexpr uint32_t kBytes = 8;
};

// One posted glow sprite.
struct MarkPoint {
    static constexpr uint32_t kTexture = 0x00;  // u32: the sprite's texture record
    static constexpr uint32_t kPoint = 0x04;    // 4 x f32: x, y, z, w
    static constexpr uint32_t kSize = 0x14;     // f32
    static constexpr uint32_t kFlag = 0x18;     // u8: nonzero = size divided by the distance
    static constexpr uint32_t kBytes = 28;
};

// The points posted this frame and the state of the pass that draws them.
struct MarkPointTable {
    static constexpr uint32_t kVisible = 0x001EE2C0;  // 10 x u8
    static constexpr uint32_t kPending = 0x001EE2CC;  // 50 x u8
    static constexpr uint32_t kCount = 0x001EE300;    // i32: entries held, 0 to 10
    static constexpr uint32_t kReadSlot = 0x001EE304; // i32: MarkPointReadSlot
    static constexpr uint32_t kEntries = 0x001EE308;  // 10 x MarkPoint
    static constexpr uint32_t kCapacity = 10;
    static constexpr uint32_t entry(uint32_t k) { return kEntries + MarkPoint::kBytes * k; }
};

// The light's box: the bounds around `position` (three floats) at the
// range at `range_at`, stretched in z by the image's reach for kinds 5 and 6,
// pushed xmin first for the box routine of the record the actor's slot
// answers (the slot takes no stack words; the box routine pops the six).
// eax is what the box routine left.
void hand_light_box(uint32_t actor, uint32_t kind, uint32_t position, uint32_t range_at, uint32_t slot_ra,
                    uint32_t box_ra);

}  // namespace render
