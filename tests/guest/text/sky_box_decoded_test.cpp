// The sky box pass on a device the library made: the stencil, depth and
// blend methods, the face textures and the six strips of the face quad as
// the push buffer holds them, with the render core's reset and shader
// selection faked at their borders.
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
using text::Sky;
using text::SkyConstants;

namespace VAVODO_TEST_FILE {

using Method = std::pair<uint32_t, uint32_t>;

class SkyBoxDecoded : public LibraryTest {
protected:
    void plant() {
        ImagePlanter().f32(SkyConstants::kH, 0.375f);
        for (uint32_t face = 0; face < 6; face++)
            for (uint32_t w = 0; w < 3; w++) ImagePlanter().f32(Sky::kFaceScales + 12 * face + 4 * w, 2.0f);
        for (uint32_t k = 0; k < 20; k++) ImagePlanter().f32(Sky::kFaceQuad + 4 * k, 0.25f * k);
        const uint32_t view = heap(0x800);
        for (uint32_t m : {0x570u, 0x5B0u, 0x6B0u})
            for (uint32_t k = 0; k < 16; k++) wrf(view + m + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
        wr32(Sky::kView, view);
        wrf(Sky::kDistance, 50.0f);
        const uint32_t table = heap(24);
        for (uint32_t face = 0; face < 6; face++) {
            texels_[face] = texture(heap(0x40));
            wr32(table + 4 * face, header_of_[face] - 0x2C);
        }
        wr32(table + 12, 0);  // face 3 keeps face 2's texture
        wr32(Sky::kFaceTable, table);
    }
    // A 4 x 4 A8R8G8B8 texture made by the library inside an "xb" image at
    // `image` (its header at +0x2C); the texels' offset.
    uint32_t texture(uint32_t image) {
        const uint32_t texels = block(64), header = image + 0x2C;
        GuestCall(0x00127827).args({4, 4, 1, 0, 6, 0, header, texels, 16}).pops(36).result(Result::Eax).run();
        header_of_[count_++] = header;
        return rd32(header + 4);
    }
    std::vector<Method> methods(uint32_t from) const {
        std::vector<Method> out;
        for (const PbCommand& c : decode_pushbuffer(from, rd32(d3d::kDevice + d3d::kPut))) {
            const uint32_t m = c.method;
            if ((m >= 0x300 && m <= 0x378) || (m >= 0x1B00 && m < 0x1B40 && (m & 0x3F) == 0) ||
                (m == 0x17FC && c.data != 0))
                out.push_back({m, c.data});
        }
        return out;
    }
    uint32_t texels_[6] = {}, header_of_[6] = {}, count_ = 0;
};

TEST_F(SkyBoxDecoded, NormalAndMirroredPasses) {
    plant();
    FakeFn reset(0x000E1DE0, 0), shader(0x000E2000, 0);
    shader.args(1);
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored);
        const uint32_t from = rd32(d3d::kDevice + d3d::kPut);
        GuestCall(0x0003D020).args({mirrored ? 1u : 0u}).run();
        const std::vector<Method> got = methods(from);
        // Normal: stencil test on, always passing, zero written; depth always.
        // Mirrored: no stencil state; blending with the destination alpha,
        // no depth writes, no culling.
        const std::vector<Method> want =
            mirrored ? std::vector<Method>{{0x354, 0x207}, {0x304, 1},      {0x344, 0x305}, {0x348, 0x304},
                                           {0x350, 0x8006}, {0x35C, 0},     {0x308, 0}}
                     : std::vector<Method>{{0x32C, 1},          {0x364, 0x207},     {0x374, 0}, {0x370, 0},
                                           {0x378, 0},          {0x368, 1},         {0x36C, 0xFFFFFFFF},
                                           {0x360, 0xFFFFFFFF}, {0x354, 0x207}};
        const std::vector<Method> head(got.begin(), got.begin() + std::min(got.size(), want.size()));
        EXPECT_EQ(head, want);
        // Six strips of four; each after the texture of its face (face 3 binds none).
        std::vector<uint32_t> bound;
        uint32_t strips = 0;
        for (const Method& m : got) {
            if (m.first == 0x1B00) bound.push_back(m.second);
            if (m.first == 0x17FC) {
                EXPECT_EQ(m.second, 6u);
                strips++;
            }
            EXPECT_FALSE(mirrored && m.first >= 0x360 && m.first <= 0x378) << std::hex << m.first;
        }
        EXPECT_EQ(strips, 6u);
        // The normal pass turns the stencil test on again at its end.
        EXPECT_EQ(got.back() == Method(0x32C, 1), !mirrored);
        EXPECT_EQ(bound, (std::vector<uint32_t>{texels_[0], texels_[1], texels_[2], texels_[4], texels_[5]}));
    }
}

}  // namespace
