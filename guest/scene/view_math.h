// Matrix steps the view routines share: 4x4 f32 matrices in guest memory,
// row-major (element (r, c) at +4 (4r + c)), used with row vectors.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace scene {

constexpr uint32_t kOneBits = 0x3F800000;  // 1.0f, an immediate of the guest code

inline uint32_t element(uint32_t matrix, uint32_t row, uint32_t column) {
    return matrix + 4 * (4 * row + column);
}

inline void set_identity(uint32_t matrix) {
    for (uint32_t e = 0; e < 16; e++) wr32(matrix + 4 * e, e % 5 == 0 ? kOneBits : 0);
}

// A float's sign flipped, as fchs does (NaN included).
inline uint32_t negated(uint32_t bits) {
    return bits ^ 0x80000000u;
}

// dst = a x b through the library's product into a 16-byte aligned
// temporary on the guest stack, then copied back, so an operand may be dst.
// eax stays as the product left it.
inline void multiply_into(uint32_t dst, uint32_t a, uint32_t b, uint32_t return_address) {
    const uint32_t mark = g_esp;
    const uint32_t temp = vavodo_locals(64, 16);
    vavodo_call_args(sub_000FF246, return_address, {temp, a, b});
    guest_copy_words(dst, temp, 16);
    vavodo_locals_release(mark);
}

}  // namespace scene
