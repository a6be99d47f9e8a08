// The state-machine commands: masks over states and stored masks, links
// with their argument order, link-all, the second kind's state, and the
// machine's room of 64 states, masks and link rows.
#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Builds state machines directly in the guest memory of one object and runs the script commands
// that extend them, checking the arguments each one hands to the object's methods. `SetUp` makes
// the object "guard", sets it as the script's self and places the fakes used by several tests;
// `machine` then writes the state and mask counts and the stored masks. The fakes record calls but
// add nothing, so the counts stay as `machine` left them until it is called again. Two kinds of
// machine appear, with separate handlers, methods and mask offsets.
class StateMachineCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        self_ = object("guard");
        set_self(self_);
        add_mask_ = std::make_unique<FakeFn>(0x000527C0, 8);
        add_mask_->args(2).returns_eax(12);
        add_mask2_ = std::make_unique<FakeFn>(0x000558D0, 8);
        add_mask2_->args(2).returns_eax(13);
        link_ = std::make_unique<FakeFn>(0x00052A30, 20);
        // Only the low byte 01 is the answer; the other bytes are noise that would show if the
        // handler pushed the whole of eax.
        link_->args(5).returns_eax(0xABCDEF01);
        add_state2_ = std::make_unique<FakeFn>(0x00055840, 12);
        add_state2_->args(3).returns_eax(4);
    }
    // A machine of `states` states and the given masks (first kind at
    // +0x280, second at +0x278).
    void machine(uint32_t states, const std::vector<uint64_t>& masks, uint32_t at = 0x280) {
        wr32(self_ + 0x170, states);
        wr32(self_ + 0x174, static_cast<uint32_t>(masks.size()));
        for (uint32_t j = 0; j < masks.size(); j++) {
            wr32(self_ + at + 8 * j, static_cast<uint32_t>(masks[j]));
            wr32(self_ + at + 8 * j + 4, static_cast<uint32_t>(masks[j] >> 32));
        }
    }
    uint32_t self_ = 0;
    std::unique_ptr<FakeFn> add_mask_, add_mask2_, link_, add_state2_;
};

TEST_F(StateMachineCommands, MasksOverStatesAndStoredMasks) {
    // Arguments index states first and stored masks after them. With 5 states and 2 masks, 4 gives
    // bit 4 (0x10), 6 gives the second mask and 7 gives nothing. A union starts from 0; a toggle
    // starts from all ones and flips, so 3 given twice cancels out. -255 has the low byte 1 and
    // therefore means state 1.
    struct Row {
        const char* name;
        uint32_t handler;
        std::vector<Arg> args;
        uint64_t mask;
    };
    const uint64_t all = ~uint64_t{0};
    const Row rows[] = {
        {"union of nothing", 0x000A0730, {}, 0},
        {"toggle of nothing", 0x000A0810, {}, all},
        {"toggle 3 and 3", 0x000A0810, {num(3), num(3)}, all},
        {"union of states", 0x000A0730, {num(0), num(4)}, 0x11},
        {"union with a stored mask", 0x000A0730, {num(1), num(6)}, 0x0000000500000002ull | 0x2},
        {"entry at states + masks", 0x000A0730, {num(7)}, 0},
        {"entry beyond", 0x000A0730, {num(40)}, 0},
        {"toggle of a state", 0x000A0810, {num(2)}, all ^ 0x4},
        {"a string skipped", 0x000A0730, {str("x"), num(1)}, 0x2},
        {"a negative number's low byte", 0x000A0730, {num(-255)}, 0x2},
    };
    for (const Row& row : rows) {
        // Rebuilt for each row so that the indexes mean the same in all of them.
        machine(5, {0x10, 0x0000000500000000ull});
        add_mask_->calls.clear();
        const Call c = call(row.handler, row.args);
        EXPECT_EQ(c.eax, 1u) << row.name;
        // The method is called even when no argument contributed a bit; an empty union still adds
        // a mask of 0.
        ASSERT_EQ(add_mask_->calls.size(), 1u) << row.name;
        const FakeCall& m = add_mask_->calls[0];
        EXPECT_EQ(m.ecx, self_) << row.name;
        EXPECT_EQ(m.arg(0) | (static_cast<uint64_t>(m.arg(1)) << 32), row.mask) << row.name;
        ASSERT_EQ(c.pushed.size(), 1u) << row.name;
        EXPECT_EQ(c.pushed[0].number(), 12.0f) << row.name;
    }
    // The second kind: masks from +0x278, its own method.
    machine(2, {0x0000000100000000ull}, 0x278);
    // With 2 states, 2 is the first stored mask, whose only bit lies in the high word: low 0, high
    // 1.
    const Call c = call(0x000A1530, {num(2)});
    ASSERT_EQ(add_mask2_->calls.size(), 1u);
    EXPECT_EQ(add_mask2_->calls[0].args, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(c.pushed.at(0).number(), 13.0f);
    call(0x000A1610, {num(0)});
    // The toggle flips bit 0 out of all ones, and the second recorded call is this one because the
    // list was not cleared.
    EXPECT_EQ(add_mask2_->calls[1].args, (std::vector<uint32_t>{0xFFFFFFFE, 0xFFFFFFFF}));
}

TEST_F(StateMachineCommands, LinksAndLinkAll) {
    machine(3, {});
    // One argument: to stays -1, nothing called, nothing pushed.
    Call c = call(0x000A08F0, {num(1)});
    EXPECT_EQ(c.eax, 0u);
    EXPECT_TRUE(c.pushed.empty());
    EXPECT_TRUE(link_->calls.empty());
    // Five: arguments 3 and 4 swapped at the method; al pushed.
    c = call(0x000A08F0, {num(1), num(2), num(3), num(4), num(5), num(6)});
    ASSERT_EQ(link_->calls.size(), 1u);
    EXPECT_EQ(link_->calls[0].ecx, self_);
    EXPECT_EQ(link_->calls[0].args, (std::vector<uint32_t>{1, 2, 4, 3, 5}));
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(c.pushed.at(0).number(), 1.0f);
    // Two: the unset arguments pass 0.
    call(0x000A08F0, {num(0), num(2)});
    EXPECT_EQ(link_->calls.back().args, (std::vector<uint32_t>{0, 2, 0, 0, 0}));
    // Link-all: one state makes no call; three make six, s outer.
    link_->calls.clear();
    machine(1, {});
    EXPECT_EQ(call(0x000A0A30, {num(7), num(8), num(9)}).eax, 0u);
    EXPECT_TRUE(link_->calls.empty());
    machine(3, {});
    call(0x000A0A30, {num(7), num(8), num(9)});
    ASSERT_EQ(link_->calls.size(), 6u);
    // Every ordered pair of different states, 3 * 2 = 6, so both directions are linked and no
    // state is linked to itself.
    const uint32_t pairs[6][2] = {{0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 1}};
    for (uint32_t k = 0; k < 6; k++) {
        // The script's 7, 8, 9 arrive as 8, 7, 9, the same swap as for a single link.
        EXPECT_EQ(link_->calls[k].args, (std::vector<uint32_t>{pairs[k][0], pairs[k][1], 8, 7, 9})) << k;
    }
    link_->calls.clear();
    call(0x000A0A30, {num(7)});
    // A lone 7 lands in the fourth place because of the swap, with 0 on either side.
    EXPECT_EQ(link_->calls.at(0).args, (std::vector<uint32_t>{0, 1, 0, 7, 0}));
}

TEST_F(StateMachineCommands, SecondKindState) {
    machine(3, {});
    Call c = call(0x000A1470, {num(1.5f), num(2), num(3)});
    ASSERT_EQ(add_state2_->calls.size(), 1u);
    // The numbers are passed as raw float bits, not converted to integers.
    EXPECT_EQ(add_state2_->calls[0].args, (std::vector<uint32_t>{bits(1.5f), bits(2.0f), bits(3.0f)}));
    EXPECT_EQ(c.pushed.at(0).number(), 4.0f);
    report_.clear();
    // One argument of the wrong type stops the whole command: a report, no call, and -1 in place
    // of a state index.
    c = call(0x000A1470, {num(1), str("two"), num(3)});
    EXPECT_EQ(add_state2_->calls.size(), 1u);
    EXPECT_EQ(c.pushed.at(0).number(), -1.0f);
    EXPECT_EQ(report_, std::vector<std::string>{"want tag2 at 2, got tag3"});
}

TEST_F(StateMachineCommands, MachineRoomOf64) {
    FakeFn add_state(0x00052720, 16);
    add_state.args(4).returns_eax(63);
    // Capturing starts before the first refusal and is ended by the read at the end of the test,
    // which checks the logged line.
    testing::internal::CaptureStderr();
    // The 64th state is added, the 65th is not.
    machine(63, {});
    EXPECT_EQ(call(0x000A0630, {num(1), num(0), num(0), num(0)}).pushed.at(0).number(), 63.0f);
    machine(64, {});
    EXPECT_EQ(call(0x000A0630, {num(1), num(0), num(0), num(0)}).pushed.at(0).number(), 33.0f);
    EXPECT_EQ(add_state.calls.size(), 1u);
    EXPECT_EQ(call(0x000A1470, {num(1), num(0), num(0)}).pushed.at(0).number(), -1.0f);
    EXPECT_TRUE(add_state2_->calls.empty());
    // The 65th mask.
    std::vector<uint64_t> masks(64, 0);
    machine(2, masks);
    EXPECT_EQ(call(0x000A0730, {num(1)}).pushed.at(0).number(), 0.0f);
    EXPECT_TRUE(add_mask_->calls.empty());
    masks.pop_back();
    machine(2, masks);
    call(0x000A0730, {num(1)});
    EXPECT_EQ(add_mask_->calls.size(), 1u);
    // Links: to 63 and from a stored mask pass, to 64 and from 64 without
    // a mask there do not.
    machine(3, {0x1});
    // The target is held against the room of 64, not against the 3 states present, so 63 passes.
    call(0x000A08F0, {num(0), num(63)});
    // With 3 states, 3 as a source means the first stored mask, which exists here.
    call(0x000A08F0, {num(3), num(1)});
    EXPECT_EQ(link_->calls.size(), 2u);
    call(0x000A08F0, {num(0), num(64)});
    call(0x000A08F0, {num(64), num(1)});
    EXPECT_EQ(link_->calls.size(), 2u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[SCRIPT] sub_000A0630: machine full"), std::string::npos) << log;
}

TEST_F(StateMachineCommands, ConditionNodesAndValues) {
    FakeFn node(0x00052B40, 20), node2(0x00052C80, 12), value(0x00052DA0, 4), keyed(0x00052C50, 8);
    FakeFn node_b(0x00055A40, 16), keyed_b(0x00055B30, 8);
    node.args(5);
    node2.args(3).returns_eax(9);
    value.args(1).returns_eax(0x101);
    keyed.args(2);
    node_b.args(4);
    keyed_b.args(2);
    // The method takes both integers before the text, so the script's third argument becomes its
    // second. The last number is a flag, and -2.5 turns into 0.
    Call c = call(0x000A0B10, {num(1), str("hp<3"), num(2), num(0.5f), num(-2.5f)});
    EXPECT_EQ(c.eax, 0u);
    ASSERT_EQ(node.calls.size(), 1u);
    EXPECT_EQ(node.calls[0].ecx, self_);
    EXPECT_EQ(guest_text(node.calls[0].arg(2)), "hp<3");
    EXPECT_EQ(node.calls[0].arg(0), 1u);
    EXPECT_EQ(node.calls[0].arg(1), 2u);
    EXPECT_EQ(node.calls[0].arg(3), bits(0.5f));
    EXPECT_EQ(node.calls[0].arg(4), 0u);
    c = call(0x000A0C20, {num(4), str("dead"), num(1.5f)});
    EXPECT_EQ(c.pushed.at(0).number(), 9.0f);
    EXPECT_EQ(node2.calls.at(0).arg(2), bits(1.5f));
    c = call(0x000A0CD0, {num(2.5f)});
    // The fake returned 0x101, of which al alone is pushed.
    EXPECT_EQ(c.pushed.at(0).number(), 1.0f);
    EXPECT_EQ(value.calls.at(0).args, std::vector<uint32_t>{bits(2.5f)});
    call(0x000A0D40, {num(3), num(4)});
    // The key is passed as an integer but the value as float bits.
    EXPECT_EQ(keyed.calls.at(0).args, (std::vector<uint32_t>{3, bits(4.0f)}));
    call(0x000A16F0, {num(1), str("t"), num(2), num(3)});
    // The second kind also moves the third script argument ahead of the text.
    EXPECT_EQ(node_b.calls.at(0).arg(1), 2u);
    call(0x000A17C0, {num(5), num(6)});
    EXPECT_EQ(keyed_b.calls.at(0).args, (std::vector<uint32_t>{5, bits(6.0f)}));
    // Failed checks and a missing self: nothing called; the pushing
    // handlers push 0.
    set_self(0);
    c = call(0x000A0C20, {num(4), str("dead"), num(1.5f)});
    EXPECT_EQ(c.pushed.at(0).number(), 0.0f);
    c = call(0x000A0CD0, {str("x")});
    EXPECT_EQ(c.pushed.at(0).number(), 0.0f);
    // These argument lists would pass with a self in place, so its absence alone keeps the methods
    // from being called.
    call(0x000A0B10, {num(1), str("hp<3"), num(2), num(0.5f), num(1)});
    call(0x000A0D40, {num(3), num(4)});
    call(0x000A16F0, {num(1), str("t"), num(2), num(3)});
    call(0x000A17C0, {num(5), num(6)});
    // Six is one call for each of the six fakes, all made before self was cleared.
    EXPECT_EQ(node.calls.size() + node2.calls.size() + value.calls.size() + keyed.calls.size() + node_b.calls.size() +
                  keyed_b.calls.size(),
              6u);
    // The mask command still pushes a 0 without a self, whereas the two link commands return no
    // result.
    EXPECT_TRUE(call(0x000A0730, {num(1)}).pushed.at(0).number() == 0.0f);
    EXPECT_EQ(call(0x000A08F0, {num(1), num(2)}).eax, 0u);
    EXPECT_EQ(call(0x000A0A30, {}).eax, 0u);
}

}  // namespace
