// The pickup's rule (is its kind of use to the current player now), its
// message handler (a touch collects a shown pickup) and the show or hide
// that also shows or hides its running glow.
#include "guest/script/case_rank.h"
#include "guest/weapons/effect_object.h"
#include "guest/weapons/entity.h"
#include "guest/weapons/pickup.h"

#include "runtime/vavodo.h"

using namespace pickup;

namespace {
const uint32_t kPlayer = 0x0043B15C;
const uint32_t kRuleBytes = 0x0008FC4C;      // one case index per kind
const uint32_t kRuleTable = 0x0008FC30;      // case addresses
const uint32_t kRuleCode = 0x0008FB60;       // the rule's code, up to its table
const uint32_t kRuleCases = 7;
const int32_t kExperienceCap = 100000;
const uint32_t kMessageTouched = 13;
const uint32_t kSlotShow = 0x3C;             // one word; pops 4

// Cases in the order the rule holds them.
enum Rule { kHealthNotFull, kExperienceNotFull, kHealthOrExperience, kAmmoNotFull, kRandomDrop, kAlways, kNever };

// The hero's experience, integer part of +0x90 plus +0x64, below the cap.
bool experience_not_full(uint32_t record, uint32_t ra) {
    vavodo_fpush(rdf(record + 0x90));
    vavodo_call(sub_000FF7BC, ra);
    const int32_t x = static_cast<int32_t>(g_eax + rd32(record + 0x64));
    return x != kExperienceCap;
}

uint32_t slot_answer(uint32_t player, uint32_t slot, uint32_t ra) {
    vavodo_vcall(player, slot, ra);
    return g_eax;
}
}  // namespace

// ecx pickup: al 1 when its kind is of use to the player now; pops 0.
void sub_0008FB60_gen() {
    const uint32_t p = g_ecx;
    vavodo_call(sub_00098EE0, 0x0008FB61);
    const uint32_t record = g_eax, player = rd32(kPlayer), kind = rd32(p + kKind);
    if (kind >= kKinds) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t word = rd32(kRuleTable + 4 * rd8(kRuleBytes + kind));
    const int32_t rule = script::case_rank(kRuleTable, kRuleCases, word, kRuleCode, kRuleTable, kRuleCases);
    bool wanted = false;
    switch (rule) {
    case kHealthNotFull: {
        const uint32_t max = slot_answer(player, game_object::slot::kMaxHealth, 0x0008FB62);
        wanted = max != slot_answer(player, game_object::slot::kHealth, 0x0008FB63);
        break;
    }
    case kExperienceNotFull:
        wanted = experience_not_full(record, 0x0008FB64);
        break;
    case kHealthOrExperience: {
        const uint32_t health = slot_answer(player, game_object::slot::kHealth, 0x0008FB65);
        wanted = health != slot_answer(player, game_object::slot::kMaxHealth, 0x0008FB66) ||
                 experience_not_full(record, 0x0008FB67);
        break;
    }
    case kAmmoNotFull:
        wanted = rd16(player + entity::kAmmo) != rd16(player + entity::kMaxAmmo);
        break;
    case kRandomDrop: {
        g_ecx = record;
        vavodo_call_args(sub_0009D4C0, 0x0008FB68, {kind});
        const int32_t r = static_cast<int32_t>(g_eax);
        wanted = r != -1 && r != entity::kNoDrop;
        break;
    }
    case kAlways:
        wanted = true;
        break;
    case kNever:
        break;
    default:
        g_ecx = p;
        vavodo_ijump(word);
        return;
    }
    g_eax = wanted ? 1 : 0;
    vavodo_ret();
}

// ecx pickup; (type, message): a touch (13) collects a shown pickup; then
// the Entity handler; eax its answer; pops 8.
void sub_0008FC60_gen() {
    const uint32_t p = g_ecx, type = vavodo_arg(0), message = vavodo_arg(1);
    if ((rd32(p + kFlags) & flag::kShown) != 0 && (type & 0xFFFF) == kMessageTouched) {
        g_ecx = p;
        vavodo_call(sub_0008F960, 0x0008FC61);
    }
    g_ecx = p;
    vavodo_call_args(sub_0008C4A0, 0x0008FC62, {type, message});
    vavodo_ret(8);
}

// ecx pickup; (show): drawn as bit 0 says, and so its glow's effect object;
// eax the object's answer, 0 without one; pops 4.
void sub_0008FC90() {
    const uint32_t p = g_ecx, show = vavodo_arg(0);
    const uint32_t flags = rd32(p + game_object::kFlags) & ~game_object::flag::kDrawn;
    wr32(p + game_object::kFlags, flags | ((show & 1) != 0 ? game_object::flag::kDrawn : 0));
    const uint32_t handle = rd32(p + kGlowHandle);
    uint32_t n = rd32(effect_object::kRunning + effect_object::kListHead);
    for (uint32_t walked = 0; n != 0 && walked < effect_object::kWalkLimit; walked++, n = rd32(n + effect_object::node::kNext)) {
        if (rd32(n + effect_object::node::kHandle) != handle) continue;
        const uint32_t object = rd32(n + effect_object::node::kObject);
        if (object == 0) break;
        vavodo_vcall_args(object, kSlotShow, 0x0008FC91, {show});
        vavodo_ret(4);
        return;
    }
    g_eax = 0;
    vavodo_ret(4);
}
