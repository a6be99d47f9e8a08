// The bot driver: an extra player played by the program. Once per poll of
// that player's pad (slot live, record filled by his device or script) it
// decides whether he is a bot now and, if so, clears the pad record and lets
// a test driver or the behaviours below, in a fixed order, write what a
// player would press. The frame record is what every behaviour sees of the
// situation. Game thread only, inside the pad poll.
#pragma once
#include <cstdint>
#include <cstring>

#include "mods/coop_combat/bots/bot_walk.h"

// --- the pad record --------------------------------------------------------------

// The 18-byte gamepad part of a pad packet (after the packet number): digital
// buttons at +0, analog buttons at +2 + n, sticks at +10 .. +16 (i16). The bots
// write 255 or 0 to analog bytes and the left stick only.
constexpr int kBotPadBytes = 18;
constexpr int kBotPadAnalog = 2;
constexpr int kBotPadLeftX = 10;
constexpr int kBotPadLeftY = 12;
// Analog button numbers (byte +2 + n).
enum coop_bot_button : int {
    kBotA = 0,
    kBotB = 1,
    kBotX = 2,
    kBotY = 3,
    kBotBlack = 4,
    kBotWhite = 5,
    kBotLeftTrigger = 6,
    kBotRightTrigger = 7,
};

inline void coop_bot_pad_clear(unsigned char* pad) { std::memset(pad, 0, kBotPadBytes); }
inline void coop_bot_press(unsigned char* pad, int button) { pad[kBotPadAnalog + button] = 255; }
inline int coop_bot_pressed(const unsigned char* pad, int button) { return pad[kBotPadAnalog + button] != 0; }
inline void coop_bot_set_stick(unsigned char* pad, int16_t x, int16_t y) {
    std::memcpy(pad + kBotPadLeftX, &x, 2);
    std::memcpy(pad + kBotPadLeftY, &y, 2);
}
inline int16_t coop_bot_stick_x(const unsigned char* pad) {
    int16_t v;
    std::memcpy(&v, pad + kBotPadLeftX, 2);
    return v;
}
inline int16_t coop_bot_stick_y(const unsigned char* pad) {
    int16_t v;
    std::memcpy(&v, pad + kBotPadLeftY, 2);
    return v;
}

// --- the frame record ------------------------------------------------------------

// Built zeroed on the driver's stack once per poll and handed to every
// behaviour. Positions are ground-plane x, y; times bot-clock milliseconds.
struct coop_bot_frame {
    uint32_t now;       // bot clock at this poll
    uint32_t p1;        // player 1's character
    uint32_t me;        // the bot's character (coop_p2 of the live slot)
    float p1_x;         // group view
    float p1_y;         // group view
    float me_x;         // driver, again by the group view
    float me_y;         // driver, again by the group view
    float p1_dist;      // group view: bot to player 1
    float centre_x;     // group view: centre of player 1's group
    float centre_y;     // group view
    float radius;       // group view: the group's leash circle
    float centre_dist;  // group view: bot to the centre
    uint32_t enemy;     // fighting behaviours: the chosen enemy, 0 for none
    float enemy_d2;     // squared distance to it (1e18 where a behaviour resets it)
    uint32_t near;      // melee pick: nonzero within melee reach
    uint32_t mode;      // for the log: 0 beside player 1, 1 following, 2 fighting, 3 shooting
    uint32_t quiet;     // boss and troll fights: the enemy line leaves out why and how
    uint32_t boss;      // boss fight: nonzero while it holds the bot
};
static_assert(sizeof(coop_bot_frame) == 18 * 4);

// Why the bot chose its enemy and how it fights it: constant texts the
// fighting behaviours point at, printed by the driver. Not per player.
extern const char* s_bot_why;
extern const char* s_bot_how;

// Per player: the steering state of the bot's own walking (every behaviour
// walks the bot with it), the left stick the bot last wrote, and the follow
// flag of the following behaviour.
extern coop_steer_state s_bk;
extern int32_t bot_lx, bot_ly;
extern int32_t s_bot_following;

// --- the driver ------------------------------------------------------------------

// One poll of the live slot's pad: leaves the record untouched (no bot now)
// or clears all 18 bytes and lets a behaviour write sticks and buttons.
void coop_p2bot(unsigned char* pad);

// --- the behaviours the driver calls ---------------------------------------------
// Each returns nonzero when it took the pad for this poll.

// Following player 1 and the group view.
void coop_bot_view(coop_bot_frame* frame);                        // fills player 1's and the group's fields
void coop_bot_follow(coop_bot_frame* frame, unsigned char* pad);  // always takes the pad
// Roaming while player 1 is down, and torch duty on the torch level.
int coop_bot_torch(coop_bot_frame* frame, unsigned char* pad);
int coop_bot_roam(coop_bot_frame* frame, unsigned char* pad);
// Melee (bot_melee.h holds the rest of the melee fight).
void coop_bot_pick_melee(coop_bot_frame* frame);
int coop_bot_melee(coop_bot_frame* frame, unsigned char* pad);

// The fights: the versus bot (bot_versus.cpp) gets the pad, now, player 1
// and the bot instead of the frame; the creature and troll fights
// (bot_boss.cpp) mark the frame quiet, the creature fight answering that
// field and setting boss while it holds the bot; the ranged fight, the shot
// and the aiming test driver (bot_ranged.cpp).
int coop_bot_versus(unsigned char* pad, uint32_t now, uint32_t p1, uint32_t me);
int coop_bot_boss(coop_bot_frame* frame, unsigned char* pad);
int coop_bot_troll(coop_bot_frame* frame, unsigned char* pad);
int coop_bot_ranged(coop_bot_frame* frame, unsigned char* pad);
// Aims the shooter's pad at target this poll (left trigger, a push toward it,
// the aim held for the extra player's step) and, when fire is nonzero, fires
// once the aim has been held long enough with the game's lock on target and
// the fire window open; 1 when the shooter's brain target is target.
int coop_bot_shoot(unsigned char* pad, uint32_t shooter, uint32_t target, int fire);
// How near a bomb-melee test walk comes to its bomb.
constexpr float kCoopBombArrival = 3.6f;
// The nearest bomb object to `from` strictly within 45 units: a world object
// of the weapon-object class with role 7, health above 0 and "bomb" in its
// name; 0 for none. Its ground distance (45 for none) through `distance`.
uint32_t coop_nearest_bomb(uint32_t from, float* distance);
// The aiming test driver (MK_COOP_P2AIMTEST).
int coop_bot_aimtest(unsigned char* pad, uint32_t now, uint32_t p1, uint32_t me);

