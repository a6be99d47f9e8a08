// The stack end to end over the emulated controller: the register page
// trapped, the USB thread's passes stepped by hand, the kernel's own
// services bound to the import slots, DPCs and timers delivered by stepping
// the timer thread. The pad arrives through the interrupt routine, the DPC
// and the root hub scan; the requests the enumerator will build go through
// the request entry; every completion comes through the done queue.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../input/input_test_support.h"
#include "input/bindings.h"
#include "input/controllers.h"
#include "input/ohci_controller.h"
#include "input/pad_state.h"
#include "input/usb_gamepad.h"
#include "input/usb_thread.h"
#include "input/usb_trace.h"
#include "kernel/guest_threads.h"
#include "kernel/irql.h"
#include "kernel/timer_thread.h"
#include "runtime/abi_table.h"
#include "runtime/checked_calls.h"
#include "runtime/diagnostics.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/program/program_table.h"
#include "runtime/translation_support.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_fixture.h"
#include "support/import_slots.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace {

const uint32_t kHardwareInfo = 0x00960000;
const uint32_t kDriver = 0x00300500, kNeeds = 0x00300540;
// Fake routines at code addresses where no routine lies (inside the code range).
const uint32_t kDriverStart = 0x0016F010;
const uint32_t kCompletion = 0x0016F020, kResetDone = 0x0016F030;
const uint32_t kRequests = 0x00310000, kBuffer = 0x00318000, kBitmap = 0x00319000;

class UsbEndToEnd : public input_test::InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        mk_setenv("VAVODO_USB", "1");
        mk_env_reset_for_tests();
        imports_ = std::make_unique<BoundImports>(usb_test::usb_import_slots());
        vavodo_set_table(vavodo_program_table(), vavodo_program_table_count());
        vavodo_abi_bind(vavodo_program_abi(), vavodo_program_abi_count());
        g_vavodo_checked = 1;
        vavodo_test_overrides_clear();
        ohci_reset_for_tests();
        otr_reset_for_tests();
        usb_thread_reset_for_tests();
        usb_gamepad_reset_for_tests();
        controllers_reset_for_tests();
        irql_reset_for_tests();
        guest_threads_reset_for_tests();
        timer_thread_reset_for_tests();
        kernel_timer_autostart_for_tests(false);
        ohci_sleep_for_tests([](uint32_t) {});
        mk_diagnostics_install();
        xbox_OhciInit();  // traps the register pages once per process: one such test per program
        ohci_stop_for_tests();  // the test steps the passes itself
        host_.window = host_.front = 0x1000;
        xbox_BindDefaults(0);
    }
    void TearDown() override {
        vavodo_test_overrides_clear();
        g_connected_isr[VECTOR_USB].store(0);
        timer_thread_reset_for_tests();
        irql_reset_for_tests();
        usb_thread_reset_for_tests();
        ohci_reset_for_tests();
        controllers_reset_for_tests();
        imports_.reset();
        mk_setenv("VAVODO_USB", nullptr);
        mk_env_reset_for_tests();
        InputTest::TearDown();
    }
    // One pass of the USB thread, then the timer thread's DPCs and timers.
    void step() {
        ASSERT_TRUE(ohci_pass(st_));
        kernel_timer_tick();
    }
    template <typename Done>
    bool steps_until(Done done, int most = 40) {
        for (int i = 0; i < most && !done(); i++) {
            step();
            if (testing::Test::HasFatalFailure()) return false;
        }
        return done();
    }
    uint32_t request(uint32_t index, uint8_t length, uint8_t function) {
        const uint32_t q = kRequests + 64 * index;
        vavodo_fill(q, 0, 64);
        wr8(q, length);
        wr8(q + 1, function);
        wr32(q + 8, kCompletion);
        wr32(q + 12, index);
        return q;
    }
    uint32_t submit(uint32_t q) {
        g_esp = 0x0119FFF0;
        return GuestCall(0x0016D6C5).args({record_, q}).pops(8).result(Result::Eax).run().eax;
    }
    uint32_t open(uint32_t index, uint8_t address, uint8_t endpoint, uint8_t type, uint16_t packet) {
        const uint32_t q = request(index, 32, 2);
        wr8(q + 20, address);
        wr8(q + 21, endpoint);
        wr8(q + 22, type);
        wr8(q + 23, 4);
        wr32(q + 24, kBitmap);
        wr16(q + 28, packet);
        EXPECT_EQ(submit(q), 0u);
        return rd32(q + 16);
    }
    // A control transfer on `endpoint`; its completion status.
    uint32_t control(uint32_t index, uint32_t endpoint, usb_setup_packet setup, uint32_t buffer) {
        const uint32_t q = request(index, 48, 0x40);
        wr32(q + 16, endpoint);
        wr32(q + 20, setup.length);
        wr32(q + 24, setup.length ? buffer : 0);
        wr8(q + 28, setup.length ? 2 : 0);
        vavodo_copy_in(q + 40, &setup, 8);
        const size_t before = completed_.size();
        EXPECT_EQ(submit(q), 0x40000000u);
        EXPECT_TRUE(steps_until([&] { return completed_.size() > before; }));
        return rd32(q + 4);
    }
    std::unique_ptr<BoundImports> imports_;
    ohci_thread_state st_{};
    uint32_t record_ = 0;
    std::vector<uint32_t> completed_;
};

TEST_F(UsbEndToEnd, PadArrivesEnumeratesAndReports) {
    // The hardware information (I/O hub revision 0xB1), the one class
    // driver, whose start-up only merges its needs.
    vavodo_fill(kHardwareInfo, 0, 16);
    wr8(kHardwareInfo + 5, 0xB1);
    wr32(0x001700E0, kHardwareInfo);
    for (uint32_t a = 0x168614; a < 0x168624; a += 4) wr32(a, 0);
    wr32(0x168614, kDriver);
    wr32(kDriver + 4, kDriverStart);
    wr8(0x168628, 0);
    const uint8_t needs[10] = {0, 1, 1, 3, 2, 2, 0, 2, 0, 0};
    for (uint32_t i = 0; i < 10; i++) wr8(kNeeds + i, needs[i]);
    FakeFn driver_start(kDriverStart, 4);
    driver_start.args(1).body([](const FakeCall& c) {
        g_ecx = c.arg(0);
        vavodo_call_args(sub_00168C33, kDriverStart + 1, {kNeeds});
    });
    std::vector<uint32_t> attached;
    FakeFn attach(0x0016BF57, 8), detach(0x0016C287, 8);
    attach.args(2).body([&](const FakeCall& c) { attached.push_back(c.arg(1)); });
    FakeFn enumerator_dpc(0x0016CA86, 16);
    FakeFn completion(kCompletion, 8);
    completion.args(2).body([&](const FakeCall& c) { completed_.push_back(c.arg(1)); });

    g_esp = 0x0119FFF0;
    GuestCall(0x00168AE9).args({0, 0}).pops(8).result(Result::None).run();
    const uint32_t host = rd32(rd32(0x8D6A68 + 0xE0) + 12);  // the root node's UsbHostRecord
    ASSERT_NE(host, 0u);
    record_ = host + 24;
    EXPECT_EQ(rd32(record_), 0xFED00000u);
    EXPECT_EQ(ohci_hc(0)->regs[OHCI_CONTROL / 4], 0xBEu) << "operational through the trapped page";
    EXPECT_EQ(g_connected_isr[VECTOR_USB].load(), 0x8D9100u);

    // The pad arrives on root port 1.
    ASSERT_TRUE(steps_until([&] { return !attached.empty(); }));
    EXPECT_EQ(attached, (std::vector<uint32_t>{1}));
    EXPECT_EQ(detach.calls.size(), 0u);

    // A port reset reports a full-speed device.
    FakeFn reset_done(kResetDone, 8);
    reset_done.args(2);
    g_esp = 0x0119FFF0;
    GuestCall(0x0016E54F).args({record_, 1, kResetDone, 0x77}).pops(16).result(Result::Eax).run();
    ASSERT_TRUE(steps_until([&] { return !reset_done.calls.empty(); }));
    EXPECT_EQ(reset_done.calls[0].args, (std::vector<uint32_t>{0, 0x77}));

    // The enumerator's requests through the request entry alone.
    const uint32_t ep0 = open(0, 0, 0, 0, 8);
    ASSERT_NE(ep0, 0u);
    EXPECT_EQ(control(1, ep0, {0x80, 6, 0x0100, 0, 18}, kBuffer), 0u);
    uint8_t device[18];
    vavodo_copy_out(device, kBuffer, 18);
    uint8_t expected[18];
    ASSERT_EQ(usb_gamepad_control({0x80, 6, 0x0100, 0, 18}, expected, 18), 18);
    EXPECT_EQ(0, memcmp(device, expected, 18));
    EXPECT_EQ(rd32(kRequests + 64 + 20), 18u) << "bytes moved";
    EXPECT_EQ(control(2, ep0, {0x00, 5, 1, 0, 0}, 0), 0u);
    EXPECT_EQ(usb_gamepad_address(), 1u);
    const uint32_t ep0_1 = open(3, 1, 0, 0, 8);
    EXPECT_EQ(control(4, ep0_1, {0x00, 9, 1, 0, 0}, 0), 0u);
    const uint32_t in = open(5, 1, 0x81, 3, 32);
    ASSERT_NE(in, 0u);

    host_.pad_of[0] = 0;
    host_.pads[0] = {HPAD_A | HPAD_Y | HPAD_START | HPAD_DPAD_LEFT, 200, 40, -1200, 3000, 32767, -32768, 9};
    xbox_pad_state host_road{};
    ASSERT_EQ(xbox_InputGetState(0, &host_road), 0u);
    const uint32_t q = request(6, 40, 0x41);
    wr32(q + 16, in);
    wr32(q + 20, 20);
    wr32(q + 24, kBuffer + 0x100);
    wr8(q + 28, 2);
    wr8(q + 29, 1);
    const size_t before = completed_.size();
    EXPECT_EQ(submit(q), 0x40000000u);
    ASSERT_TRUE(steps_until([&] { return completed_.size() > before; }));
    EXPECT_EQ(rd32(q + 4), 0u);
    EXPECT_EQ(rd32(q + 20), 20u);
    uint8_t report[20];
    vavodo_copy_out(report, kBuffer + 0x100, 20);
    EXPECT_EQ(report[0], 0);
    EXPECT_EQ(report[1], 20);
    EXPECT_EQ(0, memcmp(report + 2, reinterpret_cast<const uint8_t*>(&host_road) + 4, 18));
    EXPECT_GT(rd32(0x8D6C14), 0u) << "interrupts taken";
}

}  // namespace
