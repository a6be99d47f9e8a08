// Dispatch table lookups in both modes, over a synthetic table.
#include <gtest/gtest.h>

#include "support/guest_fixture.h"

using vavodo_test::DispatchTable;

namespace VAVODO_TEST_FILE {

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

void manual_first() {}
void manual_memmove() {}
void manual_piece() {}
void manual_last() {}

// Binds a small manual table for one test (before the dispatch table, whose
// flat form folds it in).
class ManualTable {
public:
    explicit ManualTable(std::initializer_list<vavodo_entry> entries)
        : entries_(entries), prev_entries_(g_vavodo_manual), prev_count_(g_vavodo_manual_count) {
        vavodo_set_manual(entries_.data(), entries_.size());
    }
    ManualTable(const ManualTable&) = delete;
    ~ManualTable() { vavodo_set_manual(prev_entries_, prev_count_); }

private:
    std::vector<vavodo_entry> entries_;
    const vavodo_entry* prev_entries_;
    size_t prev_count_;
};

ManualTable game_like_manual() {
    return ManualTable({{0x0001B580, 0, manual_first}, {0x00100F50, 0, manual_memmove},
                        {0x001010AC, 0, manual_piece}, {0x00134940, 0, manual_last}});
}

TEST(ManualTable, AnswersExactAddressesOnlyAndNothingWhenUnbound) {
    {
        ManualTable manual = game_like_manual();
        DispatchTable table({{0x00100F50, 0, fn_first}});
        EXPECT_EQ(vavodo_lookup_manual(0x00100F50), manual_memmove);
        for (uint32_t a : {0x0001B580u, 0x00100F50u, 0x001010ACu, 0x00134940u}) {
            EXPECT_NE(vavodo_lookup_manual(a), nullptr) << std::hex << a;
            EXPECT_EQ(vavodo_lookup_manual(a - 1), nullptr) << std::hex << a - 1;
            EXPECT_EQ(vavodo_lookup_manual(a + 1), nullptr) << std::hex << a + 1;
        }
    }
    // A program without the translated game binds none: indirect calls ask
    // the dispatch table alone.
    ManualTable none({});
    DispatchTable table({{0x00100F50, 0, fn_first}});
    EXPECT_EQ(vavodo_lookup_manual(0x00100F50), nullptr);
    EXPECT_EQ(vavodo_resolve(0x00100F50), fn_first);
}

// The flat table carries the manual entries for indirect calls, while the
// table lookup still answers with the table's own entry (or none).
TEST_P(LookupModes, IndirectCallsTakeManualEntriesFirstAndTableLookupsDoNot) {
    ManualTable manual = game_like_manual();
    DispatchTable table({{0x00012000, 0, fn_first}, {0x00100F50, 0, fn_mid}, {0x00134940, 0, fn_last}},
                        GetParam());
    const struct {
        uint32_t address;
        vavodo_fn table;     // what vavodo_lookup answers
        vavodo_fn resolved;  // what an indirect call runs
    } rows[] = {
        {0x00012000, fn_first, fn_first},
        {0x00100F50, fn_mid, manual_memmove},   // both: manual wins
        {0x00134940, fn_last, manual_last},     // both, last manual entry
        {0x001010AC, nullptr, manual_piece},    // manual only
        {0x0001B580, nullptr, manual_first},    // manual only, first
        {0x001010AD, nullptr, nullptr},         // beside a manual entry
        {0x00012004, nullptr, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.address);
        EXPECT_EQ(vavodo_lookup(row.address), row.table);
        EXPECT_EQ(vavodo_resolve(row.address), row.resolved);
    }
    EXPECT_EQ(vavodo_lookup(0xFE000014u), nullptr);
    EXPECT_NE(vavodo_resolve(0xFE000014u), nullptr);  // the kernel step
}

// Binding a manual table drops a flat table built without it: the next
// indirect call must not answer from stale slots.
TEST(ManualTable, BindingDropsAFlatTableBuiltWithoutIt) {
    ManualTable none({});
    DispatchTable table({{0x00100F50, 0, fn_first}});
    ASSERT_NE(vavodo_dispatch_flat_bytes(), 0u);
    EXPECT_EQ(vavodo_resolve(0x00100F50), fn_first);
    ManualTable manual = game_like_manual();
    EXPECT_EQ(vavodo_resolve(0x00100F50), manual_memmove);
}

// A manual entry that is also the table's entry changes nothing for either:
// while every manual entry is so, the lookup reads the flat table itself; one
// that changes a slot gives the lookup a table of its own.
TEST(Lookup, ManualEntryEqualToTheTableEntryNeedsNoSecondAnswer) {
    {
        ManualTable manual = game_like_manual();
        DispatchTable table({{0x00100F50, 0, manual_memmove}});
        EXPECT_EQ(vavodo_lookup(0x00100F50), manual_memmove);
        EXPECT_EQ(vavodo_resolve(0x00100F50), manual_memmove);
        EXPECT_NE(g_flat_lookup.slots, g_flat_table);  // the other three fill empty slots
        EXPECT_EQ(vavodo_lookup(0x001010AC), nullptr);
    }
    ManualTable manual({{0x00100F50, 0, manual_memmove}});
    DispatchTable table({{0x00100F50, 0, manual_memmove}, {0x00134940, 0, fn_last}});
    EXPECT_EQ(g_flat_lookup.slots, g_flat_table);
    EXPECT_EQ(vavodo_lookup(0x00100F50), manual_memmove);
    EXPECT_EQ(vavodo_resolve(0x00134940), fn_last);
}

// Until the flat table exists (and after it is dropped) the lookup's one
// bounds test sends every address to the binary search.
TEST(Lookup, WithoutTheFlatTableTheLookupReadsNoSlot) {
    DispatchTable table({{0x00012000, 0, fn_first}}, false);
    EXPECT_EQ(g_flat_lookup.count, 0u);
    EXPECT_EQ(vavodo_lookup(0x00012000), fn_first);
    ASSERT_EQ(vavodo_dispatch_init(), 1);
    EXPECT_EQ(g_flat_lookup.count, uint32_t{VAVODO_FLAT_COUNT});
    vavodo_dispatch_shutdown();
    EXPECT_EQ(g_flat_lookup.count, 0u);
    EXPECT_EQ(g_flat_lookup.slots, nullptr);
    EXPECT_EQ(vavodo_lookup(0x00012000), fn_first);
}

}  // namespace
