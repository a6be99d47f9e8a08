// The planted game's fifth stage, walking: a scripted stick moves the hero
// on the planted ground through the game's own road (the movement step of
// the hero's frame handlers posts the run input, the machine's rule enters
// the walk state, whose animation's root motion moves him), and letting go
// stops him.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "game/game_run.h"
#include "game/planted_game.h"
#include "game/scripted_pad.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;

constexpr uint32_t kHeroUpdate = 0x000843F0, kPlayerCharacter = 0x0043B15C, kPlayerBrain = 0x0043B160;
constexpr uint32_t kPlayerFrameTime = 0x001B0C54;
constexpr uint32_t kHeroPosition = 0xF0, kMoveState = 0x41C, kTimeInState = 0x420, kBrainMoveTarget = 0x10;
constexpr uint32_t kStanding = 0;
constexpr uint32_t kCameraView = 0x0043B164, kViewTarget = 0x40, kViewEye = 0x50;
// The frame time in the animation's units: the seconds of a 20 ms frame
// times the planted thousand, truncated.
constexpr uint32_t kTicksPerFrame = 20;
// The hero's update at which to look: well after the stick was let go.
constexpr uint32_t kLookAtUpdate = 250;

// The root's travel in one frame of the walk: the translation sampler's
// linear interpolation of the planted key, dequantised.
double walk_step() {
    return static_cast<double>(PlantedGame::kWalkKey) * PlantedGame::kWalkDequantiser * kTicksPerFrame /
           PlantedGame::kWalkTicks;
}

// The stick held up for 120 frames: the movement step turned it into a
// heading (0: the angle routine's factor is left 0, so every push gives 0,
// the hero's own heading) and put the brain's move target ahead on it; the
// walk state's root motion moved the hero 120 frames' travel along it, on
// the ground, with the play camera's target; once the stick was let go the
// machine went back to standing and he stayed where he stopped.
TEST(PlantedGameWalk, TheStickWalksTheHeroAheadWithTheCameraAndLettingGoStopsHim) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_walking_hero();
    GameRun run(game);
    ScriptedPad pad(run.folder(), std::string(kNewGameScript) + kWalkScript);
    StopPoint stop{kHeroUpdate, 0, [](const vavodo_test::FakeCall& call, Findings& found) {
                       const uint32_t hero = rd32(kPlayerCharacter), brain = rd32(kPlayerBrain);
                       if (hero == 0 || call.ecx != hero || brain == 0) {
                           found.fail("the update of " + hex(call.ecx) + " with the player " + hex(hero));
                           return;
                       }
                       const float x = rdf(hero + kHeroPosition), y = rdf(hero + kHeroPosition + 4);
                       const float z = rdf(hero + kHeroPosition + 8);
                       const double travel = kWalkFrames * walk_step();
                       if (x != PlantedGame::kHeroSpawnX || std::fabs(y - (PlantedGame::kHeroSpawnY + travel)) > 1e-5 ||
                           z != 0.0f)
                           found.fail("the hero at (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                                      std::to_string(z) + "), not " + std::to_string(travel) + " ahead of the spawn");
                       // The move target stays on the line he walked, ahead of him.
                       if (rdf(brain + kBrainMoveTarget) != x || !(rdf(brain + kBrainMoveTarget + 4) > y))
                           found.fail("the brain's move target (" + std::to_string(rdf(brain + kBrainMoveTarget)) +
                                      ", " + std::to_string(rdf(brain + kBrainMoveTarget + 4)) + ")");
                       // The play camera's target came along: on his look-ahead point, at his height
                       // (he walked towards the eye, which keeps its place and its height).
                       const uint32_t view = rd32(kCameraView);
                       const auto across = [&](uint32_t at) { return std::hypot(rdf(at) - x, rdf(at + 4) - y); };
                       if (std::fabs(across(view + kViewTarget) - PlantedGame::kCameraLookAhead) > 1e-3 ||
                           rdf(view + kViewTarget + 8) != z ||
                           rdf(view + kViewEye + 8) != z + PlantedGame::kCameraEyeHeight)
                           found.fail("the camera's target " + std::to_string(across(view + kViewTarget)) +
                                      " from the hero at " + std::to_string(rdf(view + kViewTarget + 8)) +
                                      ", its eye at " + std::to_string(rdf(view + kViewEye + 8)));
                       // Standing again for longer than the walk's last frames.
                       const float standing = rdf(hero + kTimeInState) / rdf(kPlayerFrameTime);
                       if (rd32(hero + kMoveState) != kStanding || !(standing > 10.0f))
                           found.fail("the hero's state " + hex(rd32(hero + kMoveState)) + " for " +
                                      std::to_string(standing) + " frames");
                   }};
    stop.nth = kLookAtUpdate;
    const RunOutcome out = run.run_to(stop);
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

}  // namespace
