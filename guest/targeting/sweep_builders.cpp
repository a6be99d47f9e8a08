// The sweep volume builders: eight corners stored and averaged into the
// centre, the six face planes (normals from the corners by the face table,
// or as passed), then the bounds and radii by the refresh.
#include "guest/targeting/sweep_record.h"

using namespace sweep;

namespace {

constexpr uint32_t kOne = 0x3F800000;

enum class Normals { FromCorners, Copied, Packed };

// Corner k of the face table's entry for `face` (signed index).
int32_t face_corner(uint32_t face, uint32_t k) {
    return static_cast<int8_t>(rd8(kFaceTable + 4 * face + k));
}

// The cross-product normal of face k (w 0), normalised in place; (1, 1, 1,
// 1) for a face whose edge sum equals the degenerate value on every axis.
void face_normal(uint32_t record, uint32_t k, uint32_t return_address) {
    const uint32_t a = corner(record, face_corner(k, 0)), b = corner(record, face_corner(k, 1));
    const uint32_t c = corner(record, face_corner(k, 2));
    float e1[3], e2[3];
    for (uint32_t axis = 0; axis < 3; axis++) {
        e1[axis] = rdf(a + 4 * axis) - rdf(b + 4 * axis);
        e2[axis] = rdf(b + 4 * axis) - rdf(c + 4 * axis);
    }
    const double flat = rdf(kDegenerate);
    const uint32_t n = normal(record, k);
    if (static_cast<double>(e1[0]) + e2[0] == flat && static_cast<float>(e1[1] + e2[1]) == flat &&
        static_cast<float>(e1[2] + e2[2]) == flat) {
        for (uint32_t w = 0; w < 4; w++) wr32(n + 4 * w, kOne);
        return;
    }
    wrf(n, vavodo_f32(static_cast<double>(e1[1]) * e2[2] - static_cast<double>(e1[2]) * e2[1]));
    wrf(n + 4, vavodo_f32(static_cast<double>(e1[2]) * e2[0] - static_cast<double>(e1[0]) * e2[2]));
    wrf(n + 8, vavodo_f32(static_cast<double>(e1[0]) * e2[1] - static_cast<double>(e1[1]) * e2[0]));
    wr32(n + 12, 0);
    vavodo_call_args(sub_000FF0C2, return_address, {n, n});
}

// The one body: corners from 16-byte words or 12-byte points, normals by
// the form, each distance from its face's corner a; then the refresh.
void build(uint32_t record, uint32_t corners, uint32_t normals, Normals form, uint32_t return_address) {
    const uint32_t stride = form == Normals::Packed ? 12 : 16;
    float centre[4] = {0, 0, 0, 1.0f};
    for (uint32_t i = 0; i < kCornerCount; i++) {
        const uint32_t to = corner(record, static_cast<int32_t>(i)), from = corners + stride * i;
        for (uint32_t w = 0; w < 4; w++) wr32(to + 4 * w, form == Normals::Packed && w == 3 ? kOne : rd32(from + 4 * w));
        for (uint32_t w = 0; w < 4; w++) centre[w] = centre[w] + rdf(to + 4 * w);
    }
    const float scale = rdf(kCentreScale);
    for (uint32_t w = 0; w < 4; w++) wrf(record + kCentre + 4 * w, centre[w] * scale);
    wr32(record + kRadius, 0);
    for (uint32_t k = 0; k < kFaces; k++) {
        const uint32_t n = normal(record, k);
        if (form == Normals::FromCorners) {
            face_normal(record, k, return_address + k);
        } else {
            const uint32_t from = normals + stride * k;
            for (uint32_t w = 0; w < 4; w++) wr32(n + 4 * w, form == Normals::Packed && w == 3 ? kOne : rd32(from + 4 * w));
        }
        const uint32_t a = corner(record, face_corner(k, 0));
        const float d = rdf(n) * rdf(a) + rdf(n + 4) * rdf(a + 4) + rdf(n + 8) * rdf(a + 8);
        wrf(distance(record, k), -d);
    }
    g_ecx = record;
    vavodo_call(sub_0006A9D0, return_address + kFaces);
}

}  // namespace

// From eight 16-byte corners (record; corners), the face normals from them.
void sub_0006B020() {
    build(g_ecx, vavodo_arg(0), 0, Normals::FromCorners, 0x0006B021);
    vavodo_ret(4);
}

// From eight 16-byte corners and six 16-byte normals (record; corners, normals).
void sub_0006B5C0() {
    build(g_ecx, vavodo_arg(0), vavodo_arg(1), Normals::Copied, 0x0006B5C1);
    vavodo_ret(8);
}

// From eight 12-byte points and six 12-byte normals (record; points, normals).
void sub_0006BA00() {
    build(g_ecx, vavodo_arg(0), vavodo_arg(1), Normals::Packed, 0x0006BA01);
    vavodo_ret(8);
}
