// The shadow volume of the bench's tetrahedron built and drawn on a device
// made by the library's creation entry: the decoded push buffer holds the
// volume transform in slots 0x60..0x63 and the two stencil passes, each
// with its cull face and depth-pass operation before its draws.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/anim/shadow_volume.h"
#include "guest/d3d/push_words.h"
#include "guest/d3d/library_fixture.h"
#include "model_builder.h"
#include "runtime/vavodo.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

namespace sv = anim::shadow_volume;

class ShadowOnDevice : public LibraryTest {};

TEST_F(ShadowOnDevice, TwoStencilPassesInThePushBuffer) {
    plant_state_tables();
    ImagePlanter().roles().f32(0x170334, 8.0f);
    ModelBench bench(heap(0x4000), 0x4000);
    const uint32_t mesh = bench.skin_mesh();
    put_shadow_section(bench.arena(), mesh, tetrahedron());
    const uint32_t parts = heap(64, 16), view = heap(0x700, 16), w = heap(64, 16);
    for (uint32_t i = 0; i < 16; i++) {
        wrf(parts + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        wrf(w + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        wrf(view + 0x570 + 4 * i, float(i + 1));
    }
    put_anim_vec4(sv::kLight, {0.25f, 0.25f, -8.0f, 1.0f});
    wr32(d3d::state_slot(146), 0x901);  // the front-face winding the cull setter compares with
    FakeFn begin(0x000E6080, 0);
    FakeFn view_matrix(0x0004EB20, 0);
    view_matrix.body([](const FakeCall& c) { g_eax = c.ecx + 0x570; });
    const uint32_t from = put();
    GuestCall(0x00030360).args({mesh, 1, parts, view, w}).pops(0).result(Result::None).run();
    const std::vector<PbCommand> cmds = decode_pushbuffer(from, put());
    std::vector<uint32_t> passes, slot_loads, faces, volume;
    size_t begins = 0;
    for (size_t k = 0; k < cmds.size(); k++) {
        const PbCommand& c = cmds[k];
        if (c.method == 0x39C) faces.push_back(c.data);
        if (c.method == 0x1EA4 && c.data == 0x60)
            for (size_t j = k + 1; j < cmds.size() && j <= k + 16; j++) volume.push_back(cmds[j].data);
        if (c.method == 0x378) passes.push_back(c.data);
        if (c.method == 0x1EA4) slot_loads.push_back(c.data);
        if (c.method == 0x17FC && c.data != 0) begins++;
    }
    EXPECT_EQ(passes, (std::vector<uint32_t>{0x8508, 0x8507}));
    ASSERT_FALSE(slot_loads.empty());
    EXPECT_EQ(slot_loads.front(), 0x60u);
    // Each pass draws its caps and sides after its stencil operation.
    size_t at = 0, first = 0, second = 0;
    for (const PbCommand& c : cmds) {
        at++;
        if (c.method == 0x378 && c.data == 0x8508) first = at;
        if (c.method == 0x378 && c.data == 0x8507) second = at;
    }
    EXPECT_LT(first, second);
    EXPECT_GE(begins, 4u);  // lit cap and sides of both passes (the dark cap has three triangles too)
    EXPECT_EQ(rd32(0x1244A4), 0x8507u);
    // The two passes cull opposite faces; the volume transform is W x view (W the identity).
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces, (std::vector<uint32_t>{0x405, 0x404}));
    ASSERT_EQ(volume.size(), 16u);
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(volume[i], vavodo_bits(float(i + 1))) << i;
}

}  // namespace
}  // namespace vavodo_test

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// The stencil stages on the device: the set-up's and the restore's states
// in the decoded push buffer, in the steps' order (render flag clear).
TEST_F(ShadowOnDevice, StencilStagesInThePushBuffer) {
    plant_state_tables();
    wr8(0x4B817C, 0);
    FakeFn vs(0x000E2000, 0), ps(0x000E1FC0, 0);
    vs.args(1);
    ps.args(1);
    auto states = [](const std::vector<PbCommand>& cmds) {
        std::vector<PbCommand> r;
        for (const PbCommand& c : cmds)
            if ((c.method >= 0x304 && c.method <= 0x378) || c.method == 0x32C) r.push_back(c);
        return r;
    };
    uint32_t from = put();
    GuestCall(0x0002F7A0).pops(0).result(Result::None).run();
    EXPECT_EQ(states(decode_pushbuffer(from, put())),
              (std::vector<PbCommand>{{0x35C, 0}, {0x32C, 1}, {0x358, 0}, {0x364, 0x207}, {0x374, 0x1E00},
                                      {0x370, 0x1E00}, {0x368, 1}, {0x36C, 0xFFFFFFFF}, {0x360, 0xFFFFFFFF},
                                      {0x354, 0x201}}));
    EXPECT_EQ(vs.calls.at(0).arg(0), 61u);
    from = put();
    GuestCall(0x0002F970).pops(0).result(Result::None).run();
    EXPECT_EQ(states(decode_pushbuffer(from, put())),
              (std::vector<PbCommand>{{0x304, 0}, {0x350, 0x8006}, {0x35C, 1}, {0x32C, 0}, {0x358, 0x01010101},
                                      {0x308, 0}, {0x354, 0x206}}));
}

}  // namespace
}  // namespace vavodo_test

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// The darkening quad on the device (render flag clear, alpha 260): its
// states in the steps' order, the texture factor with the alpha's low byte,
// and one strip of four vertices.
TEST_F(ShadowOnDevice, DarkeningQuadInThePushBuffer) {
    plant_state_tables();
    wr8(0x4B817C, 0);
    wr32(0x1BB3C8, 0x111);
    wr32(0x1BB3CC, 0x222);
    wr32(0x1BB3D0, 0x333);
    FakeFn vs(0x000E2000, 0), reset(0x000E1DE0, 0);
    vs.args(1);
    const uint32_t from = put();
    GuestCall(0x0002FFD0).args({260}).pops(0).result(Result::None).run();
    std::vector<PbCommand> states;
    std::vector<uint32_t> factor, strip;
    for (const PbCommand& c : decode_pushbuffer(from, put())) {
        // (0x314..0x31C: the library's deferred states its draw flushes)
        if (c.method >= 0x304 && c.method <= 0x378 && (c.method < 0x314 || c.method > 0x31C)) states.push_back(c);
        if (c.method == 0xA60) factor.push_back(c.data);
        if (c.method == 0x17FC) strip.push_back(c.data);
    }
    EXPECT_EQ(states, (std::vector<PbCommand>{{0x304, 1}, {0x374, 0x1E00}, {0x370, 0x1E00}, {0x378, 0x1E00},
                                              {0x32C, 1}, {0x30C, 0}, {0x354, 0x207}, {0x35C, 0}, {0x308, 0},
                                              {0x364, 0x205}, {0x368, 0}, {0x350, 0x8006}, {0x344, 0},
                                              {0x348, 0x302}, {0x304, 0}, {0x32C, 0}, {0x30C, 1}, {0x35C, 1},
                                              {0x358, 0x01010101}}));
    ASSERT_FALSE(factor.empty());
    EXPECT_EQ(factor[0], 0x04112233u);
    EXPECT_EQ(strip, (std::vector<uint32_t>{6, 0}));
    EXPECT_EQ(vs.calls.at(0).arg(0), 36u);
    EXPECT_EQ(reset.count(), 1u);
}

}  // namespace
}  // namespace vavodo_test
