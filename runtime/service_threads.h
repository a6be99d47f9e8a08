// The single-processor rule: the game thread and the threads started in the
// program image may be pinned to one processor, the first of the process's
// own, and the runtime's service threads move themselves off it so they never
// compete with the game thread. Every mask lies within the process's own: a
// program started on some processors stays on them (Windows refuses a mask
// outside the process's).
#pragma once
#include <cstdint>

// Set by the settings step when every program thread is pinned to the main
// thread's processor.
extern int32_t g_mk_pin_threads;

// The main thread's processor within `process_mask`: its lowest processor
// (0 for an empty mask).
uint64_t xbox_MainThreadMask(uint64_t process_mask);
// The service threads' processors within `process_mask`: all of them but the
// main thread's, or all of them when that is the only one.
uint64_t xbox_ServiceThreadMask(uint64_t process_mask);
// The main thread's processor within the process's mask now; 0 when the
// masks cannot be read.
uint64_t xbox_MainProcessor();

// Called first by every service thread: its processor mask becomes
// xbox_ServiceThreadMask of the process's mask. Returns the previous mask, 0
// when the masks cannot be read.
uint64_t xbox_UnpinServiceThread();
