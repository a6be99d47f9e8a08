// The overlay menu on a recording canvas, with the clock and the held keys
// set by the test.
#include "window/overlay_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/bindings.h"
#include "input/gfx_settings.h"
#include "input/input_host.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "window/notices.h"
#include "window/overlay_canvas.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {

uint64_t g_now;
// Time stands still unless a test moves g_now, so the repeat and blanking limits can be checked to
// the millisecond.
uint64_t fake_tick() {
    return g_now;
}

uint8_t g_keys[256];
int fake_key(uint32_t code) {
    return code < 256 ? g_keys[code] : 0;
}

// Bits of xbox_pad_state::buttons. A and B are missing here because they arrive as pressure values
// in analog[0] and analog[1].
enum : uint16_t { UP = 0x1, DOWN = 0x2, LEFT = 0x4, RIGHT = 0x8, START = 0x10, BACK = 0x20 };

int g_ach_n;
int ach_count() {
    return g_ach_n;
}
// Up to 32 names stay valid side by side; entry 32 would overwrite the text of entry 0.
const char* ach_name(int i) {
    static char names[32][16];
    snprintf(names[i % 32], sizeof names[0], "Feat %d", i);
    return names[i % 32];
}
const char* ach_desc(int) {
    return "Do the thing";
}
// Even entries are earned, so 20 entries give 10.
int ach_earned(int i) {
    return i % 2 == 0;
}

int g_tr_calls;
std::vector<std::string> g_tr_seen;
// Keeps each source text in g_tr_seen, so a test can tell what was handed over for translation and
// how often. The returned text lasts until the next call on the same thread.
const char* tr_mark(const char* text) {
    g_tr_calls++;
    g_tr_seen.push_back(text);
    static thread_local std::string out;
    out = std::string("~") + text;
    return out.c_str();
}

// Drives the menu through its public calls with the clock, keys, canvas and log all replaced.
// These are globals, so SetUp resets the menu, notices and bindings before each test, and TearDown
// removes the pointers to the fixture's canvas and the log file.
class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        mk_clock_override_for_tests(fake_tick);
        g_now = 100000;
        overlay_menu_reset_for_tests();
        notices_reset_for_tests();
        memset(g_keys, 0, sizeof g_keys);
        menu_set_key_source_for_tests(fake_key);
        overlay_canvas_set(&canvas_);
        xbox_gfxmenu_tr = nullptr;
        xbox_gfxmenu_rtl = 0;
        g_tr_calls = 0;
        g_tr_seen.clear();
        g_ach_n = 0;
        xbox_BindResetAll();
        // Log lines go to a temporary file that log() reads back from its start.
        mk_dbg_tee = tmpfile();
    }
    void TearDown() override {
        fclose(mk_dbg_tee);
        // Cleared right after the close, so nothing later can write to a closed file.
        mk_dbg_tee = nullptr;
        overlay_canvas_set(nullptr);
        overlay_menu_reset_for_tests();
        xbox_gfxmenu_tr = nullptr;
        mk_clock_override_for_tests(nullptr);
    }
    std::string log() { return vavodo_test::read_from_start(mk_dbg_tee); }
    // One poll with these buttons held; returns what the game gets.
    xbox_pad_state poll(uint16_t buttons, uint8_t a = 0, uint8_t b = 0, uint32_t advance = 20) {
        // The clock moves before the pad is read, so advance is the time since the previous poll.
        // The default of 20 keeps a press far below the 400 at which a held direction repeats.
        g_now += advance;
        xbox_pad_state st{};
        st.packet = 77;
        st.buttons = buttons;
        st.analog[0] = a;
        st.analog[1] = b;
        xbox_GfxMenuPad(&st);
        return st;
    }
    void open() {
        // Availability comes first because the toggle is refused without it.
        xbox_GfxMenuSetAvailable(1);
        xbox_GfxMenuToggle();
        ASSERT_EQ(xbox_GfxMenuIsOpen(), 1);
    }
    // The second poll releases the buttons, so the next press counts as a new one even for the
    // same button. Tests that need a button to stay down call poll instead.
    void press(uint16_t buttons, uint8_t a = 0, uint8_t b = 0) {
        poll(buttons, a, b);
        poll(0);
    }
    // Calls the real render entry point and keeps its results in the fixture. The locals start at
    // zero, so a render that fills in nothing leaves no values from an earlier frame.
    int render(int sw = 1920, int sh = 1080) {
        const uint32_t* px = nullptr;
        int w = 0, h = 0, v = 0;
        int shown = xbox_GfxMenuRender(sw, sh, &px, &w, &h, &v);
        pixels_ = px;
        w_ = w;
        h_ = h;
        version_ = v;
        return shown;
    }
    // Finds the first text that matches exactly, after translation and with any arrows around it.
    // The pointer refers into canvas_.ops and is lost when the list is cleared or grows. Since the
    // list collects across renders, clear it first when looking for text that an older frame may
    // have drawn too.
    const canvas_op* find_text(const std::string& text) const {
        for (const canvas_op& op : canvas_.ops)
            if (op.kind == canvas_op::TEXT && op.text == text) return &op;
        return nullptr;
    }
    recording_canvas canvas_;
    const uint32_t* pixels_ = nullptr;
    int w_ = 0, h_ = 0, version_ = 0;
};

TEST(MenuGeometry, SizesFollowTheScreen) {
    // In the accepted rows r is f * 8 / 5 rounded down, w is 36 * f and h is 36 * r: f = 18 gives
    // 28, 648 and 1008. A screen 300 wide gets f = 7, where the same height at 640 wide gets 8.
    struct {
        int sw, sh;
        bool ok;
        menu_geometry want;
    } cases[] = {
        {1920, 1080, true, {18, 28, 648, 1008}},
        {640, 480, true, {8, 12, 288, 432}},
        {3840, 2160, true, {37, 59, 1332, 2124}},
        {300, 480, true, {7, 11, 252, 396}},  // width-bound first
        {200, 150, false, {}},
    };
    for (const auto& c : cases) {
        menu_geometry g{};
        EXPECT_EQ(menu_geometry_for(c.sw, c.sh, &g), c.ok) << c.sw << "x" << c.sh;
        if (!c.ok) continue;
        EXPECT_EQ(g.f, c.want.f) << c.sw << "x" << c.sh;
        EXPECT_EQ(g.r, c.want.r) << c.sw << "x" << c.sh;
        EXPECT_EQ(g.w, c.want.w) << c.sw << "x" << c.sh;
        EXPECT_EQ(g.h, c.want.h) << c.sw << "x" << c.sh;
    }
}

TEST_F(Menu, RefusalsAreLoggedOnceEach) {
    xbox_GfxMenuToggle();
    // F10 meets the same refusal as the toggle, and the two together leave one log line.
    xbox_GfxMenuKey(0x79);
    EXPECT_EQ(xbox_GfxMenuIsOpen(), 0);
    xbox_gfxmenu_locked = 1;
    // The menu is made available while locked, so the refusal that follows can come only from the
    // lock.
    xbox_GfxMenuSetAvailable(1);
    xbox_GfxMenuToggle();
    xbox_GfxMenuToggle();
    EXPECT_EQ(xbox_GfxMenuIsOpen(), 0);
    std::string text = log();
    for (const char* line : {"  [GFXMENU] needs the Direct3D 11 renderer\n", "  [GFXMENU] not during an online game\n"}) {
        // The second search starts one character after the first match, so it finds the line only
        // if it was logged twice.
        size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << line;
        EXPECT_EQ(text.find(line, at + 1), std::string::npos) << line;
    }
    // 0 tells the caller that the menu did not use the key.
    EXPECT_EQ(xbox_GfxMenuKey(0x41), 0);
}

TEST_F(Menu, BackHeldThenStartOpensButNotTheOtherWayRound) {
    xbox_GfxMenuSetAvailable(1);
    poll(START);
    // Back arrives while Start is already down. What opens the menu is a new Start press with Back
    // held, as in the second half.
    poll(START | BACK);
    EXPECT_EQ(xbox_GfxMenuIsOpen(), 0);
    poll(0);
    poll(BACK);
    xbox_pad_state st = poll(BACK | START);
    EXPECT_EQ(xbox_GfxMenuIsOpen(), 1);
    EXPECT_EQ(st.buttons, 0);  // blanked while open
    EXPECT_EQ(st.packet, 77u);
}

TEST_F(Menu, HeldDirectionRepeatsAfter400ThenEvery130) {
    open();
    poll(0);
    poll(DOWN, 0, 0, 10);  // t = +30
    EXPECT_EQ(menu_row(0), 1);
    poll(DOWN, 0, 0, 390);  // 390 after the press: not yet
    EXPECT_EQ(menu_row(0), 1);
    poll(DOWN, 0, 0, 10);  // 400
    EXPECT_EQ(menu_row(0), 2);
    poll(DOWN, 0, 0, 129);
    EXPECT_EQ(menu_row(0), 2);
    poll(DOWN, 0, 0, 1);  // 130 later
    EXPECT_EQ(menu_row(0), 3);
    // Letting go ends the repeat: the next press moves at once, although only 40 ms have passed
    // since the last step.
    poll(0);
    poll(DOWN);
    EXPECT_EQ(menu_row(0), 4);
}

TEST_F(Menu, UpOnTheTabRowWrapsToTheLastRow) {
    open();
    press(UP);
    // Row 0 is the tab row and the settings start at row 1, so Up from the top lands on 27, the
    // last row, and Down from there returns to the tabs.
    EXPECT_EQ(menu_row(0), 27);
    press(DOWN);
    EXPECT_EQ(menu_row(0), 0);
}

TEST_F(Menu, TabOrderWithAndWithoutAchievements) {
    open();
    // The tabs run 0, 3, 1, 2 and not in numeric order. Page 2 is left out until the achievement
    // callbacks are set. The first loop ends on page 3, which is why the second one begins with 1.
    std::vector<int> seen;
    for (int i = 0; i < 4; i++) {
        press(RIGHT);
        seen.push_back(menu_page());
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 1, 0, 3}));
    g_ach_n = 3;
    xbox_GfxSetAchievements(ach_count, ach_name, ach_desc, ach_earned);
    seen.clear();
    for (int i = 0; i < 4; i++) {
        press(RIGHT);
        seen.push_back(menu_page());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 3}));
    press(LEFT);
    EXPECT_EQ(menu_page(), 0);
    press(LEFT);
    EXPECT_EQ(menu_page(), 2);
    press(0, 200);  // A on the tab row: the next page
    EXPECT_EQ(menu_page(), 0);
}

TEST_F(Menu, SettingRowsChangeThroughTheSettingsTable) {
    open();
    press(DOWN);  // row 1: setting 0
    int before = xbox_GfxIndex(0);
    int count = xbox_GfxItemCount(0);
    press(RIGHT);
    EXPECT_EQ(xbox_GfxIndex(0), (before + 1) % count);
    press(LEFT);
    press(LEFT);
    // The first Left undoes the Right and the second goes one below the start. Adding count keeps
    // the remainder from going negative: from 0 with 3 choices, (0 - 1 + 3) % 3 = 2.
    EXPECT_EQ(xbox_GfxIndex(0), (before - 1 + count) % count);
    press(0, 255);  // A steps on
    EXPECT_EQ(xbox_GfxIndex(0), before);
}

TEST_F(Menu, ControlsRowsCycleThePadButton) {
    open();
    press(RIGHT);
    press(RIGHT);  // Controls
    ASSERT_EQ(menu_page(), 1);
    press(DOWN);  // action 0
    uint32_t before = xbox_BindPad(0);
    press(LEFT);
    // There are 17 pad choices, so adding 16 is one step back: 5 becomes 4, and 0 wraps to 16.
    EXPECT_EQ(xbox_BindPad(0), (before + 16) % 17);
    for (int i = 0; i < 16; i++) press(DOWN);  // action 16: a stick, nothing happens
    uint32_t stick = xbox_BindPad(16);
    press(RIGHT);
    EXPECT_EQ(xbox_BindPad(16), stick);
}

// Starts each test on the first action of the Controls page. menu_capture() is 1 while waiting for
// a key, 2 once a key is taken but still down, and 0 when no capture runs.
class MenuCapture : public Menu {
protected:
    void SetUp() override {
        Menu::SetUp();
        open();
        press(RIGHT);
        press(RIGHT);
        press(DOWN);  // action 0 (A)
        ASSERT_EQ(menu_row(1), 1);
    }
    // A is left held on return, so a test has to poll once without it before A can count as a new
    // press.
    void start_capture() {
        poll(0, 200);
        ASSERT_EQ(menu_capture(), 1);
    }
    std::string keys() {
        char buffer[96];
        xbox_BindFormatKeys(0, buffer, sizeof buffer);
        return buffer;
    }
};

TEST_F(MenuCapture, KeyHeldAtTheStartIsIgnoredUntilPressedAgain) {
    std::string original = keys();
    g_keys[0x51] = 1;  // Q held when A was pressed
    start_capture();
    poll(0);
    EXPECT_EQ(menu_capture(), 1);
    EXPECT_EQ(keys(), original);
    // The key has to be seen up in one poll before it can be taken in a later one. Without this
    // poll Q would still count as held since the start.
    g_keys[0x51] = 0;
    poll(0);
    g_keys[0x51] = 1;
    poll(0);
    EXPECT_EQ(menu_capture(), 2);
    EXPECT_NE(keys(), original);
    EXPECT_NE(log().find(std::string("  [GFXMENU] ") + xbox_BindActionName(0) + ": " + xbox_BindKeyName(0x51) + "\n"),
              std::string::npos);
    poll(0);
    EXPECT_EQ(menu_capture(), 2);  // until every key is up
    g_keys[0x51] = 0;
    poll(0);
    EXPECT_EQ(menu_capture(), 0);
}

// With the input layer's keys, each scan over all keys (the keys held when
// the capture starts, the key taken, every key up) asks for the window in
// front once.
int g_front_asks;
TEST_F(MenuCapture, EachScanAsksForTheWindowInFrontOnce) {
    const input_host_services saved = g_input_host;
    // Window and foreground return the same handle and ours is set, so the game counts as the
    // window in front and its keys are read.
    g_input_host.window = [] { return uintptr_t{0x1000}; };
    g_input_host.foreground = [](int* ours) {
        g_front_asks++;
        if (ours) *ours = 1;
        return uintptr_t{0x1000};
    };
    g_input_host.async_key_down = fake_key;
    g_input_host.window_key_down = fake_key;
    // Without a test key source the menu reads through the input layer, and so through the
    // g_input_host functions set above.
    menu_set_key_source_for_tests(nullptr);
    g_front_asks = 0;
    start_capture();
    // Taking the snapshot of held keys is the first scan. Each of the four polls that follow adds
    // one more, ending at 5; asking per key would push the count far higher.
    EXPECT_EQ(g_front_asks, 1);
    poll(0);
    EXPECT_EQ(g_front_asks, 2);
    g_keys[0x51] = 1;
    poll(0);
    EXPECT_EQ(menu_capture(), 2);
    EXPECT_EQ(g_front_asks, 3);
    poll(0);
    EXPECT_EQ(menu_capture(), 2);  // Q still held
    EXPECT_EQ(g_front_asks, 4);
    g_keys[0x51] = 0;
    poll(0);
    EXPECT_EQ(menu_capture(), 0);
    EXPECT_EQ(g_front_asks, 5);
    g_input_host = saved;
}

TEST_F(MenuCapture, ModifiersAndF10AreNeverTaken) {
    start_capture();
    // Left Shift, the left Windows key and F11. They were up when the capture began, so the rule
    // for keys held at the start is not what keeps them out.
    g_keys[0xA0] = g_keys[0x5B] = g_keys[0x7A] = 1;
    poll(0);
    EXPECT_EQ(menu_capture(), 1);
}

TEST_F(MenuCapture, DeleteClearsEscapeLeavesBCancelsF10Ends) {
    std::string original = keys();
    ASSERT_FALSE(original.empty());
    start_capture();
    g_keys[0x1B] = 1;
    poll(0);
    // The key is let go and polled once more before the check, since a capture may wait for every
    // key to be up.
    g_keys[0x1B] = 0;
    poll(0);
    EXPECT_EQ(menu_capture(), 0);
    EXPECT_EQ(keys(), original);

    start_capture();
    // Releases A first, so the next poll shows B alone as a new press.
    poll(0);
    poll(0, 0, 200);  // B
    EXPECT_EQ(menu_capture(), 0);
    EXPECT_EQ(xbox_GfxMenuIsOpen(), 1);  // B ended the capture, not the menu
    EXPECT_EQ(keys(), original);

    poll(0);
    start_capture();
    // F10 comes in through the key call and not through g_keys. It returns 1 for used and ends
    // only the capture; the menu stays open.
    EXPECT_EQ(xbox_GfxMenuKey(0x79), 1);
    EXPECT_EQ(menu_capture(), 0);
    EXPECT_EQ(xbox_GfxMenuIsOpen(), 1);

    poll(0);
    start_capture();
    g_keys[0x2E] = 1;
    poll(0);
    g_keys[0x2E] = 0;
    poll(0);
    // Delete empties all three key slots of the action; 0 means no key.
    for (int slot = 0; slot < 3; slot++) EXPECT_EQ(xbox_BindKey(0, slot), 0u) << slot;
}

TEST_F(Menu, BlankingAfterClosingLastsAtMostOneSecond) {
    open();
    poll(0);
    xbox_pad_state st = poll(0, 0, 200);  // B closes
    EXPECT_EQ(xbox_GfxMenuIsOpen(), 0);
    EXPECT_EQ(st.analog[1], 0);
    // 500 ms after closing B is still hidden. The next poll brings it to 1001 ms, just past the
    // limit, and the same held press reaches the game.
    st = poll(0, 0, 200, 500);
    EXPECT_EQ(st.analog[1], 0);  // still the closing press
    st = poll(0, 0, 200, 501);
    EXPECT_EQ(st.analog[1], 200);  // more than a second: passed on
    EXPECT_NE(log().find("  [GFXMENU] buttons 0200 still read as held a second after closing: passed on\n"),
              std::string::npos);

    // Released before the second is up: the next press passes at once.
    open();
    poll(0);
    poll(0, 0, 200);
    // Seeing B up ends the blanking, so the press 20 ms later gets through without waiting for the
    // second to pass.
    poll(0);
    st = poll(0, 0, 200);
    EXPECT_EQ(st.analog[1], 200);
}

TEST_F(Menu, RedrawOnlyWhenTheVersionChanges) {
    EXPECT_EQ(render(), 0);  // closed
    open();
    ASSERT_EQ(render(), 1);
    EXPECT_EQ(w_, 648);
    EXPECT_EQ(h_, 1008);
    EXPECT_FALSE(canvas_.ops.empty());
    // The alpha has to be 240 on each pixel of the picture, whether or not something was drawn
    // there.
    for (int i = 0; i < w_ * h_; i++) ASSERT_EQ(pixels_[i] >> 24, 240u) << i;
    int first = version_;
    canvas_.ops.clear();
    // Nothing has changed, so the menu is still reported as shown, but with the old picture and
    // the same version and without a single canvas call.
    ASSERT_EQ(render(), 1);
    EXPECT_TRUE(canvas_.ops.empty());
    EXPECT_EQ(version_, first);
    press(DOWN);
    ASSERT_EQ(render(), 1);
    EXPECT_FALSE(canvas_.ops.empty());
    EXPECT_NE(version_, first);
    canvas_.ops.clear();
    // The menu is still open here; 0 comes from the screen size, and nothing is drawn.
    EXPECT_EQ(render(200, 150), 0);  // too small
    EXPECT_TRUE(canvas_.ops.empty());
}

TEST_F(Menu, SelectedGraphicsRowIsDrawnAsExpected) {
    open();
    press(DOWN);  // row 1: setting 0
    ASSERT_EQ(render(), 1);
    const int f = 18, r = 28, w = 648;
    // Half a row above the title, one and a half rows for it and half a row below: 14 + 42 + 14 =
    // 70.
    const int tab_y = r / 2 + 3 * r / 2 + r / 2;
    std::string face = "Palatino Linotype";
    // Only the selected row has arrows around its value; the unselected row checked further down
    // is found by its bare name.
    std::string value = std::string("<   ") + xbox_GfxItemName(0, xbox_GfxIndex(0)) + "   >";
    const canvas_op* v = find_text(value);
    ASSERT_NE(v, nullptr);
    // With these sizes the rectangle is 342, 98, 621, 126. Row 1 starts one row height below the
    // tabs.
    EXPECT_EQ(v->rect, (overlay_rect{w / 2 + f, tab_y + r, w / 2 + f + (w - w / 2 - 5 * f / 2), tab_y + 2 * r}));
    EXPECT_EQ(v->flags, CANVAS_SINGLELINE | CANVAS_VCENTER | CANVAS_NOPREFIX | CANVAS_CENTER);
    EXPECT_EQ(v->rgb, 0xFFFFFFu);
    EXPECT_EQ(v->font, (overlay_font{f, 700, face}));
    const canvas_op* label = find_text(xbox_GfxItemLabel(0));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->rect.left, 3 * f / 2);
    // 27 + 324 - 9 = 342, so the label ends exactly where the value begins.
    EXPECT_EQ(label->rect.right, 3 * f / 2 + w / 2 - f / 2);
    EXPECT_EQ(label->rgb, 0xFFECAAu);
    EXPECT_EQ(label->font.weight, 700);
    // An unselected row: gold value, normal font.
    const canvas_op* other = find_text(xbox_GfxItemName(2, xbox_GfxIndex(2)));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->rgb, 0xD6B660u);
    EXPECT_EQ(other->font.weight, 400);
    // Title, hint and help lines.
    const canvas_op* title = find_text("GRAPHICS SETTINGS");
    ASSERT_NE(title, nullptr);
    // 18 * 13 / 10 is 23 in whole numbers.
    EXPECT_EQ(title->font, (overlay_font{f * 13 / 10, 700, face}));
    EXPECT_EQ(title->rect, (overlay_rect{0, r / 2, w, r / 2 + 3 * r / 2}));
    const canvas_op* hint = find_text(xbox_GfxItemHint(0));
    ASSERT_NE(hint, nullptr);
    // The lower lines are placed from the bottom edge: the hint at 924, the help at 952 and the
    // saved note at 973.
    EXPECT_EQ(hint->rect.top, 1008 - 3 * r);
    EXPECT_EQ(hint->rgb, 0x968A70u);
    const canvas_op* help = find_text("Up/Down: choose     Left/Right or A: change     B / Esc / F10: close");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->rect.top, 1008 - 2 * r);
    const canvas_op* saved = find_text("Changes are saved automatically");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->rect.top, 1008 - 2 * r + 3 * r / 4);
    // The frame: gold all over, then the panel inside a border of F / 6.
    ASSERT_GE(canvas_.ops.size(), 2u);
    // The order matters: the panel is painted over the gold fill, and what stays visible around it
    // is the border, 18 / 6 = 3 wide.
    EXPECT_EQ(canvas_.ops[0].rect, (overlay_rect{0, 0, w, 1008}));
    EXPECT_EQ(canvas_.ops[1].rect, (overlay_rect{3, 3, w - 3, 1005}));
}

TEST_F(Menu, TabRowHintsByPage) {
    open();
    ASSERT_EQ(render(), 1);
    EXPECT_NE(find_text("Left/Right: another page"), nullptr);
    press(RIGHT);  // More
    // Dropping the older frame makes sure that the texts found next belong to this page.
    canvas_.ops.clear();
    ASSERT_EQ(render(), 1);
    EXPECT_NE(find_text("MORE SETTINGS"), nullptr);
    EXPECT_NE(find_text("Left/Right: another page.   F9: hide the HUD.   F8: screenshot"), nullptr);
    press(RIGHT);  // Controls
    press(DOWN);
    canvas_.ops.clear();
    ASSERT_EQ(render(), 1);
    EXPECT_NE(find_text("A / Enter: set a key.   Left/Right: controller button."), nullptr);
    // poll and not press: this render is to show the capture just after A went down.
    poll(0, 200);
    canvas_.ops.clear();
    ASSERT_EQ(render(), 1);
    EXPECT_NE(find_text("Press the key or mouse button.  Esc: cancel.  Delete: clear."), nullptr);
    EXPECT_NE(find_text("press a key..."), nullptr);
}

TEST_F(Menu, ValuesAreTranslatedOnceAndLabelsInTheTextRoutine) {
    xbox_gfxmenu_tr = tr_mark;
    open();
    press(DOWN);
    ASSERT_EQ(render(), 1);
    std::string name = xbox_GfxItemName(0, xbox_GfxIndex(0));
    EXPECT_NE(find_text("<   ~" + name + "   >"), nullptr);
    EXPECT_NE(find_text("~" + std::string(xbox_GfxItemLabel(0))), nullptr);
    // The value is translated before the arrows are put around it, and the finished string must
    // skip translation in txt. If it did not, a text starting with '<' would show up here.
    for (const std::string& seen : g_tr_seen) EXPECT_NE(seen.front(), '<') << seen;
    EXPECT_EQ(std::count(g_tr_seen.begin(), g_tr_seen.end(), name), 1);
}

TEST_F(Menu, RightToLeftFlags) {
    xbox_gfxmenu_rtl = 1;
    open();
    ASSERT_EQ(render(), 1);
    const canvas_op* label = find_text("Page");
    ASSERT_NE(label, nullptr);
    // Text that would be left-aligned moves to the right, while the centred title below keeps its
    // centring and gains only the reading direction.
    EXPECT_EQ(label->flags & (CANVAS_RTLREADING | CANVAS_RIGHT), CANVAS_RTLREADING | CANVAS_RIGHT);
    const canvas_op* title = find_text("GRAPHICS SETTINGS");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->flags & (CANVAS_RTLREADING | CANVAS_RIGHT | CANVAS_CENTER), CANVAS_RTLREADING | CANVAS_CENTER);
    // Put back here because TearDown resets the translator but not this flag.
    xbox_gfxmenu_rtl = 0;
}

TEST_F(Menu, ControlsListScrollsToKeepTheSelectionVisible) {
    open();
    press(RIGHT);
    press(RIGHT);
    // The first press leaves the tab row for action 0, so twelve presses end on action 11.
    for (int i = 0; i < 12; i++) press(DOWN);  // action 11
    ASSERT_EQ(render(), 1);
    // Nine actions fit, so 11 is the last visible line when the list starts at 11 - 9 + 1 = 3.
    EXPECT_EQ(menu_controls_top(), 3);
    EXPECT_EQ(find_text(xbox_BindActionName(2)), nullptr);
    EXPECT_NE(find_text(xbox_BindActionName(3)), nullptr);
    EXPECT_NE(find_text(xbox_BindActionName(11)), nullptr);
    for (int i = 0; i < 10; i++) press(UP);  // action 1
    ASSERT_EQ(render(), 1);
    // Going up, the list moves only as far as needed: action 1 becomes the first line.
    EXPECT_EQ(menu_controls_top(), 1);
    EXPECT_NE(find_text("Reset all controls to the defaults"), nullptr);
}

TEST_F(Menu, AchievementsShowElevenLinesAndTheEarnedCount) {
    g_ach_n = 20;
    xbox_GfxSetAchievements(ach_count, ach_name, ach_desc, ach_earned);
    open();
    // Left from the first page wraps to the last tab, which is page 2 now that the callbacks are
    // set.
    press(LEFT);  // Achievements
    ASSERT_EQ(menu_page(), 2);
    for (int i = 0; i < 15; i++) press(DOWN);  // entry 14
    canvas_.ops.clear();
    ASSERT_EQ(render(), 1);
    // Eleven entries fit, so with entry 14 on the last line the list starts at 14 - 11 + 1 = 4.
    // Entries 3 and 15 are the nearest ones outside.
    EXPECT_EQ(menu_achievements_top(), 4);
    EXPECT_NE(find_text("10 of 20 earned"), nullptr);
    EXPECT_EQ(find_text("Feat 3"), nullptr);
    EXPECT_NE(find_text("Feat 4"), nullptr);
    EXPECT_NE(find_text("Feat 14"), nullptr);
    EXPECT_EQ(find_text("Feat 15"), nullptr);
    EXPECT_NE(find_text("Earned"), nullptr);  // 14 is even: earned
    const canvas_op* sel = find_text("Feat 14");
    EXPECT_EQ(sel->font.weight, 700);
    EXPECT_EQ(sel->rgb, 0xFFECAAu);
}

TEST_F(Menu, NoticeDrawingPutsTheMenuTargetBack) {
    open();
    ASSERT_EQ(render(), 1);
    // The notice has a picture of its own but draws through the same global target. If it left
    // that changed, later menu drawing would land in the notice's pixels.
    overlay_target menu = g_overlay_target;
    xbox_ToastShow3("Title", "Text", "");
    const uint32_t* px = nullptr;
    int w = 0, h = 0, v = 0, x = 0, y = 0;
    ASSERT_EQ(xbox_ToastRender(1920, 1080, &px, &w, &h, &v, &x, &y), 1);
    EXPECT_EQ(g_overlay_target.px, menu.px);
    EXPECT_EQ(g_overlay_target.width, 648);
}

TEST_F(Menu, OpenAtHookOpensThePageOnce) {
    mk_setenv("VAVODO_GFXMENU_OPEN_AT", "1000");
    mk_setenv("VAVODO_GFXMENU_PAGE", "-1");
    // The new values have to be picked up in place of any read earlier, so the reset follows each
    // change of the variables.
    mk_env_reset_for_tests();
    poll(0);
    EXPECT_EQ(xbox_GfxMenuIsOpen(), 0);
    poll(0, 0, 0, 1000);
    EXPECT_EQ(xbox_GfxMenuIsOpen(), 1);
    EXPECT_EQ(menu_page(), 3);
    // The page opens on its first row and not on the tab row, as an ordinary opening would.
    EXPECT_EQ(menu_row(3), 1);
    mk_setenv("VAVODO_GFXMENU_OPEN_AT", nullptr);
    mk_setenv("VAVODO_GFXMENU_PAGE", nullptr);
    mk_env_reset_for_tests();
}

}  // namespace
