// The brain machine: timed state records, groups and their numbering, nodes
// applying in a group's states, the walk with the real rule code and its
// type 10 messages in the real queue, the posters without a sender, the
// reset, and the indexes refused at the ends of the tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/brain_machine.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Bits of the 64-bit event word that the names RUN and JUMP stand for in the rule texts.
constexpr uint64_t kRun = uint64_t{1} << 5, kJump = uint64_t{1} << 7;

// One message's varying words, with an equality operator so that whole lists can be compared by
// EXPECT_EQ. Phase 0 is entered, 1 is left.
struct Posted {
    uint32_t state, phase, other;
    bool operator==(const Posted& o) const {
        return state == o.state && phase == o.phase && other == o.other;
    }
};

// Fixture with a machine of four states, numbered 0 to 3, so the first group added is number 4. As
// in the animation machine's walk, the state is handed over in a guest cell and read back from it.
class BrainMachine : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        plant_rule_tables();
        m_ = brain_machine();
        owner_ = actor();
        for (uint32_t s = 0; s < 4; s++) add_brain_state(m_, 1.0f + s, 0.5f, 2.0f);
        state_ = heap(4);
    }
    // Puts the state in the cell and runs the walk with the events split into two words, low half
    // first. The low byte of eax is 2 for a change and 1 for none, and the upper bytes are masked
    // off.
    uint32_t walk(uint32_t s, uint64_t events, uint32_t sender) {
        wr32(state_, s);
        return GuestCall(0x00055980)
                   .ecx(m_)
                   .args({state_, static_cast<uint32_t>(events), static_cast<uint32_t>(events >> 32), sender})
                   .pops(16)
                   .result(Result::Al)
                   .run()
                   .eax &
               0xFF;
    }
    // Checks the words shared by all the queued messages and returns the rest in queue order.
    // Words 0x28 and 0x2C carry the events, while 0x24 and 0x30 have no use here and must be zero.
    std::vector<Posted> posted(uint32_t sender, uint64_t events) {
        std::vector<Posted> p;
        for (uint32_t msg : queued(10)) {
            EXPECT_EQ(rd32(msg + message::kRecipient), m_);
            EXPECT_EQ(rd32(msg + message::kSender), sender);
            EXPECT_EQ(rd32(msg + 0x28), static_cast<uint32_t>(events));
            EXPECT_EQ(rd32(msg + 0x2C), static_cast<uint32_t>(events >> 32));
            EXPECT_EQ(rd32(msg + 0x24), 0u);
            EXPECT_EQ(rd32(msg + 0x30), 0u);
            p.push_back({rd32(msg + 0x18), rd32(msg + 0x1C), rd32(msg + 0x20)});
        }
        return p;
    }
    void clear_queue() {
        GuestCall(0x000C6EB0).ecx(kQueue).pops(0).result(Result::None).run();
    }
    // Address of a state's record, or 0 when that row of the pointer table is empty.
    uint32_t record(uint32_t s) const {
        return rd32(m_ + brain_machine::kStatePointers + 4 * s);
    }
    uint32_t m_ = 0, owner_ = 0, state_ = 0;
};

TEST_F(BrainMachine, TimedStateRecords) {
    // A fresh machine, because the fixture's own already holds four states and would number these
    // from 4.
    const uint32_t m = brain_machine();
    EXPECT_EQ(add_brain_state(m, 2.0f, 1.0f, 3.0f), 0u);
    EXPECT_EQ(add_brain_state(m, 0.5f, 1.5f, 1.5f), 1u);
    const uint32_t r = rd32(m + brain_machine::kStatePointers);
    EXPECT_EQ(rd32(r + brain_state::kNumber), 0u);
    EXPECT_EQ(rdf(r + brain_state::kEventTime), 2.0f);
    EXPECT_EQ(rdf(r + brain_state::kTimerUpper), 3.0f);
    // The record keeps the upper bound and the spread, not the lower bound: 3 - 1 = 2 here, and
    // 1.5 - 1.5 = 0 for the second state.
    EXPECT_EQ(rdf(r + brain_state::kTimerSpread), 2.0f);
    EXPECT_EQ(rdf(rd32(m + brain_machine::kStatePointers + 4) + brain_state::kTimerSpread), 0.0f);
    EXPECT_EQ(rd32(m + brain_machine::kStates), 2u);
    EXPECT_EQ(pool_sizes_.back(), 16u);
    // Both entry points behave alike: they return the record, zero its last three words and leave
    // the first, the state number, for the caller to fill in.
    for (uint32_t routine : {0x00055B90u, 0x00055B8Au}) {
        SCOPED_TRACE(routine);
        const uint32_t rec = heap(16);
        // Filled with a pattern, so that words zeroed by the routine can be told from a word it
        // never touched.
        vavodo_fill(rec, 0xA5, 16);
        EXPECT_EQ(GuestCall(routine).ecx(rec).pops(0).result(Result::Eax).run().eax, rec);
        EXPECT_EQ(rd32(rec), 0xA5A5A5A5u);
        for (uint32_t w : {4u, 8u, 12u}) EXPECT_EQ(rd32(rec + w), 0u);
    }
    EXPECT_EQ(GuestCall(0x00055910).ecx(m).args({1}).pops(4).result(Result::Eax).run().eax,
              rd32(m + brain_machine::kStatePointers + 4));
}

TEST_F(BrainMachine, AGroupsNodeAppliesInItsStates) {
    // Groups are numbered on from the states: 4 + 0 = 4, then 4 + 1 = 5.
    EXPECT_EQ(add_brain_group(m_, 0b1010), 4u);  // states 1 and 3
    EXPECT_EQ(add_brain_group(m_, 0b0001), 5u);
    EXPECT_EQ(rd64(m_ + brain_machine::kGroupMasks + 8), 0b0001u);
    EXPECT_EQ(add_brain_node(m_, 4, 0, "RUN,", 1.0f), 1u);
    const uint32_t node = rd32(m_ + brain_machine::kListHead);
    // The node begins with a mask of the states it applies in. For a group that is the group's own
    // mask, bits 1 and 3.
    EXPECT_EQ(rd64(node), 0b1010u);
    EXPECT_EQ(code(node), (std::vector<uint8_t>{203, 5, 204}));
    for (uint32_t s = 0; s < 4; s++) {
        SCOPED_TRACE(s);
        // The sender is 0 and the state still changes; a missing sender holds back messages, not
        // the change itself.
        EXPECT_EQ(walk(s, kRun, 0), s == 1 || s == 3 ? 2u : 1u);
        EXPECT_EQ(rd32(state_), s == 1 || s == 3 ? 0u : s);
    }
}

TEST_F(BrainMachine, WalkAndMessages) {
    add_brain_node(m_, 1, 1, "JUMP,", 1.0f);  // holds, but keeps the state
    add_brain_node(m_, 1, 3, "RUN,", 1.0f);
    add_brain_node(m_, 2, 0, "RUN,", 1.0f);
    // A sender of 1 in this table means the owner, other values mean none. In the first case JUMP
    // and RUN both hold in state 1, but the JUMP node comes first and chooses state 1 again. That
    // ends the walk with answer 1, so the RUN node to state 3 is never tried.
    const struct {
        const char* what;
        uint32_t state;
        uint64_t events;
        uint32_t sender, result, after;
        std::vector<Posted> messages;
    } cases[] = {
        {"the node chooses the state again", 1, kRun | kJump, 0, 1, 1, {}},
        {"a change", 1, kRun, 1, 2, 3, {{1, 1, 3}, {3, 0, 1}}},
        {"a change without a sender", 2, kRun, 2, 2, 0, {}},
        {"nothing holds", 2, kJump, 1, 1, 2, {}},
        {"no node for the state", 3, kRun | kJump, 1, 1, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear_queue();
        const uint32_t sender = c.sender == 1 ? owner_ : 0;
        EXPECT_EQ(walk(c.state, c.events, sender), c.result);
        EXPECT_EQ(rd32(state_), c.after);
        EXPECT_EQ(posted(sender, c.events), c.messages);
    }
    const uint32_t empty = brain_machine();
    // With no nodes the walk answers 1 even though every event bit is set.
    wr32(state_, 2);
    EXPECT_EQ(
        GuestCall(0x00055980).ecx(empty).args({state_, ~0u, ~0u, owner_}).pops(16).result(Result::Al).run().eax & 0xFF,
        1u);
}

TEST_F(BrainMachine, PostersOnStateRecords) {
    const struct { uint32_t routine, phase; } posters[] = {{0x00055BA0, 0}, {0x00055BE0, 1}};
    for (const auto& p : posters) {
        SCOPED_TRACE(p.routine);
        clear_queue();
        // Posts from state 2's record with state 0 as the other side. The words 0x33 and 0x44 come
        // back as the event value 0x0000004400000033, which fixes their order.
        const GuestCallResult r = GuestCall(p.routine)
                                      .ecx(record(2))
                                      .args({0x33, 0x44, record(0), m_, owner_})
                                      .pops(20)
                                      .result(Result::Eax)
                                      .run();
        const std::vector<uint32_t> q = queued(10);
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(r.eax, q[0]);
        EXPECT_EQ(posted(owner_, 0x0000004400000033ull), (std::vector<Posted>{{2, p.phase, 0}}));
        // Without a sender the poster answers 0 and the queue keeps its one message.
        EXPECT_EQ(GuestCall(p.routine)
                      .ecx(record(2))
                      .args({0x33, 0x44, record(0), m_, 0})
                      .pops(20)
                      .result(Result::Eax)
                      .run()
                      .eax,
                  0u);
        EXPECT_EQ(queued(10).size(), 1u);
    }
    clear_queue();
    const uint32_t slot0 = kQueue + queue::kSlots;
    // The tick has no other state, so this planted value must survive in the slot that the next
    // message takes.
    wr32(slot0 + 0x20, 0x5EED);
    EXPECT_EQ(GuestCall(0x00055C20).ecx(record(3)).args({m_, owner_}).pops(8).result(Result::Eax).run().eax, slot0);
    // The first byte of a slot is the message type.
    EXPECT_EQ(rd8(slot0), 10u);
    EXPECT_EQ(rd32(slot0 + 0x18), 3u);
    EXPECT_EQ(rd32(slot0 + 0x1C), 2u);
    EXPECT_EQ(rd32(slot0 + 0x20), 0x5EEDu);
    EXPECT_EQ(rd32(slot0 + 0x28), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(slot0 + 0x2C), 0xFFFFFFFFu);
    EXPECT_EQ(GuestCall(0x00055C20).ecx(record(3)).args({m_, 0}).pops(8).result(Result::Eax).run().eax, 0u);
}

TEST_F(BrainMachine, FurtherTargets) {
    // With no node to extend, the call answers 0.
    EXPECT_EQ(GuestCall(0x00055B30).ecx(m_).args({2, vavodo_bits(1.0f)}).pops(8).result(Result::Al).run().eax & 0xFF,
              0u);  // no node yet
    add_brain_node(m_, 0, 1, "RUN,", 3.0f);
    EXPECT_EQ(GuestCall(0x00055B30).ecx(m_).args({2, vavodo_bits(1.0f)}).pops(8).result(Result::Al).run().eax & 0xFF,
              1u);
    // A further target is put in front of the existing ones: the choice list now reads 2, then 1.
    const uint32_t head = rd32(rd32(m_ + brain_machine::kListHead) + rule::kChoices);
    EXPECT_EQ(rd32(head + choice::kState), 2u);
    EXPECT_EQ(rd32(rd32(head + choice::kNext) + choice::kState), 1u);
}

TEST_F(BrainMachine, Reset) {
    add_brain_group(m_, 0b11);
    add_brain_node(m_, 0, 1, "RUN,", 1.0f);
    // A mark in row 32, just past the part of the pointer table that the reset clears.
    wr32(m_ + brain_machine::kStatePointers + 4 * 32, 0x1234);
    FakeFn script(0x00092250, 0);
    GuestCall(0x000557F0).ecx(m_).pops(0).result(Result::None).run();
    // The reset zeroes rows 0 to 31 and leaves the rest of the table as it was, so the mark in row
    // 32 must still be there.
    for (uint32_t n = 0; n < 32; n++) EXPECT_EQ(record(n), 0u) << n;
    EXPECT_EQ(record(32), 0x1234u);
    for (uint32_t w :
         {brain_machine::kStates, brain_machine::kGroups, brain_machine::kListHead, brain_machine::kListTail})
        EXPECT_EQ(rd32(m_ + w), 0u) << w;
    EXPECT_EQ(rd64(m_ + brain_machine::kGroupMasks), 0b11u);  // kept
    // The routine faked above must be called exactly once, with the machine as its object.
    ASSERT_EQ(script.calls.size(), 1u);
    EXPECT_EQ(script.calls[0].ecx, m_);
    ASSERT_EQ(handed_.size(), 1u);  // sent at once
    EXPECT_EQ(handed_[0].type, 8u);
    EXPECT_EQ(handed_[0].recipient, m_);
    EXPECT_EQ(handed_[0].word(message::kSender), 0u);
    // Numbering starts again at 0, since the state count was reset.
    EXPECT_EQ(add_brain_state(m_, 1.0f, 1.0f, 1.0f), 0u);
}

TEST_F(BrainMachine, IndexesOutsideTheTablesAreRefused) {
    const uint32_t m = brain_machine();
    // Fills the pointer table to its last row, 63, so the next add must be refused.
    for (uint32_t s = 0; s < 64; s++) add_brain_state(m, 1.0f, 1.0f, 1.0f);
    EXPECT_NE(rd32(m + brain_machine::kStatePointers + 4 * 63), 0u);  // the last state fits
    std::string log = captured_log([&] {
        wr32(m + brain_machine::kGroups, 64);
        // The answer is states plus groups, 64 + 64 = 128, even when the group is refused, so the
        // return value alone does not tell a caller that the add failed.
        EXPECT_EQ(add_brain_group(m, 0xFF), 128u);  // 64 groups: the 65th refused
        wr32(m + brain_machine::kGroups, 63);
        EXPECT_EQ(add_brain_group(m, 0xFF), 127u);  // the 64th fits
        // The count is forced beyond the table. The number returned is still computed from it, 64
        // + 70 = 134, but nothing may be written at that index.
        wr32(m + brain_machine::kGroups, 70);
        // Taken after the count is set, so the comparison covers just the five refused calls that
        // follow.
        const GuestSnapshot before;
        EXPECT_EQ(add_brain_state(m, 1.0f, 1.0f, 1.0f), 64u);
        EXPECT_EQ(add_brain_group(m, 0xFF), 134u);
        EXPECT_EQ(GuestCall(0x00055910).ecx(m).args({64}).pops(4).result(Result::Eax).run().eax, 0u);
        // Here the new state is out of range; the next call has a valid new state and an old state
        // of 70.
        GuestCall(0x00055920).ecx(m).args({64, 0, 0, 0, owner_}).pops(20).result(Result::Al).run();
        GuestCall(0x00055920).ecx(m_).args({0, 70, 0, 0, owner_}).pops(20).result(Result::Al).run();
        EXPECT_EQ(before.changes({{0x0119F000, 0x011A0000}}, false), "");
    });
    EXPECT_NE(log.find("[ACTOR] machine index 64 out of range"), std::string::npos) << log;
    // The refused add did not raise the state count.
    EXPECT_EQ(rd32(m + brain_machine::kStates), 64u);
}

TEST_F(BrainMachine, AChangeToAStateWithoutARecordIsRefused) {
    const std::string log = captured_log([&] {
        // Index 9 lies inside the table, so the range check passes, but the machine has just four
        // states and that row is empty. The check comes before any posting: not even the left
        // message for state 1 is queued, and the answer is still 1.
        EXPECT_EQ(GuestCall(0x00055920).ecx(m_).args({9, 1, 0, 0, owner_}).pops(20).result(Result::Al).run().eax & 0xFF,
                  1u);
    });
    EXPECT_NE(log.find("has no state 9"), std::string::npos) << log;
    EXPECT_TRUE(queued(10).empty());
}

}  // namespace
