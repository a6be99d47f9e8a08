// Bit-reversal permutations of n/2 complex values in place, undoing the
// drivers' bit-reversed output order. Values move as 32-bit patterns (NaN
// payloads and signed zeros survive); a negation flips bit 31 only. The inner
// entries are reached by nothing, so the general forms keep no guest frame
// and the fixed forms park nothing below esp: nothing but those entries
// reads either.
#include <cstring>
#include <vector>

#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kSign = 0x80000000u;

struct Floats {
    uint32_t a;
    uint32_t get(uint32_t i) const { return rd32(a + 4 * i); }
    void set(uint32_t i, uint32_t v) const { wr32(a + 4 * i, v); }
    void negate(uint32_t i) const { set(i, get(i) ^ kSign); }
    // Swaps the pairs at float indices p and q, conjugating both when asked.
    void exchange(uint32_t p, uint32_t q, bool conjugate) const {
        const uint32_t flip = conjugate ? kSign : 0;
        const uint32_t pr = get(p), pi = get(p + 1), qr = get(q), qi = get(q + 1);
        set(p, qr);
        set(p + 1, qi ^ flip);
        set(q, pr);
        set(q + 1, pi ^ flip);
    }
};

// The same moves on host memory, the memory base read once and each pair
// moved as one 8-byte word: for an array that cannot wrap the window.
struct HostFloats {
    uint8_t* host;
    uint32_t get(uint32_t i) const {
        uint32_t v;
        std::memcpy(&v, host + 4 * static_cast<uint64_t>(i), 4);
        return v;
    }
    void set(uint32_t i, uint32_t v) const { std::memcpy(host + 4 * static_cast<uint64_t>(i), &v, 4); }
    void negate(uint32_t i) const { set(i, get(i) ^ kSign); }
    void exchange(uint32_t p, uint32_t q, bool conjugate) const {
        const uint64_t flip = conjugate ? uint64_t{kSign} << 32 : 0;
        uint64_t pp, qq;
        std::memcpy(&pp, host + 4 * static_cast<uint64_t>(p), 8);
        std::memcpy(&qq, host + 4 * static_cast<uint64_t>(q), 8);
        qq ^= flip;
        pp ^= flip;
        std::memcpy(host + 4 * static_cast<uint64_t>(p), &qq, 8);
        std::memcpy(host + 4 * static_cast<uint64_t>(q), &pp, 8);
    }
};

// The table, then the exchanges.
template <bool conjugate, class Array>
void exchanges(const Array& a, uint32_t n) {
    const uint32_t t = vavodo_arg(0);
    // The host's copy of the index table keeps its storage between calls: no
    // allocation per transform once the largest size has run.
    static thread_local std::vector<uint32_t> table;
    table.assign(1, 0);
    uint32_t l = n, m = 1;
    wr32(t, 0);
    while (static_cast<int32_t>(8 * m) < static_cast<int32_t>(l)) {
        l >>= 1;
        for (uint32_t i = 0; i < m; i++) {
            table.push_back(table[i] + l);
            wr32(t + 4 * (m + i), table[m + i]);
        }
        m *= 2;
    }
    const uint32_t m2 = 2 * m;
    if (8 * m == l) {
        for (uint32_t k = 0; k < m; k++) {
            for (uint32_t j = 0; j < k; j++) {
                const uint32_t p = 2 * j + table[k], q = 2 * k + table[j];
                a.exchange(p, q, conjugate);
                a.exchange(p + m2, q + 2 * m2, conjugate);
                a.exchange(p + 2 * m2, q + m2, conjugate);
                a.exchange(p + 3 * m2, q + 3 * m2, conjugate);
            }
            const uint32_t p = 2 * k + table[k];
            if (conjugate) a.negate(p + 1);
            a.exchange(p + m2, p + 2 * m2, conjugate);
            if (conjugate) a.negate(p + 3 * m2 + 1);
        }
    } else {
        if (conjugate) {
            a.negate(1);
            a.negate(m2 + 1);
        }
        for (uint32_t k = 1; k < m; k++) {
            for (uint32_t j = 0; j < k; j++) {
                const uint32_t p = 2 * j + table[k], q = 2 * k + table[j];
                a.exchange(p, q, conjugate);
                a.exchange(p + m2, q + m2, conjugate);
            }
            if (conjugate) {
                a.negate(2 * k + table[k] + 1);
                a.negate(2 * k + table[k] + m2 + 1);
            }
        }
    }
    vavodo_ret();
}

// eax a, ecx n, [esp+4] the scratch t (the caller removes it). Builds the
// index table t[i] = l·rev(i) in t[0 … m−1], then exchanges the pairs the
// table names. The conjugation a constant, so the exchanges carry no test.
template <bool conjugate>
void general() {
    const uint32_t n = g_ecx;
    // Every float the exchanges touch lies below 6n + 8 (the table's values
    // stay below n, m below n/2).
    if (static_cast<uint64_t>(g_eax) + 4 * (6 * static_cast<uint64_t>(n) + 8) <= (uint64_t{1} << 32))
        exchanges<conjugate>(HostFloats{vavodo_host(g_eax)}, n);
    else
        exchanges<conjugate>(Floats{g_eax}, n);
}

// Value c receives old value from[c]; every value is read first.
template <uint32_t N>
void fixed(const uint32_t (&from)[N]) {
    const Floats a{g_eax};
    uint32_t old[2 * N];
    for (uint32_t i = 0; i < 2 * N; i++) old[i] = a.get(i);
    for (uint32_t c = 0; c < N; c++) {
        if (from[c] == c) continue;
        a.set(2 * c, old[2 * from[c]]);
        a.set(2 * c + 1, old[2 * from[c] + 1]);
    }
    vavodo_ret();
}

}  // namespace

// Plain form.
void sub_00012910() { general<false>(); }

// The same permutation with every imaginary part negated once.
void sub_00013060() { general<true>(); }

// 16 values: c receives rev(c) over 4 bits. Entered by the forward driver's
// closing jump; eax a.
void sub_00013860() { fixed({0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}); }

// 16 values: c receives rev((16 − c) mod 16).
void sub_00013940() { fixed({0, 15, 7, 11, 3, 13, 5, 9, 1, 14, 6, 10, 2, 12, 4, 8}); }

// 8 values: c receives rev(c) over 3 bits.
void sub_00013A70() { fixed({0, 4, 2, 6, 1, 5, 3, 7}); }

// 8 values: c receives rev((8 − c) mod 8).
void sub_00013AC0() { fixed({0, 7, 3, 5, 1, 6, 2, 4}); }
