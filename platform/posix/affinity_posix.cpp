#include "platform/affinity.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>

namespace {

uint64_t mask_of(const cpu_set_t& set) {
    uint64_t mask = 0;
    for (int cpu = 0; cpu < 64; ++cpu)
        if (CPU_ISSET(cpu, &set)) mask |= uint64_t{1} << cpu;
    return mask;
}

cpu_set_t set_of(uint64_t mask) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0; cpu < 64; ++cpu)
        if (mask & (uint64_t{1} << cpu)) CPU_SET(cpu, &set);
    return set;
}

uint64_t starting_mask() {
    cpu_set_t set;
    return sched_getaffinity(0, sizeof set, &set) == 0 ? mask_of(set) : 0;
}

// Linux has no process mask: every thread carries its own, and new threads
// inherit their creator's. The process's own is the main thread's as the
// program was started (read before main runs, so before the main thread is
// pinned), narrowed only by plat_restrict_process.
std::atomic<uint64_t> s_process_mask{starting_mask()};

}  // namespace

bool plat_restrict_process(uint64_t mask) {
    // Restricting the calling (main) thread before any other starts restricts
    // every later thread.
    cpu_set_t set = set_of(mask);
    if (sched_setaffinity(0, sizeof set, &set) != 0) return false;
    s_process_mask.store(mask, std::memory_order_relaxed);
    return true;
}

bool plat_process_affinity(uint64_t* process_mask, uint64_t* system_mask) {
    uint64_t mask = s_process_mask.load(std::memory_order_relaxed);
    if (!mask) {
        mask = starting_mask();
        if (!mask) return false;
    }
    *process_mask = mask;
    long n = sysconf(_SC_NPROCESSORS_CONF);
    *system_mask = n >= 64 ? ~uint64_t{0} : ((uint64_t{1} << (n > 0 ? n : 1)) - 1);
    return true;
}

uint64_t plat_set_thread_affinity(uint64_t mask) {
    cpu_set_t old_set;
    if (pthread_getaffinity_np(pthread_self(), sizeof old_set, &old_set) != 0) return 0;
    cpu_set_t set = set_of(mask);
    if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) != 0) return 0;
    return mask_of(old_set);
}

uint64_t plat_thread_affinity_of(uint32_t thread_id) {
    cpu_set_t set;
    return sched_getaffinity(static_cast<pid_t>(thread_id), sizeof set, &set) == 0 ? mask_of(set) : 0;
}

void plat_thread_stack_guarantee(uint32_t) {}
