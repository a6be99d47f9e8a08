// The candidates' pair records: an aimer offered to a record by score within
// the candidate's attacker capacity, the room made for it (aimers pushed out
// are placed elsewhere), and an aimer's best candidate turned into its
// brain's order.
#include "guest/targeting/actor_fields.h"
#include "guest/targeting/aim_table.h"
#include "guest/targeting/targeting_state.h"

using namespace aim;
using targeting::ActorField;
using targeting::BrainField;

namespace {

constexpr uint32_t kRefusedScore = 0x001705F0;  // double
constexpr uint32_t kZero = 0x0018AC58;
constexpr uint32_t kHasBrain = 0x200;

// An evicted aimer counts it and is placed elsewhere.
void place_elsewhere(uint32_t table, uint32_t aimer, uint32_t return_address) {
    const uint32_t count = table + AimTable::kEvictions + 4 * aimer;
    wr32(count, rd32(count) + 1);
    g_ecx = table;
    vavodo_call_args(sub_00058E70, return_address, {aimer});
}

}  // namespace

// Offer an aimer to a candidate's pair record: ecx the table; (candidate k,
// aimer i, score, distance, aim word, weight); pops 24; al 1 when put in.
void sub_00056D30() {
    const uint32_t table = g_ecx;
    const uint32_t k = vavodo_arg(0), i = vavodo_arg(1), distance = vavodo_arg(3), aim_word = vavodo_arg(4),
                   weight = vavodo_arg(5);
    const uint32_t score_bits = vavodo_arg(2);
    const double score = vavodo_argf(2);
    const uint32_t candidate = rd32(table + AimTable::kCandidates + 4 * k);
    int32_t capacity = 8;
    if (rd32(candidate + game_object::kClassFlags) & kHasBrain) {
        g_ecx = rd32(candidate + ActorField::kBrain);
        vavodo_call(sub_00053B40, 0x00056D31);
        capacity = static_cast<int32_t>(g_eax);
    }
    g_eax = 0;
    if (score <= rdd(kRefusedScore)) {
        vavodo_ret(24);
        return;
    }
    double used = rdf(kZero);
    for (uint32_t n = 0; n < PairSlot::kPerRecord; n++) {
        if (!(used < static_cast<double>(capacity))) break;
        const uint32_t s = slot(table, k, n);
        if (score > rdf(s + PairSlot::kScore)) {
            g_ecx = table;
            vavodo_call_args(sub_00056C10, 0x00056D32,
                             {k, n, static_cast<uint32_t>(capacity), vavodo_bits(vavodo_f32(used))});
            wr32(s + PairSlot::kScore, score_bits);
            wr32(s + PairSlot::kAimer, i);
            wr32(s + PairSlot::kDistance, distance);
            wr32(s + PairSlot::kAimWord, aim_word);
            wr32(s + PairSlot::kWeight, weight);
            g_eax = 1;
            break;
        }
        used += rdf(s + PairSlot::kWeight);
    }
    vavodo_ret(24);
}

// Make room at slot j of candidate k's record: ecx the table; (k, j,
// capacity, capacity used in front of j); pops 16. The slots from j move one
// down; the first slot reached with the capacity used up loses its aimer,
// and so does the aimer pushed off the end.
void sub_00056C10() {
    const uint32_t table = g_ecx;
    const uint32_t k = vavodo_arg(0), j = vavodo_arg(1);
    const int32_t capacity = static_cast<int32_t>(vavodo_arg(2));
    double used = vavodo_argf(3);
    const int32_t last = static_cast<int32_t>(rd32(slot(table, k, 7) + PairSlot::kAimer));
    for (int32_t n = 6; n >= static_cast<int32_t>(j); n--)
        for (uint32_t b = 0; b < PairSlot::kBytes; b += 4)
            wr32(slot(table, k, static_cast<uint32_t>(n) + 1) + b, rd32(slot(table, k, static_cast<uint32_t>(n)) + b));
    for (uint32_t n = j; n < PairSlot::kPerRecord; n++) {
        const uint32_t s = slot(table, k, n);
        if (used < static_cast<double>(capacity)) {
            used += rdf(s + PairSlot::kWeight);
            continue;
        }
        const int32_t a = static_cast<int32_t>(rd32(s + PairSlot::kAimer));
        if (a >= 0) {
            place_elsewhere(table, static_cast<uint32_t>(a), 0x00056C11);
            wr32(s + PairSlot::kScore, 0);
            wr32(s + PairSlot::kAimer, 0xFFFFFFFFu);
            wr32(s + PairSlot::kDistance, 0);
            wr32(s + PairSlot::kAimWord, 0);
            wr32(s + PairSlot::kWeight, 0);
        }
        break;
    }
    if (last >= 0) place_elsewhere(table, static_cast<uint32_t>(last), 0x00056C12);
    vavodo_ret(16);
}

// Give aimer i its best candidate: ecx the table; (i); pops 4. The head of
// its context becomes the brain's order (the player takes none), or the
// order is cleared.
void sub_00056E40() {
    const uint32_t table = g_ecx, i = vavodo_arg(0);
    const uint32_t a = rd32(table + AimTable::kAimers + 4 * i), c = context(table, i);
    const uint32_t player = rd32(targeting::kPlayer);
    const uint32_t head = rd32(c + AimContext::kHead);
    if (a == player) {
        g_ecx = rd32(a + ActorField::kBrain);
        vavodo_call_args(sub_00053AE0, 0x00056E41, {0});
    }
    wr32(c + AimContext::kCursor, head);
    const int32_t m = static_cast<int32_t>(rd32(head + AimNode::kCandidate));
    if (m != -1 && !(rdf(head + AimNode::kScore) <= rdf(kZero))) {
        if (a != player) {
            const uint32_t candidate = rd32(table + AimTable::kCandidates + 4 * static_cast<uint32_t>(m));
            g_ecx = rd32(a + ActorField::kBrain);
            vavodo_call_args(sub_000539F0, 0x00056E42,
                             {candidate, rd32(head + AimNode::kDistance), rd32(head + AimNode::kAimWord),
                              rd32(head + AimNode::kScore)});
            wr8(rd32(a + ActorField::kBrain) + BrainField::kTargetsPlayer, candidate == player ? 1 : 0);
        }
    } else {
        g_ecx = rd32(a + ActorField::kBrain);
        vavodo_call_args(sub_000539F0, 0x00056E43, {0, 0, 0, 0});
    }
    vavodo_ret(4);
}
