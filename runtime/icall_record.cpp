#include "runtime/icall_record.h"

namespace {

// Enough for every thread the game starts; threads that run no guest code
// take none.
constexpr uint32_t kPoolRecords = 256;

vavodo_icall_record s_pool[kPoolRecords];
uint32_t s_claimed;
// Shared by the threads that come after the pool is used up.
vavodo_icall_record s_shared;

}  // namespace

thread_local constinit vavodo_icall_record* t_icall_record;

vavodo_icall_record* vavodo_icall_thread_record_claim() {
    uint32_t slot = __atomic_fetch_add(&s_claimed, 1u, __ATOMIC_RELAXED);
    t_icall_record = slot < kPoolRecords ? &s_pool[slot] : &s_shared;
    return t_icall_record;
}

uint64_t vavodo_icall_total() {
    uint32_t claimed = __atomic_load_n(&s_claimed, __ATOMIC_RELAXED);
    if (claimed > kPoolRecords) claimed = kPoolRecords;
    uint64_t total = __atomic_load_n(&s_shared.count, __ATOMIC_RELAXED);
    for (uint32_t i = 0; i < claimed; i++) total += __atomic_load_n(&s_pool[i].count, __ATOMIC_RELAXED);
    return total;
}

void vavodo_icall_recent(const vavodo_icall_record* record, uint32_t out[VAVODO_ICALL_RING]) {
    uint32_t next = __atomic_load_n(&record->next, __ATOMIC_RELAXED);
    for (uint32_t k = 0; k < VAVODO_ICALL_RING; k++)
        out[k] = __atomic_load_n(&record->trace[(next + k) & (VAVODO_ICALL_RING - 1)], __ATOMIC_RELAXED);
}
