#include "ultra_build/bc7.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace ultra_build {

namespace {

// ---------------------------------------------------------------------------
// Format tables

struct ModeInfo {
    uint8_t ns;   // subsets
    uint8_t pb;   // partition bits
    uint8_t rb;   // rotation bits
    uint8_t isb;  // index selector bits
    uint8_t cb;   // colour bits per endpoint channel
    uint8_t ab;   // alpha bits (0: alpha is 255)
    uint8_t epb;  // one p-bit per endpoint
    uint8_t spb;  // one p-bit per subset
    uint8_t ib;   // first index set bits
    uint8_t ib2;  // second index set bits (modes 4, 5)
};

constexpr ModeInfo kModes[8] = {
    {3, 4, 0, 0, 4, 0, 1, 0, 3, 0}, {2, 6, 0, 0, 6, 0, 0, 1, 3, 0}, {3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
    {2, 6, 0, 0, 7, 0, 1, 0, 2, 0}, {1, 0, 2, 1, 5, 6, 0, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
    {1, 0, 0, 0, 7, 7, 1, 0, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 0, 2, 0},
};

constexpr uint8_t kW2[4] = {0, 21, 43, 64};
constexpr uint8_t kW3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
constexpr uint8_t kW4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

constexpr const uint8_t* weights(int bits) { return bits == 2 ? kW2 : bits == 3 ? kW3 : kW4; }

// Two subsets: bit i set = pixel i is in subset 1.
constexpr uint16_t kPart2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};

// Three subsets, one row of 16 subset numbers per partition.
constexpr uint8_t kPart3[64][16] = {
    {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 2, 0, 0, 1, 2, 2, 1, 1, 2, 2, 1, 1}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 1, 0, 1, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 2, 2},
    {0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1}, {0, 0, 1, 1, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1},
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2},
    {0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2, 0, 1, 1, 2}, {0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2, 0, 1, 2, 2},
    {0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0, 2, 2, 2, 0},
    {0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 1, 2, 1, 1, 2, 2}, {0, 1, 1, 1, 0, 0, 1, 1, 2, 0, 0, 1, 2, 2, 0, 0},
    {0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2}, {0, 0, 2, 2, 0, 0, 2, 2, 0, 0, 2, 2, 1, 1, 1, 1},
    {0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 2}, {0, 0, 0, 1, 0, 0, 0, 1, 2, 2, 2, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2}, {0, 0, 0, 0, 1, 1, 0, 0, 2, 2, 1, 0, 2, 2, 1, 0},
    {0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0, 1, 2, 1, 1, 2, 2, 2, 2, 2, 2},
    {0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1, 0, 1, 1, 0}, {0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 2, 1, 1, 2, 2, 1},
    {0, 0, 2, 2, 1, 1, 0, 2, 1, 1, 0, 2, 0, 0, 2, 2}, {0, 1, 1, 0, 0, 1, 1, 0, 2, 0, 0, 2, 2, 2, 2, 2},
    {0, 0, 1, 1, 0, 1, 2, 2, 0, 1, 2, 2, 0, 0, 1, 1}, {0, 0, 0, 0, 2, 0, 0, 0, 2, 2, 1, 1, 2, 2, 2, 1},
    {0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 2, 2, 2}, {0, 2, 2, 2, 0, 0, 2, 2, 0, 0, 1, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 0, 0, 1, 2, 0, 0, 2, 2, 0, 2, 2, 2}, {0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0, 0, 1, 2, 0},
    {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0}, {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0},
    {0, 1, 2, 0, 2, 0, 1, 2, 1, 2, 0, 1, 0, 1, 2, 0}, {0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2, 2, 0, 0, 1, 1},
    {0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2},
    {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1}, {0, 0, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2, 1, 1, 2, 2},
    {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 2, 2, 0, 0, 1, 1}, {0, 2, 2, 0, 1, 2, 2, 1, 0, 2, 2, 0, 1, 2, 2, 1},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 0, 1, 0, 1}, {0, 0, 0, 0, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1},
    {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 2, 2, 2, 2}, {0, 2, 2, 2, 0, 1, 1, 1, 0, 2, 2, 2, 0, 1, 1, 1},
    {0, 0, 0, 2, 1, 1, 1, 2, 0, 0, 0, 2, 1, 1, 1, 2}, {0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 2, 2, 2, 0, 1, 1, 1, 0, 1, 1, 1, 0, 2, 2, 2}, {0, 0, 0, 2, 1, 1, 1, 2, 1, 1, 1, 2, 0, 0, 0, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2, 2, 1, 1, 2},
    {0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 0, 2, 2, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 2, 2},
    {0, 0, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2, 0, 0, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 1, 2},
    {0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1}, {0, 2, 2, 2, 1, 2, 2, 2, 0, 2, 2, 2, 1, 2, 2, 2},
    {0, 1, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 1, 1, 1, 2, 0, 1, 1, 2, 2, 0, 1, 2, 2, 2, 0},
};

// Pixels whose index is stored with one bit less (its top bit is implied 0).
constexpr uint8_t kAnchor2[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8,  2,  2,  8,
    8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2,  8,  2,  2,
    2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2,  15,
};
constexpr uint8_t kAnchor3a[64] = {
    3, 3,  15, 15, 8, 3,  15, 15, 8,  8,  6,  6,  6,  5,  3,  3,  3,  3,  8,  15, 3,  3,
    6, 10, 5,  8,  8, 6,  8,  5,  15, 15, 8,  15, 3,  5,  6,  10, 8,  15, 15, 3,  15, 5,
    15, 15, 15, 15, 3, 15, 5,  5,  5,  8,  5,  10, 5,  10, 8,  13, 15, 12, 3,  3,
};
constexpr uint8_t kAnchor3b[64] = {
    15, 8,  8,  3,  15, 15, 3,  8,  15, 15, 15, 15, 15, 15, 15, 8,  15, 8,  15, 3,  15, 8,
    15, 8,  3,  15, 6,  10, 15, 15, 10, 8,  15, 3,  15, 10, 10, 8,  9,  10, 6,  15, 8,  15,
    3,  6,  6,  8,  15, 3,  15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3,  15, 15, 8,
};

constexpr int subset_of(int ns, int part, int px) {
    return ns == 1 ? 0 : ns == 2 ? (kPart2[part] >> px) & 1 : kPart3[part][px];
}

constexpr bool is_anchor(int ns, int part, int px) {
    if (px == 0) return true;
    if (ns == 2) return px == kAnchor2[part];
    if (ns == 3) return px == kAnchor3a[part] || px == kAnchor3b[part];
    return false;
}

constexpr int anchor_of(int ns, int part, int s) {
    return s == 0 ? 0 : ns == 2 ? kAnchor2[part] : s == 1 ? kAnchor3a[part] : kAnchor3b[part];
}

// n-bit value -> 8 bits by repeating its top bits.
constexpr int expand(int x, int n) {
    x <<= 8 - n;
    return x | (x >> n);
}

constexpr int interp(int e0, int e1, int w) { return ((64 - w) * e0 + w * e1 + 32) >> 6; }

// ---------------------------------------------------------------------------
// Bits, least significant first

struct BitReader {
    uint64_t lo = 0, hi = 0;
    int pos = 0;
    explicit BitReader(const uint8_t* b) {
        for (int i = 7; i >= 0; --i) {
            lo = lo << 8 | b[i];
            hi = hi << 8 | b[i + 8];
        }
    }
    int read(int n) {
        if (n == 0) return 0;
        uint64_t v;
        if (pos >= 64)
            v = hi >> (pos - 64);
        else if (pos == 0)
            v = lo;
        else
            v = (lo >> pos) | (hi << (64 - pos));
        pos += n;
        return int(v & ((uint64_t(1) << n) - 1));
    }
};

struct BitWriter {
    uint64_t lo = 0, hi = 0;
    int pos = 0;
    void write(uint32_t v, int n) {
        if (n == 0) return;
        uint64_t x = uint64_t(v) & ((uint64_t(1) << n) - 1);
        if (pos >= 64) {
            hi |= x << (pos - 64);
        } else {
            lo |= x << pos;
            if (pos + n > 64) hi |= x >> (64 - pos);
        }
        pos += n;
    }
    void store(uint8_t* out) const {
        for (int i = 0; i < 8; ++i) {
            out[i] = uint8_t(lo >> (8 * i));
            out[i + 8] = uint8_t(hi >> (8 * i));
        }
    }
};

// ---------------------------------------------------------------------------
// Endpoint quantisation tables, built at compile time

// Code (without p-bit) whose expanded value is nearest to v, for 4..8 code
// bits and p-bit none / 0 / 1.
struct QuantTables {
    uint8_t code[5][3][256];
};

constexpr QuantTables make_quant_tables() {
    QuantTables t{};
    for (int bits = 4; bits <= 8; ++bits)
        for (int pm = 0; pm < 3; ++pm) {
            const int n = pm ? bits + 1 : bits;
            const int top = (1 << bits) - 1;
            for (int v = 0; v < 256; ++v) {
                if (n > 8) {
                    t.code[bits - 4][pm][v] = 0;
                    continue;
                }
                const int guess = (v * ((1 << n) - 1) + 127) / 255;
                const int c0 = pm ? guess / 2 : guess;
                int best = 0, best_d = 1 << 30;
                for (int c = c0 - 2; c <= c0 + 2; ++c) {
                    if (c < 0 || c > top) continue;
                    const int x = pm ? (c << 1 | (pm - 1)) : c;
                    int d = expand(x, n) - v;
                    d = d < 0 ? -d : d;
                    if (d < best_d) best_d = d, best = c;
                }
                t.code[bits - 4][pm][v] = uint8_t(best);
            }
        }
    return t;
}

constexpr QuantTables kQuant = make_quant_tables();

// For a one-colour block in mode 5: 7-bit endpoints a, b with
// interp(expand(a), expand(b), 21) == v exactly.
struct SolidTable {
    uint8_t a[256], b[256];
    bool exact;
};

constexpr SolidTable make_solid_table() {
    SolidTable t{};
    t.exact = true;
    for (int v = 0; v < 256; ++v) {
        int best_d = 1 << 30;
        const int c = v >> 1;
        for (int a = c - 4; a <= c + 4; ++a)
            for (int b = c - 4; b <= c + 4; ++b) {
                if (a < 0 || a > 127 || b < 0 || b > 127) continue;
                int d = interp(expand(a, 7), expand(b, 7), 21) - v;
                d = d < 0 ? -d : d;
                if (d < best_d) best_d = d, t.a[v] = uint8_t(a), t.b[v] = uint8_t(b);
            }
        if (best_d != 0) t.exact = false;
    }
    return t;
}

constexpr SolidTable kSolid = make_solid_table();
static_assert(kSolid.exact, "every 8-bit value must be reachable in mode 5");

// Masks of the pixels of subsets 1 and 2 of each three-subset partition.
struct Part3Masks {
    uint16_t m1[64], m2[64];
};

constexpr Part3Masks make_part3_masks() {
    Part3Masks m{};
    for (int p = 0; p < 64; ++p)
        for (int i = 0; i < 16; ++i) {
            if (kPart3[p][i] == 1) m.m1[p] |= uint16_t(1u << i);
            if (kPart3[p][i] == 2) m.m2[p] |= uint16_t(1u << i);
        }
    return m;
}

constexpr Part3Masks kPart3Masks = make_part3_masks();

// ---------------------------------------------------------------------------
// Encoder

// A candidate block, before the anchor fix-up.
struct Enc {
    uint32_t err = UINT32_MAX;
    int mode = 6, part = 0, rot = 0, isb = 0;
    int code[3][2][4] = {};  // endpoint codes without p-bits
    int p[3][2] = {};
    uint8_t idx1[16] = {};  // first index set (ib bits)
    uint8_t idx2[16] = {};  // second index set (modes 4, 5)
};

// How the channels of one subset are quantised.
struct Quant {
    int bits[4];
    int pmode;  // 0 none, 1 per endpoint, 2 per subset
    int ib;
    bool opaque = false;  // keep alpha at 255: p-bits fixed to 1
};

template <int C>
struct Fit {
    int code[2][C];
    int p[2];
    uint8_t idx[16];
    uint32_t err;
};

constexpr float kPlainLimit = 255.0f;

inline int clamp255(float v) { return v <= 0.0f ? 0 : v >= 255.0f ? 255 : int(v + 0.5f); }

inline int expanded(int code, int bits, int pmode, int p) {
    return pmode ? expand(code << 1 | p, bits + 1) : expand(code, bits);
}

// Quantises one float endpoint with a fixed p-bit choice; returns squared distance.
template <int C>
float quant_endpoint(const float* e, const Quant& q, int pm, int* code, int* ex) {
    float d = 0;
    for (int c = 0; c < C; ++c) {
        const int v = clamp255(e[c]);
        code[c] = kQuant.code[q.bits[c] - 4][pm][v];
        ex[c] = expanded(code[c], q.bits[c], pm ? 1 : 0, pm ? pm - 1 : 0);
        const float diff = float(ex[c]) - e[c];
        d += diff * diff;
    }
    return d;
}

template <int C>
void quantize(const float (&e)[2][C], const Quant& q, Fit<C>& f, int (&ex)[2][C]) {
    if (q.pmode == 0) {
        quant_endpoint<C>(e[0], q, 0, f.code[0], ex[0]);
        quant_endpoint<C>(e[1], q, 0, f.code[1], ex[1]);
        f.p[0] = f.p[1] = 0;
    } else if (q.pmode == 1 && q.opaque) {
        quant_endpoint<C>(e[0], q, 2, f.code[0], ex[0]);
        quant_endpoint<C>(e[1], q, 2, f.code[1], ex[1]);
        f.p[0] = f.p[1] = 1;
    } else if (q.pmode == 1) {
        for (int k = 0; k < 2; ++k) {
            int c0[C], x0[C], c1[C], x1[C];
            const float d0 = quant_endpoint<C>(e[k], q, 1, c0, x0);
            const float d1 = quant_endpoint<C>(e[k], q, 2, c1, x1);
            const bool one = d1 < d0;
            for (int c = 0; c < C; ++c) {
                f.code[k][c] = one ? c1[c] : c0[c];
                ex[k][c] = one ? x1[c] : x0[c];
            }
            f.p[k] = one;
        }
    } else {
        int c0[2][C], x0[2][C], c1[2][C], x1[2][C];
        const float d0 = quant_endpoint<C>(e[0], q, 1, c0[0], x0[0]) + quant_endpoint<C>(e[1], q, 1, c0[1], x0[1]);
        const float d1 = quant_endpoint<C>(e[0], q, 2, c1[0], x1[0]) + quant_endpoint<C>(e[1], q, 2, c1[1], x1[1]);
        const bool one = d1 < d0;
        for (int k = 0; k < 2; ++k)
            for (int c = 0; c < C; ++c) {
                f.code[k][c] = one ? c1[k][c] : c0[k][c];
                ex[k][c] = one ? x1[k][c] : x0[k][c];
            }
        f.p[0] = f.p[1] = one;
    }
}

// Nearest palette entry of every pixel, every entry tried: the pixels are
// lanes of 16 (those past n ignored) so that the loops vectorise. Each lane
// keeps the least of distance * 16 + entry, which is the nearest entry and
// the first of equals, as a search from entry 0 finds; floats hold it
// exactly (at most 4 * 255 * 255 * 16 + 15).
template <int C>
uint32_t nearest_entries(const int (*px)[4], int n, const int (&pal)[16][C], int K, uint8_t* idx) {
    float ch[C][16] = {};
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < C; ++c) ch[c][i] = float(px[i][c]);
    float best[16];
    for (int i = 0; i < 16; ++i) best[i] = std::numeric_limits<float>::max();
    for (int k = 0; k < K; ++k) {
        float entry[C];
        for (int c = 0; c < C; ++c) entry[c] = float(pal[k][c]);
        const float number = float(k);
        for (int i = 0; i < 16; ++i) {
            float e = 0;
#pragma GCC unroll 4
            for (int c = 0; c < C; ++c) {
                const float d = ch[c][i] - entry[c];
                e += d * d;
            }
            best[i] = std::min(best[i], e * 16.0f + number);
        }
    }
    uint32_t total = 0;
    for (int i = 0; i < n; ++i) {
        const uint32_t key = uint32_t(best[i]);
        idx[i] = uint8_t(key & 15);
        total += key >> 4;
    }
    return total;
}

// Best index of every pixel for the expanded endpoints; returns the error.
template <int C>
uint32_t choose_indices(const int (*px)[4], int n, const int (&ex)[2][C], int ib, uint8_t* idx, uint32_t limit) {
    const int K = 1 << ib;
    const uint8_t* w = weights(ib);
    int pal[16][C];
    for (int k = 0; k < K; ++k)
        for (int c = 0; c < C; ++c) pal[k][c] = interp(ex[0][c], ex[1][c], w[k]);
    if (K <= 8) return nearest_entries<C>(px, n, pal, K, idx);
    uint32_t total = 0;
    // Small palettes are searched whole; larger ones at the two entries
    // around the pixel's projection onto the endpoint line.
    int dir[C];
    int len2 = 0;
    for (int c = 0; c < C; ++c) dir[c] = ex[1][c] - ex[0][c], len2 += dir[c] * dir[c];
    const float scale = len2 ? float(K - 1) / float(len2) : 0.0f;
    for (int i = 0; i < n; ++i) {
        int lo = 0, hi = K - 1;
        if (K > 4) {
            int dot = 0;
            for (int c = 0; c < C; ++c) dot += (px[i][c] - ex[0][c]) * dir[c];
            const float t = float(dot) * scale;
            int k0 = t <= 0.0f ? 0 : int(t);
            k0 = k0 > K - 2 ? K - 2 : k0;
            lo = k0;
            hi = k0 + 1;
        }
        uint32_t best = UINT32_MAX;
        int bi = lo;
        for (int k = lo; k <= hi; ++k) {
            uint32_t e = 0;
            for (int c = 0; c < C; ++c) {
                const int d = px[i][c] - pal[k][c];
                e += uint32_t(d * d);
            }
            if (e < best) best = e, bi = k;
        }
        idx[i] = uint8_t(bi);
        total += best;
        if (total > limit) return total;
    }
    return total;
}

// Principal direction of the pixels (power iteration on the covariance).
template <int C>
bool principal_axis(const int (*px)[4], int n, float (&mean)[C], float (&axis)[C]) {
    for (int c = 0; c < C; ++c) mean[c] = 0;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < C; ++c) mean[c] += float(px[i][c]);
    for (int c = 0; c < C; ++c) mean[c] /= float(n);
    float cov[C][C] = {};
    for (int i = 0; i < n; ++i) {
        float d[C];
        for (int c = 0; c < C; ++c) d[c] = float(px[i][c]) - mean[c];
        for (int a = 0; a < C; ++a)
            for (int b = a; b < C; ++b) cov[a][b] += d[a] * d[b];
    }
    for (int a = 0; a < C; ++a)
        for (int b = 0; b < a; ++b) cov[a][b] = cov[b][a];
    int top = 0;
    for (int c = 1; c < C; ++c)
        if (cov[c][c] > cov[top][top]) top = c;
    if (cov[top][top] < 1e-3f) return false;
    for (int c = 0; c < C; ++c) axis[c] = cov[top][c];
    for (int it = 0; it < 4; ++it) {
        float v[C], m = 0;
        for (int a = 0; a < C; ++a) {
            v[a] = 0;
            for (int b = 0; b < C; ++b) v[a] += cov[a][b] * axis[b];
            m = std::max(m, std::fabs(v[a]));
        }
        if (m <= 0) break;
        const float inv = 1.0f / m;
        for (int a = 0; a < C; ++a) axis[a] = v[a] * inv;
    }
    float len = 0;
    for (int c = 0; c < C; ++c) len += axis[c] * axis[c];
    if (len <= 0) return false;
    len = 1.0f / std::sqrt(len);
    for (int c = 0; c < C; ++c) axis[c] *= len;
    return true;
}

// Line through the pixels (principal axis, clipped to their extent).
template <int C>
void initial_endpoints(const int (*px)[4], int n, float (&e)[2][C]) {
    float mean[C], axis[C];
    if (principal_axis<C>(px, n, mean, axis)) {
        float tmin = 1e30f, tmax = -1e30f;
        for (int i = 0; i < n; ++i) {
            float t = 0;
            for (int c = 0; c < C; ++c) t += (float(px[i][c]) - mean[c]) * axis[c];
            tmin = std::min(tmin, t);
            tmax = std::max(tmax, t);
        }
        for (int c = 0; c < C; ++c) {
            e[0][c] = mean[c] + axis[c] * tmin;
            e[1][c] = mean[c] + axis[c] * tmax;
        }
    } else {
        for (int c = 0; c < C; ++c) e[0][c] = e[1][c] = mean[c];
    }
}

// Quantises the start endpoints, picks indices, then refines the endpoints by
// least squares while that lowers the error.
template <int C>
void fit_subset(const int (*px)[4], int n, const Quant& q, Fit<C>& best, int refine, const float (&start)[2][C]) {
    float e[2][C];
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < C; ++c) e[k][c] = start[k][c];
    int ex[2][C];
    quantize<C>(e, q, best, ex);
    best.err = choose_indices<C>(px, n, ex, q.ib, best.idx, UINT32_MAX);

    const uint8_t* w = weights(q.ib);
    for (int it = 0; it < refine && best.err > 0; ++it) {
        // Least-squares endpoints for the current indices.
        float aa = 0, ab = 0, bb = 0, ap[C] = {}, bp[C] = {};
        for (int i = 0; i < n; ++i) {
            const float t = float(w[best.idx[i]]) * (1.0f / 64.0f), s = 1.0f - t;
            aa += s * s;
            ab += s * t;
            bb += t * t;
            for (int c = 0; c < C; ++c) {
                ap[c] += s * float(px[i][c]);
                bp[c] += t * float(px[i][c]);
            }
        }
        const float det = aa * bb - ab * ab;
        if (std::fabs(det) < 1e-6f) break;
        const float inv = 1.0f / det;
        for (int c = 0; c < C; ++c) {
            e[0][c] = std::clamp((ap[c] * bb - bp[c] * ab) * inv, 0.0f, kPlainLimit);
            e[1][c] = std::clamp((bp[c] * aa - ap[c] * ab) * inv, 0.0f, kPlainLimit);
        }
        Fit<C> f;
        quantize<C>(e, q, f, ex);
        f.err = choose_indices<C>(px, n, ex, q.ib, f.idx, best.err);
        if (f.err >= best.err) break;
        best = f;
    }
}

template <int C>
void fit_subset(const int (*px)[4], int n, const Quant& q, Fit<C>& best, int refine) {
    float e[2][C];
    initial_endpoints<C>(px, n, e);
    fit_subset<C>(px, n, q, best, refine, e);
}

struct Block {
    int px[16][4];
    bool opaque;
};

// Moves single endpoint codes (and free p-bits) one step at a time while the
// error falls: least squares aims at the unquantised line, and the nearest
// codes of its ends are often not the best pair.
template <int C>
void polish(const int (*px)[4], int n, const Quant& q, Fit<C>& best, int passes) {
    const bool free_p = q.pmode == 1 && !q.opaque;
    const int steps = 2 * C + (free_p ? 1 : 0);
    for (int pass = 0; pass < passes && best.err > 0; ++pass) {
        bool better = false;
        for (int k = 0; k < 2; ++k)
            for (int step = 0; step < steps; ++step) {
                Fit<C> f = best;
                if (step == 2 * C) {
                    f.p[k] ^= 1;
                } else {
                    const int c = step / 2, v = f.code[k][c] + (step & 1 ? 1 : -1);
                    if (v < 0 || v >= (1 << q.bits[c])) continue;
                    f.code[k][c] = v;
                }
                int ex[2][C];
                for (int e = 0; e < 2; ++e)
                    for (int c = 0; c < C; ++c) ex[e][c] = expanded(f.code[e][c], q.bits[c], q.pmode ? 1 : 0, f.p[e]);
                f.err = choose_indices<C>(px, n, ex, q.ib, f.idx, best.err);
                if (f.err < best.err) best = f, better = true;
            }
        if (!better) break;
    }
}

// Polishes a mode 6 candidate. An opaque block keeps its alpha at the top
// code and p-bits at 1, so only its colour channels move (alpha adds no error).
template <int C>
void polish_mode6_channels(const Block& b, Enc& best, int passes) {
    const ModeInfo& m = kModes[6];
    const Quant q{{m.cb, m.cb, m.cb, m.ab}, 1, m.ib, b.opaque};
    int px[16][4];
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 4; ++c) px[i][c] = b.px[i][c];
    Fit<C> f;
    for (int k = 0; k < 2; ++k) {
        for (int c = 0; c < C; ++c) f.code[k][c] = best.code[0][k][c];
        f.p[k] = best.p[0][k];
    }
    std::memcpy(f.idx, best.idx1, 16);
    f.err = best.err;
    polish<C>(px, 16, q, f, passes);
    for (int k = 0; k < 2; ++k) {
        for (int c = 0; c < C; ++c) best.code[0][k][c] = f.code[k][c];
        best.p[0][k] = f.p[k];
    }
    std::memcpy(best.idx1, f.idx, 16);
    best.err = f.err;
}

void polish_mode6(const Block& b, Enc& best, int passes) {
    if (b.opaque)
        polish_mode6_channels<3>(b, best, passes);
    else
        polish_mode6_channels<4>(b, best, passes);
}

// Pixels of a subset (mask over 16) with channels remapped by `map`.
inline int gather(const Block& b, uint32_t mask, const int* map, int C, int (*out)[4], uint8_t* where) {
    int n = 0;
    for (int i = 0; i < 16; ++i)
        if (mask >> i & 1) {
            for (int c = 0; c < C; ++c) out[n][c] = b.px[i][map[c]];
            where[n++] = uint8_t(i);
        }
    return n;
}

constexpr int kRGBA[4] = {0, 1, 2, 3};

uint32_t subset_mask(int ns, int part, int s) {
    if (ns == 1) return 0xFFFF;
    if (ns == 2) return s ? kPart2[part] : uint16_t(~kPart2[part]);
    if (s == 1) return kPart3Masks.m1[part];
    if (s == 2) return kPart3Masks.m2[part];
    return uint16_t(~(kPart3Masks.m1[part] | kPart3Masks.m2[part]));
}

// Modes 0, 1, 2, 3, 6, 7: every subset fitted on RGB or RGBA with one index
// set. The modes given share the subsets' start lines.
template <int C>
void try_modes(const Block& b, std::initializer_list<int> modes, int part, Enc& best, int refine) {
    const int ns = kModes[*modes.begin()].ns;
    int sp[3][16][4];
    uint8_t where[3][16];
    int n[3];
    float start[3][2][C];
    for (int s = 0; s < ns; ++s) {
        n[s] = gather(b, subset_mask(ns, part, s), kRGBA, C, sp[s], where[s]);
        initial_endpoints<C>(sp[s], n[s], start[s]);
    }
    for (const int mode : modes) {
        const ModeInfo& m = kModes[mode];
        // An opaque block keeps alpha at its top code with p-bits of 1; a
        // three-channel fit of a mode with alpha is only asked for then.
        Quant q{{m.cb, m.cb, m.cb, C == 4 ? m.ab : m.cb}, m.epb ? 1 : m.spb ? 2 : 0, m.ib, b.opaque && m.ab};
        Enc e;
        e.mode = mode;
        e.part = part;
        if (C == 3 && m.ab)
            for (int s = 0; s < ns; ++s) e.code[s][0][3] = e.code[s][1][3] = (1 << m.ab) - 1;
        uint32_t total = 0;
        for (int s = 0; s < ns && total < best.err; ++s) {
            Fit<C> f;
            fit_subset<C>(sp[s], n[s], q, f, refine, start[s]);
            total += f.err;
            for (int k = 0; k < 2; ++k) {
                for (int c = 0; c < C; ++c) e.code[s][k][c] = f.code[k][c];
                e.p[s][k] = f.p[k];
            }
            for (int i = 0; i < n[s]; ++i) e.idx1[where[s][i]] = f.idx[i];
        }
        if (total >= best.err) continue;
        e.err = total;
        best = e;
    }
}

// The pixels of modes 4 and 5 for one rotation: colour and the rotated-out
// channel apart, with their start lines worked out once for all the modes and
// selectors tried with that rotation (the colour line only when asked for).
struct Rotated {
    int rot;
    int cp[16][4], ap[16][4];
    float astart[2][1];
    float cstart[2][3];
    bool has_cstart = false;

    Rotated(const Block& b, int rotation) : rot(rotation) {
        int map[4] = {0, 1, 2, 3};
        if (rot) std::swap(map[rot - 1], map[3]);
        uint8_t where[16];
        gather(b, 0xFFFF, map, 3, cp, where);
        const int amap[1] = {map[3]};
        gather(b, 0xFFFF, amap, 1, ap, where);
        initial_endpoints<1>(ap, 16, astart);
    }
    const float (&colour_start())[2][3] {
        if (!has_cstart) initial_endpoints<3>(cp, 16, cstart);
        has_cstart = true;
        return cstart;
    }
};

// Modes 4 and 5: colour and the rotated-out channel with separate indices.
void try_mode45(Rotated& px, int mode, int isb, Enc& best, int refine) {
    const ModeInfo& m = kModes[mode];
    const int rot = px.rot;
    const int cib = isb ? m.ib2 : m.ib, aib = isb ? m.ib : m.ib2;
    const auto& cp = px.cp;
    const auto& ap = px.ap;

    Enc e;
    e.mode = mode;
    e.rot = rot;
    e.isb = isb;
    Fit<1> fa;
    fit_subset<1>(ap, 16, Quant{{m.ab, 0, 0, 0}, 0, aib}, fa, refine, px.astart);
    if (fa.err >= best.err) return;
    Fit<3> fc;
    fit_subset<3>(cp, 16, Quant{{m.cb, m.cb, m.cb, 0}, 0, cib}, fc, refine, px.colour_start());
    const uint32_t total = fa.err + fc.err;
    if (total >= best.err) return;
    for (int k = 0; k < 2; ++k) {
        for (int c = 0; c < 3; ++c) e.code[0][k][c] = fc.code[k][c];
        e.code[0][k][3] = fa.code[k][0];
    }
    // Index set 1 holds ib-bit indices: colour unless the selector swaps them.
    for (int i = 0; i < 16; ++i) {
        e.idx1[i] = isb ? fa.idx[i] : fc.idx[i];
        e.idx2[i] = isb ? fc.idx[i] : fa.idx[i];
    }
    e.err = total;
    best = e;
}

// Partition scores: the squared error left after fitting a line to each subset
// (ignoring quantisation), from the subsets' moment sums (C sums, then the
// products a*c for a <= c). All 64 partitions are scored side by side, one
// array per quantity, so the loops run over partitions and vectorise.
template <int C>
struct Moments {
    static constexpr int kCount = C + C * (C + 1) / 2;
    static constexpr int kWidth = (kCount + 3) & ~3;  // padded for whole-vector adds
};

// Moment sums of one subset for every partition, one array per moment (exact
// as floats: the largest is 16 * 255 * 255).
template <int C>
struct SubsetSums {
    float s[Moments<C>::kCount][64];
};

// The subsets of every partition of two or three subsets: the masks of
// subsets 1 and 2, and for each subset 1/n and whether it has more than one
// pixel (a line through fewer leaves nothing).
struct SubsetTable {
    uint16_t mask[2][64];
    float inv[3][64];
    float several[3][64];
};

constexpr SubsetTable make_subset_table(int ns) {
    SubsetTable t{};
    for (int p = 0; p < 64; ++p) {
        int n[3] = {};
        for (int i = 0; i < 16; ++i) {
            const int s = subset_of(ns, p, i);
            if (s) t.mask[s - 1][p] = uint16_t(t.mask[s - 1][p] | 1u << i);
            ++n[s];
        }
        for (int s = 0; s < 3; ++s) {
            t.inv[s][p] = n[s] ? 1.0f / float(n[s]) : 0.0f;
            t.several[s][p] = n[s] > 1 ? 1.0f : 0.0f;
        }
    }
    return t;
}

constexpr SubsetTable kSubsets2 = make_subset_table(2);
constexpr SubsetTable kSubsets3 = make_subset_table(3);

// Adds the residual of a line through each partition's subset to err.
template <int C>
void add_line_residuals(const SubsetSums<C>& in, const float (&inv)[64], const float (&several)[64],
                        float (&err)[64]) {
    // Written here first: the compiler need not fear that err overlaps in.
    // The inner loops are unrolled whole, so that the loop over partitions
    // is the one the compiler vectorises.
    float add[64];
    for (int p = 0; p < 64; ++p) {
        float cov[C][C];
        int k = C;
        #pragma GCC unroll 4
        for (int a = 0; a < C; ++a)
            #pragma GCC unroll 4
            for (int c = a; c < C; ++c, ++k)
                cov[a][c] = cov[c][a] = in.s[k][p] - in.s[a][p] * in.s[c][p] * inv[p];
        float trace = 0;
        #pragma GCC unroll 4
        for (int c = 0; c < C; ++c) trace += cov[c][c];
        // The row of the largest diagonal entry (the first of equals).
        float top[C], top_diag = cov[0][0];
        #pragma GCC unroll 4
        for (int c = 0; c < C; ++c) top[c] = cov[0][c];
        #pragma GCC unroll 4
        for (int r = 1; r < C; ++r) {
            const bool larger = cov[r][r] > top_diag;
            top_diag = larger ? cov[r][r] : top_diag;
            #pragma GCC unroll 4
            for (int c = 0; c < C; ++c) top[c] = larger ? cov[r][c] : top[c];
        }
        // One power step from that row: its Rayleigh quotient is a lower
        // bound of the largest eigenvalue, close enough to rank with.
        float vv = 0, vcv = 0;
        #pragma GCC unroll 4
        for (int a = 0; a < C; ++a) {
            float cv = 0;
            #pragma GCC unroll 4
            for (int c = 0; c < C; ++c) cv += cov[a][c] * top[c];
            vv += top[a] * top[a];
            vcv += top[a] * cv;
        }
        // No branch, so that the loop vectorises: with vv = 0 the row and
        // vcv are 0 too, and so is the quotient.
        const float lambda = vcv / std::max(vv, std::numeric_limits<float>::min());
        const float left = trace - lambda;
        const bool counts = (several[p] > 0) & (trace > 0) & (left > 0);
        add[p] = counts ? left : 0.0f;
    }
    for (int p = 0; p < 64; ++p) err[p] += add[p];
}

// Moment sums of every subset of each row of four pixels of a block, for the
// partition scores of all subset counts.
template <int C>
struct RowSums {
    float of[4][16][Moments<C>::kWidth];

    explicit RowSums(const Block& b) {
        constexpr int W = Moments<C>::kWidth;
        for (int r = 0; r < 4; ++r) {
            float mom[4][W] = {};
            for (int x = 0; x < 4; ++x) {
                const int* px = b.px[4 * r + x];
                int k = 0;
                for (int c = 0; c < C; ++c) mom[x][k++] = float(px[c]);
                for (int a = 0; a < C; ++a)
                    for (int c = a; c < C; ++c) mom[x][k++] = float(px[a] * px[c]);
            }
            // Each subset from the one without its lowest pixel.
            for (int j = 0; j < W; ++j) of[r][0][j] = 0;
            for (int m = 1; m < 16; ++m) {
                const int low = std::countr_zero(unsigned(m));
                for (int j = 0; j < W; ++j) of[r][m][j] = of[r][m & (m - 1)][j] + mom[low][j];
            }
        }
    }
};

// Scores partitions: the lower, the better.
template <int C>
void score_partitions(const RowSums<C>& row_sums, int ns, float (&score)[64]) {
    constexpr int M = Moments<C>::kCount, W = Moments<C>::kWidth;
    const auto& rows = row_sums.of;
    const SubsetTable& t = ns == 2 ? kSubsets2 : kSubsets3;
    SubsetSums<C> sums[2];
    for (int s = 1; s < ns; ++s) {
        for (int p = 0; p < 64; ++p) {
            const uint32_t mask = t.mask[s - 1][p];
            float sum[W];
            for (int j = 0; j < W; ++j)
                sum[j] = rows[0][mask & 15][j] + rows[1][mask >> 4 & 15][j] + rows[2][mask >> 8 & 15][j] +
                         rows[3][mask >> 12][j];
            for (int j = 0; j < M; ++j) sums[s - 1].s[j][p] = sum[j];
        }
    }
    // Subset 0 is what the others leave.
    SubsetSums<C> rest;
    for (int j = 0; j < M; ++j) {
        const float all = rows[0][15][j] + rows[1][15][j] + rows[2][15][j] + rows[3][15][j];
        for (int p = 0; p < 64; ++p) rest.s[j][p] = all - sums[0].s[j][p];
        if (ns == 3)
            for (int p = 0; p < 64; ++p) rest.s[j][p] -= sums[1].s[j][p];
    }
    for (int p = 0; p < 64; ++p) score[p] = 0.0f;
    for (int s = 1; s < ns; ++s) add_line_residuals<C>(sums[s - 1], t.inv[s], t.several[s], score);
    add_line_residuals<C>(rest, t.inv[0], t.several[0], score);
}

// The `count` best-scored partitions below `end`, best first (ties: the
// lower number first). Returns how many were written.
int best_partitions(const float (&score)[64], int end, int* out, int count) {
    count = std::min(count, end);
    for (int k = 0; k < count; ++k) {
        int pick = -1;
        for (int p = 0; p < end; ++p) {
            bool taken = false;
            for (int j = 0; j < k; ++j) taken = taken || out[j] == p;
            if (!taken && (pick < 0 || score[p] < score[pick])) pick = p;
        }
        out[k] = pick;
    }
    return count;
}

void encode_solid(const uint8_t* px, uint8_t* out) {
    // Mode 5: colour at weight 21 between two 7-bit codes, alpha stored exactly.
    BitWriter w;
    w.write(1u << 5, 6);
    w.write(0, 2);  // rotation
    for (int c = 0; c < 3; ++c) {
        w.write(kSolid.a[px[c]], 7);
        w.write(kSolid.b[px[c]], 7);
    }
    w.write(px[3], 8);
    w.write(px[3], 8);
    w.write(1, 1);  // anchor colour index
    for (int i = 1; i < 16; ++i) w.write(1, 2);
    w.write(0, 1);
    for (int i = 1; i < 16; ++i) w.write(0, 2);
    w.store(out);
}

// Swaps the endpoints of subsets whose anchor index has its top bit set, so
// that the anchor's top bit can be dropped.
void fix_anchors(Enc& e) {
    const ModeInfo& m = kModes[e.mode];
    if (m.ib2 == 0) {
        const int top = 1 << m.ib;
        for (int s = 0; s < m.ns; ++s) {
            const int a = anchor_of(m.ns, e.part, s);
            if (e.idx1[a] < top / 2) continue;
            for (int c = 0; c < 4; ++c) std::swap(e.code[s][0][c], e.code[s][1][c]);
            std::swap(e.p[s][0], e.p[s][1]);
            for (int i = 0; i < 16; ++i)
                if (subset_of(m.ns, e.part, i) == s) e.idx1[i] = uint8_t(top - 1 - e.idx1[i]);
        }
        return;
    }
    // Index set 1 drives colour (or the rotated channel when isb is set).
    auto flip = [&](uint8_t* idx, int bits, bool colour) {
        const int top = 1 << bits;
        if (idx[0] < top / 2) return;
        for (int c = colour ? 0 : 3; c < (colour ? 3 : 4); ++c) std::swap(e.code[0][0][c], e.code[0][1][c]);
        for (int i = 0; i < 16; ++i) idx[i] = uint8_t(top - 1 - idx[i]);
    };
    flip(e.idx1, m.ib, !e.isb);
    flip(e.idx2, m.ib2, e.isb);
}

void pack(Enc e, uint8_t* out) {
    fix_anchors(e);
    const ModeInfo& m = kModes[e.mode];
    BitWriter w;
    w.write(1u << e.mode, e.mode + 1);
    w.write(uint32_t(e.part), m.pb);
    w.write(uint32_t(e.rot), m.rb);
    w.write(uint32_t(e.isb), m.isb);
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < m.ns; ++s)
            for (int k = 0; k < 2; ++k) w.write(uint32_t(e.code[s][k][c]), m.cb);
    if (m.ab)
        for (int s = 0; s < m.ns; ++s)
            for (int k = 0; k < 2; ++k) w.write(uint32_t(e.code[s][k][3]), m.ab);
    if (m.epb)
        for (int s = 0; s < m.ns; ++s)
            for (int k = 0; k < 2; ++k) w.write(uint32_t(e.p[s][k]), 1);
    if (m.spb)
        for (int s = 0; s < m.ns; ++s) w.write(uint32_t(e.p[s][0]), 1);
    for (int i = 0; i < 16; ++i) w.write(e.idx1[i], m.ib - (is_anchor(m.ns, e.part, i) ? 1 : 0));
    if (m.ib2)
        for (int i = 0; i < 16; ++i) w.write(e.idx2[i], m.ib2 - (i == 0 ? 1 : 0));
    w.store(out);
}

// Search effort. Errors are sums of squared channel differences over the block.
constexpr int kRefine = 2;          // least-squares passes per fit
constexpr int kParts2 = 1;          // two-subset partitions fully tried
constexpr int kParts3 = 1;          // three-subset partitions fully tried
constexpr uint32_t kGood = 48;      // stop after mode 6 below this error
constexpr uint32_t kPolish = kGood / 2;  // polish mode 6 below this error (smooth blocks)
constexpr int kPolishPasses = 2;     // endpoint steps of the polish
constexpr uint32_t kTry3 = 1000;    // try three subsets only above this error
constexpr int kRotations = 4;       // channel rotations of modes 4 and 5 tried

}  // namespace

void bc7_decode_block(const uint8_t block[16], uint8_t rgba_out[64]) {
    BitReader r(block);
    int mode = 0;
    while (mode < 8 && r.read(1) == 0) ++mode;
    if (mode == 8) {
        std::memset(rgba_out, 0, 64);
        return;
    }
    const ModeInfo& m = kModes[mode];
    const int part = r.read(m.pb);
    const int rot = r.read(m.rb);
    const int isb = r.read(m.isb);
    int ep[3][2][4];
    for (int c = 0; c < 3; ++c)
        for (int s = 0; s < m.ns; ++s)
            for (int k = 0; k < 2; ++k) ep[s][k][c] = r.read(m.cb);
    for (int s = 0; s < m.ns; ++s)
        for (int k = 0; k < 2; ++k) ep[s][k][3] = m.ab ? r.read(m.ab) : 255;
    int cbits = m.cb, abits = m.ab;
    if (m.epb || m.spb) {
        for (int s = 0; s < m.ns; ++s) {
            const int shared = m.spb ? r.read(1) : 0;
            for (int k = 0; k < 2; ++k) {
                const int p = m.epb ? r.read(1) : shared;
                for (int c = 0; c < 4; ++c) ep[s][k][c] = ep[s][k][c] << 1 | p;
            }
        }
        ++cbits;
        ++abits;
    }
    for (int s = 0; s < m.ns; ++s)
        for (int k = 0; k < 2; ++k) {
            for (int c = 0; c < 3; ++c) ep[s][k][c] = expand(ep[s][k][c], cbits);
            ep[s][k][3] = m.ab ? expand(ep[s][k][3], abits) : 255;
        }
    int idx1[16], idx2[16] = {};
    for (int i = 0; i < 16; ++i) idx1[i] = r.read(m.ib - (is_anchor(m.ns, part, i) ? 1 : 0));
    if (m.ib2)
        for (int i = 0; i < 16; ++i) idx2[i] = r.read(m.ib2 - (i == 0 ? 1 : 0));

    for (int i = 0; i < 16; ++i) {
        const int s = subset_of(m.ns, part, i);
        int wc, wa;
        if (m.ib2 == 0) {
            wc = wa = weights(m.ib)[idx1[i]];
        } else if (isb) {
            wc = weights(m.ib2)[idx2[i]];
            wa = weights(m.ib)[idx1[i]];
        } else {
            wc = weights(m.ib)[idx1[i]];
            wa = weights(m.ib2)[idx2[i]];
        }
        int px[4];
        for (int c = 0; c < 3; ++c) px[c] = interp(ep[s][0][c], ep[s][1][c], wc);
        px[3] = interp(ep[s][0][3], ep[s][1][3], wa);
        if (rot) std::swap(px[rot - 1], px[3]);
        for (int c = 0; c < 4; ++c) rgba_out[i * 4 + c] = uint8_t(px[c]);
    }
}

void bc7_encode_block(const uint8_t rgba_in[64], uint8_t block_out[16]) {
    bool solid = true;
    for (int i = 4; i < 64 && solid; ++i) solid = rgba_in[i] == rgba_in[i & 3];
    if (solid) {
        encode_solid(rgba_in, block_out);
        return;
    }
    Block b;
    b.opaque = true;
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 4; ++c) b.px[i][c] = rgba_in[i * 4 + c];
        b.opaque = b.opaque && rgba_in[i * 4 + 3] == 255;
    }

    Enc best;
    if (b.opaque)
        try_modes<3>(b, {6}, 0, best, kRefine);
    else
        try_modes<4>(b, {6}, 0, best, kRefine);
    // Near the early stop a better mode 6 is worth the search: it decides
    // whether the other modes are tried at all.
    if (best.err <= kPolish) polish_mode6(b, best, kPolishPasses);
    if (best.err > kGood) {
        if (b.opaque) {
            float score[64];
            int parts[kParts2 > kParts3 ? kParts2 : kParts3];
            const RowSums<3> rows(b);
            score_partitions<3>(rows, 2, score);
            const int n = best_partitions(score, 64, parts, kParts2);
            for (int i = 0; i < n; ++i) try_modes<3>(b, {1, 3}, parts[i], best, kRefine);
            if (best.err > kTry3) {
                score_partitions<3>(rows, 3, score);
                // Mode 0 may only name the first 16 three-subset partitions:
                // it is tried where the best one is among them, sharing the
                // subsets' start lines with mode 2.
                const int n3 = best_partitions(score, 64, parts, kParts3);
                for (int i = 0; i < n3; ++i) {
                    if (parts[i] < 16)
                        try_modes<3>(b, {0, 2}, parts[i], best, kRefine);
                    else
                        try_modes<3>(b, {2}, parts[i], best, kRefine);
                }
            }
        } else {
            // Rotations move alpha into the colour line; mode 4's finer
            // selectors are only worth trying without one.
            Rotated plain(b, 0);
            try_mode45(plain, 4, 0, best, kRefine);
            try_mode45(plain, 4, 1, best, kRefine);
            try_mode45(plain, 5, 0, best, kRefine);
            for (int rot = 1; rot < kRotations; ++rot) {
                Rotated rotated(b, rot);
                try_mode45(rotated, 5, 0, best, kRefine);
            }
            float score[64];
            int parts[kParts2];
            score_partitions<4>(RowSums<4>(b), 2, score);
            const int n = best_partitions(score, 64, parts, kParts2);
            for (int i = 0; i < n; ++i) try_modes<4>(b, {7}, parts[i], best, kRefine);
        }
    }
    pack(best, block_out);
}

}  // namespace ultra_build
