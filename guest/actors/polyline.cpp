// The point of a polyline nearest to a query point: the distance to a line,
// the pass that projects the point onto every segment, the blend factor in
// front of a corner, and the driver that picks the nearest segment and
// blends across the corner it shares.
#include <cmath>

#include "guest/actors/actor_layout.h"
#include "guest/actors/polyline_view.h"
#include "runtime/vavodo.h"

using namespace actors;
namespace pl = actors::polyline;

namespace {

constexpr uint32_t kDegenerate = 0x001705F0;  // f64: a squared length taken as none
constexpr uint32_t kFlip = 0x00170334;        // f32

struct V {
    double c[4];
};
V load(uint32_t at) {
    return {{rdf(at), rdf(at + 4), rdf(at + 8), rdf(at + 12)}};
}
void store(uint32_t at, const V& v) {
    for (uint32_t i = 0; i < 4; i++) wrf(at + 4 * i, vavodo_f32(v.c[i]));
}
V sub(const V& a, const V& b) {
    return {{a.c[0] - b.c[0], a.c[1] - b.c[1], a.c[2] - b.c[2], a.c[3] - b.c[3]}};
}
double dot3(const V& a, const V& b) {
    return a.c[0] * b.c[0] + a.c[1] * b.c[1] + a.c[2] * b.c[2];
}
double length3(const V& a) {
    return std::sqrt(dot3(a, a));
}
// a + t (b - a), all four components rounded to floats.
V lerp(const V& a, const V& b, double t) {
    V r{};
    for (uint32_t i = 0; i < 4; i++) r.c[i] = vavodo_f32(a.c[i] + t * (b.c[i] - a.c[i]));
    return r;
}
// The copy normalised in place by the guest's routine.
V normalised(uint32_t scratch, const V& v, uint32_t return_address) {
    store(scratch, v);
    vavodo_call_args(sub_000FF0C2, return_address, {scratch, scratch});
    return load(scratch);
}
double arc_cosine(double x, uint32_t return_address) {
    vavodo_fpush(x);
    vavodo_call(sub_000FF834, return_address);
    return vavodo_fpop();
}
uint32_t point(uint32_t view, uint32_t i) {
    return rd32(view + pl::kPoints) + pl::kPointBytes * i;
}

}  // namespace

// ecx the view; (points, count): eax the points, edx the count.
void sub_000C44C0() {
    wr32(g_ecx + pl::kPoints, vavodo_arg(0));
    wr32(g_ecx + pl::kCount, vavodo_arg(1));
    g_eax = vavodo_arg(0);
    g_edx = vavodo_arg(1);
    vavodo_ret(8);
}

// (A, B, P): the distance from P to the line through A and B (x87).
void sub_000C4990() {
    const V a = load(vavodo_arg(0)), b = load(vavodo_arg(1)), p = load(vavodo_arg(2));
    const V d = sub(b, a);
    const double l = dot3(d, d);
    V f = a;
    if (!(l == rdd(kDegenerate))) {
        const double s = dot3(d, sub(p, a)) / l;
        for (uint32_t i = 0; i < 3; i++) f.c[i] = a.c[i] + s * d.c[i];
    }
    vavodo_fpush(length3(sub(f, p)));
    vavodo_ret(12);
}

// ecx the view; (P, nearest, dist, param, inside): every segment's nearest
// point to P, the last point for the last entry.
void sub_000C4AA0() {
    const uint32_t view = g_ecx, at_p = vavodo_arg(0), nearest = vavodo_arg(1), dist = vavodo_arg(2),
                   param = vavodo_arg(3), inside = vavodo_arg(4);
    const int32_t n = static_cast<int32_t>(rd32(view + pl::kCount));
    const V p = load(at_p);
    const double c = rdf(kZeroConstant);
    const uint32_t mark = g_esp;
    const uint32_t scratch = vavodo_locals(16, 16);
    for (int32_t k = 0; k < n; k++) {
        const uint32_t i = static_cast<uint32_t>(k);
        const uint32_t at_a = point(view, i);
        const V a = load(at_a);
        if (k == n - 1) {
            wr8(inside + i, 0);
            store(nearest + 16 * i, a);
            wrf(dist + 4 * i, vavodo_f32(length3(sub(a, p))));
            break;
        }
        const uint32_t at_b = point(view, i + 1);
        const V b = load(at_b), d = sub(b, a), u = sub(p, a), w = sub(p, b);
        const V dn = normalised(scratch, d, 0x000C4AA2), un = normalised(scratch, u, 0x000C4AA3),
                wn = normalised(scratch, w, 0x000C4AA4);
        const double flip = rdf(kFlip);
        const V kd{{flip * d.c[0], flip * d.c[1], flip * d.c[2], flip * d.c[3]}};
        const double start = dot3(dn, un), end = dot3(wn, kd);
        if (start >= c && end >= c) {
            wr8(inside + i, 1);
            vavodo_call_args(sub_000C4990, 0x000C4AA1, {at_a, at_b, at_p});
            const float di = vavodo_f32(vavodo_fpop());
            wrf(dist + 4 * i, di);
            const double lu = length3(u);
            const double along = std::sqrt(lu * lu - static_cast<double>(di) * di);
            const double t = along / length3(d);
            store(nearest + 16 * i, lerp(a, b, t));
            wrf(param + 4 * i, vavodo_f32(t));
        } else {
            wr8(inside + i, 0);
            const double lu = length3(u), lw = length3(w);
            const bool first = lu < lw;
            store(nearest + 16 * i, first ? a : b);
            wrf(dist + 4 * i, vavodo_f32(first ? lu : lw));
            wrf(param + 4 * i, rdf(first ? kZeroConstant : kOneConstant));
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret(20);
}

// ecx the view; (k, P): how far P stands from segment k - 1 toward segment
// k in front of their shared corner, by angles (x87).
void sub_000C44D0() {
    const uint32_t view = g_ecx, k = vavodo_arg(0);
    const V c = load(point(view, k)), p = load(point(view, k - 1)), q = load(point(view, k + 1));
    const V at = load(vavodo_arg(1));
    const uint32_t mark = g_esp;
    const uint32_t scratch = vavodo_locals(16, 16);
    const V e = normalised(scratch, {{p.c[0] - c.c[0], p.c[1] - c.c[1], 0.0, 0.0}}, 0x000C44D1);
    const V f = normalised(scratch, {{q.c[0] - c.c[0], q.c[1] - c.c[1], 0.0, 0.0}}, 0x000C44D2);
    const V g = normalised(scratch, {{at.c[0] - c.c[0], at.c[1] - c.c[1], at.c[2], 0.0}}, 0x000C44D3);
    V nv{{-e.c[1], e.c[0], 0.0, 0.0}}, mv{{-f.c[1], f.c[0], 0.0, 0.0}};
    const double flip = rdf(kFlip);
    const auto orient = [&](V& v, const V& against) {
        V plus{}, minus{};
        for (uint32_t i = 0; i < 4; i++) {
            plus.c[i] = v.c[i] + against.c[i];
            minus.c[i] = v.c[i] - against.c[i];
        }
        if (length3(plus) < length3(minus))
            for (double& x : v.c) x *= flip;
    };
    orient(nv, f);
    orient(mv, e);
    const double r = arc_cosine(dot3(g, mv), 0x000C44D4) / arc_cosine(dot3(nv, mv), 0x000C44D5);
    vavodo_locals_release(mark);
    vavodo_fpush(r);
    vavodo_ret(8);
}

// ecx the view; (P, Q, d): Q the polyline's point nearest to P, d the
// distance. The work arrays hold 20 points: a longer polyline is measured
// over its first 20.
void sub_000C50F0() {
    const uint32_t view_in = g_ecx, at_p = vavodo_arg(0), q = vavodo_arg(1), at_d = vavodo_arg(2);
    int32_t n = static_cast<int32_t>(rd32(view_in + pl::kCount));
    const uint32_t mark = g_esp;
    const uint32_t work = vavodo_locals(pl::kWorkBytes, 16), view = vavodo_locals(pl::kViewBytes, 4);
    if (n > static_cast<int32_t>(pl::kMostPoints)) {
        VAVODO_LOG_ONCE("[ACTOR] polyline of %u points: first 20 used\n", static_cast<uint32_t>(n));
        n = static_cast<int32_t>(pl::kMostPoints);
    }
    wr32(view + pl::kPoints, rd32(view_in + pl::kPoints));
    wr32(view + pl::kCount, static_cast<uint32_t>(n));
    const uint32_t inside = work + pl::kInside, dist = work + pl::kDist, nearest = work + pl::kNearest;
    g_ecx = view;
    vavodo_call_args(sub_000C4AA0, 0x000C50F1, {at_p, nearest, dist, work + pl::kParam, inside});
    const int32_t m = n - 1;
    int32_t b = 0;
    if (m >= 2)
        for (int32_t j = 1; j < m; j++)
            if (rdf(dist + 4 * static_cast<uint32_t>(j)) < rdf(dist + 4 * static_cast<uint32_t>(b))) b = j;
    const V p = load(at_p);
    const auto at = [&](int32_t i) { return load(nearest + 16 * static_cast<uint32_t>(i)); };
    const auto blend = [&](int32_t corner, int32_t from, uint32_t return_address) {
        g_ecx = view;
        vavodo_call_args(sub_000C44D0, return_address, {static_cast<uint32_t>(corner), at_p});
        const V r = lerp(at(from), at(from + 1), vavodo_fpop());
        store(q, r);
        wrf(at_d, vavodo_f32(length3(sub(r, p))));
    };
    if (b > 0 && rd8(inside + static_cast<uint32_t>(b - 1)) == 1) {
        blend(b, b - 1, 0x000C50F2);
    } else if (b < m && rd8(inside + static_cast<uint32_t>(b + 1)) == 1) {
        blend(b + 1, b, 0x000C50F3);
    } else {
        store(q, at(b));
        wr32(at_d, rd32(dist + 4 * static_cast<uint32_t>(b)));
    }
    vavodo_locals_release(mark);
    vavodo_ret(12);
}
