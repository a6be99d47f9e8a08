// The stand-in of the device's gamma pass answers as the device expects.
#include <gtest/gtest.h>

#include <vector>

#include "movie/device_neighbours.h"

namespace {

TEST(MovieDeviceNeighbours, GammaHasNothingToDoAndKeepsItsRamp) {
    EXPECT_EQ(d3d8_gamma_begin(nullptr), 1u);
    d3d8_gamma_end(nullptr);
    std::vector<uint16_t> ramp(768, 1);
    d3d8_gamma_get(ramp.data());
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[1], 257);
    EXPECT_EQ(ramp[255], 65535);
    EXPECT_EQ(ramp[512 + 255], 65535);
    std::vector<uint16_t> set(768, 42);
    d3d8_gamma_set(set.data());
    d3d8_gamma_set(nullptr);  // ignored
    d3d8_gamma_get(ramp.data());
    EXPECT_EQ(ramp, set);
    d3d8_gamma_shutdown();
    d3d8_gamma_get(ramp.data());
    EXPECT_EQ(ramp[1], 257);
}

}  // namespace
