// Dispatch table lookups in both modes, over a synthetic table.
#include <gtest/gtest.h>

#include "support/guest_fixture.h"

using vavodo_test::DispatchTable;

namespace {

void fn_first() {}
void fn_mid() {}
void fn_last() {}
void fn_entry() {}

class LookupModes : public ::testing::TestWithParam<bool> {};

TEST_P(LookupModes, FindsExactEntriesOnly) {
    DispatchTable table({{0x00012000, 0, fn_first}, {0x00012010, 0, fn_mid}, {0x000FB71D, 0, fn_entry},
                         {0x008F0E91, 0, fn_last}},
                        GetParam());
    EXPECT_EQ(vavodo_dispatch_flat_bytes() != 0, GetParam());
    EXPECT_EQ(vavodo_lookup(0x00012000), fn_first);
    EXPECT_EQ(vavodo_lookup(0x000FB71D), fn_entry);
    EXPECT_EQ(vavodo_lookup(0x008F0E91), fn_last);
    for (uint32_t miss : {0x00011FFFu, 0x00012001u, 0x0001200Fu, 0x008F0E92u, 0u, 0xFFFFFFFFu, 0xFE000014u})
        EXPECT_EQ(vavodo_lookup(miss), nullptr) << std::hex << miss;
}

INSTANTIATE_TEST_SUITE_P(FlatAndBinarySearch, LookupModes, ::testing::Values(true, false));

TEST(Lookup, BothModesAgreeAroundEveryEntry) {
    const uint32_t addrs[] = {0x00012000, 0x00012004, 0x00013000, 0x0016FFFF, 0x008E2958, 0x008F0DE2};
    DispatchTable table({{addrs[0], 0, fn_first}, {addrs[1], 0, fn_mid}, {addrs[2], 0, fn_last},
                         {addrs[3], 0, fn_entry}, {addrs[4], 0, fn_mid}, {addrs[5], 0, fn_first}},
                        false);
    std::vector<vavodo_fn> searched;
    for (uint32_t a : addrs)
        for (uint32_t d : {a - 1, a, a + 1}) searched.push_back(vavodo_lookup(d));
    ASSERT_EQ(vavodo_dispatch_init(), 1);
    size_t i = 0;
    for (uint32_t a : addrs)
        for (uint32_t d : {a - 1, a, a + 1}) EXPECT_EQ(vavodo_lookup(d), searched[i++]) << std::hex << d;
}

TEST(Lookup, TableValidityRejectsDuplicatesAndDisorder) {
    vavodo_entry dup[] = {{0x12000, 0, fn_first}, {0x12000, 0, fn_mid}};
    vavodo_entry disorder[] = {{0x13000, 0, fn_first}, {0x12000, 0, fn_mid}};
    vavodo_entry good[] = {{0x12000, 0, fn_first}, {0x13000, 0, fn_mid}};
    testing::internal::CaptureStderr();
    EXPECT_EQ(vavodo_table_is_valid(dup, 2), 0);
    EXPECT_EQ(vavodo_table_is_valid(disorder, 2), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(vavodo_table_is_valid(good, 2), 1);
}

TEST(ManualTable, WinsOverTheTableAndListsExactAddresses) {
    DispatchTable table({{0x00100F50, 0, fn_first}});
    EXPECT_NE(vavodo_lookup_manual(0x00100F50), nullptr);
    EXPECT_NE(vavodo_lookup_manual(0x00100F50), fn_first);
    const uint32_t listed[] = {0x0001B580, 0x0001B740, 0x0004E890, 0x0008FB60, 0x000CC9C0, 0x000CCA50, 0x000CF450,
                               0x000E3350, 0x000E3AF0, 0x000E6080, 0x000E60B0, 0x000E6AC0, 0x00100F50, 0x001010AC,
                               0x001010B4, 0x001010C0, 0x001010D4, 0x001011EC, 0x001011F4, 0x00101248, 0x00101250,
                               0x00101260, 0x00101274, 0x00117AD0, 0x0011A710, 0x0011A740, 0x0011A8E0, 0x0011C522,
                               0x0011DA80, 0x0012F10A, 0x00134940};
    static_assert(sizeof listed / sizeof listed[0] == 31);
    for (uint32_t a : listed) {
        EXPECT_NE(marrowgate_lookup_manual(a), nullptr) << std::hex << a;
        EXPECT_EQ(marrowgate_lookup_manual(a + 1), nullptr) << std::hex << a + 1;
    }
}

// The flat table carries the manual entries for indirect calls, while the
// table lookup still answers with the table's own entry (or none).
TEST_P(LookupModes, IndirectCallsTakeManualEntriesFirstAndTableLookupsDoNot) {
    DispatchTable table({{0x00012000, 0, fn_first}, {0x00100F50, 0, fn_mid}, {0x00134940, 0, fn_last}},
                        GetParam());
    const struct {
        uint32_t address;
        vavodo_fn table;     // what vavodo_lookup answers
        vavodo_fn resolved;  // what an indirect call runs
    } rows[] = {
        {0x00012000, fn_first, fn_first},
        {0x00100F50, fn_mid, marrowgate_lookup_manual(0x00100F50)},     // both: manual wins
        {0x00134940, fn_last, marrowgate_lookup_manual(0x00134940)},    // both, last manual entry
        {0x001010AC, nullptr, marrowgate_lookup_manual(0x001010AC)},    // manual only
        {0x0001B580, nullptr, marrowgate_lookup_manual(0x0001B580)},    // manual only, first
        {0x001010AD, nullptr, nullptr},                                 // beside a manual entry
        {0x00012004, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.address);
        ASSERT_NE(row.address == 0x001010AD || row.address == 0x00012004, row.resolved != nullptr);
        EXPECT_EQ(vavodo_lookup(row.address), row.table);
        EXPECT_EQ(vavodo_resolve(row.address), row.resolved);
    }
    EXPECT_EQ(vavodo_lookup(0xFE000014u), nullptr);
    EXPECT_NE(vavodo_resolve(0xFE000014u), nullptr);  // the kernel step
}

// A manual entry that is also the table's entry changes nothing for either.
TEST(Lookup, ManualEntryEqualToTheTableEntryNeedsNoSecondAnswer) {
    vavodo_fn manual = marrowgate_lookup_manual(0x00100F50);
    DispatchTable table({{0x00100F50, 0, manual}});
    EXPECT_EQ(vavodo_lookup(0x00100F50), manual);
    EXPECT_EQ(vavodo_resolve(0x00100F50), manual);
    EXPECT_EQ(g_flat_shadow.address[vavodo_flat_shadow_slot(0x00100F50)], 0u);
}

}  // namespace
