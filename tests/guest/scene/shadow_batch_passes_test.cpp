// The shadow pass (casters, projected elements against the limit, the
// shade) and the batch list pass (textures, shaders, the batch routine's
// arguments, the material slot).
#include <gtest/gtest.h>

#include <limits>

#include "guest/render/fog.h"
#include "guest/render/render_state.h"
#include "scene_passes_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace scene;
using namespace scene_test;

// Runs the shadow pass at 0x000515A0 and the batch list pass at 0x000517F0 over elements filed by
// the routine at 0x000503D0, then compares the recorded calls and their arguments. ShadowPass
// files elements at a chosen depth to test them against the projected limit. BatchPass files them
// with recognisable values and follows these through to the batch routine at 0x0003E410. Elements
// have to be filed before the pass runs, and a test that loops resets the lists before filing
// again.
class ShadowPass : public ScenePassTest {
protected:
    // A third-set element whose owner stands at depth `y` in a view whose
    // swapped matrix is the identity.
    uint32_t projected_element(float y) {
        const uint32_t owner = heap(0x200);
        // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so both matrices become the
        // identity.
        for (uint32_t i = 0; i < 16; i++) {
            wrf(owner + game_object::kAuxMatrix + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
            wrf(owner + game_object::kMatrix + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        }
        // Offset 0x38 is the third value of the last row. With identity matrices on both sides it
        // reaches the limit test unchanged.
        wrf(owner + game_object::kMatrix + 0x38, y);
        // This fake is local to the helper, so it answers 1 while the element is filed and is not
        // there for the pass.
        FakeFn third(0x0003D990, 0);
        third.returns_eax(1);
        const uint32_t element = heap(0x100);
        GuestCall(0x000503D0)
            .args({element, owner, 0, 0, 0, heap(16), material(), 0, 0, 0, no_source(), 4, 0, 0})
            .pops(0)
            .run();
        return element;
    }
    void run() { GuestCall(0x000515A0).args({view}).pops(0).run(); }
    void SetUp() override {
        ScenePassTest::SetUp();
        for (uint32_t i = 0; i < 16; i++) wrf(view + 0x670 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        // The limit the depths in these tests are measured against.
        wrf(SceneLists::kProjectedLimit, 20.0f);
    }
};

TEST_F(ShadowPass, CastersThenProjectedThenShade) {
    wr32(kSceneShadowsOn, 1);
    const uint32_t m = model(models_table);
    submit(m, matrix(1.0f), material(), 0, 4);
    wr8(SceneLists::kProjectedOn, 1);
    // The comparison is strict: an element at exactly 20.0 is left out and one at 19.5 is drawn.
    const uint32_t at_limit = projected_element(20.0f), nearer = projected_element(19.5f);
    // A NaN depth is not below any limit, so this element must be left out too.
    projected_element(std::numeric_limits<float>::quiet_NaN());
    run();
    // The list holds each address once, so it checks the count as well as the order: one caster
    // and one projected element between the calls to 0x0002F7A0 and 0x0002F970, with the shade
    // last.
    EXPECT_EQ(only({0x0002F7A0, kSlot + 0x14, 0x0003D950, 0x0003E9E0, 0x0002F970, 0x0002FFD0}),
              (std::vector<uint32_t>{0x0002F7A0, kSlot + 0x14, 0x0003D950, 0x0003E9E0, 0x0002F970, 0x0002FFD0}));
    EXPECT_EQ(calls_of(0x0003D950)[0].ecx, nearer);
    EXPECT_EQ(calls_of(0x0003E9E0)[0].edx, view);
    EXPECT_NE(calls_of(0x0003D950)[0].ecx, at_limit);
    EXPECT_EQ(calls_of(kSlot + 0x14)[0].ecx, m);
    EXPECT_EQ(stat(SceneStats::kShadowCasters), 1u);
    const auto& shade = calls_of(0x0002FFD0)[0];
    EXPECT_EQ(shade.arg(0), 90u);  // no world value
    // The value in ecx is half of the first argument: 45 against 90 by default, and 70 against 140
    // when the world supplies 70.
    EXPECT_EQ(shade.ecx, 45u);
    EXPECT_EQ(shade.edx, 90u);
}

TEST_F(ShadowPass, SwitchOffReadsNoBatchNodeAndWorldShadeDoubles) {
    // Depth 1 is well below the limit, so the switch alone can keep this element from being drawn.
    projected_element(1.0f);
    wr8(SceneLists::kProjectedOn, 0);
    wr32(rd32(SceneLists::kBatchSet3) + SceneBatchNode::kOwner, 0);  // a read would fault
    // The fake hands back 70 through its pointer argument. Only the low byte of its result is 1,
    // so a caller that compared all of eax with 1 would miss the answer.
    world_shade->body([](const FakeCall& c) { wr32(c.arg(0), 70); }).returns_eax(0xFFFFFF01);
    run();
    EXPECT_EQ(count_of(0x0003D950), 0u);
    EXPECT_EQ(calls_of(0x0002FFD0)[0].arg(0), 140u);
    EXPECT_EQ(calls_of(0x0002FFD0)[0].ecx, 70u);
}

TEST_F(ShadowPass, EmptyListsStillSetRestoreAndShade) {
    run();
    EXPECT_EQ(only({0x0002F7A0, 0x0002F970, 0x0002FFD0}),
              (std::vector<uint32_t>{0x0002F7A0, 0x0002F970, 0x0002FFD0}));
}

// Files elements into batch set 1 and runs the batch pass over it. The render object is a fake
// model, so the material calls through slot 0x3C of its table are recorded.
class BatchPass : public ScenePassTest {
protected:
    uint32_t render_object = 0;
    void SetUp() override {
        ScenePassTest::SetUp();
        render_object = model(models_table);
        wr32(render::kRenderObject, render_object);
    }
    uint32_t file(uint32_t mat, uint32_t second, uint32_t owner) {
        const uint32_t element = heap(0x100), words = heap(16);
        // Four different words, so that the argument check can tell which one landed where.
        for (uint32_t i = 0; i < 4; i++) wr32(words + 4 * i, 0x40 + i);
        // The 1 near the end puts the element into batch set 1; the shadow tests pass 4 there and
        // find theirs in set 3.
        GuestCall(0x000503D0)
            .args({element, owner, 0x33, 0, 0x55, words, mat, 0x88, 0x99, second, no_source(), 1, 0, 0})
            .pops(0)
            .run();
        return element;
    }
    uint32_t owner(uint32_t kind, uint8_t byte) {
        const uint32_t o = heap(0x500);
        wr32(o + game_object::kKindCode, kind);
        wr8(o + BatchOwner::kKindByte, byte);
        return o;
    }
    void run(uint32_t blend) { GuestCall(0x000517F0).args({view, SceneLists::kBatchSet1, blend}).pops(0).run(); }
};

TEST_F(BatchPass, ShaderByFogAndTextureCount) {
    struct Case {
        uint8_t fog;
        uint32_t mode;
        bool two;
        uint32_t shader;
    };
    // One texture starts at shader 30 and two at 58. No fog adds 0, fog in mode 0 adds 1 and in
    // mode 5 adds 2, so two textures in mode 5 give 58 + 2 = 60.
    const Case cases[] = {{0, 0, false, 30}, {0, 0, true, 58}, {1, 0, false, 31},
                          {1, 0, true, 59},  {1, 5, false, 32}, {1, 5, true, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.fog) << " " << c.mode << " " << c.two);
        // Empties the lists of the previous case; its key would otherwise be drawn again and add a
        // second shader call.
        GuestCall(0x00051B20).pops(0).run();
        order.clear();
        wr32(0x0012452C, 0);
        wr8(render::FogState::kOn, c.fog);
        fog_mode->returns_eax(c.mode);
        const uint32_t mat = material(), second = c.two ? material() : 0;
        file(mat, second, owner(22, 0x5A));
        uint32_t during = 0xEE;
        // The word at 0x0012452C is 1 only while a two-texture key is drawn and is 0 again
        // afterwards, so it has to be read from inside the batch routine. The 0xEE would remain if
        // that routine were never called.
        fakes.at(0x0003E410)->body([&](const FakeCall&) { during = rd32(0x0012452C); });
        run(0);
        ASSERT_EQ(calls_of(kShader).size(), 1u);
        EXPECT_EQ(calls_of(kShader)[0].arg(0), c.shader);
        EXPECT_EQ(count_of(kTextureSet), c.two ? 2u : 1u);
        EXPECT_EQ(during, c.two ? 1u : 0u);
        EXPECT_EQ(rd32(0x0012452C), 0u);
        uint32_t fog_loads = 0;
        // Counts loads of constant 100, which are expected once with fog on and not at all with
        // fog off.
        for (const FakeCall& k : calls_of(kConstant)) fog_loads += k.ecx == 100;
        EXPECT_EQ(fog_loads, c.fog ? 1u : 0u);
        // The material slot once per material, after the key's nodes.
        EXPECT_EQ(only({0x0003E410, kSlot + 0x3C}).front(), 0x0003E410u);
        ASSERT_EQ(calls_of(kSlot + 0x3C).size(), c.two ? 2u : 1u);
        EXPECT_EQ(calls_of(kSlot + 0x3C)[0].ecx, render_object);
        EXPECT_EQ(calls_of(kSlot + 0x3C)[0].arg(0), mat);
        if (c.two) {
            EXPECT_EQ(calls_of(kSlot + 0x3C)[1].arg(0), second);
        }
    }
}

TEST_F(BatchPass, BatchRoutineArguments) {
    const uint32_t mat = material();
    // The owner's kind byte is passed on for kind 22 alone; for 21 the same argument is 0 although
    // the byte is set.
    const uint32_t kinds[2] = {22, 21};
    for (uint32_t kind : kinds) {
        SCOPED_TRACE(kind);
        GuestCall(0x00051B20).pops(0).run();
        order.clear();
        const uint32_t o = owner(kind, 0x5A);
        const uint32_t element = file(mat, 0, o);
        run(1);
        ASSERT_EQ(calls_of(0x0003E410).size(), 1u);
        const FakeCall& c = calls_of(0x0003E410)[0];
        const uint32_t node = rd32(SceneLists::kBatchSet1);
        EXPECT_EQ(c.ecx, element);
        // 0x33, 0x55, 0x88 and 0x99 are the values given to file(), and 0x40 to 0x43 are its four
        // words passed by value, not as a pointer.
        const std::vector<uint32_t> expected = {view, 0x33, o, node, view + 0x570, 0x40, 0x41, 0x42, 0x43, 0x88, 0x99,
                                                kind == 22 ? 0x5Au : 0u, 0, 0x55, 0};
        EXPECT_EQ(c.args, expected);
        EXPECT_EQ(calls_of(0x0003D950)[0].ecx, element);
        EXPECT_EQ(stat(SceneStats::kBatchNodes), 1u);
        EXPECT_EQ(stat(SceneStats::kBatchKeys), 1u);
        // Each kind expects a count of 1, and the scene step that rolls the counters over is not
        // run here, so they are cleared by hand.
        wr32(scene::SceneStats::kCurrent + SceneStats::kBatchNodes, 0);
        wr32(scene::SceneStats::kCurrent + SceneStats::kBatchKeys, 0);
        EXPECT_EQ(rd32(render::kBlendEnable), 0u);  // blended set closes blending
    }
}

TEST_F(BatchPass, EmptyListsOnlyOpenAndClose) {
    run(0);
    EXPECT_EQ(count_of(kTextureSet), 0u);
    EXPECT_EQ(count_of(kShader), 0u);
    const auto& states = calls_of(kState);
    // With blend 0 and no keys there are just two state calls, 1 on opening and 0 on closing, and
    // the alpha test ends switched off.
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].ecx, 0x00040300u);
    EXPECT_EQ(states[0].edx, 1u);
    EXPECT_EQ(states[1].edx, 0u);
    EXPECT_EQ(rd32(render::kAlphaTestEnable), 0u);
}

}  // namespace
