// The turn message's update: the sender turned towards the message's
// target at a rate that accelerates to a maximum and snaps onto the desired
// heading. A non-player sender aims at the target point; the player object
// by its steering values, steering mode, face object or lock, and a lock
// carries the player to the locked object and strikes it.
#include <cmath>

#include "guest/combat/combat_message.h"

using namespace combat;

namespace {

// These are guest addresses, not values: each use reads the float through rdf, so a changed global
// takes effect on the next read.
constexpr uint32_t kHalfTurn = 0x0017B050, kFullTurn = 0x0043BB10, kZero = 0x0018AC58, kOne = 0x0018AC38;  // f32
constexpr uint32_t kAimDistance = 0x0018AC68;
constexpr uint32_t kHold = 0x1000;
constexpr uint32_t kUpgradable = 0x200, kLockable = 0x49C, kLockableBit = 0x40, kGivesUp = 0x2000;
// The placement hook.
constexpr uint32_t kPlacementKind = 0x2F0, kPlacementKindValue = 79;
constexpr uint32_t kPlacement = 0x001B12D8, kPlacementHeading = 0x0043BB04;
constexpr uint32_t kSlotHeading = 0xD4, kSlotRateOrigin = 0x58;
// The player's steering values.
constexpr uint32_t kViewHeading = 0x0043B10C, kViewFixed = 0x0043B110, kView = 0x0043B164, kViewWord = 0x60;
constexpr uint32_t kSteering = 0x0043B188, kSteeringBound = 0x001706A4, kSteeringOffset = 0x0043B18C;
constexpr uint32_t kSteeringOff = 0x0043B1C0, kRateFree = 0x0043B158;
constexpr uint32_t kTargetRecord = 0x0043B160, kTargetWord = 0x98;
constexpr uint32_t kRateBase = 0x00171080, kRateDistance = 0x001B0C54, kRateSlow = 0x0017429C;
// The lock.
constexpr uint32_t kLockTime = 0x0043BB08, kApproaching = 0x0043BB0C, kLockStart = 0x0043BB1C,
                   kAimPoint = 0x0043BB30, kApproachPoint = 0x0043BB40;
// Bit 0 of kGiveUpSet records that kGiveUp has been computed; lock_step fills it on first use.
constexpr uint32_t kGiveUp = 0x0043BB60, kGiveUpSet = 0x0043BB64;
constexpr uint32_t kLockDuration = 0x00171338, kGiveUpFactor = 0x00172484, kNear = 0x00170580,
                   kLevel = 0x00170448;
constexpr uint32_t kOneBits = 0x3F800000;

// Locals (callees receive their addresses).
constexpr uint32_t kD = 0x00, kM = 0x10, kA = 0x20, kB = 0x30, kPosition = 0x40, kIdentity = 0x50, kLocals = 0x60;

// One object serves one message for one frame. The heading step writes the desired heading into
// the record and returns the rate limit, then turn_step moves the sender towards that heading.
// State that must last between frames therefore lives in the record or in the lock globals, not
// here.
class Turn {
public:
    // f must point at kLocals bytes of guest stack that stay reserved until run returns, because
    // callees write their vectors there.
    Turn(uint32_t handler, uint32_t record, uint32_t f, double t)
        : h_(handler), m_(record), f_(f), t_(t), s_(rd32(record + message::kSender)) {}

    void run() {
        const uint32_t flags = rd32(m_ + message::kFlags);
        // The hold test comes before the halt test, so a halt request on a held message stays
        // pending until the hold bit is cleared.
        if ((flags & kHold) != 0 || rd32(m_ + turn::kTarget) == 0) return;
        if ((flags & message::kHalt) != 0) {
            // A zero target makes later frames return at the test above. The record itself is
            // kept, so the tracker can restart the turn by storing a new target.
            wr32(m_ + turn::kTarget, 0);
            wr32(m_ + message::kFlags, flags & ~(message::kHalt | kHold));
            return;
        }
        g_ecx = rd32(m_ + turn::kTarget);
        vavodo_call_args(sub_0001BC10, 0x000C1713, {f_ + kD, s_ + game_object::kPosition});
        const double dx = rdf(f_ + kD), dy = rdf(f_ + kD + 4);
        // Only the first two components count, so a height difference does not affect the aiming
        // distance.
        dist_ = std::sqrt(dx * dx + dy * dy);
        const double rate = s_ == rd32(kPlayerObject) ? player_heading() : other_heading();
        turn_step(rate);
    }

private:
    // The first difference is negated and the second is not: from (0, 0) to (3, 4) the callee
    // receives -3 and 4. This matches the heading convention of sub_000C1340, where forward is
    // (-sin, cos).
    double aim_at(uint32_t point, uint32_t ra) {
        const uint32_t p = s_ + game_object::kPosition;
        vavodo_call_cdecl(sub_000189F0, ra,
                          {vavodo_bits(rdf(p) - rdf(point)), vavodo_bits(rdf(point + 4) - rdf(p + 4))});
        return vavodo_fpop();
    }
    void set_heading(double value) { wrf(m_ + turn::kHeading, vavodo_f32(value)); }
    // Corrects by one full turn at most, and a heading exactly on either limit is kept. With a
    // half turn of 3.14 and a full turn of 6.28, a heading of 4 becomes -2.28.
    void into_range() {
        const double heading = rdf(m_ + turn::kHeading), hh = rdf(kHalfTurn);
        if (vavodo_fcom(heading, -hh) == -1)
            set_heading(heading + rdf(kFullTurn));
        else if (vavodo_fcom(heading, hh) == 1)
            set_heading(heading - rdf(kFullTurn));
    }
    // Setting the engaged byte freezes the stored heading: neither other_heading nor steering_turn
    // replaces it while the byte is set. The turn itself goes on towards that heading.
    void release() {
        wr8(m_ + turn::kEngaged, 1);
        wr8(m_ + turn::kSteeringMode, 0);
        wr32(m_ + turn::kLockTarget, 0);
        wr32(m_ + turn::kFaceObject, 0);
    }
    static uint32_t current_target() {
        const uint32_t r = rd32(kTargetRecord);
        return r != 0 ? rd32(r + kTargetWord) : 0;
    }

    double other_heading() {
        // Within kAimDistance the last heading is kept, since the angle to a very close point
        // swings widely with small movements.
        if (rd8(m_ + turn::kEngaged) == 0 && vavodo_fcom(dist_, rdf(kAimDistance)) == 1) {
            const bool keeps =
                (rd32(s_ + game_object::kClassFlags) & kUpgradable) != 0 && (rd32(s_ + kLockable) & kLockableBit) != 0;
            if (!keeps) set_heading(aim_at(rd32(m_ + turn::kTarget), 0x000C1714));
        }
        into_range();
        if ((rd32(s_ + game_object::kClassFlags) & kUpgradable) != 0 &&
            rd32(s_ + kPlacementKind) == kPlacementKindValue) {
            const uint32_t identity = f_ + kIdentity;
            for (uint32_t c = 0; c < 12; c += 4) wr32(identity + c, 0);
            wr32(identity + 12, kOneBits);
            g_ecx = kPlacement;
            // A nonzero answer consumes the placement: it is handed to the sender, then kPlacement
            // goes back to 0, 0, 0, 1 and its heading to zero. The heading must be copied to the
            // record before that reset, and release keeps the next frame from aiming over it.
            vavodo_call_args(sub_0007F980, 0x000C1715, {identity});
            if (g_eax != 0) {
                g_ecx = s_;
                vavodo_call_args(sub_000181C0, 0x000C1716, {kPlacement});
                g_ecx = s_;
                vavodo_vcall_args(s_, kSlotHeading, 0x000C1717, {rd32(kPlacementHeading)});
                wr32(m_ + turn::kHeading, rd32(kPlacementHeading));
                release();
                for (uint32_t c = 0; c < 16; c += 4) wr32(kPlacement + c, rd32(identity + c));
                wr32(kPlacementHeading, 0);
            }
        }
        return rdf(m_ + turn::kMaximum);
    }

    void steering_turn(double view) {
        if (vavodo_fcom(rdf(kSteering), rdf(kSteeringBound)) != 1 || rd8(m_ + turn::kEngaged) != 0) return;
        vavodo_call(sub_000175F0, 0x000C1718);
        // Only the low byte of eax carries the answer, so the upper bits must be masked off.
        if ((g_eax & 0xFF) == 0 || rd8(kSteeringOff) != 0) return;
        set_heading(view + rdf(kSteeringOffset));
    }

    // With steering mode 0 only steering can change the heading. Otherwise the first match wins:
    // lock, face object, current target, steering, and last the sender's own heading, which leaves
    // nothing to turn.
    double player_heading() {
        const double view = rd8(kViewFixed) != 0 ? rdf(kViewHeading) : rdf(rd32(kView) + kViewWord);
        const uint32_t face = rd32(m_ + turn::kFaceObject), target = current_target();
        if (rd8(m_ + turn::kSteeringMode) == 0) {
            if (rd8(m_ + turn::kEngaged) == 0) steering_turn(view);
        } else if (rd32(m_ + turn::kLockTarget) != 0) {
            lock_step();
        } else if (face != 0) {
            set_heading(aim_at(face + game_object::kPosition, 0x000C1719));
        } else if (target != 0) {
            set_heading(aim_at(target + game_object::kPosition, 0x000C171A));
        } else if (vavodo_fcom(rdf(kSteering), rdf(kSteeringBound)) == 1 && rd8(m_ + turn::kEngaged) == 0) {
            steering_turn(view);
        } else {
            wr32(m_ + turn::kHeading, rd32(s_ + game_object::kHeading));
        }
        into_range();
        g_ecx = s_;
        vavodo_vcall(s_, kSlotRateOrigin, 0x000C171B);
        const uint32_t v = g_eax;
        g_ecx = s_ + game_object::kPosition;
        vavodo_call_args(sub_0001BC10, 0x000C171C, {f_ + kM, v});
        g_ecx = f_ + kM;
        vavodo_call(sub_0001C520, 0x000C171D);
        const double s = vavodo_fpop(), c0 = rdf(kZero);
        // The limit falls linearly as s grows and stops at zero. With a base of 1 and a distance
        // of 10, for illustration, s = 4 gives 0.6, while s = 12 gives -0.2 and so 0. A comparison
        // result of 2 also gives zero.
        double f = rdf(kRateBase) - s / rdf(kRateDistance);
        if (vavodo_fcom(f, c0) == -1 || vavodo_fcom(f, c0) == 2) f = c0;
        double rate = rdf(m_ + turn::kMaximum) * f;
        // The lock target is not part of this test, so a locked turn is slowed too when there is
        // no face object or current target. If lock_step released the lock this frame, the mode is
        // already 0 and the full rate applies.
        if (rd8(kRateFree) == 0 && rd8(m_ + turn::kSteeringMode) != 0 && rd32(m_ + turn::kFaceObject) == 0 &&
            current_target() == 0)
            rate *= rdf(kRateSlow);
        return rate;
    }

    // sub_000C1340 takes its inputs and output addresses in registers, so esi, edi and ebx are
    // saved around the call and restored for the guest caller.
    void approach_points(uint32_t lock, uint32_t ra) {
        const uint32_t esi = g_esi, edi = g_edi, ebx = g_ebx;
        g_eax = s_;
        g_esi = lock;
        g_edi = kAimPoint;
        g_ebx = kApproachPoint;
        vavodo_call(sub_000C1340, ra);
        g_esi = esi;
        g_edi = edi;
        g_ebx = ebx;
    }

    // The lock's clock, start point and approach points are globals set up by sub_000C14D0, so
    // only one lock can run at a time.
    void lock_step() {
        const uint32_t lock = rd32(m_ + turn::kLockTarget);
        if ((rd32(kGiveUpSet) & 1) == 0) {
            wr32(kGiveUpSet, rd32(kGiveUpSet) | 1);
            wrf(kGiveUp, vavodo_f32(static_cast<double>(rdf(kLockDuration)) * rdf(kGiveUpFactor)));
        }
        g_ecx = h_;
        vavodo_call(sub_000C7AD0, 0x000C171E);
        const float time = vavodo_f32(rdf(kLockTime) + vavodo_fpop());
        wrf(kLockTime, time);
        const double r = time / static_cast<double>(rdf(kLockDuration)), c0 = rdf(kZero);
        // f is the elapsed share of the lock duration, held between 0 and 1: with a duration of 2,
        // a time of 0.5 gives 0.25.
        double f = 0.0;
        if (vavodo_fcom(r, rdf(kOne)) != -1)
            f = 1.0;
        else if (vavodo_fcom(r, c0) == 1)
            f = r;
        vavodo_call_cdecl(sub_00061FB0, 0x000C171F, {lock + game_object::kPosition, kApproachPoint});
        // Near the approach point the heading is left alone; farther out it follows the aim point.
        if (vavodo_fcom(vavodo_fpop(), rdf(kNear)) == 1) set_heading(aim_at(kAimPoint, 0x000C1720));
        // The time limit applies only before the approach begins, and it is tested before the code
        // below can begin one.
        if (rd8(kApproaching) == 0 && vavodo_fcom(time, rdf(kGiveUp)) == 1) return release();
        if ((rd32(lock + kLockable) & kGivesUp) != 0) return release();
        if (rd8(kApproaching) == 0 && (rd32(lock + kLockable) & kLockableBit) != 0) {
            wr8(kApproaching, 1);
            approach_points(lock, 0x000C1721);
        }
        if (rd8(kApproaching) != 0 && std::fabs(static_cast<double>(rdf(lock + game_object::kPosition + 8)) -
                                                rdf(s_ + game_object::kPosition + 8)) < rdf(kLevel)) {
            // The points are recomputed each frame so that the path follows a moving object. The
            // position is blended from the fixed lock start, not from the current position: f =
            // 0.25 weights the approach point 0.25 and the start 0.75.
            approach_points(lock, 0x000C1722);
            g_ecx = kApproachPoint;
            vavodo_call_args(sub_0001D770, 0x000C1723, {f_ + kA, vavodo_bits(vavodo_f32(f))});
            g_ecx = kLockStart;
            vavodo_call_args(sub_0001D770, 0x000C1724,
                             {f_ + kB, vavodo_bits(vavodo_f32(static_cast<double>(rdf(kOne)) - f))});
            g_ecx = f_ + kA;
            vavodo_call_args(sub_0001CB90, 0x000C1725, {f_ + kPosition, f_ + kB});
            g_ecx = s_;
            vavodo_call_args(sub_000181C0, 0x000C1726, {f_ + kPosition});
        }
        if (vavodo_fcom(time, rdf(kLockDuration)) == 1) {
            const uint32_t p = lock + game_object::kPosition;
            g_ecx = kMessageQueue;
            vavodo_call_args(sub_000C7610, 0x000C1727,
                             {lock, 0, s_, rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12), 0, 0, kOneBits, kOneBits,
                              500, 6, 0xFFFFFFFFu, 1});
            // Clearing the lock target here keeps the next frame from posting the same message
            // again.
            release();
        }
    }

    double absolute(double x, uint32_t ra) {
        vavodo_call_cdecl(sub_0003C3E0, ra, {vavodo_bits(vavodo_f32(x))});
        return vavodo_fpop();
    }

    void turn_step(double maximum) {
        const double hh = rdf(kHalfTurn), two_h = hh + hh, c0 = rdf(kZero);
        double d = static_cast<double>(rdf(m_ + turn::kHeading)) - rdf(s_ + game_object::kHeading);
        // Brings the difference to the shorter way round, in at most two corrections each way.
        // With a half turn of 3.14, heading 3 and sender at -3 give 6, which becomes -0.28.
        for (int k = 0; k < 2 && vavodo_fcom(d, hh) == 1; k++) d -= two_h;
        for (int k = 0; k < 2 && vavodo_fcom(d, -hh) == -1; k++) d += two_h;
        const double a = rdf(m_ + turn::kAcceleration) * t_;
        const int32_t side = vavodo_fcom(d, c0);
        double rate = rdf(m_ + turn::kRate);
        // The rate is signed, so after a change of side the old speed is worked off by a per frame
        // before the turn reverses. The limit is applied only on the side being accelerated
        // towards.
        if (side == 0 || side == 1) {
            rate = vavodo_f32(rate + a);
            if (vavodo_fcom(rate, maximum) == 1) rate = vavodo_f32(maximum);
        } else {
            rate = vavodo_f32(rate - a);
            if (vavodo_fcom(rate, -maximum) == -1) rate = vavodo_f32(-maximum);
        }
        wrf(m_ + turn::kRate, static_cast<float>(rate));
        const double step = t_ * rdf(m_ + turn::kRate);
        const int32_t same = vavodo_fcom(d * step, c0);
        // Snaps only when the step would pass the heading in the right direction. For d = 0.1, a
        // step of 0.15 snaps, but -0.15 is still moving away and is applied as a normal step.
        if (vavodo_fcom(absolute(step, 0x000C1728), absolute(d, 0x000C1729)) == 1 && (same == 0 || same == 1)) {
            g_ecx = s_;
            vavodo_call_args(sub_00085E90, 0x000C172A, {rd32(m_ + turn::kHeading)});
            wr32(m_ + turn::kRate, 0);
            // The recorded step is the remaining difference, the amount really turned, not the
            // larger step that was computed.
            wrf(m_ + turn::kLastStep, vavodo_f32(d));
            if (rd32(m_ + message::kNotify) != 0) {
                g_ecx = kMessageQueue;
                vavodo_call_args(sub_000C7100, 0x000C172B, {s_, rd32(m_ + message::kNotify)});
            }
            return;
        }
        wrf(m_ + turn::kLastStep, vavodo_f32(step));
        g_ecx = s_;
        vavodo_call_args(sub_00085E90, 0x000C172C,
                         {vavodo_bits(vavodo_f32(static_cast<double>(rdf(s_ + game_object::kHeading)) + step))});
    }

    uint32_t h_, m_, f_;
    double t_;
    uint32_t s_;
    double dist_ = 0.0;
};

}  // namespace

// ecx the kind-22 handler; (turn message): one frame of the turn.
void sub_000C1710_gen() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    g_ecx = h;
    vavodo_call(sub_000C7AD0, 0x000C1711);
    const double t = vavodo_fpop();
    g_ecx = m;
    vavodo_call_args(sub_000C78B0, 0x000C1712, {vavodo_bits(vavodo_f32(t))});
    // A nonzero result from sub_000C78B0 skips the turn for this frame.
    if (g_eax == 0) {
        const uint32_t mark = g_esp, f = vavodo_locals(kLocals, 16);
        Turn(h, m, f, t).run();
        // The guest stack must be back at its mark before vavodo_ret pops the return address and
        // the argument.
        vavodo_locals_release(mark);
    }
    vavodo_ret(4);
}
