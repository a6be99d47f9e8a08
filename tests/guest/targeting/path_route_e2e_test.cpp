// A level's path maps end to end: a block of two maps joined by a portal,
// loaded by the object factory's own call, then a route planned across the
// first map from its corner round an L-shaped wall. Following the waypoints
// plan by plan reaches the goal, and the line of sight opens only once the
// wall is passed.
#include <gtest/gtest.h>

#include <memory>

#include "guest/core/level_bench.h"
#include "guest/targeting/factory_callees.h"
#include "guest/targeting/path_map_builder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace path_map;

// A grid of w x h cells closed (code 1) round its border, with walls of
// code 3 on both faces: `across_x` between column c and c + 1 in row r,
// `across_y` between row r and r + 1 in column c.
std::vector<uint8_t> walled(int w, int h, const std::vector<std::pair<int, int>>& across_x,
                            const std::vector<std::pair<int, int>>& across_y) {
    std::vector<uint8_t> cells(static_cast<size_t>(w * h), 0);
    auto close = [&](int c, int r, uint32_t side, uint32_t code) {
        uint8_t& b = cells[static_cast<size_t>(r * w + c)];
        b = static_cast<uint8_t>((b & ~(3u << (6 - 2 * side))) | code << (6 - 2 * side));
    };
    for (int c = 0; c < w; c++) close(c, 0, 2, 1), close(c, h - 1, 0, 1);
    for (int r = 0; r < h; r++) close(0, r, 3, 1), close(w - 1, r, 1, 1);
    for (auto [c, r] : across_x) close(c, r, 1, 3), close(c + 1, r, 3, 3);
    for (auto [c, r] : across_y) close(c, r, 0, 3), close(c, r + 1, 2, 3);
    return cells;
}

class PathRouteLevel : public LevelBench {};

TEST_F(PathRouteLevel, RouteRoundAnLShapedWall) {
    FakeSet fakes(kFactoryCallees);  // the loader runs
    fakes[0x000E6B50].body([this](const FakeCall& c) { g_eax = heap(c.arg(0)); });
    FakeFn triangles(0x000410D0, 12);
    const std::unique_ptr<FakeFn> probe = stack_probe_fake();
    ImagePlanter::natural().f32(0x00172350, 0.5f).f32(0x0018AC58, 0.0f).f32(0x0018AC34, 0.5f).f32(0x0018AC38, 1.0f);
    ImagePlanter().words(0x0005C0DC, {0x0005C070, 0x0005BF7D, 0x0005BFD2, 0x0005C023});
    serve_directory();
    resource_factory();

    // Map 0: 8 x 6 cells of 10; the wall runs up x = 40 from y 0 to 40, its
    // foot along y = 40 from x 40 to 60. Map 1 beyond x = 80 has no grid.
    MapData ground{10, 8, 6, {0, 0, 0}, {80, 60, 40},
                   walled(8, 6, {{3, 0}, {3, 1}, {3, 2}, {3, 3}}, {{4, 3}, {5, 3}}), {{0, 7}}};
    MapData yard{0, 0, 0, {80, 0, 0}, {160, 60, 40}, {}, {{0, 7}}};
    PathMapBuilder level;
    level.map(ground).map(yard).portal({{80, 0, 0}, {80, 60, 40}, {1, 0, 0}, 0, 1});
    level.link({0, 1, {0, 0, 0}}).link({1, 0, {0, 0, 0}});
    const std::vector<uint32_t> words = level.words();
    const uint32_t block = heap(static_cast<uint32_t>(4 * words.size()));
    for (size_t i = 0; i < words.size(); i++) wr32(block + 4 * static_cast<uint32_t>(i), words[i]);
    chunks = {{950, block, 0, static_cast<uint32_t>(4 * words.size())}};
    GuestCall(0x000F5E50).ecx(record()).pops(0).result(Result::Eax).run();

    ASSERT_EQ(rd32(kTable + kMapCount), 2u);
    ASSERT_EQ(rd32(kTable + kPortalCount), 1u);
    const uint32_t map = slot(0);
    ASSERT_NE(map, 0u);
    EXPECT_EQ(rd32(map + Map::kCells), block + 4 + 36);
    EXPECT_EQ(rd32(slot(1) + Map::kCellSize), 0u);
    EXPECT_EQ(triangles.calls.size(), 4u);
    EXPECT_NE(rd32(link_head(kTable, 0, 1)), 0u);

    const uint32_t at = heap(16), goal = heap(16), waypoint = heap(16);
    const float start[4] = {5, 5, 2, 1}, target[4] = {65, 15, 2, 1};
    for (uint32_t k = 0; k < 4; k++) wrf(at + 4 * k, start[k]), wrf(goal + 4 * k, target[k]);
    std::vector<uint32_t> sight;
    std::vector<std::array<float, 2>> path;
    bool arrived = false;
    for (int step = 0; step < 24 && !arrived; step++) {
        sight.push_back(GuestCall(0x0005D240).ecx(map).args({at, goal}).pops(8).result(Result::Eax).run().eax);
        const uint32_t al = GuestCall(0x0005F130).ecx(map).args({at, goal, waypoint, 0}).pops(16)
                                .result(Result::Al).run().eax & 0xFF;
        ASSERT_EQ(al, 1u) << "step " << step;
        path.push_back({rdf(waypoint), rdf(waypoint + 4)});
        arrived = rdf(waypoint) == target[0] && rdf(waypoint + 4) == target[1];
        for (uint32_t k = 0; k < 4; k++) wr32(at + 4 * k, rd32(waypoint + 4 * k));
    }
    std::string trail;
    for (auto& p : path) trail += " (" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ")";
    ASSERT_TRUE(arrived) << trail;
    ASSERT_GE(sight.size(), 2u) << trail;
    EXPECT_EQ(sight.front(), 0u) << trail;  // the wall in the way at the start
    EXPECT_EQ(sight.back(), 1u) << trail;   // the last leg sees the goal
    for (size_t i = 1; i < sight.size(); i++) {
        EXPECT_GE(sight[i], sight[i - 1]) << "step " << i << trail;  // once open, it stays open
    }
    for (auto& p : path) {
        EXPECT_FALSE(p[0] > 40 && p[0] < 60 && p[1] < 40) << trail;  // never inside the wall's pocket
    }
}

}  // namespace
