// The block outputs of the intra, scaled intra and inter kinds: the
// coefficients dequantised by a multiplier table of 11 fraction bits, the
// fixed-point inverse transform by columns then rows, and the bytes
// written plain, doubled or added to the prediction. Values are not
// clamped: a byte is bits 8 to 15 of (value + 127).
#include <cstring>

#include "guest/film/picture_decoder.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

// The transform works on eight values at once: lane u of the column pass
// is column u, lane r of the row pass is row r. A column whose AC
// coefficients are all zero comes out as its first value from the pass
// as from the guest's shortcut for it, so no column takes the shortcut.
typedef uint32_t Lanes __attribute__((vector_size(32)));
typedef int32_t SignedLanes __attribute__((vector_size(32)));
typedef int16_t Coefficients __attribute__((vector_size(16)));

// Guest arithmetic: 32-bit wrapping sums, products shifted arithmetically.
// Lanes go in by reference and come back in a struct: by value, a vector
// this wide is passed one way with AVX and another without.
struct Scaled {
    Lanes lanes;
};
Scaled scaled(const Lanes& a, int32_t k) { return {(Lanes)((SignedLanes)(a * static_cast<uint32_t>(k)) >> 11)}; }

void one_pass(const Lanes x[8], Lanes y[8]) {
    const Lanes e10 = x[0] + x[4], e11 = x[0] - x[4], e13 = x[2] + x[6];
    const Lanes e12 = scaled(x[2] - x[6], 2896).lanes - e13;
    const Lanes even0 = e10 + e13, even3 = e10 - e13, even1 = e11 + e12, even2 = e11 - e12;
    const Lanes z13 = x[5] + x[3], z10 = x[5] - x[3], z11 = x[1] + x[7], z12 = x[1] - x[7];
    const Lanes odd7 = z11 + z13, o11 = scaled(z11 - z13, 2896).lanes, z5 = scaled(z10 + z12, 3784).lanes;
    const Lanes o10 = scaled(z12, 2217).lanes - z5, o12 = scaled(z10, -5352).lanes + z5;
    const Lanes odd6 = o12 - odd7, odd5 = o11 - odd6, odd4 = o10 + odd5;
    y[0] = even0 + odd7;
    y[7] = even0 - odd7;
    y[1] = even1 + odd6;
    y[6] = even1 - odd6;
    y[2] = even2 + odd5;
    y[5] = even2 - odd5;
    y[4] = even3 + odd4;
    y[3] = even3 - odd4;
}

// Four lanes, the halves of eight.
typedef uint32_t Quad __attribute__((vector_size(16)));

// Rows a, b, c, d of a 4 x 4 block become its columns.
void transpose4(Quad& a, Quad& b, Quad& c, Quad& d) {
    const Quad ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Quad cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5), cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

// out[j] lane r = in[r] lane j, by its four 4 x 4 blocks (q[2r] the low
// half of row r, q[2r + 1] its high half).
void transpose8(const Lanes in[8], Lanes out[8]) {
    Quad q[16];
    std::memcpy(q, in, sizeof q);
    transpose4(q[0], q[2], q[4], q[6]);
    transpose4(q[1], q[3], q[5], q[7]);
    transpose4(q[8], q[10], q[12], q[14]);
    transpose4(q[9], q[11], q[13], q[15]);
    Quad t[16];
    for (int j = 0; j < 4; j++) {
        t[2 * j] = q[2 * j], t[2 * j + 1] = q[8 + 2 * j];
        t[8 + 2 * j] = q[2 * j + 1], t[8 + 2 * j + 1] = q[9 + 2 * j];
    }
    std::memcpy(out, t, sizeof t);
}

// The 64 result bytes of a coefficient block under a multiplier table:
// the column pass, the rows turned into lanes, the row pass; then lane r
// of row pass j is the byte at (r, j), and four of them at once make the
// little-endian words of the rows' halves.
void transform(uint32_t block, uint32_t table, uint8_t out[64]) {
    Coefficients c[8];
    vavodo_copy_out(c, block, sizeof c);
    // A block of its first coefficient alone gives that value dequantised
    // in every position: both passes carry a lone first value through.
    Coefficients ac = c[0] & Coefficients{0, -1, -1, -1, -1, -1, -1, -1};
    for (int v = 1; v < 8; v++) ac |= c[v];
    uint64_t halves[2];
    std::memcpy(halves, &ac, sizeof halves);
    if ((halves[0] | halves[1]) == 0) {
        const int32_t dc = static_cast<int32_t>(static_cast<uint32_t>(c[0][0]) * rd32(table)) >> 11;
        std::memset(out, static_cast<uint8_t>((static_cast<uint32_t>(dc) + 127) >> 8), 64);
        return;
    }
    Lanes x[8], y[8];
    for (uint32_t v = 0; v < 8; v++) {
        Lanes k;
        vavodo_copy_out(&k, table + 32 * v, sizeof k);
        x[v] = (Lanes)(((SignedLanes)((Lanes)__builtin_convertvector(c[v], SignedLanes) * k)) >> 11);
    }
    one_pass(x, y);
    transpose8(y, x);
    one_pass(x, y);
    Lanes b[8];
    for (int j = 0; j < 8; j++) b[j] = ((y[j] + 127) >> 8) & 0xFF;
    const Lanes left = b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24);
    const Lanes right = b[4] | (b[5] << 8) | (b[6] << 16) | (b[7] << 24);
    uint32_t words[16];
    for (int r = 0; r < 8; r++) words[2 * r] = left[r], words[2 * r + 1] = right[r];
    std::memcpy(out, words, sizeof words);
}

}  // namespace

// eax block, edx multiplier table; (destination, pitch): caller pops.
void sub_00149010() {
    const uint32_t block = g_eax, table = g_edx, dest = vavodo_arg(0), pitch = vavodo_arg(1);
    uint8_t out[64];
    transform(block, table, out);
    for (uint32_t r = 0; r < 8; r++) vavodo_copy_in(dest + r * pitch, out + 8 * r, 8);
    vavodo_ret();
}

// eax block, ecx pitch, edx multiplier table; (destination): caller pops.
// Every result fills a 2 × 2 square of a 16 × 16 area.
void sub_001496C0() {
    const uint32_t block = g_eax, pitch = g_ecx, table = g_edx, dest = vavodo_arg(0);
    uint8_t out[64];
    transform(block, table, out);
    for (uint32_t r = 0; r < 16; r++)
        for (uint32_t j = 0; j < 16; j++) wr8(dest + r * pitch + j, out[8 * (r / 2) + j / 2]);
    vavodo_ret();
}

// eax block, edx quantiser index; (destination, pitch, prediction): pops
// 12. The inter table of the index; the result added to the prediction.
void sub_0014A010() {
    const uint32_t block = g_eax, q = g_edx, dest = vavodo_arg(0), pitch = vavodo_arg(1),
                   prediction = vavodo_arg(2);
    uint8_t out[64];
    transform(block, kFilmInterQuant + 256 * q, out);
    for (uint32_t r = 0; r < 8; r++)
        for (uint32_t j = 0; j < 8; j++) wr8(dest + r * pitch + j, rd8(prediction + 8 * r + j) + out[8 * r + j]);
    vavodo_ret(12);
}
