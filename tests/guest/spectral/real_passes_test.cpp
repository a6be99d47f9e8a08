// The real post-pass, the real pre-pass and the cosine pass.
#include <gtest/gtest.h>

#include <vector>

#include "spectral_bench.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Checks three guest spectral passes by planting inputs in guest memory, running a routine and
// comparing each float of the array, for exact equality, with the same formula worked out here in
// double. The fixture builds a factor table and a data array; a test hands over their addresses in
// registers or arguments and reads the array back, since the passes work in place. This helper
// rounds a double to single precision at chosen points of a formula. Moving such a rounding can
// change the last bit of an expected value and fail the comparison.
double S(double v) { return static_cast<float>(v); }

class RealPasses : public SpectralBench {
protected:
    // A cosine table of nc + 1 distinct floats, so a wrong stride reads
    // values that change the result; and an array of mixed values.
    uint32_t table(uint32_t nc) {
        const uint32_t c = area(nc + 1);
        for (uint32_t i = 0; i <= nc; i++) wrf(c + 4 * i, 0.09375f * (i + 1) + 0.001f * i * i);
        return c;
    }
    uint32_t data(uint32_t n, std::vector<float>& v) {
        const uint32_t a = area(n);
        v.resize(n);
        for (uint32_t i = 0; i < n; i++) {
            // Signs alternate and each third value is about 10^4 times larger, so sums lose low
            // bits and the place of a rounding shows. The first values are 7500.333, -1.5, 2.95
            // and -37499.83. The vector keeps the same floats that go to guest memory, so the
            // expected values start from the stored inputs.
            v[i] = static_cast<float>((i % 3 == 0 ? 1.0e4 : 1.0) * (0.75 + i) * (i % 2 ? -1 : 1) + 1.0 / (i + 3));
            wrf(a + 4 * i, v[i]);
        }
        return a;
    }
};

TEST_F(RealPasses, RealPassesFollowTheirFormulas) {
    ImagePlanter().f32(spectral::SpecHalfF, 0.625f);
    struct Case {
        uint32_t n, nc;
        std::vector<uint32_t> kks;  // the table index of each iteration j = 2, 4, …
    } cases[] = {{8, 2, {1}}, {16, 4, {1, 2, 3}}, {16, 16, {4, 8, 12}}, {32, 8, {1, 2, 3, 4, 5, 6, 7}}};
    for (const Case& k : cases) {
        for (bool backward : {false, true}) {
            SCOPED_TRACE(testing::Message() << "n " << k.n << " nc " << k.nc << (backward ? " pre" : " post"));
            const uint32_t c = table(k.nc);
            std::vector<float> v;
            const uint32_t a = data(k.n, v);
            g_esi = a;
            if (backward) {
                g_eax = c;
                call_direct(sub_00017200, {k.n, k.nc});
            } else {
                GuestCall(0x00017140).eax(c).args({k.n, k.nc}).pops(0).run();
            }
            std::vector<float> want = v;
            const uint32_t m = k.n / 2;
            // Pairs (j, j + 1) and (n - j, n - j + 1) do not overlap between iterations, so the
            // inputs can come from the untouched v. For n 8 there is one iteration, which joins
            // floats 2, 3 with 6, 7.
            for (uint32_t i = 0, j = 2; j < m; i++, j += 2) {
                const uint32_t kk = k.kks[i], kj = k.n - j;
                // The 0.625 must match the constant planted above; a pass that took another value
                // would miss these results.
                const double wkr = 0.625 - double(rdf(c + 4 * (k.nc - kk))), wki = rdf(c + 4 * kk);
                const double xr = double(v[j]) - v[kj], xi = double(v[j + 1]) + v[kj + 1];
                // The two directions differ only in the sign of the wki terms. yr is rounded
                // before its two uses, but yi stays in double.
                const double yr = S(backward ? wkr * xr + wki * xi : wkr * xr - wki * xi);
                const double yi = backward ? wkr * xi - wki * xr : wkr * xi + wki * xr;
                want[j] = float(v[j] - yr);
                want[j + 1] = float(v[j + 1] - yi);
                want[kj] = float(yr + v[kj]);
                want[kj + 1] = float(v[kj + 1] - yi);
            }
            for (uint32_t f = 0; f < k.n; f++) EXPECT_EQ(rdf(a + 4 * f), want[f]) << f;
            for (uint32_t f : {0u, 1u, m, m + 1}) EXPECT_EQ(rdf(a + 4 * f), v[f]) << "left as it is: " << f;
        }
    }
}

// The table inside the array's upper half: a store of one iteration changes
// a table value a later one reads, so the iterations run one by one, each
// reading what the ones before it stored (as in the guest).
TEST_F(RealPasses, WhereTheArrayHoldsTheTableTheIterationsRunOneByOne) {
    ImagePlanter().f32(spectral::SpecHalfF, 0.625f);
    const uint32_t n = 32, nc = 8, m = n / 2, c_at = 16;  // c[i] is a[16 + i]
    for (bool backward : {false, true}) {
        SCOPED_TRACE(backward ? "pre" : "post");
        std::vector<float> v;
        const uint32_t a = data(n, v);
        g_esi = a;
        g_eax = a + 4 * c_at;
        if (backward)
            call_direct(sub_00017200, {n, nc});
        else
            GuestCall(0x00017140).eax(a + 4 * c_at).args({n, nc}).pops(0).run();
        std::vector<float> want = v;
        // Here 2 * nc / m is 1, so kk grows by one. The iteration j = 10 stores a[22] and a[23],
        // which are c[6] and c[7]; the iterations j = 12 and j = 14 then read them as wki. That is
        // why the factors come from want, not v.
        for (uint32_t j = 2, kk = 1; j < m; j += 2, kk++) {
            const uint32_t kj = n - j;
            const double wkr = 0.625 - double(want[c_at + nc - kk]), wki = want[c_at + kk];
            const double xr = double(want[j]) - want[kj], xi = double(want[j + 1]) + want[kj + 1];
            const double yr = S(backward ? wkr * xr + wki * xi : wkr * xr - wki * xi);
            const double yi = backward ? wkr * xi - wki * xr : wkr * xi + wki * xr;
            const float aj = want[j], aj1 = want[j + 1], ak = want[kj], ak1 = want[kj + 1];
            want[j] = float(aj - yr);
            want[j + 1] = float(aj1 - yi);
            want[kj] = float(yr + ak);
            want[kj + 1] = float(ak1 - yi);
        }
        for (uint32_t f = 0; f < n; f++) EXPECT_EQ(rdf(a + 4 * f), want[f]) << f;
    }
}

TEST_F(RealPasses, CosinePassRotatesMirroredPairs) {
    struct Case {
        uint32_t n, nc;
    } cases[] = {{2, 2}, {16, 16}, {16, 32}, {8, 64}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "n " << k.n << " nc " << k.nc);
        const uint32_t c = table(k.nc);
        std::vector<float> v;
        const uint32_t a = data(k.n, v);
        g_ebx = c;
        GuestCall(0x000172C0).args({k.n, a, k.nc}).pops(0).run();
        std::vector<float> want = v;
        // One step of j moves ks entries in the table: n 8 with nc 64 gives 8, so j = 1 uses c[8]
        // and c[56]. With n 2 the loop does not run and only the middle value changes.
        const uint32_t m = k.n / 2, ks = k.nc / k.n;
        for (uint32_t j = 1; j < m; j++) {
            const uint32_t kk = j * ks, kj = k.n - j;
            const double ckk = rdf(c + 4 * kk), cm = rdf(c + 4 * (k.nc - kk));
            const double wkr = ckk - cm, wki = ckk + cm;
            // wki is rounded for this product alone; the next line uses it unrounded.
            want[j] = float(wkr * v[j] + S(wki) * v[kj]);
            want[kj] = float(wki * v[j] - wkr * v[kj]);
        }
        want[m] = float(double(rdf(c)) * v[m]);
        for (uint32_t f = 0; f < k.n; f++) EXPECT_EQ(rdf(a + 4 * f), want[f]) << f;
        EXPECT_EQ(rdf(a), v[0]) << "a[0] unchanged";
    }
}

class RealPassesDeathTest : public SpectralBench {};

TEST_F(RealPassesDeathTest, InnerEntriesAreUnreached) {
    // The first two addresses lie between the starts of the post-pass and the pre-pass, the other
    // two between the pre-pass and the cosine pass at 0x000172C0.
    expect_unreached({0x00017183, 0x0001718D, 0x00017243, 0x0001727F});
}

}  // namespace
}  // namespace vavodo_test
