// The player's sticks: the left stick walks, runs, turns or stops the hero
// relative to the camera and places the brain's move target ahead of him;
// the right stick moves the view's override pair or puts the view into its
// orbit. The movement step picks the free look instead while the view is in
// it.
#include <cmath>

#include "guest/cameras/camera.h"
#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "guest/characters/player_controls.h"
#include "guest/characters/player_state.h"
#include "guest/characters/player_steering.h"
#include "runtime/vavodo.h"

using namespace player_controls;
using guest_words::f;
using View = cameras::CameraView;
using player_steering::place_move_target;
using player_steering::post;
using player_steering::set_mode;

namespace {
constexpr uint32_t kDeadZone = 0x001706A4;
constexpr uint32_t kRunThreshold = 0x00174A60;
constexpr uint32_t kHalfTurn = 0x00174D48;
constexpr uint32_t kSideBounds[4] = {0x00174EFC, 0x00174EF8, 0x00174EF4, 0x00174EF0};  // of the half turn
constexpr uint32_t kRestDecay = 0x00174F00, kMomentumDecay = 0x0018AC34;
constexpr uint32_t kSteadyLimit = 0x0017058C, kSteadyFactor = 0x00174D44;
constexpr uint32_t kTurnAbove = 0x00174EE0, kTurnBelow = 0x0017231C;  // of the half turn
constexpr uint32_t kLookStep = 0x0018AC50, kPullBack = 0x00174698;
constexpr uint32_t kOrbitLeft = 0x0017119C, kOrbitRight = 0x00174F04;
constexpr uint32_t kWalkDelay = 0x00174ED8;    // f64
constexpr uint32_t kSideYLimit = 0x00174EE8;   // f64
constexpr uint32_t kMomentumCap = 0x00174680;  // f64
constexpr uint32_t kRailCamera = 4;

uint32_t camera_type(uint32_t view, uint32_t ra) {
    g_ecx = view;
    vavodo_call(sub_00067CF0, ra);
    return g_eax;
}

// An angle brought into 0 to one turn.
float wrapped(double a) {
    const double turn = f(kTurn);
    if (a < 0.0) a += turn;
    else if (a > turn) a -= turn;
    return vavodo_f32(a);
}

float angle_of(float a, float b, uint32_t ra) {
    vavodo_call_cdecl(sub_000189F0, ra, {vavodo_bits(a), vavodo_bits(b)});
    return vavodo_f32(vavodo_fpop());
}

bool side_sector(double s, double h) {
    const double b0 = h * f(kSideBounds[0]), b1 = h * f(kSideBounds[1]);
    const double b2 = h * f(kSideBounds[2]), b3 = h * f(kSideBounds[3]);
    return (b0 < s && s < b1) || (b3 < s && s < b2);
}

// Stop below the dead zone, walk after the walk delay, run at once.
void speed_rules(uint32_t view, float dt) {
    const double d = f(kDeflection);
    if (d <= f(kDeadZone)) {
        post(kInputStop, 0x00099147);
        set_mode(view, kModeStanding, 0x00099148);
        wrf(kWalkTimer, 0.0f);
    } else if (d < f(kRunThreshold)) {
        if (f(kWalkTimer) <= rdd(kWalkDelay)) {
            wrf(kWalkTimer, vavodo_f32(f(kWalkTimer) + dt));
        } else {
            post(kInputWalk, 0x00099149);
            wrf(view + kViewMoveClock, 0.0f);
        }
        set_mode(view, kModeMoving, 0x0009914A);
    } else {
        post(kInputRun, 0x0009914B);
        wrf(kWalkTimer, 0.0f);
        wrf(view + kViewMoveClock, 0.0f);
        set_mode(view, kModeMoving, 0x0009914C);
    }
}

// The yaw the stick is read against: the override pair's direction while
// the view draws from it outside the free look, else the view's heading or
// the latched yaw.
float camera_yaw(uint32_t view) {
    if (rd8(view + View::kUseOverride) != 0 && rd8(view + kViewFreeLook) == 0) {
        const uint32_t t = view + View::kOverrideTarget, e = view + View::kOverrideEye;
        return angle_of(vavodo_f32(f(e) - f(t)), vavodo_f32(f(t + 4) - f(e + 4)), 0x00099152);
    }
    return rd8(kYawLatched) == 0 ? rdf(view + View::kHeading) : rdf(kLatchedYaw);
}

void steer(uint32_t view, float a, float dt) {
    const uint32_t c = rd32(player_state::kPlayer);
    const float heading = wrapped(static_cast<double>(a) + camera_yaw(view));
    place_move_target(view, heading, 0x00099153);
    const uint32_t p = c + game_object::kPosition;
    double sum = 0.0;
    for (uint32_t k = 0; k < 12; k += 4) {
        const double d = vavodo_f32(f(p + k) - f(kLastPosition + k));
        sum += d * d;
    }
    const bool moved = std::sqrt(sum) > f(kDeadZone);
    for (uint32_t k = 0; k < 16; k += 4) wr32(kLastPosition + k, rd32(p + k));
    if (std::fabs(static_cast<double>(heading) - f(kLastHeading)) < f(kSteadyLimit) * f(kSteadyFactor) && moved) {
        float m = vavodo_f32(f(kMomentum) + static_cast<double>(dt) * f(kDeflection));
        if (m > rdd(kMomentumCap)) m = 2.0f;
        wrf(kMomentum, m);
    } else {
        wrf(kMomentum, vavodo_f32(f(kMomentum) * f(kMomentumDecay)));
    }
    wrf(kLastHeading, heading);
    wr8(kSteered, 1);
}
}  // namespace

// (dt): the left stick to the hero's movement, camera-relative; pops 0.
void sub_00099140() {
    const float dt = vavodo_argf(0);
    const uint32_t view = rd32(player_state::kCameraView);
    const uint32_t c = rd32(player_state::kPlayer);
    if (f(kDeflection) < f(kDeadZone)) {
        post(kInputStop, 0x00099141);
        set_mode(view, kModeStanding, 0x00099142);
        wrf(kMomentum, vavodo_f32(f(kMomentum) * f(kRestDecay)));
        wrf(kWalkTimer, 0.0f);
        if (rd32(c + character::kCharFlags) & kWalkOn)
            place_move_target(view, rdf(c + game_object::kHeading), 0x00099143);
        vavodo_ret();
        return;
    }
    const float a = wrapped(angle_of(-rdf(kLeftX), rdf(kLeftY), 0x00099144));
    if (camera_type(view, 0x00099145) == 0) set_mode(view, kModeStanding, 0x00099146);
    if (rd32(view + View::kViewMode) != kModeHeld) {
        if (rd8(kStandStill) != 0) {
            post(kInputStop, 0x0009914D);
            set_mode(view, kModeStanding, 0x0009914E);
            wrf(kWalkTimer, 0.0f);
        } else {
            const double h = f(kHalfTurn);
            if (!side_sector(f(kStickAngle), h)) {
                speed_rules(view, dt);
            } else if (!(f(kLeftY) >= rdd(kSideYLimit))) {
                bool turn = false;
                if (camera_type(view, 0x0009914F) == kRailCamera) {
                    vavodo_call_cdecl(sub_0003C3E0, 0x00099150, {vavodo_bits(a)});
                    const double size = vavodo_fpop();
                    turn = size > h * f(kTurnAbove) || size < h * f(kTurnBelow) ||
                           rd32(view + View::kViewMode) == kModeTurning;
                }
                if (turn) {
                    post(kInputWalk, 0x00099154);
                    post(kInputTurn, 0x00099155);
                    wrf(kWalkTimer, 0.0f);
                    set_mode(view, kModeTurning, 0x00099156);
                } else {
                    set_mode(view, kModeMoving, 0x00099151);
                    speed_rules(view, dt);
                }
            }
        }
    }
    steer(view, a, dt);
    vavodo_ret();
}

// (dt): the free look while the view is in it, else the left stick; x87
// 0.0; pops 0.
void sub_0009A850() {
    const uint32_t dt = vavodo_arg(0);
    const uint32_t view = rd32(player_state::kCameraView);
    if (rd8(view + kViewFreeLook) != 0) vavodo_call_cdecl(sub_00098130, 0x0009A851, {dt});
    else vavodo_call_cdecl(sub_00099140, 0x0009A852, {dt});
    vavodo_fpush(0.0);
    vavodo_ret();
}

// (dt): the right stick moves the override pair along its direction in the
// free look, else starts the orbit; x87 0.0; pops 0.
void sub_000997E0() {
    const float x = rdf(kRightX), y = rdf(kRightY);
    if (x == 0.0f && y == 0.0f) {
        vavodo_fpush(0.0);
        vavodo_ret();
        return;
    }
    const uint32_t view = rd32(player_state::kCameraView);
    if (rd8(view + kViewFreeLook) != 0) {
        const uint32_t t = view + View::kOverrideTarget, e = view + View::kOverrideEye;
        const uint32_t mark = g_esp;
        const uint32_t d = vavodo_locals(32, 16), step = d + 16;
        for (uint32_t k = 0; k < 16; k += 4) wrf(d + k, vavodo_f32(f(t + k) - f(e + k)));
        vavodo_call_args(sub_000FF0C2, 0x000997E1, {d, d});
        uint32_t by = d;
        if (y > rdf(kDeadZone)) {
            g_ecx = d;
            vavodo_call_args(sub_0001D770, 0x000997E2, {step, rd32(kLookStep)});
            by = step;
        } else if (y < rdf(kPullBack)) {
            g_ecx = d;
            vavodo_call_args(sub_0001D770, 0x000997E3, {step, vavodo_bits(-3.0f)});
            by = step;
        }
        for (uint32_t k = 0; k < 16; k += 4) {
            wrf(t + k, vavodo_f32(f(t + k) + f(by + k)));
            wrf(e + k, vavodo_f32(f(e + k) + f(by + k)));
        }
        vavodo_locals_release(mark);
    } else {
        wrf(kWalkTimer, 0.0f);
        wr32(view + View::kOrbitAngle, rd32(x < 0.0f ? kOrbitLeft : kOrbitRight));
        set_mode(view, kModeOrbit, 0x000997E4);
        wr8(kSteered, 1);
    }
    vavodo_fpush(0.0);
    vavodo_ret();
}
