// The flying state: the projectile moves along the fixed horizontal line
// from its start to its aim point at the launch speed, its height the closed
// form of the launch arc at its age; the flight matrix follows pitch and
// yaw (and spins for the spinning types) and the display point rides one
// length ahead of the position.
#include "guest/projectiles/projectile_layout.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

constexpr uint32_t kHalf = 0x0018AC34, kUnit = 0x0018AC38, kZero = 0x0018AC58;
constexpr uint32_t kYawOffset = 0x0017BC78, kFullTurn = 0x004ACF84;
constexpr uint32_t kPivot = 0x00170620, kSpin = 0x0018AC50;
// Unlike the constants above, these are offsets within the projectile. They carry the height and
// distance from one step to the next, for the pitch.
constexpr uint32_t kArcHeight = 0x4BC, kArcDistance = 0x4C0;
constexpr uint32_t kSpinningTypes = 0x71500, kLastSpinningType = 18;

bool spins(uint32_t type) {
    // The mask has bits 8, 10, 12, 16, 17 and 18 set: type 10 shifts it to 0x1C5, whose low bit is
    // 1. The range test comes first because shifting a 32-bit value by 32 or more is undefined.
    return type <= kLastSpinningType && ((kSpinningTypes >> type) & 1) != 0;
}

void rotate(vavodo_fn axis_rotation, uint32_t matrix, double angle, uint32_t return_address) {
    g_ecx = matrix;
    vavodo_call_args(axis_rotation, return_address, {vavodo_bits(vavodo_f32(angle))});
}

}  // namespace

// ecx projectile; (dt): one step along the arc.
void sub_000D6530_gen() {
    const uint32_t p = g_ecx;
    if (const uint8_t dead = rd8(p + kDead)) {
        vavodo_set_al(dead);
        return vavodo_ret(4);
    }
    const double dt = vavodo_argf(0);
    const uint32_t mark = g_esp;
    const uint32_t d = vavodo_locals(32, 16), o = d + 16;
    for (uint32_t c = 0; c < 16; c += 4) wrf(d + c, vavodo_f32(static_cast<double>(rdf(p + kAim + c)) - rdf(p + kStart + c)));
    // Dropping the height difference before normalising makes the direction purely horizontal, so
    // s below is a ground distance.
    wrf(d + 8, 0.0f);
    vavodo_call_args(sub_000FF0C2, 0x000D6531, {d, d});
    const float s = vavodo_f32(rdf(p + kHorizontalSpeed) * dt);
    const double t = rdf(p + kAge), g = rdf(p + kGravity), vz = rdf(p + kVerticalSpeed);
    float n[4];
    for (uint32_t c = 0; c < 4; c++) n[c] = vavodo_f32(rdf(p + kCurrent + 4 * c) + static_cast<double>(rdf(d + 4 * c)) * s);
    // This replaces the z the loop just stored. Height comes from the start height and the age, so
    // rounding does not build up in it from step to step, while x and y advance from the current
    // position.
    n[2] = vavodo_f32(rdf(p + kStart + 8) + vz * t - rdf(kHalf) * (g * t * t));
    const double distance = rdf(p + kHorizontalSpeed) * t;
    double pitch;
    if (vavodo_fcom(t, rdf(kZero)) == 1) {
        // The pitch is the angle of the rise and run since the last step, so the stored height and
        // distance must be read before they are overwritten below.
        vavodo_call_cdecl(sub_000189F0, 0x000D6532,
                          {vavodo_bits(vavodo_f32(n[2] - static_cast<double>(rdf(p + kArcHeight)))),
                           vavodo_bits(vavodo_f32(distance - rdf(p + kArcDistance)))});
        pitch = vavodo_fpop();
    } else {
        pitch = rdf(p + kPitch);
    }
    vavodo_fpush(rdf(d));
    vavodo_call(sub_000FF834, 0x000D6533);
    double yaw = vavodo_fpop();
    // The arc cosine of x cannot tell left from right, so a negative y mirrors the angle:
    // direction (0, -1) gives a quarter turn, which becomes three quarters.
    if (rdf(d + 4) < rdf(kZero)) yaw = rdf(kFullTurn) - yaw;
    wrf(p + kArcHeight, n[2]);
    wrf(p + kArcDistance, vavodo_f32(distance));
    const uint32_t m = p + kFlightMatrix;
    g_ecx = m;
    vavodo_call(sub_0001FED0, 0x000D6534);
    rotate(sub_0002B590, m, pitch, 0x000D6535);
    rotate(sub_0002B680, m, rdf(kYawOffset) + yaw, 0x000D6536);
    wrf(o + 0, rdf(p + kLength));
    wrf(o + 4, 0.0f);
    wrf(o + 8, 0.0f);
    wrf(o + 12, 1.0f);
    g_ecx = m;
    vavodo_call_args(sub_000257B0, 0x000D6537, {o, o});
    // By now o holds the length offset turned by pitch and yaw. Rebuilding the matrix here
    // therefore leaves the display point free of the spin.
    if (spins(rd32(p + kType))) {
        g_ecx = m;
        vavodo_call(sub_0001FED0, 0x000D6538);
        g_ecx = m;
        vavodo_call_args(sub_0001FF40, 0x000D6539,
                         {vavodo_bits(vavodo_f32(static_cast<double>(rdf(p + kLength)) * rdf(kPivot))), 0, 0});
        // The angle is computed afresh from the life clock, not accumulated, and takes the place
        // of the pitch.
        const double turn = rdf(kHalf) * static_cast<double>(rdf(kYawOffset)) -
                            rdf(kSpin) * (static_cast<double>(rdf(p + kLifeClock)) * rdf(kFullTurn));
        rotate(sub_0002B590, m, turn, 0x000D653A);
        rotate(sub_0002B680, m, rdf(kYawOffset) + yaw, 0x000D653B);
    }
    for (uint32_t c = 0; c < 4; c++) {
        wrf(p + kCurrent + 4 * c, n[c]);
        wrf(p + kDisplay + 4 * c, vavodo_f32(static_cast<double>(n[c]) + rdf(o + 4 * c)));
    }
    // The velocity is measured from the movement actually made, so kPrevious must still hold the
    // position from before this step, and dt must not be zero.
    const double scale = rdf(kUnit) / dt;
    for (uint32_t c = 0; c < 16; c += 4)
        wrf(p + kVelocity + c, vavodo_f32((static_cast<double>(rdf(p + kCurrent + c)) - rdf(p + kPrevious + c)) * scale));
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
