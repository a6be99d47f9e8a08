// Lookups of an animation word on an animated model where the data may name
// nothing: a model without a set, an absent animation, a part without keys.
// Each answers 0 instead of reading from address 0.
#pragma once
#include <cstdint>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "runtime/guest_memory.h"

namespace anim {

// Animation `index` of `set`, 0 when the set or its table entry is 0.
inline uint32_t record_in(uint32_t set, uint32_t index) {
    if (set == 0) return 0;
    const uint32_t off = record_offset(set, index);
    return off == 0 ? 0 : set + off;
}

// The animation a word names on a model (bit 15: the override set).
inline uint32_t record_named(uint32_t model_address, uint32_t word) {
    return record_in(set_for_word(model_address, word), word & kIndexMask);
}

// Part `part`'s key block in a record, 0 when the part has no keys.
inline uint32_t key_block_in(uint32_t record, uint32_t part) {
    const uint32_t off = rd32(record + rd32(record + animation::kPartKeyTable) + 4 * part);
    return off == 0 ? 0 : record + off;
}

// The parts of a set, 0 for a model without one.
inline uint32_t part_count_or_none(uint32_t set) { return set == 0 ? 0 : part_count_of(set); }

}  // namespace anim
