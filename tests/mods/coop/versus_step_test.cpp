// The versus step of the extra players: player 2's step runs the match's
// frame; with more than two players players 3 and 4 go down (1, then 0
// health), lie in the pose alone, and the edge guard keeps their safe spot
// and puts them back there, beside a team-mate after a repeated fall, or at
// a free-for-all spot; over a planted pathmap for the floor under them.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_respawn.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/versus/vs_geometry.h"
#include "pathmap_planter.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kInputStep = 0x00053090, kSetPosition = 0x000865D0;
constexpr uint32_t kPos = 0xF0, kCopy = 0x090, kHealth = 0x2FC, kState = 0x408, kFlags49C = 0x49C;
constexpr uint32_t kDowned = 0x40;
// The planted pathmap's bottom is -6: the floor under its area is -18.
constexpr float kFloor = -18.0f;

class VersusStep : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        los_answer_ = 1;
        los_ = std::make_unique<FakeFn>(0x00062D30, 0);
        los_->body([this](const FakeCall&) { g_eax = los_answer_; });
        input_ = std::make_unique<FakeFn>(kInputStep, 4);
        // The put-backs' spots as the set-position method gets them; the
        // ground under them is not what these tests look at.
        set_position_ = std::make_unique<FakeFn>(kSetPosition, 12);
        set_switch("MK_VS_NOGROUNDPLACE", "1");
        pm_ = std::make_unique<PathmapPlanter>();
        set_coop_mode(3);
        set_players(4);
        set_versus_on(1);
        set_vs_team(1);
        p_[0] = character(10.0f, 4.0f, 2.0f);
        coop_first_char = p_[0];
        for (int s = 0; s < 3; s++) {
            p_[s + 1] = character(0.0f, -2.5f, 2.0f);
            take_by_hand(s, p_[s + 1]);
        }
        coop_slot_set(1);
        start_ = xbox_ContiguousAlloc(64, 16);
        vavodo_fill(start_, 0, 64);
        const char name[] = "WaypointObj3";
        for (uint32_t i = 0; i < sizeof name; i++) wr8(start_ + 8 + i, uint8_t(name[i]));
        for (uint32_t i = 0; i < 3; i++) wrf(start_ + 0x28 + 4 * i, kStart[i]);
    }
    void TearDown() override {
        coop_nreckey = 0;
        xbox_ContiguousFree(start_);
        pm_.reset();
        set_position_.reset();
        input_.reset();
        los_.reset();
        CoopTest::TearDown();
    }
    uint32_t character(float x, float y, float z) {
        character_plan plan;
        plan.x = x, plan.y = y, plan.z = z, plan.role = 1;
        return plant_character(plan);
    }
    // One step of slot `slot` after `ms` on the clock.
    // The game's control lock is set before it on the play screen, so that
    // a match frame, which opens with releasing it, shows in match_frames.
    void frame(int slot, uint32_t ms = 50) {
        now() += ms;
        coop_slot_set(slot);
        wr32(kScreenWord, 6);
        wr8(kControlLock, 1);
        coop_vs_step();
        if (rd8(kControlLock) == 0) match_frames_++;
        wr8(kControlLock, 0);
        wr32(kScreenWord, 0);
    }
    // Slot `slot`'s player stands at (x, y, z) for `frames` frames `ms` apart.
    void stand(int slot, float x, float y, float z, int frames, uint32_t ms = 50) {
        for (int i = 0; i < frames; i++) {
            put(p_[slot + 1], x, y, z);
            frame(slot, ms);
        }
    }
    static void put(uint32_t c, float x, float y, float z) {
        wrf(c + kPos, x), wrf(c + kPos + 4, y), wrf(c + kPos + 8, z);
    }
    static void set_down(int slot, int down) {
        const int live = coop_slot_cur;
        coop_slot_set(slot);
        coop_down[1] = down;
        coop_slot_set(live);
    }
    // The put-backs made, the last one's spot and character.
    int places() const { return int(set_position_->count()); }
    std::vector<float> placed() const {
        const FakeCall& c = set_position_->calls.back();
        return {std::bit_cast<float>(c.arg(0)), std::bit_cast<float>(c.arg(1)), std::bit_cast<float>(c.arg(2))};
    }
    uint32_t placed_character() const { return set_position_->calls.back().ecx; }
    void clear_record() { set_position_->calls.clear(); }
    // The match frames run since the count was last cleared: each opens
    // with the release of the controls.
    int match_frames() const { return match_frames_; }
    static std::vector<float> copy_of(uint32_t c) {
        return {rdf(c + kCopy), rdf(c + kCopy + 4), rdf(c + kCopy + 8)};
    }

    std::unique_ptr<FakeFn> input_;
    std::unique_ptr<FakeFn> set_position_;
    // The game's line-of-sight test: its calls, and 1 clear or 0 blocked.
    std::unique_ptr<FakeFn> los_;
    uint32_t los_answer_ = 1;
    std::unique_ptr<PathmapPlanter> pm_;
    uint32_t p_[4] = {};  // players 1 to 4
    // A level point on the planted pathmap, the free-for-all start's only candidate.
    static constexpr float kStart[3] = {3.0f, 5.0f, 2.0f};
    uint32_t start_ = 0;
    int match_frames_ = 0;
    static constexpr uint32_t kScreenWord = 0x004AD050, kControlLock = 0x0043B1B4;
};

TEST_F(VersusStep, ThePlantedPathmapGivesTheFloor) {
    EXPECT_EQ(vs_floor(0.0f, -2.5f), kFloor);
}

// --- two players, and the slot of player 2 -----------------------------------------

TEST_F(VersusStep, WithTwoPlayersOnlyPlayer2sStepRunsTheMatchFrame) {
    for (int tdm : {0, 1}) {
        SCOPED_TRACE(tdm);
        clear_record();
        match_frames_ = 0;
        set_vs_team(tdm);
        for (int s = 0; s < 3; s++) {
            wr32(p_[s + 1] + kHealth, 0);
            put(p_[s + 1], 0.0f, -2.5f, -40.0f);  // under the floor, nothing below him
        }
        frame(0);
        EXPECT_EQ(match_frames(), 1);
        EXPECT_EQ(rd32(p_[1] + kHealth), 0u);  // player 2's downs are the match frame's
        frame(1);
        frame(2);
        EXPECT_EQ(match_frames(), 1);
        const uint32_t expect_health = tdm ? 1u : 0u;
        EXPECT_EQ(rd32(p_[2] + kHealth), expect_health);
        EXPECT_EQ(rd32(p_[3] + kHealth), expect_health);
        EXPECT_EQ(places(), tdm ? 2 : 0);
        for (int s = 1; s < 3; s++) set_down(s, 0);
    }
}

TEST_F(VersusStep, NoCharacterYetNothing) {
    coop_slot_set(1);
    coop_p2 = 0x0000FFFFu;  // below any character
    frame(1);
    EXPECT_EQ(places() + int(los_->count()) + match_frames(), 0);
    EXPECT_EQ(coop_down[1], 0);
}

// --- downs ---------------------------------------------------------------------------

TEST_F(VersusStep, ADownedPlayerHasOneThenNoHealth) {
    struct Case {
        int32_t health;
        bool real_death;
        int slot;
        std::vector<uint32_t> healths;  // after each of three frames
    } cases[] = {
        {1, false, 1, {1, 1, 1}},  // the last living health
        {0, false, 1, {1, 0, 0}},
        {-5, false, 2, {1, 0, 0}},
        {0, true, 1, {1, 1, 1}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.health << " real death " << k.real_death);
        if (k.real_death) set_switch("MK_VS_REALDEATH", "1");
        const uint32_t c = p_[k.slot + 1];
        wr32(c + kHealth, static_cast<uint32_t>(k.health));
        wr32(c + kState, 50);  // lying: the pose pushes nothing
        LogLines log;
        std::vector<uint32_t> seen;
        for (int i = 0; i < 3; i++) {
            frame(k.slot);
            seen.push_back(rd32(c + kHealth));
            if (i == 0) {
                EXPECT_EQ(coop_down[1], k.health <= 0 ? 1 : 0);
                if (k.health <= 0) {
                    EXPECT_EQ(static_cast<uint32_t>(coop_down_t[1]), static_cast<uint32_t>(now()));
                }
            }
        }
        EXPECT_EQ(seen, k.healths);
        const std::string line = "[VS] P" + std::to_string(k.slot + 2) + " down\n";
        EXPECT_EQ(count_of(log.text(), line), k.health <= 0 ? 1u : 0u);
        set_down(k.slot, 0);
        set_switch("MK_VS_REALDEATH", nullptr);
    }
}

TEST_F(VersusStep, ThePoseServesHimAloneNotPlayer1) {
    coop_down[0] = 1;
    wr32(p_[0] + kFlags49C, 0x1000);
    wr32(p_[2] + kFlags49C, 0x1000);
    wr32(p_[2] + kHealth, 0);
    frame(1);
    EXPECT_EQ(rd32(p_[2] + kFlags49C), 0x1000u | kDowned);
    EXPECT_EQ(rd32(p_[0] + kFlags49C), 0x1000u);
    EXPECT_EQ(coop_dp_from, 0);
}

// --- the fall test ---------------------------------------------------------------------

TEST_F(VersusStep, StandingStillAboveTheFloorNeverFalls) {
    for (uint32_t st : {0u, 44u, 52u}) {
        SCOPED_TRACE(st);
        wr32(p_[2] + kState, st);
        stand(1, 0.0f, -2.5f, 2.0f, 200, 16);
    }
    EXPECT_EQ(places(), 0);
    EXPECT_EQ(los_->count(), 0u);
}

TEST_F(VersusStep, TheFallTestAfterTheFirstFrame) {
    struct Case {
        const char* what;
        float z;
        int los_answer;
        bool old_floor;
        int probes;
        const char* fell;  // null: no fall
    } cases[] = {
        {"on the floor line", kFloor, 1, false, 0, nullptr},
        {"under it, nothing below", -18.5f, 1, false, 1, "through the map"},
        {"under it, ground below", -18.5f, 0, false, 1, nullptr},
        {"150 below the safe spot", -148.0f, 0, false, 1, nullptr},
        {"more than 150 below", -148.5f, 0, false, 1, "through the map"},
        {"the old floor rule: under it is a fall", -18.5f, 0, true, 0, "through the map"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_level_n++;  // a new level: the safe spot is taken afresh
        clear_record();
        los_->calls.clear();
        los_answer_ = uint32_t(k.los_answer);
        if (k.old_floor) set_switch("MK_VS_OLDFLOOR", "1");
        stand(1, 3.5f, -2.5f, 2.0f, 1);
        LogLines log;
        stand(1, 3.5f, -2.5f, k.z, 1);
        EXPECT_EQ(int(los_->count()), k.probes);
        EXPECT_EQ(places(), k.fell ? 1 : 0);
        if (k.fell) {
            EXPECT_EQ(placed_character(), p_[2]);
            EXPECT_EQ(placed(), (std::vector<float>{3.5f, -2.5f, 2.5f}));
            EXPECT_EQ(copy_of(p_[2]), placed());
            char line[160];
            std::snprintf(line, sizeof line, "[VS] P3 fell %s at 3.5 -2.5 %.1f: back at 3.5 -2.5 2.5\n", k.fell,
                          double(k.z));
            EXPECT_TRUE(log.has(line)) << log.text();
        }
        set_switch("MK_VS_OLDFLOOR", nullptr);
    }
}

TEST_F(VersusStep, FarBelowTheSafeSpotAboveAnyFloor) {
    PathmapPlan deep;
    deep.minz = -400.0f;
    pm_.reset();  // the same table entry
    pm_ = std::make_unique<PathmapPlanter>(deep);
    stand(2, 0.0f, -2.5f, 0.5f, 1);
    LogLines log;
    stand(2, 0.0f, -2.5f, -149.5f, 1);
    EXPECT_EQ(places(), 0);
    stand(2, 0.0f, -2.5f, -149.625f, 1);
    EXPECT_EQ(places(), 1);
    EXPECT_EQ(los_->count(), 0u);
    EXPECT_TRUE(log.has("[VS] P4 fell far at 0.0 -2.5 -149.6: back at 0.0 -2.5 1.0\n")) << log.text();
}

TEST_F(VersusStep, EveryFrameProbesUntilTheHistoryHoldsEightSamples) {
    // Under the floor on ground: a probe each frame until eight samples of
    // the last second say he stands still.
    los_answer_ = 0;
    // 49 ms apart: a sample every other frame.
    stand(1, 0.0f, -2.5f, -30.0f, 20, 49);
    EXPECT_EQ(los_->count(), 14u);
    coop_level_n++;
    los_->calls.clear();
    stand(1, 0.0f, -2.5f, -30.0f, 20);
    EXPECT_EQ(los_->count(), 7u);
    // A put-back starts the history again.
    stand(1, 0.0f, -2.5f, -190.0f, 1);
    EXPECT_EQ(places(), 1);
    stand(1, 0.0f, -2.5f, -30.0f, 20);
    EXPECT_EQ(los_->count(), 7u + 1u + 7u);
    // Samples more than a second old count as none.
    los_->calls.clear();
    stand(1, 0.0f, -2.5f, -30.0f, 1);
    EXPECT_EQ(los_->count(), 0u);
    now() += 1000;
    stand(1, 0.0f, -2.5f, -30.0f, 1);
    EXPECT_EQ(los_->count(), 1u);
}

// --- the safe spot ---------------------------------------------------------------------

// He stands at x = 0, then at x = 5 with a drop from the recent peak, then
// falls far: the put-back shows whether the second spot was taken as safe.
struct RefreshCase {
    const char* what;
    uint32_t state;
    float z;     // where he stood first
    float drop;  // below it at x = 5
    bool old_floor;
    bool taken;
};

TEST_F(VersusStep, TheSafeSpotIsRefreshedOnlyWhereHeStandsSafely) {
    const RefreshCase cases[] = {
        {"state 43", 43, 2.0f, 0.0f, false, true},      {"state 44", 44, 2.0f, 0.0f, false, false},
        {"state 45", 45, 2.0f, 0.0f, false, false},     {"state 46", 46, 2.0f, 0.0f, false, false},
        {"state 47", 47, 2.0f, 0.0f, false, true},      {"state 48", 48, 2.0f, 0.0f, false, true},
        {"state 49", 49, 2.0f, 0.0f, false, false},     {"state 50", 50, 2.0f, 0.0f, false, true},
        {"state 51", 51, 2.0f, 0.0f, false, true},      {"state 52", 52, 2.0f, 0.0f, false, false},
        {"state 53", 53, 2.0f, 0.0f, false, true},      {"a drop of 2.25", 0, 10.0f, 2.25f, false, true},
        {"a drop of 2.5", 0, 10.0f, 2.5f, false, false}, {"under the floor, 0.25", 0, -30.0f, 0.25f, false, true},
        {"under the floor, 0.5", 0, -30.0f, 0.5f, false, false},
    };
    los_answer_ = 0;
    for (const RefreshCase& k : cases) {
        SCOPED_TRACE(k.what);
        coop_level_n++;
        set_position_->calls.clear();
        wr32(p_[2] + kState, k.state);
        stand(1, 0.0f, -2.5f, k.z, 10);
        stand(1, 5.0f, -2.5f, k.z - k.drop, 1);
        stand(1, 5.0f, -2.5f, -400.0f, 1);
        ASSERT_EQ(places(), 1);
        EXPECT_EQ(placed()[0], k.taken ? 5.0f : 0.0f);
        EXPECT_EQ(placed()[2], (k.taken ? k.z - k.drop : k.z) + 0.5f);
    }
}

// --- the put-back ----------------------------------------------------------------------

TEST_F(VersusStep, ARepeatedFallWithinThreeSecondsGoesBesideATeamMate) {
    // Odd clock values: a put-back's time is then the clock itself.
    const uint64_t first = 50101;
    now() = first - 100;  // he stands, then falls at `first`
    stand(1, 0.0f, -2.5f, 2.0f, 1);
    LogLines log;
    stand(1, 0.0f, -2.5f, -200.0f, 1);
    EXPECT_EQ(placed(), (std::vector<float>{0.0f, -2.5f, 2.5f}));
    now() = first + 2999 - 50;
    stand(1, 0.0f, -2.5f, -200.0f, 1);
    EXPECT_EQ(placed(), (std::vector<float>{11.5f, 4.0f, 5.0f}));  // beside player 1, his team-mate
    EXPECT_EQ(copy_of(p_[2]), placed());
    EXPECT_TRUE(log.has("[VS] P3 fell through the map at 0.0 -2.5 -200.0: back at 11.5 4.0 5.0 (beside another)\n"))
        << log.text();
    // 3000 ms after that put-back: the safe spot, which became the spot
    // beside him at his height.
    now() = (first + 2999) + 1 + 3000 - 50;
    stand(1, 0.0f, -2.5f, -200.0f, 1);
    EXPECT_EQ(placed(), (std::vector<float>{11.5f, 4.0f, 2.5f}));
    EXPECT_EQ(places(), 3);
    EXPECT_EQ(count_of(log.text(), " (beside another)"), 1u);
}

TEST_F(VersusStep, WhoARepeatedFallGoesBeside) {
    struct Case {
        const char* what;
        int slot;
        bool ffa_switch, ffa_menu, old_back;
        std::vector<int> down;       // players (0 = player 1) down
        std::vector<int> under;      // players standing under the floor
        bool start_point;            // the level has a start point
        int beside;                  // the player chosen, -1 none
        bool marked;                 // " (beside another)" and the safe spot moved
        bool ffa_spot;               // at the free-for-all spot (the start point, lifted)
    } cases[] = {
        {"player 3's team-mate is player 1", 1, false, false, false, {}, {}, 0, 0, true, false},
        {"player 4's is player 2", 2, false, false, false, {}, {}, 0, 1, true, false},
        {"a downed team-mate: none", 1, false, false, false, {0}, {}, 0, -1, false, false},
        {"player 4 without player 2", 2, false, false, false, {1}, {}, 0, -1, false, false},
        {"a team-mate under the floor on the second pass", 1, false, false, false, {}, {0}, 0, 0, true, false},
        {"free-for-all: the first other player", 2, true, false, false, {}, {}, 0, 0, false, false},
        {"free-for-all by the menu", 2, false, true, false, {}, {}, 0, 0, false, false},
        {"free-for-all: only those above the floor", 2, true, false, false, {}, {0}, 0, 1, false, false},
        {"free-for-all: nobody above the floor", 1, true, false, false, {1, 3}, {0}, 0, -1, false, false},
        {"free-for-all: the start spot", 2, true, false, false, {}, {}, 1, 0, false, true},
        {"free-for-all: no start spot by switch", 2, true, false, true, {}, {}, 1, 0, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_level_n++;
        clear_record();
        coop_reckey_lv0 = 0;
        coop_nreckey = k.start_point ? 1 : 0;
        coop_reckey[0].record = start_;
        if (k.ffa_switch) set_switch("MK_VS_FFA", "1");
        if (k.old_back) set_switch("MK_VS_OLDBACK", "1");
        s_vs_mode = k.ffa_menu ? kVsFreeForAll : kVsDeathmatch;
        const float xs[4] = {10.0f, -8.0f, 6.0f, 4.5f};
        for (int i = 0; i < 4; i++) put(p_[i], xs[i], 4.0f, 2.0f);
        for (int i : k.under) wrf(p_[i] + kPos + 8, -30.0f);
        for (int i : k.down) {
            if (i == 0)
                coop_down[0] = 1;
            else
                set_down(i - 1, 1);
        }

        const uint32_t self = p_[k.slot + 1];
        stand(k.slot, 0.0f, -2.5f, 2.0f, 1);
        stand(k.slot, 0.0f, -2.5f, -200.0f, 1);
        LogLines log;
        stand(k.slot, 0.0f, -2.5f, -200.0f, 1);
        std::vector<float> expect = {0.0f, -2.5f, 2.5f};
        if (k.beside >= 0)
            expect = {xs[k.beside] + 1.5f, 4.0f, rdf(p_[k.beside] + kPos + 8) + 3.0f};
        if (k.ffa_spot) expect = {kStart[0], kStart[1], kStart[2] + 8.0f};
        EXPECT_EQ(placed(), expect);
        EXPECT_EQ(log.has("[VS] free-for-all: player"), k.ffa_spot) << log.text();
        EXPECT_EQ(log.has(" (beside another)"), k.marked) << log.text();
        // The third fall, after 3 s, shows the safe spot.
        now() += 3000;
        stand(k.slot, 0.0f, -2.5f, -200.0f, 1);
        const float safe_z = k.marked ? rdf(p_[k.beside] + kPos + 8) + 0.5f : 2.5f;
        if (k.marked)
            EXPECT_EQ(placed(), (std::vector<float>{expect[0], expect[1], safe_z}));
        else
            EXPECT_EQ(placed(), (std::vector<float>{0.0f, -2.5f, 2.5f}));
        EXPECT_EQ(rdf(self + kCopy + 8), placed()[2]);

        coop_down[0] = 0;
        for (int s = 0; s < 3; s++) set_down(s, 0);
        set_switch("MK_VS_FFA", nullptr);
        set_switch("MK_VS_OLDBACK", nullptr);
    }
}

TEST_F(VersusStep, ANewLevelForgetsTheSafeSpotAndThePutBack) {
    stand(1, 0.0f, -2.5f, 2.0f, 10);
    stand(1, 0.0f, -2.5f, -200.0f, 1);
    coop_level_n++;
    stand(1, 7.0f, -2.5f, 9.0f, 1);
    stand(1, 7.0f, -2.5f, -200.0f, 1);  // within 3 s of the last put-back, but in another level
    EXPECT_EQ(placed(), (std::vector<float>{7.0f, -2.5f, 9.5f}));
    EXPECT_EQ(places(), 2);
}

TEST_F(VersusStep, PlayersKeepTheirOwnSafeSpots) {
    stand(1, 1.0f, -2.5f, 2.0f, 1);
    stand(2, 2.0f, -2.5f, 3.0f, 1);
    stand(1, 1.0f, -2.5f, -200.0f, 1);
    EXPECT_EQ(placed(), (std::vector<float>{1.0f, -2.5f, 2.5f}));
    stand(2, 2.0f, -2.5f, -200.0f, 1);
    EXPECT_EQ(placed(), (std::vector<float>{2.0f, -2.5f, 3.5f}));
    EXPECT_EQ(placed_character(), p_[3]);
}

TEST_F(VersusStep, NoEdgeGuardBySwitch) {
    set_switch("MK_VS_NOEDGEGUARD", "1");
    set_switch("MK_VS_PXDROP", "1");
    stand(1, 0.0f, -2.5f, 2.0f, 1);
    stand(1, 0.0f, -2.5f, -200.0f, 1);
    for (int i = 0; i < 4; i++) stand(2, 0.0f, -2.5f, 2.0f, 1);
    EXPECT_EQ(places() + int(los_->count()), 0);
    EXPECT_EQ(rdf(p_[3] + kPos + 8), 2.0f);
}

TEST_F(VersusStep, TheSinkTestSinksPlayer4Twice) {
    set_switch("MK_VS_PXDROP", "1000");
    los_answer_ = 0;  // ground below: no fall
    wrf(p_[3] + kCopy + 8, 7.0f);
    wrf(p_[2] + kCopy + 8, 7.0f);
    LogLines log;
    struct Step {
        uint32_t after;  // ms since his first guarded frame
        float z;
    } steps[] = {{0, 2.0f}, {1000, 2.0f}, {1001, -38.0f}, {2000, -38.0f}, {2001, -78.0f}, {9000, -78.0f}};
    const uint64_t start = now() + 50;
    for (const Step& s : steps) {
        now() = start + s.after;
        coop_slot_set(2);
        coop_vs_step();
        coop_slot_set(1);
        coop_vs_step();  // player 3 is never sunk
        EXPECT_EQ(rdf(p_[3] + kPos + 8), s.z) << s.after;
    }
    EXPECT_EQ(rdf(p_[3] + kCopy + 8), 7.0f - 80.0f);
    EXPECT_EQ(rdf(p_[2] + kPos + 8), 2.0f);
    EXPECT_EQ(rdf(p_[2] + kCopy + 8), 7.0f);
    EXPECT_EQ(count_of(log.text(), "[VS] test: P4 sunk 40 units\n"), 2u);
    EXPECT_EQ(places(), 0);
}

}  // namespace VAVODO_TEST_FILE
