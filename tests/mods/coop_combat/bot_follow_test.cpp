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

constexpr uint32_t kScreenWord = 0x004AD050;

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
        mk_hud_drawn_ms = now();
        coop_bot_frame f = frame();
        coop_bot_view(&f);
        coop_bot_follow(&f, cleared_pad());
        return f;
    }
    coop_bot_frame view() {
        mk_hud_drawn_ms = now();
        coop_bot_frame f = frame();
        coop_bot_view(&f);
        return f;
    }
    void add_character(uint32_t c) { coop_chars[coop_nchars++] = c; }
    uint32_t companion(float x, float y, uint32_t role = 2, int32_t health = 100) {
        character_plan plan;
        plan.x = x, plan.y = y, plan.role = role, plan.health = health;
        const uint32_t c = plant_character(plan);
        add_character(c);
        return c;
    }
};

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
    put(bot_, 0, -9);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_nchars = 0;
        add_character(p1_);
        add_character(bot_);  // the bot and player 1 themselves are never companions
        wr32(bot_ + 0x114, 2);
        for (const Friend& m : k.friends) companion(m.x, m.y, m.role, m.health);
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

TEST_F(BotFollow, StaleListEntriesAreSkipped) {
    add_character(0);
    add_character(0xFFFF);
    add_character(0x88000000u);
    companion(16, 0);
    add_character(0x87FFFFFFu);
    put(bot_, 8, 1);
    const coop_bot_frame f = poll();
    EXPECT_FLOAT_EQ(f.centre_x, 8.0f);
    EXPECT_FLOAT_EQ(f.radius, 12.0f);
}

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
        fresh_bot();
        for (const char* name : k.switches) set_switch(name, "1");
        set_switch("MK_COOP_TELEPORT", k.teleport);
        wr32(p1_ + 0x2EC, k.grid ? 9 : 200);
        wr32(kScreenWord, k.screen);
        put(bot_, -k.behind, 0);
        now() = 60001;  // odd: the timer's start is the clock itself
        LogLines log;
        bool early = false;
        for (uint32_t t : {0u, 1500u, 3000u, 3001u}) {
            now() = 60001 + t;
            coop_place_frames = k.place_frames;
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
        for (const char* name : k.switches) set_switch(name, nullptr);
    }
}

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

TEST_F(BotFollow, KeepsOffPlayer1Within3) {
    put(bot_, 3.0f, 0);
    coop_bot_frame f = poll();
    EXPECT_EQ(f.mode, 0u) << "3.0 stands";
    EXPECT_TRUE(pad_all_zero());
    put(bot_, 2.9f, 0);
    f = poll();
    EXPECT_EQ(f.mode, 1u) << "2.9 backs off";
    EXPECT_EQ(s_bot_following, 0);
}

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

}  // namespace VAVODO_TEST_FILE
