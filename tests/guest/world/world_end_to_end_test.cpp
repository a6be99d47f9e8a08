// A level start that loads its world: the game core's real package load
// over the level bench, with a type-0 chunk holding a built World block;
// then the world read through its accessors, the height under a point and
// three frames of the per-frame world step.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The package load's callees outside the world, answered as the level's
// other subsystems would (nothing to build).
const Callee kPackageCallees[] = {
    {0x000E6DB0, 0, 0}, {0x000D2520, 0, 2}, {0x00042AB0, 0, 0}, {0x00042600, 0, 0}, {0x0004DF10, 0, 0},
    {0x00052E90, 0, 0}, {0x00099000, 4, 1}, {0x000C5E20, 4, 1}, {0x00068920, 0, 0}, {0x000F2160, 0, 0},
};

class WorldLevelStart : public LevelBench {};

TEST_F(WorldLevelStart, PackageLoadLoadsTheWorldAndItsFramesAnimate) {
    WorldFakes world([this](uint32_t n) { return heap(n); });
    FakeSet package(kPackageCallees);
    package[0x000D2520].body([](const FakeCall& c) {
        wrf(c.arg(0), 2.0f);
        wrf(c.arg(1), 275.0f);
    });
    WorldBlockBuilder b(heap(0x20000, 4096), 0x20000, &world);
    b.full();
    const uint32_t block = b.base();
    chunks = {{0, block, 0, b.size()}};
    serve_directory();
    GuestCall(0x000F5E50).ecx(record()).pops(0).result(Result::Eax).run();

    // The world pointer names the relocated block.
    EXPECT_EQ(rd32(WorldGlobals::kWorld), block);
    EXPECT_EQ(rdf(WorldGlobals::kLevelValue), 275.0f);
    EXPECT_EQ(rd32(0x8D2494), b.size());
    EXPECT_EQ(GuestCall(0x00043BB0).pops(0).result(Result::Eax).run().eax, 3u);
    EXPECT_EQ(GuestCall(0x00043B90).args({2}).pops(0).result(Result::Eax).run().eax,
              block + rd32(block + b.area_at[2] + WorldArea::kDrawTree) - block);
    EXPECT_EQ(GuestCall(0x00043B90).args({1}).pops(0).result(Result::Eax).run().eax, World::kNoDrawTree);
    EXPECT_EQ(GuestCall(0x00043BC0).pops(0).result(Result::Eax).run().eax, rd32(block + World::kResources));
    EXPECT_GT(rd32(block + World::kResources), block);
    EXPECT_EQ(GuestCall(0x00043B80).pops(0).result(Result::Eax).run().eax, block + b.node_at[0]);
    EXPECT_EQ(GuestCall(0x00044620).pops(0).result(Result::Eax).run().eax, 2u);
    // Portals through the area's list: the second area's second portal.
    const uint32_t list = rd32(block + b.area_at[1] + WorldArea::kPortalList);
    EXPECT_EQ(rd32(list + 4), 1u);
    EXPECT_EQ(rd32(rd32(block + World::kPortals) + WorldPortal::kBytes + WorldPortal::kSide1), 2u);

    // The grid's origin is (−4, −2), 0.5 cells a unit: x = −1.5 lies in
    // cell 1, y = 5 in cell 3, beyond the last (2).
    const double h = GuestCall(0x00043C60)
                         .args({std::bit_cast<uint32_t>(-1.5f), std::bit_cast<uint32_t>(5.0f)})
                         .pops(0)
                         .result(Result::X87)
                         .run()
                         .st0;
    EXPECT_EQ(h, static_cast<double>(WorldPlanted::kHeightScale) * (10 * 1 + 2 - 5));

    // Three frames of 0.2: slot 0 (4 frames of 0.25, 0.5 left, frame 1)
    // reaches 0.3, 0.1 → frame 2 and 0.35, 0.15 → ... as counted below.
    const uint32_t s = block + b.anim_at[0];
    for (int f = 0; f < 3; f++)
        GuestCall(0x00044670).args({std::bit_cast<uint32_t>(0.2f)}).pops(0).result(Result::None).run();
    // 0.5 − 0.2 = 0.3; 0.3 − 0.2 = 0.1 (at most Z 0.125: frame 2, 0.35);
    // 0.35 − 0.2 = 0.15.
    EXPECT_EQ(rd32(s + TextureAnimState::kFrame), 2u);
    EXPECT_FLOAT_EQ(rdf(s + TextureAnimState::kTimeLeft), 0.15f);
    EXPECT_EQ(world[0x000487A0].count(), 6u);
    EXPECT_EQ(world[0x0001F650].count(), 3u);
}

}  // namespace
