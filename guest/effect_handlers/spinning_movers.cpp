// The spinning movers of the mesh (draw kind 2) and rotated-sprite (draw
// kind 4) particles: motion under a constant acceleration, the four angles
// turned by their rates, and the emitter's bounds grown around each particle
// (by M2 on every side for the meshes, to the point itself for the sprites).
// An emitter of another draw kind is left alone.
#include "guest/effect_handlers/transform_helpers.h"

namespace {

using namespace effect_handlers;

constexpr uint32_t kAcceleration = HandlerRecord::kParams;  // x, y, z
constexpr uint32_t kMeshMargin = 0x001709B4;                // M2
constexpr uint32_t kMeshAngles = 0x48, kMeshSpin = 0x58;    // draw kind 2
constexpr uint32_t kQuadAngles = 0x50, kQuadSpin = 0x60;    // draw kind 4
// x and y products are added unrounded, z and w stored as f32 first.
constexpr uint32_t kZW = kRoundZ | kRoundW;

// (emitter, record, dt) for the mover of draw kind `kind`.
void run_spinner(uint32_t start, uint32_t kind) {
    const uint32_t e = vavodo_arg(0), record = vavodo_arg(1);
    const float dt = vavodo_argf(2);
    const uint32_t flags = emitter_flags(e);
    if ((flags & kDrawKindMask) != kind) {  // nothing read beyond the flags
        vavodo_ret();
        return;
    }
    const WorldTransform world = open_world_transform(e, (flags & EmitterParams::kLocalSpace) != 0);
    const bool mesh = kind == 2;
    float a[3] = {};  // the meshes' acceleration x dt, once a call
    if (mesh)
        for (uint32_t c = 0; c < 3; c++) a[c] = vavodo_f32(static_cast<double>(dt) * rdf(record + kAcceleration + 4 * c));

    for (uint32_t p = rd32(e + Emitter::kFirstParticle); p != 0; p = rd32(p + Particle::kLink)) {
        const uint32_t v = p + Particle::kVelocity;
        add_products(p + Particle::kPosition, v, dt, 4, kZW);
        if (mesh) {
            for (uint32_t c = 0; c < 3; c++) wrf(v + 4 * c, rdf(v + 4 * c) + a[c]);  // single precision
        } else {
            add_products(v, record + kAcceleration, dt, 3, kRoundZ);
        }
        wrf(v + 12, vavodo_f32(static_cast<double>(rdf(v + 12)) + rdf(kOne)));
        add_products(p + (mesh ? kMeshAngles : kQuadAngles), p + (mesh ? kMeshSpin : kQuadSpin), dt, 4, kZW);
        float w[3];
        world_position(world, p + Particle::kPosition, start + 1, w);
        if (mesh)
            grow_bounds(e, w, rdf(kMeshMargin));
        else
            grow_bounds_exact(e, w);
    }
    close_world_transform(world);
    vavodo_ret();
}

}  // namespace

// Draw kind 2 (emitter, record, dt): meshes move, spin and widen the bounds by M2.
void sub_00033610() { run_spinner(0x00033610, 2); }

// Draw kind 4 (emitter, record, dt): rotated sprites move and spin; the bounds just hold them.
void sub_00033E10() { run_spinner(0x00033E10, 4); }
