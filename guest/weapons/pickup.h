// Layout of the pickup (an Entity lying in the world that the player
// collects by walking into it), its flag bits, the 20-byte node of the
// drop pool lists, the five per-kind resource tables the package loader
// fills and the globals of the pool made at level start.
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"
#include "runtime/guest_memory.h"

namespace pickup {

constexpr uint32_t kVtable = 0x001748B0;
constexpr uint32_t kBytes = 0x440;           // 1088
constexpr uint32_t kKindCode = 14;           // its ObjectDatabase bucket

constexpr uint32_t kSweepRecord = 0x170;
constexpr uint32_t kBaseWord29C = 0x29C;
constexpr uint32_t kBaseWord = 0x2A0;
constexpr uint32_t kBaseWord2AC = 0x2AC;
constexpr uint32_t kKind = 0x3D0;
constexpr uint32_t kResourceA = 0x3D4;       // record whose word +0xC is the static model
constexpr uint32_t kResourceB = 0x3D8;
constexpr uint32_t kResourceC = 0x3DC;
constexpr uint32_t kResourceD = 0x3E0;
constexpr uint32_t kModelExtra = 0x3E4;
constexpr uint32_t kGlowId = 0x3E8;          // -1: no glow
constexpr uint32_t kStaticModel = 0x3EC;
constexpr uint32_t kAnimatedModel = 0x3F0;   // 432-byte model node
constexpr uint32_t kGlowHandle = 0x3F4;
constexpr uint32_t kFlags = 0x3F8;
constexpr uint32_t kLifetime = 0x3FC;        // f32
constexpr uint32_t kAge = 0x400;             // f32
constexpr uint32_t kHome = 0x404;            // 4 f32
constexpr uint32_t kGains = 0x414;           // 7 words of data table D record 0
constexpr uint32_t kGainWords = 7;
constexpr uint32_t kReachRadius = 0x430;     // f32
constexpr uint32_t kReachHeight = 0x434;     // f32

constexpr uint32_t kResourceModel = 0xC;     // word of resource A
constexpr uint32_t kGainSource = 0x24;       // first word copied from the D record
constexpr uint32_t kModelNodeBytes = 432;

constexpr int32_t kNoGlow = -1;
constexpr uint32_t kKinds = 14;              // kinds 0..13 have table entries
constexpr uint32_t kKindsPerLifetimeTable = 9;

// Bits of the pickup flags +0x3F8.
namespace flag {
constexpr uint32_t kTaken = 0x1;
constexpr uint32_t kShown = 0x2;
constexpr uint32_t kFinished = 0x4;
constexpr uint32_t kKept = 0x8;
}  // namespace flag

// Virtual slots called on a pickup besides the base's.
namespace slot {
constexpr uint32_t kPlaced = 0x6C;           // no arguments
}  // namespace slot

// A pool list node.
namespace node {
constexpr uint32_t kBytes = 20;
constexpr uint32_t kNext = 4;
constexpr uint32_t kPickup = 12;
constexpr uint32_t kDropWord = 16;
}  // namespace node

// Per-kind tables, 14 words each.
constexpr uint32_t kTableA = 0x0043ADCC;
constexpr uint32_t kTableB = 0x0043AE04;
constexpr uint32_t kTableC = 0x0043AD94;
constexpr uint32_t kTableD = 0x0043AEAC;
constexpr uint32_t kTableGlow = 0x0043AE3C;
constexpr uint32_t kTableUnused = 0x0043AE74;
constexpr uint32_t kLivePerKind = 0x0043AEE4;

// Pool globals.
constexpr uint32_t kDropWord = 0x0043AD8C;   // f32 copied into a dropped node
constexpr uint32_t kLiveSum = 0x0043AD90;
constexpr uint32_t kFree = 0x0043AF2C;       // CountedList: count, head, tail
constexpr uint32_t kLive = 0x0043AF38;
constexpr uint32_t kListHead = 4;
constexpr uint32_t kLiveCap = 64;
constexpr int32_t kPerKindCap = 6;

// Image words.
constexpr uint32_t kLifetimeTable = 0x0008EE88;
constexpr uint32_t kLifetimeCode = 0x0008EE60;   // the lifetime routine's code, up to its table
constexpr uint32_t kShortLifetime = 0x001707A4;  // f32
constexpr uint32_t kNoExpiryBound = 0x0018AC58;  // f32, also the long lifetime
constexpr uint32_t kGlowHeight = 0x0018AC50;     // f32
constexpr uint32_t kModelAngle = 0x001748A8;     // f32

constexpr uint32_t kObjectDatabasePointer = 0x008D2484;
constexpr uint32_t kDatabaseBucketHead = 0x38;   // bucket 14's head
constexpr uint32_t kDatabaseCount = 0x80;        // u16
constexpr uint32_t kBucketMask = 0x4000;

// Finishes a shown pickup: hidden, its glow faded out (at return address
// `ra`), marked finished; nothing when it is not shown.
void finish(uint32_t p, uint32_t ra);

}  // namespace pickup
