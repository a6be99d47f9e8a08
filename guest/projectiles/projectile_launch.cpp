// The launch set-ups: the ordinary one given a velocity, the scripted one
// given a flight time and a gravity, and the ballistic velocity solve they
// share. Each leaves a projectile in state 0 at its start with the arc's
// horizontal velocity, vertical speed, flight time and pitch, and gives the
// arc handler a first tiny step.
#include <cmath>

#include "guest/projectiles/projectile_layout.h"
#include "guest/projectiles/vector_calls.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

// Image data read where used.
constexpr uint32_t kZero = 0x0018AC58, kAimDrop = 0x00170444, kUnit = 0x0018AC38, kLongShot = 0x001743B0;
constexpr uint32_t kLongShotGravity = 0x0018AC34, kPitchA = 0x001707E0, kPitchB = 0x001702FC;
constexpr uint32_t kSmallestTime = 0x00170788;  // a double
constexpr uint32_t kPlayer = 0x0043B15C;
constexpr int32_t kFixedFlightType = 24, kFirstArrow = 13, kLastArrow = 23;

void copy_vec4(uint32_t to, uint32_t from) {
    for (uint32_t c = 0; c < 16; c += 4) wr32(to + c, rd32(from + c));
}

void normalise(uint32_t v, uint32_t return_address) {
    vavodo_call_args(sub_000FF0C2, return_address, {v, v});
}

uint32_t type_record(uint32_t type, uint32_t return_address) {
    vavodo_call_cdecl(sub_0006D690, return_address, {type});
    return g_eax;
}

// The set-ups' differences from the ordinary form.
struct LaunchForm {
    uint32_t start, aim, velocity, type, target;  // velocity 0: solved from time and gravity
    float time, gravity;
    uint32_t ra;  // the routine's start, for its call placeholders
};

// d / h, 0 when the launch has no horizontal speed (the arc would never end).
float flight_time(float d, float h, int32_t type) {
    if (!(h > 0.0f) || !std::isfinite(h)) {
        VAVODO_LOG_ONCE("[PROJ] launch of type %d with no horizontal speed\n", type);
        return 0.0f;
    }
    return vavodo_f32(static_cast<double>(d) / h);
}

void launch(uint32_t p, const LaunchForm& f) {
    const bool scripted = f.velocity == 0;
    const int32_t type = static_cast<int32_t>(f.type);
    uint32_t ra = f.ra + 1;
    wr32(p + kTarget, f.target);
    if (!scripted) wr32(p + kType, f.type);
    wr32(p + kRider, 0);
    wr32(p + kCatcher, 0);
    copy_vec4(p + kStart, f.start);
    const uint32_t mark = g_esp;
    const uint32_t local = vavodo_locals(16, 16);
    bool vertical_given = false;
    if (scripted) {
        const uint32_t esi = g_esi;
        g_ecx = local;
        g_edx = f.aim;
        g_esi = f.start;
        vavodo_call_cdecl(sub_000D6130, ra++, {vavodo_bits(f.time), vavodo_bits(f.gravity)});
        g_esi = esi;
        wr32(p + kType, f.type);
        wr32(p + kVerticalSpeed, rd32(local + 8));
        copy_vec4(p + kVelocity, local);
        wrf(p + kVelocity + 8, 0.0f);
        vertical_given = true;
    } else if (rdf(f.velocity + 8) == rdf(kZero)) {
        copy_vec4(p + kVelocity, f.velocity);
    } else {
        wr32(p + kVerticalSpeed, rd32(f.velocity + 8));
        copy_vec4(p + kVelocity, f.velocity);
        wrf(p + kVelocity + 8, 0.0f);
        vertical_given = true;
    }
    copy_vec4(p + kVelocityCopy, p + kVelocity);
    const uint32_t record = type_record(f.type, ra++);
    wr32(p + kRecord, record);
    if (record == 0) {
        vavodo_locals_release(mark);
        g_eax = 0;
        return;
    }
    const float h = length_of(p + kVelocity, ra++);
    wr32(p + kGravity, scripted ? vavodo_bits(f.gravity) : rd32(record + type_record::kGravity));
    wr32(p + kLength, rd32(record + type_record::kLength));
    wr32(p + kRange, rd32(record + type_record::kRange));
    wr32(p + kLifetime, rd32(record + type_record::kLifetime));
    wr32(p + kCopy3D8, rd32(record + type_record::kCopy24));
    wr32(p + kRebound, rd32(record + type_record::kRebound));
    wr32(p + kCopy4A8, rd32(record + type_record::kCopy1C));
    wr32(p + kCopy4AC, rd32(record + type_record::kCopy20));
    float d;
    if (f.aim != 0) {
        copy_vec4(p + kAim, f.aim);
        vavodo_call_cdecl(sub_0001BC50, ra++, {p + kStart, p + kAim});
        d = vavodo_f32(std::sqrt(vavodo_fpop()));
    } else {
        copy_vec4(local, p + kVelocity);
        normalise(local, ra++);
        const float range = rdf(p + kRange);
        for (uint32_t c = 0; c < 16; c += 4)
            wrf(p + kAim + c, vavodo_f32(rdf(p + kStart + c) + static_cast<double>(rdf(local + c)) * range));
        wrf(p + kAim + 8, vavodo_f32(static_cast<double>(rdf(p + kAim + 8)) - rdf(kAimDrop)));
        wrf(p + kAim + 12, vavodo_f32(static_cast<double>(rdf(p + kAim + 12)) - rdf(kUnit)));
        d = range;
    }
    wrf(p + kOpacity, 1.0f);
    copy_vec4(p + kCurrent, p + kStart);
    const uint32_t again = type_record(f.type, ra++);
    const float s = again != 0 ? rdf(again + type_record::kLength) : 1.0f;
    if (scripted) {
        for (uint32_t c = 0; c < 16; c += 4)
            wrf(local + c, vavodo_f32(static_cast<double>(rdf(p + kAim + c)) - rdf(p + kStart + c)));
    } else {
        copy_vec4(local, f.velocity);
    }
    normalise(local, ra++);
    for (uint32_t c = 0; c < 16; c += 4)
        wrf(p + kPrevious + c, vavodo_f32(rdf(p + kStart + c) - 2.0 * s * rdf(local + c)));
    vavodo_locals_release(mark);
    vavodo_vcall_args(p, 0x64, ra++, {p + kPrevious});
    wrf(p + kHorizontalSpeed, h);
    float t = flight_time(d, h, type);
    if (type == kFixedFlightType) t = rdf(p + kLifetime);
    wrf(p + kFlightTime, t);
    if (!vertical_given) {
        const double g = rdf(p + kGravity);
        const double dz = static_cast<double>(rdf(p + kAim + 8)) - rdf(p + kStart + 8);
        const bool long_shot = rd32(p + game_object::kHolder) == rd32(kPlayer) && type >= kFirstArrow &&
                               type <= kLastArrow && t > rdf(kLongShot);
        double vz;
        if (t == 0.0f || h == 0.0f || d == 0.0f) {
            vz = 0.0;  // no arc to solve: the free body takes the launch as it is
        } else if (long_shot) {
            vz = (rdf(kLongShotGravity) * g * t * t + dz) / t;
        } else {
            vz = h * dz / d + g * d / (2.0 * h);
        }
        wrf(p + kVerticalSpeed, vavodo_f32(vz));
    }
    const double vz = rdf(p + kVerticalSpeed), a = rdf(kPitchA), b = rdf(kPitchB);
    vavodo_call_cdecl(sub_000189F0, ra++,
                      {vavodo_bits(vavodo_f32(a * vz - b * vz)), vavodo_bits(vavodo_f32(a * h - b * h))});
    wrf(p + kPitch, vavodo_f32(vavodo_fpop()));
    const uint32_t owner = rd32(p + game_object::kHolder);
    if (static_cast<int32_t>(rd32(p + kState)) == 3 && owner != 0 &&
        (rd32(owner + game_object::kClassFlags) & game_object::class_flag::kCharacterBase) != 0) {
        g_ecx = owner;
        vavodo_call_args(sub_000860C0, ra, {p});
    }
    ra++;
    wr32(p + kState, 0);
    wrf(p + kAge, 0.0f);
    wr8(p + kDead, 0);
    if (!scripted) {
        wr8(p + kSpent, 0);
        wr8(p + kHeavy, 0);
    }
    wr8(p + kNotify, 0);
    wr32(p + kTrail, 0);
    const vavodo_fn getters[4] = {sub_000D4080, sub_000D40A0, sub_000D40C0, sub_000D40E0};
    for (uint32_t k = 0; k < 4; k++) {
        vavodo_call_cdecl(getters[k], ra++, {f.type});
        wr32(p + kEntryA + 4 * k, g_eax);
    }
    wrf(p + kLifeClock, 0.0f);
    wrf(p + kStillTime, 0.0f);
    copy_vec4(p + kStillMark, f.start);
    g_ecx = p;
    vavodo_call_args(sub_000D6530, ra, {vavodo_bits(1e-6f)});
}

}  // namespace

// ecx projectile; (start, aim or 0, velocity, type, target): eax the arc
// handler's first step, 0 for a type without a record.
void sub_000D9460_gen() {
    const LaunchForm f{vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4), 0.0f, 0.0f,
                       0x000D9460};
    launch(g_ecx, f);
    vavodo_ret(20);
}

// ecx projectile; (start, aim, flight time, gravity, type, target): as above
// with the velocity solved.
void sub_000D99B0() {
    const LaunchForm f{vavodo_arg(0), vavodo_arg(1), 0, vavodo_arg(4), vavodo_arg(5), vavodo_argf(2), vavodo_argf(3),
                       0x000D99B0};
    launch(g_ecx, f);
    vavodo_ret(24);
}

// ecx the velocity out, edx the aim point, esi the origin; (t, g): the
// velocity that carries the origin to the aim point in t under g; eax its
// vertical component. A time below the image's smallest gives no motion.
void sub_000D6130() {
    const uint32_t w = g_ecx, aim = g_edx, origin = g_esi;
    const double t = vavodo_argf(0), g = vavodo_argf(1);
    if (std::fabs(t) < rdd(kSmallestTime)) {
        wrf(w + 0, 0.0f);
        wrf(w + 4, 0.0f);
        wrf(w + 8, 0.0f);
        g_eax = 0;
        return vavodo_ret();
    }
    const double z = rdf(kZero), hf = rdf(kLongShotGravity), u = rdf(kUnit);
    double delta[4];
    for (uint32_t c = 0; c < 4; c++) delta[c] = static_cast<double>(rdf(aim + 4 * c)) - rdf(origin + 4 * c);
    wrf(w + 0, vavodo_f32(delta[0] * u / t - hf * z * t));
    wrf(w + 4, vavodo_f32(delta[1] * u / t - hf * z * t));
    wrf(w + 8, vavodo_f32(delta[2] * u / t + hf * g * t));
    wrf(w + 12, vavodo_f32(delta[3] * u / t - hf * t));
    g_eax = rd32(w + 8);
    vavodo_ret();
}
