// Packed double arithmetic for the kernels' inner loops: N neighbouring
// iterations side by side, each lane doing the scalar loop's operations in
// its order (the same products, sums and roundings to single), so every
// lane's bits are the scalar loop's. Two lanes are SSE2, which every x86-64
// processor has; four are AVX, taken where the processor runs it. A kernel
// takes a packed path only where its array neither wraps the 4 GB window nor
// overlaps a table or constant its loop reads: there the order of its loads
// and stores cannot change a value.
#pragma once
#include <cstdint>
#include <cstring>

#include "guest/spectral/spectral_areas.h"
#include "runtime/vavodo.h"

// The four-lane code is inlined into the AVX paths only, so its vectors
// never cross a call in the baseline's registers (for the files that
// include this one).
#pragma GCC diagnostic ignored "-Wpsabi"

namespace spectral {

// The arithmetic paths, by the number of double lanes.
enum class Lanes : uint8_t { Scalar = 1, Two = 2, Four = 4 };

// The path the kernels take: the widest this processor runs, unless
// use_lanes chose another.
Lanes lanes();
// The widest path this processor runs.
Lanes widest_lanes();
// Makes every kernel take `path` from now on (tests compare the paths).
void use_lanes(Lanes path);

// Whether bytes [a, a + size) lie in the 4 GB window without wrapping, and
// whether two such ranges share no byte.
inline bool inside_window(uint32_t a, uint64_t size) {
    return static_cast<uint64_t>(a) + size <= (uint64_t{1} << 32);
}
inline bool apart(uint32_t a, uint64_t a_size, uint32_t b, uint64_t b_size) {
    return static_cast<uint64_t>(a) + a_size <= b || static_cast<uint64_t>(b) + b_size <= a;
}
// Both in the window and apart: an array and the table its loop reads.
inline bool packed_fits(uint32_t array, uint64_t array_size, uint32_t table, uint64_t table_size) {
    return inside_window(array, array_size) && inside_window(table, table_size) &&
           apart(array, array_size, table, table_size);
}

#if !defined(__clang__)
// g++ declares the AVX instructions' builtins once some code has asked for
// AVX: asked for here, for the four-lane helpers below.
#pragma GCC push_options
#pragma GCC target("avx")
#pragma GCC pop_options
#endif

// Four floats, the unit of the conversions.
typedef float Floats4 __attribute__((vector_size(16)));

template <int N>
struct Pack;
template <>
struct Pack<2> {
    typedef double D __attribute__((vector_size(16)));
    typedef int64_t Mask __attribute__((vector_size(16)));
};
template <>
struct Pack<4> {
    typedef double D __attribute__((vector_size(32)));
    typedef int64_t Mask __attribute__((vector_size(32)));
};

// The first N floats widened, and N doubles rounded to single (into the
// first N floats; with two lanes the others are zero). g++ splits a widening
// conversion of a whole vector into halves through memory, so it is given
// the instructions by name.
[[gnu::always_inline]] inline Pack<2>::D widen(Floats4 x) {
#if defined(__clang__)
    return __builtin_convertvector(__builtin_shufflevector(x, x, 0, 1), Pack<2>::D);
#else
    return __builtin_ia32_cvtps2pd(x);
#endif
}
[[gnu::always_inline]] inline Pack<4>::D widen4(Floats4 x) {
#if defined(__clang__)
    return __builtin_convertvector(x, Pack<4>::D);
#else
    return __builtin_ia32_cvtps2pd256(x);
#endif
}
[[gnu::always_inline]] inline Floats4 narrow(Pack<2>::D v) {
#if defined(__clang__)
    typedef float Floats2 __attribute__((vector_size(8)));
    return __builtin_shufflevector(__builtin_convertvector(v, Floats2), Floats2{0, 0}, 0, 1, 2, 3);
#else
    return __builtin_ia32_cvtpd2ps(v);
#endif
}
[[gnu::always_inline]] inline Floats4 narrow(Pack<4>::D v) {
    return __builtin_convertvector(v, Floats4);
}

// The rounding to single in each lane, as vavodo_f32 rounds one value.
[[gnu::always_inline]] inline Pack<2>::D single(Pack<2>::D v) {
    return widen(narrow(v));
}
[[gnu::always_inline]] inline Pack<4>::D single(Pack<4>::D v) {
    return widen4(narrow(v));
}

// The lanes in reverse order.
[[gnu::always_inline]] inline Pack<2>::D reversed(Pack<2>::D v) {
    return __builtin_shufflevector(v, v, 1, 0);
}
[[gnu::always_inline]] inline Pack<4>::D reversed(Pack<4>::D v) {
    return __builtin_shufflevector(v, v, 3, 2, 1, 0);
}

// Lanes of `rounded` where the mask is set, of `v` elsewhere.
template <class D, class M>
[[gnu::always_inline]] inline D select(M mask, D rounded, D v) {
    M r, k;
    std::memcpy(&r, &rounded, sizeof r);
    std::memcpy(&k, &v, sizeof k);
    const M out = (r & mask) | (k & ~mask);
    D d;
    std::memcpy(&d, &out, sizeof d);
    return d;
}

// Four lanes hold their iterations in the order 0, 2, 1, 3: the order in
// which four complex values widened into two vectors of two each separate
// into real and imaginary parts without crossing the vectors' halves. Every
// vector of the four-lane paths holds that order, so the arithmetic stays
// lane by lane; reversed() of it still pairs lane l with lane N − 1 − l.
// slot<N>(l) is where iteration l sits.
template <int N>
constexpr int slot(int l) {
    return N == 4 && (l == 1 || l == 2) ? 3 - l : l;
}

// The lanes' signs flipped where `bits` holds the sign bit (negation, as the
// scalar code's unary minus).
template <class D, class M>
[[gnu::always_inline]] inline D flip_signs(D v, M bits) {
    M x;
    std::memcpy(&x, &v, sizeof x);
    x ^= bits;
    std::memcpy(&v, &x, sizeof v);
    return v;
}

// N complex values from host memory (2N floats, real parts first of each
// pair), widened: their real parts in one vector, the imaginary in another.
[[gnu::always_inline]] inline void split_pairs(Floats4 x, Pack<2>::D& re, Pack<2>::D& im) {
    const Pack<2>::D a = widen(x), b = widen(__builtin_shufflevector(x, x, 2, 3, 2, 3));
    re = __builtin_shufflevector(a, b, 0, 2);
    im = __builtin_shufflevector(a, b, 1, 3);
}

template <int N>
[[gnu::always_inline]] inline void load_pairs(const uint8_t* p, typename Pack<N>::D& re, typename Pack<N>::D& im) {
    using D = typename Pack<N>::D;
    Floats4 lo;
    std::memcpy(&lo, p, sizeof lo);
    if constexpr (N == 2) {
        split_pairs(lo, re, im);
    } else {
        Floats4 hi;
        std::memcpy(&hi, p + sizeof lo, sizeof hi);
        const D a = widen4(lo), b = widen4(hi);
        re = __builtin_shufflevector(a, b, 0, 4, 2, 6);
        im = __builtin_shufflevector(a, b, 1, 5, 3, 7);
    }
}

// Two pairs of doubles rounded to single and stored as four floats.
[[gnu::always_inline]] inline void store_floats(uint8_t* p, Pack<2>::D lo, Pack<2>::D hi) {
    const Floats4 x = __builtin_shufflevector(narrow(lo), narrow(hi), 0, 1, 4, 5);
    std::memcpy(p, &x, sizeof x);
}

// Each lane rounded to single and stored as load_pairs read it.
template <int N>
[[gnu::always_inline]] inline void store_pairs(uint8_t* p, typename Pack<N>::D re, typename Pack<N>::D im) {
    if constexpr (N == 2) {
        store_floats(p, __builtin_shufflevector(re, im, 0, 2), __builtin_shufflevector(re, im, 1, 3));
    } else {
        const Floats4 lo = narrow(__builtin_shufflevector(re, im, 0, 4, 2, 6));
        const Floats4 hi = narrow(__builtin_shufflevector(re, im, 1, 5, 3, 7));
        std::memcpy(p, &lo, sizeof lo);
        std::memcpy(p + sizeof lo, &hi, sizeof hi);
    }
}

// Float `first + l·stride` of host memory for iteration l, widened. Written
// out lane by lane, so the vector is built in registers.
template <int N>
[[gnu::always_inline]] inline typename Pack<N>::D gather(const uint8_t* p, int64_t first, int64_t stride) {
    // Neighbouring floats, upwards or downwards: one load.
    if (stride == 1 || stride == -1) {
        Floats4 f{};
        std::memcpy(&f, p + 4 * (stride == 1 ? first : first - (N - 1)), 4 * N);
        if constexpr (N == 2) {
            const Pack<2>::D v = widen(f);
            return stride == 1 ? v : reversed(v);
        } else {
            const Pack<4>::D v = widen4(f);
            return stride == 1 ? __builtin_shufflevector(v, v, 0, 2, 1, 3) : __builtin_shufflevector(v, v, 3, 1, 2, 0);
        }
    }
    auto at = [p, first, stride](int64_t l) {
        float f;
        std::memcpy(&f, p + 4 * (first + l * stride), 4);
        return static_cast<double>(f);
    };
    if constexpr (N == 2)
        return typename Pack<N>::D{at(0), at(1)};
    else
        return typename Pack<N>::D{at(0), at(2), at(1), at(3)};
}

// The same value in every lane.
template <int N>
[[gnu::always_inline]] inline typename Pack<N>::D splat(double x) {
    if constexpr (N == 2)
        return typename Pack<N>::D{x, x};
    else
        return typename Pack<N>::D{x, x, x, x};
}

// An array seen as complex values, iteration l at float p + 2l.
template <int N>
struct PackedArray {
    uint8_t* host;
    [[gnu::always_inline]] void load(uint32_t p, typename Pack<N>::D& re, typename Pack<N>::D& im) const {
        load_pairs<N>(host + 4 * static_cast<uint64_t>(p), re, im);
    }
    [[gnu::always_inline]] void store(uint32_t p, typename Pack<N>::D re, typename Pack<N>::D im) const {
        store_pairs<N>(host + 4 * static_cast<uint64_t>(p), re, im);
    }
};

// Two complex values apart, as two lanes: lane 0 at float p, lane 1 at
// float p + apart (a loop's butterfly and its mirror).
struct SplitArray {
    uint8_t* host;
    int64_t apart;
    typedef uint64_t Words2 __attribute__((vector_size(16)));
    [[gnu::always_inline]] void load(uint32_t p, Pack<2>::D& re, Pack<2>::D& im) const {
        uint64_t lo, hi;
        std::memcpy(&lo, host + 4 * static_cast<int64_t>(p), 8);
        std::memcpy(&hi, host + 4 * (p + apart), 8);
        const Words2 w{lo, hi};
        Floats4 x;
        std::memcpy(&x, &w, sizeof x);
        split_pairs(x, re, im);
    }
    [[gnu::always_inline]] void store(uint32_t p, Pack<2>::D re, Pack<2>::D im) const {
        const Floats4 a = narrow(__builtin_shufflevector(re, im, 0, 2)), b = narrow(__builtin_shufflevector(re, im, 1, 3));
        Words2 wa, wb;
        std::memcpy(&wa, &a, sizeof wa);
        std::memcpy(&wb, &b, sizeof wb);
        const uint64_t lo = wa[0], hi = wb[0];
        std::memcpy(host + 4 * static_cast<int64_t>(p), &lo, 8);
        std::memcpy(host + 4 * (p + apart), &hi, 8);
    }
};

}  // namespace spectral
