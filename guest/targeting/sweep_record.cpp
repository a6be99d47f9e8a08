// The sweep record's set-ups: initialise, an axis-aligned box from its six
// bounds or round eight points, and the bounds and radii refreshed from the
// corners. Bounds follow the points in order: the first starts both ends
// and only a strictly smaller or greater value replaces them, so a NaN in
// the first stays and a later NaN is ignored.
#include <cmath>
#include <cstring>

#include "guest/targeting/sweep_record.h"

using namespace sweep;

namespace {

constexpr uint32_t kOne = 0x3F800000;

void vector(uint32_t at, uint32_t x, uint32_t y, uint32_t z) {
    wr32(at, x), wr32(at + 4, y), wr32(at + 8, z), wr32(at + 12, kOne);
}

// Per axis the bounds over eight points `stride` bytes apart.
struct Bounds {
    float min[3], max[3];
};
Bounds bounds_of(uint32_t points, uint32_t stride) {
    Bounds b;
    for (uint32_t axis = 0; axis < 3; axis++) b.min[axis] = b.max[axis] = rdf(points + 4 * axis);
    for (uint32_t i = 1; i < kCornerCount; i++)
        for (uint32_t axis = 0; axis < 3; axis++) {
            const float v = rdf(points + stride * i + 4 * axis);
            if (v < b.min[axis]) b.min[axis] = v;
            if (v > b.max[axis]) b.max[axis] = v;
        }
    return b;
}

uint32_t word(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// The axis-aligned box with lo and hi per axis as given; answers hz.
float set_box(uint32_t record, const uint32_t lo[3], const uint32_t hi[3]) {
    const double k = rdf(kHalf);
    double f_lo[3], f_hi[3];
    for (uint32_t axis = 0; axis < 3; axis++) {
        float a, b;
        std::memcpy(&a, &lo[axis], 4);
        std::memcpy(&b, &hi[axis], 4);
        f_lo[axis] = a, f_hi[axis] = b;
        wrf(record + kCentre + 4 * axis, vavodo_f32(k * (f_lo[axis] + f_hi[axis])));
    }
    wr32(record + kCentre + 12, kOne);
    for (uint32_t i = 0; i < kCornerCount; i++) {
        uint32_t c[3];
        for (uint32_t axis = 0; axis < 3; axis++) c[axis] = takes_max(i, axis) ? hi[axis] : lo[axis];
        vector(corner(record, static_cast<int32_t>(i)), c[0], c[1], c[2]);
    }
    const double hx = k * (f_hi[0] - f_lo[0]), hy = k * (f_hi[1] - f_lo[1]);
    const float hz = vavodo_f32(k * (f_hi[2] - f_lo[2]));
    wrf(record + kFlatRadius, vavodo_f32(std::sqrt(hx * hx + hy * hy)));
    wrf(record + kRadius, vavodo_f32(std::sqrt(static_cast<double>(hz) * hz + hx * hx + hy * hy)));
    vector(record + kMin, lo[0], lo[1], lo[2]);
    vector(record + kMax, hi[0], hi[1], hi[2]);
    return hz;
}

}  // namespace

// Initialise (record): normals (0, 0, 0, 1.0), distances 0, corners,
// centre and bounds (0, 0, 0, 1.0), radii 0.
void sub_0006AEE0() {
    const uint32_t record = g_ecx;
    for (uint32_t k = 0; k < kFaces; k++) {
        vector(normal(record, k), 0, 0, 0);
        wr32(distance(record, k), 0);
    }
    for (uint32_t at = record + kCorners; at <= record + kMax; at += 16) vector(at, 0, 0, 0);
    wr32(record + kRadius, 0);
    wr32(record + kFlatRadius, 0);
    g_eax = record;
    g_ecx = record + kDistances;
    g_edx = 0;
    vavodo_ret();
}

// Box (record; x0, x1, y0, y1, z0, z1): the first of each pair is the
// minimum as passed, unsorted.
void sub_0006A1F0() {
    const uint32_t record = g_ecx;
    const uint32_t lo[3] = {vavodo_arg(0), vavodo_arg(2), vavodo_arg(4)};
    const uint32_t hi[3] = {vavodo_arg(1), vavodo_arg(3), vavodo_arg(5)};
    const float hz = set_box(record, lo, hi);
    g_eax = kOne;
    g_ecx = word(hz);
    g_edx = hi[2];
    vavodo_ret(24);
}

// Box round eight 16-byte points (record; points).
void sub_0006A3F0() {
    const uint32_t record = g_ecx;
    const Bounds b = bounds_of(vavodo_arg(0), 16);
    const uint32_t lo[3] = {word(b.min[0]), word(b.min[1]), word(b.min[2])};
    const uint32_t hi[3] = {word(b.max[0]), word(b.max[1]), word(b.max[2])};
    set_box(record, lo, hi);
    g_eax = kOne;
    g_ecx = record;
    g_edx = hi[1];
    vavodo_ret(4);
}

// Refresh (record): bounds and radii from the corners, in single precision
// after the half extents; the centre, normals and distances left.
void sub_0006A9D0() {
    const uint32_t record = g_ecx;
    const Bounds b = bounds_of(record + kCorners, 16);
    vector(record + kMin, word(b.min[0]), word(b.min[1]), word(b.min[2]));
    vector(record + kMax, word(b.max[0]), word(b.max[1]), word(b.max[2]));
    const double k = rdf(kHalf);
    float h[3];
    for (uint32_t axis = 0; axis < 3; axis++)
        h[axis] = vavodo_f32(k * (static_cast<double>(b.max[axis]) - b.min[axis]));
    const float flat = h[0] * h[0] + h[1] * h[1];
    wrf(record + kFlatRadius, std::sqrt(flat));
    wrf(record + kRadius, std::sqrt(flat + h[2] * h[2]));
    g_eax = g_ecx = g_esp - 16;
    g_edx = record;
    vavodo_ret();
}
void sub_0006A9CE() { vavodo_jump(sub_0006A9D0); }  // two bytes that do nothing
