// Isochronous endpoints: open, submit, start, stop, retire and close on a
// controller record over plain memory with a ring of four slots.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "hcd_test_controller.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

const uint32_t kClientRoutine = 0x0016FF50;
const uint32_t kUnlockPhysicalPage = 0x0017012C;

// Open takes a block holding a ring of slots and an endpoint. Submit fills the next slot, start
// gives the filled slots their frames and clears the skip bit, and retire hands a finished slot
// back. The helpers build just the request fields each routine reads.
class HcdIsochronous : public ControllerTest {
protected:
    void SetUp() override {
        // A case starts afresh: the previous case's fakes go before new ones take their addresses.
        client_.reset();
        delay_.reset();
        unlock_.reset();
        completion_.reset();
        frame_clock_.reset();
        physical_.reset();
        lock_.reset();
        levels_.reset();
        completed_.clear();
        statuses_.clear();
        ControllerTest::SetUp();
        wr32(kIsoRingLength, 4);
        // Four slots of 64 bytes are followed by a 48-byte endpoint, so the endpoint starts at
        // block + 256. The alignment of 16 keeps the low four bits of descriptor addresses free.
        block_ = heap(4 * 64 + 48, 16);
        wr32(block_, 0);
        wr32(kFreeIsoBlocks, block_);
        unlock_ = std::make_unique<SlotFake>(kUnlockPhysicalPage, 8);
        unlock_->args(2);
        delay_ = std::make_unique<SlotFake>(kKeDelayExecutionThread, 12);
        delay_->args(3);
        client_ = std::make_unique<FakeFn>(kClientRoutine, 8);
        client_->args(2);
        // An immediate start takes the frame after the current one, so the frames expected below
        // count from 101 unless a case moves the clock.
        set_frame(100);
    }
    void TearDown() override {
        client_.reset();
        delay_.reset();
        unlock_.reset();
        ControllerTest::TearDown();
    }
    uint32_t call(uint32_t routine, uint32_t request) {
        return GuestCall(routine).ecx(record_).edx(request).pops(0).result(Result::Eax).run().eax;
    }
    // Opens endpoint 1, direction IN (0x81), at device address 5. The endpoint's address comes
    // back in the request and is kept for the later calls.
    uint32_t open(uint16_t packet = 40, bool circular = false) {
        const uint32_t q = heap(48);
        wr8(q + 1, 9);
        wr8(q + 20, 5);
        wr8(q + 21, 0x81);
        wr16(q + 22, packet);
        wr8(q + 24, circular ? 1 : 0);
        EXPECT_EQ(call(0x0016F325, q), 0u);
        endpoint_ = rd32(q + 16);
        return endpoint_;
    }
    // A buffer of packets at `data`, to the client routine.
    uint32_t submit(std::vector<uint16_t> packets, uint32_t data = 0, uint32_t routine = kClientRoutine) {
        const uint32_t b = heap(32);
        wr32(b + 0, static_cast<uint32_t>(packets.size()));
        wr32(b + 4, data ? data : heap(1024));
        // There is room for eight lengths before the routine at +24. A ninth would overwrite it,
        // so it is left out while the count still says 9.
        for (size_t j = 0; j < packets.size() && j < 8; j++) wr16(b + 8 + 2 * static_cast<uint32_t>(j), packets[j]);
        wr32(b + 24, routine);
        wr32(b + 28, 0xC0DE);
        const uint32_t q = heap(48);
        wr8(q + 1, 11);
        wr32(q + 16, endpoint_);
        wr8(q + 20, 3);
        wr32(q + 24, b);
        return call(0x0016F59F, q);
    }
    // With now set the start frame is the routine's own choice; otherwise it is the one given, and
    // can be refused.
    uint32_t start(bool now, uint32_t frame = 0) {
        const uint32_t q = heap(48);
        wr8(q + 1, 12);
        wr32(q + 16, endpoint_);
        wr32(q + 20, frame);
        wr8(q + 24, now ? 1 : 0);
        return call(0x0016F706, q);
    }
    uint32_t stop() {
        const uint32_t q = heap(48);
        wr8(q + 1, 13);
        wr32(q + 16, endpoint_);
        return call(0x0016F825, q);
    }
    // Stands in for the done queue, which would hand over a finished slot by its virtual address.
    void retire(uint32_t slot) { GuestCall(0x0016F87F).ecx(record_).edx(slot).pops(0).result(Result::None).run(); }
    uint32_t slot(uint32_t i) const { return block_ + 64 * i; }
    uint32_t phys(uint32_t a) const { return a - kOffset; }

    uint32_t block_ = 0, endpoint_ = 0;
    std::unique_ptr<SlotFake> unlock_, delay_;
    std::unique_ptr<FakeFn> client_;
};

TEST_F(HcdIsochronous, OpenSubmitStartStopRetire) {
    struct Case {
        const char* name;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"maximum packet 40: bus time 457, a skipped isochronous ED on node 0",
         [this] {
             const uint32_t k = open(40);
             EXPECT_EQ(k, block_ + 4 * 64);
             EXPECT_EQ(rd16(k + 34), 457);
             // Address 5, endpoint 1, direction IN, then the skip and isochronous bits, with the
             // packet size from bit 16 up. The skip bit keeps the controller away until a start.
             EXPECT_EQ(rd32(k), 5u | 1u << 7 | 2u << 11 | 1u << 14 | 1u << 15 | 40u << 16);
             EXPECT_EQ(rd32(k + 8), phys(block_));
             // Head and tail both point at the first slot, so the ring starts empty.
             EXPECT_EQ(rd32(k + 4), phys(block_));
             EXPECT_EQ(rd8(k + 36), 4);
             EXPECT_EQ(rd32(slot(3) + 8), 0u) << "the last slot ends the chain";
             EXPECT_EQ(rd32(slot(1) + 8), phys(slot(2)));
             EXPECT_EQ(rd8(slot(0) + 45), 3);
             EXPECT_EQ(rd32(slot(2)) & 0x10000, 0x10000u) << "the done queue's isochronous mark";
             EXPECT_EQ(rd32(kFreeIsoBlocks), 0u);
         }},
        {"a buffer across a page: status words 0xEFF0, 0xF000 and BufferEnd in the next page",
         [this] {
             open();
             EXPECT_EQ(submit({16, 32}, 0x00400FF0), 0u);
             const uint32_t s = slot(0);
             // A status word is 0xE000 plus the packet's offset from the start of the first page.
             // The first packet is at 0xFF0; the second begins 16 bytes on, at 0x1000, which gives
             // 0xF000.
             EXPECT_EQ(rd16(s + 16), 0xEFF0);
             EXPECT_EQ(rd16(s + 18), 0xF000);
             EXPECT_EQ(rd32(s + 4), 0x00400FF0u - 0x10000);
             // The last byte is 0x00400FF0 + 48 - 1 = 0x0040101F, and physical addresses are
             // 0x10000 lower here.
             EXPECT_EQ(rd32(s + 12), 0x0040101Fu - 0x10000);
             EXPECT_EQ((rd32(s) >> 24) & 7, 1u) << "FrameCount: two packets";
             EXPECT_EQ((rd32(s) >> 21) & 7, 3u) << "DelayInterrupt";
             EXPECT_EQ(lock_->calls.back().args, (std::vector<uint32_t>{0x00400FF0, 48, 0}));
             EXPECT_EQ(rd32(s + 36), kClientRoutine);
             EXPECT_EQ(rd32(s + 40), 0xC0DEu);
         }},
        {"four slots: the fourth submit leaves TailP on the fourth, a fifth finds the ring full",
         [this] {
             const uint32_t k = open();
             for (int i = 0; i < 3; i++) EXPECT_EQ(submit({8}), 0u);
             EXPECT_EQ(rd32(k + 4), phys(slot(3)));
             EXPECT_EQ(submit({8}), 0u);
             // The tail normally points at the first free slot. Moving it on from the fourth would
             // make it equal to the head, which means an empty queue, so it stays and the
             // controller does not reach the fourth slot yet.
             EXPECT_EQ(rd32(k + 4), phys(slot(3)));
             EXPECT_EQ(rd8(k + 37), 4);
             EXPECT_EQ(submit({8}), 0xC0000D00u);
         }},
        {"a packet count outside 1..8 is refused",
         [this] {
             const uint32_t k = open();
             EXPECT_EQ(submit({}), 0x80000300u);
             EXPECT_EQ(submit({1, 1, 1, 1, 1, 1, 1, 1, 1}), 0x80000300u);
             EXPECT_EQ(rd8(k + 37), 0);
             // The refusal comes before anything is written to the slot, so the next good submit
             // can still use it.
             EXPECT_EQ(rd32(slot(0) + 32), k) << "the slot's links untouched";
         }},
        {"a start frame: the next one accepted, 1024 after it too, the current one or later ones refused",
         [this] {
             open();
             submit({8, 8});
             submit({8});
             EXPECT_EQ(start(false, 100), 0xC0000B00u);
             // The frame is 100, so starts from 101 up to 101 + 1024 = 1125 are accepted. This
             // one, 1126, is just past the end.
             EXPECT_EQ(start(false, 101 + 1025), 0xC0000B00u);
             EXPECT_EQ(start(false, 101), 0u);
             EXPECT_EQ(rd16(slot(0)), 101);
             // The first slot's two packets take frames 101 and 102, the second slot takes 103,
             // and 104 is kept as the next free frame.
             EXPECT_EQ(rd16(slot(1)), 103);
             EXPECT_EQ(rd32(endpoint_ + 40), 104u);
             EXPECT_EQ(rd32(endpoint_) & (1u << 14), 0u) << "no longer skipped";
             EXPECT_EQ(start(true), 0xC0000E00u);
             EXPECT_EQ(submit({8}), 0u);
             EXPECT_EQ(rd16(slot(2)), 104) << "a slot filled while running follows on";
             stop();
             EXPECT_EQ(start(false, 101 + 1024), 0u);
         }},
        {"stop at frame 500 (release 502), start at 502: 1 ms wait, the frame read again",
         [this] {
             open();
             submit({8});
             set_frame(500);
             EXPECT_EQ(start(true), 0u);
             EXPECT_EQ(stop(), 0u);
             EXPECT_EQ(rd32(endpoint_ + 28), 502u);
             EXPECT_EQ(rd8(endpoint_ + 16) & 6, 4);
             EXPECT_EQ(rd32(endpoint_) & (1u << 14), 1u << 14);
             EXPECT_EQ(stop(), 0xC0000F00u);
             set_frame(502);
             std::vector<uint32_t> interval;
             delay_->body([this, &interval](const FakeCall& c) {
                 // The interval is read inside the fake, while the guest's call is still in
                 // progress. 0xFFFFD8F0 is -10000 in units of 100 ns.
                 interval = {rd32(c.arg(2)), rd32(c.arg(2) + 4)};
                 // Time passes only when the fake moves it. Had the start kept the frame read
                 // before the wait, the slot would get 503 and not 504.
                 set_frame(503);
             });
             EXPECT_EQ(start(true), 0u);
             ASSERT_EQ(delay_->calls.size(), 1u);
             EXPECT_EQ(interval, (std::vector<uint32_t>{0xFFFFD8F0, 0xFFFFFFFF})) << "1 ms, relative";
             EXPECT_EQ(rd16(slot(0)), 504) << "from the frame read after the wait";
             EXPECT_EQ(rd8(endpoint_ + 16) & 6, 2);
         }},
        {"circular: not started before the ring is full; a completed slot is back before its routine runs",
         [this] {
             const uint32_t k = open(40, true);
             for (int i = 0; i < 3; i++) submit({8, 8});
             EXPECT_EQ(start(true), 0xC0001000u);
             submit({8, 8});
             EXPECT_EQ(start(true), 0u);
             const uint32_t s = slot(0);
             wr32(s, (rd32(s) & 0x0FFFFFFF) | 0x90000000u);  // the controller's condition code
             wr16(s + 16, 0x0008);                          // and packet results
             std::vector<uint32_t> seen;
             client_->body([&](const FakeCall& c) {
                 // Copied while the routine runs, because the point is what it can see: the slot
                 // already reset and queued as the tail, and the old results (condition 9, two
                 // packets, 8 bytes) in a separate structure.
                 seen = {rd32(k + 4), rd16(s + 16), rd32(c.arg(0)), rd32(c.arg(0) + 4), rd16(c.arg(0) + 8),
                         c.arg(1)};
             });
             retire(s);
             ASSERT_EQ(client_->calls.size(), 1u);
             EXPECT_EQ(seen, (std::vector<uint32_t>{phys(s), 0xE000u | (rd32(slot(0) + 4) & 0xFFF), 9, 2, 8,
                                                    0xC0DE}));
             EXPECT_EQ(rd32(slot(3) + 8), phys(s)) << "the previous slot leads to it";
             EXPECT_EQ(rd32(s + 8), 0u);
             // Four slots of two packets use frames 101 to 108, so the slot coming round again
             // gets 109.
             EXPECT_EQ(rd16(s), 109) << "after the four slots' eight frames";
             EXPECT_EQ(rd8(k + 37), 4);
             // The buffer will be used again on the next round, so its pages have to stay locked.
             EXPECT_TRUE(unlock_->calls.empty());
         }},
        {"plain mode: the retired slot's pages unlocked, a full ring's TailP moves to it",
         [this] {
             const uint32_t k = open();
             submit({16, 32}, 0x00400FF0);
             for (int i = 0; i < 3; i++) submit({8}, 0x00500000);
             retire(slot(0));
             EXPECT_EQ(unlock_->calls.size(), 2u) << "both pages of the buffer";
             EXPECT_EQ(rd8(k + 37), 3);
             // With a full ring the tail was held on the fourth slot. Moving it to the slot just
             // freed lets the controller reach the fourth.
             EXPECT_EQ(rd32(k + 4), phys(slot(0)));
             retire(slot(1));
             EXPECT_EQ(unlock_->calls.size(), 3u);
             // The first slot is still the next free one, so retiring the second leaves the tail
             // where it is.
             EXPECT_EQ(rd32(k + 4), phys(slot(0))) << "the ring was not full";
         }},
        {"a slot with no routine is retired without a call",
         [this] {
             // A fake at address 0 records a call through the empty routine pointer.
             FakeFn nothing(0, 8);
             const uint32_t k = open();
             submit({8}, 0, 0);
             retire(slot(0));
             EXPECT_TRUE(nothing.calls.empty());
             EXPECT_TRUE(client_->calls.empty());
             EXPECT_EQ(rd8(k + 37), 0);
         }},
        {"close: off the tree, on the close list; the close work unlocks and frees the block",
         [this] {
             const uint32_t k = open();
             submit({16}, 0x00400FF8);  // across a page: two unlocks
             submit({8}, 0x00500000);
             const uint32_t q = heap(48);
             wr8(q + 1, 0x4A);
             wr32(q + 8, kCompletion);
             wr32(q + 16, k);
             EXPECT_EQ(call(0x0016F4D2, q), 0x40000000u);
             EXPECT_EQ(rd32(record_ + 0x434), q);
             GuestCall(0x0016F516).ecx(record_).edx(q).pops(0).result(Result::None).run();
             // Two pages for the buffer that crosses a boundary and one for the other. The slots
             // were never retired, so the close work has to unlock them itself.
             EXPECT_EQ(unlock_->calls.size(), 3u);
             EXPECT_EQ(unlock_->calls[0].args, (std::vector<uint32_t>{0x00400FF8u - 0x10000, 1}));
             EXPECT_EQ(rd8(k + 37), 0);
             EXPECT_EQ(rd32(kFreeIsoBlocks), block_);
             EXPECT_EQ(completed_, (std::vector<uint32_t>{q}));
             EXPECT_EQ(rd32(q + 4), 0u);
         }},
        {"no free block", [this] {
             wr32(kFreeIsoBlocks, 0);
             const uint32_t q = heap(48);
             // A leftover value, to show that a failed open clears the endpoint field.
             wr32(q + 16, 0x1234);
             EXPECT_EQ(call(0x0016F325, q), 0x80000100u);
             EXPECT_EQ(rd32(q + 16), 0u);
             EXPECT_EQ(rd32(q + 4), 0x80000100u);
         }},
    };
    // The framework has already run SetUp for the first case and will run TearDown after the last,
    // so the pair is called only between cases.
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!first) {
            TearDown();
            SetUp();
        }
        first = false;
        // A failed ASSERT inside a case returns from its lambda alone, and the cases after it
        // still run.
        c.run();
    }
}

}  // namespace
