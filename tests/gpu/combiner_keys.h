// Register-combiner keys the shader tests share: random input codes and the
// two general stages run through every operation and flag combination.
#pragma once
#include <cstdint>
#include <random>

#include "gpu/hwps.h"

namespace combiner_keys {

// A random combiner input: register, inversion bit and mapping.
inline int32_t random_code(std::mt19937& rng) {
    return static_cast<int32_t>((rng() % 16) | (rng() % 2) << 4 | (rng() % 8) << 8);
}

// Random general stages (up to eight) and final combiner inputs into `k`;
// `reg` draws each output register, and the final combiner's last flag is
// set unless a draw below `last_flag_range` comes out zero.
template <class Reg>
void random_combiners(std::mt19937& rng, Reg reg, uint32_t last_flag_range, ps_key* k) {
    auto r = [&](uint32_t n) { return static_cast<int32_t>(rng() % n); };
    k->misc[0] = r(9);
    k->misc[1] = r(2);
    k->misc[2] = r(2);
    for (int n = 0; n < k->misc[0]; n++) {
        for (int c = 0; c < 4; c++) {
            k->st[n][0][c] = random_code(rng);
            k->st[n][1][c] = random_code(rng);
        }
        k->st[n][2][1] = r(16);
        k->st[n][2][2] = r(8);
        k->st[n][2][3] = r(8);
        for (int c = 0; c < 3; c++) {
            k->st[n][3][c] = reg();
            k->st[n][4][c] = reg();
        }
        k->st[n][4][3] = r(4);
    }
    for (int c = 0; c < 4; c++) k->fin0[c] = random_code(rng);
    for (int c = 0; c < 3; c++) k->fin1[c] = random_code(rng);
    k->fin1[3] = r(last_flag_range) != 0;
}

// Two general stages with operation `op` and output flags `flags`, and a
// fixed final combiner.
inline ps_key two_stages(int32_t op, int32_t flags) {
    ps_key k{};
    k.misc[0] = 2;
    k.misc[1] = op & 1;
    k.misc[3] = 1;
    for (int n = 0; n < 2; n++) {
        for (int c = 0; c < 4; c++) {
            k.st[n][0][c] = (4 + c) | ((op + c) & 7) << 8;
            k.st[n][1][c] = (8 + c) | 16 | (c & 7) << 8;
        }
        k.st[n][2][1] = flags;
        k.st[n][2][2] = op;
        k.st[n][2][3] = 7 - op;
        k.st[n][3][0] = 12;
        k.st[n][3][1] = 13;
        k.st[n][3][2] = n ? 0 : 14;
        k.st[n][4][0] = 12;
        k.st[n][4][3] = flags & 3;
    }
    k.fin1[3] = op & 1;
    k.misc[2] = flags & 1;
    k.fin0[0] = 3 | 16;
    k.fin1[2] = 12 | 16;
    return k;
}

}  // namespace combiner_keys
