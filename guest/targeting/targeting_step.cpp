// The per-frame targeting step and the aim-list build: the engagement
// lists, then this frame's aimers and candidates paired in the aim table
// (alternating two pairings), then the attack slots. And the flag test of
// an engaged, targetable actor.
#include "guest/targeting/aim_table.h"
#include "guest/targeting/targeting_state.h"

using namespace targeting;
using namespace aim;

namespace {

constexpr uint32_t kCloseWeight = 0x0019CA28, kCloseBonus = 0x0019CA2C;
constexpr uint32_t kPairingAWeights = 0x3F933333;  // 1.15
constexpr uint32_t kPairingBWeight = 0x3FACCCCD, kPairingBBonus = 0x3F866666;  // 1.35, 1.05

// Appends list k to a buffer holding `n` of `capacity`; the count offered
// grows by the whole list, the copy stops at the capacity.
void append_list(uint32_t buffer, uint32_t capacity, uint32_t& n, uint32_t& offered, uint32_t list, uint32_t count) {
    const int32_t c = static_cast<int32_t>(count);
    if (c <= 0) return;
    offered += static_cast<uint32_t>(c);
    const uint32_t room = capacity - n, taken = static_cast<uint32_t>(c) < room ? static_cast<uint32_t>(c) : room;
    guest_copy_words(buffer + 4 * n, list, taken);
    n += taken;
}

}  // namespace

// Aim-list build: no arguments, no result.
void sub_0005A920_gen() {
    const uint32_t table = kAimTable;
    g_ecx = table;
    vavodo_call(sub_000560D0, 0x0005A921);
    const uint32_t mark = g_esp;
    const uint32_t aimers = vavodo_locals(4 * (AimTable::kAimerCapacity + AimTable::kCandidateCapacity), 8);
    const uint32_t candidates = aimers + 4 * AimTable::kAimerCapacity;
    uint32_t na = 1, offered_a = 1, nb = 0, offered_b = 0;
    wr32(aimers, rd32(kPlayer));
    append_list(aimers, AimTable::kAimerCapacity, na, offered_a, kEngagementLists[0], rd32(kEngagementCounts[0]));
    append_list(aimers, AimTable::kAimerCapacity, na, offered_a, kEngagementLists[1], rd32(kEngagementCounts[1]));
    append_list(candidates, AimTable::kCandidateCapacity, nb, offered_b, kEngagementLists[2],
                rd32(kEngagementCounts[2]));
    append_list(candidates, AimTable::kCandidateCapacity, nb, offered_b, kEngagementLists[3],
                rd32(kEngagementCounts[3]));
    uint32_t list_aimers = aimers, list_na = na;
    if (rd8(kBuildAlternation) == 0) {
        wr32(kCloseWeight, kPairingAWeights);
        wr32(kCloseBonus, kPairingAWeights);
    } else {
        nb = 0;
        offered_b = 0;
        append_list(candidates, AimTable::kCandidateCapacity, nb, offered_b, aimers, na);
        append_list(candidates, AimTable::kCandidateCapacity, nb, offered_b, kEngagementLists[3],
                    rd32(kEngagementCounts[3]));
        offered_b += offered_a - na;  // the player's aimers the aimer buffer had no room for
        wr32(kCloseWeight, kPairingBWeight);
        wr32(kCloseBonus, kPairingBBonus);
        list_aimers = kEngagementLists[2];
        list_na = rd32(kEngagementCounts[2]);
        offered_a = list_na;  // list 2 itself: nothing dropped
    }
    if (offered_a > list_na || offered_b > nb)
        VAVODO_LOG_ONCE("[AIM] aim-list build: %d aimers, %d candidates offered; kept 64/128\n",
                        static_cast<int>(offered_a), static_cast<int>(offered_b));
    g_ecx = table;
    vavodo_call_args(sub_00057A70, 0x0005A922, {list_aimers, candidates, list_na, nb});
    for (uint32_t i = 0; i < rd32(table + AimTable::kAimerCount); i++) {
        g_ecx = table;
        vavodo_call_args(sub_00059EE0, 0x0005A923, {i});
    }
    g_ecx = table;
    vavodo_call_args(sub_0005A330, 0x0005A924, {1});
    wr8(kBuildAlternation, rd8(kBuildAlternation) == 0 ? 1 : 0);
    vavodo_locals_release(mark);
    vavodo_ret();
}

// Targeting step: no arguments; ends in the attack-slot step, whose return
// is the caller's.
void sub_0005AAC0() {
    vavodo_call(sub_0005A450, 0x0005AAC1);
    vavodo_call(sub_0005A920, 0x0005AAC2);
    vavodo_jump(sub_00059140);
}

// Flag test: ecx an actor; al 1 when its flags +0x110 hold all of 0x5100,
// the upper bits of eax those of the flags word.
void sub_0005AAD0() {
    const uint32_t flags = rd32(g_ecx + 0x110);
    g_eax = (flags & ~0xFFu) | ((flags & 0x5100) == 0x5100 ? 1 : 0);
    vavodo_ret();
}
