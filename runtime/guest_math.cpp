#include "runtime/guest_math.h"

#include <cmath>

// Every expression below is written in the order it must be evaluated, and
// each operation must round on its own: the build forbids fused multiply-add
// contraction, and clang is told so here too in case the file is built
// without the project's flags.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace {

// Kernel polynomials (fdlibm): sin(x) ~ x + S1 x^3 + ... + S6 x^13 and
// cos(x) ~ 1 - x^2/2 + C1 x^4 + ... + C6 x^14 on [-pi/4, pi/4].
constexpr double S1 = -0x1.5555555555549p-3;  // -1.66666666666666324348e-01
constexpr double S2 = 0x1.111111110f8a6p-7;   //  8.33333333332248946124e-03
constexpr double S3 = -0x1.a01a019c161d5p-13; // -1.98412698298579493134e-04
constexpr double S4 = 0x1.71de357b1fe7dp-19;  //  2.75573137070700676789e-06
constexpr double S5 = -0x1.ae5e68a2b9cebp-26; // -2.50507602534068634195e-08
constexpr double S6 = 0x1.5d93a5acfd57cp-33;  //  1.58969099521155010221e-10

constexpr double C1 = 0x1.555555555554cp-5;   //  4.16666666666666019037e-02
constexpr double C2 = -0x1.6c16c16c15177p-10; // -1.38888888888741095749e-03
constexpr double C3 = 0x1.a01a019cb1590p-16;  //  2.48015872894767294178e-05
constexpr double C4 = -0x1.27e4f809c52adp-22; // -2.75573143513906633035e-07
constexpr double C5 = 0x1.1ee9ebdb4b1c4p-29;  //  2.08757232129817482790e-09
constexpr double C6 = -0x1.8fae9be8838d4p-37; // -1.13596475577881948265e-11

// Reduction by pi/2: 2/pi, and pi/2 in three pieces of at most 33 bits plus
// a tail (n * piece is exact for the n that occur below 1e6).
constexpr double kInvPio2 = 0.6366197723675814;
constexpr double kToInt = 6755399441055744.0; // 1.5 * 2^52
constexpr double kPio2_1 = 1.5707963267341256;
constexpr double kPio2_2 = 6.077100506303966e-11;
constexpr double kPio2_3 = 2.0222662487111665e-21;
constexpr double kPio2_3t = 8.4784276603689e-32;

constexpr double kPio4 = 0.7853981633974483;
constexpr double kLibraryFrom = 1000000.0;

constexpr double kPi = 3.141592653589793;
constexpr double kPio2 = 1.5707963267948966;
// The arc tangent's own constants, as the guest helpers had them (pi/6 is
// one unit in the last place below the nearest double).
constexpr double kTanPio12 = 0.2679491924311227;
constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kPio6 = 0.5235987755982988;
constexpr double kAtanLibraryFrom = 1e300;

// atan(u) = u - u^3/3 + u^5/5 - ... + u^29/29 (15 terms), Horner's rule in
// u^2 from the highest term down.
constexpr double kAtanTerms[15] = {
    1.0 / 29, -1.0 / 27, 1.0 / 25, -1.0 / 23, 1.0 / 21, -1.0 / 19, 1.0 / 17, -1.0 / 15,
    1.0 / 13, -1.0 / 11, 1.0 / 9,  -1.0 / 7,  1.0 / 5,  -1.0 / 3,  1.0,
};

double atan_series(double u) {
    double z = u * u;
    double s = kAtanTerms[0];
    for (int k = 1; k < 15; ++k) s = s * z + kAtanTerms[k];
    return u * s;
}

// atan(u) for u >= 0.
double atan_nonneg(double u) {
    if (u >= kAtanLibraryFrom) return std::atan(u);
    bool inverted = u > 1.0;
    if (inverted) u = 1.0 / u;
    double t;
    if (u > kTanPio12) {
        // atan(u) = pi/6 + atan((u*sqrt3 - 1) / (sqrt3 + u))
        double v = (u * kSqrt3 - 1.0) / (kSqrt3 + u);
        t = atan_series(v) + kPio6;
    } else {
        t = atan_series(u);
    }
    return inverted ? kPio2 - t : t;
}

} // namespace

double rc_ksin(double x, double y) {
    double z = x * x;
    double w = z * z;
    double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
    double v = z * x;
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

double rc_kcos(double x, double y) {
    double z = x * x;
    double w = z * z;
    double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    double hz = 0.5 * z;
    w = 1.0 - hz;
    return w + (((1.0 - w) - hz) + (z * r - x * y));
}

int rc_reduce_pio2(double x, double* r, double* e) {
    double fn = (x * kInvPio2 + kToInt) - kToInt;
    int n = static_cast<int>(fn);
    double r0 = (x - fn * kPio2_1) - fn * kPio2_2;
    double c = fn * kPio2_3;
    double rc = r0 - c;
    double d = fn * kPio2_3t - ((r0 - rc) - c);
    double hi = rc - d;
    *r = hi;
    *e = (rc - hi) - d;
    return n;
}

double rc_sin(double x) {
    double ax = std::fabs(x);
    if (!(ax < kLibraryFrom)) return std::sin(x); // also infinities and NaN
    if (ax < kPio4) return rc_ksin(x, 0.0);
    double r, e;
    switch (rc_reduce_pio2(x, &r, &e) & 3) {
    case 0: return rc_ksin(r, e);
    case 1: return rc_kcos(r, e);
    case 2: return -rc_ksin(r, e);
    default: return -rc_kcos(r, e);
    }
}

double rc_cos(double x) {
    double ax = std::fabs(x);
    if (!(ax < kLibraryFrom)) return std::cos(x);
    if (ax < kPio4) return rc_kcos(x, 0.0);
    double r, e;
    switch (rc_reduce_pio2(x, &r, &e) & 3) {
    case 0: return rc_kcos(r, e);
    case 1: return -rc_ksin(r, e);
    case 2: return -rc_kcos(r, e);
    default: return rc_ksin(r, e);
    }
}

double rc_tan(double x) {
    double ax = std::fabs(x);
    if (!(ax < kLibraryFrom)) return std::tan(x);
    if (ax < kPio4) return rc_ksin(x, 0.0) / rc_kcos(x, 0.0);
    double r, e;
    if ((rc_reduce_pio2(x, &r, &e) & 1) == 0) return rc_ksin(r, e) / rc_kcos(r, e);
    return -rc_kcos(r, e) / rc_ksin(r, e);
}

float rc_sinf(float x) {
    return static_cast<float>(rc_sin(static_cast<double>(x)));
}

float rc_cosf(float x) {
    return static_cast<float>(rc_cos(static_cast<double>(x)));
}

double rc_atan2(double y, double x) {
    double ax = std::fabs(x), ay = std::fabs(y);
    // NaN fails both comparisons and goes to the library too.
    if (!(ax < kAtanLibraryFrom && ay < kAtanLibraryFrom) || (x == 0.0 && y == 0.0)) return std::atan2(y, x);
    if (x == 0.0) return y < 0.0 ? -kPio2 : kPio2;
    double angle;
    if (ax < ay) {
        angle = kPio2 - atan_nonneg(std::fabs(x / y));
        if (x < 0.0) angle = kPi - angle;
    } else {
        angle = atan_nonneg(std::fabs(y / x));
        if (x < 0.0) angle = kPi - angle;
    }
    return std::copysign(angle, y);
}

double rc_acos(double x) {
    if (!(std::fabs(x) <= 1.0)) return std::acos(x); // |x| > 1 or NaN
    return rc_atan2(std::sqrt((1.0 - x) * (1.0 + x)), x);
}
