// The brain's target range events: every frame the distance from the owner
// to the brain's target is sorted into the owner's range bands and the
// band's event raised; the target is acknowledged, its absence timed, its
// kind named by an event, and the brain's order parameter served.
#include <cmath>

#include "guest/actors/actor_layout.h"
#include "guest/actors/brain_layout.h"
#include "guest/actors/kind_messages.h"
#include "guest/actors/message_queue.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

using namespace actors;

namespace {

// Handles a message that names a brain and its owner, and turns the owner's relation to the
// brain's target into events. Held brains and brains without a target leave early with the
// target-lost event. Otherwise two distances are measured from the owner, one to the target's aim
// point and one to a led point, and together with a height flag they select at most one band
// event. The order parameter and the target's kind are served afterwards, once the guest stack
// scratch is released. Events go to the brain's flag mask, while posted messages go to the shared
// queue.
constexpr uint32_t kLossLimit = 0x001712F8, kLeadFactor = 0x0017AF5C;  // f32
constexpr uint32_t kHeightLimit = 0x00172338;                          // f64
constexpr uint32_t kSlopeLimit = 0x001706C4, kConeHalfTurn = 0x0017AF58, kConeFactor = 0x0018AC34;
constexpr uint32_t kPlayer = 0x0043B15C;
constexpr uint32_t kHeld = 0x60000, kNoHeight = 0x100000;
constexpr uint32_t kLossTimer = 0x0F8, kPreviousPosition = 0x140;
constexpr uint32_t kAimSlot = 0x24, kRangeSlot = 0x84;
constexpr uint32_t kRangeTop = 0x108, kRangeBottom = 0xF8;
// The owner's range table.
constexpr uint32_t kBand11 = 0x318, kBand12 = 0x320, kBandClose = 0x324, kBand14 = 0x328, kBand15 = 0x32C,
                   kBand16 = 0x330, kLedLimit = 0x334, kLedLimit2 = 0x338, kInner = 0x344, kCloseOnly = 0x354;
constexpr uint32_t kAcknowledge = 59;                 // input
constexpr uint32_t kNoTarget = 6, kOutsideCone = 27;  // queue messages
constexpr uint32_t kFallingKind = 24;

void raise(uint32_t b, uint32_t id, uint32_t return_address) {
    g_ecx = b + brain::kFlagMask;
    vavodo_call_args(sub_00055C70, return_address, {id});
}

void post(uint32_t type, uint32_t subject, uint32_t sender, uint32_t return_address) {
    g_ecx = kMessageQueue;
    vavodo_call_args(sub_000C7030, return_address, {type, subject, sender, vavodo_bits(0.0f)});
}

// The band's event, 0 for none.
uint32_t band_event(uint32_t a, double d, double dl, double dz, bool v) {
    // Tests run from the outermost band inward and the first limit exceeded decides, so their
    // order matters; a distance equal to a limit falls to the next test.
    const auto beyond = [&](uint32_t limit) { return d > rdf(a + limit); };
    if (beyond(kBand11)) return 11;
    if (beyond(kBand12)) return 12;
    // The height flag stretches this band inward to kInner, ahead of events 14 to 18. With kInner
    // 50 and kBandClose 200, a distance of 100 lands here if v is set and goes on to kBand14 if
    // not.
    if (beyond(kBandClose) || (beyond(kInner) && v)) {
        if (rd8(a + kCloseOnly)) return 13;
        // dz keeps its sign here, unlike in the height test that sets v. A dz of 60 over a
        // distance of 100 gives 0.6, which yields 12 only if it exceeds the slope limit.
        return dz / d > rdf(kSlopeLimit) ? 12 : 13;
    }
    if (beyond(kBand14)) return 14;
    if (beyond(kBand15)) return 15;
    // The aim point is already beyond kBand16; the led point chooses between 54, when it is beyond
    // too, and 16, when it is not.
    if (beyond(kBand16)) return dl > rdf(a + kBand16) ? 54 : 16;
    if (beyond(kInner)) {
        // From here the led distance decides. With kLedLimit 80 and kLedLimit2 60, a dl of 90
        // gives 16, 70 gives 17 and 50 gives 18. A kLedLimit of zero makes any positive dl a 16.
        if (dl > rdf(a + kLedLimit)) return 16;
        if (rdf(a + kLedLimit) != 0.0f && dl > rdf(a + kLedLimit2)) return 17;
        if (rdf(a + kLedLimit2) == 0.0f) return 0;
        return 18;
    }
    return 19;
}

}  // namespace

void sub_000B7DA0() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    float t = 0.0f;
    // A true result ends the handler before the brain and owner are read from the message.
    if (update_opening(h, m, 0x000B7DA1, &t)) return vavodo_ret(4);
    const uint32_t b = rd32(m + kind_message::kBrain), a = rd32(m + record::kSender);
    // Either of the two kHeld bits is enough. The loss timer and the acknowledged target keep
    // their values on this path.
    if (rd32(b + brain::kFlags) & kHeld) {
        raise(b, brain::kTargetLost, 0x000B7DA3);
        return vavodo_ret(4);
    }
    const uint32_t x = rd32(b + brain::kTarget);
    if (!x) {
        float timer = vavodo_f32(static_cast<double>(rdf(b + kLossTimer)) + t);
        // Past the limit the stored time is set to 21.0, so a long absence cannot grow it without
        // bound.
        if (timer > rdf(kLossLimit)) timer = 21.0f;
        wrf(b + kLossTimer, timer);
        // With this at zero, the perception step cancels a re-evaluation delay that is still
        // running.
        wr32(b + brain::kAckTarget, 0);
        raise(b, brain::kTargetLost, 0x000B7DA4);
        post(kNoTarget, a, 0, 0x000B7DA5);
        return vavodo_ret(4);
    }
    wr32(b + brain::kAckTarget, x);
    wrf(b + kLossTimer, 0.0f);
    // This 59 is an input to the owner, separate from the flag-mask event 59 raised for kind 24
    // below.
    post_input(a, kAcknowledge, 0x000B7DA6);

    // Five 16-byte vectors in one aligned block of guest stack; a return added before the release
    // below would have to release them too.
    const uint32_t mark = g_esp, p = vavodo_locals(16 * 5, 16);
    const uint32_t led = p + 16, d = p + 32, q = p + 48, delta = p + 64;
    g_ecx = x;
    vavodo_vcall(x, kAimSlot, 0x000B7DA7);
    for (uint32_t i = 0; i < 16; i += 4) wr32(p + i, rd32(g_eax + i));
    // The led point starts as a copy of the aim point, so for a target that is not a character
    // both distances are measured to the same point.
    for (uint32_t i = 0; i < 16; i += 4) wr32(led + i, rd32(p + i));
    if (rd32(x + game_object::kClassFlags) & game_object::class_flag::kCharacter) {
        // Each call's output is the next one's ecx, passing from d to q and back to d before it is
        // applied to led, so the calls cannot be reordered.
        g_ecx = x + game_object::kPosition;
        vavodo_call_args(sub_0001BC10, 0x000B7DA8, {d, x + kPreviousPosition});
        g_ecx = d;
        vavodo_call_args(sub_0001D7B0, 0x000B7DA9, {q, vavodo_bits(t)});
        g_ecx = q;
        vavodo_call_args(sub_0001D770, 0x000B7DAA, {d, rd32(kLeadFactor)});
        g_ecx = led;
        vavodo_call_args(sub_0001D710, 0x000B7DAB, {d});
    }
    g_ecx = led;
    vavodo_call_args(sub_0001BC10, 0x000B7DAC, {delta, a + game_object::kPosition});
    const double dz = rdf(delta + 8);
    // Set for a height difference in either direction; the later tests can only clear it.
    bool v = std::fabs(dz) > rdd(kHeightLimit);
    if (rd32(b + brain::kFlags) & kNoHeight) v = false;
    if (rd32(x + game_object::kKindCode) == kFallingKind) {
        g_ecx = x;
        vavodo_vcall(x, kRangeSlot, 0x000B7DAD);
        const float az = rdf(a + game_object::kPosition + 8);
        // Clears v when the owner's height lies within the target's range, ends included: for a
        // range of 10 to 50, a height of 30 clears it and 60 leaves it.
        if (!(rdf(g_eax + kRangeTop) < az) && !(rdf(g_eax + kRangeBottom) > az)) v = false;
    }
    // The unled distance is measured from p; q is free for reuse because the lead calculation is
    // finished.
    g_ecx = p;
    vavodo_call_args(sub_0001BC10, 0x000B7DAE, {q, a + game_object::kPosition});
    g_ecx = q;
    vavodo_call(sub_0001C520, 0x000B7DAF);
    const double dist = vavodo_f32(vavodo_fpop());
    g_ecx = delta;
    vavodo_call(sub_0001C520, 0x000B7DB0);
    const double dl = vavodo_f32(vavodo_fpop());
    if (rd8(a + kCloseOnly)) v = false;
    // Zero means that no band applies, and nothing is raised.
    if (const uint32_t e = band_event(a, dist, dl, dz, v)) raise(b, e, 0x000B7DB1);
    vavodo_locals_release(mark);

    const int32_t order = static_cast<int32_t>(rd32(b + brain::kOrderParameter));
    if (order >= 1 && order <= 3) {
        // Orders 1, 2 and 3 raise 8, 7 and 6; other values raise nothing.
        raise(b, order == 1 ? 8 : order == 2 ? 7 : 6, 0x000B7DB2);
        if (order == 3) {
            // The two positions travel in eax and ecx, so they are set after the raise, which
            // overwrites ecx. A zero result in eax posts the message.
            g_eax = x + game_object::kPosition;
            g_ecx = a + game_object::kPosition;
            const float tol = vavodo_f32(static_cast<double>(rdf(kConeHalfTurn)) * rdf(kConeFactor));
            vavodo_call_cdecl(sub_000B7120, 0x000B7DB3, {rd32(x + game_object::kHeading), vavodo_bits(tol)});
            if (!g_eax) post(kOutsideCone, a, x, 0x000B7DB4);
        } else {
            g_ecx = b + brain::kFacePoint;
            vavodo_call_args(sub_00018160, 0x000B7DB5, {x + game_object::kPosition});
        }
    }
    // Read again instead of reusing x, so a target changed or cleared during the calls above is
    // respected.
    if (const uint32_t target = rd32(b + brain::kTarget)) {
        uint32_t e = 0;
        // The player is tested first and gets 39 whatever its kind code.
        if (target == rd32(kPlayer)) {
            e = 39;
        } else {
            switch (rd32(target + game_object::kKindCode)) {
                case 2:
                    e = 40;
                    break;
                case 3:
                    e = 41;
                    break;
                case 7:
                    e = 42;
                    break;
                case 24:
                    e = 59;
                    break;
                default:
                    break;
            }
        }
        if (e) raise(b, e, 0x000B7DB6);
    }
    vavodo_ret(4);
}
