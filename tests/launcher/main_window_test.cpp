// The main window on the fake layer: start-up, layout, status, Play, the
// language change, closing and the worker protocol.
#include "launcher_fixture.h"


namespace VAVODO_TEST_FILE {
using namespace launcher_test;

// Runs the launcher's main window against a fake window layer, `ui`, and checks what a user or a
// worker would cause. Settings and files that the start reads go into the test's folder first;
// start() then builds the window, and clicks or messages drive it. Results are read back from the
// fake (texts, rectangles, boxes, started processes) and from the ini file. A sent message is
// handled at once, while a posted one waits for ui.pump(). The launcher's state is in globals, so
// a test that starts several times calls launcherReset() in between.
class MainWindow : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        // A launcher built with the release's digest (one no file here has).
        g_expectedDigest = std::string(64, 'e');
    }
    // A game folder that our own installation finished (default.xbe with the
    // expected digest and the completion marker).
    void install_game_files(bool marker = true) {
        write_file(dir.path() / "game_files/default.xbe", "XBEH release");
        // The expected digest is taken over the same 12 bytes that were just written to
        // default.xbe. The two spellings of the content must stay equal, or the file no longer
        // counts as the release and Play stays disabled.
        g_expectedDigest = sha256Hex(std::vector<uint8_t>{'X', 'B', 'E', 'H', ' ', 'r', 'e', 'l', 'e', 'a', 's', 'e'});
        // Leaving the marker out models an installation that broke off after default.xbe was
        // already complete.
        if (marker) write_file(dir.path() / "game_files" / kInstallMarker, "complete\n");
    }
    // The text a start without usable game files shows. Outside Windows it names the target
    // folder, so it depends on this test's own directory and has to be built at run time.
    std::u16string notInstalled() {
#ifdef _WIN32
        return u"Game files not installed yet. Select your The Marrowgate (USA) Xbox ISO or extracted disc folder.";
#else
        return u"Game files not installed yet. Extract your disc (every file and folder, default.xbe at the top) "
               u"into " +
               (dir.path() / "game_files").u16string();
#endif
    }
};

TEST_F(MainWindow, ControlsInCreationOrderWithTheirTexts) {
    start();
    const auto kids = ui.children(g_hwnd);
    // Rows stand in creation order and are compared by index, so a new control needs its row at
    // the same place. Labels share the id -1 and can be told apart by position and text alone.
    struct Want {
        int id;
        std::u16string text;
        lui_control kind;
    } want[] = {
        {-1, u"The Thornveil: The Marrowgate  -  native PC vavodoilation", lui_control::Static},
        {111, notInstalled(), lui_control::Static},
        {110, u"", lui_control::Progress},
        {100, u"Install from ISO\u2026", lui_control::Button},
        {101, u"Use extracted folder\u2026", lui_control::Button},
        {106, u"Show the game window", lui_control::Button},
        {107, u"Write a log file (for bug reports)", lui_control::Button},
        {112, u"Graphics settings\u2026", lui_control::Button},
        {113, u"Controls\u2026", lui_control::Button},
        {-1, u"Language (game and launcher):", lui_control::Static},
        {114, u"", lui_control::ComboBox},
        {108, u"Play", lui_control::Button},
        {109, u"Open folder", lui_control::Button},
        {-1, u"", lui_control::Static},
    };
    // Has to be a fatal check: the loop below indexes both lists with the same i and would run
    // past the end of the table if the window had more controls.
    ASSERT_EQ(kids.size(), std::size(want));
    for (size_t i = 0; i < kids.size(); i++) {
        auto* w = ui.window(kids[i]);
        EXPECT_EQ(w->id, want[i].id) << i;
        EXPECT_EQ(w->text, want[i].text) << i;
        EXPECT_EQ(w->kind, want[i].kind) << i;
    }
    EXPECT_EQ(ui.window(g_hwnd)->text, u"The Marrowgate Vavodoiled");
    EXPECT_TRUE(ui.window(g_wide)->style & LUI_CHECKBOX);
    EXPECT_TRUE(ui.window(g_play)->style & LUI_DEFAULT);
    EXPECT_EQ(ui.window(g_progress)->hi, 1000);
    EXPECT_TRUE(ui.window(g_hwnd)->visible);
    EXPECT_FALSE(ui.window(g_cover)->visible);
    // No file in the fresh folder has the expected digest, so Play starts out disabled.
    EXPECT_FALSE(ui.enabled(g_play));
    // English: the system's face.
    EXPECT_EQ(ui.face(), u"");
}

TEST_F(MainWindow, CaptionsTranslatedAndRightToLeft) {
    set(u"Language", u"language", u"ja");
    // The bytes are UTF-8 and must arrive as UTF-16: E3 83 97, E3 83 AC and E3 82 A4 become
    // U+30D7, U+30EC and U+30A4. Only Play is translated here, so the caption of Open folder has
    // to fall back to its English text.
    write_file(dir.path() / "lang/ja/text.txt", "L:Play\t\xE3\x83\x97\xE3\x83\xAC\xE3\x82\xA4\n");
    write_file(dir.path() / "lang/ja/info.txt", "name=Nihongo\nrtl=1\n");
    start();
    EXPECT_EQ(ui.text(g_play), u"\u30D7\u30EC\u30A4");
    EXPECT_EQ(ui.text(g_btnOpen), u"Open folder");
    EXPECT_TRUE(ui.window(g_play)->rtl);
    EXPECT_EQ(ui.face(), u"Meiryo UI");
    // Entry 0 is the built-in English, so the single pack in the folder is entry 1.
    EXPECT_EQ(ui.combo_selection(g_lang), 1);
}

// Two lookups treat the same setting differently. The list entry is found without regard to case,
// so JA selects entry 2 after English and Deutsch, while the font table wants the exact code and
// leaves the system's face.
TEST_F(MainWindow, UpperCaseCodeSelectsEntryButKeepsFace) {
    set(u"Language", u"language", u"JA");
    write_file(dir.path() / "lang/de/info.txt", "name=Deutsch\n");
    write_file(dir.path() / "lang/ja/info.txt", "name=Nihongo\n");
    start();
    EXPECT_EQ(ui.face(), u"");
    EXPECT_EQ(ui.combo_selection(g_lang), 2);
    EXPECT_EQ(ui.window(g_lang)->items, (std::vector<std::u16string>{u"English", u"Deutsch", u"Nihongo"}));
}

// The folder has a text.txt but no info.txt and so no name to offer. Its texts are still loaded,
// and the combo box falls back to entry 0.
TEST_F(MainWindow, LanguageSetButNotOfferedStillTranslates) {
    set(u"Language", u"language", u"xx");
    write_file(dir.path() / "lang/xx/text.txt", "L:Play\tPLAY!\n");
    start();
    EXPECT_EQ(ui.text(g_play), u"PLAY!");
    EXPECT_EQ(ui.combo_selection(g_lang), 0);
}

TEST_F(MainWindow, CheckBoxesFromSettings) {
    // A missing key counts as on. Of the values present, "1" and "1 " with a trailing blank switch
    // a box on; "0" and words such as "yes" or "true" switch it off.
    struct Case {
        const char16_t* window;
        const char16_t* logging;
        bool wide, log;
    } cases[] = {{nullptr, nullptr, true, true}, {u"0", u"1", false, true}, {u"1 ", u"yes", true, false},
                 {u"true", u"0", false, false}};
    for (const Case& c : cases) {
        launcherReset();
        // The ini file outlives launcherReset(). Without removing it, a null in the table would
        // find the value of the case before instead of a missing key.
        fs::remove(iniPath());
        if (c.window) set(u"Display", u"window", c.window);
        if (c.logging) set(u"Developer", u"logging", c.logging);
        start();
        EXPECT_EQ(ui.checked(g_wide), c.wide);
        EXPECT_EQ(ui.checked(g_log), c.log);
    }
}

// The layout for line heights 14 and 16, with and without a cover.
TEST_F(MainWindow, LayoutArithmetic) {
    for (int H : {14, 16}) {
        for (bool cover : {false, true}) {
            launcherReset();
            // Line height and cover must be set before start(), which already lays the window out:
            // the rectangles below are read without a further layout call.
            ui.set_font_height(H);
            ui.cover = cover;
            start();
            // All sizes derive from the line height H. For H = 16: half 8, gap 8, row 22, button
            // height 32, Play height 36. For H = 14: 7, 7, 20, 29 and 33. The minimum gap of 6
            // would matter only below H = 12.
            const int half = H / 2, gap = std::max(half, 6), row = H + 6, bh = H + half + 8, ph = H + half + 12;
            // With a cover the controls start after a margin of H, the cover of 15 H and another
            // H, hence 17 H. Adding 32 H of controls and a right margin of H gives the client
            // widths of 50 H and 34 H checked below.
            const int x0 = cover ? 17 * H : H;
            const lui_rect title = ui.window(g_lblTitle)->rect;
            EXPECT_EQ(title.left, x0);
            EXPECT_EQ(title.right - title.left, 32 * H);
            // Adds up the blocks above Play from top to bottom. For H = 16 the sum is 326, the
            // same value the table in the next test gives as the top of Play.
            const int playTop = H + row + gap + 2 * row + gap + H + 2 * gap + bh + 2 * gap + row + gap / 2 + row +
                                gap / 2 + gap + bh + gap + bh + 2 * gap;
            EXPECT_EQ(ui.window(g_play)->rect.top, playTop);
            // Multiplying before dividing matters in integer arithmetic: 15 * 16 * 385 / 369 gives
            // 250 for H = 16. That plus two margins is 282, less than the 378 the controls need,
            // so here the controls decide the window's height.
            const int coverH = cover ? 15 * H * 385 / 369 : 0;
            EXPECT_EQ(layout(false), std::max(coverH + 2 * H, playTop + ph + H)) << H << cover;
            // Client size plus the fake's frame (3 on each side, caption 26).
            const lui_rect wr = ui.window(g_hwnd)->rect;
            EXPECT_EQ(wr.right - wr.left - 6, (cover ? 50 : 34) * H);
            EXPECT_EQ(wr.bottom - wr.top - 6 - 26, layout(false));
            if (cover) {
                const lui_rect c = ui.window(g_cover)->rect;
                EXPECT_EQ(c.left, H);
                EXPECT_EQ(c.right - c.left, 15 * H);
                EXPECT_EQ(c.bottom - c.top, coverH);
            }
        }
    }
}

// Every rectangle for H = 16 without a cover; the fake draws a character 8 wide.
TEST_F(MainWindow, LayoutRectanglesForSixteen) {
    ui.set_font_height(16);
    start();
    // Widths are the caption's length times 8 plus a padding by kind: 32 for a plain button, 48
    // for a check box, 64 for Play. A neighbour starts 8 further right, so g_btnDir is at 16 + 168
    // + 8 = 192. The combo box's height of 32 + 256 includes its drop-down list.
    struct Want {
        lui_wnd* w;
        int x, y, cx, cy;
    } want[] = {
        {&g_lblTitle, 16, 16, 512, 22},
        {&g_status, 16, 46, 512, 44},
        {&g_progress, 16, 98, 512, 16},
        {&g_btnIso, 16, 130, 17 * 8 + 32, 32},
        {&g_btnDir, 16 + 168 + 8, 130, 21 * 8 + 32, 32},
        {&g_wide, 16, 178, 20 * 8 + 48, 22},
        {&g_log, 16, 204, 34 * 8 + 48, 22},
        {&g_lblLang, 16, 238 + 8, 29 * 8 + 16, 20},
        {&g_lang, 16 + 8 + 232 + 16, 238, 224, 32 + 256},
        {&g_btnGfx, 16, 278, 18 * 8 + 32, 32},
        {&g_btnCtl, 16 + 176 + 8, 278, 9 * 8 + 32, 32},
        {&g_play, 16, 326, 4 * 8 + 64, 36},
        {&g_btnOpen, 16 + 96 + 8, 326, 11 * 8 + 32, 36},
    };
    for (const Want& w : want) {
        const lui_rect r = ui.window(*w.w)->rect;
        EXPECT_EQ(r.left, w.x) << ui.text(*w.w).size();
        EXPECT_EQ(r.top, w.y) << ui.text(*w.w).size();
        EXPECT_EQ(r.right - r.left, w.cx) << ui.text(*w.w).size();
        EXPECT_EQ(r.bottom - r.top, w.cy) << ui.text(*w.w).size();
    }
    // The client height ends one line height below Play: 326 + 36 + 16 = 378.
    EXPECT_EQ(layout(false), 326 + 36 + 16);
}

TEST_F(MainWindow, StatusNeedsAcceptedXbeAndMarker) {
    // Each half of the condition is taken away once: first the digest matches but the marker is
    // missing, later the marker is there but the digest is wrong. Play may be enabled only when
    // both hold.
    install_game_files(false);
    start();
    EXPECT_EQ(ui.text(g_status), notInstalled());  // interrupted install: no marker
    write_file(dir.path() / "game_files" / kInstallMarker, "complete\n");
    refreshStatus();
    EXPECT_EQ(ui.text(g_status), u"Game files ready:  " + (dir.path() / "game_files").u16string());
    EXPECT_TRUE(ui.enabled(g_play));
    g_expectedDigest = std::string(64, '0');
    refreshStatus();
    EXPECT_FALSE(ui.enabled(g_play));
}

TEST_F(MainWindow, StatusUsesChosenGameDir) {
    const fs::path other = dir.path() / "my disc";
    // A folder the user chose needs no completion marker, since our installation did not fill it.
    // The upper-case name must be found on case-sensitive file systems as well.
    write_file(other / "DEFAULT.XBE", "mine");
    g_expectedDigest = sha256Hex({'m', 'i', 'n', 'e'});
    set(u"Paths", u"game_dir", other.u16string().c_str());
    start();
    EXPECT_EQ(ui.text(g_status), u"Game files ready:  " + other.u16string());
}

TEST_F(MainWindow, PlayStartsTheGameAndEnds) {
    install_game_files();
    start();
    // Unticked so that the saved value differs from the default. An ini with window=0 then proves
    // that Play stored the check boxes before the launcher ended, not that a default was read
    // back.
    ui.set_check(g_wide, false);
    ui.click(g_hwnd, kIdPlay);
    ASSERT_EQ(ui.started.size(), 1u);
    EXPECT_EQ(ui.started[0].command_line, u"\"" + (dir.path() / "marrowgate_vavodo.exe").u16string() + u"\"");
    EXPECT_EQ(ui.started[0].folder, dir.path().u16string());
    EXPECT_TRUE(ui.started[0].no_window);
    EXPECT_FALSE(ui.window(g_hwnd)->alive);
    EXPECT_EQ(ui.quits, 1);
    EXPECT_EQ(iniGet(u"Display", u"window", u"?"), u"0");
    EXPECT_EQ(iniGet(u"Developer", u"logging", u"?"), u"1");
}

TEST_F(MainWindow, PlayStartFailureShowsBoxAndStays) {
    install_game_files();
    start();
    // With the process refused, the launcher must keep its window, or the user would be left with
    // neither game nor launcher.
    ui.process_ok = false;
    ui.click(g_hwnd, kIdPlay);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, u"Could not start marrowgate_vavodo.exe.");
    EXPECT_EQ(ui.boxes[0].caption, u"The Marrowgate Vavodoiled");
    EXPECT_EQ(ui.boxes[0].kind, lui_box::Error);
    EXPECT_TRUE(ui.window(g_hwnd)->alive);
}

TEST_F(MainWindow, PlayBuildsFirstOnlyForExactlyOne) {
    int builds = 0;
    // Always reports work to do, so the setting alone decides whether Play builds. Both hooks are
    // set before launcherReset() and have to survive it, or the last part would count no build.
    g_ultraNeeded = [](const fs::path&) { return true; };
    g_ultraBuilder = [&builds](const fs::path&, const ultra_build::BuildProgress&, std::string&, int) {
        builds++;
        return false;
    };
    // The value has to be exactly "1". Even "1 x" does not ask for a build, a stricter reading
    // than that of the check boxes, where "1 " is on.
    for (const char16_t* v : {u"0", u"on", u"1 x"}) {
        launcherReset();
        set(u"Display", u"ultra_textures", v);
        start();
        ui.started.clear();
        // No game files are installed in this test, so Play is disabled; the fake's click reaches
        // the handler all the same.
        ui.click(g_hwnd, kIdPlay);
        EXPECT_EQ(builds, 0) << std::string(v, v + 1);
        EXPECT_EQ(ui.started.size(), 1u);
    }
    launcherReset();
    set(u"Display", u"ultra_textures", u"1");
    start();
    ui.started.clear();
    ui.click(g_hwnd, kIdPlay);
    // The build has already run when the click returns, but its finished message still waits in
    // the queue. That is why no game has been started before the pump.
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(ui.started.empty());
    ui.pump();  // WM_APP+3 (1, 2): play again, now starting the game
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(ui.started.size(), 1u);
}

TEST_F(MainWindow, FailedBuildFromPlayThenPlayStartsWithoutBuilding) {
    int builds = 0;
    g_ultraNeeded = [](const fs::path&) { return true; };
    g_ultraBuilder = [&builds](const fs::path&, const ultra_build::BuildProgress&, std::string& e, int) {
        builds++;
        // An error text together with a true result makes this a failed build; the successful
        // builder in the test above leaves the text alone and returns false.
        e = "The VANT58 texture pack is not in the game's folder.";
        return true;
    };
    set(u"Display", u"ultra_textures", u"1");
    start();
    ui.click(g_hwnd, kIdPlay);
    ui.pump();
    EXPECT_TRUE(ui.enabled(g_play));
    EXPECT_FALSE(g_busy.load());
    EXPECT_EQ(ui.text(g_status), u"Ultra textures: The VANT58 texture pack is not in the game's folder.");
    EXPECT_TRUE(ui.started.empty());
    // After the failure a second Play must start the game without trying again, so the count stays
    // at 1. Otherwise a missing texture pack would keep the user from ever playing.
    ui.click(g_hwnd, kIdPlay);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(ui.started.size(), 1u);
}

TEST_F(MainWindow, FinishedMessages) {
    install_game_files();
    start();
    EXPECT_TRUE(ui.enabled(g_play));
    // A failed installation never touched the files that were ready: Play
    // stays usable, and the error stays in the status line.
    g_busy = true;
    ui.set_text(g_status, u"Error: something");
    // No worker runs here; its finished message is sent by hand. The first parameter is 1 for
    // success and 0 for failure, the second says which job ended.
    ui.send(g_hwnd, kMsgDone, 0, kDoneInstall);
    EXPECT_FALSE(g_busy.load());
    EXPECT_TRUE(ui.enabled(g_play));
    EXPECT_EQ(ui.text(g_status), u"Error: something");
    // With the marker gone the same failure has to disable Play, which shows that the files are
    // checked anew instead of the button's earlier state being kept.
    fs::remove(dir.path() / "game_files" / kInstallMarker);
    g_busy = true;
    ui.send(g_hwnd, kMsgDone, 0, kDoneInstall);
    EXPECT_FALSE(ui.enabled(g_play));
    install_game_files();
    // A successful one: progress full and the status refreshed.
    g_busy = true;
    ui.send(g_hwnd, kMsgDone, 1, kDoneInstall);
    EXPECT_FALSE(g_busy.load());
    EXPECT_EQ(ui.window(g_progress)->pos, 1000);
    EXPECT_TRUE(ui.enabled(g_play));
    // A successful --build-ultra build ends the launcher without saving.
    g_ultraOnly = true;
    g_busy = true;
    ui.send(g_hwnd, kMsgDone, 1, kDoneBuildUltraOnly);
    EXPECT_FALSE(ui.window(g_hwnd)->alive);
    // The default comes back because the key was not written: this way of ending skips saving the
    // check boxes.
    EXPECT_EQ(iniGet(u"Display", u"window", u"unset"), u"unset");
}

TEST_F(MainWindow, ProgressAndStatusMessages) {
    start();
    ui.send(g_hwnd, kMsgProgress, 512, 0);
    EXPECT_EQ(ui.window(g_progress)->pos, 512);
    // The message carries a heap string that the window takes over and frees, so the test must not
    // delete it.
    ui.send(g_hwnd, kMsgStatus, 0, intptr_t(new std::u16string(u"two\nlines")));
    EXPECT_EQ(ui.text(g_status), u"two\nlines");
}

TEST_F(MainWindow, CloseSavesUnlessBusyAndAnsweredNo) {
    start();
    g_busy = true;
    ui.yes_no_answer = LUI_IDNO;
    ui.send(g_hwnd, LUI_WM_CLOSE);
    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, u"Still working (installing, or building the Ultra textures). Quit anyway?");
    EXPECT_TRUE(ui.window(g_hwnd)->alive);
    // Answering No must leave everything as it was, including the ini file; saving belongs to the
    // way that really closes the window.
    EXPECT_EQ(ini(), "");
    ui.yes_no_answer = LUI_IDYES;
    ui.send(g_hwnd, LUI_WM_CLOSE);
    EXPECT_FALSE(ui.window(g_hwnd)->alive);
    EXPECT_EQ(iniGet(u"Display", u"window", u""), u"1");
    // The flag is a global and was set without a worker that would clear it, so it is put back by
    // hand.
    g_busy = false;
}

TEST_F(MainWindow, OpenFolderCommand) {
    start();
    ui.click(g_hwnd, kIdOpen);
    EXPECT_EQ(ui.opened_folders, std::vector<std::u16string>{dir.path().u16string()});
}

TEST_F(MainWindow, LanguageChangeRestarts) {
    write_file(dir.path() / "lang/de/info.txt", "name=Deutsch\n");
    start();
    // Choosing the language already in use must neither restart nor write anything. Choosing
    // another one saves the code and the check boxes, starts the launcher's own program without
    // arguments and closes this window.
    ui.choose(g_hwnd, kIdLang, 0);  // English: already set
    EXPECT_TRUE(ui.started.empty());
    EXPECT_EQ(ini(), "");
    ui.choose(g_hwnd, kIdLang, 1);
    EXPECT_EQ(iniGet(u"Language", u"language", u""), u"de");
    EXPECT_EQ(iniGet(u"Display", u"window", u""), u"1");
    ASSERT_EQ(ui.started.size(), 1u);
    EXPECT_EQ(ui.started[0].command_line, u"\"" + ui.self_path + u"\"");
    EXPECT_FALSE(ui.started[0].no_window);
    EXPECT_FALSE(ui.window(g_hwnd)->alive);
}

TEST_F(MainWindow, LanguageRestartFailureIsShown) {
    write_file(dir.path() / "lang/de/info.txt", "name=Deutsch\n");
    start();
    ui.process_ok = false;
    ui.choose(g_hwnd, kIdLang, 1);
    EXPECT_TRUE(ui.window(g_hwnd)->alive);
    EXPECT_EQ(ui.text(g_status), u"Could not restart the launcher: the new language shows at its next start.");
    // The choice is stored although the restart failed, which is what makes the promise in the
    // status line true at the next start.
    EXPECT_EQ(iniGet(u"Language", u"language", u""), u"de");
}

TEST_F(MainWindow, OtherLanguageNotificationsIgnored) {
    write_file(dir.path() / "lang/de/info.txt", "name=Deutsch\n");
    start();
    // The selection is moved to the other language first, so a handler that reacted to every
    // notification of the combo box would restart here and be caught.
    ui.combo_select(g_lang, 1);
    ui.click(g_hwnd, kIdLang, 9);
    EXPECT_TRUE(ui.started.empty());
}

TEST_F(MainWindow, GraphicsThenControlsFromCommandLine) {
    std::vector<std::u16string> opened;
    // The dialogs run inside start(), so their scripts must be queued before it. Each one notes
    // the title and posts the click that ends its dialog; without it start() would not return.
    ui.script.push_back([&] {
        opened.push_back(ui.window(ui.top_window(u"MarrowgateGfx"))->text);
        ui.post_click(ui.top_window(u"MarrowgateGfx"), 301);
    });
    ui.script.push_back([&] {
        opened.push_back(ui.window(ui.top_window(u"MarrowgateCtl"))->text);
        ui.post_click(ui.top_window(u"MarrowgateCtl"), 601);
    });
    start("--controls --graphics");
    // Graphics comes first although the command line names the controls first: the order is fixed
    // by the launcher, not by the arguments.
    EXPECT_EQ(opened, (std::vector<std::u16string>{u"Graphics settings", u"Controls"}));
    EXPECT_TRUE(ui.enabled(g_hwnd));
}

TEST_F(MainWindow, BuildUltraWithNothingToBuildEndsWithoutSaving) {
    start("--build-ultra");
    EXPECT_TRUE(g_ultraOnly);
    // With nothing to build the launcher ends inside start() itself, so no pump is needed, unlike
    // in the next test.
    EXPECT_FALSE(ui.window(g_hwnd)->alive);
    EXPECT_EQ(ui.quits, 1);
    EXPECT_EQ(ini(), "");
}

TEST_F(MainWindow, BuildUltraRunsBuildAndEnds) {
    g_ultraNeeded = [](const fs::path&) { return true; };
    // The option is found anywhere in the command line, even inside a longer word.
    start("x--build-ultray");
    EXPECT_TRUE(ui.window(g_hwnd)->alive);
    ui.pump();
    EXPECT_FALSE(ui.window(g_hwnd)->alive);
    EXPECT_EQ(ini(), "");
}

TEST_F(MainWindow, OptionsAreCaseSensitive) {
    start("--Build-Ultra --GRAPHICS");
    EXPECT_FALSE(g_ultraOnly);
    EXPECT_EQ(ui.top_window(u"MarrowgateGfx"), 0u);
}

}  // namespace
