// The brain record: what its constructor leaves in every field it writes
// (and what it leaves alone), and the attach with the look point 100 units
// ahead of the owner through the real heading helper.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "game_bodies.h"
#include "guest/actors/brain_layout.h"
#include "guest/actors/flag_mask.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Plants two unusual floats in the image, 1.5 and 0.6875, so that a field holding one of them
// after construction must have been read from there and not set from a constant in the code. One
// test runs the constructor over a filled block and reads the fields back; the other constructs a
// brain, attaches it to an owner and compares the look point.
class ActorBrain : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        ImagePlanter().f32(kEmptyFactor, 1.5f).f32(brain::kDefaultDelayWeight, 0.6875f);
    }
};

TEST_F(ActorBrain, ConstructorValues) {
    const uint32_t b = heap(brain::kBytes);
    // With the block filled beforehand, a zero read later proves a write, and the last loop can
    // recognize untouched words by their 0xA5A5A5A5.
    vavodo_fill(b, 0xA5, brain::kBytes);
    EXPECT_EQ(GuestCall(0x000549A0).ecx(b).pops(0).result(Result::Eax).run().eax, b);
    for (uint32_t w : {0x000u, 0x098u, 0x09Cu, 0x0A0u, 0x0B4u, 0x104u, 0x0C8u, 0x0CCu, 0x0D0u, 0x0FCu})
        EXPECT_EQ(rd32(b + w), 0u) << std::hex << w;
    // Three parallel arrays of four words each: an empty place has id 0 and value 0, but a
    // distance of 10000 and not 0.
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(rd32(b + brain::kNearestIds + 4 * i), 0u);
        EXPECT_EQ(rdf(b + brain::kNearestDistances + 4 * i), 10000.0f);
        EXPECT_EQ(rd32(b + brain::kNearestValues + 4 * i), 0u);
    }
    EXPECT_EQ(rdf(b + brain::kOrderRange), 10000.0f);
    EXPECT_EQ(rdf(b + brain::kEngagement), 0.0f);
    EXPECT_EQ(rdf(b + brain::kUnread), 15.0f);
    EXPECT_EQ(rd32(b + brain::kChecks), 1000u);
    EXPECT_EQ(rdf(b + brain::kEventTimer), -1.0f);
    EXPECT_EQ(rdf(b + brain::kDelay), -1.0f);
    EXPECT_EQ(rdf(b + brain::kDelayWeight), 0.6875f);
    EXPECT_EQ(rdf(b + brain::kReference + 12), 1.0f);
    for (uint32_t byte = 0x238; byte < 0x240; byte++) EXPECT_EQ(rd8(b + byte), 0u) << std::hex << byte;
    EXPECT_EQ(rd8(b + brain::kFirstKind), 0u);
    // The event record, its brain, and nothing attached yet.
    const uint32_t f = b + brain::kFlagMask;
    // The event record lies inside the brain and points back at it, so a brain moved byte for byte
    // would still refer to its old address.
    EXPECT_EQ(rd32(f + flag_mask::kBrain), b);
    EXPECT_EQ(rd32(f + flag_mask::kMachine), 0u);
    // All ones means no state, since 0 is a valid state index.
    EXPECT_EQ(rd32(f + flag_mask::kState), 0xFFFFFFFFu);
    // The preference entry and both lists: empty entries with the image's factor 1.
    const uint32_t entries[] = {b + brain::kPreference, factor_list::entry(b + brain::kLists, 0),
                                factor_list::entry(b + brain::kLists, 3),
                                factor_list::entry(b + brain::kLists + factor_list::kBytes, 0),
                                factor_list::entry(b + brain::kLists + factor_list::kBytes, 3)};
    // Both factors come from the planted 1.5, so an empty entry gives the same factor whichever of
    // the two is taken.
    for (uint32_t e : entries) {
        EXPECT_EQ(rd32(e + factor_entry::kKind), 0u);
        EXPECT_EQ(rdf(e + factor_entry::kOnMatch), 1.5f);
        EXPECT_EQ(rdf(e + factor_entry::kOtherwise), 1.5f);
    }
    for (uint32_t k = 0; k < 2; k++) {
        const uint32_t list = b + brain::kLists + factor_list::kBytes * k;
        EXPECT_EQ(rd8(list + factor_list::kCount), 0u);
        EXPECT_EQ(rd32(list + 0x08), 0u);
        EXPECT_EQ(rd32(list + 0x0C), 0u);
        EXPECT_EQ(rd8(list + factor_list::kMode), 0u);
    }
    // Words no brain operation sets are left.
    for (uint32_t w : {0x004u, 0x008u, 0x010u, 0x064u, 0x0A8u, 0x0B8u, 0x0E8u, 0x108u, 0x124u})
        EXPECT_EQ(rd32(b + w), 0xA5A5A5A5u) << std::hex << w;
}

// The point is the position plus 100 x (-sin heading, cos heading). From (10, 20), heading 0 gives
// (10, 120), a quarter turn gives (-90, 20) and a half turn (10, -80).
TEST_F(ActorBrain, AttachPutsTheLookPointAheadOfTheOwner) {
    const struct {
        float heading, x, y;
    } cases[] = {{0.0f, 10.0f, 120.0f}, {1.5707964f, -90.0f, 20.0f}, {3.1415927f, 10.0f, -80.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heading);
        const uint32_t owner = actor(), b = heap(brain::kBytes);
        GuestCall(0x000549A0).ecx(b).pops(0).result(Result::Eax).run();
        wrf(owner + game_object::kPosition, 10.0f);
        wrf(owner + game_object::kPosition + 4, 20.0f);
        wrf(owner + game_object::kPosition + 8, 30.0f);
        wrf(owner + game_object::kHeading, c.heading);
        // Nonzero messages are planted after the constructor, so the zeros read below are the
        // attach's own work.
        wr32(b + brain::kMoveMessage, 0x1111);
        wr32(b + brain::kLegMessage, 0x2222);
        g_esi = 0x5E5E5E5E;
        g_edi = 0xD1D1D1D1;
        GuestCall(0x00053960).ecx(b).args({owner}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(b + brain::kOwner), owner);
        EXPECT_EQ(rd32(b + brain::kFlagMask + flag_mask::kOwner), owner);
        EXPECT_EQ(rd32(b + brain::kMoveMessage), 0u);
        EXPECT_EQ(rd32(b + brain::kLegMessage), 0u);
        // Sine and cosine of 0 are exact, so this case compares exactly; the float nearest to a
        // quarter or half turn leaves a small residue, hence the tolerance.
        if (c.heading == 0.0f) {
            EXPECT_EQ(rdf(b + brain::kLookPoint), 10.0f);
            EXPECT_EQ(rdf(b + brain::kLookPoint + 4), 120.0f);
        } else {
            EXPECT_NEAR(rdf(b + brain::kLookPoint), c.x, 1e-4);
            EXPECT_NEAR(rdf(b + brain::kLookPoint + 4), c.y, 1e-4);
        }
        // The height is the owner's own, since the heading turns the point in the plane alone.
        EXPECT_EQ(rdf(b + brain::kLookPoint + 8), 30.0f);
        EXPECT_EQ(rdf(b + brain::kLookPoint + 12), 1.0f);
    }
}

}  // namespace
