// Table C, the actor pairs: the number list parsed from the text property
// through the runtime's isdigit and atoi, its bounds, and the finder by four
// key words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guest/targeting/data_block_builder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Builds data blocks of property records, loads them through table C's loader and reads the
// records back from guest memory. Each record ends up with eight signed list values and a count
// parsed from its text property, and with four key words that the finder compares. One test puts
// fakes in place of the runtime's isdigit and atoi to see which characters and pieces of text the
// parser hands over. The last test calls the record initialiser directly on a filled block,
// without a loader.
const TableRow& kActorPairs = kTables[2];
constexpr uint32_t kText = 0x00173098;
constexpr uint32_t kKeys[4] = {0x001731C4, 0x001731B4, 0x001731A0, 0x0017318C};

class ActorPairTable : public DataTableTest {
protected:
    // The values and the count of the list of record i.
    std::vector<int32_t> list(uint32_t i) {
        const uint32_t r = record(kActorPairs, i);
        std::vector<int32_t> v;
        for (uint32_t k = 0; k < 8; k++) v.push_back(static_cast<int32_t>(rd32(r + 0x38 + 4 * k)));
        return v;
    }
    uint32_t count(uint32_t i) { return rd32(record(kActorPairs, i) + 0x58); }
};

// Unused list slots hold -1, so an expected list is filled up to the eight that list() reads.
std::vector<int32_t> padded(std::vector<int32_t> v) {
    while (v.size() < 8) v.push_back(-1);
    return v;
}

TEST_F(ActorPairTable, NumberListParse) {
    // The 100 characters are a 7, 61 dashes, a comma and 37 nines. The comma is character 63, the
    // last one kept, so the list ends in an empty piece that reads as 0, as in "5,"; without the
    // cut the second value would be 999.
    const std::string hundred = "7" + std::string(61, '-') + "," + std::string(37, '9');  // 999 cut off
    const struct {
        std::string text;
        std::vector<int32_t> values;
        bool cut;
    } cases[] = {
        {"5", {5}, false},
        {"", {}, false},
        {"5,", {5, 0}, false},
        {"1,,2", {1, 0, 2}, false},
        {"-3 40", {-3, 40}, false},
        {"7-2", {7}, false},
        {"123", {123}, false},
        {"1234", {123}, false},
        {"12345,6", {123, 6}, false},
        {"1,2,3,4,5,6,7,8", {1, 2, 3, 4, 5, 6, 7, 8}, false},
        {"1,2,3,4,5,6,7,8,9", {1, 2, 3, 4, 5, 6, 7, 8}, false},
        {hundred, {7, 0}, true},  // the kept text ends at the comma
    };
    for (const auto& c : cases) {
        // The cut message is logged once only, so an earlier test that caused it would otherwise
        // hide it here.
        vavodo_log_once_reset_for_tests();
        DataBlockBuilder b;
        b.record({text(kText, c.text)});
        capture();
        EXPECT_EQ(load(kActorPairs.loader, plant(b)), 1) << c.text;
        const std::string log = captured();
        EXPECT_EQ(list(0), padded(c.values)) << c.text;
        EXPECT_EQ(count(0), c.values.size()) << c.text;
        EXPECT_EQ(log.find("[DATA] table C: text property cut at 63 characters") != std::string::npos, c.cut) << log;
    }
}

TEST_F(ActorPairTable, ParseAsksIsDigitOfEveryCharacterAndTheTerminator) {
    FakeFn is_digit(0x00100236, 0), atoi(0x00100231, 0);
    // Answers 4 for a digit, so the parser has to accept any nonzero result and not just 1.
    is_digit.args(1).body([](const FakeCall& c) { g_eax = c.arg(0) == '4' ? 4 : 0; });
    // Returns 0x1000 plus the length of the text, so the stored values show how the characters
    // were grouped.
    atoi.args(1).body([](const FakeCall& c) { g_eax = 0x1000 + static_cast<uint32_t>(guest_text(c.arg(0)).size()); });
    DataBlockBuilder b;
    b.record({text(kText, "4\xE9-4")});
    load(kActorPairs.loader, plant(b));
    ASSERT_EQ(is_digit.calls.size(), 5u);
    EXPECT_EQ(is_digit.calls[1].arg(0), 0xFFFFFFE9u) << "the character as a signed byte";
    EXPECT_EQ(is_digit.calls[4].arg(0), 0u);
    EXPECT_EQ(is_digit.calls[0].ra, 0x0006CE30u + 1 + 6 + 19);
    ASSERT_EQ(atoi.calls.size(), 2u);
    EXPECT_EQ(atoi.calls[0].ra, 0x0006CE30u + 1 + 6 + 20);
    // The pieces were "4" and "-4", of lengths 1 and 2: the dash joins the number though isdigit
    // answered 0 for it, while the 0xE9 character separates the two.
    EXPECT_EQ(list(0), padded({0x1001, 0x1002}));
}

TEST_F(ActorPairTable, RecordsWithoutTheTextProperty) {
    DataBlockBuilder b;
    // The text stays from one record to the next until a record brings its own, so the property
    // sits in the middle record, with one record before it and one after.
    b.record({word(kKeys[0], 1)}).record({text(kText, "4 5")}).record({word(kKeys[0], 3)});
    load(kActorPairs.loader, plant(b));
    EXPECT_EQ(count(0), 0u) << "the text starts empty";
    EXPECT_EQ(list(0), padded({}));
    EXPECT_EQ(list(1), padded({4, 5}));
    EXPECT_EQ(list(2), padded({4, 5})) << "the previous record's text again";
    EXPECT_EQ(count(2), 2u);
}

TEST_F(ActorPairTable, FinderNeedsAllFourKeys) {
    DataBlockBuilder b;
    b.record({word(kKeys[0], 7), word(kKeys[1], 9), word(kKeys[2], 7), word(kKeys[3], 0)})
        .record({})
        .record({word(kKeys[0], 7), word(kKeys[1], 9), word(kKeys[2], 7), word(kKeys[3], 0)});
    load(kActorPairs.loader, plant(b));
    // Records 0 and 2 have the same keys; the first one is returned.
    EXPECT_EQ(find(kActorPairs.finder, {7, 9, 7, 0}), record(kActorPairs, 0));
    // The first two keys swapped: the order counts, and 0 is the answer for no match.
    EXPECT_EQ(find(kActorPairs.finder, {9, 7, 7, 0}), 0u);
    // Each key alone off by one.
    EXPECT_EQ(find(kActorPairs.finder, {8, 9, 7, 0}), 0u);
    EXPECT_EQ(find(kActorPairs.finder, {7, 8, 7, 0}), 0u);
    EXPECT_EQ(find(kActorPairs.finder, {7, 9, 8, 0}), 0u);
    EXPECT_EQ(find(kActorPairs.finder, {7, 9, 7, 1}), 0u);
    // -1 is an ordinary key: the defaults of the empty record.
    EXPECT_EQ(find(kActorPairs.finder, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0}), record(kActorPairs, 1));
}

TEST_F(ActorPairTable, InitialiserDefaults) {
    const uint32_t r = heap(108);
    // The fill shows which words the initialiser leaves alone.
    for (uint32_t a = 0; a < 108; a += 4) wr32(r + a, 0xA5A5A5A5);
    const GuestCallResult out = GuestCall(0x0006D1C0).ecx(r).pops(0).result(Result::Regs).run();
    EXPECT_EQ(out.eax, 0xFFFFFFFFu);
    EXPECT_EQ(out.ecx, 0u);
    EXPECT_EQ(out.edx, 0u);
    // Words 14 to 21 are the list, all -1. Word 22, the count at 0x58, is not touched, and of word
    // 25 only the low byte is cleared. 0x3F800000 and 0xBF800000 are the floats 1 and -1.
    const uint32_t expected[27] = {
        0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0,          0xFFFFFFFF, 0,          0,          0,          0,
        0,          0,          0,          0x3F800000, 0,          0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
        0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xA5A5A5A5, 0,          0xBF800000, 0xA5A5A500, 0x3F800000,
    };
    for (uint32_t k = 0; k < 27; k++) EXPECT_EQ(rd32(r + 4 * k), expected[k]) << std::hex << 4 * k;
}

}  // namespace
