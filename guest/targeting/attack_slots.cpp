// Attack slots and the aim-list upkeep: the actors of engagement list 2
// that target the player get up to n slots by their distance key; the aim
// list follows the slots with an age per entry; brains are signalled
// through flag bits 50 to 53; then the recent-target update runs.
#include <cmath>

#include "guest/targeting/scorer_form.h"

using namespace targeting;

namespace {

constexpr uint32_t kAgeCounters = 0x00418B90;
constexpr uint32_t kCloseKey = 0x0018AC54, kAttackBudget = 0x001B0C60, kClock = 0x004B8BA4;
constexpr float kNoKey = 1000.0f;
constexpr uint32_t kFlagMask = 0x020, kAttackCost = 0x36C;
constexpr uint32_t kMayNotAttack = 0x40, kLeaves = 0x80;
constexpr uint32_t kPulsingType = 30;
constexpr uint32_t kNoSlot = 50, kNotListed = 51, kCrowdedBearing = 52, kOppositeBearing = 53;

uint32_t brain_of(uint32_t actor) {
    return rd32(actor + ActorField::kBrain);
}
float key(uint32_t actor) {
    return rdf(brain_of(actor) + BrainField::kDistanceKey);
}
uint32_t flags(uint32_t actor) {
    return rd32(actor + ActorField::kFlags49C);
}
double cost(uint32_t actor) {
    return rdf(rd32(brain_of(actor) + BrainField::kOwner) + kAttackCost);
}

void signal(uint32_t actor, uint32_t bit, uint32_t ra) {
    g_ecx = brain_of(actor) + kFlagMask;
    vavodo_call_args(sub_00055C70, ra, {bit});
}

uint32_t aim_entry(uint32_t j) {
    return rd32(kAimList + 4 * j);
}
void set_aim(uint32_t j, uint32_t actor, bool reset_age) {
    wr32(kAimList + 4 * j, actor);
    if (reset_age) wr32(kAgeCounters + 4 * j, 0);
}

// The slot count asked for, bounded by the 16 slots there are.
uint32_t slots_asked() {
    const int32_t n = static_cast<int32_t>(rd32(kAttackSlotsThisFrame));
    if (n > static_cast<int32_t>(kAttackSlotCapacity)) {
        VAVODO_LOG_ONCE("[AIM] %d attack slots asked; 16 used\n", n);
        return kAttackSlotCapacity;
    }
    return n < 0 ? 0 : static_cast<uint32_t>(n);
}

}  // namespace

// No arguments; ends in the recent-target update, whose return is the
// caller's.
void sub_00059140() {
    const uint32_t player = rd32(kPlayer), n = slots_asked();
    const uint32_t list = kEngagementLists[2], list_count = kEngagementCounts[2];
    auto targets_player = [&](uint32_t a) { return rd32(brain_of(a) + BrainField::kNewTarget) == player; };

    // 1. The n smallest keys below 1000.0, ties in list order.
    uint32_t held = 0;
    wr32(kAttackSlotCount, 0);
    float keys[kAttackSlotCapacity];
    for (float& k : keys) k = kNoKey;
    const uint32_t entries = rd32(list_count);
    for (uint32_t e = 0; e < entries; e++) {
        const uint32_t a = rd32(list + 4 * e);
        if (!targets_player(a) || n == 0) continue;
        const float k = key(a);
        uint32_t i = 0;
        while (i < n && !(k < keys[i])) i++;
        if (i == n) continue;
        for (uint32_t m = n - 1; m > i; m--) {
            keys[m] = keys[m - 1];
            wr32(kAttackSlotList + 4 * m, rd32(kAttackSlotList + 4 * (m - 1)));
        }
        keys[i] = k;
        wr32(kAttackSlotList + 4 * i, a);
        if (held != n) held++;
        wr32(kAttackSlotCount, held);
    }
    auto holds_slot = [&](uint32_t a) { return listed(kAttackSlotList, static_cast<int32_t>(held), a); };

    // 2. Attackers without a slot.
    for (uint32_t e = 0; e < rd32(list_count); e++) {
        const uint32_t a = rd32(list + 4 * e);
        if (!targets_player(a) || holds_slot(a)) continue;
        signal(a, kNoSlot, 0x00059141);
        signal(a, kNotListed, 0x00059142);
    }

    // 3. The working copy of the holders.
    uint32_t left[kAttackSlotCapacity] = {};
    for (uint32_t s = 0; s < held; s++) left[s] = rd32(kAttackSlotList + 4 * s);
    auto drop_left = [&](uint32_t a) {
        for (uint32_t& l : left)
            if (l == a) l = 0;
    };

    // 4. The aim-list check.
    uint32_t marked[kAimListCapacity], marks = 0;
    const uint32_t mode = rd32(kSlotSetting);
    const double overtake = rdf(kHalf);
    for (uint32_t j = 0; j < rd32(kAimListCount) && j < kAimListCapacity; j++) {
        const uint32_t k = aim_entry(j);
        auto remove = [&](bool clear_leaving) {
            marked[marks++] = j;
            set_aim(j, 0, false);
            if (clear_leaving) wr32(k + ActorField::kFlags49C, flags(k) & ~kLeaves);
        };
        if (held == 0 || !holds_slot(k)) {
            marked[marks++] = j;
            set_aim(j, 0, true);
            continue;
        }
        drop_left(k);
        const uint32_t age = rd32(kAgeCounters + 4 * j) + 1;
        wr32(kAgeCounters + 4 * j, age);
        if (mode < 1 || mode > 4) continue;
        if (flags(k) & kMayNotAttack) {
            remove(false);
        } else if ((flags(k) & kLeaves) || rd8(brain_of(k) + BrainField::kFree) != 0) {
            remove(true);
        } else if (static_cast<int32_t>(age) < 61) {
            wr32(kAgeCounters + 4 * j, age + 1);
        } else if (left[0] != 0 && !(flags(left[0]) & (kMayNotAttack | kLeaves)) &&
                   overtake * key(k) > key(left[0])) {
            remove(true);
        }
    }

    // 5. Slot holder 0 promoted when close.
    if (held > 0 && left[0] != 0 && key(left[0]) < rdf(kCloseKey) && !(flags(left[0]) & (kMayNotAttack | kLeaves))) {
        set_aim(0, left[0], true);
        left[0] = 0;
    }

    // 6. Marked places filled from the holders left, or closed up.
    bool filling = true;
    uint32_t removed = 0;
    for (uint32_t m = 0; m < marks; m++) {
        if (filling) {
            uint32_t s = 0;
            while (s < kAttackSlotCapacity && (left[s] == 0 || (flags(left[s]) & kMayNotAttack))) s++;
            if (s < kAttackSlotCapacity) {
                set_aim(marked[m], left[s], true);
                left[s] = 0;
                continue;
            }
            filling = false;
        }
        const uint32_t p = marked[m] - removed, t = rd32(kAimListCount);
        for (uint32_t q = p + 1; q < t; q++) {
            wr32(kAimList + 4 * (q - 1), aim_entry(q));
            wr32(kAgeCounters + 4 * (q - 1), rd32(kAgeCounters + 4 * q));
        }
        set_aim(t - 1, 0, true);
        wr32(kAimListCount, t - 1);
        removed++;
    }

    // 7. Holders added within the attack budget.
    if (removed == 0) {
        double q = rdf(kZero);
        for (uint32_t j = 0; j < rd32(kAimListCount); j++) q += cost(aim_entry(j));
        for (uint32_t s = 0; s < kAttackSlotCapacity; s++) {
            const uint32_t k = left[s];
            if (k == 0 || (flags(k) & kMayNotAttack)) continue;
            const uint32_t count = rd32(kAimListCount);
            if (q + cost(k) > rdf(kAttackBudget) || count > kAimListCapacity - 1) continue;
            set_aim(count, k, true);
            wr32(kAimListCount, count + 1);
            q += cost(k);
            left[s] = 0;
        }
    }

    // 8. The periodic signal of type-30 members.
    for (uint32_t j = 0; j < rd32(kAimListCount); j++) {
        const uint32_t k = aim_entry(j);
        if (rd32(k + ActorField::kType) != kPulsingType) continue;
        vavodo_fpush(rdf(kClock));
        vavodo_call(sub_000FF7BC, 0x00059143);
        const int32_t c = static_cast<int32_t>(g_eax);
        if (c % 5000 > 500) signal(k, kNotListed, 0x00059144);
    }

    // 9. Holders left out, and every holder's bearing around the player.
    float bearing[kAttackSlotCapacity] = {};
    const double px = rdf(player + game_object::kPosition), py = rdf(player + game_object::kPosition + 4);
    for (uint32_t s = 0; s < held; s++) {
        if (left[s] != 0) signal(left[s], kNotListed, 0x00059145);
        const uint32_t h = rd32(kAttackSlotList + 4 * s);
        const float dx = vavodo_f32(-(static_cast<double>(rdf(h + game_object::kPosition)) - px));
        const float dy = vavodo_f32(static_cast<double>(rdf(h + game_object::kPosition + 4)) - py);
        vavodo_call_cdecl(sub_000189F0, 0x00059146, {vavodo_bits(dx), vavodo_bits(dy)});
        bearing[s] = vavodo_f32(vavodo_fpop());
    }

    // 10. Holders too close together or too far apart around the player.
    const double half = rdf(kPi), near = rdf(kAngle), far = rdf(kFullTurn);
    for (uint32_t a = 0; a < held; a++) {
        for (uint32_t b = a + 1; b < held; b++) {
            double d = static_cast<double>(bearing[a]) - bearing[b];
            if (d > half)
                d -= half + half;
            else if (d < -half)
                d += half + half;
            const double size = std::fabs(d);
            uint32_t bit_a, bit_b;
            if (size < near) {
                bit_a = d >= 0 ? kCrowdedBearing : kOppositeBearing;
            } else if (size > far) {
                bit_a = d >= 0 ? kOppositeBearing : kCrowdedBearing;
            } else {
                continue;
            }
            bit_b = bit_a == kCrowdedBearing ? kOppositeBearing : kCrowdedBearing;
            signal(rd32(kAttackSlotList + 4 * a), bit_a, 0x00059147);
            signal(rd32(kAttackSlotList + 4 * b), bit_b, 0x00059148);
        }
    }

    vavodo_jump(sub_000576D0);
}
