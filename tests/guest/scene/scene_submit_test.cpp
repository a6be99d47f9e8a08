// Filing into the scene lists: keys shared and opened, the copies each flag
// asks for, the pool and table limits, the object table and its draw, and
// the reset.
#include <gtest/gtest.h>

#include <string>

#include "scene_lists_fixture.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using scene_test::SceneListsTest;

namespace VAVODO_TEST_FILE {
using namespace scene;

// Files models, additive models and groups through the fixture's submit helpers and reads the
// guest lists back to check keys, nodes and counters. Nodes come from fixed pools and keys from a
// fixed table, so many tests fill one of them exactly and then submit once more. Calling
// 0x000522C0 starts the lists afresh within a test, while 0x00051B20 is the reset under test in
// the last list check. The object table is filled as a side effect of submitting and also directly
// through 0x00051EA0.
class SceneSubmit : public SceneListsTest {};

TEST_F(SceneSubmit, SameKeyHoldsBothModelsLaterFirst) {
    const uint32_t mat = material(), first = model(table()), second = model(table());
    submit(first, matrix(1.0f), mat, 0, 2);
    submit(second, matrix(2.0f), mat, 0, 2);
    EXPECT_EQ(rd32(SceneLists::kKeyCount), 1u);
    // New nodes go in at the head of a key's list, which is why the second model comes first.
    EXPECT_EQ(models_of(SceneLists::kSingleList, 0), (std::vector<uint32_t>{second, first}));
    EXPECT_EQ(rd32(SceneLists::kModelInUse), 2u);
    EXPECT_EQ(rdf(rd32(SceneLists::kSingleList) + 0x30), 2.0f);  // the node holds its matrix
}

TEST_F(SceneSubmit, EachFlagFilesItsCopy) {
    struct Case {
        uint32_t flags, shadows;
        bool second;
        uint32_t single, two, third, shadow;
    };
    // Columns are flags, shadows and second material, then the expected lengths of the single,
    // two, third and shadow lists. Bit 2 files into the single list, or into the two list if there
    // is a second material; bit 8 files into the third; bit 4 into the shadow list if shadows are
    // on. So 0x0E with shadows off gives 1, 0, 1, 0.
    const Case cases[] = {
        {0x02, 1, false, 1, 0, 0, 0}, {0x02, 1, true, 0, 1, 0, 0}, {0x08, 1, false, 0, 0, 1, 0},
        {0x04, 1, false, 0, 0, 0, 1}, {0x04, 0, false, 0, 0, 0, 0}, {0x0E, 0, false, 1, 0, 1, 0},
        {0x0E, 1, true, 0, 1, 1, 1},  {0x01, 1, false, 0, 0, 0, 0}, {0x10, 1, false, 0, 0, 0, 0},
        {0x102, 1, false, 1, 0, 0, 0},  // only the low byte is the flags
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " shadows " << c.shadows << " second " << c.second);
        // Start-up also turns shadows on, so the case's own shadow setting has to be written after
        // this call.
        GuestCall(0x000522C0).pops(0).run();
        wr32(kSceneShadowsOn, c.shadows);
        const uint32_t m = model(table());
        submit(m, matrix(1.0f), material(), c.second ? material() : 0, c.flags);
        EXPECT_EQ(models_of(SceneLists::kSingleList, 0).size(), c.single);
        EXPECT_EQ(models_of(SceneLists::kTwoList, 0).size(), c.two);
        EXPECT_EQ(models_of(SceneLists::kThirdList, 0).size(), c.third);
        EXPECT_EQ(models_of(SceneLists::kShadowList, 0).size(), c.shadow);
        // Each copy takes a node of its own from the one pool, so 0x0E with a second material and
        // shadows on uses three.
        EXPECT_EQ(rd32(SceneLists::kModelInUse), c.single + c.two + c.third + c.shadow);
        EXPECT_EQ(rd32(SceneObjectTable::kCount), 1u);  // registered whatever it filed
    }
}

TEST_F(SceneSubmit, SixtyFifthNodeIsRefusedUnregistered) {
    const uint32_t mat = material(), m = model(table()), at = matrix(0.0f);
    // One material for all submits keeps them under a single key, so the 64-node pool runs out and
    // not the table of 36 keys.
    for (int i = 0; i < 64; i++) submit(m, at, mat, 0, 2);
    EXPECT_EQ(rd32(SceneLists::kModelInUse), 64u);
    EXPECT_EQ(models_of(SceneLists::kSingleList, 0).size(), 64u);
    const uint32_t late = model(table());
    submit(late, at, mat, 0, 2);
    EXPECT_EQ(rd32(SceneLists::kModelInUse), 64u);
    // The count of 1 is the first model; the refused one never reached the object table.
    EXPECT_EQ(rd32(SceneObjectTable::kCount), 1u);
    // A model asking for a second copy stops at the limit as well.
    GuestCall(0x000522C0).pops(0).run();
    // With 63 nodes taken, one is left for a submit that wants two. Its first copy gets the last
    // node, the third-list copy is not made, and the model stays unregistered.
    for (int i = 0; i < 63; i++) submit(m, at, mat, 0, 2);
    submit(late, at, mat, 0, 2 | 8);
    EXPECT_EQ(rd32(SceneLists::kModelInUse), 64u);
    EXPECT_EQ(models_of(SceneLists::kThirdList, 0).size(), 0u);
    EXPECT_EQ(rd32(SceneObjectTable::kCount), 1u);
}

TEST_F(SceneSubmit, ThirtySeventhKeyIsDropped) {
    const uint32_t m = model(table()), at = matrix(0.0f);
    // A fresh material per submit opens a fresh key each time, which fills the table with only 36
    // of the 64 nodes in use.
    for (int i = 0; i < 36; i++) submit(m, at, material(), 0, 2);
    EXPECT_EQ(rd32(SceneLists::kKeyCount), 36u);
    testing::internal::CaptureStderr();
    // Both ways to open a key are tried on the full table, and neither may take a key or a node.
    submit(m, at, material(), 0, 2);
    submit_additive(m, at, material());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[SCENE] key list full"), std::string::npos) << log;
    EXPECT_EQ(rd32(SceneLists::kKeyCount), 36u);
    EXPECT_EQ(rd32(SceneLists::kModelInUse), 36u);
    // A key takes 8 bytes, so 8 x 36 is the first byte past the table, and a 37th key written
    // there would overwrite this marker.
    EXPECT_EQ(rd32(SceneLists::kKeyTable + 8 * 36), 0xFFFFFFFFu);  // the first group, after the table
}

TEST_F(SceneSubmit, AdditiveOpensAKeyPerCallAndStopsWithThePool) {
    const uint32_t m = model(table()), at = matrix(0.0f), mat = material();
    submit_additive(m, at, mat);
    submit_additive(m, at, mat);
    EXPECT_EQ(rd32(SceneLists::kKeyCount), 2u);
    // An additive key leaves the first material field 0 and keeps its material in the second.
    EXPECT_EQ(rd32(SceneLists::kKeyTable + SceneKey::kMaterial), 0u);
    EXPECT_EQ(rd32(SceneLists::kKeyTable + SceneKey::kSecond), mat);
    // Index 1 is the second call's key, which holds just its own model although both calls passed
    // the same material.
    EXPECT_EQ(models_of(SceneLists::kAdditiveList, 1), (std::vector<uint32_t>{m}));
    GuestCall(0x000522C0).pops(0).run();
    // The third argument works out to mat on every pass, so all 64 nodes hang under one key.
    for (int i = 0; i < 64; i++) submit(m, at, material() * 0 + mat, 0, 2);
    testing::internal::CaptureStderr();
    submit_additive(m, at, mat);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[SCENE] model node list full"), std::string::npos) << log;
    // The refused call must not leave an empty key behind, so the count stays at the one key of
    // the submits.
    EXPECT_EQ(rd32(SceneLists::kKeyCount), 1u);
    EXPECT_EQ(rd32(SceneLists::kModelInUse), 64u);
}

TEST_F(SceneSubmit, GroupsGatherNodesPerKey) {
    const uint32_t object = model(table()), mat = material(), colour = heap(16);
    wrf(colour + 4, 0.5f);
    submit_group(7, object, matrix(1.0f), mat, colour);
    submit_group(7, object, matrix(2.0f), material(), colour);
    submit_group(9, object, matrix(3.0f), 0, colour);
    // New groups are linked in at the head, so key 9 is found first and key 7 follows it.
    const uint32_t g9 = rd32(SceneLists::kOpenGroups), g7 = rd32(g9 + SceneGroup::kNext);
    EXPECT_EQ(rd32(g9 + SceneGroup::kKey), 9u);
    EXPECT_EQ(rd32(g7 + SceneGroup::kKey), 7u);
    EXPECT_EQ(rd32(g7 + SceneGroup::kCount), 2u);
    EXPECT_EQ(rd32(g7 + SceneGroup::kMaterial), mat);  // the first submit's material
    EXPECT_EQ(rd32(g7 + SceneGroup::kObject), object);
    // Nodes inside a group are also newest first: this one is from the second submit, with matrix
    // value 2.0 and a copy of the colour.
    const uint32_t newest = rd32(g7 + SceneGroup::kNodes);
    EXPECT_EQ(rdf(newest + 0x30), 2.0f);
    EXPECT_EQ(rdf(newest + SceneGroupNode::kColour + 4), 0.5f);
    EXPECT_EQ(rd32(SceneLists::kGroupsInUse), 2u);
    EXPECT_EQ(rd32(SceneLists::kGroupNodesInUse), 3u);
    // The object is listed once, without a matrix.
    EXPECT_EQ(rd32(SceneObjectTable::kCount), 1u);
    EXPECT_EQ(rd8(SceneObjectTable::kNoMatrix), 1u);
}

TEST_F(SceneSubmit, NinthGroupAndSixtyFifthGroupNodeAreDropped) {
    const uint32_t object = model(table()), colour = heap(16), at = matrix(0.0f);
    for (uint32_t k = 0; k < 8; k++) submit_group(k, object, at, material(), colour);
    testing::internal::CaptureStderr();
    submit_group(8, object, at, material(), colour);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[SCENE] group list full"), std::string::npos) << log;
    // A refused group takes no node either, so both counters stay at 8.
    EXPECT_EQ(rd32(SceneLists::kGroupsInUse), 8u);
    EXPECT_EQ(rd32(SceneLists::kGroupNodesInUse), 8u);
    // Key 0 is already open, so these 56 submits add nodes without needing a new group: 8 + 56 =
    // 64.
    for (uint32_t i = 8; i < 64; i++) submit_group(0, object, at, 0, colour);
    EXPECT_EQ(rd32(SceneLists::kGroupNodesInUse), 64u);
    testing::internal::CaptureStderr();
    submit_group(0, object, at, 0, colour);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[SCENE] group node list full"), std::string::npos) << log;
    EXPECT_EQ(rd32(SceneLists::kGroupNodesInUse), 64u);
    EXPECT_EQ(rd32(SceneLists::kOpenGroups + 0) != 0, true);
    uint32_t nodes = 0;
    // Adds up the counts of the open groups, 57 for key 0 and 1 for each of the other seven, to
    // show that the dropped node was not counted.
    for (uint32_t g = rd32(SceneLists::kOpenGroups); g != 0; g = rd32(g + SceneGroup::kNext)) nodes += rd32(g + SceneGroup::kCount);
    EXPECT_EQ(nodes, 64u);
}

TEST_F(SceneSubmit, ObjectTableListsOnceAtMostThirtySix) {
    FakeFn draw(0x00000000, 4);
    const uint32_t t = table();
    FakeVtable(t).slot(SceneObjectTable::kDraw, draw);
    const uint32_t object = model(t);
    GuestCall(0x00051EA0).args({matrix(3.0f), object}).pops(0).run();
    // Listing the same object again changes nothing; the entry keeps the matrix value 3.0 of the
    // first call.
    GuestCall(0x00051EA0).args({matrix(4.0f), object}).pops(0).run();
    EXPECT_EQ(rd32(SceneObjectTable::kCount), 1u);
    EXPECT_EQ(rdf(SceneObjectTable::kMatrices + 0x30), 3.0f);
    EXPECT_EQ(rd8(SceneObjectTable::kNoMatrix), 0u);

    const uint32_t excluded = model(t);
    // A nonzero byte at kExcluded keeps an object out of the table.
    wr8(excluded + SceneObjectTable::kExcluded, 1);
    GuestCall(0x00051EA0).args({0, excluded}).pops(0).run();
    EXPECT_EQ(rd32(SceneObjectTable::kCount), 1u);

    // One object is already listed, so 35 of these 36 calls fill the table and the last is
    // dropped.
    for (int i = 1; i < 37; i++) GuestCall(0x00051EA0).args({0, model(t)}).pops(0).run();
    EXPECT_EQ(rd32(SceneObjectTable::kCount), 36u);
    GuestCall(0x00051E10).pops(0).run();
    ASSERT_EQ(draw.calls.size(), 36u);
    // The draw gets the object in ecx and the address of the table's own copy of the matrix, not
    // the address the caller passed.
    EXPECT_EQ(draw.calls[0].ecx, object);
    EXPECT_EQ(draw.calls[0].arg(0), SceneObjectTable::kMatrices);
    EXPECT_EQ(draw.calls[1].arg(0), 0u);  // listed without a matrix
}

TEST_F(SceneSubmit, ResetReturnsEveryNode) {
    const uint32_t m = model(table()), at = matrix(0.0f);
    // Without shadows the two 0x0E submits would file two copies each, and the total below would
    // be 5.
    wr32(kSceneShadowsOn, 1);
    submit(m, at, material(), 0, 0x0E);
    submit(m, at, material(), material(), 0x0E);
    submit_additive(m, at, material());
    submit_group(1, m, at, material(), heap(16));
    const uint32_t element = heap(0x100), owner = heap(0x200), words = heap(16);
    GuestCall(0x000505F0).args({element, owner, 0, 0, words, 0}).pops(0).result(Result::Eax).run();
    // Three copies from each 0x0E submit and one from the additive call make 7.
    EXPECT_EQ(rd32(SceneLists::kModelInUse), 7u);
    EXPECT_EQ(rd32(SceneLists::kBatchInUse), 1u);
    GuestCall(0x00051B20).pops(0).run();
    EXPECT_EQ(rd32(SceneLists::kModelInUse), 0u);
    EXPECT_EQ(rd32(SceneLists::kBatchInUse), 0u);
    EXPECT_EQ(rd32(SceneLists::kKeyCount), 0u);
    EXPECT_EQ(rd32(SceneLists::kBatchKeyCount), 0u);
    EXPECT_EQ(rd32(SceneObjectTable::kCount), 0u);
    EXPECT_EQ(rd32(SceneLists::kGroupNodesInUse), 1u);  // groups are the group pass's
    // Counters alone could read 0 while nodes were lost. Walking the free chains shows that all 64
    // model nodes and 300 batch nodes are linked in again.
    EXPECT_EQ(chain(SceneLists::kModelFree, SceneModelNode::kNext).size(), 64u);
    EXPECT_EQ(chain(SceneLists::kBatchFree, SceneBatchNode::kNext).size(), 300u);
    // Two submits and one additive call opened three keys, so list heads 0 to 2 are the ones that
    // could still point at nodes.
    for (uint32_t list : {SceneLists::kSingleList, SceneLists::kTwoList, SceneLists::kThirdList, SceneLists::kShadowList,
                          SceneLists::kAdditiveList})
        for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rd32(list + 4 * k), 0u);
}

TEST_F(SceneSubmit, EntriesInsideThePassesAreUnreached) {
    expect_unreached({0x00052078, 0x0005072C, 0x00050748, 0x00050870, 0x000508B6, 0x00050AF5, 0x00050CA7, 0x00051086,
                      0x0005109D, 0x000518A7, 0x000518D3});
}

}  // namespace
