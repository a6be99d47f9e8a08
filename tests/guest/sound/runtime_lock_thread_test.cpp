// The stream lock at a raised IRQL while another thread holds the section:
// the entry waits out the replacement's bound, runs its implementation
// without the section and leaves nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kernel/critical_sections.h"
#include "runtime_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class RuntimeLockThreads : public RuntimeTest {};

TEST_F(RuntimeLockThreads, AnEntryAtDispatchLevelGoesAheadWithoutAHeldSection) {
    const uintptr_t section = g_xbox_mem_offset + 0x00139F58;
    xbox_RtlInitializeCriticalSection(section);
    std::atomic<bool> held{false}, done{false};
    std::thread holder([&] {
        xbox_RtlEnterCriticalSection(section);
        held.store(true);
        while (!done.load()) std::this_thread::yield();
        xbox_RtlLeaveCriticalSection(section);
    });
    while (!held.load()) std::this_thread::yield();

    SlotFake leave(0x0016FFA0, 4);
    FakeFn implementation(0x00135A46, 8);
    implementation.returns_eax(0x1234);
    set_irql_byte(2);
    const uint32_t eax = GuestCall(0x00134B72).args({0x00350008, 0}).pops(8).result(Result::Eax).run().eax;
    set_irql_byte(0);
    done.store(true);
    holder.join();

    EXPECT_EQ(eax, 0x1234u);
    ASSERT_EQ(implementation.calls.size(), 1u);
    EXPECT_EQ(implementation.calls[0].args, (std::vector<uint32_t>{0x00350000, 0}));
    EXPECT_EQ(implementation.calls[0].esi, 0u) << "not entered";
    EXPECT_TRUE(leave.calls.empty());

    // Once the holder is gone the same entry takes and leaves the section.
    EXPECT_EQ(GuestCall(0x00134B72).args({0x00350008, 0}).pops(8).result(Result::Eax).run().eax, 0x1234u);
    EXPECT_EQ(leave.calls.size(), 1u);
}

}  // namespace
