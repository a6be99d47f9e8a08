// The projectile table found in guest RAM, and the select voice release.
#include <cstdio>
#include <string>

#include "hero_hook_test.h"
#include "launch_bench.h"
#include "mods/fixes/projectile_table.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Each test plants a table in guest RAM and looks records up through proj_record, with s_prec_va
// showing where the table was last found. Records are 64 bytes apart, so type 5 lies 320 bytes
// past the start.
class ProjectileTable : public HeroHookTest {
protected:
    // A table of `n` records at `at`.
    static void plant(uint32_t at, uint32_t n) {
        plant_projectile_records(at, n);
        // The word at offset 24 carries the record's index, so a log line can be matched to its
        // record.
        for (uint32_t j = 0; j < n; j++) wr32(at + 64 * j + 24, 0xA0000000 + j);
    }
};

TEST_F(ProjectileTable, FoundAtAnyWordAndFoundAgainAfterItMoved) {
    const uint32_t first = guest_ram(0x4000) + 0x124, second = guest_ram(0x4000) + 0x48;
    plant(first, 24);
    EXPECT_EQ(proj_record(5), first + 5 * 64);
    EXPECT_EQ(s_prec_va, first);
    // Found again without a search: an earlier copy planted before it is not
    // found, since records 0 and 1 are tested where the table was.
    plant(first - 0x100, 2);
    EXPECT_EQ(proj_record(23), first + 23 * 64);
    EXPECT_EQ(s_prec_va, first);
    // Spoils the earlier copy's first word, or the next search could stop there instead of at the
    // moved table.
    wr32(first - 0x100, 0x77);
    // A level load moved it.
    wr32(first, 0x77);
    plant(second, 24);
    EXPECT_EQ(proj_record(3), second + 3 * 64);
    EXPECT_EQ(s_prec_va, second);
}

TEST_F(ProjectileTable, ATypeBeyondTheRecordsHasNone) {
    const uint32_t at = guest_ram(0x4000) + 0x10;
    plant(at, 24);
    // The last valid type is asked first, so the zeros below come from the type and not from a
    // table that wasn't found.
    EXPECT_EQ(proj_record(23), at + 23 * 64);
    EXPECT_EQ(proj_record(24), 0u);
    EXPECT_EQ(proj_record(30), 0u);
    // Times 64 this wraps in 32 bits to 64 bytes before the table, so a missing range check would
    // give a plausible address.
    EXPECT_EQ(proj_record(0xFFFFFFFF), 0u);
}

TEST_F(ProjectileTable, RecordOnesLastWordMustBeZero) {
    const uint32_t at = guest_ram(0x4000) + 0x10;
    plant(at, 2);
    // 0x7C is 64 + 60, the last word of record 1. Record 0 stays intact, yet type 0 gets no record
    // either.
    wr32(at + 0x7C, 1);
    set_switch("MK_SHOTLOG", "1");
    LogLines log;
    EXPECT_EQ(proj_record(0), 0u);
    EXPECT_EQ(s_prec_va, 0u);
    EXPECT_TRUE(log.has("[SHOT] projectile table at 00000000\n"));
}

TEST_F(ProjectileTable, ShotLogListsTheRecordsInOrder) {
    const uint32_t at = guest_ram(0x4000) + 0x10;
    plant(at, 3);
    set_switch("MK_SHOTLOG", "1");
    LogLines log;
    proj_record(1);
    char head[64];
    std::snprintf(head, sizeof head, "[SHOT] projectile table at %08X\n", at);
    EXPECT_TRUE(log.has(head));
    EXPECT_TRUE(log.has("[SHOT]  proj  0: 00000000 00000000 42000000 40400000 42C80000 41200000 A0000000 00000000 "
                        "00000000 00000000 00000000 00000000 00000000 00000000 00000000 00000000\n"));
    EXPECT_TRUE(log.has("[SHOT]  proj  2: 00000002 00000002 "));
    // Three records were planted, so the listing must stop after index 2.
    EXPECT_FALSE(log.has("[SHOT]  proj  3:"));
}

TEST_F(ProjectileTable, TheSelectCuesGoBackAfter400Milliseconds) {
    struct Case {
        uint64_t after;
        int voice_ok;
        const char* no_voice;
        bool bank;
        bool given_back, cleared;
    };
    // Exactly 400 keeps the cues and 401 clears them. The last three rows each change one
    // condition at 401, and s_sel_set still drops to 0.
    const Case cases[] = {
        {400, 1, nullptr, true, false, false}, {401, 1, nullptr, true, true, true},
        {401, 1, "1", true, false, true},      {401, 1, nullptr, false, false, true},
        {401, 0, nullptr, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after * 100 + c.voice_ok * 10 + (c.no_voice ? 1 : 0));
        set_switch("MK_NOVOICE", c.no_voice);
        wr32(0x006B4588, 0x52544E49);
        // Without the bank just this second word is off by one, so a match on the first word alone
        // is not enough.
        wr32(0x006B458C, c.bank ? 0x45434146 : 0x45434147);
        s_selv_ok = c.voice_ok;
        s_sel_set = 1;
        s_sel_tick = now();
        now() += c.after;
        select_gone();
        EXPECT_EQ(s_sel_set, c.cleared ? 0 : 1);
    }
}

}  // namespace
