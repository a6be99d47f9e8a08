// Special-move meters per player and the rating gauge. The game keeps one
// meter (gauge items 5 to 9: the ring, its mark and three Perfect glows, and
// three HUD words) for its one player. The override of its meter update runs
// the game's update for player 1, then for each extra player with his own
// meter set swapped into the game's places, and takes his results back out.
// Each extra player also gets a guest copy of his hero record, from which the
// rating gauge's fill is computed.
#pragma once
#include <cstdint>

#include "mods/coop_hud/hud_model.h"

// The meter: gauge items 5 to 9 (1100 bytes from 0x4A41CC) and three words.
constexpr uint32_t kMeterFirstItem = 5, kMeterItems = 5;
constexpr uint32_t kMeterBytes = kMeterItems * HudModel::kItemBytes;
constexpr uint32_t kMeterWords = 3;
// A hero record copy: the record's bytes in a 1024-byte block.
constexpr uint32_t kRecordBlockBytes = 1024;

// Player 2's meter set (global): his five items, three words, the level for
// which it was last rebuilt, and 1 when it was updated in the last HUD frame.
extern uint8_t coop_gm_p2a[kMeterBytes];
extern uint32_t coop_gm_p2s[kMeterWords];
extern int32_t coop_gm_lv;
extern int32_t coop_p2_meter_ok;

// The meter sets of players 3 and 4: per player, one copy in each slot.
extern uint8_t coop_gmx_a[kMeterBytes];
extern uint32_t coop_gmx_s[kMeterWords];
extern int32_t coop_gmx_lv;
extern int32_t coop_gmx_ok;

// Each slot's record copy (guest addresses; 0 until first made; global).
extern uint32_t coop_p2rec_mem_[3];

// The live slot's record copy: made from contiguous memory and zeroed the
// first time the slot asks; 0x4BB300 while none could be made (asked again
// on the next call).
uint32_t coop_p2rec_va();

// The rating gauge of a hero record (guest address): its fill and span.
// Callers clamp the fill to 0 ... span.
void coop_rec_gauge(uint32_t record, int32_t* fill, int32_t* span);

// The word at a byte offset of meter item k (5 to 9) of slot 0 to 2 (player
// 2 to 4); 0 when k is out of range or that slot's meter was not drawn.
uint32_t coop_px_meter_el(int slot, int k, uint32_t offset);
// The same for player 2's set.
uint32_t coop_p2_meter_el(int k, uint32_t offset);

// 1 in clone mode when the live slot has a character and a filled record
// copy, else 0.
int mk_coop_p2_gauge_on();

void coop_hud_meters_reset_for_tests();
