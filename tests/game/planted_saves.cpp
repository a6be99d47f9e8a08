// The planted game's road to saving: the play screen's world results, by
// which a won level leaves play for the results screen, and what that
// screen and the save screen read of the image.
#include "game/planted_game.h"

namespace vavodo_game_test {

namespace {

// The play update's world results 1 to 6: next level, restart (twice),
// nothing, end of play, level 13; addresses inside the update, rising in
// that order.
constexpr uint32_t kWorldResultCases = 0x0007CAB8;
constexpr uint32_t kWorldResultCase[6] = {0x0007C700, 0x0007C760, 0x0007C760, 0x0007C770, 0x0007C780, 0x0007C790};

}  // namespace

void PlantedGame::plant_saving() {
    for (uint32_t r = 0; r < 6; r++) plant(kWorldResultCases + 4 * r, kWorldResultCase[r]);
    open_data_.push_back("the play update's world result cases at 0x0007CAB8: addresses inside the update");
}

}  // namespace vavodo_game_test
