// The close-range scorer: the class by aim word and range, the close flag
// from the distance and the height ratio, the zero distance, the character
// rules on the candidate's attackers, and the restore of a lowered score.
#include <gtest/gtest.h>

#include <memory>

#include "guest/targeting/scorer_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls one guest scoring routine for an object A and a candidate B, and compares the double it
// returns with a product built by hand: the base score for the distance, then a factor for each
// rule that applies. SetUp plants the routine's constants and A's ranges and fakes three helper
// functions. Each test writes brain and object fields, calls score() and then reads what the fakes
// recorded. The fakes take their answers from fixture members at call time, so a row must set them
// before scoring. The tables run on one fixture, so state left by one row reaches the next unless
// it is rewritten.
constexpr uint32_t kScorer = 0x00058520;
constexpr uint32_t kZero = 0x0018AC58;

class CloseRangeScorer : public ScorerBench {
protected:
    void SetUp() override {
        ScorerBench::SetUp();
        // Each planted value is a multiple of 1/16, which float and double hold exactly, so the
        // constants bring no rounding into the EXPECT_EQ comparisons. The constants used as zero
        // and one are 0.0625 and 1.125 here: a threshold at one lies at 1.125, and a class scored
        // with zero shows as a factor of 0.0625 instead of wiping out the product.
        ImagePlanter()
            .f32(targeting::kHalf, 0.375f)
            .f32(targeting::kOne, 1.125f)
            .f32(kZero, 0.0625f)
            .f32(0x00172208, 2.125f)
            .f32(0x0017221C, 1.5f)
            .f32(0x00172228, 1.375f)
            .f32(0x0017222C, 1.125f)
            .f32(0x00172230, 1.0625f)
            .f32(0x00172234, 0.875f)
            .f32(0x00172238, 0.625f)
            .f32(0x0017223C, 1.25f)
            .f32(0x00172248, 1.75f)
            .f32(0x0017224C, 0.5625f)
            .f32(0x0017225C, 0.4375f)
            .f32(0x00172260, 1.8125f)
            .f32(0x00172264, 3.5f)
            .f32(0x00172268, 0.3125f)
            .f32(0x0019CA28, 2.5f)
            .f32(0x0019CA2C, 0.75f)
            .f64(0x00172340, 0.75)
            .f64(0x0018AC40, 0.5)
            .f64(0x0018AC48, 0.5);
        // Three distance limits of A: 12 is the far range, 5 the close distance, 8 the close
        // range. All three are exclusive: the rows at 11.5 and 7.5 are within, while those at 12,
        // 8 and 5 are already outside.
        wrf(own_ + 0x320, 12.0f);
        wrf(own_ + 0x324, 5.0f);
        wrf(own_ + 0x328, 8.0f);
        const uint32_t br = brain(a_);
        // The focus factors: 3.0 for a candidate in focus, 0.25 for one that is not. Their sum,
        // 3.25, also feeds the second argument of the facing check.
        wrf(br + 0x140, 3.0f);
        wrf(br + 0x144, 0.25f);
        wrf(b_ + game_object::kHeading, 0.5f);
        height(0.0f);
        facing_ = std::make_unique<FakeFn>(0x00057880, 0);
        facing_->args(2).body([this](const FakeCall&) { g_eax = faces ? 1 : 0; });
        admits_ = std::make_unique<FakeFn>(0x00053B40, 0);
        admits_->body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(admitted); });
        size_ = std::make_unique<FakeFn>(0x00053BB0, 0);
        // The result goes back on the x87 stack, not in eax. This 2.0 is the divisor of q in the
        // rows where B is A's target, so an attacker sum of 1 gives q 0.5.
        size_->body([this](const FakeCall&) {
            vavodo_fpush(2.0);
            g_eax = a_;
        });
    }
    // A stands h above B's aim point.
    void height(float h) {
        // Both heights are written, so their difference is exactly h: h 2.5 puts A at 5.5 over an
        // aim point at 3, a ratio of 0.625 at distance 4.
        wrf(a_ + game_object::kPosition + 8, 3.0f + h);
        wrf(aim_point_ + 8, 3.0f);
    }
    bool faces = true;
    int32_t admitted = 3;
    std::unique_ptr<FakeFn> facing_, admits_, size_;
};

// Class factors outside the close distance, B not a character: the result is
// the base score times the class, the record's 2.0 and B's own 1.5.
TEST_F(CloseRangeScorer, ClassByAimWord) {
    // Aim words 1 and 2 keep their class factor below 8, or below 12 if B is the player; otherwise
    // the planted zero, 0.0625, takes its place. Aim word 3 and being A's current target both give
    // 1.5, whatever these two limits say.
    const struct {
        const char* what;
        float dist;
        uint32_t aw;
        bool b_is_target, b_is_player;
        double factor;
    } cases[] = {
        {"aim word 3", 9, 3, false, false, 1.5},
        {"current target", 9, 0, true, false, 1.5},
        {"wide within close range", 7.5f, 1, false, false, 1.125},
        {"wide at close range", 8, 1, false, false, 0.0625},
        {"wide within far range, the player", 11.5f, 1, false, true, 1.125},
        {"wide within far range", 11.5f, 1, false, false, 0.0625},
        {"wide at far range, the player", 12, 1, false, true, 0.0625},
        {"middle within close range", 7.5f, 2, false, false, 1.375},
        {"middle within far range, the player", 11.5f, 2, false, true, 1.375},
        {"middle at close range", 8, 2, false, false, 0.0625},
        {"aim word 0", 9, 0, false, false, 1.0},
        {"aim word 4", 9, 4, false, false, 1.0},
    };
    for (const auto& c : cases) {
        // Target and player are rewritten for each row. Without this the player row at 11.5 would
        // leave B as the player, and the next row would score 1.125 where 0.0625 is expected.
        wr32(brain(a_) + BrainField::kCurrentTarget, c.b_is_target ? b_ : 0);
        wr32(targeting::kPlayer, c.b_is_player ? b_ : player());
        EXPECT_EQ(score(kScorer, c.dist, c.aw), base(c.dist) * c.factor * 2.0 * 1.5) << c.what;
    }
    // One aim point request per score, counted over the whole table. The admission check stays
    // unasked because the attacker rules are for characters, and B is not one here.
    EXPECT_EQ(fk->point.calls.size(), std::size(cases));
    EXPECT_TRUE(admits_->calls.empty());
}

// Distance 13 lies past both 8 and 12, so aim word 1 takes the zero constant itself as its class
// factor.
TEST_F(CloseRangeScorer, WideBeyondBothRangesWithZeroFactorScoresZero) {
    ImagePlanter().natural().f32(kZero, 0.0f);  // the image's zero, which ends the score at 0
    EXPECT_EQ(score(kScorer, 13, 1), 0.0);
}

// The close flag (dist below +0x324 = 5, height ratio below 0.75) and the
// steep factor (ratio above 0.5: 2.125 - r).
TEST_F(CloseRangeScorer, CloseFlagAndHeight) {
    const double close = 1.75 * 1.0625;  // within +0x330, then the close factor
    // The ratio is |h| / dist, so the sign of h does not matter. 2.5 over 4 is 0.625: steep,
    // giving 2.125 - 0.625 = 1.5, yet below 0.75 and so still close. With h 3 the ratio is exactly
    // 0.75, which is not below the cut: the close factors drop out and the steep 1.375 remains.
    // Aim word 3 gains a further 1.0625 when close, and 0.875 on top if the facing check says no.
    const struct {
        const char* what;
        float dist, h;
        uint32_t aw;
        bool faces;
        double factor;
    } cases[] = {
        {"close, level", 4, 0, 0, true, close},
        {"close, ratio 0.25", 4, 1, 0, true, close},
        {"at the reach", 5, 0, 0, true, 1.0},
        {"close and steep", 4, 2.5f, 0, true, close * 1.5},
        {"below, close and steep", 4, -2.5f, 0, true, close * 1.5},
        {"ratio at the cut", 4, 3, 0, true, 2.125 - 0.75},
        {"aim word 3, faced", 4, 0, 3, true, 1.5 * 1.0625 * close},
        {"aim word 3, not faced", 4, 0, 3, false, 1.5 * 1.0625 * 0.875 * close},
        {"aim word 3, far", 6, 0, 3, false, 1.5},
    };
    for (const auto& c : cases) {
        // The fake keeps adding to its call list, so it is emptied before each row for the count
        // of one or none to hold.
        facing_->calls.clear();
        height(c.h);
        faces = c.faces;
        EXPECT_EQ(score(kScorer, c.dist, c.aw), base(c.dist) * c.factor * 2.0 * 1.5) << c.what;
        const bool asked = c.aw == 3 && c.dist < 5;
        ASSERT_EQ(facing_->calls.size(), asked ? 1u : 0u) << c.what;
        if (asked) {
            const FakeCall& f = facing_->calls[0];
            // The two positions travel as pointers in registers, B's in eax and A's in ecx; the
            // stack carries B's heading, 0.5, and the scaled sum of A's two focus factors.
            EXPECT_EQ(f.eax, b_ + game_object::kPosition);
            EXPECT_EQ(f.ecx, a_ + game_object::kPosition);
            EXPECT_EQ(f.args, (std::vector<uint32_t>{vavodo_bits(0.5f), vavodo_bits(1.21875f)}));  // 3.25 * 0.375
        }
    }
}

// dist equal to the zero constant: scored at 0.01, its ratio from the
// distance passed (0.015625 / 0.0625 = 0.25: close, not steep; at 0.01 it
// would be steep and not close).
TEST_F(CloseRangeScorer, ZeroDistanceScoredAtOneHundredth) {
    // Over 0.01 this height would give a ratio of 1.5625, far past the 0.75 cut. The expected
    // value therefore mixes the base score at 0.01 with the close factors earned at 0.0625.
    height(0.015625f);
    EXPECT_EQ(score(kScorer, 0.0625f, 0), base(0.01f) * 1.75 * 1.0625 * 2.0 * 1.5);
}

// Character candidates: the attacker rules on B's brain, close or not.
TEST_F(CloseRangeScorer, CharacterRules) {
    make_character(b_);
    const uint32_t bb = brain(b_), br = brain(a_);
    const uint32_t other = actor();
    make_character(other);
    const double close = 1.75 * 1.0625;
    // An attacker sum of 0.0625 equals the planted zero and counts as none, which brings 1.25; if
    // A targets another character, this needs that one's own sum above 1.125. A reach sum below
    // 1.125 adds 1.8125, in the close row only. Being attacked while far costs 0.4375, except
    // where B is A's target. B targeting A and being the player bring 2.5 each when close and
    // nothing when far.
    const struct {
        const char* what;
        float dist;
        float reach_sum, attackers;
        int32_t admitted;
        bool targets_a, is_player;
        uint32_t target;  // 0 none, 1 B, 2 another character
        float target_attackers;
        double factor;  // over base; the record's 2 and B's 1.5 follow
        double added;   // added after the focus factor (B the target)
    } cases[] = {
        {"none attacking, close", 4, 0, 0.0625f, 3, false, false, 0, 0, close * 1.8125 * 0.25 * 1.25, 0},
        {"none attacking, far", 6, 0, 0.0625f, 3, false, false, 0, 0, 0.25 * 1.25, 0},
        {"reach sum at one, close", 4, 1.125f, 0.0625f, 3, false, false, 0, 0, close * 0.25 * 1.25, 0},
        {"full and crowded, far", 6, 2, 4, 2, false, false, 0, 0, 0.25 * 0.5625 * 0.4375 * 0.625, 0},
        {"admits one more, attacked, within reach", 4.5f, 2, 4, 3, false, false, 0, 0, close * 0.25 * 0.625, 0},
        {"targets A and the player, close", 4, 2, 4, 8, true, true, 0, 0, close * 2.5 * 2.5 * 0.25, 0},
        {"targets A and the player, far", 6, 2, 4, 8, true, true, 0, 0, 0.25 * 0.4375, 0},
        {"none attacking, the target's attacked", 6, 2, 0.0625f, 3, false, false, 2, 1.25f, 0.25 * 1.25, 0},
        {"none attacking, the target's at one", 6, 2, 0.0625f, 3, false, false, 2, 1.125f, 0.25, 0},
        // B the target (class 1.5): + far bonus 3.5 - 2.125; q = attackers / 2.
        {"the target, q at the cut", 6, 2, 1, 8, false, false, 1, 0, 1.5 * 0.25, 3.5 - 2.125},
        {"the target, q above, beyond reach", 6, 2, 1.5f, 8, false, false, 1, 0, 1.5 * 0.25, 3.5 - 2.125},
        {"the target, close", 4, 2, 0.5f, 8, false, false, 1, 0, 1.5 * close * 0.25, 0.75 - 2.125},
    };
    for (const auto& c : cases) {
        wrf(bb + BrainField::kReachSum, c.reach_sum);
        wrf(bb + BrainField::kAttackerSum, c.attackers);
        admitted = c.admitted;
        wr32(bb + BrainField::kCurrentTarget, c.targets_a ? a_ : 0);
        wr32(targeting::kPlayer, c.is_player ? b_ : player());
        wr32(br + BrainField::kCurrentTarget, c.target == 1 ? b_ : c.target == 2 ? other : 0);
        wrf(brain(other) + BrainField::kAttackerSum, c.target_attackers);
        size_->calls.clear();
        // The added term follows the class and focus factors but precedes the q factor, the
        // record's and B's own, so those scale it too. At distance 6 with attackers 1 the result
        // is (base * 0.375 + 1.375) * 1.25 * 2 * 1.5.
        double expected = base(c.dist) * c.factor + c.added;
        if (c.target == 1) {
            // Attackers 1.5 give q 0.75, which costs 0.3125 at distance 6; attackers 1 give
            // exactly 0.5 and earn 1.25; attackers 0.5 give 0.25 and change nothing. Halving is
            // exact in binary, so the equality test is reliable.
            const double q = c.attackers / 2.0;
            if (q > 0.5 && c.dist > 5) expected *= 0.3125;
            if (q == 0.5) expected *= 1.25;
        }
        EXPECT_EQ(score(kScorer, c.dist, 0), expected * 2.0 * 1.5) << c.what;
        // The size is asked for once, on A's brain, and only when B is A's current target.
        ASSERT_EQ(size_->calls.size(), c.target == 1 ? 1u : 0u) << c.what;
        if (c.target == 1) {
            EXPECT_EQ(size_->calls[0].ecx, br);
        }
        // The number of admission checks is left open; what must hold is that each one asks B's
        // brain, not A's.
        for (const FakeCall& n : admits_->calls) EXPECT_EQ(n.ecx, bb) << c.what;
        admits_->calls.clear();
    }
}

TEST_F(CloseRangeScorer, FocusFactor) {
    make_character(b_);
    const uint32_t br = brain(a_);
    wrf(brain(b_) + BrainField::kReachSum, 2);
    wrf(brain(b_) + BrainField::kAttackerSum, 4);
    admitted = 8;  // attacked, beyond the reach: 0.4375 only
    // Mode 1 compares B with the object at +0x134, mode 2 tests B's role as a bit of the mask at
    // +0x138, and mode 0 ignores both even when they match. The bit number wraps at 32: role 41
    // tests bit 41 - 32 = 9 and so matches the same mask as role 9.
    const struct {
        const char* what;
        uint32_t mode, roles, role;
        bool actor;
        double factor;
    } cases[] = {
        {"mode 1, B", 1, 0, 0, true, 3.0},
        {"mode 1, another", 1, 0, 0, false, 0.25},
        {"mode 2, B's role bit", 2, 1u << 9, 9, false, 3.0},
        {"mode 2, the bit below", 2, 1u << 8, 9, false, 0.25},
        {"mode 2, role 41", 2, 1u << 9, 41, false, 3.0},
        {"mode 0", 0, 1u << 9, 9, true, 0.25},
    };
    for (const auto& c : cases) {
        wr32(br + 0x130, c.mode);
        wr32(br + 0x134, c.actor ? b_ : 0);
        wr32(br + 0x138, c.roles);
        wr32(b_ + game_object::kKindCode, c.role);
        EXPECT_EQ(score(kScorer, 9, 0), base(9) * c.factor * 0.4375 * 2.0 * 1.5) << c.what;
    }
}

// A lowering record factor (0.5) is undone for a character when close or in
// focus; never for a non-character; out 1 keeps B's own factor away.
TEST_F(CloseRangeScorer, RestoreAndOutByte) {
    // With B's own 1.5 the product is still 0.75, a lowering. Where the score is restored, both
    // factors vanish: the close character row expects neither 0.5 nor 1.5.
    list_factor = 0.5;
    const uint32_t br = brain(a_);
    wrf(brain(b_) + BrainField::kReachSum, 2);
    wrf(brain(b_) + BrainField::kAttackerSum, 4);
    admitted = 8;
    const double close = 1.75 * 1.0625;
    const struct {
        const char* what;
        bool character, focus;
        float dist;
        uint8_t out;
        double expected;  // over base
    } cases[] = {
        {"character, close", true, false, 4, 0, close * 0.25},
        {"character, in focus", true, true, 9, 0, 3.0 * 0.4375},
        {"character, neither", true, false, 9, 0, 0.25 * 0.4375 * 0.5 * 1.5},
        {"not a character, close", false, false, 4, 0, close * 0.5 * 1.5},
        {"not a character, out 1", false, false, 9, 1, 0.5},
    };
    for (const auto& c : cases) {
        wr32(b_ + game_object::kClassFlags, c.character ? 0x200 : 0);
        wr32(br + 0x130, c.focus ? 1 : 0);
        wr32(br + 0x134, b_);
        // With the byte at 1, the last row keeps the record's 0.5 but not B's 1.5.
        out_byte = c.out;
        EXPECT_EQ(score(kScorer, c.dist, 0), base(c.dist) * c.expected) << c.what;
    }
}

}  // namespace
