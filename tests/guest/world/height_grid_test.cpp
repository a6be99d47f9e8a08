// The height grid: mode queries, the height under a point with its clamps,
// the ray march and its cached cell size, the fixed vector and the texture
// records of a textured grid. K (the unit) is 1.25 and Z 0.125 here, so a
// grid of 1.25 cells a unit marches with cells of 1.0.
#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "world_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

using G = WorldGlobals;
using H = WorldHeightGrid;

uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }
const double kScale = WorldPlanted::kHeightScale;

class HeightGrid : public WorldBench {
protected:
    // A block with only a grid (4 × 3 cells, origin (0, 0), 1.25 cells a
    // unit) and render resources of three texture records; loaded.
    void grid(std::function<int16_t(int32_t, int32_t)> h, uint32_t mode = 0, int32_t nx = 4, int32_t ny = 3) {
        b_ = std::make_unique<WorldBlockBuilder>(heap(0x8000, 4096), 0x8000);
        b_->resources({3, {}, {}, 0x100});
        g_ = b_->grid(nx, ny, 1.25f, 0.0f, 0.0f, mode, std::move(h));
        b_->finish();
        ASSERT_EQ(load(b_->base()), 1u);
        g_ += b_->base();
    }
    double height(float x, float y) {
        return GuestCall(0x00043C60).args({fbits(x), fbits(y)}).pops(0).result(Result::X87).run().st0;
    }
    double march(const Vec4& p, const Vec4& d) {
        return GuestCall(0x00043D00).args({vec(p), vec(d)}).pops(0).result(Result::X87).run().st0;
    }
    uint32_t al(uint32_t address) { return GuestCall(address).pops(0).result(Result::Al).run().eax & 0xFF; }
    uint32_t eax(uint32_t address, std::initializer_list<uint32_t> args = {}) {
        return GuestCall(address).args(args).pops(0).result(Result::Eax).run().eax;
    }
    static int16_t ij(int32_t i, int32_t j) { return static_cast<int16_t>(10 * i + j); }

    std::unique_ptr<WorldBlockBuilder> b_;
    uint32_t g_ = 0;
};

TEST_F(HeightGrid, ModeQueries) {
    grid(ij, 0);
    EXPECT_EQ(al(0x00043C00), 1u);
    EXPECT_EQ(al(0x00043C20), 0u);
    EXPECT_EQ(eax(0x00043C40), 0u);
    wr32(g_ + H::kMode, 1);
    EXPECT_EQ(al(0x00043C00), 0u);
    EXPECT_EQ(al(0x00043C20), 1u);
    EXPECT_EQ(eax(0x00043C40), 1u);
    wr32(g_ + H::kMode, 2);
    EXPECT_EQ(al(0x00043C00), 0u);
    EXPECT_EQ(al(0x00043C20), 0u);
    EXPECT_EQ(eax(0x00043C40), 2u);
    wr32(b_->base() + World::kGrid, 0);
    EXPECT_EQ(al(0x00043C00), 0u);
    EXPECT_EQ(al(0x00043C20), 0u);
    EXPECT_EQ(eax(0x00043C40), 0u);
}

// Cells are 0.8 wide for the index: x = 3.19 is cell 3, y = 2.39 cell 2.
TEST_F(HeightGrid, HeightUnderAPointAndBeyondTheFarEdges) {
    grid(ij);
    EXPECT_EQ(height(1.0f, 1.0f), kScale * ij(1, 1));
    EXPECT_EQ(height(3.19f, 2.39f), kScale * ij(3, 2));
    EXPECT_EQ(height(3.2f, 0.5f), kScale * ij(3, 0));   // i = 4: the last row
    EXPECT_EQ(height(100.0f, 100.0f), kScale * ij(3, 2));
}

// Fault: a point below the origin is clamped to the first cell.
TEST_F(HeightGrid, PointBelowTheOriginReadsTheFirstCell) {
    grid(ij);
    EXPECT_EQ(height(-0.7f, 1.0f), kScale * ij(0, 1));  // truncates to 0 as it is
    EXPECT_EQ(height(-5.0f, 1.0f), kScale * ij(0, 1));
    EXPECT_EQ(height(1.0f, -5.0f), kScale * ij(1, 0));
}

// Fault: without a grid, or with fewer than one cell a side, no heights
// are read: 0.0 and the start's z.
TEST_F(HeightGrid, NoGridAnswersZeroAndTheStartHeight) {
    grid(ij);
    for (uint32_t change : {0u, 1u, 2u}) {
        if (change == 0) wr32(b_->base() + World::kGrid, 0);
        if (change == 1) wr32(b_->base() + World::kGrid, g_), wr32(g_ + H::kNx, 0);
        if (change == 2) wr32(g_ + H::kNx, 4), wr32(g_ + H::kNy, 0);
        EXPECT_EQ(height(1.0f, 1.0f), 0.0) << change;
        EXPECT_EQ(march({1, 1, 7.5f, 0}, {1, 1, -1, 0}), 7.5) << change;
    }
    wr32(g_ + H::kNy, 1);  // the last valid: a row stride of 1, so (1, 0) is the second height
    EXPECT_EQ(height(1.0f, 1.0f), kScale * ij(0, 1));
}

TEST_F(HeightGrid, MarchStartingOutsideReturnsTheStartHeight) {
    grid([](int32_t, int32_t) { return int16_t{1000}; });
    EXPECT_EQ(march({-0.9f, 0.5f, 3.0f, 0}, {1, 0.125f, -1, 0}), 3.0);  // cell -1
    EXPECT_EQ(march({3.2f, 0.5f, 3.0f, 0}, {1, 0.125f, -1, 0}), 3.0);
    EXPECT_EQ(march({3.1f, 0.5f, 3.0f, 0}, {1, 0.125f, -1, 0}), kScale * 1000);  // inside: the first cell hits
}

// D.y = Z counts as positive; a ray above every cell leaves the grid.
TEST_F(HeightGrid, HorizontalRayAboveEveryCellReturnsTheStartHeight) {
    grid(ij);
    EXPECT_EQ(march({0.5f, 0.5f, 100.0f, 0}, {1, 0.125f, 0, 0}), 100.0);
}

// The first cell (0, 0): leaving through x after t = 0.5, pz = 4.5 − 2 t.
TEST_F(HeightGrid, HeightEqualAtTheBoundaryIsAHit) {
    grid([](int32_t i, int32_t j) { return static_cast<int16_t>(i == 0 && j == 0 ? 8 : i == 1 && j == 0 ? 10 : 0); });
    EXPECT_EQ(march({0.5f, 0.5f, 4.5f, 0}, {1, 0.125f, -2.0f, 0}), kScale * 8);  // pz 3.5 = 8 K
    EXPECT_EQ(march({0.5f, 0.5f, 4.5f, 0}, {1, 0.125f, -1.9999f, 0}), kScale * 10);  // just above: next cell
}

// Equal distances to both boundaries: the ray goes through y into (0, 1).
TEST_F(HeightGrid, EqualDistancesStepThroughY) {
    grid([](int32_t i, int32_t j) { return static_cast<int16_t>(i == 0 && j == 1 ? 32 : 0); });
    EXPECT_EQ(march({0.5f, 0.5f, 10.0f, 0}, {0.5f, 0.5f, -1.0f, 0}), kScale * 32);
}

// A negative direction steps down through the cells.
TEST_F(HeightGrid, NegativeDirectionStepsBack) {
    grid([](int32_t i, int32_t j) { return static_cast<int16_t>(i == 1 && j == 2 ? 40 : 0); });
    // From (2.5, 2.2) in cell (3, 2) along −x: tx = 2.5 − 3 < Z → 0, so the
    // first step leaves at once into (2, 2), then (1, 2).
    EXPECT_EQ(march({2.5f, 2.2f, 30.0f, 0}, {-1.0f, 0.125f, -20.0f, 0}), kScale * 40);
}

TEST_F(HeightGrid, CellSizeIsCachedAndFollowsANewGrid) {
    grid(ij);
    march({0.5f, 0.5f, 100.0f, 0}, {1, 0.125f, 0, 0});
    EXPECT_EQ(rdf(G::kCellSize), 1.0f);  // K / 1.25
    EXPECT_EQ(rd32(G::kCellSizeFlags) & 1, 1u);
    wr32(G::kCellSizeFlags, 0xF0);
    wrf(G::kCellSize, 7.0f);
    march({0.5f, 0.5f, 100.0f, 0}, {1, 0.125f, 0, 0});
    EXPECT_EQ(rdf(G::kCellSize), 1.0f);
    EXPECT_EQ(rd32(G::kCellSizeFlags), 0xF1u);
    // Fault: a later level's grid with another cell size gets its own.
    wrf(g_ + H::kInvCell, 2.5f);
    march({0.5f, 0.5f, 100.0f, 0}, {1, 0.125f, 0, 0});
    EXPECT_EQ(rdf(G::kCellSize), 0.5f);
}

TEST_F(HeightGrid, FixedVector) {
    grid(ij);
    const uint32_t out = heap(16);
    EXPECT_EQ(eax(0x00043F40, {out}), out);
    EXPECT_EQ(rdf(out + 8), -1.0f);
    EXPECT_EQ(rdf(out + 12), 1.0f);
    wr32(b_->base() + World::kGrid, 0);
    vavodo_fill(out, 0xEE, 16);
    eax(0x00043F40, {out});
    EXPECT_EQ(rdf(out), 0.0f);
    EXPECT_EQ(rdf(out + 4), 0.0f);
    EXPECT_EQ(rdf(out + 8), 0.0f);
    EXPECT_EQ(rdf(out + 12), 1.0f);
}

TEST_F(HeightGrid, TextureRecordsOfATexturedGrid) {
    grid(ij, 0);
    const uint32_t textures = rd32(rd32(b_->base() + World::kResources) + WorldRenderResources::kTextures);
    wr32(g_ + H::kTexture1, 2);
    wr32(g_ + H::kTexture2, 1);
    EXPECT_EQ(eax(0x00044180), 0u);  // mode 0
    EXPECT_EQ(eax(0x000441B0), 0u);
    wr32(g_ + H::kMode, 1);
    EXPECT_EQ(eax(0x00044180), textures + 256);  // the last record
    EXPECT_EQ(eax(0x000441B0), textures + 128);
    wr32(g_ + H::kTexture1, 3);  // the first index past the records
    EXPECT_EQ(eax(0x00044180), 0u);
    wr32(g_ + H::kTexture2, static_cast<uint32_t>(-1));
    EXPECT_EQ(eax(0x000441B0), 0u);
    wr32(b_->base() + World::kGrid, 0);
    EXPECT_EQ(eax(0x00044180), 0u);
}

}  // namespace
