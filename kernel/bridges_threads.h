// The bridges of guest threads, IRQL, the timer thread, DPCs and interrupts,
// dispatcher objects and waits, critical sections, time, interlocked
// operations, lists, queues and APCs.
#pragma once

// Guest threads.
void bridge_KeAlertResumeThread();
void bridge_KeAlertThread();
void bridge_KeBoostPriorityThread();
void bridge_KeEnterCriticalRegion();
void bridge_KeGetCurrentThread();
void bridge_KeLeaveCriticalRegion();
void bridge_KeQueryBasePriorityThread();
void bridge_KeResumeThread();
void bridge_KeSetBasePriorityThread();
void bridge_KeSetDisableBoostThread();
void bridge_KeSetPriorityProcess();
void bridge_KeSetPriorityThread();
void bridge_KeSuspendThread();
void bridge_KeTestAlertThread();
void bridge_NtResumeThread();
void bridge_NtSuspendThread();
void bridge_NtYieldExecution();
void bridge_PsCreateSystemThread();
void bridge_PsCreateSystemThreadEx();
void bridge_PsQueryStatistics();
void bridge_PsSetCreateThreadNotifyRoutine();
void bridge_PsTerminateSystemThread();

// IRQL.
void bridge_KeGetCurrentIrql();
// Takes no argument, since the name fixes the target level; by the kernel's contract the old level
// is the result, which the caller later hands to KfLowerIrql.
void bridge_KeRaiseIrqlToDpcLevel();
void bridge_KeRaiseIrqlToSynchLevel();
// A fastcall export: the level arrives in the low byte of ecx, so the word at g_esp is no argument
// of this call.
void bridge_KfLowerIrql();
void bridge_KfRaiseIrql();

// Timers, DPCs and interrupts.
void bridge_HalClearSoftwareInterrupt();
void bridge_HalDisableSystemInterrupt();
void bridge_HalEnableSystemInterrupt();
void bridge_HalGetInterruptVector();
void bridge_HalRequestSoftwareInterrupt();
void bridge_KeCancelTimer();
void bridge_KeConnectInterrupt();
void bridge_KeDisconnectInterrupt();
void bridge_KeInitializeDpc();
void bridge_KeInitializeInterrupt();
void bridge_KeInitializeTimerEx();
void bridge_KeInsertQueueDpc();
void bridge_KeIsExecutingDpc();
void bridge_KeRemoveQueueDpc();
// The due time is a 64-bit value passed directly, not by pointer, so it fills argument words 1 and
// 2 (bridge_arg64(1)) and the DPC is word 3.
void bridge_KeSetTimer();
// The period comes between the due time and the DPC: timer in word 0, due time in words 1 and 2,
// period in word 3, DPC in word 4.
void bridge_KeSetTimerEx();
void bridge_KeSynchronizeExecution();
void bridge_NtCancelTimer();
void bridge_NtCreateTimer();
void bridge_NtQueryTimer();
void bridge_NtSetTimerEx();

// Dispatcher objects and waits.
void bridge_ExAcquireReadWriteLockExclusive();
void bridge_ExAcquireReadWriteLockShared();
void bridge_ExInitializeReadWriteLock();
void bridge_ExReadWriteRefurbInfo();
void bridge_ExReleaseReadWriteLock();
void bridge_KeInitializeEvent();
void bridge_KeInitializeMutant();
void bridge_KeInitializeSemaphore();
void bridge_KePulseEvent();
void bridge_KeReleaseMutant();
void bridge_KeReleaseSemaphore();
void bridge_KeResetEvent();
void bridge_KeSetEvent();
void bridge_KeSetEventBoostPriority();
void bridge_KeWaitForMultipleObjects();
void bridge_KeWaitForSingleObject();
void bridge_NtClearEvent();
void bridge_NtCreateEvent();
void bridge_NtCreateMutant();
void bridge_NtCreateSemaphore();
void bridge_NtPulseEvent();
void bridge_NtQueryEvent();
void bridge_NtQueryMutant();
void bridge_NtQuerySemaphore();
void bridge_NtReleaseMutant();
void bridge_NtReleaseSemaphore();
void bridge_NtSetEvent();
void bridge_NtSignalAndWaitForSingleObjectEx();
void bridge_NtWaitForMultipleObjectsEx();
void bridge_NtWaitForSingleObject();
void bridge_NtWaitForSingleObjectEx();

// Critical sections.
void bridge_RtlEnterCriticalSection();
void bridge_RtlEnterCriticalSectionAndRegion();
// Not required before the first enter, because entering an address that has no record yet creates
// one in the same way.
void bridge_RtlInitializeCriticalSection();
// Has to run on the thread that entered. A leave from another thread is refused, yet g_eax is 0 in
// both cases, so the guest cannot tell them apart.
void bridge_RtlLeaveCriticalSection();
void bridge_RtlLeaveCriticalSectionAndRegion();
// Here g_eax carries an answer: 1 when entered, also for a thread that already owns the section,
// else 0. Only a 1 must be paired with a leave.
void bridge_RtlTryEnterCriticalSection();

// Time and delays.
void bridge_KeDelayExecutionThread();
// The result is 64 bits wide, as for the two performance-counter exports below, so it needs g_edx
// as well as g_eax; setting g_eax alone would leave a stale high half.
void bridge_KeQueryInterruptTime();
void bridge_KeQueryPerformanceCounter();
void bridge_KeQueryPerformanceFrequency();
// Delivers the time through a pointer argument, so the answer is in guest memory and not in
// g_edx:g_eax.
void bridge_KeQuerySystemTime();
void bridge_KeStallExecutionProcessor();
void bridge_NtSetSystemTime();

// Interlocked operations, lists, queues and APCs.
void bridge_ExInterlockedAddLargeInteger();
void bridge_ExInterlockedAddLargeStatistic();
void bridge_ExInterlockedCompareExchange64();
void bridge_ExfInterlockedInsertHeadList();
void bridge_ExfInterlockedInsertTailList();
void bridge_ExfInterlockedRemoveHeadList();
void bridge_InterlockedCompareExchange();
// Answers the value after the step, while InterlockedExchangeAdd answers the one before it: from
// 5, a decrement returns 4, and adding 3 returns 5 and leaves 8.
void bridge_InterlockedDecrement();
void bridge_InterlockedExchange();
void bridge_InterlockedExchangeAdd();
void bridge_InterlockedFlushSList();
void bridge_InterlockedIncrement();
void bridge_InterlockedPopEntrySList();
void bridge_InterlockedPushEntrySList();
void bridge_KeInitializeApc();
void bridge_KeInitializeDeviceQueue();
void bridge_KeInitializeQueue();
void bridge_KeInsertByKeyDeviceQueue();
void bridge_KeInsertDeviceQueue();
void bridge_KeInsertHeadQueue();
void bridge_KeInsertQueue();
void bridge_KeInsertQueueApc();
void bridge_KeRemoveByKeyDeviceQueue();
void bridge_KeRemoveDeviceQueue();
void bridge_KeRemoveEntryDeviceQueue();
void bridge_KeRemoveQueue();
void bridge_KeRundownQueue();
void bridge_NtQueueApcThread();
