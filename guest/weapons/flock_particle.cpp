// The particle of a flock: its start for a character at a random place in
// the box, the write-back of its place and facing into the character, the
// animation switch by mode, and the steering limit the handlers share.
#include <cmath>

#include "guest/effects/effect_draws.h"
#include "guest/weapons/particle_system.h"
#include "runtime/vavodo.h"

using namespace particle_system;

namespace {
uint32_t character_of(uint32_t p) { return rd32(p + particle::kCharacter); }
}  // namespace

// ecx particle; (character, box minimum, box maximum): countdown -1, a
// random timer and place in the box, zero velocity, the character placed
// and told its stance; pops 12.
void sub_000899B0() {
    const uint32_t p = g_ecx, c = vavodo_arg(0), min = vavodo_arg(1), max = vavodo_arg(2);
    wr32(p + particle::kMode, 0);
    wr32(p + particle::kCharacter, c);
    const double r = fx::draw_random(0x000899B1);
    const uint32_t timer = fx::truncate_to_int(rdf(kTimerScale) * (rdf(kOne) + r), 0x000899B2);
    wr16(p + particle::kTimer, static_cast<uint16_t>(timer));
    wr16(p + particle::kCountdown, 0xFFFF);
    for (uint32_t i = 0; i < 12; i += 4) wr32(p + particle::kVelocity + i, 0);
    wrf(p + particle::kVelocity + 12, 1.0f);
    // The place is built in a local vector whose fourth word the guest never
    // sets; it is copied with the rest.
    const uint32_t mark = g_esp, place = vavodo_locals(16, 4);
    for (uint32_t axis = 0; axis < 3; axis++) {
        const double ra = fx::draw_random(0x000899B3 + axis);
        const double v = rdf(min + 4 * axis) * ra + rdf(max + 4 * axis) * (rdf(kOne) - ra);
        wrf(place + 4 * axis, vavodo_f32(v));
    }
    for (uint32_t i = 0; i < 16; i += 4) wr32(p + particle::kPosition + i, rd32(place + i));
    vavodo_locals_release(mark);
    wr32(p + particle::kHeading, 0);
    vavodo_vcall_args(c, slot::kSetPosition, 0x000899B6,
                      {rd32(p + particle::kPosition), rd32(p + particle::kPosition + 4), rd32(p + particle::kPosition + 8)});
    vavodo_vcall_args(c, slot::kHeading, 0x000899B7, {0});
    vavodo_vcall_args(c, slot::kTrackVector, 0x000899B8, {c + 0xF0});
    g_ecx = c;
    vavodo_call_args(sub_00086660, 0x000899B9, {0});
    vavodo_ret(12);
}

// ecx particle; (system +0x20): nothing to do; al 1; pops 4.
void sub_00089AC0() {
    vavodo_set_al(1);
    vavodo_ret(4);
}

// ecx particle; (mode 0, 1 or 2): a new mode starts its animation at a
// random speed (id 0 for mode 1, 2 for mode 2, 33 otherwise); pops 4.
void sub_00089AD0() {
    const uint32_t p = g_ecx, mode = vavodo_arg(0);
    if (mode == rd32(p + particle::kMode)) {
        vavodo_ret(4);
        return;
    }
    wr32(p + particle::kMode, mode);
    const double r = fx::draw_random(0x00089AD1);
    const float speed = vavodo_f32(rdf(kSpeedBase) + rdf(kSpeedSpan) * r);
    const uint32_t id = mode == 1 ? 0 : mode == 2 ? 2 : 33;
    g_ecx = character_of(p);
    vavodo_call_args(sub_00086580, 0x00089AD2, {id, 3, 0, 0, vavodo_bits(speed), 1, 0});
    vavodo_ret(4);
}

// ecx particle; (unused word): the character placed at the particle, its
// pitch from the velocity and its heading set; eax the heading slot's
// answer; pops 4.
void sub_00089B60() {
    const uint32_t p = g_ecx, c = character_of(p);
    vavodo_vcall_args(c, slot::kSetPosition, 0x00089B61,
                      {rd32(p + particle::kPosition), rd32(p + particle::kPosition + 4), rd32(p + particle::kPosition + 8)});
    double h = 0;
    for (uint32_t axis = 0; axis < 2; axis++) {
        vavodo_fpush(rdf(p + particle::kVelocity + 4 * axis));
        vavodo_fpush(rdd(kSpeedExponent));
        vavodo_call(sub_001002D4, 0x00089B62 + axis);
        h += vavodo_fpop();
    }
    h = std::sqrt(h);
    vavodo_call_cdecl(sub_000189F0, 0x00089B64,
                      {rd32(p + particle::kVelocity + 8), vavodo_bits(vavodo_f32(h))});
    const double a = vavodo_fpop();
    vavodo_vcall_args(c, slot::kSetRotation, 0x00089B65, {vavodo_bits(vavodo_f32(-a)), 0, 0});
    vavodo_vcall_args(c, slot::kHeading, 0x00089B66, {rd32(p + particle::kHeading)});
    vavodo_ret(4);
}

// (vector of 4 f32): a vector longer than the steering limit scaled down
// to it, al 1; otherwise left as it is, al 0; caller pops.
void sub_00089E00() {
    const uint32_t v = vavodo_arg(0);
    g_ecx = v;
    vavodo_call(sub_0001CC10, 0x00089E01);
    const double length = vavodo_fpop();
    const double limit = rdf(kSteeringLimit);
    if (length > limit) {
        const double scale = limit / length;
        for (uint32_t i = 0; i < 16; i += 4) wrf(v + i, vavodo_f32(rdf(v + i) * scale));
        vavodo_set_al(1);
    } else {
        vavodo_set_al(0);
    }
    vavodo_ret();
}
