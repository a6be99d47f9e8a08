// The guest timer, DPC and interrupt exports that feed the timer thread.
#include <cstdio>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/dispatcher_objects.h"
#include "kernel/handles.h"
#include "kernel/timer_thread.h"
#include "platform/hostsync.h"
#include "runtime/address_space.h"
#include "runtime/dispatch.h"
#include "runtime/host_calls.h"

static std::atomic<bool> s_nt_set_timer_reported;

// Whether [address, address + length) is mapped guest memory; a failing
// range is reported once per export.
static bool buffer_ok(uint32_t address, uint32_t length, const char* name, std::atomic<bool>* reported) {
    // The last word is tested at address + length - 4, so length must be at least 4. The lower
    // bound turns away null and the small addresses just above it.
    if (address >= 0x1000u && xbox_IsMappedWord(address) && xbox_IsMappedWord(address + length - 4)) return true;
    // The exchange lets one caller through even when several threads fail together. Each export
    // passes its own flag, so one report does not silence the others.
    if (!reported->exchange(true)) {
        fprintf(stderr,
                "  [KERNEL] %s: buffer 0x%08X length %u is not mapped guest memory; returning STATUS_ACCESS_VIOLATION\n",
                name, address, length);
        fflush(stderr);
    }
    return false;
}

// --- timers ------------------------------------------------------------------------------

// KeInitializeTimerEx(Timer, Type)
void bridge_KeInitializeTimerEx() {
    uint32_t timer = bridge_arg(0), type = bridge_arg(1);
    g_eax = 0;
    if (!timer) return;
    vavodo_fill(timer, 0, 40);
    // The low bit of the type goes into the first byte: type 0 gives 8, type 1 gives 9. This has
    // to follow the fill, which would clear it.
    wr8(timer + 0, static_cast<uint8_t>((type & 1u) | 8u));
    wr8(timer + 2, 40);
    // The host event is what stands behind the guest timer. If it cannot be made, the guest
    // structure is already filled in but gets no shadow entry.
    hs_object* o = hs_event_create(type == 0, false);
    if (!o) {
        fprintf(stderr, "  [KERNEL] KeInitializeTimerEx: CreateEventW failed (error %u)\n", hs_last_error());
        fflush(stderr);
        return;
    }
    // The entry is keyed by the guest address, so the timer is known by where it lies in guest
    // memory and not by a handle.
    ke_shadow_insert(timer, sync_handle_create(HOST_OBJ_EVENT, o));
}

// KeSetTimer(Timer, DueTime low, DueTime high, Dpc)
void bridge_KeSetTimer() {
    // The 64-bit due time takes up argument words 1 and 2, which puts the Dpc in word 3. The
    // period of 0 is the one difference from KeSetTimerEx, which reads it from word 3 and the Dpc
    // from word 4.
    g_eax = kernel_set_timer(bridge_arg(0), static_cast<int64_t>(bridge_arg64(1)), 0, bridge_arg(3));
}

// KeSetTimerEx(Timer, DueTime low, DueTime high, Period, Dpc)
void bridge_KeSetTimerEx() {
    g_eax = kernel_set_timer(bridge_arg(0), static_cast<int64_t>(bridge_arg64(1)), static_cast<int32_t>(bridge_arg(3)),
                             bridge_arg(4));
}

// KeCancelTimer(Timer)
void bridge_KeCancelTimer() {
    uint32_t timer = bridge_arg(0);
    g_eax = xbox_kernel_cancel_timer(timer);
    xbox_log(XBOX_LOG_DEBUG, "SYNC", "KeCancelTimer: timer=%p, was_inserted=%d", timer ? vavodo_host(timer) : nullptr,
             0);
}

// NtCreateTimer(TimerHandle*, ObjectAttributes*, TimerType): the type is ignored.
void bridge_NtCreateTimer() {
    uint32_t out = bridge_arg(0);
    hs_object* o = hs_timer_create(true, false);
    // Taken before the next call, which could replace the last error. It stays 0 when the timer
    // itself was made and only the handle failed; the message then shows 8.
    uint32_t error = o ? 0 : hs_last_error();
    host_handle h = sync_handle_create(HOST_OBJ_TIMER, o);
    if (!h) {
        fprintf(stderr, "  [KERNEL] NtCreateTimer: CreateWaitableTimerW failed (error %u)\n", error ? error : 8u);
        fflush(stderr);
        g_eax = XSTATUS_INSUFFICIENT_RESOURCES;
        return;
    }
    if (out) wr32(out, handle_insert(h));
    g_eax = 0;
}

// NtSetTimerEx (eight words): such a timer never fires; said once.
void bridge_NtSetTimerEx() {
    // The flag is shared by all timers, so only the first call in the process is logged, whatever
    // its handle.
    if (!s_nt_set_timer_reported.exchange(true))
        xbox_log(XBOX_LOG_WARN, "SYNC", "NtSetTimerEx: handle 0x%08X accepted but the timer is never set", bridge_arg(0));
    g_eax = 0;
}

// NtCancelTimer(TimerHandle, CurrentState*)
void bridge_NtCancelTimer() {
    host_object* ref;
    // A successful lookup also hands back a reference, which is held across the cancel and
    // released once. A handle that names no timer is passed over, and the result is 0 either way.
    if (hs_object* o = sync_object_ref(handle_to_host(bridge_arg(0)), HOST_OBJ_TIMER, &ref)) {
        hs_timer_cancel(o);
        host_object_release(ref);
    }
    g_eax = 0;
}

void bridge_NtQueryTimer() {
    g_eax = 0;
}

// --- DPCs ---------------------------------------------------------------------------------

// KeInitializeDpc(Dpc, DeferredRoutine, DeferredContext)
void bridge_KeInitializeDpc() {
    static std::atomic<bool> reported;
    uint32_t dpc = bridge_arg(0);
    g_eax = 0;
    // Checked before the first write, so a bad address leaves guest memory untouched.
    if (!buffer_ok(dpc, 32, "KeInitializeDpc", &reported)) return;
    // Clears the whole 32 bytes first; the type, routine and context are then written over the
    // zeros, so the fill must stay ahead of them.
    vavodo_fill(dpc, 0, 32);
    wr16(dpc, 19);
    wr32(dpc + 12, bridge_arg(1));
    wr32(dpc + 16, bridge_arg(2));
}

// KeInsertQueueDpc(Dpc, SystemArgument1, SystemArgument2): 1 when queued.
void bridge_KeInsertQueueDpc() {
    g_eax = kernel_insert_dpc(bridge_arg(0), bridge_arg(1), bridge_arg(2));
}

void bridge_KeRemoveQueueDpc() {
    g_eax = 0;
}

void bridge_KeIsExecutingDpc() {
    g_eax = 0;
}

// --- interrupts -----------------------------------------------------------------------------

// KeInitializeInterrupt(Interrupt, ServiceRoutine, ServiceContext, Vector, Irql, InterruptMode, ShareVector)
void bridge_KeInitializeInterrupt() {
    static std::atomic<bool> reported;
    uint32_t interrupt = bridge_arg(0);
    g_eax = 0;
    if (!buffer_ok(interrupt, 44, "KeInitializeInterrupt", &reported)) return;
    vavodo_fill(interrupt, 0, 44);
    // Routine, context and vector go to offsets 0, 4 and 8, where KeConnectInterrupt and
    // KeDisconnectInterrupt read them back. The last three arguments are not kept.
    wr32(interrupt + 0, bridge_arg(1));
    wr32(interrupt + 4, bridge_arg(2));
    wr32(interrupt + 8, bridge_arg(3));
}

// KeConnectInterrupt(Interrupt): 1 in every case.
void bridge_KeConnectInterrupt() {
    uint32_t interrupt = bridge_arg(0);
    // Set before the checks so that the early returns below also give 1.
    g_eax = 1;
    if (!interrupt || !xbox_IsMappedWord(interrupt) || !xbox_IsMappedWord(interrupt + 8)) return;
    uint32_t vector = rd32(interrupt + 8);
    // The vector comes from guest memory and indexes g_connected_isr, so it must be in range
    // before it is used.
    if (vector >= ISR_VECTORS) return;
    // Replaces whatever was connected at this vector; the last interrupt to connect wins.
    g_connected_isr[vector].store(interrupt, std::memory_order_relaxed);
    fprintf(stderr, "  [KERNEL] KeConnectInterrupt: vector %u -> routine 0x%08X context 0x%08X\n", vector,
            rd32(interrupt), rd32(interrupt + 4));
    fflush(stderr);
}

// KeDisconnectInterrupt(Interrupt): 1 when it was the one connected at its vector.
void bridge_KeDisconnectInterrupt() {
    uint32_t interrupt = bridge_arg(0);
    int was = 0;
    if (interrupt && xbox_IsMappedWord(interrupt + 8)) {
        uint32_t vector = rd32(interrupt + 8);
        // A failed exchange writes the value it found into this variable, so a copy is used and
        // interrupt stays intact for the log line.
        uint32_t expected = interrupt;
        // Clears the slot only while it still holds this interrupt. If another has since connected
        // at the same vector, that one stays and the result is 0.
        if (vector < ISR_VECTORS && g_connected_isr[vector].compare_exchange_strong(expected, 0)) was = 1;
    }
    xbox_log(XBOX_LOG_DEBUG, "HAL", "KeDisconnectInterrupt: interrupt=%p was_connected=%d",
             interrupt ? vavodo_host(interrupt) : nullptr, was);
    g_eax = static_cast<uint32_t>(was);
}

// HalGetInterruptVector(BusInterruptLevel, Irql*)
void bridge_HalGetInterruptVector() {
    uint32_t level = bridge_arg(0), irql = bridge_arg(1);
    // The level serves as both vector and Irql: level 3 returns 3 and writes the byte 3. Only the
    // low eight bits reach the Irql.
    if (irql) wr8(irql, static_cast<uint8_t>(level));
    g_eax = level;
}

// KeSynchronizeExecution(Interrupt, SynchronizeRoutine, SynchronizeContext)
void bridge_KeSynchronizeExecution() {
    uint32_t routine = bridge_arg(1), context = bridge_arg(2);
    bool resolved = false;
    // The context is the routine's single argument and its result is handed back to the guest. The
    // interrupt argument is not used.
    const uint32_t eax = mk_gcall_at(routine, 0, 0, 1, &context, &resolved);
    // An unresolved routine is reported on each call, and the call's return value still goes to
    // g_eax.
    if (!resolved) {
        fprintf(stderr, "  [KERNEL] KeSynchronizeExecution: routine 0x%08X not in dispatch\n", routine);
        fflush(stderr);
    }
    g_eax = eax;
}

// No software interrupt is ever delivered.
void xbox_HalClearSoftwareInterrupt() {}
void xbox_HalRequestSoftwareInterrupt() {}
void xbox_HalDisableSystemInterrupt() {}

void bridge_HalClearSoftwareInterrupt() {
    xbox_HalClearSoftwareInterrupt();
    g_eax = 0;
}

void bridge_HalRequestSoftwareInterrupt() {
    xbox_HalRequestSoftwareInterrupt();
    g_eax = 0;
}

void bridge_HalDisableSystemInterrupt() {
    xbox_HalDisableSystemInterrupt();
    g_eax = 0;
}

// Keeps no record, just as the disable call keeps none, so the two need not be paired.
void bridge_HalEnableSystemInterrupt() {
    g_eax = 0;
}
