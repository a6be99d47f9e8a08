// The actor behaviour commands: the helper table, self's commands, the
// heading lock with its optional mode, angles through the planted factor,
// brains, messages, the flag bit and the return sites the co-op layer knows.
#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Alpha is the object with a brain and beta the one without, so one fixture shows both the working
// path and the "no brain" path. The tests run the handlers by address against fakes that record
// arguments, ecx, order and return address, and then compare those records. Tests that need the
// player write beta's address to 0x0043B15C, after which the name "pero" resolves to beta.
class ActorBehaviourCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        // This factor turns script angles into the angles the helpers receive. With 0.5 planted,
        // 90 arrives as 45 and 60 as 30, so a handler that skips the multiplication fails on the
        // number.
        ImagePlanter().f32(0x0043B98C, 0.5f);
        a_ = object("alpha");
        b_ = object("beta");
        brain_ = heap(0x200, 4);
        // The brain starts as all zeroes, so no flag, target or order word is set until a test
        // writes one. Beta's pointer at +0x494 is left alone.
        for (uint32_t k = 0; k < 0x200; k += 4) wr32(brain_ + k, 0);
        wr32(a_ + 0x494, brain_);
    }
    uint32_t a_ = 0, b_ = 0, brain_ = 0;
};

// Each row gives the handler, the helper it must reach, the bytes the helper pops, the script
// arguments and the expected raw words. Pops are four bytes per argument, so 12 means three.
// Integers are cut toward zero (3.9 gives 3, -2.5 gives -2), while floats are compared by bit
// pattern. The two 0x000A53B0 rows show an inverted switch: 0 arrives as 1 and -2.5 as 0.
TEST_F(ActorBehaviourCommands, HelpersGetTheirArgumentsInOrder) {
    expect_helper_rows({
        {0x000A5160, 0x000C6420, 8, {str("alpha"), num(3.9f)}, {a_, 3}},
        {0x000A51D0, 0x000C6170, 8, {str("beta"), num(-2.5f)}, {b_, static_cast<uint32_t>(-2)}},
        {0x000A53B0, 0x000C6200, 12, {str("alpha"), num(1.5f), num(0)}, {a_, bits(1.5f), 1}},
        {0x000A53B0, 0x000C6200, 12, {str("alpha"), num(7), num(-2.5f)}, {a_, bits(7.0f), 0}},
        {0x000A5540, 0x000C64B0, 8, {str("alpha"), num(2)}, {a_, 2}},
        {0x000A56D0, 0x000C6260, 8, {str("alpha"), num(90)}, {a_, bits(45.0f)}},
        {0x000A5750, 0x000C6190, 4, {str("beta")}, {b_}},
        {0x000A57A0, 0x000C61B0, 4, {str("beta")}, {b_}},
        {0x000A5960, 0x000C62A0, 4, {str("alpha")}, {a_}},
        {0x000A59B0, 0x000C62C0, 4, {str("alpha")}, {a_}},
        {0x000A5CE0, 0x000C67A0, 4, {str("alpha")}, {a_}},
        {0x000A5D30, 0x000C67B0, 4, {str("beta")}, {b_}},
        {0x000A60F0, 0x000C66E0, 12, {str("beta"), num(0.25f), num(5)}, {b_, bits(0.25f), 5}},
    });
}

TEST_F(ActorBehaviourCommands, SelfCommands) {
    struct Row {
        uint32_t handler, helper, pops;
        std::vector<Arg> args;
        std::vector<uint32_t> want;  // after self
    };
    const std::vector<Row> rows = {
        {0x000A57F0, 0x000C6490, 4, {}, {}},
        {0x000A5820, 0x000C64A0, 4, {}, {}},
        {0x000A5A70, 0x000C6720, 8, {num(3.5f)}, {bits(3.5f)}},
        {0x000A6180, 0x000C66E0, 12, {num(0.5f), num(6.6f)}, {bits(0.5f), 6}},
        {0x000A61F0, 0x000C6700, 12, {num(1), num(-1)}, {bits(1.0f), 0xFFFFFFFFu}},
    };
    for (const Row& row : rows) {
        // A new fake for each row starts with an empty record, so the same two checks work every
        // time: no call while self is 0, then exactly one once self is beta. The argument count
        // comes from the pops, so 12 records three words, self among them.
        FakeFn helper(row.helper, row.pops);
        helper.args(row.pops / 4);
        set_self(0);
        call(row.handler, row.args);
        EXPECT_TRUE(helper.calls.empty()) << std::hex << row.handler;
        set_self(b_);
        call(row.handler, row.args);
        ASSERT_EQ(helper.calls.size(), 1u) << std::hex << row.handler;
        // Self goes in front of the row's own words. For 0x000A6180 that makes beta, the bits of
        // 0.5 and 6, the last cut down from 6.6.
        std::vector<uint32_t> want = {b_};
        want.insert(want.end(), row.want.begin(), row.want.end());
        EXPECT_EQ(helper.calls[0].args, want) << std::hex << row.handler;
        EXPECT_EQ(helper.calls[0].ecx, 0x0043C5E8u);
    }
    // The count-only commands and the mask switches ignore their argument.
    FakeFn on(0x000C6B90, 0), off(0x000C6C50, 0);
    call(0x000A6990, {str("x")});
    call(0x000A6990, {num(2)});
    call(0x000A69B0, {nil()});
    call(0x000A5A00, {});
    call(0x000A5660, {str("alpha"), num(1)});
    EXPECT_EQ(on.calls.size(), 2u);
    EXPECT_EQ(off.calls.size(), 1u);
    EXPECT_TRUE(report_.empty());
    // These three calls are each reported: no argument where one is needed, one where none is
    // wanted, and the string "1" where a number is wanted. The first also shows that a wrong count
    // stops the switch, as its fake stays at two calls.
    call(0x000A6990, {});
    call(0x000A5A00, {num(1)});
    call(0x000A5660, {str("alpha"), str("1")});
    EXPECT_EQ(report_.size(), 3u);
    EXPECT_EQ(on.calls.size(), 2u);
}

TEST_F(ActorBehaviourCommands, LockHeadingToTargetModeOnlyForThePlayer) {
    FakeFn lock(0x000C6990, 12);
    lock.args(3);
    // Beta becomes the player here, so "pero" and alpha separate the player's path from that of
    // any other object.
    wr32(0x0043B15C, b_);
    // Neither call reaches the lock. The heading is missing in the first and is a string in the
    // second, and the two make one report between them.
    call(0x000A5850, {str("alpha")});
    call(0x000A5850, {str("alpha"), str("90")});
    EXPECT_TRUE(lock.calls.empty());
    EXPECT_EQ(report_.size(), 1u);
    report_.clear();
    // The player's mode is type-checked: the string "3" is reported, but the lock still goes out
    // with mode 0. For alpha the same string and even a fourth argument pass without a report,
    // since the mode is not looked at and 0 is sent. A proper number for the player, 3.9, arrives
    // as 3.
    call(0x000A5850, {str("pero"), num(90), str("3")});
    EXPECT_EQ(report_.size(), 1u);
    call(0x000A5850, {str("alpha"), num(-90), str("3"), str("extra")});
    call(0x000A5850, {str("pero"), num(10), num(3.9f)});
    EXPECT_EQ(report_.size(), 1u);
    ASSERT_EQ(lock.calls.size(), 3u);
    EXPECT_EQ(lock.calls[0].args, (std::vector<uint32_t>{b_, bits(45.0f), 0}));
    EXPECT_EQ(lock.calls[1].args, (std::vector<uint32_t>{a_, bits(-45.0f), 0}));
    EXPECT_EQ(lock.calls[2].args, (std::vector<uint32_t>{b_, bits(5.0f), 3}));
    call(0x000A5850, {str("nobody"), num(10)});
    EXPECT_EQ(lock.calls.size(), 3u);
    // The player's combat lock: only for the player.
    FakeFn combat(0x000C6280, 0);
    call(0x000A5910, {str("alpha")});
    call(0x000A5910, {str("pero")});
    EXPECT_EQ(combat.calls.size(), 1u);
}

TEST_F(ActorBehaviourCommands, BrainsAndTheirSecondObject) {
    FakeFn order(0x000C61D0, 28), drop(0x00053DE0, 0), head(0x000548D0, 8), chase(0x00054C00, 4), post(0x000C7030, 16);
    order.args(7);
    head.args(2);
    chase.args(1);
    post.args(4);
    call(0x000A5240, {str("alpha"), str("nobody"), num(1), num(2), num(3), num(4), num(5)});
    // The five numbers are not converted alike. 2.5 is cut to 2, 3.5 keeps its float bits, and the
    // final -2.5 arrives as 0 rather than -2, so that last one is a switch and not a count.
    call(0x000A5240, {str("alpha"), str("beta"), num(1), num(2.5f), num(3.5f), num(4), num(-2.5f)});
    ASSERT_EQ(order.calls.size(), 1u);
    EXPECT_EQ(order.calls[0].args, (std::vector<uint32_t>{a_, b_, 1, 2, bits(3.5f), 4, 0}));
    // The head call needs both the second object and the first one's brain, so only the third line
    // gets through. It runs on the brain itself, with 60 scaled to 30.
    call(0x000A55B0, {str("alpha"), str("nobody"), num(60)});
    call(0x000A55B0, {str("beta"), str("alpha"), num(60)});  // beta has no brain
    call(0x000A55B0, {str("alpha"), str("beta"), num(60)});
    ASSERT_EQ(head.calls.size(), 1u);
    EXPECT_EQ(head.calls[0].ecx, brain_);
    EXPECT_EQ(head.calls[0].args, (std::vector<uint32_t>{b_, bits(30.0f)}));
    // The chase call takes the player as its argument, though the script names only alpha, so the
    // player word has to be set before these commands run. Beta has no brain and "nobody" no
    // object, which leaves one call for each fake.
    wr32(0x0043B15C, b_);
    call(0x000A54F0, {str("alpha")});
    call(0x000A54F0, {str("beta")});
    call(0x000A5A20, {str("alpha")});
    call(0x000A5A20, {str("nobody")});
    ASSERT_EQ(drop.calls.size(), 1u);
    EXPECT_EQ(drop.calls[0].ecx, brain_);
    ASSERT_EQ(chase.calls.size(), 1u);
    EXPECT_EQ(chase.calls[0].ecx, brain_);
    EXPECT_EQ(chase.calls[0].args, std::vector<uint32_t>{b_});
    // A missing second object posts nothing but the order word is cleared.
    wr32(brain_ + 0xB4, 77);
    call(0x000A5460, {str("alpha"), str("nobody")});
    EXPECT_TRUE(post.calls.empty());
    EXPECT_EQ(rd32(brain_ + 0xB4), 0u);
    // The word is set again because the call before cleared it. Without this the last check would
    // pass even if the successful path left the word alone.
    wr32(brain_ + 0xB4, 77);
    call(0x000A5460, {str("alpha"), str("beta")});
    ASSERT_EQ(post.calls.size(), 1u);
    EXPECT_EQ(post.calls[0].ecx, 0x0043C628u);
    EXPECT_EQ(post.calls[0].args, (std::vector<uint32_t>{37, a_, b_, 0}));
    EXPECT_EQ(rd32(brain_ + 0xB4), 0u);
    call(0x000A5460, {str("beta"), str("alpha")});  // no brain: nothing
    EXPECT_EQ(post.calls.size(), 1u);
}

TEST_F(ActorBehaviourCommands, MessagesKindHandlerAndFlagBit) {
    FakeFn trigger(0x000C7100, 8), start(0x000C6880, 24), stop(0x000C6890, 8);
    trigger.args(2);
    start.args(6);
    stop.args(2);
    call(0x000A6300, {str("alpha"), num(-1)});
    call(0x000A6300, {str("beta"), num(0)});
    call(0x000A6300, {str("nobody"), num(0)});
    ASSERT_EQ(trigger.calls.size(), 2u);
    EXPECT_EQ(trigger.calls[0].ecx, 0x0043C628u);
    EXPECT_EQ(trigger.calls[0].args, (std::vector<uint32_t>{a_, 0xFFFFFFFFu}));
    EXPECT_EQ(trigger.calls[1].args, (std::vector<uint32_t>{b_, 0}));
    // The last number picks two of the helper's words at once: -2.5 gives 120 with a switch of 0,
    // and 1 gives 10 with a switch of 1. With the second object missing, nothing starts.
    call(0x000A7380, {str("alpha"), str("beta"), num(4), num(-2.5f)});
    call(0x000A7380, {str("alpha"), str("beta"), num(4), num(1)});
    call(0x000A7380, {str("alpha"), str("nobody"), num(4), num(1)});
    ASSERT_EQ(start.calls.size(), 2u);
    EXPECT_EQ(start.calls[0].args, (std::vector<uint32_t>{a_, b_, 4, 120, bits(0.0f), 0}));
    EXPECT_EQ(start.calls[1].args, (std::vector<uint32_t>{a_, b_, 4, 10, bits(0.0f), 1}));
    call(0x000A7470, {str("beta"), str("alpha")});
    call(0x000A7470, {str("nobody"), str("alpha")});
    ASSERT_EQ(stop.calls.size(), 1u);
    EXPECT_EQ(stop.calls[0].args, (std::vector<uint32_t>{b_, a_}));
    // Looked up in turn: name 1, object 1, name 2, object 2.
    search_->calls.clear();
    call(0x000A7470, {str("beta"), str("alpha")});
    EXPECT_EQ(search_->calls.at(0).args, std::vector<uint32_t>{test_name_hash("beta")});
    // Bit 0x1000 alone.
    wr32(a_ + 0x49C, 0xFFFFEFFFu);
    call(0x000A71D0, {str("alpha"), num(1)});
    EXPECT_EQ(rd32(a_ + 0x49C), 0xFFFFFFFFu);
    call(0x000A71D0, {str("alpha"), num(-2.5f)});
    EXPECT_EQ(rd32(a_ + 0x49C), 0xFFFFEFFFu);
    call(0x000A71D0, {str("nobody"), num(1)});
    // A missing collision object is silent.
    FakeFn off(0x000C67B0, 4);
    report_.clear();
    call(0x000A5D30, {str("nobody")});
    EXPECT_TRUE(off.calls.empty());
    EXPECT_TRUE(report_.empty());
}

TEST_F(ActorBehaviourCommands, ReturnSitesOfTheCoopLayer) {
    // The lookup itself is faked in this test, so the object comes from returns_eax and not from
    // the name given.
    FakeFn lookup(0x000B4690, 0), pass(0x000C6150, 8), cancel(0x000C6790, 4);
    lookup.args(1).returns_eax(a_);
    pass.args(2);
    cancel.args(1);
    call(0x000A50F0, {str("alpha"), num(6)});
    ASSERT_EQ(lookup.calls.size(), 1u);
    // ra is the return address the fake saw. A handler that made the same call from another place
    // would fail here even with the right arguments, so these addresses have to stay as they are.
    EXPECT_EQ(lookup.calls[0].ra, 0x000A5146u);
    ASSERT_EQ(pass.calls.size(), 1u);
    EXPECT_EQ(pass.calls[0].ra, 0x000A5155u);
    EXPECT_EQ(pass.calls[0].ecx, 0x0043C5E8u);
    EXPECT_EQ(pass.calls[0].args, (std::vector<uint32_t>{a_, 6}));
    call(0x000A5C90, {str("alpha")});
    EXPECT_EQ(lookup.calls.at(1).ra, 0x000A5CC3u);
    EXPECT_EQ(cancel.calls.at(0).args, std::vector<uint32_t>{a_});
    // From here the lookup finds nothing. Both handlers must stop before their helper, so the two
    // counts stay at one.
    lookup.returns_eax(0);
    call(0x000A50F0, {str("alpha"), num(6)});
    call(0x000A5C90, {str("alpha")});
    EXPECT_EQ(pass.calls.size(), 1u);
    EXPECT_EQ(cancel.calls.size(), 1u);
}

}  // namespace
