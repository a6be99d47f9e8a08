// The bot's hand-to-hand fight: which enemy it fights, walking up to it,
// standing beside it, facing it, the attack combinations and the odd block.
// The pieces other fights reuse (the visibility test, the beside test, the
// attack chooser, the facing push) are declared here too. Everything runs
// inside one poll of the bot driver with the bot's slot live; the memory is
// per player. Game thread only.
#pragma once
#include <cstdint>

struct coop_bot_frame;

// 1 when the bot may see the character (flags +0x110: 0x1000 set, 0x200000
// clear), or always with MK_COOP_BOTUNSEEN (read once per player).
int coop_bot_seen(uint32_t character);

// Fills enemy, enemy_d2 and near of the frame (the group fields must be set).
void coop_bot_pick_melee(coop_bot_frame* frame);

// The enemies the bot gave up reaching (per player), each with the bot-clock
// time until which it is left out; entries are overwritten, never cleared.
constexpr int kCoopBotUnreach = 8;
extern uint32_t coop_bot_unreach_e[kCoopBotUnreach];
extern uint32_t coop_bot_unreach_until[kCoopBotUnreach];
// 1 while the enemy is on that list and its time has not come (until - now >= 1).
int coop_bot_left_out(uint32_t enemy, uint32_t now);

// The melee behaviour: nonzero when it took the pad.
int coop_bot_melee(coop_bot_frame* frame, unsigned char* pad);

// 1 when the bot, d away from the enemy on the ground, stands close enough to
// swing; faces it when beside, and leaves out for 5 s an enemy it cannot
// reach. May write the left stick and the unreachable list.
int coop_bot_beside(unsigned char* pad, uint32_t me, uint32_t enemy, float d, uint32_t now);

// Presses the next button of the running attack combination, or nothing.
void coop_bot_attack(unsigned char* pad, uint32_t now);

// The block step: holds white while a block lasts and, on a check, may start
// one when an enemy after the bot stands within 4 units. 1 when it pressed
// white.
int coop_bot_defend(unsigned char* pad, uint32_t me, uint32_t now);

// The facing push: the left stick along the ground direction (nx, ny) as
// seen along the current view direction, pushed by m; unchanged without a
// valid view object or with a view direction of length 0.001 or less.
void coop_bot_face(unsigned char* pad, float nx, float ny, float m);

// One step of the bots' random sequence.
inline uint32_t coop_bot_lcg(uint32_t seed) { return seed * 1103515245u + 12345u; }
