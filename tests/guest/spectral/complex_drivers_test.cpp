// The complex DFT drivers.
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

// Runs a forward and a backward complex DFT driver on blocks of guest memory and checks them from
// two sides. The numeric tests fill a block, send it through drive and compare what is left in
// place with a long double reference or with exactly rounded sums. The routing test swaps the
// callees for recording fakes, so it checks which routines run, in what order and with which
// registers and arguments, not the numbers. Sizes n count floats, so a block holds n/2 complex
// values.
class ComplexDrivers : public SpectralBench {
protected:
    // Runs a driver: the forward one and the backward filler through the
    // dispatch table, the backward one (a continuation) directly.
    enum class Via { Forward, Backward, BackwardFiller };
    // Every route takes the same inputs: the table in eax, the array in ecx, and n, scratch and nw
    // on the stack. Only the way in differs, so one test body can loop over Via.
    void drive(Via via, uint32_t n, uint32_t a, uint32_t w, uint32_t nw, uint32_t scratch) {
        if (via == Via::Backward) {
            g_eax = w;
            g_ecx = a;
            call_direct(sub_000127E0, {n, scratch, nw});
            return;
        }
        // The filler entry 0x000127DF lies one byte before the backward driver at 0x000127E0 and
        // is expected to give the same result as entering there.
        GuestCall(via == Via::Forward ? 0x000126B0 : 0x000127DF).eax(w).ecx(a).args({n, scratch, nw}).pops(0).run();
    }
};

// Against the complex DFT: forward e^{+2πi jk/N}, backward e^{−2πi jk/N},
// within single-precision rounding of the sums.
TEST_F(ComplexDrivers, EverySizeComputesTheDft) {
    const uint32_t nw = 4096;
    // One table of nw floats serves every size in the loop; the drivers get nw along with n.
    const uint32_t w = twiddle_table(nw);
    for (uint32_t n = 4; n <= 1024; n *= 2) {
        for (Via via : {Via::Forward, Via::Backward, Via::BackwardFiller}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " via " << static_cast<int>(via));
            const uint32_t scratch = area(40), a = area(n);
            std::vector<CxRef> x(n / 2);
            // Inputs are rounded to float before they are stored, so the reference transform
            // starts from the very values the guest reads and the input adds no error of its own.
            for (uint32_t c = 0; c < n / 2; c++)
                x[c] = CxRef(static_cast<float>(std::sin(0.37L * c + 0.1L) + 0.25L),
                             static_cast<float>(std::cos(1.3L * c * c) - 0.5L));
            write_block(a, x);
            drive(via, n, a, w, nw, scratch);
            const std::vector<CxRef> want = reference_dft(x, via == Via::Forward ? +1 : -1, false);
            const std::vector<CxRef> got = read_block(a, n / 2);
            long double scale = 0;
            for (const CxRef& v : want) scale = std::max(scale, std::abs(v));
            // The bound grows with the largest output and with log2 of n. For n = 1024 it is scale
            // * 1.2e-7 * 11, about 1.3e-6 of the largest magnitude.
            const double tolerance = double(scale) * 1.2e-7 * (std::log2(double(n)) + 1);
            for (uint32_t k = 0; k < n / 2; k++) {
                ASSERT_NEAR(double(got[k].real()), double(want[k].real()), tolerance) << "X_" << k;
                ASSERT_NEAR(double(got[k].imag()), double(want[k].imag()), tolerance) << "X_" << k;
            }
        }
    }
}

// The 2-point case is inline and rounds each output once.
TEST_F(ComplexDrivers, FourFloatsAreTheTwoPointDft) {
    for (Via via : {Via::Forward, Via::Backward}) {
        const uint32_t a = area(4);
        // Values picked so that rounding shows: 16777216 is 2^24, where adding 1 falls midway
        // between two floats and goes back to 16777216, while subtracting 1 gives 16777215
        // exactly. The offset 3.0e-8 is just over half the float spacing at 0.75, so both
        // imaginary results move by one step.
        const float v[4] = {16777216.0f, 0.75f, 1.0f, -3.0e-8f};
        for (uint32_t i = 0; i < 4; i++) wrf(a + 4 * i, v[i]);
        // The table and scratch addresses are not prepared by this test, since the inline case
        // should need neither.
        drive(via, 4, a, 0x0BAD0000, 1, 0x0BAD1000);
        EXPECT_EQ(rdf(a), float(double(v[0]) + v[2]));
        EXPECT_EQ(rdf(a + 4), float(double(v[1]) + v[3]));
        EXPECT_EQ(rdf(a + 8), float(double(v[0]) - v[2]));
        EXPECT_EQ(rdf(a + 12), float(double(v[1]) - v[3]));
    }
}

// Which routines run at each size, with every callee faked: the first stage
// from 33, the leaf dispatch below n/4 = 33, the first-kind leaf up to 512,
// the recursions above; n = 8 and 32 leave through their last callee.
TEST_F(ComplexDrivers, ThresholdsChooseTheRoutines) {
    struct Case {
        uint32_t n;
        std::vector<uint32_t> forward, backward;
        // True when the last callee is entered with the driver's own return address, so control
        // does not come back to the driver.
        bool tail;
    } cases[] = {
        {8, {0x00017000}, {0x000170A0}, true},
        {16, {0x00016BE0}, {0x00016BE0}, false},
        {32, {0x00015FB0, 0x00013860}, {0x00015FB0, 0x00013940}, true},
        {64, {0x00013B40, 0x00015F40, 0x00012910}, {0x00015F40, 0x00013060}, false},
        {128, {0x00013B40, 0x00015F40, 0x00012910}, {0x00015F40, 0x00013060}, false},
        {256, {0x00013B40, 0x00014D60, 0x00012910}, {0x00014D60, 0x00013060}, false},
        {512, {0x00013B40, 0x00014D60, 0x00012910}, {0x00014D60, 0x00013060}, false},
        {1024,
         {0x00013B40, 0x00014C20, 0x00014CC0, 0x00014C20, 0x00014C20, 0x00012910},
         {0x00014C20, 0x00014CC0, 0x00014C20, 0x00014C20, 0x00013060},
         false},
    };
    const uint32_t w = 0x02100000, nw = 4096, a = 0x02200000, scratch = 0x02180008;
    const uint32_t callees[] = {0x00017000, 0x000170A0, 0x00016BE0, 0x00015FB0, 0x00013860, 0x00013940,
                                0x00013B40, 0x00015F40, 0x00012910, 0x00013060, 0x00014D60, 0x00014C20,
                                0x00014CC0};
    std::vector<uint32_t> order;
    std::vector<FakeCall> calls;
    std::vector<std::unique_ptr<FakeFn>> fakes;
    for (uint32_t address : callees) {
        fakes.push_back(std::make_unique<FakeFn>(address, 0));
        // The address is captured by value because the loop variable ends with each pass; order
        // and calls are declared before fakes, so they outlive the bodies that refer to them.
        fakes.back()->args(4).body([&, address](const FakeCall& c) {
            order.push_back(address);
            calls.push_back(c);
        });
    }
    // The backward first stage is a continuation with no dispatch row: a
    // fake cannot stand in for it, so the real one runs on the zeroed block.
    for (const Case& c : cases) {
        for (bool backward : {false, true}) {
            SCOPED_TRACE(testing::Message() << "n " << c.n << (backward ? " backward" : " forward"));
            order.clear();
            calls.clear();
            drive(backward ? Via::Backward : Via::Forward, c.n, a, w, nw, scratch);
            EXPECT_EQ(order, backward ? c.backward : c.forward);
            // A failed EXPECT_EQ does not stop the test, and calling back() on an empty vector
            // would be undefined.
            if (calls.empty()) continue;
            EXPECT_EQ(calls.back().ra == 0x00012345u, c.tail) << "the last callee returns to the caller";
            uint32_t quarter = 0;
            for (size_t i = 0; i < calls.size(); i++) {
                const uint32_t callee = order[i];
                if (callee == 0x00013B40) {
                    // Table offsets count back from the end: for n = 64 the level starts at float
                    // 4096 - 16 = 4080.
                    EXPECT_EQ(calls[i].arg(0), w + 4 * (nw - c.n / 4)) << "the whole block's level";
                    EXPECT_EQ(calls[i].ecx, c.n);
                    EXPECT_EQ(calls[i].eax, a);
                }
                if (callee == 0x00014C20 || callee == 0x00014CC0) {
                    EXPECT_EQ(calls[i].arg(0), c.n / 4);
                    // A quarter is n/4 floats of 4 bytes, hence n bytes. For n = 1024 the four
                    // recursive calls get a, a + 0x400, a + 0x800 and a + 0xC00, with one counter
                    // running across both callees.
                    EXPECT_EQ(calls[i].arg(1), a + c.n * quarter) << "quarter " << quarter;
                    quarter++;
                    EXPECT_EQ(calls[i].arg(2), nw);
                    EXPECT_EQ(calls[i].arg(3), w);
                }
                if (callee == 0x00014D60) {
                    EXPECT_EQ((std::vector<uint32_t>{calls[i].arg(0), calls[i].arg(1), calls[i].arg(2), calls[i].arg(3)}),
                              (std::vector<uint32_t>{c.n, a, nw, w}));
                }
                if (callee == 0x00015F40) {
                    EXPECT_EQ(calls[i].eax, c.n);
                    EXPECT_EQ(calls[i].edx, w);
                    EXPECT_EQ(calls[i].ebx, nw);
                    EXPECT_EQ(calls[i].esi, a);
                }
                if (callee == 0x00012910 || callee == 0x00013060) {
                    EXPECT_EQ(calls[i].arg(0), scratch);
                    EXPECT_EQ(calls[i].ecx, c.n);
                }
                // This leaf gets the last eight floats of the table, whereas 0x00016BE0 gets the
                // table's start.
                if (callee == 0x00015FB0) { EXPECT_EQ(calls[i].ecx, w + 4 * (nw - 8)); }
                if (callee == 0x00016BE0) { EXPECT_EQ(calls[i].ecx, w); }
            }
        }
    }
}

class ComplexDriversDeathTest : public SpectralBench {};

TEST_F(ComplexDriversDeathTest, InnerEntriesAreUnreached) {
    // The first address lies between the forward entry and the filler, the other three between the
    // backward entry and 0x00012910.
    expect_unreached({0x0001270E, 0x0001283A, 0x0001283E, 0x000128CD});
}

}  // namespace
}  // namespace vavodo_test
