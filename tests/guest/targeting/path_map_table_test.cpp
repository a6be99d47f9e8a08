// The path-map table and its level data: the loader's records, padding,
// portals and their triangles, portal lists and links; the clear, the step,
// the lookups and the box and grid tests; the counts, lists and pool answers
// the level data cannot be trusted with.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "guest/targeting/path_map_builder.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace path_map;

// Loads level blocks made by PathMapBuilder through the guest loader and checks the path-map table
// word by word, then calls the clear, step, lookup and containment routines on loaded or
// hand-written maps. The faked pool fills blocks with 0xA5, so a field reading 0xA5A5A5A5 was
// never written. The level data is one packed stream of maps, portals, list counts, list entries,
// link counts and links, so a record that is cut or refused must still be stepped over, and
// several tests check what follows it. kTableEnd is the first word past the 32 map slots and
// serves as a sentinel.
constexpr uint32_t kTableEnd = kTable + 0x1108;

// Builds a map whose box fits its grid. The fractional cell size makes truncation to 24 visible,
// and cell i holds fill + i cut to a byte, so a wrong start address shows in the value read.
MapData grid_map(int32_t w, int32_t h, float x0, float y0, uint8_t fill = 0x41) {
    MapData m{24.75f, w, h, {x0, y0, -5}, {x0 + 24.75f * w, y0 + 24.75f * h, 50}, {}, {}};
    for (int32_t i = 0; i < w * h; i++) m.cells.push_back(static_cast<uint8_t>(fill + i));
    return m;
}

TEST_F(PathMapTest, LoaderFillsMapsPortalsListsAndLinks) {
    PathMapBuilder c;
    MapData m0 = grid_map(5, 3, 10, 20);  // 15 cells, 1 padding byte
    // Portal 1 is listed before portal 0, so the test can tell that file order is kept.
    m0.portal_list = {{1, 0x11}, {0, 0x22}};
    MapData m1{0.5f, 0, 0, {1, 2, 3}, {4, 5, 6}, {}, {{1, 0x33}}};  // cell size 0: 28 bytes
    MapData m2 = grid_map(4, 4, -100, -200, 0x80);                   // no padding
    c.map(m0).map(m1).map(m2);
    c.portal({{1, 2, 3}, {4, 5, 9}, {0, 1, 0}, 0, 2}).portal({{7, 8, 9}, {10, 11, 12}, {1, 0, 0}, 2, 1});
    c.link({0, 2, {1, 0xA1, 0xA2}}).link({0, 2, {0, 0xB1, 0xB2}}).link({2, 1, {5, 6, 7}});
    // Heads outside the used 3 x 3 keep their words.
    for (uint32_t r = 0; r < 32; r++)
        for (uint32_t k = 0; k < 32; k++) wr32(link_head(kTable, r, k), 0x5A5A5A5A);
    const uint32_t block = load(c);

    EXPECT_EQ(rd32(kTable + kMapCount), 3u);
    EXPECT_EQ(rd32(kTable + kPortalCount), 2u);
    const uint32_t a = map(0), z = map(1), q = map(2);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(rd32(a + Map::kCellSize), 24u);  // truncated
    EXPECT_EQ(rd32(a + Map::kWidth), 5u);
    EXPECT_EQ(rd32(a + Map::kHeight), 3u);
    EXPECT_EQ(rdf(a + Map::kMin), 10.0f);
    EXPECT_EQ(rdf(a + Map::kMax + 8), 50.0f);
    EXPECT_EQ(rd32(a + Map::kMin + 12), 0xA5A5A5A5u);  // fourth float not loaded
    // 4 bytes of map count and a nine-word header come before the cells. They are not copied: the
    // map points into the level block, so it can be used only as long as that block stays in
    // place.
    EXPECT_EQ(rd32(a + Map::kCells), block + 4 + 36);
    EXPECT_EQ(rd8(rd32(a + Map::kCells) + 14), 0x41 + 14);
    EXPECT_EQ(rd32(a + Map::kBestCost), 100000u);
    EXPECT_EQ(rd32(a + Map::kRoot), 0u);
    EXPECT_EQ(rd32(a + Map::kOccupantCount), 0u);
    EXPECT_EQ(rd8(a + Map::kSearchFlag), 0u);
    EXPECT_EQ(rd32(a + Map::kIndex), 0u);
    EXPECT_EQ(rd32(a + Map::kRouteCost), 0xA5A5A5A5u);  // not set
    // The 0.5 map has no grid: 28 bytes, width and height 32, cells unset.
    EXPECT_EQ(rd32(z + Map::kCellSize), 0u);
    EXPECT_EQ(rd32(z + Map::kWidth), 32u);
    EXPECT_EQ(rd32(z + Map::kHeight), 32u);
    EXPECT_EQ(rd32(z + Map::kCells), 0xA5A5A5A5u);
    EXPECT_EQ(rdf(z + Map::kMin + 4), 2.0f);
    EXPECT_EQ(rdf(z + Map::kMax + 8), 6.0f);
    EXPECT_EQ(rd32(z + Map::kIndex), 1u);
    // Map 2 after 1 padding byte and the 28-byte record.
    EXPECT_EQ(rd32(q + Map::kCells), block + 4 + 36 + 16 + 28 + 36);
    EXPECT_EQ(rd8(rd32(q + Map::kCells)), 0x80);
    EXPECT_EQ(rdf(q + Map::kMin + 4), -200.0f);

    // Portals: the eleven words, then the four triangles of both faces.
    const uint32_t p0 = rd32(kTable + kPortals), p1 = rd32(kTable + kPortals + 4);
    EXPECT_EQ(rdf(p1 + Portal::kA), 7.0f);
    EXPECT_EQ(rdf(p1 + Portal::kB + 8), 12.0f);
    EXPECT_EQ(rdf(p1 + Portal::kNormal), 1.0f);
    EXPECT_EQ(rd32(p1 + Portal::kNegativeMap), 2u);
    EXPECT_EQ(rd32(p1 + Portal::kPositiveMap), 1u);
    // A point takes 12 bytes in the level data but 16 in the portal, so the fourth word keeps the
    // pool's fill.
    EXPECT_EQ(rd32(p1 + 0x0C), 0xA5A5A5A5u);
    // Four triangles per portal, 0x50 bytes apart from 0x38: call 3 is portal 0's last, at 0x38 +
    // 3 * 0x50 = 0x128, and call 6 is portal 1's third, at 0xD8.
    ASSERT_EQ(triangles_->calls.size(), 8u);
    EXPECT_EQ(triangles_->calls[0].ecx, p0 + 0x38);
    EXPECT_EQ(triangles_->calls[3].ecx, p0 + 0x128);
    EXPECT_EQ(triangles_->calls[6].ecx, p1 + 0xD8);

    // Lists.
    EXPECT_EQ(rd32(a + Map::kPortalCount), 2u);
    EXPECT_EQ(rd32(a + Map::kPortalList + 4), 0u);
    EXPECT_EQ(rd32(a + Map::kPortalListWord), 0x11u);
    EXPECT_EQ(rd32(z + Map::kPortalCount), 1u);
    EXPECT_EQ(rd32(z + Map::kPortalListWord), 0x33u);
    EXPECT_EQ(rd32(q + Map::kPortalCount), 0u);

    // Links, in reverse file order; used heads with no link 0, others kept.
    const uint32_t first = rd32(link_head(kTable, 0, 2));
    ASSERT_NE(first, 0u);
    // Each link goes in at the front of its chain, so the one written second (0xB1) is the head,
    // and the first (0xA1) follows it and ends the chain with 0.
    EXPECT_EQ(rd32(first + 4), 0xB1u);
    const uint32_t second = rd32(first + Link::kNext);
    EXPECT_EQ(rd32(second + 4), 0xA1u);
    EXPECT_EQ(rd32(second + Link::kNext), 0u);
    EXPECT_EQ(rd32(rd32(link_head(kTable, 2, 1)) + 8), 7u);
    EXPECT_EQ(rd32(link_head(kTable, 1, 1)), 0u);
    EXPECT_EQ(rd32(link_head(kTable, 0, 3)), 0x5A5A5A5Au);
    EXPECT_EQ(rd32(link_head(kTable, 3, 0)), 0x5A5A5A5Au);
}

// The portal stores two opposite corners, A and B. The quad's other two corners take x and y from
// one and z from the other, which makes it vertical.
TEST_F(PathMapTest, PortalTrianglesAreBothFacesOfTheVerticalQuad) {
    const uint32_t portal = heap(Portal::kBytes);
    const float a[3] = {1.5f, 2.5f, -3}, bb[3] = {7, 8, 20};
    for (int i = 0; i < 3; i++) wrf(portal + 4 * i, a[i]), wrf(portal + 0x10 + 4 * i, bb[i]);
    std::vector<std::array<float, 4>> seen;
    // The arguments are addresses of points, so the coordinates are copied out during the call,
    // while the caller's storage still holds them.
    triangles_->body([&](const FakeCall& c) {
        for (int v = 0; v < 3; v++)
            seen.push_back({rdf(c.arg(v)), rdf(c.arg(v) + 4), rdf(c.arg(v) + 8), rdf(c.arg(v) + 12)});
    });
    GuestCall(0x0005C950).ecx(portal).pops(0).result(Result::None).run();
    // Corner 1 is B's x and y at A's z, and corner 3 is A's x and y at B's z; the fourth component
    // is 1.
    const std::array<float, 4> P[4] = {{1.5f, 2.5f, -3, 1}, {7, 8, -3, 1}, {7, 8, 20, 1}, {1.5f, 2.5f, 20, 1}};
    // Each half of the quad appears twice, the second time with its last two corners swapped,
    // which reverses the winding and gives the other face.
    const int order[4][3] = {{0, 1, 2}, {0, 2, 1}, {0, 2, 3}, {0, 3, 2}};
    ASSERT_EQ(seen.size(), 12u);
    for (int t = 0; t < 4; t++) {
        EXPECT_EQ(triangles_->calls[t].ecx, portal + Portal::kTriangles[t]);
        for (int v = 0; v < 3; v++) EXPECT_EQ(seen[3 * t + v], P[order[t][v]]) << t << " " << v;
    }
}

TEST_F(PathMapTest, ClearEmptiesSlotsCountAndPoolCountersOnly) {
    // Filling the whole table with a non-zero word separates what the clear empties from what it
    // leaves alone.
    for (uint32_t a = kTable; a < kTableEnd; a += 4) wr32(a, 0x77);
    wr32(kPathNodeCount, 9);
    wr32(kBranchNodeCount, 8);
    GuestCallResult r = GuestCall(0x0005CC20).ecx(kTable).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    for (uint32_t k = 0; k < 32; k++) EXPECT_EQ(slot(k), 0u) << k;
    EXPECT_EQ(rd32(kTable + kMapCount), 0u);
    EXPECT_EQ(rd32(kTable + kPortalCount), 0x77u);
    EXPECT_EQ(rd32(kTable + kPortals + 4 * 31), 0x77u);
    // The word just before the map slots must survive, or the clear has started one word early.
    EXPECT_EQ(rd32(kTable + kMapSlots - 4), 0x77u);
    EXPECT_EQ(rd32(kPathNodeCount), 0u);
    EXPECT_EQ(rd32(kBranchNodeCount), 0u);
}

TEST_F(PathMapTest, StepEmptiesTheOccupantsOfSlotsBelowTheCount) {
    uint32_t maps[4];
    for (uint32_t k = 0; k < 4; k++) {
        maps[k] = heap(Map::kBytes);
        wr32(maps[k] + Map::kOccupantCount, 5);
        wr32(kMapSlotBase + 4 * k, maps[k]);
    }
    wr32(kMapSlotBase + 4, 0);  // an empty slot inside
    // Count 3 covers slots 0 to 2. Slot 3 holds a valid map too, so it is the count and not an
    // empty slot that ends the walk.
    wr32(kTable + kMapCount, 3);
    GuestCall(0x0005CC40).ecx(kTable).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(maps[0] + Map::kOccupantCount), 0u);
    EXPECT_EQ(rd32(maps[2] + Map::kOccupantCount), 0u);
    EXPECT_EQ(rd32(maps[3] + Map::kOccupantCount), 5u);  // slot 3 = N
}

TEST_F(PathMapTest, MapByIndexAnswersTheSlotOrZero) {
    for (uint32_t k = 0; k < 32; k++) wr32(kMapSlotBase + 4 * k, 0x1000 + k);
    // An upper bound that is off by one would return this word for index 32.
    wr32(kTableEnd, 0xDEAD);  // past the last slot
    const struct {
        int32_t index;
        uint32_t map;
    } cases[] = {{0, 0x1000}, {31, 0x101F}, {32, 0}, {-1, 0}, {INT32_MIN, 0}};
    // The negative indices need a check of their own or an unsigned compare; a signed test against
    // 32 alone would let them read in front of the slots.
    for (const auto& c : cases) {
        GuestCallResult r =
            GuestCall(0x0005CC70).ecx(kTable).args({static_cast<uint32_t>(c.index)}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.map) << c.index;
    }
}

TEST_F(PathMapTest, GridTestAndBoxTest) {
    const uint32_t m = heap(Map::kBytes);
    // A null map answers no, and the answer is written to al alone: the upper 24 bits of eax stay
    // as they were.
    EXPECT_EQ(GuestCall(0x0005C940).ecx(0).eax(0xABCDEF01).pops(0).result(Result::Al).run().eax, 0xABCDEF00u);
    wr32(m + Map::kCellSize, 0);
    EXPECT_EQ(GuestCall(0x0005C940).ecx(m).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
    // The sign bit alone counts as a grid, so the word is compared with 0 as a whole; a signed
    // "greater than 0" would say no.
    wr32(m + Map::kCellSize, 0x80000000);  // any bit set
    EXPECT_EQ(GuestCall(0x0005C940).ecx(m).pops(0).result(Result::Al).run().eax & 0xFF, 1u);

    const float lo[3] = {-1.5f, 2, 3}, hi[3] = {4, 5.25f, 6};
    for (int i = 0; i < 3; i++) wrf(m + Map::kMin + 4 * i, lo[i]), wrf(m + Map::kMax + 4 * i, hi[i]);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The box includes its faces, so both of its corners are inside. A NaN in whichever coordinate
    // puts the point outside.
    const struct {
        float p[3];
        bool inside;
    } cases[] = {
        {{-1.5f, 2, 3}, true},   {{4, 5.25f, 6}, true},       {{0, 3, 4}, true},
        {{-1.6f, 3, 4}, false},  {{0, 5.26f, 4}, false},      {{0, 3, 6.01f}, false},
        {{nan, 3, 4}, false},    {{0, nan, 4}, false},        {{0, 3, nan}, false},
    };
    const uint32_t point = heap(16);
    for (const auto& c : cases) {
        for (int i = 0; i < 3; i++) wrf(point + 4 * i, c.p[i]);
        EXPECT_EQ(GuestCall(0x0005ADB0).ecx(m).args({point}).pops(4).result(Result::Al).run().eax & 0xFF,
                  c.inside ? 1u : 0u)
            << c.p[0] << " " << c.p[1] << " " << c.p[2];
    }
    EXPECT_EQ(GuestCall(0x0005ADB0).ecx(0).args({point}).pops(4).result(Result::Al).run().eax & 0xFF, 0u);
}

TEST_F(PathMapTest, WhichMapAnswersTheLowestHoldingIndex) {
    PathMapBuilder b;
    // Maps 1 and 2 overlap between 40 and 50 on both axes, so (45, 45) shows that the lower index
    // wins; (55, 55) lies in map 2 alone.
    b.map(MapData{0, 0, 0, {100, 100, 0}, {200, 200, 10}, {}, {}})
        .map(MapData{0, 0, 0, {0, 0, 0}, {50, 50, 10}, {}, {}})
        .map(MapData{0, 0, 0, {40, 40, 0}, {60, 60, 10}, {}, {}});
    load(b);
    const uint32_t point = heap(16);
    const struct {
        float x, y;
        int32_t index;
    } cases[] = {{45, 45, 1}, {55, 55, 2}, {150, 150, 0}, {300, 0, -1}};
    for (const auto& c : cases) {
        wrf(point, c.x), wrf(point + 4, c.y), wrf(point + 8, 5);
        EXPECT_EQ(GuestCall(0x0005CBD0).ecx(kTable).args({point}).pops(4).result(Result::Eax).run().eax,
                  static_cast<uint32_t>(c.index));
    }
    wr32(kMapSlotBase + 4, 0);  // an empty slot is passed over
    wrf(point, 45), wrf(point + 4, 45);
    // With slot 1 empty the search goes on to map 2, which also holds (45, 45).
    EXPECT_EQ(GuestCall(0x0005CBD0).ecx(kTable).args({point}).pops(4).result(Result::Eax).run().eax, 2u);
}

// Level data past the table's room: 32 maps and portals, 8 list entries.
TEST_F(PathMapTest, CountsPastTheRoomAreCutAndLogged) {
    const uint32_t sentinel = kTableEnd;
    wr32(sentinel, 0x5E5E5E5E);
    {
        PathMapBuilder b;
        // 33 records are really written, so the count is truthful and just one past the room.
        for (int i = 0; i < 33; i++) b.map(MapData{0, 0, 0, {0, 0, 0}, {1, 1, 1}, {}, {}});
        capture();
        load(b);
        EXPECT_NE(captured().find("[PATH] level data: 33 maps, 0 portals (32 each kept)"), std::string::npos);
        EXPECT_EQ(rd32(kTable + kMapCount), 32u);
        EXPECT_NE(slot(31), 0u);
        EXPECT_EQ(rd32(sentinel), 0x5E5E5E5Eu);
        // The 33rd map must not take a pool block, since no slot could hold it.
        EXPECT_EQ(pool_calls_, 32);
    }
    {
        PathMapBuilder b;
        for (int i = 0; i < 32; i++) b.map(MapData{0, 0, 0, {0, 0, 0}, {1, 1, 1}, {}, {}});
        // The counter runs on across loads, so it restarts here to count this load alone.
        pool_calls_ = 0;
        capture();
        load(b);
        // Exactly 32 maps fill the table and are no reason for a message.
        EXPECT_EQ(captured().find("[PATH]"), std::string::npos);
        EXPECT_EQ(rd32(kTable + kMapCount), 32u);
        EXPECT_EQ(pool_calls_, 32);
    }
}

TEST_F(PathMapTest, PortalCountsPastTheRoomAreCutAndLogged) {
    const uint32_t sentinel = kTableEnd;
    wr32(sentinel, 0x5E5E5E5E);
    // 33 is cut to 32, while -1 is taken as no portals and not as a huge unsigned count.
    for (int32_t m : {33, -1}) {
        PathMapBuilder b;
        b.map(MapData{0, 0, 0, {0, 0, 0}, {1, 1, 1}, {}, {}});
        for (int i = 0; i < 33; i++) b.portal({{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, 0, 0});
        b.portal_count(m);
        wr32(kTable + kPortals + 4 * 31, 0);
        triangles_->calls.clear();
        capture();
        load(b);
        const std::string log = captured();
        if (m > 0) {
            EXPECT_NE(log.find("[PATH] level data: 1 maps, 33 portals (32 each kept)"), std::string::npos);
        }
        EXPECT_EQ(rd32(kTable + kPortalCount), m < 0 ? 0u : 32u);
        EXPECT_EQ(triangles_->calls.size(), m < 0 ? 0u : 4u * 32);
        EXPECT_EQ(rd32(sentinel), 0x5E5E5E5Eu);
        EXPECT_EQ(rd32(kTable + kLinkHeads), m < 0 ? 0u : rd32(kTable + kLinkHeads));
    }
}

TEST_F(PathMapTest, PortalListsKeepEightEntries) {
    // 8 entries just fit, 9 lose their last one, and 40 is a count at which the loader gives up on
    // the rest of the data.
    for (int32_t count : {8, 9, 40}) {
        PathMapBuilder b;
        MapData first{0, 0, 0, {0, 0, 0}, {1, 1, 1}, {}, {}};
        // For 40 just nine entries are written, so it is the count, set separately below, that is
        // wrong.
        for (int32_t i = 0; i < (count > 32 ? 9 : count); i++)
            first.portal_list.push_back({static_cast<uint32_t>(i % 9), 200u + i});
        MapData second{0, 0, 0, {0, 0, 0}, {1, 1, 1}, {}, {{7, 8}}};
        b.map(first).map(second).list_count(0, count).link({1, 0, {3, 4, 5}});
        // Nine portals let entries 0 to 8 name loaded ones, so none is dropped for a missing
        // portal and the limit of eight is tested alone.
        for (int i = 0; i < 9; i++) b.portal({{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, 0, 1});
        capture();
        load(b);
        const std::string log = captured();
        const uint32_t a = map(0), z = map(1);
        EXPECT_EQ(rd32(a + Map::kPortalCount), 8u) << count;
        EXPECT_EQ(rd32(a + Map::kPortalList + 28), 7u);
        // The eighth entry sits at 4 * 7 = 28 in both arrays: portal 7 with its word 200 + 7 =
        // 207.
        EXPECT_EQ(rd32(a + Map::kPortalListWord + 28), 207u);
        EXPECT_EQ(rd32(a + Map::kIndex), 0u);  // the word after the lists
        if (count != 40) {  // logged once a run
            EXPECT_EQ(log.find("[PATH] level data: map 0 lists 9 portals (8 kept)") != std::string::npos, count == 9);
        }
        // Map 1's list and link come after map 0's entries in the stream, so reading them
        // correctly shows that the ninth entry was stepped over and not left to be taken for the
        // next record.
        if (count <= 32) {
            EXPECT_EQ(rd32(z + Map::kPortalList), 7u) << count;
            ASSERT_NE(rd32(link_head(kTable, 1, 0)), 0u);
            EXPECT_EQ(rd32(rd32(link_head(kTable, 1, 0)) + 8), 5u);
        } else {
            EXPECT_EQ(rd32(z + Map::kPortalCount), 0xA5A5A5A5u);  // the load ended
        }
    }
}

TEST_F(PathMapTest, ListEntriesNamingNoLoadedPortalAreLeftOut) {
    PathMapBuilder b;
    // Two portals are loaded, so 2 is the first index past them and 0xFFFFFFFF is -1 when signed.
    // Portal 0 is listed after both bad entries to show that the kept ones close up.
    MapData m{0, 0, 0, {0, 0, 0}, {1, 1, 1}, {}, {{1, 11}, {2, 12}, {0xFFFFFFFF, 13}, {0, 14}}};
    b.map(m).portal({{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, 0, 0}).portal({{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, 0, 0});
    capture();
    load(b);
    EXPECT_NE(captured().find("[PATH] level data: map 0 lists portal 2, which was not loaded; left out"),
              std::string::npos);
    const uint32_t a = map(0);
    EXPECT_EQ(rd32(a + Map::kPortalCount), 2u);  // portal 1 (the last) and 0 kept
    EXPECT_EQ(rd32(a + Map::kPortalList), 1u);
    EXPECT_EQ(rd32(a + Map::kPortalList + 4), 0u);
    // The word 14 moves to place 1 along with its portal; the two arrays must stay in step.
    EXPECT_EQ(rd32(a + Map::kPortalListWord + 4), 14u);
}

TEST_F(PathMapTest, APoolWithoutABlockSkipsThatRecord) {
    PathMapBuilder b;
    MapData m0 = grid_map(2, 2, 0, 0);
    m0.portal_list = {{0, 1}};
    b.map(m0).map(grid_map(3, 1, 5, 5)).portal({{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, 0, 1});
    b.link({0, 1, {1, 2, 3}}).link({0, 1, {4, 5, 6}});
    // Pool calls: map 0, map 1, portal, link, link.
    for (int fail : {1, 3, 4}) {
        // A refusal is counted in pool calls from 1, so the counter restarts for each load.
        pool_calls_ = 0;
        fail_allocation(fail);
        triangles_->calls.clear();
        capture();
        const uint32_t block = load(b);
        const char* kind = fail == 1 ? "map" : fail == 3 ? "portal" : "link";
        EXPECT_NE(captured().find(std::string("[PATH] level data: the pool has no block for a ") + kind), std::string::npos)
            << fail;
        EXPECT_EQ(slot(0) == 0, fail == 1);
        // A refused portal leaves its slot 0, and the triangle builder is not called for it, as
        // there is no block to build in.
        EXPECT_EQ(rd32(kTable + kPortals) == 0, fail == 3);
        EXPECT_EQ(triangles_->calls.size(), fail == 3 ? 0u : 4u);
        // Map 1 read from its place whatever happened to map 0.
        EXPECT_EQ(rd32(slot(1) + Map::kCells), block + 4 + 40 + 36);
        // The count stays 2 even with map 0 missing, so code that walks the slots below the count
        // must expect a 0 among them.
        EXPECT_EQ(rd32(kTable + kMapCount), 2u);
        const uint32_t head = rd32(link_head(kTable, 0, 1));
        ASSERT_NE(head, 0u);
        // The second link, {4, 5, 6}, heads the chain in each run. Refusing the first link leaves
        // the second without a next instead of breaking the chain.
        EXPECT_EQ(rd32(head + 4), fail == 4 ? 5u : 5u);
        EXPECT_EQ(rd32(head + Link::kNext) == 0, fail == 4);
        // The lookup by index hands the hole on as 0, the same answer as for an index out of
        // range, so its callers have to test for it.
        GuestCallResult r = GuestCall(0x0005CC70).ecx(kTable).args({0}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, slot(0));
    }
}

TEST_F(PathMapTest, LoopEntriesOfTheTableAreUnreached) {
    // The first two addresses lie between the entries of the step (0x0005CC40) and the lookup by
    // index (0x0005CC70), and the third lies past the triangle builder's entry (0x0005C950). The
    // tests above call these routines at their entries.
    expect_unreached({0x0005CC50, 0x0005CC60, 0x0005C9D8});
}

}  // namespace
