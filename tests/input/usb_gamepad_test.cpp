// The emulated USB gamepad: control requests, the input report built from
// player 1's pad state, synthesised presses and the rumble report.
#include "input/usb_gamepad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "input/bindings.h"
#include "input/controllers.h"
#include "input/pad_state.h"
#include "input_test_support.h"


namespace VAVODO_TEST_FILE {
using namespace input_test;

// Drives the emulated pad through its own entry points, with no host controller in between. The
// fixture resets the gamepad and controller state on both sides of each test and binds the
// defaults, since that state is global and would leak between tests. Control requests go through
// one helper that builds the setup packet and returns the reply bytes; input reports go through
// another that insists on 20 bytes. Pad state comes from the host_ test double, and time from
// tick().
class Gamepad : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        usb_gamepad_reset_for_tests();
        controllers_reset_for_tests();
        host_.window = host_.front = 0x1000;
        xbox_BindDefaults(0);
    }
    void TearDown() override {
        usb_gamepad_reset_for_tests();
        controllers_reset_for_tests();
        InputTest::TearDown();
    }
    std::vector<uint8_t> control(uint8_t type, uint8_t request, uint16_t value, uint16_t length, int room = 64,
                                 int* result = nullptr) {
        usb_setup_packet s{type, request, value, 0, length};
        // At least one byte is allocated, so data() stays usable when a test passes a room of 0.
        // The 0xEE fill makes bytes that were counted but not written show up in a comparison.
        std::vector<uint8_t> buffer(static_cast<size_t>(room > 0 ? room : 1), 0xEE);
        int n = usb_gamepad_control(s, buffer.data(), room);
        if (result) *result = n;
        // Returning here keeps a negative count out of the resize below, where the cast would turn
        // -1 into a huge size.
        if (n < 0) return {0xDE, 0xAD};  // a STALL
        buffer.resize(static_cast<size_t>(n));
        return buffer;
    }
    // Returns the raw count, so a STALL (-1) can be told from an empty reply (0). n needs no
    // initial value because control() writes through any non-null pointer.
    int result(uint8_t type, uint8_t request, uint16_t value, uint16_t length, int room = 64) {
        int n;
        control(type, request, value, length, room, &n);
        return n;
    }
    std::vector<uint8_t> report() {
        std::vector<uint8_t> r(32, 0xEE);
        EXPECT_EQ(usb_gamepad_report(r.data(), 32), 20);
        r.resize(20);
        return r;
    }
    // The reset follows the change of the variable, so the next report starts a new synthesiser
    // under the new setting. The defaults are then bound again, as in SetUp.
    void set_press(const char* value) {
        set_env("VAVODO_PAD_PRESS", value);
        usb_gamepad_reset_for_tests();
        xbox_BindDefaults(0);
    }
};

struct length_case {
    uint16_t value;
    uint16_t length;
    int room;
    int expect;
};

TEST_F(Gamepad, DescriptorLengths) {
    // The reply length is the smallest of the descriptor's size, the requested length and the
    // room. A request for 64 bytes of the 18-byte descriptor gives 18, and one for 18 with a room
    // of 4 gives 4. A length of 0 gives an empty reply, not a STALL.
    const length_case cases[] = {
        {0x0100, 8, 64, 8},    {0x0100, 64, 64, 18}, {0x0100, 18, 4, 4},
        {0x0200, 9, 64, 9},    {0x0200, 255, 64, 32}, {0x0200, 0, 64, 0},
    };
    for (const length_case& c : cases)
        EXPECT_EQ(result(0x80, 6, c.value, c.length, c.room), c.expect) << std::hex << c.value << " " << c.length;
}

TEST_F(Gamepad, DeviceDescriptorIsTheConsolePad) {
    std::vector<uint8_t> d = control(0x80, 6, 0x0100, 64);
    const std::vector<uint8_t> want = {0x12, 0x01, 0x10, 0x01, 0x00, 0x00, 0x00, 0x08, 0x5E,
                                       0x04, 0x89, 0x02, 0x21, 0x01, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(d, want);
    std::vector<uint8_t> c = control(0x80, 6, 0x0200, 255);
    // Fatal on purpose: a STALL comes back as two bytes, and the indexing below would run past
    // them.
    ASSERT_EQ(c.size(), 32u);
    // Byte 2 repeats the size of the whole reply, so it has to change whenever the descriptor
    // grows or shrinks.
    EXPECT_EQ(c[2], 32);
    EXPECT_EQ(c[14], 0x58);   // interface class
    EXPECT_EQ(c[20], 0x81);   // IN 1
    EXPECT_EQ(c[27], 0x02);   // OUT 2
}

struct request_case {
    const char* name;
    uint8_t type, request;
    uint16_t value, length;
    int room;
    int expect;  // bytes, or -1 STALL
};

TEST_F(Gamepad, ControlRequests) {
    // Descriptors are cut to the room, but GET_STATUS is not: with room for one of its two bytes
    // it stalls. The direction bit (0x80) of the type counts too, as the same GET_STATUS sent as
    // 0x00 stalls. Requests without a data stage succeed with 0.
    const request_case cases[] = {
        {"string descriptor", 0x80, 6, 0x0300, 64, 64, -1},
        {"XID descriptor", 0xC1, 6, 0x4200, 64, 64, 16},
        {"XID with another value", 0xC1, 6, 0x4100, 64, 64, -1},
        {"input capabilities", 0xC1, 1, 0x0100, 64, 64, 20},
        {"output capabilities", 0xC1, 1, 0x0200, 64, 64, 6},
        {"capabilities 3", 0xC1, 1, 0x0300, 64, 64, -1},
        {"vendor other", 0xC1, 7, 0, 64, 64, -1},
        {"vendor to device", 0x41, 9, 0, 0, 64, 0},
        {"GET_STATUS", 0x80, 0, 0, 2, 64, 2},
        {"GET_STATUS short room", 0x80, 0, 0, 2, 1, -1},
        {"GET_STATUS to device", 0x00, 0, 0, 2, 64, -1},
        {"CLEAR_FEATURE", 0x00, 1, 0, 0, 64, 0},
        {"SET_FEATURE", 0x00, 3, 0, 0, 64, 0},
        {"SET_INTERFACE", 0x01, 11, 0, 0, 64, 0},
        {"SET_CONFIGURATION", 0x00, 9, 1, 0, 64, 0},
        {"standard other", 0x80, 7, 0, 64, 64, -1},
        {"class GET_REPORT", 0xA1, 1, 0x0100, 64, 64, 20},
        {"class SET_IDLE", 0x21, 0x0A, 0, 0, 64, -1},
        {"reserved type", 0xE0, 6, 0x0100, 64, 64, -1},
    };
    for (const request_case& c : cases) EXPECT_EQ(result(c.type, c.request, c.value, c.length, c.room), c.expect) << c.name;
}

TEST_F(Gamepad, DescriptorContents) {
    EXPECT_EQ(control(0xC1, 6, 0x4200, 64),
              (std::vector<uint8_t>{0x10, 0x42, 0x00, 0x01, 0x01, 0x02, 0x14, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(control(0xC1, 1, 0x0200, 64), (std::vector<uint8_t>{0x00, 0x06, 0xFF, 0xFF, 0xFF, 0xFF}));
    std::vector<uint8_t> in = control(0xC1, 1, 0x0100, 64);
    EXPECT_EQ(in[0], 0x00);
    // 0x14 is 20, the number of bytes this reply holds and also the length byte of the input
    // report.
    EXPECT_EQ(in[1], 0x14);
    EXPECT_EQ(in[3], 0x00);
}

TEST_F(Gamepad, AddressAndConfiguration) {
    // Only the low seven bits are kept as the address: 0x85 & 0x7F is 5.
    EXPECT_EQ(result(0x00, 5, 0x85, 0), 0);
    EXPECT_EQ(usb_gamepad_address(), 5u);
    // The configuration is the low byte of the value, so 0x0101 reads back as the single byte 1.
    // With no room for that byte the read stalls.
    control(0x00, 9, 0x0101, 0);
    EXPECT_EQ(control(0x80, 8, 0, 1), std::vector<uint8_t>{1});
    EXPECT_EQ(result(0x80, 8, 0, 1, 0), -1);
}

TEST_F(Gamepad, ReportCarriesPlayerOnesState) {
    host_.pad_of[0] = 0;
    host_pad_state& p = host_.pads[0];
    p.buttons = HPAD_A | HPAD_START | HPAD_DPAD_LEFT | HPAD_LB;
    p.lt = 200;
    p.rt = 7;
    p.lx = 12000;
    p.ly = -20000;
    p.rx = -32768;
    p.ry = 32767;
    // The expected values come from the game's own input call, so the test checks the report's
    // layout and does not repeat the button and stick mapping.
    xbox_pad_state want{};
    ASSERT_EQ(xbox_InputGetState(0, &want), 0u);
    std::vector<uint8_t> r = report();
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 20);
    // Buttons are little-endian in bytes 2 and 3. Eight analog bytes follow at 4 to 11, then four
    // 16-bit axes at 12 to 19, which fills the 20 bytes.
    EXPECT_EQ(r[2] | r[3] << 8, want.buttons);
    EXPECT_EQ(0, memcmp(&r[4], want.analog, 8));
    int16_t axes[4];
    memcpy(axes, &r[12], 8);
    EXPECT_EQ(axes[0], want.lx);
    EXPECT_EQ(axes[1], want.ly);
    EXPECT_EQ(axes[2], want.rx);
    EXPECT_EQ(axes[3], want.ry);
    // Without this check, a state of all zeros would match a report of all zeros and prove
    // nothing.
    EXPECT_NE(want.buttons, 0);
    EXPECT_EQ(g_usb_report_ms, 1001u);
}

TEST_F(Gamepad, ReportWithoutAPad) {
    std::vector<uint8_t> r = report();
    // With no pad attached the report still has its full length and length byte, and the rest is
    // zero.
    std::vector<uint8_t> want(20, 0);
    want[1] = 20;
    EXPECT_EQ(r, want);
    uint8_t small[19];
    // One byte too little room gives 0, not a shortened report.
    EXPECT_EQ(usb_gamepad_report(small, 19), 0);
}

// VAVODO_PAD_PRESS = mask[,period[,hold[,end]]]: whether a report `at` ms
// after the first one (which starts the synthesiser at tick 1000) carries
// the mask, and the hold and period the start line names.
struct PressCase {
    const char* press;
    const char* after;  // VAVODO_PAD_PRESS_AFTER, or null
    uint64_t at;
    uint8_t pressed;
    const char* said;  // the start line's "for ... every ..." part; null: no line
};

// The mask is held while (now - start) % period is below the hold: 2100 % 2000 is 100, below 250,
// so it is pressed. The delay only mutes presses and does not shift the phase. With a delay of
// 500, offset 3999 is released because its phase is 999, not below 600. The end is exclusive: at
// tick 5000 an end of 5000 is silent and 5001 still presses.
const PressCase kPressCases[] = {
    {"0x10", nullptr, 0, 0x10, "for 250 ms every 2000 ms"},
    {"0x10", nullptr, 249, 0x10, "for 250 ms every 2000 ms"},
    {"0x10", nullptr, 250, 0, "for 250 ms every 2000 ms"},
    {"0x10", nullptr, 1999, 0, "for 250 ms every 2000 ms"},
    {"0x10", nullptr, 2000, 0x10, "for 250 ms every 2000 ms"},
    {"0x10", nullptr, 2100, 0x10, "for 250 ms every 2000 ms"},
    {"0x110", nullptr, 0, 0x10, "mask 0x10 for 250 ms"},  // the low 8 bits
    {"0x10,0", nullptr, 2249, 0x10, "for 250 ms every 2000 ms"},
    // A hold of 0, equal to the period or above it becomes a quarter period.
    {"0x10,1000,2000", nullptr, 1100, 0x10, "for 250 ms every 1000 ms"},
    {"0x10,1000,2000", nullptr, 1300, 0, "for 250 ms every 1000 ms"},
    {"0x10,1000,1000", nullptr, 249, 0x10, "for 250 ms every 1000 ms"},
    {"0x10,1000,1000", nullptr, 250, 0, "for 250 ms every 1000 ms"},
    {"0x10,1000,0", nullptr, 250, 0, "for 250 ms every 1000 ms"},
    {"0x10,1000,999", nullptr, 998, 0x10, "for 999 ms every 1000 ms"},
    {"0x10,1000,999", nullptr, 999, 0, "for 999 ms every 1000 ms"},
    // The delay after the start, and the end (a tick, not a length).
    {"0x20,1000,600,5000", "500", 0, 0, "for 600 ms every 1000 ms"},
    {"0x20,1000,600,5000", "500", 499, 0, "for 600 ms every 1000 ms"},
    {"0x20,1000,600,5000", "500", 500, 0x20, "for 600 ms every 1000 ms"},
    {"0x20,1000,600,5000", "500", 3000, 0x20, "for 600 ms every 1000 ms"},
    {"0x20,1000,600,5000", "500", 3999, 0, "for 600 ms every 1000 ms"},
    {"0x20,1000,600,5000", "500", 4000, 0, "for 600 ms every 1000 ms"},
    {"0x20,1000,600,5001", nullptr, 4000, 0x20, "for 600 ms every 1000 ms"},
    {"0x00,1000", nullptr, 0, 0, nullptr},  // no mask: off
};

TEST_F(Gamepad, SynthesisedPresses) {
    for (const PressCase& c : kPressCases) {
        SCOPED_TRACE(std::string(c.press) + " after " + (c.after ? c.after : "-") + " at " + std::to_string(c.at));
        mk_setenv("VAVODO_PAD_PRESS_AFTER", c.after);
        // The clock goes back to 1000 before the first report, because the previous case moved it
        // and the phase is counted from that report.
        tick() = 1000;
        // The log keeps growing over the cases and the same wording recurs, so counts are taken
        // beforehand and only the increase is checked.
        size_t lines = log_.count("PAD: synthesising button mask");
        size_t said = c.said ? log_.count(c.said) : 0;
        set_press(c.press);
        report();  // the first report starts it
        tick() = 1000 + c.at;
        EXPECT_EQ(report()[2], c.pressed);
        // Two reports are made per case, but the start is logged once, and not at all for an empty
        // mask.
        EXPECT_EQ(log_.count("PAD: synthesising button mask"), lines + (c.said ? 1 : 0));
        if (c.said) {
            EXPECT_EQ(log_.count(c.said), said + 1);
        }
    }
    mk_setenv("VAVODO_PAD_PRESS_AFTER", nullptr);
}

TEST_F(Gamepad, OutputReportAsksForRumble) {
    // Two little-endian words follow the two header bytes: 0x8000 (32768) for left and 0x4000
    // (16384) for right. The wanted vibration packs right into the high half, giving 0x40008000.
    const uint8_t rumble[6] = {0x00, 0x06, 0x00, 0x80, 0x00, 0x40};
    usb_gamepad_output(rumble, 6);
    EXPECT_EQ(xbox_InputWantedVibration(0), 0x40008000u);
    EXPECT_EQ(log_.count("rumble from the game (left 32768, right 16384)"), 1u);
    // Repeating the same strengths adds no second log line.
    usb_gamepad_output(rumble, 6);
    EXPECT_EQ(log_.count("rumble from the game"), 1u);
    // Each malformed report below must leave the strengths alone. This one has a wrong first byte;
    // the others have a wrong length byte, one byte too few, or no data. Had either of the 0x1000
    // pairs been accepted, the last check would see 0x10001000.
    const uint8_t other[6] = {0x01, 0x06, 0x00, 0x10, 0x00, 0x10};
    usb_gamepad_output(other, 6);
    const uint8_t short_length[6] = {0x00, 0x05, 0x00, 0x10, 0x00, 0x10};
    usb_gamepad_output(short_length, 6);
    usb_gamepad_output(rumble, 5);
    usb_gamepad_output(nullptr, 6);
    EXPECT_EQ(xbox_InputWantedVibration(0), 0x40008000u);
}

}  // namespace
