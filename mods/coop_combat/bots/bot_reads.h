// The level-object fields the bots read, each behind the valid-pointer test,
// the clamped counts of the co-op lists, the camera's view direction and the
// bot clock's "not yet" test. Shared by every bot file.
#pragma once
#include <cmath>
#include <cstdint>

#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/guest_span.h"
#include "runtime/guest_memory.h"

namespace bot_reads {

constexpr uint32_t kName = 0x18, kX = 0xF0, kY = 0xF4, kZ = 0xF8, kFlags = 0x110, kRole = 0x114;
constexpr uint32_t kHealth = 0x2FC, kAmmo = 0x304, kState = 0x408, kBrain = 0x494, kBrainTarget = 0x98;
constexpr uint32_t kEnemyRole = 3;
constexpr uint32_t kCharacterBytes = kBrain + 4;

// A character whose fields up to its brain word lie in mapped guest memory.
inline bool readable(uint32_t c) { return coop_read_ok(c, 0, kCharacterBytes); }
// An object (character or weapon object) whose fields up to its state word
// lie in mapped guest memory.
inline bool fields_ok(uint32_t o) { return coop_read_ok(o, 0, kState + 4); }
// Readable and of the `Character` class.
inline bool character(uint32_t c) { return readable(c) && rd32(c) == coop_words::kHeroClass; }
// A readable character of the enemy role with health left.
inline bool live_enemy(uint32_t c) {
    return character(c) && rd32(c + kRole) == kEnemyRole && static_cast<int32_t>(rd32(c + kHealth)) > 0;
}
inline float x_of(uint32_t c) { return rdf(c + kX); }
inline float y_of(uint32_t c) { return rdf(c + kY); }
inline float z_of(uint32_t c) { return rdf(c + kZ); }
// The target word of a readable character's brain (the game's lock), 0
// without a readable brain; the word itself is not checked.
inline uint32_t brain_target(uint32_t c) {
    if (!readable(c)) return 0;
    const uint32_t brain = rd32(c + kBrain);
    return coop_read_ok(brain, kBrainTarget, 4) ? rd32(brain + kBrainTarget) : 0;
}
// Squared ground distance from (x, y) to the character.
inline float d2_from(uint32_t c, float x, float y) {
    const float dx = x_of(c) - x, dy = y_of(c) - y;
    return dx * dx + dy * dy;
}

// A list's count, never trusted beyond its table.
inline int count_of(int n, int most) { return n < 0 ? 0 : (n > most ? most : n); }
// The registered characters in coop_chars.
inline int char_count() { return count_of(coop_nchars, kCoopChars); }

// The game's current camera object (swapped with a player's guest context)
// and its target and eye points.
constexpr uint32_t kCameraWord = coop_words::kCameraActor;
constexpr uint32_t kViewTargetX = 0x40, kViewTargetY = 0x44, kViewEyeX = 0x50, kViewEyeY = 0x54;
// The view direction in the ground plane (target minus eye), when the camera
// object is readable.
inline bool view_direction(float* fx, float* fy) {
    const uint32_t cam = rd32(kCameraWord);
    if (!coop_read_ok(cam, kViewTargetX, kViewEyeY + 4 - kViewTargetX)) return false;
    *fx = rdf(cam + kViewTargetX) - rdf(cam + kViewEyeX);
    *fy = rdf(cam + kViewTargetY) - rdf(cam + kViewEyeY);
    return true;
}

// 1 while the bot clock has not reached t (a time of 0 is no time: an
// unset wait never holds, whatever the clock's value).
inline bool before(uint32_t now, uint32_t t) { return t != 0 && static_cast<int32_t>(t - now) > 0; }

}  // namespace bot_reads
