// The instanced characters on the bench: placements by key (one record,
// one model and animation per key), a member's matrix, box, ground probe
// and colour, a spent pool, the reset, the switch, the per-frame motion of
// the members by the model's delta, the draw of the members in view and
// the table's eight kinds.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "guest/weapons/instanced_characters.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace instanced;

// Drives guest routines whose callees are faked, then reads the record table and member lists back
// out of guest memory. The fixture plants the box and probe constants, installs the fakes and runs
// the reset, so a test starts with an empty, switched-on table. From there place() fills records,
// and the update and draw routines walk them. Tests steer the fakes through the fixture's fields,
// which must be set before the guest call that depends on them. The model's motion delta links the
// parts: the fakes write it, and the guest code moves members by it and clears it.
uint32_t bits(float f) { return vavodo_bits(f); }

class InstancedCharacters : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        fakes_.emplace();
        // The offsets differ between axes, and on z between the two corners, so a mixed-up axis
        // shows in the expected box: y 50 gives 48 and 52, z 60 gives 57 and 64.
        ImagePlanter()
            .f32(kBoxOffsetA, -1.0f).f32(kBoxOffsetA + 4, -2.0f).f32(kBoxOffsetA + 8, -3.0f)
            .f32(kBoxOffsetB, 1.0f).f32(kBoxOffsetB + 4, 2.0f).f32(kBoxOffsetB + 8, 4.0f)
            .f32(kProbeUp, 7.0f).f32(kProbeDown, 11.0f).f32(kProbeW, 0.25f);
        // The count rises before the compare, so refused_ = 1 turns down the first request after
        // set-up, while the default 0 turns down none.
        fakes_->alloc.args(1).body([this](const FakeCall& c) {
            g_eax = ++allocations_ == refused_ ? 0 : heap(c.arg(0));
        });
        // The model pointer goes to node + 4, where the advance fake looks for it again. The 0.5
        // left on x lets a test see which member takes up the delta of creation.
        fakes_->model.body([this](const FakeCall& c) {
            const uint32_t model = heap(0x600);
            set_delta(model, 0.5f, 0.0f, 0.0f);
            wr32(c.ecx + 4, model);
            vavodo_set_al(1);
        });
        // Translates this by the vector: adds it to the last row.
        fakes_->translate.body([](const FakeCall& c) {
            for (uint32_t i = 0; i < 12; i += 4) wrf(c.ecx + 0x30 + i, rdf(c.ecx + 0x30 + i) + rdf(c.arg(0) + i));
        });
        fakes_->advance.body([this](const FakeCall& c) { set_delta(rd32(c.ecx + 4), 1.0f, 2.0f, 3.0f); });
        // The answer goes into the caller's own block, at +0x6C and +0x64. Both fields are read
        // when the call runs, so a test may change them between placements.
        fakes_->probe.args(1).body([this](const FakeCall& c) {
            wr8(c.arg(0) + 0x6C, hit_);
            wr32(c.arg(0) + 0x64, element_);
        });
        fakes_->sample.body([](const FakeCall& c) { wrf(c.arg(2), 0.125f); });
        // The running call is already counted, so count() - 1 is its index. A filled in_view_
        // needs one entry per cull call; an empty one keeps all members in view.
        fakes_->cull.body([this](const FakeCall&) { g_eax = in_view_.empty() ? 1 : in_view_[fakes_->cull.count() - 1]; });
        // The caller clears the stack for this callee, so its pop count of 0 does not tell how
        // many arguments to record.
        fakes_->draw.args(6);
        GuestCall(0x0008D800).pops(0).run();
    }
    static void set_delta(uint32_t model, float x, float y, float z) {
        wrf(model + kMotionDelta, x);
        wrf(model + kMotionDelta + 4, y);
        wrf(model + kMotionDelta + 8, z);
        wrf(model + kMotionDelta + 12, 1.0f);
    }
    // A step of 20 bytes is one row of four floats plus one float, so the ones land on the
    // diagonal at 0, 20, 40 and 60. The position sits in the last row, the one the translate fake
    // adds to.
    uint32_t matrix_at(float x, float y, float z) {
        const uint32_t m = heap(64);
        for (uint32_t i = 0; i < 4; i++) wrf(m + 20 * i, 1.0f);
        wrf(m + 0x30, x);
        wrf(m + 0x34, y);
        wrf(m + 0x38, z);
        return m;
    }
    // The values 0xA3, 0xA4 and 17 are markers: the first two must turn up in the model call, the
    // last in the start call.
    void place(uint32_t key, uint32_t word, uint32_t matrix, uint32_t owner = 0x5004) {
        GuestCall(0x0008DF90).args({key, matrix, 0xA3, 0xA4, owner, word, 17}).pops(0).run();
    }
    // Placement appends at the tail, so the oldest member comes first and back() is the newest.
    // The cap of 50 ends the walk if the list ever loops.
    static std::vector<uint32_t> members(uint32_t rec) {
        std::vector<uint32_t> out;
        for (uint32_t m = rd32(rec + record::kHead); m != 0 && out.size() < 50; m = rd32(m + member::kNext)) out.push_back(m);
        return out;
    }
    static float position(uint32_t m, uint32_t axis) { return rdf(m + member::kPosition + 4 * axis); }

    // The callees, made after the fixture's set-up cleared the overrides.
    struct Fakes {
        // The second number is the bytes of arguments the callee pops: 20 for the five of the
        // model call. A wrong number would leave the guest stack off balance.
        FakeFn alloc{0x000E6B50, 0}, box_init{0x0006AEE0, 0}, model{0x00025980, 20}, start{0x000259F0, 28};
        FakeFn translate{0x0002B840, 4}, box{0x0006A1F0, 24}, probe{0x00044760, 0}, sample{0x00041DC0, 20};
        FakeFn advance{0x00026AE0, 4}, cull{0x000F79C0, 12}, draw{0x00051F20, 0};
    };
    std::optional<Fakes> fakes_;
    uint32_t allocations_ = 0, refused_ = 0, element_ = 0;
    uint8_t hit_ = 0;
    std::vector<uint32_t> in_view_;
};

TEST_F(InstancedCharacters, OneKeyMakesOneRecordWithOneModel) {
    place(0x77, 0xB1, matrix_at(10.0f, 20.0f, 30.0f));
    // The owner of 0 must leave the record's owner as the first placement set it.
    place(0x77, 0xB2, matrix_at(40.0f, 50.0f, 60.0f), 0);
    EXPECT_EQ(rd32(kCount), 1u);
    const uint32_t rec = record_at(0);
    EXPECT_EQ(rd32(rec + record::kKey), 0x77u);
    EXPECT_EQ(rd32(rec + record::kMembers), 2u);
    // The record holds the owner argument less 4, while the model call gets the argument
    // unchanged.
    EXPECT_EQ(rd32(rec + record::kOwner), 0x5000u);
    ASSERT_EQ(fakes_->model.count(), 1u);
    EXPECT_EQ(fakes_->model.calls[0].ecx, rec + record::kNode);
    EXPECT_EQ(fakes_->model.calls[0].args, (std::vector<uint32_t>{0xA3, 0xA4, 0x5004, 0, 0}));
    ASSERT_EQ(fakes_->start.count(), 1u) << "the second placement does not restart it";
    EXPECT_EQ(fakes_->start.calls[0].ecx, rec + record::kNode);
    EXPECT_EQ(fakes_->start.calls[0].args, (std::vector<uint32_t>{17, 3, 0, 0, bits(1.0f), 1, 0}));
    const std::vector<uint32_t> m = members(rec);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(rd32(m[0] + member::kWord), 0xB1u);
    EXPECT_EQ(rd32(m[1] + member::kWord), 0xB2u);
    EXPECT_EQ(rd32(m[1] + member::kNext), 0u);
    // The first takes the model's delta (0.5 on x); the second finds it reset.
    EXPECT_EQ(position(m[0], 0), 10.5f);
    EXPECT_EQ(position(m[1], 0), 40.0f);
    const uint32_t delta = rd32(rec + record::kModel) + kMotionDelta;
    EXPECT_EQ((std::vector<float>{rdf(delta), rdf(delta + 4), rdf(delta + 8), rdf(delta + 12)}),
              (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
    ASSERT_EQ(fakes_->box_init.count(), 2u);
    EXPECT_EQ(fakes_->box_init.calls[0].ecx, m[0] + member::kBox);
    ASSERT_EQ(fakes_->box.count(), 2u);
    EXPECT_EQ(fakes_->box.calls[1].ecx, m[1] + member::kBox);
    // The corners come in pairs by axis: min and max x, then y, then z. For x, 40 - 1 = 39 and 40
    // + 1 = 41.
    EXPECT_EQ(fakes_->box.calls[1].args,
              (std::vector<uint32_t>{bits(39.0f), bits(41.0f), bits(48.0f), bits(52.0f), bits(57.0f), bits(64.0f)}));
    for (uint32_t i = 0; i < 3; i++) EXPECT_EQ(rdf(m[1] + member::kColour + 4 * i), 0.5f) << "no hit, grey";
    EXPECT_EQ(rdf(m[1] + member::kColour + 12), 1.0f);
}

TEST_F(InstancedCharacters, TheGroundBelowColoursAMember) {
    const uint32_t element = heap(0x40);
    struct Case {
        uint8_t hit;
        uint32_t element;
        bool sampled;
    };
    // A sample needs both a hit and an element. 0xFE is nonzero but has its low bit clear, and it
    // does not count as a hit.
    const Case cases[] = {{1, element, true}, {0, element, false}, {1, 0, false}, {0xFE, element, false}};
    for (const Case& c : cases) {
        hit_ = c.hit;
        element_ = c.element;
        const size_t before = fakes_->sample.count();
        // The key follows the hit byte, so the sampled case comes first and its record, key 0x11,
        // is the one at index 0.
        place(0x10 + c.hit, 0, matrix_at(10.0f, 20.0f, 30.0f));
        ASSERT_EQ(fakes_->sample.count(), before + (c.sampled ? 1 : 0)) << int(c.hit) << " " << c.element;
        if (!c.sampled) continue;
        const FakeCall& s = fakes_->sample.calls.back();
        const uint32_t m = members(record_at(0)).back();
        EXPECT_EQ(s.ecx, element);
        EXPECT_EQ(s.args, (std::vector<uint32_t>{s.arg(0), m + member::kSample1, m + member::kColour, m + member::kSample2,
                                                 m + member::kSample3}));
        EXPECT_EQ(rdf(m + member::kColour), 0.125f);
    }
}

TEST_F(InstancedCharacters, TheProbeRunsFromAboveToBelowTheMember) {
    FakeFn probe(0x00044760, 0);
    std::vector<float> q;
    // This later fake takes over from the fixture's probe. It copies the block while the call
    // runs, as the block need not outlive it.
    probe.args(1).body([&q](const FakeCall& c) {
        for (uint32_t i = 0; i < 12; i++) q.push_back(rdf(c.arg(0) + 4 * i));
    });
    place(1, 0, matrix_at(10.0f, 20.0f, 30.0f));
    // x includes the creation delta 0.5; up 7, down 11, w 1 + 0.25.
    EXPECT_EQ(q, (std::vector<float>{10.5f, 20.0f, 37.0f, 1.25f, 10.5f, 20.0f, 19.0f, 1.25f, 0.0f, 0.0f, -18.0f, 0.0f}));
}

TEST_F(InstancedCharacters, ASpentPoolAddsNoMemberAndTheEmptyRecordDrawsNothing) {
    refused_ = 1;
    testing::internal::CaptureStderr();
    place(5, 0, matrix_at(1.0f, 2.0f, 3.0f));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[INSTANCE] no pool room for a member"), std::string::npos) << log;
    const uint32_t rec = record_at(0);
    EXPECT_EQ(rd32(kCount), 1u);
    EXPECT_EQ(rd32(rec + record::kMembers), 0u);
    EXPECT_EQ(rd32(rec + record::kHead), 0u);
    EXPECT_EQ(fakes_->box_init.count(), 0u);
    // The record and its model are complete before the member is asked for, so a refused member
    // leaves a usable record behind.
    EXPECT_EQ(fakes_->start.count(), 1u);
    GuestCall(0x0008D860).args({0x20}).pops(0).run();
    ASSERT_EQ(fakes_->advance.count(), 1u) << "animated";
    EXPECT_EQ(fakes_->advance.calls[0].arg(0), 0x20u);
    GuestCall(0x0008DAC0).args({heap(0x40)}).pops(0).run();
    EXPECT_EQ(fakes_->cull.count(), 0u);
    EXPECT_EQ(fakes_->draw.count(), 0u);
    // The same key finds the old record again, so the count of members goes from 0 to 1 there.
    place(5, 0, matrix_at(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(rd32(rec + record::kMembers), 1u) << "the next allocation serves";
}

TEST_F(InstancedCharacters, TheResetForgetsEveryRecordAndSwitchesOn) {
    for (uint32_t k = 0; k < 3; k++) place(k, 0, matrix_at(1.0f, 2.0f, 3.0f));
    // One word more than there are records is filled, to show where the clearing stops.
    for (uint32_t i = 0; i < 4; i++) wr32(kWords + 4 * i, 0x5A5A5A5A);
    wr8(kEnabled, 0);
    GuestCall(0x0008D800).pops(0).run();
    EXPECT_EQ(rd32(kCount), 0u);
    EXPECT_EQ(rd8(kEnabled), 1u);
    for (uint32_t i = 0; i < 3; i++) {
        const uint32_t rec = record_at(i);
        // Key 0 is in use in this test, so a cleared record is marked with all bits set instead.
        EXPECT_EQ(rd32(rec + record::kKey), 0xFFFFFFFFu) << i;
        EXPECT_EQ(rd32(rec + record::kMembers), 0u);
        EXPECT_EQ(rd32(rec + record::kHead), 0u);
        EXPECT_EQ(rd32(rec + record::kOwner), 0u);
        EXPECT_EQ(rd32(kWords + 4 * i), 0u);
    }
    EXPECT_EQ(rd32(kWords + 12), 0x5A5A5A5Au) << "only the counted records";
}

TEST_F(InstancedCharacters, TheUpdateMovesEveryMemberByTheDelta) {
    place(1, 0, matrix_at(10.0f, 20.0f, 30.0f));
    place(1, 0, matrix_at(40.0f, 50.0f, 60.0f));
    place(2, 0, matrix_at(0.0f, 0.0f, 0.0f));
    const size_t boxes = fakes_->box.count();
    GuestCall(0x0008D860).args({0x30}).pops(0).run();
    // The advance runs once per record, not per member: three members share two models.
    ASSERT_EQ(fakes_->advance.count(), 2u);
    EXPECT_EQ(fakes_->advance.calls[1].ecx, record_at(1) + record::kNode);
    const std::vector<uint32_t> m = members(record_at(0));
    // The delta of creation stays in: 10 + 0.5 + 1 = 11.5. The second member had none, so 40 + 1 =
    // 41.
    EXPECT_EQ((std::vector<float>{position(m[0], 0), position(m[0], 1), position(m[0], 2)}),
              (std::vector<float>{11.5f, 22.0f, 33.0f}));
    EXPECT_EQ((std::vector<float>{position(m[1], 0), position(m[1], 1), position(m[1], 2)}),
              (std::vector<float>{41.0f, 52.0f, 63.0f}));
    // Clearing has to wait until the last member of the record has moved, or the later ones would
    // stand still.
    EXPECT_EQ(rdf(rd32(record_at(0) + record::kModel) + kMotionDelta + 8), 0.0f) << "the delta is taken";
    ASSERT_EQ(fakes_->box.count(), boxes + 3);
    // The box is rebuilt from the moved position: 11.5 - 1 = 10.5.
    EXPECT_EQ(fakes_->box.calls[boxes].args[0], bits(10.5f));
}

TEST_F(InstancedCharacters, SwitchedOffNothingMovesOrDraws) {
    place(1, 0, matrix_at(10.0f, 20.0f, 30.0f));
    // Just the low byte of the argument counts: 0x1200 switches off although the whole word is
    // nonzero, and 0xFF01 below switches on. The new state comes back in al.
    const GuestCallResult r = GuestCall(0x0008DB70).args({0x1200}).pops(0).result(Result::Al).run();
    EXPECT_EQ(r.eax & 0xFF, 0u);
    EXPECT_EQ(rd8(kEnabled), 0u);
    const uint32_t model = rd32(record_at(0) + record::kModel);
    // A pending delta shows that the switched-off update neither adds it to the member nor clears
    // it.
    set_delta(model, 3.0f, 3.0f, 3.0f);
    GuestCall(0x0008D860).args({0x30}).pops(0).run();
    GuestCall(0x0008DAC0).args({heap(0x40)}).pops(0).run();
    EXPECT_EQ(fakes_->advance.count(), 0u);
    EXPECT_EQ(rdf(model + kMotionDelta), 3.0f);
    EXPECT_EQ(position(members(record_at(0))[0], 0), 10.5f);
    EXPECT_EQ(fakes_->cull.count(), 0u);
    EXPECT_EQ(GuestCall(0x0008DB70).args({0xFF01}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(rd8(kEnabled), 1u);
}

TEST_F(InstancedCharacters, TheDrawTakesTheMembersTheViewKeeps) {
    place(9, 0, matrix_at(10.0f, 20.0f, 30.0f));
    place(9, 0, matrix_at(40.0f, 50.0f, 60.0f));
    // The first member is culled and the second kept, so the single draw call must carry m[1].
    in_view_ = {0, 1};
    const uint32_t view = heap(0x40);
    GuestCall(0x0008DAC0).args({view}).pops(0).run();
    const uint32_t rec = record_at(0);
    const std::vector<uint32_t> m = members(rec);
    ASSERT_EQ(fakes_->cull.count(), 2u);
    EXPECT_EQ(fakes_->cull.calls[0].ecx, view + 24);
    EXPECT_EQ(fakes_->cull.calls[0].arg(0), m[0] + member::kBoxMin);
    EXPECT_EQ(fakes_->cull.calls[0].arg(1), m[0] + member::kBoxMax);
    ASSERT_EQ(fakes_->draw.count(), 1u);
    EXPECT_EQ(fakes_->draw.calls[0].args,
              (std::vector<uint32_t>{9, rd32(rec + record::kModel), m[1], 0x5000, 2, m[1] + member::kColour}));
}

TEST_F(InstancedCharacters, TheTableHoldsEightKinds) {
    for (uint32_t k = 0; k < 8; k++) place(k, 0, matrix_at(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(rd32(kCount), 8u);
    testing::internal::CaptureStderr();
    // The ninth key finds no record and no room, so it is refused with a log line and the count
    // stays at 8.
    place(8, 0, matrix_at(1.0f, 2.0f, 3.0f));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[INSTANCE] record table full: kind 00000008 refused"), std::string::npos) << log;
    EXPECT_EQ(rd32(kCount), 8u);
    EXPECT_EQ(rd8(kEnabled), 1u) << "the byte after the table is untouched";
    // The search by key comes before the check for room, so a full table still serves the keys it
    // has.
    place(7, 0, matrix_at(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(rd32(record_at(7) + record::kMembers), 2u) << "a known kind still takes members";
}

}  // namespace
