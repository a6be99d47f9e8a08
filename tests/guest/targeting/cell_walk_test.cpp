// The cell walk over a 10 x 4 grid of 8-unit cells: one table of segments
// (both ends outside, zero length, along +x and -x, a diagonal corner, a
// long one cut at 64 steps), the game's converter and absolute value faked.
#include <gtest/gtest.h>

#include <cmath>

#include "guest/targeting/path_map_builder.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace path_map;

class CellWalk : public PathMapTest {
protected:
    void SetUp() override {
        PathMapTest::SetUp();
        ImagePlanter().f32(0x0018AC58, -0.0625f);
        ImagePlanter::natural().f32(0x0018AC38, 1.0f);  // the slope's unit: another value bends the walk
        map_ = heap(Map::kBytes);
        wr32(map_ + Map::kCellSize, 8);
        wr32(map_ + Map::kWidth, 10);
        wr32(map_ + Map::kHeight, 4);
        chop_ = std::make_unique<FakeFn>(0x0001FD70, 0);
        chop_->args(1).body([](const FakeCall& c) {
            float f;
            const uint32_t b = c.arg(0);
            std::memcpy(&f, &b, 4);
            g_eax = static_cast<uint32_t>(static_cast<int32_t>(std::trunc(f)));
        });
        abs_ = std::make_unique<FakeFn>(0x0003C3E0, 0);
        abs_->args(1).body([](const FakeCall& c) {
            float f;
            const uint32_t b = c.arg(0);
            std::memcpy(&f, &b, 4);
            vavodo_fpush(std::fabs(f));
        });
        a_ = heap(16), b_ = heap(16), buffer_ = heap(2 * 256);
    }
    std::vector<uint32_t> walk(float ax, float ay, float bx, float by) {
        wrf(a_, ax), wrf(a_ + 4, ay), wrf(b_, bx), wrf(b_ + 4, by);
        for (uint32_t i = 0; i < 256; i++) wr16(buffer_ + 2 * i, 0xEEEE);
        const uint32_t n =
            GuestCall(0x0005AE10).ecx(map_).args({a_, b_, buffer_}).pops(12).result(Result::Eax).run().eax;
        std::vector<uint32_t> cells;
        for (uint32_t i = 0; i < n; i++) cells.push_back(rd16(buffer_ + 2 * i));
        EXPECT_EQ(rd16(buffer_ + 2 * n), 0xEEEEu);
        return cells;
    }
    uint32_t map_ = 0, a_ = 0, b_ = 0, buffer_ = 0;
    std::unique_ptr<FakeFn> chop_, abs_;
};

TEST_F(CellWalk, SegmentsThroughTheGrid) {
    const struct {
        const char* what;
        float ax, ay, bx, by;
        std::vector<uint32_t> cells;
    } cases[] = {
        {"both ends outside", -10, 4, 100, 4, {}},
        {"zero length", 12, 4, 12, 4, {1}},
        {"+x across three", 4, 4, 20, 4, {0, 1, 2}},
        {"-x across three", 20, 4, 4, 4, {2, 1, 0}},
        {"+y up a column", 4, 4, 4, 28, {0, 10, 20, 30}},
        {"diagonal corner", 6, 6, 10, 10, {0, 1, 11}},
        {"end outside: the boundary and end cells dropped", 4, 4, 4, 40, {0, 10, 20, 30}},
        {"start outside below", 4, -20, 4, 12, {0, 10}},
        {"-y down a column", 4, 28, 4, 4, {30, 20, 10, 0}},
        {"start on the far boundary", 4, 32, 4, 20, {30, 20}},
    };
    for (const auto& c : cases) EXPECT_EQ(walk(c.ax, c.ay, c.bx, c.by), c.cells) << c.what;
}

TEST_F(CellWalk, SeventyCellsYieldSixtyFourStepsAndTheEnd) {
    wr32(map_ + Map::kWidth, 100);
    wr32(map_ + Map::kHeight, 1);
    const std::vector<uint32_t> cells = walk(4, 4, 8 * 70 + 4, 4);
    ASSERT_EQ(cells.size(), 65u);  // the start, 63 steps, the end cell
    EXPECT_EQ(cells[63], 63u);
    EXPECT_EQ(cells[64], 70u);
}

}  // namespace

namespace VAVODO_TEST_FILE {

// Line of sight over the same grid (min corner planted away from 0), the
// real cell walk and wall codes: codes 1 and 2 stop it, the overlay only
// where the flag asks, a point outside reads no cell outside the grid.
class LineOfSight : public CellWalk {
protected:
    void SetUp() override {
        CellWalk::SetUp();
        wrf(map_ + Map::kMin, 100), wrf(map_ + Map::kMin + 4, 200), wrf(map_ + Map::kMin + 8, -4);
        // The 40 cell bytes end a heap block; its tail poisoned.
        const uint32_t block = heap(64);
        cells_ = block + 64 - 40 - 8;
        for (uint32_t a = cells_ + 40; a < block + 64; a++) wr8(a, 0xFF);
        wr32(map_ + Map::kCells, cells_);
        for (uint32_t a = kOverlay; a < kOverlay + 64; a++) wr8(a, 0);
        p_ = heap(16), q_ = heap(16);
    }
    uint32_t sight(float px, float py, float qx, float qy) {
        wrf(p_, px), wrf(p_ + 4, py), wrf(p_ + 12, 1), wrf(q_, qx), wrf(q_ + 4, qy);
        return GuestCall(0x0005D240).ecx(map_).args({p_, q_}).pops(8).result(Result::Eax).run().eax;
    }
    uint32_t cells_ = 0, p_ = 0, q_ = 0;
};

TEST_F(LineOfSight, WallProbeMeasuresBeyondTheFirstWall) {
    ImagePlanter().f32(0x0018AC58, -0.0625f);
    const uint32_t dir = heap(4), flag = heap(4);
    auto probe = [&](float px, float py, float qx, float qy) {
        wrf(p_, px), wrf(p_ + 4, py), wrf(q_, qx), wrf(q_ + 4, qy);
        wr32(dir, 0x99), wr8(flag, 0x77);
        return GuestCall(0x0005D320).ecx(map_).args({p_, q_, 0xDEAD, dir, flag}).pops(20).result(Result::X87).run().st0;
    };
    wr32(0x00408BD4, 41);
    EXPECT_DOUBLE_EQ(probe(104, 204, 106, 205), -0.0625);  // the same cell
    EXPECT_EQ(rd32(dir), 0x99u);
    EXPECT_EQ(rd32(0x00408BD4), 42u);
    wr8(cells_ + 1, 0x10);  // cell 1's +x code 1: Q at x 21 lies 5 beyond x 16
    EXPECT_DOUBLE_EQ(probe(104, 204, 121, 204), 5.0);
    EXPECT_EQ(rd32(dir), 1u);
    EXPECT_EQ(rd8(flag), 0u);
    wr8(cells_ + 1, 0x20);
    EXPECT_DOUBLE_EQ(probe(104, 204, 121, 204), 5.0);
    EXPECT_EQ(rd8(flag), 1u);
    wr8(cells_ + 1, 0);
    wr8(kOverlay + 1, 0x10);  // the overlay does not stop the probe
    EXPECT_DOUBLE_EQ(probe(104, 204, 121, 204), -0.0625);
    EXPECT_EQ(rd32(dir), 1u);
    EXPECT_EQ(rd8(flag), 0x77u);
    wr8(kOverlay + 1, 0);
    wr8(cells_ + 10, 0x08);  // cell 10's -y: from (4, 12) down to y 3
    EXPECT_DOUBLE_EQ(probe(104, 212, 104, 203), 5.0);
    EXPECT_EQ(rd32(dir), 2u);
}

TEST_F(LineOfSight, WallsOverlayAndTheGridsEnds) {
    EXPECT_EQ(sight(104, 204, 104, 204), 1u);  // the same cell
    EXPECT_EQ(sight(104, 204, 124, 204), 1u);
    wr8(cells_ + 1, 0x10);  // cell 1's +x code 1
    EXPECT_EQ(sight(104, 204, 124, 204), 0u);
    wr8(cells_ + 1, 0x20);  // code 2
    EXPECT_EQ(sight(104, 204, 124, 204), 0u);
    EXPECT_EQ(sight(124, 204, 104, 204), 1u);  // leaving cell 2 by -x is open
    wr8(cells_ + 1, 0);
    wr8(kOverlay + 1, 0x10);  // an overlay-only block stops the line of sight
    EXPECT_EQ(sight(104, 204, 124, 204), 0u);
    GuestCallResult probe = GuestCall(0x0005D140).ecx(map_).args({p_, 2, 0}).pops(12).result(Result::Eax).run();
    wrf(p_, 4), wrf(p_ + 4, 4);
    probe = GuestCall(0x0005D140).ecx(map_).args({p_, 2, 0}).pops(12).result(Result::Eax).run();
    EXPECT_EQ(probe.eax, 1u);  // without the flag the overlay is not read
    wr8(kOverlay + 1, 0);
    // Points outside the grid: no cell past the 40 bytes is read (the tail is
    // all walls).
    EXPECT_EQ(sight(104, 228, 104, 300), 1u);
    EXPECT_EQ(sight(50, 204, 124, 204), 1u);
    wr32(map_ + Map::kCellSize, 0);
    EXPECT_EQ(sight(104, 204, 124, 204), 1u);  // no grid
}

}  // namespace

namespace VAVODO_TEST_FILE {

// The overlay rebuild over the 10 x 4 grid: a square footprint by rows and
// columns, a four-corner footprint by the cell walk, the overlay cleared
// over the map's cells only and nothing written outside it.
class OverlayRebuild : public CellWalk {
protected:
    void SetUp() override {
        CellWalk::SetUp();
        ImagePlanter().f32(0x0018AC34, 0.25f);
        wrf(map_ + Map::kMin, 100), wrf(map_ + Map::kMin + 4, 200);
        for (uint32_t a = kOverlay - 16; a < kOverlay + 64; a++) wr8(a, 0x5A);
    }
    uint32_t occupant(float x, float y) {
        const uint32_t a = heap(0x400);
        wrf(a + 0xF0, x), wrf(a + 0xF4, y);
        const uint32_t n = rd32(map_ + Map::kOccupantCount);
        wr32(map_ + Map::kOccupants + 4 * n, a);
        wr32(map_ + Map::kOccupantCount, n + 1);
        return a;
    }
    void rebuild() { GuestCall(0x0005C280).ecx(map_).pops(0).result(Result::None).run(); }
    uint32_t at(uint32_t k) { return rd8(kOverlay + k); }
};

TEST_F(OverlayRebuild, SquareFootprintClosesItsBorder) {
    const uint32_t a = occupant(100 + 20, 200 + 8);  // 0.25 x (20 -/+ 8), 0.25 x (8 -/+ 8)
    wrf(a + 0x2AC, 8);
    rebuild();
    // x0 3, x1 7, y0 0, y1 4 -> 3 (the last row).
    for (uint32_t c = 3; c < 7; c++) EXPECT_EQ(at(30 + c), 0x0Cu) << c;  // row y1 only: y0 is 0
    for (uint32_t r = 0; r < 3; r++) {
        EXPECT_EQ(at(10 * r + 2), 0x30u) << r;
        EXPECT_EQ(at(10 * r + 7), 0x03u) << r;  // column x1
    }
    EXPECT_EQ(at(0), 0u);          // cleared
    EXPECT_EQ(at(40), 0x5Au);      // past the map's cells
    EXPECT_EQ(rd8(kOverlay - 1), 0x5Au);
}

TEST_F(OverlayRebuild, FourCornerFootprintBlocksItsCell) {
    const uint32_t a = occupant(0, 0);
    wr32(a + 0x110, 0x100000);
    const float xy[4][2] = {{112, 212}, {113, 212}, {113, 213}, {112, 213}};  // inside cell 11
    const uint32_t at_[4][2] = {{0x2CC, 0x2D0}, {0x2D8, 0x2DC}, {0x308, 0x30C}, {0x2FC, 0x300}};
    for (int j = 0; j < 4; j++) wrf(a + at_[j][0], xy[j][0]), wrf(a + at_[j][1], xy[j][1]);
    rebuild();
    EXPECT_EQ(at(10), 0x30u);
    EXPECT_EQ(at(1), 0xC0u);
    EXPECT_EQ(at(12), 0x03u);
    EXPECT_EQ(at(21), 0x0Cu);
    EXPECT_EQ(at(11), 0u);  // its own sides stay open
}

TEST_F(OverlayRebuild, AFootprintOffTheGridWritesNothingOutside) {
    const uint32_t a = occupant(100 - 60, 200 - 60);
    wrf(a + 0x2AC, 8);
    rebuild();
    for (uint32_t k = 0; k < 40; k++) EXPECT_EQ(at(k), 0u) << k;
    for (uint32_t b = kOverlay - 16; b < kOverlay; b++) EXPECT_EQ(rd8(b), 0x5Au);
    wr32(map_ + Map::kWidth, 16385);
    wr32(map_ + Map::kHeight, 1);
    wr8(kOverlay, 0x77);
    capture();
    rebuild();
    EXPECT_NE(captured().find("[PATH] overlay of a 16385 x 1 grid refused"), std::string::npos);
    EXPECT_EQ(at(0), 0x77u);
}

// A footprint from the part object: its four points pushed outward from
// the centre by a unit step, then traced.
TEST_F(OverlayRebuild, PartObjectFootprintIsPushedOutwardAndTraced) {
    ImagePlanter().f32(0x001850F8, 1e-6f);
    const uint32_t a = occupant(0, 0);
    wr32(a + 0x2A0, 3);
    const uint32_t vtable = heap(0x100), part = heap(0x100);
    wr32(a, vtable);
    FakeFn parts(0, 0);
    parts.returns_eax(part);
    FakeVtable(vtable).slot(0x84, parts);
    const float pts[4][2] = {{17, 17}, {22, 17}, {22, 22}, {17, 22}};  // local, around cell 22
    const uint32_t offs[4] = {0x80, 0x90, 0xC0, 0xD0};
    for (int j = 0; j < 4; j++) {
        wrf(part + offs[j], 100 + pts[j][0]), wrf(part + offs[j] + 4, 200 + pts[j][1]);
        wrf(part + offs[j] + 8, 0), wrf(part + offs[j] + 12, 1);
    }
    rebuild();
    EXPECT_EQ(parts.calls.size(), 4u);
    for (const FakeCall& c : parts.calls) EXPECT_EQ(c.ecx, a);
    // The centre 0.25 x (p0 + p2) = (9.75, 9.75): every point pushed by a unit
    // away from it, so p0 (17.7, 17.7) and p2 (22.7, 22.7) stay in cell 22:
    // its neighbours closed towards it.
    EXPECT_EQ(at(21) & 0x30, 0x30u);
    EXPECT_EQ(at(23) & 0x03, 0x03u);
    EXPECT_EQ(at(12) & 0xC0, 0xC0u);
    EXPECT_EQ(at(32) & 0x0C, 0x0Cu);
}

}  // namespace
