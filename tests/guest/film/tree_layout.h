// The tree position of every pixel of an 8 × 8 block, typed out row by row
// from the group grid (groups 0 1 2 3 / 6 11 4 5 / 7 8 12 13 / 9 10 14 15,
// each group a 2 × 2 square).
#pragma once
#include <cstdint>

namespace vavodo_test {

constexpr uint8_t kTreePositionAt[8][8] = {
    {0, 1, 4, 5, 8, 9, 12, 13},         {2, 3, 6, 7, 10, 11, 14, 15},
    {24, 25, 44, 45, 16, 17, 20, 21},   {26, 27, 46, 47, 18, 19, 22, 23},
    {28, 29, 32, 33, 48, 49, 52, 53},   {30, 31, 34, 35, 50, 51, 54, 55},
    {36, 37, 40, 41, 56, 57, 60, 61},   {38, 39, 42, 43, 58, 59, 62, 63},
};

// The block entry (8 × row + column) of a tree position.
inline uint32_t block_entry_of(uint32_t position) {
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t c = 0; c < 8; c++)
            if (kTreePositionAt[r][c] == position) return 8 * r + c;
    return 64;
}

}  // namespace vavodo_test
