// The player-context wrapper of a guest method: the override keeps the guest
// function's name and runs its translated body in the context of the player
// who owns `this` (g_ecx), with player 1's method hooks around it. A method on
// player 1's character or on nobody's object runs as it would alone.
#pragma once
#include <cstdint>

// One wrapped call of the body of guest function `fn`, probe counter `k`:
// the owner's slot made live and his guest bytes swapped in (when `this` is
// an extra player's), the hooks, the counter, the body, and all of it undone.
void coop_wrap_call(uint32_t fn, int k, void (*body)());
// The middle of that call, for wrappers with steps of their own between the
// entry and the leave: the pre-hook, the counter, the body, the post-hook.
void coop_wrap_hooked(uint32_t fn, int k, void (*body)());

// The override of guest function F (probe counter K, translated body Body).
template <uint32_t F, int K, void (*Body)()>
void coop_wrap() {
    coop_wrap_call(F, K, Body);
}

// The shown-and-hidden record of objects (program-wide): the object, the
// co-op clock of its last show or hide (bit 0 set, 0 none) and its draw bit
// then (0x20000 shown, 0 hidden). Filled by the show-or-hide member.
constexpr int kCoopRendMax = 128;
extern int coop_rend_n;
extern uint32_t coop_rend_o[kCoopRendMax];
extern uint32_t coop_rend_t[kCoopRendMax];
extern uint32_t coop_rend_v[kCoopRendMax];

// The return address of the latest position set of player 1's character.
extern uint32_t mk_p1_setpos_from;

// The weapon objects the co-op frame watches for MK_COOP_WPNVIS, and the
// log of a renderable member called on one of them (`text` names it).
constexpr int kCoopWvMax = 96;
extern uint32_t coop_wv_o[kCoopWvMax];
extern int coop_wv_n;
void coop_wv_call(const char* text);
