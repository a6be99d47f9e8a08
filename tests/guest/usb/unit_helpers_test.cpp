// The memory-unit request helpers: IRPs started or refused, finished with
// their byte counts, the partial-write queue resumed, pages stamped, the
// byte swap.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// These three addresses sit 4 bytes apart, so each is a slot holding a routine's pointer and is
// faked with SlotFake. kCallback is the address of code itself and takes a FakeFn.
const uint32_t kIoStartPacket = 0x1700EC, kIofCompleteRequest = 0x1700F0, kIoStartNextPacket = 0x1700F4;
// kStamp is the source of a 32-byte pattern. kQueue is a list head of two dwords, the first entry
// at +0 and the last at +4.
const uint32_t kStamp = 0x16FF68, kQueue = 0x8D39AC, kCallback = 0x0016FF64;

class UnitHelpers : public UsbTest {
protected:
    void SetUp() override {
        // The table tests call SetUp again after gtest's own call. The old fakes go first because
        // assigning from make_unique would build the new set while the old one still exists.
        levels_.reset();
        fakes_.reset();
        UsbTest::SetUp();
        device_ = heap(64);
        unit_ = heap(368);
        // The device at +24 and the unit at +0 point at each other. With the IRP's location at +92
        // and the location's device at +20, the unit can be reached from an IRP alone.
        wr32(device_ + 24, unit_);
        wr32(unit_ + 0, device_);
        irp_ = heap(112);
        location_ = heap(36);
        wr32(irp_ + 92, location_);
        wr32(location_ + 20, device_);
        wr8(location_ + 3, 0x40);
        fakes_ = std::make_unique<Fakes>();
        fakes_->start.args(3);
        fakes_->next.args(1);
        fakes_->callback.args(2);
        levels_ = irql();
    }
    void TearDown() override {
        // Taken down in the reverse order of SetUp. After a table test this runs twice in a row,
        // which is harmless because resetting an empty pointer does nothing.
        levels_.reset();
        fakes_.reset();
        UsbTest::TearDown();
    }
    struct Fakes {
        SlotFake start{kIoStartPacket, 12};
        // No stack arguments: the IRP arrives in ecx and the boost in edx.
        SlotFake complete{kIofCompleteRequest, 0};
        SlotFake next{kIoStartNextPacket, 4};
        FakeFn callback{kCallback, 8};
    };
    std::unique_ptr<Fakes> fakes_;
    std::unique_ptr<IrqlFakes> levels_;
    uint32_t device_ = 0, unit_ = 0, irp_ = 0, location_ = 0;
};

TEST_F(UnitHelpers, AnIrpIsQueuedOrRefusedForAUnitThatIsGone) {
    const struct {
        // Bits 1 and 2 each refuse the IRP on their own, while bit 0 does not.
        uint8_t flags;
        uint32_t result;
    } cases[] = {{0x00, 0x103}, {0x01, 0x103}, {0x02, 0xC000009D}, {0x04, 0xC000009D}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << int(c.flags));
        SetUp();
        wr8(unit_ + 12, c.flags);
        const uint32_t r = GuestCall(0x0016B1D0).args({device_, irp_}).pops(8).result(Result::Eax).run().eax;
        EXPECT_EQ(r, c.result);
        const bool refused = c.result == 0xC000009D;
        EXPECT_EQ(fakes_->start.calls.size(), refused ? 0u : 1u) << "a refused IRP is never queued";
        EXPECT_EQ(fakes_->complete.calls.size(), refused ? 1u : 0u);
        if (refused) {
            EXPECT_EQ(rd32(irp_ + 16), 0xC000009Du);
            EXPECT_EQ(fakes_->complete.calls[0].ecx, irp_);
            // The boost is a single byte, so only the low 8 bits of edx carry meaning.
            EXPECT_EQ(fakes_->complete.calls[0].edx & 0xFF, 0u);
            EXPECT_EQ(rd8(location_ + 3), 0x40);
        } else {
            EXPECT_EQ(fakes_->start.calls[0].args, (std::vector<uint32_t>{device_, irp_, 0}));
            EXPECT_EQ(rd8(location_ + 3), 0x41) << "pending returned";
        }
        // One raise and one lower on either path, so a refusal also leaves the interrupt level
        // balanced.
        EXPECT_EQ(levels_->raise.calls.size(), 1u);
        EXPECT_EQ(levels_->lower.calls.size(), 1u);
        TearDown();
    }
}

TEST_F(UnitHelpers, TheFinishReportsTheBytesOnlyForASuccess) {
    const struct {
        // The byte count is dropped only when the top two status bits are both set. The warning
        // 0x80000005 and even 0xBFFFFFFF keep the 4096; 0xC0000000 is the first value that reports
        // 0.
        uint32_t status, information;
    } cases[] = {{0, 4096}, {0x00000103, 4096}, {0x80000005, 4096}, {0xBFFFFFFF, 4096}, {0xC0000000, 0},
                 {0xC000009D, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status);
        SetUp();
        wr32(unit_ + 16, irp_);
        wr32(unit_ + 44, 4096);
        GuestCall(0x0016B22A).args({unit_, c.status}).pops(8).result(Result::None).run();
        EXPECT_EQ(rd32(irp_ + 16), c.status);
        EXPECT_EQ(rd32(irp_ + 20), c.information);
        ASSERT_EQ(fakes_->complete.calls.size(), 1u);
        EXPECT_EQ(fakes_->complete.calls[0].ecx, irp_);
        ASSERT_EQ(fakes_->next.calls.size(), 1u);
        EXPECT_EQ(fakes_->next.calls[0].args[0], device_);
        TearDown();
    }
}

TEST_F(UnitHelpers, TheQueueResumesItsFirstWrite) {
    // An empty list's head points at itself in both directions.
    wr32(kQueue, kQueue);
    wr32(kQueue + 4, kQueue);
    GuestCall(0x0016B26A).result(Result::None).run();
    EXPECT_TRUE(fakes_->callback.calls.empty()) << "an empty queue";
    wr32(unit_ + 48, kCallback);
    // The queue links IRPs through the entry at +84, not through their start, so the routine has
    // to step back from the entry to the IRP to find the unit and its callback at +48.
    wr32(kQueue, irp_ + 84);
    wr32(irp_ + 84, kQueue);
    GuestCall(0x0016B26A).result(Result::None).run();
    ASSERT_EQ(fakes_->callback.calls.size(), 1u);
    EXPECT_EQ(fakes_->callback.calls[0].args, (std::vector<uint32_t>{unit_, 0}));
}

TEST_F(UnitHelpers, EveryPageOfTheBufferIsStamped) {
    // Stamp byte k is 0xA0 + k, so a stamped page starts with 0xA0 and has 0xBF at offset 31.
    for (uint32_t k = 0; k < 32; k++) wr8(kStamp + k, static_cast<uint8_t>(0xA0 + k));
    const struct {
        // A page counts as soon as one byte of it is used: 4096 stamps one page, 4097 two, 8193
        // three and 0 none.
        uint32_t length;
        std::vector<uint32_t> stamped;
    } cases[] = {{4097, {0, 4096}}, {4096, {0}}, {1, {0}}, {8193, {0, 4096, 8192}}, {0, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const uint32_t buffer = heap(3 * 4096 + 64, 4096);
        vavodo_fill(buffer, 0, 3 * 4096 + 64);
        const uint32_t descriptor = heap(8);
        wr32(descriptor, buffer);
        wr32(descriptor + 4, c.length);
        // eax starts as 0x55, so a result of 0 must have been set by the routine. For length 0 the
        // result is left unchecked.
        const uint32_t r = GuestCall(0x0016B286).ecx(descriptor).eax(0x55).result(Result::Eax).run().eax;
        if (c.length) { EXPECT_EQ(r, 0u); }
        for (uint32_t page = 0; page < 3; page++) {
            const bool want = std::find(c.stamped.begin(), c.stamped.end(), page * 4096) != c.stamped.end();
            EXPECT_EQ(rd8(buffer + page * 4096), want ? 0xA0 : 0) << "page " << page;
            EXPECT_EQ(rd8(buffer + page * 4096 + 31), want ? 0xBF : 0) << "page " << page;
            EXPECT_EQ(rd8(buffer + page * 4096 + 32), 0) << "32 bytes only";
        }
    }
}

TEST_F(UnitHelpers, TheByteSwapReversesAndUndoesItself) {
    // Zero stays zero and 0x12345678 becomes 0x78563412. The values with the top bit set would
    // show up a sign-extending shift.
    for (uint32_t v : {0x12345678u, 0u, 0xFF000001u, 0x80402010u}) {
        const uint32_t once = GuestCall(0x0016B1B0).args({v}).pops(4).result(Result::Eax).run().eax;
        EXPECT_EQ(once, __builtin_bswap32(v));
        EXPECT_EQ(GuestCall(0x0016B1B0).args({once}).pops(4).result(Result::Eax).run().eax, v);
    }
}

}  // namespace
