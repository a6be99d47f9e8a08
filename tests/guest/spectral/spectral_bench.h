// SpectralBench: the transforms' two work areas in the test heap, each
// followed by guard words that no call may touch, and the image constants
// planted at their roles or at odd values.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "guest/spectral/spectral_areas.h"
#include "runtime/vavodo.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace vavodo_test {

struct SpectralConstants {
    float half_f, one_f;
    double half_d, atan_arg;
    float triple_f, six_f;
};

// The image's roles, and a set of odd values that no folded literal matches.
constexpr SpectralConstants kSpectralRoles{0.5f, 1.0f, 0.5, 1.0, 3.0f, 6.0f};
constexpr SpectralConstants kSpectralOdd{0.625f, 1.25f, 0.375, 1.5, 3.375f, 6.5f};

using CxRef = std::complex<long double>;

constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// Σ_j x_j e^{±2πi·j·f(k)/M}: the sums the kernels and drivers compute, in long
// double. f(k) = k (plain) or 2k + 1 (odd, M twice the count).
inline std::vector<CxRef> reference_dft(const std::vector<CxRef>& x, int sign, bool odd) {
    const size_t n = x.size();
    const long double m = odd ? 2.0L * n : n;
    std::vector<CxRef> out(n);
    for (size_t k = 0; k < n; k++) {
        CxRef sum = 0;
        const long double f = odd ? 2.0L * k + 1 : k;
        for (size_t j = 0; j < n; j++) {
            const long double angle = sign * 2 * kPiL * static_cast<long double>(j) * f / m;
            sum += x[j] * CxRef(std::cos(angle), std::sin(angle));
        }
        out[k] = sum;
    }
    return out;
}

// The first stage by its definition: with Q values per quarter and θ =
// 2πc/N, quarter 0 gets x0 + x1 + x2 + x3, quarter 1 x0 − x1 + x2 − x3,
// quarter 2 (x0 − x2 + i(x1 − x3))·e^{iθ} and quarter 3 (x0 − x2 − i(x1 −
// x3))·e^{3iθ}. The backward pass is the forward one of the conjugate.
inline std::vector<CxRef> reference_stage(std::vector<CxRef> x, bool backward) {
    const size_t n = x.size(), q = n / 4;
    if (backward)
        for (CxRef& v : x) v = std::conj(v);
    std::vector<CxRef> out(n);
    const CxRef i(0, 1);
    for (size_t c = 0; c < q; c++) {
        const CxRef x0 = x[c], x1 = x[c + q], x2 = x[c + 2 * q], x3 = x[c + 3 * q];
        const long double theta = 2 * kPiL * c / n;
        out[c] = x0 + x1 + x2 + x3;
        out[c + q] = x0 - x1 + x2 - x3;
        out[c + 2 * q] = (x0 - x2 + i * (x1 - x3)) * CxRef(std::cos(theta), std::sin(theta));
        out[c + 3 * q] = (x0 - x2 - i * (x1 - x3)) * CxRef(std::cos(3 * theta), std::sin(3 * theta));
    }
    return out;
}

// The sums the two entries compute (the constants at their roles). The
// angles are reduced through an index table, so n = 2048 stays quick.
inline std::vector<long double> reference_real_dft(const std::vector<long double>& x, bool forward) {
    const size_t n = x.size();
    std::vector<long double> cs(n), sn(n), out(n, 0);
    for (size_t i = 0; i < n; i++) {
        cs[i] = std::cos(2 * kPiL * i / n);
        sn[i] = std::sin(2 * kPiL * i / n);
    }
    if (forward) {
        for (size_t j = 0; j < n; j++) {
            out[0] += x[j];
            out[1] += (j % 2 ? -1 : 1) * x[j];
        }
        for (size_t k = 1; k < n / 2; k++)
            for (size_t j = 0; j < n; j++) {
                out[2 * k] += x[j] * cs[j * k % n];
                out[2 * k + 1] += x[j] * sn[j * k % n];
            }
        return out;
    }
    for (size_t j = 0; j < n; j++) {
        long double sum = 0.5L * (x[0] + (j % 2 ? -1 : 1) * x[1]);
        for (size_t k = 1; k < n / 2; k++) sum += x[2 * k] * cs[j * k % n] + x[2 * k + 1] * sn[j * k % n];
        out[j] = sum;
    }
    return out;
}

// Backward: a[k] = Σ_j x_j cos(π(2j+1)k/(2n)); forward: a[j] = Σ_k x_k
// cos(π(2j+1)k/(2n)).
inline std::vector<long double> reference_dct(const std::vector<long double>& x, bool backward) {
    const size_t n = x.size();
    std::vector<long double> cs(4 * n), out(n, 0);
    for (size_t i = 0; i < 4 * n; i++) cs[i] = std::cos(kPiL * i / (2 * n));
    for (size_t u = 0; u < n; u++)
        for (size_t v = 0; v < n; v++) {
            if (backward)
                out[u] += x[v] * cs[(2 * v + 1) * u % (4 * n)];
            else
                out[u] += x[v] * cs[(2 * u + 1) * v % (4 * n)];
        }
    return out;
}

inline uint32_t bit_reversed(uint32_t k, uint32_t bits) {
    uint32_t r = 0;
    for (uint32_t b = 0; b < bits; b++) r |= ((k >> b) & 1) << (bits - 1 - b);
    return r;
}

class SpectralBench : public GuestCodeTest {
protected:
    static constexpr uint32_t kGuardWords = 16;
    static constexpr uint32_t kGuard = 0x5EC7A1D5;
    static constexpr uint32_t kUnwritten = 0xA5A5A5A5;

    // An area of `words` words filled with kUnwritten, then the guard.
    uint32_t area(uint32_t words) {
        const uint32_t a = heap(4 * (words + kGuardWords), 16);
        for (uint32_t i = 0; i < words; i++) wr32(a + 4 * i, kUnwritten);
        for (uint32_t i = 0; i < kGuardWords; i++) wr32(a + 4 * (words + i), kGuard);
        areas_.push_back({a, words});
        return a;
    }
    void TearDown() override {
        for (const Area& a : areas_)
            for (uint32_t i = 0; i < kGuardWords; i++)
                EXPECT_EQ(rd32(a.address + 4 * (a.words + i)), kGuard) << "guard word " << i << " after the area";
        GuestCodeTest::TearDown();
    }

    static void plant(const SpectralConstants& c) {
        const bool roles = c.half_f == kSpectralRoles.half_f;
        // Role values for the tests that compare with the mathematical sums.
        const ImagePlanter p = roles ? ImagePlanter::natural() : ImagePlanter();
        p.f32(spectral::SpecHalfF, c.half_f)
            .f32(spectral::SpecOneF, c.one_f)
            .f64(spectral::SpecHalfD, c.half_d)
            .f64(spectral::SpecAtanArg, c.atan_arg)
            .f32(spectral::SpecTripleF, c.triple_f)
            .f32(spectral::SpecSixF, c.six_f);
    }

    // A twiddle table of nw floats made by the real builder, the constants at
    // their roles: its level starts are what the drivers hand the kernels.
    uint32_t twiddle_table(uint32_t nw) {
        plant(kSpectralRoles);
        const uint32_t index = area(4), w = area(nw);
        const uint32_t edi = g_edi;
        g_ecx = nw;
        g_eax = index;
        g_edi = w;
        vavodo_call(sub_000124C0, 0x00012345);
        g_edi = edi;
        return w;
    }

    // The complex values of a block, and a block made from them.
    static std::vector<CxRef> read_block(uint32_t a, uint32_t n) {
        std::vector<CxRef> v(n);
        for (uint32_t c = 0; c < n; c++) v[c] = CxRef(rdf(a + 8 * c), rdf(a + 8 * c + 4));
        return v;
    }
    static void write_block(uint32_t a, const std::vector<CxRef>& v) {
        for (uint32_t c = 0; c < v.size(); c++) {
            wrf(a + 8 * c, static_cast<float>(v[c].real()));
            wrf(a + 8 * c + 4, static_cast<float>(v[c].imag()));
        }
    }

    // Calls a continuation (a routine with no dispatch-table row, reached only
    // by direct calls) as the guest does: the stack arguments, the return
    // address, the call. Checks the plain return (the caller removes the
    // arguments) and the registers every routine keeps.
    static void call_direct(void (*routine)(), std::initializer_list<uint32_t> args) {
        const uint32_t esp = g_esp, ebx = g_ebx, esi = g_esi, edi = g_edi, seh = g_seh_ebp;
        const uint32_t top = g_fp_top & 7;
        const std::vector<uint32_t> list(args);
        for (size_t i = list.size(); i-- > 0;) vavodo_push32(list[i]);
        vavodo_push32(0x00012345);
        routine();
        EXPECT_EQ(g_esp, esp - 4 * static_cast<uint32_t>(list.size())) << "a plain return";
        g_esp = esp;
        EXPECT_EQ(g_ebx, ebx);
        EXPECT_EQ(g_esi, esi);
        EXPECT_EQ(g_edi, edi);
        EXPECT_EQ(g_seh_ebp, seh);
        EXPECT_EQ(g_fp_top & 7, top) << "the x87 stack as found";
    }

private:
    struct Area {
        uint32_t address, words;
    };
    std::vector<Area> areas_;
};

}  // namespace vavodo_test
