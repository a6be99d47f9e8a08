// The per-page protection record of the guest window.
#include <gtest/gtest.h>

#include "runtime/guest_memory.h"
#include "runtime/protection_shadow.h"
#include "support/guest_layout.h"

using vavodo_test::GuestLayout;

namespace VAVODO_TEST_FILE {

TEST(ProtectionShadow, ChangesAreRecordedPerPageAndCanBeUndone) {
    GuestLayout layout;
    const struct {
        uint32_t address;
        uint64_t size;
        uint32_t first_page, last_page;  // pages that change
    } cases[] = {
        {0x00300000, 0x1000, 0x00300000, 0x00300000},
        {0x00300010, 0x10, 0x00300000, 0x00300000},  // part of a page: the whole page
        {0x00300FFC, 8, 0x00300000, 0x00301000},     // straddles two pages
        {0x80001000, 0x3000, 0x80001000, 0x80003000},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(xbox_protect_range(c.address, c.size, PLAT_PROT_READ), 1) << std::hex << c.address;
        EXPECT_EQ(xbox_query_protect(c.first_page - 0x1000), PLAT_PROT_RW) << std::hex << c.address;
        for (uint32_t p = c.first_page; p <= c.last_page; p += 0x1000)
            EXPECT_EQ(xbox_query_protect(p + 0x123), PLAT_PROT_READ) << std::hex << p;
        EXPECT_EQ(xbox_query_protect(c.last_page + 0x1000), PLAT_PROT_RW) << std::hex << c.address;
        wr32(c.first_page - 4, 0xABCD);  // the page before stays writable
        EXPECT_EQ(rd32(c.first_page - 4), 0xABCDu);
        (void)rd32(c.first_page);  // read-only pages read
        ASSERT_EQ(xbox_protect_range(c.address, c.size, PLAT_PROT_RW), 1);
        wr32(c.first_page, 1);  // writable again
        EXPECT_EQ(xbox_query_protect(c.first_page), PLAT_PROT_RW);
    }
}

TEST(ProtectionShadow, RefusesRangesThatAreNotWhollyMapped) {
    GuestLayout layout;
    const struct {
        uint32_t address;
        uint64_t size;
    } cases[] = {
        {0x90000000, 0x1000},  // never mapped
        {0x87FFF000, 0x2000},  // runs off the end of the memory above the window
        {0xFFFFF000, 0x2000},  // leaves the window
        {0x00300000, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xbox_protect_range(c.address, c.size, PLAT_PROT_NONE), 0) << std::hex << c.address;
        int expected =
            (c.address == 0x90000000 || c.address == 0xFFFFF000) ? int{XBOX_PROT_UNMAPPED} : int{PLAT_PROT_RW};
        EXPECT_EQ(xbox_query_protect(c.address), expected) << std::hex << c.address;
    }
    wr32(0x87FFF000, 3);  // nothing was changed on the mapped part
    EXPECT_EQ(rd32(0x87FFF000), 3u);
}

TEST(ProtectionShadow, KnowsWhatIsMapped) {
    EXPECT_EQ(xbox_query_protect(0x10000), XBOX_PROT_UNMAPPED);
    EXPECT_EQ(xbox_protect_range(0x10000, 0x1000, PLAT_PROT_READ), 0);
    {
        GuestLayout layout;
        EXPECT_EQ(xbox_query_protect(0x10000), PLAT_PROT_RW);
        EXPECT_EQ(xbox_query_protect(0x73FFF000), PLAT_PROT_RW);  // last mirror
        EXPECT_EQ(xbox_query_protect(0x74000000), XBOX_PROT_UNMAPPED);
        EXPECT_EQ(xbox_query_protect(0xF3FFF000), PLAT_PROT_RW);  // tiled alias
        EXPECT_EQ(xbox_query_protect(0xFE000000), XBOX_PROT_UNMAPPED);
        EXPECT_EQ(xbox_range_unmapped(0x74000000, 0x0C000000), 1);
        EXPECT_EQ(xbox_range_unmapped(0x74000000, 0x0C001000), 0);
        EXPECT_EQ(xbox_range_unmapped(0xFF100000, 0x00F00000), 1);
        EXPECT_EQ(xbox_range_unmapped(0xFF100000, 0x00F00001), 0);  // past the window
    }
    EXPECT_EQ(xbox_query_protect(0x10000), XBOX_PROT_UNMAPPED);
}

}  // namespace
