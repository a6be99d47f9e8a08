// Exports the console defines as data but the game imports as functions:
// each returns an address in the kernel data area (refreshing the value
// there where it changes), plus the debugger flags.
#include <atomic>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/kernel_data.h"
#include "runtime/clock.h"
#include "runtime/guest_heap.h"

static void answer_self(uint32_t address) {
    wr32(address, address);
    g_eax = address;
}

void bridge_MmGlobalData() {
    answer_self(KERNEL_GLOBAL_DATA_VA);
}

void bridge_KeInterruptTime() {
    wr64(KERNEL_INTERRUPT_TIME_VA, mk_tick_ms() * 10000u);
    g_eax = KERNEL_INTERRUPT_TIME_VA;
}

void bridge_KeSystemTime() {
    wr64(KERNEL_SYSTEM_TIME_VA, mk_system_time_100ns());
    g_eax = KERNEL_SYSTEM_TIME_VA;
}

void bridge_ObDirectoryObjectType() {
    answer_self(KERNEL_DIRECTORY_TYPE_VA);
}

void bridge_ObpObjectHandleTable() {
    answer_self(KERNEL_HANDLE_TABLE_VA);
}

void bridge_ObSymbolicLinkObjectType() {
    answer_self(KERNEL_SYMLINK_TYPE_VA);
}

void bridge_KiBugCheckData() {
    g_eax = KERNEL_BUG_CHECK_DATA_VA;
}

void bridge_KdDebuggerEnabled() {
    g_eax = 0;
}

void bridge_KdDebuggerNotPresent() {
    g_eax = 1;
}

// A zeroed 16-byte key block from the guest heap, made once and kept. Two
// first calls racing keep the block that was published first.
void bridge_XboxEEPROMKey() {
    static std::atomic<uint32_t> s_block;
    uint32_t block = s_block.load(std::memory_order_acquire);
    if (!block) {
        uint32_t fresh = xbox_HeapAlloc(16, 16);
        uint32_t expected = 0;
        if (fresh && !s_block.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
            xbox_HeapFree(fresh);
            fresh = expected;
        }
        block = fresh;
    }
    g_eax = block;
}
