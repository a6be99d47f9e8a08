// The real timer thread: started by the first guest timer, it runs a timer
// DPC on its own worker stack and thread block at DISPATCH_LEVEL, holding the
// CPU lock, and takes DPCs queued from guest threads.
#include <gtest/gtest.h>

#include <atomic>
#include <initializer_list>

#include "bridge_fixture.h"
#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/irql.h"
#include "kernel/timer_thread.h"
#include "platform/hostsync.h"
#include "platform/system.h"
#include "runtime/guest_heap.h"
#include "runtime/runtime_threads.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"

namespace VAVODO_TEST_FILE {

const uint32_t kEsp = 0x01190000;
const uint32_t kObj = 0x03000000;

using vavodo_test::call;

struct dpc_view {
    std::atomic<uint32_t> tid, esp, fs_base, irql, blocks, held;
};
dpc_view s_view[2];
hs_object* s_ran;

void dpc_routine() {  // DeferredRoutine(Dpc, Context, Argument1, Argument2)
    dpc_view& v = s_view[rd32(g_esp + 8) & 1];
    v.tid = plat_thread_id();
    v.esp = g_esp;
    v.fs_base = g_fs_base;
    v.irql = g_current_irql;
    v.blocks = static_cast<uint32_t>(xbox_IrqlBlocksInterrupts());
    v.held = static_cast<uint32_t>(g_cpu_lock_held);
    hs_semaphore_release(s_ran, 1, nullptr);
    vavodo_ret(16);
}

// Whatever ran before in the process: the first timer starts the thread.
class TimerThreadLive : public testing::Test {
protected:
    void SetUp() override {
        kernel_timer_autostart_for_tests(true);
        runtime_threads_stop_all(5000);  // a timer thread an earlier test left
        timer_thread_reset_for_tests();
        xbox_HeapReset();  // the thread's block comes from the guest heap, which earlier tests may have spent
    }
};

TEST_F(TimerThreadLive, FirstTimerStartsTheThreadThatRunsDpcs) {
    vavodo_test::GuestLayout layout;
    vavodo_test::GuestThread thread(kEsp);
    vavodo_test::DispatchTable table({{0x21000, 0, dpc_routine}});
    s_ran = hs_semaphore_create(0, 8);
    uint32_t timer = kObj, dpc = kObj + 0x40, dpc2 = kObj + 0x80;
    call(bridge_KeInitializeTimerEx, {timer, 0});
    call(bridge_KeInitializeDpc, {dpc, 0x21000, 0});
    call(bridge_KeInitializeDpc, {dpc2, 0x21000, 1});
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(bridge_KeSetTimer, {timer, 0xFFFFFFFF, 0xFFFFFFFF, dpc}), 0u);  // due: 100 ns from now
    EXPECT_EQ(hs_wait(s_ran, HS_INFINITE, false), HS_WAIT_OBJECT_0);
    EXPECT_EQ(call(bridge_KeInsertQueueDpc, {dpc2, 0, 0}), 1u);
    EXPECT_EQ(hs_wait(s_ran, HS_INFINITE, false), HS_WAIT_OBJECT_0);
    kernel_timer_stop_for_tests();
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("  [TIMER] Sleep(1) takes "), std::string::npos) << out;
    for (const dpc_view& v : s_view) {
        EXPECT_NE(v.tid.load(), plat_thread_id());
        EXPECT_EQ(v.irql.load(), 2u);
        EXPECT_EQ(v.blocks.load(), 1u);
        EXPECT_EQ(v.held.load(), 2u) << "the tick's own hold and the raise's";
        EXPECT_GT(v.esp.load(), 0x009A0000u);
        EXPECT_LT(v.esp.load(), 0x009E0000u) << "on the first worker stack";
        EXPECT_NE(v.fs_base.load(), 0x4000u) << "a thread block of its own";
    }
    EXPECT_EQ(s_view[0].tid.load(), s_view[1].tid.load());
    EXPECT_EQ(rd32(timer + 4), 1u);
    EXPECT_GT(g_timer_loops.load(), 0u);
    hs_close(s_ran);
}

}  // namespace
