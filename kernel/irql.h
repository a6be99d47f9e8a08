// The guest's interrupt request level (IRQL) per thread and the CPU lock that
// stands for the console's single processor: a guest thread holds the
// CPU lock from the moment its IRQL rises to DISPATCH_LEVEL (2) or above
// until it drops below, and the timer thread holds it while it delivers.
// A wait for the lock that lasts about 2 s goes ahead without it (reported
// once), and after more than two such waits the lock is switched off for
// good, loudly, since that gives up the single-processor rule.
#pragma once
#include <atomic>
#include <cstdint>

enum : uint8_t { IRQL_PASSIVE = 0, IRQL_DISPATCH = 2 };

extern thread_local constinit uint8_t g_current_irql;
extern thread_local constinit int32_t g_cpu_lock_held;
// The host return address of the IRQL bridge in progress (for the history).
extern thread_local constinit void* g_kernel_host_ra;

uint8_t xbox_KfRaiseIrql(uint8_t new_irql);
void xbox_KfLowerIrql(uint8_t new_irql);
uint8_t xbox_KeRaiseIrqlToDpcLevel();

// One hold of the CPU lock for the calling thread (recursive per thread).
void xbox_CpuLock();
void xbox_CpuUnlock();
// Gives back all of the caller's holds, yields once, takes them again.
void xbox_CpuLockYield();
// Enters the guest critical section at `guest_address` from interrupt
// context, giving the CPU lock back between tries: 1 when entered, 0 when
// `limit_ms` passed first (the caller goes ahead without it).
int xbox_DpcLockGuestCs(uint32_t guest_address, int limit_ms);

int xbox_IrqlBlocksInterrupts();
int32_t xbox_IrqlRaisedCount();
uint32_t xbox_IrqlTransitions();
// The raised threads and the lock's state, to standard error (hang report).
void xbox_IrqlDumpHolders();

// The lock's state for the hang report: timed-out waits so far, and whether
// the lock has been switched off (1) by them or by VAVODO_CPU_LOCK.
int32_t xbox_CpuLockTimeouts();
int xbox_CpuLockIsOff();

// Tests only: the lock, its mode, the counters and holders start again, and
// the calling thread drops to IRQL 0 without holds.
void irql_reset_for_tests();
