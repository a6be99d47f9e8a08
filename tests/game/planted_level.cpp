// The planted game's level: level 0's world package, whose World block the
// level start relocates and publishes, laid out by the world tests' builder;
// the hero's record and resources, and the record of its animation machine.
#include "game/planted_game.h"

#include <iterator>
#include <string>

#include "fuzz/level_seeds.h"
#include "fuzz/script_seeds.h"
#include "guest/anim/model_builder.h"
#include "guest/world/world_block_builder.h"
#include "support/guest_fixture.h"
#include "support/startup_image.h"

using namespace vavodo_test;

namespace vavodo_game_test {

namespace {

// Where the builder lays the block out: a scratch window of its own, in
// file form (every offset from the block's first byte).
constexpr uint32_t kScratch = 0x00600000, kScratchBytes = 0x10000;
// The flat ground: a 16 x 16 grid of cells of 4 units (1/4 the inverse
// cell) from (-32, -32), every height 0.
constexpr int32_t kGridSide = 16;
constexpr float kInverseCell = 0.25f, kGridOrigin = -32.0f;
// The placement record kinds' handler table and the character placement's
// label in it; the brain set-ups' table of labels by kind.
constexpr uint32_t kHeroKind = 1, kRecordKindCases = 0x000F5DC4, kCharacterCase = 0x000F5BDB;
constexpr uint32_t kBrainSetUpIndex = 0x000F3A9C, kBrainSetUps = 0x000F3A8C;
constexpr uint32_t kBrainSetUp[4] = {0x000F38AD, 0x000F393B, 0x000F39E0, 0x000F3A80};

std::string world_block() {
    GuestMemory scratch;
    WorldBlockBuilder b(kScratch, kScratchBytes);
    // No draw tree as the word 0: the area's draw takes any other word for
    // a tree's root, the load's "none" mark among them.
    b.areas({{"LEVEL_00", 8, {}, 0}});
    b.resources({1, {}, {}, 0x40});
    b.tree({{{}, {}, false}}, {});
    b.colours(0);
    b.settings(0, 0, 0, {0, 0, 0});
    b.grid(kGridSide, kGridSide, kInverseCell, kGridOrigin, kGridOrigin, 0, [](int32_t, int32_t) { return int16_t{0}; });
    b.render_params();
    b.finish();
    return scratch_bytes(b.base(), b.size());
}

constexpr char kWorldReading[] =
    "level 0's world package \"lv_c00b\": one World block (chunk type 0) of one area \"LEVEL_00\" without "
    "portals or draw tree (its root word 0), one texture record, a collision tree of an empty root, one colour record, fog "
    "settings off, a flat 16 x 16 height grid of 4-unit cells from (-32, -32) and the builder's render "
    "parameters";

// The hero's model and skeleton keys in the package, odd; the hero's
// record names them.
constexpr uint32_t kHeroModelKey = 0x00000C65, kHeroSkeletonKey = 0x00000D93;
constexpr uint32_t kHeroModelType = 100, kHeroSkeletonType = 150;
// The hero's texture (a texture resource of the level package, found in the
// registry's bucket 0 by the record's first texture id): the model's first
// draw object, the material its draws are filed under.
constexpr uint32_t kHeroTextureKey = 0x00000E17, kHeroTextureType = 300;

// The hero's skeleton, an animation set read in place by its offsets: one
// bone at rest in the model's frame (both rest matrices the identity), one
// looping animation of a second without keys, no part lists, and the
// bounds of a figure 1.8 units tall standing on the origin.
constexpr uint32_t kSkeletonBytes = 0x400;
// A random-choice item of an animation: its time, its value range (low,
// high), its choice count and the offset of its choices (12 bytes each:
// the id, a value word, a word not read).
constexpr uint32_t kItemTime = 0x0, kItemChoices = 0xC, kItemChoiceArray = 0x10, kChoiceItemBytes = 0x14;
constexpr uint32_t kStepChoiceBytes = 4 + kChoiceItemBytes + 12;
// The skeleton's walk, its animation 1.
constexpr uint32_t kWalkingAnimation = 1;
constexpr float kHeroBoundsMin[3] = {-0.4f, -0.4f, 0.0f}, kHeroBoundsMax[3] = {0.4f, 0.4f, 1.8f};

std::string hero_skeleton(bool walking) {
    GuestMemory scratch;
    AnimArena arena(kScratch, kSkeletonBytes);
    AnimationPlan stand;
    stand.length = 1000;
    stand.loop = 1;
    AnimationSetPlan plan;
    plan.parts = 1;
    plan.animations = {stand};
    if (walking) {
        // The walk: its root from the origin straight ahead (the model's
        // second axis) at a constant speed, the bone unturned.
        AnimationPlan walk;
        walk.length = PlantedGame::kWalkTicks;
        walk.loop = 1;
        walk.parts = {PartKeysPlan{{{0, 0, 0, 0}},
                                   {{0, 0, 0, 0}, {PlantedGame::kWalkTicks, 0, PlantedGame::kWalkKey, 0}}}};
        walk.spare_bytes = kStepChoiceBytes;
        plan.animations.push_back(walk);
    }
    const AnimationSet set = build_animation_set(arena, plan);
    if (walking) {
        // The step's sound: one random-choice item at kStepTick of one
        // choice, the step sound at full volume (the value range 0 to 0,
        // the pitch offset).
        const uint32_t r = set.record(kWalkingAnimation), table = set.spare(kWalkingAnimation);
        const uint32_t item = table + 4, choice = item + kChoiceItemBytes;
        wr32(r + anim::animation::kChoiceCount, 1);
        wr32(r + anim::animation::kChoiceTable, table - r);
        wr32(table, item - table);
        wr16(item + kItemTime, PlantedGame::kStepTick);
        wr16(item + kItemChoices, 1);
        wr32(item + kItemChoiceArray, choice - item);
        wr32(choice, PlantedGame::kStepSound);
        wrf(choice + 4, 1.0f);
    }
    for (uint32_t m : {anim::part_record::kRestInverse, anim::part_record::kRestFrame})
        for (uint32_t e = 0; e < 16; e++) wrf(set.part_records + m + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
    for (uint32_t c = 0; c < 3; c++) {
        wrf(set.block + anim::skeleton_block::kBoundsMin + 4 * c, kHeroBoundsMin[c]);
        wrf(set.block + anim::skeleton_block::kBoundsMax + 4 * c, kHeroBoundsMax[c]);
    }
    // The set is the arena's first record.
    return scratch_bytes(set.set, kSkeletonBytes);
}

// The hero's model: a mesh record of no mesh parts and an empty shadow
// section, led by the tag " XBG"; its data block (offset +12, size +16)
// empty, just past the record.
constexpr uint32_t kBundleDataOffset = 0x0C, kBundleDataSize = 0x10;

std::string hero_model() {
    std::string mesh(anim::skin_mesh::kBytes, '\0');
    mesh.replace(0, 4, " XBG");
    vavodo_fuzz::put32(mesh, kBundleDataOffset, anim::skin_mesh::kBytes);
    vavodo_fuzz::put32(mesh, kBundleDataSize, 0);
    return mesh;
}

constexpr char kHeroResourceReading[] =
    "the hero's skeleton (chunk type 150, key 0xD93): an \"aniz\" version 2 set of one bone, both rest matrices "
    "the identity, its palette slot 0, one animation (index 0) of 1000 ticks that loops, without keys, events, "
    "marks, aim or look-at, no part lists (a directory of 10 empty slots), no pose records, contact threshold 0, "
    "bounds (-0.4, -0.4, 0) to (0.4, 0.4, 1.8); the hero's model (type 100, key 0xC65): a 0x610-byte mesh "
    "record tagged \" XBG\", its second tag 0, its data block empty at +0x610, no mesh parts, material and "
    "constant slot 21 zero, an empty shadow section; the hero's texture (type 300, key 0xE17, the record's "
    "first texture id): a 32 x 32 linear A8R8G8B8 gradient";

// The hero's record (kind 1, the kind whose object becomes the player): at
// the spawn point, facing along the first axis, of the base character
// class, for checkpoint 0, with the hero's model, skeleton and texture.
constexpr uint32_t kBodyPosition = 4, kBodyModelId = 28, kBodySkeletonId = 32, kBodyTextureId = 36;
constexpr char kHeroName[] = "HERO_01";

std::string hero_record() {
    std::string body(60, '\0');
    vavodo_fuzz::put32(body, kBodyPosition, vavodo_bits(PlantedGame::kHeroSpawnX));
    vavodo_fuzz::put32(body, kBodyPosition + 4, vavodo_bits(PlantedGame::kHeroSpawnY));
    vavodo_fuzz::put32(body, kBodyModelId, kHeroModelKey);
    vavodo_fuzz::put32(body, kBodySkeletonId, kHeroSkeletonKey);
    vavodo_fuzz::put32(body, kBodyTextureId, kHeroTextureKey);
    return placement_record(kHeroKind, kHeroName, body);
}

// The hero's animation machine: a placement record of a kind whose case is
// the state-machine actor's factory, named as the machine's script table
// would be; the machine class's table of operations.
constexpr uint32_t kMachineKind = 11, kMachineCase = 0x000F5CAC;
constexpr char kMachineName[] = "HERO_ANIM";
// The standing state's animation: the skeleton's one animation.
constexpr uint32_t kStandingAnimation = 0;
// The movement step's stick dead zone and run threshold.
constexpr uint32_t kMoveDeadZone = 0x001706A4, kMoveRunThreshold = 0x00174A60;
constexpr uint32_t kMachineTable = 0x00171500, kMachineSlots = 30;
constexpr uint32_t kScriptChunk = 400;
constexpr std::pair<uint32_t, uint32_t> kNamedMachineSlots[] = {{0, 0x000526A0}, {21, 0x000922A0}};
// The activation (+0x30), which the level start reaches for every object
// with one argument.
constexpr uint32_t kMachineActivation = 12, kActivationPops = 4;

std::string machine_record() { return placement_record(kMachineKind, kMachineName, std::string()); }

}  // namespace

std::string placement_record(uint32_t kind, const std::string& name, const std::string& body) {
    std::string block = name;
    block.resize((name.size() + 4) & ~size_t{3}, '\0');
    std::string r(8, '\0');
    vavodo_fuzz::put32(r, 0, kind);
    vavodo_fuzz::put32(r, 4, static_cast<uint32_t>(block.size()));
    return r + block + body;
}

std::string scratch_bytes(uint32_t base, uint32_t size) {
    std::string bytes(size, '\0');
    for (uint32_t i = 0; i < size; i++) bytes[i] = static_cast<char>(rd8(base + i));
    return bytes;
}

std::string text_at(uint32_t at) {
    std::string s;
    for (uint32_t i = 0; i < 64 && rd8(at + i) != 0; i++) s += static_cast<char>(rd8(at + i));
    return s;
}

uint32_t hero_model_key() { return kHeroModelKey; }
uint32_t hero_skeleton_key() { return kHeroSkeletonKey; }
uint32_t hero_texture_key() { return kHeroTextureKey; }

void PlantedGame::write_level_package() {
    std::vector<vavodo_fuzz::PackageChunk> chunks;
    for (const LevelChunk& c : level_chunks_)
        chunks.push_back({c.type, c.key, static_cast<uint32_t>(c.data.size()), c.data});
    files_["lv_c00b.pak"] = vavodo_fuzz::package_file(chunks);
}

void PlantedGame::write_level_script() {
    const std::string script =
        plant_level_script(kMachineName, machine_actors_, kStandingAnimation, walking_ ? &*walking_ : nullptr);
    for (LevelChunk& c : level_chunks_)
        if (c.type == kScriptChunk) c.data = script;
    write_level_package();
}

// The new game's hero byte 1 is hero 2: level 0's world package, "lv_c00b".
void PlantedGame::plant_level_world() {
    level_chunks_ = {{0, 0, world_block()}};
    write_level_package();
    open_data_.push_back(kWorldReading);
}

void PlantedGame::plant_hero_spawn() { plant_hero(nullptr); }

void PlantedGame::plant_walking_hero() {
    const WalkingState walking{kWalkingAnimation, "RUN,", "STOP,"};
    plant_hero(&walking);
    plant_rule_language();
    plant_float(anim::key_block::kDequantiser, kWalkDequantiser);
    plant_float(kMoveDeadZone, kMoveStickDeadZone);
    plant_float(kMoveRunThreshold, kMoveStickRun);
    open_data_.push_back("the hero's walk: the skeleton's animation 1 of 8000 ticks that loops, its bone's one "
                         "rotation key 0 and translation keys (0, 0, 0) at tick 0 and (0, 2000, 0) at tick 8000, one "
                         "random-choice item at tick 2000 of one choice (sound 7, value word 1.0, range 0 to 0), the "
                         "translation keys' dequantiser 0.00390625 (0x001707A0); the movement step's stick dead zone "
                         "0.1875 (0x001706A4) and run threshold 0.8125 (0x00174A60)");
}

void PlantedGame::plant_hero(const WalkingState* walking) {
    const std::string hero = hero_record();
    const std::string model = hero_model(), skeleton = hero_skeleton(walking != nullptr), texture = gradient_picture(2);
    machine_actors_ = {kHeroName};
    if (walking != nullptr) walking_ = *walking;
    const std::string script = plant_level_script(kMachineName, machine_actors_, kStandingAnimation, walking);
    const std::string machine = machine_record();
    // The scripts find objects by the name hash their key holds.
    const uint32_t hero_key = test_name_hash(kHeroName), machine_key = test_name_hash(kMachineName);
    level_chunks_ = {{0, 0, world_block()},
                     {kHeroModelType, kHeroModelKey, model},
                     {kHeroSkeletonType, kHeroSkeletonKey, skeleton},
                     {kHeroTextureType, kHeroTextureKey, texture},
                     {500, hero_key, hero},
                     {kScriptChunk, 0, script},
                     {500, machine_key, machine}};
    write_level_package();
    open_data_.push_back(kHeroResourceReading);
    plant(kRecordKindCases + 4 * kHeroKind, kCharacterCase);
    plant_hero_classes();
    for (uint32_t k = 0; k < 4; k++) plant(kBrainSetUps + 4 * k, kBrainSetUp[k]);
    ImageTexts(image_).bytes(kBrainSetUpIndex, std::string(1, '\0'));
    open_data_.push_back("the hero's spawn in \"lv_c00b\": a placement record (chunk type 500, key the name's hash) of kind 1 "
                         "named \"HERO_01\", its body 0 but the position (3.5, -2.25, 0), the model, skeleton and first "
                         "texture ids (the base character class, checkpoint 0); record kind 1's case at 0x000F5DC4 the character placement 0x000F5BDB; "
                         "kind 1's brain set-up byte (0x000F3A9C) 0, the set-ups' labels at 0x000F3A8C in their "
                         "named order");

    plant(kRecordKindCases + 4 * kMachineKind, kMachineCase);
    plant_trap(kMachineTable + 4 * kMachineActivation, "animation machine activation (table slot 12)", kActivationPops);
    plant_slots(kMachineTable, kMachineSlots, {std::begin(kNamedMachineSlots), std::end(kNamedMachineSlots)},
                "animation machine table slots 1 to 29 but 12 and 21", {kMachineActivation});
    open_data_.push_back("the hero's animation machine in \"lv_c00b\": a placement record (chunk type 500, key the name's hash) of "
                         "kind 11 named \"HERO_ANIM\" without a body, record kind 11's case at 0x000F5DEC the "
                         "state-machine actor's factory 0x000F5CAC; the machine table 0x00171500: slot 0 the reset "
                         "0x000526A0 (the start-up slot the level start calls), slot 21 (+0x54, the message "
                         "handler) the script-machine event filter 0x000922A0 by its form, slot 12 (the activation) "
                         "a trap of one argument, slots 1 to 29 else a trap");
}

}  // namespace vavodo_game_test
