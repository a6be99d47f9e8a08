// The per-target miss counts of the thinned-out reports: one slot per
// target, also when threads meet new targets at once, and the table's bound.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/miss_tally.h"

namespace VAVODO_TEST_FILE {

// A table of its own (not the indirect-call reports' process-wide ones), so
// that no case run before this one has met a target in it.
std::unique_ptr<vavodo_miss_tally> fresh_tally(int capacity) {
    auto tally = std::make_unique<vavodo_miss_tally>();
    tally->capacity = capacity;
    vavodo_miss_tally_clear(tally.get());
    return tally;
}

// The count of `target` in the table, and how many slots name it.
struct Found {
    uint64_t count = 0;
    int slots = 0;
};
Found found(const vavodo_miss_tally& tally, uint32_t target) {
    Found f;
    for (int i = 0; i < tally.capacity; i++) {
        if (vavodo_miss_slot_target(tally, i) != static_cast<int64_t>(target)) continue;
        f.count += __atomic_load_n(&tally.counts[i], __ATOMIC_RELAXED);
        f.slots++;
    }
    return f;
}

TEST(MissTally, CountsEachTargetInASlotOfItsOwn) {
    auto tally = fresh_tally(4);
    EXPECT_EQ(vavodo_miss_count(tally.get(), 0x00014000), 1u);
    EXPECT_EQ(vavodo_miss_count(tally.get(), 0x00014000), 2u);
    EXPECT_EQ(vavodo_miss_count(tally.get(), 0), 1u) << "a null target is a target like any other";
    EXPECT_EQ(vavodo_miss_count(tally.get(), 0xFFFFFFFFu), 1u);
    EXPECT_EQ(vavodo_miss_count(tally.get(), 0), 2u);
    EXPECT_EQ(found(*tally, 0).slots, 1);
    EXPECT_EQ(found(*tally, 0xFFFFFFFFu).count, 1u);
    EXPECT_EQ(vavodo_miss_total(*tally), 5u);
}

// The table's last slot takes a new target; the next new one counts among
// the others, and the targets already counted keep counting.
TEST(MissTally, TheLastSlotIsTakenAndTheNextNewTargetCountsAmongTheOthers) {
    auto tally = fresh_tally(3);
    for (uint32_t t = 1; t <= 3; t++) EXPECT_EQ(vavodo_miss_count(tally.get(), 0x100 * t), 1u) << t;
    EXPECT_EQ(__atomic_load_n(&tally->others, __ATOMIC_RELAXED), 0u);
    EXPECT_EQ(vavodo_miss_count(tally.get(), 0x400), 0u) << "past the table";
    EXPECT_EQ(__atomic_load_n(&tally->others, __ATOMIC_RELAXED), 1u);
    EXPECT_EQ(vavodo_miss_count(tally.get(), 0x300), 2u) << "the last slot's target";
    EXPECT_EQ(found(*tally, 0x400).slots, 0);
    EXPECT_EQ(vavodo_miss_total(*tally), 5u);
    vavodo_miss_tally_clear(tally.get());
    EXPECT_EQ(vavodo_miss_total(*tally), 0u);
    EXPECT_EQ(tally->capacity, 3);
    EXPECT_EQ(vavodo_miss_count(tally.get(), 0x400), 1u) << "cleared: a slot again";
}

// A capacity past the table's own counts the table's slots only.
TEST(MissTally, ACapacityPastTheTableCountsItsSlotsOnly) {
    auto tally = fresh_tally(vavodo_miss_tally::kMostTargets + 1);
    for (uint32_t t = 0; t < vavodo_miss_tally::kMostTargets; t++)
        EXPECT_EQ(vavodo_miss_count(tally.get(), 0x1000 + 4 * t), 1u) << t;
    EXPECT_EQ(vavodo_miss_count(tally.get(), 0x2000), 0u) << "past the table's last slot";
    EXPECT_EQ(__atomic_load_n(&tally->others, __ATOMIC_RELAXED), 1u);
    EXPECT_EQ(vavodo_miss_slot_target(*tally, vavodo_miss_tally::kMostTargets), -1);
    EXPECT_EQ(vavodo_miss_slot_target(*tally, -1), -1);
    EXPECT_EQ(vavodo_miss_total(*tally), vavodo_miss_tally::kMostTargets + 1u);
}

// The totals at exit name every counted target, a null one too, with the
// misses of the others on a line of their own; nothing when nothing missed.
TEST(MissTally, TheTotalsNameEveryTargetAndTheOthers) {
    auto tally = fresh_tally(2);
    testing::internal::CaptureStderr();
    vavodo_miss_totals_print(*tally, "misses");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    vavodo_miss_count(tally.get(), 0);
    vavodo_miss_count(tally.get(), 0);
    vavodo_miss_count(tally.get(), 0x00014000);
    vavodo_miss_count(tally.get(), 0x00015000);  // past the table
    testing::internal::CaptureStderr();
    vavodo_miss_totals_print(*tally, "misses");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "misses: 4 time(s), 2 target(s) and others\n"
              "  0x00000000: 2\n"
              "  0x00014000: 1\n"
              "  targets past the first 2: 1\n");
}

// Threads that meet new targets at once each get a slot of their own: no
// target's count lands in another's slot, none is missing from the totals,
// and a target met by two threads has one slot. Each round starts the
// threads together on a fresh table; the rounds are bounded.
TEST(MissTally, ThreadsMeetingNewTargetsAtOnceTakeASlotEach) {
    constexpr int kThreads = 8, kOwnTargets = 6, kShared = 2, kRounds = 100;
    constexpr int kCapacity = kThreads * kOwnTargets + kShared;
    static_assert(kCapacity <= vavodo_miss_tally::kMostTargets);
    auto own_target = [](int thread, int k) { return 0x00020000u + 0x100u * static_cast<uint32_t>(thread) + 4u * k; };
    auto shared_target = [](int k) { return 0x00030000u + 4u * static_cast<uint32_t>(k); };
    for (int round = 0; round < kRounds; round++) {
        auto tally = fresh_tally(kCapacity);
        std::atomic<int> waiting{kThreads};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; t++)
            threads.emplace_back([&, t] {
                // Every thread running before any counts.
                waiting.fetch_sub(1);
                while (waiting.load() > 0) std::this_thread::yield();
                for (int k = 0; k < kOwnTargets; k++) {
                    vavodo_miss_count(tally.get(), own_target(t, k));
                    if (k < kShared) vavodo_miss_count(tally.get(), shared_target(k));
                }
            });
        for (std::thread& thread : threads) thread.join();
        bool right = vavodo_miss_total(*tally) == static_cast<uint64_t>(kThreads) * (kOwnTargets + kShared) &&
                     __atomic_load_n(&tally->others, __ATOMIC_RELAXED) == 0u;
        for (int t = 0; t < kThreads; t++)
            for (int k = 0; k < kOwnTargets; k++) {
                const Found f = found(*tally, own_target(t, k));
                right = right && f.slots == 1 && f.count == 1u;
            }
        for (int k = 0; k < kShared; k++) {
            const Found f = found(*tally, shared_target(k));
            right = right && f.slots == 1 && f.count == static_cast<uint64_t>(kThreads);
        }
        ASSERT_TRUE(right) << "round " << round << ": a slot taken twice or a target counted under another";
    }
}

}  // namespace VAVODO_TEST_FILE
