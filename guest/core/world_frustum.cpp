// The view record's world data, once per view and frame: the world corners
// and centre, their bounds, six planes with their nearest and farthest
// reference corners, and per coordinate projection up to six outline edges
// of the projected frustum. Sums are formed in double from the floats and
// rounded where the guest stores; the library's transform and normaliser do
// their own rounding on the record's fields.
#include <cmath>

#include "guest/core/view_record.h"
#include "runtime/vavodo.h"

using namespace view_record;

namespace {

// The index of the reference corner with the smallest (or the largest)
// value, starting from the image's start value: only a strictly smaller
// (greater) value replaces, so the first of equals wins and a NaN never
// does. Returns false when nothing replaced the start.
template <typename Value>
bool pick_corner(double start, bool smallest, Value value, uint32_t* index) {
    float best = static_cast<float>(start);
    bool found = false;
    for (uint32_t j = 0; j < 8; j++) {
        const float v = value(kRefCorners + 16 * j);
        if (smallest ? v < best : v > best) {
            best = v;
            *index = j;
            found = true;
        }
    }
    return found;
}

uint32_t flip_sign(uint32_t word) { return word ^ 0x80000000u; }

}  // namespace

// ecx view; (matrix view to world): corners, bounds, centre and planes;
// pops 4.
void sub_000F6D80() {
    const uint32_t view = g_ecx, matrix = vavodo_arg(0);
    const float hi0 = rdf(kMinStart), lo0 = rdf(kMaxStart);
    float lo[3] = {hi0, hi0, hi0}, hi[3] = {lo0, lo0, lo0};
    for (uint32_t k = 0; k < 9; k++) {
        const uint32_t out = k < 8 ? corner(view, k) : view + kCentre;
        vavodo_call_args(sub_000FF13D, 0x000F6D81, {out, point(view, k), matrix});
        wrf(out + 12, 1.0f);
        if (k == 8) break;
        for (uint32_t c = 0; c < 3; c++) {
            const float v = rdf(out + 4 * c);
            if (v < lo[c]) lo[c] = v;
            if (v > hi[c]) hi[c] = v;
        }
    }
    for (uint32_t c = 0; c < 3; c++) {
        wrf(view + kWorldMin + 4 * c, lo[c]);
        wrf(view + kWorldMax + 4 * c, hi[c]);
    }
    wrf(view + kWorldMin + 12, 1.0f);
    wrf(view + kWorldMax + 12, 1.0f);

    for (uint32_t k = 0; k < 6; k++) {
        const uint32_t row = kPlaneTriples + 12 * k, pl = plane(view, k);
        const uint32_t a = corner(view, rd32(row)), b = corner(view, rd32(row + 4)), c = corner(view, rd32(row + 8));
        const float ax = rdf(a), ay = rdf(a + 4), az = rdf(a + 8);
        const float bx = rdf(b), by = rdf(b + 4), bz = rdf(b + 8);
        // The differences are floats; the cross product is formed in double.
        const double d1x = float(bx - ax), d1y = float(by - ay), d1z = float(bz - az);
        const double d2x = float(bx - rdf(c)), d2y = float(by - rdf(c + 4)), d2z = float(bz - rdf(c + 8));
        wrf(pl, vavodo_f32(d2y * d1z - d2z * d1y));
        wrf(pl + 4, vavodo_f32(d2z * d1x - d2x * d1z));
        wrf(pl + 8, vavodo_f32(d2x * d1y - d2y * d1x));
        wrf(pl + kPlaneW, 0.0f);
        vavodo_call_args(sub_000FF0C2, 0x000F6D82, {pl, pl});
        const double nx = rdf(pl), ny = rdf(pl + 4), nz = rdf(pl + 8);
        const float d = vavodo_f32(-(nx * ax + ny * ay + nz * az));
        wrf(pl + kPlaneD, d);
        const auto signed_distance = [&](uint32_t q) {
            return vavodo_f32(d + (nx * rdf(q) + ny * rdf(q + 4) + nz * rdf(q + 8)));
        };
        uint32_t index;
        if (pick_corner(hi0, true, signed_distance, &index)) wr32(pl + kPlaneNear, index);
        if (pick_corner(lo0, false, signed_distance, &index)) wr32(pl + kPlaneFar, index);
    }
    vavodo_ret(4);
}

// ecx view: the projected edge sets, one per coordinate projection; eax = 3.
void sub_000F7250() {
    const uint32_t view = g_ecx;
    const double face_diff = rdf(kFaceDiff), zero = rdf(kZero);
    const float unit = rdf(kUnit), sign = rdf(kSign), hi0 = rdf(kMinStart);
    const uint32_t centre = view + kCentre;
    for (uint32_t u = 0; u < 3; u++) {
        const uint32_t a = component(rd32(kAxisPairs + 8 * u)), b = component(rd32(kAxisPairs + 8 * u + 4));
        const uint32_t set = edge_set(view, u);
        uint32_t count = 0;
        wr32(set + kSetCount, 0);
        for (uint32_t e = 0; e < 12 && count < kSetLines; e++) {
            const double na = rdf(plane(view, rd32(kEdgeFaces + 8 * e)) + 4 * u);
            const double nb = rdf(plane(view, rd32(kEdgeFaces + 8 * e + 4)) + 4 * u);
            const double t = std::fabs(na - nb) < face_diff ? na : nb;
            const float sa = na >= zero ? 1.0f : -1.0f;
            const float st = t >= zero ? unit : sign;
            if (st == sa) continue;  // both faces turn the same way: no outline
            const uint32_t p0 = corner(view, rd32(kFrustumEdges + 8 * e));
            const uint32_t p1 = corner(view, rd32(kFrustumEdges + 8 * e + 4));
            const uint32_t line = set + 16 * count;
            wrf(line, -(rdf(p1 + 4 * b) - rdf(p0 + 4 * b)));
            wrf(line + 4, rdf(p1 + 4 * a) - rdf(p0 + 4 * a));
            wrf(line + 8, 0.0f);
            vavodo_call_args(sub_000FF0C2, 0x000F7251, {line, line});
            const double la = rdf(line), lb = rdf(line + 4);
            const float lc = vavodo_f32(-(lb * rdf(p0 + 4 * b) + la * rdf(p0 + 4 * a)));
            wrf(line + 8, lc);
            const float s = vavodo_f32(lc + lb * rdf(centre + 4 * b) + la * rdf(centre + 4 * a));
            double ka = la, kb = lb, kc = lc;
            if (s > zero) {
                // Negated by their sign bits, so a 0.0 becomes -0.0.
                for (uint32_t i = 0; i < 3; i++) wr32(line + 4 * i, flip_sign(rd32(line + 4 * i)));
                ka = rdf(line);
                kb = rdf(line + 4);
                kc = rdf(line + 8);
            }
            uint32_t index;
            if (pick_corner(hi0, true,
                            [&](uint32_t q) { return vavodo_f32(kc + kb * rdf(q + 4 * b) + ka * rdf(q + 4 * a)); },
                            &index))
                wr32(set + kSetIndices + 4 * count, index);
            count++;
            wr32(set + kSetCount, count);
        }
    }
    g_eax = 3;
    vavodo_ret();
}
