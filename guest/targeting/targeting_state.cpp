// The targeting state's level-start reset, the two list-membership tests,
// the recent-target table's update and the target weight.
#include "guest/targeting/actor_fields.h"
#include "guest/targeting/targeting_state.h"

using namespace targeting;

namespace {

constexpr uint32_t kAimWeight = 0x00172284, kSlotWeight = 0x00172280, kSameMapFactor = 0x0017229C;
constexpr uint32_t kFactoryKey = 0x0043B1C8;  // set by the factory object

// The membership test's common tail: (actor), ecx the count; al, edx the actor.
void answer_listed(uint32_t list) {
    const uint32_t actor = vavodo_arg(0);
    g_edx = actor;
    g_eax = listed(list, static_cast<int32_t>(g_ecx), actor) ? 1 : 0;
    vavodo_ret();
}

uint32_t entry(uint32_t i) {
    return kRecentTargets + kRecentTargetBytes * i;
}

// Every entry of the actor gets the time; answers whether one had it.
bool refresh(uint32_t count, uint32_t actor, uint32_t now_bits) {
    bool seen = false;
    for (uint32_t e = 0; e < count; e++) {
        if (rd32(entry(e)) != actor) continue;
        wr32(entry(e) + 4, now_bits);
        seen = true;
    }
    return seen;
}

}  // namespace

// Level-start reset: the counts and switches in the game's order; eax 0, ecx 1.
void sub_000575F0() {
    wr32(kEngagementCounts[0], 0);
    wr32(kEngagementCounts[1], 0);
    wrf(kAngle, vavodo_f32(static_cast<double>(rdf(kPi)) * rdf(kHalf)));
    wr32(kEngagementCounts[2], 0);
    wr32(kEngagementCounts[3], 0);
    wr32(kLevelWord, 1);
    wr32(kClearedWord, 0);
    wr8(kClearedByte, 0);
    wrf(kFullTurn, vavodo_f32(static_cast<double>(rdf(kPi)) + rdf(kPi)));
    wr32(kSlotSetting, 3);
    wr32(kAttackSlotCount, 0);
    wr32(kAimListCount, 0);
    wr8(kBuildAlternation, 0);
    wr32(kRecentTargetCount, 0);
    wr8(kAcceptAnySwitch, 0);
    wr8(kAimScorerSwitch, 1);
    wr32(kMaskWord, 0);
    wr32(kMaskBits, 0);
    g_eax = 0;
    g_ecx = 1;
    vavodo_ret();
}

// Is the actor in the AimList? (actor): al, ecx the count, edx the actor.
// The second entry starts with ecx holding the count to scan.
static void body_00057670(int at) {
    switch (at) {
    case 0: break;
    case 1: goto scan;
    }
    g_ecx = rd32(kAimListCount);
    // ecx the count.
    VAVODO_LABEL(0x00057676);
scan:
    answer_listed(kAimList);
}
void sub_00057670() { body_00057670(0); }
void sub_00057676() { body_00057670(1); }

// Is the actor in the attack-slot list? The same form.
void sub_000576A0() {
    g_ecx = rd32(kAttackSlotCount);
    answer_listed(kAttackSlotList);
}

// Recent-target update: the attack-slot actors and the player's new target
// seen now (an actor new to the table only when its running test says so,
// and while the table keeps a place for the new target), then the entries
// older than their life removed, order kept.
void sub_000576D0() {
    const uint32_t now_bits = rd32(kGameClock);
    const double now = rdf(kGameClock);
    uint32_t count = rd32(kRecentTargetCount);
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(kAttackSlotCount)); i++) {
        const uint32_t x = rd32(kAttackSlotList + 4 * i);
        if (refresh(count, x, now_bits)) continue;
        vavodo_vcall(x, ActorField::kRunningTestSlot, 0x000576D1);
        if ((g_eax & 0xFF) == 0 || count >= kRecentTargetCapacity - 1) continue;
        wr32(entry(count), x);
        wr32(entry(count) + 4, now_bits);
        count++;
    }
    const uint32_t target = rd32(rd32(rd32(kPlayer) + ActorField::kBrain) + BrainField::kNewTarget);
    if (target != 0 && !refresh(count, target, now_bits) && count < kRecentTargetCapacity) {
        wr32(entry(count), target);
        wr32(entry(count) + 4, now_bits);
        count++;
    }
    for (uint32_t e = 0; e < count;) {
        if (static_cast<double>(rdf(kSightingLife)) + rdf(entry(e) + 4) < now) {
            for (uint32_t k = e; k + 1 < count; k++) wr64(entry(k), rd64(entry(k + 1)));
            count--;
        } else {
            e++;
        }
    }
    wr32(kRecentTargetCount, count);
    vavodo_ret();
}

// Target weight (A, B): how much A wants B. B after the player weighs as an
// aim-list or attack-slot member (unless A's brain is free); B near the
// player's path map with a distance key below the factory's weighs more.
void sub_00058A30() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1);
    const uint32_t player = rd32(kPlayer);
    const uint32_t brain_a = rd32(a + ActorField::kBrain), brain_b = rd32(b + ActorField::kBrain);
    const bool free = brain_a != 0 && rd8(brain_a + BrainField::kFree) != 0;
    double w = rdf(kOne);
    if (rd32(brain_b + BrainField::kCurrentTarget) == player && !free) {
        if (listed(kAimList, static_cast<int32_t>(rd32(kAimListCount)), b))
            w = rdf(kAimWeight);
        else if (listed(kAttackSlotList, static_cast<int32_t>(rd32(kAttackSlotCount)), b))
            w = rdf(kSlotWeight);
    }
    if (rdf(brain_b + BrainField::kDistanceKey) < rdf(kFactoryKey) && b != player && !free &&
        rd32(b + ActorField::kMapIndex) == rd32(player + ActorField::kMapIndex))
        w = w * rdf(kSameMapFactor);
    vavodo_fpush(w);
    vavodo_ret(8);
}
