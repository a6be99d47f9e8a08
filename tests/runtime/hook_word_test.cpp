// Hook words: one thread publishes a hook while another calls through it.
// Under ThreadSanitizer a plain load or store of the word, or a relaxed one
// that lets the caller see the pointer before what the setter wrote, is
// reported as a race.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "runtime/hook_word.h"

namespace VAVODO_TEST_FILE {

// What the setter prepares before publishing the hook; plain memory, made
// visible to the caller only by the release store and acquire load.
int s_prepared_value;
std::atomic<int> s_calls_seen_prepared;

int (*s_hook)(int);

int hook_reads_prepared(int x) {
    if (s_prepared_value == 42) s_calls_seen_prepared.fetch_add(1, std::memory_order_relaxed);
    return x + s_prepared_value;
}

TEST(HookWord, CallerSeesWhatTheSetterPreparedBeforePublishing) {
    vavodo_hook_set(s_hook, static_cast<int (*)(int)>(nullptr));
    s_calls_seen_prepared = 0;
    s_prepared_value = 0;
    std::thread caller([&] {
        int answer = 0;
        // Loops until it has called the hook once: no time limit, the
        // setter below always publishes.
        for (;;) {
            if (auto hook = vavodo_hook_get(s_hook)) {
                answer = hook(1);
                break;
            }
            std::this_thread::yield();
        }
        EXPECT_EQ(answer, 43);
    });
    s_prepared_value = 42;
    vavodo_hook_set(s_hook, hook_reads_prepared);
    caller.join();
    EXPECT_EQ(s_calls_seen_prepared.load(), 1);
}

TEST(HookWord, ClearedHookIsNotCalled) {
    vavodo_hook_set(s_hook, hook_reads_prepared);
    vavodo_hook_set(s_hook, static_cast<int (*)(int)>(nullptr));
    EXPECT_EQ(vavodo_hook_get(s_hook), nullptr);
}

}  // namespace
