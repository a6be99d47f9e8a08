// Cancel, abort and close work at frame boundaries, and the root hub's
// ports: attach and detach, port reset with its time-out, port disable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hcd_test_controller.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Cancels, aborts and closes wait on three lists in the record, at +0x42C, +0x430 and +0x434. Each
// paused endpoint carries a release frame at +28, and the worker of a list leaves an entry alone
// until that frame has come, because the controller may still be using the descriptors.
class HcdFrameWork : public ControllerTest {
protected:
    // Runs one list's worker for the given frame. Only AL counts: 1 says that entries are left for
    // a later frame, 0 that the list is empty.
    uint32_t work(uint32_t routine, uint32_t frame) {
        return GuestCall(routine).ecx(record_).edx(frame).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    uint32_t cancel(uint32_t q) {
        return GuestCall(0x0016D554).args({record_, q}).pops(8).result(Result::Eax).run().eax;
    }
};

TEST_F(HcdFrameWork, CancelIsWorkedFromItsReleaseFrame) {
    const uint32_t e = endpoint(2, 8), q = request(e, 16, 2);
    submit(q);
    const uint32_t free_before = free_count();
    set_frame(100);
    // The request is only queued here. Its endpoint is paused and released in the next frame, 100
    // + 1.
    EXPECT_EQ(cancel(q), 0x40020000u);
    EXPECT_EQ(rd32(e + 28), 101u);
    // Frame 100 is one too early, so the request stays at the head of the list and nothing
    // completes.
    EXPECT_EQ(work(0x0016EF44, 100), 1u);
    EXPECT_EQ(rd32(record_ + 0x42C), q);
    EXPECT_TRUE(completed_.empty());
    EXPECT_EQ(work(0x0016EF44, 101), 0u);
    ASSERT_EQ(completed_.size(), 1u);
    EXPECT_EQ(statuses_[0], 0xC000000Fu);
    EXPECT_EQ(rd32(record_ + 0x42C), 0u);
    // The request's 16 bytes in packets of 8 took two descriptors, and both are back. The count
    // was read after the submit, so they were missing from it.
    EXPECT_EQ(free_count(), free_before + 2);
    // Head and tail are equal once the head's four low bits are masked off, which is how an empty
    // queue looks to the controller.
    EXPECT_EQ(rd32(e + 8) & ~0xFu, rd32(e + 4)) << "idle";
    EXPECT_EQ(rd8(e + 32), 0);
    EXPECT_EQ(rd8(e + 16), 0);
    EXPECT_EQ(rd32(e) & 0x4000, 0u);
}

TEST_F(HcdFrameWork, PausedWhileADpcWasPendingWaitsOneFrameMore) {
    const uint32_t e = endpoint(2, 8), q = request(e, 8, 2);
    submit(q);
    set_frame(100);
    // A nonzero +0x438 while the cancel runs is what adds flag 0x40 to the pause. It is cleared
    // again before the worker runs, so the later delay comes from the flag alone.
    wr32(record_ + 0x438, 2);
    cancel(q);
    wr32(record_ + 0x438, 0);
    EXPECT_EQ(rd8(e + 16), 0x60);
    // The release frame has come, but the flag uses this turn up: it is cleared and the release
    // moves from 101 to 102. The request completes at the second turn.
    EXPECT_EQ(work(0x0016EF44, 101), 1u);
    EXPECT_EQ(rd8(e + 16), 0x20) << "0x40 cleared";
    EXPECT_EQ(rd32(e + 28), 102u);
    EXPECT_TRUE(completed_.empty());
    EXPECT_EQ(work(0x0016EF44, 102), 0u);
    EXPECT_EQ(completed_.size(), 1u);
}

TEST_F(HcdFrameWork, CancellingTheMiddleRequestKeepsTheOthersInOrder) {
    const uint32_t e = endpoint(2, 8);
    const uint32_t a = request(e, 8, 2), b = request(e, 16, 2), c = request(e, 8, 2);
    for (uint32_t q : {a, b, c}) submit(q);
    // Request A stays first, so unlinking B must leave the head pointer alone, flags included.
    const uint32_t head = rd32(e + 8);
    set_frame(7);
    cancel(b);
    EXPECT_EQ(work(0x0016EF44, 8), 0u);
    EXPECT_EQ(completed_, (std::vector<uint32_t>{b}));
    EXPECT_EQ(rd32(e + 8), head);
    // The chain now reads A, C and the tail.
    const uint32_t ta = head_td(e);
    EXPECT_EQ(rd32(ta + 24), a);
    // Links between descriptors are physical addresses; kOffset turns one back into an address the
    // test can read. B's two descriptors must have gone from between A and C.
    const uint32_t tc = rd32(ta + 8) + kOffset;
    EXPECT_EQ(rd32(tc + 24), c);
    EXPECT_EQ(rd32(tc + 8), rd32(e + 4));
    // Both remaining requests finish before one DPC runs, so this also shows that they are
    // reported in the order they were submitted.
    finish_head(e, 0);
    finish_head(e, 0);
    run_dpc(0x02);
    EXPECT_EQ(completed_, (std::vector<uint32_t>{b, a, c}));
    EXPECT_EQ(statuses_, (std::vector<uint32_t>{0xC000000F, 0, 0}));
}

TEST_F(HcdFrameWork, AbortsOfTwoEndpointsAreKeptThenWorked) {
    const uint32_t e = endpoint(2, 8), f = endpoint(3, 8);
    const uint32_t qe = request(e, 8, 2), qf = request(f, 8, 2);
    submit(qe);
    submit(qf);
    set_frame(50);
    const uint32_t ae = request(e, 0, 0, 0x46), af = request(f, 0, 0, 0x46);
    EXPECT_EQ(submit(ae), 0x40000000u);
    EXPECT_EQ(submit(af), 0x40000000u);
    // The abort submitted last, AF, heads the list. Both are due at frame 51, so at frame 50 the
    // worker takes each off and pushes it back, which turns the list round to AE, then AF.
    EXPECT_EQ(work(0x0016F09C, 50), 1u);
    EXPECT_EQ(rd32(record_ + 0x430), ae) << "put back in reverse order";
    EXPECT_EQ(rd32(ae + 20), af);
    EXPECT_EQ(work(0x0016F09C, 51), 0u);
    // Each endpoint's outstanding request is completed before the abort that ended it. AE comes
    // first because of the reversal one frame earlier.
    EXPECT_EQ(completed_, (std::vector<uint32_t>{qe, ae, qf, af}));
    EXPECT_EQ(statuses_, (std::vector<uint32_t>{0xC000000F, 0, 0xC000000F, 0}));
    for (uint32_t k : {e, f}) {
        EXPECT_EQ(rd32(k + 4), 0u) << "every descriptor off, the tail too";
        EXPECT_EQ(rd32(k) & 0x4000, 0u) << "resumed";
    }
}

TEST_F(HcdFrameWork, CloseSavesTheToggleAndFreesTheEndpoint) {
    // The bitmap holds one toggle bit for each endpoint and direction. Endpoint 2 uses bit 2 (0x4)
    // for OUT and bit 18 (0x40000) for IN. A close sets or clears its own bit and must keep the
    // other, so OUT without carry turns 0x40004 into 0x40000.
    struct Case {
        bool in, carry;
        uint32_t before, after;
    } cases[] = {{true, true, 0, 0x40000}, {false, false, 0x4 | 0x40000, 0x40000}, {false, true, 0, 0x4},
                 {true, false, 0x40004, 0x4}};
    for (const Case& c : cases) {
        const uint32_t e = endpoint(2, 8, 2, c.in), bitmap = heap(4);
        wr32(bitmap, c.before);
        // Bit 1 of the head pointer is the toggle carry, the value that has to outlive the
        // endpoint.
        wr32(e + 8, c.carry ? 2 : 0);
        wr32(kFreeEndpoints, 0);
        const uint32_t close = request(e, 0, 0, 0x43);
        wr32(close + 24, bitmap);
        // The close goes straight onto the list, past the submit entry, so that the release frame
        // and the queue are exactly what the case sets.
        wr32(record_ + 0x434, close);
        wr32(close + 20, 0);
        wr32(e + 28, 10);
        EXPECT_EQ(work(0x0016F123, 10), 0u);
        EXPECT_EQ(rd32(bitmap), c.after) << c.in << c.carry;
        EXPECT_EQ(rd32(kFreeEndpoints), e);
        EXPECT_EQ(rd32(close + 4), 0u);
    }
    // Flag 0x40 defers a close without moving its release frame.
    const uint32_t e = endpoint(2, 8), close = request(e, 0, 0, 0x43);
    wr8(e + 16, 0x60);
    wr32(e + 28, 10);
    wr32(record_ + 0x434, close);
    // Frame 12 is past the release frame, so only the flag can hold the close back.
    EXPECT_EQ(work(0x0016F123, 12), 1u);
    EXPECT_EQ(rd32(e + 28), 10u);
}

TEST_F(HcdFrameWork, ClosingThroughTheEntryEndsWithTheEndpointFree) {
    const uint32_t e = endpoint(3, 8, 2, true);
    wr32(kFreeEndpoints, 0);
    const uint32_t q = request(e, 8, 2);
    submit(q);
    const uint32_t close = request(e, 0, 0, 0x43);
    set_frame(20);
    EXPECT_EQ(submit(close), 0x40000000u);
    // The close was submitted at frame 20, so it is due at 21. The request still queued is
    // completed first, since its descriptors go together with the endpoint.
    EXPECT_EQ(work(0x0016F123, 21), 0u);
    EXPECT_EQ(completed_, (std::vector<uint32_t>{q, close}));
    EXPECT_EQ(rd32(kFreeEndpoints), e);
}

TEST_F(HcdFrameWork, AnIdleEndpointLosesOnlyItsTail) {
    const uint32_t e = endpoint(2, 8), q = request(e, 8, 2);
    submit(q);
    finish_head(e, 0);
    run_dpc(0x02);
    const uint32_t free_before = free_count();
    // Sets the toggle carry, to show that emptying the queue clears the addresses but keeps the
    // flag bits.
    wr32(e + 8, rd32(e + 8) | 2);
    GuestCall(0x0016F046).ecx(record_).edx(e).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(e + 4), 0u);
    EXPECT_EQ(rd32(e + 8), 2u) << "the flags alone";
    // With the queue empty only the tail placeholder is left to free, and the finished request
    // must not be completed a second time.
    EXPECT_EQ(free_count(), free_before + 1);
    EXPECT_EQ(completed_.size(), 1u);
}

// Attach and detach are replaced by fakes that write to one shared list, so their order is checked
// as well as their calls.
class HcdRootHub : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        attach_ = std::make_unique<FakeFn>(0x0016BF57, 8);
        detach_ = std::make_unique<FakeFn>(0x0016C287, 8);
        attach_->args(2).body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), record_);
            notes_.push_back("attach " + std::to_string(c.arg(1)));
        });
        detach_->args(2).body([this](const FakeCall& c) { notes_.push_back("detach " + std::to_string(c.arg(1))); });
    }
    void scan() { GuestCall(0x0016E5E4).ecx(record_).pops(0).result(Result::None).run(); }
    // Ports count from 1: port 1 is at +0x54 and port 4 at +0x60.
    uint32_t port(uint32_t p) const { return regs_ + 0x50 + 4 * p; }
    std::unique_ptr<FakeFn> attach_, detach_;
    std::vector<std::string> notes_;
};

TEST_F(HcdRootHub, ConnectionChangesBecomeNotifications) {
    // Bit 16 of a port's status says that the connection changed, bit 0 whether a device is there
    // now. The byte at +0x461 has one bit for each attached port, 0x2 for port 2. A change that
    // finds a device on a port already marked means it was swapped between scans, so a detach must
    // come before the attach.
    struct Case {
        const char* name;
        uint32_t status;
        uint8_t attached, attached_after;
        std::vector<std::string> notes;
    } cases[] = {
        {"connect", 0x00010101, 0x0, 0x2, {"attach 2"}},
        {"replugged between scans", 0x00010101, 0x2, 0x2, {"detach 2", "attach 2"}},
        {"disconnect", 0x00010100, 0x2, 0x0, {"detach 2"}},
        {"disconnect, never attached", 0x00010100, 0x1, 0x1, {}},
        {"no change", 0x00000101, 0x0, 0x0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notes_.clear();
        wr8(record_ + 0x461, c.attached);
        for (uint32_t p = 1; p <= 4; p++) wr32(port(p), 0);
        wr32(port(2), c.status);
        scan();
        EXPECT_EQ(notes_, c.notes);
        EXPECT_EQ(rd8(record_ + 0x461), c.attached_after);
        // The scan writes the change bits back to acknowledge them. Plain memory keeps what was
        // written, so the low half reads 0. The last row shows that the write is made even with no
        // change pending.
        EXPECT_EQ(rd32(port(2)), c.status & 0xFFFF0000);
    }
}

TEST_F(HcdRootHub, PortResetFinishesInTheScanOrTimesOut) {
    SlotFake set_timer(kKeSetTimer, 16), cancel_timer(kKeCancelTimer, 4);
    set_timer.args(4).returns_eax(0x77);
    cancel_timer.args(1);
    FakeFn routine(0x0016FF80, 8);
    routine.args(2);
    const uint32_t reset = 0x0016E54F;
    GuestCallResult r = GuestCall(reset).args({record_, 3, 0x0016FF80, 0xC0C0}).pops(16).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x77u);
    EXPECT_EQ(rd32(port(3)), 0x10u) << "port 3 is +0x5C";
    EXPECT_EQ(regs_ + 0x5C, port(3));
    // The due time is the 64-bit value -1000000 in units of 100 ns, which is 100 ms from now. The
    // last argument is the DPC whose routine reports the time-out.
    EXPECT_EQ(set_timer.calls[0].args,
              (std::vector<uint32_t>{record_ + 0x478, 0xFFF0BDC0, 0xFFFFFFFF, record_ + 0x4A0}));
    wr32(port(3), 0x00100203);  // reset done, low-speed device
    scan();
    ASSERT_EQ(routine.calls.size(), 1u);
    EXPECT_EQ(routine.calls[0].args, (std::vector<uint32_t>{0x01000000, 0xC0C0}));
    EXPECT_EQ(cancel_timer.calls[0].arg(0), record_ + 0x478);
    // Clearing the stored routine is what decides between scan and time-out: whichever comes first
    // takes it, and the other finds 0.
    EXPECT_EQ(rd32(record_ + 0x470), 0u);
    // A time-out after the scan has taken the routine does nothing.
    GuestCall(0x0016E5B9).args({record_ + 0x4A0, record_, 0, 0}).pops(16).result(Result::None).run();
    EXPECT_EQ(routine.calls.size(), 1u);

    // No change within 100 ms: the time-out reports it; a late change is
    // only acknowledged.
    GuestCall(reset).args({record_, 1, 0x0016FF80, 0xD0D0}).pops(16).result(Result::Eax).run();
    GuestCall(0x0016E5B9).args({record_ + 0x4A0, record_, 0, 0}).pops(16).result(Result::None).run();
    ASSERT_EQ(routine.calls.size(), 2u);
    EXPECT_EQ(routine.calls[1].args, (std::vector<uint32_t>{0x80000600, 0xD0D0}));
    // The time-out has already taken the routine, so this change must neither call it again nor
    // cancel the timer.
    wr32(port(1), 0x00100003);
    scan();
    EXPECT_EQ(routine.calls.size(), 2u);
    EXPECT_EQ(cancel_timer.calls.size(), 1u);
    EXPECT_EQ(rd32(port(1)), 0x00100000u);
    // A full-speed device.
    GuestCall(reset).args({record_, 1, 0x0016FF80, 0xE0E0}).pops(16).result(Result::Eax).run();
    wr32(port(1), 0x00100003);
    scan();
    EXPECT_EQ(routine.calls[2].args, (std::vector<uint32_t>{0, 0xE0E0}));
}

TEST_F(HcdRootHub, PortDisable) {
    GuestCall(0x0016E59C).args({record_, 4}).pops(8).result(Result::None).run();
    // In a write to a port register bit 0 means clear the port enable, while in a read it tells of
    // a connection.
    EXPECT_EQ(rd32(port(4)), 1u);
}

}  // namespace
