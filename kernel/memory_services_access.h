// Small helpers the memory and hardware services share: whether guest memory
// the game points at can be read or written without faulting, and whether a
// per-call log line is still within the kernel log budget.
#pragma once
#include <cstdint>

// Whether every byte of [address, address + length) lies in mapped guest
// pages that can be read (written). Address 0 is never accessible; a length
// of 0 asks only for the page holding the address. Computed in 64 bits, so
// nothing wraps at the top of the window.
bool kmem_readable(uint32_t address, uint64_t length);
bool kmem_writable(uint32_t address, uint64_t length);

// Writes a guest word when the pointer is non-zero and writable; returns
// whether it was written.
bool kmem_put32(uint32_t address, uint32_t value);

// Whether the current kernel call is within the per-call log budget
// (VAVODO_KERNEL_LOG_BUDGET, default 200) divided by `share` (1: all of it,
// 2: the half the contiguous-memory services use).
bool kmem_log_on(int share);
