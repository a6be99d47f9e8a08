// The picture bit reader, one code tree in its three forms, the merge step
// and the colour trees.
#include <gtest/gtest.h>

#include <string>

#include "picture_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

// Plants the cache and bit count by hand, so a case can begin with any number of bits left instead
// of having to read its way there.
class PictureBits : public PictureTest {
protected:
    // The cache and count are overwritten after reader_at has set up the record. Its pointer to
    // the next word still names data, so word is what the first refill takes.
    uint32_t reader_with(uint32_t cache, uint32_t count, uint32_t word) {
        const uint32_t data = heap(16);
        wr32(data, word);
        const uint32_t r = reader_at(data);
        wr32(r + bit_reader::kCache, cache);
        wr32(r + bit_reader::kCount, count);
        return r;
    }
};

TEST_F(PictureBits, ReadsFieldsFromTheCacheAndTakesWholeWords) {
    struct Case {
        uint32_t cache, count, word, n;
        uint32_t value, cache_after, count_after, words_taken;
    };
    const Case cases[] = {
        {0xABCD, 16, 0xFFFFFFFF, 5, 0x0D, 0xABCD >> 5, 11, 0},      // full cache
        {0x2BCD, 15, 0xFFFFFFFF, 15, 0x2BCD, 0, 0, 0},              // exactly the cache
        {0x5, 3, 0x12345678, 8, 0xC5, 0x12345678u >> 5, 27, 1},      // short: next word taken
        {0, 0, 0x80000001, 1, 1, 0x40000000, 31, 1},                 // one bit of an empty cache
        {0x7FFF, 14, 0xFFFFFFFF, 15, 0x7FFF, 0xFFFFFFFFu >> 1, 31, 1},
    };
    // The third case has three bits left, 101, and asks for eight. The low five bits of
    // 0x12345678, 11000, go above them and give 11000101, which is 0xC5; 32 - 5 = 27 bits of the
    // new word stay cached.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cache << " " << c.count << " " << c.n);
        const uint32_t r = reader_with(c.cache, c.count, c.word);
        const uint32_t start = rd32(r);
        FilmBits in(r);
        EXPECT_EQ(in.bits(c.n), c.value);
        // The checks below read the guest record, so the reader's state has to be written back
        // first.
        in.store();
        EXPECT_EQ(rd32(r + bit_reader::kCache), c.cache_after);
        EXPECT_EQ(rd32(r + bit_reader::kCount), c.count_after);
        EXPECT_EQ(rd32(r + bit_reader::kNext), start + 4 * c.words_taken);
        EXPECT_EQ(rd32(r + bit_reader::kStart), start);
    }
}

TEST_F(PictureBits, SymbolsLookAtTheNextWordAndTakeItOnlyWhenTheCodeIsLonger) {
    // Entry k is the symbol of the k-th code: 0 gives 9, 10 gives 4, 110 gives 12 and 111 gives 1.
    // Codes are read from the cache's lowest bit up, so a cache of 0b01 holds the code 10.
    const std::vector<uint8_t> order = {9, 4, 12, 1};
    const uint32_t holder = heap(32);
    for (uint32_t k = 0; k < 4; k++) wr8(holder + k, order[k]);
    // A three-bit lookup needs one bit more than the two cached in the first two cases, so it must
    // look into the next word before it knows how long the code is.
    wr32(holder + code_tree::kWidth, 3);
    wr32(holder + code_tree::kTable, tables[1]);
    struct Case {
        uint32_t cache, count, word;
        uint32_t symbol, cache_after, count_after, words_taken;
    };
    // In the second case the two cached ones and the low 0 of 0xFFFFFFFE form 110. One bit of the
    // new word is used, which leaves 0x7FFFFFFF and a count of 31.
    const Case cases[] = {
        {0b01, 2, 0x00000001, 4, 0, 0, 0},                    // code 10 fits in the 2 bits left
        {0b11, 2, 0xFFFFFFFE, 12, 0x7FFFFFFF, 31, 1},          // code 110 does not: word taken
        {0b0110, 4, 0xFFFFFFFF, 9, 0b011, 3, 0},              // a full cache: code 0
        {0b111, 3, 0, 1, 0, 0, 0},                            // code 111 exactly the cache
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cache << " " << c.count);
        const uint32_t r = reader_with(c.cache, c.count, c.word);
        const uint32_t start = rd32(r);
        FilmBits in(r);
        EXPECT_EQ(in.symbol(FilmTree::at(holder)), c.symbol);
        in.store();
        EXPECT_EQ(rd32(r + bit_reader::kCache), c.cache_after);
        EXPECT_EQ(rd32(r + bit_reader::kCount), c.count_after);
        EXPECT_EQ(rd32(r + bit_reader::kNext), start + 4 * c.words_taken);
    }
}

TEST_F(PictureBits, WordsOutsideTheDataBoundReadAsZero) {
    const uint32_t data = heap(16);
    wr32(data, 0xFFFFFFFF);
    wr32(data + 4, 0xFFFFFFFF);
    const uint32_t r = reader_at(data);
    // Only the first word is inside the bound although the second holds ones too, so a zero bit
    // can come only from the bound and not from memory.
    set_picture_data_bound(data, data + 4);
    testing::internal::CaptureStderr();
    FilmBits in(r);
    EXPECT_EQ(in.bits(15), 0x7FFFu);
    EXPECT_EQ(in.bits(15), 0x7FFFu);
    EXPECT_EQ(in.bits(4), 0x3u);  // two bits of the last word, two zeros past it
    EXPECT_EQ(in.bits(15), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[FILM] picture data read past the frame"), std::string::npos);
    // Below the first word too.
    set_picture_data_bound(data + 4, data + 8);
    EXPECT_EQ(picture_word(data), 0u);
    EXPECT_EQ(picture_word(data + 4), 0xFFFFFFFFu);
    // A word that only starts inside the bound.
    set_picture_data_bound(data, data + 6);
    // The word would need the bytes up to data + 8 and the bound ends at data + 6. The whole word
    // then reads as 0, not just its last two bytes.
    EXPECT_EQ(picture_word(data + 4), 0u);
    // The pair 0, 0 lifts the bound, so the same word shows its real value again.
    set_picture_data_bound(0, 0);
    EXPECT_EQ(picture_word(data + 4), 0xFFFFFFFFu);
}

class PictureTree : public PictureTest {
protected:
    uint32_t table = 0, width = 0, order = 0;
    // Runs the tree reader into fresh outputs, so a case in a loop can't pass on what an earlier
    // one left. The reader record is handed back for the caller to count the bits taken.
    uint32_t read(uint32_t r) {
        table = heap(4);
        width = heap(4);
        order = heap(32);
        // The order has 16 entries; the filler behind them shows a write past the end, which the
        // tests check at byte 16.
        for (uint32_t k = 0; k < 32; k++) wr8(order + k, 0xEE);
        GuestCall(0x00143A00).args({r, table, width, order}).pops(0).run();
        return r;
    }
};

TEST_F(PictureTree, TreeNumberZeroIsTheIdentityOrderAfterFourBits) {
    ImagePlanter().u8(kFilmTreeWidths, 9);  // the width table's value, whatever it is
    BitWriter w;
    w.put(0, 4);
    // These bits belong to no tree. They are not zero, so reading on after the tree number would
    // show in the bit count or the order.
    w.put(0x5A5, 12);
    const uint32_t r = read(reader_at(stream(w)));
    EXPECT_EQ(bits_taken(r), 4u);
    EXPECT_EQ(rd32(table), tables[0]);
    EXPECT_EQ(rd32(width), 9u);
    EXPECT_EQ(bytes(order, 16), identity_order());
    EXPECT_EQ(rd8(order + 16), 0xEE);
}

TEST_F(PictureTree, ListFormsAppendTheValuesNotNamed) {
    struct Case {
        uint32_t t;
        std::vector<uint8_t> list, order;
    };
    const Case cases[] = {
        {1, {7, 3, 15, 0, 9, 2, 11, 4}, {7, 3, 15, 0, 9, 2, 11, 4, 1, 5, 6, 8, 10, 12, 13, 14}},
        {2, {5}, {5, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        // A value named twice: the order still ends at 16 entries.
        {15, {6, 6, 1, 2, 3, 4, 5, 7}, {6, 6, 1, 2, 3, 4, 5, 7, 0, 8, 9, 10, 11, 12, 13, 14}},
    };
    // Each form costs eight header bits and four per listed value: 40 bits for the first case, 12
    // for the second. In the third, eight listed entries hold only seven different values, so nine
    // are left to append; 8 + 9 is 17, and the last one, 15, is cut off.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        BitWriter w;
        w.list_tree(c.t, c.list);
        w.put(0x3FF, 10);
        const uint32_t r = read(reader_at(stream(w)));
        EXPECT_EQ(bits_taken(r), 8u + 4 * static_cast<uint32_t>(c.list.size()));
        EXPECT_EQ(rd32(table), tables[c.t]);
        EXPECT_EQ(rd32(width), trees[c.t].width);
        EXPECT_EQ(bytes(order, 16), c.order);
        EXPECT_EQ(rd8(order + 16), 0xEE);
    }
}

TEST_F(PictureTree, MergeFormsReadOneBitPerChoice) {
    struct Case {
        uint32_t d;
        std::vector<uint8_t> order;
        uint32_t merge_bits;
    };
    // With d levels after the first, runs of 1, 2, 4 and 8 are merged in turn. Merging two runs of
    // n takes n bits when one run goes first as a whole and at most 2n - 1 when they alternate. In
    // the last case 2, 0, 3, 1 takes three bits and the other three merges of that level take two
    // each: 8 + 3 + 6 = 17.
    const Case cases[] = {
        {0, {1, 0, 2, 3, 5, 4, 7, 6, 8, 9, 11, 10, 12, 13, 15, 14}, 8},
        // Every level: a full reversal takes the shortest merges (each run empties early).
        {3, {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 8 + 4 * 2 + 2 * 4 + 8},
        // Interleaving at every level takes the most bits: 8 + 4 × 3 + 2 × 7 + 15.
        {3, {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}, 8 + 12 + 14 + 15},
        {1, {2, 0, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, 8 + 4 * 3 - 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        BitWriter w;
        w.merge_tree(1, c.d, c.order);
        // Checks the stream the test itself wrote, seven header bits and the choices, before the
        // reader is judged by it.
        ASSERT_EQ(w.bit_count(), 7 + c.merge_bits);
        w.put(0x7FFF, 15);
        const uint32_t r = read(reader_at(stream(w)));
        EXPECT_EQ(bits_taken(r), 7 + c.merge_bits);
        EXPECT_EQ(rd32(table), tables[1]);
        EXPECT_EQ(bytes(order, 16), c.order);
        EXPECT_EQ(rd8(order + 16), 0xEE);
    }
}

TEST_F(PictureTree, MergeLevelsGoThroughTheMergeStepOnScratchOrders) {
    // The fake stands in for the merge step, which takes the two runs and their length on the
    // stack and the output in ecx.
    FakeFn merge(0x00143960, 0);
    merge.args(3);
    std::vector<uint32_t> lengths;
    merge.body([&](const FakeCall& c) {
        lengths.push_back(c.arg(2));
        EXPECT_EQ(c.ra, 0x00143A01u);
        // The second run starts right behind the first, so both come from one order of the level
        // below.
        EXPECT_EQ(c.arg(1), c.arg(0) + c.arg(2));
        // Copying both runs unchanged amounts to taking the first run whole, which keeps the
        // identity order without reading a bit.
        for (uint32_t k = 0; k < 2 * c.arg(2); k++) wr8(c.ecx + k, rd8(c.arg(0) + k));
    });
    BitWriter w;
    w.merge_tree(3, 2, identity_order());
    const uint32_t r = read(reader_at(stream(w)));
    // The first level, runs of one, does not use the merge step. With d 2, four merges of length 2
    // and two of length 4 follow.
    EXPECT_EQ(lengths, (std::vector<uint32_t>{2, 2, 2, 2, 4, 4}));
    // The last merge writes the upper half of the caller's order itself, so the final level does
    // not end in a scratch order.
    EXPECT_EQ(merge.calls.back().ecx, order + 8);
    EXPECT_EQ(bits_taken(r), 7u + 8);  // the fake reads nothing
    EXPECT_EQ(bytes(order, 16), identity_order());
}

TEST_F(PictureTree, MergeStepTakesFromBothRunsThenTheRest) {
    const uint32_t a = heap(16), b = heap(16), out = heap(16);
    for (uint32_t k = 0; k < 4; k++) {
        wr8(a + k, 10 + k);
        wr8(b + k, 20 + k);
    }
    BitWriter w;
    w.put(0b11101, 5);  // B, A, B, B, B: B empties with A's 11, 12, 13 left
    // Once the second run is empty the rest of the first needs no choices, so these bits must stay
    // unread.
    w.put(0x3F, 6);
    const uint32_t r = reader_at(stream(w));
    GuestCall(0x00143960).eax(r).ecx(out).args({a, b, 4}).pops(0).run();
    EXPECT_EQ(bytes(out, 8), (std::vector<uint8_t>{20, 10, 21, 22, 23, 11, 12, 13}));
    EXPECT_EQ(bits_taken(r), 5u);
}

TEST_F(PictureTree, ColourTreesFillTheirOffsetsThenTheBundlesTree) {
    BitWriter w;
    // The tree number runs from 3 up to 15 and wraps to 1 at i 13. It is never 0, which has no
    // list, and the single listed value i makes the first entry of each order tell the trees
    // apart.
    for (uint32_t i = 0; i < 16; i++) w.list_tree(1 + (i + 2) % 15, {static_cast<uint8_t>(i)});
    w.merge_tree(2, 0, {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14});
    const uint32_t r = reader_at(stream(w));
    const uint32_t colours = heap(bundle::kBytes), trees_at = heap(colour_trees::kBytes);
    // Starts at a value other than 0, so the check at the end shows that the call resets it.
    wr32(trees_at + colour_trees::kLastHigh, 9);
    GuestCall(0x00143DC0).args({colours, r, trees_at}).pops(0).run();
    for (uint32_t i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        const uint32_t t = 1 + (i + 2) % 15;
        EXPECT_EQ(rd8(trees_at + 16 * i), i);
        EXPECT_EQ(rd32(trees_at + colour_trees::kWidths + 4 * i), trees[t].width);
        EXPECT_EQ(rd32(trees_at + colour_trees::kTables + 4 * i), tables[t]);
    }
    EXPECT_EQ(rd8(colours + bundle::kTree), 1u);
    EXPECT_EQ(rd8(colours + bundle::kTree + 15), 14u);
    EXPECT_EQ(rd32(colours + bundle::kTreeWidth), 1u);
    EXPECT_EQ(rd32(colours + bundle::kTreeTable), tables[2]);
    EXPECT_EQ(rd32(trees_at + colour_trees::kLastHigh), 0u);
    // Sixteen lists of 12 bits and one merge tree of 7 + 8 make 207 bits, all of them used.
    EXPECT_EQ(bits_taken(r), w.bit_count());
}

}  // namespace
