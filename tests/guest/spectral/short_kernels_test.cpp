// The short butterfly kernels and the leaf dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "spectral_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/unreached_entries.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Tests the short complex transforms and the dispatch that runs four of them over a block. Each
// row of this type describes a kernel by length, exponent sign, frequency half, table level and
// output order. The fixture's check writes a block, runs the kernel in place and compares the
// outputs with a reference transform within a tolerance, looking up each frequency at its natural
// or bit-reversed position. Other tests repeat the arithmetic with roundings at fixed points and
// ask for exact equality. The dispatch runs once with fakes, to log registers and stack, and once
// with the real kernels.
struct Kernel {
    uint32_t address;
    uint32_t n;      // complex values
    int sign;        // of the exponent
    bool odd;        // the odd-frequency half of a transform twice as long
    uint32_t level;  // the level start the callers pass: float nw − level
    uint32_t order_bits;  // 0: natural order, else bit-reversed in so many bits
};

// The dispatch test with the real kernels picks rows 2 to 5 by index, so a row added or moved
// before them would change which kernel it expects.
constexpr Kernel kKernels[] = {
    {0x00017000, 4, +1, false, 0, 0},  {0x000170A0, 4, -1, false, 0, 0}, {0x00016BE0, 8, +1, false, 16, 3},
    {0x00016DD0, 8, +1, true, 16, 3},  {0x00015FB0, 16, +1, false, 8, 4}, {0x00016560, 16, +1, true, 32, 4},
};

constexpr uint32_t kNw = 256;

class ShortKernels : public SpectralBench {
protected:
    // The base set-up goes first, before the table is requested from the fixture.
    void SetUp() override {
        SpectralBench::SetUp();
        w_ = twiddle_table(kNw);
    }
    // Levels count floats back from the table's end: with 256 floats, level 16 starts at float
    // 240.
    uint32_t level(const Kernel& k) const { return w_ + 4 * (kNw - k.level); }

    // Runs the kernel on x, returns the values at their output positions
    // against the reference, within single-precision rounding of the sums.
    void check(const Kernel& k, const std::vector<CxRef>& x, long double tolerance) {
        const uint32_t block = area(2 * k.n);
        write_block(block, x);
        // The block holds single-precision values, so the reference must start from the rounded
        // inputs; otherwise the rounding of the input would count as an error of the kernel.
        std::vector<CxRef> exact(x.size());
        for (size_t j = 0; j < x.size(); j++)  // the floats actually stored
            exact[j] = CxRef(static_cast<float>(x[j].real()), static_cast<float>(x[j].imag()));
        // The 4-point kernels have level 0 and get a marker in ecx, which also shows below that
        // they leave the register as it was.
        const uint32_t t = k.level ? level(k) : 0x0BAD0000;
        GuestCallResult r = GuestCall(k.address).eax(block).ecx(t).pops(0).result(Result::None).run();
        // The dispatch loads eax and ecx once and steps from them between kernels, so a kernel
        // that changed either would misplace the next one.
        EXPECT_EQ(r.eax, block) << "the block stays in eax";
        EXPECT_EQ(r.ecx, t) << "the level stays in ecx";
        const std::vector<CxRef> want = reference_dft(exact, k.sign, k.odd);
        const std::vector<CxRef> got = read_block(block, k.n);
        for (uint32_t kk = 0; kk < k.n; kk++) {
            // With three bits, X_1 is read at position 4 and X_3 at position 6; the 4-point
            // kernels keep natural order.
            const uint32_t p = k.order_bits ? bit_reversed(kk, k.order_bits) : kk;
            EXPECT_NEAR(static_cast<double>(got[p].real()), static_cast<double>(want[kk].real()), tolerance)
                << "X_" << kk << " at " << p;
            EXPECT_NEAR(static_cast<double>(got[p].imag()), static_cast<double>(want[kk].imag()), tolerance)
                << "X_" << kk << " at " << p;
        }
    }

    uint32_t w_ = 0;
};

TEST_F(ShortKernels, ImpulsesGiveThePowersOfTheRootAtTheirPositions) {
    for (const Kernel& k : kKernels) {
        for (uint32_t at : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << std::hex << k.address << " impulse at " << at);
            std::vector<CxRef> x(k.n, 0);
            x[at] = 1;
            // The outputs have magnitude 1, so 3e-7 allows about two and a half steps of single
            // precision.
            check(k, x, 3e-7L);
        }
    }
}

TEST_F(ShortKernels, MixedValuesAgreeWithTheSumsWithinSingleRounding) {
    for (const Kernel& k : kKernels) {
        SCOPED_TRACE(testing::Message() << std::hex << k.address);
        std::vector<CxRef> x(k.n);
        for (uint32_t j = 0; j < k.n; j++)
            x[j] = CxRef(std::sin(1.7L * j + 0.3L) * (j % 3 + 1), std::cos(0.9L * j * j) - 0.25L * j);
        check(k, x, 4e-6L);
    }
}

// The edge cases the kernels' description states, exactly.
TEST_F(ShortKernels, FourPointKernelsTurnAnImpulseIntoTheFourRoots) {
    const uint32_t block = area(8);
    for (uint32_t address : {0x00017000u, 0x000170A0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << address);
        // The kernel overwrites its block, so the input is written again for each address.
        write_block(block, {0, 1, 0, 0});
        GuestCall(address).eax(block).pops(0).run();
        const float i = address == 0x00017000 ? 1.0f : -1.0f;
        // Real and imaginary parts alternate: 1, i, -1, -i for the positive exponent, and 1, -i,
        // -1, i for the other. Equality of floats accepts a zero of either sign.
        const float want[8] = {1, 0, 0, i, -1, 0, 0, -i};
        for (uint32_t f = 0; f < 8; f++) EXPECT_EQ(rdf(block + 4 * f), want[f]) << f;
    }
}

// The 4- and 8-point plain kernels round where the guest stores to its
// frame: mixed magnitudes make each rounding point decide the last bit.
double s(double v) { return static_cast<float>(v); }

TEST_F(ShortKernels, FourPointKernelsRoundAtTheGuestsPoints) {
    // A float cannot hold 16777217, so the first value becomes 16777216. Adding 0.1 to it survives
    // in double but is lost as soon as the sum is rounded to a float.
    const float a[8] = {16777217.0f, 3.25f, -7.0e-3f, 1234.5f, 0.1f, -5.0e5f, 2.0e-4f, 7.0f};
    // The roundings are not symmetric: x2r stays in double while x2i is rounded. Treating both
    // parts alike would describe a different calculation.
    const double x0r = double(a[0]) + a[4], x0i = double(a[1]) + a[5], x2r = double(a[2]) + a[6];
    const double x1r = s(double(a[0]) - a[4]), x1i = s(double(a[1]) - a[5]), x2i = s(double(a[3]) + a[7]);
    const double x3r = s(double(a[2]) - a[6]), x3i = s(double(a[3]) - a[7]);
    const float common[4] = {float(x0r + x2r), float(x0i + x2i), float(x0r - x2r), float(x0i - x2i)};
    // The two directions share X_0 and X_2. X_1 and X_3 add or subtract x3 turned by a quarter, so
    // reversing the exponent swaps these two outputs.
    const float forward[4] = {float(x1r - x3i), float(x1i + x3r), float(x1r + x3i), float(x1i - x3r)};
    const float backward[4] = {float(x1r + x3i), float(x1i - x3r), float(x1r - x3i), float(x1i + x3r)};
    const uint32_t block = area(8);
    for (bool fwd : {true, false}) {
        SCOPED_TRACE(fwd);
        for (uint32_t f = 0; f < 8; f++) wrf(block + 4 * f, a[f]);
        GuestCall(fwd ? 0x00017000 : 0x000170A0).eax(block).pops(0).run();
        const float* rot = fwd ? forward : backward;
        const float want[8] = {common[0], common[1], rot[0], rot[1], common[2], common[3], rot[2], rot[3]};
        for (uint32_t f = 0; f < 8; f++) EXPECT_EQ(rdf(block + 4 * f), want[f]) << f;
    }
}

TEST_F(ShortKernels, EightPointPlainKernelRoundsAtTheGuestsPoints) {
    const float a[16] = {16777217.0f, 3.25f,   -7.0e-3f, 1234.5f, 0.1f,    -5.0e5f, 2.0e-4f, 7.0f,
                         -3.0e4f,     1.0e-5f, 99.5f,    -0.375f, 8.0e6f,  0.33f,   -12.0f,  6.0e-2f};
    // An odd r at the level start: a folded cos π/4 fails.
    const uint32_t t = area(4);
    // Only float 1 of the level enters the expected values. With 0.625 there, the rotated outputs
    // differ clearly from those with the usual factor of about 0.7071.
    wrf(t + 4, 0.625f);
    const double r = 0.625;
    auto v = [&](int k) { return double(a[k]); };
    // The even-numbered complex inputs 0, 2, 4 and 6 go through a 4-point transform into y0 to y3;
    // the u and v values below do the same for inputs 1, 3, 5 and 7.
    const double x0r = v(0) + v(8), x0i = v(1) + v(9), x2r = v(4) + v(12);
    const double x1r = s(v(0) - v(8)), x1i = s(v(1) - v(9)), x2i = s(v(5) + v(13));
    const double x3r = s(v(4) - v(12)), x3i = s(v(5) - v(13));
    // The rounding again differs between parts: y2i and both parts of y1 stay in double, the other
    // y values are rounded.
    const double y0r = s(x0r + x2r), y0i = s(x0i + x2i), y2r = s(x0r - x2r), y2i = x0i - x2i;
    const double y1r = x1r - x3i, y1i = x1i + x3r, y3r = s(x1r + x3i), y3i = s(x1i - x3r);
    const double u0r = v(2) + v(10), u0i = v(3) + v(11), u2r = v(6) + v(14);
    const double u1r = s(v(2) - v(10)), u1i = s(v(3) - v(11)), u2i = s(v(7) + v(15));
    const double u3r = s(v(6) - v(14)), u3i = s(v(7) - v(15));
    const double v0r = s(u0r + u2r), v0i = s(u0i + u2i), v2r = s(u0r - u2r), v2i = s(u0i - u2i);
    const double v1r = u1r - u3i, v1i = u1i + u3r, v3r = s(u1r + u3i), v3i = s(u1i - u3r);
    // p1 is v1 times (1 + i) * r. p3r holds the negated real part of v3 times (-1 + i) * r, which
    // is why the outputs subtract it where p1r is added. Of the four products only p1i stays
    // unrounded.
    const double p1r = s((v1r - v1i) * r), p1i = (v1r + v1i) * r, p3r = s((v3r + v3i) * r), p3i = s((v3r - v3i) * r);
    // Outputs stand in bit-reversed order: X_0, X_4, X_2, X_6, X_1, X_5, X_3, X_7.
    const float want[16] = {float(y0r + v0r), float(y0i + v0i), float(y0r - v0r), float(y0i - v0i),
                            float(y2r - v2i), float(y2i + v2r), float(y2r + v2i), float(y2i - v2r),
                            float(y1r + p1r), float(y1i + p1i), float(y1r - p1r), float(y1i - p1i),
                            float(y3r - p3r), float(y3i + p3i), float(y3r + p3r), float(y3i - p3i)};
    const uint32_t block = area(16);
    for (uint32_t f = 0; f < 16; f++) wrf(block + 4 * f, a[f]);
    GuestCall(0x00016BE0).eax(block).ecx(t).pops(0).run();
    for (uint32_t f = 0; f < 16; f++) EXPECT_EQ(rdf(block + 4 * f), want[f]) << f;
}

// The kernels read their factors from the level they are given, never from
// literals: a level of odd values changes every rotated output.
TEST_F(ShortKernels, FactorsComeFromTheTwiddleLevel) {
    struct Case {
        uint32_t address, n;
        std::vector<uint32_t> entries;  // the level floats the kernel reads
    } cases[] = {{0x00016DD0, 8, {1, 4, 5}}, {0x00015FB0, 16, {1, 2}}, {0x00016560, 16, {1, 4, 5, 6, 7, 8, 9}}};
    for (const Case& c : cases) {
        for (uint32_t e : c.entries) {
            SCOPED_TRACE(testing::Message() << std::hex << c.address << std::dec << " t[" << e << "]");
            const uint32_t t = area(10), base = area(2 * c.n), moved = area(2 * c.n);
            // A private copy of ten floats from level 32 keeps the shared table intact when an
            // entry is changed; ten is enough for entry 9, the highest one listed.
            for (uint32_t i = 0; i < 10; i++) wrf(t + 4 * i, rdf(w_ + 4 * (kNw - 32) + 4 * i));
            std::vector<CxRef> x(c.n);
            for (uint32_t j = 0; j < c.n; j++) x[j] = CxRef(1.0L + j, 0.5L - j);
            write_block(base, x);
            write_block(moved, x);
            GuestCall(c.address).eax(base).ecx(t).pops(0).run();
            // Scaling changes an entry only if it is not zero, so a zero entry could not be tested
            // this way.
            wrf(t + 4 * e, rdf(t + 4 * e) * 1.25f);
            GuestCall(c.address).eax(moved).ecx(t).pops(0).run();
            bool differs = false;
            for (uint32_t f = 0; f < 4 * c.n; f++) differs |= rd32(base + 4 * f) != rd32(moved + 4 * f);
            EXPECT_TRUE(differs);
        }
    }
}

// The dispatch: the kernel order, blocks and level starts, the saved edi,
// and the last kernel reached by a jump (it returns to the dispatch's caller).
TEST_F(ShortKernels, LeafDispatchCallsItsKernelsInOrder) {
    struct Call {
        uint32_t kernel, block_floats, level;
    };
    // The sizes 63 and 129 expect the same calls as 64: only exactly 128 selects the 16-point
    // kernels, and any other size tried here gets the 8-point ones.
    struct Case {
        uint32_t n;
        std::vector<Call> calls;
    } cases[] = {
        {64, {{0x00016BE0, 0, 16}, {0x00016DD0, 16, 16}, {0x00016BE0, 32, 16}, {0x00016BE0, 48, 16}}},
        {128, {{0x00015FB0, 0, 8}, {0x00016560, 32, 32}, {0x00015FB0, 64, 8}, {0x00015FB0, 96, 8}}},
        {63, {{0x00016BE0, 0, 16}, {0x00016DD0, 16, 16}, {0x00016BE0, 32, 16}, {0x00016BE0, 48, 16}}},
        {129, {{0x00016BE0, 0, 16}, {0x00016DD0, 16, 16}, {0x00016BE0, 32, 16}, {0x00016BE0, 48, 16}}},
    };
    // The table has just 64 floats, enough for the deepest level, 32, which then starts at w + 128
    // bytes.
    const uint32_t w = 0x02100000, nw = 64, a = 0x02200000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<FakeCall> seen;
        std::vector<uint32_t> kernels;
        std::vector<std::unique_ptr<FakeFn>> fakes;
        for (uint32_t address : {0x00015FB0u, 0x00016560u, 0x00016BE0u, 0x00016DD0u}) {
            fakes.push_back(std::make_unique<FakeFn>(address, 0));
            // The address is captured by value because the loop variable changes; the logs are
            // captured by reference and outlive the fakes, which are declared after them.
            fakes.back()->body([&, address](const FakeCall& call) {
                seen.push_back(call);
                kernels.push_back(address);
            });
        }
        g_ebx = nw;
        g_esi = a;
        // A marker the dispatch must put back before its final jump, since no code of its own runs
        // after the last kernel.
        g_edi = 0x0ED10ED1;
        const uint32_t esp = g_esp;
        GuestCall(0x00015F40).eax(c.n).edx(w).pops(0).run();
        // Ends the test on a wrong number of calls, before the loop indexes the expected list with
        // the length of the log.
        ASSERT_EQ(seen.size(), c.calls.size());
        for (size_t i = 0; i < seen.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(kernels[i], c.calls[i].kernel);
            EXPECT_EQ(seen[i].eax, a + 4 * c.calls[i].block_floats);
            EXPECT_EQ(seen[i].ecx, w + 4 * (nw - c.calls[i].level));
            const bool last = i + 1 == seen.size();
            // The expected return addresses rise by one per call: 0x00015F41 to 0x00015F43 for 128
            // floats, and 0x00015F44 to 0x00015F46 for the other sizes.
            EXPECT_EQ(seen[i].ra, last ? 0x00012345u : 0x00015F41u + (c.n == 128 ? 0 : 3) + i);
            // The first three kernels find three words below the starting stack pointer: the
            // caller's return address, the saved edi and their own return address. The last finds
            // only the caller's, so 4 bytes instead of 12.
            EXPECT_EQ(seen[i].esp, last ? esp - 4 : esp - 12) << "edi saved below the return address";
            // For 128 floats edi carries the start of level 8 across the calls, which is why it
            // has to be saved at all on this path.
            if (c.n == 128 && !last) { EXPECT_EQ(seen[i].edi, w + 4 * (nw - 8)); }
            if (last) { EXPECT_EQ(seen[i].edi, 0x0ED10ED1u); }
        }
    }
}

// With the real kernels each sub-block is its kernel's transform: the dispatch
// relies on eax and ecx surviving each kernel.
TEST_F(ShortKernels, LeafDispatchWithTheRealKernels) {
    struct Sub {
        uint32_t block_floats;
        const Kernel* kernel;
    };
    for (uint32_t n : {64u, 128u}) {
        SCOPED_TRACE(n);
        // The second sub-block is the odd kernel in both lists. Offsets count floats, so a
        // 16-point kernel takes 32 of them and an 8-point kernel 16.
        const std::vector<Sub> subs = n == 128 ? std::vector<Sub>{{0, &kKernels[4]}, {32, &kKernels[5]},
                                                                  {64, &kKernels[4]}, {96, &kKernels[4]}}
                                               : std::vector<Sub>{{0, &kKernels[2]}, {16, &kKernels[3]},
                                                                  {32, &kKernels[2]}, {48, &kKernels[2]}};
        const uint32_t a = area(n);
        std::vector<CxRef> x(n / 2);
        for (uint32_t j = 0; j < n / 2; j++) x[j] = CxRef(std::cos(0.37L * j), 0.5L - std::sin(1.3L * j));
        write_block(a, x);
        g_ebx = kNw;
        g_esi = a;
        GuestCall(0x00015F40).eax(n).edx(w_).pops(0).run();
        for (const Sub& sub : subs) {
            const uint32_t values = sub.kernel->n;
            // Halving turns the float offset into an index of complex values: offset 96 starts at
            // value 48, and 16 values reach the end of the 64.
            std::vector<CxRef> in(x.begin() + sub.block_floats / 2, x.begin() + sub.block_floats / 2 + values);
            for (CxRef& v : in) v = CxRef(static_cast<float>(v.real()), static_cast<float>(v.imag()));
            const std::vector<CxRef> want = reference_dft(in, sub.kernel->sign, sub.kernel->odd);
            const std::vector<CxRef> got = read_block(a + 4 * sub.block_floats, values);
            for (uint32_t k = 0; k < values; k++) {
                // Rows 2 to 5 have a nonzero bit count, so the natural-order case that check
                // handles does not arise here.
                const uint32_t p = bit_reversed(k, sub.kernel->order_bits);
                EXPECT_NEAR(double(got[p].real()), double(want[k].real()), 4e-6) << sub.block_floats << " X_" << k;
                EXPECT_NEAR(double(got[p].imag()), double(want[k].imag()), 4e-6) << sub.block_floats << " X_" << k;
            }
        }
    }
}

class ShortKernelsDeathTest : public SpectralBench {};

TEST_F(ShortKernelsDeathTest, KernelEntriesAreUnreached) {
    // The addresses lie past the starts of both 16-point kernels, the plain 8-point kernel and the
    // 4-point kernel at 0x000170A0; none is a start listed in kKernels.
    expect_unreached({0x0001617A, 0x00016363, 0x000164C5, 0x000167A3, 0x00016959, 0x000169B9, 0x000169E8,
                      0x00016B89, 0x00016B8D, 0x00016C17, 0x000170D1, 0x00017122});
}

}  // namespace
}  // namespace vavodo_test
