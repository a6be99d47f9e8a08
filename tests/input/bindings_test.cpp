// Key and pad bindings: the lines of section Controls, assignments with their
// swaps and stored lines, resets, key names and formatting.
#include "input/bindings.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "input_test_support.h"


namespace VAVODO_TEST_FILE {
using namespace input_test;

using lines = std::vector<std::pair<std::string, std::string>>;
// The save handler gets a key and a value with no context pointer, so its record lives at
// namespace scope and SetUp empties it before each test. Entries stay in call order, and tests
// compare the whole list, which pins the order of the stored lines as well as their text.
lines s_stored;

void store(const char* key, const char* value) {
    s_stored.emplace_back(key, value);
}

// Reads the three key slots in order so that one comparison covers them all; 0 stands for an empty
// slot.
std::array<uint32_t, 3> keys_of(int action) {
    return {xbox_BindKey(action, 0), xbox_BindKey(action, 1), xbox_BindKey(action, 2)};
}

// The '#' fill tells an untouched buffer from an empty result, so an expected "" means that a
// terminator was really written. A size below 96 tests truncation; it must not exceed 96, the
// length of the buffer.
std::string format(int action, int size = 96) {
    char buf[96];
    memset(buf, '#', sizeof buf);
    xbox_BindFormatKeys(action, buf, size);
    return buf;
}

class Bindings : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        s_stored.clear();
        // This counts as the first load of the defaults, the one that also fills the pads of
        // players 2 to 4. A later xbox_BindDefaults in a test of this fixture is therefore a
        // repeated one.
        xbox_BindDefaults(0);
    }
};

// A settings line, the action it changes and all three slots expected afterwards, with 0 for the
// unused ones.
struct key_line_case {
    const char* key;
    const char* value;
    int action;
    std::array<uint32_t, 3> codes;
};

TEST_F(Bindings, KeyLines) {
    // The L sits at offset 132, after two characters and 130 spaces. Reading past the limit would
    // give {75, 76, 0} instead of {75, 0, 0}.
    const std::string long_value = "K," + std::string(130, ' ') + "L";
    // The rows run without a reset in between, so a line has to replace the action's old keys
    // rather than add to them. Unknown names are skipped without using up a slot: in "F5, Key BA,
    // Foo, Return, Esc" Foo vanishes, Return becomes the third key and Esc, a fourth, is dropped.
    // F24 is 111 + 24 = 135, while F0 and F25 are no names; "Key" takes hex digits, and "Key 0"
    // gives nothing because 0 means empty.
    const key_line_case cases[] = {
        {"kb_a", "K, Mouse Left, Space", ACT_A, {75, 1, 32}},
        {"kb_a", "-", ACT_A, {0, 0, 0}},
        {"kb_a", " , x", ACT_A, {88, 0, 0}},
        {"kb_a", "", ACT_A, {0, 0, 0}},
        {"kb_start", "F5, Key BA, Foo, Return, Esc", ACT_START, {116, 186, 13}},
        {"KB_A", "k", ACT_A, {75, 0, 0}},
        {"kb_Walk", "lmb, Right click, MMB", ACT_WALK, {1, 2, 4}},
        {"kb_walk", "LEFT CLICK, rmb, middle click", ACT_WALK, {1, 2, 4}},
        {"kb_a", "F24, F25, F0, f1", ACT_A, {135, 112, 0}},
        {"kb_a", "Key 0, Key 1FF, key e2, Key, Key zz", ACT_A, {0x1FF, 0xE2, 0}},
        {"kb_a", "num 8, escape, RETURN", ACT_A, {104, 27, 13}},
        {"kb_a", "\t[ ,\t] , Num *", ACT_A, {219, 221, 106}},
        {"kb_a", "AB, 12, -x", ACT_A, {0, 0, 0}},
        {"kb_a", long_value.c_str(), ACT_A, {75, 0, 0}},  // only 127 characters are read
    };
    for (const key_line_case& c : cases) {
        // The result says that the key names a binding, not that the value was understood: "AB,
        // 12, -x" also returns 1 and leaves the action without keys.
        EXPECT_EQ(xbox_BindSet(c.key, c.value), 1) << c.key << "=" << c.value;
        EXPECT_EQ(keys_of(c.action), c.codes) << c.key << "=" << c.value;
    }
}

// Lines starting with pad_ set player 1, p2pad_ to p4pad_ one of the others. Button numbers start
// at 1, with 0 for none, and case is ignored in keys and button names.
TEST_F(Bindings, PadLines) {
    EXPECT_EQ(xbox_BindSet("pad_lt", "RB"), 1);
    EXPECT_EQ(xbox_BindPad(ACT_LT), 6u);
    EXPECT_EQ(xbox_BindSet("PAD_B", "d-pad UP"), 1);
    EXPECT_EQ(xbox_BindPad(ACT_B), 11u);
    // Player 3 only.
    EXPECT_EQ(xbox_BindSet("p3pad_start", "Back"), 1);
    EXPECT_EQ(xbox_BindPadP(3, ACT_START), 10u);
    EXPECT_EQ(xbox_BindPadP(2, ACT_START), 9u);
    EXPECT_EQ(xbox_BindPadP(4, ACT_START), 9u);
    EXPECT_EQ(xbox_BindPad(ACT_START), 9u);
    EXPECT_EQ(xbox_BindSet("P2PAD_X", "none"), 1);
    EXPECT_EQ(xbox_BindPad2(ACT_X), 0u);
    // Applied but unchanged: not a pad button name.
    uint32_t rev = xbox_bind_rev;
    EXPECT_EQ(xbox_BindSet("pad_a", "bogus"), 1);
    EXPECT_EQ(xbox_BindPad(ACT_A), 1u);
    // The revision counts accepted lines, not changed values: it rises by one although action a
    // keeps button 1.
    EXPECT_EQ(xbox_bind_rev, rev + 1);
}

// A refused line returns 0 and leaves the bindings and the revision alone. Directions and walk
// take no pad button, the player digit runs from 2 to 4 so p1pad_ is no second spelling of pad_,
// and a bare prefix names no action.
TEST_F(Bindings, LinesThatAreNotBindings) {
    const std::pair<const char*, const char*> cases[] = {
        {"pad_move_up", "A"}, {"p2pad_walk", "A"}, {"p5pad_a", "A"}, {"p1pad_a", "A"}, {"pxpad_a", "A"},
        {"kb_nothing", "K"},  {"layout", "wasd"},  {"kb_", "K"},     {"pad_", "A"},    {"", "K"},
    };
    uint32_t rev = xbox_bind_rev;
    for (const auto& [key, value] : cases) EXPECT_EQ(xbox_BindSet(key, value), 0) << key;
    EXPECT_EQ(xbox_BindSet(nullptr, "K"), 0);
    EXPECT_EQ(xbox_bind_rev, rev);
    EXPECT_EQ(keys_of(ACT_A), (std::array<uint32_t, 3>{75, 1, 32}));
    EXPECT_EQ(xbox_BindPad(ACT_A), 1u);
}

// Lines and defaults are what start-up loads, so they must not come back through the save handler.
// Q and B differ from the defaults of action a, so the silence is not due to unchanged values.
TEST_F(Bindings, LoadingLinesStoresNothing) {
    xbox_BindSetSaveHandler(store);
    xbox_BindSet("kb_a", "Q");
    xbox_BindSet("pad_a", "B");
    xbox_BindDefaults(1);
    EXPECT_TRUE(s_stored.empty());
}

TEST_F(Bindings, DefaultLayouts) {
    EXPECT_EQ(format(ACT_A), "K, Mouse Left, Space");
    EXPECT_EQ(format(ACT_START), "Enter, Esc");
    EXPECT_EQ(format(ACT_RS_CLICK), "Mouse Middle");
    EXPECT_EQ(format(ACT_LOOK_UP), "Num 8");
    xbox_BindDefaults(1);
    // Loading a layout replaces the keys: nothing is left of the three that a had before.
    EXPECT_EQ(format(ACT_A), "Z");
    EXPECT_EQ(format(ACT_LT), "1");
    EXPECT_EQ(format(ACT_RS_CLICK), "Ctrl");
    EXPECT_EQ(format(ACT_MOVE_UP), "Num 8");
    EXPECT_EQ(format(ACT_LOOK_UP), "I");
    // Pad: action n on button n + 1; the stick directions and walk have none.
    for (int a = 0; a < BIND_ACTIONS; a++) EXPECT_EQ(xbox_BindPad(a), a < 16 ? uint32_t(a + 1) : 0u) << a;
}

TEST_F(Bindings, OnlyTheFirstDefaultsFillTheOtherPlayers) {
    // Y on action a differs from the default 1, so a second fill of player 2's row would show.
    xbox_BindAssignPadP(2, ACT_A, 4);
    xbox_BindDefaults(0);
    EXPECT_EQ(xbox_BindPadP(2, ACT_A), 4u);
    EXPECT_EQ(xbox_BindPadP(3, ACT_A), 1u);
}

// Derives from InputTest directly, so no defaults are loaded yet and the first call of a test has
// to do it.
class LazyBindings : public InputTest {};

TEST_F(LazyBindings, AQueryBeforeStartUpLoadsTheNamedLayout) {
    // Must be set before the first query, because that query picks the layout. Z is what layout 1
    // gives action a.
    mk_setenv("VAVODO_KB_LAYOUT", "Classic");
    EXPECT_EQ(xbox_BindKey(ACT_A, 0), uint32_t('Z'));
    EXPECT_EQ(xbox_BindPadP(4, ACT_Y), 4u);
}

// The line has to load the defaults first and then apply itself. If it only stored Q, the next
// query would load the defaults over it; the L on action b shows that the rest of the table was
// filled.
TEST_F(LazyBindings, ALineBeforeStartUpIsNotWipedByTheDefaults) {
    EXPECT_EQ(xbox_BindSet("kb_a", "Q"), 1);
    EXPECT_EQ(xbox_BindKey(ACT_A, 0), uint32_t('Q'));
    EXPECT_EQ(xbox_BindKey(ACT_B, 0), uint32_t('L'));
}

TEST_F(Bindings, AssigningAKeyTakesItFromItsAction) {
    xbox_BindSetSaveHandler(store);
    xbox_BindAssignKey(ACT_BACK, 32);
    EXPECT_EQ(format(ACT_A), "K, Mouse Left");
    EXPECT_EQ(format(ACT_BACK), "Space, Backspace, Tab");
    // The action that loses the key is stored before the one that gains it.
    EXPECT_EQ(s_stored, (lines{{"kb_a", "K, Mouse Left"}, {"kb_back", "Space, Backspace, Tab"}}));
}

TEST_F(Bindings, AssigningAKeyTheActionHasMovesItFirst) {
    xbox_BindSetSaveHandler(store);
    xbox_BindAssignKey(ACT_A, 1);
    EXPECT_EQ(format(ACT_A), "Mouse Left, K, Space");
    // No other action held the key, so a single line is stored.
    EXPECT_EQ(s_stored, (lines{{"kb_a", "Mouse Left, K, Space"}}));
    // A fourth key drops the third.
    xbox_BindAssignKey(ACT_A, 'Q');
    EXPECT_EQ(format(ACT_A), "Q, Mouse Left, K");
    // A key held twice by one action goes at once.
    xbox_BindSet("kb_b", "M, N, M");
    // Drops the lines of the assignments above, so the list below holds this step alone.
    s_stored.clear();
    xbox_BindAssignKey(ACT_X, 'M');
    EXPECT_EQ(format(ACT_B), "N");
    EXPECT_EQ(format(ACT_X), "M, J, Mouse Right");
    EXPECT_EQ(s_stored, (lines{{"kb_b", "N"}, {"kb_x", "M, J, Mouse Right"}}));
}

// Actions run from 0 to 24 and pad buttons from 0 to 16, and the calls ending in P take players 2
// to 4, since player 1 has calls of its own. The two checks at the end cover all of these calls
// together.
TEST_F(Bindings, AssignmentsOutsideTheirRangesChangeNothing) {
    xbox_BindSetSaveHandler(store);
    uint32_t rev = xbox_bind_rev;
    xbox_BindAssignKey(ACT_A, 0);
    xbox_BindAssignKey(25, 'Q');
    xbox_BindAssignKey(-1, 'Q');
    xbox_BindClearKeys(25);
    xbox_BindAssignPad(ACT_A, 17);
    xbox_BindAssignPad(ACT_MOVE_UP, 1);
    xbox_BindAssignPadP(1, ACT_A, 2);
    xbox_BindAssignPadP(5, ACT_A, 2);
    xbox_BindResetPadP(1);
    EXPECT_TRUE(s_stored.empty());
    EXPECT_EQ(xbox_bind_rev, rev);
}

// A stored dash reads back as three empty slots, so a cleared action stays cleared after a reload.
TEST_F(Bindings, ClearingStoresADash) {
    xbox_BindSetSaveHandler(store);
    xbox_BindClearKeys(ACT_A);
    EXPECT_EQ(keys_of(ACT_A), (std::array<uint32_t, 3>{0, 0, 0}));
    EXPECT_EQ(s_stored, (lines{{"kb_a", "-"}}));
}

TEST_F(Bindings, PadAssignmentSwaps) {
    xbox_BindSetSaveHandler(store);
    uint32_t rev = xbox_bind_rev;
    xbox_BindAssignPad(ACT_B, 1);  // A onto action b: a gets b's old B
    EXPECT_EQ(xbox_BindPad(ACT_A), 2u);
    EXPECT_EQ(xbox_BindPad(ACT_B), 1u);
    EXPECT_EQ(s_stored, (lines{{"pad_a", "B"}, {"pad_b", "A"}}));
    // Only growth is required here, not a number of steps.
    EXPECT_GT(xbox_bind_rev, rev);
    EXPECT_EQ(xbox_BindPad2(ACT_A), 1u);  // other players untouched
    // None only clears.
    s_stored.clear();
    xbox_BindAssignPadP(2, ACT_X, 0);
    EXPECT_EQ(xbox_BindPadP(2, ACT_X), 0u);
    EXPECT_EQ(s_stored, (lines{{"p2pad_x", "None"}}));
    // Player 2: Y onto start swaps within player 2's row only.
    s_stored.clear();
    xbox_BindAssignPad2(ACT_START, 4);
    EXPECT_EQ(xbox_BindPad2(ACT_Y), 9u);
    EXPECT_EQ(xbox_BindPad(ACT_Y), 4u);
    EXPECT_EQ(s_stored, (lines{{"p2pad_y", "Start"}, {"p2pad_start", "Y"}}));
}

TEST_F(Bindings, ResetAllStoresEveryPlayerOneLine) {
    xbox_BindAssignKey(ACT_A, 'Q');
    xbox_BindAssignPad(ACT_A, 3);
    xbox_BindAssignPadP(2, ACT_A, 4);
    // Installed after the three assignments, so the list holds just what the reset stores.
    xbox_BindSetSaveHandler(store);
    xbox_BindResetAll();
    int kb = 0, pad = 0, other = 0;
    for (const auto& [key, value] : s_stored) {
        // Tests for a prefix at position 0. A p2pad_ line has pad_ further in, so it would count
        // as other and fail the check for 0.
        if (key.rfind("kb_", 0) == 0)
            kb++;
        else if (key.rfind("pad_", 0) == 0)
            pad++;
        else
            other++;
    }
    EXPECT_EQ(kb, 25);
    EXPECT_EQ(pad, 16);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(s_stored.front(), std::make_pair(std::string("kb_a"), std::string("K, Mouse Left, Space")));
    EXPECT_EQ(s_stored.back(), std::make_pair(std::string("pad_rs_click"), std::string("RS click")));
    EXPECT_EQ(xbox_BindPad(ACT_A), 1u);
    EXPECT_EQ(xbox_BindPadP(2, ACT_A), 4u);  // players 2 to 4 keep theirs
}

TEST_F(Bindings, ResetOfOnePlayersPad) {
    xbox_BindAssignPadP(3, ACT_A, 4);
    xbox_BindAssignPadP(2, ACT_A, 4);
    xbox_BindSetSaveHandler(store);
    xbox_BindResetPadP(3);
    EXPECT_EQ(xbox_BindPadP(3, ACT_A), 1u);
    // Giving Y to action a had swapped A onto action y, so the reset has to restore both.
    EXPECT_EQ(xbox_BindPadP(3, ACT_Y), 4u);
    EXPECT_EQ(xbox_BindPadP(2, ACT_A), 4u);
    ASSERT_EQ(s_stored.size(), 16u);
    EXPECT_EQ(s_stored[0], std::make_pair(std::string("p3pad_a"), std::string("A")));
    s_stored.clear();
    xbox_BindResetPad2();
    EXPECT_EQ(xbox_BindPadP(2, ACT_A), 1u);
    EXPECT_EQ(s_stored.size(), 16u);
}

// Codes without a name of their own read as "Key" and at least two hex digits: 136, just past F24,
// is "Key 88". A number out of range gives a text too, "None" or "", not null.
TEST_F(Bindings, KeyNames) {
    const std::pair<uint32_t, const char*> cases[] = {
        {1, "Mouse Left"}, {186, "Semicolon"}, {222, "Quote"},  {226, "Key E2"},    {'Q', "Q"},    {'7', "7"},
        {112, "F1"},       {135, "F24"},       {136, "Key 88"}, {0x1FF, "Key 1FF"}, {0, "Key 00"}, {111, "Num /"},
    };
    for (const auto& [code, name] : cases) EXPECT_STREQ(xbox_BindKeyName(code), name) << code;
    EXPECT_STREQ(xbox_BindPadName(16), "RS click");
    EXPECT_STREQ(xbox_BindPadName(17), "None");
    EXPECT_STREQ(xbox_BindActionName(ACT_MOVE_UP), "Move forward");
    EXPECT_STREQ(xbox_BindActionKey(ACT_WALK), "walk");
    EXPECT_STREQ(xbox_BindActionKey(25), "");
    EXPECT_EQ(xbox_BindIsButton(15), 1);
    EXPECT_EQ(xbox_BindIsButton(16), 0);
}

TEST_F(Bindings, EveryKeyNameReadsBackAsItsCode) {
    // Starts at 1 because 0 means no key and cannot be read back. Two codes sharing a name would
    // fail here, as the name can only lead to one of them.
    for (uint32_t code = 1; code < 256; code++) {
        std::string name = xbox_BindKeyName(code);
        ASSERT_EQ(xbox_BindSet("kb_a", name.c_str()), 1);
        EXPECT_EQ(xbox_BindKey(ACT_A, 0), code) << name;
    }
}

// The size includes the terminator, so 8 leaves seven characters, "K, Mous". Size 0 and a null
// buffer write nothing, while an action out of range still gives an empty text.
TEST_F(Bindings, FormattingNeverPassesTheBuffer) {
    EXPECT_EQ(format(ACT_A, 8), "K, Mous");
    EXPECT_EQ(format(ACT_A, 2), "K");
    EXPECT_EQ(format(ACT_A, 1), "");
    char untouched[4] = "abc";
    xbox_BindFormatKeys(ACT_A, untouched, 0);
    EXPECT_STREQ(untouched, "abc");
    xbox_BindFormatKeys(ACT_A, nullptr, 10);
    xbox_BindSet("kb_b", "Key E2, Semicolon");
    EXPECT_EQ(format(ACT_B), "Key E2, Semicolon");
    xbox_BindSet("kb_b", "-");
    EXPECT_EQ(format(ACT_B), "-");
    EXPECT_EQ(format(25), "");
}

TEST_F(Bindings, MadeUpNamesStayWholeAcrossThreads) {
    // The overlay and the prompts ask for names on different threads at once;
    // a name stays valid until the same thread asked for eight more.
    std::atomic<int> bad{0};
    // Each thread has its own 20 codes: F1 to F20, "Key 300" onwards and "Key 1000" onwards. The
    // window moves by one code per round, so a name left from another round or thread does not
    // match.
    auto worker = [&](uint32_t first) {
        for (int round = 0; round < 4000; round++) {
            const char* names[8];
            char expect[8][16];
            for (int k = 0; k < 8; k++) {
                uint32_t code = first + static_cast<uint32_t>((round + k) % 20);
                // Keeps the pointer, not a copy, so reuse of its buffer within these eight calls
                // would be seen.
                names[k] = xbox_BindKeyName(code);
                snprintf(expect[k], sizeof expect[k], code >= 112 && code <= 135 ? "F%u" : "Key %02X",
                         code >= 112 && code <= 135 ? code - 111 : code);
            }
            // Compares after all eight calls; checking right after each call would miss a name
            // overwritten by a later one.
            for (int k = 0; k < 8; k++)
                if (strcmp(names[k], expect[k]) != 0) bad++;
        }
    };
    std::thread a(worker, 112), b(worker, 0x300), c(worker, 0x1000);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(bad, 0);
}

}  // namespace
