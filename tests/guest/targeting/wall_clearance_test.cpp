// Wall clearance: the reach into one side (own walls, open sides, pockets,
// the eight slanted walls, the grid's edge) over drawn cells with the
// segment distance faked, and the clearance round a point (quadrants, the
// corner probe first, own sides, the neighbours' codes, equal results) with
// the probe and the one-side measure faked where the choice is tested.
#include <gtest/gtest.h>

#include "guest/targeting/route_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace path_map;

constexpr uint32_t kProbeCount = 0x00408BD4;
constexpr float kNoWall = 0.0625f;

uint8_t sides(uint32_t up, uint32_t right, uint32_t down, uint32_t left) {
    return static_cast<uint8_t>(up << 6 | right << 4 | down << 2 | left);
}

class WallClearance : public RouteBench {
protected:
    void SetUp() override {
        RouteBench::SetUp();
        ImagePlanter().f32(0x0018AC58, kNoWall);
        grid({"0000 0000 0000", "0000 0000 0000", "0000 0000 0000"});
        word_ = heap(4);
        flag_ = heap(4);
    }
    void cell(uint32_t i, uint8_t byte) { wr8(rd32(map_ + Map::kCells) + i, byte); }
    struct Reach {
        double st0;
        uint32_t word, flag;
    };
    Reach reach(uint32_t at, uint32_t side, float x = 2, float y = 3, float r = 5) {
        wr32(word_, side);
        wr8(flag_, 0x77);
        const double st0 = GuestCall(0x0005D7D0).ecx(map_).args({at, word_, bits(x), bits(y), bits(r), flag_}).pops(24)
                               .result(Result::X87).run().st0;
        return {st0, rd32(word_), rd8(flag_)};
    }
    uint32_t word_ = 0, flag_ = 0;
};

TEST_F(WallClearance, OwnWallByDirection) {
    const struct {
        uint32_t side, code;
        double st0;
        uint32_t flag;
    } cases[] = {{0, 1, 5 - (10 - 3), 0}, {1, 2, 5 - (10 - 2), 1}, {2, 3, 5 - 3, 0}, {3, 2, 5 - 2, 1}};
    for (const auto& c : cases) {
        cell(4, static_cast<uint8_t>(c.code << (6 - 2 * c.side)));
        const Reach r = reach(4, c.side);
        EXPECT_EQ(r.st0, c.st0) << c.side;
        EXPECT_EQ(r.word, c.side) << c.side;
        EXPECT_EQ(r.flag, c.flag) << c.side;
    }
}

TEST_F(WallClearance, OpenSidesReachNoWall) {
    // The neighbour above open on its far side; then closed on it and on
    // neither lateral side.
    for (uint8_t above : {sides(0, 3, 0, 3), sides(1, 0, 0, 0)}) {
        cell(7, above);
        const Reach r = reach(4, 0);
        EXPECT_EQ(r.st0, kNoWall);
        EXPECT_EQ(r.word, 0u);
        EXPECT_EQ(r.flag, 0x77u);
    }
}

// An open side onto a pocket closed on three sides is measured as closed;
// the flag is 1 unless one of the pocket's lateral sides is code 3.
TEST_F(WallClearance, PocketMeasuredAsClosed) {
    const struct {
        uint8_t above;
        uint32_t flag;
    } cases[] = {{sides(1, 1, 0, 2), 1}, {sides(2, 3, 0, 1), 0}, {sides(3, 2, 0, 3), 0}};
    for (const auto& c : cases) {
        cell(7, c.above);
        const Reach r = reach(4, 0);
        EXPECT_EQ(r.st0, 5 - (10 - 3));
        EXPECT_EQ(r.flag, c.flag);
        EXPECT_EQ(r.word, 0u);
    }
}

// The eight slanted walls: side d of the centre cell open onto a neighbour
// closed on its far side and on one lateral side.
TEST_F(WallClearance, SlantedWalls) {
    std::array<float, 6> seg{};
    FakeFn distance(0x0005AAF0, 0);
    distance.body([&](const FakeCall& c) {
        seg = {rdf(c.eax), rdf(c.eax + 4), rdf(c.ecx), rdf(c.ecx + 4), rdf(c.esi), rdf(c.esi + 4)};
        EXPECT_EQ(rdf(c.eax + 8), 0.0f);
        EXPECT_EQ(rdf(c.esi + 12), 1.0f);
        vavodo_fpush(4);
    });
    const uint32_t across[4] = {7, 5, 1, 3};
    const struct {
        uint32_t d, lateral, code;
        float ends[4];
    } cases[] = {
        {0, 1, 7, {10, 20, 0, 10}},  {1, 2, 4, {20, 0, 10, 10}},  {2, 3, 5, {0, -10, 10, 0}}, {3, 0, 6, {-10, 10, 0, 0}},
        {0, 3, 4, {0, 20, 10, 10}},  {1, 0, 5, {20, 10, 10, 0}},  {2, 1, 6, {10, -10, 0, 0}}, {3, 2, 7, {-10, 0, 0, 10}},
    };
    for (const auto& c : cases) {
        for (uint32_t k = 0; k < 9; k++) cell(k, 0);
        const uint32_t lateral_code = c.d == 0 ? 2 : 1;
        cell(across[c.d], static_cast<uint8_t>(1 << (6 - 2 * c.d) | lateral_code << (6 - 2 * c.lateral)));
        const Reach r = reach(4, c.d);
        EXPECT_EQ(r.st0, 5 - 2) << c.d << " " << c.lateral;
        EXPECT_EQ(r.word, c.code) << c.d << " " << c.lateral;
        EXPECT_EQ(r.flag, lateral_code == 2 ? 1u : 0u) << c.d;
        EXPECT_EQ(seg, (std::array<float, 6>{c.ends[0], c.ends[1], c.ends[2], c.ends[3], 2, 3})) << c.d << " " << c.lateral;
    }
    // A wall farther than the radius reaches no wall: the constant.
    distance.body([](const FakeCall&) { vavodo_fpush(36); });
    EXPECT_EQ(reach(4, 3).st0, kNoWall);
}

TEST_F(WallClearance, EdgeAndBadInputReachNoWall) {
    // Cell 0's -x and -y sides open onto the grid's edge: no neighbour read.
    capture();
    EXPECT_EQ(reach(0, 3).st0, kNoWall);
    EXPECT_EQ(reach(0, 2).st0, kNoWall);
    EXPECT_EQ(captured().find("outside"), std::string::npos);
    capture();
    EXPECT_EQ(reach(4, 4).st0, kNoWall);
    EXPECT_NE(captured().find("[PATH] wall clearance of side 4 of cell 4 refused"), std::string::npos);
    EXPECT_EQ(reach(9, 3).st0, kNoWall);  // past the 3 x 3 grid
}

class PointClearance : public WallClearance {
protected:
    void SetUp() override {
        WallClearance::SetUp();
        probe_ = std::make_unique<FakeFn>(0x0005B890, 24);
        probe_->body([this](const FakeCall&) { vavodo_fpush(probe_answer_); });
        out_word_ = heap(4);
        out_flag_ = heap(4);
    }
    double clear(float x, float y, float r = 5) {
        wr32(out_word_, 0x99);
        wr8(out_flag_, 0x77);
        return GuestCall(0x0005DFF0).ecx(map_).args({point(x, y), bits(r), out_word_, out_flag_}).pops(16)
            .result(Result::X87).run().st0;
    }
    std::unique_ptr<FakeFn> probe_;
    double probe_answer_ = kNoWall;
    uint32_t out_word_ = 0, out_flag_ = 0;
};

TEST_F(PointClearance, OutsideTheMapAnswersNoWallUntouched) {
    wr32(kProbeCount, 40);
    EXPECT_EQ(clear(-1, 5), kNoWall);
    EXPECT_EQ(rd32(out_word_), 0x99u);
    EXPECT_EQ(rd32(kProbeCount), 40u);
    EXPECT_TRUE(probe_->calls.empty());
    clear(15, 15);
    EXPECT_EQ(rd32(kProbeCount), 41u);
}

TEST_F(PointClearance, CornerProbeFirst) {
    probe_answer_ = 1.5;
    FakeFn side(0x0005D7D0, 24);
    EXPECT_EQ(clear(12, 13, 5), 1.5);
    EXPECT_TRUE(side.calls.empty());
    ASSERT_EQ(probe_->calls.size(), 1u);
    EXPECT_EQ(probe_->calls[0].arg(0), 4u);
    EXPECT_EQ(probe_->calls[0].arg(1), out_word_);
    EXPECT_EQ(probe_->calls[0].arg(2), bits(2));
    EXPECT_EQ(probe_->calls[0].arg(3), bits(3));
    EXPECT_EQ(probe_->calls[0].arg(4), bits(5));
    EXPECT_EQ(probe_->calls[0].arg(5), out_flag_);
}

TEST_F(PointClearance, ClosedLeftSideInTheLowLeftQuadrant) {
    cell(4, sides(0, 0, 0, 1));
    EXPECT_EQ(clear(12, 13), 5 - 2);
    EXPECT_EQ(rd32(out_word_), 3u);
    EXPECT_EQ(rd8(out_flag_), 0u);
}

// Nothing in the first stage: the cell below, closed on its -x side, gives
// r - x with code 15.
TEST_F(PointClearance, SecondStageNeighbourCode) {
    cell(1, sides(0, 0, 0, 2));
    EXPECT_EQ(clear(12, 13), 5 - 2);
    EXPECT_EQ(rd32(out_word_), 15u);
    EXPECT_EQ(rd8(out_flag_), 1u);
}

TEST_F(PointClearance, CellOnTheEdgeWithOpenOuterSides) {
    capture();
    EXPECT_EQ(clear(2, 3), 0.0);
    EXPECT_EQ(rd32(out_word_), 0x99u);
    EXPECT_EQ(captured().find("outside"), std::string::npos);
}

TEST_F(PointClearance, NoGridOrPointBeyondItReachesNoWall) {
    capture();
    wr32(map_ + Map::kWidth, 2);  // the box reaches a column past the grid
    const double beyond = clear(25, 5), inside = clear(12, 3);  // the last column inside
    wr32(map_ + Map::kCellSize, 0);
    const double no_grid = clear(15, 5);
    const std::string log = captured();
    EXPECT_EQ(beyond, kNoWall);
    EXPECT_EQ(inside, kNoWall);  // measured: the second stage's open side
    ASSERT_EQ(probe_->calls.size(), 1u);  // only inside the grid
    EXPECT_EQ(probe_->calls[0].arg(0), 1u);
    EXPECT_EQ(no_grid, kNoWall);
    EXPECT_NE(log.find("[PATH] wall clearance at a point beyond the 2 x 3 grid: no wall"), std::string::npos) << log;
    EXPECT_NE(log.find("[PATH] wall clearance in a map without a grid: no wall"), std::string::npos) << log;
    EXPECT_EQ(rd32(out_word_), 0x99u);
}

// The measure faked: the sides each quadrant asks for, the neighbours'
// codes (or the measure's own 4 .. 7), and only a strictly greater result
// replacing the best.
class ClearanceChoice : public PointClearance {
protected:
    struct Answer {
        double value;
        uint32_t word;
    };
    void SetUp() override {
        PointClearance::SetUp();
        side_ = std::make_unique<FakeFn>(0x0005D7D0, 24);
        side_->body([this](const FakeCall& c) {
            asked_.push_back({c.arg(0), rd32(c.arg(1))});
            const Answer a = asked_.size() <= answers_.size() ? answers_[asked_.size() - 1] : Answer{kNoWall, 0};
            if (a.word != 0) wr32(c.arg(1), a.word);
            wr8(c.arg(5), static_cast<uint8_t>(asked_.size()));
            vavodo_fpush(a.value);
        });
    }
    std::unique_ptr<FakeFn> side_;
    std::vector<Answer> answers_;
    std::vector<std::pair<uint32_t, uint32_t>> asked_;  // cell, side
};

using Asked = std::vector<std::pair<uint32_t, uint32_t>>;

TEST_F(ClearanceChoice, QuadrantsAskTheirSidesAndNeighbours) {
    const float half = 3.75f, above = half + 1.0f / 128;  // the next offset the point carries
    const struct {
        const char* what;
        float x, y;
        Asked asked;
    } cases[] = {
        {"low-left", 10 + half, 10 + half, {{4, 2}, {4, 3}, {1, 3}, {3, 2}}},
        {"high-left", 10 + half, 10 + above, {{4, 0}, {4, 3}, {7, 3}, {3, 0}}},
        {"low-right", 10 + above, 10 + half, {{4, 2}, {4, 1}, {1, 1}, {5, 2}}},
        {"high-right", 10 + above, 10 + above, {{4, 0}, {4, 1}, {7, 1}, {5, 0}}},
    };
    for (const auto& c : cases) {
        asked_.clear();
        clear(c.x, c.y);
        EXPECT_EQ(asked_, c.asked) << c.what;
    }
    // A neighbour beyond the grid, or behind a closed own side, is not asked.
    asked_.clear();
    clear(2, 28);  // cell 6, high-left: no row above, no column left
    EXPECT_EQ(asked_, (Asked{{6, 0}, {6, 3}}));
    asked_.clear();
    cell(4, sides(0, 0, 1, 0));
    clear(12, 13);
    EXPECT_EQ(asked_, (Asked{{4, 2}, {4, 3}, {3, 2}}));
}

TEST_F(ClearanceChoice, StrictlyGreaterReplaces) {
    const struct {
        const char* what;
        std::vector<Answer> answers;
        double best;
        uint32_t word, flag;
    } cases[] = {
        {"equal own sides: the first", {{2, 0}, {2, 0}}, 2, 2, 1},
        {"the second greater", {{2, 0}, {2.5, 0}}, 2.5, 1, 2},
        {"the first at the constant", {{kNoWall, 0}, {kNoWall, 0}, {1, 0}, {1, 0}}, 1, 13, 3},
        {"the second neighbour greater, its slant kept", {{0, 0}, {0, 0}, {1, 0}, {1.5, 6}}, 1.5, 6, 4},
        {"the own side's slant code", {{1, 5}, {0, 0}}, 1, 5, 1},
    };
    for (const auto& c : cases) {
        asked_.clear();
        answers_ = c.answers;
        EXPECT_EQ(clear(10 + 5, 10 + 2), c.best) << c.what;  // low-right
        EXPECT_EQ(rd32(out_word_), c.word) << c.what;
        EXPECT_EQ(rd8(out_flag_), c.flag) << c.what;
    }
}

TEST_F(WallClearance, InnerEntryIsUnreached) {
    expect_unreached({0x0005D7F7});
}

}  // namespace
