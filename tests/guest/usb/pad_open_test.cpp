// Opening a controller record: the refusals, the endpoints, the first
// report with its bounded wait, and polling.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Runs the guest's open routine from the free list to the first polled transfer and checks its
// refusals and its ways of backing out. The fixture builds a class, an entry with its node, two
// free records and a parameter block, then fakes submission, waiting and the report hook. The
// submit fake logs each request and hands out endpoint handles, so tests read the order of steps
// from that log. Two switches, a request code to fail and a device lost during the wait, steer the
// error paths and are set after SetUp, which clears them.
const uint32_t kReportHook = 0x0016FF94, kOpenHook = 0x0016FF98;

// A gamepad class with two free records, one ready entry on port bit 2 with
// IN endpoint 0x81 and OUT endpoint 0x02.
class PadOpen : public UsbTest {
protected:
    void SetUp() override {
        TearDownFakes();  // a case run afresh: the slots get their bound words back first
        sent_.clear();
        fail_code_ = 0;
        gone_during_wait_ = false;
        UsbTest::SetUp();
        levels_ = irql();
        pad_class_ = heap(48);
        wr8(pad_class_ + 1, 2);
        const uint32_t descriptor = heap(8), report = heap(32);
        wr8(descriptor, 18);
        wr32(descriptor + 1, report);
        for (uint32_t i = 0; i < 18; i++) wr8(report + i, static_cast<uint8_t>(0x40 + i));
        wr32(pad_class_ + 8, descriptor);
        wr32(pad_class_ + 36, kReportHook);
        node_ = heap(32);
        wr32(node_ + 20, 2);
        entries_ = heap(22 * 4);
        wr32(0x008D69C4, entries_);
        wr16(0x008D69C0, 4);
        entry_ = entries_ + 44;
        wr32(entry_ + 0, node_);
        // The high four bits hold the failure count, which a successful open clears, leaving 0x09.
        wr8(entry_ + 4, 0xF9);  // in use, ready, a failure count
        wr8(entry_ + 5, 0);
        wr8(entry_ + 8, 0x81);
        wr8(entry_ + 9, 0x02);
        wr8(entry_ + 12, 20);
        wr32(entry_ + 14, pad_class_);
        records_ = heap(2 * 171);
        // The second record is the list's head and links to the first, so an open takes records_ +
        // 171 and leaves records_ as the head.
        wr32(records_ + 171 + 167, records_);
        wr32(0x008D69C8, records_ + 171);
        polling_ = heap(4);
        // Bit 0 asks for polling and bit 1 for the OUT endpoint; the next two bytes are the IN and
        // OUT intervals.
        wr8(polling_ + 0, 0x03);
        wr8(polling_ + 1, 4);
        wr8(polling_ + 2, 8);
        handle_ = heap(4);
        submit_ = std::make_unique<FakeFn>(0x0016AEFA, 4);
        // Requests get their status here, but their completion routine is not called, so polling
        // stops after its first transfer instead of submitting again without end.
        submit_->args(1).body([this](const FakeCall& c) {
            const uint32_t r = c.arg(0);
            sent_.push_back({rd8(r + 1), rd8(r + 21), rd8(r + 23)});
            // The handle carries the request's place in the log: IN is sent second and gets 0xE2,
            // OUT third and gets 0xE3.
            if (rd8(r + 1) == 0x02) wr32(r + 16, 0xE0 + static_cast<uint32_t>(sent_.size()));
            // The status goes to eax and to the request's own word, so the caller sees the same
            // failure in either place.
            g_eax = fail_code_ == rd8(r + 1) ? 0xC0000004 : 0;
            wr32(r + 4, g_eax);
        });
        wait_ = std::make_unique<FakeFn>(0x0016A196, 4);
        wait_->args(1).body([this](const FakeCall&) {
            // Sets the removed bit and keeps the others, as if the device were pulled out while
            // the first report was pending.
            if (gone_during_wait_) wr8(entry_ + 4, rd8(entry_ + 4) | 0x02);
            g_eax = 0;
        });
        report_hook_ = std::make_unique<FakeFn>(kReportHook, 0);
    }
    void TearDown() override {
        TearDownFakes();
        UsbTest::TearDown();
    }
    // Undone in the reverse order of their creation. SetUp calls this too, so that a test can
    // start over in a loop without two sets of fakes alive at once.
    void TearDownFakes() {
        report_hook_.reset();
        wait_.reset();
        submit_.reset();
        levels_.reset();
    }
    uint32_t open(uint32_t port_bit = 2) {
        return GuestCall(0x0016A74A)
            .ecx(pad_class_)
            .edx(port_bit)
            .args({handle_, polling_})
            .pops(8)
            .result(Result::Eax)
            .run()
            .eax;
    }
    // The endpoint and interval bytes are read from every request but are checked only for the
    // endpoint opens, code 0x02.
    struct Sent {
        uint8_t code, endpoint, interval;
    };
    uint32_t pad_class_ = 0, node_ = 0, entries_ = 0, entry_ = 0, records_ = 0, polling_ = 0, handle_ = 0;
    uint8_t fail_code_ = 0;
    bool gone_during_wait_ = false;
    std::vector<Sent> sent_;
    std::unique_ptr<IrqlFakes> levels_;
    std::unique_ptr<FakeFn> submit_, wait_, report_hook_;
};

// The order is fixed: default endpoint, IN, OUT, first report, then polling, which needs the IN
// handle.
TEST_F(PadOpen, OpensEndpointsFetchesAReportAndStartsPolling) {
    EXPECT_EQ(open(), 0u);
    const uint32_t record = records_ + 171;
    EXPECT_EQ(rd32(handle_), record);
    EXPECT_EQ(rd32(0x008D69C8), records_) << "taken from the free list's head";
    EXPECT_EQ(rd8(pad_class_ + 1), 1);
    EXPECT_EQ(rd32(entry_ + 18), record);
    EXPECT_EQ(rd32(record + 0), entry_);
    EXPECT_EQ(rd32(record + 163), pad_class_);
    ASSERT_EQ(sent_.size(), 5u);
    EXPECT_EQ(sent_[0].code, 0x82);
    EXPECT_EQ(sent_[1].code, 0x02);
    EXPECT_EQ(sent_[1].endpoint, 0x81);
    EXPECT_EQ(sent_[1].interval, 4);
    EXPECT_EQ(sent_[2].endpoint, 0x02);
    EXPECT_EQ(sent_[2].interval, 8);
    EXPECT_EQ(rd32(record + 12), 0xE2u);
    EXPECT_EQ(rd32(record + 16), 0xE3u);
    EXPECT_EQ(sent_[3].code, 0x40) << "GET_REPORT";
    EXPECT_EQ(sent_[4].code, 0x41) << "the input transfer";
    // The input request lies inside the record at +82. It carries its completion routine, the
    // record as context, the IN handle and the 20-byte length from the entry's byte 12.
    EXPECT_EQ(rd32(record + 82 + 8), 0x00169F37u);
    EXPECT_EQ(rd32(record + 82 + 12), record);
    EXPECT_EQ(rd32(record + 82 + 16), 0xE2u);
    EXPECT_EQ(rd32(record + 82 + 20), 20u);
    EXPECT_EQ(rd8(record + 162), 0x0A) << "default endpoint open, polling";
    EXPECT_EQ(rd8(record + 20), 0x40) << "the default report is the state";
    // The last of the 18 default bytes: 0x40 + 17 = 0x51 at 20 + 17.
    EXPECT_EQ(rd8(record + 37), 0x51);
    // Once, for the fetched report; the polled transfer never completes here.
    EXPECT_EQ(report_hook_->calls.size(), 1u);
    EXPECT_EQ(rd8(entry_ + 4), 0x09) << "failure count cleared";
    EXPECT_EQ(wait_->calls[0].ecx, node_);
}

// Each refusal comes before a record is taken or a request sent, and still has to lower the
// interrupt level it raised.
TEST_F(PadOpen, Refusals) {
    const struct {
        const char* what;
        uint32_t port_bit;
        uint8_t free;
        bool already_open;
        uint32_t result;
    } cases[] = {
        {"no device on the port bit", 3, 2, false, 1167},
        {"open already", 2, 2, true, 32},
        {"no free record", 2, 0, false, 14},
    };
    for (const auto& c : cases) {
        SetUp();
        // Only the count is set to 0 while the list keeps its head, so the refusal with 14 goes by
        // the count.
        wr8(pad_class_ + 1, c.free);
        if (c.already_open) wr32(entry_ + 18, 0x00301000);
        EXPECT_EQ(open(c.port_bit), c.result) << c.what;
        EXPECT_EQ(rd32(handle_), 0u);
        EXPECT_EQ(rd32(0x008D69C8), records_ + 171) << c.what << ": the free list unchanged";
        EXPECT_EQ(sent_.size(), 0u);
        EXPECT_EQ(levels_->lower.calls.size(), 1u);
    }
}

// OUT needs both its parameter bit and a nonzero address in the entry; the last row asks for it
// with address 0 and gets none.
TEST_F(PadOpen, PollingAndOutEndpointFollowTheParameters) {
    const struct {
        uint8_t polling, out_address;
        bool polled, out_opened;
    } cases[] = {{0x03, 0x02, true, true}, {0x02, 0x02, false, true}, {0x01, 0x02, true, false}, {0x03, 0, true, false}};
    for (const auto& c : cases) {
        SetUp();
        wr8(polling_, c.polling);
        wr8(entry_ + 9, c.out_address);
        EXPECT_EQ(open(), 0u);
        const uint32_t record = rd32(handle_);
        EXPECT_EQ(rd32(record + 16) != 0, c.out_opened) << "polling " << int(c.polling);
        // Without polling the log ends with the report fetch, code 0x40.
        EXPECT_EQ(sent_.back().code == 0x41, c.polled) << "polling " << int(c.polling);
    }
}

TEST_F(PadOpen, AFailingEndpointOrAGoneDeviceClosesTheRecordAgain) {
    FakeFn close(0x0016A3D5, 0);
    // The default endpoint uses code 0x82 and still opens, so the IN endpoint is the first to
    // fail, when the record is already taken and must be given back.
    fail_code_ = 0x02;
    EXPECT_EQ(open(), 1117u) << "a stall maps through the table";
    ASSERT_EQ(close.calls.size(), 1u);
    EXPECT_EQ(close.calls[0].ecx, records_ + 171);
    EXPECT_EQ(rd32(handle_), 0u);

    SetUp();
    FakeFn close_again(0x0016A3D5, 0);
    // The wait returns 0, so only a fresh look at the entry's flags after it can reveal the loss.
    // The report hook must not run then.
    gone_during_wait_ = true;
    EXPECT_EQ(open(), 1167u);
    EXPECT_EQ(close_again.calls.size(), 1u);
    EXPECT_EQ(report_hook_->calls.size(), 0u);
}

// The first report is optional: if fetching it fails, the open still succeeds with the class's
// default bytes as state.
TEST_F(PadOpen, AFailedFirstReportKeepsTheDefaultState) {
    fail_code_ = 0x40;
    EXPECT_EQ(open(), 0u);
    EXPECT_EQ(report_hook_->calls.size(), 0u);
    EXPECT_EQ(rd8(rd32(handle_) + 20), 0x40);
}

// The hook at +24 of the class runs on the taken record, and a zero return refuses it. The result
// is the same 14 as for no free record, but here the record has to be closed again.
TEST_F(PadOpen, AnOpenHookThatRefusesEndsTheOpenWith14) {
    FakeFn hook(kOpenHook, 0), close(0x0016A3D5, 0);
    hook.returns_eax(0);
    wr32(pad_class_ + 24, kOpenHook);
    EXPECT_EQ(open(), 14u);
    EXPECT_EQ(hook.calls[0].ecx, records_ + 171);
    EXPECT_EQ(close.calls.size(), 1u);
}

}  // namespace
