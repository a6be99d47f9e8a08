// The core's request entry: what it fills in from the device node, the
// synchronous road, the shared default endpoint, cancel and the event
// completion.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "node_pool.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Checks the core's request entry between its callers and the host controller. Nodes come from a
// pool, each pointing at one host record, and a fake controller notes what it receives before
// answering with status_ and, if set, handle_. A request passes through three stages: the core
// fills in fields from the node, hands it to the controller or answers it itself, and for a
// synchronous call waits and takes the request's own status. The request block is reused, so
// request() must run before each new submission.
const uint32_t kSubmit = 0x0016AEFA, kCompletionRoutine = 0x0016FF50;

class RequestSubmission : public NodePoolTest {
protected:
    void SetUp() override {
        NodePoolTest::SetUp();
        host_ = heap(64);
        for (uint8_t i = 0; i < 16; i++) wr32(node(i) + 12, host_);
        request_ = heap(64);
        controller_ = std::make_unique<FakeFn>(0x0016D6C5, 8);
        controller_->args(2).body([this](const FakeCall& c) {
            // The completion routine is noted here because the synchronous road clears it in the
            // request before returning.
            seen_.push_back({c.arg(1), rd8(c.arg(1) + 1), rd32(c.arg(1) + 8)});
            g_eax = status_;
            // Plays an opened endpoint: the controller leaves the new handle in the request, where
            // the core has to pick it up.
            if (handle_) wr32(c.arg(1) + 16, handle_);
        });
        completion_ = std::make_unique<FakeFn>(kCompletionRoutine, 8);
        // This routine is called when the core finishes a request without the controller, so the
        // status must already be 0 by then.
        completion_->args(2).body([](const FakeCall& c) { EXPECT_EQ(rd32(c.arg(0) + 4), 0u) << "status 0"; });
    }
    void TearDown() override {
        // The fakes come down before the base fixture they were installed on top of.
        completion_.reset();
        controller_.reset();
        NodePoolTest::TearDown();
    }
    // A request with a completion routine of its own.
    uint32_t request(uint8_t code, uint32_t completion = kCompletionRoutine) {
        // Clearing the whole block keeps fields filled in for an earlier submission from passing
        // as results of the next one.
        vavodo_fill(request_, 0, 64);
        wr8(request_ + 1, code);
        wr32(request_ + 8, completion);
        wr32(request_ + 12, 0xC0DE);
        return request_;
    }
    uint32_t submit(uint8_t index, uint32_t r) { return call(kSubmit, node(index), {r}); }

    struct Seen {
        uint32_t request;
        uint8_t code;
        uint32_t completion;
    };
    uint32_t host_ = 0, request_ = 0, status_ = 0, handle_ = 0;
    std::vector<Seen> seen_;
    std::unique_ptr<FakeFn> controller_, completion_;
};

TEST_F(RequestSubmission, FillsWhatTheNodeKnowsByCode) {
    wr8(node(3) + 4, 0x82);  // port 2, low speed
    wr8(node(3) + 5, 0x2A);  // USB address
    wr32(node(3) + 8, 0xE0E0);
    wr32(node(3) + 24, 0x5555);
    // An arbitrary value, to show that an asynchronous submission returns the controller's status
    // unchanged.
    status_ = 0x12345678;

    uint32_t r = request(0x02);
    EXPECT_EQ(submit(3, r), 0x12345678u);
    EXPECT_EQ(rd8(r + 20), 0x2A);
    // The request carries the address, not the value 0x5555, so the toggles can be updated in the
    // node itself.
    EXPECT_EQ(rd32(r + 24), node(3) + 24) << "the toggle bitmap's address";
    EXPECT_EQ(rd8(r + 30), 1) << "low speed";
    ASSERT_EQ(controller_->calls.size(), 1u);
    EXPECT_EQ(controller_->calls[0].args, (std::vector<uint32_t>{host_ + 24, r}));

    r = request(0x09);
    submit(3, r);
    EXPECT_EQ(rd8(r + 20), 0x2A);

    r = request(0x43);
    submit(3, r);
    EXPECT_EQ(rd32(r + 24), node(3) + 24);

    const struct {
        uint32_t endpoint;
        uint8_t b_request;
        uint32_t endpoint_sent, bitmap_after;
    } transfers[] = {
        {0, 6, 0xE0E0, 0x5555},        // handle 0: the default endpoint
        {0x7070, 6, 0x7070, 0x5555},   // a handle of its own
        {0, 9, 0xE0E0, 0},             // SET_CONFIGURATION: every toggle to DATA0
    };
    // The bitmap is set again per round because the last case clears it. Handle 0 is replaced by
    // the node's default endpoint, while 0x7070 is left as it is.
    for (const auto& t : transfers) {
        wr32(node(3) + 24, 0x5555);
        r = request(0x40);
        wr32(r + 16, t.endpoint);
        wr8(r + 41, t.b_request);
        submit(3, r);
        EXPECT_EQ(rd32(r + 16), t.endpoint_sent) << "bRequest " << int(t.b_request);
        EXPECT_EQ(rd32(node(3) + 24), t.bitmap_after) << "bRequest " << int(t.b_request);
    }
    EXPECT_EQ(completion_->calls.size(), 0u) << "the controller's to complete";
}

TEST_F(RequestSubmission, CodesWithBit6AndNoCompletionWaitOnlyWhilePending) {
    const struct {
        uint8_t code;
        uint32_t completion, status, result;
        bool waits;
    } cases[] = {
        {0x41, 0, 0x40000000, 0x0BAD, true},     // pending: the request's own status
        {0x46, 0, 0x7FFFFFFF, 0x0BAD, true},
        {0x41, 0, 0, 0, false},                  // done inside the call
        {0x4A, 0, 0xC0000004, 0xC0000004, false},
        {0x41, kCompletionRoutine, 0x40000000, 0x40000000, false},  // the caller's completion
        {0x02, 0, 0x40000000, 0x40000000, false},                   // no bit 6
    };
    for (const auto& c : cases) {
        seen_.clear();
        SlotFake wait(kKeWaitForSingleObject, 20);
        // The fake wait stores a status as a late completion would. A result of 0x0BAD thus proves
        // that the status was read from the request after the wait, not taken from the submission.
        wait.args(5).body([this](const FakeCall&) { wr32(request_ + 4, 0x0BAD); });
        status_ = c.status;
        const uint32_t r = request(c.code, c.completion);
        EXPECT_EQ(submit(1, r), c.result) << "code " << int(c.code) << " status " << c.status;
        ASSERT_EQ(seen_.size(), 1u);
        EXPECT_EQ(wait.calls.size(), c.waits ? 1u : 0u) << "code " << int(c.code) << " status " << c.status;
        const bool synchronous = c.completion == 0 && (c.code & 0x40);
        // For a synchronous request the controller sees the core's event completion in place of
        // the zero.
        EXPECT_EQ(seen_[0].completion, synchronous ? 0x0016AB21u : c.completion);
        EXPECT_EQ(rd32(r + 8), synchronous ? 0u : c.completion) << "cleared for reuse";
        if (c.waits) {
            EXPECT_EQ(wait.calls[0].ra, 0x0016AEFEu);
            const uint32_t event = wait.calls[0].arg(0);
            EXPECT_EQ(wait.calls[0].args, (std::vector<uint32_t>{event, 0, 0, 0, 0}));
            EXPECT_EQ(rd8(event), 0) << "a notification event";
            EXPECT_EQ(rd32(event + 4), 0u) << "not signalled";
        }
    }
}

TEST_F(RequestSubmission, APendingRequestCompletedLaterWakesTheKernelWait) {
    // The controller completes the request from its completion road: the
    // event completion signals the kernel's event before the wait begins.
    controller_->body([](const FakeCall& c) {
        const uint32_t r = c.arg(1);
        wr32(r + 4, 0x0000C0DE);
        // Arguments are pushed right to left: the context first, then the request, which becomes
        // the first argument. The status is stored before the call, as the waiter reads it once
        // the event is set.
        vavodo_push32(rd32(r + 12));
        vavodo_push32(r);
        vavodo_icall(rd32(r + 8), 0x0016FF61);
        g_eax = 0x40000000;
    });
    const uint32_t r = request(0x40, 0);
    // No wait fake is installed, so the kernel's own wait runs. It can return because the event
    // stays signalled from the completion above.
    EXPECT_EQ(submit(1, r), 0x0000C0DEu);
    EXPECT_EQ(rd32(r + 8), 0u);
    EXPECT_EQ(rd32(r + 12), 0u);
}

TEST_F(RequestSubmission, InterfacesOfOneDeviceShareItsDefaultEndpoint) {
    // Device node 1 with interfaces 2 and 3.
    wr8(node(1) + 0, 4);
    wr8(node(1) + 5, 7);
    wr8(node(1) + 6, 64);
    for (uint8_t i : {2, 3}) {
        wr8(node(i) + 0, 5);
        wr8(node(i) + 4, 0x81);
        wr8(node(i) + 5, 7);
        wr8(node(i) + 6, 64);
        append(1, i);
    }
    status_ = 0;
    // The one handle the controller gives out. Both interfaces and the device node must end up
    // with it after a single open.
    handle_ = 0xE0;

    // Bit 0x80 marks the request for the shared default endpoint. The controller does not see it:
    // 0x82 arrives as 0x02, and 0xC3 further down as 0x43.
    uint32_t r = request(0x82);
    // A stale value that the core has to clear, since it is not a bitmap address.
    wr32(r + 24, 0x9999);
    EXPECT_EQ(submit(2, r), 0u);
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].code, 0x02) << "an open-endpoint request";
    EXPECT_EQ(rd8(r + 20), 7);
    EXPECT_EQ(rd8(r + 21), 0);
    EXPECT_EQ(rd8(r + 22), 0);
    EXPECT_EQ(rd16(r + 28), 64);
    EXPECT_EQ(rd32(r + 24), 0u) << "endpoint 0 keeps no toggle bitmap here";
    EXPECT_EQ(rd8(r + 30), 1);
    EXPECT_EQ(rd32(r + 16), 0u) << "the handle is not left in the request";
    EXPECT_EQ(rd32(node(2) + 8), 0xE0u);
    EXPECT_EQ(rd32(node(1) + 8), 0xE0u);

    r = request(0x82);
    EXPECT_EQ(submit(3, r), 0u);
    EXPECT_EQ(seen_.size(), 1u) << "shared, not opened again";
    EXPECT_EQ(rd32(node(3) + 8), 0xE0u);
    // The first open was the controller's to complete. This one is answered from the device node's
    // handle, so the core runs the completion itself.
    EXPECT_EQ(completion_->calls.size(), 1u);

    // Closing for interface 2 clears its own handle only. The device node keeps the handle until
    // interface 3 closes as well, and then the controller is asked.
    r = request(0xC3);
    EXPECT_EQ(submit(2, r), 0u);
    EXPECT_EQ(seen_.size(), 1u) << "interface 3 still holds it";
    EXPECT_EQ(completion_->calls.size(), 2u);
    EXPECT_EQ(rd32(node(2) + 8), 0u);
    EXPECT_EQ(rd32(node(1) + 8), 0xE0u);

    r = request(0xC3);
    EXPECT_EQ(submit(3, r), 0u);
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[1].code, 0x43) << "closed now";
    EXPECT_EQ(rd32(r + 16), 0xE0u);
    EXPECT_EQ(rd32(r + 24), 0u);
    EXPECT_EQ(rd32(node(1) + 8), 0u);
    EXPECT_EQ(rd32(node(3) + 8), 0u);
}

TEST_F(RequestSubmission, ARefusedOpenLeavesTheNodeWithoutEndpoint) {
    status_ = 0xC0000004;
    // The fake writes a handle even though it reports failure. The core must go by the status, or
    // the node would keep an endpoint that was never opened.
    handle_ = 0xE0;
    const uint32_t r = request(0x82);
    EXPECT_EQ(submit(4, r), 0xC0000004u);
    EXPECT_EQ(rd32(node(4) + 8), 0u);
    EXPECT_EQ(rd32(r + 16), 0u);
}

TEST_F(RequestSubmission, CancelGoesToTheNodesController) {
    FakeFn cancel(0x0016D554, 8);
    cancel.args(2).returns_eax(0xC0000002);
    const uint32_t r = request(0x40);
    EXPECT_EQ(call(0x0016AB32, node(5), {r}), 0xC0000002u);
    ASSERT_EQ(cancel.calls.size(), 1u);
    EXPECT_EQ(cancel.calls[0].args, (std::vector<uint32_t>{host_ + 24, r}));
    EXPECT_EQ(cancel.calls[0].ra, 0x0016AB33u);
}

TEST_F(RequestSubmission, EventCompletionSetsTheEventItIsGiven) {
    SlotFake set(kKeSetEvent, 12);
    set.args(3);
    // The request comes first and the event second, as for any completion routine. The event is
    // passed on to the kernel with zero increment and no wait.
    GuestCall(0x0016AB21).args({request_, 0x00304000}).pops(8).result(Result::None).run();
    ASSERT_EQ(set.calls.size(), 1u);
    EXPECT_EQ(set.calls[0].args, (std::vector<uint32_t>{0x00304000, 0, 0}));
}

}  // namespace
