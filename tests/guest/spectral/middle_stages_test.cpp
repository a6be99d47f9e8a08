// The first and second kinds of middle radix-4 stage.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "spectral_bench.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// The second kind by its definition: with Q values per quarter, ζ =
// e^{iπc/N} and ω = e^{iπ/4}, quarters 0 and 1 get ζ((x0 + ix2) ± ω(x1 +
// ix3)) and quarters 2 and 3 ζ³((x0 − ix2) ± ω³(x1 − ix3)).
std::vector<CxRef> reference_second_kind(const std::vector<CxRef>& x) {
    const size_t n = x.size(), q = n / 4;
    const CxRef i(0, 1), w(std::cos(kPiL / 4), std::sin(kPiL / 4));
    const CxRef w3 = w * w * w;
    std::vector<CxRef> out(n);
    for (size_t c = 0; c < q; c++) {
        const CxRef x0 = x[c], x1 = x[c + q], x2 = x[c + 2 * q], x3 = x[c + 3 * q];
        const long double angle = kPiL * c / n;
        const CxRef z(std::cos(angle), std::sin(angle)), z3(std::cos(3 * angle), std::sin(3 * angle));
        out[c] = z * ((x0 + i * x2) + w * (x1 + i * x3));
        out[c + q] = z * ((x0 + i * x2) - w * (x1 + i * x3));
        out[c + 2 * q] = z3 * ((x0 - i * x2) + w3 * (x1 - i * x3));
        out[c + 3 * q] = z3 * ((x0 - i * x2) - w3 * (x1 - i * x3));
    }
    return out;
}

constexpr uint32_t kNan = 0x7FC0BEEF;

class MiddleStages : public SpectralBench {
protected:
    // A table whose level start is the table itself for this block, with
    // every float the stage must not read a NaN.
    uint32_t table(uint32_t nw, const std::vector<bool>& read) {
        const uint32_t w = twiddle_table(nw);
        for (uint32_t i = 0; i < nw; i++)
            if (i >= read.size() || !read[i]) wr32(w + 4 * i, kNan);
        return w;
    }
    // Runs a stage and checks what it leaves in registers and argument slots.
    struct Left {
        uint32_t eax, ecx, edx, n_slot, w_slot;
    };
    Left run(uint32_t routine, uint32_t a, uint32_t n, uint32_t w) {
        const uint32_t esp = g_esp;
        const GuestCallResult r = GuestCall(routine).eax(a).args({n, w}).pops(0).run();
        return {r.eax, r.ecx, r.edx, rd32(esp - 8), rd32(esp - 4)};
    }
    static std::vector<CxRef> input(uint32_t values) {
        std::vector<CxRef> x(values);
        for (uint32_t c = 0; c < values; c++)
            x[c] = CxRef(static_cast<float>(std::sin(0.7L * c + 0.2L)), static_cast<float>(std::cos(1.9L * c)));
        return x;
    }
    static void expect_near(const std::vector<CxRef>& got, const std::vector<CxRef>& want) {
        for (size_t c = 0; c < got.size(); c++) {
            ASSERT_NEAR(double(got[c].real()), double(want[c].real()), 2e-6) << "value " << c;
            ASSERT_NEAR(double(got[c].imag()), double(want[c].imag()), 2e-6) << "value " << c;
        }
    }
};

TEST_F(MiddleStages, FirstKindAgreesWithTheDefinition) {
    plant(kSpectralRoles);
    for (uint32_t n : {16u, 64u, 512u}) {
        SCOPED_TRACE(n);
        // Reads w[1] and w[4] … w[2e − 1]; the table of the level is n/2 long.
        std::vector<bool> read(n / 4, true);
        read[0] = read[2] = read[3] = false;
        const uint32_t w = table(n / 2, read), a = area(n);
        const std::vector<CxRef> x = input(n / 2);
        write_block(a, x);
        const Left left = run(0x00015600, a, n, w);
        expect_near(read_block(a, n / 2), reference_stage(x, false));
        const uint32_t e = n / 8, q = n / 4;
        EXPECT_EQ(left.eax, a);
        EXPECT_EQ(left.ecx, a + 4 * (e + q + 1));
        EXPECT_EQ(left.edx, a + 4 * (e + 2 * q + 1));
        EXPECT_EQ(left.w_slot, a + 4 * (e + q + 1)) << "the w slot holds an address inside the block";
        const float s13i = static_cast<float>(double(x[(e + q) / 2].imag()) + double(x[(e + 3 * q) / 2].imag()));
        EXPECT_EQ(left.n_slot, vavodo_bits(s13i)) << "the n slot holds the middle butterfly's S13.im";
    }
}

TEST_F(MiddleStages, SecondKindAgreesWithTheDefinition) {
    plant(kSpectralRoles);
    for (uint32_t n : {16u, 32u, 64u, 512u}) {
        SCOPED_TRACE(n);
        // Reads wp[1], wp[4] … wp[m − 1], wp[m], wp[m + 1], wp[m + 4] … wp[2m − 1].
        const uint32_t m = n / 4;
        std::vector<bool> read(2 * m, true);
        for (uint32_t i : {0u, 2u, 3u, m + 2, m + 3}) read[i] = false;
        const uint32_t wp = table(n, read), a = area(n);
        const std::vector<CxRef> x = input(n / 2);
        write_block(a, x);
        const Left left = run(0x000159D0, a, n, wp);
        expect_near(read_block(a, n / 2), reference_second_kind(x));
        EXPECT_EQ(left.eax, a + 4 * (7 * n / 8 + 1));
        EXPECT_EQ(left.ecx, 7 * n / 8);
        EXPECT_EQ(left.edx, 3 * n / 8);
        EXPECT_EQ(left.w_slot, a + 4 * (7 * n / 8 + 1));
        EXPECT_NE(left.n_slot, n) << "the n slot holds the last group's y0r";
    }
}

TEST_F(MiddleStages, TheFillerRunsTheFirstKind) {
    plant(kSpectralRoles);
    std::vector<bool> read(16, true);
    const uint32_t w = table(32, read), a = area(64), b = area(64);
    write_block(a, input(32));
    write_block(b, input(32));
    run(0x00015600, a, 64, w);
    run(0x000155FF, b, 64, w);
    for (uint32_t f = 0; f < 64; f++) EXPECT_EQ(rd32(a + 4 * f), rd32(b + 4 * f)) << f;
}

// Mixed magnitudes: the rounding points of the second kind's first group
// decide the last bits (x0 stays double, x1 and x3 are rounded, y0r is
// rounded and y0i is not). An odd 45-degree factor shows it is read.
TEST_F(MiddleStages, SecondKindFirstGroupRoundsAtTheGuestsPoints) {
    constexpr uint32_t n = 16, m = 4;
    const uint32_t wp = area(2 * m), a = area(n);
    for (uint32_t i = 0; i < 2 * m; i++) wr32(wp + 4 * i, kNan);
    wrf(wp + 4, 0.6875f);
    wrf(wp + 4 * m, 0.875f);  // the last group's pair, read but not checked here
    wrf(wp + 4 * (m + 1), 0.5f);
    const float v[8] = {16777216.0f, 3.0e-3f, -1.5e-4f, 8388609.0f, 0.1f, -4.5e6f, 7.0f, 1.0e-7f};
    for (uint32_t f = 0; f < n; f++) wrf(a + 4 * f, 1.0f);
    const uint32_t at[8] = {0, 1, m, m + 1, 2 * m, 2 * m + 1, 3 * m, 3 * m + 1};
    for (uint32_t i = 0; i < 8; i++) wrf(a + 4 * at[i], v[i]);
    run(0x000159D0, a, n, wp);
    auto S = [](double x) { return double(static_cast<float>(x)); };
    const double r = 0.6875;
    const double a0 = v[0], a1 = v[1], j1 = v[2], j1i = v[3], j2 = v[4], j2i = v[5], j3 = v[6], j3i = v[7];
    const double x0r = a0 - j2i, x0i = a1 + j2, x2r = j1 - j3i, x2i = j1i + j3;
    const double x1r = S(a0 + j2i), x1i = S(a1 - j2), x3r = S(j1 + j3i), x3i = S(j1i - j3);
    const double y0r = S((x2r - x2i) * r), y0i = (x2i + x2r) * r;
    const double y1r = (x3r - x3i) * r, y1i = (x3r + x3i) * r;
    const float want[8] = {float(y0r + x0r), float(x0i + y0i), float(x0r - y0r), float(x0i - y0i),
                           float(x1r - y1i), float(x1i + y1r), float(x1r + y1i), float(x1i - y1r)};
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rdf(a + 4 * at[i]), want[i]) << i;
}

class MiddleStagesDeathTest : public SpectralBench {};

TEST_F(MiddleStagesDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x00015675, 0x000156F6, 0x00015709, 0x00015744, 0x00015805, 0x00015A5E, 0x00015A65,
                      0x00015AF9, 0x00015DE9, 0x00015E03, 0x00015E78});
}

}  // namespace
}  // namespace vavodo_test
