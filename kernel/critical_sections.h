// The guest's critical sections. A guest critical section is only a key (its
// guest memory is never read or written): each is backed by a host
// recursive lock found through a process-wide table, with a small per-thread
// cache in front, and with owner information and counters for diagnostics.
#pragma once
#include <atomic>
#include <cstdint>

class host_cs;

enum : uint32_t { CS_TABLE_SLOTS = 4096 };

// The host lock behind the guest critical section at host address `host`
// (guest address + g_xbox_mem_offset); null for a null address or when the
// table is full (such a section is unprotected).
host_cs* xbox_cs_shadow(uintptr_t host);

void xbox_RtlInitializeCriticalSection(uintptr_t host);
void xbox_RtlEnterCriticalSection(uintptr_t host);
void xbox_RtlLeaveCriticalSection(uintptr_t host);
// 1 when entered, 0 when another thread owns it (or it has no shadow).
int xbox_RtlTryEnterCriticalSection(uintptr_t host);

// The C runtime's lock table, for the reports (no caller in this program).
void xbox_SetCrtLockTable(uint32_t table, uint32_t count);

// Counters.
extern std::atomic<long> g_cs_enters;
extern std::atomic<long> g_cs_leaves;
extern std::atomic<long> g_cs_contention_reports;
// Leaves by a thread that does not hold the section: refused and counted.
extern std::atomic<long> g_cs_foreign_leaves;

// Tests only: forgets every shadow, the single-lock mode, the switches and
// the counters. No section may be held.
void critical_sections_reset_for_tests();
