// The main menu's added entries (Co-op, Versus, Exit and Online below and
// beside the game's four), their highlight colours, the down press that
// reaches them, the Options redirect that opens their pages, the guard of
// the menu's screen changes with the versus keep of the campaign's
// progress, and the injected press the pad filter merges into player 1's
// packet. Called by the game fixes' main-menu bridges and by co-op's
// controller-port routine; game thread only.
#pragma once
#include <cstdint>

// After the game's main-menu draw: the added entries drawn.
void mk_mm_draw(uint32_t screen);
// Before the game's down handler: 1 when the press moved onto an added
// entry (the game's body is skipped), else 0.
int mk_mm_down(uint32_t screen);
// Around the game's colour routine: the added entries' colours kept and
// put back, the game's entries shown normal while an added one is chosen,
// and a chosen Exit carried out.
void mk_mm_colors_pre(uint32_t screen);
void mk_mm_colors_post(uint32_t screen);
// Once a frame (co-op's controller-port routine).
void mk_mm_guard();

// The Options redirect of Co-op and Versus (items 4 and 5).
void mm_net(uint32_t screen);
// 1 unless MK_NOEXIT removes the Exit entry (read once).
int exit_on();
// The selection swoosh moved to list item `item`.
void swoosh_to(int item);
// A game sound by id, panned (-1 left .. 1 right).
void play_sound(uint32_t id, float pan);
// An injected controller press: bits 0 to 15 the digital buttons, 16 to 23
// the analog A, B, X, Y, black, white, left and right trigger at full.
void press(uint32_t mask);
// The host's Versus and Online entries' elements (0 until made).
uint32_t mm_vs_el();
uint32_t mm_on_el();
// An injected press of A.
void mk_menu_press_a();

// Tests: this file's statics back to their start.
void main_menu_reset_for_tests();
