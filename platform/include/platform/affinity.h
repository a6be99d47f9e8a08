// Processor affinity of the process and its threads, for the single-processor
// rule of the game thread and the service threads that keep off its processor.
#pragma once
#include <cstdint>

// Restricts the whole process to the processors of `mask` (which must lie in
// the process's own). Returns false when refused.
bool plat_restrict_process(uint64_t mask);
// The process's and the system's processor masks (bit n = processor n): the
// process's own is the one it was started with (as narrowed by
// plat_restrict_process), whatever its threads' masks are now. Returns false
// when they cannot be read.
bool plat_process_affinity(uint64_t* process_mask, uint64_t* system_mask);
// Sets the calling thread's processor mask; returns the previous mask, 0 on failure.
uint64_t plat_set_thread_affinity(uint64_t mask);
// The processor mask of thread `thread_id` of this process (an id
// plat_list_threads gives), 0 when it cannot be read: the thread is gone, or
// the host is Windows, where no thread can leave the process's mask.
uint64_t plat_thread_affinity_of(uint32_t thread_id);
// Asks the system to keep `bytes` of stack for handling a stack overflow on
// the calling thread (a no-op where the host has no such guarantee).
void plat_thread_stack_guarantee(uint32_t bytes);
