// The hero's per-frame step for the player whose context is live: its
// timers, the pad's sticks read into the look inputs, the frame handlers of
// the image's table, the stick's rest timers, the current hero's progress
// and upgrade steps, the camera, the looped movement sound and the position
// kept for the next frame's displacement.
#include <cmath>

#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "guest/characters/player_controls.h"
#include "guest/characters/player_state.h"
#include "guest/characters/player_steering.h"
#include "runtime/vavodo.h"

using namespace player_controls;
using guest_words::f;
using player_steering::post;

namespace {
constexpr uint32_t kPlayerDt = 0x001B0C54;
constexpr uint32_t kSixtieth = 0x3C888889;     // 1/60
constexpr uint32_t kRunningTime = 0x001B0C40, kUpCounter = 0x001B0C44, kDownCounter = 0x001B0C48;
constexpr uint32_t kGatedTime = 0x0043B1B0, kGate = 0x0043B1B4, kParkedCounter = 0x0043B1B8;
constexpr uint32_t kExpiry = 0x0043B194, kStickClock = 0x0043B168;
constexpr uint32_t kDisplacement = 0x001B1090;
constexpr uint32_t kController = 0x0043B0E0;
constexpr uint32_t kRightCopy = 0x0043B180;
constexpr uint32_t kLocked = 0x0043B158;
constexpr uint32_t kInputThreshold = 0x001B0C38;
constexpr uint32_t kSuspended = 0x0043B1C0;
constexpr uint32_t kHandlers = 0x001B0F68, kHandlerCount = 19, kHandlerBytes = 12;
constexpr uint32_t kLeftRest = 0x0043B1DC, kCameToRest = 0x0043B1E0, kPreviousMagnitude = 0x0043B1E4;
constexpr uint32_t kBaseDeflection = 0x0043B100, kBaseAngle = 0x0043B108;
constexpr uint32_t kFirstDone = 0x0043B3EC, kFirstDisplacement = 0x0043B3DC;
constexpr uint32_t kSoundOn = 0x0043B1D8;
constexpr uint32_t kLists = 0x001B0C68, kListBytes = 256;
constexpr uint32_t kActorServices = 0x0043C5E8;
// Image constants.
constexpr uint32_t kMinDt = 0x001702F8, kCeiling = 0x001705F8, kDownFloor = 0x00170334, kZero = 0x0018AC58;
constexpr uint32_t kRest = 0x00170580, kPreviousRest = 0x00172308;  // f32, f64
constexpr uint32_t kBaseMagnitudeTolerance = 0x00174D54, kBaseAngleTolerance = 0x00174D58;
constexpr uint32_t kMoving = 0x001702FC;
// Camera view words (+0x24, the view mode, is not read here).
constexpr uint32_t kViewStickX = 0x1C, kViewStickY = 0x20;
// Owner floats compared with the input threshold.
constexpr uint32_t kOwnerValue = 0x33C, kOwnerLockedValue = 0x340;
constexpr uint32_t kSoundAllowed = 0x800;
constexpr uint32_t kInputCountdown = 18, kInputOverThreshold = 59;
constexpr uint32_t kAlways = 0, kUnlessSteered = 1;

void add_dt(uint32_t at, double dt) { wrf(at, vavodo_f32(f(at) + dt)); }

void camera_step(uint32_t view, uint32_t dt, uint32_t ra) {
    g_ecx = view;
    vavodo_call_args(sub_00068DC0, ra, {dt});
}

float control(vavodo_fn read, uint32_t ra) {
    vavodo_call_cdecl(read, ra, {rd32(kController)});
    return vavodo_f32(vavodo_fpop());
}

void read_sticks() {
    wrf(kLeftX, control(sub_000D3F60, 0x0009C38A));
    wrf(kLeftY, control(sub_000D3F70, 0x0009C38B));
    wrf(kRightX, control(sub_000D3F80, 0x0009C38C));
    wrf(kRightY, control(sub_000D3F90, 0x0009C38D));
    vavodo_call_cdecl(sub_000189F0, 0x0009C38E, {vavodo_bits(-rdf(kLeftX)), rd32(kLeftY)});
    double a = vavodo_fpop();
    const double turn = f(kTurn);
    if (a < f(kZero)) a += turn;
    if (a > turn) a -= turn;
    wrf(kStickAngle, vavodo_f32(a));
    wrf(kDeflection, vavodo_f32(std::fabs(f(kLeftY)) + std::fabs(f(kLeftX))));
}

// The image's frame handlers in table order (cdecl, dt): mode 0 every frame,
// mode 1 until a handler has steered this frame, any other mode never.
void run_frame_handlers(uint32_t dt) {
    wr8(kSteered, 0);
    for (uint32_t k = 0; k < kHandlerCount; k++) {
        const uint32_t entry = kHandlers + kHandlerBytes * k;
        const uint32_t handler = rd32(entry + 4), mode = rd32(entry + 8);
        if (mode == kAlways || (mode == kUnlessSteered && rd8(kSteered) == 0)) {
            const uint32_t mark = g_esp, top = g_fp_top;
            vavodo_push32(dt);
            vavodo_icall(handler, 0x0009C391);
            g_esp = mark;
            // A handler answers 0.0 on the x87 stack, which the update drops;
            // one that did not resolve left nothing to drop.
            if (g_fp_top == ((top - 1) & 7)) vavodo_fpop();
        }
    }
}

void stick_rest(uint32_t view) {
    const double m = f(kDeflection), previous = f(kPreviousMagnitude);
    if (m <= f(kRest) && previous > rdd(kPreviousRest)) wrf(kCameToRest, 0.0f);
    if (m > f(kRest) && previous <= rdd(kPreviousRest)) wrf(kLeftRest, 0.0f);
    wr32(kPreviousMagnitude, rd32(kDeflection));
    if (m == f(kZero) && rd8(kSteered) == 0) {
        wr32(kWalkTimer, 0);
        post(kInputStop, 0x0009C392);
        g_ecx = view;
        vavodo_call_args(sub_00068400, 0x0009C393, {kModeStanding});
    }
}

void look_baseline() {
    if (rd8(kYawLatched) == 0) return;
    const double d1 = std::fabs(f(kBaseDeflection) - f(kDeflection));
    const double d2 = std::fabs(f(kBaseAngle) - f(kStickAngle));
    if (d1 > f(kBaseMagnitudeTolerance) || d2 > f(kBaseAngleTolerance)) wr8(kYawLatched, 0);
}

void movement_sound(uint32_t player) {
    const uint32_t p = player + game_object::kPosition;
    double s = 0.0;
    for (uint32_t k = 0; k < 12; k += 4) {
        const double d = f(kBoundPosition + k) - f(p + k);
        s += d * d;
    }
    if (s > f(kMoving) && player != 0 && (rd32(player + character::kCharFlags) & kSoundAllowed)) {
        if (rd8(kSoundOn) == 0) {
            vavodo_call(sub_000C3FA0, 0x0009C39B);
            wr8(kSoundOn, 1);
        }
    } else if (rd8(kSoundOn) != 0) {
        vavodo_call(sub_000C3720, 0x0009C39C);
        wr8(kSoundOn, 0);
    }
}
}  // namespace

// (dt): one frame of the current player's hero step; the caller pops.
void sub_0009C380_gen() {
    const uint32_t dtb = vavodo_arg(0);
    const double dt = vavodo_argf(0);
    wr32(kPlayerDt, dt > f(kMinDt) ? dtb : kSixtieth);
    if (rd8(kGate) != 0) add_dt(kGatedTime, dt);
    if (f(kUpCounter) < f(kCeiling)) add_dt(kUpCounter, dt);
    if (f(kParkedCounter) >= f(kZero) && f(kParkedCounter) < f(kCeiling)) add_dt(kParkedCounter, dt);
    if (f(kDownCounter) >= f(kDownFloor)) wrf(kDownCounter, vavodo_f32(f(kDownCounter) - dt));
    if (f(kDownCounter) < f(kZero) && f(kDownCounter) + dt >= f(kZero)) post(kInputCountdown, 0x0009C381);
    if (f(kExpiry) > f(kZero)) {
        wrf(kExpiry, vavodo_f32(f(kExpiry) - dt));
        if (f(kExpiry) <= f(kZero)) {
            g_ecx = kActorServices;
            vavodo_call(sub_000C6C50, 0x0009C382);
            wrf(kExpiry, 0.0f);
        }
    }
    add_dt(kRunningTime, dt);
    const uint32_t player = rd32(player_state::kPlayer);
    for (uint32_t k = 0; k < 16; k += 4)
        wrf(kDisplacement + k, vavodo_f32(f(player + game_object::kPosition + k) - f(kBoundPosition + k)));
    vavodo_call(sub_0009BFD0, 0x0009C383);
    vavodo_call_cdecl(sub_00098D50, 0x0009C384, {dtb});
    vavodo_call(sub_0009A1F0, 0x0009C385);
    if (rd8(kComboFlag) != 0) vavodo_call(sub_00098BE0, 0x0009C386);
    vavodo_call_cdecl(sub_00097E60, 0x0009C387, {dtb});
    vavodo_call_cdecl(sub_000984A0, 0x0009C388, {dtb});
    vavodo_call(sub_000D2350, 0x0009C389);
    vavodo_call_cdecl(sub_000D3DD0, 0x0009C38F, {kLists + kListBytes * (g_eax & 0xFF)});
    add_dt(kStickClock, dt);

    // A level start whose camera record could not be allocated leaves the
    // word 0: the frame then runs as with the pad's control flag set (no pad
    // read, no handlers, which steer relative to the camera) and drives no
    // camera.
    const uint32_t view = rd32(player_state::kCameraView);
    if (view == 0) VAVODO_LOG_ONCE("[PLAYER] no camera record: the hero update skips the controls and the camera\n");
    const bool controls_skipped = view == 0 || rd8(view + kViewFreeLook) != 0;
    if (!controls_skipped) read_sticks();
    const uint32_t owner = rd32(rd32(kBrain) + 4);
    const double v = rd8(kLocked) != 0 ? f(owner + kOwnerLockedValue) : f(owner + kOwnerValue);
    if (v > f(kInputThreshold)) post(kInputOverThreshold, 0x0009C390);
    if (!controls_skipped) {
        if (!(rd32(rd32(kBrain)) & kBrainHeld) || rd8(kSuspended) != 0) {
            wr32(view + kViewStickX, rd32(kLeftX));
            wr32(view + kViewStickY, rd32(kLeftY));
            camera_step(view, dtb, 0x0009C399);
            vavodo_ret();
            return;
        }
        run_frame_handlers(dtb);
        add_dt(kLeftRest, dt);
        add_dt(kCameToRest, dt);
        stick_rest(view);
        wr32(view + kViewStickX, rd32(kLeftX));
        wr32(view + kViewStickY, rd32(kLeftY));
        wr32(kRightCopy, rd32(kRightX));
        wr32(kRightCopy + 4, rd32(kRightY));
    }
    look_baseline();
    vavodo_call(sub_000D2310, 0x0009C8AF);
    vavodo_call_cdecl(sub_000D26F0, 0x0009C394, {g_eax});
    g_ecx = g_eax;
    vavodo_call_args(sub_0009E080, 0x0009C395, {dtb});
    vavodo_call(sub_000D2310, 0x0009C396);
    vavodo_call_cdecl(sub_000D2710, 0x0009C397, {g_eax});
    g_ecx = g_eax;
    vavodo_call_args(sub_0009D3B0, 0x0009C398, {dtb});
    if (view != 0) camera_step(view, dtb, 0x0009C39A);
    vavodo_call(sub_0009A640, 0x0009C39D);
    if (!(rd32(kFirstDone) & 1)) {
        wr32(kFirstDone, rd32(kFirstDone) | 1);
        for (uint32_t k = 0; k < 16; k += 4)
            wrf(kFirstDisplacement + k, vavodo_f32(f(player + game_object::kPosition + k) - f(kBoundPosition + k)));
    }
    movement_sound(player);
    for (uint32_t k = 0; k < 16; k += 4) wr32(kBoundPosition + k, rd32(player + game_object::kPosition + k));
    vavodo_ret();
}
