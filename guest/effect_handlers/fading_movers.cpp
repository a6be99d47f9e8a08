// The fading movers: in one pass over the emitter's particles, motion by the
// velocity (plain, under an acceleration, or with drag and pushes), alpha and
// size from their base values over the age fraction, and the emitter's
// bounds grown around each particle by its new size. They serve every draw
// kind.
#include "guest/effect_handlers/transform_helpers.h"

namespace {

using namespace effect_handlers;

enum class Member { kPlain, kAccelerating, kTurbulent };

constexpr uint32_t kAlphaSpan = HandlerRecord::kParams, kSizeSpan = HandlerRecord::kParams + 8;
constexpr uint32_t kAcceleration = HandlerRecord::kParams + 0x10;  // g along z
constexpr uint32_t kTurbulence = HandlerRecord::kParams + 0x10;    // push min, max, gain, scale

// (emitter, record, dt); the call sites' return addresses follow `start`.
void run_fading_mover(uint32_t start, Member member) {
    const uint32_t e = vavodo_arg(0), record = vavodo_arg(1);
    const float dt = vavodo_argf(2);
    const FadeSpan alpha = fade_span(record, kAlphaSpan), size = fade_span(record, kSizeSpan);
    const WorldTransform world =
        open_world_transform(e, (emitter_flags(e) & EmitterParams::kLocalSpace) != 0);
    const uint32_t first = rd32(e + Emitter::kFirstParticle);

    // Sites: the scene vector, three draws, then the world position.
    const uint32_t draw_site = start + 2, world_site = start + (member == Member::kTurbulent ? 5 : 1);
    float g[4] = {};
    Turbulence turbulent{};
    Bounds box{};
    if (member == Member::kAccelerating && first != 0) {
        const double zero = rdf(kZero);
        g[0] = g[1] = vavodo_f32(dt * zero);
        g[2] = vavodo_f32(static_cast<double>(dt) * rdf(record + kAcceleration));
        g[3] = dt;
    }
    if (member == Member::kTurbulent) {
        turbulent = turbulence(record, kTurbulence, dt, world.out, start + 1);
        box = read_bounds(e);
    }
    // The plain mover rounds the y, z and w products first, the others z and w.
    const uint32_t rounded = kRoundZ | kRoundW | (member == Member::kPlain ? kRoundY : 0);

    for (uint32_t p = first; p != 0; p = rd32(p + Particle::kLink)) {
        const uint32_t v = p + Particle::kVelocity;
        add_products(p + Particle::kPosition, v, dt, 4, rounded);
        if (member == Member::kAccelerating) {
            for (uint32_t i = 0; i < 4; i++) wrf(v + 4 * i, vavodo_f32(static_cast<double>(rdf(v + 4 * i)) + g[i]));
        } else if (member == Member::kTurbulent) {
            turbulent_velocity(p, turbulent, dt, draw_site);
        }
        // The fade-in's first comparison reads the quotient before its store.
        const double quotient = static_cast<double>(rdf(p + Particle::kAge)) / rdf(p + Particle::kLifespan);
        const float t = vavodo_f32(quotient);
        wrf(p + Particle::kAlpha, fade(rdf(p + Particle::kBaseAlpha), quotient, t, alpha.a, alpha.b, alpha.d));
        const float r = fade(rdf(p + Particle::kBaseSize), t, t, size.a, size.b, size.d);
        wrf(p + Particle::kSize, r);

        float w[3];
        world_position(world, p + Particle::kPosition, world_site, w);
        if (member == Member::kTurbulent) {
            box.grow_around(w, r);
        } else {
            grow_bounds(e, w, r);
        }
    }
    if (member == Member::kTurbulent) {
        // The copies go back, with 1.0 in both fourth words, also for an empty list.
        write_bounds(e, box);
        wr32(e + Emitter::kBoundsMin + 12, kLiteralOne);
        wr32(e + Emitter::kBoundsMax + 12, kLiteralOne);
        g_eax = kLiteralOne;
    }
    close_world_transform(world);
    vavodo_ret();
}

}  // namespace

// (emitter, record, dt): plain motion, alpha and size faded.
void sub_00034600() { run_fading_mover(0x00034600, Member::kPlain); }

// (emitter, record, dt): acceleration (dt K0, dt K0, dt g, dt), alpha and size faded.
void sub_00034910() { run_fading_mover(0x00034910, Member::kAccelerating); }

// (emitter, record, dt): drag, a random push and the scene-vector push,
// alpha and size faded; the bounds kept in copies; eax = 1.0.
void sub_00034050() { run_fading_mover(0x00034050, Member::kTurbulent); }
