// The Wine preload's start check (platform/posix/wine_start_heap.cpp): the
// loader starts again when its heap could cover the shared user data. The
// rule and its reading of the stat file on both tiers; under Wine, that this
// program's own loader heap starts clear of the range.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/wine_heap.h"

namespace VAVODO_TEST_FILE {

namespace fs = std::filesystem;

TEST(WineStartHeap, AHeapThatCouldReachTheSharedDataIsRefused) {
    struct Case {
        uint64_t start;
        bool refused;
    };
    for (const Case c : {Case{0x7D005000, false}, Case{kWineSharedData - kWineHeapReach, false},
                         Case{kWineSharedData - kWineHeapReach + 1, true}, Case{kWineSharedData, true},
                         Case{kWineSharedDataEnd - 1, true}, Case{kWineSharedDataEnd, false},
                         Case{0xB0CC0000, false}})
        EXPECT_EQ(wine_heap_may_cover_shared_data(c.start), c.refused) << std::hex << c.start;
}

// Field 47 of a stat line, counted after the name however it reads.
TEST(WineStartHeap, TheHeapStartIsReadAfterTheProcessName) {
    std::string fields;
    for (int field = 3; field <= 52; field++) fields += " " + std::to_string(field == 47 ? 2147352576 : field);
    EXPECT_EQ(wine_stat_heap_start(("4242 (wine64)" + fields + "\n").c_str()), 2147352576u);
    EXPECT_EQ(wine_stat_heap_start(("4242 (a) b (c) 9 9)" + fields + "\n").c_str()), 2147352576u);
    std::string short_line = "4242 (wine64)";
    for (int field = 3; field <= 46; field++) short_line += " " + std::to_string(field);
    EXPECT_EQ(wine_stat_heap_start((short_line + "\n").c_str()), 0u);
    EXPECT_EQ(wine_stat_heap_start("no name here 1 2 3"), 0u);
}

// Wine's server opens the files, so "self" would be the server: the Linux
// process id comes from scripts/wine-run.sh.
TEST(WineStartHeap, UnderWineThisProgramsHeapStartsClearOfTheSharedData) {
    const char* linux_pid = std::getenv("VAVODO_WINE_LINUX_PID");
    if (!linux_pid) GTEST_SKIP() << "not under Wine through wine-run.sh";
    const fs::path linux_process = fs::path("Z:\\proc") / linux_pid;
    std::ifstream maps_file(linux_process / "maps"), stat_file(linux_process / "stat");
    const std::string maps((std::istreambuf_iterator<char>(maps_file)), std::istreambuf_iterator<char>());
    const std::string stat((std::istreambuf_iterator<char>(stat_file)), std::istreambuf_iterator<char>());
    ASSERT_NE(maps.find("libwine_preload.so"), std::string::npos) << "the preload is not in Linux process " << linux_pid;
    const uint64_t start = wine_stat_heap_start(stat.c_str());
    ASSERT_NE(start, 0u) << stat;
    EXPECT_FALSE(wine_heap_may_cover_shared_data(start)) << std::hex << start;
}

}  // namespace VAVODO_TEST_FILE
