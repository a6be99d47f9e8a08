// Starting an effect by id: the first entry of the loaded bank's effect
// table with the id begins on the group, and each used slot's emitter is set
// up from its emitter entry.
#include <cstdint>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"

using namespace fx;

namespace {

// The definition of the first entry with the id, 0 when none has it.
uint32_t find_definition(uint32_t bank, uint32_t id) {
    const int32_t count = static_cast<int32_t>(rd32(bank + EffectBank::kEffectCount));
    const uint32_t table = bank + rd32(bank + EffectBank::kEffectTable);
    for (int32_t i = 0; i < count; i++) {
        const uint32_t entry = table + EffectTableEntry::kBytes * static_cast<uint32_t>(i);
        if (rd32(entry + EffectTableEntry::kId) == id) return rd32(entry + EffectTableEntry::kDefinition);
    }
    return 0;
}

bool start(uint32_t group, uint32_t id) {
    const uint32_t bank = rd32(g_fx_bank);
    if (group == 0 || bank == 0 || rd8(g_fx_enabled) == 0) return false;
    const uint32_t definition = find_definition(bank, id);
    if (definition == 0) return false;
    g_ecx = group;
    vavodo_call_args(sub_0003B720, 0x00036C51, {definition});
    for (uint32_t s = 0; s < EffectDefinition::kSlotCount; s++) {
        const uint32_t entry = rd32(EffectDefinition::slot(definition, s));
        if (entry == 0) continue;
        g_ecx = group;
        vavodo_call_args(sub_0003B9B0, 0x00036C52, {s});
        const uint32_t emitter = g_eax;
        // A group whose allocation failed part-way holds 0 there.
        if (emitter == 0) {
            VAVODO_LOG_ONCE("[FX] effect group %08X has no emitter in slot %u\n", group, s);
            continue;
        }
        g_ecx = group;
        vavodo_call_args(sub_0003B9C0, 0x00036C53,
                         {s, emitter, rd32(entry + EmitterEntry::kParams), rd32(entry + EmitterEntry::kSpawnRecord),
                          rd32(entry + EmitterEntry::kUpdate1Record), rd32(entry + EmitterEntry::kUpdate2Record),
                          rd32(entry + EmitterEntry::kParticleRecord)});
    }
    return true;
}

}  // namespace

// (group, id): al 1 started, 0 nothing done.
void sub_00036C50() {
    const uint32_t group = vavodo_arg(0), id = vavodo_arg(1);
    vavodo_set_al(start(group, id) ? 1 : 0);
    vavodo_ret();
}
