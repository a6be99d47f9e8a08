// Starting a process with a working folder, without waiting for it, and
// a kept start whose process is seen to end or is ended.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process.h"
#include "platform/program_image.h"
#include "runtime/env.h"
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

constexpr char kChildVariable[] = "VAVODO_PROCESS_CHILD";

// The kept child: this test program, waiting (bounded) to be ended.
TEST(ProcessStartChild, WaitsToBeEnded) {
    if (!mk_getenv(kChildVariable)) GTEST_SKIP() << "only as the started child";
    std::this_thread::sleep_for(std::chrono::seconds(30));
}

bool ended_within(plat_process_id id, int steps_of_10_ms) {
    for (int i = 0; i < steps_of_10_ms; i++) {
        if (plat_process_ended(id)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ProcessStart, AKeptProcessIsSeenToEndOrIsEnded) {
    vavodo_test::TempDir dir;
#ifdef _WIN32
    const char* quick = "cmd.exe /c exit 3";
#else
    const char* quick = "sh -c \"exit 3\"";
#endif
    plat_process_id id = 7;
    ASSERT_TRUE(plat_process_start_kept(quick, dir.path().string().c_str(), &id));
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(ended_within(id, 1000)) << "a program that ends by itself";
    plat_process_stop(id);

    char self[1024];
    ASSERT_TRUE(plat_program_path(self, sizeof self));
    const std::string line = "\"" + std::string(self) + "\" --gtest_filter=ProcessStartChild.WaitsToBeEnded";
    mk_setenv(kChildVariable, "1");
    const bool started = plat_process_start_kept(line.c_str(), dir.path().string().c_str(), &id);
    mk_setenv(kChildVariable, nullptr);
    ASSERT_TRUE(started);
    EXPECT_FALSE(ended_within(id, 20)) << "the child waits";
    plat_process_stop(id);

    EXPECT_FALSE(plat_process_start_kept("no-such-program-anywhere-p31", nullptr, &id));
    EXPECT_EQ(id, 0u);
    EXPECT_FALSE(plat_process_start_kept("", nullptr, &id));
    EXPECT_TRUE(plat_process_ended(0));
    plat_process_stop(0);
}

}  // namespace
