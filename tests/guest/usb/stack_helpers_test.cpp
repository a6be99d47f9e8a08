// The stack's set-up helpers: the configuration record's constructor, the
// class-driver lookup, bus time and the two bit tests.
#include <gtest/gtest.h>

#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

class StackHelpers : public UsbTest {};

TEST_F(StackHelpers, ConstructorClearsTheProfilesAndCountsAndKeepsTheGaps) {
    const uint32_t record = heap(180);
    vavodo_fill(record, 0xEE, 180);
    GuestCallResult r =
        GuestCall(0x0016B074).ecx(record).args({7, 0x00301000}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(r.eax, record);
    for (uint32_t i = 0; i < 150; i++) ASSERT_EQ(rd8(record + i), 0) << i;
    EXPECT_EQ(rd16(record + 150), 0xEEEE) << "not written";
    EXPECT_EQ(rd32(record + 152), 7u);
    EXPECT_EQ(rd32(record + 156), 0x00301000u);
    EXPECT_EQ(rd8(record + 160), 0);
    EXPECT_EQ(rd8(record + 161), 0);
    EXPECT_EQ(rd16(record + 162), 0xEEEE) << "not written";
    for (uint32_t i = 164; i < 180; i++) ASSERT_EQ(rd8(record + i), 0) << i;
}

TEST_F(StackHelpers, ClassDriverLookupMatchesKindAndClassInTableOrder) {
    // Slot 0 empty; slot 1 kind 1 class 0x58; slot 2 kind 2 class 0x58;
    // slot 3 kind 2 class 0x58 again (never reached).
    const uint32_t a = heap(32), b = heap(32), c = heap(32);
    wr8(a, 1), wr8(a + 1, 0x58);
    wr8(b, 2), wr8(b + 1, 0x58);
    wr8(c, 2), wr8(c + 1, 0x58);
    wr32(kClassDrivers + 4, a);
    wr32(kClassDrivers + 8, b);
    wr32(kClassDrivers + 12, c);
    struct Case {
        uint32_t key, driver, slot;
    } cases[] = {
        {0xFFFF5801, a, kClassDrivers + 4},  // subclass and protocol bytes not compared
        {0x00005802, b, kClassDrivers + 8},
        {0x00005803, 0, 0x168624},  // class matches, kind differs
        {0x00000901, 0, 0x168624},
        {0x00000000, 0, 0x168624},  // the empty slot does not match a zero key
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.key);
        GuestCallResult r = GuestCall(0x0016B17B).args({k.key}).pops(4).result(Result::Regs).run();
        EXPECT_EQ(r.eax, k.driver);
        EXPECT_EQ(r.ecx, k.slot);
    }
}

TEST_F(StackHelpers, BusTimeOfAnEndpoint) {
    struct Case {
        uint32_t packet, type, low_speed, time;
    } cases[] = {
        {8, 3, 0, 196},       {8, 3, 1, 1568},   {8, 3, 0x100, 196},  // only the low byte says low speed
        {64, 2, 0, 0},        {64, 0, 1, 0},     {64, 1, 0, 681},    {0x10008, 3, 0, 196},  // a u16 packet size
        {1023, 1, 1, 8 * 9632},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.packet << " " << c.type << " " << c.low_speed);
        EXPECT_EQ(GuestCall(0x0016B132).args({c.packet, c.type, c.low_speed}).pops(12).result(Result::Eax).run().eax,
                  c.time);
    }
}

TEST_F(StackHelpers, PowerOfTwoAndLowestBit) {
    struct Pow {
        uint32_t value;
        uint8_t al;
    } pows[] = {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {64, 1}, {96, 0}, {0x80000000, 1}, {0xFFFFFFFF, 0}};
    for (const Pow& p : pows) {
        GuestCallResult r = GuestCall(0x0016B2AD).args({p.value}).pops(4).result(Result::Al).run();
        EXPECT_EQ(r.eax & 0xFF, p.al) << std::hex << p.value;
    }
    struct Low {
        uint32_t value, index, mask;
    } lows[] = {{8, 3, 8}, {0, 32, 0}, {1, 0, 1}, {0x80000000, 31, 0x80000000}, {0x00F00000, 20, 0x00100000}};
    for (const Low& l : lows) {
        GuestCallResult r = GuestCall(0x0016B2C7).args({l.value}).pops(4).result(Result::Regs).run();
        EXPECT_EQ(r.ecx & 0xFF, l.index) << std::hex << l.value;
        EXPECT_EQ(r.edx, l.mask) << std::hex << l.value;
    }
}

}  // namespace
