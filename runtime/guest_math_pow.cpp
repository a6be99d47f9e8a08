// Power, base-10 and base-2 logarithms, powers of two and arc sine: the
// published fdlibm algorithms,
// so that both tiers compute the same bits. Constants are given by their
// IEEE words (high, low), as the algorithms define them.
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "runtime/guest_math.h"

#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace {

constexpr double word_pair(uint32_t high, uint32_t low) {
    return std::bit_cast<double>(static_cast<uint64_t>(high) << 32 | low);
}

int32_t high_word(double x) {
    return static_cast<int32_t>(std::bit_cast<uint64_t>(x) >> 32);
}

uint32_t low_word(double x) {
    return static_cast<uint32_t>(std::bit_cast<uint64_t>(x));
}

double with_high(double x, int32_t high) {
    return std::bit_cast<double>(static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | low_word(x));
}

double with_low_zero(double x) {
    return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & 0xFFFFFFFF00000000ull);
}

// The x87's default NaN (the "indefinite"), for invalid operations.
double indefinite() {
    return std::bit_cast<double>(0xFFF8000000000000ull);
}

// --- natural logarithm (e_log) ---------------------------------------------

constexpr double kLn2Hi = word_pair(0x3FE62E42, 0xFEE00000);
constexpr double kLn2Lo = word_pair(0x3DEA39EF, 0x35793C76);
constexpr double kTwo54 = word_pair(0x43500000, 0x00000000);
constexpr double Lg1 = word_pair(0x3FE55555, 0x55555593);
constexpr double Lg2 = word_pair(0x3FD99999, 0x9997FA04);
constexpr double Lg3 = word_pair(0x3FD24924, 0x94229359);
constexpr double Lg4 = word_pair(0x3FCC71C5, 0x1D8E78AF);
constexpr double Lg5 = word_pair(0x3FC74664, 0x96CB03DE);
constexpr double Lg6 = word_pair(0x3FC39A09, 0xD078C69F);
constexpr double Lg7 = word_pair(0x3FC2F112, 0xDF3E5244);

// The arguments a logarithm answers at once: +-0, negatives, infinities and
// NaNs. Any other x is left normal with its high word in hx (a subnormal
// scaled up by 2^54, counted in k); lx keeps the argument's own low word.
std::optional<double> log_answered(double& x, int32_t& hx, uint32_t& lx, int32_t& k) {
    hx = high_word(x);
    lx = low_word(x);
    k = 0;
    if (hx < 0x00100000) {
        if (((hx & 0x7FFFFFFF) | static_cast<int32_t>(lx)) == 0) return -HUGE_VAL;  // log(+-0)
        if (hx < 0) return indefinite();                                             // log(negative)
        k -= 54;
        x *= kTwo54;  // subnormal: scale up
        hx = high_word(x);
    }
    if (hx >= 0x7FF00000) return x + x;
    return std::nullopt;
}

// e_log's polynomial in z = s^2 for s = f / (2 + f), summed in its order.
double log_series(double s) {
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    return t2 + t1;
}

// For positive normal x (the callers handle the rest).
double log_positive(double x) {
    int32_t hx = high_word(x);
    int32_t k = (hx >> 20) - 1023;
    hx &= 0x000FFFFF;
    const int32_t i = (hx + 0x95F64) & 0x100000;
    x = with_high(x, hx | (i ^ 0x3FF00000));  // normalise x or x/2
    k += i >> 20;
    const double f = x - 1.0;
    const double dk = static_cast<double>(k);
    if ((0x000FFFFF & (2 + hx)) < 3) {  // |f| < 2^-20
        if (f == 0.0) return k == 0 ? 0.0 : dk * kLn2Hi + dk * kLn2Lo;
        const double R = f * f * (0.5 - 0.33333333333333333 * f);
        return k == 0 ? f - R : dk * kLn2Hi - ((R - dk * kLn2Lo) - f);
    }
    const double s = f / (2.0 + f);
    const double R = log_series(s);
    if (((hx - 0x6147A) | (0x6B851 - hx)) > 0) {
        const double hfsq = 0.5 * f * f;
        return k == 0 ? f - (hfsq - s * (hfsq + R)) : dk * kLn2Hi - ((hfsq - (s * (hfsq + R) + dk * kLn2Lo)) - f);
    }
    return k == 0 ? f - s * (f - R) : dk * kLn2Hi - ((s * (f - R) - dk * kLn2Lo) - f);
}

// log(1 + f) - f + f*f/2 for f = x - 1, x normalised as log_positive does
// (the kernel of the base-2 logarithm, which adds the rest in extra precision).
double log1p_kernel(double f) {
    const double s = f / (2.0 + f);
    const double R = log_series(s);
    const double hfsq = 0.5 * f * f;
    return s * (hfsq + R);
}

// --- power (e_pow) ----------------------------------------------------------

constexpr double kBp[] = {1.0, 1.5};
constexpr double kDpH[] = {0.0, word_pair(0x3FE2B803, 0x40000000)};
constexpr double kDpL[] = {0.0, word_pair(0x3E4CFDEB, 0x43CFD006)};
constexpr double kTwo53 = word_pair(0x43400000, 0x00000000);
constexpr double kHuge = 1.0e300;
constexpr double kTiny = 1.0e-300;
constexpr double L1 = word_pair(0x3FE33333, 0x33333303);
constexpr double L2 = word_pair(0x3FDB6DB6, 0xDB6FABFF);
constexpr double L3 = word_pair(0x3FD55555, 0x518F264D);
constexpr double L4 = word_pair(0x3FD17460, 0xA91D4101);
constexpr double L5 = word_pair(0x3FCD864A, 0x93C9DB65);
constexpr double L6 = word_pair(0x3FCA7E28, 0x4A454EEF);
constexpr double P1 = word_pair(0x3FC55555, 0x5555553E);
constexpr double P2 = word_pair(0xBF66C16C, 0x16BEBD93);
constexpr double P3 = word_pair(0x3F11566A, 0xAF25DE2C);
constexpr double P4 = word_pair(0xBEBBBD41, 0xC5D26BF1);
constexpr double P5 = word_pair(0x3E663769, 0x72BEA4D0);
constexpr double kLg2 = word_pair(0x3FE62E42, 0xFEFA39EF);
constexpr double kLg2H = word_pair(0x3FE62E43, 0x00000000);
constexpr double kLg2L = word_pair(0xBE205C61, 0x0CA86C39);
constexpr double kOvt = 8.0085662595372944372e-17;  // -(1024 - log2(overflow + 0.5 ulp))
constexpr double kCp = word_pair(0x3FEEC709, 0xDC3A03FD);    // 2 / (3 ln 2)
constexpr double kCpH = word_pair(0x3FEEC709, 0xE0000000);
constexpr double kCpL = word_pair(0xBE3E2FE0, 0x145B01F5);
constexpr double kIvln2 = word_pair(0x3FF71547, 0x652B82FE);  // 1 / ln 2
constexpr double kIvln2H = word_pair(0x3FF71547, 0x60000000);
constexpr double kIvln2L = word_pair(0x3E54AE0B, 0xF85DDF44);

}  // namespace

double rc_pow(double x, double y) {
    const int32_t hx = high_word(x), hy = high_word(y);
    const uint32_t lx = low_word(x), ly = low_word(y);
    int32_t ix = hx & 0x7FFFFFFF;
    const int32_t iy = hy & 0x7FFFFFFF;

    if ((static_cast<uint32_t>(iy) | ly) == 0) return 1.0;  // x^0 = 1, NaN too
    if (ix > 0x7FF00000 || (ix == 0x7FF00000 && lx != 0) || iy > 0x7FF00000 || (iy == 0x7FF00000 && ly != 0))
        return x + y;

    // For x < 0: 0 when y is not an integer, 1 odd, 2 even.
    int yisint = 0;
    if (hx < 0) {
        if (iy >= 0x43400000) {
            yisint = 2;
        } else if (iy >= 0x3FF00000) {
            const int k = (iy >> 20) - 0x3FF;
            if (k > 20) {
                const uint32_t j = ly >> (52 - k);
                if ((j << (52 - k)) == ly) yisint = 2 - static_cast<int>(j & 1);
            } else if (ly == 0) {
                const uint32_t j = static_cast<uint32_t>(iy) >> (20 - k);
                if ((j << (20 - k)) == static_cast<uint32_t>(iy)) yisint = 2 - static_cast<int>(j & 1);
            }
        }
    }

    if (ly == 0) {
        if (iy == 0x7FF00000) {  // y is +-inf
            if (((ix - 0x3FF00000) | static_cast<int32_t>(lx)) == 0) return indefinite();  // (+-1)^inf
            if (ix >= 0x3FF00000) return hy >= 0 ? y : 0.0;
            return hy < 0 ? -y : 0.0;
        }
        if (iy == 0x3FF00000) return hy < 0 ? 1.0 / x : x;
        if (hy == 0x40000000) return x * x;
        if (hy == 0x3FE00000 && hx >= 0) return std::sqrt(x);
    }

    double ax = std::fabs(x);
    if (lx == 0 && (ix == 0x7FF00000 || ix == 0 || ix == 0x3FF00000)) {  // +-0, +-inf, +-1
        double z = ax;
        if (hy < 0) z = 1.0 / z;
        if (hx < 0) {
            if (((ix - 0x3FF00000) | yisint) == 0) return indefinite();  // (-1)^non-integer
            if (yisint == 1) z = -z;
        }
        return z;
    }

    const int negative = static_cast<int>(static_cast<uint32_t>(hx) >> 31);
    if (negative && yisint == 0) return indefinite();  // (x < 0)^non-integer
    const double s = negative && yisint == 1 ? -1.0 : 1.0;

    double t1, t2;
    if (iy > 0x41E00000) {  // |y| > 2^31
        if (iy > 0x43F00000) {  // |y| > 2^64: must overflow or underflow
            if (ix <= 0x3FEFFFFF) return hy < 0 ? kHuge * kHuge : kTiny * kTiny;
            if (ix >= 0x3FF00000) return hy > 0 ? kHuge * kHuge : kTiny * kTiny;
        }
        if (ix < 0x3FEFFFFF) return hy < 0 ? s * kHuge * kHuge : s * kTiny * kTiny;
        if (ix > 0x3FF00000) return hy > 0 ? s * kHuge * kHuge : s * kTiny * kTiny;
        // |1 - x| <= 2^-20: log(x) by x - x^2/2 + x^3/3 - x^4/4.
        const double t = ax - 1.0;
        const double w = (t * t) * (0.5 - t * (0.3333333333333333333333 - t * 0.25));
        const double u = kIvln2H * t;
        const double v = t * kIvln2L - w * kIvln2;
        t1 = with_low_zero(u + v);
        t2 = v - (t1 - u);
    } else {
        int n = 0;
        if (ix < 0x00100000) {  // subnormal x
            ax *= kTwo53;
            n -= 53;
            ix = high_word(ax);
        }
        n += (ix >> 20) - 0x3FF;
        const int32_t j = ix & 0x000FFFFF;
        int k;
        ix = j | 0x3FF00000;
        if (j <= 0x3988E) {
            k = 0;  // |x| < sqrt(3/2)
        } else if (j < 0xBB67A) {
            k = 1;  // |x| < sqrt(3)
        } else {
            k = 0;
            n += 1;
            ix -= 0x00100000;
        }
        ax = with_high(ax, ix);

        // ss = s_h + s_l = (x - 1) / (x + 1) or (x - 1.5) / (x + 1.5)
        double u = ax - kBp[k];
        double v = 1.0 / (ax + kBp[k]);
        const double ss = u * v;
        const double s_h = with_low_zero(ss);
        double t_h = std::bit_cast<double>(
            static_cast<uint64_t>(static_cast<uint32_t>(((ix >> 1) | 0x20000000) + 0x00080000 + (k << 18))) << 32);
        double t_l = ax - (t_h - kBp[k]);
        const double s_l = v * ((u - s_h * t_h) - s_h * t_l);
        // log(ax)
        double s2 = ss * ss;
        double r = s2 * s2 * (L1 + s2 * (L2 + s2 * (L3 + s2 * (L4 + s2 * (L5 + s2 * L6)))));
        r += s_l * (s_h + ss);
        s2 = s_h * s_h;
        t_h = with_low_zero(3.0 + s2 + r);
        t_l = r - ((t_h - 3.0) - s2);
        u = s_h * t_h;
        v = s_l * t_h + t_l * ss;
        const double p_h = with_low_zero(u + v);
        const double p_l = v - (p_h - u);
        const double z_h = kCpH * p_h;
        const double z_l = kCpL * p_h + p_l * kCp + kDpL[k];
        // log2(ax) = n + dp_h + z_h + z_l
        const double t = static_cast<double>(n);
        t1 = with_low_zero(((z_h + z_l) + kDpH[k]) + t);
        t2 = z_l - (((t1 - t) - kDpH[k]) - z_h);
    }

    // (y1 + y2) * (t1 + t2)
    const double y1 = with_low_zero(y);
    const double p_l = (y - y1) * t1 + y * t2;
    double p_h = y1 * t1;
    double z = p_l + p_h;
    int32_t j = high_word(z);
    const uint32_t i = low_word(z);
    if (j >= 0x40900000) {  // z >= 1024
        if (((j - 0x40900000) | static_cast<int32_t>(i)) != 0) return s * kHuge * kHuge;
        if (p_l + kOvt > z - p_h) return s * kHuge * kHuge;
    } else if ((j & 0x7FFFFFFF) >= 0x4090CC00) {  // z <= -1075
        if ((static_cast<uint32_t>(j) - 0xC090CC00u) != 0 || i != 0) return s * kTiny * kTiny;
        if (p_l <= z - p_h) return s * kTiny * kTiny;
    }

    // 2^(p_h + p_l)
    const int32_t magnitude = j & 0x7FFFFFFF;
    int k = (magnitude >> 20) - 0x3FF;
    int32_t n = 0;
    if (magnitude > 0x3FE00000) {  // |z| > 0.5: n = [z + 0.5]
        n = j + (0x00100000 >> (k + 1));
        k = ((n & 0x7FFFFFFF) >> 20) - 0x3FF;
        const double t = std::bit_cast<double>(static_cast<uint64_t>(static_cast<uint32_t>(n & ~(0x000FFFFF >> k)))
                                               << 32);
        n = ((n & 0x000FFFFF) | 0x00100000) >> (20 - k);
        if (j < 0) n = -n;
        p_h -= t;
    }
    const double t = with_low_zero(p_l + p_h);
    const double u = t * kLg2H;
    const double v = (p_l - (t - p_h)) * kLg2 + t * kLg2L;
    z = u + v;
    const double w = v - (z - u);
    const double tt = z * z;
    const double t1b = z - tt * (P1 + tt * (P2 + tt * (P3 + tt * (P4 + tt * P5))));
    const double r = (z * t1b) / (t1b - 2.0) - (w + z * w);
    z = 1.0 - (r - z);
    j = high_word(z) + static_cast<int32_t>(static_cast<uint32_t>(n) << 20);
    if ((j >> 20) <= 0) z = std::scalbn(z, n);  // subnormal result: one exact scaling and rounding
    else z = with_high(z, j);
    return s * z;
}

double rc_log10(double x) {
    constexpr double kIvln10 = word_pair(0x3FDBCB7B, 0x1526E50E);
    constexpr double kLog10_2Hi = word_pair(0x3FD34413, 0x509F6000);
    constexpr double kLog10_2Lo = word_pair(0x3D59FEF3, 0x11F12B36);
    int32_t hx = 0, k = 0;
    uint32_t lx = 0;
    if (const std::optional<double> answer = log_answered(x, hx, lx, k)) return *answer;
    k += (hx >> 20) - 1023;
    const int32_t i = static_cast<int32_t>((static_cast<uint32_t>(k) & 0x80000000u) >> 31);
    hx = (hx & 0x000FFFFF) | ((0x3FF - i) << 20);
    const double y = static_cast<double>(k + i);
    x = with_high(x, hx);
    const double z = y * kLog10_2Lo + kIvln10 * log_positive(x);
    return z + y * kLog10_2Hi;
}

double rc_log2(double x) {
    constexpr double kIvln2Hi = word_pair(0x3FF71547, 0x65200000);
    constexpr double kIvln2Lo = word_pair(0x3DE705FC, 0x2EEFA200);
    int32_t hx = 0, k = 0;
    uint32_t lx = 0;
    if (const std::optional<double> answer = log_answered(x, hx, lx, k)) return *answer;
    if (hx == 0x3FF00000 && lx == 0) return 0.0;
    k += (hx >> 20) - 1023;
    hx &= 0x000FFFFF;
    const int32_t i = (hx + 0x95F64) & 0x100000;
    x = with_high(x, hx | (i ^ 0x3FF00000));  // normalise x or x/2
    k += i >> 20;
    const double y = static_cast<double>(k);
    const double f = x - 1.0;
    const double hfsq = 0.5 * f * f;
    const double r = log1p_kernel(f);
    // f - hfsq + r split so that hi * kIvln2Hi is exact.
    const double hi = with_low_zero(f - hfsq);
    const double lo = (f - hi) - hfsq + r;
    double val_hi = hi * kIvln2Hi;
    double val_lo = (lo + hi) * kIvln2Lo + lo * kIvln2Hi;
    // k + val_hi + val_lo, keeping what the first sum rounds away.
    const double w = y + val_hi;
    val_lo += (y - w) + val_hi;
    val_hi = w;
    return val_lo + val_hi;
}

double rc_exp2(double x) {
    // The power routine computes 2^x through its exact logarithm of 2; its
    // own cases give infinity, zero and NaN.
    return rc_pow(2.0, x);
}

double rc_asin(double x) {
    if (!(std::fabs(x) <= 1.0)) return std::isnan(x) ? x + x : indefinite();
    return rc_atan2(x, std::sqrt((1.0 - x) * (1.0 + x)));
}
