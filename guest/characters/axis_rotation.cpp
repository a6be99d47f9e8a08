// Turning a matrix about an arbitrary (not normalised) axis: the rotation
// matrix for the axis and angle, multiplied onto the receiver in place
// through a scratch product.
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

namespace {
const uint32_t kOne = 0x0018AC38;  // f32 of the image, 1.0: t = K - cos
}  // namespace

// ecx matrix; (axis, angle): receiver = receiver x rotation; pops 8.
void sub_00088330() {
    const uint32_t m = g_ecx, axis = vavodo_arg(0);
    const double angle = vavodo_argf(1);
    const double x = rdf(axis), y = rdf(axis + 4), z = rdf(axis + 8);
    const double s = rc_sin(angle), c = rc_cos(angle);
    const double t = rdf(kOne) - c;
    const double q[16] = {c + t * x * x,     t * x * y + s * z, t * x * z - s * y, 0,
                          t * x * y - s * z, c + t * y * y,     t * y * z + s * x, 0,
                          t * x * z + s * y, t * y * z - s * x, c + t * z * z,     0,
                          0,                 0,                 0,                 1};
    const uint32_t mark = g_esp;
    const uint32_t rotation = vavodo_locals(64, 4), product = vavodo_locals(64, 4);
    for (uint32_t i = 0; i < 16; i++) wrf(rotation + 4 * i, vavodo_f32(q[i]));
    vavodo_call_args(sub_000FF246, 0x00088331, {product, m, rotation});
    for (uint32_t i = 0; i < 16; i++) wr32(m + 4 * i, rd32(product + 4 * i));
    vavodo_locals_release(mark);
    vavodo_ret(8);
}
