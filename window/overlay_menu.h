// The overlay menu: the in-game settings screen over the game's picture. It
// is steered by player 1's merged pad state (so bound keys work as their
// buttons), opens with F10 or Back+Start while the Direct3D presenter runs,
// and draws its four pages (Graphics, Controls, Achievements, More) into a
// bitmap the presenter puts centred over the picture.
#pragma once
#include <atomic>
#include <cstdint>

#include "input/input_types.h"

// Set by netplay on the game thread: the menu may not open (the window
// thread reads it).
extern std::atomic<int> xbox_gfxmenu_locked;

void xbox_GfxMenuToggle();
// F10 from the window: ends a key capture, else toggles. 1 for F10, else 0.
int xbox_GfxMenuKey(uint32_t vk);
// Player 1's merged state at each read by the game; may clear it.
void xbox_GfxMenuPad(xbox_pad_state* state);
int xbox_GfxMenuIsOpen();
// The presenter says whether it runs (1 every frame, 0 when its device is lost).
void xbox_GfxMenuSetAvailable(int available);
void xbox_GfxSetAchievements(int (*count)(), const char* (*name)(int), const char* (*description)(int),
                             int (*earned)(int));
// 1 with the menu's picture (top-down BGRA, valid until the next call), 0
// when closed or the screen is too small.
int xbox_GfxMenuRender(int screen_w, int screen_h, const uint32_t** pixels, int* width, int* height,
                       int* version);

// The menu's size for a screen: font size, row height, width, height.
struct menu_geometry {
    int f, r, w, h;
};
// False when the font would be 5 pixels or less.
bool menu_geometry_for(int screen_w, int screen_h, menu_geometry* out);

// Where the menu stands (tests and the log).
int menu_page();
int menu_row(int page);
int menu_capture();
int menu_controls_top();
int menu_achievements_top();

// Tests only: the keys the capture scans (null: the input layer's), and a
// closed menu on page Graphics with every row at 0.
void menu_set_key_source_for_tests(int (*key_down)(uint32_t code));
void overlay_menu_reset_for_tests();
