// The plane decoder's bundle readers: the refill opening and the closed
// state, then each reader's value forms, over buffers of exactly the
// bundle's capacity followed by guard bytes.
#include <gtest/gtest.h>

#include <vector>

#include "picture_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace film;

// Fills the whole buffer as well as the bytes after it, so a reader that should write nothing can
// be checked at the first byte too.
constexpr uint8_t kGuard = 0xC3;

// Builds a bundle and a bit stream for one reader call, then compares the values, the read and end
// pointers and the number of bits taken. The bit count matters as much as the values: a reader
// that takes one bit too many would throw off whatever follows it in the stream.
class BundleReaders : public PictureTest {
protected:
    // Both describe the bundle made last. make_bundle() overwrites them, so the expect_ helpers
    // must run before another bundle is made.
    uint32_t buffer = 0, capacity_bytes = 0;

    void SetUp() override {
        PictureTest::SetUp();
        // Odd runs for the kind codes 12 to 15 (bytes 0x0018A848..4B).
        ImagePlanter().u8(kFilmKindRuns + 12, 3).u8(kFilmKindRuns + 13, 5).u8(kFilmKindRuns + 14, 9).u8(
            kFilmKindRuns + 15, 2);
    }
    // A bundle with tree number t's table, a symbol order and a buffer of
    // 2^count_bits - 1 values of `unit` bytes, then guard bytes.
    uint32_t make_bundle(uint32_t count_bits, uint32_t t, const std::vector<uint8_t>& order, uint32_t unit = 1) {
        const uint32_t b = heap(bundle::kBytes);
        wr32(b + bundle::kCountBits, count_bits);
        for (uint32_t k = 0; k < order.size(); k++) wr8(b + bundle::kTree + k, order[k]);
        wr32(b + bundle::kTreeWidth, trees[t].width);
        wr32(b + bundle::kTreeTable, tables[t]);
        // The largest count the field can carry: 3 bits allow 7 values, 4 bits allow 15, which is
        // 30 bytes at two bytes a value. The read and end pointers are not set here; a test that
        // needs particular ones writes them after this call.
        capacity_bytes = unit * ((1u << count_bits) - 1);
        buffer = heap(capacity_bytes + 16);
        for (uint32_t k = 0; k < capacity_bytes + 16; k++) wr8(buffer + k, kGuard);
        wr32(b + bundle::kBuffer, buffer);
        return b;
    }
    void expect_guard() const {
        for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(rd8(buffer + capacity_bytes + k), kGuard) << k;
    }
    // For one-byte values only, since the end is taken as the buffer plus the number of values.
    // After a refill the read pointer must be back at the start of the buffer.
    void expect_filled(uint32_t b, const std::vector<uint8_t>& values) const {
        EXPECT_EQ(rd32(b + bundle::kRead), buffer);
        EXPECT_EQ(rd32(b + bundle::kEnd), buffer + values.size());
        EXPECT_EQ(bytes(buffer, static_cast<uint32_t>(values.size())), values);
        expect_guard();
    }
};

// Codes 12 and 14 are runs, of 3 and 9 with the planted lengths; 3 and 7 are plain kinds.
const std::vector<uint8_t> kKindOrder = {3, 12, 7, 14};  // the irregular tree's four codes

TEST_F(BundleReaders, KindsInLiteralModeSymbolsAndRuns) {
    struct Case {
        const char* name;
        uint32_t count_bits;
        std::vector<uint32_t> symbols;  // after count and mode 0
        int literal;                    // >= 0: literal mode with this value
        uint32_t count;
        std::vector<uint8_t> values;
    };
    // A run repeats the last value, or 0 when there is none yet, and stops at the count. In the
    // fourth case code 14 asks for 9 with room for 5; in the last, the second 12 finds five values
    // in place and adds two. Literal 15 is stored as it is, although 15 in symbol mode would be a
    // run.
    const Case cases[] = {
        {"literal", 3, {}, 9, 7, {9, 9, 9, 9, 9, 9, 9}},
        {"literal of one", 3, {}, 15, 1, {15}},
        {"run at the start repeats 0", 4, {14, 3, 7, 7}, -1, 12, {0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 7, 7}},
        {"run cut at the count", 3, {3, 7, 14}, -1, 7, {3, 7, 7, 7, 7, 7, 7}},
        {"run of 3 exactly to the count", 3, {7, 12, 3, 12}, -1, 7, {7, 7, 7, 7, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t b = make_bundle(c.count_bits, 1, kKindOrder);
        BitWriter w;
        w.put(c.count, c.count_bits);
        if (c.literal >= 0) {
            w.put(1, 1);
            w.put(static_cast<uint32_t>(c.literal), 4);
        } else {
            w.put(0, 1);
            for (uint32_t s : c.symbols) w.symbol(trees[1], kKindOrder, s);
        }
        const uint32_t r = reader_at(stream(w));
        GuestCall(0x00143E30).args({b, r}).pops(0).run();
        expect_filled(b, c.values);
        // A run that is cut short must still leave the stream right after its own symbol.
        EXPECT_EQ(bits_taken(r), w.bit_count());
    }
}

// Every reader: values still held read nothing; a count of 0 closes the
// bundle so that it never refills again.
TEST_F(BundleReaders, HeldValuesReadNothingAndCountZeroCloses) {
    const uint32_t colour_trees_at = heap(colour_trees::kBytes);
    struct Reader {
        uint32_t address, unit;
        bool colours, edi;
    };
    // The flags describe the calling form: colours adds the colour trees as a third argument, edi
    // passes the bundle in that register and leaves the stream as the only stack argument.
    const Reader readers[] = {{0x00143E30, 1, false, false}, {0x00144090, 1, true, false},
                              {0x00144370, 1, true, false}, {0x00144810, 1, false, true},
                              {0x00144A10, 1, false, false}, {0x00144C80, 2, false, false},
                              {0x00144620, 1, false, false}};
    for (const Reader& rd : readers) {
        SCOPED_TRACE(rd.address);
        const uint32_t b = make_bundle(5, 0, identity_order(), rd.unit);
        wr32(b + bundle::kValueBits, 11);
        BitWriter w;
        // The count 0 is followed by ones, so a closed bundle that refilled again would read count
        // 31 and move the bit position past 5.
        w.put(0, 5);
        w.put(0x7FFF, 15);
        const uint32_t r = reader_at(stream(w));
        auto run = [&] {
            std::vector<uint32_t> args = {b, r};
            if (rd.colours) args.push_back(colour_trees_at);
            if (rd.edi) {
                g_edi = b;
                args = {r};
            }
            GuestCall(rd.address).args(args).pops(0).run();
        };
        // Held: read 1 short of end.
        wr32(b + bundle::kRead, buffer + 1);
        // One byte short of the end counts as held, for the reader of two-byte values as well.
        wr32(b + bundle::kEnd, buffer + 2);
        run();
        EXPECT_EQ(bits_taken(r), 0u);
        EXPECT_EQ(rd32(b + bundle::kRead), buffer + 1);
        // Used up: the count 0 closes it.
        wr32(b + bundle::kRead, buffer + 2);
        run();
        EXPECT_EQ(bits_taken(r), 5u);
        // The closed state has the read pointer four bytes past an end that is set back to the
        // buffer's start. The two differ, so the bundle does not look used up, and the next run
        // takes no bits.
        EXPECT_EQ(rd32(b + bundle::kRead), buffer + 4);
        EXPECT_EQ(rd32(b + bundle::kEnd), buffer);
        run();
        EXPECT_EQ(bits_taken(r), 5u);
        EXPECT_EQ(rd8(buffer), kGuard);
    }
}

// Adds the sixteen colour trees, one for each possible high nibble of the colour before. Tree 5
// has a different table from the rest, so choosing the tree by the wrong nibble shows whenever the
// previous high nibble is 5.
class ColourReaders : public BundleReaders {
protected:
    uint32_t colour_trees_at = 0;
    void SetUp() override {
        BundleReaders::SetUp();
        colour_trees_at = heap(colour_trees::kBytes);
        // Colour tree 5 reversed, the others the identity code.
        for (uint32_t h = 0; h < 16; h++) {
            for (uint32_t k = 0; k < 16; k++) wr8(colour_trees_at + 16 * h + k, k);
            wr32(colour_trees_at + colour_trees::kWidths + 4 * h, 4);
            wr32(colour_trees_at + colour_trees::kTables + 4 * h, h == 5 ? tables[3] : tables[0]);
        }
    }
    // The high nibble is coded with the tree picked by the previous colour's high nibble, the low
    // nibble with the bundle's own tree, which must therefore be number 3. The caller's high is
    // updated, so calls must follow stream order: after 0x5A, the 8 of 0x81 is written with tree
    // 5.
    void write_colour(BitWriter& w, uint32_t& high, uint32_t value) const {
        w.symbol(high == 5 ? trees[3] : trees[0], identity_order(), value >> 4);
        w.symbol(trees[3], identity_order(), value & 15);
        high = value >> 4;
    }
};

TEST_F(ColourReaders, FoldedAndPlainColoursCarryTheLastHighNibble) {
    const std::vector<uint32_t> values = {0, 127, 128, 255, 0x5A, 0x81};
    struct Case {
        uint32_t address;
        std::vector<uint8_t> expected;
    };
    // The first reader folds each colour: below 128 it adds 128, from 128 up it gives 256 minus
    // the value. So 127 becomes 255, 255 becomes 1, 0x81 becomes 0x7F, and both 0 and 128 become
    // 128. The second reader stores colours unchanged.
    const Case cases[] = {
        {0x00144090, {128, 255, 128, 1, 0xDA, 0x7F}},
        {0x00144370, {0, 127, 128, 255, 0x5A, 0x81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const uint32_t b = make_bundle(3, 3, identity_order());
        // Starting from 5 makes the very first colour depend on the planted nibble.
        wr32(colour_trees_at + colour_trees::kLastHigh, 5);
        BitWriter w;
        uint32_t high = 5;
        w.put(6, 3);
        w.put(0, 1);
        for (uint32_t v : values) write_colour(w, high, v);
        const uint32_t r = reader_at(stream(w));
        GuestCall(c.address).args({b, r, colour_trees_at}).pops(0).run();
        expect_filled(b, c.expected);
        // The nibble kept is that of the colour as coded: 0x81 leaves 8 in both cases, though its
        // folded form 0x7F would leave 7.
        EXPECT_EQ(rd32(colour_trees_at + colour_trees::kLastHigh), 8u);
        EXPECT_EQ(bits_taken(r), w.bit_count());
    }
}

TEST_F(ColourReaders, FillModeDecodesOneColourAndTheNextRefillStartsFromItsHighNibble) {
    // Two refills share one stream and one bundle, so the second starts at the bit where the first
    // stopped.
    const uint32_t b = make_bundle(3, 3, identity_order());
    BitWriter w;
    uint32_t high = 0;
    w.put(1, 3);
    w.put(1, 1);
    write_colour(w, high, 0x5C);  // leaves high 5: the next refill reads tree 5
    w.put(3, 3);
    w.put(1, 1);
    write_colour(w, high, 0x21);
    const uint32_t r = reader_at(stream(w));
    GuestCall(0x00144370).args({b, r, colour_trees_at}).pops(0).run();
    expect_filled(b, {0x5C});
    EXPECT_EQ(rd32(colour_trees_at + colour_trees::kLastHigh), 5u);
    // Marks the single value as used; with a value still held the second call would read nothing.
    wr32(b + bundle::kRead, rd32(b + bundle::kEnd));
    GuestCall(0x00144370).args({b, r, colour_trees_at}).pops(0).run();
    expect_filled(b, {0x21, 0x21, 0x21});
    EXPECT_EQ(rd32(colour_trees_at + colour_trees::kLastHigh), 2u);
    EXPECT_EQ(bits_taken(r), w.bit_count());
}

// The count is followed directly by the symbols, with no mode bit. 0x3A is written as 10 and then
// 3, and three values fill the bundle completely.
TEST_F(BundleReaders, PatternsTakeTheLowNibbleFirst) {
    const uint32_t b = make_bundle(2, 3, identity_order());
    BitWriter w;
    w.put(3, 2);
    for (uint32_t v : {0x3Au, 0xC5u, 0x0Fu}) {
        w.symbol(trees[3], identity_order(), v & 15);
        w.symbol(trees[3], identity_order(), v >> 4);
    }
    const uint32_t r = reader_at(stream(w));
    g_edi = b;
    GuestCall(0x00144810).args({r}).pops(0).run();
    expect_filled(b, {0x3A, 0xC5, 0x0F});
    EXPECT_EQ(bits_taken(r), w.bit_count());
}

// Zero carries no sign bit, so reading one after a zero would shift every later symbol and fail
// the bit count. Magnitude 15 is an ordinary value here and not a run.
TEST_F(BundleReaders, MotionOffsetsReadASignOnlyAfterAMagnitude) {
    struct Case {
        bool literal;
        std::vector<int32_t> values;
    };
    const Case cases[] = {
        {true, {0, 0, 0}},
        {true, {-15, -15}},
        {true, {15}},
        {false, {0, 15, -15, 7, -1, 0, 1}},
    };
    for (const Case& c : cases) {
        const uint32_t b = make_bundle(3, 3, identity_order());
        BitWriter w;
        w.put(static_cast<uint32_t>(c.values.size()), 3);
        w.put(c.literal ? 1 : 0, 1);
        if (c.literal) {
            w.signed_value(c.values[0], 4);
        } else {
            for (int32_t v : c.values) {
                w.symbol(trees[3], identity_order(), static_cast<uint32_t>(v < 0 ? -v : v));
                if (v != 0) w.put(v < 0 ? 1 : 0, 1);
            }
        }
        const uint32_t r = reader_at(stream(w));
        GuestCall(0x00144A10).args({b, r}).pops(0).run();
        std::vector<uint8_t> expected;
        // Offsets are stored as two's complement bytes, so -15 is expected as 0xF1.
        for (int32_t v : c.values) expected.push_back(static_cast<uint8_t>(v));
        expect_filled(b, expected);
        EXPECT_EQ(bits_taken(r), w.bit_count());
    }
}

// Both modes fill the bundle to its capacity of 15, so one value too many would land in the guard
// bytes.
TEST_F(BundleReaders, RunLengthsLiteralOrSymbols) {
    for (bool literal : {true, false}) {
        const uint32_t b = make_bundle(4, 3, identity_order());
        BitWriter w;
        w.put(15, 4);
        w.put(literal ? 1 : 0, 1);
        std::vector<uint8_t> expected;
        if (literal) {
            w.put(11, 4);
            expected.assign(15, 11);
        } else {
            for (uint32_t k = 0; k < 15; k++) {
                // Steps through 15 different values from 0 to 15, leaving out only 9. Codes 12 to
                // 15 are among them and must come out as plain values, unlike in the kinds reader.
                w.symbol(trees[3], identity_order(), (7 * k) & 15);
                expected.push_back(static_cast<uint8_t>((7 * k) & 15));
            }
        }
        const uint32_t r = reader_at(stream(w));
        GuestCall(0x00144620).args({b, r}).pops(0).run();
        expect_filled(b, expected);
        EXPECT_EQ(bits_taken(r), w.bit_count());
    }
}

// The values are 16-bit running sums: a start value, then groups of up to eight differences, each
// group led by a 4-bit width. There is no mode bit after the count.
TEST_F(BundleReaders, DcValuesStartAndGroupsOfDifferences) {
    struct Case {
        const char* name;
        uint32_t sign;
        int32_t first;
        std::vector<uint32_t> steps;        // 4-bit width per group
        std::vector<int32_t> differences;   // per value after the first
        uint32_t count_bits;
    };
    // The first case runs 1500, 1505, 1505, 1498, 1501, 1500, 1500, 1502, 1498 under width 3, then
    // repeats 1498 twice under width 0. The wrap case ends at 2047 + 4 * 16000 = 66047, stored as
    // 511. The last case has 13 differences, a group of eight and one of five.
    const Case cases[] = {
        {"unsigned 11-bit start, groups of 8 and 2", 0, 1500, {3, 0},
         {5, 0, -7, 3, -1, 0, 2, -4, 0, 0}, 4},
        {"signed start, b 0 for the first group", 1024, -700, {0}, {0, 0}, 2},
        {"signed 0 start reads no sign", 1, 0, {1}, {1, -1, 1}, 3},
        {"16-bit wrap", 0, 2047, {15}, {16000, 16000, 16000, 16000}, 3},
        {"a remainder below 8", 0, 9, {2, 1}, {1, 1, 1, 1, 1, 1, 1, 1, -1, 1, 1, 0, 0}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t b = make_bundle(c.count_bits, 0, identity_order(), 2);
        wr32(b + bundle::kValueBits, 11);
        // Any nonzero sign field makes the start signed; the cases use 1024 and 1 to show that its
        // size does not matter.
        wr32(b + bundle::kSign, c.sign);
        const uint32_t count = 1 + static_cast<uint32_t>(c.differences.size());
        BitWriter w;
        w.put(count, c.count_bits);
        // A signed start has 10 bits of magnitude, one fewer than the 11 of an unsigned one.
        if (c.sign != 0) {
            w.signed_value(c.first, 10);
        } else {
            w.put(static_cast<uint32_t>(c.first), 11);
        }
        std::vector<uint16_t> expected = {static_cast<uint16_t>(c.first)};
        int32_t v = c.first;
        for (uint32_t k = 0; k < c.differences.size(); k++) {
            const uint32_t step = c.steps[k / 8];
            if (k % 8 == 0) w.put(step, 4);
            // Width 0 writes nothing for the group, so its values repeat the last one without
            // taking a bit.
            if (step != 0) w.signed_value(c.differences[k], step);
            v += c.differences[k];
            expected.push_back(static_cast<uint16_t>(v));
        }
        const uint32_t r = reader_at(stream(w));
        GuestCall(0x00144C80).args({b, r}).pops(0).run();
        EXPECT_EQ(rd32(b + bundle::kRead), buffer);
        // The end pointer counts bytes, two for each value, so expect_filled() cannot be used
        // here.
        EXPECT_EQ(rd32(b + bundle::kEnd), buffer + 2 * count);
        for (uint32_t k = 0; k < count; k++) EXPECT_EQ(rd16(buffer + 2 * k), expected[k]) << k;
        expect_guard();
        EXPECT_EQ(bits_taken(r), w.bit_count());
    }
}

TEST_F(BundleReaders, LoopEntriesNothingReachesAreTraps) {
    // These addresses lie past the starts of the folded colour, plain colour and pattern readers,
    // each before the next reader begins.
    expect_unreached({0x00144274, 0x001444AC, 0x001448FE});
}

}  // namespace
