// The planted game's third stage: 120 frames of the start screen, each
// through the application's frame, the frame wait, the frame end and the
// present; the picture of the last one, from the headless window.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "game/game_run.h"
#include "game/planted_game.h"
#include "gpu/nv2a_exec.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "window/game_window.h"
#include "window/window_messages.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_game_test;

constexpr uint32_t kAppFrame = 0x000D1850, kGameApp = 0x004AD050, kStartScreen = 0x004B60C8;
constexpr uint32_t kFrames = 120;

TEST(PlantedGameFirstScreen, ShowsTheStartScreenFor120Frames) {
    const PlantedGame game;
    GameRun run(game);
    // The notice's timer counts down the world's frame seconds: frames of a
    // fixed length, so a loaded machine's long frames cannot end it early.
    mk_setenv("MK_FAKE_FRAME_MS", "20");
    const std::string picture = (run.folder() / "frame_120.png").string();
    const RunOutcome out = run.run_to({kAppFrame, 0,
                                       [&picture](const vavodo_test::FakeCall&, Findings& found) {
                                           if (rd32(kGameApp) != 8 || rd32(kGameApp + 4) != kStartScreen)
                                               found.fail("the screen is " + hex(rd32(kGameApp)));
                                           const uint32_t flips = __atomic_load_n(&g_nv2a_flips, __ATOMIC_RELAXED);
                                           if (flips < kFrames)
                                               found.fail("only " + std::to_string(flips) + " frames were shown");
                                           const uint32_t* pixels = fb_headless_picture();
                                           if (pixels == nullptr) {
                                               found.fail("the window has no picture");
                                               return;
                                           }
                                           std::set<uint32_t> colours(pixels, pixels + 640 * 480);
                                           if (colours.size() < 2)
                                               found.fail("the picture is a single colour, " + hex(pixels[0]));
                                           if (!fb_headless_write_png(picture.c_str())) found.fail("no PNG written");
                                       },
                                       kFrames + 1});
    mk_setenv("MK_FAKE_FRAME_MS", nullptr);
    EXPECT_TRUE(out.clean()) << out.report();
    for (const std::string& gap : out.found.gaps) printf("[GAP] %s\n", gap.c_str());
}

}  // namespace
