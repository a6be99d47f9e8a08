// The collision arithmetic over plain values; see collision_primitives.h.
#include "guest/render/collision_primitives.h"

#include <bit>
#include <cmath>

#include "runtime/vavodo.h"

namespace render::collide {

namespace {

// The sum stays a double, and callers round it only where a result is stored. Adding x and y
// before z fixes the rounding order; w takes no part.
double dot3(const Vec4f& a, const Vec4f& b) {
    return (double(a.x) * b.x + double(a.y) * b.y) + double(a.z) * b.z;
}

double dot2(const Vec4f& a, const Vec4f& b) {
    return double(a.x) * b.x + double(a.y) * b.y;
}

// Four components, each rounded into its single-precision slot.
Vec4f sub(const Vec4f& a, const Vec4f& b) {
    return {vavodo_f32(double(a.x) - b.x), vavodo_f32(double(a.y) - b.y), vavodo_f32(double(a.z) - b.z),
            vavodo_f32(double(a.w) - b.w)};
}

Vec4f add(const Vec4f& a, const Vec4f& b) {
    return {vavodo_f32(double(a.x) + b.x), vavodo_f32(double(a.y) + b.y), vavodo_f32(double(a.z) + b.z),
            vavodo_f32(double(a.w) + b.w)};
}

Vec4f along(const Vec4f& start, double t, const Vec4f& dir) {
    return {vavodo_f32(start.x + t * dir.x), vavodo_f32(start.y + t * dir.y), vavodo_f32(start.z + t * dir.z),
            vavodo_f32(start.w + t * dir.w)};
}

Vec4f scaled(const Vec4f& v, double s) {
    return {vavodo_f32(v.x * s), vavodo_f32(v.y * s), vavodo_f32(v.z * s), vavodo_f32(v.w * s)};
}

// Ordered tests: false when either side is not a number.
bool at_or_above(double v, double bound) { return v >= bound; }
bool below(double v, double bound) { return v < bound; }

}  // namespace

Vec4f load_vec4(uint32_t address) {
    return {rdf(address), rdf(address + 4), rdf(address + 8), rdf(address + 12)};
}

void store_vec4(uint32_t address, const Vec4f& v) {
    wrf(address, v.x);
    wrf(address + 4, v.y);
    wrf(address + 8, v.z);
    wrf(address + 12, v.w);
}

// With Z 0, K 4 and J 1, the inputs 1, -4, 3 give discriminant 4, s 2 and m 0.5, so the roots are
// 3 and 1. A negative a makes m negative, and root1 is then the earlier root.
QuadraticRoots quadratic_roots(float a, float b, float c, const QuadraticConstants& k) {
    if (a == k.zero) {
        if (b == k.zero) return {false, 0.0f, 0.0f};
        const float root = vavodo_f32(-double(c) / double(b));
        return {true, root, root};
    }
    const double discriminant = double(b) * b - double(k.k) * (double(c) * a);
    if (!at_or_above(discriminant, k.zero)) return {false, 0.0f, 0.0f};
    const double s = std::sqrt(double(vavodo_f32(discriminant)));
    const double m = double(k.j) / (2.0 * a);
    return {true, vavodo_f32((s - b) * m), vavodo_f32((-s - b) * m)};
}

// Solves |p + v t| = r, with p and v the position and motion of b relative to a. A sphere moving
// 10 along x towards a still one 5 away, both of radius 1, gives 100, -100, 21 and roots 0.7 and
// 0.3, so 0.3 is returned. Nothing here limits t to 1; cylinder_sweep tests that itself.
ContactTime sphere_contact_time(const MovingSphere& a, const MovingSphere& b, bool planar, RootChoice choice,
                                float choice_zero, const QuadraticConstants& k) {
    const Vec4f v = sub(b.motion, a.motion);
    const Vec4f p = sub(b.position, a.position);
    const double r = double(a.radius) + b.radius;
    const double vv = planar ? dot2(v, v) : dot3(v, v);
    const double pv = planar ? dot2(p, v) : dot3(p, v);
    const double pp = planar ? dot2(p, p) : dot3(p, p);
    const QuadraticRoots roots = quadratic_roots(vavodo_f32(vv), vavodo_f32(2.0 * pv), vavodo_f32(pp - r * r), k);
    if (!roots.found) return {false, 0.0f};
    const float r1 = roots.root1, r2 = roots.root2;
    const float earlier = r1 < r2 ? r1 : r2;
    // Roots 0.6 and -0.2, an overlap at the start, give 0.6 here but -0.2 under Entry. Two
    // negative roots are a touch already past and give no hit in either mode.
    if (choice == RootChoice::Separation) {
        if (at_or_above(r1, choice_zero)) return {true, at_or_above(r2, choice_zero) ? earlier : r1};
        if (!at_or_above(r2, choice_zero)) return {false, 0.0f};
        return {true, r2};
    }
    if (at_or_above(r1, choice_zero) || at_or_above(r2, choice_zero)) return {true, earlier};
    return {false, 0.0f};
}

// With normal (0, 0, -1) and d 5, a segment from z 2 to z 8 has s0 3 and den -6, so it crosses at
// t 0.5 and the points kept are z 2 and z 5.
ClippedSegment clip_segment(const Vec4f& normal, float d, const Vec4f& start, const Vec4f& end, float zero,
                            float j) {
    ClippedSegment out{0, {}};
    const double s0 = dot3(normal, start) + d;
    const bool start_inside = at_or_above(s0, zero);
    if (start_inside) out.points[out.count++] = start;
    const Vec4f dir = sub(end, start);
    const double den = dot3(normal, dir);
    if (den != double(zero)) {
        const double t = -s0 / den;
        if (at_or_above(t, zero) && t <= double(j)) {
            out.points[out.count++] = along(start, t, dir);
            // The start and the crossing fill both slots of `points`; going on to add the end
            // could write past the array.
            if (start_inside) return out;
        }
    }
    const double s1 = dot3(normal, end) + d;
    if (at_or_above(s1, zero)) out.points[out.count++] = end;
    return out;
}

CylinderSweep cylinder_sweep(const Vec4f& start, const Vec4f& motion, float radius, const UprightCylinder& cylinder,
                             const QuadraticConstants& k) {
    const Vec4f end = add(start, motion);
    // This plane keeps heights up to top + radius and the next clip those from bottom - radius: a
    // cylinder from 0 to 2 and a sphere of radius 0.5 leave -0.5 to 2.5.
    const ClippedSegment below_top =
        clip_segment({0.0f, 0.0f, -1.0f, 1.0f}, vavodo_f32(double(cylinder.top) + radius), start, end, k.zero, k.j);
    if (below_top.count == 0) return {false, false, 0.0f};
    const Vec4f& second = below_top.count == 1 ? below_top.points[0] : below_top.points[1];
    const ClippedSegment band = clip_segment({0.0f, 0.0f, 1.0f, 1.0f},
                                             vavodo_f32(-(double(cylinder.bottom) - radius)), below_top.points[0],
                                             second, k.zero, k.j);
    if (band.count == 0) return {false, false, 0.0f};
    const Vec4f& q0 = band.points[0];
    const Vec4f seg = sub(band.points[1], q0);
    const double horizontal = double(seg.x) * seg.x + double(seg.y) * seg.y;
    // Without horizontal travel the quadratic has no t term to solve, so a distance test decides
    // instead. The count is tested first because with one point `seg` was built from a zeroed
    // slot.
    if (band.count < 2 || horizontal == double(k.zero)) {
        const double dx = double(cylinder.axis.x) - q0.x, dy = double(cylinder.axis.y) - q0.y;
        const double h = std::sqrt(dx * dx + dy * dy);
        if (h <= double(cylinder.radius)) return {true, true, 0.0f};
        return {false, false, 0.0f};
    }
    const ContactTime t = sphere_contact_time({q0, seg, radius}, {cylinder.axis, {0.0f, 0.0f, 0.0f, 1.0f}, cylinder.radius},
                                              true, RootChoice::Entry, k.zero, k);
    if (!t.hit) return {false, false, 0.0f};
    // A sphere already overlapping at the start of the cut path has a negative t, which still
    // counts as a hit.
    return {double(t.t) <= double(k.j), true, t.t};
}

SixPlaneBox load_box(uint32_t address) {
    SixPlaneBox box{};
    for (uint32_t i = 0; i < 6; i++) {
        box.normals[i] = load_vec4(address + 0x10 * i);
        box.distances[i] = rdf(address + 0x110 + 4 * i);
    }
    return box;
}

// Scaling the motion to unit length makes s a distance, and u turns the result back into a
// fraction. For the plane x <= 1 (d -1), a start at x 5, radius 0.5 and motion -10 along x, num is
// 3.5 and den -1, so s is 3.5 and the fraction 0.35. The latest entry and the earliest exit over
// the six planes bound the overlap.
BoxEntry segment_box_entry(const Vec4f& origin, const Vec4f& motion, float length, float radius,
                           const SixPlaneBox& box, const BoxConstants& k) {
    BoxEntry out{false, -1, 0.0f};
    const float u = vavodo_f32(double(k.j) / length);
    const Vec4f dir = scaled(motion, u);
    float tnear = std::bit_cast<float>(kNoEntryBits);
    float tfar = length;
    for (int i = 0; i < 6; i++) {
        const Vec4f& n = box.normals[i];
        const double num = dot3(n, origin) + (double(box.distances[i]) - radius);
        const double den = dot3(n, dir);
        const double size = std::fabs(den);
        // A path parallel to a plane never crosses it, so it misses if it starts outside and is
        // otherwise unaffected. An undefined den is handled the same way.
        if (size <= double(k.parallel) || std::isnan(size)) {
            if (num > double(k.zero)) return out;
        } else {
            const double s = -num / den;
            if (den < double(k.zero)) {
                if (s > double(tnear)) {
                    tnear = vavodo_f32(s);
                    out.entry_plane = i;
                }
            } else {
                if (below(s, k.zero)) return out;
                if (s < double(tfar)) tfar = vavodo_f32(s);
            }
        }
        if (tnear > tfar) return out;
    }
    // A start inside the box has a negative tnear and is a hit only if the entry lies no farther
    // away than the exit: -1 against 2 passes, -3 against 2 does not.
    if (std::fabs(tnear) > std::fabs(tfar)) return out;
    out.hit = true;
    out.fraction = vavodo_f32(double(u) * tnear);
    return out;
}

}  // namespace render::collide
