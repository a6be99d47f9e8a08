// Counts of a repeated report per target, for the reports that thin
// themselves out: the full report for a target's first misses, then one line
// each time its count reaches a power of ten, and the totals at exit, so that
// a bad pointer met every frame cannot fill the disk. Diagnostics only:
// threads racing on a new target may at worst miscount a miss.
#pragma once
#include <cstdint>

struct vavodo_miss_tally {
    static constexpr int kMostTargets = 64;
    int capacity;  // targets counted, at most kMostTargets
    uint32_t targets[kMostTargets];
    uint64_t counts[kMostTargets];
    int used;
    uint64_t others;  // misses of targets first seen with the table full
};

// Counts one miss of `target`; returns its count, 0 when the target is new
// and the table is full (the miss then counts among `others`).
uint64_t vavodo_miss_count(vavodo_miss_tally* tally, uint32_t target);
// Every miss counted so far, and the targets they came from.
uint64_t vavodo_miss_total(const vavodo_miss_tally& tally);
bool vavodo_is_power_of_ten(uint64_t n);
// Standard error, flushed: "<what>: N time(s), M target(s)", then one line
// per counted target and one for the others. Nothing when nothing missed.
void vavodo_miss_totals_print(const vavodo_miss_tally& tally, const char* what);
// Forgets every count (the capacity stays).
void vavodo_miss_tally_clear(vavodo_miss_tally* tally);
