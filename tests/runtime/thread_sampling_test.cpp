// The thread-sampling layer on real threads: listing, stopping and reading a
// busy thread, its stack copy, the caller walk and the program's symbols.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_image.h"
#include "platform/system.h"
#include "platform/thread_sampling.h"

namespace VAVODO_TEST_FILE {

constexpr uint64_t kMarker = 0x5AD0C0DE12345678ull;

std::atomic<bool> g_stop{false};
std::atomic<uint32_t> g_busy_tid{0};
std::atomic<bool> g_spinning{false};

}  // namespace

// Named, external and never inlined, so the symbol table and the sampled
// instruction pointers can be matched against them.
extern "C" __attribute__((noinline)) uint64_t vavodo_sampling_test_spin(volatile uint64_t* marker) {
    uint64_t n = 0;
    g_spinning.store(true);
    while (!g_stop.load(std::memory_order_relaxed)) n += *marker & 1;
    return n;
}

extern "C" __attribute__((noinline)) uint64_t vavodo_sampling_test_outer() {
    volatile uint64_t marker[4] = {kMarker, kMarker, kMarker, kMarker};
    uint64_t n = vavodo_sampling_test_spin(marker);
    return n + marker[2];  // keeps the frame (and the marker) alive across the call
}

// Puts 8 KB of stack above the spinning frames, as a game thread has: a copy
// of 4096 bytes from the stack pointer then stays within the stack.
volatile uint8_t* volatile g_pad_sink;

extern "C" __attribute__((noinline)) uint64_t vavodo_sampling_test_deep() {
    volatile uint8_t pad[8192];
    g_pad_sink = pad;  // the whole array must exist
    for (size_t i = 0; i < sizeof pad; i += 512) pad[i] = static_cast<uint8_t>(i >> 9);
    return vavodo_sampling_test_outer() + pad[512];
}

namespace VAVODO_TEST_FILE {

// A thread spinning in vavodo_sampling_test_spin until the object ends.
class BusyThread {
public:
    BusyThread() {
        g_stop = false;
        g_spinning = false;
        thread_ = std::thread([] {
            g_busy_tid = plat_thread_id();
            vavodo_sampling_test_deep();
        });
        while (!g_spinning.load()) std::this_thread::yield();
    }
    ~BusyThread() {
        g_stop = true;
        thread_.join();
    }
    uint32_t tid() const { return g_busy_tid.load(); }

private:
    std::thread thread_;
};

struct fn_range {
    uint64_t lo = 0, hi = 0;
    bool holds(uint64_t a) const { return a >= lo && a < hi; }
};

// The host address range of the named function, from the program's symbols:
// from its start to the next symbol's start.
fn_range function_range(const std::vector<plat_function_symbol>& syms, const char* name) {
    std::vector<uint32_t> starts;
    uint32_t start = 0;
    bool found = false;
    for (const auto& s : syms) {
        starts.push_back(s.address);
        if (s.name == name || s.name == std::string("_") + name) {
            start = s.address;
            found = true;
        }
    }
    if (!found) return {};
    std::sort(starts.begin(), starts.end());
    auto next = std::upper_bound(starts.begin(), starts.end(), start);
    const uint64_t base = plat_program_image_info().base;
    return {base + start, base + (next == starts.end() ? start + 4096u : *next)};
}

TEST(ThreadSampling, ListsTheCallerAndAnotherThread) {
    BusyThread busy;
    uint32_t ids[1024];
    const size_t n = plat_list_threads(ids, 1024);
    ASSERT_GT(n, 1u);
    std::vector<uint32_t> list(ids, ids + n);
    EXPECT_NE(std::find(list.begin(), list.end(), plat_thread_id()), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), busy.tid()), list.end());
    EXPECT_EQ(plat_list_threads(ids, 1), 1u);  // honours the limit
}

TEST(ThreadSampling, ProgramSymbolsNameItsFunctions) {
    const auto syms = plat_program_function_symbols();
    ASSERT_FALSE(syms.empty());
    const fn_range spin = function_range(syms, "vavodo_sampling_test_spin");
    ASSERT_NE(spin.lo, 0u) << "the spin function is not in the symbol table";
    EXPECT_EQ(spin.lo, reinterpret_cast<uint64_t>(&vavodo_sampling_test_spin));
}

TEST(ThreadSampling, SamplesABusyThreadInsideItsFunction) {
    const auto syms = plat_program_function_symbols();
    const fn_range spin = function_range(syms, "vavodo_sampling_test_spin");
    ASSERT_NE(spin.lo, 0u);
    const plat_program_image& image = plat_program_image_info();

    BusyThread busy;
    plat_sample_target* t = plat_sample_open(busy.tid());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(plat_sample_thread_id(t), busy.tid());
    std::vector<uint8_t> stack(4096);
    int in_spin = 0;
    for (int i = 0; i < 20; ++i) {
        plat_thread_sample s{};
        ASSERT_TRUE(plat_sample_thread(t, stack.data(), 4096, &s));
        EXPECT_GE(s.ip, image.base);
        EXPECT_LT(s.ip, image.base + image.size);
        if (spin.holds(s.ip)) ++in_spin;
        ASSERT_EQ(s.stack_bytes, 4096u);
        // The caller's frame, with its marker, lies above the stack pointer.
        bool marker = false;
        for (uint32_t off = 0; off + 8 <= s.stack_bytes && !marker; off += 8) {
            uint64_t w;
            memcpy(&w, stack.data() + off, 8);
            marker = w == kMarker;
        }
        EXPECT_TRUE(marker) << "sample " << i;
    }
    EXPECT_GT(in_spin, 10);
    plat_sample_close(t);
}

TEST(ThreadSampling, CallerWalkReachesTheCallingFunction) {
    const auto syms = plat_program_function_symbols();
    const fn_range outer = function_range(syms, "vavodo_sampling_test_outer");
    ASSERT_NE(outer.lo, 0u);
    BusyThread busy;
    plat_sample_target* t = plat_sample_open(busy.tid());
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> stack(16384);
    plat_thread_sample s{};
    ASSERT_TRUE(plat_sample_thread(t, stack.data(), 16384, &s));
    uint64_t callers[23];
    const int n = plat_sample_callers(s, stack.data(), callers, 23);
    bool reached = false;
    for (int i = 0; i < n; ++i) reached |= outer.holds(callers[i]);
    EXPECT_TRUE(reached);
    EXPECT_EQ(plat_sample_callers(s, stack.data(), callers, 0), 0);
    plat_sample_close(t);
}

TEST(ThreadSampling, StackCopyFallsBackTo512BytesAtTheStackTop) {
    // Far more than any thread stack: the read runs off its top.
    BusyThread busy;
    plat_sample_target* t = plat_sample_open(busy.tid());
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> stack(64u << 20);
    plat_thread_sample s{};
    ASSERT_TRUE(plat_sample_thread(t, stack.data(), static_cast<uint32_t>(stack.size()), &s));
    EXPECT_EQ(s.stack_bytes, 512u);
    EXPECT_NE(s.sp, 0u);
    plat_sample_close(t);
}

TEST(ThreadSampling, RegistersOnlyWhenNoStackIsWanted) {
    BusyThread busy;
    plat_sample_target* t = plat_sample_open(busy.tid());
    ASSERT_NE(t, nullptr);
    plat_thread_sample s{};
    ASSERT_TRUE(plat_sample_thread(t, nullptr, 0, &s));
    EXPECT_EQ(s.stack_bytes, 0u);
    EXPECT_NE(s.ip, 0u);
    plat_sample_close(t);
}

TEST(ThreadSampling, TheCallingThreadIsNeverStopped) {
    plat_sample_target* self = plat_sample_open_self();
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(plat_sample_thread_id(self), plat_thread_id());
    plat_thread_sample s{};
    uint8_t stack[64];
    EXPECT_FALSE(plat_sample_thread(self, stack, sizeof stack, &s));
    plat_sample_close(self);
}

TEST(ThreadSampling, AHandleOfTheCallerSamplesItFromAnotherThread) {
    // The game-thread profiler's way: the handle is made on the thread to be
    // sampled and used by another.
    plat_sample_target* self = plat_sample_open_self();
    ASSERT_NE(self, nullptr);
    std::atomic<bool> done{false};
    bool ok = false;
    plat_thread_sample s{};
    std::thread sampler([&] {
        ok = plat_sample_thread(self, nullptr, 0, &s);
        done = true;
    });
    while (!done.load()) {
    }
    sampler.join();
    EXPECT_TRUE(ok);
    EXPECT_NE(s.ip, 0u);
    plat_sample_close(self);
}

TEST(ThreadSampling, AnEndedThreadCannotBeSampled) {
    std::atomic<uint32_t> tid{0};
    std::atomic<bool> go{false};
    std::thread th([&] {
        tid = plat_thread_id();
        while (!go.load()) std::this_thread::yield();
    });
    while (!tid.load()) std::this_thread::yield();
    plat_sample_target* t = plat_sample_open(tid.load());
    ASSERT_NE(t, nullptr);
    go = true;
    th.join();
    plat_thread_sample s{};
    uint8_t stack[64];
    EXPECT_FALSE(plat_sample_thread(t, stack, sizeof stack, &s));
    plat_sample_close(t);
}

TEST(ThreadSampling, BadArgumentsAreRefused) {
    plat_thread_sample s{};
    EXPECT_FALSE(plat_sample_thread(nullptr, nullptr, 0, &s));
    EXPECT_EQ(plat_sample_thread_id(nullptr), 0u);
    plat_sample_close(nullptr);
    BusyThread busy;
    plat_sample_target* t = plat_sample_open(busy.tid());
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(plat_sample_thread(t, nullptr, 64, &s));  // a stack wanted but no room for it
    EXPECT_FALSE(plat_sample_thread(t, nullptr, 0, nullptr));
    plat_sample_close(t);
}

TEST(ThreadSampling, RaisingAThreadRaisesItOrLeavesItAsItWas) {
    plat_process_timing_setup();
    std::thread([] {
        int before = plat_thread_priority();
        // Refused where the user may not raise priorities; then nothing changes.
        if (plat_raise_thread_priority())
            EXPECT_GT(plat_thread_priority(), before);
        else
            EXPECT_EQ(plat_thread_priority(), before);
    }).join();
}

}  // namespace
