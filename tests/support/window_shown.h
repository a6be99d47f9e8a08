// A wait for a window to show what a test presented: the host puts a present
// on the screen when its display server gets to it, which under Wine on a
// loaded machine has taken over a second. A look (a capture and its check)
// is repeated until it holds, bounded by the host's time, never a fixed
// number of sleeps before one capture.
#pragma once

#include <chrono>
#include <thread>

namespace vavodo_test {

// Long enough for a loaded machine's display server; a test that fails
// waits this long, one that passes no longer than its window takes.
constexpr int kWindowShownBoundMs = 10000;

// Calls look() every 10 ms until it returns true (then true) or `bound_ms`
// passed (then false, with the last look's findings wherever look put them).
template <typename Look>
bool until_window_shows(Look look, int bound_ms = kWindowShownBoundMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    for (;;) {
        if (look()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace vavodo_test
