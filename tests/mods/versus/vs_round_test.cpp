// The round start and the placement of the fighters over the test arena:
// the ground probe of vs_place, the set-position call and the kept copies,
// the lift and spacing switches.
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mods/coop/coop_state.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_context.h"
#include "runtime/placeholders.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "arena_bench.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kSetPosition = 0x000865D0;
constexpr uint32_t kPos = 0xF0, kBrain = 0x494, kBrainPos = 0xE8, kPathmapIndex = 0x2EC;

class VsRound : public ArenaBench {
protected:
    void SetUp() override {
        ArenaBench::SetUp();
        set_position_ = std::make_unique<FakeFn>(kSetPosition, 12);
        // The probes' points live in scratch memory: kept as they come.
        los_->body([this](const FakeCall& call) {
            const uint32_t a = call.arg(0), b = call.arg(1);
            const float p[3] = {rdf(a), rdf(a + 4), rdf(a + 8)}, q[3] = {rdf(b), rdf(b + 4), rdf(b + 8)};
            probes_.push_back({p[0], p[1], p[2], q[0], q[1], q[2]});
            g_eax = (g_eax & 0xFFFFFF00u) | (blocked(p, q) ? 0u : 1u);
        });
    }
    void TearDown() override {
        set_position_.reset();
        ArenaBench::TearDown();
    }
    // The spot the last set-position call was given.
    std::vector<float> set_to() const {
        const FakeCall& c = set_position_->calls.back();
        return {std::bit_cast<float>(c.arg(0)), std::bit_cast<float>(c.arg(1)), std::bit_cast<float>(c.arg(2))};
    }
    static std::vector<float> triple(uint32_t at) { return {rdf(at), rdf(at + 4), rdf(at + 8)}; }
    void place_at(uint32_t c, float x, float y, float z) {
        const float spot[3] = {x, y, z};
        vs_place(c, spot);
    }

    std::unique_ptr<FakeFn> set_position_;
    std::vector<std::vector<float>> probes_;  // from x, y, z to x, y, z
};

// --- vs_place: the ground under the spot ---------------------------------------------

TEST_F(VsRound, PlaceFindsTheGroundByTwoProbes) {
    struct Case {
        const char* what;
        float floor;
        float asked;
        size_t near_probes, high_probes;  // probes from z + 2.5 and from z + 12
        float lands;                      // within 0.1 below
    };
    const Case cases[] = {
        // 42.5 units halved 9 times to 0.1, 52 units 10 times.
        {"a floor 30 below", -20.0f, 10.0f, 10, 0, -18.8f},
        {"a floor 2.4 above", 2.4f, 0.0f, 10, 0, 3.6f},
        {"a floor 5 above: the second probe", 5.0f, 0.0f, 1, 11, 6.2f},
        {"a floor 11.9 above", 11.9f, 0.0f, 1, 11, 13.1f},
        {"a floor 39.9 below", -39.9f, 0.0f, 10, 0, -38.7f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        blocks_.clear();
        probes_.clear();
        floor_at(-100, -100, 100, 100, k.floor);
        place_at(p1_, 4.0f, 6.0f, k.asked);
        const std::vector<float> to = set_to();
        EXPECT_EQ(to[0], 4.0f);
        EXPECT_EQ(to[1], 6.0f);
        EXPECT_LE(to[2], k.lands + 1e-4f);
        EXPECT_GT(to[2], k.lands - 0.1f);
        // Every probe starts at its top, straight down.
        size_t near_top = 0, high_top = 0;
        for (const std::vector<float>& q : probes_) {
            EXPECT_EQ(q[0], 4.0f);
            EXPECT_EQ(q[4], 6.0f);
            near_top += q[2] == k.asked + 2.5f;
            high_top += q[2] == k.asked + 12.0f;
        }
        EXPECT_EQ(near_top, k.near_probes);
        EXPECT_EQ(high_top, k.high_probes);
        ASSERT_EQ(probes_.size(), k.near_probes + k.high_probes);
        EXPECT_EQ(probes_[0][5], k.asked - 40.0f);
        if (k.high_probes) {
            EXPECT_EQ(probes_[1][5], k.asked - 40.0f);
        }
    }
}

TEST_F(VsRound, PlaceWithoutGroundKeepsTheAskedHeight) {
    floor_at(-100, -100, 100, 100, 15.5f);   // above the second probe's top
    floor_at(-100, -100, 100, 100, -37.5f);  // below the probes' bottom
    LogLines log;
    place_at(p1_, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(set_to(), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(los_->count(), 2u);
    EXPECT_EQ(vs_safe_ok[0], 0);
    EXPECT_TRUE(log.has("[VS] placed at 1.0 2.0: asked 3.0, ground ")) << log.text();
    EXPECT_TRUE(log.has(" -> 3.00\n")) << log.text();
    EXPECT_FALSE(log.has("ground -")) << log.text();
    EXPECT_FALSE(log.has("ground 0")) << log.text();
}

TEST_F(VsRound, PlaceLogsTheLiftedGround) {
    floor_at(-100, -100, 100, 100, -20.0f);
    set_switch("MK_VS_PLACEUP", "2.5");
    LogLines log;
    place_at(p2_, 4.0f, 6.0f, 10.0f);
    const float z = set_to()[2];
    const float ground = z - 2.5f;
    EXPECT_LE(ground, -20.0f);
    EXPECT_GT(ground, -20.1f);
    char line[128];
    std::snprintf(line, sizeof line, "[VS] placed at 4.0 6.0: asked 10.0, ground %.2f -> %.2f\n", double(ground),
                  double(z));
    EXPECT_TRUE(log.has(line)) << log.text();
}

TEST_F(VsRound, OnlyTheFirstFortyPlacementsAreLogged) {
    floor_at(-100, -100, 100, 100, 0.0f);
    LogLines log;
    for (int i = 0; i < 41; i++) place_at(p1_, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(count_of(log.text(), "[VS] placed at "), 40u);
    EXPECT_EQ(set_position_->count(), 41u);
}

TEST_F(VsRound, PlayersOneAndTwoGetTheJiggleAndTheSafeGround) {
    floor_at(-100, -100, 100, 100, 0.0f);
    now() = 70000;  // even: the jiggle's time keeps bit 0 set
    place_at(p1_, 3.0f, 4.0f, 1.0f);
    EXPECT_EQ(vs_jig_until[0], 70001u + 1500u);
    EXPECT_EQ(vs_jig_until[1], 0u);
    EXPECT_EQ(vs_safe_ok[0], 1);
    EXPECT_EQ(std::vector<float>(vs_safe[0], vs_safe[0] + 3), set_to());
    now() = 70100;
    place_at(p2_, 5.0f, 4.0f, 1.0f);
    EXPECT_EQ(vs_jig_until[1], 70101u + 1500u);
    EXPECT_EQ(vs_safe_ok[1], 1);
    EXPECT_EQ(std::vector<float>(vs_safe[1], vs_safe[1] + 3), set_to());
    // Somebody else: neither.
    vs_jig_until[0] = vs_jig_until[1] = 0;
    vs_safe_ok[0] = vs_safe_ok[1] = 0;
    place_at(fighter(0, 0, 0), 6.0f, 4.0f, 1.0f);
    EXPECT_EQ(vs_jig_until[0] + vs_jig_until[1], 0u);
    EXPECT_EQ(vs_safe_ok[0] + vs_safe_ok[1] + vs_safe_ok[2] + vs_safe_ok[3], 0);
    // No ground: the jiggle, no safe ground.
    blocks_.clear();
    place_at(p2_, 5.0f, 4.0f, 1.0f);
    EXPECT_EQ(vs_jig_until[1], 70101u + 1500u);
    EXPECT_EQ(vs_safe_ok[1], 0);
}

TEST_F(VsRound, NoGroundPlaceUsesTheAskedHeightUnprobed) {
    floor_at(-100, -100, 100, 100, 0.0f);
    set_switch("MK_VS_NOGROUNDPLACE", "1");
    LogLines log;
    place_at(p1_, 3.0f, 4.0f, 9.0f);
    EXPECT_EQ(set_to(), (std::vector<float>{3.0f, 4.0f, 9.0f}));
    EXPECT_EQ(los_->count(), 0u);
    EXPECT_EQ(vs_jig_until[0], 0u);
    EXPECT_EQ(vs_safe_ok[0], 0);
    EXPECT_FALSE(log.has("[VS] placed at")) << log.text();
    EXPECT_EQ(triple(p1_ + 0x628), (std::vector<float>{3.0f, 4.0f, 9.0f}));
}

// --- vs_place: the set-position call and the copies -------------------------------------

TEST_F(VsRound, PlaceCallsTheSetPositionMethodWithTheRegistersKept) {
    set_switch("MK_VS_NOGROUNDPLACE", "1");
    g_eax = 0x11, g_ebx = 0x22, g_ecx = 0x33, g_edx = 0x44, g_esi = 0x55, g_edi = 0x66;
    const uint32_t esp = g_esp;
    place_at(p2_, 1.5f, -2.5f, 7.25f);
    ASSERT_EQ(set_position_->count(), 1u);
    EXPECT_EQ(set_position_->calls[0].ecx, p2_);
    EXPECT_EQ(set_to(), (std::vector<float>{1.5f, -2.5f, 7.25f}));
    EXPECT_EQ(g_eax, 0x11u);
    EXPECT_EQ(g_ebx, 0x22u);
    EXPECT_EQ(g_ecx, 0x33u);
    EXPECT_EQ(g_edx, 0x44u);
    EXPECT_EQ(g_esi, 0x55u);
    EXPECT_EQ(g_edi, 0x66u);
    EXPECT_EQ(g_esp, esp);
}

TEST_F(VsRound, PlaceWritesTheFourCopiesAndTheBrainsUnlessOldPlace) {
    struct Case {
        const char* what;
        bool old_place;
        uint32_t brain;  // 0: the fighter's own (contiguous memory)
        bool brain_written;
    };
    const Case cases[] = {
        {"the copies and the brain", false, 0, true},
        {"a brain in main memory", false, 0x00300000, false},
        {"a brain pointer past the window", false, 0x88000000u, false},
        {"old placement: none", true, 0, false},
    };
    set_switch("MK_VS_NOGROUNDPLACE", "1");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_switch("MK_VS_OLDPLACE", k.old_place ? "1" : nullptr);
        const uint32_t c = fighter(0, 0, 0);
        if (k.brain) wr32(c + kBrain, k.brain);
        const uint32_t brain = rd32(c + kBrain);
        if (brain < 0x80000000u)
            for (uint32_t i = 0; i < 3; i++) wrf(brain + kBrainPos + 4 * i, -1.0f);
        place_at(c, 10.0f, 20.0f, 30.0f);
        const std::vector<float> spot = {10.0f, 20.0f, 30.0f}, untouched = {0.0f, 0.0f, 0.0f};
        for (uint32_t copy : {0x628u, 0x140u, 0x130u, 0x090u})
            EXPECT_EQ(triple(c + copy), k.old_place ? untouched : spot) << std::hex << copy;
        if (brain < 0x88000000u) {
            const std::vector<float> before = brain < 0x80000000u ? std::vector<float>{-1, -1, -1} : untouched;
            EXPECT_EQ(triple(brain + kBrainPos), k.brain_written ? spot : before);
        }
        EXPECT_EQ(triple(c + kPos), untouched) << "the position is the method's";
    }
}

TEST_F(VsRound, PlacePicksThePathmapUnderTheSpot) {
    set_switch("MK_VS_NOGROUNDPLACE", "1");
    PathmapPlan plan;
    plan.index = 4;
    plan.minx = 100.0f;
    plan.miny = 0.0f;
    plan.minz = -10.0f;
    plan.maxz = 10.0f;
    plan.cell = 10;
    plan.width = plan.height = 4;
    pathmap(plan).all(0);
    wrf(p1_ + 0xF8, 1.0f);  // the method is faked: his height as it stands
    place_at(p1_, 115.0f, 15.0f, 1.0f);
    EXPECT_EQ(rd32(p1_ + kPathmapIndex), 4u);
}

TEST_F(VsRound, PlaceOfNoCharacterDoesNothing) {
    for (uint32_t c : {0u, 0x5000u, 0x90000000u}) {
        SCOPED_TRACE(c);
        place_at(c, 1.0f, 2.0f, 3.0f);
    }
    EXPECT_EQ(set_position_->count(), 0u);
    EXPECT_EQ(los_->count(), 0u);
}

// --- vs_lift and vs_spacing --------------------------------------------------------------

TEST_F(VsRound, LiftAndSpacingBySwitchModeAndLevel) {
    struct Case {
        const char* what;
        const char* lift;
        const char* spread;
        bool team;
        uint32_t level;
        float want_lift, want_spacing;
    };
    const Case cases[] = {
        {"a duel", nullptr, nullptr, false, 5, 8.0f, 42.0f},
        {"a duel on level 3", nullptr, nullptr, false, 3, 8.0f, 16.0f},
        {"a team match", nullptr, nullptr, true, 5, 8.0f, 65.0f},
        {"a team match on level 3", nullptr, nullptr, true, 3, 8.0f, 28.0f},
        {"the switches", "2.5", "33.5", true, 3, 2.5f, 33.5f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        set_versus();
        set_vs_team(k.team);
        set_switch("MK_VS_LIFT", k.lift);
        set_switch("MK_VS_SPREAD", k.spread);
        wr32(kLevelWord, k.level);
        EXPECT_EQ(vs_lift(), k.want_lift);
        EXPECT_EQ(vs_spacing(), k.want_spacing);
    }
}

}  // namespace VAVODO_TEST_FILE
