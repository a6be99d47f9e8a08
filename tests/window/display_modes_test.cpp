// Display-mode choice and hand-over between the requesting thread and the
// presenter, on a fake display with the clock held by the test.
#include "window/display_modes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/gfx_internal.h"
#include "input/input_host.h"
#include "input/input_testing.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {

// These tests run the mode choice against a fake display whose whole state sits in the globals
// below. The fake functions read g_modes, g_registry and g_set_ok, and append each request to
// g_calls, which the tests compare with the requests they expect. Time moves only when a test adds
// to g_now, so limits such as 500 and 501 ms can be hit exactly.
uint64_t g_now;
uint64_t fake_tick() {
    return g_now;
}

std::vector<plat_screen_mode> g_modes;
bool g_registry_ok;
plat_screen_mode g_registry;
bool g_set_ok;
std::vector<std::string> g_calls;  // "set WxH@R" or "desktop"
int g_covers;
std::string g_log;

// An index past the end returns false and leaves *out alone, which is how a caller counting up
// from 0 finds the end of the list.
bool fake_get(uint32_t index, plat_screen_mode* out) {
    if (index >= g_modes.size()) return false;
    *out = g_modes[index];
    return true;
}
bool fake_registry(plat_screen_mode* out) {
    if (g_registry_ok) *out = g_registry;
    return g_registry_ok;
}
bool fake_set(const plat_screen_mode* mode) {
    // A null mode means going back to the desktop's own mode. It succeeds whatever g_set_ok says,
    // so refusing a mode does not also refuse the way back.
    if (!mode) {
        g_calls.push_back("desktop");
        return true;
    }
    char text[64];
    snprintf(text, sizeof text, "set %ux%u@%u", mode->width, mode->height, mode->refresh_hz);
    // The request is recorded before the answer is given, so a refused mode still appears in
    // g_calls.
    g_calls.push_back(text);
    return g_set_ok;
}
void fake_cover() {
    g_covers++;
}

// The resolutions the settings offer come from the desktop's mode list.
bool offered(uint32_t index, plat_display_mode* out) {
    // 2560x1440 is offered here but is missing from g_modes, so a test can choose a resolution the
    // display does not have.
    static const plat_display_mode kOffered[] = {{1920, 1080, 32}, {2560, 1440, 32}, {1280, 720, 32}};
    if (index >= 3) return false;
    *out = kOffered[index];
    return true;
}

// Chooses the full-screen resolution row's choice with this stored value.
void choose(const char* value) {
    // The list has to be in place before the rows are rebuilt, or gfx_match would search choices
    // made from another list.
    g_input_host.display_mode = offered;
    xbox_gfx_reset_for_tests();  // the rows are built once; build them from this list
    gfx_init();
    int c = gfx_match(GFX_FS_RESOLUTION, value);
    // A fatal assertion leaves this helper but not the calling test, which then goes on with the
    // resolution row unchanged.
    ASSERT_GE(c, 0) << value;
    s_cur[GFX_FS_RESOLUTION].store(c);
}

class DisplayModes : public ::testing::Test {
protected:
    void SetUp() override {
        mk_clock_override_for_tests(fake_tick);
        g_now = 100000;
        fb_modes_reset_for_tests();
        g_fb_display = {fake_get, fake_registry, fake_set, fake_cover, nullptr};
        // For 1920x1080 neither the first match (60 Hz) nor the last (75 Hz) is the right answer,
        // and the fastest entry, 144 Hz, has the wrong depth of 16 bits. That leaves 120 Hz, which
        // is listed twice to make a tie.
        g_modes = {{1920, 1080, 32, 60},  {1920, 1080, 16, 144}, {1920, 1080, 32, 120},
                   {1920, 1080, 32, 120}, {1280, 720, 32, 60},   {1920, 1080, 32, 75}};
        g_registry_ok = true;
        g_registry = {1280, 720, 32, 60};
        g_set_ok = true;
        g_calls.clear();
        g_covers = 0;
        mk_dbg_tee = tmpfile();
        saved_resolution_ = s_cur[GFX_FS_RESOLUTION].load();
        saved_offered_ = g_input_host.display_mode;
    }
    void TearDown() override {
        // The settings are the process's: later suites (the window's own
        // full-screen switch) expect the resolution they started with.
        s_cur[GFX_FS_RESOLUTION].store(saved_resolution_);
        // The former list goes back before the reset, so rows built later do not come from
        // offered.
        g_input_host.display_mode = saved_offered_;
        xbox_gfx_reset_for_tests();
        fclose(mk_dbg_tee);
        mk_dbg_tee = nullptr;
        fb_modes_reset_for_tests();
        mk_clock_override_for_tests(nullptr);
    }
    std::string log() { return vavodo_test::read_from_start(mk_dbg_tee); }

private:
    int saved_resolution_ = 0;
    bool (*saved_offered_)(uint32_t, plat_display_mode*) = nullptr;
};

TEST_F(DisplayModes, HighestRefreshAt32BitsWinsAndTiesKeepTheFirst) {
    choose("1920x1080");
    fb_mode_do(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"set 1920x1080@120"}));
    EXPECT_EQ(fb_mode_is_ours(), 1);
    EXPECT_NE(log().find("  [FBWIN] display set to 1920x1080 at 120 Hz\n"), std::string::npos);
}

TEST_F(DisplayModes, DesktopChoiceUsesTheRegistryModeAfterUndoingOurs) {
    choose("1920x1080");
    fb_mode_do(true);
    s_cur[GFX_FS_RESOLUTION].store(0);  // the desktop's resolution
    // The mode set by the first call is given back with a null request before the registry's
    // 1280x720 at 60 Hz is asked for.
    fb_mode_do(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"set 1920x1080@120", "desktop", "set 1280x720@60"}));
    g_registry_ok = false;
    g_calls.clear();
    // Without a registry mode only the undo step is left, so the display ends in no mode of ours.
    fb_mode_do(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"desktop"}));
    EXPECT_EQ(fb_mode_is_ours(), 0);
}

TEST_F(DisplayModes, MissingOrRefusedModesAreLoggedAndLeaveTheDisplay) {
    choose("2560x1440");
    fb_mode_do(true);
    // The search finds no match, so the display is not asked for anything.
    EXPECT_TRUE(g_calls.empty());
    EXPECT_NE(log().find("  [FBWIN] exclusive full screen: the display has no 2560x1440 mode; keeping its own\n"),
              std::string::npos);
    choose("1280x720");
    g_set_ok = false;
    fb_mode_do(true);
    EXPECT_EQ(fb_mode_is_ours(), 0);
    EXPECT_NE(log().find("  [FBWIN] the display would not change to 1280x720\n"), std::string::npos);
}

TEST_F(DisplayModes, LeavingRestoresOnlyAModeOfOurs) {
    fb_mode_do(false);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(log(), "");
    choose("1280x720");
    fb_mode_do(true);
    fb_mode_do(false);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"set 1280x720@60", "desktop"}));
    EXPECT_NE(log().find("  [FBWIN] display back to the desktop's mode\n"), std::string::npos);
}

TEST_F(DisplayModes, IdlePresenterMeansTheCallerChangesAtOnce) {
    choose("1280x720");
    // The service step has not run since the reset, so no presenter counts as active and the
    // change is made inside this call.
    fb_mode_apply(1);
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(fb_mode_wanted(), 1);
    xbox_FramebufferModeService();  // nothing left to do
    EXPECT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_covers, 0);
}

TEST_F(DisplayModes, WhilePresentingTheServiceStepChangesAndCoversTheMonitor) {
    choose("1280x720");
    // This service call stands for a presented frame; the 500 ms are measured from it.
    xbox_FramebufferModeService();
    g_now += 500;  // a frame within the last 500 ms
    fb_mode_apply(1);
    // The request is only noted here; the next service step carries it out.
    EXPECT_TRUE(g_calls.empty());
    g_now += 16;
    xbox_FramebufferModeService();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"set 1280x720@60"}));
    EXPECT_EQ(g_covers, 1);
    // The request was used up by the step before, so the monitor is not covered a second time.
    xbox_FramebufferModeService();
    EXPECT_EQ(g_covers, 1);
    g_now += 501;  // the presenter stopped
    // At 501 ms the presenter counts as stopped, so the desktop's mode returns without a further
    // service step.
    fb_mode_apply(0);
    EXPECT_EQ(g_calls.back(), "desktop");
}

}  // namespace
