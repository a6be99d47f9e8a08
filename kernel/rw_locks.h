// The executive's read-write locks: real exclusion that can never block a
// guest thread for ever (see rw_locks.cpp).
#pragma once
#include <atomic>
#include <cstdint>

// Waits that went ahead without the lock, and releases refused because the
// calling thread held nothing.
extern std::atomic<long> g_rwlock_timeouts;
extern std::atomic<long> g_rwlock_refused_releases;

// How long an acquire waits before it goes ahead without the lock.
inline constexpr uint32_t RWLOCK_WAIT_MS = 2000;

// Tests only: the wait before going ahead, and a fresh start (every lock
// free, the locks on, the counters and reports back at zero).
void rw_locks_wait_ms_for_tests(uint32_t ms);
void rw_locks_reset_for_tests();
