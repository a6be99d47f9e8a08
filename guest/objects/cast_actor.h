// What the cast commands (and the scene's other commands) share: the frame
// they keep, the rounds in the scene arena, the cast table, the inline
// registration of a scene object in a bucket of the main database, and the
// making of a character for a cast entry. Return addresses are handed in by
// the command that runs them (its own placeholders, in its body order).
#pragma once
#include <cstdint>

#include "guest/spawning/game_object.h"

namespace cast_actor {

// Database: bucket heads at +4k, the 16-bit object count.
constexpr uint32_t kDbCount = 0x80;

// Scene objects (characters and weapon objects), past the game object's fields.
constexpr uint32_t kModelNode = 0x3D0;
constexpr uint32_t kModelLink = 0x418;   // its word +4: the model record
constexpr uint32_t kHidden = 0x464;      // u8
constexpr uint32_t kObjectFlags = 0x49C;

// Resources of weapon-sized objects (weapon slots and props).
constexpr uint32_t kWeaponResource2 = 0x584;
constexpr uint32_t kWeaponResource1 = 0x598;  // then +0x59C and +0x5A0

// Character resources.
constexpr uint32_t kResource8 = 0x44C;
constexpr uint32_t kResource4 = 0x450;
constexpr uint32_t kResource1 = 0x454;  // then +0x458 and +0x45C

// Virtual slots (offsets into the table).
constexpr uint32_t kSlotInit = 0x00;
constexpr uint32_t kSlotShow = 0x04;
constexpr uint32_t kSlotScale = 0x14;
constexpr uint32_t kSlotPlace = 0x28;
constexpr uint32_t kSlotRotate = 0x2C;
constexpr uint32_t kSlotActivate = 0x30;
constexpr uint32_t kSlotSceneOver = 0x3C;
constexpr uint32_t kSlotPosition = 0x64;
constexpr uint32_t kSlotFacing = 0x68;
constexpr uint32_t kSlotEquip = 0xB0;
constexpr uint32_t kSlotStage = 0xC8;
constexpr uint32_t kSlotRelease = 0xCC;

constexpr uint32_t kCharacterBucket = 25;
constexpr uint32_t kCharacterBytes = 0x540;
constexpr uint32_t kWeaponBytes = 0x600;

// Formats of the cast commands' log lines and object names.
constexpr uint32_t kFormatCastFull = 0x001704BC;  // the cast table has no free entry
constexpr uint32_t kFormatObjectName = 0x00170508;  // a weapon or prop object's name

// The frame the scene commands keep without a frame register: esp lowered by
// `locals` bytes, then four registers pushed in the routine's own order.
// leave() pops them in reverse, puts esp back where the frame began and
// returns removing `pops` argument bytes (eax is the caller's to set).
class SavedFrame {
public:
    SavedFrame(uint32_t locals, uint32_t& first, uint32_t& second, uint32_t& third, uint32_t& fourth);
    void leave(uint32_t pops) const;
    // The same, answering `eax`.
    void leave(uint32_t pops, uint32_t eax) const;

private:
    uint32_t mark_;
    uint32_t* saved_[4];
};

// The arena as the current sub-pool of the game pool, and back to none.
void select_arena(uint32_t ra);
void deselect_arena(uint32_t ra);
// Charges the arena's growth since the last count to the player.
void account_arena(uint32_t player);
// One block from the selected pool: the pool's answer (0 when spent).
uint32_t allocate(uint32_t bytes, uint32_t ra);

// The player's cast entry with `id`, when present; else 0 (also when the
// first entry with that id is not present).
uint32_t find_cast(uint32_t player, uint32_t id);

// Starts a cast entry's position track at the three words at `pose` and its
// orientation track at the four after them. Two calls: ra, ra + 1.
void start_cast_tracks(uint32_t entry, uint32_t pose, uint32_t ra);

// Hands the actor to the entry's walk controller and copies the scene's
// bit (asset +19, bit 0) into the actor's flag 0x8000. One call: ra.
void bind_cast_walk(uint32_t player, uint32_t entry, uint32_t actor, uint32_t ra);

// Whether the player's cast table has no free entry; when so, logs that with
// a call returning to `ra` (its eax is the command's answer).
bool cast_table_full(uint32_t player, uint32_t ra);

// Head of `bucket` of the main database, its count, its id table; the link
// goes through the game's word store. Two calls: ra, ra + 1.
void register_in_bucket(uint32_t object, uint32_t bucket, uint32_t ra);

// Resource record of the world-step record, stored the way type 1 records
// are kept: the record's address - 4, or 0 when none.
uint32_t resource_less_4(uint32_t type, uint32_t key, uint32_t ra);

// What a character made for a cast entry is built from.
struct Recipe {
    uint32_t player, entry;
    uint32_t key4, key8, key1;  // already mapped through the player's table
    uint32_t key_d, key_e;      // raw: mapped and looked up only when non-zero
    uint32_t entry_key;         // formatted into the name
    uint32_t position;          // address of x, y, z
    uint32_t scale;             // the float's word
    uint32_t buffer;            // 32 bytes of the command's frame for the name
};

// Makes, places, names and registers a character in bucket 25 from the arena
// (entry +12 = 0). Uses return addresses ra .. ra + 22. When the arena cannot
// supply it, the arena is deselected and charged, one line is logged, and 0
// comes back with nothing else written.
uint32_t create_character(const Recipe& r, uint32_t ra);

}  // namespace cast_actor
