// A view frustum narrowed to a window of the screen: near corners from a
// parent view record, far corners from the window (x and z already divided
// by depth), clamped by the parent's far corners, then the centre, the
// cosine of the narrower vertical opening and the window's ratio. x87
// arithmetic, rounded where the record stores.
#include "guest/core/view_record.h"
#include "runtime/vavodo.h"

using namespace view_record;

namespace {

void store4(uint32_t at, const double (&v)[4]) {
    for (uint32_t i = 0; i < 4; i++) wrf(at + 4 * i, vavodo_f32(v[i]));
}

}  // namespace

// ecx view; (near, far, lo, hi, parent); pops 20.
void sub_000F6760() {
    const uint32_t view = g_ecx, lo = vavodo_arg(2), hi = vavodo_arg(3), parent = vavodo_arg(4);
    const double near = vavodo_argf(0), far = vavodo_argf(1);
    // Near corners: the parent's, scaled by near.
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t from = point(parent, k);
        store4(point(view, k), {near * rdf(from), near * rdf(from + 4), near * rdf(from + 8), near * rdf(from + 12)});
    }
    // Window corners at depth 1.0 (literals of the guest code).
    const double unit = rdf(kUnit);
    const double iy = unit / rdf(lo + 4), jy = unit / rdf(hi + 4);
    const double lox = rdf(lo) * iy, loz = rdf(lo + 8) * iy, hix = rdf(hi) * jy, hiz = rdf(hi + 8) * jy;
    store4(point(view, 4), {lox, 1.0, hiz, 1.0});
    store4(point(view, 5), {hix, 1.0, hiz, 1.0});
    store4(point(view, 6), {hix, 1.0, loz, 1.0});
    store4(point(view, 7), {lox, 1.0, loz, 1.0});
    // Clamp x, then z, by the parent's magnitude; a component above it takes
    // the parent's value with its sign. Unordered changes nothing.
    const float zero = rdf(kZero);
    for (uint32_t k = 4; k < 8; k++) {
        for (uint32_t c : {0u, 2u}) {
            const float g = rdf(point(parent, k) + 4 * c);
            const float magnitude = g < zero ? -g : g;
            if (rdf(point(view, k) + 4 * c) > magnitude) wrf(point(view, k) + 4 * c, g);
        }
    }
    for (uint32_t k = 4; k < 8; k++) {
        const uint32_t at = point(view, k);
        store4(at, {far * rdf(at), far * rdf(at + 4), far * rdf(at + 8), far * rdf(at + 12)});
    }
    // The centre: c8 x ((0, 0, 0, 1) + the eight corners).
    double sum[4] = {0.0, 0.0, 0.0, 1.0};
    for (uint32_t k = 0; k < 8; k++)
        for (uint32_t c = 0; c < 4; c++) sum[c] += rdf(point(view, k) + 4 * c);
    const double c8 = rdf(kCentreFactor);
    store4(point(view, 8), {c8 * sum[0], c8 * sum[1], c8 * sum[2], c8 * sum[3]});
    // The four lateral edges, normalised in the frame.
    const uint32_t mark = g_esp;
    const uint32_t edges = vavodo_locals(64, 4);
    const uint32_t ends[4][2] = {{7, 3}, {4, 0}, {6, 2}, {5, 1}};
    for (uint32_t e = 0; e < 4; e++) {
        const uint32_t to = point(view, ends[e][0]), from = point(view, ends[e][1]), at = edges + 16 * e;
        for (uint32_t c = 0; c < 3; c++) wrf(at + 4 * c, rdf(to + 4 * c) - rdf(from + 4 * c));
        vavodo_call_args(sub_000FF0C2, 0x000F6761, {at, at});
    }
    const auto dot = [&](uint32_t p, uint32_t q) {
        return static_cast<double>(rdf(p)) * rdf(q) + static_cast<double>(rdf(p + 4)) * rdf(q + 4) +
               static_cast<double>(rdf(p + 8)) * rdf(q + 8);
    };
    const double d01 = dot(edges, edges + 16), d23 = dot(edges + 32, edges + 48);
    vavodo_locals_release(mark);
    wrf(view + kOpening, vavodo_f32(d01 > d23 ? d01 : d23));
    const double width = static_cast<double>(rdf(hi)) - rdf(lo), height = static_cast<double>(rdf(hi + 8)) - rdf(lo + 8);
    wrf(view + kAspect, vavodo_f32(width / height));
    vavodo_ret(20);
}
