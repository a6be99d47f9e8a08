// The stand-ins of the device's later neighbours answer as the device expects.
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

TEST(MovieDeviceNeighbours, CombinersAndTranslatorNeverBindAShader) {
    device_neighbour_calls& seen = device_neighbours_seen();
    seen = {};
    EXPECT_EQ(d3d8_combiners_init(), 0u);
    EXPECT_EQ(d3d8_vsh_init(), 0u);
    d3d8_combiners_mark_dirty();
    d3d8_combiners_set_pixel_shader(0x1234);
    const float c[4] = {1, 2, 3, 4};
    d3d8_vsh_set_constant(0, c, 1);
    EXPECT_EQ(d3d8_combiners_prepare_draw(), 0);
    EXPECT_EQ(d3d8_vsh_prepare_draw(0x10000), 0);
    EXPECT_EQ(seen.combiner_inits, 1);
    EXPECT_EQ(seen.vsh_inits, 1);
    EXPECT_EQ(seen.dirty_marks, 1);
    EXPECT_EQ(seen.pixel_shader_token, 0x1234u);
    EXPECT_EQ(seen.constant_sets, 1);
}

}  // namespace
