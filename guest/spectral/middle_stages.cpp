// The two kinds of middle radix-4 pass over one block, in place, with the
// twiddles straight from the table. Bit-exact: doubles widened from floats,
// rounded where the guest stores (the block, its frame and its argument
// slots). Their inner entries are reached by nothing, so the frames are not
// written; the two argument slots end as the guest leaves them, though no
// caller reads them back.
#include "guest/spectral/packed_lanes.h"
#include "guest/spectral/radix4_butterfly.h"
#include "runtime/vavodo.h"

using namespace spectral;

namespace {

// A middle stage's loop: the block at a, its quarters q floats apart, the
// table at w.
struct StageLoop {
    uint32_t a, w, q, iterations;
};

// Whether the packed loop may run: the block (floats 0 … 4q − 1) and the
// table floats the loop reads (up to its last quadruple) neither wrap the
// window nor share a byte.
bool first_kind_fits(const StageLoop& l) {
    return packed_fits(l.a, 16 * static_cast<uint64_t>(l.q), l.w, 16 * (static_cast<uint64_t>(l.iterations) + 1));
}

// Four twiddles of one iteration (V double), or of one per lane.
template <class V>
struct Quad {
    V t0, t1, t2, t3;
};

// Four table floats per lane, lane l's from float k + l·step on: the
// twiddle quadruples of N iterations, each read by one load.
template <int N>
[[gnu::always_inline]] inline Quad<typename Pack<N>::D> quadruples(const uint8_t* w, int64_t k, int64_t step) {
    using D = typename Pack<N>::D;
    auto load = [w](int64_t at) {
        Floats4 f;
        std::memcpy(&f, w + 4 * at, sizeof f);
        return f;
    };
    if constexpr (N == 2) {
        const Floats4 f0 = load(k), f1 = load(k + step);
        const D a = widen(f0), b = widen(__builtin_shufflevector(f0, f0, 2, 3, 2, 3));
        const D c = widen(f1), d = widen(__builtin_shufflevector(f1, f1, 2, 3, 2, 3));
        return {__builtin_shufflevector(a, c, 0, 2), __builtin_shufflevector(a, c, 1, 3),
                __builtin_shufflevector(b, d, 0, 2), __builtin_shufflevector(b, d, 1, 3)};
    } else {
        // Lanes in slot order: iterations 0, 2, 1, 3.
        const D q0 = widen4(load(k)), q1 = widen4(load(k + step)), q2 = widen4(load(k + 2 * step)),
                q3 = widen4(load(k + 3 * step));
        const D a = __builtin_shufflevector(q0, q2, 0, 4, 2, 6), b = __builtin_shufflevector(q0, q2, 1, 5, 3, 7);
        const D c = __builtin_shufflevector(q1, q3, 0, 4, 2, 6), d = __builtin_shufflevector(q1, q3, 1, 5, 3, 7);
        return {__builtin_shufflevector(a, c, 0, 1, 4, 5), __builtin_shufflevector(b, d, 0, 1, 4, 5),
                __builtin_shufflevector(a, c, 2, 3, 6, 7), __builtin_shufflevector(b, d, 2, 3, 6, 7)};
    }
}

// The packed loop of both kinds: N iterations at a time from iteration
// `it`, the lanes of each group at j, j + 2, … handed to `group`. Returns
// the first iteration it left.
template <int N, class Group>
[[gnu::always_inline]] inline uint32_t stage_lanes(const StageLoop& l, uint32_t it, Group group) {
    const PackedArray<N> array{vavodo_host(l.a)};
    const uint8_t* const w = vavodo_host(l.w);
    for (; it + N <= l.iterations; it += N) group(array, w, 2 + 2 * it);
    return it;
}

// Butterflies j, j + 2, … in the lanes, and their mirrors q − j, q − j − 2,
// … in reversed lanes.
template <int N>
[[gnu::always_inline]] inline uint32_t first_kind_lanes(const StageLoop& l, uint32_t it) {
    using D = typename Pack<N>::D;
    return stage_lanes<N>(l, it, [&l](const PackedArray<N>& array, const uint8_t* w, uint32_t j) __attribute__((always_inline)) {
        const Quad<D> q = quadruples<N>(w, 2 * j, 4);
        TwiddlesOf<D> t;
        t.c1 = q.t0;
        t.s1 = q.t1;
        t.c3 = q.t2;
        t.s3 = -q.t3;
        radix4(array, j, l.q, false, true, Kind::Normal, t);
        const TwiddlesOf<D> mirror{reversed(t.c1), reversed(t.s1), reversed(t.c3), reversed(t.s3), {}};
        radix4(array, l.q - j - 2 * (N - 1), l.q, false, true, Kind::Swapped, mirror);
    });
}

// Four lanes, then two for a remainder of two or three iterations.
// A last single iteration: its butterfly j (lane 0) and mirror q − j (lane
// 1) side by side, the mirror's kind being the first one's with the cosines
// and sines exchanged.
[[gnu::always_inline]] inline uint32_t first_kind_last(const StageLoop& l, uint32_t it) {
    if (it >= l.iterations) return it;
    using D = Pack<2>::D;
    const uint32_t j = 2 + 2 * it, k = 2 * j;
    const uint8_t* const w = vavodo_host(l.w);
    const D c = gather<2>(w, k, 1), s = gather<2>(w, k + 2, 1);  // c1, s1 and c3, −s3
    const double s3 = -s[1];
    TwiddlesOf<D> t;
    t.c1 = c;
    t.s1 = reversed(c);
    t.c3 = D{s[0], s3};
    t.s3 = D{s3, s[0]};
    radix4(SplitArray{vavodo_host(l.a), static_cast<int64_t>(l.q) - 2 * j}, j, l.q, false, true, Kind::Normal, t);
    return it + 1;
}

uint32_t first_kind_two(const StageLoop& l) {
    return first_kind_last(l, first_kind_lanes<2>(l, 0));
}
[[gnu::target("avx")]] uint32_t first_kind_four(const StageLoop& l) {
    return first_kind_last(l, first_kind_lanes<2>(l, first_kind_lanes<4>(l, 0)));
}

}  // namespace

// First kind: eax a, [esp+4] n, [esp+8] w (the caller removes both). The
// forward first stage's butterfly with the twiddle of butterfly j at
// w[2j] … w[2j+3]. Leaves eax a, ecx &a[e+q+1], edx &a[e+2q+1]; the n slot
// holds the middle butterfly's S13.im, the w slot &a[e+q+1].
void sub_00015600() {
    const uint32_t a = g_eax, w = vavodo_arg(1);
    const int32_t e = static_cast<int32_t>(vavodo_arg(0)) >> 3;
    const uint32_t q = 2 * static_cast<uint32_t>(e);
    auto tw = [w](uint32_t i) { return static_cast<double>(rdf(w + 4 * i)); };
    radix4_butterfly(a, 0, q, false, true, Kind::Plain, {});
    Twiddles t;
    t.c45 = tw(1);
    if (e > 2) {
        uint32_t j = 2;
        const StageLoop loop{a, w, q, static_cast<uint32_t>(e - 1) / 2};
        const Lanes path = lanes();
        if (path != Lanes::Scalar && first_kind_fits(loop))
            j += 2 * (path == Lanes::Four ? first_kind_four(loop) : first_kind_two(loop));
        for (; static_cast<int32_t>(j) < e; j += 2) {
            const uint32_t k = 2 * j;
            t.c1 = tw(k);
            t.s1 = tw(k + 1);
            t.c3 = tw(k + 2);
            t.s3 = -tw(k + 3);
            radix4_butterfly(a, j, q, false, true, Kind::Normal, t);
            radix4_butterfly(a, q - j, q, false, true, Kind::Swapped, t);
        }
    }
    const uint32_t mid = static_cast<uint32_t>(e);
    const float s13i = vavodo_f32(static_cast<double>(rdf(a + 4 * (mid + q + 1))) + rdf(a + 4 * (mid + 3 * q + 1)));
    radix4_butterfly(a, mid, q, false, true, Kind::Diagonal, t);
    wrf(g_esp + 4, s13i);
    vavodo_set_arg(1, a + 4 * (mid + q + 1));
    g_ecx = a + 4 * (mid + q + 1);
    g_edx = a + 4 * (mid + 2 * q + 1);
    vavodo_ret();
}

namespace {

struct Group {
    uint32_t a, j0, j1, j2, j3;
    double at(uint32_t i) const { return element(a, i); }
    void put(uint32_t i, double v) const { store(a, i, v); }
};

Group group(uint32_t a, uint32_t j, uint32_t m) { return {a, j, j + m, j + 2 * m, j + 3 * m}; }

}  // namespace

// The loop's two groups of the second kind, for one iteration (V double)
// or one per lane: the group at j with the twiddle quadruples c (from
// w[2j]) and d (from w[2m − 2j]), and its mirror at m − j with them in
// exchanged roles. Each reads its four complex values, then stores them.
// The sums and differences both groups begin with; the mirror adds the
// pair of x0.im the other way round.
template <class V>
struct SecondKindInputs {
    V x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i;
};

template <class V, class Array>
[[gnu::always_inline]] inline SecondKindInputs<V> second_kind_inputs(const Array& g, uint32_t j, uint32_t m,
                                                                     bool mirror) {
    V a0r, a0i, a1r, a1i, a2r, a2i, a3r, a3i;
    g.load(j, a0r, a0i);
    g.load(j + m, a1r, a1i);
    g.load(j + 2 * m, a2r, a2i);
    g.load(j + 3 * m, a3r, a3i);
    return {a0r - a2i,          mirror ? a0i + a2r : a2r + a0i, single(a0r + a2i), single(a0i - a2r),
            single(a1r - a3i),  single(a3r + a1i),              single(a1r + a3i), single(a1i - a3r)};
}

template <class V, class Array>
[[gnu::always_inline]] inline void second_kind_group(const Array& g, uint32_t j, uint32_t m, const Quad<V>& c,
                                                     const Quad<V>& d) {
    const auto [x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i] = second_kind_inputs<V>(g, j, m, false);
    const V c1 = c.t0, s1 = c.t1, c3 = c.t2, s3 = c.t3, d0 = d.t0, d1 = d.t1, d2 = d.t2, d3 = d.t3;
    const V y0r = single(x0r * c1 - x0i * s1), y0i = single(x0r * s1 + x0i * c1);
    const V y2r = x2r * d1 - x2i * d0, y2i = x2r * d0 + x2i * d1;
    g.store(j, y0r + y2r, y0i + y2i);
    g.store(j + m, y0r - y2r, y0i - y2i);
    const V p0r = x1r * c3 - x1i * s3, p0i = x1i * c3 + x1r * s3;
    const V p2r = single(x3i * d2 - x3r * d3), p2i = single(-(x3i * d3) - x3r * d2);
    g.store(j + 2 * m, p2r + p0r, p2i + p0i);
    g.store(j + 3 * m, p0r - p2r, p0i - p2i);
}

template <class V, class Array>
[[gnu::always_inline]] inline void second_kind_mirror(const Array& g, uint32_t j0, uint32_t m, const Quad<V>& c,
                                                      const Quad<V>& d) {
    const auto [x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i] = second_kind_inputs<V>(g, j0, m, true);
    const V c1 = c.t0, s1 = c.t1, c3 = c.t2, s3 = c.t3, d0 = d.t0, d1 = d.t1, d2 = d.t2, d3 = d.t3;
    const V y0r = single(x0r * d0 - x0i * d1), y0i = single(x0r * d1 + x0i * d0);
    const V y2r = single(x2r * s1 - x2i * c1), y2i = x2r * c1 + x2i * s1;
    g.store(j0, y2r + y0r, y0i + y2i);
    g.store(j0 + m, y0r - y2r, y0i - y2i);
    const V p0r = x1r * d2 - x1i * d3, p0i = x1i * d2 + x1r * d3;
    const V p2r = x3i * c3 - x3r * s3, p2i = single(-(x3i * s3) - x3r * c3);
    g.store(j0 + 2 * m, p0r + p2r, p2i + p0i);
    g.store(j0 + 3 * m, p0r - p2r, p0i - p2i);
}

// Whether the packed loop may run: the block (floats 0 … 4q − 1, q = m
// here) and the table (floats 0 … 2q − 1, all the loop's quadruples)
// neither wrap the window nor share a byte.
bool second_kind_fits(const StageLoop& l) {
    return packed_fits(l.a, 16 * static_cast<uint64_t>(l.q), l.w, 8 * static_cast<uint64_t>(l.q));
}

// Groups j, j + 2, … in the lanes and their mirrors m − j, m − j − 2, … in
// reversed lanes.
template <int N>
[[gnu::always_inline]] inline uint32_t second_kind_lanes(const StageLoop& l, uint32_t it) {
    using D = typename Pack<N>::D;
    return stage_lanes<N>(l, it, [&l](const PackedArray<N>& array, const uint8_t* w, uint32_t j) __attribute__((always_inline)) {
        const uint32_t k = 2 * j, kr = 2 * l.q - 2 * j;
        const Quad<D> c = quadruples<N>(w, k, 4), d = quadruples<N>(w, kr, -4);
        second_kind_group(array, j, l.q, c, d);
        const Quad<D> rc{reversed(c.t0), reversed(c.t1), reversed(c.t2), reversed(c.t3)};
        const Quad<D> rd{reversed(d.t0), reversed(d.t1), reversed(d.t2), reversed(d.t3)};
        second_kind_mirror(array, l.q - j - 2 * (N - 1), l.q, rc, rd);
    });
}

// Four lanes, then two for a remainder of two or three iterations.
uint32_t second_kind_two(const StageLoop& l) {
    return second_kind_lanes<2>(l, 0);
}
[[gnu::target("avx")]] uint32_t second_kind_four(const StageLoop& l) {
    return second_kind_lanes<2>(l, second_kind_lanes<4>(l, 0));
}

// Second kind: eax a, [esp+4] n, [esp+8] wp (the caller removes both). The
// first and last groups are peeled; each loop iteration handles the groups
// at j and m − j with the two twiddle quadruples in exchanged roles.
// Leaves eax &a[7n/8+1], ecx 7n/8, edx 3n/8; the n slot holds the last
// group's y0r, the wp slot &a[7n/8+1].
void sub_000159D0() {
    const uint32_t a = g_eax, wp = vavodo_arg(1);
    const int32_t mh = static_cast<int32_t>(vavodo_arg(0)) >> 3;
    const uint32_t m = 2 * static_cast<uint32_t>(mh);
    auto tw = [wp](uint32_t i) { return static_cast<double>(rdf(wp + 4 * i)); };
    {
        const Group g = group(a, 0, m);
        const double r = tw(1);
        const double x0r = g.at(0) - g.at(g.j2 + 1), x0i = g.at(1) + g.at(g.j2);
        const double x2r = g.at(g.j1) - g.at(g.j3 + 1), x2i = g.at(g.j1 + 1) + g.at(g.j3);
        const double x1r = single(g.at(0) + g.at(g.j2 + 1)), x1i = single(g.at(1) - g.at(g.j2));
        const double x3r = single(g.at(g.j1) + g.at(g.j3 + 1)), x3i = single(g.at(g.j1 + 1) - g.at(g.j3));
        const double y0r = single((x2r - x2i) * r), y0i = (x2i + x2r) * r;
        g.put(0, y0r + x0r);
        g.put(1, x0i + y0i);
        g.put(g.j1, x0r - y0r);
        g.put(g.j1 + 1, x0i - y0i);
        const double y1r = (x3r - x3i) * r, y1i = (x3r + x3i) * r;
        g.put(g.j2, x1r - y1i);
        g.put(g.j2 + 1, x1i + y1r);
        g.put(g.j3, x1r + y1i);
        g.put(g.j3 + 1, x1i - y1r);
    }
    uint32_t j = 2;
    const StageLoop loop{a, wp, m, mh > 2 ? static_cast<uint32_t>(mh - 1) / 2 : 0};
    const Lanes path = lanes();
    if (path != Lanes::Scalar && loop.iterations > 0 && second_kind_fits(loop))
        j += 2 * (path == Lanes::Four ? second_kind_four(loop) : second_kind_two(loop));
    for (; static_cast<int32_t>(j) < mh; j += 2) {
        const uint32_t k = 2 * j, kr = 2 * m - 2 * j;
        const Quad<double> c{tw(k), tw(k + 1), tw(k + 2), tw(k + 3)};
        const Quad<double> d{tw(kr), tw(kr + 1), tw(kr + 2), tw(kr + 3)};
        second_kind_group(ScalarArray{a}, j, m, c, d);
        second_kind_mirror(ScalarArray{a}, m - j, m, c, d);
    }
    const Group g = group(a, static_cast<uint32_t>(mh), m);
    const uint32_t j0 = g.j0;
    const double c = tw(m), sn = tw(m + 1);
    const double x0r = g.at(j0) - g.at(g.j2 + 1), x0i = g.at(j0 + 1) + g.at(g.j2);
    const double x1r = single(g.at(g.j2 + 1) + g.at(j0)), x1i = single(g.at(j0 + 1) - g.at(g.j2));
    const double x2r = single(g.at(g.j1) - g.at(g.j3 + 1)), x2i = single(g.at(g.j1 + 1) + g.at(g.j3));
    const double x3r = single(g.at(g.j3 + 1) + g.at(g.j1)), x3i = single(g.at(g.j1 + 1) - g.at(g.j3));
    const double y0r = single(x0r * c - x0i * sn), y0i = x0r * sn + x0i * c;
    const double y2r = x2r * sn - x2i * c, y2i = single(x2r * c + x2i * sn);
    g.put(j0, y0r + y2r);
    g.put(j0 + 1, y2i + y0i);
    g.put(g.j1, y0r - y2r);
    g.put(g.j1 + 1, y0i - y2i);
    const double q0r = single(x1r * sn - x1i * c), q0i = single(x1r * c + x1i * sn);
    const double q2r = single(x3r * c - x3i * sn), q2i = x3r * sn + x3i * c;
    g.put(g.j2, q0r - q2r);
    g.put(g.j2 + 1, q0i - q2i);
    g.put(g.j3, q2r + q0r);
    g.put(g.j3 + 1, q0i + q2i);
    wrf(g_esp + 4, vavodo_f32(y0r));
    vavodo_set_arg(1, a + 4 * (g.j3 + 1));
    g_eax = a + 4 * (g.j3 + 1);
    g_ecx = g.j3;
    g_edx = g.j1;
    vavodo_ret();
}

// Alignment filler in front of the first kind: runs the whole routine.
void sub_000155FF() {
    vavodo_jump(sub_00015600);
}
