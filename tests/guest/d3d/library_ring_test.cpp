// The graphics library's push buffer through the real front end: what the
// library's writers, fences and the runtime's kick put in the ring executes
// as the intended methods, the fence stamps land in the completion word
// through DMA object 8, BlockOnTime returns once the render thread has
// executed the fence, and a small ring wrapped many times keeps the walk in
// step. In ring mode (render thread) and synchronous mode.
#include <atomic>
#include <memory>
#include <string>

#include "../../gpu/gpu_test_util.h"
#include "guest/d3d/d3d_device.h"
#include "runtime/abi_table.h"
#include "runtime/checked_calls.h"
#include "runtime/contiguous_memory.h"
#include "runtime/d3d_overrides.h"
#include "runtime/dispatch.h"
#include "runtime/program/program_table.h"
#include "support/device_ring.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace gpu_test;
using namespace d3d;

void abi_report_fails(const char* line) { ADD_FAILURE() << line; }

class D3DLibraryRing : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        const bool sync = GetParam();
        if (sync)
            fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_PB_NO_RAW", "1"}, {"VAVODO_GPU_SYNC", "1"}});
        else
            fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_PB_NO_RAW", "1"}});
        xbox_ContiguousSetAllocatedBytes(0x00800000);
        vavodo_bind_program();
        g_vavodo_checked = 1;
        g_vavodo_abi_report = abi_report_fails;
        vavodo_test_overrides_clear();
        vavodo_restore_gprs({0, 0, 0, 0x0119FFF0, 0, 0, 0});
        g_fs_base = 0x4000;
        d3d_overrides_reset_for_tests();
    }
    void TearDown() override {
        pb_front_reset_for_tests();  // stops the render thread first
        g_pb_consumer_delay_for_tests = nullptr;
        g_nv2a_exec_probe = nullptr;
        g_vavodo_abi_report = nullptr;
        xbox_ContiguousSetAllocatedBytes(0);
    }

    // A device as creation leaves it (the ring planted as the allocation
    // makes it) with DMA object 8 in instance memory based at the
    // completion word's page, bound for the semaphore with offset 0.
    void create_device(uint32_t size, uint32_t kick_off) {
        plant_device_ring(size, kick_off, 0);
        wr32(kDevice + kRunTime, 3);
        // Instance memory: the hash table at its start, entry (8, context
        // 0x0100); the object at 0x0100 x 16 with its base in word 2.
        wr32(0xFD002210u, 0);
        wr32(0xFD700000u, 8);
        wr32(0xFD700004u, 0x0100);
        wr32(0xFD701000u, 0);
        wr32(0xFD701008u, kNotifier & 0x0FFFFFFF);
        pair(0x000401A4, 8);
        pair(0x00041D6C, 0);
    }
    static void pair(uint32_t header, uint32_t value) {
        GuestCall(0x00114AF0).ecx(header).edx(value).result(Result::Eax).run();
    }
    static uint32_t fence(uint32_t flags) {
        return GuestCall(0x0011A830).args({flags}).pops(4).result(Result::Eax).run().eax;
    }
    static uint32_t done() { return __atomic_load_n(gptr<uint32_t>(kNotifier), __ATOMIC_ACQUIRE); }

    std::unique_ptr<Nv2aMemory> nv2a_{new Nv2aMemory()};
};

TEST_P(D3DLibraryRing, SetterWritesAndFencesExecuteInOrder) {
    for (uint32_t n = 0; n < 92; n++) wr32(0x0018AA58 + 4 * n, (1u << 18) | (0x0B00 + 4 * n));
    create_device(0x80000, 0x8000);
    GuestCall(0x00114B20).args({60, 0x11}).pops(8).run();
    GuestCall(0x00114B20).args({61, 0x22}).pops(8).run();
    EXPECT_EQ(fence(0), 5u);
    ASSERT_TRUE(drained());
    const std::vector<Call> expected = {{0, 0x01A4, 8},  {0, 0x1D6C, 0},  {0, 0x0B00 + 240, 0x11}, {0, 0x0B00 + 244, 0x22},
                                        {0, 0x1D70, 5}, {0, 0x1D90, 0}, {0, 0x1D90, 0}};
    EXPECT_EQ(executed(), expected);
    EXPECT_EQ(done(), 5u) << "the stamp landed through DMA object 8";
}

TEST_P(D3DLibraryRing, BlockOnTimeReturnsOnceTheFenceExecuted) {
    create_device(0x80000, 0x8000);
    static std::atomic<uint32_t> seen;
    seen = 0;
    // The render thread held back: the fence lands some entries later.
    g_pb_consumer_delay_for_tests = [] {
        if (seen.fetch_add(1) < 4) hs_sleep(2, false);
    };
    for (uint32_t i = 0; i < 64; i++) pair((1u << 18) | 0x0B00, i);
    GuestCall(0x0011ABF0).run();  // fence (stamp 5), kick, wait
    EXPECT_EQ(done(), 5u);
    EXPECT_EQ(mk_bot_idle_completions, 0u) << "completed by the GPU, not by force";
    EXPECT_EQ(mk_bot_spin_completions, 0u);
}

TEST_P(D3DLibraryRing, ASmallRingWrappedManyTimesKeepsTheWalkInStep) {
    create_device(0x10000, 0x800);
    testing::internal::CaptureStderr();
    // The game's sizes (the ring must exceed make-space's 0x4000 bytes of
    // slack by more than a kick-off for wraps to happen at all).
    const uint32_t pairs = 40000;  // 320000 bytes: about five wraps
    for (uint32_t i = 0; i < pairs; i++) pair((1u << 18) | 0x0B04, i);
    GuestCall(0x0011ABF0).run();
    ASSERT_TRUE(drained());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("lost its place"), std::string::npos) << log.substr(0, 2000);
    uint32_t values = 0, next = 0;
    bool in_order = true;
    for (const Call& c : executed()) {
        if (std::get<1>(c) != 0x0B04) continue;
        in_order = in_order && std::get<2>(c) == next;
        next++;
        values++;
    }
    EXPECT_EQ(values, pairs) << "every pair executed once" << log.substr(0, 3000);
    EXPECT_TRUE(in_order);
    EXPECT_EQ(done(), rd32(kDevice + kNextTime) - 2);
    EXPECT_GT(rd32(kDevice + kWrapSize), 0u);
}

// The draw entries' packets as the front end executes them: ranges and
// indices of the streams, copied vertices and the immediate mode, each
// bracketed by begin and end, in call order. (Surfaces, a texture and the
// picture wait for the library's own creation entries.)
TEST_P(D3DLibraryRing, DrawEntriesExecuteInOrder) {
    create_device(0x80000, 0x8000);
    wr32(0x0012418C, 0);  // nothing dirty: the set-ups send nothing
    // Copied vertices of four dwords, one run, stride 16.
    wr32(kDevice + 0x778, 4);
    wr32(kDevice + 0x77C, 0);
    wr32(kDevice + 0x780, static_cast<uint32_t>(-16));
    wr32(kDevice + 0x784, 4);
    wr32(kDevice + 0x804, 1);
    constexpr uint32_t kData = 0x00400000u;
    for (uint32_t i = 0; i < 12; i++) wrf(kData + 4 * i, 0.25f * static_cast<float>(i));
    const uint16_t indices[3] = {2, 0, 1};
    for (uint32_t i = 0; i < 3; i++) wr16(kData + 0x100 + 2 * i, indices[i]);
    executed().clear();
    GuestCall(0x00118440).args({5, 0, 257}).pops(12).result(Result::Regs).run();
    GuestCall(0x001184E0).args({5, 3, kData + 0x100}).pops(12).result(Result::Eax).run();
    GuestCall(0x001181A0).args({5, 3, kData, 16}).pops(16).run();
    GuestCall(0x001187F0).args({5}).pops(4).result(Result::Eax).run();
    GuestCall(0x00118790).args({0xFFFFFFFFu, 1, 2, 3, 4}).pops(20).result(Result::Eax).run();
    GuestCall(0x00118830).run();
    EXPECT_EQ(fence(0), 5u);
    ASSERT_TRUE(drained());
    std::vector<Call> expected = {{0, 0x17FC, 5}, {0, 0x1810, 0xFF000000}, {0, 0x1810, 0x00000100}, {0, 0x17FC, 0},
                                  {0, 0x17FC, 5}, {0, 0x1800, 0x00000002}, {0, 0x1808, 1},          {0, 0x17FC, 0},
                                  {0, 0x17FC, 5}};
    for (const Call& c : std::vector<Call>{{0, 0x17FC, 0}, {0, 0x17FC, 5}, {0, 0x1518, 1}, {0, 0x151C, 2},
                                           {0, 0x1520, 3}, {0, 0x1524, 4}, {0, 0x17FC, 0}})
        expected.push_back(c);
    std::vector<Call> draws;
    for (const Call& c : executed()) {
        const uint32_t m = std::get<1>(c);
        // Inline vertex words go to the renderer in bulk, past the probe.
        if (m == 0x17FC || m == 0x1810 || m == 0x1800 || m == 0x1808 || (m >= 0x1518 && m <= 0x1524))
            draws.push_back(c);
    }
    EXPECT_EQ(draws, expected);
}

// The render-target set-up's surface methods as the front end executes
// them (the surface-format word and the depth scale faked: their tables
// are the image's), then the viewport's scissor and clip methods.
TEST_P(D3DLibraryRing, RenderTargetSetUpExecutes) {
    create_device(0x80000, 0x8000);
    FakeFn format(0x0011BC20, 8);
    format.returns_eax(0x00000128);
    FakeFn depth_scale(0x0011BD40, 8);
    constexpr uint32_t kTarget = 0x00400200u, kDepth = 0x00400240u, kViewport = 0x00122DB8u;
    const uint32_t size = 63 | 47u << 12 | 3u << 24;  // 64 x 48, pitch 256
    // Common, Data, UseTime, Format, Size.
    const uint32_t headers[2][5] = {{0x00050001, 0x00200000, 0, 0x00001E00, size},
                                    {0x00050001, 0x00300000, 0, 0x00002C00, size}};
    for (uint32_t k = 0; k < 5; k++) {
        wr32(kTarget + 4 * k, headers[0][k]);
        wr32(kDepth + 4 * k, headers[1][k]);
    }
    const uint32_t viewport[6] = {0, 0, 64, 48, 0, vavodo_bits(1.0f)};
    for (uint32_t k = 0; k < 6; k++) wr32(kViewport + 4 * k, viewport[k]);
    wr32(0x00124390 + 4 * 143, 1);
    wrf(kDevice + 0x518, 1.0f);
    wrf(kDevice + 0x51C, 1.0f);
    wrf(kDevice + 0x520, 1.0f);  // the size scale stays: state 157 is not sent again
    executed().clear();
    GuestCall(0x00117180).args({kTarget, kDepth}).pops(8).run();
    EXPECT_EQ(fence(0), 5u);
    ASSERT_TRUE(drained());
    std::vector<Call> surface, clip;
    for (const Call& c : executed()) {
        const uint32_t m = std::get<1>(c);
        if ((m >= 0x200 && m <= 0x214) || m == 0x30C || m == 0x32C) surface.push_back(c);
        if (m == 0x2B4 || m == 0x2C0 || m == 0x2E0) clip.push_back(c);
    }
    const std::vector<Call> block = {{0, 0x20C, 256u << 16 | 256}, {0, 0x210, 0x00200000}, {0, 0x214, 0x00300000}};
    std::vector<Call> expected = block;
    expected.insert(expected.end(), block.begin(), block.end());
    for (const Call& c : std::vector<Call>{
             {0, 0x200, 64u << 16}, {0, 0x204, 48u << 16}, {0, 0x30C, 1}, {0, 0x32C, 0}, {0, 0x208, 0x128}})
        expected.push_back(c);
    EXPECT_EQ(surface, expected);
    EXPECT_EQ(clip, (std::vector<Call>{{0, 0x2B4, 0}, {0, 0x2C0, 63u << 16}, {0, 0x2E0, 47u << 16}}));
    EXPECT_EQ(rd32(kDevice + 0x21B4), kTarget);
    EXPECT_EQ(rd32(kDevice + 0x21B8), kDepth);
}

INSTANTIATE_TEST_SUITE_P(Modes, D3DLibraryRing, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
