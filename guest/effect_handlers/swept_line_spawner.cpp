// The swept-line spawner: particles on a segment of the emitter's local
// space at a phase that moves along it by a step per particle and wraps back
// to the start; velocities drawn in a box.
#include "guest/effect_handlers/handler_contract.h"

namespace {

using namespace effect_handlers;

constexpr uint32_t kStart = HandlerRecord::kParams, kEnd = HandlerRecord::kParams + 0x0C;
constexpr uint32_t kVelocityMin = 0x20, kVelocityMax = 0x2C, kStep = 0x38;
constexpr uint32_t kPhase = Emitter::kHandlerState;

void prepare(SpawnCall& call) {
    box_ranges(call, kVelocityMin, kVelocityMax, 0);
    call.phase = rdf(call.emitter + kPhase);
}

// The point at the phase; then the phase moves on and wraps at K1. A phase
// that a subtraction of K1 no longer changes (infinite, or too large for K1
// to count) cannot wrap: it restarts at the segment's start.
uint32_t start_point(SpawnCall& call, uint32_t) {
    const double p = call.phase;
    for (uint32_t c = 0; c < 3; c++) {
        const double start = rdf(call.record + kStart + 4 * c);
        wrf(call.point + 4 * c, vavodo_f32(start + p * (rdf(call.record + kEnd + 4 * c) - start)));
    }
    wr32(call.point + 12, kLiteralOne);
    float next = vavodo_f32(p + rdf(call.record + kStep));
    while (next > rdf(kOne)) {
        const float wrapped = vavodo_f32(static_cast<double>(next) - rdf(kOne));
        if (wrapped == next) {
            VAVODO_LOG_ONCE("[FX] swept-line phase %g cannot wrap\n", static_cast<double>(next));
            next = 0;
            break;
        }
        next = wrapped;
    }
    call.phase = next;
    return call.point;
}

uint32_t velocity(SpawnCall& call, uint32_t p) { return box_velocity(call, p, kVelocityMin, 0, kFirstOwnSite); }

void finish(SpawnCall& call) { wrf(call.emitter + kPhase, call.phase); }

}  // namespace

// (emitter, record, dt): particles along the swept segment.
void sub_00032380() {
    SpawnerShape shape{0x00032380};
    shape.prepare = prepare;
    shape.start_point = start_point;
    shape.velocity = velocity;
    shape.finish = finish;
    run_spawner(shape);
}
