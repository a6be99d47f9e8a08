// The planted game's enemy: one character placement record of kind 3 on
// level 0. The character placement makes a base `Character` of any record
// kind it is reached for and gives it the record kind as its role, 3 being
// the enemies'; record kinds 3 and 23 are the ones it names besides the
// player's kind 1.
#include <string>

#include "fuzz/level_seeds.h"
#include "game/planted_game.h"
#include "guest/script/script_image_builder.h"
#include "runtime/vavodo.h"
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

std::string enemy_record() {
    std::string body(kBodyBytes, '\0');
    vavodo_fuzz::put32(body, kBodyPosition, vavodo_bits(PlantedGame::kEnemyX));
    vavodo_fuzz::put32(body, kBodyPosition + 4, vavodo_bits(PlantedGame::kEnemyY));
    vavodo_fuzz::put32(body, kBodyModelId, hero_model_key());
    vavodo_fuzz::put32(body, kBodySkeletonId, hero_skeleton_key());
    vavodo_fuzz::put32(body, kBodyTextureId, hero_texture_key());
    vavodo_fuzz::put32(body, kBodyKindWord, kKindWord);
    return placement_record(kEnemyKind, PlantedGame::kEnemyName, body);
}

}  // namespace

void PlantedGame::plant_enemy() {
    level_chunks_.push_back({kPlacementChunk, test_name_hash(kEnemyName), enemy_record()});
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

}  // namespace vavodo_game_test
