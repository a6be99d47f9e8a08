// Building an animation machine through its routines: states, groups,
// cells for a state or a group, list A and B nodes with their tokens and
// targets, further targets, the reset, the cell accessors and lookups, and
// the refusal of script indexes outside the 64-entry tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game_bodies.h"
#include "support/entry_probe.h"
#include "support/guest_snapshot.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

using Code = std::vector<uint8_t>;

// The tests build machines through the real routines and then read guest memory, so the numbers a
// build returns are checked against the tables they index. States, groups and event states share
// one number range, in that order.
class AnimMachineBuild : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        plant_rule_tables();
        m_ = anim_machine();
    }
    // Serves the three lookup routines, which take the same pair of state numbers and pop both
    // themselves.
    uint32_t lookup(uint32_t routine, uint32_t from, uint32_t to) {
        return GuestCall(routine).ecx(m_).args({from, to}).pops(8).result(Result::Eax).run().eax;
    }
    uint32_t m_ = 0;
};

TEST_F(AnimMachineBuild, StatesAndTheirRecords) {
    const uint32_t first = GuestCall(0x00052720)
                               .ecx(m_)
                               .args({1003, 0x1200, vavodo_bits(0.75f), vavodo_bits(2.5f)})
                               .pops(16)
                               .result(Result::Eax)
                               .run()
                               .eax;
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(add_state(m_, 1004), 1u);
    EXPECT_EQ(rd32(m_ + anim::kStates), 2u);
    // One pool request of 20 bytes per state, which is the size of a state record.
    EXPECT_EQ(pool_sizes_, (std::vector<uint32_t>{20, 20}));
    const uint32_t r = GuestCall(0x00052890).ecx(m_).args({0}).pops(4).result(Result::Eax).run().eax;
    EXPECT_EQ(r, rd32(m_ + anim::kStateRecords));
    EXPECT_EQ(rd32(r + state::kNumber), 0u);
    EXPECT_EQ(rd32(r + state::kAnimation), 1003u);
    EXPECT_EQ(rd8(r + state::kLoop), 0);  // the loop argument's low byte
    EXPECT_EQ(rdf(r + state::kRate), 0.75f);
    EXPECT_EQ(rdf(r + state::kDuration), 2.5f);
    // The defaults alone.
    const uint32_t d = heap(20);
    // Filling with 0xFF first means that the 1, 1.0 and 0.0 expected below must have been written
    // by the routine.
    vavodo_fill(d, 0xFF, 20);
    EXPECT_EQ(GuestCall(0x00052EC0).ecx(d).pops(0).result(Result::Eax).run().eax, d);
    EXPECT_EQ(rd8(d + state::kLoop), 1);
    EXPECT_EQ(rdf(d + state::kRate), 1.0f);
    EXPECT_EQ(rdf(d + state::kDuration), 0.0f);
    EXPECT_EQ(rd32(d + state::kAnimation), 0xFFFFFFFFu);
}

TEST_F(AnimMachineBuild, CellsForAStateOrAGroup) {
    for (uint32_t s = 0; s < 5; s++) add_state(m_, 1000 + s);
    // A group's number is the state count plus its index: five states make the first group 5 and
    // the second 6. States therefore have to be added before groups, or the numbers already handed
    // out would shift.
    EXPECT_EQ(add_group(m_, 0b10110), 5u);
    EXPECT_EQ(add_group(m_, uint64_t{1} << 40 | 1), 6u);
    pool_sizes_.clear();
    // The mask 0b10110 has bits 1, 2 and 4 set, so one call makes three separate cells in column
    // 3, at 16 bytes each. The loop checks all 64 rows, so a stray cell beyond the states would
    // show too.
    EXPECT_EQ(add_cell(m_, 5, 3, 40, 0x101, 60), 1u);  // group 0: states 1, 2, 4
    for (uint32_t from = 0; from < 64; from++)
        EXPECT_EQ(cell(m_, from, 3) != 0, from == 1 || from == 2 || from == 4) << from;
    EXPECT_EQ(pool_sizes_, (std::vector<uint32_t>{16, 16, 16}));
    const uint32_t c = cell(m_, 2, 3);
    EXPECT_EQ(rd32(c + cell::kBlend), 40u);
    // The flag is kept as a whole word, 0x101, unlike a state's loop argument, of which just the
    // low byte counts.
    EXPECT_EQ(rd32(c + cell::kBlendFlag), 0x101u);
    EXPECT_EQ(rd8(c + cell::kUnused), 0);
    EXPECT_EQ(rd32(c + cell::kSecond), 60u);
    EXPECT_EQ(add_cell(m_, 4, 9), 1u);  // a state: its own cell only
    for (uint32_t from = 0; from < 64; from++) EXPECT_EQ(cell(m_, from, 9) != 0, from == 4) << from;
    EXPECT_EQ(add_cell(m_, 6, 8), 1u);  // bit 40 lies above the states: only state 0
    for (uint32_t from = 0; from < 64; from++) EXPECT_EQ(cell(m_, from, 8) != 0, from == 0) << from;
    const uint32_t old = cell(m_, 4, 9);
    // A second cell for the same pair gets memory of its own and takes over the slot, so a pointer
    // to the earlier cell no longer leads to the current values.
    add_cell(m_, 4, 9, 11, 0, 12);  // replaces the first
    EXPECT_NE(cell(m_, 4, 9), old);
    EXPECT_EQ(rd32(cell(m_, 4, 9)), 11u);
}

TEST_F(AnimMachineBuild, CellAccessorsAndLookups) {
    const uint32_t c = heap(16);
    vavodo_fill(c, 0xFF, 16);
    EXPECT_EQ(GuestCall(0x00053630).ecx(c).pops(0).result(Result::Eax).run().eax, c);
    // Bytes 9 to 11 still hold the 0xFF fill, which shows that byte 8 is cleared as a single byte
    // and not as a word.
    for (uint32_t o = 0; o < 16; o++) EXPECT_EQ(rd8(c + o), o >= 9 && o < 12 ? 0xFF : 0) << o;  // padding left
    const struct {
        uint32_t setter, getter, offset, value;
    } fields[] = {{0x00053680, 0x00053650, 0x0, 0x111},
                  {0x00053670, 0x00053640, 0x4, 0x222},
                  {0x00053690, 0x00053660, 0xC, 0x333}};
    for (const auto& f : fields) {
        EXPECT_EQ(GuestCall(f.setter).ecx(c).args({f.value}).pops(4).result(Result::Eax).run().eax, f.value);
        EXPECT_EQ(rd32(c + f.offset), f.value);
        EXPECT_EQ(GuestCall(f.getter).ecx(c).pops(0).result(Result::Eax).run().eax, f.value);
    }
    // The cell is planted for 63 to 62 and the reverse pair stays empty, so a lookup that swapped
    // its two arguments would fail on both.
    wr32(m_ + anim::cell_slot(63, 62), c);
    EXPECT_EQ(lookup(0x00052E00, 63, 62), 0x111u);
    EXPECT_EQ(lookup(0x00052E60, 63, 62), 0x222u);
    EXPECT_EQ(lookup(0x00052E30, 63, 62), 0x333u);
    // A missing cell is an ordinary case with its own defaults: 250 for the first field and 0 for
    // the other two.
    EXPECT_EQ(lookup(0x00052E00, 62, 63), 250u);  // no cell
    EXPECT_EQ(lookup(0x00052E60, 62, 63), 0u);
    EXPECT_EQ(lookup(0x00052E30, 62, 63), 0u);
}

TEST_F(AnimMachineBuild, ListNodesHoldTheirTokensAndTargets) {
    for (uint32_t s = 0; s < 3; s++) add_state(m_, s);
    add_group(m_, 0b101);
    const struct {
        uint32_t timing;
        Code code;
    } timings[] = {{1, {203, 5, 7, 204}}, {0, {203, 5, 7, 33, 204}}, {0x100, {203, 5, 7, 33, 204}}};
    // Token 33 is added when the low byte of the timing argument is 0. That is why 0x100 gives the
    // same code as 0, while 1 leaves the token out. 203 opens and 204 closes the code in each
    // case.
    std::vector<uint32_t> nodes;
    for (const auto& t : timings) {
        SCOPED_TRACE(t.timing);
        pool_sizes_.clear();
        EXPECT_EQ(add_list_a(m_, 1, 2, "RUN,JUMP,", 0.5f, t.timing), 1u);
        // The cursor points at the node made last, which is how the test, and the routines for
        // further targets, find it.
        const uint32_t node = rd32(m_ + anim::kCursor);
        nodes.push_back(node);
        EXPECT_EQ(code(node), t.code);
        // A single state as the source becomes a mask with one bit: state 1 gives 1 << 1 = 0b10.
        EXPECT_EQ(rd64(node + rule::kMaskLow), 0b10u);
        const uint32_t head = rd32(node + rule::kChoices);
        EXPECT_EQ(rd32(head + choice::kState), 2u);
        EXPECT_EQ(rdf(head + choice::kWeight), 0.5f);
        EXPECT_EQ(pool_sizes_, (std::vector<uint32_t>{56, 16}));
    }
    // New nodes go to the tail, so the head stays the first node and the rules keep the order in
    // which they were added.
    EXPECT_EQ(rd32(m_ + anim::kListA), nodes[0]);
    EXPECT_EQ(rd32(nodes[0] + rule::kNext), nodes[1]);
    EXPECT_EQ(rd32(nodes[1] + rule::kNext), nodes[2]);
    EXPECT_EQ(rd32(nodes[2] + rule::kNext), 0u);
    // A group source copies its mask; a number past the groups leaves the set as made.
    add_list_a(m_, 3, 0, "RUN,", 1.0f, 1);
    EXPECT_EQ(rd64(rd32(m_ + anim::kCursor) + rule::kMaskLow), 0b101u);
    // With three states and one group, number 4 means group index 1, which does not exist. The
    // node is still made, but its source mask is empty.
    add_list_a(m_, 4, 0, "RUN,", 1.0f, 1);
    EXPECT_EQ(rd64(rd32(m_ + anim::kCursor) + rule::kMaskLow), 0u);
    // List B: new event states 4, 5, then 6 as a further target.
    EXPECT_EQ(add_list_b(m_, 0, "FALL,", 0.25f), 4u);
    const uint32_t b1 = rd32(m_ + anim::kCursor);
    EXPECT_EQ(rd32(m_ + anim::kListB), b1);
    EXPECT_EQ(code(b1), (Code{203, 12, 204}));
    EXPECT_EQ(rd32(rd32(b1 + rule::kChoices) + choice::kState), 4u);
    EXPECT_EQ(add_list_b(m_, 0, "FALL,", 0.25f), 5u);
    const uint32_t b2 = rd32(m_ + anim::kCursor);
    EXPECT_EQ(rd32(b1 + rule::kNext), b2);
    EXPECT_EQ(GuestCall(0x00052DA0).ecx(m_).args({vavodo_bits(0.75f)}).pops(4).result(Result::Al).run().eax & 0xFF, 1u);
    // A further target goes in front of the choices already there, so the chain reads 6, then 5.
    // The explicit state 2 added afterwards becomes the new head in the same way.
    const uint32_t head = rd32(b2 + rule::kChoices);
    EXPECT_EQ(rd32(head + choice::kState), 6u);
    EXPECT_EQ(rd32(rd32(head + choice::kNext) + choice::kState), 5u);
    EXPECT_EQ(GuestCall(0x00052C50).ecx(m_).args({2, vavodo_bits(1.0f)}).pops(8).result(Result::Al).run().eax & 0xFF,
              1u);
    EXPECT_EQ(rd32(rd32(b2 + rule::kChoices) + choice::kState), 2u);
    // Numbers 4, 5 and 6 were made as events. The further target with a given state adds no event,
    // so the count stays at 3.
    EXPECT_EQ(rd32(m_ + anim::kEvents), 3u);
}

TEST_F(AnimMachineBuild, EventNumberZeroAnswersFalse) {
    // No states and no groups: the first event state of a further target is 0.
    const uint32_t node = heap(rule::kBytes);
    wr32(node + rule::kChoices, heap(16));
    wr32(rd32(node + rule::kChoices), 0xFFFFFFFF);
    wr32(m_ + anim::kCursor, node);
    EXPECT_EQ(GuestCall(0x00052DA0).ecx(m_).args({vavodo_bits(1.0f)}).pops(4).result(Result::Al).run().eax & 0xFF, 0u);
    EXPECT_EQ(rd32(rd32(node + rule::kChoices)), 0u);
}

TEST_F(AnimMachineBuild, FurtherTargetsNeedANode) {
    // A fresh machine has a cursor of 0. Both routines must refuse before counting an event or
    // linking a choice, and the snapshot would report such a write.
    GuestSnapshot before;
    const std::string log = captured_log([&] {
        EXPECT_EQ(
            GuestCall(0x00052C50).ecx(m_).args({2, vavodo_bits(1.0f)}).pops(8).result(Result::Al).run().eax & 0xFF, 0u);
        EXPECT_EQ(GuestCall(0x00052DA0).ecx(m_).args({vavodo_bits(1.0f)}).pops(4).result(Result::Al).run().eax & 0xFF,
                  0u);
    });
    EXPECT_NE(log.find("has no node for a further target"), std::string::npos);
    EXPECT_EQ(before.changes({{0x0119F000, 0x011A0000}}, false), "");
}

TEST_F(AnimMachineBuild, ResetStartsANewBuild) {
    FakeFn script_reset(0x00092250, 0);
    for (uint32_t s = 0; s < 3; s++) add_state(m_, s);
    add_group(m_, 0b11);
    add_cell(m_, 1, 2);
    add_list_a(m_, 0, 1, "RUN,", 1.0f, 1);
    add_list_b(m_, 0, "RUN,", 1.0f);
    // These pairs have a row or a column of 32 or more. The reset clears the first 32 rows by 32
    // columns, so (31, 31) goes while (31, 32) and (32, 31) stay. Planting one known cell in all
    // of them makes the survivors easy to recognise.
    const uint32_t edge[][2] = {{31, 32}, {32, 31}, {63, 63}, {0, 40}};
    for (const auto& e : edge) wr32(m_ + anim::cell_slot(e[0], e[1]), cell(m_, 1, 2));
    wr32(m_ + anim::cell_slot(31, 31), cell(m_, 1, 2));
    // Drops whatever the build handed out, so that the single message checked below must come from
    // the reset.
    handed_.clear();
    GuestCall(0x000526A0).ecx(m_).pops(0).result(Result::None).run();
    for (uint32_t w : {anim::kStates, anim::kGroups, anim::kEvents, anim::kListA, anim::kListB, anim::kCursor})
        EXPECT_EQ(rd32(m_ + w), 0u) << w;
    for (uint32_t n = 0; n < 64; n++) EXPECT_EQ(rd32(m_ + anim::kStateRecords + 4 * n), 0u);
    EXPECT_EQ(cell(m_, 1, 2), 0u);
    EXPECT_EQ(cell(m_, 31, 31), 0u);
    // 7 is the blend value add_cell gives when none is passed. Reading it back shows that both the
    // slot and the cell it points to outlived the reset.
    for (const auto& e : edge) EXPECT_EQ(lookup(0x00052E00, e[0], e[1]), 7u) << e[0] << " " << e[1];
    EXPECT_EQ(rd64(m_ + anim::kGroupMasks), 0b11u);  // the masks are left
    ASSERT_EQ(script_reset.count(), 1u);
    EXPECT_EQ(script_reset.calls[0].ecx, m_);
    EXPECT_EQ(script_reset.calls[0].eax, 0u);
    ASSERT_EQ(handed_.size(), 1u);  // type 7 at once, no sender
    EXPECT_EQ(handed_[0].type, 7u);
    EXPECT_EQ(handed_[0].recipient, m_);
    EXPECT_EQ(handed_[0].word(0x4), 0u);
    // The message was delivered during the call and its slot given back, so nothing is left
    // waiting.
    EXPECT_EQ(busy_slots(), 0);
    // The next build numbers from 0 again.
    EXPECT_EQ(add_state(m_, 5), 0u);
    // With one state and no groups the next group is 1, and the event after it is 1 + 1 + 0 = 2.
    // Numbers this low need all three counters to have been reset.
    EXPECT_EQ(add_group(m_, 1), 1u);
    EXPECT_EQ(add_list_b(m_, 0, "RUN,", 1.0f), 2u);
}

TEST_F(AnimMachineBuild, IndexesOutsideTheTablesAreRefused) {
    // Filling both tables makes 64 the first index past the end for states and groups alike.
    for (uint32_t s = 0; s < 64; s++) add_state(m_, s);
    for (uint32_t g = 0; g < 64; g++) add_group(m_, uint64_t{1} << g);
    const uint32_t records = rd32(m_ + anim::kStateRecords + 4 * 63);
    GuestSnapshot before;
    const std::string log = captured_log([&] {
        // The refused calls still return the number that would have come next: 64 for the state,
        // and 64 + 64 = 128 for the group. The return value alone therefore does not tell a caller
        // that nothing was added; the log and the unchanged memory do.
        EXPECT_EQ(add_state(m_, 99), 64u);               // state 64
        EXPECT_EQ(add_group(m_, ~uint64_t{0}), 128u);    // group 64
        EXPECT_EQ(add_cell(m_, 64 + 64, 1), 0u);         // group number 128: group 64
        EXPECT_EQ(add_cell(m_, 0, 64), 0u);              // column 64
        // As a signed number this is -1, which lies below the state count, so a check against the
        // upper end alone would let it through to a row before the table.
        EXPECT_EQ(add_cell(m_, 0xFFFFFFFF, 1), 0u);      // a negative state
        EXPECT_EQ(GuestCall(0x00052890).ecx(m_).args({64}).pops(4).result(Result::Eax).run().eax, 0u);
        // Out of range answers with the same defaults as an empty slot: 250 for the first lookup
        // and 0 for the others.
        EXPECT_EQ(lookup(0x00052E00, 70, 1), 250u);
        EXPECT_EQ(lookup(0x00052E60, 1, 64), 0u);
        EXPECT_EQ(lookup(0x00052E30, 64, 1), 0u);
    });
    EXPECT_NE(log.find("[ACTOR] machine index 64 out of range"), std::string::npos) << log;
    EXPECT_EQ(before.changes({{0x0119F000, 0x011A0000}}, false), "");
    EXPECT_EQ(rd32(m_ + anim::kStateRecords + 4 * 63), records);
    // The last valid indexes work.
    EXPECT_EQ(add_cell(m_, 63 + 64, 63), 1u);  // group 63 holds state 63
    EXPECT_NE(cell(m_, 63, 63), 0u);
    EXPECT_EQ(lookup(0x00052E00, 63, 63), 7u);
}

TEST_F(AnimMachineBuild, CellForRow70IsRefusedOnASmallMachine) {
    add_state(m_, 0);
    add_state(m_, 1);
    GuestSnapshot before;
    // 70 is a valid row number, but with two states it is read as group 70 - 2 = 68, outside the
    // 64 masks.
    captured_log([&] { EXPECT_EQ(add_cell(m_, 70, 1), 0u); });  // group 68
    EXPECT_EQ(before.changes({{0x0119F000, 0x011A0000}}, false), "");
    // 65 - 2 = 63 is within the table, so the call succeeds, although that group was never added
    // and its empty mask makes no cell.
    EXPECT_EQ(add_cell(m_, 65, 1), 1u);  // group 63: no states in it, no cells
    EXPECT_EQ(pool_sizes_.size(), 2u);  // the two states' records
}

// The reset's row loop head 0x526C0, entered with the state of its own
// first pass and with one and three rows left.
TEST_F(AnimMachineBuild, TheResetRowLoopHeadIsAnEntry) {
    FakeFn script_reset(0x00092250, 0);
    constexpr uint32_t kMark = 0x11111111;
    const auto plant = [&] {
        // Each of the 64 rows is 256 bytes, one 4-byte pointer per column. Marking every slot
        // makes both a cleared slot and one wrongly skipped visible.
        for (uint32_t i = 0; i < 64 * 256; i += 4) wr32(m_ + anim::kCells + i, kMark);
        // A nonzero state count is planted because the code after the loop sets it to 0, which
        // proves that the tail ran too.
        wr32(m_ + anim::kStates, 5);
    };
    const auto cells = [&] {
        std::vector<uint32_t> c;
        for (uint32_t i = 0; i < 64 * 256; i += 4) c.push_back(rd32(m_ + anim::kCells + i));
        return c;
    };
    const uint32_t top = g_esp;
    const auto from_start = [&] {
        g_ebx = 0x0B0B0B0B, g_esi = 0x05151515, g_edi = 0x0D1D1D1D;
        g_esp = top;
        vavodo_push32(0x00012345);
        g_ecx = m_;
        sub_000526A0();
    };
    plant();
    vavodo_gpr_snapshot whole{}, part{};
    std::vector<uint32_t> whole_cells;
    EntryProbe probe(0x000526C0, 16);
    from_start();
    whole = vavodo_save_gprs();
    whole_cells = cells();
    ASSERT_TRUE(probe.hit());
    // The loop counts down from 32 in ebx while edx steps through the rows, so these two registers
    // decide which rows an entry at the head clears.
    EXPECT_EQ(probe.snapshot().gprs.ebx, 32u) << "rows left";
    EXPECT_EQ(probe.snapshot().gprs.edx, m_ + anim::kCells) << "the row";
    EXPECT_EQ(probe.snapshot().gprs.esi, m_);
    EXPECT_EQ(probe.stack(0), 0x0D1D1D1Du);  // saved edi
    EXPECT_EQ(probe.stack(1), 0x05151515u);  // saved esi
    EXPECT_EQ(probe.stack(2), 0x0B0B0B0Bu);  // saved ebx
    EXPECT_EQ(probe.stack(3), 0x00012345u);
    plant();
    probe.restore();
    sub_000526C0();
    part = vavodo_save_gprs();
    EXPECT_EQ(cells(), whole_cells);
    EXPECT_EQ(part.esp, whole.esp);
    EXPECT_EQ(whole.esp, top);
    // The value comes from the saved registers in the captured frame, so the tail must pop them in
    // the right order even when the routine's own start was never run.
    EXPECT_EQ(part.ebx, 0x0B0B0B0Bu);
    EXPECT_EQ(part.esi, whole.esi);
    EXPECT_EQ(part.edi, whole.edi);
    // With fewer rows left: exactly their first 128 bytes, then the tail.
    for (const uint32_t rows : {1u, 3u}) {
        SCOPED_TRACE(rows);
        plant();
        probe.restore();
        g_ebx = rows;
        // Starting at row 5 shows that the loop follows edx and not the machine's first row. With
        // three rows left, rows 5, 6 and 7 lose columns 0 to 31; in row 5 those are bytes 1280 to
        // 1407 of the table.
        g_edx = m_ + anim::kCells + 256 * 5;
        sub_000526C0();
        EXPECT_EQ(g_esp, top);
        for (uint32_t i = 0; i < 64 * 256; i += 4) {
            const uint32_t row = i / 256, in_row = i % 256;
            const bool cleared = row >= 5 && row < 5 + rows && in_row < 128;
            ASSERT_EQ(rd32(m_ + anim::kCells + i), cleared ? 0u : kMark) << i;
        }
        EXPECT_EQ(rd32(m_ + anim::kStates), 0u) << "the tail ran";
    }
    // One call from the whole run, one from the entry at the first pass and two from the shortened
    // ones: each entry at the loop head goes on to the script reset once.
    EXPECT_EQ(script_reset.calls.size(), 4u);
}

// A suite name ending in DeathTest makes GoogleTest run it before the other suites. The alias
// keeps the fixture while separating this test from the ordinary ones.
class AnimMachineBuildDeathTest : public AnimMachineBuild {};

TEST_F(AnimMachineBuildDeathTest, InnerEntriesAreUnreached) {
    // The first address lies two bytes past the row loop head tested above, so the head is an
    // entry while a point just inside the loop is not.
    expect_unreached({0x000526C2, 0x00052911, 0x0005292A});
}

}  // namespace
