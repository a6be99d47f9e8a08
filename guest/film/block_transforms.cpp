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
// A product is made in place: a 32-byte vector as a function's result is
// passed one way in builds with AVX and another without.
void scale(Lanes& v, int32_t k) {
    v = (Lanes)((SignedLanes)(v * static_cast<uint32_t>(k)) >> 11);
}

void one_pass(const Lanes x[8], Lanes y[8]) {
    const Lanes e10 = x[0] + x[4], e11 = x[0] - x[4], e13 = x[2] + x[6];
    Lanes e12 = x[2] - x[6];
    scale(e12, 2896);
    e12 -= e13;
    const Lanes even0 = e10 + e13, even3 = e10 - e13, even1 = e11 + e12, even2 = e11 - e12;
    const Lanes z13 = x[5] + x[3], z10 = x[5] - x[3], z11 = x[1] + x[7], z12 = x[1] - x[7];
    const Lanes odd7 = z11 + z13;
    Lanes o11 = z11 - z13, z5 = z10 + z12, o10 = z12, o12 = z10;
    scale(o11, 2896);
    scale(z5, 3784);
    scale(o10, 2217);
    scale(o12, -5352);
    o10 -= z5;
    o12 += z5;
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

// The 64 result bytes of a coefficient block under a multiplier table.
void transform(uint32_t block, uint32_t table, uint8_t out[64]) {
    Lanes x[8], y[8];
    for (uint32_t v = 0; v < 8; v++) {
        Coefficients c;
        Lanes k;
        vavodo_copy_out(&c, block + 16 * v, sizeof c);
        vavodo_copy_out(&k, table + 32 * v, sizeof k);
        x[v] = (Lanes)(((SignedLanes)((Lanes)__builtin_convertvector(c, SignedLanes) * k)) >> 11);
    }
    one_pass(x, y);
    uint32_t work[8][8];
    for (uint32_t v = 0; v < 8; v++) std::memcpy(work[v], &y[v], sizeof y[v]);
    for (uint32_t j = 0; j < 8; j++)
        x[j] = Lanes{work[0][j], work[1][j], work[2][j], work[3][j], work[4][j], work[5][j], work[6][j], work[7][j]};
    one_pass(x, y);
    for (uint32_t j = 0; j < 8; j++) {
        const Lanes b = (y[j] + 127) >> 8;
        for (uint32_t r = 0; r < 8; r++) out[8 * r + j] = static_cast<uint8_t>(b[r]);
    }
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
