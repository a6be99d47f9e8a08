// A test's room for other threads to run: the time a thread that must not
// act would have had to act in, were it able to.
#pragma once
#include <chrono>

#include "platform/hostsync.h"

namespace vavodo_test {

// Yields `yields` times, or until `most_ms` have passed. On a quiet machine
// a yield takes about a microsecond; on a loaded one it waits a turn of every
// other thread ready to run (20,000 yields took 95 s beside a run's other
// entries on two processors).
inline void give_way(int yields = 20000, int most_ms = 100) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(most_ms);
    for (int i = 0; i < yields && std::chrono::steady_clock::now() < end; i++) hs_yield();
}

}  // namespace vavodo_test
