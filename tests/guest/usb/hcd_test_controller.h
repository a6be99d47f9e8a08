// A controller record over plain memory with a small descriptor pool, and
// the controller's side of a transfer played by hand: finishing
// descriptors, moving HeadP and building the done list newest first.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "support/guest_call.h"
#include "usb_fixture.h"

namespace usb_test {

// The controller record alone: its register page and HCCA in plain memory.
class HcdRecordTest : public UsbTest {
protected:
    void SetUp() override {
        UsbTest::SetUp();
        record_ = heap(0x4E0);
        regs_ = heap(0x100);
        // The controller needs the HCCA on a 256-byte boundary.
        hcca_ = heap(256, 256);
        wr32(record_, regs_);
        wr32(record_ + 8, hcca_);
        // The bus-time limit for a frame, which some tests lower to force a refusal.
        wr16(record_ + 0x414, 9071);
    }
    uint32_t record_ = 0, regs_ = 0, hcca_ = 0;
};

// Plays the controller for the driver under test. A test submits a request, uses finish_head to
// complete its descriptors one by one, then calls run_dpc so the driver handles the done list. The
// fakes, the descriptor pool and the completion log are shared by these steps.
class ControllerTest : public HcdRecordTest {
protected:
    static constexpr uint32_t kOffset = 0x00123000;
    static constexpr uint32_t kCompletion = 0x0016FF40;

    void SetUp() override {
        HcdRecordTest::SetUp();
        wr8(record_ + 0x460, 4);
        wr32(kPoolOffset, kOffset);
        levels_ = irql();
        lock_ = std::make_unique<SlotFake>(kMmLockUnlockBufferPages, 12);
        lock_->args(3);
        physical_ = std::make_unique<SlotFake>(kMmGetPhysicalAddress, 4);
        // This distance differs from kOffset, so a buffer address converted with the pool's offset
        // gives a wrong result.
        physical_->args(1).body([](const FakeCall& c) { g_eax = c.arg(0) - 0x00010000; });
        frame_clock_ = std::make_unique<FakeFn>(0x0016EBE9, 0);
        completion_ = std::make_unique<FakeFn>(kCompletion, 8);
        completion_->args(2).body([this](const FakeCall& c) {
            completed_.push_back(c.arg(0));
            statuses_.push_back(rd32(c.arg(0) + 4));
        });
        for (int i = 0; i < 48; i++) {
            // Descriptors need 16-byte alignment because the low four bits of the head word carry
            // flags. Each is pushed at the front of the free list.
            const uint32_t d = heap(32, 16);
            wr32(d + 16, d - kOffset);
            wr32(d + 20, rd32(kFreeDescriptors));
            wr8(d + 31, 0xFF);
            wr32(kFreeDescriptors, d);
        }
        // The two quotas together take 40 of the 48 descriptors, so a quota runs out before the
        // pool does.
        wr16(kControlQuota, 20), wr16(kControlAvailable, 20);
        wr16(kBulkQuota, 20), wr16(kBulkAvailable, 20);
    }
    uint32_t free_count() const {
        uint32_t n = 0;
        for (uint32_t d = rd32(kFreeDescriptors); d != 0 && n < 1000; d = rd32(d + 20)) n++;
        return n;
    }
    uint32_t endpoint(uint8_t type, uint16_t packet, uint32_t number = 1, bool in = true) {
        const uint32_t e = heap(48);
        // A control endpoint has direction 0, as its descriptors carry the direction. Bulk IN 1
        // with packets of 64 gives 0x80 + 0x1000 + 0x400000 = 0x00401080.
        const uint32_t direction = type == 0 ? 0 : in ? 2 : 1;
        wr32(e, (number & 0xF) << 7 | direction << 11 | uint32_t(packet) << 16);
        wr8(e + 17, type);
        wr32(e + 20, e - kOffset);
        return e;
    }
    uint32_t request(uint32_t e, uint32_t length, uint8_t direction, uint8_t function = 0x41) {
        const uint32_t q = heap(48);
        wr8(q + 1, function);
        wr32(q + 8, kCompletion);
        wr32(q + 16, e);
        wr32(q + 20, length);
        // A request of length 0 has no buffer, so its address is 0.
        wr32(q + 24, length ? heap(length + 16) : 0);
        wr8(q + 28, direction);
        return q;
    }
    uint32_t submit(uint32_t q) {
        return vavodo_test::GuestCall(0x0016D6C5)
            .args({record_, q})
            .pops(8)
            .result(vavodo_test::Result::Eax)
            .run()
            .eax;
    }
    // The descriptor HeadP addresses (virtual), 0 when idle.
    uint32_t head_td(uint32_t e) const {
        // The masks strip the halt and toggle flags; a head equal to the tail means nothing is
        // queued.
        const uint32_t p = rd32(e + 8) & ~0xFu;
        return p == (rd32(e + 4) & ~0xFu) ? 0 : p + kOffset;
    }
    // The controller finishes the head descriptor with a condition code and
    // the CurrentBufferPointer it leaves; on an error it halts the endpoint.
    uint32_t finish_head(uint32_t e, uint32_t code, uint32_t current = 0) {
        // A descriptor must be queued: on an idle endpoint head_td gives 0 and the writes below
        // would go to guest address 0.
        const uint32_t td = head_td(e);
        wr32(td, (rd32(td) & 0x0FFFFFFF) | code << 28);
        wr32(td + 4, current);
        // The head moves to the descriptor's next link and keeps its own flags. This has to come
        // before the next line, which reuses that link for the done list.
        wr32(e + 8, (rd32(td + 8) & ~0xFu) | (rd32(e + 8) & 0xF) | (code ? 1 : 0));
        wr32(td + 8, rd32(hcca_ + 0x84));
        // After finishing A and then B, the HCCA points at B and B links to A.
        wr32(hcca_ + 0x84, td - kOffset);
        return td;
    }
    void run_dpc(uint32_t status) {
        // The DPC takes its interrupt status from this word, so it must be stored before the call.
        wr32(record_ + 0x438, status);
        vavodo_test::GuestCall(0x0016F1FD)
            .args({record_ + 0x440, record_, 0, 0})
            .pops(16)
            .result(vavodo_test::Result::None)
            .run();
    }
    // Splits a frame number at bit 15: 0x18005 stores 0x18000 in the record and 5 in the HCCA.
    void set_frame(uint32_t frame) {
        wr32(record_ + 0x418, frame & ~0x7FFFu);
        wr16(hcca_ + 0x80, uint16_t(frame & 0x7FFF));
    }
    std::unique_ptr<IrqlFakes> levels_;
    std::unique_ptr<SlotFake> lock_, physical_;
    std::unique_ptr<FakeFn> frame_clock_, completion_;
    // Both vectors grow together, so entry i of statuses_ belongs to entry i of completed_.
    std::vector<uint32_t> completed_, statuses_;
};

}  // namespace usb_test
