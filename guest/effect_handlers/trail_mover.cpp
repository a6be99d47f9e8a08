// The trail mover: every call each head's chain turns over by one segment
// (the last segment becomes the first and takes the head's position), so
// that the chain follows the head's path; the head moves under a constant
// acceleration; the emitter's bounds grow around the head and every segment
// by the head's size.
#include "guest/effect_handlers/transform_helpers.h"

namespace {

using namespace effect_handlers;

constexpr uint32_t kAcceleration = HandlerRecord::kParams;  // x, y, z

// The last segment moves to the front. A chain whose last segment has no
// previous one (not a chain the spawners built) is left as it is, as a
// chain of one: relinking it would write at guest 0x4C.
void turn_over(uint32_t head) {
    const uint32_t first = rd32(head + Particle::kChainNext), last = rd32(head + Particle::kChainLast);
    if (first == 0 || last == 0 || first == last) return;
    const uint32_t before = rd32(last + Particle::kChainPrevious);
    if (before == 0) return;
    wr32(last + Particle::kChainNext, first);
    wr32(before + Particle::kChainNext, 0);
    wr32(head + Particle::kChainLast, before);
    wr32(last + Particle::kChainPrevious, 0);
    wr32(first + Particle::kChainPrevious, last);
    wr32(head + Particle::kChainNext, last);
}

}  // namespace

// (emitter, record, dt): heads with their chains of segments.
void sub_00033220() {
    const uint32_t e = vavodo_arg(0), record = vavodo_arg(1);
    const float dt = vavodo_argf(2);
    const WorldTransform world =
        open_world_transform(e, (emitter_flags(e) & EmitterParams::kLocalSpace) != 0);
    for (uint32_t h = rd32(e + Emitter::kFirstParticle); h != 0; h = rd32(h + Particle::kLink)) {
        if (dt > rdf(kZero)) {  // a NaN step turns nothing over
            turn_over(h);
            const uint32_t first = rd32(h + Particle::kChainNext);
            if (first != 0)
                for (uint32_t i = 0; i < 4; i++) wr32(first + 4 * i, rd32(h + Particle::kPosition + 4 * i));
        }
        const uint32_t v = h + Particle::kVelocity;
        add_products(h + Particle::kPosition, v, dt, 4, 0);
        add_products(v, record + kAcceleration, dt, 3, 0);
        wrf(v + 12, vavodo_f32(static_cast<double>(rdf(v + 12)) + rdf(kOne)));

        const float r = rdf(h + Particle::kSize);  // for the head and all its segments
        float w[3];
        world_position(world, h + Particle::kPosition, 0x00033221, w);
        grow_bounds(e, w, r);
        for (uint32_t s = rd32(h + Particle::kChainNext); s != 0; s = rd32(s + Particle::kChainNext)) {
            world_position(world, s + Particle::kPosition, 0x00033222, w);
            grow_bounds(e, w, r);
        }
    }
    close_world_transform(world);
    vavodo_ret();
}
