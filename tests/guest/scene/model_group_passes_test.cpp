// The model passes (one and two materials, the mirrored copy, reflection
// mode's shades), the group pass, the third-list pass and the additive pass
// as call orders through fake models.
#include <gtest/gtest.h>

#include "guest/render/fog.h"
#include "scene_passes_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace scene;
using namespace scene_test;

// Fixture for the two model passes. SetUp makes two models on the same method table and two
// materials. A test files nodes with submit, calls run_single for nodes with one material or
// run_two for nodes with two, then compares the order and arguments of the faked calls.
class ModelPasses : public ScenePassTest {
protected:
    uint32_t m1 = 0, m2 = 0, mat = 0, second = 0;
    void SetUp() override {
        ScenePassTest::SetUp();
        m1 = model(models_table);
        m2 = model(models_table);
        mat = material();
        second = material();
    }
    void run_single(uint32_t mode) { GuestCall(0x000506B0).args({view, mode}).pops(0).run(); }
    void run_two(uint32_t mode) { GuestCall(0x00050B40).args({view, mode}).pops(0).run(); }
};

TEST_F(ModelPasses, OneTextureBindPerNonEmptyKey) {
    // A non-zero second material sends the node to the other list, yet its first material still
    // takes key 0. So mat gets key 1, and key 0 is empty for this pass.
    submit(m1, matrix(1.0f), material(), second, 2);  // key 0: second list only
    submit(m1, matrix(2.0f), mat, 0, 2);              // key 1
    submit(m2, matrix(3.0f), mat, 0, 2);
    run_single(0);
    ASSERT_EQ(calls_of(kTextureSet).size(), 1u);
    EXPECT_EQ(calls_of(kTextureSet)[0].arg(0), 0u);
    EXPECT_EQ(calls_of(kTextureSet)[0].arg(1), bound(mat));
    const auto& draws = calls_of(kSlot + 0x00);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].ecx, m2);  // the later submit first
    EXPECT_EQ(draws[0].arg(0), view);
    // Heads are four bytes apart, so + 4 is key 1's. The list grows at its head, so that is the
    // last node submitted.
    EXPECT_EQ(draws[0].arg(1), rd32(SceneLists::kSingleList + 4));
    // The draw gets the texture itself, while the binder gets its header, kTextureHeader bytes
    // further on.
    EXPECT_EQ(draws[0].arg(2), bound(mat) - kTextureHeader);
    EXPECT_EQ(stat(SceneStats::kModelKeys), 1u);
    EXPECT_EQ(stat(SceneStats::kModelNodes), 2u);
    EXPECT_EQ(only({kTextureSet, kRecords, kSlot}), (std::vector<uint32_t>{kTextureSet, kRecords, kSlot, kRecords, kSlot}));
    EXPECT_EQ(rd32(0x00124480), 1u);  // alpha test on
    EXPECT_EQ(rd32(0x00124478), 0x204u);
    EXPECT_EQ(calls_of(kCull).back().arg(0), 0u);
}

TEST_F(ModelPasses, ReflectedNodeDrawnAgainMirrored) {
    submit(m1, matrix(1.0f), mat, 0, 2);
    const uint32_t node = rd32(SceneLists::kSingleList);
    wrf(node + 0x38, 1.5f);
    wr8(node + SceneModelNode::kReflected, 1);
    wrf(node + SceneModelNode::kWaterHeight, 5.0f);
    wr8(render::FogState::kOn, 1);
    // Just the low byte of eax is the answer. The junk above it, here and in the 0xFFFFFF00 used
    // for off, catches a check of the whole register.
    water_on->returns_eax(0xFFFFFF01);
    uint8_t fog_in_mirror = 0xEE;
    float mirrored_z = 0;
    // The copy is recognised by an address other than the node's own. Its height and the fog flag
    // are read during the call, since the pass puts the flag back afterwards.
    fakes.at(kSlot)->body([&](const FakeCall& c) {
        if (c.arg(1) != node) {
            fog_in_mirror = rd8(render::FogState::kOn);
            mirrored_z = rdf(c.arg(1) + 0x38);
        }
        // 7 marks the first draw and 9 the copy's. Ending on 7 shows that the flag is saved
        // between the two: saving it before the first would end on 1, and not restoring it on 9.
        wr8(render::FogState::kOn, c.arg(1) != node ? 9 : 7);  // whatever the draw does
    });
    run_single(0);
    EXPECT_EQ(only({kSlot, kMirrorCount, kToReflection, kCull, kToScreen, kRecords}),
              (std::vector<uint32_t>{kCull, kRecords, kSlot, kMirrorCount, kToReflection, kCull, kRecords, kSlot,
                                     kToScreen, kCull}));
    // Mirroring reverses the winding of triangles, so the copy is drawn with its own cull mode,
    // and culling goes back to 0 afterwards.
    EXPECT_EQ(calls_of(kCull)[1].arg(0), 0x901u);
    EXPECT_EQ(calls_of(kCull)[2].arg(0), 0u);
    EXPECT_EQ(fog_in_mirror, 0u);
    EXPECT_EQ(rd8(render::FogState::kOn), 7u);  // restored to what the model's draw left before the copy
    EXPECT_EQ(mirrored_z, 8.5f);                // 2 x 5.0 - 1.5
    EXPECT_EQ(stat(SceneStats::kMirrored), 1u);
    EXPECT_EQ(rd32(0x00124500), 1u);
    // Water off: drawn once.
    order.clear();
    // The node is not submitted again: the pass leaves its list filled, so a second run finds it.
    water_on->returns_eax(0xFFFFFF00);
    run_single(0);
    EXPECT_EQ(count_of(kSlot), 1u);
    EXPECT_EQ(count_of(kToReflection), 0u);
}

TEST_F(ModelPasses, ReflectionModeDarkensAroundEachDraw) {
    submit(m1, matrix(1.0f), mat, second, 2);
    for (uint32_t c = 0; c < 4; c++) wrf(m1 + 0x574 + 4 * c, 1.0f + static_cast<float>(c));
    std::vector<std::vector<float>> shades;
    // Copies the four floats during the call, because the address may hold something else by the
    // time they are compared.
    fakes.at(kShade)->body([&](const FakeCall& c) {
        std::vector<float> v;
        for (uint32_t i = 0; i < 4; i++) v.push_back(rdf(c.arg(0) + 4 * i));
        shades.push_back(v);
    });
    run_two(1);
    EXPECT_EQ(only({kShade, kSlot + 0x04}), (std::vector<uint32_t>{kShade, kSlot + 0x04, kShade}));
    ASSERT_EQ(shades.size(), 2u);
    // Each component is a quarter of the model's own, for example 3.0 becomes 0.75. The second
    // call sets the full values again, so the darkening does not outlast the draw.
    EXPECT_EQ(shades[0], (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(shades[1], (std::vector<float>{1.0f, 2.0f, 3.0f, 4.0f}));
    const auto& draw = calls_of(kSlot + 0x04)[0];
    EXPECT_EQ(draw.arg(2), rd32(mat + kMaterialTexture));
    EXPECT_EQ(draw.arg(3), rd32(second + kMaterialTexture));
    EXPECT_EQ(rd32(0x0012452C), 0u);
    EXPECT_EQ(rd32(0x0012418C) & 0x3006u, 0x3006u);
    // Mode 0: no shades.
    order.clear();
    run_two(0);
    EXPECT_EQ(count_of(kShade), 0u);
}

class GroupPasses : public ScenePassTest {};

TEST_F(GroupPasses, GroupsDrawnThenFreed) {
    const uint32_t object = model(models_table), mat = material(), colour = heap(16);
    // Without a material nothing is bound or drawn for this group, yet it is freed with the other.
    submit_group(1, object, matrix(1.0f), 0, colour);  // no material
    submit_group(2, object, matrix(2.0f), mat, colour);
    submit_group(2, object, matrix(3.0f), mat, colour);
    GuestCall(0x00050FC0).args({view}).pops(0).run();
    EXPECT_EQ(only({kTextureSet, kShade, kRecords, kSlot + 0x0C}),
              (std::vector<uint32_t>{kTextureSet, kShade, kRecords, kSlot + 0x0C, kShade, kRecords, kSlot + 0x0C}));
    const auto& draw = calls_of(kSlot + 0x0C)[0];
    EXPECT_EQ(draw.ecx, object);
    EXPECT_EQ(draw.arg(2), rd32(mat + kMaterialTexture));
    // The shade and records calls get addresses inside the drawn node, not the caller's colour
    // block.
    EXPECT_EQ(calls_of(kShade)[0].arg(0), draw.arg(1) + SceneGroupNode::kColour);
    EXPECT_EQ(calls_of(kRecords)[0].arg(1), draw.arg(1) + SceneGroupNode::kRecords);
    EXPECT_EQ(stat(SceneStats::kGroupNodes), 2u);
    EXPECT_EQ(stat(SceneStats::kModelKeys), 1u);
    // Unlike the model lists, the groups are used up by the pass, so all three counters must
    // return to 0.
    EXPECT_EQ(rd32(SceneLists::kOpenGroups), 0u);
    EXPECT_EQ(rd32(SceneLists::kGroupNodesInUse), 0u);
    EXPECT_EQ(rd32(SceneLists::kGroupsInUse), 0u);
}

TEST_F(GroupPasses, ThirdListLeavesAlphaTestOn) {
    const uint32_t m = model(models_table), mat = material(), second = material();
    // Flag 8 files the node for the third list, where 2 chose the model lists.
    submit(m, matrix(1.0f), mat, second, 8);
    GuestCall(0x00051130).args({view}).pops(0).run();
    ASSERT_EQ(calls_of(kSlot + 0x10).size(), 1u);
    const auto& draw = calls_of(kSlot + 0x10)[0];
    EXPECT_EQ(draw.arg(2), rd32(mat + kMaterialTexture));
    EXPECT_EQ(draw.arg(3), rd32(second + kMaterialTexture));
    EXPECT_EQ(calls_of(kTextureSet)[0].arg(1), bound(mat));
    EXPECT_EQ(stat(SceneStats::kThirdKeys), 1u);
    EXPECT_EQ(stat(SceneStats::kThirdNodes), 1u);
    EXPECT_EQ(rd32(0x00124480), 1u);
    EXPECT_EQ(count_of(kCull), 0u);
    EXPECT_EQ(count_of(0x00116AA0), 1u);
}

TEST_F(GroupPasses, AdditiveBindsNothingAndLeavesBlendingOff) {
    const uint32_t m = model(models_table), mat = material();
    submit_additive(m, matrix(1.0f), mat);
    GuestCall(0x00051340).args({view}).pops(0).run();
    // The pass itself binds no texture; the draw receives it as an argument instead.
    EXPECT_EQ(count_of(kTextureSet), 0u);
    ASSERT_EQ(calls_of(kSlot + 0x08).size(), 1u);
    EXPECT_EQ(calls_of(kSlot + 0x08)[0].arg(2), rd32(mat + kMaterialTexture));
    EXPECT_EQ(rd32(0x0012447C), 0u);
    EXPECT_EQ(rd32(0x00124488), 1u);
    EXPECT_EQ(rd32(0x0012448C), 1u);
    EXPECT_EQ(rd32(0x001244B8), 0x8006u);
    EXPECT_EQ(rd32(0x0012452C), 0u);
    // The last state write is what counts, since blending has to be off for whatever is drawn
    // next.
    const auto& states = calls_of(kState);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().ecx, 0x00040304u);
    EXPECT_EQ(states.back().edx, 0u);
    EXPECT_EQ(stat(SceneStats::kAdditiveNodes), 1u);
    // The additive pass counts its keys in the third list's counter.
    EXPECT_EQ(stat(SceneStats::kThirdKeys), 1u);
}

}  // namespace
