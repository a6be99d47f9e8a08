// The enumerator's steps: each is entered as the completion or DPC that
// runs it, and left at the request it submits or the step it goes on to.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "node_pool.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Enters the guest's enumeration steps one at a time and checks what each leaves behind: the
// request it submits, the timer it sets, the node's state or the class driver it calls. Requests
// reach a fake controller that copies them into submitted_ and does not complete a transfer
// itself, so a test plays the controller's part by calling the next completion routine. The steps
// share the enumerator record: the request block at +0x04, the retries at +0x02, the node being
// enumerated at +0x80. Tests with a table of cases call SetUp again for each case.
const uint32_t kBlock = kEnumerator + 0x04, kDescriptor = kEnumerator + 0x84, kConfiguration = kEnumerator + 0x8C;
const uint32_t kAddDevice = 0x0016FF70;
// Completion given to the close of the endpoint on the failing path; a normal close carries
// 0x0016C09B instead, which is how the tests tell the two apart.
const uint32_t kFailure = 0x0016C2CD;

// What the controller's request entry was handed.
struct Submitted {
    // As the tests use it: 2 opens an endpoint, 0x40 is a control transfer and 0x43 closes an
    // endpoint.
    uint8_t code;
    // For a transfer, length is the byte count; for an open the same word carries the device
    // address in its low byte.
    uint32_t completion, context, handle, length;
    uint8_t low_speed;
    // Copied when the request is submitted, because the one block is reused for the next request.
    uint8_t setup[8];
};

class Enumeration : public NodePoolTest {
protected:
    void SetUp() override {
        // The old fakes must go before new ones are made: assigning the pointer alone would build
        // the new set first and then destroy the old one over it.
        fakes_.reset();
        submitted_.clear();
        NodePoolTest::SetUp();
        host_ = heap(64);
        registers_ = heap(0x100);
        wr32(host_ + 4, node(0));
        wr32(host_ + 24, registers_);
        for (uint8_t i = 0; i < 16; i++) wr32(node(i) + 12, host_);
        for (uint8_t i = 2; i < 16; i++) {
            wr8(node(i) + 0, 0xFF);
            wr8(node(i) + 1, i + 1 < 16 ? i + 1 : kNoNode);
        }
        wr8(kEnumerator + 0x79, 2);
        // Node 1 under enumeration on root port 3 with 5 retries.
        wr8(node(1) + 0, 0xFD);
        wr8(node(1) + 4, 3);
        wr8(node(1) + 7, 0xFF);
        append(0, 1);
        wr8(kEnumerator + 0x00, 1);
        wr8(kEnumerator + 0x01, 0);
        wr8(kEnumerator + 0x02, 5);
        wr32(kEnumerator + 0x80, node(1));
        wr32(kEnumerator + 0x7C, 0);
        wr8(kLargeConfiguration, 0);
        fakes_ = std::make_unique<Fakes>(this);
    }
    void TearDown() override {
        fakes_.reset();
        NodePoolTest::TearDown();
    }
    struct Fakes {
        explicit Fakes(Enumeration* t) {
            controller.args(2).body([t](const FakeCall& c) {
                const uint32_t b = c.arg(1);
                Submitted s{rd8(b + 1), rd32(b + 8), rd32(b + 12), rd32(b + 16), rd32(b + 20), rd8(b + 0x1E), {}};
                vavodo_copy_out(s.setup, b + 0x28, 8);
                t->submitted_.push_back(s);
                // An open is answered at once with handle 0xE0 and status 0, so the step can go on
                // to its next request in the same call. Other requests return 0x40000000, and
                // their completion runs only if the test calls it.
                if (s.code == 2) wr32(b + 16, 0xE0);
                g_eax = s.code == 2 ? 0 : 0x40000000;
            });
            set_timer.args(4);
            cancel_timer.args(1);
            now.args(1).body([t](const FakeCall& c) {
                wr32(c.arg(0), static_cast<uint32_t>(t->time_));
                wr32(c.arg(0) + 4, static_cast<uint32_t>(t->time_ >> 32));
            });
            add_device.args(1);
            root_reset.args(4);
            cancel.args(2);
        }
        FakeFn controller{0x0016D6C5, 8};
        SlotFake set_timer{kKeSetTimer, 16}, cancel_timer{kKeCancelTimer, 4}, now{kKeQuerySystemTime, 4};
        FakeFn add_device{kAddDevice, 4}, root_reset{0x0016E54F, 16}, cancel{0x0016D554, 8};
    };
    // A class driver in the table for `kind`/`cls`, its add-device a fake.
    void driver_for(uint8_t kind, uint8_t cls) {
        const uint32_t driver = heap(32);
        wr8(driver + 0, kind);
        wr8(driver + 1, cls);
        wr32(driver + 8, kAddDevice);
        wr32(kClassDrivers, driver);
    }
    // The completion of a control transfer the block held.
    void completion(uint32_t routine, uint32_t status, uint32_t transferred) {
        wr8(kBlock + 0, 0x30);
        wr8(kBlock + 1, 0x40);
        // Together with the byte count at +0x14 this is what the controller would leave in the
        // block; the routine then gets the block and node 1 as its context.
        wr32(kBlock + 4, status);
        wr32(kBlock + 0x14, transferred);
        GuestCall(routine).args({kBlock, node(1)}).pops(8).result(Result::None).run();
    }
    int64_t last_due() const {
        // A timer must have been set before, as back() needs an element. The due time is rejoined
        // from the high word in argument 2 and the low word in argument 1; negative is relative,
        // positive absolute, in units of 100 ns.
        const auto& c = fakes_->set_timer.calls.back();
        return static_cast<int64_t>(uint64_t{c.arg(2)} << 32 | c.arg(1));
    }

    uint32_t host_ = 0, registers_ = 0;
    uint64_t time_ = 0x0000000100000000ull;
    std::vector<Submitted> submitted_;
    std::unique_ptr<Fakes> fakes_;
};

TEST_F(Enumeration, TheDeviceDescriptorDecidesBetweenAnAddressAndTheFailurePath) {
    // Accepted are a bLength of 8 or 18 with type 1, a packet size that passes at 64 and fails at
    // 65, and all 8 bytes read.
    const struct {
        const char* what;
        uint8_t length, type, packet;
        uint32_t transferred;
        bool addresses_full, accepted;
    } cases[] = {
        {"bLength 18", 18, 1, 8, 8, false, true},   {"bLength 8", 8, 1, 64, 8, false, true},
        {"bLength 9", 9, 1, 8, 8, false, false},    {"packet 65", 18, 1, 65, 8, false, false},
        {"type 2", 18, 2, 8, 8, false, false},      {"7 bytes", 18, 1, 8, 7, false, false},
        {"no free address", 18, 1, 8, 8, true, false},
    };
    for (const auto& c : cases) {
        SetUp();
        const uint8_t bytes[8] = {c.length, c.type, 0x10, 0x01, 0, 0, 0, c.packet};
        vavodo_copy_in(kDescriptor, bytes, 8);
        // All 127 addresses taken: three full words, and 0x7FFFFFFF in the last, since there is no
        // address 128.
        for (uint32_t w = 0; w < 4; w++) wr32(host_ + 8 + 4 * w, c.addresses_full ? (w == 3 ? 0x7FFFFFFF : ~0u) : 0);
        // The handle of the address-0 endpoint, opened by an earlier step that this test skips;
        // the failing cases must close this one.
        wr32(kBlock + 16, 0xE0);
        completion(0x0016C560, 0, c.transferred);
        ASSERT_EQ(submitted_.size(), 1u) << c.what;
        const Submitted& s = submitted_[0];
        if (c.accepted) {
            EXPECT_EQ(s.code, 0x40) << c.what;
            EXPECT_EQ(s.completion, 0x0016C33Au);
            EXPECT_EQ(s.setup[1], 5) << "SET_ADDRESS";
            EXPECT_EQ(s.setup[2], 1) << "the first free address";
            EXPECT_EQ(rd8(node(1) + 5), 1);
            EXPECT_EQ(rd8(node(1) + 6), c.packet);
            EXPECT_EQ(fakes_->set_timer.calls.size(), 1u) << "the watchdog";
        } else {
            EXPECT_EQ(s.code, 0x43) << c.what << ": the address-0 endpoint closed";
            EXPECT_EQ(s.completion, kFailure) << c.what;
            EXPECT_EQ(s.handle, 0xE0u);
            EXPECT_EQ(rd32(kBlock + 4), 0x80000600u) << c.what;
            // The count is not lowered here; that happens at the re-attach after the close.
            EXPECT_EQ(rd8(kEnumerator + 0x02), 5) << c.what << ": retried";
        }
        EXPECT_EQ(rd8(kEnumerator + 0x03), c.accepted ? 2 : 3) << c.what;
    }
}

TEST_F(Enumeration, TheConfigurationIsSelectedOnlyWhenReadWhole) {
    // 80 bytes is the most that is accepted. A total of 81 with 80 read is also incomplete, but
    // being too long is decided first: status 0x80000400 and no retries, as against 0x80000000 for
    // 40 of 60 bytes.
    const struct {
        uint16_t total;
        uint32_t transferred;
        uint8_t code, retries;
        uint32_t status;
    } cases[] = {
        {80, 80, 0x40, 5, 0},              // SET_CONFIGURATION
        {81, 80, 0x43, 0, 0x80000400},     // too long: not retried
        {60, 40, 0x43, 5, 0x80000000},     // not read whole: retried
    };
    for (const auto& c : cases) {
        SetUp();
        wr16(kConfiguration + 2, c.total);
        wr8(kConfiguration + 5, 7);
        completion(0x0016C882, 0, c.transferred);
        ASSERT_EQ(submitted_.size(), 1u);
        EXPECT_EQ(submitted_[0].code, c.code) << "total " << c.total;
        EXPECT_EQ(rd8(kEnumerator + 0x02), c.retries) << "total " << c.total;
        if (c.code == 0x40) {
            EXPECT_EQ(submitted_[0].setup[1], 9);
            EXPECT_EQ(submitted_[0].setup[2], 7) << "bConfigurationValue";
            EXPECT_EQ(submitted_[0].completion, 0x0016C63Bu);
        } else {
            EXPECT_EQ(rd32(kBlock + 4), c.status);
            EXPECT_EQ(submitted_[0].completion, kFailure);
        }
    }
}

TEST_F(Enumeration, ADeviceWithAClassIsBoundByItWithoutReadingItsConfiguration) {
    driver_for(0x81, 9);
    const uint8_t bytes[8] = {18, 1, 0x10, 0x01, 9, 0, 2, 8};
    vavodo_copy_in(kDescriptor, bytes, 8);
    GuestCall(0x0016C93B).ecx(kBlock).edx(node(1)).result(Result::None).run();
    EXPECT_EQ(rd8(node(1) + 0), 1) << "a hub";
    EXPECT_EQ(submitted_.size(), 0u);
    ASSERT_EQ(fakes_->add_device.calls.size(), 1u);
    EXPECT_EQ(fakes_->add_device.calls[0].args[0], node(1));
    EXPECT_EQ(rd32(node(1) + 20), 0u) << "root port 3";
}

TEST_F(Enumeration, ADeviceWithoutAClassReadsItsConfigurationOnItsOwnAddress) {
    const uint8_t bytes[8] = {18, 1, 0x10, 0x01, 0, 0, 0, 32};
    vavodo_copy_in(kDescriptor, bytes, 8);
    wr8(node(1) + 5, 9);
    wr8(node(1) + 6, 32);
    GuestCall(0x0016C93B).ecx(kBlock).edx(node(1)).result(Result::None).run();
    ASSERT_EQ(submitted_.size(), 2u);
    EXPECT_EQ(submitted_[0].code, 2);
    EXPECT_EQ(submitted_[0].length & 0xFF, 9u) << "its own address";
    EXPECT_EQ(rd32(node(1) + 8), 0xE0u);
    EXPECT_EQ(submitted_[1].code, 0x40);
    EXPECT_EQ(submitted_[1].length, 80u);
    EXPECT_EQ(submitted_[1].completion, 0x0016C882u);
    // GET_DESCRIPTOR for type 2, the configuration, with a length of 80; multi-byte fields are
    // little-endian, so the type is the high byte of 0x0200.
    const uint8_t setup[8] = {0x80, 6, 0x00, 0x02, 0, 0, 80, 0};
    EXPECT_EQ(0, memcmp(submitted_[1].setup, setup, 8));
    EXPECT_EQ(rd8(kBlock + 0x1D), 1) << "a shorter answer is accepted";
}

TEST_F(Enumeration, SeveralInterfacesGetNodesUpToTheLimit) {
    driver_for(0x82, 0x58);
    // The configuration below names 3 interfaces. A limit of 2 gives two nodes, a limit of 4 gives
    // three, and a limit of 0 keeps the device on its own node with state 3.
    const struct {
        uint8_t limit, kind, children;
    } cases[] = {{2, 4, 2}, {0, 3, 0}, {4, 4, 3}};
    for (const auto& c : cases) {
        SetUp();
        driver_for(0x82, 0x58);
        wr8(kEnumerator + 0x7B, c.limit);
        wr8(node(1) + 4, 0x83);  // low speed
        wr8(node(1) + 5, 4);
        wr32(node(1) + 8, 0xE0);
        // Configuration, then an interface descriptor of class 0x58 behind an unknown one.
        const uint8_t config[] = {9, 2, 32, 0, 3, 1, 0, 0x80, 50, 5, 0x21, 0, 0, 0, 9, 4, 0, 0, 2, 0x58, 0x42, 0, 0};
        vavodo_fill(kConfiguration, 0, 80);
        vavodo_copy_in(kConfiguration, config, sizeof config);
        completion(0x0016C63B, 0, 0);
        EXPECT_EQ(rd8(node(1) + 0), c.kind) << "limit " << int(c.limit);
        std::vector<uint32_t> kids;
        for (uint8_t i = rd8(node(1) + 2); c.kind == 4 && i != kNoNode; i = rd8(node(i) + 3)) kids.push_back(node(i));
        ASSERT_EQ(kids.size(), c.children) << "limit " << int(c.limit);
        for (size_t i = 0; i < kids.size(); i++) {
            EXPECT_EQ(rd8(kids[i] + 0), 5);
            // Position plus one, with the speed bit taken over from the device: the first
            // interface gets 0x81 and the second 0x82.
            EXPECT_EQ(rd8(kids[i] + 4), 0x80 | (i + 1));
            EXPECT_EQ(rd8(kids[i] + 5), 4);
        }
        // Only the first interface is offered to a driver in this step; the others are not bound
        // yet.
        ASSERT_EQ(fakes_->add_device.calls.size(), 1u);
        const uint32_t bound = c.kind == 4 ? kids[0] : node(1);
        EXPECT_EQ(fakes_->add_device.calls[0].args[0], bound);
        // The 9 bytes of the configuration and the 5 of the unknown descriptor are skipped, so the
        // interface is found at offset 14.
        EXPECT_EQ(rd32(kEnumerator + 0xDC), kConfiguration + 14);
        if (c.kind == 4) {
            EXPECT_EQ(rd32(node(1) + 8), 0u) << "the interfaces hold the endpoint";
        }
    }
}

TEST_F(Enumeration, ALowSpeedResetMakesLaterRequestsLowSpeed) {
    // Flag 0x01000000 in the reset status sets bit 7 of the node's port byte, and that bit later
    // becomes low_speed in the request.
    const struct {
        uint32_t status;
        uint8_t port;
    } cases[] = {{0x01000000, 0x83}, {0, 0x03}};
    for (const auto& c : cases) {
        SetUp();
        GuestCall(0x0016BE68).args({c.status, node(1)}).pops(8).result(Result::None).run();
        EXPECT_EQ(rd8(node(1) + 4), c.port);
        EXPECT_EQ(last_due(), -100000);
        EXPECT_EQ(rd8(kEnumerator + 0x78), 2);
        g_ecx = node(1);
        GuestCall(0x0016C782).ecx(node(1)).result(Result::None).run();
        ASSERT_GE(submitted_.size(), 1u);
        EXPECT_EQ(submitted_[0].code, 2);
        EXPECT_EQ(submitted_[0].low_speed, c.port >> 7) << "status " << c.status;
    }
}

TEST_F(Enumeration, ASilentDeviceTimesOutFailsAndIsRetriedAfterItsReattach) {
    const struct {
        uint8_t retries;
        bool reattached;
    } cases[] = {{5, true}, {1, true}, {0, false}};  // the re-attach has one retry fewer
    for (const auto& c : cases) {
        SetUp();
        wr8(kEnumerator + 0x02, c.retries);
        GuestCall(0x0016C782).ecx(node(1)).result(Result::None).run();
        EXPECT_EQ(last_due(), -50000000) << "the watchdog";
        // The watchdog's routine is called by hand. It must cancel the outstanding block; the
        // failure then comes through the request's own completion.
        GuestCall(0x0016CA86).args({kEnumerator + 0x34, 0, 0, 0}).pops(16).result(Result::None).run();
        ASSERT_EQ(fakes_->cancel.calls.size(), 1u);
        EXPECT_EQ(fakes_->cancel.calls[0].args, (std::vector<uint32_t>{host_ + 24, kBlock}));
        // The cancelled request comes back failed: the descriptor step gives up.
        submitted_.clear();
        wr32(kBlock + 16, 0xE0);
        completion(0x0016C560, 0xC0000002, 0);
        ASSERT_EQ(submitted_.size(), 1u);
        EXPECT_EQ(submitted_[0].completion, kFailure);
        // The close's completion: the root port disabled, the node freed.
        time_ = 0x0000000200000000ull;
        GuestCall(kFailure).args({kBlock, node(1)}).pops(8).result(Result::None).run();
        EXPECT_EQ(rd32(registers_ + 0x50 + 4 * 3), 1u) << "ClearPortEnable";
        const uint32_t again = rd32(kEnumerator + 0x80);
        if (c.reattached) {
            // The freed node goes to the head of the free list, so the re-attach takes the same
            // one.
            ASSERT_EQ(again, node(1)) << "the freed node, taken again from the pool";
            EXPECT_EQ(rd8(again + 0), 0xFD);
            // A device that failed with 5 retries starts again with 4; with 1 it gets a last
            // attempt at 0, and that one failing leaves no re-attach.
            EXPECT_EQ(rd8(kEnumerator + 0x02), c.retries - 1);
            EXPECT_EQ(rd8(again + 4), 3);
            EXPECT_EQ(last_due(), static_cast<int64_t>(time_ + 1000000)) << "100 ms after the re-attach";
            EXPECT_EQ(rd8(kEnumerator + 0x78), 0) << "then the port reset";
        } else {
            EXPECT_EQ(again, 0u);
            EXPECT_EQ(rd8(node(1) + 0), 0xFF);
            EXPECT_EQ(rd8(kEnumerator + 0x00), 0) << "idle";
            EXPECT_EQ(rd8(node(0) + 2), kNoNode);
        }
    }
}

TEST_F(Enumeration, ThePortResetGoesToTheRootHubOrTheExternalHub) {
    FakeFn hub_reset(0x0016DB45, 16);
    hub_reset.args(4);
    // Takes no argument: the node comes from kEnumerator + 0x80.
    GuestCall(0x0016BF6C).result(Result::None).run();
    ASSERT_EQ(fakes_->root_reset.calls.size(), 1u);
    EXPECT_EQ(fakes_->root_reset.calls[0].args, (std::vector<uint32_t>{host_ + 24, 3, 0x0016BE68, node(1)}));
    EXPECT_EQ(rd8(kEnumerator + 0x03), 0);
    // Behind an external hub (node 2) on its port 4.
    wr8(node(2) + 0, 1);
    // Byte 1 of a node in use is the index of its parent, here the root hub for node 2 and node 2
    // for node 1.
    wr8(node(2) + 1, 0);
    wr8(node(1) + 1, 2);
    wr8(node(1) + 4, 0x84);
    GuestCall(0x0016BF6C).result(Result::None).run();
    ASSERT_EQ(hub_reset.calls.size(), 1u);
    EXPECT_EQ(hub_reset.calls[0].args, (std::vector<uint32_t>{node(2), 4, node(1), 0}));
}

TEST_F(Enumeration, TheNextDeviceWaitsForItsStartTimeOrIsResetAtOnce) {
    const struct {
        // The clock stands at 0x100000000. A start at that moment still waits, one tick earlier
        // does not; the last case also needs a 64-bit comparison, as its low word 0xFFFFFFFF is
        // the larger.
        uint64_t start;
        bool waits;
    } cases[] = {{0x0000000100000000ull, true}, {0x0000000100000001ull, true}, {0x00000000FFFFFFFFull, false}};
    for (const auto& c : cases) {
        SetUp();
        const uint32_t queued = node(5);
        wr8(queued + 0, 0xFE);
        wr8(queued + 4, 2);
        wr8(queued + 5, 4);  // its retries
        append(0, 5);
        wr32(queued + 24, static_cast<uint32_t>(c.start));
        wr32(queued + 28, static_cast<uint32_t>(c.start >> 32));
        wr32(queued + 16, 0);
        wr32(kEnumerator + 0x7C, queued);
        GuestCall(0x0016C09B).args({0, node(1)}).pops(8).result(Result::None).run();
        EXPECT_EQ(rd32(kEnumerator + 0x80), queued);
        EXPECT_EQ(rd32(kEnumerator + 0x7C), 0u);
        EXPECT_EQ(rd8(kEnumerator + 0x02), 4);
        EXPECT_EQ(rd8(queued + 0), 0xFD);
        // Byte 5 holds the retries while the node is queued; they move to the enumerator and the
        // byte, later the address, starts at 0.
        EXPECT_EQ(rd8(queued + 5), 0);
        if (c.waits) {
            EXPECT_EQ(last_due(), static_cast<int64_t>(c.start)) << "absolute";
            EXPECT_EQ(fakes_->root_reset.calls.size(), 0u);
        } else {
            EXPECT_EQ(fakes_->root_reset.calls.size(), 1u);
        }
    }
}

TEST_F(Enumeration, ARefusedInterfaceLosesOnlyItsNodeAndTheLastFailsTheDevice) {
    // Device node 1 with interface nodes 5 and 6; 6 comes from its descriptor.
    wr8(node(1) + 0, 4);
    wr8(node(1) + 2, kNoNode);
    for (uint8_t i : {5, 6}) {
        wr8(node(i) + 0, 5);
        wr8(node(i) + 4, i - 4);  // interface position + 1
        wr8(node(i) + 7, 0xFF);
        wr32(node(i) + 8, 0xE0);
        append(1, i);
    }
    const uint8_t config[] = {9, 2, 32, 0, 2, 1, 0, 0x80, 50, 9, 4, 0, 0, 2, 0x58, 0x42, 0, 0, 9, 4, 1, 0, 1, 0x58, 0x42, 0, 0};
    vavodo_fill(kConfiguration, 0, 80);
    vavodo_copy_in(kConfiguration, config, sizeof config);
    // Points at the descriptor of the refused interface; the search for the next one goes on from
    // here and finds it at offset 18.
    wr32(kEnumerator + 0xDC, kConfiguration + 9);
    driver_for(0x82, 0x58);
    wr32(node(5) + 16, 0);  // refused
    GuestCall(0x0016C39F).ecx(node(5)).args({0x80000400}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd8(node(5) + 0), 0xFF) << "the refused interface's node freed";
    EXPECT_EQ(rd8(node(1) + 2), 6);
    // In an interface node byte 2 is the interface number; in a device or hub node the same byte
    // is the first child.
    EXPECT_EQ(rd8(node(6) + 2), 1) << "its interface number";
    ASSERT_EQ(fakes_->add_device.calls.size(), 1u) << "the next interface bound";
    EXPECT_EQ(fakes_->add_device.calls[0].args[0], node(6));
    EXPECT_EQ(submitted_.size(), 0u) << "the endpoint stays open for it";

    wr32(node(6) + 16, 0);
    GuestCall(0x0016C39F).ecx(node(6)).args({0x80000400}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd8(node(6) + 0), 0xFF);
    EXPECT_EQ(rd8(kEnumerator + 0x02), 0) << "no retry";
    EXPECT_EQ(rd32(registers_ + 0x50 + 4 * 3), 1u) << "the device's port disabled";
    EXPECT_EQ(rd8(node(1) + 0), 0xFF) << "and the device freed";
}

TEST_F(Enumeration, AnAcceptedDeviceIsMarkedConnectedAndItsEndpointClosed) {
    driver_for(0x82, 0x58);
    const uint32_t types = heap(8), type = heap(8);
    wr32(rd32(kClassDrivers) + 20, types);
    wr32(types + 4, type);
    wr8(node(1) + 0, 3);
    // Byte 7 picks entry 1 of the driver's type table, and the word at +20 gives the bit, 17, set
    // in both masks.
    wr8(node(1) + 7, 1);
    wr32(node(1) + 8, 0xE0);
    wr32(node(1) + 16, rd32(kClassDrivers));
    wr32(node(1) + 20, 17);
    GuestCall(0x0016C39F).ecx(node(1)).args({0}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(type + 0), 1u << 17);
    EXPECT_EQ(rd32(type + 4), 1u << 17);
    ASSERT_EQ(submitted_.size(), 1u);
    EXPECT_EQ(submitted_[0].code, 0x43);
    EXPECT_EQ(submitted_[0].handle, 0xE0u);
    EXPECT_EQ(submitted_[0].completion, 0x0016C09Bu) << "then the next device";
    EXPECT_EQ(submitted_[0].context, node(1));
    EXPECT_EQ(rd32(node(1) + 8), 0u);
}

TEST_F(Enumeration, ANodeWithoutAPortBitIsNotBound) {
    driver_for(0x81, 3);
    wr8(node(1) + 4, 5);  // root port 5: no port bit
    wr8(node(1) + 0, 2);
    // The word holds kind 0x81 in its low byte and class 3 in the next, which matches the driver
    // above, so only the port can be the reason that nothing is bound.
    GuestCall(0x0016C52C).ecx(node(1)).args({0x00000381}).pops(4).result(Result::None).run();
    EXPECT_EQ(fakes_->add_device.calls.size(), 0u);
    EXPECT_EQ(rd8(kEnumerator + 0x02), 0) << "not retried";
    EXPECT_EQ(rd8(node(1) + 0), 0xFF) << "failed and freed";
}

}  // namespace
