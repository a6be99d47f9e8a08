// Under Wine the tier starts every program with the address space not
// randomised (scripts/wine-run.sh): Wine 8 as Debian builds it has no
// preloader, and a loader heap the kernel started at random in the gigabyte
// above the loader covered the shared user data at 0x7FFE0000 in about one
// start of ten thousand, and Wine ended at once. Linux's view of the
// process (Z:\proc\PID, the Linux process id from wine-run.sh) shows the
// personality and where the heap begins. Skipped elsewhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace VAVODO_TEST_FILE {

namespace fs = std::filesystem;

// Linux's personality flag for an address space laid out without randomness.
constexpr uint32_t kAddrNoRandomize = 0x0040000;
// Where Wine's reserve for the shared user data begins, and where the
// loader ends.
constexpr uint64_t kSharedDataReserve = 0x7FF00000, kLoaderEnd = 0x7D005000;

TEST(WineAddressLayout, TheProgramRunsUnrandomisedWithItsHeapRightAfterTheLoader) {
    const char* linux_pid = std::getenv("VAVODO_WINE_LINUX_PID");
    if (!linux_pid) GTEST_SKIP() << "not under Wine through wine-run.sh";
    const fs::path linux_process = fs::path("Z:\\proc") / linux_pid;
    std::ifstream personality_file(linux_process / "personality");
    uint32_t personality = 0;
    ASSERT_TRUE(personality_file >> std::hex >> personality) << "no personality for Linux process " << linux_pid;
    EXPECT_NE(personality & kAddrNoRandomize, 0u) << "personality 0x" << std::hex << personality;
    std::ifstream maps(linux_process / "maps");
    bool heap_seen = false;
    for (std::string line; std::getline(maps, line);) {
        if (line.find("[heap]") == std::string::npos) continue;
        heap_seen = true;
        const uint64_t start = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
        EXPECT_GE(start, kLoaderEnd) << line;
        EXPECT_LT(start, kSharedDataReserve) << line;
    }
    EXPECT_TRUE(heap_seen) << "the Linux process's maps name no heap";
}

}  // namespace VAVODO_TEST_FILE
