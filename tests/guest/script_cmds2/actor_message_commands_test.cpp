// The actor message, sweep and checkpoint commands: the checkpoint through
// the real level-state store (rising and not, a truncated number, a failed
// check, no player), the bucket sweeps over a planted database through the
// real walk (selection bits, an action that unlinks its object, an empty
// bucket), the kind posts' words, the render entry's index at and beyond
// the table and an empty entry, and the inner entries.
#include <cmath>

#include "../script_commands/command_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Runs the command handlers by address against planted guest memory and records what they pass on.
// The fixture empties a 32-entry bucket table and plants one object; each test then adds the
// chains, records or table entries its handler reads and swaps the routines behind it for fakes.
// The checks cover the receiver, the argument words and their order, the words left in memory, and
// the reports and log lines. Fakes keep their recorded calls within a test, so later counts build
// on earlier ones unless the calls are cleared.
const uint32_t kHelpers = 0x0043C5E8, kStored = 0x001BB354;

class ActorMessageCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        // The table is reached through a pointer in guest memory. All 32 heads are zeroed so a
        // sweep meets just the objects a test links in.
        table_ = rd32(0x008D2484);
        for (uint32_t k = 0; k < 32; k++) wr32(table_ + 4 * k, 0);
        vtable_ = heap(0x100, 4);
        a_ = object("a");
    }
    // Objects linked as one bucket's chain, each with its flags and the
    // planted vtable.
    std::vector<uint32_t> bucket(uint32_t b, const std::vector<uint32_t>& flags) {
        // The head holds an object's base address, but each link at +16 holds the address of the
        // next object's own +16 field. A walk must therefore subtract 16 after following a link.
        // Zeroing the whole object first also leaves the last link 0, which ends the chain.
        std::vector<uint32_t> v;
        for (uint32_t f : flags) {
            const uint32_t o = heap(0x400, 16);
            for (uint32_t k = 0; k < 0x400; k += 4) wr32(o + k, 0);
            wr32(o, vtable_);
            wr32(o + 0x110, f);
            if (!v.empty()) wr32(v.back() + 16, o + 16);
            v.push_back(o);
        }
        wr32(table_ + 4 * b, v.empty() ? 0 : v[0]);
        return v;
    }
    uint32_t table_ = 0, vtable_ = 0, a_ = 0;
};

TEST_F(ActorMessageCommands, CheckpointRisesOnly) {
    // A fake made with address 0 is reached through a vtable slot instead of a fixed address; here
    // it is slot 0xA4 of the player.
    FakeFn state(0, 0), progress(0x00098EE0, 0);
    state.returns_eax(0x00C0FFEE);
    const uint32_t record = heap(0x100, 4);
    // Each record word holds 0x1000 plus its own offset, so a copied word tells where it was read:
    // 0x1094 can only come from +0x94.
    for (uint32_t k = 0; k < 0x100; k += 4) wr32(record + k, 0x1000 + k);
    wrf(record + 0x90, 7.9f);
    progress.returns_eax(record);
    const uint32_t player = object("player");
    FakeVtable(vtable_).slot(0xA4, state);
    wr32(player, vtable_);
    // The field is read as a signed 16-bit value, so 0xFFFD must arrive as -3 in the full word.
    // Likewise the 7.9 at +0x90 is truncated to 7.
    wr16(player + 0x304, 0xFFFD);
    wr32(0x0043B15C, player);
    const std::vector<uint32_t> want_tail = {0x00C0FFEE, static_cast<uint32_t>(-3), 7, 0x1094, 0x1098, 0x109C,
                                             0x10A0, 0x10A4, 0x10A8, 0x10AC, 0x10B0};
    // The number is truncated before the comparison: 5.7 becomes 5, which replaces 4 but not 5.
    // The comparison is signed, since a stored 0xFFFFFFFF counts as -1 and gives way to 0.
    struct Row {
        uint32_t stored;
        float n;
        bool replaced;
        uint32_t id;
    } rows[] = {{5, 5, false, 5}, {5, 6, true, 6}, {4, 5.7f, true, 5}, {5, 5.7f, false, 5}, {0xFFFFFFFF, 0, true, 0}};
    for (const Row& row : rows) {
        wr32(kStored, row.stored);
        // The filler in words 1 to 11 shows whether the tail was rewritten. The id alone cannot,
        // because in the equal rows it is 5 either way.
        for (uint32_t k = 4; k < 48; k += 4) wr32(kStored + k, 0xAAAA);
        progress.calls.clear();
        const Call c = call(0x000B0FB0, {num(row.n)});
        EXPECT_EQ(c.eax, 1u);
        EXPECT_TRUE(c.pushed.empty());
        // One fetch serves +0x90 and eight serve +0x94 to +0xB0. The count is the same in rows
        // that store nothing, so the new record is gathered before the ids decide.
        EXPECT_EQ(progress.calls.size(), 9u);  // fetched anew for each word
        EXPECT_EQ(rd32(kStored), row.id) << row.n;
        for (uint32_t k = 1; k < 12; k++)
            EXPECT_EQ(rd32(kStored + 4 * k), row.replaced ? want_tail[k - 1] : 0xAAAAu) << row.n << " word " << k;
    }
    EXPECT_EQ(state.calls[0].ecx, player);
    // A failed check and a missing player still answer 1 without a value.
    wr32(kStored, 0);
    report_.clear();
    Call c = call(0x000B0FB0, {});
    EXPECT_EQ(c.eax, 1u);
    EXPECT_TRUE(c.pushed.empty());
    EXPECT_EQ(report_.size(), 1u);
    wr32(0x0043B15C, 0);
    testing::internal::CaptureStderr();
    c = call(0x000B0FB0, {num(9)});
    EXPECT_EQ(occurrences(testing::internal::GetCapturedStderr(), "[SCRIPT] sub_000B0FB0: no player character"), 1u);
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(rd32(kStored), 0u);
    // No progress record: nothing stored.
    wr32(0x0043B15C, player);
    // The player is back in place, which leaves the null record as the one reason for storing
    // nothing.
    progress.returns_eax(0);
    call(0x000B0FB0, {num(9)});
    EXPECT_EQ(rd32(kStored), 0u);
}

TEST_F(ActorMessageCommands, BucketSweepsBySelectionBits) {
    FakeFn input(0x00053090, 4), react(0, 8), wake(0, 4), post(0x000C7100, 8);
    input.args(1);
    react.args(2);
    wake.args(1);
    post.args(2);
    FakeVtable(vtable_).slot(0xA8, react).slot(0x30, wake);
    // The first two sweeps need both 0x1000 and 0x4000. Either bit alone is skipped, and further
    // bits do no harm, so objects 0, 3 and 4 are picked.
    const std::vector<uint32_t> actors = bucket(3, {0x5000, 0x4000, 0x1000, 0xFFFFFFFF, 0x5000});
    // The third sweep looks at bit 0x100000 alone; 0xFFEFFFFF has every other bit set and is still
    // passed over.
    const std::vector<uint32_t> others = bucket(5, {0x100000, 0xFFEFFFFF, 0x100000});
    EXPECT_EQ(call(0x000B1490, {num(1), str("any")}).eax, 0u);
    const std::vector<uint32_t> picked = {actors[0], actors[3], actors[4]};
    ASSERT_EQ(input.calls.size(), 3u);
    ASSERT_EQ(react.calls.size(), 3u);
    for (uint32_t k = 0; k < 3; k++) {
        EXPECT_EQ(input.calls[k].ecx, picked[k] + 0x3D8);
        EXPECT_EQ(input.calls[k].arg(0), 1u);
        EXPECT_EQ(react.calls[k].ecx, picked[k]);
        EXPECT_EQ(react.calls[k].args, (std::vector<uint32_t>{10000, 6}));
    }
    // The two calls alternate, so each object gets both before the walk moves on. The slot's fake
    // shows up as 0 because it was made with that address.
    EXPECT_EQ(call_order({&input, &react}), (std::vector<uint32_t>{0x53090, 0, 0x53090, 0, 0x53090, 0}));
    // An action that unlinks its object does not end the walk.
    wake.body([](const FakeCall& c) { wr32(c.ecx + 16, 0); });
    EXPECT_EQ(call(0x000B1560, {}).eax, 0u);
    ASSERT_EQ(wake.calls.size(), 3u);
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(wake.calls[k].ecx, picked[k]);
    EXPECT_EQ(wake.calls[0].arg(0), 0u);
    EXPECT_EQ(call(0x000B1620, {}).eax, 0u);
    ASSERT_EQ(post.calls.size(), 2u);
    for (uint32_t k = 0; k < 2; k++) {
        // This receiver lies 0x40 past kHelpers, the one the other posts in these tests use.
        EXPECT_EQ(post.calls[k].ecx, 0x0043C628u);
        EXPECT_EQ(post.calls[k].args, (std::vector<uint32_t>{others[2 * k], 51}));
    }
    // Empty buckets: nothing.
    wr32(table_ + 12, 0);
    wr32(table_ + 20, 0);
    for (FakeFn* f : {&input, &react, &wake, &post}) f->calls.clear();
    for (uint32_t h : {0x000B1490u, 0x000B1560u, 0x000B1620u}) EXPECT_EQ(call(h, {}).eax, 0u);
    for (FakeFn* f : {&input, &react, &wake, &post}) EXPECT_TRUE(f->calls.empty());
}

TEST_F(ActorMessageCommands, KindPostsWords) {
    FakeFn ramp(0x000C67C0, 20), shape(0x000C67D0, 24), cancel(0x000C62E0, 4);
    ramp.args(5);
    shape.args(6);
    cancel.args(1);
    call(0x000B1AF0, {str("a"), num(1.5f), num(2), num(3), num(-2.5f)});
    // The first three numbers travel as raw float bits, while the last becomes an integer
    // truncated toward zero: -2.5 gives -2, not -3.
    EXPECT_EQ(ramp.calls.at(0).args, (std::vector<uint32_t>{a_, bits(1.5f), bits(2.0f), bits(3.0f), static_cast<uint32_t>(-2)}));
    EXPECT_EQ(ramp.calls[0].ecx, kHelpers);
    call(0x000B1F70, {str("a"), num(1), num(2), num(3), num(4), num(5)});
    EXPECT_EQ(shape.calls.at(0).args, (std::vector<uint32_t>{a_, bits(1.0f), bits(2.0f), bits(3.0f), bits(4.0f), bits(5.0f)}));
    EXPECT_EQ(shape.calls[0].ecx, kHelpers);
    call(0x000B1BE0, {str("a")});
    EXPECT_EQ(cancel.calls.at(0).args, (std::vector<uint32_t>{a_}));
    EXPECT_EQ(cancel.calls[0].ecx, kHelpers);
    // The string command reads nothing; a number is a type error.
    report_.clear();
    EXPECT_EQ(call(0x000B1C30, {str("x")}).eax, 0u);
    EXPECT_TRUE(report_.empty());
    call(0x000B1C30, {num(1)});
    EXPECT_EQ(report_.size(), 1u);
    // Missing objects post nothing, one line each.
    testing::internal::CaptureStderr();
    // The second pass repeats each failing call, so a count of one per handler shows that the line
    // is not logged again for the same name.
    for (int pass = 0; pass < 2; pass++) {
        call(0x000B1AF0, {str("nobody"), num(1.5f), num(2), num(3), num(1)});
        call(0x000B1F70, {str("nobody"), num(1), num(2), num(3), num(4), num(5)});
        call(0x000B1BE0, {str("nobody")});
        call(0x000B2120, {str("nobody"), num(1), num(2), num(3), num(4), num(1), num(0)});
    }
    const std::string log = testing::internal::GetCapturedStderr();
    for (uint32_t h : {0x000B1AF0u, 0x000B1F70u, 0x000B1BE0u, 0x000B2120u})
        EXPECT_EQ(occurrences(log, no_object_line(h, "nobody")), 1u) << std::hex << h;
    EXPECT_EQ(ramp.calls.size(), 1u);
    EXPECT_EQ(shape.calls.size(), 1u);
    EXPECT_EQ(cancel.calls.size(), 1u);
}

TEST_F(ActorMessageCommands, RenderEntryIndexBoundAndFlag) {
    FakeFn entry(0x000C6830, 32);
    entry.args(8);
    // The table has 76 words from +0x170, so valid indices run from 0 to 75. The words just before
    // and after it are non-zero, which makes a read past either end show up as a post instead of
    // passing for an empty entry.
    for (uint32_t k = 0; k < 76; k++) wr32(a_ + 0x170 + 4 * k, 0xE000 + k);
    wr32(a_ + 0x170 + 4 * 76, 0xBAD);  // the next field
    wr32(a_ + 0x170 + 4 * 3, 0);
    wr32(a_ + 0x170 - 4, 0xBAD);
    // The index is truncated before the bound check: 75.9 reads entry 75 and -0.9 reads entry 0,
    // while 76 and -1 are refused. The flag is 0 only for -2.5, the bench's no-number value; 0 and
    // NaN both give 1.
    struct Row {
        float i, flag;
        uint32_t entry, f;
    } rows[] = {{0, -2.5f, 0xE000, 0}, {0, 1.0f, 0xE000, 1}, {75, std::nanf(""), 0xE000 + 75, 1}, {75.9f, 0, 0xE000 + 75, 1},
                {76, 0, 0, 0}, {-1, 0, 0, 0}, {3, 0, 0, 0}, {-0.9f, 0, 0xE000, 1}};
    for (const Row& row : rows) {
        entry.calls.clear();
        EXPECT_EQ(call(0x000B2120, {str("a"), num(1), num(2), num(3), num(4), num(row.flag), num(row.i)}).eax, 0u);
        if (row.entry == 0) {
            EXPECT_TRUE(entry.calls.empty()) << row.i;
            continue;
        }
        ASSERT_EQ(entry.calls.size(), 1u) << row.i;
        EXPECT_EQ(entry.calls[0].ecx, kHelpers);
        // The posted order differs from the script's: the entry follows the object, a 1.0 sits
        // between the third and fourth numbers, and the flag comes last although the script gives
        // it before the index.
        EXPECT_EQ(entry.calls[0].args, (std::vector<uint32_t>{a_, row.entry, bits(1.0f), bits(2.0f), bits(3.0f),
                                                              bits(1.0f), bits(4.0f), row.f}))
            << row.i;
    }
}

TEST_F(ActorMessageCommands, RenderEntryOutOfRangeLogsOnce) {
    FakeFn entry(0x000C6830, 32);
    testing::internal::CaptureStderr();
    call(0x000B2120, {str("a"), num(1), num(2), num(3), num(4), num(1), num(76)});
    // A different bad index adds no second line, so the log is limited per command and not per
    // index.
    call(0x000B2120, {str("a"), num(1), num(2), num(3), num(4), num(1), num(-1)});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(log, "[SCRIPT] sub_000B2120: render entry 76 out of range"), 1u) << log;
    EXPECT_EQ(occurrences(log, "out of range"), 1u) << log;
    EXPECT_TRUE(entry.calls.empty());
}

using ActorMessageCommandsDeathTest = ActorMessageCommands;

// GoogleTest runs suites whose names end in DeathTest before the others, which is why the alias
// gives the same fixture a second suite name.
TEST_F(ActorMessageCommandsDeathTest, InnerEntriesAreUnreached) {
    // These addresses lie past the starts of the handlers at 0x000B1AF0 and 0x000B2120, not at an
    // entry the tests above call.
    expect_unreached({0x000B1B15, 0x000B1B77, 0x000B226E});
}

}  // namespace
