// One span of the game's clamped uniform cubic B-spline: the kind-5 tracks
// and the camera paths evaluate their curves with the same code. The spans
// at both ends use the basis of fourfold end knots (exact from 7 control
// points on); the basis constants are read from the image at every use.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace clamped_spline {

constexpr uint32_t kOne = 0x18AC38;
constexpr uint32_t kC34 = 0x18AC34;
constexpr uint32_t kC50 = 0x18AC50;
constexpr uint32_t kC7C = 0x17057C;
constexpr uint32_t kC80 = 0x170580;
constexpr uint32_t kC84 = 0x170584;
constexpr uint32_t kC88 = 0x170588;
constexpr uint32_t kC8C = 0x17058C;
constexpr uint32_t kC90 = 0x170590;
constexpr uint32_t kC94 = 0x170594;
constexpr uint32_t kC98 = 0x170598;
constexpr uint32_t kC9C = 0x17059C;

// out = span t of the curve over `count` control points at local s: the
// points are (x, y, z) floats at `points` + stride * k. Weights in double,
// each kept as a float; the end spans use the mirrored basis in r = ONE - s,
// with r^3 rounded before C8C scales it; each sum rounded once; w = 1.0.
inline void span_point(uint32_t out, uint32_t points, uint32_t stride, int32_t t, int32_t count, double s) {
    auto c = [](uint32_t address) { return static_cast<double>(rdf(address)); };
    auto cube = [](double d) { return d * d * d; };
    enum { kSpan0, kSpan1, kInterior, kSecondToLast, kLast } basis = kInterior;
    if (t == 1) basis = kSpan1;
    else if (t == 0) basis = kSpan0;
    else if (t >= 2 && t < count - 5) basis = kInterior;
    else if (t == count - 5) basis = kSecondToLast;
    else if (t == count - 4) basis = kLast;
    const double one = c(kOne), c34 = c(kC34);
    const double m = one - s, r = one - s, r3 = cube(r);
    double w[4];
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
    double sum[3] = {0, 0, 0};
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t p = points + stride * static_cast<uint32_t>(t + static_cast<int32_t>(i));
        for (uint32_t j = 0; j < 3; j++) sum[j] = i == 0 ? w[0] * c(p + 4 * j) : sum[j] + w[i] * c(p + 4 * j);
    }
    for (uint32_t j = 0; j < 3; j++) wrf(out + 4 * j, vavodo_f32(sum[j]));
    wrf(out + 12, 1.0f);
}

}  // namespace clamped_spline
