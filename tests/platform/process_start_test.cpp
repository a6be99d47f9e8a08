// Starting a process with a working folder, without waiting for it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

}  // namespace
