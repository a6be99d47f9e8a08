// The effect group's routines over real emitters: reset, allocation (and a
// pool that runs out), begin, the slot routines, start, restart, move, set
// matrix, stop, release, clear and the finished test.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <optional>
#include <vector>

#include "effect_builder.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using G = fx::EffectGroup;
using E = fx::EffectEmitter;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

// The group runs over real emitters and a real particle pool; only the memory pool and the removal
// of render records are replaced, so that requests can be counted and made to fail. Most tests
// call make, then fill for the slots they need. The group skips an emitter that was allocated but
// never filled.
class GroupTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        build_free_pool();
        // Both fakes are optionals because they can be built only after the base class has
        // prepared the guest memory.
        pool.emplace([this](uint32_t n) { return heap(n); });
        // The fake pops no bytes, as the caller cleans the stack, so the number of argument words
        // to record is given separately.
        removal.emplace(0x000235E0, 0);
        removal->args(1);
        group = heap(G::kBytes);
        for (uint32_t i = 0; i < G::kBytes; i++) wr8(group + i, 0xAA);
        params = heap(0x40);
        spawn = heap(16);
        particle = heap(16);
        wr16(spawn, 2000);
        wr16(particle, 3000);
    }

    // Reset, then the emitters from a pool that serves `n` blocks.
    uint8_t make(uint32_t n = 8) {
        pool->serve(n);
        GuestCall(0x0003B440).ecx(group).pops(0).result(Result::Eax).run();
        return static_cast<uint8_t>(GuestCall(0x0003B6D0).ecx(group).pops(0).result(Result::Al).run().eax);
    }
    // The slot is read anew on each call, so the result follows when a test replaces the pointer
    // in it.
    uint32_t emitter(uint32_t s) const { return rd32(G::slot(group, s)); }
    // The slot's own emitter is passed back in, so the pointer stays and only the set-up takes
    // effect. Both update records are null. Seven arguments make the 28 bytes.
    void fill(uint32_t s) {
        GuestCall(0x0003B9C0).ecx(group).args({s, emitter(s), params, spawn, 0, 0, particle}).pops(28)
            .result(Result::Eax).run();
    }
    // The position goes by value as four float bit patterns, followed by the address of the
    // matrix: five words, 20 bytes.
    void start(const float pos[4], uint32_t matrix) {
        GuestCall(0x0003B820)
            .ecx(group)
            .args({vavodo_bits(pos[0]), vavodo_bits(pos[1]), vavodo_bits(pos[2]), vavodo_bits(pos[3]), matrix})
            .pops(20)
            .run();
    }
    uint32_t matrix_of(uint32_t first_word) {
        const uint32_t m = heap(64);
        for (uint32_t i = 0; i < 16; i++) wr32(m + 4 * i, first_word + i);
        return m;
    }
    // al and edx of the finished test.
    std::pair<uint8_t, uint32_t> finished() {
        // al is 1 when no set-up emitter is unfinished. edx is the slot where the scan ended: the
        // first unfinished one, or 8 when it passed them all.
        const GuestCallResult r = GuestCall(0x0003BBA0).ecx(group).pops(0).result(Result::Regs).run();
        return {static_cast<uint8_t>(r.eax), r.edx};
    }
    void stop() { GuestCall(0x0003B510).ecx(group).pops(0).run(); }
    void release() { GuestCall(0x0003B580).ecx(group).pops(0).run(); }
    void clear() { GuestCall(0x0003B5D0).ecx(group).pops(0).run(); }

    std::optional<FakeGamePool> pool;
    std::optional<FakeFn> removal;
    uint32_t group = 0, params = 0, spawn = 0, particle = 0;
};

// In a 4x4 matrix stored as 16 words the diagonal is at 0, 5, 10 and 15, the indices divisible by
// 5.
void expect_identity(uint32_t m) {
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rd32(m + 4 * i), i % 5 == 0 ? 0x3F800000u : 0u) << i;
}

TEST_F(GroupTest, ResetMakesFreshMemoryAGroup) {
    EXPECT_EQ(GuestCall(0x0003B440).ecx(group).pops(0).result(Result::Eax).run().eax, group);
    for (uint32_t s = 0; s < 8; s++) EXPECT_EQ(emitter(s), 0u);
    for (uint32_t off : {G::kPosition, G::kPrevPosition}) {
        EXPECT_EQ(rd32(group + off), 0u);
        EXPECT_EQ(rd32(group + off + 8), 0u);
        EXPECT_EQ(rd32(group + off + 12), 0x3F800000u);
    }
    expect_identity(group + G::kMatrix);
    EXPECT_EQ(rd8(group + G::kPaused), 0);
    EXPECT_EQ(rd8(group + G::kStopping), 0);
    // The fill in the next byte shows that the pause flag is written as a single byte.
    EXPECT_EQ(rd8(group + G::kPaused + 1), 0xAA);
    for (uint32_t off : {G::kDefinition, G::kRecordState, G::kRecordTime, G::kRecordFade, G::kAge})
        EXPECT_EQ(rd32(group + off), 0u) << off;
    // All ones means no render record. Zero cannot serve for that, because index 0 is a valid
    // record.
    EXPECT_EQ(rd32(group + G::kRenderRecord), 0xFFFFFFFFu);
    for (uint32_t c = 0; c < 3; c++) {
        EXPECT_EQ(rd32(group + G::kBoundsMin + 4 * c), 0x7F7FFFFFu);
        EXPECT_EQ(rd32(group + G::kBoundsMax + 4 * c), 0xFF7FFFFFu);
    }
    EXPECT_EQ(rd32(group + G::kBoundsMin + 12), 0x3F800000u);
    EXPECT_EQ(rd32(group + G::kBoundsMax + 12), 0x3F800000u);
}

TEST_F(GroupTest, AllocationGivesEightInitialisedEmitters) {
    EXPECT_EQ(make(8), 1);
    EXPECT_EQ(pool->fn.calls.size(), 8u);
    for (const FakeCall& c : pool->fn.calls) EXPECT_EQ(c.arg(0), 192u);
    for (uint32_t s = 0; s < 8; s++) {
        ASSERT_NE(emitter(s), 0u);
        // The empty-slot type shows that each block was initialised, not just stored in its slot.
        EXPECT_EQ(rd16(emitter(s) + E::kSlotTypes), 3003);
        EXPECT_EQ(rd32(emitter(s) + E::kSpawnRecord), 0u);
    }
    EXPECT_EQ(finished(), (std::pair<uint8_t, uint32_t>{1, 8}));  // none set up
}

TEST_F(GroupTest, APoolThatServesThreeLeavesTheLaterSlots) {
    GuestCall(0x0003B440).ecx(group).pops(0).result(Result::Eax).run();
    // Markers 0x1113 to 0x1117 show which slots the allocation writes.
    for (uint32_t s = 3; s < 8; s++) wr32(G::slot(group, s), 0x1110 + s);
    pool->serve(3);
    const GuestCallResult r = GuestCall(0x0003B6D0).ecx(group).pops(0).result(Result::Al).run();
    EXPECT_EQ(r.eax, 0u);
    for (uint32_t s = 0; s < 3; s++) EXPECT_NE(emitter(s), 0u);
    // The fourth request fails. Its null is stored over the marker in slot 3 and the loop ends
    // there, so slots 4 to 7 keep their old words and the pool sees four requests, not eight.
    // Without the reset beforehand those later slots would hold garbage.
    EXPECT_EQ(emitter(3), 0u);
    for (uint32_t s = 4; s < 8; s++) EXPECT_EQ(emitter(s), 0x1110 + s);
    EXPECT_EQ(pool->fn.calls.size(), 4u);
}

TEST_F(GroupTest, BeginDropsTheRecordAndFillSetsTheEmitterUp) {
    make();
    // All these fields get values that begin has to change, except the fade, which it must leave
    // at 0.5.
    wr32(group + G::kRenderRecord, 5);
    wr8(group + G::kStopping, 1);
    wr8(group + G::kPaused, 1);
    wrf(group + G::kAge, 3.0f);
    wr32(group + G::kRecordState, 2);
    wrf(group + G::kRecordTime, 1.0f);
    wrf(group + G::kRecordFade, 0.5f);
    for (uint32_t w = 0; w < 4; w++) wr32(group + G::kPosition + 4 * w, 0x40100000 + w);
    const uint32_t definition = heap(0x50);
    EXPECT_EQ(GuestCall(0x0003B720).ecx(group).args({definition}).pops(4).result(Result::Eax).run().eax, definition);
    EXPECT_EQ(rd8(group + G::kStopping), 0);
    EXPECT_EQ(rd8(group + G::kPaused), 0);
    EXPECT_EQ(rd32(group + G::kAge), 0u);
    EXPECT_EQ(rd32(group + G::kRecordState), 0u);
    EXPECT_EQ(rd32(group + G::kRecordTime), 0u);
    EXPECT_EQ(rdf(group + G::kRecordFade), 0.5f);
    EXPECT_EQ(rd32(group + G::kRenderRecord), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(group + G::kDefinition), definition);
    // The box shrinks to the group's current position, the same four words in minimum and maximum,
    // unlike the inside-out box after reset.
    for (uint32_t w = 0; w < 4; w++) {
        EXPECT_EQ(rd32(group + G::kBoundsMin + 4 * w), 0x40100000 + w);
        EXPECT_EQ(rd32(group + G::kBoundsMax + 4 * w), 0x40100000 + w);
    }
    EXPECT_TRUE(removal->calls.empty());  // dropped, not removed

    // The getter returns the emitter pointer of a slot; the first and the last slot cover both
    // ends of the range.
    for (uint32_t s : {0u, 7u})
        EXPECT_EQ(GuestCall(0x0003B9B0).ecx(group).args({s}).pops(4).result(Result::Eax).run().eax, emitter(s));
    // This block never went through initialise. The fill routine stores whatever pointer it is
    // given in the slot and then runs the set-up on it, so it can also replace the emitter of a
    // slot.
    const uint32_t other = heap(E::kBytes);
    const GuestCallResult r = GuestCall(0x0003B9C0)
                                  .ecx(group)
                                  .args({6, other, params, spawn, 0, 0, particle})
                                  .pops(28)
                                  .result(Result::Eax)
                                  .run();
    EXPECT_EQ(r.eax, 0u);  // the set-up's
    EXPECT_EQ(emitter(6), other);
    EXPECT_EQ(rd32(other + E::kParams), params);
    EXPECT_EQ(rd32(other + E::kSpawnRecord), spawn);
    EXPECT_EQ(rd32(other + E::kParticleRecord), particle);
    EXPECT_EQ(rd8(other + E::kSpawningOff), 1);
}

TEST_F(GroupTest, StartPlacesTheSetUpEmittersFromItsOwnArguments) {
    make();
    fill(1);
    fill(4);
    // The emitter's own start routine is replaced to record what the group passes to it. It pops
    // two arguments, 8 bytes.
    FakeFn place(0x0003B0B0, 8);
    place.returns_eax(0);
    std::vector<std::vector<uint32_t>> seen;
    // The position is read during the call, because its address points into the stack and the
    // words may be reused once start returns.
    place.body([&](const FakeCall& c) {
        std::vector<uint32_t> w;
        for (uint32_t i = 0; i < 4; i++) w.push_back(rd32(c.arg(0) + 4 * i));
        seen.push_back(w);
    });
    const float pos[4] = {1.5f, -2.0f, 3.25f, 0.5f};  // w other than 1.0 is kept
    const uint32_t m = matrix_of(0x42000000);
    // Taken before the call: five argument words lie below it, so the first one, x, is at esp -
    // 20.
    const uint32_t esp = g_esp;
    start(pos, m);
    // Slots are visited in ascending order, and the six emitters without a set-up get no call.
    ASSERT_EQ(place.calls.size(), 2u);
    EXPECT_EQ(place.calls[0].ecx, emitter(1));
    EXPECT_EQ(place.calls[1].ecx, emitter(4));
    for (const FakeCall& c : place.calls) {
        EXPECT_EQ(c.arg(0), esp - 20);  // the x argument's own word
        EXPECT_EQ(c.arg(1), m);
    }
    for (const auto& w : seen)
        EXPECT_EQ(w, (std::vector<uint32_t>{vavodo_bits(1.5f), vavodo_bits(-2.0f), vavodo_bits(3.25f),
                                            vavodo_bits(0.5f)}));
    // Start makes the previous position and both corners of the box equal to the new place, so no
    // movement or extent from an earlier run remains.
    for (uint32_t off : {G::kPosition, G::kPrevPosition, G::kBoundsMin, G::kBoundsMax})
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(group + off + 4 * i), pos[i]) << off;
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rd32(group + G::kMatrix + 4 * i), 0x42000000 + i);
    EXPECT_EQ(rd32(group + G::kRenderRecord), 0xFFFFFFFFu);
}

TEST_F(GroupTest, StopsReleasesAndTheFinishedTest) {
    make();
    fill(0);
    fill(3);
    fill(5);
    // All three set-up emitters are in state 0, so the scan already ends at slot 0.
    EXPECT_EQ(finished(), (std::pair<uint8_t, uint32_t>{0, 0}));
    wr8(emitter(0) + E::kState, 3);
    wr8(emitter(3) + E::kState, 3);
    // Slots 0 and 3 are now in state 3, which counts as finished, and the unfilled ones between
    // are passed over, so slot 5 is the first to hold the group back.
    EXPECT_EQ(finished(), (std::pair<uint8_t, uint32_t>{0, 5}));
    wr32(G::slot(group, 5), 0);  // an empty slot is skipped
    EXPECT_EQ(finished(), (std::pair<uint8_t, uint32_t>{1, 8}));
    // Slots 5 and 6 now share one emitter, which was never filled. From here on only slots 0 and 3
    // hold set-up emitters.
    wr32(G::slot(group, 5), emitter(6));  // not set up: skipped
    EXPECT_EQ(finished(), (std::pair<uint8_t, uint32_t>{1, 8}));

    // Stop without a record: done at once; finished emitters stop too.
    stop();
    EXPECT_EQ(rd8(group + G::kStopping), 1);
    EXPECT_EQ(rd32(group + G::kRecordState), 4u);
    EXPECT_EQ(rd8(emitter(0) + E::kState), 2);
    EXPECT_EQ(rd8(emitter(3) + E::kState), 2);
    EXPECT_EQ(rd8(emitter(6) + E::kState), 0);  // not set up

    // With a record: fade out, then done; the record stays registered.
    for (uint32_t index : {0u, 9u}) {
        SCOPED_TRACE(index);
        wr32(group + G::kRenderRecord, index);
        wr32(group + G::kRecordState, 2);
        wrf(group + G::kRecordTime, 4.0f);
        // The first stop begins the fade: state 3, fade 1.0 and the time back from 4.0 to 0. A
        // second stop while in state 3 cuts the fade short and goes to 4.
        stop();
        EXPECT_EQ(rd32(group + G::kRecordState), 3u);
        EXPECT_EQ(rdf(group + G::kRecordFade), 1.0f);
        EXPECT_EQ(rd32(group + G::kRecordTime), 0u);
        stop();
        EXPECT_EQ(rd32(group + G::kRecordState), 4u);
        EXPECT_TRUE(removal->calls.empty());
    }
    wr32(group + G::kRecordState, 4);
    stop();  // state 4 with a record: a fresh fade
    EXPECT_EQ(rd32(group + G::kRecordState), 3u);

    // Release: particles back, the record removed, every set-up emitter finished.
    hand_particles(emitter(3), 1);
    // The pointers are saved to show that release empties the emitters but leaves them in their
    // slots.
    const uint32_t kept[8] = {emitter(0), emitter(1), emitter(2), emitter(3), emitter(4), emitter(5), emitter(6),
                              emitter(7)};
    release();
    ASSERT_EQ(removal->calls.size(), 1u);
    // Index 9 is left from the last pass of the loop above.
    EXPECT_EQ(removal->calls[0].arg(0), 9u);
    EXPECT_EQ(rd32(group + G::kRenderRecord), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(group + G::kRecordState), 4u);
    for (uint32_t s = 0; s < 8; s++) EXPECT_EQ(emitter(s), kept[s]);
    EXPECT_EQ(free_list().size(), kParticleCount);
    EXPECT_EQ(finished(), (std::pair<uint8_t, uint32_t>{1, 8}));
    release();  // no record: nothing removed
    EXPECT_EQ(removal->calls.size(), 1u);

    // Restart after release: every set-up emitter back to 0 at the group's place.
    for (uint32_t w = 0; w < 4; w++) wr32(group + G::kPosition + 4 * w, 0x3E000000 + w);
    // Restart forgets this index without calling the removal, so the call count below stays at 1.
    wr32(group + G::kRenderRecord, 2);
    // Restart takes no arguments: it places the emitters from the position and matrix stored in
    // the group, so those must be set beforehand.
    GuestCall(0x0003B910).ecx(group).pops(0).run();
    for (uint32_t s : {0u, 3u}) {
        EXPECT_EQ(rd8(emitter(s) + E::kState), 0);
        EXPECT_EQ(rd32(emitter(s) + E::kPosition + 12), 0x3E000003u);
        EXPECT_EQ(rd32(emitter(s) + E::kMatrix), rd32(group + G::kMatrix));
    }
    EXPECT_EQ(rd8(emitter(6) + E::kState), 0);
    EXPECT_EQ(rd32(group + G::kRenderRecord), 0xFFFFFFFFu);
    EXPECT_EQ(removal->calls.size(), 1u);
    // The box is again a single point at the group's position, here word 1.
    EXPECT_EQ(rd32(group + G::kBoundsMax + 4), 0x3E000001u);
}

TEST_F(GroupTest, MoveAndSetMatrixReachOnlySetUpEmitters) {
    make();
    // The arguments are small integers used as raw bit patterns; the words are only copied, so
    // they need not be sensible floats.
    GuestCall(0x0003BA00).ecx(group).args({1, 2, 3, 4}).pops(16).run();  // no emitter set up
    // The previous position takes the 1.0 that reset had put in the last word, which shows that
    // the group itself moves even when no emitter does.
    EXPECT_EQ(rd32(group + G::kPrevPosition + 12), 0x3F800000u);
    EXPECT_EQ(rd32(group + G::kPosition + 8), 3u);
    EXPECT_EQ(rd32(emitter(0) + E::kPosition + 8), 0u);
    fill(2);
    // A marker: move must not touch the box, whereas start would overwrite it.
    wrf(group + G::kBoundsMin, 7.0f);
    GuestCall(0x0003BA00).ecx(group).args({5, 6, 7, 8}).pops(16).run();
    EXPECT_EQ(rd32(group + G::kPrevPosition + 8), 3u);
    EXPECT_EQ(rd32(emitter(2) + E::kPosition), 5u);
    EXPECT_EQ(rd32(emitter(3) + E::kPosition), 0u);
    EXPECT_EQ(rdf(group + G::kBoundsMin), 7.0f);

    const uint32_t m = matrix_of(0x43000000);
    GuestCall(0x0003BA90).ecx(group).args({m}).pops(4).run();
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(rd32(group + G::kMatrix + 4 * i), 0x43000000 + i);
        // The filled emitter gets its own copy of the matrix in its first 64 bytes, while its
        // unfilled neighbour in slot 1 keeps zeros.
        EXPECT_EQ(rd32(emitter(2) + 4 * i), 0x43000000 + i);
        EXPECT_EQ(rd32(emitter(1) + 4 * i), 0u);
    }
}

TEST_F(GroupTest, ClearKeepsTheEmittersButNoneIsSetUp) {
    make();
    fill(0);
    fill(7);
    // Definition, record time and fade get values that clear has to preserve; position and pause
    // flag below get values that it has to reset.
    wr32(group + G::kDefinition, 0x1234);
    wrf(group + G::kRecordTime, 2.0f);
    wrf(group + G::kRecordFade, 0.25f);
    wr32(group + G::kRenderRecord, 0);  // index 0 is a record
    wr8(group + G::kPaused, 1);
    for (uint32_t w = 0; w < 4; w++) wr32(group + G::kPosition + 4 * w, 0x44000000);
    const uint32_t kept0 = emitter(0);
    clear();
    ASSERT_EQ(removal->calls.size(), 1u);
    EXPECT_EQ(removal->calls[0].arg(0), 0u);
    // The emitter stays in its slot and loses only its records, so the slot can be filled again
    // without another allocation.
    EXPECT_EQ(emitter(0), kept0);
    EXPECT_EQ(rd32(emitter(0) + E::kSpawnRecord), 0u);
    EXPECT_EQ(rd32(emitter(7) + E::kSpawnRecord), 0u);
    EXPECT_EQ(rd32(group + G::kRecordState), 4u);
    EXPECT_EQ(rd32(group + G::kDefinition), 0x1234u);
    EXPECT_EQ(rdf(group + G::kRecordTime), 2.0f);
    EXPECT_EQ(rdf(group + G::kRecordFade), 0.25f);
    EXPECT_EQ(rd8(group + G::kPaused), 0);
    expect_identity(group + G::kMatrix);
    // After clear the box is the point (0, 0, 0, 1) at the reset position, not the inside-out box
    // that reset leaves.
    for (uint32_t off : {G::kPosition, G::kBoundsMin, G::kBoundsMax}) {
        EXPECT_EQ(rd32(group + off), 0u);
        EXPECT_EQ(rd32(group + off + 12), 0x3F800000u);
    }
    EXPECT_EQ(finished(), (std::pair<uint8_t, uint32_t>{1, 8}));
    // Start then places no emitter.
    const float pos[4] = {1, 1, 1, 1};
    // With no emitter set up, start changes only the group, and the emitter's position stays 0
    // instead of becoming 1.0.
    start(pos, matrix_of(0));
    EXPECT_EQ(rd32(emitter(0) + E::kPosition), 0u);
}

}  // namespace
