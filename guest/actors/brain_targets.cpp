// The brain's target, order and engagement operations: the delay request,
// the orders and the target change check that raises the target events, the
// set and clear of the target, the aim target, the engagement cap, the hero
// events, the order target with its kind-6 watch and the attacker count.
#include "guest/actors/brain_layout.h"

#include "guest/actors/actor_layout.h"
#include "guest/actors/factor_list.h"
#include "runtime/vavodo.h"

namespace {

using namespace actors;

constexpr uint32_t kDatabase = 0x008D2484;  // the object database's bucket table

void raise_event(uint32_t b, uint32_t event, uint32_t return_address) {
    g_ecx = b + brain::kFlagMask;
    vavodo_call_args(sub_00055C70, return_address, {event});
}

// The order's five stores (target, range, parameter, float parameter).
void store_order(uint32_t b) {
    wr32(b + brain::kTarget, vavodo_arg(0));
    wr32(b + brain::kOrderRange, vavodo_arg(1));
    wr32(b + brain::kApproach, 0);
    wr32(b + brain::kOrderParameter, vavodo_arg(2));
    wr32(b + brain::kOrderParameterFloat, vavodo_arg(3));
}

}  // namespace

// Delay request: +0x23C on, the re-evaluation delay -1.0.
void sub_000539D0() {
    wr8(g_ecx + brain::kDelayB, 1);
    wrf(g_ecx + brain::kDelay, -1.0f);
    vavodo_ret();
}

// Order (target, range, parameter, float parameter); the acknowledged
// target is left.
void sub_000539F0_gen() {
    store_order(g_ecx);
    vavodo_ret(16);
}

// Four bytes before the order that run it.
void sub_000539EC() {
    vavodo_jump(sub_000539F0);
}

// Order and the change check.
void sub_00054410_gen() {
    const uint32_t b = g_ecx;
    store_order(b);
    g_ecx = b;
    vavodo_call(sub_00053A30, 0x00054411);
    vavodo_ret(16);
}

// Target change check: while the target differs from the acknowledged one,
// the delay requests become a 5.0 delay, events 58 (and 21 for no target)
// are raised and the reference vector is copied; the counter always counts.
void sub_00053A30() {
    const uint32_t b = g_ecx;
    if (rd32(b + brain::kAckTarget) != rd32(b + brain::kTarget)) {
        if (rd8(b + brain::kDelayB)) wrf(b + brain::kDelay, 5.0f);
        if (rd8(b + brain::kDelayA)) wrf(b + brain::kDelay, 5.0f);
        wr8(b + brain::kDelayA, 0);
        wr8(b + brain::kDelayB, 0);
        wr32(b + brain::kChecks, 0);
        raise_event(b, brain::kTargetChanged, 0x00053A31);
        if (rd32(b + brain::kTarget) == 0) raise_event(b, brain::kTargetLost, 0x00053A32);
        for (uint32_t i = 0; i < 16; i += 4) wr32(b + brain::kReferenceCopy + i, rd32(b + brain::kReference + i));
        wr8(b + brain::kMessageCount, 0);
    }
    wr32(b + brain::kChecks, rd32(b + brain::kChecks) + 1);
    vavodo_ret();
}

// Set target (target): target and acknowledged target; eax the target.
void sub_00053AE0_gen() {
    g_eax = vavodo_arg(0);
    wr32(g_ecx + brain::kTarget, g_eax);
    wr32(g_ecx + brain::kAckTarget, g_eax);
    vavodo_ret(4);
}

// Clear target: eax 0.
void sub_00053B30_gen() {
    wr32(g_ecx + brain::kTarget, 0);
    wr32(g_ecx + brain::kAckTarget, 0);
    g_eax = 0;
    vavodo_ret();
}

// The aim target: the active list's first object in rank mode, else the
// acknowledged target.
void sub_00053B00() {
    const uint32_t b = g_ecx, list = active_factor_list(b, rd8(b + brain::kActiveList));
    g_eax = rd8(list + factor_list::kMode) ? rd32(factor_list::entry(list, 0) + factor_entry::kObject)
                                           : rd32(b + brain::kAckTarget);
    vavodo_ret();
}

// al = the out-of-reach byte.
void sub_00053BA0() {
    vavodo_set_al(rd8(g_ecx + brain::kOutOfReach));
    vavodo_ret();
}

// st0 the owner's reach; eax the owner.
void sub_00053BB0() {
    g_eax = rd32(g_ecx + brain::kOwner);
    vavodo_fpush(rdf(g_eax + brain::kOwnerReach));
    vavodo_ret();
}

// The engagement cap: the owner's limit, or the engagement value truncated
// plus one when the limit lies above it.
void sub_00053B40() {
    const uint32_t b = g_ecx;
    const int32_t limit = static_cast<int32_t>(rd32(rd32(b + brain::kOwner) + brain::kOwnerLimit));
    const float value = rdf(b + brain::kEngagement);
    if (static_cast<double>(limit) > value) {
        const uint32_t saved = g_fp_control_word;
        g_fp_control_word = saved | 0xC00;
        g_eax = static_cast<uint32_t>(vavodo_fist32(value) + 1);
        g_fp_control_word = saved;
    } else {
        g_eax = static_cast<uint32_t>(limit);
    }
    vavodo_ret();
}

// Hero events 61 and 62 (an unread word): the word becomes the event and
// the raise runs on the flag mask.
void sub_000540F0() {
    vavodo_set_arg(0, brain::kHeroEventA);
    g_ecx += brain::kFlagMask;
    vavodo_jump(sub_00055C70);
}
void sub_00054100() {
    vavodo_set_arg(0, brain::kHeroEventB);
    g_ecx += brain::kFlagMask;
    vavodo_jump(sub_00055C70);
}

// Drop the order target; eax 0.
void sub_00053DE0() {
    const uint32_t b = g_ecx;
    wr32(b + brain::kOrderTarget, 0);
    wr32(rd32(b + brain::kOwner) + brain::kOwnerOrderWord, 0);
    g_eax = 0;
    vavodo_ret();
}

// Set order target (target): stored, watched by a kind-6 message, and a
// brain-bearing target gives the order slot of the attacker count.
void sub_00054C00() {
    const uint32_t b = g_ecx, target = vavodo_arg(0);
    wr32(b + brain::kOrderTarget, target);
    g_ecx = rd32(brain::kKind6Handler);
    vavodo_call_args(sub_000B5E80, 0x00054C01, {b, 0});
    if (target && (rd32(target + game_object::kClassFlags) & game_object::class_flag::kCharacter)) {
        g_ecx = b;
        vavodo_call_args(sub_00054B50, 0x00054C02, {target});
        wr32(b + brain::kOrderSlot, g_eax);
    }
    vavodo_ret(4);
}

// Attacker count (target): the brains of the owner's type ordered against
// the target; 2 for an owner of type 23.
void sub_00054B50() {
    const uint32_t b = g_ecx, target = vavodo_arg(0);
    const uint32_t type = rd32(rd32(b + brain::kOwner) + game_object::kKindCode);
    uint32_t count = 0;
    if (type == brain::kSharedType) {
        count = 2;
    } else {
        const uint32_t mark = g_esp;
        const uint32_t it = vavodo_locals(16, 4);
        wr32(it, rd32(kDatabase));
        g_ecx = it;
        vavodo_call_args(sub_00019970, 0x00054B51, {type});
        for (uint32_t o = rd32(it + 4); o;) {
            if (rd32(rd32(o + brain::kInActor) + brain::kOrderTarget) == target) count++;
            g_ecx = rd32(it);
            vavodo_call_args(sub_000196D0, 0x00054B52, {o, rd32(it + 12), it + 8});
            o = g_eax;
            wr32(it + 4, o);
        }
        vavodo_locals_release(mark);
    }
    g_eax = count;
    vavodo_ret(4);
}
