// Shots between versus players: the launch through the fixes' launch wrapper
// queues a hit at the player aimed at (duels: range, aim cone and lock;
// team play: the locked target first, else the best aimed), shot damage by
// type, the opponent of a player's projectile, the explosive-prop test with
// its bounded name read, the prop credit ring, and the hit-pass override
// (the co-op routing, the opponent counted as an enemy, the dispatcher).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "guest/projectiles/projectile_layout.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/fixes/launch_bench.h"
#include "mods/versus/vs_shots.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kTypeRecord = 0x0006D690;  // the launch's type lookup: not found stops the launch
constexpr uint32_t kLaunch = 0x000D9460, kHitPass = 0x000DA180;
constexpr uint32_t kHeroClass = 0x001741C0, kPropClass = 0x00174980;
// Byte offsets into guest objects. One offset can serve several object types: kPos is used on
// heroes and on projectiles, kKind on heroes and props, while kOwner is used on projectiles and
// kName on props.
constexpr uint32_t kName = 0x18, kFacing = 0x70, kPos = 0xF0, kKind = 0x114, kOwner = 0x11C;
// kBrain is a pointer field in the hero, and kLock is an offset into the component it points to,
// so reaching the lock takes two steps.
constexpr uint32_t kBrain = 0x494, kLock = 0x98;
constexpr uint32_t kMappedEnd = 0x84000000u;  // the test window's guest RAM ends here

// Starts each test as a duel in which player 1's shot should be tracked: versus on, player 2 ten
// units ahead along x, each player locked on the other. A test then breaks or changes just the
// condition it is about.
class Shots : public LaunchBench {
protected:
    void SetUp() override {
        LaunchBench::SetUp();
        type_record_ = std::make_unique<FakeFn>(kTypeRecord, 0);
        // Zero is the not-found answer, so the game's own launch gives up early and the tests look
        // at what the wrapper did around it.
        type_record_->returns_eax(0);
        set_versus_on(1);
        p1_ = fighter(0.0f, 0.0f);
        p2_ = fighter(10.0f, 0.0f);
        coop_first_char = p1_;
        coop_p2 = p2_;
        lock(p1_, p2_);
        lock(p2_, p1_);
    }
    void TearDown() override {
        // The fake goes before the bench it was installed on, the reverse of SetUp.
        type_record_.reset();
        LaunchBench::TearDown();
    }

    // A hero at (x, y) facing along x, with a targeting component.
    uint32_t fighter(float x, float y) {
        const uint32_t c = guest_ram(0x800);
        wr32(c, kHeroClass);
        wr32(c + kBrain, guest_ram(0x100));
        put(c, x, y);
        face(c, 1.0f, 0.0f);
        wr32(c + 0x2FC, 100);
        wr32(c + 0x300, 100);
        // Kind 1 is the value the flip tests start from and expect back; while a player is counted
        // as an enemy they see 3 here.
        wr32(c + kKind, 1);
        return c;
    }
    static void put(uint32_t c, float x, float y) {
        wrf(c + kPos, x);
        wrf(c + kPos + 4, y);
    }
    // Writes the vector as given, without normalising it, which lets tests store a zero or nearly
    // zero facing.
    static void face(uint32_t c, float x, float y) {
        wrf(c + kFacing, x);
        wrf(c + kFacing + 4, y);
    }
    // At distance d from (0, 0), `degrees` off the x axis.
    static void put_at(uint32_t c, float d, float degrees) {
        // Positive angles go toward +y and negative ones toward -y: distance 10 at -30 degrees
        // gives about (8.66, -5).
        const double a = degrees * 3.14159265358979 / 180.0;
        put(c, static_cast<float>(d * std::cos(a)), static_cast<float>(d * std::sin(a)));
    }
    // Follows the hero's component pointer, so that pointer must not be 0. Tests that clear kBrain
    // have to skip this call.
    static void lock(uint32_t c, uint32_t target) { wr32(rd32(c + kBrain) + kLock, target); }

    // The game's launch of `type` by `shooter` through the fixes' wrapper.
    void launch(uint32_t shooter, uint32_t type) {
        // Six words are passed but only 20 bytes, five words, are popped by the callee. The
        // shooter is the sixth word and lies beyond the popped arguments.
        GuestCall(kLaunch)
            .ecx(projectile_)
            .args({launcher_, direction_, 0, type, 0x10C, shooter})
            .pops(20)
            .result(Result::Eax)
            .run();
    }
    static int queued() {
        int n = 0;
        // A record is in use exactly while its due time is nonzero; setting due to 0 frees it.
        for (const VsShot& s : vs_shot) n += s.due != 0;
        return n;
    }

    // Players 3 and 4 of a team match, in slots 1 and 2.
    void team_of_four() {
        // coop_p2 holds a separate value for each selected slot, so the slot must be set before
        // each write: slot 1 takes player 3 and slot 2 player 4. Slot 0 is selected again at the
        // end, because there coop_p2 means player 2, which the tests and the launch expect.
        set_vs_team(1);
        set_players(4);
        p3_ = fighter(0.0f, 10.0f);
        p4_ = fighter(0.0f, -10.0f);
        coop_slot_set(1);
        coop_p2 = p3_;
        coop_slot_set(2);
        coop_p2 = p4_;
        coop_slot_set(0);
    }

    std::unique_ptr<FakeFn> type_record_;
    // Guest addresses of the players. p3_ and p4_ stay 0 until team_of_four() runs.
    uint32_t p1_ = 0, p2_ = 0, p3_ = 0, p4_ = 0;
};

// --- the duel launch -----------------------------------------------------------

TEST_F(Shots, ADuelShotTenUnitsAwayIsQueuedDueTwoHundredFiftyOneMsLater) {
    LogLines log;
    launch(p1_, 3);
    ASSERT_EQ(queued(), 1);
    const VsShot& s = vs_shot[0];
    // The flight takes 25 ms per unit of distance, plus 1: 10 units give 250 + 1 = 251.
    EXPECT_EQ(s.due, static_cast<uint32_t>(now()) + 251);
    EXPECT_EQ(s.target, p2_);
    EXPECT_EQ(s.shooter, 0);
    EXPECT_EQ(s.damage, 40);
    EXPECT_EQ(s.type, 3);
    EXPECT_EQ(s.target_p, 0) << "not written in a duel";
    EXPECT_EQ(s.target_x, 10.0f);
    EXPECT_EQ(s.target_y, 0.0f);
    EXPECT_EQ(mk_vs_st[0].shots, 1);
    EXPECT_EQ(mk_vs_st[1].shots, 0);
    // Shot times are stored with the lowest bit set, so a recorded time can't be 0, the value that
    // stands for no shot yet. A clock of 60000 would be stored as 60001.
    EXPECT_EQ(mk_vs_shot_t[0], static_cast<uint32_t>(now()) | 1);
    EXPECT_EQ(mk_vs_shot_t[1], 0u);
    EXPECT_EQ(vs_bolt_t[1], 0u) << "not a bolt";
    EXPECT_TRUE(log.has("[VS] P1 shoots at P2, 10.0 away\n")) << log.text();
}

TEST_F(Shots, PlayerTwosBoltNotesItsVictimAndIsQueuedAtPlayerOne) {
    put(p2_, 20.0f, 0.0f);
    // fighter() faces everyone along +x, so player 2 has to be turned round to have player 1 in
    // the aim cone.
    face(p2_, -1.0f, 0.0f);
    // An odd clock is unchanged by the forced low bit, so the stored times can be compared with
    // 70001 itself.
    now() = 70001;
    launch(p2_, 15);
    ASSERT_EQ(queued(), 1);
    EXPECT_EQ(vs_shot[0].target, p1_);
    EXPECT_EQ(vs_shot[0].shooter, 1);
    EXPECT_EQ(vs_shot[0].damage, 50);
    // The due time gets a plain + 1 and not a forced low bit: 20 units take 500 ms, and 70001 +
    // 500 + 1 = 70502 is even.
    EXPECT_EQ(vs_shot[0].due, 70001u + 500 + 1);
    // Bolt times are indexed by the player shot at, while mk_vs_shot_t is indexed by the shooter.
    // Player 2's bolt therefore lands in entry 0 here and in entry 1 below.
    EXPECT_EQ(vs_bolt_t[0], 70001u);
    EXPECT_EQ(vs_bolt_t[1], 0u);
    EXPECT_EQ(mk_vs_shot_t[1], 70001u);
    EXPECT_EQ(mk_vs_st[1].shots, 1);
}

TEST_F(Shots, DuelRangeConeAndLockDecideWhetherTheShotIsTracked) {
    struct Case {
        const char* what;
        float distance, degrees;
        const char* cone;      // MK_VS_SHOTCONE
        const char* old_aim;   // MK_VS_OLDAIM4
        int lock;              // 0 on the opponent, 1 on an enemy, 2 none (0), 3 no component, 4 on a prop
        bool tracked;
        const char* line;
    };
    // The pairs of cases bracket the limits: 40 units is still in range and 40.01 is not, and the
    // default cone ends between 34 and 36 degrees. At 0.2 units the angle isn't tested, so even an
    // opponent directly behind is hit. The old aim drops the cone but still asks for the lock.
    const Case cases[] = {
        {"forty away", 40.0f, 0.0f, nullptr, nullptr, 0, true, nullptr},
        {"past forty", 40.01f, 0.0f, nullptr, nullptr, 0, false, nullptr},
        {"inside the cone", 10.0f, 34.0f, nullptr, nullptr, 0, true, nullptr},
        {"outside the cone", 10.0f, 36.0f, nullptr, nullptr, 0, false, "[VS] P1 shoots away from the other: no hit\n"},
        {"a wider cone", 10.0f, 36.0f, "40", nullptr, 0, true, nullptr},
        {"the old aim", 10.0f, 90.0f, nullptr, "1", 0, true, nullptr},
        {"behind, nearer than 0.3", 0.2f, 180.0f, nullptr, nullptr, 0, true, nullptr},
        {"the lock on an enemy", 10.0f, 0.0f, nullptr, nullptr, 1, false, "[VS] P1 shoots without his lock on the other ("},
        {"no lock", 10.0f, 0.0f, nullptr, nullptr, 2, false, "[VS] P1 shoots without his lock on the other (00000000)\n"},
        {"the lock on a prop", 10.0f, 0.0f, nullptr, nullptr, 4, false, "[VS] P1 shoots without his lock on the other ("},
        {"no targeting component", 10.0f, 0.0f, nullptr, nullptr, 3, true, nullptr},
        {"the old aim keeps the lock check", 10.0f, 0.0f, nullptr, "1", 1, false, nullptr},
    };
    const uint32_t enemy = fighter(5.0f, 5.0f), brain = rd32(p1_ + kBrain), prop = guest_ram(0x400);
    wr32(prop, kPropClass);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case expects one counted shot and reads record 0, so the queue and the counters
        // have to start empty every time.
        vs_reset_for_tests();
        set_switch("MK_VS_SHOTCONE", c.cone);
        set_switch("MK_VS_OLDAIM4", c.old_aim);
        put_at(p2_, c.distance, c.degrees);
        // Case 3 removes the component by clearing its pointer; the other cases put the saved
        // pointer back.
        wr32(p1_ + kBrain, c.lock == 3 ? 0u : brain);
        lock(p2_, p1_);
        // Indexed by Case::lock. Entry 3 only fills the gap: with the component pointer at 0,
        // lock() would write through a null guest pointer, so that case skips it.
        const uint32_t locks[] = {p2_, enemy, 0u, 0u, prop};
        if (c.lock != 3) lock(p1_, locks[c.lock]);
        LogLines log;
        launch(p1_, 3);
        EXPECT_EQ(queued(), c.tracked ? 1 : 0);
        EXPECT_EQ(mk_vs_st[0].shots, 1) << "counted whatever becomes of it";
        EXPECT_EQ(mk_vs_shot_t[0], static_cast<uint32_t>(now()) | 1);
        // A null line means the log isn't checked for this case, not that it must be empty.
        if (c.line) {
            EXPECT_TRUE(log.has(c.line)) << log.text();
        }
        const float x = rdf(p2_ + kPos), y = rdf(p2_ + kPos + 4);
        if (c.tracked) {
            // The distance comes from the position as stored in guest memory, since rounding in
            // the sine and cosine can leave it just under 10. The product is cut to whole
            // milliseconds, so 249.99 would count as 249 and a fixed 250 could fail.
            EXPECT_EQ(vs_shot[0].due, static_cast<uint32_t>(now()) + uint32_t(25.0f * std::sqrt(x * x + y * y)) + 1);
        }
    }
}

TEST_F(Shots, TheSeventeenthShotWhileSixteenAreQueuedIsDroppedSilently) {
    for (int i = 0; i < kVsShots; i++) {
        // The clock moves on with every shot, so all sixteen due times differ and an overwritten
        // record would show in the comparison further down.
        now() += 1;
        launch(p1_, 3);
    }
    ASSERT_EQ(queued(), kVsShots);
    VsShot before[kVsShots];
    for (int i = 0; i < kVsShots; i++) before[i] = vs_shot[i];
    LogLines log;
    now() += 1;
    launch(p1_, 3);
    EXPECT_EQ(log.text(), "");
    for (int i = 0; i < kVsShots; i++) EXPECT_EQ(vs_shot[i].due, before[i].due) << i;
    // The dropped shot is still counted as fired: 17 shots for 16 records.
    EXPECT_EQ(mk_vs_st[0].shots, kVsShots + 1);
    // A freed record takes the next shot.
    vs_shot[5].due = 0;
    launch(p1_, 3);
    EXPECT_EQ(vs_shot[5].due, static_cast<uint32_t>(now()) + 251);
}

TEST_F(Shots, NoShotIsTrackedOffVersusOutsideARoundOrWithTheSwitch) {
    struct Case {
        const char* what;
        int versus;
        const char* switch_on;
        int32_t state;
        bool shot_time;
    };
    // The two kinds of refusal leave different traces. With versus off or the switch set, not even
    // the shot time is written; outside a running round the time is written, but the shot is
    // neither counted nor queued.
    const Case cases[] = {
        {"versus off", 0, nullptr, 0, false},
        {"MK_VS_NOVSHOTS", 1, "MK_VS_NOVSHOTS", 0, false},
        {"the countdown", 1, nullptr, 3, true},
        {"the round decided", 1, nullptr, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vs_reset_for_tests();
        set_versus_on(c.versus);
        if (c.switch_on) set_switch(c.switch_on, "1");
        vs_state = c.state;
        launch(p1_, 3);
        EXPECT_EQ(queued(), 0);
        EXPECT_EQ(mk_vs_st[0].shots, 0);
        EXPECT_EQ(mk_vs_shot_t[0], c.shot_time ? static_cast<uint32_t>(now()) | 1 : 0u);
        // Cleared here so that the switch doesn't decide the outcome of the following cases.
        if (c.switch_on) set_switch(c.switch_on, nullptr);
    }
}

TEST_F(Shots, AShotOfNoPlayerOrAtAMissingOpponentIsNotTracked) {
    const uint32_t enemy = fighter(5.0f, 0.0f);
    launch(enemy, 3);
    // An address that belongs to neither player is treated like an enemy's shot: no record and no
    // shot time.
    launch(0x0000FFFFu, 3);
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(mk_vs_shot_t[0] | mk_vs_shot_t[1], 0u);
    // Player 1 is still a known shooter, so his shot time is written even though there is nobody
    // to aim at.
    coop_p2 = 0;
    launch(p1_, 3);
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(mk_vs_st[0].shots, 0) << "no opponent: nothing counted";
    EXPECT_EQ(mk_vs_shot_t[0], static_cast<uint32_t>(now()) | 1);
}

TEST_F(Shots, TheAimLogNamesTheFirstThirtyLaunchesAndEachLineStopsAtTwenty) {
    set_switch("MK_VS_AIMLOG", "1");
    put_at(p2_, 10.0f, 90.0f);  // every shot aimed away
    LogLines log;
    // 35 launches are more than either limit, and the two lines are limited separately: the launch
    // line stops after 30, the line about aiming away after 20.
    for (int i = 0; i < 35; i++) launch(p1_, 3);
    const std::string& text = log.text();
    char line[96];
    std::snprintf(line, sizeof line, "[VS] launch by %08X (P1 %08X P2 %08X) state 0\n", p1_, p1_, p2_);
    EXPECT_EQ(count_of(text, line), 30u) << text;
    EXPECT_EQ(count_of(text, "[VS] P1 shoots away from the other: no hit\n"), 20u);
}

// --- team play --------------------------------------------------------------------

TEST_F(Shots, InTeamPlayTheLockedTargetInTheConeBeatsABetterAimedPlayer) {
    team_of_four();
    struct Case {
        const char* what;
        // Points at the fixture's field so that nullptr can mean no lock.
        uint32_t* lock;
        float p2_deg, p4_deg, p4_dist;
        bool p4_down;
        int target;  // player index, -1 none
    };
    // A lock counts only on a foe who is up, in range and in the cone; then it wins even over
    // someone dead ahead, as with player 4 at 30 degrees against player 2 at 0. Otherwise the
    // smallest angle decides. A lock on partner player 3 is ignored, so player 4 at 5 degrees
    // beats player 2 at 10.
    const Case cases[] = {
        {"the locked player 4 at 30 degrees", &p4_, 0.0f, -30.0f, 10.0f, false, 3},
        {"the locked player 4 outside the cone", &p4_, 0.0f, -40.0f, 10.0f, false, 1},
        {"the locked player 4 out of range", &p4_, 0.0f, 0.0f, 40.5f, false, 1},
        {"the locked player 4 down", &p4_, 10.0f, -5.0f, 10.0f, true, 1},
        {"the lock on a partner", &p3_, 10.0f, -5.0f, 10.0f, false, 3},
        {"no lock, the better aimed", nullptr, 10.0f, -5.0f, 10.0f, false, 3},
        {"equal aims: the lower index", nullptr, 20.0f, -20.0f, 10.0f, false, 1},
        {"nobody in the cone", nullptr, 40.0f, -40.0f, 10.0f, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vs_reset_for_tests();
        put_at(p2_, 10.0f, c.p2_deg);
        put_at(p4_, c.p4_dist, c.p4_deg);
        put(p3_, 0.0f, 10.0f);
        lock(p1_, c.lock ? *c.lock : 0u);
        coop_slot_set(2);
        // coop_down depends on the selected slot just as coop_p2 does: entry 1 in slot 2 is player
        // 4. Slot 0 must be back before the launch.
        coop_down[1] = c.p4_down ? 1 : 0;
        coop_slot_set(0);
        LogLines log;
        launch(p1_, 10);
        if (c.target < 0) {
            EXPECT_EQ(queued(), 0);
            EXPECT_TRUE(log.has("[VS] P1 shoots at no one (no other player in his aim)\n")) << log.text();
            continue;
        }
        ASSERT_EQ(queued(), 1);
        // Player 3 is on the shooter's team, so an expected target is either index 1 or index 3.
        const uint32_t target = c.target == 1 ? p2_ : p4_;
        EXPECT_EQ(vs_shot[0].target, target);
        EXPECT_EQ(vs_shot[0].target_p, c.target);
        EXPECT_EQ(vs_shot[0].shooter, 0);
        EXPECT_EQ(vs_shot[0].damage, 30);
        EXPECT_EQ(vs_shot[0].target_x, rdf(target + kPos));
        EXPECT_EQ(mk_vs_st[0].shots, 0) << "shots are counted in duels";
    }
}

TEST_F(Shots, TeamPlaySkipsPlayersNearerThanAThirdOfAUnitAndAShooterOfNoPlayer) {
    team_of_four();
    // Player 2 is locked and dead ahead but too close at 0.25 units, so player 4 is taken at 10
    // degrees. A duel does the opposite and tracks an opponent at 0.2 units.
    put_at(p2_, 0.25f, 0.0f);
    put_at(p4_, 12.0f, 10.0f);
    lock(p1_, p2_);
    launch(p1_, 3);
    ASSERT_EQ(queued(), 1);
    EXPECT_EQ(vs_shot[0].target_p, 3);
    // Clearing the record sets due to 0, so the next count shows the following launch alone.
    vs_shot[0] = {};
    launch(fighter(1.0f, 1.0f), 3);
    EXPECT_EQ(queued(), 0);
}

TEST_F(Shots, TheOldTeamAimTakesTheLockElseTheNearestFoeWithinForty) {
    team_of_four();
    set_switch("MK_VS_OLDAIM4", "1");
    face(p1_, 0.0f, 0.0f);  // the old aim looks at no facing
    // The locked player 2 at 30 units is taken before player 4 at 20; without the lock the nearer
    // one wins. Player 3 is nearer still, at 10 units, but as a partner he is never picked.
    put(p2_, 30.0f, 0.0f);
    put(p4_, 0.0f, -20.0f);
    lock(p1_, p2_);
    launch(p1_, 3);
    ASSERT_EQ(queued(), 1);
    EXPECT_EQ(vs_shot[0].target_p, 1);
    vs_shot[0] = {};
    lock(p1_, 0);
    launch(p1_, 3);
    ASSERT_EQ(queued(), 1);
    EXPECT_EQ(vs_shot[0].target_p, 3) << "the nearer foe";
    vs_shot[0] = {};
    put(p2_, 50.0f, 0.0f);
    put(p4_, 0.0f, -41.0f);
    launch(p1_, 3);
    EXPECT_EQ(queued(), 0);
}

TEST_F(Shots, AShooterWithoutAFacingAimsAtNobodyInTeamPlay) {
    team_of_four();
    // This facing is only about 0.0007 long, too short to give a direction. The lock on player 2
    // doesn't help, because a locked target must also pass the cone.
    face(p1_, 0.0005f, 0.0005f);
    lock(p1_, p2_);
    launch(p1_, 3);
    EXPECT_EQ(queued(), 0);
}

// --- damage, projectiles, props -----------------------------------------------------

TEST_F(Shots, ShotDamageByTypeRoundsTowardZero) {
    struct Case {
        const char* base;
        int32_t type, damage;
    };
    // Types 15 and 16 do 5/4 of the base, type 10 does 3/4, the other types listed do the base
    // itself, which is 40 when the switch is unset. With base 10, type 15 gives 12.5, cut to 12.
    // With -10 it gives -12, where rounding down would give -13.
    const Case cases[] = {
        {nullptr, 15, 50}, {nullptr, 16, 50}, {nullptr, 10, 30}, {nullptr, 3, 40}, {nullptr, 14, 40},
        {"10", 15, 12},    {"10", 16, 12},    {"10", 10, 7},     {"10", 17, 10},   {"-10", 15, -12},
        {"-10", 10, -7},   {"0", 15, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base ? c.base : "unset") + " type " + std::to_string(c.type));
        set_switch("MK_VS_ARROWDMG", c.base);
        EXPECT_EQ(vs_shot_dmg(c.type), c.damage);
    }
}

TEST_F(Shots, APlayersProjectileNamesTheOtherPlayer) {
    const uint32_t enemy = fighter(3.0f, 0.0f);
    const uint32_t arrow = guest_ram(0x200);
    struct Case {
        const char* what;
        uint32_t owner;
        uint32_t expect;
    };
    const Case cases[] = {{"player 1's", p1_, p2_}, {"player 2's", p2_, p1_}, {"an enemy's", enemy, 0}, {"nobody's", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wr32(arrow + kOwner, c.owner);
        EXPECT_EQ(mk_vs_proj_foe(arrow), c.expect);
    }
    wr32(arrow + kOwner, p1_);
    // The last address is itself mapped, but its owner word is not: 0x83FFFF00 + 0x11C is
    // 0x8400001C, past the end of the window. The check must therefore cover the field and not
    // just the start of the object.
    for (const uint32_t bad : {0u, 0xFFFFu, 0x88000000u, kMappedEnd - 0x100}) EXPECT_EQ(mk_vs_proj_foe(bad), 0u) << bad;
    set_switch("MK_VS_NOPROJ", "1");
    EXPECT_EQ(mk_vs_proj_foe(arrow), 0u);
    // Each condition is restored before the next one is broken, so every 0 has a single cause.
    set_switch("MK_VS_NOPROJ", nullptr);
    coop_p2 = 0;
    EXPECT_EQ(mk_vs_proj_foe(arrow), 0u) << "player 2 missing";
    coop_p2 = p2_;
    set_versus_on(0);
    EXPECT_EQ(mk_vs_proj_foe(arrow), 0u);
}

TEST_F(Shots, TheProjectileLogTakesEveryFourthOfTheFirstFourHundredCalls) {
    set_switch("MK_VS_AIMLOG", "1");
    const uint32_t arrow = guest_ram(0x200);
    wr32(arrow + kOwner, p2_);
    wrf(arrow + kPos, 4.0f);
    LogLines log;
    // Of 500 calls the first 400 are eligible and every fourth of those is logged, which makes 100
    // lines.
    for (int i = 0; i < 500; i++) mk_vs_proj_foe(arrow);
    char line[128];
    std::snprintf(line, sizeof line, "[VSAIM] projectile %08X of P2 at 4.0 0.0 0.0, foe at 0.0 0.0 0.0\n", arrow);
    EXPECT_EQ(count_of(log.text(), line), 100u) << log.text().substr(0, 400);
}

TEST_F(Shots, AnExplosivePropHasTheClassTheKindAndBombEarlyInItsName) {
    struct Case {
        const char* what;
        uint32_t cls, kind;
        std::string name;
        int expect;
    };
    // The word may start at offsets 0 to 59 of the name, in any mix of cases. At 59 its last
    // letter is at offset 62 and it is still found; one place later it isn't.
    const Case cases[] = {
        {"BOMB", kPropClass, 7, "BOMB", 1},
        {"lower case inside", kPropClass, 7, "barrel_bomb_01", 1},
        {"mixed case", kPropClass, 7, "xBoMbx", 1},
        {"at 59", kPropClass, 7, std::string(59, 'x') + "BOMB", 1},
        {"at 60", kPropClass, 7, std::string(60, 'x') + "bomb", 0},
        {"no bomb", kPropClass, 7, "BOM_B", 0},
        {"an empty name", kPropClass, 7, "", 0},
        {"another class", kHeroClass, 7, "BOMB", 0},
        {"kind 6", kPropClass, 6, "BOMB", 0},
        {"kind 8", kPropClass, 8, "BOMB", 0},
    };
    const uint32_t prop = guest_ram(0x200), name = guest_ram(0x100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wr32(prop, c.cls);
        wr32(prop + kKind, c.kind);
        wr32(prop + kName, name);
        // Zeroing the whole buffer ends the new name and removes the rest of the previous one.
        // Otherwise "BOM_B" would be followed by the x's of the 64-letter name before it.
        vavodo_fill(name, 0, 0x100);
        vavodo_copy_in(name, c.name.data(), static_cast<uint32_t>(c.name.size()));
        EXPECT_EQ(mk_vs_is_bomb(prop), c.expect);
    }
}

TEST_F(Shots, TheBombTestReadsNothingOutsideMappedGuestMemory) {
    const uint32_t prop = guest_ram(0x200);
    wr32(prop, kPropClass);
    wr32(prop + kKind, 7);
    // Ten bytes without a terminator at the end of the mapped memory.
    const uint32_t tail = kMappedEnd - 10;
    vavodo_fill(tail, 'x', 10);
    // The pointers cover null, a low address, a name that runs off the mapped memory after ten
    // bytes, addresses beyond it, and one so high that adding the search length wraps past 32
    // bits.
    for (const uint32_t name : {0u, 0xFFFFu, tail, 0x88000000u - 10, 0x88000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << name);
        wr32(prop + kName, name);
        EXPECT_EQ(mk_vs_is_bomb(prop), 0);
    }
    // The tail wasn't taken from guest_ram(), so the test clears its own x's again.
    vavodo_fill(tail, 0, 10);
    // For kMappedEnd - 0x100 the class word can be read, but the kind at + 0x114 lies past the
    // mapped end.
    for (const uint32_t obj : {0u, 0xFFFFu, kMappedEnd - 0x100, 0x88000000u, 0xFFFFFFF0u})
        EXPECT_EQ(mk_vs_is_bomb(obj), 0) << std::hex << obj;
}

TEST_F(Shots, TheBombCreditRingKeepsSixteenAndCountsOn) {
    for (uint32_t k = 0; k < 17; k++) {
        // The clocks are even, so the forced low bit shows in each returned time.
        now() = 60000 + 2 * k;
        EXPECT_EQ(mk_vs_bomb_hit(0x80100000u + k, static_cast<int32_t>(k & 1)), (60000u + 2 * k) | 1);
    }
    // The counter runs on past 16 and only the position wraps: hit 16 lands in entry 0, with bomb
    // 0x80100010, time 60032 | 1 = 60033 and player 1 as its author. Entry 1 still holds hit 1.
    EXPECT_EQ(vs_bomb_hit_i, 17u);
    EXPECT_EQ(vs_bomb_hits[0].bomb, 0x80100010u);
    EXPECT_EQ(vs_bomb_hits[0].time, 60033u);
    EXPECT_EQ(vs_bomb_hits[0].by_p2, 0u);
    EXPECT_EQ(vs_bomb_hits[1].bomb, 0x80100001u);
    EXPECT_EQ(vs_bomb_hits[1].by_p2, 1u);
}

// --- the hit pass ------------------------------------------------------------------

// The scripted dispatcher of the hit pass: records what each phase saw and
// may answer phase 0 in place of the pass.
struct PassScript {
    int calls = 0;
    bool answer = false;
    // Both arrays are indexed by phase: 0 before the pass, 1 after it.
    uint32_t kind_seen[2] = {};
    HookRegs seen[2] = {};
    uint32_t watch = 0;  // a character whose kind word each phase notes
};
PassScript s_pass;
// Copies the record before changing it, so seen[] holds what the wrapper passed in. Returning 1
// from phase 0 replaces the game's pass; returning 0 lets it run. Calls for other hooks are left
// alone and not counted.
int pass_dispatch(int id, int phase, HookRegs* r) {
    if (id != kHookProjectileHits) return 0;
    s_pass.calls++;
    s_pass.seen[phase & 1] = *r;
    if (s_pass.watch) s_pass.kind_seen[phase & 1] = rd32(s_pass.watch + kKind);
    // Junk values that the tests expect not to find in the guest's ecx and edx afterwards.
    r->ecx = 0xDEAD0001;
    r->edx = 0xDEAD0002;
    if (phase == 0 && s_pass.answer) {
        r->eax = 0x5023;
        // An answer has to do the callee's return itself: 4 bytes of return address and 8 of
        // arguments make 12.
        r->esp += 12;
        return 1;
    }
    // Adding one shows whose eax the caller receives: 0x5023 from phase 0 becomes 0x5024.
    if (phase == 1) r->eax = r->eax + 1;
    return 0;
}

class HitPassOverride : public Shots {
protected:
    void SetUp() override {
        Shots::SetUp();
        // s_pass is a global and would otherwise carry counts and settings over from the previous
        // test.
        s_pass = {};
        g_hook_dispatcher_for_tests = pass_dispatch;
        arrow_ = guest_ram(0x600);
        wr32(arrow_ + kOwner, p1_);
        record_ = guest_ram(0x100);
    }
    void TearDown() override {
        // The dispatcher pointer is global too, so it is cleared before another test can run a
        // hook through it.
        g_hook_dispatcher_for_tests = nullptr;
        Shots::TearDown();
    }
    // Calls the hit pass with the projectile in ecx and two stack words, which the callee pops.
    // The result isn't collected, because the tests read g_eax directly; the odd default value
    // makes an untouched eax easy to recognise.
    GuestCallResult pass(uint32_t eax = 0x1234ABCD) {
        return GuestCall(kHitPass).ecx(arrow_).eax(eax).edx(0x0E0E0E0E).args({0, record_}).pops(8).result(Result::None).run();
    }
    uint32_t arrow_ = 0, record_ = 0;
};

TEST_F(HitPassOverride, AShotTheCoopRoutingLetsThroughSkipsTheHookAndThePass) {
    set_versus_on(0);
    set_coop_mode(3);
    wr32(arrow_ + kOwner, p2_);
    wr32(record_, p1_);  // the partner struck
    const uint32_t esp = g_esp;
    pass();
    EXPECT_EQ(g_eax, 0x1234ABCDu);
    EXPECT_EQ(g_esp, esp) << "return address and both arguments popped";
    EXPECT_EQ(s_pass.calls, 0);
}

TEST_F(HitPassOverride, AnAnswerInPhaseZeroStandsForThePassAndTheRegistersKeepTheContract) {
    s_pass.answer = true;
    const uint32_t esp = g_esp;
    GuestCall(kHitPass).ecx(arrow_).eax(0x77).edx(0x0E0E0E0E).args({0, record_}).pops(8).result(Result::None).run();
    // Phase 1 still runs when phase 0 has answered.
    ASSERT_EQ(s_pass.calls, 2);
    EXPECT_EQ(s_pass.seen[0].ecx, arrow_);
    EXPECT_EQ(s_pass.seen[0].edx, 0x0E0E0E0Eu);
    EXPECT_EQ(s_pass.seen[0].eax, 0x77u);
    EXPECT_EQ(s_pass.seen[1].eax, 0x5023u) << "phase 1 sees the answer";
    EXPECT_EQ(s_pass.seen[1].esp, s_pass.seen[0].esp + 12);
    EXPECT_EQ(s_pass.seen[1].ecx, arrow_) << "the record's ecx never reached the guest";
    EXPECT_EQ(s_pass.seen[1].edx, 0x0E0E0E0Eu);
    EXPECT_EQ(g_eax, 0x5024u) << "eax from phase 1's record";
    EXPECT_EQ(g_ecx, arrow_);
    EXPECT_EQ(g_edx, 0x0E0E0E0Eu);
    EXPECT_EQ(g_esp, esp);
}

TEST_F(HitPassOverride, TheFlipSwitchMakesTheOpponentAnEnemyForThePassOnly) {
    set_switch("MK_VS_PROJFLIP", "1");
    // The answer keeps the game's own pass from running; the kind noted in phase 0 is enough to
    // show the change.
    s_pass.answer = true;
    s_pass.watch = p2_;
    wr32(p2_ + kKind, 1);
    pass();
    EXPECT_EQ(s_pass.kind_seen[0], 3u);
    EXPECT_EQ(rd32(p2_ + kKind), 1u) << "put back after the pass";
    EXPECT_EQ(rd32(p1_ + kKind), 1u) << "the shooter unchanged";
    // Without the switch, or for a shot of no player, nothing changes.
    for (const bool flip : {false, true}) {
        SCOPED_TRACE(flip);
        set_switch("MK_VS_PROJFLIP", flip ? "1" : nullptr);
        wr32(arrow_ + kOwner, flip ? 0x0000FFFFu : p1_);
        // Cleared so that the value tested below must come from this pass and not from an earlier
        // one.
        s_pass.kind_seen[0] = 0;
        pass();
        EXPECT_EQ(s_pass.kind_seen[0], 1u);
        EXPECT_EQ(rd32(p2_ + kKind), 1u);
    }
}

// The game's own pass runs with the opponent's kind word changed (seen by
// its impact sound) and finds it put back before phase 1.
TEST_F(HitPassOverride, TheFlipLastsThroughTheGamesOwnPassAndEndsBeforePhaseOne) {
    set_switch("MK_VS_PROJFLIP", "1");
    s_pass.watch = p2_;
    wr32(p2_ + kKind, 1);
    // A wall hit that rebounds: no noise, no effect, impact sound 77.
    const uint32_t type = guest_ram(0x100);
    wr32(type + projectile::type_record::kNoise, 0xFFFFFFFFu);
    wr32(type + projectile::type_record::kImpactEffect, 0xFFFFFFFFu);
    wr32(type + projectile::type_record::kImpactSound, 77);
    wr32(arrow_ + projectile::kRecord, type);
    wr32(arrow_ + projectile::kType, 3);
    // The game functions this pass reaches are faked. The sound is called in the middle of the
    // pass, so its body can read player 2's kind at that moment.
    FakeFn rebound(0x000D5A40, 8), react(0x000DA110, 8), sound(0x000C3B90, 0);
    uint32_t kind_in_pass = 0;
    sound.args(10).body([&](const FakeCall&) { kind_in_pass = rd32(p2_ + kKind); });
    pass();
    ASSERT_EQ(sound.count(), 1u);
    EXPECT_EQ(sound.calls.at(0).arg(0), 77u);
    // Together these give the order: the kind is already 3 in phase 0, is still 3 inside the pass,
    // and is 1 again by phase 1.
    EXPECT_EQ(kind_in_pass, 3u);
    EXPECT_EQ(s_pass.kind_seen[0], 3u);
    EXPECT_EQ(s_pass.kind_seen[1], 1u);
    EXPECT_EQ(rd32(p2_ + kKind), 1u);
}

}  // namespace
