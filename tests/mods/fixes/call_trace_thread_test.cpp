// The indirect call trace fed by two guest threads at once: each address is
// marked and written in one step, so it stands once in "calltrace.txt".
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mods/fixes/call_trace.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kFirst = 0x00010000, kAddresses = 3000, kRounds = 3;

TEST(CallTraceThreads, TwoThreadsTracingAtOnceWriteEachAddressOnce) {
    TempDir dir("calltrace_threads");
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    mk_clock_override_for_tests([]() -> uint64_t { return 70001; });
    mk_setenv("MK_CALLTRACE", "level");
    mk_env_reset_for_tests();
    call_trace_reset();
    mk_calltrace_start("d:\\levels\\level1.pkg");

    // One walks the addresses upwards, the other downwards: they meet in the middle.
    std::thread up([] {
        for (uint32_t r = 0; r < kRounds; r++)
            for (uint32_t k = 0; k < kAddresses; k++) mk_calltrace(kFirst + k);
    });
    std::thread down([] {
        for (uint32_t r = 0; r < kRounds; r++)
            for (uint32_t k = kAddresses; k-- > 0;) mk_calltrace(kFirst + k);
    });
    up.join();
    down.join();

    const std::vector<std::string> lines = lines_of(read_all(dir.path() / "calltrace.txt"));
    call_trace_reset();
    mk_setenv("MK_CALLTRACE", nullptr);
    mk_env_reset_for_tests();
    mk_clock_override_for_tests(nullptr);
    std::filesystem::current_path(home);

    EXPECT_EQ(lines.size(), kAddresses);
    std::set<std::string> distinct(lines.begin(), lines.end());
    EXPECT_EQ(distinct.size(), kAddresses) << "each address once";
    EXPECT_EQ(distinct.count("0 010000"), 1u);
    EXPECT_EQ(distinct.count("0 010BB7"), 1u);
}

}  // namespace
