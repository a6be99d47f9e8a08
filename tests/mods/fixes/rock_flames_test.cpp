// The frame hook's rock section over planted rock slots: trails and flames
// while a rock flies, within the effect budget, and the end of a flight
// (a fire pot left whole burst once through the game's burst routine).
#include <cstring>
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "mods/fixes/effect_log.h"
#include "mods/fixes/effect_pool.h"
#include "mods/fixes/rock_flames.h"
#include "support/fake_fn.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Guest address of the live effect count. TheEffectBudget plants values here and even a negative
// count must leave no room.
constexpr uint32_t kLive = 0x0043AD1C;
// Byte offsets into a projectile object: a state word, a type entry pointer, an end-of-flight
// byte, then points of three consecutive floats each.
constexpr uint32_t kState = 0x3D0, kEntry = 0x3DC, kDead = 0x3E4, kReference = 0x3E8, kCurrent = 0x408,
                   kPrevious = 0x418;

struct Point {
    float x, y, z;
    // Exact float comparison works here because the planted points are small whole numbers (and
    // one set of negatives), so halving and adding a step gives results without rounding.
    bool operator==(const Point& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct Effect {
    uint32_t id;
    Point at;
};

class RockFlames : public HeroHookTest {
protected:
    // Their bodies capture this test object, so TearDown destroys both before the base fixture
    // goes.
    std::unique_ptr<FakeFn> create_, burst_;
    std::vector<Effect> made_;
    // The value of s_self_burst at each call of the burst routine. It is sampled inside the call
    // because the flag is expected back at 0 by the time the frame returns.
    std::vector<uint8_t> self_during_burst_;
    uint32_t page_ = 0;

    void SetUp() override {
        HeroHookTest::SetUp();
        // A block of guest RAM stands in as the fire page. launch() derives both type entries from
        // it, so a slot is recognised only while s_fire_page holds the same address.
        page_ = guest_ram(0x200);
        s_fire_page = page_;
        mk_fx_total = 64;
        create_ = std::make_unique<FakeFn>(0x0008E470, 0);
        create_->args(4).body([this](const FakeCall& c) {
            const uint32_t p = c.arg(1), m = c.arg(2);
            made_.push_back({c.arg(0), {rdf(p), rdf(p + 4), rdf(p + 8)}});
            // The position is a four-component point whose w must be 1.
            EXPECT_EQ(rdf(p + 12), 1.0f);
            // The sixteen floats must form the identity matrix: k % 5 == 0 picks indices 0, 5, 10
            // and 15, the diagonal of a 4x4 matrix.
            for (uint32_t k = 0; k < 16; k++) EXPECT_EQ(rdf(m + 4 * k), k % 5 == 0 ? 1.0f : 0.0f) << k;
            EXPECT_EQ(c.arg(3), 0xBF800000u);  // -1.0
        });
        burst_ = std::make_unique<FakeFn>(0x000D7530, 8);
        burst_->body([this](const FakeCall&) { self_during_burst_.push_back(s_self_burst); });
    }
    void TearDown() override {
        create_.reset();
        burst_.reset();
        mk_fx_total = 64;
        HeroHookTest::TearDown();
    }
    void put(uint32_t at, Point p) {
        wrf(at, p.x);
        wrf(at + 4, p.y);
        wrf(at + 8, p.z);
    }
    // A projectile in slot k: a rock (state 10, the page's entry) or a fire
    // pot (state 4, the entry 0x100 above), stepping from (1, 2, 3) to (5, 10, 19).
    uint32_t launch(int k, bool pot, uint32_t age = 0) {
        // 0x500 bytes cover every field used, the last being the previous point, which ends at
        // 0x424.
        const uint32_t p = guest_ram(0x500);
        wr32(p + kState, pot ? 4 : 10);
        wr32(p + kEntry, page_ + (pot ? 0x100 : 0));
        put(p + kPrevious, {1, 2, 3});
        put(p + kCurrent, {5, 10, 19});
        put(p + kReference, {-7, -8, -9});
        s_rock_obj[k] = p;
        s_rock_age[k] = age;
        // -2 means the slot has no particle id of its own, so the trail uses the default 16.
        // TheSlotsOwnTrailAndEffectId covers the other values.
        s_rock_pid[k] = -2;
        s_rock_burst[k] = 0;
        s_rock_has_trail[k] = 0;
        return p;
    }
    // The ids in creation order, so comparisons also pin that the two trail effects come before
    // the flame.
    std::vector<uint32_t> ids() const {
        std::vector<uint32_t> v;
        for (const Effect& e : made_) v.push_back(e.id);
        return v;
    }
};

// Derived from the step launch() plants, (4, 8, 16) from (1, 2, 3) to (5, 10, 19): kMid is half a
// step after the previous point, kAhead a whole step past the current one.
const Point kMid{3, 6, 11}, kNow{5, 10, 19}, kAhead{9, 18, 35};

// One frame of the section over one slot in each state that matters.
TEST_F(RockFlames, OneFrameOverTheSlotStates) {
    // The deltas are unsigned and rely on wraparound: adding static_cast<uint32_t>(-6) to a rock's
    // state 10 gives 4.
    struct Case {
        const char* name;
        bool pot;
        uint32_t state_delta;  // added to the state word
        uint32_t entry_delta;  // added to the type entry
        uint8_t dead, burst;
        uint32_t age;
        bool page;  // the fire page known
        std::vector<uint32_t> effects;
        uint32_t age_after;
        bool kept, burst_now;
    };
    // The age limits sit on both sides of 150. A flying slot counts first and is then judged: 149
    // becomes 150 and still draws, 150 becomes 151 and is freed. An ended or unrecognised slot
    // keeps its age, so a dead pot at 150 is still burst, while one at 151 is just freed.
    const std::vector<Case> cases = {
        {"rock flying", false, 0, 0, 0, 0, 0, true, {16, 16, 4}, 1, true, false},
        {"pot flying", true, 0, 0, 0, 0, 0, true, {16, 16, 4}, 1, true, false},
        {"rock at its last flying age", false, 0, 0, 0, 0, 149, true, {16, 16, 4}, 150, true, false},
        {"rock older than 150 frames", false, 0, 0, 0, 0, 150, true, {}, 151, false, false},
        {"pot older than 150 frames", true, 0, 0, 0, 0, 150, true, {}, 151, false, false},
        {"pot left whole", true, 0, 0, 1, 0, 20, true, {}, 20, false, true},
        {"pot left whole at age 150", true, 0, 0, 1, 0, 150, true, {}, 150, false, true},
        {"pot left whole at age 151", true, 0, 0, 1, 0, 151, true, {}, 151, false, false},
        {"pot the game burst", true, 0, 0, 1, 1, 20, true, {}, 20, false, false},
        {"rock ended", false, 0, 0, 1, 0, 20, true, {}, 20, false, false},
        {"pot entry with a rock's state", true, 6, 0, 0, 0, 5, true, {}, 5, false, false},
        {"rock entry with a pot's state", false, static_cast<uint32_t>(-6), 0, 0, 0, 5, true, {}, 5, false, false},
        {"pot in another state, dead", true, 1, 0, 1, 0, 5, true, {}, 5, false, false},
        {"another entry", false, 0, 4, 0, 0, 5, true, {}, 5, false, false},
        {"no fire page", true, 0, 0, 1, 0, 5, false, {}, 5, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        made_.clear();
        self_during_burst_.clear();
        rock_flames_reset();
        // The fake's call count runs on through all the cases, so each case compares the
        // difference.
        const size_t bursts = burst_->count();
        const uint32_t p = launch(3, c.pot, c.age);
        wr32(p + kState, rd32(p + kState) + c.state_delta);
        wr32(p + kEntry, rd32(p + kEntry) + c.entry_delta);
        wr8(p + kDead, c.dead);
        s_rock_burst[3] = c.burst;
        // Without the page the projectile keeps its entry, but nothing matches it any more, so
        // even a dead pot is freed without a burst.
        s_fire_page = c.page ? page_ : 0;
        fire_rock_frame();
        EXPECT_EQ(ids(), c.effects);
        EXPECT_EQ(s_rock_age[3], c.age_after);
        EXPECT_EQ(s_rock_obj[3], c.kept ? p : 0u);
        EXPECT_EQ(burst_->count() - bursts, c.burst_now ? 1u : 0u);
        // The burst routine gets the projectile in ecx and two zero arguments. The self flag must
        // be up for the call and down again after it, and the slot stays marked as burst.
        if (c.burst_now) {
            const FakeCall& call = burst_->calls.back();
            EXPECT_EQ(call.ecx, p);
            EXPECT_EQ(call.arg(0), 0u);
            EXPECT_EQ(call.arg(1), 0u);
            EXPECT_EQ(self_during_burst_, std::vector<uint8_t>{1});
            EXPECT_EQ(s_self_burst, 0);
            EXPECT_EQ(s_rock_burst[3], 1);
        }
    }
}

TEST_F(RockFlames, TrailOverTheLastStepAndTheFlameAhead) {
    launch(0, false);
    fire_rock_frame();
    // Effects 0 and 1 are the trail, at the middle and the end of the last step. Effect 2 is the
    // flame, one step ahead.
    ASSERT_EQ(made_.size(), 3u);
    EXPECT_EQ(made_[0].at, kMid);
    EXPECT_EQ(made_[1].at, kNow);
    EXPECT_EQ(made_[2].at, kAhead);
    // Every frame of its flight.
    fire_rock_frame();
    EXPECT_EQ(made_.size(), 6u);
    EXPECT_EQ(s_rock_age[0], 2u);
}

TEST_F(RockFlames, TheSurveySwitchPutsEveryEffectAtTheReferencePoint) {
    set_switch("MK_PSURVEY", "1");
    launch(0, false);
    fire_rock_frame();
    ASSERT_EQ(made_.size(), 3u);
    // The reference point lies far off the flight path, so an effect placed by the step could not
    // match it by chance.
    for (const Effect& e : made_) EXPECT_EQ(e.at, (Point{-7, -8, -9}));
}

TEST_F(RockFlames, TheSlotsOwnTrailAndEffectId) {
    // -2 selects the default trail id, while 0 is a real id and must not be read as unset. A pid
    // of -1, or a slot that already has a trail, suppresses the flame as well as the trail.
    struct Case {
        int32_t pid;
        uint8_t has_trail;
        std::vector<uint32_t> effects;
    } cases[] = {
        {-2, 0, {16, 16, 4}}, {7, 0, {7, 7, 4}}, {0, 0, {0, 0, 4}}, {-1, 0, {}}, {-2, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        made_.clear();
        launch(5, false);
        s_rock_pid[5] = c.pid;
        s_rock_has_trail[5] = c.has_trail;
        fire_rock_frame();
        EXPECT_EQ(ids(), c.effects);
    }
}

// Three effects beyond a reserve of 20, under the pool's limit (64 unless
// the pool grew past it).
TEST_F(RockFlames, TheEffectBudget) {
    // Room exists when live + 3 + 20 is at most the larger of 64 and the total. With 64, 41 gives
    // 64 and fits, 42 gives 65 and does not; a total of 40 behaves as 64. With 512 the last fit is
    // 489. A live count of -1 would pass that sum, so it has to be refused separately.
    struct Case {
        int total;
        int32_t live;
        bool made;
    } cases[] = {
        {64, 0, true},    {64, 41, true},   {64, 42, false},  {64, 60, false},  {64, -1, false},
        {40, 41, true},   {40, 42, false},  {65, 42, true},   {65, 43, false},  {512, 489, true},
        {512, 490, false}, {512, 60, true}, {512, 513, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.live));
        made_.clear();
        mk_fx_total = c.total;
        wr32(kLive, static_cast<uint32_t>(c.live));
        launch(1, false);
        fire_rock_frame();
        // The budget is decided for the group: a frame makes all three effects or none, not a
        // trail without its flame.
        EXPECT_EQ(made_.size(), c.made ? 3u : 0u);
        EXPECT_EQ(s_rock_age[1], 1u);  // the age counts whether or not there was room
    }
}

TEST_F(RockFlames, SwitchesReadOnceInAnyBase) {
    // Numbers follow C prefixes: "0x20" is 32, "010" is octal 8, "0x11" is 17. A flame of -1 drops
    // just the flame, a part of -1 drops everything even with a flame set, and a flame of 0 is a
    // valid id. A null switch leaves the defaults 16 and 4.
    struct Case {
        const char *part, *flame;
        std::vector<uint32_t> effects;
    } cases[] = {
        {nullptr, "-1", {16, 16}},      {"0x20", nullptr, {32, 32, 4}}, {"010", "0x11", {8, 8, 17}},
        {"-1", "9", {}},                {"12", "0", {12, 12, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.part ? c.part : "-") + " " + (c.flame ? c.flame : "-"));
        set_switch("MK_ROCKPART", c.part);
        set_switch("MK_ROCKFLAME", c.flame);
        // Reset after the switches are set, so that the next frame reads them afresh instead of
        // keeping the previous case's values.
        rock_flames_reset();
        made_.clear();
        launch(2, false);
        fire_rock_frame();
        EXPECT_EQ(ids(), c.effects);
        // Changed afterwards, the switches keep their first values.
        set_switch("MK_ROCKPART", "99");
        set_switch("MK_ROCKFLAME", "98");
        made_.clear();
        fire_rock_frame();
        EXPECT_EQ(ids(), c.effects);
        set_switch("MK_ROCKPART", nullptr);
        set_switch("MK_ROCKFLAME", nullptr);
    }
}

// A fire pot the game bursts by itself (effect 115 from its burst routine,
// near the slot) is not burst again when its flight ends; one it left whole
// is burst once, and the effect its burst makes is not taken for the game's.
TEST_F(RockFlames, AFirePotIsBurstOnceByWhicheverComesFirst) {
    // Imitates an effect made inside the game's burst routine: the pushed word is the return
    // address by which mk_partlog can tell its caller. The stack pointer is put back afterwards so
    // repeated calls leave nothing behind.
    const auto game_effect = [](uint32_t id, uint32_t point) {
        const uint32_t mark = g_esp;
        vavodo_push32(0x000D76AD);
        mk_partlog(0, id, point, 0);
        g_esp = mark;
    };
    const uint32_t point = guest_ram(16);
    // Half a unit from the slot's current point in z, so the match has to accept a near position
    // and not just an equal one.
    put(point, {5, 10, 19.5f});
    // The game's burst while it flies.
    uint32_t p = launch(4, true);
    fire_rock_frame();
    game_effect(115, point);
    EXPECT_EQ(s_burst_n, 1u);
    EXPECT_EQ(s_rock_burst[4], 1);
    wr8(p + kDead, 1);
    fire_rock_frame();
    EXPECT_EQ(burst_->count(), 0u);
    EXPECT_EQ(s_rock_obj[4], 0u);
    // Left whole: our burst, whose own effect 115 counts for nobody.
    burst_->body([&](const FakeCall&) {
        self_during_burst_.push_back(s_self_burst);
        game_effect(115, point);
    });
    // launch() clears the slot's burst mark, so this flight starts as not yet burst.
    p = launch(4, true);
    fire_rock_frame();
    wr8(p + kDead, 1);
    fire_rock_frame();
    EXPECT_EQ(burst_->count(), 1u);
    EXPECT_EQ(self_during_burst_, std::vector<uint8_t>{1});
    EXPECT_EQ(s_burst_n, 1u);
    EXPECT_EQ(s_rock_obj[4], 0u);
    // With MK_NOPOTBURST it is only freed.
    set_switch("MK_NOPOTBURST", "1");
    p = launch(4, true);
    wr8(p + kDead, 1);
    fire_rock_frame();
    EXPECT_EQ(burst_->count(), 1u);
    EXPECT_EQ(s_rock_obj[4], 0u);
}

TEST_F(RockFlames, LogLines) {
    set_switch("MK_ROCKLOG", "1");
    set_switch("MK_SHOTLOG", "1");
    {
        LogLines log;
        // Starting at 38 puts the first frame on age 39, which is logged, and the second on 40,
        // which is not.
        launch(6, false, 38);
        fire_rock_frame();  // age 39
        fire_rock_frame();  // age 40
        EXPECT_TRUE(log.has("[ROCK] 6 age 39 at 5.0 10.0 19.0\n"));
        EXPECT_FALSE(log.has("age 40"));
    }
    LogLines log;
    const uint32_t p = launch(6, true, 7);
    wr8(p + kDead, 1);
    // Planted so that the end line has a recognisable count. Our own burst must not raise it, and
    // the age stays 7 because the ending frame does not count.
    s_burst_n = 2;
    fire_rock_frame();
    char line[200];
    std::snprintf(line, sizeof line, "[SHOT] fire pot rock %08X burst by us\n", p);
    EXPECT_TRUE(log.has(line));
    std::snprintf(line, sizeof line,
                  "[ROCKEND] bursts so far 2, %08X age 7 id 4 entry %08X dead 1 at 5.0 10.0 19.0\n", p,
                  page_ + 0x100);
    EXPECT_TRUE(log.has(line));
    // The burst comes before the slot's end is reported, so the lines must appear in that order.
    EXPECT_LT(log.text().find("[SHOT] fire pot"), log.text().find("[ROCKEND]"));
}

TEST_F(RockFlames, EmptySlotsAndProjectilesNotThereAreLeftAlone) {
    s_rock_obj[0] = 0x00001000;  // not guest RAM
    // The object's own address is inside guest RAM, but adding 0x3D0 already passes 0x88000000.
    // Checking the base address alone would not be enough; the whole range of fields has to be
    // readable.
    s_rock_obj[7] = 0x87FFFF00;  // its fields run past the heap
    fire_rock_frame();
    EXPECT_EQ(s_rock_obj[0], 0u);
    EXPECT_EQ(s_rock_obj[7], 0u);
    EXPECT_TRUE(made_.empty());
    EXPECT_EQ(burst_->count(), 0u);
}

}  // namespace
