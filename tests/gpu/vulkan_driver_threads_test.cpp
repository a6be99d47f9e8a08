// The processor-only Vulkan driver's own threads stay on the processors the
// program was started with (Linux: the driver and its renderer are Linux's).
#ifdef _WIN32
#include <gtest/gtest.h>

// The driver is the Linux tier's; the Windows tier reports the skip.
TEST(VulkanDriverThreads, RunOnTheLinuxTier) { GTEST_SKIP() << "the Vulkan driver runs on the Linux tier"; }
#else
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/affinity.h"
#include "platform/system.h"
#include "platform/thread_sampling.h"
#include "platform/vulkan_offscreen.h"

namespace VAVODO_TEST_FILE {

std::vector<uint32_t> threads_now() {
    std::vector<uint32_t> ids(1024);
    ids.resize(plat_list_threads(ids.data(), ids.size()));
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The program confined to one of its processors for one test, so that
// processors outside its mask exist wherever it was started on more than one:
// the lowest, and the highest, which is not processor 0 there (a narrowing
// that kept processor 0 free only by chance fails there).
class OneProcessor : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        uint64_t system = 0;
        ASSERT_TRUE(plat_process_affinity(&started_, &system));
        mask_ = GetParam() ? uint64_t{1} << (63 - std::countl_zero(started_)) : started_ & (~started_ + 1);
        ASSERT_TRUE(plat_restrict_process(mask_));
    }
    void TearDown() override {
        if (started_) plat_restrict_process(started_);
    }
    uint64_t started_ = 0, mask_ = 0;
};

// What the driver meets when it places a thread: a request is cut to the
// program's processors, and one naming only others fails, as for a
// processor that is offline (the driver's probe skips those).
TEST_P(OneProcessor, APlacementIsCutToTheProgramsProcessorsAndOneOutsideThemRefused) {
    uint64_t process = 0, system = 0;
    ASSERT_TRUE(plat_process_affinity(&process, &system));
    const uint64_t others = system & ~mask_;
    if (!others) GTEST_SKIP() << "the machine has one processor";
    std::thread([&] {
        for (int cpu = 0; cpu < 64; cpu++) {
            const uint64_t alone = uint64_t{1} << cpu;
            if (others & alone) {
                EXPECT_EQ(plat_set_thread_affinity(alone), 0u) << "processor " << cpu << " alone";
            }
        }
        EXPECT_EQ(plat_set_thread_affinity(others), 0u);
        EXPECT_EQ(plat_set_thread_affinity(system), mask_);  // the mask the thread started with
        EXPECT_EQ(plat_set_thread_affinity(mask_ | (others & (~others + 1))), mask_) << "the whole machine was taken";
        EXPECT_EQ(plat_set_thread_affinity(mask_), mask_) << "a processor outside was taken";
    }).join();
}

// The reader the next case relies on: a thread's own mask as the thread set
// it, and 0 once the thread is gone (a reader that always said 0 would turn
// the next case into a skip).
TEST_P(OneProcessor, AThreadsMaskIsReadByItsId) {
    std::atomic<uint32_t> id{0};
    std::atomic<bool> read{false};
    std::thread thread([&] {
        plat_set_thread_affinity(mask_);
        id = plat_thread_id();
        while (!read) {
        }
    });
    while (!id) {
    }
    EXPECT_EQ(plat_thread_affinity_of(id), mask_);
    read = true;
    thread.join();
    EXPECT_EQ(plat_thread_affinity_of(id), 0u) << "the thread has ended";
}

// The driver's shader cache worker asks for every processor of the machine,
// and on some processors the driver binds its opening thread to each one in
// turn: both are kept to the program's.
TEST_P(OneProcessor, TheDriversThreadsStayOnTheProgramsProcessors) {
    const std::vector<uint32_t> before = threads_now();
    std::string error;
    std::unique_ptr<plat_vk_offscreen> device = plat_vk_open(&error);
    ASSERT_NE(device, nullptr) << "the processor-only Vulkan driver did not open: " << error;
    int looked_at = 0;
    for (uint32_t id : threads_now()) {
        if (std::binary_search(before.begin(), before.end(), id)) continue;
        const uint64_t mask = plat_thread_affinity_of(id);
        if (!mask) continue;  // ended meanwhile
        looked_at++;
        EXPECT_EQ(mask & ~mask_, 0u) << "driver thread " << id << " may run on processors 0x" << std::hex << mask
                                     << ", the program on 0x" << mask_;
    }
    uint64_t process = 0, system = 0;
    ASSERT_TRUE(plat_process_affinity(&process, &system));
    EXPECT_EQ(process, mask_);
    if (!looked_at) GTEST_SKIP() << "the driver started no thread of its own";
}

INSTANTIATE_TEST_SUITE_P(Processor, OneProcessor, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Highest" : "Lowest"; });

}  // namespace
#endif
