// The character select's places and unlocks: the eleven cursor places (the
// game's four heroes, then the seven extra characters in place order), the
// lock rule and Halvard's wins kept per save in heroes/unlocks.txt, the
// spawning of the extra characters in the select room, the cursor's move and
// the small helpers the select hooks call. Game thread.
#pragma once
#include <cstdint>

// Wins Halvard needs for each skin 0 to 6 (in place order 2, 3, ... 8).
extern const int s_unlock_at[7];
// Halvard's finishes of the Tower of Obsidan in the current save (-1 not read yet).
extern int s_halvard_wins;

// 11 when extra heroes are on and all seven extra characters stand in the room, else 0.
int mk_select_places();
// The cursor place (s_cursor).
int mk_select_place();
// The skin key of a place: 0 to 3 the game's heroes, 4 to 10 the place order's
// skins, 11 to 19 skins 7 to 15; null for any other place.
const char* mk_select_place_skin(int place);
// The same mapping to titles; "?" for any other place.
const char* mk_select_place_title(int place);
// 1 when the place is locked.
int place_locked(int place);
// 1 when the extra places can open at all: the testing unlock or mode 3, else
// the game's progress with the final and the secret level finished.
int unlocked();
// Open places among 4 to 10; 0 when extra heroes are off or the extras are incomplete.
int mk_select_guests_open();

// The newest save's count from the unlock file (cached in s_halvard_wins).
int halvard_wins();
// The count of `save` in the unlock file: 0 for an empty name, no file or no line.
int wins_read(const char* save);
// Wins above 1, at most 7 (0 with extra heroes off): for the achievements.
int mk_heroes_unlocked_count();

// Adds the seven extra characters to the select room from the menu file's
// resources found in guest memory; stops (and is asked again) while one is missing.
void fe_spawn_extras();
// The cursor moved to s_cursor: the game's cursor, hero 4's guest, record,
// actors and names follow.
void cursor_changed(uint32_t screen);
// Renumbers the room's actors so that the skin's character stands as hero 4.
void hero4_actor(int skin);
// The character number standing at a place (its actor's, when known).
int aid(int place);
// Guest address of the translated word "Unavailable" (UTF-16, an empty text
// at +48), made once; 0 while no guest memory can be had.
uint32_t unav_text();
// Swaps the select screen's resource slot of record `id` (2728 or 2729) to
// skin's triple of `table` (seven triples {format, offset, length}, one per
// skin 0 to 6); another skin, or an empty triple, gives the game's back.
void sel_slot(uint32_t id, int skin, const void* table);
// out = the row vector (x, y, z, w) times the guest 4x4 float matrix at `matrix`.
void mat_row(const float vector[4], uint32_t matrix, float out[4]);
// The front-end room character select loads: 12 for 8 with extra heroes on.
int mk_fe_room(int room);
