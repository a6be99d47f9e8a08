// Envelope coefficients: ten indices through the planted value table to the
// all-pole filter of their line-spectral frequencies (multiplied out in the
// test in double), index 0 everywhere, and the symmetric products' lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "codec_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks the guest routines that turn ten table indices into ten filter coefficients against a
// plain computation in double. The fixture plants a table of cosine values, passes the indices
// through guest memory and reads the floats back, while the expected result multiplies out two
// polynomials from the same table entries. The table and the image's constants must be planted
// before the full conversion runs. The other tests call the two product routines and the final sum
// and difference on their own, with values small enough to check by hand.
class EnvelopeCoefficients : public CodecBench {
protected:
    // Row k, index v: -2 cos(w) for a frequency rising with k and v.
    static double omega(uint32_t k, uint32_t v) { return 0.25 + 0.28 * k + 0.011 * v; }
    // Ten rows of 16 floats: row 2, index 3 lies 4 * 35 = 140 bytes in. An index shifts a
    // frequency by at most 0.165 while rows are 0.28 apart, so the frequencies rise with k for any
    // indices, and the highest, 2.935, stays below pi.
    void plant_values() {
        for (uint32_t k = 0; k < 10; k++)
            for (uint32_t v = 0; v < 16; v++)
                wrf(0x001682D8 + 4 * (16 * k + v), static_cast<float>(-2.0 * std::cos(omega(k, v))));
    }
    // A full polynomial product, with a.size() + b.size() - 1 coefficients.
    static std::vector<double> times(const std::vector<double>& a, const std::vector<double>& b) {
        std::vector<double> r(a.size() + b.size() - 1, 0.0);
        for (size_t i = 0; i < a.size(); i++)
            for (size_t j = 0; j < b.size(); j++) r[i + j] += a[i] * b[j];
        return r;
    }
    std::vector<float> run(const std::vector<uint8_t>& idx) {
        const uint32_t indices = heap(16), out = heap(40);
        for (uint32_t k = 0; k < 10; k++) wr8(indices + k, idx[k]);
        GuestCall(0x00159A47).args({0x00ABCDE0, indices, out, 10}).pops(16).result(Result::None).run();
        std::vector<float> r;
        for (uint32_t m = 0; m < 10; m++) r.push_back(rdf(out + 4 * m));
        return r;
    }
    // Even rows multiply into p, which starts as (1, 1), and odd rows into q, which starts as (1,
    // -1). Five quadratics each bring both to 12 coefficients, of which 1 to 10 are used. The
    // table is read back as float so that its rounding is shared with the guest.
    std::vector<double> expected(const std::vector<uint8_t>& idx) {
        std::vector<double> p{1, 1}, q{1, -1};
        for (uint32_t k = 0; k < 10; k++) {
            const double c = static_cast<double>(rdf(0x001682D8 + 4 * (16 * k + idx[k])));
            (k % 2 == 0 ? p : q) = times(k % 2 == 0 ? p : q, {1, c, 1});
        }
        std::vector<double> e;
        const double h = 0.625;  // the planted one half
        for (uint32_t m = 1; m <= 10; m++) e.push_back(-h * (p[m] + q[m]));
        return e;
    }
};

TEST_F(EnvelopeCoefficients, LineSpectralFrequenciesToTheFilter) {
    ImagePlanter().roles();
    plant_values();
    for (const std::vector<uint8_t>& idx : {std::vector<uint8_t>{3, 1, 4, 1, 5, 9, 2, 6, 5, 3},
                                            std::vector<uint8_t>(10, 0), std::vector<uint8_t>(10, 15)}) {
        const std::vector<float> got = run(idx);
        const std::vector<double> want = expected(idx);
        for (uint32_t m = 0; m < 10; m++)
            EXPECT_NEAR(got[m], want[m], 2e-5 * (1 + std::fabs(want[m]))) << m << " " << int(idx[0]);
    }
}

TEST_F(EnvelopeCoefficients, SymmetricProducts) {
    const uint32_t factor = heap(12), poly = heap(64), out = heap(64), len = heap(4);
    wrf(factor, 1.0f);
    wrf(factor + 4, 0.5f);
    wrf(factor + 8, 1.0f);
    // (1, 0.5, 1) x (1, 1): 4 coefficients, even.
    wrf(poly, 1.0f);
    wrf(poly + 4, 1.0f);
    GuestCall(0x00159812).args({0, factor, 3, poly, 2, out, len}).pops(28).result(Result::None).run();
    EXPECT_EQ(rd32(len), 4u);
    const float even[] = {1.0f, 1.5f, 1.5f, 1.0f};
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(out + 4 * i), even[i]) << i;
    // (1, 0.5, 1) x (1, 2, 1): 5 coefficients, odd: the middle copied.
    wrf(poly + 4, 2.0f);
    wrf(poly + 8, 1.0f);
    // The middle coefficient still holds 1.5 from the product before; clearing it makes sure that
    // the 3.0 comes from this call.
    wr32(out + 8, 0);
    GuestCall(0x001596FB).args({0, factor, 3, poly, 3, out, len}).pops(28).result(Result::None).run();
    EXPECT_EQ(rd32(len), 5u);
    const float odd[] = {1.0f, 2.5f, 3.0f, 2.5f, 1.0f};
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(rdf(out + 4 * i), odd[i]) << i;
    // The product in place, as the even product is used.
    GuestCall(0x00159812).args({0, factor, 3, poly, 3, poly, len}).pops(28).result(Result::None).run();
    EXPECT_EQ(rd32(len), 5u);
    // Coefficient 1 is 1 * 2 + 0.5 * 1 = 2.5, which is right only if the inputs were read before
    // being overwritten.
    EXPECT_EQ(rdf(poly + 4), 2.5f);
}

TEST_F(EnvelopeCoefficients, HalfSumAndDifference) {
    ImagePlanter().roles();
    const uint32_t p = heap(48), q = heap(48), out = heap(40);
    // Coefficients 1 to 5 suffice, because p is symmetric and q antisymmetric. For m = 1 the sum
    // 1.25 gives out[0] = -0.78125 and the difference 0.75 gives out[9] = -0.46875.
    for (uint32_t m = 1; m <= 5; m++) {
        wrf(p + 4 * m, static_cast<float>(m));
        wrf(q + 4 * m, 0.25f * static_cast<float>(m));
    }
    GuestCall(0x001596A3).args({0, p, q, out, 10}).pops(20).result(Result::None).run();
    for (uint32_t k = 0; k < 5; k++) {
        EXPECT_EQ(rdf(out + 4 * k), static_cast<float>((k + 1) * 1.25 * -0.625));
        EXPECT_EQ(rdf(out + 4 * (9 - k)), static_cast<float>((k + 1) * 0.75 * -0.625));
    }
}

}  // namespace
