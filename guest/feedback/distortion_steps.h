// Steps the distortion routines share: the patch's combined matrix, a point
// through the library's transform, the runtime's truncating conversion, and
// the grid check that keeps a patch inside the drawer's vertex buffer.
#pragma once
#include <cstdint>

#include "guest/feedback/distortion.h"
#include "runtime/vavodo.h"

namespace feedback {

constexpr uint32_t kOneBits = 0x3F800000;  // 1.0f, an immediate of the guest code

// dst (64 bytes) = the patch matrix x the view's screen matrix, through the
// library's product into a 16-byte aligned temporary, copied back.
inline void combined_matrix(uint32_t dst, uint32_t patch, uint32_t view, uint32_t ra_view, uint32_t ra_product) {
    g_ecx = view;
    vavodo_call(sub_0004EB20, ra_view);
    const uint32_t screen = g_eax;
    for (uint32_t i = 0; i < 16; i++) wr32(dst + 4 * i, rd32(screen + 4 * i));
    const uint32_t mark = g_esp;
    const uint32_t product = vavodo_locals(64, 16);
    vavodo_call_args(sub_000FF246, ra_product, {product, patch + DistortionPatch::kMatrix, dst});
    for (uint32_t i = 0; i < 16; i++) wr32(dst + 4 * i, rd32(product + 4 * i));
    vavodo_locals_release(mark);
}

// The row vector at `point` times `matrix`, into `out` (16 bytes each).
inline void transform(uint32_t out, uint32_t point, uint32_t matrix, uint32_t ra) {
    vavodo_call_args(sub_000FF200, ra, {out, point, matrix});
}

// The runtime's conversion toward zero; the low 32 bits of its result.
inline int32_t truncated(double value, uint32_t ra) {
    vavodo_fpush(value);
    vavodo_call(sub_000FF7BC, ra);
    return static_cast<int32_t>(g_eax);
}

// A count the code converts as unsigned: the image's 2^32 added when it is
// negative as a signed number.
inline double unsigned_count(int32_t count, uint32_t two_to_32) {
    double value = count;
    if (count < 0) value += rdf(two_to_32);
    return value;
}

// False, with one report, for a patch whose strip would not fit the buffer.
inline bool patch_fits(int32_t columns, int32_t rows) {
    if (DistortionGrid::fits(columns, rows)) return true;
    VAVODO_LOG_ONCE("[DISTORT] patch %ux%u outside the grid\n", static_cast<uint32_t>(columns),
                    static_cast<uint32_t>(rows));
    return false;
}

}  // namespace feedback
