// Keyboard and mouse as a pad: the held-key test with its two witnesses, and
// the pad state the held keys make.
#include "input/keyboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "input/bindings.h"
#include "input_test_support.h"
#include "platform/input_keys.h"


namespace VAVODO_TEST_FILE {
using namespace input_test;

const uintptr_t kGame = 0x1000, kOther = 0x2000, kOurDialog = 0x3000;

class Keyboard : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        host_.window = kGame;
        host_.front = kGame;
        xbox_BindDefaults(0);  // wasd
    }
    void hold(uint32_t code) {
        host_.async[code] = host_.record[code] = 1;
    }
    xbox_pad_state state() {
        xbox_pad_state s;
        memset(&s, 0xCC, sizeof s);
        keyboard_state(&s);
        return s;
    }
};

TEST_F(Keyboard, MovementKeysMakeTheLeftStick) {
    struct {
        std::vector<uint32_t> keys;
        int16_t lx, ly;
    } const cases[] = {
        {{}, 0, 0},
        {{'W'}, 0, 32767},
        {{'S'}, 0, -32767},
        {{'A'}, -32767, 0},
        {{'W', 'D'}, 23170, 23170},  // a diagonal as long as a straight push
        {{'S', 'A'}, -23170, -23170},
        {{'W', 'D', 'B'}, 10426, 10426},  // walking: 45 percent
        {{'D', 'B'}, 14745, 0},
        {{'A', 'D'}, 0, 0},
        {{'A', 'D', 'W'}, 0, 32767},
        {{'B'}, 0, 0},
    };
    for (const auto& c : cases) {
        memset(host_.async, 0, sizeof host_.async);
        memset(host_.record, 0, sizeof host_.record);
        for (uint32_t k : c.keys) hold(k);
        xbox_pad_state s = state();
        EXPECT_EQ(s.lx, c.lx) << c.keys.size();
        EXPECT_EQ(s.ly, c.ly) << c.keys.size();
    }
}

TEST_F(Keyboard, WalkPartFromTheEnvironment) {
    const std::pair<const char*, int16_t> cases[] = {{"4", 14745},   {"100", 32767}, {"5", 1638},
                                                     {"101", 14745}, {"x", 14745},   {"50", 16383}};
    for (const auto& [part, lx] : cases) {
        set_env("VAVODO_WALK_PART", part);
        host_.window = host_.front = kGame;
        xbox_BindDefaults(0);
        hold('D');
        hold('B');
        EXPECT_EQ(state().lx, lx) << part;
    }
}

TEST_F(Keyboard, TheRightStickHasNoDiagonalCorrection) {
    hold(104);  // Num 8
    hold(102);  // Num 6
    hold('B');
    xbox_pad_state s = state();
    EXPECT_EQ(s.rx, 32767);
    EXPECT_EQ(s.ry, 32767);
    EXPECT_EQ(s.lx, 0);
}

TEST_F(Keyboard, KeysMakeButtonsAndAnalogBytes) {
    hold(13);   // Enter: Start
    hold(9);    // Tab: Back
    hold(38);   // Up
    hold(16);   // Shift: left stick click
    hold('K');  // A
    hold('F');  // left trigger
    hold(4);    // Mouse Middle: right stick click
    xbox_pad_state s = state();
    EXPECT_EQ(s.buttons, XPAD_START | XPAD_BACK | XPAD_DPAD_UP | XPAD_LS_CLICK | XPAD_RS_CLICK);
    EXPECT_EQ(s.analog[XPAD_A], 255);
    EXPECT_EQ(s.analog[XPAD_LT], 255);
    EXPECT_EQ(s.analog[XPAD_B], 0);
    EXPECT_EQ(s.zero, 0);
}

TEST_F(Keyboard, EveryCallHasANewPacketNumber) {
    hold('W');
    xbox_pad_state a, b;
    uint32_t first = keyboard_state(&a);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(a.packet, first);
    EXPECT_EQ(keyboard_state(&b), first + 1);
    EXPECT_EQ(b.packet, first + 1);
    EXPECT_EQ(b.ly, a.ly);  // same keys, new number
}

TEST_F(Keyboard, AltEnterIsNotEnter) {
    hold(13);
    EXPECT_EQ(key_down(13), 1);
    host_.async[18] = 1;
    EXPECT_EQ(key_down(13), 0);
    EXPECT_EQ(state().buttons & XPAD_START, 0);
}

TEST_F(Keyboard, TakenMouseButtonsDoNotPress) {
    hold(1);  // left click
    EXPECT_EQ(state().analog[XPAD_A], 255);
    xbox_mouse_buttons_taken = 2;  // the left button is the pointer's
    EXPECT_EQ(state().analog[XPAD_A], 0);
    hold(32);  // Space still presses A
    EXPECT_EQ(state().analog[XPAD_A], 255);
    host_.async[32] = host_.record[32] = 0;
    xbox_mouse_buttons_taken = 4;  // only the right one: left presses again
    EXPECT_EQ(state().analog[XPAD_A], 255);
    xbox_mouse_buttons_taken = 1;  // all of them
    EXPECT_EQ(state().analog[XPAD_A], 0);
    // Not for the plain question, though.
    EXPECT_EQ(xbox_InputMouseButtons(), 1u);
}

TEST_F(Keyboard, MouseButtonsQuery) {
    hold(2);
    hold(4);
    EXPECT_EQ(xbox_InputMouseButtons(), 6u);
}

TEST_F(Keyboard, FirstInputIsLoggedOnce) {
    hold('K');
    state();
    state();
    EXPECT_EQ(log_.count("  [INPUT] keyboard/mouse input seen (buttons 0000, stick 0,0)\n"), 1u);
}

// --- stuck keys ---

TEST_F(Keyboard, AKeyReleasedBehindAnotherProgramIsLetGo) {
    host_.record[vk('W')] = 1;  // pressed in the game window...
    host_.front = kOther;       // ...released while another program is in front
    EXPECT_EQ(key_down('W'), 0);
    EXPECT_EQ(host_.record[vk('W')], 0);
    EXPECT_EQ(log_.count("  [INPUT] key (another window in front) 0x57 held with no release: let go\n"), 1u);
}

TEST_F(Keyboard, WithoutAFrontWindowOnlyTheRecordCounts) {
    host_.front = 0;
    host_.async[vk('W')] = 1;
    EXPECT_EQ(key_down('W'), 0);
}

TEST_F(Keyboard, AWindowOfOursCountsAsOurs) {
    host_.front = kOurDialog;
    host_.front_ours = 1;
    host_.async[vk('W')] = 1;
    EXPECT_EQ(key_down('W'), 1);
}

TEST_F(Keyboard, ARecordTheSystemDeniesLastsUntil251Ms) {
    host_.record[vk('W')] = 1;
    tick() = 2000;
    EXPECT_EQ(key_down('W'), 1);  // stamped
    tick() = 2250;
    EXPECT_EQ(key_down('W'), 1);
    tick() = 2251;
    EXPECT_EQ(key_down('W'), 0);
    EXPECT_EQ(host_.record[vk('W')], 0);
    EXPECT_EQ(log_.count("  [INPUT] key 0x57 was held with no release: let go\n"), 1u);
    // A new press starts afresh.
    host_.record[vk('W')] = 1;
    tick() = 5000;
    EXPECT_EQ(key_down('W'), 1);
    host_.async[vk('W')] = 1;  // the system agrees: the stamp goes
    tick() = 6000;
    EXPECT_EQ(key_down('W'), 1);
    host_.async[vk('W')] = 0;
    tick() = 6100;
    EXPECT_EQ(key_down('W'), 1);
    tick() = 6350;
    EXPECT_EQ(key_down('W'), 1);
    tick() = 6351;
    EXPECT_EQ(key_down('W'), 0);
}

TEST_F(Keyboard, AMouseButtonTheSystemDeniesGoesAtOnce) {
    host_.record[1] = 1;
    EXPECT_EQ(key_down(1), 0);
    EXPECT_EQ(host_.record[1], 0);
    EXPECT_EQ(log_.count("  [INPUT] mouse button 0x01 held with no release: let go\n"), 1u);
}

TEST_F(Keyboard, OnWineTheRecordIsTrusted) {
    host_.wine = 1;
    host_.record[vk('W')] = 1;
    host_.record[1] = 1;
    tick() = 2000;
    EXPECT_EQ(key_down('W'), 1);
    tick() = 9000;
    EXPECT_EQ(key_down('W'), 1);
    EXPECT_EQ(key_down(1), 1);
    host_.front = kOther;
    EXPECT_EQ(key_down('W'), 1);
    EXPECT_EQ(host_.record[vk('W')], 1);
    // Once the system has reported a held key, the 251 ms rule applies even
    // on Wine (but no stale-record release of mouse buttons).
    host_.front = kGame;
    host_.async[vk('Q')] = 1;
    EXPECT_EQ(key_down('Q'), 1);
    tick() = 10000;
    EXPECT_EQ(key_down('W'), 1);
    tick() = 10251;
    EXPECT_EQ(key_down('W'), 0);
    EXPECT_EQ(key_down(1), 1);
}

// A scan answers for each key what key_down answers, asking for the window in
// front once, at its first key (Alt+Enter's test comes before the question).
TEST_F(Keyboard, AScanAsksForTheWindowInFrontOnce) {
    struct {
        uintptr_t front;
        int ours;
    } const fronts[] = {{kGame, 0}, {kOther, 0}, {0, 0}, {kOurDialog, 1}};
    for (const auto& f : fronts) {
        std::vector<int> answers[2];  // key by key, then in one scan
        for (int scanned = 0; scanned < 2; scanned++) {
            xbox_input_reset_for_tests();  // the stamps and let-go lines of the first pass
            install(host_);
            xbox_BindDefaults(0);
            memset(host_.async, 0, sizeof host_.async);
            memset(host_.record, 0, sizeof host_.record);
            host_.front = f.front;
            host_.front_ours = f.ours;
            hold('W');
            hold(18);                  // Alt: Enter is the full-screen switch's
            host_.record[uint8_t{'Q'}] = 1;  // the system denies it
            host_.async[uint8_t{'E'}] = 1;   // the window never saw it
            host_.record[1] = 1;       // a mouse button the system denies
            host_.front_asks = 0;
            key_scan scan;
            for (uint32_t code = 1; code < 256; code++)
                answers[scanned].push_back(scanned ? key_down(scan, code) : key_down(code));
            EXPECT_EQ(host_.front_asks, scanned ? 1 : 254) << f.front;
        }
        EXPECT_EQ(answers[1], answers[0]) << f.front;
    }
}

// A pad read of the keys, some seventy of them through the bindings, and the
// mouse buttons' query each ask once, whatever is held.
TEST_F(Keyboard, AReadAsksForTheWindowInFrontOnce) {
    for (const bool held : {false, true}) {
        if (held) {
            hold('W');
            hold(1);
        }
        host_.front_asks = 0;
        const xbox_pad_state s = state();
        EXPECT_EQ(host_.front_asks, 1) << held;
        EXPECT_EQ(s.ly, held ? 32767 : 0);
        host_.front_asks = 0;
        EXPECT_EQ(xbox_InputMouseButtons(), held ? 1u : 0u);
        EXPECT_EQ(host_.front_asks, 1) << held;
    }
}

TEST_F(Keyboard, CodesPastTheRecord) {
    host_.async[255] = 1;
    EXPECT_EQ(key_down(255), 1);
    EXPECT_EQ(key_down(0x1FF), 0);
}

TEST_F(Keyboard, HeldMovementKeysAreReported) {
    hold('W');
    tick() = 10000;
    state();
    state();  // stamped
    tick() = 14000;
    state();
    EXPECT_EQ(log_.count("movement keys held"), 0u);
    tick() = 14001;
    state();
    EXPECT_EQ(log_.count("  [INPUT] movement keys held 4 s, the stick 0,32767: 57(keyboard window) | in front: "
                         "the game window\n"),
              1u);
    tick() = 19001;
    state();  // the last line is not yet 5 s old
    EXPECT_EQ(log_.count("movement keys held"), 1u);
    tick() = 19002;
    state();
    EXPECT_EQ(log_.count("movement keys held 9 s"), 1u);
}

#ifndef _WIN32
// The headless desktop of the Linux build answers what was reported to it.
class HeadlessDesktop : public Keyboard {};

TEST_F(HeadlessDesktop, ReportsWhatItWasTold) {
    g_input_host = input_host_defaults();
    plat_foreground_set(0, 0);
    plat_async_key_set('W', 1);
    EXPECT_EQ(key_down('W'), 0);  // nothing in front
    plat_foreground_set(0x77, 1);
    EXPECT_EQ(key_down('W'), 1);
    plat_async_key_set('W', 0);
    plat_async_key_set(300, 1);
    EXPECT_EQ(key_down('W'), 0);
    EXPECT_EQ(plat_async_key_down(300), 0);
    plat_foreground_set(0, 0);
}
#endif

}  // namespace
