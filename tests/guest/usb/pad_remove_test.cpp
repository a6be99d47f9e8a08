// The controller class driver's remove routine: bound at the address its
// class driver record names, reached through the core's remove path, and
// what it does to the device entry and its open record.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "guest/usb/pad_remove.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

const uint32_t kBoundAt = 0x0016FF74, kOtherRemove = 0x0016FF78;

// A class-driver table with a hub driver first and the controller class
// driver (start-up 0x001688E0) behind it; a class device node bound to the
// controller driver with its device entry.
class PadRemove : public UsbTest {
protected:
    void SetUp() override {
        UsbTest::SetUp();
        hub_driver_ = heap(32);
        pad_driver_ = heap(32);
        wr32(hub_driver_ + 4, 0x001691EE);
        wr32(hub_driver_ + 12, kOtherRemove);
        wr32(pad_driver_ + 4, 0x001688E0);
        wr32(pad_driver_ + 8, 0x0016A988);
        wr32(pad_driver_ + 12, kBoundAt);
        wr32(kClassDrivers + 0, hub_driver_);
        wr32(kClassDrivers + 8, pad_driver_);
        node_ = heap(32);
        entry_ = heap(22);
        wr8(node_ + 0, 2);
        wr32(node_ + 16, pad_driver_);
        wr32(node_ + 28, entry_);
        wr32(entry_ + 0, node_);
        wr8(entry_ + 4, 0x19);  // in use, ready, one failure
    }
    void TearDown() override {
        vavodo_fill(kClassDrivers, 0, 16);
        usb::bind_pad_remove();  // no binding left for the next test
        UsbTest::TearDown();
    }
    void remove() { GuestCall(0x0016C049).args({node_}).pops(4).result(Result::None).run(); }

    uint32_t hub_driver_ = 0, pad_driver_ = 0, node_ = 0, entry_ = 0;
};

TEST_F(PadRemove, TheControllerDriverRecordNamesTheBoundAddress) {
    usb::bind_pad_remove();
    EXPECT_EQ(usb::pad_remove_address(), kBoundAt);
    vavodo_fill(kClassDrivers, 0, 16);
    wr32(kClassDrivers + 12, hub_driver_);
    usb::bind_pad_remove();
    EXPECT_EQ(usb::pad_remove_address(), 0u) << "no controller class driver, nothing bound";
}

TEST_F(PadRemove, TheRemovedEntryClosesItsRecordOrIsReleased) {
    struct Case {
        const char* name;
        bool open, entry;
    } cases[] = {{"open record", true, true}, {"nothing open", false, true}, {"no entry", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        usb::bind_pad_remove();
        FakeFn close(0x0016A26D, 0), release(0x00169D4E, 0), other(kOtherRemove, 4);
        const uint32_t record = heap(171);
        if (c.open) wr32(entry_ + 18, record);
        if (!c.entry) wr32(node_ + 28, 0);
        remove();
        EXPECT_TRUE(other.calls.empty());
        EXPECT_EQ(rd8(entry_ + 4), c.entry ? 0x1B : 0x19) << "marked removed, nothing else changed";
        ASSERT_EQ(close.calls.size(), c.open ? 1u : 0u);
        ASSERT_EQ(release.calls.size(), !c.open && c.entry ? 1u : 0u);
        if (c.open) {
            EXPECT_EQ(close.calls[0].ecx, record);
            EXPECT_EQ(close.calls[0].ra, kBoundAt + 1);
        } else if (c.entry) {
            EXPECT_EQ(release.calls[0].ecx, entry_);
            EXPECT_EQ(release.calls[0].ra, kBoundAt + 2);
        }
    }
}

TEST_F(PadRemove, OtherDriversKeepTheirOwnRoutine) {
    usb::bind_pad_remove();
    FakeFn close(0x0016A26D, 0), release(0x00169D4E, 0), other(kOtherRemove, 4);
    other.args(1);
    wr32(node_ + 16, hub_driver_);
    remove();
    ASSERT_EQ(other.calls.size(), 1u);
    EXPECT_EQ(other.calls[0].args[0], node_);
    EXPECT_EQ(rd8(entry_ + 4), 0x19);
    EXPECT_TRUE(close.calls.empty());
    EXPECT_TRUE(release.calls.empty());
}

TEST_F(PadRemove, WithoutTheBindingTheRecordsAddressIsCalledAsItStands) {
    FakeFn at(kBoundAt, 4);
    at.args(1);
    remove();
    ASSERT_EQ(at.calls.size(), 1u);
    EXPECT_EQ(rd8(entry_ + 4), 0x19);
}

}  // namespace
