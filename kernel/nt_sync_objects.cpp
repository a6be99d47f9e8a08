// The Nt event, semaphore and mutant exports: host objects reached through
// the guest handle table; events and mutants may be named.
#include <cstdio>
#include <string>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/dispatcher_objects.h"
#include "kernel/handles.h"
#include "kernel/named_objects.h"
#include "kernel/nt_sync_objects.h"
#include "kernel/waits.h"
#include "platform/hostsync.h"

// Widens or narrows the handle to pointer size so that the log lines can print it with %p.
static void* as_ptr(host_handle h) {
    return reinterpret_cast<void*>(static_cast<uintptr_t>(h));
}

// Stores 0 in *out first, so a caller that looks at the handle instead of the status sees 0 on
// failure. Type 0 makes a notification event and any other value a synchronization event.
uint32_t xbox_NtCreateEvent(host_handle* out, uint32_t type, uint32_t initial) {
    *out = 0;
    // Only the low byte of the initial state counts: 0x100 creates the event unsignalled, 0x101
    // signalled.
    hs_object* o = hs_event_create(type == 0, (initial & 0xFFu) != 0);
    host_handle h = sync_handle_create(HOST_OBJ_EVENT, o);
    if (!h) {
        xbox_log(XBOX_LOG_ERROR, "SYNC", "NtCreateEvent: CreateEventW failed (error %u)", hs_last_error());
        return XSTATUS_INSUFFICIENT_RESOURCES;
    }
    *out = h;
    xbox_log(XBOX_LOG_DEBUG, "SYNC", "NtCreateEvent: handle=%p, type=%s, initial=%d", as_ptr(h),
             type == 0 ? "notification" : "synchronization", (initial & 0xFFu) != 0);
    return XSTATUS_SUCCESS;
}

// Sets or resets the event behind a handle; false when the handle is no
// event or the host refused.
static bool on_event(host_handle h, bool (*change)(hs_object*)) {
    host_object* ref;
    // The reference is held across the change and dropped afterwards. It is tested apart from the
    // object, so it is released whether or not the change succeeded.
    hs_object* o = sync_object_ref(h, HOST_OBJ_EVENT, &ref);
    bool done = o && change(o);
    if (ref) host_object_release(ref);
    return done;
}

// A handle that is no event and a refusal by the host both come back from on_event as false, so
// they share one status and the logged error is the fixed value 6.
uint32_t xbox_NtSetEvent(host_handle h) {
    if (on_event(h, hs_event_set)) return XSTATUS_SUCCESS;
    xbox_log(XBOX_LOG_ERROR, "SYNC", "NtSetEvent: SetEvent failed for handle %p (error %u)", as_ptr(h), 6u);
    return XSTATUS_INVALID_HANDLE;
}

uint32_t xbox_NtClearEvent(host_handle h) {
    if (on_event(h, hs_event_reset)) return XSTATUS_SUCCESS;
    xbox_log(XBOX_LOG_ERROR, "SYNC", "NtClearEvent: ResetEvent failed (error %u)", 6u);
    return XSTATUS_INVALID_HANDLE;
}

uint32_t xbox_NtCreateSemaphore(host_handle* out, int32_t initial, int32_t maximum) {
    *out = 0;
    hs_object* o = hs_semaphore_create(initial, maximum);
    // The host error is saved before sync_handle_create runs, since that call could replace it. If
    // the semaphore was made but no handle was, the saved value is 0 and the log shows 8 instead.
    uint32_t error = o ? 0 : hs_last_error();
    host_handle h = sync_handle_create(HOST_OBJ_SEMAPHORE, o);
    if (!h) {
        xbox_log(XBOX_LOG_ERROR, "SYNC", "NtCreateSemaphore: CreateSemaphoreW failed (error %u)", error ? error : 8u);
        return XSTATUS_INSUFFICIENT_RESOURCES;
    }
    *out = h;
    xbox_log(XBOX_LOG_DEBUG, "SYNC", "NtCreateSemaphore: handle=%p, initial=%d, max=%d", as_ptr(h), initial, maximum);
    return XSTATUS_SUCCESS;
}

// Every failure, whether the handle is no semaphore or the host refuses the count, answers
// XSTATUS_INVALID_HANDLE; only the logged error tells them apart.
uint32_t xbox_NtReleaseSemaphore(host_handle h, int32_t count, int32_t* previous) {
    host_object* ref;
    hs_object* o = sync_object_ref(h, HOST_OBJ_SEMAPHORE, &ref);
    bool ok = o && hs_semaphore_release(o, count, previous);
    // Read before the reference is dropped, because the release may run host calls that change the
    // last error. Without an object no host call was made here, so 6 is logged.
    uint32_t error = o ? hs_last_error() : 6u;
    if (ref) host_object_release(ref);
    if (ok) return XSTATUS_SUCCESS;
    xbox_log(XBOX_LOG_ERROR, "SYNC", "NtReleaseSemaphore: failed for handle %p (error %u)", as_ptr(h), error);
    return XSTATUS_INVALID_HANDLE;
}

uint32_t xbox_NtCreateMutant(host_handle* out, int initial_owner) {
    *out = 0;
    hs_object* o = hs_mutex_create(initial_owner != 0);
    host_handle h = sync_handle_create(HOST_OBJ_MUTEX, o);
    if (!h) {
        xbox_log(XBOX_LOG_ERROR, "SYNC", "NtCreateMutant: CreateMutexW failed (error %u)", 8u);
        return XSTATUS_INSUFFICIENT_RESOURCES;
    }
    *out = h;
    xbox_log(XBOX_LOG_DEBUG, "SYNC", "NtCreateMutant: handle=%p initial_owner=%d", as_ptr(h), initial_owner != 0);
    return XSTATUS_SUCCESS;
}

// Unlike the semaphore release, this separates two failures: a handle that is no mutant gives
// XSTATUS_INVALID_HANDLE, while a release the host refuses gives XSTATUS_MUTANT_NOT_OWNED.
uint32_t xbox_NtReleaseMutant(host_handle h) {
    host_object* ref;
    hs_object* o = sync_object_ref(h, HOST_OBJ_MUTEX, &ref);
    if (!o) {
        xbox_log(XBOX_LOG_ERROR, "SYNC", "NtReleaseMutant: ReleaseMutex failed (error %u)", 6u);
        return XSTATUS_INVALID_HANDLE;
    }
    bool ok = hs_mutex_release(o);
    // Taken before host_object_release for the same reason as in the semaphore release.
    uint32_t error = hs_last_error();
    host_object_release(ref);
    if (ok) return XSTATUS_SUCCESS;
    xbox_log(XBOX_LOG_ERROR, "SYNC", "NtReleaseMutant: ReleaseMutex failed (error %u)", error);
    return XSTATUS_MUTANT_NOT_OWNED;
}

// --- bridges ------------------------------------------------------------------------

static uint32_t create_event(host_handle* out, uint32_t type, uint32_t initial) {
    // Fits the callback shape named_object_create_or_open expects. It runs under that module's
    // lock, so it must not call back into the named-object functions.
    return xbox_NtCreateEvent(out, type, initial);
}

// The unnamed last parameter only fills the callback shape; the mutant needs a single argument.
static uint32_t create_mutant(host_handle* out, uint32_t initial_owner, uint32_t) {
    return xbox_NtCreateMutant(out, initial_owner != 0);
}

// NtCreateEvent(EventHandle*, ObjectAttributes*, EventType, InitialState):
// a name already held by a live event opens it (0x40000000).
void bridge_NtCreateEvent() {
    uint32_t out = bridge_arg(0), type = bridge_arg(2), initial = bridge_arg(3);
    host_handle h;
    std::string name;
    // Each path sets h: both creators and the named lookup store 0 before doing anything else. A
    // name held by a mutant therefore leaves h at 0 with XSTATUS_OBJECT_TYPE_MISMATCH.
    uint32_t status = named_object_name(bridge_arg(1), &name)
                          ? named_object_create_or_open(name, HOST_OBJ_EVENT, &h, create_event, type, initial)
                          : xbox_NtCreateEvent(&h, type, initial);
    // The test is on h, not on the status, because opening an existing name returns a usable
    // handle with 0x40000000 rather than XSTATUS_SUCCESS. On failure the game's variable receives
    // 0.
    if (out) wr32(out, h ? handle_insert(h) : 0);
    // The handle printed is the host handle, not the guest value that handle_insert returned.
    fprintf(stderr, "  [BRIDGE] NtCreateEvent: handle_ptr=0x%08X type=%u init=%u \xE2\x86\x92 status=0x%08X handle=0x%08X\n",
            out, type, initial, status, static_cast<uint32_t>(h));
    fflush(stderr);
    g_eax = status;
}

// NtSetEvent(EventHandle, PreviousState*)
void bridge_NtSetEvent() {
    uint32_t previous = bridge_arg(1);
    // Stored before the handle is looked up, so the game finds 0 here even when the call then
    // fails.
    if (previous) wr32(previous, 0);
    g_eax = xbox_NtSetEvent(handle_to_host(bridge_arg(0)));
}

// NtClearEvent(EventHandle)
void bridge_NtClearEvent() {
    g_eax = xbox_NtClearEvent(handle_to_host(bridge_arg(0)));
}

// NtPulseEvent(EventHandle, PreviousState*)
void bridge_NtPulseEvent() {
    host_object* ref;
    // A handle that is no event skips the pulse, and the answer is 0 either way.
    if (hs_object* o = sync_object_ref(handle_to_host(bridge_arg(0)), HOST_OBJ_EVENT, &ref)) {
        hs_event_pulse(o);
        host_object_release(ref);
    }
    g_eax = 0;
}

// NtCreateSemaphore(SemaphoreHandle*, ObjectAttributes*, InitialCount, MaximumCount)
void bridge_NtCreateSemaphore() {
    // The object attributes in argument 1 are not read, so a semaphore never enters the name
    // table.
    uint32_t out = bridge_arg(0);
    host_handle h;
    uint32_t status =
        xbox_NtCreateSemaphore(&h, static_cast<int32_t>(bridge_arg(2)), static_cast<int32_t>(bridge_arg(3)));
    // On failure the game's handle variable keeps its old value, whereas NtCreateEvent overwrites
    // it with 0.
    if (status == XSTATUS_SUCCESS && out) wr32(out, handle_insert(h));
    g_eax = status;
}

// NtReleaseSemaphore(SemaphoreHandle, ReleaseCount, PreviousCount*)
void bridge_NtReleaseSemaphore() {
    uint32_t out = bridge_arg(2);
    // The count lands in a host variable first, since the service takes a host pointer, and
    // reaches guest memory only after a successful release.
    int32_t previous = 0;
    uint32_t status =
        xbox_NtReleaseSemaphore(handle_to_host(bridge_arg(0)), static_cast<int32_t>(bridge_arg(1)), &previous);
    if (status == XSTATUS_SUCCESS && out) wr32(out, static_cast<uint32_t>(previous));
    g_eax = status;
}

// NtCreateMutant(MutantHandle*, ObjectAttributes*, InitialOwner): a name
// already held by a live mutant opens it (0x40000000; the initial owner is
// then not taken).
void bridge_NtCreateMutant() {
    // As with the event's initial state, only the low byte decides: 0x100 means no initial owner.
    uint32_t out = bridge_arg(0), owner = (bridge_arg(2) & 0xFFu) != 0;
    host_handle h;
    std::string name;
    uint32_t status = named_object_name(bridge_arg(1), &name)
                          ? named_object_create_or_open(name, HOST_OBJ_MUTEX, &h, create_mutant, owner, 0)
                          : xbox_NtCreateMutant(&h, static_cast<int>(owner));
    // Testing h covers both a new mutant and one opened by name, whose status is not
    // XSTATUS_SUCCESS. On failure nothing is written.
    if (h && out) wr32(out, handle_insert(h));
    g_eax = status;
}

// NtReleaseMutant(MutantHandle, PreviousCount*)
void bridge_NtReleaseMutant() {
    uint32_t out = bridge_arg(1);
    uint32_t status = xbox_NtReleaseMutant(handle_to_host(bridge_arg(0)));
    if (status == XSTATUS_SUCCESS && out) wr32(out, 0);
    g_eax = status;
}

// Reads no argument and leaves the game's record untouched; the mutant and semaphore queries below
// answer the same way.
void bridge_NtQueryEvent() {
    g_eax = 0;
}

void bridge_NtQueryMutant() {
    g_eax = 0;
}

void bridge_NtQuerySemaphore() {
    g_eax = 0;
}

// Neither signals nor waits.
void bridge_NtSignalAndWaitForSingleObjectEx() {
    g_eax = 0;
}
