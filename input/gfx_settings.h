// The overlay settings table: 45 settings, each a list of named choices whose
// current value is the index of one choice. Start values come from the
// environment; changes are applied, counted, saved and logged here.
#pragma once
#include <cstdint>

#include "input/input_types.h"

enum { GFX_ROWS = 45, GFX_MAX_CHOICES = 24 };

// Rows other parts read by number.
enum gfx_row {
    GFX_FPS = 0,
    GFX_FULLSCREEN = 1,
    GFX_ASPECT = 2,
    GFX_RENDER_SCALE = 3,
    GFX_ANISOTROPIC = 4,
    GFX_ANTIALIASING = 6,
    GFX_WINDOW_SIZE = 24,
    GFX_FS_RESOLUTION = 27,
    GFX_STICK_DEADZONE = 39,
    GFX_TRIGGER_THRESHOLD = 40,
    GFX_PAUSE_UNFOCUSED = 41,
    GFX_MUTE_UNFOCUSED = 42,
};

struct gfx_item {
    const char* label;  // shown in the menu and the log
    const char* key;    // settings file key
    int count;          // 1..24 choices
    const char* names[GFX_MAX_CHOICES];
    const char* values[GFX_MAX_CHOICES];  // stored values
    const char* hint;                     // null for none
};

// Raised on every change; the graphics side re-applies its settings when it
// differs from the value it last saw. 1 at start.
extern uint32_t xbox_gfx_rev;

// Every call below but xbox_GfxFind, xbox_GfxStoredValues and the two handler
// installers runs the once-per-process set-up first.
uint32_t xbox_GfxGet(int row);
float xbox_GfxGetF(int row);
float xbox_GfxScaleF();
int xbox_GfxMsaa();
int xbox_GfxFxaa();
float xbox_GfxAspect();
void xbox_GfxFsMode(int* width, int* height);
int xbox_GfxFind(const char* key);
// The stored values of the row of settings key `key` as the table has them
// (`count` of them, the row starting at choice `start`), and in `variable`
// the variable the set-up matches against them (null where it has a rule of
// its own); null when no row has the key. For the settings step, which says
// which file values the overlay would pass over.
const char* const* xbox_GfxStoredValues(const char* key, int* count, int* start, const char** variable);
int xbox_GfxItemCount(int row);
const char* xbox_GfxItemName(int row, int choice);
const char* xbox_GfxItemLabel(int row);
const char* xbox_GfxItemHint(int row);
int xbox_GfxIndex(int row);
void xbox_GfxSetIndex(int row, int choice);
void xbox_GfxSetFpsHandler(void (*handler)(int choice));
void xbox_GfxSetSaveHandler(mk_save_handler handler);

// The overlay lock shared with the menu and the notices. Recursive: their
// callbacks re-enter it.
void xbox_GfxLock();
void xbox_GfxUnlock();
// The menu's change counter (raised under the lock).
uint32_t xbox_GfxVersion();
// Raises it: the menu changed what it shows (atomic, so a capture may end
// without the lock).
void xbox_GfxVersionRaise();

// Changes one setting; the caller holds the overlay lock.
void gfx_set(int row, int choice);
