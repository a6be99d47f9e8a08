// The hand-held look of a fixed camera: the eye sways and bobs about the
// home eye, and now and then the target is nudged toward a random point.
#include "guest/cameras/handler_steps.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using namespace cameras;

namespace {

// Fixed guest addresses rather than camera fields, so every camera run through this handler shares
// these two vectors.
constexpr uint32_t kSwayEye = 0x004206F4, kWantedTarget = 0x00420708;
constexpr uint32_t kSwitch = 0x61;
constexpr uint32_t kZero = 0x0018AC58, kHalf = 0x0018AC34, kBob = 0x0018AC68, kWidth = 0x00172484;
constexpr uint32_t kTurnUnit = 0x00172464, kOne = 0x0018AC38;

// The call leaves its result on the FPU stack, and the pop here keeps that stack balanced even
// where the caller drops the value.
double random_unit(uint32_t ra) {
    vavodo_call(sub_000F8980, ra);
    return vavodo_fpop();
}

}  // namespace

// The eye is rebuilt from the home eye on each call, so the sway cannot accumulate drift.
void sub_000670E0() {
    const Handler h = Handler::at_entry();
    const uint32_t camera = h.camera;
    // Time advances and both shared vectors are refreshed before the switch test, so this happens
    // even when the handler declines.
    const float t = vavodo_f32(double(rdf(camera + Camera::kPhaseTime)) + h.dt);
    wrf(camera + Camera::kPhaseTime, t);
    copy_vec(kSwayEye, h.eye);
    copy_vec(kWantedTarget, h.target);
    if (double(rd8(camera + kSwitch)) == double(rdf(kZero))) return handler_return(false);
    const uint32_t home = camera + Camera::kHomeEye;
    const double heading = heading_of(vavodo_f32(double(rdf(home)) - rdf(h.target)),
                                      vavodo_f32(double(rdf(h.target + 4)) - rdf(home + 4)), 0x000670E1);
    const double half = rdf(kHalf), one = rdf(kOne);
    const uint32_t mark = g_esp;
    const uint32_t centre = vavodo_locals(32, 16), p = centre + 16;
    // The bob goes into the centre first because the sideways step keeps the height it is given.
    wr32(centre, rd32(home));
    wr32(centre + 4, rd32(home + 4));
    wrf(centre + 8, vavodo_f32(rdf(home + 8) + double(rdf(kBob)) * rc_cos(half * t)));
    wrf(centre + 12, vavodo_f32(rdf(home + 12) + one));
    along_heading(kSwayEye, centre, vavodo_f32(double(rdf(kWidth)) * rc_sin(2.0 * t)),
                  vavodo_f32(heading + half * rdf(kTurnUnit)), 0x000670E2);
    vavodo_call(sub_0010011D, 0x000670E3);
    const int32_t chance = vavodo_rem32s(int32_t(g_eax), 100, 0x000670E3);  // 2 in 100
    if (chance == 0 || chance == 1) {
        const double x = 2.0 * random_unit(0x000670E4) - one;
        // This draw is discarded, but it still advances the generator, so z takes the third
        // number.
        random_unit(0x000670E5);
        const double z = 2.0 * random_unit(0x000670E6) - one;
        along_heading(p, home, 1.0f, vavodo_f32(heading), 0x000670E7);
        wrf(kWantedTarget, vavodo_f32(rdf(p) + x));
        wr32(kWantedTarget + 4, rd32(p + 4));
        wrf(kWantedTarget + 8, vavodo_f32(rdf(p + 8) + z));
        wrf(kWantedTarget + 12, vavodo_f32(rdf(p + 12) + one));
    }
    copy_vec(h.out_eye, kSwayEye);
    // Without a nudge the wanted target equals the input and nothing moves; with one, a dt of 0.02
    // covers 2% of the way.
    blend(h.target, kWantedTarget, h.dt, h.out_target, 0x000670E8);
    vavodo_locals_release(mark);
    handler_return(true);
}
