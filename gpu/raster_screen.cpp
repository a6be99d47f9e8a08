// The simple surface rasteriser for screen-space batches without a device:
// flat or stage-0 textured triangles straight into the colour surface.
#include <cmath>

#include "gpu/dumps.h"
#include "gpu/nv2a_diag.h"
#include "gpu/sw3d.h"
#include "runtime/guest_memory.h"

// Fills each pixel whose centre (x + 0.5, y + 0.5) passes three edge functions worked out in
// doubles. uv holds texel coordinates in the caller's vertex order and is interpolated linearly,
// with no division by w; null means untextured. colour is used when there is no texture and for
// any pixel whose texel cannot be read.
void raster_triangle(const float p0[2], const float p1[2], const float p2[2], uint32_t colour, const float (*uv)[2]) {
    if (!s_gpu.clip_w) return;
    const uint32_t size = color_bytes_per_pixel();
    if (size != 4 && size != 2) return;
    const double x0 = p0[0], y0 = p0[1], x1 = p1[0], y1 = p1[1], x2 = p2[0], y2 = p2[1];
    const double area = (y2 - y0) * (x1 - x0) - (x2 - x0) * (y1 - y0);
    // The area is the divisor of the weights below, so it must not be 0. A NaN or infinite corner
    // makes it non-finite, which stops such corners before the bounds are cast to int.
    if (area == 0 || !std::isfinite(area)) return;
    if (!surface_begin_batch(reinterpret_cast<uintptr_t>(vavodo_host(0)))) return;
    // Orient every triangle the same way so one top-left rule serves both windings.
    const double vx[3] = {x0, area > 0 ? x1 : x2, area > 0 ? x2 : x1};
    const double vy[3] = {y0, area > 0 ? y1 : y2, area > 0 ? y2 : y1};
    // Leads from an oriented corner back to the caller's vertex, so that uv is read for the right
    // one. Corners (0,0), (0,4), (4,0) give area -16, so vertices 1 and 2 swap and vi is {0, 2,
    // 1}.
    const int vi[3] = {0, area > 0 ? 1 : 2, area > 0 ? 2 : 1};
    const double a = std::fabs(area);
    const double xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    sw_box box;
    if (!sw_surface_box(xs, ys, size, &box)) {
        s_gpu.triangles_off_surface++;
        return;
    }
    const double bx0 = box.x0, by0 = box.y0, bx1 = box.x1, by1 = box.y1;
    // Entry k belongs to the edge opposite oriented corner k, in the same order as e below; that
    // is why e[k] / a is the weight of corner k.
    const bool own[3] = {sw_edge_owns(vx[1], vy[1], vx[2], vy[2]), sw_edge_owns(vx[2], vy[2], vx[0], vy[0]),
                         sw_edge_owns(vx[0], vy[0], vx[1], vy[1])};
    const bool textured = uv && s_gpu.tex0_valid;
    if (textured) sample_texture_use_stage0();
    for (int y = static_cast<int>(by0); y < static_cast<int>(by1); y++) {
        const double py = y + 0.5;
        for (int x = static_cast<int>(bx0); x < static_cast<int>(bx1); x++) {
            const double px = x + 0.5;
            const double e[3] = {sw_edge(vx[1], vy[1], vx[2], vy[2], px, py), sw_edge(vx[2], vy[2], vx[0], vy[0], px, py),
                                 sw_edge(vx[0], vy[0], vx[1], vy[1], px, py)};
            bool inside = true;
            for (int k = 0; k < 3; k++) inside &= e[k] > 0 || (e[k] == 0 && own[k]);
            if (!inside) continue;
            uint32_t c = colour;
            if (textured) {
                double u = 0, v = 0;
                for (int k = 0; k < 3; k++) {
                    // With a = 16 and e = {8, 4, 4} the weights are 0.5, 0.25 and 0.25, so u
                    // values 0, 8 and 16 at those corners give 6.
                    u += e[k] / a * uv[vi[k]][0];
                    v += e[k] / a * uv[vi[k]][1];
                }
                // The cast drops the fraction, so 6.9 reads texel 6; negative coordinates are held
                // at 0 rather than wrapping to huge unsigned ones.
                int64_t iu = static_cast<int64_t>(u), iv = static_cast<int64_t>(v);
                uint32_t texel;
                if (sample_texture(iu < 0 ? 0 : static_cast<uint32_t>(iu), iv < 0 ? 0 : static_cast<uint32_t>(iv), &texel))
                    c = texel;
            }
            put_pixel(size, x, y, c);
        }
    }
    s_gpu.triangles++;
    s_gpu.draw_surface_addr = s_gpu.color_offset;
}

// Takes x and y of attribute 0 as surface positions, without a division by w. One unreadable
// position drops the triangle, while one unreadable texture coordinate only makes it flat.
void raster_indexed(uint32_t i0, uint32_t i1, uint32_t i2, uint32_t colour) {
    float p[3][4];
    const uint32_t idx[3] = {i0, i1, i2};
    for (int k = 0; k < 3; k++)
        if (!fetch_attr(s_gpu.attr[0], idx[k], p[k])) return;
    float uv[3][2];
    bool have_uv = true;
    for (int k = 0; k < 3; k++) have_uv &= fetch_texcoord(idx[k], uv[k]) != 0;
    const float a[2] = {p[0][0], p[0][1]}, b[2] = {p[1][0], p[1][1]}, c[2] = {p[2][0], p[2][1]};
    raster_triangle(a, b, c, colour, have_uv ? uv : nullptr);
}

// Judges by the bounds of the raw positions: they must touch the clip rectangle and span at least
// 8 units both ways. Positions within -1 to 1 span at most 2 and so fail. One unreadable vertex
// makes the answer 0.
int batch_is_screen_space() {
    if (!s_gpu.clip_w || !s_gpu.clip_h || !s_gpu.index_count) return 0;
    // fmin and fmax pass over a NaN; if every x or every y is NaN, the infinities remain and the
    // overlap test fails.
    float mnx = INFINITY, mxx = -INFINITY, mny = INFINITY, mxy = -INFINITY;
    for (uint32_t i = 0; i < s_gpu.index_count; i++) {
        float p[4];
        if (!fetch_attr(s_gpu.attr[0], s_gpu.index[i], p)) return 0;
        mnx = std::fmin(mnx, p[0]);
        mxx = std::fmax(mxx, p[0]);
        mny = std::fmin(mny, p[1]);
        mxy = std::fmax(mxy, p[1]);
    }
    const float cx = static_cast<float>(s_gpu.clip_x), cy = static_cast<float>(s_gpu.clip_y);
    return cx <= mxx && mnx <= cx + s_gpu.clip_w && cy <= mxy && mny <= cy + s_gpu.clip_h && mxx - mnx >= 8 &&
           mxy - mny >= 8;
}

namespace {
// The stage-0 texture as the texel decoder reads it, for the texture pictures.
uint32_t stage0_texel(uint32_t x, uint32_t y) {
    // The selection is put back afterwards, so taking a picture does not change which texture
    // later samples read.
    const tex_record* keep = s_cur_tex;
    sample_texture_use_stage0();
    uint32_t texel = 0;
    if (!sample_texture(x, y, &texel)) texel = 0;
    s_cur_tex = keep;
    return texel;
}
bool stage0_texture(dump_texture_source* out) {
    if (!s_gpu.tex0_valid) return false;
    *out = {s_gpu.tex0_addr, s_gpu.tex0_format, s_gpu.tex0_width, s_gpu.tex0_height, stage0_texel};
    return true;
}
}  // namespace

// Counted in the front end's table, which its report lists; a new texture
// and every N-th repeated use leave a picture (with VAVODO_TEX_DUMP).
void note_texture_use() {
    if (!s_gpu.tex0_valid) return;
    const int picture =
        nv2a_note_texture_use(s_gpu.tex0_addr, s_gpu.tex0_width, s_gpu.tex0_height, s_gpu.tex0_format);
    // A negative number means no picture is due for this use.
    if (picture < 0) return;
    // A source that is already set is kept.
    if (!g_dump_texture_source) g_dump_texture_source = stage0_texture;
    dump_texture_bmp(static_cast<uint32_t>(picture));
}
