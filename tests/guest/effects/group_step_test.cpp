// The effect group's per-frame step and update over real emitter routines:
// pausing and the finished test, the start and stop conditions through the
// decision tables planted permuted, slot numbers outside 1..8, the box and
// its test, the render record's states, fades and description, and the
// update handing every set-up emitter on.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"
#include "support/expected_report.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using G = fx::EffectGroup;
using E = fx::EffectEmitter;
using Def = fx::EffectDefinition;

namespace VAVODO_TEST_FILE {
using namespace fx;

// Runs the group's step and update routines on a group, definition and emitters built by hand,
// with the routines they call replaced by fakes. The GroupStep fixture plants the decision tables
// and a few constants in the image, so the results have to follow the planted values. A test fills
// slots with emitter(), calls step() and reads back the emitter states, age, box and record fields
// along with the calls the fakes received. GroupRecord adds a definition with a render record, and
// its at_state() puts that record straight into a chosen state. Slots and fields carry over from
// step to step within a test, so the loops clear or rewrite what they depend on.
constexpr uint32_t kStep = 0x0003BBE0, kUpdate = 0x0003B790;
// Tables of code addresses indexed by mode minus 1: mode 1 takes the first word.
constexpr uint32_t kStartTable = 0x0003C35C, kStopTable = 0x0003C374, kRecordTable = 0x0003C38C;
constexpr uint32_t kAppearTable = 0x0003C39C, kKindTable = 0x0003C3B4, kVanishTable = 0x0003C3C4;
// All are exact in binary. kOne differs from 1.0 so that a result shows whether the routine read
// the image's constant or used a real 1.0.
constexpr float kBoxValue = 12345.5f, kColourScale = 0.5f, kOne = 1.25f;  // odd image values
constexpr float kDt = 0.25f;

// The blocks of each table, planted in these (permuted) orders.
constexpr uint32_t kStartBlocks[6] = {0x3BD19, 0x3BD14, 0x3BD00, 0x3BCEC, 0x3BCD7, 0x3BCCA};
// 0x3BD7D stands here twice, so modes 2 and 6 behave alike; mode_of() finds the first and gives 2.
constexpr uint32_t kStopBlocks[6] = {0x3BD82, 0x3BD7D, 0x3BD69, 0x3BD55, 0x3BD40, 0x3BD7D};
constexpr uint32_t kRecordBlocks[4] = {0x3BF6B, 0x3C0EB, 0x3C11E, 0x3C19F};
// 0x3C1E2 is also in the vanish table; in both it is the block that leaves the record's state
// alone.
constexpr uint32_t kAppearBlocks[6] = {0x3C1E2, 0x3BFE2, 0x3BFC6, 0x3BFAE, 0x3BF91, 0x3BF80};
constexpr uint32_t kKindBlocks[4] = {0x3C01C, 0x3C012, 0x3C00C, 0x3C002};  // kinds 6, 5, 0, 3
constexpr uint32_t kVanishBlocks[6] = {0x3C193, 0x3C17F, 0x3C16B, 0x3C144, 0x3C133, 0x3C1E2};

// Turns a block address into the mode that selects it, so the cases can name blocks and stay right
// if the planted order changes. 0x3BD00 is at index 2 of the start table and gives mode 3; a block
// not in the table gives 0.
uint32_t mode_of(const uint32_t* blocks, uint32_t n, uint32_t block) {
    for (uint32_t i = 0; i < n; i++)
        if (blocks[i] == block) return i + 1;
    return 0;
}

struct GroupFakes {
    FakeFn enter{0x000E6080, 0}, marker{0x000E60B0, 0}, leave{0x000E6AC0, 0};
    // The emitter step removes its dt itself, while the arguments of the other fakes are left to
    // the caller and declared in SetUp.
    FakeFn step{0x0003ACD0, 4};
    FakeFn make{0x00023410, 0}, place{0x00023260, 0}, intensity{0x00022B50, 0}, colours{0x00022AC0, 0},
        remove{0x000235E0, 0};
    FakeFn queue{0x00036E00, 0};
};

class GroupStep : public GuestCodeTest {
protected:
    // Leaves a group with no emitters, age 1, position (3, 4, 5, 6) and no render record. The
    // fakes and tables must be in place before a test's first step.
    void SetUp() override {
        GuestCodeTest::SetUp();
        f.emplace();
        f->marker.args(1);
        f->step.args(1);
        f->place.args(5);
        f->intensity.args(2);
        f->colours.args(4);
        f->remove.args(1);
        f->queue.args(2);
        // The description is copied as fifteen words while the call runs, because it is in the
        // step's own stack frame. The value put in eax is what the step stores as its record
        // index.
        f->make.args(1).body([this](const FakeCall& c) {
            description.clear();
            for (uint32_t i = 0; i < 60; i += 4) description.push_back(rd32(c.arg(0) + i));
            g_eax = next_record;
        });
        ImagePlanter().f32(0x00170768, kBoxValue).f32(0x00170A60, kColourScale).f32(0x0018AC38, kOne);
        auto plant = [](uint32_t table, const uint32_t* blocks, uint32_t n) {
            for (uint32_t i = 0; i < n; i++) ImagePlanter().u32(table + 4 * i, blocks[i]);
        };
        plant(kStartTable, kStartBlocks, 6);
        plant(kStopTable, kStopBlocks, 6);
        plant(kRecordTable, kRecordBlocks, 4);
        plant(kAppearTable, kAppearBlocks, 6);
        plant(kKindTable, kKindBlocks, 4);
        plant(kVanishTable, kVanishBlocks, 6);
        group = heap(G::kBytes + 64);
        // Words past the end of the group hold their own offsets, so a stray write there can be
        // detected and located.
        for (uint32_t i = G::kBytes; i < G::kBytes + 64; i += 4) wr32(group + i, 0xDEAD0000 + i);  // guard
        definition = heap(0x50);
        wr32(group + G::kDefinition, definition);
        wr32(group + G::kRenderRecord, 0xFFFFFFFF);
        for (uint32_t i = 0; i < 4; i++) wrf(group + G::kPosition + 4 * i, 3.0f + i);
        wrf(group + G::kAge, 1.0f);
    }
    // The fakes are removed before the base class tears down, the reverse of the order in SetUp.
    void TearDown() override {
        f.reset();
        GuestCodeTest::TearDown();
    }
    // An emitter in slot s: set up, in `state`, with `flags`, box (lo, hi).
    uint32_t emitter(uint32_t s, uint8_t state = E::kSpawning, uint32_t flags = 0, float lo = -1.0f, float hi = 1.0f) {
        const uint32_t e = heap(E::kBytes), p = heap(0x40);
        wr32(e + E::kParams, p);
        wr32(p + EmitterParams::kFlags, flags);
        wr32(e + E::kSpawnRecord, heap(16));
        wr8(e + E::kState, state);
        // The components differ, as in minima of -1, -2 and -3, so a mix-up between axes would be
        // seen.
        for (uint32_t c = 0; c < 3; c++) {
            wrf(e + E::kBoundsMin + 4 * c, lo - c);
            wrf(e + E::kBoundsMax + 4 * c, hi + c);
        }
        // The w words are 7 and 8 so that copying them into the group's box would fail the test
        // that expects 1.0 there.
        wrf(e + E::kBoundsMin + 12, 7.0f);
        wrf(e + E::kBoundsMax + 12, 8.0f);
        // Replaces whatever emitter the slot held; the old one remains in guest memory but the
        // group no longer refers to it.
        wr32(G::slot(group, s), e);
        return e;
    }
    // The group goes in ecx and dt on the stack as the bits of a float, which the routine removes
    // itself.
    void step(float dt = kDt) { GuestCall(kStep).ecx(group).args({vavodo_bits(dt)}).pops(4).result(Result::None).run(); }
    uint8_t state(uint32_t e) const { return rd8(e + E::kState); }
    uint32_t record_state() const { return rd32(group + G::kRecordState); }

    std::optional<GroupFakes> f;
    uint32_t group = 0, definition = 0;
    // The index the faked make returns; 0xFFFFFFFF plays the part of no free record.
    uint32_t next_record = 5;
    std::vector<uint32_t> description;
};

TEST_F(GroupStep, APausedGroupOnlyMakesTheMarkerCalls) {
    emitter(0);
    wr8(group + G::kPaused, 1);
    // The flags select a record kind, so the unchanged record time shows that a pause holds the
    // render record as well.
    wr32(definition + Def::kGroupFlags, 0x100);
    step();
    EXPECT_EQ(f->step.calls.size(), 0u);
    EXPECT_EQ(rdf(group + G::kAge), 1.0f);
    EXPECT_EQ(rd32(group + G::kRecordTime), 0u);
    ASSERT_EQ(f->marker.calls.size(), 1u);
    EXPECT_EQ(f->marker.calls[0].arg(0), 11u);
    EXPECT_EQ(f->enter.calls.size(), 1u);
    EXPECT_EQ(f->leave.calls.size(), 1u);
    EXPECT_EQ(rd32(stat_word(stats::kGroupSteps)), 0u);
}

// Empty slots do not stop the group from counting as finished. The return comes before the age and
// the step counter change, yet leave is still called to match enter.
TEST_F(GroupStep, AllFinishedReturnsAfterTheTest) {
    emitter(0, E::kFinished);
    emitter(3, E::kFinished);
    wr32(definition + Def::kGroupFlags, 0x100);
    step();
    EXPECT_EQ(f->step.calls.size(), 0u);
    EXPECT_EQ(rdf(group + G::kAge), 1.0f);
    EXPECT_EQ(rd32(stat_word(stats::kGroupSteps)), 0u);
    EXPECT_EQ(f->leave.calls.size(), 1u);
}

// Start blocks by the permuted table, with the other emitter (slot n - 1)
// absent, without particles and with them.
TEST_F(GroupStep, StartModesFollowTheTable) {
    // The three results are for the other slot being empty, holding an emitter without particles
    // and holding one with them. 0x3BCD7 needs particles, 0x3BCEC and 0x3BD00 need just the
    // emitter, and 0x3BCCA and 0x3BD14 start regardless.
    struct Case {
        uint32_t block;
        bool started_none, started_empty, started_particles;
    } cases[] = {
        {0x3BCCA, true, true, true},  {0x3BCD7, false, false, true}, {0x3BCEC, false, true, true},
        {0x3BD00, false, true, true}, {0x3BD14, true, true, true},   {0x3BD19, false, false, false},
    };
    for (const Case& c : cases) {
        for (int other = 0; other < 3; other++) {
            SCOPED_TRACE(testing::Message() << std::hex << c.block << " other " << other);
            const uint32_t m = mode_of(kStartBlocks, 6, c.block);
            // Emitters of the previous pass would otherwise still occupy slot 4 and spoil the case
            // where it should be empty.
            for (uint32_t s = 0; s < 8; s++) wr32(G::slot(group, s), 0);
            // The start mode is in bits 8 to 11 of the flags, and the parameter set next counts
            // slots from 1.
            const uint32_t e = emitter(0, E::kSetUp, m << 8);
            wr32(rd32(e + E::kParams) + EmitterParams::kStartParam, 5);  // slot 4
            if (other > 0) {
                const uint32_t o = emitter(4, E::kFinished);
                if (other == 2) wr32(o + E::kFirstParticle, heap(128));
            }
            step();
            const bool started = other == 0 ? c.started_none : other == 1 ? c.started_empty : c.started_particles;
            EXPECT_EQ(state(e), started ? E::kSpawning : E::kSetUp);
        }
    }
}

// The start table has six entries, for modes 1 to 6; the other values the four-bit field can hold
// must not be looked up in it.
TEST_F(GroupStep, StartModesZeroAndSevenToFifteenNeverStart) {
    for (uint32_t m : {0u, 7u, 8u, 15u}) {
        SCOPED_TRACE(m);
        const uint32_t e = emitter(0, E::kSetUp, m << 8);
        step();
        EXPECT_EQ(state(e), E::kSetUp);
    }
}

// 0x3BD40 stops when the other emitter has particles, 0x3BD55 when it is stopping and 0x3BD69 when
// it is finished; 0x3BD7D always stops and 0x3BD82 never does.
TEST_F(GroupStep, StopModesFollowTheTableAndAStartedEmitterIsTestedInTheSamePass) {
    struct Case {
        uint32_t block;
        uint8_t other_state;
        bool other_particles, stopped;
    } cases[] = {
        {0x3BD40, E::kSpawning, true, true}, {0x3BD40, E::kSpawning, false, false},
        {0x3BD55, E::kStopping, false, true}, {0x3BD55, E::kFinished, false, false},
        {0x3BD69, E::kFinished, false, true}, {0x3BD69, E::kStopping, false, false},
        {0x3BD7D, E::kSetUp, false, true},    {0x3BD82, E::kFinished, true, false},
    };
    for (const Case& c : cases) {
        // In the second pass the emitter begins merely set up, so ending in kStopping after a
        // single step proves that the stop test follows the start at once.
        for (bool from_start : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::hex << c.block << " from start " << from_start);
            const uint32_t m = mode_of(kStopBlocks, 6, c.block);
            const uint32_t start = mode_of(kStartBlocks, 6, 0x3BD14);
            // The stop mode sits in bits 12 to 15, above the start mode. For 0x3BD55 it is 4 and
            // the unconditional start block has mode 2, which makes the flags 0x4200.
            const uint32_t e = emitter(1, from_start ? E::kSetUp : E::kSpawning, (m << 12) | (start << 8));
            wr32(rd32(e + E::kParams) + EmitterParams::kStopParam, 8);  // slot 7
            const uint32_t o = emitter(7, c.other_state);
            if (c.other_particles) wr32(o + E::kFirstParticle, heap(128));
            step();
            EXPECT_EQ(state(e), c.stopped ? E::kStopping : E::kSpawning);
        }
    }
}

// Slot numbers outside 1..8 name no emitter: the field the game read as one
// (the age, the box) or memory past the group is never taken for one.
TEST_F(GroupStep, SlotNumbersOutsideOneToEightNameNoEmitter) {
    // 0 falls before the first slot and 9 just after the last. 0x40000000 is here because four
    // times it overflows 32 bits to 0, so an address computed before the range check would land
    // back inside the group.
    for (uint32_t n : {0u, 9u, 10u, 16u, 0xFFFFFFFFu, 0x40000000u}) {
        SCOPED_TRACE(n);
        // This block starts the emitter as soon as the other one exists, so staying in kSetUp
        // proves that the number was not taken for an emitter.
        const uint32_t e = emitter(0, E::kSetUp, mode_of(kStartBlocks, 6, 0x3BCEC) << 8);
        wr32(rd32(e + E::kParams) + EmitterParams::kStartParam, n);
        step();
        EXPECT_EQ(state(e), E::kSetUp);
        for (uint32_t i = G::kBytes; i < G::kBytes + 64; i += 4) ASSERT_EQ(rd32(group + i), 0xDEAD0000 + i);
    }
    // The last valid numbers name slots 0 and 7.
    for (uint32_t n : {1u, 8u}) {
        SCOPED_TRACE(n);
        for (uint32_t s = 0; s < 8; s++) wr32(G::slot(group, s), 0);
        // The tested emitter sits at the opposite end from the slot it names: slot 7 when n is 1,
        // slot 0 when n is 8.
        const uint32_t e = emitter(n == 1 ? 7 : 0, E::kSetUp, mode_of(kStartBlocks, 6, 0x3BCEC) << 8);
        wr32(rd32(e + E::kParams) + EmitterParams::kStartParam, n);
        emitter(n - 1, E::kFinished);
        step();
        EXPECT_EQ(state(e), E::kSpawning);
    }
}

TEST_F(GroupStep, ATableWordThatIsNoBlockLeavesThroughTheDispatch) {
    const uint32_t scratch = heap(16);
    // This fake has no fixed address; placing it in a table slot makes its address readable from
    // scratch, to be planted as a jump target.
    FakeFn elsewhere(0, 0);
    FakeVtable(scratch).slot(0, elsewhere);
    // What the code there does: finishes the call (record unlinked, dt removed).
    elsewhere.body([](const FakeCall&) {
        // The jump arrives in the middle of the step, so the fake has to finish the routine's work
        // itself. The head is the step's own exception record, whose first word is the previous
        // head, and the 12 skips its three words.
        const uint32_t record = rd32(g_fs_base);
        wr32(g_fs_base, rd32(record));
        g_esp = record + 12 + 4;
    });
    // Index 2 is the entry for start mode 3, the mode given to the emitter below.
    ImagePlanter().u32(kStartTable + 4 * 2, rd32(scratch));
    const uint32_t e = emitter(0, E::kSetUp, 3 << 8);
    step();
    EXPECT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(state(e), E::kSetUp);
    EXPECT_EQ(f->step.calls.size(), 0u);
    EXPECT_EQ(f->leave.calls.size(), 0u) << "nothing of the routine runs after the jump";
}

// The calls come in slot order, and a finished emitter is stepped too as long as the group as a
// whole is not finished. An emitter with a null spawn record is passed over.
TEST_F(GroupStep, EveryEmitterIsSteppedWithDtAndTheAgeAdvances) {
    const uint32_t a = emitter(2, E::kStopping), b = emitter(5, E::kFinished);
    emitter(6);
    wr32(rd32(G::slot(group, 6)) + E::kSpawnRecord, 0);  // not set up: skipped
    step(0.375f);
    ASSERT_EQ(f->step.calls.size(), 2u);
    EXPECT_EQ(f->step.calls[0].ecx, a);
    EXPECT_EQ(f->step.calls[1].ecx, b);
    EXPECT_EQ(f->step.calls[0].arg(0), vavodo_bits(0.375f));
    EXPECT_EQ(rdf(group + G::kAge), 1.375f);
    EXPECT_EQ(rd32(stat_word(stats::kGroupSteps)), 1u);
}

TEST_F(GroupStep, TheBoxFromTheEmittersAndItsTest) {
    // One emitter: copied exactly, the w words kept at 1.0.
    emitter(0, E::kSpawning, 0, -2.5f, 4.5f);
    step();
    for (uint32_t c = 0; c < 3; c++) {
        EXPECT_EQ(rdf(group + G::kBoundsMin + 4 * c), -2.5f - c);
        EXPECT_EQ(rdf(group + G::kBoundsMax + 4 * c), 4.5f + c);
    }
    // The bits of a true 1.0 are expected, not the 1.25 planted as the image's constant.
    EXPECT_EQ(rd32(group + G::kBoundsMin + 12), kOneBits);
    EXPECT_EQ(rd32(group + G::kBoundsMax + 12), kOneBits);
    // Two: the smaller minimum and the larger maximum per component; a NaN takes the emitter's.
    const uint32_t b = emitter(1, E::kSpawning, 0, -1.0f, 9.0f);
    // A comparison with NaN is false, and the merge then takes the emitter's value. The NaN sits
    // in the later slot, so no further emitter can replace it.
    wrf(b + E::kBoundsMin + 4, NAN);
    step();
    EXPECT_EQ(rdf(group + G::kBoundsMin), -2.5f);
    EXPECT_TRUE(std::isnan(rdf(group + G::kBoundsMin + 4)));
    // The second emitter's z maximum is 9 + 2 = 11, against 6.5 from the first.
    EXPECT_EQ(rdf(group + G::kBoundsMax + 8), 11.0f);
    // Each of the six words alone at the planted value moves the box to the position.
    for (uint32_t word = 0; word < 6; word++) {
        SCOPED_TRACE(word);
        wr32(G::slot(group, 1), 0);
        const uint32_t e = rd32(G::slot(group, 0));
        for (uint32_t c = 0; c < 3; c++) {
            wrf(e + E::kBoundsMin + 4 * c, -2.0f);
            wrf(e + E::kBoundsMax + 4 * c, 2.0f);
        }
        wrf(e + (word < 3 ? E::kBoundsMin : E::kBoundsMax) + 4 * (word % 3), kBoxValue);
        step();
        for (uint32_t i = 0; i < 4; i++) {
            // All four words take the position, so w becomes 6 here instead of the usual 1.
            EXPECT_EQ(rdf(group + G::kBoundsMin + 4 * i), 3.0f + i);
            EXPECT_EQ(rdf(group + G::kBoundsMax + 4 * i), 3.0f + i);
        }
    }
}

// An emitter whose own box is empty leaves the group's empty, unless the
// planted test value is the largest float.
TEST_F(GroupStep, AnEmptyEmitterBoxLeavesTheGroupsEmptyUnlessTheTestValueMatches) {
    // An empty box has its minimum at the largest float and its maximum at the most negative, so
    // merging it changes nothing in a group box that starts out the same way.
    const uint32_t e = emitter(0);
    for (uint32_t c = 0; c < 3; c++) {
        wr32(e + E::kBoundsMin + 4 * c, kFltMaxBits);
        wr32(e + E::kBoundsMax + 4 * c, kNegFltMaxBits);
    }
    step();
    for (uint32_t c = 0; c < 3; c++) {
        EXPECT_EQ(rd32(group + G::kBoundsMin + 4 * c), kFltMaxBits);
        EXPECT_EQ(rd32(group + G::kBoundsMax + 4 * c), kNegFltMaxBits);
    }
    // The minimum now equals the test value, and the same empty box is moved to the position.
    ImagePlanter().u32(0x00170768, kFltMaxBits);
    step();
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(group + G::kBoundsMax + 4 * i), 3.0f + i);
}

// The render record through its states.
class GroupRecord : public GroupStep {
protected:
    // Gives the group one running emitter, so that it is not finished, and a definition whose
    // appear and vanish modes act without looking at another emitter. Fading in takes 1 second and
    // fading out 2.
    void SetUp() override {
        GroupStep::SetUp();
        emitter(0);
        // The kind selector is in bits 8 to 11 and the fade mode in bits 12 to 15.
        wr32(definition + Def::kGroupFlags, 0x100);  // kind selector 1, fade mode 0
        wrf(definition + Def::kFadeInTime, 1.0f);
        wrf(definition + Def::kFadeOutTime, 2.0f);
        wrf(definition + Def::kIntensity, 0.75f);
        wrf(definition + Def::kRecordExtra, 6.5f);
        wr8(definition + Def::kColour1, 10);
        wr8(definition + Def::kColour2, 20);
        wr8(definition + Def::kColour3, 30);
        for (uint32_t i = 0; i < 3; i++) wrf(definition + Def::kRecordOffset + 4 * i, 100.0f * (i + 1));
        wr8(definition + Def::kAppearMode, static_cast<uint8_t>(mode_of(kAppearBlocks, 6, 0x3BFE2)));
        wr8(definition + Def::kVanishMode, static_cast<uint8_t>(mode_of(kVanishBlocks, 6, 0x3C193)));
    }
    // Jumps to a record state without stepping through those before it, and forgets recorded calls
    // so that the counts start from here. An index of -1 means that no record is held.
    void at_state(uint32_t s, float time, float fade, int32_t index = 5) {
        wr32(group + G::kRecordState, s);
        wrf(group + G::kRecordTime, time);
        wrf(group + G::kRecordFade, fade);
        wr32(group + G::kRenderRecord, static_cast<uint32_t>(index));
        for (FakeFn* x : {&f->make, &f->place, &f->intensity, &f->colours, &f->remove}) x->calls.clear();
    }
};

TEST_F(GroupRecord, AppearMakesTheRecordFromItsDescription) {
    // Fills the stack area the step's frame will use with a pattern, so description words the
    // routine never writes can be recognised.
    for (uint32_t at = 0; at < 0x200; at += 4) wr32(0x0119FFF0 - 0x200 + at, 0x5A5A5A5A);  // the stack below
    step();
    EXPECT_EQ(record_state(), G::kRecordFadingIn);
    EXPECT_EQ(rd32(group + G::kRenderRecord), 5u);
    EXPECT_EQ(rd32(group + G::kRecordTime), 0u);
    ASSERT_EQ(description.size(), 15u);
    EXPECT_EQ(description[0], 6u) << "kind selector 1 through the permuted kind table";
    // Position plus offset: 3 + 100, 4 + 200 and 5 + 300.
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(std::bit_cast<float>(description[1 + i]), 3.0f + i + 100.0f * (i + 1));
    // The w is the position's 6 plus a true 1.0, not plus the planted 1.25.
    EXPECT_EQ(std::bit_cast<float>(description[4]), 6.0f + 1.0f);
    for (uint32_t i = 5; i < 9; i++) EXPECT_EQ(description[i], 0x5A5A5A5Au) << "left as the frame held it";
    // The colour bytes 10, 20 and 30 times the planted scale of 0.5.
    EXPECT_EQ(std::bit_cast<float>(description[9]), 5.0f);
    EXPECT_EQ(std::bit_cast<float>(description[10]), 10.0f);
    EXPECT_EQ(std::bit_cast<float>(description[11]), 15.0f);
    EXPECT_EQ(std::bit_cast<float>(description[12]), 0.75f);
    EXPECT_EQ(std::bit_cast<float>(description[13]), 6.5f);
    EXPECT_EQ(description[14], 0u);
    // The update in the same pass: fade 0 scales the intensity to 0.
    ASSERT_EQ(f->intensity.calls.size(), 1u);
    EXPECT_EQ(f->intensity.calls[0].arg(1), 0u);
    // Kind selectors 2..4 by the table; 5 leaves the kind word unwritten.
    const std::pair<uint32_t, uint32_t> kinds[] = {{2, 5}, {3, 0}, {4, 3}, {5, 0x5A5A5A5A}, {15, 0x5A5A5A5A}};
    // Selectors 5 and 15 lie beyond the four table entries, so the kind word keeps the stack
    // pattern, which has to be laid down again because the previous step used that stack.
    for (const auto& [selector, kind] : kinds) {
        SCOPED_TRACE(selector);
        for (uint32_t at = 0; at < 0x200; at += 4) wr32(0x0119FFF0 - 0x200 + at, 0x5A5A5A5A);
        wr16(definition + Def::kGroupFlags, static_cast<uint16_t>(selector << 8));
        at_state(G::kRecordWaiting, 0, 0, -1);
        step();
        ASSERT_EQ(f->make.calls.size(), 1u);
        ASSERT_EQ(description.size(), 15u);
        EXPECT_EQ(description[0], kind);
    }
}

// With no index to act on, the place and remove routines must not be called, while the timing runs
// as usual.
TEST_F(GroupRecord, NoFreeRecordKeepsMinusOneAndTheStatesGoOn) {
    next_record = 0xFFFFFFFF;
    step();
    EXPECT_EQ(record_state(), G::kRecordFadingIn);
    EXPECT_EQ(rd32(group + G::kRenderRecord), 0xFFFFFFFFu);
    EXPECT_EQ(f->place.calls.size(), 0u);
    // The first step left the time at 0; the fourth of these reaches 1.0, which still counts as
    // fading in, and the fifth passes it.
    for (int i = 0; i < 5; i++) step(0.25f);  // t = 1.25 > 1.0: shown
    EXPECT_EQ(record_state(), G::kRecordShown);
    step();  // vanish
    EXPECT_EQ(record_state(), G::kRecordFadingOut);
    // Eight steps bring the time to exactly 2.0, and the ninth goes over the limit.
    for (int i = 0; i < 9; i++) step(0.25f);
    EXPECT_EQ(record_state(), G::kRecordDone);
    EXPECT_EQ(f->place.calls.size(), 0u);
    EXPECT_EQ(f->remove.calls.size(), 0u);
}

// A time equal to the limit still belongs to the fade; the state changes once the time is greater.
TEST_F(GroupRecord, FadeInAndFadeOutAtAndAboveTheirTimes) {
    at_state(G::kRecordFadingIn, 0.75f, 0.0f);
    step(0.25f);  // t = 1.0 = fade_in_time
    EXPECT_EQ(record_state(), G::kRecordFadingIn);
    EXPECT_EQ(rdf(group + G::kRecordFade), 1.0f);
    step(0.25f);  // above
    EXPECT_EQ(record_state(), G::kRecordShown);
    // The fade is set to exactly 1.0 on leaving, not left at the 1.25 that dividing the time would
    // give.
    EXPECT_EQ(rd32(group + G::kRecordFade), kOneBits);
    EXPECT_EQ(f->place.calls.size(), 2u);
    EXPECT_EQ(f->intensity.calls.size(), 1u) << "the pass that shows it gives only the position";

    at_state(G::kRecordFadingIn, 0.0f, 0.0f);
    step(0.25f);
    EXPECT_EQ(rdf(group + G::kRecordFade), 0.25f);

    at_state(G::kRecordFadingOut, 1.75f, 1.0f);
    step(0.25f);  // t = 2.0 = fade_out_time: F - 1
    EXPECT_EQ(record_state(), G::kRecordFadingOut);
    // The fade-out takes the share of time passed from the planted one: 1.25 - 2.0 / 2.0 = 0.25.
    EXPECT_EQ(rdf(group + G::kRecordFade), kOne - 1.0f);
    step(0.25f);
    EXPECT_EQ(record_state(), G::kRecordDone);
    EXPECT_EQ(rd32(group + G::kRecordFade), 0u);
    // Finishing the fade hands index 5 to the remove routine and puts the field back to -1, so the
    // record cannot be removed twice.
    ASSERT_EQ(f->remove.calls.size(), 1u);
    EXPECT_EQ(f->remove.calls[0].arg(0), 5u);
    EXPECT_EQ(rd32(group + G::kRenderRecord), 0xFFFFFFFFu);
    EXPECT_EQ(f->place.calls.size(), 1u) << "nothing updated in state 4";
}

// The fade is 0.25 / 0.5 = 0.5. Modes 0 and 2 apply it to the intensity, 0.75 to 0.375; mode 1
// applies it to the colours, 5.0 to 2.5; modes 3 and 15 apply it to neither.
TEST_F(GroupRecord, FadeModesScaleTheIntensityOrTheColours) {
    struct Case {
        uint32_t mode;
        float intensity, c1;
    } cases[] = {{0, 0.375f, 5.0f}, {1, 0.75f, 2.5f}, {2, 0.375f, 5.0f}, {3, 0.75f, 5.0f}, {15, 0.75f, 5.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        wr16(definition + Def::kGroupFlags, static_cast<uint16_t>(0x100 | (c.mode << 12)));
        at_state(G::kRecordFadingIn, 0.0f, 0.0f);
        wrf(definition + Def::kFadeInTime, 0.5f);
        step(0.25f);  // fade 0.5
        ASSERT_EQ(f->intensity.calls.size(), 1u);
        EXPECT_EQ(std::bit_cast<float>(f->intensity.calls[0].arg(1)), c.intensity);
        EXPECT_EQ(std::bit_cast<float>(f->colours.calls[0].arg(1)), c.c1);
        // The record index comes first, followed by the position's four words.
        EXPECT_EQ(f->place.calls[0].arg(0), 5u);
        EXPECT_EQ(std::bit_cast<float>(f->place.calls[0].arg(4)), 6.0f) << "the position's w";
    }
}

TEST_F(GroupRecord, KindSelectorZeroHasNoRecordStates) {
    // Bits 8 to 11 are the only clear ones among the low sixteen, so the zero selector alone must
    // hold the record still, its time included.
    wr32(definition + Def::kGroupFlags, 0xF0FF);
    at_state(G::kRecordWaiting, 0.5f, 0.0f, -1);
    step();
    EXPECT_EQ(record_state(), G::kRecordWaiting);
    EXPECT_EQ(rdf(group + G::kRecordTime), 0.5f);
    EXPECT_EQ(f->make.calls.size(), 0u);
}

// Parameter 3 names slot 2. 0x3C144 needs particles there, 0x3C17F is satisfied by an emitter
// without any, and 0x3C133 and 0x3C193 act even when the slot is empty.
TEST_F(GroupRecord, VanishBlocksByTheOtherEmitter) {
    struct Case {
        uint32_t block;
        int other;  // 0 none, 1 without particles, 2 with
        bool vanishes;
    } cases[] = {{0x3C133, 0, true}, {0x3C144, 1, false}, {0x3C144, 2, true}, {0x3C16B, 0, false},
                 {0x3C17F, 1, true}, {0x3C193, 0, true}, {0x3C1E2, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.block << " " << c.other);
        wr8(definition + Def::kVanishMode, static_cast<uint8_t>(mode_of(kVanishBlocks, 6, c.block)));
        wr32(definition + Def::kVanishParam, 3);
        wr32(G::slot(group, 2), 0);
        if (c.other > 0) {
            const uint32_t o = emitter(2, E::kFinished);
            if (c.other == 2) wr32(o + E::kFirstParticle, heap(128));
        }
        at_state(G::kRecordShown, 0.5f, 1.0f);
        step();
        EXPECT_EQ(record_state(), c.vanishes ? G::kRecordFadingOut : G::kRecordShown);
        // Vanishing restarts the time for the fade-out; otherwise the shown time runs on to 0.75.
        EXPECT_EQ(rdf(group + G::kRecordTime), c.vanishes ? 0.0f : 0.5f + kDt);
    }
}

// The appear counterpart of the vanish cases: parameter 2 names slot 1, and the record starts out
// waiting with no index.
TEST_F(GroupRecord, AppearBlocksByTheOtherEmitter) {
    struct Case {
        uint32_t block;
        int other;
        bool appears;
    } cases[] = {{0x3BF80, 0, true}, {0x3BF91, 1, false}, {0x3BF91, 2, true}, {0x3BFAE, 0, false},
                 {0x3BFC6, 1, true}, {0x3BFE2, 0, true}, {0x3C1E2, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.block << " " << c.other);
        wr8(definition + Def::kAppearMode, static_cast<uint8_t>(mode_of(kAppearBlocks, 6, c.block)));
        wr32(definition + Def::kAppearParam, 2);
        wr32(G::slot(group, 1), 0);
        if (c.other > 0) {
            const uint32_t o = emitter(1, E::kFinished);
            if (c.other == 2) wr32(o + E::kFirstParticle, heap(128));
        }
        at_state(G::kRecordWaiting, 0.0f, 0.0f, -1);
        step();
        EXPECT_EQ(record_state(), c.appears ? G::kRecordFadingIn : G::kRecordWaiting);
        // The record is made in the same pass that leaves the waiting state, and not at all while
        // it goes on waiting.
        EXPECT_EQ(f->make.calls.size(), c.appears ? 1u : 0u);
    }
}

// Unlike the step, the update ignores both the pause and the emitter states; a null spawn record
// is what keeps the emitter in slot 5 from being handed on.
TEST_F(GroupStep, TheUpdateHandsEverySetUpEmitterOnInAnyState) {
    const uint32_t a = emitter(0, E::kFinished), b = emitter(4, E::kSetUp), c = emitter(7, E::kStopping);
    emitter(5);
    wr32(rd32(G::slot(group, 5)) + E::kSpawnRecord, 0);
    wr8(group + G::kPaused, 1);
    GuestCall(kUpdate).ecx(group).args({0xC7}).pops(4).result(Result::None).run();
    ASSERT_EQ(f->queue.calls.size(), 3u);
    EXPECT_EQ(f->queue.calls[0].arg(0), a);
    EXPECT_EQ(f->queue.calls[1].arg(0), b);
    EXPECT_EQ(f->queue.calls[2].arg(0), c);
    // The update's single argument is passed along unchanged as the queue's context.
    EXPECT_EQ(f->queue.calls[2].arg(1), 0xC7u);
    EXPECT_EQ(rd32(stat_word(stats::kGroupUpdates)), 1u);
    ASSERT_EQ(f->marker.calls.size(), 1u);
    EXPECT_EQ(f->marker.calls[0].arg(0), 7u);
}

}  // namespace
