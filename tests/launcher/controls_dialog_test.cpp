// The controls dialog on the fake layer: key texts both ways, capture, the
// controller swap and saving.
#include <cstring>

#include "launcher_fixture.h"
#include "platform/profile.h"


namespace VAVODO_TEST_FILE {
using namespace launcher_test;

// Checks the controls dialog against a scripted fake window layer. The plain tests put key texts
// through parseKeys and keysText in both directions. The dialog tests queue a step, call
// controlsSettings, and let that step click, press keys and close the dialog before the settings
// file is read back. Because the step runs inside the dialog's own loop, it has to be queued
// before the dialog opens and has to end by closing it. Posted input is checked in a further step,
// once the dialog has handled it.
TEST(KeyBindings, ParseTable) {
    struct Case {
        std::u16string value;
        std::vector<int> codes;
    } cases[] = {
        {u" Mouse Right, k ,  F5, Key 5B, X", {0x02, 0x4B, 0x74}},
        {u"-", {}},
        {u"", {}},
        {u" , -, ", {}},
        {u"f25, F0, F24", {0x87}},
        {u"num 8, NUM 2", {0x68, 0x62}},
        {u"Key 5b", {0x5B}},
        {u"key 00, Key 0, 7", {0x37}},
        {u"F5x", {0x74}},
        {u"mouse left,SPACE", {0x01, 0x20}},
        {u"Num +, Backslash, [", {0x6B, 0xDC, 0xDB}},
        {u"?, Nothing, 1", {0x31}},
        {u"a,b,c,d", {0x41, 0x42, 0x43}},
    };
    // Entries are trimmed, matched without regard to case, and dropped if unknown or zero. At most
    // three codes are kept: "a,b,c,d" gives 41, 42 and 43. Function keys run from F1 to F24, so
    // F25 and F0 vanish while F24 gives 0x70 + 23 = 0x87.
    for (const Case& c : cases) EXPECT_EQ(parseKeys(c.value), c.codes) << std::string(c.value.begin(), c.value.end());
}

TEST(KeyBindings, PrintTable) {
    struct Case {
        std::vector<int> codes;
        std::u16string text;
    } cases[] = {
        {{0x4B, 0x01, 0x20}, u"K, Mouse Left, Space"},
        {{}, u"-"},
        {{0x30, 0x39, 0x5A}, u"0, 9, Z"},
        {{0x70, 0x87}, u"F1, F24"},
        {{0x5B, 0x88, 0x1FF}, u"Key 5B, Key 88, Key FF"},
        {{0xDE, 0x6E}, u"Quote, Num ."},
    };
    // A code without a name prints as "Key" and two hex digits taken from its low byte, so 0x1FF
    // reads "Key FF". 0x88 lies just past F24 (0x87) and has no name either.
    for (const Case& c : cases) {
        // The state starts zeroed, and a zero slot means no key. A case with fewer than three
        // codes therefore leaves the rest empty.
        CtlState s{};
        for (size_t i = 0; i < c.codes.size(); i++) s.keys[3][i] = c.codes[i];
        EXPECT_EQ(keysText(s, 3), c.text);
    }
    // Printing and reading back give the same keys.
    const CtlState d = ctlDefaults(false);
    for (int r = 0; r < 25; r++) {
        std::vector<int> want;
        // parseKeys returns no zeros, so the empty slots must be left out before the two lists are
        // compared.
        for (int k : d.keys[r])
            if (k) want.push_back(k);
        EXPECT_EQ(parseKeys(keysText(d, r)), want) << r;
    }
}

// The dialog's control ids are a base plus the action's row: 700 for key boxes, 800 for controller
// lists, 900 for clear buttons. 600 saves and closes, 601 closes without saving, and 602 restores
// the defaults.
class ControlsDialog : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        start();
    }
    // The step finds the dialog by its window class, since controlsSettings does not return until
    // the dialog has closed. That is also why bodies may capture the test's locals by reference.
    void open(std::function<void(lui_wnd)> body) {
        ui.script.push_back([this, body] { body(ui.top_window(u"MarrowgateCtl")); });
        controlsSettings();
    }
    std::u16string keys(lui_wnd dlg, int row) { return ui.text_of(dlg, 700 + row); }
    // A key press while a row waits.
    void press(int vk) { ui.post(g_ctlWnd, LUI_WM_KEYDOWN, uintptr_t(vk), 0); }
};

TEST_F(ControlsDialog, LayoutDefaults) {
    struct Case {
        const char16_t* layout;
        std::u16string a, forward;
    } cases[] = {
        {nullptr, u"K, Mouse Left, Space", u"W"}, {u"wasd", u"K, Mouse Left, Space", u"W"},
        {u"", u"K, Mouse Left, Space", u"W"},     {u"classic", u"Z", u"Num 8"},
        {u"Classic", u"Z", u"Num 8"},             {u"custard", u"Z", u"Num 8"},
    };
    // The settings file is removed first so that one case's layout cannot carry over into the
    // next. A null layout means no line at all. A missing or empty value gives the wasd keys,
    // while an unknown one such as "custard" gives the classic keys.
    for (const Case& c : cases) {
        fs::remove(iniPath());
        if (c.layout) set(u"Input", u"layout", c.layout);
        open([&](lui_wnd dlg) {
            EXPECT_EQ(keys(dlg, 0), c.a);
            EXPECT_EQ(keys(dlg, 16), c.forward);
            ui.post_click(dlg, 601);
        });
    }
}

TEST_F(ControlsDialog, ControlsAndTexts) {
    open([&](lui_wnd dlg) {
        EXPECT_EQ(ui.window(dlg)->text, u"Controls");
        // None at index 0 and sixteen controller inputs after it make 17 items. An input's list
        // index is therefore one more than its place among the inputs.
        EXPECT_EQ(ui.window(ui.control(dlg, 800))->items.size(), 17u);
        EXPECT_EQ(ui.control(dlg, 816), 0u);  // no controller list for the stick rows
        EXPECT_EQ(ui.text_of(dlg, 900), u"\u00D7");
        EXPECT_EQ(ui.combo_selection(ui.control(dlg, 804)), 5);  // black: LB
        EXPECT_EQ(ui.text(ui.children(dlg).back()), u"Cancel");
        ui.post_click(dlg, 601);
    });
    EXPECT_EQ(ini(), "");
}

TEST_F(ControlsDialog, LinesReadOverDefaults) {
    set(u"Controls", u"kb_a", u" Mouse Right, k ,  F5, Key 5B, X");
    set(u"Controls", u"kb_b", u"");
    set(u"Controls", u"pad_a", u"rb");
    set(u"Controls", u"pad_x", u"Turbo");
    // kb_a lists five keys and keeps the first three. An empty kb_b means no keys rather than the
    // default. The unknown "Turbo" leaves pad_x at its default, index 3. Mouse Right stays on both
    // row 0 and row 2, so loading does not remove duplicates as capturing does.
    open([&](lui_wnd dlg) {
        EXPECT_EQ(keys(dlg, 0), u"Mouse Right, K, F5");
        EXPECT_EQ(keys(dlg, 1), u"-");
        EXPECT_EQ(keys(dlg, 2), u"J, Mouse Right");
        EXPECT_EQ(ui.combo_selection(ui.control(dlg, 800)), 6);
        EXPECT_EQ(ui.combo_selection(ui.control(dlg, 802)), 3);
        ui.post_click(dlg, 600);
    });
    // Saving writes the normalised text, so the empty line comes back as "-" and "rb" as "RB".
    EXPECT_EQ(iniGet(u"Controls", u"kb_b", u""), u"-");
    EXPECT_EQ(iniGet(u"Controls", u"pad_a", u""), u"RB");
}

TEST_F(ControlsDialog, CaptureMovesKeyBetweenActions) {
    open([&](lui_wnd dlg) {
        ui.click(dlg, 701);  // B waits
        EXPECT_EQ(g_ctlCapture, 1);
        EXPECT_EQ(keys(dlg, 1), u"press a key or mouse button\u2026");
        EXPECT_EQ(ui.focused(), dlg);
        // K belongs to A by default. Capturing it for B takes it from A and puts it in front of
        // B's own L, so one key never drives both actions after a capture.
        press(0x4B);
        // The press was only posted, so its effect is checked in a later step. dlg is copied
        // because the body's parameter is gone by the time that step runs.
        ui.script.push_back([&, dlg] {
            EXPECT_EQ(g_ctlCapture, -1);
            EXPECT_EQ(keys(dlg, 0), u"Mouse Left, Space");
            EXPECT_EQ(keys(dlg, 1), u"K, L");
            ui.post_click(dlg, 601);
        });
    });
}

TEST_F(ControlsDialog, CaptureRules) {
    struct Case {
        int row;
        lui_msg input;
        std::u16string want;  // the row's keys afterwards
    } cases[] = {
        {0, {0, LUI_WM_KEYDOWN, 0x47, 0}, u"G, K, Mouse Left"},              // a fourth key drops the third
        {1, {0, LUI_WM_KEYDOWN, 0xA1, 0}, u"Shift, L"},                      // right Shift
        {1, {0, LUI_WM_SYSKEYDOWN, 0xA5, 0}, u"Alt, L"},                     // right Alt
        {1, {0, LUI_WM_KEYDOWN, 0x5B, 0}, u"Key 5B, L"},                     // left Windows key
        {1, {0, LUI_WM_KEYDOWN, 0x1B, 0}, u"L"},                             // Esc cancels
        {1, {0, LUI_WM_KEYDOWN, 0x09, 0}, u"Tab, L"},                        // Tab captured
        {1, {0, LUI_WM_KEYDOWN, 0x0D, 0}, u"Enter, L"},                      // Enter captured
        {1, {0, LUI_WM_XBUTTONDOWN, lui_command_wparam(0, 1), 0}, u"Mouse 4, L"},
        {1, {0, LUI_WM_XBUTTONDOWN, lui_command_wparam(0, 2), 0}, u"Mouse 5, L"},
        {1, {0, LUI_WM_MBUTTONDOWN, 0, 0}, u"Mouse Middle, L"},
        {1, {0, LUI_WM_RBUTTONDOWN, 0, 0}, u"Mouse Right, L"},
        {1, {0, LUI_WM_LBUTTONDOWN, 0, 0}, u"Mouse Left, L"},  // a click on another key box
    };
    // Each case ends with Cancel, which saves nothing, so the next one starts from the same
    // default keys. A captured key goes to the front of its row: G before "K, Mouse Left, Space"
    // pushes Space out.
    for (const Case& c : cases) {
        open([&](lui_wnd dlg) {
            ui.click(dlg, 700 + c.row);
            lui_msg m = c.input;
            // The left click goes to another row's key box, where it would normally start a wait
            // for that row. While a row waits it must count as that row's input instead.
            m.wnd = c.input.message == LUI_WM_LBUTTONDOWN ? ui.control(dlg, 705) : dlg;
            ui.post(m.wnd, m.message, m.wparam, m.lparam);
            ui.script.push_back([&, dlg] {
                EXPECT_EQ(keys(dlg, c.row), c.want) << c.input.message << " " << c.input.wparam;
                EXPECT_EQ(g_ctlCapture, -1);
                EXPECT_TRUE(ui.window(dlg)->alive);  // Esc, Enter and Tab did not reach the dialog
                ui.post_click(dlg, 601);
            });
        });
    }
}

TEST_F(ControlsDialog, EscapeWhileIdleClosesWithoutSaving) {
    open([&](lui_wnd dlg) { ui.post_click(dlg, LUI_IDCANCEL); });
    EXPECT_EQ(ini(), "");
    EXPECT_TRUE(ui.enabled(g_hwnd));
}

TEST_F(ControlsDialog, ClearAndDefaults) {
    set(u"Input", u"layout", u"classic");
    open([&](lui_wnd dlg) {
        ui.click(dlg, 708);
        ui.click(dlg, 900 + 8);  // clear Start; also ends the wait
        EXPECT_EQ(keys(dlg, 8), u"-");
        EXPECT_EQ(g_ctlCapture, -1);
        ui.click(dlg, 703);
        // Defaults follow the layout in the settings file, here classic, so A returns to Z. Like
        // the clear button, it ends a wait in progress.
        ui.click(dlg, 602);
        EXPECT_EQ(g_ctlCapture, -1);
        EXPECT_EQ(keys(dlg, 8), u"Enter");
        EXPECT_EQ(keys(dlg, 0), u"Z");
        ui.post_click(dlg, 601);
    });
    EXPECT_EQ(iniGet(u"Controls", u"kb_start", u"absent"), u"absent");
}

TEST_F(ControlsDialog, ControllerSwap) {
    open([&](lui_wnd dlg) {
        ui.click(dlg, 704);  // a wait survives a list change
        // A starts at index 1 and B at index 2. Giving A index 2 hands B the 1, so the two inputs
        // trade places and neither is lost.
        ui.choose(dlg, 800, 2);  // A takes "B": B gets A's old "A"
        EXPECT_EQ(ui.combo_selection(ui.control(dlg, 800)), 2);
        EXPECT_EQ(ui.combo_selection(ui.control(dlg, 801)), 1);
        EXPECT_EQ(g_ctlCapture, 4);
        g_ctlCapture = -1;
        ui.choose(dlg, 802, 0);  // X: None, nothing swapped
        // None may be held by several actions. If it were swapped like an input, X would receive
        // Y's old index 4 here instead of staying at 0.
        ui.choose(dlg, 803, 0);  // Y: None too
        EXPECT_EQ(ui.combo_selection(ui.control(dlg, 802)), 0);
        EXPECT_EQ(ui.combo_selection(ui.control(dlg, 803)), 0);
        ui.post_click(dlg, 600);
    });
    EXPECT_EQ(iniGet(u"Controls", u"pad_a", u""), u"B");
    EXPECT_EQ(iniGet(u"Controls", u"pad_b", u""), u"A");
    EXPECT_EQ(iniGet(u"Controls", u"pad_x", u""), u"None");
    EXPECT_EQ(iniGet(u"Controls", u"pad_y", u""), u"None");
}

TEST_F(ControlsDialog, OkWritesEveryLineAndNeverTheLayout) {
    open([&](lui_wnd dlg) { ui.post_click(dlg, 600); });
    char buf[4096];
    const std::string path = ultra_build::path_utf8(iniPath());
    const size_t n = plat_profile_get_section("Controls", buf, sizeof buf, path.c_str());
    int kb = 0, pad = 0;
    // The section comes back as lines that each end in a NUL, n bytes in all, so each step skips
    // one line and its terminator.
    for (size_t i = 0; i < n; i += strlen(buf + i) + 1) {
        const std::string line = buf + i;
        kb += line.rfind("kb_", 0) == 0;
        pad += line.rfind("pad_", 0) == 0;
    }
    EXPECT_EQ(kb, 25);
    EXPECT_EQ(pad, 16);
    EXPECT_EQ(iniGet(u"Controls", u"pad_black", u""), u"LB");
    EXPECT_EQ(iniGet(u"Controls", u"kb_walk", u""), u"B");
    EXPECT_EQ(iniGet(u"Controls", u"kb_a", u""), u"K, Mouse Left, Space");
    EXPECT_EQ(iniGet(u"Input", u"layout", u"absent"), u"absent");
}

TEST_F(ControlsDialog, PadNamesStayEnglishWhenTranslated) {
    // Translation changes what the list shows but not what is stored. The item reads "Keine", yet
    // the file gets "None", so settings survive a change of language.
    g_tr = {{u"None", u"Keine"}, {u"Controls", u"Steuerung"}};
    set(u"Controls", u"pad_a", u"none");
    open([&](lui_wnd dlg) {
        EXPECT_EQ(ui.window(dlg)->text, u"Steuerung");
        EXPECT_EQ(ui.window(ui.control(dlg, 800))->items[0], u"Keine");
        ui.post_click(dlg, 600);
    });
    EXPECT_EQ(iniGet(u"Controls", u"pad_a", u""), u"None");
}

}  // namespace
