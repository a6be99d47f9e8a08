// The runtime's own long-running threads (USB, audio frame, acknowledge,
// render, timer, vertex and raster workers). Each is started here, joinable,
// together with the request that ends its loop, so that the orderly shutdown
// and every test can stop them all before the guest memory they use goes
// away, waiting a bounded time and saying which one did not stop.
#pragma once
#include <cstdint>

struct hs_thread;

// One per thread, owned by the module that starts it (a static record, so
// that it outlives any stop). Filled by runtime_thread_start.
struct runtime_thread {
    const char* name = nullptr;
    hs_thread* host = nullptr;  // null when not running
    void (*request_stop)(void*) = nullptr;
    void* argument = nullptr;
    runtime_thread* next = nullptr;
};

// How long a stop waits for a thread before it reports it and gives up.
inline constexpr uint32_t RUNTIME_THREAD_STOP_MS = 5000;

// Starts `body(argument)` on a new host thread (default stack when
// `stack_bytes` is 0) and lists it. `request_stop(argument)` asks a running
// body to return soon; null for a body that returns by itself. False, with
// nothing listed, when the thread cannot be made or the record is in use.
bool runtime_thread_start(runtime_thread& thread, const char* name, void (*body)(void*), void* argument,
                          void (*request_stop)(void*), uint32_t stack_bytes = 0);

// Started and not stopped yet (it may have returned by itself meanwhile).
bool runtime_thread_running(const runtime_thread& thread);

// Asks the thread to stop and waits up to `timeout_ms` for it to end. True
// when it ended or was not running; the record is then free for a new start.
// Otherwise logs "[THREADS] %s did not stop within %u ms; left running\n"
// and answers false; the thread stays listed, so a later stop waits again.
bool runtime_thread_stop(runtime_thread& thread, uint32_t timeout_ms = RUNTIME_THREAD_STOP_MS);

// Stops every listed thread, the last started first, each with its own
// bounded wait. Returns how many did not stop.
int runtime_threads_stop_all(uint32_t timeout_ms = RUNTIME_THREAD_STOP_MS);

// Threads listed (started and not stopped).
int runtime_threads_running();
