// The scripted shot: the player's kind from its weapon grade, no shot
// without ammo (0 and negative), the shot offset turned by the heading (and
// the quarter turn of a turned brain owner), the speed by role, hero, rapid
// fire and kind, the straight launch without a target, the aimed launch and
// its message when the target is faced, none when it is not, and the ammo
// used only by a shot that left (not by the player's free shots).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// kPlayer is a 32-bit pointer that the tests set to the character's address, or to 0 when the
// shooter is not the player. The other two are single-byte flags, so they are written with wr8.
constexpr uint32_t kPlayer = 0x0043B15C, kRapidShots = 0x0043B1D0, kFreeShots = 0x0043B215;

// The shot at 0x00083A10 runs for real while the functions it calls are fakes, so the tests judge
// it by recorded arguments, return addresses and the ammo left. The return addresses 0x00083A11 to
// 0x00083A19 each belong to a different call: grade, rotation, transform, hero, scale, straight
// launch, facing, aimed launch and message, in that order.
class ScriptedShot : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The speeds are distinct, so a result names the constant that was read: 11 is the common
        // speed, 13, 17, 19, 23 and 29 are the special ones and 1.5 is the rapid-fire factor. All
        // are exact in binary, which lets the tests compare bits.
        ImagePlanter()
            .f32(0x0017412C, 3.0f)    // P
            .f32(0x0018AC34, 0.375f)  // share of P for the facing limit
            .f32(0x00174128, 1.25f)   // the turned owner's extra heading
            .f32(0x001707F0, 11.0f)
            .f32(0x001707EC, 13.0f)
            .f32(0x001707A8, 17.0f)
            .f32(0x00170590, 1.5f)
            .f32(0x001742AC, 19.0f)
            .f32(0x001742B0, 23.0f)
            .f32(0x00170A8C, 29.0f);
        grade_.emplace(0x0009BD60, 0);
        grade_->returns_eax(24);
        hero_.emplace(0x000D2310, 0);
        hero_->returns_eax(2);
        rotation_.emplace(0x000278F0, 12);
        rotation_->args(3);
        transform_.emplace(0x000257B0, 8);
        transform_->args(2);
        scale_.emplace(0x0001D740, 4);
        scale_->args(1);
        facing_.emplace(0x00082700, 0);
        // The default answer is "faced", so a test only has to set a target to reach the aimed
        // launch.
        facing_->args(2).returns_eax(1);
        straight_.emplace(0x000D4460, 0);
        // Only the low byte carries the answer. The upper bytes are filled so that a test of the
        // whole of eax would also take the failure value 0xFFFFFF00 for a success.
        straight_->args(4).returns_eax(0xFFFFFF01u);
        aimed_.emplace(0x000D4500, 0);
        aimed_->args(7).returns_eax(0xFFFFFF01u);
        post_.emplace(0x000C7030, 16);
        post_->args(4);
        c_ = heap(character::kBytes);
        // The sizes must cover the furthest fields the tests write: the target pointer at brain +
        // 0x98 and the turned byte at owner + 0x355.
        brain_ = heap(0xA0);
        owner_ = heap(0x360);
        wr32(c_ + character::kBrain, brain_);
        wr32(brain_ + 4, owner_);
        wrf(c_ + game_object::kHeading, 0.5f);
        // Role 5 has no speed of its own, so the default shot flies at 11.0.
        wr32(c_ + game_object::kKindCode, 5);
        wr16(c_ + character::kAmmo, 3);
        point_ = heap(16);
    }
    // Kind 7 has no speed of its own either, which leaves role, hero and rapid fire to decide. The
    // callee pops both arguments, 8 bytes.
    void shoot(uint32_t kind = 7) {
        GuestCall(0x00083A10).ecx(c_).args({point_, kind}).pops(8).run();
    }
    // The count is signed 16-bit: 0xFFFF in memory has to come back as -1.
    int16_t ammo() const { return static_cast<int16_t>(rd16(c_ + character::kAmmo)); }
    // This reads the first recorded scale call, so a test that checks the speed of several shots
    // must clear the calls between them.
    uint32_t speed() const { return scale_->calls.at(0).arg(0); }
    std::optional<FakeFn> grade_, hero_, rotation_, transform_, scale_, facing_, straight_, aimed_, post_;
    uint32_t c_ = 0, brain_ = 0, owner_ = 0, point_ = 0;
};

// Follows one vector through the calls: the offset at kScriptPoint is turned by the heading
// matrix, scaled to 11.0 and handed to the launch. Comparing the pointers of successive calls
// proves that each step works on the result of the one before.
TEST_F(ScriptedShot, StraightAheadWithoutATarget) {
    shoot();
    ASSERT_EQ(rotation_->calls.size(), 1u);
    const FakeCall& r = rotation_->calls[0];
    EXPECT_EQ(r.ra, 0x00083A12u);
    EXPECT_EQ(r.arg(0), 0u);
    EXPECT_EQ(r.arg(1), 0u);
    EXPECT_EQ(r.arg(2), vavodo_bits(0.5f));
    const FakeCall& t = transform_->calls.at(0);
    EXPECT_EQ(t.ra, 0x00083A13u);
    EXPECT_EQ(t.ecx, r.ecx) << "the offset is turned by the matrix just built";
    EXPECT_EQ(t.arg(1), c_ + character::kScriptPoint);
    const FakeCall& s = scale_->calls.at(0);
    EXPECT_EQ(s.ra, 0x00083A15u);
    EXPECT_EQ(s.ecx, t.arg(0)) << "the turned offset is scaled";
    EXPECT_EQ(speed(), vavodo_bits(11.0f));
    ASSERT_EQ(straight_->calls.size(), 1u);
    const FakeCall& l = straight_->calls[0];
    EXPECT_EQ(l.ra, 0x00083A16u);
    EXPECT_EQ(l.arg(0), c_);
    EXPECT_EQ(l.arg(1), point_) << "the shot leaves from the point";
    EXPECT_EQ(l.arg(2), s.ecx);
    EXPECT_EQ(l.arg(3), 7u);
    EXPECT_EQ(ammo(), 2);
    // With no player set, neither the grade nor the hero is asked for; with no target, the facing
    // check, the aimed launch and the message are all skipped.
    EXPECT_EQ(grade_->calls.size() + hero_->calls.size() + facing_->calls.size() + aimed_->calls.size() +
                  post_->calls.size(),
              0u);
}

TEST_F(ScriptedShot, NoAmmoNoShot) {
    for (int16_t left : {0, -1, -32768}) {
        // The cast keeps the bit pattern, so -32768 is stored as 0x8000. A check for zero alone,
        // or an unsigned one, would let the negative counts shoot.
        wr16(c_ + character::kAmmo, static_cast<uint16_t>(left));
        shoot();
        EXPECT_EQ(ammo(), left);
    }
    EXPECT_EQ(rotation_->calls.size() + straight_->calls.size(), 0u);
    // One round does leave, which shows that the silence above came from the count and not from
    // the set-up.
    wr16(c_ + character::kAmmo, 1);
    shoot();
    EXPECT_EQ(ammo(), 0) << "the last shot";
    EXPECT_EQ(straight_->calls.size(), 1u);
}

TEST_F(ScriptedShot, AFailedLaunchUsesNoAmmo) {
    // The low byte is 0 while eax as a whole is not, so the ammo must depend on the low byte.
    straight_->returns_eax(0xFFFFFF00u);
    shoot();
    EXPECT_EQ(straight_->calls.size(), 1u);
    EXPECT_EQ(ammo(), 3);
}

TEST_F(ScriptedShot, ATurnedBrainOwnerAddsTheQuarterTurn) {
    // The byte in the brain's owner adds 1.25 to the heading: 0.5 + 1.25 = 1.75.
    wr8(owner_ + 0x355, 1);
    shoot();
    EXPECT_EQ(rotation_->calls.at(0).arg(2), vavodo_bits(1.75f));
    // The calls are not cleared here, so each shot is looked up by its index. The turned byte
    // stays set in the detached owner, and only the null link keeps it from counting.
    wr32(brain_ + 4, 0);
    shoot();
    EXPECT_EQ(rotation_->calls.at(1).arg(2), vavodo_bits(0.5f)) << "no owner: the heading alone";
    wr32(c_ + character::kBrain, 0);
    shoot();
    EXPECT_EQ(rotation_->calls.at(2).arg(2), vavodo_bits(0.5f)) << "no brain: the heading, no target";
    // These three shots use up the three rounds from the set-up; a fourth would need a refill.
    EXPECT_EQ(straight_->calls.size(), 3u);
}

// Kinds 8, 24 and 10 fix the speed at 19, 23 and 29 whatever the rest says. Otherwise a player
// with hero 3 gets 17, roles 1 and 2 get 13 and the others 11. Rapid fire multiplies by 1.5 for
// role 1 alone: 13 becomes 19.5 and 17 becomes 25.5, while role 2 stays at 13. Kinds 9, 11, 23 and
// 25 check the neighbours of the special ones.
TEST_F(ScriptedShot, TheSpeeds) {
    struct Case {
        uint32_t role, kind;
        bool player, rapid;
        uint32_t hero;
        float speed;
    } const cases[] = {
        {5, 7, false, false, 0, 11.0f},   {0, 7, false, false, 0, 11.0f},  {1, 7, false, false, 0, 13.0f},
        {2, 7, false, false, 0, 13.0f},   {3, 7, false, false, 0, 11.0f},  {1, 7, false, true, 0, 19.5f},
        {2, 7, false, true, 0, 13.0f},    {5, 7, false, true, 0, 11.0f},   {5, 7, true, false, 3, 17.0f},
        {5, 7, true, false, 2, 11.0f},    {1, 7, true, false, 2, 13.0f},   {1, 7, true, false, 3, 17.0f},
        {1, 7, true, true, 3, 25.5f},     {5, 8, false, false, 0, 19.0f},  {1, 24, false, true, 0, 23.0f},
        {5, 10, true, false, 3, 29.0f},   {5, 9, false, false, 0, 11.0f},  {5, 11, false, false, 0, 11.0f},
        {5, 23, false, false, 0, 11.0f},  {5, 25, false, false, 0, 11.0f},
    };
    for (const Case& k : cases) {
        scale_->calls.clear();
        wr32(c_ + game_object::kKindCode, k.role);
        wr8(kRapidShots, k.rapid ? 1 : 0);
        wr32(kPlayer, k.player ? c_ : 0);
        // The player's kind is replaced by the grade, so the fake has to return the case's own
        // kind.
        grade_->returns_eax(k.kind);
        hero_->returns_eax(k.hero);
        hero_->calls.clear();
        // Refilled for each case, since three rounds would not last through the table.
        wr16(c_ + character::kAmmo, 3);
        shoot(k.kind);
        EXPECT_EQ(speed(), vavodo_bits(k.speed)) << k.role << " " << k.kind << " " << k.player << " " << k.rapid << " " << k.hero;
        // The hero matters only for the player, and only when the kind has not already fixed the
        // speed.
        if (k.player && k.kind != 8 && k.kind != 24 && k.kind != 10) {
            ASSERT_EQ(hero_->calls.size(), 1u);
            EXPECT_EQ(hero_->calls[0].ra, 0x00083A14u);
        } else {
            EXPECT_EQ(hero_->calls.size(), 0u);
        }
    }
}

TEST_F(ScriptedShot, ThePlayerShootsItsWeaponGrade) {
    wr32(kPlayer, c_);
    grade_->returns_eax(10);
    // The 7 passed in is overridden by grade 10, which shows both in the launch argument and in
    // the speed of 29.
    shoot(7);
    ASSERT_EQ(grade_->calls.size(), 1u);
    EXPECT_EQ(grade_->calls[0].ra, 0x00083A11u);
    EXPECT_EQ(straight_->calls.at(0).arg(3), 10u);
    EXPECT_EQ(speed(), vavodo_bits(29.0f));
    EXPECT_EQ(ammo(), 2);
    wr16(c_ + character::kAmmo, 0);
    shoot(7);
    EXPECT_EQ(grade_->calls.size(), 2u) << "the grade is asked before the ammo";
    EXPECT_EQ(straight_->calls.size(), 1u);
}

TEST_F(ScriptedShot, ThePlayersFreeShots) {
    wr32(kPlayer, c_);
    wr8(kFreeShots, 1);
    shoot();
    EXPECT_EQ(straight_->calls.size(), 1u);
    EXPECT_EQ(ammo(), 3);
    // The free-shot flag stays set; only the player pointer changes, so the flag alone must not
    // spare the ammo.
    wr32(kPlayer, 0);
    shoot();
    EXPECT_EQ(ammo(), 2) << "another character's shots still use ammo";
}

TEST_F(ScriptedShot, AimedAtAFacedTarget) {
    const uint32_t target = heap(character::kBytes);
    // The target is found through the brain, at offset 0x98.
    wr32(brain_ + 0x98, target);
    shoot(9);
    ASSERT_EQ(facing_->calls.size(), 1u);
    const FakeCall& f = facing_->calls[0];
    EXPECT_EQ(f.ra, 0x00083A17u);
    // The two positions travel in eax and ecx, while the heading and the limit are on the stack.
    // The limit is 3.0 x 0.375 = 1.125.
    EXPECT_EQ(f.eax, c_ + game_object::kPosition);
    EXPECT_EQ(f.ecx, target + game_object::kPosition);
    EXPECT_EQ(f.arg(0), vavodo_bits(0.5f));
    EXPECT_EQ(f.arg(1), vavodo_bits(1.125f)) << "P x the share";
    ASSERT_EQ(aimed_->calls.size(), 1u);
    const FakeCall& a = aimed_->calls[0];
    EXPECT_EQ(a.ra, 0x00083A18u);
    EXPECT_EQ(a.arg(0), c_);
    EXPECT_EQ(a.arg(1), point_);
    EXPECT_EQ(a.arg(2), target + game_object::kPosition);
    EXPECT_EQ(a.arg(3), scale_->calls.at(0).ecx);
    EXPECT_EQ(a.arg(4), 9u);
    EXPECT_EQ(a.arg(5), 0u);
    EXPECT_EQ(a.arg(6), 0u);
    ASSERT_EQ(post_->calls.size(), 1u);
    const FakeCall& m = post_->calls[0];
    EXPECT_EQ(m.ra, 0x00083A19u);
    EXPECT_EQ(m.ecx, 0x0043C628u);
    EXPECT_EQ(m.arg(0), 29u);
    EXPECT_EQ(m.arg(1), brain_);
    EXPECT_EQ(m.arg(2), c_);
    EXPECT_EQ(m.arg(3), 0u);
    EXPECT_EQ(straight_->calls.size(), 0u);
    EXPECT_EQ(ammo(), 2);
    // The launch fails through its low byte, so the count stays at the 2 left by the first shot.
    aimed_->returns_eax(0xFFFFFF00u);
    shoot(9);
    EXPECT_EQ(ammo(), 2) << "no slot: no shot left";
}

// Turning away from the target does not fall back to the straight launch: nothing is fired, posted
// or used up.
TEST_F(ScriptedShot, AnUnfacedTargetIsNotShot) {
    wr32(brain_ + 0x98, heap(character::kBytes));
    facing_->returns_eax(0);
    shoot();
    EXPECT_EQ(facing_->calls.size(), 1u);
    EXPECT_EQ(aimed_->calls.size() + straight_->calls.size() + post_->calls.size(), 0u);
    EXPECT_EQ(ammo(), 3);
}

}  // namespace
