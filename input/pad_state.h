// The one door through which the game and the modifications read a player's
// controller: the host pad mapped through the pad bindings, the keyboard and
// mouse when the player is the keyboard player, and scripted presses, with
// the modifications' hooks around them and the window's background rules.
#pragma once
#include <cstdint>

#include "input/input_types.h"

// Hooks the modifications set; read here without a lock.
// Netplay pad source: < 0 lets the local input answer, 0 not connected,
// > 0 connected with the state filled. A null state asks only about the connection.
extern int (*xbox_pad_net)(uint32_t port, xbox_pad_state* state);
extern void (*xbox_pad_filter)(uint32_t port, xbox_pad_state* state);    // may change the state
extern void (*xbox_pad_observer)(uint32_t port, xbox_pad_state* state);  // only looks
// Set while netplay's chat line is open: every local state is neutral.
extern uint32_t xbox_pad_blocked;

// Player settings written by the co-op settings: input split between local
// players, their number (2 at start) and each player's device choice (-1
// automatic, 0 keyboard and mouse, n >= 1 entry n of the device list).
extern uint32_t xbox_input_two_players;
extern uint32_t xbox_input_players;
extern int32_t xbox_input_dev_choice[4];

// Per player: whether the last local read found a device.
extern uint32_t g_controller_connected[4];
// Whether the keyboard drives the keyboard player's left stick / left trigger.
extern uint32_t xbox_input_kb_lstick, xbox_input_kb_lt;

// 0, or XPAD_NOT_CONNECTED.
uint32_t xbox_InputGetState(uint32_t port, xbox_pad_state* state);
// The local state without the netplay source and the hooks: 0, XPAD_NOT_CONNECTED
// or the device read's failure code.
uint32_t xbox_InputGetStateLocal(uint32_t port, xbox_pad_state* state);

uint32_t xbox_InputIsConnected(uint32_t port);
// Fills the 26-byte capabilities record.
uint32_t xbox_InputGetCapabilities(uint32_t port, uint8_t* caps);
uint32_t xbox_InputKeyboardPort();
uint32_t xbox_InputPlayerHasDevice(uint32_t port);
uint32_t xbox_InputGameInFront();
// -1 nothing used yet, 0 a pad, 1 keyboard or mouse.
int xbox_InputLastDevice();
uint32_t xbox_InputLastPadPort();
int xbox_InputLastWasKeyboard();
void xbox_InputInit();

// Switches read once: VAVODO_KEYBOARD and VAVODO_BACKGROUND_INPUT (on when
// set, not empty and not beginning with "0").
bool input_keyboard_enabled();
bool input_background_input();
