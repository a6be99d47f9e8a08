// The box spawners: the point spawner (the spawn base, no drawn velocity),
// the velocity-box spawner (the spawn base, a velocity drawn in a box) and
// the box spawner (a start point drawn in a box of the emitter's local space,
// a velocity drawn in a second box). Each is the skeleton with its own start
// point and velocity; every component drawn costs one random draw, z first.
#include "guest/effect_handlers/handler_contract.h"

namespace {

using effect_handlers::box_ranges;
using effect_handlers::box_velocity;
using effect_handlers::draw_box;
using effect_handlers::HandlerRecord;
using effect_handlers::kLiteralOne;
using effect_handlers::Particle;
using effect_handlers::random_fraction;
using effect_handlers::SpawnCall;
using effect_handlers::SpawnerShape;

// Record parameters of the velocity-box and box spawners.
constexpr uint32_t kVelocityMin = HandlerRecord::kParams + 0x00;  // x, y, z
constexpr uint32_t kVelocityMax = HandlerRecord::kParams + 0x0C;
constexpr uint32_t kPointMin = HandlerRecord::kParams + 0x18;
constexpr uint32_t kPointMax = HandlerRecord::kParams + 0x24;
constexpr uint32_t kTwo = 0x40000000;  // the velocity-box spawner's V.w

void set_origin(uint32_t v) {
    wr32(v, 0);
    wr32(v + 4, 0);
    wr32(v + 8, 0);
    wr32(v + 12, kLiteralOne);
}

// sub_00030A30: L and V are the particle's own words, (0, 0, 0, 1.0) each,
// turned in place.
uint32_t point_start(SpawnCall&, uint32_t p) {
    set_origin(p + Particle::kPosition);
    return p + Particle::kPosition;
}
uint32_t point_velocity(SpawnCall&, uint32_t p) {
    set_origin(p + Particle::kVelocity);
    return p + Particle::kVelocity;
}

// sub_00030CC0: L the call's origin vector; V drawn in the velocity box with
// each offset (draw x range) kept as f32 in the frame, w = 2.0.
void velocity_box_prepare(SpawnCall& call) {
    box_ranges(call, kVelocityMin, kVelocityMax, 0);
    set_origin(call.point);
}
uint32_t velocity_box_start(SpawnCall& call, uint32_t) { return call.point; }
uint32_t velocity_box_velocity(SpawnCall& call, uint32_t) {
    float offset[3];
    uint32_t site = effect_handlers::kFirstOwnSite;
    for (int c = 2; c >= 0; c--) offset[c] = vavodo_f32(random_fraction(call.ra(site++)) * call.ranges[c]);
    for (int c = 0; c < 3; c++)
        wrf(call.vector + 4 * c, vavodo_f32(static_cast<double>(rdf(call.record + kVelocityMin + 4 * c)) + offset[c]));
    wr32(call.vector + 12, kTwo);
    return call.vector;
}

// sub_00030670: L drawn in the start-point box, V in the velocity box (built
// in the particle's velocity words), w = 1 + K1.
void box_prepare(SpawnCall& call) {
    box_ranges(call, kVelocityMin, kVelocityMax, 0);
    box_ranges(call, kPointMin, kPointMax, 3);
}
uint32_t box_start(SpawnCall& call, uint32_t) {
    draw_box(call, call.point, kPointMin, 3, effect_handlers::kFirstOwnSite);
    return call.point;
}
uint32_t box_spawner_velocity(SpawnCall& call, uint32_t p) {
    return box_velocity(call, p, kVelocityMin, 0, effect_handlers::kFirstOwnSite + 3);
}

}  // namespace

effect_handlers::SpawnerShape effect_handlers::box_spawner_shape(uint32_t start) {
    SpawnerShape shape{start};
    shape.prepare = box_prepare;
    shape.start_point = box_start;
    shape.velocity = box_spawner_velocity;
    return shape;
}

// The box spawner: (emitter, record, dt); start point and velocity drawn in boxes.
void sub_00030670() { effect_handlers::run_spawner(effect_handlers::box_spawner_shape(0x00030670)); }

// The point spawner: (emitter, record, dt); the fourth row of M + B, velocity
// the fourth row of M (or (0, 0, 0, 1.0) untransformed).
void sub_00030A30() {
    SpawnerShape shape{0x00030A30};
    shape.start_point = point_start;
    shape.velocity = point_velocity;
    effect_handlers::run_spawner(shape);
}

// The velocity-box spawner: (emitter, record, dt); the count rounded to f32
// and chopped inline.
void sub_00030CC0() {
    SpawnerShape shape{0x00030CC0};
    shape.count = effect_handlers::CountForm::kRoundedChop;
    shape.prepare = velocity_box_prepare;
    shape.start_point = velocity_box_start;
    shape.velocity = velocity_box_velocity;
    effect_handlers::run_spawner(shape);
}
