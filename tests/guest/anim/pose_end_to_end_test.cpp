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
#include "walking_model.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace m = anim::model;
namespace nd = anim::node;

namespace VAVODO_TEST_FILE {

constexpr double kRotationUnit = kWalkRotationUnit;
constexpr double kOne = 1.25;  // the planted 1.0
constexpr double kTranslationUnit = kWalkTranslationUnit;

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

class PoseEndToEnd : public GuestCodeTest {};

TEST_F(PoseEndToEnd, SteppedAnimationPosedThroughTheSamplerTable) {
    ModelBench bench(heap(0x10000), 0x10000);
    LibraryFakes library;
    const WalkingModel walking(bench, [this](uint32_t n, uint32_t align) { return heap(n, align); });
    ASSERT_EQ(walking.created, 1u);
    ASSERT_EQ(walking.started, 1u);
    const uint32_t node = walking.node, model = walking.model;
    // The start's refresh ran the assignment: part 0 the looping rotation
    // and no translation, part 1 both looping variants.
    const uint32_t table = rd32(model + m::kSamplers);
    EXPECT_EQ(rd32(table), 0x2E090u);
    EXPECT_EQ(rd32(table + 4), 0x2E030u);
    EXPECT_EQ(rd32(table + 8), 0x2E090u);
    EXPECT_EQ(rd32(table + 12), 0x2E0D0u);

    const AnimVec4 start = get_anim_vec4(node + nd::kPosition);
    for (int frame = 0; frame < 4; frame++) walking.step(16);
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
    for (const FakeCall& c : walking.poster.recorded())
        if (c.arg(1) == 3) posted.push_back(c.arg(2));
    EXPECT_EQ(posted, (std::vector<uint32_t>{7, 8}));

    // The pose at tick 64 through the real variants, cores and key samplers.
    const uint32_t world = heap(64, 16);
    put_walk_translation(world, 0, 0, 0);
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
