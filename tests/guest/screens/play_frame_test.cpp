// The play screen's frame: the world's result codes through the planted
// result table (also permuted), the pause guard and controller loss, the
// paused and end-of-play branches, the frame hold, the frame's drawing in
// order with its HUD, dimming, menu and film cases, and the render and
// next-level entries against runs from the start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guest/screens/play_screen.h"
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "logged_fakes.h"
#include "play_frame_bench.h"
#include "support/expected_report.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens::PlayScreen;

namespace VAVODO_TEST_FILE {
using namespace screens_test;

// The play update's own body, in place of the fix that checks its done
// report (its tests are the fixes').
class PlayFrame : public PlayFrameBench {
protected:
    // frame() calls the update by its address, so this override decides which body it reaches.
    // Tests that call sub_0007C340_gen themselves do not depend on it.
    void SetUp() override {
        PlayFrameBench::SetUp();
        vavodo_test_override_set(0x0007C340, sub_0007C340_gen);
    }
};

// The log writes stack words in decimal, so addresses and float bit patterns must be turned into
// the same form before they are compared.
std::string v(uint32_t a) { return std::to_string(a); }

// Each result must give the right level, next screen and pair of hook calls, and end the frame
// before drawing. The next-level case adds one to the level and picks screen 9, except from level
// 12, where it picks 6. Results 7 and 0xFFFFFFFF lie outside the table and behave like result 4:
// done, with level and screen untouched.
TEST_F(PlayFrame, WorldResults) {
    struct Case {
        const char* name;
        uint32_t r, level;
        uint8_t done;
        uint32_t level_after, next;
        std::vector<std::string> hooks;
    } cases[] = {
        {"next level", 1, 5, 1, 6, 9, {"hook 2", "hook 2"}},
        {"next level from 12", 1, 12, 1, 13, 6, {"hook 2", "hook 2"}},
        {"next level from 11", 1, 11, 1, 12, 9, {"hook 2", "hook 2"}},
        {"restart", 2, 5, 1, 5, 6, {"hook 0", "hook 2"}},
        {"restart too", 3, 7, 1, 7, 6, {"hook 0", "hook 2"}},
        {"nothing more", 4, 5, 1, 5, 0x77, {"hook 0", "hook 2"}},
        {"level 13", 6, 5, 1, 13, 6, {"hook 0", "hook 2"}},
        {"past the table", 7, 5, 1, 5, 0x77, {"hook 0", "hook 2"}},
        {"negative", 0xFFFFFFFF, 5, 1, 5, 0x77, {"hook 0", "hook 2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(kLevel, c.level);
        // Planted again for each case, because an earlier case may have stored its own next screen
        // here.
        wr32(self_ + 4, 0x77);
        fakes_["world"]->returns_eax(c.r);
        EXPECT_EQ(frame(), c.done);
        EXPECT_EQ(rd32(kLevel), c.level_after);
        EXPECT_EQ(rd32(self_ + 4), c.next);
        std::vector<std::string> hooks;
        // Keeps just the hook lines, in call order. The first word differs between the cases: 2
        // for a next level, 0 for the other results here.
        for (const std::string& l : log_)
            if (l.rfind("hook", 0) == 0) hooks.push_back(l);
        EXPECT_EQ(hooks, c.hooks);
        EXPECT_TRUE(has("render off"));
        EXPECT_FALSE(has("clear 0 0 0"));  // the frame is not drawn
    }
    // The log holds stack words only, so the objects passed in ecx are checked from the recorded
    // calls.
    EXPECT_EQ(fakes_["world"]->calls.back().ecx, self_ + 0x10);
    EXPECT_EQ(fakes_["hook"]->calls.back().ecx, hero_ + 0xB8);
    // Permuted: result 1 names the level-13 case, 4 the end-of-play case
    // (it clears the fresh start), 6 the next level. The step requests are
    // answered on the way out.
    plant_table({kCase[4], kCase[1], kCase[1], kCase[3], kCase[2], kCase[0]});
    // Starting from 8, a level of 13 can only come from a case that sets the number outright;
    // adding one would give 9.
    wr32(kLevel, 8);
    fakes_["world"]->returns_eax(1);
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(rd32(kLevel), 13u);
    // With this byte set the end-of-play case clears it and answers 1. EndOfPlayOpens, which does
    // not plant it, gets 0 from the same case.
    wr8(self_ + PlayScreen::kFreshStart, 1);
    wr32(kGamePaused, 1);
    // The low byte is 0 and a higher one is set, yet "unscale" is expected: the whole word is
    // tested, not its low byte.
    wr32(kGameScaled, 0x100);
    fakes_["world"]->returns_eax(4);
    EXPECT_EQ(frame(), 1u);
    EXPECT_EQ(rd8(self_ + PlayScreen::kFreshStart), 0u);
    // The two requests are answered by the last two calls of the frame, "unpause" before
    // "unscale".
    EXPECT_EQ(log_.back(), "unscale");
    EXPECT_EQ(log_[log_.size() - 2], "unpause");
    fakes_["world"]->returns_eax(6);
    wr32(kLevel, 8);
    EXPECT_EQ(frame(), 1u);
    // The two nines are unrelated: level 8 plus one here, and below it the next-level case's usual
    // screen number.
    EXPECT_EQ(rd32(kLevel), 9u);
    EXPECT_EQ(rd32(self_ + 4), 9u);
}

// Result 5 opens the end-of-play menu and play goes on, so the answer is 0. The opening frame ends
// with the calls in the tail and does not go on to draw; the menu's own frames are covered by
// EndOfPlayMenuFrame.
TEST_F(PlayFrame, EndOfPlayOpens) {
    fakes_["world"]->returns_eax(5);
    for (const uint8_t film : {0, 1}) {
        fakes_["film?"]->returns_eax(film);
        // The first pass sets this byte, so it is cleared for the second to show that the case
        // sets it again.
        wr8(self_ + PlayScreen::kEndShown, 0);
        EXPECT_EQ(frame(), 0u);
        EXPECT_EQ(rd8(self_ + PlayScreen::kEndShown), 1u);
        // The film is resumed only when none is reported as playing.
        EXPECT_EQ(has("resume film"), film == 0);
        // The float arguments appear as bit patterns: 1065353216 is 1.0 and 1036831949 is 0.1.
        const std::vector<std::string> tail = {"film volume 1065353216", "c38a0", "end list", "duck 4 1036831949",
                                               "e08d0"};
        // Comparing from the back pins the end of the log without listing the calls before it.
        EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), log_.rbegin()));
    }
}

// The guard drops by one per frame and the button is read only once it is 0. It drops before the
// test: starting at 20, frame 19 leaves 1 and reads nothing, while frame 20 leaves 0 and already
// reads the button. Frame 21 shows that it stays at 0 and does not wrap.
TEST_F(PlayFrame, PauseGuardAfterALevelStart) {
    wr32(self_ + PlayScreen::kPauseGuard, 20);
    for (int f = 1; f <= 21; f++) {
        SCOPED_TRACE(f);
        frame();
        EXPECT_EQ(has("pressed 2 1"), f >= 20);
        EXPECT_EQ(rd32(self_ + PlayScreen::kPauseGuard), static_cast<uint32_t>(f < 20 ? 20 - f : 0));
        EXPECT_EQ(rd8(self_ + PlayScreen::kPaused), 0u);
    }
    // With the guard run out, a press both pauses the game and shows the pause list in the same
    // frame.
    fakes_["pressed"]->returns_eax(1);
    frame();
    EXPECT_EQ(rd8(self_ + PlayScreen::kPaused), 1u);
    EXPECT_EQ(rd8(self_ + PlayScreen::kPauseShown), 1u);
}

// Ways into the pause other than the button. The guard is 20 in every case, so none of these
// pauses can come from a press. A missing controller, or a port without an active one, pauses at
// once, but a playing film prevents it.
TEST_F(PlayFrame, PauseEntry) {
    // kept is the answer of "keep port", and origin is the byte planted at kControllerOrigin.
    // paused and shown are the two bytes expected after the frame; they differ when the game
    // pauses without opening the pause list.
    struct Case {
        const char* name;
        uint32_t guard, present, kept, active;
        uint8_t origin, film, paused, shown;
    } cases[] = {
        {"controller lost during the guard", 20, 0, 0, 0, 1, 0, 1, 0},
        {"dropped port before the first controller", 20, 1, 0, 0, 0, 0, 1, 0},
        {"kept port without an active controller", 20, 1, 3, 0, 0, 0, 1, 1},
        {"an active controller plays on", 20, 1, 3, 1, 1, 0, 0, 0},
        {"a film plays: no pause", 20, 0, 0, 0, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(self_ + PlayScreen::kPauseGuard, c.guard);
        // The frame changes these bytes, so each case starts from an unpaused screen.
        wr8(self_ + PlayScreen::kPaused, 0);
        wr8(self_ + PlayScreen::kPauseShown, 0);
        wr8(self_ + PlayScreen::kConfirmShown, 1);
        wr8(kControllerOrigin, c.origin);
        fakes_["present?"]->returns_eax(c.present);
        fakes_["keep port"]->returns_eax(c.kept);
        fakes_["active?"]->returns_eax(c.active);
        fakes_["film?"]->returns_eax(c.film);
        frame();
        EXPECT_EQ(rd8(self_ + PlayScreen::kPaused), c.paused);
        EXPECT_EQ(rd8(self_ + PlayScreen::kPauseShown), c.shown);
        EXPECT_EQ(has("cheat reset"), c.paused == 1);
        // The frame that enters the pause still runs the world; it stops from the next frame on,
        // as WhilePaused shows.
        EXPECT_TRUE(has("world"));
        // The loss is recorded even in the film case, where it does not pause the game.
        if (c.present == 0) {
            EXPECT_EQ(rd8(kLost), 1u);
        }
        // Left set, this would send the next case's frame into the handling of a returned
        // controller.
        wr8(kLost, 0);
    }
    EXPECT_EQ(fakes_["select"]->calls.back().ecx, self_ + PlayScreen::kPauseList);
}

// In a paused frame the world is not updated but is still drawn, unless the pause menu answers
// that the screen is done. The cases then separate three things that can be dropped independently:
// running the menu, dimming the world and drawing the list.
TEST_F(PlayFrame, WhilePaused) {
    wr8(self_ + PlayScreen::kPaused, 1);
    wr8(self_ + PlayScreen::kPauseShown, 1);
    // Low byte 1 under set upper bits: the frame must read it as done, answer exactly 1 and draw
    // nothing.
    fakes_["pause menu"]->returns_eax(0xFFFFFF01);
    EXPECT_EQ(frame(), 1u);
    // The recorded return address ties the call to one particular call site in the routine.
    EXPECT_EQ(fakes_["pause menu"]->calls.back().ra, 0x0007C6C5u);
    EXPECT_EQ(fakes_["pause menu"]->calls.back().ecx, self_);
    EXPECT_FALSE(has("world"));
    EXPECT_FALSE(has("clear 0 0 0"));
    // menu means the pause menu's update runs, dim that the world is darkened, list that the pause
    // list is drawn. With no controller present only the dimming remains.
    struct Case {
        const char* name;
        uint8_t guard, lost;
        uint32_t present;
        bool menu, dim, list;
    } cases[] = {
        {"the world dimmed with the pause list", 0, 0, 1, true, true, true},
        {"a held cheat button hides both", 1, 0, 1, true, false, false},
        {"no controller: no list", 0, 0, 0, false, true, false},
        {"back after a loss: resume only", 0, 1, 1, false, true, true},
    };
    fakes_["pause menu"]->returns_eax(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr8(kKeyGuard, c.guard);
        wr8(kLost, c.lost);
        fakes_["present?"]->returns_eax(c.present);
        EXPECT_EQ(frame(), 0u);
        EXPECT_EQ(has("pause menu"), c.menu);
        EXPECT_EQ(has("dim 0 0 640 480 2147483648"), c.dim);
        // The exact match matters: "menu" is the drawing of a list, "pause menu" the update
        // checked two lines above.
        EXPECT_EQ(has("menu"), c.list);
        EXPECT_TRUE(drew_world());
        EXPECT_FALSE(has("world"));
        EXPECT_FALSE(has("view step"));
        // With the loss flag set, the frame reads the button in place of running the pause menu.
        if (c.lost) {
            EXPECT_TRUE(has("pressed 2 1"));
            EXPECT_FALSE(has("leave pause"));  // the pause list was shown
        }
    }
    // The same return of a controller, but with no pause list shown before it: now the pause
    // itself is left.
    wr8(self_ + PlayScreen::kPauseShown, 0);
    wr8(kLost, 1);
    frame();
    EXPECT_TRUE(has("leave pause"));
}

// While the end-of-play menu is shown, its update decides whether the screen is done. An answer of
// 0 still clears the screen and draws the end list, without the 3D passes; an answer of 1 ends the
// frame before the clear.
TEST_F(PlayFrame, EndOfPlayMenuFrame) {
    wr8(self_ + PlayScreen::kEndShown, 1);
    // Low byte 0 under set upper bits, which must count as not done.
    fakes_["end menu"]->returns_eax(0xFFFFFF00);
    EXPECT_EQ(frame(), 0u);
    EXPECT_TRUE(has("end menu"));
    EXPECT_TRUE(has("hook 4"));
    EXPECT_FALSE(drew_world());  // the 3D passes are not run
    EXPECT_TRUE(has("clear 0 0 0"));
    EXPECT_EQ(fakes_["menu"]->calls.back().ecx, self_ + PlayScreen::kEndList);
    wr8(kLost, 1);  // a reconnection swallows one press
    EXPECT_EQ(frame(), 0u);
    EXPECT_FALSE(has("end menu"));
    EXPECT_TRUE(has("pressed 2 1"));
    EXPECT_EQ(rd8(kLost), 0u);
    wr8(kLost, 1);
    // With port -1 the loss flag no longer keeps the end menu from running.
    wr32(kPort, 0xFFFFFFFF);
    frame();
    EXPECT_TRUE(has("end menu"));
    fakes_["end menu"]->returns_eax(1);
    EXPECT_EQ(frame(), 1u);
    EXPECT_FALSE(has("clear 0 0 0"));
}

// A held frame skips the step, the world and the drawing, and ends with the three calls in the
// tail. The fade word alone decides the answer: 0 gives 1, while 1 and 3 give 0.
TEST_F(PlayFrame, FrameHoldOnlyDecidesDone) {
    fakes_["hold?"]->returns_eax(2);
    for (const uint32_t state : {0u, 1u, 3u}) {
        wr32(self_ + PlayScreen::kFade, state);
        EXPECT_EQ(frame(), state == 0 ? 1u : 0u);
        const std::vector<std::string> tail = {"hold 1", "held", "render off"};
        EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), log_.rbegin()));
        EXPECT_FALSE(has("step"));
    }
}

// Compares the complete log of one ordinary frame, so an added, dropped or moved call fails here
// first. The order covers the input and timing calls, the world, the 3D passes, the HUD and the
// closing calls.
TEST_F(PlayFrame, FrameInOrder) {
    const uint32_t view = self_ + 0x20A0;
    wr8(self_ + PlayScreen::kSceneViewPass, 1);
    // 0x99 is 153, the word expected in "scene draw", "252b0" and "3a940".
    wr32(self_ + PlayScreen::kSceneViewWord, 0x99);
    wr32(player_ + 8, 0xFFFFFFFF);  // a negative count is 0
    const std::vector<std::string> expected = {
        "pads", "present? 0", "rate", "sound byte", "tick", "render setup", "hold?", "step",
        "fade " + v(0x3D000000), "front end", "feedback " + v(0x3D000000), "keep port 2", "active?", "world",
        "empty " + v(0x3D000000), "empty " + v(0x3D000000), "prepare " + v(self_ + 0x10), "view step",
        "animate " + v(0x3D000000), "clear 0 0 0", "3cda0 " + v(view), "effects " + v(view), "scene draw 153",
        "lists", "4a340 " + v(view), "world draw 0 " + v(view) + " 0", "252b0 " + v(view) + " 153", "3a940 153",
        "game view", "24c80 " + v(view) + " 0", "render mode", "3a170 0", "21970 " + v(view), "empty " + v(view),
        "fog0", "fog1", "23ad0 " + v(view), "22550 " + v(view), "22670", "22840", "player fade", "member",
        "overlay " + v(self_ + 0x20B8) + " 24576", "hud frame", "cut elements", "bars", "hud?", "hud other",
        "cut subs", "dialogue", "film frame", "e4270", "e45c0", "e56c0", "debug?", "e6150", "empty 0", "e3940",
        "render off"};
    // Keeps the pause button from being read, so no "pressed" line belongs in the expected list.
    wr32(self_ + PlayScreen::kPauseGuard, 5);
    EXPECT_EQ(frame(), 0u);
    // "empty 0": the fake records a stack word the caller did not push.
    log_[log_.size() - 3] = "empty 0";
    EXPECT_EQ(log_, expected);
    // The log does not show ecx, so the object of each method call is checked here: scene calls
    // get the screen plus 0x10, view calls the view at 0x20A0.
    EXPECT_EQ(fakes_["scene draw"]->calls.back().ecx, self_ + 0x10);
    EXPECT_EQ(fakes_["game view"]->calls.back().ecx, self_ + 0x10);
    EXPECT_EQ(fakes_["view step"]->calls.back().ecx, view);
    EXPECT_EQ(fakes_["member"]->calls.back().ecx, view);
    EXPECT_EQ(fakes_["player fade"]->calls.back().ecx, player_ + 0x30);
    EXPECT_EQ(fakes_["fade"]->calls.back().ecx, self_ + PlayScreen::kFade);
}

// Each case turns one switch away from the plain frame and names the lines that must appear and
// those that must not. A switch can suppress a question as well as a drawing: with the HUD hidden,
// "hud?" is never asked although its fake would answer 1, yet "hud frame" and "bars" remain.
TEST_F(PlayFrame, DrawingCases) {
    struct Case {
        const char* name;
        uint8_t hud_hidden, skip_mode, backdrop, confirm, fog0, fog1, hud, debug;
        // The word at offset 0x30 of the player: 2 leaves out the "player fade" call, 3 makes it.
        uint32_t player_fade;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"hud hidden", 1, 0, 0, 0, 0, 0, 1, 0, 0, {"hud frame", "bars"}, {"hud?", "hud", "hud other"}},
        {"the play hud", 0, 0, 0, 0, 0, 0, 1, 0, 0, {"hud"}, {"hud other"}},
        {"render mode skipped", 0, 1, 0, 0, 0, 0, 0, 0, 0, {"hud other"}, {"render mode"}},
        {"backdrop skips the clear", 0, 0, 1, 0, 0, 0, 0, 0, 0, {"backdrop off 0"}, {"clear 0 0 0"}},
        {"confirm list drawn", 0, 0, 0, 1, 0, 0, 0, 0, 0, {"menu"}, {}},
        {"fog mode 0", 0, 0, 0, 0, 1, 0, 0, 0, 0, {"4d890 " + v(0)}, {"fog1"}},
        {"fog mode 1", 0, 0, 0, 0, 0, 1, 0, 0, 0, {"fog1"}, {}},
        {"debug text", 0, 0, 0, 0, 0, 0, 0, 1, 0, {"debug text " + v(0x3D800000)}, {"e6150"}},
        {"player fade hidden", 0, 0, 0, 0, 0, 0, 0, 0, 2, {}, {"player fade"}},
        {"player fade 3", 0, 0, 0, 0, 0, 0, 0, 0, 3, {"player fade"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr8(self_ + PlayScreen::kHudHidden, c.hud_hidden);
        wr8(self_ + PlayScreen::kSkipRenderMode, c.skip_mode);
        wr8(kBackdrop, c.backdrop);
        wr8(self_ + PlayScreen::kConfirmShown, c.confirm);
        wr32(player_ + 0x30, c.player_fade);
        // The upper bits stay set in all four answers, so the frame passes only if it tests the
        // low byte.
        fakes_["fog0"]->returns_eax(0xFFFFFF00u | c.fog0);
        fakes_["fog1"]->returns_eax(0xFFFFFF00u | c.fog1);
        fakes_["hud?"]->returns_eax(0xFFFFFF00u | c.hud);
        fakes_["debug?"]->returns_eax(0xFFFFFF00u | c.debug);
        frame();
        // Copied, not referenced, because the line may be rewritten. The table writes 0 where
        // "4d890" takes the view's address, and the real address is filled in here.
        for (std::string line : c.present) {
            if (line == "4d890 0") line = "4d890 " + v(self_ + 0x20A0);
            EXPECT_TRUE(has(line)) << line;
        }
        for (const std::string& line : c.absent) EXPECT_FALSE(has(line)) << line;
        if (c.confirm) {
            // "menu" draws whichever list ecx names, so the log line alone would not prove that it
            // was the confirm list.
            EXPECT_EQ(fakes_["menu"]->calls.back().ecx, self_ + PlayScreen::kConfirmList);
        }
        if (c.backdrop) {
            // The backdrop takes the place of the clear and is given the view to draw into.
            EXPECT_TRUE(has("backdrop " + v(self_ + 0x20A0) + " 0"));
        }
    }
}

// A film name planted by a script makes the frame leave out the world and the HUD, then play the
// film after "render off". The name is emptied afterwards, so each part of the test plants it
// anew.
TEST_F(PlayFrame, ScriptFilmAtTheEndOfTheFrame) {
    ImagePlanter().cstr(kFilm, "scripted");
    wr32(kNotify, 0x4711);
    // The low byte is 0, so this counts as not found although the whole word is nonzero.
    fakes_["found"]->returns_eax(0x100);  // not found: still played, flagged
    EXPECT_EQ(frame(), 0u);
    EXPECT_FALSE(drew_world());
    EXPECT_FALSE(has("hud?"));
    // 3212836864 is the bit pattern of -1.0, and 18193 is the 0x4711 planted at kNotify.
    const std::vector<std::string> tail = {
        "render off", "music", "empty 0", "screen 0", "found " + v(kFilm), "volume 0 3212836864",
        "play " + v(kFilm) + " 1 0 0", "seen " + v(kFilm), "restore", "screen 1", "empty 0", "sounds",
        "post 18193 1", "deliver"};
    // Cuts off as many closing lines as the tail has, so that two of them can be overwritten
    // before the comparison.
    std::vector<std::string> got(log_.end() - static_cast<std::ptrdiff_t>(tail.size()), log_.end());
    // This "empty" call and the one at index 10 record a leftover stack word, so both are set to a
    // fixed text.
    got[2] = "empty 0";
    got[10] = "empty 0";
    EXPECT_EQ(got, tail);
    EXPECT_EQ(rd8(kFilm), 0u);
    EXPECT_EQ(rd32(kNotify), 0x4711u);
    EXPECT_EQ(fakes_["post"]->calls.back().ecx, 0x43C628u);
    EXPECT_EQ(fakes_["deliver"]->calls.back().ecx, 0x43C628u);
    // Without an object nothing is posted; a finished fade is done first.
    ImagePlanter().cstr(kFilm, "again");
    // Only the posting depends on this word; "deliver" runs with 0 here as well.
    wr32(kNotify, 0);
    frame();
    EXPECT_FALSE(has("post 0 1"));
    EXPECT_TRUE(has("deliver"));
    ImagePlanter().cstr(kFilm, "again");
    // A finished fade wins over the film: the frame answers 1 without playing it and takes down
    // the pause and confirm lists.
    wr32(self_ + PlayScreen::kFade, 0);
    wr8(self_ + PlayScreen::kPauseShown, 1);
    wr8(self_ + PlayScreen::kConfirmShown, 1);
    EXPECT_EQ(frame(), 1u);
    EXPECT_FALSE(has("play " + v(kFilm) + " 1 0 0"));
    EXPECT_EQ(rd8(self_ + PlayScreen::kPauseShown), 0u);
    EXPECT_EQ(rd8(self_ + PlayScreen::kConfirmShown), 0u);
}

// The first controller is taken only at level 0, with the title byte set, no earlier origin, no
// pause and an active controller; five of the cases break one condition each. When all hold, the
// "present?" check is skipped, even if taking the port fails.
TEST_F(PlayFrame, TitleStartTakesTheFirstController) {
    struct Case {
        uint32_t level;
        // The fields follow the planted state, then the fakes' answers, then the expectations;
        // presence says whether "present? 0" is logged.
        uint8_t title, origin, paused;
        uint32_t active, port, take;
        uint8_t origin_after;
        bool presence;
    } cases[] = {
        {0, 1, 0, 0, 1, 2, 0, 1, false},          {0, 1, 0, 0, 1, 0xFFFFFFFF, 1, 1, false},
        {0, 1, 0, 0, 1, 0xFFFFFFFF, 0x100, 0, false}, {0, 1, 0, 1, 1, 2, 0, 0, true},
        {0, 1, 0, 0, 0, 2, 0, 0, true},           {1, 1, 0, 0, 1, 2, 0, 0, true},
        {0, 0, 0, 0, 1, 2, 0, 0, true},           {0, 1, 1, 0, 1, 2, 0, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << int(c.title) << int(c.origin) << int(c.paused) << c.active
                                        << c.port << c.take);
        wr32(kLevel, c.level);
        wr8(kTitleOrigin, c.title);
        wr8(kControllerOrigin, c.origin);
        wr8(self_ + PlayScreen::kPaused, c.paused);
        wr32(kPort, c.port);
        fakes_["active?"]->returns_eax(c.active);
        fakes_["take port"]->returns_eax(c.take);
        frame();
        EXPECT_EQ(rd8(kControllerOrigin), c.origin_after);
        EXPECT_EQ(has("present? 0"), c.presence);
    }
}

// Runs the update from its start while a probe records registers and stack at an inner entry, then
// restores that state and calls the entry directly. Both runs must end alike, which proves that
// the entry can be used on its own.
TEST_F(PlayFrame, RenderAndNextLevelEntries) {
    FakeFn& world = *fakes_["world"];
    world.returns_eax(1);
    const uint32_t top = g_esp;
    // Calls the body without GuestCall, so the stack top, the return address and ecx are set by
    // hand. The three odd register values are markers, which later show where the registers were
    // saved and that they come back.
    const auto from_start = [&] {
        g_ebx = 0x0B0B0B0B, g_esi = 0x05151515, g_edi = 0x0D1D1D1D;
        g_esp = top;
        vavodo_push32(0x00012345);
        g_ecx = self_;
        sub_0007C340_gen();
    };
    const auto plant = [&] {
        // Level 12 leads to the special next screen, so the entry must give 13 and 6.
        wr32(kLevel, 12);
        wr32(self_ + 4, 0x77);
        wr32(self_ + PlayScreen::kFade, 0);
    };
    {
        plant();
        EntryProbe probe(0x0007C736, 20);
        from_start();
        const vavodo_gpr_snapshot whole = vavodo_save_gprs();
        ASSERT_TRUE(probe.hit());
        EXPECT_EQ(probe.snapshot().gprs.eax, 12u) << "the level number";
        EXPECT_EQ(probe.snapshot().gprs.esi, self_);
        // The routine has pushed ebx, esi and edi, so they lie in reverse order from the stack
        // top. Word 3 is a local and word 4 the return address.
        EXPECT_EQ(probe.stack(0), 0x0D1D1D1Du);
        EXPECT_EQ(probe.stack(1), 0x05151515u);
        EXPECT_EQ(probe.stack(2), 0x0B0B0B0Bu);
        EXPECT_EQ(probe.stack(4), 0x00012345u);
        // The full run left 13 and 6 behind. Without planting again, the checks below would pass
        // even if the entry did nothing.
        plant();
        probe.restore();
        sub_0007C736();
        const vavodo_gpr_snapshot part = vavodo_save_gprs();
        EXPECT_EQ(rd32(kLevel), 13u);
        EXPECT_EQ(rd32(self_ + 4), 6u);
        // Equal stack pointers show that the entry drops the saved registers, the local word and
        // the return address just as the full run does.
        EXPECT_EQ(part.esp, whole.esp);
        EXPECT_EQ(whole.esp, top);
        EXPECT_EQ(part.eax & 0xFF, 1u);
        EXPECT_EQ(part.esi, 0x05151515u);
        EXPECT_EQ(part.edi, 0x0D1D1D1Du);
        EXPECT_EQ(part.ebx, 0x0B0B0B0Bu);
    }
    // Result 0 lies before the table, so the frame goes on to the drawing, where the second entry
    // lies.
    world.returns_eax(0);
    for (const uint32_t fade : {0u, 1u}) {
        SCOPED_TRACE(fade);
        wr32(self_ + PlayScreen::kFade, fade);
        EntryProbe probe(0x0007C78C, 20);
        log_.clear();
        from_start();
        const vavodo_gpr_snapshot whole = vavodo_save_gprs();
        // The entry starts at the clear, so the earlier calls of the full run are cut off before
        // the logs are compared.
        const std::vector<std::string> whole_log(std::find(log_.begin(), log_.end(), "clear 0 0 0"), log_.end());
        ASSERT_TRUE(probe.hit());
        EXPECT_EQ(probe.snapshot().gprs.esi, self_);
        EXPECT_EQ(probe.snapshot().gprs.edi, self_ + 0x20A0);
        EXPECT_EQ(probe.stack(3), 0u) << "the no-controller word";
        probe.restore();
        log_.clear();
        sub_0007C78C();
        const vavodo_gpr_snapshot part = vavodo_save_gprs();
        EXPECT_EQ(log_, whole_log);
        EXPECT_EQ(part.esp, whole.esp);
        EXPECT_EQ(part.eax & 0xFF, whole.eax & 0xFF);
        EXPECT_EQ(part.eax & 0xFF, fade == 0 ? 1u : 0u);
        EXPECT_EQ(part.esi, 0x05151515u);
        EXPECT_EQ(part.edi, 0x0D1D1D1Du);
        EXPECT_EQ(part.ebx, 0x0B0B0B0Bu);
    }
}

// The render's later entries, each entered with the state the update's own
// run reaches it with: the calls from there on, the done answer and the
// saved registers given back.
TEST_F(PlayFrame, LaterRenderEntries) {
    const uint32_t top = g_esp;
    // The state planted for a case must lead the full run through its entry, or probe.hit() fails.
    // first is the earliest call expected when the entry is called alone.
    struct Case {
        const char* name;
        uint32_t address;
        void (*entry)();
        uint8_t backdrop, end_shown, film;
        uint32_t fade;
        std::string first;
    } cases[] = {
        {"after the backdrop", 0x0007C79B, sub_0007C79B, 1, 0, 0, 1, "3cda0 " + v(self_ + 0x20A0)},
        {"a script film", 0x0007C8D9, sub_0007C8D9, 0, 0, 1, 1, "clear 0 0 0"},
        {"the end-of-play draw", 0x0007C8DD, sub_0007C8DD, 0, 1, 0, 0, "clear 0 0 0"},
        {"the done test", 0x0007C9F5, sub_0007C9F5, 0, 0, 0, 0, "render off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Used before both runs, because a run uses up its state: the film case empties the name
        // it played.
        const auto plant = [&] {
            wr8(kBackdrop, c.backdrop);
            wr8(self_ + PlayScreen::kEndShown, c.end_shown);
            if (c.film) ImagePlanter().cstr(kFilm, "scripted");
            wr32(self_ + PlayScreen::kFade, c.fade);
        };
        plant();
        EntryProbe probe(c.address, 20);
        log_.clear();
        g_ebx = 0x0B0B0B0B, g_esi = 0x05151515, g_edi = 0x0D1D1D1D;
        g_esp = top;
        vavodo_push32(0x00012345);
        g_ecx = self_;
        sub_0007C340_gen();
        const vavodo_gpr_snapshot whole = vavodo_save_gprs();
        // Kept whole, since the entry's own log only has to match its end.
        const std::vector<std::string> whole_log = log_;
        ASSERT_TRUE(probe.hit());
        EXPECT_EQ(probe.snapshot().gprs.esi, self_);
        EXPECT_EQ(probe.stack(2), 0x0B0B0B0Bu);
        EXPECT_EQ(probe.stack(4), 0x00012345u);
        plant();
        probe.restore();
        log_.clear();
        c.entry();
        const vavodo_gpr_snapshot part = vavodo_save_gprs();
        ASSERT_FALSE(log_.empty());
        EXPECT_EQ(log_.front(), c.first);
        // The backward comparison walks the length of log_, so whole_log must be at least as long
        // or it would read past its beginning.
        ASSERT_LE(log_.size(), whole_log.size());
        EXPECT_TRUE(std::equal(log_.rbegin(), log_.rend(), whole_log.rbegin()));
        EXPECT_EQ(part.esp, whole.esp);
        EXPECT_EQ(part.esp, top);
        EXPECT_EQ(part.eax & 0xFF, whole.eax & 0xFF);
        // The fade planted for the case decides the answer here too: 0 in the last two cases gives
        // 1.
        EXPECT_EQ(part.eax & 0xFF, c.fade == 0 ? 1u : 0u);
        EXPECT_EQ(part.esi, 0x05151515u);
        EXPECT_EQ(part.edi, 0x0D1D1D1Du);
        EXPECT_EQ(part.ebx, 0x0B0B0B0Bu);
    }
}

// A result-table word outside the routine is jumped to as the guest would:
// the miss is reported and nothing of a case is done.
TEST_F(PlayFrame, ResultTableWordOutsideTheRoutine) {
    // Only the word for result 1 is replaced, and that is the result the world returns next.
    plant_table({0x00160060, kCase[1], kCase[1], kCase[2], kCase[3], kCase[4]});
    fakes_["world"]->returns_eax(1);
    ExpectedReport miss("[ICALL] Failed to resolve VA 0x00160060");
    vavodo_push32(0x00012345);
    g_ecx = self_;
    log_.clear();
    sub_0007C340_gen();
    // Level and next screen keep their planted values, so neither the next-level case nor another
    // one ran.
    EXPECT_EQ(rd32(kLevel), 5u);
    EXPECT_EQ(rd32(self_ + 4), 0x77u);
    EXPECT_FALSE(has("unpause"));
    EXPECT_FALSE(has("clear 0 0 0"));
}

// Without a player actor the world is drawn with a count of 0 and no player
// fade (logged once).
TEST_F(PlayFrame, FrameWithoutAPlayerActor) {
    wr32(kPlayer, 0);
    // The message goes to stderr, so the capture must begin before the frame and is read straight
    // after it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(frame(), 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[PLAY] frame without a player actor"), std::string::npos) << err;
    EXPECT_TRUE(has("world draw 0 " + v(self_ + 0x20A0) + " 0"));
    EXPECT_FALSE(has("player fade"));
    wr32(kPlayer, player_);
    // The largest positive count passes through unchanged, so only negative counts become 0, as
    // FrameInOrder shows.
    wr32(player_ + 8, 0x7FFFFFFF);
    frame();
    EXPECT_TRUE(has("world draw 2147483647 " + v(self_ + 0x20A0) + " 0"));
    EXPECT_TRUE(has("player fade"));
}

}  // namespace
