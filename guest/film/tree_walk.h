// The bit-plane walk shared by the coefficient and residue readers: 64 tree
// positions in 16 groups of four (one 2 × 2 square of the block each), a
// node list of group, descendants, square and coefficient nodes that grows
// at both ends, and the pass that tests and splits its nodes.
#pragma once
#include <cstdint>

#include "guest/film/film_bits.h"

namespace film {

// The group of each square of the block's 4 × 4 grid of 2 × 2 squares.
constexpr uint8_t FilmTreeGroups[4][4] = {{0, 1, 2, 3}, {6, 11, 4, 5}, {7, 8, 12, 13}, {9, 10, 14, 15}};

// The block entry (8 × row + column) of tree position p, found in the grid.
constexpr uint32_t find_tree_block_index(uint32_t p) {
    uint32_t row = 0, column = 0;
    for (uint32_t r = 0; r < 4; r++)
        for (uint32_t c = 0; c < 4; c++)
            if (FilmTreeGroups[r][c] == p / 4) {
                row = 2 * r + (p >> 1 & 1);
                column = 2 * c + (p & 1);
            }
    return 8 * row + column;
}

// The readers write every block out in tree order, so the 64 entries are
// found once, at compile time.
struct TreeBlockIndices {
    uint8_t of[64];
};
constexpr TreeBlockIndices find_tree_block_indices() {
    TreeBlockIndices t{};
    for (uint32_t p = 0; p < 64; p++) t.of[p] = static_cast<uint8_t>(find_tree_block_index(p));
    return t;
}
inline constexpr TreeBlockIndices kTreeBlockIndices = find_tree_block_indices();

// The block entry of tree position p (below 64).
constexpr uint32_t tree_block_index(uint32_t p) { return kTreeBlockIndices.of[p]; }

// Node byte: position × 4 + kind; 0 an emptied entry.
namespace node {
constexpr uint32_t kGroup = 0, kDescendants = 1, kSquare = 2, kCoefficient = 3;
}

// Room for the first entries, 12 appended squares and 64 inserted
// coefficients on either side of the start.
class NodeList {
public:
    void push_back(uint32_t n) {
        if (last_ < kRoom) e_[last_++] = static_cast<uint8_t>(n);
    }
    void push_front(uint32_t n) {
        if (first_ > 0) e_[--first_] = static_cast<uint8_t>(n);
    }
    uint32_t first() const { return first_; }
    uint32_t last() const { return last_; }
    uint32_t size() const { return last_ - first_; }
    uint8_t& at(uint32_t i) { return e_[i]; }

private:
    static constexpr uint32_t kRoom = 192;
    uint8_t e_[kRoom] = {};
    uint32_t first_ = 96, last_ = 96;
};

// One pass over the list. `Coder` gives a coefficient its value
// (value(p)), and answers stop() once the reader must end at once.
template <class Coder>
void walk_pass(NodeList& list, FilmBits& in, Coder& coder) {
    auto code_square = [&](uint32_t p) {
        for (uint32_t q = p; q < p + 4; q++) {
            if (in.bit()) {
                list.push_front(q * 4 + node::kCoefficient);
            } else {
                coder.value(q);
            }
            if (coder.stop()) return;
        }
    };
    for (uint32_t i = list.first(); i < list.last(); i++) {
        for (;;) {
            const uint32_t n = list.at(i);
            if (n == 0 || !in.bit()) break;
            const uint32_t p = n >> 2;
            if ((n & 3) == node::kGroup) {
                list.at(i) = static_cast<uint8_t>((p + 4) * 4 + node::kDescendants);
                code_square(p);
                if (coder.stop()) return;
                continue;
            }
            if ((n & 3) == node::kDescendants) {
                list.at(i) = static_cast<uint8_t>(p * 4 + node::kSquare);
                for (uint32_t k = 4; k <= 12; k += 4) list.push_back((p + k) * 4 + node::kSquare);
                continue;
            }
            list.at(i) = 0;
            if ((n & 3) == node::kSquare) {
                code_square(p);
            } else {
                coder.value(p);
            }
            if (coder.stop()) return;
            break;
        }
    }
}

}  // namespace film
