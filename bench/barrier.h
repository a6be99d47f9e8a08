// Barriers for the work a benchmark times, where the library's DoNotOptimize
// falls short: it accepts a memory operand, so given an array element (or a
// copy the compiler folds into one) it takes the element's address and
// leaves the element unread, and given a local pointer GCC may keep what it
// knows of the pointer's target and resolve a call through it.
#pragma once

namespace bench_barrier {

// The value is computed into a register here.
template <class T>
inline void keep(T value) {
    asm volatile("" : : "r"(value) : "memory");
}

// What the compiler knew of the value is forgotten here (a pointer's target).
template <class T>
inline void forget(T& value) {
    asm volatile("" : "+r"(value) : : "memory");
}

}  // namespace bench_barrier
