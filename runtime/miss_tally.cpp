/*
 * Counts misses per target in a fixed set of slots without a lock. A thread claims a free slot by
 * a compare-exchange on its key, and the slot keeps that target until the tally is cleared.
 * Targets that find no slot share one count. The totals read the same slots while other threads
 * may still be counting, so they are a snapshot.
 */
#include "runtime/miss_tally.h"

#include <cstdio>

namespace {

// Marks a key as taken, so that target 0 (a null pointer) has one too.
constexpr uint64_t kMissTaken = uint64_t{1} << 32;

// Caps the capacity at kMostTargets, the number of slots that the clear walks.
int slots(const vavodo_miss_tally& tally) {
    return tally.capacity < vavodo_miss_tally::kMostTargets ? tally.capacity : vavodo_miss_tally::kMostTargets;
}

}  // namespace

uint64_t vavodo_miss_count(vavodo_miss_tally* tally, uint32_t target) {
    const uint64_t key = kMissTaken | target;
    for (int i = 0; i < slots(*tally); i++) {
        uint64_t seen = __atomic_load_n(&tally->keys[i], __ATOMIC_ACQUIRE);
        // A free slot is claimed with its target at once; a thread that
        // loses the claim sees the winner's target and goes on from there.
        if (seen == 0 &&
            __atomic_compare_exchange_n(&tally->keys[i], &seen, key, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            seen = key;
        if (seen == key) return __atomic_add_fetch(&tally->counts[i], uint64_t{1}, __ATOMIC_RELAXED);
    }
    __atomic_add_fetch(&tally->others, uint64_t{1}, __ATOMIC_RELAXED);
    // A slot's first miss returns 1, so 0 can tell the caller that the target has no slot.
    return 0;
}

int64_t vavodo_miss_slot_target(const vavodo_miss_tally& tally, int i) {
    if (i < 0 || i >= slots(tally)) return -1;
    const uint64_t key = __atomic_load_n(&tally.keys[i], __ATOMIC_ACQUIRE);
    // The cast drops the taken mark: key 0x100000000 gives target 0, while a free slot gives -1.
    return key ? static_cast<int64_t>(static_cast<uint32_t>(key)) : -1;
}

uint64_t vavodo_miss_total(const vavodo_miss_tally& tally) {
    uint64_t total = __atomic_load_n(&tally.others, __ATOMIC_RELAXED);
    for (int i = 0; i < slots(tally); i++)
        if (vavodo_miss_slot_target(tally, i) >= 0) total += __atomic_load_n(&tally.counts[i], __ATOMIC_RELAXED);
    return total;
}

// 1000 shrinks to 1 and passes; 20 stops at 2 and fails, as does 0.
bool vavodo_is_power_of_ten(uint64_t n) {
    while (n >= 10 && n % 10 == 0) n /= 10;
    return n == 1;
}

void vavodo_miss_totals_print(const vavodo_miss_tally& tally, const char* what) {
    const uint64_t total = vavodo_miss_total(tally);
    if (!total) return;
    // Slots are claimed from the front, so the first free one ends the used ones.
    int used = 0;
    while (used < slots(tally) && vavodo_miss_slot_target(tally, used) >= 0) used++;
    const uint64_t others = __atomic_load_n(&tally.others, __ATOMIC_RELAXED);
    fprintf(stderr, "%s: %llu time(s), %d target(s)%s\n", what, static_cast<unsigned long long>(total), used,
            others ? " and others" : "");
    for (int i = 0; i < used; i++)
        fprintf(stderr, "  0x%08X: %llu\n", static_cast<uint32_t>(vavodo_miss_slot_target(tally, i)),
                static_cast<unsigned long long>(__atomic_load_n(&tally.counts[i], __ATOMIC_RELAXED)));
    if (others)
        fprintf(stderr, "  targets past the first %d: %llu\n", tally.capacity, static_cast<unsigned long long>(others));
    fflush(stderr);
}

void vavodo_miss_tally_clear(vavodo_miss_tally* tally) {
    __atomic_store_n(&tally->others, uint64_t{0}, __ATOMIC_RELAXED);
    for (int i = 0; i < vavodo_miss_tally::kMostTargets; i++) {
        __atomic_store_n(&tally->counts[i], uint64_t{0}, __ATOMIC_RELAXED);
        __atomic_store_n(&tally->keys[i], uint64_t{0}, __ATOMIC_RELEASE);
    }
}
