// Portal crossings: the segment test over a portal's four triangles and the
// region query that lets the first crossed portal of a map decide.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "guest/targeting/path_map_builder.h"
#include "guest/targeting/log_capture.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace path_map;

void put4(uint32_t a, float x, float y, float z, float w) {
    wrf(a, x);
    wrf(a + 4, y);
    wrf(a + 8, z);
    wrf(a + 12, w);
}

class PortalCrossingTest : public PathMapTest {
protected:
    void SetUp() override {
        PathMapTest::SetUp();
        normal_ = std::make_unique<FakeFn>(0x0003FCA0, 12);
        normal_->args(3).body([](const FakeCall&) { g_eax = g_ecx; });
        segment_ = std::make_unique<FakeFn>(0x0003FD30, 16);
        segment_->args(4).body([this](const FakeCall& c) {
            d_.push_back({rdf(c.arg(1)), rdf(c.arg(1) + 4), rdf(c.arg(1) + 8), rdf(c.arg(1) + 12)});
            const size_t i = segment_->calls.size() - 1;
            g_eax = i < answers_.size() ? answers_[i] : 0;
        });
    }
    std::unique_ptr<FakeFn> normal_, segment_;
    std::vector<uint32_t> answers_;  // eax of each triangle test in turn
    std::vector<std::array<float, 4>> d_;
};

TEST_F(PortalCrossingTest, SegmentTestStopsAtTheFirstTriangleHit) {
    const uint32_t portal = heap(Portal::kBytes), p = heap(16), q = heap(16), centre = heap(16);
    put4(p, 1, 2, 3, 1);
    put4(q, 5, -2, 3.5f, 0.25f);
    struct Case {
        std::vector<uint32_t> answers;
        size_t calls;
        uint32_t al;
    };
    // A non-zero upper part of eax is no hit: only al counts.
    const Case cases[] = {{{1}, 1, 1}, {{0, 0x100, 0x80}, 3, 1}, {{0, 0, 0, 0xFFFFFF00}, 4, 0}};
    for (const Case& k : cases) {
        answers_ = k.answers;
        d_.clear();
        segment_->calls.clear();
        normal_->calls.clear();
        const GuestCallResult r = GuestCall(0x0005CA50).ecx(portal).eax(0xABCDEF77).args({p, q, centre}).pops(12)
                                      .result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, k.al);
        ASSERT_EQ(segment_->calls.size(), k.calls);
        for (size_t t = 0; t < k.calls; t++) {
            EXPECT_EQ(segment_->calls[t].ecx, portal + Portal::kTriangles[t]);
            EXPECT_EQ(segment_->calls[t].arg(0), p);
            // The two work areas lie in the frame, apart from d.
            EXPECT_NE(segment_->calls[t].arg(2), segment_->calls[t].arg(3));
            EXPECT_EQ(d_[t], (std::array<float, 4>{4, -4, 0.5f, -0.75f}));
        }
        ASSERT_EQ(normal_->calls.size(), 1u);
        EXPECT_EQ(normal_->calls[0].arg(0), portal + 0x38);
        EXPECT_EQ(normal_->calls[0].arg(1), portal + 0x48);
        EXPECT_EQ(normal_->calls[0].arg(2), portal + 0x58);
    }
}

class RegionQueryTest : public PathMapTest {
protected:
    void SetUp() override {
        PathMapTest::SetUp();
        crossing_ = std::make_unique<FakeFn>(0x0005CA50, 12);
        crossing_->args(3).body([this](const FakeCall& c) {
            centres_.push_back({rdf(c.arg(2)), rdf(c.arg(2) + 4), rdf(c.arg(2) + 8), rdf(c.arg(2) + 12)});
            const bool hit = crossed_.count(c.ecx) != 0;
            g_eax = (g_eax & ~0xFFu) | (hit ? 1u : 0u) | 0x5500;
        });
        normalise_ = std::make_unique<FakeFn>(0x000FF0C2, 8);
        normalise_->args(2);
        ImagePlanter().f32(0x0018AC34, 0.25f).f32(0x0018AC58, 0.5f);
    }
    // Map 0 lists portals 1, 0 and 2; map 1 lists none.
    void build() {
        PathMapBuilder b;
        MapData m0{0, 0, 0, {0, 0, 0}, {40, 80, 8}, {}, {{1, 0}, {0, 0}, {2, 0}}};
        MapData m1{0, 0, 0, {100, 0, 0}, {200, 80, 8}, {}, {}};
        b.map(m0).map(m1);
        b.portal({{0, 0, 0}, {0, 10, 5}, {1, 0, 0}, 7, 8})
            .portal({{0, 0, 0}, {0, 10, 5}, {1, 0, 0}, 3, 4})
            .portal({{0, 0, 0}, {0, 10, 5}, {0, 1, 0}, 5, 6});
        load(b);
    }
    uint32_t portal(uint32_t j) const { return rd32(kTable + kPortals + 4 * j); }
    uint32_t query(uint32_t m, float qx) {
        const uint32_t p = heap(16), q = heap(16);
        put4(p, 1, 1, 1, 1);
        put4(q, qx, 0, 0, 1);
        return GuestCall(0x0005D630).ecx(m).args({p, q}).pops(8).result(Result::Eax).run().eax;
    }
    std::unique_ptr<FakeFn> crossing_, normalise_;
    std::set<uint32_t> crossed_;
    std::vector<std::array<float, 4>> centres_;
};

TEST_F(RegionQueryTest, TheFirstCrossedPortalDecidesBySide) {
    build();
    // No portal crossed: the map's own index, every listed portal asked.
    EXPECT_EQ(query(map(0), 3), 0u);
    ASSERT_EQ(crossing_->calls.size(), 3u);
    EXPECT_EQ(crossing_->calls[0].ecx, portal(1));
    EXPECT_EQ(crossing_->calls[1].ecx, portal(0));
    EXPECT_EQ(crossing_->calls[2].ecx, portal(2));
    // The centre: min + 0.25 (max - min); the fourth floats are not loaded (0xA5 poison).
    EXPECT_EQ(centres_[0][0], 10.0f);
    EXPECT_EQ(centres_[0][1], 20.0f);
    EXPECT_EQ(centres_[0][2], 2.0f);
    EXPECT_EQ(query(map(1), 3), 1u);

    // Portals 0 and 1 crossed: list order decides (1 first). d = Q - A, dot
    // with the normal (1, 0, 0) against the planted 0.5.
    crossed_ = {portal(0), portal(1)};
    crossing_->calls.clear();
    EXPECT_EQ(query(map(0), 0.5f), 4u);  // dot 0.5: not below, positive side
    EXPECT_EQ(crossing_->calls.size(), 1u);
    EXPECT_EQ(query(map(0), 0.25f), 3u);  // below: negative side
    ASSERT_FALSE(normalise_->calls.empty());
    EXPECT_EQ(normalise_->calls.back().arg(0), normalise_->calls.back().arg(1));
    crossed_ = {portal(2)};
    EXPECT_EQ(query(map(0), 9), 5u);  // normal (0, 1, 0): dot 0
}

TEST_F(RegionQueryTest, UnloadedPortalsAndLongListsAreNotRead) {
    build();
    // A slot left 0 (the pool had no block) and a count past 8 in memory.
    wr32(kTable + kPortals + 4, 0);
    capture();
    EXPECT_EQ(query(map(0), 3), 0u);
    EXPECT_NE(captured().find("[PATH] region query: map lists portal 1, which is not loaded; skipped"),
              std::string::npos);
    EXPECT_EQ(crossing_->calls.size(), 2u);
    wr32(map(0) + Map::kPortalCount, 9);
    for (uint32_t i = 3; i < 8; i++) wr32(map(0) + Map::kPortalList + 4 * i, 2);
    wr32(map(0) + Map::kPortalList + 4 * 8, 40);  // +0x020: the second words
    crossing_->calls.clear();
    capture();
    EXPECT_EQ(query(map(0), 3), 0u);
    EXPECT_EQ(crossing_->calls.size(), 7u);  // 8 read, one of them unloaded
    EXPECT_NE(captured().find("[PATH] region query: map lists 9 portals; 8 read"), std::string::npos);
}

}  // namespace
