// Weapon fields in the game's weapons database ("DBDB", level-pack resource
// type 920): the byte offsets of named fields of one weapon's record, so the
// resource builder can read or patch their values in place.
#pragma once
#include <cstdint>

// The database's key of a field name: h = h + c + (h << (c & 7)) over its
// bytes, 32-bit, from 0.
uint32_t db_name_hash(const char* name);
// The key of the field that holds a record's weapon number ("WEAPON_ID").
constexpr uint32_t kWeaponIdKey = 0x465D5F9F;

// The offsets (from the image start) of the 32-bit values of the `count`
// (1 to 3) fields `names` in the record of weapon `weapon`: 1 with every
// entry of `offsets` set; 0 for a damaged image (a header out of bounds, a
// record of more than 128 fields or past the area, records that do not end
// exactly at the area's end or fall short of the record count), a weapon
// with no record or two, a missing or a doubled field. Only the first
// `count` entries of `offsets` are cleared (some may stay set on failure);
// the image is only read.
int db_weapon_fields(const uint8_t* image, uint64_t length, uint32_t weapon, const char* const* names, int count,
                     uint32_t* offsets);
