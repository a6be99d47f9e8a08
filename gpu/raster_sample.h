// The per-sample tail every software primitive shares (triangles, lines and
// points): the stencil and depth tests, the pixel colour, the alpha test,
// the depth write and the colour write, in that order, so that each kind of
// primitive obeys the same states.
#pragma once
#include <cstddef>
#include <cstdint>

#include "gpu/sw3d.h"

// The outcomes each comparison function passes: bit 0 less, bit 1 equal,
// bit 2 greater, bit 3 unordered (a not-a-number side). Never, less, equal,
// less or equal, greater, not equal (unordered too), greater or equal, then
// always.
inline constexpr uint8_t kSwPasses[16] = {0, 1, 2, 3, 4, 13, 6, 15, 15, 15, 15, 15, 15, 15, 15, 15};

// Without a branch per function: the pixel loops call it for every pixel.
inline bool sw_compare(uint32_t func, float a, float b) {
    const bool less = a < b, equal = a == b, greater = a > b;
    const uint32_t outcome = less | equal << 1 | greater << 2 | !(less | equal | greater) << 3;
    return (kSwPasses[func & 0xF] & outcome) != 0;
}

inline uint8_t sw_stencil_op(uint32_t op, uint8_t s) {
    switch (op) {
        case 0: return 0;
        case 0x150A: return static_cast<uint8_t>(~s);
        case 0x1E01: return static_cast<uint8_t>(s_3d.stencil_ref);
        case 0x1E02: return s == 255 ? 255 : static_cast<uint8_t>(s + 1);
        case 0x1E03: return s == 0 ? 0 : static_cast<uint8_t>(s - 1);
        case 0x8507: return static_cast<uint8_t>(s + 1);
        case 0x8508: return static_cast<uint8_t>(s - 1);
        default: return s;
    }
}

inline bool sw_stencil_keeps(uint32_t op) {
    return !(op == 0 || op == 0x150A || op == 0x1E01 || op == 0x1E02 || op == 0x1E03 || op == 0x8507 || op == 0x8508);
}

inline void sw_apply_stencil(uint8_t* sp, uint32_t op) {
    if (sw_stencil_keeps(op)) return;
    const uint8_t s = *sp, r = sw_stencil_op(op, s);
    const uint8_t m = static_cast<uint8_t>(s_3d.stencil_write_mask);
    *sp = static_cast<uint8_t>(((r ^ s) & m) ^ s);
}

// For each stencil byte under the current function, reference, masks and
// failure operation: whether a sample on it can change anything. It cannot
// when it fails the test and the failure operation leaves the byte as it is
// (keeps it, or writes the same bits where the write mask lets it).
struct sw_stencil_table {
    bool live[256];
};
// Fills `t` and returns true when a sample on some byte changes nothing
// (then such a sample can be dropped on its byte alone); false otherwise.
inline bool sw_stencil_table_make(sw_stencil_table* t) {
    const uint32_t m = s_3d.stencil_func_mask, op = s_3d.stencil_fail;
    const uint8_t wm = static_cast<uint8_t>(s_3d.stencil_write_mask);
    bool any = false;
    for (uint32_t s = 0; s < 256; s++) {
        const uint8_t b = static_cast<uint8_t>(s);
        const bool changes = !sw_stencil_keeps(op) && ((sw_stencil_op(op, b) ^ b) & wm) != 0;
        t->live[s] = changes || sw_compare(s_3d.stencil_func, float(s_3d.stencil_ref & m), float(s & m));
        any = any || !t->live[s];
    }
    return any;
}

// Whether a sample of `colour` passes the alpha test.
inline bool sw_alpha_passes(const float colour[4]) {
    if (!s_3d.alpha_test) return true;
    const uint32_t a8 = static_cast<uint32_t>(static_cast<int32_t>(colour[3] * 255.0f + 0.5f));
    return sw_compare(s_3d.alpha_func, float(a8), float(s_3d.alpha_ref));
}

// One sample of depth zv at place `at` of the depth and
// stencil buffers (read only with `ztest` or `stest`). Once the stencil and
// depth tests pass, `shade(colour)` gives the pixel colour (false drops the
// sample); a sample past the alpha test is written by `write(colour)`.
// `single` is true on the render thread's one-band road, which keeps the
// statistics. True when the sample passed every test: a sample a
// visibility test counts.
template <class Shade, class Write>
[[gnu::always_inline]] inline bool sw_sample_shaded(float zv, size_t at, bool ztest, bool stest, bool single,
                                                    Shade&& shade, Write&& write) {
    if (stest) {
        uint8_t* sp = &s_sbuf[at];
        const uint32_t m = s_3d.stencil_func_mask;
        if (!sw_compare(s_3d.stencil_func, float(s_3d.stencil_ref & m), float(*sp & m))) {
            sw_apply_stencil(sp, s_3d.stencil_fail);
            return false;
        }
        if (ztest && !sw_compare(s_3d.depth_func, zv, s_zbuf[at])) {
            sw_apply_stencil(sp, s_3d.stencil_zfail);
            return false;
        }
        sw_apply_stencil(sp, s_3d.stencil_zpass);
    } else if (ztest && !sw_compare(s_3d.depth_func, zv, s_zbuf[at])) {
        return false;
    }
    float colour[4];
    if (!shade(colour)) return false;
    if (single) s_st_shaded++;
    if (!sw_alpha_passes(colour)) return false;
    if (ztest && s_3d.depth_write) s_zbuf[at] = zv;
    if (s_3d.color_mask) {
        write(colour);
        if (single) s_3d.pixels_written++;
    }
    return true;
}

// sw_sample_shaded at pixel (px, py) with the pipeline's colour: `inputs(in)` fills the
// pixel input (all zeros before; false drops the sample), sw3d_combine
// colours it and put_pixel3d writes it.
template <class Inputs>
[[gnu::always_inline]] inline bool sw_sample(uint32_t size, int px, int py, float zv, size_t at, bool ztest, bool stest,
                                             bool single, Inputs&& inputs) {
    return sw_sample_shaded(
        zv, at, ztest, stest, single,
        [&](float colour[4]) {
            float in[SW_PIX_FLOATS] = {};
            if (!inputs(in)) return false;
            sw3d_combine(in, colour);
            return true;
        },
        [&](const float colour[4]) { put_pixel3d(size, px, py, colour, single); });
}
