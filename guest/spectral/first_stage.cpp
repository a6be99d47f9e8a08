// The first radix-4 pass of a complex transform, forward and backward, in
// place over the whole array. Each butterfly takes one value from each
// quarter; the twiddle of every second butterfly comes from the table, the
// one in between from its two neighbours by the half-angle identity.
// Bit-exact: doubles widened from floats, rounded where the guest stores
// (the array, and the intermediates it keeps in its frame). The inner
// entries are reached by nothing, so the frame itself is not written.
#include "guest/spectral/packed_lanes.h"
#include "guest/spectral/radix4_butterfly.h"
#include "guest/spectral/spectral_areas.h"
#include "runtime/vavodo.h"

using namespace spectral;

namespace {

// The running twiddles of the loop: the table quadruple of the iteration
// before (the first's are 1, 0, 1, 0).
struct Running {
    double p1c, p1s, p3c, p3s;
};

// The twiddles of the iteration whose table quadruple starts at float k:
// the middle one by the half-angle identity from the quadruple and the one
// before it, and the quadruple itself; the quadruple becomes the running one.
[[gnu::always_inline]] inline void loop_twiddles(uint32_t w, uint32_t k, double h1, double h3, Running& r,
                                                 Twiddles& mid, Twiddles& table) {
    auto tw = [w](uint32_t i) { return static_cast<double>(rdf(w + 4 * i)); };
    mid.c1 = single(h1 * (tw(k) + r.p1c));
    mid.s1 = single(h1 * (tw(k + 1) + r.p1s));
    mid.c3 = single(h3 * (tw(k + 2) + r.p3c));
    mid.s3 = single(h3 * (r.p3s - tw(k + 3)));
    r.p1c = tw(k);
    r.p1s = tw(k + 1);
    r.p3c = tw(k + 2);
    r.p3s = -tw(k + 3);
    table = {r.p1c, r.p1s, r.p3c, r.p3s, 0};
}

struct StageLoop {
    uint32_t a, w, q, iterations;
    double h1, h3;
};

// Whether the packed loop may run: the array (floats 0 … 4q − 1) and the
// table floats the loop reads (up to its last quadruple) neither wrap the
// window nor share a byte.
bool stage_fits(const StageLoop& l) {
    return packed_fits(l.a, 16 * static_cast<uint64_t>(l.q), l.w, 16 * (static_cast<uint64_t>(l.iterations) + 1));
}

// The table quadruple of an iteration, its last value negated: the running
// twiddles it leaves and the table twiddles of its second butterfly.
template <int N>
[[gnu::always_inline]] inline void table_quadruple(const uint8_t* w, uint32_t k, typename Pack<N>::D* q) {
    Floats4 f;
    std::memcpy(&f, w + 4 * static_cast<uint64_t>(k), sizeof f);
    if constexpr (N == 2) {
        q[0] = widen(f);
        q[1] = flip_signs(widen(__builtin_shufflevector(f, f, 2, 3, 2, 3)), Pack<2>::Mask{0, INT64_MIN});
    } else {
        q[0] = flip_signs(widen4(f), Pack<4>::Mask{0, 0, 0, INT64_MIN});
    }
}

// The twiddles of the lanes of iterations it … it + N/2 − 1, as
// loop_twiddles makes them one iteration at a time (each middle quadruple
// h·(table + running), rounded), with the running ones carried on.
template <int N>
[[gnu::always_inline]] inline TwiddlesOf<typename Pack<N>::D> group_twiddles(const uint8_t* w, uint32_t it, double h1,
                                                                              double h3, Running& r) {
    using D = typename Pack<N>::D;
    if constexpr (N == 2) {
        D q[2];
        table_quadruple<2>(w, 4 + 4 * it, q);
        const D mlo = single(splat<2>(h1) * (q[0] + D{r.p1c, r.p1s}));
        const D mhi = single(splat<2>(h3) * (q[1] + D{r.p3c, r.p3s}));
        r = {q[0][0], q[0][1], q[1][0], q[1][1]};
        // Lane 0 the middle twiddles, lane 1 the table's.
        TwiddlesOf<D> t;
        t.c1 = __builtin_shufflevector(mlo, q[0], 0, 2);
        t.s1 = __builtin_shufflevector(mlo, q[0], 1, 3);
        t.c3 = __builtin_shufflevector(mhi, q[1], 0, 2);
        t.s3 = __builtin_shufflevector(mhi, q[1], 1, 3);
        return t;
    } else {
        const D h{h1, h1, h3, h3};
        D t0, t1;
        table_quadruple<4>(w, 4 + 4 * it, &t0);
        table_quadruple<4>(w, 8 + 4 * it, &t1);
        const D m0 = single(h * (t0 + D{r.p1c, r.p1s, r.p3c, r.p3s})), m1 = single(h * (t1 + t0));
        r = {t1[0], t1[1], t1[2], t1[3]};
        // Lanes in slot order: middle 0, middle 1, table 0, table 1.
        const D a = __builtin_shufflevector(m0, m1, 0, 4, 2, 6), b = __builtin_shufflevector(m0, m1, 1, 5, 3, 7);
        const D c = __builtin_shufflevector(t0, t1, 0, 4, 2, 6), d = __builtin_shufflevector(t0, t1, 1, 5, 3, 7);
        TwiddlesOf<D> t;
        t.c1 = __builtin_shufflevector(a, c, 0, 1, 4, 5);
        t.s1 = __builtin_shufflevector(b, d, 0, 1, 4, 5);
        t.c3 = __builtin_shufflevector(a, c, 2, 3, 6, 7);
        t.s3 = __builtin_shufflevector(b, d, 2, 3, 6, 7);
        return t;
    }
}

// The loop's iterations N/2 at a time: butterflies j, j + 2, … (the middle
// and the table twiddles of each iteration in turn) in the lanes, and their
// mirrors q − j, q − j − 2, … in reversed lanes. Only the middle ones keep
// the first butterfly's rounding points. From iteration `it`; returns the
// first iteration it left.
template <bool backward, int N>
[[gnu::always_inline]] inline uint32_t first_stage_lanes(const StageLoop& l, Running& r, uint32_t it) {
    using D = typename Pack<N>::D;
    using M = typename Pack<N>::Mask;
    constexpr uint32_t kPerGroup = N / 2;
    const PackedArray<N> array{vavodo_host(l.a)};
    M rounded, rounded_mirror;
    for (int l = 0; l < N; l++) {
        rounded[slot<N>(l)] = l % 2 ? -1 : 0;
        rounded_mirror[slot<N>(l)] = l % 2 ? 0 : -1;
    }
    const uint8_t* const w = vavodo_host(l.w);
    for (; it + kPerGroup <= l.iterations; it += kPerGroup) {
        const TwiddlesOf<D> t = group_twiddles<N>(w, it, l.h1, l.h3, r);
        const uint32_t j = 2 + 4 * it;
        radix4(array, j, l.q, backward, rounded, Kind::Normal, t);
        const TwiddlesOf<D> mirror{reversed(t.c1), reversed(t.s1), reversed(t.c3), reversed(t.s3), {}};
        radix4(array, l.q - j - 2 * (N - 1), l.q, backward, rounded_mirror, Kind::Swapped, mirror);
    }
    return it;
}

// Four lanes (two iterations), then two for an odd last iteration.
template <bool backward>
uint32_t first_stage_two(const StageLoop& l, Running& r) {
    return first_stage_lanes<backward, 2>(l, r, 0);
}
template <bool backward>
[[gnu::target("avx")]] uint32_t first_stage_four(const StageLoop& l, Running& r) {
    return first_stage_lanes<backward, 2>(l, r, first_stage_lanes<backward, 4>(l, r, 0));
}

// eax a, ecx n, [esp+4] w (the caller removes it). Leaves eax a, ecx e,
// edx 3e. The direction a constant, so the butterflies inline without its tests.
template <bool backward>
void first_stage() {
    const uint32_t a = g_eax, w = vavodo_arg(0);
    const int32_t e = static_cast<int32_t>(g_ecx) >> 3;
    const uint32_t q = 2 * static_cast<uint32_t>(e);
    auto tw = [w](uint32_t i) { return static_cast<double>(rdf(w + 4 * i)); };
    radix4_butterfly(a, 0, q, backward, true, Kind::Plain, {});
    const double c45 = tw(1), h1 = tw(2), h3 = tw(3);
    Running r{rdf(SpecOneF), 0, 1.0, 0};
    if (e > 4) {
        const uint32_t iterations = static_cast<uint32_t>((e - 5) >> 2) + 1;
        uint32_t it = 0;
        const StageLoop loop{a, w, q, iterations, h1, h3};
        const Lanes path = lanes();
        if (path != Lanes::Scalar && stage_fits(loop))
            it = path == Lanes::Four ? first_stage_four<backward>(loop, r) : first_stage_two<backward>(loop, r);
        for (; it < iterations; it++) {
            const uint32_t j = 2 + 4 * it, k = 4 + 4 * it;
            Twiddles mid, table;
            loop_twiddles(w, k, h1, h3, r, mid, table);
            radix4_butterfly(a, j, q, backward, true, Kind::Normal, mid);
            radix4_butterfly(a, j + 2, q, backward, false, Kind::Normal, table);
            const uint32_t jm = q - j;
            radix4_butterfly(a, jm, q, backward, true, Kind::Swapped, mid);
            radix4_butterfly(a, jm - 2, q, backward, false, Kind::Swapped, table);
        }
    }
    // The middle group: m1 stays double, m3 is rounded.
    Twiddles mid;
    mid.c1 = h1 * (r.p1c + c45);
    mid.s1 = h1 * (r.p1s + c45);
    mid.c3 = single(h3 * (r.p3c - c45));
    mid.s3 = single(h3 * (r.p3s - c45));
    mid.c45 = c45;
    const uint32_t j0 = static_cast<uint32_t>(e);
    radix4_butterfly(a, j0 - 2, q, backward, true, Kind::Normal, mid);
    radix4_butterfly(a, j0, q, backward, true, Kind::Diagonal, mid);
    radix4_butterfly(a, j0 + 2, q, backward, true, Kind::Swapped, mid);
    g_ecx = static_cast<uint32_t>(e);
    g_edx = 3 * static_cast<uint32_t>(e);
    vavodo_ret();
}

}  // namespace

// Forward first stage.
void sub_00013B40() { first_stage<false>(); }

// Backward first stage: the imaginary parts of quarters 0 and 2 enter
// negated, and U, V and the quarter 0 and 1 imaginary outputs change sign.
void sub_000143A0() { first_stage<true>(); }
