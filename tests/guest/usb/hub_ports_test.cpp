// The hub driver's port service (reset and disable for the enumerator),
// the shared hub timer with its action codes, and the busy mark.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "hub_fixture.h"
#include "kernel/irql.h"
#include "kernel/timer_thread.h"
#include "runtime/clock.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Each test calls a guest routine by its address and judges it by the lines the fakes leave in
// log_ and by the words left in guest memory. HubPorts turns record 0 into a four-port hub behind
// node_, and its tests call the port service, the two completions, the arming routine and the busy
// mark directly. Port requests, the configuration limit and the settle share one timer, so the
// code last armed decides what a timeout does. HubTimer drops the timer fakes and moves g_ms
// forward by hand, so the armed action itself runs. The child value is passed through and
// compared.
const uint32_t kChild = 0x00345600;

class HubPorts : public HubTest {
protected:
    // The base set-up must come first, since it allocates node_ and records_. The word at node +28
    // leads to the hub record, whose byte +2 holds the number of ports: ports 1 to 4 are accepted
    // and 5 is beyond the hub.
    void SetUp() override {
        HubTest::SetUp();
        wr32(node_ + 28, record(0));
        wr8(record(0) + 0, 0x01);
        wr8(record(0) + 2, 4);
    }
    // The port argument carries 0xAB in its second byte, so the expected index 0002 for port 2
    // shows that only the low byte counts. The last argument picks the operation, 0x3301 for
    // disable and 0x3300 for reset.
    void service(uint8_t port, bool disable) {
        GuestCall(0x0016DB45).args({node_, 0xAB00u | port, kChild, disable ? 0x3301u : 0x3300u}).pops(16)
            .result(Result::None).run();
    }
    void busy(uint32_t hub, uint32_t set) {
        GuestCall(0x0016D88A).args({hub, set}).pops(8).result(Result::None).run();
    }
};

// Comparing the whole log also proves that no timer was armed and nothing was submitted before the
// refusal.
TEST_F(HubPorts, APortBeyondTheHubIsRefusedWithoutARequest) {
    struct Case {
        const char* name;
        bool disable, no_record;
    } cases[] = {{"reset", false, false}, {"disable", true, false}, {"no record", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.no_record) wr32(node_ + 28, 0);
        // With no record the port is 1, which a four-port hub would accept, so only the missing
        // record can cause that refusal.
        service(c.no_record ? 1 : 5, c.disable);
        // A refused disable is reported through reset-finished too, with the same status as a
        // refused reset.
        EXPECT_EQ(log_, (std::vector<std::string>{"reset-finished 80000300 00345600"}));
        EXPECT_EQ(fakes_->reset_finished.calls[0].ecx, node_);
        TearDown();
    }
}

// The log order matters: the timer is armed before the request goes out. Due times are relative,
// in units of 100 ns, so -5000000 is 500 ms. The setup lines are SET_FEATURE(PORT_RESET) and
// CLEAR_FEATURE(PORT_ENABLE) for port 2. The request has a completion and pump() is not called, so
// it stays queued and the block can be inspected.
TEST_F(HubPorts, ResetAndDisableAreTimedRequestsOnThePortBlock) {
    struct Case {
        bool disable;
        std::vector<std::string> sent;
        uint32_t completion;
    } cases[] = {
        {false, {"timer 1 -5000000", "ctl 23 03 0004 0002 0000"}, 0x0016D7DD},
        {true, {"timer 2 -5000000", "ctl 23 01 0001 0002 0000"}, 0x0016D809},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disable ? "disable" : "reset");
        SetUp();
        service(2, c.disable);
        EXPECT_EQ(log_, c.sent);
        EXPECT_EQ(fakes_->submit.calls[0].ecx, node_);
        EXPECT_EQ(fakes_->submit.calls[0].args[0], kHubPortRequest);
        EXPECT_EQ(rd32(kHubPortRequest + 8), c.completion);
        EXPECT_EQ(rd32(kHubPortRequest + 12), node_);
        EXPECT_EQ(rd32(kHubPortChild), kChild);
        EXPECT_EQ(rd32(kHubAction), c.disable ? 2u : 1u);
        TearDown();
    }
}

// The completions are called by hand with the request block and the node. An accepted reset leaves
// the timer running and reports nothing yet; the other three outcomes stop the timer first and
// then report the request's status.
TEST_F(HubPorts, CompletionsOfResetAndDisable) {
    struct Case {
        const char* name;
        uint32_t completion, status;
        std::vector<std::string> want;
    } cases[] = {
        {"reset accepted: the outcome comes with the change", 0x0016D7DD, 0, {}},
        {"reset refused", 0x0016D7DD, 0xC0000004, {"cancel timer", "reset-finished C0000004 00345600"}},
        {"disable done", 0x0016D809, 0, {"cancel timer", "disable-finished 00000000 00345600"}},
        {"disable failed", 0x0016D809, 0xC0000004, {"cancel timer", "disable-finished C0000004 00345600"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // The completion takes the child from this shared word, which the port service fills when
        // it starts a request.
        wr32(kHubPortChild, kChild);
        wr32(kHubPortRequest + 4, c.status);
        GuestCall(c.completion).args({kHubPortRequest, node_}).pops(8).result(Result::None).run();
        EXPECT_EQ(log_, c.want);
        TearDown();
    }
}

TEST_F(HubPorts, ArmingEndsASettlingPeriod) {
    const uint32_t h = record(0);
    busy(h, 1);
    // With a hub named here, arming cancels the running timer, clears that hub's mark, lowers the
    // count and zeroes this word before it sets the new due time. Code 0 then gets 10 seconds.
    wr32(kSettling, h);
    GuestCall(0x0016D931).args({0}).pops(4).result(Result::None).run();
    EXPECT_EQ(log_, (std::vector<std::string>{"cancel timer", "timer 0 -100000000"}));
    EXPECT_EQ(rd8(h) & 0x10, 0);
    EXPECT_EQ(rd32(kBusyHubs), 0u);
    EXPECT_EQ(rd32(kSettling), 0u);
    const struct {
        uint32_t code;
        const char* line;
    } dues[] = {{1, "timer 1 -5000000"}, {2, "timer 2 -5000000"}, {3, "timer 3 -750000"}, {7, "timer 7 -5000000"}};
    // No hub is settling any more, so these armings log no cancel. Code 3 gets 75 ms, the other
    // codes here 500 ms.
    for (const auto& d : dues) {
        log_.clear();
        GuestCall(0x0016D931).args({d.code}).pops(4).result(Result::None).run();
        EXPECT_EQ(log_, (std::vector<std::string>{d.line}));
        EXPECT_EQ(timer_->set.calls.back().args[3], kHubTimerDpc);
    }
}

// The count moves only when a hub's flag changes. Marking a again with 7 keeps it at 1, clearing
// the unmarked b changes nothing, and clearing a twice lowers it from 2 to 1 once, so it cannot
// drift.
TEST_F(HubPorts, TheBusyMarkCountsEachHubOnce) {
    const uint32_t a = record(0), b = record(1);
    const struct {
        uint32_t hub, set, count;
        uint8_t flag;
    } steps[] = {{a, 1, 1, 0x10}, {a, 7, 1, 0x10}, {b, 0, 1, 0}, {b, 1, 2, 0x10}, {a, 0, 1, 0}, {a, 0, 1, 0}};
    for (const auto& s : steps) {
        busy(s.hub, s.set);
        EXPECT_EQ(rd32(kBusyHubs), s.count);
        EXPECT_EQ(rd8(s.hub) & 0x10, s.flag);
    }
    EXPECT_EQ(rd8(a) & 0x01, 0x01) << "other flags kept";
}

// The real kernel timer on a fake millisecond clock: the hub class
// start-up prepares the DPC, the arming sets the timer, time runs out.
std::atomic<uint64_t> g_ms{1000};

class HubTimer : public HubPorts {
protected:
    void SetUp() override {
        HubPorts::SetUp();
        // The kernel timer fakes must go before anything is armed, or the due time would only be
        // logged. With autostart off, time and timer work advance only in run_for().
        timer_.reset();
        irql_reset_for_tests();
        timer_thread_reset_for_tests();
        kernel_timer_autostart_for_tests(false);
        g_ms = 1000;
        mk_clock_override_for_tests([] { return g_ms.load(); });
        wr8(kLargeConfiguration, 0);
        GuestCall(0x001691EE).args({0}).pops(4).result(Result::None).run();
        // The record array's address is read back after the start-up call, and the hub's flags and
        // port count are written again in the record found there.
        wr32(node_ + 28, rd32(kHubRecordArray));
        wr8(hub() + 0, 0x01);
        wr8(hub() + 2, 4);
    }
    void TearDown() override {
        timer_thread_reset_for_tests();
        mk_clock_override_for_tests(nullptr);
        irql_reset_for_tests();
        HubPorts::TearDown();
    }
    // Time moves on in 10 ms steps, the timer thread's work done at each.
    void run_for(uint32_t ms) {
        // The clock moves before each tick, so a timer due at 75 ms is handled at the 80 ms step.
        for (uint32_t t = 0; t < ms; t += 10) {
            g_ms += 10;
            kernel_timer_tick();
        }
    }
};

// The two run lengths bracket each limit: 490 and 510 ms around 500 ms, 9990 and 10010 ms around
// 10 seconds.
TEST_F(HubTimer, TheDpcRunsTheArmedAction) {
    EXPECT_EQ(rd32(kHubTimerDpc + 12), 0x0016D8C0u) << "the DPC's routine";
    struct Case {
        const char* name;
        uint32_t code, before_ms, after_ms;
        std::string want;
    } cases[] = {
        {"port reset", 1, 490, 20, "reset-finished 80000600 00345600"},
        {"port disable", 2, 490, 20, "disable-finished 80000600 00345600"},
        {"configuration", 0, 9990, 20, "cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        wr32(kHubPortChild, kChild);
        // Word +16 of the DPC is its context. The configuration action finds the node, and through
        // it the hub, from here.
        wr32(kHubTimerDpc + 16, node_);
        GuestCall(0x0016D931).args({c.code}).pops(4).result(Result::None).run();
        run_for(c.before_ms);
        EXPECT_TRUE(log_.empty()) << "not yet due";
        run_for(c.after_ms);
        ASSERT_EQ(log_.size(), 1u);
        if (c.want == "cancel") {
            char want[24];
            snprintf(want, sizeof want, "cancel %08X", hub() + 8);  // the hub's own request block
            EXPECT_EQ(log_[0], want);
            EXPECT_EQ(fakes_->cancel.calls.back().ecx, node_);
        } else {
            EXPECT_EQ(log_[0], c.want);
        }
    }

    // The settle: the hub's busy mark goes when the time is up.
    busy(hub(), 1);
    GuestCall(0x0016D931).args({3}).pops(4).result(Result::None).run();
    // This is written after the arming, because arming with a hub already named here would end its
    // settling at once.
    wr32(kSettling, hub());
    run_for(60);
    EXPECT_EQ(rd32(kBusyHubs), 1u);
    run_for(30);
    EXPECT_EQ(rd32(kBusyHubs), 0u);
    EXPECT_EQ(rd32(kSettling), 0u);
}

// The DPC still runs after 10 seconds, but its context is zero, so there is no request block to
// cancel.
TEST_F(HubTimer, AConfigurationTimeoutNamingNoHubCancelsNothing) {
    wr32(kHubTimerDpc + 16, 0);
    GuestCall(0x0016D931).args({0}).pops(4).result(Result::None).run();
    run_for(10010);
    EXPECT_TRUE(log_.empty());
}

}  // namespace
