// Inputs picked so that the single-precision rounding of a stored
// intermediate shows in what the actor routines write: each case also works
// the value out with the other precision and checks that it differs.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "game_bodies.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// The offset goal's difference from the object: dx, dz and dw rounded to
// float, dy kept in double. 2^24 - 0.5 is no float (it rounds to 2^24), so
// every lane shows which precision it took.
class OffsetGoalRounding : public ActorBodiesBench {};

TEST_F(OffsetGoalRounding, BehindBodyRoundsAllButDy) {
    const float k = 1.5f;
    ImagePlanter().f32(0x001707A4, k);
    // Code 1 names the "behind" body: offset (dx, dy, dz), w term dw.
    ImagePlanter().words(0x000C65FC, {0x000C6553});
    wr8(0x000C660C, 0);
    const Character c = character();
    const uint32_t o = actor();
    const float a_at = 0.5f, o_at = 16777216.0f;
    for (uint32_t i = 0; i < 16; i += 4) {
        wrf(c.actor + game_object::kPosition + i, a_at);
        wrf(o + game_object::kPosition + i, o_at);
    }
    wr32(c.brain + brain::kOrderTarget, o);
    FakeFn retarget(0x00053BC0, 0), input(0x00053090, 4);
    GuestCall(0x000C64B0).args({c.actor, 1}).pops(8).result(Result::Eax).run();
    ASSERT_EQ(input.calls.size(), 1u);
    EXPECT_EQ(input.calls[0].arg(0), 31u);

    const double exact = double(a_at) - double(o_at), rounded = float(exact);
    const bool rounds[4] = {true, false, true, true};
    for (uint32_t lane = 0; lane < 4; lane++) {
        SCOPED_TRACE(lane);
        const float want = float(a_at + double(k) * (rounds[lane] ? rounded : exact));
        const float other = float(a_at + double(k) * (rounds[lane] ? exact : rounded));
        ASSERT_NE(vavodo_bits(want), vavodo_bits(other)) << "the inputs no longer show the precision of the difference";
        EXPECT_EQ(rd32(c.brain + 0x10 + 4 * lane), vavodo_bits(want));
    }
}

}  // namespace
