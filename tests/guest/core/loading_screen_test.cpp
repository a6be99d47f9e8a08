// The loading screen's control: start, stop with its bounded fade-out wait,
// the console and callback words, one frame in each mode (with GameLock
// taken through the kernel import slots, faked here), and the start-up's
// calls and values.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <bit>
#include <string>
#include <vector>

#include "call_order.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kBlock = 0x6B2000, kMode = kBlock, kFadeA = kBlock + 4, kFadeB = kBlock + 0x14,
               kCallback = kBlock + 0x24, kView = kBlock + 0x30, kActive = kBlock + 0x720, kNotice = kBlock + 0x721,
               kConsole = kBlock + 0x722;
const uint32_t kThread = 0x6B1D68, kEvent = 0x6B1DF0;
// Fake code addresses the kernel import slots and the callback hold.
const uint32_t kTryEnterCode = 0x0016FF10, kLeaveCode = 0x0016FF20, kCallbackCode = 0x0016FF30;
const uint32_t kSlotLeave = 0x16FFA0, kSlotTryEnter = 0x16FFAC;

// Callees by guest address.
const uint32_t kSignal = 0x000E0460, kPriority = 0x000F9D59, kSleep = 0x000F8F31, kOverlayReset = 0x000E45C0,
               kRestorePass = 0x000E08D0, kFadeStep = 0x0003EC40, kFadeDraw = 0x0003ECD0, kFrameSetUp = 0x000E00E0,
               kPresent = 0x000E01E0, kClearColour = 0x000E0370, kConsoleCount = 0x000E3DB0,
               kConsoleDraw = 0x000E41E0, kContent = 0x000E7410, kNoticeDraw = 0x000E79A0, kFrameEnd = 0x000E0280;

float f32_at(uint32_t address) {
    return std::bit_cast<float>(rd32(address));
}

class LoadingScreen : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().u32(kSlotLeave, kLeaveCode).u32(kSlotTryEnter, kTryEnterCode).u32(kThread, 0x0000ABC4);
    }
    void TearDown() override {
        mk_clock_override_for_tests(nullptr);
        GuestCodeTest::TearDown();
    }

    uint8_t start(uint32_t mode) {
        return static_cast<uint8_t>(
            GuestCall(0x000E7340).args({mode}).pops(0).result(Result::Al).run().eax);
    }
    uint8_t stop() { return static_cast<uint8_t>(GuestCall(0x000E7940).pops(0).result(Result::Al).run().eax); }
};

TEST_F(LoadingScreen, StartingTwiceChangesOnlyTheMode) {
    CallOrder order;
    FakeFn& signal = order.fake(kSignal, 0).args(1);
    FakeFn& priority = order.fake(kPriority, 8);
    ImagePlanter().u8(kNotice, 1).f32(kFadeB + 4, 0.25f);
    EXPECT_EQ(start(1), 1);
    EXPECT_EQ(order.addresses(), (std::vector<uint32_t>{kSignal, kPriority}));
    EXPECT_EQ(signal.calls.at(0).arg(0), 1u);
    EXPECT_EQ(priority.calls.at(0).args, (std::vector<uint32_t>{0x0000ABC4, 1}));
    EXPECT_EQ(rd32(kMode), 1u);
    EXPECT_EQ(rd32(kFadeA), 1u);
    EXPECT_EQ(rd32(kFadeB), 2u);
    EXPECT_EQ(f32_at(kFadeB + 4), 1.0f);
    EXPECT_EQ(rd8(kActive), 1);
    EXPECT_EQ(rd8(kNotice), 0);

    // Running: the second start stores its mode and nothing else.
    wr32(kFadeA, 7);
    wr32(kFadeB, 8);
    wr8(kNotice, 1);
    order.clear();
    EXPECT_EQ(start(2), 1);
    EXPECT_TRUE(order.addresses().empty());
    EXPECT_EQ(rd32(kMode), 2u);
    EXPECT_EQ(rd32(kFadeA), 7u);
    EXPECT_EQ(rd32(kFadeB), 8u);
    EXPECT_EQ(rd8(kNotice), 1);
}

TEST_F(LoadingScreen, StoppingWhenNotActiveTouchesNothing) {
    CallOrder order;
    for (uint32_t a : {kSignal, kPriority, kSleep, kOverlayReset, kRestorePass}) order.fake(a, a == kPriority ? 8 : a == kSleep ? 4 : 0);
    for (uint32_t i = 0; i < 0x723; i++) wr8(kBlock + i, static_cast<uint8_t>(i * 7 + 1));
    wr8(kActive, 0);
    std::vector<uint8_t> before(0x723);
    vavodo_copy_out(before.data(), kBlock, 0x723);
    EXPECT_EQ(stop(), 0);
    std::vector<uint8_t> after(0x723);
    vavodo_copy_out(after.data(), kBlock, 0x723);
    EXPECT_EQ(before, after);
    EXPECT_TRUE(order.addresses().empty());
}

TEST_F(LoadingScreen, SmallWordsAndFadeB) {
    GuestCallResult r = GuestCall(0x000E73A0).args({0x1234567F}).pops(0).result(Result::Al).run();
    EXPECT_EQ(r.eax & 0xFF, 0x7Fu);
    EXPECT_EQ(rd8(kConsole), 0x7F);
    EXPECT_EQ(GuestCall(0x000E7400).pops(0).result(Result::Al).run().eax & 0xFF, 0x7Fu);
    EXPECT_EQ(GuestCall(0x000E73F0).args({0x00123450}).pops(0).result(Result::Eax).run().eax, 0x00123450u);
    EXPECT_EQ(rd32(kCallback), 0x00123450u);
    GuestCall(0x000E73B0).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(kFadeB), 3u);
}

// One frame in each mode and path: the callees in order, the fades' records
// and their 1/60 s step.
TEST_F(LoadingScreen, OneFrameInEachMode) {
    struct Case {
        const char* name;
        uint32_t mode, callback;
        uint8_t console, notice;
        uint32_t entered;  // what the try-enter answers
        std::vector<uint32_t> order;
        uint8_t active = 1;
    };
    const std::vector<uint32_t> head = {kTryEnterCode, kFadeStep, kFadeStep, kFrameSetUp, kPresent, kClearColour};
    auto with = [&head](std::vector<uint32_t> tail) {
        std::vector<uint32_t> all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    const Case cases[] = {
        {"mode 1", 1, kCallbackCode, 0, 0, 1, with({kContent, kFadeDraw, kFadeDraw, kFrameEnd, kLeaveCode})},
        {"mode 2 with callback", 2, kCallbackCode, 0, 0, 1,
         with({kContent, kFadeDraw, kCallbackCode, kFadeDraw, kFrameEnd, kLeaveCode})},
        {"mode 2 without callback", 2, 0, 0, 0, 1, with({kContent, kFadeDraw, kFadeDraw, kFrameEnd, kLeaveCode})},
        {"console", 2, kCallbackCode, 1, 0, 1,
         with({kConsoleCount, kConsoleDraw, kOverlayReset, kFadeDraw, kFrameEnd, kLeaveCode})},
        {"notice", 1, 0, 0, 1, 1, with({kContent, kFadeDraw, kFadeDraw, kNoticeDraw, kFrameEnd, kLeaveCode})},
        {"console and notice", 1, 0, 1, 1, 1,
         with({kConsoleCount, kConsoleDraw, kOverlayReset, kFadeDraw, kNoticeDraw, kFrameEnd, kLeaveCode})},
        {"mode 3", 3, kCallbackCode, 0, 0, 1, {}},
        {"mode 0", 0, kCallbackCode, 1, 1, 1, {}},
        {"GameLock held", 1, kCallbackCode, 0, 0, 0, {kTryEnterCode}},
        // A wake-up after the stop.
        {"stopped", 1, kCallbackCode, 0, 0, 1, {kTryEnterCode, kLeaveCode}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallOrder order;
        FakeFn& enter = order.fake(kTryEnterCode, 4, kTryEnterCode);
        enter.returns_eax(c.entered);
        FakeFn& leave = order.fake(kLeaveCode, 4, kLeaveCode);
        FakeFn& step = order.fake(kFadeStep, 4);
        FakeFn& clear = order.fake(kClearColour, 0).args(4);
        FakeFn& count = order.fake(kConsoleCount, 0).args(1);
        for (uint32_t a : {kFadeDraw, kFrameSetUp, kPresent, kConsoleDraw, kOverlayReset, kContent, kNoticeDraw,
                           kFrameEnd, kCallbackCode})
            order.fake(a, 0);
        ImagePlanter()
            .u32(kMode, c.mode)
            .u32(kCallback, c.callback)
            .u8(kConsole, c.console)
            .u8(kNotice, c.notice)
            .u8(kActive, c.active);
        GuestCall(0x000E7A10).ecx(kBlock).pops(0).result(Result::None).run();
        EXPECT_EQ(order.addresses(), c.order);
        if (!c.active) { EXPECT_EQ(leave.calls.at(0).ra, 0x000E7A20u); }
        if (c.order.size() < 3) continue;
        for (const FakeCall& call : enter.calls) EXPECT_EQ(call.arg(0), 0x4BB400u);
        ASSERT_EQ(leave.calls.size(), 1u);
        EXPECT_EQ(leave.calls[0].arg(0), 0x4BB400u);
        ASSERT_EQ(step.calls.size(), 2u);
        EXPECT_EQ(step.calls[0].ecx, kFadeA);
        EXPECT_EQ(step.calls[1].ecx, kFadeB);
        for (const FakeCall& call : step.calls) EXPECT_EQ(call.arg(0), 0x3C888889u);
        EXPECT_EQ(clear.calls.at(0).args, (std::vector<uint32_t>{0, 0, 0, 0}));
        if (!count.calls.empty()) {
            EXPECT_EQ(count.calls[0].arg(0), 0u);
        }
        // The fades' draws: B over the picture, then A over everything.
        std::vector<uint32_t> draws;
        for (const CallOrder::Entry& e : order.entries())
            if (e.address == kFadeDraw || e.address == kContent) draws.push_back(e.ecx);
        if (c.console) EXPECT_EQ(draws, (std::vector<uint32_t>{kFadeA}));
        else EXPECT_EQ(draws, (std::vector<uint32_t>{kBlock, kFadeB, kFadeA}));
    }
}

// The start-up: the control block, the event and the thread, the content
// from the planted section names, and the model's view.
TEST_F(LoadingScreen, StartUpCallsAndValues) {
    struct Load {
        uint32_t target, name;
        const char* text;
    };
    const Load loads[] = {{0x6B1D50, 0x17C700, "lsbank"},
                          {0x6B1D70, 0x17C6F8, "lsmodel"},
                          {0x6B1F78, 0x17C6EC, "lsshadow"},
                          {0x6B1DF8, 0x17C6E4, "lspict"}};
    for (const Load& l : loads) ImagePlanter().cstr(l.name, l.text);
    ImagePlanter().f32(0x17C6D8, 1.375f).cstr(0x17C708, "lsevent").u32(0x4B8328, 0x008D2428);
    for (uint32_t i = 0; i < 0x723; i++) wr8(kBlock + i, 0x5A);

    CallOrder order;
    FakeFn& event = order.fake(0x000F8CD8, 16).returns_eax(0x0000E1E4);
    FakeFn& thread = order.fake(0x000F9F56, 24).returns_eax(0x0000B0B4);
    FakeFn& priority = order.fake(kPriority, 8, 0, [](const FakeCall&) {
        EXPECT_EQ(rd32(kThread), 0x0000B0B4u) << "stored before the priority is set";
    });
    std::vector<std::string> names;
    auto note_name = [&names](const FakeCall& c) {
        std::string s;
        for (uint32_t p = c.arg(1); rd8(p); p++) s += static_cast<char>(rd8(p));
        names.push_back(s);
    };
    FakeFn& bank = order.fake(0x000E7260, 0, 0, [&](const FakeCall& c) {
        EXPECT_EQ(rd8(kConsole), 1) << "the console byte is set before the loads";
        note_name(c);
    });
    bank.args(2);
    FakeFn& resource = order.fake(0x000E72C0, 0, 0, note_name);
    resource.args(2);
    FakeFn& view_setup = order.fake(0x0004F110, 4);
    FakeFn& perspective = order.fake(0x0004E890, 16);
    FakeFn& place = order.fake(0x0004E7C0, 12);
    FakeFn& members = order.fake(0x0004F310, 0);

    GuestCall(0x000E7B10).pops(0).result(Result::None).run();

    EXPECT_EQ(order.addresses(), (std::vector<uint32_t>{0x000F8CD8, 0x000F9F56, kPriority, 0x000E7260, 0x000E72C0,
                                                         0x000E72C0, 0x000E72C0, 0x0004F110, 0x0004E890, 0x0004E7C0,
                                                         0x0004F310}));
    EXPECT_EQ(event.calls.at(0).args, (std::vector<uint32_t>{0, 0, 0, 0x17C708}));
    EXPECT_EQ(rd32(kEvent), 0x0000E1E4u);
    EXPECT_EQ(thread.calls.at(0).args, (std::vector<uint32_t>{0, 0, 0x000E7AE0, 0, 0, 0}));
    EXPECT_EQ(rd32(kThread), 0x0000B0B4u);
    EXPECT_EQ(priority.calls.at(0).args, (std::vector<uint32_t>{0x0000B0B4, static_cast<uint32_t>(-15)}));
    EXPECT_EQ(rd8(kConsole), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"lsbank", "lsmodel", "lsshadow", "lspict"}));
    for (size_t i = 0; i < 4; i++) {
        const FakeCall& c = i == 0 ? bank.calls.at(0) : resource.calls.at(i - 1);
        EXPECT_EQ(c.arg(0), loads[i].target);
        EXPECT_EQ(c.arg(1), loads[i].name);
    }
    EXPECT_EQ(rd32(0x6B1FF8), 0x6B1DF8u);
    for (const FakeFn* f : {&view_setup, &perspective, &place, &members}) EXPECT_EQ(f->calls.at(0).ecx, kView);
    EXPECT_EQ(view_setup.calls[0].arg(0), 0x008D2428u);
    EXPECT_EQ(perspective.calls[0].args, (std::vector<uint32_t>{0x3F490FD8, 0x3FAAAAAB, std::bit_cast<uint32_t>(2.0f),
                                                                 std::bit_cast<uint32_t>(300.0f)}));
    EXPECT_EQ(place.calls[0].args, (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(members.calls[0].ra, 0x00012345u) << "the last call returns to the start-up's caller";

    EXPECT_EQ(rd32(kMode), 0u);
    for (uint32_t fade : {kFadeA, kFadeB}) {
        EXPECT_EQ(rd32(fade), 0u);
        EXPECT_EQ(f32_at(fade + 4), 0.0f);
        EXPECT_EQ(f32_at(fade + 8), 1.375f);
    }
    EXPECT_EQ(rd8(kActive), 0);
    EXPECT_EQ(rd8(kNotice), 0);
}

std::atomic<int> s_clock_calls;

// The stop once the fade-out has finished (state 0 or 2, set on the second
// look at the clock in place of the loading thread): the screen goes idle,
// the thread parks, and the render code's restoring pass returns to the
// stop's caller.
TEST_F(LoadingScreen, StopAfterTheFadeOut) {
    for (uint32_t finished : {0u, 2u}) {
        SCOPED_TRACE(finished);
        CallOrder order;
        FakeFn& signal = order.fake(kSignal, 0).args(1);
        FakeFn& priority = order.fake(kPriority, 8);
        FakeFn& sleep = order.fake(kSleep, 4);
        order.fake(kOverlayReset, 0);
        FakeFn& restore = order.fake(kRestorePass, 0, 0, [](const FakeCall&) {
            EXPECT_EQ(rd8(kActive), 0);
            EXPECT_EQ(rd8(kNotice), 0);
        });
        s_clock_calls = 0;
        mk_clock_override_for_tests([]() -> uint64_t {
            const int n = ++s_clock_calls;
            if (n == 2) wr32(kFadeA, rd32(0x6B2FF0));
            return 1000;
        });
        ImagePlanter().u32(kMode, 1).u8(kActive, 1).u8(kNotice, 1).u32(kFadeA, 1).u32(0x6B2FF0, finished);
        testing::internal::CaptureStderr();
        stop();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("fade-out did not finish"), std::string::npos) << log;
        EXPECT_GE(s_clock_calls.load(), 2);
        EXPECT_EQ(order.addresses(), (std::vector<uint32_t>{kSignal, kPriority, kSleep, kOverlayReset, kRestorePass}));
        EXPECT_EQ(signal.calls.at(0).arg(0), 0u);
        EXPECT_EQ(priority.calls.at(0).args, (std::vector<uint32_t>{0x0000ABC4, static_cast<uint32_t>(-15)}));
        EXPECT_EQ(sleep.calls.at(0).arg(0), 0u);
        EXPECT_EQ(restore.calls.at(0).ra, 0x00012345u) << "the restoring pass ends the stop";
        EXPECT_EQ(rd32(kFadeA), finished);
    }
}

// The wait only runs while the loading thread would move the fade (modes 1
// and 2); started in another mode the stop goes on at once.
TEST_F(LoadingScreen, NoWaitOutsideTheDrawingModes) {
    for (uint32_t mode : {0u, 3u, 0x80000001u}) {
        SCOPED_TRACE(mode);
        CallOrder order;
        order.fake(kSignal, 0).args(1);
        order.fake(kPriority, 8);
        order.fake(kSleep, 4);
        order.fake(kOverlayReset, 0);
        order.fake(kRestorePass, 0);
        ImagePlanter().u32(kMode, mode).u8(kActive, 1).u32(kFadeA, 1);
        stop();
        EXPECT_EQ(rd32(kFadeA), 3u) << "the fade-out was asked for";
        EXPECT_EQ(rd8(kActive), 0);
        wr32(kFadeA, 3);
        GuestCall(0x000E73C0).ecx(kBlock).pops(0).result(Result::None).run();
    }
}

// The test clock of the stop's waits, and its readings.
uint64_t s_clock_ms;
uint32_t s_frames;
// A wait that never ends fails here, within this case, rather than holding
// the test entry until ctest's limit: no wait of these cases reads the clock
// 1000 times.
void fail_a_wait_past_its_bound() {
    if (s_frames < 1000) return;
    fprintf(stderr, "the wait went on past %llu ms of the test clock\n", static_cast<unsigned long long>(s_clock_ms));
    std::_Exit(2);
}
// Without a loading thread moving the fade, the wait gives up after five
// seconds of host time and says so once per process (a child process, so the
// report is this test's own).
uint64_t stepping_clock() {
    s_frames++;
    fail_a_wait_past_its_bound();
    return s_clock_ms += 700;
}

TEST_F(LoadingScreen, BoundedStopWithoutVerticalBlanks) {
    EXPECT_EXIT(
        {
            CallOrder order;
            order.fake(kSignal, 0).args(1);
            order.fake(kPriority, 8);
            order.fake(kSleep, 4);
            order.fake(kOverlayReset, 0);
            FakeFn& restore = order.fake(kRestorePass, 0);
            s_clock_ms = 0;
            s_frames = 0;
            mk_clock_override_for_tests(stepping_clock);
            // The death test holds standard error: the reports' copy is read.
            mk_dbg_tee = std::tmpfile();
            ImagePlanter().u32(kMode, 2).u8(kActive, 1).u32(kFadeA, 1);
            stop();
            const uint64_t first_stop_ms = s_clock_ms;
            const uint8_t active = rd8(kActive);
            ImagePlanter().u32(kMode, 1).u8(kActive, 1).u32(kFadeA, 3);
            GuestCall(0x000E73C0).ecx(kBlock).pops(0).result(Result::None).run();
            std::string log;
            std::rewind(mk_dbg_tee);
            for (int ch; (ch = std::fgetc(mk_dbg_tee)) != EOF;) log += static_cast<char>(ch);
            const std::string line = "[LOADSCR] fade-out did not finish; stopping anyway\n";
            const size_t at = log.find(line);
            const bool once = at != std::string::npos && log.find(line, at + 1) == std::string::npos;
            // 5000 ms reached at the eighth step of 700 ms (the start is the first).
            const bool bounded = first_stop_ms >= 5600 && first_stop_ms <= 6300;
            fprintf(stderr, "once=%d bounded=%d active=%d restored=%zu\n", once, bounded, active,
                    restore.calls.size());
            std::exit(once && bounded && active == 0 && restore.calls.size() == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "once=1 bounded=1");
}

// A fade that moves is waited for to its end, however long its frames take:
// a loading thread drawing one frame every 700 ms of host time, whose fade
// ends after 12 s, ends the wait with no report.
uint64_t slow_frames_clock() {
    fail_a_wait_past_its_bound();
    if (++s_frames == 18) {
        wr32(kFadeA, 0);
    } else {
        wr32(kFadeA + 4, rd32(kFadeA + 4) + 1);
    }
    return s_clock_ms += 700;
}

TEST_F(LoadingScreen, StopWaitsForASlowFadeToItsEnd) {
    EXPECT_EXIT(
        {
            s_clock_ms = 0;
            s_frames = 0;
            mk_clock_override_for_tests(slow_frames_clock);
            mk_dbg_tee = std::tmpfile();
            ImagePlanter().u32(kMode, 1).u8(kActive, 1).u32(kFadeA, 3).u32(kFadeA + 4, 0x3F000000);
            GuestCall(0x000E73C0).ecx(kBlock).pops(0).result(Result::None).run();
            std::string log;
            std::rewind(mk_dbg_tee);
            for (int ch; (ch = std::fgetc(mk_dbg_tee)) != EOF;) log += static_cast<char>(ch);
            const bool quiet = log.find("did not finish") == std::string::npos;
            fprintf(stderr, "quiet=%d waited=%llu state=%u\n", quiet, static_cast<unsigned long long>(s_clock_ms),
                    rd32(kFadeA));
            std::exit(quiet && s_clock_ms >= 12000 && rd32(kFadeA) == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "quiet=1 waited=12600 state=0");
}

// A fade that moves for a while and then stops: the five seconds count from
// its last move, not from the start of the wait, and the wait gives up at
// the first reading 5000 ms after that move, not one before. The loading
// thread moves the fade at each of the first 30 readings, 250 ms apart
// (7.5 s, past the bound), so the last move is seen at 7500 ms; at 12250 ms
// (4750 ms on) the wait goes on, at 12500 ms it ends with its report.
uint64_t stopping_fade_clock() {
    fail_a_wait_past_its_bound();
    if (++s_frames <= 30) wr32(kFadeA + 4, rd32(kFadeA + 4) + 1);
    return s_clock_ms += 250;
}

TEST_F(LoadingScreen, StopGivesUpFiveSecondsAfterTheFadesLastMove) {
    EXPECT_EXIT(
        {
            s_clock_ms = 0;
            s_frames = 0;
            mk_clock_override_for_tests(stopping_fade_clock);
            mk_dbg_tee = std::tmpfile();
            ImagePlanter().u32(kMode, 2).u8(kActive, 1).u32(kFadeA, 3).u32(kFadeA + 4, 0x3F000000);
            GuestCall(0x000E73C0).ecx(kBlock).pops(0).result(Result::None).run();
            std::string log;
            std::rewind(mk_dbg_tee);
            for (int ch; (ch = std::fgetc(mk_dbg_tee)) != EOF;) log += static_cast<char>(ch);
            const bool reported = log.find("[LOADSCR] fade-out did not finish; stopping anyway\n") != std::string::npos;
            fprintf(stderr, "reported=%d waited=%llu state=%u\n", reported, static_cast<unsigned long long>(s_clock_ms),
                    rd32(kFadeA));
            std::exit(reported && s_clock_ms == 12500 && rd32(kFadeA) == 3 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "reported=1 waited=12500 state=3");
}

}  // namespace
