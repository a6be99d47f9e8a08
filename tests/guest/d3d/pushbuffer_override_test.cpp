// The game's push buffer moved above the window by the runtime's override of
// the library's push-buffer allocation: which calls move it, what stays when
// the memory is not there or taken, the object's new words, the freed block,
// the declared second range and the size setting; end to end, a recording
// in the moved buffer run through the real front end.
#include <atomic>
#include <string>

#include "../../gpu/gpu_test_util.h"
#include "d3d_fixture.h"
#include "kernel/timer_thread.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/pool_overrides.h"
#include "runtime/pushbuffer_override.h"

namespace vavodo_test {
namespace {

using namespace d3d;

constexpr uint32_t kGameSite = 0x000E089C, kGameSize = 0x300000;
constexpr uint32_t kMB = 1u << 20;

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

void clear_settings() {
    for (const char* name : {"MK_PBMB", "MK_PB3MB", "MK_POOL_SPILLLOW", "MK_POOL_NOSPILL"}) mk_setenv(name, nullptr);
    mk_env_reset_for_tests();
}

void setting(const char* name, const char* value) {
    mk_setenv(name, value);
    mk_env_reset_for_tests();
}

// The allocation body with the object's AllocatedSize changed afterwards.
void body_with_other_size() {
    sub_0011AF30_gen();
    if (g_eax) wr32(g_eax + 16, kGameSize - 0x1000);
}

// The allocation body, noting the command memory it gave the object.
uint32_t s_first_data;
void body_noting_data() {
    sub_0011AF30_gen();
    s_first_data = g_eax ? rd32(g_eax + 4) : 0;
}

// The memory above the window and its bookkeeping, fresh for each test.
class HighMemoryTest : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        clear_settings();
        pool_overrides_reset_for_tests();
        pushbuffer_override_reset_for_tests();
        g_contig_high_used.store(0);
        high_ = xbox_ContiguousHigh(&high_size_);
        ASSERT_NE(high_, 0u) << "the laid-out window maps the memory above it";
    }
    void TearDown() override {
        for (uint32_t block : blocks_) release_contiguous(block);
        if (pool_spill_base && !pool_spill_high) xbox_ContiguousFree(pool_spill_base);
        pool_overrides_reset_for_tests();
        pushbuffer_override_reset_for_tests();
        g_contig_high_used.store(0);
        clear_settings();
        xbox_PbRange2(0, 0);
        D3DTest::TearDown();
    }
    // The library's push-buffer object from `ra`; its command memory goes
    // back at the end when it stayed in the window.
    uint32_t create(uint32_t ra = kGameSite, uint32_t size = kGameSize, uint32_t flag = 0) {
        const uint32_t object =
            GuestCall(0x0011AF30).args({size, flag}).ra(ra).pops(8).result(Result::Eax).run().eax;
        if (object != 0 && flag == 0 && rd32(object + 4) >= 0x80000000 && rd32(object + 4) < 0x84000000)
            blocks_.push_back(rd32(object + 4));
        return object;
    }
    bool moved(uint32_t object) const { return rd32(object + 4) >= high_ && rd32(object + 4) < high_ + high_size_; }

    uint32_t high_ = 0, high_size_ = 0;
    std::vector<uint32_t> blocks_;
};

using PushBufferMove = HighMemoryTest;

TEST_F(PushBufferMove, OnlyTheGamesOwnThreeMegabyteBufferMoves) {
    struct Case {
        const char* what;
        uint32_t ra, size, flag;
        const char* keep;  // MK_PB3MB
        void (*body)();
        bool moves;
    };
    const Case cases[] = {
        {"the game's buffer", kGameSite, kGameSize, 0, nullptr, nullptr, true},
        {"another caller", kGameSite + 1, kGameSize, 0, nullptr, nullptr, false},
        {"another size", kGameSite, 0x200000, 0, nullptr, nullptr, false},
        {"data after the header", kGameSite, 0x2000, 1, nullptr, nullptr, false},
        {"MK_PB3MB", kGameSite, kGameSize, 0, "1", nullptr, false},
        {"another allocated size", kGameSite, kGameSize, 0, nullptr, body_with_other_size, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pool_overrides_reset_for_tests();
        g_contig_high_used.store(0);
        setting("MK_PB3MB", c.keep);
        g_pushbuffer_body_for_tests = c.body;
        const uint32_t object = create(c.ra, c.size, c.flag);
        g_pushbuffer_body_for_tests = nullptr;
        ASSERT_NE(object, 0u);
        EXPECT_EQ(moved(object), c.moves);
        EXPECT_EQ(mk_high_front, c.moves ? 8 * kMB : 0u);
        if (!c.moves) {
            EXPECT_EQ(rd32(object + 16), c.body ? kGameSize - 0x1000 : c.size);
        }
    }
}

TEST_F(PushBufferMove, AMoveTakesTheFrontAboveTheWindowFreesTheOldBlockAndDeclaresTheRange) {
    for (uint32_t at : {0u, 4 * kMB, 8 * kMB - 4}) wr32(high_ + at, 0xDEADBEEF);
    g_pushbuffer_body_for_tests = body_noting_data;
    testing::internal::CaptureStderr();
    const uint32_t object = create();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(object, 0u);
    const uint32_t old = s_first_data;
    ASSERT_GE(old, 0x80000000u);
    EXPECT_EQ(rd32(object + 4), high_);
    EXPECT_EQ(rd32(object + 16), 8 * kMB);
    for (uint32_t at : {0u, 4 * kMB, 8 * kMB - 4}) EXPECT_EQ(rd32(high_ + at), 0u) << "zeroed at +" << at;
    EXPECT_EQ(xbox_ContiguousFree(old), 0u) << "the game's 3 MB went back to the window";
    EXPECT_EQ(mk_high_front, 8 * kMB);
    EXPECT_EQ(xbox_ContiguousHighInUse(), 8 * kMB);
    EXPECT_EQ(g_pb_range2_lo, high_);
    EXPECT_EQ(g_pb_range2_hi, high_ + 8 * kMB);
    char line[128];
    snprintf(line, sizeof line, "[PB] the game's push buffer %08X: 8 MB at %08X (was 3 MB at %08X)\n", object, high_,
             old);
    EXPECT_EQ(count_of(log, line), 1u) << log;
    // Spill memory starts behind the buffer.
    EXPECT_EQ(pool_spill(0x1000, 16, 0), high_ + 8 * kMB);
    EXPECT_EQ(pool_spill_high, 1u);
}

TEST_F(PushBufferMove, TheBufferStaysWhereTheMemoryAboveTheWindowIsMissingOrTaken) {
    struct Case {
        const char* what;
        const char* mb;
        bool absent, spill_first;
    };
    const Case cases[] = {{"no memory above the window", nullptr, true, false},
                          {"spill memory already there", nullptr, false, true},
                          {"more than half of it", "40", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pool_overrides_reset_for_tests();
        pushbuffer_override_reset_for_tests();
        g_contig_high_used.store(0);
        setting("MK_PBMB", c.mb);
        if (c.spill_first) {
            ASSERT_EQ(pool_spill(16, 16, 0), high_);
        }
        uint8_t* const saved = g_contig_high;
        if (c.absent) g_contig_high = nullptr;
        const uint32_t object = create();
        g_contig_high = saved;
        ASSERT_NE(object, 0u);
        EXPECT_FALSE(moved(object));
        EXPECT_EQ(rd32(object + 16), kGameSize);
        EXPECT_GE(rd32(object + 4), 0x80000000u);
        EXPECT_LT(rd32(object + 4), 0x84000000u);
    }
}

TEST_F(PushBufferMove, TheSizeSettingIsReadOnceAndZeroOrNoNumberTakesEightMegabytes) {
    struct Case {
        const char* value;
        uint32_t mb;
        bool logged;
    };
    const Case cases[] = {{nullptr, 8, false}, {"12", 12, false}, {"32", 32, false},
                          {"0", 8, true},      {"abc", 8, true},  {"-3", 8, true},
                          {"5x", 8, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        pool_overrides_reset_for_tests();
        pushbuffer_override_reset_for_tests();
        g_contig_high_used.store(0);
        setting("MK_PBMB", c.value);
        testing::internal::CaptureStderr();
        const uint32_t first = create();
        setting("MK_PBMB", "2");  // read once: a later value is not seen
        pool_overrides_reset_for_tests();
        const uint32_t second = create();
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(moved(first));
        EXPECT_EQ(rd32(first + 16), c.mb * kMB);
        EXPECT_EQ(rd32(second + 16), c.mb * kMB);
        EXPECT_EQ(count_of(log, "[PB] MK_PBMB="), c.logged ? 1u : 0u) << log;
        if (c.logged) {
            EXPECT_EQ(count_of(log, std::string("[PB] MK_PBMB=") + c.value +
                                        " is not a size in MB; the push buffer takes 8 MB\n"),
                      1u);
        }
    }
}

// End to end: the moved buffer records a frame's commands and runs through
// the real front end, whose walk goes into the second allowed range and
// executes the same commands as when they are written into the ring
// directly.
class PushBufferMoveFrontEnd : public HighMemoryTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        HighMemoryTest::SetUp();
        first_page_reserved_ = xbox_ContiguousReserveRange(0x80000000, 4096) != 0;
        create_device();
        ASSERT_NE(start() & 0x0FFFFFFF, 0u);
        flush_ = std::make_unique<FakeFn>(0x00120370, 4);
        // The walk's first range is the window alone: only the second range,
        // declared by the move, lets it jump above the window.
        if (GetParam())
            gpu_test::fresh({{"VAVODO_PB_EXEC", "1"},
                             {"VAVODO_PB_NO_RAW", "1"},
                             {"VAVODO_GPU_SYNC", "1"},
                             {"VAVODO_PB_RANGE", "0x0-0x04000000"}});
        else
            gpu_test::fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_PB_NO_RAW", "1"}, {"VAVODO_PB_RANGE", "0x0-0x04000000"}});
        const uint32_t block = field(kDoneTimeAddress);
        wr32(0xFD002210u, 0);
        wr32(0xFD700000u, 8);
        wr32(0xFD700004u, 0x0100);
        wr32(0xFD701000u, 0);
        wr32(0xFD701008u, block & 0x0FFFFFFF);
        wr32(NV2A_GET_REG, start() & 0x0FFFFFFF);
        wr32(NV2A_PUT_REG, start() & 0x0FFFFFFF);
        for (const uint32_t* p : {kBindSemaphore, kSemaphoreOffset})
            GuestCall(0x00114AF0).ecx(p[0]).edx(p[1]).result(Result::Eax).run();
    }
    void TearDown() override {
        gpu_test::fresh({});
        g_nv2a_exec_probe = nullptr;
        gpu_test::executed().clear();
        for (const char* name : {"VAVODO_PB_EXEC", "VAVODO_PB_NO_RAW", "VAVODO_GPU_SYNC", "VAVODO_NO_FPS_LOG"})
            mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
        flush_.reset();
        HighMemoryTest::TearDown();
        if (first_page_reserved_) xbox_ContiguousFree(0x80000000);
    }
    // The frame's commands: 140 values of one method.
    static void frame() {
        for (uint32_t i = 0; i < 140; i++)
            GuestCall(0x00114AF0).ecx((1u << 18) | 0x0B04).edx(0x1000 + i).result(Result::Eax).run();
    }
    static std::vector<uint32_t> executed_values() {
        std::vector<uint32_t> v;
        for (const gpu_test::Call& c : gpu_test::executed())
            if (std::get<1>(c) == 0x0B04) v.push_back(std::get<2>(c));
        return v;
    }
    static uint32_t fence() { return GuestCall(0x0011A830).args({0}).pops(4).result(Result::Eax).run().eax; }

    static constexpr uint32_t kBindSemaphore[2] = {0x000401A4, 8}, kSemaphoreOffset[2] = {0x00041D6C, 0};
    std::unique_ptr<FakeFn> flush_;
    bool first_page_reserved_ = false;
};

TEST_P(PushBufferMoveFrontEnd, ARecordingInTheMovedBufferRunsAsTheSameCommandsDrawnDirectly) {
    frame();
    fence();
    GuestCall(0x0011ABF0).run();
    ASSERT_TRUE(gpu_test::drained());
    const std::vector<uint32_t> direct = executed_values();
    ASSERT_EQ(direct.size(), 140u);
    gpu_test::executed().clear();

    const uint32_t object = create();
    ASSERT_NE(object, 0u);
    ASSERT_TRUE(moved(object));
    EXPECT_EQ(g_pb_range2_lo, high_);
    GuestCall(0x0011AFC0).args({object}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(put(), high_) << "the recording writes above the window";
    frame();
    ASSERT_EQ(GuestCall(0x0011B030).result(Result::Regs).run().eax, 0u);
    GuestCall(0x0011AD50).args({object, 0}).pops(8).result(Result::Eax).run();
    fence();
    GuestCall(0x0011ABF0).run();
    ASSERT_TRUE(gpu_test::drained());
    EXPECT_EQ(executed_values(), direct);
}

INSTANTIATE_TEST_SUITE_P(Modes, PushBufferMoveFrontEnd, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test
