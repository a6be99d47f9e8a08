// Inputs picked so that a stored single-precision intermediate shows in what
// the combat routines hand on: each case also works the value out without
// that rounding and checks that it differs.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "combat_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class BladeSweepRounding : public combat_test::CombatBench {};

// The blade sample's t = k / (n - 1) is rounded to float before it weighs
// the two extents: with n = 4, t = 1/3 and 2/3 are not floats. Both poses
// are the same, so no sample moves and no box test follows.
TEST_F(BladeSweepRounding, SampleParameterIsSinglePrecision) {
    const float start = 2.1f, end = 9.7f, one = kOne;
    const uint32_t weapon = heap(0x100), box = heap(0xA0), record = heap(0xB0), victim = heap(0x400);
    const uint32_t body = heap(0x100), parts = heap(0xA8), out = heap(48);
    wr32(weapon + 0x2F4, 77);
    for (uint32_t k = 0; k < 4; k++) {
        wrf(weapon + 0x60 + 20 * k, 1.0f);
        wrf(weapon + 0xA0 + 20 * k, 1.0f);
    }
    wr32(box + combat::attack_box::kWeapon, weapon);
    wr32(victim + 0x3D0, body);
    wrf(record + 0x44, start);
    wrf(record + 0x48, end);
    wr32(record + 0x4C, 4);
    ImagePlanter().f32(0x001702FC, 0.5f);
    FakeFn lookup(0x0006DD70, 0), anim_set(0x00026640, 0), list(0x00025540, 4), transform(0x000FF13D, 12);
    FakeFn profile_open(0x000E6080, 0);
    lookup.args(1).returns_eax(record);
    anim_set.returns_eax(0x7000);
    list.body([&](const FakeCall& c) {
        wr16(c.arg(0), 1);
        g_eax = parts;
    });
    std::vector<float> ys;
    transform.body([&](const FakeCall& c) {
        ys.push_back(rdf(c.arg(1) + 4));
        for (uint32_t j = 0; j < 16; j += 4) wr32(c.arg(0) + j, 0);
    });
    wrf(out + 32, 1.0f);
    GuestCall(0x000BA110).args({box, victim, out, out + 16, out + 32}).pops(20).result(Result::X87).run();
    ASSERT_EQ(ys.size(), 8u);
    bool shows = false;
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        const double exact = double(k) / 3.0, t = float(exact);
        const float want = float(start * t + end * (double(one) - t));
        EXPECT_EQ(vavodo_bits(ys[2 * k]), vavodo_bits(want));
        EXPECT_EQ(vavodo_bits(ys[2 * k + 1]), vavodo_bits(want));
        shows = shows || vavodo_bits(want) != vavodo_bits(float(start * exact + end * (double(one) - exact)));
    }
    EXPECT_TRUE(shows) << "the inputs no longer show the rounding of t";
}

}  // namespace
