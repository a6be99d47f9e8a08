// Synthesised and cut clips for trolls and other NPC heroes.
#include "mods/heroes/npc_clips.h"

#include <cstring>

namespace {
uint8_t s_native_clip[kNativeClipBytes];  // not per player
}  // namespace

uint8_t* npc_native_clip() { return s_native_clip; }

uint8_t* troll_knock_clip(uint32_t, const uint8_t*, uint64_t, const uint8_t*, uint64_t, uint64_t* size_out) {
    if (size_out) *size_out = 0;
    return nullptr;
}

uint8_t* ground_clip(uint32_t, int, const uint8_t*, uint64_t, const uint8_t*, uint64_t, uint64_t* size_out) {
    if (size_out) *size_out = 0;
    return nullptr;
}

uint8_t* troll_throw_clip(const uint8_t*, uint64_t, uint64_t* size_out) {
    if (size_out) *size_out = 0;
    return nullptr;
}

uint32_t troll_attack_wind(const uint8_t*, uint64_t, const uint8_t*, uint64_t, uint32_t*, uint32_t*) { return 0; }

float troll_wind_map(float t) { return t; }

int troll_native_damage(uint8_t*, uint64_t, const uint8_t*, uint64_t) { return 0; }

uint32_t npc_attack_slice(int, uint32_t, uint32_t, const uint8_t*, uint64_t, const uint8_t*, uint64_t, uint32_t* start) {
    if (start) *start = 0;
    return 0;
}

uint32_t npc_clip_range(const uint8_t*, uint64_t, const uint8_t*, uint64_t, uint8_t*, uint64_t, uint32_t, uint32_t,
                        uint32_t, uint32_t, uint32_t) {
    return 0;
}

void npc_clips_reset_for_tests() { std::memset(s_native_clip, 0, sizeof s_native_clip); }
