// Host synchronisation with Windows wait semantics: events (manual and auto
// reset), mutexes with an owner, recursion and abandonment, semaphores with a
// maximum count, waitable timers, single waits, wait-any and wait-all, time-
// outs, alertable waits that a queued APC ends, and the host threads these
// act on. On Windows these are the system's own objects; elsewhere a small
// library of ours gives the same answers.
//
// Objects are not reference counted here: callers keep an object alive while
// any thread may still wait on it or signal it.
#pragma once
#include <cstdint>

struct hs_object;
struct hs_thread;

enum : uint32_t {
    HS_INFINITE = 0xFFFFFFFFu,
    HS_MAX_WAIT_OBJECTS = 64,
};

// Wait results (the Windows values): object i signalled, object i abandoned,
// ended by an APC, timed out, failed.
enum : uint32_t {
    HS_WAIT_OBJECT_0 = 0x00000000u,
    HS_WAIT_ABANDONED_0 = 0x00000080u,
    HS_WAIT_APC = 0x000000C0u,
    HS_WAIT_TIMEOUT = 0x00000102u,
    HS_WAIT_FAILED = 0xFFFFFFFFu,
};

// --- objects (null on failure) ------------------------------------------------

hs_object* hs_event_create(bool manual_reset, bool initially_set);
// Owned by the calling thread (recursion 1) when `initially_owned`.
hs_object* hs_mutex_create(bool initially_owned);
// Fails unless 0 <= initial <= maximum and maximum > 0.
hs_object* hs_semaphore_create(int32_t initial, int32_t maximum);
// A waitable timer, not set. `high_resolution` asks for a precise timer and
// fails where the host has none.
hs_object* hs_timer_create(bool manual_reset, bool high_resolution);
void hs_close(hs_object* object);

bool hs_event_set(hs_object* event);
bool hs_event_reset(hs_object* event);
// Releases the threads waiting now (one for an auto-reset event) and leaves
// the event not set.
bool hs_event_pulse(hs_object* event);
// False when the calling thread does not own the mutex.
bool hs_mutex_release(hs_object* mutex);
// Adds `count` (> 0); false, changing nothing, when that would pass the
// maximum. The count before goes to *previous when given.
bool hs_semaphore_release(hs_object* semaphore, int32_t count, int32_t* previous);
// Arms a timer: `due_100ns` negative is relative (100-nanosecond units),
// positive an absolute system time (100 ns since 1601); `period_ms` > 0
// re-arms it after each expiry. Setting resets a set timer.
bool hs_timer_set(hs_object* timer, int64_t due_100ns, int32_t period_ms);
bool hs_timer_cancel(hs_object* timer);

// --- waits ----------------------------------------------------------------------

// `timeout_ms` HS_INFINITE waits for ever. Alertable waits run the thread's
// queued APCs and answer HS_WAIT_APC.
uint32_t hs_wait(hs_object* object, uint32_t timeout_ms, bool alertable);
// 1 to 64 objects. Wait-any answers the lowest satisfied index; wait-all
// takes every object at once. An object named twice in a wait-all fails.
uint32_t hs_wait_multiple(uint32_t count, hs_object* const* objects, bool wait_all, uint32_t timeout_ms,
                          bool alertable);
// Sleeps; 0, or HS_WAIT_APC when an APC ended an alertable sleep.
uint32_t hs_sleep(uint32_t ms, bool alertable);
// Gives up the rest of the time slice.
void hs_yield();
// One processor pause instruction (for spin loops).
void hs_cpu_pause();

// --- threads --------------------------------------------------------------------

// Starts `body(argument)` on a new host thread (default stack when
// `stack_bytes` is 0). The result names the thread until hs_thread_release.
hs_thread* hs_thread_create(void (*body)(void*), void* argument, uint32_t stack_bytes);
// A new reference to the calling thread.
hs_thread* hs_thread_current();
// One more reference to `thread` (returned), released with hs_thread_release.
hs_thread* hs_thread_retain(hs_thread* thread);
void hs_thread_release(hs_thread* thread);
// Waits up to `timeout_ms` (HS_INFINITE: for ever) for `thread` to end;
// true when it has ended. A thread cannot wait for itself (false).
bool hs_thread_join(hs_thread* thread, uint32_t timeout_ms);
// The host id of the thread (as plat_thread_id reports it on that thread).
uint32_t hs_thread_id(const hs_thread* thread);
// Ends the calling thread.
[[noreturn]] void hs_thread_exit(uint32_t code);

// Queues `fn(argument)` to run on `thread` in its next alertable wait, which
// it ends. False when the thread has ended.
bool hs_thread_queue_apc(hs_thread* thread, void (*fn)(void*), void* argument);
// The suspend count before the call, or -1 on failure. A thread that
// suspends itself stops until another thread resumes it.
int32_t hs_thread_suspend(hs_thread* thread);
int32_t hs_thread_resume(hs_thread* thread);

// Windows thread priorities: -15 idle, -2 lowest, -1, 0 normal, 1, 2 highest,
// 15 time critical. Where the host cannot apply a level the value is kept
// and read back all the same.
bool hs_thread_set_priority(hs_thread* thread, int32_t priority);
bool hs_thread_get_priority(hs_thread* thread, int32_t* priority);

// Processor time (kernel + user) of the calling thread in nanoseconds; 0 when
// unknown.
uint64_t hs_thread_cpu_ns();
// Asks for a 1 ms system timer resolution (once; never lowered).
void hs_timer_resolution_1ms();

// The host's error code of the calling thread's last failed call (Windows
// numbering: 6 invalid handle, 8 no memory, 87 invalid parameter, 288 not
// owner, 298 too many posts).
uint32_t hs_last_error();
