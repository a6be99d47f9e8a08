// The main menu's added entries end to end: player 1's packets come from the
// input layer's fake pad through the real xbox_InputGetState (with the menus'
// pad filter the front-end tick installs), co-op's pad poll and the game's
// controller poll and queries, into the translated main-menu frame, whose
// down handler, colours and draw reach the menus through the game fixes'
// bridges. Down, down and A from Options reach Co-op and open the Options
// screen on the Co-op page, from the pad and from a script of player 1's
// steps (MK_P1SCRIPT) the pad filter plays into the packets. The mouse
// pointer over the same menu, through the front-end tick every frame: its
// hover moves the cursor onto Co-op or Versus and its click presses A.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "front_end_test.h"
#include "guest/core/controller_bench.h"
#include "guest/screens/level_select.h"
#include "guest/screens/logged_fakes.h"
#include "guest/screens/main_menu.h"
#include "guest/screens/main_menu_image.h"
#include "input/bindings.h"
#include "input/input_test_support.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/menus/main_menu.h"
#include "mods/menus/menu_hooks.h"
#include "mods/menus/menus_tick.h"
#include "mods/menus/pointer.h"
#include "pointer_bench.h"
#include "gpu/present.h"
#include "input/gfx_settings.h"
#include "window/overlay_menu.h"
#include "window/window_messages.h"
#include "runtime/controller_overrides.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/log_lines.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kScreenId = 0x004AD050, kMenu = 0x004B08B4;
constexpr uint32_t kNext = kMenu + 4, kState = kMenu + 0x10, kItem = kMenu + 0x14, kFade = kMenu + 0x204;
constexpr uint32_t kAcceptControl = 12;  // the control the game's accept query asks first

class MainMenuEndToEnd : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        layout_ = std::make_unique<KnownGuestLayout>();
        // The input layer over the fake desktop and controller (player 1 on
        // device 0), read directly by the runtime's controller overrides.
        for (const char* name : input_test::kVariables) mk_setenv(name, nullptr);
        mk_setenv("MK_USB_HLE", nullptr);
        mk_env_reset_for_tests();
        xbox_input_reset_for_tests();
        controller_overrides_reset_for_tests();
        saved_host_ = g_input_host;
        input_test::install(host_);
        host_.window = host_.front = 0x1000;
        host_.pad_of[0] = 0;
        xbox_BindDefaults(0);
        // The game's controller tables; its accept query's control is A.
        // The image's stick constants (zero 0, the signs 1): a pad at rest
        // points nowhere.
        ImagePlanter().roles();
        bench_.plant(controller_bench::kNatural);
        wr16(pad::kControlMap + 2 * kAcceptControl, 0);
        plant_main_menu_image();
        // What the menu's frame reaches besides the controls: the front end's
        // drawing, sounds, effects and screen work, faked.
        for (uint32_t a : {0xD27F0u, 0xEB440u, 0xD1BC0u, 0xD3C00u, 0xC3180u, 0xC32F0u, 0xCB7E0u, 0xE32A0u, 0xE7940u,
                           0xEC940u, 0xE00E0u, 0xE01E0u, 0xE0370u, 0xE3540u, 0xE3C40u, 0xE56C0u, 0xE4860u, 0xE0280u,
                           0x3ECD0u, 0xC9B60u, 0xC3610u, 0xE3AF0u, 0xC35E0u, 0xE08D0u, 0xE6AE0u})
            fakes_.add(a, nullptr);
        // The element draw: what the game fixes' bridge hooks around it, when
        // a test asks for the pointer's capture, then the draw noted.
        fakes_.add(0xC8940, [this](const FakeCall& c) {
            if (capture_) {
                mk_menu_el(c.ecx, c.ra);
                mk_menu_el_done(c.ecx);
            }
            return "draw " + std::to_string(c.ecx);
        });
        fakes_.add(0xCB490, nullptr, 4);
        fakes_.add(0x3FA60, [](const FakeCall& c) { g_eax = 0x03000000 + c.arg(0); return ""; }, 4);
        fakes_.add(0xC3640, [](const FakeCall& c) { return "sound " + std::to_string(c.arg(0)); });
        fakes_.add(0xC3680, [](const FakeCall& c) { return "sound " + std::to_string(c.arg(0)); });
        fakes_.add(0xCB130, nullptr, 8);
        fakes_.add(0xCB4C0, nullptr, 4);
        fakes_.add(0xCB590, [](const FakeCall& c) {
            return "cursor " + std::to_string(c.arg(1)) + " " + std::to_string(c.arg(2));
        }, 12);
        fakes_.add(0xC9240, nullptr, 4);
        fakes_.add(0xC36F0, nullptr);
        // The frame's end asks whether the primary pad is still there: it is.
        fakes_.add(0xE8740, [](const FakeCall&) { g_eax = 1; return ""; });
        sleep_ = std::make_unique<FakeFn>(0x000F8F31, 4);
        // The game's start-up opens the pads; the menu is entered and its
        // title's fade in settles, then the list is up on Options.
        GuestCall(0x000E82E0).pops(0).result(Result::None).run();
        ASSERT_NE(rd32(pad::record(0) + pad::kHandle), 0u);
        wr32(pad::kPrimaryPort, 0);
        wr32(kScreenId, 4);
        GuestCall(0x00079260).ecx(kMenu).args({8}).pops(4).result(Result::None).run();
        for (int n = 0; n < 12 && rd32(kFade) != 2; n++) frame(0);
        ASSERT_EQ(rd32(kFade), 2u);
        wr32(kState, 0);
        wr32(kItem, 2);
        fakes_.events.clear();
    }
    void TearDown() override {
        sleep_.reset();
        controller_overrides_reset_for_tests();
        xbox_input_reset_for_tests();
        g_input_host = saved_host_;
        for (const char* name : input_test::kVariables) mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
        xbox_pad_filter = nullptr;
        layout_.reset();
        FrontEndTest::TearDown();
    }
    // One game frame with `buttons` held on player 1's pad: the front-end
    // tick, the controller poll, the main menu's frame (al: done).
    uint32_t frame(uint16_t buttons) {
        host_.pads[0].buttons = buttons;
        host_.pads[0].packet++;
        now() += 16;
        mk_menus_tick();
        GuestCall(0x000E8B20).pops(0).result(Result::None).run();
        return GuestCall(0x000799A0).ecx(kMenu).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    // A press: one frame held, one released.
    uint32_t press_once(uint16_t buttons) {
        const uint32_t done = frame(buttons);
        return frame(0) | done;
    }
    // Player 1's script with `text` (steps timed from its first read, one
    // frame apart 16 ms), switched on.
    void script(const std::string& text) {
        const std::filesystem::path file = program() / "p1.txt";
        write_all(file, text);
        set_switch("MK_P1SCRIPT", file.string().c_str());
    }
    // The script played for `frames` frames with the pad at rest: whether
    // the menu's frame said it was done.
    uint32_t play(int frames) {
        uint32_t done = 0;
        for (int n = 0; n < frames; n++) done |= frame(0);
        return done;
    }
    // The game's Options screen once the main menu left for it: its first
    // frame's tick and draw.
    void options_first_frame() {
        wr32(kScreenId, 5);
        mk_menus_tick();
        g_ecx = heap(0x1000);
        vavodo_push32(0x0004D00D);
        vavodo_lookup(0x0007A4D0)();
    }
    // A faked call seen since the set-up.
    bool seen(const std::string& event) const {
        for (const std::string& e : fakes_.events)
            if (e == event) return true;
        return false;
    }
    bool capture_ = false;
    input_test::fake_host host_;
    input_host_services saved_host_{};
    controller_bench::ControllerBench bench_;
    screens_test::EventFakes fakes_;
    std::unique_ptr<FakeFn> sleep_;
    std::unique_ptr<KnownGuestLayout> layout_;
};

TEST_F(MainMenuEndToEnd, DownDownAndAFromOptionsOpenTheCoopPage) {
    EXPECT_EQ(xbox_pad_filter, &pad_filter_all) << "installed by the first tick";
    // Down: the game's own move to Credits.
    press_once(HPAD_DPAD_DOWN);
    EXPECT_EQ(rd32(kItem), 3u);
    // Down: onto Co-op, through the menus' down hook; the Options redirect
    // is in force.
    press_once(HPAD_DPAD_DOWN);
    EXPECT_EQ(rd32(kItem), 4u);
    EXPECT_EQ(rd32(kNext), 5u);
    EXPECT_TRUE(seen("cursor 20 372")) << "the swoosh on Co-op";
    EXPECT_TRUE(seen("draw " + std::to_string(0x004BA1C0))) << "Co-op drawn";
    // A: the main menu leaves for Options.
    uint32_t done = press_once(HPAD_A);
    for (int n = 0; n < 12 && !done; n++) done = frame(0);
    ASSERT_EQ(done, 1u);
    EXPECT_EQ(rd32(kNext), 5u);
    // The game's Options screen: its first frame's tick and draw show the
    // Co-op page.
    LogLines log;
    options_first_frame();
    EXPECT_EQ(mk_coop_menu_on, 1);
    EXPECT_EQ(mk_vs_menu_on, 0);
    EXPECT_TRUE(log.has("[COOPMENU] the Co-op menu opened\n")) << log.text();
    EXPECT_EQ(mk_coop_screen_req, 0) << "the request taken";
}

// A on Co-op as the pad filter's main-menu rule takes it: co-op on, the
// Co-op page asked for and the opening noted, the item put on Options and
// the press let through, so the game itself opens the Options screen.
// Enabled once the filter's rules are in.
TEST_F(MainMenuEndToEnd, AOnCoopIsChosenByThePadFilter) {
    press_once(HPAD_DPAD_DOWN);
    press_once(HPAD_DPAD_DOWN);
    ASSERT_EQ(rd32(kItem), 4u);
    uint32_t done = frame(HPAD_A);
    EXPECT_EQ(mk_coop_menu_on, 1);
    EXPECT_EQ(mk_vs_menu_on, 0);
    EXPECT_EQ(mk_coop_screen_req, 1);
    EXPECT_EQ(s_coop_opening, 1);
    EXPECT_EQ(s_open_item, 4);
    EXPECT_EQ(rd32(kItem), 2u);
    for (int n = 0; n < 12 && !done; n++) done = frame(0);
    ASSERT_EQ(done, 1u);
    EXPECT_EQ(rd32(kNext), 5u);
    LogLines log;
    options_first_frame();
    EXPECT_TRUE(log.has("[COOPMENU] the Co-op menu opened\n")) << log.text();
    EXPECT_FALSE(log.has("pressed through")) << "the choice was the filter's";
}

TEST_F(MainMenuEndToEnd, DownReachesExitAndStopsThere) {
    for (uint32_t item = 3; item <= 6; item++) {
        press_once(HPAD_DPAD_DOWN);
        EXPECT_EQ(rd32(kItem), item);
    }
    EXPECT_TRUE(seen("draw " + std::to_string(0x004BA400))) << "Exit drawn";
    press_once(HPAD_DPAD_DOWN);
    EXPECT_EQ(rd32(kItem), 6u) << "Exit is the last entry";
}

// A on Exit is the pad filter's (the main-menu entries' rule): the press
// never reaches the game, and the next colours end the program. Enabled
// once the filter's rules are in.
TEST_F(MainMenuEndToEnd, AOnExitEndsTheGame) {
    for (int n = 0; n < 4; n++) press_once(HPAD_DPAD_DOWN);
    ASSERT_EQ(rd32(kItem), 6u);
    EXPECT_EXIT(
        {
            for (int n = 0; n < 4; n++) press_once(HPAD_A);
        },
        ::testing::ExitedWithCode(0), "Exit chosen: the game ends");
}

// Down, down and A as player 1's script: each step one frame, a frame
// apart, played into the packets the game reads from the pad at rest.
TEST_F(MainMenuEndToEnd, AScriptedDownDownAndAOpenTheCoopPage) {
    script("0 16 DOWN\n32 48 DOWN\n64 80 A\n");
    {
        LogLines log;
        play(2);
        EXPECT_TRUE(log.has("[P1SCRIPT] 3 steps from ")) << log.text();
    }
    EXPECT_EQ(rd32(kItem), 3u) << "the game's own move to Credits";
    play(2);
    EXPECT_EQ(rd32(kItem), 4u) << "onto Co-op through the down hook";
    EXPECT_EQ(rd32(kNext), 5u);
    EXPECT_TRUE(seen("cursor 20 372")) << "the swoosh on Co-op";
    uint32_t done = 0;
    {
        LogLines log;
        done = frame(0);
        EXPECT_TRUE(log.has("[P1SCRIPT] step 2: A at 64 ms (screen 4)\n")) << log.text();
    }
    EXPECT_EQ(mk_coop_menu_on, 1);
    EXPECT_EQ(mk_vs_menu_on, 0);
    EXPECT_EQ(mk_coop_screen_req, 1);
    EXPECT_EQ(rd32(kItem), 2u) << "the game takes A on Options";
    for (int n = 0; n < 12 && !done; n++) done = frame(0);
    ASSERT_EQ(done, 1u) << "the main menu leaves";
    EXPECT_EQ(rd32(kNext), 5u) << "for the Options screen";
    LogLines log;
    options_first_frame();
    EXPECT_TRUE(log.has("[COOPMENU] the Co-op menu opened\n")) << log.text();
    EXPECT_EQ(mk_coop_screen_req, 0) << "the request taken";
}

// Four downs to Exit and A, scripted: the program ends with code 0. The
// script is set inside the statement, so a death test that starts the
// program again (Windows, or the thread-safe style) plays it from its start.
TEST_F(MainMenuEndToEnd, AScriptedAOnExitEndsTheGame) {
    EXPECT_EXIT(
        {
            script("0 16 DOWN\n32 48 DOWN\n64 80 DOWN\n96 112 DOWN\n128 144 A\n");
            play(8);
            if (rd32(kItem) != 6u) {
                std::fprintf(stderr, "the script's downs ended on item %u, not on Exit\n", rd32(kItem));
                std::_Exit(3);
            }
            play(4);
        },
        ::testing::ExitedWithCode(0), "Exit chosen: the game ends");
}


// The pointer over the main menu, every frame through the front-end tick:
// a window of 640 x 480 at (100, 50) whose cursor the test places, the
// element capture of the game's draws.
class PointerOverMainMenu : public MainMenuEndToEnd {
protected:
    void SetUp() override {
        MainMenuEndToEnd::SetUp();
        saved_window_ = bench_window_install();
        gpu_present_reset_for_tests();
        xbox_GfxSetIndex(17, 0);
        xbox_GfxSetIndex(18, 2);
        for (auto& c : xbox_fb_clicks) c.store(0);
        // The game's four entries as it lays them out: 440 wide at x 100,
        // a row every 30 from y 245 (the added ones follow on).
        for (uint32_t k = 0; k < 4; k++) {
            const uint32_t e = 0x00432E08 + app::MenuElement::kBytes * k;
            wr32(e + app::MenuElement::kX, 100);
            wr32(e + app::MenuElement::kY, 245 + 30 * k);
            wr32(e + app::MenuElement::kW, 440);
            wr32(e + app::MenuElement::kH, 25);
            wr8(e + app::MenuElement::kOn, 1);
            wr32(e + app::MenuElement::kShadow, 1);
        }
        capture_ = true;
        at(600, 20);
        frame(0);
        frame(0);
        fakes_.events.clear();
    }
    void TearDown() override {
        xbox_FramebufferMouseRelease();
        g_fb_window = saved_window_;
        overlay_menu_reset_for_tests();
        MainMenuEndToEnd::TearDown();
    }
    static void at(int x, int y) { bench_cursor_at(x, y); }
    static void click() { xbox_fb_clicks[0].fetch_add(1); }
    // The mouse over the added entry `name` at y: the game's cursor goes to
    // `item` at once, the swoosh to `swoosh`, and the main menu redirects to
    // Options; a click then presses A and the menu leaves, logging `logged`.
    void hover_and_click(const char* name, int y, uint32_t item, const char* swoosh,
                         std::initializer_list<const char*> logged) {
        at(320, y);
        frame(0);
        EXPECT_EQ(rd32(kItem), item) << "the cursor on " << name;
        EXPECT_TRUE(seen(swoosh)) << "the swoosh on " << name;
        EXPECT_EQ(rd32(kNext), 5u) << "the Options redirect";
        frame(0);
        click();
        uint32_t done = 0;
        LogLines log;
        for (int n = 0; n < 16 && !done; n++) done = frame(0);
        for (const char* line : logged) EXPECT_TRUE(log.has(line)) << log.text();
        ASSERT_EQ(done, 1u) << "the main menu leaves";
        EXPECT_EQ(rd32(kNext), 5u);
    }
    fb_window_services saved_window_{};
};

// The mouse over an added entry moves the game's cursor there at once; a
// click presses A, which the pad filter adds to player 1's packet, and the
// main menu leaves for the Options screen with the entry's page asked for.
TEST_F(PointerOverMainMenu, HoverAndClickOnCoopOpenTheCoopPage) {
    ASSERT_NO_FATAL_FAILURE(hover_and_click(
        "Co-op", 375, 4, "cursor 20 372",
        {"[MOUSE] A on 004BA1C0\n", "[MENU] Co-op chosen: co-op on, into the Co-op menu\n"}));
    EXPECT_EQ(mk_coop_menu_on, 1);
    EXPECT_EQ(mk_vs_menu_on, 0);
    LogLines log;
    options_first_frame();
    EXPECT_TRUE(log.has("[COOPMENU] the Co-op menu opened\n")) << log.text();
    EXPECT_EQ(mk_coop_screen_req, 0) << "the request taken";
}

TEST_F(PointerOverMainMenu, HoverAndClickOnVersusOpenTheVersusMenu) {
    ASSERT_NO_FATAL_FAILURE(
        hover_and_click("Versus", 405, 5, "cursor 20 400", {"[MENU] Versus chosen: into the Versus menu\n"}));
    EXPECT_EQ(mk_vs_menu_on, 1);
    EXPECT_EQ(mk_vs_screen_req, 1) << "the Versus page asked for";
}

// The entries by the pointer: on an entry or on its line right of the
// column; left of the column or off every line the cursor stays.
TEST_F(PointerOverMainMenu, TheEntryOnThePointersLine) {
    struct Case {
        int x, y;
        uint32_t item;
    } cases[] = {{50, 375, 2}, {225, 375, 4}, {414, 405, 5}, {415, 345, 3}, {320, 240, 3}, {600, 315, 2}, {99, 435, 2}};
    for (const Case& c : cases) {
        at(c.x, c.y);
        frame(0);
        frame(0);
        EXPECT_EQ(rd32(kItem), c.item) << c.x << "," << c.y;
    }
}

}  // namespace VAVODO_TEST_FILE
