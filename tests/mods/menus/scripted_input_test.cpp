// Scripted input: the script's lines and pieces, steps played into player
// 1's packet through the pad filter (overlapping steps, screen-bound tokens,
// the time bases, the repeat), SHOT with and without the memory snapshot,
// and the test pad's items.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>

#include "front_end_test.h"
#include "mods/menus/pad_filter.h"
#include "mods/menus/scripted_input.h"
#include "platform/settings_files.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"
#include "support/test_files.h"
#include "window/present_request.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Plays small scripts into a zeroed pad packet and checks what the pad filter puts there. A
// fixture case sets its switches and polls through read(), and the first poll loads the script.
// Between polls, moving now() or the guest words for the screen, the menu state and the primary
// port decides which steps apply. Presses show in the buttons, sticks and analog values, and the
// packet number shows which steps added to it. The parser and the test pad are called directly,
// without the fixture.
constexpr uint32_t kScreenId = 0x004AD050, kPrimaryPort = 0x001CB8B4, kMmState = 0x004B08C4;

class ScriptedInput : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        wr32(kScreenId, 5);  // the options screen: no main-menu rule acts
        wr32(kPrimaryPort, 0);
        char name[260];
        // Taking a picture request also empties it, so one left by an earlier case cannot pass for
        // this one's; TearDown does the same for the next.
        present_dump_take(name, sizeof name);
    }
    void TearDown() override {
        char name[260];
        present_dump_take(name, sizeof name);
        FrontEndTest::TearDown();
    }
    // The script file with `text`, switched on.
    void script(const std::string& text) {
        const std::filesystem::path file = program() / "p1.txt";
        write_all(file, text);
        // Setting the switch parses nothing yet: the first read() loads the file, and without
        // another time base that poll is time 0.
        set_switch("MK_P1SCRIPT", file.string().c_str());
    }
    // Every poll starts from an all-zero pad, so whatever a test finds pressed was put there by
    // the filter in that same call.
    static xbox_pad_state read(uint32_t port = 0, uint32_t packet = 0x10) {
        xbox_pad_state s{};
        s.packet = packet;
        pad_filter(port, &s);
        return s;
    }
};

TEST(ScriptLines, FieldsBoundsAndPieces) {
    struct Row {
        const char* line;
        bool ok;
        uint32_t start, end;
        const char* token;
    } rows[] = {
        {"100 200 A\n", true, 100, 200, "A"},
        {"  0 5 LY=-300", true, 0, 5, "LY=-300"},
        {"1 2 ABCDEFGHIJKLMNOP", true, 1, 2, "ABCDEFGHIJK"},  // 11 characters kept
        {"1 2\n", false, 0, 0, ""},
        {"# comment", false, 0, 0, ""},
        {"", false, 0, 0, ""},
    };
    for (const Row& r : rows) {
        p1_step step{};
        EXPECT_EQ(p1_script_line(r.line, &step), r.ok) << r.line;
        if (!r.ok) continue;
        EXPECT_EQ(step.start, r.start) << r.line;
        EXPECT_EQ(step.end, r.end) << r.line;
        EXPECT_STREQ(step.token, r.token) << r.line;
    }
    // A line longer than the reader's piece goes on as the next line; at most the given steps.
    std::string text = "1 2 A" + std::string(100, ' ') + "3 4 B\n5 6 X\n";
    p1_step steps[kP1Steps];
    // The cut between pieces falls somewhere in the 100 spaces, so neither step loses a field: A
    // comes from the first piece, B from what follows it, and X from its own line, three in all.
    const int n = p1_script_parse(text.data(), text.size(), steps, kP1Steps);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(steps[1].token, "B");
    std::string many;
    for (int i = 0; i < 70; i++) many += "0 9 A\n";
    EXPECT_EQ(p1_script_parse(many.data(), many.size(), steps, kP1Steps), kP1Steps);
}

TEST_F(ScriptedInput, OverlappingStepsBothApply) {
    script("0 1000 DOWN\n500 1500 A\n2000 3000 LUP\n");
    LogLines log;
    xbox_pad_state s = read();  // loads at 50000: time 0
    EXPECT_EQ(s.buttons, XPAD_DPAD_DOWN);
    // Step i adds (i + 1) * 0x1000000 and (i + 1) * 0x100000, so each step leaves its own trace in
    // the sum. Step 0 alone gives 0x1100010; with step 1 in the next poll it is 0x10 + 0x1100000 +
    // 0x2200000 = 0x3300010.
    EXPECT_EQ(s.packet, 0x10u + 0x1000000u + 0x100000u);
    now() += 600;
    s = read();
    EXPECT_EQ(s.buttons, XPAD_DPAD_DOWN);
    EXPECT_EQ(s.analog[XPAD_A], 255);
    EXPECT_EQ(s.packet, 0x10u + 1 * 0x1100000u + 2 * 0x1100000u) << "both steps' additions";
    // Time is now 2100: steps 0 and 1 ended at 1000 and 1500, and only step 2 covers it.
    now() += 1500;
    s = read();
    EXPECT_EQ(s.ly, 32767) << "LUP (not rewritten: the stick is already full)";
    EXPECT_TRUE(log.has("[P1SCRIPT] 3 steps from "));
    EXPECT_TRUE(log.has("[P1SCRIPT] step 1: A at 600 ms (screen 5)\n"));
}

TEST_F(ScriptedInput, TokenBoundToAScreen) {
    script("0 10000 A@4\n");
    wr32(kMmState, 2);  // neither the list nor the title
    EXPECT_EQ(read().analog[XPAD_A], 0) << "screen 5";
    EXPECT_EQ(read().packet, 0x10u) << "no addition when it does not apply";
    wr32(kScreenId, 4);
    const xbox_pad_state s = read();
    EXPECT_EQ(s.analog[XPAD_A], 255) << "screen 4";
    EXPECT_EQ(s.packet, 0x10u + 0x1100000u);
}

TEST_F(ScriptedInput, RepeatLogsItsFirstStepOnce) {
    script("0 100 B\n");
    set_switch("MK_P1SCRIPT_REPEAT", "1000");
    LogLines log;
    int pressed = 0;
    // Polls fall at 0, 50, 100 and so on to 1450. B is down at 0, 50, 1000 and 1050 only: a step's
    // end is exclusive, so 100 and 1100 no longer press it.
    for (int i = 0; i < 30; i++) {
        pressed += read().analog[XPAD_B] == 255;
        now() += 50;
    }
    EXPECT_EQ(pressed, 4) << "the first 100 ms of each 1000 ms, polled every 50 ms for 1500 ms: twice twice";
    EXPECT_EQ(count_of(log.text(), "[P1SCRIPT] step 0: B"), 1u);
}

TEST_F(ScriptedInput, FromTheMenuAndFromPlay) {
    script("0 100 X\n");
    set_switch("MK_P1SCRIPT_FROMMENU", "1");
    wr32(kScreenId, 4);
    wr32(kMmState, 1);
    // 700 / 700 is 1, odd, so START goes down; at 1400 the quotient is 2 and it is up again, which
    // gives the title separate presses instead of one held button.
    now() = 700;  // (now div 700) odd: START on the title
    EXPECT_EQ(read().buttons, XPAD_START);
    now() = 1400;
    EXPECT_EQ(read().buttons, 0);
    now() = 5000;
    wr32(kMmState, 0);
    LogLines log;
    EXPECT_EQ(read().analog[XPAD_X], 255) << "the main menu up: time 0";
    // Script time counts from the poll at 5000 that found the menu word at 0, so this is time 101,
    // past the end at 100.
    now() = 5101;
    EXPECT_EQ(read().analog[XPAD_X], 0);
    EXPECT_TRUE(log.has("[P1SCRIPT] main menu up (after the title screen): steps timed from now\n"));
}

TEST_F(ScriptedInput, FromPlayAndOnlyPlayerOnesPortInPlay) {
    script("0 100 RT\n");
    set_switch("MK_P1SCRIPT_FROMPLAY", "1");
    EXPECT_EQ(read().analog[XPAD_RT], 0) << "before play";
    wr32(kScreenId, 6);
    EXPECT_EQ(read().analog[XPAD_RT], 0) << "in play without MK_P1SCRIPT_INPLAY";
    set_switch("MK_P1SCRIPT_INPLAY", "1");
    // The poll before, refused for want of the switch, did not start the clock: had it done so,
    // this one would be at 1000, long after the step's end at 100.
    now() += 1000;
    EXPECT_EQ(read().analog[XPAD_RT], 255) << "timed from the first read in play";
    EXPECT_EQ(read(2).analog[XPAD_RT], 0) << "another port in play";
    wr32(kPrimaryPort, 2);
    EXPECT_EQ(read(2).analog[XPAD_RT], 255) << "the primary port in play";
    LogLines log;
    for (int i = 0; i < 8; i++) read();
    EXPECT_EQ(count_of(log.text(), "[P1SCRIPT] in play: pad port "), 4u) << "six reads in play logged: two before these";
}

TEST_F(ScriptedInput, ShotAndMemorySnapshot) {
    script("0 100 SHOT\n100 200 SHOT\n");
    const std::filesystem::path dir = program() / "shots";
    std::filesystem::create_directories(dir);
    set_switch("MK_P1SCRIPT_SHOTDIR", dir.string().c_str());
    LogLines log;
    xbox_pad_state s = read();
    EXPECT_EQ(s.packet, 0x10u + 0x1000000u) << "no second addition after SHOT";
    const std::string want = dir.string() + "/p1s_0.bmp";
    EXPECT_EQ(std::string(present_dump_pending_for_tests()), want);
    EXPECT_FALSE(std::filesystem::exists(want + ".mem")) << "no snapshot without MK_MEMSNAP";
    char name[260];
    // Emptying the request while step 0 is still running shows that a later poll inside the same
    // step does not ask again.
    present_dump_take(name, sizeof name);
    read();
    EXPECT_EQ(std::string(present_dump_pending_for_tests()), "") << "once per step";
    set_switch("MK_MEMSNAP", "1");
    // The snapshot covers guest 0x00400000 up to 0x004D0000, 0xD0000 bytes. These are its first
    // and last words; the last lies at 0x004CFFFC - 0x00400000 = 0xCFFFC in the file.
    wr32(0x00400000, 0x11223344);
    wr32(0x004CFFFC, 0xA1B2C3D4);
    now() += 100;
    read();
    const std::string mem = dir.string() + "/p1s_100.bmp.mem";
    ASSERT_TRUE(std::filesystem::exists(mem));
    const std::string bytes = read_all(mem);
    ASSERT_EQ(bytes.size(), 0xD0000u);
    uint32_t first = 0, last = 0;
    std::memcpy(&first, bytes.data(), 4);
    std::memcpy(&last, bytes.data() + 0xCFFFC, 4);
    EXPECT_EQ(first, 0x11223344u);
    EXPECT_EQ(last, 0xA1B2C3D4u);
    EXPECT_TRUE(log.has("[P1SCRIPT] shot " + want + " (screen 5, menu state"));
}

TEST_F(ScriptedInput, SnapshotNotWrittenLeavesNoFile) {
    script("0 100 SHOT\n");
    const std::filesystem::path dir = program() / "shots";
    std::filesystem::create_directories(dir);
    set_switch("MK_P1SCRIPT_SHOTDIR", dir.string().c_str());
    set_switch("MK_MEMSNAP", "1");
    // The snapshot goes to a temporary file that is then renamed, so a failing rename stops it at
    // the last moment. The hook comes off right after the poll, before it can fail renames
    // elsewhere.
    plat_set_rename_hook(+[](const char*, const char*) { return false; });
    LogLines log;
    read();
    plat_set_rename_hook(nullptr);
    const std::string mem = dir.string() + "/p1s_0.bmp.mem";
    EXPECT_TRUE(log.has("[P1SCRIPT] the memory snapshot " + mem + " could not be written\n"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 0)
        << "neither the snapshot nor its temporary file";
    EXPECT_TRUE(log.has("[P1SCRIPT] shot ")) << "the picture still asked for";
}

TEST_F(ScriptedInput, MissingFileGivesNoSteps) {
    set_switch("MK_P1SCRIPT", (program() / "none.txt").string().c_str());
    LogLines log;
    EXPECT_EQ(read().packet, 0x10u);
    EXPECT_TRUE(log.has("[P1SCRIPT] 0 steps from "));
}

// A press covers 150 ms from its item's time, start included and end not: for 100:A that is 100 to
// 249. The packet becomes time / 16 even in rows that press nothing, for example 250 / 16 = 15.
TEST(TestPad, ItemsPressTheirLettersFor150Ms) {
    struct Row {
        const char* items;
        uint64_t time;
        uint16_t buttons;
        uint8_t a, b;
    } rows[] = {
        {"100:A", 99, 0, 0, 0},      {"100:A", 100, 0, 255, 0},   {"100:A", 249, 0, 255, 0},
        {"100:A", 250, 0, 0, 0},     {"0:B", 10, 0, 0, 255},      {"0:D", 10, XPAD_DPAD_DOWN, 0, 0},
        {"0:L", 10, XPAD_DPAD_LEFT, 0, 0}, {"0:S", 10, XPAD_START, 0, 0}, {"0:Q", 10, 0, 0, 0},
        {"0:D,5:S,7:A", 10, XPAD_DPAD_DOWN | XPAD_START, 255, 0},
        {"0:D,5,7:A", 10, XPAD_DPAD_DOWN, 0, 0},  // an item without a letter ends the list
        {"x:A", 10, 0, 0, 0},
    };
    for (const Row& r : rows) {
        xbox_pad_state s{};
        s.packet = 99;
        coop_test_pad_at(r.items, r.time, &s);
        EXPECT_EQ(s.buttons, r.buttons) << r.items << " at " << r.time;
        EXPECT_EQ(s.analog[XPAD_A], r.a) << r.items << " at " << r.time;
        EXPECT_EQ(s.analog[XPAD_B], r.b) << r.items << " at " << r.time;
        EXPECT_EQ(s.packet, r.time / 16) << r.items;
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
