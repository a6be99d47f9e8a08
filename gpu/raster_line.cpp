// Software lines and points: the segments of line lists, strips and loops
// and the points of point lists, cut at the near plane and drawn on the
// render thread through the triangles' per-sample tests (raster_sample.h).
#include <cmath>
#include <cstddef>

#include "gpu/pixel_reports.h"
#include "gpu/raster_sample.h"
#include "gpu/sw3d.h"

namespace {

constexpr float kNear = SW_NEAR_W;

// What one end of a primitive brings to its samples: the screen position and
// depth, 1 / w, and the pixel inputs the pipeline reads times 1 / w.
struct end_point {
    double x, y, z, iw;
    double kw[SW_PIX_FLOATS];
};

// The components the pixel pipeline reads.
struct needed {
    int at[SW_PIX_FLOATS];
    int n = 0;
    needed() {
        for (int k = 0; k < SW_PIX_FLOATS; k++)
            if (s_attr_need[k]) at[n++] = k;
    }
};

end_point project(const sw_vert& v, const needed& need) {
    end_point e;
    e.x = static_cast<double>(v.f[0]) / v.f[3];
    e.y = static_cast<double>(v.f[1]) / v.f[3];
    e.z = static_cast<double>(v.f[2]) / v.f[3];
    e.iw = 1.0 / v.f[3];
    for (int j = 0; j < need.n; j++) e.kw[j] = v.f[4 + need.at[j]] * e.iw;
    return e;
}

// Whether the depth and stencil buffers, when the draw tests them, hold the box.
bool buffers_hold(const sw_box& box, bool ztest, bool stest) {
    return !(ztest || stest) ||
           (s_zbuf && s_sbuf && box.x1 <= double(s_zbuf_w) && box.y1 <= double(s_zbuf_h));
}

// A segment whose two ends lie in front of the near plane.
void line_in_front(const sw_vert& va, const sw_vert& vb) {
    const uint32_t size = surface_pixel_size();
    if (!size || !s_surface_ok) return;
    const needed need;
    const end_point a = project(va, need), b = project(vb, need);
    const double dx = b.x - a.x, dy = b.y - a.y;
    if (!std::isfinite(dx) || !std::isfinite(dy) || (dx == 0 && dy == 0)) return;
    sw_box box;
    if (!sw_clip_box(std::floor(std::fmin(a.x, b.x)), std::floor(std::fmin(a.y, b.y)),
                     std::floor(std::fmax(a.x, b.x)) + 1, std::floor(std::fmax(a.y, b.y)) + 1, size, &box))
        return;
    const bool ztest = s_3d.depth_test != 0, stest = s_3d.stencil_test != 0;
    if (!buffers_hold(box, ztest, stest)) return;
    // Along the major axis u, across it v.
    const bool x_major = std::fabs(dx) >= std::fabs(dy);
    const double u0 = x_major ? a.x : a.y, u1 = x_major ? b.x : b.y;
    const double v0 = x_major ? a.y : a.x, v1 = x_major ? b.y : b.x;
    const double u_lo = x_major ? box.x0 : box.y0, u_hi = x_major ? box.x1 : box.y1;
    const double v_lo = x_major ? box.y0 : box.x0, v_hi = x_major ? box.y1 : box.x1;
    // The pixels k whose centre k + 0.5 lies from u0 (included) to u1 (excluded).
    double first, last;
    if (u1 > u0) {
        first = std::ceil(u0 - 0.5);
        last = std::ceil(u1 - 0.5) - 1;
    } else {
        first = std::floor(u1 - 0.5) + 1;
        last = std::floor(u0 - 0.5);
    }
    first = std::fmax(first, u_lo);
    last = std::fmin(last, u_hi - 1);
    if (!(first <= last)) return;
    const uint32_t zw = s_zbuf_w;
    const bool counting = pixel_reports_counting();
    uint32_t passed = 0;
    for (int k = static_cast<int>(first), end = static_cast<int>(last); k <= end; k++) {
        const double t = (k + 0.5 - u0) / (u1 - u0), s = 1 - t;
        const double m = std::floor(v0 + t * (v1 - v0));
        if (m < v_lo || m >= v_hi) continue;
        const int px = x_major ? k : static_cast<int>(m), py = x_major ? static_cast<int>(m) : k;
        const size_t at = size_t(py) * zw + size_t(px);
        float zv = 0.0f;
        if (ztest || stest) zv = static_cast<float>(s * a.z + t * b.z);
        const bool pass = sw_sample(size, px, py, zv, at, ztest, stest, true, [&](float in[SW_PIX_FLOATS]) {
            const double q = s * a.iw + t * b.iw;
            if (q == 0) return false;
            for (int j = 0; j < need.n; j++) in[need.at[j]] = static_cast<float>((s * a.kw[j] + t * b.kw[j]) / q);
            return true;
        });
        passed += pass && counting;
    }
    if (passed) pixel_reports_add(passed);
}

}  // namespace

void sw3d_line(const sw_vert& a, const sw_vert& b) {
    const bool in_a = a.f[3] > kNear, in_b = b.f[3] > kNear;
    if (in_a && in_b) {
        line_in_front(a, b);
        return;
    }
    if (!in_a && !in_b) return;
    // The part in front, in the segment's own direction.
    const float t = (kNear - a.f[3]) / (b.f[3] - a.f[3]);
    sw_vert cut;
    for (int i = 0; i < SW_VERT_FLOATS; i++) cut.f[i] = a.f[i] + t * (b.f[i] - a.f[i]);
    if (in_a)
        line_in_front(a, cut);
    else
        line_in_front(cut, b);
}

void sw3d_point(const sw_vert& v) {
    if (!(v.f[3] > kNear)) return;
    const uint32_t size = surface_pixel_size();
    if (!size || !s_surface_ok) return;
    const needed need;
    const end_point p = project(v, need);
    const double fx = std::floor(p.x), fy = std::floor(p.y);
    sw_box box;
    if (!std::isfinite(fx) || !std::isfinite(fy) || !sw_clip_box(fx, fy, fx + 1, fy + 1, size, &box)) return;
    const bool ztest = s_3d.depth_test != 0, stest = s_3d.stencil_test != 0;
    if (!buffers_hold(box, ztest, stest)) return;
    const int px = static_cast<int>(fx), py = static_cast<int>(fy);
    const size_t at = size_t(py) * s_zbuf_w + size_t(px);
    const float zv = ztest || stest ? static_cast<float>(p.z) : 0.0f;
    const bool pass = sw_sample(size, px, py, zv, at, ztest, stest, true, [&](float in[SW_PIX_FLOATS]) {
        for (int j = 0; j < need.n; j++) in[need.at[j]] = v.f[4 + need.at[j]];
        return true;
    });
    if (pass && pixel_reports_counting()) pixel_reports_add(1);
}

void sw3d_emit_points_lines(uint32_t prim, const uint32_t* indices, uint32_t count) {
    if (prim == 1) {
        for (uint32_t i = 0; i < count; i++)
            if (const sw_vert* v = sw3d_vertex(indices[i])) sw3d_point(*v);
        return;
    }
    // Copies: the second end may take over the first's cache entry (another
    // index with the same low 16 bits).
    prim_segments(prim, count, [indices](uint32_t i, uint32_t j) {
        const sw_vert* v = sw3d_vertex(indices[i]);
        if (!v) return;
        const sw_vert a = *v;
        v = sw3d_vertex(indices[j]);
        if (v) sw3d_line(a, *v);
    });
}
