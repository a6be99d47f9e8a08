// The round start and the placement of the fighters over the test arena:
// the ground probe of vs_place, the set-position call and the kept copies,
// the lift and spacing switches.
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/heroes/guest_pictures.h"
#include "mods/versus/vs_pickups.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_context.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "arena_bench.h"
#include "mods/versus/sound_bench.h"
#include "shield_copy.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Both functions are replaced by fakes in SetUp. The set-position method takes three floats, hence
// the 12 bytes of arguments given to its fake; the input step's fake is given 4.
constexpr uint32_t kSetPosition = 0x000865D0, kInputStep = 0x00053090;
// These are byte offsets in a character, except kBrainPos, which counts from the block that the
// pointer at kBrain leads to.
constexpr uint32_t kPos = 0xF0, kBrain = 0x494, kBrainPos = 0xE8, kPathmapIndex = 0x2EC;
constexpr uint32_t kHealth = 0x2FC, kMaxHealth = 0x300, kAmmo = 0x304;

class VsRound : public ArenaBench {
protected:
    void SetUp() override {
        ArenaBench::SetUp();
        set_position_ = std::make_unique<FakeFn>(kSetPosition, 12);
        input_ = std::make_unique<FakeFn>(kInputStep, 4);
        // The probes' points live in scratch memory: kept as they come.
        los_->body([this](const FakeCall& call) {
            const uint32_t a = call.arg(0), b = call.arg(1);
            // The coordinates are copied while the call runs, since both arguments are only
            // pointers and a later probe may find other values behind them.
            const float p[3] = {rdf(a), rdf(a + 4), rdf(a + 8)}, q[3] = {rdf(b), rdf(b + 4), rdf(b + 8)};
            probes_.push_back({p[0], p[1], p[2], q[0], q[1], q[2]});
            // The answer is given in the low byte alone, 1 for a free line and 0 for a blocked
            // one, and the upper three bytes of the register stay as they were.
            g_eax = (g_eax & 0xFFFFFF00u) | (blocked(p, q) ? 0u : 1u);
        });
    }
    void TearDown() override {
        // The fakes go in the reverse order of their making and before the base bench is torn
        // down, since they were set up on top of it.
        input_.reset();
        set_position_.reset();
        ArenaBench::TearDown();
    }
    // The spot the last set-position call was given.
    std::vector<float> set_to() const {
        // There must have been at least one call, as back() on an empty list is undefined. The
        // arguments are raw 32-bit words, so their bits are read as floats and not converted as
        // numbers.
        const FakeCall& c = set_position_->calls.back();
        return {std::bit_cast<float>(c.arg(0)), std::bit_cast<float>(c.arg(1)), std::bit_cast<float>(c.arg(2))};
    }
    static std::vector<float> triple(uint32_t at) { return {rdf(at), rdf(at + 4), rdf(at + 8)}; }
    void place_at(uint32_t c, float x, float y, float z) {
        // vs_place takes its spot as three floats in host memory, not as a guest address.
        const float spot[3] = {x, y, z};
        vs_place(c, spot);
    }

    // The set-position calls made on character c.
    std::vector<std::vector<float>> placements_of(uint32_t c) const {
        std::vector<std::vector<float>> out;
        for (const FakeCall& call : set_position_->calls)
            if (call.ecx == c)
                out.push_back({std::bit_cast<float>(call.arg(0)), std::bit_cast<float>(call.arg(1)),
                               std::bit_cast<float>(call.arg(2))});
        return out;
    }
    // The later steps' and cues' stand-ins called, in order.
    // Slot `slot`'s player is the character c.
    static void in_slot(int slot, uint32_t c) {
        // coop_p2 stands for the live slot's player, so the slot is made live for the write and
        // the former one is put back. Without that, the code under test would run as another
        // player.
        const int live = coop_slot_cur;
        coop_slot_set(slot);
        coop_p2 = c;
        coop_slot_set(live);
    }
    // The arena of the round tests: one walkable pathmap (index 0, the
    // fighters' own) from (-200, -200) to (200, 200), its bottom at 1; a duel
    // on level 5 with player 1 at the origin and player 2 100 units east.
    void duel() {
        set_versus();
        wr32(kLevelWord, 5);
        PathmapPlan plan;
        plan.index = 0;
        plan.minx = plan.miny = -200.0f;
        // 100 cells of 4 units span the 400 from -200 to 200. The cell that starts at the origin
        // is therefore number 50 on both axes, the one the test of the stranded winner blocks.
        plan.minz = 1.0f;
        plan.cell = 4;
        plan.width = plan.height = 100;
        // The planter is kept so that a test can change single cells after the arena is set up.
        // Calling duel() again, as the case loops do, replaces it.
        pm_ = &pathmap(plan);
        place(p1_, 0.0f, 0.0f, 2.0f);
        place(p2_, 100.0f, 0.0f, 2.0f);
        wr32(p1_ + kPathmapIndex, 0);
        wr32(p2_ + kPathmapIndex, 0);
        // The spots come to (0.5, 1.5, 2.5) and (50.5, 51.5, 52.5). All six numbers differ, so a
        // mixed-up player or axis shows, and none equals a place where a fighter already stands.
        for (int p = 0; p < 2; p++)
            for (int i = 0; i < 3; i++) vs_spot[p][i] = 50.0f * float(p) + float(i) + 0.5f;
    }

    std::unique_ptr<FakeFn> set_position_, input_;
    std::vector<std::vector<float>> probes_;  // from x, y, z to x, y, z
    PathmapPlanter* pm_ = nullptr;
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
    // Each count is one probe over the full length plus the halvings: 42.5 / 512 is 0.083, so 1 +
    // 9 = 10, while 52 / 512 is still above 0.1 and needs a tenth halving, so 1 + 10 = 11. The
    // height reached is the floor plus 1.2, as -20 gives -18.8.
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
        // Floors add up in the bench, so the last case's floor must go, or the probes would meet
        // whichever is higher.
        blocks_.clear();
        probes_.clear();
        floor_at(-100, -100, 100, 100, k.floor);
        place_at(p1_, 4.0f, 6.0f, k.asked);
        const std::vector<float> to = set_to();
        EXPECT_EQ(to[0], 4.0f);
        EXPECT_EQ(to[1], 6.0f);
        // The search closes in on the floor from below, so the result may be up to 0.1 too low but
        // not too high, apart from rounding.
        EXPECT_LE(to[2], k.lands + 1e-4f);
        EXPECT_GT(to[2], k.lands - 0.1f);
        // Every probe starts at its top, straight down.
        size_t near_top = 0, high_top = 0;
        for (const std::vector<float>& q : probes_) {
            EXPECT_EQ(q[0], 4.0f);
            EXPECT_EQ(q[4], 6.0f);
            // Probes are told apart by their start alone: the halving moves the lower end and
            // leaves the top where it is. As the two counts must add up to the total, a probe from
            // any third height would fail the test.
            near_top += q[2] == k.asked + 2.5f;
            high_top += q[2] == k.asked + 12.0f;
        }
        EXPECT_EQ(near_top, k.near_probes);
        EXPECT_EQ(high_top, k.high_probes);
        ASSERT_EQ(probes_.size(), k.near_probes + k.high_probes);
        // Both searches reach down to 40 below the asked height. For the second one this is seen
        // at index 1, because the near search gives up after its single full-length probe.
        EXPECT_EQ(probes_[0][5], k.asked - 40.0f);
        if (k.high_probes) {
            EXPECT_EQ(probes_[1][5], k.asked - 40.0f);
        }
    }
}

TEST_F(VsRound, PlaceWithoutGroundKeepsTheAskedHeight) {
    // For an asked height of 3 the probes start at 5.5 and 15 and end at -37, so both floors lie
    // just half a unit outside. Two free probes are enough to know that there is no ground, and no
    // halving follows.
    floor_at(-100, -100, 100, 100, 15.5f);   // above the second probe's top
    floor_at(-100, -100, 100, 100, -37.5f);  // below the probes' bottom
    LogLines log;
    place_at(p1_, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(set_to(), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(los_->count(), 2u);
    // Without ground the spot must not be kept as one to return to, though the character is still
    // placed there.
    EXPECT_EQ(vs_safe_ok[0], 0);
    EXPECT_TRUE(log.has("[VS] placed at 1.0 2.0: asked 3.0, ground ")) << log.text();
    EXPECT_TRUE(log.has(" -> 3.00\n")) << log.text();
    EXPECT_FALSE(log.has("ground -")) << log.text();
    EXPECT_FALSE(log.has("ground 0")) << log.text();
}

TEST_F(VsRound, PlaceLogsTheLiftedGround) {
    floor_at(-100, -100, 100, 100, -20.0f);
    // The switch replaces the usual 1.2 above the ground, so the ground is had back by taking 2.5
    // from the height that was set.
    set_switch("MK_VS_PLACEUP", "2.5");
    LogLines log;
    place_at(p2_, 4.0f, 6.0f, 10.0f);
    const float z = set_to()[2];
    const float ground = z - 2.5f;
    EXPECT_LE(ground, -20.0f);
    EXPECT_GT(ground, -20.1f);
    char line[128];
    // The expected line is built from the height really set, because the search fixes the ground
    // only to within 0.1 while the log prints hundredths.
    std::snprintf(line, sizeof line, "[VS] placed at 4.0 6.0: asked 10.0, ground %.2f -> %.2f\n", double(ground),
                  double(z));
    EXPECT_TRUE(log.has(line)) << log.text();
}

TEST_F(VsRound, OnlyTheFirstFortyPlacementsAreLogged) {
    floor_at(-100, -100, 100, 100, 0.0f);
    LogLines log;
    // The limit of forty holds for the log alone: the 41st placement still calls the method.
    for (int i = 0; i < 41; i++) place_at(p1_, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(count_of(log.text(), "[VS] placed at "), 40u);
    EXPECT_EQ(set_position_->count(), 41u);
}

TEST_F(VsRound, PlayersOneAndTwoGetTheJiggleAndTheSafeGround) {
    floor_at(-100, -100, 100, 100, 0.0f);
    now() = 70000;  // even: the jiggle's time keeps bit 0 set
    place_at(p1_, 3.0f, 4.0f, 1.0f);
    // An even time of 70000 becomes 70001, and the 1500 ms are added to that. The time can thus
    // not be 0, which is the value of a player without a jiggle.
    EXPECT_EQ(vs_jig_until[0], 70001u + 1500u);
    EXPECT_EQ(vs_jig_until[1], 0u);
    EXPECT_EQ(vs_safe_ok[0], 1);
    // The kept spot is the one handed to the method, with the lift above the ground already in it,
    // so it can be used again without a new search.
    EXPECT_EQ(std::vector<float>(vs_safe[0], vs_safe[0] + 3), set_to());
    now() = 70100;
    place_at(p2_, 5.0f, 4.0f, 1.0f);
    EXPECT_EQ(vs_jig_until[1], 70101u + 1500u);
    EXPECT_EQ(vs_safe_ok[1], 1);
    EXPECT_EQ(std::vector<float>(vs_safe[1], vs_safe[1] + 3), set_to());
    // Somebody else: neither.
    vs_jig_until[0] = vs_jig_until[1] = 0;
    vs_safe_ok[0] = vs_safe_ok[1] = 0;
    // A fighter who is neither player 1 nor player 2 has no entry to write. All four entries are
    // looked at, so a write under a wrong index would show too.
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
    // The switch drops all that hangs on the search: the probes, the jiggle, the kept spot and the
    // log line. The copies in the character are still written, as the last check shows.
    EXPECT_EQ(los_->count(), 0u);
    EXPECT_EQ(vs_jig_until[0], 0u);
    EXPECT_EQ(vs_safe_ok[0], 0);
    EXPECT_FALSE(log.has("[VS] placed at")) << log.text();
    EXPECT_EQ(triple(p1_ + 0x628), (std::vector<float>{3.0f, 4.0f, 9.0f}));
}

// --- vs_place: the set-position call and the copies -------------------------------------

TEST_F(VsRound, PlaceCallsTheSetPositionMethodWithTheRegistersKept) {
    set_switch("MK_VS_NOGROUNDPLACE", "1");
    // Each register gets its own value, so a lost or swapped one can be told. The method call
    // needs ecx for the character and the stack for three arguments, and vs_place must put all of
    // it back for the guest code around it.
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
    // The brain is written only when its pointer lies from 0x80000000 up to but not including
    // 0x88000000. The two bad pointers stand on either side of that range, and the old placement
    // leaves out the four copies as well.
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
        // The block in main memory is filled with -1 first, so that "not written" can be told from
        // memory that merely holds zeros.
        if (brain < 0x80000000u)
            for (uint32_t i = 0; i < 3; i++) wrf(brain + kBrainPos + 4 * i, -1.0f);
        place_at(c, 10.0f, 20.0f, 30.0f);
        const std::vector<float> spot = {10.0f, 20.0f, 30.0f}, untouched = {0.0f, 0.0f, 0.0f};
        for (uint32_t copy : {0x628u, 0x140u, 0x130u, 0x090u})
            EXPECT_EQ(triple(c + copy), k.old_place ? untouched : spot) << std::hex << copy;
        // A pointer at or past 0x88000000 is not followed here either; for that case it is enough
        // that vs_place returns and the character's own copies are right.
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
    // Four cells of 10 from (100, 0) reach to (140, 40), so the spot (115, 15) falls in cell (1,
    // 1). The height 1 lies between the bottom at -10 and the top at 10.
    plan.cell = 10;
    plan.width = plan.height = 4;
    pathmap(plan).all(0);
    wrf(p1_ + 0xF8, 1.0f);  // the method is faked: his height as it stands
    place_at(p1_, 115.0f, 15.0f, 1.0f);
    EXPECT_EQ(rd32(p1_ + kPathmapIndex), 4u);
}

TEST_F(VsRound, PlaceOfNoCharacterDoesNothing) {
    // No character, an address too low and one past the window are all turned away before the
    // probes, so nothing is read through them.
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
    // Level 3 has a shorter spacing in both modes. The last case sets the switches in a team match
    // on that level, where 28 would apply, to show that they win over mode and level.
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

// --- vs_round_start ------------------------------------------------------------------

TEST_F(VsRound, TheFirstRoundResetsPositionsLaterOnesKeepThem) {
    struct Case {
        const char* what;
        int32_t round;  // before the start
        uint32_t level;
        std::vector<const char*> switches;
        bool keeps;
    };
    // Round 1 resets in each case listed. Later rounds keep the places unless a switch, level 13
    // with its wall or a team match asks for a reset; shield mode overrules MK_VS_RESETSPOTS, and
    // MK_VS_TDMKEEP overrules the team match.
    const Case cases[] = {
        {"round 1", 0, 5, {}, false},
        {"round 1 in shield mode", 0, 5, {"MK_VS_MODE"}, false},
        {"round 2", 1, 5, {}, true},
        {"round 2, reset spots", 1, 5, {"MK_VS_RESETSPOTS"}, false},
        {"round 2, reset spots in shield mode", 1, 5, {"MK_VS_RESETSPOTS", "MK_VS_MODE"}, true},
        {"round 2 on level 13", 1, 13, {}, false},
        {"round 2 on level 13 with its wall off", 1, 13, {"MK_VS_OBSINOWALL"}, true},
        {"round 2 of a team match", 1, 5, {"MK_VS_TDM"}, false},
        {"round 2 of a team match, kept", 1, 5, {"MK_VS_TDM", "MK_VS_TDMKEEP"}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        duel();
        for (const char* name : k.switches) set_switch(name, "1");
        // The level is written after duel(), which would put it back to 5.
        wr32(kLevelWord, k.level);
        vs_round = k.round;
        vs_carrier = 0;  // a carrier: no shield laid
        set_position_->calls.clear();
        vs_round_start();
        EXPECT_EQ(vs_round, k.round + 1);
        // When places are kept, no call at all is expected: the players stand 100 apart, more than
        // any spacing, so the step that pulls them apart has nothing to do either.
        const size_t starts = k.keeps ? 0u : 1u;
        ASSERT_EQ(placements_of(p1_).size(), starts);
        ASSERT_EQ(placements_of(p2_).size(), starts);
        if (!k.keeps) {
            EXPECT_EQ(placements_of(p1_)[0], (std::vector<float>{0.5f, 1.5f, 2.5f}));  // no ground: as asked
            EXPECT_EQ(placements_of(p2_)[0], (std::vector<float>{50.5f, 51.5f, 52.5f}));
        }
        // Switches stay set until they are cleared, and those of one case would otherwise act in
        // the next.
        for (const char* name : k.switches) set_switch(name, nullptr);
    }
}

TEST_F(VsRound, RoundStartOpensTheCountdownWithFreshRecords) {
    duel();
    now() = 81234;
    // All four players' records are filled with values that differ from the fresh ones, so a loop
    // that stopped at two players would be caught. The kicker goes back to -1 and not to 0, unlike
    // the counters.
    for (int p = 0; p < 4; p++) {
        vs_fell[p] = vs_stab_n[p] = vs_k2p[p] = 1;
        vs_kicked_t[p] = 99;
        vs_kick_by[p] = 2;
    }
    vs_lost_down = 1;
    mk_vs_st[0].taken = 300;
    mk_vs_st[1].taken = 700;
    vs_state = 1;
    LogLines log;
    vs_round_start();
    for (int p = 0; p < 4; p++) {
        EXPECT_EQ(vs_fell[p] + vs_stab_n[p] + vs_k2p[p], 0);
        EXPECT_EQ(vs_kicked_t[p], 0u);
        EXPECT_EQ(vs_kick_by[p], -1);
    }
    EXPECT_EQ(vs_lost_down, 0);
    // The damage totals are not reset; their values at the start are noted, so what a round added
    // can be had by subtraction.
    EXPECT_EQ(vs_taken0[0], 300);
    EXPECT_EQ(vs_taken0[1], 700);
    EXPECT_EQ(vs_state, 3);
    EXPECT_EQ(vs_t, 81234u);
    EXPECT_EQ(vs_round, 1);
    EXPECT_STREQ(vs_text, "ROUND 1   P1 0 - 0 P2");
    // The banner stands for 1000 ms from the same clock reading that opens the countdown.
    EXPECT_EQ(vs_banner_until, 81234u + 1000u);
    EXPECT_EQ(vs_rs_ok, 1);
    // Where the players began: the method is faked, so where they stood.
    EXPECT_EQ(std::vector<float>(vs_rs_pos[0], vs_rs_pos[0] + 3), (std::vector<float>{0.0f, 0.0f, 2.0f}));
    EXPECT_EQ(std::vector<float>(vs_rs_pos[1], vs_rs_pos[1] + 3), (std::vector<float>{100.0f, 0.0f, 2.0f}));
    EXPECT_TRUE(log.has("[VS] ROUND 1   P1 0 - 0 P2\n")) << log.text();
    EXPECT_EQ(cues_asked(), std::vector<std::string>{"round_start.wav"});
}

TEST_F(VsRound, TheBannerByMode) {
    struct Case {
        const char* what;
        const char* tdm;
        const char* ffa;
        const char* mode;
        int32_t carrier;
        const char* banner;
    };
    // The round is 2 before the start and 3 in the text, as it is counted up first. Free-for-all
    // shows the four single scores in place of the pair, and shield mode leaves the round number
    // out, with the call to find the shield only while nobody carries it.
    const Case cases[] = {
        {"a duel", nullptr, nullptr, nullptr, -1, "ROUND 3   P1 2 - 1 P2"},
        {"a team match", "1", nullptr, nullptr, -1, "ROUND 3   TEAM 1 2 - 1 TEAM 2"},
        {"free-for-all", nullptr, "1", nullptr, -1, "ROUND 3   P1 4  P2 5  P3 6  P4 7"},
        {"shield mode, nobody carries", nullptr, nullptr, "1", -1, "FIND THE SHIELD   P1 2 - 1 P2"},
        {"shield mode, carried", nullptr, nullptr, "1", 1, "P1 2 - 1 P2"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        duel();
        set_switch("MK_VS_TDM", k.tdm);
        set_switch("MK_VS_FFA", k.ffa);
        set_switch("MK_VS_MODE", k.mode);
        vs_round = 2;
        vs_score[0] = 2, vs_score[1] = 1;
        for (int p = 0; p < 4; p++) mk_vs_ffa_score[p] = 4 + p;
        vs_carrier = k.carrier;
        vs_round_start();
        EXPECT_STREQ(vs_text, k.banner);
    }
}

TEST_F(VsRound, RoundHealthAndAmmunition) {
    struct Case {
        const char* what;
        const char* hp;
        const char* troll_hp;
        bool troll;
        uint32_t level;
        const char* ammo;
        int32_t health;
        uint32_t ammo_word;  // from 0xABCD0005
    };
    // MK_VS_HP comes first, then MK_VS_TROLLHP in the troll battle, then 4000 there and 2000
    // elsewhere. Ammunition takes only the low 16 bits: 70000 - 65536 = 4464, which is 0x1170,
    // below an unchanged 0xABCD. Levels 0 and 1 give none, even with the switch.
    const Case cases[] = {
        {"defaults", nullptr, nullptr, false, 5, nullptr, 2000, 0xABCD000Au},
        {"the troll battle", nullptr, nullptr, true, 5, nullptr, 4000, 0xABCD000Au},
        {"the troll battle's own", nullptr, "3000", true, 5, nullptr, 3000, 0xABCD000Au},
        {"MK_VS_HP wins in the troll battle", "500", "3000", true, 5, nullptr, 500, 0xABCD000Au},
        {"MK_VS_HP", "777", nullptr, false, 5, nullptr, 777, 0xABCD000Au},
        {"ammunition in the low half", nullptr, nullptr, false, 5, "70000", 2000, 0xABCD1170u},
        {"level 0: none", nullptr, nullptr, false, 0, "70", 2000, 0xABCD0000u},
        {"level 1: none", nullptr, nullptr, false, 1, "70", 2000, 0xABCD0000u},
        {"level 2", nullptr, nullptr, false, 2, "70", 2000, 0xABCD0046u},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        duel();
        set_switch("MK_VS_HP", k.hp);
        set_switch("MK_VS_TROLLHP", k.troll_hp);
        set_switch("MK_VS_TROLL", k.troll ? "1" : nullptr);
        set_switch("MK_VS_AMMO", k.ammo);
        wr32(kLevelWord, k.level);
        for (uint32_t c : {p1_, p2_}) {
            wr32(c + kAmmo, 0xABCD0005u);
            wr32(c + 0x308, 8);
            wr32(c + 0x30C, 12);
        }
        LogLines log;
        vs_round_start();
        for (uint32_t c : {p1_, p2_}) {
            EXPECT_EQ(static_cast<int32_t>(rd32(c + kHealth)), k.health);
            EXPECT_EQ(static_cast<int32_t>(rd32(c + kMaxHealth)), k.health);
            EXPECT_EQ(rd32(c + kAmmo), k.ammo_word);
        }
        // The log shows the low half alone, so the 0xABCD above it must not turn up in the printed
        // number.
        const std::string tail = " at the start: ammo +304 " + std::to_string(k.ammo_word & 0xFFFFu) + " +308 8 +30C 12\n";
        EXPECT_TRUE(log.has("[VS] P1" + tail)) << log.text();
        EXPECT_TRUE(log.has("[VS] P2" + tail)) << log.text();
    }
}

TEST_F(VsRound, MissingCharactersAreSkippedAndTheRoundStillOpens) {
    duel();
    // With player 2 missing, every step that needs a pair is left out, but the round is still
    // counted and opened and player 1 still gets his health.
    coop_p2 = 0;
    vs_round = 1;
    vs_round_start();
    EXPECT_EQ(vs_round, 2);
    EXPECT_EQ(vs_state, 3);
    EXPECT_EQ(set_position_->count(), 0u);
    EXPECT_EQ(rd32(p1_ + kHealth), 2000u);
}

TEST_F(VsRound, DownedPlayersAreRevived) {
    duel();
    coop_down[0] = coop_down[1] = 1;
    // Health is set to 0 along with the flags, so a revival that cleared the flags and left the
    // players at 0 would fail.
    wr32(p1_ + kHealth, 0);
    wr32(p2_ + kHealth, 0);
    vs_round_start();
    EXPECT_EQ(coop_down[0], 0);
    EXPECT_EQ(coop_down[1], 0);
    EXPECT_EQ(rd32(p2_ + kHealth), 2000u);
}

// --- kept positions pulled apart --------------------------------------------------------

TEST_F(VsRound, KeptPositionsTooCloseAreSpreadFromTheWinner) {
    struct Case {
        const char* what;
        int32_t last_win;
        bool on_pathmap;
        uint32_t loser;  // 1 player 1, 2 player 2
        float reach;
    };
    // The players start 10 apart and 42 are wanted. The winner stays and the loser moves along the
    // line between them: to x 42 when player 1 won, to 10 - 42 = -32 when player 2 did. A draw
    // counts as a win for player 1.
    const Case cases[] = {
        {"player 1 won, on the pathmap", 0, true, 2, 42.0f},
        {"a draw: player 1 counts as the winner", -1, true, 2, 42.0f},
        {"player 2 won", 1, true, 1, 42.0f},
        {"no usable pathmap under the winner", 0, false, 2, 18.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        duel();
        vs_round = 1;
        vs_last_win = k.last_win;
        place(p1_, 0.0f, 0.0f, 2.0f);
        place(p2_, 10.0f, 0.0f, 3.0f);
        const uint32_t w = k.loser == 2 ? p1_ : p2_, l = k.loser == 2 ? p2_ : p1_;
        // This index names no pathmap, so no walkable way can be followed from the winner; the
        // loser then ends 18 units away, though the log line still names the 42 that were wanted.
        if (!k.on_pathmap) wr32(w + kPathmapIndex, 0xFFFFFFFFu);
        set_position_->calls.clear();
        LogLines log;
        vs_round_start();
        EXPECT_TRUE(placements_of(w).empty());
        ASSERT_EQ(placements_of(l).size(), 1u);
        const std::vector<float> to = placements_of(l)[0];
        const float from_x = rdf(w + kPos), dir = k.loser == 2 ? 1.0f : -1.0f;
        EXPECT_NEAR(to[0], from_x + dir * k.reach, 1e-3f);
        EXPECT_NEAR(to[1], 0.0f, 1e-3f);
        EXPECT_EQ(to[2], 3.0f + 8.0f);  // the higher of the two, lifted; no ground below
        char line[96];
        std::snprintf(line, sizeof line, "[VS] P%u set 42 units from P%u to go on\n", k.loser, 3 - k.loser);
        EXPECT_TRUE(log.has(line)) << log.text();
    }
}

TEST_F(VsRound, KeptPositionsFarEnoughStay) {
    duel();
    vs_round = 1;
    // Exactly 42 apart is enough: only a smaller distance makes the start move somebody.
    place(p2_, 42.0f, 0.0f, 2.0f);
    vs_round_start();
    EXPECT_EQ(set_position_->count(), 0u);
}

TEST_F(VsRound, ARevivedLoserIsSetBackAtALevelPointExceptOnLevelsSixAndTwelve) {
    struct Case {
        const char* what;
        uint32_t level;
        bool old_respawn;
        bool set_back;
    };
    const Case cases[] = {
        {"level 5", 5, false, true},
        {"level 6", 6, false, false},
        {"level 12", 12, false, false},
        {"the old respawn", 5, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        duel();
        // The point at height 4 is used at 8, so 4 units are added here and not the 8 of vs_lift.
        // Its 30 units from player 1 are less than the spacing of 42, yet a loser set back there
        // is not moved again.
        level_record("WaypointObj", 0.0f, 30.0f, 4.0f);
        set_switch("MK_VS_OLDRESPAWN", k.old_respawn ? "1" : nullptr);
        set_switch("MK_VS_OBSINOWALL", "1");
        wr32(kLevelWord, k.level);
        vs_round = 1;
        vs_last_win = 0;
        coop_down[1] = 1;
        LogLines log;
        vs_round_start();
        EXPECT_EQ(vs_lost_down, 1);
        EXPECT_EQ(log.has("[VS] P2 back at the level's point 0.0 30.0 8.0, 30 units from P1\n"), k.set_back)
            << log.text();
        const std::vector<std::vector<float>> seen = placements_of(p2_);
        // Only the last placement counts, since the revival and the spacing may have placed him
        // before.
        const bool placed_at_point =
            !seen.empty() && seen.back() == std::vector<float>{0.0f, 30.0f, 8.0f};
        EXPECT_EQ(placed_at_point, k.set_back);
        // Revived beside the winner, too close unless set back.
        EXPECT_EQ(log.has("[VS] P2 set "), !k.set_back) << log.text();
        // The level records are counted in a global; without this the next case would add a second
        // point to the first.
        coop_nreckey = 0;
    }
}

TEST_F(VsRound, AStrandedWinnerOfTheTrollBattleIsMovedNearTheLoser) {
    struct Case {
        const char* what;
        bool troll, stuck_fix, blocked;
        bool moved;
    };
    // All three conditions are needed, and each of the other cases takes away just one of them.
    const Case cases[] = {
        {"off walkable ground", true, true, true, true},
        {"on walkable ground", true, true, false, false},
        {"without the switch", true, false, true, false},
        {"not the troll battle", false, true, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        duel();
        set_switch("MK_VS_TROLL", k.troll ? "1" : nullptr);
        set_switch("MK_VS_STUCKFIX", k.stuck_fix ? "1" : nullptr);
        // The cell from (0, 0) to (4, 4) gets class 1, which is not walkable, so player 1 is
        // stranded while the ground around him stays open.
        if (k.blocked) pm_->cell(50, 50, 1);  // under player 1 at the origin
        level_record("WaypointObj", 100.0f, 30.0f, 4.0f);  // 30 from player 2
        vs_round = 1;
        vs_last_win = 0;
        set_position_->calls.clear();
        LogLines log;
        vs_round_start();
        const bool moved = placements_of(p1_).size() == 1 &&
                           placements_of(p1_)[0] == std::vector<float>{100.0f, 30.0f, 8.0f};
        EXPECT_EQ(moved, k.moved);
        EXPECT_EQ(log.has("[VS] P1 (the winner) stood off walkable ground: to the level's point 100.0 30.0 8.0\n"),
                  k.moved)
            << log.text();
        // The winner now stands only 30 units from player 2, and still the loser is left where he
        // is.
        EXPECT_TRUE(placements_of(p2_).empty()) << "far enough apart";
        coop_nreckey = 0;
    }
}

// --- laying the shield ---------------------------------------------------------------------

TEST_F(VsRound, TheShieldIsLaidInRoundOneAndWhileNobodyCarriesIt) {
    struct Case {
        const char* what;
        int32_t round, carrier;
        bool laid;
    };
    // Round 1 lays the shield even though a carrier is still noted from before; in later rounds a
    // carrier keeps it.
    const Case cases[] = {
        {"round 1", 0, 1, true},
        {"round 2, nobody carries it", 1, -1, true},
        {"round 2, carried", 1, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        duel();
        set_switch("MK_VS_MODE", "1");
        vs_round = k.round;
        vs_carrier = k.carrier;
        vs_npk_out = 5;
        // Notes of another level instance: laying the shield empties them.
        vs_pk_mem = guest_ram(64);
        vs_npk = 3;
        vs_pk_level = coop_level_n + 1;
        LogLines log;
        vs_round_start();
        EXPECT_EQ(vs_npk, k.laid ? 0 : 3);
        EXPECT_EQ(log.has("[VS] the shield is at "), k.laid) << log.text();
        if (!k.laid) continue;
        EXPECT_EQ(vs_npk_out, 0);
        EXPECT_EQ(vs_carrier, -1);
        EXPECT_EQ(vs_shield, 0u);  // no pickup can be had yet
        // The players stand at x 0 and 100, so distances are taken from the midpoint (50, 0). The
        // generator gives 14 plus at most 15.99, hence the upper bound of 30.
        const float dx = vs_sh_x - 50.0f, dy = vs_sh_y;
        const float r = std::sqrt(dx * dx + dy * dy);
        EXPECT_GE(r, 14.0f - 1e-3f);
        EXPECT_LT(r, 30.0f);
        if (k.round == 0) {
            EXPECT_STREQ(vs_text, "FIND THE SHIELD   P1 0 - 0 P2");
        }
    }
}

TEST_F(VsRound, TheShieldsSpotOfTheGenerator) {
    duel();
    set_switch("MK_VS_MODE", "1");
    now() = 60001;
    // The first try: two steps of the generator from now x 0x85EBCA77 + 7.
    uint32_t s = 60001u * 0x85EBCA77u + 7u;
    s = s * 1103515245u + 12345u;
    // Ten bits give 0 to 1023, and 1023 times the factor is about 6.277, just short of a full
    // turn, so every direction can come up. The sums before it wrap at 32 bits, which the unsigned
    // type makes well defined.
    const float a = float((s >> 8) & 0x3FFu) * 0.0061359233f;
    s = s * 1103515245u + 12345u;
    // The remainder of 1600 in hundredths gives 0 to 15.99, so the distance runs from 14 to 29.99.
    // The whole arena is walkable, so this first try is accepted and no further step of the
    // generator is needed.
    const float r = float((s >> 8) % 1600u) / 100.0f + 14.0f;
    LogLines log;
    vs_round_start();
    EXPECT_NEAR(vs_sh_x, 50.0f + r * std::cos(a), 1e-3f);
    EXPECT_NEAR(vs_sh_y, r * std::sin(a), 1e-3f);
    char line[96];
    std::snprintf(line, sizeof line, "(%.1f from the heroes)\n", double(r));
    EXPECT_TRUE(log.has(line)) << log.text();
}

TEST_F(VsRound, TheShieldFallsBackBesideTheMidpoint) {
    struct Case {
        const char* what;
        bool blocked;      // every cell of class 1 (its bit 0 set)
        bool override_ok;  // the override plane says class 2 over them
        bool no_pathmap;
        const char* arena;
        bool default_spot;
    };
    // The fallback is the midpoint moved 10 along x, (60, 0). The arena's radius counts less 6:
    // 19.99 leaves 13.99, under the least distance of 14, so no try can pass, while 40 leaves 34
    // and any try fits.
    const Case cases[] = {
        {"every cell blocked", true, false, false, nullptr, true},
        {"blocked cells, the override plane walkable", true, true, false, nullptr, false},
        {"no pathmap of player 1", false, false, true, nullptr, true},
        {"an arena of 20: no point within 14 of the middle beyond 14", false, false, false, "19.99", true},
        {"an arena of 40", false, false, false, "40", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        duel();
        set_switch("MK_VS_MODE", "1");
        set_switch("MK_VS_ARENAR", k.arena);
        // The arena's middle comes from the two start spots, so both are put on the midpoint;
        // distances from the middle and from the heroes are then the same.
        for (int p = 0; p < 2; p++) vs_spot[p][0] = 50.0f, vs_spot[p][1] = 0.0f;  // the middle at the midpoint
        if (k.blocked) pm_->all(1);
        if (k.override_ok)
            for (uint32_t i = 0; i < 100 * 100; i++) wr8(PathmapPlanter::kOverride + i, 2 << 2);
        // An index that no pathmap has leaves the tries without ground to test, and the fallback
        // is taken.
        if (k.no_pathmap) wr32(p1_ + kPathmapIndex, 300);
        vs_round_start();
        if (k.default_spot) {
            EXPECT_EQ(vs_sh_x, 60.0f);
            EXPECT_EQ(vs_sh_y, 0.0f);
        } else {
            const float dx = vs_sh_x - 50.0f, dy = vs_sh_y;
            EXPECT_GE(std::sqrt(dx * dx + dy * dy), 14.0f - 1e-3f);
            if (k.arena) {
                EXPECT_LE(dx * dx + dy * dy, 34.0f * 34.0f);
            }
        }
        // The override plane lies at a fixed address outside the planter's cells, so duel() would
        // not bring it back for the next case.
        if (k.override_ok)
            for (uint32_t i = 0; i < 100 * 100; i++) wr8(PathmapPlanter::kOverride + i, 0);
    }
}

TEST_F(VsRound, PickupsAtTheStartOutsideShieldMode) {
    duel();
    // No pickups are planted, so the count is 0; the line itself proves that the step ran. Outside
    // shield mode it must not lay the shield or ask for a second cue.
    set_switch("MK_VS_PKATSTART", "1");
    LogLines log;
    vs_round_start();
    EXPECT_TRUE(log.has("[VS] round pickups: 0 out")) << log.text();
    EXPECT_FALSE(log.has("the shield is at")) << log.text();
    EXPECT_EQ(cues_asked(), std::vector<std::string>{"round_start.wav"});
}

// --- the shield orc -----------------------------------------------------------------------

TEST_F(VsRound, TheShieldOrcsShield) {
    struct Case {
        const char* what;
        const char* p2_pick;
        const char* hits;
        int32_t p2_hits;
        int shows;
    };
    // The orc gets six hits unless the switch gives another number, and 0 means no shield at all.
    // Other heroes and an empty pick get none.
    const Case cases[] = {
        {"player 2 the orc", "orc", nullptr, 6, 1},
        {"six by switch, 3", "orc", "3", 3, 1},
        {"no shield by switch", "orc", "0", 0, 0},
        {"another hero", "ithvane", nullptr, 0, 0},
        {"no pick", nullptr, nullptr, 0, 0},
    };
    // The shield in memory, hidden when the last round's shield broke.
    const ShieldCopy shield(guest_ram(0x1000) + 0x40);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        duel();
        set_switch("MK_VS_SHIELDHITS", k.hits);
        mk_coop_p2_char_now = k.p2_pick;
        // A count left from an earlier round must be replaced, also by 0 when the player is not
        // the orc.
        vs_shp[1] = 99;
        coop_level_n = 17;
        // The shield is hidden first and the hiding checked, so that a visible shield afterwards
        // can only be the work of the round start.
        ASSERT_EQ(mk_heroes_shield_show(0, 17), 1);
        ASSERT_TRUE(shield.hidden());
        vs_round_start();
        EXPECT_EQ(vs_shp[0], 0);
        EXPECT_EQ(vs_shp[1], k.p2_hits);
        EXPECT_EQ(vs_shp[2] + vs_shp[3], 0);
        EXPECT_EQ(shield.shown(), k.shows != 0) << "shown again at the round's start with a shield";
        EXPECT_EQ(shield.hidden(), k.shows == 0);
    }
    // The pick is a global pointer and would otherwise be carried into the next test.
    mk_coop_p2_char_now = nullptr;
}

// --- enemies noted for restarts ---------------------------------------------------------------

TEST_F(VsRound, EnemiesAreNotedOncePerLevelInstance) {
    duel();
    set_switch("MK_VS_FOERESET", "1");
    coop_level_n = 3;
    coop_nchars = 0;
    coop_chars[coop_nchars++] = p1_;
    coop_chars[coop_nchars++] = p2_;
    // Fifty enemies are listed after the two players, with maximum healths from 300 to 349, so
    // each note can be traced to its fighter.
    for (int i = 0; i < 50; i++) {
        const uint32_t foe = fighter(float(i), 1.0f, 2.0f);
        wr32(foe + 0x114, 3);
        wr32(foe + kMaxHealth, 300 + i);
        coop_chars[coop_nchars++] = foe;
    }
    const uint32_t dead = fighter(0, 0, 0), friendly = fighter(0, 0, 0);
    wr32(dead + 0x114, 3);
    wr32(dead + kHealth, 0);
    // The first two enemies are written over by the dead one and the friendly one. That leaves 50
    // - 2 = 48, and the first noted is the one made with i = 2: x 2.0 and maximum health 302.
    coop_chars[2] = dead;
    coop_chars[3] = friendly;
    coop_chars[coop_nchars++] = 0x5000;  // no character
    LogLines log;
    vs_round_start();
    EXPECT_EQ(vs_nfoe0, 48);
    EXPECT_EQ(vs_foe0_level, 3);
    EXPECT_EQ(vs_foe0[0].character, coop_chars[4]);
    EXPECT_EQ(vs_foe0[0].class_word, rd32(coop_chars[4]));
    EXPECT_EQ(vs_foe0[0].x, 2.0f);
    EXPECT_EQ(vs_foe0[0].max_health, 302);
    EXPECT_TRUE(log.has("[VS] 48 enemies noted for restarts\n")) << log.text();
    // The same level instance: kept; a new one: noted again.
    vs_foe0[0].character = 1;
    vs_round_start();
    EXPECT_EQ(vs_foe0[0].character, 1u);
    // A new level number is what makes the notes stale; the false character 1 planted above
    // survived the restart on the same level and is replaced only now.
    coop_level_n = 4;
    vs_round_start();
    EXPECT_EQ(vs_foe0[0].character, coop_chars[4]);
    coop_nchars = 0;
}

// --- players 3 and 4 ---------------------------------------------------------------------------

TEST_F(VsRound, Player4BesidePlayer2WithoutFacing) {
    struct Case {
        const char* what;
        int passing;  // the first candidate over open ground, -1 none
        bool old_side;
        std::vector<float> spot;
    };
    // Player 2 at (100, 0, 2); the candidates (0, 3), (0, -3), (-3, 0), (3, 0) from him.
    const Case cases[] = {
        {"his left", 0, false, {100.0f, 3.0f, 10.0f}},
        {"his right", 1, false, {100.0f, -3.0f, 10.0f}},
        {"behind", 2, false, {97.0f, 0.0f, 10.0f}},
        {"before", 3, false, {103.0f, 0.0f, 10.0f}},
        {"none: half a unit higher", -1, false, {100.8f, 0.0f, 10.5f}},
        {"the old side rule", 0, true, {100.8f, 0.0f, 10.5f}},
    };
    const float cands[4][2] = {{100.0f, 3.0f}, {100.0f, -3.0f}, {97.0f, 0.0f}, {103.0f, 0.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The arena of duel() is not used here: its wide pathmap would lie within reach of every
        // candidate and decide them all alike.
        set_versus();
        set_switch("MK_VS_TDM", "1");
        set_switch("MK_VS_OLDSIDE", k.old_side ? "1" : nullptr);
        wr32(kLevelWord, 5);
        // The floor test reads the lowest pathmap within 4 units: one under
        // player 2 whose floor (bottom - 12) lies just below him, and one
        // 3.5 beyond the passing candidate, out of reach of the others,
        // whose floor lies far below.
        std::vector<std::unique_ptr<PathmapPlanter>> held;
        auto one_cell = [&held](uint32_t index, float x, float y, float bottom) {
            PathmapPlan plan;
            plan.index = index;
            plan.minx = x - 0.25f, plan.miny = y - 0.25f, plan.minz = bottom;
            plan.cell = 1, plan.width = plan.height = 1;
            held.push_back(std::make_unique<PathmapPlanter>(plan));
        };
        // This cell is 3 units from each candidate and so in reach of all four. Its floor at 13.5
        // - 12 = 1.5 is only half a unit below player 2, which fails each of them unless a lower
        // pathmap is found.
        one_cell(20, 100.0f, 0.0f, 13.5f);  // floor 1.5: 2 is not more than 1 above it
        if (k.passing >= 0) {
            // (ox, oy) is the unit step from player 2 to the candidate. For his left the second
            // cell lies at (100, 6.5), 3.5 from that candidate but over 7 from the one behind, and
            // its floor is -12, far below.
            const float ox = (cands[k.passing][0] - 100.0f) / 3.0f, oy = cands[k.passing][1] / 3.0f;
            one_cell(21, cands[k.passing][0] + 3.5f * ox, cands[k.passing][1] + 3.5f * oy, 0.0f);
        }
        place(p2_, 100.0f, 0.0f, 2.0f);
        wrf(p2_ + 0x70, 0.0f);
        wrf(p2_ + 0x74, 0.0f);
        const uint32_t p4 = fighter(0, 0, 0);
        in_slot(2, p4);
        set_position_->calls.clear();
        LogLines log;
        EXPECT_EQ(vs_px_start(2), 1);
        ASSERT_EQ(placements_of(p4).size(), 1u);
        const std::vector<float> to = placements_of(p4)[0];
        for (int i = 0; i < 3; i++) EXPECT_NEAR(to[i], k.spot[i], 1e-4f) << i;
        // The noted start is the height without the lift of 8: 2.0 beside him, 2.5 for the
        // fallback. Slot 2 belongs to player 4, whose index in these arrays is 3, one more than
        // the slot.
        EXPECT_NEAR(vs_rs_pos[3][2], k.spot[2] - 8.0f, 1e-4f);
        EXPECT_TRUE(log.has("[VS] P4 (team 2) at the start beside P2\n")) << log.text();
        in_slot(2, 0);
    }
}

TEST_F(VsRound, PlayerStartsInHisSlotAndBack) {
    duel();
    set_switch("MK_VS_TDM", "1");
    set_switch("MK_VS_AMMO", "70000");
    const uint32_t p3 = fighter(0, 0, 0);
    in_slot(1, p3);
    wr32(p3 + kAmmo, 0x00120000u);
    vs_safe_ok[2] = 1;
    vs_wt[2][3] = 77;
    vs_back_t[2] = 5;
    {
        const int live = coop_slot_cur;
        // The down flag is kept per slot, so it has to be set while slot 1 is live; set in the
        // present slot it would mark player 2.
        coop_slot_set(1);
        coop_down[1] = 1;
        coop_slot_set(live);
    }
    const int live = coop_slot_cur;
    EXPECT_EQ(vs_px_start(1), 1);
    EXPECT_EQ(coop_slot_cur, live);
    int down = 1;
    // The slot's own copy is read without making it live. The live coop_down[1] belongs to another
    // player and would prove nothing.
    coop_slot_peek(1, &coop_down[1], &down, sizeof down);
    EXPECT_EQ(down, 0) << "revived in his slot";
    EXPECT_EQ(rd32(p3 + kHealth), 2000u);
    EXPECT_EQ(rd32(p3 + kMaxHealth), 2000u);
    EXPECT_EQ(rd32(p3 + kAmmo), 0x00121170u);
    // Slot 1 is player 3, so his entries are those of index 2. What is left of the last round, the
    // kept spot, the times and the return, must not act in the new one.
    EXPECT_EQ(vs_safe_ok[2], 0);
    EXPECT_EQ(vs_wt[2][3], 0u);
    EXPECT_EQ(vs_back_t[2], 0u);
    in_slot(1, 0);
}

TEST_F(VsRound, Player4StartsBesidePlayer2WhileHisOwnSlotIsLive) {
    duel();
    set_switch("MK_VS_TDM", "1");
    const uint32_t p4 = fighter(0, 0, 0);
    in_slot(2, p4);
    // While slot 2 is live, coop_p2 names player 4 himself. His partner must be looked up in slot
    // 0, or he would be placed beside himself; afterwards slot 2 must be live again.
    coop_slot_set(2);
    EXPECT_EQ(vs_px_start(2), 1);
    EXPECT_EQ(coop_slot_cur, 2);
    coop_slot_set(0);
    ASSERT_EQ(placements_of(p4).size(), 1u);
    // Player 2 faces (1, 0): his left (0, 3) is over the arena's floor.
    EXPECT_EQ(placements_of(p4)[0], (std::vector<float>{100.0f, 3.0f, 10.0f}));
    in_slot(2, 0);
}

TEST_F(VsRound, PlayerStartsNeedHimAndHisPartner) {
    duel();
    set_switch("MK_VS_TDM", "1");
    EXPECT_EQ(vs_px_start(1), 0) << "no character in slot 1";
    // Only slots 1 and 2 hold players who start this way. Slot 0 belongs to player 2, whom the
    // round start handles itself, and 3 is past the end.
    EXPECT_EQ(vs_px_start(0), 0);
    EXPECT_EQ(vs_px_start(3), 0);
    const uint32_t p4 = fighter(0, 0, 0);
    in_slot(2, p4);
    coop_p2 = 0;
    EXPECT_EQ(vs_px_start(2), 0) << "no partner";
    EXPECT_EQ(set_position_->count(), 0u);
    // The partner is looked for before anything is changed, so a refused start leaves even the
    // health at its 100.
    EXPECT_EQ(rd32(p4 + kHealth), 100u);
    in_slot(2, 0);
}

TEST_F(VsRound, FreeForAllStartsOffTheLineBetweenPlayersOneAndTwo) {
    struct Case {
        const char* what;
        int slot;
        float p2x;
        std::vector<float> spot;
    };
    const Case cases[] = {
        // 100 apart: 60 to the left of the line from the midpoint for player 3, right for 4.
        {"player 3", 1, 100.0f, {50.0f, 60.0f, 10.0f}},
        {"player 4", 2, 100.0f, {50.0f, -60.0f, 10.0f}},
        // On one another: the normal (-0, 1) and at least 10 away.
        {"on one another", 1, 0.0f, {0.0f, 10.0f, 10.0f}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        duel();
        set_switch("MK_VS_FFA", "1");
        // This switch picks the spot beside the line between the first two players, which is the
        // rule tested here.
        set_switch("MK_VS_OLDFFASPOT", "1");
        place(p2_, k.p2x, 0.0f, 2.0f);
        const uint32_t c = fighter(0, 0, 0);
        in_slot(k.slot, c);
        set_position_->calls.clear();
        LogLines log;
        EXPECT_EQ(vs_px_start(k.slot), 1);
        ASSERT_EQ(placements_of(c).size(), 1u);
        const std::vector<float> to = placements_of(c)[0];
        for (int i = 0; i < 3; i++) EXPECT_NEAR(to[i], k.spot[i], 1e-3f) << i;
        char line[96];
        // Slot 1 prints "P3 (free-for-all, 1)" and "off P1", slot 2 prints "P4 (free-for-all, 2)"
        // and "off P2": the reference player has the slot's number, the player himself the slot's
        // plus 2.
        std::snprintf(line, sizeof line, "[VS] P%d (free-for-all, %d) at the start off P%d\n", k.slot + 2,
                      (k.slot + 1) % 2 + 1, k.slot);
        EXPECT_TRUE(log.has(line)) << log.text();
        in_slot(k.slot, 0);
    }
}

TEST_F(VsRound, RoundStartStartsPlayersThreeAndFour) {
    duel();
    set_switch("MK_VS_TDM", "1");
    set_players(4);
    const uint32_t p3 = fighter(0, 0, 0), p4 = fighter(0, 0, 0);
    in_slot(1, p3);
    in_slot(2, p4);
    // The marks are per slot. Entry 0 is set beforehand to show that the round start clears old
    // marks before it sets those of the slots it has placed.
    vs_px_placed[0] = 1;
    vs_round_start();
    EXPECT_EQ(vs_px_placed[0], 0);
    EXPECT_EQ(vs_px_placed[1], 1);
    EXPECT_EQ(vs_px_placed[2], 1);
    EXPECT_EQ(placements_of(p3).size(), 1u);
    EXPECT_EQ(placements_of(p4).size(), 1u);
    // The slots are emptied again, so that no later test finds a player in them whose memory is
    // gone.
    in_slot(1, 0);
    in_slot(2, 0);
}

}  // namespace VAVODO_TEST_FILE
