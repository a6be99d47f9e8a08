// The clamped uniform cubic B-spline computed from its knots (Cox-de Boor),
// for the tests of the game's curves (the kind-5 tracks, the camera paths),
// and the image's basis constants at the values that spline implies.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/image_planter.h"

namespace vavodo_test {

// The basis function i of `degree` at x over `knots`.
inline double bspline_basis(int i, int degree, double x, const std::vector<double>& knots) {
    if (degree == 0) return knots[i] <= x && x < knots[i + 1] ? 1.0 : 0.0;
    double a = 0, b = 0;
    const double da = knots[i + degree] - knots[i], db = knots[i + degree + 1] - knots[i + 1];
    if (da > 0) a = (x - knots[i]) / da * bspline_basis(i, degree - 1, x, knots);
    if (db > 0) b = (knots[i + degree + 1] - x) / db * bspline_basis(i + 1, degree - 1, x, knots);
    return a + b;
}

// The point at x in [0, n - 3] of the curve over the n control points p
// (x, y, z used; w of the answer 1.0): knots 0, 0, 0, 0, 1, ..., n - 4,
// n - 3, n - 3, n - 3, n - 3. The end x = n - 3 is taken just inside.
template <class Point>
Point clamped_bspline_point(const std::vector<Point>& p, double x) {
    const int n = static_cast<int>(p.size());
    std::vector<double> knots(4, 0.0);
    for (int i = 1; i <= n - 4; i++) knots.push_back(i);
    for (int i = 0; i < 4; i++) knots.push_back(n - 3);
    x = std::min(x, double(n - 3) - 1e-12);
    double sum[3] = {0, 0, 0};
    for (int i = 0; i < n; i++) {
        const double w = bspline_basis(i, 3, x, knots);
        sum[0] += w * p[i].x;
        sum[1] += w * p[i].y;
        sum[2] += w * p[i].z;
    }
    return {float(sum[0]), float(sum[1]), float(sum[2]), 1.0f};
}

// The twelve basis constants of the game's span evaluation, each at its
// image value: a test comparing a curve with the spline above needs them so.
inline void plant_natural_spline_basis() {
    ImagePlanter::natural()
        .f32(0x0018AC38, 1.0f)
        .f32(0x0018AC34, 0.5f)
        .f32(0x0018AC50, 3.0f)
        .f32(0x0017057C, 2.0f / 3)
        .f32(0x00170580, 0.25f)
        .f32(0x00170584, 1.25f)
        .f32(0x00170588, 7.0f / 12)
        .f32(0x0017058C, 1.0f / 6)
        .f32(0x00170590, 1.5f)
        .f32(0x00170594, 11.0f / 12)
        .f32(0x00170598, 4.5f)
        .f32(0x0017059C, 1.75f);
}

}  // namespace vavodo_test
