// The game window's message handling and full-screen switching, on a fake
// window and display with the clock held by the test.
#include "window/window_messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "runtime/env.h"
#include "window/display_modes.h"
#include "window/frame_copy.h"
#include "window/overlay_menu.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {

// Win32 message numbers, declared here because no Windows header is included.
enum : uint32_t {
    WM_DESTROY = 0x02, WM_ACTIVATE = 0x06, WM_SETFOCUS = 0x07, WM_KILLFOCUS = 0x08, WM_CLOSE = 0x10,
    WM_QUERYENDSESSION = 0x11, WM_ENDSESSION = 0x16, WM_ACTIVATEAPP = 0x1C, WM_SETCURSOR = 0x20,
    WM_DISPLAYCHANGE = 0x7E, WM_KEYDOWN = 0x100, WM_KEYUP = 0x101, WM_SYSKEYDOWN = 0x104, WM_TIMER = 0x113,
    WM_LBUTTONDOWN = 0x201, WM_LBUTTONUP = 0x202, WM_RBUTTONDOWN = 0x204, WM_RBUTTONUP = 0x205,
    WM_MOUSEWHEEL = 0x20A, WM_CAPTURECHANGED = 0x215,
};
// Bit 30 of a key message's lParam says that the key was already down, which marks an auto-repeat.
constexpr intptr_t kRepeat = intptr_t{1} << 30;

// The time that the code under test sees. SetUp sets it and nothing advances it, so timers fire
// only when a test sends WM_TIMER itself.
uint64_t g_now;
uint64_t fake_tick() {
    return g_now;
}

// What the fake window remembers: the callbacks in kFake read and change it, and tests set its
// fields to stage a situation. SetUp replaces it whole, so nothing carries over between tests.
struct fake_window {
    std::vector<std::string> calls;
    bool captured = false, iconic = false, foreground = true;
    fb_rect placement{100, 100, 900, 700};
    int style = 0;
    std::vector<uint32_t> timers;
    bool cursor_ok = true;
    int cursor_x = 0, cursor_y = 0;
    fb_rect client{100, 50, 740, 530};  // 640 x 480 on the screen
    struct message {
        uint32_t msg;
        uintptr_t w;
        intptr_t l;
        bool operator==(const message&) const = default;
    };
    // Posted messages are only recorded here. A test that wants them handled must send them
    // itself.
    std::vector<message> posted;
} g_win;

void log_call(const std::string& c) {
    g_win.calls.push_back(c);
}

// The entries are matched to the members of fb_window_services by position, so their order must
// follow that struct. The lambdas capture nothing and keep all their state in g_win.
const fb_window_services kFake = {
    [] { g_win.captured = true; },
    [] { g_win.captured = false; },
    [](int arrow) { log_call(arrow ? "arrow" : "no cursor"); },
    [] { return g_win.placement; },
    [](const fb_rect& r) {
        g_win.placement = r;
        log_call("placement " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top));
    },
    [](int popup) { g_win.style = popup; },
    [] { log_call("frame"); },
    [] { return fb_rect{0, 0, 1920, 1080}; },
    [](const fb_rect&) { log_call("cover"); },
    [] { return g_win.iconic; },
    [](int how) {
        // Any value other than FB_SHOW_MINIMIZE counts as a restore.
        g_win.iconic = how == FB_SHOW_MINIMIZE;
        log_call(how == FB_SHOW_MINIMIZE ? "minimise" : "restore");
    },
    [](int w, int h) { log_call("resize " + std::to_string(w) + "x" + std::to_string(h)); },
    [](int* w, int* h) {
        *w += 16;
        *h += 39;
    },
    [](uint32_t id, uint32_t ms) {
        // Starting an id twice lists it twice, while stopping it removes every entry with that id.
        // Comparing the list therefore also shows a timer started once too often.
        g_win.timers.push_back(id);
        log_call("timer " + std::to_string(id) + " " + std::to_string(ms));
    },
    [](uint32_t id) { std::erase(g_win.timers, id); },
    [] { return g_win.foreground; },
    [](int code) {
        // The line on stderr lets a death test check the exit code and that the log came first. It
        // is flushed by hand because _Exit runs no exit handlers and need not flush streams.
        fprintf(stderr, "exit hook %d\n", code);
        fflush(stderr);
        _Exit(code);
    },
    [] { return uintptr_t{0x1234}; },
    [](int* x, int* y) {
        // On failure the outputs stay untouched, which the mouse test depends on.
        if (!g_win.cursor_ok) return false;
        *x = g_win.cursor_x;
        *y = g_win.cursor_y;
        return true;
    },
    [](fb_rect* r) {
        *r = g_win.client;
        return true;
    },
    [](int x, int y) {
        // The fake cursor really moves, so the next mouse delta is measured from the warped
        // position.
        g_win.cursor_x = x;
        g_win.cursor_y = y;
        log_call("warp " + std::to_string(x) + "," + std::to_string(y));
    },
    [](uint32_t msg, uintptr_t w, intptr_t l) {
        g_win.posted.push_back({msg, w, l});
        return true;
    },
    [](fb_message*) { return false; },
    [](const fb_message&) {},
    [](const uint32_t*) {},
};

std::vector<std::string> g_display_calls;
bool fake_mode_get(uint32_t index, plat_screen_mode* out) {
    // Only index 0 exists, so an enumeration ends after one mode. fake_registry reports the same
    // mode.
    if (index) return false;
    *out = {1920, 1080, 32, 60};
    return true;
}
bool fake_registry(plat_screen_mode* out) {
    *out = {1920, 1080, 32, 60};
    return true;
}
bool fake_mode_set(const plat_screen_mode* mode) {
    // A null mode means going back to the desktop's own mode.
    g_display_calls.push_back(mode ? "exclusive" : "desktop");
    return true;
}
void fake_cover() {}

// Calls the window procedure directly, without a queue, so the effects are visible as soon as it
// returns.
fb_reply send(uint32_t msg, uintptr_t w = 0, intptr_t l = 0) {
    return fb_wndproc(msg, w, l);
}

class WindowMessages : public ::testing::Test {
protected:
    void SetUp() override {
        // In this style the death test's child runs the test program anew, up to the exit being
        // tested, instead of going on from a forked copy.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        mk_clock_override_for_tests(fake_tick);
        g_now = 100000;
        fb_window_reset_for_tests();
        fb_modes_reset_for_tests();
        g_win = {};
        // The fakes are installed after both resets, so nothing a reset does can displace them.
        g_fb_window = kFake;
        g_fb_display = {fake_mode_get, fake_registry, fake_mode_set, fake_cover, nullptr};
        g_display_calls.clear();
        s_fb_running = 1;
        mk_setenv("VAVODO_FS_BACK_EXCLUSIVE", nullptr);
        mk_setenv("VAVODO_NO_FS_REFRESH", nullptr);
        mk_env_reset_for_tests();
        // Receives the log for log(). Each test has its own file, so text from earlier tests
        // cannot match.
        mk_dbg_tee = tmpfile();
    }
    void TearDown() override {
        fclose(mk_dbg_tee);
        // Cleared right after closing, so that the resets below cannot log to a closed file.
        mk_dbg_tee = nullptr;
        fb_window_reset_for_tests();
        fb_modes_reset_for_tests();
        s_fb_running = 0;
        mk_clock_override_for_tests(nullptr);
    }
    // Returns everything logged since SetUp, not just what is new since the last call.
    std::string log() { return vavodo_test::read_from_start(mk_dbg_tee); }
};

TEST_F(WindowMessages, F9TogglesOncePerPressAndItsRepeatMarksItHeld) {
    EXPECT_TRUE(send(WM_KEYDOWN, 0x78, 0).handled);
    EXPECT_EQ(xbox_hud_hidden.load(), 1);
    // The press that toggles the HUD is not recorded as a held key; only its repeats are.
    EXPECT_EQ(xbox_FramebufferKeyDown(0x78), 0);
    send(WM_KEYDOWN, 0x78, kRepeat);
    send(WM_KEYDOWN, 0x78, kRepeat);
    EXPECT_EQ(xbox_hud_hidden.load(), 1);
    EXPECT_EQ(xbox_FramebufferKeyDown(0x78), 1);
    send(WM_KEYUP, 0x78);
    EXPECT_EQ(xbox_FramebufferKeyDown(0x78), 0);
    send(WM_KEYDOWN, 0x78, 0);
    EXPECT_EQ(xbox_hud_hidden.load(), 0);
    // The two lines must be adjacent: the first press logs the toggle alone, and the key-down line
    // comes from the repeat.
    EXPECT_NE(log().find("  [FBWIN] F9: the HUD hidden\n  [FBWIN] key down vk=0x78\n"), std::string::npos);
}

TEST_F(WindowMessages, F10GoesToTheMenuAndIsNeverRecorded) {
    // Reset before and after, because the fixture does not reset the menu.
    overlay_menu_reset_for_tests();
    xbox_GfxMenuSetAvailable(1);
    EXPECT_TRUE(send(WM_KEYDOWN, 0x79, 0).handled);
    EXPECT_TRUE(send(WM_SYSKEYDOWN, 0x79, kRepeat).handled);  // the repeat toggles nothing
    EXPECT_EQ(xbox_GfxMenuIsOpen(), 1);
    EXPECT_EQ(xbox_FramebufferKeyDown(0x79), 0);
    EXPECT_TRUE(send(WM_KEYUP, 0x79).handled);
    overlay_menu_reset_for_tests();
}

TEST_F(WindowMessages, OtherKeysAreRecordedAndSystemKeysReachTheDefaultHandler) {
    EXPECT_TRUE(send(WM_KEYDOWN, 0x41, 0).handled);
    // Not handled means that the default handler still gets the message, although the key is
    // recorded as down.
    EXPECT_FALSE(send(WM_SYSKEYDOWN, 0x73, 0).handled);  // Alt+F4 keeps working
    EXPECT_EQ(xbox_FramebufferKeyDown(0x41), 1);
    EXPECT_EQ(xbox_FramebufferKeyDown(0x73), 1);
    EXPECT_EQ(xbox_FramebufferKeyDown(300), 0);
    send(WM_KEYDOWN, 300, 0);  // out of range: ignored
    xbox_FramebufferKeyClear(0x41);
    EXPECT_EQ(xbox_FramebufferKeyDown(0x41), 0);
}

TEST_F(WindowMessages, F11AndAltEnterSwitchToTheLastFullScreenKindAndBack) {
    send(WM_KEYDOWN, 0x7A, 0);
    EXPECT_EQ(xbox_FramebufferIsFullscreen(), 1);
    EXPECT_EQ(g_win.style, 1);
    // Kind 2 is now the last full-screen kind used, so the second Alt+Enter below must return to 2
    // and not to 1.
    send(FB_MSG_FULLSCREEN, 2, 0);
    EXPECT_EQ(xbox_FramebufferIsFullscreen(), 2);
    send(WM_SYSKEYDOWN, 0x0D, 0);
    EXPECT_EQ(xbox_FramebufferIsFullscreen(), 0);
    EXPECT_EQ(g_win.style, 0);
    EXPECT_EQ(g_win.placement, (fb_rect{100, 100, 900, 700}));
    send(WM_SYSKEYDOWN, 0x0D, 0);
    EXPECT_EQ(xbox_FramebufferIsFullscreen(), 2);
    // Only kind 2 touches the display mode. The F11 switch to kind 1 leaves no entry here.
    EXPECT_EQ(g_display_calls, (std::vector<std::string>{"exclusive", "desktop", "exclusive"}));
    send(WM_KEYDOWN, 0x0D, 0);  // Enter without Alt is a key
    EXPECT_EQ(xbox_FramebufferIsFullscreen(), 2);
    EXPECT_EQ(xbox_FramebufferKeyDown(0x0D), 1);
}

TEST_F(WindowMessages, SameModeTwiceLogsNothing) {
    fb_set_fullscreen(1);
    std::string before = log();
    fb_set_fullscreen(1);
    EXPECT_EQ(log(), before);
    fb_set_fullscreen(0);
    before = log();
    fb_set_fullscreen(0);
    EXPECT_EQ(log(), before);
}

TEST_F(WindowMessages, ClickThatActivatesIsSwallowedButARightClickIsNot) {
    send(WM_ACTIVATE, 2, 0);  // WA_CLICKACTIVE
    send(WM_LBUTTONDOWN);
    // The click that brought the window to the front counts neither as a click nor as a held
    // button. Only that one is dropped: the next left click counts.
    EXPECT_EQ(xbox_fb_clicks[0].load(), 0);
    EXPECT_EQ(xbox_FramebufferKeyDown(1), 0);
    send(WM_LBUTTONDOWN);
    EXPECT_EQ(xbox_fb_clicks[0].load(), 1);
    send(WM_LBUTTONUP);
    send(WM_ACTIVATE, 2, 0);
    send(WM_RBUTTONDOWN);
    EXPECT_EQ(xbox_fb_clicks[1].load(), 1);
    EXPECT_EQ(xbox_FramebufferKeyDown(2), 1);
}

TEST_F(WindowMessages, CaptureStaysWhileAnyButtonIsDown) {
    send(WM_LBUTTONDOWN);
    send(WM_RBUTTONDOWN);
    EXPECT_TRUE(g_win.captured);
    // The right button is still down, so releasing the left one must not end the capture.
    send(WM_LBUTTONUP);
    EXPECT_TRUE(g_win.captured);
    send(WM_RBUTTONUP);
    EXPECT_FALSE(g_win.captured);
    send(WM_LBUTTONDOWN);
    // lParam names the window that gains the capture, and 0x1234 is the handle kFake reports as
    // its own. Any other window taking it releases the held buttons.
    send(WM_CAPTURECHANGED, 0, 0x1234);  // to ourselves: kept
    EXPECT_EQ(xbox_FramebufferKeyDown(1), 1);
    send(WM_CAPTURECHANGED, 0, 0x9999);
    EXPECT_EQ(xbox_FramebufferKeyDown(1), 0);
}

TEST_F(WindowMessages, WheelCountsWholeNotches) {
    // The turn is the signed high word of wParam, 120 units to a notch. Going through uint16_t
    // keeps a negative turn from spilling into higher bits: -240 becomes 0xFF10.
    auto turn = [](int units) { send(WM_MOUSEWHEEL, static_cast<uintptr_t>(static_cast<uint16_t>(units)) << 16); };
    turn(360);
    EXPECT_EQ(xbox_fb_wheel.load(), 3);
    // Half a notch counts nothing yet but is kept: 60 + 60 = 120 makes the fourth notch.
    turn(60);
    EXPECT_EQ(xbox_fb_wheel.load(), 3);
    turn(60);
    EXPECT_EQ(xbox_fb_wheel.load(), 4);
    turn(-240);
    EXPECT_EQ(xbox_fb_wheel.load(), 2);
}

TEST_F(WindowMessages, KillFocusReleasesAllAndActivateAllButTheButtons) {
    send(WM_KEYDOWN, 0x41, 0);
    send(WM_LBUTTONDOWN);
    // Activation drops held keys but keeps the mouse button, whereas losing the focus below drops
    // both.
    send(WM_ACTIVATE, 1, 0);
    EXPECT_EQ(xbox_FramebufferKeyDown(0x41), 0);
    EXPECT_EQ(xbox_FramebufferKeyDown(1), 1);
    send(WM_KEYDOWN, 0x41, 0);
    EXPECT_TRUE(send(WM_KILLFOCUS).handled);
    EXPECT_EQ(xbox_FramebufferKeyDown(0x41), 0);
    EXPECT_EQ(xbox_FramebufferKeyDown(1), 0);
    for (int i = 0; i < 10; i++) send(WM_SETFOCUS);
    std::string text = log();
    size_t focus_lines = 0;
    // Stepping one past each match keeps find from returning the same place forever.
    for (size_t at = 0; (at = text.find("  [FBWIN] window", at)) != std::string::npos; at++) focus_lines++;
    // One activation, one focus loss and ten focus gains leave just six such lines, so repeated
    // focus changes cannot flood the log.
    EXPECT_EQ(focus_lines, 6u);
}

TEST_F(WindowMessages, CursorPolicyOverTheClientArea) {
    // The low word of lParam is the hit-test code: 1 is the client area, 2 the title bar. A result
    // of 1 tells Windows that the cursor has been set.
    EXPECT_FALSE(send(WM_SETCURSOR, 0, 1).handled);  // windowed, policy 0
    fb_set_fullscreen(1);
    EXPECT_EQ(send(WM_SETCURSOR, 0, 1).result, 1);
    xbox_fb_hide_cursor = -1;
    EXPECT_EQ(send(WM_SETCURSOR, 0, 1).result, 1);
    ASSERT_FALSE(g_win.calls.empty());
    EXPECT_EQ(g_win.calls.back(), "arrow");
    EXPECT_FALSE(send(WM_SETCURSOR, 0, 2).handled);  // not the client area
}

TEST_F(WindowMessages, WindowSizeInFullScreenOnlyChangesTheRememberedSize) {
    fb_set_fullscreen(1);
    send(FB_MSG_WINDOW_SIZE, 1280, 720);
    fb_set_fullscreen(0);
    // The fake frame adds 16 and 39, so a 1280 x 720 client becomes 1296 x 759 outside. The
    // top-left corner stays where it was.
    EXPECT_EQ(g_win.placement, (fb_rect{100, 100, 100 + 1296, 100 + 759}));
    g_win.calls.clear();
    send(FB_MSG_WINDOW_SIZE, 800, 600);
    EXPECT_EQ(g_win.calls, (std::vector<std::string>{"restore", "resize 816x639"}));
    EXPECT_NE(log().find("  [FBWIN] window size 1280x720 (when windowed)\n"), std::string::npos);
    EXPECT_NE(log().find("  [FBWIN] window size 800x600\n"), std::string::npos);
}

TEST_F(WindowMessages, AltTabOutOfExclusiveThenBackBecomesBorderless) {
    fb_set_fullscreen(2);
    send(WM_ACTIVATEAPP, 0);
    // Leaving gives the desktop its mode back and minimises the window, so other programs do not
    // run in the game's mode.
    EXPECT_EQ(g_display_calls, (std::vector<std::string>{"exclusive", "desktop"}));
    EXPECT_TRUE(g_win.iconic);
    send(WM_ACTIVATEAPP, 1);
    EXPECT_FALSE(g_win.iconic);
    // Coming back first sets exclusive again and starts a timer; only when that fires does the
    // window turn borderless.
    EXPECT_EQ(g_display_calls, (std::vector<std::string>{"exclusive", "desktop", "exclusive"}));
    EXPECT_EQ(g_win.timers, (std::vector<uint32_t>{FB_TIMER_REFRESH}));
    send(WM_TIMER, FB_TIMER_REFRESH);
    EXPECT_EQ(xbox_FramebufferIsFullscreen(), 1);
    EXPECT_TRUE(g_win.timers.empty());
    EXPECT_NE(log().find("  [FBWIN] back in the game: full screen set again (exclusive; borderless from now on, "
                         "this session)\n"),
              std::string::npos);
    send(WM_SYSKEYDOWN, 0x0D, 0);
    send(WM_SYSKEYDOWN, 0x0D, 0);
    // Off and on again: the last kind used is now 1, although the session began with kind 2.
    EXPECT_EQ(xbox_FramebufferIsFullscreen(), 1);  // borderless from then on
}

TEST_F(WindowMessages, WithBackExclusiveTheRefreshReturnsAfterTheSecondTimer) {
    mk_setenv("VAVODO_FS_BACK_EXCLUSIVE", "1");
    // Follows the change of the variable, so that a setting read earlier is not used.
    mk_env_reset_for_tests();
    fb_set_fullscreen(2);
    send(WM_ACTIVATEAPP, 0);
    send(WM_ACTIVATEAPP, 1);
    send(WM_TIMER, FB_TIMER_REFRESH);
    EXPECT_EQ(xbox_FramebufferIsFullscreen(), 1);
    // The refresh timer is gone and only the second one is left. The string below pins its delay
    // at 700 ms.
    EXPECT_EQ(g_win.timers, (std::vector<uint32_t>{FB_TIMER_BACK}));
    EXPECT_NE(std::find(g_win.calls.begin(), g_win.calls.end(), "timer 30466 700"), g_win.calls.end());
    send(WM_TIMER, FB_TIMER_BACK);
    EXPECT_EQ(xbox_FramebufferIsFullscreen(), 2);
    mk_setenv("VAVODO_FS_BACK_EXCLUSIVE", nullptr);
}

TEST_F(WindowMessages, RequestsArePostedWithTheKindClamped) {
    xbox_FramebufferSetFullscreen(7);
    xbox_FramebufferSetFullscreen(-3);
    xbox_FramebufferSetFullscreen(2);
    xbox_FramebufferFsModeChanged();
    xbox_FramebufferSetWindowSize(159, 600);  // too small: dropped
    xbox_FramebufferSetWindowSize(800, 600);
    using m = decltype(g_win.posted)::value_type;
    // 7 becomes 1 and -3 becomes 0, while 2 passes unchanged. The mode change is posted as kind 2
    // with a 1 in l, and the width of 159 leaves no message.
    EXPECT_EQ(g_win.posted, (std::vector<m>{{FB_MSG_FULLSCREEN, 1, 0},
                                            {FB_MSG_FULLSCREEN, 0, 0},
                                            {FB_MSG_FULLSCREEN, 2, 0},
                                            {FB_MSG_FULLSCREEN, 2, 1},
                                            {FB_MSG_WINDOW_SIZE, 800, 600}}));
    // Delivered in order, as the queue would: the last kind wins, and the size request does not
    // leave full screen.
    for (const m& p : g_win.posted) send(p.msg, p.w, p.l);
    EXPECT_EQ(xbox_FramebufferIsFullscreen(), 2);
}

TEST_F(WindowMessages, MouseFractionsAndOutsideTheClientArea) {
    float x = -1, y = -1;
    g_win.cursor_x = 100;
    g_win.cursor_y = 50;
    EXPECT_EQ(xbox_FramebufferMouse(&x, &y), 1);
    // Fractions are taken at pixel centres: the leftmost pixel gives (0 + 0.5) / 640.
    EXPECT_FLOAT_EQ(x, 0.5f / 640);
    EXPECT_FLOAT_EQ(y, 0.5f / 480);
    g_win.cursor_x = 740;  // one past the right edge
    EXPECT_EQ(xbox_FramebufferMouse(&x, &y), 0);
    // Outside the client area the call returns 0 but still writes the position, here above 1.
    // Without a cursor position, or with an empty client area, it writes nothing.
    EXPECT_FLOAT_EQ(x, 640.5f / 640);
    g_win.cursor_ok = false;
    x = 7;
    EXPECT_EQ(xbox_FramebufferMouse(&x, &y), 0);
    EXPECT_EQ(x, 7);
    g_win.cursor_ok = true;
    g_win.client = {100, 50, 100, 530};  // empty
    EXPECT_EQ(xbox_FramebufferMouse(&x, &y), 0);
    EXPECT_EQ(x, 7);
}

TEST_F(WindowMessages, MouseDeltaPrimesFirstAndCentresOnTheMonitorPart) {
    int dx = 9, dy = 9, w = 0, h = 0;
    g_win.cursor_x = 500;
    g_win.cursor_y = 400;
    EXPECT_EQ(xbox_FramebufferMouseDelta(&dx, &dy, &w, &h), 1);
    // The first call has no earlier position to compare with, so it reports no movement and only
    // warps the cursor to the centre: (100 + 740) / 2 = 420 and (50 + 530) / 2 = 290.
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(g_win.cursor_x, 420);
    EXPECT_EQ(g_win.cursor_y, 290);
    g_win.cursor_x += 15;
    g_win.cursor_y -= 4;
    xbox_FramebufferMouseDelta(&dx, &dy, &w, &h);
    EXPECT_EQ(dx, 15);
    EXPECT_EQ(dy, -4);
    // A display change may move the cursor or the window, so the next call must start afresh and
    // not report the 30 pixels as movement. A release does the same.
    send(WM_DISPLAYCHANGE);
    g_win.cursor_x += 30;
    xbox_FramebufferMouseDelta(&dx, &dy, &w, &h);
    EXPECT_EQ(dx, 0);
    xbox_FramebufferMouseRelease();
    g_win.cursor_x += 30;
    xbox_FramebufferMouseDelta(&dx, &dy, &w, &h);
    EXPECT_EQ(dx, 0);
    // A window half off the monitor's left edge warps to its visible half.
    g_win.client = {-301, 0, 339, 480};
    xbox_FramebufferMouseDelta(&dx, &dy, &w, &h);
    // Only columns 0 to 339 of the client area are on the monitor, and 339 / 2 rounds down to 169.
    EXPECT_EQ(g_win.cursor_x, 169);
    EXPECT_EQ(g_win.cursor_y, 240);
}

// Each EXPECT_EXIT runs its statement in a child process, so the exits do not end the test. The
// patterns want the closing log line directly before the exit hook's line.
TEST_F(WindowMessages, CloseEndsWithCodeZeroAfterTheLastLogLine) {
    EXPECT_EXIT(send(WM_CLOSE), ::testing::ExitedWithCode(0), "game window closed \\(close\\)\nexit hook 0");
    EXPECT_EXIT(send(WM_QUERYENDSESSION), ::testing::ExitedWithCode(0), "Windows is ending the session\nexit hook 0");
    EXPECT_EXIT(send(WM_ENDSESSION, 1), ::testing::ExitedWithCode(0), "Windows is ending the session");
    // A wParam of 0 means that the session is not ending after all, so the game must go on. This
    // runs in the test's own process, which an exit would end.
    EXPECT_FALSE(send(WM_ENDSESSION, 0).handled);
    s_fb_running = 0;
    EXPECT_FALSE(send(WM_DESTROY).handled);
}

}  // namespace
