// The co-op frame driver: the control log, the controls given back after a
// cutscene, the netplay diff, the extra players' pickups and the presenter's
// overlay callback left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "coop_test.h"
#include "gpu/present_hooks.h"
#include "kernel/handles.h"
#include "mods/coop/coop_frame_driver.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/net/frame_hash.h"
#include "runtime/hook_word.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

// Calls the driver's frame function by hand at chosen clock times over planted guest memory, then
// checks the control byte, the health and flag words, the calls caught by the fakes and the exact
// log text. A test plants its words, sets modes and switches, and steps the clock with frame_at,
// which sets the HUD stamp before it runs the driver. The driver keeps timers and last-seen values
// between frames, so the order and spacing of frames matter as much as the planted words. Table
// tests that need a clean driver call fresh() first and write their case's values after it, since
// it plants the defaults again.
constexpr uint32_t kScreen = 0x004AD050, kControlsOff = 0x0043B1C0, kBars = 0x001BAE60;
constexpr uint32_t kPauseByte = 0x4DDC;  // of the play screen's object
// One state word for each of four cutscene players. The cases below count a player as playing at
// exactly 3; 2, 4 and 7 do not count.
constexpr uint32_t kCutscenes[4] = {0x001D9990, 0x001DCA90, 0x001DFB90, 0x001E2C90};
constexpr uint32_t kMinusOne = 0xBF800000;  // -1.0 as f32
constexpr uint32_t kPickupClass = 0x001748B0, kKind = 0x3D0, kFlags = 0x3F8, kHealth = 0x2FC;

// Starts in clone mode on the play screen, with player 2 already taken over, the HUD just drawn,
// no cutscene and the controls on. A test therefore changes just the condition it is about.
class CoopFrameDriver : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        p1_ = plant_character(10.0f, 20.0f, 1);
        p2_ = plant_character(12.0f, 20.0f, 1);
        coop_first_char = p1_;
        take_by_hand(0, p2_);
        // Places the take-over five seconds in the past. Zero means it has not happened yet, which
        // one case below uses to keep the watch from starting.
        coop_p2_t0 = static_cast<uint32_t>(now()) - 5000;
        set_coop_mode(3);
        wr32(kScreen, 6);
        // The play screen's object, whose pause byte tells a paused game.
        wr32(kScreen + 4, heap(kPauseByte + 4));
        for (uint32_t state : kCutscenes) wr32(state, 0);
        wr8(kControlsOff, 0);
        wr32(kBars, 0);
        mk_hud_drawn_ms = now();
        bars_ = std::make_unique<FakeFn>(0x000CC3F0, 0);
        bars_->args(1);
        // Stands in for a callee with six arguments; no test here reads its calls.
        sound_ = std::make_unique<FakeFn>(0x000C3640, 0);
        sound_->args(6);
    }
    // Also runs in the middle of a test through fresh(), so it must leave a state from which SetUp
    // can start again. The movie handle is a global that SetUp does not reset, so it is cleared
    // here.
    void TearDown() override {
        bars_.reset();
        sound_.reset();
        g_movie_handle = 0;
        CoopTest::TearDown();
    }
    // Repeats the whole teardown and setup within one test, so that no timer or logged value
    // passes from one table row to the next. The characters and fakes are replaced, so addresses
    // taken before the call must not be used after it.
    void fresh() {
        TearDown();
        SetUp();
    }
    // One drawn frame at clock `at`, the HUD last drawn `hud_age` ms before.
    void frame_at(uint64_t at, uint64_t hud_age = 16) {
        now() = at;
        // The age is subtracted from the clock, so `at` must be larger than `hud_age`. The default
        // of 16 ms is well within the 300 ms after which the HUD counts as gone.
        mk_hud_drawn_ms = at - hud_age;
        mk_coop_frame();
    }
    std::unique_ptr<FakeFn> bars_, sound_;
    uint32_t p1_ = 0, p2_ = 0;
};

// --- the controls given back ------------------------------------------------------

TEST_F(CoopFrameDriver, ControlsComeBackSixSecondsAfterTheHudReturnsAndTheBarsGoOnlyWhenUp) {
    // Bars words 0 and 2 lead to the call that takes the bars away; other values leave them alone
    // while the controls still come back. The two large values catch a signed comparison or a test
    // of single bits.
    const struct {
        uint32_t bars;
        bool taken_away;
    } cases[] = {{0, true}, {2, true}, {1, false}, {3, false}, {4, false}, {0x80000000u, false}, {0xFFFFFFFDu, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bars);
        fresh();
        wr8(kControlsOff, 1);
        wr32(kBars, c.bars);
        const uint64_t t0 = 60001;  // odd: the timer starts at exactly this
        LogLines log;
        frame_at(t0);
        // At 66000, which is 5999 ms after the start, the controls are still off. The next frame,
        // at 66001, gives them back, so the limit is met at exactly 6000 ms.
        frame_at(t0 + 5999);
        EXPECT_EQ(rd8(kControlsOff), 1u);
        EXPECT_TRUE(bars_->calls.empty());
        frame_at(t0 + 6000);
        EXPECT_EQ(rd8(kControlsOff), 0u);
        ASSERT_EQ(bars_->calls.size(), c.taken_away ? 1u : 0u);
        if (c.taken_away) {
            // The callee is entered with ecx 0 and one stack argument, compared as the raw bits of
            // -1.0.
            EXPECT_EQ(bars_->calls[0].ecx, 0u);
            EXPECT_EQ(bars_->calls[0].arg(0), kMinusOne);
        }
        // Another full six seconds later nothing more happens: the control byte is already 0, so
        // neither a second call nor a second log line may follow.
        frame_at(t0 + 12000);
        EXPECT_EQ(bars_->calls.size(), c.taken_away ? 1u : 0u);
        const std::string line = "[COOPCTL] the controls still off 6 s after the cutscene, the HUD up (bars " +
                                 std::to_string(c.bars) + "): given back" +
                                 (c.taken_away ? ", the bars taken away" : "") + "\n";
        EXPECT_TRUE(log.has(line)) << log.text();
        EXPECT_EQ(count_of(log.text(), "[COOPCTL]"), 1u);
    }
}

// With t0 at 60001, the interrupted frame runs at 63001 and the normal one at 63003. At 66001 an
// uninterrupted timer has run out, while a restarted one has not. The restarted one is still short
// by 1 ms at 69002 and ends at 69003.
TEST_F(CoopFrameDriver, AnyInterruptionStartsTheSixSecondsAnew) {
    struct Case {
        const char* what;
        std::function<void()> on, off;
        uint64_t hud_age;  // of the interrupted frame
        bool interrupts;
    };
    const auto nothing = [] {};
    // The lambdas look up the play screen's object when they run, not when the table is built,
    // because fresh() plants a new object for every case.
    std::vector<Case> cases = {
        {"a pause", [] { wr8(rd32(kScreen + 4) + kPauseByte, 1); },
         [] { wr8(rd32(kScreen + 4) + kPauseByte, 0); }, 16, true},
        {"a scene: no HUD for 301 ms", nothing, nothing, 301, true},
        {"the HUD drawn 300 ms ago", nothing, nothing, 300, false},
        {"versus", [] { set_versus_on(1); },
         [] { set_versus_on(0); }, 16, true},
        {"another screen", [] { wr32(kScreen, 8); }, [] { wr32(kScreen, 6); },
         16, true},
        {"the controls back on", [] { wr8(kControlsOff, 0); },
         [] { wr8(kControlsOff, 1); }, 16, true},
        {"the control byte with another bit", [] { wr8(kControlsOff, 3); },
         [] { wr8(kControlsOff, 1); }, 16, true},
        {"MK_COOP_KEEPNOCTL", [this] { set_switch("MK_COOP_KEEPNOCTL", "1"); },
         [this] { set_switch("MK_COOP_KEEPNOCTL", nullptr); }, 16, true},
        {"ally mode", [this] { set_coop_mode(2); }, [this] { set_coop_mode(3); },
         16, true},
        {"a cutscene player in state 2", [] { wr32(kCutscenes[0], 2); },
         [] { wr32(kCutscenes[0], 0); }, 16, false},
        {"a cutscene player in state 4", [] { wr32(kCutscenes[3], 4); },
         [] { wr32(kCutscenes[3], 0); }, 16, false},
    };
    // Each of the four players must interrupt on its own. The address is captured by value because
    // the lambdas run after this loop has ended.
    for (uint32_t state : kCutscenes)
        cases.push_back({"a cutscene playing", [state] { wr32(state, 3); },
                         [state] { wr32(state, 0); }, 16, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        wr8(kControlsOff, 1);
        const uint64_t t0 = 60001;
        LogLines log;
        frame_at(t0);
        // The condition holds for a single driver call and is undone before the next, so one frame
        // that sees it must be enough to drop the timer.
        c.on();
        frame_at(t0 + 3000, c.hud_age);
        c.off();
        frame_at(t0 + 3002);  // odd: a new timer starts at exactly this
        frame_at(t0 + 6000);
        EXPECT_EQ(rd8(kControlsOff), c.interrupts ? 1u : 0u);
        frame_at(t0 + 9001);
        EXPECT_EQ(rd8(kControlsOff), c.interrupts ? 1u : 0u);
        frame_at(t0 + 9002);
        EXPECT_EQ(rd8(kControlsOff), 0u);
        // The bars word is 0 in every case, so the bars are taken away once, whether or not the
        // timer was restarted.
        EXPECT_EQ(bars_->calls.size(), 1u);
    }
}

TEST_F(CoopFrameDriver, TheControlsStayAsTheGameLeftThemOutsideTheWatch) {
    const struct {
        const char* what;
        int mode;
        const char* keep;
        bool taken_over;
    } cases[] = {
        {"co-op off", 0, nullptr, true},       {"co-op on", 1, nullptr, true},
        {"ally mode", 2, nullptr, true},       {"MK_COOP_KEEPNOCTL", 3, "1", true},
        {"before the take-over", 3, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        set_coop_mode(c.mode);
        set_switch("MK_COOP_KEEPNOCTL", c.keep);
        if (!c.taken_over) coop_p2_t0 = 0;
        wr8(kControlsOff, 1);
        LogLines log;
        // Twenty seconds in half-second steps, more than three times the wait, so a timer started
        // by mistake would have run out.
        for (uint64_t t = 60000; t <= 80000; t += 500) frame_at(t);
        EXPECT_EQ(count_of(log.text(), "[COOPCTL]"), 0u);
        EXPECT_EQ(rd8(kControlsOff), 1u);
        EXPECT_TRUE(bars_->calls.empty());
    }
}

// --- the control log ---------------------------------------------------------------

TEST_F(CoopFrameDriver, TheControlLogWritesEachChangeOfTheByteOrTheBars) {
    set_coop_mode(0);
    {
        LogLines log;
        wr8(kControlsOff, 1);
        frame_at(60000);
        EXPECT_EQ(log.text(), "");
    }
    // The byte has been 1 since the earlier frame, yet the first frame with the switch on writes a
    // line. The frame at 60100 changes nothing and writes none.
    set_switch("MK_COOP_CTLLOG", "1");
    LogLines log;
    frame_at(60000);
    frame_at(60100);
    wr32(kBars, 2);
    frame_at(60200);
    wr8(kControlsOff, 0);
    frame_at(60300);
    frame_at(60400);
    EXPECT_EQ(log.text(),
              "[COOPCTL] t 60000 control flag 1, bars 0, scene 0, cinematic 0\n"
              "[COOPCTL] t 60200 control flag 1, bars 2, scene 0, cinematic 0\n"
              "[COOPCTL] t 60300 control flag 0, bars 2, scene 0, cinematic 0\n");
}

TEST_F(CoopFrameDriver, TheControlLogTellsASceneFromACinematic) {
    set_coop_mode(0);
    set_switch("MK_COOP_CTLLOG", "1");
    // A scene needs the play screen, a HUD more than 300 ms old and no film. A cinematic needs the
    // play screen and a player in state 3, whatever the HUD does, so both can be 1 at once.
    struct Case {
        const char* what;
        uint32_t screen;
        uint64_t hud_age;
        bool film;
        int cutscene;  // the player in state `state`, -1 none
        uint32_t state;
        int scene, cinematic;
    };
    std::vector<Case> cases = {
        {"play with the HUD", 6, 16, false, -1, 0, 0, 0},
        {"no HUD for 300 ms", 6, 300, false, -1, 0, 0, 0},
        {"no HUD for 301 ms", 6, 301, false, -1, 0, 1, 0},
        {"no HUD in a film", 6, 5000, true, -1, 0, 0, 0},
        {"no HUD on another screen", 8, 5000, false, -1, 0, 0, 0},
        {"a cutscene on another screen", 8, 16, false, 0, 3, 0, 0},
        {"a cutscene player in state 2", 6, 16, false, 1, 2, 0, 0},
        {"a cutscene player in state 7", 6, 16, false, 2, 7, 0, 0},
    };
    for (int k = 0; k < 4; k++) cases.push_back({"a cutscene playing", 6, 16, false, k, 3, 0, 1});
    cases.push_back({"a cutscene playing without the HUD", 6, 301, false, 3, 3, 1, 1});
    // The cases share one driver state and one clock time, with no fresh() between them. The
    // rising bars value, 101 for the first case, is what makes each one write its line.
    uint32_t bars = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.cutscene));
        wr32(kScreen, c.screen);
        g_movie_handle = c.film ? 0x1234 : 0;
        for (uint32_t state : kCutscenes) wr32(state, 0);
        if (c.cutscene >= 0) wr32(kCutscenes[c.cutscene], c.state);
        wr32(kBars, ++bars);  // a change, so the line is written
        LogLines log;
        frame_at(70000, c.hud_age);
        EXPECT_EQ(log.text(), "[COOPCTL] t 70000 control flag 0, bars " + std::to_string(bars) + ", scene " +
                                  std::to_string(c.scene) + ", cinematic " + std::to_string(c.cinematic) + "\n");
    }
}

// --- the netplay diff and the overlay callback --------------------------------------

TEST_F(CoopFrameDriver, TheNetplayDiffRunsOnEveryCallInEveryMode) {
    // Static, so that the lambda can count without capturing anything.
    static int diffs;  // not per player
    netdiff_watch_for_tests([] { diffs++; });
    for (int mode = 0; mode <= 3; mode++) {
        SCOPED_TRACE(mode);
        set_coop_mode(mode);
        diffs = 0;
        for (int k = 0; k < 3; k++) frame_at(60000 + 400 * k);
        EXPECT_EQ(diffs, 3);
    }
    // The watcher outlives the test unless it is removed, and would go on counting in later ones.
    netdiff_watch_for_tests(nullptr);
}

// Its address is all that matters: the test checks that the same pointer is still stored after two
// frames.
int other_overlay(xbox_overlay_item*, int) { return 0; }

// The pointer's frame owns the presenter's callback (it chains whatever it
// finds there): the driver leaves it alone.
TEST_F(CoopFrameDriver, TheDriverLeavesThePresentersOverlayCallbackAlone) {
    xbox_overlay_cb.store(other_overlay);
    frame_at(60000);
    frame_at(60500);
    EXPECT_EQ(xbox_overlay_cb.load(), &other_overlay);
    // The callback is a global, so it is emptied again for the tests that follow.
    xbox_overlay_cb.store(nullptr);
}

// --- the extra players' pickups ----------------------------------------------------

TEST_F(CoopFrameDriver, EachExtraPlayerTakesThePickupsBesideHimWithTheFirstSlotLiveAfter) {
    // `took` is indexed by slot, and slot 0 is player 2. Clone mode serves the slots up to the
    // player count and skips one without a character, still reaching the slot after it. Ally mode
    // and plain co-op serve slot 0 alone, even with four players set.
    const struct {
        const char* what;
        int mode, players;
        bool slot1_taken_over;
        bool took[3];
    } cases[] = {
        {"clone, four players", 3, 4, true, {true, true, true}},
        {"clone, three players", 3, 3, true, {true, true, false}},
        {"clone, two players", 3, 2, true, {true, false, false}},
        {"clone, player 3 without a character", 3, 4, false, {true, false, true}},
        {"ally, four players", 2, 4, true, {true, false, false}},
        {"co-op on, four players", 1, 4, true, {true, false, false}},
        {"co-op off", 0, 4, true, {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        set_coop_mode(c.mode);
        set_players(c.players);
        uint32_t hero[3] = {}, pickup[3] = {};
        for (int slot = 0; slot < 3; slot++) {
            // Far apart: each stands beside his own health pickup only.
            character_plan plan;
            // The heroes stand at x 100, 200 and 300 with their pickups half a unit further on, so
            // a pickup taken for the wrong slot shows up as the wrong hero's health.
            plan.x = 100.0f + 100.0f * slot;
            plan.health = 100;
            // Leaves room for the whole gain: 100 health becomes 200 without meeting the maximum.
            plan.maximum = 300;
            plan.role = 1;
            hero[slot] = plant_character(plan);
            if (slot != 1 || c.slot1_taken_over) take_by_hand(slot, hero[slot]);
            pickup[slot] = guest_ram(0x500);
            wr32(pickup[slot], kPickupClass);
            wr32(pickup[slot] + kKind, 0);
            // Flags 2 is a pickup still to be taken; the checks below expect 4 once it is taken.
            wr32(pickup[slot] + kFlags, 2);
            wrf(pickup[slot] + 0xF0, plan.x + 0.5f);
        }
        // The first pass notes the level, the one 3 s later finds the pickups.
        LogLines log;
        frame_at(60001);
        frame_at(63001);
        EXPECT_EQ(count_of(log.text(), "takes the pickup"), static_cast<size_t>(c.took[0] + c.took[1] + c.took[2]));
        // The pass over the extra players switches the live slot, so slot 0 must be live again
        // when the frame ends, also when a slot was skipped or co-op is off.
        EXPECT_EQ(coop_slot_cur, 0);
        for (int slot = 0; slot < 3; slot++) {
            SCOPED_TRACE(slot);
            EXPECT_EQ(rd32(hero[slot] + kHealth), c.took[slot] ? 200u : 100u);
            EXPECT_EQ(rd32(pickup[slot] + kFlags), c.took[slot] ? 4u : 2u);
        }
    }
}

}  // namespace VAVODO_TEST_FILE
