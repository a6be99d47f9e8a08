// The posters of the two melee kinds: an attack box (kind 25), with the
// target mask its attacker's kind code and class choose and the bound on
// the boxes one attacker holds, and a target-sense request (kind 26).
#include "guest/combat/combat_message.h"

using namespace combat;

namespace {

constexpr uint32_t kDebugSwitch = 0x0043BAC0;  // u32: nonzero, everyone strikes everyone
constexpr uint32_t kSlotSameSide = 0x20;       // attacker method: nonzero strikes its own side too
constexpr uint32_t kMaskAll = 0x0080008E;      // kinds 1, 2, 3, 7, 23
constexpr uint32_t kMaskOfSideA = 0x01000088;  // kinds 3, 7, 24
constexpr uint32_t kMaskOfSideB = 0x00800086;  // kinds 1, 2, 7, 23

// A drawn attacker's box ends only when a script switches the weapon
// collision off or the attacker is removed (an undrawn one's ends after its
// roll), so a script that switches it on every frame, or at every attack
// without switching it off, would fill the pool every kind shares. One
// attacker holds at most this many boxes that have not ended: a further
// post ends the attacker's oldest, as the cancel ends a box, and makes the
// new one.
constexpr uint32_t kMaxLiveBoxes = 16;

// The attacker's boxes in the handler's list that have not ended, and the
// oldest of them (the list holds the newest first); the walk stops after
// as many records as the pool holds (a damaged list may loop).
struct LiveBoxes {
    uint32_t count = 0, oldest = 0;
};
LiveBoxes live_boxes(uint32_t handler, uint32_t attacker) {
    LiveBoxes live;
    uint32_t walked = 0;
    for (uint32_t m = rd32(handler + actors::handler::kHead);
         m != 0 && walked < static_cast<uint32_t>(actors::pool::kRecordCount); m = rd32(m + message::kNext), walked++) {
        if (rd32(m + message::kSender) == attacker && (rd32(m + message::kFlags) & message::kCancelled) == 0) {
            live.count++;
            live.oldest = m;
        }
    }
    return live;
}

// Ends the attacker's oldest box when it holds the most, as the cancel of
// the weapon collision does (the cancelled bit, the handler's count one
// lower); the frame's pass unlinks it.
void keep_bound(uint32_t handler, uint32_t attacker) {
    const LiveBoxes live = live_boxes(handler, attacker);
    if (live.count < kMaxLiveBoxes) return;
    VAVODO_LOG_ONCE("[COMBAT] attacker %08X holds %u attack boxes that have not ended: its oldest ended for a new one\n",
                    attacker, kMaxLiveBoxes);
    wr32(live.oldest + message::kFlags, rd32(live.oldest + message::kFlags) | message::kCancelled);
    wr16(handler + actors::handler::kCount, static_cast<uint16_t>(rd16(handler + actors::handler::kCount) - 1));
}

bool side_a(uint32_t code) { return code == 1 || code == 2 || code == 23; }

// The slot-8 method asked on the attacker (an unresolved slot answers 0).
bool strikes_own_side(uint32_t attacker, uint32_t ra) {
    g_ecx = attacker;
    vavodo_vcall(attacker, kSlotSameSide, ra);
    return g_eax != 0;
}

uint32_t target_mask(uint32_t attacker) {
    if (side_a(rd32(attacker + game_object::kKindCode)) && rd32(kDebugSwitch) == 0) {
        if (!strikes_own_side(attacker, 0x000BA022)) return kMaskOfSideA;
    }
    if (rd32(attacker + game_object::kKindCode) == 3 && rd32(kDebugSwitch) == 0) {
        if (!strikes_own_side(attacker, 0x000BA023)) return kMaskOfSideB;
    }
    return kMaskAll;
}

}  // namespace

// ecx the kind-25 handler; (attacker, weapon, hit A, hit B, radius, box
// type, model, bone, sub-kind): eax the box or 0; pops 36. An attacker at
// its bound has its oldest box ended first.
void sub_000BA020_gen() {
    uint32_t a[9];
    for (uint32_t k = 0; k < 9; k++) a[k] = vavodo_arg(k);
    keep_bound(g_ecx, a[0]);
    vavodo_call(sub_000C7950, 0x000BA021);
    const uint32_t m = g_eax;
    if (m != 0) {
        write_flags(m, attack_box::kKind, a[8]);
        wr32(m + attack_box::kHitA, a[2]);
        wr32(m + attack_box::kHitB, a[3]);
        wr32(m + attack_box::kBoxType, a[5]);
        wr32(m + attack_box::kRadius, a[4]);
        wr32(m + attack_box::kAttacker, a[0]);
        wr32(m + message::kLifetime, 0);
        wr32(m + message::kNotify, 0);
        wr32(m + attack_box::kWeapon, a[1]);
        wr32(m + attack_box::kModel, a[6]);
        wr32(m + attack_box::kBone, a[7]);
        const uint32_t mask = target_mask(a[0]);
        wr32(m + attack_box::kVictimCount, 0);
        wr32(m + attack_box::kUnused50, 0);
        wr32(m + attack_box::kTargetMask, mask);
    }
    g_eax = m;
    vavodo_ret(36);
}

// ecx the kind-26 handler; (requester, offset x, y, z, w, options,
// reference): eax the request or 0; pops 28.
void sub_000BACC0() {
    uint32_t a[7];
    for (uint32_t k = 0; k < 7; k++) a[k] = vavodo_arg(k);
    vavodo_call(sub_000C7950, 0x000BACC1);
    const uint32_t m = g_eax;
    if (m != 0) {
        wr32(m + message::kFlags, (rd32(m + message::kFlags) & ~message::kReplaced) | target_sense::kFlags);
        wr32(m + target_sense::kRequester, a[0]);
        for (uint32_t k = 1; k < 7; k++) wr32(m + target_sense::kOffset + 4 * (k - 1), a[k]);
    }
    g_eax = m;
    vavodo_ret(28);
}
