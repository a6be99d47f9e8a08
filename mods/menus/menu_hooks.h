// The front end's element hooks: the game fixes' bridges of the element,
// box, text and list draws call them. They change single game elements for
// one draw and put them back (translated words, hidden entries, tints, the
// key label), draw the Impossible word beside the game's difficulties,
// record each frame's drawn elements, texts and lists (front_end.h), and
// answer the co-op level lock and the small screen queries. Game thread only.
#pragma once
#include <cstdint>

// Before and after the game's element draw; `caller` is the guest return
// address of the draw's call.
void mk_menu_el(uint32_t element, uint32_t caller);
void mk_menu_el_done(uint32_t element);
// Before the game's box draw (its four stack words), text draw (its text and
// the guest return address) and list draw (the list and its two words).
void mk_menu_box(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
void mk_menu_text(uint32_t text, uint32_t caller);
void mk_menu_list(uint32_t list, uint32_t x, uint32_t y);
// (mk_diff_swoosh_x, which the difficulty draw asks, is in mods/mods_calls.h.)

// 1 while the main menu's difficulty row shows the Impossible word.
int diff_here();
// 1 while the General Options difficulty row is up and may carry it.
int go_here();
// 1 when `level` counts as already beaten for co-op.
int mk_coop_level_locked(int level);
// The level map's diagnostics (the post-draw runs it on screen 1).
void mk_map_research();
// The host's Impossible word's element (0 until made).
uint32_t imp_el();
// 1 while a game message box is up.
int mk_msg_up();

// Tests: this file's statics back to their start (the extra words' blocks
// given back), the capture emptied.
void menu_hooks_reset_for_tests();
