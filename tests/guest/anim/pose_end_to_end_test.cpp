// A created node's animation stepped frame by frame through the node's time
// step and then posed by the bone palette pass with the real samplers
// through the real sampler table: the palette against the keys interpolated
// at the tick reached, the root motion in the node's position and the data
// events of the window at the poster.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "library_fakes.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace m = anim::model;
namespace nd = anim::node;

namespace {

constexpr double kRotationUnit = 1.0 / 1024;  // planted rotation key dequantiser
constexpr double kOne = 1.25;                 // the planted 1.0
constexpr double kTranslationUnit = 0.5;      // planted translation key dequantiser

struct Q {
    double x, y, z, w;
};
// A rotation key as the key sampler decodes it for a blend (sign bit
// clear: every component times the planted 1.0, w rebuilt from them).
Q decoded(int16_t x, int16_t y, int16_t z) {
    const double a = x * kRotationUnit * kOne, b = y * kRotationUnit * kOne, c = z * kRotationUnit * kOne;
    return {a, b, c, std::sqrt(kOne - (a * a + b * b + c * c)) * kOne};
}
// The pass's rotation matrix of a quaternion's direction.
void rotation(Q q, double r[16]) {
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    const double x = q.x / n, y = q.y / n, z = q.z / n, w = q.w / n;
    const double v[16] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), 0,
                          2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 0,
                          2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y), 0,
                          0, 0, 0, 1};
    for (int i = 0; i < 16; i++) r[i] = v[i];
}
void times(const double a[16], const double b[16], double out[16]) {
    double r[16] = {};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 4; k++) r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
    for (int i = 0; i < 16; i++) out[i] = r[i];
}
void translation(double x, double y, double z, double out[16]) {
    for (int i = 0; i < 16; i++) out[i] = i % 5 == 0 ? 1 : 0;
    out[12] = x, out[13] = y, out[14] = z;
}
void put_translation(uint32_t p, float x, float y, float z) {
    for (uint32_t i = 0; i < 16; i++) wrf(p + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    wrf(p + 48, x), wrf(p + 52, y), wrf(p + 56, z);
}

class PoseEndToEnd : public GuestCodeTest {};

TEST_F(PoseEndToEnd, SteppedAnimationPosedThroughTheSamplerTable) {
    ImagePlanter()
        .roles()
        .f32(anim::key_block::kDequantiser, static_cast<float>(kTranslationUnit))
        .f32(0x170330, static_cast<float>(kRotationUnit))
        .f32(0x170334, -1.5f)
        .f32(0x0018D2C0, 0.75f)
        .f32(0x0018D2C4, 0.5f);
    ModelBench bench(heap(0x10000), 0x10000);
    bench.palette_vectors();
    AnimationSetPlan plan;
    plan.parts = 2;
    AnimationPlan walk;
    walk.length = 100;
    walk.loop = 1;
    walk.spare_bytes = 0x100;
    walk.parts = {PartKeysPlan{{{0, 0, 0, 0}, {80, 0, 0, 512}}, {{0, 2, 4, 6}, {80, 12, 14, 16}}},
                  PartKeysPlan{{{0, 256, 0, 0}, {80, 0, 256, 0}}, {{0, 20, 0, 0}, {80, 40, 10, 0}}}};
    plan.animations = {AnimationPlan{}, walk};
    const AnimationSet& set = bench.build_set(plan);
    put_translation(set.part_records + 0x40, 0, 0, 1);
    put_translation(set.part_records, 0, 0, -1);
    put_translation(set.part_records + 128 + 0x40, 0, 0, 2);
    put_translation(set.part_records + 128, 0, 0, -2);
    wr8(set.parent_slots, 0);
    wr8(set.parent_slots + 1, 1);
    // Data events at ticks 20, 40 and 70 of the walk.
    const uint32_t r = set.record(1), times_at = set.spare(1), events = times_at + 0x40;
    wr32(r + anim::animation::kDataEventCount, 3);
    wr32(r + anim::animation::kDataEventTicks, times_at - r);
    wr32(r + anim::animation::kDataEvents, events - r);
    const uint16_t ticks[3][2] = {{20, 7}, {40, 8}, {70, 9}};
    for (uint32_t k = 0; k < 3; k++) {
        wr16(times_at + 4 * k, ticks[k][0]);
        wr16(times_at + 4 * k + 2, ticks[k][1]);
    }
    // The dispatcher's case table, in the image's order.
    ImagePlanter().words(0x00025FB0, {0x00025F40, 0x00025EF0, 0x00025F60, 0x00025F10, 0x00025ED0, 0x00025EE0,
                                      0x00025F20, 0x00025F00, 0x00025F50, 0x00025F30});

    // The borders: the pool, the resource accessor of the start, the draw
    // slots, the markers, the library's products and the message poster.
    // The model's slot +0x28 holds the sampler assignment, as in the image.
    FakeFn pool(0x000E6B50, 0), aligned(0x000E6BD0, 0);
    pool.args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0) + 16); });
    aligned.args(2).body([this](const FakeCall& c) { g_eax = heap(c.arg(0) + 16, c.arg(1)); });
    FakeFn key_blocks(0x00025700, 8);
    key_blocks.body([&](const FakeCall& c) { g_eax = set.key_block(c.arg(0), c.arg(1)); });
    FakeFn draw(0, 12), draw_third(0, 4);
    FakeVtable(m::kVtableAddress).slot(m::kSlotDraw, draw).slot(m::kSlotDrawThird, draw_third);
    wr32(m::kVtableAddress + m::kSlotRefresh, 0x0002E6D0);
    FakeFn begin(0x000E6080, 0), phase(0x000E60B0, 0), end(0x000E6AC0, 0);
    FakeFn poster(0x000C7690, 48);
    LibraryFakes library;

    const uint32_t node = heap(nd::kBytes);
    GuestCall(0x00026A30).ecx(node).pops(0).result(Result::Eax).run();
    const uint32_t owner = heap(0x600);
    wr32(node + nd::kOwner, owner);
    const uint32_t objects = heap(0x40);
    ASSERT_EQ(GuestCall(0x00025980)
                      .ecx(node)
                      .args({bench.set_block(), bench.mesh_block(), objects + 4, objects + 0x14, 0})
                      .pops(20)
                      .result(Result::Al)
                      .run()
                      .eax &
                  0xFF,
              1u);
    const uint32_t model = rd32(node + nd::kModel);
    ASSERT_EQ(GuestCall(0x000259F0)
                      .ecx(node)
                      .args({1, 3, 0, 0, vavodo_bits(1.0f), 1, 0})
                      .pops(28)
                      .result(Result::Al)
                      .run()
                      .eax &
                  0xFF,
              1u);
    // The start's refresh ran the assignment: part 0 the looping rotation
    // and no translation, part 1 both looping variants.
    const uint32_t table = rd32(model + m::kSamplers);
    EXPECT_EQ(rd32(table), 0x2E090u);
    EXPECT_EQ(rd32(table + 4), 0x2E030u);
    EXPECT_EQ(rd32(table + 8), 0x2E090u);
    EXPECT_EQ(rd32(table + 12), 0x2E0D0u);

    const AnimVec4 start = get_anim_vec4(node + nd::kPosition);
    for (int frame = 0; frame < 4; frame++)
        GuestCall(0x00026AE0).ecx(node).args({16}).pops(4).result(Result::None).run();
    const uint32_t a = model + m::kLayerA;
    ASSERT_EQ(rd32(a + anim::layer::kCurrent), 64u);

    // Root motion: part 0's translation from tick 0 to tick 64 moved the node.
    const double f = 64.0 / 80;
    const AnimVec4 moved = get_anim_vec4(node + nd::kPosition);
    EXPECT_NEAR(moved.x - start.x, f * 10 * kTranslationUnit, 1e-4);
    EXPECT_NEAR(moved.y - start.y, f * 10 * kTranslationUnit, 1e-4);
    EXPECT_NEAR(moved.z - start.z, f * 10 * kTranslationUnit, 1e-4);

    // The data events of the window (ticks 20 and 40) reached the poster.
    std::vector<uint32_t> posted;
    for (const FakeCall& c : poster.calls)
        if (c.arg(1) == 3) posted.push_back(c.arg(2));
    EXPECT_EQ(posted, (std::vector<uint32_t>{7, 8}));

    // The pose at tick 64 through the real variants, cores and key samplers.
    const uint32_t world = heap(64, 16);
    put_translation(world, 0, 0, 0);
    const uint32_t palette = GuestCall(0x0002CA60).ecx(model).args({world, 0}).pops(8).result(Result::Eax).run().eax;
    EXPECT_EQ(palette, rd32(model + m::kPalette));
    // The key sampler weighs the keys (1.0 - f) and f, with the planted 1.0.
    auto lerp = [f](Q p, Q q) {
        const double g = kOne - f;
        return Q{p.x * g + q.x * f, p.y * g + q.y * f, p.z * g + q.z * f, p.w * g + q.w * f};
    };
    const Q q0 = lerp(decoded(0, 0, 0), decoded(0, 0, 512));
    const Q q1 = lerp(decoded(256, 0, 0), decoded(0, 256, 0));
    double rot[16], tr[16], rest[16], inv[16], e0[16], e1[16];
    translation(0, 0, -1, inv);
    rotation(q0, rot);
    times(inv, rot, e0);
    translation(0, 0, 1, rest);
    times(e0, rest, e0);  // part 0 takes no translation; its parent is the root
    translation(0, 0, -2, inv);
    rotation(q1, rot);
    times(inv, rot, e1);
    translation((20 + f * 20) * kTranslationUnit, f * 10 * kTranslationUnit, 0, tr);
    times(e1, tr, e1);
    translation(0, 0, 2, rest);
    times(e1, rest, e1);
    times(e1, e0, e1);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(rdf(palette + 4 * i), i % 5 == 0 ? 1.0f : 0.0f) << i;
        EXPECT_NEAR(rdf(palette + 64 + 4 * i), e0[i], 1e-4) << "part 0 cell " << i;
        EXPECT_NEAR(rdf(palette + 128 + 4 * i), e1[i], 1e-4) << "part 1 cell " << i;
    }
    EXPECT_EQ(rd8(model + m::kPoseValid), 1u);
}

}  // namespace
