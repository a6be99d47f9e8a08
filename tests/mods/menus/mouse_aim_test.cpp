// Mouse aiming and steering through the pointer's frame on the play screen
// with a fake window's cursor (the window centre at (420, 290)), their
// vectors reaching player 1's left stick through the pad filter, and the
// mouse script: its lines, its start, its clicks and wheel steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "front_end_test.h"
#include "gpu/present.h"
#include "input/gfx_settings.h"
#include "input/keyboard.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/menus/mouse_aim.h"
#include "mods/menus/pad_filter.h"
#include "mods/menus/pointer.h"
#include "mods/menus/script_text.h"
#include "pointer_bench.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"
#include "support/test_files.h"
#include "window/window_messages.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Feeds the mouse code everything it polls (guest memory for the current screen, settings rows,
// key ticks, a bench cursor and the test clock), then reads the resulting vectors from the
// module's own variables. Those variables outlive a frame, so a vector grows over several
// pointer_frame() calls, and the first held frame captures the mouse without giving motion.
// pad_filter() later picks up the same vector and turns it into stick values. The script tests
// swap the cursor for timed events from a temporary file, measured on the same clock. Settings,
// clicks, key marks and window services are shared state, which the fixture sets before a test and
// in part puts back after it.
constexpr uint32_t kScreenId = 0x004AD050, kScreenObject = 0x004AD054, kMmState = 0x004B08C4;
// SetUp stores the address of kPauseObject in kScreenObject, so the byte it clears is reached
// through that pointer, 0x4DDC bytes in, at 0x00304DDC.
constexpr uint32_t kPauseObject = 0x00300000, kPauseByte = kPauseObject + 0x4DDC;
// Must match the point where a capture puts the cursor, because move() gives its offsets from
// here.
constexpr int kCentreX = 420, kCentreY = 290;
// Stick deflection for one unit of motion while row 18 holds 2, the value SetUp gives it: 80 units
// make 80 / 160 = 0.5.
constexpr float kK = 1.0f / 160.0f;  // Normal sensitivity

// Starts each test on screen 6 with the mouse released, aiming on (row 20 at 0) and steering off
// (row 23 at 0). Tests that need something else change it after SetUp.
class MouseAim : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        layout_ = std::make_unique<KnownGuestLayout>();
        // The services installed before are kept, since g_fb_window is global and TearDown has to
        // hand them back.
        saved_ = bench_window_install({true, kCentreX, kCentreY});
        xbox_FramebufferMouseRelease();
        gpu_present_reset_for_tests();
        for (const auto& [row, value] : {std::pair{17, 0}, {18, 2}, {20, 0}, {21, 0}, {23, 0}})
            xbox_GfxSetIndex(row, value);
        for (auto& c : xbox_fb_clicks) c.store(0);
        xbox_fb_wheel.store(0);
        wr32(kScreenId, 6);
        wr32(kScreenObject, kPauseObject);
        wr8(kPauseByte, 0);
    }
    void TearDown() override {
        // Done while the bench window is still installed, before the earlier services return on
        // the next line.
        xbox_FramebufferMouseRelease();
        g_fb_window = saved_;
        xbox_input_kb_lt = xbox_input_kb_lstick = 0;
        for (const auto& [row, value] : {std::pair{17, 0}, {18, 2}, {20, 0}, {21, 0}, {23, 0}})
            xbox_GfxSetIndex(row, value);
        layout_.reset();
        FrontEndTest::TearDown();
    }
    // The mouse moved by (dx, dy) from the centre the capture put it at.
    static void move(int dx, int dy) {
        g_bench_cursor.x = kCentreX + dx;
        g_bench_cursor.y = kCentreY + dy;
    }
    // One frame with the ranged button seen held just now.
    static void aim_frame_held(int dx, int dy) {
        move(dx, dy);
        // Setting the low bit keeps the tick from ever being 0, the value the sensitivity test
        // writes to end an aim. The tick may then lie one millisecond ahead of now(), which still
        // counts as just seen.
        s_lt_tick = now() | 1;
        pointer_frame();
        now() += 16;
    }
    // One frame with the forward key pushed just now.
    static void steer_frame_pushed(int dx, int dy) {
        // The position is absolute, not added to the last one, so a call with (0, 0) means no
        // motion only because the mouse is taken back to the centre each time.
        move(dx, dy);
        s_fwd_tick = now() | 1;
        pointer_frame();
        now() += 16;
    }
    // Runs one controller report for pad 0 through the filter, which changes it in place. Only ly
    // and the left trigger are filled in, so a nonzero lx in the result comes from the filter.
    static xbox_pad_state pad(int16_t ly, bool lt) {
        xbox_pad_state s{};
        s.packet = 0x100;
        s.ly = ly;
        if (lt) s.analog[XPAD_LT] = 255;
        pad_filter(0, &s);
        return s;
    }
    std::unique_ptr<KnownGuestLayout> layout_;
    fb_window_services saved_{};
};

TEST_F(MouseAim, AimingAddsTheMotionWithinTheUnitCircleAndDropsItOnRelease) {
    set_switch("MK_MOUSELOG", "1");
    aim_frame_held(30, 30);
    EXPECT_EQ(s_aim_on, 0) << "the first frame only starts the capture";
    EXPECT_EQ(s_aim_x, 0.0f);
    EXPECT_EQ(g_bench_cursor.x, kCentreX) << "the capture centres the mouse";
    {
        LogLines log;
        aim_frame_held(80, -40);
        EXPECT_TRUE(log.has("[MOUSE] aim +80 -40 -> stick 0.50 -0.25\n"));
    }
    EXPECT_EQ(s_aim_on, 1);
    // 80 / 160 = 0.5 and -40 / 160 = -0.25. The 30 units of the first frame are not in the sum.
    EXPECT_FLOAT_EQ(s_aim_x, 0.5f);
    EXPECT_FLOAT_EQ(s_aim_y, -0.25f);
    aim_frame_held(0, 0);
    EXPECT_FLOAT_EQ(s_aim_x, 0.5f) << "no motion: the vector stays";
    // Inverted both ways: the motion turns round.
    xbox_GfxSetIndex(21, 3);
    aim_frame_held(16, 16);
    // Row 21 at 3 turns both axes: 16 units are 0.1, so x goes from 0.5 to 0.4 and y from -0.25 to
    // -0.35.
    EXPECT_FLOAT_EQ(s_aim_x, 0.4f);
    EXPECT_FLOAT_EQ(s_aim_y, -0.35f);
    xbox_GfxSetIndex(21, 0);
    // Far past the edge: back on the unit circle.
    aim_frame_held(800, 0);
    // The raw vector is (0.4 + 5, -0.35), about 5.41 long. Dividing by that length keeps its
    // direction and gives about (0.998, -0.065), which is why x is only required to pass 0.99.
    EXPECT_NEAR(std::hypot(s_aim_x, s_aim_y), 1.0f, 1e-6f);
    EXPECT_GT(s_aim_x, 0.99f);
    // The ranged button let go (last seen 150 ms ago): all zero.
    s_lt_tick = now() - 150;
    pointer_frame();
    // An age of exactly 150 ms already ends the aim, so the limit itself lies outside the holding
    // time.
    EXPECT_EQ(s_aim_on, 0);
    EXPECT_EQ(s_aim_x, 0.0f);
    EXPECT_EQ(s_aim_y, 0.0f);
    // The next aim starts from the centre, the mouse given back meanwhile.
    aim_frame_held(40, 0);
    EXPECT_EQ(s_aim_on, 0) << "captured again first";
    aim_frame_held(40, 0);
    // Only the second frame's 40 units count, 40 / 160 = 0.25. Nothing remains of the vector from
    // before the release.
    EXPECT_FLOAT_EQ(s_aim_x, 0.25f);
    EXPECT_FLOAT_EQ(s_aim_y, 0.0f);
}

TEST_F(MouseAim, SensitivityScalesTheAimAndTheSettingOffStopsIt) {
    const struct {
        int setting;
        float x;
    } rows[] = {{0, 0.25f}, {1, 0.375f}, {2, 0.5f}, {3, 0.75f}, {4, 1.0f}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.setting);
        xbox_GfxSetIndex(18, r.setting);
        // A tick of 0 ends the aim, so each row builds its vector from zero. Without it the 80
        // units would add to the previous row's result.
        s_lt_tick = 0;
        pointer_frame();  // the aim reset
        aim_frame_held(0, 0);
        // The same 80 units give 0.25 to 1.0, so one unit is worth 1/320 at setting 0 and 1/80 at
        // setting 4. The largest result just touches the unit circle and is not shortened.
        aim_frame_held(80, 0);
        EXPECT_FLOAT_EQ(s_aim_x, r.x);
    }
    // The button is still seen as held in the next frame, so the setting alone is what clears the
    // vector.
    xbox_GfxSetIndex(20, 1);
    aim_frame_held(80, 0);
    EXPECT_EQ(s_aim_on, 0) << "mouse aiming off";
    EXPECT_EQ(s_aim_x, 0.0f);
}

TEST_F(MouseAim, TheAimReachesPlayerOnesLeftStickThroughThePadFilter) {
    aim_frame_held(0, 0);
    aim_frame_held(80, -40);
    // Marks the left trigger as pressed from the keyboard. It stays set for both reports below, so
    // only the trigger value in the report differs between them.
    xbox_input_kb_lt = 1;
    const xbox_pad_state out = pad(32767, true);
    // The fraction is cut, not rounded: 16383.5 becomes 16383 and 8191.75 becomes 8191. The sign
    // of y turns because the vector's y is negative upwards while the stick's is positive.
    EXPECT_EQ(out.lx, 16383);  // trunc(0.5 x 32767)
    EXPECT_EQ(out.ly, 8191);   // trunc(-0.25 x -32767)
    const xbox_pad_state free = pad(32767, false);
    EXPECT_EQ(free.ly, 32767) << "without the trigger the stick is the pad's";
}

TEST_F(MouseAim, SteeringTurnsTheForwardPushAndStaysOnTheUnitCircle) {
    // Aiming is switched off so that steering alone can move a vector here.
    xbox_GfxSetIndex(20, 1);
    xbox_GfxSetIndex(23, 1);
    set_switch("MK_MOUSELOG", "1");
    pointer_frame();
    EXPECT_EQ(s_steer_on, 1);
    EXPECT_EQ(s_steer_x, 0.0f);
    EXPECT_EQ(s_steer_y, -1.0f) << "straight ahead";
    steer_frame_pushed(80, 0);
    EXPECT_EQ(s_steer_x, 0.0f) << "the first push only starts the capture";
    move(80, 0);
    // The last push is now more than 200 ms old. The capture itself survives this frame, as the
    // next push takes its motion at once.
    now() += 200;
    pointer_frame();
    EXPECT_EQ(s_steer_x, 0.0f) << "no forward push within 150 ms: the motion is dropped";
    {
        LogLines log;
        steer_frame_pushed(80, 0);
        EXPECT_TRUE(log.has("[MOUSE] steer +80 +0 -> stick 0.45 -0.89\n"));
    }
    // From (0, -1) the motion of 80 units gives (0.5, -1), whose length is the root of 1.25, about
    // 1.118. Shortened to the circle, that is the 0.45 and -0.89 of the log line.
    EXPECT_FLOAT_EQ(s_steer_x, 0.5f / std::sqrt(1.25f));
    EXPECT_FLOAT_EQ(s_steer_y, -1.0f / std::sqrt(1.25f));
    // The motions mix signs and sizes and run longer than the radius, so the limit is met from
    // many directions. The last one, k = 19, moves (300, 90), almost two radii, and ends on the
    // edge.
    for (int k = 0; k < 20; k++) {
        steer_frame_pushed(k % 3 ? 300 : -170, k % 2 ? 90 : -250);
        EXPECT_LE(std::hypot(s_steer_x, s_steer_y), 1.0f + 1e-6f) << k;
    }
    EXPECT_NEAR(std::hypot(s_steer_x, s_steer_y), 1.0f, 1e-6f);
    // Through the pad filter: the forward key's push turned by the vector.
    xbox_input_kb_lstick = 1;
    const float x = s_steer_x, y = s_steer_y;
    const xbox_pad_state out = pad(32767, false);
    // The expected values repeat the filter's float arithmetic and its cut to an integer, so that
    // they match exactly without a tolerance.
    EXPECT_EQ(out.lx, static_cast<int16_t>(x * 1.0f * 32767.0f));
    EXPECT_EQ(out.ly, static_cast<int16_t>(-y * 1.0f * 32767.0f));
    // Steering off: back to straight ahead.
    xbox_GfxSetIndex(23, 0);
    pointer_frame();
    EXPECT_EQ(s_steer_on, 0);
    EXPECT_EQ(s_steer_x, 0.0f);
    EXPECT_EQ(s_steer_y, -1.0f);
}

TEST_F(MouseAim, SteerDirGivesFullSpeedOnceTheVectorIsLongerThanAHundredthAndAHalf) {
    xbox_GfxSetIndex(20, 1);
    xbox_GfxSetIndex(23, 1);
    // The pass without the switch has to come first, because MK_STEER_DIR stays set once the
    // second pass has set it.
    for (bool dir : {false, true}) {
        SCOPED_TRACE(dir);
        if (dir) set_switch("MK_STEER_DIR", "1");
        xbox_GfxSetIndex(23, 0);
        pointer_frame();  // reset
        xbox_GfxSetIndex(23, 1);
        set_switch("MK_STEERTEST", "0,156");
        steer_frame_pushed(0, 0);  // the capture
        steer_frame_pushed(0, 0);
        // Raw (0, -0.025): too short for a direction.
        EXPECT_EQ(s_steer_x, 0.0f);
        // The raw y is -1 + 156 / 160 = -0.025, which is shown as it is without the switch. With
        // it, a vector this short gives straight ahead instead.
        EXPECT_FLOAT_EQ(s_steer_y, dir ? -1.0f : -1.0f + 156 * kK);
        set_switch("MK_STEERTEST", "8,0");
        steer_frame_pushed(0, 0);
        // The sum goes on from the raw (0, -0.025) even when the switch made the visible vector
        // (0, -1). Adding 8 / 160 gives (0.05, -0.025), about 0.056 long, or (0.894, -0.447) once
        // stretched to length 1.
        const float rx = 8 * kK, ry = -1.0f + 156 * kK, len = std::sqrt(rx * rx + ry * ry);
        ASSERT_GT(len, 0.05f);
        EXPECT_FLOAT_EQ(s_steer_x, dir ? rx / len : rx);
        EXPECT_FLOAT_EQ(s_steer_y, dir ? ry / len : ry);
        if (dir) {
            xbox_input_kb_lstick = 1;
            const xbox_pad_state out = pad(32767, false);
            // Cutting each axis to an integer loses less than one unit, so the length can fall
            // short by less than 1.5.
            EXPECT_NEAR(std::hypot(out.lx, out.ly), 32767.0, 2.0) << "full speed";
            xbox_input_kb_lstick = 0;
        }
    }
}

// --- the mouse script --------------------------------------------------------

TEST_F(MouseAim, ScriptLinesGiveTheirEventsAndMalformedOnesAreSkipped) {
    const struct {
        const char* line;
        bool ok;
        uint32_t t;
        float x, y;
        int32_t flags;
    } rows[] = {
        {"0 100 200 1", true, 0, 100, 200, 1},
        {"4294967295 -5.5 479.25 24", true, 4294967295u, -5.5f, 479.25f, 24},
        {"10 1 2 3\r", true, 10, 1, 2, 3},
        {"10 1 2", false, 0, 0, 0, 0},
        {"ten 1 2 3", false, 0, 0, 0, 0},
        {"10 nan 2 3", false, 0, 0, 0, 0},
        {"10 1 inf 3", false, 0, 0, 0, 0},
        {"10 10001 2 3", false, 0, 0, 0, 0},
        {"10 -10000 10000 3", true, 10, -10000, 10000, 3},
        {"", false, 0, 0, 0, 0},
    };
    for (const auto& r : rows) {
        // A fresh event for each line, so no value left by an earlier row can satisfy a check.
        mouse_event e{};
        ASSERT_EQ(mouse_script_line(r.line, &e), r.ok) << r.line;
        if (!r.ok) continue;
        EXPECT_EQ(e.t, r.t) << r.line;
        EXPECT_EQ(e.x, r.x) << r.line;
        EXPECT_EQ(e.y, r.y) << r.line;
        EXPECT_EQ(e.flags, r.flags) << r.line;
    }
    // A line of 128 bytes is read, one of 129 skipped whole; at most the
    // events asked for.
    std::string text = "1 2 3 4" + std::string(121, ' ') + "\n";
    // The 7 characters and 121 blanks make a line of 128, and its line end is the 129th byte.
    ASSERT_EQ(text.size(), 129u);
    // This line is 7 + 122 = 129 bytes long, one too many. The one after it has no line end and
    // must still be read, which makes two events in all.
    text += "5 6 7 8" + std::string(122, ' ') + "\n9 10 11 12";
    mouse_event events[4];
    ASSERT_EQ(mouse_script_parse(text.data(), text.size(), events, 4), 2);
    EXPECT_EQ(events[0].t, 1u);
    EXPECT_EQ(events[1].t, 9u);
    const std::string many = "0 1 1 0\n1 1 1 0\n2 1 1 0\n";
    EXPECT_EQ(mouse_script_parse(many.data(), many.size(), events, 2), 2);
    EXPECT_EQ(mouse_script_parse(many.data(), 0, events, 4), 0);
}

TEST_F(MouseAim, AScriptStartsOnTheMainMenuAndClicksOnceForAHeldButton) {
    TempDir dir("mouse_script");
    const std::string path = (dir.path() / "mouse.txt").string();
    write_all(dir.path() / "mouse.txt",
              "0 320 240 1\n100 330 250 1\n200 340 260 0\nnot an event\n300 350 270 3\n400 350 270 8\n"
              "450 350 270 16\n460 350 270 24\n");
    // Odd starting values show that a call answering 0 leaves the caller's own variables alone.
    int valid = 7;
    float x = -1, y = -1;
    uint32_t buttons = 9;
    EXPECT_EQ(mouse_script(&valid, &x, &y, &buttons), 0) << "no switch: the real mouse";
    EXPECT_EQ(valid, 7);
    EXPECT_EQ(buttons, 9u);
    mouse_aim_reset_for_tests();
    set_switch("MK_MOUSE_SCRIPT", (dir.path() / "missing.txt").string().c_str());
    EXPECT_EQ(mouse_script(&valid, &x, &y, &buttons), 0) << "no file: the real mouse";
    EXPECT_EQ(mouse_script_loaded(), 0);
    mouse_aim_reset_for_tests();
    set_switch("MK_MOUSE_SCRIPT", path.c_str());
    wr32(kScreenId, 4);
    wr32(kMmState, 0);
    front_end::s_nel[front_end::s_cur ^ 1] = 9;
    // The answer is already 1 while the script waits for its start, but valid is 0, so the real
    // mouse does not stand in meanwhile.
    EXPECT_EQ(mouse_script(&valid, &x, &y, &buttons), 1);
    EXPECT_EQ(valid, 0) << "nine elements: not started";
    EXPECT_EQ(buttons, 0u);
    // Ten elements in the list that s_cur does not select, together with screen 4 and state 0, let
    // the script begin. Its time 0 is this moment.
    front_end::s_nel[front_end::s_cur ^ 1] = 10;
    {
        LogLines log;
        ASSERT_EQ(mouse_script(&valid, &x, &y, &buttons), 1);
        EXPECT_TRUE(log.has("[MOUSE] script 0 ms: 320,240 buttons 1\n"));
    }
    EXPECT_EQ(valid, 1);
    // Positions come back as fractions of a 640 x 480 screen: 320 / 640 and 240 / 480.
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, 0.5f);
    EXPECT_EQ(buttons, 1u);
    EXPECT_EQ(xbox_fb_clicks[0].load(), 1);
    // The click and wheel columns are running totals, while buttons is the state at that time.
    // Flag 8 takes the wheel down one and 16 takes it up one, so 24 changes nothing. At 5000 ms
    // the last event still holds and its wheel steps are not counted again.
    const struct {
        uint64_t at;
        int left, right, wheel;
        uint32_t buttons;
    } rows[] = {
        {99, 1, 0, 0, 1},
        {100, 1, 0, 0, 1},  // still held: no second click
        {250, 1, 0, 0, 0},
        {300, 2, 1, 0, 3},  // pressed again, and the right button
        {400, 2, 1, -1, 0},
        {450, 2, 1, 0, 0},
        {460, 2, 1, 0, 0},  // one step down and one up
        {5000, 2, 1, 0, 0},
    };
    const uint64_t t0 = now();
    for (const auto& r : rows) {
        now() = t0 + r.at;
        ASSERT_EQ(mouse_script(&valid, &x, &y, &buttons), 1);
        EXPECT_EQ(xbox_fb_clicks[0].load(), r.left) << r.at;
        EXPECT_EQ(xbox_fb_clicks[1].load(), r.right) << r.at;
        EXPECT_EQ(xbox_fb_wheel.load(), r.wheel) << r.at;
        EXPECT_EQ(buttons, r.buttons) << r.at;
    }
    EXPECT_FLOAT_EQ(x, 350.0f / 640.0f);
}

TEST_F(MouseAim, MousePlayStartsTheScriptOnItsScreenAndAimingTakesItsPositions) {
    TempDir dir("mouse_play");
    write_all(dir.path() / "mouse.txt", "0 320 240 0\n50 330 240 0\n100 330 250 0\n");
    set_switch("MK_MOUSE_SCRIPT", (dir.path() / "mouse.txt").string().c_str());
    // The value matches the screen id set in SetUp, so the script starts without passing through
    // the main menu.
    set_switch("MK_MOUSE_PLAY", "6");
    // In play at once; aiming's space is 1280 x 960, so 10 screen units are 20.
    aim_frame_held(0, 0);
    EXPECT_EQ(s_aim_on, 0) << "the first position gives no motion";
    // With the 16 ms the held frame added, the clock stands at 56 ms, past the event at 50. The
    // next wait takes it to 112, past the one at 100.
    now() += 40;
    aim_frame_held(0, 0);
    EXPECT_FLOAT_EQ(s_aim_x, 20 * kK);
    EXPECT_EQ(s_aim_y, 0.0f);
    now() += 40;
    aim_frame_held(0, 0);
    // 250 / 480 as a window fraction comes back a hair short of 500 units:
    // the motion is made whole by truncation.
    EXPECT_FLOAT_EQ(s_aim_y, 19 * kK);
    EXPECT_EQ(g_bench_cursor.x, kCentreX) << "the real mouse untouched";
}

TEST_F(MouseAim, WithAScriptThePointerTakesItsPlacesAndNeverCaptures) {
    TempDir dir("mouse_pointer");
    write_all(dir.path() / "mouse.txt", "0 160 120 0\n100 480 360 1\n");
    set_switch("MK_MOUSE_SCRIPT", (dir.path() / "mouse.txt").string().c_str());
    xbox_GfxSetIndex(18, 4);  // a sensitivity that captures the real mouse
    // A place away from the centre, so that a capture would show as a changed position in the last
    // two checks.
    g_bench_cursor.x = 150;
    g_bench_cursor.y = 60;
    wr32(kScreenId, 5);
    pointer_frame();
    EXPECT_EQ(s_draw.load(), 0) << "not started off the main menu";
    wr32(kScreenId, 4);
    wr32(kMmState, 0);
    front_end::s_nel[front_end::s_cur ^ 1] = 10;
    pointer_frame();
    EXPECT_EQ(s_draw.load(), 1);
    // The drawn position is in the script's own 640 x 480 units, so the numbers of the file come
    // back unchanged.
    EXPECT_FLOAT_EQ(s_draw_x.load(), 160);
    EXPECT_FLOAT_EQ(s_draw_y.load(), 120);
    now() += 100;
    pointer_frame();
    EXPECT_FLOAT_EQ(s_draw_x.load(), 480);
    EXPECT_FLOAT_EQ(s_draw_y.load(), 360);
    EXPECT_EQ(xbox_fb_clicks[0].load(), 1) << "the script's press counted as a click";
    EXPECT_EQ(g_bench_cursor.x, 150) << "the real mouse neither captured nor moved";
    EXPECT_EQ(g_bench_cursor.y, 60);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
