// The geometry build: a shape object's corners become the triangles of its
// faces, one unit normal per face, the centre of the corners and a bounding
// radius in its geometry record.
#include <cmath>

#include "guest/spawning/object_geometry.h"
#include "guest/spawning/shape_volume.h"
#include "runtime/vavodo.h"

using namespace object_geometry;

namespace {

constexpr uint32_t kOneBits = 0x3F800000;
constexpr uint32_t kCornerUnit = 0x0018AC38;  // f32 added to the centre's w per corner
constexpr uint32_t kZero = 0x0018AC58;        // f32 the deviation's sign is tested against

struct Triangle {
    uint8_t a, b, c;
};

// The triangles of each kind in build order, corners by index.
const Triangle kQuad[] = {{0, 1, 3}, {1, 2, 3}};
const Triangle kBox[] = {{0, 1, 3}, {1, 2, 3}, {7, 6, 4}, {6, 5, 4}, {3, 2, 7}, {2, 6, 7},
                         {4, 5, 0}, {5, 1, 0}, {4, 0, 7}, {0, 3, 7}, {1, 5, 2}, {5, 6, 2}};
const Triangle kTwoQuad[] = {{0, 1, 3}, {1, 2, 3}, {0, 4, 5}, {0, 5, 1}};

// The triangle set-up on copies (x, y, z, 1.0) of its corners on the stack.
void build_triangle(uint32_t record, uint32_t object, uint32_t t, Triangle tri, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t copies = vavodo_locals(48, 16);
    const uint8_t corners[3] = {tri.a, tri.b, tri.c};
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t from = shape_volume::corner(object, corners[k]), to = copies + 16 * k;
        for (uint32_t i = 0; i < 12; i += 4) wr32(to + i, rd32(from + i));
        wr32(to + 12, kOneBits);
    }
    g_ecx = triangle(record, t);
    vavodo_call_args(sub_000410D0, ra, {copies, copies + 16, copies + 32});
    vavodo_locals_release(mark);
}

// (b - a) x (c - a) of the stored triangle into normal f.
void face_normal(uint32_t record, uint32_t f, uint32_t t, uint32_t ra) {
    const uint32_t tri = triangle(record, t);
    g_ecx = normal(record, f);
    vavodo_call_args(sub_0003FCA0, ra, {tri + kCornerA, tri + kCornerB, tri + kCornerC});
}

void scale_inline(uint32_t record, uint32_t f, uint32_t t) {
    const float r = rdf(triangle(record, t) + kInverseCrossLength);
    const uint32_t n = normal(record, f);
    for (uint32_t i = 0; i < 16; i += 4) wrf(n + i, rdf(n + i) * r);
}

// Centre, extents and radius over the kind's corners.
void bound(uint32_t record, uint32_t object, uint32_t corners, uint32_t scale) {
    const uint32_t centre = record + kCentre;
    wrf(centre, 0.0f);
    wrf(centre + 4, 0.0f);
    wrf(centre + 8, 0.0f);
    wr32(centre + 12, kOneBits);
    for (uint32_t i = 0; i < corners; i++) {
        const uint32_t p = shape_volume::corner(object, i);
        for (uint32_t k = 0; k < 3; k++) wrf(centre + 4 * k, rdf(centre + 4 * k) + rdf(p + 4 * k));
        wrf(centre + 12, rdf(centre + 12) + rdf(kCornerUnit));
    }
    for (uint32_t k = 0; k < 4; k++) wrf(centre + 4 * k, rdf(centre + 4 * k) * rdf(scale));
    float e[3] = {0.0f, 0.0f, 0.0f};
    for (uint32_t k = 0; k < 3; k++) {
        for (uint32_t i = 0; i < corners; i++) {
            double d = static_cast<double>(rdf(centre + 4 * k)) - rdf(shape_volume::corner(object, i) + 4 * k);
            if (d < rdf(kZero)) d = -d;
            if (d > e[k]) e[k] = vavodo_f32(d);
        }
    }
    const double sum = static_cast<double>(e[0]) * e[0] + static_cast<double>(e[1]) * e[1] +
                       static_cast<double>(e[2]) * e[2];
    wrf(record + kRadius, vavodo_f32(std::sqrt(sum)));
}

}  // namespace

// ecx record; (object): the object stored, and for kinds 0 to 2 its
// triangles, normals, centre and radius; pops 4.
void sub_00094070() {
    const uint32_t record = g_ecx, object = vavodo_arg(0);
    wr32(record + kObject, object);
    if (object == 0) {
        vavodo_ret(4);
        return;
    }
    const uint32_t kind = rd32(object + shape_volume::kKind);
    uint32_t ra = 0x00094071;
    if (kind == shape_volume::kind::kTwoQuad) {
        for (uint32_t t = 0; t < 4; t++) build_triangle(record, object, t, kTwoQuad[t], ra++);
        for (uint32_t f = 0; f < 2; f++) {
            face_normal(record, f, f, ra++);
            g_ecx = normal(record, f);
            vavodo_call_args(sub_0001D740, ra++, {rd32(triangle(record, f) + kInverseCrossLength)});
        }
        bound(record, object, 6, 0x0017058C);
    } else if (kind == shape_volume::kind::kBox) {
        for (uint32_t f = 0; f < 6; f++) {
            build_triangle(record, object, 2 * f, kBox[2 * f], ra++);
            build_triangle(record, object, 2 * f + 1, kBox[2 * f + 1], ra++);
            face_normal(record, f, 2 * f, ra++);
            scale_inline(record, f, 2 * f);
        }
        bound(record, object, 8, 0x00170450);
    } else if (kind == shape_volume::kind::kQuad) {
        build_triangle(record, object, 0, kQuad[0], ra++);
        build_triangle(record, object, 1, kQuad[1], ra++);
        face_normal(record, 0, 0, ra++);
        scale_inline(record, 0, 0);
        bound(record, object, 4, 0x00170580);
    }
    vavodo_ret(4);
}
