// The runtime's replacements of the USB library's entry points: player 1's
// pad read directly from the input layer behind one fixed handle, the open
// count, packet numbers, capabilities and rumble, the co-op virtual pads'
// rumble in both modes, and MK_USB_HLE=0 running the library's bodies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/controllers.h"
#include "input/usb_gamepad.h"
#include "runtime/clock.h"
#include "runtime/contiguous_memory.h"
#include "runtime/controller_overrides.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls the replaced USB library entry points by guest address and checks their return values, the
// guest records they write and the log lines. A test sets s_pad, the pad_state stub hands it to
// the runtime in place of the input layer, and read brings it back through the guest record at
// state_. With MK_USB_HLE=0 the calls are expected to reach library_body instead, which records
// their addresses in s_bodies. Settings, hooks and the open count are global, so SetUp and
// TearDown both run the resets.
const uint32_t kType = 0x00168634, kHandle = 0x00F0CA00;
// Cleared before and after each test, so a variable that a new test sets must be added here or it
// would carry over into the next one.
const char* const kSettings[] = {"MK_USB_HLE", "MK_PAD_STRICTOPEN", "MK_RUMBLE_LOG", "MK_COOP_NOP2RUMBLE",
                                 "MK_TITLELOG"};

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

xbox_pad_state s_pad;
// Returned after the state has been filled in, so a failing answer still comes with a full record
// that the caller must ignore.
uint32_t s_pad_answer;
uint32_t pad_state(uint32_t port, xbox_pad_state* state) {
    EXPECT_EQ(port, 0u);
    *state = s_pad;
    state->packet = 0x5555;  // the input layer's own count is not the game's
    return s_pad_answer;
}

// The library's bodies: record the entry and pop as the body would.
std::vector<uint32_t> s_bodies;
void library_body(uint32_t address) {
    s_bodies.push_back(address);
    // Four bytes for each argument of the entry: 12 for the three of 0x001698C1, 16 for the four
    // of 0x00169599, and 8 for the two-argument entries that fall through to the end.
    const uint32_t pops = address == 0x0016989A ? 8 : address == 0x0016989F ? 4 : address == 0x001698C1 ? 12
                        : address == 0x00169599 ? 16 : address == 0x001695EF ? 4 : 8;
    g_eax = 0x4242;
    // The callee removes the return address as well as its arguments, hence the extra 4.
    g_esp += 4 + pops;
}

class ControllerOverrides : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        settings_clear();
        controller_overrides_reset_for_tests();
        controllers_reset_for_tests();
        // Installed after both resets, so nothing they clear can take the stub away again.
        g_pad_state_for_tests = pad_state;
        s_pad = {};
        s_pad_answer = 0;
        s_bodies.clear();
    }
    void TearDown() override {
        controller_overrides_reset_for_tests();
        controllers_reset_for_tests();
        settings_clear();
        g_usb_report_ms = 0;
        GuestCodeTest::TearDown();
    }
    static void settings_clear() {
        for (const char* name : kSettings) mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
    }
    static void setting(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
    }
    static uint32_t open(uint32_t type, uint32_t port) {
        return GuestCall(0x00169599).args({type, port, 0, 0}).pops(16).result(Result::Eax).run().eax;
    }
    static void close(uint32_t handle) { GuestCall(0x001695EF).args({handle}).pops(4).result(Result::None).run(); }
    // The record is allocated on the first read and reused for the rest of the test, so a test can
    // compare the packet number at state_ from one read to the next.
    uint32_t read(uint32_t handle = kHandle) {
        state_ = state_ ? state_ : heap(24);
        return GuestCall(0x001697D9).args({handle, state_}).pops(8).result(Result::Eax).run().eax;
    }
    static uint32_t rumble(uint32_t handle, uint32_t feedback) {
        return GuestCall(0x00169845).args({handle, feedback}).pops(8).result(Result::Eax).run().eax;
    }
    // The status word starts as 0xFFFFFFFF, so a test can tell a call that wrote 0 there from one
    // that left the record alone. The motor speeds lie at offsets 66 and 68.
    uint32_t feedback(uint16_t left, uint16_t right) {
        const uint32_t f = heap(72);
        wr32(f, 0xFFFFFFFF);
        wr16(f + 66, left);
        wr16(f + 68, right);
        return f;
    }
    uint32_t state_ = 0;
};

TEST_F(ControllerOverrides, OpensCountedAndReadsAnswerAfterTheLastClose) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(open(kType, 0), kHandle);
    EXPECT_EQ(open(kType, 0), kHandle);
    close(kHandle);
    EXPECT_EQ(mk_pad_open, 1);
    EXPECT_EQ(read(), 0u);
    close(kHandle);
    // One close more than there were opens: the count must stay at 0 and not turn negative.
    close(kHandle);
    EXPECT_EQ(mk_pad_open, 0);
    // All five reads succeed with no open left, yet the log check below finds the line about it
    // three times only.
    for (int i = 0; i < 5; i++) EXPECT_EQ(read(), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "  [INPUT] controllers read directly (no USB imitation)\n"), 1u);
    EXPECT_EQ(count_of(log, "  [INPUT] the game opens pad 0 (from 012345, screen 0): 2 open\n"), 1u);
    EXPECT_EQ(count_of(log, "  [INPUT] pad 0 read with no open left (closed under the game's own record): answered\n"),
              3u);
    setting("MK_PAD_STRICTOPEN", "1");
    EXPECT_EQ(read(), 1167u);
}

TEST_F(ControllerOverrides, OnlyTheGamepadOnPortZeroIsThere) {
    EXPECT_EQ(open(kType, 1), 0u);
    EXPECT_EQ(open(kType + 4, 0), 0u);
    EXPECT_EQ(mk_pad_open, 0);
    EXPECT_EQ(GuestCall(0x0016989F).args({kType}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(GuestCall(0x0016989F).args({kType + 4}).pops(4).result(Result::Eax).run().eax, 0u);
    const uint32_t out = heap(8);
    wr32(out, 0xAAAAAAAA);
    wr32(out + 4, 0xBBBBBBBB);
    EXPECT_EQ(GuestCall(0x001698C1).args({kType, out, out + 4}).pops(12).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(out), 0u);
    EXPECT_EQ(rd32(out + 4), 0u);
    EXPECT_EQ(read(kHandle + 1), 1167u);
    const uint32_t before = xbox_ContiguousAllocatedBytes();
    GuestCall(0x0016989A).args({1, 0}).pops(8).result(Result::None).run();
    EXPECT_GE(xbox_ContiguousAllocatedBytes(), before + 8192);
}

TEST_F(ControllerOverrides, ThePacketNumberCountsChangesOnly) {
    open(kType, 0);
    struct Case {
        const char* what;
        void (*change)(xbox_pad_state&);
    } cases[] = {
        {"button", [](xbox_pad_state& p) { p.buttons ^= 0x0010; }},
        {"trigger", [](xbox_pad_state& p) { p.analog[6] += 1; }},
        {"analog button", [](xbox_pad_state& p) { p.analog[0] = 200; }},
        {"left stick", [](xbox_pad_state& p) { p.ly -= 1; }},
        {"right stick", [](xbox_pad_state& p) { p.rx = -32768; }},
    };
    read();
    uint32_t packet = rd32(state_);
    // The changes pile up in s_pad, so each case differs from the pad before it in one field. The
    // stub's own packet number stays the same throughout, so a step of 1 must come from the
    // contents.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        read();
        EXPECT_EQ(rd32(state_), packet) << "unchanged pad";
        c.change(s_pad);
        read();
        EXPECT_EQ(rd32(state_), packet + 1);
        packet++;
    }
    s_pad = {};
    s_pad.buttons = 0x1234;
    for (int i = 0; i < 8; i++) s_pad.analog[i] = static_cast<uint8_t>(0x10 + i);
    s_pad.lx = -2;
    s_pad.ly = 300;
    s_pad.rx = -32768;
    s_pad.ry = 32767;
    const uint64_t report = g_usb_report_ms;
    EXPECT_EQ(read(), 0u);
    EXPECT_EQ(rd16(state_ + 4), 0x1234u);
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rd8(state_ + 6 + i), 0x10u + i);
    EXPECT_EQ(rd16(state_ + 14), 0xFFFEu);
    EXPECT_EQ(rd16(state_ + 16), 300u);
    EXPECT_EQ(rd16(state_ + 18), 0x8000u);
    EXPECT_EQ(rd16(state_ + 20), 0x7FFFu);
    EXPECT_EQ(g_usb_report_ms & 1, 1u);
    EXPECT_NE(g_usb_report_ms, report == 0 ? 0u : 0xFFFFFFFFu);
    EXPECT_EQ(mk_in_hle, 0u);
    // The stub still fills the record with buttons 0x1234 and returns 1167, so the zeros below
    // show that the record is dropped on a failing answer.
    s_pad_answer = 1167;  // no state: all zero
    read();
    EXPECT_EQ(rd16(state_ + 4), 0u);
    EXPECT_EQ(rd8(state_ + 6), 0u);
}

TEST_F(ControllerOverrides, CapabilitiesRecord) {
    const uint32_t caps = heap(32);
    // A background of 0x77 shows where the writing stops: 26 bytes are filled and byte 26 keeps
    // its 0x77.
    for (uint32_t i = 0; i < 32; i++) wr8(caps + i, 0x77);
    EXPECT_EQ(GuestCall(0x001695FB).args({kHandle, caps}).pops(8).result(Result::Eax).run().eax, 0u);
    const uint8_t want[26] = {1,    0,    0,    0,    0xFF, 0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (uint32_t i = 0; i < 26; i++) EXPECT_EQ(rd8(caps + i), want[i]) << "byte " << i;
    EXPECT_EQ(rd8(caps + 26), 0x77u);
    EXPECT_EQ(GuestCall(0x001695FB).args({kHandle + 1, caps}).pops(8).result(Result::Eax).run().eax, 1167u);
}

TEST_F(ControllerOverrides, RumbleIsQueuedForItsPlayer) {
    uint32_t f = feedback(1000, 2000);
    EXPECT_EQ(rumble(kHandle, f), 997u);
    EXPECT_EQ(rd32(f), 0u);
    // Left motor in the low half and right in the high half: 1000 + 2000 * 65536 = 131073000.
    EXPECT_EQ(xbox_InputWantedVibration(0), 1000u | (2000u << 16));
    f = feedback(0, 0);
    EXPECT_EQ(rumble(kHandle, f), 997u) << "stopping the motors is queued too";
    EXPECT_EQ(xbox_InputWantedVibration(0), 0u);
    EXPECT_EQ(rumble(kHandle + 1, feedback(5, 5)), 1167u);
    EXPECT_EQ(xbox_InputWantedVibration(0), 0u);
}

TEST_F(ControllerOverrides, CoopPadsRumbleInBothModes) {
    for (const char* mode : {static_cast<const char*>(nullptr), "0"}) {
        SCOPED_TRACE(mode ? "MK_USB_HLE=0" : "direct reading");
        // Both modes run in one test, so the second pass must not find the vibration that the
        // first one left.
        controller_overrides_reset_for_tests();
        controllers_reset_for_tests();
        // Installed in both modes, so the empty s_bodies below proves that a virtual pad's rumble
        // stays away from the library even with MK_USB_HLE=0.
        g_usb_body_for_tests = library_body;
        setting("MK_USB_HLE", mode);
        const uint32_t f = feedback(300, 400);
        EXPECT_EQ(rumble(0xFEED0002, f), 0u);
        EXPECT_EQ(rd32(f), 0u);
        EXPECT_EQ(xbox_InputWantedVibration(2), 300u | (400u << 16));
        EXPECT_EQ(rumble(0xFEED0003, 0), 0u) << "no feedback record";
        EXPECT_TRUE(s_bodies.empty());
        // With this setting the call still answers 0, but neither the wanted vibration nor the
        // record's status word changes.
        setting("MK_COOP_NOP2RUMBLE", "1");
        const uint32_t g = feedback(9, 9);
        EXPECT_EQ(rumble(0xFEED0001, g), 0u);
        EXPECT_EQ(xbox_InputWantedVibration(1), 0u);
        EXPECT_EQ(rd32(g), 0xFFFFFFFFu);
        setting("MK_COOP_NOP2RUMBLE", nullptr);
    }
}

TEST_F(ControllerOverrides, ThroughTheUsbStackEachEntryRunsItsBody) {
    setting("MK_USB_HLE", "0");
    g_usb_body_for_tests = library_body;
    testing::internal::CaptureStderr();
    GuestCall(0x0016989A).args({1, 0}).pops(8).result(Result::None).run();
    EXPECT_EQ(GuestCall(0x0016989F).args({kType}).pops(4).result(Result::Eax).run().eax, 0x4242u);
    EXPECT_EQ(GuestCall(0x001698C1).args({kType, 0, 0}).pops(12).result(Result::Eax).run().eax, 0x4242u);
    EXPECT_EQ(open(kType, 0), 0x4242u);
    close(kHandle);
    EXPECT_EQ(GuestCall(0x001695FB).args({kHandle, 0}).pops(8).result(Result::Eax).run().eax, 0x4242u);
    EXPECT_EQ(rumble(kHandle, feedback(1, 1)), 0x4242u);
    EXPECT_EQ(read(), 0x4242u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s_bodies, (std::vector<uint32_t>{0x0016989A, 0x0016989F, 0x001698C1, 0x00169599, 0x001695EF,
                                                0x001695FB, 0x00169845, 0x001697D9}));
    EXPECT_EQ(count_of(log, "  [INPUT] controllers through the console's USB stack (MK_USB_HLE=0)\n"), 1u);
    EXPECT_EQ(count_of(log, "controllers read directly"), 0u);
    // Opening and closing through the bodies must leave the direct mode's own count alone.
    EXPECT_EQ(mk_pad_open, 0);
    EXPECT_EQ(xbox_InputWantedVibration(0), 0u);
}

TEST_F(ControllerOverrides, RumbleLogLines) {
    setting("MK_RUMBLE_LOG", "1");
    testing::internal::CaptureStderr();
    // 45 calls give 40 SetState lines, so the detailed line stops at a limit, while the plain line
    // appears once.
    for (int i = 0; i < 45; i++) rumble(kHandle, feedback(1, 2));
    // The handle ending in 3 is logged as P4 and its vibration is kept in slot 3, so that line
    // counts pads from 1.
    for (int i = 0; i < 3; i++) rumble(0xFEED0003, feedback(5, 0));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count_of(log, "  [INPUT] rumble from the game (left 1, right 2): passed to the controller\n"), 1u);
    EXPECT_EQ(count_of(log, "[RUMBLE] SetState L=1 R=2\n"), 40u);
    EXPECT_EQ(count_of(log, "  [INPUT] rumble for player 2 (left 5, right 0): passed to his controller\n"), 1u);
    EXPECT_EQ(count_of(log, "[RUMBLE] P4 SetState L=5 R=0\n"), 3u);
    EXPECT_EQ(xbox_InputWantedVibration(3), 5u);
}

uint64_t s_now = 70000;
uint64_t fixed_clock() { return s_now; }

TEST_F(ControllerOverrides, TitleScreenDiagnostics) {
    setting("MK_TITLELOG", "1");
    mk_clock_override_for_tests(fixed_clock);
    open(kType, 0);
    wr32(0x004AD050, 4);
    s_pad.buttons = 0x0010;
    testing::internal::CaptureStderr();
    read();
    read();
    // The reads fall at 70000, 70000, 71999 and 72000. The third is 1999 ms after the first line
    // and stays silent; the fourth reaches 2000 and prints the second line, which counts all four
    // reads.
    s_now += 1999;
    read();
    s_now += 1;
    read();
    const std::string log = testing::internal::GetCapturedStderr();
    mk_clock_override_for_tests(nullptr);
    EXPECT_EQ(count_of(log, "reads of pad 0 on screen 4"), 2u) << "at most every 2 seconds";
    EXPECT_NE(log.find(": 4 reads of pad 0 on screen 4, 4 with buttons\n"), std::string::npos) << log;
    EXPECT_EQ(count_of(log, "[HLEPAD] thread "), 4u);
    EXPECT_NE(log.find("the game's read gets 0010 A 0 into "), std::string::npos) << log;
}

}  // namespace
