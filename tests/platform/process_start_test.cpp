// Starting a process with a working folder, without waiting for it, and
// starting one to wait for its exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/affinity.h"
#include "platform/process.h"
#include "support/processor_slice.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {

TEST(ProcessStart, RunsInTheGivenFolderAndReportsAProgramThatIsNotThere) {
    vavodo_test::TempDir dir;
#ifdef _WIN32
    const char* line = "cmd.exe /c cd > here.txt";
#else
    const char* line = "sh -c \"pwd > here.txt\"";
#endif
    ASSERT_TRUE(plat_process_start(line, dir.path().string().c_str()));
    const auto file = dir.path() / "here.txt";
    // The started program runs on its own: wait (bounded) for what it writes.
    std::string text;
    for (int i = 0; i < 1000 && text.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(file);
        std::getline(in, text);
    }
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
    EXPECT_EQ(std::filesystem::equivalent(std::filesystem::path(text), dir.path()), true) << text;

    EXPECT_FALSE(plat_process_start("no-such-program-anywhere-p31", dir.path().string().c_str()));
    EXPECT_FALSE(plat_process_start("", nullptr));
    EXPECT_FALSE(plat_process_start(nullptr, nullptr));
}

// A waited process gives its exit code, also after a wait that timed
// out; one that runs on is ended by its close; a program that is not there
// gives no handle.
TEST(ProcessStart, AWaitedProcessGivesItsExitCode) {
    vavodo_test::TempDir dir;
#ifdef _WIN32
    const char* exits = "cmd.exe /c exit 3";
    const char* pauses_then_exits = "cmd.exe /c ping -n 2 127.0.0.1 > nul & exit 5";
    // Not through cmd.exe: its ping would outlive the close and hold the
    // test's output open for its minute.
    const char* runs_on = "ping.exe -n 60 127.0.0.1";
#else
    const char* exits = "sh -c \"exit 3\"";
    const char* pauses_then_exits = "sh -c \"sleep 1; exit 5\"";
    const char* runs_on = "sleep 60";
#endif
    int code = -1;
    plat_process* p = plat_process_spawn(exits, dir.path().string().c_str());
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(plat_process_wait(p, 30000, &code));
    EXPECT_EQ(code, 3);
    code = -1;
    EXPECT_TRUE(plat_process_wait(p, 0, &code)) << "an ended process stays ended";
    EXPECT_EQ(code, 3);
    plat_process_close(p);

    p = plat_process_spawn(pauses_then_exits, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(plat_process_wait(p, 0, &code));
    EXPECT_TRUE(plat_process_wait(p, 30000, &code));
    EXPECT_EQ(code, 5);
    plat_process_close(p);

    p = plat_process_spawn(runs_on, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(plat_process_wait(p, 50, &code));
    const auto before = std::chrono::steady_clock::now();
    plat_process_close(p);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30)) << "closed without its end";

    EXPECT_EQ(plat_process_spawn("no-such-program-anywhere-p31", nullptr), nullptr);
    EXPECT_EQ(plat_process_spawn("", nullptr), nullptr);
    plat_process_close(nullptr);
    EXPECT_FALSE(plat_process_wait(nullptr, 0, &code));
}

// A waited process's close ends what it started too, as the game program
// starting itself again leaves a process its starter never saw.
TEST(ProcessStart, AClosedProcessTakesWhatItStartedWithIt) {
    vavodo_test::TempDir dir;
    const std::filesystem::path held = dir.path() / "held.txt";
#ifdef _WIN32
    // The shell's ping holds the file its output goes to while it runs.
    const char* starts = "cmd.exe /c ping -n 120 127.0.0.1 > held.txt";
#else
    // The shell's sleep in the background, its process id in the file.
    const char* starts = "sh -c \"sleep 120 & echo $! > held.txt; wait\"";
#endif
    plat_process* p = plat_process_spawn(starts, dir.path().string().c_str());
    ASSERT_NE(p, nullptr);
    std::string pid;
    for (int i = 0; i < 3000 && pid.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream in(held);
#ifdef _WIN32
        if (in) pid = "started";
#else
        std::getline(in, pid);
#endif
    }
    ASSERT_FALSE(pid.empty()) << "nothing started";
    EXPECT_FALSE(plat_process_wait(p, 0, nullptr)) << "the shell waits for what it started";
    plat_process_close(p);
    // Bounded: until what the shell started is gone (on Linux ended, a
    // zombie or reaped; on Windows its file no longer held).
    bool gone = false;
    for (int i = 0; i < 1000 && !gone; i++) {
#ifdef _WIN32
        std::error_code error;
        gone = std::filesystem::remove(held, error);
#else
        std::ifstream stat("/proc/" + pid + "/stat");
        std::string line;
        std::getline(stat, line);
        const size_t state = line.rfind(')');
        gone = !stat || state == std::string::npos || state + 2 >= line.size() || line[state + 2] == 'Z';
#endif
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << "what the closed process started runs on";
}

// A process started on one of the caller's processors runs on it alone, the
// lowest or the highest (not processor 0 where the caller has more than
// one); one asked onto processors the machine lacks is not started.
TEST(ProcessStart, AProcessStartedOnGivenProcessorsKeepsToThem) {
    vavodo_test::TempDir dir;
    uint64_t mine = 0, system = 0;
    ASSERT_TRUE(plat_process_affinity(&mine, &system));
    const uint64_t lowest = mine & (~mine + 1), highest = uint64_t{1} << (63 - std::countl_zero(mine));
#ifdef _WIN32
    const char* exits = "cmd.exe /c exit 4";
#else
    const char* exits = "sh -c \"grep Cpus_allowed_list /proc/self/status > where.txt; exit 4\"";
#endif
    for (const uint64_t given : {lowest, highest}) {
        SCOPED_TRACE(testing::Message() << "processor " << std::countr_zero(given));
        std::filesystem::remove(dir.path() / "where.txt");
        plat_process* p = plat_process_spawn(exits, dir.path().string().c_str(), given);
        ASSERT_NE(p, nullptr);
        int code = -1;
        EXPECT_TRUE(plat_process_wait(p, 30000, &code));
        EXPECT_EQ(code, 4);
        plat_process_close(p);
#ifndef _WIN32
        std::ifstream in(dir.path() / "where.txt");
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line.substr(line.find_last_of("\t ") + 1), std::to_string(std::countr_zero(given))) << line;
#endif
    }
    // The lowest processor the machine lacks (none on a machine of 64).
    const uint64_t missing = ~system;
    if (missing) {
        EXPECT_EQ(plat_process_spawn(exits, nullptr, missing & (~missing + 1)), nullptr);
    }
}

// The slices the tests keep their programs to (ctest's processor slices and
// the online programs' halves), of masks that do not start at processor 0:
// each the run of its index, so that what one leaves free is the others'.
TEST(ProcessorSlices, EachSliceIsItsRunOfTheMasksProcessors) {
    const uint64_t all = ~uint64_t{0}, top = uint64_t{1} << 63;
    const struct {
        uint64_t mask;
        int index, count;
        uint64_t slice;
    } cases[] = {
        {0xF0, 0, 2, 0x30},          // processors 4 to 7 in halves
        {0xF0, 1, 2, 0xC0},          // the last index
        {0xF0, 2, 2, 0},             // the first past it
        {0xF0, -1, 2, 0},
        {0xF0, 0, 0, 0},             // no runs
        {0x2C, 0, 2, 0x04},          // 2, 3 and 5: the first run one processor
        {0x2C, 1, 2, 0x28},          // the second the other two
        {0x2C, 2, 3, 0x20},          // one each
        {0x30, 0, 3, 0x10},          // more runs than processors: they share
        {0x30, 1, 3, 0x10},
        {0x30, 2, 3, 0x20},
        {0x30, 1, 4, 0x10},          // two runs on each
        {0x30, 2, 4, 0x20},
        {0x30, 3, 4, 0x20},
        {0x30, 0, 1, 0x30},          // one run: the whole mask
        {top, 0, 1, top},            // processor 63
        {top, 0, 2, top},
        {all, 63, 64, top},          // the last of 64
        {all, 64, 64, 0},
        {0, 0, 1, 0},                // no processors
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask << std::dec << ", run " << c.index << " of "
                                        << c.count);
        EXPECT_EQ(vavodo_test::processor_slice(c.mask, c.index, c.count), c.slice);
    }
    // As many runs as processors or fewer: apart, and together the mask.
    for (const uint64_t mask : {uint64_t{0xF0}, uint64_t{0x2C}, uint64_t{0x7FFE}, top | 6, all}) {
        for (int count = 1; count <= std::popcount(mask); count++) {
            uint64_t taken = 0;
            for (int index = 0; index < count; index++) {
                const uint64_t slice = vavodo_test::processor_slice(mask, index, count);
                EXPECT_NE(slice, 0u) << std::hex << mask << std::dec << " run " << index << " of " << count;
                EXPECT_EQ(slice & taken, 0u) << std::hex << mask << std::dec << " run " << index << " of " << count;
                EXPECT_EQ(slice & ~mask, 0u);
                taken |= slice;
            }
            EXPECT_EQ(taken, mask) << std::hex << mask << std::dec << " in " << count;
        }
        // More runs than processors: one processor each, and no processor
        // serves more than one run beyond any other.
        const int n = std::popcount(mask);
        for (int count = n + 1; count <= 3 * n && count <= 64; count++) {
            int runs[64] = {};
            for (int index = 0; index < count; index++) {
                const uint64_t slice = vavodo_test::processor_slice(mask, index, count);
                ASSERT_EQ(std::popcount(slice), 1) << std::hex << mask << std::dec << " run " << index << " of " << count;
                EXPECT_EQ(slice & ~mask, 0u);
                runs[std::countr_zero(slice)]++;
            }
            int fewest = count, most = 0;
            for (int cpu = 0; cpu < 64; cpu++)
                if (mask >> cpu & 1) fewest = std::min(fewest, runs[cpu]), most = std::max(most, runs[cpu]);
            EXPECT_LE(most - fewest, 1) << std::hex << mask << std::dec << " in " << count;
        }
    }
}

}  // namespace
