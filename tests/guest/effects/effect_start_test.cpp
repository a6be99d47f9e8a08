// Starting an effect by id: its refusals, the first entry with the id, only
// the used slots set up, and a group whose allocation failed part-way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "effects_fixture.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_snapshot.h"
#include "support/page_zero.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using G = fx::EffectGroup;
using E = fx::EffectEmitter;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

// The tests load a bank, make a group and then start an effect on it by id, and they check the
// group and its eight emitter slots afterwards. The group is plain heap memory until make runs, so
// make has to come before start. A fake pool supplies the emitters' memory and can be told to run
// out, which gives a group with empty slots.
class StartById : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        pool.emplace([this](uint32_t n) { return heap(n); });
        group = heap(G::kBytes);
    }
    // served is how many allocations the pool grants before it fails; the default of 8 gives each
    // slot its emitter.
    void make(uint32_t served = 8) {
        pool->serve(served);
        make_group(group);
    }
    // Only the low byte of eax is the answer, so the rest is cut off. A negative id is passed as
    // its 32-bit pattern.
    uint8_t start(uint32_t g, int32_t id) {
        return static_cast<uint8_t>(
            GuestCall(0x00036C50).args({g, static_cast<uint32_t>(id)}).pops(0).result(Result::Al).run().eax);
    }
    // The spawn type id doubles as a label: it ends up in the emitter's kSlotTypes, where the
    // tests read which definition the slot was set up from.
    static Emitter emitter_in(uint32_t slot, uint16_t spawn) {
        Emitter e;
        e.slot = slot;
        e.spawn.type_id = spawn;
        return e;
    }
    uint32_t emitter(uint32_t s) const { return rd32(G::slot(group, s)); }

    std::optional<FakeGamePool> pool;
    uint32_t group = 0;
};

TEST_F(StartById, TheFirstEntryWithTheIdStarts) {
    BankDescription d;
    // Id 7 appears twice. The first entry uses slots 1 and 6 and the second slot 2, so a spawn
    // record in slot 2 would mean that the later entry was used.
    d.effects = {{4, {emitter_in(0, 2001)}}, {7, {emitter_in(1, 2002), emitter_in(6, 2003)}},
                 {7, {emitter_in(2, 2004)}}};
    const BuiltBank b = load_bank(d);
    make();
    // Both fields are given leftover values, so that the 0 and 0xFFFFFFFF below can only come from
    // the start itself.
    wr8(group + G::kStopping, 1);
    wr32(group + G::kRenderRecord, 3);
    EXPECT_EQ(start(group, 7), 1);
    EXPECT_EQ(rd32(group + G::kDefinition), b.at(b.definitions[1]));
    EXPECT_EQ(rd8(group + G::kStopping), 0);
    EXPECT_EQ(rd32(group + G::kRenderRecord), 0xFFFFFFFFu);
    for (uint32_t s = 0; s < 8; s++) {
        const uint32_t spawn = rd32(emitter(s) + E::kSpawnRecord);
        if (s == 1 || s == 6) {
            // The built emitters are in the order of the description, not of the slots: index 0 is
            // slot 1 and index 1 is slot 6.
            const BuiltEmitter& m = b.emitters[1][s == 1 ? 0 : 1];
            EXPECT_EQ(spawn, b.at(m.spawn)) << s;
            EXPECT_EQ(rd32(emitter(s) + E::kParams), b.at(m.params));
            EXPECT_EQ(rd32(emitter(s) + E::kParticleRecord), b.at(m.particle));
            EXPECT_EQ(rd16(emitter(s) + E::kSlotTypes), s == 1 ? 2002 : 2003);
            EXPECT_EQ(rd8(emitter(s) + E::kSpawningOff), 1);
        } else {
            EXPECT_EQ(spawn, 0u) << s;
        }
    }
}

TEST_F(StartById, RefusalsChangeNothing) {
    BankDescription d;
    d.effects = {{4, {emitter_in(0, 2001)}}};
    const BuiltBank b = load_bank(d);
    make();
    // Each case spoils one condition and keeps the others good. group_arg is a flag: 1 passes a
    // null group, 0 the real one. Bank and enable byte are written for every case, so no case
    // depends on the one before.
    const struct {
        const char* name;
        uint32_t group_arg;
        int32_t id;
        uint32_t bank;
        uint8_t enabled;
    } cases[] = {
        {"unknown id", 0, 5, b.base, 1},
        {"id of another sign", 0, -4, b.base, 1},
        {"effects off", 0, 4, b.base, 0},
        {"no bank", 0, 4, 0, 1},
        {"no group", 1, 4, b.base, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(g_fx_bank, c.bank);
        wr8(g_fx_enabled, c.enabled);
        // This is the x87 register that the next push would fill, set to a known value before the
        // snapshot is taken.
        g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;
        GuestSnapshot before;
        EXPECT_EQ(start(c.group_arg ? 0 : group, c.id), 0);
        // The range given is the stack around the call, which the call itself writes with its
        // return address and arguments.
        EXPECT_EQ(before.changes({{g_esp - 0x100, g_esp + 8}}, false), "");
    }
}

TEST_F(StartById, AfterTheSwitchOffNothingStarts) {
    BankDescription d;
    d.effects = {{4, {emitter_in(0, 2001)}}};
    (void)load_bank(d);
    make();
    // The switch-off clears the enable byte and leaves the bank loaded, so the refusal comes from
    // that byte and not from a missing bank.
    GuestCall(0x00036510).pops(0).run();
    EXPECT_EQ(start(group, 4), 0);
    EXPECT_EQ(rd32(emitter(0) + E::kSpawnRecord), 0u);
    EXPECT_EQ(rd32(group + G::kDefinition), 0u);
}

TEST_F(StartById, ARestartSetsUpOnlyTheUsedSlots) {
    BankDescription d;
    d.effects = {{1, {emitter_in(0, 2001), emitter_in(3, 2002)}}, {2, {emitter_in(3, 2005)}}};
    const BuiltBank b = load_bank(d);
    make();
    EXPECT_EQ(start(group, 1), 1);
    // The emitters play: particles and states of their own.
    for (uint32_t s : {0u, 3u}) {
        wr8(emitter(s) + E::kState, 1);
        hand_particles(emitter(s), 1);
    }
    const uint32_t slot0_particle = rd32(emitter(0) + E::kFirstParticle);
    EXPECT_EQ(start(group, 2), 1);
    EXPECT_EQ(rd32(group + G::kDefinition), b.at(b.definitions[1]));
    EXPECT_EQ(rd16(emitter(3) + E::kSlotTypes), 2005);
    EXPECT_EQ(rd8(emitter(3) + E::kState), 0);
    EXPECT_EQ(rd32(emitter(3) + E::kFirstParticle), 0u);  // dropped, not given back
    // Both particles still count as in use, including the one slot 3 no longer points to: setting
    // up a slot clears its list head without lowering the counter.
    EXPECT_EQ(rd32(stat_word(stats::kInUse)), 2u);
    EXPECT_EQ(rd16(emitter(0) + E::kSlotTypes), 2001);  // slot 0 plays on
    EXPECT_EQ(rd8(emitter(0) + E::kState), 1);
    EXPECT_EQ(rd32(emitter(0) + E::kFirstParticle), slot0_particle);
}

TEST_F(StartById, ASlotWithoutAnEmitterIsSkipped) {
    BankDescription d;
    d.effects = {{9, {emitter_in(0, 2001), emitter_in(4, 2002)}}};
    (void)load_bank(d);
    make(3);  // slots 0..2 allocated, slot 3 left 0, slots 4..7 as reset left them
    ASSERT_EQ(emitter(4), 0u);
    PageZeroMapped page;  // a set-up over guest 0 would land there
    // The pattern covers the first 0xC0 bytes. A set-up through the null pointer of slot 4 would
    // change some of them, which the loop at the end would find.
    for (uint32_t i = 0; i < 0xC0; i += 4) wr32(i, 0x5A5A5A5A);
    testing::internal::CaptureStderr();
    // The start still succeeds: the empty slot is reported on stderr with the group's address in
    // eight hex digits, and slot 0 is set up as usual.
    EXPECT_EQ(start(group, 9), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[FX] effect group " + [&] {
        char t[16];
        snprintf(t, sizeof t, "%08X", group);
        return std::string(t);
    }() + " has no emitter in slot 4"),
              std::string::npos)
        << err;
    EXPECT_EQ(rd16(emitter(0) + E::kSlotTypes), 2001);
    for (uint32_t i = 0; i < 0xC0; i += 4) ASSERT_EQ(rd32(i), 0x5A5A5A5Au) << i;
}

// GoogleTest runs suites whose names end in DeathTest before the others, hence a class of its own
// with nothing added.
class EffectEntriesDeathTest : public EffectsTest {};

TEST_F(EffectEntriesDeathTest, InnerEntriesAreUnreached) {
    // With the loader's relocation steps, which only 0x00036A0A would go on into.
    expect_unreached({0x00036799, 0x00036906, 0x00036916, 0x000369E3, 0x00036A00, 0x00036A0A, 0x0003B2E0, 0x0003B403,
                      0x0003B602});
}

}  // namespace
