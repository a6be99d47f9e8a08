// The interrupt routine, the DPC and the done queue: requests finish in
// completion order with their byte counts and statuses, and errors free
// what is left of a request.
#include <gtest/gtest.h>

#include "hcd_test_controller.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// The interrupt routine is called directly with the interrupt object and the controller record. It
// returns a byte, 1 when the interrupt was this controller's and 0 when not, so the upper bits of
// eax are masked off.
class HcdInterrupt : public ControllerTest {
protected:
    uint32_t interrupt() {
        return GuestCall(0x0016EB2F).args({0x8D9100, record_}).pops(8).result(Result::Al).run().eax & 0xFF;
    }
};

TEST_F(HcdInterrupt, FrameNumberOverflowAndOverrunStayInTheRoutine) {
    SlotFake insert(kKeInsertQueueDpc, 12);
    // The frame counter in the HCCA has 16 bits and overflow is reported when its bit 15 changes,
    // so the high part moves by 0x8000 each time: 0 to 0x8000, then 0x8000 to 0x10000. The overrun
    // row, status 0x01, must leave it alone.
    struct Case {
        uint32_t status, high;
        uint16_t frame;
        uint32_t new_high, acknowledged;
    } cases[] = {
        {0x20, 0x0000, 0x8001, 0x8000, 0x20},
        {0x20, 0x8000, 0x0001, 0x10000, 0x20},
        {0x01, 0x8000, 0x0001, 0x8000, 0x01},
    };
    for (const Case& c : cases) {
        wr32(regs_ + 0x10, 0x80000063);
        wr32(regs_ + 0x0C, c.status);
        wr32(regs_ + 0x14, 0);
        wr32(record_ + 0x418, c.high);
        wr16(hcca_ + 0x80, c.frame);
        EXPECT_EQ(interrupt(), 1u);
        EXPECT_EQ(rd32(record_ + 0x418), c.new_high);
        EXPECT_EQ(rd32(regs_ + 0x0C), c.acknowledged);
        EXPECT_EQ(rd32(regs_ + 0x14), 0x80000000u) << "master enable was turned off";
        // The page keeps just the last write, so the value shows that only the master bit was
        // written again, not the whole enable set.
        EXPECT_EQ(rd32(regs_ + 0x10), 0x80000000u) << "and on again";
        EXPECT_EQ(rd32(record_ + 0x438), 0u);
    }
    EXPECT_EQ(insert.calls.size(), 0u);
    EXPECT_EQ(rd32(0x8D6C14), 3u);
}

TEST_F(HcdInterrupt, NotThisControllersInterrupt) {
    SlotFake insert(kKeInsertQueueDpc, 12);
    struct Case {
        uint32_t enable, status;
    } cases[] = {{0x00000063, 0x02}, {0x80000040, 0x02}, {0x80000063, 0}};
    for (const Case& c : cases) {
        wr32(regs_ + 0x10, c.enable);
        wr32(regs_ + 0x0C, c.status);
        EXPECT_EQ(interrupt(), 0u);
        EXPECT_EQ(rd32(regs_ + 0x14), 0u);
        EXPECT_EQ(rd32(regs_ + 0x10), c.enable);
    }
    EXPECT_EQ(insert.calls.size(), 0u);
}

TEST_F(HcdInterrupt, OtherWorkGoesToTheDpcWithTheMasterEnableOff) {
    SlotFake insert(kKeInsertQueueDpc, 12);
    insert.args(3);
    wr32(regs_ + 0x10, 0x80000067);
    wr32(regs_ + 0x0C, 0x63);
    EXPECT_EQ(interrupt(), 1u);
    // Of status 0x63, the frame overflow 0x20 and the overrun 0x01 are dealt with in the routine,
    // and the remaining 0x42 is saved for the DPC.
    EXPECT_EQ(rd32(record_ + 0x438), 0x42u);
    ASSERT_EQ(insert.calls.size(), 1u);
    EXPECT_EQ(insert.calls[0].args, (std::vector<uint32_t>{record_ + 0x440, 0, 0}));
    EXPECT_EQ(rd32(regs_ + 0x10), 0x80000067u) << "not enabled again here";
}

class HcdDoneQueue : public ControllerTest {};

TEST_F(HcdDoneQueue, DoneListIsRetiredInCompletionOrder) {
    const uint32_t e = endpoint(2, 64);
    const uint32_t a = request(e, 8, 2), b = request(e, 8, 2), c = request(e, 8, 2);
    for (uint32_t q : {a, b, c}) EXPECT_EQ(submit(q), 0x40000000u);
    const uint32_t free_before = free_count();
    // The controller puts each finished descriptor at the front of the done list, so the DPC has
    // to reverse the list to complete a before b and c.
    for (int i = 0; i < 3; i++) finish_head(e, 0);  // the list reads C, B, A
    run_dpc(0x02);
    EXPECT_EQ(completed_, (std::vector<uint32_t>{a, b, c}));
    EXPECT_EQ(statuses_, (std::vector<uint32_t>{0, 0, 0}));
    for (uint32_t q : {a, b, c}) {
        EXPECT_EQ(rd32(q + 20), 8u);
        EXPECT_EQ(rd16(q + 34) & 8, 8);
    }
    // The count was taken after submitting, so the three extra are one descriptor back from each
    // request.
    EXPECT_EQ(free_count(), free_before + 3);
    EXPECT_EQ(rd16(kBulkAvailable), 20);
    // The done head in the HCCA is cleared before the acknowledgement matters to the controller,
    // which writes a new list there only once the done bit in the status is clear.
    EXPECT_EQ(rd32(hcca_ + 0x84), 0u);
    EXPECT_EQ(rd32(regs_ + 0x0C), 0x02u);
    EXPECT_EQ(rd32(regs_ + 0x08), 0x06u);
    EXPECT_EQ(rd32(regs_ + 0x10), 0x80000000u);
    EXPECT_EQ(rd8(e + 39), 0);
    ASSERT_EQ(lock_->calls.size(), 6u) << "three locks, three unlocks";
    // The last argument, 1, makes this an unlock of the same 8 bytes that were locked for request
    // a.
    EXPECT_EQ(lock_->calls[3].args, (std::vector<uint32_t>{rd32(a + 24), 8, 1}));
    EXPECT_EQ(frame_clock_->calls.size(), 1u);
}

TEST_F(HcdDoneQueue, BytesMovedInsideAPageAndAcrossPages) {
    // The buffer holds 10 bytes. From 0xFFC a move of 4 takes the pointer to the next page, so the
    // count must be right although start and current lie in different pages; a move of 2 stays in
    // the first page while the end is already in the second.
    struct Case {
        uint32_t start_in_page, current_delta;
        uint32_t moved;
    } cases[] = {
        {0x100, 4, 4},       // 4 bytes of 10 in one page
        {0xFFC, 4, 4},       // CurrentBufferPointer now in the second page
        {0xFFC, 2, 2},       // still in the first page, BufferEnd in the second
        {0x100, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.start_in_page);
        const uint32_t e = endpoint(2, 64), q = request(e, 10, 2);
        const uint32_t page = heap(0x2000, 0x1000);
        wr32(q + 24, page + k.start_in_page);
        // Short packets are accepted, so the underrun code 9 used below still ends with status 0.
        wr8(q + 29, 1);
        submit(q);
        const uint32_t td = head_td(e);
        const uint32_t start = rd32(td + 4);
        // BufferEnd is the address of the last byte, not one past it: 10 bytes end at start + 9.
        EXPECT_EQ(rd32(td + 12), start + 9);
        finish_head(e, 9, start + k.current_delta);
        completed_.clear();
        run_dpc(0x02);
        ASSERT_EQ(completed_.size(), 1u);
        EXPECT_EQ(rd32(q + 20), k.moved);
        EXPECT_EQ(rd32(q + 4), 0u);
    }
}

TEST_F(HcdDoneQueue, StallOnAControlDataStageFreesTheRequest) {
    const uint32_t e = endpoint(0, 8), q = request(e, 16, 2, 0x40);
    const uint32_t free_before = free_count();
    EXPECT_EQ(submit(q), 0x40000000u);
    EXPECT_EQ(free_count(), free_before - 6) << "setup, its bytes, two data, status, tail";
    finish_head(e, 0);  // setup
    finish_head(e, 4);  // the first data packet stalls
    run_dpc(0x02);
    ASSERT_EQ(completed_.size(), 1u);
    // The status is 0xC0000000 with the controller's condition code in the low bits: 4 for a stall
    // here, 9 for a short packet further down.
    EXPECT_EQ(statuses_[0], 0xC0000004u);
    EXPECT_EQ(free_count(), free_before - 1) << "only the endpoint's tail is left";
    EXPECT_EQ(rd32(e + 8) & 1, 0u) << "a control endpoint is not left halted";
    // The low four bits of the head hold flags such as halted and the toggle carry, so they are
    // masked off. Head equal to tail means an empty queue.
    EXPECT_EQ(rd32(e + 8) & ~0xFu, rd32(e + 4));
    EXPECT_EQ(rd16(kControlAvailable), 20);
}

TEST_F(HcdDoneQueue, ShortBulkPacketAcceptedOrRefused) {
    struct Case {
        uint8_t accept;
        uint32_t status, moved, halted;
    } cases[] = {{1, 0, 3, 0}, {0, 0xC0000009, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.accept));
        completed_.clear();
        statuses_.clear();
        // Sixteen bytes in packets of 8 make two descriptors, and the first ends after 3 bytes. A
        // new endpoint is made for each row, because a refused short packet leaves its endpoint
        // halted.
        const uint32_t e = endpoint(2, 8), q = request(e, 16, 2);
        wr8(q + 29, c.accept);
        submit(q);
        const uint32_t td = head_td(e);
        finish_head(e, 9, rd32(td + 4) + 3);
        run_dpc(0x02);
        ASSERT_EQ(completed_.size(), 1u);
        EXPECT_EQ(statuses_[0], c.status);
        EXPECT_EQ(rd32(q + 20), c.moved);
        EXPECT_EQ(rd32(e + 8) & 1, c.halted);
        EXPECT_EQ(rd32(e + 8) & ~0xFu, rd32(e + 4)) << "both descriptors freed";
    }
}

TEST_F(HcdDoneQueue, ShortControlDataStageStillRunsTheStatusStage) {
    const uint32_t e = endpoint(0, 8), q = request(e, 16, 2, 0x40);
    wr8(q + 29, 1);
    submit(q);
    finish_head(e, 0);
    const uint32_t data = head_td(e);
    // The packet brings 5 of 8 bytes. The second data descriptor must be skipped, but the request
    // may not complete until the status stage has run; the count of 5 has to survive until then.
    finish_head(e, 9, rd32(data + 4) + 5);
    run_dpc(0x02);
    EXPECT_TRUE(completed_.empty());
    const uint32_t status = head_td(e);
    ASSERT_NE(status, 0u);
    EXPECT_EQ(rd8(status + 30), 2) << "the status stage is next";
    finish_head(e, 0);
    run_dpc(0x02);
    ASSERT_EQ(completed_.size(), 1u);
    EXPECT_EQ(statuses_[0], 0u);
    EXPECT_EQ(rd32(q + 20), 5u);
}

TEST_F(HcdDoneQueue, ZeroLengthBulkTransferCompletes) {
    // Even an empty transfer needs one descriptor, as its completion is what finishes the request.
    const uint32_t e = endpoint(2, 64), q = request(e, 0, 1);
    EXPECT_EQ(submit(q), 0x40000000u);
    finish_head(e, 0);
    run_dpc(0x02);
    ASSERT_EQ(completed_.size(), 1u);
    EXPECT_EQ(statuses_[0], 0u);
    EXPECT_EQ(rd32(q + 20), 0u);
    EXPECT_EQ(rd16(kBulkAvailable), 20);
}

TEST_F(HcdDoneQueue, DpcAcknowledgesAndComesBackForFrameWork) {
    FakeFn scan(0x0016E5E4, 0);
    FakeFn cancel(0x0016EF44, 0), abort(0x0016F09C, 0), close(0x0016F123, 0);
    std::vector<std::string> order;
    cancel.body([&](const FakeCall& c) { order.push_back("cancel " + std::to_string(c.edx)); });
    abort.body([&](const FakeCall&) { order.push_back("abort"); }).returns_eax(0xFFFFFF01);
    close.body([&](const FakeCall&) { order.push_back("close"); });
    scan.body([&](const FakeCall&) { order.push_back("scan"); });
    set_frame(0x12345);
    // 0x40 is the root hub change and 0x04 StartOfFrame. Their work runs in a fixed order, with
    // the cancel step given the full frame number, 0x12345.
    run_dpc(0x44 | 0x10);
    EXPECT_EQ(order, (std::vector<std::string>{"cancel " + std::to_string(0x12345), "abort", "close", "scan"}));
    EXPECT_EQ(rd32(regs_ + 0x14), 0x04u) << "StartOfFrame disabled";
    EXPECT_EQ(rd32(regs_ + 0x0C), 0x10u) << "the last acknowledgement: the other bits";
    EXPECT_EQ(rd32(regs_ + 0x10), 0x80000000u);
    // Frame work left: StartOfFrame enabled again before the master enable.
    std::vector<uint32_t> enables;
    // Sampled inside the scan, because the master enable written afterwards replaces the value on
    // the plain page.
    scan.body([&](const FakeCall&) { enables.push_back(rd32(regs_ + 0x10)); });
    run_dpc(0x40);
    EXPECT_EQ(enables, (std::vector<uint32_t>{0x04}));
}

}  // namespace
