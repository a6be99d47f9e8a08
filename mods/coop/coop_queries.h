// Player queries: who owns an object, which character plays player n,
// downs, the co-op clock, and the slot a call on an object needs. They read
// the live slot and, for the others, their saved blocks (coop_slot_peek);
// only coop_slot_for and coop_slot_for_src switch the live slot.
#pragma once
#include <cstdint>

// Ownership.
// The slot (0 to 2) of the extra player who owns `object`, or -1.
int coop_slot_of(uint32_t object);
// 1 for player 1's character, slot + 2 for an extra player's own character,
// else 0 (weapons and copies included).
int mk_coop_player_of(uint32_t object);
// The boss log's kind: the boss kind when nonzero, 3 player 1, 4 the live
// extra player, 5 a weapon object, else 6.
int coop_who_kind(int object);
// The object label of every co-op log: "-" for no real pointer, "P1", "P2"
// (the live slot's player), the object's own name, else "?". The text stays
// valid until the next call.
const char* coop_nm(uint32_t object);
// An object's own name (the text its word +0x18 points to), read only as far
// as mapped memory goes and to at most 63 characters; false and "?" when the
// object or its name word points at nothing mapped.
bool coop_actor_name(uint32_t object, char (&out)[64]);

// Players' characters.
// Player n + 1's character (n <= 0 player 1; 0 for a player not in the game).
uint32_t coop_hero_n(int n);
uint32_t coop_slot_actor(int slot);
uint32_t coop_p1_actor();  // player 1's character in clone mode, else 0
uint32_t coop_p2_actor();  // the live extra player's character in clone mode, else 0

// Downs.
int coop_hero_down(int i);  // 0 player 1, 1 the live extra player
int coop_hero_down_n(int n);  // a missing player counts as down
int coop_x_up_any();
uint32_t coop_x_up_actor();  // the extra player up nearest to player 1, 0 none

// The co-op clock in milliseconds: the frame clock's low 32 bits.
uint32_t coop_now();
// Milliseconds since a co-op timer started (the clock OR 1): 0 for one
// started this millisecond, whose word may lie one past the clock.
inline uint32_t coop_age(uint32_t now, uint32_t started) {
    const int32_t d = static_cast<int32_t>(now - started);
    return d > 0 ? static_cast<uint32_t>(d) : 0u;
}

// Slot selection for a call on an object: makes the owner's slot live and
// returns the slot to give back later, or -1 for nothing switched.
int coop_slot_for(uint32_t object);
int coop_slot_for_src(uint32_t source);
