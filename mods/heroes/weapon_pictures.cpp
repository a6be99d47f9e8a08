// The upgrade screens' item pictures (see the header): the weapon laid out
// along a fixed slanted line, drawn at twice the item size with the
// figure's rasteriser and reduced, and the glow that makes its variants.
#include "mods/heroes/weapon_pictures.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "mods/fixes/hero_state.h"
#include "mods/heroes/anim_images.h"
#include "mods/heroes/figure_render.h"
#include "mods/heroes/model_images.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/skin_weapons.h"

// Draws a weapon mesh into a small picture and derives a glowing copy of it. weapon_picture finds
// the mesh and texture in a resource pack, turns the vertices so the longest direction lies on a
// fixed slant, rasterises them at double size and hands the result to weapon_reduce, which fills
// upg_items_pic. item_glow then reads that picture and writes upg_items_o2, so the first must be
// filled before the glow is asked for. The pictures and the blur buffers are shared statics, so
// calls must not overlap.
uint32_t upg_items_pic[kItemPixels];  // not per player
uint32_t upg_items_o2[kItemPixels];   // not per player

namespace {

// Twice the item size each way, so that weapon_reduce has four samples for each finished pixel.
constexpr int32_t kDrawWidth = 2 * kItemWidth, kDrawHeight = 2 * kItemHeight;
// Radians. The turned tilt is 0.4 plus pi, which lays the weapon along the same line with its ends
// swapped.
constexpr float kTilt = 0.4f, kTiltTurned = 3.54159021f;
constexpr int kGlowReach = 7;  // taps on each side of a box pass
constexpr float kGlowTaps = 2 * kGlowReach + 1;

// The alpha after the horizontal and after the vertical box pass.
float s_glow_a1[kItemPixels];  // not per player
float s_glow_a2[kItemPixels];  // not per player

// The pack and texture buffers held by unique_ptr are released with free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

float dot3(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

// Alpha is divided by 4 but colour by the number of drawn samples, so an edge pixel fades without
// darkening. Two opaque red samples and two empty ones give alpha 510 / 4 = 127 and full red. A
// nonzero alpha sum implies count is at least 1, so the division holds.
void weapon_reduce(const uint32_t* drawn) {
    for (uint32_t y = 0; y < kItemHeight; y++)
        for (uint32_t x = 0; x < kItemWidth; x++) {
            uint32_t alpha = 0, count = 0, sum[3] = {0, 0, 0};
            for (uint32_t s = 0; s < 4; s++) {
                const uint32_t v = drawn[(2 * y + s / 2) * kDrawWidth + 2 * x + s % 2];
                alpha += v >> 24;
                if (!(v >> 24)) continue;
                count++;
                sum[0] += v >> 16 & 0xFF;
                sum[1] += v >> 8 & 0xFF;
                sum[2] += v & 0xFF;
            }
            upg_items_pic[y * kItemWidth + x] =
                alpha == 0 ? 0 : (alpha / 4) << 24 | sum[0] / count << 16 | sum[1] / count << 8 | sum[2] / count;
        }
}

int weapon_picture(int skin, int hand) {
    const char* path = nullptr;
    uint32_t key = 0, tex_key = 0;
    if (skin < 0 || skin >= kSkinRows || !skin_weapon(skin, hand, &path, &key, &tex_key) || key == kPlainWeapon)
        return 0;
    char host[700];
    if (!path || !mk_host_path(path, host, sizeof host)) return 0;
    uint64_t size = 0;
    std::unique_ptr<uint8_t, FreeDeleter> pack(read_all(host, &size));
    if (!pack) return 0;
    const ImageView whole{pack.get(), size};
    // Gives the bytes of one resource as a view into the pack, or an empty view when it is absent
    // or has no length. The views stay usable only while pack is alive.
    auto find = [&](int32_t type, uint32_t k) -> ImageView {
        uint32_t offset = 0, end = 0;
        int32_t found = 0;
        if (!res_find(pack.get(), size, k, type, &offset, &end, &found) || end <= offset) return {};
        return whole.sub(offset, end - offset);
    };
    const ImageView mesh = find(model_img::kTypeMesh, key);
    fig_mesh shape;
    if (!fig_mesh_check(mesh.data, mesh.size, &shape)) return 0;
    const uint32_t nw = shape.vertices;

    uint32_t tw = 0, th = 0;
    std::unique_ptr<uint32_t, FreeDeleter> texture;
    const ImageView t = find(model_img::kTypeTexture, tex_key);
    // A missing texture does not end the call: the strip is then drawn with a null texture and
    // zero sizes.
    if (t.data) texture.reset(fig_tex(t.data, t.size, &tw, &th));
    // Only hand 1 is tinted, and only for skins whose row asks for it.
    if (texture && hand == 1 && s_skins[skin].tint_w2) {
        uint32_t* px = texture.get();
        for (uint64_t i = 0; i < uint64_t{tw} * th; i++) px[i] = fig_tint(px[i]);
    }

    std::vector<float> pos(3 * size_t{nw}), nrm(3 * size_t{nw}), uv(2 * size_t{nw});
    std::vector<uint32_t> colour(size_t{kDrawWidth} * kDrawHeight, 0);
    std::vector<float> depth(size_t{kDrawWidth} * kDrawHeight, -1e9f);
    for (uint32_t v = 0; v < nw; v++) {
        const uint64_t at = model_img::kPrxbVertices + uint64_t{model_img::kPrxbVertexBytes} * v;
        for (int c = 0; c < 3; c++) {
            mesh.f32(at + model_img::kPrxbPosition + 4 * c, pos[3 * v + c]);
            mesh.f32(at + model_img::kPrxbNormal + 4 * c, nrm[3 * v + c]);
        }
        mesh.f32(at + model_img::kPrxbU, uv[2 * v]);
        mesh.f32(at + model_img::kPrxbV, uv[2 * v + 1]);
    }

    const char* skin_key = s_skins[skin].key;
    const float tilt = skin_key && std::strcmp(skin_key, "vaxarath") == 0 ? kTiltTurned : kTilt;
    // The long axis: towards the vertex farthest from the mesh origin.
    float a[3] = {0, 0, 0}, far = -1;
    // far starts below zero so that the first vertex is taken even if it sits at the origin. On a
    // tie the earlier vertex stays.
    for (uint32_t v = 0; v < nw; v++) {
        const float l = dot3(&pos[3 * v], &pos[3 * v]);
        if (l > far) {
            far = l;
            std::memcpy(a, &pos[3 * v], sizeof a);
        }
    }
    const float along_len = std::sqrt(far);
    // Written as a negation so that NaN fails too: with no vertices far is still -1 and its root
    // is NaN. A mesh collapsed onto its origin also ends here, before the division.
    if (!(along_len >= 1e-6f)) return 0;
    for (float& c : a) c /= along_len;
    // The broad side: the vertex farthest from the long axis.
    float b[3] = {0, 0, 0}, wide = -1;
    for (uint32_t v = 0; v < nw; v++) {
        const float* p = &pos[3 * v];
        const float d = dot3(p, a);
        // What is left of p after removing its part along a, so r is perpendicular to the long
        // axis.
        const float r[3] = {p[0] - d * a[0], p[1] - d * a[1], p[2] - d * a[2]};
        const float l = dot3(r, r);
        if (l > wide) {
            wide = l;
            std::memcpy(b, r, sizeof b);
        }
    }
    float b_len = std::sqrt(dot3(b, b));
    // Every vertex lies on the long axis, so any perpendicular will do: the axis turned a quarter
    // in the xy plane, or x when the axis runs along z.
    if (b_len < 1e-6f) {
        const float flat = std::sqrt(a[0] * a[0] + a[1] * a[1]);
        if (flat < 1e-6f) {
            b[0] = 1;
            b[1] = b[2] = 0;
        } else {
            b[0] = -a[1] / flat;
            b[1] = a[0] / flat;
            b[2] = 0;
        }
    } else {
        for (float& c : b) c /= b_len;
    }
    // The cross product of a and b completes the set of three perpendicular unit axes.
    const float c3[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    const float ct = std::cos(tilt), st = std::sin(tilt);
    // Rotates a point or a normal in place; all three projections are taken before p is
    // overwritten. With tilt 0.4, a point one unit along the long axis lands at x = -0.389, z =
    // -0.921.
    auto lay_out = [&](float* p) {
        const float U = dot3(p, a), V = dot3(p, b), W = dot3(p, c3);
        p[0] = V * ct - U * st;
        p[1] = -W;
        p[2] = -(U * ct + V * st);
    };
    float xmin = 0, xmax = 0, zmin = 0, zmax = 0;
    for (uint32_t v = 0; v < nw; v++) {
        float* p = &pos[3 * v];
        lay_out(p);
        lay_out(&nrm[3 * v]);
        if (v == 0 || p[0] < xmin) xmin = p[0];
        if (v == 0 || p[0] > xmax) xmax = p[0];
        if (v == 0 || p[2] < zmin) zmin = p[2];
        if (v == 0 || p[2] > zmax) zmax = p[2];
    }
    // The weapon may fill 472 of the 512 rows and 216 of the 256 columns, and the smaller scale
    // keeps it within both. Extents of 2 high and 1 wide give 236 and 216, so 216 is used.
    const float tall = 472.0f / (zmax - zmin), across = 216.0f / (xmax - xmin);
    const float scale = tall < across ? tall : across;
    // Dividing 16 by the scale turns a margin of 16 drawn pixels into mesh units below the lowest
    // vertex.
    const strip_target target{xmin,        xmax,        zmin - 16.0f / scale, scale,
                              {0.352208197f, -0.754731894f, 0.553470075f},
                              kDrawWidth,  kDrawHeight, colour.data(),        depth.data()};
    std::vector<uint16_t> strip(shape.strip_count);
    for (uint32_t i = 0; i < shape.strip_count; i++) mesh.u16(shape.strip_at + 2 * uint64_t{i}, strip[i]);
    fig_strip(target, strip.data(), shape.strip_count, 0, nw, reinterpret_cast<const float(*)[3]>(pos.data()),
              reinterpret_cast<const float(*)[3]>(nrm.data()), reinterpret_cast<const float(*)[2]>(uv.data()),
              texture.get(), tw, th);
    // The shared picture is first written here, which is why every earlier return leaves it as it
    // was.
    weapon_reduce(colour.data());
    return 1;
}

// Blurs the alpha with a horizontal and a vertical box pass, then lays the picture over a glow of
// that shape. Two passes of 15 taps stand in for 225 taps per pixel.
void item_glow(uint32_t colour) {
    if (colour == 0) {
        std::memcpy(upg_items_o2, upg_items_pic, sizeof upg_items_o2);
        return;
    }
    const int w = kItemWidth, h = kItemHeight;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float sum = 0;
            // Taps beyond the border add nothing but still count in the divisor, so the glow
            // weakens there. In an opaque row, column 0 has 8 taps: 8 * 255 / 15 = 136.
            for (int d = -kGlowReach; d <= kGlowReach; d++)
                if (x + d >= 0 && x + d < w) sum += static_cast<float>(upg_items_pic[y * w + x + d] >> 24);
            s_glow_a1[y * w + x] = sum / kGlowTaps;
        }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            float sum = 0;
            for (int d = -kGlowReach; d <= kGlowReach; d++)
                if (y + d >= 0 && y + d < h) sum += s_glow_a1[(y + d) * w + x];
            s_glow_a2[y * w + x] = sum / kGlowTaps;
        }
    const float glow[3] = {static_cast<float>(colour >> 16 & 0xFF), static_cast<float>(colour >> 8 & 0xFF),
                           static_cast<float>(colour & 0xFF)};
    for (int i = 0; i < w * h; i++) {
        const uint32_t px = upg_items_pic[i];
        // Strengthened by 1.6 and capped at 0.6, which a blurred alpha of about 96 already
        // reaches.
        const float spread = 1.6f * s_glow_a2[i] / 255.0f;
        const float g = spread < 0.6f ? spread : 0.6f;
        const float A = static_cast<float>(px >> 24) / 255.0f;
        // Alpha of the picture over the glow: A = 0.5 with g = 0.6 gives 0.8.
        const float A2 = A + g * (1 - A);
        uint32_t out = 0;
        if (A2 > 0) {
            for (int k = 0; k < 3; k++) {
                const float c = static_cast<float>(px >> (16 - 8 * k) & 0xFF);
                // Dividing by A2 turns the weighted sum back into a plain colour. Where the
                // picture is empty this is exactly the glow colour; where it is opaque the glow
                // tints it by at most 6 percent.
                const float v = ((c * (1 - 0.1f * g) + 0.1f * g * glow[k]) * A + g * glow[k] * (1 - A)) / A2;
                // Clamped before the cast so that a channel cannot spill into its neighbour's
                // bits.
                out |= (v >= 255.0f ? 255u : static_cast<uint32_t>(v)) << (16 - 8 * k);
            }
            const float alpha = A2 * 255.0f;
            out |= (alpha >= 255.0f ? 255u : static_cast<uint32_t>(alpha)) << 24;
        }
        upg_items_o2[i] = out;
    }
}
