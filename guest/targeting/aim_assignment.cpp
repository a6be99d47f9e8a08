// Aim assignment: every aimer hands its best candidates to the pair
// records, each candidate's attackers are committed, every brain gets its
// four best candidates, aimers whose type asks for it pick their own aim
// target, and each brain's target is updated.
#include "guest/targeting/aim_directions.h"

using namespace targeting;
using namespace aim;

namespace {

constexpr uint32_t kNotAimer = 0x40000;  // in actor +0x49C
constexpr uint32_t kPicksOwnTarget = 0x11F;  // byte of the actor-type record
constexpr uint32_t kTargetSlots = 0x68, kTargetDistances = 0x78, kTargetWords = 0x88, kPickScore = 0xB0;
constexpr uint32_t kUpVector = 0x00418BE4, kUpGuard = 0x00418BF4;
constexpr uint32_t kHandOverLimit = 5;
constexpr uint32_t kNoCandidate = 0xFFFFFFFFu;

uint32_t aimer(uint32_t table, uint32_t i) {
    return rd32(table + AimTable::kAimers + 4 * i);
}
uint32_t used_nodes(uint32_t table, uint32_t i) {
    return rd32(table + AimTable::kEvictions + 4 * i);
}
uint32_t next_node(uint32_t ctx, uint32_t n) {
    const uint8_t next = rd8(n + AimNode::kNext);
    return next == AimNode::kNone ? 0 : node(ctx, next);
}
void rewind(uint32_t ctx) {
    wr32(ctx + AimContext::kCursor, rd32(ctx + AimContext::kHead));
}

}  // namespace

// Hand-over: ecx the table; (aimer index); pops 4; al 1 when a pair record
// took one of the aimer's candidates.
void sub_00058E70() {
    const uint32_t table = g_ecx, i = vavodo_arg(0);
    const uint32_t ctx = context(table, i), a = aimer(table, i), brain = rd32(a + ActorField::kBrain);
    auto answer = [](uint32_t al) {
        vavodo_set_al(al);
        vavodo_ret(4);
    };
    if (static_cast<int32_t>(used_nodes(table, i)) >= static_cast<int32_t>(kHandOverLimit)) return answer(0);
    for (uint32_t n = rd32(ctx + AimContext::kCursor); n != 0; n = rd32(ctx + AimContext::kCursor)) {
        g_ecx = brain;
        vavodo_call(sub_00053BB0, 0x00058E71);
        float g = vavodo_f32(vavodo_fpop());
        if (a == rd32(kPlayer) || (brain != 0 && rd8(brain + BrainField::kFree) != 0)) g = 0.0f;
        const uint32_t k = rd32(n + AimNode::kCandidate);
        if (k == kNoCandidate || rdf(n + AimNode::kScore) < rdf(kZero)) return answer(0);
        g_ecx = table;
        vavodo_call_args(sub_00056D30, 0x00058E72,
                         {k, i, rd32(n + AimNode::kScore), rd32(n + AimNode::kDistance), rd32(n + AimNode::kAimWord),
                          vavodo_bits(g)});
        if ((g_eax & 0xFF) != 0) return answer(1);
        wr32(ctx + AimContext::kCursor, next_node(ctx, n));
        if (static_cast<int32_t>(used_nodes(table, i)) > static_cast<int32_t>(kHandOverLimit - 1)) return answer(0);
    }
    answer(0);
}

// Copy into the brain: ecx the table; (aimer index); pops 4. The context's
// first four candidates become the brain's target slots.
void sub_00058F80() {
    const uint32_t table = g_ecx, i = vavodo_arg(0);
    const uint32_t ctx = context(table, i), brain = rd32(aimer(table, i) + ActorField::kBrain);
    rewind(ctx);
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t n = rd32(ctx + AimContext::kCursor), index = rd32(n + AimNode::kCandidate);
        if (index == kNoCandidate) {
            wr32(brain + kTargetSlots + 4 * k, 0);
        } else {
            wr32(brain + kTargetSlots + 4 * k, rd32(table + AimTable::kCandidates + 4 * index));
            wr32(brain + kTargetDistances + 4 * k, rd32(n + AimNode::kDistance));
            wr32(brain + kTargetWords + 4 * k, rd32(n + AimNode::kAimWord));
        }
        wr32(ctx + AimContext::kCursor, next_node(ctx, n));
    }
    vavodo_ret(4);
}

// Aim-target pick: ecx the table; (picking actor); pops 4. The aimers are
// scored as the actor's candidates; a strictly better score than the
// brain's current pick makes that aimer its target.
void sub_0005A150_gen() {
    const uint32_t table = g_ecx, d = vavodo_arg(0), brain = rd32(d + ActorField::kBrain);
    const uint32_t mark = g_esp;
    const uint32_t facing = vavodo_locals(16, 4), view = vavodo_locals(16, 4), dist = vavodo_locals(4, 4),
                   word = vavodo_locals(4, 4);
    aimer_words(table, d, facing);
    static_up(kUpVector, kUpGuard);
    store_direction(view, view_heading());
    if (d == rd32(kPlayer)) wrf(kNearestDistance, kFarAway);
    for (uint32_t i = 0; i < rd32(table + AimTable::kAimerCount); i++) {
        const uint32_t candidate = aimer(table, i);
        g_ecx = table;
        vavodo_call_args(sub_000599C0, 0x0005A151, {d, candidate, dist, word, facing, view});
        const double score = vavodo_fpop();
        if (rd32(word) != 0 && score > rdf(brain + kPickScore)) {
            g_ecx = brain;
            vavodo_call_args(sub_000539F0, 0x0005A152,
                             {candidate, rd32(dist), rd32(word), vavodo_bits(vavodo_f32(score))});
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

void sub_0005A145() {
    vavodo_jump(sub_0005A150);
}

// Aim assignment: ecx the table; (mode value for the commit); pops 4.
void sub_0005A330() {
    const uint32_t table = g_ecx, m = vavodo_arg(0);
    g_ecx = table;
    vavodo_call(sub_000561D0, 0x0005A331);
    for (uint32_t i = 0; i < rd32(table + AimTable::kAimerCount); i++) {
        if (rd32(aimer(table, i) + ActorField::kFlags49C) & kNotAimer) continue;
        rewind(context(table, i));
        g_ecx = table;
        vavodo_call_args(sub_00058E70, 0x0005A332, {i});
    }
    for (uint32_t j = 0; j < rd32(table + AimTable::kCandidateCount); j++) {
        g_ecx = table;
        vavodo_call_args(sub_00057350, 0x0005A333, {j, m});
    }
    for (uint32_t i = 0; i < rd32(table + AimTable::kAimerCount); i++) {
        const uint32_t a = aimer(table, i);
        if (rd32(a + ActorField::kFlags49C) & kNotAimer) continue;
        if (rd8(table + AimTable::kAimerBytes + i) == 0) {
            g_ecx = table;
            vavodo_call_args(sub_00056E40, 0x0005A334, {i});
        }
        g_ecx = table;
        vavodo_call_args(sub_00058F80, 0x0005A335, {i});
        vavodo_call_cdecl(sub_0006CAB0, 0x0005A336, {rd32(a + ActorField::kType)});
        if (g_eax != 0 && rd8(g_eax + kPicksOwnTarget) != 0) {
            g_ecx = table;
            vavodo_call_args(sub_0005A150, 0x0005A337, {a});
        }
        const uint32_t brain = rd32(a + ActorField::kBrain);
        g_ecx = brain;
        g_eax = a;
        vavodo_call(sub_00053A30, 0x0005A338);
        wr8(brain + BrainField::kTargetsPlayer, rd32(brain + BrainField::kNewTarget) == rd32(kPlayer) ? 1 : 0);
    }
    vavodo_ret(4);
}
