// The passes that turn the complex transform into the real DFT (the
// post-pass after the forward one, the pre-pass before the backward one) and
// into the DCT (the cosine pass). Their inner entries are reached by
// nothing, so the argument slots and frames are not used as working storage.
#include "guest/spectral/spectral_areas.h"
#include "runtime/vavodo.h"

using namespace spectral;

namespace {

double at(uint32_t a, int32_t i) { return element(a, static_cast<uint32_t>(i)); }
void put(uint32_t a, int32_t i, double v) { store(a, static_cast<uint32_t>(i), v); }

// [esp+4] n, [esp+8] nc; eax c, esi a. a[0], a[1], a[n/2] and a[n/2+1]
// stay as they are. The direction a constant, so the loop carries no test.
template <bool backward>
void real_pass(uint32_t site) {
    const int32_t n = static_cast<int32_t>(vavodo_arg(0)), nc = static_cast<int32_t>(vavodo_arg(1));
    const uint32_t c = g_eax, a = g_esi;
    const int32_t m = n >> 1;
    const int32_t ks = vavodo_div32s(2 * nc, m, site);
    int32_t kk = 0;
    for (int32_t j = 2; j < m; j += 2) {
        const int32_t k = n - j;
        kk += ks;
        const double wkr = rdf(SpecHalfF) - at(c, nc - kk), wki = at(c, kk);
        // The four elements are distinct (k = n − j lies above n/2, j below),
        // so each is read once, before the stores.
        const double aj = at(a, j), aj1 = at(a, j + 1), ak = at(a, k), ak1 = at(a, k + 1);
        const double xr = aj - ak, xi = aj1 + ak1;
        const double yr = vavodo_f32(backward ? wkr * xr + wki * xi : wkr * xr - wki * xi);
        const double yi = backward ? wkr * xi - wki * xr : wkr * xi + wki * xr;
        put(a, j, aj - yr);
        put(a, j + 1, aj1 - yi);
        put(a, k, yr + ak);
        put(a, k + 1, ak1 - yi);
    }
    vavodo_ret();
}

}  // namespace

// Forward real post-pass.
void sub_00017140() { real_pass<false>(0x00017140); }

// Backward real pre-pass.
void sub_00017200() { real_pass<true>(0x00017200); }

// Cosine pass: [esp+4] n, [esp+8] a, [esp+12] nc; ebx c. Rotates each
// mirrored pair a[j], a[n − j] by the table; a[0] stays.
void sub_000172C0() {
    const int32_t n = static_cast<int32_t>(vavodo_arg(0)), nc = static_cast<int32_t>(vavodo_arg(2));
    const uint32_t a = vavodo_arg(1), c = g_ebx;
    const int32_t m = n >> 1;
    const int32_t ks = vavodo_div32s(nc, n, 0x000172C0);
    for (int32_t j = 1; j < m; j++) {
        const int32_t kk = j * ks, k = n - j;
        const double wkr = at(c, kk) - at(c, nc - kk), wki = at(c, kk) + at(c, nc - kk);
        const double aj = at(a, j), ak = at(a, k);
        put(a, j, wkr * aj + static_cast<double>(vavodo_f32(wki)) * ak);
        put(a, k, wki * aj - wkr * ak);
    }
    put(a, m, at(c, 0) * at(a, m));
    vavodo_ret();
}
