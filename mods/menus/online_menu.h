// The Online menu: page 5 of the option pages in its online form, the front
// of the netplay lobby. Its buttons by lobby state, what they do, and the
// typing of the address and port to join. Game thread.
#pragma once
#include <cstdint>

// The buttons the lobby's state offers (2, or 1 while joined and not yet
// welcomed) and button i's label ("" past them).
int net_nbuttons();
const char* net_top_label(int button);
// Runs a button's action; the selection returns to the first button. A host
// whose start asks for the save and the mission goes on to the Co-op menu.
void net_top_action(int button);
// Reads the keyboard for the selected lobby row (0 to 6): rows 5 (the
// address) and 6 (the port) take typed keys while there is no lobby.
void net_type_keys(int row);
// 5 or 6 while the Online menu, with no lobby, has that typing row selected;
// else -1.
int mk_net_typing();
// When the last key was typed (the pad filter keeps the menu still a while).
extern uint64_t s_net_type_t;  // not per player

// Tests: the typing state back to its start.
void online_menu_reset_for_tests();
