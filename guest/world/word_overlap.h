// Whether a word of a set of 32-bit words (by their byte offsets) shares a
// byte with the word at `offset`; that word itself counts only when `same`.
// The block checks of the level's data use it: records at unaligned offsets
// can share bytes, so changing one word can change another.
#pragma once
#include <cstdint>
#include <set>

namespace world {

inline bool word_overlaps(const std::set<uint32_t>& words, uint32_t offset, bool same) {
    for (auto w = words.lower_bound(offset < 3 ? 0 : offset - 3); w != words.end() && *w < offset + 4; ++w)
        if (same || *w != offset) return true;
    return false;
}

}  // namespace world
