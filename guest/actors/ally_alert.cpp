// Two group behaviours of brain-bearing characters: the ally alert calls
// the characters of the owner's type within a radius onto the owner's
// target, and the flank pass sends the first two attackers of each order
// target to the two flank points beside it.
#include <array>
#include <cmath>

#include "guest/actors/actor_layout.h"
#include "guest/actors/brain_layout.h"
#include "guest/actors/message_queue.h"
#include "runtime/vavodo.h"

using namespace actors;

namespace {

constexpr uint32_t kDatabase = 0x008D2484;  // the object database's bucket table
constexpr uint32_t kHalfTurn = 0x00171924, kFlankFactor = 0x0018AC34, kAlertAngle = 0x00171930;  // f64 the last
constexpr uint32_t kTakesPartSlot = 0x98, kAcceptsSlot = 0xA0;
constexpr uint32_t kAlertSpread = 0x358, kAlertCosine = 0x364, kOutOfFlanks = 0x464;
constexpr uint32_t kAlertEvent = 8;
constexpr uint32_t kAlertMessage = 5;
constexpr uint32_t kFlankMask = 0xE;  // buckets 1, 2 and 3
constexpr float kFlankDistance = 6.0f, kFarAway = 100.0f;

// The alert's frame below ebp: the iterator (bucket table, object fetched
// last, bucket index, mask) and the alerting brain.
constexpr uint32_t kIterator = 28, kFetched = 24, kBucketIndex = 20, kTypeMask = 16, kAlerting = 4;

uint32_t local(uint32_t below_ebp) {
    return g_ebp - below_ebp;
}

double distance(uint32_t p, uint32_t q) {
    const double dx = static_cast<double>(rdf(p)) - rdf(q), dy = static_cast<double>(rdf(p + 4)) - rdf(q + 4),
                 dz = static_cast<double>(rdf(p + 8)) - rdf(q + 8);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// ecx the alerting brain; (radius): pops 4. Entry 0x00054D20, the loop
// head: esi the candidate, edi the object fetched after it, ebp the frame
// (saved edi and esi below the locals).
static void body_00054C50(int at) {
    vavodo_frame f = {{VAVODO_SAVE_EDI, VAVODO_SAVE_ESI, VAVODO_SAVE_END, VAVODO_SAVE_END}, 28, 0, 0, 0, 0};
    switch (at) {
    case 0: break;
    case 1: vavodo_frame_adopt(&f); goto loop_head;
    }
    vavodo_frame_enter(&f);
    wr32(local(kAlerting), g_ecx);
    {
        const uint32_t owner = rd32(g_ecx + brain::kOwner);
        vavodo_vcall(owner, kTakesPartSlot, 0x00054C51);
        if (static_cast<int32_t>(g_eax) <= 0) goto leave;
        g_ecx = kMessageQueue;
        vavodo_call_args(sub_000C7030, 0x00054C52, {kAlertMessage, owner, owner, 0});
        if (!rd32(rd32(local(kAlerting)) + brain::kTarget)) goto leave;
        wrf(owner + kAlertSpread, 3.1415f);
        wrf(owner + kAlertCosine, vavodo_f32(std::cos(rdd(kAlertAngle))));
        wr32(local(kIterator), rd32(kDatabase));
        g_ecx = local(kIterator);
        vavodo_call_args(sub_00019970, 0x00054C53, {1u << (rd32(owner + game_object::kKindCode) & 31)});
        g_esi = rd32(local(kFetched));
        if (!g_esi) goto leave;
        g_ecx = rd32(local(kIterator));
        vavodo_call_args(sub_000196D0, 0x00054C54, {g_esi, rd32(local(kTypeMask)), local(kBucketIndex)});
        g_edi = g_eax;
        wr32(local(kFetched), g_edi);
    }
loop_head:
    VAVODO_LABEL(0x00054D20);
    {
        const uint32_t b = rd32(local(kAlerting)), owner = rd32(b + brain::kOwner);
        if (distance(g_esi + game_object::kPosition, owner + game_object::kPosition) < rdf(g_ebp + 8)) {
            const uint32_t c = rd32(g_esi + brain::kInActor);
            if (!(rd32(c + brain::kFlags) & brain::kNoApproach)) {
                vavodo_vcall(g_esi, kAcceptsSlot, 0x00054C55);
                if ((g_eax & 0xFF) && (rd32(g_esi + game_object::kFlags) & game_object::flag::kActiveAndTriggerable) ==
                                          game_object::flag::kActiveAndTriggerable) {
                    g_ecx = c + brain::kFlagMask;
                    vavodo_call_args(sub_00055C70, 0x00054C56, {kAlertEvent});
                    const uint32_t target = rd32(b + brain::kTarget);
                    for (uint32_t i = 0; i < 16; i += 4)
                        wr32(c + brain::kFacePoint + i, rd32(target + game_object::kPosition + i));
                    wr32(c + brain::kApproach, target);
                }
            }
        }
    }
    if (g_edi) {
        g_esi = g_edi;
        g_ecx = rd32(local(kIterator));
        vavodo_call_args(sub_000196D0, 0x00054C57, {g_esi, rd32(local(kTypeMask)), local(kBucketIndex)});
        g_edi = g_eax;
        wr32(local(kFetched), g_edi);
        goto loop_head;
    }
leave:
    vavodo_frame_leave(&f, 4);
}

void sub_00054C50() {
    body_00054C50(0);
}

void sub_00054D20() {
    body_00054C50(1);
}

namespace {

// The flank table of one pass.
constexpr uint32_t kTargets = 6, kAttackers = 15;
struct FlankEntry {
    uint32_t target = 0, count = 0;
    std::array<uint32_t, kAttackers> attackers{};
};

// Side of each of the first two attackers: 0 for P0, 1 for P1.
std::array<uint32_t, 2> flank_sides(uint32_t count, const float (&d0)[2], const float (&d1)[2]) {
    if (count == 1) return {d0[0] < d1[0] ? 0u : 1u, 0};
    if (d0[0] < d0[1]) {
        if (d1[0] < d1[1]) return d0[0] < d1[0] ? std::array<uint32_t, 2>{0, 1} : std::array<uint32_t, 2>{1, 0};
        return {0, 1};
    }
    if (d1[0] > d1[1] && !(d0[1] < d1[1])) return {0, 1};
    return {1, 0};
}

}  // namespace

// The flank pass (no arguments; ecx not read).
void sub_00054E70_gen() {
    const uint32_t esi = g_esi, edi = g_edi;
    std::array<FlankEntry, kTargets> table{};
    uint32_t targets = 0;
    bool full = false;
    const uint32_t mark = g_esp;
    const uint32_t it = vavodo_locals(16, 4), points = vavodo_locals(32, 16);
    wr32(it, rd32(kDatabase));
    g_ecx = it;
    vavodo_call_args(sub_00019970, 0x00054E71, {kFlankMask});
    for (uint32_t o = rd32(it + 4); o;) {
        if ((rd32(o + game_object::kFlags) & game_object::flag::kActiveAndTriggerable) ==
            game_object::flag::kActiveAndTriggerable) {
            vavodo_vcall(o, kTakesPartSlot, 0x00054E72);
            const uint32_t t = static_cast<int32_t>(g_eax) > 0 && !rd8(o + kOutOfFlanks)
                                   ? rd32(rd32(o + brain::kInActor) + brain::kOrderTarget)
                                   : 0;
            if (t && (rd32(t + game_object::kClassFlags) & game_object::class_flag::kCharacter)) {
                uint32_t e = 0;
                while (e < targets && table[e].target != t) e++;
                if (e == targets && targets < kTargets) table[targets++].target = t;
                if (e < targets && table[e].count < kAttackers) {
                    table[e].attackers[table[e].count++] = o;
                } else {
                    full = true;
                }
            }
        }
        g_ecx = rd32(it);
        vavodo_call_args(sub_000196D0, 0x00054E73, {o, rd32(it + 12), it + 8});
        o = g_eax;
        wr32(it + 4, o);
    }
    // More targets or attackers than the table holds would be written past
    // it: those keep their orders.
    if (full) VAVODO_LOG_ONCE("[ACTOR] flank table full\n");

    const double turn = static_cast<double>(rdf(kHalfTurn)) * rdf(kFlankFactor);
    for (uint32_t e = 0; e < targets; e++) {
        const FlankEntry& entry = table[e];
        const uint32_t t = entry.target;
        const double heading = rdf(t + game_object::kHeading);
        for (uint32_t side = 0; side < 2; side++) {
            g_esi = points + 16 * side;
            g_edi = t + game_object::kPosition;
            const float h = vavodo_f32(side == 0 ? heading + turn : heading - turn);
            vavodo_call_cdecl(sub_000B6090, 0x00054E74 + side, {vavodo_bits(kFlankDistance), vavodo_bits(h)});
        }
        float d0[2] = {kFarAway, kFarAway}, d1[2] = {kFarAway, kFarAway};
        for (uint32_t k = 0; k < 2 && k < entry.count; k++) {
            const uint32_t p = entry.attackers[k] + game_object::kPosition;
            d0[k] = vavodo_f32(distance(p, points));
            d1[k] = vavodo_f32(distance(p, points + 16));
        }
        const std::array<uint32_t, 2> sides = flank_sides(entry.count, d0, d1);
        for (uint32_t k = 0; k < 2 && k < entry.count; k++)
            wr32(rd32(entry.attackers[k] + brain::kInActor) + brain::kOrderSlot, sides[k]);
    }
    vavodo_locals_release(mark);
    g_esi = esi;
    g_edi = edi;
    vavodo_ret();
}
