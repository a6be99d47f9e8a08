// The Sylvar in versus: blows on the level's enemies (spacing, damage bounds,
// reach, height and arc, raised shields through the prop-hit handler, kills
// through the input dispatch or the die method), the box weapons noted, the
// hands at his reach or on an enemy, the hands out of the way of the contact
// pass (through the real contact-pass override), a blow through the real
// attack-box override, the impact sound and its ring, and the kill.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/coop_combat_test.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/sound_rules.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_sylvar.h"
#include "mods/versus/vs_sound_seam.h"
#include "mods/versus/vs_voices.h"
#include "runtime/guest_context.h"
#include "runtime/guest_math.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Guest addresses of the game functions that the fixture covers with fakes. What the Sylvar's code
// asks of the game is read from their recorded calls.
constexpr uint32_t kInput = 0x00053090, kDie = 0x000838E0, kPropHit = 0x00091920, kSound = 0x000C3B90;
// The attack-box post and the contact pass are entered for real by the tests. The box allocation
// and the contact body lie further inside them and are faked, which gives a look at the state in
// the middle of the call.
constexpr uint32_t kAttackBox = 0x000BA020, kBoxAlloc = 0x000C7950, kBoxDebugSwitch = 0x0043BAC0;
constexpr uint32_t kContactPass = 0x000BE0D0, kContactBodyEntry = 0x000E6080, kWeaponTestList = 0x0043B0E8;
constexpr uint32_t kHeroByte = 0x004AB69D;
// Byte offsets into characters and weapon objects alike. Facing and positions are floats 4 bytes
// apart, the health is a signed 32-bit word.
constexpr uint32_t kFacing = 0x70, kPrev = 0x90, kPos = 0xF0, kHealth = 0x2FC, kShieldWord = 0x5EC;
// kGameReturn is the return address the fakes must see on calls made into the game.
constexpr uint32_t kGameReturn = 0x000D19A2, kParrySound = 221;

// Two clones stand 30 units apart along x, both facing +y, with fakes in place of the game's input
// dispatch, die method, prop-hit handler and sound. An enemy at (0, y) is therefore before player
// 1 and one at (30, y) before the twin, each out of the other's reach.
class VsSylvar : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        twin_ = plant_clone_pair(30.0f);
        p1_ = coop_first_char;
        set_versus_on(1);
        face(p1_, 0.0f, 1.0f);
        face(twin_, 0.0f, 1.0f);
        input_ = std::make_unique<FakeFn>(kInput, 4);
        die_ = std::make_unique<FakeFn>(kDie, 0);
        prop_hit_ = std::make_unique<FakeFn>(kPropHit, 4);
        sound_ = std::make_unique<FakeFn>(kSound, 0);
        // The ten argument words of a sound call are recorded, since the impact test compares all
        // of them.
        sound_->args(10);
    }
    void TearDown() override {
        // The fakes are taken out before the base class clears up, the reverse of the order in
        // SetUp.
        input_.reset();
        die_.reset();
        prop_hit_.reset();
        sound_.reset();
        wr8(kHeroByte, 0);
        CoopCombatTest::TearDown();
    }

    // The game's sounds played with the parry sound's id (the clang), and
    // the character standing where the n-th of them played.
    size_t clangs() const {
        size_t n = 0;
        // The comparison yields 0 or 1, so only calls with the parry sound's id add to the count.
        for (const FakeCall& call : sound_->recorded()) n += call.arg(0) == kParrySound;
        return n;
    }
    uint32_t clang_at(size_t n) const {
        for (const FakeCall& call : sound_->recorded()) {
            // n is counted down only for parry sounds, because the first half of the condition
            // ends the test for all others. With n = 1 the first clang is passed over and the
            // second is used.
            if (call.arg(0) != kParrySound || n-- != 0) continue;
            // Positions are compared as raw words, as the sound got them. The lower bound keeps
            // empty list entries from being read as characters.
            for (uint32_t c : coop_chars)
                if (c >= 0x10000 && rd32(c + kPos) == call.arg(3) && rd32(c + kPos + 4) == call.arg(4)) return c;
        }
        // 0 means that there was no such clang, or that nobody in the character list stands where
        // it played.
        return 0;
    }
    static void face(uint32_t c, float x, float y) {
        wrf(c + kFacing, x);
        wrf(c + kFacing + 4, y);
    }
    static void put(uint32_t o, float x, float y, float z) {
        wrf(o + kPos, x);
        wrf(o + kPos + 4, y);
        wrf(o + kPos + 8, z);
    }
    // The side's hero is the Sylvar: player 1 as hero 4's extra hero, or the
    // live slot's pick.
    static void sylvar_plays(int side) {
        // Side 0 needs all three: the extra heroes on, hero 4 as the game's hero, and the Sylvar
        // as the extra hero's skin. Any other side gets the live slot's pick.
        if (side == 0) {
            s_on = 1;  // the extra heroes on, hero 4 wearing the Sylvar's skin
            wr8(kHeroByte, 4);
            s_guest = skin_by_name("sylvar");
        } else {
            mk_coop_p2_char_now = "sylvar";
        }
    }
    // A level enemy in the character list.
    uint32_t foe(float x, float y, float z = 0.0f, int32_t health = 1000) {
        character_plan plan;
        // Role 3 makes the character an enemy. A test that wants one left alone writes 2 at +0x114
        // instead.
        plan.x = x, plan.y = y, plan.z = z, plan.health = health, plan.maximum = health, plan.role = 3;
        const uint32_t e = plant_character(plan);
        // The list only grows here, so tests that loop over cases set coop_nchars to 0 first to
        // forget the enemies before.
        coop_chars[coop_nchars++] = e;
        return e;
    }
    // A weapon object of the level's list owned by `owner`.
    uint32_t weapon(uint32_t owner, float x = 0.0f, float y = 0.0f, float z = 0.0f) {
        const uint32_t w = plant_weapon_object({0, 0, owner});
        put(w, x, y, z);
        // Both positions start alike, because the code under test moves the two together and the
        // tests look at both.
        wrf(w + kPrev, x), wrf(w + kPrev + 4, y), wrf(w + kPrev + 8, z);
        coop_wobjs[coop_nwobjs++] = w;
        return w;
    }
    uint32_t shield(uint32_t owner, int32_t health, bool raised = true) {
        const uint32_t w = weapon(owner);
        wr32(w + kHealth, static_cast<uint32_t>(health));
        // Bit 0 of this word tells a raised shield, 0x11, from a lowered one, 0x10.
        wr32(w + kShieldWord, raised ? 0x11u : 0x10u);
        return w;
    }
    static int32_t health(uint32_t c) { return static_cast<int32_t>(rd32(c + kHealth)); }
    // The input codes the dispatch was given, with the component they went to.
    std::vector<std::pair<uint32_t, uint32_t>> inputs() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        // Inputs go to a component inside the character, at +0x3D8, so a pair is matched against e
        // + 0x3D8 and not against e.
        for (const FakeCall& c : input_->recorded()) out.push_back({c.ecx, c.arg(0)});
        return out;
    }

    uint32_t p1_ = 0, twin_ = 0;
    std::unique_ptr<FakeFn> input_, die_, prop_hit_, sound_;
    VsSoundSeam seam;
};

// --- blows ---------------------------------------------------------------------

TEST_F(VsSylvar, BlowsCloserThan350MsToTheLastJudgedOneAreNotJudged) {
    sylvar_plays(0);
    const uint32_t e = foe(0.0f, 3.0f);
    advance_ms(1);  // an odd time: the noted time (OR 1) is the time itself
    mk_vs_sylvar_blow(0, 100, 0);
    EXPECT_EQ(health(e), 900);
    advance_ms(300);
    mk_vs_sylvar_blow(0, 100, 0);
    EXPECT_EQ(health(e), 900) << "300 ms after the first";
    advance_ms(49);
    mk_vs_sylvar_blow(0, 100, 0);
    EXPECT_EQ(health(e), 900) << "349 ms: the ignored one did not count";
    // Now 350 ms have passed since the judged blow but only 1 ms since the last ignored one. Did
    // ignored blows take the time, this one would be refused.
    advance_ms(1);
    mk_vs_sylvar_blow(0, 100, 0);
    EXPECT_EQ(health(e), 800);
}

// The damage is clamped, not refused: 20 and -5 both deal 60, and 1000 deals 400. Kind 9 sends
// input 2, while the other kinds tried send input 5.
TEST_F(VsSylvar, DamageIsBoundTo60And400AndKindNineStaggers) {
    sylvar_plays(1);
    struct Case {
        int32_t damage, kind, dealt;
        uint32_t input;
    } const cases[] = {{20, 0, 60, 5}, {60, 1, 60, 5}, {61, 8, 61, 5}, {400, 10, 400, 5},
                       {401, 0, 400, 5}, {1000, 9, 400, 2}, {-5, 9, 60, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.damage << " kind " << c.kind);
        // The enemy of the case before must go, or he would be struck as well and add his own
        // input to the recorded ones.
        coop_nchars = 0;
        const uint32_t e = foe(30.0f, 2.0f);
        input_->calls.clear();
        advance_ms(1000);
        mk_vs_sylvar_blow(1, c.damage, c.kind);
        EXPECT_EQ(health(e), 1000 - c.dealt);
        EXPECT_EQ(inputs(), (std::vector<std::pair<uint32_t, uint32_t>>{{e + 0x3D8, c.input}}));
    }
}

// Up to about one unit away the arc does not count, which is why 0.9 behind is struck. For the
// arc, (4, 0.70) has a cosine of 0.172 to the facing and (4, 0.68) one of 0.168, so the limit lies
// near 80 degrees to either side. A height difference of exactly 4 still counts as within.
TEST_F(VsSylvar, EnemiesInReachWithinFourUnitsOfHeightAndInFrontAreStruck) {
    sylvar_plays(0);
    struct Case {
        const char* what;
        float x, y, z;
        const char* reach;
        bool struck;
    } const cases[] = {
        {"6.4 ahead", 0.0f, 6.4f, 0.0f, nullptr, true},
        {"6.6 ahead", 0.0f, 6.6f, 0.0f, nullptr, false},
        {"6.6 ahead, reach 7", 0.0f, 6.6f, 0.0f, "7", true},
        {"5 higher", 0.0f, 3.0f, 5.0f, nullptr, false},
        {"4 lower", 0.0f, 3.0f, -4.0f, nullptr, true},
        {"0.9 behind", 0.0f, -0.9f, 0.0f, nullptr, true},
        {"1.1 behind", 0.0f, -1.1f, 0.0f, nullptr, false},
        {"just inside the arc", 4.0f, 0.70f, 0.0f, nullptr, true},
        {"just outside the arc", 4.0f, 0.68f, 0.0f, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null reach removes the switch and brings back the default, which lies between 6.4 and
        // 6.6.
        set_switch("MK_VS_SYLVARR", c.reach);
        coop_nchars = 0;
        const uint32_t e = foe(c.x, c.y, c.z);
        advance_ms(1000);
        mk_vs_sylvar_blow(0, 100, 0);
        EXPECT_EQ(health(e), c.struck ? 900 : 1000);
    }
}

TEST_F(VsSylvar, OneBlowStrikesEveryEnemyInTheArcButNeverThePlayersOrTheDead) {
    sylvar_plays(0);
    const uint32_t a = foe(0.0f, 2.0f), b = foe(1.0f, 4.0f), dead = foe(0.0f, 3.0f, 0.0f, 0);
    const uint32_t friendly = foe(0.0f, 2.5f);
    // The friend stands between the two enemies that are struck, so only his kind word keeps him
    // out.
    wr32(friendly + 0x114, 2);
    coop_chars[coop_nchars++] = twin_;
    put(twin_, 0.0f, 1.5f, 0.0f);
    wr32(twin_ + 0x114, 3);  // the players are never enemies, whatever their kind word says
    // Player 1 is in the list at distance 0 from himself with the kind word of an enemy, so a
    // judgement by kind word alone would make him strike himself.
    coop_chars[coop_nchars++] = p1_;
    wr32(p1_ + 0x114, 3);
    mk_vs_sylvar_blow(0, 100, 0);
    EXPECT_EQ(health(a), 900);
    EXPECT_EQ(health(b), 900);
    EXPECT_EQ(health(dead), 0);
    EXPECT_EQ(health(friendly), 1000);
    EXPECT_EQ(health(twin_), 100);
    EXPECT_EQ(health(p1_), 100);
    // Each enemy struck leaves one impact, in the order of the character list.
    EXPECT_EQ(vs_imp_i, 2);
    EXPECT_EQ(vs_imp_v[0], a);
    EXPECT_EQ(vs_imp_v[1], b);
}

TEST_F(VsSylvar, ASylvarWithNoFacingFacesAlongY) {
    sylvar_plays(0);
    // A facing of zero length has no direction, so +y is taken. The enemy at (3, 0) is then 90
    // degrees aside and outside the arc.
    face(p1_, 0.0f, 0.0f);
    const uint32_t ahead = foe(0.0f, 3.0f), aside = foe(3.0f, 0.0f);
    mk_vs_sylvar_blow(0, 100, 0);
    EXPECT_EQ(health(ahead), 900);
    EXPECT_EQ(health(aside), 1000);
}

TEST_F(VsSylvar, NoBlowIsJudgedOutsideAFoughtRoundOrForASideThatCannotStrike) {
    struct Case {
        const char* what;
        int side;
        int32_t state;
        int down;
        const char* versus;
        const char* nojudge;
        bool sylvar;
    } const cases[] = {
        {"judged", 0, 0, 0, "1", nullptr, true},
        {"a countdown", 0, 3, 0, "1", nullptr, true},
        {"the round decided", 0, 1, 0, "1", nullptr, true},
        {"the side down", 0, 0, 1, "1", nullptr, true},
        {"versus off", 0, 0, 0, nullptr, nullptr, true},
        {"the judge switched off", 0, 0, 0, "1", "1", true},
        {"another hero", 0, 0, 0, "1", nullptr, false},
        {"side 2", 2, 0, 0, "1", nullptr, true},
        {"side -1", -1, 0, 0, "1", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_versus_on(c.versus != nullptr);
        set_switch("MK_VS_NOSYLVARJUDGE", c.nojudge);
        // Without this the Sylvar's skin of the case before would remain and the row for another
        // hero would test the Sylvar again.
        s_guest = -1;
        if (c.sylvar) sylvar_plays(0);
        vs_state = c.state;
        coop_down[0] = c.down;
        coop_nchars = 0;
        const uint32_t e = foe(0.0f, 3.0f);
        advance_ms(1000);
        mk_vs_sylvar_blow(c.side, 100, 0);
        // Only the first row meets every condition. Each other row changes a single one, and that
        // alone must keep the enemy at 1000.
        EXPECT_EQ(health(e), c.side == 0 && c.state == 0 && !c.down && c.versus && !c.nojudge && c.sylvar ? 900 : 1000);
    }
}

TEST_F(VsSylvar, TheRaisedShieldWithTheMostHealthTakesTheBlowThroughThePropHitHandler) {
    sylvar_plays(0);
    const uint32_t e = foe(0.0f, 3.0f);
    shield(e, 50);
    const uint32_t best = shield(e, 80);
    shield(e, 80);                  // equal health: the first stays
    shield(e, 500, false);          // not raised
    shield(e, 0);                   // broken
    shield(foe(20.0f, 20.0f), 900);  // another's
    uint32_t record_seen[32] = {};
    // The hit record is copied while the handler runs, since it is made for this one call. The new
    // health of 45 gives the log line its second number.
    prop_hit_->body([&](const FakeCall& call) {
        for (uint32_t i = 0; i < 32; i++) record_seen[i] = rd32(call.arg(0) + 4 * i);
        wr32(call.ecx + kHealth, 45);
    });
    // Marker values, to see that the registers and the stack pointer come back unchanged although
    // game functions were called in between.
    g_eax = 0x11111111, g_ecx = 0x22222222, g_edx = 0x33333333;
    const uint32_t esp = g_esp;
    LogLines log;
    mk_vs_sylvar_blow(0, 150, 7);
    ASSERT_EQ(prop_hit_->count(), 1u);
    EXPECT_EQ(prop_hit_->recorded()[0].ecx, best);
    EXPECT_EQ(prop_hit_->recorded()[0].ra, kGameReturn);
    for (uint32_t i = 0; i < 32; i++) {
        // Of the 32 words three are filled: the damage at +20, the kind at +24 and the attacker at
        // +28. The handler must find zero in all the others.
        const uint32_t want = i == 5 ? 150u : i == 6 ? 7u : i == 7 ? p1_ : 0u;
        EXPECT_EQ(record_seen[i], want) << "+" << 4 * i;
    }
    ASSERT_EQ(clangs(), 1u);
    EXPECT_EQ(clang_at(0), e) << "the clang where the enemy stands";
    EXPECT_EQ(health(e), 1000);
    EXPECT_EQ(input_->count(), 0u);
    EXPECT_EQ(vs_imp_i, 0) << "no impact on the enemy";
    EXPECT_EQ(g_eax, 0x11111111u);
    EXPECT_EQ(g_ecx, 0x22222222u);
    EXPECT_EQ(g_edx, 0x33333333u);
    EXPECT_EQ(g_esp, esp);
    EXPECT_TRUE(log.has("[VS] P1 the Sylvar's blow on ?'s shield: 80 -> 45\n")) << log.text();
}

TEST_F(VsSylvar, WithoutItsShieldRuleOrAHitRecordTheBlow) {
    sylvar_plays(0);
    const uint32_t e = foe(0.0f, 3.0f);
    shield(e, 80);
    // With the switch on, the shield of 80 is passed over entirely: no handler call, no clang, and
    // the full damage goes to the enemy.
    set_switch("MK_VS_SYLVARNOSHIELD", "1");
    mk_vs_sylvar_blow(0, 100, 0);
    EXPECT_EQ(health(e), 900) << "the shield switched off: the blow lands";
    EXPECT_EQ(prop_hit_->count(), 0u);
    EXPECT_EQ(clangs(), 0u);
}

TEST_F(VsSylvar, AHitRecordThatCannotBeHadStillCountsAsTakenByTheShield) {
    sylvar_plays(0);
    const uint32_t e = foe(0.0f, 3.0f);
    shield(e, 80);
    const uint32_t used = xbox_ContiguousAllocatedBytes();
    // With the allocator's mark near the top of the address range no room can be had for the hit
    // record, so the handler cannot be called.
    xbox_ContiguousSetAllocatedBytes(0xFFFFFFFFu - 0xFFFu);  // the window exhausted
    mk_vs_sylvar_blow(0, 100, 0);
    // Put back at once, before the first expectation, because the allocator is shared with
    // everything that runs later.
    xbox_ContiguousSetAllocatedBytes(used);
    EXPECT_EQ(prop_hit_->count(), 0u);
    EXPECT_EQ(clangs(), 1u);
    // The enemy is spared and the clang plays although the shield itself lost nothing. Once a
    // raised shield is found, the blow does not pass on to its owner.
    EXPECT_EQ(health(e), 1000);
}

TEST_F(VsSylvar, AnEnemyStruckPastHisHealthDiesThroughHisInputOrHisDieMethod) {
    sylvar_plays(0);
    for (const char* old : {static_cast<const char*>(nullptr), "1"}) {
        SCOPED_TRACE(old ? "the die method" : "input 1");
        set_switch("MK_VS_FOEDIEOLD", old);
        input_->calls.clear();
        die_->calls.clear();
        coop_nchars = 0;
        // 50 health against a damage of 60 gives -10. The log line shows that number, while the
        // character is left with 0.
        const uint32_t e = foe(0.0f, 3.0f, 0.0f, 50);
        advance_ms(1000);
        LogLines log;
        mk_vs_sylvar_blow(0, 60, 0);
        EXPECT_EQ(health(e), 0);
        if (old) {
            EXPECT_EQ(input_->count(), 0u);
            ASSERT_EQ(die_->count(), 1u);
            // The die method is called on the character itself, whereas the input goes to his
            // component at +0x3D8.
            EXPECT_EQ(die_->recorded()[0].ecx, e);
        } else {
            EXPECT_EQ(die_->count(), 0u);
            EXPECT_EQ(inputs(), (std::vector<std::pair<uint32_t, uint32_t>>{{e + 0x3D8, 1}}));
        }
        EXPECT_TRUE(log.has("[VS] P1 the Sylvar's blow on ?, 3.0 away: 60, health -10\n")) << log.text();
    }
}

TEST_F(VsSylvar, TheBlowLinesStopAtFortyInTheSlot) {
    sylvar_plays(0);
    // Health enough for all 45 blows of 100, so that the lines end because of their limit and not
    // because the enemy died.
    foe(0.0f, 3.0f, 0.0f, 100000);
    LogLines log;
    for (int i = 0; i < 45; i++) {
        // 400 ms is more than the 350 ms spacing, so each of the 45 blows is judged.
        advance_ms(400);
        mk_vs_sylvar_blow(0, 100, 0);
    }
    EXPECT_EQ(count_of(log.text(), "[VS] P1 the Sylvar's blow on"), 40u);
}

// Every weapon of the struck enemy is listed, the lowered shield as well as the raised one. The
// faked handler takes nothing from the shield, so its line reads hp 80 each time and can be
// counted: 25 blows, 20 lists.
TEST_F(VsSylvar, TheShieldListShowsEachJudgedEnemysWeaponsForTwentyEnemies) {
    sylvar_plays(0);
    set_switch("MK_VS_SYLVARSHIELDLOG", "1");
    const uint32_t e = foe(0.0f, 3.0f, 0.0f, 100000);
    shield(e, 80);
    shield(e, 30, false);
    LogLines log;
    for (int i = 0; i < 25; i++) {
        advance_ms(400);
        mk_vs_sylvar_blow(0, 100, 0);
    }
    EXPECT_TRUE(log.has("[VSSYLVAR] ?'s weaponObj1: vt 00174980 hp 80 +5EC 00000011\n"
                        "[VSSYLVAR] ?'s weaponObj1: vt 00174980 hp 30 +5EC 00000010\n"))
        << log.text();
    EXPECT_EQ(count_of(log.text(), "vt 00174980 hp 80"), 20u);
}

// --- the kill and the impact -------------------------------------------------------

TEST_F(VsSylvar, TheKillKeepsTheRegistersAndLeavesAddressesOutsideGuestMemoryAlone) {
    const uint32_t e = foe(0.0f, 3.0f);
    g_eax = 0x11111111, g_ecx = 0x22222222, g_edx = 0x33333333;
    const uint32_t esp = g_esp;
    vs_foe_die(e);
    EXPECT_EQ(health(e), 0);
    EXPECT_EQ(inputs(), (std::vector<std::pair<uint32_t, uint32_t>>{{e + 0x3D8, 1}}));
    EXPECT_EQ(g_eax, 0x11111111u);
    EXPECT_EQ(g_ecx, 0x22222222u);
    EXPECT_EQ(g_edx, 0x33333333u);
    EXPECT_EQ(g_esp, esp);
    // Null, an address below 0x10000, the first address past the end of RAM and one near the top
    // of the address space. None of them may be written to or sent an input.
    for (uint32_t bad : {0u, 0xFFFFu, 0x88000000u, 0xFFFFF000u}) vs_foe_die(bad);
    EXPECT_EQ(input_->count(), 1u);
}

TEST_F(VsSylvar, ImpactsFillARingOfEight) {
    // The ring is filled even with the sound switched off; the switch silences the impact but does
    // not drop it.
    set_switch("MK_VS_NOHITSND", "1");
    for (uint32_t i = 0; i < 10; i++) {
        now() += 2;  // even times: the ring keeps bit 0 set
        vs_impact(0x80001000u + i);
    }
    EXPECT_EQ(vs_imp_i, 10);
    for (uint32_t k = 0; k < 8; k++) {
        // Ten impacts in eight places: numbers 8 and 9 have overwritten places 0 and 1, and places
        // 2 to 7 still hold their own. vs_imp_i goes on counting to 10 and does not wrap.
        const uint32_t i = k < 2 ? k + 8 : k;
        EXPECT_EQ(vs_imp_v[k], 0x80001000u + i) << k;
        // Impact i came 2 * (9 - i) ms before the last one. The times are even, so setting bit 0
        // makes each one greater by 1.
        EXPECT_EQ(vs_imp_t[k], static_cast<uint32_t>(now() - 2 * (9 - i)) | 1) << k;
    }
    EXPECT_EQ(sound_->count(), 0u);
    EXPECT_EQ(seam.count(VS_SOUND_HERO), 0);
    vs_reset_for_tests();
    EXPECT_EQ(vs_imp_i, 0);
    EXPECT_EQ(vs_imp_v[0], 0u);
}

// The versus sound is asked first and the game's sound plays only if it answers 0. The noticed id,
// 300, goes to the versus sound alone, while the game's falls back to 225. The switch sets both
// and is read by its prefix, so 0x10 is 16 and 010 is 8.
TEST_F(VsSylvar, TheImpactSoundIsTheVersusOneElseTheGamesPositionalSound) {
    const uint32_t e = foe(1.5f, -2.0f, 3.25f);
    struct Case {
        const char* what;
        const char* hitsnd;
        uint32_t noticed;
        int versus_answers;
        uint32_t versus_id, game_id;  // game_id 0: not played
    } const cases[] = {
        {"nothing noticed", nullptr, 0, 0, 225, 225},
        {"the game's hit sound noticed", nullptr, 300, 0, 300, 225},
        {"the switch in hexadecimal", "0x10", 300, 0, 16, 16},
        {"the switch in octal", "010", 0, 0, 8, 8},
        {"the switch in decimal", "77", 0, 0, 77, 77},
        {"the versus sound plays", nullptr, 0, 1, 225, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_switch("MK_VS_HITSND", c.hitsnd);
        mk_snd3d_hit_id = c.noticed;
        seam.calls.clear();
        // The answer says whether the versus sound was played; 1 must keep the game's sound from
        // playing on top of it.
        seam.answer[VS_SOUND_HERO] = c.versus_answers;
        sound_->calls.clear();
        g_eax = 0x11111111, g_ecx = 0x22222222, g_edx = 0x33333333;
        const uint32_t esp = g_esp;
        vs_impact(e);
        ASSERT_EQ(seam.count(VS_SOUND_HERO), 1);
        EXPECT_EQ(seam.calls[0].skin, "blow");
        EXPECT_EQ(seam.calls[0].id, c.versus_id);
        EXPECT_EQ(vavodo_bits(seam.calls[0].volume), vavodo_bits(1.0f));
        ASSERT_EQ(sound_->count(), c.game_id ? 1u : 0u);
        if (c.game_id) {
            const FakeCall call = sound_->recorded()[0];
            // The floats travel as their bit patterns in whole words. After the id, 0.75 and 0
            // come the enemy's x, y and z, so the sound plays where he stands.
            EXPECT_EQ(call.args, (std::vector<uint32_t>{c.game_id, vavodo_bits(0.75f), 0, vavodo_bits(1.5f),
                                                        vavodo_bits(-2.0f), vavodo_bits(3.25f), vavodo_bits(1.0f),
                                                        vavodo_bits(-1.0f), 0, 0}));
            EXPECT_EQ(call.ecx, 0u);
            EXPECT_EQ(call.ra, kGameReturn);
        }
        EXPECT_EQ(g_eax, 0x11111111u);
        EXPECT_EQ(g_ecx, 0x22222222u);
        EXPECT_EQ(g_edx, 0x33333333u);
        EXPECT_EQ(g_esp, esp);
    }
    // The noticed id is a global that would otherwise carry the last case's value into other
    // tests.
    mk_snd3d_hit_id = 0;
}

TEST_F(VsSylvar, AnImpactOnNoCharacterIsNotedWithoutASound) {
    // The address is kept in the ring as it is, but there is no position to read from it and so
    // nowhere to play a sound.
    vs_impact(0xFFFFu);
    EXPECT_EQ(vs_imp_i, 1);
    EXPECT_EQ(vs_imp_v[0], 0xFFFFu);
    EXPECT_EQ(seam.count(VS_SOUND_HERO), 0);
    EXPECT_EQ(sound_->count(), 0u);
}

// --- box weapons and hands ------------------------------------------------------

TEST_F(VsSylvar, FourBoxWeaponsPerSideAreNotedOnceEach) {
    sylvar_plays(1);
    uint32_t w[5];
    for (uint32_t& x : w) x = weapon(twin_, 1.0f, 2.0f, 3.5f);
    LogLines log;
    mk_vs_sylvar_box_weapon(1, w[0]);
    // The same weapon again takes no second place and writes no second line.
    mk_vs_sylvar_box_weapon(1, w[0]);
    // The last of these is the fifth weapon. The four places are full by then, so it is dropped
    // and the earlier ones stay.
    for (int i = 1; i < 5; i++) mk_vs_sylvar_box_weapon(1, w[i]);
    mk_vs_sylvar_box_weapon(0, w[4]);  // player 1 plays another hero
    mk_vs_sylvar_box_weapon(2, w[4]);
    EXPECT_EQ(std::vector<uint32_t>(vs_sylvar_bw[1], vs_sylvar_bw[1] + 4),
              (std::vector<uint32_t>{w[0], w[1], w[2], w[3]}));
    EXPECT_EQ(std::vector<uint32_t>(vs_sylvar_bw[0], vs_sylvar_bw[0] + 4), (std::vector<uint32_t>(4, 0u)));
    EXPECT_EQ(count_of(log.text(), "the Sylvar's blow on"), 4u);
    EXPECT_TRUE(log.has("[VS] P2 the Sylvar's blow on " + hex_word(w[0]) + " (at 1.0 2.0 3.5)\n")) << log.text();
}

// Where the hands go: the reach point before him, or on the enemy.
struct Reach {
    float x, y, z;
};

// The hands sway to the side with the sine of the clock, so the expected place depends on the
// time. swing() uses the guest's own sine and must be asked before the clock moves on.
class VsSylvarHands : public VsSylvar {
protected:
    // The swing factor the hands use now.
    float swing() const { return static_cast<float>(rc_sin(static_cast<double>(static_cast<uint32_t>(now())) * 0.012)); }
    // Both positions have to hold the new place, for code that reads either one must find the hand
    // there.
    static void expect_at(uint32_t w, const Reach& r) {
        for (uint32_t at : {kPos, kPrev}) {
            EXPECT_NEAR(rdf(w + at), r.x, 1e-4f) << std::hex << at;
            EXPECT_NEAR(rdf(w + at + 4), r.y, 1e-4f) << std::hex << at;
            EXPECT_NEAR(rdf(w + at + 8), r.z, 1e-4f) << std::hex << at;
        }
    }
};

TEST_F(VsSylvarHands, TheHandsSitOnTheNearestEnemyInFrontWithinSeven) {
    sylvar_plays(0);
    put(p1_, 1.0f, 1.0f, 2.0f);
    // Twelve different floats from +0x60, except that k = 4 and 5 are the facing at +0x70 and
    // +0x74, kept at (0, 1). The hand must take over all twelve, so each value shows which one was
    // copied.
    for (uint32_t k = 0; k < 12; k++) wrf(p1_ + 0x60 + 4 * k, k == 4 ? 0.0f : k == 5 ? 1.0f : 0.5f + k);
    const uint32_t hand = weapon(p1_, 50.0f, 50.0f, 50.0f), other = weapon(twin_, 50.0f, 50.0f, 50.0f);
    struct Case {
        const char* what;
        float foe_y;
        const char* noreach;
        bool on_foe;
    } const cases[] = {
        {"6.9 ahead", 7.9f, nullptr, true},
        {"7.0 ahead", 8.0f, nullptr, false},
        {"6.9 ahead, reaching switched off", 7.9f, "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_switch("MK_VS_NOSYLVARREACH", c.noreach);
        coop_nchars = 0;
        // The dead enemy is 2 units away and the one behind 3 units, both nearer than the living
        // one in front. Choosing by distance alone would put the hands on one of them.
        foe(1.0f, 3.0f, 0.0f, 0);    // dead
        foe(1.0f, -2.0f, 0.0f);      // behind
        foe(1.0f, c.foe_y, 4.0f);
        // The clock moves for each case, so a hand left where the last case put it would not match
        // the new swing.
        now() += 77;
        mk_vs_sylvar_hands();
        const float s = swing();  // the side vector of facing (0, 1) is (1, 0)
        // On the enemy the hand swings 1.5 to the side, 2 above his feet: 4 + 2 = 6. Otherwise it
        // swings 3 to the side, 3 ahead and 3.5 up from player 1 at (1, 1, 2), which gives y = 4
        // and z = 5.5.
        expect_at(hand, c.on_foe ? Reach{1.0f + 1.5f * s, c.foe_y, 6.0f} : Reach{1.0f + 3.0f * s, 4.0f, 5.5f});
        for (uint32_t k = 0; k < 12; k++) EXPECT_EQ(rdf(hand + 0x60 + 4 * k), rdf(p1_ + 0x60 + 4 * k)) << k;
        EXPECT_EQ(rdf(other + kPos), 50.0f) << "another's weapon stays";
    }
}

// The order in which hands are gathered decides who is left out at the limit of 24: the level's
// list gives 20, his own list 3, and the box weapons get the one place that remains.
TEST_F(VsSylvarHands, AtMost24HandsArePlacedTheBoxWeaponsLastAndANewLevelForgetsThem) {
    sylvar_plays(1);
    std::vector<uint32_t> own, his, boxed, all;
    for (int i = 0; i < 20; i++) own.push_back(weapon(twin_));
    const uint32_t p1s = weapon(p1_);
    for (int i = 0; i < 6; i++) {
        // These six have no owner, so they count as his only through coop_p2w or through having
        // been noted with a box.
        const uint32_t w = plant_weapon_object({0, 0, 0});
        if (i < 3) {
            coop_p2w[coop_np2w++] = w;
            his.push_back(w);
        } else {
            boxed.push_back(w);
        }
    }
    LogLines log;
    mk_vs_sylvar_hands();  // the level instance noted, the box weapons not yet seen
    for (uint32_t w : boxed) mk_vs_sylvar_box_weapon(1, w);
    // Noted as a box weapon too, this one must not use up the 24th place, which belongs to
    // boxed[0].
    mk_vs_sylvar_box_weapon(1, own[0]);  // already among his
    for (const auto* list : {&own, &his, &boxed})
        for (uint32_t w : *list) wrf(w + kPos, 50.0f);
    wrf(p1s + kPos, 50.0f);
    mk_vs_sylvar_hands();
    // 20 of the level's list, 3 of his own, then the first box weapon.
    for (uint32_t w : own) EXPECT_NE(rdf(w + kPos), 50.0f);
    for (uint32_t w : his) EXPECT_NE(rdf(w + kPos), 50.0f);
    EXPECT_NE(rdf(boxed[0] + kPos), 50.0f);
    EXPECT_EQ(rdf(boxed[1] + kPos), 50.0f);
    EXPECT_EQ(rdf(boxed[2] + kPos), 50.0f);
    EXPECT_EQ(rdf(p1s + kPos), 50.0f) << "player 1's";
    // The line dates from the first call, before any box weapon was noted: 20 + 3 = 23.
    EXPECT_TRUE(log.has("[VS] P2 the Sylvar: 23 hand weapons placed at his reach\n")) << log.text();
    EXPECT_EQ(count_of(log.text(), "hand weapons placed"), 1u) << "the first time only";

    // A new level instance empties the noted box weapons, since their addresses belong to the
    // objects of the old level.
    coop_level_n++;
    mk_vs_sylvar_hands();
    EXPECT_EQ(std::vector<uint32_t>(vs_sylvar_bw[1], vs_sylvar_bw[1] + 4), (std::vector<uint32_t>(4, 0u)));
}

TEST_F(VsSylvarHands, NothingMovesWithVersusOffTheSwitchOrAnotherHero) {
    const uint32_t hand = weapon(p1_, 50.0f, 50.0f, 50.0f);
    mk_vs_sylvar_hands();
    EXPECT_EQ(rdf(hand + kPos), 50.0f) << "another hero";
    sylvar_plays(0);
    set_switch("MK_VS_NOSYLVARHANDS", "1");
    mk_vs_sylvar_hands();
    EXPECT_EQ(rdf(hand + kPos), 50.0f) << "switched off";
    set_switch("MK_VS_NOSYLVARHANDS", nullptr);
    set_versus_on(0);
    mk_vs_sylvar_hands();
    EXPECT_EQ(rdf(hand + kPos), 50.0f) << "versus off";
    set_versus_on(1);
    // With everything allowed the same hand does move, so the cases above were held back by what
    // they name.
    mk_vs_sylvar_hands();
    EXPECT_NE(rdf(hand + kPos), 50.0f);
}

// --- the hands out of the way of the contact pass ---------------------------------

class VsSylvarContact : public VsSylvar {
protected:
    void SetUp() override {
        VsSylvar::SetUp();
        box_ = guest_ram(0x60);
        for (uint32_t i = 0; i < 9; i++) wr32(kWeaponTestList + 4 * i, 0);
        body_ = std::make_unique<FakeFn>(kContactBodyEntry, 0);
    }
    void TearDown() override {
        body_.reset();
        VsSylvar::TearDown();
    }
    // The contact pass of a box of `attacker` with `weapon`: each hand's
    // height as the pass saw it.
    std::vector<float> pass(uint32_t attacker, uint32_t weapon, const std::vector<uint32_t>& hands) {
        std::vector<float> seen;
        body_->body([&](const FakeCall&) {
            // Two heights are kept for each hand, the one at kPos and then the one at kPrev, so
            // seen is twice as long as hands.
            for (uint32_t w : hands) seen.push_back(rdf(w + kPos + 8)), seen.push_back(rdf(w + kPrev + 8));
        });
        // The pass takes the attacker from +8 of the box and the weapon from +0x14.
        wr32(box_ + 8, attacker);
        wr32(box_ + 0x14, weapon);
        GuestCall(kContactPass).ecx(box_).args({box_}).pops(4).run();
        // The first body refers to the local vector and to the argument, which end with this
        // function, while the fake lives on in the fixture. The empty body keeps a later pass from
        // writing through them.
        body_->body([](const FakeCall&) {});
        return seen;
    }
    uint32_t box_ = 0;
    std::unique_ptr<FakeFn> body_;
};

TEST_F(VsSylvarContact, TheOtherHandsAreLowered2000ForThePassAndPutBackAfter) {
    sylvar_plays(0);
    const uint32_t used = weapon(p1_, 1.0f, 2.0f, 3.0f), hand = weapon(p1_, 1.0f, 2.0f, 3.0f);
    const uint32_t others = weapon(twin_, 1.0f, 2.0f, 3.0f);
    const std::vector<float> seen = pass(p1_, used, {used, hand, others});
    // The weapon that the box belongs to stays at 3, so it can still make contact. The attacker's
    // other hand goes to 3 - 2000 = -1997 in both positions, and another player's weapon is left
    // alone.
    EXPECT_EQ(seen, (std::vector<float>{3.0f, 3.0f, -1997.0f, -1997.0f, 3.0f, 3.0f}));
    for (uint32_t w : {used, hand, others}) {
        EXPECT_EQ(rdf(w + kPos + 8), 3.0f);
        EXPECT_EQ(rdf(w + kPrev + 8), 3.0f);
        EXPECT_EQ(rdf(w + kPos), 1.0f);
    }
    EXPECT_EQ(vs_sylvar_nhid, 0);
}

TEST_F(VsSylvarContact, TheTwinsBoxLowersHisOwnWeaponsOnceAndAtMost24) {
    sylvar_plays(1);
    std::vector<uint32_t> hands;
    for (int i = 0; i < 20; i++) hands.push_back(weapon(twin_, 0.0f, 0.0f, 5.0f));
    // The first two weapons are now in the level's list and in his own. Lowered twice they would
    // show -3995 instead of -1995 during the pass.
    for (int i = 0; i < 2; i++) coop_p2w[coop_np2w++] = hands[static_cast<size_t>(i)];  // listed twice
    for (int i = 0; i < 6; i++) {
        const uint32_t w = plant_weapon_object({0, 0, 0});
        put(w, 0.0f, 0.0f, 5.0f);
        wrf(w + kPrev + 8, 5.0f);
        coop_p2w[coop_np2w++] = w;
        hands.push_back(w);
    }
    // The box's weapon is none of his hands, so none of them is spared.
    const std::vector<float> seen = pass(twin_, 0x00ABCDEFu, hands);
    ASSERT_EQ(seen.size(), 2 * hands.size());
    for (size_t i = 0; i < hands.size(); i++) {
        // 20 from the level's list and 4 of the 6 others make 24. The last two stay at 5 even
        // during the pass.
        const float want = i < 24 ? -1995.0f : 5.0f;
        EXPECT_EQ(seen[2 * i], want) << i;
        EXPECT_EQ(seen[2 * i + 1], want) << i;
        EXPECT_EQ(rdf(hands[i] + kPos + 8), 5.0f) << i;
    }
}

TEST_F(VsSylvarContact, OtherAttackersHeroesAndTheSwitchMoveNothing) {
    const uint32_t hand = weapon(p1_, 0.0f, 0.0f, 5.0f);
    EXPECT_EQ(pass(p1_, 0, {hand}), (std::vector<float>{5.0f, 5.0f})) << "another hero";
    sylvar_plays(0);
    // An enemy's box leaves the Sylvar's hands where they are; only a box of the Sylvar's own side
    // lowers them.
    EXPECT_EQ(pass(foe(0.0f, 3.0f), 0, {hand}), (std::vector<float>{5.0f, 5.0f})) << "an enemy's box";
    set_switch("MK_VS_NOSYLVARHIDE", "1");
    EXPECT_EQ(pass(p1_, 0, {hand}), (std::vector<float>{5.0f, 5.0f})) << "switched off";
    set_switch("MK_VS_NOSYLVARHIDE", nullptr);
    EXPECT_EQ(pass(p1_, 0, {hand}), (std::vector<float>{-1995.0f, -1995.0f}));
}

TEST_F(VsSylvarContact, TheHideLinesListThePropsThreeTimesAndTheBoxTwentyTimes) {
    sylvar_plays(0);
    set_switch("MK_VS_SYLVARHIDELOG", "1");
    put(p1_, 0.5f, 0.0f, 1.0f);
    const uint32_t used = weapon(p1_), hand = weapon(p1_);
    WeaponPlan plan;
    plan.name = "propObjBarrel";
    const uint32_t prop = plant_weapon_object(plan);
    put(prop, 1.0f, 2.0f, 3.0f);
    wr32(prop + 0x114, 7);
    wr32(prop + 0x110, 0xABCD);
    wr32(prop + kHealth, 12);
    // The hand goes into the same object list as the prop, to show that the listing picks out
    // props and passes over weapons.
    mk_allobj[mk_nallobj++] = hand;
    mk_allobj[mk_nallobj++] = prop;
    LogLines log;
    for (int i = 0; i < 21; i++) EXPECT_EQ(mk_vs_sylvar_hide(p1_, used), 1);
    mk_vs_sylvar_unhide();
    EXPECT_TRUE(log.has("[VSSYLVAR]   propObjBarrel " + hex_word(prop) +
                        " at 1.0 2.0 3.0 owner 00000000 +114 7 hp 12 +110 0000ABCD (attacker at 0.5 0.0 1.0)\n"))
        << log.text();
    EXPECT_TRUE(log.has("[VSSYLVAR] box on " + hex_word(used) + " 'weaponObj1' (a hand: 1, owner " + hex_word(p1_) +
                        "): 1 hands hidden\n"));
    // The two limits are separate: in 21 calls the props are listed 3 times and the box line is
    // written 20 times.
    EXPECT_EQ(count_of(log.text(), "propObjBarrel"), 3u);
    EXPECT_EQ(count_of(log.text(), "[VSSYLVAR] box on"), 20u);
    EXPECT_EQ(count_of(log.text(), "weaponObj1 "), 0u) << "only props are listed";
}

TEST_F(VsSylvar, TheHandsOnAnEnemyAreLoggedOncePerSecond) {
    sylvar_plays(0);
    set_switch("MK_VS_SYLVARHIDELOG", "1");
    weapon(p1_);
    foe(0.0f, 5.0f);
    LogLines log;
    // The calls come 0, 998, 999 and 1000 ms after the first, so the first and the last write the
    // line.
    for (uint32_t step : {1u, 998u, 1u, 1u}) {  // 999 ms after the first: not yet; 1000: again
        advance_ms(step);
        mk_vs_sylvar_hands();
    }
    EXPECT_EQ(count_of(log.text(), "[VSSYLVAR] P1's hands on ?, 5.0 away\n"), 2u) << log.text();
}

TEST_F(VsSylvarContact, ListEntriesThatPointAtNothingReadableAreLeftAlone) {
    sylvar_plays(0);
    set_switch("MK_VS_SYLVARHIDELOG", "1");
    set_switch("MK_VS_SYLVARSHIELDLOG", "1");
    const uint32_t e = foe(0.0f, 3.0f);
    const uint32_t hand = weapon(p1_, 0.0f, 0.0f, 5.0f);
    mk_vs_sylvar_hands();  // the level instance noted: the box weapons below are kept
    // Below guest memory, a block running past the end of RAM, RAM that is not mapped.
    const uint32_t bad[] = {0x0000FFFFu, 0x87FFFF00u, 0x86000000u};
    for (uint32_t b : bad) {
        coop_chars[coop_nchars++] = b;
        coop_wobjs[coop_nwobjs++] = b;
        coop_p2w[coop_np2w++] = b;
        mk_allobj[mk_nallobj++] = b;
    }
    for (int i = 0; i < 3; i++) vs_sylvar_bw[0][i] = bad[i];
    LogLines log;
    mk_vs_sylvar_blow(0, 100, 0);
    EXPECT_EQ(health(e), 900);
    // The height is set back to 5 by hand, so that the next call has to move it again and the
    // change can be seen.
    wrf(hand + kPos + 8, 5.0f);
    mk_vs_sylvar_hands();
    EXPECT_NE(rdf(hand + kPos + 8), 5.0f);
    wrf(hand + kPos + 8, 5.0f);
    wrf(hand + kPrev + 8, 5.0f);
    // An attacker that cannot be read hides nothing, and the call says so by returning 0.
    for (uint32_t b : bad) EXPECT_EQ(mk_vs_sylvar_hide(b, hand), 0);
    // The box's weapon is unreadable here, but the attacker is the Sylvar, so his real hand is
    // still lowered and put back.
    EXPECT_EQ(pass(p1_, bad[2], {hand}), (std::vector<float>{-1995.0f, -1995.0f}));
    mk_vs_sylvar_box_weapon(0, bad[1]);
    EXPECT_EQ(vs_sylvar_bw[0][3], 0u);
    // An unreadable entry together with a count far above the 24 hands that can be hidden. Putting
    // back must get through both and end with a count of 0.
    vs_sylvar_hid[0] = bad[2];
    vs_sylvar_nhid = 99;
    mk_vs_sylvar_unhide();
    EXPECT_EQ(vs_sylvar_nhid, 0);
    sound_->calls.clear();
    vs_impact(bad[2]);
    vs_foe_die(bad[2]);
    EXPECT_EQ(sound_->count(), 0u);
    // A weapon that cannot be read is logged with '-' for its name and 0 for its owner.
    EXPECT_TRUE(log.has("[VSSYLVAR] box on 86000000 '-' (a hand: 1, owner 00000000)")) << log.text();
}

// --- a blow through the real attack-box post ------------------------------------

TEST_F(VsSylvar, TheTwinsAttackBoxNotesHisWeaponAndJudgesHisBlowBeforeTheGamesPost) {
    sylvar_plays(1);
    const uint32_t e = foe(30.0f, 4.0f);
    const uint32_t w = weapon(twin_, 30.0f, 1.0f, 1.0f);
    const uint32_t box = guest_ram(0x100);
    // The switch is a word in guest memory, so it is set back to 0 after the call.
    wr32(kBoxDebugSwitch, 1);  // the body's mask without asking the attacker
    FakeFn alloc(kBoxAlloc, 0);
    alloc.returns_eax(box);
    int health_in_post = 0;
    // The game's post asks for its box through this function, so the enemy's health at this moment
    // shows whether the blow was judged before the post went on.
    alloc.body([&](const FakeCall&) { health_in_post = health(e); });
    GuestCall(kAttackBox)
        .ecx(guest_ram(0x40))
        .args({twin_, w, 150, 9, 0, 0, 0, 0, 0})
        .pops(36)
        .result(Result::Eax)
        .run();
    wr32(kBoxDebugSwitch, 0);
    // 1000 - 150 = 850 is already in place when the box is allocated. The kind 9 passed to the
    // post also reaches the judging, as input 2 shows.
    EXPECT_EQ(health_in_post, 850);
    EXPECT_EQ(inputs(), (std::vector<std::pair<uint32_t, uint32_t>>{{e + 0x3D8, 2}}));
    EXPECT_EQ(vs_sylvar_bw[1][0], w);
}

}  // namespace VAVODO_TEST_FILE
