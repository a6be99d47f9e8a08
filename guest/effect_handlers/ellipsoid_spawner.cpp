// The ellipsoid spawner: each particle starts on an ellipsoid of the
// emitter's local space (three radii, an azimuth and a polar angle drawn in
// the record's ranges, moved by a centre offset) with a velocity drawn in a
// box.
#include "guest/effect_handlers/handler_contract.h"
#include "runtime/guest_math.h"

namespace {

using namespace effect_handlers;

constexpr uint32_t kRadiusMin = HandlerRecord::kParams, kRadiusMax = HandlerRecord::kParams + 0x0C;
constexpr uint32_t kAzimuthMin = 0x20, kPolarMin = 0x24, kAzimuthMax = 0x28, kPolarMax = 0x2C;
constexpr uint32_t kVelocityMin = 0x30, kVelocityMax = 0x3C, kCentre = 0x48;
constexpr int kRadii = 0, kVelocities = 3, kAzimuth = 6, kPolar = 7;  // in the ranges

void prepare(SpawnCall& call) {
    box_ranges(call, kVelocityMin, kVelocityMax, kVelocities);
    box_ranges(call, kRadiusMin, kRadiusMax, kRadii);
    call.ranges[kAzimuth] = vavodo_f32(static_cast<double>(rdf(call.record + kAzimuthMax)) - rdf(call.record + kAzimuthMin));
    call.ranges[kPolar] = vavodo_f32(static_cast<double>(rdf(call.record + kPolarMax)) - rdf(call.record + kPolarMin));
}

// minimum + range x draw, kept as f32.
float drawn(SpawnCall& call, uint32_t minimum, int range, uint32_t site) {
    return vavodo_f32(rdf(call.record + minimum) + random_fraction(call.ra(site)) * call.ranges[range]);
}

// Radius x, y, z, azimuth, polar angle; the point written into the particle.
uint32_t start_point(SpawnCall& call, uint32_t p) {
    float radius[3];
    for (uint32_t c = 0; c < 3; c++) radius[c] = drawn(call, kRadiusMin + 4 * c, kRadii + c, kFirstOwnSite + c);
    const float a = vavodo_f32(rdf(kAngleUnit) * static_cast<double>(drawn(call, kAzimuthMin, kAzimuth, kFirstOwnSite + 3)));
    const double b = rdf(kAngleUnit) * static_cast<double>(drawn(call, kPolarMin, kPolar, kFirstOwnSite + 4));
    const double sin_b = rc_sin(b);
    const float point[3] = {vavodo_f32(radius[0] * (rc_cos(a) * sin_b)), vavodo_f32(radius[1] * (rc_sin(a) * sin_b)),
                            vavodo_f32(radius[2] * rc_cos(b))};
    const uint32_t at = p + Particle::kPosition;
    for (uint32_t c = 0; c < 3; c++)
        wrf(at + 4 * c, vavodo_f32(static_cast<double>(point[c]) + rdf(call.record + kCentre + 4 * c)));
    wrf(at + 12, 2.0f);
    return at;
}

uint32_t velocity(SpawnCall& call, uint32_t p) {
    return box_velocity(call, p, kVelocityMin, kVelocities, kFirstOwnSite + 5);
}

}  // namespace

// (emitter, record, dt): particles on the ellipsoid.
void sub_00031500() {
    SpawnerShape shape{0x00031500};
    shape.prepare = prepare;
    shape.start_point = start_point;
    shape.velocity = velocity;
    run_spawner(shape);
}
