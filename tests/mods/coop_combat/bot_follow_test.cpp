// The group view and following: the group's centre and radius from player
// 1's companions (stale list entries skipped), the group line, the
// far-behind timer and its conditions, keeping off player 1, the follow
// circle's start and stop, the quiet first 500 ms, the stuck checks with
// their alternating sidesteps and the put-beside, and the footsteps mode.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "bot_frame_test.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/pathmap_planter.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/mods_calls.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// The far-behind cases write 6 here for play, where a HUD not drawn lately blocks the put, and 8
// for a screen where the HUD's age is not tested.
constexpr uint32_t kScreenWord = 0x004AD050;

// Drives the view and follow steps directly, with no arena around them: nothing moves the bot but
// the tests themselves. The results are read from the pad, s_bot_following and coop_place_frames,
// which a put sets to 3.
class BotFollow : public BotFrameTest {
protected:
    void SetUp() override {
        BotFrameTest::SetUp();
        wr32(kScreenWord, 6);
        mk_hud_drawn_ms = now();
    }
    // The bot's per-player state back to its start (the bot stays the bot).
    void fresh_bot() {
        coop_slot_fresh(0);
        coop_p2 = bot_;
    }
    // One poll: the group view, then following, the HUD drawn this frame.
    coop_bot_frame poll() {
        // The tests jump the clock by seconds. Without a fresh HUD time, a jump of more than 300
        // ms would look like a scene and hold back the far-behind put.
        mk_hud_drawn_ms = now();
        coop_bot_frame f = frame();
        // The view must come first: it fills in the distances, centre and radius of the same frame
        // that following then works from.
        coop_bot_view(&f);
        coop_bot_follow(&f, cleared_pad());
        return f;
    }
    // The group view alone. The far-behind timer runs in it, so a test of that timer needs no
    // following and sees no stuck checks.
    coop_bot_frame view() {
        mk_hud_drawn_ms = now();
        coop_bot_frame f = frame();
        coop_bot_view(&f);
        return f;
    }
    void add_character(uint32_t c) { coop_chars[coop_nchars++] = c; }
    // The defaults make a character that counts: role 2 and alive. Role 3 is an enemy, and health
    // 0 rules a friend out while health 1 is enough.
    uint32_t companion(float x, float y, uint32_t role = 2, int32_t health = 100) {
        character_plan plan;
        plan.x = x, plan.y = y, plan.role = role, plan.health = health;
        const uint32_t c = plant_character(plan);
        add_character(c);
        return c;
    }
};

// The centre is the mean of player 1, at the origin, and his companions. The radius is the
// farthest member's distance from that centre plus 4, held between 10 and 18, or a plain 8 when he
// is alone. One friend at 16 gives centre 8 and radius 8 + 4 = 12; friends at 20 and -20 give 20 +
// 4, cut to 18.
TEST_F(BotFollow, TheGroupsCentreAndRadius) {
    struct Friend {
        float x, y;
        uint32_t role;
        int32_t health;
    };
    struct Case {
        const char* what;
        std::vector<Friend> friends;
        float cx, cy, radius;
        int companions;
    };
    const std::vector<Case> cases = {
        {"alone: 8 round player 1", {}, 0, 0, 8.0f, 0},
        {"one near: at least 10", {{4, 0, 2, 100}}, 2, 0, 10.0f, 1},
        {"spread: the farthest + 4", {{16, 0, 2, 100}}, 8, 0, 12.0f, 1},
        {"wide: at most 18", {{20, 0, 2, 100}, {-20, 0, 2, 100}}, 0, 0, 18.0f, 2},
        {"20.1 from player 1 is no companion", {{20.1f, 0, 2, 100}}, 0, 0, 8.0f, 0},
        {"an enemy and a dead friend are none", {{4, 0, 3, 100}, {4, 0, 2, 0}}, 0, 0, 8.0f, 0},
        {"three: the mean of four", {{4, 4, 2, 1}, {-4, 4, 2, 100}, {0, 8, 2, 100}}, 0, 4, 10.0f, 3},
    };
    // 9 from player 1, and off the centre in each case: with the centre at 0, 4 the distance to it
    // is 13.
    put(bot_, 0, -9);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_nchars = 0;
        add_character(p1_);
        add_character(bot_);  // the bot and player 1 themselves are never companions
        // With a friend's role the bot would pass as a companion, so only the test for the bot
        // himself keeps him out. Counted, he would pull the centre of the first case down to -4.5.
        wr32(bot_ + 0x114, 2);
        for (const Friend& m : k.friends) companion(m.x, m.y, m.role, m.health);
        // The group line comes at most once in 5001 ms, so each case must wait that long to get
        // its own.
        advance_ms(5001);
        LogLines log;
        const coop_bot_frame f = poll();
        EXPECT_FLOAT_EQ(f.centre_x, k.cx);
        EXPECT_FLOAT_EQ(f.centre_y, k.cy);
        EXPECT_FLOAT_EQ(f.radius, k.radius);
        EXPECT_FLOAT_EQ(f.p1_dist, 9.0f);
        EXPECT_NEAR(f.centre_dist, std::sqrt(k.cx * k.cx + (k.cy + 9) * (k.cy + 9)), 1e-5);
        EXPECT_EQ(f.p1_x, 0.0f);
        EXPECT_EQ(f.me_y, -9.0f);
        char line[160];
        std::snprintf(line, sizeof line,
                      "[P2BOT] group: player 1 and %d companions, centre %.1f %.1f, radius %.1f, player 2 %.1f from the "
                      "centre\n",
                      k.companions, k.cx, k.cy, k.radius, f.centre_dist);
        EXPECT_EQ(count_of(log.text(), line), 1u) << log.text();
    }
}

// Only the companion at 16 may count: centre 8, radius 8 + 4. Bad entries stand before and after
// it, so skipping one must not end the walk through the list. The last address lies just below
// 0x88000000, so a character's fields would run past that bound.
TEST_F(BotFollow, StaleListEntriesAreSkipped) {
    add_character(0);
    add_character(0xFFFF);
    add_character(0x88000000u);
    add_character(0x10000000u);  // inside the range, but nothing mapped there
    companion(16, 0);
    add_character(0x87FFFFFFu);
    put(bot_, 8, 1);
    const coop_bot_frame f = poll();
    EXPECT_FLOAT_EQ(f.centre_x, 8.0f);
    EXPECT_FLOAT_EQ(f.radius, 12.0f);
}

// Polls at 0, 5000 and 5001 ms: the first and the last write the line, the one at exactly 5000
// does not.
TEST_F(BotFollow, TheGroupLineEvery5001Ms) {
    put(bot_, 0, 5);
    LogLines log;
    poll();
    advance_ms(5000);
    poll();
    advance_ms(1);
    poll();
    EXPECT_EQ(count_of(log.text(), "[P2BOT] group: "), 2u) << log.text();
}

TEST_F(BotFollow, FarBehindFor3001MsPutsTheBotBeside) {
    struct Case {
        const char* what;
        float behind;
        std::vector<const char*> switches;  // each set to "1"
        const char* teleport;               // MK_COOP_TELEPORT, null unset (1)
        bool grid;
        uint32_t hud_age;
        uint32_t screen;
        int place_frames;
        bool put;
    };
    const std::vector<Case> cases = {
        {"22.1 behind", 22.1f, {}, nullptr, true, 0, 6, 0, true},
        {"22.0 never", 22.0f, {}, nullptr, true, 0, 6, 0, false},
        {"p2_teleport 0", 30, {}, "0", true, 0, 6, 0, false},
        {"p2_teleport 0 with MK_COOP_BOTPUTALWAYS", 30, {"MK_COOP_BOTPUTALWAYS"}, "0", true, 0, 6, 0, true},
        {"MK_COOP_BOTNOPUT", 30, {"MK_COOP_BOTNOPUT"}, nullptr, true, 0, 6, 0, false},
        {"player 1 off any grid", 30, {}, nullptr, false, 0, 6, 0, false},
        {"off the grid with MK_COOP_OLDCATCHUP", 30, {"MK_COOP_OLDCATCHUP"}, nullptr, false, 0, 6, 0, true},
        {"a scene: the HUD 301 ms old", 30, {}, nullptr, true, 301, 6, 0, false},
        {"the HUD 300 ms old", 30, {}, nullptr, true, 300, 6, 0, true},
        {"a scene with MK_COOP_OLDCATCHUP", 30, {"MK_COOP_OLDCATCHUP"}, nullptr, true, 301, 6, 0, true},
        {"the first front-end screen: no HUD test", 30, {}, nullptr, true, 301, 8, 0, true},
        {"a placement under way", 30, {}, nullptr, true, 0, 6, 1, false},
    };
    PathmapPlanter pm;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The clock goes back to 60001 for each case, so a timer start left by the case before
        // would spoil the count.
        fresh_bot();
        for (const char* name : k.switches) set_switch(name, "1");
        set_switch("MK_COOP_TELEPORT", k.teleport);
        // With the planted maps, 9 stands for a place on a grid and 200 for one off any grid.
        wr32(p1_ + 0x2EC, k.grid ? 9 : 200);
        wr32(kScreenWord, k.screen);
        put(bot_, -k.behind, 0);
        now() = 60001;  // odd: the timer's start is the clock itself
        LogLines log;
        bool early = false;
        for (uint32_t t : {0u, 1500u, 3000u, 3001u}) {
            now() = 60001 + t;
            // Written before each view, so the 3 left by an earlier case's put is not taken for a
            // placement under way. In the last case it stays 1 throughout.
            coop_place_frames = k.place_frames;
            // The age is kept the same at each step, as in a scene that lasts. That is why view()
            // is not used here: it would mark the HUD as just drawn.
            mk_hud_drawn_ms = now() - k.hud_age;
            coop_bot_frame f = frame();
            coop_bot_view(&f);
            if (t < 3001) early = early || coop_place_frames != k.place_frames;
        }
        EXPECT_FALSE(early) << "not before 3001 ms";
        EXPECT_EQ(coop_place_frames, k.put ? 3 : k.place_frames);
        char line[96];
        std::snprintf(line, sizeof line, "[P2BOT] %.1f behind for 3 s: put beside player 1\n", k.behind);
        EXPECT_EQ(count_of(log.text(), line), k.put ? 1u : 0u) << log.text();
        // A switch left on would change the cases after it. MK_COOP_TELEPORT needs no such reset,
        // as each case sets or unsets it.
        for (const char* name : k.switches) set_switch(name, nullptr);
    }
}

// The timer starts at 70001, stops at 72001 with the bot 21 away, and starts again at 73003. The
// put is then due at 76004; a timer that had run on would have fired at 73003 already.
TEST_F(BotFollow, FarBehindButCloserAgainStartsTheTimerAfresh) {
    PathmapPlanter pm;
    wr32(p1_ + 0x2EC, 9);
    now() = 70001;
    put(bot_, -25, 0);
    view();
    now() += 2000;
    put(bot_, -21, 0);  // back within 22: the timer stops
    view();
    now() += 1002;
    put(bot_, -25, 0);
    view();  // 3002 ms after the first start, but the timer starts again
    EXPECT_EQ(coop_place_frames, 0);
    now() += 3001;
    view();
    EXPECT_EQ(coop_place_frames, 3);
    EXPECT_EQ(s_bot_following, 0);
}

// The start and stop limits lie apart, so a bot near the edge does not flicker between walking and
// standing: he starts beyond the radius 8 and stops below 6.4. At 7 the state he was in decides,
// and here he was standing.
TEST_F(BotFollow, StartsOutsideTheCircleAndStopsInsideIt) {
    struct Case {
        const char* what;
        bool following;
        float at;
        uint32_t mode;
        int32_t after;
    };
    const std::vector<Case> cases = {
        {"8.0 on the circle stands", false, 8.0f, 0, 0},
        {"8.5 outside starts", false, 8.5f, 1, 1},
        {"following below 6.4 stops", true, 6.39f, 0, 0},
        {"standing at 7 stays standing", false, 7.0f, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        fresh_bot();
        s_bot_following = k.following ? 1 : 0;
        put(bot_, k.at, 0);
        const coop_bot_frame f = poll();
        EXPECT_EQ(f.mode, k.mode);
        EXPECT_EQ(s_bot_following, k.after);
        EXPECT_TRUE(pad_all_zero()) << "standing, or the first 500 ms of following";
    }
}

// Counted from the start of following: the checks at 1500, 3000 and 4500 ms each find half a unit
// or less of movement. The stuck spell begins at the first, so it is 1500 ms old at the second and
// 3000 ms old at the third, when the put comes. At 14 from player 1 the far-behind timer plays no
// part.
TEST_F(BotFollow, StuckTwiceThenPutBeside) {
    put(bot_, 14, 0);
    poll();  // following starts
    ASSERT_EQ(s_bot_following, 1);
    LogLines log;
    advance_ms(1500);
    wrf(bot_ + 0xF0, 14.5f);  // half a unit in 1.5 s: stuck
    poll();
    // A sidestep off the way to the leash point (world -x): one side...
    EXPECT_LT(stick_x(), 0);
    EXPECT_LT(stick_y(), 0);
    const int16_t side_y = stick_y();
    advance_ms(699);
    poll();
    EXPECT_EQ(stick_y(), side_y) << "for 700 ms";
    advance_ms(1);
    poll();
    EXPECT_GT(stick_y(), side_y) << "then back to the leash point";
    EXPECT_LT(stick_x(), 0);
    advance_ms(800);
    // Back by half a unit from 14.5, the place of the last check, so this check finds him stuck
    // too.
    wrf(bot_ + 0xF0, 14.0f);
    poll();
    // ...and the other at the next check.
    EXPECT_LT(stick_x(), 0);
    EXPECT_GT(stick_y(), 0);
    EXPECT_EQ(coop_place_frames, 0) << "3000 ms after the start, 1500 ms stuck";
    advance_ms(1499);
    poll();
    EXPECT_EQ(coop_place_frames, 0);
    advance_ms(1);
    poll();
    EXPECT_EQ(coop_place_frames, 3) << "3000 ms stuck, 14 from player 1";
    EXPECT_EQ(s_bot_following, 0);
    EXPECT_EQ(count_of(log.text(), "[P2BOT] stuck (0.50 units in 1.5 s, player 1 14.5 away): a sidestep | last stick "),
              1u)
        << log.text();
    // The third sidestep is logged at 4500 ms, by the same poll that then gives up and puts him
    // beside player 1.
    EXPECT_EQ(count_of(log.text(), ": a sidestep | "), 3u) << log.text();
    EXPECT_EQ(count_of(log.text(), "[P2BOT] still stuck, 14.0 from player 1: put beside him\n"), 1u) << log.text();
}

// Stuck at 1500 ms, moving at 3000, stuck again at 4500 and put at 7500. A timer not cleared by
// the full unit of movement would have reached its 3000 ms at 4500 already.
TEST_F(BotFollow, MovingClearsTheStuckTimer) {
    put(bot_, 14, 0);
    poll();
    advance_ms(1500);
    poll();  // stuck: the timer starts
    advance_ms(1500);
    put(bot_, 13, 0);  // a full unit: moving again
    poll();
    advance_ms(1500);
    poll();  // stuck again: the timer starts afresh
    advance_ms(1500);
    poll();
    EXPECT_EQ(coop_place_frames, 0) << "1500 ms of the new stuck spell";
    advance_ms(1500);
    poll();
    EXPECT_EQ(coop_place_frames, 3);
}

// The put for being stuck needs more than 12 units to player 1 and the teleport setting on.
// MK_COOP_BOTNOPUT does not hold it back: the case at 12.1 is put with that switch set.
TEST_F(BotFollow, StuckNear12IsNotPutBeside) {
    struct Case {
        float at;
        const char* teleport;
        bool put;
    };
    for (const Case& k : {Case{12.0f, nullptr, false}, Case{12.1f, nullptr, true}, Case{20, "0", false}}) {
        SCOPED_TRACE(k.at);
        fresh_bot();
        set_switch("MK_COOP_TELEPORT", k.teleport);
        set_switch("MK_COOP_BOTNOPUT", "1");  // the far-behind timer stays out of it
        s_bot_following = 1;
        put(bot_, k.at, 0);
        poll();  // following goes on: no start, the check 1500 ms on
        // The first check starts the stuck spell and the third finds it 3000 ms old, so three
        // rounds are the fewest that can lead to a put.
        for (int i = 0; i < 3; i++) {
            advance_ms(1500);
            poll();
        }
        EXPECT_EQ(coop_place_frames, k.put ? 3 : 0);
    }
}

// Backing off is not following: s_bot_following stays 0, and the full push comes on the very first
// poll, without the quiet 500 ms. On one spot there is no line between the two to back off along,
// so a fixed direction is needed.
TEST_F(BotFollow, KeepsOffPlayer1Within3) {
    struct Case {
        float x, y;
        uint32_t mode;
        int16_t sx, sy;
    };
    // Back off to 5 units on the line from player 1 through the bot; straight
    // out along +x when the two stand on one spot; 3.0 stands.
    const std::vector<Case> cases = {
        {3.0f, 0, 0, 0, 0}, {2.9f, 0, 1, 32767, 0}, {0, -2.0f, 1, 0, -32767}, {0, 0, 1, 32767, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.x + k.y);
        fresh_bot();
        put(bot_, k.x, k.y);
        const coop_bot_frame f = poll();
        EXPECT_EQ(f.mode, k.mode);
        EXPECT_EQ(stick_x(), k.sx);
        EXPECT_EQ(stick_y(), k.sy);
        EXPECT_EQ(s_bot_following, 0);
    }
}

// Alone, the group's centre is player 1 and the leash point lies 6 from him, so 8.5 is 2.5 off and
// 8.0 is 2.0 off. Arrival ends following there, well before the 6.4 limit. The stick is only 20000
// this close; the footstep cases, 14 off, get the full 32767. The whole test takes under 1500 ms,
// so no stuck check falls into it.
TEST_F(BotFollow, FollowsToTheLeashPointAndStopsWithin2) {
    put(bot_, 8.5f, 0);
    coop_bot_frame f = poll();
    EXPECT_EQ(f.mode, 1u);
    EXPECT_EQ(s_bot_following, 1);
    advance_ms(499);
    f = poll();
    EXPECT_TRUE(pad_all_zero()) << "499 ms: not pushed yet";
    EXPECT_EQ(f.mode, 1u);
    advance_ms(1);
    poll();
    EXPECT_EQ(stick_x(), -20000) << "to the leash point 6 from player 1, 2.5 off";
    EXPECT_EQ(stick_y(), 0);
    put(bot_, 8.1f, 0);
    advance_ms(33);
    poll();
    EXPECT_EQ(stick_x(), -20000) << "2.1 off";
    EXPECT_EQ(s_bot_following, 1);
    put(bot_, 8.0f, 0);
    advance_ms(33);
    f = poll();
    EXPECT_TRUE(pad_all_zero()) << "2.0 from the leash point: arrived";
    EXPECT_EQ(s_bot_following, 0);
    advance_ms(33);
    f = poll();
    EXPECT_EQ(f.mode, 0u) << "on the circle, not following: stands";
    EXPECT_TRUE(pad_all_zero());
}

// Adds player 1's trail of kept steps. The spots start out at 100, 100, beyond the 12 units in
// which a step is taken, so only the steps a test plants can draw the bot.
class BotFootsteps : public BotFollow {
protected:
    void SetUp() override {
        BotFollow::SetUp();
        set_switch("MK_COOP_BOTFOOTSTEPS", "1");
        // A full ring that has wrapped: kept step k (sequence 172 + k) at
        // ring index (k + 44) mod 128, every one far off.
        coop_steps_seq = 300;
        // 300 is the next sequence and 128 are kept, so they run from 172 to 299. The oldest sits
        // at index 44 and the newest at 43, just before it.
        coop_steps_n = 128;
        coop_steps_i = 44;
        coop_steps_lv = 5;
        for (coop_step_spot& s : coop_steps) s = {100, 100};
    }
    // Takes sequences 172 to 299 only. 263 goes to (91 + 44) mod 128 = 7, and 299 to 43.
    static void step(int64_t sequence, float x, float y) {
        coop_steps[((sequence - 172) + 44) % 128] = {x, y};
    }
    // A bot already following (its first 500 ms over), fresh otherwise.
    void following_at(float x, float y) {
        fresh_bot();
        // Set after the reset, which would clear it. No poll has seen a start, so the stick is
        // pushed from the first poll on.
        s_bot_following = 1;
        put(bot_, x, y);
    }
};

TEST_F(BotFootsteps, TheNearestKeptStepThenTheNextOneOutside12) {
    struct Case {
        const char* what;
        std::vector<std::pair<int64_t, coop_step_spot>> steps;
        int16_t sx, sy;
    };
    // The bot stands at 20, 0. Steps are planted above or below him and the leash point lies along
    // -x, so the stick's axis tells which of the two he chose. Of two steps equally near, the
    // higher sequence wins.
    const std::vector<Case> cases = {
        {"a tie: the newer (ring index 7, past the wrap)", {{262, {20, 5}}, {263, {20, -5}}}, 0, -32767},
        {"the nearest within 12", {{262, {20, 5}}, {263, {20, -6}}, {299, {20, 9}}}, 0, 32767},
        {"a step within 1.2 is passed over", {{262, {20.5f, 0.5f}}, {263, {20, 6}}}, 0, 32767},
        {"the next beyond 12: to the leash point", {{262, {20.5f, 0.5f}}}, -32767, 0},
        {"none within 12: to the leash point", {{262, {20, 12.1f}}}, -32767, 0},
        {"the newest at 12", {{299, {20, 12}}}, 0, 32767},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        for (coop_step_spot& s : coop_steps) s = {100, 100};
        for (const auto& [sequence, at] : k.steps) step(sequence, at.x, at.y);
        following_at(20, 0);
        poll();
        EXPECT_EQ(stick_x(), k.sx);
        EXPECT_EQ(stick_y(), k.sy);
    }
}

TEST_F(BotFootsteps, NotWithin4OfPlayer1) {
    // The leash point is 0.75 of the radius from the centre: 9 - 0.75 * 13 = -0.75, just as it is
    // 6 for the radius 8.
    companion(18, 0);  // centre 9, 0; radius 13
    // One step straight above each of the two places, so a bot on the steps has no push along x
    // that could pass for the way to the leash point.
    step(262, -3.5f, 5);
    step(263, -4.1f, 5);
    for (const auto& [x, on_steps] : {std::pair{-3.5f, false}, std::pair{-4.1f, true}}) {
        SCOPED_TRACE(x);
        following_at(x, 0);
        poll();
        EXPECT_EQ(stick_x() > 0, !on_steps) << "the leash point lies at -0.75, 0";
        EXPECT_EQ(stick_y() > 0, on_steps) << "the steps lie along +y";
    }
}

// At 21, 0 the bot is 5.1 from step 262, no nearer than the 5 he began with, so the progress time
// runs on. At 1501 ms he goes on to 266, which lies straight below him; taking 263 instead would
// push him up.
TEST_F(BotFootsteps, NoProgressFor1501MsSkipsFourSteps) {
    step(262, 20, 5);
    step(263, 20, 7);  // the next one: not taken, the skip is four
    step(266, 21, -6);
    set_switch("MK_COOP_STEPSLOG", "1");
    following_at(20, 0);
    LogLines log;
    poll();
    EXPECT_GT(stick_y(), 0) << "to 262";
    advance_ms(1500);
    // The unit of movement also satisfies the stuck check due at 1500 ms; standing still would
    // bring a sidestep and hide which step he heads for.
    put(bot_, 21, 0);  // moved a unit, but no nearer to the step
    poll();
    EXPECT_GT(stick_y(), 0) << "1500 ms: still to 262";
    advance_ms(1);
    poll();
    EXPECT_EQ(stick_x(), 0) << "1501 ms without progress: on to 262 + 4";
    EXPECT_EQ(stick_y(), -32767);
    EXPECT_EQ(count_of(log.text(), "[P2BOT] following player 1's footsteps: to 20.0 5.0 (128 kept), player 1 20.0 away\n"),
              1u)
        << log.text();
}

}  // namespace VAVODO_TEST_FILE
