// The guest x87 register stack: the pushes, pops and slot reads that stubs,
// checked calls and translated code share.
#pragma once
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
