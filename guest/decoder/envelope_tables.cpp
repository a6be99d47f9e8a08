// The envelope's inverse-fourth-root tables: K / x^(1/4) for the 4096
// mantissas of [1, 2) cut to their top 12 bits, and for the exponents 1 to
// 254. An envelope value's lookup multiplies one entry of each.
#include <bit>
#include <cmath>

#include "guest/decoder/codec_calls.h"

using namespace decoder;

namespace {
const uint32_t kMantissas = 0x008D9600, kExponents = 0x008D9200, kNumerator = 0x0018AC48;
const uint32_t kMantissaCount = 4096, kFirstExponent = 1, kLastExponent = 254;

float inverse_fourth_root(uint32_t bits) {
    const double x = static_cast<double>(std::bit_cast<float>(bits));
    return vavodo_f32(rdd(kNumerator) / std::sqrt(std::sqrt(x)));
}
}  // namespace

// (unused): eax 255; pops 4. Entries 0 and 255 of the exponent table stay as they are.
void sub_00159A7D() {
    for (uint32_t j = 0; j < kMantissaCount; j++)
        wrf(kMantissas + 4 * j, inverse_fourth_root(0x3F800000u | (j << 11)));
    for (uint32_t e = kFirstExponent; e <= kLastExponent; e++) wrf(kExponents + 4 * e, inverse_fourth_root(e << 23));
    g_eax = kLastExponent + 1;
    vavodo_ret(4);
}
