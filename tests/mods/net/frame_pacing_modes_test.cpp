// The frame-rate modes: chosen at start-up from MK_FPS and by the overlay's
// frame-rate choice, with the presenter's cap and the hooks installed.
#include <gtest/gtest.h>

#include "input/gfx_settings.h"
#include "input/input_testing.h"
#include "kernel/file_services.h"
#include "mods/net/missing_files.h"
#include "mods/net/net_startup.h"
#include "mods/net/relaunch.h"
#include "runtime/startup.h"
#include "pacing_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace pacing;

// Checks how a frame-rate choice becomes three settings: the mode, the cap and the presenter's
// rate. At start-up mk_fps_init takes the choice from a switch and installs the hooks; later the
// overlay passes an index, which ends in mk_fps_set. The settings and hooks are process-wide, so
// the cases reset them or preset them with values that cannot pass by accident. One more rule is
// covered: leaving mode 1 must put the game's own half-rate flag back.
class FrameRateModes : public PacingTest {};

TEST_F(FrameRateModes, StartUpModeFromTheSwitch) {
    struct Case {
        const char* fps;  // null: unset
        int mode, cap, presenter;
        const char* line;  // null: none
    };
    // Only 75 to 300 is taken as a cap, and the presenter then runs at that same rate. Thus 144
    // gives mode 2 with 144 for both, while 74 and 301 give mode 2 without a cap and a presenter
    // rate of 1000. Modes 0 and 1 keep the presenter at 60. 65 and 600 count as 60, and text that
    // is not understood leaves mode 0.
    const Case cases[] = {
        {nullptr, 0, 0, 60, nullptr},
        {"30", 0, 0, 60, nullptr},
        {"60", 1, 0, 60, "  [FPS] experimental frame-rate mode: 60 (cap 0)\n"},
        {"65", 1, 0, 60, "  [FPS] experimental frame-rate mode: 60 (cap 0)\n"},
        {"600", 1, 0, 60, "  [FPS] experimental frame-rate mode: 60 (cap 0)\n"},
        {"59", 0, 0, 60, nullptr},
        {"74", 2, 0, 1000, "  [FPS] experimental frame-rate mode: unlocked (cap 0)\n"},
        {"70", 2, 0, 1000, "  [FPS] experimental frame-rate mode: unlocked (cap 0)\n"},
        {"75", 2, 75, 75, "  [FPS] experimental frame-rate mode: unlocked (cap 75)\n"},
        {"144", 2, 144, 144, "  [FPS] experimental frame-rate mode: unlocked (cap 144)\n"},
        {"300", 2, 300, 300, "  [FPS] experimental frame-rate mode: unlocked (cap 300)\n"},
        {"301", 2, 0, 1000, "  [FPS] experimental frame-rate mode: unlocked (cap 0)\n"},
        {"u", 2, 0, 1000, "  [FPS] experimental frame-rate mode: unlocked (cap 0)\n"},
        {"R", 2, 0, 1000, "  [FPS] experimental frame-rate mode: unlocked (cap 0)\n"},
        {"r", 2, 0, 1000, "  [FPS] experimental frame-rate mode: unlocked (cap 0)\n"},
        {"Unlocked", 2, 0, 1000, "  [FPS] experimental frame-rate mode: unlocked (cap 0)\n"},
        {"x", 0, 0, 60, nullptr},
        {"", 0, 0, 60, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fps ? c.fps : "(unset)");
        // Unlocked rows come before rows that expect mode 0, so without this reset a mode left by
        // an earlier row could decide a later one.
        reset_pacing();
        set_switch("MK_FPS", c.fps);
        LogLines log;
        mk_fps_init();
        EXPECT_EQ(mk_fps_mode.load(), c.mode);
        EXPECT_EQ(mk_fps_cap.load(), c.cap);
        EXPECT_EQ(xbox_frame_cap_hz, c.presenter);
        if (c.line)
            EXPECT_EQ(log.text(), c.line);
        else
            EXPECT_EQ(log.text().find("[FPS]"), std::string::npos);
    }
}

TEST_F(FrameRateModes, StartUpInstallsTheThreeHooks) {
    xbox_input_reset_for_tests();
    mk_fps_init();
    EXPECT_EQ(vavodo_hook_get(xbox_guest_delay_hook), &mk_delay_hook);
    EXPECT_EQ(vavodo_hook_get(xbox_pb_callback_hook), &mk_pb_callback_hook);
    // The overlay's choice reaches the handler.
    LogLines log;
    // Goes through the overlay's own setter rather than mk_fps_set, so mode 2 and cap 120 appear
    // only if mk_fps_init installed the handler, the third hook of this test.
    xbox_GfxSetIndex(GFX_FPS, 5);
    EXPECT_EQ(mk_fps_mode.load(), 2);
    EXPECT_EQ(mk_fps_cap.load(), 120);
    log.text();
    xbox_input_reset_for_tests();
}

TEST_F(FrameRateModes, StartUpOfTheBoundGameRunsTheSetUp) {
    // The fixture bound the game, as the program's main does first.
    EXPECT_EQ(vavodo_hook_get(g_fps_init_hook), &mk_net_startup);
    EXPECT_EQ(runtime_default_services().fps_init, &mk_net_startup);
    // Netplay's start-up installs the missing-file callback in every run.
    const xbox_on_missing_file_fn before = vavodo_hook_get(xbox_on_missing_file);
    // Emptied first, so that finding the callback afterwards proves this run of the start-up
    // installed it. The earlier value goes back at the end because the hook is shared by the whole
    // test program.
    vavodo_hook_set(xbox_on_missing_file, xbox_on_missing_file_fn{});
    runtime_default_services().fps_init();
    net_relaunch_disarm_for_tests();  // this test program must not start itself again
    EXPECT_EQ(vavodo_hook_get(xbox_on_missing_file), &net_missing_file);
    EXPECT_EQ(vavodo_hook_get(xbox_guest_delay_hook), &mk_delay_hook) << "and frame pacing's set-up";
    vavodo_hook_set(xbox_on_missing_file, before);
}

TEST_F(FrameRateModes, NoHoldSwitchLeavesTheCallbackHookOut) {
    set_switch("MK_NO_HOLD2", "1");
    mk_fps_init();
    EXPECT_EQ(vavodo_hook_get(xbox_guest_delay_hook), &mk_delay_hook);
    EXPECT_EQ(vavodo_hook_get(xbox_pb_callback_hook), nullptr);
}

TEST_F(FrameRateModes, OverlayChoiceByIndex) {
    struct Case {
        int index, mode, cap, presenter;
        const char* line;
    };
    // Indices 2 to 10 carry a cap that is also the presenter's rate, and 11 has none. An index
    // outside the list, such as 12 or -1, falls back to 30 instead of being ignored.
    const Case cases[] = {
        {0, 0, 0, 60, "  [FPS] frame-rate mode now 30\n"},
        {1, 1, 0, 60, "  [FPS] frame-rate mode now 60\n"},
        {2, 2, 75, 75, "  [FPS] frame-rate mode now up to 75 fps\n"},
        {3, 2, 90, 90, "  [FPS] frame-rate mode now up to 90 fps\n"},
        {4, 2, 100, 100, "  [FPS] frame-rate mode now up to 100 fps\n"},
        {5, 2, 120, 120, "  [FPS] frame-rate mode now up to 120 fps\n"},
        {6, 2, 144, 144, "  [FPS] frame-rate mode now up to 144 fps\n"},
        {7, 2, 165, 165, "  [FPS] frame-rate mode now up to 165 fps\n"},
        {8, 2, 200, 200, "  [FPS] frame-rate mode now up to 200 fps\n"},
        {9, 2, 240, 240, "  [FPS] frame-rate mode now up to 240 fps\n"},
        {10, 2, 300, 300, "  [FPS] frame-rate mode now up to 300 fps\n"},
        {11, 2, 0, 1000, "  [FPS] frame-rate mode now unlocked\n"},
        {12, 0, 0, 60, "  [FPS] frame-rate mode now 30\n"},
        {-1, 0, 0, 60, "  [FPS] frame-rate mode now 30\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // From an unlocked mode with another cap, so every field is written.
        mk_fps_mode = 2;
        // No row expects 33, so a field that mk_fps_set failed to write cannot match by chance.
        mk_fps_cap = 33;
        xbox_frame_cap_hz = 33;
        wr8(kHalfRate, 0x5A);
        LogLines log;
        mk_fps_set(c.index);
        EXPECT_EQ(mk_fps_mode.load(), c.mode);
        EXPECT_EQ(mk_fps_cap.load(), c.cap);
        EXPECT_EQ(xbox_frame_cap_hz, c.presenter);
        EXPECT_EQ(log.text(), c.line);
        EXPECT_EQ(rd8(kHalfRate), 0x5Au) << "only leaving 60 touches the game's flag";
    }
}

TEST_F(FrameRateModes, LeavingSixtyGivesTheTwoBlankWaitBack) {
    // In mode 1 the delay hook holds the flag at 0, and in mode 0 it does not touch it. Without
    // this write on leaving, a player going back to 30 would stay on the one-blank wait. Index 12
    // is here because the fallback to 30 leaves mode 1 as well.
    for (int index : {0, 2, 11, 12}) {
        SCOPED_TRACE(index);
        mk_fps_mode = 1;
        wr8(kHalfRate, 0);
        LogLines log;
        mk_fps_set(index);
        EXPECT_EQ(rd8(kHalfRate), 1u);
    }
    mk_fps_mode = 1;
    wr8(kHalfRate, 0);
    LogLines log;
    mk_fps_set(1);
    EXPECT_EQ(rd8(kHalfRate), 0u) << "staying at 60";
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
