// The angle step, the vector negation and the home eye copy.
#include <gtest/gtest.h>

#include <cmath>

#include "camera_bench.h"


namespace VAVODO_TEST_FILE {
using namespace cameras_test;

class CameraMath : public CameraBench {
protected:
    double angle_step(float from, float to, float step, float scale) {
        auto b = [](float f) { return std::bit_cast<uint32_t>(f); };
        return GuestCall(0x00063120).args({b(from), b(to), b(step), b(scale)}).pops(0).result(Result::X87).run().st0;
    }
};

// pi planted at 3.125 so a folded constant fails; the dead zone factor 0.25.
TEST_F(CameraMath, AngleStepWrapsAndHasADeadZone) {
    const double pi = 3.125;
    ImagePlanter().f32(0x00172468, float(pi)).f32(0x00170580, 0.25f);
    ImagePlanter::natural().f32(0x0018AC58, 0.0f);  // |d| is -d below zero
    // 3.0 to -3.0: the short way across pi, d = 2 pi - 6.
    EXPECT_DOUBLE_EQ(angle_step(3.0f, -3.0f, 0.5f, 0.5f), 3.0 + 0.25 * (-6.0 + 2 * pi));
    // Inside the dead zone (|d| < 0.25 x step): the wrapped from-angle.
    EXPECT_DOUBLE_EQ(angle_step(3.5f, 3.5f + 0.1f, 1.0f, 1.0f), double(3.5f) - 2 * pi);
    // Just outside.
    EXPECT_DOUBLE_EQ(angle_step(1.0f, 1.5f, 1.0f, 0.5f), 1.0 + 0.5 * 0.5);
    // One correction only: 12 comes back as 12 - 2 pi, not into range.
    EXPECT_DOUBLE_EQ(angle_step(12.0f, 12.0f, 1.0f, 1.0f), 12.0 - 2 * pi);
}

TEST_F(CameraMath, NegateAndHomeEye) {
    const uint32_t in = heap(16, 16), out = heap(16, 16);
    put_vec(in, {0.0f, -2.0f, 3.5f, std::nanf("")});
    GuestCallResult r = GuestCall(0x000630F0).ecx(in).args({out}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, out);
    EXPECT_EQ(rd32(out), 0x80000000u);
    EXPECT_EQ(rdf(out + 4), 2.0f);
    EXPECT_EQ(rdf(out + 8), -3.5f);
    EXPECT_EQ(rd32(out + 12), rd32(in + 12) ^ 0x80000000u);
    GuestCall(0x000630F0).ecx(in).args({in}).pops(4).result(Result::Eax).run();  // in place
    EXPECT_EQ(rdf(in + 4), 2.0f);
    put_vec(kPlayCamera + Camera::kHomeEye, {1, 2, 3, 4});
    r = GuestCall(0x00063200).ecx(kPlayCamera).args({out}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, out);
    EXPECT_TRUE(get_vec(out) == (Vec4{1, 2, 3, 4}));
}

}  // namespace
