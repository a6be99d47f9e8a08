// Rotation and interpolation math: every routine through GuestCall with its
// pops and result, expected values formed step by step in double from the
// float operands and rounded where the guest stores, on planted odd
// constants (so a folded constant or a wrong rounding point fails).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "runtime/guest_math.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

struct Q {
    float x, y, z, w;
};

float f32(double v) { return static_cast<float>(v); }

uint32_t bits_of(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

class RotationMath : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles().f32(0x18AC9C, 2.5f).f32(0x17247C, 0.0625f);
    }
    uint32_t quat(const Q& q) {
        const uint32_t a = heap(16);
        put(a, q);
        return a;
    }
    static void put(uint32_t a, const Q& q) {
        wrf(a, q.x);
        wrf(a + 4, q.y);
        wrf(a + 8, q.z);
        wrf(a + 12, q.w);
    }
    static Q get(uint32_t a) { return {rdf(a), rdf(a + 4), rdf(a + 8), rdf(a + 12)}; }
    static void expect_bits(const Q& got, const Q& want) {
        EXPECT_EQ(bits_of(got.x), bits_of(want.x)) << got.x << " vs " << want.x;
        EXPECT_EQ(bits_of(got.y), bits_of(want.y)) << got.y << " vs " << want.y;
        EXPECT_EQ(bits_of(got.z), bits_of(want.z)) << got.z << " vs " << want.z;
        EXPECT_EQ(bits_of(got.w), bits_of(want.w)) << got.w << " vs " << want.w;
    }
    // The rotation matrix of q on the planted constants (scale 2.5, unit 1.25).
    static void matrix_of(const Q& t, double (&m)[16]) {
        const double x = t.x, y = t.y, z = t.z, w = t.w;
        const double s = 2.5 / (x * x + y * y + z * z + w * w);
        const double xs = x * s, ys = y * s, zs = z * s, wx = w * xs, wy = w * ys, wz = w * zs;
        const double xx = x * xs, yy = y * ys, zz = z * zs, xy = x * ys, xz = x * zs, yz = y * zs;
        const double v[16] = {1.25 - (yy + zz), xy - wz, xz + wy, 0, xy + wz, 1.25 - (xx + zz), yz - wx, 0,
                              xz - wy, yz + wx, 1.25 - (xx + yy), 0, 0, 0, 0, 1};
        for (int e = 0; e < 16; e++) m[e] = v[e];
    }
    // b (x) a from the component formulas.
    static Q product(const Q& b, const Q& a) {
        const double bx = b.x, by = b.y, bz = b.z, bw = b.w, ax = a.x, ay = a.y, az = a.z, aw = a.w;
        return {f32(bw * ax + bx * aw + by * az - bz * ay), f32(bw * ay + by * aw + bz * ax - bx * az),
                f32(bw * az + bz * aw + bx * ay - by * ax), f32(bw * aw - bx * ax - by * ay - bz * az)};
    }
};

TEST_F(RotationMath, ProductsOfUnitQuaternionsAndTheTwoFormsAgree) {
    const Q i{1, 0, 0, 0}, j{0, 1, 0, 0}, k{0, 0, 1, 0}, one{0, 0, 0, 1};
    // A generic pair whose double products differ from float ones.
    const Q g1{0.1f, -0.7f, 0.3f, 0.6f}, g2{-0.45f, 0.2f, 0.8f, 0.33f};
    struct Case {
        Q b, a, want;
    } cases[] = {
        {i, j, k}, {j, i, {0, 0, -1, 0}}, {one, g1, g1}, {g1, one, g1}, {g2, g1, product(g2, g1)},
    };
    for (const Case& c : cases) {
        const uint32_t out = heap(16), a = quat(c.a), b = quat(c.b);
        GuestCallResult r = GuestCall(0x000F87B0).args({out, a, b}).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, out);
        expect_bits(get(out), c.want);
        // In place: q := b (x) q gives the same bits; eax = b.
        r = GuestCall(0x000F8420).ecx(a).args({b}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, b);
        expect_bits(get(a), c.want);
    }
    // out = a.
    const uint32_t a = quat(g1), b = quat(g2);
    GuestCall(0x000F87B0).args({a, a, b}).pops(0).result(Result::Eax).run();
    expect_bits(get(a), product(g2, g1));
}

TEST_F(RotationMath, AxisAngleRoundTrips) {
    const float angles[] = {0.0f, 1.0f, 2.4f, -0.8f};
    const Q axis{0.6f, 0.0f, 0.8f, 0.0f};
    for (float angle : angles) {
        SCOPED_TRACE(angle);
        const uint32_t q = heap(16), ax = quat(axis);
        GuestCallResult r =
            GuestCall(0x000F8340).ecx(q).args({vavodo_bits(angle), ax}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(r.eax, ax);
        const double h = 0.625 * static_cast<double>(angle), s = rc_sin(h), c = rc_cos(h);
        const Q want{f32(axis.x * s), f32(axis.y * s), f32(axis.z * s), f32(c)};
        expect_bits(get(q), want);
        // Back: angle = 2 acos(w); axis = (x, y, z) x c38 / |(x, y, z)|.
        const uint32_t angle_out = heap(4), axis_out = quat({9, 9, 9, 9});
        GuestCall(0x000F7FA0).ecx(q).args({angle_out, axis_out}).pops(8).run();
        const float back = f32(2.0 * rc_acos(want.w));
        EXPECT_EQ(rdf(angle_out), back);
        Q want_axis;
        if (back == 0.125f) {
            want_axis = {0, 0, 1, 9};
        } else {
            const double x = want.x, y = want.y, z = want.z;
            const double f = 1.25 / std::sqrt(x * x + y * y + z * z);
            want_axis = {f32(x * f), f32(y * f), f32(z * f), 9};
        }
        expect_bits(get(axis_out), want_axis);
    }
}

TEST_F(RotationMath, AxisAngleOfTheZeroRotations) {
    // x, y, z at the planted zero: axis (0, 0, 1) and angle 0; w untouched.
    uint32_t q = quat({0.125f, 0.125f, 0.125f, 0.5f});
    uint32_t angle_out = heap(4), axis_out = quat({9, 9, 9, 9});
    GuestCall(0x000F7FA0).ecx(q).args({angle_out, axis_out}).pops(8).run();
    EXPECT_EQ(rdf(angle_out), 0.0f);
    expect_bits(get(axis_out), {0, 0, 1, 9});
    // An angle equal to the planted zero is kept, with the axis (0, 0, 1).
    const float angle = f32(2.0 * rc_acos(0.9f));
    ImagePlanter().f32(0x18AC58, angle);
    q = quat({0.3f, 0.4f, 0.5f, 0.9f});
    GuestCall(0x000F7FA0).ecx(q).args({angle_out, axis_out}).pops(8).run();
    EXPECT_EQ(rdf(angle_out), angle);
    expect_bits(get(axis_out), {0, 0, 1, 9});
}

TEST_F(RotationMath, OneImageWordIsAFloatAngleAndADoubleThreshold) {
    // Low word 0.75f (the angle), the whole double about 1.5 (the threshold).
    ImagePlanter().u32(0x1705F0, bits_of(0.75f)).u32(0x1705F4, 0x3FF80000);
    const double threshold = rdd(0x1705F0);
    ASSERT_GT(threshold, 1.5);
    const uint32_t q = quat({9, 9, 9, 9});
    GuestCall(0x000F8380).ecx(q).pops(0).run();
    const double s = rc_sin(0.75);
    expect_bits(get(q), {f32(0.125 * s), f32(0.125 * s), f32(s), f32(rc_cos(0.75))});
    // Traces just below and above the threshold take different paths.
    const uint32_t m = heap(64);
    for (int e = 0; e < 16; e++) wrf(m + 4 * e, 0.0f);
    wrf(m, 0.5f);
    wrf(m + 20, 0.5f);
    wrf(m + 40, 0.5f);  // t = 1.5, not above the threshold: the i path
    GuestCall(0x000F8200).ecx(q).args({m}).pops(4).run();
    const double r1 = std::sqrt(0.5 - (0.5 + 0.5) + 1.25);
    expect_bits(get(q), {f32(0.625 * r1), 0, 0, 0});
    wrf(m + 40, 0.5078125f);  // t above it: the trace path
    GuestCall(0x000F8200).ecx(q).args({m}).pops(4).run();
    const double r2 = std::sqrt((0.5 + 0.5 + 0.5078125) + 1.25);
    expect_bits(get(q), {0, 0, 0, f32(0.625 * r2)});
}

TEST_F(RotationMath, MatrixToQuaternionOnEachPath) {
    ImagePlanter().f64(0x1705F0, 0.25);
    struct Case {
        float m[9];
    } cases[] = {
        {{0.9f, -0.3f, 0.2f, 0.35f, 0.8f, -0.1f, -0.15f, 0.25f, 0.7f}},      // trace path
        {{0.1f, 0.3f, 0.2f, 0.35f, -0.4f, -0.1f, -0.15f, 0.25f, -0.3f}},     // i = 0
        {{-0.6f, 0.3f, 0.2f, 0.35f, 0.2f, -0.1f, -0.15f, 0.25f, -0.5f}},     // i = 1
        {{-0.6f, 0.3f, 0.2f, 0.35f, -0.2f, -0.1f, -0.15f, 0.25f, 0.1f}},     // i = 2
        {{-0.3125f, 0.3f, 0.2f, 0.35f, 0.75f, -0.1f, -0.15f, 0.25f, 0.5f}},  // i = 2, r = 0.125
    };
    for (const Case& c : cases) {
        const uint32_t mat = heap(64), q = quat({9, 9, 9, 9});
        double m[3][3];
        for (int r = 0; r < 3; r++)
            for (int col = 0; col < 3; col++) {
                wrf(mat + 16 * r + 4 * col, c.m[3 * r + col]);
                m[r][col] = c.m[3 * r + col];
            }
        GuestCall(0x000F8200).ecx(q).args({mat}).pops(4).run();
        const double t = m[0][0] + m[1][1] + m[2][2];
        float want[4];
        if (t > 0.25) {
            const double r = std::sqrt(t + 1.25), f = 0.625 / r;
            want[3] = f32(0.625 * r);
            want[0] = f32((m[2][1] - m[1][2]) * f);
            want[1] = f32((m[0][2] - m[2][0]) * f);
            want[2] = f32((m[1][0] - m[0][1]) * f);
        } else {
            int i = 0;
            if (m[1][1] > m[0][0]) i = 1;
            if (m[2][2] > m[i][i]) i = 2;
            const int j = (i + 1) % 3, k = (j + 1) % 3;
            const double r = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.25);
            const double f = r != 0.125 ? 0.625 / r : r;
            want[i] = f32(0.625 * r);
            want[3] = f32((m[k][j] - m[j][k]) * f);
            want[j] = f32((m[j][i] + m[i][j]) * f);
            want[k] = f32((m[k][i] + m[i][k]) * f);
        }
        expect_bits(get(q), {want[0], want[1], want[2], want[3]});
    }
    // The last case has r exactly 0.125: the factor is r itself.
    EXPECT_EQ(std::sqrt(0.5 - (-0.3125 + 0.75) + 1.25), std::sqrt(1.3125));
}

TEST_F(RotationMath, NormaliseScalesByTheUnitBelowTheZero) {
    struct Case {
        Q in, want;
    } cases[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0.25f, 0, 0, 0.125f}, {0.3125f, 0, 0, 0.15625f}},  // n = 0.078125, not above 0.125: x 1.25
        {{3, 0, 4, 0}, {0.75f, 0, 1, 0}},                    // 1.25 / 5
    };
    for (const Case& c : cases) {
        const uint32_t q = quat(c.in);
        GuestCall(0x000F83B0).ecx(q).pops(0).run();
        expect_bits(get(q), c.want);
    }
    // NaN: not above the zero, so scaled by the unit.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const uint32_t q = quat({nan, 2, 0, 0});
    GuestCall(0x000F83B0).ecx(q).pops(0).run();
    EXPECT_EQ(rdf(q + 4), 2.5f);
}

TEST_F(RotationMath, QuaternionToMatrixThroughTheMatrixRoutines) {
    // x, y, z at the zero: the identity through the identity routine.
    uint32_t q = quat({0.125f, 0.125f, 0.125f, 3}), out = heap(64);
    for (int e = 0; e < 16; e++) wrf(out + 4 * e, 7.0f);
    GuestCall(0x000F8080).ecx(q).args({out}).pops(4).result(Result::Eax).run();
    for (int e = 0; e < 16; e++) EXPECT_EQ(rdf(out + 4 * e), e % 5 == 0 ? 1.0f : 0.0f) << e;
    // A quarter turn about z and a generic rotation, through the by-value routine.
    const Q turns[] = {{0, 0, 0.70710677f, 0.70710677f}, {0.1f, -0.7f, 0.3f, 0.6f}};
    for (const Q& t : turns) {
        q = quat(t);
        const uint32_t esp = g_esp;
        GuestCallResult r = GuestCall(0x000F8080).ecx(q).args({out}).pops(4).result(Result::Eax).run();
        EXPECT_LT(r.eax, esp);  // its own local
        EXPECT_GT(r.eax, esp - 0x100);
        double want[16];
        matrix_of(t, want);
        for (int e = 0; e < 16; e++) EXPECT_EQ(bits_of(rdf(out + 4 * e)), bits_of(f32(want[e]))) << e;
    }
}

class Blends : public RotationMath {
protected:
    static double dot(const Q& a, const Q& b) {
        return double(a.x) * b.x + (double(a.w) * b.w + (double(a.y) * b.y + double(a.z) * b.z));
    }
    static Q near_b(const Q& a, const Q& b, double zero) {
        return dot(a, b) < zero ? Q{-b.x, -b.y, -b.z, -b.w} : b;
    }
    static Q linear(const Q& a, const Q& b0, float t, double one, double zero) {
        const Q b = near_b(a, b0, zero);
        const double s = one - t, sf = f32(s);
        return {f32(t * double(b.x) + s * a.x), f32(t * double(b.y) + sf * a.y), f32(t * double(b.z) + sf * a.z),
                f32(t * double(b.w) + sf * a.w)};
    }
    static Q normalised(const Q& a, const Q& b0, float t, double one, double zero) {
        const Q b = near_b(a, b0, zero);
        const double s = one - t;
        const float n[4] = {f32(t * double(b.x) + s * a.x), f32(t * double(b.y) + s * a.y),
                            f32(t * double(b.z) + s * a.z), f32(t * double(b.w) + s * a.w)};
        const double k = one / std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2] +
                                         double(n[3]) * n[3]);
        return {f32(n[0] * k), f32(n[1] * k), f32(n[2] * k), f32(n[3] * k)};
    }
    static Q spherical(const Q& a, const Q& b0, float t, double one, double zero, double threshold) {
        double d = dot(a, b0);
        Q b = b0;
        if (d < zero) {
            b = {-b0.x, -b0.y, -b0.z, -b0.w};
            d = -d;
        }
        const double df = f32(d);
        double wa = one - t, wb = t;
        if (one - df > threshold) {
            const double omega = f32(rc_acos(df));
            const double k = f32(one / rc_sin(omega));
            wa = k * rc_sin((one - t) * omega);
            wb = k * rc_sin(t * omega);
        }
        return {f32(a.x * wa + b.x * wb), f32(a.y * wa + b.y * wb), f32(a.z * wa + b.z * wb),
                f32(a.w * wa + b.w * wb)};
    }
    Q run(uint32_t routine, const Q& a, const Q& b, float t) {
        const uint32_t out = heap(16);
        GuestCallResult r = GuestCall(routine)
                                .args({quat(a), quat(b), vavodo_bits(t), out})
                                .pops(0)
                                .result(Result::Eax)
                                .run();
        EXPECT_EQ(r.eax, out);
        return get(out);
    }
};

TEST_F(Blends, FollowTheirFormulasOnOddConstants) {
    const Q a{0.1f, -0.7f, 0.3f, 0.6f}, b{-0.45f, 0.2f, 0.8f, 0.33f}, far{0.5f, 0.5f, -0.5f, -0.5f};
    const float ts[] = {0.0f, 0.3f, 1.0f, 0.77f};
    for (float t : ts) {
        for (const Q* other : {&b, &far}) {
            SCOPED_TRACE(t);
            expect_bits(run(0x000F84B0, a, *other, t), linear(a, *other, t, 1.25, 0.125));
            expect_bits(run(0x000F8570, a, *other, t), normalised(a, *other, t, 1.25, 0.125));
            expect_bits(run(0x000F8680, a, *other, t), spherical(a, *other, t, 1.25, 0.125, 0.0625));
        }
    }
}

TEST_F(Blends, EndsOppositesAndTheLinearFallback) {
    // The image's unit and zero odd (1.25, 0.125, as planted for every
    // case): the linear blend's weights at the ends are 1.25 - t and t, so
    // t = 0 gives 1.25 a and t = 1 gives b + 0.25 a (every sum exact here).
    const Q a{0.5f, 0.5f, 0.5f, 0.5f}, b{0.0f, 0.6f, 0.0f, 0.8f}, minus_b{-0.0f, -0.6f, -0.0f, -0.8f};
    const Q b_end{0.125f, 0.6f + 0.125f, 0.125f, 0.8f + 0.125f};
    expect_bits(run(0x000F84B0, a, b, 0.0f), {0.625f, 0.625f, 0.625f, 0.625f});
    expect_bits(run(0x000F84B0, a, b, 1.0f), b_end);
    // b' = -b when a . b is below the zero: a . -b = -0.7.
    expect_bits(run(0x000F84B0, a, minus_b, 1.0f), b_end);
    // a . e = 0, below the (odd) zero: e is turned too; a . f = 0.125, the
    // zero itself, is not below it.
    const Q e{0.5f, -0.5f, 0.5f, -0.5f}, f{0.5f, -0.5f, 0.5f, -0.25f};
    expect_bits(run(0x000F84B0, a, e, 1.0f), {-0.375f, 0.625f, -0.375f, 0.625f});
    expect_bits(run(0x000F84B0, a, f, 1.0f), {0.625f, -0.375f, 0.625f, -0.125f});
    // The spherical weights are sines of the angle w = acos(0.7) between a
    // and b': k sin((1.25 - t) w) and k sin(t w) with k = 1.25 / sin w (k
    // rounded to a float, hence near).
    const double w = std::acos(0.5 * double(0.6f) + 0.5 * double(0.8f)), k = 1.25 / std::sin(w);
    const double wa0 = k * std::sin(1.25 * w), wa1 = k * std::sin(0.25 * w), wb1 = k * std::sin(w);
    for (const Q* other : {&b, &minus_b}) {
        SCOPED_TRACE(other == &b ? "b" : "-b");
        const Q at0 = run(0x000F8680, a, *other, 0.0f), at1 = run(0x000F8680, a, *other, 1.0f);
        const Q want0{f32(0.5 * wa0), f32(0.5 * wa0), f32(0.5 * wa0), f32(0.5 * wa0)};
        const Q want1{f32(0.5 * wa1), f32(0.5 * wa1 + 0.6 * wb1), f32(0.5 * wa1), f32(0.5 * wa1 + 0.8 * wb1)};
        for (int c = 0; c < 4; c++) {
            EXPECT_NEAR((&at0.x)[c], (&want0.x)[c], 1e-6) << c;
            EXPECT_NEAR((&at1.x)[c], (&want1.x)[c], 1e-6) << c;
        }
    }
    // Nearly equal records: 1.25 - d = 0.25 (d rounds to 1), not above the
    // threshold 0.25: the linear weights 1.25 - t and t, unrounded.
    ImagePlanter().f32(0x17247C, 0.25f);
    const Q c{0.5f, 0.5f, 0.5f, 0.5f}, d{0.4f, 0.6f, 0.5f, 0.5f};
    const double s = 1.25 - double(0.3f), t = 0.3f;
    expect_bits(run(0x000F8680, c, d, 0.3f), {f32(0.5 * s + double(0.4f) * t), f32(0.5 * s + double(0.6f) * t),
                                              f32(0.5 * s + 0.5 * t), f32(0.5 * s + 0.5 * t)});
}

TEST_F(RotationMath, SmoothstepOnTheX87Stack) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double mid_u = (2.5 - 2.0) / (3.0 - 2.0);
    struct Case {
        float x;
        double want;
    } cases[] = {
        {1.0f, 0.125},                                     // below lo
        {2.0f, (3.375 - 0.0) * 0 * 0},                     // at lo: u = 0
        {2.5f, (3.375 - (mid_u + mid_u)) * mid_u * mid_u},  // the midpoint
        {2.7f, 0},                                         // filled below
        {3.0f, 1.25},                                      // at hi
        {9.0f, 1.25},                                      // above
        {nan, 1.25},                                       // unordered
    };
    const double u = (double(2.7f) - 2.0) / (3.0 - 2.0);
    cases[3].want = (3.375 - (u + u)) * u * u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        GuestCallResult r = GuestCall(0x000F8930)
                                .args({vavodo_bits(c.x), vavodo_bits(2.0f), vavodo_bits(3.0f)})
                                .pops(0)
                                .result(Result::X87)
                                .run();
        EXPECT_EQ(r.st0, c.want);
    }
}

TEST_F(RotationMath, ObjectAnglesCopyTheEffectCodesVector) {
    for (uint32_t routine : {0x000F8850u, 0x000F8890u}) {
        FakeFn angles(0x00034CE0, 4);
        uint32_t matrix = 0;
        angles.body([&](const FakeCall& c) {
            matrix = c.ecx;
            EXPECT_EQ(c.arg(0) % 16, 0u);
            for (uint32_t i = 0; i < 4; i++) wrf(c.arg(0) + 4 * i, 10.0f + i + rdf(c.ecx + 4 * i));
            g_eax = c.arg(0);
        });
        const uint32_t q = quat({0, 0, 0.70710677f, 0.70710677f}), out = quat({9, 9, 9, 9});
        GuestCallResult r = GuestCall(routine).ecx(q).args({out}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, out);
        ASSERT_EQ(angles.calls.size(), 1u);
        EXPECT_EQ(matrix % 16, 0u);  // the matrix the quaternion made, in the aligned frame
        double m[16];
        matrix_of({0, 0, 0.70710677f, 0.70710677f}, m);
        const Q got = get(out);
        EXPECT_EQ(got.x, 10.0f + f32(m[0]));
        EXPECT_EQ(got.y, 11.0f + f32(m[1]));
        EXPECT_EQ(got.z, 12.0f + f32(m[2]));
        EXPECT_EQ(got.w, routine == 0x000F8890u ? 1.0f : 9.0f);
    }
}

TEST_F(RotationMath, SineTableFromTheImageSteps) {
    ImagePlanter().f32(0x184BA0, 0.0123f).f32(0x184BA8, 0.5f);
    GuestCallResult r = GuestCall(0x000F88E0).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x8D397Cu);
    EXPECT_EQ(rd8(0x8D397A), 1);
    const double step = double(0.5f) * double(0.0123f);
    double angle = 0.125;
    for (uint32_t k = 0; k < 512; k++, angle += step) {
        ASSERT_EQ(rdf(0x8D2978 + 8 * k), f32(rc_sin(angle))) << k;
        ASSERT_EQ(rdf(0x8D2978 + 8 * k + 4), f32(rc_cos(angle))) << k;
    }
}

}  // namespace
