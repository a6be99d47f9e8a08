// Versus pickups over the duel bench with the level's dynamic pickups
// planted and noted, and the game's pickup routines real (their callees
// faked): laying a pickup and its glow copies, the round's pickups at
// "FIGHT!" and about the map, and the fighters taking them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "duel_bench.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/pathmap_planter.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_pickups.h"
#include "mods/versus/vs_state.h"
#include "runtime/contiguous_memory.h"
#include "runtime/x87.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Lays, lists and takes versus pickups on the duel bench and checks the objects' words in guest
// memory. level_pickup() plants an object and hands it to mk_vs_note_pickup(), as the game's
// record loader would; vs_pk_spawn() later picks a free one from those notes and enters it in the
// vs_pk_out list. vs_pk_spawn_bright() adds the glow copies, vs_round_pickups() lays a whole
// round's set, and vs_pickups_frame() lets fighters take them. Notes belong to one level instance,
// so cases raise coop_level_n and empty the list before planting, in that order.
constexpr uint32_t kPickupClass = 0x001748B0, kPickupBytes = 0x440;
constexpr uint32_t kPos = 0xF0, kKind = 0x3D0, kFlags = 0x3F8, kAge = 0x400, kReach = 0x430;
constexpr uint32_t kShown = 2, kFinished = 4;
// The arrows are the low 16 bits of the ammunition word. The high half holds something else, and
// the tests check that taking or setting arrows leaves it as it was.
constexpr uint32_t kHealth = 0x2FC, kMaxHealth = 0x300, kAmmo = 0x304;

std::string hex_word(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// The duel bench with the level's dynamic pickups: the pickup set-up's
// callees (the class's set-position and placed methods, the kind tables'
// getters, the gain record, the lifetime) faked, no glow for any kind, and
// the sound engine's one-shot play recording the ids the sound-by-id
// override hands it.
class PickupBench : public DuelBench {
protected:
    void SetUp() override {
        DuelBench::SetUp();
        place_ = std::make_unique<FakeFn>(0, 12);
        placed_ = std::make_unique<FakeFn>(0, 0);
        // The set-up reaches these two methods through the class's table, so the fakes are put
        // into its slots and not at fixed addresses.
        FakeVtable(kPickupClass).slot(0x28, *place_).slot(0x6C, *placed_);
        // The five getters lie 0x20 bytes apart. The last one answers 0xFFFFFFFF and the others 0.
        for (uint32_t i = 0; i < 5; i++) {
            getters_[i] = std::make_unique<FakeFn>(0x0008EFB0 + 0x20 * i, 0);
            getters_[i]->args(1).returns_eax(i == 4 ? 0xFFFFFFFFu : 0u);
        }
        gains_ = std::make_unique<FakeFn>(0x0006D420, 0);
        gains_->returns_eax(0);
        lifetime_ = std::make_unique<FakeFn>(0x0008EE60, 0);
        // The lifetime comes back as a float on the x87 stack, so the fake has to push a value; an
        // answer in eax would leave the caller popping an empty stack.
        lifetime_->body([](const FakeCall&) { vavodo_fpush(5.0); });
        play_ = std::make_unique<FakeFn>(0x000ED0E0, 0);
        play_->args(8);
        for (uint32_t c : {p1_, p2_}) set_health(c, 2000), wr32(c + kMaxHealth, 2000);
        // The spots lie at x -5 and 5, which puts the middle of the arena at 0.
        vs_spot[0][0] = -5.0f, vs_spot[1][0] = 5.0f;
    }
    void TearDown() override {
        // The class's slots are emptied before the fakes are released, so the table never points
        // at a fake that is gone. The rest goes in the reverse order of the set-up.
        wr32(kPickupClass + 0x28, 0);
        wr32(kPickupClass + 0x6C, 0);
        play_.reset();
        lifetime_.reset();
        gains_.reset();
        for (auto& g : getters_) g.reset();
        placed_.reset();
        place_.reset();
        DuelBench::TearDown();
    }
    // A level pickup noted as the record loader notes it, its record named `name`.
    uint32_t level_pickup(const char* name = "dynamicPickupObj01", uint32_t flags = 0,
                          uint32_t cls = kPickupClass) {
        const uint32_t p = guest_ram(kPickupBytes);
        wr32(p, cls);
        wr32(p + kFlags, flags);
        const uint32_t r = guest_ram(0x40);
        // The record's name starts at +8 and is copied with its closing zero. Pickups are chosen
        // by this name as well as by their class.
        vavodo_copy_in(r + 8, name, static_cast<uint32_t>(std::strlen(name) + 1));
        mk_vs_note_pickup(p, r);
        return p;
    }
    void level_pickups(int n) {
        for (int i = 0; i < n; i++) level_pickup();
    }
    // A match set up on this level instance, round 1, `state` begun `ago` ms before.
    void running(int state, uint32_t ago = 0) {
        vs_level_n = static_cast<int32_t>(coop_level_n);
        vs_have = 1;
        vs_state = state;
        vs_round = 1;
        // Both clocks are set back by `ago`, so a test can begin close to the end of a countdown
        // without running all of it.
        vs_t = vs_round_t0 = static_cast<uint32_t>(now()) - ago;
    }
    static std::vector<float> at(uint32_t p) { return {rdf(p + kPos), rdf(p + kPos + 4), rdf(p + kPos + 8)}; }
    std::vector<uint32_t> sounds() const {
        std::vector<uint32_t> ids;
        // The sound id is the first argument of the play call.
        for (const FakeCall& c : play_->calls) ids.push_back(c.arg(0));
        return ids;
    }
    static std::vector<std::string> achievements() {
        return ach_journal::calls();
    }

    // The fakes are held by pointer so that TearDown can release them one by one before the base
    // fixture goes down.
    std::unique_ptr<FakeFn> place_, placed_, getters_[5], gains_, lifetime_, play_;
};

// --- laying one pickup ------------------------------------------------------------------

TEST_F(PickupBench, APickupIsTheFirstFreeDynamicOneOfTheLevelSetUpWhereAsked) {
    level_pickup("propObj_crate");                          // another record
    level_pickup("dynamicPickupObj02", 0, 0x00174980);       // another class
    level_pickup("dynamicPickupObj03", kShown);              // the game has it out
    // A finished pickup counts as free again. The two other bits are there to show that the whole
    // flags word is cleared before the shown bit is set.
    const uint32_t chosen = level_pickup("dynamicPickupObj04", 1 | kFinished | 0x100);
    level_pickup("dynamicPickupObj05");
    LogLines log;
    const uint32_t p = vs_pk_spawn(1.5f, -2.5f, 3.5f, 4);
    ASSERT_EQ(p, chosen);
    EXPECT_EQ(at(p), (std::vector<float>{1.5f, -2.5f, 3.5f}));
    EXPECT_EQ(rd32(p + kKind), 4u);
    EXPECT_EQ(rd32(p + kFlags), kShown) << "cleared, then shown";
    EXPECT_EQ(rdf(p + kReach), 10000000.0f);
    EXPECT_EQ(rdf(p + kReach + 4), 10000000.0f);
    // The block: the position and an identity rotation, handed as (block, block + 16).
    ASSERT_NE(vs_pk_mem, 0u);
    const float words[8] = {1.5f, -2.5f, 3.5f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rdf(vs_pk_mem + 4 * i), words[i]) << i;
    EXPECT_EQ(getters_[0]->calls.at(0).arg(0), 4u);
    ASSERT_EQ(vs_npk_out, 1);
    EXPECT_EQ(vs_pk_out[0], p);
    EXPECT_EQ(vs_pk_kind[0], 4);
    // -1 marks a pickup laid for its own sake; a glow copy holds the list index of the pickup it
    // belongs to.
    EXPECT_EQ(vs_pk_main[0], -1);
    EXPECT_TRUE(log.has("[VS] pickup " + hex_word(p) + " of kind 4 out at 1.5 -2.5 3.5 (flags 00000002, +110 "))
        << log.text();
    // Listed pickups are never laid again; the next free one is.
    EXPECT_NE(vs_pk_spawn(0, 0, 0, 0), p);
    EXPECT_EQ(vs_npk_out, 2);
}

TEST_F(PickupBench, ThePickupLogShowsTheWordsAndTheKindTables) {
    set_switch("MK_VS_PICKLOG", "1");
    level_pickup();
    // The four tables of 14 words follow one another in memory, 0x38 bytes apart. Their values
    // start with A, B, C and D in the order in which the log prints them, so a swapped table or a
    // shifted index shows in the text.
    for (uint32_t i = 0; i < 14; i++) {
        wr32(0x0043ADCC + 4 * i, 0xA00 + i), wr32(0x0043AE04 + 4 * i, 0xB00 + i);
        wr32(0x0043AD94 + 4 * i, 0xC00 + i), wr32(0x0043AE3C + 4 * i, 0xD00 + i);
    }
    LogLines log;
    const uint32_t p = vs_pk_spawn(0, 0, 0, 7);
    EXPECT_TRUE(log.has("[VSPICK] spawned " + hex_word(p) + " kind 7: 3D0 00000007 ")) << log.text();
    EXPECT_TRUE(log.has(" 3F8 00000002\n")) << log.text();
    EXPECT_TRUE(log.has("[VSPICK] tables: [0] 00000A00 00000B00 00000C00 00000D00 [1] 00000A01")) << log.text();
    EXPECT_TRUE(log.has(" [13] 00000A0D 00000B0D 00000C0D 00000D0D\n")) << log.text();
}

TEST_F(PickupBench, NoPickupForANewLevelInstanceOrWithoutAFreeOne) {
    level_pickup();
    // The pickup noted above belongs to the old level instance. The first spawn on the new one has
    // to drop the note, since that object may no longer exist.
    coop_level_n++;
    EXPECT_EQ(vs_pk_spawn(0, 0, 0, 0), 0u);
    EXPECT_EQ(vs_npk, 0);
    EXPECT_EQ(vs_pk_level, coop_level_n);
    EXPECT_EQ(vs_pk_spawn(0, 0, 0, 0), 0u) << "none noted";
    const uint32_t p = level_pickup();
    EXPECT_EQ(vs_pk_spawn(0, 0, 0, 0), p);
    EXPECT_EQ(vs_pk_spawn(0, 0, 0, 0), 0u) << "the only one is out";
}

TEST_F(PickupBench, AFailedScratchBlockLaysNothingUntilOneIsHad) {
    level_pickup();
    const uint32_t used = xbox_ContiguousAllocatedBytes();
    // With the allocator's count at its limit the request for the scratch block fails. Nothing may
    // be laid then, because the position and rotation are handed over in that block.
    xbox_ContiguousSetAllocatedBytes(XBOX_CONTIG_BYTES);
    EXPECT_EQ(vs_pk_spawn(0, 0, 0, 0), 0u);
    EXPECT_EQ(vs_pk_spawn(0, 0, 0, 0), 0u);
    EXPECT_EQ(vs_npk_out, 0);
    // Room is given back and the same call succeeds, which shows that a failure is not remembered.
    xbox_ContiguousSetAllocatedBytes(used);
    EXPECT_NE(vs_pk_spawn(0, 0, 0, 0), 0u);
    EXPECT_EQ(vs_npk_out, 1);
}

TEST_F(PickupBench, TheFortyNinthPickupIsLaidButNotListed) {
    // Fifty are planted, so the 49th spawn is limited by the list's 48 places and not by a lack of
    // free pickups.
    level_pickups(50);
    for (int i = 0; i < 48; i++) ASSERT_NE(vs_pk_spawn(float(i), 0, 0, 0), 0u) << i;
    EXPECT_EQ(vs_npk_out, 48);
    const uint32_t p = vs_pk_spawn(100.0f, 0, 0, 0);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(at(p)[0], 100.0f);
    EXPECT_EQ(vs_npk_out, 48);
    // The pickup past the limit is set up in the level and returned, but steps that go through the
    // list do not see it.
    for (int i = 0; i < 48; i++) EXPECT_NE(vs_pk_out[i], p);
}

TEST_F(PickupBench, APickupIsLaidWithItsGlowCopiesOnTheGround) {
    struct Case {
        const char* what;
        const char* glow;
        bool floor;
        int laid;
    } cases[] = {
        {"default", nullptr, false, 3},
        {"one per place", "1", false, 1},
        {"five per place", "5", false, 5},
        {"over a floor at 1.25", nullptr, true, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The list is emptied and the level instance raised, so neither the pickups nor the notes
        // of the case before are used again.
        vs_npk_out = 0;
        coop_level_n++;
        blocks_.clear();
        if (k.floor) floor_at(-10, -10, 10, 10, 1.25f);
        set_switch("MK_VS_PKGLOW", k.glow);
        level_pickups(6);
        vs_pk_spawn_bright(2.0f, 3.0f, 0.5f, 0);
        ASSERT_EQ(vs_npk_out, k.laid);
        // The ground: the blocked height halved to a tenth, half a unit above it.
        const float z = k.floor ? at(vs_pk_out[0])[2] : 0.5f;
        if (k.floor) {
            // The floor is at 1.25 and the pickup goes half a unit above it, at 1.75. The ground
            // is found by halving down to a tenth, hence the wide tolerance.
            EXPECT_NEAR(z, 1.75f, 0.1f);
        }
        for (int i = 0; i < k.laid; i++) {
            EXPECT_EQ(vs_pk_main[i], i == 0 ? -1 : 0) << i;
            // Each copy lies 0.02 higher than the one before, so the fifth of a place is 0.08
            // above the first.
            EXPECT_NEAR(at(vs_pk_out[i])[2], z + 0.02f * float(i), 1e-5f) << i;
            EXPECT_EQ(at(vs_pk_out[i])[0], 2.0f);
        }
    }
}

TEST_F(PickupBench, NoCopiesWhenThePickupItselfIsNotLaid) {
    vs_pk_spawn_bright(0, 0, 0, 0);
    EXPECT_EQ(vs_npk_out, 0);
    level_pickups(1);
    // With a single free pickup the main one is laid and stays out, even though its copies cannot
    // be.
    vs_pk_spawn_bright(0, 0, 0, 0);
    EXPECT_EQ(vs_npk_out, 1) << "the copies find no free pickup";
}

// --- the round's pickups ----------------------------------------------------------------

TEST_F(PickupBench, AtFightTheMiddleHealthPickupAndFromLevelTwoTheAmmunition) {
    for (uint32_t level : {1u, 2u}) {
        SCOPED_TRACE(level);
        coop_level_n++;
        vs_npk_out = 0;
        wr32(kLevelWord, level);
        level_pickups(12);
        // The countdown, state 3, is 3990 ms old, so two frames are enough to reach state 0, where
        // the pickups are laid.
        running(3, 3990);
        LogLines log;
        frame();  // the countdown's last frames through the player update
        frame();
        ASSERT_EQ(vs_state, 0);
        // Level 1 gets just the health pickup in the middle. From level 2 on two ammunition places
        // are added, and with three pickups to a place that makes 9 in the list.
        const int places = level >= 2 ? 3 : 1;
        ASSERT_EQ(vs_npk_out, 3 * places);
        // The middle between the spots, at the players' heights + 0.5, copies 0.02 and 0.04 higher.
        const float middle[3][3] = {{0.0f, 0.0f, 0.5f}, {-2.0f, 6.0f, 0.5f}, {2.0f, -6.0f, 0.5f}};
        for (int k = 0; k < places; k++)
            for (int c = 0; c < 3; c++) {
                const int i = 3 * k + c;
                const std::vector<float> p = at(vs_pk_out[i]);
                EXPECT_NEAR(p[0], middle[k][0], 1e-5f) << i;
                EXPECT_NEAR(p[1], middle[k][1], 1e-5f) << i;
                EXPECT_NEAR(p[2], middle[k][2] + 0.02f * float(c), 1e-5f) << i;
                EXPECT_EQ(vs_pk_kind[i], k == 0 ? 0 : 4) << i;
                // A copy points at the first entry of its own place: entries 4 and 5 hold 3,
                // entries 7 and 8 hold 6.
                EXPECT_EQ(vs_pk_main[i], c == 0 ? -1 : 3 * k) << i;
            }
        char line[96];
        std::snprintf(line, sizeof line, "[VS] round pickups: %d out (0 health about the map, the arena 0 across)\n",
                      3 * places);
        EXPECT_TRUE(log.has(line)) << log.text();
    }
}

TEST_F(PickupBench, TheKindsTheSwitchesAndTheResetOfThePreviousRound) {
    set_switch("MK_VS_PKHEALTH", "2");
    set_switch("MK_VS_PKAMMO", "6");
    set_switch("MK_VS_NOMOREHEALTH", "1");
    level_pickups(12);
    LogLines log;
    vs_round_pickups();
    ASSERT_EQ(vs_npk_out, 9);
    EXPECT_EQ(vs_pk_kind[0], 2);
    EXPECT_EQ(vs_pk_kind[3], 6);
    EXPECT_FALSE(log.has("round pickups")) << "no more health: no count";
    const uint32_t old = vs_pk_out[0];
    // Kept by MK_VS_NOPICKUPS.
    set_switch("MK_VS_NOPICKUPS", "1");
    // With the switch set the call leaves early, before the previous round's pickups are put away,
    // so the list and the flags stay as they were.
    vs_round_pickups();
    EXPECT_EQ(vs_npk_out, 9);
    EXPECT_EQ(rd32(old + kFlags), kShown);
    // Put away by the next round: finished, its flags cleared, and laid again.
    set_switch("MK_VS_NOPICKUPS", nullptr);
    vs_round_pickups();
    EXPECT_EQ(vs_npk_out, 9);
    EXPECT_EQ(vs_pk_out[0], old) << "the first free one again";
}

TEST_F(PickupBench, ThePickupTestLaysSixKindsBetweenTheSpots) {
    set_switch("MK_VS_PICKTEST", "3");
    level_pickups(8);
    vs_spot[0][2] = 1.0f;
    // The high half 0x0028 must come through when the pickup test lowers the arrows to 3. Health
    // goes down to 300 as well, so that the pickups have something to give.
    wr32(p1_ + kAmmo, 0x00280009);
    vs_round_pickups();
    ASSERT_EQ(vs_npk_out, 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(vs_pk_kind[i], 3 + i);
        // Six kinds, counted up from the switch's 3, are spread over the line between the spots:
        // the first at 0.2 of the way, x -3, and the last at 0.8, x 3.
        EXPECT_NEAR(at(vs_pk_out[i])[0], -5.0f + 10.0f * (0.2f + 0.12f * float(i)), 1e-4f);
        EXPECT_NEAR(at(vs_pk_out[i])[2], 1.3f, 1e-5f);
    }
    EXPECT_EQ(health(p1_), 300);
    EXPECT_EQ(rd32(p1_ + kAmmo), 0x00280003u);
}

// Health pickups about the map over an open pathmap with level points on a floor.
class PickupArena : public PickupBench {
protected:
    void SetUp() override {
        PickupBench::SetUp();
        PathmapPlan plan;
        plan.minx = -100.0f, plan.miny = -100.0f, plan.minz = 0.0f;
        // 100 cells of 2 units reach from -100 to 100 both ways, the same area as the floor below.
        plan.cell = 2, plan.width = 100, plan.height = 100;
        pathmap(plan);
        floor_at(-100, -100, 100, 100, 0.5f);
        // Level 1 has no ammunition places, so every main pickup after the middle one is a health
        // pickup about the map.
        wr32(kLevelWord, 1);
        level_pickups(40);
    }
    void point(float x, float y) { level_record("WaypointObj", x, y, 1.0f); }
    // The main pickups' places after the middle one.
    std::vector<std::pair<float, float>> about_the_map() const {
        std::vector<std::pair<float, float>> v;
        // Entries 0 to 2 are the middle pickup and its two copies. Of the rest the copies are
        // passed over by their vs_pk_main.
        for (int i = 3; i < vs_npk_out; i++)
            if (vs_pk_main[i] < 0) v.push_back({rdf(vs_pk_out[i] + kPos), rdf(vs_pk_out[i] + kPos + 4)});
        return v;
    }
};

TEST_F(PickupArena, ThePickupsAboutTheMapBySizeAndSwitch) {
    struct Case {
        const char* healthn;
        // The switch counts the middle pickup too, so "1" leaves none for the map and "2" leaves
        // one. Asking for 10 lays five, although six points are in range.
        size_t laid;
    } cases[] = {{nullptr, 3}, {"1", 0}, {"2", 1}, {"10", 5}};
    // A box of 50 by 20 about the middle; one point beyond 45 left out.
    for (float x : {-25.0f, 25.0f})
        for (float y : {-10.0f, 10.0f}) point(x, y);
    point(0.0f, 10.0f);
    point(0.0f, -10.0f);
    point(60.0f, 0.0f);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.healthn ? k.healthn : "-");
        set_switch("MK_VS_HEALTHN", k.healthn);
        LogLines log;
        vs_round_pickups();
        const auto placed = about_the_map();
        EXPECT_EQ(placed.size(), k.laid);
        char line[96];
        // The box measures 50 by 20, and its diagonal of 53.9 is logged as 54. The point at 60
        // would have widened it, so it is left out of the measure as well.
        std::snprintf(line, sizeof line, "(%d health about the map, the arena 54 across)\n", int(k.laid));
        EXPECT_TRUE(log.has(line)) << log.text();
        if (k.laid) {
            // The four corners are equally far from the middle, 26.9, and the first one noted
            // wins.
            EXPECT_EQ(placed[0], (std::pair<float, float>{-25.0f, -10.0f})) << "the first of the farthest";
            EXPECT_TRUE(log.has("[VS] a health pickup about the map at -25.0 -10.0 1.0\n")) << log.text();
        }
        if (k.laid >= 2) {
            // Now distance counts to the nearest pickup already laid. Both corners at x 25 are
            // 26.9 from the middle, while the one at -25, 10 is just 20 from the first, so the
            // earlier of the two at 25 is next.
            EXPECT_EQ(placed[1], (std::pair<float, float>{25.0f, -10.0f})) << "the first of the equally far";
        }
        for (const auto& p : placed) EXPECT_NE(p.first, 60.0f);
    }
}

TEST_F(PickupArena, APointNearerThanEightToTheMiddleIsNeverChosen) {
    set_switch("MK_VS_HEALTHN", "10");
    point(7.9f, 0.0f);
    point(0.0f, 8.01f);
    LogLines log;
    vs_round_pickups();
    const auto placed = about_the_map();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].second, 8.01f);
    // The point at 7.9 is too near for a pickup but still counts for the size: the diagonal of 7.9
    // by 8.01 is 11.25, logged as 11.
    EXPECT_TRUE(log.has("(1 health about the map, the arena 11 across)\n")) << log.text();
}

// --- the pickups taken ------------------------------------------------------------------

TEST_F(PickupBench, AFighterOnAPickupHeNeedsTakesIt) {
    // Health pickups give a third of the cap, 666 of 2000, and ammunition gives 5 arrows up to 10:
    // 500 becomes 1166, 1900 stops at 2000, 3 arrows become 8 and 8 become 10. A fighter who is
    // full, down or at health 0 does not use the pickup up.
    struct Case {
        const char* what;
        int32_t kind;
        int32_t p1_health, p2_health;
        uint32_t p1_ammo, p2_ammo;
        float p1_dz, p2_x;  // player 1 above the pickup; player 2 beside it (or far)
        bool p1_down;
        int32_t p1_after, p2_after;
        uint32_t p1_ammo_after, p2_ammo_after;
        int taker;  // 0 none
    } cases[] = {
        {"health 1900 of 2000", 0, 1900, 2000, 0, 0, 0, 99, false, 2000, 2000, 0, 0, 1},
        {"health 500", 3, 500, 2000, 0, 0, 0, 99, false, 1166, 2000, 0, 0, 1},
        {"player 1 full, player 2 gets it", 0, 2000, 500, 0, 0, 0, 0.5f, false, 2000, 1166, 0, 0, 2},
        {"both on it, player 1 first", 0, 1000, 500, 0, 0, 0, 0.5f, false, 1666, 500, 0, 0, 1},
        {"player 1 down", 0, 1000, 500, 0, 0, 0, 0.5f, true, 1000, 1166, 0, 0, 2},
        {"health 0 is not healed", 0, 0, 2000, 0, 0, 0, 99, false, 0, 2000, 0, 0, 0},
        {"8 arrows", 4, 2000, 2000, 0x00630008, 0, 0, 99, false, 2000, 2000, 0x0063000A, 0, 1},
        {"3 arrows", 5, 2000, 2000, 3, 0, 0, 99, false, 2000, 2000, 8, 0, 1},
        {"a full quiver leaves it to player 2", 4, 2000, 2000, 10, 9, 0, 0.5f, false, 2000, 2000, 10, 10, 2},
        {"4 above", 0, 1000, 2000, 0, 0, 4.0f, 99, false, 1666, 2000, 0, 0, 1},
        {"4.5 above", 0, 1000, 2000, 0, 0, 4.5f, 99, false, 1000, 2000, 0, 0, 0},
        {"5 below", 0, 1000, 2000, 0, 0, -5.0f, 99, false, 1666, 2000, 0, 0, 1},
        {"5.5 below", 0, 1000, 2000, 0, 0, -5.5f, 99, false, 1000, 2000, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_level_n++;
        vs_npk_out = 0;
        level_pickups(3);
        set_switch("MK_VS_PKGLOW", nullptr);
        vs_pk_spawn_bright(10.0f, 0.0f, 0.5f, static_cast<uint32_t>(k.kind));
        ASSERT_EQ(vs_npk_out, 3);
        // Player 1 stands one unit to the side, so the height decides: 4 above and 5 below still
        // reach the pickup, 4.5 and 5.5 do not.
        place(p1_, 11.0f, 0.0f, 0.5f + k.p1_dz);
        place(p2_, 10.0f + k.p2_x, 0.0f, 0.5f);
        set_health(p1_, k.p1_health), set_health(p2_, k.p2_health);
        wr32(p1_ + kAmmo, k.p1_ammo), wr32(p2_ + kAmmo, k.p2_ammo);
        coop_down[0] = k.p1_down;
        running(0);
        // The fake keeps its calls across cases, so they are cleared to leave just this case's
        // sound.
        play_->calls.clear();
        ach_journal::start();
        LogLines log;
        vs_pickups_frame();
        EXPECT_EQ(health(p1_), k.p1_after);
        EXPECT_EQ(health(p2_), k.p2_after);
        EXPECT_EQ(rd32(p1_ + kAmmo), k.p1_ammo_after);
        EXPECT_EQ(rd32(p2_ + kAmmo), k.p2_ammo_after);
        // Taking the main pickup clears the flags of its glow copies too, so no copy stays behind
        // to be seen or taken.
        for (int i = 0; i < 3; i++) EXPECT_EQ(rd32(vs_pk_out[i] + kFlags), k.taker ? 0u : kShown) << i;
        if (!k.taker) {
            EXPECT_TRUE(sounds().empty());
            EXPECT_FALSE(log.has(" pickup: health ")) << log.text();
            coop_down[0] = 0;
            continue;
        }
        const bool ammo = k.kind >= 4;
        EXPECT_EQ(sounds(), std::vector<uint32_t>{ammo ? 2513u : 2501u});
        // The event carries the player's index from 0, while `taker` and the log count from 1.
        EXPECT_EQ(achievements(), std::vector<std::string>{"mk_ach_vs_event(4, " + std::to_string(k.taker - 1) +
                                                           ", 0, 0, null)"});
        const uint32_t c = k.taker == 1 ? p1_ : p2_;
        char line[96];
        std::snprintf(line, sizeof line, "[VS] P%d takes the %s pickup: health %d, ammo %u\n", k.taker,
                      ammo ? "ammo" : "health", health(c), rd32(c + kAmmo) & 0xFFFF);
        EXPECT_TRUE(log.has(line)) << log.text();
        coop_down[0] = 0;
    }
}

TEST_F(PickupBench, AnotherPickupGoesToTheNextPlayerWhoNeedsIt) {
    level_pickups(6);
    set_switch("MK_VS_PKGLOW", "1");
    vs_pk_spawn_bright(-5.0f, 0.0f, 0.0f, 0);
    vs_pk_spawn_bright(5.0f, 0.0f, 0.0f, 0);
    // Both pickups go in one frame: 1900 is filled to 2000 and 500 gains 666.
    set_health(p1_, 1900), set_health(p2_, 500);
    running(0);
    frame();
    EXPECT_EQ(health(p1_), 2000);
    EXPECT_EQ(health(p2_), 1166);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{2501u, 2501u}));
    // Taken pickups are not taken again.
    set_health(p1_, 100);
    frame();
    EXPECT_EQ(health(p1_), 100);
}

TEST_F(PickupBench, TheCapOfTheHealthAndTheAmmunition) {
    // The cap is the smaller of the fighter's own maximum and the versus health, and the gain is a
    // third of that cap. With "900" over 2000, 600 gains 300 and stops at 900; with "0" his
    // maximum of 300 counts and 100 becomes 200.
    struct Case {
        const char* hp;
        const char* ammo;
        int32_t max_health, health;
        uint32_t arrows;
        int32_t health_after;
        uint32_t arrows_after;
    } cases[] = {
        {nullptr, nullptr, 1500, 1000, 9, 1500, 10},  // his own maximum below the versus health
        {"900", "20", 2000, 600, 9, 900, 14},         // the versus health below his maximum
        {"0", "7", 300, 100, 6, 200, 7},              // none: his maximum
        {nullptr, nullptr, 2000, 50001, 0, 50001, 5}, // a health beyond 50000 is not healed
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hp ? k.hp : "-");
        coop_level_n++;
        vs_npk_out = 0;
        set_switch("MK_VS_HP", k.hp);
        set_switch("MK_VS_AMMO", k.ammo);
        set_switch("MK_VS_PKGLOW", "1");
        level_pickups(2);
        vs_pk_spawn_bright(-5.0f, 0.0f, 0.0f, 0);
        // The second pickup lies half a unit from the first, so a single call gives him both
        // health and arrows.
        vs_pk_spawn_bright(-5.0f, 0.5f, 0.0f, 4);
        wr32(p1_ + kMaxHealth, k.max_health);
        set_health(p1_, k.health);
        wr32(p1_ + kAmmo, k.arrows);
        running(0);
        vs_pickups_frame();
        EXPECT_EQ(health(p1_), k.health_after);
        EXPECT_EQ(rd32(p1_ + kAmmo), k.arrows_after);
    }
}

TEST_F(PickupBench, PickupsAreTakenOnlyWhileARoundIsFoughtOutsideShieldMode) {
    level_pickups(3);
    vs_pk_spawn_bright(-5.0f, 0.0f, 0.0f, 0);
    set_health(p1_, 1000);
    set_switch("MK_VS_PKAGE0", "1");
    // An age other than 0 shows whether the frame touched the pickup: between rounds it has to
    // stay at 3.5.
    wrf(vs_pk_out[0] + kAge, 3.5f);
    running(1);
    vs_pickups_frame();
    EXPECT_EQ(health(p1_), 1000) << "between rounds";
    EXPECT_EQ(rdf(vs_pk_out[0] + kAge), 3.5f);
    running(0);
    set_switch("MK_VS_MODE", "1");
    vs_pickups_frame();
    EXPECT_EQ(health(p1_), 1000) << "shield mode";
    set_switch("MK_VS_MODE", nullptr);
    // At full health he leaves the pickup lying, so its age can be seen going back to 0 before he
    // takes it below.
    set_health(p1_, 2000);
    vs_pickups_frame();
    EXPECT_EQ(rdf(vs_pk_out[0] + kAge), 0.0f) << "MK_VS_PKAGE0 on a pickup that is out";
    set_health(p1_, 1000);
    vs_pickups_frame();
    EXPECT_EQ(health(p1_), 1666);
    EXPECT_EQ(rd32(vs_pk_out[0] + kFlags), 0u);
}

TEST_F(PickupBench, InShieldModeNoneAreLaidAtFight) {
    set_switch("MK_VS_MODE", "1");
    level_pickups(12);
    // The same countdown as in the test of the round's pickups, so the shield mode alone accounts
    // for the empty list.
    running(3, 3990);
    frame();
    frame();
    EXPECT_EQ(vs_state, 0);
    EXPECT_EQ(vs_npk_out, 0);
}

}  // namespace VAVODO_TEST_FILE
