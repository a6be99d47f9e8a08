// The turn message (kind 22): its poster, the player's steering mode and
// lock start the tracker hands it to, and the approach geometry the lock
// and the turn update share.
#include "guest/combat/combat_message.h"
#include "runtime/guest_math.h"

using namespace combat;

namespace {

constexpr uint32_t kZero = 0x0018AC58;       // f32
constexpr uint32_t kHalfTurn = 0x0017B050;   // f32
constexpr uint32_t kRateFactor = 0x0018AC50; // f32
constexpr uint32_t kAccelerationFactor = 0x001705A4;  // f32
constexpr uint32_t kApproachScale = 0x0017B098;       // f32
constexpr uint32_t kLockReach = 0x0017B09C;           // f32
constexpr uint32_t kLockedAim = 0x001B0C38;           // f32 (a variable of the aiming code)
constexpr uint32_t kLockCandidate = 0x0043B16C;       // u32: object
constexpr uint32_t kTargetRecord = 0x0043B160;        // u32: record whose +0x98 is the current target
constexpr uint32_t kTargetWord = 0x98;
constexpr uint32_t kFacedObject = 0x4B8, kSecondFaced = 0x4BC;  // player object words
constexpr uint32_t kLockable = 0x49C;                 // bit 0x40
constexpr uint32_t kLockableBit = 0x40;
constexpr uint32_t kTargetable = 0x200;               // +0x124 bit of a current target
// The player's lock state.
constexpr uint32_t kLockTime = 0x0043BB08, kApproaching = 0x0043BB0C, kLockStart = 0x0043BB1C,
                   kAimPoint = 0x0043BB30, kApproachPoint = 0x0043BB40;

uint32_t player() { return rd32(kPlayerObject); }

void release(uint32_t m) {
    wr8(m + turn::kEngaged, 1);
    wr8(m + turn::kSteeringMode, 0);
    wr32(m + turn::kLockTarget, 0);
    wr32(m + turn::kFaceObject, 0);
}

// The current target of the aiming code, or 0.
uint32_t current_target() {
    const uint32_t r = rd32(kTargetRecord);
    return r != 0 ? rd32(r + kTargetWord) : 0;
}

// No lock: the player engaged at its current heading.
void face_current_heading(uint32_t m) {
    wr8(m + turn::kSteeringMode, 0);
    wr32(m + turn::kHeading, rd32(player() + game_object::kHeading));
    wr32(m + turn::kLockTarget, 0);
    wr32(m + turn::kFaceObject, 0);
    wr8(m + turn::kEngaged, 1);
}

}  // namespace

// ecx the kind-22 handler; (target, acceleration, maximum rate, sender,
// lifetime, sub-kind, notify): eax the record or 0; pops 28.
void sub_000C1620() {
    uint32_t a[7];
    for (uint32_t k = 0; k < 7; k++) a[k] = vavodo_arg(k);
    vavodo_call(sub_000C7950, 0x000C1621);
    const uint32_t m = g_eax;
    if (m == 0) {
        vavodo_ret(28);
        return;
    }
    const float acceleration = vavodo_argf(1);
    wrf(m + turn::kAcceleration, vavodo_fcom(acceleration, rdf(kZero)) == -1 ? -acceleration : acceleration);
    wr32(m + turn::kTarget, a[0]);
    wr32(m + turn::kMaximum, a[2]);
    write_flags(m, turn::kKind, a[5]);
    wr32(m + message::kLifetime, a[4]);
    wr32(m + message::kSender, a[3]);
    wr32(m + message::kNotify, a[6]);
    wr32(m + turn::kRate, 0);
    wr32(m + turn::kHeading, rd32(a[3] + game_object::kHeading));
    wr8(m + turn::kEngaged, 0);
    wr32(m + turn::kFaceObject, 0);
    wr32(m + turn::kLockTarget, 0);
    if (a[3] == player()) {
        // The hero asked once per comparison, in the order 1, 4, 3, 2.
        bool third = false;
        uint32_t ra = 0x000C1622;
        for (const uint32_t hero : {1u, 4u, 3u, 2u}) {
            vavodo_call(sub_000D2310, ra++);
            if (g_eax == hero) {
                third = hero == 3;
                break;
            }
        }
        const double h = rdf(kHalfTurn);
        wrf(m + turn::kMaximum, vavodo_f32(third ? h + h : h * rdf(kRateFactor)));
        wrf(m + turn::kAcceleration,
            vavodo_f32(static_cast<double>(rdf(m + turn::kMaximum)) * rdf(kAccelerationFactor)));
    }
    g_eax = m;
    vavodo_ret(28);
}

// ecx the player's turn message; (mode): the steering mode.
void sub_000C12B0() {
    const uint32_t m = g_ecx, mode = vavodo_arg(0);
    if (rd32(m + message::kSender) != player()) {
        vavodo_ret(4);
        return;
    }
    wr8(m + turn::kEngaged, 0);
    wr32(m + turn::kLockTarget, 0);
    wr8(m + turn::kSteeringMode, 1);
    bool released = false;
    switch (mode) {
    case 1:
        wr32(m + turn::kFaceObject, rd32(player() + kFacedObject));
        break;
    case 2:
        if (rd32(m + turn::kFaceObject) == 0) {
            wr32(m + turn::kFaceObject, current_target());
            released = rd32(m + turn::kFaceObject) == 0;
        }
        break;
    case 3:
        if (rd32(m + turn::kFaceObject) == 0) {
            wr32(m + turn::kFaceObject, rd32(player() + kSecondFaced));
            released = rd32(m + turn::kFaceObject) == 0;
        }
        break;
    case 4:
        wr8(m + turn::kSteeringMode, 0);
        break;
    default:
        wr32(m + turn::kFaceObject, 0);
        break;
    }
    if (released) release(m);
    vavodo_ret(4);
}

// ecx the player's turn message: a lock on a near candidate, else engaged
// at the current heading.
void sub_000C14D0() {
    const uint32_t m = g_ecx;
    wr32(m + turn::kFaceObject, 0);
    if (rd32(m + message::kSender) != player()) {
        vavodo_ret();
        return;
    }
    uint32_t candidate = 0;
    const uint32_t lockable = rd32(kLockCandidate);
    if (lockable != 0 && (rd32(lockable + kLockable) & kLockableBit) != 0 &&
        vavodo_fcom(rdf(kLockedAim), rdf(kLockReach)) == -1) {
        candidate = lockable;
    } else if (const uint32_t target = current_target();
               target != 0 && (rd32(target + game_object::kClassFlags) & kTargetable) != 0) {
        candidate = target;
    }
    wr32(m + turn::kLockTarget, 0);
    if (candidate == 0) {
        face_current_heading(m);
        vavodo_ret();
        return;
    }
    const uint32_t p = player(), esi = g_esi, edi = g_edi, ebx = g_ebx;
    g_eax = p;
    g_esi = candidate;
    g_edi = kAimPoint;
    g_ebx = kApproachPoint;
    vavodo_call(sub_000C1340, 0x000C14D1);
    g_esi = esi;
    g_edi = edi;
    g_ebx = ebx;
    vavodo_call_cdecl(sub_00061FB0, 0x000C14D2, {p + game_object::kPosition, kApproachPoint});
    const double d = vavodo_fpop();
    if (vavodo_fcom(d, rdf(kLockReach)) == -1) {
        for (uint32_t k = 0; k < 16; k += 4) wr32(kLockStart + k, rd32(p + game_object::kPosition + k));
        wr32(kLockTime, 0);
        wr32(m + turn::kLockTarget, candidate);
        wr8(m + turn::kSteeringMode, 1);
        wr8(kApproaching, (rd32(candidate + kLockable) & kLockableBit) != 0 ? 1 : 0);
    } else {
        face_current_heading(m);
    }
    vavodo_ret();
}

// eax P, esi Q, edi and ebx outputs: edi the point just before Q along its
// heading, ebx that point drawn back towards P.
void sub_000C1340() {
    const uint32_t p = g_eax, q = g_esi, first = g_edi, second = g_ebx;
    const uint32_t mark = g_esp;
    const uint32_t n = vavodo_locals(16, 16);
    for (uint32_t c = 0; c < 16; c += 4)
        wrf(n + c, rdf(q + game_object::kPosition + c) - rdf(p + game_object::kPosition + c));
    vavodo_call_args(sub_000FF0C2, 0x000C1341, {n, n});
    const double k = rdf(kApproachScale), c0 = rdf(kZero);
    float s[4];
    for (uint32_t c = 0; c < 4; c++) s[c] = vavodo_f32(k * rdf(n + 4 * c));
    const double heading = rdf(q + game_object::kHeading);
    const double o[3] = {-rc_sin(heading) * -c0, rc_cos(heading) * -c0, c0 * -c0};
    for (uint32_t c = 0; c < 3; c++) wrf(first + 4 * c, vavodo_f32(rdf(q + game_object::kPosition + 4 * c) + o[c]));
    wrf(first + 12, vavodo_f32(rdf(q + game_object::kPosition + 12) - c0));
    for (uint32_t c = 0; c < 4; c++) wrf(second + 4 * c, rdf(first + 4 * c) - s[c]);
    vavodo_locals_release(mark);
    vavodo_ret();
}
