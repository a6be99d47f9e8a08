// Kernel queues, device queues and APCs: accepted, never delivered (the game
// does not depend on them). The only APC this system delivers is the empty
// one of KeAlertThread. The exports that claim success without doing
// anything say so once each, so a title that does rely on them shows up in
// the log.
#include <atomic>

#include "kernel/bridge.h"
#include "kernel/bridges.h"
#include "kernel/queues_apc.h"

static std::atomic<bool> s_insert_apc_reported;
static std::atomic<bool> s_queue_apc_reported;

void queues_apc_reset_for_tests() {
    s_insert_apc_reported = false;
    s_queue_apc_reported = false;
}

// KeInitializeQueue(Queue, Count): the queue's address.
void bridge_KeInitializeQueue() {
    uint32_t queue = bridge_arg(0), count = bridge_arg(1);
    if (queue) {
        wr8(queue + 0, 0);
        wr8(queue + 1, 0);
        wr8(queue + 2, 0);
        wr8(queue + 3, 1);
        wr32(queue + 4, 0);
        wr32(queue + 8, 0);
        wr32(queue + 12, count);
        for (uint32_t off = 16; off <= 28; off += 4) wr32(queue + off, 0);
    }
    g_eax = queue;
}

// KeInitializeDeviceQueue(DeviceQueue)
void bridge_KeInitializeDeviceQueue() {
    uint32_t queue = bridge_arg(0);
    if (queue) vavodo_fill(queue, 0, 16);
    g_eax = 0;
}

// KeInitializeApc(Apc, Thread, KernelRoutine, RundownRoutine, NormalRoutine, Mode)
void bridge_KeInitializeApc() {
    uint32_t apc = bridge_arg(0);
    if (apc) vavodo_fill(apc, 0, 24);
    g_eax = 0;
}

void bridge_KeInsertQueue() {
    g_eax = 0;
}

void bridge_KeInsertHeadQueue() {
    g_eax = 0;
}

void bridge_KeRemoveQueue() {
    g_eax = 0;
}

void bridge_KeRundownQueue() {
    g_eax = 0;
}

void bridge_KeInsertDeviceQueue() {
    g_eax = 0;
}

void bridge_KeInsertByKeyDeviceQueue() {
    g_eax = 0;
}

void bridge_KeRemoveDeviceQueue() {
    g_eax = 0;
}

void bridge_KeRemoveByKeyDeviceQueue() {
    g_eax = 0;
}

void bridge_KeRemoveEntryDeviceQueue() {
    g_eax = 0;
}

// KeInsertQueueApc(Apc, SystemArgument1, SystemArgument2, Increment): reported
// as inserted; the APC never runs.
void bridge_KeInsertQueueApc() {
    if (!s_insert_apc_reported.exchange(true))
        xbox_log(XBOX_LOG_WARN, "INTLK", "KeInsertQueueApc: APC 0x%08X accepted but never delivered", bridge_arg(0));
    g_eax = 1;
}

// NtQueueApcThread(Thread, ApcRoutine, ApcContext, Argument1, Argument2):
// reported as queued; nothing runs.
void bridge_NtQueueApcThread() {
    if (!s_queue_apc_reported.exchange(true))
        xbox_log(XBOX_LOG_WARN, "INTLK", "NtQueueApcThread: routine 0x%08X accepted but never delivered",
                 bridge_arg(1));
    g_eax = 0;
}
