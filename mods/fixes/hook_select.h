// The character-select screen with the extra heroes: eleven places on the
// turning ring of the front-end room (the game's four heroes and seven
// extra ones), the cursor over them, their labels and voices. Game thread
// only.
#pragma once
#include <cstdint>

#include "mods/fixes/hero_hooks.h"

constexpr int kPlaces = 11, kExtraPlaces = 7, kHeroRows = 17, kHeroRecordBytes = 1059;

// The skins of places 4 to 10.
extern const int s_place_order[kExtraPlaces];
// The extra places' room state: their number spawned (7 complete), the spawn
// asked (1) or asked for later (2), a spawn running, the first, second and
// fourth arguments of the room's last object spawn and the first of the one
// that answered 0, the 11 room actors (guest addresses; word +440 the room
// item id), the ring turning, hero 4's actors to set again, the 11 angles
// (radians) with Halvard's remembered idle animation (0 none), the alphas
// the ring gave the places, and the name caches.
extern int s_fe_extra, s_spawn_pending, s_spawning;
extern uint32_t s_fe_last_args[3], s_fe_anim0;
extern uint32_t s_actor[kPlaces];
extern int s_ang_ok, s_h4_pending;
extern double s_ang[kPlaces];
extern uint32_t s_halvard_idle;
extern float s_lab_alpha[kPlaces];
extern int s_nname, s_hla_n;
// The test switches' cache (-2 until read) and the room update's count.
extern int hk_spin, hk_spin_to;
extern uint32_t hk_tick, s_spawn_retries;
// The select screen and the time of its last room update.
extern uint32_t mk_select_obj;
extern uint64_t mk_select_obj_t;
// Hero records: rows of 1059 bytes (skin s in row s below 7, s + 1 from 7;
// row 7 Halvard's; int +155 the level), whether a row holds one, and the
// skin whose record is in the game's hero-4 slot (-1 Halvard's own).
extern uint8_t s_recs[kHeroRows][kHeroRecordBytes];
extern uint8_t s_rec_have[kHeroRows];
extern int s_rec_owner;
// The place another co-op player has taken (-1 none), and the element and
// word the menu-element hook shows there; the word's guest block.
extern int mk_select_unavail;
extern uint32_t mk_unav_word_el, mk_unav_text, s_unav_mem;

// Extra heroes on and all seven extra places spawned.
bool extras_complete();
// The skin a place shows (-1 for places 0 to 3 and off the ring) and the
// place of a skin.
int place_skin(int place);
int place_of_skin(int skin);
// The room item id of a place: its actor's word +440 when it has an actor,
// else the place's actor index.
uint32_t room_item(int place);
// A skin's hero record row (-1 for a skin outside the table) and its level.
int record_row(int skin);
int32_t record_level(int row);

// Ids 6 and 7 (cursor on and back), 17 (room object spawn), 18 (room update).
int select_cursor_on(HookRegs& regs);
int select_cursor_back(HookRegs& regs);
int room_spawn_before(HookRegs& regs);
int room_spawn_after(HookRegs& regs);
void room_spawn_log(const HookRegs& regs, int phase);
int room_update(HookRegs& regs);
int room_update_after(HookRegs& regs);

// Ids 8 (list draw), 19 (place sounds) and 24 (screen draw), and the voice
// of a skin in the game's two select cues (-1 the game's own).
int select_list_draw(HookRegs& regs);
int select_sounds(HookRegs& regs);
int select_draw_before(HookRegs& regs);
int select_draw_after(HookRegs& regs);
void select_voice(int skin);

// Every value above, and the labels' state, back to its start.
void select_state_reset();
void select_draw_reset();
