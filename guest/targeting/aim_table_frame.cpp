// The aim table's frame reset (aimers that may aim, the candidates, empty
// pair records, each aimer's steering smoothed), the context reset and the
// context's tail-recycling insert.
#include "guest/targeting/actor_fields.h"
#include "guest/targeting/aim_table.h"

using namespace aim;
using targeting::ActorField;
using targeting::BrainField;

namespace {

constexpr uint32_t kKeep = 0x001706A8, kTake = 0x001706A4;  // smoothing factors
constexpr uint32_t kOwnerStaysOut = 0x355;                  // byte of the brain's owner
constexpr uint32_t kNeverAims = 0x40000, kNoAimOrder = 0x60000;

// The brain's target moves on and its steering is smoothed.
void step_brain(uint32_t brain) {
    wr32(brain + BrainField::kCurrentTarget, rd32(brain + BrainField::kNewTarget));
    wr32(brain + BrainField::kNewTarget, 0);
    const double keep = rdf(kKeep), take = rdf(kTake);
    for (uint32_t c = 0; c < 16; c += 4) {
        const uint32_t sum = brain + BrainField::kSteeringSum + c, smooth = brain + BrainField::kSteering + c;
        wrf(smooth, vavodo_f32(take * rdf(sum) + keep * rdf(smooth)));
    }
    wr32(brain + BrainField::kSteeringSum, 0);
    wr32(brain + BrainField::kSteeringSum + 4, 0);
    wr32(brain + BrainField::kSteeringSum + 8, 0);
    wr32(brain + BrainField::kSteeringSum + 12, 0x3F800000u);  // 1.0
}

}  // namespace

// Frame reset: ecx the table; (aimers, candidates, aimer count, candidate
// count); pops 16. The aim-list build can offer more aimers and candidates
// than the table holds: the first 64 aimers added and 128 candidates are
// kept, in their order.
void sub_00057A70() {
    const uint32_t table = g_ecx;
    const uint32_t aimers = vavodo_arg(0), candidates = vavodo_arg(1);
    const int32_t offered_aimers = static_cast<int32_t>(vavodo_arg(2));
    const int32_t offered_candidates = static_cast<int32_t>(vavodo_arg(3));
    const int32_t kept_candidates = offered_candidates > static_cast<int32_t>(AimTable::kCandidateCapacity)
                                        ? static_cast<int32_t>(AimTable::kCandidateCapacity)
                                        : offered_candidates;
    bool dropped = kept_candidates != offered_candidates;
    wr32(table + AimTable::kCandidateCount, static_cast<uint32_t>(kept_candidates));
    wr32(table + AimTable::kAimerCount, 0);
    uint32_t count = 0;
    for (int32_t n = 0; n < offered_aimers; n++) {
        const uint32_t a = rd32(aimers + 4 * static_cast<uint32_t>(n));
        const uint32_t brain = rd32(a + ActorField::kBrain);
        if (rd8(rd32(brain + BrainField::kOwner) + kOwnerStaysOut) != 0 || (rd32(a + ActorField::kFlags49C) & kNeverAims))
            continue;
        step_brain(brain);
        if (rd32(brain + BrainField::kFlags) & kNoAimOrder) {
            g_ecx = brain;
            vavodo_call_args(sub_00054410, 0x00057A71, {0, 0, 0, 0});
            continue;
        }
        if (count == AimTable::kAimerCapacity) {
            dropped = true;
            continue;
        }
        wr32(table + AimTable::kAimers + 4 * count, a);
        wr8(table + AimTable::kAimerBytes + count, 0);
        wr32(table + AimTable::kEvictions + 4 * count, 0);
        wr32(table + AimTable::kAimerCount, ++count);
    }
    if (dropped)
        VAVODO_LOG_ONCE("[AIM] frame offers %d aimers and %d candidates; kept 64/128\n", offered_aimers,
                        offered_candidates);
    for (int32_t k = 0; k < kept_candidates; k++)
        wr32(table + AimTable::kCandidates + 4 * static_cast<uint32_t>(k),
             rd32(candidates + 4 * static_cast<uint32_t>(k)));
    for (uint32_t k = 0; k < AimTable::kPairRecordCount; k++) {
        for (uint32_t n = 0; n < PairSlot::kPerRecord; n++) {
            wr32(slot(table, k, n) + PairSlot::kScore, 0xBF800000u);  // -1.0
            wr32(slot(table, k, n) + PairSlot::kAimer, 0xFFFFFFFFu);
            wr32(slot(table, k, n) + PairSlot::kWeight, 0);
        }
    }
    vavodo_ret(16);
}

// Context reset: ecx the context; its five nodes in order with empty
// payloads; head and cursor node 0, tail node 4.
void sub_000579A0() {
    const uint32_t c = g_ecx;
    for (uint32_t k = 0; k < AimContext::kNodeCount; k++) {
        const uint32_t n = node(c, k);
        wr32(n + AimNode::kScore, 0);
        wr32(n + AimNode::kCandidate, 0xFFFFFFFFu);
        wr32(n + AimNode::kDistance, 0xBF800000u);  // -1.0
        wr32(n + AimNode::kAimWord, 0);
        wr32(n + 16, 0);
        wr8(n + AimNode::kNext, k + 1 < AimContext::kNodeCount ? static_cast<uint8_t>(k + 1) : AimNode::kNone);
        wr8(n + AimNode::kPrevious, k > 0 ? static_cast<uint8_t>(k - 1) : AimNode::kNone);
        wr8(n + AimNode::kIndex, static_cast<uint8_t>(k));
    }
    wr32(c + AimContext::kHead, node(c, 0));
    wr32(c + AimContext::kTail, node(c, AimContext::kNodeCount - 1));
    wr32(c + AimContext::kCursor, node(c, 0));
    wr32(c + AimContext::kWorstScore, rd32(node(c, AimContext::kNodeCount - 1) + AimNode::kScore));
    vavodo_ret();
}

// Insert before a node: ecx the context; (node, payload); pops 8; eax the
// node that holds the payload: the tail, moved in front of the node.
void sub_00057910() {
    const uint32_t c = g_ecx, before = vavodo_arg(0), payload = vavodo_arg(1);
    const uint32_t tail = rd32(c + AimContext::kTail);
    if (before != tail) {
        const uint8_t up = rd8(tail + AimNode::kPrevious);
        const uint32_t new_tail = up == AimNode::kNone ? 0 : node(c, up);
        wr32(c + AimContext::kTail, new_tail);
        wr8(new_tail + AimNode::kNext, AimNode::kNone);
        const uint8_t own = rd8(tail + AimNode::kIndex), previous = rd8(before + AimNode::kPrevious);
        wr8(tail + AimNode::kNext, rd8(before + AimNode::kIndex));
        wr8(tail + AimNode::kPrevious, previous);
        if (previous != AimNode::kNone) wr8(node(c, previous) + AimNode::kNext, own);
        wr8(before + AimNode::kPrevious, own);
    }
    for (uint32_t b = 0; b < AimNode::kPayloadBytes; b += 4) wr32(tail + b, rd32(payload + b));
    if (before != tail && rd32(c + AimContext::kHead) == before) wr32(c + AimContext::kHead, tail);
    g_eax = tail;
    vavodo_ret(8);
}
