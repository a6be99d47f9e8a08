// Layout of the four-slot factor list (120 bytes) and its 24-byte match
// entries: each recognises one object, a set of object types or a key, and
// carries a factor for a match and one for a miss.
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"

namespace actors {

namespace factor_entry {
constexpr uint32_t kKind = 0x00;  // 0 empty, 1 object, 2 type set, 3 key
constexpr uint32_t kObject = 0x04;
constexpr uint32_t kTypeSet = 0x08;
constexpr uint32_t kKey = 0x0C;
constexpr uint32_t kOnMatch = 0x10;    // f32
constexpr uint32_t kOtherwise = 0x14;  // f32
constexpr uint32_t kBytes = 24;
enum Kind : uint32_t { kEmpty = 0, kOne = 1, kTypes = 2, kKeyed = 3 };
}  // namespace factor_entry

namespace factor_list {
constexpr uint32_t kCount = 0x00;  // i8
constexpr uint32_t kEntries = 0x10;
constexpr uint32_t kMode = 0x70;  // u8
constexpr uint32_t kBytes = 120;
constexpr int32_t kSlots = 4;
constexpr uint32_t entry(uint32_t list, uint32_t i) {
    return list + kEntries + factor_entry::kBytes * i;
}
}  // namespace factor_list

// The image's factor 1 of an empty entry, and that of the product query.
constexpr uint32_t kEmptyFactor = 0x00172208;
constexpr uint32_t kProductStart = 0x00171928;

}  // namespace actors
