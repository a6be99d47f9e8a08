// The projectile's small state handlers: stuck, release from the holder,
// finish (with the rider let go), the end of the launch arc, and the
// facing-cone test the catch and the hit pass share.
#include <cmath>

#include "guest/projectiles/projectile_layout.h"
#include "guest/projectiles/vector_calls.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

constexpr uint32_t kZero = 0x0018AC58, kHalfTurn = 0x0017BC7C;
constexpr uint32_t kArcEndMode = 0x3D8, kReaim = 2;
constexpr uint32_t kRiderInput = 0x3D8, kRiderWord2A4 = 0x2A4, kRiderFinishFlags = 0xF60, kRiderLetGo = 6;
constexpr int32_t kFreeBody = 2;

// to := normalise(a - b) x length, all four components.
void aim_velocity(uint32_t to, uint32_t a, uint32_t b, float length, uint32_t return_address) {
    const uint32_t mark = g_esp;
    const uint32_t d = vavodo_locals(16, 16);
    for (uint32_t c = 0; c < 16; c += 4) wrf(d + c, vavodo_f32(static_cast<double>(rdf(a + c)) - rdf(b + c)));
    vavodo_call_args(sub_000FF0C2, return_address, {d, d});
    for (uint32_t c = 0; c < 16; c += 4) wrf(to + c, vavodo_f32(static_cast<double>(rdf(d + c)) * length));
    vavodo_locals_release(mark);
}

}  // namespace

// ecx projectile; (a word): lying still, nothing changes.
void sub_000D5060() {
    const uint32_t p = g_ecx;
    for (uint32_t c = 0; c < 16; c += 4) {
        wr32(p + kCurrent + c, rd32(p + kCurrent + c));
        wr32(p + kDisplay + c, rd32(p + kDisplay + c));
    }
    vavodo_ret(4);
}

// ecx projectile; (a word): a holding object lets go; dead; al 0.
void sub_000D59E0() {
    const uint32_t p = g_ecx, holder = rd32(p + game_object::kHolder);
    if (holder != 0 && (rd32(holder + game_object::kClassFlags) & game_object::class_flag::kCharacterBase) != 0) {
        g_ecx = holder;
        vavodo_call_args(sub_000860C0, 0x000D59E1, {p});
    }
    wr8(p + kDead, 1);
    g_eax = 0;
    vavodo_ret(4);
}

// ecx projectile; (a word): a rider is set down and told to let go; dead;
// al 0.
void sub_000D5960_gen() {
    const uint32_t p = g_ecx;
    if (const uint32_t rider = rd32(p + kRider)) {
        wr32(rider + game_object::kFlags, rd32(rider + game_object::kFlags) | kRiderFinishFlags);
        wr32(rider + kRiderWord2A4, rd32(rider + kRiderWord2A4) | 3);
        g_ecx = rider + kRiderInput;
        vavodo_call_args(sub_00053090, 0x000D5961, {kRiderLetGo});
    }
    wr8(p + kDead, 1);
    g_eax = 0;
    vavodo_ret(4);
}

// ecx projectile; (dt, address of the old previous position): a free body
// from now on; in re-aim mode each end takes the other end's latest
// direction with its own speed. al 0: the frame ends here.
void sub_000D5820_gen() {
    const uint32_t p = g_ecx, old_previous = vavodo_arg(1);
    wr32(p + kState, kFreeBody);
    if (rd32(p + kArcEndMode) == kReaim) {
        const float la = length_of(p + kVelocity, 0x000D5821);
        const float lb = length_of(p + kVelocityCopy, 0x000D5822);
        aim_velocity(p + kVelocityCopy, p + kCurrent, old_previous, lb, 0x000D5823);
        aim_velocity(p + kVelocity, p + kDisplay, p + kPrevDisplay, la, 0x000D5824);
    }
    g_eax = 0;
    vavodo_ret(8);
}

// ecx point P, eax point T; (heading, half width): eax 1 when T's bearing
// from P lies strictly within the half width of the heading.
void sub_000D62F0_gen() {
    const uint32_t pp = g_ecx, t = g_eax;
    const double heading = vavodo_argf(0), width = vavodo_argf(1);
    vavodo_call_cdecl(sub_000189F0, 0x000D62F1,
                      {vavodo_bits(vavodo_f32(static_cast<double>(rdf(t)) - rdf(pp))),
                       vavodo_bits(vavodo_f32(static_cast<double>(rdf(pp + 4)) - rdf(t + 4)))});
    double a = vavodo_fpop() - heading;
    const double half = rdf(kHalfTurn);
    if (a > half) a -= 2.0 * half;
    if (a < -half) a += 2.0 * half;
    if (a < rdf(kZero) || std::isnan(a)) a = -a;
    g_eax = a < width ? 1 : 0;
    vavodo_ret();
}
