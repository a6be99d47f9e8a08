// The first radix-4 pass, forward and backward.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "spectral_bench.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

class FirstStage : public SpectralBench {
protected:
    // The table of a block of n floats, built by the real builder for nw =
    // n/4 (so its level start is the table itself); every float the pass
    // must not read is a NaN, so a stray read shows in the result.
    uint32_t table_for(uint32_t n, uint32_t last_read) {
        const uint32_t w = twiddle_table(n / 4);
        const uint32_t nan = 0x7FC0BEEF;
        wr32(w, nan);
        for (uint32_t i = last_read + 1; i < n / 4; i++) wr32(w + 4 * i, nan);
        return w;
    }
    void run(bool backward, uint32_t a, uint32_t n, uint32_t w) {
        if (backward) {
            g_eax = a;
            g_ecx = n;
            call_direct(sub_000143A0, {w});
            EXPECT_EQ(g_eax, a);
        } else {
            const GuestCallResult r = GuestCall(0x00013B40).eax(a).ecx(n).args({w}).pops(0).run();
            EXPECT_EQ(r.eax, a);
            EXPECT_EQ(r.ecx, n >> 3);
            EXPECT_EQ(r.edx, 3 * (n >> 3));
        }
    }
};

TEST_F(FirstStage, EveryButterflyAgreesWithTheDefinition) {
    plant(kSpectralRoles);
    struct Case {
        uint32_t n, last_read;  // the last table float read: k + 3 of the last iteration
    } cases[] = {{32, 3}, {64, 7}, {128, 15}, {4096, 511}};
    for (const Case& k : cases) {
        for (bool backward : {false, true}) {
            SCOPED_TRACE(testing::Message() << "n " << k.n << (backward ? " backward" : " forward"));
            const uint32_t w = table_for(k.n, k.last_read), a = area(k.n);
            std::vector<CxRef> x(k.n / 2);
            for (uint32_t c = 0; c < k.n / 2; c++)
                x[c] = CxRef(static_cast<float>(std::sin(0.7L * c + 0.2L)), static_cast<float>(std::cos(1.9L * c)));
            write_block(a, x);
            run(backward, a, k.n, w);
            const std::vector<CxRef> want = reference_stage(x, backward);
            const std::vector<CxRef> got = read_block(a, k.n / 2);
            for (uint32_t c = 0; c < k.n / 2; c++) {
                ASSERT_NEAR(double(got[c].real()), double(want[c].real()), 2e-6) << "value " << c;
                ASSERT_NEAR(double(got[c].imag()), double(want[c].imag()), 2e-6) << "value " << c;
            }
        }
    }
}

// SpecOneF starts p1c: with an odd value, the mid-angle twiddles that use
// it change (the first loop iteration, and the middle group when the loop
// does not run).
TEST_F(FirstStage, TheImagesOneStartsTheHalfAngleTwiddles) {
    for (uint32_t n : {32u, 64u}) {
        SCOPED_TRACE(n);
        plant(kSpectralRoles);
        const uint32_t w = table_for(n, n == 32 ? 3 : 7), base = area(n), odd = area(n);
        std::vector<CxRef> x(n / 2);
        for (uint32_t c = 0; c < n / 2; c++) x[c] = CxRef(std::sin(0.7L * c + 0.2L), std::cos(1.9L * c));
        write_block(base, x);
        write_block(odd, x);
        run(false, base, n, w);
        ImagePlanter().f32(spectral::SpecOneF, 1.25f);
        run(false, odd, n, w);
        // Only quarter 2 of the two butterflies whose first-power twiddle
        // is made from p1c differs: at 2 and its mirror q − 2 (the loop's
        // first group for n = 64, the middle group's outer two for n = 32).
        const uint32_t q = n / 4;
        for (uint32_t f = 0; f < n; f++) {
            const uint32_t p = f % q & ~1u, quarter = f / q;
            const bool uses = (p == 2 || p == q - 2) && quarter == 2;
            EXPECT_EQ(rd32(base + 4 * f) != rd32(odd + 4 * f), uses) << f;
        }
    }
}

// Mixed magnitudes: the rounding points decide the last bits. Butterflies
// at 0 (first kind, plain) and, for n = 64, at 4 (second kind, the table's
// twiddle of k = 4): the results against the precision rule written out.
double s(double v) { return static_cast<float>(v); }

struct Bits {
    float r0, i0, r1, i1, r2, i2, r3, i3;
};

std::vector<float> expected_butterfly(const Bits& b, bool first, bool normal, double c1, double s1, double c3,
                                      double s3) {
    const double s02r = first ? double(b.r0) + b.r2 : s(double(b.r0) + b.r2);
    const double s02i = first ? double(b.i0) + b.i2 : s(double(b.i0) + b.i2);
    const double s13r = first ? double(b.r1) + b.r3 : s(double(b.r1) + b.r3);
    const double s13i = s(double(b.i1) + b.i3);
    const double d02r = s(double(b.r0) - b.r2), d02i = s(double(b.i0) - b.i2);
    const double d13r = s(double(b.r1) - b.r3), d13i = s(double(b.i1) - b.i3);
    const double ur = d02r - d13i, ui = d02i + d13r, vr = d02r + d13i, vi = d02i - d13r;
    std::vector<float> out = {float(s02r + s13r), float(s02i + s13i), float(s02r - s13r), float(s02i - s13i)};
    if (!normal) {
        for (double v : {ur, ui, vr, vi}) out.push_back(float(v));
    } else {
        for (double v : {c1 * ur - s1 * ui, c1 * ui + s1 * ur, c3 * vr + s3 * vi, c3 * vi - s3 * vr})
            out.push_back(float(v));
    }
    return out;
}

TEST_F(FirstStage, RoundingPointsAreTheGuests) {
    plant(kSpectralRoles);
    const Bits b{16777216.0f, 3.0e-3f, -1.5e-4f, 8388609.0f, 0.1f, -4.5e6f, 7.0f, 1.0e-7f};
    constexpr uint32_t n = 64, q = 16;
    const uint32_t w = table_for(n, 7), a = area(n);
    for (uint32_t f = 0; f < n; f++) wrf(a + 4 * f, 0.0f);
    for (uint32_t p : {0u, 4u}) {
        const float v[8] = {b.r0, b.i0, b.r1, b.i1, b.r2, b.i2, b.r3, b.i3};
        for (uint32_t m = 0; m < 4; m++) {
            wrf(a + 4 * (p + m * q), v[2 * m]);
            wrf(a + 4 * (p + m * q + 1), v[2 * m + 1]);
        }
    }
    run(false, a, n, w);
    const double c = rdf(w + 16), sn = rdf(w + 20), c3 = rdf(w + 24), s3 = -double(rdf(w + 28));
    const std::vector<float> at0 = expected_butterfly(b, true, false, 0, 0, 0, 0);
    const std::vector<float> at4 = expected_butterfly(b, false, true, c, sn, c3, s3);
    const uint32_t order[8] = {0, 1, q, q + 1, 2 * q, 2 * q + 1, 3 * q, 3 * q + 1};
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(rdf(a + 4 * order[i]), at0[i]) << "butterfly 0, output " << i;
        EXPECT_EQ(rdf(a + 4 * (4 + order[i])), at4[i]) << "butterfly 4, output " << i;
    }
}

class FirstStageDeathTest : public SpectralBench {};

TEST_F(FirstStageDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x00013BA5, 0x00013C83, 0x00013EAC, 0x00013F98, 0x00014000, 0x00014188, 0x000141C8,
                      0x000141D2, 0x0001432C, 0x0001435A, 0x000144F0, 0x00014819, 0x0001490C, 0x0001499C,
                      0x000149B0, 0x000149E9, 0x00014B02, 0x00014C1C});
}

}  // namespace
}  // namespace vavodo_test
