// The USB thread's work: descriptor walks against a driver written into guest
// memory by the test, the pass rules stepped by hand, and the guest USB
// interrupt routine's call.
#include "input/usb_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "input/bindings.h"
#include "input/controllers.h"
#include "input/pad_state.h"
#include "input/usb_trace.h"
#include "input_test_support.h"
#include "kernel/guest_threads.h"
#include "kernel/irql.h"
#include "kernel/timer_thread.h"
#include "runtime/address_space.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"


namespace VAVODO_TEST_FILE {
using namespace input_test;

// Steps an emulated OHCI controller by hand and checks what it leaves in guest memory, in its
// registers and in the log. The tests write endpoint and transfer descriptors as a driver would,
// then either call the list walk directly or run ohci_pass with the state in st. Controllers,
// report counters and setup flags are globals, so the fixture resets them around each test. The
// last group connects a routine to the USB vector, and that routine copies what it sees into g_isr
// for the test to compare. One test runs the real thread loop, with its sleep replaced.
constexpr uint32_t HCCA = 0x1000, CTRL_ED = 0x1100, INT_ED = 0x1110, TD0 = 0x1E00, BUF = 0x2000;
constexpr uint32_t DIR_SETUP = 0, DIR_OUT = 1u << 19, DIR_IN = 2u << 19;
// Descriptor fields hold physical addresses while the test reads and writes through this window,
// so TD0 is stored as 0x1E00 but accessed at 0x80001E00.
constexpr uint32_t VA = 0x80000000u;

class UsbThread : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        ohci_reset_for_tests();
        otr_reset_for_tests();
        usb_thread_reset_for_tests();
        usb_gamepad_reset_for_tests();
        controllers_reset_for_tests();
        ohci_reset_controllers(2);
        hc = ohci_hc(0);
        host_.window = host_.front = 0x1000;
        xbox_BindDefaults(0);
    }
    void TearDown() override {
        usb_thread_reset_for_tests();
        ohci_reset_for_tests();
        controllers_reset_for_tests();
        InputTest::TearDown();
    }
    // An ED is four words: info, tail, head, next. Head equal to tail means an empty queue. The
    // low bits of head are flags, bit 0 for halted and bit 1 for the toggle carry, so comparisons
    // of that word must allow for them.
    static void ed(uint32_t at, uint32_t info, uint32_t tail, uint32_t head, uint32_t next = 0) {
        wr32(VA + at, info);
        wr32(VA + at + 4, tail);
        wr32(VA + at + 8, head);
        wr32(VA + at + 12, next);
    }
    // The last word is the address of the final byte, not one past it: 32 bytes at 0x2000 end at
    // 0x201F. A zero length stores 0 in both buffer words, which is how a TD without data is
    // written.
    static void td(uint32_t at, uint32_t info, uint32_t cbp, uint32_t next, uint32_t length) {
        wr32(VA + at, info | 0xF0000000u);  // condition "not accessed"
        wr32(VA + at + 4, length ? cbp : 0);
        wr32(VA + at + 8, next);
        wr32(VA + at + 12, length ? cbp + length - 1 : 0);
    }
    // The condition code is the top four bits. It starts at 0xF from td(), so reading 0 afterwards
    // shows that the walk completed the TD, and 4 shows a stall.
    static uint32_t cc(uint32_t at) { return rd32(VA + at) >> 28; }
    static void setup(uint32_t at, uint8_t type, uint8_t request, uint16_t value, uint16_t length) {
        usb_setup_packet s{type, request, value, 0, length};
        vavodo_copy_in(VA + at, &s, 8);
    }
    // Clears done first, so that afterwards it heads just the TDs retired by this walk. The return
    // value is the number of TDs retired, stalled ones included.
    uint32_t walk(uint32_t from) {
        done = 0;
        return ohci_walk_eds(hc, from, &done);
    }
    // The controller operational with interrupts enabled.
    void operational(uint32_t enable) {
        hc->regs[OHCI_CONTROL / 4] = 0x80 | 0x10 | 0x04;  // operational, control and periodic lists
        // regs is indexed by word, hence the division of byte offsets by 4. The master enable is
        // added here, so callers pass just the interrupt sources they want.
        hc->regs[OHCI_INT_ENABLE / 4] = OHCI_INT_MIE | enable;
        ohci_write(hc, OHCI_HCCA, HCCA, 4);
    }
    // Status bits are cleared by writing ones to them, so all ones acknowledges whatever is
    // pending.
    void ack() { ohci_write(hc, OHCI_INT_STATUS, 0xFFFFFFFF, 4); }
    uint32_t port1() { return hc->regs[OHCI_RH_PORT_STATUS / 4]; }

    vavodo_test::GuestLayout layout_;
    ohci_controller* hc = nullptr;
    uint32_t done = 0;
    // Carries the progress of the passes from one ohci_pass call to the next. A test that needs a
    // fresh start within its body assigns an empty value.
    ohci_thread_state st{};
};

// --- descriptor walks ---

TEST_F(UsbThread, InterruptInGetsTheReport) {
    // The endpoint number starts at bit 7, so 1u << 7 is endpoint 1. The tail names a TD that is
    // never filled in: it marks the end of the queue and is not processed.
    ed(INT_ED, 1u << 7, TD0 + 0x40, TD0);
    td(TD0, DIR_IN, BUF, TD0 + 0x40, 32);
    EXPECT_EQ(walk(INT_ED), 1u);
    EXPECT_EQ(rd8(VA + BUF), 0);
    EXPECT_EQ(rd8(VA + BUF + 1), 20);
    // The report is 20 bytes and the buffer 32, so this is a short transfer and the pointer stays
    // just after the last byte written.
    EXPECT_EQ(rd32(VA + TD0 + 4), BUF + 20);
    EXPECT_EQ(cc(TD0), 0u);
    EXPECT_EQ(done, TD0);
    EXPECT_EQ(rd32(VA + INT_ED + 8), TD0 + 0x40);
    EXPECT_EQ(g_usb_reports, 1u);
    EXPECT_EQ(otr_get(0).kind, 'C');
}

TEST_F(UsbThread, ExactReportLengthEndsTheBuffer) {
    ed(INT_ED, 1u << 7, TD0 + 0x40, TD0 | 0x2);  // toggle carry kept
    td(TD0, DIR_IN, BUF, TD0 + 0x40, 20);
    EXPECT_EQ(walk(INT_ED), 1u);
    // With the buffer filled exactly, the pointer becomes 0 instead of BUF + 20, which lets a
    // driver tell a full transfer from a short one.
    EXPECT_EQ(rd32(VA + TD0 + 4), 0u);
    EXPECT_EQ(rd32(VA + INT_ED + 8), (TD0 + 0x40) | 0x2);
}

TEST_F(UsbThread, ReportEqualsThePadStateOfTheOtherRoad) {
    host_.pad_of[0] = 0;
    host_.pads[0] = {HPAD_A | HPAD_START | HPAD_DPAD_UP, 255, 10, 1000, -2000, 30000, -32768, 7};
    xbox_pad_state want{};
    ASSERT_EQ(xbox_InputGetState(0, &want), 0u);
    ed(INT_ED, 1u << 7, TD0 + 0x40, TD0);
    td(TD0, DIR_IN, BUF, TD0 + 0x40, 32);
    walk(INT_ED);
    uint8_t report[20];
    vavodo_copy_out(report, VA + BUF, 20);
    // The two layouts share 18 bytes behind headers of different size: two bytes in the report,
    // four in the pad state.
    EXPECT_EQ(0, memcmp(report + 2, reinterpret_cast<const uint8_t*>(&want) + 4, 18));
}

TEST_F(UsbThread, GetDescriptorControlTransfer) {
    ed(CTRL_ED, 0, TD0 + 0xC0, TD0);
    // A standard request for the device descriptor that offers 64 bytes. The descriptor is 18
    // bytes long (0x12, its own first byte), so the data stage stops at BUF + 18.
    setup(0x3000, 0x80, 6, 0x0100, 64);
    td(TD0, DIR_SETUP, 0x3000, TD0 + 0x40, 8);
    td(TD0 + 0x40, DIR_IN, BUF, TD0 + 0x80, 64);
    td(TD0 + 0x80, DIR_OUT, 0, TD0 + 0xC0, 0);
    EXPECT_EQ(walk(CTRL_ED), 3u);
    EXPECT_EQ(rd8(VA + BUF), 0x12);
    EXPECT_EQ(rd8(VA + BUF + 8), 0x5E);
    EXPECT_EQ(rd32(VA + TD0 + 0x40 + 4), BUF + 18);
    EXPECT_EQ(g_setup_pending, 0);
    // The done queue is last in, first out.
    EXPECT_EQ(done, TD0 + 0x80);
    // Retiring a TD reuses its next word as the link to the one retired before it. The chain
    // therefore runs status, data, setup, and ends in 0 because done was empty at the start.
    EXPECT_EQ(rd32(VA + TD0 + 0x80 + 8), TD0 + 0x40);
    EXPECT_EQ(rd32(VA + TD0 + 0x40 + 8), TD0);
    EXPECT_EQ(rd32(VA + TD0 + 8), 0u);
    EXPECT_EQ(cc(TD0), 0u);
    EXPECT_EQ(cc(TD0 + 0x40), 0u);
    EXPECT_EQ(cc(TD0 + 0x80), 0u);
}

TEST_F(UsbThread, SetReportReachesTheOutput) {
    ed(CTRL_ED, 0, TD0 + 0xC0, TD0);
    setup(0x3000, 0x21, 0x09, 0x0200, 6);
    // The motor values are little-endian words at bytes 2 and 4, here 0x8000 and 0x4000. The
    // wanted vibration packs the first in the low half and the second in the high half, giving
    // 0x40008000.
    const uint8_t rumble[6] = {0x00, 0x06, 0x00, 0x80, 0x00, 0x40};
    vavodo_copy_in(VA + BUF, rumble, 6);
    td(TD0, DIR_SETUP, 0x3000, TD0 + 0x40, 8);
    td(TD0 + 0x40, DIR_OUT, BUF, TD0 + 0x80, 6);
    td(TD0 + 0x80, DIR_IN, 0, TD0 + 0xC0, 0);
    EXPECT_EQ(walk(CTRL_ED), 3u);
    EXPECT_EQ(xbox_InputWantedVibration(0), 0x40008000u);
    EXPECT_EQ(cc(TD0 + 0x80), 0u);
    EXPECT_EQ(rd32(VA + CTRL_ED + 8) & 1, 0u);
}

TEST_F(UsbThread, SetIdleStallsAndHalts) {
    ed(CTRL_ED, 0, TD0 + 0x80, TD0);
    setup(0x3000, 0x21, 0x0A, 0, 0);
    td(TD0, DIR_SETUP, 0x3000, TD0 + 0x40, 8);
    td(TD0 + 0x40, DIR_IN, 0, TD0 + 0x80, 0);
    EXPECT_EQ(walk(CTRL_ED), 2u);
    EXPECT_EQ(cc(TD0 + 0x40), 4u);
    // The stalled TD is still retired and head moves past it, but bit 0 now marks the ED as
    // halted.
    EXPECT_EQ(rd32(VA + CTRL_ED + 8), (TD0 + 0x80) | 1);
    EXPECT_EQ(log_.count("STALL: unhandled control request 21 0A"), 1u);
    // A halted ED is passed over.
    td(TD0 + 0x80, DIR_IN, 0, TD0 + 0xC0, 0);
    // Moves the tail on so that a TD is really queued. Without this, head would equal tail and the
    // walk would return 0 for an empty queue, proving nothing about the halt.
    wr32(VA + CTRL_ED + 4, TD0 + 0xC0);
    EXPECT_EQ(walk(CTRL_ED), 0u);
}

TEST_F(UsbThread, SkippedEdAndChain) {
    // 0x4000 is the skip bit: this ED's TD must stay where it is, yet its next link to INT_ED must
    // still be followed.
    ed(CTRL_ED, 0x4000, TD0 + 0x40, TD0, INT_ED);
    td(TD0, DIR_IN, 0, TD0 + 0x40, 0);
    ed(INT_ED, 1u << 7, TD0 + 0x80 + 0x40, TD0 + 0x80);
    td(TD0 + 0x80, DIR_IN, BUF, TD0 + 0xC0, 32);
    EXPECT_EQ(walk(CTRL_ED), 1u);
    EXPECT_EQ(done, TD0 + 0x80);
    EXPECT_EQ(rd32(VA + CTRL_ED + 8), TD0);
}

TEST_F(UsbThread, UnusableNextTdIsLeftToTheDriver) {
    ed(INT_ED, 1u << 7, TD0 + 0x40, TD0);
    // A next pointer of 0 gives head nowhere to go once this TD is retired, so the walk has to
    // leave it unprocessed. The second walk meets the same TD and must not trace or log it again.
    td(TD0, DIR_IN, BUF, 0, 32);
    EXPECT_EQ(walk(INT_ED), 0u);
    EXPECT_EQ(walk(INT_ED), 0u);
    uint32_t n = 0;
    for (uint32_t i = 0; i < otr_count(); i++) n += otr_get(i).kind == 'N';
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(log_.count("TD with no valid NextTD"), 1u);
    EXPECT_EQ(rd32(VA + INT_ED + 8), TD0);
}

TEST_F(UsbThread, UnreadableDescriptorsAreNotTouched) {
    EXPECT_EQ(walk(0x05000000), 0u);  // beyond the contiguous window and the RAM
    // Here the ED itself is readable but its head points outside memory. The tail of 0 differs
    // from head, so the queue does not count as empty and the walk has to judge the address.
    ed(INT_ED, 1u << 7, 0, 0x04FFFFF0, 0);
    EXPECT_EQ(walk(INT_ED), 0u);
    EXPECT_EQ(rd32(VA + INT_ED + 8), 0x04FFFFF0u);
}

// --- passes ---

TEST_F(UsbThread, IdlePassesEndTheThread) {
    // No controller is operational, so each pass counts as idle. The 1500th ends the thread, which
    // at 4 ms a pass is six seconds.
    for (int i = 0; i < 1499; i++) ASSERT_TRUE(ohci_pass(st)) << i;
    EXPECT_FALSE(ohci_pass(st));
}

TEST_F(UsbThread, FrameAdvancesFourPerPass) {
    operational(0);
    ohci_pass(st);
    ohci_pass(st);
    EXPECT_EQ(hc->regs[OHCI_FM_NUMBER / 4], 8u);
    // The frame number is mirrored into the HCCA at offset 0x80, where a driver reads it without
    // touching the registers.
    EXPECT_EQ(rd32(VA + HCCA + 0x80), 8u);
    EXPECT_TRUE(hc->regs[OHCI_INT_STATUS / 4] & OHCI_INT_SF);
}

TEST_F(UsbThread, PadArrivesOnTheEleventhPassAndAgainWithoutSetup) {
    operational(OHCI_INT_RHSC);
    for (int i = 0; i < 10; i++) {
        ohci_pass(st);
        ack();
    }
    EXPECT_EQ(port1() & OHCI_PORT_CCS, 0u);
    ohci_pass(st);
    EXPECT_EQ(port1(), OHCI_PORT_PPS | OHCI_PORT_CCS | OHCI_PORT_CSC);
    int presentations = 0;
    for (int i = 0; i < 49 * 20; i++) {
        // Clears the connect change before each pass, so a set bit afterwards can come just from a
        // new presentation. The first falls at i = 49, the fiftieth pass after arrival.
        ohci_write(hc, OHCI_RH_PORT_STATUS, OHCI_PORT_CSC, 4);
        ack();
        ohci_pass(st);
        if (port1() & OHCI_PORT_CSC) {
            presentations++;
            if (presentations == 1) {
                EXPECT_EQ(i, 49);
            }
        }
    }
    EXPECT_EQ(presentations, 10);
    EXPECT_EQ(log_.count("presenting it again (10)"), 1u);
}

// With the console's USB stack the pad arrives on root port 3 of 4 unless
// VAVODO_USB_PORT says otherwise (clamped to the ports there are).
TEST_F(UsbThread, PadArrivesWhereTheRoadPlacesIt) {
    // The index counts from 0, so port 3 of 4 is index 2. VAVODO_USB_PORT counts from 0 as well:
    // "1" gives index 1, and "7" with four ports is clamped to 3.
    const struct {
        const char *usb_hle, *port;
        int ports;
        uint32_t index;
    } rows[] = {{nullptr, nullptr, 2, 0}, {"0", nullptr, 4, 2}, {"0", "1", 4, 1}, {"1", nullptr, 4, 0},
                {"0", nullptr, 2, 1}, {"0", "7", 4, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.usb_hle ? row.usb_hle : "unset") << " port "
                                        << (row.port ? row.port : "unset") << " of " << row.ports);
        mk_setenv("MK_USB_HLE", row.usb_hle);
        mk_setenv("VAVODO_USB_PORT", row.port);
        mk_env_reset_for_tests();
        usb_thread_reset_for_tests();
        ohci_reset_controllers(row.ports);
        g_ohci_ndp = row.ports;
        // Restarts the arrival count, so that each row again needs its eleven passes before the
        // pad shows up.
        st = {};
        operational(OHCI_INT_RHSC);
        for (int i = 0; i < 11; i++) {
            ohci_pass(st);
            ack();
        }
        for (int p = 0; p < row.ports; p++) {
            const bool present = (hc->regs[OHCI_RH_PORT_STATUS / 4 + p] & OHCI_PORT_CCS) != 0;
            EXPECT_EQ(present, static_cast<uint32_t>(p) == row.index) << "port index " << p;
        }
    }
    // Environment variables belong to the whole process, so they are removed here before later
    // tests can see them.
    mk_setenv("MK_USB_HLE", nullptr);
    mk_setenv("VAVODO_USB_PORT", nullptr);
    mk_env_reset_for_tests();
}

TEST_F(UsbThread, SetupStopsThePresentations) {
    operational(OHCI_INT_RHSC);
    for (int i = 0; i < 11; i++) {
        ohci_pass(st);
        ack();
    }
    // Stands for a driver that has begun to talk to the pad. The 200 passes below go well beyond
    // the 50 after which the pad would otherwise be presented again.
    g_setup_seen = 1;
    for (int i = 0; i < 200; i++) {
        ohci_write(hc, OHCI_RH_PORT_STATUS, OHCI_PORT_CSC, 4);
        ohci_pass(st);
        ack();
        ASSERT_EQ(port1() & OHCI_PORT_CSC, 0u);
    }
}

TEST_F(UsbThread, PendingDoneQueueStopsTheWalk) {
    operational(OHCI_INT_WDH);
    hc->regs[OHCI_CONTROL_HEAD_ED / 4] = INT_ED;
    ed(INT_ED, 1u << 7, TD0 + 0x40, TD0);
    td(TD0, DIR_IN, BUF, TD0 + 0x40, 32);
    // A pending WDH means the driver has not yet taken the last done queue. Walking now would
    // retire more TDs with no free place to hand them over, so the pass must leave the lists
    // alone.
    hc->regs[OHCI_INT_STATUS / 4] = OHCI_INT_WDH;
    ohci_pass(st);
    EXPECT_EQ(g_usb_reports, 0u);
    hc->regs[OHCI_INT_STATUS / 4] = 0;
    ohci_pass(st);
    EXPECT_EQ(g_usb_reports, 1u);
    EXPECT_EQ(hc->regs[OHCI_DONE_HEAD / 4], TD0);
    EXPECT_EQ(rd32(VA + HCCA + 0x84), TD0);
    EXPECT_EQ(hc->done_pending, 1u);
    EXPECT_TRUE(hc->regs[OHCI_INT_STATUS / 4] & OHCI_INT_WDH);
}

TEST_F(UsbThread, PeriodicTableIsWalked) {
    operational(0);
    ed(INT_ED, 1u << 7, TD0 + 0x40, TD0);
    td(TD0, DIR_IN, BUF, TD0 + 0x40, 32);
    // The frame number is 4 after the first pass, yet slot 5 is served in it, so the walk is not
    // limited to the current frame's slot.
    wr32(VA + HCCA + 4 * 5, INT_ED);
    ohci_pass(st);
    EXPECT_EQ(g_usb_reports, 1u);
    EXPECT_EQ(log_.count("periodic slot 5 -> ED 00001110"), 1u);
}

TEST_F(UsbThread, DumpOfTheTableEveryTenSeconds) {
    set_env("VAVODO_USB_DUMP", "1");
    operational(0);
    ed(INT_ED, 1u << 7, TD0 + 0x40, TD0);
    td(TD0, DIR_IN, BUF, TD0 + 0x40, 32);
    wr32(VA + HCCA + 4 * 5, INT_ED);
    ohci_pass(st);
    // The dump comes before the walk of the same pass, so it counts 0 reports although this pass
    // delivers one. The next dump shows 1, as a single TD was queued.
    EXPECT_EQ(log_.count("  [USBDUMP] 0 reports so far; status 00000004 enable 80000000 control 00000094; HCCA "
                         "slots: 0 0 0 0 0 1110 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
                         "  [USBDUMP] nonzero words 0x000-0x2000:"),
              1u);
    EXPECT_EQ(log_.count(" 1014=1110 "), 1u);  // the table entry
    EXPECT_EQ(log_.count(" 1080=4 "), 1u);     // the frame number
    EXPECT_EQ(log_.count(" 1110=80 1114=1E40 1118=1E00 "), 1u);
    EXPECT_EQ(log_.count("  [USBREP] TD 00001E00 info F0100000 cbp 00002000 be 0000201F len 32 next 00001E40\n"), 1u);
    hc->regs[OHCI_INT_STATUS / 4] = 0;  // the done queue taken: the lists are walked again
    ohci_pass(st);
    // Stops one millisecond short of the interval, so the dump is expected just after the further
    // 1 ms below.
    tick() += 9999;
    hc->regs[OHCI_INT_STATUS / 4] = 0;
    ohci_pass(st);
    EXPECT_EQ(log_.count("reports so far"), 1u);
    tick() += 1;
    hc->regs[OHCI_INT_STATUS / 4] = 0;
    ohci_pass(st);
    EXPECT_EQ(log_.count("  [USBDUMP] 1 reports so far"), 1u);
    mk_setenv("VAVODO_USB_DUMP", nullptr);
}

TEST_F(UsbThread, NoDumpWithoutTheSwitch) {
    operational(0);
    ed(INT_ED, 1u << 7, TD0 + 0x40, TD0);
    td(TD0, DIR_IN, BUF, TD0 + 0x40, 32);
    wr32(VA + HCCA, INT_ED);
    ohci_pass(st);
    EXPECT_EQ(g_usb_reports, 1u);
    EXPECT_EQ(log_.count("[USBDUMP]"), 0u);
    EXPECT_EQ(log_.count("[USBREP]"), 0u);
}

TEST_F(UsbThread, SilenceIsReportedOncePerSilence) {
    operational(0);
    ohci_write(hc, OHCI_CONTROL_HEAD_ED, CTRL_ED, 4);
    // Head equals tail, so the list is walked without producing a report that would end the
    // silence.
    ed(CTRL_ED, 0, 0x1E40, 0x1E40);
    g_usb_reports = 201;
    g_usb_report_ms = 1001;
    tick() = 1001 + 3000;
    ohci_pass(st);
    EXPECT_EQ(log_.count("no pad report"), 0u);
    // The limit is strict: 3000 ms of quiet passes without a message and 3001 ms is reported. The
    // second pass at the same tick must not repeat it.
    tick() = 1001 + 3001;
    ohci_pass(st);
    ohci_pass(st);
    EXPECT_EQ(log_.count("  [OHCI0] no pad report for 3001 ms: status"), 1u);
    EXPECT_EQ(log_.count("  [OHCI0]   control ED 00001100 info 00000000 tail 00001E40 head 00001E40 next 00000000\n"), 1u);
    EXPECT_EQ(log_.count("  [OHCI0]   TD 000"), 8u);
    EXPECT_EQ(log_.count("ms W reg 20 = 00001100 (was 00000000)"), 1u);
    // A report ends the silence (its stamp may be a millisecond ahead); the
    // next silence is reported again.
    g_usb_report_ms = 4003;
    ohci_pass(st);
    EXPECT_EQ(log_.count("no pad report for"), 1u);
    g_usb_report_ms = 4001;
    ohci_pass(st);
    tick() = 4001 + 3001;
    ohci_pass(st);
    EXPECT_EQ(log_.count("no pad report for"), 2u);
}

TEST_F(UsbThread, StormGuardStopsTheThread) {
    operational(OHCI_INT_SF);
    // 201 unacknowledged passes are allowed and the 202nd ends the thread.
    for (int i = 0; i < 201; i++) ASSERT_TRUE(ohci_pass(st)) << i;
    EXPECT_FALSE(ohci_pass(st));
    EXPECT_EQ(log_.count("status 00000004 delivered 200 times with no acknowledgement; stopping"), 1u);
}

TEST_F(UsbThread, AcknowledgementRestartsTheStormCount) {
    operational(OHCI_INT_SF);
    for (int i = 0; i < 1000; i++) {
        ASSERT_TRUE(ohci_pass(st)) << i;
        // Writing 0 clears no status bit, so the interrupt stays pending, but the write alone
        // counts as an acknowledgement. One every 100 passes keeps the count below its limit of
        // 200.
        if (i % 100 == 0) ohci_write(hc, OHCI_INT_STATUS, 0, 4);
    }
}

// --- the guest interrupt routine ---

struct isr_seen {
    int calls = 0;
    uint32_t esp = 0, ra = 0, object = 0, context = 0;
    int in_isr = 0;
    // Starts at 1 so that a 0 read later must have been stored by the routine.
    uint32_t done_pending = 1;
    int32_t irql_raised = 0;
    uint32_t result = 1;
};
isr_seen g_isr;

// Called with the return address at g_esp and the two arguments above it. The irql_raised field
// receives the depth of the CPU lock, not an IRQL.
void guest_isr() {
    g_isr.calls++;
    g_isr.esp = g_esp;
    g_isr.ra = rd32(g_esp);
    g_isr.object = rd32(g_esp + 4);
    g_isr.context = rd32(g_esp + 8);
    g_isr.in_isr = g_ohci_in_isr;
    g_isr.done_pending = ohci_hc(0)->done_pending;
    g_isr.irql_raised = g_cpu_lock_held;
    g_eax = g_isr.result;
    g_esp += 4;
}

class UsbIsr : public UsbThread {
protected:
    void SetUp() override {
        UsbThread::SetUp();
        g_isr = {};
        irql_reset_for_tests();
        guest_threads_reset_for_tests();
        wr32(0x50000, 0x00123450);  // routine
        wr32(0x50004, 0xC0FFEE);    // context
        // Published after the object's two words are filled in, since delivery reads the routine
        // and context from that address.
        g_connected_isr[VECTOR_USB].store(0x50000);
    }
    void TearDown() override {
        g_connected_isr[VECTOR_USB].store(0);
        irql_reset_for_tests();
        UsbThread::TearDown();
    }
    vavodo_test::DispatchTable table_{{0x00123450, 0, guest_isr}};
    vavodo_test::GuestThread thread_;
};

TEST_F(UsbIsr, RoutineGetsItsArgumentsOnAWorkerStack) {
    hc->done_pending = 1;
    // Takes a worker stack and gives it back to learn which one the next allocation will return.
    // The expected g_esp below depends on it.
    int free_before = xbox_worker_stack_alloc();
    xbox_worker_stack_free(free_before);
    ASSERT_TRUE(ohci_raise(hc, 0x02));
    EXPECT_EQ(g_isr.calls, 1);
    // Worker stacks lie 0x40000 apart. The 12 bytes are the return address and two arguments, so
    // stack 0 gives 0x009DFFE0.
    EXPECT_EQ(g_isr.esp, 0x009DFFECu + 0x40000u * static_cast<uint32_t>(free_before) - 12);
    EXPECT_EQ(g_isr.ra, 0xDEADBEEFu);
    EXPECT_EQ(g_isr.object, 0x50000u);
    EXPECT_EQ(g_isr.context, 0xC0FFEEu);
    EXPECT_EQ(g_isr.in_isr, 1);
    EXPECT_EQ(g_isr.done_pending, 0u);
    EXPECT_GT(g_isr.irql_raised, 0);  // under the CPU lock
    EXPECT_EQ(g_ohci_in_isr, 0);
    EXPECT_EQ(g_cpu_lock_held, 0);
    EXPECT_EQ(log_.count("raised 00000002 -> ISR claimed it"), 1u);
    int again = xbox_worker_stack_alloc();
    EXPECT_EQ(again, free_before);  // given back
    xbox_worker_stack_free(again);
    g_isr.result = 0;
    // The call still returns true when the routine declines: the result says that the routine ran,
    // not that it claimed the interrupt.
    ASSERT_TRUE(ohci_raise(hc, 0x02));
    EXPECT_EQ(log_.count("raised 00000002 -> ISR declined it"), 1u);
}

TEST_F(UsbIsr, InterruptNeedsTheMasterEnableAndAnEnabledPendingBit) {
    const struct {
        uint32_t enable;
        int calls;
    } rows[] = {
        {OHCI_INT_MIE | OHCI_INT_SF, 1},
        {OHCI_INT_SF, 0},                   // no master enable: the pass does nothing
        {OHCI_INT_MIE, 0},                  // start of frame pending but not enabled
        {OHCI_INT_MIE | OHCI_INT_RHSC, 0},  // enabled but not pending
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.enable);
        operational(0);
        hc->regs[OHCI_INT_ENABLE / 4] = row.enable;
        // Cleared so that the start-of-frame bit seen by the row is the one this pass sets itself.
        hc->regs[OHCI_INT_STATUS / 4] = 0;
        st = {};
        g_isr.calls = 0;
        EXPECT_TRUE(ohci_pass(st));
        EXPECT_EQ(g_isr.calls, row.calls);
    }
}

TEST_F(UsbIsr, NoTranslationIsLoggedAndRetried) {
    wr32(0x50000, 0x00999990);
    operational(OHCI_INT_SF);
    ohci_pass(st);
    ohci_pass(st);
    EXPECT_EQ(log_.count("ISR 0x00999990 has no translation"), 2u);
    // The routine address is read from the object at each delivery, so correcting the word is
    // enough for the next pass to succeed.
    wr32(0x50000, 0x00123450);
    ohci_pass(st);
    EXPECT_EQ(g_isr.calls, 1);
}

TEST_F(UsbIsr, RaisedIrqlHoldsTheInterruptBack) {
    operational(OHCI_INT_SF);
    std::mutex m;
    std::condition_variable cv;
    int stage = 0;
    std::thread guest([&] {
        // The IRQL is raised on a separate thread, which then waits at stage 1. This keeps the
        // level up while the test thread runs its passes.
        uint8_t old = xbox_KfRaiseIrql(IRQL_DISPATCH);
        {
            std::unique_lock<std::mutex> l(m);
            stage = 1;
            cv.notify_all();
            cv.wait(l, [&] { return stage == 2; });
        }
        xbox_KfLowerIrql(old);
    });
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return stage == 1; });
    }
    for (int i = 0; i < 700; i++) {
        ASSERT_TRUE(ohci_pass(st));
        // Start of frame is set again by each pass, so the interrupt keeps a reason to fire and
        // the raised IRQL is what holds it back.
        ack();
    }
    EXPECT_EQ(g_isr.calls, 0);
    EXPECT_EQ(log_.count("irq held off by guest IRQL (depth 1, status=0x04)"), 1u);
    EXPECT_EQ(log_.count("the interrupt keeps waiting"), 1u);
    {
        std::lock_guard<std::mutex> l(m);
        stage = 2;
        cv.notify_all();
    }
    // Joining first guarantees that the IRQL has been lowered before the next pass tries to
    // deliver.
    guest.join();
    ohci_pass(st);
    EXPECT_EQ(g_isr.calls, 1);
}

TEST_F(UsbIsr, ThreadSleepsFourMsPerPassAndEndsWhenIdle) {
    // Static so that the lambda can use it without a capture; the assignment below resets it if
    // the test is repeated.
    static std::atomic<int> sleeps;
    sleeps = 0;
    ohci_sleep_for_tests([](uint32_t ms) {
        EXPECT_EQ(ms, 4u);
        sleeps++;
    });
    std::thread t([] { ohci_thread(); });
    t.join();
    // Equal to the number of idle passes that end the thread, so the final pass has had its sleep
    // too.
    EXPECT_EQ(sleeps.load(), 1500);
}

}  // namespace
