// The emitter's routines: initialise, set up, begin spawning, start at a
// position, move, stop, release and clear.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "effect_builder.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;
using E = fx::EffectEmitter;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

// Every test works on one emitter in guest heap memory, filled with 0xAA bytes beforehand, so a
// field that still reads 0xAA after a call was not written by it. Routines are called by guest
// address with the emitter in ecx, and pops states how many bytes of arguments the routine takes
// off the stack, four for each argument.
class EmitterTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        build_free_pool();
        e = heap(E::kBytes);
        for (uint32_t i = 0; i < E::kBytes; i++) wr8(e + i, 0xAA);
        params = heap(0x40);
    }
    // Only the leading 16-bit type id is written, because it is the part that set-up copies into
    // the emitter's slot types.
    uint32_t record(uint16_t type_id) {
        const uint32_t r = heap(16);
        wr16(r, type_id);
        return r;
    }
    // The emitter's list made of n particles from the pool.
    std::vector<uint32_t> hand(uint32_t n) {
        // The 0xAA fill would otherwise stand as a list head and a count, so both are zeroed
        // before the particles are handed over.
        wr32(e + E::kFirstParticle, 0);
        wr16(e + E::kParticleCount, 0);
        return hand_particles(e, n);
    }
    // An empty box is inside out: the minimum is the largest finite float and the maximum its
    // negative, so the first point merged by min and max replaces both. The two words at 0x6C and
    // 0x7C hold 1.0f.
    void expect_empty_box() {
        for (uint32_t c = 0; c < 3; c++) {
            EXPECT_EQ(rd32(e + E::kBoundsMin + 4 * c), 0x7F7FFFFFu);
            EXPECT_EQ(rd32(e + E::kBoundsMax + 4 * c), 0xFF7FFFFFu);
        }
        EXPECT_EQ(rd32(e + 0x6C), 0x3F800000u);
        EXPECT_EQ(rd32(e + 0x7C), 0x3F800000u);
    }
    uint32_t e = 0, params = 0;
};

TEST_F(EmitterTest, InitialiseLeavesTheHandlersWords) {
    const GuestCallResult r = GuestCall(0x0003AA20).ecx(e).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, e);
    // 3003 is the type of a slot without a record; set-up writes the same value for a null record.
    for (uint32_t s = 0; s < 4; s++) EXPECT_EQ(rd16(e + E::kSlotTypes + 2 * s), 3003);
    for (uint32_t off : {E::kSpawnRecord, E::kUpdate1Record, E::kUpdate2Record, E::kParticleRecord, E::kParams,
                         E::kFirstParticle, E::kTime, E::kBoundsMargin})
        EXPECT_EQ(rd32(e + off), 0u) << off;
    EXPECT_EQ(rd16(e + E::kParticleCount), 0);
    EXPECT_EQ(rd8(e + E::kState), 0);
    expect_empty_box();
    // From here on the fill must survive. Set-up writes the flag, the handler state and the
    // accumulator, and start writes the position, so none of them can be relied on after
    // initialise alone.
    EXPECT_EQ(rd8(e + E::kSpawningOff), 0xAA);
    for (uint32_t w = 0; w < 4; w++) EXPECT_EQ(rd32(e + E::kHandlerState + 4 * w), 0xAAAAAAAAu);
    EXPECT_EQ(rd32(e + E::kSpawnAccumulator), 0xAAAAAAAAu);
    EXPECT_EQ(rd32(e + E::kPosition), 0xAAAAAAAAu);
}

TEST_F(EmitterTest, SetUpFillsTheSlotsAndDropsTheOldList) {
    const uint32_t spawn = record(2001), u2 = record(2012), particle = record(3002);
    const std::vector<uint32_t> old = hand(2);
    // Counted after the two particles were taken, so an equal count at the end shows that set-up
    // gave none of them back.
    const uint32_t in_use = rd32(stat_word(stats::kInUse));
    const GuestCallResult r =
        GuestCall(0x0003ABE0).ecx(e).args({params, spawn, 0, u2, particle}).pops(20).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(rd32(e + E::kParams), params);
    EXPECT_EQ(rd16(e + E::kSlotTypes + 0), 2001);
    // The update 1 argument was null, which gives type 3003 here and a zero record pointer below.
    EXPECT_EQ(rd16(e + E::kSlotTypes + 2), 3003);
    EXPECT_EQ(rd16(e + E::kSlotTypes + 4), 2012);
    EXPECT_EQ(rd16(e + E::kSlotTypes + 6), 3002);
    EXPECT_EQ(rd32(e + E::kSpawnRecord), spawn);
    EXPECT_EQ(rd32(e + E::kUpdate1Record), 0u);
    EXPECT_EQ(rd32(e + E::kUpdate2Record), u2);
    EXPECT_EQ(rd32(e + E::kParticleRecord), particle);
    EXPECT_EQ(rd32(e + E::kFirstParticle), 0u);
    for (uint32_t w = 0; w < 4; w++) EXPECT_EQ(rd32(e + E::kHandlerState + 4 * w), 0u);
    // A set-up emitter does not spawn yet: the flag stays 1 until begin clears it.
    EXPECT_EQ(rd8(e + E::kSpawningOff), 1);
    EXPECT_EQ(rd32(e + E::kSpawnAccumulator), 0u);
    EXPECT_EQ(rd8(e + E::kState), 0);
    EXPECT_EQ(rd32(e + E::kTime), 0u);
    EXPECT_EQ(rd32(e + E::kBoundsMargin), 0u);
    expect_empty_box();
    EXPECT_EQ(rd16(e + E::kParticleCount), 2);  // not written
    // The old particles stay taken.
    EXPECT_EQ(rd32(stat_word(stats::kInUse)), in_use);
    for (uint32_t q : free_list()) EXPECT_TRUE(q != old[0] && q != old[1]);

    // The second call swaps which update slot is empty. Slot 2 held type 2012 and must fall back
    // to 3003 with a null record, so set-up has to rewrite empty slots as well as filled ones.
    const uint32_t u1 = record(2005);
    GuestCall(0x0003ABE0).ecx(e).args({params, spawn, u1, 0, particle}).pops(20).result(Result::Eax).run();
    EXPECT_EQ(rd16(e + E::kSlotTypes + 2), 2005);
    EXPECT_EQ(rd16(e + E::kSlotTypes + 4), 3003);
    EXPECT_EQ(rd32(e + E::kUpdate1Record), u1);
    EXPECT_EQ(rd32(e + E::kUpdate2Record), 0u);
}

TEST_F(EmitterTest, BeginStartMoveAndStop) {
    // State 3 is what release leaves behind, so begin is shown to bring even a released emitter to
    // state 1.
    wr8(e + E::kState, 3);
    EXPECT_EQ(GuestCall(0x0003AB20).ecx(e).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd8(e + E::kSpawningOff), 0);
    EXPECT_EQ(rd8(e + E::kState), 1);
    EXPECT_EQ(rd32(e + E::kTime), 0u);

    const uint32_t pos = heap(16), matrix = heap(64);
    // Each word gets its own bit pattern, so a swapped or skipped word in the copy would show.
    for (uint32_t i = 0; i < 4; i++) wr32(pos + 4 * i, 0x40000000 + i);
    for (uint32_t i = 0; i < 16; i++) wr32(matrix + 4 * i, 0x41000000 + i);
    // An arbitrary marker: start must leave the flag alone, so placing an emitter neither enables
    // nor disables spawning.
    wr8(e + E::kSpawningOff, 0x5C);
    EXPECT_EQ(GuestCall(0x0003B0B0).ecx(e).args({pos, matrix}).pops(8).result(Result::Eax).run().eax, e);
    for (uint32_t i = 0; i < 4; i++) {
        // Start writes the place to both the current and the previous position, so the emitter has
        // no movement behind it at first.
        EXPECT_EQ(rd32(e + E::kPosition + 4 * i), 0x40000000 + i);
        EXPECT_EQ(rd32(e + E::kPrevPosition + 4 * i), 0x40000000 + i);
    }
    // The matrix occupies the first 64 bytes of the emitter, hence no field offset.
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rd32(e + 4 * i), 0x41000000 + i);
    EXPECT_EQ(rd8(e + E::kState), 0);
    EXPECT_EQ(rd8(e + E::kSpawningOff), 0x5C);

    // Move twice to one place: the previous position equals the position.
    for (int n = 0; n < 2; n++)
        GuestCall(0x0003B100).ecx(e).args({0x3F000000, 0x3F100000, 0x3F200000, 0x3F300000}).pops(16).run();
    // The first move pushes the start position into the previous one, and the second replaces that
    // with the new place. Word 3, for example, is 0x3F000000 + 3 * 0x100000 = 0x3F300000 in both.
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(rd32(e + E::kPosition + 4 * i), 0x3F000000 + 0x100000 * i);
        EXPECT_EQ(rd32(e + E::kPrevPosition + 4 * i), 0x3F000000 + 0x100000 * i);
    }
    // A third move to another place tells the two fields apart: the old position is saved before
    // the new one is written.
    GuestCall(0x0003B100).ecx(e).args({1, 2, 3, 4}).pops(16).run();
    EXPECT_EQ(rd32(e + E::kPrevPosition), 0x3F000000u);
    EXPECT_EQ(rd32(e + E::kPosition + 12), 4u);

    GuestCall(0x0003AAB0).ecx(e).eax(0x600D).pops(0).run();
    EXPECT_EQ(g_eax, 0x600Du);  // eax unchanged
    EXPECT_EQ(rd8(e + E::kSpawningOff), 1);
    EXPECT_EQ(rd8(e + E::kState), 2);
}

TEST_F(EmitterTest, ReleaseGivesEveryParticleBackByTheDrawKind) {
    wr32(e + E::kParams, params);
    // The upper bits are set on purpose. Only 0xFFF1 & 0xF = 1 is the kind, so a routine that
    // compared the whole word would not find it.
    wr32(params + EmitterParams::kFlags, 0xFFF1);  // draw kind 1 in the low four bits
    const std::vector<uint32_t> held = hand(3);
    // The second one heads a chain of one member.
    vavodo_call(sub_00036CE0, 0x00012345);
    // The allocation returns the particle in eax, which has to be read before another guest call
    // overwrites it.
    const uint32_t member = g_eax;
    wr32(held[1] + EffectParticle::kChainNext, member);
    wr32(held[1] + EffectParticle::kChainCount, 1);
    wr32(member + EffectParticle::kChainNext, 0);
    EXPECT_EQ(GuestCall(0x0003AAC0).ecx(e).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(e + E::kFirstParticle), 0u);
    EXPECT_EQ(rd16(e + E::kParticleCount), 0);
    EXPECT_EQ(rd8(e + E::kSpawningOff), 1);
    EXPECT_EQ(rd8(e + E::kState), 3);
    // Three listed particles and one chain member were out. If release did not follow the chain,
    // the free list would be one short and the in-use count would stay at 1.
    EXPECT_EQ(free_list().size(), kParticleCount);
    EXPECT_EQ(rd32(stat_word(stats::kInUse)), 0u);
}

TEST_F(EmitterTest, ReleaseWithoutParticlesWritesOnlyItsFields) {
    wr32(e + E::kFirstParticle, 0);
    wr32(e + E::kParams, 0);  // not read without particles
    // This marks the x87 slot that the next push would use, with & 7 wrapping from 0 to 7. It is
    // done before the snapshot, so the write does not count as a change.
    g_fp_stack[(g_fp_top - 1) & 7] = kPoisonX87;
    GuestSnapshot before;
    GuestCall(0x0003AAC0).ecx(e).pops(0).result(Result::Eax).run();
    // The ranges are the places allowed to change: 64 bytes of stack below esp, the two bytes of
    // the particle count, and everything from the spawning flag to the end of the emitter.
    EXPECT_EQ(before.changes({{g_esp - 0x40, g_esp}, {e + E::kParticleCount, e + E::kParticleCount + 2},
                              {e + E::kSpawningOff, e + E::kBytes}},
                             false),
              "");
    EXPECT_EQ(rd16(e + E::kParticleCount), 0);
    EXPECT_EQ(rd8(e + E::kState), 3);
}

TEST_F(EmitterTest, ClearEmptiesTheEmitterWhateverItsState) {
    for (uint8_t state : {0, 1, 2, 3}) {
        SCOPED_TRACE(state);
        // A new pool for each pass lets the free count at the end be compared with the full pool,
        // whatever the pass before did.
        build_free_pool();
        wr32(e + E::kParams, params);
        wr32(params + EmitterParams::kFlags, 2);
        hand(2);
        wr8(e + E::kState, state);
        wr8(e + E::kSpawningOff, 0x33);
        wr32(e + E::kSpawnRecord, 0x1234);
        wr32(e + E::kTime, 0x40400000);
        // Types 2000 to 2003 differ from 3003, so each slot has to be rewritten to pass.
        for (uint32_t s = 0; s < 4; s++) wr16(e + E::kSlotTypes + 2 * s, 2000 + s);
        EXPECT_EQ(GuestCall(0x0003AB40).ecx(e).pops(0).result(Result::Eax).run().eax, 3003u);
        EXPECT_EQ(rd32(e + E::kSpawnRecord), 0u);
        for (uint32_t off : {E::kUpdate1Record, E::kUpdate2Record, E::kParticleRecord, E::kParams,
                             E::kFirstParticle, E::kTime})
            EXPECT_EQ(rd32(e + off), 0u) << off;
        for (uint32_t s = 0; s < 4; s++) EXPECT_EQ(rd16(e + E::kSlotTypes + 2 * s), 3003);
        EXPECT_EQ(rd16(e + E::kParticleCount), 0);
        // Clear gives the particles back as release does, but state and spawning flag keep their
        // values, where release would leave 3 and 1.
        EXPECT_EQ(rd8(e + E::kState), state);
        EXPECT_EQ(rd8(e + E::kSpawningOff), 0x33);
        EXPECT_EQ(free_list().size(), kParticleCount);
    }
}

}  // namespace
