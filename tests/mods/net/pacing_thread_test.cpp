// The three pacing hooks at once on their own threads: the overlay's thread
// switching the frame-rate mode, the kernel's running timer thread calling
// the callback hook after the game's push-buffer callbacks (the hold
// writing the render stage back), and the game thread sleeping in its
// frame wait through the delay hook. Every wait still ends; under the thread
// sanitizer the words they share cross cleanly.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gpu/nv2a_mirrors.h"
#include "pacing_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace pacing;

class PacingThreads : public PacedFrameTest {
protected:
    void SetUp() override {
        PacedFrameTest::SetUp();
        // The timer thread takes the game's callbacks from the graphics queue.
        if (!xbox_pb_take_callback_hook) {
            xbox_pb_take_callback_hook = xbox_PbTakeCallback;
            connected_ = true;
        }
    }
    void TearDown() override {
        timer_.reset();
        if (connected_) xbox_pb_take_callback_hook = nullptr;
        uint32_t fn, ctx;
        while (xbox_PbTakeCallback(&fn, &ctx)) {
        }
        PacedFrameTest::TearDown();
    }
    bool connected_ = false;
};

TEST_F(PacingThreads, OverlayTimerAndGameThreadAtOnce) {
    start_pacing(nullptr);
    ASSERT_EQ(vavodo_hook_get(xbox_pb_callback_hook), &mk_pb_callback_hook);
    // Each sleep queues a callback of the game's routine (2 starts the hold,
    // 3 is held back to 2) and lasts one blank of the test clock.
    std::atomic<uint32_t> queued{0};
    sleeps([&queued] {
        const uint32_t n = queued.load();
        if (pb_cb_queue(kGameCallback, n % 4 == 0 ? 2 : 3)) queued.store(n + 1);
        s_vblank_us.fetch_add(kBlankUs);
        ms() += 20;
    });
    timer_running();
    std::atomic<bool> done{false};
    std::atomic<int> choices{0};
    LogLines log;
    std::thread overlay([&] {
        for (int k = 0; !done.load(); k++) {
            mk_fps_set(k % 13);
            choices.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    {
        PollingBound bound("the frame waits while the mode changes", 60);
        for (int frame = 0; frame < 40; frame++) GuestCall(0x000E00E0).pops(0).result(Result::None).run();
    }
    done.store(true);
    overlay.join();
    for (int ms_left = 5000; ms_left > 0 && xbox_PbCallbacksPending(); ms_left--)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    timer_.reset();
    log.text();
    EXPECT_GT(choices.load(), 0);
    EXPECT_GT(queued.load(), 0u);
    EXPECT_EQ(mk_cb_n, queued.load()) << "every queued callback reached the hook";
    EXPECT_EQ(rd32(kStage), 2u) << "held, or the hold's own stage";
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
