// The game window's thread on the headless window: its start, its loop turns
// driven through the sleep seam, its end, the alt-tab script, the hooks it
// hands the kernel and the input layer, and the PNG of its picture.
#include "window/game_window.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "input/input_host.h"
#include "kernel/upper_hooks.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "support/test_files.h"
#include "window/display_modes.h"
#include "window/frame_copy.h"
#include "window/overlay_menu.h"
#include "window/window_messages.h"

namespace VAVODO_TEST_FILE {

// These tests run the window thread's code on the test's own thread and steer it through its
// sleep. fb_thread calls the installed sleep at each turn of its loop, and scripted_sleep answers
// by running the next step of g_script, which can post messages or end the loop. Starting is
// tested apart from that, with starters that count requests and run nothing. Both sides share
// s_fb_running: a start request sets it, a refused start clears it, and a loop that finds it
// cleared ends the process.
std::atomic<int> g_starts;
// The thread function passed in is not called, so a start can succeed without a loop running. The
// counter is atomic because several threads may ask at once.
bool count_start(void (*)()) {
    g_starts.fetch_add(1);
    return true;
}
bool refuse_start(void (*)()) {
    g_starts.fetch_add(1);
    return false;
}

std::vector<uint32_t> g_sleeps;
void record_sleep(uint32_t ms) {
    g_sleeps.push_back(ms);
}

// Loop turns: each sleep runs the next scripted step.
int g_turn;
void (*g_script)(int turn);
// g_script has to be set before fb_thread runs, since it is called without a check. The turn
// number starts at 0 and goes up with each sleep.
void scripted_sleep(uint32_t ms) {
    g_sleeps.push_back(ms);
    g_script(g_turn++);
}

uint64_t g_now;
uint64_t fake_tick() {
    return g_now;
}

class GameWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // In this style the child of a death test starts the test program afresh instead of going
        // on from a fork, which matters in a program that also starts threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        mk_clock_override_for_tests(fake_tick);
        g_now = 100000;
        for (const char* name : {"VAVODO_FB_WINDOW", "VAVODO_FULLSCREEN", "VAVODO_TEST_ALTTAB", "VAVODO_FB_VA",
                                 "VAVODO_DPI_UNAWARE"})
            mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
        fb_window_reset_for_tests();
        fb_modes_reset_for_tests();
        fb_reset_for_tests();
        fb_game_window_reset_for_tests();
        fb_set_headless_for_tests(true);
        s_fb_running = 0;
        g_starts = 0;
        g_sleeps.clear();
        g_turn = 0;
        mk_dbg_tee = tmpfile();
    }
    void TearDown() override {
        fclose(mk_dbg_tee);
        mk_dbg_tee = nullptr;
        s_fb_running = 0;
        fb_game_window_reset_for_tests();
        fb_window_reset_for_tests();
        // The input layer's hooks are global, so those put in by fb_window_install are replaced
        // with the defaults here.
        g_input_host = input_host_defaults();
        mk_clock_override_for_tests(nullptr);
    }
    std::string log() { return vavodo_test::read_from_start(mk_dbg_tee); }
    void enable() {
        mk_setenv("VAVODO_FB_WINDOW", "1");
        mk_env_reset_for_tests();
    }
};

TEST_F(GameWindow, NothingWithoutTheSwitch) {
    fb_set_thread_starter_for_tests(count_start);
    EXPECT_EQ(fb_window_start(), 0);
    EXPECT_EQ(g_starts, 0);
    EXPECT_EQ(s_fb_running.load(), 0);
}

TEST_F(GameWindow, ParallelStartRequestsMakeOneThread) {
    enable();
    fb_set_thread_starter_for_tests(count_start);
    std::vector<std::thread> callers;
    std::atomic<int> ones{0};
    for (int i = 0; i < 8; i++)
        callers.emplace_back([&] {
            // All eight callers get 1, including the seven whose request did not create the
            // thread.
            if (fb_window_start() == 1) ones.fetch_add(1);
        });
    for (auto& t : callers) t.join();
    EXPECT_EQ(g_starts, 1);
    EXPECT_EQ(ones, 8);
    EXPECT_EQ(s_fb_running.load(), 1);
}

TEST_F(GameWindow, AFailedThreadCreationResetsTheFlag) {
    enable();
    fb_set_thread_starter_for_tests(refuse_start);
    // If the flag stayed set after the failure, the next request would take the thread as running
    // and not call the starter again.
    EXPECT_EQ(fb_window_start(), 0);
    EXPECT_EQ(s_fb_running.load(), 0);
    fb_set_thread_starter_for_tests(count_start);
    EXPECT_EQ(fb_window_start(), 1);  // the next request tries again
    EXPECT_EQ(g_starts, 2);
}

TEST_F(GameWindow, TheThreadOpensTheHeadlessWindowAndRunsItsLoop) {
    mk_setenv("VAVODO_FULLSCREEN", "2");
    mk_env_reset_for_tests();
    s_fb_running = 1;
    g_script = [](int turn) {
        if (turn == 0) {
            // The message is only queued here. The loop handles it on its next turn, which is why
            // the key is checked at turn 1 and not at turn 0.
            g_fb_window.post(0x100, 0x41, 0);  // A down
            return;
        }
        if (turn == 1) { EXPECT_EQ(xbox_FramebufferKeyDown(0x41), 1); }
        // This makes fb_thread return to the test. Clearing s_fb_running would end the whole
        // process, as the next test expects.
        fb_window_stop_for_tests();
    };
    fb_set_sleep_for_tests(scripted_sleep);
    fb_thread();
    EXPECT_EQ(xbox_FramebufferHwnd(), 1u);
    EXPECT_EQ(xbox_FramebufferIsFullscreen(), 2);
    // There is one sleep of 16 ms for each of the two turns.
    EXPECT_EQ(g_sleeps, (std::vector<uint32_t>{16, 16}));
    EXPECT_NE(log().find("  [FBWIN] framebuffer window open (640x480)\n"), std::string::npos);
}

TEST_F(GameWindow, LoopEndEndsTheProcessWithCodeZeroAfterTheLastLine) {
    s_fb_running = 1;
    g_script = [](int) { s_fb_running = 0; };
    fb_set_sleep_for_tests(scripted_sleep);
    // The exit happens in a child process, so the flag cleared by the script stays as it was in
    // this one. The text is matched against what the child wrote to stderr.
    EXPECT_EXIT(fb_thread(), ::testing::ExitedWithCode(0), "the game window's loop ended: the game ends with it");
}

TEST_F(GameWindow, ExitFromTheMainMenuEndsWithCodeZero) {
    s_fb_running = 1;
    EXPECT_EXIT(xbox_FramebufferRequestClose(), ::testing::ExitedWithCode(0), "Exit chosen in the main menu");
}

TEST_F(GameWindow, AltTabScriptLeavesAndComesBackTwice) {
    // The window is installed without running fb_thread, so no loop takes the posted messages and
    // they can be read from the queue below.
    fb_headless_install();
    fb_set_sleep_for_tests(record_sleep);
    fb_alttab_test(250);
    // The first sleep is the delay passed in; the pair 3000 and 6000 follows once for each of the
    // two rounds.
    EXPECT_EQ(g_sleeps, (std::vector<uint32_t>{250, 3000, 6000, 3000, 6000}));
    std::vector<std::pair<uint32_t, uintptr_t>> posted;
    fb_message m{};
    while (g_fb_window.next_message(&m)) posted.emplace_back(m.msg, m.wparam);
    // A wparam of 0 goes with leaving the game and 1 with coming back, in the same order as the
    // log lines.
    EXPECT_EQ(posted, (std::vector<std::pair<uint32_t, uintptr_t>>{{0x1C, 0}, {0x1C, 1}, {0x1C, 0}, {0x1C, 1}}));
    std::string text = log();
    EXPECT_NE(text.find("  [FBWIN] test: leaving the game\n  [FBWIN] test: back to the game\n"), std::string::npos);
}

TEST_F(GameWindow, InstallHandsTheWindowToTheKernelAndTheInputLayer) {
    // TearDown restores the input hooks but not the kernel's, so this test keeps a copy and puts
    // it back at the end.
    kernel_window_hooks saved = g_kernel_window;
    fb_window_install();
    mk_setenv("VAVODO_FB_VA", "0x80200000");
    mk_env_reset_for_tests();
    EXPECT_EQ(xbox_FramebufferWindowSet(0x80100000, 2560), 0x80200000u);
    mk_setenv("VAVODO_FB_VA", nullptr);
    mk_env_reset_for_tests();
    // Without a fixed address the hook answers 0, which tells the caller that its own address
    // stands.
    EXPECT_EQ(xbox_FramebufferWindowSet(0x80100000, 2560), 0u);
    xbox_FramebufferWindowStart();  // without VAVODO_FB_WINDOW: nothing
    EXPECT_EQ(s_fb_running.load(), 0);
    // The key is set directly in the window's table and then read and cleared through the input
    // layer's hooks, which shows that both use the same state.
    s_key_down[0x51] = 1;
    EXPECT_EQ(g_input_host.window_key_down(0x51), 1);
    g_input_host.window_key_clear(0x51);
    EXPECT_EQ(xbox_FramebufferKeyDown(0x51), 0);
    EXPECT_EQ(g_input_host.menu_pad, &xbox_GfxMenuPad);
    g_kernel_window = saved;
}

TEST_F(GameWindow, HeadlessPictureIsWrittenAsPng) {
    vavodo_test::TempDir dir;
    std::string path = (dir.path() / "window.png").string();
    fb_headless_install();
    EXPECT_FALSE(fb_headless_write_png(path.c_str()));  // nothing blitted yet
    std::vector<uint32_t> picture(640 * 480, 0x00102030);
    // Pixel 5 starts at byte 5 * 4 = 20 of the decoded RGBA data. Its 0x00RRGGBB value comes out
    // as FF, 80, 01, and alpha is written as 255 although the source has 0 there.
    picture[5] = 0x00FF8001;
    g_fb_window.blit(picture.data());
    ASSERT_TRUE(fb_headless_write_png(path.c_str()));
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(rgba, w, h, path), 0u);
    EXPECT_EQ(w, 640u);
    EXPECT_EQ(h, 480u);
    EXPECT_EQ(std::vector<unsigned char>(rgba.begin(), rgba.begin() + 4), (std::vector<unsigned char>{0x10, 0x20, 0x30, 255}));
    EXPECT_EQ(std::vector<unsigned char>(rgba.begin() + 20, rgba.begin() + 24),
              (std::vector<unsigned char>{0xFF, 0x80, 0x01, 255}));
    // The folder does not exist, so the file cannot be written and the failure is returned.
    EXPECT_FALSE(fb_headless_write_png((dir.path() / "missing" / "x.png").string().c_str()));
}

int g_refresh_reads, g_refresh_answer;
int fake_refresh() {
    g_refresh_reads++;
    return g_refresh_answer;
}

TEST_F(GameWindow, RefreshRateIsReadAtMostOnceASecondAndFailuresKeepTheLast) {
    // The display's function is replaced after SetUp has reset the modes, so no earlier reading is
    // cached.
    g_fb_display.refresh_hz = fake_refresh;
    g_refresh_reads = 0;
    g_refresh_answer = 144;
    EXPECT_EQ(xbox_DisplayRefreshHz(), 144);
    g_refresh_answer = 60;
    // A reading that is exactly 1000 ms old still counts as fresh; one more millisecond makes the
    // next call read again.
    g_now += 1000;
    EXPECT_EQ(xbox_DisplayRefreshHz(), 144);  // cached
    EXPECT_EQ(g_refresh_reads, 1);
    g_now += 1;
    EXPECT_EQ(xbox_DisplayRefreshHz(), 60);
    g_refresh_answer = 1;  // unusable
    g_now += 1001;
    // The display was asked a third time, but its answer of 1 is rejected and the last good rate
    // stays.
    EXPECT_EQ(xbox_DisplayRefreshHz(), 60);
    EXPECT_EQ(g_refresh_reads, 3);
}

}  // namespace
