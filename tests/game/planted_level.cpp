// The planted game's level: level 0's world package, whose World block the
// level start relocates and publishes, laid out by the world tests' builder.
#include "game/planted_game.h"

#include <string>

#include "fuzz/level_seeds.h"
#include "guest/world/world_block_builder.h"
#include "support/guest_fixture.h"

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

}  // namespace

// The new game's hero byte 1 is hero 2: level 0's world package, "lv_c00b".
void PlantedGame::plant_level_world() {
    files_["lv_c00b.pak"] = vavodo_fuzz::package_file({{0, 0, 0, world_block()}});
    open_data_.push_back("level 0's world package \"lv_c00b\": one World block (chunk type 0) of one area "
                         "\"LEVEL_00\" without portals or draw tree, one texture record, a collision tree of an "
                         "empty root, one colour record, fog settings off, a flat 16 x 16 height grid of 4-unit "
                         "cells from (-32, -32) and the builder's render parameters");
}

}  // namespace vavodo_game_test
