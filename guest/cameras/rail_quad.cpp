// The rail quad measure: the point of the convex quad C0 -> C1 -> C2 -> C3
// nearest to a position, measured in the quad's plane.
#include "guest/cameras/camera.h"
#include "runtime/vavodo.h"

#include <cmath>

namespace {

constexpr uint32_t kPlaneScale = 0x00170334, kCosineEdge = 0x0018AC58;

struct V3 {
    double x, y, z;
};

V3 load(uint32_t at) { return {rdf(at), rdf(at + 4), rdf(at + 8)}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

// out = a - b over four floats.
void sub4(uint32_t out, uint32_t a, uint32_t b) {
    for (uint32_t w = 0; w < 16; w += 4) wrf(out + w, vavodo_f32(double(rdf(a + w)) - rdf(b + w)));
}

void normalise(uint32_t out, uint32_t in, uint32_t return_address) {
    vavodo_call_args(sub_000FF0C2, return_address, {out, in});
}

}  // namespace

// Quad measure (P, C0, C1, C2, C3, out), caller pops. Inside the quad: the
// plane point; beyond an edge between its corners' perpendiculars: the foot
// on that edge; else the nearest corner, copied.
void sub_00062030() {
    const uint32_t p = vavodo_arg(0), out = vavodo_arg(5);
    const uint32_t c[4] = {vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4)};
    const uint32_t mark = g_esp;
    // Frame: edges (normalised in place) at f, corner vectors and their
    // normalised copies, the raw first two edges, the normal, the plane point.
    const uint32_t f = vavodo_locals(0x170, 16);
    const uint32_t edge = f, corner = f + 0x40, unit = f + 0x80, raw = f + 0xC0, normal = f + 0xE0, plane = f + 0xF0,
                   scaled = f + 0x100, side = f + 0x110;
    for (uint32_t i = 0; i < 4; i++) {
        sub4(edge + 16 * i, c[(i + 1) % 4], c[i]);
        if (i < 2) sub4(raw + 16 * i, c[(i + 1) % 4], c[i]);
        normalise(edge + 16 * i, edge + 16 * i, 0x00062031);
        sub4(corner + 16 * i, p, c[i]);
        normalise(unit + 16 * i, corner + 16 * i, 0x00062032);
    }
    sub4(side, c[2], c[0]);
    const V3 n = cross(load(raw), load(side));
    wrf(normal, vavodo_f32(n.x));
    wrf(normal + 4, vavodo_f32(n.y));
    wrf(normal + 8, vavodo_f32(n.z));
    wr32(normal + 12, 0);
    normalise(normal, normal, 0x00062033);
    const V3 nn = load(normal);
    const double h = dot(nn, load(corner));
    const double ch = double(rdf(kPlaneScale)) * h;
    wrf(plane, vavodo_f32(double(rdf(p)) + ch * nn.x));
    wrf(plane + 4, vavodo_f32(double(rdf(p + 4)) + ch * nn.y));
    wrf(plane + 8, vavodo_f32(double(rdf(p + 8)) + ch * nn.z));
    wr32(plane + 12, rd32(p + 12));
    const V3 pp = load(plane);

    // Inside: the plane point on the inner side of every edge.
    bool inside = true;
    for (uint32_t i = 0; i < 4; i++)
        if (dot(nn, cross(load(edge + 16 * i), load(corner + 16 * i))) < 0.0) inside = false;
    if (inside) {
        for (uint32_t w = 0; w < 16; w += 4) wr32(out + w, rd32(plane + w));
        vavodo_locals_release(mark);
        vavodo_ret();
        return;
    }
    // Outside: the nearest of each edge's foot or end corner.
    const double edge_cos_floor = rdf(kCosineEdge);
    double best = INFINITY;
    int best_corner = -1, best_edge = -1;
    double best_along = 0.0;
    for (uint32_t i = 0; i < 4; i++) {
        const double cosine = dot(load(unit + 16 * i), load(edge + 16 * i));
        const V3 d = load(corner + 16 * i);
        const double along = std::sqrt(dot(d, d)) * cosine;
        const V3 e = i < 2 ? load(raw + 16 * i) : V3{rdf(c[(i + 1) % 4]) - rdf(c[i]), rdf(c[(i + 1) % 4] + 4) - rdf(c[i] + 4),
                                                       rdf(c[(i + 1) % 4] + 8) - rdf(c[i] + 8)};
        int at_corner = -1;
        if (!(cosine > edge_cos_floor))
            at_corner = int(i);
        else if (along * along >= dot(e, e))
            at_corner = int((i + 1) % 4);
        V3 q;
        if (at_corner >= 0) {
            q = load(c[at_corner]);
        } else {
            const V3 u = load(edge + 16 * i), ci = load(c[i]);
            q = {ci.x + u.x * along, ci.y + u.y * along, ci.z + u.z * along};
        }
        const V3 diff{q.x - pp.x, q.y - pp.y, q.z - pp.z};
        const double dist = dot(diff, diff);
        if (dist < best) {
            best = dist;
            best_corner = at_corner;
            best_edge = int(i);
            best_along = along;
        }
    }
    if (best_corner >= 0) {
        for (uint32_t w = 0; w < 16; w += 4) wr32(out + w, rd32(c[best_corner] + w));
    } else if (best_edge >= 0) {
        vavodo_call_cdecl(sub_0001CBD0, 0x00062034, {scaled, vavodo_bits(vavodo_f32(best_along)), edge + 16 * uint32_t(best_edge)});
        g_ecx = c[best_edge];
        vavodo_call_args(sub_0001CB90, 0x00062035, {out, scaled});
    } else {
        for (uint32_t w = 0; w < 16; w += 4) wr32(out + w, rd32(plane + w));  // unordered: no region held it
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}
