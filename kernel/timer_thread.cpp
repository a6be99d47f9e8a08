// The kernel timer thread and what it delivers: interrupts, pushbuffer
// callbacks, DPCs and guest timers. Guest threads add timers and DPCs under
// g_timer_lock and g_dpc_lock; the timer thread never holds either while
// guest code runs.
#include "kernel/timer_thread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "kernel/bridge.h"
#include "kernel/dispatcher_objects.h"
#include "kernel/guest_threads.h"
#include "kernel/irql.h"
#include "kernel/time_services.h"
#include "kernel/waits.h"
#include "platform/affinity.h"
#include "platform/hostsync.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_heap.h"
#include "runtime/runtime_threads.h"
#include "runtime/service_threads.h"
#include "runtime/hook_word.h"
#include "runtime/host_calls.h"

volatile int g_timer_phase;
std::atomic<uint32_t> g_timer_loops;
// Null until the thread's first loop pass creates it, and it stays null in the modes that wait
// without it; xbox_TimerThreadWake then does nothing.
hs_object* g_pb_cb_wake;
std::atomic<uint32_t> g_pb_cb_poke;
std::atomic<uint32_t> g_vblank_claimed, g_vblank_declined;
std::atomic<uint32_t> g_apu_irq_claimed, g_apu_irq_declined;

void (*xbox_pb_callback_hook)(uint32_t routine, uint32_t data);
int (*xbox_pb_take_callback_hook)(uint32_t* routine, uint32_t* data);
int (*xbox_apu_irq_line_hook)();
uint32_t g_pb_range2_lo, g_pb_range2_hi;

std::atomic<uint32_t> g_connected_isr[ISR_VECTORS];

namespace {

// Kept per thread, so while call_isr has it at 1 on the timer thread, guest code on another thread
// still reads its own 0.
thread_local constinit uint32_t g_in_isr;

// An armed timer. due_ms is on the mk_tick_ms clock; a period of 0 or less makes it one-shot, and
// phase_timers then clears the slot as it fires.
struct timer_slot {
    uint32_t ktimer;  // 0: free
    uint32_t dpc;
    uint64_t due_ms;
    int32_t period_ms;
};
std::mutex g_timer_lock;
timer_slot g_timers[TIMER_SLOTS];
std::atomic<bool> g_timer_started;
bool s_autostart = true;
std::atomic<bool> s_stop;          // tests: end the thread's loop
runtime_thread s_timer_thread;
std::atomic<bool> s_slots_full_reported;

struct dpc_record {
    uint32_t dpc, argument1, argument2;
};
std::mutex g_dpc_lock;
dpc_record g_dpc_queue[DPC_RING];
// The head is the next record to run, the tail the next place to fill. Equal means empty, so one
// place stays unused and at most 63 of the 64 are queued.
int32_t g_dpc_head, g_dpc_tail;

// Tick state (the timer thread's alone, but for the ask).
uint64_t s_next_vblank_us;
std::atomic<bool> s_vblank_asked;
// Vertical blanks in a row that no routine claimed; a claim or an unmask starts the count again.
uint32_t s_unclaimed_run;
std::atomic<int> s_vblank_logged, s_unmask_logged, s_apu_logged;
uint64_t s_last_callback;  // counter time of the last pushbuffer callback
int s_idle_read;
uint32_t s_idle_a, s_idle_b;

// Looks up only the first and the last word, so the length must be at least 4. For 32 bytes at
// 0x1000 these are 0x1000 and 0x101C.
bool mapped_range(uint32_t address, uint32_t length) {
    return address && xbox_IsMappedWord(address) && xbox_IsMappedWord(address + length - 4);
}

// Takes g_dpc_lock itself, so the caller must not hold it: the mutex is not recursive.
bool ring_empty() {
    std::lock_guard<std::mutex> lock(g_dpc_lock);
    return g_dpc_head == g_dpc_tail;
}

enum isr_outcome { ISR_CLAIMED, ISR_DECLINED, ISR_NOT_CALLABLE };

const char* outcome_text(isr_outcome o) {
    return o == ISR_CLAIMED ? "claimed it" : o == ISR_DECLINED ? "declined it" : "not callable";
}

// The interrupt object holds the routine at +0 and its context at +4. Bit 0 of the returned eax
// alone tells a claim, so 0x100 is a decline. An unmapped object, a null routine and an unresolved
// one all give ISR_NOT_CALLABLE, which both callers count as declined.
isr_outcome call_isr(uint32_t interrupt) {
    if (!mapped_range(interrupt, 8)) return ISR_NOT_CALLABLE;
    uint32_t routine = rd32(interrupt), context = rd32(interrupt + 4);
    if (!routine) return ISR_NOT_CALLABLE;
    const uint32_t args[] = {interrupt, context};
    bool resolved = false;
    g_in_isr = 1;
    const uint32_t eax = mk_gcall_at(routine, 0, 0, 2, args, &resolved);
    g_in_isr = 0;
    if (!resolved) return ISR_NOT_CALLABLE;
    return (eax & 1u) ? ISR_CLAIMED : ISR_DECLINED;
}

// The product needs 128 bits: with a 1 GHz counter, counter * 1000000 would outgrow 64 bits after
// about 18447 seconds, some five hours.
uint64_t now_us() {
    return static_cast<uint64_t>(static_cast<unsigned __int128>(mk_perf_counter()) * 1000000u / mk_perf_frequency());
}

void phase_vblank() {
    if (!mk_getenv("VAVODO_VBLANK")) return;
    uint64_t now = now_us();
    // The exchange uses up the ask, so several asks made before one pass give a single blank.
    const bool asked = s_vblank_asked.exchange(false, std::memory_order_relaxed);
    if (now < s_next_vblank_us && !asked) return;
    // Counting from the due time keeps lateness from adding up: due at 1000000 and seen at
    // 1000900, the next is due at 1016667. A blank asked for early makes the unsigned difference
    // wrap to a huge value, so the base becomes now, as it does for the first blank and after 100
    // ms or more of delay.
    uint64_t base = s_next_vblank_us && now - s_next_vblank_us < 100000 ? s_next_vblank_us : now;
    s_next_vblank_us = base + 16667;
    uint32_t interrupt = g_connected_isr[VECTOR_GPU].load(std::memory_order_relaxed);
    // The cadence has moved on by now, so blanks that find no connected interrupt are passed over,
    // not saved up.
    if (!interrupt) return;
    // Both bits go in before the call so that the routine can find them set; the or keeps the
    // other bits of each word.
    if (xbox_IsMappedWord(0xFD000100u)) wr32(0xFD000100u, rd32(0xFD000100u) | 0x1000000u);
    if (xbox_IsMappedWord(0xFD600100u)) wr32(0xFD600100u, rd32(0xFD600100u) | 1u);
    isr_outcome o = call_isr(interrupt);
    if (o == ISR_CLAIMED) {
        g_vblank_claimed++;
        s_unclaimed_run = 0;
    } else {
        g_vblank_declined++;
        s_unclaimed_run++;
        // 120 blanks of 16667 us are about 2 s. While a DPC is still queued the unmasking is put
        // off; the run keeps growing, so the next unclaimed blank tests again.
        if (s_unclaimed_run >= 120 && ring_empty() && xbox_IsMappedWord(0xFD000140u) && rd32(0xFD000140u) == 0) {
            wr32(0xFD000140u, 1);
            if (s_unmask_logged.fetch_add(1) < 10) {
                fprintf(stderr, "  [NV2A] GPU interrupt left masked for 2 s; unmasking it\n");
                fflush(stderr);
            }
            s_unclaimed_run = 0;
        }
    }
    if (s_vblank_logged.fetch_add(1) < 3) {
        fprintf(stderr, "  [NV2A] vblank -> ISR %s\n", outcome_text(o));
        fflush(stderr);
    }
}

// Calls the routine again while the line stays raised, at most four times a tick so that a line
// that never drops cannot hold up the later phases.
void phase_audio() {
    if (mk_getenv("VAVODO_NO_APU_IRQ")) return;
    for (int calls = 0; calls < 4; calls++) {
        uint32_t interrupt = g_connected_isr[VECTOR_APU].load(std::memory_order_relaxed);
        if (!xbox_apu_irq_line_hook || !xbox_apu_irq_line_hook() || !interrupt) return;
        isr_outcome o = call_isr(interrupt);
        if (s_apu_logged.fetch_add(1) < 3) {
            fprintf(stderr, "  [APU] interrupt -> ISR %s\n", outcome_text(o));
            fflush(stderr);
        }
        // The line may still be raised after a decline; leaving here avoids repeating the same
        // call until the next tick.
        if (o != ISR_CLAIMED) {
            g_apu_irq_declined++;
            return;
        }
        g_apu_irq_claimed++;
    }
}

// Handles the queue's marker entry. The variable reads "address,offset": with "0x1000,0x20" the
// event lies 0x20 past the pointer stored at 0x1000. Without an address the marker has no effect.
// The text is parsed once and kept until the test reset.
void idle_event() {
    if (!s_idle_read) {
        const char* v = mk_getenv("VAVODO_D3D_IDLE_EVENT");
        if (v && *v) {
            char* end = nullptr;
            s_idle_a = static_cast<uint32_t>(strtoul(v, &end, 0));
            s_idle_b = end && *end == ',' ? static_cast<uint32_t>(strtoul(end + 1, nullptr, 0)) : 0;
        }
        s_idle_read = 1;
    }
    if (!s_idle_a || !xbox_IsMappedWord(s_idle_a)) return;
    uint32_t device = rd32(s_idle_a);
    if (!device) return;
    uint32_t event = device + s_idle_b;
    host_handle shadow = ke_event_shadow(event, 0);
    // The signal is kept twice: in the guest object's word at +4 for code that reads it there, and
    // in the host event for threads that wait.
    if (ke_in_guest_ram(event)) wr32(event + 4, 1);
    host_object* ref;
    if (hs_object* o = sync_object_ref(shadow, HOST_OBJ_EVENT, &ref)) {
        hs_event_set(o);
        host_object_release(ref);
    }
    if (mk_getenv("VAVODO_PB_EXEC_VERBOSE")) {
        fprintf(stderr, "  [NV2A] idle event 0x%08X set (shadow %p)\n", event,
                reinterpret_cast<void*>(static_cast<uintptr_t>(shadow)));
        fflush(stderr);
    }
}

void phase_callbacks() {
    uint64_t f = mk_perf_frequency();
    // f / 500 counter ticks are 2 ms. Callbacks that come sooner after the last one stay queued
    // for a later tick.
    if (mk_getenv("VAVODO_CB_WAKE") && g_pb_cb_wake && mk_perf_counter() - s_last_callback < f / 500) return;
    if (!xbox_pb_take_callback_hook) return;
    // A longer queue is finished over the following ticks, so DPCs and timers still get their turn
    // in this one.
    int limit = mk_getenv("VAVODO_CB_ONE") ? 1 : 32;
    for (int n = 0; n < limit; n++) {
        uint32_t routine = 0, data = 0;
        if (!xbox_pb_take_callback_hook(&routine, &data)) return;
        s_last_callback = mk_perf_counter();
        // This value marks an idle event, not a guest routine, and must be caught before the guest
        // call. It counts toward the limit like a callback.
        if (routine == 0xFFFFFFFFu) {
            idle_event();
            continue;
        }
        // The callback leaves its argument on the stack; the stack pointer
        // comes back to where it was all the same.
        bool resolved = false;
        mk_gcall_at(routine, 0, 0, 1, &data, &resolved);
        if (!resolved) {
            fprintf(stderr, "  [NV2A] D3D callback 0x%08X has no translated entry\n", routine);
            fflush(stderr);
            continue;
        }
        if (auto hook = vavodo_hook_get(xbox_pb_callback_hook)) hook(routine, data);
    }
}

// Runs the ring until it is empty, including DPCs queued by the routines it runs. The lock is
// dropped around each call because a routine may reach kernel_insert_dpc, which takes the same
// lock.
void phase_dpcs() {
    std::unique_lock<std::mutex> lock(g_dpc_lock);
    while (g_dpc_head != g_dpc_tail) {
        // Copied before the head moves on, as the place can be filled again once the lock is
        // dropped.
        dpc_record r = g_dpc_queue[g_dpc_head];
        g_dpc_head = (g_dpc_head + 1) % static_cast<int32_t>(DPC_RING);
        // Cleared before the routine runs, so that the routine can queue its own DPC again.
        wr8(r.dpc + 2, 0);
        lock.unlock();
        kernel_run_dpc(r.dpc, r.argument1, r.argument2);
        lock.lock();
    }
}

void phase_timers() {
    uint64_t now = mk_tick_ms();
    for (uint32_t i = 0; i < TIMER_SLOTS; i++) {
        uint32_t ktimer, dpc;
        {
            // Held for one slot at a time and released before the DPC, which may itself set or
            // cancel timers.
            std::lock_guard<std::mutex> lock(g_timer_lock);
            timer_slot& s = g_timers[i];
            if (!s.ktimer || s.due_ms > now) continue;
            ktimer = s.ktimer;
            dpc = s.dpc;
            // The next expiry counts from now, not from the old due time: due at 100 with a period
            // of 10 and seen at 103, it comes at 113. Missed periods are not made up.
            if (s.period_ms > 0)
                s.due_ms = now + static_cast<uint64_t>(s.period_ms);
            else
                s = {};
        }
        // Runs directly, not through the ring, and before the timer is signalled. A one-shot slot
        // is already free here.
        if (dpc) kernel_run_dpc(dpc, 0, 0);
        host_object* ref;
        if (hs_object* o = ke_shadow_ref(ktimer, 0, &ref)) {
            hs_event_set(o);
            host_object_release(ref);
            if (ke_in_guest_ram(ktimer)) wr32(ktimer + 4, 1);
        }
    }
}

void timer_thread_main(void*) {
    if (mk_getenv("VAVODO_GUEST_AFFINITY")) plat_set_thread_affinity(xbox_MainProcessor());
    kernel_timer_thread();
}

void start_timer_thread() {
    if (!s_autostart) return;
    // Must come before the start: a value left from an earlier stop would end the new thread's
    // loop at once.
    s_stop.store(false);
    runtime_thread_start(s_timer_thread, "timer thread", timer_thread_main, nullptr,
                         [](void*) { s_stop.store(true); });
}

}  // namespace

// --- timers ---------------------------------------------------------------------------

uint32_t kernel_set_timer(uint32_t ktimer, int64_t due, int32_t period_ms, uint32_t dpc) {
    // The exchange lets just one of several threads setting their first timers start the thread.
    if (!g_timer_started.exchange(true)) start_timer_thread();
    uint64_t now = mk_tick_ms();
    // Relative times are cut to whole milliseconds: -25000 gives 2 ms, and anything above -10000
    // is due at once. Negating as unsigned also holds for the lowest int64_t. An absolute time
    // becomes the time left, 0 if it has passed.
    uint64_t due_ms = due < 0 ? now + (0 - static_cast<uint64_t>(due)) / 10000u : now + xbox_timeout_value_ms(due);
    uint32_t result = 0;
    bool stored = false;
    {
        std::lock_guard<std::mutex> lock(g_timer_lock);
        timer_slot* slot = nullptr;
        // A slot already held by this timer is looked for first, so setting it again replaces the
        // old due time, period and DPC instead of taking a second slot.
        for (timer_slot& s : g_timers)
            if (s.ktimer == ktimer) {
                slot = &s;
                result = 1;
                break;
            }
        if (!slot)
            for (timer_slot& s : g_timers)
                if (!s.ktimer) {
                    slot = &s;
                    break;
                }
        if (slot) {
            *slot = {ktimer, dpc, due_ms, period_ms};
            stored = true;
        }
    }
    if (!stored && ktimer && !s_slots_full_reported.exchange(true)) {
        fprintf(stderr, "  [KERNEL] KeSetTimer: all %u timer slots in use; timer 0x%08X will never fire\n",
                static_cast<unsigned>(TIMER_SLOTS), ktimer);
        fflush(stderr);
    }
    if (ktimer) {
        host_object* ref;
        if (hs_object* o = ke_shadow_ref(ktimer, 0, &ref)) {
            hs_event_reset(o);
            host_object_release(ref);
        }
        // A timer set again is not signalled until it fires again.
        if (ke_in_guest_ram(ktimer)) wr32(ktimer + 4, 0);
    }
    return result;
}

uint32_t xbox_kernel_cancel_timer(uint32_t ktimer) {
    // Returns before looking at the slots when no timer has started the thread.
    if (!g_timer_started.load()) return 0;
    uint32_t emptied = 0;
    std::lock_guard<std::mutex> lock(g_timer_lock);
    for (timer_slot& s : g_timers)
        if (s.ktimer == ktimer) {
            s = {};
            emptied = 1;
        }
    return emptied;
}

// --- DPCs ------------------------------------------------------------------------------

uint32_t kernel_insert_dpc(uint32_t dpc, uint32_t argument1, uint32_t argument2) {
    if (!dpc || !mapped_range(dpc, 32)) return 0;
    {
        std::lock_guard<std::mutex> lock(g_dpc_lock);
        // The byte at +2 marks a queued DPC. It is tested and set under one hold of the lock, so
        // two threads cannot both queue it; a refused second insert leaves the first one's
        // arguments in place.
        if (rd8(dpc + 2)) return 0;
        // With the head at 0 and the tail at 63, (63 + 1) % 64 is 0, which means full.
        if ((g_dpc_tail + 1) % static_cast<int32_t>(DPC_RING) != g_dpc_head) {
            g_dpc_queue[g_dpc_tail] = {dpc, argument1, argument2};
            wr8(dpc + 2, 1);
            g_dpc_tail = (g_dpc_tail + 1) % static_cast<int32_t>(DPC_RING);
            return 1;
        }
    }
    fprintf(stderr, "  [KERNEL] DPC queue full, dropping 0x%08X\n", dpc);
    fflush(stderr);
    return 0;
}

// Shared by the ring and by expired timers. Reads the routine at +12 and its context at +16, and
// expects to be called without g_dpc_lock or g_timer_lock held.
void kernel_run_dpc(uint32_t dpc, uint32_t argument1, uint32_t argument2) {
    if (!dpc || !mapped_range(dpc, 32)) return;
    uint32_t routine = rd32(dpc + 12);
    if (!routine) return;
    // Checked before the arguments are stored, so a DPC that cannot run is left unchanged.
    if (!vavodo_resolve(routine)) {
        fprintf(stderr, "  [KERNEL] DPC routine 0x%08X not in dispatch\n", routine);
        fflush(stderr);
        return;
    }
    wr32(dpc + 20, argument1);
    wr32(dpc + 24, argument2);
    const uint32_t args[] = {dpc, rd32(dpc + 16), argument1, argument2};
    mk_gcall_at(routine, 0, 0, 4, args);
}

// --- the tick ----------------------------------------------------------------------------

void kernel_timer_tick() {
    g_timer_phase = 2;
    // Taken before the level is raised and given back after it is lowered; every phase below runs
    // guest code under both.
    xbox_CpuLock();
    uint8_t saved = xbox_KeRaiseIrqlToDpcLevel();
    g_timer_phase = 3;
    phase_vblank();
    g_timer_phase = 4;
    phase_audio();
    g_timer_phase = 5;
    phase_callbacks();
    g_timer_phase = 6;
    // Coming after the interrupts and callbacks, this runs the DPCs they queued in the same tick.
    // One queued by a timer's DPC waits for the next.
    phase_dpcs();
    g_timer_phase = 7;
    phase_timers();
    xbox_KfLowerIrql(saved);
    xbox_CpuUnlock();
}

void kernel_timer_thread() {
    int stack = xbox_worker_stack_alloc();
    if (stack < 0) {
        fprintf(stderr, "  [KERNEL] timer thread has no worker stack; timer DPCs will not run\n");
        fflush(stderr);
        return;
    }
    // Worker stacks lie 0x40000 bytes apart: stack 0 starts at 0x9DFFF0, stack 2 at 0xA5FFF0.
    g_esp = 0x9DFFF0u + static_cast<uint32_t>(stack) * 0x40000u;
    uint32_t tib = xbox_AllocThreadTib();
    if (!tib) {
        fprintf(stderr, "  [KERNEL] timer thread has no TIB; timer DPCs will not run\n");
        fflush(stderr);
        xbox_worker_stack_free(stack);
        return;
    }
    g_fs_base = tib;

    uint64_t f = mk_perf_frequency();
    uint64_t t0 = mk_perf_counter();
    for (int i = 0; i < 10; i++) hs_sleep(1, false);
    uint64_t t1 = mk_perf_counter();
    for (int i = 0; i < 10; i++) xbox_hr_sleep_100ns(10000, 0);
    uint64_t t2 = mk_perf_counter();
    // Ten waits are timed, so ticks * 1000 / f / 10 shortens to ticks * 100 / f. The figures are
    // only printed and do not choose the wait mode.
    fprintf(stderr, "  [TIMER] Sleep(1) takes %.2f ms, high-resolution 1 ms wait takes %.2f ms\n",
            static_cast<double>(t1 - t0) * 100.0 / static_cast<double>(f),
            static_cast<double>(t2 - t1) * 100.0 / static_cast<double>(f));
    fflush(stderr);

    // The first pass picks the mode: a 2 ms wait the event can end, a plain 2 ms sleep, or
    // deadlines on a 2 ms grid.
    enum { MODE_WAKE, MODE_SLEEP, MODE_GRID } mode = MODE_GRID;
    uint64_t deadline = 0;
    bool cut_short = false;
    for (bool first = true; !s_stop.load(std::memory_order_relaxed); first = false) {
        g_timer_phase = 1;
        g_timer_loops.fetch_add(1, std::memory_order_relaxed);
        if (first) {
            if (mk_getenv("VAVODO_CB_WAKE")) {
                mode = MODE_WAKE;
                g_pb_cb_wake = hs_event_create(false, false);
            } else if (mk_getenv("VAVODO_TIMER_SLEEP")) {
                mode = MODE_SLEEP;
            } else {
                mode = MODE_GRID;
                f = mk_perf_frequency();
                if (!mk_getenv("VAVODO_CB_GRID")) g_pb_cb_wake = hs_event_create(false, false);
                xbox_UnpinServiceThread();
                hs_thread* me = hs_thread_current();
                hs_thread_set_priority(me, 15);
                hs_thread_release(me);
                deadline = mk_perf_counter();
            }
        }
        if (mode == MODE_WAKE) {
            xbox_hr_wait_or_wake(20000, g_pb_cb_wake);
        } else if (mode == MODE_SLEEP) {
            xbox_hr_sleep_100ns(20000, 0);
        } else {
            uint64_t now = mk_perf_counter();
            // Stepping from the last deadline keeps the tick's own running time out of the period.
            // After an early wake the deadline stays, so that tick is an extra one and the grid
            // does not shift.
            if (!cut_short) deadline += f / 500;
            // More than 20 ms behind or 10 ms ahead, the grid starts afresh 2 ms from now; a 50 ms
            // stall is thus not followed by a burst of 25 ticks.
            if (deadline + f / 50 < now || deadline > now + f / 100) deadline = now + f / 500;
            cut_short = false;
            if (g_pb_cb_wake) {
                if (xbox_precise_wait_until_or(deadline, &g_pb_cb_poke, g_pb_cb_wake)) {
                    // Back at 0, the flag lets the next xbox_TimerThreadWake set the event again.
                    g_pb_cb_poke.exchange(0);
                    hs_event_reset(g_pb_cb_wake);
                    cut_short = true;
                }
            } else {
                xbox_precise_wait_until(deadline);
            }
        }
        kernel_timer_tick();
    }
    xbox_worker_stack_free(stack);
}

// --- interrupts --------------------------------------------------------------------------

uint32_t xbox_GetConnectedInterrupt(uint32_t vector) {
    return vector < ISR_VECTORS ? g_connected_isr[vector].load(std::memory_order_relaxed) : 0;
}

uint32_t xbox_InIsr() {
    return g_in_isr;
}

void xbox_TimerThreadWake() {
    if (!g_pb_cb_wake) return;
    uint32_t expected = 0;
    if (g_pb_cb_poke.compare_exchange_strong(expected, 1)) hs_event_set(g_pb_cb_wake);
}

void xbox_VblankAsk() {
    // Stored before the wake, so the pass it brings about can find the ask. Without the event the
    // ask waits for the next regular pass.
    s_vblank_asked.store(true, std::memory_order_relaxed);
    xbox_TimerThreadWake();
}

void xbox_PbRange2(uint32_t low, uint32_t high) {
    g_pb_range2_lo = low | 0x80000000u;
    g_pb_range2_hi = high | 0x80000000u;
}

void kernel_timer_autostart_for_tests(bool on) {
    s_autostart = on;
}

void kernel_timer_stop_for_tests() {
    if (!g_timer_started.load() || !s_autostart) return;
    if (!runtime_thread_stop(s_timer_thread)) return;
    // The next timer starts a thread again.
    g_timer_started.store(false);
}

// Ends no thread and writes the tick state without a lock, so a running timer thread must be
// stopped first. Queued DPCs are dropped, but their queued bytes in guest memory stay set.
void timer_thread_reset_for_tests() {
    {
        std::lock_guard<std::mutex> lock(g_timer_lock);
        for (timer_slot& s : g_timers) s = {};
    }
    {
        std::lock_guard<std::mutex> lock(g_dpc_lock);
        g_dpc_head = g_dpc_tail = 0;
    }
    for (auto& v : g_connected_isr) v = 0;
    g_timer_started = false;
    s_slots_full_reported = false;
    s_next_vblank_us = 0;
    s_vblank_asked = false;
    s_unclaimed_run = 0;
    s_vblank_logged = 0;
    s_unmask_logged = 0;
    s_apu_logged = 0;
    s_last_callback = 0;
    s_idle_read = 0;
    s_idle_a = s_idle_b = 0;
    g_vblank_claimed = g_vblank_declined = 0;
    g_apu_irq_claimed = g_apu_irq_declined = 0;
    g_timer_phase = 0;
}
