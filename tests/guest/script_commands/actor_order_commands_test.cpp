// The actor order and brain commands: the order helpers with their vectors,
// the brain bits and the order they gate, directions from the real matrix
// routines, the steer object, the mark-and-report steps and the player's
// state beside the flag bits.
#include <cmath>

#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// The setup gives alpha a zeroed brain and leaves beta without one, and plants 0.5 as the angle
// factor. Tests then set single bits and pointers in the objects and check both the recorded calls
// and the words left in memory, since many of these commands write state as well as call helpers.
class ActorOrderCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        ImagePlanter().f32(0x0043B98C, 0.5f);
        a_ = object("alpha");
        b_ = object("beta");
        brain_ = heap(0x200, 4);
        for (uint32_t k = 0; k < 0x200; k += 4) wr32(brain_ + k, 0);
        wr32(a_ + 0x494, brain_);
    }
    // The direction a kind-34/35 order received: its four floats.
    static std::vector<float> vec(uint32_t d) {
        std::vector<float> v;
        for (uint32_t k = 0; k < 4; k++) v.push_back(rdf(d + 4 * k));
        return v;
    }
    uint32_t a_ = 0, b_ = 0, brain_ = 0;
};

// The bit pattern of 1.0f, which the handlers add as the fourth component after three script
// numbers.
constexpr uint32_t kOne = 0x3F800000;

TEST_F(ActorOrderCommands, OrderHelpersGetTheirVectors) {
    // In the 0x000A8C70 row eight script numbers become ten words: 1, 2, 3 and 4, 5, 6 each gain a
    // closing 1.0, then 7 stays a float and 8.9 is cut to 8. With the object that makes eleven
    // words, or 44 bytes. In the 0x000A8FC0 row the three angles are halved, so -30 gives -15, but
    // the 0.5 after them is passed unscaled.
    expect_helper_rows({
        {0x000A8200, 0x000C6AE0, 16, {str("alpha"), str("beta"), num(2.5f)}, {a_, b_, bits(2.5f), 0}},
        {0x000A8C70, 0x000C5E60, 44, {str("alpha"), num(1), num(2), num(3), num(4), num(5), num(6), num(7), num(8.9f)},
         {a_, bits(1.0f), bits(2.0f), bits(3.0f), kOne, bits(4.0f), bits(5.0f), bits(6.0f), kOne, bits(7.0f), 8}},
        {0x000A8FC0, 0x000C5EF0, 32, {str("beta"), num(10), num(20), num(-30), num(0.5f), num(6), num(7)},
         {b_, bits(5.0f), bits(10.0f), bits(-15.0f), kOne, bits(0.5f), 6, 7}},
        {0x000A9BA0, 0x000C60F0, 4, {str("alpha")}, {a_}},
        {0x000A9C00, 0x000C6100, 4, {str("alpha")}, {a_}},
    });
    // The brain order needs the object, silently.
    FakeFn order(0x000C6440, 40);
    order.args(10);
    call(0x000A9960, {str("nobody"), num(1), num(2), num(3), num(4), num(5)});
    // 4.5 is cut to 4, and the closing 0, 1, 0 do not come from the script.
    call(0x000A9960, {str("alpha"), num(1), num(2), num(3), num(4.5f), num(5)});
    ASSERT_EQ(order.calls.size(), 1u);
    EXPECT_EQ(order.calls[0].args, (std::vector<uint32_t>{a_, bits(1.0f), bits(2.0f), bits(3.0f), kOne, 4, 5, 0, 1, 0}));
    // Rotate through the kind-15 handler.
    FakeFn rotate(0x000C01B0, 52);
    rotate.args(13);
    // The handler object is read from the word at 0x0049E8B4. While that is 0 the command does
    // nothing, and the same call succeeds once the word is filled.
    call(0x000A8E30, {str("beta"), num(1), num(2), num(3), num(4), num(5), num(6), num(7)});
    EXPECT_TRUE(rotate.calls.empty());  // no handler yet
    const uint32_t handler = heap(64, 4);
    wr32(0x0049E8B4, handler);
    call(0x000A8E30, {str("beta"), num(1), num(2), num(3), num(4), num(5), num(6), num(7)});
    ASSERT_EQ(rotate.calls.size(), 1u);
    EXPECT_EQ(rotate.calls[0].ecx, handler);
    // Unlike the row above, 4, 5 and 6 arrive unscaled. The object sits after the two vectors, and
    // the 1, 90.0 and 0 around the end are the handler's own values.
    EXPECT_EQ(rotate.calls[0].args, (std::vector<uint32_t>{bits(1.0f), bits(2.0f), bits(3.0f), kOne, bits(4.0f), bits(5.0f),
                                                           bits(6.0f), kOne, b_, bits(7.0f), 1, bits(90.0f), 0}));
    // The slot record needs only B.
    FakeFn slot(0x00081E50, 0);
    // The first name may be unknown, as the call runs on the second object alone. A missing second
    // object stops it.
    call(0x000A7FC0, {str("nobody"), str("beta")});
    call(0x000A7FC0, {str("alpha"), str("nobody")});
    ASSERT_EQ(slot.calls.size(), 1u);
    EXPECT_EQ(slot.calls[0].ecx, b_);
}

TEST_F(ActorOrderCommands, BrainBitsGateTheKind27Order) {
    FakeFn order(0x00053DC0, 4);
    order.args(1);
    // The brain's other flags are kept: each command switches its own bit.
    const uint32_t others = 0xA19F3C5A;
    wr32(brain_, others);
    // This command works the other way round from 0x000A8360: -2.5 sets its bit and 1 clears it.
    // While the bit is set the order below is held back; with both bits clear it goes to alpha's
    // brain.
    call(0x000A8710, {str("alpha"), num(-2.5f)});
    EXPECT_EQ(rd32(brain_), others | 0x400000u);
    call(0x000A82E0, {str("alpha"), str("beta")});
    EXPECT_TRUE(order.calls.empty());
    call(0x000A8710, {str("alpha"), num(1)});
    EXPECT_EQ(rd32(brain_), others);
    call(0x000A8360, {str("alpha"), num(1)});
    EXPECT_EQ(rd32(brain_), others | 0x200000u);
    call(0x000A8360, {str("alpha"), num(-2.5f)});
    EXPECT_EQ(rd32(brain_), others);
    call(0x000A82E0, {str("alpha"), str("beta")});
    ASSERT_EQ(order.calls.size(), 1u);
    EXPECT_EQ(order.calls[0].ecx, brain_);
    EXPECT_EQ(order.calls[0].args, std::vector<uint32_t>{b_});
    // No brain, no object: nothing written through 0.
    call(0x000A8360, {str("beta"), num(1)});
    call(0x000A8710, {str("nobody"), num(1)});
    call(0x000A82E0, {str("beta"), str("alpha")});
    EXPECT_EQ(order.calls.size(), 1u);
}

TEST_F(ActorOrderCommands, DirectionsTakeTheRightAngle) {
    std::vector<float> got;
    FakeFn toward(0x000C5F70, 16), spread(0x000C5FA0, 20);
    // Argument 1 is the direction's address, so its floats are saved in got before the handler
    // returns.
    toward.args(4).body([&](const FakeCall& c) { got = vec(c.arg(1)); });
    spread.args(5).body([&](const FakeCall& c) { got = vec(c.arg(1)); });
    const float quarter = static_cast<float>(std::acos(-1.0) / 2);
    // An angle of 0 must give the direction (0, 1), and a quarter turn must move the whole length
    // onto the first component. The test takes that one without its sign, so it does not fix which
    // way the turn goes.
    wr32(b_ + 0xE8, bits(0.0f));
    call(0x000A95A0, {str("alpha"), str("beta"), num(1.5f), num(2)});
    ASSERT_EQ(got.size(), 4u);
    EXPECT_NEAR(got[0], 0.0f, 1e-6f);
    EXPECT_NEAR(got[1], 1.0f, 1e-6f);
    EXPECT_EQ(got[3], 1.0f);
    EXPECT_EQ(toward.calls[0].args[0], a_);
    EXPECT_EQ(toward.calls[0].args[2], bits(1.5f));
    // B's angle source wins over B.
    const uint32_t source = object("source");
    wr32(source + 0xE8, bits(quarter));
    // Beta's own angle is still 0, which would give (0, 1) again. A result along the first
    // component can only come from the object linked at +0x11C.
    wr32(b_ + 0x11C, source);
    call(0x000A95A0, {str("alpha"), str("beta"), num(1.5f), num(2)});
    EXPECT_NEAR(std::fabs(got[0]), 1.0f, 1e-6f);
    EXPECT_NEAR(got[1], 0.0f, 1e-6f);
    // The kind-35 order: B's own angle, a random one when B is A.
    wr32(b_ + 0x11C, 0);
    wr32(b_ + 0xE8, bits(quarter));
    wr32(a_ + 0xE8, bits(quarter));
    // With this factor at 0 a random angle becomes 0, which makes its direction predictable. The
    // word at 0x001D80A0 changes when a random number is drawn, so 5 staying 5 shows that none
    // was.
    ImagePlanter().f32(0x0043B984, 0.0f).u32(0x001D80A0, 5);
    call(0x000A9700, {str("alpha"), str("beta"), num(1), num(2), num(3)});
    EXPECT_NEAR(std::fabs(got[0]), 1.0f, 1e-6f);
    EXPECT_EQ(rd32(0x001D80A0), 5u);
    // Alpha's own angle is a quarter turn and would give 0 in the second component. Getting 1
    // there, along with the changed random word, shows that the random angle was used.
    call(0x000A9700, {str("alpha"), str("alpha"), num(1), num(2), num(3)});
    EXPECT_NEAR(got[1], 1.0f, 1e-6f);  // the random angle times the planted 0
    EXPECT_NE(rd32(0x001D80A0), 5u);
    // The direction's address cannot be known beforehand, so it is compared with itself and its
    // contents are checked through got. The remaining words show 1 and 2 kept as floats and 3 as
    // an integer.
    EXPECT_EQ(spread.calls.at(1).args, (std::vector<uint32_t>{a_, spread.calls[1].args[1], bits(1.0f), bits(2.0f), 3}));
    call(0x000A9700, {str("alpha"), str("nobody"), num(1), num(2), num(3)});
    EXPECT_EQ(spread.calls.size(), 2u);
}

TEST_F(ActorOrderCommands, SteerObjectAndQueueMessage) {
    // This fake has no address of its own. It is reached through the pending object's table at
    // offset 0xA8, which is why the table is made 0xB0 bytes long.
    FakeFn slot(0, 8), steer(0x000548D0, 8), next(0x000C7060, 16);
    slot.args(2);
    steer.args(2);
    next.args(4);
    const uint32_t pending = object("pending");
    const uint32_t vtable = heap(0xB0, 4);
    FakeVtable(vtable).slot(0xA8, slot);
    wr32(pending, vtable);
    // The number would be the wrong type for a name, yet there is no report: with the pending word
    // at 0 the command ends before it looks at its arguments.
    call(0x000A87D0, {num(1)});  // nothing pending: not read
    EXPECT_TRUE(report_.empty());
    call(0x000A87A0, {});
    EXPECT_TRUE(slot.calls.empty());
    wr32(0x0043B96C, pending);
    call(0x000A87D0, {str("alpha")});
    ASSERT_EQ(steer.calls.size(), 1u);
    EXPECT_EQ(steer.calls[0].ecx, brain_);
    EXPECT_EQ(steer.calls[0].args, (std::vector<uint32_t>{pending, bits(0.0f)}));
    // Steering leaves the pending word in place, so this command can still find the object. It
    // calls the table entry with 5000 and 0 and clears the word, which is why the second try makes
    // no further call.
    call(0x000A87A0, {str("ignored")});
    call(0x000A87A0, {});
    ASSERT_EQ(slot.calls.size(), 1u);
    EXPECT_EQ(slot.calls[0].ecx, pending);
    EXPECT_EQ(slot.calls[0].args, (std::vector<uint32_t>{5000, 0}));
    EXPECT_EQ(rd32(0x0043B96C), 0u);
    call(0x000A83F0, {str("beta"), num(7.9f)});
    ASSERT_EQ(next.calls.size(), 1u);
    EXPECT_EQ(next.calls[0].ecx, 0x0043C628u);
    // 7.9 is cut to 7 and then turned back into a float, so the message carries the bits of 7.0
    // and not the integer 7.
    EXPECT_EQ(next.calls[0].args, (std::vector<uint32_t>{0, b_, 0, bits(7.0f)}));
}

TEST_F(ActorOrderCommands, MarkAndReportToTheTarget) {
    FakeFn lookup(0x000B4690, 0), post(0x000C7030, 16), notify(0x000C7100, 8);
    lookup.args(1).returns_eax(a_);
    post.args(4);
    notify.args(2);
    wr32(0x0043B15C, a_);
    // Bit 0x400 is clear in this pattern, so setting the mark adds exactly that bit and clearing
    // it at the end must return the same value.
    const uint32_t others = 0x8C5A3B1A;  // the mark is one bit among the actor's flags
    wr32(a_ + 0x49C, others);
    // With no target at brain +0x98 the command only sets the mark. The return address of the
    // lookup is checked as well, so the call must stay where it is.
    call(0x000A9A90, {str("alpha")});
    EXPECT_EQ(lookup.calls.at(0).ra, 0x000A9ACDu);
    EXPECT_EQ(rd32(a_ + 0x49C), others | 0x400u);
    EXPECT_TRUE(post.calls.empty());
    // A target: the report; the aim list and the notify object only for the
    // player with the target's gate bit.
    wr32(brain_ + 0x98, b_);
    call(0x000A9A90, {str("alpha")});
    ASSERT_EQ(post.calls.size(), 1u);
    EXPECT_EQ(post.calls[0].args, (std::vector<uint32_t>{28, b_, a_, 0}));
    EXPECT_EQ(rd32(0x004114C0), 0u);
    // Alpha is already the player, so this bit on the target is the one condition still open for
    // the aim list and the notify call.
    wr32(b_ + 0x124, 0x200);
    const uint32_t watcher = object("watcher");
    // The faked lookup ignores names, so its result has to be switched to the watcher before it is
    // stored and back to alpha before the next mark.
    lookup.returns_eax(watcher);
    call(0x000A82A0, {str("watcher")});
    EXPECT_EQ(rd32(0x0043B1D4), watcher);
    lookup.returns_eax(a_);
    call(0x000A9A90, {str("alpha")});
    EXPECT_EQ(rd32(0x004114C0), b_);
    ASSERT_EQ(notify.calls.size(), 1u);
    EXPECT_EQ(notify.calls[0].args, (std::vector<uint32_t>{watcher, 1}));
    wr32(0x004114C0, 0);
    // Bit 0x40 in the target's own flags keeps it off the aim list, but the notify call still goes
    // out, as its count rises to two.
    wr8(b_ + 0x49C, 0x40);
    call(0x000A9A90, {str("alpha")});
    EXPECT_EQ(rd32(0x004114C0), 0u);
    EXPECT_EQ(notify.calls.size(), 2u);
    // The notify object may be set to nothing; the mark clears again.
    lookup.returns_eax(0);
    call(0x000A82A0, {str("nobody")});
    EXPECT_EQ(rd32(0x0043B1D4), 0u);
    call(0x000A9A90, {str("nobody")});
    lookup.returns_eax(a_);
    call(0x000A9B50, {str("alpha")});
    EXPECT_EQ(rd32(a_ + 0x49C), others);
}

TEST_F(ActorOrderCommands, FlagsInputsAndThePlayersState) {
    // The fakes for the first two helpers only stand in their place here; their arguments are
    // covered by the helper rows. This test looks at what the handlers write for the player
    // besides.
    FakeFn set(0x000C60F0, 4), clear(0x000C6100, 4), gate(0x0007FA50, 4), input(0x00053100, 4);
    set.args(1);
    clear.args(1);
    gate.args(1);
    input.args(1);
    wr32(0x0043B15C, b_);
    // 7 and 2.0 are values the handlers do not write, so an untouched field can be told from one
    // that was set. For alpha both stay; for the player the first command writes 1, and the second
    // writes 0 to both.
    wr8(0x0043B1B4, 7);
    wr32(0x0043B1B0, bits(2.0f));
    call(0x000A9BA0, {str("alpha")});
    EXPECT_EQ(rd8(0x0043B1B4), 7u);
    call(0x000A9BA0, {str("pero")});
    EXPECT_EQ(rd8(0x0043B1B4), 1u);
    call(0x000A9C00, {str("alpha")});
    EXPECT_EQ(rdf(0x0043B1B0), 2.0f);
    call(0x000A9C00, {str("pero")});
    EXPECT_EQ(rd8(0x0043B1B4), 0u);
    EXPECT_EQ(rdf(0x0043B1B0), 0.0f);
    call(0x000A98C0, {str("alpha"), num(1)});  // gate bit clear
    // Without bit 0x4 at +0x124 the first try does nothing. Once it is set the same command calls
    // through, and -2.5 arrives as 0, meaning off.
    wr32(a_ + 0x124, 0x4);
    call(0x000A98C0, {str("alpha"), num(-2.5f)});
    call(0x000A98C0, {str("nobody"), num(1)});
    ASSERT_EQ(gate.calls.size(), 1u);
    EXPECT_EQ(gate.calls[0].ecx, a_);
    EXPECT_EQ(gate.calls[0].args, std::vector<uint32_t>{0});
    call(0x000A9E10, {str("alpha"), num(40)});
    call(0x000A9E10, {str("nobody"), num(40)});
    ASSERT_EQ(input.calls.size(), 1u);
    // The input goes to a part inside the object at +0x3D8, so ecx is not the object's own
    // address.
    EXPECT_EQ(input.calls[0].ecx, a_ + 0x3D8);
    EXPECT_EQ(input.calls[0].args, std::vector<uint32_t>{40});
    EXPECT_TRUE(report_.empty());
}

}  // namespace
