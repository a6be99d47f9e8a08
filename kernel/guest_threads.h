// Guest threads on host threads. The translated code keeps the guest
// registers in host thread-local variables, so every guest thread gets a
// host thread of its own with its own register set, guest stack and thread
// block; the first thread the game creates (the title's main thread) runs on
// the game thread inside the creating call. Also the worker stacks of the
// host threads that run guest interrupt code (timer and USB threads) and the
// thread-control exports.
#pragma once
#include <cstdint>

#include "kernel/host_objects.h"
#include "runtime/dispatch.h"

struct hs_thread;

enum : uint32_t {
    GUEST_THREAD_PLACEHOLDER_EX = 0xBEEF0001u,  // PsCreateSystemThreadEx
    GUEST_THREAD_PLACEHOLDER = 0xBEEF0002u,     // PsCreateSystemThread
    WORKER_STACKS = 16,
    WORKER_STACK_BASE = 0x009A0000u,
    WORKER_STACK_BYTES = 0x40000u,
};

// 1 on a host thread made by bridge_spawn_thread; that thread's guest stack top.
extern thread_local constinit uint32_t g_is_spawned_thread;
extern thread_local constinit uint32_t g_thread_stack_top;

// Creation calls so far; when the mode is non-zero the first creation spawns
// a host thread like every later one.
extern uint32_t g_thread_call_count;
void xbox_SetThreadMode(uint32_t mode);

// Starts the guest routine `system_routine(start_routine, start_context)` on a new host thread with
// the guest stack whose initial pointer is `stack_top`; null on failure.
// With `suspended` the thread waits at a start gate before its routine runs,
// until the first resume of its handle (which then reports count 1).
hs_thread* bridge_spawn_thread(uint32_t system_routine, uint32_t start_routine, uint32_t start_context, uint32_t stack_top,
                               bool suspended = false);
// The most recently spawned thread (a reference the caller must not release).
void xbox_set_game_thread(hs_thread* thread);
hs_thread* xbox_thread_debug_handle();

// A host handle (kind HOST_OBJ_THREAD) holding its own reference to `thread`.
host_handle xbox_thread_object_create(hs_thread* thread);

// Worker stacks: index 0 to 15, or -1 when all are taken.
int xbox_worker_stack_alloc();
void xbox_worker_stack_free(int index);

// Thread control on host handles.
uint32_t xbox_NtSuspendThread(host_handle thread, uint32_t* previous);
uint32_t xbox_NtResumeThread(host_handle thread, uint32_t* previous);
uint32_t xbox_KeAlertThread(host_handle thread);
void xbox_NtYieldExecution();

// Guest priority increments and host thread priorities.
int32_t xbox_priority_to_host(int32_t increment);
int32_t xbox_priority_from_host(int32_t host);

// Tests only: counters, mode, flags and the last spawned thread start again.
void guest_threads_reset_for_tests();
