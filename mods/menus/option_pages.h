// The program's pages over the game's Options screen: a hub, the game's own
// page, display, controls, co-op options, a player's pad controls, a game
// page, the online options, and page 5, which shows the Co-op, Versus or
// Online menu. The page model, every page's rows and what changing or
// choosing a row does. Game thread.
#pragma once
#include <cstdint>

#include "mods/menus/front_end.h"

enum opt_page_id {
    kPageHub = 0,       // the program's hub
    kPageGame = 1,      // the game's own options page
    kPageDisplay = 2,
    kPageControls = 3,
    kPageCoop = 4,      // co-op options
    kPageMenu = 5,      // the Co-op, Versus or Online menu
    kPagePad = 6,       // a player's pad controls
    kPageGameRows = 7,  // the game page (Impossible)
    kPageOnline = 8,    // online options
};

enum opt_row_kind {
    kRowColumns = 0,   // a choice of up to three columns, no wrap
    kRowArrows = 1,    // a choice between arrows, wraps
    kRowSlider = 2,
    kRowKey = 3,       // an action's key binding (id the action 0 to 24)
    kRowResetAll = 4,  // every binding back to its default
    kRowDevice = 5,    // player id + 1's input device
    kRowPadButton = 6, // an action's pad button for s_ctl_player (id 0 to 15)
    kRowResetPad = 7,  // s_ctl_player's pad bindings back to their defaults
    kRowPadPage = 8,   // opens page 6 for player id (2 to 4, else 2)
    kRowVersus = 9,    // a versus choice (id as vs_hero_change takes it)
    kRowLobby = 10,    // an online lobby row (id 0 to 6)
    kRowOnlineLink = 11,  // opens the online options page
};

constexpr int kRowValues = 24;
// Ids from here address the co-op settings (kCoopSettingRow + index); below
// it the items of the runtime's settings menu.
struct opt_row {
    const char* label;  // English, translated when drawn
    int32_t id;
    int32_t kind;
    const char* values[kRowValues];  // the value names of a choice row
};

// --- page state -------------------------------------------------------------

extern int s_page;        // not per player; opt_page_id
extern int s_sel;         // not per player; on page 5 the buttons come first
extern int s_top;         // not per player; first visible row of pages 2 to 8
extern int s_cm_rtop;     // not per player; first visible row of page 5
extern int s_hub_sel;     // not per player
extern int s_on_back;     // not per player; the Back item is selected
extern int s_netmenu;     // not per player; page 5 is the Online menu
extern int s_vsmenu;      // not per player; page 5 is the Versus menu
extern int s_online_hub;  // not per player; page 8 was opened from the hub
extern int s_ret_page;    // not per player; where page 6 returns to
extern int s_ret_sel;     // not per player
extern int s_ctl_player;  // not per player; whose pad controls page 6 shows (2 to 4)

// --- rows -------------------------------------------------------------------

// The fixed pages' rows.
extern const opt_row s_display[20];
extern const opt_row s_controls[7];
extern const opt_row s_coop_page[17];
extern const opt_row s_game_page[1];
extern const opt_row s_online_page[13];
extern const opt_row s_coop[13];
extern const opt_row s_coop_online[2];
extern const opt_row s_vsrows[5];
extern const opt_row s_vsrowstroll[7];
extern const opt_row s_vsrows4[7];
extern const opt_row s_vsrowsffa[8];
extern const opt_row s_netrows[8];

// The current page's rows and their number (null and 0 on the hub and the
// game's page). Pages 4, 5 and 8 load the device choices first.
const opt_row* rows(int* count);
// Page 5's rows for the menu it shows.
const opt_row* cm_rows(int* count);
int cm_nrows();
// Page 5's buttons: their number and button i's label.
int cm_ntop();
const char* cm_top(int button);

// The hub's entries: their number (3 in netplay, or on screens 6 and 8 while
// co-op is off; else 4), entry i's label and the page it opens.
int hub_n();
const char* hub_label(int entry);
int hub_page(int entry);

// Opens `page` with selection and scroll 0 (page 6 for s_ctl_player, its
// rows built anew).
void open_page(int page);

// A row's value: its count, the current one, a new one (applied and saved).
int opt_count(const opt_row* row);
int opt_get(int id);
void opt_set(int id, int value);

// Left or right (step -1 or +1) on a row, and choosing it.
void change(const opt_row* row, int step);
void activate(const opt_row* row);
// Difficulty and P2 Bot are locked while the Options screen was reached from
// play (MK_COOP_NOLOCK lifts the lock).
bool row_locked(const opt_row* row);

// Tests: the page state back to its start.
void option_pages_reset_for_tests();
