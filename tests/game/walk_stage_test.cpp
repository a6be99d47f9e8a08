// The planted game's fifth stage, walking: a scripted stick moves the hero
// on the planted ground through the game's own road (the movement step of
// the hero's frame handlers posts the run input, the machine's rule enters
// the walk state, whose animation's root motion moves him), and letting go
// stops him.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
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

// A stick push turns the hero to its direction relative to the play
// camera: the movement step's stick angle (up the whole turn, left a
// quarter, up and left an eighth, right three quarters, counter-clockwise)
// plus the view's heading is where it puts the brain's move target and
// what the turn message turns him to; the walk state's root motion moves
// him a step a frame along his heading, on the ground; the follow camera
// keeps its eye in its distance band behind its target, which sits on his
// look-ahead point; once the stick is let go the machine goes back to
// standing and he stays where he stopped.
constexpr uint32_t kHeroHeading = 0xE8, kPreviousPosition = 0x140, kStickAngle = 0x0043B18C, kViewHeading = 0x60;
constexpr uint32_t kWalkingState = 1;
// A hero update well into the walk, his turn done; the frames a half turn
// takes at the planted turn rates, in which he walks off his line.
constexpr uint32_t kMidWalkUpdate = 140, kTurnFrames = 5;
constexpr uint32_t kTurnMessage = 0x164, kWantedHeading = 0x2C;
constexpr double kPi = 3.14159265358979323846;

// An angle brought into (-pi, pi].
double wrapped(double a) {
    while (a > kPi) a -= 2 * kPi;
    while (a <= -kPi) a += 2 * kPi;
    return a;
}

struct StickCase {
    const char* name;
    const char* script;
    double angle;  // the stick angle the movement step reads
};
constexpr StickCase kStickCases[] = {
    {"up", kWalkScript, 2 * kPi},
    {"left", kWalkLeftScript, kPi / 2},
    {"up and left", kWalkUpLeftScript, kPi / 4},
    {"right", kWalkRightScript, 3 * kPi / 2},
};

// Enough digits to tell a float's last bit.
std::string text(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", v);
    return buffer;
}

RunOutcome walk_to(const StickCase& c, uint32_t update, std::function<void(Findings&)> inspect) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_walking_hero();
    game.plant_turning();
    GameRun run(game);
    ScriptedPad pad(run.folder(), std::string(kNewGameScript) + c.script);
    StopPoint stop{kHeroUpdate, 0, [inspect](const vavodo_test::FakeCall& call, Findings& found) {
                       const uint32_t hero = rd32(kPlayerCharacter), brain = rd32(kPlayerBrain);
                       if (hero == 0 || call.ecx != hero || brain == 0)
                           found.fail("the update of " + hex(call.ecx) + " with the player " + hex(hero));
                       else
                           inspect(found);
                   }};
    stop.nth = update;
    return run.run_to(stop);
}

TEST(PlantedGameWalk, TheStickTurnsTheHeroRelativeToTheCameraAndWalksHimAlongIt) {
    for (const StickCase& c : kStickCases) {
        SCOPED_TRACE(c.name);
        const double angle = c.angle;
        // Mid-walk: the stick read, his heading the stick's direction from
        // the view's, the move target ahead on it, his last frame's step
        // the walk's along his heading.
        RunOutcome out = walk_to(c, kMidWalkUpdate, [angle](Findings& found) {
            const uint32_t hero = rd32(kPlayerCharacter), brain = rd32(kPlayerBrain), view = rd32(kCameraView);
            const double wanted = rdf(view + kViewHeading) + angle;
            const double h = rdf(hero + kHeroHeading);
            if (std::fabs(rdf(kStickAngle) - angle) > 1e-6 || rd32(hero + kMoveState) != kWalkingState)
                found.fail("the stick's angle " + text(rdf(kStickAngle)) + " in the state " +
                           hex(rd32(hero + kMoveState)));
            if (std::fabs(wrapped(h - wanted)) > 0.02)
                found.fail("his heading " + text(h) + ", not the view's plus the stick's " + text(wanted));
            const uint32_t p = hero + kHeroPosition, q = hero + kPreviousPosition;
            const double mx = rdf(brain + kBrainMoveTarget) - rdf(p), my = rdf(brain + kBrainMoveTarget + 4) - rdf(p + 4);
            if (std::fabs(wrapped(std::atan2(-mx, my) - wanted)) > 0.02)
                found.fail("the move target (" + text(mx) + ", " + text(my) + ") from him");
            const double dx = rdf(p) - rdf(q), dy = rdf(p + 4) - rdf(q + 4);
            if (std::fabs(std::hypot(dx, dy) - walk_step()) > 1e-6 || std::fabs(wrapped(std::atan2(-dx, dy) - h)) > 0.02 ||
                rdf(p + 8) != 0.0f)
                found.fail("his last step (" + text(dx) + ", " + text(dy) + ") at " + text(rdf(p + 8)) + ", not " +
                           text(walk_step()) + " along " + text(h));
        });
        EXPECT_TRUE(out.clean()) << out.report();
        // Long after the stick was let go: standing where he stopped, no
        // further than the walk's travel from the spawn and short of it by
        // no more than the steps of his turn, facing the heading the turn
        // was given; the camera's target on his look-ahead point (the
        // player's camera set-up puts it 5 above him, 0x00170448, from where
        // the follow camera eases it down to his height), its eye in the
        // band behind it at his height plus the eye's.
        out = walk_to(c, kLookAtUpdate, [](Findings& found) {
            const uint32_t hero = rd32(kPlayerCharacter), view = rd32(kCameraView);
            const uint32_t p = hero + kHeroPosition;
            const double x = rdf(p), y = rdf(p + 4), z = rdf(p + 8);
            const double travel = kWalkFrames * walk_step();
            const double went = std::hypot(x - PlantedGame::kHeroSpawnX, y - PlantedGame::kHeroSpawnY);
            if (!(went <= travel + 1e-5 && went >= travel - 2 * kTurnFrames * walk_step()) || z != 0.0 ||
                rd32(p) != rd32(hero + kPreviousPosition) || rd32(p + 4) != rd32(hero + kPreviousPosition + 4))
                found.fail("the hero at (" + text(x) + ", " + text(y) + ", " + text(z) + "), " + text(went) +
                           " from the spawn, not up to " + text(travel));
            const uint32_t turn = rd32(hero + kTurnMessage);
            if (turn == 0 || rd32(hero + kHeroHeading) != rd32(turn + kWantedHeading))
                found.fail("his heading " + text(rdf(hero + kHeroHeading)) + ", not the turn's " +
                           text(turn == 0 ? 0.0 : rdf(turn + kWantedHeading)));
            const auto across = [&](uint32_t at) { return std::hypot(rdf(at) - x, rdf(at + 4) - y); };
            const uint32_t t = view + kViewTarget, e = view + kViewEye;
            const double band = std::hypot(rdf(e) - rdf(t), rdf(e + 4) - rdf(t + 4));
            if (std::fabs(across(t) - PlantedGame::kCameraLookAhead) > 1e-3 || std::fabs(rdf(t + 8) - z) > 1e-6 ||
                rdf(e + 8) != z + PlantedGame::kCameraEyeHeight)
                found.fail("the camera's target " + text(across(t)) + " from the hero at " + text(rdf(t + 8)) +
                           ", its eye at " + text(rdf(e + 8)));
            if (!(band >= PlantedGame::kCameraOrbit - 1e-3 && band <= PlantedGame::kCameraFarthest + 0.05))
                found.fail("the camera's eye " + text(band) + " from its target");
            const float standing = rdf(hero + kTimeInState) / rdf(kPlayerFrameTime);
            if (rd32(hero + kMoveState) != kStanding || !(standing > 10.0f))
                found.fail("the hero's state " + hex(rd32(hero + kMoveState)) + " for " + std::to_string(standing) +
                           " frames");
        });
        EXPECT_TRUE(out.clean()) << out.report();
    }
}

}  // namespace

