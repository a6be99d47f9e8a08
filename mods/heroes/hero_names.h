// Hero 4's name, upgrade and move names in the game's string tables written
// as the extra hero's, and player 2's own versions of those texts for the
// co-op HUD. The texts are UTF-16 in guest memory; every write stays inside
// the storage the game gave the text, and a place is written again only
// while it still reads what was found or last written. Game thread only.
#pragma once
#include <cstdint>

// The name last written as hero 4's (at most 7 characters; "Halvard" at
// start).
extern char s_name_cur[8];

// Makes hero 4's name read `name` in the game's name tables (the first seven
// characters in place; a longer name through a long slot of the table).
void name_set(const char* name);
// Makes hero 4's upgrade and move names read as skin `skin`'s (-1: the
// game's own), from the built-in English tables or, with a language pack,
// from the pack's own lines.
void upn_set(int skin);

// One (text, replacement) pair of a skin's names; a table ends with an
// empty pair.
struct NamePair {
    const char* text;
    const char* with;
};
// The upgrade and move name table of skin `skin` (rows 0 to 20), null for a
// skin without one.
const NamePair* upn_list(int skin);

// The guest address of a UTF-16 copy of the game's text at `text` naming
// player 2's hero instead (a buffer of the live co-op slot), 0 when nothing
// applies: for the special move names and for the pop-ups.
uint32_t mk_heroes_name_for_slot(uint32_t text);
uint32_t mk_heroes_p2_popup_text(uint32_t text);
