// The enumerator's timed waits entered on their own: 2 ms after the address
// is set, and the port reset's second entry (10 ms to settle, a low-speed
// reset marking the port).
#include <gtest/gtest.h>

#include <cstdint>

#include "node_pool.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// The enumerator's fields are reached as fixed byte offsets from its base address, so a layout
// change has to be repeated here.
const uint32_t kStage = kEnumerator + 0x03, kDpc = kEnumerator + 0x34, kTimer = kEnumerator + 0x50,
               kAction = kEnumerator + 0x78;

class EnumerationTimers : public NodePoolTest {
protected:
    // The due time arrives as two 32-bit stack arguments, low half first. Widening before the
    // shift keeps the high half, and the signed cast shows a relative time as negative.
    int64_t due(const FakeCall& c) const { return static_cast<int64_t>(uint64_t{c.arg(2)} << 32 | c.arg(1)); }
};

TEST_F(EnumerationTimers, AfterTheAddressTwoMilliseconds) {
    SlotFake set_timer(kKeSetTimer, 16);
    // Stage and action start at values other than the expected ones, so a routine that wrote
    // nothing would fail.
    wr8(kStage, 0x11);
    wr8(kAction, 0x22);
    GuestCall(0x0016BEB9).args({kEnumerator + 0x04, node(1)}).pops(8).result(Result::None).run();
    EXPECT_EQ(rd8(kStage), 0x84u);
    EXPECT_EQ(rd8(kAction), 3u);
    ASSERT_EQ(set_timer.calls.size(), 1u);
    EXPECT_EQ(set_timer.calls[0].arg(0), kTimer);
    // Negative means relative, in units of 100 ns: 20000 units are 2 ms.
    EXPECT_EQ(due(set_timer.calls[0]), -20000);
    EXPECT_EQ(set_timer.calls[0].arg(3), kDpc);
}

TEST_F(EnumerationTimers, TheResetsSecondEntryWaitsAsTheFirst) {
    // Bit 24 of the status adds 0x80 to the port byte, so 0x03 becomes 0x83; bit 0 leaves it
    // alone.
    const struct {
        uint32_t status;
        uint8_t port;
    } cases[] = {{0, 0x03}, {0x01000000, 0x83}, {0x00000001, 0x03}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        for (uint32_t entry : {0x0016BE68u, 0x0016BFCEu}) {
            SCOPED_TRACE(entry);
            SlotFake set_timer(kKeSetTimer, 16);
            // Put back on each pass, because the low-speed case leaves 0x83 behind.
            wr8(node(1) + 4, 3);
            wr8(kStage, 0);
            wr8(kAction, 0xFF);
            GuestCall(entry).args({c.status, node(1)}).pops(8).result(Result::None).run();
            EXPECT_EQ(rd8(kStage), 0x81u);
            EXPECT_EQ(rd8(node(1) + 4), c.port);
            EXPECT_EQ(rd8(kAction), 2u);
            ASSERT_EQ(set_timer.calls.size(), 1u);
            EXPECT_EQ(set_timer.calls[0].arg(0), kTimer);
            EXPECT_EQ(due(set_timer.calls[0]), -100000);
        }
    }
}

}  // namespace
