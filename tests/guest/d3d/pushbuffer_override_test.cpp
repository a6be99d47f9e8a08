// The game's push buffer moved above the window by the runtime's override of
// the library's push-buffer allocation: which calls move it, what stays when
// the memory is not there or taken, the object's new words, the freed block,
// the declared second range and the size setting; end to end, a quad
// recorded into the moved buffer and run through the real front end (whose
// first range is the window alone) draws the picture the ring drew.
#include <string>

#include "d3d_fixture.h"
#include "fixed_function_setup.h"
#include "frontend_walk.h"
#include "surface_fixture.h"
#include "kernel/timer_thread.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/pool_overrides.h"
#include "runtime/pushbuffer_override.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

// Calls the guest allocation with a chosen return address, size and flag, then reads the object it
// gives back: the word at +4 is the address of the command memory and the word at +16 its size.
// The settings, the pool's front and the count of bytes used above the window are global, so the
// fixtures reset them around each test and the loops reset them again between cases. The picture
// test goes further: it draws through the ring, then begins a recording in the moved buffer,
// draws, ends, runs it and compares the pixels.
constexpr uint32_t kGameSite = 0x000E089C, kGameSize = 0x300000;
constexpr uint32_t kMB = 1u << 20;

// The search resumes one character after each hit, so overlapping matches count too.
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

void clear_settings() {
    for (const char* name : {"MK_PBMB", "MK_PB3MB", "MK_POOL_SPILLLOW", "MK_POOL_NOSPILL"}) mk_setenv(name, nullptr);
    mk_env_reset_for_tests();
}

// A null value stands for "unset" in the case tables. The reset follows the write, so that the
// next read of the setting meets the new value.
void setting(const char* name, const char* value) {
    mk_setenv(name, value);
    mk_env_reset_for_tests();
}

// The allocation body with the object's AllocatedSize changed afterwards.
void body_with_other_size() {
    // The real body runs first and leaves the object in g_eax, or zero when it failed, in which
    // case there is nothing to change. The size becomes 0x300000 - 0x1000 = 0x2FF000, which no
    // longer matches the size that was asked for.
    sub_0011AF30_gen();
    if (g_eax) wr32(g_eax + 16, kGameSize - 0x1000);
}

// The allocation body, noting the command memory it gave the object.
uint32_t s_first_data;
// Runs in place of the plain body, so it sees the word at +4 before the override points it above
// the window. This is the one chance to learn the address of the block that gets freed.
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
        // With nothing counted as used, the first block taken above the window starts exactly at
        // high_, which the tests compare against.
        g_contig_high_used.store(0);
        high_ = xbox_ContiguousHigh(&high_size_);
        ASSERT_NE(high_, 0u) << "the laid-out window maps the memory above it";
    }
    void TearDown() override {
        for (uint32_t block : blocks_) release_contiguous(block);
        // This has to read the pool's variables before the reset below. A spill block inside the
        // window is freed by its address; one above it goes away when the used count is set to
        // zero.
        if (pool_spill_base && !pool_spill_high) xbox_ContiguousFree(pool_spill_base);
        pool_overrides_reset_for_tests();
        pushbuffer_override_reset_for_tests();
        g_contig_high_used.store(0);
        clear_settings();
        // Withdraws the second range a move declared, so that the next test does not start with
        // it.
        xbox_PbRange2(0, 0);
        D3DTest::TearDown();
    }
    // The library's push-buffer object from `ra`; its command memory goes
    // back at the end when it stayed in the window.
    uint32_t create(uint32_t ra = kGameSite, uint32_t size = kGameSize, uint32_t flag = 0) {
        // The return address is part of the input: the override tells the game's own call from
        // others by it, so `ra` lets a test pose as either caller.
        const uint32_t object =
            GuestCall(0x0011AF30).args({size, flag}).ra(ra).pops(8).result(Result::Eax).run().eax;
        // With a nonzero flag the data follows the header in the same heap block and has no
        // contiguous block of its own. A moved buffer lies outside these 64 MB and is left out as
        // well.
        if (object != 0 && flag == 0 && rd32(object + 4) >= 0x80000000 && rd32(object + 4) < 0x84000000)
            blocks_.push_back(rd32(object + 4));
        return object;
    }
    // The upper bound is exclusive: an address at high_ + high_size_ is already past the memory.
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
    // The first row is the one that moves. The others depart from it in the caller, the size, the
    // flag, the setting or the body's result, and must keep the memory the library gave them.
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
        // Without this reset, the 8 MB front left by the first row would still stand in the later
        // rows, which expect mk_high_front to be 0.
        pool_overrides_reset_for_tests();
        g_contig_high_used.store(0);
        setting("MK_PB3MB", c.keep);
        g_pushbuffer_body_for_tests = c.body;
        const uint32_t object = create(c.ra, c.size, c.flag);
        // The hook is global, so it is taken out before an assertion can leave the test early.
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
    // Marks the first word, a middle one and the last word of the 8 MB, so that the zeros read
    // back later must come from the move and not from memory that was empty anyway.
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
    // A free that returns 0 found no block at that address, so the move has already released it.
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
    // The last row asks for 40 MB, which is refused, while the size test below gets its 32 MB.
    const Case cases[] = {{"no memory above the window", nullptr, true, false},
                          {"spill memory already there", nullptr, false, true},
                          {"more than half of it", "40", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pool_overrides_reset_for_tests();
        pushbuffer_override_reset_for_tests();
        g_contig_high_used.store(0);
        setting("MK_PBMB", c.mb);
        // Sixteen bytes of spill are enough: they take the address high_, where the buffer would
        // have to start.
        if (c.spill_first) {
            ASSERT_EQ(pool_spill(16, 16, 0), high_);
        }
        uint8_t* const saved = g_contig_high;
        if (c.absent) g_contig_high = nullptr;
        const uint32_t object = create();
        // Put back straight after the call, before any assertion, because the following cases and
        // the teardown need the pointer again.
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
        // Resets the pool but not the override: the second buffer finds the front free again,
        // while the override still holds the size it read first. Resetting both would let the "2"
        // through.
        pool_overrides_reset_for_tests();
        const uint32_t second = create();
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(moved(first));
        EXPECT_EQ(rd32(first + 16), c.mb * kMB);
        EXPECT_EQ(rd32(second + 16), c.mb * kMB);
        // The captured text covers both creations, so a count of 1 also shows that the second one
        // does not repeat the message.
        EXPECT_EQ(count_of(log, "[PB] MK_PBMB="), c.logged ? 1u : 0u) << log;
        if (c.logged) {
            EXPECT_EQ(count_of(log, std::string("[PB] MK_PBMB=") + c.value +
                                        " is not a size in MB; the push buffer takes 8 MB\n"),
                      1u);
        }
    }
}

// The picture: a screen-space quad in its diffuse colour, drawn from the
// streams once straight into the ring and once recorded into the moved
// buffer and run from there, through the real front end and the software
// renderer; the colour surface must come out the same.
class PushBufferMovePicture : public FrontEndWalk<D3DSurfaceTest, 0x5EB30000u> {
protected:
    static constexpr uint32_t kW = 32, kH = 24, kClearColour = 0xFF203040;
    // A vertex takes 28 bytes: four floats for the position (16), the colour (4) and two more
    // floats (8).
    static constexpr uint32_t kScreenFormat = 0x144, kStride = 28, kStrip = 6;

    void SetUp() override {
        D3DSurfaceTest::SetUp();
        clear_settings();
        pool_overrides_reset_for_tests();
        pushbuffer_override_reset_for_tests();
        g_contig_high_used.store(0);
        ASSERT_NE(xbox_ContiguousHigh(nullptr), 0u);
        // This first range ends at 64 MB, so the front end can follow the jump into the moved
        // buffer only through the second range that the move declares.
        executor_on({{"VAVODO_PB_RANGE", "0x0-0x04000000"}});
        create_for_walk();
    }
    void TearDown() override {
        // The executor goes off before the memory count and the second range it worked with are
        // cleared.
        executor_off({"VAVODO_PB_RANGE"});
        pool_overrides_reset_for_tests();
        pushbuffer_override_reset_for_tests();
        g_contig_high_used.store(0);
        xbox_PbRange2(0, 0);
        D3DSurfaceTest::TearDown();
    }

    // Rows in memory are `row` bytes apart, which may be more than 4 * kW. The copy drops such
    // padding, so pixel (x, y) is at index kW * y + x.
    std::vector<uint32_t> picture(uint32_t target) {
        const uint32_t row = pitch(target);
        std::vector<uint32_t> p;
        for (uint32_t y = 0; y < kH; y++)
            for (uint32_t x = 0; x < kW; x++) p.push_back(rd32(cpu(target) + row * y + 4 * x));
        return p;
    }
    void clear() { GuestCall(0x00118A90).args({0, 0, 0xF3, kClearColour, vavodo_bits(1.0f), 0}).pops(24).run(); }
};

TEST_P(PushBufferMovePicture, AQuadRunFromTheMovedBufferGivesTheSamePicture) {
    using namespace fixed_function;
    const uint32_t target = bound_target(kW, kH).colour;
    set_vertex_format(kScreenFormat);
    set_render_state(102, 0);
    for (uint32_t index : {kColourOp, kAlphaOp}) set_stage_state(0, index, 2);  // select argument 1
    for (uint32_t index : {kColourArg1, kAlphaArg1}) set_stage_state(0, index, kArgDiffuse);
    // Stage 1 is switched off, so the picture is stage 0's result alone: the diffuse colour
    // unchanged.
    set_stage_state(1, kColourOp, kOpDisable);
    set_stage_state(1, kAlphaOp, kOpDisable);
    const uint32_t vb = vertex_buffer(4 * kStride);
    // Strip order: left top, left bottom, right top, right bottom. The two triangles cover x from
    // 5 to 27 and y from 3 to 19.
    const float corners[4][2] = {{5, 3}, {5, 19}, {27, 3}, {27, 19}};
    for (uint32_t v = 0; v < 4; v++) {
        const uint32_t p = cpu(vb) + kStride * v;
        wrf(p, corners[v][0]);
        wrf(p + 4, corners[v][1]);
        wrf(p + 8, 0.5f);
        wrf(p + 12, 1.0f);
        wr32(p + 16, 0xFF30C060);
        wrf(p + 20, 0.0f);
        wrf(p + 24, 0.0f);
    }
    const auto draw = [&] {
        GuestCall(0x00116C70).args({0, vb, kStride}).pops(12).run();
        GuestCall(0x00118440).args({kStrip, 0, 4}).pops(12).result(Result::Regs).run();
    };

    clear();
    draw();
    ASSERT_NO_FATAL_FAILURE(execute());
    const std::vector<uint32_t> direct = picture(target);
    // Index 32 * 10 + 16 = 336 is pixel (16, 10), well inside the quad; pixel (0, 0) lies outside
    // and must keep the clear colour.
    EXPECT_EQ(direct[kW * 10 + 16], 0xFF30C060u) << "the quad is drawn";
    EXPECT_EQ(direct[0], kClearColour);

    // Wipes the first quad and proves it gone. Otherwise the final comparison could pass on pixels
    // left over from the direct drawing.
    clear();
    ASSERT_NO_FATAL_FAILURE(execute());
    EXPECT_EQ(picture(target)[kW * 10 + 16], kClearColour);
    const uint32_t object =
        GuestCall(0x0011AF30).args({kGameSize, 0}).ra(kGameSite).pops(8).result(Result::Eax).run().eax;
    ASSERT_NE(object, 0u);
    // If the buffer had stayed in the window, the rest would still draw the quad but would prove
    // nothing about the memory above it.
    ASSERT_EQ(rd32(object + 4), xbox_ContiguousHigh(nullptr));
    // From here until the end call, the drawing commands go into the object instead of the ring.
    // The run below then sends the front end there.
    GuestCall(0x0011AFC0).args({object}).pops(4).result(Result::Eax).run();
    draw();
    ASSERT_EQ(GuestCall(0x0011B030).result(Result::Regs).run().eax, 0u);
    GuestCall(0x0011AD50).args({object, 0}).pops(8).result(Result::Eax).run();
    ASSERT_NO_FATAL_FAILURE(execute());
    EXPECT_TRUE(picture(target) == direct) << "the run from above the window draws what the ring drew";
}

// False is named Ring and true Sync in the test names.
INSTANTIATE_TEST_SUITE_P(Modes, PushBufferMovePicture, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test
