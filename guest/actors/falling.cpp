// Falling and landing (kind 24): every frame the character's vertical speed
// follows gravity, the movement since its combat tracker's last step is
// swept against the world and slid along what it hits (four queries at
// most), contacts are posted as messages, and a probe straight down either
// lands the character or moves it by its vertical speed.
#include <cmath>

#include "guest/actors/actor_layout.h"
#include "guest/actors/kind_messages.h"
#include "guest/actors/message_pool.h"
#include "guest/actors/message_queue.h"
#include "runtime/vavodo.h"

using namespace actors;

namespace {

constexpr uint32_t kScopeTable = 0x001083F8;
constexpr uint32_t kProfileSection = 9;
// Image data.
constexpr uint32_t kGravity = 0x001712FC, kAccelerationFloor = 0x00170334, kSpeedFloor = 0x0017AFE8;
constexpr uint32_t kShortestMove = 0x001702FC, kStretch = 0x0017AFE4, kSlideCap = 0x00170B48;
constexpr uint32_t kPushOut = 0x0017411C, kProbeTimeScale = 0x0017AFC8, kEnlargeSwitch = 0x001B0C58;
// The index base is one byte low because codes start at 1: code 1 reads 0x000BA000, the byte right
// behind the three words of the table at 0x000B9FF4.
constexpr uint32_t kTreatmentIndex = 0x000B9FFF, kTreatmentTable = 0x000B9FF4;
// Jump addresses found in the table; the update uses them as case labels.
constexpr uint32_t kTreatmentA = 0x000B9619, kTreatmentB = 0x000B961F, kTreatmentC = 0x000B964D;
constexpr uint32_t kTargetRecords = 0x0041F428;
// Character fields.
constexpr uint32_t kTrackedPosition = 0x140, kRadius = 0x2AC, kAcceleration = 0x2B0, kSpeed = 0x2B4;
constexpr uint32_t kTargetRecordIndex = 0x2EC, kTargetByte = 0x464;
// All three bits must be set for the update to do anything to the character.
constexpr uint32_t kFalls = 0x0400 | game_object::flag::kActive | game_object::flag::kTriggerable,
                   kProbesGround = 0x200;
constexpr uint32_t kSetPositionSlot = 0x28;
constexpr uint32_t kFallInput = 8;
// Clears bits 1, 3, 7 and 23 of the message's mask for the downward probe; the sweep uses the mask
// unchanged.
constexpr uint32_t kProbeMask = 0xFF7FFF75;
constexpr uint32_t kLandedSpeedBits = 0xBDCCCCCD;  // -0.1f
// The collision query (0x70 bytes).
constexpr uint32_t kQueryBytes = 0x70;
constexpr uint32_t kStart = 0x00, kEnd = 0x10, kDelta = 0x20, kRho = 0x30, kRhoSquared = 0x34, kMover = 0x38;
constexpr uint32_t kMask = 0x40, kMode = 0x48, kNormal = 0x4C, kFactor = 0x5C, kSurface = 0x60;
constexpr uint32_t kCarrier = 0x64, kHitObject = 0x68, kHitBits = 0x6C;
// The kind-24 message.
constexpr uint32_t kCollisionMask = 0x14;

struct Vec4 {
    float v[4];
};

Vec4 load(uint32_t at) {
    return {{rdf(at), rdf(at + 4), rdf(at + 8), rdf(at + 12)}};
}
void store(uint32_t at, const Vec4& a) {
    for (uint32_t i = 0; i < 4; i++) wrf(at + 4 * i, a.v[i]);
}
// The fourth component is left out; the sum is taken in double and rounded to float once, at the
// end.
float length3(const Vec4& d) {
    const double x = d.v[0], y = d.v[1], z = d.v[2];
    return vavodo_f32(std::sqrt(x * x + y * y + z * z));
}
bool hit(uint32_t q) {
    return (rd32(q + kHitBits) & 1) != 0;
}
// The query's common words after its three vectors.
void query_words(uint32_t q, float rho, uint32_t a, uint32_t mask) {
    wrf(q + kRho, rho);
    wrf(q + kRhoSquared, vavodo_f32(static_cast<double>(rho) * rho));
    wr32(q + kMover, a);
    wr32(q + 0x3C, 0);
    wr32(q + kMask, mask);
    wr32(q + 0x44, 0);
    wr32(q + kMode, 2);
}

}  // namespace

// Kind 24 (subject, collision mask, end rule): eax the record (0 when the
// pool is full), ecx 0, edx the mask.
void sub_000B8E40() {
    const uint32_t subject = vavodo_arg(0), mask = vavodo_arg(1), rule = vavodo_arg(2);
    const uint32_t m = start_record(g_ecx, 24, 0x000B8E41);
    if (m) {
        // 0x98 is kind 24 (0x18) plus bit 0x80. The end rule is cut to three bits, so a rule of 9
        // would be stored as 1.
        wr32(m + record::kFlags,
             (rd32(m + record::kFlags) & kind_message::kBrainBoundKeep) | 0x98 | (rule & 7) << record::kRuleShift);
        wr32(m + record::kSender, subject);
        wr32(m + record::kTimer, 0);
        wr32(m + record::kNotify, 0);
        wr32(m + kCollisionMask, mask);
    }
    g_eax = m;
    g_ecx = 0;
    g_edx = mask;
    vavodo_ret(12);
}

// ecx the kind-24 handler; (message): pops 4. The message never ends here.
void sub_000B9530_gen() {
    const uint32_t h = g_ecx, m = vavodo_arg(0);
    // Saved here and put back at the end, since the calls in between work on the same global
    // registers.
    const uint32_t ebx = g_ebx, esi = g_esi, edi = g_edi, ebp = g_ebp;
    const uint32_t mark = g_esp;
    const uint32_t scope = vavodo_seh_link(kScopeTable, 0xFFFFFFFF);
    const uint32_t q = vavodo_locals(kQueryBytes, 16);
    const uint32_t s_at = vavodo_locals(16, 16), scaled = vavodo_locals(16, 16), scratch = vavodo_locals(48, 16);
    vavodo_seh_state(scope, 0);
    vavodo_call(sub_000E6080, 0x000B9531);
    vavodo_push32(kProfileSection);
    vavodo_call(sub_000E60B0, 0x000B9532);
    g_ecx = h;
    vavodo_call(sub_000C7AD0, 0x000B9533);
    const double t = vavodo_f32(vavodo_fpop());

    const uint32_t a = rd32(m + record::kSender);
    // A character lacking one of the bits is left untouched, but the closing steps at the end
    // still run and the record stays.
    if ((rd32(a + game_object::kFlags) & kFalls) == kFalls) {
        const float k = rdf(kOneConstant), lmin = rdf(kShortestMove);
        const float r = rdf(a + kRadius);
        float rho = r;
        // The sweep moves the centre of a sphere, so both ends are lifted by the radius: a
        // position at height 5 with radius 0.5 gives a centre at 5.5. The start is the tracked
        // position, the end the current one.
        Vec4 s{{rdf(a + kTrackedPosition), rdf(a + kTrackedPosition + 4),
                vavodo_f32(static_cast<double>(rdf(a + kTrackedPosition + 8)) + r), 1.0f}};
        const float ex = rdf(a + game_object::kPosition), ey = rdf(a + game_object::kPosition + 4);
        const float ez = vavodo_f32(static_cast<double>(rdf(a + game_object::kPosition + 8)) + r);
        // f21 asks for an input message after a falling move. f22 skips the sweep while g is 0 and
        // is also passed to the carrier on landing. A nonzero g turns on the enlarged, lifted
        // sweep.
        bool f21 = false, f22 = false;
        uint8_t g = 0;

        const uint32_t code = rd32(a + game_object::kKindCode);
        // Unsigned, so code 0 wraps round and fails like the codes from 24 up; those keep all
        // three defaults, as treatment C does.
        if (code - 1 < 23) {
            const uint32_t target = rd32(kTreatmentTable + 4 * rd8(kTreatmentIndex + code));
            switch (target) {
            case kTreatmentA:
                // Treatment A differs from B only in taking g from the image's switch byte; it
                // then falls through for f21 and f22.
                g = rd8(kEnlargeSwitch);
                [[fallthrough]];
            case kTreatmentB: {
                f21 = true;
                g_ecx = kTargetRecords;
                vavodo_call_args(sub_0005CC70, 0x000B9534, {rd32(a + kTargetRecordIndex)});
                g_ecx = g_eax;
                vavodo_call(sub_0005C940, 0x000B9535);
                f22 = (g_eax & 0xFF) != 0 || rd8(a + kTargetByte) != 0;
                break;
            }
            case kTreatmentC:
                break;
            default:
                // Another target is jumped to directly, and this function returns without running
                // its own closing steps.
                vavodo_ijump(target);
                return;
            }
        }

        // Gravity: the acceleration term by the frame time, the speed by the
        // term once per update.
        float acc = vavodo_f32(static_cast<double>(rdf(a + kAcceleration)) - static_cast<double>(rdf(kGravity)) * t);
        if (acc < rdf(kAccelerationFloor)) acc = -1.0f;
        wrf(a + kAcceleration, acc);
        float speed = vavodo_f32(static_cast<double>(rdf(a + kSpeed)) + rdf(a + kAcceleration));
        if (speed < rdf(kSpeedFloor)) speed = -2.0f;
        wrf(a + kSpeed, speed);

        const uint32_t mask = rd32(m + kCollisionMask);
        // No sweep and no contact message here: x and y jump to the current position, while the
        // height stays the tracked one and is made up through dz in the probe.
        if (f22 && g == 0) {
            s.v[0] = ex;
            s.v[1] = ey;
        } else {
            // The sliding sweep.
            Vec4 d{{vavodo_f32(static_cast<double>(ex) - s.v[0]), vavodo_f32(static_cast<double>(ey) - s.v[1]),
                    vavodo_f32(static_cast<double>(ez) - s.v[2]), vavodo_f32(static_cast<double>(k) - s.v[3])}};
            // The loop can stop before its first query when the movement is too short, and the hit
            // bit is tested after it; uncleared, leftover stack contents could pass for a contact.
            wr32(q + kHitBits, rd32(q + kHitBits) & ~1u);
            // Each pass starts again from the same s with a corrected d; s itself moves only once,
            // after the loop.
            for (uint32_t n = 0;; n++) {
                const float l = length3(d);
                if (l < lmin) break;
                // Set afresh each pass, because the enlarged case below may have replaced it with
                // the movement's length.
                rho = rdf(a + kRadius);
                Vec4 end{}, delta = d;
                for (uint32_t i = 0; i < 4; i++) end.v[i] = vavodo_f32(static_cast<double>(s.v[i]) + d.v[i]);
                Vec4 start = s;
                // A movement longer than the radius gets a bigger sphere and a start pulled back
                // from the same end. Length 2 with radius 0.5 gives a stretch of 4 plus the
                // image's term and a query radius of 2. d is not stretched.
                if (g != 0 && l > rho) {
                    const double stretch = static_cast<double>(rdf(kStretch)) + static_cast<double>(l) / rho;
                    for (uint32_t i = 0; i < 4; i++) {
                        delta.v[i] = vavodo_f32(delta.v[i] * stretch);
                        start.v[i] = vavodo_f32(static_cast<double>(end.v[i]) - delta.v[i]);
                    }
                    rho = l;
                }
                // Start and end rise by the same amount, so delta stays valid without being
                // recomputed.
                if (g != 0) {
                    start.v[2] = vavodo_f32(static_cast<double>(start.v[2]) + rho);
                    start.v[3] = vavodo_f32(static_cast<double>(start.v[3]) + k);
                    end.v[2] = vavodo_f32(static_cast<double>(end.v[2]) + rho);
                    end.v[3] = vavodo_f32(static_cast<double>(end.v[3]) + k);
                }
                store(q + kStart, start);
                store(q + kEnd, end);
                store(q + kDelta, delta);
                query_words(q, rho, a, mask);
                vavodo_call_cdecl(sub_00069AA0, 0x000B9536, {q});
                if (!hit(q)) break;
                const Vec4 nrm = load(q + kNormal);
                // Takes the part of the movement that runs into the surface out of d, then adds a
                // small push along the normal. With d = (1, 0, -1), normal (0, 0, 1) and p = -1
                // below the cap, d becomes (1, 0, 0) plus the push in z.
                double p = static_cast<double>(d.v[0]) * nrm.v[0] + static_cast<double>(d.v[1]) * nrm.v[1] +
                           static_cast<double>(d.v[2]) * nrm.v[2];
                const float cap = rdf(kSlideCap);
                // Written as a negated test so that a NaN also ends up as the cap.
                if (!(p < cap)) p = cap;
                const double push = rdf(kPushOut);
                for (uint32_t i = 0; i < 4; i++)
                    d.v[i] = vavodo_f32(static_cast<double>(d.v[i]) - p * nrm.v[i] + push * nrm.v[i]);
                // A fourth hit gives up: the character keeps its start point for this sweep.
                if (n == 3) {
                    d = {{0.0f, 0.0f, 0.0f, 1.0f}};
                    break;
                }
            }
            if (length3(d) < lmin) d = {{0.0f, 0.0f, 0.0f, 1.0f}};
            for (uint32_t i = 0; i < 4; i++) s.v[i] = vavodo_f32(static_cast<double>(s.v[i]) + d.v[i]);

            // The contact of the last query.
            if (hit(q)) {
                const uint32_t other = rd32(q + kHitObject);
                const Vec4 nrm = load(q + kNormal);
                g_ecx = kMessageQueue;
                // Without a hit object one message goes out, with the point lowered by the last
                // query's radius.
                if (other == 0) {
                    vavodo_call_args(sub_000C7480, 0x000B9537,
                                     {a, vavodo_bits(s.v[0]), vavodo_bits(s.v[1]),
                                      vavodo_bits(vavodo_f32(static_cast<double>(s.v[2]) - rho)),
                                      vavodo_bits(vavodo_f32(static_cast<double>(s.v[3]) - k)), vavodo_bits(nrm.v[0]),
                                      vavodo_bits(nrm.v[1]), vavodo_bits(nrm.v[2]), vavodo_bits(nrm.v[3]), 0, 0, 0});
                } else {
                    // With an object both sides get a message: the roles are swapped and the
                    // normal is negated for the other one. ecx is loaded again because the first
                    // call may change it.
                    vavodo_call_args(sub_000C7520, 0x000B9538,
                                     {a, vavodo_bits(ex), vavodo_bits(ey), vavodo_bits(ez), vavodo_bits(1.0f),
                                      vavodo_bits(nrm.v[0]), vavodo_bits(nrm.v[1]), vavodo_bits(nrm.v[2]),
                                      vavodo_bits(nrm.v[3]), other});
                    g_ecx = kMessageQueue;
                    vavodo_call_args(sub_000C7520, 0x000B9539,
                                     {other, vavodo_bits(ex), vavodo_bits(ey), vavodo_bits(ez), vavodo_bits(1.0f),
                                      vavodo_bits(-nrm.v[0]), vavodo_bits(-nrm.v[1]), vavodo_bits(-nrm.v[2]),
                                      vavodo_bits(-nrm.v[3]), a});
                }
            }
        }

        // Without this bit the update neither lands nor moves the character, though its
        // acceleration and speed have already been advanced.
        if (rd32(a + game_object::kFlags) & kProbesGround) {
            // The probe straight down.
            const double dz = static_cast<double>(ez) - s.v[2];
            const double step = vavodo_f32(t * rdf(kProbeTimeScale));
            const double f = rdf(kZeroConstant);
            const double px = vavodo_f32(f * step), py = px, pz = vavodo_f32(rdf(a + kSpeed) * step), pw = step;
            // The probe runs from one radius above the centre to one radius below it, plus the
            // fall. With a centre at 5.5, radius 0.5, dz 0 and pz -0.2 it goes from 6.0 down to
            // 4.8.
            const Vec4 start{{s.v[0], s.v[1], vavodo_f32(static_cast<double>(s.v[2]) + rho),
                              vavodo_f32(static_cast<double>(s.v[3]) + k)}};
            const Vec4 end{{vavodo_f32(s.v[0] + px), vavodo_f32(s.v[1] + py),
                            vavodo_f32(static_cast<double>(s.v[2]) - rho + pz + dz),
                            vavodo_f32(static_cast<double>(s.v[3]) - k + pw + k)}};
            Vec4 delta{};
            for (uint32_t i = 0; i < 4; i++) delta.v[i] = vavodo_f32(static_cast<double>(end.v[i]) - start.v[i]);
            store(q + kStart, start);
            store(q + kEnd, end);
            store(q + kDelta, delta);
            query_words(q, rho, a, mask & kProbeMask);
            vavodo_call_cdecl(sub_00044760, 0x000B953A, {q});
            if (hit(q)) {
                // Landing.
                wrf(a + kAcceleration, 0.0f);
                // Not zero: the next update starts with a small downward speed.
                wr32(a + kSpeed, kLandedSpeedBits);
                // Lifted back to the probe's start, because delta, which is used with the query's
                // factor below, is measured from there.
                s.v[2] = vavodo_f32(static_cast<double>(s.v[2]) + rho);
                s.v[3] = vavodo_f32(static_cast<double>(s.v[3]) + 1.0);
                store(s_at, s);
                vavodo_call_cdecl(sub_0001CBD0, 0x000B953B, {scaled, rd32(q + kFactor), q + kDelta});
                g_ecx = s_at;
                vavodo_call_args(sub_0001CB90, 0x000B953C, {s_at, scaled});
                g_ecx = a;
                vavodo_call_args(sub_00097920, 0x000B953D, {rd32(q + kSurface), 0});
                // The carrier is optional. It is handed s_at, so the landing point is read back
                // only after this call.
                if (const uint32_t carrier = rd32(q + kCarrier)) {
                    g_ecx = carrier;
                    vavodo_call_args(sub_00041DC0, 0x000B953E,
                                     {s_at, scratch, scratch + 16, scratch + 32, f22 ? 1u : 0u});
                }
                const Vec4 landed = load(s_at), nrm = load(q + kNormal);
                g_ecx = kMessageQueue;
                // This branch makes no set-position call of its own; the landing point goes out in
                // the message.
                vavodo_call_args(sub_000C7480, 0x000B953F,
                                 {a, vavodo_bits(landed.v[0]), vavodo_bits(landed.v[1]), vavodo_bits(landed.v[2]),
                                  vavodo_bits(landed.v[3]), vavodo_bits(nrm.v[0]), vavodo_bits(nrm.v[1]),
                                  vavodo_bits(nrm.v[2]), vavodo_bits(nrm.v[3]), rd32(q + kCarrier),
                                  rd32(q + kHitObject), 0});
            } else {
                // Falling: moved by the vertical speed.
                s.v[0] = vavodo_f32(s.v[0] + px);
                s.v[1] = vavodo_f32(s.v[1] + py);
                // Ends at the probe's end height. With the plain radius as rho this is the current
                // position's height plus pz: 5.7 - 0.2 - 0.2 - 0.5 = 4.8 for a position at 5,
                // radius 0.5, s at 5.7 and pz -0.2.
                s.v[2] = vavodo_f32(static_cast<double>(s.v[2]) + pz + dz - rho);
                s.v[3] = vavodo_f32(s.v[3] + pw);
                vavodo_vcall_args(a, kSetPositionSlot, 0x000B9540,
                                  {vavodo_bits(s.v[0]), vavodo_bits(s.v[1]), vavodo_bits(s.v[2])});
                if (f21) post_input(a, kFallInput, 0x000B9541);
            }
        }
    }

    // The scope is left before the closing call and unlinked after it; restoring esp then drops
    // all the locals at once.
    vavodo_seh_state(scope, 0xFFFFFFFF);
    vavodo_call(sub_000E6AC0, 0x000B9542);
    vavodo_seh_unlink(scope);
    g_esp = mark;
    g_ebx = ebx;
    g_esi = esi;
    g_edi = edi;
    g_ebp = ebp;
    vavodo_ret(4);
}
