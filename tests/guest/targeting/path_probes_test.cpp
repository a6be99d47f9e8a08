// The visited test over a small branch tree and the point-to-segment
// distance, within and beyond the segment's ends.
#include <gtest/gtest.h>

#include "guest/targeting/path_map_builder.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace path_map;

// Nodes and branches are laid out by hand on the heap instead of being taken from the pools, so
// each test fixes every link and cost itself. The visited test then walks such a tree, while the
// distance test uses plain points and needs no tree.
class PathProbes : public PathMapTest {
protected:
    // Takes its successor ready-made, so chains are built tail first: node(1, 0, node(2, 1)) is
    // cell 1 followed by cell 2.
    uint32_t node(uint32_t cell, int32_t cost, uint32_t next = 0) {
        const uint32_t n = heap(PathNode::kBytes);
        wr32(n, static_cast<uint32_t>(cost));
        wr32(n + 4, next);
        wr16(n + 8, static_cast<uint16_t>(cell));
        return n;
    }
    uint32_t branch(uint32_t chain, uint32_t first = 0, uint32_t second = 0) {
        const uint32_t b = heap(BranchNode::kBytes);
        wr32(b, 3), wr32(b + 4, first), wr32(b + 8, second), wr32(b + 12, chain);
        return b;
    }
    // Hands back the whole result because ecx matters as well as al: it carries the matching tree
    // node even when al is 0.
    GuestCallResult visited(uint32_t b, uint32_t p, uint32_t goal) {
        return GuestCall(0x0005C0F0).ecx(b).args({p, goal}).pops(8).result(Result::Al).run();
    }
};

TEST_F(PathProbes, VisitedTestSearchesChainThenChildren) {
    const uint32_t seen7 = node(7, 5), seen9 = node(9, 3);
    const uint32_t child2 = branch(seen9), child1 = branch(node(8, 1));
    const uint32_t root = branch(node(1, 0, node(2, 1)), child1, child2);
    // al is 1 when the probe costs at least as much as the node found for its cell: against cost
    // 3, probes of 4 and 3 give 1 and a probe of 2 gives 0. A probe on the goal's cell gives 0 in
    // both registers, although the tree holds that cell.
    const struct {
        const char* what;
        uint32_t cell;
        int32_t cost;
        uint32_t goal, al, ecx;
    } cases[] = {
        {"second child, dearer", 9, 4, 100, 1, seen9},
        {"second child, equal", 9, 3, 100, 1, seen9},
        {"second child, cheaper", 9, 2, 100, 0, seen9},
        {"nowhere", 6, 9, 100, 0, 0},
        {"the goal's cell", 9, 4, 9, 0, 0},
        {"root chain", 2, 1, 100, 1, rd32(rd32(root + 12) + 4)},
    };
    for (const auto& c : cases) {
        GuestCallResult r = visited(root, node(c.cell, c.cost), c.goal);
        EXPECT_EQ(r.eax & 0xFF, c.al) << c.what;
        EXPECT_EQ(r.ecx, c.ecx) << c.what;
    }
    // A branch with an empty chain is not searched below.
    const uint32_t hollow = branch(0, branch(seen7));
    // Cost 9 is dearer than the 5 stored for cell 7, so al would be 1 if the child were searched.
    GuestCallResult r = visited(hollow, node(7, 9), 100);
    EXPECT_EQ(r.eax & 0xFF, 0u);
    EXPECT_EQ(r.ecx, 0u);
}

TEST_F(PathProbes, PointToSegmentSquaredDistance) {
    ImagePlanter().f32(0x0018AC34, 0.375f)  // the segment reaches x 0 .. 3 about 1.5
        .f32(0x001850F8, 1e-6f);
    const uint32_t s1 = heap(16), s2 = heap(16), c = heap(16);
    auto put = [](uint32_t a, float x, float y, float z) { wrf(a, x), wrf(a + 4, y), wrf(a + 8, z), wrf(a + 12, 1); };
    put(s1, 4, 0, 0);
    put(s2, 0, 0, 0);
    // Beyond an end the distance runs to that end: (7, 4, 0) is nearest to (3, 0, 0), giving 16 +
    // 16 = 32, and (-3, 0, 4) to the origin, giving 9 + 16 = 25.
    const struct {
        float x, y, z;
        double squared;
    } cases[] = {{2, 3, 0, 9}, {6, 0, 0, 9} /* beyond the S1 end */, {7, 4, 0, 32}, {-3, 0, 4, 25}, {0, 0, 2, 4}};
    for (uint32_t address : {0x0005AAF0u, 0x0005AAEBu})
        for (const auto& k : cases) {
            put(c, k.x, k.y, k.z);
            // The tested point goes in through esi, while the segment's ends go in eax and ecx.
            g_esi = c;
            GuestCallResult r = GuestCall(address).eax(s1).ecx(s2).pops(0).result(Result::X87).run();
            EXPECT_NEAR(r.st0, k.squared, 1e-4) << k.x << " " << k.y << " " << k.z;
        }
}

TEST_F(PathProbes, InnerEntriesOfTheGridRoutinesAreUnreached) {
    expect_unreached({0x0005C2D5, 0x0005C3F0, 0x0005C487, 0x0005BFA8, 0x0005C000});
}

}  // namespace
