// The brain's perception step: the move message kept honest, the target's,
// owner's and player character's state turned into flag-mask events, the
// flag mask and brain machine stepped, the scheduled event's timer, the
// re-evaluation delay and the other timers run; and the nearest-four table
// that an expired event 9 records its object in.
#include <cmath>

#include "guest/actors/actor_input.h"
#include "guest/actors/actor_layout.h"
#include "guest/actors/brain_layout.h"
#include "guest/actors/kind_messages.h"
#include "runtime/vavodo.h"

using namespace actors;

namespace {

// Advances one brain by a frame, then keeps the short list of nearest objects it has noted. State
// tests on the target, owner and player character raise events into the brain's flag mask, which
// is then stepped with dt. Events from the scheduled timer and the alert timer are raised after
// that step, so moving a block across it changes which step sees its event. When the scheduled
// event expires with a parameter, its scaled distance from the owner goes to the insertion
// routine, which keeps four parallel entries in rising distance.
constexpr uint32_t kPlayerDistance = 0x0A8;  // f32
constexpr uint32_t kCharacterFlags = 0x49C, kStunned = 0x20, kDowned = 0x40;
constexpr uint32_t kHidden = 0x2;         // of the player character's +0x110
constexpr uint32_t kTargetUnseen = 0x20;  // of the target's kind bits
constexpr uint32_t kReach = 0x330, kThirdBand = 0x348;
constexpr uint32_t kNoticeRadius = 0x0043B1C4, kSeenScale = 0x00170590;  // f32
constexpr uint32_t kTargetStunned = 34, kTargetDowned = 35, kOwnerStunned = 38, kPlayerNoticed = 57, kAlerted = 51;
constexpr float kRequestedWeight = 0.01f;

// The root stays a double; callers that store it or pass it on round it with vavodo_f32 first.
double distance(uint32_t a, uint32_t b) {
    double sq = 0.0;
    for (uint32_t i = 0; i < 12; i += 4) {
        const double d = static_cast<double>(rdf(a + game_object::kPosition + i)) - rdf(b + game_object::kPosition + i);
        sq += d * d;
    }
    return std::sqrt(sq);
}

void raise(uint32_t b, uint32_t event, uint32_t return_address) {
    // This leaves ecx on the flag mask, so code that needs ecx as the brain must set it again
    // after a raise.
    g_ecx = b + brain::kFlagMask;
    vavodo_call_args(sub_00055C70, return_address, {event});
}

}  // namespace

// (dt): one frame of the brain's perception.
void sub_00054450() {
    const uint32_t b = g_ecx;
    const float dt = vavodo_argf(0);
    const uint32_t owner = rd32(b + brain::kOwner);
    if (const uint32_t m = rd32(b + brain::kMoveMessage)) {
        // A message is kept only if it names both this brain and this owner. The check precedes
        // the suspended test, so a stale pointer is dropped even while the brain is suspended.
        if (rd32(m + kind_message::kBrain) != b || rd32(m + record::kSender) != owner) wr32(b + brain::kMoveMessage, 0);
    }
    // A suspended brain returns before any event or timer, so its countdowns freeze and
    // kEventRequested keeps its value.
    if (rd32(b + brain::kFlags) & brain::kSuspended) {
        vavodo_ret(4);
        return;
    }
    const uint32_t t = rd32(b + brain::kTarget);
    // The class bit is tested before kCharacterFlags is read from the target. Stunned and downed
    // are separate tests, so both events can come in one frame.
    if (t && (rd32(t + game_object::kClassFlags) & game_object::class_flag::kCharacter)) {
        if (rd32(t + kCharacterFlags) & kStunned) raise(b, kTargetStunned, 0x00054451);
        if (rd32(t + kCharacterFlags) & kDowned) raise(b, kTargetDowned, 0x00054452);
    }
    if (rd32(owner + kCharacterFlags) & kStunned) raise(b, kOwnerStunned, 0x00054453);
    const uint32_t p = rd32(kPlayerCharacter);
    wrf(b + kPlayerDistance, vavodo_f32(distance(owner, p)));
    // Read again rather than reusing t, so a target changed during the raises above is the one
    // tested.
    const uint32_t target = rd32(b + brain::kTarget);
    // The player is noticed only when neither target nor order target, strictly inside the radius
    // and not hidden. A current target with the kTargetUnseen bit blocks the event; having no
    // target does not.
    if (target != p && rd32(b + brain::kOrderTarget) != p && rdf(b + kPlayerDistance) < rdf(kNoticeRadius) &&
        !(rd32(p + game_object::kFlags) & kHidden) &&
        (!target || !(rd32(target + game_object::kClassFlags) & kTargetUnseen)))
        raise(b, kPlayerNoticed, 0x00054454);
    g_ecx = b + brain::kFlagMask;
    vavodo_call_args(sub_00055D20, 0x00054455, {vavodo_bits(dt)});
    const uint32_t o = rd32(b + brain::kOrderTarget);
    // Without an order target the byte is 0; a distance exactly equal to kThirdBand still counts
    // as within reach.
    wr8(b + brain::kOutOfReach, o && rdf(owner + kThirdBand) < distance(owner, o) ? 1 : 0);

    const float timer = rdf(b + brain::kEventTimer);
    // A negative timer has run out, while 0 still counts as running. With 0.01 left and dt 0.03
    // the timer becomes -0.02, the event is raised and kEventFired set; the next frame enters this
    // branch and either clears the event or, if it was requested again, repeats it.
    if (!(timer >= 0.0f)) {
        if (rd8(b + brain::kEventFired)) {
            if (!rd8(b + brain::kEventRequested)) {
                wr32(b + brain::kScheduledEvent, 0);
                wr32(b + brain::kEventParameter, 0);
                wr8(b + brain::kEventFired, 0);
            } else {
                raise(b, rd32(b + brain::kScheduledEvent), 0x00054456);
            }
        }
    } else {
        const float left = vavodo_f32(static_cast<double>(timer) - dt);
        wrf(b + brain::kEventTimer, left);
        if (left < 0.0f) {
            raise(b, rd32(b + brain::kScheduledEvent), 0x00054457);
            wr8(b + brain::kEventFired, 1);
            if (const uint32_t seen = rd32(b + brain::kEventParameter)) {
                const float d = vavodo_f32(distance(owner, seen) * rdf(kSeenScale));
                // The raise above left ecx on the flag mask, and the insertion routine expects the
                // brain there.
                g_ecx = b;
                vavodo_call_args(sub_00054160, 0x00054458, {seen, vavodo_bits(d), 1});
            }
        }
    }
    // kDelayA wins over kDelayB when both are set.
    wrf(b + brain::kDelayWeight, rd8(b + brain::kDelayA)   ? 0.0f
                                 : rd8(b + brain::kDelayB) ? kRequestedWeight
                                                           : rdf(brain::kDefaultDelayWeight));
    const float delay = rdf(b + brain::kDelay);
    if (delay > 0.0f) {
        const uint32_t ack = rd32(b + brain::kAckTarget);
        // A running delay is cancelled when there is no acknowledged target, when that target
        // lacks any bit of kActiveAndTriggerable, or when the owner's kReach exceeds the order
        // range.
        const bool cancel = !ack ||
                            (rd32(ack + game_object::kFlags) & game_object::flag::kActiveAndTriggerable) !=
                                game_object::flag::kActiveAndTriggerable ||
                            rdf(owner + kReach) > rdf(b + brain::kOrderRange);
        // With dt 0.03 a delay of 0.5 becomes 0.47, but a cancelled one becomes -1.03, which ends
        // the countdown at once.
        wrf(b + brain::kDelay, vavodo_f32(cancel ? -1.0 - dt : static_cast<double>(delay) - dt));
    }
    // Cleared only after the event timer has read it, so a request serves one step and must be set
    // again to repeat the event.
    wr8(b + brain::kEventRequested, 0);
    if (rdf(b + brain::kPreferenceTimer) > 0.0f)
        wrf(b + brain::kPreferenceTimer, vavodo_f32(static_cast<double>(rdf(b + brain::kPreferenceTimer)) - dt));
    // Tested after the subtraction, so expiry is handled in the same frame; the call repeats each
    // frame for as long as the timer stays negative.
    if (rdf(b + brain::kPreferenceTimer) < 0.0f) {
        g_ecx = b + brain::kPreference;
        vavodo_call(sub_000560B0, 0x00054459);
    }
    if (rdf(b + brain::kAlertTimer) > 0.0f) {
        wrf(b + brain::kAlertTimer, vavodo_f32(static_cast<double>(rdf(b + brain::kAlertTimer)) - dt));
        // Raised also in the frame that crosses zero: from 0.05 with dt 0.03 the timer goes to
        // 0.02, then -0.01, giving two events.
        raise(b, kAlerted, 0x0005445A);
    }
    vavodo_ret(4);
}

// (id, distance, value): inserted before the first farther entry unless
// the id is met first; a NaN distance never inserts.
void sub_00054160() {
    const uint32_t b = g_ecx, id = vavodo_arg(0), value = vavodo_arg(2);
    const float d = vavodo_argf(1);
    const uint32_t ids = b + brain::kNearestIds, ds = b + brain::kNearestDistances, vs = b + brain::kNearestValues;
    for (uint32_t k = 0; k < 4; k++) {
        if (rd32(ids + 4 * k) == id) break;
        // The strict comparison puts a new entry behind those of equal distance. With distances 2,
        // 4, 6, 8, a new 5 takes the third slot, 6 moves to the last and 8 drops out.
        if (d < rdf(ds + 4 * k)) {
            // Copying runs from the last slot down so that no entry is overwritten before it has
            // moved; all three arrays shift together to keep each id with its distance and value.
            for (uint32_t j = 3; j > k; j--) {
                wr32(ids + 4 * j, rd32(ids + 4 * (j - 1)));
                wr32(ds + 4 * j, rd32(ds + 4 * (j - 1)));
                wr32(vs + 4 * j, rd32(vs + 4 * (j - 1)));
            }
            wr32(ids + 4 * k, id);
            wrf(ds + 4 * k, d);
            wr32(vs + 4 * k, value);
            // Without this break the same id would be inserted again in front of the entries just
            // shifted.
            break;
        }
    }
    vavodo_ret(12);
}
