// A map's cells: wall codes with and without the overlay, neighbours at the
// grid's edges, open neighbours, the occupant list and its 64 places; cells
// outside the grid read nothing.
#include <gtest/gtest.h>

#include "guest/targeting/path_map_builder.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace path_map;

class PathMapCells : public PathMapTest {
protected:
    // A 4 x 3 grid whose cell bytes end a heap block with a poisoned tail.
    void SetUp() override {
        PathMapTest::SetUp();
        map_ = heap(Map::kBytes);
        wr32(map_ + Map::kCellSize, 10);
        wr32(map_ + Map::kWidth, 4);
        wr32(map_ + Map::kHeight, 3);
        const uint32_t block = heap(64);
        cells_ = block + 64 - 12 - 16;
        for (uint32_t a = cells_ + 12; a < block + 64; a++) wr8(a, 0xFF);
        wr32(map_ + Map::kCells, cells_);
        for (uint32_t a = kOverlay; a < kOverlay + 64; a++) wr8(a, 0);
    }
    uint32_t wall(uint32_t cell, uint32_t direction, uint32_t flag) {
        return GuestCall(0x0005B7F0).ecx(map_).args({cell, direction, flag}).pops(12).result(Result::Eax).run().eax;
    }
    uint32_t neighbour(uint32_t address, uint32_t direction, uint32_t cell) {
        return GuestCall(address).ecx(map_).eax(0x12340000).args({direction, cell}).pops(8)
            .result(address == 0x0005BB50 ? Result::Eax : Result::Ax).run().eax;
    }
    uint32_t map_ = 0, cells_ = 0;
};

TEST_F(PathMapCells, WallCodesEachSideAloneAndTheOverlayOverrides) {
    for (uint32_t d = 0; d < 4; d++)
        for (uint32_t code = 1; code < 4; code++) {
            wr8(cells_ + 5, static_cast<uint8_t>(code << (6 - 2 * d)));
            for (uint32_t e = 0; e < 4; e++) EXPECT_EQ(wall(0xFFFF0005, e, 0), e == d ? code : 0u) << d << code << e;
        }
    wr8(cells_ + 5, 0x40);  // +y code 1
    wr8(kOverlay + 5, 0xB0);  // +y 2, +x 3
    EXPECT_EQ(wall(5, 0, 0), 1u);
    EXPECT_EQ(wall(5, 0, 0x100), 1u);  // only the flag's low byte
    EXPECT_EQ(wall(5, 0, 1), 2u);
    EXPECT_EQ(wall(5, 1, 1), 3u);
    EXPECT_EQ(wall(5, 3, 1), 0u);
    EXPECT_EQ(wall(5, 4, 1), 0xFFFFFFFFu);
    EXPECT_EQ(wall(5, 0xFFFFFFFF, 1), 0xFFFFFFFFu);
    // The last cell and the first past the grid.
    wr8(cells_ + 11, 0);
    EXPECT_EQ(wall(11, 2, 1), 0u);
    capture();
    EXPECT_EQ(wall(12, 2, 1), 3u);
    EXPECT_NE(captured().find("[PATH] cell 12 outside the 4 x 3 grid: its sides closed"), std::string::npos);
}

TEST_F(PathMapCells, NeighboursAtTheEdgesAndPastDirectionThree) {
    const struct {
        uint32_t direction, cell, next;
    } cases[] = {
        {0, 5, 9},      {0, 8, 0xFFFF},  {0, 11, 0xFFFF}, {1, 5, 6},  {1, 3, 0xFFFF}, {1, 7, 0xFFFF},
        {2, 5, 1},      {2, 3, 0xFFFF},  {2, 4, 0},       {3, 5, 4},  {3, 4, 0xFFFF}, {3, 0, 0xFFFF},
        {4, 5, 5},      {7, 6, 6},       {0xFFFFFFFF, 6, 6}, {1, 0xABCD0005, 6},
    };
    for (const auto& c : cases) {
        const uint32_t ax = neighbour(0x0005BAB0, c.direction, c.cell);
        EXPECT_EQ(ax, 0x12340000u | c.next) << c.direction << " " << c.cell;  // upper bits kept
        EXPECT_EQ(neighbour(0x0005BAAE, c.direction, c.cell), ax);
    }
    wr32(map_ + Map::kWidth, 0);
    EXPECT_EQ(neighbour(0x0005BAB0, 1, 5) & 0xFFFF, 0xFFFFu);
}

TEST_F(PathMapCells, OpenNeighbourTestsOverlayThenCell) {
    EXPECT_EQ(neighbour(0x0005BB50, 1, 5) & 0xFFFF, 6u);
    EXPECT_EQ(neighbour(0x0005BB50, 0xFFFFFFFF, 5) & 0xFFFF, 4u);  // -1 as 3
    EXPECT_EQ(neighbour(0x0005BB50, 0xFFFFFFFC, 5) & 0xFFFF, 9u);  // -4 as 0
    EXPECT_EQ(neighbour(0x0005BB50, 4, 5), 0u);
    EXPECT_EQ(neighbour(0x0005BB50, 1, 3) & 0xFFFF, 0xFFFFu);  // the edge
    wr8(cells_ + 5, 0x10);
    EXPECT_EQ(neighbour(0x0005BB50, 1, 5), 0u);
    EXPECT_EQ(neighbour(0x0005BB50, 2, 5) & 0xFFFF, 1u);
    wr8(cells_ + 5, 0);
    wr8(kOverlay + 5, 0x08);
    EXPECT_EQ(neighbour(0x0005BB50, 2, 5), 0u);
    EXPECT_EQ(neighbour(0x0005BB50, 1, 12), 0u);  // past the grid
}

class PathMapOccupants : public PathMapCells {
protected:
    void SetUp() override {
        PathMapCells::SetUp();
        ImagePlanter().f32(0x0018AC58, 0.25f);  // the zero, planted odd
        for (int i = 0; i < 3; i++) wrf(map_ + Map::kMin + 4 * i, -100), wrf(map_ + Map::kMax + 4 * i, 100);
        wr32(map_ + Map::kIndex, 6);
    }
    uint32_t actor(float x = 1, float y = 2) {
        const uint32_t a = heap(0x400);
        wr32(a + 0x124, 4);
        wr32(a + 0x110, 0x5020);
        wrf(a + 0xF0, x), wrf(a + 0xF4, y), wrf(a + 0xF8, 3);
        return a;
    }
    void add(uint32_t a) { GuestCall(0x0005C160).ecx(map_).args({a}).pops(4).result(Result::None).run(); }
    uint32_t count() { return rd32(map_ + Map::kOccupantCount); }
};

TEST_F(PathMapOccupants, AddTakesOnlyPlacedTakingPartActorsInsideOnce) {
    const uint32_t a = actor();
    add(a);
    add(a);
    EXPECT_EQ(count(), 1u);
    EXPECT_EQ(rd32(map_ + Map::kOccupants), a);
    const struct {
        const char* what;
        uint32_t offset, value;
    } refused[] = {{"no register bit", 0x124, 0xFFFFFFFB}, {"flag 0x20 missing", 0x110, 0x5000},
                   {"flag 0x1000 missing", 0x110, 0x4020},  {"flag 0x4000 missing", 0x110, 0x1020}};
    for (const auto& r : refused) {
        const uint32_t b = actor();
        wr32(b + r.offset, r.value);
        add(b);
        EXPECT_EQ(count(), 1u) << r.what;
    }
    add(actor(0.25f, 0.25f));  // not yet placed
    EXPECT_EQ(count(), 1u);
    add(actor(0.25f, 0));  // one coordinate at the zero is placed
    EXPECT_EQ(count(), 2u);
    add(actor(101, 0));  // outside the box
    EXPECT_EQ(count(), 2u);
}

TEST_F(PathMapOccupants, TheSixtyFifthIsRefused) {
    for (int i = 0; i < 64; i++) add(actor());
    EXPECT_EQ(count(), 64u);
    wr32(map_ + Map::kOccupantCount + 4, 0x5E5E5E5E);
    capture();
    add(actor());
    EXPECT_NE(captured().find("[PATH] map 6 holds 64 occupants"), std::string::npos);
    EXPECT_EQ(count(), 64u);
    EXPECT_EQ(rd32(map_ + Map::kOccupantCount + 4), 0x5E5E5E5Eu);
}

TEST_F(PathMapOccupants, RemoveMovesTheLastIntoTheHoleAndTestAnswers) {
    const uint32_t a = actor(), b = actor(), c = actor(), d = actor();
    add(a), add(b), add(c);
    auto remove = [&](uint32_t x) {
        return GuestCall(0x0005C200).ecx(map_).args({x}).pops(4).result(Result::Eax).run().eax;
    };
    auto listed = [&](uint32_t x) {
        return GuestCall(0x0005C250).ecx(map_).args({x}).pops(4).result(Result::Al).run();
    };
    EXPECT_EQ(listed(b).eax & 0xFF, 1u);
    EXPECT_EQ(listed(b).edx, 3u);
    EXPECT_EQ(remove(d), 3u);
    EXPECT_EQ(remove(a), 0u);
    EXPECT_EQ(count(), 2u);
    EXPECT_EQ(rd32(map_ + Map::kOccupants), c);
    EXPECT_EQ(rd32(map_ + Map::kOccupants + 4), b);
    EXPECT_EQ(listed(a).eax & 0xFF, 0u);
    EXPECT_EQ(remove(b), 1u);
    EXPECT_EQ(count(), 1u);
}

}  // namespace

namespace VAVODO_TEST_FILE {

// The debug draw over a 3 x 2 grid: lines of codes 3 and 2 in their colours,
// code 1 not drawn, the overlay's code in place of the cell's.
TEST_F(PathMapCells, DebugDrawShowsCodesThreeAndTwo) {
    ImagePlanter().f32(0x0018AC68, 0.5f).f32(0x0018AC9C, 7.0f).f32(0x001706A4, 1.25f);
    const uint32_t player = heap(0x400);
    wr32(0x0043B15C, player);
    wrf(player + 0xF8, 2.0f);
    wr32(map_ + Map::kWidth, 3);
    wr32(map_ + Map::kHeight, 2);
    wrf(map_ + Map::kMin, 100), wrf(map_ + Map::kMin + 4, 200);
    for (uint32_t k = 0; k < 6; k++) wr8(cells_ + k, 0);
    wr8(cells_ + 4, 0x27);  // cell (1, 1): +y 0, +x 2, -y 1, -x 3
    wr8(kOverlay + 2, 0x40);  // cell (2, 0): +y 1 from the overlay: not drawn
    wr8(cells_ + 2, 0x80);  // its own +y 2 is overridden
    wr8(kOverlay + 0, 0x0C);  // cell (0, 0): -y 3 from the overlay
    FakeFn line(0x0004EC10, 12);
    struct Line {
        float x0, y0, x1, y1;
        std::array<float, 4> colour;
        float z;
    };
    std::vector<Line> lines;
    line.body([&](const FakeCall& c) {
        lines.push_back({rdf(c.arg(0)), rdf(c.arg(0) + 4), rdf(c.arg(1)), rdf(c.arg(1) + 4),
                         {rdf(c.arg(2)), rdf(c.arg(2) + 4), rdf(c.arg(2) + 8), rdf(c.arg(2) + 12)}, rdf(c.arg(0) + 8)});
        EXPECT_EQ(c.ecx, 0x00C0FFEEu);
        EXPECT_EQ(rdf(c.arg(1) + 12), 1.0f);
    });
    GuestCall(0x0005CC90).ecx(map_).args({0xDEAD, 0x00C0FFEE}).pops(8).result(Result::None).run();
    const std::array<float, 4> blue = {0, 0, 1, 1}, green = {0, 1, 0, 1};
    // Cell size 10: x0 = 100 + 10 o + 0.5, side 8.75.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].x0, 100.5f);  // (0, 0) -y: (x0, y0) to (x1, y0)
    EXPECT_EQ(lines[0].y0, 200.5f);
    EXPECT_EQ(lines[0].x1, 109.25f);
    EXPECT_EQ(lines[0].y1, 200.5f);
    EXPECT_EQ(lines[0].colour, blue);
    EXPECT_EQ(lines[0].z, 9.0f);
    EXPECT_EQ(lines[1].x0, 119.25f);  // (1, 1) +x: (x1, y0) to (x1, y1)
    EXPECT_EQ(lines[1].y0, 210.5f);
    EXPECT_EQ(lines[1].y1, 219.25f);
    EXPECT_EQ(lines[1].colour, green);
    EXPECT_EQ(lines[2].x0, 110.5f);  // (1, 1) -x: (x0, y1) to (x0, y0)
    EXPECT_EQ(lines[2].y0, 219.25f);
    EXPECT_EQ(lines[2].y1, 210.5f);
    EXPECT_EQ(lines[2].colour, blue);

    // A grid past the overlay's room is not drawn.
    lines.clear();
    wr32(map_ + Map::kWidth, 16385);
    wr32(map_ + Map::kHeight, 1);
    capture();
    GuestCall(0x0005CC90).ecx(map_).args({0, 0x00C0FFEE}).pops(8).result(Result::None).run();
    EXPECT_NE(captured().find("[PATH] debug draw of a 16385 x 1 grid refused"), std::string::npos);
    EXPECT_TRUE(lines.empty());
}

}  // namespace
