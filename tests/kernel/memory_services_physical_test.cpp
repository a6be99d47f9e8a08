// Physical addresses and the identity page set, memory statistics and the
// saved-data address.
#include <gtest/gtest.h>

#include <initializer_list>

#include "kernel/bridge.h"
#include "kernel/memory_services.h"
#include "platform/host_machine.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"
#include "bridge_fixture.h"

namespace VAVODO_TEST_FILE {

const uint32_t kEsp = 0x01190000;

using vavodo_test::call;

class Physical : public testing::Test {
protected:
    void SetUp() override {
        xbox_memory_services_reset();
    }
    vavodo_test::GuestLayout layout_;
    vavodo_test::GuestThread thread_{kEsp};
};

TEST_F(Physical, AddressesOfTheWindowDropTheTopBit) {
    const struct {
        uint32_t address, physical;
        int identity;
    } cases[] = {
        {0x80123456, 0x00123456, 0}, {0x80000000, 0x00000000, 0}, {0x87FFFFFF, 0x07FFFFFF, 0},
        {0x00123456, 0x00123456, 1}, {0x88000000, 0x88000000, 1}, {0x7FFFFFFF, 0x7FFFFFFF, 1},
        {0xFFFFF123, 0xFFFFF123, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call(bridge_MmGetPhysicalAddress, {c.address}), c.physical) << std::hex << c.address;
        EXPECT_EQ(xbox_MmGetPhysicalAddress(c.address), c.physical);
        EXPECT_EQ(xbox_PhysIsIdentity(c.address), c.identity) << std::hex << c.address;
    }
}

TEST_F(Physical, IdentityPagesAreRememberedPerPage) {
    EXPECT_EQ(xbox_PhysIsIdentity(0x00123000), 0);
    call(bridge_MmGetPhysicalAddress, {0x00123456});
    EXPECT_EQ(xbox_PhysIsIdentity(0x00123000), 1);
    EXPECT_EQ(xbox_PhysIsIdentity(0x00123FFF), 1);
    EXPECT_EQ(xbox_PhysIsIdentity(0x00124000), 0);
    EXPECT_EQ(xbox_PhysIsIdentity(0x00122FFF), 0);
    // Pages whose home entries collide still find their own entry.
    for (uint32_t i = 0; i < 64; i++) xbox_MmGetPhysicalAddress((0x400u + i * 4096u) << 12);
    for (uint32_t i = 0; i < 64; i++) EXPECT_EQ(xbox_PhysIsIdentity((0x400u + i * 4096u) << 12), 1) << i;
    EXPECT_EQ(xbox_PhysIsIdentity((0x400u + 64 * 4096u) << 12), 0);
}

TEST_F(Physical, AFullSetStopsRecording) {
    for (uint32_t p = 0; p < XBOX_ID_PHYS_ENTRIES; p++) xbox_MmGetPhysicalAddress(0x01000000 + (p << 12));
    EXPECT_EQ(xbox_PhysIsIdentity(0x01000000), 1);
    EXPECT_EQ(xbox_MmGetPhysicalAddress(0x20000000), 0x20000000u);  // answered, not recorded
    EXPECT_EQ(xbox_PhysIsIdentity(0x20000000), 0);
}

TEST_F(Physical, StatisticsRecord) {
    const uint32_t rec = 0x01180000;
    for (int i = 0; i < 9; i++) wr32(rec + 4 * i, 0xEEEEEEEE);
    EXPECT_EQ(call(bridge_MmQueryStatistics, {rec}), 0u);
    uint64_t free_bytes = 0;
    ASSERT_TRUE(plat_available_physical_memory(&free_bytes));
    uint32_t want = free_bytes / 4096 <= 16384 ? static_cast<uint32_t>(free_bytes / 4096) : 8192u;
    const uint32_t words[9] = {36, 16384, want, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 9; i++) EXPECT_EQ(rd32(rec + 4 * i), words[i]) << i;
    EXPECT_EQ(call(bridge_MmQueryStatistics, {0}), 0xC000000Du);
    EXPECT_EQ(call(bridge_MmQueryStatistics, {0xFFFFFFF0}), 0xC0000005u);
}

TEST_F(Physical, SavedDataAddressIsKept) {
    EXPECT_EQ(call(bridge_AvGetSavedDataAddress, {}), 0u);
    EXPECT_EQ(call(bridge_AvSetSavedDataAddress, {0x80400000}), 0u);
    EXPECT_EQ(call(bridge_AvGetSavedDataAddress, {}), 0x80400000u);
    EXPECT_EQ(xbox_AvGetSavedDataAddress(), 0x80400000u);
}

}  // namespace
