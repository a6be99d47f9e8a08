// Key and pad bindings: which host keys and mouse buttons, and which buttons
// of each player's host controller, stand for each control of the console pad.
#pragma once
#include <cstdint>

#include "input/input_types.h"

// The 25 actions: 0..15 the console pad's buttons (0..7 analog, 8..15
// digital), 16..23 stick directions, 24 walk (keyboard only).
enum bind_action {
    ACT_A,
    ACT_B,
    ACT_X,
    ACT_Y,
    ACT_BLACK,
    ACT_WHITE,
    ACT_LT,
    ACT_RT,
    ACT_START,
    ACT_BACK,
    ACT_DPAD_UP,
    ACT_DPAD_DOWN,
    ACT_DPAD_LEFT,
    ACT_DPAD_RIGHT,
    ACT_LS_CLICK,
    ACT_RS_CLICK,
    ACT_MOVE_UP,
    ACT_MOVE_DOWN,
    ACT_MOVE_LEFT,
    ACT_MOVE_RIGHT,
    ACT_LOOK_UP,
    ACT_LOOK_DOWN,
    ACT_LOOK_LEFT,
    ACT_LOOK_RIGHT,
    ACT_WALK,
    BIND_ACTIONS,
    BIND_PAD_ACTIONS = 16,
};

// Host pad button numbers: 0 None, 1 A, 2 B, 3 X, 4 Y, 5 LB, 6 RB, 7 LT,
// 8 RT, 9 Start, 10 Back, 11-14 the D-pad, 15 LS click, 16 RS click.
enum { PADB_NONE = 0, PADB_LT = 7, PADB_RT = 8, PADB_COUNT = 17 };

// Raised after every change (the button prompts redraw). 1 at start.
extern uint32_t xbox_bind_rev;

// --- queries (each loads the defaults first when none were loaded) ---
uint32_t xbox_BindKey(int action, int slot);
uint32_t xbox_BindPad(int action);
uint32_t xbox_BindPadP(int player, int action);  // players 2..4
uint32_t xbox_BindPad2(int action);
const char* xbox_BindActionName(int action);
const char* xbox_BindActionKey(int action);
int xbox_BindIsButton(int action);
const char* xbox_BindPadName(uint32_t number);
// A key's name. Made-up names ("F13", "Key E2") stay valid until eight more
// have been asked for on the same thread.
const char* xbox_BindKeyName(uint32_t code);
void xbox_BindFormatKeys(int action, char* buffer, int size);

// --- changes ---
// 1 classic, 0 wasd, negative: VAVODO_KB_LAYOUT. Stores nothing.
void xbox_BindDefaults(int layout);
// Applies one line of section Controls; 1 when the key is a binding key.
int xbox_BindSet(const char* key, const char* value);
void xbox_BindSetSaveHandler(mk_save_handler handler);
void xbox_BindAssignKey(int action, uint32_t code);
void xbox_BindClearKeys(int action);
void xbox_BindAssignPad(int action, uint32_t number);
void xbox_BindAssignPadP(int player, int action, uint32_t number);
void xbox_BindAssignPad2(int action, uint32_t number);
void xbox_BindResetAll();
void xbox_BindResetPadP(int player);
void xbox_BindResetPad2();

// The host button bit a pad button number tests (0 for None, LT and RT).
uint16_t bind_pad_mask(uint32_t number);
