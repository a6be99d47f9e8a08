// The orbiting spawn-point spawner: the path box spawner's particles (the
// spawn allocation, orientation +0x50, spin +0x60), each also moved by an
// offset on an ellipse around the emitter whose angle turns with the
// emitter's phase, which carries over in its first handler word.
#include "guest/effect_handlers/handler_contract.h"
#include "runtime/guest_math.h"

namespace {

using namespace effect_handlers;

constexpr uint32_t kRadiusX = 0x78, kRadiusY = 0x7C, kPhaseRate = 0x80;

void prepare(SpawnCall& call) {
    path_box_ranges(call);
    call.phase_step = phase_step(call, kPhaseRate);
    call.phase = rdf(call.emitter + Emitter::kHandlerState);
}

void advance(SpawnCall& call) { call.phase = call.phase + call.phase_step; }  // single precision

// The orbit offset (rx cos a, ry sin a, 0, K1), a = the angle unit x the phase.
void orbit(SpawnCall& call, double offset[4]) {
    const double a = static_cast<double>(rdf(kAngleUnit)) * call.phase;
    offset[0] = rdf(call.record + kRadiusX) * rc_cos(a);
    offset[1] = rdf(call.record + kRadiusY) * rc_sin(a);
    offset[2] = 0;
    offset[3] = rdf(kOne);
}

void orient(SpawnCall& call, uint32_t p) { orient_and_spin(call, p, true, 0x50, 0x60); }

void finish(SpawnCall& call) { advance_phase(call, kPhaseRate); }

}  // namespace

// (emitter, record, dt): particles around the orbiting spawn point.
void sub_000359C0() {
    SpawnerShape shape = box_spawner_shape(0x000359C0);
    shape.prepare = prepare;
    shape.before_allocate = advance;
    shape.position_offset = orbit;
    shape.after_particle = orient;
    shape.finish = finish;
    run_spawner(shape);
}
