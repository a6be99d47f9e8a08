// The effect bank loader: refusals with what they leave, relocation done
// once, handler resolution in its order, frame keys, textures and meshes,
// the first load's extras, the pool rebuilt, and a mesh table longer than the
// loader's sixteen places.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "effects_fixture.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

// Each test describes a bank, has lay_out() write it to guest memory with its links as offsets,
// runs load() on it and then compares guest memory with what lay_out() returned. The factory and
// loader members stand in for the routines the load calls and record each call with its arguments,
// so the tests can check order and counts as well as memory.
class BankLoader : public EffectsTest {
protected:
    // Counters, tuning, view and enable byte set, the pool scrambled.
    static void dirty_effect_state() {
        // Each word gets its own nonzero value, so a word the load fails to clear shows which one
        // it is: 0x100 + w for a counter, 0x200 + w for a tuning word.
        for (uint32_t w = 0; w < kStatWords; w++) {
            wr32(stat_word(w), 0x100 + w);
            wr32(g_fx_tune + 4 * w, 0x200 + w);
        }
        wr32(g_fx_view, 0x0DEAD000);
        wr8(g_fx_enabled, 1);
        // With the list head at 0 and every link overwritten, a complete free list afterwards can
        // only come from a full rebuild.
        wr32(g_fx_free_particles, 0);
        for (uint32_t i = 0; i < kParticleCount; i++) {
            wr32(particle(i) + EffectParticle::kLink, 0x11111111);
            wr32(particle(i) + EffectParticle::kSize, 0x22222222);
        }
    }
    // Call this only after dirty_effect_state() and a load: the last check looks for the
    // 0x22222222 planted there. The rebuilt list must hold every particle once in ascending order
    // and end in a 0 link.
    static void expect_reset_effect_state() {
        for (uint32_t w = 0; w < kStatWords; w++) {
            EXPECT_EQ(rd32(stat_word(w)), 0u) << w;
            EXPECT_EQ(rd32(g_fx_tune + 4 * w), 0u) << w;
        }
        EXPECT_EQ(rd32(g_fx_view), 0u);
        const std::vector<uint32_t> list = free_list();
        ASSERT_EQ(list.size(), kParticleCount);
        for (uint32_t i = 0; i < kParticleCount; i++) ASSERT_EQ(list[i], particle(i)) << i;
        EXPECT_EQ(rd32(particle(kParticleCount - 1) + EffectParticle::kLink), 0u);
        EXPECT_EQ(rd32(particle(7) + EffectParticle::kSize), 0x22222222u);  // only the links are written
    }

    // Sets only the two handlers every emitter in these tests has. Both updates keep their
    // defaults, and a test that wants one assigns it afterwards.
    static Emitter emitter(uint32_t slot, uint16_t spawn, uint16_t particle) {
        Emitter e;
        e.slot = slot;
        e.spawn.type_id = spawn;
        e.particle.type_id = particle;
        return e;
    }
};

// A header refusal still stores the bank's address and clears the counters, tuning, view and pool.
// It comes before any handler is asked for, any texture is checked or any byte of the bank
// changes. Versions 12 and 14 lie on either side of 13, so a test for only older or only newer
// versions would let one of them through.
TEST_F(BankLoader, HeaderRefusalsResetTheEffectStateAndTouchNothingElse) {
    const struct {
        const char* name;
        uint32_t magic, version;
    } cases[] = {
        {"magic", 0x63787261 /* "arxc" */, 13},
        {"magic's first byte", 0x62787260, 13},
        {"version 12", EffectBank::kMagicWord, 12},
        {"version 14", EffectBank::kMagicWord, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BankDescription d;
        d.magic = c.magic;
        d.version = c.version;
        d.effects = {{5, {emitter(0, 2000, 3000)}}};
        d.textures = {{7}};
        const BuiltBank b = lay_out(d);
        // The copy has to be taken between lay_out() and load(), since it is what the bank's bytes
        // are compared with after the refusal.
        const std::vector<uint8_t> before = [&] {
            std::vector<uint8_t> v;
            for (uint32_t i = 0; i < b.bytes; i++) v.push_back(rd8(b.base + i));
            return v;
        }();
        dirty_effect_state();
        EXPECT_FALSE(load(b.base));
        // The address is stored even though the bank is refused; the enable byte is what tells the
        // two outcomes apart.
        EXPECT_EQ(rd32(g_fx_bank), b.base);
        EXPECT_EQ(rd8(g_fx_enabled), 0);
        expect_reset_effect_state();
        for (uint32_t i = 0; i < b.bytes; i++) ASSERT_EQ(rd8(b.base + i), before[i]) << i;
        EXPECT_TRUE(factory->ids.empty());
        EXPECT_TRUE(loader->check_texture.calls.empty());
    }
}

// An offset relocated once equals b.at(offset); a second pass would add the base again and miss
// every address compared here. One emitter has both updates and the other has none, so present and
// absent records are both covered.
TEST_F(BankLoader, RelocatesEachFieldOnceAndResolvesInItsOrder) {
    BankDescription d;
    Emitter full = emitter(2, 2001, 3001);
    full.update1 = Handler{2002, 7};
    full.update2 = Handler{2003, 9};
    full.spawn.variant = 5;
    Emitter bare = emitter(7, 2004, 3002);  // both updates 0: two factory calls
    d.effects = {{11, {full, bare}, {{0x20, 0x12345678}, {0x44, 0x0BADBEEF}}}};
    d.textures = {{1}};
    const BuiltBank b = lay_out(d);
    dirty_effect_state();
    EXPECT_TRUE(load(b.base));
    EXPECT_EQ(rd8(g_fx_enabled), 1);
    expect_reset_effect_state();

    EXPECT_EQ(rd32(b.at(EffectBank::kTextureBlock)), b.at(b.texture_block));
    // Unlike the texture block's word above, these two words keep their offsets after the load, so
    // a reader of the bank must add the base itself.
    EXPECT_EQ(rd32(b.at(EffectBank::kEffectTable)), b.effect_table);  // stays an offset
    EXPECT_EQ(rd32(b.at(EffectBank::kMeshTable)), b.mesh_table);
    const uint32_t def = b.at(b.definitions[0]);
    EXPECT_EQ(rd32(b.at(b.effect_table) + EffectTableEntry::kDefinition), def);
    EXPECT_EQ(rd32(def + 0x20), 0x12345678u);  // group fields untouched
    EXPECT_EQ(rd32(def + 0x44), 0x0BADBEEFu);
    // An empty slot must stay 0. If the base were added to it, it would look like an emitter entry
    // at the start of the bank.
    for (uint32_t s : {0u, 1u, 3u, 4u, 5u, 6u}) EXPECT_EQ(rd32(EffectDefinition::slot(def, s)), 0u) << s;

    const BuiltEmitter& f = b.emitters[0][0];
    // The entry's address is read back from the relocated slot, so the checks below follow the
    // same path through the bank as code that uses it.
    const uint32_t me = rd32(EffectDefinition::slot(def, 2));
    ASSERT_EQ(me, b.at(f.entry));
    EXPECT_EQ(rd32(me + EmitterEntry::kSpawnRecord), b.at(f.spawn));
    EXPECT_EQ(rd32(me + EmitterEntry::kUpdate1Record), b.at(f.update1));
    EXPECT_EQ(rd32(me + EmitterEntry::kUpdate2Record), b.at(f.update2));
    EXPECT_EQ(rd32(me + EmitterEntry::kParticleRecord), b.at(f.particle));
    EXPECT_EQ(rd32(me + EmitterEntry::kParams), b.at(f.params));
    const BuiltEmitter& g = b.emitters[0][1];
    const uint32_t bare_entry = rd32(EffectDefinition::slot(def, 7));
    ASSERT_EQ(bare_entry, b.at(g.entry));
    // A 0 offset means there is no update record; it is neither relocated nor passed to the
    // factory.
    EXPECT_EQ(rd32(bare_entry + EmitterEntry::kUpdate1Record), 0u);
    EXPECT_EQ(rd32(bare_entry + EmitterEntry::kUpdate2Record), 0u);

    // Updates first, then spawn, then particle; the second halfword passed.
    EXPECT_EQ(factory->ids, (std::vector<uint16_t>{2002, 2003, 2001, 3001, 2004, 3002}));
    // The calls are indexed in the order of the ids above: call 0 is the first update, 2002 with
    // variant 7, and call 2 is the spawn handler, 2001 with variant 5.
    EXPECT_EQ(factory->factory.calls[0].arg(1), 7u);
    EXPECT_EQ(factory->factory.calls[2].arg(1), 5u);
    for (uint16_t id : {2001, 2002, 2003, 2004, 3001, 3002}) (void)factory->code(id);
    EXPECT_EQ(rd32(b.at(f.spawn) + EffectHandlerRecord::kRoutine), factory->code(2001));
    EXPECT_EQ(rd32(b.at(f.update1) + EffectHandlerRecord::kRoutine), factory->code(2002));
    EXPECT_EQ(rd32(b.at(f.update2) + EffectHandlerRecord::kRoutine), factory->code(2003));
    EXPECT_EQ(rd32(b.at(f.particle) + EffectHandlerRecord::kRoutine), factory->code(3001));
    EXPECT_EQ(rd32(b.at(g.particle) + EffectHandlerRecord::kRoutine), factory->code(3002));

    // The switches published.
    ASSERT_EQ(loader->publish.calls.size(), 2u);
    EXPECT_EQ(loader->publish.calls[0].args, (std::vector<uint32_t>{0x1709F0, g_fx_draw_switch}));
    EXPECT_EQ(loader->publish.calls[1].args, (std::vector<uint32_t>{0x1709CC, g_fx_lowres_switch}));
}

// The factory answering 0 for a handler ends the load at once. Effects before it stay fully
// relocated, the one it belongs to is left partly done, and those after it still hold offsets.
TEST_F(BankLoader, AnUnknownHandlerStopsTheLoadWhereItStands) {
    const struct {
        const char* name;
        uint16_t refused;
        uint32_t factory_calls;
    } cases[] = {
        {"first update", 2102, 2 + 2 + 1},  // entries 0 and 1 whole (two each), then the refusal
        {"spawn", 2101, 2 + 2 + 3},
        {"particle", 3100, 2 + 2 + 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh factory for each case drops the earlier refusal and starts the list of ids
        // empty; otherwise the call counts would add up across cases.
        factory.emplace(heap(16));
        factory->refuse(c.refused);
        BankDescription d;
        // The third effect asks for 2102, 2103, 2101 and 3100 in that order. After the four calls
        // of the first two effects, a refusal at its first, third or fourth request gives 5, 7 or
        // 8 calls.
        Emitter third = emitter(1, 2101, 3100);
        third.update1 = Handler{2102};
        third.update2 = Handler{2103};
        d.effects = {{1, {emitter(0, 2000, 3000)}}, {2, {emitter(0, 2001, 3001)}}, {3, {third}},
                     {4, {emitter(0, 2005, 3005)}}};
        d.textures = {{1}};
        const BuiltBank b = lay_out(d);
        // Set beforehand so that the 0 read after the load is one the load wrote.
        wr8(g_fx_enabled, 1);
        EXPECT_FALSE(load(b.base));
        EXPECT_EQ(rd8(g_fx_enabled), 0);
        EXPECT_EQ(factory->ids.size(), c.factory_calls);
        for (uint32_t e = 0; e < 2; e++) {  // relocated once
            const uint32_t def = b.at(b.definitions[e]);
            // Table entries are 8 bytes long with the definition's word at +4, so effect e has it
            // at 8 * e + 4.
            EXPECT_EQ(rd32(b.at(b.effect_table) + 8 * e + 4), def);
            EXPECT_EQ(rd32(def), b.at(b.emitters[e][0].entry));
            EXPECT_EQ(rd32(b.at(b.emitters[e][0].entry)), b.at(b.emitters[e][0].spawn));
        }
        // The third: its definition, slot, params and spawn words rewritten.
        const uint32_t def3 = b.at(b.definitions[2]);
        EXPECT_EQ(rd32(b.at(b.effect_table) + 8 * 2 + 4), def3);
        const BuiltEmitter& t = b.emitters[2][0];
        EXPECT_EQ(rd32(EffectDefinition::slot(def3, 1)), b.at(t.entry));
        // This holds in all three cases, even when the first update is refused, so the parameters
        // and spawn words are relocated before the factory is first asked.
        EXPECT_EQ(rd32(b.at(t.entry) + EmitterEntry::kParams), b.at(t.params));
        EXPECT_EQ(rd32(b.at(t.entry) + EmitterEntry::kSpawnRecord), b.at(t.spawn));
        // The fourth effect untouched.
        EXPECT_EQ(rd32(b.at(b.effect_table) + 8 * 3 + 4), b.definitions[3]);
        EXPECT_EQ(rd32(b.at(b.definitions[3])), b.emitters[3][0].entry);
        // Textures and the publishing of the switches come after all effects, so a refused handler
        // leaves both undone.
        EXPECT_TRUE(loader->check_texture.calls.empty());
        EXPECT_TRUE(loader->publish.calls.empty());
    }
}

// Update and particle words are relocated one at a time, each just before its handler is resolved.
// A refusal at the first update therefore leaves the second update's and the particle's words as
// offsets.
TEST_F(BankLoader, ARefusedUpdateLeavesTheLaterWordsOffsets) {
    factory->refuse(2102);
    BankDescription d;
    Emitter e = emitter(0, 2101, 3100);
    e.update1 = Handler{2102};
    e.update2 = Handler{2103};
    d.effects = {{3, {e}}};
    const BuiltBank b = lay_out(d);
    EXPECT_FALSE(load(b.base));
    const BuiltEmitter& t = b.emitters[0][0];
    EXPECT_EQ(rd32(b.at(t.entry) + EmitterEntry::kUpdate1Record), b.at(t.update1));
    EXPECT_EQ(rd32(b.at(t.update1) + EffectHandlerRecord::kRoutine), 0u);  // the factory's 0 stored
    EXPECT_EQ(rd32(b.at(t.entry) + EmitterEntry::kUpdate2Record), t.update2);
    EXPECT_EQ(rd32(b.at(t.entry) + EmitterEntry::kParticleRecord), t.particle);
    // The updates are resolved before the spawn handler, so its routine word still holds the value
    // it had before the load.
    EXPECT_EQ(rd32(b.at(t.spawn) + EffectHandlerRecord::kRoutine), kUnresolved);
}

// The texture block is looked at only after the effects, so this refusal leaves their handlers
// resolved while the enable byte is 0.
TEST_F(BankLoader, ATextureBlockWithoutItsMagicIsRefusedAfterTheEffects) {
    for (uint32_t magic : {0x78657471u /* "qtex" */, 0x79657470u /* "ptey" */}) {
        SCOPED_TRACE(magic);
        factory.emplace(heap(16));
        BankDescription d;
        d.texture_magic = magic;
        d.effects = {{1, {emitter(0, 2000, 3000)}}};
        d.textures = {{1}};
        // A mesh is included so that the absence of a texture bank load shows the load stopped,
        // not that there was nothing to load.
        d.meshes = {{9}};
        const BuiltBank b = lay_out(d);
        EXPECT_FALSE(load(b.base));
        EXPECT_EQ(factory->ids.size(), 2u);
        EXPECT_EQ(rd32(b.at(b.emitters[0][0].particle) + EffectHandlerRecord::kRoutine), factory->code(3000));
        EXPECT_EQ(rd8(g_fx_enabled), 0);
        EXPECT_TRUE(loader->check_texture.calls.empty());
        EXPECT_TRUE(loader->load_texbank.calls.empty());
    }
}

TEST_F(BankLoader, FrameKeysBecomeTheLowerIndexOfTheirTextureRecord) {
    BankDescription d;
    Emitter a = emitter(0, 2000, 3000);
    // Only the low byte counts frames: 0x106 gives 6, so the seventh word, 0x7777, must come
    // through unchanged.
    a.params.frame_flags = 0x106;  // six frames; the count is the low byte only
    // 0x99 no record has; 0x55 only a record past the count; the seventh word beyond the frame count.
    a.params.frames = {0x30, 0x10, 0x99, 0x20, 0x40, 0x55, 0x7777};
    Emitter none = emitter(1, 2000, 3000);
    none.params.frame_flags = 0xF00;  // frame count 0: the table stays
    none.params.frames = {0x10, 0x20};
    d.effects = {{1, {a, none}}};
    // Keys 0x10 and 0x20 each appear twice, at indices 0 and 2 and at 1 and 4, to show that the
    // lower index wins.
    d.textures = {{0x10}, {0x20}, {0x10}, {0x30}, {0x20}, {0x40}};
    const BuiltBank b = lay_out(d);
    // Six records occupy indices 0 to 5. A search going one record too far would find 0x55 at
    // index 6 and replace the key.
    wr32(TextureBlock::record(b.at(b.texture_block), 6) + TextureRecord::kKey, 0x55);  // in the data after the records
    EXPECT_TRUE(load(b.base));
    const uint32_t pa = b.at(b.emitters[0][0].params);
    // 0x30 is found at 3, 0x10 at 0, 0x20 at 1 and 0x40 at 5. Keys without a record, 0x99 and
    // 0x55, stay as they were.
    const uint32_t expected[] = {3, 0, 0x99, 1, 5, 0x55, 0x7777};
    for (uint32_t k = 0; k < 7; k++) EXPECT_EQ(rd32(EmitterParams::frame(pa, k)), expected[k]) << k;
    const uint32_t pn = b.at(b.emitters[0][1].params);
    EXPECT_EQ(rd32(EmitterParams::frame(pn, 0)), 0x10u);
    EXPECT_EQ(rd32(EmitterParams::frame(pn, 1)), 0x20u);
}

TEST_F(BankLoader, NoEffectsStillLoadsTexturesAndMeshes) {
    BankDescription d;
    // The second texture has a bad header, yet it is still registered and its 0x24 bytes still
    // count in the protected size.
    d.textures = {{1, 0x40}, {2, 0x24, false}, {3, 0x100}};
    d.meshes = {{0x501, 0x1000, 0x2000, 0x80}, {0x502, 0x3000, 0x4000, 0x90}};
    const BuiltBank b = lay_out(d);
    EXPECT_TRUE(load(b.base));
    EXPECT_EQ(rd8(g_fx_enabled), 1);
    EXPECT_TRUE(factory->ids.empty());

    // Every record checked (the bad header too) and registered over the data.
    const uint32_t block = b.at(b.texture_block), data = b.at(b.texture_data);
    ASSERT_EQ(loader->check_texture.calls.size(), 3u);
    ASSERT_EQ(loader->register_data.calls.size(), 3u + 2u);
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(loader->check_texture.calls[i].arg(0), TextureBlock::record(block, i));
        EXPECT_EQ(loader->register_data.calls[i].args,
                  (std::vector<uint32_t>{data, TextureBlock::record(block, i) + TextureRecord::kResource}));
    }
    ASSERT_EQ(loader->protect.calls.size(), 3u);
    // One call covers the data of all textures, from its start and for the sum of their sizes:
    // 0x40 + 0x24 + 0x100 = 0x164.
    EXPECT_EQ(loader->protect.calls[0].args, (std::vector<uint32_t>{data, 0x40 + 0x24 + 0x100, 0x402}));

    // Meshes: entries, texture banks, model words and registrations.
    ASSERT_EQ(loader->load_texbank.calls.size(), 2u);
    for (uint32_t j = 0; j < 2; j++) {
        // A mesh entry is three words: the mesh's id, the address of its texture bank object and
        // the address of its 20-byte mesh object.
        const uint32_t entry = g_fx_mesh_entries + 12 * j;
        EXPECT_EQ(rd32(entry), 0x501u + j);
        EXPECT_EQ(rd32(entry + 4), texbank(j));
        EXPECT_EQ(rd32(entry + 8), g_fx_mesh_objects + 20 * j);
        EXPECT_EQ(loader->load_texbank.calls[j].ecx, texbank(j));
        EXPECT_EQ(loader->load_texbank.calls[j].args, (std::vector<uint32_t>{b.at(b.texbank_files[j]), b.base}));
        EXPECT_EQ(loader->texbank_offset.calls[j].ecx, texbank(j));
        EXPECT_EQ(loader->texbank_size.calls[j].ecx, texbank(j));
        EXPECT_EQ(rd32(g_fx_mesh_objects + 20 * j + MeshObject::kModel), b.at(b.model_blocks[j]));
        // The first three registrations belong to the textures, so mesh j is at 3 + j.
        EXPECT_EQ(loader->register_data.calls[3 + j].args,
                  (std::vector<uint32_t>{b.base + (j ? 0x4000u : 0x2000u), b.at(b.model_blocks[j]) + 0x2C}));
    }
    // After the loop, the last pass's blocks.
    EXPECT_EQ(loader->protect.calls[1].args, (std::vector<uint32_t>{b.base + 0x3000, 0x320, 0x402}));
    EXPECT_EQ(loader->protect.calls[2].args, (std::vector<uint32_t>{b.base + 0x4000, 0x90, 0x402}));
}

TEST_F(BankLoader, AnEmptyMeshTableMakesNoMeshCalls) {
    BankDescription d;
    d.textures = {};
    const BuiltBank b = lay_out(d);
    // The count must be compared as signed. Read as unsigned, 0xFFFFFFFF would exceed the sixteen
    // places and be treated as a table too long.
    wr32(b.at(EffectBank::kMeshCount), 0xFFFFFFFF);  // -1
    EXPECT_TRUE(load(b.base));
    EXPECT_TRUE(loader->load_texbank.calls.empty());
    ASSERT_EQ(loader->protect.calls.size(), 1u);  // the textures' (size 0)
    EXPECT_EQ(loader->protect.calls[0].arg(1), 0u);
    // The count is rewritten only when it is over sixteen; a negative one is left in the bank.
    EXPECT_EQ(rd32(b.at(EffectBank::kMeshCount)), 0xFFFFFFFFu);
}

TEST_F(BankLoader, FirstLoadOnlyRegistersTheDebugValuesAndBuildsTheQuad) {
    // Any nonzero value marks the first load, not just 1, and the load clears it.
    wr8(g_fx_first_load, 3);
    // A different value for each byte makes a shifted or shortened copy of the vertices show up.
    for (uint32_t i = 0; i < kQuadVertexBytes; i++) wr8(g_fx_quad_vertices + i, static_cast<uint8_t>(0x40 + i));
    BankDescription d;
    const BuiltBank b = lay_out(d);
    EXPECT_TRUE(load(b.base));
    EXPECT_EQ(rd8(g_fx_first_load), 0);
    const uint32_t addresses[] = {0x2AAD0C, 0x2AAD10, 0x2AAD14, 0x2AAD00, 0x2AAD04,
                                  0x2AAD08, 0x2AACF0, 0x2AACF4, 0x2AACF8, 0x2AACFC};
    // Names and addresses pair up by index. 0x170A44 and 0x170A38 each serve three different
    // addresses, so a name alone does not identify a value.
    const uint32_t names[] = {0x170A50, 0x170A44, 0x170A38, 0x170A28, 0x170A44,
                              0x170A38, 0x170A14, 0x170A08, 0x170A44, 0x170A38};
    ASSERT_EQ(loader->debug_value.calls.size(), 10u);
    for (uint32_t i = 0; i < 10; i++)
        EXPECT_EQ(loader->debug_value.calls[i].args, (std::vector<uint32_t>{3, names[i], 2, addresses[i]})) << i;
    ASSERT_EQ(loader->make_buffer.calls.size(), 1u);
    EXPECT_EQ(loader->make_buffer.calls[0].args, (std::vector<uint32_t>{0x50, g_fx_quad_vb, 1}));
    EXPECT_EQ(rd32(g_fx_quad_vb), quad_header);
    ASSERT_EQ(loader->lock.calls.size(), 1u);
    // The buffer's header is taken from g_fx_quad_vb, where the creation call put it, so the lock
    // can only follow the creation.
    EXPECT_EQ(loader->lock.calls[0].args, (std::vector<uint32_t>{quad_header, 0}));
    for (uint32_t i = 0; i < kQuadVertexBytes; i++) ASSERT_EQ(rd8(quad_data + i), 0x40 + i) << i;
    // The byte after the vertices is still 0, so the copy does not run past them.
    EXPECT_EQ(rd8(quad_data + kQuadVertexBytes), 0);
    EXPECT_EQ(call_order({&loader->debug_value, &loader->make_buffer, &loader->lock}).back(), 0x001191B0u);

    // A second load does neither.
    EXPECT_TRUE(load(lay_out(d).base));
    // The totals still stand at the first load's, because the flag was cleared there.
    EXPECT_EQ(loader->debug_value.calls.size(), 10u);
    EXPECT_EQ(loader->make_buffer.calls.size(), 1u);
}

TEST_F(BankLoader, ASecondLoadFreesEveryParticle) {
    BankDescription d;
    (void)load_bank(d);
    // Take some records as emitters would, then load again.
    wr32(g_fx_free_particles, particle(9));
    wr32(stat_word(stats::kTaken), 9);
    wr32(stat_word(stats::kInUse), 5);
    // Record 3 lies before the shortened list's head and its link jumps to 100. The load must
    // write every link anew, as following the old ones would lose records.
    wr32(particle(3) + EffectParticle::kLink, particle(100));
    (void)load_bank(d);
    const std::vector<uint32_t> list = free_list();
    ASSERT_EQ(list.size(), kParticleCount);
    for (uint32_t i = 0; i < kParticleCount; i++) ASSERT_EQ(list[i], particle(i));
    EXPECT_EQ(rd32(stat_word(stats::kTaken)), 0u);
    EXPECT_EQ(rd32(stat_word(stats::kInUse)), 0u);
}

// Sixteen is the largest count loaded whole and without a message. With 17 the load still
// succeeds, but it reports the excess, skips the last mesh and leaves the memory after the arrays
// alone.
TEST_F(BankLoader, MoreThanSixteenMeshesLoadsTheFirstSixteen) {
    const uint32_t draw_count = 0x5A5A0001, quad_vb = 0x5A5A0002;
    wr32(g_fx_draw_count, draw_count);
    wr32(g_fx_quad_vb, quad_vb);
    wr32(g_fx_mesh_objects + 16 * 20, 0x7E7E7E7E);  // past the array
    for (uint32_t n : {16u, 17u}) {
        SCOPED_TRACE(n);
        // A new set of fakes for each count, so that the call totals below belong to one load.
        loader.emplace(quad_header, quad_data);
        BankDescription d;
        // Every mesh gets its own id and offsets, so the results tell which one they came from.
        // Mesh 15 has id 0x90F, image data at 0xF00 and model data at 0x1E80.
        for (uint32_t j = 0; j < n; j++) d.meshes.push_back({0x900 + j, 0x100 * j, 0x200 * j + 0x80, 0x40});
        const BuiltBank b = lay_out(d);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(load(b.base));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("[FX] effect bank has 17 meshes; the first 16 are loaded") != std::string::npos, n == 17)
            << err;
        EXPECT_EQ(loader->load_texbank.calls.size(), 16u);
        if (n == 17) {  // the seventeenth is never registered
            for (const FakeCall& c : loader->load_texbank.calls) EXPECT_NE(c.arg(0), b.at(b.texbank_files[16]));
            for (const FakeCall& c : loader->register_data.calls) EXPECT_NE(c.arg(1), b.at(b.model_blocks[16]) + 0x2C);
        }
        // For 17 meshes the loader writes 16 back into the bank, so code that reads the count
        // later stays within the meshes loaded.
        EXPECT_EQ(rd32(b.at(EffectBank::kMeshCount)), 16u);
        EXPECT_EQ(rd32(g_fx_mesh_entries + 15 * 12), 0x90Fu);
        EXPECT_EQ(rd32(g_fx_draw_count), draw_count);
        EXPECT_EQ(rd32(g_fx_quad_vb), quad_vb);
        EXPECT_EQ(rd32(g_fx_mesh_objects + 16 * 20), 0x7E7E7E7Eu);
        EXPECT_EQ(rd32(texbank(16)), 0u);  // g_fx_target_surface's first word, never loaded
        // The protections use the sixteenth mesh's blocks.
        ASSERT_EQ(loader->protect.calls.size(), 3u);
        // With 17 meshes the last one in the bank would give 0x1000 and 0x2080; 0xF00 and 0x1E80
        // show that the loop ended at the sixteenth.
        EXPECT_EQ(loader->protect.calls[1].arg(0), b.base + 0x100 * 15);
        EXPECT_EQ(loader->protect.calls[2].arg(0), b.base + 0x200 * 15 + 0x80);
    }
}

}  // namespace
