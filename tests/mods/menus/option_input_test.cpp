// The option pages' input: the menu bits of a pad, when the pages count as
// up, the menu sounds, what the pad filter passes to the game on each page,
// the tick's navigation (the first tick, repeats, the Back item, leaving the
// Options screen, key capture, page 5's games, the wheel) and the pointer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brightness_slider.h"
#include "front_end_test.h"
#include "input/bindings.h"
#include "input/gfx_settings.h"
#include "input/input_host.h"
#include "input/input_testing.h"
#include "input/pad_state.h"
#include "menu_sounds.h"
#include "mods/menus/online_menu.h"
#include "mods/menus/option_input.h"
#include "mods/menus/option_pages.h"
#include "mods/net/lobby.h"
#include "mods/net/net_state.h"
#include "runtime/guest_args.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "window/window_messages.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using front_end::s_drawn;
using front_end::s_exit_frames;
using front_end::s_opt_obj;

// The guest word with the number of the screen the game shows. The tests write 5 for the Options
// screen and 4 or 6 for a screen that is not it.
constexpr uint32_t kScreenId = 0x004AD050;
// The guest word with the pad port the game itself reads. The filter compares a pad's port with it
// when B comes from another pad.
constexpr uint32_t kPrimaryPort = 0x001CB8B4;

// The menu's state lives in globals, so the fixture resets it both before and after each test. A
// test either calls the filter, the tick and the pointer by hand or runs whole frames with
// frame().
class OptionInput : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        reset();
        // window and foreground give the same handle and `*ours` is 1, so the input code finds its
        // own window in front and goes on reading keys.
        g_input_host.window = [] { return uintptr_t{0x1234}; };
        g_input_host.foreground = [](int* ours) {
            if (ours) *ours = 1;
            return uintptr_t{0x1234};
        };
        g_input_host.is_wine = [] { return 0; };
        // The held keys come from the table of keys() through this hook alone, as window_key_down
        // answers 0 for every key. The bound check keeps a code of 256 or more from reading past
        // the 256 bytes.
        g_input_host.async_key_down = [](uint32_t code) { return code < 256 && keys()[code] ? 1 : 0; };
        g_input_host.window_key_down = [](uint32_t) { return 0; };
        g_input_host.window_key_clear = [](uint32_t) {};
        sounds_ = std::make_unique<MenuSounds>();
        wr32(kScreenId, 5);
        wr32(kPrimaryPort, 0);
    }
    void TearDown() override {
        // Dropped before the resets and the base teardown, in the reverse order of SetUp.
        sounds_.reset();
        reset();
        FrontEndTest::TearDown();
    }
    static void reset() {
        xbox_input_reset_for_tests();
        // A save handler that does nothing, so options changed by a test are written nowhere.
        xbox_GfxSetSaveHandler([](const char*, const char*) {});
        front_end_reset_for_tests();
        net_reset_for_tests();
        net_live().s_post_wait = 1;  // cleared by the lobby's Leave
        xbox_fb_wheel = 0;
        std::memset(keys(), 0, 256);
    }
    // How often the lobby's Leave ran since the reset (0 or 1).
    static int leaves() { return net_live().s_post_wait ? 0 : 1; }
    // A function-local static, because the hook set in SetUp is a lambda without captures and
    // needs a table it can reach without `this`.
    static uint8_t* keys() {
        static uint8_t held[256];
        return held;
    }
    // Sets the whole keyboard, not just the listed keys: a key left out of the list is let go, and
    // an empty list lets go of all of them.
    static void hold_keys(std::initializer_list<uint32_t> held) {
        std::memset(keys(), 0, 256);
        for (uint32_t k : held) keys()[k] = 1;
    }
    // The pages drawn now.
    static void drawn() { s_drawn = now() | 1; }
    // analog[0] is A and analog[1] is B, each with a pressure of 0 to 255. They count as pressed
    // above 30, so the tests' 200 is a clear press that can still be told from the filter's own
    // 255.
    static xbox_pad_state pad(uint16_t buttons = 0, uint8_t a = 0, uint8_t b = 0) {
        xbox_pad_state p{};
        p.packet = 7;
        p.buttons = buttons;
        p.analog[0] = a;
        p.analog[1] = b;
        return p;
    }
    // One frame: drawn, the pad of port 0 through the filter, the tick;
    // `ms` later.
    static xbox_pad_state frame(xbox_pad_state p, uint64_t ms = 16) {
        // Has to come first: the filter and the tick treat the pages as up only for a short time
        // after a draw.
        drawn();
        mk_opt_filter(0, &p);
        mk_opt_tick();
        // The clock moves after the tick, so a test that wants the time of the last tick has to
        // take `ms` off now() again.
        now() += ms;
        return p;
    }
    // The pages up, their first tick taken and A, back and Start seen let
    // go (nothing held).
    static void open(int page) {
        open_page(page);
        frame(pad());
        frame(pad());
    }
    // The packet number is copied from `p` first, so it takes no part in the comparison: a muted
    // pad may keep its packet but must be zero everywhere else.
    static bool cleared(const xbox_pad_state& p) {
        xbox_pad_state zero{};
        zero.packet = p.packet;
        return std::memcmp(&zero, &p, sizeof p) == 0;
    }
    int moves() const { return sounds_->moves(); }
    int selects() const { return sounds_->selects(); }
    // Stands in for the game's sound function and counts its cues. It is a pointer so that SetUp
    // and TearDown decide how long the fake is in place.
    std::unique_ptr<MenuSounds> sounds_;
};

// --- the menu bits and the shown words ---

TEST_F(OptionInput, EachInputMakesItsMenuBit) {
    struct Case {
        const char* what;
        xbox_pad_state p;
        uint32_t bits;
    };
    auto stick = [](int16_t lx, int16_t ly) {
        xbox_pad_state p{};
        p.lx = lx;
        p.ly = ly;
        return p;
    };
    // The bounds are exclusive and tested on both sides: a stick at 16000 gives nothing and at
    // 16001 a direction, a button pressure of 30 gives nothing and 31 a press. B and Back share
    // one bit, so later code can't tell them apart by the bits.
    const Case cases[] = {
        {"nothing", pad(), 0},
        {"d-pad up", pad(XPAD_DPAD_UP), kBitUp},
        {"d-pad down", pad(XPAD_DPAD_DOWN), kBitDown},
        {"d-pad left", pad(XPAD_DPAD_LEFT), kBitLeft},
        {"d-pad right", pad(XPAD_DPAD_RIGHT), kBitRight},
        {"stick up at the bound", stick(0, 16000), 0},
        {"stick up past it", stick(0, 16001), kBitUp},
        {"stick down past it", stick(0, -16001), kBitDown},
        {"stick down at the bound", stick(0, -16000), 0},
        {"stick left past it", stick(-16001, 0), kBitLeft},
        {"stick right past it", stick(16001, 0), kBitRight},
        {"stick right at the bound", stick(16000, 0), 0},
        {"A at 30", pad(0, 30), 0},
        {"A at 31", pad(0, 31), kBitA},
        {"B at 30", pad(0, 0, 30), 0},
        {"B at 31", pad(0, 0, 31), kBitBack},
        {"Back", pad(XPAD_BACK), kBitBack},
        {"Start", pad(XPAD_START), kBitStart},
        {"a stick click is nothing", pad(XPAD_LS_CLICK), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(opt_menu_bits(c.p), c.bits) << c.what;
}

TEST_F(OptionInput, ThePagesCountAsUpFor400MsAfterADraw) {
    EXPECT_EQ(mk_opt_up(), 0) << "never drawn";
    // An odd stamp, as drawn() makes it, can never be 0, the value for "never drawn". 50000 | 1 is
    // 50001, so the pages stay up to 50001 + 399 and are down at 50001 + 400.
    s_drawn = 50000 | 1;
    now() = 50001 + 398;
    EXPECT_EQ(mk_opt_up(), 1);
    now() = 50001 + 399;
    EXPECT_EQ(mk_opt_up(), 1);
    now() = 50001 + 400;
    EXPECT_EQ(mk_opt_up(), 0);
    struct Case {
        // `ours` is 0 only for the game's own page. `coop` is 1 on the hub and pages such as the
        // co-op and online ones, and any running capture (`cap` 1 or 2) turns it to 0.
        int page, cap;
        int ours, coop;
    } const cases[] = {
        {kPageHub, 0, 1, 1},     {kPageGame, 0, 0, 0},  {kPageDisplay, 0, 1, 0}, {kPageControls, 0, 1, 0},
        {kPageControls, 1, 1, 0}, {kPageCoop, 0, 1, 1},  {kPageMenu, 0, 1, 1},    {kPagePad, 0, 1, 1},
        {kPageGameRows, 0, 1, 0}, {kPageOnline, 0, 1, 1}, {kPageCoop, 1, 1, 0},    {kPageHub, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " capture " << c.cap);
        s_page = c.page;
        s_cap = c.cap;
        drawn();
        EXPECT_EQ(mk_opt_up(), 1);
        EXPECT_EQ(mk_opt_ours(), c.ours);
        EXPECT_EQ(mk_opt_coop_page(), c.coop);
        // Exactly 400 ms is enough only because the clock is odd here: it stands at 50401 and
        // moves by 400, so drawn() stamps now() itself. At an even time the stamp would be 1 ms
        // ahead and the pages would still be up.
        now() += 400;
        EXPECT_EQ(mk_opt_ours(), 0);
        EXPECT_EQ(mk_opt_coop_page(), 0);
    }
}

TEST_F(OptionInput, TheMoveAndSelectSoundsAreTheGamesCues) {
    mk_opt_move_sound();
    mk_opt_select_sound();
    // Two calls give three cues, in this order.
    const std::vector<std::pair<uint32_t, float>> expect = {{2717, -1.0f}, {2718, 1.0f}, {2717, -1.0f}};
    EXPECT_EQ(sounds_->cues(), expect);
    // The cue number and the float that varies are compared above; this loop checks the arguments
    // that are the same for each cue.
    for (const FakeCall& c : sounds_->fake().recorded()) {
        EXPECT_EQ(c.ecx, 0u);
        EXPECT_EQ(c.arg(1), vavodo_bits(1.0f));
        EXPECT_EQ(c.arg(2), vavodo_bits(0.0f));
        EXPECT_EQ(c.arg(4), vavodo_bits(1.0f));
        EXPECT_EQ(c.arg(5), 0u);
    }
}

// --- the pad filter ---

TEST_F(OptionInput, TheFilterLeavesThePadAloneWhileThePagesAreDown) {
    // Nothing is drawn in this test, so the pages are down throughout, but the filter still notes
    // the number of the screen shown.
    wr32(kScreenId, 4);
    xbox_pad_state p = pad(XPAD_BACK | XPAD_START, 200, 200);
    const xbox_pad_state before = p;
    mk_opt_filter(0, &p);
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    EXPECT_EQ(s_fe_before, 4u);
    EXPECT_EQ(s_held_acc, 0u);
    // The screen before the Options screen is kept while it shows.
    wr32(kScreenId, 6);
    mk_opt_filter(0, &p);
    // On the Options screen itself the noted number is not overwritten. It stays 6, the last
    // screen seen before it.
    wr32(kScreenId, 5);
    mk_opt_filter(0, &p);
    EXPECT_EQ(s_fe_before, 6u);
}

TEST_F(OptionInput, MutedPadsAreClearedUntilTheQuietEnds) {
    drawn();
    // The mute ends when the clock reaches this time: the pad is cleared at now() and passes 1 ms
    // later, when the two are equal.
    s_quiet_until = now() + 1;
    // An old press, set to show that the mute also forgets what was held before it.
    s_held_last = kBitA;
    xbox_pad_state p = pad(XPAD_START, 200, 0);
    p.lx = 3000;
    mk_opt_filter(0, &p);
    EXPECT_TRUE(cleared(p));
    EXPECT_EQ(s_held_last, 0u);
    EXPECT_EQ(s_held_acc, 0u);
    now() += 1;
    p = pad(XPAD_START, 200, 0);
    mk_opt_filter(0, &p);
    EXPECT_EQ(s_held_acc, kBitA | kBitStart);
}

TEST_F(OptionInput, WhatTheGameSeesOnEachPage) {
    // The last three fields are what the game should get. On the hub only B gets through, and Back
    // turns into a B of 255. On page 5 the rest of the pad passes along with a back press, while
    // during the exit frames the pad is emptied and only B is set.
    struct Case {
        const char* what;
        int page;
        int exit_frames;
        int two_players;
        xbox_pad_state in;
        uint16_t buttons;
        uint8_t a, b;
    } const cases[] = {
        {"a page owns the input", kPageDisplay, 0, 0, pad(XPAD_START | XPAD_DPAD_UP, 200), 0, 0, 0},
        {"a page owns back too", kPageControls, 0, 0, pad(XPAD_BACK, 0, 200), 0, 0, 0},
        {"the game's page loses back only", kPageGame, 0, 0, pad(XPAD_BACK | XPAD_START, 200, 200), XPAD_START, 200,
         0},
        {"the hub keeps A from the game", kPageHub, 0, 0, pad(XPAD_START, 200), 0, 0, 0},
        {"B on the hub reaches the game", kPageHub, 0, 0, pad(0, 0, 200), 0, 0, 200},
        {"Back on the hub is B for the game", kPageHub, 0, 0, pad(XPAD_BACK), 0, 0, 255},
        {"page 5 without back", kPageMenu, 0, 0, pad(XPAD_START, 200), 0, 0, 0},
        {"Back on page 5 is B for the game", kPageMenu, 0, 0, pad(XPAD_BACK | XPAD_START, 200), XPAD_START, 200, 255},
        {"page 5's exit frames", kPageMenu, 3, 0, pad(XPAD_START, 200), 0, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        front_end_reset_for_tests();
        // Keeps a back press on its own pad, so each case shows the filter's work on one pad
        // alone.
        set_switch("MK_OPT_BACKONEPORT", "1");
        s_page = c.page;
        s_exit_frames = c.exit_frames;
        xbox_input_two_players = static_cast<uint32_t>(c.two_players);
        drawn();
        xbox_pad_state p = c.in;
        mk_opt_filter(0, &p);
        EXPECT_EQ(p.buttons, c.buttons);
        EXPECT_EQ(p.analog[0], c.a);
        EXPECT_EQ(p.analog[1], c.b);
        // The bits are taken from the pad as it came in, before the filter clears or rewrites it.
        // Otherwise the pages could not react to a button they keep from the game.
        EXPECT_EQ(s_held_acc, opt_menu_bits(c.in)) << "the tick sees what was held";
        if (c.exit_frames) {
            // Each filtered pad state uses up one exit frame, here 3 to 2.
            EXPECT_EQ(s_exit_frames, c.exit_frames - 1);
        }
    }
}

TEST_F(OptionInput, BOnAnyPadReachesEveryPadFor70Ms) {
    LogLines log;
    wr32(kPrimaryPort, 0);
    open_page(kPageHub);
    xbox_input_two_players = 1;
    drawn();
    xbox_pad_state second = pad(0, 0, 200);
    // The second pad's own B is raised as well, from 200 to 255.
    mk_opt_filter(1, &second);
    EXPECT_EQ(count_of(log.text(), "[OPTIONS] back from port 1 (the game's port 0): to every pad\n"), 1u);
    EXPECT_EQ(count_of(log.text(), "[OPTIONS] B on the first page: leaving\n"), 1u);
    EXPECT_EQ(s_leave_pending, 1) << "the second pad leaves the hub";
    EXPECT_EQ(second.analog[1], 255);
    // The game's own port sees B meanwhile, and no longer from 70 ms on.
    for (const auto& [after, b] : {std::pair<uint64_t, int>{0, 255}, {69, 255}, {70, 0}}) {
        SCOPED_TRACE(after);
        // The clock goes back to the press after each round, so 0, 69 and 70 are all counted from
        // the press and do not add up.
        const uint64_t at = now();
        now() += after;
        drawn();
        xbox_pad_state first = pad();
        mk_opt_filter(0, &first);
        EXPECT_EQ(first.analog[1], b);
        now() = at;
    }
    // Once per 400 ms.
    LogLines later;
    // The clock stands at the press again, so this is 399 ms after it and logs nothing; 1 ms later
    // the 400 ms are over and the line comes once. `second` still holds the 255 from the first
    // call, which keeps B pressed throughout.
    now() += 399;
    drawn();
    mk_opt_filter(1, &second);
    now() += 1;
    drawn();
    mk_opt_filter(1, &second);
    EXPECT_EQ(count_of(later.text(), "to every pad\n"), 1u);
    EXPECT_EQ(count_of(later.text(), "[OPTIONS] B on the first page: leaving\n"), 0u) << "the leave is pending";
}

// The same B on the second pad as in the test above, but with the switch on: it does not reach
// port 0, starts no leave of the hub and logs nothing.
TEST_F(OptionInput, OnePortKeepsBackToItsPadAndTheHubToTheGame) {
    set_switch("MK_OPT_BACKONEPORT", "1");
    LogLines log;
    open_page(kPageHub);
    xbox_input_two_players = 1;
    drawn();
    xbox_pad_state second = pad(0, 0, 200);
    mk_opt_filter(1, &second);
    xbox_pad_state first = pad();
    mk_opt_filter(0, &first);
    EXPECT_EQ(first.analog[1], 0);
    EXPECT_EQ(s_leave_pending, 0);
    EXPECT_EQ(log.text(), "");
}

TEST_F(OptionInput, AHeldBackThatActedIsKeptFromTheGameUntilLetGo) {
    set_switch("MK_OPT_BACKONEPORT", "1");
    open_page(kPageHub);
    // The state a page leaves behind when B has just taken it back to the hub. Without the block
    // the same held B would go on to the game and leave the Options screen too.
    s_b_block = 1;
    drawn();
    xbox_pad_state p = pad(0, 0, 200);
    mk_opt_filter(0, &p);
    EXPECT_TRUE(cleared(p)) << "not the hub's back: the pages own it";
    EXPECT_EQ(s_b_block, 1);
    // One pad state without B lifts the block, and the next B passes unchanged.
    p = pad();
    mk_opt_filter(0, &p);
    EXPECT_EQ(s_b_block, 0);
    p = pad(0, 0, 200);
    mk_opt_filter(0, &p);
    EXPECT_EQ(p.analog[1], 200);
}

TEST_F(OptionInput, BackOnTheCoopMenuSwitchesCoopOff) {
    set_switch("MK_OPT_BACKONEPORT", "1");
    open_page(kPageMenu);
    // The versus menu is the co-op menu with this flag set, so back has to clear the versus flags
    // along with the co-op one.
    s_vsmenu = 1;
    mk_coop_menu_on = 1;
    mk_vs_menu_on = 1;
    mk_vs_start_pending = 1;
    LogLines log;
    drawn();
    xbox_pad_state p = pad(XPAD_BACK);
    mk_opt_filter(0, &p);
    EXPECT_EQ(mk_coop_menu_on, 0);
    EXPECT_EQ(mk_vs_menu_on, 0);
    EXPECT_EQ(mk_vs_start_pending, 0);
    EXPECT_EQ(log.text(), "[COOPMENU] back: co-op off\n");
    EXPECT_EQ(leaves(), 0);
    // A game already chosen stays.
    mk_coop_menu_on = 1;
    // Nonzero once a game is chosen: the button's number plus 1. `p` came back from the first call
    // with B at 255, so this second call is a back press as well, and it must not undo the choice.
    mk_coop_menu_go = 1;
    mk_opt_filter(0, &p);
    EXPECT_EQ(mk_coop_menu_on, 1);
}

TEST_F(OptionInput, BackOnTheOnlineMenuLeavesTheLobby) {
    set_switch("MK_OPT_BACKONEPORT", "1");
    open_page(kPageMenu);
    s_netmenu = 1;
    drawn();
    xbox_pad_state p = pad(0, 0, 200);
    mk_opt_filter(0, &p);
    EXPECT_EQ(leaves(), 1);
    EXPECT_EQ(s_netmenu, 0);
    // The press still goes on to the game after the lobby is left, at its own pressure.
    EXPECT_EQ(p.analog[1], 200);
}

TEST_F(OptionInput, AWaitingJoinerMovesNothing) {
    open_page(kPageMenu);
    s_netmenu = 1;
    // A welcomed co-op joiner while the host chooses the save.
    net_live().s_role = 2;
    net_live().s_welcomed = 1;
    // All three conditions are set together here: the joiner's role, the welcome and the host's
    // choice of a save.
    settings_host_save() = 1;
    drawn();
    xbox_pad_state p = pad(XPAD_START | XPAD_DPAD_DOWN, 200, 200);
    mk_opt_filter(0, &p);
    EXPECT_TRUE(cleared(p));
    EXPECT_EQ(s_held_acc, 0u);
    // The last three arguments are: pointer moved, button clicked, button held. The result 1 says
    // the pages took the pointer, so the game doesn't get it, though the click changes nothing.
    EXPECT_EQ(mk_opt_mouse(300, 200, 1, 1, 1), 1);
    EXPECT_EQ(s_sel, 0);
}

TEST_F(OptionInput, TypingTheAddressKeepsBackAndSidewaysFromTheMenu) {
    set_switch("MK_OPT_BACKONEPORT", "1");
    open_page(kPageMenu);
    s_netmenu = 1;
    // On this page s_sel counts the two buttons first, so row r is 2 + r.
    s_sel = 2 + 5;  // the address row
    s_net_type_t = now();
    // 1 ms short of the 600 ms after the last typed key during which back and sideways are held
    // off.
    now() += 599;
    drawn();
    xbox_pad_state p = pad(XPAD_BACK | XPAD_DPAD_LEFT | XPAD_DPAD_DOWN, 0, 200);
    mk_opt_filter(0, &p);
    EXPECT_EQ(s_held_acc, 0u) << "no back, no sideways, no down without the arrow key";
    EXPECT_EQ(leaves(), 0);
    // The arrow key down keeps up and down.
    hold_keys({0x28});
    s_held_acc = 0;
    p = pad(XPAD_DPAD_DOWN);
    mk_opt_filter(0, &p);
    EXPECT_EQ(s_held_acc, kBitDown);
    // Backspace held keeps it away however long ago the last key was.
    hold_keys({0x08});
    // Now 600 ms after the last key, so the time alone would let back through; only the held
    // Backspace (0x08) still stops it.
    now() += 1;
    drawn();
    // Cleared by hand, because no tick runs here to take the bits of the filter calls before.
    s_held_acc = 0;
    p = pad(0, 0, 200);
    mk_opt_filter(0, &p);
    EXPECT_EQ(s_held_acc, 0u);
    // 600 ms after the last key, back works again (and leaves the menu).
    hold_keys({});
    p = pad(0, 0, 200);
    mk_opt_filter(0, &p);
    EXPECT_EQ(s_held_acc, kBitBack);
    EXPECT_EQ(leaves(), 1);
}

// --- the tick ---

TEST_F(OptionInput, ThePressThatOpenedThePagesDoesNotChoose) {
    open_page(kPageHub);
    // A is down from the first frame after the pages open and stays down, so neither frame counts
    // as a press. The tick has to see A up once before it chooses.
    frame(pad(0, 200));
    frame(pad(0, 200));
    EXPECT_EQ(s_page, kPageHub);
    frame(pad());
    frame(pad(0, 200));
    EXPECT_EQ(s_page, kPageGame) << "a new press opens General Options";
    EXPECT_EQ(selects(), 1);
}

TEST_F(OptionInput, HoldingDownMovesOnceThenRepeats) {
    open(kPageDisplay);
    // Down held from t0: once, then past 400 ms, then every 120 ms.
    const uint64_t t0 = now();
    std::vector<uint64_t> moved;
    int last = s_sel;
    for (int i = 0; i < 60; i++) {
        frame(pad(XPAD_DPAD_DOWN), 10);
        // frame() has already moved the clock on by 10, so 10 is taken off to get the time of the
        // tick that moved.
        if (s_sel != last) moved.push_back(now() - 10 - t0), last = s_sel;
    }
    // The ticks come at 0, 10, 20 and so on to 590. The first repeat needs more than 400 ms, so it
    // falls on 410, and the next 120 ms later on 530. The one after would be at 650, past the end
    // of the loop.
    const std::vector<uint64_t> expect = {0, 410, 530};
    EXPECT_EQ(moved, expect);
    EXPECT_EQ(moves(), 3);
    // Let go and press again: at once.
    frame(pad());
    frame(pad(XPAD_DPAD_DOWN));
    // Three moves while held took the selection from 0 to 3, and the new press adds one without
    // waiting for a repeat.
    EXPECT_EQ(s_sel, 4);
}

TEST_F(OptionInput, TheHubMovesOpensAndReachesTheBackItem) {
    open(kPageHub);
    frame(pad(XPAD_DPAD_UP));
    EXPECT_EQ(s_hub_sel, 0);
    EXPECT_EQ(moves(), 0) << "nothing above the first";
    // The empty frame after each press makes the next one new. Held without it, Down would wait
    // for the repeat time and move only once here.
    for (int i = 0; i < 3; i++) frame(pad(XPAD_DPAD_DOWN)), frame(pad());
    EXPECT_EQ(s_hub_sel, 3);
    frame(pad(XPAD_DPAD_DOWN));
    EXPECT_EQ(s_on_back, 1) << "down on the last entry";
    frame(pad());
    frame(pad(XPAD_DPAD_UP));
    EXPECT_EQ(s_on_back, 0) << "up leaves the Back item";
    frame(pad());
    frame(pad(0, 200));
    // s_hub_sel stayed 3 while the Back item was selected, so A opens the fourth entry.
    EXPECT_EQ(s_page, kPageCoop);
    EXPECT_EQ(s_sel, 0);
    EXPECT_EQ(selects(), 1);
}

TEST_F(OptionInput, BackOnAPageGoesBackAndBlocksTheHeldB) {
    struct Case {
        const char* what;
        // ret_page and ret_sel are where the pad page returns to. online_hub tells whether the
        // online options were opened from the hub (1) or from the Online menu (0).
        int page, ret_page, ret_sel, online_hub;
        int to_page, to_sel, netmenu;
    } const cases[] = {
        {"display to the hub", kPageDisplay, 0, 0, 0, kPageHub, 3, 0},
        {"pad page to its return point", kPagePad, kPageCoop, 15, 0, kPageCoop, 15, 0},
        {"online options to the hub", kPageOnline, 0, 0, 1, kPageHub, 3, 0},
        {"online options to the Online menu", kPageOnline, 0, 0, 0, kPageMenu, 2 + 7, 1},
        {"the game's page to the hub", kPageGame, 0, 0, 0, kPageHub, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        front_end_reset_for_tests();
        sounds_->clear();
        set_switch("MK_OPT_BACKONEPORT", "1");
        open(c.page);
        s_sel = 3;
        s_ret_page = c.ret_page;
        s_ret_sel = c.ret_sel;
        s_online_hub = c.online_hub;
        frame(pad(0, 0, 200));
        EXPECT_EQ(s_page, c.to_page);
        // The hub keeps its selection in s_hub_sel, so s_sel is not compared there.
        if (c.to_page != kPageHub) {
            EXPECT_EQ(s_sel, c.to_sel);
        }
        EXPECT_EQ(s_netmenu, c.netmenu);
        // B is still held after the page changed. The block keeps this one press from also leaving
        // the hub.
        EXPECT_EQ(s_b_block, 1);
        EXPECT_EQ(moves(), 1);
    }
}

TEST_F(OptionInput, TheBackItemOfAPageAndOfTheHub) {
    // This page has a single row, so the first Down already goes past the last row onto the Back
    // item.
    open(kPageGameRows);
    frame(pad(XPAD_DPAD_DOWN));
    EXPECT_EQ(s_on_back, 1) << "down on the only row";
    frame(pad());
    frame(pad(0, 200));
    EXPECT_EQ(s_page, kPageHub) << "choose runs the Back item";
    EXPECT_EQ(s_on_back, 0);
    EXPECT_EQ(s_b_block, 1);
    // On the hub, back only leaves the item; choose leaves the screen.
    s_on_back = 1;
    // A frame with B up, to lift the block left by the Back item; the B in the next frame is then
    // a new press.
    frame(pad());
    frame(pad(0, 0, 200));
    EXPECT_EQ(s_on_back, 0);
    EXPECT_EQ(s_leave_pending, 0);
    s_on_back = 1;
    frame(pad());
    // Start chooses just as A does.
    frame(pad(XPAD_START));
    EXPECT_EQ(s_leave_pending, 1);
    // MK_NOBACKLEAF: no Back item.
    set_switch("MK_NOBACKLEAF", "1");
    open(kPageGameRows);
    frame(pad(XPAD_DPAD_DOWN));
    EXPECT_EQ(s_on_back, 0);
}

TEST_F(OptionInput, TheHubLeavesTheOptionsScreenOnceEverythingIsLetGo) {
    FakeFn sound7(0x000C3680, 0);
    // Tells the fake to record seven arguments, which the comparison of the whole call below
    // needs.
    sound7.args(7);
    FakeFn fade(0x000C35E0, 0);
    const uint32_t obj = heap(64);
    s_opt_obj = obj;
    // The fields of the screen object used here: +8 is the screen to go to, +4 receives it when
    // the leave happens, and +16 is the state, where 2 means ready and 3 is set by the leave. +20
    // is set to 1.0 with it.
    wr32(obj + 8, 4);
    wr32(obj + 16, 2);
    open(kPageHub);
    // Only asks for the leave. A later tick carries it out, once no button, Start or mouse button
    // is held, so that the press doesn't reach the next screen.
    back_activate();
    EXPECT_EQ(s_leave_pending, 1);
    EXPECT_EQ(moves(), 0) << "the hub's Back plays nothing";
    LogLines log;
    frame(pad(XPAD_START));
    EXPECT_EQ(s_leave_pending, 1) << "Start still held";
    s_mouse_down = 1;
    frame(pad());
    EXPECT_EQ(s_leave_pending, 1) << "the mouse button still held";
    s_mouse_down = 0;
    frame(pad());
    EXPECT_EQ(s_leave_pending, 0);
    ASSERT_EQ(sound7.count(), 1u);
    const std::vector<uint32_t> args = {2705, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0, 0};
    EXPECT_EQ(sound7.calls[0].args, args);
    EXPECT_EQ(fade.count(), 1u);
    EXPECT_EQ(rd32(obj + 4), 4u);
    EXPECT_EQ(rd32(obj + 16), 3u);
    EXPECT_EQ(rd32(obj + 20), vavodo_bits(1.0f));
    EXPECT_EQ(log.text(), "[OPTIONS] Back: Options left for screen 4\n");
    // The pads are muted for 350 ms.
    drawn();
    xbox_pad_state p = pad(XPAD_START);
    mk_opt_filter(0, &p);
    EXPECT_TRUE(cleared(p));
    // The leave ran in the last tick, 16 ms before the present clock, and the mute counts 350 ms
    // from there.
    EXPECT_EQ(s_quiet_until, now() - 16 + 350);
}

TEST_F(OptionInput, TheLeaveToPlayHasNoFadeAndAnUnreadyScreenStays) {
    FakeFn sound7(0x000C3680, 0);
    FakeFn fade(0x000C35E0, 0);
    const uint32_t obj = heap(64);
    s_opt_obj = obj;
    // Going to screen 6 plays the sound and writes the screen number as for screen 4, but does not
    // call the fade.
    wr32(obj + 8, 6);
    wr32(obj + 16, 2);
    open(kPageHub);
    back_activate();
    frame(pad());
    EXPECT_EQ(sound7.count(), 1u);
    EXPECT_EQ(fade.count(), 0u);
    EXPECT_EQ(rd32(obj + 4), 6u);
    // Not settled: nothing changes.
    wr32(obj + 4, 0);
    wr32(obj + 16, 1);
    LogLines log;
    back_activate();
    frame(pad());
    EXPECT_EQ(log.text(), "[OPTIONS] Back: the screen not ready (state 1)\n");
    EXPECT_EQ(rd32(obj + 4), 0u);
    EXPECT_EQ(sound7.count(), 1u);
    // An unknown screen object is not ready either.
    LogLines later;
    // Without an object there is no state to read; the line reports 0 and the tick writes nothing.
    s_opt_obj = 0;
    back_activate();
    frame(pad());
    EXPECT_EQ(later.text(), "[OPTIONS] Back: the screen not ready (state 0)\n");
}

TEST_F(OptionInput, AHeldInputLeavesAfterTwoSeconds) {
    FakeFn sound7(0x000C3680, 0);
    FakeFn fade(0x000C35E0, 0);
    const uint32_t obj = heap(64);
    s_opt_obj = obj;
    wr32(obj + 16, 2);
    open(kPageHub);
    back_activate();
    // The ticks come every 100 ms with Start held. The one at exactly 2000 ms still waits, and the
    // one at 2100 ms, after the loop, leaves in spite of the held button.
    const uint64_t t0 = now();
    while (now() - t0 <= 2000) frame(pad(XPAD_START), 100);
    EXPECT_EQ(s_leave_pending, 1);
    frame(pad(XPAD_START));
    EXPECT_EQ(s_leave_pending, 0);
    EXPECT_EQ(sound7.count(), 1u);
}

TEST_F(OptionInput, KeyCaptureBindsCancelsOrClears) {
    open(kPageControls);
    s_sel = 7;  // "A Button:"
    const uint32_t old_key = xbox_BindKey(0, 0);
    ASSERT_NE(old_key, 0u);
    struct Case {
        const char* what;
        uint32_t key;
        uint32_t bound;  // the first key afterwards (old_key: kept)
        const char* line;
    } const cases[] = {
        {"Esc cancels", 0x1B, old_key, "[OPTIONS] A Button: (cancelled)\n"},
        {"a key binds", 0x4B, 0x4B, "[OPTIONS] A Button: K\n"},
        {"Delete clears", 0x2E, 0, "[OPTIONS] A Button: cleared\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the default keys; otherwise the K bound by the second would still
        // be there in the third.
        xbox_BindResetAll();
        sounds_->clear();
        hold_keys({0x0D});  // Enter, held when the capture starts
        // Choosing the row starts the capture. s_cap is 1 while it waits for a key, 2 once a key
        // has settled it and until all keys are up, and 0 when it is over.
        activate(&rows(nullptr)[s_sel]);
        EXPECT_EQ(s_cap, 1);
        LogLines log;
        frame(pad());
        EXPECT_EQ(s_cap, 1) << "a key held at the start";
        // Enter stays in the list on purpose: it was down at the start and must go on being
        // ignored while other keys are tried.
        hold_keys({0x0D, 0xA0, 0x5B, 0x79});
        frame(pad());
        EXPECT_EQ(s_cap, 1) << "Shift, the Windows key and F10 are refused";
        hold_keys({0x0D, c.key});
        frame(pad());
        EXPECT_EQ(s_cap, 2);
        std::string line = c.line;
        // The name is asked for at run time, so the expected line agrees with whatever name the
        // binding code gives the key.
        if (c.key == 0x4B) line = std::string("[OPTIONS] A Button: ") + xbox_BindKeyName(0x4B) + "\n";
        EXPECT_EQ(log.text(), line);
        if (c.bound == old_key) {
            EXPECT_EQ(xbox_BindKey(0, 0), old_key);
        } else if (c.bound == 0) {
            EXPECT_EQ(xbox_BindKey(0, 0), 0u);
        } else {
            bool found = false;
            // The new key may land in any of the action's three slots, so all are searched.
            for (int slot = 0; slot < 3; slot++) found |= xbox_BindKey(0, slot) == c.bound;
            EXPECT_TRUE(found);
        }
        EXPECT_EQ(moves(), 1);
        frame(pad());
        // The captured key is still down. Ending the capture now would let that same key act on
        // the menu.
        EXPECT_EQ(s_cap, 2) << "until every key is up";
        hold_keys({});
        frame(pad());
        EXPECT_EQ(s_cap, 0);
    }
}

TEST_F(OptionInput, AKeyHeldAtTheStartBindsOncePressedAgain) {
    open(kPageControls);
    s_sel = 7;
    hold_keys({0x4B});
    activate(&rows(nullptr)[s_sel]);
    frame(pad());
    EXPECT_EQ(s_cap, 1);
    hold_keys({});
    // This tick sees K up, and that is what makes the next K a new press. Without it K would still
    // count as held from the start.
    frame(pad());
    hold_keys({0x4B});
    frame(pad());
    EXPECT_EQ(s_cap, 2);
    // The capture ends when the pages go down.
    s_cap = 1;
    now() += 400;
    // The tick alone, since frame() would draw the pages again and keep them up.
    mk_opt_tick();
    EXPECT_EQ(s_cap, 0);
}

TEST_F(OptionInput, ChoosingACoopOrVersusGameRunsTheExitFrames) {
    struct Case {
        const char* what;
        int vsmenu, button;
        const char* chosen;
    } const cases[] = {
        {"co-op New Game", 0, 0, "[COOPMENU] New Game chosen\n"},
        {"co-op Load Game", 0, 1, "[COOPMENU] Load Game chosen\n"},
        {"versus", 1, 0, "[COOPMENU] Start Match chosen (Versus)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        front_end_reset_for_tests();
        sounds_->clear();
        s_vsmenu = c.vsmenu;
        open(kPageMenu);
        s_sel = c.button;
        LogLines log;
        frame(pad(0, 200));
        // Stored as the button plus 1, so that 0 can stand for no game chosen.
        EXPECT_EQ(mk_coop_menu_go, c.button + 1);
        EXPECT_EQ(s_exit_frames, 8);
        EXPECT_EQ(mk_vs_start_pending, c.vsmenu);
        EXPECT_EQ(mk_vs_menu_on, c.vsmenu);
        EXPECT_EQ(selects(), 1);
        // Built from the current settings and not from fixed names, so the check holds for any
        // default match. Only the versus case expects this line.
        const std::string match = std::string("[VSMENU] match: ") + s_vs_modes[s_vs_mode] + ", player 1 " +
                                  s_vs_heroes[s_vs_hero[0]].key + ", player 2 " + s_vs_heroes[s_vs_hero[1]].key +
                                  ", arena " + s_vs_arenas[s_vs_arena].name + "\n";
        EXPECT_EQ(log.text(), c.vsmenu ? c.chosen + match : std::string(c.chosen));
        // The game's screen then sees B for 8 pad states.
        int with_b = 0;
        // The frame that chose had run its filter before its tick, so all 8 exit frames are still
        // to come. Of these ten pad states the first eight carry B at 255.
        for (int i = 0; i < 10; i++) {
            drawn();
            xbox_pad_state p = pad();
            mk_opt_filter(0, &p);
            with_b += p.analog[1] == 255 ? 1 : 0;
        }
        EXPECT_EQ(with_b, 8);
        // Nothing more is chosen meanwhile.
        frame(pad());
        frame(pad(0, 200));
        EXPECT_EQ(selects(), 1);
    }
}

TEST_F(OptionInput, PageFiveMovesThroughButtonsAndRowsAndStepsRows) {
    open(kPageMenu);
    frame(pad(XPAD_DPAD_UP));
    EXPECT_EQ(s_sel, 0);
    frame(pad());
    frame(pad(XPAD_DPAD_DOWN)), frame(pad()), frame(pad(XPAD_DPAD_DOWN)), frame(pad());
    EXPECT_EQ(s_sel, 2) << "the two buttons, then \"Players:\"";
    // Setting 7 is the number of players, which the selected row steps.
    const int players = mk_coop_setting(7);
    frame(pad(XPAD_DPAD_RIGHT));
    EXPECT_EQ(mk_coop_setting(7), players + 1);
    // Down on the last row does nothing.
    s_sel = 2 + 12;
    frame(pad());
    frame(pad(XPAD_DPAD_DOWN));
    EXPECT_EQ(s_sel, 14);
    EXPECT_EQ(s_on_back, 0);
    // Not on the Options screen: nothing.
    wr32(kScreenId, 4);
    frame(pad());
    frame(pad(XPAD_DPAD_UP));
    EXPECT_EQ(s_sel, 14);
}

TEST_F(OptionInput, TheOnlineMenuOpensItsOptionsAndIsLeftWithTheLobby) {
    s_netmenu = 1;
    open(kPageMenu);
    s_sel = 2 + 7;  // "Online Options"
    LogLines log;
    frame(pad(0, 200));
    EXPECT_EQ(s_page, kPageOnline);
    // 0 makes back return to the Online menu and not to the hub.
    EXPECT_EQ(s_online_hub, 0);
    EXPECT_EQ(log.text(), "[NETMENU] Online Options\n");
    EXPECT_EQ(selects(), 1);
    // Still the online menu's: the lobby stays.
    frame(pad());
    EXPECT_EQ(leaves(), 0);
    // The pages go down while a lobby exists: it is left.
    LogLines later;
    net_live().s_role = 1;  // hosting
    now() += 400;
    // Again without a draw. This is the tick that finds the pages down and leaves the lobby, which
    // also sets the role back to 0.
    mk_opt_tick();
    EXPECT_EQ(leaves(), 1);
    EXPECT_EQ(net_live().s_role, 0);
    EXPECT_EQ(s_netmenu, 0);
    EXPECT_TRUE(later.has("[NETMENU] the Online menu left: out of the online game\n")) << later.text();
    EXPECT_TRUE(later.has("[NET] left the online game\n")) << later.text();
}

TEST_F(OptionInput, TheCoopFlowOfAnOnlineGameKeepsTheLobby) {
    open_page(kPageMenu);
    s_netmenu = 1;
    // Lets a tick see the Online menu open first, so the change below counts as leaving it.
    frame(pad());
    net_live().s_role = 1;  // a host in the lobby choosing the save
    net_live().s_lobby = 1;
    // The host's choice of a save is part of the online game, so closing the Online menu for it
    // must not end the lobby.
    settings_host_save() = 1;
    s_netmenu = 0;  // the host went on to the Co-op menu
    frame(pad());
    EXPECT_EQ(leaves(), 0);
}

TEST_F(OptionInput, TheWheelScrollsTheWindow) {
    open(kPageDisplay);
    // The wheel is a running total, and a frame scrolls by its change since the last one. From 0
    // to -5 is five notches down, which still makes only one move sound.
    xbox_fb_wheel = -5;
    frame(pad());
    EXPECT_EQ(s_top, 5);
    EXPECT_EQ(s_sel, 5) << "the selection kept inside the window";
    EXPECT_EQ(moves(), 1);
    // 45 notches down from a top of 5 would go far past the end. With 20 rows and 7 in the window,
    // the top stops at 20 - 7 = 13.
    xbox_fb_wheel = -50;
    frame(pad());
    EXPECT_EQ(s_top, 13) << "the last window of 20 rows";
    // One notch up from -50, so the top goes from 13 to 12.
    xbox_fb_wheel = -49;
    frame(pad());
    EXPECT_EQ(s_top, 12);
    EXPECT_EQ(s_sel, 13) << "a selection below the window moves to its last row";
    // The hub: the selection moves by the notches.
    open(kPageHub);
    // The total carries over between pages: from -49 to -51 is two notches down, hence entry 2.
    xbox_fb_wheel = -51;
    frame(pad());
    EXPECT_EQ(s_hub_sel, 2);
    // The co-op menu scrolls its 13 rows; the buttons stay selected.
    open(kPageMenu);
    // From -51 to -54, three notches.
    xbox_fb_wheel = -54;
    frame(pad());
    EXPECT_EQ(s_cm_rtop, 3);
    EXPECT_EQ(s_sel, 0);
    // The game's page is not ours.
    open(kPageGame);
    // 54 notches up in one frame.
    xbox_fb_wheel = 0;
    frame(pad());
    EXPECT_EQ(s_top, 0);
}

// --- the pointer ---

TEST_F(OptionInput, ThePointerIsOursOnlyOverOurPages) {
    EXPECT_EQ(mk_opt_mouse(300, 200, 1, 0, 0), 0) << "not drawn";
    open_page(kPageGame);
    drawn();
    EXPECT_EQ(mk_opt_mouse(300, 200, 1, 0, 0), 0) << "the game's page";
    open_page(kPageHub);
    drawn();
    EXPECT_EQ(mk_opt_mouse(300, 200, 1, 0, 0), 1);
    EXPECT_EQ(s_hub_sel, 1);
    // The pointer is still taken from the game during a leave, but its moves and clicks select and
    // open nothing.
    s_leave_pending = 1;
    EXPECT_EQ(mk_opt_mouse(300, 165 + 120, 1, 1, 1), 1);
    EXPECT_EQ(s_hub_sel, 1) << "nothing acts during a leave";
    EXPECT_EQ(s_page, kPageHub);
}

TEST_F(OptionInput, TheHubAndTheBackItemByPointer) {
    open_page(kPageHub);
    drawn();
    // The entries lie 60 apart from y 165. 315 is 30 below entry 2 at 285 and 30 above entry 3 at
    // 345, and on this tie the upper entry gets it.
    mk_opt_mouse(300, 165 + 120 + 30, 0, 0, 0);
    EXPECT_EQ(s_hub_sel, 0) << "a still pointer selects nothing";
    mk_opt_mouse(300, 165 + 120 + 30, 1, 0, 0);
    EXPECT_EQ(s_hub_sel, 2);
    EXPECT_EQ(moves(), 1);
    mk_opt_mouse(300, 165 + 120 + 30, 1, 0, 0);
    EXPECT_EQ(moves(), 1) << "the same entry again is no move";
    mk_opt_mouse(521, 165 + 60, 1, 1, 1);
    EXPECT_EQ(s_page, kPageHub) << "right of the entries";
    // 520 is the last x that still hits an entry. At y 225 that is entry 1, the display page.
    mk_opt_mouse(520, 165 + 60, 1, 1, 1);
    EXPECT_EQ(s_page, kPageDisplay);
    EXPECT_EQ(selects(), 1);
    // The Back item at the game's Back text (or 428 when its y is off).
    struct Case {
        // The item's middle is 15 below the game's y and reaches 18 each way: 400 gives 415, so
        // 433 hits and 434 does not. At 300 and 470 the game's y is out of range and 428 is used,
        // giving 443; 469 is still in range and gives 484.
        uint32_t game_y;
        float y;
        bool hit;
    } const cases[] = {{400, 415 + 18, true}, {400, 415 + 19, false}, {300, 443 - 18, true}, {470, 443, true},
                       {469, 484, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "game y " << c.game_y << " at " << c.y);
        wr32(0x00435E94, c.game_y);
        s_on_back = 0;
        drawn();
        mk_opt_mouse(100, c.y, 1, 0, 0);
        EXPECT_EQ(s_on_back, c.hit ? 1 : 0);
    }
    wr32(0x00435E94, 400);
    drawn();
    // The display page opened above is still up, so the Back item leads to the hub and not out of
    // the screen.
    mk_opt_mouse(20, 415, 1, 1, 1);
    EXPECT_EQ(s_page, kPageHub) << "a click runs the Back item";
    EXPECT_EQ(s_b_block, 1);
}

TEST_F(OptionInput, ASliderClickAndDragTakeTheNearestValue) {
    const opt_row* row = open_brightness_slider();
    const int count = opt_count(row);
    // With three values or more, the 1 expected below differs from both ends of the slider.
    ASSERT_GE(count, 3);
    // Rows lie 52 apart with the first at y 45, so this is the seventh line of the window.
    const float y = 45.0f + 52.0f * 6;
    drawn();
    mk_opt_mouse(262, y, 1, 1, 1);
    EXPECT_EQ(opt_get(row->id), 0);
    mk_opt_mouse(579, y, 1, 0, 1);
    EXPECT_EQ(opt_get(row->id), count - 1) << "the drag goes on while held";
    // The slider runs over 317 units from x 262 to 579, and the nearest value wins. With 11
    // values, for example, a step is 31.7 wide: 0.49 of it is x 277.5 and gives 0, 0.51 is x 278.2
    // and gives 1.
    mk_opt_mouse(262 + 317.0f / (count - 1) * 0.49f, y, 1, 0, 1);
    EXPECT_EQ(opt_get(row->id), 0);
    mk_opt_mouse(262 + 317.0f / (count - 1) * 0.51f, y, 1, 0, 1);
    EXPECT_EQ(opt_get(row->id), 1);
    // Neither clicked nor held, so the drag ends. The held button in the next call comes without a
    // click and can't start it again.
    mk_opt_mouse(600, y, 1, 0, 0);
    EXPECT_EQ(opt_get(row->id), 1) << "let go: the drag ends";
    mk_opt_mouse(700, y, 1, 0, 1);
    EXPECT_EQ(opt_get(row->id), 1);
}

TEST_F(OptionInput, PageRowsByPointer) {
    open_page(kPageCoop);
    drawn();
    // Row 1 "Difficulty:" (arrows): left half steps back, right half on.
    opt_set(1000, 1);
    // A row reaches 26, half its pitch of 52, to either side. Row 1 lies at 97 and still gets 123,
    // while 124 already belongs to row 2.
    mk_opt_mouse(300, 45 + 52 + 26, 1, 1, 1);
    EXPECT_EQ(s_sel, 1);
    EXPECT_EQ(opt_get(1000), 0);
    mk_opt_mouse(400, 45 + 52, 1, 1, 1);
    EXPECT_EQ(opt_get(1000), 1);
    mk_opt_mouse(300, 45 + 52 + 27, 1, 1, 1);
    EXPECT_EQ(s_sel, 2) << "27 below is the next row";
    // Row 3 "Camera Zoom:" (columns): the column under the pointer.
    mk_opt_mouse(466 + 120, 45 + 52 * 3, 1, 1, 1);
    EXPECT_EQ(opt_get(1002), 2);
    mk_opt_mouse(222 + 121, 45 + 52 * 3, 1, 1, 1);
    EXPECT_EQ(opt_get(1002), 1);
    mk_opt_mouse(222 - 8, 45 + 52 * 3, 1, 1, 1);
    EXPECT_EQ(opt_get(1002), 0);
    // A click above the window selects the row just above it.
    s_top = 3;
    s_sel = 5;
    // The first row starts at 45 - 26 = 19, so y 10 is above the window, and row 2 is the one
    // before the top row 3.
    mk_opt_mouse(300, 10, 1, 1, 1);
    EXPECT_EQ(s_sel, 2);
    s_top = 3;
    // The window shows rows 3 to 9 and ends at 357 + 26 = 383, so y 395 lies below it and selects
    // row 10.
    mk_opt_mouse(300, 395, 1, 1, 1);
    EXPECT_EQ(s_sel, 10) << "and below it the row just below";
    // "P3 Controls" opens page 6.
    s_top = 10;
    // The sixth line from a top of 10 is row 15.
    mk_opt_mouse(300, 45 + 52 * 5, 1, 1, 1);
    EXPECT_EQ(s_page, kPagePad);
    EXPECT_EQ(s_ctl_player, 3);
}

TEST_F(OptionInput, PageFiveByPointer) {
    open_page(kPageMenu);
    drawn();
    // The buttons lie 36 apart from y 77, so 131 is the lower edge of the second one at 113.
    mk_opt_mouse(300, 77 + 36 + 18, 1, 0, 0);
    EXPECT_EQ(s_sel, 1);
    mk_opt_mouse(300, 167 + 38 * 2 + 19, 1, 0, 0);
    EXPECT_EQ(s_sel, 2 + 2) << "rows at a pitch of 38";
    LogLines log;
    mk_opt_mouse(300, 77, 1, 1, 1);
    EXPECT_EQ(mk_coop_menu_go, 1);
    EXPECT_EQ(log.text(), "[COOPMENU] New Game chosen (mouse)\n");
    drawn();
    // This would choose the second button and make the value 2.
    mk_opt_mouse(300, 77 + 36, 1, 1, 1);
    EXPECT_EQ(mk_coop_menu_go, 1) << "nothing during the exit frames";
    // The online menu: rows at 33; a lobby row steps by side.
    front_end_reset_for_tests();
    open_page(kPageMenu);
    s_netmenu = 1;
    settings_players() = 2;  // a versus block: the hero row steps
    settings_mode() = 1;
    drawn();
    // Row 3 at the online menu's pitch. Left of 411 steps back, and from hero 0 that wraps to the
    // last one, 12; 411 steps forward and wraps to 0 again.
    mk_opt_mouse(410, 167 + 33 * 3, 1, 1, 1);
    EXPECT_EQ(settings_hero(0), 12);
    mk_opt_mouse(411, 167 + 33 * 3, 1, 1, 1);
    EXPECT_EQ(settings_hero(0), 0);
    mk_opt_mouse(300, 167 + 33 * 7, 1, 1, 1);
    EXPECT_EQ(s_page, kPageOnline);
}

TEST_F(OptionInput, BindingRowsByPointer) {
    // Controls: "A Button:" at the window's top steps its pad button right
    // of x 480 and starts a key capture left of it.
    open_page(kPageControls);
    s_top = 7;
    drawn();
    const uint32_t button = xbox_BindPad(0);
    mk_opt_mouse(500, 45, 1, 1, 1);
    // There are 17 values, 0 to 16, and a step past the last one wraps to 0.
    EXPECT_EQ(xbox_BindPad(0), (button + 1) % 17);
    // At this row the halves meet at 500: from there on a click steps forward, just left of it
    // back.
    mk_opt_mouse(499, 45, 1, 1, 1);
    EXPECT_EQ(xbox_BindPad(0), button);
    EXPECT_EQ(s_cap, 0);
    // 1 left of the key column, so no capture starts; 200 is its first x.
    mk_opt_mouse(199, 45, 1, 1, 1);
    EXPECT_EQ(s_cap, 0);
    mk_opt_mouse(200, 45, 1, 1, 1);
    EXPECT_EQ(s_cap, 1);
    EXPECT_EQ(mk_opt_mouse(500, 45, 1, 1, 1), 1);
    EXPECT_EQ(xbox_BindPad(0), button) << "nothing acts during the capture";
    // Player 3's pad page: x 290 to 530, the left half steps back.
    s_cap = 0;
    s_ctl_player = 3;
    open_page(kPagePad);
    drawn();
    const uint32_t p3 = xbox_BindPadP(3, 0);
    mk_opt_mouse(289, 45, 1, 1, 1);
    EXPECT_EQ(xbox_BindPadP(3, 0), p3);
    // 410 is the middle of 290 to 530: it steps forward and 409 back. The clicks just outside, at
    // 289 and 531, change nothing.
    mk_opt_mouse(410, 45, 1, 1, 1);
    EXPECT_EQ(xbox_BindPadP(3, 0), (p3 + 1) % 17);
    mk_opt_mouse(409, 45, 1, 1, 1);
    EXPECT_EQ(xbox_BindPadP(3, 0), p3);
    mk_opt_mouse(531, 45, 1, 1, 1);
    EXPECT_EQ(xbox_BindPadP(3, 0), p3);
}

TEST_F(OptionInput, VersusRowsByPointer) {
    s_vsmenu = 1;
    open_page(kPageMenu);
    drawn();
    const int mode = s_vs_mode;
    // The versus menu has a single button before its rows, so the first row is s_sel 1 here and
    // not 2. A click left of 162 still selects the row but leaves its value alone.
    mk_opt_mouse(161, 167, 1, 1, 1);
    EXPECT_EQ(s_sel, 1) << "\"Mode:\" selected";
    EXPECT_EQ(s_vs_mode, mode) << "left of the value";
    mk_opt_mouse(162, 167, 1, 1, 1);
    EXPECT_NE(s_vs_mode, mode);
    mk_opt_mouse(411, 167, 1, 1, 1);
    EXPECT_EQ(s_vs_mode, mode) << "and back";
}

TEST_F(OptionInput, ThePointerAndWheelLinesUnderTheirSwitches) {
    set_switch("MK_MOUSELOG", "1");
    set_switch("MK_WHEELLOG", "1");
    open_page(kPageHub);
    drawn();
    {
        LogLines log;
        for (int i = 0; i < 3; i++) mk_opt_mouse(300, 225, 1, 0, 0);
        // Each line shows the state before the call acts: the first has hub 0, the second hub 1.
        // The third call would give the same line as the second and is not logged again.
        EXPECT_EQ(log.text(),
                  "[OPTM] page 0 hub 0 sel 0 at 300,225 clk 0\n"
                  "[OPTM] page 0 hub 1 sel 0 at 300,225 clk 0\n");
    }
    open(kPageMenu);
    LogLines log;
    xbox_fb_wheel = -2;
    frame(pad());
    // The view in the line is the one before the scroll; the top row is 2 only after it.
    EXPECT_EQ(log.text(), "[COOPMENU] wheel -2: rows 13, view at 0\n");
    EXPECT_EQ(s_cm_rtop, 2);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
