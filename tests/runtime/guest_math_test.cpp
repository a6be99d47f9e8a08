// The guest math helpers: which path each argument takes, the C library
// outside the helpers' ranges, exact values, and accuracy against long double
// references.
//
// Accuracy bounds. The helpers are fixed bit for bit by their algorithm, not
// by accuracy, and the algorithm is not within 1 ulp everywhere. The bounds
// below are what it reaches (in brackets the worst seen over tens of
// millions of random arguments per function), each with a margin:
// - sine and cosine below pi/4 (the kernels alone): 1 ulp [0.75];
// - sine and cosine after the reduction by pi/2: 2 ulps [1.51]. The
//   reduction keeps no low part of (x - n*pio2_1) - n*pio2_2, so r + e can be
//   off by half an ulp of r, and the kernels carry that into the result;
// - tangent: 3.5 ulps [2.88], the quotient of two kernels;
// - atan2: 5 ulps [4.26]. For ratios just above tan(pi/12) the pi/6 step
//   cancels about half of pi/6, whose constant (0.5235987755982988) is itself
//   one ulp below the nearest double;
// - acos: 6 ulps [4.94], the same step after the square root's roundings.
//
// The references. glibc's long double functions are accurate everywhere in
// range, but mingw's are not: its sinl, cosl and tanl use the x87
// instructions, whose own reduction by pi/2 is off by many double ulps for
// large arguments and near multiples of pi/2 (sinl(355) by about 130), and
// its acosl loses digits near |x| = 1 (thousands of ulps at 0.99999999999).
// So the reference reduces by pi/2 itself in long double (pi/2 to 128 bits in
// four pieces) and calls sinl, cosl and tanl only on the reduced argument,
// and the arc cosine reference is atan2l(sqrtl((1 - x)(1 + x)), x) in long
// double. The same references serve both platforms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <limits>
#include <string>

#include "runtime/guest_math.h"

namespace VAVODO_TEST_FILE {

constexpr double kPi = 3.141592653589793;
constexpr double kPio2 = 1.5707963267948966;
constexpr double kPio4 = 0.7853981633974483;
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

uint64_t bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Hides a value from the compiler, so that the C library is called at run
// time instead of being folded into a constant.
double opaque(double x) {
    volatile double v = x;
    return v;
}

// splitmix64: the same sequence on every platform.
struct Sequence {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi).
    double uniform(double lo, double hi) { return lo + (hi - lo) * (static_cast<double>(next() >> 11) * 0x1p-53); }
};

// |got - ref| in units of the last place of a double of ref's magnitude.
double ulp_error(double got, long double ref) {
    if (std::isnan(got) || std::isnan(ref)) return std::numeric_limits<double>::infinity();
    int e;
    std::frexp(ref, &e);
    long double ulp = std::ldexp(1.0L, std::max(e - 53, -1074));
    return static_cast<double>(std::fabs(static_cast<long double>(got) - ref) / ulp);
}

// x - n*pi/2 in long double, for |x| < 2^20. pi/2 comes in four pieces of
// 32 bits, so every n * piece is exact and the differences lose nothing that
// matters at double precision.
long double ref_reduce_by(double x, long long n) {
    long double fn = static_cast<long double>(n);
    return (((x - fn * 0xc90fdaa2p-31L) - fn * 0x85a308d3p-65L) - fn * 0x98cc5170p-100L) - fn * 0xdc1cd129p-135L;
}

// The same with n the nearest integer to x * 2/pi.
long double ref_reduce(double x, long long* n) {
    const long double two_over_pi = 0.636619772367581343075535053490057448L;
    *n = static_cast<long long>(std::nearbyint(static_cast<long double>(x) * two_over_pi));
    return ref_reduce_by(x, *n);
}

long double ref_sin(double x) {
    long long n;
    long double r = ref_reduce(x, &n);
    switch (n & 3) {
    case 0: return std::sin(r);
    case 1: return std::cos(r);
    case 2: return -std::sin(r);
    default: return -std::cos(r);
    }
}

long double ref_cos(double x) {
    long long n;
    long double r = ref_reduce(x, &n);
    switch (n & 3) {
    case 0: return std::cos(r);
    case 1: return -std::sin(r);
    case 2: return -std::cos(r);
    default: return std::sin(r);
    }
}

long double ref_tan(double x) {
    long long n;
    long double r = ref_reduce(x, &n);
    return (n & 1) ? -1.0L / std::tan(r) : std::tan(r);
}

long double ref_atan2(double y, double x) {
    return std::atan2(static_cast<long double>(y), static_cast<long double>(x));
}

long double ref_acos(double x) {
    long double lx = x;
    return std::atan2(std::sqrt((1.0L - lx) * (1.0L + lx)), lx);
}

// Sine, cosine and tangent from the kernels by quadrant, as the helpers
// combine them after the reduction.
struct Composed {
    double sin, cos, tan;
};

Composed composed(double x) {
    double r, e;
    int q = rc_reduce_pio2(x, &r, &e) & 3;
    double s = rc_ksin(r, e), c = rc_kcos(r, e);
    switch (q) {
    case 0: return {s, c, s / c};
    case 1: return {c, -s, -c / s};
    case 2: return {-s, -c, s / c};
    default: return {-c, s, -c / s};
    }
}

TEST(GuestMath, BelowQuarterPiTheKernelsRunWithoutReduction) {
    for (double x : {0.5, -0.3, 1e-9, -1e-300, 0.7853981633974482, -0.7853981633974482}) {
        EXPECT_EQ(bits(rc_sin(x)), bits(rc_ksin(x, 0.0))) << x;
        EXPECT_EQ(bits(rc_cos(x)), bits(rc_kcos(x, 0.0))) << x;
        EXPECT_EQ(bits(rc_tan(x)), bits(rc_ksin(x, 0.0) / rc_kcos(x, 0.0))) << x;
    }
    EXPECT_EQ(bits(rc_sin(0.0)), bits(0.0));
    EXPECT_EQ(bits(rc_sin(-0.0)), bits(-0.0));
    EXPECT_EQ(bits(rc_tan(-0.0)), bits(-0.0));
    EXPECT_EQ(rc_cos(0.0), 1.0);
    EXPECT_EQ(rc_cos(-0.0), 1.0);
}

TEST(GuestMath, FromQuarterPiTheReducedArgumentGoesThroughItsQuadrant) {
    // pi/4 itself and just above it are reduced (with n = 0), as is anything
    // below 1e6.
    const double args[] = {kPio4, -kPio4, std::nextafter(kPio4, 1.0), 1.0, -1.0, 2.0, 3.0, 4.5, -4.5, 100.0,
                           123456.789, -999999.5, std::nextafter(1e6, 0.0), -std::nextafter(1e6, 0.0)};
    for (double x : args) {
        Composed want = composed(x);
        EXPECT_EQ(bits(rc_sin(x)), bits(want.sin)) << x;
        EXPECT_EQ(bits(rc_cos(x)), bits(want.cos)) << x;
        EXPECT_EQ(bits(rc_tan(x)), bits(want.tan)) << x;
    }
    double r, e;
    EXPECT_EQ(rc_reduce_pio2(kPio4, &r, &e), 0);
    EXPECT_EQ(rc_reduce_pio2(-4.5, &r, &e) & 3, 1);
    // Every quadrant, from both sides of zero.
    for (int q = -8; q < 8; ++q) {
        double x = q * kPio2 + 0.3;
        EXPECT_EQ(rc_reduce_pio2(x, &r, &e), q) << x;
    }
}

TEST(GuestMath, TangentOfOneIsTheOddQuadrantQuotient) {
    double r, e;
    ASSERT_EQ(rc_reduce_pio2(1.0, &r, &e), 1);
    EXPECT_EQ(bits(rc_tan(1.0)), bits(-rc_kcos(r, e) / rc_ksin(r, e)));
    EXPECT_LE(ulp_error(rc_tan(1.0), ref_tan(1.0)), 3.5);
}

TEST(GuestMath, ReductionLeavesAQuarterTurnAndASmallLowPart) {
    Sequence seq{1};
    for (int i = 0; i < 4000; ++i) {
        double x = seq.uniform(-1e6, 1e6);
        if (std::fabs(x) < kPio4) continue;
        double r, e;
        int n = rc_reduce_pio2(x, &r, &e);
        long long ref_n;
        ref_reduce(x, &ref_n);
        EXPECT_LE(std::llabs(n - ref_n), 1) << x; // they may round a half differently
        long double ref_r = ref_reduce_by(x, n);
        EXPECT_LE(std::fabs(r), kPio4 * (1 + 0x1p-40)) << x;
        double ulp_r = std::ldexp(1.0, std::ilogb(r) - 52);
        EXPECT_LE(std::fabs(e), ulp_r) << x;
        EXPECT_LE(std::fabs(static_cast<long double>(r) + e - ref_r), ulp_r) << x;
    }
}

TEST(GuestMath, OutsideTheRangeTheCLibraryAnswers) {
    const double args[] = {1e6,   -1e6,  std::nextafter(1e6, kInf), 1e6 + 0.5, 1e7 + 0.25, 12345678.9, 1e22,
                           1e300, -1e300, std::numeric_limits<double>::max(), kInf, -kInf, kNaN, -kNaN};
    for (double x : args) {
        EXPECT_EQ(bits(rc_sin(x)), bits(std::sin(opaque(x)))) << x;
        EXPECT_EQ(bits(rc_cos(x)), bits(std::cos(opaque(x)))) << x;
        EXPECT_EQ(bits(rc_tan(x)), bits(std::tan(opaque(x)))) << x;
    }
    EXPECT_TRUE(std::isnan(rc_sin(kNaN)));
    EXPECT_TRUE(std::isnan(rc_cos(kInf)));
}

// Values worked out step by step from the algorithm in IEEE double
// arithmetic, independently of this implementation. A change in any constant
// or in the order of an operation shows here.
TEST(GuestMath, ExactValues) {
    struct Trig {
        double x;
        uint64_t sin, cos, tan;
    };
    const Trig trig[] = {
        {0x1.0000000000000p-1, 0x3fdeaee8744b05f0ull, 0x3fec1528065b7d50ull, 0x3fe17b4f5bf3474aull},   // 0.5
        {-0x1.3333333333333p-2, 0xbfd2e9cd95baba33ull, 0x3fee921dd42f09baull, 0xbfd3cc2a44e29997ull},  // -0.3
        {0x1.12e0be826d695p-30, 0x3e112e0be826d695ull, 0x3ff0000000000000ull, 0x3e112e0be826d695ull},  // 1e-9
        {0x1.921fb54442d17p-1, 0x3fe6a09e667f3bccull, 0x3fe6a09e667f3bceull, 0x3feffffffffffffdull},   // below pi/4
        {0x1.921fb54442d18p-1, 0x3fe6a09e667f3bccull, 0x3fe6a09e667f3bcdull, 0x3fefffffffffffffull},   // pi/4
        {-0x1.921fb54442d18p-1, 0xbfe6a09e667f3bccull, 0x3fe6a09e667f3bcdull, 0xbfefffffffffffffull},  // -pi/4
        {0x1.0000000000000p+0, 0x3feaed548f090ceeull, 0x3fe14a280fb5068cull, 0x3ff8eb245cbee3a5ull},   // 1
        {-0x1.0000000000000p+0, 0xbfeaed548f090ceeull, 0x3fe14a280fb5068cull, 0xbff8eb245cbee3a5ull},  // -1
        {0x1.0000000000000p+1, 0x3fed18f6ead1b446ull, 0xbfdaa22657537205ull, 0xc0017af62e0950f8ull},   // 2
        {0x1.8000000000000p+1, 0x3fc210386db6d55bull, 0xbfefae04be85e5d2ull, 0xbfc23ef71254b86full},   // 3
        {0x1.2000000000000p+2, 0xbfef47ed3dc74080ull, 0xbfcafb5b54583d6bull, 0x40128ca0c62bf594ull},   // 4.5
        {0x1.9000000000000p+6, 0xbfe03425b78c4db8ull, 0x3feb981dbf665fdfull, 0xbfe2ca74d62b5d38ull},   // 100
        {0x1.e240c9fbe76c9p+16, 0xbfeff50e60ab53f9ull, 0x3faa74d27c41b22aull, 0xc03353a85fe8d6d5ull},  // 123456.789
        {-0x1.e847f00000000p+19, 0x3fe833357b1489f2ull, 0x3fe4efdfc640fc4dull, 0x3ff27e5c422326aaull}, // -999999.5
        {0x1.e847fffffffffp+19, 0xbfd6664b2586d247ull, 0x3fedf9df9901399aull, 0xbfd7e9768adbac50ull},  // below 1e6
    };
    for (const Trig& t : trig) {
        EXPECT_EQ(bits(rc_sin(t.x)), t.sin) << t.x;
        EXPECT_EQ(bits(rc_cos(t.x)), t.cos) << t.x;
        EXPECT_EQ(bits(rc_tan(t.x)), t.tan) << t.x;
    }
    struct Angle {
        double y, x;
        uint64_t angle;
    };
    const Angle angles[] = {
        {0x1.999999999999ap-3, 0x1.0000000000000p+0, 0x3fc94441f8f7260cull},   // (0.2, 1): series alone
        {0x1.0000000000000p-1, 0x1.0000000000000p+0, 0x3fddac670561bb4eull},   // (0.5, 1): the pi/6 step
        {0x1.0000000000000p+0, 0x1.0000000000000p+0, 0x3fe921fb54442d18ull},   // (1, 1)
        {0x1.0000000000000p+0, 0x1.0000000000000p-1, 0x3ff1b6e192ebbe44ull},   // (1, 0.5): |x| < |y|
        {0x1.0000000000000p-1, -0x1.0000000000000p+0, 0x40056c6e7397f5aeull},  // (0.5, -1)
        {-0x1.0000000000000p-1, -0x1.0000000000000p+0, 0xc0056c6e7397f5aeull}, // (-0.5, -1)
        {0x1.8000000000000p+1, -0x1.0000000000000p+0, 0x3ffe47df3d0dd4d0ull},  // (3, -1)
        {-0x1.0000000000000p+1, 0x1.6666666666666p-1, 0xbff3bef63199bba3ull},  // (-2, 0.7)
        {0x1.56e1fc2f8f359p-997, 0x1.0000000000000p+0, 0x01a56e1fc2f8f359ull}, // (1e-300, 1)
        {-0x1.d000000000000p+2, -0x1.0624dd2f1a9fcp-10, 0xbff9228bf5d8a1a0ull}, // (-7.25, -0.001)
    };
    for (const Angle& a : angles) EXPECT_EQ(bits(rc_atan2(a.y, a.x)), a.angle) << a.y << ", " << a.x;
    struct Acos {
        double x;
        uint64_t angle;
    };
    const Acos acos_values[] = {
        {0x1.0000000000000p-1, 0x3ff0c152382d7366ull},  // 0.5
        {-0x1.0000000000000p-1, 0x4000c152382d7365ull}, // -0.5
        {0x1.ee8dd4748bf15p-1, 0x3fd0c152382d7364ull},  // cos(pi/12)
        {0x1.ff7ced916872bp-1, 0x3fa6e634e566a29eull},  // 0.999
        {-0x1.ffffde7210be9p-1, 0x40091f15dfb82062ull}, // -0.999999
        {0.0, 0x3ff921fb54442d18ull},
        {0x1.79ca10c924223p-67, 0x3ff921fb54442d18ull}, // 1e-20
    };
    for (const Acos& a : acos_values) EXPECT_EQ(bits(rc_acos(a.x)), a.angle) << a.x;
}

// The same over a sweep: a digest of every result's bits, against the digest
// of the independently worked-out values.
TEST(GuestMath, ExactValuesOverASweep) {
    struct Digest {
        uint64_t h = 0xcbf29ce484222325ull;
        void add(double v) { h = (h ^ bits(v)) * 0x100000001b3ull; }
    } trig, angles, acos_values;
    Sequence seq{7};
    for (int i = 0; i < 3000; ++i) {
        for (double x : {seq.uniform(-kPio4, kPio4), seq.uniform(-1e6, 1e6)}) {
            trig.add(rc_sin(x));
            trig.add(rc_cos(x));
            trig.add(rc_tan(x));
        }
        double y = seq.uniform(-1.0, 1.0);
        angles.add(rc_atan2(y, seq.uniform(-1.0, 1.0)));
        acos_values.add(rc_acos(seq.uniform(-1.0, 1.0)));
    }
    EXPECT_EQ(trig.h, 0xabb95492d07afeb5ull);
    EXPECT_EQ(angles.h, 0xd81879b088d301f7ull);
    EXPECT_EQ(acos_values.h, 0x751bbd2a0bd8ad0bull);
}

TEST(GuestMath, KernelRangeIsWithinOneUlp) {
    Sequence seq{2};
    double worst_sin = 0, worst_cos = 0, worst_tan = 0;
    for (int i = 0; i < 4000; ++i) {
        double x = seq.uniform(-kPio4, kPio4);
        worst_sin = std::max(worst_sin, ulp_error(rc_sin(x), ref_sin(x)));
        worst_cos = std::max(worst_cos, ulp_error(rc_cos(x), ref_cos(x)));
        worst_tan = std::max(worst_tan, ulp_error(rc_tan(x), ref_tan(x)));
    }
    EXPECT_LE(worst_sin, 1.0);
    EXPECT_LE(worst_cos, 1.0);
    EXPECT_LE(worst_tan, 3.5);
}

TEST(GuestMath, ReducedRangeStaysCloseToTheReference) {
    Sequence seq{3};
    double worst_sin = 0, worst_cos = 0, worst_tan = 0;
    auto check = [&](double x) {
        worst_sin = std::max(worst_sin, ulp_error(rc_sin(x), ref_sin(x)));
        worst_cos = std::max(worst_cos, ulp_error(rc_cos(x), ref_cos(x)));
        worst_tan = std::max(worst_tan, ulp_error(rc_tan(x), ref_tan(x)));
        EXPECT_LE(ulp_error(rc_sin(x), ref_sin(x)), 2.0) << std::hexfloat << x;
        EXPECT_LE(ulp_error(rc_cos(x), ref_cos(x)), 2.0) << std::hexfloat << x;
        EXPECT_LE(ulp_error(rc_tan(x), ref_tan(x)), 3.5) << std::hexfloat << x;
    };
    for (int i = 0; i < 4000; ++i) check(seq.uniform(-1e6, 1e6));
    for (int i = 0; i < 2000; ++i) check(seq.uniform(-10.0, 10.0));
    // Near multiples of pi/2, where one of sine and cosine is tiny.
    for (int i = 0; i < 2000; ++i) {
        long double k = std::floor(seq.uniform(1.0, 636000.0));
        double x = static_cast<double>(k * 1.570796326794896619231321691639751442L);
        for (double d : {x, std::nextafter(x, 0.0), std::nextafter(x, kInf), -x}) check(d);
    }
    for (double x : {std::nextafter(1e6, 0.0), -std::nextafter(1e6, 0.0), kPio4, -kPio4, 1.0}) check(x);
    RecordProperty("worst_sin_ulps", std::to_string(worst_sin));
    RecordProperty("worst_cos_ulps", std::to_string(worst_cos));
    RecordProperty("worst_tan_ulps", std::to_string(worst_tan));
}

TEST(GuestMath, Atan2SignsAndQuadrants) {
    EXPECT_EQ(rc_atan2(1.0, 0.0), kPio2);
    EXPECT_EQ(rc_atan2(1.0, -0.0), kPio2);
    EXPECT_EQ(rc_atan2(-1.0, 0.0), -kPio2);
    EXPECT_EQ(rc_atan2(0.0, -1.0), kPi);
    EXPECT_EQ(rc_atan2(-0.0, -1.0), -kPi);
    EXPECT_EQ(bits(rc_atan2(0.0, 1.0)), bits(0.0));
    EXPECT_EQ(bits(rc_atan2(-0.0, 1.0)), bits(-0.0));
    // One point in each quadrant and on each diagonal.
    EXPECT_GT(rc_atan2(1.0, 2.0), 0.0);
    EXPECT_LT(rc_atan2(1.0, 2.0), kPio4);
    EXPECT_GT(rc_atan2(2.0, -1.0), kPio2);
    EXPECT_LT(rc_atan2(2.0, -1.0), kPi);
    EXPECT_LT(rc_atan2(-2.0, -1.0), -kPio2);
    EXPECT_LT(rc_atan2(-1.0, 2.0), 0.0);
    EXPECT_EQ(rc_atan2(1.0, 1.0), kPio4);
    EXPECT_EQ(rc_atan2(-1.0, -1.0), -rc_atan2(1.0, -1.0));
    // Both zero, NaN and magnitudes from 1e300: the C library's values.
    const double z[][2] = {{0.0, 0.0},  {-0.0, 0.0}, {0.0, -0.0},  {-0.0, -0.0}, {kNaN, 1.0},  {1.0, kNaN},
                           {1e300, 1.0}, {1.0, 1e300}, {-1e300, -2.0}, {kInf, 1.0}, {1.0, -kInf}, {kInf, kInf}};
    for (const auto& p : z)
        EXPECT_EQ(bits(rc_atan2(p[0], p[1])), bits(std::atan2(opaque(p[0]), opaque(p[1])))) << p[0] << ", " << p[1];
}

TEST(GuestMath, Atan2StaysCloseToTheReference) {
    Sequence seq{4};
    double worst = 0;
    auto check = [&](double y, double x) {
        double err = ulp_error(rc_atan2(y, x), ref_atan2(y, x));
        worst = std::max(worst, err);
        EXPECT_LE(err, 5.0) << std::hexfloat << y << ", " << x;
    };
    for (int i = 0; i < 4000; ++i) check(seq.uniform(-1.0, 1.0), seq.uniform(-1.0, 1.0));
    for (int i = 0; i < 2000; ++i) {
        double y = std::ldexp(seq.uniform(-1.0, 1.0), static_cast<int>(seq.next() % 200) - 100);
        double x = std::ldexp(seq.uniform(-1.0, 1.0), static_cast<int>(seq.next() % 200) - 100);
        check(y, x);
    }
    // Ratios just above tan(pi/12), where the pi/6 step cancels most.
    for (int i = 0; i < 2000; ++i) check(seq.uniform(0.2679491924311227, 0.3), 1.0);
    RecordProperty("worst_atan2_ulps", std::to_string(worst));
}

TEST(GuestMath, Acos) {
    EXPECT_EQ(bits(rc_acos(1.0)), bits(0.0));
    EXPECT_EQ(rc_acos(-1.0), kPi);
    EXPECT_EQ(rc_acos(0.0), kPio2);
    EXPECT_TRUE(std::isnan(rc_acos(1.5)));
    for (double x : {1.5, -1.5, std::nextafter(1.0, 2.0), 1e300, kInf, -kInf, kNaN})
        EXPECT_EQ(bits(rc_acos(x)), bits(std::acos(opaque(x)))) << x;
    Sequence seq{5};
    double worst = 0;
    auto check = [&](double x) {
        EXPECT_EQ(bits(rc_acos(x)), bits(rc_atan2(std::sqrt((1.0 - x) * (1.0 + x)), x))) << x;
        double err = ulp_error(rc_acos(x), ref_acos(x));
        worst = std::max(worst, err);
        EXPECT_LE(err, 6.0) << std::hexfloat << x;
    };
    for (int i = 0; i < 4000; ++i) check(seq.uniform(-1.0, 1.0));
    // Near +-1 and near cos(pi/12), the hardest spots.
    for (int i = 0; i < 1000; ++i) {
        double x = 1.0 - std::ldexp(seq.uniform(1.0, 2.0), -static_cast<int>(seq.next() % 50) - 4);
        check(x);
        check(-x);
        check(std::cos(seq.uniform(0.2617993877991494, 0.28)));
    }
    RecordProperty("worst_acos_ulps", std::to_string(worst));
}

TEST(GuestMath, FloatFormsRoundTheDoubleResultOnce) {
    Sequence seq{6};
    auto check = [](float f) {
        EXPECT_EQ(bits(rc_sinf(f)), bits(static_cast<float>(rc_sin(static_cast<double>(f))))) << f;
        EXPECT_EQ(bits(rc_cosf(f)), bits(static_cast<float>(rc_cos(static_cast<double>(f))))) << f;
    };
    for (int i = 0; i < 5000; ++i) {
        check(static_cast<float>(seq.uniform(-10.0, 10.0)));
        check(static_cast<float>(seq.uniform(-2e6, 2e6)));
        // Any float at all: every exponent, infinities and NaNs included.
        uint32_t u = static_cast<uint32_t>(seq.next());
        float f;
        std::memcpy(&f, &u, sizeof f);
        check(f);
    }
    for (float f : {0.0f, -0.0f, 1.0f, 1e6f, -1e6f, std::nextafter(1e6f, 0.0f), std::numeric_limits<float>::infinity()})
        check(f);
    EXPECT_EQ(bits(rc_sinf(-0.0f)), bits(-0.0f));
    EXPECT_EQ(rc_cosf(0.0f), 1.0f);
}

// Base-2 logarithm and powers of two: exact where the result is, pinned bits
// at a few points, and within 1 ulp of the long double functions elsewhere.
// The pinned values are the correctly rounded ones (worked out to 200 bits)
// except where marked: there the power routine lands one ulp below, as its
// algorithm does, and both tiers must agree on that.
TEST(GuestMath, Log2AndExp2ExactValues) {
    const struct {
        double x;
        uint64_t log2;
    } logs[] = {
        {3.0, 0x3ff95c01a39fbd68ull},    {10.0, 0x400a934f0979a371ull},   {0x1.999999999999ap-4, 0xc00a934f0979a371ull},
        {1.5, 0x3fe2b803473f7ad1ull},    {0.75, 0xbfda8ff971810a5eull},   {0x1.7e43c8800759cp+996, 0x408f24a09f1a8b89ull},
        {0x1.56e1fc2f8f359p-997, 0xc08f24a09f1a8b89ull},
    };
    for (const auto& c : logs) EXPECT_EQ(bits(rc_log2(c.x)), c.log2) << std::hexfloat << c.x;
    const struct {
        double x;
        uint64_t exp2;
    } powers[] = {
        {0.5, 0x3ff6a09e667f3bcdull},  {-0.5, 0x3fe6a09e667f3bccull /* one below */},  {0.25, 0x3ff306fe0a31b715ull},
        {1.5, 0x4006a09e667f3bccull /* one below */},  {-1.75, 0x3fd306fe0a31b715ull}, {0x1.499999999999ap+3, 0x4093b2c47bff832cull},
        {-1022.5, 0x000b504f333f9de6ull},  // a subnormal result
    };
    for (const auto& c : powers) EXPECT_EQ(bits(rc_exp2(c.x)), c.exp2) << std::hexfloat << c.x;
    // Powers of two both ways, subnormals included.
    for (int k = -1074; k <= 1023; k++) {
        const double p = std::ldexp(1.0, k);
        ASSERT_EQ(rc_log2(p), static_cast<double>(k)) << k;
        ASSERT_EQ(rc_exp2(static_cast<double>(k)), p) << k;
    }
    EXPECT_EQ(bits(rc_log2(1.0)), bits(0.0));
    EXPECT_EQ(rc_exp2(0.0), 1.0);
    EXPECT_EQ(rc_exp2(-0.0), 1.0);
}

TEST(GuestMath, Log2AndExp2EdgeCases) {
    EXPECT_EQ(rc_log2(0.0), -kInf);
    EXPECT_EQ(rc_log2(-0.0), -kInf);
    EXPECT_EQ(rc_log2(kInf), kInf);
    for (double x : {-1.0, -1e-300, -kInf}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(bits(rc_log2(x)), 0xfff8000000000000ull);  // the x87's default NaN
    }
    EXPECT_TRUE(std::isnan(rc_log2(kNaN)));
    EXPECT_EQ(rc_exp2(kInf), kInf);
    EXPECT_EQ(bits(rc_exp2(-kInf)), bits(0.0));
    EXPECT_EQ(rc_exp2(1024.0), kInf);
    EXPECT_EQ(rc_exp2(1e300), kInf);
    EXPECT_EQ(bits(rc_exp2(-1076.0)), bits(0.0));
    EXPECT_EQ(bits(rc_exp2(-1e300)), bits(0.0));
    EXPECT_TRUE(std::isnan(rc_exp2(kNaN)));
}

TEST(GuestMath, Log2AndExp2AreWithinOneUlp) {
    Sequence seq{8};
    double worst_log2 = 0, worst_exp2 = 0;
    auto check_log2 = [&](double x) {
        const double err = ulp_error(rc_log2(x), std::log2(static_cast<long double>(x)));
        worst_log2 = std::max(worst_log2, err);
        EXPECT_LE(err, 1.0) << std::hexfloat << x;
    };
    auto check_exp2 = [&](double x) {
        const double err = ulp_error(rc_exp2(x), std::exp2(static_cast<long double>(x)));
        worst_exp2 = std::max(worst_exp2, err);
        EXPECT_LE(err, 1.0) << std::hexfloat << x;
    };
    for (int i = 0; i < 4000; ++i) {
        check_log2(seq.uniform(0.5, 2.0));
        check_log2(1.0 + std::ldexp(seq.uniform(-1.0, 1.0), -static_cast<int>(seq.next() % 50) - 1));
        check_log2(std::ldexp(seq.uniform(1.0, 2.0), static_cast<int>(seq.next() % 2000) - 1000));
        check_exp2(seq.uniform(-1.0, 1.0));
        check_exp2(std::ldexp(seq.uniform(-1.0, 1.0), -static_cast<int>(seq.next() % 60)));
        check_exp2(seq.uniform(-1000.0, 1000.0));
    }
    RecordProperty("worst_log2_ulps", std::to_string(worst_log2));
    RecordProperty("worst_exp2_ulps", std::to_string(worst_exp2));
}

} // namespace
