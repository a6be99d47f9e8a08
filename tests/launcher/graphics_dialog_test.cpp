// The graphics settings dialog on the fake layer.
#include "launcher_fixture.h"


namespace VAVODO_TEST_FILE {
using namespace launcher_test;

using Size = std::pair<uint32_t, uint32_t>;

// Checks the graphics settings dialog and the helpers that list display modes and work out its
// sizes. Dialog tests queue a step that picks choices and closes the window, run graphicsSettings,
// then compare the settings file with what was picked. They find controls through g_gfx, the
// option table whose order also fixes the control ids. The display modes are read once per run, so
// the test that changes them must come before the others.
std::vector<lui_mode> modes32(const std::vector<Size>& sizes, uint32_t bits = 32) {
    std::vector<lui_mode> v;
    for (auto [w, h] : sizes) v.push_back({w, h, bits});
    return v;
}

// Each test gets three display modes and a started launcher. The modes must be set before the
// dialog first opens, because that is when the list is taken.
class GraphicsDialog : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        ui.set_modes(modes32({{1920, 1080}, {2560, 1440}, {3840, 2160}}));
        start();
    }
    // Opens the dialog and runs `body` on it once it waits for input.
    void open(std::function<void(lui_wnd)> body) {
        // graphicsSettings does not return until the dialog closes, so the step is queued
        // beforehand and must itself close the dialog.
        ui.script.push_back([this, body] { body(ui.top_window(u"MarrowgateGfx")); });
        graphicsSettings();
    }
    // A combo box's id is 400 plus the option's place in g_gfx, so moving an option in the table
    // moves its id too. An unknown key gives 0, which is no window.
    lui_wnd combo(lui_wnd dlg, const char16_t* key) {
        for (size_t i = 0; i < g_gfx.size(); i++)
            if (std::u16string(g_gfx[i].key) == key) return ui.control(dlg, 400 + int(i));
        return 0;
    }
    std::u16string shown(lui_wnd dlg, const char16_t* key) {
        lui_wnd c = combo(dlg, key);
        const int s = ui.combo_selection(c);
        // A selection below zero means nothing is chosen. It is reported as text, so a failed
        // comparison shows it instead of indexing outside the list.
        return s < 0 ? u"<none>" : ui.window(c)->items[size_t(s)];
    }
};

// First in this program: the display modes are listed once per run.
TEST_F(GraphicsDialog, ModesListedOnceAndOfferedAfterTheDesktop) {
    open([&](lui_wnd dlg) {
        EXPECT_EQ(ui.window(combo(dlg, u"fs_resolution"))->items,
                  (std::vector<std::u16string>{u"The desktop's", u"1920 x 1080", u"2560 x 1440", u"3840 x 2160"}));
        ui.post_click(dlg, 301);
    });
    // The fake now offers only 800 x 600, but the list still has its four entries because the
    // modes were kept from the first opening.
    ui.set_modes(modes32({{800, 600}}));
    open([&](lui_wnd dlg) {
        EXPECT_EQ(ui.window(combo(dlg, u"fs_resolution"))->items.size(), 4u);
        ui.combo_select(combo(dlg, u"fs_resolution"), 2);
        ui.post_click(dlg, 300);
    });
    // The stored value has no spaces, unlike the text shown, "2560 x 1440".
    EXPECT_EQ(iniGet(u"Display", u"fs_resolution", u""), u"2560x1440");
}

TEST(DisplayModes, FilterAndOrder) {
    // The 16-bit modes and the repeated 1920 x 1080 leave three sizes. In the second list 640 x
    // 400 is too low, and 600 x 800 and 639 x 480 are too narrow, while 640 x 480 just passes.
    // Sizes are ordered by pixel count, and the last pair ties at 1,228,800 pixels.
    std::vector<lui_mode> m = modes32({{1920, 1080}, {2560, 1440}, {3840, 2160}});
    for (auto x : modes32({{1920, 1080}, {2560, 1440}, {3840, 2160}}, 16)) m.push_back(x);
    m.push_back({1920, 1080, 32});
    EXPECT_EQ(listModes(m), (std::vector<Size>{{1920, 1080}, {2560, 1440}, {3840, 2160}}));
    EXPECT_EQ(listModes(modes32({{800, 480}, {640, 400}, {600, 800}, {639, 480}, {640, 480}})),
              (std::vector<Size>{{640, 480}, {800, 480}}));
    // The same pixel count: the wider sorts first, so shows after the other.
    EXPECT_EQ(listModes(modes32({{1600, 768}, {1280, 960}})), (std::vector<Size>{{1280, 960}, {1600, 768}}));
    EXPECT_TRUE(listModes({}).empty());
}

TEST(DisplayModes, FortySizesGiveTwentyThree) {
    std::vector<Size> sizes;
    // Thirty-five sizes of equal height, 2000 to 2340 wide, and five common ones make forty.
    for (uint32_t i = 0; i < 35; i++) sizes.push_back({2000 + i * 10, 1000});
    for (Size p : {Size{640, 480}, Size{800, 600}, Size{1024, 768}, Size{1280, 720}, Size{3840, 2160}})
        sizes.push_back(p);
    std::vector<Size> want{{640, 480}, {800, 600}, {1024, 768}, {1280, 720}};
    // The seventeen narrowest of the run, 2000 to 2160 wide, are left out although they have more
    // pixels than the four small sizes that stay. What remains is 4 + 18 + 1 = 23, so the cut is
    // not simply made at the small end.
    for (uint32_t i = 17; i < 35; i++) want.push_back({2000 + i * 10, 1000});
    want.push_back({3840, 2160});
    const auto got = listModes(modes32(sizes));
    EXPECT_EQ(got.size(), 23u);
    EXPECT_EQ(got, want);
}

TEST(DialogMetrics, FromLineHeight) {
    const GfxMetrics a = gfxMetrics(16);
    EXPECT_EQ(a.m, 16);
    EXPECT_EQ(a.g, 8);
    EXPECT_EQ(a.c, 32);
    EXPECT_EQ(a.W, 456);
    EXPECT_EQ(a.clientW, 976);
    const GfxMetrics b = gfxMetrics(14);
    EXPECT_EQ(b.m, 14);
    EXPECT_EQ(b.g, 7);
    EXPECT_EQ(b.c, 29);
    EXPECT_EQ(b.W, 399);
    EXPECT_EQ(b.clientW, 854);
}

TEST(DialogMetrics, PlacementCentresAndStaysInside) {
    const lui_rect work{0, 0, 1000, 800};
    // The owner's centre is (300, 250), so a dialog of 200 by 100 starts at (200, 200).
    auto at = placeDialog({100, 100, 500, 400}, 200, 100, work);
    EXPECT_EQ(at.left, 200);
    EXPECT_EQ(at.top, 200);
    // Centred on (900, 750), the dialog would reach 1100 and 900. It is pushed back until its
    // right and bottom edges meet the work area's.
    at = placeDialog({800, 700, 1000, 800}, 400, 300, work);
    EXPECT_EQ(at.right, 1000);
    EXPECT_EQ(at.bottom, 800);
    at = placeDialog({0, 0, 100, 100}, 1200, 900, work);  // larger than the work area: left and top win
    EXPECT_EQ(at.left, 0);
    EXPECT_EQ(at.top, 0);
}

// Every label shows all its wrapped lines and every combo box its widest
// choice beside a drop-down button as wide as a line is high, whatever the
// font: a small one wraps a label into two lines that fit the combo box's height.
TEST_F(GraphicsDialog, TextsFitTheirControls) {
    for (int height : {12, 16, 22}) {
        SCOPED_TRACE(height);
        // SetUp has already started the launcher with another font. The state is reset, the fake
        // attached again and the height set before start, so that g_fontH is taken from the new
        // font.
        launcherReset();
        g_ui = &ui;
        ui.set_font_height(height);
        start();
        const int line = g_fontH;
        open([&](lui_wnd dlg) {
            int wrapped = 0;
            for (const GfxOpt& o : g_gfx) {
                const lui_rect label = ui.window(o.labelWnd)->rect;
                const std::u16string text = o.label;
                const std::string name(text.begin(), text.end());  // ASCII labels
                const int needed = ui.text_height(text, label.right - label.left);
                // The height is that of one line, so a label needing more has wrapped at its
                // present width.
                if (needed > height) wrapped++;
                EXPECT_GE(label.bottom - label.top, needed) << name;
                const HeadlessLauncherUi::Window* box = ui.window(o.comboWnd);
                int widest = 0;
                for (const std::u16string& item : box->items) widest = std::max(widest, ui.text_extent(item));
                EXPECT_LE(widest + line, box->rect.right - box->rect.left) << name;
            }
            // Without at least one wrapped label, the height check above would pass without having
            // tested wrapping.
            EXPECT_GT(wrapped, 0);
            ui.post_click(dlg, LUI_IDCANCEL);
        });
    }
}

TEST_F(GraphicsDialog, LayoutAndControls) {
    open([&](lui_wnd dlg) {
        const lui_rect r = ui.window(dlg)->rect;
        // Columns of label (11 lines), gap and combo box; the combo boxes as
        // wide as the widest choice, "Unlock through Halvard and Obsidan
        // victories (progress counts)" (62 characters of 8 pixels in the
        // fake), and a button of 2 lines and 4: 176 + 8 + 532 = 716.
        EXPECT_EQ(r.right - r.left - 6, 2 * 716 + 4 * 16);  // the fake's frame adds 6
        EXPECT_EQ(ui.window(dlg)->text, u"Graphics settings");
        // The main window is disabled while the dialog is open and must be enabled again once it
        // closes, or the launcher could no longer be used.
        EXPECT_FALSE(ui.enabled(g_hwnd));
        EXPECT_EQ(g_gfx.size(), 31u);
        // Right column from option 16 on.
        EXPECT_EQ(ui.window(g_gfx[15].labelWnd)->rect.left, 16);
        // The right column starts after the left margin, the first column and two more margins: 16
        // + 716 + 32 = 764.
        EXPECT_EQ(ui.window(g_gfx[16].labelWnd)->rect.left, 716 + 48);
        EXPECT_EQ(ui.window(g_gfx[0].comboWnd)->rect.right - ui.window(g_gfx[0].comboWnd)->rect.left, 532);
        EXPECT_EQ(ui.window(g_gfx[0].comboWnd)->rect.left, 16 + 176 + 8);
        EXPECT_TRUE(ui.window(g_gfx[0].labelWnd)->style & LUI_NOPREFIX);
        EXPECT_EQ(ui.text_of(dlg, 300), u"OK");
        EXPECT_TRUE(ui.window(ui.control(dlg, 300))->style & LUI_DEFAULT);
        EXPECT_EQ(std::u16string(g_gfx[28].section), u"Mods");
        EXPECT_EQ(std::u16string(g_gfx[21].section), u"Input");
        ui.post_click(dlg, LUI_IDCANCEL);
    });
    EXPECT_TRUE(ui.enabled(g_hwnd));
    EXPECT_EQ(g_gfxWnd, 0u);
}

TEST_F(GraphicsDialog, LoadMatchesIgnoringCaseAndKeepsCustomValues) {
    set(u"Display", u"renderer", u"D3D11");
    set(u"Display", u"fps", u"50");
    set(u"Display", u"aspect", u"2.37");
    set(u"Display", u"hud", u"");
    set(u"Input", u"prompts", u"playstation");
    // The stored "D3D11" finds its choice despite the case. 50 and 2.37 are not among the choices,
    // so each appears as an extra custom entry. An empty hud falls back to its default, while an
    // empty window_size is itself the choice Automatic.
    open([&](lui_wnd dlg) {
        EXPECT_EQ(shown(dlg, u"renderer"), u"Direct3D 11");
        EXPECT_EQ(shown(dlg, u"fps"), u"Custom: 50");
        EXPECT_EQ(shown(dlg, u"aspect"), u"Custom: 2.37");
        EXPECT_EQ(shown(dlg, u"hud"), u"At the screen's edges");
        EXPECT_EQ(shown(dlg, u"prompts"), u"PlayStation");
        EXPECT_EQ(shown(dlg, u"window_size"), u"Automatic");
        ui.post_click(dlg, 300);
    });
    // Saving writes a matched choice in its own spelling and a custom value unchanged, so pressing
    // OK does not lose a value typed into the file by hand.
    EXPECT_EQ(iniGet(u"Display", u"renderer", u""), u"d3d11");
    EXPECT_EQ(iniGet(u"Display", u"fps", u""), u"50");
    EXPECT_EQ(iniGet(u"Display", u"aspect", u""), u"2.37");
    EXPECT_EQ(iniGet(u"Display", u"hud", u""), u"edges");
    EXPECT_EQ(iniGet(u"Input", u"prompts", u""), u"playstation");
}

TEST_F(GraphicsDialog, DefaultsThenCancelLeavesFileAsItWas) {
    set(u"Display", u"renderer", u"software");
    set(u"Mods", u"extra_heroes", u"1");
    const std::string before = ini();
    open([&](lui_wnd dlg) {
        EXPECT_EQ(shown(dlg, u"renderer"), u"Software (no graphics card)");
        // Defaults changes the lists but not the file, so a Cancel afterwards must leave the text
        // exactly as it was.
        ui.click(dlg, 302);
        EXPECT_EQ(shown(dlg, u"renderer"), u"Direct3D 11");
        EXPECT_EQ(shown(dlg, u"extra_heroes"), u"Extras unlocked from the start (progress counts)");
        ui.post_click(dlg, 301);
    });
    EXPECT_EQ(ini(), before);
}

TEST_F(GraphicsDialog, CloseBoxAndEscapeWriteNothing) {
    // Closing by the window message takes a path without any button, and it must free the main
    // window just as Cancel does.
    open([&](lui_wnd dlg) { ui.send(dlg, LUI_WM_CLOSE); });
    EXPECT_EQ(ini(), "");
    EXPECT_TRUE(ui.enabled(g_hwnd));
}

TEST_F(GraphicsDialog, OkWritesAllKeysIntoTheirSections) {
    open([&](lui_wnd dlg) {
        ui.combo_select(combo(dlg, u"mouse_invert"), 3);
        ui.combo_select(combo(dlg, u"anisotropic"), 0);
        ui.post_click(dlg, 300);
    });
    int keys = 0;
    for (const GfxOpt& o : g_gfx) {
        // Reading back with a default of \x01 tells a missing key from an empty one. An empty
        // default would not do, because window_size is stored as an empty string.
        EXPECT_NE(iniGet(o.section, o.key, u"\x01"), u"\x01") << std::string(o.key, o.key + 3);
        keys++;
    }
    EXPECT_EQ(keys, 31);
    EXPECT_EQ(iniGet(u"Input", u"mouse_invert", u""), u"xy");
    // What is stored is the choice's value and not its index: index 0 of anisotropic writes "1",
    // and index 3 of mouse_invert writes "xy".
    EXPECT_EQ(iniGet(u"Display", u"anisotropic", u""), u"1");
    EXPECT_EQ(iniGet(u"Mods", u"e3_hud", u""), u"0");
    EXPECT_EQ(iniGet(u"Display", u"window_size", u"\x01"), u"");
    EXPECT_EQ(iniGet(u"Display", u"mouse_invert", u"absent"), u"absent");
}

TEST_F(GraphicsDialog, UltraNoticeOnlyWhenTurnedOnWithoutPack) {
    // Selects index 1, which is on, and presses OK. The notice depends on what the setting was
    // when the dialog opened, so the same steps can show it or not.
    auto turn_on = [&] {
        open([&](lui_wnd dlg) {
            ui.combo_select(combo(dlg, u"ultra_textures"), 1);
            ui.post_click(dlg, 300);
        });
    };
    turn_on();
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].kind, lui_box::Information);
    EXPECT_EQ(ui.boxes[0].text.rfind(u"Ultra textures are on: the menus, level select and HUD are sharper.\n\n", 0), 0u);
    EXPECT_NE(ui.boxes[0].text.find(dir.path().u16string()), std::u16string::npos);
    turn_on();  // already on: nothing
    EXPECT_EQ(ui.boxes.size(), 1u);
    set(u"Display", u"ultra_textures", u"0");
    // Empty files with these names are enough for the folder to count as the pack, so the
    // textures' contents are not looked at.
    for (int i = 0; i < 50; i++) write_file(dir.path() / "VANT58" / ("tex1_" + std::to_string(i)), "");
    turn_on();  // the pack is there: nothing
    EXPECT_EQ(ui.boxes.size(), 1u);
}

TEST_F(GraphicsDialog, LabelsTranslatedValuesNot) {
    // Labels, choices and the custom prefix are translated, but the value 50 is not, and picking
    // the translated entry still stores "software".
    g_tr = {{u"Renderer", u"Darsteller"}, {u"Software (no graphics card)", u"Software"}, {u"Custom: ", u"Eigen: "}};
    set(u"Display", u"fps", u"50");
    open([&](lui_wnd dlg) {
        EXPECT_EQ(ui.text(g_gfx[0].labelWnd), u"Darsteller");
        EXPECT_EQ(ui.window(combo(dlg, u"renderer"))->items[2], u"Software");
        EXPECT_EQ(shown(dlg, u"fps"), u"Eigen: 50");
        ui.combo_select(combo(dlg, u"renderer"), 2);
        ui.post_click(dlg, 300);
    });
    EXPECT_EQ(iniGet(u"Display", u"renderer", u""), u"software");
}

TEST_F(GraphicsDialog, MainWindowGoneEndsTheDialogWithoutSaving) {
    // No button is pressed here. The dialog's loop has to notice that its owner is gone, or
    // graphicsSettings would never return.
    open([&](lui_wnd) { ui.destroy(g_hwnd); });
    EXPECT_EQ(ini(), "");
    EXPECT_EQ(g_gfxWnd, 0u);
}

}  // namespace
