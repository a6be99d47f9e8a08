// Spawner placement on the bench: the reset's model and spawn point (with
// and without a model record), the per-frame step's points carried by the
// matrix and its activity gates, the activate override's location record,
// the ground sample on a hit and a miss, and the collision box.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "guest/spawning/spawner.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace spawner;

uint32_t bits(float f) { return vavodo_bits(f); }

// A matrix with distinct rows: row r = (r + 1, 10 (r + 1), 100 (r + 1), 0),
// the fourth row the translation (5, 6, 7, 1).
void plant_matrix(uint32_t s) {
    // Each row and column has its own weight, so a swapped row, a transposed matrix or a lost
    // translation changes the expected sums instead of cancelling out.
    for (uint32_t r = 0; r < 3; r++) {
        const float k = static_cast<float>(r + 1);
        const float row[4] = {k, 10 * k, 100 * k, 0};
        for (uint32_t c = 0; c < 4; c++) wrf(s + 0x60 + 16 * r + 4 * c, row[c]);
    }
    const float t[4] = {5, 6, 7, 1};
    for (uint32_t c = 0; c < 4; c++) wrf(s + 0x90 + 4 * c, t[c]);
}

class SpawnerPlacement : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        placed_.emplace(0x00161800, 0);
        place_at_.emplace(0x00161810, 4);
        angles_at_.emplace(0x00161820, 4);
        colour_.emplace(0x00161830, 4);
        sample_.emplace(0x00161840, 12);
        FakeVtable(kVtable)
            .slot(0x6C, *placed_)
            .slot(0x64, *place_at_)
            .slot(0x68, *angles_at_)
            .slot(0x44, *colour_)
            .slot(0x48, *sample_);
        s_ = heap(kBytes);
        wr32(s_, kVtable);
        plant_matrix(s_);
        // The debug line's receiver is this block plus 0x2090, so the pointer has to be planted
        // before a step is run.
        wr32(0x008D2484, heap(0x2100));
    }
    std::optional<FakeFn> placed_, place_at_, angles_at_, colour_, sample_;
    uint32_t s_ = 0;
};

TEST_F(SpawnerPlacement, TheResetPutsTheSpawnPointInFrontAtTheDistance) {
    // The reset at 0x000934A0 and the ground sample at 0x00092B00 are faked to keep this test to
    // the spawner's own set-up. Other tests here run the real code at both addresses.
    FakeFn reset(0x000934A0, 0), ground(0x00092B00, 4), zone(0x0005CBD0, 4);
    zone.returns_eax(0x2E);
    const uint32_t resource = heap(16);
    // The model is the word at offset 12 of the resource record, and the value is just a marker to
    // find again in kModel.
    wr32(resource + 12, 0x00ABC000);
    wr32(s_ + kModelResource, resource);
    // Distance 0 must leave the bare translation (5, 6, 7); distance 2 gives (11, 66, 607).
    for (float d : {0.0f, 2.0f}) {
        wrf(s_ + kSpawnDistance, d);
        GuestCall(0x00092D20).ecx(s_).pops(0).run();
        // (0, 0, d, 1) times the matrix: d times the third row plus the fourth.
        const float want[4] = {5 + 3 * d, 6 + 30 * d, 7 + 300 * d, 1};
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(s_ + kSpawnPoint + 4 * i), want[i]) << d << " " << i;
    }
    EXPECT_EQ(rd32(s_ + kModel), 0x00ABC000u);
    EXPECT_EQ(reset.calls[0].ecx, s_);
    EXPECT_EQ(ground.calls[0].arg(0), s_ + kSpawnPoint);
    EXPECT_EQ(zone.calls[0].arg(0), s_ + kSpawnPoint);
    EXPECT_EQ(zone.calls[0].ecx, kZoneTable);
    EXPECT_EQ(rd32(s_ + kZoneIndex), 0x2Eu);
    EXPECT_EQ(rd32(s_ + 0x3A4), 2u);
    EXPECT_EQ(rdf(s_ + 0x3A8), 1.0f);

    // kModel still holds 0x00ABC000 from the loop, so the zero expected below shows that a missing
    // record clears the old model. The ground count of 3 is two loop passes plus this one.
    wr32(s_ + kModelResource, 0);
    testing::internal::CaptureStderr();
    GuestCall(0x00092D20).ecx(s_).pops(0).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("without a model record"), std::string::npos) << log;
    EXPECT_EQ(rd32(s_ + kModel), 0u);
    EXPECT_EQ(ground.count(), 3u) << "the rest of the set-up still runs";
}

TEST_F(SpawnerPlacement, TheStepCarriesBothPointsWhileActive) {
    ImagePlanter().f32(0x00170B4C, 0.75f);
    FakeFn upkeep(0x00092FE0, 4), area(0x000434B0, 0), lookup(0x0005CC70, 4), refresh(0x0005C160, 4);
    FakeFn tracker(0x000C2640, 0), line(0x0004EC10, 12), locate(0x00042F40, 0);
    // Just the low byte of the area's answer counts; the last case returns 0xFFFFFF00 and must be
    // taken as inactive.
    area.args(1).returns_eax(0x01);
    locate.args(3).returns_eax(0x00440000);
    lookup.returns_eax(0x00D00D00);
    wrf(s_ + kSpawnDistance, 2.0f);
    wr32(s_ + kZoneIndex, 0x17);
    struct Case {
        uint32_t flags, area;
        // The expected outcome: placed stands for the points, the tracker and the line, zone for
        // the zone refresh, which a placed step may still leave out.
        bool placed, zone;
    };
    // Bit 0x1000 and an active area are both needed for placing. Adding 0x4000 alone brings no
    // zone refresh, while 0x4100 does. The last case repeats those flags with an inactive area,
    // and nothing but the upkeep runs.
    const Case cases[] = {{0x1000, 0x01, true, false}, {0x1000 | 0x4000, 0x01, true, false},
                          {0x1000 | 0x4100, 0x01, true, true}, {0x0100 | 0x4000, 0x01, false, false},
                          {0x1000 | 0x4100, 0xFFFFFF00, false, false}};
    for (const Case& c : cases) {
        wr32(s_ + game_object::kFlags, c.flags);
        area.returns_eax(c.area);
        // The fakes keep counting across the cases, so each case is judged by the difference from
        // these values.
        const size_t ticks = tracker.count(), zones = refresh.count(), ups = upkeep.count();
        GuestCall(0x00092390).ecx(s_).args({0x55}).pops(4).run();
        EXPECT_EQ(upkeep.count() - ups, 1u);
        // The upkeep runs in every case, gated or not, and receives the step's own argument
        // unchanged.
        EXPECT_EQ(upkeep.calls.back().arg(0), 0x55u);
        EXPECT_EQ(tracker.count() - ticks, c.placed ? 1u : 0u) << std::hex << c.flags;
        EXPECT_EQ(refresh.count() - zones, c.zone ? 1u : 0u) << std::hex << c.flags;
        if (c.placed) {
            EXPECT_EQ(tracker.calls.back().ecx, s_ + 0x130);
            // The flags word is rewritten at the top of each case, so bit 0x10 can only have been
            // set by this step.
            EXPECT_NE(rd32(s_ + game_object::kFlags) & 0x10, 0u);
        }
    }
    // The stored zone index goes to the lookup, and what the lookup returns becomes the receiver
    // of the refresh.
    EXPECT_EQ(lookup.calls[0].arg(0), 0x17u);
    EXPECT_EQ(refresh.calls[0].ecx, 0x00D00D00u);
    EXPECT_EQ(refresh.calls[0].arg(0), s_);
    const float spawn[4] = {11, 66, 607, 1};        // 2 x row 3 + row 4
    // The local point is (0, 2, 2.75, 1), with 2.75 = 2 + the planted 0.75. For x that gives 2 x 2
    // + 2.75 x 3 + 5 = 17.25.
    const float marker[4] = {17.25f, 128.5f, 1232, 1};  // 2 x row 2 + 2.75 x row 3 + row 4
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(rdf(s_ + kSpawnPoint + 4 * i), spawn[i]) << i;
        EXPECT_EQ(rdf(s_ + kMarkerPoint + 4 * i), marker[i]) << i;
    }
    EXPECT_EQ(placed_->count(), 3u);
    ASSERT_EQ(line.count(), 3u);
    EXPECT_EQ(line.calls[0].ecx, rd32(0x008D2484) + 0x2090);
    EXPECT_EQ(line.calls[0].arg(0), s_ + kSpawnPoint);
    EXPECT_EQ(line.calls[0].arg(1), s_ + kMarkerPoint);
    EXPECT_EQ(rd32(s_ + game_object::kWorldRecord), 0x00440000u);
}

// Bit 0x4000 tells whether a record is held. Switching on takes one when the bit is clear, even if
// the spawner is already active; switching off gives one back when both 0x4000 and 0x1000 are set.
TEST_F(SpawnerPlacement, ActivationTakesAndGivesBackOneLocationRecord) {
    FakeFn take(0x00042ED0, 0), give(0x000430A0, 0);
    take.args(1).returns_eax(0x00090001);
    give.args(1);
    struct Case {
        uint32_t flags, on;
        size_t takes, gives;
        uint32_t active_after;
    };
    // 0xABCD00 has a zero low byte and still counts as on, so this argument is tested as a whole
    // word, unlike the byte answers elsewhere.
    const Case cases[] = {{0, 1, 1, 0, 0x1000},      {0x1000, 0xABCD00, 1, 0, 0x1000}, {0x5000, 1, 0, 0, 0x1000},
                          {0x5000, 0, 0, 1, 0},      {0x1000, 0, 0, 0, 0},             {0x4000, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        wr32(s_ + game_object::kFlags, c.flags);
        const size_t takes = take.count(), gives = give.count();
        GuestCall(0x00092A60).ecx(s_).args({c.on}).pops(4).run();
        EXPECT_EQ(take.count() - takes, c.takes) << std::hex << c.flags << " " << c.on;
        EXPECT_EQ(give.count() - gives, c.gives) << std::hex << c.flags << " " << c.on;
        EXPECT_EQ(rd32(s_ + game_object::kFlags) & 0x1000, c.active_after) << std::hex << c.flags << " " << c.on;
    }
    EXPECT_EQ(take.calls[0].arg(0), s_);
    EXPECT_EQ(give.calls[0].arg(0), s_);
    // The last take was in the second case and a give came after it, so giving a record back
    // leaves its number in this word.
    EXPECT_EQ(rd32(s_ + game_object::kWorldRecord), 0x00090001u);
}

TEST_F(SpawnerPlacement, TheGroundSampleMovesOnlyItsCopy) {
    ImagePlanter().f32(0x0018AC38, 1.5f).f32(0x00174118, 40.0f).f32(0x0018AC58, -0.5f).f32(0x00174114, 0.25f);
    FakeFn query(0x00044760, 0), element(0x00041DC0, 20), miss_colour(0x00043F90, 0);
    query.args(1);
    miss_colour.args(1);
    bool hit = true;
    // These checks run for the hit and for the miss, so the second call must start from the same,
    // unchanged point. The second height lies the planted 40 below the first: 4.5 - 40 = -35.5.
    query.body([&](const FakeCall& c) {
        const uint32_t r = c.arg(0);
        EXPECT_EQ(rdf(r + 8), 4.5f);
        EXPECT_EQ(rdf(r + 12), 2.5f);
        EXPECT_EQ(rdf(r + 0x18), -35.5f);
        EXPECT_EQ(rdf(r + 0x1C), 4.0f);
        EXPECT_EQ(rdf(r + 0x28), -250.0f);
        EXPECT_EQ(rd32(r + 0x48), 0xFFFFFFFFu);
        wrf(r + 0x5C, 8.0f);
        wr32(r + 0x64, 0x00E1E000);
        // The two answers differ in the lowest bit alone: 0xFE is nonzero and still has to count
        // as a miss.
        wr8(r + 0x6C, hit ? 0xFF : 0xFE);
    });
    element.body([](const FakeCall& c) {
        EXPECT_EQ(rdf(c.arg(0)), -3.0f);
        EXPECT_EQ(rdf(c.arg(0) + 4), 2.0f);
        EXPECT_EQ(rdf(c.arg(0) + 8), 5.0f);
        EXPECT_EQ(rdf(c.arg(0) + 12), 9.0f);
        // The first output word must arrive as 0. On a miss nothing fills it, and the sample slot
        // then receives that 0.
        EXPECT_EQ(rd32(c.arg(1)), 0u);
        wr32(c.arg(1), 0x0F0F);
        wr32(c.arg(4), 0x0E0E);
    });
    const uint32_t p = heap(16);
    const float point[4] = {1, 6, 3, 1};
    for (uint32_t i = 0; i < 4; i++) wrf(p + 4 * i, point[i]);
    GuestCall(0x00092B00).ecx(s_).args({p}).pops(4).run();
    ASSERT_EQ(element.count(), 1u);
    EXPECT_EQ(element.calls[0].ecx, 0x00E1E000u);
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rdf(p + 4 * i), point[i]) << "the point is not written";
    ASSERT_EQ(colour_->count(), 1u);
    EXPECT_EQ(colour_->calls[0].arg(0), element.calls[0].arg(2));
    ASSERT_EQ(sample_->count(), 1u);
    // The first and third arguments are the values the element wrote, while the second is the
    // address it was given as its fourth argument.
    EXPECT_EQ(sample_->calls[0].args, (std::vector<uint32_t>{0x0F0F, element.calls[0].arg(3), 0x0E0E}));
    EXPECT_EQ(miss_colour.count(), 0u);

    hit = false;
    GuestCall(0x00092B00).ecx(s_).args({p}).pops(4).run();
    // The count stays at 1: a miss does not ask an element, yet the colour and sample slots are
    // both called again.
    EXPECT_EQ(element.count(), 1u);
    ASSERT_EQ(miss_colour.count(), 1u);
    EXPECT_EQ(colour_->calls[1].arg(0), miss_colour.calls[0].arg(0)) << "the world's second colour";
    EXPECT_EQ(sample_->calls[1].arg(0), 0u);
}

TEST_F(SpawnerPlacement, TheCollisionBoxFollowsTheModelCorners) {
    ImagePlanter().f32(0x00170590, 0.5f).f32(0x0018AC34, 2.0f);
    FakeFn corners(0x0003DA30, 4), shape(0x0006B020, 4);
    corners.body([](const FakeCall& c) {
        for (uint32_t i = 0; i < 8; i++) {
            // x is halved by the planted 0.5, y doubled by the planted 2.0 and z left alone, so
            // corner i becomes (i, 2, 0.5) before the matrix. Corner 3 ends at (13.5, 91, 857).
            const float v[4] = {2.0f * i, 1.0f, 0.5f, 9.0f};
            for (uint32_t k = 0; k < 4; k++) wrf(c.arg(0) + 16 * i + 4 * k, v[k]);
        }
    });
    shape.body([](const FakeCall& c) {
        for (uint32_t i = 0; i < 8; i++) {
            // (i, 2, 0.5, 1) times the matrix.
            const float x = static_cast<float>(i);
            EXPECT_EQ(rdf(c.arg(0) + 16 * i), x + 2 * 2 + 0.5f * 3 + 5) << i;
            EXPECT_EQ(rdf(c.arg(0) + 16 * i + 4), 10 * x + 40 + 15 + 6) << i;
            EXPECT_EQ(rdf(c.arg(0) + 16 * i + 8), 100 * x + 400 + 150 + 7) << i;
            // The 9 is carried through but not used as a weight: the translation is added once, as
            // for w = 1.
            EXPECT_EQ(rdf(c.arg(0) + 16 * i + 12), 9.0f) << "w is kept";
        }
    });
    // The two words start out different so that the copy from 0x29C to 0x2AC can be seen. It must
    // not happen when there is no model, and it must happen once the shape has been set.
    wr32(s_ + 0x29C, 0x29C29C);
    wr32(s_ + 0x2AC, 0x1111);
    GuestCall(0x00092DF0).ecx(s_).pops(0).run();
    EXPECT_EQ(corners.count(), 0u) << "no model";
    EXPECT_EQ(rd32(s_ + 0x2AC), 0x1111u);
    wr32(s_ + kModel, 0x00AB0000);
    GuestCall(0x00092DF0).ecx(s_).pops(0).run();
    EXPECT_EQ(corners.calls[0].ecx, 0x00AB0000u);
    ASSERT_EQ(shape.count(), 1u);
    EXPECT_EQ(shape.calls[0].ecx, s_ + 0x170);
    EXPECT_EQ(rd32(s_ + 0x2AC), 0x29C29Cu);
}

}  // namespace
