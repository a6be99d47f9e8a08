// The endpoint search in the current interface and the arrival watchdog.
#include <gtest/gtest.h>

#include <vector>

#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;
using namespace usb_test;

namespace {

const uint32_t kConfiguration = kEnumerator + 0x8C;

class PadArrival : public UsbTest {
protected:
    // Configuration; interface 0 with IN 0x81 (interrupt), OUT 0x02
    // (interrupt), IN 0x83 (bulk), IN 0x84 (interrupt); interface 1 with IN 0x85.
    void SetUp() override {
        UsbTest::SetUp();
        const uint8_t bytes[] = {9, 2, 60, 0, 2, 1, 0, 0x80, 50,
                                 9, 4, 0, 0, 4, 0x58, 0x42, 0, 0,
                                 7, 5, 0x81, 3, 32, 0, 4,
                                 7, 5, 0x02, 3, 16, 0, 4,
                                 7, 5, 0x83, 2, 64, 0, 0,
                                 7, 5, 0x84, 3, 8, 0, 4,
                                 9, 4, 1, 0, 1, 3, 1, 1, 0,
                                 7, 5, 0x85, 3, 8, 0, 4};
        vavodo_fill(kConfiguration, 0, 80);
        vavodo_copy_in(kConfiguration, bytes, sizeof bytes);
        wr16(kConfiguration + 2, sizeof bytes);
        wr32(kEnumerator + 0xDC, kConfiguration + 9);
    }
    uint32_t find(uint32_t type, uint32_t in, uint32_t skip) {
        return GuestCall(0x0016AC44).args({type, in, skip}).pops(12).result(Result::Eax).run().eax;
    }
};

TEST_F(PadArrival, EndpointSearchStaysInTheCurrentInterface) {
    const struct {
        uint32_t type, in, skip, offset;
    } cases[] = {
        {3, 1, 0, 18}, {3, 0, 0, 25}, {3, 1, 1, 39}, {3, 1, 2, 0} /* 0x85 is the next interface's */,
        {2, 1, 0, 32}, {2, 0, 0, 0},  {0, 1, 0, 0} /* no type matches nothing */, {1, 1, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find(c.type, c.in, c.skip), c.offset ? kConfiguration + c.offset : 0u)
            << "type " << c.type << " in " << c.in << " skip " << c.skip;
    EXPECT_EQ(GuestCall(0x0016AC3E).result(Result::Eax).run().eax, kConfiguration + 9);
}

TEST_F(PadArrival, EndpointSearchStopsAtTheEndAndAtAZeroLength) {
    wr16(kConfiguration + 2, 25);  // the configuration ends before the first endpoint's successor
    EXPECT_EQ(find(3, 1, 0), kConfiguration + 18);
    EXPECT_EQ(find(3, 0, 0), 0u);
    wr16(kConfiguration + 2, 60);
    wr8(kConfiguration + 18, 0);  // a zero length ends the walk
    EXPECT_EQ(find(3, 0, 0), 0u);
    wr16(kConfiguration + 2, 0xFFFF);  // a total past the buffer: never read beyond it
    wr8(kConfiguration + 18, 7);
    EXPECT_EQ(find(3, 1, 5), 0u);
}

TEST_F(PadArrival, TheWatchdogCancelsTheArrivalRequest) {
    SlotFake set(kKeSetTimer, 16);
    set.args(4);
    GuestCall(0x00169D22).result(Result::Eax).run();
    ASSERT_EQ(set.calls.size(), 1u);
    EXPECT_EQ(set.calls[0].args, (std::vector<uint32_t>{0x008D6A18, 0xFD050F80, 0xFFFFFFFF, 0x008D6A40}));
    FakeFn cancel(0x0016AB32, 4);
    cancel.args(1);
    GuestCall(0x00169D3D).args({0x008D6A40, 0x00301000, 0, 0}).pops(16).result(Result::None).run();
    ASSERT_EQ(cancel.calls.size(), 1u);
    EXPECT_EQ(cancel.calls[0].ecx, 0x00301000u);
    EXPECT_EQ(cancel.calls[0].args[0], 0x008D69E0u);
}

}  // namespace
