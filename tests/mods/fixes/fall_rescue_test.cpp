// The rescue of an extra hero who falls through the ground, over scripted
// positions sampled every 100 ms, and the frame hook's order of sections.
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/mods_calls.h"
#include "support/fake_fn.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kHeroByte = 0x004AB69D, kScreenId = 0x004AD050, kPlayer = 0x0043B15C;

struct Pos {
    float x, y, z;
};

class FallRescue : public HeroHookTest {
protected:
    uint32_t hero = 0;
    void SetUp() override {
        HeroHookTest::SetUp();
        s_on = 1;
        wr8(kHeroByte, 4);
        s_guest = 1;
        wr32(kScreenId, 6);
        hero = guest_ram(0x1000);
        wr32(kPlayer, hero);
    }
    Pos at(uint32_t base) const { return {rdf(hero + base), rdf(hero + base + 4), rdf(hero + base + 8)}; }
    // One frame with the hero at p (both copies), then 100 ms on.
    Pos frame(Pos p) {
        for (uint32_t base : {0xF0u, 0x90u}) {
            wrf(hero + base, p.x);
            wrf(hero + base + 4, p.y);
            wrf(hero + base + 8, p.z);
        }
        fall_catch_frame();
        now() += 100;
        return at(0xF0);
    }
    // n frames standing at p.
    void stand(Pos p, int n) {
        for (int k = 0; k < n; k++) frame(p);
    }
    // Falls `drops` samples by `step` each from p; answers where he is after
    // the last.
    Pos fall(Pos p, float step, int drops) {
        Pos got = p;
        for (int k = 1; k <= drops; k++) got = frame({p.x, p.y, p.z - step * static_cast<float>(k)});
        return got;
    }
    bool rescued_to(Pos got, Pos stood) {
        const Pos copy = at(0x90);
        return got.x == stood.x && got.y == stood.y && got.z == stood.z + 0.5f && copy.x == got.x &&
               copy.y == got.y && copy.z == got.z;
    }
};

TEST_F(FallRescue, ADropOf20BelowTheHighestRecentStandIsRescuedAnd19IsNot) {
    struct Case {
        float last_step;  // the fourth falling sample's drop below the third
        bool rescued;
    };
    for (const Case c : {Case{4.0f, false}, Case{5.0f, true}}) {
        SCOPED_TRACE(c.last_step);
        frame_hook_reset();
        const Pos high{10, 20, 100}, low{11, 20, 99.5f};
        stand(high, 30);
        stand(low, 5);
        fall(low, 5.0f, 3);
        LogLines log;
        const Pos got = frame({11, 20, 99.5f - 15.0f - c.last_step});
        // 84.5 - 4 = 80.5 lies 19.5 below the stand at 100; 79.5 lies 20.5 below.
        EXPECT_EQ(rescued_to(got, high), c.rescued);
        EXPECT_TRUE(log.has("[HEROES] dropping at"));
        EXPECT_EQ(log.has("[HEROES] fell through the ground at 11.0 20.0"), c.rescued);
    }
}

TEST_F(FallRescue, TheThresholdIsExactlyTwentyUnits) {
    for (const float drop : {19.0f, 20.0f}) {
        SCOPED_TRACE(drop);
        frame_hook_reset();
        const Pos stood{10, 20, 100};
        stand(stood, 30);
        const Pos got = fall(stood, drop / 4.0f, 4);
        EXPECT_EQ(rescued_to(got, stood), drop == 20.0f);
    }
}

TEST_F(FallRescue, AHistoryLongerThanItsRingStillFindsTheLedge) {
    // 150 stands: the ring of 64 has wrapped twice; the newest are kept.
    const Pos old_spot{10, 20, 120}, ledge{11, 20, 119};
    stand(old_spot, 50);
    stand(ledge, 100);
    const Pos got = fall(ledge, 6.0f, 4);
    EXPECT_TRUE(rescued_to(got, ledge));
}

TEST_F(FallRescue, ThreeFallingSamplesNeverRescueAndTheFourthDoes) {
    const Pos stood{10, 20, 100};
    stand(stood, 30);
    Pos got = fall(stood, 30.0f, 3);
    EXPECT_FLOAT_EQ(got.z, 10.0f);
    got = frame({10, 20, -20});
    EXPECT_TRUE(rescued_to(got, stood));
}

TEST_F(FallRescue, TheTargetIsTheHighestStandBetweenOneAndSixSecondsBeforeTheFall) {
    // 0.5 s on a high ledge, 1.5 s lower, then 0.5 s on the highest spot just
    // before the fall (too recent to count).
    const Pos old_ledge{5, 5, 103}, mid{6, 5, 102}, recent{7, 5, 104};
    stand(old_ledge, 10);
    stand(mid, 15);
    stand(recent, 5);
    const Pos got = fall(recent, 6.0f, 4);
    EXPECT_TRUE(rescued_to(got, old_ledge));
}

TEST_F(FallRescue, AJumpOfMoreThan30UnitsResetsTheHistoryAndMovesTheSpawn) {
    const Pos stood{10, 20, 100}, put{41, 20, 100};
    stand(stood, 30);
    LogLines log;
    frame(put);
    const Pos got = fall(put, 6.0f, 4);
    EXPECT_TRUE(rescued_to(got, put));
    EXPECT_TRUE(log.has("[HEROES] put at 41.0 20.0 100.0\n"));
}

TEST_F(FallRescue, AMoveOf30UnitsIsNoJump) {
    const Pos stood{10, 20, 100};
    stand(stood, 30);
    LogLines log;
    frame({40, 20, 100});
    EXPECT_FALSE(log.has("[HEROES] put at"));
}

TEST_F(FallRescue, TheThirdRescueWithin20SecondsGoesBackToWhereHeCameIntoPlay) {
    const Pos spawn{10, 20, 100};
    frame(spawn);
    Pos stood{10, 20, 110};  // a rise of 10: no jump, the spawn stays
    LogLines log;
    for (const float back : {110.5f, 111.0f, 100.5f}) {
        stand(stood, 40);
        const Pos got = fall(stood, 6.0f, 4);
        EXPECT_EQ(got.x, 10.0f);
        EXPECT_EQ(got.y, 20.0f);
        EXPECT_EQ(got.z, back);
        EXPECT_EQ(at(0x90).z, back);
        stood = got;
    }
    EXPECT_TRUE(log.has("[HEROES] fell through again and again: back to where he came into play\n"));
}

TEST_F(FallRescue, TwoRescuesWithin20SecondsStayOnTheirLedges) {
    frame({10, 20, 100});
    Pos stood{10, 20, 110};
    LogLines log;
    for (int rescue = 0; rescue < 2; rescue++) {
        stand(stood, 40);
        stood = fall(stood, 6.0f, 4);
    }
    EXPECT_EQ(stood.z, 111.0f);
    EXPECT_FALSE(log.has("again and again"));
}

TEST_F(FallRescue, NoCatchSwitchSamplesNothing) {
    set_switch("MK_NOCATCH", "1");
    LogLines log;
    const Pos stood{10, 20, 100};
    stand(stood, 30);
    const Pos got = fall(stood, 10.0f, 6);
    EXPECT_FLOAT_EQ(got.z, 40.0f);
    EXPECT_EQ(log.text(), "");
}

TEST_F(FallRescue, AnotherScreenForgetsThePlayer) {
    const Pos stood{10, 20, 100};
    stand(stood, 30);
    wr32(kScreenId, 7);
    frame(stood);
    wr32(kScreenId, 8);
    LogLines log;
    frame(stood);
    EXPECT_TRUE(log.has("[HEROES] in play at 10.0 20.0 100.0\n"));
}

TEST_F(FallRescue, GateNeedsEveryCondition) {
    struct Case {
        const char* what;
        void (*spoil)(uint32_t hero);
    };
    const Case cases[] = {
        {"heroes off", [](uint32_t) { s_on = 0; }},
        {"hero byte 3", [](uint32_t) { wr8(kHeroByte, 3); }},
        {"no guest", [](uint32_t) { s_guest = -1; }},
        {"guest 16", [](uint32_t) { s_guest = 16; }},
        {"screen 5", [](uint32_t) { wr32(kScreenId, 5); }},
        {"player below guest RAM", [](uint32_t) { wr32(kPlayer, 0x7FFFFFFF); }},
        {"player above guest RAM", [](uint32_t) { wr32(kPlayer, 0x88000000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        frame_hook_reset();
        s_on = 1;
        wr8(kHeroByte, 4);
        s_guest = 15;
        wr32(kScreenId, 6);
        wr32(kPlayer, hero);
        c.spoil(hero);
        LogLines log;
        frame({10, 20, 100});
        EXPECT_EQ(log.text(), "");
    }
}

TEST_F(FallRescue, ImplausibleCoordinatesAreIgnored) {
    const Pos stood{10, 20, 100};
    stand(stood, 30);
    LogLines log;
    frame({100000, 20, 100});
    frame({10, 20, -100000});
    frame({10, 20, 100});
    EXPECT_EQ(log.text(), "");
    LogLines next;
    frame({99999, 20, 100});
    EXPECT_TRUE(next.has("[HEROES] put at 99999.0 20.0 100.0"));
}

TEST_F(FallRescue, SinkSwitchLowersBothHeightsOnItsFrames) {
    struct Case {
        const char* value;
        float amount;
    };
    for (const Case c : {Case{"2,3", 3.0f}, Case{"2,3,1.5", 1.5f}, Case{"2", 0.0f}}) {
        SCOPED_TRACE(c.value);
        frame_hook_reset();
        set_switch("MK_SINK", c.value);
        frame({10, 20, 100});
        std::vector<float> z{rdf(hero + 0xF8)};
        for (int k = 2; k <= 6; k++) {
            fall_catch_frame();
            z.push_back(rdf(hero + 0xF8));
            EXPECT_EQ(rdf(hero + 0x98), z.back());
        }
        const float a = c.amount;
        EXPECT_EQ(z, (std::vector<float>{100, 100 - a, 100 - 2 * a, 100 - 3 * a, 100 - 3 * a, 100 - 3 * a}));
    }
}

// What one frame of the hook did, in order: the stand-ins it asked ("{kind}"),
// the effects it created ("{E id}") and the tags of the lines it logged.
std::vector<std::string> marks(const std::string& text) {
    std::vector<std::string> seen;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t close = line.find_first_of("]}");
        if (!line.empty() && (line[0] == '[' || line[0] == '{') && close != std::string::npos)
            seen.push_back(line.substr(0, close + 1));
        at = end + 1;
    }
    return seen;
}

TEST_F(FallRescue, FrameHookRunsItsSectionsInOrderWithTheirCadences) {
    // Each section shows itself: the size section and the 64th and 32nd
    // frames' sections ask whether the extra heroes are on (they are not, so
    // the fall rescue only asks too), the switches log or start their test
    // effect, a flying rock gets its trail and flame, and the voice release
    // reads the clock (asking whether play is online) and gives both cues back
    // (its release flag cleared).
    s_on = 0;
    s_size_base = 0x80001000;
    s_size_guest = s_guest;
    s_selv_ok = 1;
    wr32(0x006B4588, 0x52544E49);
    wr32(0x006B458C, 0x45434146);
    s_fire_page = guest_ram(0x200);
    const uint32_t rock = guest_ram(0x500);
    wr32(rock + 0x3D0, 10);
    wr32(rock + 0x3DC, s_fire_page);
    s_rock_obj[0] = rock;
    s_rock_pid[0] = -2;
    const uint32_t player = guest_ram(0x2000);
    wr32(kPlayer, player);
    for (const char* name : {"MK_YAWFIND", "MK_POSLOGF", "MK_PPOS"}) set_switch(name, "1");
    set_switch("MK_FXTEST", "1");
    set_switch("MK_ANIMPROBE", "0,1000");
    set_switch("MK_PPOSMS", "0");
    FakeFn effect(0x0008E470, 0);
    effect.args(4).body([](const FakeCall& c) { mk_dbg("{E %u}\n", c.arg(0)); });
    auto frame_order = [player](int call) {
        s_sel_set = 1;
        s_sel_tick = now();
        now() += 401;
        wrf(player + 0xF0, static_cast<float>(call));  // a step of 1 since the last frame
        LogLines log;
        g_step_probe = [](int kind) { mk_dbg("{%d}\n", kind); };
        mk_framelog();
        g_step_probe = nullptr;
        return marks(log.text());
    };
    for (int call = 1; call <= 65; call++) {
        SCOPED_TRACE(call);
        std::vector<std::string> want;
        if (call % 10 == 0) want.push_back("[YAW]");
        if (call % 60 == 0) want.push_back("{E 309}");
        if (call > 1) want.push_back("[PROBE]");
        want.insert(want.end(), {"{E 16}", "{E 16}", "{E 4}"});
        if (call % 15 == 0) want.push_back("[POSF]");
        want.push_back("[PPOS]");
        EXPECT_EQ(frame_order(call), want);
        EXPECT_EQ(s_sel_set, 0);  // the voice release gave the cues back
    }
}

}  // namespace
