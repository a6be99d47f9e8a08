// Page protection through the bridges: answered from and recorded in the
// protection record of the guest window, and never beyond the window.
#include <gtest/gtest.h>

#include <initializer_list>

#include "kernel/bridge.h"
#include "kernel/memory_services.h"
#include "runtime/protection_shadow.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"
#include "bridge_fixture.h"

namespace VAVODO_TEST_FILE {

const uint32_t kEsp = 0x01190000;
const uint32_t kBase = 0x01180000, kSize = 0x01180004, kOld = 0x01180008;
const uint32_t kPage = 0x02000000;  // a heap page the tests play with

using vavodo_test::call;

uint32_t nt_protect(uint32_t base, uint32_t size, uint32_t protection) {
    wr32(kBase, base);
    wr32(kSize, size);
    wr32(kOld, 0xEEEE);
    return call(bridge_NtProtectVirtualMemory, {kBase, kSize, protection, kOld});
}

class Protect : public testing::Test {
protected:
    void TearDown() override {
        xbox_protect_range(kPage, 0x10000, PLAT_PROT_RW);
    }
    vavodo_test::GuestLayout layout_;
    vavodo_test::GuestThread thread_{kEsp};
};

TEST_F(Protect, QueryAnswersTheRecord) {
    const struct {
        uint32_t address, want;
    } cases[] = {
        {0, 0},           {0x00100000, 4}, {0x80001234, 4}, {0x84000000, 4},
        {0x74000000, 1},  // past the last mirror: nothing mapped
        {0xFE000000, 1},  // the kernel import addresses
        {0xFFFFFFFF, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(call(bridge_MmQueryAddressProtect, {c.address}), c.want) << std::hex << c.address;
}

TEST_F(Protect, SetUsesASingleLowBitElseReadWrite) {
    const struct {
        uint32_t protection, want;
    } cases[] = {
        {0x01, 1}, {0x02, 2}, {0x04, 4}, {0x08, 4}, {0x10, 2}, {0x20, 2}, {0x40, 4},
        {0x102, 2},  // a modifier above the low byte
        // Caching attributes keep an accessible page writable; no access stays.
        {0x402, 4}, {0x202, 4}, {0x410, 4}, {0x401, 1}, {0x201, 1},
        {0x03, 4},   // two bits
        {0x00, 4},   {0x80, 4}, {0xFFFFFFFF, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(bridge_MmSetAddressProtect, {kPage + 0x10, 0x20, c.protection}), 0u);
        EXPECT_EQ(call(bridge_MmQueryAddressProtect, {kPage}), c.want) << std::hex << c.protection;
        EXPECT_EQ(call(bridge_MmQueryAddressProtect, {kPage + 0x1000}), 4u);  // the next page is left alone
    }
}

TEST_F(Protect, ReadOnlyPagesReallyRefuseWrites) {
    call(bridge_MmSetAddressProtect, {kPage, 0x1000, 0x02});
    EXPECT_EQ(rd32(kPage), 0u);  // still readable
    EXPECT_DEATH(wr32(kPage, 1), "");
    call(bridge_MmSetAddressProtect, {kPage, 0x1000, 0x04});
    wr32(kPage, 1);
    EXPECT_EQ(rd32(kPage), 1u);
}

TEST_F(Protect, SetIsClampedToTheWindow) {
    const struct {
        uint32_t address, size;
    } cases[] = {
        {0xFFFFF000, 0x10000},     // runs past 4 GB
        {0xFFFFFFFF, 0xFFFFFFFF},  // address + size wraps in 32 bits
        {0xFF0FF000, 0x2000},      // flash aperture end: the second page is not guest memory
        {0x74000000, 0x1000},      // unmapped
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(bridge_MmSetAddressProtect, {c.address, c.size, 0x01}), 0u) << std::hex << c.address;
        EXPECT_EQ(nt_protect(c.address, c.size, 0x02), 0xC0000005u) << std::hex << c.address;
    }
    EXPECT_EQ(call(bridge_MmQueryAddressProtect, {0xFF0FF000}), 4u);  // nothing changed on the mapped part
    EXPECT_EQ(call(bridge_MmQueryAddressProtect, {0xFFFFF000}), 1u);
}

TEST_F(Protect, NtProtectAnswersTheOldProtection) {
    const struct {
        uint32_t size, protection, status, old, now;
    } cases[] = {
        {0x2000, 0x02, 0, 4, 2},
        {0x2000, 0x40, 0, 2, 4},
        {0x10, 0x01, 0, 4, 1},
        {0, 0x04, 0, 1, 4},  // size 0: the page holding the base
        {0x1000, 0x104, 0, 4, 4},
        {0x1000, 0x03, 0xC0000005, 0xEEEE, 4},  // not a protection the host knows
        {0x1000, 0x00, 0xC0000005, 0xEEEE, 4},
        {0x1000, 0x10002, 0xC0000005, 0xEEEE, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nt_protect(kPage, c.size, c.protection), c.status) << std::hex << c.protection;
        EXPECT_EQ(rd32(kOld), c.old) << std::hex << c.protection;
        EXPECT_EQ(xbox_MmQueryAddressProtect(kPage), c.now) << std::hex << c.protection;
        EXPECT_EQ(rd32(kBase), kPage);  // the base and size words stay as given
    }
}

TEST_F(Protect, NtProtectWithBadPointers) {
    EXPECT_EQ(call(bridge_NtProtectVirtualMemory, {0, kSize, 4, kOld}), 0xC0000005u);
    EXPECT_EQ(call(bridge_NtProtectVirtualMemory, {kBase, 0xFFFFFFFE, 4, kOld}), 0xC0000005u);
    wr32(kBase, 0);
    EXPECT_EQ(call(bridge_NtProtectVirtualMemory, {kBase, kSize, 4, kOld}), 0xC0000005u);
    // An old-protection pointer that cannot be written is skipped.
    wr32(kBase, kPage);
    wr32(kSize, 0x1000);
    EXPECT_EQ(call(bridge_NtProtectVirtualMemory, {kBase, kSize, 2, 0xFFFFFFF0}), 0u);
    EXPECT_EQ(call(bridge_NtProtectVirtualMemory, {kBase, kSize, 4, 0}), 0u);
}

}  // namespace
