// What each built static initialiser leaves behind, computed here from the
// planted constants and the initialisers' formulas (not from the build's
// derived-constant table): destination, expected bits, which bits count.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vavodo_game_test {

class PlantedGame;

struct ExpectedWord {
    uint32_t initialiser;
    uint32_t at;
    uint32_t bits;
    uint32_t mask;  // the bits the initialiser writes
};

// Words planted in the destinations before the run, so that a store of 0
// (or a store that must leave some bits alone) shows.
std::vector<std::pair<uint32_t, uint32_t>> initialiser_marks();

// Includes the groups of planted_derived_groups() whose eight initialisers
// the game's third table lists.
std::vector<ExpectedWord> initialiser_expectations(const PlantedGame& game);

// Constant groups the translation has rows for only in part or not at all:
// a stage assembles their code into the image and lists them in the third
// table, and the start-up derives them from those bytes. P = [pair],
// Q = [pair + 4]; the destinations in step order.
struct PlantedGroup {
    uint32_t first, pair;
    uint32_t dests[8];
};
const std::vector<PlantedGroup>& planted_derived_groups();

}  // namespace vavodo_game_test
