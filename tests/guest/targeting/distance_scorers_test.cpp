// The three distance scorers of the targeting mask: the base score and its
// sign, the order-target factor, the character factors with the near flag,
// the weight and record factors with their arguments, and each scorer's end
// rule (focus restore, related candidates, the candidate's own factor).
#include <gtest/gtest.h>

#include <bit>

#include "guest/targeting/scorer_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Scores a candidate B for an actor A through three guest scorers and checks the product of
// factors that comes out. The callees are faked, and the tests expect 0.5 from zone, 1.25 from
// engage, 0.75 from weight and, unless list_factor is changed, 2.0 from the list, with 1.5 as B's
// own factor. A missing or repeated factor therefore changes the result, and the recorded
// arguments show what each callee was told. Brain and object fields are written before score is
// called.
constexpr uint32_t kFirst = 0x00057F00, kForward = 0x00058100, kClose = 0x00058350;
constexpr uint32_t kScorers[] = {kFirst, kForward, kClose};

class DistanceScorers : public ScorerBench {
protected:
    void SetUp() override {
        ScorerBench::SetUp();
        // 0.25, 3.0 and 0.375 return in ForwardFactorAndEnd as the cosine cut, the forward factor
        // and the factor for a related candidate. They are exact in binary, which suits comparing
        // products with EXPECT_EQ.
        ImagePlanter().f64(0x00172330, 0.25).f32(0x00418B78, 3.0f).f32(0x001722A0, 0.375f).f64(0x00172338, 1.5);
    }
    void clear() {
        // Recorded calls pile up over the rounds of a loop, so tests that expect a count drop them
        // first; the factors stay as set.
        for (FakeFn* f : {&fk->bias, &fk->order, &fk->zone, &fk->engage, &fk->weight, &fk->list, &fk->related, &fk->point})
            f->calls.clear();
    }
};

TEST_F(DistanceScorers, NonCharacterChain) {
    // dist 8: no character factors, near 0, the list's factor, B's own factor.
    for (uint32_t scorer : kScorers) {
        clear();
        const double s = score(scorer, 8.0f, 2, 0.125f);
        EXPECT_EQ(s, base(8) * 0.75 * 2.0 * 1.5) << std::hex << scorer;
        ASSERT_EQ(fk->bias.calls.size(), 1u);
        EXPECT_EQ(fk->bias.calls[0].args, (std::vector<uint32_t>{a_, b_, vavodo_bits(8.0f), vavodo_bits(12.1875f)}));
        // The sizes are unsigned, so a sum of 0 means that none of the three was called: zone and
        // engage need a character, order needs an order target.
        EXPECT_EQ(fk->zone.calls.size() + fk->engage.calls.size() + fk->order.calls.size(), 0u);
        ASSERT_EQ(fk->weight.calls.size(), 1u);
        EXPECT_EQ(fk->weight.calls[0].args, (std::vector<uint32_t>{a_, b_, vavodo_bits(8.0f), vavodo_bits(2.0f), 0}));
        ASSERT_EQ(fk->list.calls.size(), 1u);
        EXPECT_EQ(fk->list.calls[0].ecx, brain(a_) + 0x148);
        EXPECT_EQ(fk->list.calls[0].arg(0), own_);
        EXPECT_EQ(fk->list.calls[0].arg(1), b_);
        EXPECT_EQ(fk->point.calls.size(), scorer == kClose ? 1u : 0u);
    }
}

TEST_F(DistanceScorers, FarDistanceKeepsTheSign) {
    for (uint32_t scorer : kScorers) {
        const double s = score(scorer, 50.5f, 1);
        // The factors take the base of -3.75 to -8.4375; the score is not clamped at 0.
        EXPECT_EQ(s, -3.75 * 0.75 * 2.0 * 1.5) << std::hex << scorer;
        EXPECT_LT(s, 0.0);
    }
}

TEST_F(DistanceScorers, CurrentRecordBySignedIndex) {
    // Records are 120 bytes apart, so index -2 lands 240 bytes below the one at 0x148. Read as
    // unsigned, 0xFE would be 254 and lead 30480 bytes above it.
    wr8(brain(a_) + 0x238, 0xFE);  // -2
    score(kFirst, 8.0f, 2);
    ASSERT_EQ(fk->list.calls.size(), 1u);
    EXPECT_EQ(fk->list.calls[0].ecx, brain(a_) + 0x148 - 240);
}

TEST_F(DistanceScorers, OrderTargetOnlyInTheFirst) {
    const uint32_t target = actor();
    // The order target need not be B: this is another actor, yet the first scorer still makes the
    // order call, with A and B as its arguments.
    wr32(brain(a_) + 0xB4, target);
    for (uint32_t scorer : kScorers) {
        clear();
        const double s = score(scorer, 8.0f, 2, 0.125f, 0x5EC0);
        if (scorer != kFirst) {
            EXPECT_TRUE(fk->order.calls.empty());
            continue;
        }
        EXPECT_EQ(s, 2.0 * base(8) * 0.75 * 2.0 * 1.5);
        ASSERT_EQ(fk->order.calls.size(), 1u);
        const FakeCall& c = fk->order.calls[0];
        EXPECT_EQ(c.args, (std::vector<uint32_t>{a_, b_, vavodo_bits(12.1875f), vavodo_bits(8.0f), vavodo_bits(0.125f), 2}));
        // Registers are checked besides the stack: ecx carries the 0x5EC0 given to score, while
        // eax and edx repeat the last two stack arguments.
        EXPECT_EQ(c.ecx, 0x5EC0u);
        EXPECT_EQ(c.eax, vavodo_bits(0.125f));
        EXPECT_EQ(c.edx, 2u);
    }
}

TEST_F(DistanceScorers, CharacterFactorsAndNearFlag) {
    make_character(b_);
    const uint32_t bb = brain(b_);
    // near share: (6 + 10) * 0.5 = 8.
    const struct {
        const char* what;
        bool targets_a, free;
        float dist;
        uint32_t near;
    } cases[] = {
        {"targets A within the share", true, false, 7.5f, 1},
        {"targets A at the share", true, false, 8.0f, 0},
        {"targets another", false, false, 7.5f, 0},
        {"free brain", true, true, 7.5f, 1},
    };
    for (uint32_t scorer : kScorers) {
        for (const auto& c : cases) {
            clear();
            // Near needs B to target A and a distance strictly under the share, so 7.5 gives 1 and
            // 8.0 gives 0.
            wr32(bb + BrainField::kCurrentTarget, c.targets_a ? a_ : player());
            wr8(brain(a_) + BrainField::kFree, c.free ? 1 : 0);
            // A free brain on A's side drops the engage call and its 1.25 in the three scorers.
            // The close scorer then drops the zone call too, and near stays 0 for it even at 7.5,
            // where the other two still pass 1.
            const bool zoned = !(scorer == kClose && c.free);
            const uint32_t near = zoned ? c.near : 0;
            const double s = score(scorer, c.dist, 2);
            const double expected = base(c.dist) * (zoned ? 0.5 : 1.0) * (c.free ? 1.0 : 1.25) * 0.75 * 2.0 * 1.5;
            EXPECT_EQ(s, expected) << c.what << std::hex << scorer;
            ASSERT_EQ(fk->zone.calls.size(), zoned ? 1u : 0u) << c.what;
            if (zoned) {
                EXPECT_EQ(fk->zone.calls[0].args, (std::vector<uint32_t>{a_, b_, vavodo_bits(c.dist)}));
            }
            ASSERT_EQ(fk->engage.calls.size(), c.free ? 0u : 1u) << c.what;
            if (!c.free) {
                EXPECT_EQ(fk->engage.calls[0].args, (std::vector<uint32_t>{a_, b_, vavodo_bits(c.dist), near})) << c.what;
            }
            EXPECT_EQ(fk->weight.calls[0].arg(4), near) << c.what;
        }
    }
}

// Out byte 1 keeps B's own factor away in all three.
TEST_F(DistanceScorers, OutByteSkipsOwnFactor) {
    out_byte = 1;
    // The product stops at 0.75 * 2.0 = 1.5 times the base; the list factor still counts.
    for (uint32_t scorer : kScorers) EXPECT_EQ(score(scorer, 8.0f, 2), base(8) * 0.75 * 2.0) << std::hex << scorer;
}

// The focus rule: aim word 3, mode 1 with the focus actor, mode 2 with B's
// role bit (role modulo 32); a lowering list factor is undone for a
// character within the owner's range +0x330.
TEST_F(DistanceScorers, FirstRestoresLoweredScoreInFocus) {
    // Below 1, so the list lowers the score and a restored one can be told apart; the last check
    // sets 2.0 for the opposite case.
    list_factor = 0.5;
    const uint32_t br = brain(a_);
    const struct {
        const char* what;
        bool character;
        float dist;
        uint32_t aw, mode, actor, roles, role;
        bool restored;
    } cases[] = {
        {"aim word 3", true, 9.5f, 3, 0, 0, 0, 0, true},
        {"aim word 3 at the range", true, 10.0f, 3, 0, 0, 0, 0, false},
        {"aim word 3, not a character", false, 9.5f, 3, 0, 0, 0, 0, false},
        {"aim word 2", true, 9.5f, 2, 0, 0, 0, 0, false},
        {"mode 1, B", true, 9.5f, 2, 1, 1, 0, 0, true},
        {"mode 1, another", true, 9.5f, 2, 1, 0, 0, 0, false},
        {"mode 2, role bit", true, 9.5f, 2, 2, 0, 1u << 5, 5, true},
        {"mode 2, role 37", true, 9.5f, 2, 2, 0, 1u << 5, 37, true},
        {"mode 2, the bit below", true, 9.5f, 2, 2, 0, 1u << 4, 5, false},
        {"mode 2, the bit above", true, 9.5f, 2, 2, 0, 1u << 6, 5, false},
        {"mode 3", true, 9.5f, 2, 3, 1, 1u << 5, 5, false},
    };
    for (const auto& c : cases) {
        wr32(b_ + game_object::kClassFlags, c.character ? 0x200 : 0);
        wr32(br + 0x130, c.mode);
        wr32(br + 0x134, c.actor ? b_ : 0);
        wr32(br + 0x138, c.roles);
        // 37 % 32 = 5, so role 37 meets bit 5 just as role 5 does.
        wr32(b_ + game_object::kKindCode, c.role);
        const double s1 = base(c.dist) * (c.character ? 0.5 * 1.25 : 1.0) * 0.75;
        // A restored score is s1 itself: the 0.5 is undone and B's 1.5 is left out as well.
        // Otherwise the result is s1 * 0.75. The range is strict, so 9.5 restores and 10.0 does
        // not.
        EXPECT_EQ(score(kFirst, c.dist, c.aw), c.restored ? s1 : s1 * 0.5 * 1.5) << c.what;
    }
    // A raising factor is kept.
    list_factor = 2.0;
    wr32(b_ + game_object::kClassFlags, 0x200);
    EXPECT_EQ(score(kFirst, 9.5f, 3), base(9.5) * 0.5 * 1.25 * 0.75 * 2.0 * 1.5);
}

// The forward scorer: the forward factor before the record, and its end.
TEST_F(DistanceScorers, ForwardFactorAndEnd) {
    // The forward factor needs a distance under 6 and a cosine over 0.25, both strict, and for a
    // character also that it is related. A related candidate ends with 0.375 in place of B's own
    // 1.5, and out byte 1 leaves both away. In focus, the character with out byte 0 goes back to
    // the score before the list factor, even though 2.0 had raised it.
    const struct {
        const char* what;
        bool character, relates;
        float dist, cosine;
        uint8_t out;
        uint32_t aw;
        double expected;  // over base × character factors × 0.75
    } cases[] = {
        // Forward factor 3.0 within +0x344 (6) and a cosine above 0.25.
        {"forward, not a character", false, false, 5.5f, 0.5f, 0, 2, 3.0 * 2.0 * 1.5},
        {"forward at +0x344", false, false, 6.0f, 0.5f, 0, 2, 2.0 * 1.5},
        {"forward at the cosine cut", false, false, 5.5f, 0.25f, 0, 2, 2.0 * 1.5},
        {"character, unrelated", true, false, 5.5f, 0.5f, 0, 2, 2.0 * 1.5},
        {"character, related", true, true, 5.5f, 0.5f, 0, 2, 3.0 * 2.0 * 0.375},
        // Ends: in focus (aim word 3, within 10) with out 1 keeps s2.
        {"focus, out 1", true, false, 9.5f, 0.5f, 1, 3, 2.0},
        {"focus, character", true, false, 9.5f, 0.5f, 0, 3, 1.0},
        {"focus, not a character", false, false, 9.5f, 0.5f, 0, 3, 2.0 * 1.5},
        {"focus, not a character, related", false, true, 9.5f, 0.5f, 0, 3, 2.0 * 0.375},
        {"out 1", false, true, 12.0f, 0.5f, 1, 2, 2.0},
    };
    for (const auto& c : cases) {
        clear();
        wr32(b_ + game_object::kClassFlags, c.character ? 0x200 : 0);
        relates = c.relates;
        out_byte = c.out;
        const double lead = base(c.dist) * (c.character ? 0.5 * 1.25 : 1.0) * 0.75;
        EXPECT_EQ(score(kForward, c.dist, c.aw, c.cosine), lead * c.expected) << c.what;
        // No number of related calls is demanded; those recorded must have A in ecx and B as the
        // sole argument.
        for (const FakeCall& r : fk->related.calls) {
            EXPECT_EQ(r.ecx, a_) << c.what;
            EXPECT_EQ(r.args, (std::vector<uint32_t>{b_})) << c.what;
        }
    }
}

// The close scorer: in focus within +0x344 + 1.5 a lowered score is raised
// back whether or not B is a character, and B's factor still applies.
TEST_F(DistanceScorers, CloseRestoresWithinMargin) {
    list_factor = 0.5;
    // The margin ends at 6 + 1.5 = 7.5 and is strict, so 7.25 restores and 7.5 does not.
    const struct {
        const char* what;
        bool character;
        float dist;
        uint32_t aw;
        bool restored;
    } cases[] = {
        {"within the margin", false, 7.25f, 3, true},
        {"at the margin", false, 7.5f, 3, false},
        {"character", true, 7.25f, 3, true},
        {"not in focus", false, 7.25f, 1, false},
    };
    for (const auto& c : cases) {
        wr32(b_ + game_object::kClassFlags, c.character ? 0x200 : 0);
        const double s1 = base(c.dist) * (c.character ? 0.5 * 1.25 : 1.0) * 0.75;
        // Restoring undoes the 0.5 before B's factor comes in, giving s1 * 1.5 instead of s1 *
        // 0.75. The first scorer, by contrast, leaves B's factor out once it has restored.
        EXPECT_EQ(score(kClose, c.dist, c.aw), (c.restored ? s1 : s1 * 0.5) * 1.5) << c.what;
    }
}

TEST_F(DistanceScorers, SecondEntriesUnreached) {
    // Each address lies past the entry of one scorer: 0xF7 bytes into the first, 0x2C into the
    // forward and 0x8B into the close one.
    expect_unreached({0x00057FF7, 0x0005812C, 0x000583DB});
}

}  // namespace
