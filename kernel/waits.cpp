// Single and multiple waits, Ke (guest objects) and Nt (handles).
#include "kernel/waits.h"

#include <cstdio>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/dispatcher_objects.h"
#include "kernel/guest_priority.h"
#include "kernel/handles.h"
#include "kernel/host_objects.h"
#include "platform/hostsync.h"
#include "platform/system.h"
#include "runtime/clock.h"

std::atomic<uint64_t> xbox_perf_wait_ticks;
std::atomic<uint32_t> xbox_perf_game_tid;

static std::atomic<int> s_single_ex_logged;
static std::atomic<int> s_multiple_logged;

uint32_t xbox_timeout_value_ms(int64_t value) {
    const uint64_t kLongest = 0xFFFFFFFEu;  // one below the host's "infinite"
    uint64_t ms;
    if (value == 0) return 0;
    if (value < 0) {
        ms = (0 - static_cast<uint64_t>(value)) / 10000u;
        if (ms < 1) ms = 1;
    } else {
        int64_t now = static_cast<int64_t>(mk_system_time_100ns());
        if (value <= now) return 0;
        ms = static_cast<uint64_t>(value - now) / 10000u;
    }
    return static_cast<uint32_t>(ms > kLongest ? kLongest : ms);
}

uint32_t xbox_timeout_ms(uint32_t timeout_pointer) {
    if (!timeout_pointer) return HS_INFINITE;
    return xbox_timeout_value_ms(static_cast<int64_t>(rd64(timeout_pointer)));
}

uint32_t xbox_wait_status(uint32_t r, uint32_t count) {
    if (r < count) return r;
    switch (r) {
    case HS_WAIT_ABANDONED_0:
        return XSTATUS_ABANDONED;
    case HS_WAIT_TIMEOUT:
        return XSTATUS_TIMEOUT;
    case HS_WAIT_APC:
        return XSTATUS_ALERTED;
    default:
        return XSTATUS_UNSUCCESSFUL;
    }
}

// Adds the time of one wait to the frame thread's account.
class wait_account {
public:
    wait_account() {
        uint32_t tid = xbox_perf_game_tid.load(std::memory_order_relaxed);
        on_ = tid != 0 && tid == plat_thread_id();
        if (on_) start_ = mk_perf_counter();
    }
    ~wait_account() {
        if (on_) xbox_perf_wait_ticks.fetch_add(mk_perf_counter() - start_, std::memory_order_relaxed);
    }

private:
    bool on_ = false;
    uint64_t start_ = 0;
};

// The host object a guest value names: its shadow, else a handle.
static hs_object* resolve_ke(uint32_t value, host_object** ref) {
    hs_object* o = ke_shadow_ref(value, 1, ref);
    if (!o) o = sync_object_ref(handle_to_host(value), 0, ref);
    return o;
}

// The thread a handle names, with a reference the caller releases; null
// when `h` names no thread.
static hs_thread* thread_of(host_handle h, host_object** ref) {
    *ref = h ? host_object_reference(h, HOST_OBJ_THREAD) : nullptr;
    return *ref ? static_cast<hs_thread*>(host_object_data(*ref)) : nullptr;
}

// A thread's handle is signalled once its thread has ended: the wait joins
// it (not alertable). False when `h` names no thread.
static bool wait_thread(host_handle h, uint32_t ms, uint32_t* r) {
    host_object* ref;
    hs_thread* thread = thread_of(h, &ref);
    if (!thread) return false;
    *r = hs_thread_join(thread, ms) ? HS_WAIT_OBJECT_0 : HS_WAIT_TIMEOUT;
    host_object_release(ref);
    return true;
}

// A synchronization event that a wait took is no longer signalled.
static void mirror_taken(uint32_t object) {
    if (ke_in_guest_ram(object) && rd8(object) == KOBJ_SYNCHRONIZATION_EVENT) wr32(object + 4, 0);
}

uint32_t xbox_KeWaitForSingleObject(uint32_t object, int alertable, uint32_t timeout_pointer) {
    host_object* ref;
    hs_object* o = resolve_ke(object, &ref);
    uint32_t ms = xbox_timeout_ms(timeout_pointer);
    gp_blocking blocking(ms != 0);
    uint32_t r = HS_WAIT_FAILED;
    if (o) {
        wait_account account;
        r = hs_wait(o, ms, alertable != 0);
        host_object_release(ref);
    } else {
        wait_account account;
        wait_thread(handle_to_host(object), ms, &r);
    }
    uint32_t status = xbox_wait_status(r, 1);
    if (status == 0) mirror_taken(object);
    return status;
}

// The objects of a wait on several handles: each entry a host object or a
// thread (whose handle is signalled once it has ended), with the references
// taken while resolving them.
struct wait_entries {
    uint32_t n = 0;
    hs_object* objects[HS_MAX_WAIT_OBJECTS];
    hs_thread* threads[HS_MAX_WAIT_OBJECTS];
    host_object* refs[HS_MAX_WAIT_OBJECTS];

    void add(hs_object* object, host_object* ref, host_handle thread_handle) {
        objects[n] = object;
        refs[n] = ref;
        threads[n] = object ? nullptr : thread_of(thread_handle, &refs[n]);
        n++;
    }
    ~wait_entries() {
        for (uint32_t i = 0; i < n; i++)
            if (refs[i]) host_object_release(refs[i]);
    }
};

// The host's wait takes no threads, so a wait that names one looks at the
// threads between waits on the other objects of at most this long.
const uint32_t kThreadPollMs = 1;

// Waits on the objects of `e` with an index below `end`: the entry's index
// (0 for wait-all), its abandoned form, or the host's other results; a time-
// out at once when there are none.
static uint32_t wait_objects_below(const wait_entries& e, uint32_t end, bool wait_all, uint32_t ms,
                                   bool alertable) {
    hs_object* objects[HS_MAX_WAIT_OBJECTS];
    uint32_t index[HS_MAX_WAIT_OBJECTS];
    uint32_t k = 0;
    for (uint32_t i = 0; i < end; i++)
        if (e.objects[i]) {
            objects[k] = e.objects[i];
            index[k++] = i;
        }
    if (k == 0) return HS_WAIT_TIMEOUT;
    uint32_t r = hs_wait_multiple(k, objects, wait_all, ms, alertable);
    if (r < k) return wait_all ? 0 : index[r];
    if (r >= HS_WAIT_ABANDONED_0 && r < HS_WAIT_ABANDONED_0 + k) return HS_WAIT_ABANDONED_0 + index[r - HS_WAIT_ABANDONED_0];
    return r;
}

static bool has_objects(const wait_entries& e) {
    for (uint32_t i = 0; i < e.n; i++)
        if (e.objects[i]) return true;
    return false;
}

// The lowest entry whose thread has ended, else e.n.
static uint32_t first_ended(const wait_entries& e) {
    for (uint32_t i = 0; i < e.n; i++)
        if (e.threads[i] && hs_thread_join(e.threads[i], 0)) return i;
    return e.n;
}

static bool all_ended(const wait_entries& e) {
    for (uint32_t i = 0; i < e.n; i++)
        if (e.threads[i] && !hs_thread_join(e.threads[i], 0)) return false;
    return true;
}

// Wait-any over entries of which some are threads: the lowest entry
// satisfied; no object above an ended thread is taken.
static uint32_t wait_any_with_threads(const wait_entries& e, uint32_t ms, bool alertable) {
    const bool objects = has_objects(e);
    for (uint32_t remaining = ms;;) {
        const uint32_t slice = remaining < kThreadPollMs ? remaining : kThreadPollMs;
        const uint32_t ended = first_ended(e);
        uint32_t r = wait_objects_below(e, ended, false, ended < e.n ? 0 : slice, alertable);
        if (r != HS_WAIT_TIMEOUT) return r;
        if (ended < e.n) return ended;
        if (remaining == 0) return HS_WAIT_TIMEOUT;
        if (!objects && hs_sleep(slice, alertable) == HS_WAIT_APC) return HS_WAIT_APC;
        if (remaining != HS_INFINITE) remaining -= slice;
    }
}

// Wait-all over entries of which some are threads: the objects are taken
// (all at once) only after every thread has ended.
static uint32_t wait_all_with_threads(const wait_entries& e, uint32_t ms, bool alertable) {
    for (uint32_t remaining = ms;;) {
        if (all_ended(e)) return has_objects(e) ? wait_objects_below(e, e.n, true, remaining, alertable) : 0;
        if (remaining == 0) return HS_WAIT_TIMEOUT;
        const uint32_t slice = remaining < kThreadPollMs ? remaining : kThreadPollMs;
        if (hs_sleep(slice, alertable) == HS_WAIT_APC) return HS_WAIT_APC;
        if (remaining != HS_INFINITE) remaining -= slice;
    }
}

// Waits on the entries when every one was found (else the wait fails).
static uint32_t wait_found(const wait_entries& e, int wait_all, uint32_t ms, int alertable) {
    bool with_threads = false;
    for (uint32_t i = 0; i < e.n; i++) {
        if (!e.objects[i] && !e.threads[i]) return HS_WAIT_FAILED;
        if (e.threads[i]) with_threads = true;
    }
    wait_account account;
    if (with_threads)
        return wait_all ? wait_all_with_threads(e, ms, alertable != 0) : wait_any_with_threads(e, ms, alertable != 0);
    return hs_wait_multiple(e.n, e.objects, wait_all != 0, ms, alertable != 0);
}

uint32_t xbox_KeWaitForMultipleObjects(uint32_t count, uint32_t object_array, int wait_all, int alertable,
                                       uint32_t timeout_pointer) {
    if (count == 0) return XSTATUS_INVALID_PARAMETER;
    uint32_t n = count < HS_MAX_WAIT_OBJECTS ? count : HS_MAX_WAIT_OBJECTS;
    uint32_t values[HS_MAX_WAIT_OBJECTS];
    wait_entries e;
    for (uint32_t i = 0; i < n; i++) {
        values[i] = object_array ? rd32(object_array + 4 * i) : 0;
        host_object* ref;
        hs_object* o = resolve_ke(values[i], &ref);
        e.add(o, ref, handle_to_host(values[i]));
    }
    uint32_t ms = xbox_timeout_ms(timeout_pointer);
    uint32_t r;
    {
        gp_blocking blocking(ms != 0);
        r = wait_found(e, wait_all, ms, alertable);
    }
    uint32_t status = xbox_wait_status(r, n);
    if (status < n) {
        if (wait_all)
            for (uint32_t i = 0; i < n; i++) mirror_taken(values[i]);
        else
            mirror_taken(values[status]);
    }
    return status;
}

static uint32_t wait_handle(host_handle h, int alertable, uint32_t timeout_pointer, bool account, bool yield) {
    host_object* ref;
    hs_object* o = sync_object_ref(h, 0, &ref);
    uint32_t ms = xbox_timeout_ms(timeout_pointer);
    gp_blocking blocking(ms != 0);
    if (!o) {
        uint32_t r;
        if (!wait_thread(h, ms, &r)) return XSTATUS_UNSUCCESSFUL;
        if (yield && ms == 0 && r == HS_WAIT_TIMEOUT) hs_yield();
        return xbox_wait_status(r, 1);
    }
    uint32_t r;
    if (account) {
        wait_account a;
        r = hs_wait(o, ms, alertable != 0);
    } else {
        r = hs_wait(o, ms, alertable != 0);
    }
    host_object_release(ref);
    if (yield && ms == 0 && r == HS_WAIT_TIMEOUT) hs_yield();
    return xbox_wait_status(r, 1);
}

uint32_t xbox_NtWaitForSingleObject(host_handle h, int alertable, uint32_t timeout_pointer) {
    return wait_handle(h, alertable, timeout_pointer, false, false);
}

uint32_t xbox_NtWaitForSingleObjectEx(host_handle h, int alertable, uint32_t timeout_pointer) {
    return wait_handle(h, alertable, timeout_pointer, true, true);
}

uint32_t xbox_NtWaitForMultipleObjectsEx(uint32_t count, const host_handle* handles, int wait_all, int alertable,
                                         uint32_t timeout_pointer) {
    if (count == 0 || count > HS_MAX_WAIT_OBJECTS || !handles) return XSTATUS_INVALID_PARAMETER;
    wait_entries e;
    for (uint32_t i = 0; i < count; i++) {
        host_object* ref;
        hs_object* o = sync_object_ref(handles[i], 0, &ref);
        e.add(o, ref, handles[i]);
    }
    uint32_t ms = xbox_timeout_ms(timeout_pointer);
    uint32_t r;
    {
        gp_blocking blocking(ms != 0);
        r = wait_found(e, wait_all, ms, alertable);
    }
    if (ms == 0 && r == HS_WAIT_TIMEOUT) hs_yield();
    return xbox_wait_status(r, count);
}

void waits_reset_for_tests() {
    s_single_ex_logged = 0;
    s_multiple_logged = 0;
}

// --- bridges ------------------------------------------------------------------------

// KeWaitForSingleObject(Object, WaitReason, WaitMode, Alertable, Timeout*)
void bridge_KeWaitForSingleObject() {
    g_eax = xbox_KeWaitForSingleObject(bridge_arg(0), bridge_arg(3) != 0, bridge_arg(4));
}

// KeWaitForMultipleObjects(Count, Object array, WaitType, WaitReason, WaitMode, Alertable, Timeout*, WaitBlockArray)
void bridge_KeWaitForMultipleObjects() {
    g_eax = xbox_KeWaitForMultipleObjects(bridge_arg(0), bridge_arg(1), bridge_arg(2) == 0, bridge_arg(5) != 0,
                                          bridge_arg(6));
}

// NtWaitForSingleObject(Handle, Alertable, Timeout*)
void bridge_NtWaitForSingleObject() {
    g_eax = xbox_NtWaitForSingleObject(handle_to_host(bridge_arg(0)), (bridge_arg(1) & 0xFFu) != 0, bridge_arg(2));
}

// NtWaitForSingleObjectEx(Handle, WaitMode, Alertable, Timeout*)
void bridge_NtWaitForSingleObjectEx() {
    uint32_t token = bridge_arg(0), timeout = bridge_arg(3);
    host_handle h = handle_to_host(token);
    if (s_single_ex_logged.fetch_add(1, std::memory_order_relaxed) < 20) {
        fprintf(stderr, "  [KERNEL] NtWaitForSingleObjectEx: token=0x%08X handle=%p timeout=%s\n", token,
                reinterpret_cast<void*>(static_cast<uintptr_t>(h)), timeout ? "finite" : "INFINITE");
        fflush(stderr);
    }
    g_eax = xbox_NtWaitForSingleObjectEx(h, (bridge_arg(2) & 0xFFu) != 0, timeout);
}

// NtWaitForMultipleObjectsEx(Count, Handle array, WaitType, WaitMode, Alertable, Timeout*)
void bridge_NtWaitForMultipleObjectsEx() {
    uint32_t count = bridge_arg(0), array = bridge_arg(1), type = bridge_arg(2), timeout = bridge_arg(5);
    if (count == 0 || count > HS_MAX_WAIT_OBJECTS || array == 0) {
        g_eax = XSTATUS_INVALID_PARAMETER;
        return;
    }
    host_handle handles[HS_MAX_WAIT_OBJECTS];
    uint32_t tokens[HS_MAX_WAIT_OBJECTS];
    for (uint32_t i = 0; i < count; i++) {
        tokens[i] = rd32(array + 4 * i);
        handles[i] = handle_to_host(tokens[i]);
    }
    if (s_multiple_logged.fetch_add(1, std::memory_order_relaxed) < 20) {
        fprintf(stderr, "  [KERNEL] NtWaitForMultipleObjectsEx: count=%u type=%u timeout=%s\n", count, type,
                timeout ? "finite" : "INFINITE");
        for (uint32_t i = 0; i < count; i++)
            fprintf(stderr, "      [%u] token=0x%08X host=%p\n", i, tokens[i],
                    reinterpret_cast<void*>(static_cast<uintptr_t>(handles[i])));
        fflush(stderr);
    }
    g_eax = xbox_NtWaitForMultipleObjectsEx(count, handles, type == 0, (bridge_arg(4) & 0xFFu) != 0, timeout);
}
