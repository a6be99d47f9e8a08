// The single-processor rule: the game thread and the threads started in the
// program image may be pinned to processor 0, and the runtime's service
// threads move themselves off it so they never compete with the game thread.
#pragma once
#include <cstdint>

// Set by the settings step when every program thread is pinned to processor 0.
extern int32_t g_mk_pin_threads;

// Called first by every service thread: its processor mask becomes the
// system's mask without processor 0 (the system mask unchanged on a one-
// processor system). Returns the previous mask, 0 when the masks cannot be read.
uint64_t xbox_UnpinServiceThread();
