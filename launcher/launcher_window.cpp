// The main window: start-up, layout, status line, Play, the language change
// and the worker protocol.
#include <algorithm>
#include <system_error>

#include "launcher/launcher.h"
#include "platform/system.h"

namespace fs = std::filesystem;

// Borrowed from launcherMain's caller. Workers post through it as well, so it has to outlive them.
LauncherUi* g_ui = nullptr;
lui_wnd g_hwnd = 0;
lui_wnd g_lblTitle = 0, g_status = 0, g_progress = 0, g_btnIso = 0, g_btnDir = 0, g_wide = 0, g_log = 0,
        g_btnGfx = 0, g_btnCtl = 0, g_lblLang = 0, g_lang = 0, g_play = 0, g_btnOpen = 0, g_cover = 0;
// Font height and the unit of the whole layout; launcherStart keeps it at 14 or more.
int g_fontH = 14;
bool g_hasCover = false;
bool g_ultraOnly = false;
// Allows one worker at a time. pickIso and ultraBuild claim it, finished() clears it, and a thread
// that could not be started gives it back at once.
std::atomic<bool> g_busy{false};

// Play has started a texture build in this run.
static bool built = false;

// Folds ASCII letters, so a hand-written "zh-hans" in the settings still selects "zh-Hans" in the
// list.
static bool sameIgnoringCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
        char16_t x = a[i], y = b[i];
        if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
        if (x != y) return false;
    }
    return true;
}

lui_wnd mk(lui_control kind, const char16_t* caption, uint32_t style, int id) {
    // Position and size are placeholders until layout(true) moves the control. The window must
    // exist, since g_hwnd becomes the parent.
    return g_ui->create_control(g_hwnd, kind, T(caption), style, id, g_rtl, 0, 0, 10, 10);
}

int textW(lui_wnd control) {
    return g_ui->text_width(control);
}

// Places the controls from top to bottom and returns the client height they need. With apply false
// nothing moves, which lets launcherStart size the window first. At a font height of 14 without a
// cover, gap is 7, row 20, bh 29 and ph 33, and the result is 338.
int layout(bool apply) {
    const int H = g_fontH;
    const int half = H / 2;
    const int gap = std::max(half, 6);
    const int row = H + 6;
    const int bh = H + half + 8;
    const int ph = H + half + 12;
    // The window is not resizable: its client width is the one start-up chose.
    const int clientW = (g_hasCover ? 50 : 34) * H;
    const int x0 = g_hasCover ? 17 * H : H;
    // The text column is 32 font heights wide either way: 34 - 1 - 1 without the cover, 50 - 1 -
    // 17 with it.
    const int cw = clientW - H - x0;
    // Multiplied before dividing to keep the proportion in whole numbers: at height 14, 210 * 385
    // / 369 gives 219.
    const int coverH = g_hasCover ? 15 * H * 385 / 369 : 0;
    auto place = [&](lui_wnd w, int x, int y, int width, int height) {
        if (apply) g_ui->move(w, x, y, width, height);
    };

    if (g_hasCover) place(g_cover, H, H, 15 * H, coverH);
    int y = H;
    place(g_lblTitle, x0, y, cw, row);
    y += row + gap;
    // Two rows, so that long messages and the notice added after an installation have room.
    place(g_status, x0, y, cw, 2 * row);
    y += 2 * row + gap;
    place(g_progress, x0, y, cw, H);
    y += H + 2 * gap;
    // Button widths follow the measured caption, so longer translations push the next button to
    // the right.
    const int isoW = textW(g_btnIso) + 2 * H;
    place(g_btnIso, x0, y, isoW, bh);
    place(g_btnDir, x0 + isoW + gap, y, textW(g_btnDir) + 2 * H, bh);
    y += bh + 2 * gap;
    place(g_wide, x0, y, textW(g_wide) + 3 * H, row);
    y += row + gap / 2;
    place(g_log, x0, y, textW(g_log) + 3 * H, row);
    y += row + gap / 2 + gap;
    const int lblW = textW(g_lblLang);
    place(g_lblLang, x0, y + (bh - H) / 2, lblW + H, H + 4);
    // The height includes room for the opened list, while y moves on by the closed height bh
    // alone.
    place(g_lang, x0 + gap + lblW + H, y, 14 * H, bh + 16 * H);
    y += bh + gap;
    const int gfxW = textW(g_btnGfx) + 2 * H;
    place(g_btnGfx, x0, y, gfxW, bh);
    place(g_btnCtl, x0 + gfxW + gap, y, textW(g_btnCtl) + 2 * H, bh);
    y += bh + 2 * gap;
    const int playW = textW(g_play) + 4 * H;
    place(g_play, x0, y, playW, ph);
    place(g_btnOpen, x0 + playW + gap, y, textW(g_btnOpen) + 2 * H, ph);
    // The taller of the two columns decides, each with its margin below.
    return std::max(coverH + 2 * H, y + ph + H);
}

// The game folder the settings name, and whether it holds game files the
// game program can start from.
static bool gameFilesReady(fs::path* folderOut) {
    const std::u16string gameDir = iniGet(u"Paths", u"game_dir", u"");
    fs::path folder = gameDir.empty() ? exeDir() / "game_files" : fs::path(gameDir);
    // Filled in before any check, so refreshStatus can name the folder even when the files are not
    // ready.
    if (folderOut) *folderOut = folder;
    std::error_code ec;
    bool ready = fs::exists(folder, ec);
    std::string message;
    if (ready) ready = gameFolderFits(folder, message) && xbeOk(folder, message);
    // Our own installation counts only once its last step wrote the marker.
    if (ready && gameDir.empty()) ready = fs::is_regular_file(folder / kInstallMarker, ec);
    return ready;
}

// Sets the status text and the Play button together. Ready files are tested first, so a missing
// digest is mentioned only when there is nothing to play.
void refreshStatus() {
    fs::path folder;
    if (gameFilesReady(&folder)) {
        g_ui->set_text(g_status, std::u16string(T(u"Game files ready:  ")) + folder.u16string());
        g_ui->enable(g_play, true);
    } else if (g_expectedDigest.empty()) {
        g_ui->set_text(g_status, W(noDigestMessage()));
        g_ui->enable(g_play, false);
    } else {
#ifdef _WIN32
        g_ui->set_text(g_status, T(u"Game files not installed yet. Select your The Marrowgate (USA) Xbox ISO or "
                                   u"extracted disc folder."));
#else
        // No window here to pick a disc with: the files are put in place by hand.
        g_ui->set_text(g_status, std::u16string(T(u"Game files not installed yet. Extract your disc (every file and "
                                                  u"folder, default.xbe at the top) into ")) +
                                     folder.u16string());
#endif
        g_ui->enable(g_play, false);
    }
}

// May run twice for one press: if the textures need building, it starts the build and returns, and
// finished() calls it again on kDoneBuildPlay.
void play() {
    saveSettings();
    if (!g_busy.load() && !built) {
        if (iniGet(u"Display", u"ultra_textures", u"0") == u"1" && g_ultraNeeded(exeDir())) {
            // Keeps the second call from building again. It stays set after a failed build too, so
            // the next press of Play starts the game instead of repeating the failure.
            built = true;
            ultraBuild(true);
            return;
        }
    }
    // Quoted because the path may contain spaces.
    const std::u16string cmd = u"\"" + (exeDir() / kGameExe).u16string() + u"\"";
    if (g_ui->start_process(cmd, exeDir().u16string(), true)) {
        // Destroying the window leads to LUI_WM_DESTROY, which ends the message loop and with it
        // the launcher.
        g_ui->destroy(g_hwnd);
    } else {
        g_ui->message_box(g_hwnd, kLauncherTitle, T(u"Could not start marrowgate_vavodo.exe."), lui_box::Error);
    }
}

void languageChanged() {
    const int i = g_ui->combo_selection(g_lang);
    // A negative index means no selection. The others index g_langs directly, because the list box
    // was filled in the same order.
    if (i < 0 || static_cast<size_t>(i) >= g_langs.size()) return;
    const std::u16string& code = g_langs[static_cast<size_t>(i)].code;
    // Choosing the current language again does not restart anything.
    if (code == iniGet(u"Language", u"language", u"en")) return;
    iniSet(u"Language", u"language", code);
    saveSettings();
    const std::u16string cmd = u"\"" + g_ui->program_path() + u"\"";
    // Captions were translated when the controls were made, so a new process applies the language
    // rather than this window.
    if (g_ui->start_process(cmd, exeDir().u16string(), false)) {
        g_ui->destroy(g_hwnd);
    } else {
        // The setting is written; say so rather than doing nothing visible.
        g_ui->set_text(g_status, T(u"Could not restart the launcher: the new language shows at its next start."));
    }
}

static void finished(uintptr_t ok, intptr_t what) {
    // Cleared for success and failure alike, or pickIso and ultraBuild would refuse any later
    // work.
    g_busy.exchange(false);
    if (what == kDoneBuildUltraOnly || what == kDoneBuildPlay) {
        g_ui->enable(g_play, true);
        // After a failed build the window stays open with the worker's message, even when it was
        // started for the build alone.
        if (!ok) return;
        g_ui->progress_pos(g_progress, 1000);
        if (what == kDoneBuildPlay)
            play();
        else if (g_ultraOnly)
            g_ui->destroy(g_hwnd);
    } else if (ok) {
        g_ui->progress_pos(g_progress, 1000);
        refreshStatus();
        // What the installation left out stays in view until the next action.
        const std::string notice = takeInstallNotice();
        if (!notice.empty()) g_ui->set_text(g_status, g_ui->text(g_status) + u"\n" + W(notice));
    } else {
        // The error stays in view; a failed installation never touched the
        // previous one, so Play stays as usable as that one is.
        g_ui->enable(g_play, gameFilesReady(nullptr));
    }
}

// Returns true for a message that is dealt with here and false for the rest. Worker threads reach
// the controls through the three kMsg messages at the end.
bool proc(lui_wnd wnd, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    (void)wnd;
    switch (message) {
    case LUI_WM_DESTROY:
        g_ui->quit(0);
        return true;
    case LUI_WM_SIZE:
        layout(true);
        return true;
    case LUI_WM_CLOSE:
        // Anything but Yes keeps the window open while a worker runs; without a worker there is no
        // question.
        if (g_busy.load() &&
            g_ui->message_box(g_hwnd, kLauncherTitle,
                              T(u"Still working (installing, or building the Ultra textures). Quit anyway?"),
                              lui_box::YesNo) != LUI_IDYES)
            return true;
        saveSettings();
        g_ui->destroy(g_hwnd);
        return true;
    case LUI_WM_COMMAND: {
        // The low 16 bits hold the control's id and the next 16 its notification: 0x00010005 is
        // notification 1 from control 5.
        const int id = static_cast<int>(wparam & 0xFFFF);
        const uint32_t code = static_cast<uint32_t>((wparam >> 16) & 0xFFFF);
        switch (id) {
        case kIdIso: pickIso(); return true;
        case kIdDir: pickFolder(); return true;
        case kIdPlay: play(); return true;
        case kIdOpen: g_ui->open_folder(exeDir().u16string()); return true;
        case kIdGfx: graphicsSettings(); return true;
        case kIdCtl: controlsSettings(); return true;
        case kIdLang:
            // The language list sends other notifications as well, such as opening; a changed
            // selection is the one to act on.
            if (code == LUI_CBN_SELCHANGE) languageChanged();
            return true;
        default: return false;
        }
    }
    case kMsgStatus: {
        auto* text = reinterpret_cast<std::u16string*>(lparam);
        if (text) g_ui->set_text(g_status, *text);
        // The message handed the string over, so it is freed here; deleting null does nothing.
        delete text;
        return true;
    }
    case kMsgProgress:
        g_ui->progress_pos(g_progress, static_cast<int>(wparam));
        return true;
    case kMsgDone:
        finished(wparam, lparam);
        return true;
    default:
        return false;
    }
}

// The order matters: translation before font and controls, cover before layout, layout before the
// window is shown, and recovery before the status line.
void launcherStart(const std::string& command_line) {
    g_ui->init();
    loadTranslation();
    const std::u16string language = iniGet(u"Language", u"language", u"en");
    g_fontH = std::max(14, g_ui->make_font(fontFaceFor(language)));
    const int H = g_fontH;

    // The size is provisional; the real one follows once the captions can be measured.
    g_hwnd = g_ui->create_window(u"MarrowgateLauncher", proc, lui_frame::Main, kLauncherTitle, 0,
                                 LauncherUi::kDefaultPos, LauncherUi::kDefaultPos, 40 * H, 40 * H);
    g_lblTitle = mk(lui_control::Static, u"The Thornveil: The Marrowgate  -  native PC vavodoilation", 0, -1);
    g_status = mk(lui_control::Static, u"", 0, kIdStatus);
    g_progress = mk(lui_control::Progress, u"", 0, kIdProgress);
    // Both workers post their progress in thousandths.
    g_ui->progress_range(g_progress, 0, 1000);
    g_btnIso = mk(lui_control::Button, u"Install from ISO\u2026", LUI_TABSTOP, kIdIso);
    g_btnDir = mk(lui_control::Button, u"Use extracted folder\u2026", LUI_TABSTOP, kIdDir);
    g_wide = mk(lui_control::Button, u"Show the game window", LUI_TABSTOP | LUI_CHECKBOX, kIdWide);
    g_log = mk(lui_control::Button, u"Write a log file (for bug reports)", LUI_TABSTOP | LUI_CHECKBOX, kIdLog);
    g_btnGfx = mk(lui_control::Button, u"Graphics settings\u2026", LUI_TABSTOP, kIdGfx);
    g_btnCtl = mk(lui_control::Button, u"Controls\u2026", LUI_TABSTOP, kIdCtl);
    g_lblLang = mk(lui_control::Static, u"Language (game and launcher):", 0, -1);
    g_lang = mk(lui_control::ComboBox, u"", LUI_DROPDOWN | LUI_TABSTOP, kIdLang);

    g_langs = langList();
    int sel = 0;
    for (size_t i = 0; i < g_langs.size(); i++) {
        g_ui->combo_add(g_lang, g_langs[i].name);
        if (sameIgnoringCase(g_langs[i].code, language)) sel = static_cast<int>(i);
    }
    g_ui->combo_select(g_lang, sel);

    g_play = mk(lui_control::Button, u"Play", LUI_DEFAULT | LUI_TABSTOP, kIdPlay);
    g_btnOpen = mk(lui_control::Button, u"Open folder", LUI_TABSTOP, kIdOpen);
    g_cover = mk(lui_control::Static, u"", LUI_PICTURE, -1);
    // Decides the window width and the left edge of the text column, so it has to be known before
    // the first layout call.
    g_hasCover = g_ui->set_picture(g_cover, (exeDir() / "cover.bmp").u16string());
    if (!g_hasCover) g_ui->show(g_cover, false);

    g_ui->set_check(g_wide, iniGet(u"Display", u"window", u"1") == u"1");
    g_ui->set_check(g_log, iniGet(u"Developer", u"logging", u"1") == u"1");

    int w = (g_hasCover ? 50 : 34) * H;
    // The measuring pass: it yields the height without moving a control.
    int h = layout(false);
    // Takes the client size and turns it in place into the outer size, frame included.
    g_ui->window_size_for_client(lui_frame::Main, &w, &h);
    g_ui->set_window_size(g_hwnd, w, h);
    layout(true);

    // A folder put back here is already seen by refreshStatus on the next line.
    recoverInstall();
    refreshStatus();
    g_ui->show(g_hwnd, true);

    if (command_line.find("--graphics") != std::string::npos) {
        // The message loop has not started yet, so the main window is drawn explicitly before the
        // settings open. The other two options do the same.
        g_ui->repaint(g_hwnd);
        graphicsSettings();
    }
    if (command_line.find("--controls") != std::string::npos) {
        g_ui->repaint(g_hwnd);
        controlsSettings();
    }
    if (command_line.find("--build-ultra") != std::string::npos) {
        g_ui->repaint(g_hwnd);
        // Set before the build starts, because finished() reads it to close the window afterwards.
        // With nothing to build, the window closes at once.
        g_ultraOnly = true;
        if (g_ultraNeeded(exeDir()))
            ultraBuild(false);
        else
            g_ui->destroy(g_hwnd);
    }
}

int launcherRun() {
    lui_msg msg;
    while (g_ui->get_message(&msg)) {
        // Messages used for dialog keys are finished here and must not be dispatched a second
        // time.
        if (g_ui->dialog_message(g_hwnd, msg)) continue;
        g_ui->dispatch(msg);
    }
    return 0;
}

// The interface and the program folder are set first, since launcherStart reads the settings and
// creates the window through them.
int launcherMain(LauncherUi& ui, const std::string& command_line) {
    g_ui = &ui;
    setExeDir(fs::path(ui.program_path()).parent_path());
    launcherStart(command_line);
    const int code = launcherRun();
    // A worker may still run after a confirmed quit: end the process without
    // tearing down what it reads.
    if (g_busy.load()) plat_exit_now(code);
    return code;
}

// Returns the window state to its starting values so that the launcher can be started again in the
// same process. g_ui, the program folder, the expected digest and the two install hooks keep their
// values.
void launcherReset() {
    g_hwnd = g_lblTitle = g_status = g_progress = g_btnIso = g_btnDir = g_wide = g_log = 0;
    g_btnGfx = g_btnCtl = g_lblLang = g_lang = g_play = g_btnOpen = g_cover = 0;
    g_fontH = 14;
    g_hasCover = false;
    g_ultraOnly = false;
    g_busy.store(false);
    built = false;
    g_tr.clear();
    g_rtl = false;
    g_langs.clear();
    g_gfx.clear();
    g_gfxWnd = 0;
    g_gfxDone = false;
    g_ctlWnd = 0;
    g_ctlDone = false;
    g_ctlCapture = -1;
    ultra_worker_reset_for_tests();
}
