// Shape volumes: the three constructors, the move that keeps the corners with
// the position, the area-awake switch, the box's face planes and the test of
// an object's position against them, and the geometry list storage made at
// each level start.
#include "guest/spawning/shape_volume.h"

#include "guest/actors/message_pool.h"
#include "guest/actors/message_queue.h"
#include "guest/spawning/object_geometry.h"
#include "runtime/vavodo.h"

using namespace shape_volume;

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 read3(uint32_t at) { return {rdf(at), rdf(at + 4), rdf(at + 8)}; }
void write3(uint32_t at, Vec3 v) {
    wrf(at, v.x);
    wrf(at + 4, v.y);
    wrf(at + 8, v.z);
}
Vec3 minus(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// Each product at extended precision, the difference rounded once.
Vec3 cross(Vec3 a, Vec3 b) {
    const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    return {vavodo_f32(ay * bz - az * by), vavodo_f32(az * bx - ax * bz), vavodo_f32(ax * by - ay * bx)};
}

// The shared base, the shape's own words and its corners from the pointer
// arguments.
void construct(uint32_t kind, uint32_t corners, uint32_t start) {
    const uint32_t o = g_ecx;
    vavodo_call(sub_000DE660, start + 1);
    wr32(o + game_object::kClassFlags, rd32(o + game_object::kClassFlags) | game_object::class_flag::kShape);
    wr32(o + kKind, kind);
    wr32(o + kTriggerMask, 0);
    wr32(o + game_object::kVtable, kVtable);
    for (uint32_t k = 0; k < corners; k++) {
        const uint32_t from = vavodo_arg(k), to = corner(o, k);
        for (uint32_t i = 0; i < 12; i += 4) wr32(to + i, rd32(from + i));
    }
    g_eax = o;
    vavodo_ret(4 * corners);
}

// The unit vector of `v` through the normalise helper, in a guest local.
Vec3 normalised(Vec3 v, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t at = vavodo_locals(16, 16);
    write3(at, v);
    wr32(at + 12, 0);
    vavodo_call_args(sub_000FF0C2, ra, {at, at});
    const Vec3 u = read3(at);
    vavodo_locals_release(mark);
    return u;
}

uint32_t corner_count(uint32_t kind) {
    switch (kind) {
    case kind::kQuad: return 4;
    case kind::kBox: return 8;
    case kind::kTwoQuad: return 6;
    default: return 0;
    }
}

}  // namespace

// ecx new object; (p0..p3): kind 0; eax this; pops 16.
void sub_00096260() { construct(kind::kQuad, 4, 0x00096260); }

// ecx new object; (p0..p7): the box; eax this; pops 32.
void sub_00096310() { construct(kind::kBox, 8, 0x00096310); }

// ecx new object; (p0..p5): kind 2; eax this; pops 24.
void sub_00096440() { construct(kind::kTwoQuad, 6, 0x00096440); }

// ecx volume; (x, y, z, w): the used corners shifted by the move, then the
// position through slot +0x28; eax as the slot leaves it; pops 16.
void sub_00096530() {
    const uint32_t o = g_ecx;
    const uint32_t x = vavodo_arg(0), y = vavodo_arg(1), z = vavodo_arg(2);
    const double dx = static_cast<double>(vavodo_argf(0)) - rdf(o + game_object::kPosition);
    const float dy = vavodo_argf(1) - rdf(o + game_object::kPosition + 4);
    const float dz = vavodo_argf(2) - rdf(o + game_object::kPosition + 8);
    const uint32_t n = corner_count(rd32(o + kKind));
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t c = corner(o, i);
        wrf(c, vavodo_f32(rdf(c) + dx));
        wrf(c + 4, rdf(c + 4) + dy);
        wrf(c + 8, rdf(c + 8) + dz);
    }
    vavodo_vcall_args(o, game_object::slot::kSetPosition, 0x00096531, {x, y, z});
    vavodo_ret(16);
}

// ecx volume; (switch): an awake object that posts on sleep tells itself and
// cancels its pooled actions before bit 0x2000 follows bit 0; pops 4.
void sub_000971F0() {
    const uint32_t o = g_ecx;
    const uint32_t on = vavodo_arg(0) & 1;
    const uint32_t flags = rd32(o + game_object::kFlags);
    const uint32_t watched = game_object::flag::kAreaAwake | game_object::flag::kPostOnSleep;
    if ((flags & watched) == watched && (vavodo_arg(0) & 0xFF) == 0) {
        g_ecx = actors::kMessageQueue;
        vavodo_call_args(sub_000C7100, 0x000971F1, {o, 65});
        g_ecx = actors::kActorMessagePool;
        vavodo_call_args(sub_000C8090, 0x000971F2, {o});
    }
    const uint32_t now = rd32(o + game_object::kFlags);
    wr32(o + game_object::kFlags, (now & ~game_object::flag::kAreaAwake) | (on ? game_object::flag::kAreaAwake : 0));
    vavodo_ret(4);
}

// ecx volume; (normals, points): the six face planes of a box; al 1 when
// built, 0 for any other kind; pops 8.
void sub_000968E0() {
    const uint32_t o = g_ecx, normals = vavodo_arg(0), points = vavodo_arg(1);
    if (rd32(o + kKind) != kind::kBox) {
        vavodo_set_al(0);
        vavodo_ret(8);
        return;
    }
    Vec3 p[8];
    for (uint32_t i = 0; i < 8; i++) p[i] = read3(corner(o, i));
    const uint32_t ra = 0x000968E1;
    const Vec3 u01 = normalised(minus(p[0], p[1]), ra), u21 = normalised(minus(p[2], p[1]), ra + 1);
    const Vec3 u32 = normalised(minus(p[3], p[2]), ra + 2), u62 = normalised(minus(p[6], p[2]), ra + 3);
    const Vec3 u76 = normalised(minus(p[7], p[6]), ra + 4), u56 = normalised(minus(p[5], p[6]), ra + 5);
    const Vec3 u45 = normalised(minus(p[4], p[5]), ra + 6), u15 = normalised(minus(p[1], p[5]), ra + 7);
    const Vec3 u65 = {-u56.x, -u56.y, -u56.z};
    const struct {
        Vec3 normal;
        uint32_t reference;
    } faces[kFaces] = {
        {cross(u01, u21), 0}, {cross(u32, u62), 3}, {cross(u76, u56), 7},
        {cross(u45, u15), 4}, {cross(u15, u65), 1}, {cross(minus(p[3], p[7]), minus(p[4], p[7])), 0},
    };
    for (uint32_t f = 0; f < kFaces; f++) {
        write3(normals + 16 * f, faces[f].normal);
        wrf(normals + 16 * f + 12, 0.0f);
        const uint32_t from = corner(o, faces[f].reference);
        for (uint32_t i = 0; i < 16; i += 4) wr32(points + 16 * f + i, rd32(from + i));
    }
    vavodo_set_al(1);
    vavodo_ret(8);
}

// (object, normals, points): al 1 when the object's position is on the inner
// side of all six planes; pops 12.
void sub_000970D0() {
    const uint32_t o = vavodo_arg(0), normals = vavodo_arg(1), points = vavodo_arg(2);
    float p[4];
    for (uint32_t i = 0; i < 4; i++) p[i] = rdf(o + game_object::kPosition + 4 * i);
    if (rd32(o + game_object::kClassFlags) & game_object::class_flag::kCharacter) p[2] += rdf(kCharacterLift);
    const uint32_t mark = g_esp;
    const uint32_t v = vavodo_locals(16, 16);
    uint8_t inside = 1;
    for (uint32_t f = 0; f < kFaces && inside; f++) {
        for (uint32_t i = 0; i < 4; i++) wrf(v + 4 * i, p[i] - rdf(points + 16 * f + 4 * i));
        vavodo_call_args(sub_000FF0C2, 0x000970D1, {v, v});
        const uint32_t n = normals + 16 * f;
        const double d = static_cast<double>(rdf(n)) * rdf(v) + static_cast<double>(rdf(n + 4)) * rdf(v + 4) +
                         static_cast<double>(rdf(n + 8)) * rdf(v + 8);
        if (d < rdf(kPlaneThreshold)) inside = 0;
    }
    vavodo_locals_release(mark);
    vavodo_set_al(inside);
    vavodo_ret(12);
}

// The geometry list storage of a level: both lists empty, the counters
// zeroed, the player let into trigger tests, 128 fresh records free; pops 0.
void sub_000961D0() {
    namespace og = object_geometry;
    for (uint32_t at : {og::kRegistrations, og::kCleared, og::kList, og::kList + 4, og::kList + 8, og::kFree,
                        og::kFree + 4, og::kFree + 8})
        wr32(at, 0);
    wr8(kTriggerSwitch, 1);
    for (uint32_t n = 0; n < og::kRecords; n++) {
        vavodo_call_cdecl(sub_000E6B50, 0x000961D1, {og::kBytes});
        const uint32_t record = g_eax;
        if (record == 0) {
            // A spent pool without spill: stop rather than write at guest 0.
            VAVODO_LOG_ONCE("[GEOMETRY] geometry list storage: no memory for record %u\n", n);
            break;
        }
        g_ecx = record;
        vavodo_call(sub_000EB600, 0x000961D2);
        wr32(record + og::kObject, 0);
        g_ecx = og::kFree;
        vavodo_call_args(sub_000D09D0, 0x000961D3, {record});
    }
    vavodo_ret();
}

// Called by the level start: the storage above; pops 0.
void sub_00096250() {
    vavodo_jump(sub_000961D0);
}
