// Run-time collision meshes: the triangle records with their reciprocals,
// the leaf, entry and leaf list under the mesh node, the root's box grown
// only where the mesh lies outside it, the refusals; and the world's own
// downward query finding the added square over a loaded block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "coop_combat_test.h"
#include "guest/world/collision_query.h"
#include "guest/world/triangle_case.h"
#include "guest/world/world_block.h"
#include "mods/coop_combat/collision_mesh.h"
#include "mods/fixes/hero_hook_test.h"
#include "runtime/contiguous_memory.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

using world::CollisionLeafList;
using world::CollisionNode;
using world::CollisionTriangle;
using world::WorldGlobals;

// A square of two triangles at z 10 from -20 to 20 in x and y.
constexpr float kSquare[18] = {-20, -20, 10, 20, -20, 10, 20, 20, 10, -20, -20, 10, 20, 20, 10, -20, 20, 10};
// The default surface of `add`; the tests look for it in each triangle's category word.
constexpr uint32_t kSurface = 3;

// The blocks a mesh took, given back: the triangles, the leaf, the entry,
// the leaf list and the node itself.
void release(uint32_t mesh) {
    // Zero is what a refused mesh returns, and what the world fixture still holds when a test
    // stops before adding one.
    if (mesh == 0) return;
    const uint32_t list = rd32(mesh + CollisionNode::kLeafList);
    const uint32_t entry = rd32(list + CollisionLeafList::kEntries);
    const uint32_t leaf = rd32(entry + CollisionLeafList::kEntryMesh);
    // The braced list is built in full before the first free, so the leaf's triangle pointer is
    // read while the leaf still exists. Reading it inside the loop would touch freed memory.
    for (uint32_t block : {rd32(leaf + 4), leaf, entry, list, mesh}) xbox_ContiguousFree(block);
}

// Plants a bare world and root node in guest memory, because mk_coll_add takes no node: it finds
// the root through the world pointer and the world's tree field. Meshes made through `add` are
// freed in TearDown, even when a test stops early.
class CollisionMeshes : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        world_ = guest_ram(0x100);
        root_ = guest_ram(CollisionNode::kBytes);
        wr32(WorldGlobals::kWorld, world_);
        wr32(world_ + world::World::kTree, root_);
        // Chosen so that the square sticks out on two sides only: below the lowest y (-10) and
        // beyond the highest x (10). The other four sides already enclose it and must stay as they
        // are.
        box(root_, {-30, -10, 0}, {10, 30, 50});
    }
    void TearDown() override {
        for (uint32_t m : added_) release(m);
        // Cleared so that the global does not keep pointing at this test's world.
        wr32(WorldGlobals::kWorld, 0);
        CoopCombatTest::TearDown();
    }
    static void box(uint32_t node, std::array<float, 3> lo, std::array<float, 3> hi) {
        for (uint32_t k = 0; k < 3; k++) {
            wrf(node + CollisionNode::kBoxMin + 4 * k, lo[k]);
            wrf(node + CollisionNode::kBoxMax + 4 * k, hi[k]);
        }
    }
    static std::array<float, 3> at(uint32_t a) { return {rdf(a), rdf(a + 4), rdf(a + 8)}; }
    uint32_t add(const float* t, int count, uint32_t surface = kSurface) {
        const uint32_t m = mk_coll_add(t, count, surface);
        // A refusal returns 0 and has no blocks to give back, so it is not recorded.
        if (m) added_.push_back(m);
        return m;
    }
    uint32_t world_ = 0, root_ = 0;
    std::vector<uint32_t> added_;
};

TEST_F(CollisionMeshes, ASquareOfTwoTrianglesBecomesTheRootsNextChild) {
    // Pretends two children are there already, so the new node belongs in slot 2, 8 bytes into the
    // child array. The marker in that slot proves that it gets overwritten.
    wr32(root_ + CollisionNode::kChildCount, 2);
    wr32(root_ + CollisionNode::kChildren + 8, 0xDEADBEEF);
    const uint32_t mesh = add(kSquare, 2);
    ASSERT_NE(mesh, 0u);
    EXPECT_EQ(rd32(root_ + CollisionNode::kChildren + 8), mesh);
    EXPECT_EQ(rd32(root_ + CollisionNode::kChildCount), 3u);
    // The node's box is the mesh's extent widened by 0.5 on each side: -20 becomes -20.5, and the
    // flat z of 10 becomes 9.5 to 10.5, so a level mesh still has a box with some height.
    EXPECT_EQ(at(mesh + CollisionNode::kBoxMin), (std::array<float, 3>{-20.5f, -20.5f, 9.5f}));
    EXPECT_EQ(at(mesh + CollisionNode::kBoxMax), (std::array<float, 3>{20.5f, 20.5f, 10.5f}));
    // From 0x20 on, the leaf list pointer is the one word that may be set. The new node therefore
    // has no children of its own.
    for (uint32_t o = 0; o < CollisionNode::kBytes; o += 4)
        if (o >= 0x20 && o != CollisionNode::kLeafList) { EXPECT_EQ(rd32(mesh + o), 0u) << std::hex << o; }
    EXPECT_EQ(rd32(mesh + 0x0C), 0u);
    EXPECT_EQ(rd32(mesh + 0x1C), 0u);
    // The root's box grows only where the square lies outside it.
    EXPECT_EQ(at(root_ + CollisionNode::kBoxMin), (std::array<float, 3>{-30, -20.5f, 0}));
    // The widened box is what gets merged: x rises from 10 to 20.5, while 30 and 50 already exceed
    // the mesh's 20.5 and 10.5.
    EXPECT_EQ(at(root_ + CollisionNode::kBoxMax), (std::array<float, 3>{20.5f, 30, 50}));

    // Leaf list {1, entry}, entry {4, leaf}, leaf {2, triangles}.
    const uint32_t list = rd32(mesh + CollisionNode::kLeafList);
    EXPECT_EQ(rd32(list), 1u);
    const uint32_t entry = rd32(list + 4);
    EXPECT_EQ(rd32(entry), 4u);
    const uint32_t leaf = rd32(entry + 4);
    EXPECT_EQ(rd32(leaf), 2u);
    const uint32_t tri = rd32(leaf + 4);
    for (uint32_t b : {list, entry, leaf, tri, mesh}) EXPECT_EQ(b % 16, 0u) << "16-byte aligned";
    for (uint32_t i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        const uint32_t t = tri + CollisionTriangle::kBytes * i;
        // Nine floats to a triangle, three corners of x, y, z.
        const float* v = kSquare + 9 * i;
        EXPECT_EQ(at(t + CollisionTriangle::kA), (std::array<float, 3>{v[0], v[1], v[2]}));
        EXPECT_EQ(at(t + CollisionTriangle::kB), (std::array<float, 3>{v[3], v[4], v[5]}));
        EXPECT_EQ(at(t + CollisionTriangle::kC), (std::array<float, 3>{v[6], v[7], v[8]}));
        // Edges of 40, 40 and the diagonal; the normal's length is twice the area.
        const float diagonal = 1.0f / std::sqrt(3200.0f);
        // Triangle 0 runs along the bottom and up the right side, so its diagonal is CA. Triangle
        // 1 starts with the diagonal, so there it is AB. A side of 40 gives 1 / 40 = 0.025.
        EXPECT_EQ(rdf(t + CollisionTriangle::kInvAB), i == 0 ? 0.025f : diagonal);
        EXPECT_EQ(rdf(t + CollisionTriangle::kInvBC), 0.025f);
        EXPECT_EQ(rdf(t + CollisionTriangle::kInvCA), i == 0 ? diagonal : 0.025f);
        // The cross product of two sides of 40 has length 1600, twice the triangle's area of 800.
        EXPECT_EQ(rdf(t + CollisionTriangle::kNormalScale), 1.0f / 1600.0f);
        for (uint32_t k = 0; k < 3; k++) {
            EXPECT_EQ(rd32(t + CollisionTriangle::kColours + 4 * k), 0xFFFFFFFFu);
            EXPECT_EQ(rd32(t + CollisionTriangle::kWords40 + 4 * k), 0u);
        }
        EXPECT_EQ(rd32(t + CollisionTriangle::kCategory), kSurface);
    }
}

// The small cases bracket the cut-offs: an edge of 2e-6 keeps its reciprocal and one of 5e-7 loses
// it; for the normal's length the pair is 2e-9 and 5e-10. Edges and normal are judged separately,
// so three points in a line keep their edge reciprocals and lose the normal's.
TEST_F(CollisionMeshes, ZeroEdgesAndFlatTrianglesGetZeroReciprocals) {
    struct Case {
        const char* what;
        float t[9];
        bool ab, bc, ca, normal;  // nonzero reciprocals
    } cases[] = {
        {"A = B", {1, 2, 3, 1, 2, 3, 4, 6, 3}, false, true, true, false},
        {"B = C", {1, 2, 3, 4, 6, 3, 4, 6, 3}, true, false, true, false},
        {"in a line", {0, 0, 0, 1, 0, 0, 3, 0, 0}, true, true, true, false},
        {"an edge of 2e-6", {0, 0, 0, 2e-6f, 0, 0, 0, 5, 0}, true, true, true, true},
        {"an edge of 5e-7", {0, 0, 0, 5e-7f, 0, 0, 0, 5, 0}, false, true, true, true},
        {"twice the area 2e-9", {0, 0, 0, 1e-5f, 0, 0, 0, 2e-4f, 0}, true, true, true, true},
        {"twice the area 5e-10", {0, 0, 0, 1e-5f, 0, 0, 0, 5e-5f, 0}, true, true, true, false},
    };
    // The child count is not reset between cases, so these meshes share one root and its limit of
    // eight. Added cases must stay within it.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const uint32_t mesh = add(k.t, 1, 0x5A);
        ASSERT_NE(mesh, 0u);
        // Leaf list to entry to leaf to triangles: each pointer is the second word of its block.
        const uint32_t t = rd32(rd32(rd32(rd32(mesh + CollisionNode::kLeafList) + 4) + 4) + 4);
        EXPECT_EQ(rdf(t + CollisionTriangle::kInvAB) != 0.0f, k.ab);
        EXPECT_EQ(rdf(t + CollisionTriangle::kInvBC) != 0.0f, k.bc);
        EXPECT_EQ(rdf(t + CollisionTriangle::kInvCA) != 0.0f, k.ca);
        EXPECT_EQ(rdf(t + CollisionTriangle::kNormalScale) != 0.0f, k.normal);
        EXPECT_EQ(rd32(t + CollisionTriangle::kCategory), 0x5Au);
        // C - B is (3, 4, 0), so the reciprocal is 1 / 5.
        if (std::string(k.what) == "A = B") { EXPECT_EQ(rdf(t + CollisionTriangle::kInvBC), 0.2f) << "|C - B| = 5"; }
    }
}

TEST_F(CollisionMeshes, RefusalsAllocateNothing) {
    struct Case {
        const char* what;
        // A 1 for world or root stands for the fixture's own address; other values are written as
        // they are. `meshes` is the root's child count before the call.
        uint32_t world, root, meshes;
        int count;
    } cases[] = {
        {"a ninth mesh", 1, 1, 8, 2},
        {"a negative mesh count", 1, 1, 0xFFFFFFFF, 2},
        {"no triangles", 1, 1, 0, 0},
        {"a negative triangle count", 1, 1, 0, -1},
        {"a world below 0x10000", 0xFFFF, 1, 0, 2},
        {"a tree below 0x10000", 1, 0xFFFF, 0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        wr32(WorldGlobals::kWorld, k.world == 1 ? world_ : k.world);
        wr32(world_ + world::World::kTree, k.root == 1 ? root_ : k.root);
        wr32(root_ + CollisionNode::kChildCount, k.meshes);
        // Comparing allocated bytes also catches a refusal that comes after some blocks were
        // taken.
        const uint32_t before = xbox_ContiguousAllocatedBytes();
        EXPECT_EQ(add(kSquare, k.count), 0u);
        EXPECT_EQ(xbox_ContiguousAllocatedBytes(), before);
        EXPECT_EQ(rd32(root_ + CollisionNode::kChildCount), k.meshes);
    }
    // The last case leaves a bad tree pointer behind, so the valid set-up is restored before
    // testing the limit from below.
    wr32(WorldGlobals::kWorld, world_);
    wr32(world_ + world::World::kTree, root_);
    wr32(root_ + CollisionNode::kChildCount, 7);
    const uint32_t eighth = add(kSquare, 1);
    EXPECT_NE(eighth, 0u) << "the eighth mesh";
    EXPECT_EQ(rd32(root_ + CollisionNode::kChildren + 28), eighth);
    // Refused because the eighth raised the count from 7 to 8; nothing here sets it by hand.
    EXPECT_EQ(add(kSquare, 1), 0u) << "and no ninth";
}

// --- over a loaded world --------------------------------------------------------

using Q = world::CollisionQuery;

// Loads a built world block with a small floor, then runs the guest's own segment query, so the
// added mesh is judged by the code that will read it rather than by its layout.
class CollisionMeshInTheWorld : public QueryBench {
protected:
    void SetUp() override {
        QueryBench::SetUp();
        layout_ = std::make_unique<KnownGuestLayout>();
        b_ = std::make_unique<WorldBlockBuilder>(heap(0x20000, 4096), 0x20000, &fakes());
        WorldBlockBuilder& b = *b_;
        b.areas({{"ENTRY_00", 0, {0}, 0}});
        b.resources({1, {true}, {true}, 0x1000});
        // A floor of 16 x 16 at z 2.
        const Vec4 f0 = {-8, -8, 2, 1}, f1 = {8, -8, 2, 1}, f2 = {8, 8, 2, 1}, f3 = {-8, 8, 2, 1};
        b.tree({{{1}, {}, false}, {{}, {{0x101, 0}}, true}}, {{{{{f0, f1, f2}}, 0x04, 0}, {{{f0, f2, f3}}, 0x04, 0}}});
        b.meshes();
        b.colours(0);
        b.finish();
        ASSERT_EQ(load(b.base()), 1u);
    }
    void TearDown() override {
        // Does nothing if the test stopped before the mesh was added.
        release(mesh_);
        wr32(WorldGlobals::kWorld, 0);
        layout_.reset();
        QueryBench::TearDown();
    }
    // The downward segment query from (x, y, z) to (x, y, 0).
    uint32_t down_from(float x, float y, float z) {
        const uint32_t q = query({x, y, z, 1}, {x, y, 0, 1}, 0);
        // The segment ends at z 0, so the fraction is the share of the height fallen before the
        // hit: from 20, the floor at z 2 gives 18 / 20 = 0.9.
        GuestCall(0x00044760).args({q}).pops(0).result(Result::None).run();
        return q;
    }
    std::unique_ptr<KnownGuestLayout> layout_;
    std::unique_ptr<WorldBlockBuilder> b_;
    uint32_t mesh_ = 0;
};

TEST_F(CollisionMeshInTheWorld, TheWorldsDownwardQueryFindsTheAddedSquare) {
    const uint32_t before = down_from(0, 0, 20);
    ASSERT_EQ(rd32(before + Q::kFlags) & Q::kHit, 1u);
    EXPECT_FLOAT_EQ(rdf(before + Q::kFraction), 0.9f) << "the loaded floor at z 2";

    mesh_ = mk_coll_add(kSquare, 2, kSurface);
    ASSERT_NE(mesh_, 0u);
    const uint32_t tri = rd32(rd32(rd32(rd32(mesh_ + CollisionNode::kLeafList) + 4) + 4) + 4);
    // At the origin the floor lies below the square, so the nearer hit must win. The second point
    // is beyond the floor's edge at 8, where the square alone can be hit.
    for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, std::pair{15.0f, -15.0f}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        const uint32_t q = down_from(x, y, 20);
        ASSERT_EQ(rd32(q + Q::kFlags) & Q::kHit, 1u);
        EXPECT_FLOAT_EQ(rdf(q + Q::kFraction), 0.5f) << "z 10 of 20 down";
        const uint32_t hit = rd32(q + Q::kTriangle);
        // The origin lies on the diagonal both triangles share, so either one is a correct answer.
        EXPECT_TRUE(hit == tri || hit == tri + CollisionTriangle::kBytes);
        EXPECT_EQ(rd32(hit + CollisionTriangle::kCategory), kSurface);
        // The same 4 that the mesh's entry holds in its first word.
        EXPECT_EQ(rd32(q + Q::kTag), 4u);
        // The square's corners run counter-clockwise seen from above, so its normal points up,
        // against the query's direction.
        EXPECT_FLOAT_EQ(rdf(q + Q::kNormal + 8), 1.0f);
    }
}

}  // namespace VAVODO_TEST_FILE
