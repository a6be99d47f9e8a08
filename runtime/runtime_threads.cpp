/*
 * Keeps a linked list of the runtime's running threads, so that they can be queried and stopped
 * one by one or all together. The list links the callers' own runtime_thread objects, so each must
 * stay alive until its thread has been stopped. One lock guards the list, but it is not held while
 * a thread is being joined.
 */
#include "runtime/runtime_threads.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/hostsync.h"

namespace {

// Never destroyed: a thread left running may still be listed at exit.
std::mutex& registry_lock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
runtime_thread* s_threads;  // the last started first

bool listed(const runtime_thread* t) {
    for (runtime_thread* p = s_threads; p; p = p->next)
        if (p == t) return true;
    return false;
}

void unlink(runtime_thread* t) {
    for (runtime_thread** p = &s_threads; *p; p = &(*p)->next)
        if (*p == t) {
            *p = t->next;
            t->next = nullptr;
            return;
        }
}

}  // namespace

bool runtime_thread_start(runtime_thread& t, const char* name, void (*body)(void*), void* argument,
                          void (*request_stop)(void*), uint32_t stack_bytes) {
    std::lock_guard<std::mutex> lock(registry_lock());
    if (listed(&t)) return false;
    t.name = name;
    t.request_stop = request_stop;
    t.argument = argument;
    // The new thread may run before it is listed; since the lock is held, a query from its body
    // waits until the entry is in place.
    t.host = hs_thread_create(body, argument, stack_bytes);
    if (!t.host) return false;
    t.next = s_threads;
    s_threads = &t;
    return true;
}

bool runtime_thread_running(const runtime_thread& t) {
    std::lock_guard<std::mutex> lock(registry_lock());
    return listed(&t);
}

bool runtime_thread_stop(runtime_thread& t, uint32_t timeout_ms) {
    hs_thread* host;
    {
        std::lock_guard<std::mutex> lock(registry_lock());
        if (!listed(&t)) return true;
        host = t.host;
    }
    // Runs without the lock, so a thread that is finishing can still call the functions here
    // instead of blocking until the timeout.
    if (t.request_stop) t.request_stop(t.argument);
    if (!hs_thread_join(host, timeout_ms)) {
        fprintf(stderr, "[THREADS] %s did not stop within %u ms; left running\n", t.name, timeout_ms);
        fflush(stderr);
        return false;
    }
    std::lock_guard<std::mutex> lock(registry_lock());
    // Another caller may have stopped the same thread meanwhile; the host is released only if it
    // is still the one joined.
    if (t.host == host) {
        unlink(&t);
        t.host = nullptr;
        hs_thread_release(host);
    }
    return true;
}

int runtime_threads_stop_all(uint32_t timeout_ms) {
    // Pointers are copied first because each stop takes the lock itself and changes the list. The
    // timeout applies per thread, so three stuck threads at 1000 ms take about 3 seconds.
    std::vector<runtime_thread*> todo;
    {
        std::lock_guard<std::mutex> lock(registry_lock());
        for (runtime_thread* p = s_threads; p; p = p->next) todo.push_back(p);
    }
    int left = 0;
    for (runtime_thread* t : todo)
        if (!runtime_thread_stop(*t, timeout_ms)) left++;
    return left;
}

int runtime_threads_running() {
    std::lock_guard<std::mutex> lock(registry_lock());
    int n = 0;
    for (runtime_thread* p = s_threads; p; p = p->next) n++;
    return n;
}
