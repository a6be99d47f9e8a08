// Starting a process with a working folder, without waiting for it, and
// starting one to wait for its exit code.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/affinity.h"
#include "platform/process.h"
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

// A process started on some of the caller's processors runs on those only;
// one asked onto processors the machine lacks is not started.
TEST(ProcessStart, AProcessStartedOnGivenProcessorsKeepsToThem) {
    vavodo_test::TempDir dir;
    uint64_t mine = 0, system = 0;
    ASSERT_TRUE(plat_process_affinity(&mine, &system));
    const uint64_t lowest = mine & (~mine + 1);
#ifdef _WIN32
    const char* exits = "cmd.exe /c exit 4";
#else
    const char* exits = "sh -c \"grep Cpus_allowed_list /proc/self/status > where.txt; exit 4\"";
#endif
    plat_process* p = plat_process_spawn(exits, dir.path().string().c_str(), lowest);
    ASSERT_NE(p, nullptr);
    int code = -1;
    EXPECT_TRUE(plat_process_wait(p, 30000, &code));
    EXPECT_EQ(code, 4);
    plat_process_close(p);
#ifndef _WIN32
    std::ifstream in(dir.path() / "where.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.substr(line.find_last_of("\t ") + 1), std::to_string(std::countr_zero(lowest))) << line;
#endif
    // The lowest processor the machine lacks (none on a machine of 64).
    const uint64_t missing = ~system;
    if (missing) {
        EXPECT_EQ(plat_process_spawn(exits, nullptr, missing & (~missing + 1)), nullptr);
    }
}

}  // namespace
