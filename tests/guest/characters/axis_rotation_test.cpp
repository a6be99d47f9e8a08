// Turning a matrix about an axis: the identity turn at angle 0, the quarter
// turn about z, the constant K read where it is used, an axis that is not
// of unit length, and the product's order (receiver first).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>

#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kK = 0x0018AC38;

class AxisRotation : public GuestCodeTest {
protected:
    uint32_t matrix(const float (&v)[16]) {
        const uint32_t m = heap(64);
        for (uint32_t i = 0; i < 16; i++) wrf(m + 4 * i, v[i]);
        return m;
    }
    uint32_t axis(float x, float y, float z) {
        const uint32_t a = heap(16);
        wrf(a, x);
        wrf(a + 4, y);
        wrf(a + 8, z);
        wrf(a + 12, 77.0f);
        return a;
    }
    void turn(uint32_t m, uint32_t a, float angle) {
        uint32_t bits;
        std::memcpy(&bits, &angle, 4);
        GuestCall(0x00088330).ecx(m).args({a, bits}).pops(8).result(Result::None).run();
    }
};

TEST_F(AxisRotation, AngleZeroLeavesTheReceiverWhenKIsOne) {
    ImagePlanter::natural().f32(kK, 1.0f);  // the identity case needs K = 1.0
    const float v[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const uint32_t m = matrix(v);
    turn(m, axis(0.3f, -0.7f, 2.0f), 0.0f);
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rdf(m + 4 * i), v[i]) << i;
}

TEST_F(AxisRotation, QuarterTurnAboutZ) {
    ImagePlanter::natural().f32(kK, 1.0f);  // the worked quarter turn assumes K = 1.0
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const uint32_t m = matrix(id);
    turn(m, axis(0, 0, 1), static_cast<float>(M_PI / 2));
    const float want[8] = {0, 1, 0, 0, -1, 0, 0, 0};
    for (uint32_t i = 0; i < 8; i++) EXPECT_NEAR(rdf(m + 4 * i), want[i], 1e-7) << i;
    EXPECT_EQ(rdf(m + 40), 1.0f);
    EXPECT_EQ(rdf(m + 60), 1.0f);
}

// With K = 1.25 and angle 0, t = 0.25: Q = I + 0.25 a a^T on the upper 3 x 3.
TEST_F(AxisRotation, KIsReadWhereUsed) {
    ImagePlanter().f32(kK, 1.25f);
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const uint32_t m = matrix(id);
    turn(m, axis(1, 2, 0), 0.0f);
    const float want[16] = {1.25f, 0.5f, 0, 0, 0.5f, 2.0f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rdf(m + 4 * i), want[i]) << i;
}

// An axis of length 2 about z: the x row turns into (0, 2, 0): a scale,
// no pure rotation. The receiver's rows are multiplied from the left.
TEST_F(AxisRotation, LongAxisScalesAndReceiverComesFirst) {
    ImagePlanter::natural().f32(kK, 1.0f);  // the worked numbers assume K = 1.0
    const float r[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 5, 6, 7, 1};
    const uint32_t m = matrix(r);
    turn(m, axis(0, 0, 2), static_cast<float>(M_PI / 2));
    // Q rows: (c, 2s, 0), (-2s, c, 0), (0, 0, c + t*4) with c ~ 0, s ~ 1, t ~ 1.
    const float want[16] = {0, 2, 0, 0, 0, 0, 4, 0, -2, 0, 0, 0, -12, 10, 28, 1};
    for (uint32_t i = 0; i < 16; i++) EXPECT_NEAR(rdf(m + 4 * i), want[i], 1e-5) << i;
}

}  // namespace
