// Pad scripts on an injected pad clock: timed presses, anchors, CLEAR,
// flags, stick pushes, the file's grammar and its limits.
#include "input/pad_script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "input/keyboard.h"
#include "runtime/env.h"
#include "input_test_support.h"


namespace VAVODO_TEST_FILE {
using namespace input_test;

// Runs small pad scripts on the injected clock and checks the pad state and log lines they
// produce. load() writes the text to a file, names it in the environment and loads it at tick
// 1000; at() moves the clock to 1000 plus its argument and applies the script to an empty state,
// so plain script times and at() arguments share one zero. Anchored lines count from the tick at
// which a path or log line stamped their anchor: a stamp at tick 8000 makes "+0" due at at(7000).
// The script remembers stamps, flags and a CLEAR between calls, so the order of calls matters.
class PadScript : public InputTest {
protected:
    // Writes the script, names it and loads it at tick 1000.
    void load(const std::string& text) {
        // The unnamed stream closes at the end of this statement, so the whole text is in the file
        // before the script is loaded.
        std::ofstream(path_, std::ios::binary) << text;
        set_env("VAVODO_PAD_SCRIPT", path_.string().c_str());
        // The load takes its base from the clock, which an earlier step of the test may have
        // moved.
        tick() = 1000;
        pad_script_load();
    }
    // The state the script makes `ms` after loading.
    xbox_pad_state at(uint32_t ms) {
        // Time may also go backwards here; several tests look at an earlier moment after a later
        // one.
        tick() = 1000 + ms;
        // Starts from all zeros, so whatever is set afterwards came from the script.
        xbox_pad_state s{};
        pad_script(&s);
        return s;
    }
    vavodo_test::TempDir dir_{"padscript"};
    std::filesystem::path path_ = dir_.path() / "script.txt";
};

// A press covers its time up to, but not including, 400 ms later: "1000 START" is down from 1000
// to 1399 and up at 1400.
TEST_F(PadScript, PressesLast400MsFromTheirTime) {
    load("1000 START\n1500 A\n");
    EXPECT_EQ(at(999).buttons, 0);
    EXPECT_EQ(at(1000).buttons, XPAD_START);
    EXPECT_EQ(at(1399).buttons, XPAD_START);
    EXPECT_EQ(at(1400).buttons, 0);
    EXPECT_EQ(at(1499).analog[XPAD_A], 0);
    EXPECT_EQ(at(1500).analog[XPAD_A], 255);
    EXPECT_EQ(at(1899).analog[XPAD_A], 255);
    EXPECT_EQ(at(1900).analog[XPAD_A], 0);
    // The line carries the script's time, not the clock's, and appears once although two of the
    // reads above saw START down.
    EXPECT_EQ(log_.count("  [PADSCRIPT] 1000 ms: START\n"), 1u);
    EXPECT_EQ(log_.count("  [PADSCRIPT] 1500 ms: A\n"), 1u);
}

TEST_F(PadScript, OverlappingPressesAreToldOnceEach) {
    load("1000 START 1000 LSL 1040 LSR\n");
    // Twenty reads, from 1000 to 1380, while all three presses overlap from 1040 on. START and LSL
    // share a time, so remembering just the last line told would repeat them.
    for (uint32_t t = 1000; t < 1400; t += 20) at(t);
    EXPECT_EQ(log_.count("  [PADSCRIPT] 1000 ms: START\n"), 1u);
    EXPECT_EQ(log_.count("  [PADSCRIPT] 1000 ms: LSL\n"), 1u);
    EXPECT_EQ(log_.count("  [PADSCRIPT] 1040 ms: LSR\n"), 1u);
}

TEST_F(PadScript, AnAnchorWaitsForItsPath) {
    load("lvl+0 START lvl+200 B\n");
    EXPECT_EQ(at(5000).buttons, 0);
    xbox_PadScriptNotePath("d:\\media\\menu.xbe");
    EXPECT_EQ(at(6000).buttons, 0);
    tick() = 8000;
    xbox_PadScriptNotePath("d:\\data\\lvl03.bin");  // stamped at 8000
    tick() = 9000;
    xbox_PadScriptNotePath("d:\\data\\lvl04.bin");  // seen already: no new stamp
    // Tick 7999, one before the stamp. A stamp taken from the second path, at 9000, would leave
    // START up at at(7000) below.
    EXPECT_EQ(at(6999).buttons, 0);
    EXPECT_EQ(at(7000).buttons, XPAD_START);
    EXPECT_EQ(at(7399).buttons, XPAD_START);
    EXPECT_EQ(at(7400).buttons, 0);
    // Tick 8200 is the stamp plus 200. The clock steps back from 8400 for this, as B lasts until
    // 8599.
    EXPECT_EQ(at(7200).analog[XPAD_B], 255);
    // A null path has to be accepted; returning from the call is the whole check.
    xbox_PadScriptNotePath(nullptr);
}

// A "log:" anchor counts from the first log line holding its text ("_" a
// blank); paths never stamp it, nor log lines a path anchor.
TEST_F(PadScript, LogAnchorsCountFromTheFirstLineHoldingTheirText) {
    load("log:in_the_host's_game+0 A log:in_the_host's_game+500 B lvl+0 START\n");
    // Stops the test here if nothing watches the log, since no later line could then stamp the
    // anchor.
    ASSERT_NE(__atomic_load_n(&mk_dbg_watch, __ATOMIC_ACQUIRE), nullptr);
    tick() = 2000;
    // Near misses: this line lacks the "'s", and the next has underscores where the anchor wants
    // blanks.
    mk_dbg("[NET] in the host game: player 2 of 2\n");
    mk_dbg("[NET] in_the_host's_game\n");
    xbox_PadScriptNotePath("d:\\in the host's game");
    xbox_PadScriptNotePath("d:\\log:in_the_host's_game");  // the anchor's own name as a path
    mk_dbg("[NET] lvl03 is a path's word\n");
    EXPECT_EQ(at(1500).analog[XPAD_A], 0);
    EXPECT_EQ(at(1500).buttons, 0);
    tick() = 3000;
    mk_dbg("[NET] in the host's game: player 2 of 2\n");  // stamped at 3000
    tick() = 3300;
    mk_dbg("[NET] in the host's game: player 2 of 2\n");  // seen already
    EXPECT_EQ(at(1999).analog[XPAD_A], 0);
    // Tick 3000, the stamp itself. Had one of the near misses stamped the anchor at 2000, A would
    // have ended at 2399 and be up here.
    EXPECT_EQ(at(2000).analog[XPAD_A], 255);
    EXPECT_EQ(at(2399).analog[XPAD_A], 255);
    // Tick 3400. If the repeated line at 3300 had moved the stamp, A would still be down.
    EXPECT_EQ(at(2400).analog[XPAD_A], 0);
    EXPECT_EQ(at(2499).analog[XPAD_B], 0);
    EXPECT_EQ(at(2500).analog[XPAD_B], 255);
    EXPECT_EQ(at(2500).buttons, 0) << "the path anchor is not stamped by a log line";
}

// Without a log anchor no line is watched; the reset stops the watch.
TEST_F(PadScript, OnlyLogAnchorsWatchTheLog) {
    load("lvl+0 START 100 A\n");
    EXPECT_EQ(__atomic_load_n(&mk_dbg_watch, __ATOMIC_ACQUIRE), nullptr);
    load("log:x+0 A\n");
    EXPECT_NE(__atomic_load_n(&mk_dbg_watch, __ATOMIC_ACQUIRE), nullptr);
    xbox_input_reset_for_tests();
    EXPECT_EQ(__atomic_load_n(&mk_dbg_watch, __ATOMIC_ACQUIRE), nullptr);
}

TEST_F(PadScript, ClearStopsOnlyTheUnanchoredLines) {
    // LEFT stands after CLEAR in the file but has a plain time, so it is cleared as well. Without
    // CLEAR both UP and LEFT would last until 399.
    load("0 UP 100 CLEAR lvl+0 DOWN 0 LEFT\n");
    EXPECT_EQ(at(50).buttons, XPAD_DPAD_UP | XPAD_DPAD_LEFT);
    at(100);  // fires
    EXPECT_EQ(log_.count("  [PADSCRIPT] cleared the timed lines\n"), 1u);
    EXPECT_EQ(at(150).buttons, 0);
    tick() = 1200;
    // Stamped at tick 1200, after the CLEAR, so DOWN runs from at(200) to at(599).
    xbox_PadScriptNotePath("lvl");
    EXPECT_EQ(at(300).buttons, XPAD_DPAD_DOWN);
    // Still within 400 ms of CLEAR's own time, yet it must not fire a second time.
    at(400);
    EXPECT_EQ(log_.count("cleared"), 1u);
}

TEST_F(PadScript, FlagsRaiseOnce) {
    // Flags run from 1 to 31, so FLAG0 and FLAG32 are refused, as is FLAGX, which has no number.
    // FLAG5 comes twice to show that the second raises and logs nothing new.
    load("0 FLAG0 0 FLAG32 10 FLAG5 20 FLAG5 0 FLAGX\n");
    at(5);
    EXPECT_EQ(xbox_PadScriptFlag(5), 0);
    at(10);
    EXPECT_EQ(xbox_PadScriptFlag(5), 1);
    at(30);
    at(3000);
    // Unlike a press, a flag does not end after 400 ms.
    EXPECT_EQ(xbox_PadScriptFlag(5), 1);
    EXPECT_EQ(log_.count("  [PADSCRIPT] 10 ms: flag 5\n"), 1u);
    EXPECT_EQ(log_.count("flag"), 1u);
    // 0, 32 and -1 are out of range and must answer 0; 1 and 31 are in range but were not raised.
    for (int n : {0, 32, -1, 1, 31}) EXPECT_EQ(xbox_PadScriptFlag(n), 0) << n;
    EXPECT_EQ(at(10).buttons, 0);  // flags press nothing
}

// One action and the whole pad state expected from it, so that an action that also touches another
// button or axis fails.
struct action_case {
    const char* action;
    uint16_t buttons;
    int analog_index;  // -1: none
    int16_t lx, ly, rx, ry;
};

// A number after a stick action is a percentage of the full push, cut towards zero and held to
// 100: LSU50 gives 32767 * 50 / 100 = 16383, LSL50 gives -16384 and LSL150 stays at -32768. LSD50
// is expected to do nothing, like the unknown names and the lower-case "start".
TEST_F(PadScript, Actions) {
    const action_case cases[] = {
        {"UP", XPAD_DPAD_UP, -1, 0, 0, 0, 0}, {"RIGHT", XPAD_DPAD_RIGHT, -1, 0, 0, 0, 0},
        {"BACK", XPAD_BACK, -1, 0, 0, 0, 0},  {"L3", XPAD_LS_CLICK, -1, 0, 0, 0, 0},
        {"Y", 0, XPAD_Y, 0, 0, 0, 0},         {"WHITE", 0, XPAD_WHITE, 0, 0, 0, 0},
        {"RT", 0, XPAD_RT, 0, 0, 0, 0},       {"LSU", 0, -1, 0, 32767, 0, 0},
        {"LSD", 0, -1, 0, -32768, 0, 0},      {"LSL", 0, -1, -32768, 0, 0, 0},
        {"RSR", 0, -1, 0, 0, 32767, 0},       {"RSD", 0, -1, 0, 0, 0, -32768},
        {"RSL", 0, -1, 0, 0, -32768, 0},      {"LSL50", 0, -1, -16384, 0, 0, 0},
        {"LSL150", 0, -1, -32768, 0, 0, 0},   {"LSU100", 0, -1, 0, 32767, 0, 0},
        {"LSU50", 0, -1, 0, 16383, 0, 0},     {"LSR25", 0, -1, 8191, 0, 0, 0},
        {"LSL100", 0, -1, -32768, 0, 0, 0},   {"LSU150", 0, -1, 0, 32767, 0, 0},
        {"LSD50", 0, -1, 0, 0, 0, 0},         {"start", 0, -1, 0, 0, 0, 0},
        {"LSUx", 0, -1, 0, 0, 0, 0},          {"R3", 0, -1, 0, 0, 0, 0},
    };
    for (const action_case& c : cases) {
        xbox_input_reset_for_tests();
        install(host_);
        load(std::string("0 ") + c.action + "\n");
        // A line at time 0 is already active at the tick of the load.
        xbox_pad_state s = at(0);
        EXPECT_EQ(s.buttons, c.buttons) << c.action;
        for (int k = 0; k < 8; k++) EXPECT_EQ(s.analog[k], k == c.analog_index ? 255 : 0) << c.action << " " << k;
        EXPECT_EQ(s.lx, c.lx) << c.action;
        EXPECT_EQ(s.ly, c.ly) << c.action;
        EXPECT_EQ(s.rx, c.rx) << c.action;
        EXPECT_EQ(s.ry, c.ry) << c.action;
    }
}

TEST_F(PadScript, ActiveLinesAddUp) {
    load("0 A 0 UP 0 LSU 100 LSD 100 B\n");
    xbox_pad_state s = at(150);
    EXPECT_EQ(s.analog[XPAD_A], 255);
    EXPECT_EQ(s.analog[XPAD_B], 255);
    EXPECT_EQ(s.buttons, XPAD_DPAD_UP);
    EXPECT_EQ(s.ly, -32768);  // the later line wins
    // It only adds.
    xbox_pad_state held{};
    held.buttons = XPAD_BACK;
    // The same moment as at(150), set by hand because at() would begin with an empty state and
    // lose the held BACK.
    tick() = 1150;
    pad_script(&held);
    EXPECT_EQ(held.buttons, XPAD_BACK | XPAD_DPAD_UP);
}

TEST_F(PadScript, TimesAreCNumbers) {
    // Read with C's prefixes: 0x10 is 16 and 010 is octal 8. B is therefore down from 8 to 407 and
    // A from 16 to 415, which is why 408 finds A alone.
    load("0x10 A 010 B\n");
    xbox_pad_state s = at(8);
    EXPECT_EQ(s.analog[XPAD_A], 0);
    EXPECT_EQ(s.analog[XPAD_B], 255);
    s = at(16);
    EXPECT_EQ(s.analog[XPAD_A], 255);
    s = at(408);
    EXPECT_EQ(s.analog[XPAD_A], 255);
    EXPECT_EQ(s.analog[XPAD_B], 0);
}

TEST_F(PadScript, MalformedPairsAreReportedAndSkipped) {
    // Nine pairs, of which "0 Y" alone is good. The rest have broken times, an empty or overlong
    // anchor text, a negative time, an overlong action, and a time too large for 32 bits.
    load(
        "abc START\n12x A\nlvl+ B\n+5 X\n-5 BLACK\n0 Y\nwayyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy+0 LT\n0 "
        "ACTIONTOOLONGFORME\n"
        "99999999999 RT\n");
    xbox_pad_state s = at(0);
    EXPECT_EQ(s.buttons, 0);
    for (int k = 0; k < 8; k++) EXPECT_EQ(s.analog[k], k == XPAD_Y ? 255 : 0) << k;
    EXPECT_EQ(log_.count("skipped"), 8u);
    EXPECT_EQ(log_.count("pair 1 \"abc START\" skipped: not a time"), 1u);
    EXPECT_EQ(log_.count("pair 3 \"lvl+ B\" skipped: not a time"), 1u);
    EXPECT_EQ(log_.count("pair 4 \"+5 X\" skipped: an anchor text needs 1 to 31 characters"), 1u);
    // Pairs are numbered as they stand in the file, skipped ones included. The report shows the
    // first 15 characters of the action.
    EXPECT_EQ(log_.count("pair 8 \"0 ACTIONTOOLONGFO\" skipped: too long"), 1u);
    // Skipped pairs take up neither a line nor an anchor.
    EXPECT_EQ(log_.count(": 1 lines, 0 anchors"), 1u);
}

TEST_F(PadScript, AnActionIsCutToSevenCharacters) {
    // Eight characters are cut to seven, whereas the 18 of ACTIONTOOLONGFORME above get the whole
    // pair skipped.
    load("0 LSU50000\n");  // read as LSU5000: clamped to a full push
    EXPECT_EQ(at(0).ly, 32767);
}

TEST_F(PadScript, ATimeWithoutAnActionEndsTheFile) {
    // The good pair before the lone time is kept.
    load("0 A 100");
    EXPECT_EQ(at(0).analog[XPAD_A], 255);
    EXPECT_EQ(log_.count("a time without an action at the end"), 1u);
}

TEST_F(PadScript, The513thPairIsNotRead) {
    std::string text;
    // Fills all 512 places with presses due long after the test looks, so the A that follows is
    // the one thing that could show at 0.
    for (int k = 0; k < 512; k++) text += "100000 B\n";
    text += "0 A\n";
    load(text);
    EXPECT_EQ(at(0).analog[XPAD_A], 0);
    EXPECT_EQ(log_.count("only the first 512 lines are used"), 1u);
}

TEST_F(PadScript, The33rdAnchorIsDropped) {
    std::string text;
    for (int k = 0; k < 32; k++) text += "anchor" + std::to_string(k) + "+0 B\n";
    // anchor32 finds all 32 places taken and its line is lost; anchor5 already has a place, so its
    // second line needs no new one.
    text += "anchor32+0 A\nanchor5+0 X\n";
    load(text);
    tick() = 2000;
    // One path stamps each anchor whose text it holds. This one also holds "anchor3", at the start
    // of "anchor32".
    xbox_PadScriptNotePath("anchor32 and anchor5");
    xbox_pad_state s = at(1000);
    EXPECT_EQ(s.analog[XPAD_A], 0);
    EXPECT_EQ(s.analog[XPAD_X], 255);  // an existing anchor is still used
    EXPECT_EQ(s.analog[XPAD_B], 255);
    EXPECT_EQ(log_.count("more than 32 anchors"), 1u);
}

TEST_F(PadScript, AMissingFileIsAnEmptyScript) {
    set_env("VAVODO_PAD_SCRIPT", (dir_.path() / "none.txt").string().c_str());
    xbox_pad_state s{};
    // Called with no pad_script_load() before it; the file must still have been tried, and
    // reported once.
    pad_script(&s);
    EXPECT_EQ(s.buttons, 0);
    EXPECT_EQ(log_.count("cannot open"), 1u);
}

// At file scope because the clock lambdas capture nothing. It keeps its value from test to test,
// so each test sets it before the clock is read.
uint32_t s_game_ms;

TEST_F(PadScript, GameTimeWhenAskedAndInstalled) {
    // Spelled out instead of using load(), because the switch and the game's clock must be in
    // place when the script takes its base. With a base of 50, "100 A" is due at game time 150.
    std::ofstream(path_, std::ios::binary) << "100 A\n";
    set_env("VAVODO_PAD_SCRIPT", path_.string().c_str());
    mk_setenv("VAVODO_PAD_GAMETIME", "1");
    xbox_pad_clock = [] { return s_game_ms; };
    s_game_ms = 50;
    tick() = 777;
    pad_script_load();
    xbox_pad_state s{};
    s_game_ms = 149;
    tick() = 100000;  // the tick count no longer matters
    pad_script(&s);
    EXPECT_EQ(s.analog[XPAD_A], 0);
    s_game_ms = 150;
    pad_script(&s);
    EXPECT_EQ(s.analog[XPAD_A], 255);
    // The clock's own value, not the time since the script's base.
    EXPECT_EQ(pad_now(), 150u);
}

TEST_F(PadScript, GameTimeBeforeItsClockIsInstalledIsZero) {
    std::ofstream(path_, std::ios::binary) << "100 A\n";
    set_env("VAVODO_PAD_SCRIPT", path_.string().c_str());
    mk_setenv("VAVODO_PAD_GAMETIME", "1");
    // With no clock installed the base is 0, so the line is due at game time 100. A base taken
    // from the tick count, 5000, would leave A up there.
    xbox_pad_clock = nullptr;
    tick() = 5000;  // not the base: the game's clock is
    pad_script_load();
    EXPECT_EQ(pad_now(), 0u);
    xbox_pad_clock = [] { return s_game_ms; };
    xbox_pad_state s{};
    s_game_ms = 99;
    pad_script(&s);
    EXPECT_EQ(s.analog[XPAD_A], 0);
    s_game_ms = 100;
    pad_script(&s);
    EXPECT_EQ(s.analog[XPAD_A], 255);
}

TEST_F(PadScript, TheTickCountWithoutTheSwitch) {
    // A game clock is installed, but without the switch pad_now() must ignore its 5 and give the
    // tick count.
    xbox_pad_clock = [] { return 5u; };
    tick() = 4242;
    EXPECT_EQ(pad_now(), 4242u);
}

// Frames of a fixed length run as fast as their code: the script keeps to
// the game's clock without being asked, and a length of 0 (or none that
// reads as a number) is no fixed length.
TEST_F(PadScript, GameTimeOnTheFastClock) {
    // 5 is the game clock's answer and 4242 the tick count's. The 0.5 shows that a fraction of a
    // millisecond is a fixed length too and is not cut to 0.
    const struct {
        const char* frame_ms;
        uint32_t now;
    } cases[] = {{"20", 5u}, {"0.5", 5u}, {"0", 4242u}, {"-20", 4242u}, {"fast", 4242u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame_ms);
        set_env("MK_FAKE_FRAME_MS", c.frame_ms);
        mk_env_reset_for_tests();
        xbox_pad_clock = [] { return 5u; };
        tick() = 4242;
        EXPECT_EQ(pad_now(), c.now);
    }
}

TEST_F(PadScript, TheKeyboardStateCarriesTheScript) {
    load("0 START\n");
    // 100 ms into the press. The clock stays here for the raw check below, so the 0 found there
    // comes from the switch and not from the press running out.
    tick() = 1100;
    xbox_pad_state s{};
    keyboard_state(&s);
    EXPECT_EQ(s.buttons, XPAD_START);
    // Raw mode leaves the keyboard alone: the script acts on the host pad.
    mk_setenv("VAVODO_PAD_SCRIPT_RAW", "1");
    mk_env_reset_for_tests();
    keyboard_state(&s);
    EXPECT_EQ(s.buttons, 0);
}

}  // namespace
