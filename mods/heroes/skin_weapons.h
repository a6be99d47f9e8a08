// Which weapon a skin holds in which hand, and the small questions the hero
// hooks ask about weapon objects, projectiles and the troll skins' rocks.
// Game thread only.
#pragma once
#include <cstdint>

// The game's plain weapon resource: a hand that shows no weapon of its own,
// and a projectile with no resource of its own.
constexpr uint32_t kPlainWeapon = 0x6E0B0E00;
// The bow Caldrin and Halvard carry, with its second word.
constexpr uint32_t kHeroBow = 0x36AC3F58, kHeroBowExtra = 0xD82C5CAB;

// The weapon of a skin's hand 0 (the bow hand) or 1 (the sword hand): its
// level pack, key and second word; 0 when the skin has none there (also for a
// negative skin or with MK_NOWEAPON).
int skin_weapon(int skin, int hand, const char** path, uint32_t* key, uint32_t* extra);
// Player 2's ranged weapon for the skin named `name`: 1 with the key and
// second word written, else 0.
int mk_heroes_p2_ranged(const char* name, uint32_t* key, uint32_t* extra);
// 1 when the skin shoots a shot of its own instead of arrows (always with
// MK_ARROWSWORD).
int arrow_is_his(int skin);
// 1 when the guest projectile's resource (+0x494) is `resource` (nonzero) or
// a resource whose key is the plain weapon's.
int shot_res_is(uint32_t projectile, uint32_t resource);
// 1 when hero 4 owns his upgrade 15 (MK_RANGEDTOP replaces the answer).
int ranged_top();
// The index (0 to 255) of the weapon context's record for its current weapon,
// -1 none.
int wop_record(uint32_t context);
// Whether the recorded weapon context's current record names hero 4's guest's
// model: 1 yes, 0 no, -1 when it cannot be told.
int wop_is_him();
// Moves the start point (three floats at `point`) of a rock a troll skin
// throws along (dx, dy) by `distance`, from the player when there is one.
void troll_rock_start(uint32_t point, float dx, float dy, float distance);
// The hit kind of a troll skin's blow against a victim whose actor value is
// `actor`: `kind` for 71, 10 for a value in the game's actor table, else 13.
int troll_hit_kind(uint32_t actor, uint32_t kind);
// 1 when the guest record at `address` has the shape of the game's
// projectile record `id`.
int prec_at(uint32_t address, uint32_t id);
