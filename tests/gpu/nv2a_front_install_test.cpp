// The graphics front end installed in the runtime and the kernel: the
// acknowledge thread the address-space layout starts, and the display-mode
// bridge's framebuffer note. The hooks are global: each test starts and
// ends with the front end uninstalled, whatever ran before it.
#include <gtest/gtest.h>

#include "gpu/nv2a_mirrors.h"
#include "kernel/hal_services.h"
#include "kernel/time_services.h"
#include "kernel/timer_thread.h"
#include "platform/hostsync.h"
#include "runtime/address_space.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"

namespace VAVODO_TEST_FILE {

class FrontInstall : public testing::Test {
protected:
    void SetUp() override { nv2a_front_uninstall_for_tests(); }
    void TearDown() override { nv2a_front_uninstall_for_tests(); }
};

TEST_F(FrontInstall, SetsEveryHookOnce) {
    EXPECT_EQ(g_nv2a_ack_body, nullptr);
    EXPECT_EQ(xbox_set_display_framebuffer_hook, nullptr);
    nv2a_front_install();
    EXPECT_EQ(g_nv2a_ack_body, &nv2a_ack_thread);
    EXPECT_EQ(xbox_set_display_framebuffer_hook, &xbox_SetDisplayFramebuffer);
    EXPECT_EQ(xbox_pb_take_callback_hook, &xbox_PbTakeCallback);
    EXPECT_EQ(xbox_pb_wake_if_pending_hook, &xbox_PbWakeIfPending);
    nv2a_front_install();  // a second call changes nothing
    EXPECT_EQ(g_nv2a_ack_body, &nv2a_ack_thread);
}

TEST_F(FrontInstall, TheLayoutStartsTheRealAcknowledgeThreadAndStopsIt) {
    nv2a_front_install();
    {
        vavodo_test::GuestLayout layout;
        ASSERT_EQ(layout.result(), 1);
        EXPECT_TRUE(layout.logged("  NV2A busy-bit ack: 6 register(s) acknowledged\n")) << layout.log();
        // The interrupt-pending bit the guest library waits on is cleared by
        // the thread (bounded wait for another thread's pass, not a timing).
        uint32_t* reg = gptr<uint32_t>(0xFD100410u);
        __atomic_store_n(reg, 0x00010003u, __ATOMIC_RELAXED);
        for (int i = 0; i < 20000 && __atomic_load_n(reg, __ATOMIC_RELAXED) != 3u; i++) hs_sleep(1, false);
        EXPECT_EQ(__atomic_load_n(reg, __ATOMIC_RELAXED), 3u);
    }
    EXPECT_EQ(g_nv2a_ack_stop.load(), 0) << "the shutdown joined the thread and cleared the flag";
}

TEST_F(FrontInstall, DisplayModeBridgeReachesTheMirrors) {
    nv2a_front_install();
    vavodo_test::GuestLayout layout;
    vavodo_test::GuestThread thread(0x01190000);
    // (adapter, step, mode, format, pitch, framebuffer): a physical address
    // goes to its place in the contiguous window.
    const uint32_t args[] = {0, 1, 0x12345678, 0x1E, 2560, 0x00A00000};
    for (uint32_t k = 0; k < 6; k++) wr32(0x01190000 + 4 * k, args[k]);
    testing::internal::CaptureStderr();
    bridge_AvSetDisplayMode();
    testing::internal::GetCapturedStderr();
    uint32_t pitch = 0;
    EXPECT_EQ(xbox_GetDisplayFramebuffer(&pitch), 0x80A00000u);
    EXPECT_EQ(pitch, 2560u);
}

}  // namespace
