// Prop bodies: taking one for an object (with its debug tree entries),
// resetting, pushing and stepping them, the contact response that slides or
// bounces a body up to five times a step, and the weapon object's draw-mode
// switch with which a stopped body ends its motion.
#include "guest/weapons/prop_body.h"

#include <cmath>

#include "guest/weapons/entity.h"
#include "guest/weapons/weapon_object.h"
#include "runtime/vavodo.h"

using namespace prop_body;

namespace {
const uint32_t kOneBits = 0x3F800000;  // 1.0f
const uint32_t kNameBytes = 128;

struct Vec4 {
    float c[4];
};
Vec4 load(uint32_t at) { return {{rdf(at), rdf(at + 4), rdf(at + 8), rdf(at + 12)}}; }
void store(uint32_t at, const Vec4& v) {
    for (int k = 0; k < 4; k++) wrf(at + 4 * k, v.c[k]);
}
void copy4(uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < 16; i += 4) wr32(to + i, rd32(from + i));
}
void store_identity(uint32_t m) {
    for (uint32_t k = 0; k < 16; k++) wr32(m + 4 * k, (k % 5 == 0) ? kOneBits : 0);
}

// M = identity turned by the three angles at `angles`, in the order the
// object's own rotation is built.
void angle_matrix(uint32_t m, uint32_t angles, uint32_t ra) {
    store_identity(m);
    g_ecx = m;
    vavodo_call_args(sub_00024030, ra, {rd32(angles)});
    g_ecx = m;
    vavodo_call_args(sub_0002B590, ra + 1, {rd32(angles + 4)});
    g_ecx = m;
    vavodo_call_args(sub_0002B680, ra + 2, {rd32(angles + 8)});
}

// The sweep record from `from` to `to` with the body's radius widened by
// `margin`.
void fill_sweep(uint32_t rec, uint32_t from, uint32_t to, float radius, uint32_t flags) {
    copy4(rec + sweep::kStart, from);
    copy4(rec + sweep::kEnd, to);
    const Vec4 a = load(from), b = load(to);
    Vec4 d;
    for (int k = 0; k < 4; k++) d.c[k] = vavodo_f32(double(b.c[k]) - double(a.c[k]));
    store(rec + sweep::kMotion, d);
    wrf(rec + sweep::kRadius, radius);
    wrf(rec + sweep::kRadiusSquared, vavodo_f32(double(radius) * double(radius)));
    wr32(rec + sweep::kFlags, flags);
    wr32(rec + sweep::kWord44, 0);
}

bool hit(uint32_t rec) { return rd32(rec + sweep::kHitFlags) & 1; }

void query(uint32_t body, uint32_t rec, void (*object_query)(), uint32_t ra) {
    if (rd8(body + kPointQuery) != 0)
        vavodo_call_cdecl(sub_000447A0, ra, {rec});
    else
        vavodo_call_cdecl(object_query, ra + 1, {rec});
}

void end_motion(uint32_t body, uint32_t object, uint32_t ra) {
    g_ecx = object;
    vavodo_call_args(sub_00091D40, ra, {1, 6});
    wr32(body + kState, state::kStopped);
}

void publish_float(uint32_t name, uint32_t format, uint32_t i, uint32_t field, float low, float high, float step,
                   uint32_t ra) {
    vavodo_call_cdecl(sub_000FF763, ra, {name, format, i});
    vavodo_call_cdecl(sub_000E4DC0, ra + 1,
                      {name, field, vavodo_bits(low), vavodo_bits(high), vavodo_bits(step)});
}
}  // namespace

// ecx body: the defaults; pops 0.
void sub_00088480() {
    const uint32_t b = g_ecx;
    wrf(b + kBounce, 1.7f);
    wrf(b + kWeight, 100.0f);
    wrf(b + kRadius, 1.0f);
    wrf(b + kMass, 4.0f);
    wr8(b + kPointQuery, 0);
    wr32(b + kObject, 0);
    wrf(b + kForceTerm, vavodo_f32(double(rdf(kForceDefault)) / double(rdf(kForceDivisor))));
    for (uint32_t v : {kStartPosition, kPosition, kStartVelocity, kVelocity, kStartAngles, kAngles, kPushForce})
        store(b + v, {{0, 0, 0, 1.0f}});
    store(b + kStartSpinAxis, {{1.0f, 0, 0, 1.0f}});
    store(b + kSpinAxis, {{1.0f, 0, 0, 1.0f}});
    wr32(b + kStartSpinRate, 0);
    wr32(b + kSpinRate, 0);
    wr32(b + kRollScale, rd32(kRollConstant));
    wr32(b + kState, state::kResting);
    wr32(b + kPushTime, 0);
    vavodo_ret();
}

// No bodies in use; cdecl.
void sub_00089210() {
    wr32(kCount, 0);
    vavodo_ret();
}

// (dt): every body in use stepped; cdecl.
void sub_00089220() {
    const uint32_t dt = vavodo_arg(0);
    for (int32_t i = 0; i < static_cast<int32_t>(rd32(kCount)); i++) {
        g_ecx = body(static_cast<uint32_t>(i));
        vavodo_call_args(sub_00088DD0, 0x00089221, {dt});
    }
    vavodo_ret();
}

// (object, radius): the next body takes the object, rests at its start
// and is published in the debug tree; a seventeenth is ignored; cdecl.
void sub_00088C70() {
    const uint32_t object = vavodo_arg(0), radius = vavodo_arg(1);
    const int32_t count = static_cast<int32_t>(rd32(kCount));
    if (count > static_cast<int32_t>(kMaxBodies) - 1) {
        vavodo_ret();
        return;
    }
    const uint32_t i = static_cast<uint32_t>(count), b = body(i);
    wr32(kCount, i + 1);
    g_ecx = b;
    vavodo_call_args(sub_00088650, 0x00088C71, {object, radius});
    g_ecx = b;
    vavodo_call(sub_00088590, 0x00088C72);
    const uint32_t mark = g_esp;
    const uint32_t name = vavodo_locals(kNameBytes, 4);
    vavodo_call_cdecl(sub_000FF763, 0x00088C73, {name, kResetName, i});
    vavodo_call_cdecl(sub_000E4E20, 0x00088C74, {name, 0x00088C00, b, 0});
    publish_float(name, kBounceName, i, b + kBounce, 1.0f, 2.0f, 0.05f, 0x00088C75);
    publish_float(name, kWeightName, i, b + kWeight, 1.0f, 20000.0f, 100.0f, 0x00088C77);
    publish_float(name, kRadiusName, i, b + kRadius, 0.0f, 100.0f, 1.0f, 0x00088C79);
    publish_float(name, kMassName, i, b + kMass, 0.0f, 100.0f, 1.0f, 0x00088C7B);
    vavodo_call_cdecl(sub_000FF763, 0x00088C7D, {name, kQueryName, i});
    vavodo_call_cdecl(sub_000E4E00, 0x00088C7E, {name, b + kPointQuery});
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (object, strength, time): every body in use that moves the object
// pushed; cdecl.
void sub_00088C20() {
    const uint32_t object = vavodo_arg(0), strength = vavodo_arg(1), time = vavodo_arg(2);
    for (int32_t i = 0; i < static_cast<int32_t>(rd32(kCount)); i++) {
        const uint32_t b = body(static_cast<uint32_t>(i));
        if (rd32(b + kObject) != object) continue;
        g_ecx = b;
        vavodo_call_args(sub_00088710, 0x00088C21, {strength, time});
    }
    vavodo_ret();
}

// (body, word): the debug tree's reset action; cdecl.
void sub_00088C00() {
    const uint32_t b = vavodo_arg(0), word = vavodo_arg(1);
    if (b != 0 && word == 0) {
        g_ecx = b;
        vavodo_call(sub_00088590, 0x00088C01);
    }
    vavodo_ret();
}

// ecx body; (object, radius): the body starts where the object stands;
// eax the object's fourth angle word, 0 without an object; pops 8.
void sub_00088650() {
    const uint32_t b = g_ecx, object = vavodo_arg(0), radius = vavodo_arg(1);
    wr32(b + kObject, object);
    if (object == 0) {
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    copy4(b + kStartPosition, object + game_object::kPosition);
    copy4(b + kPosition, object + game_object::kPosition);
    copy4(b + kStartAngles, object + game_object::kAngles);
    copy4(b + kAngles, b + kStartAngles);
    wr32(b + kRadius, radius);
    g_eax = rd32(b + kStartAngles + 12);
    vavodo_ret(8);
}

// ecx body: body and object back at the start, resting; pops 0.
void sub_00088590() {
    const uint32_t b = g_ecx;
    copy4(b + kPosition, b + kStartPosition);
    copy4(b + kVelocity, b + kStartVelocity);
    store(b + kSpinAxis, {{1.0f, 0, 0, 1.0f}});
    wr32(b + kSpinRate, rd32(b + kStartSpinRate));
    wr32(b + kState, state::kResting);
    const uint32_t object = rd32(b + kObject);
    if (object != 0) {
        const uint32_t p = b + kStartPosition, a = b + kStartAngles;
        vavodo_vcall_args(object, game_object::slot::kSetPosition, 0x00088591, {rd32(p), rd32(p + 4), rd32(p + 8)});
        vavodo_vcall_args(object, game_object::slot::kSetRotation, 0x00088592, {rd32(a), rd32(a + 4), rd32(a + 8)});
        g_ecx = object;
        vavodo_call_args(sub_00091D40, 0x00088593, {0, 0});
    }
    vavodo_ret();
}

// ecx body; (strength, time): a resting body set moving with a push along
// its object's own y axis; pops 8.
void sub_00088710() {
    const uint32_t b = g_ecx, strength = vavodo_arg(0), time = vavodo_arg(1);
    const uint32_t object = rd32(b + kObject);
    if (rd32(b + kState) != state::kResting || object == 0) {
        vavodo_ret(8);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(64 + 32, 16), v = m + 64, out = m + 80;
    angle_matrix(m, object + game_object::kAngles, 0x00088711);
    store(v, {{0, 0, 0, 1.0f}});
    wr32(v + 4, strength);
    g_ecx = m;
    vavodo_call_args(sub_0002F710, 0x00088714, {out, v});
    copy4(b + kPushForce, out);
    vavodo_locals_release(mark);
    wr32(b + kPushTime, time);
    wr32(b + kState, state::kMoving);
    vavodo_ret(8);
}

// ecx body; (dt): a moving body's motion step: force and push, the two
// sweeps, the roll and the object moved and turned; pops 4.
void sub_00088DD0() {
    const uint32_t b = g_ecx, dt_bits = vavodo_arg(0);
    const uint32_t object = rd32(b + kObject);
    if (object == 0 || rd32(b + kState) != state::kMoving) {
        vavodo_ret(4);
        return;
    }
    const double dt = vavodo_argf(0);
    const float radius = rdf(b + kRadius);
    wrf(b + kRollScale, vavodo_f32(double(rdf(kRollConstant)) * (double(radius) * double(radius))));
    const float w = vavodo_f32(-double(rdf(b + kWeight)) / double(rdf(kForceDivisor)));
    wrf(b + kForceTerm, w);
    Vec4 g = {{0, 0, vavodo_f32(double(w) * double(rdf(kForceDivisor))), 1.0f}};
    if (rdf(b + kPushTime) > rdf(kPushTimeFloor)) {
        wrf(b + kPushTime, vavodo_f32(double(rdf(b + kPushTime)) - dt));
        const Vec4 f = load(b + kPushForce);
        for (int k = 0; k < 4; k++) g.c[k] = vavodo_f32(double(g.c[k]) + double(f.c[k]) * double(w));
    }
    const uint32_t mark = g_esp;
    const uint32_t scratch = vavodo_locals(64 + 3 * 16 + sweep::kBytes, 16);
    const uint32_t m = scratch, gv = scratch + 64, a = gv + 16, old = a + 16, rec = old + 16;
    store(gv, g);
    g_ecx = gv;
    vavodo_call_args(sub_0001D7B0, 0x00088DD1, {a, vavodo_bits(vavodo_f32(double(w) * double(rdf(b + kMass))))});
    copy4(old, b + kPosition);
    {
        const Vec4 acc = load(a);
        Vec4 v = load(b + kVelocity), p = load(b + kPosition);
        for (int k = 0; k < 4; k++) v.c[k] = vavodo_f32(double(v.c[k]) + double(acc.c[k]) * dt);
        for (int k = 0; k < 4; k++) p.c[k] = vavodo_f32(double(p.c[k]) + double(v.c[k]) * dt);
        store(b + kVelocity, v);
        store(b + kPosition, p);
    }
    for (uint32_t i = 0; i < sweep::kBytes; i += 4) wr32(rec + i, 0);
    fill_sweep(rec, old, b + kPosition, radius, sweep::kFirstFlags);
    wr32(rec + sweep::kIgnore, object);
    wr32(rec + sweep::kZero3C, 0);
    query(b, rec, sub_00069AA0, 0x00088DD2);
    if (hit(rec)) {
        const uint32_t met = rd32(rec + sweep::kHitObject);
        if (met != 0 && (rd32(met + game_object::kClassFlags) & game_object::class_flag::kWeaponObject)) {
            end_motion(b, object, 0x00088DD4);
        } else {
            g_ecx = b;
            vavodo_call_args(sub_00088870, 0x00088DD5, {rec, dt_bits, 5});
        }
    }
    // The second sweep keeps the first's ignored object and word +0x3C.
    const float wide = vavodo_f32(double(radius) + double(rdf(kSecondSweepMargin)));
    fill_sweep(rec, old, b + kPosition, wide, sweep::kSecondFlags);
    query(b, rec, sub_00069920, 0x00088DD6);
    if (hit(rec)) {
        const uint32_t met = rd32(rec + sweep::kHitObject);
        if (met != 0 && (rd32(met + game_object::kClassFlags) & game_object::class_flag::kCharacter)) {
            g_ecx = entity::kMessageQueue;
            vavodo_call_args(sub_000C72A0, 0x00088DD8, {met, object, kStopMessageWord, 0});
            end_motion(b, object, 0x00088DD9);
        }
    }
    angle_matrix(m, b + kAngles, 0x00088DDA);
    g_ecx = m;
    vavodo_call_args(sub_00088330, 0x00088DDD,
                     {b + kSpinAxis, vavodo_bits(vavodo_f32(dt * double(rdf(b + kSpinRate))))});
    g_ecx = m;
    vavodo_call_args(sub_00034CE0, 0x00088DDE, {b + kAngles});
    vavodo_locals_release(mark);
    g_ecx = object;
    vavodo_call_args(sub_000181C0, 0x00088DDF, {b + kPosition});
    g_ecx = object;
    vavodo_call_args(sub_00018180, 0x00088DE0, {b + kAngles});
    vavodo_ret(4);
}

// ecx body; (sweep record, dt, tries left): the velocity reflected off the
// contact by the bounce factor and the rest of the step swept again; with
// no tries left the body stops at the contact; pops 12.
void sub_00088870() {
    const uint32_t b = g_ecx, rec = vavodo_arg(0), dt_bits = vavodo_arg(1);
    const int32_t tries = static_cast<int32_t>(vavodo_arg(2));
    const double dt = vavodo_argf(1);
    const uint32_t contact = rec + sweep::kStart;
    if (tries <= 0) {
        copy4(b + kPosition, contact);
        store(b + kVelocity, {{0, 0, 0, 1.0f}});
        vavodo_ret(12);
        return;
    }
    const Vec4 n = load(rec + sweep::kNormal), motion = load(rec + sweep::kMotion);
    const double d = (double(n.c[0]) * motion.c[0] + double(n.c[1]) * motion.c[1]) + double(n.c[2]) * motion.c[2];
    const double h = double(rdf(b + kBounce)) * d;
    const double q = h / dt;
    Vec4 v = load(b + kVelocity);
    for (int k = 0; k < 4; k++) v.c[k] = vavodo_f32(double(v.c[k]) - double(n.c[k]) * q);
    store(b + kVelocity, v);
    const uint32_t mark = g_esp;
    const uint32_t next = vavodo_locals(sweep::kBytes + 16, 16), end = next + sweep::kBytes;
    for (uint32_t i = 0; i < sweep::kBytes; i += 4) wr32(next + i, 0);
    const Vec4 c = load(contact);
    Vec4 e;
    for (int k = 0; k < 4; k++) e.c[k] = vavodo_f32(double(c.c[k]) + double(v.c[k]) * dt);
    store(end, e);
    fill_sweep(next, contact, end, rdf(b + kRadius), sweep::kResponseFlags);
    query(b, next, sub_00069A30, 0x00088871);
    if (hit(next)) {
        g_ecx = b;
        vavodo_call_args(sub_00088870, 0x00088873, {next, dt_bits, static_cast<uint32_t>(tries - 1)});
        vavodo_locals_release(mark);
        vavodo_ret(12);
        return;
    }
    copy4(b + kPosition, next + sweep::kEnd);
    const Vec4 p = load(b + kPosition);
    double r[3], len = 0;
    for (int k = 0; k < 3; k++) r[k] = double(vavodo_f32(double(p.c[k]) - double(c.c[k])));
    len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
    for (int k = 0; k < 3; k++) r[k] = vavodo_f32(r[k] / len);
    double axis[3] = {double(v.c[1]) * r[2] - double(v.c[2]) * r[1], double(v.c[2]) * r[0] - double(v.c[0]) * r[2],
                      double(v.c[0]) * r[1] - double(v.c[1]) * r[0]};
    const double alen = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    for (int k = 0; k < 3; k++) wrf(b + kSpinAxis + 4 * k, vavodo_f32(axis[k] / alen));
    wr32(b + kSpinAxis + 12, 0);
    const double speed = std::sqrt(double(v.c[0]) * v.c[0] + double(v.c[1]) * v.c[1] + double(v.c[2]) * v.c[2]);
    wrf(b + kSpinRate, vavodo_f32(double(rdf(kSpinFactor)) * (speed / double(rdf(b + kRollScale)))));
    vavodo_locals_release(mark);
    vavodo_ret(12);
}

// ecx weapon object; (mode, animation): draw mode 0 (meshes) or 1 (model or
// pieces, the model's animation started and a shatter set off); eax 0, the
// shatter's answer, or mode - 1 for any other mode; pops 8.
void sub_00091D40() {
    using namespace weapon_object;
    const uint32_t w = g_ecx, mode = vavodo_arg(0), animation = vavodo_arg(1);
    const uint32_t flags = rd32(w + kFlags);
    if (mode == draw_mode::kMeshes) {
        wr32(w + kFlags, flags & ~flag::kDrawMode);
        g_eax = 0;
    } else if (mode == draw_mode::kModel) {
        wr32(w + kFlags, (flags | 0x200) & ~0x400u);
        const uint32_t node = rd32(w + kModelNode);
        if (node != 0) {
            g_ecx = node;
            vavodo_call_args(sub_000259F0, 0x00091D41, {animation, 3, 0, 0, kOneBits, 0, 0});
        }
        g_eax = 0;
        if (rd32(w + kAttachSet) != 0) {
            g_ecx = w;
            vavodo_call_args(sub_00091BF0, 0x00091D42, {animation});
        }
    } else {
        g_eax = mode - 1;
    }
    vavodo_ret(8);
}
