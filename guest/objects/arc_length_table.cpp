// The curve of a kind-5 track: a clamped uniform cubic B-spline over the
// positions of its keys, with a table of span lengths that maps a normalised
// length into the span holding it. Reset, build, one span's evaluation and the
// position at a normalised length.
#include "guest/objects/clamped_spline.h"
#include "guest/objects/spline_track.h"
#include "runtime/vavodo.h"

using namespace spline_track;

namespace {

const uint32_t kZero = 0x18AC58;
const uint32_t kOne = 0x18AC38;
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

// Span evaluation. ecx table; (out, t, s); eax = out; pops 12.
void sub_0001BE30() {
    const uint32_t table = g_ecx, out = vavodo_arg(0);
    const int32_t t = static_cast<int32_t>(vavodo_arg(1));
    const int32_t count = static_cast<int32_t>(rd32(table + kArcCount));
    clamped_spline::span_point(out, control_point(rd32(table + kArcKeys), 0), kPathKeyStride, t, count,
                               vavodo_argf(2));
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
