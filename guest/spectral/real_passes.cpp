// The passes that turn the complex transform into the real DFT (the
// post-pass after the forward one, the pre-pass before the backward one) and
// into the DCT (the cosine pass). Their inner entries are reached by
// nothing, so the argument slots and frames are not used as working storage.
#include <algorithm>
#include <cstdint>

#include "guest/spectral/packed_lanes.h"
#include "guest/spectral/spectral_areas.h"
#include "runtime/vavodo.h"

using namespace spectral;

namespace {

double at(uint32_t a, int32_t i) { return element(a, static_cast<uint32_t>(i)); }
void put(uint32_t a, int32_t i, double v) { store(a, static_cast<uint32_t>(i), v); }

// The loop of both real passes: iteration t works on a[j], a[j + 1], a[k],
// a[k + 1] with j = 2 + 2t, k = n − j, and reads c[kk], c[nc − kk] with kk =
// (t + 1)·ks and the constant ½.
struct RealLoop {
    uint32_t a, c;
    int32_t n, nc, ks, iterations;
};

// Whether the packed loop may run: neither the array's part the loop
// touches (floats 2 … n − 1) nor the table's part it reads wraps the
// window, and the array shares no byte with that part or with ½, so no
// store of one iteration changes what another reads.
bool packed_fits(const RealLoop& l) {
    if (l.iterations < 2) return false;
    const int64_t last = static_cast<int64_t>(l.iterations) * l.ks;
    const int64_t lo = std::min({static_cast<int64_t>(l.ks), last, l.nc - static_cast<int64_t>(l.ks), l.nc - last});
    const int64_t hi = std::max({static_cast<int64_t>(l.ks), last, l.nc - static_cast<int64_t>(l.ks), l.nc - last});
    if (last > INT32_MAX || last < INT32_MIN || hi > INT32_MAX || lo < INT32_MIN) return false;
    const int64_t table = static_cast<int64_t>(l.c) + 4 * lo, table_end = static_cast<int64_t>(l.c) + 4 * hi + 4;
    if (table < 0 || table_end > (int64_t{1} << 32)) return false;
    const uint32_t touched = l.a + 8;
    const uint64_t touched_size = 4 * static_cast<uint64_t>(l.n) - 8;
    return inside_window(l.a, 4 * static_cast<uint64_t>(l.n)) &&
           apart(touched, touched_size, static_cast<uint32_t>(table), static_cast<uint64_t>(table_end - table)) &&
           apart(touched, touched_size, SpecHalfF, 4);
}

// The loop's iterations N at a time, each lane one iteration with the
// scalar loop's operations, from iteration t. Returns the first iteration
// it left.
template <bool backward, int N>
[[gnu::always_inline]] inline int32_t real_pass_lanes(const RealLoop& l, int32_t t) {
    using D = typename Pack<N>::D;
    uint8_t* const a = vavodo_host(l.a);
    const uint8_t* const c = vavodo_host(l.c);
    for (; t + N <= l.iterations; t += N) {
        const int64_t j = 2 + 2 * static_cast<int64_t>(t), kk = (t + 1) * static_cast<int64_t>(l.ks);
        uint8_t* const pj = a + 4 * j;
        uint8_t* const pk = a + 4 * (l.n - j - 2 * (N - 1));  // k of the last lane first
        const D wkr = splat<N>(rdf(SpecHalfF)) - gather<N>(c, l.nc - kk, -l.ks);
        const D wki = gather<N>(c, kk, l.ks);
        D aj, aj1, ak, ak1;
        load_pairs<N>(pj, aj, aj1);
        load_pairs<N>(pk, ak, ak1);
        ak = reversed(ak);
        ak1 = reversed(ak1);
        const D xr = aj - ak, xi = aj1 + ak1;
        const D yr = single(backward ? wkr * xr + wki * xi : wkr * xr - wki * xi);
        const D yi = backward ? wkr * xi - wki * xr : wkr * xi + wki * xr;
        store_pairs<N>(pj, aj - yr, aj1 - yi);
        store_pairs<N>(pk, reversed(yr + ak), reversed(ak1 - yi));
    }
    return t;
}

// Four lanes, then two for a remainder of two or three iterations.
template <bool backward>
int32_t real_pass_two(const RealLoop& l) {
    return real_pass_lanes<backward, 2>(l, 0);
}
template <bool backward>
[[gnu::target("avx")]] int32_t real_pass_four(const RealLoop& l) {
    return real_pass_lanes<backward, 2>(l, real_pass_lanes<backward, 4>(l, 0));
}

// [esp+4] n, [esp+8] nc; eax c, esi a. a[0], a[1], a[n/2] and a[n/2+1]
// stay as they are. The direction a constant, so the loop carries no test.
template <bool backward>
void real_pass(uint32_t site) {
    const int32_t n = static_cast<int32_t>(vavodo_arg(0)), nc = static_cast<int32_t>(vavodo_arg(1));
    const uint32_t c = g_eax, a = g_esi;
    const int32_t m = n >> 1;
    const int32_t ks = vavodo_div32s(2 * nc, m, site);
    int32_t j = 2, kk = 0;
    const RealLoop loop{a, c, n, nc, ks, m > 2 ? (m - 1) / 2 : 0};
    const Lanes path = lanes();
    if (path != Lanes::Scalar && packed_fits(loop)) {
        const int32_t done = path == Lanes::Four ? real_pass_four<backward>(loop) : real_pass_two<backward>(loop);
        j += 2 * done;
        kk = done * ks;
    }
    for (; j < m; j += 2) {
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
