// A node's model from creation to its first hand-over: the real creation
// over the bench's set, an animation started through the node, the opacity
// and colour broadcasts to an attached object, and the world matrix handed
// to the model's draw slot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace m = anim::model;
namespace nd = anim::node;

namespace VAVODO_TEST_FILE {

class AnimationEndToEnd : public GuestCodeTest {};

TEST_F(AnimationEndToEnd, CreatedNodePlaysAndHandsItsMatrixOver) {
    ImagePlanter().roles().f32(anim::key_block::kDequantiser, 0.5f).f32(0x0018D2C0, 0.75f).f32(0x0018D2C4, 0.5f);
    ModelBench bench(heap(0x8000), 0x8000);
    AnimationSetPlan plan;
    plan.parts = 2;
    plan.pose_records = 1;
    plan.chunks = {{8, {1}}};
    AnimationPlan walk;
    walk.length = 100;
    walk.loop = 1;
    walk.parts = {PartKeysPlan{{{0, 1, 2, 3}}, {{0, 2, 4, 6}, {50, 8, 10, 12}}}, std::nullopt};
    plan.animations = {AnimationPlan{}, walk};
    const AnimationSet& set = bench.build_set(plan);

    // The pool, the resource accessor of the start's key tables and the
    // model's vtable in the image are the test's.
    FakeFn pool(0x000E6B50, 0), aligned(0x000E6BD0, 0);
    pool.args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0) + 16); });
    aligned.args(2).body([this](const FakeCall& c) { g_eax = heap(c.arg(0) + 16, c.arg(1)); });
    FakeFn key_blocks(0x00025700, 8);
    key_blocks.body([&](const FakeCall& c) { g_eax = set.key_block(c.arg(0), c.arg(1)); });
    FakeFn draw(0, 12), draw_third(0, 4), refresh(0, 0);
    draw.returns_eax(0x4242);
    FakeVtable(m::kVtableAddress).slot(m::kSlotDraw, draw).slot(m::kSlotDrawThird, draw_third).slot(m::kSlotRefresh, refresh);

    const uint32_t node = heap(nd::kBytes);
    vavodo_fill(node, 0xCD, nd::kBytes);
    GuestCall(0x00026A30).ecx(node).pops(0).result(Result::Eax).run();
    const uint32_t owner = heap(0x200);
    wr32(node + nd::kOwner, owner);
    const uint32_t objects = heap(0x40);
    GuestCallResult created = GuestCall(0x00025980)
                                  .ecx(node)
                                  .args({bench.set_block(), bench.mesh_block(), objects + 4, objects + 0x14, 0})
                                  .pops(20)
                                  .result(Result::Al)
                                  .run();
    ASSERT_EQ(created.eax & 0xFF, 1u);
    const uint32_t model = rd32(node + nd::kModel);
    ASSERT_NE(model, 0u);
    EXPECT_EQ(rd32(model + m::kVtable), m::kVtableAddress);
    EXPECT_EQ(rd32(model + m::kNode), node);
    EXPECT_EQ(rd32(model + m::kSet), set.set);
    EXPECT_EQ(rd32(model + m::kPartCount), 2u);
    EXPECT_EQ(rd32(model + m::kLookAtList), set.chunk(8) + anim::chunk::kData);
    EXPECT_EQ(rd32(model + m::kDrawObject0), objects);
    EXPECT_EQ(refresh.calls.size(), 1u);  // the initialisation's

    // Start animation 1 through the node: layer A plays it from tick 0 with
    // part 0's keys and the root at its first translation key.
    GuestCallResult started = GuestCall(0x000259F0)
                                  .ecx(node)
                                  .args({1, 3, 0, 0, vavodo_bits(1.0f), 1, 0})
                                  .pops(28)
                                  .result(Result::Al)
                                  .run();
    EXPECT_EQ(started.eax & 0xFF, 1u);
    EXPECT_EQ(refresh.calls.size(), 2u);
    const uint32_t a = model + m::kLayerA;
    EXPECT_EQ(rd32(model + m::kMode), 1u);
    EXPECT_EQ(rd32(a + anim::layer::kAnimation), 1u);
    EXPECT_EQ(rd32(a + anim::layer::kLength), 100u);
    EXPECT_EQ(rdf(a + anim::layer::kRootReference), 1.0f);
    EXPECT_EQ(rdf(a + anim::layer::kRootReference + 8), 3.0f);
    const uint32_t keys = rd32(a + anim::layer::kKeys);
    EXPECT_EQ(rd32(keys), set.key_block(1, 0) + 4);
    EXPECT_EQ(rd8(keys + anim::part_keys::kTranslationCount), 2u);
    // The node's own queries reach the started animation.
    EXPECT_EQ(GuestCall(0x00026280).ecx(node).pops(0).result(Result::Eax).run().eax, 100u);

    // An attached object hears the opacity and colour broadcasts.
    const uint32_t object = heap(16), object_vt = heap(0x50);
    wr32(object, object_vt);
    FakeFn opacity(0, 4), colour(0, 4);
    FakeVtable(object_vt).slot(anim::attachment::kSlotOpacity, opacity).slot(anim::attachment::kSlotColour, colour);
    EXPECT_EQ(GuestCall(0x00026140).ecx(node).args({object, 5}).pops(8).result(Result::Al).run().eax & 0xFF, 1u);
    GuestCall(0x000264E0).ecx(node).args({vavodo_bits(0.5f)}).pops(4).result(Result::None).run();
    const uint32_t tint = heap(16);
    put_anim_vec4(tint, {1.0f, 0.0f, 0.5f, 1.0f});
    GuestCall(0x00026580).ecx(node).args({tint}).pops(4).result(Result::None).run();
    EXPECT_EQ(rdf(model + m::kOpacity), 0.5f);
    ASSERT_EQ(opacity.calls.size(), 1u);
    EXPECT_EQ(opacity.calls[0].ecx, object);
    EXPECT_EQ(opacity.calls[0].arg(0), vavodo_bits(0.5f));
    ASSERT_EQ(colour.calls.size(), 1u);
    EXPECT_EQ(colour.calls[0].arg(0), model + m::kColour);
    const AnimVec4 smoothed = get_anim_vec4(model + m::kColour);  // 0.5 x 0.75 + tint x 0.5
    EXPECT_EQ(smoothed.x, 0.875f);
    EXPECT_EQ(smoothed.y, 0.375f);
    EXPECT_EQ(smoothed.z, 0.625f);
    EXPECT_EQ(smoothed.w, 1.25f);

    // The world matrix: R(angles) x Rz(heading) x T(position) to slot +0x1C.
    const double ax = 0.25, ay = -0.5, az = 0.75, h = 1.25;
    wrf(node + nd::kAngleX, static_cast<float>(ax));
    wrf(node + nd::kAngleY, static_cast<float>(ay));
    wrf(node + nd::kAngleZ, static_cast<float>(az));
    wrf(node + nd::kHeading, static_cast<float>(h));
    put_anim_vec4(node + nd::kPosition, {4.0f, -5.0f, 6.0f, 1.0f});
    GuestCallResult handed = GuestCall(0x00026C20).ecx(node).args({0x31, 0}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(handed.eax, 0x4242u);
    ASSERT_EQ(draw.calls.size(), 1u);
    EXPECT_EQ(draw.calls[0].ecx, model);
    EXPECT_EQ(draw.calls[0].args, (std::vector<uint32_t>{0x31, node + nd::kWorld, 0}));
    // Rx(ax) Ry(ay) Rz(az + h) in closed form, rows for row vectors.
    const double sa = std::sin(ax), ca = std::cos(ax), sb = std::sin(ay), cb = std::cos(ay);
    const double sc = std::sin(az + h), cc = std::cos(az + h);
    const double r[3][3] = {{cb * cc, cb * sc, -sb},
                            {sa * sb * cc - ca * sc, sa * sb * sc + ca * cc, sa * cb},
                            {ca * sb * cc + sa * sc, ca * sb * sc - sa * cc, ca * cb}};
    const double position[3] = {4, -5, 6};
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) EXPECT_NEAR(rdf(node + nd::kWorld + 16 * i + 4 * j), r[i][j], 1e-6) << i << j;
        EXPECT_EQ(rdf(node + nd::kWorld + 16 * i + 12), 0.0f);
        EXPECT_NEAR(rdf(node + nd::kWorld + 48 + 4 * i), position[i], 1e-6) << i;
    }
    EXPECT_EQ(rdf(node + nd::kWorld + 60), 1.0f);
    EXPECT_TRUE(draw_third.calls.empty());
}

}  // namespace
