// The character code's small vector helpers: equality and inequality of two
// 4-float vectors under the x87's unordered rule, the squared distance in
// the ground plane, and the 304-byte sweep record assignment.
#include "guest/characters/sweep_record.h"
#include "runtime/vavodo.h"

namespace {
// 1 when the four components compare equal in order (+0 equals -0); a
// difference or an unordered pair (a NaN) stops the walk.
bool vectors_equal(uint32_t a, uint32_t b) {
    for (uint32_t i = 0; i < 16; i += 4) {
        if (vavodo_fcom(rdf(a + i), rdf(b + i)) != 0) return false;
    }
    return true;
}
}  // namespace

// ecx vector a; (vector b): eax 1 when all four components are equal; pops 4.
void sub_0007F930() {
    g_eax = vectors_equal(g_ecx, vavodo_arg(0)) ? 1 : 0;
    vavodo_ret(4);
}

// ecx vector a; (vector b): eax 1 when any component differs or is
// unordered, ecx the same answer; pops 4.
void sub_0007F980() {
    g_eax = vectors_equal(g_ecx, vavodo_arg(0)) ? 0 : 1;
    g_ecx = g_eax;
    vavodo_ret(4);
}

// (point a, point b): x87 (b.x - a.x)^2 + (b.y - a.y)^2; the caller pops.
void sub_0007F9E0() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1);
    const double dx = static_cast<double>(rdf(b)) - rdf(a);
    const double dy = static_cast<double>(rdf(b + 4)) - rdf(a + 4);
    vavodo_fpush(dx * dx + dy * dy);
    vavodo_ret();
}

// ecx destination; (source): the 76 dwords in ascending order; eax the
// destination; pops 4.
void sub_0007FEC0() {
    const uint32_t dst = g_ecx, src = vavodo_arg(0);
    uint32_t edx = g_edx;
    for (uint32_t i = 0; i < sweep_record::kBytes; i += 4) {
        edx = rd32(src + i);
        wr32(dst + i, edx);
    }
    g_eax = dst;
    g_ecx = src;
    g_edx = edx;
    vavodo_ret(4);
}
