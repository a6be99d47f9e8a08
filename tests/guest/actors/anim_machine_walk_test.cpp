// The animation machine's walks and messages: list A deciding a state
// change over planted nodes with the real rule code, list B announcing
// event states, the state change's left and entered messages of type 9 in
// the real queue, the three posters with a sender of 0, and the random rate.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game_bodies.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Marker values with distinct digits, so a word copied to the wrong place in a message shows at
// once. In a direct state change kP3 and kP4 stand where the walks pass the low and high halves of
// the input.
constexpr uint32_t kP3 = 0x33333333, kP4 = 0x44444444, kP6 = 0x66666666, kP7 = 0x77777777;
// Single bits of the 64-bit input, matching the names RUN, JUMP and FALL used in the rule texts
// below.
constexpr uint64_t kRun = uint64_t{1} << 5, kJump = uint64_t{1} << 7, kFall = uint64_t{1} << 12;

// The three message words that differ between messages: the state concerned, the phase (0 entered,
// 1 left) and the state on the other side of the change.
struct Posted {
    uint32_t state, phase, other;
};

// Fixture with one machine of six states. The helpers call the guest routines and read the queue
// back, so a test compares a whole list of messages in queue order.
class AnimMachineWalk : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        plant_rule_tables();
        m_ = anim_machine();
        owner_ = actor();
        // States get the numbers 0 to 5. The expected numbers in the tests rest on this count: the
        // first group is 6 and, with one group, the first event state is 7.
        for (uint32_t s = 0; s < 6; s++) add_state(m_, 1000 + s);
        state_ = heap(4);
    }
    // Runs list A's walk. The state goes in through a guest cell that the walk overwrites on a
    // change, so a caller reads state_ afterwards. The answer is in the low byte, hence the mask:
    // 2 for a change, 1 for none.
    uint32_t walk_a(uint32_t s, uint64_t input, uint32_t sender) {
        wr32(state_, s);
        return GuestCall(0x000528A0)
                   .ecx(m_)
                   .args({state_, static_cast<uint32_t>(input), static_cast<uint32_t>(input >> 32), sender, kP6, kP7})
                   .pops(24)
                   .result(Result::Al)
                   .run()
                   .eax &
               0xFF;
    }
    // Runs list B's walk. The state is passed by value here, so this walk has no cell through
    // which to change it.
    uint32_t walk_b(uint32_t s, uint64_t input, uint32_t sender) {
        return GuestCall(0x00052960)
                   .ecx(m_)
                   .args({s, static_cast<uint32_t>(input), static_cast<uint32_t>(input >> 32), sender, kP6, kP7})
                   .pops(24)
                   .result(Result::Al)
                   .run()
                   .eax &
               0xFF;
    }
    // The queued type 9 messages, checking the words every one carries.
    std::vector<Posted> posted(uint32_t sender, uint32_t p3 = kP3, uint32_t p4 = kP4) {
        // The defaults fit a direct change(). After a walk the caller must pass the two halves of
        // the input instead, since those are what words 0x28 and 0x2C then hold.
        std::vector<Posted> p;
        for (uint32_t msg : queued(9)) {
            EXPECT_EQ(rd32(msg + message::kRecipient), m_);
            EXPECT_EQ(rd32(msg + message::kSender), sender);
            EXPECT_EQ(rd32(msg + 0x28), p3);
            EXPECT_EQ(rd32(msg + 0x2C), p4);
            EXPECT_EQ(rd32(msg + 0x24), kP6);
            EXPECT_EQ(rd32(msg + 0x30), kP7);
            p.push_back({rd32(msg + 0x18), rd32(msg + 0x1C), rd32(msg + 0x20)});
        }
        return p;
    }
    // Order counts: a left message queued after its entered message makes the lists differ.
    static bool same(const std::vector<Posted>& a, const std::vector<Posted>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); i++)
            if (a[i].state != b[i].state || a[i].phase != b[i].phase || a[i].other != b[i].other) return false;
        return true;
    }
    // Calls the state change directly. The routine answers 1 even when it refuses an index or
    // posts nothing, so the callers must look at the queue to tell the cases apart.
    void change(uint32_t to, uint32_t from, uint32_t sender) {
        EXPECT_EQ(GuestCall(0x00052800)
                          .ecx(m_)
                          .args({to, from, kP3, kP4, sender, kP6, kP7})
                          .pops(28)
                          .result(Result::Al)
                          .run()
                          .eax &
                      0xFF,
                  1u);
    }
    uint32_t m_ = 0, owner_ = 0, state_ = 0;
};

TEST_F(AnimMachineWalk, StateChangeQueuesLeftThenEntered) {
    // From 3 to 5: state 3 is left towards 5, then state 5 is entered from 3.
    change(5, 3, owner_);
    EXPECT_TRUE(same(posted(owner_), {{3, 1, 5}, {5, 0, 3}}));
    // Empties the queue, or the two messages above would still be counted by the next check.
    GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
    // With two different states and a sender of 0, neither the left nor the entered message is
    // posted.
    change(5, 3, 0);
    EXPECT_TRUE(queued(9).empty());
    change(4, 4, 0);  // the same state: one entered message, even without a sender
    EXPECT_TRUE(same(posted(0), {{4, 0, 4}}));
}

TEST_F(AnimMachineWalk, AChangeOutsideTheStateTableIsRefused) {
    const std::string log = captured_log([&] {
        // The table has rows 0 to 63, so 64 is the first index refused as the new state. The next
        // call puts the bad index in the old state instead.
        change(64, 3, owner_);
        change(3, 0xFFFFFFFF, owner_);
    });
    EXPECT_NE(log.find("[ACTOR] machine index 64 out of range"), std::string::npos) << log;
    EXPECT_TRUE(queued(9).empty());
    change(63, 3, 0);  // the last row of the table: looked up (no record there, no sender: nothing posted)
    EXPECT_TRUE(queued(9).empty());
}

TEST_F(AnimMachineWalk, PostersOnStateRecords) {
    // The record pointers are four bytes apart, so offsets 8 and 16 give the records of states 2
    // and 4.
    const uint32_t r2 = rd32(m_ + anim::kStateRecords + 8), r4 = rd32(m_ + anim::kStateRecords + 16);
    const struct {
        uint32_t routine, phase;
    } posters[] = {{0x00052EE0, 0}, {0x00052F20, 1}};
    // Each poster is called twice, with a sender and then with 0. The second call must answer 0
    // and leave the queue at one message.
    for (const auto& p : posters) {
        SCOPED_TRACE(p.routine);
        GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
        const GuestCallResult r =
            GuestCall(p.routine).ecx(r2).args({kP3, kP4, r4, m_, owner_, kP6, kP7}).pops(28).result(Result::Eax).run();
        const std::vector<uint32_t> q = queued(9);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(r.eax, q[0]);  // the poster's answer: the enqueued record
        EXPECT_TRUE(same(posted(owner_), {{2, p.phase, 4}}));
        EXPECT_EQ(
            GuestCall(p.routine).ecx(r2).args({kP3, kP4, r4, m_, 0, kP6, kP7}).pops(28).result(Result::Eax).run().eax,
            0u);
        EXPECT_EQ(queued(9).size(), 1u);
    }
    GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
    // After the queue is emptied the next message takes the first slot, so a value planted there
    // beforehand shows whether the poster writes that word.
    const uint32_t slot0 = kQueue + queue::kSlots;
    wr32(slot0 + 0x20, 0x5EED);
    // The phase 2 poster takes just the machine and the sender. With no input to pass on, it fills
    // words 0x28 and 0x2C with ones and leaves 0x24 and 0x30 zero.
    const GuestCallResult tick = GuestCall(0x00052F60).ecx(r4).args({m_, owner_}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(tick.eax, slot0);
    EXPECT_EQ(rd32(slot0 + 0x18), 4u);
    EXPECT_EQ(rd32(slot0 + 0x1C), 2u);
    EXPECT_EQ(rd32(slot0 + 0x20), 0x5EEDu);  // not written for the tick
    EXPECT_EQ(rd32(slot0 + 0x28), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(slot0 + 0x2C), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(slot0 + 0x24), 0u);
    EXPECT_EQ(rd32(slot0 + 0x30), 0u);
    // The tick follows the same rule as the other two posters: no sender, no message, answer 0.
    EXPECT_EQ(GuestCall(0x00052F60).ecx(r4).args({m_, 0}).pops(8).result(Result::Eax).run().eax, 0u);
}

TEST_F(AnimMachineWalk, ListAWalk) {
    const uint32_t group = add_group(m_, 0b1100);  // states 2 and 3: number 6
    add_list_a(m_, 1, 4, "RUN,", 1.0f, 1);         // 1 -> 4 on RUN
    add_list_a(m_, group, 3, "JUMP,", 1.0f, 1);    // 2, 3 -> 3 on JUMP
    add_list_a(m_, group, 5, "JUMP,", 1.0f, 1);    // never reached: the one before decides
    add_list_a(m_, 3, 0, "FALL,", 1.0f, 1);
    // Head of the list, from which the loop below finds the expected cursor by following links.
    const uint32_t first = rd32(m_ + anim::kListA);
    // The first node that applies to the state and whose condition holds ends the walk. In "target
    // is the state", state 3 with JUMP and FALL stops at node 1, whose target is 3 again: the
    // answer is 1, nothing is posted, and the FALL node at index 3 is not reached. With FALL
    // alone, nodes 1 and 2 fail and node 3 changes the state to 0.
    const struct {
        const char* what;
        uint32_t state;
        uint64_t input;
        uint32_t result, after, cursor_index;  // cursor_index 9: 0
        std::vector<Posted> messages;
    } cases[] = {
        {"change", 1, kRun, 2, 4, 0, {{1, 1, 4}, {4, 0, 1}}},
        {"condition fails", 1, kJump, 1, 1, 9, {}},
        {"not from this state", 0, kRun | kJump | kFall, 1, 0, 9, {}},
        {"target is the state", 3, kJump | kFall, 1, 3, 1, {}},
        {"group member", 2, kJump, 2, 3, 1, {{2, 1, 3}, {3, 0, 2}}},
        {"later node", 3, kFall, 2, 0, 3, {{3, 1, 0}, {0, 0, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
        EXPECT_EQ(walk_a(c.state, c.input, owner_), c.result);
        EXPECT_EQ(rd32(state_), c.after);
        uint32_t node = first;
        // Index 0 is the head and each step follows one link. The test for 9 keeps the loop from
        // running off the four-node list when no node is expected.
        for (uint32_t i = 0; i < c.cursor_index && c.cursor_index != 9; i++) node = rd32(node + rule::kNext);
        // The cursor stays on the deciding node, even when that node keeps the state, and is 0
        // when the walk ran through without a match.
        EXPECT_EQ(rd32(m_ + anim::kCursor), c.cursor_index == 9 ? 0u : node);
        EXPECT_TRUE(same(posted(owner_, static_cast<uint32_t>(c.input), static_cast<uint32_t>(c.input >> 32)),
                         c.messages));
    }
}

TEST_F(AnimMachineWalk, EmptyListAReturnsOneWithTheCursorZero) {
    // A stale cursor, so that the zero found afterwards must have been written by the walk.
    wr32(m_ + anim::kCursor, 0x1234);
    // Every input bit is set, so the answer of 1 comes from the empty list and not from a failed
    // condition.
    EXPECT_EQ(walk_a(2, ~uint64_t{0}, owner_), 1u);
    EXPECT_EQ(rd32(m_ + anim::kCursor), 0u);
    EXPECT_EQ(rd32(state_), 2u);
}

TEST_F(AnimMachineWalk, ListBAnnouncesEveryEventStateThatHolds) {
    // Event states are numbered after the states and groups: 6 + 1 = 7 is the first.
    add_group(m_, 0b1);                                   // 6 states, 1 group: events from 7
    EXPECT_EQ(add_list_b(m_, 2, "RUN,", 1.0f), 7u);
    EXPECT_EQ(add_list_b(m_, 2, "JUMP,", 1.0f), 8u);
    EXPECT_EQ(add_list_b(m_, 3, "RUN,", 1.0f), 9u);      // another state
    add_list_b(m_, 2, "RUN,", 1.0f);                      // its target made 6: below the events
    // Just after the add, the cursor points at the new node. Its first choice is overwritten with
    // 6, a group's number, and the walk must then announce nothing for it although RUN holds.
    wr32(rd32(rd32(m_ + anim::kCursor) + rule::kChoices), 6);
    // Unlike list A, this walk goes on after a node that holds, so 7 and 8 are both announced.
    // Node 9 belongs to state 3 and is passed over.
    EXPECT_EQ(walk_b(2, kRun | kJump, owner_), 1u);
    // An event state is announced as entered from itself, so both state words carry the same
    // number and no left message comes before it.
    EXPECT_TRUE(same(posted(owner_, static_cast<uint32_t>(kRun | kJump), 0), {{7, 0, 7}, {8, 0, 8}}));
    EXPECT_EQ(rd32(m_ + anim::kCursor), 0u);
    GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
    EXPECT_EQ(walk_b(2, kRun, 0), 1u);  // a sender of 0: the same-state message is posted all the same
    EXPECT_TRUE(same(posted(0, static_cast<uint32_t>(kRun), 0), {{7, 0, 7}}));
    // No list B.
    const uint32_t empty = anim_machine();
    EXPECT_EQ(GuestCall(0x00052960).ecx(empty).args({0, 0, 0, 0, 0, 0}).pops(24).result(Result::Al).run().eax & 0xFF,
              1u);
}

TEST_F(AnimMachineWalk, RandomRate) {
    const uint32_t character = heap(0x400);
    wrf(character + character::kRateBase, 0.5f);
    wrf(character + character::kRateSpread, 0.25f);
    // The draw is planted to make the result exact: 2 x 0.375 - 1 = -0.25, times 0.25 is -0.0625,
    // added to 0.5 gives 0.4375. These values have exact binary forms, so an equality test on the
    // double is sound.
    plant_draw(0.375);
    const GuestCallResult r = GuestCall(0x00052F90).ecx(character).pops(0).result(Result::X87).run();
    EXPECT_EQ(r.st0, 0.4375);  // 0.5 + 0.25 x (2 x 0.375 - 1)
}

}  // namespace
