// The particle movers: every live particle of the emitter moves by its
// velocity, its velocity changes as the mover says (not at all, a constant
// acceleration along z, or drag with a random push and a push along the
// scene vector), and the emitter's bounds grow around its world position by
// its size.
#include "guest/effect_handlers/transform_helpers.h"

namespace {

using namespace effect_handlers;

enum class Member { kPlain, kAccelerating, kTurbulent };

constexpr uint32_t kAcceleration = HandlerRecord::kParams;  // sub_00032D60: g along z
constexpr uint32_t kTurbulence = HandlerRecord::kParams;    // type 2000: push min, max, drag, scale

// (emitter, record, dt); the call sites' return addresses follow `start`.
void run_mover(uint32_t start, Member member) {
    const uint32_t e = vavodo_arg(0), record = vavodo_arg(1);
    const float dt = vavodo_argf(2);
    const uint32_t first = rd32(e + Emitter::kFirstParticle);
    const WorldTransform world =
        open_world_transform(e, (emitter_flags(e) & EmitterParams::kLocalSpace) != 0);

    // Sites: the scene vector, three draws, then the world position.
    const uint32_t draw_site = start + 2, world_site = start + (member == Member::kTurbulent ? 5 : 1);
    float g = 0;
    Turbulence turbulent{};
    if (member == Member::kAccelerating) g = vavodo_f32(static_cast<double>(dt) * rdf(record + kAcceleration));
    if (member == Member::kTurbulent) turbulent = turbulence(record, kTurbulence, dt, world.out, start + 1);

    for (uint32_t p = first; p != 0; p = rd32(p + Particle::kLink)) {
        add_products(p + Particle::kPosition, p + Particle::kVelocity, dt, 4, 0);
        const uint32_t v = p + Particle::kVelocity;
        if (member == Member::kAccelerating) {
            wrf(v + 8, vavodo_f32(static_cast<double>(rdf(v + 8)) + g));
            wrf(v + 12, vavodo_f32(static_cast<double>(rdf(v + 12)) + rdf(kOne)));
        } else if (member == Member::kTurbulent) {
            turbulent_velocity(p, turbulent, dt, draw_site);
        }
        float w[3];
        world_position(world, p + Particle::kPosition, world_site, w);
        grow_bounds(e, w, rdf(p + Particle::kSize));
    }
    close_world_transform(world);
    vavodo_ret();
}

}  // namespace

// Type 2000 (emitter, record, dt): drag, a random push in the record's box
// and the push along the scene vector.
void sub_00032780() { run_mover(0x00032780, Member::kTurbulent); }

// (emitter, record, dt): plain motion.
void sub_00032B60() { run_mover(0x00032B60, Member::kPlain); }

// (emitter, record, dt): constant acceleration along z, velocity w + K1.
void sub_00032D60() { run_mover(0x00032D60, Member::kAccelerating); }
