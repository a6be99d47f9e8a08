// The colours a combiner shader should produce, computed from the card's
// behaviour where the software pipeline has no counterpart (header only):
// texture registers 8 to 11 per pixel, including dot-product stages and
// depth surfaces read as textures, then the software combiner on those
// registers (handed to it as pass-through stages), then the alpha test.
#pragma once
#ifndef _WIN32
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gpu/hwps.h"
#include "support/shader_diff.h"

namespace combiner_reference {

using vavodo_test::CombinerCase;
using vavodo_test::CombinerTexture;

inline constexpr uint32_t kDepthMax = 0xFFFFFFu;

struct Rgba {
    float v[4] = {0, 0, 0, 0};
};

inline int wrapped(int i, uint32_t size, uint32_t mode) {
    const int n = static_cast<int>(size);
    if (mode == 1) return ((i % n) + n) % n;
    if (mode == 2) {
        const int m = ((i % (2 * n)) + 2 * n) % (2 * n);
        return m < n ? m : 2 * n - 1 - m;
    }
    return std::clamp(i, 0, n - 1);
}

inline Rgba colour_of(uint32_t argb) {
    return {{static_cast<float>((argb >> 16) & 255) / 255.0f, static_cast<float>((argb >> 8) & 255) / 255.0f,
             static_cast<float>(argb & 255) / 255.0f, static_cast<float>(argb >> 24) / 255.0f}};
}

// Distance from x to the nearest integer.
inline double edge_distance(double x) { return std::fabs(x - std::round(x)); }

// The sample at normalised (u, v): the texel under it, or with bilinear
// filtering the blend of the four around it. `margin` takes the smaller
// distance of a point sample to a texel edge.
inline Rgba sample(const CombinerTexture& t, double u, double v, double* margin) {
    double x = u * t.width, y = v * t.height;
    auto texel = [&](double tx, double ty) {
        const int i = wrapped(static_cast<int>(std::floor(tx)), t.width, t.wrap_u);
        const int j = wrapped(static_cast<int>(std::floor(ty)), t.height, t.wrap_v);
        return colour_of(t.texels[static_cast<size_t>(j) * t.width + static_cast<size_t>(i)]);
    };
    if (!t.bilinear) {
        *margin = std::min({*margin, edge_distance(x), edge_distance(y)});
        return texel(x, y);
    }
    x -= 0.5;
    y -= 0.5;
    const double x0 = std::floor(x), y0 = std::floor(y), fx = x - x0, fy = y - y0;
    const Rgba a = texel(x0, y0), b = texel(x0 + 1, y0), c = texel(x0, y0 + 1), d = texel(x0 + 1, y0 + 1);
    Rgba out;
    for (int k = 0; k < 4; k++)
        out.v[k] = static_cast<float>((a.v[k] * (1 - fx) + b.v[k] * fx) * (1 - fy) + (c.v[k] * (1 - fx) + d.v[k] * fx) * fy);
    return out;
}

// A depth surface read as a texture: the texel under uv (clamped), its
// 24-bit depth's middle byte as red, low byte as green, high byte as alpha.
inline Rgba depth_texel(const CombinerTexture& t, double u, double v) {
    const int i = std::clamp(static_cast<int>(std::floor(u * t.width)), 0, static_cast<int>(t.width) - 1);
    const int j = std::clamp(static_cast<int>(std::floor(v * t.height)), 0, static_cast<int>(t.height) - 1);
    const uint32_t z = t.texels[static_cast<size_t>(j) * t.width + static_cast<size_t>(i)] & kDepthMax;
    return {{static_cast<float>((z >> 8) & 255) / 255.0f, static_cast<float>(z & 255) / 255.0f, 0.0f,
             static_cast<float>(z >> 16) / 255.0f}};
}

// The normal a dot-product stage reads from an earlier stage's colour:
// as it is (mapping 0), as signed bytes (3), or expanded from [0, 1] to
// [-1, 1] (any other mapping).
inline std::array<double, 3> normal_of(const Rgba& c, int32_t mapping) {
    std::array<double, 3> n;
    for (int k = 0; k < 3; k++) {
        const double x = c.v[k];
        if (mapping == 0) {
            n[k] = x;
        } else if (mapping == 3) {
            const double b = std::round(x * 255.0);
            n[k] = (b > 127.5 ? b - 256.0 : b) / 127.0;
        } else {
            n[k] = x * 2.0 - 1.0;
        }
    }
    return n;
}

inline double dot3(const float* t, const std::array<double, 3>& n) { return t[0] * n[0] + t[1] * n[1] + t[2] * n[2]; }

// Texture registers 8 to 11 of one pixel.
inline std::array<Rgba, 4> texture_registers(const CombinerCase& c, const float* px, double* margin) {
    const ps_key& k = c.key;
    std::array<Rgba, 4> r{};
    auto used = [&](int t) { return (k.sflags[t] & PSF_USED) != 0; };
    auto bound = [&](int t) { return (k.sflags[t] & PSF_BOUND) != 0; };
    const Rgba opaque_black{{0, 0, 0, 1}};
    auto stage = [&](int t) {
        const float* tc = px + 9 + 4 * t;
        const int32_t mode = k.smode[t], flags = k.sflags[t];
        if (mode == 0) return Rgba{};
        if (mode == 4) {
            Rgba out;
            for (int q = 0; q < 4; q++) out.v[q] = std::clamp(tc[q], 0.0f, 1.0f);
            return out;
        }
        if (!bound(t)) return opaque_black;
        double u = tc[0], v = tc[1];
        if (mode == 1 && tc[3] != 0.0f && tc[3] != 1.0f) {
            u /= tc[3];
            v /= tc[3];
        }
        if (!(flags & PSF_NORMALISED)) {
            u /= c.tex[t].width;
            v /= c.tex[t].height;
        }
        return (flags & PSF_DEPTH) ? depth_texel(c.tex[t], u, v) : sample(c.tex[t], u, v, margin);
    };
    double dp1 = 0, dp2 = 0;
    if (used(0)) r[0] = stage(0);
    if (k.smode[1] == 17)
        dp1 = dot3(px + 13, normal_of(r[0], k.sdot[1]));
    else if (used(1))
        r[1] = stage(1);
    const Rgba& n2 = k.sinp[2] ? r[1] : r[0];
    if (k.smode[2] == 9)
        r[2] = bound(2) ? sample(c.tex[2], dp1, dot3(px + 17, normal_of(n2, k.sdot[2])), margin) : opaque_black;
    else if (k.smode[2] == 17)
        dp2 = dot3(px + 17, normal_of(n2, k.sdot[2]));
    else if (used(2))
        r[2] = stage(2);
    if (k.smode[3] == 9) {
        const Rgba& n3 = k.sinp[3] == 2 ? r[2] : k.sinp[3] == 1 ? r[1] : r[0];
        r[3] = bound(3) ? sample(c.tex[3], dp2, dot3(px + 21, normal_of(n3, k.sdot[3])), margin) : opaque_black;
    } else if (used(3)) {
        r[3] = stage(3);
    }
    return r;
}

// Whether the alpha test keeps a pixel of alpha byte a8.
inline bool alpha_kept(int32_t func, int a8, int32_t ref) {
    switch (func & 15) {
    case 0: return false;
    case 1: return a8 < ref;
    case 2: return a8 == ref;
    case 3: return a8 <= ref;
    case 4: return a8 > ref;
    case 5: return a8 != ref;
    case 6: return a8 >= ref;
    default: return true;
    }
}

// The reference colours of a case (-1 for a discarded pixel, NaN where the
// alpha test's byte is too close to a rounding step to say).
inline void reference_colours(const CombinerCase& c, std::vector<float>* out) {
    CombinerCase pass = c;
    for (int t = 0; t < 4; t++) {
        pass.key.smode[t] = 4;
        pass.key.sflags[t] = PSF_USED | (c.key.sflags[t] & PSF_BOUND);
    }
    for (auto& px : pass.pixels) {
        double margin = 1.0;
        const std::array<Rgba, 4> r = texture_registers(c, px.data(), &margin);
        for (int t = 0; t < 4; t++)
            for (int q = 0; q < 4; q++) px[9 + 4 * t + q] = r[t].v[q];
    }
    vavodo_test::combiner_cpu_colours(pass, out);
    if (!c.key.atest_on) return;
    for (size_t n = 0; n < c.pixels.size(); n++) {
        float* o = &(*out)[4 * n];
        const double a = std::clamp(o[3], 0.0f, 1.0f) * 255.0 + 0.5;
        if (edge_distance(a) < 0.01) {
            for (int q = 0; q < 4; q++) o[q] = std::numeric_limits<float>::quiet_NaN();
        } else if (!alpha_kept(c.alpha_func, static_cast<int>(a), c.alpha_ref)) {
            for (int q = 0; q < 4; q++) o[q] = -1.0f;
        }
    }
}

}  // namespace combiner_reference
#endif
