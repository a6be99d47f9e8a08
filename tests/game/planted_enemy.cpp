// The planted game's enemy, and the blow of a planted character.
//
// The enemy: one character placement record of kind 3 on level 0. The character placement makes a base `Character` of any record
// kind it is reached for and gives it the record kind as its role, 3 being
// the enemies'; record kinds 3 and 23 are the ones it names besides the
// player's kind 1.
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/level_seeds.h"
#include "game/planted_game.h"
#include "guest/anim/resource_block.h"
#include "guest/script/script_image_builder.h"
#include "runtime/vavodo.h"
#include "support/guest_fixture.h"
#include "support/startup_image.h"

using namespace vavodo_test;

namespace vavodo_game_test {

namespace {

constexpr uint32_t kEnemyKind = 3, kRecordKindCases = 0x000F5DC4, kCharacterCase = 0x000F5BDB;
// Kind 3's byte of the brain set-ups' index: set-up A, the hero's (label
// 0 of the table at 0x000F3A8C, which plant_hero_spawn fills).
constexpr uint32_t kBrainSetUpIndex = 0x000F3A9C, kSetUpA = 0;
// The character record's body: position at +4, the model, skeleton and
// texture ids at +28, +32, +36; the class word +48 0 (the base class);
// +52 (kept at +0x2F8 for kind 3) an odd word.
constexpr uint32_t kBodyBytes = 60, kBodyPosition = 4, kBodyModelId = 28, kBodySkeletonId = 32,
                   kBodyTextureId = 36, kBodyKindWord = 52, kKindWord = 0x2D;
constexpr uint32_t kPlacementChunk = 500;
// The player's name, whose hash the object lookup answers with the player
// character; the chance below which an enemy's attack box lands.
constexpr uint32_t kPlayerNameText = 0x0017AC3C, kRollChance = 0x001706C4;

// The blow: the hero's machine gets an attack state whose entry switches
// the entering character's weapon collision on, the road a scripted attack
// takes to the attack box. The machine tells its script every state it
// enters (its state message, event 9 of its script machine); the handler
// of the entered phase runs the two script commands. The state plays the
// skeleton's one animation; it is entered on the input the d-pad's right
// gives (the button handler of button 5 posts 35, then 23) and left on the
// input its duration raises (30).
constexpr uint32_t kAttackAnimation = 0, kDurationInput = 30;
// The hero's action maps, one per layout (the first byte of the game's
// progress, 1 in the planted new game) 256 bytes apart, entries {action,
// control} ended by an action of -1, which no description gives: in each,
// action 5, the one the button handler 0x0009A890 asks for, on control 5,
// the d-pad's right.
constexpr uint32_t kActionMaps = 0x001B0C68, kActionMapBytes = 256, kLayouts = 5;
constexpr uint32_t kAttackAction = 5, kAttackControl = 5, kMapEnd = 0xFFFFFFFF;

// The enemy's own skeleton for its blow (a skeleton resource of the level
// package, odd key): the hero's, but its standing animation (animation 0)
// kEnemyStandTicks long, without a loop, and carrying data events: the
// character's message cases set the attack flag (+0x466) from an event's
// action record of selector 4, to 1 when its word +0x04 is nonzero.
constexpr uint32_t kSkeletonType = 150, kEnemySkeletonKey = 0x00000DB7;
constexpr uint32_t kScratch = 0x00600000, kStandingAnimation = 0;
constexpr uint32_t kTimeEntryBytes = 4, kActionSelector = 0x00, kActionWord = 0x04, kAttackFlagAction = 4;
// The contact collection's shapes by a collidable's category (the swept
// query of the blow reaches the character's contact collection): the
// order the overlap test gives them, 0 the sphere, 1 the upright cylinder
// (a character's), 3 the box; category 2 has none there.
constexpr uint32_t kShapeTable = 0x000DFC48;
constexpr std::pair<uint32_t, uint32_t> kShapes[] = {{0, 0x000DF721}, {1, 0x000DF79A}, {3, 0x000DFBD8}};
// The contact times' quadratic: the factor of a times c in its discriminant (4,
// as a discriminant has it; the angle measure of plant_turning reads the
// same word as an octant offset of that value).
constexpr uint32_t kDiscriminantFactor = 0x00170444;
constexpr float kDiscriminantFactorValue = 4.0f;
struct FlagEvent {
    uint16_t tick;
    uint32_t flag;
};

std::string input_rule(uint32_t input) { return "INPUT_" + std::to_string(input) + ","; }

// The hero's skeleton bytes (read in place by their offsets) with the
// events' time entries and action records after them.
std::string enemy_skeleton(const std::string& hero, uint32_t ticks, const std::vector<FlagEvent>& events) {
    vavodo_test::GuestMemory scratch;
    for (uint32_t i = 0; i < hero.size(); i++) wr8(kScratch + i, static_cast<uint8_t>(hero[i]));
    const uint32_t set = kScratch, table = set + rd32(set + anim::set::kAnimationTable);
    const uint32_t record = set + rd32(table + 4 * kStandingAnimation);
    const uint32_t n = static_cast<uint32_t>(events.size());
    const uint32_t times = kScratch + ((static_cast<uint32_t>(hero.size()) + 3) & ~3u);
    const uint32_t actions = times + kTimeEntryBytes * n, end = actions + anim::animation::kDataEventBytes * n;
    for (uint32_t at = times; at < end; at++) wr8(at, 0);
    wr32(record + anim::animation::kLength, ticks);
    wr8(record + anim::animation::kLoop, 0);
    wr32(record + anim::animation::kDataEventCount, n);
    wr32(record + anim::animation::kDataEventTicks, times - record);
    wr32(record + anim::animation::kDataEvents, actions - record);
    for (uint32_t i = 0; i < n; i++) {
        wr16(times + kTimeEntryBytes * i, events[i].tick);
        const uint32_t action = actions + anim::animation::kDataEventBytes * i;
        wr8(action + kActionSelector, kAttackFlagAction);
        wr32(action + kActionWord, events[i].flag);
    }
    return scratch_bytes(kScratch, end - kScratch);
}

std::string enemy_record(float x, float y, uint32_t skeleton) {
    std::string body(kBodyBytes, '\0');
    vavodo_fuzz::put32(body, kBodyPosition, vavodo_bits(x));
    vavodo_fuzz::put32(body, kBodyPosition + 4, vavodo_bits(y));
    vavodo_fuzz::put32(body, kBodyModelId, hero_model_key());
    vavodo_fuzz::put32(body, kBodySkeletonId, skeleton);
    vavodo_fuzz::put32(body, kBodyTextureId, hero_texture_key());
    vavodo_fuzz::put32(body, kBodyKindWord, kKindWord);
    return placement_record(kEnemyKind, PlantedGame::kEnemyName, body);
}

}  // namespace

void PlantedGame::plant_enemy() {
    level_chunks_.push_back(
        {kPlacementChunk, test_name_hash(kEnemyName), enemy_record(kEnemyX, kEnemyY, hero_skeleton_key())});
    // The hero's machine, so that his state step has a machine to run.
    machine_actors_.push_back(kEnemyName);
    write_level_script();
    plant(kRecordKindCases + 4 * kEnemyKind, kCharacterCase);
    ImageTexts(image_).bytes(kBrainSetUpIndex + kEnemyKind - 1, std::string(1, static_cast<char>(kSetUpA)));
    open_data_.push_back("the enemy in \"lv_c00b\": a placement record (chunk type 500, key the name's hash) of kind 3 "
                         "named \"ENEMY_01\" at (3.5, 6.75, 0) with the hero's model, skeleton and texture ids, the "
                         "base class, body +52 0x2D; record kind 3's case at 0x000F5DD0 the character placement "
                         "0x000F5BDB; kind 3's brain set-up byte (0x000F3A9E) 0, set-up A");
}

void PlantedGame::plant_enemy_blow() {
    enemy_blow_ = true;
    std::string hero_skeleton;
    for (const LevelChunk& c : level_chunks_)
        if (c.type == kSkeletonType && c.key == hero_skeleton_key()) hero_skeleton = c.data;
    if (hero_skeleton.empty()) throw std::logic_error("plant_enemy_blow: plant the hero's spawn and the enemy first");
    const std::vector<FlagEvent> flag = {{kEnemyFlagOnTick, 1}, {kEnemyFlagOffTick, 0}};
    level_chunks_.push_back({kSkeletonType, kEnemySkeletonKey, enemy_skeleton(hero_skeleton, kEnemyStandTicks, flag)});
    for (LevelChunk& c : level_chunks_)
        if (c.type == kPlacementChunk && c.key == test_name_hash(kEnemyName))
            c.data = enemy_record(kEnemyBlowX, kEnemyBlowY, kEnemySkeletonKey);
    for (const auto& [category, shape] : kShapes) plant(kShapeTable + 4 * category, shape);
    plant_float(kDiscriminantFactor, kDiscriminantFactorValue);
    open_data_.push_back("the enemy's blow: its record at (3, 0.5, 0) with the skeleton 0xDB7 (type 150), the hero's "
                         "with the standing animation " + std::to_string(kEnemyStandTicks) + " ticks, not looping, "
                         "and data events at ticks " + std::to_string(kEnemyFlagOnTick) + " and " +
                         std::to_string(kEnemyFlagOffTick) + " (action records of selector 4, word +0x04 1, then 0); "
                         "the contact collection's shapes (0x000DFC48) by category 0 the sphere 0x000DF721, 1 the "
                         "cylinder 0x000DF79A, 3 the box 0x000DFBD8, as the overlap test orders them, 2 none; the "
                         "contact times' discriminant factor 4 (0x00170444)");
    write_level_script();
    // The object lookup names the player by this text's hash (its own copy
    // starts with "p" and takes the rest from the second byte on).
    ImageTexts(image_).bytes(kPlayerNameText, std::string(kPlayerName));
    plant_float(kRollChance, kEnemyBlowChance);
    open_data_.push_back("the enemy's blow: the player's name (0x0017AC3C) \"" + std::string(kPlayerName) +
                         "\"; the machine's handler \"ev_09\" (doing nothing for it) and \"ev_09_t\" (a frame in "
                         "a state): for the enemy it counts the global \"enemy_frames\", on frame " +
                         std::to_string(kEnemyOrderFrame) + " runs OrderTarget(who, \"" + kPlayerName +
                         "\") (0x000A4960) and on every later frame WeaponCollisionOn(who, who, " +
                         std::to_string(kEnemyBlowDamage) + ", " + std::to_string(kEnemyBlowKind) + ", " +
                         std::to_string(kEnemyBlowBoxType) + ", " + std::to_string(kEnemyBlowRadius) +
                         "); the enemy's roll (0x001706C4) " + std::to_string(kEnemyBlowChance));
}

void PlantedGame::plant_attacking_hero() {
    attack_ = AttackState{kAttackAnimation, kAttackSeconds, input_rule(kAttackInput), input_rule(kDurationInput)};
    plant_rule_language();
    write_level_script();
    for (uint32_t layout = 0; layout < kLayouts; layout++) {
        const uint32_t map = kActionMaps + kActionMapBytes * layout;
        plant(map, kAttackAction);
        plant(map + 4, kAttackControl);
        plant(map + 8, kMapEnd);
    }
    open_data_.push_back("the hero's action maps of layouts 0 to 4 (0x001B0C68, 256 bytes apart): action 5 on control 5 "
                         "(the d-pad's right), then the end (-1)");
}

}  // namespace vavodo_game_test
