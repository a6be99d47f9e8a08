// The model's bounding box placed in the world and its bounding radius,
// each with a default box while the model's box is still unset.
#include <cmath>
#include <cstdint>

#include "guest/anim/draw_library.h"
#include "guest/anim/model_layout.h"
#include "runtime/vavodo.h"

using namespace anim;

namespace {
constexpr uint32_t kDefaultHalf = 0x170764;  // K: half-width and default radius
constexpr uint32_t kUnsetX = 0x170768;       // the minimum's x of an unset box, for the radius
constexpr uint32_t kRadiusFactor = 0x18AC34;
}  // namespace

// ecx node; (min out, max out, offset or 0): the box at the offset point or
// the node position; eax = min out, edx = max out; pops 12.
void sub_000262B0() {
    const uint32_t self = g_ecx, lo = vavodo_arg(0), hi = vavodo_arg(1), offset = vavodo_arg(2);
    const uint32_t m = rd32(self + node::kModel);
    guest_copy_words(lo, m + model::kBoundsMin, 4);
    guest_copy_words(hi, m + model::kBoundsMax, 4);
    if (rd32(lo) == model::kFltMax) {
        const float k = rdf(kDefaultHalf);
        put_vec4(lo, -k, -k, 0.0f, 1.0f);
        put_vec4(hi, k, k, k + k, 1.0f);
    }
    const uint32_t by = offset != 0 ? offset : self + node::kPosition;
    for (uint32_t i = 0; i < 4; i++) {
        wrf(lo + 4 * i, rdf(lo + 4 * i) + rdf(by + 4 * i));
        wrf(hi + 4 * i, rdf(hi + 4 * i) + rdf(by + 4 * i));
    }
    g_eax = lo;
    g_edx = hi;
    vavodo_ret(12);
}

// ecx node: the bounding radius on the x87 stack; pops 0.
void sub_000263F0() {
    const uint32_t m = rd32(g_ecx + node::kModel);
    const uint32_t lo = m + model::kBoundsMin, hi = m + model::kBoundsMax;
    if (rdf(lo) == rdf(kUnsetX)) {
        vavodo_fpush(rdf(kDefaultHalf));
    } else {
        double s = 0;
        for (uint32_t i = 0; i < 3; i++) {
            const double d = double(rdf(lo + 4 * i)) - rdf(hi + 4 * i);
            s += d * d;
        }
        vavodo_fpush(double(rdf(kRadiusFactor)) * vavodo_f32(std::sqrt(s)));
    }
    vavodo_ret();
}
