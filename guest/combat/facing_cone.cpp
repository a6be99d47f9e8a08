// Whether a second point lies inside a horizontal cone around a heading,
// seen from a first point: the block test of the attack-box step.
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kHalfTurn = 0x0017AFC4;  // f32
constexpr uint32_t kZero = 0x0018AC58;      // f32
}  // namespace

// ecx A, eax B (points, x and y read); (heading, half-width), caller pops:
// eax 1 inside, else 0; the x87 stack as on entry.
void sub_000BE040() {
    const uint32_t a = g_ecx, b = g_eax;
    const double heading = vavodo_argf(0), half_width = vavodo_argf(1);
    const float dx = rdf(b + 0) - rdf(a + 0), dy = rdf(a + 4) - rdf(b + 4);
    vavodo_call_cdecl(sub_000189F0, 0x000BE041, {vavodo_bits(dx), vavodo_bits(dy)});
    double d = vavodo_fpop() - heading;
    const double p = rdf(kHalfTurn);
    // Once each way, in this order; a NaN difference takes neither.
    if (vavodo_fcom(d, p) == 1) d -= p + p;
    if (vavodo_fcom(d, -p) == -1) d += p + p;
    if (vavodo_fcom(d, rdf(kZero)) == -1) d = -d;
    g_eax = vavodo_fcom(d, half_width) == -1 ? 1 : 0;
    vavodo_ret();
}
