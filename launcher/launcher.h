// The launcher "The Marrowgate Vavodoiled": its window, settings and texts,
// the texture build worker, the two dialogs and the installer. Everything
// runs on the window's thread except the one worker (installation or texture
// build), which reports only through posted messages.
//
// All windows are reached through the user-interface layer `g_ui`
// (platform/launcher_ui.h), so tests drive the same logic on a fake layer.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/launcher_ui.h"
#include "ultra_build/pack_build.h"

// ---------------------------------------------------------------------------
// Window and start-up
// ---------------------------------------------------------------------------

// Control ids of the main window.
enum : int {
    kIdIso = 100,
    kIdDir = 101,
    kIdWide = 106,
    kIdLog = 107,
    kIdPlay = 108,
    kIdOpen = 109,
    kIdProgress = 110,
    kIdStatus = 111,
    kIdGfx = 112,
    kIdCtl = 113,
    kIdLang = 114,
};

// The worker protocol: posted to g_hwnd, never sent.
enum : uint32_t {
    kMsgStatus = LUI_WM_APP + 1,    // lparam: heap std::u16string*, owned by the window once posted
    kMsgProgress = LUI_WM_APP + 2,  // wparam: 0..1000
    kMsgDone = LUI_WM_APP + 3,      // wparam: 1 success, 0 failure; lparam: kDone* below
};
enum : intptr_t {
    kDoneInstall = 0,
    kDoneBuildUltraOnly = 1,  // texture build asked for by --build-ultra
    kDoneBuildPlay = 2,       // texture build asked for by Play
};

extern LauncherUi* g_ui;
extern lui_wnd g_hwnd;
extern lui_wnd g_lblTitle, g_status, g_progress, g_btnIso, g_btnDir, g_wide, g_log, g_btnGfx, g_btnCtl, g_lblLang,
    g_lang, g_play, g_btnOpen, g_cover;
extern int g_fontH;
extern bool g_hasCover;
extern bool g_ultraOnly;
extern std::atomic<bool> g_busy;

// Start-up steps 2 to 15 (window made, shown, command line acted on).
// `command_line` is the program's arguments; options are found by substring.
void launcherStart(const std::string& command_line);
// The message loop; returns when the main window is gone.
int launcherRun();
// The whole program: start-up, message loop, end.
int launcherMain(LauncherUi& ui, const std::string& command_line);

// One child control of the main window, its caption translated.
lui_wnd mk(lui_control kind, const char16_t* caption, uint32_t style, int id);
int layout(bool apply);
int textW(lui_wnd control);
void refreshStatus();
void play();
bool proc(lui_wnd wnd, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Language box selection changed (command 114, CBN_SELCHANGE).
void languageChanged();

// The game program beside the launcher.
inline constexpr const char16_t* kGameExe = u"marrowgate_vavodo.exe";
inline constexpr const char16_t* kLauncherTitle = u"The Marrowgate Vavodoiled";

// ---------------------------------------------------------------------------
// Settings, texts and the language list
// ---------------------------------------------------------------------------

struct LangItem {
    std::u16string code;
    std::u16string name;
};

extern std::map<std::u16string, std::u16string> g_tr;
extern bool g_rtl;
extern std::vector<LangItem> g_langs;

// The program folder; set once at start-up (tests point it at their own folder).
void setExeDir(const std::filesystem::path& dir);
std::filesystem::path exeDir();
std::filesystem::path iniPath();
std::u16string iniGet(const std::u16string& section, const std::u16string& key, const std::u16string& def);
bool iniSet(const std::u16string& section, const std::u16string& key, const std::u16string& value);
void saveSettings();

std::u16string W(const std::string& utf8);
std::string U8(const std::u16string& text);
std::u16string unesc(const std::u16string& text);
// The translation of an English text, or the text itself; valid for the program's life.
const char16_t* T(const char16_t* text);
std::string T8(const std::string& text);
// Hands a UTF-8 status text to the window (any thread).
void postStatus(const std::string& text);

// Reads the launcher lines of a text.txt into `map` (later keys win).
void parseTextTxt(const std::vector<uint8_t>& bytes, std::map<std::u16string, std::u16string>& map);
// The last "name=" of an info.txt and whether a line starts with "rtl=1".
void parseInfoTxt(const std::vector<uint8_t>& bytes, std::u16string* name, bool* rtl);
// Start-up: the chosen language's translation and direction.
void loadTranslation();
std::vector<LangItem> langList();
// The face for a language code (exact case), or empty.
std::u16string fontFaceFor(const std::u16string& code);

// ---------------------------------------------------------------------------
// Texture build worker
// ---------------------------------------------------------------------------

using UltraBuilder =
    std::function<bool(const std::filesystem::path& root, const ultra_build::BuildProgress& progress,
                       std::string& error, int threads)>;
// The builder and the staleness test; tests replace them.
extern UltraBuilder g_ultraBuilder;
extern std::function<bool(const std::filesystem::path& root)> g_ultraNeeded;

void ultraBuild(bool fromPlay);
std::string trWhat(const std::string& message);
// The progress calls counted from 0 again, as in a fresh run (launcherReset).
void ultra_worker_reset_for_tests();

// ---------------------------------------------------------------------------
// Installer and the executable-image check
// ---------------------------------------------------------------------------

struct IsoFile {
    std::string path;  // UTF-8, "/" between components
    uint64_t size = 0;
    uint64_t offset = 0;
    bool folder = false;
};

// A disc entry the installer leaves out, and why (shown to the user).
struct IsoSkipped {
    std::string path;    // bytes as on the disc, "/" between components
    std::string reason;  // empty: a name this system cannot use
};

// The digest that default.xbe must have (64 lower-case hex digits); empty
// when the launcher was built without one.
extern std::string g_expectedDigest;
// Why every disc and folder is refused when g_expectedDigest is empty, and
// how to build a launcher that has it.
std::string noDigestMessage();
// Largest default.xbe hashed; the real one is a few MB.
inline constexpr uint64_t kMaxXbeBytes = 64ull << 20;
// The file that marks game_files as completely installed (written last).
inline constexpr const char* kInstallMarker = ".install_complete";
// Beside game_files: the copy being made, and the previous install while the
// new one takes its place.
inline constexpr const char* kStagingFolder = "game_files.partial";
inline constexpr const char* kPreviousFolder = "game_files.previous";
// The game program keeps the path of default.xbe in a buffer of 260 bytes.
inline constexpr size_t kMaxXbePathBytes = 259;
// Longest path the installer writes (bytes of UTF-8).
inline constexpr size_t kMaxInstallPathBytes = 4000;

// A disc name that may become a path component on every host.
bool safeDiscName(const std::string& name);
// Reads the disc's file system. Any folder that cannot be read whole, names
// that collide, and files that share data or lie past the end of the image
// fail the scan (files empty, error set); names this system cannot use are
// left out and listed in `skipped`.
void scanIso(const std::filesystem::path& image, std::vector<IsoFile>& files, std::string& error,
             std::vector<IsoSkipped>* skipped = nullptr);
void extractIso(std::filesystem::path image);
void pickIso();
void pickFolder();
bool xbeOk(const std::filesystem::path& folder, std::string& message);
// False, with the reason, when the game program could not hold the path of
// default.xbe in `folder`.
bool gameFolderFits(const std::filesystem::path& folder, std::string& message);
// A disc name fit for a message: bytes that are not printable as \xNN, cut
// to a readable length.
std::string shownName(const std::string& name);
// Puts back the previous install when the last one stopped between moving it
// aside and putting the new one in place.
void recoverInstall();
// 64 lower-case hex digits; empty when the system's hashing failed.
std::string sha256Hex(const std::vector<uint8_t>& bytes);
// Test seam: a write of an extracted file that fails as on a full disk when
// it answers false.
extern std::function<bool(const std::string& disc_path)> g_installWriteCheck;
// Test seam: the bytes free on the disk that receives game_files (-1: ask the system).
extern int64_t g_installFreeBytes;

// What the last installation left out, for the status line once it is done
// (set by the worker before it reports, read by the window after).
std::string takeInstallNotice();

// Appends one line to the launcher's log beside the program (any thread).
void launcherLog(const std::string& line);
inline constexpr const char* kLauncherLogName = "marrowgate_launcher_log.txt";

// ---------------------------------------------------------------------------
// Graphics settings dialog
// ---------------------------------------------------------------------------

struct GfxChoice {
    const char16_t* label;
    const char16_t* value;
};

struct GfxOpt {
    const char16_t* label = nullptr;
    const char16_t* key = nullptr;
    const char16_t* def = nullptr;
    std::vector<GfxChoice> choices;
    lui_wnd labelWnd = 0;
    lui_wnd comboWnd = 0;
    std::u16string custom;
    const char16_t* section = u"Display";
};

extern std::vector<GfxOpt> g_gfx;
extern lui_wnd g_gfxWnd;
extern bool g_gfxDone;

void graphicsSettings();
bool gfxProc(lui_wnd wnd, uint32_t message, uintptr_t wparam, intptr_t lparam);
void gfxBuildOptions();
void gfxLoad(bool defaults);
// The display-mode list: 32-bit modes of at least 640x480, once each, at
// most 23, smallest first.
std::vector<std::pair<uint32_t, uint32_t>> listModes(const std::vector<lui_mode>& modes);

// Dialog measures from the font's line height F.
struct GfxMetrics {
    int m, g, c, W, clientW;
};
GfxMetrics gfxMetrics(int F);
// Where a dialog of size w x h goes: centred on the owner, then kept inside
// the work area (its left and top edges win).
lui_rect placeDialog(const lui_rect& owner, int w, int h, const lui_rect& work);

// ---------------------------------------------------------------------------
// Controls dialog
// ---------------------------------------------------------------------------

struct CtlRow {
    const char* id;
    const char16_t* label;
    bool pad;
};
struct KeyName {
    uint32_t vk;
    const char16_t* name;
};
struct CtlState {
    int keys[25][3];
    int pad[25];
};

extern const CtlRow kCtl[25];
extern const char16_t* const kPadSrc[17];
extern const KeyName kKeyNames[50];
extern CtlState g_ctl;
extern lui_wnd g_ctlWnd;
extern bool g_ctlDone;
extern int g_ctlCapture;

void controlsSettings();
bool ctlProc(lui_wnd wnd, uint32_t message, uintptr_t wparam, intptr_t lparam);
void ctlRefresh();
std::u16string keysText(const CtlState& state, int row);
// The codes of a kb_ value, at most three.
std::vector<int> parseKeys(const std::u16string& value);
CtlState ctlDefaults(bool classic);
// Reads the bindings from the settings file over the layout's defaults.
CtlState ctlRead();
// A captured key or mouse button for the waiting row (codes as Windows gives them).
void ctlCapture(int vk);
// The controller list of `row` chose `s`.
void ctlSwap(int row, int s);
// Writes every kb_ and pad_ line.
void ctlSave();

// ---------------------------------------------------------------------------

// Back to the state of a fresh process (tests).
void launcherReset();
