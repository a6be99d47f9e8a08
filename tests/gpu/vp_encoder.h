// A small encoder of vertex-program instructions for tests: the fields of
// one instruction in, the four microcode words out.
#pragma once
#include <array>
#include <cstdint>

namespace vp_test {

struct Fields {
    uint32_t mac = 0, ilu = 0, mac_mask = 0, out_reg = 0, ilu_mask = 0, out_mask = 0, out_bank = 1, out_addr = 0,
             out_ilu = 0, final_flag = 0;
    uint32_t kind[3] = {0, 0, 0}, reg[3] = {0, 0, 0}, neg[3] = {0, 0, 0};
    uint32_t swz[3][4] = {{0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}};
    uint32_t input = 0, cidx = 0, rel = 0;
};

// The test's own encoder of the instruction fields.
inline std::array<uint32_t, 4> encode(const Fields& f) {
    auto sw = [&](int op, int sx, int sy, int sz, int swd) {
        return f.swz[op][0] << sx | f.swz[op][1] << sy | f.swz[op][2] << sz | f.swz[op][3] << swd;
    };
    uint32_t d1 = f.mac << 21 | f.ilu << 25 | f.cidx << 13 | f.input << 9 | f.neg[0] << 8 | sw(0, 6, 4, 2, 0);
    uint32_t d2 = f.kind[0] << 26 | f.reg[0] << 28 | f.kind[1] << 11 | f.reg[1] << 13 | f.neg[1] << 25 |
                  sw(1, 23, 21, 19, 17) | ((f.reg[2] >> 2) & 3) | f.neg[2] << 10 | sw(2, 8, 6, 4, 2);
    uint32_t d3 = f.mac_mask << 24 | f.out_reg << 20 | f.ilu_mask << 16 | f.out_mask << 12 | f.out_bank << 11 |
                  f.out_addr << 3 | f.out_ilu << 2 | f.rel << 1 | f.final_flag | f.kind[2] << 28 | (f.reg[2] & 3) << 30;
    return {0, d1, d2, d3};
}

}  // namespace vp_test
