// Bringing up the controller over a plain register page: the register values
// it leaves, the order of its steps, the firmware takeover and its bound,
// the root hub's first scan, and the revision that means no controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// The registers are plain memory: a read returns the last value written, with no set, clear or
// reset behaviour of a real controller. Many expected values below depend on that.
const uint32_t kRegs = RegisterPage::kBase;

class HcdBringUp : public UsbTest {
protected:
    // The base set-up runs first, then the hardware info record gets revision byte 0xB1. With 0xA1
    // there, the last test shows that bring-up stops before it allocates anything.
    void SetUp() override {
        UsbTest::SetUp();
        info_ = heap(16);
        wr32(kHardwareInfoSlot, info_);
        wr8(info_ + 5, 0xB1);
    }
    uint32_t info_ = 0;
};

// Every kernel service the start of a controller calls, recording in order.
struct StartFakes {
    // The inner function keeps a reference to the caller's vector and a copy of the label, so the
    // vector must outlive the fakes. The tests declare it first for that reason.
    explicit StartFakes(std::vector<std::string>& order) {
        auto note = [&order](const char* what) { return [&order, what](const FakeCall&) { order.push_back(what); }; };
        dpc.args(3).body(note("dpc"));
        timer.args(2).body(note("timer"));
        stall.args(1).body(note("stall"));
        init_interrupt.args(7).body(note("interrupt"));
        connect.args(1).body(note("connect"));
        shutdown.args(2).body(note("shutdown"));
        delay.args(3).body(note("delay"));
    }
    // The number after each slot is the byte size of its stack arguments, four per argument: 12
    // for the DPC's three, 28 for the interrupt's seven. It has to agree with the args() count
    // above, as the callee pops them.
    SlotFake dpc{kKeInitializeDpc, 12}, timer{kKeInitializeTimerEx, 8}, stall{kKeStallExecutionProcessor, 4};
    SlotFake init_interrupt{kKeInitializeInterrupt, 28}, connect{kKeConnectInterrupt, 4};
    SlotFake shutdown{kHalRegisterShutdownNotification, 8}, delay{kKeDelayExecutionThread, 12};
};

TEST_F(HcdBringUp, StartProgramsTheRegistersInOrder) {
    RegisterPage page;
    std::vector<std::string> order;
    StartFakes k(order);
    // The "raise" and "lower 122" entries in the order come from here, which shows which steps run
    // at raised level.
    auto levels = irql(&order);
    const uint32_t record = heap(0x4E0), descriptor = heap(40);
    // The descriptor carries the register base at +20 and the size at +24; the start routine
    // copies them to the first two words of the record.
    wr32(descriptor + 20, kRegs);
    wr32(descriptor + 24, 0x1000);
    wr32(descriptor + 28, 1);
    wr8(descriptor + 36, 1);
    // A physical address is the pool address minus the offset, so the pool base 0x00400000 must
    // reach the controller as 0x00300000.
    wr32(kPoolBase, 0x00400000);
    wr32(kPoolOffset, 0x00100000);
    wr32(kRegs + 0x34, 0x0000C000 | 0x80000000 | 0x1234);  // toggle set, bits 14-15 set, junk below
    wr32(kRegs + 0x44, 0xFFFFFFFF);
    // Filled with a marker so that the zeros expected afterwards can only come from writes by the
    // start routine.
    for (uint32_t r = 0x1C; r <= 0x30; r += 4) wr32(kRegs + r, 0xEEEEEEEE);
    // Two endpoint records for the default control endpoints.
    const uint32_t e1 = heap(48), e2 = heap(48);
    // The marker bytes show that a record taken from the free list is cleared before use. The list
    // runs e1, then e2, linked through +24.
    vavodo_fill(e1, 0x77, 48);
    wr32(e1 + 24, e2);
    wr32(kFreeEndpoints, e1);
    // The scan sees the registers as they were left.
    uint32_t enable_at_shutdown = 0, enable_at_scan = 0, enable_at_root_hub = 0, mask = 0;
    // Setting a new body replaces the one from StartFakes, so it must push its own label as well
    // as sample the interrupt enable register at that moment.
    k.timer.body([&](const FakeCall&) {
        order.push_back("timer");
        enable_at_root_hub = rd32(kRegs + 0x10);
    });
    k.shutdown.body([&](const FakeCall&) {
        order.push_back("shutdown");
        enable_at_shutdown = rd32(kRegs + 0x10);
    });
    FakeFn scan(0x0016E4C0, 0);
    // The scan takes its arguments in registers: the record in ecx and the address of the port
    // mask in edx. The mask is read during the call, while the caller's variable still exists.
    scan.body([&](const FakeCall& c) {
        order.push_back("scan");
        enable_at_scan = rd32(kRegs + 0x10);
        mask = rd32(c.edx);
    });
    wr32(kRegs + 0x54 + 8, 0x00010101);  // a device on port index 2 with its change bit

    GuestCallResult r = GuestCall(0x00169073).args({record, 1, descriptor}).pops(12).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(rd32(record + 0), kRegs);
    EXPECT_EQ(rd32(record + 4), 0x1000u);
    EXPECT_EQ(rd32(record + 8), rd32(kPoolBase)) << "controller 0's HCCA";
    EXPECT_EQ(rd32(record + 0x45C), 0u);
    EXPECT_EQ(rd16(record + 0x414), 9071);
    EXPECT_EQ(rd16(record + 0x416), 10098);
    EXPECT_EQ(rd8(record + 0x460), 4);
    EXPECT_EQ(kRegs + 0, rd32(record));
    EXPECT_EQ(rd32(kRegs + 0x04), 0xBEu);
    // On a real controller this bit clears itself when the reset ends. On the plain page it stays
    // as written.
    EXPECT_EQ(rd32(kRegs + 0x08), 1u) << "HostControllerReset";
    // Masking 0x8000D234 leaves 0x8000C000, which drops the junk and keeps the toggle and bits
    // 14-15. The exclusive or then merges the new interval and flips the toggle from 1 to 0,
    // giving 0x2772EED8. Its upper half, 0x2772, is 10098, the number also kept at +0x416.
    EXPECT_EQ(rd32(kRegs + 0x34), ((0x8000D234u & 0x8000C000) ^ 0xA7722ED8));
    EXPECT_EQ(rd32(kRegs + 0x34), 0x2772EED8u);
    EXPECT_EQ(rd32(kRegs + 0x40), 10793u);
    EXPECT_EQ(rd32(kRegs + 0x44), 1568u);
    EXPECT_EQ(rd32(kRegs + 0x48), 0x1200u);
    EXPECT_EQ(rd32(kRegs + 0x4C), 0u);
    EXPECT_EQ(rd32(kRegs + 0x18), 0x00400000u - 0x00100000u) << "the HCCA's physical address";
    for (uint32_t reg = 0x1C; reg <= 0x30; reg += 4) {
        if (reg == 0x20) continue;  // the control list head, set by the default endpoints
        EXPECT_EQ(rd32(kRegs + reg), 0u) << std::hex << reg;
    }
    EXPECT_EQ(enable_at_shutdown, 0u) << "interrupts enabled only after the shutdown notification";
    EXPECT_EQ(enable_at_root_hub, 0x80000033u) << "enabled before the root hub starts";
    // Only the last write is visible, so 0x40, the root hub status change enable, replaces
    // 0x80000033 here. A real enable register would add it to the bits already set.
    EXPECT_EQ(enable_at_scan, 0x40u);
    // Port index 2 gives bit 2 and bit 18, the same bit in both halves of the mask.
    EXPECT_EQ(mask, 0x00040004u);
    EXPECT_EQ(rd32(kRegs + 0x54 + 8), 0x00010000u) << "written back with its low half cleared";
    // The default control endpoints: the second heads the list.
    EXPECT_EQ(rd32(record + 0x40C), e2);
    EXPECT_EQ(rd32(e2 + 24), e1);
    EXPECT_EQ(rd32(e1 + 0), 0x00080000u);
    EXPECT_EQ(rd32(e1 + 20), e1 - 0x00100000u);
    EXPECT_EQ(rd32(e2 + 12), e1 - 0x00100000u);
    EXPECT_EQ(rd32(kRegs + 0x20), e2 - 0x00100000u);
    EXPECT_EQ(rd8(e1 + 40), 0) << "the record cleared";

    // The reset's stall and the first port scan each run between a raise and a lower. The DPC
    // appears twice because the root hub has its own, at +0x4A0, set up after its timer.
    EXPECT_EQ(order, (std::vector<std::string>{"dpc", "raise", "stall", "lower 122", "interrupt", "connect",
                                               "shutdown", "timer", "dpc", "raise", "scan", "lower 122"}));
    EXPECT_EQ(k.dpc.calls[0].args, (std::vector<uint32_t>{record + 0x440, 0x0016F1FD, record}));
    EXPECT_EQ(k.stall.calls[0].arg(0), 10u);
    EXPECT_EQ(k.init_interrupt.calls[0].args,
              (std::vector<uint32_t>{0x8D9100, 0x0016EB2F, record, 1, 1, 0, 0}));
    EXPECT_EQ(k.connect.calls[0].arg(0), 0x8D9100u);
    EXPECT_EQ(k.shutdown.calls[0].args, (std::vector<uint32_t>{record + 0x4C0, 1}));
    EXPECT_EQ(rd32(record + 0x4C0), 0x0016D519u);
    EXPECT_EQ(rd32(record + 0x4C4), 1u);
    // Both links of the list entry point at the entry itself, which is an empty list.
    EXPECT_EQ(rd32(record + 0x4C8), record + 0x4C8);
    EXPECT_EQ(rd32(record + 0x4CC), record + 0x4C8);
    EXPECT_EQ(k.timer.calls[0].args, (std::vector<uint32_t>{record + 0x478, 0}));
    EXPECT_EQ(k.dpc.calls[1].args, (std::vector<uint32_t>{record + 0x4A0, 0x0016E5B9, record}));
    EXPECT_EQ(scan.calls[0].ecx, record);
}

TEST_F(HcdBringUp, SecondControllerUsesItsOwnIndexAndInterruptObject) {
    RegisterPage page;
    std::vector<std::string> order;
    StartFakes k(order);
    auto levels = irql();
    FakeFn scan(0x0016E4C0, 0);
    wr8(info_, 1);  // the root ports behind a hub: no default control endpoints
    const uint32_t record = heap(0x4E0), descriptor = heap(40);
    wr32(descriptor + 20, kRegs);
    // One record is left on the free list, so finding the list still non-empty at the end shows
    // that no control endpoint was taken.
    wr32(kFreeEndpoints, heap(48));
    // Only the low byte of 0x0102 counts: controller number 2 becomes index 1. That index also
    // selects the interrupt object, 112 bytes after the first one.
    GuestCall(0x00169073).args({record, 0x0102, descriptor}).pops(12).result(Result::Eax).run();
    EXPECT_EQ(rd32(record + 0x45C), 1u) << "the number is a byte";
    EXPECT_EQ(k.init_interrupt.calls[0].arg(0), 0x8D9100u + 112);
    EXPECT_EQ(rd32(record + 0x40C), 0u);
    EXPECT_NE(rd32(kFreeEndpoints), 0u);
}

TEST_F(HcdBringUp, FirmwareTakeover) {
    RegisterPage page;
    std::vector<std::string> order;
    StartFakes k(order);
    const uint32_t record = heap(0x4E0);
    wr32(record, kRegs);
    // With InterruptRouting (0x100) set, the driver sets the ownership request bit, 8, so command
    // 0x10 becomes 0x18, and then stalls until the routing bit clears or 1000 stalls have passed.
    // Without it the state in bits 6-7 decides: suspended goes to resume (0x0C7 to 0x047) and
    // waits once, resuming just waits, and operational is left alone.
    struct Case {
        const char* name;
        uint32_t control, command, clears_after;  // stalls until InterruptRouting clears (0: never)
        uint32_t control_after, command_after, stalls, delays;
    } cases[] = {
        {"routed, released after one wait", 0x100, 0x10, 1, 0x100, 0x18, 1, 0},
        {"routed, released after 3 waits", 0x183, 0, 3, 0x100, 8, 3, 0},
        {"routed, never released", 0x100, 0, 0, 0x100, 8, 1000, 0},
        {"suspended", 0x0C7, 0, 0, 0x047, 0, 0, 1},
        {"resuming", 0x04A, 0, 0, 0x04A, 0, 0, 1},
        {"operational", 0x080, 0, 0, 0x080, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        k.stall.calls.clear();
        k.delay.calls.clear();
        wr32(kRegs + 4, c.control);
        wr32(kRegs + 8, c.command);
        uint32_t reads = 0;
        // The controller releases ownership while the driver stalls.
        k.stall.body([&](const FakeCall&) {
            // The bit clears during the stall whose number equals clears_after, so 3 gives exactly
            // three stalls. With 0 the count is never reached and the bound ends the loop.
            if (c.clears_after != 0 && ++reads >= c.clears_after) wr32(kRegs + 4, rd32(kRegs + 4) & ~0x100u);
        });
        GuestCall(0x00169537).args({record}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(kRegs + 8), c.command_after);
        EXPECT_EQ(k.stall.calls.size(), c.stalls);
        ASSERT_EQ(k.delay.calls.size(), c.delays);
        if (c.delays) {
            EXPECT_EQ(rd32(kRegs + 4), c.control_after);
            EXPECT_EQ(k.delay.calls[0].arg(0), 0u);
            EXPECT_EQ(k.delay.calls[0].arg(1), 0u);
            // A relative wait of 200000 units of 100 ns, which is 20 ms.
            EXPECT_EQ(static_cast<int64_t>(rd64(k.delay.calls[0].arg(2))), -200000);
        }
    }
}

TEST_F(HcdBringUp, RevisionReadsTheRegister) {
    RegisterPage page;
    const uint32_t record = heap(0x4E0);
    wr32(record, kRegs);
    wr32(kRegs, 0x110);
    EXPECT_EQ(GuestCall(0x0016952C).args({record}).pops(4).result(Result::Eax).run().eax, 0x110u);
}

TEST_F(HcdBringUp, ScheduleRegistersReadThePoolOffsetAndTheBusTime) {
    RegisterPage page;
    const uint32_t record = heap(0x4E0);
    wr32(record, kRegs);
    wr32(record + 8, 0x00500100);
    wr32(kPoolOffset, 0x00423000);
    FakeFn bus_time(0x0016B132, 12);
    // The high half is non-zero to show that only the low 16 bits, 0x5678, reach the register and
    // the return value.
    bus_time.args(3).returns_eax(0x12345678);
    GuestCallResult r = GuestCall(0x001694CB).ecx(record).pops(0).result(Result::Eax).run();
    // 0x00500100 less 0x00423000 is 0x000DD100. The offset is unlike the one in the start test, so
    // a routine with a fixed offset would fail.
    EXPECT_EQ(rd32(kRegs + 0x18), 0x00500100u - 0x00423000u);
    EXPECT_EQ(bus_time.calls[0].args, (std::vector<uint32_t>{8, 3, 1}));
    EXPECT_EQ(rd32(kRegs + 0x44), 0x5678u);
    EXPECT_EQ(r.eax, 0x5678u);
}

TEST_F(HcdBringUp, RootHubScanMaskFromConnectedPorts) {
    RegisterPage page;
    std::vector<std::string> order;
    StartFakes k(order);
    auto levels = irql();
    const uint32_t record = heap(0x4E0);
    wr32(record, kRegs);
    // Each connected port i sets bits i and i + 16. In the last row ports 0 and 3 give 9 in both
    // halves; port 3 has no change bit, so a connection alone is enough.
    struct Case {
        uint32_t ports[4], mask;
    } cases[] = {
        {{0, 0, 0, 0}, 0},
        {{0, 0, 0x00010101, 0}, 0x00040004},
        {{0x00030103, 0, 0, 0x101}, 0x00090009},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 4; i++) wr32(kRegs + 0x54 + 4 * i, c.ports[i]);
        wr32(kRegs + 0x50, 0x00028001);
        // Starts as all ones, so an expected mask of 0 also proves that the scan was called.
        uint32_t mask = 0xFFFFFFFF;
        FakeFn scan(0x0016E4C0, 0);
        scan.body([&](const FakeCall& call) { mask = rd32(call.edx); });
        GuestCall(0x00169256).ecx(record).pops(0).result(Result::None).run();
        EXPECT_EQ(mask, c.mask);
        // Writing back only the high half acknowledges the change bits, which a real controller
        // clears when a 1 is written, without sending any request through the low half.
        EXPECT_EQ(rd32(kRegs + 0x50), 0x00020000u);
        EXPECT_EQ(rd32(kRegs + 0x10), 0x40u);
        for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd32(kRegs + 0x54 + 4 * i), c.ports[i] & 0xFFFF0000);
    }
}

TEST_F(HcdBringUp, DescribeAndAddMakesTheHostRecordAndRootNode) {
    RegisterPage page;
    std::vector<std::string> order;
    StartFakes k(order);
    auto allocations = pool();
    SlotFake vector(kHalGetInterruptVector, 8);
    // The fake answers in two ways, as the kernel service does: the interrupt level through the
    // pointer and the vector in eax.
    vector.args(2).body([](const FakeCall& c) {
        wr8(c.arg(1), 1);
        g_eax = 1;
    });
    // Starting the controller is replaced, so this test sees only what is passed to it. The start
    // tests above cover the rest.
    FakeFn start(0x00169073, 12);
    start.args(3);
    const uint32_t nodes = heap(64);
    // The free index 1 picks the node at nodes + 32. Its kind byte starts at 0xFF, so the 0
    // expected later must have been written.
    wr32(kEnumerator + 0xE0, nodes);
    wr8(kEnumerator + 0x79, 1);
    wr8(nodes + 33, 0x80);
    wr8(nodes + 32, 0xFF);
    wr8(kControllerCount, 0);
    GuestCall(0x00169031).pops(0).result(Result::None).run();

    ASSERT_EQ(allocations->allocate.calls.size(), 1u);
    // 0x4F8 is a 24-byte head plus the 0x4E0 bytes of the controller record, which is why start
    // receives host + 24.
    EXPECT_EQ(allocations->allocate.calls[0].arg(0), 0x4F8u);
    const uint32_t host = allocations->handed[0];
    EXPECT_EQ(rd8(kControllerCount), 1);
    EXPECT_EQ(rd32(host), 1u);
    EXPECT_EQ(rd32(host + 4), nodes + 32);
    EXPECT_EQ(rd8(nodes + 32), 0) << "the root hub kind";
    EXPECT_EQ(rd8(nodes + 33), 0x80);
    EXPECT_EQ(rd32(nodes + 44), host);
    ASSERT_EQ(start.calls.size(), 1u);
    EXPECT_EQ(start.calls[0].arg(0), host + 24);
    EXPECT_EQ(start.calls[0].arg(1), 1u);
    const uint32_t descriptor = start.calls[0].arg(2);
    EXPECT_EQ(rd8(descriptor + 16), 3);
    EXPECT_EQ(rd32(descriptor + 20), 0xFED00000u);
    EXPECT_EQ(rd32(descriptor + 24), 0x1000u);
    EXPECT_EQ(rd32(descriptor + 28), 1u);
    EXPECT_EQ(rd8(descriptor + 36), 1);
    EXPECT_EQ(vector.calls[0].args, (std::vector<uint32_t>{1, descriptor + 36}));
}

TEST_F(HcdBringUp, NothingIsSetUpWithoutAControllerRecordOrNodeOrOnRevisionA1) {
    // The revision is checked before any memory is asked for, hence 0 allocations in the first
    // row. The other two rows get as far as one allocation, and in no row may start be called.
    struct Case {
        const char* name;
        uint8_t revision;
        bool allocation_fails, no_nodes;
        size_t allocations;
    } cases[] = {
        {"revision 0xA1", 0xA1, false, false, 0},
        {"no host record", 0xB1, true, false, 1},
        {"no node pool", 0xB1, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr8(info_ + 5, c.revision);
        auto allocations = pool({c.allocation_fails});
        SlotFake vector(kHalGetInterruptVector, 8);
        FakeFn start(0x00169073, 12);
        wr32(kEnumerator + 0xE0, c.no_nodes ? 0 : heap(32));
        wr8(kEnumerator + 0x79, 0);
        // Guest page 0 traps: a store through the missing record or node faults.
        GuestCall(0x00169031).pops(0).result(Result::None).run();
        EXPECT_EQ(allocations->allocate.calls.size(), c.allocations);
        EXPECT_EQ(start.calls.size(), 0u);
    }
}

}  // namespace
