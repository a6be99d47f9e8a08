// A test's wait for the guest threads it spawned to end.
#pragma once
#include <chrono>

#include "platform/hostsync.h"
#include "runtime/guest_heap.h"

namespace vavodo_test {

// Until every spawned guest thread has ended (its stack given back), or a
// minute has passed: on a loaded two-processor machine a thread's yields and
// logged kernel calls take seconds.
inline void wait_for_spawned_threads() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (__atomic_load_n(&g_thread_stacks_used, __ATOMIC_ACQUIRE) != 0 && std::chrono::steady_clock::now() < end)
        hs_yield();
}

}  // namespace vavodo_test
