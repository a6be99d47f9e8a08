// The request entry, endpoint state, cancel, flush, pause and shutdown, and
// the endpoint open, close and abort functions, over plain guest memory for
// the register page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/guest_call.h"
#include "hcd_test_controller.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Requests name kCompletion as their completion routine, and the fake is installed at that
// address. kOffset is what separates a record's guest address from the address stored in
// controller links: a record at 0x00300000 is linked as 0x00200000.
const uint32_t kCompletion = 0x0016FF40, kOffset = 0x00100000;

// Tests build requests and endpoints as raw 48-byte guest records, run one guest function by its
// address and read the fields back. The completion fake logs each request it is given with the
// status held at that moment, so order and timing can be checked as well as the final memory.
class HcdRequests : public HcdRecordTest {
protected:
    // The base SetUp runs first because it allocates record_, regs_ and hcca_. The two fakes are
    // kept in members so that they outlive SetUp and their call logs can be read at the end of a
    // test.
    void SetUp() override {
        HcdRecordTest::SetUp();
        wr32(kPoolOffset, kOffset);
        levels_ = irql();
        completion_ = std::make_unique<FakeFn>(kCompletion, 8);
        completion_->args(2).body([this](const FakeCall& c) {
            completed_.push_back(c.arg(0));
            // The status is read inside the callback, so a status stored only after the completion
            // call would show up here as the old value.
            statuses_.push_back(rd32(c.arg(0) + 4));
        });
    }
    // The status at +4 starts as 0xDDDDDDDD, which lets a test tell a request whose status was
    // never written from one completed with 0. The word at +12 is the context that comes back as
    // the completion's second argument.
    uint32_t request(uint8_t function, uint32_t endpoint = 0) {
        const uint32_t q = heap(48);
        wr8(q, 48);
        wr8(q + 1, function);
        wr32(q + 4, 0xDDDDDDDD);
        wr32(q + 8, kCompletion);
        wr32(q + 12, 0x5EED);
        wr32(q + 16, endpoint);
        return q;
    }
    // The type at +17 is 0 for control, 1 for isochronous, 2 for bulk and 3 for interrupt. The
    // word at +20 is the endpoint's own address as the controller sees it.
    uint32_t endpoint(uint8_t type) {
        const uint32_t e = heap(48);
        wr8(e + 17, type);
        wr32(e + 20, e - kOffset);
        return e;
    }
    // Both arguments go on the stack and the callee pops them, hence the 8 bytes; the status comes
    // back in eax.
    uint32_t submit(uint32_t q) {
        return GuestCall(0x0016D6C5).args({record_, q}).pops(8).result(Result::Eax).run().eax;
    }
    uint32_t cancel(uint32_t q) {
        return GuestCall(0x0016D554).args({record_, q}).pops(8).result(Result::Eax).run().eax;
    }
    // Queues requests (link +36) at head / head + 4, each marked waiting.
    void queue(uint32_t head, std::vector<uint32_t> qs) {
        // For {a, b} this gives head = a, a+36 = b, b+36 = 0 and head+4 = b. An empty vector
        // writes 0 to both head and tail.
        wr32(head, qs.empty() ? 0 : qs[0]);
        wr32(head + 4, qs.empty() ? 0 : qs.back());
        for (size_t i = 0; i < qs.size(); i++) {
            wr32(qs[i] + 36, i + 1 < qs.size() ? qs[i + 1] : 0);
            wr16(qs[i] + 34, 2);
        }
    }
    // The walk stops after 16 entries, so a list wrongly linked into a circle fails a comparison
    // instead of hanging the test.
    std::vector<uint32_t> contents(uint32_t head) {
        std::vector<uint32_t> v;
        for (uint32_t q = rd32(head); q != 0 && v.size() < 16; q = rd32(q + 36)) v.push_back(q);
        return v;
    }
    std::unique_ptr<IrqlFakes> levels_;
    std::unique_ptr<FakeFn> completion_;
    std::vector<uint32_t> completed_, statuses_;
};

TEST_F(HcdRequests, UnknownFunctionsCompleteAtOnce) {
    // The codes lie around and between the handled ones. 0x82 and 0xC3 are the handled codes 2 and
    // 0x43 with bit 7 set, so they show that the whole byte is compared.
    for (uint8_t code : {0, 1, 3, 6, 8, 10, 14, 63, 66, 68, 69, 71, 73, 75, 0x82, 0xC3, 0xFF}) {
        completed_.clear();
        const uint32_t q = request(code);
        EXPECT_EQ(submit(q), 0x80000200u) << int(code);
        EXPECT_EQ(rd32(q + 4), 0x80000200u);
        ASSERT_EQ(completed_.size(), 1u) << int(code);
        EXPECT_EQ(completion_->calls.back().arg(1), 0x5EEDu);
    }
}

TEST_F(HcdRequests, PendingStatusesLeaveTheRequestToItsHandler) {
    // The top two bits decide: 01 means pending, so 0x40000000 up to 0x7FFFFFFF leave the status
    // and the completion to the handler. 0x01000000 has 00 there and completes like 0, while
    // 0x80000500 (10) and 0xC0000004 (11) complete as well.
    struct Case {
        uint32_t status;
        bool completes;
    } cases[] = {{0x40000000, false}, {0x40020000, false}, {0x7FFFFFFF, false},
                 {0, true},           {0xC0000004, true},  {0x80000500, true}, {0x01000000, true}};
    for (const Case& c : cases) {
        completed_.clear();
        // The fake lives for one pass of the loop, so calls[0] below is the call made for this
        // case.
        FakeFn transfer(0x0016FED0, 0);
        transfer.returns_eax(c.status);
        const uint32_t q = request(0x41);
        EXPECT_EQ(submit(q), c.status);
        EXPECT_EQ(transfer.calls[0].ecx, record_);
        EXPECT_EQ(transfer.calls[0].edx, q);
        EXPECT_EQ(rd32(q + 4), c.completes ? c.status : 0xDDDDDDDDu) << std::hex << c.status;
        EXPECT_EQ(completed_.size(), c.completes ? 1u : 0u) << std::hex << c.status;
    }
}

TEST_F(HcdRequests, EachFunctionCodeReachesItsHandler) {
    struct Case {
        uint8_t code;
        uint32_t handler;
    } cases[] = {{2, 0x0016D202},  {4, 0x0016D376},    {5, 0x0016D397},    {9, 0x0016F325},
                 {11, 0x0016F59F}, {12, 0x0016F706},   {13, 0x0016F825},   {0x40, 0x0016FED0},
                 {0x41, 0x0016FED0}, {0x43, 0x0016D60B}, {0x46, 0x0016D672}, {0x4A, 0x0016F4D2}};
    for (const Case& c : cases) {
        FakeFn handler(c.handler, 0);
        // A pending answer keeps the entry from completing the request, so the handler call is the
        // one thing under test.
        handler.returns_eax(0x40000000);
        submit(request(c.code));
        EXPECT_EQ(handler.calls.size(), 1u) << int(c.code);
    }
    // Reading the frame number stores it and completes with 0.
    wr32(record_ + 0x418, 0x10000);
    // The full frame number joins the high part kept in the record with the 16-bit count in the
    // HCCA: 0x10000 + 5 = 0x10005.
    wr16(hcca_ + 0x80, 0x0005);
    const uint32_t q = request(7);
    EXPECT_EQ(submit(q), 0u);
    EXPECT_EQ(rd32(q + 20), 0x10005u);
    EXPECT_EQ(rd32(q + 4), 0u);
    EXPECT_EQ(completed_.size(), 1u);
}

TEST_F(HcdRequests, EndpointState) {
    // In the endpoint's head word bit 0 is the halt and bit 1 the data toggle; the address bits
    // above must survive. In the request word a clear bit 0 clears the halt, bit 2 clears the
    // toggle and bit 3 sets it. Word 9 (bits 3 and 0) therefore turns ...001 into ...003: halt
    // kept, toggle set.
    struct Set {
        uint32_t word, head_before, head_after;
    } sets[] = {
        {0, 0x00412003, 0x00412002},   // halt cleared, toggle kept
        {1, 0x00412003, 0x00412003},   // halt kept
        {12, 0x00412001, 0x00412002},  // bit 2 clears, then bit 3 sets
        {4, 0x00412003, 0x00412000},   // how the stack clears a halt
        {9, 0x00412001, 0x00412003},
    };
    for (const Set& s : sets) {
        const uint32_t e = endpoint(2), q = request(5, e);
        wr32(e + 8, s.head_before);
        wr32(q + 20, s.word);
        EXPECT_EQ(submit(q), 0u);
        EXPECT_EQ(rd32(e + 8), s.head_after) << s.word;
    }
    // In the state returned, bit 0 reports the halt and bit 1 reports requests still outstanding.
    // Head 1 with two submitted gives 3, and the last case, halted with nothing outstanding, gives
    // 1.
    struct Get {
        uint32_t head;
        uint8_t submitted, on_hardware;
        uint32_t state;
    } gets[] = {{1, 2, 0, 3}, {0, 0, 0, 0}, {2, 0, 1, 2}, {0x00412001, 0, 0, 1}};
    for (const Get& g : gets) {
        const uint32_t e = endpoint(3), q = request(4, e);
        wr32(e + 8, g.head);
        wr8(e + 38, g.submitted);
        wr8(e + 39, g.on_hardware);
        EXPECT_EQ(submit(q), 0u);
        EXPECT_EQ(rd32(q + 20), g.state);
    }
}

TEST_F(HcdRequests, CancellingAQueuedRequestCompletesItAndKeepsTheOrder) {
    // Control and bulk requests wait on queues shared by all endpoints in the record, while an
    // interrupt endpoint has its own queue at +40. In each layout the tail pointer follows the
    // head by four bytes.
    struct Case {
        uint8_t type;
        uint32_t queue_offset;  // from the record, or from the endpoint for interrupt
        bool on_endpoint;
    } cases[] = {{0, 0x41C, false}, {2, 0x424, false}, {3, 40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        completed_.clear();
        statuses_.clear();
        const uint32_t e = endpoint(c.type);
        const uint32_t a = request(0x40, e), b = request(0x40, e), z = request(0x40, e);
        const uint32_t head = (c.on_endpoint ? e : record_) + c.queue_offset;
        queue(head, {a, b, z});
        wr8(e + 38, 3);
        // The tail goes first and the head second, so both ends of the list are exercised:
        // removing z must move the tail to b, and removing a must move the head to b.
        EXPECT_EQ(cancel(z), 0u);
        EXPECT_EQ(contents(head), (std::vector<uint32_t>{a, b}));
        EXPECT_EQ(rd32(head + 4), b) << "the tail moved back";
        EXPECT_EQ(cancel(a), 0u);
        EXPECT_EQ(contents(head), (std::vector<uint32_t>{b}));
        EXPECT_EQ(rd32(head + 4), b);
        EXPECT_EQ(completed_, (std::vector<uint32_t>{z, a}));
        EXPECT_EQ(statuses_, (std::vector<uint32_t>{0xC000000F, 0xC000000F}));
        // The count at +38 started at 3 and drops by one per cancelled request.
        EXPECT_EQ(rd8(e + 38), 1);
        // Bit 0 at +34 marks the request as cancelled. It is what makes the repeated cancel below
        // return without a second completion.
        EXPECT_EQ(rd16(z + 34) & 1, 1);
        EXPECT_EQ(cancel(z), 0x40020000u) << "already cancelled";
        EXPECT_EQ(completed_.size(), 2u);
    }
    // Equal counts mean that the early return for an already cancelled request restores the
    // interrupt level too, if it raised it.
    EXPECT_EQ(levels_->raise.calls.size(), levels_->lower.calls.size());
}

TEST_F(HcdRequests, CancellingOnTheHardwareWaitsForTheFrameBoundary) {
    const uint32_t e = endpoint(2), q = request(0x41, e), other = request(0x41, e);
    // 4 at +34 means the request's descriptors are with the controller, so it can't be completed
    // on the spot. The record's list at 0x42C already holds another request, which must end up
    // linked behind this one.
    wr16(q + 34, 4);
    wr32(record_ + 0x42C, other);
    wr32(record_ + 0x418, 0x10000);
    wr16(hcca_ + 0x80, 0x0010);
    EXPECT_EQ(cancel(q), 0x40020000u);
    EXPECT_EQ(rd32(record_ + 0x42C), q);
    EXPECT_EQ(rd32(q + 36), other);
    EXPECT_EQ(rd8(e + 32), 1) << "paused once";
    EXPECT_EQ(rd8(e + 16), 0x20);
    // The controller may still be using the endpoint in the current frame, so the release frame is
    // the next one: 0x10000 + 0x10 + 1 = 0x10011.
    EXPECT_EQ(rd32(e + 28), 0x10011u);
    // Bit 14 is the skip bit, which tells the controller to pass over the endpoint.
    EXPECT_EQ(rd32(e) & (1u << 14), 1u << 14);
    // Writing 4 to the interrupt status register clears an old start-of-frame event, and the same
    // bit in the enable register asks for the next one. Without the clear, an event from an
    // earlier frame could end the wait too soon.
    EXPECT_EQ(rd32(regs_ + 0x0C), 4u);
    EXPECT_EQ(rd32(regs_ + 0x10), 4u);
    EXPECT_TRUE(completed_.empty());
    EXPECT_EQ(cancel(q), 0x40020000u);
    EXPECT_EQ(rd8(e + 32), 1) << "a second cancel changes nothing";
    EXPECT_EQ(rd32(record_ + 0x42C), q);
    // Two cancels but one raise: the second returned before it touched the interrupt level.
    EXPECT_EQ(levels_->raise.calls.size(), 1u);
}

TEST_F(HcdRequests, CancelRefusedOrDeferred) {
    const uint32_t closing = endpoint(2), q = request(0x41, closing);
    // Bit 0x10 at +16 marks an endpoint that is being closed. The cancel reports pending but
    // leaves the request queued.
    wr8(closing + 16, 0x10);
    queue(record_ + 0x424, {q});
    EXPECT_EQ(cancel(q), 0x40020000u);
    EXPECT_EQ(contents(record_ + 0x424), (std::vector<uint32_t>{q})) << "the close finishes it";
    // Isochronous requests are refused with an error, and their state at +34 stays at 2.
    const uint32_t iso = endpoint(1), r = request(0x41, iso);
    wr16(r + 34, 2);
    EXPECT_EQ(cancel(r), 0x80000600u);
    EXPECT_EQ(rd16(r + 34), 2);
    EXPECT_TRUE(completed_.empty());
}

TEST_F(HcdRequests, FlushCancelsOnlyTheEndpointsWaitingRequests) {
    const uint32_t e = endpoint(2), f = endpoint(2);
    const uint32_t a = request(0x41, e), x = request(0x41, f), b = request(0x41, e), y = request(0x41, f),
                   c = request(0x41, e);
    // The two endpoints' requests alternate, so the flush has to remove entries at the head, in
    // the middle and at the tail in a single walk.
    queue(record_ + 0x424, {a, x, b, y, c});
    wr8(e + 38, 4);
    GuestCall(0x0016D466).ecx(record_).edx(e).pops(0).result(Result::None).run();
    EXPECT_EQ(contents(record_ + 0x424), (std::vector<uint32_t>{x, y}));
    EXPECT_EQ(rd32(record_ + 0x428), y);
    EXPECT_EQ(completed_, (std::vector<uint32_t>{a, b, c}));
    // Three of the four counted requests were waiting; the fourth stays counted because the flush
    // did not complete it.
    EXPECT_EQ(rd8(e + 38), 1);
    // Nothing waiting for it: the queue is left alone.
    wr8(f + 38, 0);
    // x and y do belong to f and are still queued, so it is the zero count that ends this call,
    // not an empty queue.
    GuestCall(0x0016D466).ecx(record_).edx(f).pops(0).result(Result::None).run();
    EXPECT_EQ(contents(record_ + 0x424), (std::vector<uint32_t>{x, y}));
    // All of one endpoint's: the queue empties.
    wr8(f + 38, 2);
    GuestCall(0x0016D466).ecx(record_).edx(f).pops(0).result(Result::None).run();
    EXPECT_TRUE(contents(record_ + 0x424).empty());
    // The tail has to be cleared with the head, or the next append would link onto a request that
    // is already completed.
    EXPECT_EQ(rd32(record_ + 0x428), 0u);
}

// The completion runs while the flush is still at work and may change the queue. The flush must
// therefore have the list consistent before it calls out, and must not write back a head or tail
// it read earlier, or the new request would be lost.
TEST_F(HcdRequests, ACompletionMaySubmitAgainDuringAFlush) {
    const uint32_t e = endpoint(0), f = endpoint(0);
    const uint32_t a = request(0x40, e), later = request(0x40, f);
    queue(record_ + 0x41C, {a});
    wr8(e + 38, 1);
    // This body replaces the one from SetUp, so statuses_ stays empty in this test.
    completion_->body([&](const FakeCall& c) {
        completed_.push_back(c.arg(0));
        // Appends to the queue as the submission would.
        const uint32_t tail = rd32(record_ + 0x420);
        if (tail) wr32(tail + 36, later);
        else wr32(record_ + 0x41C, later);
        wr32(record_ + 0x420, later);
        wr32(later + 36, 0);
    });
    GuestCall(0x0016D466).ecx(record_).edx(e).pops(0).result(Result::None).run();
    EXPECT_EQ(contents(record_ + 0x41C), (std::vector<uint32_t>{later}));
    EXPECT_EQ(rd32(record_ + 0x420), later);
}

TEST_F(HcdRequests, PauseRecordsTheReleaseFrameOnce) {
    const uint32_t e = endpoint(3);
    wr32(e, 0x00085085);
    wr32(record_ + 0x418, 0x10000);
    wr16(hcca_ + 0x80, 0x7FFF);
    wr32(record_ + 0x438, 0x4);  // a DPC pending
    GuestCall(0x0016D4DC).ecx(record_).edx(e).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(e), 0x00085085u | 0x4000);
    // The sum carries past 15 bits: 0x10000 + 0x7FFF + 1 = 0x18000.
    EXPECT_EQ(rd32(e + 28), 0x18000u);
    EXPECT_EQ(rd8(e + 16), 0x60);
    // The frame moves and the enable register is zeroed between the two pauses. A second pause
    // that worked out the release frame again would store 0x10101, and one that asked for the
    // interrupt again would change the register.
    wr16(hcca_ + 0x80, 0x0100);
    wr32(regs_ + 0x10, 0);
    GuestCall(0x0016D4DC).ecx(record_).edx(e).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(e + 32), 2);
    EXPECT_EQ(rd32(e + 28), 0x18000u) << "kept";
    EXPECT_EQ(rd32(regs_ + 0x10), 0u);
}

// The level to raise to comes from the byte at 0x8D9100 + 12, and the level returned by the raise
// must be the one handed to the lower. 0x1A and 0x22 differ so that a mix-up shows.
TEST_F(HcdRequests, ShutdownResetsAtTheInterruptLevel) {
    SlotFake raise(kKfRaiseIrql, 0);
    raise.returns_eax(0x22);
    wr32(record_ + 0x45C, 0);
    wr8(0x8D9100 + 12, 0x1A);
    GuestCall(0x0016D519).args({record_ + 0x4C0}).pops(4).result(Result::None).run();
    ASSERT_EQ(raise.calls.size(), 1u);
    EXPECT_EQ(raise.calls[0].ecx & 0xFF, 0x1Au);
    // Bit 31 of the interrupt disable register turns off the controller's interrupts as a whole.
    EXPECT_EQ(rd32(regs_ + 0x14), 0x80000033u);
    // A control register of 2 leaves bits 6 and 7 at zero, which is the bus reset state, and keeps
    // the list enable bits off.
    EXPECT_EQ(rd32(regs_ + 0x04), 2u);
    ASSERT_EQ(levels_->lower.calls.size(), 1u);
    EXPECT_EQ(levels_->lower.calls[0].ecx & 0xFF, 0x22u);
}

// Adds the open request, whose layout differs from the transfer's, and a free list to take
// endpoint records from. The word at +16, an input in other requests, is here the output that
// receives the new endpoint.
class HcdEndpoints : public HcdRequests {
protected:
    uint32_t open(uint8_t address, uint8_t endpoint_address, uint8_t type, uint8_t interval, uint16_t packet,
                  uint8_t low_speed, uint32_t bitmap = 0) {
        const uint32_t q = request(2);
        wr8(q, 32);
        // The marker shows whether a failed open wrote the output at all.
        wr32(q + 16, 0xABABABAB);
        wr8(q + 20, address);
        wr8(q + 21, endpoint_address);
        wr8(q + 22, type);
        wr8(q + 23, interval);
        wr32(q + 24, bitmap);
        wr16(q + 28, packet);
        wr8(q + 30, low_speed);
        return q;
    }
    // Replaces the whole free list with n records linked through +24. The 0x5A fill stands for old
    // contents, so a field that open forgets to set can't pass as zero. With n = 0 the list is
    // empty.
    void free_records(int n) {
        uint32_t head = 0;
        for (int i = 0; i < n; i++) {
            const uint32_t e = heap(48);
            vavodo_fill(e, 0x5A, 48);
            wr32(e + 24, head);
            head = e;
        }
        wr32(kFreeEndpoints, head);
    }
};

// The control word packs the address in bits 0-6, endpoint number from bit 7, direction from bit
// 11, low speed in bit 13, skip in bit 14 and packet size from bit 16. Bulk OUT 2 at address 1
// gives 1 + 0x100 + 0x800 + 0x4000 + 0x400000 = 0x00404901, with packet 0xF840 cut to its low 11
// bits, 0x40. Only the interrupt cases get a bus time, and low speed costs eight times as much: 8
// * 196 = 1568.
TEST_F(HcdEndpoints, OpenBuildsTheEdAndBusTime) {
    struct Case {
        const char* name;
        uint8_t address, endpoint_address, type, interval;
        uint16_t packet;
        uint8_t low_speed;
        uint32_t control;
        uint16_t time;
    } cases[] = {
        {"interrupt IN 1", 5, 0x81, 3, 8, 8, 0, 0x00085085, 196},
        {"interrupt IN 1, low speed", 5, 0x81, 3, 8, 8, 1, 0x00087085, 1568},
        {"control, bit 7 ignored", 0x85, 0x80, 0, 0, 64, 0, 0x00404005, 0},
        {"bulk OUT 2", 1, 0x02, 2, 0, 0xF840, 0, 0x00404901, 0},
        {"low-speed bit 0 only", 7, 0x03, 2, 0, 8, 2, 0x00084987, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        free_records(1);
        const uint32_t q = open(c.address, c.endpoint_address, c.type, c.interval, c.packet, c.low_speed);
        EXPECT_EQ(submit(q), 0u);
        const uint32_t e = rd32(q + 16);
        ASSERT_NE(e, 0u);
        EXPECT_EQ(rd32(q + 4), 0u);
        EXPECT_EQ(rd32(e), c.control);
        EXPECT_EQ(rd16(e + 34), c.time);
        EXPECT_EQ(rd8(e + 17), c.type);
        EXPECT_EQ(rd8(e + 19), c.interval);
        EXPECT_EQ(rd32(e + 20), e - kOffset);
        EXPECT_EQ(rd32(e + 4), 0u);
        EXPECT_EQ(rd32(e + 8), 0u);
        EXPECT_EQ(rd8(e + 16), 0);
        EXPECT_EQ(rd32(e + 40), 0u) << "the rest of the record cleared";
    }
}

// The record's list head holds a guest address, while the link at +12 and the register at 0x28
// hold controller addresses. Both endpoints are bulk, so the control list head at 0x40C stays 0.
TEST_F(HcdEndpoints, OpenLinksControlAndBulkEndpointsNewestFirst) {
    free_records(2);
    const uint32_t first = open(1, 0x02, 2, 0, 64, 0), second = open(1, 0x83, 2, 0, 64, 0);
    submit(first);
    submit(second);
    const uint32_t e1 = rd32(first + 16), e2 = rd32(second + 16);
    EXPECT_EQ(rd32(record_ + 0x410), e2);
    EXPECT_EQ(rd32(e2 + 12), e1 - kOffset);
    EXPECT_EQ(rd32(regs_ + 0x28), e2 - kOffset);
    EXPECT_EQ(rd32(record_ + 0x40C), 0u);
}

TEST_F(HcdEndpoints, OpenTakesTheToggleFromTheBitmap) {
    const uint32_t bitmap = heap(4);
    // OUT endpoints use bits 0-15 and IN endpoints bits 16-31, by endpoint number. Bit 17 is thus
    // IN 1 and bit 2 is OUT 2; a set bit starts the head word with the toggle, 2.
    wr32(bitmap, (1u << 17) | (1u << 2));
    struct Case {
        uint8_t endpoint_address;
        uint32_t bitmap, head;
    } cases[] = {{0x81, bitmap, 2}, {0x01, bitmap, 0}, {0x02, bitmap, 2}, {0x82, bitmap, 0}, {0x81, 0, 0}};
    for (const Case& c : cases) {
        free_records(1);
        const uint32_t q = open(3, c.endpoint_address, 2, 0, 64, 0, c.bitmap);
        submit(q);
        EXPECT_EQ(rd32(rd32(q + 16) + 8), c.head) << std::hex << int(c.endpoint_address) << " " << c.bitmap;
    }
    // A bitmap address of 0 is never read: guest page 0 traps.
    free_records(1);
    const uint32_t q = open(3, 0x81, 2, 0, 64, 0, 0);
    submit(q);
    EXPECT_EQ(rd32(rd32(q + 16) + 8), 0u);
}

TEST_F(HcdEndpoints, OpenFailures) {
    wr32(kFreeEndpoints, 0);
    const uint32_t q = open(1, 0x81, 3, 8, 8, 0);
    EXPECT_EQ(submit(q), 0x80000100u);
    EXPECT_EQ(rd32(q + 16), 0xABABABABu) << "untouched";
    EXPECT_EQ(rd32(q + 4), 0x80000100u);

    free_records(1);
    const uint32_t record = rd32(kFreeEndpoints);
    // The endpoint needs 196 of bus time, so a limit of 100 refuses it after a record has been
    // taken. This failure zeroes the output, unlike the empty free list above.
    wr16(record_ + 0x414, 100);
    const uint32_t r = open(1, 0x81, 3, 8, 8, 0);
    EXPECT_EQ(submit(r), 0x80000800u);
    EXPECT_EQ(rd32(r + 16), 0u);
    EXPECT_EQ(rd32(kFreeEndpoints), record) << "the record goes back";
    EXPECT_EQ(levels_->raise.calls.size(), levels_->lower.calls.size());
}

TEST_F(HcdEndpoints, CloseQueuesTheRequestAndLaterCancelsWait) {
    free_records(1);
    const uint32_t o = open(1, 0x02, 2, 0, 64, 0);
    submit(o);
    const uint32_t e = rd32(o + 16);
    // Of the two requests counted below, one still waits in the queue and one is with the
    // controller. The close can finish the first at once but has to stay pending for the second.
    const uint32_t waiting = request(0x41, e), on_hardware = request(0x41, e);
    queue(record_ + 0x424, {waiting});
    wr8(e + 38, 2);
    wr16(on_hardware + 34, 4);
    const uint32_t close = request(0x43, e);
    EXPECT_EQ(submit(close), 0x40000000u);
    EXPECT_EQ(rd32(close + 4), 0xDDDDDDDDu);
    EXPECT_EQ(rd8(e + 16) & 0x30, 0x30) << "closing and paused";
    EXPECT_EQ(rd32(record_ + 0x434), close);
    EXPECT_EQ(rd32(record_ + 0x410), 0u) << "off the bulk list";
    // The open request is in the log too, since it completed through the same routine.
    EXPECT_EQ(completed_, (std::vector<uint32_t>{o, waiting}));
    EXPECT_EQ(statuses_.back(), 0xC000000Fu);
    EXPECT_EQ(cancel(on_hardware), 0x40020000u);
    EXPECT_EQ(rd32(record_ + 0x42C), 0u) << "the close finishes it";
}

TEST_F(HcdEndpoints, AbortCompletesAtOnceOrWaits) {
    const uint32_t idle = endpoint(2);
    const uint32_t a = request(0x46, idle);
    EXPECT_EQ(submit(a), 0u);
    EXPECT_EQ(completed_, (std::vector<uint32_t>{a}));
    EXPECT_EQ(rd32(a + 4), 0u);
    EXPECT_EQ(rd8(idle + 16), 0);

    // The count at +39 says a request is with the controller, so the abort pauses the endpoint and
    // waits on the record's list at 0x430. The idle endpoint above was not even paused.
    const uint32_t busy = endpoint(3);
    wr8(busy + 39, 1);
    const uint32_t b = request(0x46, busy);
    EXPECT_EQ(submit(b), 0x40000000u);
    EXPECT_EQ(rd32(record_ + 0x430), b);
    EXPECT_EQ(rd8(busy + 16), 0x20);
    EXPECT_EQ(completed_.size(), 1u);
}

}  // namespace
