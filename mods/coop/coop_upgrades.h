// Upgrades and moves per player: the game's upgrade questions answered from
// the asking player's own hero, the health his health upgrades give, the
// menu items that open the upgrade screen with an extra player's record,
// each player's record kept around the level-end shop, and an online
// partner's record applied. Game thread only.
#pragma once
#include <cstdint>

// Makes the live extra player's hero the current hero (g:0x4AB69D) for one
// current-hero query from a move or HUD call site at `return_address`;
// `saved` gets the byte to put back. 1 when it swapped.
int coop_moves_hero_swap(uint32_t return_address, uint8_t* saved);
// The health his health upgrades (21..26) give: the current hero's, or with
// `use_extra` the live extra player's own hero's.
int coop_hp_upg_extra(int use_extra);
// Once a pad poll: the "Show Upgrades Player n" items of the in-play menu.
void coop_p2upg_item();
// The menus' pad filter chose listed item `item`: its player's upgrade screen.
void mk_coop_px_upg_go(int item);
// Opens the upgrade screen with the live slot's player's record.
void mk_coop_p2upg_go();
// Once a screen tick with the current screen id: closes the upgrade screen.
void coop_p2upg_tick(uint32_t screen);
// Keeps (p 1..4) or puts back (p -1..-4) player |p|'s record of `hero`
// around the level-end shop.
void coop_post_keep(int p, int hero);
// Online: player 2's record (840 bytes) and upgrade bytes (80) from his machine.
void mk_net_p2_upg_apply(uint32_t hero, const unsigned char* record, const unsigned char* upgrades);
