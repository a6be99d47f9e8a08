// The curve of a kind-5 track: a clamped uniform cubic B-spline over the
// positions of its keys, with a table of span lengths that maps a normalised
// length into the span holding it. Reset, build, one span's evaluation and the
// position at a normalised length. The basis constants come from the image.
#include "guest/objects/spline_track.h"
#include "runtime/vavodo.h"

using namespace spline_track;

namespace {

const uint32_t kZero = 0x18AC58;
const uint32_t kOne = 0x18AC38;
const uint32_t kC34 = 0x18AC34;
const uint32_t kC50 = 0x18AC50;
const uint32_t kC7C = 0x17057C;
const uint32_t kC80 = 0x170580;
const uint32_t kC84 = 0x170584;
const uint32_t kC88 = 0x170588;
const uint32_t kC8C = 0x17058C;
const uint32_t kC90 = 0x170590;
const uint32_t kC94 = 0x170594;
const uint32_t kC98 = 0x170598;
const uint32_t kC9C = 0x17059C;
const uint32_t kLimit = 0x1705A8;  // normalised lengths above it count as 1.0

double c(uint32_t address) {
    return static_cast<double>(rdf(address));
}

uint32_t control_point(uint32_t keys, int32_t k) {
    return keys + kPathKeyStride * static_cast<uint32_t>(k) + kKeyValue;
}

void write_point(uint32_t out, float x, float y, float z) {
    wrf(out, x);
    wrf(out + 4, y);
    wrf(out + 8, z);
    wrf(out + 12, 1.0f);
}

}  // namespace

// Reset. ecx table; eax = &total, ecx = edx = 0.
void sub_0001BCD0() {
    const uint32_t table = g_ecx;
    wr32(table + kArcCount, 0);
    wr32(table + kArcKeys, 0);
    wr32(table + kArcExtra, 0);
    wr32(table + kArcTotal, 0);
    for (uint32_t k = 0; k < kArcCapacity; k++) {
        wr32(table + kArcLen + 4 * k, 0);
        wrf(table + kArcStart + 4 * k, 1.0f);
    }
    g_eax = table + kArcTotal;
    g_ecx = 0;
    g_edx = 0;
    vavodo_ret();
}

// Build. ecx table; (count, keys, extra); pops 12. Span k's length is the
// distance between control points k and k + 1; span starts are the running
// sums over the total.
void sub_0001BD00() {
    const uint32_t table = g_ecx, keys = vavodo_arg(1), extra = vavodo_arg(2);
    int32_t count = static_cast<int32_t>(vavodo_arg(0));
    // Both arrays hold 32 entries: a longer key table would be written past
    // the record, into whatever the scene arena holds next.
    if (count > kArcCapacity) {
        VAVODO_LOG_ONCE("[CINE] arc-length table: %d control points, 32 used\n", count);
        count = kArcCapacity;
    }
    wr32(table + kArcCount, static_cast<uint32_t>(count));
    wr32(table + kArcKeys, keys);
    wr32(table + kArcExtra, extra);
    wr32(table + kArcTotal, 0);
    for (int32_t k = 0; k < count; k++) {
        wr32(table + kArcLen + 4 * k, 0);
        wrf(table + kArcStart + 4 * k, 1.0f);
    }
    const int32_t n = count >= 4 ? count - 4 : count - 1;
    for (int32_t k = 0; k <= n; k++) {
        const uint32_t p = control_point(keys, k), q = control_point(keys, k + 1);
        const double dx = c(q) - c(p), dy = c(q + 4) - c(p + 4), dz = c(q + 8) - c(p + 8);
        const double length = std::sqrt(dx * dx + (dy * dy + dz * dz));
        wrf(table + kArcLen + 4 * k, vavodo_f32(length));
        wrf(table + kArcTotal, vavodo_f32(c(table + kArcTotal) + length));
    }
    double acc = c(kZero);
    for (int32_t m = 0; m <= n; m++) {
        wrf(table + kArcStart + 4 * m, vavodo_f32(acc / c(table + kArcTotal)));
        acc += c(table + kArcLen + 4 * m);
    }
    vavodo_ret(12);
}

// Span evaluation. ecx table; (out, t, s); eax = out; pops 12. Weights in
// double, each kept as a float; the end spans use the mirrored basis in
// r = ONE - s, with r^3 rounded before C8C scales it.
void sub_0001BE30() {
    const uint32_t table = g_ecx, out = vavodo_arg(0);
    const int32_t t = static_cast<int32_t>(vavodo_arg(1));
    const double s = vavodo_argf(2);
    const int32_t count = static_cast<int32_t>(rd32(table + kArcCount));
    const double one = c(kOne), c34 = c(kC34);
    double w[4];
    auto cube = [](double d) { return d * d * d; };
    enum { kSpan0, kSpan1, kInterior, kSecondToLast, kLast } basis = kInterior;
    if (t == 1) basis = kSpan1;
    else if (t == 0) basis = kSpan0;
    else if (t >= 2 && t < count - 5) basis = kInterior;
    else if (t == count - 5) basis = kSecondToLast;
    else if (t == count - 4) basis = kLast;
    const double m = one - s, r = one - s, r3 = cube(r);
    switch (basis) {
    case kSpan0:
        w[0] = cube(m);
        w[1] = c(kC50) * s + (c(kC9C) * cube(s) - c(kC98) * (s * s));
        w[2] = s * (s * (c(kC90) - c(kC94) * s));
        w[3] = c(kC8C) * cube(s);
        break;
    case kSpan1:
        w[0] = c(kC80) * cube(m);
        w[1] = c(kC88) + (c(kC80) * s + (c(kC88) * cube(s) - c(kC84) * (s * s)));
        w[2] = c(kC8C) + s * (c34 + s * (c34 - c34 * s));
        w[3] = c(kC8C) * cube(s);
        break;
    case kInterior:
        w[0] = c(kC8C) * cube(m);
        w[1] = c(kC7C) + (c34 * cube(s) - s * s);
        w[2] = c(kC8C) + s * (c34 + s * (c34 - c34 * s));
        w[3] = c(kC8C) * cube(s);
        break;
    case kSecondToLast:
        w[0] = c(kC8C) * vavodo_f32(r3);
        w[1] = c(kC8C) + r * (c34 + r * (c34 - c34 * r));
        w[2] = c(kC88) + (c(kC80) * r + (c(kC88) * r3 - c(kC84) * (r * r)));
        w[3] = c(kC80) * cube(one - r);
        break;
    case kLast:
        w[0] = c(kC8C) * vavodo_f32(r3);
        w[1] = (c(kC90) - c(kC94) * r) * r * r;
        w[2] = c(kC50) * r + (c(kC9C) * r3 - c(kC98) * (r * r));
        w[3] = cube(one - r);
        break;
    }
    for (double& weight : w) weight = vavodo_f32(weight);
    const uint32_t keys = rd32(table + kArcKeys);
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < 4; i++) {
        const uint32_t p = control_point(keys, t + i);
        for (int j = 0; j < 3; j++) sum[j] = i == 0 ? w[0] * c(p + 4 * j) : sum[j] + w[i] * c(p + 4 * j);
    }
    write_point(out, vavodo_f32(sum[0]), vavodo_f32(sum[1]), vavodo_f32(sum[2]));
    g_eax = out;
    vavodo_ret(12);
}

// Position at a normalised length. ecx table; (out, u); eax = out; pops 8.
// u is mapped linearly into the span whose [start, next start] holds it;
// tables of 5 or fewer points, and lengths no span holds, give key 0.
void sub_0001C330() {
    const uint32_t table = g_ecx, out = vavodo_arg(0);
    float u = vavodo_argf(1);
    const int32_t count = static_cast<int32_t>(rd32(table + kArcCount));
    const uint32_t first = control_point(rd32(table + kArcKeys), 0);
    if (count > 5) {
        if (u > rdf(kLimit)) u = 1.0f;
        float prev = 0.0f;
        for (int32_t j = 0; j <= count - 4; j++) {
            float m = rdf(table + kArcStart + 4 * static_cast<uint32_t>(j + 1));
            if (m > rdf(kLimit)) m = rdf(kOne);
            if (prev < u && u <= m) {
                const float s = vavodo_f32((double{u} - double{prev}) / (double{m} - double{prev}));
                g_ecx = table;
                vavodo_call_args(sub_0001BE30, 0x0001C331, {out, static_cast<uint32_t>(j), vavodo_bits(s)});
                g_eax = out;
                vavodo_ret(8);
                return;
            }
            prev = m;
        }
    }
    write_point(out, rdf(first), rdf(first + 4), rdf(first + 8));
    g_eax = out;
    vavodo_ret(8);
}

// Filler bytes before the query fall into it.
void sub_0001C328() {
    vavodo_jump(sub_0001C330);
}
