// Rounding of the co-op damage and health products: (int)(x + 0.5) as the
// co-op rules write it, without the undefined conversion of a NaN or of a
// value beyond the int range (a factor taken from a switch can be anything).
#pragma once
#include <cstdint>
#include <limits>

// v cut toward zero; NaN gives 0, beyond the int range its bound.
inline int32_t coop_trunc_sat(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// x + 0.5 cut toward zero, as coop_trunc_sat.
inline int32_t coop_round_sat(double x) { return coop_trunc_sat(x + 0.5); }
