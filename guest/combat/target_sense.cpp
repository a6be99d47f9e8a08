// The target-sense step: which of the ways an enemy's brain asks about are
// open. Each requested direction's probe point is refused when it would
// leave the brain's leash, come too near the player, leave the requester's
// target area, or (without an active target record) when a sphere swept
// there meets the world; each refusal sets its bit in the brain's flag
// mask, and a request with none refused sets bit 37.
#include <cmath>
#include <tuple>
#include <utility>

#include "guest/combat/combat_message.h"

using namespace combat;

namespace {

// These are image addresses, not values. The code reads an f32 through each one with rdf at the
// moment of the test, while kTargetTable is handed on as an address in ecx.
constexpr uint32_t kZero = 0x0018AC58, kKeepAway = 0x0043B1C4, kHalfTurn = 0x0017AFC4, kStepCap = 0x0018AC34;
constexpr uint32_t kTargetTable = 0x0041F428;
constexpr uint32_t kBrain = 0x494, kTargetKey = 0x2EC;  // requester
constexpr uint32_t kBrainOwner = 0x04, kBrainFlags = 0x20, kBrainTarget = 0x98, kBrainAnchor = 0xB4;
constexpr uint32_t kLeash = 0x348;                      // brain owner: reach (f32)
constexpr uint32_t kUnmoved = 4;                        // player +0x110 bit: no keep-away
constexpr uint32_t kOneBits = 0x3F800000;
// The f32 bit patterns of about 0.8333 and its square, about 0.6944. The sweep query takes both,
// so a new radius needs its square changed with it.
constexpr uint32_t kProbeRadius = 0x3F555555, kProbeRadiusSquared = 0x3F31C71C;
// A two-bit side mode, shifted down by 6 before use: 0 steps straight sideways, 1 circles the
// brain's target, 2 and 3 circle the anchor. Options 0x44 ask for the first side in mode 1.
constexpr uint32_t kSideModeBits = 0xC0;
constexpr uint32_t kBackwards = 2, kForwards = 1, kFirstSide = 4, kSecondSide = 8;
constexpr uint32_t kNoneRefused = 37;

namespace line {
constexpr uint32_t kStart = 0x00, kEnd = 0x10, kDelta = 0x20, kRadius = 0x30, kRadiusSquared = 0x34;
constexpr uint32_t kExcluded = 0x38, kExcluded2 = 0x3C, kKindMask = 0x40, kParameter = 0x44, kGroupMask = 0x48;
constexpr uint32_t kHitObject = 0x68, kHitFlags = 0x6C;
constexpr uint32_t kBytes = 0xA0;
}  // namespace line

// Frame locals.
constexpr uint32_t kR = 0x00, kE = 0x10, kA = 0x20, kPl = 0x30, kV = 0x40, kT1 = 0x50, kT2 = 0x60, kSides = 0x70,
                   kQuery = 0x90, kLocals = kQuery + line::kBytes;

// Pairs the option bit that asks for a direction with the number of the flag bit its refusal sets.
// The bit is a number, not a mask, and 32 and above lie beyond the first flag word.
struct Direction {
    uint32_t option, bit;
};
constexpr Direction kBack{kBackwards, 31}, kForth{kForwards, 30}, kSide1{kFirstSide, 32}, kSide2{kSecondSide, 33};

// Takes raw words, so floats pass as their bit patterns and nothing is converted or rounded.
void put4(uint32_t at, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    wr32(at, x);
    wr32(at + 4, y);
    wr32(at + 8, z);
    wr32(at + 12, w);
}

// Answers one request. run() gathers the positions into the frame, looks up the target record, and
// then sends each requested direction through either sphere_probe or area_test. Both read the
// start from kR and the probe point from kE, so kE must be filled just before each test. Both
// report through refuse().
class Step {
public:
    Step(uint32_t record, uint32_t f) : m_(record), f_(f) {
        requester_ = rd32(m_ + message::kSender);
        brain_ = rd32(requester_ + kBrain);
        reference_ = rd32(m_ + target_sense::kReference);
    }

    // The positions must be in the frame before a direction is tested. With no refusal bit 37 is
    // set, which also happens when the request names no direction at all.
    void run() {
        const uint32_t p = requester_ + game_object::kPosition;
        put4(f_ + kR, rd32(p), rd32(p + 4), rd32(p + 8), kOneBits);
        anchor_ = rd32(brain_ + kBrainAnchor);
        if (anchor_ != 0) copy4(f_ + kA, anchor_ + game_object::kPosition);
        const uint32_t target = rd32(brain_ + kBrainTarget), player = rd32(kPlayerObject);
        // True when the keep-away test applies: the brain has a target of a kind other than 7,
        // neither that target nor the anchor is the player, and the player's kUnmoved bit is
        // clear. The null check on target must stay ahead of the read of its kind.
        player_found_ = target != 0 && rd32(target + game_object::kKindCode) != 7 && target != player &&
                        anchor_ != player && (rd32(player + game_object::kFlags) & kUnmoved) == 0;
        if (player_found_) copy4(f_ + kPl, player + game_object::kPosition);

        g_ecx = kTargetTable;
        vavodo_call_args(sub_0005CC70, 0x000BAD14, {rd32(requester_ + kTargetKey)});
        record_ = g_eax;
        g_ecx = record_;
        vavodo_call(sub_0005C940, 0x000BAD15);
        // Only the low byte of eax carries the answer. Zero means no active record, so the world
        // sweep replaces the area tests.
        if ((g_eax & 0xFF) == 0) {
            for (const Direction& d : {kBack, kForth, kSide1, kSide2})
                if (asked(d)) sphere_probe(d);
        } else {
            area_tests();
        }
        if (!answered_) set_bit(kNoneRefused, 0x000BAD16);
    }

private:
    static void copy4(uint32_t to, uint32_t from) {
        for (uint32_t c = 0; c < 16; c += 4) wr32(to + c, rd32(from + c));
    }
    bool asked(const Direction& d) const { return (rd32(m_ + target_sense::kOptions) & d.option) != 0; }
    void set_bit(uint32_t bit, uint32_t ra) {
        g_ecx = brain_ + kBrainFlags;
        vavodo_call_args(sub_00055C70, ra, {bit});
    }
    // A direction gets the same bit whatever the reason. answered_ records that something was
    // refused, which keeps run() from setting bit 37.
    void refuse(const Direction& d) {
        set_bit(d.bit, 0x000BAD17);
        answered_ = true;
    }
    // The probe point of a straight direction.
    void straight_point(const Direction& d) {
        const uint32_t r = f_ + kR, o = m_ + target_sense::kOffset, e = f_ + kE;
        const auto f = [](uint32_t a) { return static_cast<double>(rdf(a)); };
        // Forwards and backwards add or subtract all four components of the offset, w included.
        if (d.option == kBackwards || d.option == kForwards) {
            const double sign = d.option == kForwards ? 1.0 : -1.0;
            for (uint32_t c = 0; c < 16; c += 4) wrf(e + c, vavodo_f32(f(r + c) + sign * f(o + c)));
            return;
        }
        // A side step is the offset turned a quarter turn in the plane, at the requester's own
        // height. With R (10, 20) and offset (3, 4), forwards is (13, 24), backwards (7, 16), the
        // first side (6, 23) and the second (14, 17).
        const double sign = d.option == kFirstSide ? 1.0 : -1.0;
        wrf(e, vavodo_f32(f(r) - sign * f(o + 4)));
        wrf(e + 4, vavodo_f32(f(r + 4) + sign * f(o)));
        wr32(e + 8, rd32(r + 8));
        wr32(e + 12, kOneBits);
    }
    void sphere_probe(const Direction& d) {
        straight_point(d);
        const uint32_t q = f_ + kQuery;
        // The same frame block serves each direction, so it is cleared to keep the hit flags and
        // hit object of an earlier sweep out of this one.
        for (uint32_t k = 0; k < line::kBytes; k += 4) wr32(q + k, 0);
        copy4(q + line::kStart, f_ + kR);
        copy4(q + line::kEnd, f_ + kE);
        for (uint32_t c = 0; c < 16; c += 4)
            wrf(q + line::kDelta + c, vavodo_f32(static_cast<double>(rdf(f_ + kE + c)) - rdf(f_ + kR + c)));
        wr32(q + line::kRadius, kProbeRadius);
        wr32(q + line::kRadiusSquared, kProbeRadiusSquared);
        wr32(q + line::kExcluded, requester_);
        wr32(q + line::kExcluded2, reference_);
        wr32(q + line::kKindMask, 0x0080008A);
        wr32(q + line::kParameter, 0);
        wr32(q + line::kGroupMask, 0xFFFFFFFFu);
        vavodo_call_cdecl(sub_000699C0, 0x000BAD18, {q});
        // A hit on the reference object does not refuse the direction. Without a reference, a hit
        // on anything does.
        if ((rd8(q + line::kHitFlags) & 1) != 0 && (reference_ == 0 || reference_ != rd32(q + line::kHitObject)))
            refuse(d);
    }
    // The length of a - b (three components) and the planar dot product of two differences.
    double distance(uint32_t a, uint32_t b, uint32_t scratch, uint32_t ra) {
        g_ecx = a;
        vavodo_call_args(sub_0001BC10, ra, {scratch, b});
        g_ecx = scratch;
        vavodo_call(sub_0001CC10, ra + 1);
        return vavodo_fpop();
    }
    double planar_dot(uint32_t a, uint32_t b, uint32_t ra) {
        vavodo_call_cdecl(sub_0001C550, ra, {a, b});
        return vavodo_fpop();
    }
    void area_test(const Direction& d) {
        const uint32_t e = f_ + kE, r = f_ + kR;
        bool refused = false;
        if (anchor_ != 0) {
            const double far = distance(e, f_ + kA, f_ + kT1, 0x000BAD19);
            g_ecx = e;
            vavodo_call_args(sub_0001BC10, 0x000BAD1B, {f_ + kT2, r});
            const double along = planar_dot(f_ + kT1, f_ + kT2, 0x000BAD1C);
            // Refuses a point beyond the leash only if the step does not lead back towards the
            // anchor. With the anchor at (0, 0), the requester at (10, 0) and a leash of 8, a step
            // to (11, 0) gives a dot product of 11 and is refused, while (9, 0) gives -9 and
            // passes although still outside. Result 2, the unordered comparison, does not refuse.
            if (vavodo_fcom(far, rdf(rd32(brain_ + kBrainOwner) + kLeash)) == 1 && vavodo_fcom(along, rdf(kZero)) != -1 &&
                vavodo_fcom(along, rdf(kZero)) != 2)
                refused = true;
        }
        if (player_found_) {
            g_ecx = e;
            vavodo_call_args(sub_0001BC10, 0x000BAD1D, {f_ + kT1, r});
            g_ecx = f_ + kPl;
            vavodo_call_args(sub_0001BC10, 0x000BAD1E, {f_ + kT2, r});
            // This must come before the distance below, which overwrites kT1 with the player's
            // difference.
            const double towards = planar_dot(f_ + kT1, f_ + kT2, 0x000BAD1F);
            const double near = distance(f_ + kPl, e, f_ + kT1, 0x000BAD20);
            const int32_t c = vavodo_fcom(towards, rdf(kZero));
            // Only a step towards or square to the player is refused for ending too near, so an
            // enemy already inside the keep-away distance can still back off.
            if ((c == 0 || c == 1) && vavodo_fcom(near, rdf(kKeepAway)) == -1) refused = true;
        }
        // The record is asked only while nothing has refused the point: first about the point
        // itself, then about the way from R to it. A zero low byte from either refuses.
        if (!refused) {
            g_ecx = record_;
            vavodo_call_args(sub_0005ADB0, 0x000BAD22, {e});
            if ((g_eax & 0xFF) == 0) {
                refused = true;
            } else {
                g_ecx = record_;
                vavodo_call_args(sub_0005D240, 0x000BAD23, {r, e});
                refused = (g_eax & 0xFF) == 0;
            }
        }
        if (refused) refuse(d);
    }
    // The side points on the circle around the pivot: false when there is no pivot.
    bool circle_points(uint32_t mode, uint32_t first, uint32_t second) {
        const uint32_t pivot = mode == 1 ? rd32(brain_ + kBrainTarget) : anchor_;
        if (pivot == 0) return false;
        const uint32_t v = f_ + kV, centre = pivot + game_object::kPosition;
        g_ecx = f_ + kR;
        vavodo_call_args(sub_0001BC10, 0x000BAD24, {v, centre});
        vavodo_call_cdecl(sub_0001D800, 0x000BAD25, {v, v});
        const double r = std::sqrt(vavodo_fpop());
        g_ecx = m_ + target_sense::kOffset;
        vavodo_call(sub_0001CC10, 0x000BAD26);
        const double size = vavodo_fpop(), k = rdf(kHalfTurn);
        // The factor k + k cancels, leaving the offset's length over the radius as the angle in
        // radians: length 2 at radius 10 turns 0.2. Close to the pivot the quotient grows large
        // (length 2 at radius 0.5 gives 4), hence the cap below.
        double step = (k + k) * (size / ((k + k) * r));
        const double cap = static_cast<double>(rdf(kStepCap)) * k;
        if (vavodo_fcom(step, cap) == 1) step = cap;
        vavodo_call_cdecl(sub_000189F0, 0x000BAD27, {vavodo_bits(-rdf(v)), rd32(v + 4)});
        const double theta = vavodo_fpop();
        // The point routine takes the centre in edi and the destination in esi, so the caller's
        // values are kept here and put back after both points.
        const uint32_t esi = g_esi, edi = g_edi;
        for (const auto& [to, angle, ra] : {std::tuple<uint32_t, double, uint32_t>{first, theta - step, 0x000BAD28},
                                            {second, theta + step, 0x000BAD29}}) {
            g_edi = centre;
            g_esi = to;
            vavodo_call_cdecl(sub_000B6090, ra, {vavodo_bits(vavodo_f32(r)), vavodo_bits(vavodo_f32(angle))});
            // The height comes from the requester, not the pivot, so the step stays level.
            wr32(to + 8, rd32(f_ + kR + 8));
        }
        g_esi = esi;
        g_edi = edi;
        return true;
    }
    void area_tests() {
        g_ecx = record_;
        vavodo_call_args(sub_0005C200, 0x000BAD2A, {requester_});
        // The reference is handed to the record only if its position passes the same point test
        // the probe points face. The null check keeps its position from being read at an address
        // near zero.
        if (reference_ != 0) {
            g_ecx = record_;
            vavodo_call_args(sub_0005ADB0, 0x000BAD2B, {reference_ + game_object::kPosition});
            if ((g_eax & 0xFF) != 0) {
                g_ecx = record_;
                vavodo_call_args(sub_0005C200, 0x000BAD2C, {reference_});
            }
        }
        g_ecx = record_;
        vavodo_call(sub_0005C280, 0x000BAD2D);
        for (const Direction& d : {kBack, kForth}) {
            if (!asked(d)) continue;
            straight_point(d);
            area_test(d);
        }
        if (!asked(kSide1) && !asked(kSide2)) return;
        uint32_t mode = (rd32(m_ + target_sense::kOptions) & kSideModeBits) >> 6;
        const uint32_t first = f_ + kSides, second = first + 16;
        if (mode != 0 && !circle_points(mode, first, second)) {
            // Without a pivot the side steps fall back to straight ones. The mode bits are cleared
            // in the message itself, so the change outlasts this call.
            wr32(m_ + target_sense::kOptions, rd32(m_ + target_sense::kOptions) & ~kSideModeBits);
            mode = 0;
        }
        for (const auto& [d, point] : {std::pair<Direction, uint32_t>{kSide1, first}, {kSide2, second}}) {
            if (!asked(d)) continue;
            if (mode != 0)
                copy4(f_ + kE, point);
            else
                straight_point(d);
            area_test(d);
        }
    }

    // Guest addresses, with 0 standing for no reference or no anchor. record_ is filled by run(),
    // so the area tests depend on that lookup coming first.
    uint32_t m_, f_, requester_ = 0, brain_ = 0, reference_ = 0, anchor_ = 0, record_ = 0;
    bool player_found_ = false, answered_ = false;
};

}  // namespace

// ecx the kind-26 handler; (request): the request answered in the brain's flag mask.
void sub_000BAD10_gen() {
    const uint32_t m = vavodo_arg(0);
    vavodo_call(sub_000E6080, 0x000BAD11);
    vavodo_call_cdecl(sub_000E60B0, 0x000BAD12, {9});
    g_ecx = m;
    vavodo_call_args(sub_000C78B0, 0x000BAD13, {0});
    const uint32_t mark = g_esp, f = vavodo_locals(kLocals, 16);
    Step(m, f).run();
    vavodo_locals_release(mark);
    vavodo_call(sub_000E6AC0, 0x000BAD2E);
    vavodo_ret(4);
}
