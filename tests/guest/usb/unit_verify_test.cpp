// The memory unit's VERIFY(10): the byte range of the input buffer turned
// into blocks by the unit's shift, the command block, the status timeout in
// tenths, no data phase, and the transport handed the unit.
#include <gtest/gtest.h>

#include <cstdint>

#include "guest/usb/unit_layout.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;
using namespace usb;

class UnitVerify : public UsbTest {};

TEST_F(UnitVerify, TheRangeBecomesAVerifyCommand) {
    FakeFn transport(0x0016D1C1, 0);
    // The record: the 64-bit offset, then the length dword, whose upper
    // half the routine reads as the timeout in seconds.
    const struct {
        uint32_t shift;
        uint64_t offset;
        uint32_t length;
        uint32_t lba, blocks;
    } cases[] = {
        {9, 0x0000000000012400ull, 0x00034000, 0x92, 0x1A0},
        // A shift of 41 takes the 64-bit offset down by 41 and the length by
        // 41 & 31 = 9.
        {41, 0x0000060000000000ull, 0x00070000, 3, 0x380},
        // Only the low 6 bits of the shift word count.
        {0xFFFFFF49, 0x0000000000012400ull, 0x00014000, 0x92, 0xA0},
        // The timeout wraps in 16 bits; only the count's low 16 bits are sent.
        {9, 0x000001FFFFFFFE00ull, 0xFFFFFE00, 0xFFFFFFFF, 0x7FFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        transport.calls.clear();
        const uint32_t unit = heap(368), irp = heap(112), location = heap(36), input = heap(16);
        vavodo_fill(unit, 0xEE, 368);
        wr32(irp + kIrpLocation, location);
        wr32(location + kIoBuffer, input);
        wr32(input, static_cast<uint32_t>(c.offset));
        wr32(input + 4, static_cast<uint32_t>(c.offset >> 32));
        wr32(input + 8, c.length);
        wr32(unit + kUnitBlockShift, c.shift);
        GuestCall(0x0016B4C3).ecx(unit).edx(irp).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(unit + kUnitData), 0u);
        EXPECT_EQ(rd32(unit + kUnitLength), 0u);
        EXPECT_EQ(rd32(unit + kUnitCompletion), 0x0016B22Au);
        EXPECT_EQ(rd16(unit + kUnitStatusTimeout), static_cast<uint16_t>((c.length >> 16) * 100));
        EXPECT_EQ(rd8(unit + kUnitRetries), 2u);
        EXPECT_EQ(rd8(unit + kUnitDirection), 0u);
        const uint32_t cdb = unit + kUnitCommand;
        EXPECT_EQ(rd8(cdb), 0x2Fu);
        EXPECT_EQ(rd8(cdb + 1), 0u);
        EXPECT_EQ(static_cast<uint32_t>(rd8(cdb + 2)) << 24 | rd8(cdb + 3) << 16 | rd8(cdb + 4) << 8 | rd8(cdb + 5),
                  c.lba);
        EXPECT_EQ(rd8(cdb + 6), 0u);
        EXPECT_EQ(rd8(cdb + 7), (c.blocks >> 8) & 0xFF);
        EXPECT_EQ(rd8(cdb + 8), c.blocks & 0xFF);
        for (uint32_t k = 9; k < 16; k++) EXPECT_EQ(rd8(cdb + k), 0u) << k;
        EXPECT_EQ(rd8(cdb + 16), 0xEEu);  // sixteen bytes only
        ASSERT_EQ(transport.calls.size(), 1u);
        EXPECT_EQ(transport.calls[0].ecx, unit);
    }
}

}  // namespace
