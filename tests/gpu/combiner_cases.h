// Combiner cases the shader tests share (header only): random textures,
// depth surfaces and pixels whose point samples keep clear of texel edges.
#pragma once
#ifndef _WIN32
#include <array>
#include <cstdint>
#include <random>

#include "combiner_reference.h"
#include "support/shader_diff.h"

namespace combiner_cases {

using combiner_reference::kDepthMax;
using vavodo_test::CombinerCase;
using vavodo_test::CombinerTexture;

inline constexpr double kEdgeMargin = 0.02;  // in texels, for point sampling

// Combiners that show register `reg`: no general stage, the final combiner
// passing its colour and alpha through.
inline void show(int32_t reg, ps_key* k) {
    k->misc[3] = 1;
    k->fin0[3] = reg;
    k->fin1[2] = reg | 16;
    k->fin1[3] = 1;
}

inline CombinerTexture random_texture(std::mt19937& rng, bool depth) {
    CombinerTexture t;
    t.width = 1u << (1 + rng() % 3);
    t.height = 1u << (1 + rng() % 3);
    t.texels.resize(t.width * t.height);
    // Depths include odd values above 2^23, where a float has no bit below the unit.
    for (uint32_t& x : t.texels) x = depth ? (rng() & kDepthMax) | (rng() % 2 ? 0x800001u : 0u) : static_cast<uint32_t>(rng());
    t.wrap_u = 1 + rng() % 3;
    t.wrap_v = 1 + rng() % 3;
    t.depth = depth;
    return t;
}

// A coordinate inside a texel of `size` texels, from a texel before the
// texture to one past it, normalised when asked.
inline float inside_texel(std::mt19937& rng, uint32_t size, bool normalised) {
    const int texel = static_cast<int>(rng() % (3 * size)) - static_cast<int>(size);
    const float x = static_cast<float>(texel) + static_cast<float>(2 + rng() % 13) / 16.0f;
    return normalised ? x / static_cast<float>(size) : x;
}

// Pixels for a key: diffuse and specular at random, coordinates of texture
// stages inside texels (a power-of-two q for projective ones), those of
// dot-product stages at random in [-1, 1]; drawn again while a point sample
// of the reference falls near a texel edge.
inline void add_pixels(std::mt19937& rng, CombinerCase* c, size_t count) {
    const ps_key& k = c->key;
    auto unit = [&] { return static_cast<float>(rng() % 257) / 256.0f; };
    int tries = 0;
    while (c->pixels.size() < count) {
        std::array<float, SW_PIX_FLOATS> px{};
        for (int q = 0; q < 8; q++) px[q] = unit();
        for (int t = 0; t < 4; t++) {
            float* tc = &px[9 + 4 * t];
            if (k.smode[t] == 9 || k.smode[t] == 17) {
                for (int q = 0; q < 3; q++) tc[q] = static_cast<float>(static_cast<int>(rng() % 129) - 64) / 64.0f;
                continue;
            }
            const bool normalised = (k.sflags[t] & PSF_NORMALISED) != 0;
            tc[0] = inside_texel(rng, c->tex[t].width, normalised);
            tc[1] = inside_texel(rng, c->tex[t].height, normalised);
            static const float kQ[] = {1.0f, 2.0f, 0.5f, 0.0f};
            tc[3] = kQ[rng() % 4];
            if (k.smode[t] == 1 && tc[3] != 0.0f) {
                tc[0] *= tc[3];
                tc[1] *= tc[3];
            }
        }
        double margin = 1.0;
        combiner_reference::texture_registers(*c, px.data(), &margin);
        // A normal of zero puts every sample on an edge, exactly: kept after a few tries.
        if (margin > kEdgeMargin || ++tries == 64) {
            c->pixels.push_back(px);
            tries = 0;
        }
    }
}

inline CombinerCase mode_case(std::mt19937& rng, const ps_key& key, bool depth) {
    CombinerCase c{};
    c.key = key;
    vavodo_test::combiner_words(&c);
    for (int t = 0; t < 4; t++) c.tex[t] = random_texture(rng, depth && (key.sflags[t] & PSF_DEPTH));
    add_pixels(rng, &c, 48);
    return c;
}

}  // namespace combiner_cases
#endif
