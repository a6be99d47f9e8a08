// The loading thread on the real system library and kernel: started by the
// loading screen's start-up, woken by its event (set here in place of the
// vertical blank), skipping frames while the game thread holds GameLock, and
// the stop's handshake with the fade moved on the loading thread. The game's
// threads never end, so the test runs in a child process that exits when it
// is done.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "call_order.h"
#include "guest/xapi/xapi_calls.h"
#include "kernel/guest_priority.h"
#include "platform/hostsync.h"
#include "runtime/address_space.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/crt_fakes.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/import_slots.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kBlock = 0x6B2000, kFadeA = kBlock + 4, kEvent = 0x6B1DF0, kThread = 0x6B1D68;
const uint32_t kGameLock = 0x4BB400;
const uint32_t kSlotLeave = 0x0016FFA0, kSlotEnter = 0x0016FFA4, kSlotInitialise = 0x0016FFA8,
               kSlotTryEnter = 0x0016FFAC;
// Start routines of the game thread (run inline by the kernel, as the first
// thread is) and of the thread that stands in for the vertical blank.
const uint32_t kGameThread = 0x00011A00, kTicker = 0x00011B00;

// A kernel service through its import slot, as guest code calls it.
uint32_t kernel_call(uint32_t slot, std::initializer_list<uint32_t> args) {
    return vavodo_kernel_call(slot, 0x00012345, args);
}

void set_event() {
    GuestCall(0x000F8D39).args({rd32(kEvent)}).pops(4).result(Result::Eax).run();
}

// Waits (bounded) until `done` holds; false when it never did.
template <class F>
bool eventually(F done) {
    for (int i = 0; i < 20000; i++) {
        if (done()) return true;
        hs_sleep(1, false);
    }
    return done();
}

std::atomic<bool> s_ticking;
// The stop's last frame: from its fade step that ends the fade-out to its
// frame end, which holds a while; the idle priority asked for.
std::atomic<bool> s_hold_frame_end, s_in_frame, s_idle_asked, s_held;

class LoadingThread : public GuestCodeTest {
protected:
    // The system library over the real kernel, as the game's entry point
    // leaves it, with the game's try-enter slot bound too, and GameLock set
    // up as the debug console does.
    void SetUp() override {
        GuestCodeTest::SetUp();
        imports_ = std::make_unique<BoundImports>(
            ImportSlotTable::system_library().add(kSlotTryEnter, "RtlTryEnterCriticalSection"));
        wr32(0x008D69B8, static_cast<uint32_t>(-static_cast<int32_t>(g_tls_total / 4)));
        wr32(0x008D91E0, g_tls_total);
        wr32(0x001D80C0, 0x001D80C0);
        wr32(0x001D80C4, 0x001D80C0);
        kernel_call(kSlotInitialise, {0x001D80A4});
        frames_ = std::make_unique<CrtFrameFakes>();
        kernel_call(kSlotInitialise, {kGameLock});
    }
    void TearDown() override {
        frames_.reset();
        imports_.reset();
        GuestCodeTest::TearDown();
    }

    std::unique_ptr<BoundImports> imports_;
    std::unique_ptr<CrtFrameFakes> frames_;
};

// Everything the loading thread's frame and the start-up reach besides the
// system library: the render code, the fades (fade A's fade-out finishes at
// its next step), the console, the content and the view.
struct FrameFakes {
    FrameFakes() {
        step = &order.fake(0x0003EC40, 4, 0, [](const FakeCall& c) {
            uint32_t expected = 3;
            // The frame that ends the fade-out is the one the stop must see
            // end: marked before the fade-out's end shows.
            if (s_hold_frame_end && __atomic_load_n(gptr<uint32_t>(c.ecx), __ATOMIC_ACQUIRE) == expected)
                s_in_frame = true;
            __atomic_compare_exchange_n(gptr<uint32_t>(c.ecx), &expected, 0, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_ACQUIRE);
        });
        for (uint32_t a : {0x0003ECD0u, 0x000E00E0u, 0x000E01E0u, 0x000E41E0u, 0x000E45C0u, 0x000E08D0u,
                           0x0004F310u})
            order.fake(a, 0);
        frame_end = &order.fake(0x000E0280, 0, 0, [](const FakeCall&) {
            if (!s_in_frame) return;
            // Held as in the present's wait on the graphics processor, which
            // lets the processor go: a stop that does not wait goes on to the
            // idle priority meanwhile; one that waits lets the frame end.
            // A second of real time, far below the stop's own bound for a
            // frame (whatever a loaded machine makes of each short sleep).
            gp_blocking waiting_for_the_gpu;
            s_held = true;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (!s_idle_asked && std::chrono::steady_clock::now() < until) hs_sleep(1, false);
            s_hold_frame_end = false;
            s_in_frame = false;
        });
        order.fake(0x000E0370, 0).args(4);
        order.fake(0x000E3DB0, 0).args(1);
        order.fake(0x000E0460, 0).args(1);
        order.fake(0x000E7260, 0).args(2);
        order.fake(0x000E72C0, 0).args(2);
        order.fake(0x0004F110, 4);
        order.fake(0x0004E890, 16);
        order.fake(0x0004E7C0, 12);
        // Passes counted at the event's reset (an automatic-reset event: the
        // wait takes the signal either way).
        resets = &order.fake(0x000F8D59, 4);
        // The priorities, set through the real library and kernel.
        priority = &order.fake(0x000F9D59, 8, 0, [this](const FakeCall& c) {
            if (s_in_frame) priority_while_drawing = true;
            if (s_hold_frame_end && c.arg(1) == static_cast<uint32_t>(-15)) s_idle_asked = true;
            const uint32_t esp = g_esp;
            sub_000F9D59();
            priority_result = g_eax;
            g_esp = esp;
        });
    }
    CallOrder order;
    FakeFn *step, *frame_end, *resets, *priority;
    std::atomic<uint32_t> priority_result{0};
    std::atomic<bool> priority_while_drawing{false};
};

TEST_F(LoadingThread, FramesOnTheEventUnderGameLockAndTheStopHandshake) {
    // The child is started afresh rather than forked: the parent may hold a
    // thread of its own by then, and a forked child of a threaded parent may
    // not start the threads this test needs (the thread sanitizer stops it).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            mk_dbg_tee = std::tmpfile();
            FrameFakes fakes;
            FakeFn game(kGameThread, 4);
            // Every fake is in place before a thread runs: the overrides'
            // table is not changed under running threads.
            FakeFn ticker(kTicker, 4);
            ticker.body([](const FakeCall&) {
                while (s_ticking.load()) {
                    vavodo_call_args(sub_000F8D39, 0x00011B01, {rd32(kEvent)});
                    hs_sleep(1, false);
                }
            });
            GuestCall(0x000F9F56).args({0, 0, kGameThread, 0, 0, 0}).pops(24).result(Result::Eax).run();

            GuestCall(0x000E7B10).pops(0).result(Result::None).run();
            const uint32_t thread = rd32(kThread);
            EXPECT_NE(thread, 0u);
            EXPECT_NE(rd32(kEvent), 0u);
            // Its first pass (mode 0) draws nothing and parks on the event.
            EXPECT_TRUE(eventually([&] { return fakes.resets->count() == 1; }));
            GuestCall(0x000E73A0).args({1}).pops(0).result(Result::Al).run();  // the console path
            GuestCall(0x000E7340).args({1}).pops(0).result(Result::Al).run();

            set_event();
            EXPECT_TRUE(eventually([&] { return fakes.frame_end->count() == 1; })) << "a frame on the signal";
            EXPECT_TRUE(eventually([&] { return fakes.resets->count() == 2; }));

            // The game thread holds GameLock: the pass draws nothing and the
            // fades stay.
            kernel_call(kSlotEnter, {kGameLock});
            const size_t steps = fakes.step->count();
            set_event();
            EXPECT_TRUE(eventually([&] { return fakes.resets->count() == 3; }));
            EXPECT_EQ(fakes.frame_end->count(), 1u);
            EXPECT_EQ(fakes.step->count(), steps);
            kernel_call(kSlotLeave, {kGameLock});
            set_event();
            EXPECT_TRUE(eventually([&] { return fakes.frame_end->count() == 2; })) << "a frame after the leave";

            // The stop: a thread signals the event in place of the vertical
            // blank while the game thread waits for the fade-out, and then
            // for the frame whose first step ended it.
            s_hold_frame_end = true;
            s_ticking = true;
            GuestCall(0x000F9F56).args({0, 0, kTicker, 0, 0, 0}).pops(24).result(Result::Eax).run();
            const uint8_t stopped = static_cast<uint8_t>(GuestCall(0x000E7940).pops(0).result(Result::Al).run().eax);
            s_ticking = false;
            (void)stopped;
            EXPECT_EQ(__atomic_load_n(gptr<uint32_t>(kFadeA), __ATOMIC_ACQUIRE), 0u);
            EXPECT_EQ(rd8(kBlock + 0x720), 0);
            const std::vector<FakeCall> priorities = fakes.priority->recorded();
            ASSERT_FALSE(priorities.empty());
            EXPECT_EQ(priorities.back().args, (std::vector<uint32_t>{thread, static_cast<uint32_t>(-15)}));
            EXPECT_EQ(fakes.priority_result.load(), 1u);
            EXPECT_TRUE(s_held.load()) << "the fade-out's frame was not held";
            EXPECT_FALSE(fakes.priority_while_drawing.load()) << "the stop went on while the loading thread drew";

            std::string log;
            std::fflush(mk_dbg_tee);
            std::rewind(mk_dbg_tee);
            for (int ch; (ch = std::fgetc(mk_dbg_tee)) != EOF;) log += static_cast<char>(ch);
            EXPECT_EQ(log.find("fade-out did not finish"), std::string::npos) << log;
            std::fprintf(stderr, "loading thread: %s\n", HasFailure() ? "failed" : "ok");
            std::fflush(stderr);
            // The loading thread never ends: leave without running the
            // process's destructors under it.
            std::_Exit(HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0),
        testing::AllOf(testing::HasSubstr("loading thread: ok"), testing::Not(testing::HasSubstr("ThreadSanitizer"))));
}

}  // namespace
