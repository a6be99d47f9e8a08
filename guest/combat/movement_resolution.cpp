// Movement resolution: where an actor may stand after it moved this frame.
// Its body is swept from the previous to the current position against the
// world's objects (slide or separation, with contact messages to both),
// then the move is tested against the walls of its area and of the area it
// leads into (a push back along one of sixteen wall directions, with a wall
// message). Passes repeat while one corrected something; after eight the
// actor goes back to its previous position.
#include "guest/combat/combat_message.h"
#include "guest/combat/resolve_frame.h"
#include "guest/spawning/game_object.h"

#include <cmath>

using namespace combat;
using namespace combat::resolve;

namespace {

// Actor words.
constexpr uint32_t kPrevious = 0x140, kPreviousRotation = 0x150, kContactKind = 0x2A0, kBodyRadius = 0x2AC;
constexpr uint32_t kAreaKey = 0x2EC, kCharacterKind = 0x2F0, kIgnored = 0x464, kMoveFlags = 0x49C;
constexpr uint32_t kAnchor = 0x540, kAnchorHeld = 0x550;
// Three bits, 0x4000, 0x1000 and 0x0800, tested together: an actor with flags 0x4800 lacks one of
// them and is not resolved.
constexpr uint32_t kActive = 0x5800;
constexpr uint32_t kWide = 0x40, kAllKinds = 0x100, kCrossingAnswer = 0x1000, kCrossingTaken = 0x2000;
constexpr uint32_t kSlideContact = 3, kEnteringKind = 3, kWiderMaskKind = 1;
// The wide mask is the plain one plus bits 31 and 24. The third is ORed onto either: plain gives
// 0x80008E, wide gives 0x8180008E.
constexpr uint32_t kKindMaskPlain = 0x80, kKindMaskWide = 0x81000080, kKindMaskAll = 0x80000E, kGroupMask = 2;
constexpr uint32_t kSetterSlot = 0x28;

// TargetRecord words.
constexpr uint32_t kBoxMin = 0x48, kBoxMinW = 0x54, kBoxMax = 0x58;

// Image data.
constexpr uint32_t kOneRaise = 0x18AC38, kZero = 0x18AC58, kSlideLimit = 0x170B48, kDiagonal = 0x18AC34;
constexpr uint32_t kSlopeA = 0x170B50, kSlopeB = 0x18AC68, kMargin = 0x17429C, kProbeSpacing = 0x1743BC;
constexpr uint32_t kCorrectionsOff = 0x1B0C58, kRecords = 0x41F428;
// Each table holds sixteen words, so the first ends at 0xBE000, where the second starts.
constexpr uint32_t kLeaveCases = 0xBDFC0, kEnterCases = 0xBE000;
constexpr uint32_t kExceptionHandler = 0x108458, kScope = 9;
constexpr uint32_t kMaxPasses = 8, kCases = 16;
constexpr uint32_t kOne = 0x3F800000;

// The case addresses of each table in their row order.
constexpr uint32_t kLeaveTargets[kCases] = {0xBD4F6, 0xBD52B, 0xBD562, 0xBD599, 0xBD5CE, 0xBD5F6, 0xBD61C, 0xBD648,
                                            0xBD670, 0xBD690, 0xBD6AD, 0xBD6D5, 0xBD6F7, 0xBD742, 0xBD755, 0xBD770};
constexpr uint32_t kEnterTargets[kCases] = {0xBDB63, 0xBDB98, 0xBDBCF, 0xBDC06, 0xBDC3B, 0xBDC69, 0xBDC8F, 0xBDCC1,
                                            0xBDCE9, 0xBDD11, 0xBDD36, 0xBDD5E, 0xBDD86, 0xBDDD1, 0xBDDE4, 0xBDDFF};

float f(uint32_t a) { return rdf(a); }
// Widens to double so that a sum or product is worked out in double and rounded to single
// precision once, by vavodo_f32.
double d(float v) { return static_cast<double>(v); }

// Copies the four words as raw bits, with no float conversion on the way.
void copy4(uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < 16; i += 4) wr32(to + i, rd32(from + i));
}
void set4(uint32_t to, float x, float y, float z, float w) {
    wrf(to, x);
    wrf(to + 4, y);
    wrf(to + 8, z);
    wrf(to + 12, w);
}

// One resolution of one actor. Working values live in the guest frame at q0_, where the called
// guest routines read and write them by address, so a value such as kNormal or kDepth carries over
// from one method to the next until something rewrites it. Only jump_ is kept on the host side.
class Resolution {
public:
    Resolution(uint32_t q0, uint32_t actor) : q0_(q0), a_(actor) {}

    // Steps 2 to 8; false when the area record is missing or rejected.
    bool run() {
        // The lookup takes its table in ecx and hands the area record back in eax. The answer of
        // the check that follows is the low byte of eax alone, hence the 0xFF mask.
        g_ecx = kRecords;
        vavodo_call_args(sub_0005CC70, 0x000BC757, {rd32(a_ + kAreaKey)});
        const uint32_t r = g_eax;
        g_ecx = r;
        vavodo_call(sub_0005C940, 0x000BC758);
        if ((g_eax & 0xFF) == 0) return false;
        wr32(q0_ + kRecord, r);
        // Settled once before the passes, so both wall tests of every pass see the same answer.
        wr8(q0_ + kCrossingFlag,
            rd32(a_ + game_object::kKindCode) == kEnteringKind && (rd32(a_ + kMoveFlags) & kCrossingAnswer) != 0);
        g_ecx = r;
        vavodo_call_args(sub_0005C200, 0x000BC759, {a_});
        wr32(q0_ + kPasses, 0);
        // The z and w of the normal are set only here. Each pass resets x and y, and the wall
        // cases write x and y alone, so these two words must be in place before the first pass.
        wr32(q0_ + kNormal + 8, 0);
        wr32(q0_ + kNormal + 12, kOne);
        for (;;) {
            // This exit skips the rollback and the closing sub_0005C160 call on the record.
            if (!pass()) return true;  // an unknown case word left through the jump
            if (rd8(q0_ + kCorrected) == 0) break;
            // Counted only after a pass that corrected something, so a clean first pass leaves the
            // count at 0 and the value 8 means that all eight passes made corrections.
            const uint32_t p = rd32(q0_ + kPasses) + 1;
            wr32(q0_ + kPasses, p);
            if (p >= kMaxPasses) break;
        }
        if (rd32(q0_ + kPasses) == kMaxPasses && !corrections_off()) {
            vavodo_vcall_args(a_, kSetterSlot, 0x000BC75A,
                              {rd32(a_ + kPrevious), rd32(a_ + kPrevious + 4), rd32(a_ + kPrevious + 8)});
        }
        g_ecx = r;
        vavodo_call_args(sub_0005C160, 0x000BC75B, {a_});
        return true;
    }

    // The case word of an unknown case, or 0.
    uint32_t jump() const { return jump_; }

private:
    uint32_t at(uint32_t offset) const { return q0_ + offset; }
    uint32_t record() const { return rd32(q0_ + kRecord); }
    // Holds only for kind 1 while the image byte is set. It holds back the wall push, its message
    // and the rollback; the object sweep does not ask it.
    bool corrections_off() const {
        return rd32(a_ + game_object::kKindCode) == kWiderMaskKind && rd8(kCorrectionsOff) != 0;
    }

    bool anchored_kind(uint32_t ra) {
        vavodo_call_cdecl(sub_00086BE0, ra, {a_});
        // Wants exactly 1 in the low byte, where the other yes or no answers accept any nonzero
        // value.
        return (g_eax & 0xFF) == 1;
    }

    // One pass; false when it left through the jump of an unknown case.
    bool pass() {
        // The sweep comes first because a slide or separation may move the actor; the wall stage
        // then reads the position again instead of using the sweep's raised point.
        sweep_objects();
        // Second stage: the wall radius and the raised current position.
        const bool s3 = anchored_kind(0x000BC75C);
        // The anchored kind wins over the wide flag: 1.0 for it whatever its flags, otherwise 1.5
        // when wide and 0.5 when not. This k replaces the body radius in kRadius for the wall
        // stage.
        const float k = s3 ? 1.0f : (rd32(a_ + kMoveFlags) & kWide) != 0 ? 1.5f : 0.5f;
        wrf(at(kRadius), k);
        set4(at(kRaised), f(a_ + game_object::kPosition), f(a_ + game_object::kPosition + 4),
             vavodo_f32(d(f(a_ + game_object::kPosition + 8)) + d(k)),
             vavodo_f32(d(f(a_ + game_object::kPosition + 12)) + d(f(kOneRaise))));
        // Cleared once per pass, not between the leave and enter tests.
        wr8(at(kWallFlag), 0);
        if (!leave_test(k)) return false;
        return enter_test(k);
    }

    // First stage: the object sweep, the anchor and the contact.
    void sweep_objects() {
        const float h = f(a_ + kBodyRadius);
        wrf(at(kRadius), h);
        const float raise_w = f(kOneRaise);
        set4(at(kRaisedPrevious), f(a_ + kPrevious), f(a_ + kPrevious + 4), vavodo_f32(d(f(a_ + kPrevious + 8)) + d(h)),
             vavodo_f32(d(f(a_ + kPrevious + 12)) + d(raise_w)));
        set4(at(kRaised), f(a_ + game_object::kPosition), f(a_ + game_object::kPosition + 4),
             vavodo_f32(d(f(a_ + game_object::kPosition + 8)) + d(h)),
             vavodo_f32(d(f(a_ + game_object::kPosition + 12)) + d(raise_w)));
        // Zeroed each pass, so that a wall case index out of range, which keeps the push as it
        // stands, adds nothing unless the leave test has already set a push in this pass.
        set4(at(kPush), 0.0f, 0.0f, 0.0f, 1.0f);
        wr32(at(kNormal), 0);
        wr32(at(kNormal + 4), 0);
        // Either stage may set this again later in the pass; run() reads it to decide on another
        // pass.
        wr8(at(kCorrected), 0);
        // Holds the anchored_kind answer. Such an actor goes on to the sweep even when the call
        // below answers 0 for the two raised points; for others that answer ends the object stage.
        wr8(at(kFirstMoved), anchored_kind(0x000BC75D) ? 1 : 0);
        g_ecx = at(kRaisedPrevious);
        vavodo_call_args(sub_0007F980, 0x000BC75E, {at(kRaised)});
        if (g_eax == 0 && rd8(at(kFirstMoved)) == 0) return;

        const uint32_t q = at(kQuery);
        copy4(q + query::kStart, at(kRaisedPrevious));
        copy4(q + query::kEnd, at(kRaised));
        // End less start, the same order slide() uses when it takes the difference again.
        g_ecx = at(kRaised);
        vavodo_call_args(sub_0001BC10, 0x000BC75F, {q + query::kDelta, at(kRaisedPrevious)});
        wrf(q + query::kRadius, h);
        wrf(q + query::kRadiusSquared, vavodo_f32(d(h) * d(h)));
        // Keeps the sweep from reporting the actor as touching itself.
        wr32(q + query::kExcluded, a_);
        wr32(q + query::kExcludedToo, 0);
        uint32_t mask = rd32(a_ + game_object::kKindCode) == kWiderMaskKind ? kKindMaskWide : kKindMaskPlain;
        if (rd32(a_ + kMoveFlags) & kAllKinds) mask |= kKindMaskAll;
        wr32(q + query::kKindMask, mask);
        wr32(q + query::kUnused, 0);
        wr32(q + query::kGroupMask, kGroupMask);
        // The query record is reused by each pass, so a hit left from the last one would be taken
        // for a new contact. Only that bit is cleared.
        wr32(q + query::kFlags, rd32(q + query::kFlags) & ~query::kHit);
        vavodo_call_cdecl(sub_00069920, 0x000BC760, {q});
        // Must follow the sweep, whose hit flag it reads. It may run the same query again for its
        // probes, so the test below sees a probe's hit as well as the sweep's.
        if (anchored_kind(0x000BC761)) keep_anchor(h);

        if ((rd32(q + query::kFlags) & query::kHit) == 0) return;
        const uint32_t o = rd32(q + query::kTouched);
        if (o == 0) return;
        // Kind 3 slides without asking contact_counts. Any other kind is first filtered there, and
        // a refusal ends the stage with no message and no correction.
        if (rd32(o + kContactKind) == kSlideContact) {
            slide(h);
        } else {
            if (!contact_counts(o)) return;
            // sub_000B9140 takes the actor in edi and the object in esi, besides its stack
            // argument.
            g_edi = a_;
            g_esi = o;
            vavodo_call_cdecl(sub_000B9140, 0x000BC768, {rd32(q + query::kHandedOn)});
        }
        const uint32_t n = q + query::kNormal;
        const uint32_t p = at(kRaised);
        g_ecx = kMessageQueue;
        // The actor is told first, with the object as the other party. The point is the raised
        // position from before the slide or separation, since kRaised has not been recomputed.
        vavodo_call_args(sub_000C7520, 0x000BC769,
                         {a_, rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12), rd32(n), rd32(n + 4), rd32(n + 8),
                          rd32(n + 12), o});
        g_ecx = kMessageQueue;
        // The object gets the same point with the normal turned round: the XOR flips the sign bit
        // of all four words, so 1.0 (0x3F800000) becomes -1.0 (0xBF800000).
        vavodo_call_args(sub_000C7520, 0x000BC76A,
                         {o, rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12), rd32(n) ^ 0x80000000u,
                          rd32(n + 4) ^ 0x80000000u, rd32(n + 8) ^ 0x80000000u, rd32(n + 12) ^ 0x80000000u, a_});
        wr8(at(kCorrected), 1);
    }

    // An actor that keeps an anchor: the current position when the sweep
    // touched something or the actor holds fewer than two, else two probes
    // along its facing.
    void keep_anchor(float h) {
        const uint32_t q = at(kQuery);
        // The count is compared as signed, so a negative one also takes this branch. Returning
        // here leaves the sweep's own result in the query for the contact step.
        if ((rd32(q + query::kFlags) & query::kHit) != 0 || static_cast<int32_t>(rd32(a_ + kAnchorHeld)) < 2) {
            copy4(a_ + kAnchor, a_ + game_object::kPosition);
            return;
        }
        // Probes one and two spacings out, stopping at the first hit. The hit flag is clear on
        // entry because the sweep missed, and radius, masks and exclusion carry over from the
        // sweep. When both miss, the anchor stays as it was.
        for (int32_t i = 1; i <= 2; i++) {
            wr32(at(kScratch), static_cast<uint32_t>(i));
            const float spacing = vavodo_f32(d(f(kProbeSpacing)) * static_cast<double>(i));
            set4(at(kProbePoint), 0.0f, spacing, 0.0f, 1.0f);
            // The start uses the previous rotation and place and the end the current ones, so the
            // probe follows the path of a point ahead of the actor as it both moved and turned.
            probe_point(at(kProbeStart), a_ + kPreviousRotation, at(kRaisedPrevious));
            probe_point(at(kProbeEnd), a_ + game_object::kAngles, at(kRaised));
            copy4(q + query::kStart, at(kProbeStart));
            copy4(q + query::kEnd, at(kProbeEnd));
            g_ecx = at(kProbeEnd);
            vavodo_call_args(sub_0001BC10, 0x000BC765, {q + query::kDelta, at(kProbeStart)});
            vavodo_call_cdecl(sub_00069920, 0x000BC766, {q});
            if (rd32(q + query::kFlags) & query::kHit) {
                const uint32_t p2 = at(kProbeEnd);
                g_ecx = a_;
                // The height loses h again, which undoes the raise built into the probe's origin.
                vavodo_call_args(sub_000B9110, 0x000BC767,
                                 {rd32(p2), rd32(p2 + 4), vavodo_bits(vavodo_f32(d(f(p2 + 8)) - d(h))), kOne});
                return;
            }
        }
    }

    // out = (identity rotated by the angles at `angles`, translated to the
    // point at `origin`) applied to the probe point.
    void probe_point(uint32_t out, uint32_t angles, uint32_t origin) {
        const uint32_t m = at(kProbeMatrix);
        // Words 0, 5, 10 and 15 are the diagonal of the four by four matrix.
        for (uint32_t i = 0; i < 16; i++) wr32(m + 4 * i, i % 5 == 0 ? kOne : 0);
        g_ecx = m;
        vavodo_call_args(sub_00025800, 0x000BC762, {rd32(angles), rd32(angles + 4), rd32(angles + 8)});
        g_ecx = m;
        vavodo_call_args(sub_0001FF40, 0x000BC763, {rd32(origin), rd32(origin + 4), rd32(origin + 8)});
        g_ecx = m;
        vavodo_call_args(sub_0002F710, 0x000BC764, {out, at(kProbePoint)});
    }

    // The slide along the touched object: the move less its part along the
    // normal, a little off the surface, at the previous height.
    void slide(float h) {
        const uint32_t q = at(kQuery), n = q + query::kNormal;
        // Example with a move of (0.3, -0.4) and normal (0, 1): the part along the normal is -0.4.
        // If that is under the limit, taking it off leaves (0.3, 0), and the bias of 0.0032 along
        // the normal makes the step (0.3, 0.0032).
        vavodo_call_cdecl(sub_0001D800, 0x000BC76B, {q + query::kDelta, n});
        float dn = vavodo_f32(vavodo_fpop());
        // A move that does not head into the surface by more than the limit, or a NaN, is treated
        // as a tiny inward one, so the subtraction below nudges it outward.
        if (!(dn < f(kSlideLimit))) dn = -0.001f;
        g_ecx = q + query::kEnd;
        vavodo_call_args(sub_0001BC10, 0x000BC76C, {at(kSlideDelta), q + query::kStart});
        g_ecx = n;
        vavodo_call_args(sub_0001D770, 0x000BC76D, {at(kSlideStep), vavodo_bits(dn)});
        g_ecx = at(kSlideDelta);
        vavodo_call_args(sub_0001BC10, 0x000BC76E, {at(kSlideRest), at(kSlideStep)});
        g_ecx = n;
        vavodo_call_args(sub_0001D770, 0x000BC76F, {at(kSlideBias), vavodo_bits(0.0032f)});
        g_ecx = at(kSlideRest);
        vavodo_call_args(sub_0001CB90, 0x000BC770, {at(kSlide), at(kSlideBias)});
        // Cancels the raise in kRaisedPrevious: previous z 2 with h 0.5 was raised to 2.5 and
        // comes back to 2. Any vertical part of the slide is dropped.
        wrf(at(kSlide) + 8, -h);
        const uint32_t b = at(kRaisedPrevious), s = at(kSlide);
        vavodo_vcall_args(a_, kSetterSlot, 0x000BC771,
                          {vavodo_bits(vavodo_f32(d(f(b)) + d(f(s)))), vavodo_bits(vavodo_f32(d(f(b + 4)) + d(f(s + 4)))),
                           vavodo_bits(vavodo_f32(d(f(b + 8)) + d(f(s + 8))))});
    }

    // Decides whether a touched object that does not slide matters. Whatever is not a character
    // counts. A wide character counts only if its character kind is 4, or if its kind code is 2
    // and the actor's character kind is 4. A character that is not wide counts only for an actor
    // that is not wide either.
    bool contact_counts(uint32_t o) const {
        if ((rd32(o + game_object::kClassFlags) & game_object::class_flag::kCharacter) == 0) return true;
        if (rd32(o + kMoveFlags) & kWide) {
            return rd32(o + kCharacterKind) == 4 ||
                   (rd32(o + game_object::kKindCode) == 2 && rd32(a_ + kCharacterKind) == 4);
        }
        return (rd32(a_ + kMoveFlags) & kWide) == 0;
    }

    // The cell walkers on `r` from `from` to `to`: t (single precision),
    // idx and W in the frame.
    void walk(uint32_t r, uint32_t from, uint32_t to, float k, uint32_t ra) {
        g_ecx = r;
        // The second walker below uses ra + 1, so callers must leave that value free: 0x000BC774
        // here is followed by 0x000BC776 at the next call.
        vavodo_call_args(sub_0005D320, ra, {from, to, vavodo_bits(k), at(kCaseIndex), at(kWallFlag)});
        const double t = vavodo_fpop();
        // Exactly zero hands the question to a second walker that looks at the end point alone.
        // Otherwise k is added: with k 0.5, t -0.2 gives depth 0.3, while t -0.7 gives -0.2, which
        // the callers treat as no crossing.
        if (t == d(f(kZero))) {
            g_ecx = r;
            vavodo_call_args(sub_0005DFF0, ra + 1, {to, vavodo_bits(k), at(kCaseIndex), at(kWallFlag)});
            wrf(at(kDepth), vavodo_f32(vavodo_fpop()));
        } else {
            wrf(at(kDepth), vavodo_f32(t + d(k)));
        }
    }

    // The corners of `r`'s box at `corners`, and the first of its edges that
    // the segment B -> A2 crosses, its crossing at `point` with z the box's
    // floor; false when none crosses.
    bool edge_crossing(uint32_t r, uint32_t corners, uint32_t point, uint32_t ra) {
        const float c38 = f(kOneRaise);
        const float x0 = f(r + kBoxMin), y0 = f(r + kBoxMin + 4), z0 = f(r + kBoxMin + 8), w0 = f(r + kBoxMinW);
        const float dx = vavodo_f32(d(f(r + kBoxMax)) - d(x0)), dy = vavodo_f32(d(f(r + kBoxMax + 4)) - d(y0));
        // The far side is rebuilt as size plus minimum, each rounded to single precision, so it
        // can differ from the stored box maximum in the last bits.
        const float x1 = vavodo_f32(d(dx) + d(x0)), y1 = vavodo_f32(d(dy) + d(y0)), w1 = vavodo_f32(d(w0) + d(c38));
        set4(corners, x0, y0, z0, w0);
        set4(corners + 16, x1, y0, z0, w1);
        set4(corners + 32, x1, y1, z0, w1);
        set4(corners + 48, x0, y1, z0, w1);
        // The corners run round the box, and the remainder by 4 joins the last to the first. The
        // first edge in this order wins, which need not be the crossing nearest the start.
        for (uint32_t e = 0; e < 4; e++) {
            // The segment goes in ecx and esi, the edge's two corners in edx and edi; only the
            // output point is on the stack.
            g_ecx = at(kRaisedPrevious);
            g_esi = at(kRaised);
            g_edx = corners + 16 * e;
            g_edi = corners + 16 * ((e + 1) % 4);
            vavodo_call_cdecl(sub_000B8F90, ra, {point});
            if ((g_eax & 0xFF) != 0) {
                wr32(point + 8, rd32(r + kBoxMin + 8));
                wr32(point + 12, kOne);
                return true;
            }
        }
        return false;
    }

    bool inside(uint32_t r, uint32_t point, uint32_t ra) {
        g_ecx = r;
        vavodo_call_args(sub_0005ADB0, ra, {point});
        return (g_eax & 0xFF) != 0;
    }

    void crossing_answer(uint32_t ra) {
        g_ecx = a_;
        vavodo_call(sub_00081BF0, ra);
    }

    // Leaving R; false when an unknown case word left through the jump.
    bool leave_test(float k) {
        const uint32_t r = record();
        // Returning true means only that the pass may go on to the enter test, not that a wall was
        // found.
        if (!inside(r, at(kRaisedPrevious), 0x000BC772)) return true;
        if (inside(r, at(kRaised), 0x000BC773)) {
            walk(r, at(kRaisedPrevious), at(kRaised), k, 0x000BC774);
        } else if (edge_crossing(r, at(kCornersLeft), at(kLeavePoint), 0x000BC776)) {
            // The end lies outside this area, so the walk stops where the move leaves the box; the
            // rest is left to the enter test.
            walk(r, at(kRaisedPrevious), at(kLeavePoint), k, 0x000BC777);
        } else {
            return true;
        }
        // Written as a negated comparison so that a NaN depth also counts as no crossing.
        if (!(f(at(kDepth)) > f(kZero))) return true;
        // An answered crossing returns before wall_push, so it neither moves the actor nor marks
        // the pass as corrected.
        if (rd32(a_ + kMoveFlags) & kCrossingTaken) {
            crossing_answer(0x000BC779);
            return true;
        }
        if (rd8(at(kWallFlag)) != 0 && rd8(at(kCrossingFlag)) != 0) {
            // Asked only here, not when entering; a zero low byte falls through to the ordinary
            // push.
            vavodo_call_cdecl(sub_000BC540, 0x000BC77A, {a_});
            if ((g_eax & 0xFF) != 0) {
                crossing_answer(0x000BC77B);
                return true;
            }
        }
        return wall_push(k, kLeaveCases, kLeaveTargets, false);
    }

    // Entering the area the move leads into.
    bool enter_test(float k) {
        const uint32_t r = record();
        g_ecx = r;
        // Gets the actor's plain positions, not the raised ones the box tests use.
        vavodo_call_args(sub_0005D630, 0x000BC77C, {a_ + kPrevious, a_ + game_object::kPosition});
        const uint32_t key = g_eax;
        g_ecx = kRecords;
        vavodo_call_args(sub_0005CC70, 0x000BC77D, {key});
        const uint32_t r2 = g_eax;
        // The same record means the move leads into no other area, and the leave test has already
        // dealt with this one.
        if (r2 == r) return true;
        g_ecx = r2;
        vavodo_call(sub_0005C940, 0x000BC77E);
        if ((g_eax & 0xFF) == 0) return true;
        if (!inside(r2, at(kRaised), 0x000BC77F)) return true;
        if (inside(r2, at(kRaisedPrevious), 0x000BC780)) {
            walk(r2, at(kRaisedPrevious), at(kRaised), k, 0x000BC781);
        } else if (edge_crossing(r2, at(kCornersEntered), at(kEnterPoint), 0x000BC783)) {
            // The mirror of the leave test: the start lies outside, so the walk begins where the
            // move enters the box and runs to the raised end.
            walk(r2, at(kEnterPoint), at(kRaised), k, 0x000BC784);
        } else {
            return true;
        }
        if (!(f(at(kDepth)) > f(kZero))) return true;
        if (rd8(at(kWallFlag)) != 0 && rd8(at(kCrossingFlag)) != 0) {
            crossing_answer(0x000BC786);
            return true;
        }
        return wall_push(k, kEnterCases, kEnterTargets, true);
    }

    // The push of a crossing: the depth with its margin, V and N from the
    // case the table names for idx (a case index outside 0..15 keeps them as
    // they stand), then the move and the wall message.
    bool wall_push(float k, uint32_t table, const uint32_t (&targets)[kCases], bool entering) {
        const float t = vavodo_f32(d(f(at(kDepth))) + d(f(kMargin)));
        wrf(at(kDepth), t);
        // Set before the index is checked and before corrections_off is asked, so another pass is
        // requested even when nothing is pushed.
        wr8(at(kCorrected), 1);
        const uint32_t idx = rd32(at(kCaseIndex));
        // The index is unsigned, so a negative one lands here too.
        if (idx >= kCases) {
            VAVODO_LOG_ONCE("[COMBAT] wall case index %d out of range\n", static_cast<int32_t>(idx));
        } else {
            // The row follows from the word stored in the guest table, not from the index itself.
            // A row still at 16 after the search means no match; the word is then kept for the
            // caller to jump to.
            const uint32_t word = rd32(table + 4 * idx);
            uint32_t row = kCases;
            for (uint32_t i = 0; i < kCases; i++) {
                if (targets[i] == word) row = i;
            }
            if (row == kCases) {
                jump_ = word;
                return false;
            }
            wall_case(row, t, k, entering);
        }
        apply_push();
        return true;
    }

    void wall_case(uint32_t row, float t, float k, bool entering) {
        // Push and normal are given separately, as the push length is t itself: row 0 with t 0.3
        // pushes by (0.3, 0) with normal (1, 0).
        auto axis = [&](float vx, float vy, float nx, float ny) {
            set4(at(kPush), vx, vy, 0.0f, 1.0f);
            wrf(at(kNormal), nx);
            wrf(at(kNormal + 4), ny);
        };
        switch (row) {
        case 0: axis(t, 0.0f, 1.0f, 0.0f); return;
        case 1: axis(-t, 0.0f, -1.0f, 0.0f); return;
        case 2: axis(0.0f, -t, 0.0f, 1.0f); return;
        case 3: axis(0.0f, t, 0.0f, -1.0f); return;
        default: break;
        }
        // From here on the normals are not unit length: their parts are built from k, so the push
        // depends on k as well as on the depth.
        const float s = vavodo_f32(std::sqrt(d(f(kDiagonal)) * d(k)));
        const float a = vavodo_f32(d(k) * d(f(kSlopeA))), b = vavodo_f32(d(k) * d(f(kSlopeB)));
        float nx = 0.0f, ny = 0.0f;
        switch (row) {
        case 4: nx = -s, ny = -s; break;
        case 5: nx = -s, ny = s; break;
        case 6: nx = s, ny = s; break;
        case 7: nx = s, ny = -s; break;
        // Rows 8 and 9 are the only ones that differ between the two tests: y is -k when leaving
        // and -s when entering.
        case 8: nx = a, ny = entering ? -s : -k; break;
        case 9: nx = b, ny = entering ? -s : -k; break;
        case 10: nx = a, ny = k; break;
        case 11: nx = b, ny = k; break;
        case 12: nx = -k, ny = a; break;
        case 13: nx = -k, ny = b; break;
        case 14: nx = k, ny = a; break;
        // Only row 15 gets here, since rows 0 to 3 have returned and the caller passes nothing
        // above 15.
        default: nx = k, ny = b; break;
        }
        wrf(at(kScratch), s);
        // Must be stored before the call below, which reads the normal from the frame to scale it
        // by t.
        wrf(at(kNormal), nx);
        wrf(at(kNormal + 4), ny);
        g_edx = at(kScaled);
        vavodo_call_cdecl(sub_0001CBD0, 0x000BC787, {at(kScaled), vavodo_bits(t), at(kNormal)});
        copy4(at(kPush), at(kScaled));
    }

    // The push applied (unless the kind-1 exception holds) and told.
    void apply_push() {
        if (corrections_off()) return;
        const uint32_t v = at(kPush), n = at(kNormal);
        // Starts from the position as it is now, not from kRaised, so the raise by k never gets
        // into the actor's height.
        vavodo_vcall_args(a_, kSetterSlot, 0x000BC788,
                          {vavodo_bits(vavodo_f32(d(f(a_ + game_object::kPosition)) + d(f(v)))),
                           vavodo_bits(vavodo_f32(d(f(a_ + game_object::kPosition + 4)) + d(f(v + 4)))),
                           vavodo_bits(vavodo_f32(d(f(a_ + game_object::kPosition + 8)) + d(f(v + 8))))});
        g_ecx = kMessageQueue;
        vavodo_call_args(sub_000C7590, 0x000BC789,
                         {a_, rd32(v), rd32(v + 4), rd32(v + 8), rd32(v + 12), rd32(n), rd32(n + 4), rd32(n + 8),
                          rd32(n + 12)});
    }

    uint32_t q0_, a_;
    // Zero means that no unknown case was met.
    uint32_t jump_ = 0;
};

}  // namespace

// ecx the kind handler; (message): settles where the message's sender may
// stand after this frame's move.
void sub_000BC750() {
    // Both are fetched first, because the pushes and calls below change esp and ecx.
    const uint32_t handler = g_ecx, message_record = vavodo_arg(0);
    vavodo_push32(g_ebp);
    const uint32_t frame = g_esp;
    g_ebp = g_seh_ebp = frame;
    // Aligned down to 16 bytes; the unaligned value is kept in frame, which is how leave() finds
    // its way back.
    g_esp &= ~15u;
    const uint32_t record = vavodo_seh_link(kExceptionHandler, 0xFFFFFFFFu);
    const uint32_t q0 = record + 12 - kBaseBelowFrame;
    // Three pushes of four bytes from q0 + 12 end exactly at q0, so the saved registers fill the
    // bottom of the frame.
    g_esp = q0 + 12;
    vavodo_push32(g_ebx);
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    // Shared by both exits. The registers must be restored because the resolution uses esi and edi
    // to pass arguments, and they are read before the stack pointer moves back above the frame.
    auto leave = [&] {
        g_edi = rd32(q0 + kSavedEdi);
        g_esi = rd32(q0 + kSavedEsi);
        g_ebx = rd32(q0 + kSavedEbx);
        vavodo_seh_unlink(record);
        g_esp = frame;
        g_ebp = g_seh_ebp = vavodo_pop32();
    };

    vavodo_icall(0x000E6080, 0x000BC751);
    vavodo_push32(kScope);
    vavodo_icall(0x000E60B0, 0x000BC752);
    // Drops the scope argument pushed for the call above.
    g_esp += 4;
    vavodo_seh_state(record, 0);
    g_ecx = handler;
    vavodo_call(sub_000C7AD0, 0x000BC753);
    // The result is not used but must come off the floating point stack, or later pops would read
    // the wrong value.
    vavodo_fpop();
    // Two arrays of four corners, 16 bytes each, the layout edge_crossing fills.
    for (uint32_t corners : {q0 + kCornersEntered, q0 + kCornersLeft})
        vavodo_call_args(sub_000174A0, corners == q0 + kCornersEntered ? 0x000BC754 : 0x000BC755,
                         {corners, 16, 4, 0x000F08E0});

    const uint32_t actor = rd32(message_record + message::kSender);
    wr32(q0 + kActor, actor);
    if (rd8(actor + kIgnored) == 0 && (rd32(actor + game_object::kFlags) & kActive) == kActive) {
        Resolution r(q0, actor);
        // The result is ignored: a missing or rejected area record just leaves the actor where it
        // is. An unknown case shows up through jump() instead.
        r.run();
        if (r.jump() != 0) {
            // A case word that names none of the cases: the frame goes and the
            // word is jumped to; nothing answering, the runtime returns eax 0.
            leave();
            vavodo_ijump(r.jump());
            return;
        }
    }
    // Closes the state opened with 0 above. Skipped actors pass through here too; only the jump
    // exit does not.
    vavodo_seh_state(record, 0xFFFFFFFFu);
    vavodo_icall(0x000E6AC0, 0x000BC756);
    leave();
    vavodo_ret(4);
}
