// Table A, the timed states: the five flag properties into bits 0-4 of
// +0x48 through the loader's temporaries, and the zeros of a record with
// only its id.
#include <gtest/gtest.h>

#include <string>

#include "guest/targeting/data_block_builder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Loads built data blocks through the guest's loader for the first table and reads the records
// back from the pool. The pool holds 0xA5 bytes beforehand, which shows what the loader leaves
// unwritten. One test follows the flag properties into their bits, one the defaults and the lookup
// by id, and one calls the record initialiser directly.
const TableRow& kTimedStates = kTables[0];
constexpr uint32_t kId = 0x001726A4;
constexpr uint32_t kFlagKeys[5] = {0x001725DC, 0x001725C8, 0x001725B0, 0x0017259C, 0x00172588};

class TimedStateTable : public DataTableTest {};

TEST_F(TimedStateTable, FlagPropertiesSetBitsZeroToFour) {
    const struct {
        const char* what;
        // Any value but 0 sets the flag's one bit: 7 for flag 2 gives 0x04, not more.
        std::vector<std::pair<int, uint32_t>> flags;  // (flag, value)
        uint32_t bits;
    } cases[] = {
        {"none", {}, 0},          {"bit 0", {{0, 1}}, 0x01}, {"bit 1", {{1, 1}}, 0x02},
        {"bit 2", {{2, 1}}, 0x04}, {"bit 3", {{3, 1}}, 0x08}, {"bit 4", {{4, 1}}, 0x10},
        {"value 7", {{2, 7}}, 0x04}, {"value 2", {{0, 2}}, 0x01}, {"value 0", {{3, 0}}, 0},
        {"all", {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, 0x1F},
    };
    for (const auto& c : cases) {
        DataBlockBuilder b;
        DataBlockBuilder::Record r{word(kId, 4)};
        for (auto [flag, value] : c.flags) r.push_back(word(kFlagKeys[flag], value));
        // A record with every flag first: the temporaries start clear for each record.
        b.record({word(kFlagKeys[0], 1), word(kFlagKeys[1], 1), word(kFlagKeys[2], 1), word(kFlagKeys[3], 1),
                  word(kFlagKeys[4], 1)});
        // Comes second on purpose: flags carried over from the record before would turn the case
        // "none" into 0x1F.
        b.record(r);
        load(kTimedStates.loader, plant(b));
        // Bits 5-7 cleared by the initialiser, 8-31 what the pool held.
        EXPECT_EQ(rd32(record(kTimedStates, 1) + 0x48), 0xA5A5A500u | c.bits) << c.what;
        // All five bits, 1 + 2 + 4 + 8 + 16 = 0x1F, over the pool's 0xA5 bytes.
        EXPECT_EQ(rd32(record(kTimedStates, 0) + 0x48), 0xA5A5A51Fu) << c.what;
    }
}

TEST_F(TimedStateTable, ARecordWithOnlyItsIdHasAnEmptyNameAndZeros) {
    DataBlockBuilder b;
    b.record({word(kId, 0x33), word(0x00172604, 0x3FC00000)}).record({word(kId, 0x34)});
    // The 1 is not a count of records, as two are loaded.
    EXPECT_EQ(load(kTimedStates.loader, plant(b)), 1);
    const uint32_t r = record(kTimedStates, 1);
    EXPECT_EQ(rd8(r), 0);
    EXPECT_EQ(rd8(r + 1), 0xA5) << "only the first byte of the name";
    EXPECT_EQ(rd32(r + 0x20), 0x34u);
    for (uint32_t a = 0x24; a <= 0x44; a += 4) EXPECT_EQ(rd32(r + a), 0u) << std::hex << a;
    // The value stays with the record that gave it; the second record has 0 at the same offset.
    EXPECT_EQ(rd32(record(kTimedStates, 0) + 0x40), 0x3FC00000u);
    EXPECT_EQ(find(kTimedStates.finder, {0x34}), r);
    // An id that no record has gives 0.
    EXPECT_EQ(find(kTimedStates.finder, {0xFFFFFFFF}), 0u);
}

TEST_F(TimedStateTable, InitialiserClearsOnlyTheLowByteOfTheFlags) {
    // 76 bytes is one whole record, with the flags at +0x48 as its last word.
    const uint32_t r = heap(76);
    for (uint32_t a = 0; a < 76; a += 4) wr32(r + a, 0xFFFFFFFF);
    const GuestCallResult out = GuestCall(0x0006C1C0).ecx(r).pops(0).result(Result::Eax).run();
    EXPECT_EQ(out.eax, 0u);
    // Of the name only the first byte is cleared, enough to make it empty.
    EXPECT_EQ(rd32(r), 0xFFFFFF00u);
    EXPECT_EQ(rd32(r + 0x1C), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(r + 0x44), 0u);
    EXPECT_EQ(rd32(r + 0x48), 0xFFFFFF00u);
}

}  // namespace
