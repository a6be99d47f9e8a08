// Upgrades and moves per player: the game's upgrade questions answered from
// the asking player's own hero, the health his health upgrades give, the
// menu items that open the upgrade screen with an extra player's record,
// each player's record kept around the level-end shop, and an online
// partner's record applied. Game thread only.
#pragma once
#include <cstdint>

#include "mods/coop/coop_state.h"

// The upgrade screen of the live slot's player (per player): open, player
// 1's hero at opening, the hero whose record slot it uses, screen 10 seen,
// the co-op clock at opening, that hero's own record put aside, and the
// extra heroes' shop begun for it.
extern int coop_p2upg_on;
extern uint32_t coop_p2upg_hb1;
extern uint32_t coop_p2upg_hb2;
extern int coop_p2upg_seen;
extern uint32_t coop_p2upg_t;
extern unsigned char coop_p2upg_keep[kCoopRecordBytes];
extern int coop_p2upg_x;

// The menu items (program-wide): each extra player's item text (a guest
// address of 16-bit characters, made once), the items listed in the current
// menu and the slot of each, and the slot whose upgrade screen is open.
struct coop_upg_items {
    uint32_t str[3];
};
extern coop_upg_items coop_p2upg_item_state;
extern int mk_coop_upg_n;
extern int mk_coop_upg_slot[3];
extern int coop_upg_slot;

// Each player's record and progress words kept around the level-end shop.
struct coop_post_kept {
    unsigned char record[kCoopRecordBytes];
    uint32_t points_to_come;  // g:0x4AB67C
    uint8_t progress_byte;    // g:0x4AB678
    uint32_t progress_word;   // g:0x4AB270
    int kept;
};
extern coop_post_kept coop_pk[4];

// Makes the live extra player's hero the current hero (g:0x4AB69D) for one
// current-hero query from a move or HUD call site at `return_address`;
// `saved` gets the byte to put back. 1 when it swapped.
int coop_moves_hero_swap(uint32_t return_address, uint8_t* saved);
// The test grants of MK_COOP_TESTUPG ("hero:upgrade,..."), read once.
void coop_test_upgrades_once();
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

// Tests: the program-wide state back to its start.
void coop_upgrades_reset_for_tests();
