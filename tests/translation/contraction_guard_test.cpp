// The build must never fuse a product and a sum of translated code into one
// multiply-add (the guest rounded the product first), nor drop the rounding
// of two neighbouring results to single precision.
#include <gtest/gtest.h>

#include <cmath>

#include "guest/core/contraction_probe.h"

namespace VAVODO_TEST_FILE {

TEST(ContractionGuard, GuestProductPlusSumRoundsTwice) {
    // (1 + 2^-30)^2 = 1 + 2^-29 + 2^-60: the product rounds to 1 + 2^-29; a
    // fused form keeps the 2^-60 after subtracting 1 + 2^-29.
    double a = 1.0 + 0x1p-30;
    double c = -(1.0 + 0x1p-29);
    ASSERT_NE(std::fma(a, a, c), 0.0);  // the fused answer differs
    EXPECT_EQ(vavodo_contraction_probe(a, a, c), 0.0);

    float f = 1.0f + 0x1p-13f;
    float g = -(1.0f + 0x1p-12f);
    ASSERT_NE(std::fma(f, f, g), 0.0f);
    EXPECT_EQ(vavodo_contraction_probe_f32(f, f, g), 0.0f);
}

TEST(ContractionGuard, NeighbouringSingleRoundingsBothRound) {
    // 1/3 and 2/3 are not floats: each result must be the float nearest.
    const double h = 1.0 / 3.0, c = 0.0;
    ASSERT_NE(static_cast<double>(static_cast<float>(h)), h);
    const vavodo_rounded_pair pair = vavodo_rounded_pair_probe(h, 1.0, 2.0, c);
    EXPECT_EQ(pair.first, static_cast<double>(static_cast<float>(h)));
    EXPECT_EQ(pair.second, static_cast<double>(static_cast<float>(2.0 * h)));
}

}  // namespace
