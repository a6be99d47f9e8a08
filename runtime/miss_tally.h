// Counts of a repeated report per target, for the reports that thin
// themselves out: the full report for a target's first misses, then one line
// each time its count reaches a power of ten, and the totals at exit, so that
// a bad pointer met every frame cannot fill the disk. Threads may miss at
// once: a slot is claimed for its target in one compare-exchange, so two new
// targets never share one and a target never takes two.
#pragma once
#include <cstdint>

struct vavodo_miss_tally {
    static constexpr int kMostTargets = 64;
    int capacity;  // targets counted, at most kMostTargets
    // Slot i's target with kMissTaken set; 0 while the slot is free. Slots
    // are taken in order, so the taken ones come first.
    uint64_t keys[kMostTargets];
    uint64_t counts[kMostTargets];
    uint64_t others;  // misses of targets first seen with the table full
};

// Counts one miss of `target`; returns its count, 0 when the target is new
// and the table is full (the miss then counts among `others`).
uint64_t vavodo_miss_count(vavodo_miss_tally* tally, uint32_t target);
// Every miss counted so far, and the targets they came from.
uint64_t vavodo_miss_total(const vavodo_miss_tally& tally);
// The target that slot `i` counts, or -1 for a slot not taken.
int64_t vavodo_miss_slot_target(const vavodo_miss_tally& tally, int i);
bool vavodo_is_power_of_ten(uint64_t n);
// Standard error, flushed: "<what>: N time(s), M target(s)", then one line
// per counted target and one for the others. Nothing when nothing missed.
void vavodo_miss_totals_print(const vavodo_miss_tally& tally, const char* what);
// Forgets every count (the capacity stays). Not while another thread counts.
void vavodo_miss_tally_clear(vavodo_miss_tally* tally);
