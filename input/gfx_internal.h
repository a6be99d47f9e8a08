// Shared by the files of the overlay settings table.
#pragma once
#include <atomic>

#include "input/gfx_settings.h"

// The table as built; rows 2 and 27 are extended by the set-up in s_items.
extern const gfx_item k_gfx_items[GFX_ROWS];
// Per row: the start choice before the environment is read, and the variable
// matched against the stored values (null where the set-up has a rule of its
// own or nothing is read).
extern const int k_gfx_start[GFX_ROWS];
extern const char* const k_gfx_env[GFX_ROWS];

extern gfx_item s_items[GFX_ROWS];
extern std::atomic<int> s_cur[GFX_ROWS];
extern float s_custom_aspect;

// Runs the set-up once per process; safe to call from several threads at once.
void gfx_init();
// The first choice of `row` whose stored value equals `text` (case ignored),
// among choices first..count-1; -1 when none does.
int gfx_match(int row, const char* text, int first = 0);
