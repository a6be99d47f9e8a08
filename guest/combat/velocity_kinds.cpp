// The updates that move their sender by a velocity and an acceleration:
// kind 14 on the position, kind 15 on the rotation, both with the velocity's
// length capped by the record's limit; and kind 19, which drives the sender
// towards a target with acceleration, braking and a speed limit.
#include <cmath>

#include "guest/combat/combat_message.h"

using namespace combat;

namespace {

constexpr uint32_t kOne = 0x0018AC38, kZero = 0x0018AC58, kArrivalMargin = 0x0018AC68;  // f32
constexpr uint32_t kBrakeFactor = 0x0018AC40, kLeadFactor = 0x00170638;                // f64
constexpr uint32_t kChaseNotices = 4;  // sub-kind that announces the arrival and ends
constexpr uint32_t kSlotPosition = 0x28, kSlotRotation = 0x2C;  // sender methods: (x, y, z)

// A halt request stills the motion: velocity and acceleration (0, 0, 0, 1).
bool halted(uint32_t m) {
    const uint32_t flags = rd32(m + message::kFlags);
    if ((flags & message::kHalt) == 0) return false;
    for (const uint32_t v : {kind14::kVelocity, kind14::kAcceleration}) {
        wrf(m + v, 0.0f);
        wrf(m + v + 4, 0.0f);
        wrf(m + v + 8, 0.0f);
        wrf(m + v + 12, 1.0f);
    }
    wr32(m + message::kFlags, flags & ~message::kHalt);
    return true;
}

void accelerate(uint32_t m, double dt, uint32_t ra) {
    for (uint32_t k = 0; k < 16; k += 4) {
        const uint32_t v = m + kind14::kVelocity + k;
        wrf(v, vavodo_f32(rdf(v) + static_cast<double>(rdf(m + kind14::kAcceleration + k)) * dt));
    }
    g_ecx = m + kind14::kVelocity;
    vavodo_call_args(sub_000BF920, ra, {rd32(m + kind14::kLimit)});
}

// The sender's `slot` with the three words at `from` moved by the velocity.
void place(uint32_t m, uint32_t from, uint32_t slot, double dt, uint32_t ra) {
    const uint32_t sender = rd32(m + message::kSender);
    uint32_t w[3];
    for (uint32_t k = 0; k < 3; k++)
        w[k] = vavodo_bits(
            vavodo_f32(rdf(sender + from + 4 * k) + static_cast<double>(rdf(m + kind14::kVelocity + 4 * k)) * dt));
    g_ecx = sender;
    vavodo_vcall_args(sender, slot, ra, {w[0], w[1], w[2]});
}

}  // namespace

// this the velocity (four f32); (limit): a longer vector scaled to the limit, w 1.0.
void sub_000BF920() {
    const uint32_t v = g_ecx;
    const float limit = vavodo_argf(0);
    const double x = rdf(v), y = rdf(v + 4), z = rdf(v + 8);
    const double len = std::sqrt(x * x + y * y + z * z);
    if (vavodo_fcom(len, limit) == 1) {
        const double k = rdf(kOne) / len;
        wrf(v + 12, 1.0f);
        wrf(v, vavodo_f32(limit * (x * k)));
        wrf(v + 4, vavodo_f32(limit * (y * k)));
        wrf(v + 8, vavodo_f32(limit * (z * k)));
    }
    vavodo_ret(4);
}

// ecx the kind-14 handler; (record): the old velocity moves the sender, then it integrates.
void sub_000BFA60() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    const double dt = frame_step(h, 0x000BFA61);
    if (message_ended(m, dt, 0x000BFA62) && rd32(m + message::kNotify) != 0) {
        notice(rd32(m + message::kSender), rd32(m + message::kNotify), 0x000BFA63);
        vavodo_ret(4);
        return;
    }
    if (!halted(m)) {
        place(m, game_object::kPosition, kSlotPosition, dt, 0x000BFA64);
        accelerate(m, dt, 0x000BFA65);
    }
    vavodo_ret(4);
}

// ecx the kind-15 handler; (record): the velocity integrates first, then turns the sender.
void sub_000C0230() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    const double dt = frame_step(h, 0x000C0231);
    if (message_ended(m, dt, 0x000C0232)) {
        if (rd32(m + message::kNotify) != 0) notice(rd32(m + message::kSender), rd32(m + message::kNotify), 0x000C0233);
        vavodo_ret(4);
        return;
    }
    if (!halted(m)) {
        accelerate(m, dt, 0x000C0234);
        place(m, game_object::kAngles, kSlotRotation, dt, 0x000C0235);
    }
    vavodo_ret(4);
}

// ecx the kind-19 handler; (record): towards the target object's position
// (or the point when there is none), arriving within the record's distance.
void sub_000BFF60() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    const double dt = frame_step(h, 0x000BFF61);
    if (message_ended(m, dt, 0x000BFF62)) {
        vavodo_ret(4);
        return;
    }
    const uint32_t point = rd32(m + kind19::kPoint), target = rd32(m + kind19::kTarget);
    if (point == 0 && target == 0) {
        vavodo_ret(4);
        return;
    }
    const uint32_t sender = rd32(m + message::kSender), here = sender + game_object::kPosition;
    const uint32_t there = target != 0 ? target + game_object::kPosition : point;
    vavodo_call_cdecl(sub_00061FB0, 0x000BFF63, {here, there});
    const double dist = vavodo_fpop();
    const float arrival = rdf(m + kind19::kArrival);
    const double reach = static_cast<double>(rdf(kArrivalMargin)) + arrival;
    const int32_t c = vavodo_fcom(dist, reach);
    if (c == -1 || c == 0) {
        wrf(m + kind19::kSpeed, 0.0f);
        if (((rd32(m + message::kFlags) >> message::kSubKindShift) & 7) == kChaseNotices) {
            const uint32_t p = rd32(m + kind19::kArrivalNotice);
            notice(sender, p, 0x000BFF64);
            if (target != 0) notice(target, p, 0x000BFF65);
            wr32(m + message::kFlags, rd32(m + message::kFlags) | message::kCancelled);
        }
        vavodo_ret(4);
        return;
    }
    const double remaining = dist - arrival, accel = rdf(m + kind19::kAcceleration);
    double speed = rdf(m + kind19::kSpeed);
    const double brake = speed * speed * rdd(kBrakeFactor) / accel;
    if (vavodo_fcom(brake, remaining) == 1) {
        speed = vavodo_f32(speed - accel * dt);
        const int32_t z = vavodo_fcom(speed, rdf(kZero));
        if (z == -1 || z == 0) speed = 0.0f;
    } else if (const int32_t lead = vavodo_fcom(remaining, brake + speed * rdd(kLeadFactor)); lead == 0 || lead == 1) {
        speed = vavodo_f32(speed + accel * dt);
        if (vavodo_fcom(speed, rdf(m + kind19::kLimit)) == 1) speed = rdf(m + kind19::kLimit);
    }
    const int32_t last = vavodo_fcom(remaining, speed * dt);
    if (last == -1 || last == 0) speed = vavodo_f32(remaining / dt);
    wrf(m + kind19::kSpeed, static_cast<float>(speed));
    const uint32_t mark = g_esp, d = vavodo_locals(32, 16), dir = d + 16;
    for (uint32_t k = 0; k < 16; k += 4) wrf(d + k, vavodo_f32(static_cast<double>(rdf(there + k)) - rdf(here + k)));
    g_ecx = d;
    vavodo_call_args(sub_0001D7B0, 0x000BFF66, {dir, vavodo_bits(vavodo_f32(dist))});
    uint32_t w[3];
    for (uint32_t k = 0; k < 3; k++)
        w[k] = vavodo_bits(vavodo_f32(rdf(here + 4 * k) + static_cast<double>(rdf(dir + 4 * k)) * speed * dt));
    vavodo_locals_release(mark);
    g_ecx = sender;
    vavodo_vcall_args(sender, kSlotPosition, 0x000BFF67, {w[0], w[1], w[2]});
    vavodo_ret(4);
}
