// The planted game's fourth stage, on from the main menu's title: a pad
// script presses START, which claims the first port and leaves the title;
// the stick stays at rest, and the controller stays the primary one outside
// the title all the same; then the main list's first item, the difficulty
// choice and a new game.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "game/game_run.h"
#include "game/planted_game.h"
#include "game/scripted_pad.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;

constexpr uint32_t kGameApp = 0x004AD050, kMainMenu = 0x004B08B4;
constexpr uint32_t kPlayEnter = 0x0007CAD0, kMainMenuScreenId = 4, kPlayScreenId = 6;
constexpr uint32_t kNextScreen = 0x04, kStateWord = 0x10, kSelection = 0x18, kDifficultyChoice = 3;
constexpr uint32_t kPrimaryPort = 0x001CB8B4, kControllerLost = 0x004338B4, kRangeComplete = 0x006B2C99;
constexpr uint32_t kRangeExtremes = 0x006B2C88;

float float_at(uint32_t at) {
    const uint32_t w = rd32(at);
    float f;
    memcpy(&f, &w, 4);
    return f;
}

TEST(PlantedGameNewGame, TheScriptedPadTakesTheMainMenuToANewGame) {
    PlantedGame game;
    game.plant_named_units();
    GameRun run(game);
    ScriptedPad pad(run.folder(), kNewGameScript);
    const RunOutcome out = run.run_to({kPlayEnter, 1, [](const vavodo_test::FakeCall& call, Findings& found) {
                                           if (rd32(kGameApp) != kPlayScreenId)
                                               found.fail("the screen id " + hex(rd32(kGameApp)));
                                           if (call.args[0] != kMainMenuScreenId)
                                               found.fail("entered from " + hex(call.args[0]));
                                           // The menu chose play, in its difficulty choice, with the
                                           // middle difficulty it opens on.
                                           if (rd32(kMainMenu + kNextScreen) != kPlayScreenId ||
                                               rd32(kMainMenu + kStateWord) != kDifficultyChoice ||
                                               rd32(kMainMenu + kSelection) != 1)
                                               found.fail("the menu's next screen " + hex(rd32(kMainMenu + kNextScreen)) +
                                                          ", state " + hex(rd32(kMainMenu + kStateWord)) +
                                                          ", selection " + hex(rd32(kMainMenu + kSelection)));
                                           // The controller stayed the primary one, never lost,
                                           // though its stick never left the middle: its range is
                                           // still open.
                                           if (rd32(kPrimaryPort) != 0 || rd8(kControllerLost) != 0 ||
                                               rd8(kRangeComplete) != 0)
                                               found.fail("the port " + hex(rd32(kPrimaryPort)) + ", lost " +
                                                          hex(rd8(kControllerLost)) + ", range " +
                                                          hex(rd8(kRangeComplete)));
                                           for (uint32_t k = 0; k < 4; k++)
                                               if (float_at(kRangeExtremes + 4 * k) != 0.0f)
                                                   found.fail("the stick's extreme " + std::to_string(k) + " " +
                                                              std::to_string(float_at(kRangeExtremes + 4 * k)));
                                       }});
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
    for (const std::string& open : game.open_data()) printf("[GAP] planted without a description: %s\n", open.c_str());
}

constexpr uint32_t kHeightGrid = 0x00043C00;
constexpr uint32_t kLoadingCount = 0x004A90F4, kLoadingReady = 0x004A9128;
constexpr uint32_t kLevelFileName = 0x004AB1B0, kSoundSetName = 0x004AB170, kWorldPackageName = 0x004ACC00;

// On into the play screen's level start: the level's loading screen with its
// package's picture, the level's file name, the hero's world package and the
// level's sound set, up to the world's first query.
TEST(PlantedGameNewGame, TheLevelStartLoadsTheLevelsPackagesUpToTheWorld) {
    PlantedGame game;
    game.plant_named_units();
    GameRun run(game);
    ScriptedPad pad(run.folder(), kNewGameScript);
    const RunOutcome out = run.run_to({kHeightGrid, 0, [](const vavodo_test::FakeCall&, Findings& found) {
                                           if (rd32(kGameApp) != kPlayScreenId)
                                               found.fail("the screen id " + hex(rd32(kGameApp)));
                                           if (rd8(kLoadingReady) != 1 || rd32(kLoadingCount) != 1)
                                               found.fail("the loading screen: ready " + hex(rd8(kLoadingReady)) +
                                                          ", pictures " + hex(rd32(kLoadingCount)));
                                           // Level 0 as the planted name and code give it; hero byte 1 is
                                           // hero 2, whose package is the name with "b".
                                           const std::pair<uint32_t, const char*> names[] = {
                                               {kLevelFileName, "lv_c00"}, {kWorldPackageName, "lv_c00b"},
                                               {kSoundSetName, "c00"}};
                                           for (const auto& [at, want] : names)
                                               if (text_at(at) != want)
                                                   found.fail(hex(at) + " holds \"" + text_at(at) + "\", not \"" +
                                                              want + "\"");
                                       }});
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

constexpr uint32_t kPlayUpdate = 0x0007C340, kWorldPointer = 0x003C35A0;
constexpr uint32_t kWorldMagic = 0x42574258;  // "XBWB"
constexpr uint32_t kWorldVersion = 0x04, kWorldSize = 0x08, kWorldGrid = 0x54, kGridNx = 0x00, kGridHeights = 0x1C;

// The world pointer names the planted block, relocated in place: its height
// grid and the grid's heights are pointers inside it.
void check_world_loaded(Findings& found) {
    const uint32_t world = rd32(kWorldPointer);
    if (world == 0 || rd32(world) != kWorldMagic || rd32(world + kWorldVersion) != 12) {
        found.fail("the world pointer " + hex(world) + (world ? " names " + hex(rd32(world)) : std::string()));
        return;
    }
    const uint32_t end = world + rd32(world + kWorldSize), grid = rd32(world + kWorldGrid);
    if (grid <= world || grid >= end || rd32(grid + kGridNx) != 16)
        found.fail("the height grid " + hex(grid) + " in the block " + hex(world) + " to " + hex(end));
    else if (rd32(grid + kGridHeights) <= grid || rd32(grid + kGridHeights) >= end)
        found.fail("the grid's heights " + hex(rd32(grid + kGridHeights)));
}

// The level start loads the planted world and the play screen's enter
// completes: the play screen's first update, on the loaded world.
TEST(PlantedGameNewGame, ThePlayScreenEntersOnThePlantedWorld) {
    PlantedGame game;
    game.plant_named_units();
    GameRun run(game);
    ScriptedPad pad(run.folder(), kNewGameScript);
    const RunOutcome out = run.run_to({kPlayUpdate, 0, [](const vavodo_test::FakeCall&, Findings& found) {
                                           if (rd32(kGameApp) != kPlayScreenId)
                                               found.fail("the screen id " + hex(rd32(kGameApp)));
                                           check_world_loaded(found);
                                       }});
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
    printf("[GAP] the level package holds no script image and no spawn: no hero is placed\n");
}

constexpr uint32_t kResetForPlay = 0x00082D70, kCharacterTable = 0x001741C0, kPlayerRole = 0x114;

// With the hero's spawn planted, the level start places the hero from its
// record: a character of the character class whose role is the player's,
// which the placement loop then resets for play.
TEST(PlantedGameNewGame, TheLevelStartPlacesTheHeroFromItsRecord) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    GameRun run(game);
    ScriptedPad pad(run.folder(), kNewGameScript);
    const RunOutcome out = run.run_to({kResetForPlay, 0, [](const vavodo_test::FakeCall& call, Findings& found) {
                                           check_world_loaded(found);
                                           if (rd32(call.ecx) != kCharacterTable || rd32(call.ecx + kPlayerRole) != 1)
                                               found.fail("the placed object " + hex(call.ecx) + ": table " +
                                                          hex(rd32(call.ecx)) + ", role " +
                                                          hex(rd32(call.ecx + kPlayerRole)));
                                       }});
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

constexpr uint32_t kPlayerCharacter = 0x0043B15C, kBody = 0x3D0, kNodeModel = 0x04, kNodeOwner = 0x00;
constexpr uint32_t kModelSet = 0x58, kModelMesh = 0x5EC, kModelNode = 0x550;
constexpr uint32_t kAnizTag = 0x7A696E61, kXbgTag = 0x47425820;  // "aniz", " XBG"

// The player is the hero, reset for play: a body whose model reads the
// package's skeleton and mesh.
void check_hero_model(Findings& found) {
    const uint32_t hero = rd32(kPlayerCharacter);
    if (hero == 0 || rd32(hero) != kCharacterTable) {
        found.fail("the player " + hex(hero) + (hero ? " of table " + hex(rd32(hero)) : std::string()));
        return;
    }
    const uint32_t body = rd32(hero + kBody), model = body ? rd32(body + kNodeModel) : 0;
    if (body == 0 || rd32(body + kNodeOwner) != hero || model == 0 || rd32(model + kModelNode) != body) {
        found.fail("the hero's body " + hex(body) + ", model " + hex(model));
        return;
    }
    if (rd32(rd32(model + kModelSet)) != kAnizTag || rd32(rd32(model + kModelMesh)) != kXbgTag)
        found.fail("the model's set " + hex(rd32(model + kModelSet)) + " and mesh " + hex(rd32(model + kModelMesh)));
}

constexpr uint32_t kPlayCamera = 0x00420750, kCameraType = 0x000, kBehaviourCount = 0xA5C;
constexpr uint32_t kFollowBehaviours = 9;

// The player's set-up made the play camera follow the player: type 0 and
// its nine behaviours.
void check_play_camera(Findings& found) {
    if (rd32(kPlayCamera + kCameraType) != 0 || rd32(kPlayCamera + kBehaviourCount) != kFollowBehaviours)
        found.fail("the play camera's type " + hex(rd32(kPlayCamera + kCameraType)) + " with " +
                   hex(rd32(kPlayCamera + kBehaviourCount)) + " behaviours");
}

// The package's model and skeleton become resources of the factory's
// slots 5 and 6, so the hero's reset for play builds its body's model and
// the play screen updates with the hero as the player.
TEST(PlantedGameNewGame, TheHeroIsResetForPlayWithItsModel) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    GameRun run(game);
    ScriptedPad pad(run.folder(), kNewGameScript);
    const RunOutcome out = run.run_to({kPlayUpdate, 0, [](const vavodo_test::FakeCall&, Findings& found) {
                                           check_world_loaded(found);
                                           check_hero_model(found);
                                           check_play_camera(found);
                                       }});
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

constexpr uint32_t kHeroUpdate = 0x000843F0, kAnimMachineTable = 0x00171500, kScriptState = 0x0043B438;
constexpr uint32_t kObjectName = 0x18, kObjectKinds = 0x124, kAnimMachineKind = 0x00800000;
constexpr uint32_t kStateCount = 0x170, kStateRecords = 0x17C, kStateAnimation = 0x04, kStateLoop = 0x08;
constexpr uint32_t kAnimMachines = 0x004105D0;
constexpr uint32_t kMoveMachine = 0x3F8, kMoveState = 0x41C;
constexpr uint32_t kHeroPosition = 0xF0, kUpVectorSet = 0x004AD020;

// The one animation machine the level start made from its record, built
// by its script: one state, the standing animation (the skeleton's
// animation 0), looping. Answers the machine, 0 when it is not so.
uint32_t check_standing_machine(Findings& found) {
    if (rd32(kScriptState) == 0) found.fail("no script state");
    if (rd32(kAnimMachines) != 1) {
        found.fail("the animation machines listed " + hex(rd32(kAnimMachines)));
        return 0;
    }
    const uint32_t machine = rd32(kAnimMachines + 4);
    if (rd32(machine) != kAnimMachineTable || (rd32(machine + kObjectKinds) & kAnimMachineKind) == 0 ||
        text_at(rd32(machine + kObjectName)) != "HERO_ANIM") {
        found.fail("the machine " + hex(machine) + " of table " + hex(rd32(machine)) + ", kinds " +
                   hex(rd32(machine + kObjectKinds)));
        return 0;
    }
    const uint32_t state = rd32(machine + kStateRecords);
    if (rd32(machine + kStateCount) != 1 || state == 0 || rd32(state + kStateAnimation) != 0 ||
        rd8(state + kStateLoop) != 1) {
        found.fail("the machine's states " + hex(rd32(machine + kStateCount)) + ", the first " + hex(state));
        return 0;
    }
    return machine;
}

// The level start builds the animation machine from its record (the
// state-machine actor's factory) and starts it: its reset sends the start
// event to the machine table of the level's script, whose handler adds the
// standing state and asks for the machine to be given to the hero.
TEST(PlantedGameNewGame, TheLevelStartBuildsTheAnimationMachineFromItsRecord) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    GameRun run(game);
    ScriptedPad pad(run.folder(), kNewGameScript);
    const RunOutcome out = run.run_to({kHeroUpdate, 0, [](const vavodo_test::FakeCall& call, Findings& found) {
                                           check_hero_model(found);
                                           if (call.ecx != rd32(kPlayerCharacter))
                                               found.fail("the update of " + hex(call.ecx));
                                           check_standing_machine(found);
                                       }});
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

constexpr uint32_t kScriptErrorReports = 0x0043B494;

// A command called with one argument too few on an image that holds none
// of the error report's texts: its count check reports the call at each
// start of the machine (the report counted, its message and traceback
// without the texts) and the command does nothing, so the machine's start
// handler goes on and builds the standing machine as before.
TEST(PlantedGameNewGame, ACommandCalledWrongIsReportedWithoutTheImagesTexts) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    game.plant_short_command_call();
    GameRun run(game);
    ScriptedPad pad(run.folder(), kNewGameScript);
    const RunOutcome out = run.run_to({kHeroUpdate, 0, [](const vavodo_test::FakeCall&, Findings& found) {
                                           if (rd8(kScriptErrorReports) == 0)
                                               found.fail("script error reports " + hex(rd8(kScriptErrorReports)));
                                           check_standing_machine(found);
                                       }});
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

constexpr uint32_t kCameraView = 0x0043B164, kViewTarget = 0x40, kViewEye = 0x50;

// The camera view follows the hero with the type's parameters: its eye at
// the orbit distance from him across the ground and at the eye height, its
// target settled on his look-ahead point at his height. The player's camera
// set-up puts the target 5 above him (0x00170448), from where the follow
// camera eases it down: both heights settle within the easing's rounding.
void check_camera_follows(uint32_t hero, Findings& found) {
    const uint32_t view = rd32(kCameraView);
    const float x = float_at(hero + kHeroPosition), y = float_at(hero + kHeroPosition + 4);
    const float z = float_at(hero + kHeroPosition + 8);
    const auto across = [&](uint32_t at) { return std::hypot(float_at(at) - x, float_at(at + 4) - y); };
    const double eye = across(view + kViewEye), target = across(view + kViewTarget);
    constexpr double kSettled = 1e-5;
    if (std::fabs(eye - PlantedGame::kCameraOrbit) > 1e-5 ||
        std::fabs(float_at(view + kViewEye + 8) - (z + PlantedGame::kCameraEyeHeight)) > kSettled)
        found.fail("the camera's eye " + std::to_string(eye) + " from the hero, at " +
                   std::to_string(float_at(view + kViewEye + 8)));
    if (std::fabs(target - PlantedGame::kCameraLookAhead) > 1e-4 ||
        std::fabs(float_at(view + kViewTarget + 8) - z) > kSettled)
        found.fail("the camera's target " + std::to_string(target) + " from the hero, at " +
                   std::to_string(float_at(view + kViewTarget + 8)));
}

// Play frames with the hero standing: the hero's update runs every frame,
// its move controller drives the script's machine and stays in its first
// state, and the play camera follows him.
TEST(PlantedGameNewGame, PlayFramesRunWithTheHeroStanding) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    GameRun run(game);
    ScriptedPad pad(run.folder(), kNewGameScript);
    StopPoint stop{kHeroUpdate, 0, [](const vavodo_test::FakeCall& call, Findings& found) {
                       check_hero_model(found);
                       check_play_camera(found);
                       const uint32_t hero = rd32(kPlayerCharacter), machine = check_standing_machine(found);
                       if (call.ecx != hero) found.fail("the update of " + hex(call.ecx));
                       // Standing where the record placed him: the falling step's sweep and ground
                       // probe leave his position a number (a model box read as unset gave him an
                       // infinite radius, and the step a position that was not a number).
                       const float spawn[3] = {PlantedGame::kHeroSpawnX, PlantedGame::kHeroSpawnY, 0.0f};
                       for (uint32_t k = 0; k < 3; k++)
                           if (hero != 0 && float_at(hero + kHeroPosition + 4 * k) != spawn[k])
                               found.fail("the hero's position word " + std::to_string(k) + " " +
                                          std::to_string(float_at(hero + kHeroPosition + 4 * k)));
                       if (hero != 0) check_camera_follows(hero, found);
                       // No swept sphere has met an upright cylinder yet (the level holds the hero
                       // alone and he stands), so the up vector's set bit, which netplay reads as
                       // "level loaded", is still clear in play.
                       if (rd32(kUpVectorSet) != 0) found.fail("the up vector's bits " + hex(rd32(kUpVectorSet)));
                       if (machine != 0 && (rd32(hero + kMoveMachine) != machine || rd32(hero + kMoveState) != 0))
                           found.fail("the hero's machine " + hex(rd32(hero + kMoveMachine)) + " in state " +
                                      hex(rd32(hero + kMoveState)));
                   }};
    stop.nth = 300;
    const RunOutcome out = run.run_to(stop);
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

}  // namespace

namespace VAVODO_TEST_FILE {

constexpr uint32_t kPauseInput = 0x0007B950, kPlayScreenObject = 0x004AD054;
constexpr uint32_t kPauseList = 0x4830, kPaused = 0x4DDC, kPauseShown = 0x4DDD;
constexpr uint32_t kListTexts = 0x000, kListSelected = 0x0F0, kListCount = 0x0F8, kListTitle = 0x1C8;
constexpr uint32_t kPauseTitle = 24;

// A guest UTF-16 text of at most 64 units, narrowed.
std::string wide_text_at(uint32_t at) {
    std::string s;
    for (uint32_t i = 0; i < 64 && rd16(at + 2 * i) != 0; i++) s += static_cast<char>(rd16(at + 2 * i));
    return s;
}

// START a second into play (after the loading's finish) pauses play: the play
// screen's update runs the pause menu's input instead of the world, with
// the pause list shown: its title and, on level 0, its two items (texts 18
// and 151; text 150 only on a later level), the first selected.
TEST(PlantedGameNewGame, StartPausesPlayWithThePauseList) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    GameRun run(game);
    ScriptedPad pad(run.folder(), std::string(kNewGameScript) + "lv_c00b+6040 START\n");
    const RunOutcome out = run.run_to({kPauseInput, 0, [](const vavodo_test::FakeCall& call, Findings& found) {
                                           const uint32_t screen = rd32(kPlayScreenObject);
                                           if (rd32(kGameApp) != kPlayScreenId || call.ecx != screen)
                                               found.fail("the pause input of " + hex(call.ecx) + " on screen " +
                                                          hex(rd32(kGameApp)));
                                           if (rd8(screen + kPaused) != 1 || rd8(screen + kPauseShown) != 1)
                                               found.fail("paused " + hex(rd8(screen + kPaused)) + ", list shown " +
                                                          hex(rd8(screen + kPauseShown)));
                                           const uint32_t list = screen + kPauseList;
                                           if (rd32(list + kListTitle) != kPauseTitle || rd32(list + kListCount) != 2 ||
                                               rd32(list + kListSelected) != 0)
                                               found.fail("the pause list's title " + hex(rd32(list + kListTitle)) +
                                                          ", items " + hex(rd32(list + kListCount)) + ", selected " +
                                                          hex(rd32(list + kListSelected)));
                                           const char* const items[2] = {"T18 en", "T151 en"};
                                           for (uint32_t k = 0; k < 2; k++)
                                               if (wide_text_at(rd32(list + kListTexts + 4 * k)) != items[k])
                                                   found.fail("pause item " + std::to_string(k) + " \"" +
                                                              wide_text_at(rd32(list + kListTexts + 4 * k)) + "\"");
                                       }});
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

}  // namespace

namespace VAVODO_TEST_FILE {

constexpr uint32_t kMainMenuEnter = 0x00079260;

// From the pause the pad takes the list's second item, which asks before
// leaving the level (the confirm list, "no" preselected); up to "yes" and
// A fade play out, and on level 0 with hero 1's byte 1 clear the level rule
// leaves for the main menu, entered from play.
TEST(PlantedGameNewGame, ThePauseListQuitsToTheMainMenu) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    GameRun run(game);
    ScriptedPad pad(run.folder(), std::string(kNewGameScript) + kLeavePlayScript);
    // The main menu's first entry is the start screen's; the second is play's.
    StopPoint stop{kMainMenuEnter, 1, [](const vavodo_test::FakeCall& call, Findings& found) {
                                           if (call.args[0] != kPlayScreenId)
                                               found.fail("the main menu entered from " + hex(call.args[0]));
                                           if (rd32(kGameApp) != kMainMenuScreenId)
                                               found.fail("the screen id " + hex(rd32(kGameApp)));
                                           if (rd8(rd32(kPlayScreenObject) + kPaused) != 0)
                                               found.fail("play left paused");
                                       }};
    stop.nth = 2;
    const RunOutcome out = run.run_to(stop);
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

}  // namespace
