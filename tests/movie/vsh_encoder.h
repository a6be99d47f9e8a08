// Vertex-program instructions for tests, written from their fields: the
// device's 128-bit layout, each field at its bits (fields that share bits
// are OR-ed).
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace vsh_test {

using Words = std::array<uint32_t, 4>;

// An instruction by its fields (shared bits are OR-ed).
struct Insn {
    uint32_t mac = 0, ilu = 0;
    uint32_t kind[3] = {0, 0, 0}, temp[3] = {0, 0, 0};
    bool neg[3] = {false, false, false};
    uint32_t swz[3][4] = {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}};
    uint32_t input = 0, constant = 0;
    uint32_t mac_out = 1, mac_mask = 0, mac_temp = 0;  // address 1 writes no output
    uint32_t ilu_out = 2, ilu_mask = 0, ilu_temp = 0;
    bool last = false, relative = false;

    Words encode() const {
        Words w{};
        w[0] = temp[0] << 2 | kind[0] << 6 | uint32_t{neg[0]} << 8 | input << 9 | constant << 13 | mac << 21 |
               ilu << 25;
        w[1] = swz[0][0] << 6 | swz[0][1] << 4 | swz[0][2] << 2 | swz[0][3] | uint32_t{neg[2]} << 8 |
               swz[1][0] << 15 | swz[1][1] << 13 | swz[1][2] << 11 | swz[1][3] << 9 | temp[1] << 17 |
               kind[1] << 21 | uint32_t{neg[1]} << 23 | swz[2][0] << 28 | swz[2][1] << 26 | swz[2][2] << 24 |
               (temp[2] & 3) << 30;
        w[2] = temp[2] >> 2 | kind[2] << 2 | swz[2][3] << 4 | mac_out << 6 | mac_mask << 8 | mac_temp << 12;
        w[3] = uint32_t{last} | ilu_out | ilu_mask << 8 | ilu_temp << 12 | uint32_t{relative} << 13;
        return w;
    }
};

inline std::vector<uint32_t> flat(const std::vector<Insn>& program) {
    std::vector<uint32_t> out;
    for (const Insn& i : program) {
        const Words w = i.encode();
        out.insert(out.end(), w.begin(), w.end());
    }
    return out;
}

}  // namespace vsh_test
