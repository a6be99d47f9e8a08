// End to end: the game's own device set-up through the real graphics
// library, with the front end walking every word from the first kick, then
// one frame as the loading screen runs it: the synchronising reset, the
// frame wait, the frame end, the clear to (0x20, 0x40, 0x60), the end of
// recording and the next frame end. The clear is only recorded into the
// frame push buffer; the next frame end runs that buffer between its two
// callbacks, the front end walks it and the software renderer clears the
// surface that was drawn when the clear was recorded. In synchronous and in
// ring mode.
//
// The kernel's timer thread takes its turns where the game thread waits (the
// frame cycle's sleeps, the library's wait for a vertical blank): a pass on
// the game thread with the clock moved one blank on delivers the blank
// through the library's interrupt and the game's blank callback, and the
// push-buffer callbacks the walk has queued, before the real sleep or wait
// runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "guest/d3d/frontend_walk.h"
#include "guest/render/frame_globals.h"
#include "kernel/upper_hooks.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kSleep = 0x000F8F31;
constexpr uint32_t kMarkerEnter = 0x000E6080, kMarker = 0x000E60B0, kMarkerLeave = 0x000E6AC0;
constexpr uint32_t kReset = 0x000E08D0, kFrameWait = 0x000E00E0, kFrameEnd = 0x000E01E0;
constexpr uint32_t kClear = 0x000E0370, kEndRecording = 0x000E0280, kDeviceSetUp = 0x000E06F0;
constexpr uint32_t kBlack = 0xFF000000u, kLoadingColour = 0xFF204060u;
constexpr uint32_t kRenderTarget = 0x21B4;  // the device's render-target surface

uint32_t load32(uint32_t address) { return __atomic_load_n(gptr<uint32_t>(address), __ATOMIC_ACQUIRE); }
uint8_t load8(uint32_t address) { return __atomic_load_n(gptr<uint8_t>(address), __ATOMIC_ACQUIRE); }

class FrameEndToEnd : public FrontEndWalk<D3DTest, 0x5E730000u> {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        g_upper_hook_calls = {};
        mk_setenv("MK_PB3MB", "1");  // the game's buffers stay in the window, given back below
        mk_env_reset_for_tests();
        use_vblank_clock();
        executor_on();
    }
    void TearDown() override {
        executor_off();
        timer_thread_reset_for_tests();
        for (uint32_t word : {render::colour_memory_1, render::colour_memory_0, render::depth_memory})
            if (rd32(word) != 0) release_contiguous(rd32(word));
        for (uint32_t word : {render::frame_push_buffer_0, render::frame_push_buffer_1})
            if (rd32(word) != 0 && rd32(rd32(word) + 4) != 0) release_contiguous(rd32(rd32(word) + 4));
        if (rd32(render::render_device) == kDevice) {
            created_ = true;  // the ring and notifier the creation made
            notifier_ = field(0x2C20);
            ring_block_ = start();
        }
        mk_setenv("MK_PB3MB", nullptr);
        mk_env_reset_for_tests();
        D3DTest::TearDown();
        g_upper_hook_calls = {};
    }

    // The game's device set-up, every kick of it the runtime's own with the
    // front end walking.
    void set_up_device() {
        for (uint32_t i = 0; i < 0x2C30; i += 4) wr32(kDevice + i, 0);
        wr32(d3d::kDevicePointer, 0);
        plant_creation_tables();
        ImagePlanter().u32(render::tile_last, 2).u32(render::depth_tile, render::kNoDepthTile);
        {
            FakeFn walk(0x0011A740, 0);
            walk.body([](const FakeCall& c) { creation_kick(c, true); });
            PollingBound bound("device set-up");
            GuestCall(kDeviceSetUp).pops(0).result(Result::None).run();
        }
        vavodo_test_override_set(0x0011A740, nullptr);  // later kicks are the runtime's again
        ASSERT_EQ(rd32(render::render_device), kDevice);
        ASSERT_NE(rd32(render::frame_push_buffer_0), 0u);
        ASSERT_NE(rd32(render::frame_push_buffer_1), 0u);
        ASSERT_EQ(gpu(d3d::kVblankCallback), render::kVblankCallback);
    }

    // Everything kicked so far executed by the front end.
    static void walked() { ASSERT_TRUE(gpu_test::drained()); }

    // The CPU address of a colour surface's memory, and one of its pixels.
    static uint32_t memory_of(uint32_t surface) { return rd32(surface + 4) | 0x80000000u; }
    static uint32_t pixel(uint32_t memory, uint32_t x, uint32_t y) {
        return rd32(memory + 4 * render::kSurfaceWidth * y + 4 * x);
    }
    // Whether the corners and the centre of the surface at `memory` hold `colour`.
    static ::testing::AssertionResult filled(uint32_t memory, uint32_t colour) {
        const uint32_t w = render::kSurfaceWidth, h = render::kSurfaceHeight;
        for (auto at : {std::pair<uint32_t, uint32_t>{0, 0}, {w - 1, 0}, {w / 2, h / 2}, {0, h - 1}, {w - 1, h - 1}}) {
            const uint32_t p = pixel(memory, at.first, at.second);
            if (p != colour) {
                char text[64];
                snprintf(text, sizeof text, "pixel %u, %u holds %08X, not %08X", at.first, at.second, p, colour);
                return ::testing::AssertionFailure() << text;
            }
        }
        return ::testing::AssertionSuccess();
    }

    static bool executed(uint32_t method, uint32_t value) {
        for (const gpu_test::Call& c : gpu_test::executed())
            if (std::get<1>(c) == method && std::get<2>(c) == value) return true;
        return false;
    }
};

TEST_P(FrameEndToEnd, TheLoadingScreensFrameRunsItsRecordedClearOnTheDrawnSurface) {
    ASSERT_NO_FATAL_FAILURE(set_up_device());
    FakeFn enter(kMarkerEnter, 0), leave(kMarkerLeave, 0), marker(kMarker, 0);
    marker.args(1);
    FakeFn sleep(kSleep, 4);
    sleep.body([](const FakeCall& c) {
        one_vblank();
        vavodo_push32(c.arg(0));
        vavodo_push32(c.ra);
        sub_000F8F31();
    });
    // The library's wait for the next blank (the first swap waits for one).
    SlotFake wait(d3d::kSlotWaitSingleObject, 20);
    wait.body([&wait](const FakeCall& c) {
        one_vblank();
        wait.pass_on(c);
    });
    // The two colour surfaces' memory (the swaps move it between the headers).
    const uint32_t surfaces[2] = {rd32(render::colour_memory_0), rd32(render::colour_memory_1)};

    // The reset: its callback (context 2) walked and delivered releases its
    // wait; both colour surfaces cleared black.
    {
        PollingBound bound("the reset");
        GuestCall(kReset).pops(0).result(Result::None).run();
    }
    EXPECT_EQ(load32(render::pb_callback_context), 2u);
    const std::vector<FakeCall> reset_sleeps = sleep.recorded();
    ASSERT_GE(reset_sleeps.size(), 1u) << "the callback comes only with the timer thread's pass";
    for (const FakeCall& c : reset_sleeps) EXPECT_EQ(c.ra, 0x000E08F7u);
    EXPECT_EQ(rd32(render::BufferIndex), 0u);
    EXPECT_EQ(rd8(render::pb_run_skip), 1u);
    ASSERT_NO_FATAL_FAILURE(walked());
    for (uint32_t memory : surfaces) EXPECT_TRUE(filled(memory, kBlack));

    // The frame wait: no frame in flight, no blank since the last wait (as a
    // wait leaves the count): one sleep, released by the blank its pass
    // delivers through the game's callback.
    wr32(render::vblank_count, 0);
    ASSERT_EQ(load8(render::gpu_frame_busy), 0u);
    {
        PollingBound bound("the frame wait");
        GuestCall(kFrameWait).pops(0).result(Result::None).run();
    }
    const std::vector<FakeCall> sleeps = sleep.recorded();
    ASSERT_EQ(sleeps.size(), reset_sleeps.size() + 1);
    EXPECT_EQ(sleeps.back().ra, 0x000E0177u);
    EXPECT_EQ(load32(render::vblank_count), 0u);
    EXPECT_EQ(rd8(render::frame_waited), 1u);

    // The frame end after the reset runs nothing and begins recording; the
    // clear and the end of recording fill the buffer.
    {
        PollingBound bound("the first frame end");
        GuestCall(kFrameEnd).pops(0).result(Result::Eax).run();
    }
    EXPECT_EQ(rd8(render::pb_run_skip), 0u);
    const uint32_t recorded_into = rd32(render::pb_index);
    const uint32_t drawn = memory_of(render::drawn_surface_for(rd32(render::BufferIndex)));
    const uint32_t other = drawn == surfaces[0] ? surfaces[1] : surfaces[0];
    ASSERT_TRUE(drawn == surfaces[0] || drawn == surfaces[1]);
    EXPECT_NE(memory_of(field(kRenderTarget)), drawn) << "recorded a frame behind: the target is the other surface";
    GuestCall(kClear).args({0x20, 0x40, 0x60}).pops(0).result(Result::None).run();
    const uint32_t size = GuestCall(kEndRecording).pops(0).result(Result::Eax).run().eax;
    EXPECT_GT(size, 0u);
    EXPECT_EQ(rd32(render::pb_index), recorded_into);
    ASSERT_NO_FATAL_FAILURE(walked());
    EXPECT_FALSE(executed(0x1D90, kLoadingColour)) << "recorded, not run";
    EXPECT_TRUE(filled(drawn, kBlack));

    // The next frame end runs the recorded buffer between its callbacks.
    {
        PollingBound bound("the next frame end");
        GuestCall(kFrameEnd).pops(0).result(Result::Eax).run();
    }
    ASSERT_NO_FATAL_FAILURE(walked());
    EXPECT_EQ(memory_of(field(kRenderTarget)), drawn) << "the swap before the run made it the target";
    EXPECT_TRUE(executed(0x1D90, kLoadingColour));
    EXPECT_TRUE(executed(0x1D94, 0xF3));
    EXPECT_TRUE(filled(drawn, kLoadingColour));
    EXPECT_TRUE(filled(other, kBlack)) << "only the drawn surface is cleared";
    // The timer thread's next pass delivers the run's callbacks: the frame
    // is finished.
    kernel_timer_tick();
    EXPECT_EQ(load32(render::pb_callback_context), 1u);
    EXPECT_EQ(load8(render::gpu_frame_busy), 0u);
    EXPECT_EQ(rd32(render::pb_index), 1 - recorded_into);
}

INSTANTIATE_TEST_SUITE_P(WalkModes, FrameEndToEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test
