// The OHCI controllers' registers and the trapped accesses carried out on them.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "input/ohci_controller.h"
#include "input/usb_trace.h"
#include "input_test_support.h"
#include "support/guest_fixture.h"
#include "runtime/address_space.h"
#include "runtime/guest_memory.h"


namespace VAVODO_TEST_FILE {
using namespace input_test;

// Checks the register model of the two controllers, first by calling ohci_read and ohci_write,
// then by handing ohci_handle_access a made-up fault with real x86 instruction bytes. Every test
// starts from freshly reset controllers with two ports. State is set up and inspected through r(),
// which touches the register array directly, while the accesses under test go through the read and
// write rules with their side effects. The controllers, trace and log are shared state, which is
// why the fixture resets the controllers on both sides of a test.
class Ohci : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        ohci_reset_for_tests();
        otr_reset_for_tests();
        ohci_reset_controllers(2);
        hc = ohci_hc(0);
    }
    void TearDown() override {
        ohci_reset_for_tests();
        InputTest::TearDown();
    }
    // Takes a byte offset, so 0x48 is element 18. It bypasses the write rules and the access
    // counters, which lets a test set status bits that a guest write would clear.
    uint32_t& r(uint32_t offset) { return hc->regs[offset / 4]; }
    ohci_controller* hc = nullptr;
};

TEST_F(Ohci, InitialRegisters) {
    EXPECT_EQ(hc->base, OHCI_BASE0);
    EXPECT_EQ(ohci_hc(1)->base, OHCI_BASE1);
    EXPECT_EQ(ohci_hc(1)->number, 1u);
    EXPECT_EQ(r(OHCI_REVISION), 0x10u);
    EXPECT_EQ(r(OHCI_FM_INTERVAL), 0x27782EDFu);
    EXPECT_EQ(r(OHCI_PERIODIC_START), 0x3E67u);
    EXPECT_EQ(r(OHCI_LS_THRESHOLD), 0x628u);
    EXPECT_EQ(r(OHCI_RH_DESCRIPTOR_A), 0x202u);
    EXPECT_EQ(r(OHCI_RH_PORT_STATUS), OHCI_PORT_PPS);
    EXPECT_EQ(r(OHCI_RH_PORT_STATUS + 4), OHCI_PORT_PPS);
    // Port registers lie 4 bytes apart, and with two ports the third slot stays 0, without even
    // the power bit.
    EXPECT_EQ(r(OHCI_RH_PORT_STATUS + 8), 0u);
    ohci_reset_controllers(9);  // out of range: two ports
    EXPECT_EQ(ohci_hc(0)->regs[OHCI_RH_DESCRIPTOR_A / 4], 0x202u);
}

TEST_F(Ohci, PortCountSettingAroundItsBounds) {
    // Values from 1 to 4 are taken, in decimal or hex. Anything else gives the default, not the
    // nearest bound: "5" yields 2, not 4. The second argument replaces that default.
    const struct {
        const char* text;
        int ports;
    } rows[] = {{nullptr, 2}, {"", 2}, {"0", 2}, {"1", 1}, {"3", 3}, {"4", 4}, {"5", 2}, {"-1", 2}, {"0x4", 4}};
    for (const auto& row : rows) EXPECT_EQ(ohci_port_count(row.text), row.ports) << (row.text ? row.text : "unset");
    EXPECT_EQ(ohci_port_count(nullptr, 4), 4);
    EXPECT_EQ(ohci_port_count("9", 4), 4);
    EXPECT_EQ(ohci_port_count("2", 4), 2) << "the setting still decides";
}

// The console's USB stack gives root port 3 the game's port 0: the pad sits
// there with four ports. The direct road keeps the first of two.
TEST_F(Ohci, PadPlaceFollowsTheRoad) {
    // Ports count from 0 here, so 2 is root port 3. Text whose leading number is zero moves the
    // pad, which includes "0x"; text with no number at all, such as "no", keeps the first of two.
    const struct {
        const char* usb_hle;
        int ports;
        uint32_t port;
    } rows[] = {{nullptr, 2, 0}, {"", 2, 0}, {"1", 2, 0}, {"no", 2, 0}, {"0", 4, 2}, {"00", 4, 2}, {"0x", 4, 2}};
    for (const auto& row : rows) {
        const ohci_pad_place place = ohci_default_pad_place(row.usb_hle);
        EXPECT_EQ(place.ports, row.ports) << (row.usb_hle ? row.usb_hle : "unset");
        EXPECT_EQ(place.port, row.port) << (row.usb_hle ? row.usb_hle : "unset");
    }
    // A valid port setting beats the road's own count ("0" with "2" gives 2), while an invalid one
    // falls back to it ("0" with "9" gives 4).
    const struct {
        const char *usb_hle, *ndp;
        int ports;
    } settings[] = {{nullptr, nullptr, 2}, {"0", nullptr, 4}, {"0", "2", 2}, {"0", "9", 4}, {"1", "3", 3}};
    for (const auto& row : settings) {
        mk_setenv("MK_USB_HLE", row.usb_hle);
        mk_setenv("VAVODO_USB_NDP", row.ndp);
        // Comes after both variables are set, so the count is worked out from this row's values.
        mk_env_reset_for_tests();
        EXPECT_EQ(ohci_configured_port_count(), row.ports)
            << (row.usb_hle ? row.usb_hle : "unset") << " " << (row.ndp ? row.ndp : "unset");
    }
    mk_setenv("MK_USB_HLE", nullptr);
    mk_setenv("VAVODO_USB_NDP", nullptr);
    mk_env_reset_for_tests();
}

TEST_F(Ohci, NarrowReadsTakeTheirBytes) {
    // The register sits at 0x48, so a two-byte read at 0x4A takes the upper half, 0x1234, and a
    // one-byte read at 0x49 takes bits 8 to 15, 0x02.
    r(OHCI_RH_DESCRIPTOR_A) = 0x12340202;
    EXPECT_EQ(ohci_read(hc, 0x4A, 2), 0x1234u);
    EXPECT_EQ(ohci_read(hc, 0x49, 1), 0x02u);
    EXPECT_EQ(ohci_read(hc, 0x48, 4), 0x12340202u);
    // Offsets with no register behind them read as 0, up to the last word of the page.
    EXPECT_EQ(ohci_read(hc, 0x64, 4), 0u);
    EXPECT_EQ(ohci_read(hc, 0xFFC, 4), 0u);
}

TEST_F(Ohci, ReadOnlyRegistersIgnoreWrites) {
    ohci_write(hc, OHCI_REVISION, 0xFF, 4);
    EXPECT_EQ(r(OHCI_REVISION), 0x10u);
    ohci_write(hc, OHCI_FM_NUMBER, 0x55, 4);
    ohci_write(hc, 0x80, 0x55, 4);  // beyond the registers
    // Writes that change nothing are still counted.
    EXPECT_EQ(hc->writes, 3u);
}

TEST_F(Ohci, FrameNumberMovesWithEveryEighthRead) {
    uint32_t first = static_cast<uint32_t>(ohci_read(hc, OHCI_FM_NUMBER, 4));
    uint32_t second = static_cast<uint32_t>(ohci_read(hc, OHCI_FM_NUMBER, 4));
    EXPECT_LE(second - first, 1u);
    // Two reads came before and these make 16. A read counts itself before its value is formed, so
    // the next one is the 17th and yields 17 / 8 = 2. Reads of any register advance the frame.
    for (int i = 0; i < 14; i++) ohci_read(hc, OHCI_REVISION, 4);
    EXPECT_EQ(ohci_read(hc, OHCI_FM_NUMBER, 4), 17u / 8);
    // The 18th read: 18 * 977 is 17586, and its low 14 bits are 1202.
    EXPECT_EQ(ohci_read(hc, OHCI_FM_REMAINING, 4), (18u * 977) & 0x3FFF);
}

TEST_F(Ohci, HostControllerResetClearsState) {
    r(OHCI_CONTROL) = 0x80 | 0x34;
    r(OHCI_INT_STATUS) = 0x44;
    r(OHCI_INT_ENABLE) = 0x80000042;
    // Bit 0 asks for the reset, which is finished when the write returns, so the bit already reads
    // 0. Control keeps its low bits and loses bit 7: 0xB4 becomes 0x34.
    ohci_write(hc, OHCI_COMMAND_STATUS, 0x1, 4);
    EXPECT_EQ(r(OHCI_COMMAND_STATUS) & 1, 0u);
    EXPECT_EQ(r(OHCI_CONTROL), 0x34u);
    EXPECT_EQ(r(OHCI_INT_STATUS), 0u);
    EXPECT_EQ(r(OHCI_INT_ENABLE), 0u);
    // Without bit 0 the written bits simply stay set.
    ohci_write(hc, OHCI_COMMAND_STATUS, 0x6, 4);
    EXPECT_EQ(r(OHCI_COMMAND_STATUS), 0x6u);
}

TEST_F(Ohci, InterruptStatusIsWriteOneToClear) {
    r(OHCI_INT_STATUS) = 0x44;
    ohci_write(hc, OHCI_INT_STATUS, 0x40, 4);
    EXPECT_EQ(r(OHCI_INT_STATUS), 0x04u);
    EXPECT_EQ(hc->acks, 1u);
    // A write of 0 clears nothing but still counts as an acknowledgement.
    ohci_write(hc, OHCI_INT_STATUS, 0, 4);
    EXPECT_EQ(hc->acks, 2u);
}

TEST_F(Ohci, EnableAndDisable) {
    ohci_write(hc, OHCI_INT_ENABLE, 0x80000002, 4);
    // Enable writes add bits and leave the earlier ones set. Disable writes take bits away from
    // the enable register, and the disable register itself stays 0.
    ohci_write(hc, OHCI_INT_ENABLE, 0x40, 4);
    EXPECT_EQ(r(OHCI_INT_ENABLE), 0x80000042u);
    ohci_write(hc, OHCI_INT_DISABLE, 0x80000040, 4);
    EXPECT_EQ(r(OHCI_INT_ENABLE), 0x2u);
    EXPECT_EQ(r(OHCI_INT_DISABLE), 0u);
}

TEST_F(Ohci, PortResetCompletesAtOnce) {
    // Set through r() because a guest write here is a command: the same bits would clear or change
    // port state instead of being stored.
    r(OHCI_RH_PORT_STATUS) = OHCI_PORT_PPS | OHCI_PORT_CCS | OHCI_PORT_CSC;
    // The port is enabled and the change reported within the write itself; the reset bit is never
    // seen set.
    ohci_write(hc, OHCI_RH_PORT_STATUS, 0x10, 4);
    EXPECT_EQ(r(OHCI_RH_PORT_STATUS), OHCI_PORT_PPS | OHCI_PORT_CCS | OHCI_PORT_CSC | OHCI_PORT_PES | OHCI_PORT_PRSC);
    EXPECT_EQ(r(OHCI_INT_STATUS), OHCI_INT_RHSC);
    // Bit 20 is the reset change bit, which is cleared by writing 1 to it.
    ohci_write(hc, OHCI_RH_PORT_STATUS, 0x100000, 4);
    EXPECT_EQ(r(OHCI_RH_PORT_STATUS), OHCI_PORT_PPS | OHCI_PORT_CCS | OHCI_PORT_CSC | OHCI_PORT_PES);
    // Bit 0 reads as "connected" but clears the enable when written, so the connection survives
    // this write.
    ohci_write(hc, OHCI_RH_PORT_STATUS, OHCI_PORT_CSC | 0x1 | 0x200, 4);  // clear change, enable and power
    EXPECT_EQ(r(OHCI_RH_PORT_STATUS), OHCI_PORT_CCS);
}

TEST_F(Ohci, PortEnableNeedsAConnection) {
    // An enable request on a port with nothing attached is ignored.
    ohci_write(hc, OHCI_RH_PORT_STATUS + 4, 0x02, 4);
    EXPECT_EQ(r(OHCI_RH_PORT_STATUS + 4), OHCI_PORT_PPS);
    ohci_write(hc, OHCI_RH_PORT_STATUS + 4, 0x10, 4);  // reset of an empty port: change bit only
    EXPECT_EQ(r(OHCI_RH_PORT_STATUS + 4), OHCI_PORT_PPS | OHCI_PORT_PRSC);
}

TEST_F(Ohci, DescriptorAKeepsThePortCount) {
    // The low byte is the port count and cannot be written: 07 is dropped and 02 stays, while the
    // other bytes are stored.
    ohci_write(hc, OHCI_RH_DESCRIPTOR_A, 0xFF001207, 4);
    EXPECT_EQ(r(OHCI_RH_DESCRIPTOR_A), 0xFF001202u);
}

TEST_F(Ohci, NarrowWritesReplaceTheirBytes) {
    r(OHCI_CONTROL_HEAD_ED) = 0x11223344;
    ohci_write(hc, OHCI_CONTROL_HEAD_ED + 1, 0xAA, 1);
    EXPECT_EQ(r(OHCI_CONTROL_HEAD_ED), 0x1122AA44u);
    ohci_write(hc, OHCI_CONTROL_HEAD_ED + 2, 0xBBCC, 2);
    EXPECT_EQ(r(OHCI_CONTROL_HEAD_ED), 0xBBCCAA44u);
    // A byte of the status register clears the bits it stands for.
    r(OHCI_INT_STATUS) = 0x4400;
    // The byte lands at bits 8 to 15, so 0x40 means 0x4000, and 0x4400 is left with 0x0400.
    ohci_write(hc, OHCI_INT_STATUS + 1, 0x40, 1);
    EXPECT_EQ(r(OHCI_INT_STATUS), 0x0400u);
}

TEST_F(Ohci, EightByteAccessCoversTwoRegisters) {
    // The low half goes to the lower offset.
    ohci_write(hc, OHCI_CONTROL_HEAD_ED, 0x0000222200001110ull, 8);
    EXPECT_EQ(r(OHCI_CONTROL_HEAD_ED), 0x1110u);
    EXPECT_EQ(r(OHCI_CONTROL_CURRENT_ED), 0x2222u);
    EXPECT_EQ(ohci_read(hc, OHCI_CONTROL_HEAD_ED, 8), 0x0000222200001110ull);
    // Each half goes through its register's own rules.
    r(OHCI_INT_STATUS) = 0x44;
    // The low half sets 0x2 in the command status. The high half, 0x40, falls on the interrupt
    // status, where it clears a bit and leaves 0x04.
    ohci_write(hc, OHCI_COMMAND_STATUS, 0x0000004000000002ull, 8);
    EXPECT_EQ(r(OHCI_COMMAND_STATUS), 0x2u);
    EXPECT_EQ(r(OHCI_INT_STATUS), 0x04u);
}

TEST_F(Ohci, DoneHeadGuardKeepsWdhForTheIsr) {
    r(OHCI_INT_STATUS) = OHCI_INT_WDH | OHCI_INT_SF;
    r(OHCI_DONE_HEAD) = 0x1E00;
    // While this is set, an acknowledgement from outside the interrupt routine must not clear WDH
    // or the done head, or the routine would find no finished transfers. The other bits of the
    // same write are still cleared, so SF goes.
    hc->done_pending = 1;
    for (int i = 0; i < 10; i++) ohci_write(hc, OHCI_INT_STATUS, OHCI_INT_WDH | OHCI_INT_SF, 4);
    EXPECT_EQ(r(OHCI_INT_STATUS), OHCI_INT_WDH);
    EXPECT_EQ(r(OHCI_DONE_HEAD), 0x1E00u);
    // Only the first 8 of the 10 refusals are logged, though all 10 count as acknowledgements.
    EXPECT_EQ(log_.count("kept for the ISR"), 8u);
    EXPECT_EQ(hc->acks, 10u);
    // The interrupt routine's own acknowledgement goes through.
    std::thread isr([&] {
        // The flag is raised and lowered on the thread that makes the write, and the join ensures
        // the registers are read after it.
        g_ohci_in_isr = 1;
        ohci_write(hc, OHCI_INT_STATUS, OHCI_INT_WDH, 4);
        g_ohci_in_isr = 0;
    });
    isr.join();
    EXPECT_EQ(r(OHCI_INT_STATUS), 0u);
    EXPECT_EQ(r(OHCI_DONE_HEAD), 0u);
}

TEST_F(Ohci, ClearingWdhZeroesTheHccaDoneHead) {
    vavodo_test::GuestMemory memory;
    g_memory_size = 64u << 20;
    ohci_write(hc, OHCI_HCCA, 0x1000, 4);
    // The HCCA at physical 0x1000 is seen by the guest at 0x80001000, and its done head is the
    // word at offset 0x84.
    wr32(0x80001084, 0x1E20);
    r(OHCI_INT_STATUS) = OHCI_INT_WDH;
    r(OHCI_DONE_HEAD) = 0x1E20;
    // done_pending is not set here, so the acknowledgement goes through from outside the interrupt
    // routine and clears both copies of the done head.
    ohci_write(hc, OHCI_INT_STATUS, OHCI_INT_WDH, 4);
    EXPECT_EQ(rd32(0x80001084), 0u);
    EXPECT_EQ(r(OHCI_DONE_HEAD), 0u);
    g_memory_size = 0;
}

TEST_F(Ohci, WritesAreTraced) {
    r(OHCI_INT_STATUS) = 0x6;
    ohci_write(hc, OHCI_CONTROL, 0x80, 4);
    ohci_write(hc, OHCI_INT_STATUS, OHCI_INT_WDH, 4);  // a bare done-head acknowledgement is not traced
    ohci_write(hc, OHCI_INT_STATUS, 0x4, 4);
    ASSERT_EQ(otr_count(), 2u);
    // Index 0 is the newest record, so the control write, made first, is at 1. A write record
    // keeps the register offset in ed and the value in head.
    ohci_trace_record w = otr_get(1);
    EXPECT_EQ(w.kind, 'W');
    EXPECT_EQ(w.ed, OHCI_CONTROL);
    EXPECT_EQ(w.head, 0x80u);
    EXPECT_EQ(otr_get(0).ed, OHCI_INT_STATUS);
}

// --- trapped accesses ---

struct trap_case {
    const char* name;
    std::vector<uint8_t> code;
    uint32_t offset;
};

class OhciTrap : public Ohci {
protected:
    // Runs `code` as if it faulted on the register at `offset`, with rcx
    // holding the host address of the access.
    plat_fault run(const std::vector<uint8_t>& code, uint32_t offset, int expect = 1) {
        code_ = code;
        // An x86 instruction has at most 15 bytes, so with 16 bytes of NOP behind it a decoder
        // reading ahead stays inside the buffer.
        code_.resize(code_.size() + 16, 0x90);
        plat_fault f{};
        f.kind = PLAT_FAULT_ACCESS;
        // Taken after the resize, which may move the storage. The bytes live in a member so that
        // tests can still compare rip with them after run() returns.
        f.rip = reinterpret_cast<uint64_t>(code_.data());
        f.regs[PLAT_RCX] = kHost + offset;
        f.regs[PLAT_RAX] = rax;
        f.regs[PLAT_RDX] = rdx;
        f.eflags = 0x202;
        f.fault_address = kHost + offset;
        EXPECT_EQ(ohci_handle_access(&f, OHCI_BASE0 + offset), expect);
        return f;
    }
    static constexpr uint64_t kHost = 0x7F0000000000ull;
    // All ones by default, so a load that fails to clear the upper bits is noticed.
    uint64_t rax = 0xFFFFFFFFFFFFFFFFull, rdx = 0;
    std::vector<uint8_t> code_;
};

TEST_F(OhciTrap, MovzxLoadsTheLowByte) {
    r(OHCI_INT_STATUS) = 0x12345644;
    plat_fault f = run({0x0F, 0xB6, 0x01}, OHCI_INT_STATUS);  // movzx eax, byte [rcx]
    EXPECT_EQ(f.regs[PLAT_RAX], 0x44u);
    // The handler must step rip over the whole instruction, three bytes here; otherwise the access
    // would fault again.
    EXPECT_EQ(f.rip, reinterpret_cast<uint64_t>(code_.data()) + 3);
}

TEST_F(OhciTrap, LoadsAndStores) {
    r(OHCI_CONTROL) = 0x83;
    plat_fault f = run({0x8B, 0x01}, OHCI_CONTROL);  // mov eax, [rcx]
    EXPECT_EQ(f.regs[PLAT_RAX], 0x83u);              // upper half cleared
    rdx = 0x80000040;
    run({0x89, 0x11}, OHCI_INT_ENABLE);  // mov [rcx], edx
    EXPECT_EQ(r(OHCI_INT_ENABLE), 0x80000040u);
    run({0x66, 0xC7, 0x01, 0x34, 0x12}, OHCI_BULK_HEAD_ED);  // mov word [rcx], 0x1234
    EXPECT_EQ(r(OHCI_BULK_HEAD_ED), 0x1234u);
    rdx = 0x0000000500000001ull;
    run({0x48, 0x89, 0x11}, OHCI_CONTROL_HEAD_ED);  // mov [rcx], rdx
    EXPECT_EQ(r(OHCI_CONTROL_HEAD_ED), 1u);
    EXPECT_EQ(r(OHCI_CONTROL_CURRENT_ED), 5u);
}

TEST_F(OhciTrap, CompareSetsFlags) {
    r(OHCI_CONTROL) = 0x80;
    rax = 0x80;
    // The comparison is memory minus eax: 0x80 - 0x80 is 0 and sets ZF. Below, 0x80 - 0x81 borrows
    // and is negative, which sets CF and SF.
    plat_fault f = run({0x39, 0x01}, OHCI_CONTROL);  // cmp [rcx], eax
    EXPECT_TRUE(f.eflags & 0x40);                    // ZF
    EXPECT_FALSE(f.eflags & 0x01);
    rax = 0x81;
    f = run({0x39, 0x01}, OHCI_CONTROL);
    EXPECT_TRUE(f.eflags & 0x01);  // borrow
    EXPECT_TRUE(f.eflags & 0x80);  // SF
}

TEST_F(OhciTrap, OrToMemoryGoesThroughTheRegisterRules) {
    rdx = 0x4;
    run({0x09, 0x11}, OHCI_INT_ENABLE);  // or [rcx], edx
    EXPECT_EQ(r(OHCI_INT_ENABLE), 0x4u);
}

TEST_F(OhciTrap, UndecodedAccessIsReportedAndRefused) {
    // The refusal returns 0 each time and leaves the access unhandled. All 25 are counted, but
    // logging stops after 20.
    for (int i = 0; i < 25; i++) run({0x0F, 0x0B}, OHCI_CONTROL, 0);  // ud2
    EXPECT_EQ(hc->undecoded, 25u);
    EXPECT_EQ(log_.count("undecoded access at +0x004: 0F 0B"), 20u);
}

TEST_F(OhciTrap, AddressOutsideBothPagesIsNotOurs) {
    plat_fault f{};
    // The fault is all zeros, with a null rip, so the address has to be rejected before any code
    // bytes are read. This is the first address past the page.
    EXPECT_EQ(ohci_handle_access(&f, OHCI_BASE0 + OHCI_PAGE), 0);
    EXPECT_EQ(ohci_handle_access(&f, OHCI_BASE0 - 4), 0);
}

TEST_F(OhciTrap, SecondControllerHasItsOwnRegisters) {
    rdx = 0x55;
    code_ = {0x89, 0x11, 0x90, 0x90};
    plat_fault f{};
    f.rip = reinterpret_cast<uint64_t>(code_.data());
    f.regs[PLAT_RCX] = kHost;
    f.regs[PLAT_RDX] = rdx;
    ASSERT_EQ(ohci_handle_access(&f, OHCI_BASE1 + OHCI_HCCA), 1);
    EXPECT_EQ(ohci_hc(1)->regs[OHCI_HCCA / 4], 0x55u);
    // The same offset in the first controller must stay untouched.
    EXPECT_EQ(r(OHCI_HCCA), 0u);
}

}  // namespace
