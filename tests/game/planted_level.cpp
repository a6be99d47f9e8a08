// The planted game's level: level 0's world package, whose World block the
// level start relocates and publishes, laid out by the world tests' builder.
#include "game/planted_game.h"

#include <string>

#include "fuzz/level_seeds.h"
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
    b.areas({{"LEVEL_00", 8, {}, World::kNoDrawTree}});
    b.resources({1, {}, {}, 0x40});
    b.tree({{{}, {}, false}}, {});
    b.colours(0);
    b.settings(0, 0, 0, {0, 0, 0});
    b.grid(kGridSide, kGridSide, kInverseCell, kGridOrigin, kGridOrigin, 0, [](int32_t, int32_t) { return int16_t{0}; });
    b.render_params();
    b.finish();
    std::string bytes(b.size(), '\0');
    for (uint32_t i = 0; i < b.size(); i++) bytes[i] = static_cast<char>(rd8(b.base() + i));
    return bytes;
}

// The character class's table of operations: the named slots, and a trap
// of the callers' pops for each other slot the character code reaches.
constexpr uint32_t kCharacterTable = 0x001741C0, kCharacterSlots = 50;
constexpr std::pair<uint32_t, uint32_t> kNamedCharacterSlots[] = {
    {0, 0x00082D70}, {1, 0x000843F0}, {21, 0x00085340}, {42, 0x00084220}};
constexpr std::pair<uint32_t, uint32_t> kCharacterSlotPops[] = {
    {10, 12}, {11, 12}, {12, 4}, {13, 4}, {16, 4}, {17, 4}, {18, 12}, {25, 4}, {26, 4}, {43, 4}, {48, 16}, {49, 8}};

constexpr char kWorldReading[] =
    "level 0's world package \"lv_c00b\": one World block (chunk type 0) of one area \"LEVEL_00\" without "
    "portals or draw tree, one texture record, a collision tree of an empty root, one colour record, fog "
    "settings off, a flat 16 x 16 height grid of 4-unit cells from (-32, -32) and the builder's render "
    "parameters";

// A placement record: its kind, the name block (length, then the name with
// its terminator, padded to words) and the kind's body.
std::string placement_record(uint32_t kind, const std::string& name, const std::string& body) {
    std::string block = name;
    block.resize((name.size() + 4) & ~size_t{3}, '\0');
    std::string r(8, '\0');
    vavodo_fuzz::put32(r, 0, kind);
    vavodo_fuzz::put32(r, 4, static_cast<uint32_t>(block.size()));
    return r + block + body;
}

// The hero's record (kind 1, the kind whose object becomes the player): at
// the grid's centre, facing along the first axis, of the base character
// class, for checkpoint 0, linked to no resources.
std::string hero_record() {
    std::string body(60, '\0');
    return placement_record(kHeroKind, "HERO_01", body);
}

}  // namespace

// The new game's hero byte 1 is hero 2: level 0's world package, "lv_c00b".
void PlantedGame::plant_level_world() {
    files_["lv_c00b.pak"] = vavodo_fuzz::package_file({{0, 0, 0, world_block()}});
    open_data_.push_back(kWorldReading);
}

void PlantedGame::plant_hero_spawn() {
    const std::string hero = hero_record();
    files_["lv_c00b.pak"] = vavodo_fuzz::package_file(
        {{0, 0, 0, world_block()}, {500, 1, static_cast<uint32_t>(hero.size()), hero}});
    plant(kRecordKindCases + 4 * kHeroKind, kCharacterCase);
    for (uint32_t k = 0; k < kCharacterSlots; k++) {
        uint32_t named = 0, pops = 0;
        for (const auto& [slot, routine] : kNamedCharacterSlots)
            if (slot == k) named = routine;
        for (const auto& [slot, n] : kCharacterSlotPops)
            if (slot == k) pops = n;
        if (named != 0)
            plant(kCharacterTable + 4 * k, named);
        else
            plant_trap(kCharacterTable + 4 * k, "character table slot " + std::to_string(k), pops);
    }
    for (uint32_t k = 0; k < 4; k++) plant(kBrainSetUps + 4 * k, kBrainSetUp[k]);
    ImageTexts(image_).bytes(kBrainSetUpIndex, std::string(1, '\0'));
    open_data_.push_back("the hero's spawn in \"lv_c00b\": a placement record (chunk type 500, key 1) of kind 1 "
                         "named \"HERO_01\", its body 0 (at the origin, the base character class, checkpoint 0, no "
                         "resource ids); record kind 1's case at 0x000F5DC4 the character placement 0x000F5BDB; "
                         "kind 1's brain set-up byte (0x000F3A9C) 0, the set-ups' labels at 0x000F3A8C in their "
                         "named order; the character table 0x001741C0: slots 0, 1, 21 and 42 as named, slots 0 to "
                         "49 else traps");
}

}  // namespace vavodo_game_test
