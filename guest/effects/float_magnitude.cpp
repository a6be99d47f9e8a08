// The game-wide float magnitude: cdecl (x) pushes |x| as measured against
// the image's zero, with the comparison's status word in ax. It never pops.
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kZero = 0x18AC58;
}

// (x): x compared with the zero; pushes -x when below it or unordered (a NaN
// comes back with its sign flipped), else x; ax = the status word after the push.
void sub_0003C3E0() {
    const float x = vavodo_argf(0);
    vavodo_fcom(x, rdf(kZero));
    vavodo_fpush((g_fp_cc & 0x100) ? -static_cast<double>(x) : static_cast<double>(x));
    vavodo_set_ax(vavodo_fstsw());
    vavodo_ret();
}
