#include "runtime/miss_tally.h"

#include <cstdio>

uint64_t vavodo_miss_count(vavodo_miss_tally* tally, uint32_t target) {
    const int used = __atomic_load_n(&tally->used, __ATOMIC_ACQUIRE);
    int slot = -1;
    for (int i = 0; i < used; i++) {
        if (__atomic_load_n(&tally->targets[i], __ATOMIC_RELAXED) == target) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        if (used >= tally->capacity) {
            __atomic_add_fetch(&tally->others, uint64_t{1}, __ATOMIC_RELAXED);
            return 0;
        }
        slot = used;
        __atomic_store_n(&tally->targets[slot], target, __ATOMIC_RELAXED);
        __atomic_store_n(&tally->used, used + 1, __ATOMIC_RELEASE);
    }
    return __atomic_add_fetch(&tally->counts[slot], uint64_t{1}, __ATOMIC_RELAXED);
}

uint64_t vavodo_miss_total(const vavodo_miss_tally& tally) {
    uint64_t total = __atomic_load_n(&tally.others, __ATOMIC_RELAXED);
    const int used = __atomic_load_n(&tally.used, __ATOMIC_ACQUIRE);
    for (int i = 0; i < used; i++) total += __atomic_load_n(&tally.counts[i], __ATOMIC_RELAXED);
    return total;
}

bool vavodo_is_power_of_ten(uint64_t n) {
    while (n >= 10 && n % 10 == 0) n /= 10;
    return n == 1;
}

void vavodo_miss_totals_print(const vavodo_miss_tally& tally, const char* what) {
    const uint64_t total = vavodo_miss_total(tally);
    if (!total) return;
    const int used = __atomic_load_n(&tally.used, __ATOMIC_ACQUIRE);
    const uint64_t others = __atomic_load_n(&tally.others, __ATOMIC_RELAXED);
    fprintf(stderr, "%s: %llu time(s), %d target(s)%s\n", what, static_cast<unsigned long long>(total), used,
            others ? " and others" : "");
    for (int i = 0; i < used; i++)
        fprintf(stderr, "  0x%08X: %llu\n", __atomic_load_n(&tally.targets[i], __ATOMIC_RELAXED),
                static_cast<unsigned long long>(__atomic_load_n(&tally.counts[i], __ATOMIC_RELAXED)));
    if (others)
        fprintf(stderr, "  targets past the first %d: %llu\n", tally.capacity, static_cast<unsigned long long>(others));
    fflush(stderr);
}

void vavodo_miss_tally_clear(vavodo_miss_tally* tally) {
    __atomic_store_n(&tally->used, 0, __ATOMIC_RELEASE);
    __atomic_store_n(&tally->others, uint64_t{0}, __ATOMIC_RELAXED);
    for (int i = 0; i < vavodo_miss_tally::kMostTargets; i++) {
        __atomic_store_n(&tally->targets[i], 0u, __ATOMIC_RELAXED);
        __atomic_store_n(&tally->counts[i], uint64_t{0}, __ATOMIC_RELAXED);
    }
}
