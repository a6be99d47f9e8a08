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

// The results screen's tally: steps 1 to 14 by their cases (the start, the
// four categories' counts with the headers between them, the rank, the
// closing texts, then nothing), each step an eighth of a second, the
// fifteenth the table's end mark; the rank's text once shown lets the pad
// past the tally.
constexpr uint32_t kTallyCases = 0x00072E84, kTallySteps = 0x001A3F0C, kTallyStepBytes = 16;
constexpr uint32_t kTallyCase[14] = {0x00072392, 0x000724ED, 0x0007261A, 0x000726FD, 0x000727F3,
                                     0x000728AA, 0x000729F1, 0x00072AA8, 0x00072C92, 0x00072D76,
                                     0x00072E01, 0x00072E01, 0x00072E01, 0x00072E01};
constexpr float kTallyStepSeconds = 0.125f, kTallyEnd = -1.0f;
// The results screen's fade speed (per second).
constexpr uint32_t kResultsFadeSpeed = 0x00173C20;

}  // namespace

void PlantedGame::plant_saving() {
    for (uint32_t r = 0; r < 6; r++) plant(kWorldResultCases + 4 * r, kWorldResultCase[r]);
    open_data_.push_back("the play update's world result cases at 0x0007CAB8: addresses inside the update");
    for (uint32_t k = 0; k < 14; k++) {
        plant(kTallyCases + 4 * k, kTallyCase[k]);
        plant_float(kTallySteps + kTallyStepBytes * k, kTallyStepSeconds);
    }
    plant_float(kTallySteps + kTallyStepBytes * 14, kTallyEnd);
    plant_float(kResultsFadeSpeed, 5.5f);
    open_data_.push_back("the results screen's tally: the step cases at 0x00072E84 in the order start, count, "
                         "header, count, header, count, header, count, rank, closing texts, nothing; each step "
                         "0.125 s (0x001A3F0C), the fifteenth the end mark; its fade speed 5.5 per second (0x00173C20)");
}

}  // namespace vavodo_game_test
