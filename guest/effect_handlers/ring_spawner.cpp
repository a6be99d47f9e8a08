// The ring spawner: particles on a circle of the emitter's local xy plane,
// spread evenly over the angle the phase turned during the call; the phase
// carries over in the emitter's first handler word, wrapped into its period.
#include "guest/effect_handlers/handler_contract.h"

namespace {

using namespace effect_handlers;

constexpr uint32_t kRadius = HandlerRecord::kParams, kSpeed = HandlerRecord::kParams + 4;
constexpr uint32_t kVelocityMin = HandlerRecord::kParams + 0x08, kVelocityMax = HandlerRecord::kParams + 0x14;
constexpr uint32_t kPhase = Emitter::kHandlerState;

void prepare(SpawnCall& call) {
    box_ranges(call, kVelocityMin, kVelocityMax, 0);
    call.phase_step = phase_step(call, kSpeed);
    call.phase = rdf(call.emitter + kPhase);
}

void advance(SpawnCall& call) { call.phase = call.phase + call.phase_step; }  // single precision

// (r, 0, 0) turned about z by KA x p, into the particle's position.
uint32_t start_point(SpawnCall& call, uint32_t p) {
    const uint32_t t = call.local;
    for (uint32_t i = 0; i < 16; i++) wr32(t + 4 * i, i % 5 == 0 ? kLiteralOne : 0);
    g_ecx = t;
    vavodo_call_args(sub_0002B680, call.ra(kFirstOwnSite),
                     {vavodo_bits(vavodo_f32(static_cast<double>(rdf(kAngleUnit)) * call.phase))});
    wr32(call.point, rd32(call.record + kRadius));
    wr32(call.point + 4, 0);
    wr32(call.point + 8, 0);
    wr32(call.point + 12, kLiteralOne);
    g_ecx = t;
    vavodo_call_args(sub_0002F710, call.ra(kFirstOwnSite + 1), {p + Particle::kPosition, call.point});
    return p + Particle::kPosition;
}

uint32_t velocity(SpawnCall& call, uint32_t p) { return box_velocity(call, p, kVelocityMin, 0, kFirstOwnSite + 2); }

void finish(SpawnCall& call) { advance_phase(call, kSpeed); }

}  // namespace

// (emitter, record, dt): particles on the turning ring.
void sub_00031040() {
    SpawnerShape shape{0x00031040};
    shape.prepare = prepare;
    shape.before_allocate = advance;
    shape.start_point = start_point;
    shape.velocity = velocity;
    shape.finish = finish;
    run_spawner(shape);
}
