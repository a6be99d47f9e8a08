// Euler angles of a rotation matrix, for the whole game: the angles about x
// and z through the game's polar angle routine, the one about y as the
// arcsine of -m02 clamped to the sine's range.
#include "guest/effect_handlers/handler_contract.h"

namespace {

constexpr uint32_t kLowerClamp = 0x00170334;  // below it: -1.0
constexpr uint32_t kUpperClamp = effect_handlers::kOne;  // above it: 1.0

// The polar angle of (a, b) as f32.
float polar_angle(float a, float b, uint32_t return_address) {
    vavodo_call_cdecl(sub_000189F0, return_address, {vavodo_bits(a), vavodo_bits(b)});
    return vavodo_f32(vavodo_fpop());
}

}  // namespace

// this = the matrix; (out): out = (angle x, angle y, angle z, 1.0); eax = out;
// pops 4. Every element is read before out is written, so out may be the matrix.
void sub_00034CE0() {
    const uint32_t m = g_ecx, out = vavodo_arg(0);
    const float m00 = rdf(m + 0x00), m01 = rdf(m + 0x04), m02 = rdf(m + 0x08);
    const float m12 = rdf(m + 0x18), m22 = rdf(m + 0x28);
    float s = vavodo_f32(-static_cast<double>(m02));
    if (s < rdf(kLowerClamp))
        s = -1.0f;  // literals of the code, not the tested values
    else if (s > rdf(kUpperClamp))
        s = 1.0f;
    const float z = polar_angle(m01, m00, 0x00034CE1);
    wrf(out + 0, polar_angle(m12, m22, 0x00034CE2));
    vavodo_fpush(s);
    vavodo_call(sub_000FF698, 0x00034CE3);
    wrf(out + 4, vavodo_f32(vavodo_fpop()));
    wrf(out + 8, z);
    wr32(out + 12, effect_handlers::kLiteralOne);
    g_eax = out;
    vavodo_ret(4);
}
