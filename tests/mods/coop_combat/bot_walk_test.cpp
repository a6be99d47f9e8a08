// The bots' walker: arrival, the route cache, routing round obstacles on a
// walk grid (and who routes), the waypoint rule, no corner cut, the two
// speeds, the smoothing of turns, the camera's stick mapping and the
// rotation learned from planted movements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "coop_combat_test.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/pathmap_planter.h"
#include "mods/coop_combat/bots/bot_walk.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kCameraWord = 0x0043B164;
constexpr unsigned char kUntouched = 0xA5;

struct Pad {
    unsigned char bytes[18];
    Pad() { std::memset(bytes, kUntouched, sizeof bytes); }
    int16_t x() const { return axis(10); }
    int16_t y() const { return axis(12); }
    bool stick_untouched() const { return x() == untouched() && y() == untouched(); }
    // Every byte but the left stick as it was.
    bool rest_untouched() const {
        for (int i = 0; i < 18; i++)
            if ((i < 10 || i > 13) && bytes[i] != kUntouched) return false;
        return true;
    }
    unsigned char* data() { return bytes; }

private:
    int16_t axis(int at) const {
        int16_t v;
        std::memcpy(&v, bytes + at, 2);
        return v;
    }
    static int16_t untouched() { return static_cast<int16_t>(kUntouched | kUntouched << 8); }
};

// A grid of 40 x 24 cells of 2 units from (-21.5, -13.5): the cell centres
// are whole-and-a-half numbers.
PathmapPlan walk_plan() {
    PathmapPlan plan;
    plan.minx = -21.5f;
    plan.miny = -13.5f;
    plan.width = 40;
    plan.height = 24;
    return plan;
}

class BotWalk : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        state_ = kCoopSteerFresh;
        mover_ = plant_character(0, 0, 1);
    }
    void TearDown() override {
        wr32(kCameraWord, 0);
        CoopCombatTest::TearDown();
    }
    // The camera object looking along (fx, fy) from its eye (ex, ey).
    void camera(float fx, float fy, float ex = 7.0f, float ey = -3.0f) {
        const uint32_t cam = guest_ram(0x100);
        wrf(cam + 0x50, ex), wrf(cam + 0x54, ey), wrf(cam + 0x58, 2.0f);
        wrf(cam + 0x40, ex + fx), wrf(cam + 0x44, ey + fy), wrf(cam + 0x48, 1.0f);
        wr32(kCameraWord, cam);
    }
    void place(uint32_t c, float x, float y) {
        wrf(c + 0xF0, x);
        wrf(c + 0xF4, y);
    }
    float go(Pad& pad, float gx, float gy, float radius) {
        return coop_bot_go(&state_, pad.data(), mover_, gx, gy, radius);
    }
    void steer(Pad& pad, float tx, float ty, float radius) {
        coop_bot_steer(&state_, pad.data(), mover_, tx, ty, radius);
    }
    coop_steer_state state_{};
    uint32_t mover_ = 0;
};

// --- arrival and speeds ------------------------------------------------------------

TEST_F(BotWalk, AGoalExactlyRadiusAwayLeavesThePadAsItIs) {
    camera(0, 1);
    place(mover_, 1.0f, 2.0f);
    Pad pad;
    EXPECT_EQ(go(pad, 4.0f, 6.0f, 5.0f), 5.0f);
    EXPECT_TRUE(pad.stick_untouched());
    EXPECT_TRUE(pad.rest_untouched());
    EXPECT_EQ(go(pad, 4.0f, 6.0f, 4.99f), 5.0f) << "the distance before the move";
    EXPECT_EQ(pad.x(), 12000) << "3/5 and 4/5 of 20000";
    EXPECT_EQ(pad.y(), 16000);
    EXPECT_TRUE(pad.rest_untouched());
}

TEST_F(BotWalk, SlowWithinOneAndAHalfBeyondTheRadius) {
    camera(0, 1);  // stick space is world space
    struct Case {
        float goal_y, radius;
        int16_t stick_y;
    } cases[] = {{3.5f, 2.0f, 20000}, {3.51f, 2.0f, 32767}, {-3.5f, 2.0f, -20000}, {-3.51f, 2.0f, -32767}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.goal_y);
        bot_walk_reset_for_tests();
        Pad pad;
        go(pad, 0.0f, k.goal_y, k.radius);
        EXPECT_EQ(pad.x(), 0);
        EXPECT_EQ(pad.y(), k.stick_y);
    }
}

// --- the camera's mapping and its fallbacks ----------------------------------------

TEST_F(BotWalk, TheStickFollowsTheViewDirection) {
    // Stick Y along the view, stick X along (f.y, -f.x).
    struct Case {
        float fx, fy, gx, gy;
        int16_t x, y;
    } cases[] = {
        {1, 0, 10, 0, 0, 32767},   // looking along +x, walking along it
        {1, 0, 0, 10, -32767, 0},  // +y is to the left
        {0, -4, 10, 0, -32767, 0},
        {0, 0.002f, 0, -10, 0, -32767},  // a short view is still a view
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.fx << "," << k.fy << " to " << k.gx << "," << k.gy);
        bot_walk_reset_for_tests();
        camera(k.fx, k.fy);
        Pad pad;
        go(pad, k.gx, k.gy, 1.0f);
        EXPECT_EQ(pad.x(), k.x);
        EXPECT_EQ(pad.y(), k.y);
    }
}

TEST_F(BotWalk, WithoutAUsableCameraTheLearnedRotationSteers) {
    // A learned rotation of 90 degrees: world +x is stick -y.
    state_.rot_c = 0.0f;
    state_.rot_s = 1.0f;
    struct Case {
        const char* what;
        uint32_t word;  // 1: a camera of view length 0.001
        bool learn = false;
    } cases[] = {{"no camera", 0},
                 {"below 0x10000", 0xFFFF},
                 {"at 0x88000000", 0x88000000u},
                 {"view of length 0.001", 1},
                 {"MK_COOP_BOTLEARN", 2, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        bot_walk_reset_for_tests();
        if (k.word == 1)
            camera(0.001f, 0, 0.0f, 0.0f);
        else if (k.word == 2)
            camera(0, 1);
        else
            wr32(kCameraWord, k.word);
        if (k.learn) set_switch("MK_COOP_BOTLEARN", "");
        Pad pad;
        go(pad, 10, 0, 1.0f);
        EXPECT_EQ(pad.x(), 0);
        EXPECT_EQ(pad.y(), -32767);
        EXPECT_NEAR(state_.theta, -1.5707964f, 1e-6f);
        EXPECT_EQ(state_.pushed, 1u);
    }
}

// --- turning -----------------------------------------------------------------------

TEST_F(BotWalk, AReversalTurnsAtOnceATurnBelowNinetyDegreesIsHalved) {
    camera(0, 1);
    Pad pad;
    go(pad, 0, 10, 1.0f);
    EXPECT_EQ(pad.y(), 32767);
    go(pad, 0, -10, 1.0f);
    EXPECT_EQ(pad.x(), 0) << "reversed: at once";
    EXPECT_EQ(pad.y(), -32767);
    go(pad, 10, 0, 1.0f);
    EXPECT_EQ(pad.x(), 32767) << "a right angle: at once";
    EXPECT_EQ(pad.y(), 0);
    // 60 degrees off: the stick turns 30.
    go(pad, 5.0f, 8.660254f, 1.0f);
    const float angle = std::atan2(static_cast<float>(pad.y()), static_cast<float>(pad.x()));
    EXPECT_NEAR(angle, 0.5235988f, 1e-4f);
    EXPECT_NEAR(std::hypot(float(pad.x()), float(pad.y())), 32767.0f, 2.0f);
    // And the halved direction is the one kept: the same goal turns on by 15.
    go(pad, 5.0f, 8.660254f, 1.0f);
    EXPECT_NEAR(std::atan2(float(pad.y()), float(pad.x())), 0.7853982f, 1e-4f);
}

TEST_F(BotWalk, TheLiveBotAndOtherMoversKeepTheirOwnLastDirection) {
    camera(0, 1);
    const uint32_t other = plant_character(0, 0, 1);
    coop_p2 = mover_;
    Pad pad;
    go(pad, 0, 10, 1.0f);  // the live bot's last direction: +y
    coop_steer_state k2 = kCoopSteerFresh;
    coop_bot_go(&k2, pad.data(), other, 10, 0.1f, 1.0f);  // the other's: almost +x, unblended
    EXPECT_EQ(pad.y(), 327);
    go(pad, 10, 10, 1.0f);  // 45 degrees off +y: halved with +y
    EXPECT_NEAR(std::atan2(float(pad.y()), float(pad.x())), 1.1780972f, 1e-4f);
}

// --- learning from movements -------------------------------------------------------

// The game turns the stick by 90 degrees: the stick (x, y) walks the mover
// along (-y, x).
TEST_F(BotWalk, TheRotationIsLearnedFromPlantedMovements) {
    set_switch("MK_COOP_BOTLEARN", "");
    camera(0, 1);  // present but not used
    float x = 0, y = 0;
    Pad pad;
    for (int i = 0; i < 30; i++) {
        steer(pad, x + 100.0f, y, 1.0f);
        const float len = std::hypot(float(pad.x()), float(pad.y()));
        x += -float(pad.y()) / len;
        y += float(pad.x()) / len;
        place(mover_, x, y);
        advance_ms(250);
    }
    EXPECT_EQ(state_.samples, 29u) << "the first call only starts the watch";
    EXPECT_NEAR(state_.rot_c, 0.0f, 0.01f);
    EXPECT_NEAR(state_.rot_s, 1.0f, 0.01f);
    steer(pad, x + 100.0f, y, 1.0f);
    EXPECT_NEAR(pad.x(), 0, 400) << "+x asks for stick -y";
    EXPECT_LT(pad.y(), -32000);
}

TEST_F(BotWalk, ASampleNeedsAPushAQuarterUnitAndAQuarterSecond) {
    set_switch("MK_COOP_BOTLEARN", "");
    Pad pad;
    const auto push = [&] { steer(pad, 100, 0, 1.0f); };
    const auto look = [&] { steer(pad, 100, 0, 1.0e9f); };  // samples, never pushes
    push();  // the watch starts at the origin
    place(mover_, 1.0f, 0);
    advance_ms(249);
    look();
    EXPECT_EQ(state_.samples, 0u) << "249 ms";
    EXPECT_EQ(state_.pushed, 1u);
    advance_ms(1);
    look();
    EXPECT_EQ(state_.samples, 1u) << "250 ms, 1.0 moved";
    EXPECT_EQ(state_.pushed, 0u);
    push();
    place(mover_, 1.25f, 0);
    advance_ms(250);
    look();
    EXPECT_EQ(state_.samples, 1u) << "0.25 moved";
    place(mover_, 2.25f, 0);
    advance_ms(250);
    look();
    EXPECT_EQ(state_.samples, 1u) << "not pushed";
    push();
    place(mover_, 2.51f, 0);
    advance_ms(250);
    look();
    EXPECT_EQ(state_.samples, 2u) << "0.26 moved";
    EXPECT_FLOAT_EQ(state_.rot_c, 1.0f) << "the stick walked where it pointed";
    EXPECT_NEAR(state_.rot_s, 0.0f, 1e-6f);
}

// --- routing on a walk grid ----------------------------------------------------------

// Everything blocked but a corridor up column 4 from row 10 to row 14, then
// along row 14 to an open room (columns 10 to 14, rows 12 to 16).
class BotRoute : public BotWalk {
protected:
    void SetUp() override {
        BotWalk::SetUp();
        planter_ = std::make_unique<PathmapPlanter>(walk_plan());
        pm().all(1);
        pm().cells(4, 10, 4, 14, 0).cells(4, 14, 9, 14, 2).cells(10, 12, 14, 16, 0);
        pm().stand(mover_, 4, 10);
        camera(0, 1);
    }
    void TearDown() override {
        planter_.reset();
        BotWalk::TearDown();
    }
    // The line of a waypoint at the centre of (cx, cy) for goal cell (gx, gy).
    std::string line(const char* who, int gx, int gy, int cx, int cy) const {
        char text[160];
        std::snprintf(text, sizeof text, "[P2BOT] %s round an obstacle: goal %.1f %.1f, by %.1f %.1f\n", who,
                      pm().x_of(gx), pm().y_of(gy), pm().x_of(cx), pm().y_of(cy));
        return text;
    }
    // The stick points from the mover's cell centre at (cx, cy).
    void expect_towards(const Pad& pad, int cx, int cy) {
        const float dx = pm().x_of(cx) - pm().x_of(4), dy = pm().y_of(cy) - pm().y_of(10);
        EXPECT_NEAR(std::atan2(float(pad.y()), float(pad.x())), std::atan2(dy, dx), 1e-3f);
    }
    PathmapPlanter& pm() const { return *planter_; }
    std::unique_ptr<PathmapPlanter> planter_;
};

TEST_F(BotRoute, TheWaypointIsTheFarthestOfTheFirstStepsInClearLine) {
    // Steps 1 to 4 up the corridor, 5 to 7 along row 14; (5, 14) is the
    // last in clear line from (4, 10).
    Pad pad;
    LogLines log;
    go(pad, pm().x_of(12), pm().y_of(14), 1.0f);
    EXPECT_EQ(log.text(), line("(player 1's test bot)", 12, 14, 5, 14));
    expect_towards(pad, 5, 14);
}

TEST_F(BotRoute, TheLiveBotWalksStraightUnlessAskedToRoute) {
    coop_p2 = mover_;
    Pad pad;
    {
        LogLines log;
        go(pad, pm().x_of(12), pm().y_of(14), 1.0f);
        EXPECT_EQ(log.text(), "");
    }
    expect_towards(pad, 12, 14);
    set_switch("MK_COOP_BOTPATH", "");
    advance_ms(250);
    bot_walk_reset_for_tests();
    LogLines log;
    go(pad, pm().x_of(12), pm().y_of(14), 1.0f);
    EXPECT_EQ(log.text(), line("", 12, 14, 5, 14));
    expect_towards(pad, 5, 14);
}

TEST_F(BotRoute, SwitchesAndCellsThatLeaveTheWalkStraight) {
    struct Case {
        const char* what;
        const char* switch_name;
        int gx, gy;
        int mover_class = 0;  // of the mover's cell
        bool routed;
    } cases[] = {
        {"routed", nullptr, 12, 14, 0, true},
        {"MK_COOP_BOTNOPATH", "MK_COOP_BOTNOPATH", 12, 14, 0, false},
        {"MK_COOP_BOTFOOTSTEPS", "MK_COOP_BOTFOOTSTEPS", 12, 14, 0, false},
        {"goal on class 1", nullptr, 15, 14, 0, false},
        {"goal on class 3", nullptr, 12, 17, 0, false},
        {"goal off the grid", nullptr, 40, 14, 0, false},
        {"mover on class 3", nullptr, 12, 14, 3, false},
        {"mover on class 2", nullptr, 12, 14, 2, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        bot_walk_reset_for_tests();
        pm().cells(15, 14, 15, 14, 1).cells(12, 17, 12, 17, 3).cell(4, 10, k.mover_class);
        if (k.switch_name) set_switch(k.switch_name, "");
        Pad pad;
        LogLines log;
        go(pad, pm().x_of(k.gx), pm().y_of(k.gy), 1.0f);
        EXPECT_EQ(count_of(log.text(), "round an obstacle"), k.routed ? 1u : 0u);
        if (k.switch_name) set_switch(k.switch_name, nullptr);
        pm().cell(4, 10, 0);
    }
}

TEST_F(BotRoute, AGoalUpToThirtyOneCellsAway) {
    // An open row 10 to the far side of a wall at column 6 with a gap at
    // row 16, goals 31 and 32 columns from the mover's cell (4).
    pm().all(0).cells(6, 0, 6, 23, 1).cell(6, 16, 0);
    for (const auto& [gx, routed] : {std::pair{35, true}, std::pair{36, false}}) {
        SCOPED_TRACE(gx);
        bot_walk_reset_for_tests();
        Pad pad;
        LogLines log;
        go(pad, pm().x_of(gx), pm().y_of(10), 1.0f);
        EXPECT_EQ(count_of(log.text(), "round an obstacle"), routed ? 1u : 0u) << log.text();
    }
}

TEST_F(BotRoute, AGoalInSightIsWalkedStraight) {
    // The goal along the corridor: no search, no line, straight at it.
    Pad pad;
    LogLines log;
    go(pad, pm().x_of(4), pm().y_of(14), 0.5f);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(pad.x(), 0);
    EXPECT_EQ(pad.y(), 32767);
}

TEST_F(BotRoute, NoCornerIsCut) {
    // A barrier of the cells with x + y = 20 is crossed only diagonally
    // between two blocked cells: no way round, straight at the goal.
    pm().all(0);
    for (int x = 0; x < 40; x++)
        if (20 - x >= 0 && 20 - x < 24) pm().cell(x, 20 - x, 1);
    pm().stand(mover_, 8, 8);
    Pad pad;
    {
        LogLines log;
        go(pad, pm().x_of(16), pm().y_of(8), 1.0f);
        EXPECT_EQ(log.text(), "");
    }
    // One cell of the barrier open: the way through it.
    pm().cell(10, 10, 0);
    bot_walk_reset_for_tests();
    LogLines log;
    go(pad, pm().x_of(16), pm().y_of(8), 1.0f);
    EXPECT_EQ(count_of(log.text(), "round an obstacle"), 1u) << log.text();
}

TEST_F(BotRoute, TheRouteIsKeptFor250MsWhileTheGoalStaysWithinTwo) {
    const float gx = pm().x_of(12), gy = pm().y_of(14);
    struct Case {
        const char* what;
        uint32_t after_ms;
        float dx, dy;  // the goal moved from the one of the last search
        bool searched;
    } cases[] = {
        {"1.0 + 0.9 within 250 ms", 100, 1.0f, 0.9f, false},
        {"at 249 ms", 149, 0.0f, 0.0f, false},
        {"at 250 ms", 1, 0.0f, 0.0f, true},
        {"1.1 + 1.0", 10, 1.1f, 1.0f, true},
        {"back within 2.0 of the last search", 10, 0.1f, 0.1f, false},
    };
    Pad pad;
    {
        LogLines log;
        go(pad, gx, gy, 1.0f);
        EXPECT_EQ(count_of(log.text(), "round an obstacle"), 1u);
    }
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        advance_ms(k.after_ms);
        LogLines log;
        go(pad, gx + k.dx, gy + k.dy, 1.0f);
        EXPECT_EQ(count_of(log.text(), "round an obstacle"), k.searched ? 1u : 0u) << log.text();
        expect_towards(pad, 5, 14);
    }
}

TEST_F(BotRoute, AnotherMoverInTheEntryIsWorkedOutAfresh) {
    const uint32_t other = plant_character(0, 0, 1);
    pm().stand(other, 4, 10);
    const float gx = pm().x_of(12), gy = pm().y_of(14);
    Pad pad;
    coop_steer_state k2 = kCoopSteerFresh;
    {
        LogLines log;
        go(pad, gx, gy, 1.0f);
        coop_bot_go(&k2, pad.data(), other, gx, gy, 1.0f);
        go(pad, gx, gy, 1.0f);
        EXPECT_EQ(count_of(log.text(), "round an obstacle"), 3u) << "one entry for both test movers";
    }
    coop_p2 = other;
    set_switch("MK_COOP_BOTPATH", "");
    LogLines log;
    coop_bot_go(&k2, pad.data(), other, gx, gy, 1.0f);
    go(pad, gx, gy, 1.0f);
    coop_bot_go(&k2, pad.data(), other, gx, gy, 1.0f);
    EXPECT_EQ(log.text(), "[P2BOT]  round an obstacle: goal 3.5 15.5, by -10.5 15.5\n")
        << "the live bot's entry is its own";
}

TEST_F(BotRoute, TheWaypointIsReachedWithinPointFour) {
    // The waypoint (5, 14) at (-10.5, 15.5): 20000 within 1.9 of it, nothing within 0.4.
    struct Case {
        float x, y;
        bool written;
        int16_t speed;
    } cases[] = {{-10.5f, 13.6f, true, 20000}, {-10.5f, 13.59f, true, 32767}, {-10.5f, 15.1f, false, 0}};
    const float gx = pm().x_of(12), gy = pm().y_of(14);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.y);
        bot_walk_reset_for_tests();
        bot_walk_reset_for_tests();
        place(mover_, pm().x_of(4), pm().y_of(10));
        Pad pad;
        go(pad, gx, gy, 1.0f);  // the route from the corridor's foot
        place(mover_, k.x, k.y);
        Pad again;
        go(again, gx, gy, 1.0f);
        if (!k.written) {
            EXPECT_TRUE(again.stick_untouched());
            continue;
        }
        EXPECT_NEAR(std::hypot(float(again.x()), float(again.y())), float(k.speed), 2.0f);
    }
}

TEST_F(BotRoute, APathOfMoreThan127StepsKeepsIts128CellsNearestTheGoal) {
    // A winding corridor: rows 2, 4, 6, 8 and 10 from column 2 to 30, joined
    // at alternate ends. From (2, 2), (2, 10) is 120 steps away.
    pm().all(1);
    for (int row = 2; row <= 10; row += 2) pm().cells(2, row, 30, row, 0);
    pm().cell(30, 3, 0).cell(2, 5, 0).cell(30, 7, 0).cell(2, 9, 0);
    pm().stand(mover_, 2, 2);
    struct Case {
        int goal_x;  // on row 10
        int by_x;    // the waypoint, on row 2
    } cases[] = {
        {9, 9},    // 127 steps: the start kept, steps 1 to 7 looked at
        {10, 10},  // 128: the first step stands for the start, steps 2 to 8
        {12, 12},  // 130: steps 4 to 10
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.goal_x);
        bot_walk_reset_for_tests();
        Pad pad;
        LogLines log;
        go(pad, pm().x_of(k.goal_x), pm().y_of(10), 1.0f);
        EXPECT_EQ(log.text(), line("(player 1's test bot)", k.goal_x, 10, k.by_x, 2));
    }
}

TEST_F(BotRoute, AtMostFortyWaypointLinesPerPlayer) {
    Pad pad;
    LogLines log;
    for (int i = 0; i < 45; i++) {
        go(pad, pm().x_of(12), pm().y_of(14), 1.0f);
        advance_ms(250);
    }
    EXPECT_EQ(count_of(log.text(), "round an obstacle"), 40u);
}

TEST_F(BotRoute, TheLineCountAndTheLastDirectionAreEachPlayersOwn) {
    Pad pad;
    {
        LogLines log;
        for (int i = 0; i < 41; i++) {
            go(pad, pm().x_of(12), pm().y_of(14), 1.0f);
            advance_ms(250);
        }
        EXPECT_EQ(count_of(log.text(), "round an obstacle"), 40u);
    }
    steer(pad, pm().x_of(4) + 10.0f, pm().y_of(10), 1.0f);  // player 2 last steered along +x
    coop_slot_set(1);
    {
        LogLines log;
        go(pad, pm().x_of(12), pm().y_of(14), 1.0f);
        EXPECT_EQ(count_of(log.text(), "round an obstacle"), 1u) << "player 3's own count";
    }
    expect_towards(pad, 5, 14);  // not blended with player 2's last direction
    coop_slot_set(0);
    coop_slot_fresh(1);
    coop_slot_set(1);
    advance_ms(250);
    LogLines log;
    go(pad, pm().x_of(12), pm().y_of(14), 1.0f);
    EXPECT_EQ(count_of(log.text(), "round an obstacle"), 1u) << "a fresh slot counts from 0";
    coop_slot_set(0);
}

// --- the valid-pointer rule ----------------------------------------------------------

TEST_F(BotWalk, NoMoverNoWalk) {
    for (uint32_t mover : {0u, 0xFFFFu, 0x88000000u, 0x87FFFFF8u}) {
        SCOPED_TRACE(mover);
        Pad pad;
        EXPECT_EQ(coop_bot_go(&state_, pad.data(), mover, 10, 10, 1.0f), 0.0f);
        coop_bot_steer(&state_, pad.data(), mover, 10, 10, 1.0f);
        EXPECT_TRUE(pad.stick_untouched());
    }
}

}  // namespace VAVODO_TEST_FILE
