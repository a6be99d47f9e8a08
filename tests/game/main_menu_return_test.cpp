// Back from play to the main menu: the menu's entry loads the front end
// again and sets up the room's places from the game pool, which the level
// has used since, so nothing of a place may be taken from the block before
// it is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/game_run.h"
#include "guest/app/front_end_room.h"
#include "game/planted_game.h"
#include "game/scripted_pad.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;

// The menu's entry runs the room's element set-up right after the room's.
constexpr uint32_t kRoomElements = 0x000CB920, kRoomView = 0x0049FBE0;

TEST(PlantedGameMainMenuReturn, TheRoomSetUpAfterPlayStartsWithNoModels) {
    PlantedGame game;
    game.plant_named_units();
    game.plant_hero_spawn();
    GameRun run(game);
    ScriptedPad pad(run.folder(), std::string(kNewGameScript) + kLeavePlayScript);
    // The first entry is the start screen's, the second play's.
    StopPoint stop{kRoomElements, 1, [](const vavodo_test::FakeCall& call, Findings& found) {
                       if (call.args[0] != kRoomView) found.fail("the elements of view " + hex(call.args[0]));
                       const uint32_t room = app::FrontEndRoom::kAddress;
                       const uint32_t items = rd32(room + app::FrontEndRoom::kItems);
                       const uint32_t count = rd32(room + app::FrontEndRoom::kCount);
                       if (items == 0 || count == 0) found.fail("no places");
                       for (uint32_t n = 0; n < count && items != 0; n++) {
                           const uint32_t item = app::RoomItem::at(items, n);
                           if (rd32(item + app::RoomItem::kModel) != 0)
                               found.fail("place " + std::to_string(n) + " model " +
                                          hex(rd32(item + app::RoomItem::kModel)));
                       }
                   }};
    stop.nth = 2;
    const RunOutcome out = run.run_to(stop);
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

}  // namespace
