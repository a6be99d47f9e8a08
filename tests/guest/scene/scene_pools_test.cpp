// The scene pools: the build, the model node fill with its water follow-up,
// the batch nodes, keys and limits, and the small counters.
#include <gtest/gtest.h>

#include <string>

#include "scene_lists_fixture.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using scene_test::SceneListsTest;

namespace VAVODO_TEST_FILE {
using namespace scene;

// The inherited SetUp has already run the pool initialiser, so each test starts with full free
// lists and takes nodes from their heads.
class ScenePools : public SceneListsTest {
protected:
    // Returns the element, not a node, because one submit may file several nodes or none. Tests
    // find the nodes through the set heads. The small constants all differ, so each node field can
    // be traced back to its argument.
    uint32_t batch_submit(uint32_t mat, uint32_t flags, uint32_t second = 0) {
        const uint32_t element = heap(0x100), owner = heap(0x200), words = heap(16);
        GuestCall(0x000503D0)
            .args({element, owner, 0x33, 0, 0x55, words, mat, 0x88, 0x99, second, no_source(), flags, 0x11, 0x22})
            .pops(0)
            .run();
        return element;
    }
};

TEST_F(ScenePools, BuildLinksEveryPool) {
    // chain() gives up after 400 nodes, so a pool linked into a ring fails on its size instead of
    // hanging the test.
    EXPECT_EQ(chain(SceneLists::kModelFree, SceneModelNode::kNext).size(), 64u);
    EXPECT_EQ(rd32(SceneLists::kModelFree), SceneLists::kModelNodes);
    EXPECT_EQ(chain(SceneLists::kGroupFree, SceneGroup::kNext).size(), 8u);
    EXPECT_EQ(rd32(SceneLists::kGroups + SceneGroup::kKey), 0xFFFFFFFFu);
    EXPECT_EQ(chain(SceneLists::kGroupNodeFree, SceneGroupNode::kNext).size(), 64u);
    EXPECT_EQ(chain(SceneLists::kBatchFree, SceneBatchNode::kNext).size(), 300u);
    // The last of each pool ends its chain inside the pool.
    EXPECT_EQ(rd32(SceneLists::kModelNodes + 63 * 96 + SceneModelNode::kNext), 0u);
    // Node 299 starts 299 * 144 = 43056 bytes into the array and is the last of 300. A nonzero
    // link here would let the pool hand out memory past its end.
    EXPECT_EQ(rd32(SceneLists::kBatchNodes + 299 * 144 + SceneBatchNode::kNext), 0u);
}

// SetUp ran the initialiser before these fakes existed, so the test runs it twice more: once with
// the switch clear and once with it set.
TEST_F(ScenePools, DebugSwitchPublishesTheCountersOnce) {
    FakeFn channel(0x000E51B0, 0), tree_int(0x000E4D70, 0), tree_word(0x000E4E00, 0), tree_float(0x000E4DC0, 0);
    channel.args(4);
    tree_int.args(7);
    tree_word.args(2);
    tree_float.args(5);
    // Different nonzero seeds in the current and the previous counters show whether either block
    // was zeroed.
    wr32(SceneStats::kCurrent + 4, 7);
    wr32(SceneStats::kPrevious + 4, 8);
    GuestCall(0x0004FCD0).ecx(SceneLists::kAddress).pops(0).run();
    EXPECT_EQ(channel.calls.size(), 0u);  // switch clear: nothing registered, nothing zeroed
    EXPECT_EQ(rd32(SceneStats::kCurrent + 4), 7u);
    wr8(kSceneDebugSwitch, 1);
    GuestCall(0x0004FCD0).ecx(SceneLists::kAddress).pops(0).run();
    // The run clears the switch itself, so a later initialisation does not register everything
    // again.
    EXPECT_EQ(rd8(kSceneDebugSwitch), 0u);
    EXPECT_EQ(rd32(SceneStats::kCurrent + 4), 0u);
    EXPECT_EQ(rd32(SceneStats::kPrevious + 4), 0u);
    // This must be an ASSERT, since the next lines index into the recorded calls.
    ASSERT_EQ(channel.calls.size(), 18u);
    EXPECT_EQ(channel.calls[2].arg(3), 0x00410538u);
    EXPECT_EQ(channel.calls[2].arg(1), 0x001714B8u);
    ASSERT_EQ(tree_float.calls.size(), 1u);
    EXPECT_EQ(tree_float.calls[0].arg(1), SceneLists::kProjectedLimit);
    ASSERT_EQ(tree_word.calls.size(), 1u);
    EXPECT_EQ(tree_word.calls[0].arg(1), SceneLists::kProjectedOn);
    // Recorded arguments are raw 32-bit words, so a float has to be compared by its bit pattern.
    EXPECT_EQ(tree_float.calls[0].arg(2), vavodo_bits(10.0f));
    ASSERT_EQ(tree_int.calls.size(), 1u);
}

TEST_F(ScenePools, BatchPoolNearlyUsedUp) {
    struct Case {
        uint32_t in_use, eax;
    };
    // The values fit 300 minus the count, compared as signed with 30, with the answer placed in
    // the low byte only. 270 leaves 30 and gives no; 271 leaves 29 and gives yes. 301 leaves -1,
    // whose upper bytes remain in 0xFFFFFF01, and 0 leaves 0x12C, hence 0x100. Callers may rely on
    // al alone.
    for (const Case c : {Case{270, 0}, Case{271, 1}, Case{300, 1}, Case{301, 0xFFFFFF01}, Case{0, 0x100}}) {
        wr32(SceneLists::kBatchInUse, c.in_use);
        EXPECT_EQ(GuestCall(0x000505D0).pops(0).result(Result::Al).run().eax, c.eax) << c.in_use;
    }
}

TEST_F(ScenePools, BatchSubmitFilesPerFlag) {
    FakeFn wants_third(0x0003D990, 0);
    // Only the low byte is the answer. The set upper bytes prove that the submit does not test the
    // whole register, which matters most for the 0xFFFFFF00 used at the end.
    wants_third.returns_eax(0xFFFFFF01);
    struct Case {
        uint32_t flags, set1, set2, set3;
    };
    // Bit 1 files into the first set, 8 into the second and 4 into the third, while 2 files
    // nowhere. 0x10D contains 0x100, 8, 4 and 1, so it reaches all three sets.
    for (const Case c : {Case{1, 1, 0, 0}, Case{8, 0, 1, 0}, Case{4, 0, 0, 1}, Case{2, 0, 0, 0}, Case{0x10D, 1, 1, 1}}) {
        SCOPED_TRACE(c.flags);
        // Empties the sets and the key table between cases. Otherwise the key count of 1 and the
        // node counts would include earlier submits.
        GuestCall(0x00051B20).pops(0).run();
        const uint32_t mat = material();
        const uint32_t element = batch_submit(mat, c.flags);
        EXPECT_EQ(rd32(SceneLists::kBatchKeyCount), 1u);  // the key even with nothing filed
        EXPECT_EQ(rd32(SceneLists::kBatchKeys), mat);
        EXPECT_EQ(chain(SceneLists::kBatchSet1, SceneBatchNode::kNext).size(), c.set1);
        EXPECT_EQ(chain(SceneLists::kBatchSet2, SceneBatchNode::kNext).size(), c.set2);
        EXPECT_EQ(chain(SceneLists::kBatchSet3, SceneBatchNode::kNext).size(), c.set3);
        // Each set gets a node of its own, so 0x10D takes three nodes for a single element.
        EXPECT_EQ(rd32(SceneLists::kBatchInUse), c.set1 + c.set2 + c.set3);
        if (c.set1) {
            const uint32_t node = rd32(SceneLists::kBatchSet1);
            EXPECT_EQ(rd32(node + SceneBatchNode::kElement), element);
            EXPECT_EQ(rd32(node + SceneBatchNode::kWordB), 0x88u);
            EXPECT_EQ(rd32(node + SceneBatchNode::kWordC), 0x99u);
            EXPECT_EQ(rd32(node + SceneBatchNode::kWordD), 0x33u);
            EXPECT_EQ(rd32(node + SceneBatchNode::kWordE), 0x55u);
            EXPECT_EQ(rd8(node + SceneBatchNode::kByte1), 0x11u);
            EXPECT_EQ(rd8(node + SceneBatchNode::kByte2), 0x22u);
            EXPECT_EQ(rdf(node + 0x28), 1.0f);  // no matrix: the identity
        }
    }
    // An element that does not ask for the third set stays out of it.
    wants_third.returns_eax(0xFFFFFF00);
    // The reset comes first so that an empty third set can only be the result of this submit.
    GuestCall(0x00051B20).pops(0).run();
    batch_submit(material(), 4);
    EXPECT_EQ(chain(SceneLists::kBatchSet3, SceneBatchNode::kNext).size(), 0u);
}

TEST_F(ScenePools, ThreeHundredthBatchNodeIsTheLast) {
    const uint32_t mat = material();
    // Only the counter is moved; the free list is still full. The refusal that follows therefore
    // comes from the limit and not from a lack of nodes.
    wr32(SceneLists::kBatchInUse, 299);
    batch_submit(mat, 1);
    EXPECT_EQ(rd32(SceneLists::kBatchInUse), 300u);
    // These flags ask for two nodes, and neither may be given once the counter stands at 300.
    batch_submit(mat, 1 | 8);
    EXPECT_EQ(rd32(SceneLists::kBatchInUse), 300u);
    EXPECT_EQ(chain(SceneLists::kBatchSet1, SceneBatchNode::kNext).size(), 1u);
    // An empty free list gives no node whatever the counter says.
    wr32(SceneLists::kBatchInUse, 0);
    // With the counter back at 0 the limit cannot refuse, so the zero result must come from the
    // empty list.
    wr32(SceneLists::kBatchFree, 0);
    const uint32_t pick = heap(36), words = heap(16);
    EXPECT_EQ(GuestCall(0x000502E0).args({0, 1, 2, 3, 4, 0, 5, 6, words, pick, 7, 8}).pops(0).result(Result::Eax).run().eax,
              0u);
}

TEST_F(ScenePools, FourthSetOpensAKeyPerCallUpToThirtySix) {
    const uint32_t second = material();
    // Every call passes the same second material, yet each one opens a new key. Nothing is shared
    // as it would be if the table were searched for a match.
    const auto file = [&] {
        return GuestCall(0x000505F0).args({heap(0x100), heap(0x200), 0, 0, heap(16), second}).pops(0).result(Result::Eax).run().eax;
    };
    const uint32_t a = file(), b = file();
    EXPECT_EQ(rd32(SceneLists::kBatchKeyCount), 2u);
    EXPECT_NE(a, b);
    // Sets and keys run in parallel: the second call's node heads entry 1 of the fourth set, and
    // entry 1 of both key arrays describes it. The first key stays zero, and the material goes
    // into the second key.
    EXPECT_EQ(rd32(SceneLists::kBatchSet4 + 4), b);
    EXPECT_EQ(rd32(SceneLists::kBatchKeys + 4), 0u);
    EXPECT_EQ(rd32(SceneLists::kBatchSecondKeys + 4), second);
    EXPECT_EQ(rd8(b + SceneBatchNode::kByte1), 1u);
    // The bit pattern of 1.0f.
    EXPECT_EQ(rd32(b + SceneBatchNode::kWordE), 0x3F800000u);
    // Two keys exist already, so 34 more calls fill the table to 36.
    for (int i = 2; i < 36; i++) file();
    // With the table full, the call answers 36, which is neither a node address nor zero.
    EXPECT_EQ(file(), 36u);
    EXPECT_EQ(rd32(SceneLists::kBatchKeyCount), 36u);
    // The batch submit files nothing under a 37th key.
    GuestCall(0x000503D0)
        .args({heap(0x100), heap(0x200), 0, 0, 0, heap(16), material(), 0, 0, 0, no_source(), 1, 0, 0})
        .pops(0)
        .run();
    // One node for each of the 36 successful calls. The refused call and the refused submit took
    // none.
    EXPECT_EQ(rd32(SceneLists::kBatchInUse), 36u);
}

TEST_F(ScenePools, PickOfFourKeepsThree) {
    const uint32_t pick = heap(64), words = heap(16);
    wr32(pick, 4);
    // The count is the pick's first word and its records start 12 bytes in. The values 0xA0 to
    // 0xA3 tell which of them were copied.
    for (uint32_t k = 0; k < 4; k++) wr32(pick + 12 + 4 * k, 0xA0 + k);
    // The report of a cut pick goes to stderr, so capturing has to start before the call.
    testing::internal::CaptureStderr();
    const uint32_t node =
        GuestCall(0x000502E0).args({0, 0x1234, 2, 3, 4, 0, 5, 6, words, pick, 7, 8}).pops(0).result(Result::Eax).run().eax;
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[SCENE] pick of 4 records"), std::string::npos) << log;
    EXPECT_EQ(rd32(node + SceneBatchNode::kRecordCount), 3u);
    // Index 2 is the last record kept; 0xA3 is dropped.
    EXPECT_EQ(rd32(node + SceneBatchNode::kRecords + 8), 0xA2u);
    EXPECT_EQ(rd32(node + SceneBatchNode::kElement), 0x1234u);  // the room after the records is kept
    // Three is the last count copied whole, without a report.
    wr32(pick, 3);
    testing::internal::CaptureStderr();
    const uint32_t whole =
        GuestCall(0x000502E0).args({0, 0x1234, 2, 3, 4, 0, 5, 6, words, pick, 7, 8}).pops(0).result(Result::Eax).run().eax;
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("[SCENE]"), std::string::npos);
    EXPECT_EQ(rd32(whole + SceneBatchNode::kRecordCount), 3u);
    EXPECT_EQ(rd32(whole + SceneBatchNode::kRecords + 8), 0xA2u);
}

// Gives a model an owner that can stand over water, then fills model nodes for it directly. The
// tests drive the follow-up through the owner's flag, timer and surface words and through the
// faked water helpers.
class ModelNodeWater : public ScenePools {
protected:
    static constexpr uint32_t kFrame = 0x004B8BA0, kZero = 0x0018AC58, kRipple = 0x001702FC;
    uint32_t owner_ = 0, model_ = 0, position_ = 0;
    std::unique_ptr<FakeFn> where_;

    void SetUp() override {
        ScenePools::SetUp();
        // Chosen values replace the image constants, so the sums in the tests do not depend on the
        // image: a frame step of 0.5, a query threshold of 0.25 and a ripple distance of 0.75.
        ImagePlanter().f32(kFrame, 0.5f).f32(kZero, 0.25f).f32(kRipple, 0.75f);
        const uint32_t owner_table = table();
        owner_ = heap(0x300);
        wr32(owner_, owner_table);
        position_ = heap(16);
        where_ = std::make_unique<FakeFn>(0, 0);
        where_->returns_eax(position_);
        // The code asks the owner for its position through this slot and gets a pointer to
        // position_, so a test can move the owner by writing there.
        FakeVtable(owner_table).slot(0x58, *where_);
        model_ = model(table());
        // model() leaves its owner record naming no owner. The first word of that record is what
        // connects the two objects.
        wr32(rd32(model_ + 0x550), owner_);
        // Lower x and y bounds, then the upper ones, all relative to the model's place.
        wrf(model_ + 0x5BC, -1.0f);
        wrf(model_ + 0x5C0, -2.0f);
        wrf(model_ + 0x5CC, 3.0f);
        wrf(model_ + 0x5D0, 4.0f);
    }
    // Places the model at (x, y, 9) through the matrix's translation row and returns the filled
    // node. Nodes are not given back, so a second call in a test gets a different one.
    uint32_t fill(float x, float y) {
        const uint32_t at = matrix(x);
        wrf(at + 0x34, y);
        wrf(at + 0x38, 9.0f);
        const uint32_t pick = heap(36);
        return GuestCall(0x000500F0).args({0, at, model_, pick}).pops(0).result(Result::Eax).run().eax;
    }
};

TEST_F(ModelNodeWater, OwnerOverWaterGetsAMirroredCopy) {
    FakeFn listed(0x00049630, 0), ripple(0x0004A470, 0), random(0x000F8980, 0);
    ripple.args(3);
    listed.returns_eax(0x00000101);
    // A guest function returns a float on the x87 stack, so the fake pushes its result there
    // instead of setting eax.
    random.body([](const FakeCall&) { vavodo_fpush(0.125); });
    const uint32_t surface = heap(16);
    FakeFn query(0x000494B0, 0);
    query.args(7);
    // The query has two results: the water height, written through its first argument, and the
    // surface, returned in eax.
    query.body([surface](const FakeCall& c) {
        wrf(c.arg(0), 6.5f);
        g_eax = surface;
    });
    wr32(owner_ + 0x124, 0x200);
    wrf(owner_ + 0x2C8, 0.7f);  // 0.7 - 0.5 is below 0.25: query again
    // The surface known so far is handed to the query as its last argument and is then replaced by
    // the one it returns.
    wr32(owner_ + 0x2C4, 0x5150);
    wrf(position_, 10.0f);
    wrf(position_ + 4, 20.0f);
    const uint32_t node = fill(10.5f, 20.0f);
    ASSERT_EQ(query.calls.size(), 1u);
    EXPECT_EQ(query.calls[0].arg(0), owner_ + 0x2C0);
    EXPECT_EQ(rdf(query.calls[0].arg(1) + 8), 9.0f);
    // Arguments 2 to 5 are the model's bounds moved to its place at (10.5, 20): 10.5 - 1 = 9.5, 20
    // - 2 = 18, 10.5 + 3 = 13.5 and 20 + 4 = 24.
    EXPECT_EQ(query.calls[0].arg(2), vavodo_bits(9.5f));
    EXPECT_EQ(query.calls[0].arg(3), vavodo_bits(18.0f));
    EXPECT_EQ(query.calls[0].arg(4), vavodo_bits(13.5f));
    EXPECT_EQ(query.calls[0].arg(5), vavodo_bits(24.0f));
    EXPECT_EQ(query.calls[0].arg(6), 0x5150u);
    EXPECT_EQ(rd32(owner_ + 0x2C4), surface);
    // After a query the timer restarts from the random value.
    EXPECT_EQ(rdf(owner_ + 0x2C8), 0.125f);
    EXPECT_EQ(rd8(node + SceneModelNode::kReflected), 1u);
    EXPECT_EQ(rdf(node + SceneModelNode::kWaterHeight), 6.5f);
    EXPECT_EQ(ripple.calls.size(), 0u);  // 0.5 apart is within 0.75
    // Moved further than the limit: a ripple at the model.
    wrf(owner_ + 0x2C8, 5.0f);  // no query this time
    // The owner is still at x = 10, so the distance is now 1.0, above the 0.75 limit. The timer
    // only falls to 4.5, and the earlier surface stays in use.
    fill(11.0f, 20.0f);
    EXPECT_EQ(query.calls.size(), 1u);
    ASSERT_EQ(ripple.calls.size(), 1u);
    EXPECT_EQ(ripple.calls[0].arg(0), vavodo_bits(11.0f));
    EXPECT_EQ(ripple.calls[0].arg(2), 0x3E851EB8u);
}

TEST_F(ModelNodeWater, NoWaterBitOrNoWaterListed) {
    FakeFn listed(0x00049630, 0);
    // No water bit: nothing asked, the height word left as the pool had it.
    wr32(SceneLists::kModelNodes + SceneModelNode::kWaterHeight, 0x12345678);
    // Every bit below 0x200 is set, which shows that none of them can stand in for the water bit.
    wr32(owner_ + 0x124, 0x1FF);
    uint32_t node = fill(1.0f, 2.0f);
    EXPECT_EQ(listed.calls.size(), 0u);
    EXPECT_EQ(rd8(node + SceneModelNode::kReflected), 0u);
    EXPECT_EQ(rd32(node + SceneModelNode::kWaterHeight), 0x12345678u);
    // Water bit, nothing listed: the surface is forgotten.
    wr32(owner_ + 0x124, 0x200);
    wr32(owner_ + 0x2C4, 0x5150);
    // The low byte says no although the register as a whole is not zero.
    listed.returns_eax(0xFFFFFF00);
    node = fill(1.0f, 2.0f);
    EXPECT_EQ(rd32(owner_ + 0x2C4), 0u);
    EXPECT_EQ(rd8(node + SceneModelNode::kReflected), 0u);
}

TEST_F(ScenePools, CountersAndShadowSwitch) {
    // One call against two, so that swapped counters would be noticed.
    GuestCall(0x0004FCB0).pops(0).run();
    GuestCall(0x0004FCC0).pops(0).run();
    GuestCall(0x0004FCC0).pops(0).run();
    EXPECT_EQ(stat(SceneStats::kCharacters), 1u);
    EXPECT_EQ(stat(SceneStats::kWeapons), 2u);
    // Only the low byte of the argument counts: 0x1234 is stored and returned as 0x34, widened to
    // a full word.
    EXPECT_EQ(GuestCall(0x000506A0).args({0x1234}).pops(0).result(Result::Eax).run().eax, 0x34u);
    EXPECT_EQ(rd32(kSceneShadowsOn), 0x34u);
}

TEST_F(ScenePools, GroupFreeReturnsNodesAndGroup) {
    const uint32_t object = model(table()), colour = heap(16), at = matrix(0.0f);
    // Both submits use key 3, so they join one group, and freeing it has two nodes to return.
    submit_group(3, object, at, material(), colour);
    submit_group(3, object, at, material(), colour);
    const uint32_t group = rd32(SceneLists::kOpenGroups);
    const uint32_t first = rd32(group + SceneGroup::kNodes);
    // The open list is emptied by hand because the free routine is given the group directly.
    // Otherwise the list would still name a group that is back in the pool.
    wr32(SceneLists::kOpenGroups, 0);
    GuestCall(0x00050090).args({group}).pops(0).run();
    EXPECT_EQ(rd32(SceneLists::kGroupNodesInUse), 0u);
    EXPECT_EQ(rd32(SceneLists::kGroupsInUse), 0u);
    EXPECT_EQ(rd32(group + SceneGroup::kCount), 0u);
    EXPECT_EQ(rd32(SceneLists::kGroupFree), group);
    // The word still points to a node that is now on the free list, so for a freed group the zero
    // count is what tells that it holds nothing.
    EXPECT_EQ(rd32(group + SceneGroup::kNodes), first);  // kept
    EXPECT_EQ(chain(SceneLists::kGroupNodeFree, SceneGroupNode::kNext).size(), 64u);
}

}  // namespace
