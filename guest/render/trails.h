// The trail ribbons behind blades and projectiles: the 13 records the
// feeders write and the pass ages and draws, the vertex buffer the pass
// fills, the two switches, the image constants they read, and the fields of
// the entity and of its DataTable G record the feeders take a blade from,
// and the frame the pass and the feeders share. Guest addresses and offsets
// into guest memory.
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"

#include "runtime/vavodo.h"

namespace render {

// One stored edge pair of a ribbon.
struct TrailPoint {
    static constexpr uint32_t kAge = 0;     // f32: 0 when the point was last written
    static constexpr uint32_t kEdgeA = 4;   // 3 x f32
    static constexpr uint32_t kEdgeB = 16;  // 3 x f32
    static constexpr uint32_t kBytes = 28;
};

// One ribbon.
struct TrailRecord {
    // Colours as R, G, B, A bytes: the first vertex's at the newest end (c0)
    // and towards the oldest (c1), the second vertex's likewise (c2, c3).
    static constexpr uint32_t kC0 = 0x00;
    static constexpr uint32_t kC1 = 0x04;
    static constexpr uint32_t kC2 = 0x08;
    static constexpr uint32_t kC3 = 0x0C;
    static constexpr uint32_t kPoints = 0x10;       // kMaxPoints x TrailPoint, oldest first
    static constexpr uint32_t kMaxPoints = 30;
    static constexpr uint32_t kPointDue = 0x358;    // u8: the update asks the feeder to append
    static constexpr uint32_t kActive = 0x359;      // u8
    static constexpr uint32_t kFed = 0x35A;         // u8: fed since the last update
    static constexpr uint32_t kReleased = 0x35B;    // u8: never handed to its owner again
    static constexpr uint32_t kLifetime = 0x35C;    // f32
    static constexpr uint32_t kAccumulator = 0x360; // f32: time towards the next point
    static constexpr uint32_t kOwner = 0x364;       // u32: the owner key
    static constexpr uint32_t kSpare = 0x368;       // u32: only ever cleared
    static constexpr uint32_t kCount = 0x36C;       // i32: points in use
    static constexpr uint32_t kBytes = 0x370;
    static constexpr uint32_t point(uint32_t record, uint32_t j) { return record + kPoints + TrailPoint::kBytes * j; }
};

struct TrailRecords {
    static constexpr uint32_t kAddress = 0x001FE458;
    static constexpr uint32_t kRecords = 13;
    static constexpr uint32_t kReserved = 3;  // records 0 to 2 serve only holders of type 1 or 2
    static constexpr uint32_t record(uint32_t i) { return kAddress + TrailRecord::kBytes * i; }
};

// The pass's strip: x, y, z (f32) and an A R G B colour word.
struct TrailVertex {
    static constexpr uint32_t kColour = 12;
    static constexpr uint32_t kBytes = 16;
};
struct TrailVertexBuffer {
    static constexpr uint32_t kAddress = 0x001EE448;
    static constexpr uint32_t kCapacity = 4096;
    static constexpr uint32_t kLastStart = kCapacity - 4;  // a sample writes at most four vertices
};

constexpr uint32_t kTrailLiveCount = 0x001EE440;    // i32: live records after the last update
constexpr uint32_t kTrailsEnabled = 0x0018D288;     // u8: the pass draws
constexpr uint32_t kTrailFeedEnabled = 0x0018D289;  // u8: the feeders write

// Image constants and the words the static initialisers fill.
constexpr uint32_t kTrailPeriod = 0x001706E0;       // f32: time between points
constexpr uint32_t kTrailFadeOffset = 0x00201118;   // f32: added to a point's age for its fade
constexpr uint32_t kTrailMirrorFade = 0x00170740;   // f32: fade factor of the mirrored pass
constexpr uint32_t kTrailLifetimeCap = 0x00170580;  // f32: lifetimes above it become 0.25
constexpr uint32_t kLagrangeNodes = 0x001706C4;     // f32 at +16 n + 4 m: node m of the n-point rule
constexpr uint32_t kLagrangeWeights = 0x0018D26C;   // f32 at +16 n + 4 k: weight k of the n-point rule
constexpr uint32_t kTrailSettingName = 0x00170730;  // text: the setting the set-up reads
constexpr uint32_t kTrailDebugName = 0x00170714;    // text: the name the switches are published under

// What the feeders read of the entity that owns a trail past the game
// object's fields (its id keys the trail, a holder of kind 1 or 2 may use
// the reserved records).
struct TrailOwner {
    static constexpr uint32_t kStyleId = 0x2F4;  // i32: its DataTable G record, -1 for none
};

// The DataTable G record of a blade: lifetime, edge offsets along the
// entity's y axis and the four colours, one component in the low byte of
// each dword (R, G, B, A).
struct TrailStyle {
    static constexpr uint32_t kLifetime = 0x50;
    static constexpr uint32_t kBase = 0x54;
    static constexpr uint32_t kTip = 0x58;
    static constexpr uint32_t kC0 = 0x5C;
    static constexpr uint32_t kC2 = 0x6C;
    static constexpr uint32_t kC1 = 0x7C;
    static constexpr uint32_t kC3 = 0x8C;
};

// The frame of the pass and the feeders: ebp, esp aligned down to 16, the
// locals, then ebx, esi and edi saved.
inline vavodo_frame enter_trail_frame(uint32_t local_bytes) {
    vavodo_frame f;
    f.saves[0] = VAVODO_SAVE_EBX;
    f.saves[1] = VAVODO_SAVE_ESI;
    f.saves[2] = VAVODO_SAVE_EDI;
    f.saves[3] = VAVODO_SAVE_END;
    f.local_bytes = local_bytes;
    f.align16 = 1;
    vavodo_frame_enter(&f);
    return f;
}

}  // namespace render
