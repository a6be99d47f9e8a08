// Shared by the files of the pad state.
#pragma once
#include <atomic>

#include "input/pad_state.h"

extern std::atomic<int> s_last_kbm;  // -1 nothing yet, 0 a pad, 1 keyboard or mouse
extern std::atomic<uint32_t> s_last_pad_port;
extern std::atomic<int> s_start_down;  // a new press of Start on player 1's host pad

// Whether VAVODO_PAD_SCRIPT is set (read once).
bool input_pad_script_set();

inline uint32_t input_load(const uint32_t& v) {
    return __atomic_load_n(&v, __ATOMIC_RELAXED);
}
inline void input_store(uint32_t& v, uint32_t x) {
    __atomic_store_n(&v, x, __ATOMIC_RELAXED);
}
