/*
 * Filters for decoded pictures held in byte vectors: a box filter for RGBA, a two-pass cubic
 * filter for one channel, and a fill that spreads opaque colours into transparent pixels. The
 * resizers return a new buffer and leave their source alone, while bleed works in place. Each
 * compares the length of the pixel vector with the stated size before reading from it; on a
 * mismatch the resizers return zeros and bleed changes nothing. The cubic filter takes its sample
 * positions and weights from make_taps, once per direction.
 */
#include "ultra_build/picture_ops.h"

#include <algorithm>
#include <cmath>

namespace ultra_build {

Img box_resize(const Img& src, uint32_t w, uint32_t h) {
    Img out;
    out.width = w;
    out.height = h;
    if (w == 0 || h == 0) return out;
    // Widened before multiplying, because a product of two 32-bit sides and 4 can pass 32 bits.
    out.rgba.assign(uint64_t(w) * h * 4, 0);
    const uint64_t W = src.width, H = src.height;
    if (W == 0 || H == 0 || src.rgba.size() < W * H * 4) return out;  // nothing to sample; stays black

    // Column spans are the same for every row; work them out once.
    std::vector<uint32_t> xs0(w), xs1(w);
    for (uint32_t x = 0; x < w; ++x) {
        // Output column x covers the source columns from x * W / w up to (x + 1) * W / w, and at
        // least one. Shrinking 5 to 2 gives the spans 0-1 and 2-4; enlarging 2 to 4 reads columns
        // 0, 0, 1, 1.
        uint64_t x0 = uint64_t(x) * W / w;
        uint64_t x1 = std::max<uint64_t>(uint64_t(x + 1) * W / w, x0 + 1);
        xs0[x] = uint32_t(x0);
        xs1[x] = uint32_t(std::min<uint64_t>(x1, W));
    }
    for (uint32_t y = 0; y < h; ++y) {
        uint64_t y0 = uint64_t(y) * H / h;
        uint64_t y1 = std::min<uint64_t>(std::max<uint64_t>(uint64_t(y + 1) * H / h, y0 + 1), H);
        for (uint32_t x = 0; x < w; ++x) {
            uint64_t sum[4] = {0, 0, 0, 0};
            for (uint64_t sy = y0; sy < y1; ++sy) {
                const uint8_t* p = src.rgba.data() + (sy * W + xs0[x]) * 4;
                for (uint32_t sx = xs0[x]; sx < xs1[x]; ++sx, p += 4) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                    sum[3] += p[3];
                }
            }
            // Each span holds at least one row and one column, so n is never zero in the division
            // below.
            const uint64_t n = (y1 - y0) * (xs1[x] - xs0[x]);
            uint8_t* o = out.rgba.data() + (uint64_t(y) * w + x) * 4;
            // Adding n / 2 first rounds to the nearest value: samples 10 and 11 give (21 + 1) / 2
            // = 11.
            for (int c = 0; c < 4; ++c) o[c] = uint8_t((sum[c] + n / 2) / n);
        }
    }
    return out;
}

namespace {

// Catmull-Rom (cubic convolution, a = -0.5).
double cubic_weight(double x) {
    // Expects a distance, so x must not be negative. The weight is 1 at distance 0, falls to 0 at
    // 1, and is slightly negative between 1 and 2: 1.5 gives -0.0625.
    if (x < 1.0) return (1.5 * x - 2.5) * x * x + 1.0;
    if (x < 2.0) return ((-0.5 * x + 2.5) * x - 4.0) * x + 2.0;
    return 0.0;
}

// Taps of one direction: for each output sample, t input indices and weights.
struct Taps {
    uint32_t count = 0;  // taps per output sample
    std::vector<uint32_t> index;
    std::vector<double> weight;
};

// Maps n input samples to m outputs. Shrinking stretches the kernel by s so that no input is
// passed over; enlarging keeps the plain radius of 2. From 4 to 2, s is 2, r is 4 and each output
// has 9 taps; from 4 to 8 each has 5.
Taps make_taps(uint32_t n, uint32_t m) {
    Taps t;
    const double s = double(n) / double(m);
    const double r = s > 1.0 ? 2.0 * s : 2.0;
    const double norm = std::max(s, 1.0);
    t.count = uint32_t(2 * std::ceil(r) + 1);
    t.index.resize(uint64_t(m) * t.count);
    t.weight.resize(uint64_t(m) * t.count);
    for (uint32_t i = 0; i < m; ++i) {
        // Positions are measured at pixel centres. In the 4 to 2 case output 0 is centred at 1.0,
        // the border between inputs 0 and 1, and its first tap is floor(1 - 4) = -3.
        const double c = (i + 0.5) * s;
        const int64_t k0 = int64_t(std::floor(c - r));
        double total = 0.0;
        for (uint32_t j = 0; j < t.count; ++j) {
            const int64_t k = k0 + j;
            const double x = std::fabs((double(k) + 0.5 - c) / norm);
            const double wgt = cubic_weight(x);
            t.weight[uint64_t(i) * t.count + j] = wgt;
            // Taps beyond either end read the edge sample again, so no index leaves the row or
            // column.
            t.index[uint64_t(i) * t.count + j] = uint32_t(std::clamp<int64_t>(k, 0, int64_t(n) - 1));
            total += wgt;
        }
        // Scaling the weights to a sum of one keeps a flat area at its own grey value.
        if (total != 0.0)
            for (uint32_t j = 0; j < t.count; ++j) t.weight[uint64_t(i) * t.count + j] /= total;
    }
    return t;
}

}  // namespace

std::vector<uint8_t> bicubic_resize(const std::vector<uint8_t>& grey, uint32_t width, uint32_t height,
                                    uint32_t new_width, uint32_t new_height) {
    std::vector<uint8_t> out(uint64_t(new_width) * new_height, 0);
    if (out.empty() || width == 0 || height == 0 || grey.size() < uint64_t(width) * height) return out;

    // Horizontal pass keeps full precision for the vertical one.
    const Taps hx = make_taps(width, new_width);
    std::vector<double> mid(uint64_t(new_width) * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = grey.data() + uint64_t(y) * width;
        for (uint32_t x = 0; x < new_width; ++x) {
            double v = 0.0;
            for (uint32_t j = 0; j < hx.count; ++j) {
                const uint64_t k = uint64_t(x) * hx.count + j;
                v += hx.weight[k] * row[hx.index[k]];
            }
            mid[uint64_t(y) * new_width + x] = v;
        }
    }
    const Taps vy = make_taps(height, new_height);
    for (uint32_t y = 0; y < new_height; ++y) {
        for (uint32_t x = 0; x < new_width; ++x) {
            double v = 0.0;
            for (uint32_t j = 0; j < vy.count; ++j) {
                const uint64_t k = uint64_t(y) * vy.count + j;
                v += vy.weight[k] * mid[uint64_t(vy.index[k]) * new_width + x];
            }
            // The negative weights can push v below 0 or above 255 beside a sharp edge, and
            // converting such a double to a byte is undefined, so it is clamped first.
            out[uint64_t(y) * new_width + x] = uint8_t(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
        }
    }
    return out;
}

// Works on a distance map in two sweeps. Each pixel remembers the index of the opaque pixel it was
// reached from, and relax passes that index on together with the distance. Straight and diagonal
// steps both cost 1, which makes the distance a chessboard one.
void bleed(Img& img) {
    const uint32_t W = img.width, H = img.height;
    const uint64_t count = uint64_t(W) * H;
    if (count == 0 || img.rgba.size() < count * 4) return;

    std::vector<uint32_t> dist(count), near(count);
    uint64_t opaque = 0;
    for (uint64_t i = 0; i < count; ++i) {
        if (img.rgba[i * 4 + 3] & 0x80) {
            dist[i] = 0;
            near[i] = uint32_t(i);
            ++opaque;
        } else {
            // A start value far above ordinary distances that still leaves room for the + 1 in
            // relax without wrapping.
            dist[i] = 0x40000000u;
            near[i] = 0;
        }
    }
    // Without opaque pixels there is no colour to spread; without transparent ones there is
    // nothing to fill.
    if (opaque == 0 || opaque == count) return;

    auto relax = [&](uint64_t i, int64_t nx, int64_t ny) {
        if (nx < 0 || ny < 0 || nx >= int64_t(W) || ny >= int64_t(H)) return;
        const uint64_t j = uint64_t(ny) * W + uint64_t(nx);
        if (dist[j] + 1 < dist[i]) {
            dist[i] = dist[j] + 1;
            near[i] = near[j];
        }
    };
    // Rows run downwards and pixels rightwards, so the left and upper neighbours already hold this
    // sweep's distances when they are read. The second sweep mirrors this for the right and lower
    // ones; reversing either loop would break the spread.
    for (int64_t y = 0; y < int64_t(H); ++y)
        for (int64_t x = 0; x < int64_t(W); ++x) {
            const uint64_t i = uint64_t(y) * W + uint64_t(x);
            relax(i, x - 1, y);
            relax(i, x, y - 1);
            relax(i, x - 1, y - 1);
            relax(i, x + 1, y - 1);
        }
    for (int64_t y = int64_t(H) - 1; y >= 0; --y)
        for (int64_t x = int64_t(W) - 1; x >= 0; --x) {
            const uint64_t i = uint64_t(y) * W + uint64_t(x);
            relax(i, x + 1, y);
            relax(i, x, y + 1);
            relax(i, x + 1, y + 1);
            relax(i, x - 1, y + 1);
        }
    // Copying in place is sound because near points at an opaque pixel, and those have distance 0
    // and are skipped as targets.
    for (uint64_t i = 0; i < count; ++i) {
        if (dist[i] == 0) continue;
        const uint64_t s = uint64_t(near[i]) * 4;
        img.rgba[i * 4 + 0] = img.rgba[s + 0];
        img.rgba[i * 4 + 1] = img.rgba[s + 1];
        img.rgba[i * 4 + 2] = img.rgba[s + 2];
    }
}

}  // namespace ultra_build
