// The actor, brain and message commands: switching, the helper table with
// argument and lookup order, the optional number, the player-only methods,
// the messages and self's brain.
#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Neither object gets a brain here; the one test that needs it builds and attaches its own. The
// other tests rely on names, the player word and the message queue alone. The player word at
// 0x0043B15C is written by the test that uses it, and again "pero" stands for whatever object it
// holds.
class ActorMessageCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        a_ = object("alpha");
        b_ = object("beta");
    }
    uint32_t a_ = 0, b_ = 0;
};

TEST_F(ActorMessageCommands, ActivateAndDeactivateSwitchEveryNamedObject) {
    FakeFn on(0x000C5E20, 4), off(0x000C5E40, 4);
    on.args(1);
    off.args(1);
    // The number between the two names is reported and skipped, and the loop goes on to beta. The
    // eax of 0 is the count of results handed back to the script.
    EXPECT_EQ(call(0x000A4330, {str("alpha"), num(3), str("beta")}).eax, 0u);
    ASSERT_EQ(on.calls.size(), 2u);
    EXPECT_EQ(on.calls[0].args, std::vector<uint32_t>{a_});
    EXPECT_EQ(on.calls[1].args, std::vector<uint32_t>{b_});
    EXPECT_EQ(on.calls[0].ecx, 0x0043C5E8u);
    EXPECT_EQ(report_.size(), 1u);  // the number, once
    // Each object is switched before the next argument is looked at.
    EXPECT_LT(on.calls[0].seq, search_->calls.back().seq);
    report_.clear();
    // An empty argument list is allowed and reports nothing. An unknown name is skipped just as
    // silently, so beta is still switched off after "nobody".
    EXPECT_EQ(call(0x000A4330, {}).eax, 0u);
    EXPECT_EQ(call(0x000A4390, {str("nobody"), str("beta")}).eax, 0u);
    EXPECT_TRUE(report_.empty());
    EXPECT_EQ(on.calls.size(), 2u);
    EXPECT_EQ(off.calls.size(), 1u);
    EXPECT_EQ(off.calls[0].args, std::vector<uint32_t>{b_});
}

// Floats and integers mix within a row: in 0x000A4540 the first four numbers keep their float
// bits, while 5.5 is cut to 5. The two 0x000C63C0 rows take one name each and differ in a constant
// the handler adds itself, 0.0 for one and 1.0 for the other.
TEST_F(ActorMessageCommands, HelpersGetTheirArgumentsInOrder) {
    expect_helper_rows({
        {0x000A4440, 0x000C5E90, 20, {str("alpha"), str("beta"), num(1.5f), num(2.9f), num(-3.9f)}, {a_, b_, bits(1.5f), 2, static_cast<uint32_t>(-3)}},
        {0x000A4540, 0x000C5EC0, 28, {str("alpha"), num(1), num(2), num(3), num(4), num(5.5f), num(6)}, {a_, bits(1.0f), bits(2.0f), bits(3.0f), bits(4.0f), 5, 6}},
        {0x000A46C0, 0x000C5F20, 12, {str("alpha"), str("beta"), num(0.5f)}, {a_, b_, bits(0.5f)}},
        {0x000A4760, 0x000C5F40, 16, {str("alpha"), num(1), num(2), num(7.7f)}, {a_, bits(1.0f), bits(2.0f), 7}},
        {0x000A4910, 0x000C5FF0, 4, {str("alpha")}, {a_}},
        {0x000A4960, 0x000C6010, 8, {str("alpha"), str("beta")}, {a_, b_}},
        {0x000A49E0, 0x000C63C0, 12, {str("alpha")}, {a_, 0, bits(0.0f)}},
        {0x000A4A30, 0x000C63C0, 12, {str("beta")}, {b_, 0, bits(1.0f)}},
        {0x000A4AE0, 0x000C60D0, 8, {str("alpha"), num(9.9f)}, {a_, 9}},
        {0x000A4F30, 0x000C6060, 4, {str("beta")}, {b_}},
        {0x000A5010, 0x000C60B0, 8, {str("alpha"), num(0.25f)}, {a_, bits(0.25f)}},
        {0x000A5080, 0x000C63A0, 8, {str("beta"), num(12)}, {b_, 12}},
    });
}

TEST_F(ActorMessageCommands, SecondObjectLookedUpFirstAndTestedWhereTheRowSays) {
    FakeFn combat(0x000C5E90, 20), target(0x000C6010, 8);
    combat.args(5);
    target.args(2);
    call(0x000A4440, {str("alpha"), str("beta"), num(1), num(2), num(3)});
    // The searches are compared by name hash, and beta comes before alpha although it is the
    // second argument. Keep that order when changing the handler, since this test fixes it.
    ASSERT_GE(search_->calls.size(), 2u);
    EXPECT_EQ(search_->calls[0].args, std::vector<uint32_t>{test_name_hash("beta")});
    EXPECT_EQ(search_->calls[1].args, std::vector<uint32_t>{test_name_hash("alpha")});
    // With the second object missing, neither helper is reached and nothing is reported. The count
    // of one for the first fake is left from the complete call above.
    call(0x000A4440, {str("alpha"), str("nobody"), num(1), num(2), num(3)});
    call(0x000A4960, {str("alpha"), str("nobody")});
    EXPECT_EQ(combat.calls.size(), 1u);
    EXPECT_TRUE(target.calls.empty());
    EXPECT_TRUE(report_.empty());
}

TEST_F(ActorMessageCommands, MessagesOnTheQueue) {
    FakeFn from_to(0x000C7250, 20), pair(0x000C72A0, 16), post(0x000C7030, 16), hit(0x000C5FD0, 8);
    from_to.args(5);
    pair.args(4);
    post.args(4);
    hit.args(2);
    // The first two numbers reach the queue as integers, but the third goes on with its fraction
    // still in its bits.
    call(0x000A4C70, {str("alpha"), str("beta"), num(3), num(4), num(2.9f)});
    ASSERT_EQ(from_to.calls.size(), 1u);
    EXPECT_EQ(from_to.calls[0].ecx, 0x0043C628u);
    EXPECT_EQ(from_to.calls[0].args, (std::vector<uint32_t>{a_, b_, 3, 4, bits(2.9f)}));  // the poster truncates
    EXPECT_EQ(search_->calls[0].args, std::vector<uint32_t>{test_name_hash("beta")});
    search_->calls.clear();
    // -7.5 is cut toward zero to -7, not rounded down to -8, and the handler adds the closing 0.
    // The search record was emptied first, so index 0 again shows beta looked up before alpha.
    call(0x000A4DC0, {str("alpha"), str("beta"), num(-7.5f)});
    ASSERT_EQ(pair.calls.size(), 1u);
    EXPECT_EQ(pair.calls[0].ecx, 0x0043C628u);
    EXPECT_EQ(pair.calls[0].args, (std::vector<uint32_t>{a_, b_, static_cast<uint32_t>(-7), 0}));
    EXPECT_EQ(search_->calls[0].args, std::vector<uint32_t>{test_name_hash("beta")});
    call(0x000A4D70, {str("beta")});
    ASSERT_EQ(post.calls.size(), 1u);
    EXPECT_EQ(post.calls[0].ecx, 0x0043C628u);
    // A single named object fills the second word of the message; 53 and the two zeroes come from
    // the handler.
    EXPECT_EQ(post.calls[0].args, (std::vector<uint32_t>{53, b_, 0, 0}));
    // A number second: reported, and sent without a sender.
    call(0x000A4E60, {str("alpha"), num(1)});
    EXPECT_EQ(report_.size(), 1u);
    ASSERT_EQ(hit.calls.size(), 1u);
    EXPECT_EQ(hit.calls[0].args, (std::vector<uint32_t>{a_, 0}));
    call(0x000A4E60, {str("alpha"), str("beta")});
    EXPECT_EQ(hit.calls.at(1).args, (std::vector<uint32_t>{a_, b_}));
    // Missing objects send nothing.
    call(0x000A4C70, {str("alpha"), str("nobody"), num(3), num(4), num(2.9f)});
    call(0x000A4DC0, {str("nobody"), str("beta"), num(1)});
    call(0x000A4D70, {str("nobody")});
    call(0x000A4E60, {str("nobody"), str("beta")});
    // The five are one each from the first three fakes and two from the hit, all made before the
    // missing names. Adding them up catches a stray call from any of the four handlers.
    EXPECT_EQ(from_to.calls.size() + pair.calls.size() + post.calls.size() + hit.calls.size(), 5u);
}

TEST_F(ActorMessageCommands, OptionalNumberGoesOnWithZero) {
    FakeFn near(0x000C6110, 8), far(0x000C6130, 8);
    near.args(2);
    far.args(2);
    call(0x000A4B50, {});
    EXPECT_TRUE(near.calls.empty());
    // These three calls give 0.0, 2.5 and 0.0. A missing number is quietly taken as zero, while a
    // string in its place is reported and then also taken as zero, so the call still goes out.
    call(0x000A4B50, {str("alpha")});
    call(0x000A4B50, {str("alpha"), num(2.5f)});
    call(0x000A4B50, {str("alpha"), str("x")});
    // The third argument is a string, yet the report count below stays at one, so nothing past the
    // optional number is type-checked.
    call(0x000A4BE0, {str("beta"), num(1.5f), str("third, never read")});
    ASSERT_EQ(near.calls.size(), 3u);
    EXPECT_EQ(near.calls[0].args, (std::vector<uint32_t>{a_, bits(0.0f)}));
    EXPECT_EQ(near.calls[1].args, (std::vector<uint32_t>{a_, bits(2.5f)}));
    EXPECT_EQ(near.calls[2].args, (std::vector<uint32_t>{a_, bits(0.0f)}));
    EXPECT_EQ(report_.size(), 1u);  // the string second
    ASSERT_EQ(far.calls.size(), 1u);
    EXPECT_EQ(far.calls[0].args, (std::vector<uint32_t>{b_, bits(1.5f)}));
    // The first argument has no such fallback: a number in place of the name, or a name that finds
    // nothing, ends the command without a call.
    call(0x000A4B50, {num(1)});
    call(0x000A4B50, {str("nobody"), num(1)});
    EXPECT_EQ(near.calls.size(), 3u);
}

TEST_F(ActorMessageCommands, PlayerMethodsCountChecksAndTracker) {
    FakeFn hero(0x00098670, 0), empty(0x000E47D0, 0), keep(0x000C26D0, 0), nothing(0x0009D3B0, 4);
    nothing.args(1);
    wr32(0x0043B15C, b_);
    // Each handler is tried with another object, an unknown name and the player. Only the player
    // may get through, so after both rounds each of the two fakes has one call, made on beta.
    for (uint32_t handler : {0x000A4870u, 0x000A48C0u}) {
        call(handler, {str("alpha")});
        call(handler, {str("nobody")});
        call(handler, {str("pero")});
    }
    ASSERT_EQ(hero.calls.size(), 1u);
    EXPECT_EQ(hero.calls[0].ecx, b_);
    ASSERT_EQ(empty.calls.size(), 1u);
    EXPECT_EQ(empty.calls[0].ecx, b_);
    // No player and no object: nothing is called on address 0.
    wr32(0x0043B15C, 0);
    call(0x000A4870, {str("nobody")});
    EXPECT_EQ(hero.calls.size(), 1u);
    call(0x000A4820, {str("alpha")});
    ASSERT_EQ(keep.calls.size(), 1u);
    // The call runs on a part inside the object, 0x130 bytes in, and not on the object itself.
    EXPECT_EQ(keep.calls[0].ecx, a_ + 0x130);
    call(0x000A43F0, {num(4.9f)});
    EXPECT_EQ(nothing.calls.at(0).args, std::vector<uint32_t>{4});
    EXPECT_TRUE(report_.empty());
    // These two commands check only how many arguments they get, four and six. Strings, numbers
    // and nil all pass, and a wrong count is reported with the wanted and the given number.
    EXPECT_EQ(call(0x000A4680, {str("a"), num(1), nil(), str("b")}).eax, 0u);
    EXPECT_EQ(call(0x000A46A0, {num(1), num(2), num(3), num(4), num(5), nil()}).eax, 0u);
    EXPECT_TRUE(report_.empty());
    call(0x000A4680, {num(1), num(2), num(3)});
    call(0x000A46A0, {num(1)});
    EXPECT_EQ(report_, (std::vector<std::string>{"count 4, got 3", "count 6, got 1"}));
}

TEST_F(ActorMessageCommands, BrainOrderWordAndSelf) {
    FakeFn approach(0x000C63C0, 12), restart(0x000C6060, 4), value(0x000C60A0, 4), f8(0x000C6040, 8), w24(0x000C6080, 8);
    approach.args(3);
    restart.args(1);
    // A negative result is used so that the conversion shows: the word must be read as signed to
    // be pushed as -6.0 and not as a huge positive number.
    value.args(1).returns_eax(static_cast<uint32_t>(-6));
    f8.args(2);
    w24.args(2);
    const uint32_t brain = heap(0x200, 4);
    for (uint32_t k = 0; k < 0x200; k += 4) wr32(brain + k, 0);
    wr32(a_ + 0x494, brain);
    call(0x000A4A80, {str("alpha")});  // no order word
    call(0x000A4A80, {str("beta")});   // no brain
    EXPECT_TRUE(approach.calls.empty());
    // The order word holds an object's address, and that object becomes the second argument. The
    // 4.0 is added by the handler.
    wr32(brain + 0xB4, b_);
    call(0x000A4A80, {str("alpha")});
    ASSERT_EQ(approach.calls.size(), 1u);
    EXPECT_EQ(approach.calls[0].args, (std::vector<uint32_t>{a_, b_, bits(4.0f)}));
    // Self's brain: nothing without self; 0.0 pushed and one result.
    set_self(0);
    call(0x000A4EE0, {num(1.5f)});
    call(0x000A4F80, {num(2)});
    // The script expects a value from this command, so even without self it must push one number
    // and return 1. Dropping the early push would leave the caller a result short.
    Call c = call(0x000A4FD0, {str("ignored")});
    EXPECT_EQ(c.eax, 1u);
    ASSERT_EQ(c.pushed.size(), 1u);
    EXPECT_EQ(c.pushed[0].number(), 0.0f);
    EXPECT_TRUE(f8.calls.empty() && w24.calls.empty() && restart.calls.empty());
    set_self(a_);
    call(0x000A4EE0, {num(1.5f)});
    call(0x000A4F80, {num(2.5f)});
    c = call(0x000A4FD0, {});
    EXPECT_EQ(f8.calls.at(0).args, (std::vector<uint32_t>{a_, bits(1.5f)}));
    EXPECT_EQ(w24.calls.at(0).args, (std::vector<uint32_t>{a_, 2}));
    EXPECT_EQ(restart.calls.at(0).args, std::vector<uint32_t>{a_});
    // The restart must run before the value is read. Swapping the two would give the same
    // arguments and result here, so only seq can tell.
    EXPECT_LT(restart.calls.at(0).seq, value.calls.at(0).seq);
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(c.pushed.at(0).number(), -6.0f);
}

}  // namespace
