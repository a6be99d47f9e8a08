// The cell-corner probe by the number of closed sides, the corner's segment
// and code by its jump tables (planted, one permuted), the out byte cleared
// by any code 3, and a cell past the grid taken as walled.
#include <gtest/gtest.h>

#include "guest/targeting/path_map_builder.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace path_map;

// Checks a guest routine that looks at the four side codes of one grid cell and returns how far a
// point's reach goes into a closed corner, along with a code and a byte written through pointers.
// probe() sets the byte of cell 1, fills both outputs with marker values, makes the call and
// collects the results. The faked distance function records the segment and point it was given in
// seg_ and answers with squared_, so a test picks the distance freely and can check the geometry
// separately.
class CornerProbe : public PathMapTest {
protected:
    void SetUp() override {
        PathMapTest::SetUp();
        // A planted zero of 0.125 makes the routine's "no contact" result distinct from a real 0.
        ImagePlanter().f32(0x0018AC58, 0.125f);
        ImagePlanter().words(0x0005BA8C, {0x0005B8C5, 0x0005B8CD, 0x0005B8D2, 0x0005B8D5});
        ImagePlanter().words(0x0005BA9C, {0x0005B9D3, 0x0005B9A4, 0x0005B9D3, 0x0005B9A4});
        map_ = heap(Map::kBytes);
        wr32(map_ + Map::kCellSize, 10);
        wr32(map_ + Map::kWidth, 2);
        wr32(map_ + Map::kHeight, 1);
        cells_ = heap(16);
        wr32(map_ + Map::kCells, cells_);
        out_ = heap(8);
        byte_ = heap(4);
        distance_ = std::make_unique<FakeFn>(0x0005AAF0, 0);
        // The fake receives three pointers in registers: the segment's ends in eax and ecx, the
        // point in esi. Its answer is a squared distance, so 9 means 3 units and a reach of 5
        // leaves 2.
        distance_->body([this](const FakeCall& c) {
            seg_ = {rdf(c.eax), rdf(c.eax + 4), rdf(c.ecx), rdf(c.ecx + 4), rdf(c.esi), rdf(c.esi + 4)};
            vavodo_fpush(squared_);
        });
    }
    struct Out {
        double st0;
        uint32_t eax, code, byte;
    };
    Out probe(uint8_t cell_byte, uint32_t address = 0x0005B890, uint32_t cell = 1) {
        wr8(cells_ + 1, cell_byte);
        // A code still at 0x99 afterwards shows that the routine did not write it.
        wr32(out_, 0x99);
        wr8(byte_, 0x77);
        GuestCallResult r = GuestCall(address).ecx(map_).args({cell, out_, bits(2), bits(3), bits(5), byte_})
                                .pops(24).result(Result::X87).run();
        return {r.st0, r.eax, rd32(out_), rd8(byte_)};
    }
    uint32_t map_ = 0, cells_ = 0, out_ = 0, byte_ = 0;
    double squared_ = 9;
    std::array<float, 6> seg_{};
    std::unique_ptr<FakeFn> distance_;
};

TEST_F(CornerProbe, ByTheNumberOfClosedSides) {
    // From the top bit pair down the sides are +y, +x, -y, -x. Three closed sides return the whole
    // reach, 5, and a code set by the open side: 1 for -x, 2 for +y. Two adjacent ones give 4 plus
    // the corner's index, while two facing ones count as no corner.
    const struct {
        const char* what;
        uint8_t cell_byte;
        double st0;
        uint32_t code, byte;
    } cases[] = {
        {"open", 0x00, 0.125, 0x99, 0},        {"one side", 0x40, 0.125, 0x99, 0},
        {"facing +y and -y", 0x44, 0.125, 0x99, 0}, {"four", 0x55, 0.125, 0x99, 1},
        {"three, -x open", 0x54, 5, 1, 1},     {"three, +y open, a 3", 0x1D, 5, 2, 0},
        {"corner +y +x", 0x50, 2, 4, 1},       {"corner +x -y", 0x14, 2, 5, 1},
        {"corner -y -x", 0x05, 2, 6, 1},       {"corner -x +y", 0x41, 2, 7, 1},
        {"corner with a 3", 0xC1, 2, 7, 0},
    };
    // Both entry addresses must give the same results for the whole table.
    for (uint32_t address : {0x0005B890u, 0x0005B889u})
        for (const auto& c : cases) {
            const Out o = probe(c.cell_byte, address);
            EXPECT_DOUBLE_EQ(o.st0, c.st0) << c.what;
            EXPECT_EQ(o.code, c.code) << c.what;
            EXPECT_EQ(o.byte, c.byte) << c.what;
            if (c.st0 == 5) {
                EXPECT_EQ(o.eax, c.code) << c.what;
            }
        }
}

TEST_F(CornerProbe, TheCornersSegmentsAndAFarPoint) {
    probe(0x50);  // corner 0: (c, 0) to (0, c)
    EXPECT_EQ(seg_, (std::array<float, 6>{10, 0, 0, 10, 2, 3}));
    probe(0x14);  // corner 1: (c, c) to (0, 0)
    EXPECT_EQ(seg_, (std::array<float, 6>{10, 10, 0, 0, 2, 3}));
    squared_ = 36;  // reach 5 - 6 below the zero
    EXPECT_DOUBLE_EQ(probe(0x14).st0, 0.125);
    squared_ = 23.765625;  // 5 - 4.875 = 0.125: not below
    EXPECT_DOUBLE_EQ(probe(0x14).st0, 0.125);
}

TEST_F(CornerProbe, TheSideTableChoosesTheBitPairs) {
    // Side s reads the bit pair the table names: here s 0 reads bits 1-0.
    ImagePlanter().words(0x0005BA8C, {0x0005B8D5, 0x0005B8C5, 0x0005B8CD, 0x0005B8D2});
    // With the fixture's table this byte would leave +y, side 0, open and give code 2, so a 3
    // proves that the planted order is followed.
    const Out o = probe(0x15);  // bits: +y 0, +x 1, -y 1, -x 1 -> codes[0]=1 [1]=0 [2]=1 [3]=1
    EXPECT_EQ(o.code, 3u);  // side 1 open: 3
}

TEST_F(CornerProbe, ACellPastTheGridIsWalled) {
    capture();
    // The grid is 2 x 1, so cell 2 is the first index past its end. The 0x00 goes to cell 1 and
    // plays no part.
    const Out o = probe(0x00, 0x0005B890, 2);
    EXPECT_NE(captured().find("[PATH] corner probe of cell 2 outside the grid: walled"), std::string::npos);
    EXPECT_DOUBLE_EQ(o.st0, 0.125);
    EXPECT_EQ(o.byte, 0u);
    EXPECT_EQ(o.code, 0x99u);
}

}  // namespace
