// The character's ground step: set down on the floor with the area taken
// and the object under it noted (not the static world), the profile
// markers and the exception record around it, and no floor within reach.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Drops a character onto a floor that the fakes describe and checks what the step writes to it.
// The short query is asked first; a hit leads to the placement through vtable slot 0x28 and, if an
// object was struck, to the sweep on that object. Without a hit the long query and the colour call
// follow and the character stays where it is. The world record and the standing-on field are
// seeded with recognisable values, so both a change and its absence can be seen.
class GroundStep : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // K1..K6, odd.
        ImagePlanter()
            .f32(0x0018AC9C, 2.5f)
            .f32(0x00170444, 7.25f)
            .f32(0x0018AC38, 1.5f)
            .f32(0x00174118, 30.0f)
            .f32(0x0018AC58, 0.25f)
            .f32(0x00174114, 0.75f);
        c_ = heap(character::kBytes);
        const uint32_t vt = heap(0x100);
        wr32(c_, vt);
        place_.emplace(0x00160000, 12);
        FakeVtable(vt).slot(0x28, *place_);
        wrf(c_ + game_object::kPosition, 10.0f);
        wrf(c_ + game_object::kPosition + 8, 4.0f);
        wrf(c_ + game_object::kPosition + 12, 1.0f);
        wr32(c_ + game_object::kWorldRecord, 0xAAAA1234);
        wr32(c_ + character::kStandingOn, 0x5151);
        short_.emplace(0x000699C0, 0);
        short_->args(1);
        long_.emplace(0x00044760, 0);
        long_->args(1);
        colour_.emplace(0x00043F90, 0);
        colour_->args(1);
        sweep_.emplace(0x00041DC0, 20);
        marker_.emplace(0x000E6080, 0);
        for (uint32_t& o : out_) o = heap(16);
    }
    void run() { GuestCall(0x000821F0).ecx(c_).args({out_[0], out_[1], out_[2], out_[3]}).pops(16).run(); }
    std::optional<FakeFn> place_, short_, long_, colour_, sweep_, marker_;
    uint32_t c_ = 0, out_[4] = {};
};

TEST_F(GroundStep, SetDownOnTheFloor) {
    const uint32_t thing = heap(0x100);
    // The object comes first on purpose: the second pass, with 0 for the static world, must then
    // find the object still noted from the first.
    for (uint32_t under : {thing, 0u}) {
        sweep_->calls.clear();
        short_->body([&](const FakeCall& call) {
            EXPECT_EQ(rd32(call.arg(0) + 0x38), c_) << "the character is left out";
            // These fields are the answer: a hit, the fraction 0.375, the area 0x0033 and the
            // object struck.
            wr32(call.arg(0) + 0x6C, 1);
            wrf(call.arg(0) + 0x5C, 0.375f);
            wr32(call.arg(0) + 0x60, 0x0033);
            wr32(call.arg(0) + 0x64, under);
        });
        wr32(c_ + 0x2B0, 0x77);
        GuestCall(0x000821F0).ecx(c_).args({out_[0], out_[1], out_[2], out_[3]}).pops(16).run();
        // Placements add up over both passes, unlike the sweep calls, which are cleared each time.
        ASSERT_EQ(place_->count(), under ? 1u : 2u);
        // The height starts at 4 + 2.5 = 6.5 and comes down by 4 x 0.375 = 1.5, so the character
        // is placed at 5.
        EXPECT_EQ(place_->calls.back().arg(2), vavodo_bits(4.0f + 2.5f - 4 * 0.375f));
        EXPECT_EQ(rd32(c_ + 0x2B0), 0u);
        EXPECT_EQ(rdf(c_ + 0x2B4), -0.1f);
        // Only the upper 16 bits are replaced: 0xAAAA1234 with area 0x0033 becomes 0x00331234.
        EXPECT_EQ(rd32(c_ + game_object::kWorldRecord), 0x00331234u) << "the area in the high half";
        EXPECT_EQ(rd32(c_ + 0x128), 0u);
        EXPECT_EQ(rd32(c_ + character::kStandingOn), thing) << "the static world leaves it as it was";
        ASSERT_EQ(sweep_->count(), under ? 1u : 0u);
        if (under) {
            EXPECT_EQ(sweep_->calls[0].ecx, thing);
            EXPECT_EQ(sweep_->calls[0].arg(1), out_[1]);
            EXPECT_EQ(sweep_->calls[0].arg(2), out_[0]);
        }
    }
    // Two steps, one marker call each.
    EXPECT_EQ(marker_->count(), 2u);
    EXPECT_EQ(rd32(0x4000), 0u) << "the exception record unlinked";
}

TEST_F(GroundStep, NoFloorWithinReach) {
    // Neither query fake has a body here, so no contact is ever written: the short query finds
    // nothing, then the long one is asked once and finds nothing either.
    run();
    EXPECT_EQ(place_->count(), 0u);
    EXPECT_EQ(long_->count(), 1u);
    EXPECT_EQ(colour_->calls.at(0).arg(0), out_[0]);
    EXPECT_EQ(rd32(c_ + game_object::kWorldRecord), 0xAAAA1234u);
    EXPECT_EQ(rd32(c_ + character::kStandingOn), 0x5151u);
    EXPECT_EQ(rdf(c_ + game_object::kPosition + 8), 4.0f);
}

}  // namespace
