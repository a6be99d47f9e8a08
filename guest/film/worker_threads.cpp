// The film player's worker threads: the thread procedure that ticks a
// worker's jobs under its lock at its period, and the routines that detach a
// job, pause workers, signal them to stop and destroy them.
#include "guest/film/film_heap.h"
#include "guest/film/film_layout.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

constexpr uint32_t kInfinite = 0xFFFFFFFFu, kWaitFailed = 0xFFFFFFFFu;

uint32_t wait_one(uint32_t handle, uint32_t ms, uint32_t ra) {
    vavodo_call_args(sub_000F8F05, ra, {handle, ms});
    return g_eax;
}
// The lock handle is read as a shared word: the tests put a bad handle in it
// while the worker runs, to see a failing wait.
void release_lock(uint32_t w, uint32_t ra) { vavodo_call_args(sub_000F8DCF, ra, {atomic_load32(w + service::kLock)}); }
void close_handle(uint32_t handle, uint32_t ra) { vavodo_call_args(sub_000F9C1D, ra, {handle}); }

// Waits for either of two handles (the first in the guest array first), then
// for the other. A wait-any that names neither is followed by a wait for each
// in turn, so that nothing is destroyed while a thread may still run.
void wait_both(uint32_t first, uint32_t second, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t pair = vavodo_locals(8, 4);
    wr32(pair, first);
    wr32(pair + 4, second);
    vavodo_call_args(sub_000F8F17, ra, {2, pair, 0, kInfinite});
    vavodo_locals_release(mark);
    const uint32_t r = g_eax;
    if (r == 0) {
        wait_one(second, kInfinite, ra + 1);
    } else if (r == 1) {
        wait_one(first, kInfinite, ra + 2);
    } else {
        for (const uint32_t handle : {first, second}) {
            if (wait_one(handle, kInfinite, ra + 3) == kWaitFailed)
                VAVODO_LOG_ONCE("[FILM] worker: wait for handle %08X failed\n", handle);
        }
    }
}

void signal_stop(uint32_t w, uint32_t ra) {
    const uint32_t saved = g_esi;
    g_esi = w;
    vavodo_call(sub_00143460, ra);
    g_esi = saved;
}
void destroy(uint32_t w, uint32_t ra) {
    g_eax = w;
    vavodo_call(sub_001434A0, ra);
}
void stop_and_destroy(uint32_t w, uint32_t ra) {
    g_eax = w;
    vavodo_call(sub_001437A0, ra);
}

// The controlling thread takes a worker's lock: state 4 while it waits.
void take(uint32_t w, uint32_t ra) {
    atomic_store32(w + service::kState, service::kDetaching);
    wait_one(rd32(w + service::kLock), kInfinite, ra);
}

}  // namespace

// (worker): the worker's thread; eax 0; pops 4.
void sub_00143250() {
    const uint32_t w = vavodo_arg(0);
    for (;;) {
        const uint32_t woke = wait_one(rd32(w + service::kWakeEvent), rd32(w + service::kPeriodMs), 0x00143251);
        if (woke == 0) break;  // the stop event
        if (woke == kWaitFailed) {  // a bad stop event would tick without pause for ever
            VAVODO_LOG_ONCE("[FILM] worker %08X: stop event wait failed, thread ends\n", w);
            break;
        }
        wait_one(atomic_load32(w + service::kLock), kInfinite, 0x00143252);
        const uint32_t state = atomic_load32(w + service::kState);
        if (state == service::kStopping) {
            release_lock(w, 0x00143253);
            break;
        }
        if (state == service::kRunning && atomic_load32(w + service::kClients) != 0)
            vavodo_call_cdecl(sub_00143150, 0x00143254, {w});
        release_lock(w, 0x00143255);
    }
    g_eax = 0;
    vavodo_ret(4);
}

// eax worker, edi job; (flags): the job's handle closed, the worker
// destroyed when bit 0 is set and it has no jobs left; eax 1 destroyed, else
// 0; the caller pops.
void sub_001433F0() {
    const uint32_t w = g_eax, job = g_edi, flags = vavodo_arg(0);
    wr32(w + service::kClientCount, rd32(w + service::kClientCount) - 1);
    uint32_t destroyed = 0;
    if ((flags & 1) != 0 && rd32(w + service::kClients) == 0) {
        stop_and_destroy(w, 0x001433F1);
        destroyed = 1;
    } else {
        take(w, 0x001433F2);
        atomic_store32(w + service::kState, service::kRunning);
        release_lock(w, 0x001433F3);
    }
    close_handle(rd32(job + client::kMutex), 0x001433F4);
    wr32(job + client::kMutex, 0);
    g_eax = destroyed;
    vavodo_ret();
}

// esi worker: sets its stop event and state 3; a thread never resumed is
// resumed, a paused one's lock given back, so that it sees the stop.
void sub_00143460() {
    const uint32_t w = g_esi, old = atomic_load32(w + service::kState);
    vavodo_call_args(sub_000F8D39, 0x00143461, {rd32(w + service::kWakeEvent)});
    atomic_store32(w + service::kState, service::kStopping);
    if (old == service::kCreated)
        vavodo_call_args(sub_000F9DAB, 0x00143462, {rd32(w + service::kThread)});
    else if (old == service::kHeld)
        release_lock(w, 0x00143463);
    vavodo_ret();
}

// eax worker whose thread has ended: its handles closed, its block given back.
void sub_001434A0() {
    const uint32_t w = g_eax;
    close_handle(rd32(w + service::kLock), 0x001434A1);
    close_handle(rd32(w + service::kThread), 0x001434A2);
    close_handle(rd32(w + service::kWakeEvent), 0x001434A3);
    heap_release(w, 0x001434A4);
    vavodo_ret();
}

// eax worker: stopped, its thread waited for, destroyed.
void sub_001437A0() {
    const uint32_t w = g_eax;
    signal_stop(w, 0x001437A1);
    wait_one(rd32(w + service::kThread), kInfinite, 0x001437A2);
    destroy(w, 0x001437A3);
    vavodo_ret();
}

// esi worker A or 0, edi worker B or 0: both stopped, waited for and destroyed.
void sub_00143880() {
    const uint32_t a = g_esi, b = g_edi;
    if (a != 0 && b != 0) {
        signal_stop(a, 0x00143881);
        signal_stop(b, 0x00143882);
        wait_both(rd32(a + service::kThread), rd32(b + service::kThread), 0x00143883);
        destroy(a, 0x00143887);
        destroy(b, 0x00143888);
    } else if (a != 0 || b != 0) {
        stop_and_destroy(a != 0 ? a : b, 0x00143889);
    }
    vavodo_ret();
}

// esi worker A or 0, edi worker B or 0: the caller takes both locks (state 2).
void sub_001436D0() {
    const uint32_t a = g_esi, b = g_edi;
    if (a != 0 && b != 0) {
        atomic_store32(b + service::kState, service::kDetaching);
        atomic_store32(a + service::kState, service::kDetaching);
        wait_both(rd32(b + service::kLock), rd32(a + service::kLock), 0x001436D1);
        atomic_store32(a + service::kState, service::kHeld);
        atomic_store32(b + service::kState, service::kHeld);
    } else if (a != 0 || b != 0) {
        const uint32_t w = a != 0 ? a : b;
        take(w, 0x001436D5);
        atomic_store32(w + service::kState, service::kHeld);
    }
    vavodo_ret();
}
