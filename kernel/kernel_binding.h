// Binding the executable's kernel imports: data imports point into the kernel
// data area, function imports get a synthetic address 0xFE000000 + 4 x slot
// whose indirect call runs the slot's bridge through kernel_thunk_dispatch.
#pragma once
#include <cstdint>

#include "runtime/dispatch.h"

enum : uint32_t {
    KERNEL_SLOT_COUNT = 378,
    KERNEL_THUNK_VA = 0xFE000000u,
    KERNEL_THUNK_LAST = KERNEL_THUNK_VA + 4u * KERNEL_SLOT_COUNT - 1u,  // 0xFE0005E7
};

// One bound function import per slot (the i-th thunk word is slot i).
extern uint32_t g_slot_ordinals[KERNEL_SLOT_COUNT];
extern vavodo_fn g_slot_bridges[KERNEL_SLOT_COUNT];
extern uint32_t g_slot_arg_bytes[KERNEL_SLOT_COUNT];
extern uint8_t g_slot_arg_unknown[KERNEL_SLOT_COUNT];

// The executable's thunk table (base 0: none known) and its entry count.
extern uint32_t g_thunk_table_base;
extern uint32_t g_thunk_table_count;

// Optional ordinal remap: entry o, when non-zero, replaces ordinal o.
extern const uint16_t* g_ordinal_remap;
extern uint32_t g_ordinal_remap_count;

// The slot the lookup chose for the call about to run, and the guest return
// address of the kernel call in progress.
extern thread_local constinit uint32_t g_kernel_dispatch_slot;
extern thread_local constinit uint32_t g_xbox_kernel_caller;

extern uint64_t g_kernel_call_count;
extern uint64_t g_ordinal_calls[KERNEL_SLOT_COUNT];

// Called by the image loader. A zero base is ignored; a zero count keeps the
// previous one; counts above 378 are clamped (with a message).
void xbox_kernel_set_thunk_address(uint32_t base, uint32_t count);
void xbox_kernel_get_thunk_address(uint32_t* base, uint32_t* count);
void xbox_kernel_set_ordinal_remap(const uint16_t* table, uint32_t count);

// Start-up: opens "xbox_kernel.log", reads XBOX_LOG_LEVEL and reports the
// imports; shutdown closes the log (orderly exits only).
void xbox_kernel_init();
void xbox_kernel_shutdown();

// Writes the kernel data area and binds the thunk table in guest memory.
void xbox_kernel_bridge_init();

// Runs the chosen slot's kernel call on the calling thread's guest registers.
void kernel_thunk_dispatch();

// One line per thread inside a kernel call, to standard error.
void xbox_KernelCallsDump();

// VAVODO_KERNEL_LOG_BUDGET (default 200), read once.
int kernel_log_budget();
// Whether per-call lines may still be written (the call count within the budget).
bool kernel_log_within_budget();

// Tests only: forgets the binding, the counters and the switches read once.
void xbox_kernel_reset_for_tests();
