// The record of indirect calls: the recent targets and the number of calls.
//
// Each thread writes a record of its own, on a cache line of its own, so an
// indirect call writes nothing that another thread's calls write. Records
// live in a fixed pool and are never given back, so a report on any thread
// may read any thread's record (relaxed loads: it is diagnostics only).
#pragma once
#include <cstdint>

enum : uint32_t { VAVODO_ICALL_RING = 16 };

struct alignas(64) vavodo_icall_record {
    uint32_t trace[VAVODO_ICALL_RING];  // the next slot is next & 15
    uint32_t next;                      // only grows
    uint64_t count;                     // indirect calls of this thread
};

// The calling thread's record, taken from the pool at its first use. When
// the pool is used up, late threads share one record, whose entries and
// count they may then overwrite (diagnostics only).
vavodo_icall_record* vavodo_icall_thread_record_claim();

extern thread_local constinit vavodo_icall_record* t_icall_record;

inline vavodo_icall_record* vavodo_icall_thread_record() {
    vavodo_icall_record* r = t_icall_record;
    if (__builtin_expect(r == nullptr, 0)) r = vavodo_icall_thread_record_claim();
    return r;
}

// Records one indirect call to `target` in the calling thread's record.
inline void vavodo_icall_record_target(uint32_t target) {
    vavodo_icall_record* r = vavodo_icall_thread_record();
    uint32_t next = __atomic_load_n(&r->next, __ATOMIC_RELAXED);
    __atomic_store_n(&r->trace[next & (VAVODO_ICALL_RING - 1)], target, __ATOMIC_RELAXED);
    __atomic_store_n(&r->next, next + 1, __ATOMIC_RELAXED);
    __atomic_store_n(&r->count, __atomic_load_n(&r->count, __ATOMIC_RELAXED) + 1, __ATOMIC_RELAXED);
}

// Indirect calls of all threads so far.
uint64_t vavodo_icall_total();

// A record's targets, oldest first (zero where the ring was never written).
void vavodo_icall_recent(const vavodo_icall_record* record, uint32_t out[VAVODO_ICALL_RING]);
