// The controllers' register pages really trapped: guest accesses compiled
// with the project's flags fault and are carried out by the fault handler.
#include <gtest/gtest.h>

#include <atomic>

#include "input/ohci_controller.h"
#include "input/usb_thread.h"
#include "input_test_support.h"
#include "runtime/diagnostics.h"
#include "runtime/guest_memory.h"
#include "support/guest_layout.h"


namespace VAVODO_TEST_FILE {
using namespace input_test;

// Sends the ordinary guest memory helpers at the controllers' addresses, so each access faults, is
// decoded by the handler and ends in a register. The setting, the guest layout and the fault
// handler must be in place before xbox_OhciInit. The controller thread is stopped before the
// layout goes away.
TEST(OhciTrapped, GuestAccessesReachTheRegisters) {
    mk_setenv("VAVODO_USB", "1");
    vavodo_test::GuestLayout layout;
    static std::atomic<int> passes;
    ohci_sleep_for_tests([](uint32_t) { passes++; });  // the idle thread ends at once
    mk_diagnostics_install();
    xbox_OhciInit();
    ASSERT_EQ(g_ohci_enabled, 1);
    EXPECT_EQ(xbox_OhciOwnsAddress(OHCI_BASE0 + 0x10), 1);
    EXPECT_EQ(xbox_OhciOwnsAddress(OHCI_BASE1 + 0xFFF), 1);
    EXPECT_EQ(xbox_OhciOwnsAddress(OHCI_BASE0 + OHCI_PAGE), 0);

    EXPECT_EQ(rd32(OHCI_BASE0 + OHCI_REVISION), 0x10u);
    EXPECT_EQ(rd16(OHCI_BASE0 + OHCI_RH_DESCRIPTOR_A), 0x202u);
    wr32(OHCI_BASE0 + OHCI_INT_ENABLE, 0x80000000u);
    // A read-modify-write in one instruction: 0x80000000 with 0x40 added gives 0x80000040.
    atomic_or32(OHCI_BASE0 + OHCI_INT_ENABLE, 0x40);
    EXPECT_EQ(rd32(OHCI_BASE0 + OHCI_INT_ENABLE), 0x80000040u);
    wr32(OHCI_BASE0 + OHCI_INT_DISABLE, 0x40);
    EXPECT_EQ(rd32(OHCI_BASE0 + OHCI_INT_ENABLE), 0x80000000u);
    // Byte 1 of the register, so 0x12 reads back as 0x1200.
    wr8(OHCI_BASE1 + OHCI_CONTROL_HEAD_ED + 1, 0x12);
    EXPECT_EQ(rd32(OHCI_BASE1 + OHCI_CONTROL_HEAD_ED), 0x1200u);
    wr64(OHCI_BASE0 + OHCI_CONTROL_HEAD_ED, 0x0000002000000010ull);
    EXPECT_EQ(rd32(OHCI_BASE0 + OHCI_CONTROL_CURRENT_ED), 0x20u);
    EXPECT_EQ(rd8(OHCI_BASE0 + OHCI_CONTROL_HEAD_ED), 0x10u);
    EXPECT_GT(ohci_hc(0)->reads, 0u);
    // Zero means the decoder knew every instruction that touched the first controller.
    EXPECT_EQ(ohci_hc(0)->undecoded, 0u);
    ohci_stop_for_tests();
    mk_setenv("VAVODO_USB", nullptr);
}

}  // namespace
