// Transition rules: the weighted choice list, the condition compiler with
// its bounds, the group evaluators over each flag bit, the dispatch through
// the planted tables and the firing with its relative steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game_bodies.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

using Code = std::vector<uint8_t>;

// Bench for the transition rules. A rule holds up to 32 bytes of compiled condition, a read
// position and a list of weighted choices. The helpers wrap the guest routines for each stage:
// build choices, compile a text, evaluate the code against 64 flag bits, and fire, which
// evaluates, picks a choice and stores the new state.
class TransitionRules : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        plant_rule_tables();
        // A fixed draw keeps the picks repeatable; tests that depend on the draw plant their own.
        plant_draw(0.0);
    }
    uint32_t new_choice() {
        const uint32_t c = heap(choice::kBytes);
        // The 0xA5 fill makes a field the constructor fails to set visible, since none of the
        // expected values match it.
        vavodo_fill(c, 0xA5, choice::kBytes);
        const GuestCallResult r = GuestCall(0x000C8170).ecx(c).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax, c);
        EXPECT_EQ(r.ecx, 0u);
        return c;
    }
    // Answers the head of the list, which changes when a node is put in front, so a caller that
    // goes on using the list must keep the result.
    uint32_t add_choice(uint32_t head, uint32_t state, float weight) {
        return GuestCall(0x000C8460)
            .ecx(head)
            .args({state, vavodo_bits(weight)})
            .pops(8)
            .result(Result::Eax)
            .run()
            .eax;
    }
    // A list of states 10 and 11 with the probabilities given; its head.
    uint32_t two_choices(float first, float second) {
        const uint32_t a = new_choice(), b = new_choice();
        wr32(a + choice::kNext, b);
        wr32(a + choice::kState, 10);
        wr32(b + choice::kState, 11);
        wrf(a + choice::kProbability, first);
        wrf(b + choice::kProbability, second);
        return a;
    }
    uint32_t pick(uint32_t head) { return GuestCall(0x000C81E0).ecx(head).pops(0).result(Result::Eax).run().eax; }
    // Answers the address in the guest's copy of the text at which the compiler stopped.
    uint32_t compile(uint32_t r, const std::string& t) {
        return GuestCall(0x000C86B0).ecx(r).args({text(t)}).pops(4).result(Result::Eax).run().eax;
    }
    Code compiled(const std::string& t) {
        const uint32_t r = new_rule();
        compile(r, t);
        return code(r);
    }
    // Passes the 64 flags as a low and a high word and keeps only AL of the answer. The routine
    // reads from the rule's position and leaves it advanced, so a second run on the same rule
    // needs it set back to 0.
    uint32_t evaluate(uint32_t r, uint64_t flags, uint32_t routine = 0x000C87B0) {
        return GuestCall(routine)
                   .ecx(r)
                   .args({static_cast<uint32_t>(flags), static_cast<uint32_t>(flags >> 32)})
                   .pops(8)
                   .result(Result::Al)
                   .run()
                   .eax &
               0xFF;
    }
    uint32_t rule_with(std::initializer_list<uint8_t> bytes) {
        const uint32_t r = new_rule();
        plant_code(r, bytes);
        return r;
    }
    // state_word is the address of the state, not its value: the routine reads it for relative
    // steps and writes the result there.
    uint32_t fire(uint32_t r, uint32_t state_word, uint64_t flags) {
        return GuestCall(0x000C8810)
                   .ecx(r)
                   .args({state_word, static_cast<uint32_t>(flags), static_cast<uint32_t>(flags >> 32)})
                   .pops(12)
                   .result(Result::Al)
                   .run()
                   .eax &
               0xFF;
    }
    static uint64_t bit(uint32_t n) { return uint64_t{1} << n; }
};

TEST_F(TransitionRules, ChoiceConstructorAndFirstChoice) {
    const uint32_t c = new_choice();
    EXPECT_EQ(static_cast<int32_t>(rd32(c + choice::kState)), -1);
    EXPECT_EQ(rdf(c + choice::kWeight), 0.0f);
    EXPECT_EQ(rd32(c + choice::kProbability), 0x3F800000u);
    EXPECT_EQ(rd32(c + choice::kNext), 0u);
    // State -1 marks the head as unused, so the first choice needs no node from the pool.
    EXPECT_EQ(add_choice(c, 4, 0.375f), c);  // an empty head is filled in place
    EXPECT_EQ(rd32(c + choice::kState), 4u);
    EXPECT_EQ(rdf(c + choice::kWeight), 0.375f);
    // Normalising would have given 0.375 * 1.25 / (0.125 + 0.375) = 0.9375, so this value shows
    // that the first choice skips it.
    EXPECT_EQ(rdf(c + choice::kProbability), 0.375f);  // its weight, not 1.0
    EXPECT_TRUE(pool_sizes_.empty());
}

// The new node goes in front and the whole list is then rescaled. With weights 1 and 3 the
// probabilities become about 0.303 and 0.909; they do not add up to 1 because the planted
// constants replace 0 and 1, which shows that the routine reads them from the image.
TEST_F(TransitionRules, SecondChoiceRenormalisesTheList) {
    const uint32_t first = new_choice();
    add_choice(first, 4, 1.0f);
    const uint32_t head = add_choice(first, 6, 3.0f);
    ASSERT_NE(head, first);
    EXPECT_EQ(pool_sizes_, std::vector<uint32_t>{16});
    EXPECT_EQ(rd32(head + choice::kNext), first);
    EXPECT_EQ(rd32(head + choice::kState), 6u);
    // weight x 1.25 / (0.125 + 4): the planted constants.
    EXPECT_EQ(rdf(first + choice::kProbability), static_cast<float>(1.25 / 4.125));
    EXPECT_EQ(rdf(head + choice::kProbability), static_cast<float>(3.0 * (1.25 / 4.125)));
    // A failed allocation leaves the list.
    fail_pool_from(2);
    EXPECT_EQ(add_choice(head, 8, 2.0f), head);
    EXPECT_EQ(rdf(head + choice::kProbability), static_cast<float>(3.0 * (1.25 / 4.125)));
}

// The sum starts from the planted zero, 0.125, and is compared with that same constant. Two
// weights of 0 leave it at 0.125 and nothing is scaled, whereas a sum of true 0 is not recognised
// as empty and is divided by.
TEST_F(TransitionRules, NormaliseLeavesASumEqualToTheZeroConstant) {
    GuestCall(0x000C8190).ecx(0).pops(0).result(Result::None).run();  // no list
    const uint32_t a = new_choice(), b = new_choice();
    wr32(a + choice::kNext, b);
    wrf(a + choice::kWeight, 0.0f);
    wrf(b + choice::kWeight, 0.0f);
    // A sentinel that survives only if the scaling is skipped.
    wrf(a + choice::kProbability, 0.5f);
    GuestCall(0x000C8190).ecx(a).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(a + choice::kProbability), 0.5f);
    wrf(b + choice::kWeight, -0.125f);  // 0.125 + 0 - 0.125 = 0: scaled by 1.25 / 0
    GuestCall(0x000C8190).ecx(a).pops(0).result(Result::None).run();
    EXPECT_TRUE(std::isnan(rdf(a + choice::kProbability)));  // 0 x infinity
    wr32(b + choice::kWeight, 0x7FC00000);  // a NaN sum is scaled too
    wrf(a + choice::kWeight, 2.0f);
    GuestCall(0x000C8190).ecx(a).pops(0).result(Result::None).run();
    EXPECT_TRUE(std::isnan(rdf(a + choice::kProbability)));
}

// A head with probability 1.0 is answered without touching the seed. Otherwise one number is drawn
// and compared with the running sum of probabilities, and the first node whose sum lies strictly
// above it wins; if none does, the pick is -1.
TEST_F(TransitionRules, PickDrawsOnceUnlessTheHeadIsCertain) {
    const uint32_t single = new_choice();
    add_choice(single, 1, 1.0f);  // probability 1.0: no draw
    plant_draw(0.25);
    const uint32_t seed = rd32(kSeed);
    EXPECT_EQ(pick(single), 1u);
    EXPECT_EQ(rd32(kSeed), seed);
    const struct {
        double draw;
        int32_t picked;
    } quarter[] = {  // the draws as floats: 0.25 - 2^-26 is the last one below 0.25
        {0.125, 2}, {0.2499999850988388, 2}, {0.25, -1}, {0.375, -1}};
    for (const auto& q : quarter) {
        SCOPED_TRACE(q.draw);
        const uint32_t c = new_choice();
        add_choice(c, 2, 0.25f);
        plant_draw(q.draw);
        // Read after plant_draw, so that a change can only come from the pick.
        const uint32_t before = rd32(kSeed);
        EXPECT_EQ(static_cast<int32_t>(pick(c)), q.picked);
        EXPECT_NE(rd32(kSeed), before);
    }
    // Running sums over the list.
    const uint32_t a = two_choices(0.125f, 0.25f);
    plant_draw(0.1875);
    EXPECT_EQ(pick(a), 11u);
    plant_draw(0.0625);
    EXPECT_EQ(pick(a), 10u);
}

// The weights' sum and the pick's running sum are doubles: with tenths and
// hundredths a float sum differs (checked beside each case), and so would
// the probabilities and the pick.
TEST_F(TransitionRules, SumsRunInDoublePrecision) {
    const float w[3] = {0.1f, 0.3f, 0.4f};
    uint32_t nodes[3];
    for (uint32_t i = 0; i < 3; i++) {
        nodes[i] = new_choice();
        wrf(nodes[i] + choice::kWeight, w[i]);
    }
    // Linked by hand to fix the order of the additions, on which the rounding depends; add_choice
    // would put each new node in front.
    wr32(nodes[0] + choice::kNext, nodes[1]);
    wr32(nodes[1] + choice::kNext, nodes[2]);
    GuestCall(0x000C8190).ecx(nodes[0]).pops(0).result(Result::None).run();
    // The cast makes every addition run in double; in float_sum each step is rounded to float
    // instead.
    const double sum = 0.125 + static_cast<double>(w[0]) + w[1] + w[2];  // the planted zero first
    const float float_sum = 0.125f + w[0] + w[1] + w[2];
    for (uint32_t i = 0; i < 3; i++) {
        const float want = static_cast<float>(w[i] * (1.25 / sum));
        // Guards the test itself: if both sums led to the same float, the check below could not
        // tell them apart.
        ASSERT_NE(want, static_cast<float>(w[i] * (1.25 / float_sum))) << i;
        EXPECT_EQ(rdf(nodes[i] + choice::kProbability), want) << i;
    }
    // 0.01 + 0.09 in double lies above 0.1 as a float, their float sum does not.
    const uint32_t a = two_choices(0.01f, 0.09f);
    // The same kind of guard: a float running sum would not exceed the draw, and the pick would be
    // -1 instead of 11.
    ASSERT_FALSE(0.01f + 0.09f > 0.1f);
    plant_draw(0.1f);
    EXPECT_EQ(pick(a), 11u);
}

// The constructor leaves the mask and the word at 0x34 alone, so they still show the 0xA5 fill
// from new_rule(). Whoever builds a rule must set them.
TEST_F(TransitionRules, RuleConstructorClearsCodeAndLinksOnly) {
    const uint32_t r = new_rule();
    EXPECT_EQ(rd32(r + rule::kPosition), 0u);
    for (uint32_t i = 0; i < 32; i++) EXPECT_EQ(rd8(r + rule::kCode + i), 0);
    EXPECT_EQ(rd32(r + rule::kChoices), 0u);
    EXPECT_EQ(rd32(r + rule::kNext), 0u);
    EXPECT_EQ(rd32(r + rule::kMaskLow), 0xA5A5A5A5u);
    EXPECT_EQ(rd32(r + 0x34), 0xA5A5A5A5u);
}

// Brackets become a byte for opening and one for closing: 203 and 204 for AND, 201 and 202 for OR,
// 205 and 206 for NAND. A name becomes its flag number, looked up in the first table and then in
// the second. A name in neither becomes 64, which is no flag and so never holds.
TEST_F(TransitionRules, CompilesTexts) {
    const struct {
        const char* text;
        Code code;
    } cases[] = {
        {"(RUN,JUMP,)", {203, 5, 7, 204}},
        {"[RUN,JUMP,]", {201, 5, 7, 202}},
        {"<RUN,>", {205, 5, 206}},
        {"(FALL,[IDLE,DUCK,]<BLOCK,ROLL,>)", {203, 12, 201, 33, 40, 202, 205, 63, 2, 206, 204}},
        {"(NOPE,)", {203, 64, 204}},            // neither table
        {"(SECOND,)", {203, 9, 204}},           // the second table's index
        {"(FILLER_1,SECOND,)", {203, 1, 9, 204}},  // the first table is asked first
        {"(run,RUN,)", {203, 5, 204}},          // lowercase lies above 93
        {"(\x1F^RUN,)", {203, 5, 204}},         // 31 and 94 are skipped
        {"(HIT,RUN,)", {203}},                  // operand 0 ends the code
        {"(RUN", {203, 5}},                     // a name may end the text
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(compiled(c.text), c.code);
    }
}

// A character is compiled in two steps: its byte in kCharClass gives a class, and the class
// selects a code address in kCharTargets. Changing either table must change the output.
TEST_F(TransitionRules, TheTablesDecideTheCharacters) {
    // ' ' (32) and ']' (93), the first and last characters read through the tables.
    wr8(rule_tables::kCharClass + ' ', 7);  // AND open in the bench's permutation
    EXPECT_EQ(compiled(" ]"), (Code{203, 202}));
    // Same class for the space as before, but another target, so the output turns from 203 to 205.
    wr32(rule_tables::kCharTargets + 4 * 7, 0x000C8711);  // the class now opens NAND
    EXPECT_EQ(compiled(" "), Code{205});
}

// A name that ends at the terminator must append the same operand as one that ends at a comma, and
// the compiler must stop on the terminator, not beyond it. For "(RUN" that is the text's address +
// 1 + 3.
TEST_F(TransitionRules, NameAtTheEndOfATextCompilesAsWithItsComma) {
    for (const char* name : {"RUN", "SECOND", "NOPE"}) {
        SCOPED_TRACE(name);
        const uint32_t bare = new_rule(), comma = new_rule();
        const uint32_t text_bare = text(std::string("(") + name);
        const uint32_t stop = GuestCall(0x000C86B0).ecx(bare).args({text_bare}).pops(4).result(Result::Eax).run().eax;
        compile(comma, std::string("(") + name + ",");
        EXPECT_EQ(code(bare), code(comma));
        EXPECT_EQ(rd32(bare + rule::kPosition), rd32(comma + rule::kPosition));
        EXPECT_EQ(stop, text_bare + 1 + static_cast<uint32_t>(std::string(name).size()));  // at its terminator
    }
    // The name routine alone answers the comma, or the end of the text.
    const uint32_t r = new_rule(), t = text("JUMP,RUN");
    // The routine stops on the comma without consuming it, so the second call has to start one
    // further on, at t + 5.
    EXPECT_EQ(GuestCall(0x000C8340).ecx(r).args({t}).pops(4).result(Result::Eax).run().eax, t + 4);
    EXPECT_EQ(GuestCall(0x000C8340).ecx(r).args({t + 5}).pops(4).result(Result::Eax).run().eax, t + 8);
    EXPECT_EQ(code(r), (Code{7, 5}));
}

// The code area has 32 bytes and the last must stay free for the ending 0, so 31 operands fit and
// 32 do not. A text that is too long must not leave a shortened condition, which could hold when
// the full one would not; the code becomes an AND over operand 64 instead.
TEST_F(TransitionRules, ATextThatDoesNotFitCompilesToTheNeverOperand) {
    std::string fits, too_long;
    for (int i = 0; i < 31; i++) fits += "RUN,";
    too_long = fits + "JUMP,";
    EXPECT_EQ(compiled(fits), Code(31, 5));  // 31 bytes and the terminating 0
    bool first = true;
    for (const std::string& t : {too_long, "(" + fits + "RUN,RUN,RUN,RUN,RUN,RUN,RUN,RUN,RUN,)"}) {
        SCOPED_TRACE(t.size());
        // Sixteen bytes more than a rule needs, filled with 0xA5, so that a write past its end is
        // seen.
        const uint32_t block = heap(rule::kBytes + 16);
        vavodo_fill(block, 0xA5, rule::kBytes + 16);
        GuestCall(0x000C8240).ecx(block).pops(0).result(Result::Regs).run();
        rule_append(block, rule::kAndOpen);  // as the machine builders do
        const std::string log = captured_log([&] { compile(block, t); });
        // The log is required for the first text only.
        if (first) {
            EXPECT_NE(log.find("[ACTOR] condition text too long at "), std::string::npos) << log;
        }
        first = false;
        EXPECT_EQ(code(block), (Code{203, 64}));
        EXPECT_EQ(rd32(block + rule::kPosition), 2u);
        for (uint32_t o = rule::kBytes; o < rule::kBytes + 16; o++) EXPECT_EQ(rd8(block + o), 0xA5) << o;
        // The builder goes on to close its group, giving 203, 64, 204. This must still be a well
        // formed condition that no flags can satisfy.
        rule_append(block, rule::kAndClose);
        // A fresh choice has probability 1.0 and state -1, so a rule that fired by mistake would
        // change the stored 3.
        wr32(block + rule::kChoices, new_choice());
        const uint32_t state = heap(4);
        wr32(state, 3);
        EXPECT_EQ(fire(block, state, ~uint64_t{0}), 0u);
        EXPECT_EQ(rd32(state), 3u);
    }
}

TEST_F(TransitionRules, APositionPastTheAreaWritesNothing) {
    // 31 leaves no room for an operand and the ending 0, 32 and 40 lie outside, and 0x80000000 is
    // negative if read as signed, so a signed test against the upper bound alone would let it
    // through.
    for (uint32_t position : {31u, 32u, 40u, 0x80000000u}) {
        SCOPED_TRACE(position);
        const uint32_t block = heap(rule::kBytes + 16);
        vavodo_fill(block, 0xA5, rule::kBytes + 16);
        GuestCall(0x000C8240).ecx(block).pops(0).result(Result::Regs).run();
        wr32(block + rule::kPosition, position);
        captured_log([&] { compile(block, "(RUN,)"); });
        EXPECT_EQ(code(block), Code{});
        EXPECT_EQ(rd32(block + rule::kPosition), position);
        for (uint32_t o = rule::kChoices + 4; o < rule::kBytes + 16; o++)
            if (o >= rule::kNext + 4) {
                EXPECT_EQ(rd8(block + o), 0xA5) << o;
            }
    }
}

// The position shows how much was read. A group that has already failed is still read to its
// close, otherwise an enclosing group would go on from the wrong byte. A group without its closing
// byte is false, whatever its operands say.
TEST_F(TransitionRules, EvaluatesGroups) {
    const struct {
        const char* what;
        std::initializer_list<uint8_t> code;
        uint64_t flags;
        uint32_t result, position;
    } cases[] = {
        {"and, both", {203, 5, 7, 204}, bit(5) | bit(7), 1, 4},
        {"and, one", {203, 5, 7, 204}, bit(5), 0, 4},
        {"or, one", {201, 5, 7, 202}, bit(7), 1, 4},
        {"or, none", {201, 5, 7, 202}, bit(9), 0, 4},
        {"nand, clear", {205, 5, 206}, bit(4) | bit(6), 1, 3},
        {"nand, set", {205, 5, 206}, bit(5), 0, 3},
        {"unclosed and", {203, 5, 7}, bit(5) | bit(7), 0, 3},
        {"unclosed or", {201, 5}, bit(5), 0, 2},
        {"unclosed nand", {205, 5}, 0, 0, 2},
        {"empty", {203}, ~uint64_t{0}, 0, 1},
        {"never", {201, 64, 202}, ~uint64_t{0}, 0, 3},
        {"stray 206 in and", {203, 206, 204}, ~uint64_t{0}, 0, 3},
        {"nested", {203, 201, 5, 7, 202, 205, 9, 206, 204}, bit(7), 1, 9},
        {"nested, nand fails", {203, 201, 5, 7, 202, 205, 9, 206, 204}, bit(7) | bit(9), 0, 9},
        {"high word", {203, 32, 63, 204}, bit(32) | bit(63), 1, 4},
        {"other first byte", {202, 5, 204}, ~uint64_t{0}, 0, 0},
        {"past the code area", {203, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
                                5,   5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5},
         bit(5), 0, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t r = rule_with(c.code);
        // Behind a full code area these bytes would read as operand 5, which is set in that case.
        // Reading on would move the position past 32.
        wr32(r + rule::kChoices, 0x05050505);  // what lies after a full code area is not code
        EXPECT_EQ(evaluate(r, c.flags), c.result);
        EXPECT_EQ(rd32(r + rule::kPosition), c.position);
    }
}

TEST_F(TransitionRules, EachFlagBitAlone) {
    // Starts at 1 because a 0 byte ends the code and so cannot serve as an operand.
    for (uint32_t n = 1; n < 64; n++) {
        SCOPED_TRACE(n);
        const uint32_t r = rule_with({203, static_cast<uint8_t>(n), 204});
        EXPECT_EQ(evaluate(r, bit(n)), 1u);
        // The first evaluation left the position at 3; without the reset the second would start
        // behind the code.
        wr32(r + rule::kPosition, 0);
        EXPECT_EQ(evaluate(r, ~bit(n)), 0u);
    }
}

// Each kind of group has its own jump table, indexed by the code byte minus 201. Replanting one
// gives the same bytes another meaning, which fixed comparisons in the evaluator would not follow.
TEST_F(TransitionRules, GroupsFollowTheirTables) {
    // In this planting 202 closes an AND group and 204 is an operand there.
    ImagePlanter().words(rule_tables::kAndTargets, {0x000C829A, 0x000C8315, 0x000C82AF, 0x000C82D9, 0x000C82C4});
    const uint32_t r = rule_with({203, 5, 202});
    EXPECT_EQ(evaluate(r, bit(5)), 1u);
    EXPECT_EQ(rd32(r + rule::kPosition), 3u);
    const uint32_t s = rule_with({203, 5, 204});
    EXPECT_EQ(evaluate(s, bit(5)), 0u);  // bit 204 does not exist, and the group never closes
    // OR: 204 closes, 202 is an operand.
    ImagePlanter().words(rule_tables::kOrTargets, {0x000C851A, 0x000C8559, 0x000C852F, 0x000C8591, 0x000C8544});
    EXPECT_EQ(evaluate(rule_with({201, 5, 204}), bit(5)), 1u);
    // NAND: 206 nests a NAND group, 205 closes.
    ImagePlanter().words(rule_tables::kNandTargets,
                         {0x000C85FA, 0x000C8639, 0x000C860F, 0x000C8639, 0x000C8675, 0x000C8624});
    EXPECT_EQ(evaluate(rule_with({205, 5, 205}), 0), 1u);
    // With bit 5 set the inner NAND is false, so the outer one is true. The first 205 after the 5
    // closes the inner group, the second the outer.
    EXPECT_EQ(evaluate(rule_with({205, 206, 5, 205, 205}), bit(5)), 1u);  // not (not 5)
    EXPECT_EQ(evaluate(rule_with({205, 206, 5, 205, 205}), 0), 0u);
}

// States 101 to 104 are steps from the current state, 10 here: +2, +1, -1 and 0 through the
// planted table. Values on either side, 100 and 105, are stored as they are, and so is -1.
TEST_F(TransitionRules, FiringStoresTheChoiceOrItsStep) {
    const struct {
        int32_t choice;
        uint32_t state;
    } cases[] = {
        {7, 7},    {100, 100}, {101, 12},  // the planted step table: 101 +2
        {102, 11}, {103, 9},   {104, 10}, {105, 105}, {-1, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        const uint32_t r = rule_with({203, 5, 204});
        const uint32_t head = new_choice();
        // Only the state is written: the constructor's probability of 1.0 makes the pick certain,
        // without a draw.
        wr32(head + choice::kState, static_cast<uint32_t>(c.choice));
        wr32(r + rule::kChoices, head);
        // A stale position from an earlier run. If firing did not reset it, evaluation would begin
        // behind the three code bytes and fail.
        wr32(r + rule::kPosition, 17);  // firing starts at 0
        const uint32_t state = heap(4);
        wr32(state, 10);
        EXPECT_EQ(fire(r, state, bit(5)), 1u);
        EXPECT_EQ(rd32(state), c.state);
        // The first firing changed the state, so it is set back before checking that a failed
        // condition leaves it alone.
        wr32(state, 10);
        EXPECT_EQ(fire(r, state, bit(6)), 0u);
        EXPECT_EQ(rd32(state), 10u);
    }
    // A pick that misses stores -1.
    const uint32_t r = rule_with({203, 5, 204});
    const uint32_t head = new_choice();
    // The draw of 0.375 lies above the only probability, 0.25. Firing still answers 1, since the
    // answer tells that the condition held and not that a choice was found; a caller has to expect
    // -1 in the state.
    add_choice(head, 3, 0.25f);
    wr32(r + rule::kChoices, head);
    plant_draw(0.375);
    const uint32_t state = heap(4);
    EXPECT_EQ(fire(r, state, bit(5)), 1u);
    EXPECT_EQ(rd32(state), 0xFFFFFFFFu);
}

// The continuation entry and the two inside the jump tables' data: a code
// pointer of bad data that names one is refused, and the game goes on.
TEST_F(TransitionRules, DeadEntriesAreRefused) {
    expect_unreached({0x000C8628, 0x000C868A, 0x000C873E});
}

}  // namespace
