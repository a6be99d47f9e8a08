// The debug camera: free flight (the sticks turn and move it) and orbit
// (it circles the followed point at a distance, pulled in by a collision
// query, and can zoom). Each step ends by placing its own view's camera
// matrix and updating that view. Methods on the camera record (ecx).
#include "guest/scene/debug_camera.h"

#include "guest/scene/render_view.h"
#include "guest/scene/view_math.h"
#include "runtime/vavodo.h"

using scene::CollisionQuery;
using scene::DebugCamera;
using scene::kOneBits;

namespace {

// Image constants.
constexpr uint32_t kAngleUnit = 0x4104F4;      // K: radians per angle unit
constexpr uint32_t kOne = 0x18AC38;            // k
constexpr uint32_t kZero = 0x18AC58;
constexpr uint32_t kZoomStep = 0x171338, kDistanceFloor = 0x170448;
constexpr uint32_t kWrapAbove = 0x170570, kWrapBelow = 0x171334, kFullTurn = 0x1705C0;
constexpr uint32_t kOrbitPitchHigh = 0x1707A8, kOrbitPitchLow = 0x171330;

// Immediates of the guest code.
constexpr float kDistanceReset = 5.0f, kOrbitPitchMax = 90.0f, kOrbitPitchMin = -10.0f;

// Control numbers of the controller queries.
enum : uint32_t {
    kToggleMode = 0, kToggleSelector = 1, kLiftUp = 6, kLiftDown = 7, kSideways = 9, kForward = 10,
    kToggleOrbitFlag = 12, kClimbUp = 15, kClimbDown = 16, kToggleZoom = 17, kTurn = 18, kPitchStick = 19,
};

constexpr uint32_t kFreeFlight = 0, kOrbit = 1;

bool pressed(uint32_t selector, uint32_t control, uint32_t ra) {
    vavodo_call_cdecl(sub_000E8960, ra, {selector, control});
    return g_eax != 0;
}

bool held(uint32_t selector, uint32_t control, uint32_t ra) {
    vavodo_call_cdecl(sub_000E88B0, ra, {selector, control});
    return g_eax != 0;
}

double analog(uint32_t selector, uint32_t control, uint32_t ra) {
    vavodo_call_cdecl(sub_000E8540, ra, {selector, control});
    return vavodo_fpop();
}

uint32_t selector_of(uint32_t camera) {
    return rd32(camera + DebugCamera::kSelector);
}

void toggle_byte(uint32_t at) {
    wr8(at, rd8(at) == 0 ? 1 : 0);
}

void flip_angles(uint32_t camera) {
    wr32(camera + DebugCamera::kPitch, scene::negated(rd32(camera + DebugCamera::kPitch)));
    wr32(camera + DebugCamera::kHeading, scene::negated(rd32(camera + DebugCamera::kHeading)));
}

// K times the angle at `field`, as the float pushed for it.
uint32_t radians(uint32_t camera, uint32_t field) {
    return vavodo_bits(vavodo_f32(static_cast<double>(rdf(kAngleUnit)) * rdf(camera + field)));
}

// Above the upper bound an angle loses a full turn, then below the lower
// bound it gains one.
float wrapped(float angle) {
    if (angle > rdf(kWrapAbove)) angle = vavodo_f32(static_cast<double>(angle) - rdf(kFullTurn));
    if (angle < rdf(kWrapBelow)) angle = vavodo_f32(static_cast<double>(angle) + rdf(kFullTurn));
    return angle;
}

// The camera matrix of the camera's own view from its position and the two
// angles (as pushed), then the view updated.
void place_view(uint32_t camera, uint32_t pitch, uint32_t heading, uint32_t ra) {
    const uint32_t view = camera + DebugCamera::kView;
    g_ecx = view;
    vavodo_call_args(sub_0004E7F0, ra, {camera + DebugCamera::kPosition, pitch, heading});
    g_ecx = view;
    vavodo_call(sub_0004F310, ra + 1);
}

// position += scale x (v.x, v.y, v.z) and w += w_step.
void add_scaled(uint32_t position, uint32_t v, double scale, double w_step) {
    for (uint32_t c = 0; c < 3; c++)
        wrf(position + 4 * c, vavodo_f32(rdf(position + 4 * c) + rdf(v + 4 * c) * scale));
    wrf(position + 12, vavodo_f32(rdf(position + 12) + w_step));
}

}  // namespace

// (dt): the per-frame step; pops 4.
void sub_0004FBD0() {
    const uint32_t camera = g_ecx, dt = vavodo_arg(0);
    const uint32_t mode_at = camera + DebugCamera::kMode;
    if (pressed(1, kToggleSelector, 0x0004FBD1)) wr32(camera + DebugCamera::kSelector, selector_of(camera) ^ 1);
    if (pressed(selector_of(camera), kToggleMode, 0x0004FBD2)) {
        const uint32_t mode = rd32(mode_at);
        wr32(mode_at, mode ^ 1);
        if (mode == kOrbit) {
            wr8(camera + DebugCamera::kZoom, 0);
            g_ecx = camera;
            vavodo_call_args(sub_0004F9D0, 0x0004FBD3, {dt});
            flip_angles(camera);
        } else if (mode == kFreeFlight) {
            flip_angles(camera);
            wr8(camera + DebugCamera::kOrbitFlag, 1);
            g_ecx = camera;
            vavodo_call_args(sub_0004F870, 0x0004FBD4, {camera + DebugCamera::kPosition});
        }
    }
    g_ecx = camera;
    vavodo_call_args(sub_0004F340, 0x0004FBD5, {dt});
    const uint32_t mode = rd32(mode_at);
    if (mode == kFreeFlight) {
        g_ecx = camera;
        vavodo_call_args(sub_0004F480, 0x0004FBD6, {dt});
    } else if (mode == kOrbit) {
        g_ecx = camera;
        vavodo_call_args(sub_0004F9D0, 0x0004FBD7, {dt});
        if (pressed(selector_of(camera), kToggleZoom, 0x0004FBD8)) toggle_byte(camera + DebugCamera::kZoom);
    }
    vavodo_ret(4);
}

// (v: 4 f32): the orbit target = v raised by the height; eax = v's fourth
// word, edx = its z word; pops 4.
void sub_0004F830() {
    const uint32_t camera = g_ecx, v = vavodo_arg(0);
    const uint32_t target = camera + DebugCamera::kTarget;
    guest_copy_words(target, v, 4);
    wrf(target + 8, vavodo_f32(static_cast<double>(rdf(target + 8)) + rdf(camera + DebugCamera::kHeight)));
    g_eax = rd32(v + 12);
    g_edx = rd32(v + 8);
    vavodo_ret(4);
}

// (dt): turning by the two analog controls, then the angle limits; pops 4.
void sub_0004F340() {
    const uint32_t camera = g_ecx;
    const double dt = vavodo_argf(0);
    const uint32_t selector = selector_of(camera);
    const double turn = analog(selector, kTurn, 0x0004F341);
    const double stick = analog(selector, kPitchStick, 0x0004F342);
    const uint32_t pitch_at = camera + DebugCamera::kPitch, heading_at = camera + DebugCamera::kHeading;
    if (rd8(camera + DebugCamera::kZoom) != 0) {
        const uint32_t distance_at = camera + DebugCamera::kDistance;
        wrf(distance_at, vavodo_f32(rdf(distance_at) - rdf(kZoomStep) * stick));
        if (rdf(distance_at) < rdf(kDistanceFloor)) wrf(distance_at, kDistanceReset);
    } else {
        const double step = rdf(camera + DebugCamera::kPitchRate) * dt * stick;
        const bool follows = rd32(camera + DebugCamera::kPitchFollowsStick) != 0;
        wrf(pitch_at, vavodo_f32(follows ? rdf(pitch_at) - step : rdf(pitch_at) + step));
    }
    wrf(heading_at, vavodo_f32(rdf(heading_at) - turn * dt * rdf(camera + DebugCamera::kHeadingRate)));
    float pitch = rdf(pitch_at);
    if (rd32(camera + DebugCamera::kMode) == kFreeFlight) {
        pitch = wrapped(pitch);
    } else {
        if (pitch > rdf(kOrbitPitchHigh)) pitch = kOrbitPitchMax;
        if (pitch < rdf(kOrbitPitchLow)) pitch = kOrbitPitchMin;
    }
    wrf(pitch_at, pitch);
    wrf(heading_at, wrapped(rdf(heading_at)));
    vavodo_ret(4);
}

// (dt): free flight: the sticks move the position along the camera's own
// axes, four buttons lift it; then the view is placed; pops 4.
void sub_0004F480() {
    const uint32_t camera = g_ecx;
    const double dt = vavodo_argf(0);
    const uint32_t selector = selector_of(camera);
    const double sideways = analog(selector, kSideways, 0x0004F481);
    const double forward = analog(selector, kForward, 0x0004F482);
    const bool lift_up = held(selector, kLiftUp, 0x0004F483), lift_down = held(selector, kLiftDown, 0x0004F484);
    const bool climb_up = held(selector, kClimbUp, 0x0004F485), climb_down = held(selector, kClimbDown, 0x0004F486);
    const uint32_t pitch = radians(camera, DebugCamera::kPitch), heading = radians(camera, DebugCamera::kHeading);
    const uint32_t mark = g_esp;
    const uint32_t rotation = vavodo_locals(64 + 8 * 16, 16);
    scene::set_identity(rotation);
    g_ecx = rotation;
    vavodo_call_args(sub_00025800, 0x0004F487, {pitch, 0, heading});
    // f, r, u1, u2 in camera space, then each turned into the world.
    const double steps[4][3] = {
        {0, dt * rdf(camera + DebugCamera::kForwardSpeed), 0},
        {dt * rdf(camera + DebugCamera::kSideSpeed), 0, 0},
        {0, 0, dt * rdf(camera + DebugCamera::kLiftSpeed)},
        {0, 0, dt * rdf(camera + DebugCamera::kClimbSpeed)},
    };
    uint32_t turned[4];
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t local = rotation + 64 + 32 * i;
        turned[i] = local + 16;
        for (uint32_t c = 0; c < 3; c++) wrf(local + 4 * c, vavodo_f32(steps[i][c]));
        wr32(local + 12, 0);
        vavodo_call_args(sub_000FF13D, 0x0004F488, {turned[i], local, rotation});
    }
    const uint32_t position = camera + DebugCamera::kPosition;
    add_scaled(position, turned[0], forward, forward);
    add_scaled(position, turned[1], sideways, sideways);
    const double k = rdf(kOne);
    if (lift_up) add_scaled(position, turned[2], 1.0, k);
    if (lift_down) add_scaled(position, turned[2], -1.0, -k);
    if (climb_up) add_scaled(position, turned[3], 1.0, k);
    if (climb_down) add_scaled(position, turned[3], -1.0, -k);
    vavodo_locals_release(mark);
    place_view(camera, radians(camera, DebugCamera::kPitch), radians(camera, DebugCamera::kHeading), 0x0004F489);
    vavodo_ret(4);
}

// (out: 4 f32): the orbit position: the target plus (0, -distance, 0) turned
// by the reversed angles; eax = out; pops 4.
void sub_0004F870() {
    const uint32_t camera = g_ecx, out = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(96, 16), origin = m + 64, turned = m + 80;
    scene::set_identity(m);
    g_ecx = m;
    vavodo_call_args(sub_0001FF40, 0x0004F871, {0, scene::negated(rd32(camera + DebugCamera::kDistance)), 0});
    g_ecx = m;
    vavodo_call_args(sub_00025800, 0x0004F872,
                     {scene::negated(radians(camera, DebugCamera::kPitch)), 0,
                      scene::negated(radians(camera, DebugCamera::kHeading))});
    const uint32_t o[4] = {0, 0, 0, kOneBits};
    for (uint32_t c = 0; c < 4; c++) wr32(origin + 4 * c, o[c]);
    vavodo_call_args(sub_000FF200, 0x0004F873, {turned, origin, m});
    for (uint32_t c = 0; c < 4; c++)
        wrf(out + 4 * c,
            vavodo_f32(static_cast<double>(rdf(turned + 4 * c)) + rdf(camera + DebugCamera::kTarget + 4 * c)));
    vavodo_locals_release(mark);
    g_eax = out;
    vavodo_ret(4);
}

// (dt): the orbit step: height, position, the pull-in by a collision query
// from the target, then the view is placed with the reversed angles; pops 4.
void sub_0004F9D0() {
    const uint32_t camera = g_ecx;
    const double dt = vavodo_argf(0);
    const uint32_t selector = selector_of(camera);
    if (pressed(selector, kToggleOrbitFlag, 0x0004F9D1)) toggle_byte(camera + DebugCamera::kOrbitFlag);
    const uint32_t height_at = camera + DebugCamera::kHeight;
    const double rise = rdf(camera + DebugCamera::kClimbSpeed) * dt;
    if (held(selector, kClimbUp, 0x0004F9D2)) wrf(height_at, vavodo_f32(rdf(height_at) + rise));
    if (held(selector, kClimbDown, 0x0004F9D3)) wrf(height_at, vavodo_f32(rdf(height_at) - rise));
    if (rdf(height_at) < rdf(kZero)) wr32(height_at, 0);
    const uint32_t position = camera + DebugCamera::kPosition, target = camera + DebugCamera::kTarget;
    g_ecx = camera;
    vavodo_call_args(sub_0004F870, 0x0004F9D4, {position});

    const uint32_t mark = g_esp;
    const uint32_t query = vavodo_locals(CollisionQuery::kBytes, 16);
    for (uint32_t o = 0; o < CollisionQuery::kBytes; o += 4) wr32(query + o, 0);
    const uint32_t start = query + CollisionQuery::kStart, end = query + CollisionQuery::kEnd;
    const uint32_t delta = query + CollisionQuery::kDelta;
    guest_copy_words(start, target, 4);
    guest_copy_words(end, position, 3);
    wr32(end + 12, kOneBits);
    for (uint32_t c = 0; c < 3; c++)
        wrf(delta + 4 * c, vavodo_f32(static_cast<double>(rdf(end + 4 * c)) - rdf(start + 4 * c)));
    wrf(delta + 12, vavodo_f32(static_cast<double>(rdf(kOne)) - rdf(target + 12)));
    wr32(query + CollisionQuery::kGroupMask, 0xFFFFFFFFu);
    vavodo_call_cdecl(sub_00044760, 0x0004F9D5, {query});
    if ((rd32(query + CollisionQuery::kFlags) & CollisionQuery::kHit) != 0) {
        const double t = rdf(query + CollisionQuery::kFraction);
        for (uint32_t c = 0; c < 3; c++)
            wrf(position + 4 * c, vavodo_f32(rdf(start + 4 * c) + t * rdf(delta + 4 * c)));
        wr32(position + 12, kOneBits);
    }
    vavodo_locals_release(mark);
    place_view(camera, scene::negated(radians(camera, DebugCamera::kPitch)),
               scene::negated(radians(camera, DebugCamera::kHeading)), 0x0004F9D6);
    vavodo_ret(4);
}
