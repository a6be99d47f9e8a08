// Magic bolts over a planted launch: the hero's bolt marked, sent to its end
// with the caster's weapon model and trailed from the staff tip or the
// default tip; player 2's bolt aimed by his lock or facing and its trail
// deferred until a hooked call runs outside his context; the progress log.
// The effect creation is faked and records where each effect was made.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launch_bench.h"
#include "mods/fixes/hook_bolts.h"
#include "mods/heroes/heroes_switch.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kDefaultWeaponKey = 0x6E0B0E00, kStaffKey = 0x5AFF0001;

// One creation of an effect as the fake saw it. The coordinates are copied during the call,
// because the next effect of a trail is made from the same guest address; point and matrix keep
// the addresses.
struct Made {
    uint32_t effect;
    float x, y, z, w;
    float life;
    uint32_t point, matrix;
    bool identity;
};

class Bolts : public LaunchBench {
protected:
    // Gives the hero the bolt flag and the shooter a weapon model with the default key. The zero
    // offset in MK_TIP makes a trail start exactly where its path does, which keeps the effect
    // counts easy to derive; tests of the tip itself take the switch away again.
    void SetUp() override {
        LaunchBench::SetUp();
        s_skins[kSkin].key = "mervald2";
        s_skins[kSkin].bolt = 1;
        effect_ = std::make_unique<FakeFn>(0x0008E470, 0);
        effect_->args(4).body([this](const FakeCall& c) {
            bool identity = true;
            for (uint32_t k = 0; k < 16; k++) identity = identity && rdf(c.arg(2) + 4 * k) == (k % 5 == 0 ? 1.0f : 0.0f);
            float life;
            const uint32_t bits = c.arg(3);
            // The life arrives as the raw bits of a float in an integer argument, so the bits are
            // copied and not converted.
            std::memcpy(&life, &bits, 4);
            made_.push_back({c.arg(0), rdf(c.arg(1)), rdf(c.arg(1) + 4), rdf(c.arg(1) + 8), rdf(c.arg(1) + 12), life,
                             c.arg(1), c.arg(2), identity});
        });
        // The shooter's weapon model: the game's default weapon.
        bow_ = guest_ram(16);
        wr32(bow_ + 4, kDefaultWeaponKey);
        wr32(launcher_ + 1172, bow_);
        set_switch("MK_TIP", "0,0,0");
    }
    // Plays the game's part between start() and finish(): the path's start goes to +1000 and its
    // end to +1016, where the second phase reads them, so it has to come before finish().
    void path(float sx, float sy, float sz, float ex, float ey, float ez) {
        wrf(projectile_ + 1000, sx);
        wrf(projectile_ + 1004, sy);
        wrf(projectile_ + 1008, sz);
        wrf(projectile_ + 1016, ex);
        wrf(projectile_ + 1020, ey);
        wrf(projectile_ + 1024, ez);
    }
    // A sent bolt has its position from +1032 and the path's start from +1048, so at(1036) tells
    // how far along y it was put.
    float at(uint32_t offset) const { return rdf(projectile_ + offset); }
    // The scratch area the effects are made from, below the live stack.
    static uint32_t scratch() { return (g_esp & ~15u) - 0x3000; }

    std::unique_ptr<FakeFn> effect_;
    std::vector<Made> made_;
    uint32_t bow_ = 0;
};

// start() gives the type the launch sees, here 13 changed to 15. The mark lasts from the first
// phase to the second; if finish() left it in the slot, a reused projectile would still count as
// marked.
TEST_F(Bolts, TheHerosBoltIsMarkedAsABoltFromTheBowHand) {
    EXPECT_EQ(start(13), 15u);
    EXPECT_EQ(s_beam_obj[0], projectile_);
    EXPECT_EQ(s_beam_n, 1u);
    EXPECT_EQ(s_shooter, launcher_);
    finish();
    EXPECT_EQ(s_beam_obj[0], 0u) << "out of its slot after the launch";
}

// Each case takes away one condition, and the launch must then pass unchanged: type 13 stays, no
// slot is used and no effect is made. The path of 10 units would put a sent bolt at 8.5, so the
// zero at +1032 shows that it was not sent.
TEST_F(Bolts, NoMarkWithoutABoltingExtraHero) {
    struct Case {
        const char* what;
        std::function<void()> set;
    } cases[] = {
        {"heroes off", [] { s_on = 0; }},
        {"hero 3", [] { wr8(fixes::kHeroByte, 3); }},
        {"no extra hero", [] { s_guest = -1; }},
        {"no bolt flag", [] { s_skins[2].bolt = 0; }},
        {"not the bow hand", [this] { bow_hand(false); }},
        {"MK_NOBEAM", [] { mk_setenv("MK_NOBEAM", "1"), mk_env_reset_for_tests(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        EXPECT_EQ(start(13), 13u);
        EXPECT_EQ(s_beam_n, 0u);
        path(0, 0, 0, 10, 0, 0);
        finish();
        EXPECT_TRUE(made_.empty());
        EXPECT_EQ(at(1032), 0.0f);
        // The cases share one fixture, so the conditions are put back here; otherwise a later case
        // could pass because of an earlier one.
        mk_setenv("MK_NOBEAM", nullptr);
        mk_env_reset_for_tests();
        s_on = 1;
        bow_hand(true);
        wr8(fixes::kHeroByte, 4);
        s_guest = kSkin;
        s_skins[kSkin].bolt = 1;
    }
}

TEST_F(Bolts, MkKeepprojMarksButKeepsTheType) {
    set_switch("MK_KEEPPROJ", "1");
    EXPECT_EQ(start(13), 13u);
    EXPECT_EQ(s_beam_obj[0], projectile_);
}

// A path of 0.5 units: one step, two effects at its ends, and no sending.
TEST_F(Bolts, AHalfUnitPathMakesTwoEffects) {
    start(13);
    path(1, 2, 3, 1.5f, 2, 3);
    finish();
    ASSERT_EQ(made_.size(), 2u);
    for (const Made& m : made_) {
        EXPECT_EQ(m.effect, 309u);
        EXPECT_EQ(m.point, scratch());
        EXPECT_EQ(m.matrix, scratch() + 0x40);
        EXPECT_TRUE(m.identity);
        EXPECT_EQ(m.w, 1.0f);
        EXPECT_FLOAT_EQ(m.life, 0.6f);
    }
    EXPECT_FLOAT_EQ(made_[0].x, 1.0f);
    EXPECT_FLOAT_EQ(made_[1].x, 1.5f);
    EXPECT_EQ(at(1032), 0.0f) << "a path of 3 or less is flown";
    EXPECT_EQ(rd32(projectile_ + 1172), bow_) << "the bolt takes the bow hand's model";
}

// A path of 200 units: 72 steps (73 effects) along its first 120 units; the
// bolt is sent to 1.5 before its end at once.
TEST_F(Bolts, ALongPathIsTrailedAlongItsFirst120Units) {
    start(13);
    path(0, 0, 0, 0, 200, 0);
    finish();
    ASSERT_EQ(made_.size(), 73u);
    // The 72 steps share 120 units, so the effects lie about 1.67 apart: number 36 is at 60 and
    // number 72 at 120. Steps of one unit would take 120 of them; the cap stretches the steps
    // instead.
    for (size_t i = 0; i < made_.size(); i++) EXPECT_NEAR(made_[i].y, 120.0f * static_cast<float>(i) / 72.0f, 1e-3f) << i;
    EXPECT_FLOAT_EQ(at(1036), 198.5f);
    EXPECT_EQ(at(1048), 0.0f);
    EXPECT_EQ(at(1052), 0.0f);
}

// On a path of 40 units the usual step of 1 gives 40 steps and 41 effects, and the bolt is sent to
// 38.5. A step of 4 gives 10 steps and 11 effects. A step of 0 is held at 72 steps and a negative
// one at a single step.
TEST_F(Bolts, TheSwitchesOfTheTrailAndTheSending) {
    struct Case {
        const char* what;
        const char* name;
        const char* value;
        size_t effects;
        float now_y, first_life;
        uint32_t effect;
    } cases[] = {
        {"MK_BEAMNOPART: sent, no effects", "MK_BEAMNOPART", "1", 0, 38.5f, 0, 0},
        {"MK_BEAMFLY: not sent", "MK_BEAMFLY", "1", 41, 0.0f, 0.6f, 309},
        {"MK_BEAMSTEP 4", "MK_BEAMSTEP", "4", 11, 38.5f, 0.6f, 309},
        {"MK_BEAMSTEP 0: at most 72 steps", "MK_BEAMSTEP", "0", 73, 38.5f, 0.6f, 309},
        {"MK_BEAMSTEP -1: at least 1", "MK_BEAMSTEP", "-1", 2, 38.5f, 0.6f, 309},
        {"MK_BEAMPART 0x140", "MK_BEAMPART", "0x140", 41, 38.5f, 0.6f, 0x140},
        {"MK_COOP_BEAMLIFE 0.25", "MK_COOP_BEAMLIFE", "0.25", 41, 38.5f, 0.25f, 309},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        made_.clear();
        // Clears the position left by the previous case; otherwise the MK_BEAMFLY case would read
        // the 38.5 of the case before it and look sent.
        vavodo_fill(projectile_ + 1032, 0, 32);
        set_switch(c.name, c.value);
        start(13);
        path(0, 0, 0, 0, 40, 0);
        finish();
        EXPECT_EQ(made_.size(), c.effects);
        EXPECT_FLOAT_EQ(at(1036), c.now_y);
        if (!made_.empty()) {
            EXPECT_FLOAT_EQ(made_[0].life, c.first_life);
            EXPECT_EQ(made_[0].effect, c.effect);
        }
        set_switch(c.name, nullptr);
    }
}

TEST_F(Bolts, TheBoltKeepsItsOwnModelUnlessTheBowIsTheDefaultWeapon) {
    wr32(bow_ + 4, 0x12345678);
    start(13);
    path(0, 0, 0, 0, 10, 0);
    finish();
    EXPECT_EQ(rd32(projectile_ + 1172), 0u);
    wr32(bow_ + 4, kDefaultWeaponKey);
    set_switch("MK_BEAMARROW", "1");
    start(13);
    finish();
    EXPECT_EQ(rd32(projectile_ + 1172), 0u);
}

// The default tip: forward, to the side and up along the horizontal path.
TEST_F(Bolts, TheDefaultTipOffsets) {
    // The fixture's zero offset has to go before the default applies. The path (30, 40) has the
    // direction (0.6, 0.8), with (-0.8, 0.6) to its side. One unit forward and 1.1 to that side
    // give (-0.28, 1.46); a fixed-tip skin goes 1.2 forward and 1.4 to the other side, to (1.84,
    // 0.12).
    set_switch("MK_TIP", nullptr);
    struct Case {
        const char* what;
        int row;
        bool no_shield;
        float x, y, z;
    } cases[] = {
        {"the common tip", 2, false, 1.0f * 0.6f - 1.1f * 0.8f, 1.0f * 0.8f + 1.1f * 0.6f, 2.5f},
        {"a fixed-tip skin", 12, false, 1.2f * 0.6f + 1.4f * 0.8f, 1.2f * 0.8f - 1.4f * 0.6f, 3.6f},
        {"a fixed-tip skin with MK_NOSHIELD", 1, true, 1.0f * 0.6f - 1.1f * 0.8f, 1.0f * 0.8f + 1.1f * 0.6f, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        made_.clear();
        // The rows get the same contents, so it is the index in s_guest that selects the fixed
        // tip.
        s_skins[c.row] = s_skins[kSkin];
        s_guest = c.row;
        set_switch("MK_NOSHIELD", c.no_shield ? "1" : nullptr);
        start(13);
        path(0, 0, 0, 30, 40, 0);
        finish();
        ASSERT_FALSE(made_.empty());
        EXPECT_NEAR(made_[0].x, c.x, 1e-5f);
        EXPECT_NEAR(made_[0].y, c.y, 1e-5f);
        EXPECT_NEAR(made_[0].z, c.z, 1e-5f);
        EXPECT_NEAR(made_.back().x, 30.0f, 1e-4f);
        EXPECT_NEAR(made_.back().y, 40.0f, 1e-4f);
    }
}

// The staff: an object beside the shooter whose model has the hand-1 key;
// its tip is the mean of its four points. A model word outside guest RAM is
// not followed, even where its key would match.
class StaffTip : public Bolts {
protected:
    void SetUp() override {
        Bolts::SetUp();
        set_switch("MK_TIP", nullptr);
        s_skins[kSkin].weapon_key = kStaffKey;  // his hand-1 weapon
        s_skins[kSkin].weapon_hand = 1;
        staff_model_ = guest_ram(16);
        wr32(staff_model_ + 4, kStaffKey);
        staff_ = launcher_ + 0x100;
        // Four points, 16 bytes apart: x is 4, 5, 6, 7, y stays 5 and z is 6, 5, 4, 3, which makes
        // their mean (5.5, 5, 4.5).
        for (uint32_t k = 0; k < 4; k++) {
            wrf(staff_ + 288 + 16 * k, 4.0f + static_cast<float>(k));
            wrf(staff_ + 292 + 16 * k, 5.0f);
            wrf(staff_ + 296 + 16 * k, 6.0f - static_cast<float>(k));
        }
        // Below it, a model word in the image whose key word would match.
        wr32(launcher_ + 0x40 + 1172, 0x00050000);
        // With this key the object at launcher_ + 0x40 would match as soon as its model word was
        // followed, and the tip would be taken from the wrong object. The address has to be
        // rejected before the key is compared.
        wr32(0x00050004, kStaffKey);
        wr32(0x00050000 + 288, 0);
    }
    void staff_model(uint32_t model) { wr32(staff_ + 1172, model); }
    uint32_t staff_model_ = 0, staff_ = 0;
};

TEST_F(StaffTip, TheTrailStartsAtTheStaffTip) {
    staff_model(staff_model_);
    start(13);
    // From the path's own start this end lies almost 9 units away and would take several steps.
    // Two effects come out because the trail is measured from the staff's tip.
    path(0, 0, 0, 5.5f, 5.5f, 4.5f);
    finish();
    ASSERT_EQ(made_.size(), 2u) << "the half unit from the tip (5.5, 5, 4.5)";
    EXPECT_FLOAT_EQ(made_[0].x, 5.5f);
    EXPECT_FLOAT_EQ(made_[0].y, 5.0f);
    EXPECT_FLOAT_EQ(made_[0].z, 4.5f);
}

TEST_F(StaffTip, TheSecondHandsResourceIsTheStaffToo) {
    // No key is written into this model, so it has to be recognised by its address being the one
    // in s_sword_res.
    s_sword_res = guest_ram(16);
    staff_model(s_sword_res);
    start(13);
    path(0, 0, 0, 5.5f, 5.5f, 4.5f);
    finish();
    ASSERT_FALSE(made_.empty());
    EXPECT_FLOAT_EQ(made_[0].x, 5.5f);
}

TEST_F(StaffTip, AStaffTooFarOrNoneGivesTheDefaultTip) {
    // A missing model and one outside guest RAM both fall back. The path runs along y, so the side
    // offset of 1.1 shows as x = -1.1.
    for (uint32_t model : {0u, 0x00050000u}) {
        SCOPED_TRACE(model);
        made_.clear();
        staff_model(model);
        start(13);
        path(0, 0, 0, 0, 30, 0);
        finish();
        ASSERT_FALSE(made_.empty());
        EXPECT_NEAR(made_[0].x, -1.1f, 1e-5f);
        EXPECT_NEAR(made_[0].z, 2.5f, 1e-5f);
    }
    made_.clear();
    staff_model(staff_model_);
    start(13);
    // The launcher and the staff stay where they were. Moving the path's start is enough to put
    // the staff too far away, so the distance is taken from that start; from the origin the tip is
    // about 8.7 away and is accepted.
    path(-20, 0, 0, -20, 30, 0);  // the tip (5.5, 5, 4.5) lies 25.5 away in x
    finish();
    ASSERT_FALSE(made_.empty());
    EXPECT_NEAR(made_[0].x, -21.1f, 1e-5f);
}

TEST_F(StaffTip, WithMkTipAFoundStaffLeavesTheStart) {
    set_switch("MK_TIP", "9,9,9");
    staff_model(staff_model_);
    start(13);
    // Neither the staff's tip nor the offset of 9 may be used here. Two effects on this half-unit
    // path, the first at (1, 1, 1), show that the start was not moved.
    path(1, 1, 1, 1, 1.5f, 1);
    finish();
    ASSERT_EQ(made_.size(), 2u);
    EXPECT_FLOAT_EQ(made_[0].x, 1.0f);
    EXPECT_FLOAT_EQ(made_[0].z, 1.0f);
}

TEST_F(Bolts, TheCastersShotsAlternateTheBlueBolt) {
    s_skins[kSkin].key = "vaxarath";
    std::vector<int> blue;
    for (int n = 0; n < 3; n++) {
        start(13);
        path(0, 0, 0, 0, 10, 0);
        finish();
        blue.push_back(s_bolt_blue);
    }
    // By turns the fourth shot would be blue; with this byte at 0 it must not be.
    wr8(kRangedTopByte, 0);
    start(13);
    finish();
    blue.push_back(s_bolt_blue);
    EXPECT_EQ(blue, (std::vector<int>{0, 1, 0, 0}));
}

// Player 2 in co-op, skin 3 (his play-as skin), his character planted.
class PlayerTwoBolts : public Bolts {
protected:
    // The hero's row is copied to skin 3, so player 2 has the same bolt flag and key. His block
    // has to reach past +1172, where his lock is held.
    void SetUp() override {
        Bolts::SetUp();
        s_skins[3] = s_skins[kSkin];
        s_coop_skin = 1;
        s_playas = 3;
        p2_ = guest_ram(0x500);
        set_coop_mode(3);
        coop_p2 = p2_;
        wr32(fixes::kPlayer, p2_);  // his context is live while he shoots
    }
    void p2_launch(float ey) {
        start(13, p2_);
        path(0, 0, 0, 0, ey, 0);
        finish();
    }
    uint32_t p2_ = 0;
};

TEST_F(PlayerTwoBolts, HisTrailWaitsUntilACallOutsideHisContext) {
    // Keeps the path's end as the launch set it. Without this switch his aim would replace the
    // path of 0.5 by one of 60 units, and the trail would be far longer than two effects.
    set_switch("MK_COOP_BEAMGAMEAIM", "1");
    p2_launch(0.5f);
    EXPECT_EQ(s_beam_p2skin[0], 3);
    EXPECT_EQ(s_beam_p2obj_log[0], projectile_);
    // The launch slot is emptied as for the hero, while the log's slot keeps the object, which the
    // progress log needs on later updates.
    EXPECT_EQ(s_beam_p2obj[0], 0u);
    EXPECT_EQ(s_p2beam_n, 1);
    EXPECT_TRUE(made_.empty());
    HookRegs r{0, 0, 0, g_esp};
    mk_hk(kHookSelectNext, 0, &r);
    EXPECT_TRUE(made_.empty()) << "still his context";
    wr32(fixes::kPlayer, 0x80001000);
    mk_hk(kHookSelectNext, 1, &r);
    ASSERT_EQ(made_.size(), 2u);
    EXPECT_TRUE(made_[0].identity);
    EXPECT_EQ(s_p2beam_n, 0);
}

TEST_F(PlayerTwoBolts, AFifthWaitingTrailIsDropped) {
    set_switch("MK_COOP_BEAMGAMEAIM", "1");
    set_switch("MK_COOP_BEAMLOG", "1");
    // Nothing drains between these launches, because the player word still names him: four trails
    // wait and the fifth finds no slot.
    for (int n = 0; n < 5; n++) p2_launch(0.5f);
    EXPECT_EQ(s_p2beam_n, 4);
    // With no player 2 set the context can't be his, so the next hooked call drains the queue:
    // four trails of two effects make eight.
    coop_p2 = 0;
    LogLines log;
    HookRegs r{0, 0, 0, g_esp};
    mk_hk(kHookSelectNext, 0, &r);
    EXPECT_EQ(made_.size(), 8u);
    EXPECT_TRUE(log.has("[COOPBEAM] 4 beam(s) of player 2 spawned out of his context\n"));
}

TEST_F(PlayerTwoBolts, WithMkCoopBeamnowHisTrailIsMadeAtOnce) {
    set_switch("MK_COOP_BEAMGAMEAIM", "1");
    set_switch("MK_COOP_BEAMNOW", "1");
    p2_launch(0.5f);
    EXPECT_EQ(made_.size(), 2u);
    EXPECT_EQ(s_p2beam_n, 0);
}

// His aim: his lock target when it is a live character, else 10 units ahead.
TEST_F(PlayerTwoBolts, HisAim) {
    // The lock at his +1172 names the target at +152; the target has its class at +0, its position
    // at +240, its state at +276 and its alive word at +764. State 2 or an alive word of 0 sends
    // the aim back to his facing.
    const uint32_t lock = guest_ram(0x100), target = guest_ram(0x300);
    wr32(p2_ + 1172, lock);
    wrf(p2_ + 112, 0.0f);
    // A facing of length 2 shows that it is normalised: used as it is, it would put the 30-unit
    // end at 60.
    wrf(p2_ + 116, 2.0f);
    wrf(target + 240, 0.0f);
    wrf(target + 244, 80.0f);
    wrf(target + 248, -2.6f);
    struct Case {
        const char* what;
        uint32_t cls, state, alive;
        float end_y, expect_y;
    } cases[] = {
        {"no lock, a path of 30: 30 ahead", 0, 3, 1, 30, 30},
        {"no lock, a path of 300: 60 ahead", 0, 3, 1, 300, 60},
        {"no lock, a path of 19.9: 60 ahead", 0, 3, 1, 19.9f, 60},
        {"locked: 6 past the target", 0x001741C0, 3, 1, 30, 86},
        {"locked on a target in state 2: ahead", 0x001741C0, 2, 1, 30, 30},
        {"locked on a dead target: ahead", 0x001741C0, 3, 0, 30, 30},
    };
    // Without a lock a length of 30 is kept, whereas 19.9 and 300 are both replaced by 60. With a
    // lock the target's distance counts: 80 plus 6 gives 86.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wr32(lock + 152, c.cls ? target : 0);
        wr32(target, c.cls);
        wr32(target + 276, c.state);
        wr32(target + 764, c.alive);
        // Made at once, the trails of these six launches don't pile up in the four waiting slots.
        set_switch("MK_COOP_BEAMNOW", "1");
        made_.clear();
        p2_launch(c.end_y);
        EXPECT_NEAR(at(1020), c.expect_y, 1e-3f);
        EXPECT_NEAR(at(1016), 0.0f, 1e-5f);
    }
}

TEST_F(PlayerTwoBolts, ThePathStartsAtHimWithMkCoopP2Gamestart) {
    set_switch("MK_COOP_BEAMGAMEAIM", "1");
    set_switch("MK_COOP_P2GAMESTART", "1");
    wrf(p2_ + 240, 7.0f);
    wrf(p2_ + 244, 8.0f);
    wrf(p2_ + 248, 9.0f);
    // The origin laid by path() is overwritten with his own position, raised by 1.4: +1000 becomes
    // 7 and +1008 becomes 10.4.
    p2_launch(30);
    EXPECT_FLOAT_EQ(at(1000), 7.0f);
    EXPECT_FLOAT_EQ(at(1008), 9.0f + 1.4f);
}

TEST_F(PlayerTwoBolts, HisBoltsProgressIsLoggedEverySecond) {
    set_switch("MK_COOP_BEAMGAMEAIM", "1");
    set_switch("MK_COOP_BEAMLOG", "1");
    p2_launch(30);
    LogLines log;
    // The time counts from the first update at 50000. At 51000 exactly 1000 ms have passed and no
    // line is due yet; 51001 is the fourth update and writes it; 51500 comes 499 ms after that
    // line and stays silent.
    for (uint64_t t : {50000u, 50500u, 51000u, 51001u, 51500u}) {
        now() = t;
        HookRegs r{0, projectile_, 0, g_esp};
        mk_hk(kHookProjectileHits, 0, &r);
    }
    const std::string& text = log.text();
    EXPECT_NE(text.find("[COOPBEAM] bolt "), std::string::npos);
    EXPECT_NE(text.find(" at 1001 ms: 4 updates, at "), std::string::npos) << text;
    EXPECT_EQ(text.find(" at 1500 ms"), std::string::npos);
}

}  // namespace

namespace VAVODO_TEST_FILE {

TEST_F(Bolts, TheShotAndProjectileLogs) {
    set_switch("MK_SHOTLOG", "1");
    set_switch("MK_PROJLOG", "1");
    const uint32_t header = guest_ram(16), via = guest_ram(16), far = guest_ram(16);
    // Pointers found in the projectile are logged with the four words they lead to: header shows
    // its first word, via its fourth, at +12.
    wr32(header, 0x47425820);
    wr32(via + 12, far);
    wr32(far, 0x62787270);
    wr32(projectile_ + 0x20, header);
    wr32(projectile_ + 0x24, via);
    start(13);
    path(1, 2, 3, 1, 12, 3);
    LogLines log;
    finish();
    char line[160];
    std::snprintf(line, sizeof line, "[BEAM]   +020 %08X -> 47425820 00000000 00000000 00000000\n", header);
    EXPECT_TRUE(log.has(line)) << log.text();
    std::snprintf(line, sizeof line, "[BEAM]   +024 %08X -> 00000000 00000000 00000000 %08X\n", via, far);
    EXPECT_TRUE(log.has(line));
    std::snprintf(line, sizeof line, "[BEAM] bolt %08X model 00000000 (key 00000000), the bow hand's %08X (key 6E0B0E00)\n",
                  projectile_, bow_);
    EXPECT_TRUE(log.has(line));
    EXPECT_TRUE(log.has("[BEAM] bolt sent to its end (10.0 units)\n"));
    // A path of 10 units gives 10 steps and 11 effects; the effect number is printed in hex, 0x135
    // being 309.
    EXPECT_TRUE(log.has("[BEAM] 11 particles 135 over 10.0 from 1.00 2.00 3.00\n"));
}

TEST_F(PlayerTwoBolts, TheCoopBeamLogs) {
    set_switch("MK_COOP_BEAMLOG", "1");
    wrf(p2_ + 240, 1.0f);
    wrf(p2_ + 112, 1.0f);
    LogLines log;
    // One launch more than the 12 start lines that are written; the aim line has no such limit
    // here.
    for (int n = 0; n < 13; n++) p2_launch(30);
    const std::string& text = log.text();
    EXPECT_EQ(count_of(text, "[COOPBEAM] start "), 12u);
    char line[200];
    // The start line shows the end as the launch laid it, 30 along y, before his aim replaces it.
    // The aim line shows the point 10 units from the path's start along his facing, and a beam
    // that keeps the length of 30.
    std::snprintf(line, sizeof line,
                  "[COOPBEAM] start 0.00 0.00 0.00 aim 0.00 30.00 0.00 | P2 1.00 0.00 0.00 | player %08X 1.00 0.00 0.00\n",
                  p2_);
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_NE(text.find("[COOPBEAM] aimed at (no lock) ahead 00000000: 10.00 0.00 0.00, the beam 30.0 long\n"),
              std::string::npos);
    EXPECT_EQ(count_of(text, "[COOPBEAM] aimed at"), 13u);
}

}  // namespace

namespace VAVODO_TEST_FILE {

// The hero's bolt through the game's own launch: the wrapper marks it and
// makes it a bolt, the launch lays its path out (start from the launcher,
// end at the aim), and the bolt work sends it there and trails it.
TEST_F(Bolts, ABoltThroughTheGamesLaunch) {
    // The game's launch lays the path here, so path() isn't called. The lookup is faked to answer
    // with the bench's record for whatever type it is asked for.
    FakeFn lookup(0x0006D690, 0), arc(0x000D6530, 4), angle(0x000189F0, 0), placed(0x0016E000, 4);
    lookup.args(1).body([this](const FakeCall& c) { g_eax = record(c.arg(0)); });
    angle.args(2).body([](const FakeCall&) { vavodo_fpush(0.0); });
    const uint32_t vt = guest_ram(0x80);
    FakeVtable(vt).slot(0x64, placed);
    wr32(projectile_, vt);
    const uint32_t aim = guest_ram(16), velocity = guest_ram(16);
    // The launcher stands at (1, 2, 3), so this aim makes a path of 40 units along y: the bolt is
    // sent to 42 - 1.5 = 40.5, and steps of one unit make 41 effects.
    wrf(aim, 1.0f);
    wrf(aim + 4, 42.0f);
    wrf(aim + 8, 3.0f);
    wrf(velocity + 4, 10.0f);
    GuestCall(0x000D9460)
        .ecx(projectile_)
        .args({launcher_, aim, velocity, 13, 0, shooter_})
        .pops(20)
        .result(Result::Eax)
        .run();
    // The first lookup already asks for 15, so the type was changed before the launch chose its
    // record.
    EXPECT_EQ(lookup.calls.at(0).arg(0), 15u) << "launched as a bolt";
    EXPECT_EQ(rd32(projectile_ + 976), 15u);
    EXPECT_FLOAT_EQ(at(1000), 1.0f);
    EXPECT_FLOAT_EQ(at(1020), 42.0f);
    EXPECT_FLOAT_EQ(at(1036), 40.5f) << "sent to its end";
    EXPECT_FLOAT_EQ(at(1052), 2.0f);
    EXPECT_EQ(rd32(projectile_ + 1172), bow_);
    ASSERT_EQ(made_.size(), 41u);
    EXPECT_FLOAT_EQ(made_.front().y, 2.0f);
    EXPECT_FLOAT_EQ(made_.back().y, 42.0f);
    EXPECT_EQ(s_beam_obj[0], 0u);
}

}  // namespace
