// The hero overrides over the game's own bodies: the upgrade screen's
// count-down by time on the shop bench's real refresh, on a test
// performance counter; the pickup switch, the villager log, the level
// results and room place handed to the extra heroes, the experience switch;
// and the three queries.
#include <cmath>
#include <vector>

#include "../../guest/text/shop_bench.h"
#include "guest/app/front_end_room.h"
#include "guest/app/game_progress.h"
#include "guest/app/hud.h"
#include "guest/weapons/pickup.h"
#include "hero_hook_test.h"
#include "mods/fixes/game_words.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/net/frame_clock.h"
#include "runtime/checked_calls.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;
using app::GameProgress;
using app::HeroProgress;
using app::LevelState;

namespace VAVODO_TEST_FILE {

// A counter of 3 MHz that the test moves by hand.
constexpr uint64_t kFrequency = 3000000;
uint64_t s_counter;

class UpgradeCounter : public text_test::ShopBench {
protected:
    void SetUp() override {
        ShopBench::SetUp();
        vavodo_test_overrides_remove(sub_0006E830_gen);  // the fix itself, over the game's body
        reset_hero_hooks();
        s_counter = 1000;
        mk_clock_overrides_for_tests({nullptr, [] { return s_counter; }, [] { return kFrequency; }});
        hero = 1;
        level = 4;
        wr32(kShop + text::UpgradeShopScreen::kTab, 2);
        wrf(kShop + text::UpgradeShopScreen::kIntroTimer, 0.0f);
    }
    void TearDown() override {
        mk_clock_overrides_for_tests({nullptr, nullptr, nullptr});
        for (const char* name : {"MK_NO_UPGCOUNTFIX", "MK_FAKE_FRAME_MS"}) mk_setenv(name, nullptr);
        mk_env_reset_for_tests();
        frame_clock_reset_for_tests();
        reset_hero_hooks();
        ShopBench::TearDown();
    }
    // The shown points from `shown`, the game's step counting towards
    // `game_points` (100 a call) and the real points word `real`.
    void start(int32_t shown, int32_t game_points, int32_t real) {
        wr32(kShop + text::UpgradeShopScreen::kShownPoints, static_cast<uint32_t>(shown));
        points = game_points;
        wr32(app::UpgradeShop::kAvailable, static_cast<uint32_t>(real));
    }
    int32_t shown() const { return static_cast<int32_t>(rd32(kShop + text::UpgradeShopScreen::kShownPoints)); }
    // One refresh `ticks` after the previous one; the points it took off.
    int32_t frame(uint64_t ticks) {
        const int32_t before = shown();
        s_counter += ticks;
        GuestCall(0x0006E830).ecx(kShop).run();
        return before - shown();
    }
    std::vector<int32_t> frames(uint64_t ticks, int n) {
        std::vector<int32_t> taken;
        for (int k = 0; k < n; k++) taken.push_back(frame(ticks));
        return taken;
    }
};

// 100 points a 60th of a second whatever the frame rate: the first call
// counts as a 60th; at 30 frames a second 200 a frame, at 144 about 42, the
// fraction carried from frame to frame.
TEST_F(UpgradeCounter, PointsFallBySixAMillisecond) {
    struct Case {
        uint64_t ticks;
        std::vector<int32_t> taken;
    };
    const Case cases[] = {
        {kFrequency / 30, {100, 200, 200, 200}},
        {kFrequency / 60, {100, 100, 100, 100}},
        {kFrequency / 144, {100, 41, 42, 41, 42, 42, 41, 42, 42, 41, 42, 42, 41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        hero_overrides_reset();
        start(50000, 0, 0);
        EXPECT_EQ(frames(c.ticks, static_cast<int>(c.taken.size())), c.taken);
    }
}

TEST_F(UpgradeCounter, NeverBelowTheRealPointsNorUpward) {
    start(1150, 900, 1000);
    EXPECT_EQ(frame(0), 100);                  // 1050
    EXPECT_EQ(frame(kFrequency / 30), 50);     // 200 due, held at the real 1000
    EXPECT_EQ(shown(), 1000);
    // A frame too soon to take a whole point leaves the game's step undone.
    start(2000, 900, 0);
    EXPECT_EQ(frame(kFrequency / 10000), 0);   // 0.1 ms: 0.6 of a point, carried
    EXPECT_EQ(frame(kFrequency / 1000), 6);    // 1 ms: 6.6
    EXPECT_EQ(shown(), 1994);
}

// Time running backwards or more than 100 ms since the last call counts as a
// 60th of a second.
TEST_F(UpgradeCounter, LongPausesAndABackwardClockCountAsOneFrame) {
    start(50000, 0, 0);
    frame(0);
    EXPECT_EQ(frame(kFrequency / 4), 100);
    EXPECT_EQ(frame(kFrequency / 10), 600);  // exactly 100 ms is time
    EXPECT_EQ(frame(kFrequency / 10 + 3), 100);
    s_counter -= 2 * kFrequency;
    EXPECT_EQ(frame(0), 100);
}

// No step of the game's (points not above the real ones) or a rise: the
// game's value stands and the carried fraction is dropped.
TEST_F(UpgradeCounter, WhatTheGameDidNotCountDownStands) {
    start(50000, 0, 0);
    frame(0);
    EXPECT_EQ(frame(kFrequency / 144), 41);  // 0.67 carried
    points = 60000;                          // the game's step does nothing
    EXPECT_EQ(frame(kFrequency / 144), 0);
    points = 0;
    EXPECT_EQ(frame(kFrequency / 144), 41) << "the fraction was dropped";
}

// With frames of a fixed length the game clock's time counts, not the
// host's: the first call a 60th of a second, then 120 points a 20 ms frame
// however far the performance counter moved.
TEST_F(UpgradeCounter, FixedFramesCountTheGameClocksTime) {
    mk_setenv("MK_FAKE_FRAME_MS", "20");
    mk_env_reset_for_tests();
    frame_clock_reset_for_tests();
    start(50000, 0, 0);
    mk_game_ms = 1000;
    std::vector<int32_t> taken;
    for (uint64_t ticks : {kFrequency, uint64_t{0}, kFrequency / 1000, 5 * kFrequency}) {
        taken.push_back(frame(ticks));
        mk_game_ms += 20;
    }
    EXPECT_EQ(taken, (std::vector<int32_t>{100, 120, 120, 120}));
}

TEST_F(UpgradeCounter, TheSwitchKeepsTheGamesStep) {
    mk_setenv("MK_NO_UPGCOUNTFIX", "1");
    mk_env_reset_for_tests();
    start(50000, 0, 0);
    EXPECT_EQ(frames(kFrequency / 30, 3), (std::vector<int32_t>{100, 100, 100}));
}

using HeroOverrides = HeroHookTest;

TEST_F(HeroOverrides, ThePickupSwitchAllowsEveryPickup) {
    FakeFn hero(0x00098EE0, 0);
    hero.returns_eax(heap(840));
    const uint32_t p = heap(0x400);
    wr32(p + pickup::kKind, pickup::kKinds);  // no rule: not allowed
    auto allowed = [&] { return GuestCall(0x0008FB60).ecx(p).pops(0).result(Result::Al).run().eax & 0xFF; };
    EXPECT_EQ(allowed(), 0u);
    set_switch("MK_FORCE_PICKUPS", "1");
    EXPECT_EQ(allowed(), 1u);
}

TEST_F(HeroOverrides, EveryVillagerStepIsLogged) {
    for (const auto& [count, after] : std::vector<std::pair<uint32_t, uint32_t>>{{5, 4}, {0, 0}}) {
        wr32(app::Hud::kVillagersLeft, count);
        LogLines log;
        GuestCall(0x000CC9C0).pops(0).result(Result::Eax).run();
        const std::string want = "[VILLAGERS] lost one: " + std::to_string(count) + " -> " + std::to_string(after) +
                                 " left\n";
        EXPECT_TRUE(log.has(want)) << log.text();
    }
}

// The tally's level and flag (the low byte only) go to the extra heroes
// after the game's body: a level the guest won in hero 4's place is marked in
// the first hero's progress bytes; the answer is theirs (0).
TEST_F(HeroOverrides, TheLevelResultsGoToTheExtraHeroes) {
    FakeFn rating(0x000D2920, 0), current(0x000D2310, 0), completed(0x000D2A30, 0), progress(0x0009D6E0, 4),
        upgrades(0x0009CB50, 4);
    rating.returns_eax(0);
    current.returns_eax(2);
    wr32(LevelState::kNumber, 3);
    set_switch("MK_HEROES", "1");
    s_guest = 3;
    wr8(0x004AB69D, 4);     // hero 4 plays
    wr8(0x004AB6CA + 3, 1);  // and has won level 3
    for (const auto& [word, flag] : std::vector<std::pair<uint32_t, uint32_t>>{{0x100, 0}, {0x01, 1}, {0xFF, 1}}) {
        SCOPED_TRACE(word);
        wr8(0x004AB69D + 3, 0);
        const uint32_t eax = GuestCall(0x000D2B90).args({2, word}).pops(0).result(Result::Eax).run().eax;
        EXPECT_EQ(eax, 0u);
        EXPECT_EQ(rd8(0x004AB69D + 3), flag) << "the first hero's byte of level 3 marked when won";
        EXPECT_EQ(progress.calls.back().arg(0), word & 0xFF) << "the game's body ran with the same byte";
    }
    EXPECT_EQ(completed.calls.size(), 2u) << "the completion recorded for the two finished levels";
}

// The room set-up's second argument is the room the extra heroes name: the
// character select's 8 becomes 12 with them on.
TEST_F(HeroOverrides, TheRoomSetUpTakesTheExtraHeroesRoom) {
    FakeFn scene(0x000522C0, 0), flag(0x000506A0, 0), pool(0x000E6B50, 0), light1(0x00022B90, 0),
        light2(0x00023220, 0);
    pool.returns_eax(0);  // no items: the body only stores the count
    const uint32_t room = heap(0x100);
    struct Case {
        int on;
        uint32_t asked, used;
    };
    for (const Case& c : {Case{0, 8, 8}, Case{1, 8, 12}, Case{1, 6, 6}}) {
        s_on = c.on;
        GuestCall(0x000CA6D0).ecx(room).args({0x1234, c.asked}).pops(8).result(Result::Eax).run();
        EXPECT_EQ(rd32(room + app::FrontEndRoom::kCount), c.used);
        EXPECT_EQ(rd32(room + app::FrontEndRoom::kView), 0x1234u);
    }
}

// MK_UPGXP puts its value into the experience of heroes 0 to 7 before the
// game converts it into points.
TEST_F(HeroOverrides, TheExperienceSwitch) {
    FakeFn to_int(0x000FF7BC, 0);
    std::vector<double> converted;
    to_int.body([&](const FakeCall&) {
        converted.push_back(vavodo_fpop());
        g_eax = 0;
    });
    struct Case {
        const char* value;
        uint32_t hero;
        float experience;
    };
    for (const Case c : {Case{nullptr, 2, 7.5f}, Case{"1234", 2, 1234.0f}, Case{"1234", 7, 1234.0f},
                         Case{"1234", 8, 7.5f}, Case{"0", 0, 0.0f}, Case{"-1", 3, 7.5f}}) {
        SCOPED_TRACE(c.hero);
        set_switch("MK_UPGXP", c.value);
        const uint32_t record = GameProgress::hero_progress(c.hero) + HeroProgress::kExperience;
        wrf(record, 7.5f);
        GuestCall(0x000D2630).args({c.hero}).pops(0).result(Result::Eax).run();
        EXPECT_EQ(rdf(record), c.experience);
        EXPECT_EQ(converted.back(), static_cast<double>(c.experience));
    }
}

TEST_F(HeroOverrides, TheQueries) {
    struct Case {
        int heroes_on;
        uint8_t hero;
        int guest;
        int answer;
    };
    for (const Case c : {Case{0, 4, 3, -1}, Case{1, 4, 3, 3}, Case{1, 1, 3, -1}, Case{1, 2, 3, -1}, Case{1, 3, 3, -1},
                         Case{1, 4, -1, -1}, Case{1, 4, 15, 15}, Case{1, 4, 16, -1}, Case{1, 4, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.heroes_on << " " << int{c.hero} << " " << c.guest);
        s_on = c.heroes_on;
        wr8(fixes::kHeroByte, c.hero);
        s_guest = c.guest;
        EXPECT_EQ(mk_heroes_guest(), c.answer);
    }
    EXPECT_EQ(mk_heroes_q14_level(), -1) << "no level asked yet";
    s_q14_lv = 7;
    EXPECT_EQ(mk_heroes_q14_level(), 7);
    s_q14_lv = 0;
    EXPECT_EQ(mk_heroes_q14_level(), -1);
    EXPECT_EQ(mk_level_is_prologue(), 0);
    s_prologue = 1;
    EXPECT_EQ(mk_level_is_prologue(), 1);
}

}  // namespace
