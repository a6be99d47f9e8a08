// The AC coefficient reader: plane counts, the magnitude and last passes,
// the node list's order and splits, the tree-to-block mapping and a worst
// case stream.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "guest/film/tree_walk.h"
#include "picture_test.h"
#include "tree_layout.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

class CoefficientReader : public PictureTest {
protected:
    uint32_t block = 0;
    // Reads one block over `w`; entry 0 holds 0x1234, the rest 0x5555.
    uint32_t read(const BitWriter& w, uint32_t extra = 2) {
        block = heap(128);
        wr16(block, 0x1234);
        for (uint32_t k = 1; k < 64; k++) wr16(block + 2 * k, 0x5555);
        const uint32_t r = reader_at(stream(w, extra));
        const GuestCallResult res = GuestCall(0x0014A780).args({block, r}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(res.eax, block);
        EXPECT_EQ(rd16(block), 0x1234u);
        return r;
    }
    // The block compared with the values at tree positions (others 0).
    void expect_positions(const std::map<uint32_t, int16_t>& at) const {
        for (uint32_t p = 1; p < 64; p++) {
            const auto it = at.find(p);
            EXPECT_EQ(static_cast<int16_t>(rd16(block + 2 * block_entry_of(p))), it == at.end() ? 0 : it->second)
                << "position " << p;
        }
    }
    static void bits(BitWriter& w, std::initializer_list<uint32_t> list) {
        for (uint32_t b : list) w.put(b, 1);
    }
};

TEST_F(CoefficientReader, NoPlanesGivesZerosAfterFourBits) {
    BitWriter w;
    w.put(0, 4);
    w.put(0xFFF, 12);
    const uint32_t r = read(w);
    EXPECT_EQ(bits_taken(r), 4u);
    expect_positions({});
}

TEST_F(CoefficientReader, OnePlaneRunsOnlyTheLastPassInTheFirstOrder) {
    BitWriter w;
    w.put(1, 4);
    bits(w, {0, 0, 0});  // groups 4, 24, 44
    bits(w, {1, 1});     // position 1: significant, negative
    bits(w, {0});        // position 2
    bits(w, {1, 0});     // position 3: significant, positive
    const uint32_t r = read(w);
    EXPECT_EQ(bits_taken(r), w.bit_count());
    expect_positions({{1, -1}, {3, 1}});
}

TEST_F(CoefficientReader, ThreePlanesGiveTheWholeMagnitudeAtOnce) {
    BitWriter w;
    w.put(3, 4);
    bits(w, {0, 0, 0, 1});  // pass W 4: position 1 significant
    w.put(3, 2);
    bits(w, {1, 0, 0});     // R 3, negative: -7; positions 2 and 3 not
    bits(w, {0, 0, 0, 1});  // pass W 2: position 1 emptied, position 2
    w.put(1, 1);
    bits(w, {0, 0});        // R 1, positive: 3; position 3 not
    bits(w, {0, 0, 0, 1, 1});  // last pass: position 3, magnitude 1, negative
    const uint32_t r = read(w);
    EXPECT_EQ(bits_taken(r), w.bit_count());
    expect_positions({{1, -7}, {2, 3}, {3, -1}});
}

// A group node splits, codes its square (bit 1 inserts, bit 0 is
// significant) and is tested again at once as descendants at p + 4; the
// inserted coefficients come first in the next pass, last inserted first,
// and appended squares are visited in the same pass.
TEST_F(CoefficientReader, SplitsAndTheOrderOfInsertedAndAppendedNodes) {
    BitWriter w;
    w.put(2, 4);
    // Pass W 2, N 1.
    bits(w, {1});                       // group 4
    bits(w, {1, 0, 0, 0, 1, 0, 1, 1});  // square 4: insert 4; 5 = +2; insert 6; 7 = -3
    bits(w, {0});                       // descendants 8, again at once
    bits(w, {0, 0, 0, 0, 0});           // groups 24, 44; positions 1, 2, 3
    // Last pass: 6 then 4 (last inserted first).
    bits(w, {1, 0, 1, 1});          // 6 = +1, 4 = -1
    bits(w, {1, 1});                // descendants 8 -> square 8 (12, 16, 20 appended), again: coded
    bits(w, {0, 0, 1, 1, 1});       // 8 = +1; insert 9, 10, 11 (not visited this pass)
    bits(w, {0, 0, 0, 0, 0});       // groups 24, 44; positions 1, 2, 3
    bits(w, {1, 0, 1, 1, 1, 1});    // appended square 12: 12 = -1, insert 13, 14, 15
    bits(w, {0, 0});                // squares 16 and 20
    const uint32_t r = read(w, 0);
    EXPECT_EQ(bits_taken(r), w.bit_count());
    expect_positions({{4, -1}, {5, 2}, {6, 1}, {7, -3}, {8, 1}, {12, -1}});
}

TEST_F(CoefficientReader, EveryBitOneEndsWithinItsBoundsAndMapsEveryPosition) {
    BitWriter w;
    for (uint32_t k = 0; k < 64; k++) w.put(0xFFFFFFFF, 32);
    read(w);
    // Positions 1 to 3 turn significant in the first pass (W 2^14, R all
    // ones); every other position is inserted in the first pass and turns
    // significant in the second (W 2^13).
    std::map<uint32_t, int16_t> at;
    for (uint32_t p = 1; p < 64; p++) at[p] = p < 4 ? -32767 : -16383;
    expect_positions(at);
}

TEST_F(CoefficientReader, BlockEntriesFollowTheGroupGrid) {
    for (uint32_t p = 0; p < 64; p++) EXPECT_EQ(tree_block_index(p), block_entry_of(p)) << p;
}

}  // namespace
