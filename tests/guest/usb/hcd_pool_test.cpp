// The descriptor pool's routines: free and take a transfer descriptor,
// reservations against the control and bulk counters, isochronous blocks,
// the descriptor count of a request and the 32-bit frame number.
#include <gtest/gtest.h>

#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// The pool is two linked lists and two counters at fixed guest addresses. The tests write those
// directly and call one routine at a time, so no controller setup is needed. Descriptors are
// linked through +20 and isochronous blocks through their first word.
class HcdPool : public UsbTest {};

TEST_F(HcdPool, FreedRecordIsMarkedAndHeadsTheList) {
    const uint32_t older = heap(32), record = heap(32);
    wr32(kFreeDescriptors, older);
    wr32(record + 8, 0x12345678);
    wr8(record + 31, 0x01);
    GuestCallResult r = GuestCall(0x0016E6A3).args({record}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, record);
    // The link and the tag are overwritten on freeing, so a record on the free list can be told
    // from one in use. The old list head moves to +20.
    EXPECT_EQ(rd32(record + 8), 0xFFFFFFFFu);
    EXPECT_EQ(rd8(record + 31), 0xFF);
    EXPECT_EQ(rd32(record + 20), older);
    EXPECT_EQ(rd32(kFreeDescriptors), record);
}

TEST_F(HcdPool, TakenRecordLeavesTheListAsAGeneralDescriptorWithItsTag) {
    const uint32_t second = heap(32), first = heap(32);
    wr32(first + 20, second);
    wr32(first, 0xF3F1FFFF);  // bit 16 set as an isochronous record would have it
    wr32(kFreeDescriptors, first);
    GuestCallResult r = GuestCall(0x0016F96F).args({0xABCD01FE}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, first);
    // Only bit 16 changes. It marks isochronous records, so one left from an earlier use would
    // make the done queue take this descriptor for the wrong kind.
    EXPECT_EQ(rd32(first), 0xF3F0FFFFu);
    EXPECT_EQ(rd8(first + 31), 0xFE) << "the tag is the argument's low byte";
    EXPECT_EQ(rd32(kFreeDescriptors), second);

    // An empty list gives 0 and stays empty; the caller has to check for it.
    wr32(kFreeDescriptors, 0);
    r = GuestCall(0x0016F96F).args({1}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(rd32(kFreeDescriptors), 0u);
}

TEST_F(HcdPool, ReservationsTakeExactlyWhatIsAvailableAndNoMore) {
    struct Case {
        uint32_t routine, available, other;
    } cases[] = {{0x0016F98F, kControlAvailable, kBulkAvailable}, {0x0016F9AE, kBulkAvailable, kControlAvailable}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine);
        wr16(c.available, 5);
        wr16(c.other, 9);
        // Only the low 16 bits of the argument are the count.
        GuestCallResult r = GuestCall(c.routine).args({0x00070005}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 1u);
        EXPECT_EQ(rd16(c.available), 0);
        r = GuestCall(c.routine).args({1}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 0u);
        // The counters are 16 bits wide and unsigned, so taking one from 0 would wrap to 0xFFFF;
        // the check has to come before the subtraction.
        EXPECT_EQ(rd16(c.available), 0);
        wr16(c.available, 3);
        r = GuestCall(c.routine).args({4}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, 0u);
        EXPECT_EQ(rd16(c.available), 3) << "a failed reservation changes nothing";
        EXPECT_EQ(rd16(c.other), 9);
    }
}

TEST_F(HcdPool, IsochronousBlocksComeOffTheirList) {
    const uint32_t second = heap(176), first = heap(176);
    wr32(first, second);
    wr32(kFreeIsoBlocks, first);
    EXPECT_EQ(GuestCall(0x0016F313).pops(0).result(Result::Eax).run().eax, first);
    EXPECT_EQ(GuestCall(0x0016F313).pops(0).result(Result::Eax).run().eax, second);
    // The second block's link is not written here, so it has to read 0 for the list to end after
    // two.
    EXPECT_EQ(GuestCall(0x0016F313).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(kFreeIsoBlocks), 0u);
}

TEST_F(HcdPool, DescriptorCountOfARequest) {
    struct Case {
        uint32_t length;
        uint16_t packet_word;  // ED bits 16-31: the packet size is the low 11 bits
        uint8_t type;
        uint32_t count;
    } cases[] = {
        {0, 8, 0, 3},     {0, 8, 2, 0},      {0, 8, 3, 0},     {64, 8, 2, 8},  {64, 8, 0, 11},
        {65, 8, 2, 9},    {65, 0xF808, 3, 9}, {1, 64, 2, 1},    {64, 64, 0, 4}, {1023, 1023, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes, packet word " << c.packet_word << ", type "
                                        << int(c.type));
        const uint32_t request = heap(48), endpoint = heap(48);
        wr32(request + 20, c.length);
        wr16(endpoint + 2, c.packet_word);
        wr8(endpoint + 17, c.type);
        EXPECT_EQ(GuestCall(0x0016F9CD).ecx(request).edx(endpoint).pops(0).result(Result::Eax).run().eax, c.count);
    }
}

TEST_F(HcdPool, FrameNumberCountsOnAcrossTheHccaWrap) {
    struct Case {
        uint32_t high;
        uint16_t hcca;
        uint32_t frame;
    } cases[] = {
        {0x8000, 0x0002, 0x10002}, {0x10000, 0x0002, 0x10002}, {0, 0x7FFF, 0x7FFF},
        {0x10000, 0x8001, 0x18001}, {0x18000, 0x8001, 0x18001}, {0x18000, 0x0003, 0x20003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.high << " " << c.hcca);
        const uint32_t controller = heap(0x4E0), hcca = heap(256, 256);
        wr32(controller + 8, hcca);
        wr32(controller + 0x418, c.high);
        wr16(hcca + 0x80, c.hcca);
        EXPECT_EQ(GuestCall(0x0016EBC5).ecx(controller).pops(0).result(Result::Eax).run().eax, c.frame);
    }
}

}  // namespace
