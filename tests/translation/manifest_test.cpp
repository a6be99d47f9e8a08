// The generated table and rows as a whole: sorted, in the code range, the entry
// point named, every manual-table address resolving, every replaced body
// reachable. The counts are printed, never checked.
#include <gtest/gtest.h>

#include <cstdio>

#include "runtime/abi_table.h"
#include "runtime/program/program_table.h"
#include "runtime/vavodo.h"
#include "support/expected_report.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class Manifest : public GuestCodeTest {};

TEST_F(Manifest, TableIsSortedUniqueAndInTheCodeRange) {
    const vavodo_entry* table = vavodo_program_table();
    size_t count = vavodo_program_table_count();
    ASSERT_GT(count, 0u);
    EXPECT_TRUE(vavodo_table_is_valid(table, count));
    EXPECT_GE(table[0].address, 0x00012000u);
    EXPECT_LE(table[count - 1].address, 0x008F0E91u);
    const vavodo_abi_row* entry = vavodo_abi_find(0x000FB71D);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->name, "xbe_entry_point");
    EXPECT_EQ(vavodo_lookup(0x000FB71D), entry->fn);
}

// The bound manual table: every entry of the game's list, exact addresses
// only; all but the copy routine's pieces have manifest rows.
TEST_F(Manifest, ManualTableIsBoundWithExactAddresses) {
    const uint32_t listed[] = {0x0001B580, 0x0001B740, 0x0004E890, 0x0008FB60, 0x000CC9C0, 0x000CCA50, 0x000CF450,
                               0x000E3350, 0x000E3AF0, 0x000E6080, 0x000E60B0, 0x000E6AC0, 0x00100F50, 0x001010AC,
                               0x001010B4, 0x001010C0, 0x001010D4, 0x001011EC, 0x001011F4, 0x00101248, 0x00101250,
                               0x00101260, 0x00101274, 0x00117AD0, 0x0011A710, 0x0011A740, 0x0011A8E0, 0x0011C522,
                               0x0011DA80, 0x0012F10A, 0x00134940};
    ASSERT_EQ(g_vavodo_manual_count, sizeof listed / sizeof listed[0]);
    EXPECT_TRUE(vavodo_table_is_valid(g_vavodo_manual, g_vavodo_manual_count));
    for (uint32_t a : listed) {
        SCOPED_TRACE(testing::Message() << std::hex << a);
        EXPECT_NE(vavodo_lookup_manual(a), nullptr);
        EXPECT_EQ(vavodo_lookup_manual(a + 1), nullptr);
        const bool copy_piece = a >= 0x001010AC && a <= 0x00101274;
        EXPECT_EQ(vavodo_abi_find(a) != nullptr, !copy_piece);
    }
}

TEST_F(Manifest, EveryReplacedBodyIsReachedThroughItsAddress) {
    size_t built = 0, stubs = 0, unknown = 0;
    const vavodo_abi_row* rows = vavodo_program_abi();
    for (size_t i = 0; i < vavodo_program_abi_count(); i++) {
        const vavodo_abi_row& r = rows[i];
        built += r.built;
        stubs += !r.built;
        unknown += r.pops < 0;
        if (!r.replaced) continue;
        // Callers reach the built override or the forwarder, never the body.
        vavodo_fn reached = vavodo_lookup(r.address);
        EXPECT_NE(reached, nullptr) << r.name;
        EXPECT_NE(reached, r.fn) << r.name;
    }
    printf("%zu of 8,724 table entries built, %zu stubs, %zu rows with unknown pops (%zu table entries, %zu rows)\n",
           built, stubs, unknown, vavodo_program_table_count(), vavodo_program_abi_count());
}

// Words of data the manifest lists as `data` rows (a float, the sound
// library's lock record, the push-buffer sizes): no table entry and no ABI
// row, so a call through one is the unresolved-call report, never a stub.
TEST_F(Manifest, ACallThroughADataRowIsUnresolved) {
    const uint32_t data[] = {0x00127564, 0x00127568, 0x001340E4, 0x001340F0, 0x0013410C,
                             0x00134780, 0x0017AFE4, 0x001850F4, 0x001850F8, 0x0018AC38};
    for (uint32_t a : data) {
        SCOPED_TRACE(testing::Message() << std::hex << a);
        EXPECT_EQ(vavodo_lookup(a), nullptr);
        EXPECT_EQ(vavodo_abi_find(a), nullptr);
        char line[64];
        std::snprintf(line, sizeof line, "[ICALL] Failed to resolve VA 0x%08X", a);
        ExpectedReport lost(line);
        const uint32_t esp = g_esp;
        g_eax = 0x5A5A;
        vavodo_icall(a, 0x00128C08);
        EXPECT_EQ(g_eax, 0u);
        EXPECT_EQ(g_esp, esp);
    }
}

}  // namespace
