// String pulling: the side's chain starts at the last node the parent's end
// sees at no higher cost (the walk faked per cell), costs after the new head
// follow from it, and the walk's origin is the leg's start or P's centre.
#include <gtest/gtest.h>

#include <set>

#include "guest/targeting/route_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace path_map;

class RoutePull : public RouteBench {
protected:
    void SetUp() override {
        RouteBench::SetUp();
        grid({"0000 0000 0000 0000 0000 0000 0000 0000 0000 0000"});
        walk_ = std::make_unique<FakeFn>(0x0005D140, 12);
        walk_->body([this](const FakeCall& c) {
            origins_.push_back({rdf(c.arg(0)), rdf(c.arg(0) + 4), rdf(c.arg(0) + 8), rdf(c.arg(0) + 12)});
            g_eax = seen_.count(c.arg(1)) ? 1 : 0;
        });
    }
    uint32_t node(uint32_t cell, int32_t cost, uint32_t next = 0) {
        const uint32_t n = heap(PathNode::kBytes);
        wr32(n, static_cast<uint32_t>(cost)), wr32(n + 4, next), wr16(n + 8, static_cast<uint16_t>(cell));
        return n;
    }
    uint32_t branch(uint32_t chain, uint32_t first = 0, uint32_t second = 0) {
        const uint32_t b = heap(BranchNode::kBytes);
        wr32(b, 3), wr32(b + 4, first), wr32(b + 8, second), wr32(b + 12, chain);
        return b;
    }
    // The parent's chain ends at P (cell 1, cost 1); the side's chain runs
    // over cells 2, 3, 4, 5 at costs 5, 6, 9, 12.
    void pull(uint32_t x, uint32_t y, uint32_t side = 1) {
        side_ = branch(node(2, 5, node(3, g1_cost_, node(4, 9, node(5, 12)))));
        parent_ = branch(node(0, 0, node(1, 1)), side == 1 ? side_ : 0, side == 1 ? 0 : side_);
        GuestCall(0x0005E7A0).ecx(map_).args({x, y, parent_, side}).pops(16).result(Result::None).run();
    }
    std::vector<std::pair<uint32_t, int32_t>> side_chain() const {
        std::vector<std::pair<uint32_t, int32_t>> out;
        for (uint32_t n = rd32(side_ + 12); n != 0; n = rd32(n + 4))
            out.push_back({rd16(n + 8), static_cast<int32_t>(rd32(n))});
        return out;
    }
    std::unique_ptr<FakeFn> walk_;
    std::set<uint32_t> seen_;
    std::vector<std::array<float, 4>> origins_;
    uint32_t side_ = 0, parent_ = 0;
    int32_t g1_cost_ = 6;
};

using Chain = std::vector<std::pair<uint32_t, int32_t>>;

TEST_F(RoutePull, HeadMovesToTheLastSeenNode) {
    seen_ = {3, 4};
    pull(12, 3);
    // P.cost + distance: 1 + 2 for cell 3, 1 + 3 for cell 4; cell 5 is
    // hidden and follows the new head: 4 + 1.
    EXPECT_EQ(side_chain(), (Chain{{4, 4}, {5, 5}}));
    ASSERT_EQ(walk_->calls.size(), 3u);
    EXPECT_EQ(walk_->calls[0].arg(2), 1u);  // the overlay read
    // (12, 3) lies in P's cell: the origin is the leg's start.
    EXPECT_EQ(origins_[0], (std::array<float, 4>{12, 3, -0.0625f, 1.0f}));
}

TEST_F(RoutePull, OriginElsewhereIsTheCentreOfPsCell) {
    seen_ = {};
    pull(35, 5);
    EXPECT_EQ(side_chain(), (Chain{{2, 5}, {3, 6}, {4, 9}, {5, 12}}));  // nothing pulled, costs kept
    ASSERT_EQ(origins_.size(), 1u);
    EXPECT_EQ(origins_[0], (std::array<float, 4>{15, 5, -0.0625f, 1.0f}));
}

TEST_F(RoutePull, EqualCostPullsHigherStops) {
    seen_ = {3, 4, 5};
    g1_cost_ = 3;  // 1 + 2: equal, pulled
    pull(12, 3);
    EXPECT_EQ(side_chain(), (Chain{{5, 5}}));  // all pulled to the last node
    g1_cost_ = 2;  // 1 + 2 above it: stops at once, nothing pulled
    origins_.clear();
    pull(12, 3, 2);
    EXPECT_EQ(side_chain(), (Chain{{2, 5}, {3, 2}, {4, 9}, {5, 12}}));
    EXPECT_EQ(origins_.size(), 1u);
}

TEST_F(RoutePull, ChainOfOneNodeIsLeft) {
    side_ = branch(node(2, 5));
    parent_ = branch(node(1, 1), side_, 0);
    GuestCall(0x0005E7A0).ecx(map_).args({12, 3, parent_, 1}).pops(16).result(Result::None).run();
    EXPECT_TRUE(walk_->calls.empty());
}

}  // namespace
