// The character fields the melee fight reads, each behind the valid-pointer
// test, and the bot clock's "not yet" test. For the melee files only.
#pragma once
#include <cmath>
#include <cstdint>

#include "mods/coop/coop_state.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/guest_span.h"
#include "runtime/guest_memory.h"

namespace coop_melee {

constexpr uint32_t kName = 0x18, kX = 0xF0, kY = 0xF4, kZ = 0xF8, kFlags = 0x110, kRole = 0x114;
constexpr uint32_t kHealth = 0x2FC, kAmmo = 0x304, kState = 0x408, kBrain = 0x494, kBrainTarget = 0x98;
constexpr uint32_t kEnemyRole = 3;
constexpr uint32_t kCharacterBytes = kBrain + 4;

// A character whose fields up to its brain word lie in mapped guest memory.
inline bool readable(uint32_t c) { return coop_read_ok(c, 0, kCharacterBytes); }
// Readable and of the `Character` class.
inline bool character(uint32_t c) { return readable(c) && rd32(c) == coop_words::kHeroClass; }
// A readable character of the enemy role with health left.
inline bool live_enemy(uint32_t c) {
    return character(c) && rd32(c + kRole) == kEnemyRole && static_cast<int32_t>(rd32(c + kHealth)) > 0;
}
inline float x_of(uint32_t c) { return rdf(c + kX); }
inline float y_of(uint32_t c) { return rdf(c + kY); }
inline float z_of(uint32_t c) { return rdf(c + kZ); }
// Squared ground distance from (x, y) to the character.
inline float d2_from(uint32_t c, float x, float y) {
    const float dx = x_of(c) - x, dy = y_of(c) - y;
    return dx * dx + dy * dy;
}

// The registered characters in coop_chars (the count never trusted beyond the table).
inline int char_count() { return coop_nchars < 0 ? 0 : coop_nchars > kCoopChars ? kCoopChars : coop_nchars; }

// 1 while the bot clock has not reached t (a time of 0 is no time: an
// unset wait never holds, whatever the clock's value).
inline bool before(uint32_t now, uint32_t t) { return t != 0 && static_cast<int32_t>(t - now) > 0; }

}  // namespace coop_melee
