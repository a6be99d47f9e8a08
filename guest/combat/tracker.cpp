// The combat tracker every actor carries: it follows its owner's position
// and holds the owner's action and turn messages, posting, refreshing,
// halting and cancelling them. A link is valid only while the linked
// record's sender is still the owner (records are pooled).
#include <vector>

#include "guest/combat/combat_message.h"

using namespace combat;

namespace {

constexpr uint32_t kOneImmediate = 0x3F800000;   // 1.0
constexpr uint32_t kLongLifetime = 0x44FA0000;   // 2000.0
constexpr uint32_t kTrackerSubKind = 4;          // the owner's own test ends the message

uint32_t owner_of(uint32_t t) { return rd32(t + tracker::kOwner); }

// The link, zeroed when its record now belongs to another sender.
uint32_t checked_link(uint32_t t, uint32_t link_offset) {
    const uint32_t link = rd32(t + link_offset);
    if (link != 0 && rd32(link + message::kSender) != owner_of(t)) {
        wr32(t + link_offset, 0);
        return 0;
    }
    return link;
}

// Before a post: the linked message cancelled while still the owner's, the link zeroed.
void drop_link(uint32_t t, uint32_t link_offset) {
    const uint32_t link = rd32(t + link_offset);
    if (link != 0 && rd32(link + message::kSender) == owner_of(t))
        wr32(link + message::kFlags, rd32(link + message::kFlags) | message::kCancelled);
    wr32(t + link_offset, 0);
}

// The halt request on a valid, live, uncancelled link.
uint32_t request_halt(uint32_t t, uint32_t link_offset) {
    const uint32_t link = checked_link(t, link_offset);
    if (link != 0 && (rd32(link + message::kFlags) & (message::kCancelled | message::kLive)) == message::kLive)
        wr32(link + message::kFlags, rd32(link + message::kFlags) | message::kHalt);
    return link;
}

// The four words a vector argument points at.
void push_vector(std::vector<uint32_t>& words, uint32_t v) {
    for (uint32_t k = 0; k < 4; k++) words.push_back(rd32(v + 4 * k));
}

// The kind's poster with the words in order, its record stored in the link; eax it.
void post(uint32_t t, uint32_t link_offset, uint32_t kind, vavodo_fn poster, uint32_t ra,
          const std::vector<uint32_t>& words, uint32_t pops) {
    g_ecx = handler_for(kind);
    for (auto w = words.rbegin(); w != words.rend(); ++w) vavodo_push32(*w);  // last first
    vavodo_call(poster, ra);
    wr32(t + link_offset, g_eax);
    vavodo_ret(pops);
}

// The kind-22 message in the turn link, or 0 (the link's sender not compared).
uint32_t turn_message(uint32_t t) {
    const uint32_t link = rd32(t + tracker::kTurnLink);
    if (link == 0 || (rd32(link + message::kFlags) & message::kKindMask) != turn::kKind) return 0;
    return link;
}

void engage(uint32_t m) {
    wr8(m + turn::kEngaged, 1);
    wr8(m + turn::kSteeringMode, 0);
    wr32(m + turn::kLockTarget, 0);
    wr32(m + turn::kFaceObject, 0);
}

// The player's own kind-22 message in the turn link, or 0.
uint32_t player_turn(uint32_t t) {
    const uint32_t link = rd32(t + tracker::kTurnLink);
    if (link == 0 || owner_of(t) != rd32(kPlayerObject)) return 0;
    return (rd32(link + message::kFlags) & message::kKindMask) == turn::kKind ? link : 0;
}

// Continues in `next` with ecx the player's kind-22 message (its stack
// words left in place), else returns removing `pops`.
void forward_player_turn(vavodo_fn next, uint32_t pops) {
    if (const uint32_t m = player_turn(g_ecx)) {
        g_ecx = m;
        vavodo_jump(next);
        return;
    }
    vavodo_ret(pops);
}

}  // namespace

// ecx the tracker: follow the owner; drop links to records of other senders.
void sub_000C2640() {
    const uint32_t t = g_ecx, o = owner_of(t);
    for (uint32_t k = 0; k < 4; k++) wr32(t + tracker::kPrevious + 4 * k, rd32(t + tracker::kPosition + 4 * k));
    for (uint32_t k = 0; k < 4; k++) wr32(t + tracker::kPosition + 4 * k, rd32(o + game_object::kPosition + 4 * k));
    for (uint32_t k = 0; k < 4; k++) wr32(t + tracker::kOrientation + 4 * k, rd32(o + game_object::kAngles + 4 * k));
    // A record handed back to the pool (sender 0) keeps its link.
    for (const uint32_t link_offset : {tracker::kActionLink, tracker::kTurnLink}) {
        const uint32_t link = rd32(t + link_offset);
        if (link == 0) continue;
        const uint32_t s = rd32(link + message::kSender);
        if (s != 0 && s != o) wr32(t + link_offset, 0);
    }
    vavodo_ret();
}

// ecx the tracker; (owner): links cleared, the owner set, one update.
void sub_000C2CD0() {
    const uint32_t t = g_ecx;
    wr32(t + tracker::kActionLink, 0);
    wr32(t + tracker::kTurnLink, 0);
    wr32(t + tracker::kOwner, vavodo_arg(0));
    g_ecx = t;
    vavodo_call(sub_000C2640, 0x000C2CD1);
    vavodo_ret(4);
}

// ecx the tracker: halt requests on both links.
void sub_000C2700() {
    const uint32_t t = g_ecx;
    request_halt(t, tracker::kActionLink);
    request_halt(t, tracker::kTurnLink);
    vavodo_ret();
}

// ecx the tracker: the halt request on the action link; eax the link.
void sub_000C26D0() {
    g_eax = request_halt(g_ecx, tracker::kActionLink);
    vavodo_ret();
}

// ecx the tracker: engage the kind-22 turn; eax the turn link.
void sub_000C2880() {
    const uint32_t t = g_ecx;
    if (const uint32_t m = turn_message(t)) engage(m);
    g_eax = rd32(t + tracker::kTurnLink);
    vavodo_ret();
}

// ecx the tracker; (heading): engage the kind-22 turn towards it; eax the turn link.
void sub_000C28B0() {
    const uint32_t t = g_ecx, heading = vavodo_arg(0);
    if (const uint32_t m = turn_message(t)) {
        engage(m);
        wr32(m + turn::kHeading, heading);
    }
    g_eax = rd32(t + tracker::kTurnLink);
    vavodo_ret(4);
}

// ecx the tracker: release the kind-22 turn (the lock target only the player's); eax the turn link.
void sub_000BF8F0() {
    const uint32_t t = g_ecx;
    if (const uint32_t m = turn_message(t)) {
        wr8(m + turn::kEngaged, 0);
        wr8(m + turn::kSteeringMode, 0);
        wr32(m + turn::kFaceObject, 0);
        if (rd32(m + message::kSender) == rd32(kPlayerObject)) wr32(m + turn::kLockTarget, 0);
    }
    g_eax = rd32(t + tracker::kTurnLink);
    vavodo_ret();
}

// ecx the tracker: the player's turn step on its kind-22 message.
void sub_000C28E0() { forward_player_turn(sub_000C14D0, 0); }

// ecx the tracker; (mode): the player's turn mode on its kind-22 message.
void sub_000C2910() { forward_player_turn(sub_000C12B0, 4); }

// (a1 .. a5): kind 2 on the action link.
void sub_000C29E0() {
    const uint32_t t = g_ecx;
    uint32_t a[5];
    for (uint32_t k = 0; k < 5; k++) a[k] = vavodo_arg(k);
    drop_link(t, tracker::kActionLink);
    post(t, tracker::kActionLink, 2, sub_000C2240, 0x000C29E1,
         {a[0], a[1], a[2], a[3], owner_of(t), a[4], 1, kLongLifetime, 0}, 20);
}

// (velocity vector, lifetime): kind 14 without acceleration on the action link.
void sub_000C2A40() {
    const uint32_t t = g_ecx, v = vavodo_arg(0), lifetime = vavodo_arg(1);
    drop_link(t, tracker::kActionLink);
    std::vector<uint32_t> w;
    push_vector(w, v);
    for (const uint32_t x : {0u, 0u, 0u, kOneImmediate, owner_of(t), lifetime, 1u, kLongLifetime, 0u}) w.push_back(x);
    post(t, tracker::kActionLink, 14, sub_000BF9E0, 0x000C2A41, w, 8);
}

// (velocity vector, acceleration vector, lifetime, notify): kind 14 stored
// over the action link; the message there is neither checked nor cancelled.
void sub_000C2760() {
    const uint32_t t = g_ecx, v = vavodo_arg(0), a = vavodo_arg(1), lifetime = vavodo_arg(2), notify = vavodo_arg(3);
    std::vector<uint32_t> w;
    push_vector(w, v);
    push_vector(w, a);
    for (const uint32_t x : {owner_of(t), lifetime, 1u, kLongLifetime, notify}) w.push_back(x);
    post(t, tracker::kActionLink, 14, sub_000BF9E0, 0x000C2761, w, 16);
}

// (target, total, curve, notify): kind 16 towards an object; curve 3 posts nothing.
void sub_000C2AC0() {
    const uint32_t t = g_ecx, target = vavodo_arg(0), total = vavodo_arg(1), curve = vavodo_arg(2),
                   notify = vavodo_arg(3);
    drop_link(t, tracker::kActionLink);
    if (curve == 3) {
        g_eax = 3;
        vavodo_ret(16);
        return;
    }
    post(t, tracker::kActionLink, 16, sub_000BFB70, 0x000C2AC1,
         {target, owner_of(t), total, curve, kTrackerSubKind, notify}, 16);
}

// (x, y, z, total, curve, notify): kind 16 towards a point.
void sub_000C2B10() {
    const uint32_t t = g_ecx;
    uint32_t a[6];
    for (uint32_t k = 0; k < 6; k++) a[k] = vavodo_arg(k);
    drop_link(t, tracker::kActionLink);
    post(t, tracker::kActionLink, 16, sub_000BFBF0, 0x000C2B11,
         {a[0], a[1], a[2], owner_of(t), a[3], a[4], kTrackerSubKind, a[5]}, 24);
}

// (amplitude, lifetime, notify): kind 18.
void sub_000C2C80() {
    const uint32_t t = g_ecx, amplitude = vavodo_arg(0), lifetime = vavodo_arg(1), notify = vavodo_arg(2);
    drop_link(t, tracker::kActionLink);
    post(t, tracker::kActionLink, 18, sub_000C0E10, 0x000C2C81,
         {amplitude, owner_of(t), lifetime, kTrackerSubKind, notify}, 12);
}

// (vector, word, notify): kind 34.
void sub_000C2BB0() {
    const uint32_t t = g_ecx, v = vavodo_arg(0), word = vavodo_arg(1), notify = vavodo_arg(2);
    drop_link(t, tracker::kActionLink);
    std::vector<uint32_t> w = {owner_of(t)};
    push_vector(w, v);
    for (const uint32_t x : {word, kTrackerSubKind, notify}) w.push_back(x);
    post(t, tracker::kActionLink, 34, sub_000C0740, 0x000C2BB1, w, 12);
}

// (vector, word, lifetime, notify): kind 35.
void sub_000C2C10() {
    const uint32_t t = g_ecx, v = vavodo_arg(0), word = vavodo_arg(1), lifetime = vavodo_arg(2),
                   notify = vavodo_arg(3);
    drop_link(t, tracker::kActionLink);
    std::vector<uint32_t> w = {owner_of(t)};
    push_vector(w, v);
    for (const uint32_t x : {word, lifetime, kTrackerSubKind, notify}) w.push_back(x);
    post(t, tracker::kActionLink, 35, sub_000C0B10, 0x000C2C11, w, 16);
}

// (rotation vector, total, curve, notify): kind 17 on the turn link.
void sub_000C2B60() {
    const uint32_t t = g_ecx, v = vavodo_arg(0), total = vavodo_arg(1), curve = vavodo_arg(2), notify = vavodo_arg(3);
    drop_link(t, tracker::kTurnLink);
    post(t, tracker::kTurnLink, 17, sub_000C0340, 0x000C2B61, {v, owner_of(t), total, curve, kTrackerSubKind, notify},
         16);
}

// (target, a2, a3, notify): the kind-22 turn, reused when one is linked.
void sub_000C27D0() {
    const uint32_t t = g_ecx, target = vavodo_arg(0), a2 = vavodo_arg(1), a3 = vavodo_arg(2), notify = vavodo_arg(3);
    uint32_t link = checked_link(t, tracker::kTurnLink);
    if (link != 0 && (rd32(link + message::kFlags) & message::kKindMask) != turn::kKind) {
        wr32(link + message::kFlags, rd32(link + message::kFlags) | message::kCancelled);
        wr32(t + tracker::kTurnLink, 0);
        link = 0;
    }
    if (link != 0) {
        wr32(link + turn::kTarget, target);
        wr32(link + message::kFlags, rd32(link + message::kFlags) & ~message::kHalt);
        wr32(link + message::kNotify, notify);
        g_eax = link;
        vavodo_ret(16);
        return;
    }
    post(t, tracker::kTurnLink, turn::kKind, sub_000C1620, 0x000C27D1, {target, a3, a2, owner_of(t), 0, 0, notify}, 16);
}
