/*
 * Supplies clocks, the thread id, environment access, immediate exit and a message output.
 * Intervals come from the monotonic clock, which setting the system time does not move, while
 * calendar values come from the realtime clock. Environment reads and writes here share one mutex,
 * and messages go to a hook when one is set, otherwise to standard error.
 */
#include "platform/system.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

static std::mutex s_env_mutex;
static void (*s_message_box_hook)(const char*, const char*);

uint64_t plat_tick_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

uint64_t plat_perf_counter() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t plat_perf_frequency() {
    return 1000000000u;
}

uint64_t plat_system_time_100ns() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    const uint64_t k1601To1970 = 11644473600ull;
    // Counts 100 ns steps since the start of 1601; the Unix epoch itself gives 116444736000000000.
    return (static_cast<uint64_t>(ts.tv_sec) + k1601To1970) * 10000000u + static_cast<uint64_t>(ts.tv_nsec) / 100u;
}

plat_time_of_day plat_local_time_of_day() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local;
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 1000000)};
}

uint32_t plat_thread_id() {
    return static_cast<uint32_t>(syscall(SYS_gettid));
}

unsigned long plat_thread_last_error() {
    return static_cast<unsigned long>(errno);
}

char* plat_env_get(const char* name) {
    std::lock_guard<std::mutex> lock(s_env_mutex);
    const char* v = getenv(name);
    // Copied while the lock is held, since a later setenv may invalidate the pointer from getenv.
    // The caller owns the copy and releases it with free.
    return v ? strdup(v) : nullptr;
}

void plat_env_set(const char* name, const char* value) {
    std::lock_guard<std::mutex> lock(s_env_mutex);
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

void plat_exit_now(int code) {
    fflush(stdout);
    fflush(stderr);
    // _exit skips atexit handlers, static destructors and stdio flushing, hence the two flushes
    // before it.
    _exit(code);
}

void plat_message_box(const char* caption, const char* text) {
    if (s_message_box_hook) {
        s_message_box_hook(caption, text);
        return;
    }
    fprintf(stderr, "[%s] %s\n", caption, text);
    fflush(stderr);
}

void plat_set_message_box_hook(void (*hook)(const char*, const char*)) {
    s_message_box_hook = hook;
}
