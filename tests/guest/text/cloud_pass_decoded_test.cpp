// The cloud layer pass on a device the library made: its render states,
// the layer's texture and the unbind, the grid's stream and the strip of
// 574 indices as the push buffer holds them; the render core's reset and
// shader selection and the camera getters faked at their borders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "guest/d3d/library_fixture.h"
#include "guest/text/sky.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/pushbuffer_decoder.h"

using namespace vavodo_test;
using text::CloudLayer;
using text::CloudLayerSet;
using text::Sky;

namespace VAVODO_TEST_FILE {

using Method = std::pair<uint32_t, uint32_t>;

class CloudPassDecoded : public LibraryTest {};

TEST_F(CloudPassDecoded, StatesTextureStreamAndStrip) {
    ImagePlanter().roles();
    const uint32_t view = heap(0x800);
    for (uint32_t m : {0x570u, 0x6B0u})
        for (uint32_t k = 0; k < 16; k++) wrf(view + m + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    wrf(view + 4, 2.0f);
    FakeFn reset(0x000E1DE0, 0), shader(0x000E2000, 0), camera(0x0004EB10, 0), vp(0x0004EB20, 0);
    shader.args(1);
    camera.body([](const FakeCall& c) { g_eax = c.ecx + 0x6B0; });
    vp.body([](const FakeCall& c) { g_eax = c.ecx + 0x570; });
    // The layer's "xb" image with a library-made texture at +0x2C.
    const uint32_t image = heap(0x40), texels = block(64);
    GuestCall(0x00127827).args({4, 4, 1, 0, 6, 0, image + 0x2C, texels, 16}).pops(36).result(Result::Eax).run();
    const uint32_t set = heap(4 + 32);
    wr32(set, 1);
    wr32(CloudLayerSet::layer(set, 0) + CloudLayer::kImage, image);
    wr32(Sky::kLayerSet, set);
    // The grid's buffers, made by hand: vertices in contiguous memory, the indices 0, 1, 2, ...
    const uint32_t vertices = block(8092), vb = heap(20), ib = heap(20), indices = heap(1148);
    wr32(vb, 0x00000001);
    wr32(vb + 4, vertices & 0x0FFFFFFF);
    wr32(ib, 0x00010001);
    wr32(ib + 4, indices);
    for (uint32_t k = 0; k < 574; k++) wr16(indices + 2 * k, static_cast<uint16_t>(k % 289));
    wr32(Sky::kGridVertices, vb);
    wr32(Sky::kGridIndices, ib);

    const uint32_t from = rd32(d3d::kDevice + d3d::kPut);
    GuestCall(0x0003CDA0).args({view}).run();
    std::vector<Method> states;
    std::vector<uint32_t> stage0, indices_drawn;
    uint32_t stride = 0, stream = 0, strips = 0;
    for (const PbCommand& c : decode_pushbuffer(from, rd32(d3d::kDevice + d3d::kPut))) {
        const uint32_t m = c.method;
        if (m >= 0x300 && m <= 0x35C) states.push_back({m, c.data});
        if (m == 0x1B00) stage0.push_back(c.data);
        if (m == 0x1B0C && (c.data >> 30 & 1) == 0) stage0.push_back(0);  // stage 0 off
        if (m == 0x17FC && c.data == 6) stage0.push_back(6);              // the strip
        if (m == 0x1760) stride = c.data >> 8;
        if (m == 0x1720) stream = c.data;
        if (m == 0x17FC && c.data == 6) strips++;
        if (m == 0x1800) {
            indices_drawn.push_back(c.data & 0xFFFF);
            indices_drawn.push_back(c.data >> 16);
        }
    }
    const std::vector<Method> want = {{0x304, 1}, {0x300, 1}, {0x33C, 0x204}, {0x340, 0},
                                      {0x35C, 0}, {0x354, 0x207}, {0x308, 0}};
    EXPECT_EQ(std::vector<Method>(states.begin(), states.begin() + std::min(states.size(), want.size())), want);
    // Bound before the strip, off after it.
    ASSERT_GE(stage0.size(), 3u);
    EXPECT_EQ(stage0[0], texels);
    EXPECT_EQ(std::count(stage0.begin(), stage0.end(), texels), 1);
    EXPECT_LT(std::find(stage0.begin(), stage0.end(), texels), std::find(stage0.begin(), stage0.end(), 6u));
    EXPECT_EQ(stage0.back(), 0u);
    EXPECT_EQ(stride, 28u);
    EXPECT_EQ(stream, vertices & 0x0FFFFFFF);
    EXPECT_EQ(strips, 1u);
    ASSERT_EQ(indices_drawn.size(), 574u);
    EXPECT_EQ(indices_drawn[573], 573u % 289);
}

}  // namespace
