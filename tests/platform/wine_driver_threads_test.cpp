// Under Wine the graphics driver behind Direct3D 11 is Linux's own, running
// inside the Wine process: it places its threads with Linux's calls, which no
// Windows call sees or refuses (its shader cache's worker asks for every
// processor of the machine). Linux's view of the process (Z:\proc\PID\task,
// the Linux process id from scripts/wine-run.sh: Wine's server opens the
// files, so "self" would be the server) shows whether every thread stays on
// the processors the program was started with; the Windows tier preloads the
// remedy into Wine (wine-run.sh). Skipped elsewhere and without a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/affinity.h"
#include "platform/d3d11_host.h"
#include "support/install_skip.h"

namespace VAVODO_TEST_FILE {

namespace fs = std::filesystem;

struct LinuxThread {
    std::string name;
    uint64_t allowed = 0;  // 0: unreadable (the thread ended meanwhile)
};

// A Linux thread's name and the processors it may run on, from its status
// file ("Cpus_allowed:" in hexadecimal words, highest first, comma-separated).
LinuxThread linux_thread(const fs::path& status) {
    LinuxThread thread;
    std::ifstream in(status);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("Name:", 0) == 0) thread.name = line.substr(std::min(line.size(), size_t{6}));  // "Name:\t"
        if (line.rfind("Cpus_allowed:", 0) != 0) continue;
        for (char c : line.substr(13)) {
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit >= 0) thread.allowed = thread.allowed << 4 | static_cast<uint64_t>(digit);
        }
    }
    return thread;
}

TEST(WineDriverThreads, EveryThreadStaysOnTheProgramsProcessorsOnceTheDriverIsOpen) {
    const char* linux_pid = std::getenv("VAVODO_WINE_LINUX_PID");
    if (!linux_pid) GTEST_SKIP() << "not under Wine through wine-run.sh";
    const fs::path linux_process = fs::path("Z:\\proc") / linux_pid;
    std::ifstream command_line(linux_process / "cmdline");
    const std::string program((std::istreambuf_iterator<char>(command_line)), std::istreambuf_iterator<char>());
    ASSERT_NE(program.find("platform_tests"), std::string::npos) << "Linux process " << linux_pid << " is not this program";
    uint64_t process = 0, system = 0;
    ASSERT_TRUE(plat_process_affinity(&process, &system));
    if (process == system) GTEST_SKIP() << "started on every processor: none to leave";
    uint32_t code = 0;
    std::unique_ptr<plat_d3d_device> device(plat_d3d_open_device(&code));
    if (!device) VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no Direct3D 11 device here (0x" << std::hex << code << ")";
    int looked_at = 0;
    for (const fs::directory_entry& thread : fs::directory_iterator(linux_process / "task")) {
        const LinuxThread seen = linux_thread(thread.path() / "status");
        if (!seen.allowed) continue;
        looked_at++;
        EXPECT_EQ(seen.allowed & ~process, 0u) << "thread " << thread.path().filename().string() << " (" << seen.name
                                               << ") may run on processors 0x" << std::hex << seen.allowed
                                               << ", the program on 0x" << process;
    }
    EXPECT_GT(looked_at, 1) << "the process's threads were not listed";
}

}  // namespace VAVODO_TEST_FILE
