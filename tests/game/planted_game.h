// The planted game: a synthetic default.xbe built from what the game's code
// is known to read, for runs of the whole program from its entry point. The
// system library's image (sections as the translation has them, the kernel
// import table of the game's libraries, the certificate), what process
// initialisation reads, the three initialiser tables with every built static
// initialiser in address order, and the image constants those read, each
// planted with an odd value the tests compute their expectations from.
//
// A slot whose content no description names gets the address of a trap of
// its own: a run that calls it records which slot it needed.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/xbe_builder.h"

namespace vavodo_game_test {

// A slot left to the image: where it lies, what it is, and the code address
// planted in it, which leads to a recording trap.
struct TrapSlot {
    uint32_t slot;
    std::string what;
    uint32_t code;
    uint32_t pops;  // the argument bytes the slot's callers hand it
};

class PlantedGame {
public:
    // Return addresses of the three initialiser walks' calls.
    static const uint32_t kFirstTableCall = 0x000FEE22;
    static const uint32_t kSecondTableCall = 0x000FEDD5;
    static const uint32_t kThirdTableCall = 0x000FEDF9;

    // The debug channels' closing entry: its name and ring line count.
    static constexpr const char* kChannelNameText = "chan_planted";
    static const uint32_t kChannelShownLines = 7;
    // The debug font strip's line height and its two glyphs' widths (the
    // codes 32 and 33).
    static constexpr uint32_t kFontLineHeight = 5, kFontSpaceWidth = 3, kFontBangWidth = 4;
    // The loading screen's picture, drawn with its lower right corner at
    // (530, 441).
    static constexpr uint32_t kPictureWidth = 37, kPictureHeight = 23;
    // The hero's spawn point (on the ground, z 0) and the play camera's type
    // 0 parameters the follow behaviours read: the eye's height, the
    // look-ahead, the field of view, the eye's radius, the target's rate,
    // the height range and rate, the orbit distance and the pull-in rate.
    static constexpr float kHeroSpawnX = 3.5f, kHeroSpawnY = -2.25f;
    static constexpr float kCameraEyeHeight = 1.75f, kCameraLookAhead = 0.5f, kCameraOrbit = 6.25f;
    // Track t's base position, which the sound start-up subtracts once
    // from its loop length and its marks past it.
    static constexpr uint32_t track_base(uint32_t t) { return 1000 + 37 * t; }

    PlantedGame();

    // The built static initialisers planted in the third table, in slot order.
    const std::vector<uint32_t>& initialisers() const { return initialisers_; }
    const std::vector<TrapSlot>& traps() const { return traps_; }
    // Data no description gives that the image still needs a value for
    // (not a code slot, so no trap can stand in): what was planted, told.
    const std::vector<std::string>& open_data() const { return open_data_; }
    // The word planted at `at` (a constant of the image; 0 where none was).
    uint32_t word(uint32_t at) const;
    float value(uint32_t at) const;
    double double_value(uint32_t at) const;

    // One more word of the image, for a stage (or a test of the harness)
    // that needs it.
    void plant(uint32_t at, uint32_t word);

    // For a stage driven by the pad script: the units the controls and the
    // frame clock are named as, in place of their odd plantings (the one,
    // the zero, the half, the minus one; a thousand milliseconds to the
    // second and its inverse), the world step's frame-length limit, and the
    // stick scale, dead zone and stretch no description gives, read so that
    // a full push reaches exactly one.
    void plant_named_units();
    // For a stage of play: the hero's spawn in level 0's world package, and
    // what placing a character reads; the hero's animation machine, placed
    // from its record and built by the level's script (planted_level.cpp).
    void plant_hero_spawn();
    // For a stage with an enemy, after plant_hero_spawn: one enemy of the
    // base character class (record kind 3, so role 3) placed on level 0 at
    // kEnemyX, kEnemyY with the hero's model, skeleton and texture and a
    // brain of the hero's set-up (planted_enemy.cpp).
    void plant_enemy();
    static constexpr float kEnemyX = 3.5f, kEnemyY = 6.75f;
    static constexpr const char* kEnemyName = "ENEMY_01";
    // For a stage with an effect, after the hero's spawn: level 0's effect
    // bank (one effect of one emitter whose particles are drawn as rotated
    // quads) and one effect placed in the level at kEffectX, kEffectY,
    // kEffectZ that starts at once and keeps kEffectParticles particles
    // alive; the handler factory's tables, the group step's start table and
    // the effect object's table (planted_effect.cpp).
    void plant_level_effect();
    static constexpr float kEffectX = 3.5f, kEffectY = 0.75f, kEffectZ = 1.25f;
    static constexpr int32_t kEffectId = 0x1D3;
    static constexpr uint32_t kEffectParticles = 3;
    static constexpr const char* kEffectName = "GLOW_01";
    // For a stage with more than one hero: the brain's message cases (eleven,
    // in the handler's order) and the case of every message type from 26 to
    // 45, the last, which does nothing, as no order target or watch is
    // planted on the level.
    void plant_brain_cases();
    // The hero's spawn with a second state of his machine: a walk, entered
    // from standing on the run input and left on the stop input, whose
    // animation moves the skeleton's root ahead at kHeroWalkSpeed; the
    // stick's dead zone and run threshold (planted_level.cpp).
    void plant_walking_hero();
    static constexpr float kMoveStickDeadZone = 0.1875f, kMoveStickRun = 0.8125f;
    // The walk animation: its length in ticks and the root's travel over
    // it, a key of kWalkKey dequantised by kWalkDequantiser.
    static constexpr uint32_t kWalkTicks = 8000;
    static constexpr int16_t kWalkKey = 2000;
    static constexpr float kWalkDequantiser = 0.00390625f;
    // The walk's step: a random choice at tick kStepTick (reached once in
    // the first 120 frames of the walk, wherever in the standing loop it
    // began) of the sound kStepSound, one of level 0's samples.
    static constexpr uint16_t kStepTick = 2000;
    static constexpr uint32_t kStepSound = 7;
    // Each sample of a level's wave bank (kStepSound's among them): eight
    // seconds of 16-bit mono at kSampleRate, longer than a loaded machine
    // takes for the walk's last frames.
    static constexpr uint32_t kSampleRate = 22050, kSampleBytes = 16 * kSampleRate;
    // For a stage that follows a sound to its end: samples of a twentieth of
    // a second instead.
    void plant_short_samples();
    static constexpr uint32_t kShortSampleBytes = 2 * (kSampleRate / 20);
    // The input ids the walk's rules name, and the names the rule texts give them.
    static constexpr uint32_t kStopInput = 9, kRunInput = 25;
    // For a stage with a blow, after plant_hero_spawn or plant_walking_hero:
    // one more state of the hero's machine, an attack entered on the input
    // the d-pad's right gives (kAttackInput) and left when its kAttackSeconds
    // have passed, whose entry (the machine's state message, phase 0) runs
    // DefAttackOn and WeaponCollisionOn for the character entering it: an
    // attack box of kAttackDamage, hit kind kAttackKind, box type
    // kAttackBoxType (planted_attack.cpp).
    void plant_attacking_hero();
    static constexpr uint32_t kAttackInput = 35, kAttackDamage = 150, kAttackKind = 0, kAttackBoxType = 2;
    static constexpr float kAttackSeconds = 0.375f, kAttackRadius = 0.5f;
    // For a stage with the enemy's blow, after plant_enemy: the level script
    // orders the enemy onto the player (the order command, by the player's
    // name kPlayerName) on its kEnemyOrderFrame-th frame, and on every later
    // frame switches its weapon collision on (WeaponCollisionOn on the
    // enemy: an attack box of kEnemyBlowDamage, hit kind kEnemyBlowKind); a
    // box of an enemy rolls once against its brain target and lands below
    // the roll's chance kEnemyBlowChance (planted_enemy.cpp). The enemy
    // placed for the blow (below) is drawn, so its boxes sweep instead, and
    // their hits run the hit reactions, whose impact effects need the
    // effect object's table: such a stage plants plant_level_effect too.
    void plant_enemy_blow();
    static constexpr const char* kPlayerName = "player";
    static constexpr uint32_t kEnemyBlowDamage = 230, kEnemyBlowKind = 1, kEnemyBlowBoxType = 3, kEnemyOrderFrame = 200;
    static constexpr float kEnemyBlowRadius = 0.75f, kEnemyBlowChance = 0.6875f;
    // With the blow the enemy stands at kEnemyBlowX, kEnemyBlowY, in the
    // aimed play view (so drawn, and its boxes sweep), beyond player 3 on
    // the line from the origin (its earlier pose) and nearest to him; it
    // plays a skeleton of its own whose standing animation lasts
    // kEnemyStandTicks without a loop, and whose data events set its attack
    // flag at kEnemyFlagOnTick and clear it at kEnemyFlagOffTick: the start
    // of the frame after the one whose box step sweeps its first box (the
    // animation runs 1000 ticks a second, 20 a frame, from the frame its
    // frames are counted from; an event is delivered before that frame's
    // box step), so that box alone sweeps, once (planted_enemy.cpp).
    static constexpr float kEnemyBlowX = 3.0f, kEnemyBlowY = 0.5f;
    static constexpr uint32_t kEnemyStandTicks = 60000, kEnemyTicksPerFrame = 20;
    static constexpr uint16_t kEnemyFlagOnTick = 100, kEnemyFlagOffTick = kEnemyTicksPerFrame * (kEnemyOrderFrame + 1);
    // For a stage with the enemy's damage, after plant_enemy: the enemy is
    // ordered onto the player as for the blow, and on its
    // kEnemyDamageFrame-th frame, the next, while its brain holds the
    // target the co-op threat rules gave it, its script sends that target
    // the damage message of kEnemyDamage, which his damage operation scales
    // by the level state's kDamageFactor of the difficulty; the level script
    // gives the hero kHeroHealth, his maximum, first (planted_script.cpp).
    void plant_enemy_damage();

    // For a stage whose script calls a command wrongly: the machine's start
    // handler first calls AddState with one argument too few, whose count
    // check reports it through the error report, the image holding none of
    // the report's texts (planted_script.cpp).
    void plant_short_command_call();
    static constexpr uint32_t kEnemyDamage = 7919, kEnemyDamageFrame = kEnemyOrderFrame + 1,
                              kHeroHealth = 5039;
    static constexpr float kDamageFactor[3] = {0.625f, 0.8125f, 1.375f};

    // For a stage that turns the hero: the angle measure the stick, the
    // turn message and the follow camera read (radians: the polar angle's
    // factor and octant offsets, the half and full turns), the player's
    // turn rate, and the follow camera's distance band from kCameraOrbit
    // to kCameraFarthest (planted_hero.cpp).
    void plant_turning();
    static constexpr float kCameraFarthest = 6.75f;

    std::vector<uint8_t> image() const { return image_.build(); }
    // game_files/default.xbe and the game's other files under `program_dir`.
    void write(const std::filesystem::path& program_dir) const;

private:
    void plant_float(uint32_t at, float v);
    void plant_trap(uint32_t slot, const std::string& what, uint32_t pops = 0);
    // One trap for several slots of a table (the run has room for a limited
    // number of traps): a call through any of them counts as the first's.
    void plant_shared_trap(const std::vector<uint32_t>& slots, const std::string& what, uint32_t pops = 0);
    // A table of `slots` words at `table`: each named slot its routine, the
    // others but `own` (which the caller plants) one shared trap.
    void plant_slots(uint32_t table, uint32_t slots, const std::vector<std::pair<uint32_t, uint32_t>>& named,
                     const std::string& what, const std::vector<uint32_t>& own = {});
    void plant_game_start_up();
    // By area (planted_graphics.cpp, planted_sound.cpp, planted_front_end.cpp).
    void plant_render_device();
    void plant_sound();
    void plant_front_end();
    void plant_font_strip();
    void plant_loading_screen();
    void plant_film_sections();
    void plant_sound_start_up();
    void plant_sound_sets();
    void plant_sound_levels();
    void plant_start_screen();
    void plant_main_menu();
    void plant_options_screen();
    void plant_screens();
    void plant_front_end_package();
    void plant_loading_screen_of_levels();
    void plant_level_file_names();
    void plant_level_world();  // planted_level.cpp
    // Level 0's world package from its chunks: {type, key, data}.
    struct LevelChunk {
        uint32_t type, key;
        std::string data;
    };
    void write_level_package();
    std::vector<LevelChunk> level_chunks_;
    void plant_hero_classes();  // planted_hero.cpp
    // The road from a won level to the save screen (planted_saves.cpp).
    void plant_saving();
    // The interpreter's image data and the level's script image, whose
    // machine table `machine` builds a standing state of the animation and
    // gives the machine to `hero` (planted_script.cpp); its bytes.
    // With `walking`, the handler adds a second state of its animation,
    // entered from standing on the rule text `start` and left on `stop`.
    struct WalkingState {
        uint32_t animation;
        std::string start, stop;
    };
    // The machine goes to every actor named, the hero first.
    std::string plant_level_script(const std::string& machine, const std::vector<std::string>& actors,
                                   uint32_t standing_animation, const WalkingState* walking = nullptr);
    // The level script's chunk built again for the actors of the hero's
    // machine (planted_level.cpp).
    void write_level_script();
    std::vector<std::string> machine_actors_;
    std::optional<WalkingState> walking_;
    // The attack state of plant_attacking_hero: its animation, time and the
    // rule texts that enter it from standing and leave it.
    struct AttackState {
        uint32_t animation;
        float seconds;
        std::string start, stop;
    };
    std::optional<AttackState> attack_;
    bool enemy_blow_ = false;
    bool enemy_damage_ = false;
    bool short_command_call_ = false;
    bool rule_language_ = false;
    // The transition rules' code tables and the input ids' names (planted_script.cpp).
    void plant_rule_language();
    void plant_hero(const WalkingState* walking);
    void plant_controls();
    void plant_storage();
    void plant_screen_shaders();
    void plant_formats();

    vavodo_test::XbeBuilder image_;
    std::vector<uint32_t> initialisers_;
    std::vector<TrapSlot> traps_;
    std::vector<std::string> open_data_;
    std::map<uint32_t, uint32_t> words_;
    std::map<std::string, std::string> files_;  // the game folder's other files, by name
};

// A placement record of the level package: its kind, the name block
// (length, then the name with its terminator, padded to words) and the
// kind's body.
std::string placement_record(uint32_t kind, const std::string& name, const std::string& body);
// The hero's resources in level 0's package, which the records name.
uint32_t hero_model_key();
uint32_t hero_skeleton_key();
uint32_t hero_texture_key();

// The bytes of a scratch window of guest memory from `base`: a record a
// builder laid out there in file form.
std::string scratch_bytes(uint32_t base, uint32_t size);
// A guest text of at most 64 bytes.
std::string text_at(uint32_t at);

// A 32 x 32 linear A8R8G8B8 "xb" file of a gradient tinted by `tint`: the
// front end's pictures and the hero's texture.
std::string gradient_picture(uint32_t tint);

// The static initialisers whose work is known, from the project's list
// (guest/xapi/static_initialisers.tsv, compiled in): the initialiser's
// address each, in the list's order.
std::vector<uint32_t> known_static_initialisers();

// The image constants the built static initialisers read, and those the
// game's start-up in main reads (the sine table's besides 0x0018AC58).
const std::vector<uint32_t>& static_initialiser_operands();
const std::vector<uint32_t>& game_start_operands();

}  // namespace vavodo_game_test
