// The block transform as its formula gives it, in double: the N real values
// folded into N/2 complex points, each rotated by scale e^(i(a1 + k a3)), an
// N/2-point DFT, and the points rotated back from both ends.
#pragma once

#include <complex>
#include <numbers>
#include <vector>

namespace vavodo_test {

inline std::vector<double> block_transform_reference(const std::vector<float>& x, double scale, double a1, double a3) {
    using Point = std::complex<double>;
    const size_t N = x.size(), H = N / 2;
    std::vector<Point> z(H), Z(H), turn(H);
    for (size_t k = 0; k < H; k++) {
        z[k] = Point(x[2 * k], x[N - 1 - 2 * k]) * scale * std::polar(1.0, a1 + static_cast<double>(k) * a3);
        turn[k] = std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(H));
    }
    for (size_t m = 0; m < H; m++)
        for (size_t n = 0; n < H; n++) Z[m] += z[n] * turn[(n * m) % H];
    std::vector<double> y(N);
    for (size_t l = 0; l < N / 4; l++) {
        const size_t j = 2 * l, b = N - 1 - 2 * l;
        const Point front = Z[l] * std::polar(1.0, static_cast<double>(l) * a3);
        const Point back = Z[H - 1 - l] * std::polar(1.0, -static_cast<double>(l + 1) * a3);
        y[j] = front.real();
        y[b] = -front.imag();
        y[j + 1] = back.real();
        y[b - 1] = back.imag();
    }
    return y;
}

}  // namespace vavodo_test
