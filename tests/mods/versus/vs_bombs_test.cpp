// Explosive props over a duel: the list of the arena's props, a prop broken
// by player 2 blowing up at once and its neighbour 250 ms later through its
// fuse and the prop-hit handler, the setter from the credit ring, the damage
// by distance with height at half weight, the shield's 133 %, downs, the
// enemies caught (a corrupt health word included), the camera shake of the
// nearest "camShake" object, a hit record that cannot be had, the switches,
// and the props never placed taken out of the collision world once.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vs_sound_seam.h"
#include "duel_bench.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/versus/vs_bombs.h"
#include "mods/versus/vs_shots.h"
#include "mods/versus/vs_state.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// object() writes one of these class words at offset 0 of a listed object, and that word is what
// separates a prop from a camera shake. kShakeClass is also the address where the fake method
// table is laid.
constexpr uint32_t kPropClass = 0x00174980, kShakeClass = 0x00174830;
constexpr uint32_t kPropHit = 0x00091920, kOutOfCollision = 0x000C67B0, kInput = 0x00053090;
constexpr uint32_t kName = 0x18, kKind = 0x114, kHealthWord = 0x2FC, kMaxWord = 0x300;

// Fixture for the bomb code on top of the duel bench. A test fills the global object list, steps
// the clock by hand, and calls vs_bombs_frame(), whose calls into the game land in the four fakes
// and in the sound seam. The lists, credits, tallies and switches are globals, so the fixture
// clears the object and character lists on both sides of a test, and fresh() does a wider reset
// between cases.
class VsBombs : public DuelBench {
protected:
    void SetUp() override {
        DuelBench::SetUp();
        set_switch("MK_VS_NOHITSND", "1");  // the impact's ring alone
        vs_level_n = static_cast<int32_t>(coop_level_n);
        vs_have = 1;
        // State 0 is a round being fought, the only one of the tested states in which players are
        // hurt; the tests below also use 3 for the countdown and 1 for between rounds.
        vs_state = 0;
        vs_round = 1;
        vs_t = vs_round_t0 = static_cast<uint32_t>(now());
        // The players stand 50 to either side, out of reach of the blasts set off near the middle,
        // whose radius is 7. A test that wants one of them hurt must move him in.
        place(p1_, -50.0f, 0.0f, 0.0f);
        place(p2_, 50.0f, 0.0f, 0.0f);
        for (uint32_t c : {p1_, p2_}) {
            // A round 2000 for both health and maximum makes the percentages easy to read: 40 % is
            // 800, 25 % is 500.
            set_health(c, 2000);
            wr32(c + kMaxWord, 2000);
        }
        mk_nallobj = 0;
        coop_nchars = 0;
        prop_hit_ = std::make_unique<FakeFn>(kPropHit, 4);
        // The record's words are copied during the call: damage at 0x14, kind at 0x18, attacker at
        // 0x1C. Zeroing the health stands in for the game breaking the prop, which is what lets a
        // chained bomb go on to blow up.
        prop_hit_->args(1).body([this](const FakeCall& call) {
            hits_.push_back({call.ecx, rd32(call.arg(0) + 0x14), rd32(call.arg(0) + 0x18), rd32(call.arg(0) + 0x1C)});
            set_health(call.ecx, 0);  // the prop breaks
        });
        out_ = std::make_unique<FakeFn>(kOutOfCollision, 4);
        out_->args(1);
        input_ = std::make_unique<FakeFn>(kInput, 4);
        input_->args(1);
        // This fake has no fixed game address. The bomb code reaches it through the object's
        // class, at byte 48 of the method table, so it has to be hooked in there.
        shake_ = std::make_unique<FakeFn>(0, 4);
        shake_->args(1);
        FakeVtable(kShakeClass).slot(48, *shake_);
    }
    void TearDown() override {
        // The table entry is cleared before its fake is destroyed, so that no camera shake object
        // can lead to a dead fake. The fakes then go in reverse order of creation, before the
        // bench they were built on.
        wr32(kShakeClass + 48, 0);
        shake_.reset();
        input_.reset();
        out_.reset();
        prop_hit_.reset();
        mk_nallobj = 0;
        coop_nchars = 0;
        DuelBench::TearDown();
    }

    uint32_t text(const char* s) {
        const uint32_t at = guest_ram(static_cast<uint32_t>(std::strlen(s)) + 16);
        // The loop stops before the terminating zero, so the end of the string relies on the rest
        // of the block being zero already.
        for (size_t i = 0; s[i]; i++) wr8(at + static_cast<uint32_t>(i), static_cast<uint8_t>(s[i]));
        return at;
    }
    // An object of the level's list.
    uint32_t object(uint32_t cls, const char* name, float x, float y, float z) {
        const uint32_t o = guest_ram(0x400);
        wr32(o, cls);
        wr32(o + kName, text(name));
        place(o, x, y, z);
        // The list is a plain array with its count beside it, and both are global; fresh() and
        // TearDown() empty it by setting the count to 0.
        mk_allobj[mk_nallobj++] = o;
        return o;
    }
    uint32_t prop(const char* name, float x, float y, float z = 0.0f, int32_t health = 50, uint32_t kind = 7) {
        const uint32_t o = object(kPropClass, name, x, y, z);
        wr32(o + kKind, kind);
        set_health(o, health);
        return o;
    }
    // Characters go into coop_chars and not the object list. The kind decides whether the blast
    // hurts them: 3 is an enemy, while 2 is left alone.
    uint32_t enemy(float x, float y, int32_t health, int32_t most, uint32_t kind = 3) {
        const uint32_t e = fighter(x, y, 0.0f);
        wr32(e + kKind, kind);
        set_health(e, health);
        wr32(e + kMaxWord, static_cast<uint32_t>(most));
        coop_chars[coop_nchars++] = e;
        return e;
    }
    // The inputs posted to a character through the game's input dispatch.
    std::vector<uint32_t> inputs(uint32_t c) const {
        std::vector<uint32_t> out;
        // The dispatch receives an object embedded in the character at 0x3D8, not the character
        // itself, so the calls are matched on that address. The order of posting is kept.
        for (const FakeCall& call : input_->recorded())
            if (call.ecx == c + 0x3D8) out.push_back(call.arg(0));
        return out;
    }
    // The bank sounds asked for (the blasts), and the last one.
    struct BankSound {
        std::string bank;
        uint32_t id;
        float volume;
    };
    int blasts_heard() const { return seam_.count(VS_SOUND_BANK); }
    BankSound last_blast() const {
        // The seam's skin field carries the bank name for this kind of sound. At least one blast
        // must have been heard, since back() on an empty list is undefined.
        const VsSoundSeam::Call c = seam_.of(VS_SOUND_BANK).back();
        return {c.skin, c.id, c.volume};
    }
    VsSoundSeam seam_;
    // A fresh level's list: the objects and the bombs' records forgotten.
    void fresh() {
        // The sound seam, the switches, the out-of-collision fake and the players' positions are
        // left as they are. blasts_heard() therefore keeps counting across a call, and a test must
        // place its players again.
        mk_nallobj = 0;
        coop_nchars = 0;
        vs_bombs_reset_for_tests();
        input_->calls.clear();
        shake_->calls.clear();
        hits_.clear();
        // The ring and its running index are cleared together, or an old credit could still name
        // the setter of a new bomb.
        for (auto& h : vs_bomb_hits) h = {};
        vs_bomb_hit_i = 0;
        std::memset(mk_vs_st, 0, sizeof mk_vs_st);
        for (uint32_t c : {p1_, p2_}) set_health(c, 2000);
        coop_down[0] = coop_down[1] = 0;
    }
    // A bomb listed at (x, y, z), then gone: one frame blows it up.
    uint32_t blast(float x, float y, float z) {
        const uint32_t b = prop("propObj_BOMB01", x, y, z);
        // This frame puts the bomb on record while it still stands; the second one finds its
        // health at 0 and blows it up. The clock doesn't move between them, so any time a test
        // took beforehand is still exact at the blast.
        vs_bombs_frame();
        set_health(b, 0);
        vs_bombs_frame();
        return b;
    }

    struct Hit {
        uint32_t prop, damage, kind, attacker;
    };
    std::vector<Hit> hits_;
    std::unique_ptr<FakeFn> prop_hit_, out_, input_, shake_;
};

// The second prop is 4 away from the first, inside the blast radius of 7, so the first explosion
// lights its fuse. The crate is nearer still but its name keeps it out of the count of two.
TEST_F(VsBombs, APropBrokenByPlayer2BlowsUpAndSetsOffItsNeighbour250MsLater) {
    const uint32_t a = prop("propObj_BOMB_a", 0.0f, 5.0f);
    const uint32_t b = prop("propObj_bomb_b", 4.0f, 5.0f);
    prop("propObj_crate", 1.0f, 5.0f);  // not explosive
    LogLines log;
    vs_bombs_frame();
    // Player 2's blow breaks the first.
    mk_vs_bomb_hit(a, 1);
    set_health(a, 0);
    now() += 16;
    vs_bombs_frame();
    EXPECT_EQ(blasts_heard(), 1);
    EXPECT_EQ(last_blast().bank, "16HARRO1");
    // One of three neighbouring sounds, 2477 to 2479, is picked by the clock modulo 3, so this
    // must be checked before the clock moves on.
    EXPECT_EQ(last_blast().id, 2477u + static_cast<uint32_t>(now()) % 3);
    EXPECT_EQ(last_blast().volume, 1.0f);
    // Entry 0 is the blow credited above. Entry 1 is written by the explosion itself for the
    // neighbour it lights, which passes the setter along the chain.
    EXPECT_EQ(vs_bomb_hit_i, 2u) << "the chained prop is credited to player 2";
    EXPECT_EQ(vs_bomb_hits[1].bomb, b);
    EXPECT_EQ(vs_bomb_hits[1].by_p2, 1u);
    const uint32_t lit = static_cast<uint32_t>(now());
    uint32_t fired = 0;
    // Steps of 1 ms pin down the moment the fuse runs out, and the cap of 300 ends the loop if it
    // never does. The assertion after it then fails before the unset time is used.
    for (int i = 0; i < 300 && hits_.empty(); i++) {
        now() += 1;
        vs_bombs_frame();
        if (!hits_.empty()) fired = static_cast<uint32_t>(now());
    }
    ASSERT_EQ(hits_.size(), 1u);
    EXPECT_GE(fired - lit, 250u);
    EXPECT_LE(fired - lit, 251u);
    EXPECT_EQ(hits_[0].prop, b);
    EXPECT_EQ(hits_[0].damage, 200u);
    EXPECT_EQ(hits_[0].kind, 8u);
    EXPECT_EQ(hits_[0].attacker, p2_);
    EXPECT_TRUE(log.has("[VSBOMB] 2 explosive props in the arena\n"));
    EXPECT_TRUE(log.has("[VSBOMB] propObj_BOMB_a blew up at 0.0 5.0 0.0 (set off by P2)\n"));
    // The health is logged after the hit handler has run, hence 0 with this fake, which breaks the
    // prop at once.
    EXPECT_TRUE(log.has("[VSBOMB] propObj_bomb_b caught by the blast: health 0\n"));
    EXPECT_TRUE(log.has("[VSBOMB] propObj_bomb_b blew up at 4.0 5.0 0.0 (set off by P2)\n")) << log.text();
    // No frame has run since the one that fired the fuse, so the second explosion happened in that
    // same frame.
    EXPECT_EQ(blasts_heard(), 2);
    now() += 1000;
    vs_bombs_frame();
    EXPECT_EQ(blasts_heard(), 2) << "each blows up once";
}

// The percentage runs in a straight line from 40 at the centre to 10 at the radius of 7: 5.25 away
// gives 40 - 30 * 5.25 / 7 = 17.5 %, or 350 of 2000. Height counts half in the squared distance,
// so 7 above is sqrt(49 / 2) = 4.95 away and costs about 376.
TEST_F(VsBombs, ThePlayersDamageFallsWithDistanceAndHeightCountsAtHalfWeight) {
    struct Case {
        const char* name;
        float dx, dz;
        int32_t health;
        int32_t low, high;  // the damage taken
        // In these cases input 2 goes with losses of 500 and more and input 5 with 380 and less. A
        // player who goes down is posted none.
        int input;          // 2, 5, or 0 none (down or nothing)
        bool down;
    };
    const Case cases[] = {
        {"at the blast: 40 %", 0.0f, 0.0f, 2000, 800, 800, 2, false},
        {"3.5 away: 25 %", 3.5f, 0.0f, 2000, 500, 500, 2, false},
        {"5.25 away: 17.5 %, a lighter input", 5.25f, 0.0f, 2000, 350, 350, 5, false},
        {"at the edge: about 10 %", 6.93f, 0.0f, 2000, 200, 210, 5, false},
        {"7 away: none", 7.0f, 0.0f, 2000, 0, 0, 0, false},
        {"7 above counts as 4.95", 0.0f, 7.0f, 2000, 370, 380, 5, false},
        {"more than his health: down at 1", 0.0f, 0.0f, 300, 299, 299, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        place(p1_, 10.0f + c.dx, 0.0f, c.dz);
        set_health(p1_, c.health);
        coop_down[0] = 0;
        LogLines log;
        blast(10.0f, 0.0f, 0.0f);
        const int32_t taken = c.health - health(p1_);
        EXPECT_GE(taken, c.low);
        EXPECT_LE(taken, c.high);
        // The tally takes the blow in full even when it downs him: with 300 health he loses 299
        // and is left at 1, yet 800 is recorded. Nobody set this bomb off, so player 2 is credited
        // with nothing dealt.
        EXPECT_EQ(mk_vs_st[0].taken, c.high ? (c.down ? 800 : taken) : 0) << "an enemy's blow";
        EXPECT_EQ(mk_vs_st[1].dealt, 0);
        EXPECT_EQ(coop_down[0], c.down ? 1 : 0);
        if (c.down) {
            EXPECT_EQ(coop_down_t[0], static_cast<int>(now()));
        }
        if (c.input) {
            EXPECT_EQ(inputs(p1_), std::vector<uint32_t>{static_cast<uint32_t>(c.input)});
        } else {
            EXPECT_TRUE(inputs(p1_).empty());
        }
        if (c.high) {
            EXPECT_TRUE(log.has("[VSBOMB]   P1 ")) << log.text();
        }
        EXPECT_EQ(health(p2_), 2000);
    }
    coop_down[0] = 0;
}

TEST_F(VsBombs, OnlyAFoughtRoundAndAStandingPlayerTakeTheBlast) {
    struct Case {
        const char* name;
        int state;
        bool down;
    };
    const Case cases[] = {{"the countdown", 3, false}, {"between rounds", 1, false}, {"already down", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        vs_state = c.state;
        coop_down[0] = c.down;
        place(p1_, 10.0f, 0.0f, 0.0f);
        const uint32_t e = enemy(11.0f, 0.0f, 1000, 1000);
        blast(10.0f, 0.0f, 0.0f);
        EXPECT_EQ(health(p1_), 2000);
        // The loss is six tenths of the maximum plus one, 601 of 1000, and the round's state plays
        // no part in it.
        EXPECT_EQ(health(e), 399) << "enemies are hurt at any time";
    }
    vs_state = 0;
    coop_down[0] = 0;
}

// A credit counts while it is less than 3000 ms old. The newest time wins, and between equal times
// the entry written later does.
TEST_F(VsBombs, TheSetterComesFromTheLatestCreditOfTheLastThreeSeconds) {
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, uint32_t>> credits;  // {player, ms before the blast}
        const char* by;
        bool ranged_by_p2;
    };
    const Case cases[] = {
        {"nobody", {}, "no one", false},
        {"player 2 2999 ms ago", {{1, 2999}}, "P2", true},
        {"player 2 3000 ms ago: too old", {{1, 3000}}, "no one", false},
        {"player 2, then player 1 later", {{1, 500}, {0, 100}}, "P1", false},
        {"equal times: the later entry", {{0, 100}, {1, 100}}, "P2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        place(p1_, 10.0f, 0.0f, 0.0f);
        const uint32_t b = prop("propObj_BOMB01", 10.0f, 0.0f, 0.0f);
        vs_bombs_frame();
        const uint32_t t = static_cast<uint32_t>(now());
        for (const auto& [who, ago] : c.credits) {
            // The entries are written straight into the ring so that each can have any age. The
            // index runs on without wrapping, and the modulo picks the slot.
            vs_bomb_hits[vs_bomb_hit_i % kVsBombHits] = {b, t - ago, static_cast<uint32_t>(who)};
            vs_bomb_hit_i++;
        }
        set_health(b, 0);
        LogLines log;
        vs_bombs_frame();
        EXPECT_TRUE(log.has(std::string("(set off by ") + c.by + ")\n")) << log.text();
        // Only a blast set off by the opponent counts as a ranged hit with damage dealt. When
        // player 1 is caught by his own bomb the 800 is still tallied as taken, but player 2 gains
        // nothing.
        EXPECT_EQ(mk_vs_st[1].ranged_hits, c.ranged_by_p2 ? 1 : 0);
        EXPECT_EQ(mk_vs_st[1].dealt, c.ranged_by_p2 ? 800 : 0);
        EXPECT_EQ(mk_vs_st[0].taken, 800);
    }
}

TEST_F(VsBombs, TheShieldCarrierMakesTheBlastHurtHisOpponentAThirdMore) {
    set_switch("MK_VS_MODE", "1");
    // The carrier is a player index, so 1 is player 2. Both players stand on the bomb for the full
    // 40 %: his opponent loses 800 * 133 / 100 = 1064.
    vs_carrier = 1;
    place(p1_, 10.0f, 0.0f, 0.0f);
    place(p2_, 10.0f, 0.0f, 0.0f);
    blast(10.0f, 0.0f, 0.0f);
    EXPECT_EQ(health(p1_), 2000 - 1064);
    EXPECT_EQ(health(p2_), 2000 - 800) << "the carrier himself takes the plain blast";
}

TEST_F(VsBombs, EnemiesLoseSixTenthsOfTheirHealthOrFall) {
    const uint32_t hurt = enemy(10.0f, 3.0f, 1000, 1000);
    // The share is taken from the maximum, not from what is left: 601 is more than his 500, so he
    // falls. Six tenths of 500 would have left him standing.
    const uint32_t felled = enemy(10.0f, -3.0f, 500, 1000);
    // Six times this maximum is 12884901882, too large for 32 bits. A tenth of that is 1288490188,
    // and with the extra one the loss leaves 858993458.
    const uint32_t corrupt = enemy(12.0f, 0.0f, 2147483647, 2147483647);
    // At 8 away he is outside the radius. Inside it enemies lose the same at any distance, unlike
    // the players.
    const uint32_t far = enemy(18.0f, 0.0f, 1000, 1000);
    const uint32_t friendly = enemy(10.0f, 1.0f, 1000, 1000, 2);
    LogLines log;
    blast(10.0f, 0.0f, 0.0f);
    EXPECT_EQ(health(hurt), 399);
    EXPECT_EQ(inputs(hurt), std::vector<uint32_t>{2u});
    EXPECT_EQ(health(felled), 0);
    EXPECT_EQ(inputs(felled), std::vector<uint32_t>{1u}) << "felled through his own state logic";
    EXPECT_EQ(health(corrupt), 858993458) << "computed in 64 bits";
    EXPECT_EQ(health(far), 1000);
    EXPECT_EQ(health(friendly), 1000);
    EXPECT_TRUE(log.has("[VSBOMB]   enemy ")) << log.text();
}

// The name is matched by its beginning and without regard to case, and the class must match too.
// The two decoys are closer than the real one, so either check failing would show up as a wrong or
// missing call.
TEST_F(VsBombs, TheNearestCamShakeWithin7IsSetOff) {
    const uint32_t near = object(kShakeClass, "CAMSHAKE_near", 13.0f, 0.0f, 0.0f);
    object(kShakeClass, "camShake_far", 15.0f, 0.0f, 0.0f);
    object(kShakeClass, "camShak", 10.5f, 0.0f, 0.0f);  // not the name
    object(kPropClass, "camShake_prop", 10.2f, 0.0f, 0.0f);  // not the class
    LogLines log;
    blast(10.0f, 0.0f, 0.0f);
    ASSERT_EQ(shake_->count(), 1u) << log.text();
    EXPECT_EQ(shake_->recorded()[0].ecx, near);
    EXPECT_EQ(shake_->recorded()[0].arg(0), 1u);
    EXPECT_TRUE(log.has("[VSBOMB]   CAMSHAKE_near set off\n")) << log.text();

    fresh();
    // Exactly 7 away, which tests that the limit itself is excluded.
    object(kShakeClass, "camShake_at7", 17.0f, 0.0f, 0.0f);
    blast(10.0f, 0.0f, 0.0f);
    EXPECT_EQ(shake_->count(), 0u) << "7 away is too far";

    fresh();
    set_switch("MK_VS_NOBOMBSHAKE", "1");
    object(kShakeClass, "camShake", 11.0f, 0.0f, 0.0f);
    blast(10.0f, 0.0f, 0.0f);
    EXPECT_EQ(shake_->count(), 0u);
}

TEST_F(VsBombs, WithNoBlastTheBombOnlyBlowsUp) {
    set_switch("MK_VS_NOBLAST", "1");
    set_switch("MK_VS_BOMBSHOTS", "shots/bomb");
    place(p1_, 10.0f, 0.0f, 0.0f);
    const uint32_t other = prop("propObj_BOMB02", 12.0f, 0.0f, 0.0f);
    LogLines log;
    blast(10.0f, 0.0f, 0.0f);
    EXPECT_TRUE(log.has("blew up at 10.0 0.0 0.0 (set off by no one)\n")) << log.text();
    EXPECT_EQ(health(p1_), 2000);
    // Well past the 250 ms fuse, so a chain would have shown by now on the prop 2 away.
    now() += 1000;
    vs_bombs_frame();
    EXPECT_EQ(health(other), 50) << "no chain";
    EXPECT_EQ(blasts_heard(), 1);
}

TEST_F(VsBombs, AHitRecordThatCannotBeHadLeavesThePropArmedWithItsFuseCleared) {
    const uint32_t a = prop("propObj_BOMB_a", 30.0f, 0.0f);
    const uint32_t b = prop("propObj_BOMB_b", 33.0f, 0.0f);
    vs_bombs_frame();
    set_health(a, 0);
    // The first prop blows up here and lights the fuse of the second, 3 away.
    vs_bombs_frame();
    const uint32_t used = xbox_ContiguousAllocatedBytes();
    // With the allocation mark at 0xFFFFF000 no further block fits, so the hit record can't be
    // allocated when the fuse runs out. The old mark is saved first and put back before the
    // checks.
    xbox_ContiguousSetAllocatedBytes(0xFFFFFFFFu - 0xFFFu);  // the window exhausted
    {
        LogLines quiet;
        now() += 300;
        vs_bombs_frame();
        now() += 300;
        vs_bombs_frame();
    }
    xbox_ContiguousSetAllocatedBytes(used);
    EXPECT_TRUE(hits_.empty());
    EXPECT_EQ(health(b), 50);
    EXPECT_EQ(blasts_heard(), 1) << "it stays armed and standing";
    // Breaking it by hand shows that the failed fuse didn't drop it from the list.
    set_health(b, 0);
    vs_bombs_frame();
    EXPECT_EQ(blasts_heard(), 2) << "still listed: it blows up when broken";
}

TEST_F(VsBombs, OnlyLevel7ListsBombsUnlessBombAnyIsSet) {
    wr32(kLevelWord, 6);
    const uint32_t b = prop("propObj_BOMB01", 10.0f, 0.0f);
    LogLines log;
    vs_bombs_frame();
    set_health(b, 0);
    vs_bombs_frame();
    EXPECT_EQ(blasts_heard(), 0);
    EXPECT_FALSE(log.has("explosive props in the arena"));
    // The list has to be forgotten here, so that the new bomb is listed under the switch and not
    // judged by what the first frames decided.
    fresh();
    set_switch("MK_VS_BOMBANY", "1");
    blast(10.0f, 0.0f, 0.0f);
    EXPECT_EQ(blasts_heard(), 1);
    wr32(kLevelWord, 7);
}

// Never placed means exactly at the origin on all three axes: 0.01 of height is enough to count as
// placed. Bombs are spared even there.
TEST_F(VsBombs, PropsNeverPlacedStopCollidingOncePerLevelAfterTheSetUp) {
    const uint32_t lost = prop("propObj_crate", 0.0f, 0.0f, 0.0f);
    prop("propObj_BOMB_origin", 0.0f, 0.0f, 0.0f);  // explosive: stays
    prop("propObj_barrel", 0.0f, 0.0f, 0.01f);       // placed
    object(kShakeClass, "camShake", 0.0f, 0.0f, 0.0f);  // not a prop
    vs_have = 0;
    vs_bombs_frame();
    EXPECT_EQ(out_->count(), 0u) << "not before the set-up";
    vs_have = 1;
    LogLines log;
    // Two frames and a single call show that the removal runs once for a level instance. The
    // fake's count is never cleared, so the later checks add to it.
    vs_bombs_frame();
    vs_bombs_frame();
    ASSERT_EQ(out_->count(), 1u);
    EXPECT_EQ(out_->recorded()[0].arg(0), lost);
    EXPECT_TRUE(log.has("[VS] 1 of the level's props never placed (at its origin) taken out of the collision world\n"));
    coop_level_n++;
    vs_bombs_frame();
    EXPECT_EQ(out_->count(), 2u) << "again on a new level instance";
    coop_level_n++;
    set_switch("MK_VS_KEEPORIGINPROPS", "1");
    vs_bombs_frame();
    EXPECT_EQ(out_->count(), 2u);
}

TEST_F(VsBombs, BombNearListsTheObjectsWithin6OfEachBomb) {
    set_switch("MK_VS_BOMBNEAR", "1");
    prop("propObj_BOMB01", 10.0f, 0.0f, 0.0f);
    // The offset of 3 and 4 gives a distance of 5.0, the last figure in the item. The far prop is
    // exactly 6 away and must not appear.
    prop("propObj_crate", 13.0f, 4.0f, 0.0f, 50, 2);  // kind 2: not explosive
    prop("propObj_far", 16.0f, 0.0f, 0.0f);
    LogLines log;
    vs_bombs_frame();
    char item[96];
    std::snprintf(item, sizeof item, " [2 %08X 'propObj_crate' 5.0]", kPropClass);
    // The line break straight after the item proves that nothing else was listed, neither the far
    // prop nor the bomb itself.
    EXPECT_TRUE(log.has(std::string("[VSBOMBN] propObj_BOMB01 at 10.0 0.0 0.0:") + item + "\n")) << log.text();
}

TEST_F(VsBombs, TheSwitchesSetTheRadiusAndThePercentages) {
    set_switch("MK_VS_BOMBR", "10");
    set_switch("MK_VS_BOMBPCT0", "20");
    set_switch("MK_VS_BOMBPCT1", "50");
    // The percentage at the centre is 20 and at the edge 50, so it rises outwards here: 20 + 30 *
    // 5 / 10 = 35 %, or 700 of 2000.
    place(p1_, 15.0f, 0.0f, 0.0f);  // half the radius: 35 %
    blast(10.0f, 0.0f, 0.0f);
    EXPECT_EQ(health(p1_), 2000 - 700);
}

// Player 2's blow on the first prop through the real prop-hit override
// (which credits him) and the second's fuse through the same override; the
// game's breaking of each, its health at 0, is done by hand.
TEST_F(VsBombs, APlayersBlowThroughThePropHitOverrideCreditsHimWithTheChain) {
    // The fixture's fake has to give up the address first, or the call below would reach it and
    // not the override.
    prop_hit_.reset();
    FakeFn hero_record(0x00098EE0, 0), feedback(0x0001F6C0, 0), special(0x00098970, 0), base(0x0008C4A0, 8);
    hero_record.returns_eax(guest_ram(0x100));
    special.returns_eax(0);
    const uint32_t a = prop("propObj_BOMB_a", 0.0f, 5.0f);
    const uint32_t b = prop("propObj_BOMB_b", 4.0f, 5.0f);
    vs_bombs_frame();
    const uint32_t record = guest_ram(0x80);
    wr32(record + 0x14, 60);
    wr32(record + 0x18, 1);
    wr32(record + 0x1C, p2_);
    LogLines log;
    GuestCall(kPropHit).ecx(a).args({record}).ra(0x00091B21).pops(4).result(Result::Eax).run();
    ASSERT_EQ(vs_bomb_hit_i, 1u);
    EXPECT_EQ(vs_bomb_hits[0].bomb, a);
    EXPECT_EQ(vs_bomb_hits[0].by_p2, 1u);
    // With the game's own part of the hit faked, nothing lowers the health. That is why the log
    // reads 50 -> 50 and each prop has to be broken by hand.
    set_health(a, 0);
    now() += 16;
    vs_bombs_frame();
    const uint32_t lit = static_cast<uint32_t>(now());
    // The chain's credit, then the fuse's own and the override's note.
    for (int i = 0; i < 300 && vs_bomb_hit_i < 4; i++) {
        now() += 1;
        vs_bombs_frame();
    }
    EXPECT_GE(static_cast<uint32_t>(now()) - lit, 250u);
    ASSERT_EQ(vs_bomb_hit_i, 4u);
    for (uint32_t i = 1; i < 4; i++) {
        EXPECT_EQ(vs_bomb_hits[i].bomb, b);
        EXPECT_EQ(vs_bomb_hits[i].by_p2, 1u);
    }
    set_health(b, 0);
    vs_bombs_frame();
    EXPECT_TRUE(log.has("[VSBOMB] hit on propObj_BOMB_a by P2: health 50 -> 50\n"));
    EXPECT_TRUE(log.has("[VSBOMB] propObj_BOMB_a blew up at 0.0 5.0 0.0 (set off by P2)\n")) << log.text();
    EXPECT_TRUE(log.has("[VSBOMB] propObj_BOMB_b caught by the blast: health 50\n"));
    EXPECT_TRUE(log.has("[VSBOMB] propObj_BOMB_b blew up at 4.0 5.0 0.0 (set off by P2)\n"));
}

}  // namespace VAVODO_TEST_FILE
