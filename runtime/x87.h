// The guest x87 unit: the register stack (pushes, pops and slot reads that
// stubs, checked calls and translated code share), comparisons and the
// status-word image, integer conversions under the rounding field of the
// control word, and the rounding point to single precision.
//
// Rules: x87 values are doubles and stay doubles whatever the precision
// field (bits 8-9) says; the host floating-point environment is never
// changed, the four rounding modes are implemented in code; a guest double
// is never turned into an integer by a C++ cast (undefined out of range).
#pragma once
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "runtime/guest_context.h"

// A push makes the top (top - 1) & 7 and stores there.
inline void vavodo_fpush(double value) {
    g_fp_top = (g_fp_top - 1) & 7;
    g_fp_stack[g_fp_top] = value;
}

inline double vavodo_fpop() {
    double value = g_fp_stack[g_fp_top & 7];
    g_fp_top = (g_fp_top + 1) & 7;
    return value;
}

// ST(i): the slot i places below the top.
inline double& vavodo_st(uint32_t i) {
    return g_fp_stack[(g_fp_top + i) & 7];
}

// fxch st(i).
inline void vavodo_fxch(uint32_t i) {
    double t = vavodo_st(0);
    vavodo_st(0) = vavodo_st(i);
    vavodo_st(i) = t;
}

// Compares a with b as fcom does: sets g_fp_cmp (-1 less, 0 equal, 1
// greater, 2 unordered) and the condition bits g_fp_cc (0x100, 0x4000, 0,
// 0x4500), and returns g_fp_cmp. +0 equals -0; a NaN is unordered, so it
// fails every less, greater and equal test.
inline int32_t vavodo_fcom(double a, double b) {
    int32_t cmp;
    uint32_t cc;
    if (a < b) {
        cmp = -1;
        cc = 0x100;
    } else if (a > b) {
        cmp = 1;
        cc = 0;
    } else if (a == b) {
        cmp = 0;
        cc = 0x4000;
    } else {
        cmp = 2;
        cc = 0x4500;
    }
    g_fp_cmp = cmp;
    g_fp_cc = cc;
    return cmp;
}

// The 16-bit status-word image fnstsw stores: condition bits and the top.
inline uint16_t vavodo_fstsw() {
    return static_cast<uint16_t>(g_fp_cc | ((g_fp_top & 7) << 11));
}

// Rounding field of the control word: 0 nearest-even, 1 down, 2 up, 3 toward zero.
inline uint32_t vavodo_fp_rounding() {
    return (g_fp_control_word >> 10) & 3;
}

// x rounded to the nearest integer value, ties to even, for |x| < 2^52; a
// zero result keeps the sign of x. Added to 2^52, |x| keeps no fraction bits,
// so the host's own rounding (to nearest even: its environment is never
// changed) rounds it there, and taking 2^52 away again is exact. No branch:
// sample conversions meet halves and fractions in no order a predictor learns.
static_assert(FLT_EVAL_METHOD == 0, "host doubles must round as doubles");
inline double vavodo_round_nearest_even(double x) {
    constexpr double kNoFraction = 4503599627370496.0;  // 2^52
    return std::copysign((std::fabs(x) + kNoFraction) - kNoFraction, x);
}

// frndint: x rounded to an integer value under the rounding field. NaN,
// infinities and values already integral come back unchanged; a zero result
// keeps the sign of x.
inline double vavodo_frndint(double x) {
    if (!(std::fabs(x) < 4503599627370496.0)) return x;  // 2^52 and up are integral; NaN
    double r;
    switch (vavodo_fp_rounding()) {
    case 1: r = std::floor(x); break;
    case 2: r = std::ceil(x); break;
    case 3: r = std::trunc(x); break;
    default: return vavodo_round_nearest_even(x);
    }
    return r == 0.0 ? std::copysign(0.0, x) : r;
}

// fist/fistp under the rounding field. Out of range, NaN and infinities give
// the integer indefinite (the lowest value of the width).
inline int16_t vavodo_fist16(double x) {
    double r = vavodo_frndint(x);
    if (!(r >= -32768.0 && r < 32768.0)) return INT16_MIN;
    return static_cast<int16_t>(r);
}
inline int32_t vavodo_fist32(double x) {
    double r = vavodo_frndint(x);
    if (!(r >= -2147483648.0 && r < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}
inline int64_t vavodo_fist64(double x) {
    double r = vavodo_frndint(x);
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) return INT64_MIN;
    return static_cast<int64_t>(r);
}

// The rounding point to single precision (ties to even), where the guest
// stores an x87 value to a 32-bit float. Named so that every rounding point
// of a formula shows in the code in the formula's order.
inline float vavodo_f32(double x) {
    return static_cast<float>(x);
}
