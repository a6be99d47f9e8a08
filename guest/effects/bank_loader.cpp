// The effect bank loader: the first load's debug values and quad buffer, the
// reset of the counters and the particle pool, then the bank relocated in
// place (effect table, definitions, emitter entries), its handler records
// resolved through the handler factory, its frame keys turned into texture
// indices, its textures and meshes registered, and effects switched on.
#include <cstdint>

#include "guest/app/package_area.h"
#include "guest/effects/bank_check.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"

using namespace fx;

namespace {

constexpr uint32_t kRa = 0x00036740;  // call sites: kRa + 1 + k
constexpr uint32_t kProtection = 0x402;
constexpr uint32_t kDrawSwitchName = 0x1709F0, kLowresSwitchName = 0x1709CC;

// The ten debug values of the first load: address, name (image text).
struct DebugValue {
    uint32_t address, name;
};
constexpr DebugValue kDebugValues[] = {
    {0x2AAD0C, 0x170A50}, {0x2AAD10, 0x170A44}, {0x2AAD14, 0x170A38}, {0x2AAD00, 0x170A28},
    {0x2AAD04, 0x170A44}, {0x2AAD08, 0x170A38}, {0x2AACF0, 0x170A14}, {0x2AACF4, 0x170A08},
    {0x2AACF8, 0x170A44}, {0x2AACFC, 0x170A38},
};

void first_load() {
    wr8(g_fx_first_load, 0);
    uint32_t ra = kRa + 1;
    for (const DebugValue& v : kDebugValues) vavodo_call_cdecl(sub_000E51B0, ra++, {3, v.name, 2, v.address});
    vavodo_call_cdecl(sub_000DFEC0, kRa + 11, {kQuadVertexBytes, g_fx_quad_vb, 1});
    vavodo_call_args(sub_001191B0, kRa + 12, {rd32(g_fx_quad_vb), 0});
    const uint32_t out = g_eax;
    for (uint32_t i = 0; i < kQuadVertexBytes; i += 4) wr32(out + i, rd32(g_fx_quad_vertices + i));
}

// Counters and tuning cleared, no view, effects off; every record free, in
// address order (only the link words are written).
void reset_effect_state() {
    for (uint32_t w = 0; w < kStatWords; w++) {
        wr32(stat_word(w), 0);
        wr32(g_fx_tune + 4 * w, 0);
    }
    wr32(g_fx_view, 0);
    wr8(g_fx_enabled, 0);
    for (uint32_t i = 0; i < kParticleCount; i++)
        wr32(particle(i) + EffectParticle::kLink, i + 1 < kParticleCount ? particle(i + 1) : 0);
    wr32(g_fx_free_particles, g_fx_particles);
}

// Adds the bank to the offset at `field`; returns the address.
uint32_t relocate(uint32_t field, uint32_t bank) {
    const uint32_t a = rd32(field) + bank;
    wr32(field, a);
    return a;
}

// The record's routine from the factory; false when the factory knows no
// routine for its type id.
bool resolve(uint32_t record, uint32_t ra) {
    vavodo_call_cdecl(sub_00036130, ra,
                      {rd16(record + EffectHandlerRecord::kTypeId), rd16(record + EffectHandlerRecord::kVariant)});
    const uint32_t routine = g_eax;
    wr32(record + EffectHandlerRecord::kRoutine, routine);
    return routine != 0;
}

// Each frame key becomes the index of the first texture record with that
// key; a key no record has stays.
void map_frame_keys(uint32_t params, uint32_t block) {
    const uint32_t n = EmitterParams::frame_count(rd32(params + EmitterParams::kFrameFlags));
    for (uint32_t k = 0; k < n; k++) {
        const uint32_t frame = EmitterParams::frame(params, k);
        const uint32_t key = rd32(frame);
        const int32_t count = static_cast<int32_t>(rd32(block + TextureBlock::kCount));
        for (int32_t i = 0; i < count; i++) {
            if (rd32(TextureBlock::record(block, static_cast<uint32_t>(i)) + TextureRecord::kKey) == key) {
                wr32(frame, static_cast<uint32_t>(i));
                break;
            }
        }
    }
}

// One emitter entry at its (already relocated) address.
bool load_emitter_entry(uint32_t entry, uint32_t bank, uint32_t block) {
    const uint32_t params = relocate(entry + EmitterEntry::kParams, bank);
    const uint32_t spawn = relocate(entry + EmitterEntry::kSpawnRecord, bank);
    if (rd32(entry + EmitterEntry::kUpdate1Record) != 0 &&
        !resolve(relocate(entry + EmitterEntry::kUpdate1Record, bank), kRa + 13))
        return false;
    if (rd32(entry + EmitterEntry::kUpdate2Record) != 0 &&
        !resolve(relocate(entry + EmitterEntry::kUpdate2Record, bank), kRa + 14))
        return false;
    const uint32_t particle_record = relocate(entry + EmitterEntry::kParticleRecord, bank);
    if (!resolve(spawn, kRa + 15) || !resolve(particle_record, kRa + 16)) return false;
    map_frame_keys(params, block);
    return true;
}

bool load_effects(uint32_t bank, uint32_t block) {
    const int32_t count = static_cast<int32_t>(rd32(bank + EffectBank::kEffectCount));
    const uint32_t table = bank + rd32(bank + EffectBank::kEffectTable);
    for (int32_t e = 0; e < count; e++) {
        const uint32_t definition =
            relocate(table + EffectTableEntry::kBytes * static_cast<uint32_t>(e) + EffectTableEntry::kDefinition, bank);
        for (uint32_t s = 0; s < EffectDefinition::kSlotCount; s++) {
            const uint32_t slot = EffectDefinition::slot(definition, s);
            if (rd32(slot) == 0) continue;
            if (!load_emitter_entry(relocate(slot, bank), bank, block)) return false;
        }
    }
    return true;
}

// Every texture record registered over the block's data, then the data's
// protection set once over their summed sizes.
void load_textures(uint32_t bank, uint32_t block) {
    const int32_t count = static_cast<int32_t>(rd32(block + TextureBlock::kCount));
    const uint32_t data = bank + rd32(block + TextureBlock::kDataOffset);
    uint32_t sum = 0;
    for (int32_t i = 0; i < count; i++) {
        const uint32_t record = TextureBlock::record(block, static_cast<uint32_t>(i));
        vavodo_call_cdecl(sub_000E2070, kRa + 17, {record});
        vavodo_call_cdecl(sub_000DFE60, kRa + 18, {data, record + TextureRecord::kResource});
        sum += rd32(record + TextureRecord::kDataBytes);
    }
    vavodo_call_args(sub_000F8A33, kRa + 19, {data, sum, kProtection});
}

// The mesh table: at most kMeshSlots entries fit the loader's tables, so a
// longer table is cut there, in the bank too (the draw code reads its count).
void load_meshes(uint32_t bank) {
    int32_t count = static_cast<int32_t>(rd32(bank + EffectBank::kMeshCount));
    if (count > static_cast<int32_t>(kMeshSlots)) {
        VAVODO_LOG_ONCE("[FX] effect bank has %d meshes; the first 16 are loaded\n", count);
        count = static_cast<int32_t>(kMeshSlots);
        wr32(bank + EffectBank::kMeshCount, kMeshSlots);
    }
    if (count <= 0) return;
    const uint32_t table = bank + rd32(bank + EffectBank::kMeshTable);
    uint32_t texture_data = 0, texture_bytes = 0, model_data = 0, model_bytes = 0;
    for (uint32_t j = 0; j < static_cast<uint32_t>(count); j++) {
        const uint32_t mesh = table + BankMeshEntry::kBytes * j;
        const uint32_t entry = g_fx_mesh_entries + EffectMeshEntry::kBytes * j;
        const uint32_t object = g_fx_mesh_objects + MeshObject::kBytes * j;
        wr32(entry + EffectMeshEntry::kId, rd32(mesh + BankMeshEntry::kId));
        wr32(entry + EffectMeshEntry::kTexbank, texbank(j));
        wr32(entry + EffectMeshEntry::kMeshObject, object);
        g_ecx = texbank(j);
        vavodo_call_args(sub_0003D660, kRa + 20, {bank + rd32(mesh + BankMeshEntry::kTextureBank), bank});
        g_ecx = texbank(j);
        vavodo_call(sub_0003E020, kRa + 21);
        texture_data = bank + g_eax;
        g_ecx = texbank(j);
        vavodo_call(sub_0003E030, kRa + 22);
        texture_bytes = g_eax;
        const uint32_t model = bank + rd32(mesh + BankMeshEntry::kModelBlock);
        wr32(object + MeshObject::kModel, model);
        model_data = bank + rd32(model + ModelBlock::kDataOffset);
        vavodo_call_cdecl(sub_000DFE60, kRa + 23, {model_data, model + ModelBlock::kResource});
        model_bytes = rd32(model + ModelBlock::kDataBytes);
    }
    // The last pass's blocks only.
    if (texture_data != 0) vavodo_call_args(sub_000F8A33, kRa + 24, {texture_data, texture_bytes, kProtection});
    if (model_data != 0) vavodo_call_args(sub_000F8A33, kRa + 25, {model_data, model_bytes, kProtection});
}

bool load(uint32_t bank) {
    if (rd8(g_fx_first_load) != 0) first_load();
    reset_effect_state();
    wr32(g_fx_bank, bank);
    // A bank from a level package is checked against the package's bytes,
    // its header first.
    uint32_t bytes = 0;
    const bool bounded = app::in_level_package(bank, bytes);  // a bank outside it is not bounded
    if (bounded && bytes < EffectBank::kHeaderBytes) {
        VAVODO_LOG_ONCE("[FX] effect bank at %08X refused: header past the package\n", bank);
        return false;
    }
    if (rd32(bank + EffectBank::kMagic) != EffectBank::kMagicWord ||
        rd32(bank + EffectBank::kVersion) != EffectBank::kVersionValue)
        return false;
    if (bounded) {
        if (const char* fault = effect_bank_fault(bank, bytes)) {
            VAVODO_LOG_ONCE("[FX] effect bank at %08X refused: %s\n", bank, fault);
            return false;
        }
    }
    const uint32_t block = relocate(bank + EffectBank::kTextureBlock, bank);
    if (!load_effects(bank, block)) return false;
    if (rd32(block + TextureBlock::kMagic) != TextureBlock::kMagicWord) return false;
    load_textures(bank, block);
    load_meshes(bank);
    wr8(g_fx_enabled, 1);
    vavodo_call_cdecl(sub_000E4E00, kRa + 26, {kDrawSwitchName, g_fx_draw_switch});
    vavodo_call_cdecl(sub_000E4E00, kRa + 27, {kLowresSwitchName, g_fx_lowres_switch});
    return true;
}

}  // namespace

// (bank): al 1 loaded, 0 refused (effects stay off).
void sub_00036740() {
    const bool loaded = load(vavodo_arg(0));
    vavodo_set_al(loaded ? 1 : 0);
    vavodo_ret();
}
