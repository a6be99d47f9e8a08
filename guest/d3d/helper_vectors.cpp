// The helper library's vector and matrix routines. The game's cameras,
// animation and collision consume their results, so every product and
// partial sum rounds where the guest's did: lane-wise work in single
// precision (plain float arithmetic), the reciprocals in double.
#include <cmath>

#include "guest/d3d/d3d_device.h"

namespace {

constexpr uint32_t kToleranceLow = 0x001850F4, kToleranceHigh = 0x0017AFE4;
constexpr uint32_t kZeroThreshold = 0x001850F8, kUnit = 0x0018AC38;

// The tolerance test: a - b within the image's bounds (NaN never is).
bool within_tolerance(float a, float b) {
    const double d = static_cast<double>(a) - b;
    return d >= static_cast<double>(rdf(kToleranceLow)) && d <= static_cast<double>(rdf(kToleranceHigh));
}

bool at_or_below_threshold(float q) {
    const float threshold = rdf(kZeroThreshold);
    return std::isnan(q) || std::isnan(threshold) || q <= threshold;
}

float squared_length2(uint32_t v) {
    const float x = rdf(v), y = rdf(v + 4);
    return y * y + x * x;
}

float squared_length3(uint32_t v) {
    const float x = rdf(v), y = rdf(v + 4), z = rdf(v + 8);
    return z * z + (y * y + x * x);
}

// out = in / s: the first two components through the rounded reciprocal in
// single, the third through the unrounded one in double.
void divide_into(uint32_t out, uint32_t in, float s) {
    const double r = 1.0 / static_cast<double>(s);
    const float rf = vavodo_f32(r);
    const float x = rf * rdf(in), y = rf * rdf(in + 4);
    const float z = vavodo_f32(r * rdf(in + 8));
    wrf(out, x);
    wrf(out + 4, y);
    wrf(out + 8, z);
}

void scale_by_reciprocal(uint32_t v, float s) {
    const double r = 1.0 / static_cast<double>(s);
    for (uint32_t i = 0; i < 3; i++) wrf(v + 4 * i, vavodo_f32(rdf(v + 4 * i) * r));
}

float element(uint32_t matrix, int row, int column) { return rdf(matrix + 16 * row + 4 * column); }

}  // namespace

// ecx v; (s): v /= s; eax = v; pops 4.
void sub_000FEF74() {
    const uint32_t v = g_ecx;
    scale_by_reciprocal(v, vavodo_argf(0));
    g_eax = v;
    vavodo_ret(4);
}

// ecx in; (out, s): out = in / s; eax = out; pops 8.
void sub_000FEF93() {
    const uint32_t out = vavodo_arg(0);
    divide_into(out, g_ecx, vavodo_argf(1));
    g_eax = out;
    vavodo_ret(8);
}

// (in): the squared length of a 2D vector on the x87 stack; pops 4.
void sub_000FEFBB() {
    vavodo_fpush(squared_length2(vavodo_arg(0)));
    vavodo_ret(4);
}

// (in): the squared length of a 3D vector on the x87 stack; pops 4.
void sub_000FEFE1() {
    vavodo_fpush(squared_length3(vavodo_arg(0)));
    vavodo_ret(4);
}

// (a, b): eax = 1 when a - b lies within the tolerance; pops 8.
void sub_000FF013() {
    g_eax = within_tolerance(vavodo_argf(0), vavodo_argf(1)) ? 1 : 0;
    vavodo_ret(8);
}

// (out, in): normalises a 2D vector; eax = out; pops 8.
void sub_000FF043() {
    const uint32_t out = vavodo_arg(0), in = vavodo_arg(1);
    const float q = squared_length2(in);
    if (within_tolerance(q, 1.0f)) {
        if (out != in) {
            const uint32_t x = rd32(in), y = rd32(in + 4);
            wr32(out, x);
            wr32(out + 4, y);
        }
    } else if (at_or_below_threshold(q)) {
        wrf(out, 0.0f);
        wrf(out + 4, 0.0f);
    } else {
        const double k = static_cast<double>(rdf(kUnit)) / std::sqrt(static_cast<double>(q));
        const float x = vavodo_f32(rdf(in) * k), y = vavodo_f32(rdf(in + 4) * k);
        wrf(out, x);
        wrf(out + 4, y);
    }
    g_eax = out;
    vavodo_ret(8);
}

// (out, in): normalises a 3D vector; eax = out; pops 8.
void sub_000FF0C2() {
    const uint32_t out = vavodo_arg(0), in = vavodo_arg(1);
    const float q = squared_length3(in);
    if (within_tolerance(q, 1.0f)) {
        if (out != in) {
            const uint32_t x = rd32(in), y = rd32(in + 4), z = rd32(in + 8);
            wr32(out, x);
            wr32(out + 4, y);
            wr32(out + 8, z);
        }
    } else if (at_or_below_threshold(q)) {
        for (uint32_t i = 0; i < 3; i++) wrf(out + 4 * i, 0.0f);
    } else {
        divide_into(out, in, std::sqrt(q));
    }
    g_eax = out;
    vavodo_ret(8);
}

// (out, in, m): transforms a point with the perspective divide, unless the
// fourth lane is within the tolerance of 1; eax = out; pops 12.
void sub_000FF13D_gen() {
    const uint32_t out = vavodo_arg(0), in = vavodo_arg(1), m = vavodo_arg(2);
    const float x = rdf(in), y = rdf(in + 4), z = rdf(in + 8);
    float t[4];
    for (int c = 0; c < 4; c++)
        t[c] = ((element(m, 3, c) + x * element(m, 0, c)) + y * element(m, 1, c)) + z * element(m, 2, c);
    for (int c = 0; c < 3; c++) wrf(out + 4 * c, t[c]);
    if (!within_tolerance(t[3], 1.0f)) scale_by_reciprocal(out, t[3]);
    g_eax = out;
    vavodo_ret(12);
}

// (out, in, m): transforms a normal (no translation); eax = out; pops 12.
void sub_000FF1BB() {
    const uint32_t out = vavodo_arg(0), in = vavodo_arg(1), m = vavodo_arg(2);
    const float x = rdf(in), y = rdf(in + 4), z = rdf(in + 8);
    float t[3];
    for (int c = 0; c < 3; c++) t[c] = (x * element(m, 0, c) + y * element(m, 1, c)) + z * element(m, 2, c);
    for (int c = 0; c < 3; c++) wrf(out + 4 * c, t[c]);
    g_eax = out;
    vavodo_ret(12);
}

// (out, in, m): transforms a 4D vector; eax = out; pops 12.
void sub_000FF200() {
    const uint32_t out = vavodo_arg(0), in = vavodo_arg(1), m = vavodo_arg(2);
    const float x = rdf(in), y = rdf(in + 4), z = rdf(in + 8), w = rdf(in + 12);
    float t[4];
    for (int c = 0; c < 4; c++)
        t[c] = ((x * element(m, 0, c) + y * element(m, 1, c)) + z * element(m, 2, c)) + w * element(m, 3, c);
    for (int c = 0; c < 4; c++) wrf(out + 4 * c, t[c]);
    g_eax = out;
    vavodo_ret(12);
}

// (out, a, b): out = a x b, all 16 results before any store; eax = out; pops 12.
void sub_000FF246() {
    const uint32_t out = vavodo_arg(0), a = vavodo_arg(1), b = vavodo_arg(2);
    float r[16];
    for (int i = 0; i < 4; i++)
        for (int c = 0; c < 4; c++)
            r[4 * i + c] = ((element(a, i, 0) * element(b, 0, c) + element(a, i, 1) * element(b, 1, c)) +
                            element(a, i, 2) * element(b, 2, c)) +
                           element(a, i, 3) * element(b, 3, c);
    for (int k = 0; k < 16; k++) wrf(out + 4 * k, r[k]);
    g_eax = out;
    vavodo_ret(12);
}

// (out, in): out = in transposed, all of in read first; eax = out; pops 8.
void sub_000FF344() {
    const uint32_t out = vavodo_arg(0), in = vavodo_arg(1);
    uint32_t words[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) words[4 * i + j] = rd32(in + 16 * j + 4 * i);
    for (int k = 0; k < 16; k++) wr32(out + 4 * k, words[k]);
    g_eax = out;
    vavodo_ret(8);
}
