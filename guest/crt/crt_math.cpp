// The runtime's math on the x87 stack. acos and asin replace the top; pow
// replaces the two top values (st1 the base, st0 the exponent, the order
// its callers load them) by one. floor (one double) and fmod (two doubles)
// take cdecl stack arguments, as the toolchain's library defines them, and
// return one push.
#include <bit>
#include <cmath>

#include "runtime/vavodo.h"

namespace {

// Operations that are not defined give the x87's default NaN on both tiers
// (host libraries differ in the sign of their NaN).
double settle_nan(double result, double a, double b) {
    if (!std::isnan(result) || std::isnan(a) || std::isnan(b)) return result;
    return std::bit_cast<double>(0xFFF8000000000000ull);
}

double stack_double(uint32_t k) {
    return std::bit_cast<double>(static_cast<uint64_t>(vavodo_arg(k)) | static_cast<uint64_t>(vavodo_arg(k + 1)) << 32);
}

}  // namespace

// acos of the top, in radians.
void sub_000FF834() {
    const double x = vavodo_st(0);
    vavodo_st(0) = settle_nan(rc_acos(x), x, x);
    vavodo_ret();
}

// asin of the top, in radians.
void sub_000FF698() {
    vavodo_st(0) = rc_asin(vavodo_st(0));
    vavodo_ret();
}

// pow: st1 ^ st0, popping one.
void sub_001002D4() {
    const double exponent = vavodo_fpop();
    vavodo_st(0) = rc_pow(vavodo_st(0), exponent);
    vavodo_ret();
}

// floor (x): exact.
void sub_0010004F() {
    vavodo_fpush(std::floor(stack_double(0)));
    vavodo_ret();
}

// fmod (x, y): exact; y = 0 gives NaN.
void sub_0010000A() {
    const double x = stack_double(0), y = stack_double(2);
    vavodo_fpush(settle_nan(std::fmod(x, y), x, y));
    vavodo_ret();
}
