// Objects and effects hung on a character's body: the area and owner an
// object takes, its lifted place, an effect started at the character's
// position and attached at a key, one taken off the body and faded out,
// and the model's chunks of attach keys.
#pragma once
#include <cstdint>

namespace attached_effects {

constexpr uint32_t kStatusChunk = 1;
constexpr uint32_t kFlameChunk = 7;
constexpr uint32_t kWoundChunk = 11;
constexpr uint32_t kMostKeys = 8;

constexpr uint32_t kWoundEffect = 262;
constexpr uint32_t kNearDeathEffect = 346;
constexpr uint32_t kBurstEffect = 298;

// The chunk's address (0 when the model has none); its count in *count,
// clamped to eight keys.
uint32_t key_chunk(uint32_t character, uint32_t chunk, uint32_t* count, uint32_t ra);

// Starts effect id at the character's position with the orientation vector
// at `orientation` (0, 0, 0, 1) and no time limit; when it runs and has an
// object, attaches that at `key`. The id, 0 when nothing started. `ra` is
// the first of three return addresses.
uint32_t start_attached(uint32_t character, uint32_t id, uint32_t orientation, uint32_t key, uint32_t ra);

// The running effect's object comes off the body, then the effect fades
// out (also when it had no object there). `ra` is the first of three.
void stop_attached(uint32_t character, uint32_t id, uint32_t ra);

// The object takes the character's area byte (and +0x128 = 0), then the
// character as its owner. `ra` is the first of two return addresses.
void give_area_and_owner(uint32_t character, uint32_t object, uint32_t ra);

// The object moved to the character's position lifted by the image's
// height; eax as its set-position operation leaves it.
void move_lifted(uint32_t character, uint32_t object, uint32_t ra);

}  // namespace attached_effects
