// The world block target's input form and its seeds: World blocks laid out
// by the world tests' builder (areas with draw trees, texture animations,
// render resources, a collision tree of leaf lists and empty meshes, colour
// records, resource words, settings, a backdrop, height grids, generators
// and render parameters). Portals and triangles need the real triangle
// set-up, which the seed writer does not run; the fuzzer reaches them from
// these.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "../guest/world/world_bench.h"

namespace vavodo_fuzz {

// The input: one byte choosing the queries' point and direction, then the
// block.
inline constexpr uint32_t kWorldChoiceBytes = 1;

inline std::string world_block_bytes(const vavodo_test::WorldBlockBuilder& b) {
    std::string bytes(b.size(), '\0');
    for (uint32_t i = 0; i < b.size(); i++) bytes[i] = static_cast<char>(rd8(b.base() + i));
    return bytes;
}

inline std::vector<std::string> world_seeds() {
    using namespace vavodo_test;
    std::vector<std::string> seeds;
    const uint32_t base = 0x00600000, capacity = 0x8000;
    {
        vavodo_fill(base, 0, capacity);
        WorldBlockBuilder b(base, capacity);
        b.areas({{"ENTRY_00", 9, {}, WorldBlockBuilder::kMakeTree}, {"HALL__01", 8, {}, World::kNoDrawTree}});
        b.anim_slots({{4, 0.5f, 1, 0.25f}, {1, 0.5f, 0, 0.25f}});
        b.loose_words();
        b.resources({3, {true, false}, {true}, 0x100});
        b.tree({{{1, 2}, {}, false}, {{}, {{0x101, 0}, {0x102, -1}}, true}, {{}, {}, true}}, {{}, {}});
        b.colours(2);
        b.resource_words(0, {true, false, true, true, false, true});
        b.settings(0x00020003, 0x44, 0x55, {1, 2, 3});
        b.backdrop(2);
        b.grid(4, 3, 0.5f, -4.0f, -2.0f, 0, [](int32_t i, int32_t j) { return static_cast<int16_t>(10 * i + j - 5); });
        b.generators({2, 0});
        b.render_params();
        b.finish();
        seeds.push_back(std::string(1, 0) + world_block_bytes(b));
    }
    {
        vavodo_fill(base, 0, capacity);
        WorldBlockBuilder b(base, capacity);
        b.resources({1, {}, {}, 0x40});
        b.grid(2, 2, 1.25f, 0.0f, 0.0f, 1, [](int32_t i, int32_t j) { return static_cast<int16_t>(i - j); });
        b.finish();
        seeds.push_back(std::string(1, 0x5A) + world_block_bytes(b));
    }
    return seeds;
}

}  // namespace vavodo_fuzz
