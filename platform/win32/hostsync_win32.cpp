// Windows wait semantics on Windows: the system's own objects and waits.
#include "platform/hostsync.h"

#include "platform/faults.h"

#include <windows.h>

#include <atomic>
#include <new>

#ifndef CREATE_WAITABLE_TIMER_MANUAL_RESET
#define CREATE_WAITABLE_TIMER_MANUAL_RESET 0x00000001
#endif
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {
enum obj_kind { K_EVENT, K_MUTEX, K_SEMAPHORE, K_TIMER };
}

struct hs_object {
    obj_kind kind;
    HANDLE h;
};

struct hs_thread {
    std::atomic<int> refs{1};
    HANDLE h = nullptr;
    DWORD id = 0;
};

static hs_object* wrap(obj_kind kind, HANDLE h) {
    if (!h) return nullptr;
    hs_object* o = new (std::nothrow) hs_object{kind, h};
    if (!o) CloseHandle(h);
    return o;
}

hs_object* hs_event_create(bool manual_reset, bool initially_set) {
    return wrap(K_EVENT, CreateEventW(nullptr, manual_reset, initially_set, nullptr));
}

hs_object* hs_mutex_create(bool initially_owned) {
    return wrap(K_MUTEX, CreateMutexW(nullptr, initially_owned, nullptr));
}

hs_object* hs_semaphore_create(int32_t initial, int32_t maximum) {
    if (maximum <= 0 || initial < 0 || initial > maximum) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return wrap(K_SEMAPHORE, CreateSemaphoreW(nullptr, initial, maximum, nullptr));
}

hs_object* hs_timer_create(bool manual_reset, bool high_resolution) {
    DWORD flags = (manual_reset ? CREATE_WAITABLE_TIMER_MANUAL_RESET : 0) |
                  (high_resolution ? CREATE_WAITABLE_TIMER_HIGH_RESOLUTION : 0);
    return wrap(K_TIMER, CreateWaitableTimerExW(nullptr, nullptr, flags, TIMER_ALL_ACCESS));
}

void hs_close(hs_object* o) {
    if (!o) return;
    CloseHandle(o->h);
    delete o;
}

bool hs_event_set(hs_object* o) {
    return o && o->kind == K_EVENT && SetEvent(o->h);
}

bool hs_event_reset(hs_object* o) {
    return o && o->kind == K_EVENT && ResetEvent(o->h);
}

bool hs_event_pulse(hs_object* o) {
    return o && o->kind == K_EVENT && PulseEvent(o->h);
}

bool hs_mutex_release(hs_object* o) {
    return o && o->kind == K_MUTEX && ReleaseMutex(o->h);
}

bool hs_semaphore_release(hs_object* o, int32_t count, int32_t* previous) {
    if (!o || o->kind != K_SEMAPHORE || count <= 0) return false;
    LONG before = 0;
    if (!ReleaseSemaphore(o->h, count, &before)) return false;
    if (previous) *previous = before;
    return true;
}

bool hs_timer_set(hs_object* o, int64_t due_100ns, int32_t period_ms) {
    if (!o || o->kind != K_TIMER || period_ms < 0) return false;
    LARGE_INTEGER due;
    due.QuadPart = due_100ns;
    return SetWaitableTimer(o->h, &due, period_ms, nullptr, nullptr, FALSE);
}

bool hs_timer_cancel(hs_object* o) {
    return o && o->kind == K_TIMER && CancelWaitableTimer(o->h);
}

static uint32_t map_result(DWORD r) {
    if (r == WAIT_FAILED) return HS_WAIT_FAILED;
    return r;  // the hostsync values are the Windows ones
}

uint32_t hs_wait(hs_object* o, uint32_t timeout_ms, bool alertable) {
    if (!o) return HS_WAIT_FAILED;
    return map_result(WaitForSingleObjectEx(o->h, timeout_ms, alertable));
}

uint32_t hs_wait_multiple(uint32_t count, hs_object* const* objects, bool wait_all, uint32_t timeout_ms,
                          bool alertable) {
    if (count == 0 || count > HS_MAX_WAIT_OBJECTS || !objects) return HS_WAIT_FAILED;
    HANDLE handles[HS_MAX_WAIT_OBJECTS];
    for (uint32_t i = 0; i < count; i++) {
        if (!objects[i]) return HS_WAIT_FAILED;
        if (wait_all)
            for (uint32_t j = 0; j < i; j++)
                if (objects[j] == objects[i]) return HS_WAIT_FAILED;
        handles[i] = objects[i]->h;
    }
    return map_result(WaitForMultipleObjectsEx(count, handles, wait_all, timeout_ms, alertable));
}

uint32_t hs_sleep(uint32_t ms, bool alertable) {
    return SleepEx(ms, alertable) == WAIT_IO_COMPLETION ? HS_WAIT_APC : 0;
}

void hs_yield() {
    SwitchToThread();
}

void hs_cpu_pause() {
    YieldProcessor();
}

// --- threads --------------------------------------------------------------------

namespace {
struct start_record {
    void (*body)(void*);
    void* argument;
};

DWORD WINAPI thread_start(void* p) {
    start_record s = *static_cast<start_record*>(p);
    delete static_cast<start_record*>(p);
    plat_fault_thread_init();  // these threads run guest code, which may trap
    s.body(s.argument);
    return 0;
}

struct apc_record {
    void (*fn)(void*);
    void* argument;
};

void CALLBACK apc_start(ULONG_PTR p) {
    apc_record a = *reinterpret_cast<apc_record*>(p);
    delete reinterpret_cast<apc_record*>(p);
    a.fn(a.argument);
}
}  // namespace

hs_thread* hs_thread_create(void (*body)(void*), void* argument, uint32_t stack_bytes) {
    hs_thread* t = new (std::nothrow) hs_thread;
    start_record* s = new (std::nothrow) start_record{body, argument};
    if (!t || !s) {
        delete t;
        delete s;
        return nullptr;
    }
    t->h = CreateThread(nullptr, stack_bytes, thread_start, s, 0, &t->id);
    if (!t->h) {
        delete s;
        delete t;
        return nullptr;
    }
    return t;
}

hs_thread* hs_thread_current() {
    hs_thread* t = new (std::nothrow) hs_thread;
    if (!t) return nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &t->h, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        delete t;
        return nullptr;
    }
    t->id = GetCurrentThreadId();
    return t;
}

void hs_thread_release(hs_thread* t) {
    if (t && t->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        CloseHandle(t->h);
        delete t;
    }
}

bool hs_thread_join(hs_thread* t, uint32_t timeout_ms) {
    if (!t || t->id == GetCurrentThreadId()) return false;
    return WaitForSingleObject(t->h, timeout_ms == HS_INFINITE ? INFINITE : timeout_ms) == WAIT_OBJECT_0;
}

uint32_t hs_thread_id(const hs_thread* t) {
    return t ? t->id : 0;
}

void hs_thread_exit(uint32_t code) {
    ExitThread(code);
}

bool hs_thread_queue_apc(hs_thread* t, void (*fn)(void*), void* argument) {
    if (!t || !fn) return false;
    apc_record* a = new (std::nothrow) apc_record{fn, argument};
    if (!a) return false;
    if (!QueueUserAPC(apc_start, t->h, reinterpret_cast<ULONG_PTR>(a))) {
        delete a;
        return false;
    }
    return true;
}

int32_t hs_thread_suspend(hs_thread* t) {
    if (!t) return -1;
    DWORD r = SuspendThread(t->h);
    return r == static_cast<DWORD>(-1) ? -1 : static_cast<int32_t>(r);
}

int32_t hs_thread_resume(hs_thread* t) {
    if (!t) return -1;
    DWORD r = ResumeThread(t->h);
    return r == static_cast<DWORD>(-1) ? -1 : static_cast<int32_t>(r);
}

bool hs_thread_set_priority(hs_thread* t, int32_t priority) {
    return t && SetThreadPriority(t->h, priority);
}

bool hs_thread_get_priority(hs_thread* t, int32_t* priority) {
    if (!t || !priority) return false;
    int p = GetThreadPriority(t->h);
    if (p == THREAD_PRIORITY_ERROR_RETURN) return false;
    *priority = p;
    return true;
}

uint64_t hs_thread_cpu_ns() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    uint64_t k = (static_cast<uint64_t>(kernel.dwHighDateTime) << 32) | kernel.dwLowDateTime;
    uint64_t u = (static_cast<uint64_t>(user.dwHighDateTime) << 32) | user.dwLowDateTime;
    return (k + u) * 100u;
}

void hs_timer_resolution_1ms() {
    static const bool done = [] {
        // winmm is loaded by name so that no program has to link it.
        HMODULE winmm = LoadLibraryA("winmm.dll");
        if (!winmm) return false;
        typedef UINT(WINAPI * begin_period_fn)(UINT);
        auto begin = reinterpret_cast<begin_period_fn>(reinterpret_cast<void*>(GetProcAddress(winmm, "timeBeginPeriod")));
        if (begin) begin(1);
        return true;
    }();
    (void)done;
}

uint32_t hs_last_error() {
    return GetLastError();
}

hs_thread* hs_thread_retain(hs_thread* t) {
    if (t) t->refs.fetch_add(1, std::memory_order_relaxed);
    return t;
}
