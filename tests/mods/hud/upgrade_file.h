// The game's upgrade picture file of hero 4 ("UI/upgbigi.BFF"), built for the
// portrait tests and the fuzz target's seeds: a 4096-byte header, then
// 128 x 64 BC1 blocks of 8 bytes.
#pragma once
#include <cstdint>
#include <string>

namespace vavodo_test {

constexpr size_t kUpgradeHeaderBytes = 4096, kUpgradeBlockBytes = 65536;

// One BC1 block: the two 5:6:5 colours and four index rows (lowest bits first).
inline void put_bc1_block(std::string& file, int bx, int by, uint16_t c0, uint16_t c1, const uint8_t rows[4]) {
    const size_t at = kUpgradeHeaderBytes + (size_t(by) * 128 + size_t(bx)) * 8;
    file[at + 0] = char(c0 & 0xFF);
    file[at + 1] = char(c0 >> 8);
    file[at + 2] = char(c1 & 0xFF);
    file[at + 3] = char(c1 >> 8);
    for (int r = 0; r < 4; r++) file[at + 4 + size_t(r)] = char(rows[r]);
}

// Every block its own pair of colours and index pattern (both BC1 modes), so
// the face and the clamped edges show the decode; the header is filled with
// 0xEE so that a decode of the header shows too.
inline std::string upgrade_file() {
    std::string file(kUpgradeHeaderBytes, char(0xEE));
    file.resize(kUpgradeHeaderBytes + kUpgradeBlockBytes, '\0');
    for (int by = 0; by < 64; by++)
        for (int bx = 0; bx < 128; bx++) {
            const uint16_t a = uint16_t((bx & 31) << 11 | ((by * 3) & 63) << 5 | ((bx + by) & 31));
            const uint16_t b = uint16_t(((31 - (by & 31)) << 11) | ((bx * 5) & 63) << 5 | (by & 31));
            const uint8_t rows[4] = {0xE4, 0x1B, uint8_t(0x39 + bx), uint8_t(0xC6 ^ by)};
            if ((bx + by) % 3 == 0)
                put_bc1_block(file, bx, by, a < b ? a : b, a < b ? b : a, rows);  // three colours and black
            else
                put_bc1_block(file, bx, by, a < b ? b : a, a < b ? a : b, rows);
        }
    return file;
}

}  // namespace vavodo_test
