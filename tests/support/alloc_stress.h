// Several threads allocate and free at once through one allocator. Every
// block carries a word unique to its owner and allocation, checked in full
// before the block is freed: two live blocks that overlap would overwrite
// each other's words.
#pragma once
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vavodo_test {

struct AllocStress {
    // Allocates a block of a size it chooses; returns the guest address (0 on
    // failure) and the number of bytes to tag in `tagged`.
    std::function<uint32_t(std::mt19937& rng, uint32_t* tagged)> alloc;
    // Frees a block; false when the allocator refused a live block.
    std::function<bool(uint32_t address)> free;
    uint32_t tag_stride = 4;  // bytes between tag words
    size_t max_live = 16;     // live blocks per thread
    unsigned free_one_in = 2; // chance of a free before each allocation
    // Optional per-round extra work with a per-thread word of state; `fail`
    // records a failure. Called once more with round -1 at the thread's end.
    std::function<void(int round, uint32_t tag, uint32_t& state, const std::function<void(const std::string&)>& fail)>
        on_round;
};

// Runs the stress; returns the failures seen (at most ten).
std::vector<std::string> run_alloc_stress(const AllocStress& stress, int threads, int rounds, unsigned seed);

}  // namespace vavodo_test
