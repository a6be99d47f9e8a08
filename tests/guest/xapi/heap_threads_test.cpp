// Two guest threads allocating, filling, checking and freeing on one heap
// at once, through the heap's lock (the kernel's critical sections): every
// block keeps its owner's pattern and the heap is sound afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "heap_test_support.h"
#include "kernel/guest_threads.h"
#include "platform/hostsync.h"
#include "runtime/checked_calls.h"
#include "runtime/guest_heap.h"
#include "runtime/vavodo.h"
#include "support/spawned_threads.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kStart = 0x00011800, kFirst = 0x00011A00;
std::atomic<uint32_t> g_heap{0};
std::atomic<uint32_t> g_damaged{0}, g_done{0};

// Worker n: 3000 rounds over up to 12 live blocks of its own.
void churn(const FakeCall& call) {
    const uint32_t n = call.arg(0), heap = g_heap.load();
    std::vector<std::pair<uint32_t, uint32_t>> live;
    uint32_t state = 0x9E3779B9u * n;
    const auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; round++) {
        if (live.size() < 12 && (live.empty() || next() % 3 != 0)) {
            const uint32_t bytes = next() % 3000;
            vavodo_call_args(sub_000FCCD2, 0x00012345, {heap, 0, bytes});
            const uint32_t p = g_eax;
            if (p == 0) continue;
            vavodo_fill(p, static_cast<uint8_t>(n), bytes);
            live.emplace_back(p, bytes);
        } else {
            const size_t i = next() % live.size();
            const auto [p, bytes] = live[i];
            for (uint32_t k = 0; k < bytes; k++)
                if (rd8(p + k) != n) {
                    g_damaged++;
                    break;
                }
            vavodo_call_args(sub_000FD489, 0x00012345, {heap, 0, p});
            live.erase(live.begin() + static_cast<long>(i));
        }
    }
    for (const auto& [p, bytes] : live) vavodo_call_args(sub_000FD489, 0x00012345, {heap, 0, p});
    g_done++;
}

class HeapThreads : public HeapTest {
protected:
    void TearDown() override {
        wait_for_spawned_threads();
        HeapTest::TearDown();
    }
};

TEST_F(HeapThreads, TwoThreadsShareTheHeap) {
    // The guest C runtime's own frame routines: the recording fakes are for
    // one thread.
    vavodo_test_override_set(0x00100F04, sub_00100F04);
    vavodo_test_override_set(0x00100F3F, sub_00100F3F);
    const uint32_t h = create();
    ASSERT_NE(h, 0u);
    g_heap = h;
    g_damaged = 0;
    g_done = 0;
    FakeFn first(kFirst, 4), worker(kStart, 4);
    worker.body(churn);
    GuestCall(0x000F9F56).args({0, 0, kFirst, 0, 0, 0}).pops(24).result(Result::Eax).run();  // runs inline
    EXPECT_NE(GuestCall(0x000F9F56).args({0, 0, kStart, 1, 0, 0}).pops(24).result(Result::Eax).run().eax, 0u);
    EXPECT_NE(GuestCall(0x000F9F56).args({0, 0, kStart, 2, 0, 0}).pops(24).result(Result::Eax).run().eax, 0u);
    for (int i = 0; i < 20000000 && __atomic_load_n(&g_thread_stacks_used, __ATOMIC_ACQUIRE) != 0; i++) hs_yield();
    EXPECT_EQ(g_done.load(), 2u);
    EXPECT_EQ(g_damaged.load(), 0u);
    EXPECT_EQ(validate_heap(h), "");
}

}  // namespace
