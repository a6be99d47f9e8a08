// Devices coming and going: the attach queue, detach wherever the node is,
// re-enumeration, remove and release, and the USB address map.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "node_pool.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Calls the guest's attach, detach, remove and release routines on a pool of node records in guest
// memory, with the system clock and timer replaced by fakes. An attach takes the head of the free
// list and either starts the enumerator, if it is idle, or joins the queue at kEnumerator + 0x7C;
// release puts a node back on the free list, as detach does for a queued one. The fake timer does
// not fire, so a test sets the enumerator's busy byte and a node's state byte by hand to reach
// later situations. Cases in a loop call SetUp again for a fresh pool.
const uint32_t kRemoveRoutine = 0x0016FF60;

// A pool of 16 nodes on the free list with node 0 the root hub of a host
// record; the enumerator idle.
class DeviceAttach : public NodePoolTest {
protected:
    void SetUp() override {
        now_.reset();  // a case run afresh: the slots get their bound words back first
        set_timer_.reset();
        NodePoolTest::SetUp();
        host_ = heap(64);
        wr32(host_ + 4, node(0));
        wr32(node(0) + 12, host_);
        for (uint8_t i = 1; i < 16; i++) {
            wr8(node(i) + 0, 0xFF);
            // Byte 1 of a free node is the index of the next one: 1 leads to 2 and so on to 15,
            // whose link is kNoNode.
            wr8(node(i) + 1, i + 1 < 16 ? i + 1 : kNoNode);
        }
        wr8(kEnumerator + 0x79, 1);
        wr8(kEnumerator + 0x00, 0);
        wr32(kEnumerator + 0x7C, 0);
        wr32(kEnumerator + 0x80, 0);
        set_timer_ = std::make_unique<SlotFake>(kKeSetTimer, 16);
        set_timer_->args(4);
        now_ = std::make_unique<SlotFake>(kKeQuerySystemTime, 4);
        now_->args(1).body([this](const FakeCall& c) {
            wr32(c.arg(0), static_cast<uint32_t>(time_));
            wr32(c.arg(0) + 4, static_cast<uint32_t>(time_ >> 32));
        });
    }
    void TearDown() override {
        now_.reset();
        set_timer_.reset();
        NodePoolTest::TearDown();
    }
    uint32_t attach(uint8_t hub, uint8_t port, uint8_t retries) {
        // Read before the call, because the attach moves the head on; the old head is the node it
        // took, or 0 is returned for an empty pool.
        const uint8_t first_free = rd8(kEnumerator + 0x79);
        call(0x0016BD82, node(hub), {port, retries}, Result::None);
        return first_free == kNoNode ? 0 : node(first_free);
    }
    void detach(uint8_t hub, uint8_t port) { call(0x0016C14A, node(hub), {port}, Result::None); }
    std::vector<uint32_t> queue() const {
        std::vector<uint32_t> out;
        // The limit of 16, the size of the pool, ends the walk should the links form a ring.
        for (uint32_t n = rd32(kEnumerator + 0x7C); n != 0 && out.size() < 16; n = rd32(n + 16)) out.push_back(n);
        return out;
    }
    bool is_free(uint32_t n) const {
        // A node counts as free only if it is both linked in the free list and marked 0xFF.
        for (uint8_t i = rd8(kEnumerator + 0x79); i != kNoNode; i = rd8(node(i) + 1))
            if (node(i) == n) return rd8(n) == 0xFF;
        return false;
    }
    // A bound class driver whose remove routine is a fake, with one device type.
    uint32_t driver_with_type(uint32_t* type) {
        const uint32_t driver = heap(32), table = heap(16);
        *type = heap(8);
        wr32(driver + 12, kRemoveRoutine);
        wr32(driver + 20, table);
        // Entry 1 of the table is set and entry 0 stays null, so a node reaches the type only with
        // slot 1 in its byte 7.
        wr32(table + 4, *type);
        return driver;
    }

    uint32_t host_ = 0;
    // Chosen so that adding 100 ms carries into the high word: 0xFFFFFFF0 + 0x000F4240 gives
    // 0x000F4230 and the high word goes from 1 to 2.
    uint64_t time_ = 0x00000001FFFFFFF0ull;
    std::unique_ptr<SlotFake> set_timer_, now_;
};

TEST_F(DeviceAttach, TheFirstOfTwoAttachesStartsTheEnumeratorAndTheSecondIsQueued) {
    const uint32_t first = attach(0, 0x83, 5);
    EXPECT_EQ(rd8(first + 0), 0xFD) << "being enumerated";
    EXPECT_EQ(rd8(first + 4), 0x83);
    EXPECT_EQ(rd8(first + 5), 0);
    EXPECT_EQ(rd32(first + 12), host_);
    EXPECT_EQ(rd8(kEnumerator + 0x00), 1);
    EXPECT_EQ(rd8(kEnumerator + 0x02), 5);
    EXPECT_EQ(rd8(kEnumerator + 0x03), 0x80);
    EXPECT_EQ(rd8(kEnumerator + 0x78), 0) << "the port reset first";
    EXPECT_EQ(rd32(kEnumerator + 0x80), first);
    ASSERT_EQ(set_timer_->calls.size(), 1u);
    // The pair 0xFFFFFFFF, 0xFFF0BDC0 is -1000000 in units of 100 ns; a negative due time is
    // relative to now.
    EXPECT_EQ(set_timer_->calls[0].args, (std::vector<uint32_t>{kEnumerator + 0x50, 0xFFF0BDC0, 0xFFFFFFFF, kEnumerator + 0x34}))
        << "100 ms from now";
    EXPECT_EQ(set_timer_->calls[0].ra, 0x0016BD84u);

    const uint32_t second = attach(0, 2, 3);
    EXPECT_EQ(rd8(second + 0), 0xFE) << "queued";
    EXPECT_EQ(rd8(second + 5), 3) << "the retries it will have";
    EXPECT_EQ(rd32(second + 24), 0x000F423Fu - 0x10 + 1) << "start time 100 ms after the attach, carried";
    EXPECT_EQ(rd32(second + 28), 2u);
    EXPECT_EQ(set_timer_->calls.size(), 1u);
    EXPECT_EQ(queue(), (std::vector<uint32_t>{second}));
    EXPECT_EQ(call(0x0016AAF3, node(0)), first);
    EXPECT_EQ(call(0x0016AB0A, first), second) << "both children of the root hub in order";
}

TEST_F(DeviceAttach, AnEmptyPoolLeavesTheDeviceUnnoticed) {
    // With no node to take, nothing may change: no child under the root, the enumerator idle and
    // no timer set.
    wr8(kEnumerator + 0x79, kNoNode);
    attach(0, 1, 5);
    EXPECT_EQ(rd8(node(0) + 2), kNoNode);
    EXPECT_EQ(rd8(kEnumerator + 0x00), 0);
    EXPECT_EQ(set_timer_->calls.size(), 0u);
}

TEST_F(DeviceAttach, DetachingAQueuedNodeFreesItFromTheQueuesHeadMiddleOrEnd) {
    for (uint8_t gone : {0, 1, 2}) {
        SetUp();
        attach(0, 1, 5);  // under enumeration
        const uint32_t queued[] = {attach(0, 2, 5), attach(0, 3, 5), attach(0, 4, 5)};
        detach(0, 2 + gone);
        std::vector<uint32_t> left;
        for (uint8_t i = 0; i < 3; i++)
            if (i != gone) left.push_back(queued[i]);
        EXPECT_EQ(queue(), left) << "detached " << int(gone);
        EXPECT_TRUE(is_free(queued[gone]));
        EXPECT_EQ(call(0x0016ADB0, node(0), {2u + gone}), 0u);
        // The abort byte stays 0, as the device on port 1, which is being enumerated, is not the
        // one that left.
        EXPECT_EQ(rd8(kEnumerator + 0x01), 0);
    }
}

TEST_F(DeviceAttach, DetachingTheNodeUnderEnumerationOnlyAborts) {
    const uint32_t n = attach(0, 1, 5);
    detach(0, 0x81);  // the port matches without the speed bit
    // A node that the enumerator is working on cannot be freed under it; the detach only sets the
    // abort byte and leaves the state at 0xFD.
    EXPECT_EQ(rd8(kEnumerator + 0x01), 1);
    EXPECT_EQ(rd8(n + 0), 0xFD);
    EXPECT_FALSE(is_free(n));
    detach(0, 3);  // nothing on that port
    EXPECT_EQ(rd8(n + 0), 0xFD);
}

TEST_F(DeviceAttach, DetachingAnEnumeratedDeviceGoesToItsClassDriver) {
    FakeFn remove(kRemoveRoutine, 4);
    remove.args(1);
    uint32_t type = 0;
    const uint32_t n = attach(0, 1, 5);
    // State 2 and an idle enumerator stand for a finished enumeration; left at 0xFD, the node
    // would only be marked for abort as in the test above.
    wr8(n + 0, 2);
    wr32(n + 16, driver_with_type(&type));
    wr8(kEnumerator + 0x00, 0);
    detach(0, 1);
    ASSERT_EQ(remove.calls.size(), 1u);
    EXPECT_EQ(remove.calls[0].args, (std::vector<uint32_t>{n}));
    EXPECT_EQ(remove.calls[0].ra, 0x0016C04Cu);
}

TEST_F(DeviceAttach, RemovingADeviceWithInterfacesHandsOnEachInterface) {
    FakeFn remove(kRemoveRoutine, 4);
    uint32_t type = 0;
    const uint32_t driver = driver_with_type(&type);
    const uint32_t device = attach(0, 1, 5);
    wr8(device + 0, 4);
    wr8(device + 5, 9);
    // Address n is kept as bit n - 1, so address 9 is bit 8.
    wr32(host_ + 8, 1u << 8);
    std::vector<uint32_t> interfaces;
    for (uint8_t i = 0; i < 3; i++) {
        const uint32_t it = attach(0, 10 + i, 5);  // taken from the pool, then moved under the device
        call(0x0016AE29, node(0), {it}, Result::Al);
        call(0x0016ADE1, device, {it}, Result::None);
        wr8(it + 0, 5);
        // The word at +16 links a queued node to the next one and later holds its class driver, so
        // a queue link left here would be taken for a driver.
        wr32(it + 16, 0);  // out of the queue, no driver
        wr32(kEnumerator + 0x7C, 0);
        interfaces.push_back(it);
    }
    // The middle interface stays without a driver: it causes no call, yet must be freed with the
    // others.
    wr32(interfaces[0] + 16, driver);  // bound: its driver's remove routine
    wr32(interfaces[2] + 16, driver);
    // The remove routine releases what it is given, as a class driver does.
    remove.args(1).body([](const FakeCall& c) {
        g_ecx = c.arg(0);
        vavodo_icall(0x0016BFD3, kRemoveRoutine + 1);
    });
    GuestCall(0x0016C049).args({device}).pops(4).result(Result::None).run();
    ASSERT_EQ(remove.calls.size(), 2u);
    EXPECT_EQ(remove.calls[0].args[0], interfaces[0]);
    EXPECT_EQ(remove.calls[1].args[0], interfaces[2]);
    EXPECT_EQ(remove.calls[0].ra, 0x0016C04Au);
    for (uint32_t it : interfaces) EXPECT_TRUE(is_free(it));
    EXPECT_TRUE(is_free(device)) << "the last interface took its device along";
    EXPECT_EQ(rd32(host_ + 8), 0u) << "and its address";
}

TEST_F(DeviceAttach, ReleaseMarksTheTypeChangedAndDisconnectedAndFreesTheAddress) {
    uint32_t type = 0;
    const uint32_t n = attach(0, 1, 5);
    wr8(n + 0, 2);
    wr8(n + 5, 40);
    wr8(n + 7, 1);
    wr32(n + 16, driver_with_type(&type));
    // Bit 18 of both type masks: release clears it in the first, 0x00050004 to 0x00010004, and
    // sets it in the second, 0x00000001 to 0x00040001.
    wr32(n + 20, 16 + 2);
    wr32(type + 0, 0x00050004);
    wr32(type + 4, 0x00000001);
    // In the second word of the map bit 0 is address 33 and bit 7 is address 40, so only 0x01 may
    // remain.
    wr32(host_ + 8 + 4, 0x80 | 0x01);  // addresses 33 and 40
    call(0x0016BFD3, n, {}, Result::None);
    EXPECT_EQ(rd32(type + 0), 0x00010004u);
    EXPECT_EQ(rd32(type + 4), 0x00040001u);
    EXPECT_EQ(rd32(host_ + 12), 0x01u);
    EXPECT_TRUE(is_free(n));
}

TEST_F(DeviceAttach, ReleaseWithoutATypeEntryLeavesTheMasks) {
    const struct {
        uint8_t slot;
        bool driver;
    } cases[] = {{0xFF, true}, {0, true}, {1, false}};  // slot 0 has a null entry
    for (const auto& c : cases) {
        SetUp();
        uint32_t type = 0;
        const uint32_t driver = driver_with_type(&type);
        const uint32_t n = attach(0, 1, 5);
        wr8(n + 0, 2);
        wr8(n + 7, c.slot);
        wr32(n + 16, c.driver ? driver : 0);
        wr32(type + 0, 0xFFFFFFFF);
        call(0x0016BFD3, n, {}, Result::None);
        EXPECT_EQ(rd32(type + 0), 0xFFFFFFFFu) << "slot " << int(c.slot);
        EXPECT_EQ(rd32(type + 4), 0u);
        EXPECT_TRUE(is_free(n));
    }
}

TEST_F(DeviceAttach, ReleasingOneOfSeveralInterfacesKeepsTheDevice) {
    const uint32_t device = attach(0, 1, 5);
    wr8(device + 0, 4);
    wr8(device + 5, 1);
    wr32(host_ + 8, 1);
    const uint32_t a = attach(0, 5, 5), b = attach(0, 6, 5);
    for (uint32_t it : {a, b}) {
        call(0x0016AE29, node(0), {it}, Result::Al);
        call(0x0016ADE1, device, {it}, Result::None);
        wr8(it + 0, 5);
    }
    // Interface b still hangs under the device, so neither the device nor its address may go yet.
    call(0x0016BFD3, a, {}, Result::None);
    EXPECT_TRUE(is_free(a));
    EXPECT_FALSE(is_free(device));
    EXPECT_EQ(rd32(host_ + 8), 1u);
    EXPECT_EQ(call(0x0016AAF3, device), b);
}

TEST_F(DeviceAttach, ReenumeratingAnInterfaceReattachesItsDeviceWithFiveRetries) {
    FakeFn remove(kRemoveRoutine, 4);
    uint32_t type = 0;
    const uint32_t driver = driver_with_type(&type);
    const uint32_t device = attach(0, 0x83, 1);
    wr8(device + 0, 4);
    wr32(device + 16, 0);
    const uint32_t it = attach(0, 9, 1);
    call(0x0016AE29, node(0), {it}, Result::Al);
    call(0x0016ADE1, device, {it}, Result::None);
    wr8(it + 0, 5);
    wr32(it + 16, driver);
    wr32(kEnumerator + 0x7C, 0);
    wr8(kEnumerator + 0x00, 0);  // the first enumeration is over
    remove.args(1);
    call(0x0016C1C1, it, {}, Result::None);
    ASSERT_EQ(remove.calls.size(), 1u) << "the device's interface went to its driver";
    EXPECT_EQ(remove.calls[0].args[0], it);
    const uint32_t again = rd32(kEnumerator + 0x80);
    ASSERT_NE(again, 0u);
    EXPECT_EQ(rd8(again + 4), 3) << "same port, the speed found anew";
    // Both attaches above asked for one retry, so the 5 comes from the re-attach itself.
    EXPECT_EQ(rd8(kEnumerator + 0x02), 5);
    EXPECT_EQ(call(0x0016ADB0, node(0), {3}), again);
}

TEST_F(DeviceAttach, RootHubNotificationsFindTheRootNodeBelowTheControllerRecord) {
    wr8(node(0) + 2, kNoNode);
    // The routine is given host_ + 24 and must reach the root node, whose pointer lies at host_ +
    // 4.
    GuestCall(0x0016BF57).args({host_ + 24, 2}).pops(8).result(Result::None).run();
    const uint32_t n = call(0x0016ADB0, node(0), {2});
    ASSERT_NE(n, 0u);
    EXPECT_EQ(rd8(kEnumerator + 0x02), 5);
    wr8(kEnumerator + 0x00, 0);
    wr8(n + 0, 2);
    GuestCall(0x0016C287).args({host_ + 24, 2}).pops(8).result(Result::None).run();
    EXPECT_TRUE(is_free(n));
}

TEST_F(DeviceAttach, ReturningANodeLinksItAtTheHeadOfTheFreeList) {
    const uint32_t n = attach(0, 1, 5);
    const uint8_t head = rd8(kEnumerator + 0x79);
    EXPECT_EQ(call(0x0016BD50, kEnumerator, {n}), 1u);
    EXPECT_EQ(rd8(n + 0), 0xFF);
    EXPECT_EQ(rd8(n + 1), head);
    // After the attach took node 1 the head was 2; returning the node makes the list 1, 2 and so
    // on again.
    EXPECT_EQ(rd8(kEnumerator + 0x79), 1);
}

TEST_F(DeviceAttach, AddressesOneTo127ThenNone) {
    for (uint32_t address = 1; address <= 127; address++)
        ASSERT_EQ(call(0x0016BEE4, host_, {}, Result::Al) & 0xFF, address);
    EXPECT_EQ(call(0x0016BEE4, host_, {}, Result::Al) & 0xFF, 0u);
    EXPECT_EQ(rd32(host_ + 8 + 12), 0x7FFFFFFFu) << "no bit past address 127";
    // The upper byte 0xAB is junk: only the low byte, 33, counts, and it clears bit 0 of the
    // second word.
    GuestCall(0x0016BF15).ecx(host_).edx(0xAB00 | 33).result(Result::None).run();
    EXPECT_EQ(rd32(host_ + 8 + 4), 0xFFFFFFFEu);
    EXPECT_EQ(call(0x0016BEE4, host_, {}, Result::Al) & 0xFF, 33u);
    GuestCall(0x0016BF15).ecx(host_).edx(0).result(Result::None).run();  // no address: nothing to free
    EXPECT_EQ(rd32(host_ + 8 + 12), 0x7FFFFFFFu);
}

TEST_F(DeviceAttach, BusyHubCountUpAndDown) {
    // Starting at 7 shows that the routines add and subtract: 7 + 2 - 1 = 8.
    wr32(0x008D6B4C, 7);
    GuestCall(0x0016BF49).result(Result::None).run();
    GuestCall(0x0016BF49).result(Result::None).run();
    GuestCall(0x0016BF50).result(Result::None).run();
    EXPECT_EQ(rd32(0x008D6B4C), 8u);
}

}  // namespace
