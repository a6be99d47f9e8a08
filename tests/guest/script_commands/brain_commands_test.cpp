// The actor brain commands: inputs and the goal step, orders, behaviour
// blocks through the image's table, directed pushes and the aim lock.
#include <algorithm>

#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// The actor "grunt" gets a brain through its +0x494, and the brain a target, hero2, at +0x98 and
// +0x9C. Commands go from name to actor to brain, and many of them on to the current order set, so
// a test can cut the path at any of these links by clearing one word.
class BrainCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        actor_ = object("grunt");
        brain_ = heap(0x300, 4);
        // The set index, the flags and the target words are all read from this block, so it starts
        // from zero rather than from whatever the heap holds.
        for (uint32_t k = 0; k < 0x300; k += 4) wr32(brain_ + k, 0);
        wr32(actor_ + 0x494, brain_);
        target_ = object("hero2");
        wr32(brain_ + 0x98, target_);
        wr32(brain_ + 0x9C, target_);
        // Held by pointer so that the fake is created during SetUp, after the bench's own, and
        // goes away with the fixture.
        inputs_ = std::make_unique<FakeFn>(0x000C63A0, 8);
        inputs_->args(2);
    }
    // The address of the order set in use. Sets are 120 bytes each from +0x148, picked by the
    // signed byte at +0x238: index 1 gives +0x1C0, and two sets end exactly at +0x238, where the
    // index lies. The byte is read anew at each call, so the result follows a toggle.
    uint32_t set() const { return brain_ + 0x148 + 120 * static_cast<uint32_t>(static_cast<int8_t>(rd8(brain_ + 0x238))); }
    uint32_t actor_ = 0, brain_ = 0, target_ = 0;
    std::unique_ptr<FakeFn> inputs_;
};

TEST_F(BrainCommands, InputsThenTheGoalStep) {
    FakeFn goal(0x000548D0, 8);
    goal.args(2);
    // The inputs each handler posts, in order. The last row posts none yet still takes the goal
    // step.
    struct Row {
        uint32_t handler;
        std::vector<uint32_t> inputs;
    } rows[] = {{0x000A1950, {31}}, {0x000A19E0, {31, 23}}, {0x000A1A80, {36, 21}}, {0x000A1B20, {36, 22}}, {0x000A1BC0, {}}};
    for (const Row& row : rows) {
        // Without a target the inputs are still posted and just the goal step is left out.
        for (bool with_target : {true, false}) {
            wr32(brain_ + 0x98, with_target ? target_ : 0);
            inputs_->calls.clear();
            goal.calls.clear();
            EXPECT_EQ(call(row.handler, {str("grunt"), num(4.5f)}).eax, 0u);
            ASSERT_EQ(inputs_->calls.size(), row.inputs.size()) << std::hex << row.handler;
            for (size_t k = 0; k < row.inputs.size(); k++) {
                EXPECT_EQ(inputs_->calls[k].args, (std::vector<uint32_t>{actor_, row.inputs[k]}));
                EXPECT_EQ(inputs_->calls[k].ecx, 0x0043C5E8u);
            }
            ASSERT_EQ(goal.calls.size(), with_target ? 1u : 0u) << std::hex << row.handler;
            if (with_target) {
                EXPECT_EQ(goal.calls[0].ecx, brain_);
                EXPECT_EQ(goal.calls[0].args, (std::vector<uint32_t>{target_, bits(4.5f)}));
            }
        }
    }
    // The target is read before the inputs are posted.
    wr32(brain_ + 0x98, target_);
    // Clearing the target from inside the input call makes the order visible: a handler that read
    // +0x98 afterwards would find 0 and skip the goal step.
    inputs_->body([this](const FakeCall&) { wr32(brain_ + 0x98, 0); });
    goal.calls.clear();
    call(0x000A1950, {str("grunt"), num(1)});
    EXPECT_EQ(goal.calls.size(), 1u);
    // No actor, an actor without a brain: nothing.
    inputs_->calls.clear();
    const uint32_t lone = object("lone");
    (void)lone;
    call(0x000A1950, {str("nobody"), num(1)});
    call(0x000A1950, {str("lone"), num(1)});
    EXPECT_TRUE(inputs_->calls.empty());
}

TEST_F(BrainCommands, OrdersAndValues) {
    FakeFn add_bit(0x00053870, 12), remove_bit(0x00054390, 4), add_object(0x000538B0, 12), add_text(0x000538F0, 12);
    FakeFn remove_object(0x00054290, 4), remove_text(0x00054310, 4), clear(0x00053930, 0), allies(0x00054C50, 4);
    FakeFn again(0x000539D0, 0);
    for (FakeFn* f : {&add_bit, &add_object, &add_text}) f->args(3);
    for (FakeFn* f : {&remove_bit, &remove_object, &remove_text, &allies}) f->args(1);
    interned_ = {"7"};
    // Index 1 is used so that the address below proves the set was really selected; with index 0 a
    // handler that ignored the byte would pass too.
    wr8(brain_ + 0x238, 1);
    call(0x000A1F10, {str("grunt"), num(33), num(1), num(2)});
    call(0x000A2100, {str("grunt"), num(33)});
    ASSERT_EQ(add_bit.calls.size(), 1u);
    EXPECT_EQ(add_bit.calls[0].ecx, brain_ + 0x148 + 120);
    // The order number becomes a bit: a 32-bit shift uses the low five bits of its count, so 33
    // acts as 1, and 1 << 1 is 2. Adding and removing have to agree on this.
    EXPECT_EQ(add_bit.calls[0].args, (std::vector<uint32_t>{2, bits(1.0f), bits(2.0f)}));
    EXPECT_EQ(remove_bit.calls.at(0).args, std::vector<uint32_t>{2});
    call(0x000A1D60, {str("grunt"), str("hero2"), num(3), num(4)});
    EXPECT_EQ(add_object.calls.at(0).args, (std::vector<uint32_t>{target_, bits(3.0f), bits(4.0f)}));
    call(0x000A1D60, {str("grunt"), str("nobody"), num(3), num(4)});
    EXPECT_EQ(add_object.calls.size(), 1u);
    // This family identifies its order by text, yet takes it from the script as a number, so 7
    // arrives as the string "7".
    call(0x000A1E40, {str("grunt"), num(7), num(3), num(4)});
    EXPECT_EQ(guest_text(add_text.calls.at(0).arg(0)), "7");
    call(0x000A1E40, {str("grunt"), str("7"), num(3), num(4)});  // a string fails the number check
    EXPECT_EQ(add_text.calls.size(), 1u);
    call(0x000A2070, {str("grunt"), num(7)});
    EXPECT_EQ(guest_text(remove_text.calls.at(0).arg(0)), "7");
    call(0x000A1FF0, {str("grunt"), str("hero2")});
    EXPECT_EQ(remove_object.calls.at(0).args, std::vector<uint32_t>{target_});
    call(0x000A2180, {str("grunt")});
    EXPECT_EQ(clear.calls.at(0).ecx, set());
    call(0x000A18E0, {str("grunt"), num(9)});
    EXPECT_EQ(allies.calls.at(0).ecx, brain_);
    EXPECT_EQ(allies.calls.at(0).args, std::vector<uint32_t>{bits(9.0f)});
    call(0x000A1CA0, {str("grunt")});
    EXPECT_EQ(again.calls.at(0).ecx, brain_);
    // The value at +0xA4, and no result without a brain.
    wr32(brain_ + 0xA4, bits(0.375f));
    Call c = call(0x000A1C40, {str("grunt")});
    // The return value is the number of results pushed: one with a brain, none without, in which
    // case the script gets nothing rather than 0.
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(c.pushed.at(0).number(), 0.375f);
    c = call(0x000A1C40, {str("nobody")});
    EXPECT_EQ(c.eax, 0u);
    EXPECT_TRUE(c.pushed.empty());
    // The order set toggle: 1 -> 0 -> 1.
    call(0x000A2520, {str("grunt")});
    EXPECT_EQ(rd8(brain_ + 0x238), 0u);
    call(0x000A2520, {str("grunt")});
    EXPECT_EQ(rd8(brain_ + 0x238), 1u);
}

TEST_F(BrainCommands, BehaviourBlocksThroughTheTable) {
    FakeFn bit(0x00097AE0, 4);
    bit.args(1);
    const uint32_t blocks[11] = {0x000A2253, 0x000A2295, 0x000A22E3, 0x000A2325, 0x000A2374, 0x000A23B6,
                                 0x000A23EB, 0x000A2415, 0x000A244A, 0x000A247F, 0x000A24B4};
    // The bits each block sets, in call order, indexed by block and not by the script's number.
    const std::vector<std::vector<uint32_t>> bits_of = {{0, 1}, {4, 1}, {5, 1}, {0, 6, 1}, {8, 1}, {10}, {0, 1}, {9}, {11}, {12}, {13}};
    // n picks table word (n * 4 + 3) mod 11.
    for (uint32_t n = 0; n < 11; n++) wr32(0x000A24EC + 4 * n, blocks[(n * 4 + 3) % 11]);
    for (uint32_t n = 0; n < 11; n++) {
        const uint32_t b = (n * 4 + 3) % 11;
        bit.calls.clear();
        wr32(brain_, 0);
        // The two words and the byte at +0x70 are filled with junk first, so that the handler's
        // clearing of them can be seen.
        wr32(set() + 8, 0xFFFF);
        wr32(set() + 12, 0xFFFF);
        wr8(set() + 0x70, 7);
        call(0x000A21E0, {str("grunt"), num(static_cast<float>(n))});
        std::vector<uint32_t> seen;
        for (const FakeCall& c : bit.calls) {
            EXPECT_EQ(c.ecx, brain_);
            seen.push_back(c.arg(0));
        }
        EXPECT_EQ(seen, bits_of[b]) << n;
        EXPECT_EQ(rd32(set() + 8), 0u) << n;
        EXPECT_EQ(rd32(set() + 12), 0u) << n;
        // Block 2 alone leaves this byte at 1.
        EXPECT_EQ(rd8(set() + 0x70), b == 2 ? 1u : 0u) << n;
        EXPECT_EQ(rd32(brain_), (b == 1 || b == 6) ? 0x100000u : 0u) << n;
    }
    bit.calls.clear();
    // The junk 7 surviving both calls shows that the range check, 0 to 10, comes before any
    // clearing.
    wr8(set() + 0x70, 7);
    call(0x000A21E0, {str("grunt"), num(-1)});
    call(0x000A21E0, {str("grunt"), num(11)});
    EXPECT_TRUE(bit.calls.empty());
    EXPECT_EQ(rd8(set() + 0x70), 7u);
}

TEST_F(BrainCommands, DirectedPushes) {
    FakeFn push(0x000C6620, 32);
    push.args(8);
    // Positions of actor and target. The push is target minus actor, (3, 4, 0.5), and the fourth
    // components also subtract, 1 - 1, so 0.0 is expected there and not 1.0.
    const float at[4] = {1, 2, 3, 1}, to[4] = {4, 6, 3.5f, 1};
    for (uint32_t k = 0; k < 4; k++) {
        wr32(actor_ + 0xF0 + 4 * k, bits(at[k]));
        wr32(target_ + 0xF0 + 4 * k, bits(to[k]));
    }
    const struct {
        uint32_t handler, mode;
    } rows[] = {{0x000A2590, 0x01}, {0x000A2670, 0x02}, {0x000A2750, 0x44}, {0x000A2830, 0x48}, {0x000A2910, 0x4F}};
    for (const auto& r : rows) {
        push.calls.clear();
        call(r.handler, {str("grunt"), num(2.5f)});
        ASSERT_EQ(push.calls.size(), 1u);
        EXPECT_EQ(push.calls[0].ecx, 0x0043C5E8u);
        EXPECT_EQ(push.calls[0].args, (std::vector<uint32_t>{actor_, bits(3.0f), bits(4.0f), bits(0.5f), bits(0.0f), r.mode,
                                                             target_, bits(2.5f)}))
            << std::hex << r.handler;
    }
    push.calls.clear();
    // With no target there is no direction to take, so nothing is pushed.
    wr32(brain_ + 0x98, 0);
    call(0x000A2590, {str("grunt"), num(2.5f)});
    EXPECT_TRUE(push.calls.empty());
}

TEST_F(BrainCommands, AimLock) {
    FakeFn set_bit(0x00055C70, 4), clear_bit(0x00055CB0, 4);
    set_bit.args(1);
    clear_bit.args(1);
    // A recognisable value, so that a write of any kind by the refused call would show.
    wr32(0x004114B0, 0x77);
    call(0x000A29F0, {str("grunt"), str("hero2"), num(1)});  // behaviour bit 0x2000 clear
    EXPECT_TRUE(set_bit.calls.empty());
    EXPECT_EQ(rd32(0x004114B0), 0x77u);
    // The lock is allowed by bit 0x2000 in the first flags word of the current order set, so the
    // same call now goes through.
    wr32(set() + 8, 0x2000);
    call(0x000A29F0, {str("grunt"), str("hero2"), num(1)});
    ASSERT_EQ(set_bit.calls.size(), 1u);
    EXPECT_EQ(set_bit.calls[0].ecx, brain_ + 0x20);
    EXPECT_EQ(set_bit.calls[0].args, std::vector<uint32_t>{46});
    EXPECT_EQ(rd32(0x004114B0), target_);
    // A third argument of 0 releases the lock: the bit is cleared and the global target goes back
    // to 0.
    call(0x000A29F0, {str("grunt"), str("hero2"), num(0)});
    ASSERT_EQ(clear_bit.calls.size(), 1u);
    EXPECT_EQ(rd32(0x004114B0), 0u);
    // A number as the first name, a name of nothing, a table: nothing.
    call(0x000A29F0, {num(5), str("hero2"), num(1)});
    call(0x000A29F0, {str("grunt"), str("nobody"), num(1)});
    call(0x000A29F0, {nil(), str("hero2"), num(1)});
    EXPECT_EQ(set_bit.calls.size(), 1u);
    EXPECT_EQ(clear_bit.calls.size(), 1u);
}

}  // namespace
