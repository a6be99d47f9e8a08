// Guest thread creation and end, worker stacks and the thread-control exports.
#include "kernel/guest_threads.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/guest_priority.h"
#include "kernel/handles.h"
#include "kernel/waits.h"
#include "platform/affinity.h"
#include "platform/hostsync.h"
#include "runtime/env.h"
#include "runtime/guest_heap.h"
#include "runtime/host_calls.h"
#include "runtime/service_threads.h"

// Turns the guest's thread calls into work on host threads. create_thread() either runs the
// routine inside the creating call or hands it to bridge_spawn_thread(), whose host thread runs
// bridge_thread_main(): set up the guest registers, wait at the start gate if there is one, join
// the priority rule, run the routine, give the stack back. The control exports turn a guest handle
// into a referenced hs_thread and release that reference after use. Resuming tries the start gate
// before the host's own resume. The call count and the mode decide where a routine runs, so they
// must be set before the first creation.
thread_local constinit uint32_t g_is_spawned_thread;
thread_local constinit uint32_t g_thread_stack_top;

uint32_t g_thread_call_count;
// Zero lets the first creation run on the calling thread; any other value sends it down the path
// of the later ones.
static uint32_t g_thread_mode;
// Owns one reference to the thread it points to.
static std::atomic<hs_thread*> g_game_thread;
// One flag per worker stack: 0 free, 1 taken.
static std::atomic<uint32_t> g_worker_stack_used[WORKER_STACKS];

void xbox_SetThreadMode(uint32_t mode) {
    g_thread_mode = mode;
}

void xbox_set_game_thread(hs_thread* thread) {
    // The new thread is retained before the swap and the old one released after it, so setting the
    // same thread again never drops its last reference. The exchange gives each old pointer to
    // exactly one caller, so it is released once even when two threads spawn at the same time.
    hs_thread* old = g_game_thread.exchange(hs_thread_retain(thread));
    hs_thread_release(old);
}

hs_thread* xbox_thread_debug_handle() {
    // Borrowed: a later spawn gives up the reference behind this pointer, so a caller that keeps
    // it longer must retain it itself.
    return g_game_thread.load();
}

// Gives back the reference that xbox_thread_object_create() took for the host object.
static void release_thread_object(void* data) {
    hs_thread_release(static_cast<hs_thread*>(data));
}

// --- start gates of threads created suspended ------------------------------------------

// A thread created suspended waits at its gate before its system routine
// runs; the first resume opens it. Host threads cannot be created suspended
// portably, so the gate stands in for the suspension.
namespace {

// An entry lives in s_gates from the spawn until the first resume. It takes no reference to the
// thread; the pointer serves only as a key to compare. The event is closed by the waiting thread,
// not by whoever removes the entry.
struct start_gate {
    hs_thread* thread;
    hs_object* event;
};
std::mutex s_gates_lock;
std::vector<start_gate> s_gates;

void gate_add(hs_thread* thread, hs_object* event) {
    std::lock_guard<std::mutex> lock(s_gates_lock);
    s_gates.push_back({thread, event});
}

// Opens the thread's gate when it has one still closed: true, and the
// thread counts as resumed from a suspend count of 1.
bool gate_open(hs_thread* thread) {
    hs_object* event = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_gates_lock);
        // Finding and erasing happen under one lock, so of two resumes at the same time only one
        // gets the event. The other finds no entry and goes on to hs_thread_resume().
        for (size_t i = 0; i < s_gates.size(); i++) {
            if (s_gates[i].thread != thread) continue;
            event = s_gates[i].event;
            s_gates.erase(s_gates.begin() + static_cast<long>(i));
            break;
        }
    }
    if (!event) return false;
    hs_event_set(event);  // the thread closes it once past the gate
    return true;
}

}  // namespace

host_handle xbox_thread_object_create(hs_thread* thread) {
    if (!thread) return 0;
    // The object's own reference is taken before the object exists. If creation fails, no release
    // callback will run for it, so the reference is given back here.
    hs_thread_retain(thread);
    host_handle h = host_object_create(HOST_OBJ_THREAD, thread, release_thread_object);
    if (!h) hs_thread_release(thread);
    return h;
}

// --- worker stacks -------------------------------------------------------------------

int xbox_worker_stack_alloc() {
    for (uint32_t i = 0; i < WORKER_STACKS; i++) {
        // compare_exchange_strong writes the value it found into `expected` on failure, so it must
        // be 0 again for each slot.
        uint32_t expected = 0;
        if (g_worker_stack_used[i].compare_exchange_strong(expected, 1)) return static_cast<int>(i);
    }
    return -1;
}

void xbox_worker_stack_free(int index) {
    // An index of -1, the answer of a failed allocation, is ignored, so a caller may pass on what
    // it got.
    if (index >= 0 && static_cast<uint32_t>(index) < WORKER_STACKS) g_worker_stack_used[index].exchange(0);
}

// --- creation -----------------------------------------------------------------------------

namespace {

// Carries the arguments to the new host thread. Allocated by bridge_spawn_thread() and deleted by
// bridge_thread_main(); the spawner deletes it only when no thread was started.
struct spawn_record {
    uint32_t system_routine;
    uint32_t start_routine, start_context, stack_top;
    hs_object* gate;  // set: created suspended, wait here for the first resume
};

// Runs SystemRoutine(StartRoutine, StartContext) on the calling thread's
// guest stack, the frame register at its return address; the registers and
// the stack pointer come back to where they were, eax holds its result.
void run_routine(uint32_t system_routine, uint32_t start_routine, uint32_t start_context) {
    const uint32_t args[] = {start_routine, start_context};
    // Two arguments and a return address take 12 bytes: with g_esp at 0x9E0000 the frame register
    // becomes 0x9DFFF4. It is set before the call because the call itself moves g_esp.
    g_seh_ebp = g_esp - 4 * (1 + 2);
    g_eax = mk_gcall_at(system_routine, 0, 0, 2, args);
}

void bridge_thread_main(void* p) {
    // Copied so that the record can be deleted before the gate and the routine, either of which
    // may last as long as the program, or end in hs_thread_exit() without coming back here.
    spawn_record r = *static_cast<spawn_record*>(p);
    g_is_spawned_thread = 1;
    // g_esp moves as the routine runs; g_thread_stack_top keeps the starting value, by which the
    // stack is freed.
    g_esp = g_thread_stack_top = r.stack_top;
    if (mk_getenv("VAVODO_GUEST_AFFINITY")) plat_set_thread_affinity(xbox_MainProcessor());
    if (uint32_t tib = xbox_AllocThreadTib()) {
        g_fs_base = tib;
    } else {
        fprintf(stderr, "  [KERNEL] worker thread has no TIB of its own; it shares the main thread's\n");
        fflush(stderr);
    }
    delete static_cast<spawn_record*>(p);
    if (r.gate) {
        // This wait comes before gp_thread_begin(): a thread still suspended must not hold the
        // guest processor.
        hs_wait(r.gate, HS_INFINITE, false);
        hs_close(r.gate);
    }
    // A new thread waits for the processor before its first guest code.
    gp_thread_begin();
    gp_preempt_point();
    run_routine(r.system_routine, r.start_routine, r.start_context);
    // The processor is let go before the logging and the cleanup, which run no guest code. A
    // routine that calls PsTerminateSystemThread does not reach these lines; that export does the
    // same cleanup itself.
    gp_thread_end();
    fprintf(stderr, "  [KERNEL] worker thread returned (eax=0x%08X)\n", g_eax);
    fflush(stderr);
    xbox_FreeThreadStack(g_thread_stack_top);
    g_thread_stack_top = 0;
}

}  // namespace

// On success the caller gets a reference to release, and the new thread frees the stack when it
// ends. On null no thread was started and the stack still belongs to the caller.
hs_thread* bridge_spawn_thread(uint32_t system_routine, uint32_t start_routine, uint32_t start_context, uint32_t stack_top,
                               bool suspended) {
    hs_object* gate = suspended ? hs_event_create(true, false) : nullptr;
    // Without a gate the routine would start at once, so a failed event fails the whole creation.
    if (suspended && !gate) return nullptr;
    spawn_record* r = new (std::nothrow) spawn_record{system_routine, start_routine, start_context, stack_top, gate};
    if (!r) {
        if (gate) hs_close(gate);
        return nullptr;
    }
    // The gate is known before the thread can be resumed: its handle is not
    // handed out yet.
    hs_thread* t = hs_thread_create(bridge_thread_main, r, 0);
    if (!t) {
        delete r;
        if (gate) hs_close(gate);
        return nullptr;
    }
    if (gate) gate_add(t, gate);
    // Its priority may be set before it has begun.
    gp_thread_created(hs_thread_id(t));
    xbox_set_game_thread(t);
    return t;
}

// A routine run inline cannot wait for a resume: it runs at once.
static void note_suspension_not_honoured(bool suspended, uint32_t system_routine) {
    if (!suspended) return;
    fprintf(stderr, "  [KERNEL] PsCreateSystemThreadEx: routine 0x%08X runs inline; its suspension is not honoured\n",
            system_routine);
    fflush(stderr);
}

static void create_thread(uint32_t handle_out, uint32_t start_routine, uint32_t start_context, uint32_t system_routine,
                          uint32_t placeholder, bool ex, bool suspended = false) {
    // Tested before the count goes up. A first call with a null or unknown routine still counts,
    // so the creation after it takes the worker path.
    bool first = g_thread_call_count == 0 && g_thread_mode == 0;
    uint32_t count = ++g_thread_call_count;
    if (ex) {
        fprintf(stderr, "  [KERNEL] PsCreateSystemThreadEx #%d: routine=0x%08X ctx1=0x%08X ctx2=0x%08X\n",
                static_cast<int>(count), system_routine, start_routine, start_context);
        fflush(stderr);
    }
    // Stays in place when the routine runs inline, is not found or cannot be spawned; only a
    // spawned thread replaces it with a real handle.
    if (handle_out) wr32(handle_out, placeholder);
    if (!system_routine) return;
    if (!vavodo_resolve(system_routine)) {
        fprintf(stderr, "  [KERNEL] %s: start routine 0x%08X not found in dispatch!\n",
                ex ? "PsCreateSystemThreadEx" : "PsCreateSystemThread", system_routine);
        fflush(stderr);
        return;
    }
    if (first) {
        note_suspension_not_honoured(suspended, system_routine);
        // The game's own thread: it takes part in the priority rule.
        gp_thread_begin();
        run_routine(system_routine, start_routine, start_context);
        gp_thread_end();
        if (ex) {
            fprintf(stderr, "  [KERNEL] PsCreateSystemThreadEx: main thread returned (g_eax=0x%08X)\n", g_eax);
            fflush(stderr);
        }
        return;
    }
    const char* workers = mk_getenv("VAVODO_WORKERS");
    if (workers && strcmp(workers, "inline") == 0) {
        if (ex) {
            fprintf(stderr, "  [KERNEL] VAVODO_WORKERS=inline: running worker 0x%08X on this thread\n", system_routine);
            fflush(stderr);
        }
        note_suspension_not_honoured(suspended, system_routine);
        // No gp_thread_begin() or gp_thread_end() around this: the routine borrows the creator's
        // thread, and ending its part here would take the creator out of the priority rule.
        run_routine(system_routine, start_routine, start_context);
        return;
    }
    uint32_t stack_top = xbox_AllocThreadStack();
    if (!stack_top) {
        // Logged for both exports: the creator now blocks for the routine's whole life.
        fprintf(stderr, "  [KERNEL] %s: out of thread stacks, running worker 0x%08X inline\n",
                ex ? "PsCreateSystemThreadEx" : "PsCreateSystemThread", system_routine);
        fflush(stderr);
        note_suspension_not_honoured(suspended, system_routine);
        run_routine(system_routine, start_routine, start_context);
        return;
    }
    hs_thread* t = bridge_spawn_thread(system_routine, start_routine, start_context, stack_top, suspended);
    if (!t) {
        // No thread took over the stack, so it goes back here.
        xbox_FreeThreadStack(stack_top);
        return;
    }
    if (ex) {
        fprintf(stderr, "  [KERNEL] PsCreateSystemThreadEx: spawned worker 0x%08X (ctx=0x%08X, stack top 0x%08X)\n",
                system_routine, start_routine, stack_top);
        fflush(stderr);
    }
    if (handle_out) {
        host_handle h = xbox_thread_object_create(t);
        uint32_t guest = handle_insert(h);
        // With no guest handle to reach it by, the host handle is closed, which drops its
        // reference, and the guest is given 0.
        if (!guest && h) host_handle_close(h);
        wr32(handle_out, guest);
    }
    // Gives up the creator's reference; the thread object and g_game_thread hold their own.
    hs_thread_release(t);
}

// PsCreateSystemThreadEx(ThreadHandle*, ThreadExtensionSize, KernelStackSize, TlsDataSize, ThreadId*,
//                        StartRoutine, StartContext, CreateSuspended, DebuggerThread, SystemRoutine)
void bridge_PsCreateSystemThreadEx() {
    uint32_t handle_out = bridge_arg(0), start_routine = bridge_arg(5), start_context = bridge_arg(6),
             system_routine = bridge_arg(9);
    // Only the low byte of the flag word counts: 0x00000001 creates the thread suspended,
    // 0x00000100 does not.
    create_thread(handle_out, start_routine, start_context, system_routine, GUEST_THREAD_PLACEHOLDER_EX, true,
                  (bridge_arg(7) & 0xFFu) != 0);
    // Replaces what a routine run inline left in eax.
    g_eax = 0;
}

// PsCreateSystemThread: seven words, ThreadHandle* first, the routine last,
// called as routine(argument 4, argument 5).
void bridge_PsCreateSystemThread() {
    uint32_t handle_out = bridge_arg(0), start_routine = bridge_arg(4), start_context = bridge_arg(5),
             system_routine = bridge_arg(6);
    create_thread(handle_out, start_routine, start_context, system_routine, GUEST_THREAD_PLACEHOLDER, false);
    g_eax = 0;
}

// PsTerminateSystemThread(ExitStatus): returns on threads that were not
// spawned (the game thread and every routine run inline).
void bridge_PsTerminateSystemThread() {
    uint32_t status = bridge_arg(0);
    fprintf(stderr, "  [KERNEL] PsTerminateSystemThread: status=0x%08X%s\n", status,
            g_is_spawned_thread ? " (worker)" : " (main)");
    fflush(stderr);
    g_eax = status;
    if (!g_is_spawned_thread) return;
    // hs_thread_exit() does not return to bridge_thread_main(), so its closing steps are done here
    // first: leave the priority rule so that the next thread can run, then free the guest stack.
    gp_thread_end();
    xbox_FreeThreadStack(g_thread_stack_top);
    g_thread_stack_top = 0;
    hs_thread_exit(status);
}

// --- thread control ---------------------------------------------------------------------

static hs_thread* thread_ref(host_handle h, host_object** ref) {
    *ref = host_object_reference(h, HOST_OBJ_THREAD);
    return *ref ? static_cast<hs_thread*>(host_object_data(*ref)) : nullptr;
}

static uint32_t suspend_or_resume(host_handle h, uint32_t* previous, bool suspend) {
    host_object* ref;
    hs_thread* t = thread_ref(h, &ref);
    // The gate is tried first because a thread waiting there is not suspended as far as the host
    // knows, so a host resume would not wake it. Opening it answers 1; a second resume finds no
    // gate and returns the host's count. A handle that names no thread gives -1.
    int32_t r = !t ? -1 : suspend ? hs_thread_suspend(t) : gate_open(t) ? 1 : hs_thread_resume(t);
    // Read before the release below, which could change the last error.
    uint32_t error = t ? hs_last_error() : 6u;
    if (ref) host_object_release(ref);
    const char* name = suspend ? "NtSuspendThread" : "NtResumeThread";
    if (r < 0) {
        xbox_log(XBOX_LOG_ERROR, "THREAD", "%s: %s failed (error %u)", name, suspend ? "SuspendThread" : "ResumeThread",
                 error);
        return XSTATUS_UNSUCCESSFUL;
    }
    // Written on success only; after a failure the caller's value is unchanged.
    if (previous) *previous = static_cast<uint32_t>(r);
    xbox_log(XBOX_LOG_DEBUG, "THREAD", "%s: thread=%p previous_count=%u", name,
             reinterpret_cast<void*>(static_cast<uintptr_t>(h)), static_cast<uint32_t>(r));
    return XSTATUS_SUCCESS;
}

uint32_t xbox_NtSuspendThread(host_handle thread, uint32_t* previous) {
    return suspend_or_resume(thread, previous, true);
}

uint32_t xbox_NtResumeThread(host_handle thread, uint32_t* previous) {
    return suspend_or_resume(thread, previous, false);
}

// Empty because the queueing is what counts: a user APC ends an alertable wait whatever its
// routine does.
static void xbox_alert_apc(void*) {}

uint32_t xbox_KeAlertThread(host_handle thread) {
    host_object* ref;
    hs_thread* t = thread_ref(thread, &ref);
    bool ok = t && hs_thread_queue_apc(t, xbox_alert_apc, nullptr);
    if (ref) host_object_release(ref);
    if (ok) return XSTATUS_SUCCESS;
    xbox_log(XBOX_LOG_WARN, "THREAD", "KeAlertThread: QueueUserAPC failed (error %u)", t ? hs_last_error() : 6u);
    return XSTATUS_UNSUCCESSFUL;
}

void xbox_NtYieldExecution() {
    // Passes the guest processor on by priority first, then yields the host's. For a thread
    // outside the priority rule only the second has an effect.
    gp_yield();
    hs_yield();
}

// Narrows any increment to seven values: -15 and below give -15, -14 to -2 give -2, -1 to 2 stay
// as they are, and 3 and above give 15. So -14 becomes -2 and 3 becomes 15.
int32_t xbox_priority_to_host(int32_t increment) {
    if (increment < -14) return -15;
    if (increment <= -2) return -2;
    if (increment <= 2) return increment;
    return 15;
}

// Passes exactly the values xbox_priority_to_host() can give and turns the rest into 0. The way
// back loses detail: 8 goes out as 15 and returns as 15.
int32_t xbox_priority_from_host(int32_t host) {
    switch (host) {
    case -15:
    case -2:
    case -1:
    case 0:
    case 1:
    case 2:
    case 15:
        return host;
    default:
        return 0;
    }
}

void guest_threads_reset_for_tests() {
    g_thread_call_count = 0;
    g_thread_mode = 0;
    for (auto& used : g_worker_stack_used) used = 0;
    hs_thread_release(g_game_thread.exchange(nullptr));
}

// --- bridges ---------------------------------------------------------------------------

// NtSuspendThread(ThreadHandle, PreviousSuspendCount*)
void bridge_NtSuspendThread() {
    uint32_t out = bridge_arg(1), previous = 0;
    g_eax = xbox_NtSuspendThread(handle_to_host(bridge_arg(0)), &previous);
    if (g_eax == XSTATUS_SUCCESS && out) wr32(out, previous);
}

// NtResumeThread(ThreadHandle, PreviousSuspendCount*)
void bridge_NtResumeThread() {
    uint32_t out = bridge_arg(1), previous = 0;
    g_eax = xbox_NtResumeThread(handle_to_host(bridge_arg(0)), &previous);
    if (g_eax == XSTATUS_SUCCESS && out) wr32(out, previous);
}

// Works as suspend_or_resume() does but answers with the count itself instead of a status: 0 for a
// null thread, and -1, seen by the guest as 0xFFFFFFFF, when the handle names no thread or the
// host call fails.
static uint32_t ke_suspend_or_resume(uint32_t thread, bool suspend) {
    if (!thread) return 0;
    host_object* ref;
    hs_thread* t = thread_ref(handle_to_host(thread), &ref);
    int32_t r = !t ? -1 : suspend ? hs_thread_suspend(t) : gate_open(t) ? 1 : hs_thread_resume(t);
    if (ref) host_object_release(ref);
    return static_cast<uint32_t>(r);
}

// KeSuspendThread(Thread): the previous suspend count, 0xFFFFFFFF on failure.
void bridge_KeSuspendThread() {
    g_eax = ke_suspend_or_resume(bridge_arg(0), true);
}

void bridge_KeResumeThread() {
    g_eax = ke_suspend_or_resume(bridge_arg(0), false);
}

// KeAlertThread(Thread, AlertMode)
void bridge_KeAlertThread() {
    g_eax = xbox_KeAlertThread(handle_to_host(bridge_arg(0)));
}

// KeSetBasePriorityThread(Thread, Increment): the thread object is the
// thread's handle (ObReferenceObjectByHandle hands that out); the priority
// orders the thread on the one guest processor (guest_priority.h). The answer is
// 0: no previous priority is kept.
void bridge_KeSetBasePriorityThread() {
    uint32_t thread = bridge_arg(0);
    int32_t increment = static_cast<int32_t>(bridge_arg(1));
    // Used for the log line only. gp_set_priority() gets the guest's own increment, so 5 and 8
    // stay apart there though both map to 15 here.
    int32_t host = xbox_priority_to_host(increment);
    bool kept = false;
    if (thread) {
        host_object* ref;
        // False when the thread takes no part in the priority rule. A spawned thread does so from
        // gp_thread_created() on, so an increment set while it waits at its gate is kept.
        if (hs_thread* t = thread_ref(handle_to_host(thread), &ref)) kept = gp_set_priority(hs_thread_id(t), increment);
        if (ref) host_object_release(ref);
    }
    xbox_log(XBOX_LOG_DEBUG, "THREAD", "KeSetBasePriorityThread: thread=0x%08X, increment=%d (win32=%d), prev=0%s",
             thread, increment, host, kept ? "" : " (not a guest thread)");
    g_eax = 0;
}

// Agrees with KeSetBasePriorityThread, which reports 0 as the previous priority.
void bridge_KeQueryBasePriorityThread() {
    g_eax = 0;
}

void bridge_NtYieldExecution() {
    xbox_NtYieldExecution();
    g_eax = 0;
}

// PsQueryStatistics(Statistics*)
void bridge_PsQueryStatistics() {
    uint32_t out = bridge_arg(0);
    if (out) vavodo_fill(out, 0, 128);
    g_eax = 0;
}

// The guest sees a null thread. Handed back to KeSuspendThread or KeResumeThread it gives 0, and
// KeSetBasePriorityThread changes no priority for it.
void bridge_KeGetCurrentThread() {
    g_eax = 0;
}

void bridge_KeAlertResumeThread() {
    g_eax = 0;
}

void bridge_KeTestAlertThread() {
    g_eax = 0;
}

void bridge_KeBoostPriorityThread() {
    g_eax = 0;
}

void bridge_KeSetDisableBoostThread() {
    g_eax = 0;
}

void bridge_KeSetPriorityProcess() {
    g_eax = 0;
}

// Leaves the order of threads alone; here gp_set_priority() is reached through
// KeSetBasePriorityThread.
void bridge_KeSetPriorityThread() {
    g_eax = 0;
}

// No nesting count is kept here or in KeLeaveCriticalRegion, so neither depends on the other
// having been called.
void bridge_KeEnterCriticalRegion() {
    g_eax = 0;
}

void bridge_KeLeaveCriticalRegion() {
    g_eax = 0;
}

void bridge_PsSetCreateThreadNotifyRoutine() {
    g_eax = 0;
}
