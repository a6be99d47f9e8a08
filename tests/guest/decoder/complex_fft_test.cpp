// The complex FFT against a DFT computed in the test: every size from 4 to
// 2048 points, an impulse, a constant, a sine and seeded random data, both
// routines, the angle's sign from the planted numerator, the unaligned
// vector call equal to the scalar routine, the recurrence's one read from
// the image, and the resume entries nothing reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "codec_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using Points = std::vector<std::complex<double>>;

// Fixture with one guest buffer that the routines transform in place. A point is two consecutive
// floats, real then imaginary, so point n lies 8 * n bytes in.
class ComplexFft : public CodecBench {
protected:
    void SetUp() override {
        CodecBench::SetUp();
        ImagePlanter::natural().roles();
        // With +pi planted here the routines match dft with sign -1, the direction the tests
        // expect unless they plant another value.
        ImagePlanter::natural().f64(0x00168280, std::numbers::pi);
        // Room for the largest size, 2048 points, on a 16-byte boundary. That makes buffer + 8 a
        // reliably unaligned address.
        buffer = heap(8 * 2048 + 32, 16);
    }
    void plant(uint32_t at, const Points& x) {
        for (size_t n = 0; n < x.size(); n++) {
            wrf(at + 8 * static_cast<uint32_t>(n), static_cast<float>(x[n].real()));
            wrf(at + 8 * static_cast<uint32_t>(n) + 4, static_cast<float>(x[n].imag()));
        }
    }
    Points read(uint32_t at, size_t N) const {
        Points r(N);
        for (size_t n = 0; n < N; n++)
            r[n] = {rdf(at + 8 * static_cast<uint32_t>(n)), rdf(at + 8 * static_cast<uint32_t>(n) + 4)};
        return r;
    }
    // Direct sum without scaling, so a constant input gives N times its value in bin 0. Taking n *
    // m modulo N keeps the angle within one turn, which keeps the reference accurate at large
    // sizes.
    static Points dft(const Points& x, double sign) {
        const size_t N = x.size();
        Points X(N);
        for (size_t m = 0; m < N; m++)
            for (size_t n = 0; n < N; n++)
                X[m] += x[n] * std::polar(1.0, sign * 2 * std::numbers::pi * static_cast<double>((n * m) % N) / static_cast<double>(N));
        return X;
    }
    // The second argument is the base-2 logarithm of the number of points, not the number itself:
    // k = 8 means 256 points.
    void run(uint32_t routine, uint32_t at, uint32_t k) {
        GuestCall(routine).args({at, k}).pops(8).result(Result::None).run();
    }
    static Points inputs(int kind, size_t N) {
        Points x(N);
        // The seed depends only on size and kind, so both routines get the same data and a failure
        // can be repeated.
        std::mt19937 rng(static_cast<uint32_t>(N * 7 + kind));
        std::uniform_real_distribution<double> u(-1, 1);
        for (size_t n = 0; n < N; n++) {
            switch (kind) {
            case 0: x[n] = n == 0 ? 3.0 : 0.0; break;
            case 1: x[n] = {0.75, -0.25}; break;
            case 2: x[n] = std::sin(2 * std::numbers::pi * 3 * static_cast<double>(n) / static_cast<double>(N)); break;
            default: x[n] = {u(rng), u(rng)}; break;
            }
        }
        return x;
    }
    uint32_t buffer = 0;
};

TEST_F(ComplexFft, EverySizeAgainstTheDft) {
    for (double sign : {-1.0, 1.0}) {
        // The planted numerator's sign turns the transform's direction.
        ImagePlanter::natural().f64(0x00168280, -sign * std::numbers::pi);
        for (uint32_t k = 2; k <= 11; k++) {
            const size_t N = size_t{1} << k;
            for (int kind = 0; kind < 4; kind++) {
                const Points x = inputs(kind, N), want = dft(x, sign);
                // No output can exceed the sum of the input magnitudes, so the tolerance grows
                // with that sum and with the number of stages k. For the constant at N = 256 the
                // sum is about 202, which allows an error of about 4.9e-4.
                double l1 = 0;
                for (const auto& v : x) l1 += std::abs(v);
                // The input is planted again for each routine because the run before it overwrote
                // the buffer.
                for (uint32_t routine : {0x00158F45u, 0x0015921Bu}) {
                    plant(buffer, x);
                    run(routine, buffer, k);
                    const Points got = read(buffer, N);
                    for (size_t m = 0; m < N; m++)
                        ASSERT_LT(std::abs(got[m] - want[m]), 1e-6 + 3e-7 * k * l1)
                            << std::hex << routine << std::dec << " k " << k << " kind " << kind << " m " << m;
                }
            }
        }
    }
}

TEST_F(ComplexFft, ImpulseAndConstantExactShapes) {
    for (uint32_t routine : {0x00158F45u, 0x0015921Bu}) {
        plant(buffer, inputs(0, 256));
        run(routine, buffer, 8);
        // An impulse at point 0 reaches every bin with factor 1, and all other terms are zero, so
        // exact comparison is possible.
        for (const auto& v : read(buffer, 256)) {
            EXPECT_EQ(v.real(), 3.0f);
            EXPECT_EQ(v.imag(), 0.0f);
        }
        plant(buffer, inputs(1, 256));
        run(routine, buffer, 8);
        const Points got = read(buffer, 256);
        // 256 * 0.75 = 192 and 256 * -0.25 = -64, both exact in single precision. The other bins
        // only cancel to within rounding, hence the tolerance there.
        EXPECT_EQ(got[0], std::complex<double>(192.0, -64.0));
        for (size_t m = 1; m < 256; m++) EXPECT_LT(std::abs(got[m]), 1e-4) << m;
    }
}

TEST_F(ComplexFft, FourPoints) {
    // These inputs are exact as floats, and bin 0 is their plain sum, 2 + 1.5i. The fixed limit of
    // 1e-6 is tighter than the one the size sweep would allow.
    const Points x{{1, 2}, {3, -1}, {-2, 0}, {0, 0.5}}, want = dft(x, -1);
    for (uint32_t routine : {0x00158F45u, 0x0015921Bu}) {
        plant(buffer, x);
        run(routine, buffer, 2);
        const Points got = read(buffer, 4);
        for (size_t m = 0; m < 4; m++) EXPECT_LT(std::abs(got[m] - want[m]), 1e-6) << m;
    }
}

TEST_F(ComplexFft, UnalignedVectorCallIsTheScalarRoutine) {
    const Points x = inputs(3, 512);
    // One point past the boundary. Exact equality is asked for below, since a vector path with
    // other rounding could differ in the last bits.
    const uint32_t odd = buffer + 8;
    plant(odd, x);
    run(0x00158F45, odd, 9);
    const Points scalar = read(odd, 512);
    plant(odd, x);
    run(0x0015921B, odd, 9);
    const Points vec = read(odd, 512);
    for (size_t m = 0; m < 512; m++) ASSERT_EQ(vec[m], scalar[m]) << m;
    // Aligned, the vector path agrees to single-precision rounding.
    plant(buffer, x);
    run(0x0015921B, buffer, 9);
    const Points aligned = read(buffer, 512);
    for (size_t m = 0; m < 512; m++) ASSERT_LT(std::abs(aligned[m] - scalar[m]), 2e-4) << m;
}

TEST_F(ComplexFft, TheRecurrenceReadsItsOneAndHalf) {
    const Points x = inputs(3, 64);
    plant(buffer, x);
    run(0x00158F45, buffer, 6);
    const Points natural = read(buffer, 64);
    for (uint32_t at : {0x0018AC38u, 0x0018AC34u}) {
        for (uint32_t routine : {0x00158F45u, 0x0015921Bu}) {
            // The constants are planted afresh on each pass, so that only the one under test is
            // off.
            ImagePlanter::natural().roles();
            ImagePlanter().f32(at, at == 0x0018AC38 ? 1.25f : 0.625f);
            plant(buffer, x);
            run(routine, buffer, 6);
            const Points odd = read(buffer, 64);
            double gap = 0;
            for (size_t m = 0; m < 64; m++) gap += std::abs(odd[m] - natural[m]);
            // Rounding differences between the routines are far smaller than 1 when summed over 64
            // points, so a larger gap shows that the changed constant was really read.
            EXPECT_GT(gap, 1.0) << std::hex << at << " " << routine;
        }
    }
}

TEST_F(ComplexFft, ResumeEntriesAreUnreached) {
    // All four addresses lie between the starts of the two routines called above, 0x00158F45 and
    // 0x0015921B.
    expect_unreached({0x00158F8D, 0x00159054, 0x00159081, 0x00159100});
}

}  // namespace
