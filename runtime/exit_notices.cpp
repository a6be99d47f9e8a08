#include "runtime/exit_notices.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

constexpr int kMostNotices = 16;

// Added on any thread (one at a time), run by whichever thread ends the
// process: each entry is published before the count that covers it.
std::atomic<void (*)()> s_notices[kMostNotices];  // not per player
std::atomic<int> s_count{0};                       // not per player
std::atomic<bool> s_ran{false};                    // not per player
std::mutex s_adding;                               // not per player

}  // namespace

void mk_exit_notice_add(void (*fn)()) {
    if (!fn) return;
    std::lock_guard<std::mutex> hold(s_adding);
    const int count = s_count.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++)
        if (s_notices[i].load(std::memory_order_relaxed) == fn) return;
    if (count >= kMostNotices) {
        std::fprintf(stderr, "[EXIT] too many exit notices: one is not added\n");
        return;
    }
    s_notices[count].store(fn, std::memory_order_relaxed);
    s_count.store(count + 1, std::memory_order_release);
}

void mk_exit_notices_run() {
    if (s_ran.exchange(true)) return;
    const int count = s_count.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++)
        if (void (*fn)() = s_notices[i].load(std::memory_order_relaxed)) fn();
}

void mk_exit_notices_reset_for_tests() {
    for (auto& fn : s_notices) fn.store(nullptr, std::memory_order_relaxed);
    s_count.store(0, std::memory_order_release);
    s_ran.store(false);
}
