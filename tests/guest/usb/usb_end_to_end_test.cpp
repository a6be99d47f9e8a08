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
#include "runtime/protection_shadow.h"
#include "runtime/translation_support.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_fixture.h"
#include "support/import_slots.h"
#include "guest/usb/pad_remove.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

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
        usb_test::use_the_library(true);
        imports_ = std::make_unique<BoundImports>(usb_test::usb_import_slots());
        vavodo_bind_program();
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
        xbox_OhciInit();  // once per process: each test's window gets the trap again below
        ohci_stop_for_tests();  // the test steps the passes itself
        for (uint32_t base : {OHCI_BASE0, OHCI_BASE1}) ASSERT_TRUE(xbox_protect_range(base, OHCI_PAGE, PLAT_PROT_NONE));
        // The ports this test's settings give (the start-up read them once).
        g_ohci_ndp = ohci_configured_port_count();
        ohci_reset_controllers(g_ohci_ndp);
        host_.window = host_.front = 0x1000;
        xbox_BindDefaults(0);
    }
    void TearDown() override {
        vavodo_test_overrides_clear();
        usb_test::use_the_library(false);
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
    // One pass of the USB thread, then the timer thread's DPCs and timers;
    // the tick clock moves on by `step_ms_`.
    void step() {
        const uint32_t esp = g_esp;
        ASSERT_TRUE(ohci_pass(st_));
        kernel_timer_tick();
        input_test::tick() += step_ms_;
        ASSERT_EQ(g_esp, esp) << "a step leaves the stack as it was";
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
    uint32_t step_ms_ = 0;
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

// The road of MK_USB_HLE=0 through the controller interface alone: the
// game's start-up entry brings the stack up over the emulated controller,
// the pad is enumerated and bound to the controller class, opened, read
// and rumbled, and its unplug is noticed. The image's records are planted:
// the class-driver table (hub, controller, memory unit), the gamepad's
// PadClass and device type, the resource needs and the memory unit's
// driver object and name.
const uint32_t kPadType = 0x00168634, kUnitType = 0x001686E0;
const uint32_t kHubDriver = 0x00300500, kPadDriver = 0x00300540, kUnitDriver = 0x00300580;
const uint32_t kPadTypes = 0x003005C0, kPadClass = 0x00300600, kInputDescriptor = 0x00300640;
const uint32_t kDefaultReport = 0x00300650, kOutputDescriptor = 0x00300670, kPolling = 0x00300680;
const uint32_t kPrealloc = 0x00300700, kState = 0x00300740, kOutput = 0x00300780, kWords = 0x00300800;
const uint32_t kPadRemoveAt = 0x0016F0A0;  // where the record names the controller's remove routine

class UsbConsoleRoad : public UsbEndToEnd {
protected:
    void SetUp() override {
        mk_setenv("MK_USB_HLE", "0");
        UsbEndToEnd::SetUp();
        step_ms_ = 4;  // the USB thread's pace
        // The game's thread waits while the USB thread and the timer thread
        // run: here they are stepped until the event is signalled.
        wait_ = std::make_unique<SlotFake>(usb_test::kKeWaitForSingleObject, 20);
        wait_->args(5).body([this](const FakeCall& c) {
            const uint32_t event = c.arg(0), timeout = c.arg(4);
            const uint64_t start = input_test::tick();
            for (int i = 0; i < 4000; i++) {
                if (rd32(event + 4) != 0) {
                    if (rd8(event) == 1) wr32(event + 4, 0);  // a synchronization event resets
                    g_eax = 0;
                    return;
                }
                if (timeout != 0 && input_test::tick() - start >= 50) {
                    g_eax = 0x102;
                    return;
                }
                step();
            }
            ADD_FAILURE() << "a wait without end";
            g_eax = 0x102;
        });
    }
    void TearDown() override {
        wait_.reset();
        vavodo_fill(0x00168614, 0, 16);
        usb::bind_pad_remove();
        UsbEndToEnd::TearDown();
        mk_setenv("MK_USB_HLE", nullptr);
        mk_env_reset_for_tests();
    }
    void plant_image() {
        vavodo_fill(kHardwareInfo, 0, 16);
        wr8(kHardwareInfo + 5, 0xB1);
        wr32(0x001700E0, kHardwareInfo);
        wr8(0x00168628, 0);
        // Class drivers: the hub (device class 9), the controller (interface
        // class 0x58) and the memory unit (interface class 8).
        const struct {
            uint32_t record;
            uint8_t kind, klass;
            uint32_t startup, add, remove, types;
        } drivers[] = {
            {kHubDriver, 0x81, 9, 0x001691EE, 0x0016F0B0, 0x0016DDC7, 0},
            {kPadDriver, 0x82, 0x58, 0x001688E0, 0x0016A988, kPadRemoveAt, kPadTypes},
            {kUnitDriver, 0x82, 8, 0x001687D8, 0x0016F0C0, 0x0016F0D0, 0},
        };
        for (uint32_t i = 0; i < 4; i++) wr32(0x00168614 + 4 * i, 0);
        for (uint32_t i = 0; i < 3; i++) {
            const auto& d = drivers[i];
            vavodo_fill(d.record, 0, 32);
            wr8(d.record + 0, d.kind);
            wr8(d.record + 1, d.klass);
            wr32(d.record + 4, d.startup);
            wr32(d.record + 8, d.add);
            wr32(d.record + 12, d.remove);
            wr32(d.record + 20, d.types);
            wr32(0x00168614 + 4 * i, d.record);
        }
        wr32(kPadTypes, kPadType);
        vavodo_fill(kPadType, 0, 12);
        vavodo_fill(kUnitType, 0, 12);
        // The gamepad class: key 1, four records, 18-byte input with a
        // default report, 4-byte output, polled every 4 frames with its OUT
        // endpoint every 8, the gamepad report hook.
        vavodo_fill(kPadClass, 0, 48);
        wr8(kPadClass + 0, 1);
        wr8(kPadClass + 1, 4);
        wr32(kPadClass + 4, kPadType);
        wr32(kPadClass + 8, kInputDescriptor);
        wr32(kPadClass + 12, kOutputDescriptor);
        wr32(kPadClass + 16, kPolling);
        wr32(kPadClass + 36, 0x0016A08D);
        wr8(kInputDescriptor, 18);
        wr32(kInputDescriptor + 1, kDefaultReport);
        for (uint32_t i = 0; i < 18; i++) wr8(kDefaultReport + i, static_cast<uint8_t>(0x60 + i));
        wr8(kOutputDescriptor, 4);
        const uint8_t polling[4] = {0x03, 4, 8, 0};
        vavodo_copy_in(kPolling, polling, 4);
        wr32(0x00168604, kPadClass);
        wr32(0x00168608, 0);
        // Resource needs of the controller and the memory-unit classes.
        const uint8_t needs[10] = {0, 0, 1, 3, 2, 2, 0, 2, 0, 0};
        vavodo_copy_in(0x001687AC, needs, 10);
        vavodo_copy_in(0x00168708, needs, 10);
        // The memory-unit driver object and its device name.
        vavodo_fill(0x00168718, 0, 68);
        vavodo_copy_in(0x0016FF58, "\\Device\\MU_0", 13);
        // The game's pre-allocation table: one gamepad.
        wr32(kPrealloc + 0, kPadType);
        wr32(kPrealloc + 4, 1);
    }
    uint32_t state(uint32_t handle, uint8_t* data) {
        const uint32_t result =
            GuestCall(0x001697D9).args({handle, kState}).pops(8).result(Result::Eax).run().eax;
        vavodo_copy_out(data, kState + 4, 18);
        return result;
    }
    uint32_t packet() const { return rd32(kState); }
    // What the host road gives for the same input, through the report hook's
    // rule: analog bytes of 31 or less read 0.
    std::vector<uint8_t> host_road() {
        xbox_pad_state s{};
        EXPECT_EQ(xbox_InputGetState(0, &s), 0u);
        std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(&s) + 4, reinterpret_cast<const uint8_t*>(&s) + 22);
        for (size_t i = 2; i < 10; i++)
            if (bytes[i] <= 31) bytes[i] = 0;
        return bytes;
    }

    std::unique_ptr<SlotFake> wait_;
};

// Sets an environment variable for one scope.
struct ScopedEnv {
    ScopedEnv(const char* name, const char* value) : name(name) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
    }
    ~ScopedEnv() {
        mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
    }
    const char* name;
};

TEST_F(UsbConsoleRoad, ThePadIsEnumeratedBoundOpenedReadRumbledAndUnplugged) {
    // Every run of the controller DPC measures the frame clock: an
    // untranslated-instruction report there would end the program.
    ScopedEnv trap("VAVODO_UNIMPL_TRAP", "1");
    plant_image();
    g_esp = 0x0119FFF0;
    GuestCall(0x0016989A).args({1, kPrealloc}).pops(8).result(Result::None).run();
    ASSERT_NE(rd32(0x8D6A68 + 0xE0), 0u) << "the stack is up";
    EXPECT_EQ(g_ohci_ndp, 4);

    // The pad arrives on root port 3, is enumerated and bound: the game's port 0.
    ASSERT_TRUE(steps_until([] { return (rd32(kPadType) & 1) != 0; }, 3000));
    EXPECT_NE(ohci_hc(0)->regs[OHCI_RH_PORT_STATUS / 4 + 2] & OHCI_PORT_CCS, 0u);
    EXPECT_EQ(usb_gamepad_address(), 1u);
    g_esp = 0x0119FFF0;
    EXPECT_EQ(GuestCall(0x0016989F).args({kPadType}).pops(4).result(Result::Eax).run().eax, 1u);
    const uint32_t entries = rd32(0x008D69C4);
    EXPECT_EQ(rd32(rd32(entries) + 20), 0u) << "the port bit the direct rule gives root port 3";
    EXPECT_EQ(rd8(entries + 4) & 0x0B, 0x09) << "in use and ready";
    EXPECT_EQ(rd8(entries + 12), 20);
    EXPECT_EQ(rd8(entries + 13), 6);

    // Opened on port 0: the first report fetched, polling started.
    g_esp = 0x0119FFF0;
    const uint32_t handle = GuestCall(0x00169599).args({kPadType, 0, 0, 0}).pops(16).result(Result::Eax).run().eax;
    ASSERT_NE(handle, 0u);
    EXPECT_NE(rd32(handle + 16), 0u) << "the OUT endpoint is open";

    // Report after report, the state follows the host controller.
    host_.pad_of[0] = 0;
    const host_pad_state inputs[] = {
        {HPAD_A | HPAD_Y | HPAD_START | HPAD_DPAD_LEFT, 200, 20, -1200, 3000, 32767, -32768, 0},
        {HPAD_B | HPAD_BACK, 31, 32, 5, -5, 0, 100, 0},
    };
    uint32_t last = 0;
    for (const host_pad_state& input : inputs) {
        host_.pads[0] = input;
        const std::vector<uint8_t> want = host_road();
        uint8_t data[18];
        std::vector<uint8_t> got;
        ASSERT_TRUE(steps_until([&] {
            g_esp = 0x0119FFF0;
            EXPECT_EQ(state(handle, data), 0u);
            got.assign(data, data + 18);
            return got == want;
        }, 200));
        EXPECT_GT(packet(), last) << "the packet number grows";
        last = packet();
    }

    // Rumble: the motor speeds reach the host road.
    vavodo_fill(kOutput, 0, 72);
    wr16(kOutput + 66, 0x1234);
    wr16(kOutput + 68, 0xABCD);
    g_esp = 0x0119FFF0;
    const uint32_t sent = GuestCall(0x00169845).args({handle, kOutput}).pops(8).result(Result::Eax).run().eax;
    EXPECT_TRUE(sent == 0 || sent == 997) << sent;
    ASSERT_TRUE(steps_until([] { return xbox_InputWantedVibration(0) == (0x1234u | 0xABCDu << 16); }, 200));
    ASSERT_TRUE(steps_until([] { return rd32(kOutput) != 997; }, 200));
    EXPECT_EQ(rd32(kOutput), 0u) << "the output record's status";

    // Unplugged on the emulation's side: the root hub scan, the detach and
    // the remove routine make the state entry answer "not connected".
    ohci_controller* hc = ohci_hc(0);
    __atomic_and_fetch(&hc->regs[OHCI_RH_PORT_STATUS / 4 + 2], ~uint32_t(OHCI_PORT_CCS), __ATOMIC_RELAXED);
    __atomic_or_fetch(&hc->regs[OHCI_RH_PORT_STATUS / 4 + 2], uint32_t(OHCI_PORT_CSC), __ATOMIC_RELAXED);
    __atomic_or_fetch(&hc->regs[OHCI_INT_STATUS / 4], uint32_t(OHCI_INT_RHSC), __ATOMIC_RELAXED);
    const uint32_t before = last;
    uint8_t data[18];
    ASSERT_TRUE(steps_until([&] {
        g_esp = 0x0119FFF0;
        return state(handle, data) == 1167;
    }, 400));
    EXPECT_GE(packet(), before);
    EXPECT_EQ(packet(), rd32(handle + 8)) << "the last packet number is still copied";
    EXPECT_EQ(std::vector<uint8_t>(data, data + 18), host_road()) << "and the last report";
    ASSERT_TRUE(steps_until([] { return (rd32(kPadType) & 1) == 0; }, 400)) << "the close chain lets the node go";
    g_esp = 0x0119FFF0;
    EXPECT_EQ(GuestCall(0x001698C1).args({kPadType, kWords, kWords + 4}).pops(12).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(rd32(kWords), 0u) << "no insertion";
    EXPECT_EQ(rd32(kWords + 4), 1u) << "port 0 removed";
    const uint8_t free_before = rd8(kPadClass + 1);
    g_esp = 0x0119FFF0;
    GuestCall(0x001695EF).args({handle}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd8(kPadClass + 1), free_before + 1) << "the record goes back to its class";
    // The emulated sample counter runs far faster than 48 kHz: the clock only
    // ever retakes its reference and the frame length stays as brought up.
    EXPECT_EQ(hc->regs[OHCI_FM_INTERVAL / 4] & 0x3FFF, 11992u);
}

}  // namespace

