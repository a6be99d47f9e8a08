// The pad's console road end to end: a driver played by the test programs
// the controller's registers and writes its descriptors into guest memory,
// its interrupt routine acknowledges through the registers, and the USB
// thread's passes (stepped by hand) connect, enumerate and read the
// emulated gamepad. What the game's stack reads equals what the host road
// gives for the same input, and its rumble report reaches the player.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "input/bindings.h"
#include "input/controllers.h"
#include "input/pad_state.h"
#include "input/usb_thread.h"
#include "input/usb_trace.h"
#include "input_test_support.h"
#include "kernel/guest_threads.h"
#include "kernel/irql.h"
#include "kernel/timer_thread.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "support/guest_fixture.h"
#include "support/guest_layout.h"


namespace VAVODO_TEST_FILE {
using namespace input_test;

constexpr uint32_t VA = 0x80000000u;  // guest physical addresses lie in the contiguous window
constexpr uint32_t HCCA = 0x1000, CTRL_ED = 0x1100, IN_ED = 0x1110, OUT_ED = 0x1120;
constexpr uint32_t TDS = 0x1800, SETUP_BUF = 0x3000, DATA = 0x3100;
constexpr uint32_t DIR_SETUP = 0, DIR_OUT = 1u << 19, DIR_IN = 2u << 19;
constexpr uint32_t ISR_ROUTINE = 0x00123450, INTERRUPT_OBJECT = 0x50000;

// What the driver's interrupt routine saw.
struct driver_state {
    int interrupts = 0;
    bool connected = false;
    std::vector<uint32_t> done;  // completed TDs, in done-queue order
};
driver_state g_driver;

// The driver's interrupt routine: reads the status, takes the done queue and
// the port change, acknowledges what it handled.
void driver_isr() {
    ohci_controller* hc = ohci_hc(0);
    g_driver.interrupts++;
    uint32_t status = static_cast<uint32_t>(ohci_read(hc, OHCI_INT_STATUS, 4));
    uint32_t handled = 0;
    if (status & OHCI_INT_WDH) {
        for (uint32_t td = rd32(VA + HCCA + 0x84) & ~0xFu; td; td = rd32(VA + td + 8) & ~0xFu)
            g_driver.done.push_back(td);
        handled |= OHCI_INT_WDH;
    }
    if (status & OHCI_INT_RHSC) {
        uint32_t port = static_cast<uint32_t>(ohci_read(hc, OHCI_RH_PORT_STATUS, 4));
        if (port & OHCI_PORT_CCS) g_driver.connected = true;
        ohci_write(hc, OHCI_RH_PORT_STATUS, port & OHCI_PORT_CHANGE_BITS, 4);
        handled |= OHCI_INT_RHSC;
    }
    ohci_write(hc, OHCI_INT_STATUS, handled, 4);
    g_eax = handled ? 1 : 0;
    g_esp += 4;
}

class ConsoleRoad : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        ohci_reset_for_tests();
        otr_reset_for_tests();
        usb_thread_reset_for_tests();
        usb_gamepad_reset_for_tests();
        controllers_reset_for_tests();
        irql_reset_for_tests();
        guest_threads_reset_for_tests();
        ohci_reset_controllers(2);
        hc = ohci_hc(0);
        host_.window = host_.front = 0x1000;
        xbox_BindDefaults(0);
        g_driver = {};
        wr32(INTERRUPT_OBJECT, ISR_ROUTINE);
        wr32(INTERRUPT_OBJECT + 4, 0);
        g_connected_isr[VECTOR_USB].store(INTERRUPT_OBJECT);
    }
    void TearDown() override {
        g_connected_isr[VECTOR_USB].store(0);
        irql_reset_for_tests();
        usb_thread_reset_for_tests();
        ohci_reset_for_tests();
        controllers_reset_for_tests();
        InputTest::TearDown();
    }

    static void ed(uint32_t at, uint32_t endpoint, uint32_t head, uint32_t tail) {
        wr32(VA + at, endpoint << 7 | 64u << 16);
        wr32(VA + at + 4, tail);
        wr32(VA + at + 8, head);
        wr32(VA + at + 12, 0);
    }
    static void td(uint32_t at, uint32_t info, uint32_t cbp, uint32_t next, uint32_t length) {
        wr32(VA + at, info | 0xF0000000u);
        wr32(VA + at + 4, length ? cbp : 0);
        wr32(VA + at + 8, next);
        wr32(VA + at + 12, length ? cbp + length - 1 : 0);
    }

    // The driver starts the controller as a USB stack does.
    void start_controller() {
        ohci_write(hc, OHCI_COMMAND_STATUS, 1, 4);  // HostControllerReset
        ohci_write(hc, OHCI_HCCA, HCCA, 4);
        ohci_write(hc, OHCI_CONTROL_HEAD_ED, CTRL_ED, 4);
        ed(CTRL_ED, 0, 0, 0);
        ohci_write(hc, OHCI_INT_ENABLE, OHCI_INT_MIE | OHCI_INT_WDH | OHCI_INT_RHSC, 4);
        ohci_write(hc, OHCI_CONTROL, 0x80 | 0x10 | 0x04, 4);  // operational, control and periodic lists
    }

    // Passes until the driver has seen `n` more finished TDs (at most 20).
    bool passes_until_done(size_t n) {
        size_t want = g_driver.done.size() + n;
        for (int i = 0; i < 20 && g_driver.done.size() < want; i++)
            if (!ohci_pass(st)) return false;
        return g_driver.done.size() == want;
    }

    // One control transfer: SETUP, an optional IN data stage, the status stage.
    std::vector<uint8_t> control(uint8_t type, uint8_t request, uint16_t value, uint16_t length) {
        usb_setup_packet s{type, request, value, 0, length};
        vavodo_copy_in(VA + SETUP_BUF, &s, 8);
        uint32_t t0 = TDS, t1 = TDS + 0x10, t2 = TDS + 0x20, tail = TDS + 0x30;
        td(t0, DIR_SETUP, SETUP_BUF, length ? t1 : t2, 8);
        if (length) td(t1, DIR_IN, DATA, t2, length);
        td(t2, length ? DIR_OUT : DIR_IN, 0, tail, 0);
        ed(CTRL_ED, 0, t0, tail);
        ohci_write(hc, OHCI_COMMAND_STATUS, 0x2, 4);  // ControlListFilled
        EXPECT_TRUE(passes_until_done(length ? 3 : 2)) << std::hex << static_cast<int>(request);
        EXPECT_EQ(rd32(VA + t0) >> 28, 0u);
        EXPECT_EQ(rd32(VA + t2) >> 28, 0u);
        std::vector<uint8_t> data;
        if (length) {
            uint32_t cbp = rd32(VA + t1 + 4);
            uint32_t got = cbp ? cbp - DATA : length;
            data.resize(got);
            vavodo_copy_out(data.data(), VA + DATA, got);
        }
        return data;
    }

    vavodo_test::GuestLayout layout_;
    vavodo_test::DispatchTable table_{{ISR_ROUTINE, 0, driver_isr}};
    vavodo_test::GuestThread thread_;
    ohci_controller* hc = nullptr;
    ohci_thread_state st{};
};

TEST_F(ConsoleRoad, EnumerateReadAndRumble) {
    start_controller();
    // The pad arrives on the eleventh operational pass; the routine sees it.
    for (int i = 0; i < 11 && !g_driver.connected; i++) ASSERT_TRUE(ohci_pass(st));
    ASSERT_TRUE(g_driver.connected);
    ohci_write(hc, OHCI_RH_PORT_STATUS, OHCI_PORT_PRS, 4);  // port reset
    EXPECT_TRUE(ohci_read(hc, OHCI_RH_PORT_STATUS, 4) & OHCI_PORT_PES);

    // Enumeration through control requests.
    std::vector<uint8_t> device = control(0x80, 6, 0x0100, 64);
    ASSERT_EQ(device.size(), 18u);
    EXPECT_EQ(device[0], 18);
    EXPECT_EQ(device[1], 1);  // device descriptor
    control(0x00, 5, 1, 0);   // SET_ADDRESS 1
    EXPECT_EQ(usb_gamepad_address(), 1u);
    std::vector<uint8_t> config = control(0x80, 6, 0x0200, 255);
    ASSERT_GE(config.size(), 9u);
    EXPECT_EQ(config[1], 2);  // configuration descriptor
    EXPECT_EQ(config.size(), static_cast<size_t>(config[2] | config[3] << 8));
    control(0x00, 9, 1, 0);   // SET_CONFIGURATION 1
    std::vector<uint8_t> xid = control(0xC1, 6, 0x4200, 16);
    EXPECT_EQ(xid.size(), 16u);

    // Interrupt transfers carry the input report.
    host_.pad_of[0] = 0;
    host_.pads[0] = {HPAD_A | HPAD_Y | HPAD_START | HPAD_DPAD_LEFT, 200, 40, -1200, 3000, 32767, -32768, 9};
    xbox_pad_state host_road{};
    ASSERT_EQ(xbox_InputGetState(0, &host_road), 0u);
    wr32(VA + HCCA, IN_ED);  // interrupt table slot 0
    td(TDS + 0x40, DIR_IN, DATA, TDS + 0x50, 32);
    ed(IN_ED, 1, TDS + 0x40, TDS + 0x50);
    ASSERT_TRUE(passes_until_done(1));
    EXPECT_EQ(g_driver.done.back(), TDS + 0x40u);
    uint8_t report[20];
    vavodo_copy_out(report, VA + DATA, 20);
    EXPECT_EQ(report[0], 0);
    EXPECT_EQ(report[1], 20);
    EXPECT_EQ(0, memcmp(report + 2, reinterpret_cast<const uint8_t*>(&host_road) + 4, 18));
    EXPECT_EQ(rd32(VA + TDS + 0x44), DATA + 20);

    // The rumble report on the interrupt-OUT pipe.
    const uint8_t rumble[6] = {0x00, 0x06, 0x00, 0x80, 0x00, 0x40};
    vavodo_copy_in(VA + DATA + 0x40, rumble, 6);
    wr32(VA + HCCA, OUT_ED);
    td(TDS + 0x60, DIR_OUT, DATA + 0x40, TDS + 0x70, 6);
    ed(OUT_ED, 2, TDS + 0x60, TDS + 0x70);
    ASSERT_TRUE(passes_until_done(1));
    EXPECT_EQ(xbox_InputWantedVibration(0), 0x40008000u);
    EXPECT_GT(g_driver.interrupts, 0);
    EXPECT_EQ(log_.count("STALL"), 0u);
}

}  // namespace
