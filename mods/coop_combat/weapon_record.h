// A weapon object's placement record, the one way every weapon pass of the
// extra players reads it: the object's name pointer (+0x18) points at +8 of
// the 256-byte record the level loader made the object from. The pointer and
// the record are level data, so the whole record must lie in mapped guest
// memory below 0x88000000 before any of it is read.
#pragma once
#include <cstdint>

#include "mods/coop_combat/guest_span.h"
#include "runtime/guest_memory.h"

constexpr uint32_t kCoopWeaponNamePtr = 0x18;
constexpr uint32_t kCoopPlacementName = 0x08, kCoopPlacementModel = 0x40, kCoopPlacementTexture = 0x50;
constexpr uint32_t kCoopPlacementBytes = 256;

// The record of `weapon` (name pointer - 8), or 0 when it has no usable one:
// the name pointer below 0x10008 or invalid, or the record not wholly readable.
inline uint32_t coop_weapon_record(uint32_t weapon) {
    if (!coop_read_ok(weapon, kCoopWeaponNamePtr, 4)) return 0;
    const uint32_t name = rd32(weapon + kCoopWeaponNamePtr);
    if (name < 0x00010008u || !coop_valid(name)) return 0;
    const uint32_t record = name - kCoopPlacementName;
    return coop_read_ok(record, 0, kCoopPlacementBytes) ? record : 0;
}
// The record's model and texture ids (0 without a usable record).
inline uint32_t coop_weapon_model(uint32_t weapon) {
    const uint32_t record = coop_weapon_record(weapon);
    return record ? rd32(record + kCoopPlacementModel) : 0;
}
inline uint32_t coop_weapon_texture(uint32_t weapon) {
    const uint32_t record = coop_weapon_record(weapon);
    return record ? rd32(record + kCoopPlacementTexture) : 0;
}
