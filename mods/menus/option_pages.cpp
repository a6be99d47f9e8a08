// The option pages' model: the page state, every page's rows, and what
// stepping or choosing a row does.
#include "mods/menus/option_pages.h"

#include <cstdint>
#include <cstring>

#include "input/bindings.h"
#include "input/gfx_settings.h"
#include "input/keyboard.h"
#include "mods/coop/coop_mode.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/online_menu.h"
#include "mods/menus/option_input.h"
#include "mods/net/lobby.h"
#include "mods/net/net_state.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

int mk_coop_screen_req;       // not per player
int mk_vs_screen_req;         // not per player
int mk_net_screen_req;        // not per player
int mk_coop_menu_go;          // not per player
int mk_coop_menu_on;          // not per player
int32_t mk_vs_menu_on;        // not per player
int32_t mk_vs_start_pending;  // not per player

// Selects the list rows() returns. Changing it alone keeps s_sel, s_top and s_on_back from the
// page before; open_page() clears them together with it.
int s_page;            // not per player
int s_sel;             // not per player
int s_top;             // not per player
int s_cm_rtop;         // not per player
int s_hub_sel;         // not per player
int s_on_back;         // not per player
// Checked before s_vsmenu in cm_rows(), cm_ntop() and cm_top(), so when both are set the network
// menu wins.
int s_netmenu;         // not per player
int s_vsmenu;          // not per player
int s_online_hub;      // not per player
// The page and selected row from which a pad controls page was opened, stored by activate() before
// open_page() clears the selection.
int s_ret_page;        // not per player
int s_ret_sel;         // not per player
// Must stay within 2 to 4: build_pad_page() uses it minus 2 as an index into the three reset
// labels.
int s_ctl_player = 2;  // not per player

namespace {

// Row ids at or above this name co-op settings, and lower ones go to the xbox_Gfx functions.
// opt_count(), opt_get() and opt_set() all split on it, subtracting it to get the co-op setting's
// own number.
constexpr int kRow = kCoopSettingRow;
// The co-op settings the rows name.
enum : int32_t {
    kDifficulty = kRow + 0, kIcons = kRow + 1, kZoom = kRow + 2, kTeleport = kRow + 3, kP2Bot = kRow + 4,
    kPickups = kRow + 5, kImpossible = kRow + 6, kPlayers = kRow + 7, kReplace = kRow + 8, kP3Bot = kRow + 9,
    kP4Bot = kRow + 10,
};
constexpr uint32_t kScreenOptions = 5, kScreenPlay = 6, kScreenPlayOther = 8;
// A pad button number steps through "none" and the 16 buttons.
constexpr int kPadButtons = 17;
// The first 16 bindings are the pad buttons, A Button to R Stick Click, and the other 9 are stick
// directions and Walk. A pad page shows just the first 16, so the order of kBindLabels matters.
constexpr int kBindRows = 25, kPadRows = 16;
constexpr uint64_t kLineGapMs = 1000;

#define OFF_ON {"Off", "On"}
// A row holds its label, an id, a kind and its value names. The kind decides what the id means: a
// setting, a binding, a player or a lobby line. Rows named here appear on more than one page, so
// an edit changes each of those pages.
const opt_row kIconsRow = {"Player Icons:", kIcons, kRowColumns, OFF_ON};
const opt_row kZoomRow = {"Camera Zoom:", kZoom, kRowColumns, {"Off", "Normal", "Wide"}};
const opt_row kReplaceRow = {"Replace Companions:", kReplace, kRowColumns, OFF_ON};
const opt_row kPickupsRow = {"Pickups:", kPickups, kRowColumns, {"Normal", "Double"}};
const opt_row kPlayersRow = {"Players:", kPlayers, kRowColumns, {"2", "3", "4"}};
// Arrows rather than columns because it has four values: change() holds a column row with more
// than three values to the first three, which would put Impossible out of reach.
const opt_row kDifficultyRow = {"Difficulty:", kDifficulty, kRowArrows, {"Easy", "Normal", "Expert", "Impossible"}};
const opt_row kP2BotRow = {"P2 Bot:", kP2Bot, kRowColumns, OFF_ON};
const opt_row kP3BotRow = {"P3 Bot:", kP3Bot, kRowColumns, {"Off", "On", "Auto"}};
const opt_row kP4BotRow = {"P4 Bot:", kP4Bot, kRowColumns, {"Off", "On", "Auto"}};
const opt_row kButtonPromptsRow = {
    "Button Prompts:", 13, kRowArrows, {"Automatic", "Xbox", "Xbox One", "PlayStation", "Keyboard"}};
const opt_row kMouseAimingRow = {"Mouse Aiming:", 20, kRowColumns, {"On", "Off"}};
const opt_row kInvertRow = {"Invert Aiming:", 21, kRowArrows, {"Off", "Up/Down", "Left/Right", "Both"}};
const opt_row kSensitivityRow = {"Sensitivity:", 18, kRowSlider, {}};

// The index is the binding's number, handed as the row id to the xbox_Bind functions. Reordering
// the labels would make rows change the wrong binding.
const char* const kBindLabels[kBindRows] = {
    "A Button:",     "B Button:",     "X Button:",     "Y Button:",      "Black Button:",  "White Button:",
    "Left Trigger:", "Right Trigger:", "Start:",       "Back:",          "D-pad Up:",      "D-pad Down:",
    "D-pad Left:",   "D-pad Right:",  "L Stick Click:", "R Stick Click:", "Move Forward:",  "Move Back:",
    "Move Left:",    "Move Right:",   "Look Up:",      "Look Down:",     "Look Left:",     "Look Right:",
    "Walk:",
};
const char* const kResetPadLabels[3] = {"Reset P2 Controls", "Reset P3 Controls", "Reset P4 Controls"};

// Page 3's rows (built on first use) and page 6's (built when it opens).
opt_row s_ctl_all[7 + kBindRows + 1];  // not per player
// Zero means the list is not built yet; build_controls() sets it last and then does nothing on
// later calls.
int s_nctl;                             // not per player
opt_row s_p2ctl[kPadRows + 1];         // not per player
// Zero makes rows() build the list itself, for when the pad page is shown without having gone
// through open_page().
int s_np2ctl;                           // not per player

// The last "locked" and lock check lines (once a second each).
uint64_t s_locked_line_t;  // not per player
// Tells whether a line was ever logged, so the first one is let through even when the clock is
// still below the gap.
bool s_locked_line;        // not per player
uint64_t s_lock_check_t;   // not per player
bool s_lock_check;         // not per player

// Returns true at most once per gap for each flag and time pair, and records the time when it
// does. After a line at 5000 ms, a call at 5999 gets false and one at 6000 gets true. Call it last
// in a condition, since a true result uses up the turn even if nothing is then printed.
bool line_due(bool& logged, uint64_t& at) {
    const uint64_t now = mk_tick_ms();
    if (logged && now - at < kLineGapMs) return false;
    logged = true;
    at = now;
    return true;
}

uint32_t game_screen() { return rd32(fixes::kScreenId); }

// Fills 7 mouse and prompt rows, 25 binding rows and the reset row, 33 in all, exactly the size of
// s_ctl_all. A row added to s_controls needs the array's 7 raised as well.
void build_controls() {
    if (s_nctl) return;
    int n = 0;
    for (const opt_row& r : s_controls) s_ctl_all[n++] = r;
    for (int a = 0; a < kBindRows; a++) s_ctl_all[n++] = {kBindLabels[a], a, kRowKey, {}};
    s_ctl_all[n++] = {"Reset Controls", 0, kRowResetAll, {}};
    s_nctl = n;
}

// Runs on every opening, unlike build_controls(), because the last row carries the current
// player's label and number. s_ctl_player must therefore be set first.
void build_pad_page() {
    int n = 0;
    for (int a = 0; a < kPadRows; a++) s_p2ctl[n++] = {kBindLabels[a], a, kRowPadButton, {}};
    s_p2ctl[n++] = {kResetPadLabels[s_ctl_player - 2], s_ctl_player, kRowResetPad, {}};
    s_np2ctl = n;
}

// Steps with wrap-around over 0 to 16. From 16 a step of +1 gives 17, then 0; from 0 a step of -1
// gives -1, and adding 17 before the second remainder makes it 16. The cast to int comes before
// the step is added, so that a negative step is not turned into a huge unsigned number.
int pad_step(uint32_t button, int step) {
    return ((static_cast<int>(button % kPadButtons) + step) % kPadButtons + kPadButtons) % kPadButtons;
}

}  // namespace

// --- rows ---------------------------------------------------------------------

const opt_row s_display[20] = {
    {"Frame Rate:", 0, kRowColumns, {"30", "60", "Unlocked"}},
    {"Display Mode:", 1, kRowColumns, {"Window", "Borderless", "Exclusive"}},
    {"Full Screen Res:", 27, kRowArrows, {}},
    {"Window Size:", 24, kRowArrows,
     {"Automatic", "1280x720", "1280x960", "1600x900", "1920x1080", "1920x1200", "2560x1080", "2560x1440",
      "3440x1440", "3840x2160", "5120x1440"}},
    {"Aspect Ratio:", 2, kRowArrows, {"4:3", "16:9", "16:10", "21:9", "32:9", "Custom"}},
    {"Resolution:", 3, kRowArrows,
     {"1x", "2x", "3x", "4x", "2160p", "5x", "6x", "7x", "8x", "9x", "10x", "11x", "12x"}},
    {"Anisotropic:", 4, kRowSlider, {}},
    {"Mipmaps:", 5, kRowColumns, OFF_ON},
    {"Ultra Textures:", 25, kRowColumns, OFF_ON},
    {"Wide Cutscenes:", 26, kRowColumns, OFF_ON},
    {"Anti-aliasing:", 6, kRowArrows,
     {"Off", "FXAA", "MSAA 2x", "MSAA 4x", "MSAA 8x", "MSAA 4x+FXAA", "MSAA 8x+FXAA"}},
    {"VSync:", 7, kRowColumns, OFF_ON},
    {"Picture:", 8, kRowColumns, {"Keep Shape", "Stretch"}},
    {"Vertex Programs:", 9, kRowColumns, {"CPU", "GPU"}},
    {"Brightness:", 10, kRowSlider, {}},
    {"Sharpening:", 11, kRowSlider, {}},
    {"Colour:", 12, kRowColumns, {"Original", "Vivid", "Muted"}},
    {"HUD Widescreen:", 14, kRowColumns, {"Edges", "Centred"}},
    {"Menus:", 15, kRowColumns, {"Fill", "Original"}},
    {"Movies:", 16, kRowColumns, {"As Made", "Fill"}},
};

const opt_row s_controls[7] = {
    kButtonPromptsRow,
    {"Mouse Pointer:", 17, kRowColumns, {"On", "Off"}},
    kSensitivityRow,
    {"Pointer Size:", 19, kRowSlider, {}},
    kMouseAimingRow,
    kInvertRow,
    {"Mouse Steering:", 23, kRowColumns, OFF_ON},
};

// Device rows count players from 0, so P2 Device is 1, while the controls rows carry the player's
// own number, so P2 Controls is 2.
const opt_row s_coop_page[17] = {
    kPlayersRow,
    kDifficultyRow,
    kIconsRow,
    kZoomRow,
    {"P2, P3, P4 Teleport:", kTeleport, kRowColumns, OFF_ON},
    kP2BotRow,
    kP3BotRow,
    kP4BotRow,
    kReplaceRow,
    kPickupsRow,
    {"P1 Device:", 0, kRowDevice, {}},
    {"P2 Device:", 1, kRowDevice, {}},
    {"P3 Device:", 2, kRowDevice, {}},
    {"P4 Device:", 3, kRowDevice, {}},
    {"P2 Controls", 2, kRowPadPage, {}},
    {"P3 Controls", 3, kRowPadPage, {}},
    {"P4 Controls", 4, kRowPadPage, {}},
};

const opt_row s_game_page[1] = {{"Impossible:", kImpossible, kRowColumns, OFF_ON}};

// The P2 Controls row has id 0 here, which activate() turns into player 2.
const opt_row s_online_page[13] = {
    kIconsRow,
    kZoomRow,
    kReplaceRow,
    kPickupsRow,
    {"P1 Device:", 0, kRowDevice, {}},
    {"P2 Device:", 1, kRowDevice, {}},
    {"P3 Device:", 2, kRowDevice, {}},
    {"P4 Device:", 3, kRowDevice, {}},
    kButtonPromptsRow,
    kMouseAimingRow,
    kInvertRow,
    kSensitivityRow,
    {"P2 Controls", 0, kRowPadPage, {}},
};

const opt_row s_coop[13] = {
    kPlayersRow,
    kDifficultyRow,
    kIconsRow,
    kZoomRow,
    {"P2 Device:", 1, kRowDevice, {}},
    kP2BotRow,
    {"P2 Controls", 2, kRowPadPage, {}},
    {"P3 Device:", 2, kRowDevice, {}},
    kP3BotRow,
    {"P3 Controls", 3, kRowPadPage, {}},
    {"P4 Device:", 3, kRowDevice, {}},
    kP4BotRow,
    {"P4 Controls", 4, kRowPadPage, {}},
};

const opt_row s_coop_online[2] = {kIconsRow, kZoomRow};

#define VS_ROW(label, id) {label, id, kRowVersus, {}}
// The id, not the position, tells vs_hero_change() what to step. This lets each mode's list place
// the same field elsewhere: Arena is id 2 in all four lists but sits in a different place in some.
const opt_row s_vsrows[5] = {
    VS_ROW("Mode:", 4), VS_ROW("Player 1:", 0), VS_ROW("Player 2:", 1), VS_ROW("Arena:", 2),
    VS_ROW("Rounds to win:", 3),
};
const opt_row s_vsrowstroll[7] = {
    VS_ROW("Mode:", 4),           VS_ROW("Player 1:", 0), VS_ROW("Player 2:", 1),       VS_ROW("Player 3 Plays:", 8),
    VS_ROW("Player 4 Plays:", 9), VS_ROW("Arena:", 2),    VS_ROW("Rounds to win:", 3),
};
const opt_row s_vsrows4[7] = {
    VS_ROW("Mode:", 4),         VS_ROW("Team 1 - P1:", 0), VS_ROW("Team 2 - P2:", 1),   VS_ROW("Team 1 - P3:", 5),
    VS_ROW("Team 2 - P4:", 6), VS_ROW("Arena:", 2),       VS_ROW("Rounds to win:", 3),
};
const opt_row s_vsrowsffa[8] = {
    VS_ROW("Mode:", 4),     VS_ROW("Player 1:", 0),        VS_ROW("Player 2:", 1), VS_ROW("Player 3:", 5),
    VS_ROW("Player 4:", 6), VS_ROW("Player 4 Plays:", 7), VS_ROW("Arena:", 2),    VS_ROW("Rounds to win:", 3),
};
#undef VS_ROW

// The seven lobby rows have empty labels, and their ids 0 to 6 are passed to
// mk_net_lobby_change(). The last row is a link, which neither change() nor activate() acts on.
const opt_row s_netrows[8] = {
    {"", 0, kRowLobby, {}}, {"", 1, kRowLobby, {}}, {"", 2, kRowLobby, {}}, {"", 3, kRowLobby, {}},
    {"", 4, kRowLobby, {}}, {"", 5, kRowLobby, {}}, {"", 6, kRowLobby, {}},
    {"Online Options", 0, kRowOnlineLink, {}},
};
#undef OFF_ON

// Picks the menu page's list in a fixed order: network menu, versus by mode, online co-op, then
// local co-op. The counts are written by hand and must match the array sizes, or callers would
// read past the end or miss rows. count may be null.
const opt_row* cm_rows(int* count) {
    const opt_row* list = s_coop;
    int n = 13;
    if (s_netmenu) {
        list = s_netrows, n = 8;
    } else if (s_vsmenu) {
        switch (s_vs_mode) {
        case kVsTrollBattle: list = s_vsrowstroll, n = 7; break;
        case kVsTeamDeathmatch: list = s_vsrows4, n = 7; break;
        case kVsFreeForAll: list = s_vsrowsffa, n = 8; break;
        // Any mode without a list of its own gets the plain two-player rows.
        default: list = s_vsrows, n = 5; break;
        }
    } else if (mk_net_coop_flow()) {
        list = s_coop_online, n = 2;
    }
    if (count) *count = n;
    return list;
}

int cm_nrows() {
    int n = 0;
    cm_rows(&n);
    return n;
}

// The number of buttons that go with the rows of cm_rows(), which does not count them. Keep it in
// step with cm_top(), which names two for co-op and one for versus.
int cm_ntop() {
    if (s_netmenu) return net_nbuttons();
    return s_vsmenu ? 1 : 2;
}

const char* cm_top(int button) {
    if (s_netmenu) return net_top_label(button);
    if (s_vsmenu) return button == 0 ? "Start Match" : "";
    return button == 0 ? "New Game" : button == 1 ? "Load Game" : "";
}

// Returns the current page's list, or null with a count of 0 for a page that has no case here,
// such as the hub, so check before indexing. Pages with device rows call coop_devices_load()
// first. The pointer may lead to a shared array that is refilled when another pad page opens.
const opt_row* rows(int* count) {
    const opt_row* list = nullptr;
    int n = 0;
    switch (s_page) {
    case kPageDisplay: list = s_display, n = 20; break;
    case kPageControls:
        build_controls();
        list = s_ctl_all, n = s_nctl;
        break;
    case kPageCoop:
        coop_devices_load();
        list = s_coop_page, n = 17;
        break;
    case kPageMenu:
        coop_devices_load();
        list = cm_rows(&n);
        break;
    case kPagePad:
        if (!s_np2ctl) build_pad_page();
        list = s_p2ctl, n = s_np2ctl;
        break;
    case kPageGameRows: list = s_game_page, n = 1; break;
    case kPageOnline:
        coop_devices_load();
        list = s_online_page, n = 13;
        break;
    default: break;
    }
    if (count) *count = n;
    return list;
}

// --- the hub ------------------------------------------------------------------

namespace {
struct hub_entry {
    const char* label;
    int page;
};
// Co-op Options must stay last: hub_n() hides it by returning 3 instead of 4.
const hub_entry kHub[4] = {
    {"General Options", kPageGame}, {"Display Options", kPageDisplay}, {"Controls", kPageControls},
    {"Co-op Options", kPageCoop},
};
const hub_entry kNetHub[3] = {{"General Options", kPageGame}, {"Controls", kPageControls}, {"Online Options", kPageOnline}};
const hub_entry* hub_entry_at(int entry) {
    // Checking against hub_n() rather than the array size keeps a hidden entry from being reached,
    // and keeps index 3 from running past the three entries of kNetHub.
    if (entry < 0 || entry >= hub_n()) return nullptr;
    return mk_net_on() ? &kNetHub[entry] : &kHub[entry];
}
}  // namespace

// Three entries online, and three during play without co-op, where the co-op page is left out. On
// other screens, or with co-op active, there are four.
int hub_n() {
    if (mk_net_on()) return 3;
    const uint32_t screen = game_screen();
    return (screen == kScreenPlay || screen == kScreenPlayOther) && !mk_coop_active() ? 3 : 4;
}

const char* hub_label(int entry) {
    const hub_entry* e = hub_entry_at(entry);
    return e ? e->label : "";
}

// An entry out of range leads to the hub itself, so a stale selection opens no wrong page.
int hub_page(int entry) {
    const hub_entry* e = hub_entry_at(entry);
    return e ? e->page : kPageHub;
}

// Starts the page at its first row, with no scrolling and Back not selected. Save s_sel beforehand
// if it is needed later, and set s_ctl_player before opening the pad page, as its rows are built
// here.
void open_page(int page) {
    s_page = page;
    s_sel = s_top = 0;
    s_on_back = 0;
    if (page == kPagePad) build_pad_page();
}

// --- values -------------------------------------------------------------------

int opt_count(const opt_row* row) {
    if (row->id < kRow) return xbox_GfxItemCount(row->id);
    // A number past the co-op settings counts 0 values, which makes change() stop before it reads
    // or writes the setting.
    return row->id < kRow + kCoopSettings ? s_coop_cnt[row->id - kRow] : 0;
}

// Makes no range check of its own; change() asks opt_count() first.
int opt_get(int id) { return id < kRow ? xbox_GfxIndex(id) : mk_coop_setting(id - kRow); }

void opt_set(int id, int value) {
    if (id < kRow)
        xbox_GfxSetIndex(id, value);
    else
        mk_coop_setting_set(id - kRow, value);
}

// --- changing and choosing ----------------------------------------------------

bool row_locked(const opt_row* row) {
    // The environment variable is tested first, so line_due() does not use up its turn while this
    // logging is off. The line comes before the tests below and so is logged for rows that can
    // never be locked too.
    if (mk_getenv("MK_COOP_LOCKLOG") && line_due(s_lock_check, s_lock_check_t))
        mk_dbg("[OPTIONS] lock check: screen %u, before it %u\n", game_screen(), s_fe_before);
    if (row->id != kDifficulty && row->id != kP2Bot) return false;
    // Ids of other kinds number bindings, players or lobby lines, so an equal number there would
    // not mean these settings.
    if (row->kind != kRowColumns && row->kind != kRowArrows) return false;
    // The lock needs both: the Options screen is showing now, and the screen before it was one of
    // the two play screens. Options opened from elsewhere leaves the rows free.
    if (game_screen() != kScreenOptions) return false;
    if (s_fe_before != kScreenPlay && s_fe_before != kScreenPlayOther) return false;
    // Setting MK_COOP_NOLOCK lifts the lock altogether.
    return !mk_getenv("MK_COOP_NOLOCK");
}

// Moves a row's value by step, usually +1 or -1. Kinds whose ids are not settings are dealt with
// in the switch and return there; arrows, columns and sliders go on to the shared code below. A
// locked row changes nothing and makes no sound.
void change(const opt_row* row, int step) {
    if (row_locked(row)) {
        if (line_due(s_locked_line, s_locked_line_t)) mk_dbg("[OPTIONS] %s locked during play\n", row->label);
        return;
    }
    switch (row->kind) {
    case kRowKey:
        // Stick directions and the movement keys have no pad button to step.
        if (!xbox_BindIsButton(row->id)) return;
        // Stepping a key row changes the pad button bound to it; the keyboard key is changed by
        // choosing the row, which starts a capture in activate().
        xbox_BindAssignPad(row->id, static_cast<uint32_t>(pad_step(xbox_BindPad(row->id), step)));
        mk_opt_move_sound();
        return;
    case kRowDevice:
        dev_change(row->id, step);
        mk_opt_move_sound();
        return;
    case kRowPadButton: {
        const int button = pad_step(xbox_BindPadP(s_ctl_player, row->id), step);
        xbox_BindAssignPadP(s_ctl_player, row->id, static_cast<uint32_t>(button));
        mk_dbg("[OPTIONS] player %d's %s %s\n", s_ctl_player, row->label,
               xbox_BindPadName(static_cast<uint32_t>(button)));
        mk_opt_move_sound();
        return;
    }
    case kRowVersus:
        vs_hero_change(row->id, step);
        mk_opt_move_sound();
        return;
    case kRowLobby:
        // The sound plays only if the lobby reports that it took the change.
        if (mk_net_lobby_change(row->id, step)) mk_opt_move_sound();
        return;
    // Without these cases a P3 Controls row, id 3, would fall through to the code below and step
    // setting 3, which is Resolution.
    case kRowResetAll:
    case kRowResetPad:
    case kRowPadPage:
    case kRowOnlineLink:
        // Buttons: their ids are no settings.
        return;
    default: break;
    }
    const int count = opt_count(row);
    // Also keeps the remainder below from dividing by zero.
    if (count < 1) return;
    const int current = opt_get(row->id);
    int value = current + step;
    if (row->kind == kRowArrows) {
        // Arrow rows wrap at both ends. With 4 values, 3 + 1 = 4 becomes 0, and 0 - 1 = -1 becomes
        // 3; count is added because the remainder of a negative number is negative in C++.
        value = ((value % count) + count) % count;
    } else if (row->kind == kRowColumns && count > 3) {
        // Stepping a column row cannot go beyond its third value, even if the setting has more:
        // from 2, a step of +1 gives 3, is cut back to 2 and ends as no change.
        value = value < 0 ? 0 : value > 2 ? 2 : value;
    } else if (value < 0 || value >= count) {
        // Sliders and columns of up to three values stop at their ends instead of wrapping.
        return;
    }
    // Reached by a held-back column or an arrow row with a single value; nothing is stored and no
    // sound is played.
    if (value == current) return;
    opt_set(row->id, value);
    mk_opt_move_sound();
}

// Chooses a row. Cases that break end with the select sound; those that return skip it, either
// because change() plays its own move sound or because choosing such a row does nothing, as with
// sliders and columns.
void activate(const opt_row* row) {
    switch (row->kind) {
    case kRowArrows:
    case kRowDevice:
    case kRowPadButton: change(row, +1); return;
    case kRowKey:
        // Records which keys are already down before the capture is switched on, so that the key
        // that chose the row can be told from a new press. Key 0 is always marked as up.
        for (uint32_t k = 0; k < 256; k++) s_cap_held[k] = k && xbox_InputKeyDown(k) ? 1 : 0;
        s_cap = 1;
        break;
    case kRowResetAll: xbox_BindResetAll(); break;
    case kRowResetPad:
        xbox_BindResetPadP(s_ctl_player);
        mk_dbg("[OPTIONS] player %d's controls reset\n", s_ctl_player);
        break;
    case kRowPadPage:
        // Must come before open_page(), which overwrites both s_page and s_sel.
        s_ret_page = s_page;
        s_ret_sel = s_sel;
        // Any id outside 2 to 4 means player 2, which keeps the reset label's index within 0 to 2.
        s_ctl_player = row->id >= 2 && row->id <= 4 ? row->id : 2;
        open_page(kPagePad);
        mk_dbg("[OPTIONS] player %d's controls opened\n", s_ctl_player);
        break;
    default: return;
    }
    mk_opt_select_sound();
}

void option_pages_reset_for_tests() {
    mk_coop_screen_req = mk_vs_screen_req = mk_net_screen_req = 0;
    mk_coop_menu_go = mk_coop_menu_on = 0;
    mk_vs_menu_on = mk_vs_start_pending = 0;
    s_page = s_sel = s_top = s_cm_rtop = s_hub_sel = s_on_back = 0;
    s_netmenu = s_vsmenu = s_online_hub = 0;
    s_ret_page = s_ret_sel = 0;
    s_ctl_player = 2;
    // Zero counts are enough to have both lists built again at their next use; the old rows stay
    // in the arrays until then.
    s_nctl = s_np2ctl = 0;
    s_locked_line = s_lock_check = false;
    s_locked_line_t = s_lock_check_t = 0;
}
