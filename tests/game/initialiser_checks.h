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

std::vector<ExpectedWord> initialiser_expectations(const PlantedGame& game);

}  // namespace vavodo_game_test
