// Visibility of an axis-aligned world box and of a sphere against the world
// data of a view record: the box by the view's bounds, then per plane by
// its nearest and farthest corner, then by the projected outline edges; the
// sphere by its signed distance to each plane. x87 arithmetic: sums formed
// in double and compared unrounded.
#include "guest/core/view_record.h"
#include "runtime/vavodo.h"

using namespace view_record;

namespace {

// The box corner routine by its guest name, into a 16-byte local.
struct Corner {
    float c[4];
};

Corner box_corner(uint32_t k, uint32_t lo, uint32_t hi, uint32_t local, uint32_t ra) {
    vavodo_call_args(sub_000F7710, ra, {k, lo, hi, local});
    return {{rdf(local), rdf(local + 4), rdf(local + 8), rdf(local + 12)}};
}

}  // namespace

// (k, lo, hi, out): corner k of the box (bit 0 x, bit 1 y, bit 2 z from hi);
// 0 and 7 copy lo's and hi's four words; 8 and above write nothing; pops 16.
void sub_000F7710() {
    const uint32_t k = vavodo_arg(0), lo = vavodo_arg(1), hi = vavodo_arg(2), out = vavodo_arg(3);
    if (k == 0 || k == 7) {
        const uint32_t from = k == 0 ? lo : hi;
        for (uint32_t i = 0; i < 4; i++) wr32(out + 4 * i, rd32(from + 4 * i));
    } else if (k < 8) {
        wr32(out, rd32((k & 1 ? hi : lo)));
        wr32(out + 4, rd32((k & 2 ? hi : lo) + 4));
        wr32(out + 8, rd32((k & 4 ? hi : lo) + 8));
        wrf(out + 12, 1.0f);
    }
    vavodo_ret(16);
}

// ecx view; (lo, hi, outcode): 0 outside, 1 partly inside, 2 wholly inside;
// the outcode word says which bound or which planes; pops 12.
void sub_000F79C0_gen() {
    const uint32_t view = g_ecx, lo = vavodo_arg(0), hi = vavodo_arg(1), outcode_at = vavodo_arg(2);
    const float lx = rdf(lo), ly = rdf(lo + 4), lz = rdf(lo + 8);
    const float hx = rdf(hi), hy = rdf(hi + 4), hz = rdf(hi + 8);
    const float minx = rdf(view + kWorldMin), miny = rdf(view + kWorldMin + 4), minz = rdf(view + kWorldMin + 8);
    const float maxx = rdf(view + kWorldMax), maxy = rdf(view + kWorldMax + 4), maxz = rdf(view + kWorldMax + 8);
    int32_t outcode = 0;
    if (miny > hy) outcode |= 1;
    if (ly > maxy) outcode |= 2;
    if (lz > maxz) outcode |= 4;
    if (lx > maxx) outcode |= 8;
    if (minz > hz) outcode |= 16;
    if (minx > hx) outcode |= 32;
    wr32(outcode_at, static_cast<uint32_t>(outcode));
    if (outcode != 0) {
        g_eax = 0;
        vavodo_ret(12);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t local = vavodo_locals(16, 4);
    const auto done = [&](uint32_t result) {
        wr32(outcode_at, static_cast<uint32_t>(outcode));
        vavodo_locals_release(mark);
        g_eax = result;
        vavodo_ret(12);
    };
    const double zero = rdf(kZero);
    uint32_t inside = 0;
    for (uint32_t k = 0; k < 6; k++) {
        const uint32_t pl = plane(view, k);
        const double nx = rdf(pl), ny = rdf(pl + 4), nz = rdf(pl + 8), d = rdf(pl + kPlaneD);
        const Corner near = box_corner(rd32(pl + kPlaneNear), lo, hi, local, 0x000F79C1);
        if (d + (nx * near.c[0] + ny * near.c[1] + nz * near.c[2]) > zero) return done(0);
        const Corner far = box_corner(rd32(pl + kPlaneFar), lo, hi, local, 0x000F79C2);
        if (d + (nx * far.c[0] + ny * far.c[1] + nz * far.c[2]) < zero)
            inside++;
        else
            outcode |= 64;  // straddles (or unordered)
        outcode >>= 1;
    }
    if (inside == 6) {
        outcode = 0;
        return done(2);
    }
    for (uint32_t u = 0; u < 3; u++) {
        const uint32_t a = component(rd32(kAxisPairs + 8 * u)), b = component(rd32(kAxisPairs + 8 * u + 4));
        const uint32_t set = edge_set(view, u), count = rd32(set + kSetCount);
        for (uint32_t j = 0; j < count; j++) {
            const uint32_t line = set + 16 * j;
            const Corner c = box_corner(rd32(set + kSetIndices + 4 * j), lo, hi, local, 0x000F79C3);
            const double v = static_cast<double>(rdf(line)) * c.c[a] + static_cast<double>(rdf(line + 4)) * c.c[b] +
                             rdf(line + 8);
            if (v > zero) return done(0);  // beyond an outline edge of the projection
        }
    }
    return done(1);
}

// ecx view; (centre, radius): al = 1 unless a plane has the sphere wholly
// beyond it; edx = that plane, or 6; pops 8.
void sub_000F7690() {
    const uint32_t view = g_ecx, centre = vavodo_arg(0);
    const double radius = vavodo_argf(1);
    const double cx = rdf(centre), cy = rdf(centre + 4), cz = rdf(centre + 8);
    uint32_t k = 0;
    for (; k < 6; k++) {
        const uint32_t pl = plane(view, k);
        const double nx = rdf(pl), ny = rdf(pl + 4), nz = rdf(pl + 8), d = rdf(pl + kPlaneD);
        const double s = nx * cx + (d + cz * nz + cy * ny);
        if (s > radius) break;
    }
    vavodo_set_al(k < 6 ? 0 : 1);
    g_edx = k;
    vavodo_ret(8);
}
