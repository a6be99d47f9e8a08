// The brain's message handler: type 37 names a new order target; types 26
// to 45 run one of eleven reactions that the image's case tables select (a
// re-issued order, an approach, a delayed event, event bits), the approach
// watches deciding with the heading-cone test on which side of its order
// target's path the owner stands.
#include "guest/actors/actor_layout.h"
#include "guest/actors/brain_layout.h"
#include "runtime/vavodo.h"

using namespace actors;

namespace {

constexpr uint32_t kCaseIndex = 0x0005572A, kCases = 0x00055718;  // u8 by type, u32 by index
constexpr uint32_t kOrderTargetMessage = 37, kFirstCase = 26, kLastCase = 45;
constexpr uint32_t kIgnoresMessages = 0x20000, kDropsOrderTarget = 0x200000;
constexpr uint32_t kMessageSender = 0x04;
constexpr uint32_t kLegObject = 0x48;
constexpr uint32_t kRecordedPosition = 0x140;  // the combat tracker's, T +0x130 + 0x10
// Angle constants.
constexpr uint32_t kHalf = 0x00171924, kFrontShare = 0x00171938, kSideShare = 0x0018AC34;
// Events.
constexpr uint32_t kContact = 24, kFromLeft = 25, kFromRight = 26, kWatched = 27, kNotComing = 28;
constexpr uint32_t kStruck = 29, kHit = 5, kCounted = 22;
constexpr int8_t kCountLimit = 21;
constexpr float kReissueRange = 100.0f, kReissueParameter = 10.0f;

void raise(uint32_t b, uint32_t event, uint32_t return_address) {
    g_ecx = b + brain::kFlagMask;
    vavodo_call_args(sub_00055C70, return_address, {event});
}

bool in_cone(uint32_t t, uint32_t owner, float h, float tolerance, uint32_t return_address) {
    g_eax = t + game_object::kPosition;
    g_ecx = owner + game_object::kPosition;
    vavodo_call_cdecl(sub_000541E0, return_address, {vavodo_bits(h), vavodo_bits(tolerance)});
    return g_eax != 0;
}

// Event 25 or 26 for a target T coming toward the owner from one side or
// the other; false (nothing raised) when T has not moved or is not coming.
bool approach_side(uint32_t b, uint32_t t) {
    const uint32_t owner = rd32(b + brain::kOwner);
    const uint32_t mark = g_esp, m = vavodo_locals(16, 16);
    g_ecx = t + game_object::kPosition;
    vavodo_call_args(sub_0001BC10, 0x00055401, {m, t + kRecordedPosition});
    const float mx = rdf(m), my = rdf(m + 4);
    vavodo_locals_release(mark);
    if (mx == 0.0f && my == 0.0f) return false;
    vavodo_call_cdecl(sub_000189F0, 0x00055402, {vavodo_bits(-mx), vavodo_bits(my)});
    const double hm = vavodo_fpop();
    const double half = rdf(kHalf);
    const float front = vavodo_f32(half * rdf(kFrontShare)), side = vavodo_f32(half * rdf(kSideShare));
    if (!in_cone(t, owner, vavodo_f32(hm), front, 0x00055403)) return false;
    const bool left = in_cone(t, owner, vavodo_f32(hm + side), side, 0x00055404);
    raise(b, left ? kFromLeft : kFromRight, 0x00055405);
    return true;
}

// Cases 0x55389 and 0x5547D.
void approach_watch(uint32_t b, bool contact) {
    if (rd32(b + brain::kFlags) & kDropsOrderTarget) wr32(b + brain::kOrderTarget, 0);
    const uint32_t t = rd32(b + brain::kOrderTarget);
    raise(b, kWatched, 0x00055406);
    if (t && (rd32(t + game_object::kClassFlags) & game_object::class_flag::kCharacter)) {
        if (contact) raise(b, kContact, 0x00055407);
        approach_side(b, t);
    }
}

}  // namespace

// (type, message).
void sub_000552D0() {
    const uint32_t b = g_ecx, type = vavodo_arg(0), m = vavodo_arg(1);
    if (type == kOrderTargetMessage) {
        g_ecx = b;
        vavodo_call_args(sub_00054C00, 0x000552D1, {rd32(m + kMessageSender)});
    }
    if ((rd32(b + brain::kFlags) & kIgnoresMessages) || type < kFirstCase || type > kLastCase) {
        vavodo_ret(8);
        return;
    }
    const uint32_t target = rd32(kCases + 4 * rd8(kCaseIndex + type));
    g_ecx = b;
    switch (target) {
        case 0x0005531D:
            vavodo_call_args(sub_00054410, 0x0005531E,
                             {rd32(b + brain::kTarget), vavodo_bits(kReissueRange), 1, vavodo_bits(kReissueParameter)});
            break;
        case 0x00055340:
            if (rd32(b + brain::kTarget)) vavodo_call(sub_00053EE0, 0x00055341);
            break;
        case 0x0005535F:
            vavodo_call_args(sub_00053F20, 0x00055360, {rd32(m + kMessageSender)});
            break;
        case 0x00055374:
            vavodo_call_args(sub_000540B0, 0x00055375, {rd32(m + kMessageSender)});
            break;
        case 0x00055389:
            approach_watch(b, true);
            break;
        case 0x0005547D:
            approach_watch(b, false);
            break;
        case 0x00055595:
            if (const uint32_t t = rd32(b + brain::kOrderTarget)) {
                if (!approach_side(b, t)) raise(b, kNotComing, 0x00055596);
            } else {
                VAVODO_LOG_ONCE("[ACTOR] approach check without an order target\n");
            }
            break;
        case 0x00055695:
            raise(b, kStruck, 0x00055696);
            break;
        case 0x000556A9:
            raise(b, kHit, 0x000556AA);
            break;
        case 0x000556BD: {
            const uint8_t c = static_cast<uint8_t>(rd8(b + brain::kMessageCount) + 1);
            wr8(b + brain::kMessageCount, c);
            const uint32_t leg = rd32(b + brain::kLegMessage);
            if (static_cast<int8_t>(c) >= kCountLimit && leg && rd32(leg + kLegObject) == rd32(b + brain::kAckTarget)) {
                wr8(b + brain::kDelayA, 1);
                wr8(b + brain::kDelayB, 1);
                wrf(b + brain::kDelay, -1.0f);
            } else {
                raise(b, kCounted, 0x000556BE);
            }
            break;
        }
        case 0x0005570D:
            break;
        default:
            vavodo_ijump(target);
            return;
    }
    vavodo_ret(8);
}
