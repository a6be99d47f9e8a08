// Layout of the spawner: the base with its pool of nine entries and the two
// lists they sit on (waiting in the pool, or sent out), and the placed
// spawner with its spawn point, model, colour and drawing fields.
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"
#include "runtime/guest_memory.h"

namespace spawner {

constexpr uint32_t kBaseVtable = 0x00174B60;
constexpr uint32_t kVtable = 0x00174A90;
constexpr uint32_t kBaseBytes = 0x480;
constexpr uint32_t kBytes = 0x4E0;

constexpr uint32_t kPool = 0x3D0;                 // CountedList: count, head, tail
constexpr uint32_t kSpawned = 0x3DC;
constexpr uint32_t kListHead = 4;
constexpr uint32_t kFill = 0x3E8;                 // entries handed out
constexpr uint32_t kEntries = 0x3EC;              // nine 16-byte entries
constexpr uint32_t kEntryBytes = 16;
constexpr uint32_t kEntryCount = 9;
constexpr uint32_t kEntryNext = 4;
constexpr uint32_t kEntryObject = 12;

constexpr uint32_t kHalfBits = 0x3F000000;        // 0.5f, the spawner's +0x29C
constexpr uint32_t kBaseWord29C = 0x29C;
constexpr uint32_t kOpacity = 0x480;              // f32
constexpr uint32_t kColour = 0x484;               // 4 f32
constexpr uint32_t kValue = 0x494;
constexpr uint32_t kPair = 0x498;                 // 2 words
constexpr uint32_t kByte = 0x4A0;                 // u8
constexpr uint32_t kModelResource = 0x4A4;        // its +12 word is the model
constexpr uint32_t kDrawResource = 0x4A8;
constexpr uint32_t kModel = 0x4AC;
constexpr uint32_t kSpawnDistance = 0x4B0;        // f32
constexpr uint32_t kSpawnPoint = 0x4B4;           // 4 f32
constexpr uint32_t kMarkerPoint = 0x4C4;          // 4 f32
constexpr uint32_t kSentOut = 0x4D4;

// Fields of a pooled or sent-out object.
constexpr uint32_t kReady = 0x3B8;                // u8, ready for respawn
constexpr uint32_t kZoneIndex = 0x2EC;

// Virtual slots called on those objects.
namespace slot {
constexpr uint32_t kWake = 0x04;                  // one word; pops 4
constexpr uint32_t kPlaceAt = 0x64;               // address of a position; pops 4
constexpr uint32_t kAlive = 0x98;
constexpr uint32_t kReadyQuery = 0xA0;            // al
}  // namespace slot

constexpr uint32_t kMessageQueue = 0x0043C628;
constexpr uint32_t kActorDirector = 0x0043C5E8;
constexpr uint32_t kZoneTable = 0x0041F428;
constexpr uint32_t kMessageSentOut = 1;
constexpr uint32_t kInputSentOut = 6;

// The spawner's location against the world's areas refreshed, its
// area-awake bit from the new area; `ra` the first of two return addresses.
void refresh_location(uint32_t s, uint32_t ra);

}  // namespace spawner
