// Tables D, E and F: D's records all keep id 0, E is found by its kind word
// at +0x04 and has its own defaults, F finds a record without an id by 0.
#include <gtest/gtest.h>

#include "guest/targeting/data_block_builder.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Loads small hand-built data blocks through the guest loaders of three tables, then reads the
// records back and looks them up with the guest finders. Each load test plants a block, expects
// the loader to return 1, checks words at fixed record offsets and then the finder's answer, where
// 0 means no match. The last test runs two initialisers alone on buffers filled with a pattern, to
// show which bytes they write.
const TableRow &kPickups = kTables[3], &kProjectileKinds = kTables[4], &kNamedValues = kTables[5];

class SmallTables : public DataTableTest {};

TEST_F(SmallTables, PickupsAreFoundByIdZeroOnly) {
    DataBlockBuilder b;
    // The id keys of tables A and F are not read by D's loader.
    b.record({text(0x001732CC, "orb"), word(0x001732BC, 0x24), word(0x00173270, 0x3C), word(0x001726A4, 5)})
        .record({word(0x0017328C, 0x3F000000)})
        .record({});
    EXPECT_EQ(load(kPickups.loader, plant(b)), 1);
    const uint32_t r = record(kPickups, 0);
    EXPECT_EQ(guest_text(r), "orb");
    EXPECT_EQ(rd32(r + 0x20), 0u);
    EXPECT_EQ(rd32(r + 0x24), 0x24u);
    EXPECT_EQ(rd32(r + 0x3C), 0x3Cu);
    EXPECT_EQ(rd32(record(kPickups, 1) + 0x34), 0x3F000000u);
    EXPECT_EQ(rd8(record(kPickups, 1)), 0);
    // The ids stay 0, so a search for 0 stops at the first of the three records, while 1 and -1
    // match none; both entry addresses must agree.
    for (uint32_t finder : {0x0006D420u, 0x0006D414u}) {
        EXPECT_EQ(find(finder, {0}), r);
        EXPECT_EQ(find(finder, {1}), 0u);
        EXPECT_EQ(find(finder, {0xFFFFFFFF}), 0u);
    }
}

TEST_F(SmallTables, ProjectileKindsKeepTheirDefaultsAndAreFoundByTheirKind) {
    DataBlockBuilder b;
    b.record({word(0x001734D0, 12)}).record({word(0x001734D0, 0xFFFFFFFF), word(0x0017341C, 0x3E800000)});
    EXPECT_EQ(load(kProjectileKinds.loader, plant(b)), 1);
    const uint32_t r = record(kProjectileKinds, 0);
    // By offset: -1 at +0x00, the loaded kind 12 at +0x04, then the float defaults 32, 2, 75, 5,
    // 2.1, 1.8 and 2.1, and -1 again from +0x2C to +0x38.
    const uint32_t expected[16] = {0xFFFFFFFF, 12,         0x42000000, 0x40000000, 0x42960000, 0x40A00000,
                                   0x40066666, 0x3FE66666, 0x40066666, 0,          0,          0xFFFFFFFF,
                                   0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0};
    for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(rd32(r + 4 * k), expected[k]) << std::hex << 4 * k;
    EXPECT_EQ(rd32(record(kProjectileKinds, 1) + 0x24), 0x3E800000u);
    // Record 0 holds -1 too, but at +0x00, so getting record 1 shows that the compared word is the
    // kind at +0x04.
    EXPECT_EQ(find(kProjectileKinds.finder, {0xFFFFFFFF}), record(kProjectileKinds, 1)) << "-1 is a kind";
    EXPECT_EQ(find(kProjectileKinds.finder, {12}), r);
    EXPECT_EQ(find(kProjectileKinds.finder, {0x20}), 0u) << "not the word at +0x20";
    const GuestCallResult out = GuestCall(0x0006D6D0).ecx(heap(64)).pops(0).result(Result::Regs).run();
    EXPECT_EQ(out.eax, 0u);
    EXPECT_EQ(out.edx, 0xFFFFFFFFu);
}

TEST_F(SmallTables, NamedValuesWithoutAnIdAreFoundByZero) {
    DataBlockBuilder b;
    b.record({word(0x001735E0, 3), word(0x001735BC, 0x3FA00000)}).record({text(0x001735EC, "meter")});
    EXPECT_EQ(load(kNamedValues.loader, plant(b)), 1);
    const uint32_t r = record(kNamedValues, 1);
    EXPECT_EQ(guest_text(r), "meter");
    for (uint32_t a = 0x20; a <= 0x30; a += 4) EXPECT_EQ(rd32(r + a), 0u) << std::hex << a;
    // Record 0 carries id 3 and is passed over, so the first id of 0 belongs to record 1.
    EXPECT_EQ(find(kNamedValues.finder, {0}), r);
    EXPECT_EQ(find(kNamedValues.finder, {3}), record(kNamedValues, 0));
    EXPECT_EQ(rd32(record(kNamedValues, 0) + 0x28), 0x3FA00000u);
}

TEST_F(SmallTables, InitialisersOfDAndFStopAtTheirRecords) {
    const struct {
        uint32_t initialiser, bytes;
    } cases[] = {{0x0006D460, 64}, {0x0006D950, 52}};
    for (const auto& c : cases) {
        // Two spare words follow the record; the first must keep its pattern, which catches a
        // write past the end.
        const uint32_t r = heap(c.bytes + 8);
        for (uint32_t a = 0; a < c.bytes + 8; a += 4) wr32(r + a, 0xA5A5A5A5);
        EXPECT_EQ(GuestCall(c.initialiser).ecx(r).pops(0).result(Result::Eax).run().eax, 0u);
        // Only the lowest byte is cleared, which is enough to make the text at the record's start
        // empty.
        EXPECT_EQ(rd32(r), 0xA5A5A500u);
        EXPECT_EQ(rd32(r + 0x1C), 0xA5A5A5A5u);
        for (uint32_t a = 0x20; a < c.bytes; a += 4) EXPECT_EQ(rd32(r + a), 0u);
        EXPECT_EQ(rd32(r + c.bytes), 0xA5A5A5A5u);
    }
}

}  // namespace
