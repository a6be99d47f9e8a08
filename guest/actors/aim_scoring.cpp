// The aim scorers that read brain state: whether an actor aims, whether a
// candidate is acceptable, the zone, engagement, order-target, lock and
// geometry factors, the engagement test and the reset of the targeting
// code's history table. The factors answer on the x87 stack.
#include <cmath>

#include "guest/actors/actor_input.h"
#include "guest/actors/actor_layout.h"
#include "guest/actors/brain_layout.h"
#include "runtime/vavodo.h"

using namespace actors;

namespace {

// Actor fields.
constexpr uint32_t kZone = 0x2EC;  // i32, -1 none yet
constexpr uint32_t kReach = 0x330, kAimRange = 0x33C;
constexpr uint32_t kThirdBand = 0x348, kFirstBand = 0x350;
constexpr uint32_t kBody = 0x3D0, kBodyAiming = 0x178;  // u8 of the body member
constexpr uint32_t kCharacterFlags = 0x49C, kAimsAlways = 0x400;
constexpr uint32_t kLocked = 0x8000;  // of +0x110
constexpr uint32_t kAimPointSlot = 0x24;
constexpr uint32_t kEngagementLimit = 0x124;  // f32 of the brain
constexpr uint32_t kLockType = 7;
// Image floats.
constexpr uint32_t kK0 = 0x00172208, kK1 = 0x00172250, kK3 = 0x0019CA28, kK4 = 0x0017224C, kK5 = 0x0017223C,
                   kK6 = 0x00172238, kG1 = 0x0019CA34, kR1 = 0x001702FC, kReachShare = 0x0018AC40;  // a double
constexpr uint32_t kS0 = 0x00170334, kS1 = 0x001705F8, kS2 = 0x0018AC68;
constexpr uint32_t kAimMode = 0x0043B188, kAimModeLimit = 0x00170580, kConeA = 0x00172310, kConeB = 0x00172204;
constexpr uint32_t kPlayerBrain = 0x0043B160;
constexpr uint32_t kLockA = 0x00411390, kLockB = 0x004114B0;
// History table.
constexpr uint32_t kHistory = 0x460, kHistoryRecords = 128, kHistoryRecordBytes = 160, kHistorySlots = 8,
                   kHistorySlotBytes = 20;

double zero() { return rdf(kZeroConstant); }
double unit() { return rdf(kOneConstant); }

int32_t engagement_cap(uint32_t b, uint32_t return_address) {
    g_ecx = b;
    vavodo_call(sub_00053B40, return_address);
    return static_cast<int32_t>(g_eax);
}

// The cap at or below the brain's limit (a NaN limit fails).
bool capped(uint32_t b, uint32_t return_address) {
    return static_cast<double>(engagement_cap(b, return_address)) <= rdf(b + kEngagementLimit);
}

void lock_factor(uint32_t lock, uint32_t c) {
    const uint32_t l = rd32(lock);
    const bool locked =
        (l == 0 && c == rd32(kPlayerCharacter)) || (c == l && rd32(c + game_object::kKindCode) == kLockType);
    vavodo_fpush(locked ? unit() : zero());
    vavodo_ret(24);
}

}  // namespace

// (A): 1 when A takes part as an aiming actor.
void sub_00056140() {
    const uint32_t a = vavodo_arg(0), b = rd32(a + brain::kInActor);
    bool aims = false;
    if ((rd32(a + kCharacterFlags) & kAimsAlways) || rd8(rd32(a + kBody) + kBodyAiming)) {
        const uint32_t ack = rd32(b + brain::kAckTarget);
        aims = ack && (rd32(ack + game_object::kFlags) & game_object::flag::kActiveAndTriggerable) ==
                          game_object::flag::kActiveAndTriggerable;
    }
    if (a == rd32(kPlayerCharacter)) {
        g_eax = 0;
    } else {
        g_eax = aims || (rd32(b + brain::kFlags) & brain::kNoApproach) || rdf(b + brain::kDelay) > 0.0f;
    }
    vavodo_ret(4);
}

// (A, C): 1 when C is acceptable for A.
void sub_00056210() {
    const uint32_t a = vavodo_arg(0), c = vavodo_arg(1);
    if (!c) {
        g_eax = 0;
    } else if (!(rd32(c + game_object::kClassFlags) & game_object::class_flag::kCharacter) ||
               c == rd32(rd32(a + brain::kInActor) + brain::kAckTarget)) {
        g_eax = 1;
    } else {
        g_ecx = rd32(c + brain::kInActor);
        vavodo_call(sub_00055F70, 0x00056211);
        g_eax = (g_eax & 0xFF) ? 0 : 1;
    }
    vavodo_ret(8);
}

// Engagement test: 1 when the brain's cap is at most its limit.
void sub_00055F70() {
    vavodo_set_al(capped(g_ecx, 0x00055F71) ? 1 : 0);
    vavodo_ret(0);
}

// (A, B, range): zero for an unplaced B out of A's reach, G1 for another
// zone out of reach, else U.
void sub_00056260() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1);
    const float r = vavodo_argf(2);
    const int32_t ga = static_cast<int32_t>(rd32(a + kZone)), gb = static_cast<int32_t>(rd32(b + kZone));
    const bool out = rdf(a + kReach) < r;
    double f;
    if (gb == -1 && ga != -1 && out) {
        f = zero();
    } else {
        f = out && gb != ga ? rdf(kG1) : unit();
    }
    vavodo_fpush(f);
    vavodo_ret(12);
}

// (A, B, range, flag): the engagement score of B for A.
void sub_000562E0() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1), flag = vavodo_arg(3);
    const float r = vavodo_argf(2);
    const uint32_t ba = rd32(a + brain::kInActor), bb = rd32(b + brain::kInActor);
    const uint32_t p = rd32(ba + brain::kAckTarget);
    const uint32_t pa = p && (rd32(p + game_object::kClassFlags) & game_object::class_flag::kCharacter) ? p : 0;
    const double value = rdf(bb + brain::kEngagement);
    float s = 1.0f;
    if (p != b) {
        s = vavodo_f32(rdf(kK0) - rdf(kK1) * value);
    } else if (rdf(a + kReach) < r) {
        s = vavodo_f32(rdf(kK0) - rdf(kK1) * (value - unit()));
    }
    if (flag & 0xFF) s = vavodo_f32(s * static_cast<double>(rdf(kK3)));
    if (capped(bb, 0x000562E1)) s = vavodo_f32(s * static_cast<double>(rdf(kK4)));
    const uint32_t e = ba + brain::kPreference;
    bool hit = false;
    switch (rd32(e + factor_entry::kKind)) {
        case factor_entry::kOne:
            hit = rd32(e + factor_entry::kObject) == b;
            break;
        case factor_entry::kTypes:
            hit = (rd32(e + factor_entry::kTypeSet) >> (rd32(b + game_object::kKindCode) & 31)) & 1;
            break;
        default:
            break;
    }
    s = vavodo_f32(s * static_cast<double>(rdf(e + (hit ? factor_entry::kOnMatch : factor_entry::kOtherwise))));
    if (value == 0.0 && (!pa || rdf(rd32(pa + brain::kInActor) + brain::kEngagement) > unit()))
        s = vavodo_f32(s * static_cast<double>(rdf(kK5)));
    if (static_cast<double>(engagement_cap(bb, 0x000562E2)) < value) s = vavodo_f32(s * static_cast<double>(rdf(kK6)));
    vavodo_fpush(s);
    vavodo_ret(16);
}

// (A, C, s, ...): s, or s x R1 for a candidate beyond the order target's
// leash or in its outer share.
void sub_00056470() {
    const uint32_t a = vavodo_arg(0), c = vavodo_arg(1);
    const float s = vavodo_argf(2);
    const uint32_t ba = rd32(a + brain::kInActor);
    const uint32_t o = ba ? rd32(ba + brain::kOrderTarget) : 0;
    double f = s;
    if (o) {
        g_ecx = c;
        vavodo_vcall(c, kAimPointSlot, 0x00056471);
        const uint32_t p = g_eax;
        g_ecx = c;
        vavodo_vcall(c, kAimPointSlot, 0x00056472);
        double sq = 0.0;
        for (uint32_t i = 0; i < 12; i += 4) {
            const double d = static_cast<double>(rdf(p + i)) - rdf(o + game_object::kPosition + i);
            sq += d * d;
        }
        const double d = std::sqrt(sq);
        const double third = rdf(a + kThirdBand);
        if (d > third || ((third - rdf(a + kFirstBand)) * rdd(kReachShare) < d && c != rd32(ba + brain::kAckTarget)))
            f = s * static_cast<double>(rdf(kR1));
    }
    vavodo_fpush(f);
    vavodo_ret(24);
}

// (A, C, ...): U for the first lock's object; marks A locked.
void sub_00056630() {
    const uint32_t a = vavodo_arg(0);
    wr32(a + game_object::kFlags, rd32(a + game_object::kFlags) | kLocked);
    lock_factor(kLockA, vavodo_arg(1));
}

// (-, C, ...): U for the second lock's object.
void sub_00056680() { lock_factor(kLockB, vavodo_arg(1)); }

// (-, C, -, d, f, -, D, -, V): the geometry factor of C for the player.
void sub_000566C0() {
    const uint32_t c = vavodo_arg(1), dir = vavodo_arg(6), aim = vavodo_arg(8);
    const float d = vavodo_argf(3), facing = vavodo_argf(4);
    const uint32_t pb = rd32(kPlayerBrain), p = rd32(pb + brain::kOwner);
    const double range = rdf(p + kAimRange);
    double f = rdf(kS0);
    if (!(range < d) && (rd32(c + game_object::kClassFlags) & (0x220 | 0x20000))) {
        const bool mode = rdf(kAimMode) > rdf(kAimModeLimit);
        const double ux = rdf(dir), uy = rdf(dir + 4);
        if (std::sqrt(ux * ux + uy * uy) > 0.0) {
            vavodo_call_args(sub_000FF043, 0x000566C1, {dir, dir});
        }
        const double q =
            mode ? static_cast<double>(rdf(dir)) * rdf(aim) + static_cast<double>(rdf(dir + 4)) * rdf(aim + 4)
                 : static_cast<double>(facing);
        if (c == rd32(pb + brain::kAckTarget) && q > std::cos(static_cast<double>(rdf(kConeA)) * rdf(kConeB))) {
            f = rdf(kS1);
        } else {
            const double j = q * (rdf(kS2) + (range - d) / range);
            if (!(j < 0.0)) f = j;
        }
    }
    vavodo_fpush(f);
    vavodo_ret(36);
}

// History reset (the targeting record): 128 records of eight slots.
void sub_000561D0() {
    const uint32_t t = g_ecx + kHistory;
    for (uint32_t k = 0; k < kHistoryRecords; k++) {
        for (uint32_t s = 0; s < kHistorySlots; s++) {
            const uint32_t slot = t + kHistoryRecordBytes * k + kHistorySlotBytes * s;
            wrf(slot, -1.0f);
            wr32(slot + 4, 0xFFFFFFFFu);
            wr32(slot + 0x10, 0);
        }
    }
    vavodo_ret(0);
}
