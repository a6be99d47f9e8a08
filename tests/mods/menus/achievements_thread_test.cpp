// The overlay's achievement callbacks on the render thread while the game
// thread loads the file and unlocks: the file is read once, whichever thread
// asks first, its flags are in place when the count returns, and a flag once
// seen earned stays earned.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "achievements_test.h"
#include "mods/menus/achievements.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using AchievementThreads = AchievementsTest;

TEST_F(AchievementThreads, TheOverlayReadsWhileTheGameUnlocksAndLoads) {
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        start_with("lv_00halv1\nimp_all\ncount vs_kicks 3\n");
        std::atomic<bool> go{false};
        std::atomic<int> bad{0};
        std::thread render([&] {
            while (!go.load()) std::this_thread::yield();
            // The count may be the file's first reader: the file's flags are
            // there when it returns.
            if (a_n() != kAchRows || !a_got(0) || !a_got(89)) bad++;
            std::vector<int> seen(kAchRows, 0);
            for (int pass = 0; pass < 200; pass++) {
                for (int i = 0; i < kAchRows; i++) {
                    const int got = a_got(i);
                    if (got < seen[i] || a_name(i)[0] == 0 || a_desc(i)[0] == 0) bad++;
                    seen[i] = got;
                }
                if (a_n() != kAchRows) bad++;
            }
        });
        go.store(true);
        // The game thread: a query (the load), then every row earned.
        if (mk_ach_has("imp_all") != 1) bad++;
        for (int i = 0; i < kAchRows; i++) mk_ach_unlock(kAchTable[i].id);
        render.join();
        EXPECT_EQ(bad.load(), 0);
        for (int i = 0; i < kAchRows; i++) EXPECT_EQ(a_got(i), 1) << i;
        EXPECT_EQ(ach_count("vs_kicks"), 3);
    }
    std::string want = kAchHeading;
    for (const AchRow& row : kAchTable) want += std::string(row.id) + "\n";
    EXPECT_EQ(read_all(file()), want + "count vs_kicks 3\n");
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
