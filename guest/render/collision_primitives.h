// The collision code's arithmetic over plain values: quadratic roots, the
// contact time of two moving spheres, clipping a segment to a plane, the
// sphere-against-upright-cylinder sweep and the segment entry into a
// six-plane box. The translated routines read their guest inputs, call
// these and write the results back, so the query methods and their tests
// share one computation. Intermediate values are doubles, as on the guest's
// x87; a value the guest keeps in a single-precision slot is rounded where
// it is stored. The game image's constants are passed in by the caller,
// which reads them from guest memory where the guest reads them.
#pragma once
#include <array>
#include <cstdint>

namespace render::collide {

// A guest vector as it lies in memory: x, y, z, w.
struct Vec4f {
    float x, y, z, w;
};

Vec4f load_vec4(uint32_t address);
void store_vec4(uint32_t address, const Vec4f& v);

// The constants of the quadratic: Z the sign tests, K the factor of a c in
// the discriminant, J the numerator of the root scale.
struct QuadraticConstants {
    float zero, k, j;
};

struct QuadraticRoots {
    bool found;
    float root1, root2;  // for a > 0 root1 is the later root
};

// Roots of a t^2 + b t + c = 0. With a equal to Z the equation is linear
// (no roots when b equals Z too); a negative or undefined discriminant gives
// none.
QuadraticRoots quadratic_roots(float a, float b, float c, const QuadraticConstants& k);

// Which root a contact-time routine takes when both could do.
enum class RootChoice {
    Separation,  // overlapping at t = 0 gives the exit time (never negative)
    Entry,       // overlapping at t = 0 gives the (negative) entry time
};

struct MovingSphere {
    Vec4f position, motion;
    float radius;
};

struct ContactTime {
    bool hit;
    float t;
};

// First touch of two moving spheres over the motion interval t = 0..1,
// over x, y, z or, `planar`, over x and y only. `choice_zero` is the
// constant the root choice compares with.
ContactTime sphere_contact_time(const MovingSphere& a, const MovingSphere& b, bool planar, RootChoice choice,
                                float choice_zero, const QuadraticConstants& k);

// A segment clipped to the front of the plane N.P + d >= Z: the points
// that remain (0, 1 or 2, in the segment's direction). Z the sign tests, J
// the upper bound of the crossing parameter.
struct ClippedSegment {
    uint32_t count;
    std::array<Vec4f, 2> points;
};
ClippedSegment clip_segment(const Vec4f& normal, float d, const Vec4f& start, const Vec4f& end, float zero, float j);

// An upright (z-axis) cylinder: bottom and top heights, radius, and a point
// whose x and y lie on its axis.
struct UprightCylinder {
    float bottom, top, radius;
    Vec4f axis;
};

// A sphere from `start` moving by `motion` against an upright cylinder: the
// path is cut to the cylinder's height band widened by the radius, then
// swept in the plane. `written` says whether a fraction was produced (also
// past the end of the path, where `hit` is false); t is a fraction of the
// cut path.
struct CylinderSweep {
    bool hit, written;
    float t;
};
CylinderSweep cylinder_sweep(const Vec4f& start, const Vec4f& motion, float radius, const UprightCylinder& cylinder,
                             const QuadraticConstants& k);

// Six planes: normal i and distance i. A point P is inside plane i when
// n_i.P + d_i - r <= 0 for a sphere of radius r.
struct SixPlaneBox {
    std::array<Vec4f, 6> normals;
    std::array<float, 6> distances;
};
SixPlaneBox load_box(uint32_t address);

struct BoxConstants {
    float zero, j, parallel;  // Z, J and E: |n.dir| at or below E is parallel
};

// The starting entry parameter, below any real entry.
constexpr uint32_t kNoEntryBits = 0xC7C35000u;  // -100000.0f

struct BoxEntry {
    bool hit;
    int entry_plane;  // the last plane whose normal became the entry normal; -1 none
    float fraction;   // meaningful on a hit only
};

// A sphere of `radius` moving from `origin` by `motion` (of length
// `length`, not zero) against the box: where it enters and through which
// plane. The entry normal changes whenever the entry parameter grows, also
// on a segment that then misses.
BoxEntry segment_box_entry(const Vec4f& origin, const Vec4f& motion, float length, float radius,
                           const SixPlaneBox& box, const BoxConstants& k);

}  // namespace render::collide
