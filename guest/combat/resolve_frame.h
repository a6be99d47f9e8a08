// The frame of the movement resolution: every word lies at a fixed offset
// from the pass base Q0 (the aligned frame - 0x470), because the callees
// receive addresses inside it (the query record, the walkers' case index
// and wall flag, the scaling output) and the wall cases read one layout.
#pragma once
#include <cstdint>

namespace combat::resolve {

constexpr uint32_t kBaseBelowFrame = 0x470;  // Q0 = (frame & ~15) - this

// Offsets from Q0.
constexpr uint32_t kSavedEdi = 0x00, kSavedEsi = 0x04, kSavedEbx = 0x08;
constexpr uint32_t kRadius = 0x18;     // f32: h in the object sweep, k from the wall radius on
constexpr uint32_t kDepth = 0x1C;      // f32 t
constexpr uint32_t kScratch = 0x20;    // the probe number, s
constexpr uint32_t kWallFlag = 0x27;   // u8 W
constexpr uint32_t kPush = 0x28;       // V, 4 f32
constexpr uint32_t kNormal = 0x38;     // nx, ny, 0.0, 1.0
constexpr uint32_t kCorrected = 0x4A;  // u8 C
constexpr uint32_t kCrossingFlag = 0x4B;  // u8 F
constexpr uint32_t kFirstMoved = 0x53;    // u8 S1
constexpr uint32_t kCaseIndex = 0x54;     // i32 idx
constexpr uint32_t kRaised = 0x58;        // A, then A2
constexpr uint32_t kActor = 0x68;
constexpr uint32_t kRaisedPrevious = 0x6C;  // B
constexpr uint32_t kProbeStart = 0x7C, kProbeEnd = 0x8C;
constexpr uint32_t kRecord = 0xA4;  // R
constexpr uint32_t kPasses = 0xA8;  // i32 P
constexpr uint32_t kProbeMatrix = 0xC0;
constexpr uint32_t kQuery = 0x108;
constexpr uint32_t kLeavePoint = 0x180, kEnterPoint = 0x1B0;
constexpr uint32_t kCornersEntered = 0x1C0, kCornersLeft = 0x200;
// Scratch of the routine's own: the probe's local point, the slide's
// vectors, and the scaling routine's output.
constexpr uint32_t kProbePoint = 0x240, kSlideDelta = 0x250, kSlideStep = 0x260, kSlideRest = 0x270,
                   kSlideBias = 0x280, kSlide = 0x290;
constexpr uint32_t kScaled = 0x2C0;
constexpr uint32_t kRecordState = 0x46C;  // the exception record's state word

// The sweep query record (from kQuery).
namespace query {
constexpr uint32_t kStart = 0x00, kEnd = 0x10, kDelta = 0x20, kRadius = 0x30, kRadiusSquared = 0x34;
constexpr uint32_t kExcluded = 0x38, kExcludedToo = 0x3C, kKindMask = 0x40, kUnused = 0x44, kGroupMask = 0x48;
constexpr uint32_t kNormal = 0x4C, kTouched = 0x68, kFlags = 0x6C, kHandedOn = 0x74;
constexpr uint32_t kHit = 0x1;
}  // namespace query

}  // namespace combat::resolve
