// The scene render step's pass order and counter roll-over, the reflected
// step's mirrored view and reduced pass list, and the start-up.
#include <gtest/gtest.h>

#include "../core/call_order.h"
#include "scene_lists_fixture.h"
#include "view_fixture.h"

using namespace vavodo_test;
using scene_test::SceneListsTest;

namespace VAVODO_TEST_FILE {
using namespace scene;

// Runs the full scene step at 0x000522E0 and the reflected step at 0x00052370 and checks which
// passes they call and what state they leave. SceneStep replaces the passes with fakes that record
// into one shared order, so the expected address sequence is the test. SceneStepLists uses the
// real list routines instead and looks at the lists and counters afterwards.
constexpr uint32_t kObjects = 0x00051E10, kShadow = 0x000515A0, kClearReflection = 0x000491C0, kSingle = 0x000506B0,
                   kTwo = 0x00050B40, kGroups = 0x00050FC0, kBatch = 0x000517F0, kThird = 0x00051130,
                   kAdditive = 0x00051340, kWater = 0x0004B570, kReset = 0x00051B20;

class SceneStep : public SceneListsTest {
protected:
    CallOrder order;
    FakeFn* batch = nullptr;
    FakeFn* single = nullptr;
    void SetUp() override {
        SceneListsTest::SetUp();
        order.fake(kObjects, 0);
        order.fake(kShadow, 0).args(1);
        order.fake(kClearReflection, 0);
        single = &order.fake(kSingle, 0).args(2);
        order.fake(kTwo, 0).args(2);
        order.fake(kGroups, 0).args(1);
        batch = &order.fake(kBatch, 0).args(3);
        order.fake(kThird, 0).args(1);
        order.fake(kAdditive, 0).args(1);
        order.fake(kWater, 0);
        order.fake(kReset, 0);
    }
};

TEST_F(SceneStep, PassesInOrderAndCountersRolledOver) {
    const uint32_t view = heap(0x6F0);
    // The second round turns shadows off, and the sequence may then differ in one place alone, the
    // shadow pass missing from second position.
    for (uint32_t shadows : {1u, 0u}) {
        SCOPED_TRACE(shadows);
        order.clear();
        wr32(kSceneShadowsOn, shadows);
        // Each word gets a different value, 100 for word 0 and 103 for word 3, so a copy that is
        // shifted or cut short shows up in the previous set.
        for (uint32_t w = 0; w < SceneStats::kWords; w++) wr32(SceneStats::kCurrent + 4 * w, 100 + w);
        const GuestCallResult r = GuestCall(0x000522E0).args({view}).pops(0).run();
        std::vector<uint32_t> expected = {kObjects, kShadow, kClearReflection, kSingle, kTwo, kGroups, kBatch,
                                          kThird, kAdditive, kBatch, kWater, kReset};
        if (!shadows) expected.erase(expected.begin() + 1);
        EXPECT_EQ(order.addresses(), expected);
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(r.ecx, 0u);
        // The batch pass runs twice, first over set 1 with 0 as last argument and, after the
        // additive pass, over set 2 with 1.
        EXPECT_EQ(batch->calls[0].args, (std::vector<uint32_t>{view, SceneLists::kBatchSet1, 0}));
        EXPECT_EQ(batch->calls[1].args, (std::vector<uint32_t>{view, SceneLists::kBatchSet2, 1}));
        EXPECT_EQ(single->calls[0].args, (std::vector<uint32_t>{view, 0}));
        for (uint32_t w = 0; w < SceneStats::kWords; w++) {
            EXPECT_EQ(rd32(SceneStats::kPrevious + 4 * w), 100 + w);
            EXPECT_EQ(rd32(SceneStats::kCurrent + 4 * w), 0u);
        }
    }
}

TEST_F(SceneStep, ReflectedStepMirrorsACopyOfTheView) {
    FakeFn copy(0x00025180, 4);
    // The fake must really copy the view, since the matrix values checked below are read from the
    // copy.
    copy.body([](const FakeCall& c) {
        for (uint32_t b = 0; b < RenderView::kBytes; b += 4) wr32(c.ecx + b, rd32(c.arg(0) + b));
    });
    const uint32_t source = heap(0x6F0);
    for (uint32_t m = 0; m < RenderView::kMatrices; m++)
        scene_test::write_matrix(source + RenderView::kView + 64 * m, scene_test::identity());
    struct Case {
        float h, translation;
    };
    // Mirroring about height h maps z to 2h - z. On an identity matrix that gives -1 at offset 40
    // and 2 x 5 = 10 at offset 56.
    for (const Case c : {Case{0.0f, 0.0f}, Case{5.0f, 10.0f}}) {
        SCOPED_TRACE(c.h);
        order.clear();
        // A marker for the last check of the loop: the full step would move this 3 to the previous
        // counters and leave 0.
        wr32(SceneStats::kCurrent + 4, 3);
        float seen_z = 0, seen_t = 0;
        uint32_t seen_view = 0;
        // Reads the matrix while the pass runs, so the check sees what the pass itself is given.
        single->body([&](const FakeCall& k) {
            seen_view = k.arg(0);
            seen_z = rdf(k.arg(0) + RenderView::kView + 40);
            seen_t = rdf(k.arg(0) + RenderView::kView + 56);
        });
        GuestCall(0x00052370).args({source, vavodo_bits(c.h)}).pops(0).run();
        EXPECT_EQ(order.addresses(),
                  (std::vector<uint32_t>{kObjects, kSingle, kTwo, kBatch, kAdditive, kBatch, kReset}));
        EXPECT_EQ(seen_z, -1.0f);
        EXPECT_EQ(seen_t, c.translation);
        EXPECT_EQ(seen_view % 16, 0u);
        EXPECT_EQ(copy.calls.back().ecx, seen_view);
        EXPECT_EQ(rd32(seen_view - 0x40 + 40), 0xBF800000u);  // the mirror below the copy
        EXPECT_EQ(single->calls.back().arg(1), 1u);
        EXPECT_EQ(batch->calls[0].args[1], SceneLists::kBatchSet1);
        EXPECT_EQ(batch->calls[1].args[1], SceneLists::kBatchSet2);
        EXPECT_EQ(batch->calls[1].args[2], 0u);  // alpha-tested here
        EXPECT_EQ(rd32(SceneStats::kCurrent + 4), 3u);  // not rolled over
    }
}

class SceneStepLists : public SceneListsTest {};

TEST_F(SceneStepLists, StartUpBuildsResetsAndTurnsShadowsOn) {
    // Both words get values that start-up has to replace, an empty free list and a count of 5.
    wr32(SceneLists::kModelFree, 0);
    wr32(SceneObjectTable::kCount, 5);
    GuestCall(0x000522C0).pops(0).run();
    EXPECT_EQ(rd32(SceneLists::kModelFree), SceneLists::kModelNodes);
    EXPECT_EQ(rd32(SceneObjectTable::kCount), 0u);
    EXPECT_EQ(rd32(kSceneShadowsOn), 1u);
}

TEST_F(SceneStepLists, ReflectedStepEmptiesListsButKeepsGroups) {
    FakeFn copy(0x00025180, 4), transform(0x0004EFA0, 4);
    // The reset at 0x00051B20 is left real, so it is what empties the model lists here. Groups use
    // pools of their own and outlive it.
    FakeFn single(kSingle, 0), two(kTwo, 0), batch(kBatch, 0), additive(kAdditive, 0), objects(kObjects, 0);
    const uint32_t m = model(table());
    submit(m, matrix(1.0f), material(), 0, 2);
    submit_group(1, m, matrix(1.0f), material(), heap(16));
    GuestCall(0x00052370).args({heap(0x6F0), 0}).pops(0).run();
    EXPECT_EQ(rd32(SceneLists::kModelInUse), 0u);
    EXPECT_EQ(rd32(SceneLists::kKeyCount), 0u);
    EXPECT_NE(rd32(SceneLists::kOpenGroups), 0u);
    EXPECT_EQ(rd32(SceneLists::kGroupNodesInUse), 1u);
}

}  // namespace
