// Device entries, the bounded wait and the close chain of an opened
// controller record.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Drives the guest's entry lookup, entry release, request wait and record close at their fixed
// addresses, over structures the fixture lays out by hand in guest memory. Class, entry and record
// point at one another, the free list's head is a global and its count sits in the class, so a
// test builds that graph, runs a guest routine and reads the links back. Submission and waiting
// are replaced by fakes, which decide when a request ends and with what status.
const uint32_t kCloseHook = 0x0016FF90;

class PadClose : public UsbTest {
protected:
    void SetUp() override {
        UsbTest::SetUp();
        pad_class_ = heap(48);
        // Byte 1 of the class counts its free records; returning one must raise it from 2 to 3.
        wr8(pad_class_ + 1, 2);
        node_ = heap(32);
        entries_ = heap(22 * 4);
        wr32(0x008D69C4, entries_);
        wr16(0x008D69C0, 4);
        wr16(0x008D69C2, 1);
        // Entries are 22 bytes apart, so the entry under test is index 1 of 4, not the table's
        // start.
        entry_ = entries_ + 22;
        wr32(entry_ + 0, node_);
        wr8(entry_ + 4, 0x09);
        wr32(entry_ + 14, pad_class_);
        // A record is 171 bytes: the class pointer at 163 is followed at 167 by the link to the
        // next free record.
        record_ = heap(171);
        wr32(record_ + 0, entry_);
        wr32(record_ + 163, pad_class_);
        wr32(entry_ + 18, record_);
        wr32(0x008D69C8, 0x00300000);  // the free list's head
    }
    uint32_t pad_class_ = 0, node_ = 0, entries_ = 0, entry_ = 0, record_ = 0;
};

// Flag bit 0 is in use, bit 1 removed and bit 3 ready, so 0x09 passes and 0x0B fails. The class
// column is an offset: 1 gives an address that is not the entry's class.
TEST_F(PadClose, FindsOnlyAReadyEntryOfTheClassAndPortBit) {
    wr32(node_ + 20, 2);
    const struct {
        uint8_t flags;
        uint32_t pad_class, port_bit;
        bool found;
    } cases[] = {
        {0x09, 0, 2, true}, {0x08, 0, 2, false} /* not in use */, {0x0B, 0, 2, false} /* removed */,
        {0x01, 0, 2, false} /* not ready */, {0x09, 1, 2, false}, {0x09, 0, 3, false},
    };
    for (const auto& c : cases) {
        wr8(entry_ + 4, c.flags);
        const uint32_t got = GuestCall(0x00169D71).ecx(pad_class_ + c.pad_class).edx(c.port_bit).result(Result::Eax).run().eax;
        EXPECT_EQ(got, c.found ? entry_ : 0u) << "flags " << int(c.flags);
    }
}

// Release cuts the link between node and entry in both directions and takes one off the count of
// entries in use, but clears only flag bit 0, so 0x09 becomes 0x08.
TEST_F(PadClose, ReleasingAnEntryReleasesItsNode) {
    FakeFn release(0x0016BFD3, 0);
    wr32(node_ + 28, entry_);
    GuestCall(0x00169D4E).ecx(entry_).result(Result::None).run();
    EXPECT_EQ(rd32(node_ + 28), 0u);
    ASSERT_EQ(release.calls.size(), 1u);
    EXPECT_EQ(release.calls[0].ecx, node_);
    EXPECT_EQ(rd32(entry_), 0u);
    EXPECT_EQ(rd8(entry_ + 4), 0x08);
    EXPECT_EQ(rd16(0x008D69C2), 0);
}

TEST_F(PadClose, TheBoundedWaitCancelsAfter50Ms) {
    FakeFn cancel(0x0016AB32, 4);
    cancel.args(1);
    for (uint32_t first : {0u, 0x102u}) {
        cancel.calls.clear();
        SlotFake wait(kKeWaitForSingleObject, 20);
        std::vector<int64_t> timeouts;
        wait.args(5).body([&](const FakeCall& c) {
            // The fifth argument points to a 64-bit count of 100 ns units, negative for a relative
            // time: -500000 is 50 ms. A null pointer, meaning no limit, is noted as 0.
            timeouts.push_back(c.arg(4) ? static_cast<int64_t>(uint64_t{rd32(c.arg(4) + 4)} << 32 | rd32(c.arg(4))) : 0);
            // The push has already run, so size 1 means the first wait; it alone can end with
            // 0x102, the timeout status.
            g_eax = timeouts.size() == 1 ? first : 0;
        });
        const uint32_t request = heap(48);
        EXPECT_EQ(GuestCall(0x0016A196).ecx(node_).edx(request).args({0x00304000}).pops(4).result(Result::Eax).run().eax, 0u);
        if (first == 0x102) {
            EXPECT_EQ(timeouts, (std::vector<int64_t>{-500000, 0})) << "then without a limit";
            ASSERT_EQ(cancel.calls.size(), 1u);
            EXPECT_EQ(cancel.calls[0].ecx, node_);
            EXPECT_EQ(cancel.calls[0].args[0], request);
        } else {
            EXPECT_EQ(timeouts, (std::vector<int64_t>{-500000}));
            EXPECT_EQ(cancel.calls.size(), 0u);
        }
    }
}

TEST_F(PadClose, CloseRunsTheChainThenReturnsTheRecord) {
    for (bool removed : {false, true}) {
        // Closing unlinks the record, so each pass needs a fresh one. The fakes belong to the loop
        // body and are gone before the next SetUp.
        SetUp();
        auto levels = irql();
        FakeFn hook(kCloseHook, 0), release(0x0016BFD3, 0);
        wr32(pad_class_ + 28, kCloseHook);
        wr8(entry_ + 4, removed ? 0x0B : 0x09);
        wr8(record_ + 162, 0x02 | 0x08);
        wr32(record_ + 12, 0xA1);
        wr32(record_ + 16, 0xA2);
        // The submission completes every request at once.
        std::vector<std::pair<uint8_t, uint32_t>> sent;
        FakeFn submit(0x0016AEFA, 4);
        // The request is noted before its callback runs, because the callback can submit the next
        // one and re-enter this body.
        submit.args(1).body([&](const FakeCall& c) {
            const uint32_t r = c.arg(0);
            EXPECT_EQ(c.ecx, node_);
            sent.push_back({rd8(r + 1), rd32(r + 16)});
            wr32(r + 4, 0);
            // The context is pushed first, so the request ends up as the callback's first
            // argument.
            vavodo_push32(rd32(r + 12));
            vavodo_push32(r);
            vavodo_icall(rd32(r + 8), 0x0016FF91);
            g_eax = 0;
        });
        GuestCall(0x0016A3D5).ecx(record_).result(Result::None).run();
        ASSERT_EQ(hook.calls.size(), 1u);
        EXPECT_EQ(hook.calls[0].ecx, record_);
        ASSERT_EQ(sent.size(), 3u);
        EXPECT_EQ(sent[0].first, 0xC3) << "the default endpoint first";
        EXPECT_EQ(sent[1], (std::pair<uint8_t, uint32_t>{0x43, 0xA1}));
        EXPECT_EQ(sent[2], (std::pair<uint8_t, uint32_t>{0x43, 0xA2}));
        EXPECT_EQ(rd32(record_ + 0), 0u);
        EXPECT_EQ(rd32(entry_ + 18), 0u);
        EXPECT_EQ(release.calls.size(), removed ? 1u : 0u) << "a gone device's entry goes with the chain";
        EXPECT_EQ(rd8(pad_class_ + 1), 3);
        EXPECT_EQ(rd32(0x008D69C8), record_);
        EXPECT_EQ(rd32(record_ + 167), 0x00300000u);
    }
}

// A record without an entry has nothing left to close on the device, so no request goes out. The
// free count still rises, through the class pointer the record keeps at 163.
TEST_F(PadClose, ClosingAfterTheChainEndedOnlyReturnsTheRecord) {
    auto levels = irql();
    FakeFn submit(0x0016AEFA, 4);
    wr32(record_ + 0, 0);
    GuestCall(0x0016A3D5).ecx(record_).result(Result::None).run();
    EXPECT_EQ(submit.calls.size(), 0u);
    EXPECT_EQ(rd32(0x008D69C8), record_);
    EXPECT_EQ(rd8(pad_class_ + 1), 3);
    EXPECT_EQ(levels->lower.calls.size(), 1u);
}

// The fake never runs the completion, so the chain stays at its first request. Starting turns flag
// 0x02 into 0x04, and the second call then sends nothing.
TEST_F(PadClose, TheChainStartsOnce) {
    FakeFn submit(0x0016AEFA, 4);
    submit.args(1);
    wr8(record_ + 162, 0x02);
    GuestCall(0x0016A26D).ecx(record_).result(Result::None).run();
    GuestCall(0x0016A26D).ecx(record_).result(Result::None).run();
    ASSERT_EQ(submit.calls.size(), 1u);
    EXPECT_EQ(rd8(record_ + 162), 0x04);
    EXPECT_EQ(submit.calls[0].ra, 0x00169E89u);
}

}  // namespace
