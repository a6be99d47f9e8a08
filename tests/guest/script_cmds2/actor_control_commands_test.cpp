// The actor control commands: the hold taken and given back (every call in
// order, then the real mask, flag and stance routines end to end), the
// input and virtual-method commands by class bit, the turn message's rates
// by kind, the area flag, the kill award, the turn toward the brain's
// target at the wrap bounds, and the no-object and no-brain lines.
#include <cmath>

#include "held_actor_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Shared setup for the tests below, each of which runs a command by its handler address, with
// fakes at the routines it calls, and then checks the recorded arguments and the actor's memory.
// The base SetUp runs first, so the two floats written here come after anything it sets. Both have
// exact float values, so the turn test can work out its expected headings without rounding noise.
class ActorControlCommands : public HeldActorBench {
protected:
    void SetUp() override {
        HeldActorBench::SetUp();
        // This one value is both the upper bound and the amount added or subtracted: 6.5 itself
        // stays, while anything above it has 6.5 taken off.
        wr32(0x0043B984, bits(6.5f));  // the wrap
        wr32(0x0043B97C, bits(2.0f));  // the heading scale
    }
};

// The hold's calls and the timed move.
struct ControlFakes : HoldFakes {
    // 20 is the byte size of five four-byte stack arguments. The size and the args() count are set
    // separately: the award fake below pairs 0 with one argument.
    FakeFn move{0x000C5E90, 20};
    ControlFakes() { move.args(5); }
    // Merges the timed move with the hold's fakes into one sequence, so a test sees where the move
    // falls among the other calls, and also that it is absent on release.
    std::vector<uint32_t> order() const {
        std::vector<MarkedFake> all = hold_fakes();
        all.push_back(&move);
        return call_order(all);
    }
};

TEST_F(ActorControlCommands, TakingControlCallsEveryStepInOrder) {
    struct Row {
        // The event number raised first. Both handlers then raise 47, so this number is the only
        // difference between the rows.
        uint32_t handler, hold;
    } rows[] = {{0x000AF050, 46}, {0x000AF220, 48}};
    for (const Row& row : rows) {
        ControlFakes fk;
        // The three presets are chosen so that one changed bit shows: all ones must lose only
        // 0x20, the brain's 0x1 must survive beside the new 0x20000, and the byte must go from 0
        // to 1.
        wr32(a_ + 0x110, 0xFFFFFFFF);
        wr32(brain_, 0x1);
        wr8(a_ + 0x3B9, 0);
        // The second name is the actor held and the third is the object handed to the move. The
        // first name differs from the second here, which shows that it does not choose the actor.
        EXPECT_EQ(call(row.handler, {str("b"), str("a"), str("b"), num(4), num(1.75f), num(6), num(2.9f)}).eax, 0u);
        EXPECT_EQ(fk.order(), (std::vector<uint32_t>{0xC6150, 0xC6150, 0x53BC0, 0xC67B0, 0xDD610, 0xDD630, 0xDD520,
                                                     0xDD570, 0xDD5C0, 0x86660, 0xC5E90}))
            << std::hex << row.handler;
        // Stops the test if a raise is absent, because the lines below index both calls.
        ASSERT_EQ(fk.raise.calls.size(), 2u);
        EXPECT_EQ(fk.raise.calls[0].arg(0), a_);
        EXPECT_EQ(fk.raise.calls[0].arg(1), row.hold);
        EXPECT_EQ(fk.raise.calls[1].arg(1), 47u);
        EXPECT_EQ(fk.raise.calls[1].ecx, kHelpers);
        EXPECT_EQ(fk.stop.calls[0].ecx, brain_);
        for (FakeFn* f : fk.setters()) {
            EXPECT_EQ(f->calls[0].ecx, a_);
            EXPECT_EQ(f->calls[0].arg(0), 0u);
        }
        EXPECT_EQ(fk.stance.calls[0].ecx, a_);
        EXPECT_EQ(fk.stance.calls[0].arg(0), 0u);
        // 2.9 posts the notify parameter 2; numbers 4 and 6 go nowhere.
        EXPECT_EQ(fk.move.calls[0].args, (std::vector<uint32_t>{a_, b_, bits(1.75f), 0, 2}));
        EXPECT_EQ(rd32(brain_), 0x20001u);
        EXPECT_EQ(rd32(a_ + 0x110), 0xFFFFFFDFu);  // the direct clear
        EXPECT_EQ(rd8(a_ + 0x3B9), 1u);
    }
}

TEST_F(ActorControlCommands, GivingControlBackCallsEveryStepInOrder) {
    ControlFakes fk;
    // Presets opposite to those of the hold: the actor's word must gain only 0x20 and the brain's
    // must lose only 0x20000.
    wr32(a_ + 0x110, 0);
    wr32(brain_, 0xFFFFFFFF);
    wr8(a_ + 0x3B9, 1);
    EXPECT_EQ(call(0x000AF3F0, {str("a")}).eax, 0u);
    // The list must match in full, so it also proves that release neither stops the brain again
    // nor starts a timed move.
    EXPECT_EQ(fk.order(), (std::vector<uint32_t>{0xC6170, 0xC6150, 0xC67A0, 0xDD610, 0xDD630, 0xDD520, 0xDD570, 0xDD5C0,
                                                 0x86660}));
    EXPECT_EQ(fk.lower.calls[0].arg(0), a_);
    EXPECT_EQ(fk.lower.calls[0].arg(1), 46u);
    EXPECT_EQ(fk.raise.calls[0].arg(1), 36u);
    for (FakeFn* f : fk.setters()) EXPECT_EQ(f->calls[0].arg(0), 1u);
    EXPECT_EQ(fk.stance.calls[0].arg(0), 1u);
    EXPECT_EQ(rd32(brain_), 0xFFFDFFFFu);
    EXPECT_EQ(rd32(a_ + 0x110), 0x20u);
    EXPECT_EQ(rd8(a_ + 0x3B9), 0u);
}

// Only the stop and the move are faked here. The mask, flag and stance routines really run, so the
// checks read what they leave in memory.
TEST_F(ActorControlCommands, HoldThenReleaseThroughTheRealRoutines) {
    FakeFn stop(0x00053BC0, 0), move(0x000C5E90, 20);
    move.args(5);
    // A 64-bit event mask, low word first. Events 36 and 46 to 48 all fall in the high word; 46,
    // for example, is bit 14 there.
    const uint32_t events = brain_ + 0x20 + 0x10;
    struct Row {
        uint32_t handler;
        // The bits still set after hold and release. Release lowers 46 and raises 36, so 47 stays
        // in both rows, and 48 stays as well when the second handler raised it.
        uint64_t left;
    } rows[] = {{0x000AF050, (1ull << 47) | (1ull << 36)}, {0x000AF220, (1ull << 47) | (1ull << 36) | (1ull << 48)}};
    for (const Row& row : rows) {
        // Cleared for each row, since the first row leaves 47 and 36 set and they would otherwise
        // hide a raise that failed in the second.
        wr32(events, 0);
        wr32(events + 4, 0);
        wr32(a_ + 0x110, 0x00000001);
        wr32(a_ + 0x2A4, 0);
        call(row.handler, {str("a"), str("a"), str("b"), num(0), num(1), num(0), num(3)});
        EXPECT_EQ(rd32(a_ + 0x460), 2u);
        EXPECT_EQ(rd32(a_ + 0x110) & 0xFE0u, 0u);
        call(0x000AF3F0, {str("a")});
        // The high word is widened before the shift, because shifting a 32-bit value by 32 is
        // undefined.
        const uint64_t mask = rd32(events) | (static_cast<uint64_t>(rd32(events + 4)) << 32);
        EXPECT_EQ(mask, row.left) << std::hex << row.handler;
        // Bit 0 was set beforehand and must survive. Release adds 0xDE0, which is 0x20 through
        // 0x100 plus 0x400 and 0x800, and leaves 0x200 clear.
        EXPECT_EQ(rd32(a_ + 0x110), 0x00000DE1u);
        EXPECT_EQ(rd32(a_ + 0x2A4) & 7u, 7u);
        EXPECT_EQ(rd8(a_ + 0x3B9), 0u);
        EXPECT_EQ(rd32(a_ + 0x460), 6u);
        EXPECT_EQ(rd32(brain_) & 0x20000u, 0u);
    }
    EXPECT_EQ(move.calls.size(), 2u);
}

TEST_F(ActorControlCommands, InputAndMethodCommandsByClassBit) {
    // The react fake has no fixed address because it is reached through the actor's vtable, so
    // call_order lists it as 0.
    FakeFn input(0x00053090, 4), react(0, 8), method(0x000816A0, 4), other(0x00082180, 0), award(0x00099D40, 0);
    input.args(1);
    react.args(2);
    method.args(1);
    award.args(1);
    const uint32_t vtable = heap(0x100, 4);
    FakeVtable(vtable).slot(0xA8, react);
    wr32(a_, vtable);
    struct Row {
        uint32_t classes;
        // The virtual call needs only bit 0x10, but the input call, made by the same command,
        // needs 0x10 and 0x200 together. The other three commands need only 0x200.
        size_t inputs, reacts, methods, others, awards;
    } rows[] = {
        {0x10 | 0x200, 1, 1, 1, 1, 1}, {0x10, 0, 1, 0, 0, 0}, {0x200, 0, 0, 1, 1, 1}, {~0x210u, 0, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        wr32(a_ + 0x124, row.classes);
        for (FakeFn* f : {&input, &react, &method, &other, &award}) f->calls.clear();
        for (uint32_t h : {0x000AED80u, 0x000AEFF0u, 0x000AF4B0u, 0x000B0610u}) EXPECT_EQ(call(h, {str("a")}).eax, 0u);
        EXPECT_EQ(input.calls.size(), row.inputs) << std::hex << row.classes;
        EXPECT_EQ(react.calls.size(), row.reacts) << std::hex << row.classes;
        EXPECT_EQ(method.calls.size(), row.methods) << std::hex << row.classes;
        EXPECT_EQ(other.calls.size(), row.others) << std::hex << row.classes;
        EXPECT_EQ(award.calls.size(), row.awards) << std::hex << row.classes;
    }
    wr32(a_ + 0x124, 0x210);
    for (FakeFn* f : {&input, &react, &method, &other, &award}) f->calls.clear();
    call(0x000AED80, {str("a")});
    EXPECT_EQ(call_order({&input, &react}), (std::vector<uint32_t>{0x53090, 0}));
    // The input routine runs on an object embedded in the actor at 0x3D8, not on the actor itself.
    EXPECT_EQ(input.calls[0].ecx, a_ + 0x3D8);
    EXPECT_EQ(input.calls[0].arg(0), 1u);
    EXPECT_EQ(react.calls[0].ecx, a_);
    EXPECT_EQ(react.calls[0].args, (std::vector<uint32_t>{10000, 6}));
    call(0x000AEFF0, {str("a")});
    EXPECT_EQ(method.calls[0].ecx, a_);
    EXPECT_EQ(method.calls[0].arg(0), 1u);
    call(0x000AF4B0, {str("a")});
    EXPECT_EQ(other.calls[0].ecx, a_);
    call(0x000B0610, {str("a")});
    EXPECT_EQ(award.calls[0].arg(0), a_);
    // The one that tests its object says nothing of a missing one.
    testing::internal::CaptureStderr();
    call(0x000AEFF0, {str("nobody")});
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("no object named"), std::string::npos);
    // Still the one call made for "a" above, so the missing name added none.
    EXPECT_EQ(method.calls.size(), 1u);
}

TEST_F(ActorControlCommands, TurnSpeedOnlyForATurnMessage) {
    const uint32_t m = heap(0x60, 4);
    struct Row {
        // The kind is the low six bits of the message's first word and must be 22. Higher bits are
        // ignored, so 0xFFFFFFC0 | 22 passes, while 0x16 | 0x20 gives 54 and fails.
        uint32_t classes, link, flags;
        bool set;
    } rows[] = {
        {0x2, m, 22, true},   {0x2, m, 0xFFFFFFC0 | 22, true}, {0x2, m, 17, false},   {0x2, m, 23, false},
        {0x2, m, 0x16 | 0x20, false}, {0x2, 0, 22, false},            {~0x2u, m, 22, false},
    };
    for (const Row& row : rows) {
        wr32(a_ + 0x124, row.classes);
        wr32(a_ + 0x164, row.link);
        wr32(m, row.flags);
        // Both rates are reset for every row, so 9.0 afterwards means that nothing was written.
        // The first number goes to 0x38 and the second to 0x34.
        wr32(m + 0x38, bits(9.0f));
        wr32(m + 0x34, bits(9.0f));
        EXPECT_EQ(call(0x000B0310, {str("a"), num(1.5f), num(-0.25f)}).eax, 0u);
        EXPECT_EQ(rdf(m + 0x38), row.set ? 1.5f : 9.0f) << std::hex << row.flags;
        EXPECT_EQ(rdf(m + 0x34), row.set ? -0.25f : 9.0f) << std::hex << row.flags;
    }
}

TEST_F(ActorControlCommands, AreaActivationFlag) {
    FakeFn activate(0x00097260, 4);
    activate.args(1);
    struct Row {
        uint32_t classes;
        float n;
        // The flag is 0 at exactly -2.5 and 1 at the next float above it, at 0.0 and for NaN. An
        // empty list means the class bit 0x40 was absent and no call was made.
        std::vector<uint32_t> want;
    } rows[] = {
        {0x40, -2.5f, {0}}, {0x40, 0.0f, {1}}, {0x40, std::nanf(""), {1}}, {0x40, -2.4999998f, {1}}, {~0x40u, 1.0f, {}},
    };
    for (const Row& row : rows) {
        wr32(a_ + 0x124, row.classes);
        activate.calls.clear();
        EXPECT_EQ(call(0x000B0410, {str("a"), num(row.n)}).eax, 0u);
        std::vector<uint32_t> got;
        for (const FakeCall& c : activate.calls) {
            EXPECT_EQ(c.ecx, a_);
            // Only the low byte is compared, so the rest of the stack slot may hold anything.
            got.push_back(c.arg(0) & 0xFF);
        }
        EXPECT_EQ(got, row.want) << row.n;
    }
}

TEST_F(ActorControlCommands, TurnTowardTheOrderTargetWrapsOnce) {
    FakeFn heading(0x000826D0, 0), retarget(0x000C6260, 8), engage(0x000C62A0, 4);
    retarget.args(2);
    engage.args(1);
    double angle = 0;
    // The angle is returned on the x87 stack, and capturing it by reference lets each row change
    // it without a new fake.
    heading.body([&angle](const FakeCall&) { vavodo_fpush(angle); });
    const uint32_t t = object("t");
    wr32(brain_ + 0x98, t);
    struct Row {
        // 6.5000001 and -2.5000001 would round to the bounds themselves as floats, so these rows
        // pass only if the angle is compared before it is narrowed.
        double angle, wrapped;
    } rows[] = {
        {6.5000001, 6.5000001 - 6.5}, {6.5, 6.5}, {1.0, 1.0}, {-2.5, -2.5}, {-2.5000001, -2.5000001 + 6.5},
        {20.0, 13.5},  // one wrap only
        {-20.0, -13.5},
    };
    for (const Row& row : rows) {
        angle = row.angle;
        retarget.calls.clear();
        engage.calls.clear();
        EXPECT_EQ(call(0x000B0700, {str("a"), num(0.75f)}).eax, 0u);
        // The heading is narrowed to float after scaling, and the sum with the script's number is
        // narrowed again. For 20.0: 13.5 * 2 = 27, and 27 + 0.75 = 27.75.
        const float h = static_cast<float>(row.wrapped * 2.0);
        ASSERT_EQ(retarget.calls.size(), 1u);
        EXPECT_EQ(retarget.calls[0].args, (std::vector<uint32_t>{a_, bits(static_cast<float>(double(h) + 0.75))}))
            << row.angle;
        EXPECT_EQ(retarget.calls[0].ecx, kHelpers);
        EXPECT_EQ(engage.calls[0].args, (std::vector<uint32_t>{a_}));
    }
    // The angle routine takes its two positions in registers, the target's in eax and the actor's
    // in ecx, each at offset 0xF0 of its object.
    EXPECT_EQ(heading.calls[0].eax, t + 0xF0);
    EXPECT_EQ(heading.calls[0].ecx, a_ + 0xF0);
    // Without an order target nothing is called and the number is not read.
    wr32(brain_ + 0x98, 0);
    retarget.calls.clear();
    {
        // Faking the number reader makes a read countable. The second call, with the target
        // restored, shows that the fake is reached, so the empty list before it means something.
        FakeFn number(0x0009F2A0, 0);
        number.args(2).body([](const FakeCall&) { vavodo_fpush(0.0); });
        call(0x000B0700, {str("a"), num(0.75f)});
        EXPECT_TRUE(number.calls.empty());
        wr32(brain_ + 0x98, t);
        call(0x000B0700, {str("a"), num(0.75f)});
        EXPECT_EQ(number.calls.size(), 1u);
    }
    EXPECT_EQ(retarget.calls.size(), 1u);
}

TEST_F(ActorControlCommands, MissingObjectsAndBrainsSkipWithOneLine) {
    ControlFakes fk;
    FakeFn input(0x00053090, 4), other(0x00082180, 0), award(0x00099D40, 0), activate(0x00097260, 4);
    FakeFn heading(0x000826D0, 0), retarget(0x000C6260, 8);
    // The caller expects a float result, so the fake has to push one to keep the x87 stack
    // balanced if it is ever called.
    heading.body([](const FakeCall&) { vavodo_fpush(0.0); });
    const std::vector<LineRow> rows = {
        {0x000AED80, {str("nobody")}, no_object_line(0x000AED80, "nobody")},
        {0x000AF4B0, {str("nobody")}, no_object_line(0x000AF4B0, "nobody")},
        {0x000AF050, {str("x"), str("nobody"), str("b"), num(0), num(0), num(0), num(0)}, no_object_line(0x000AF050, "nobody")},
        {0x000AF220, {str("a"), str("a"), str("nobody"), num(0), num(0), num(0), num(0)}, no_object_line(0x000AF220, "nobody")},
        {0x000AF050, {str("a"), str("b"), str("a"), num(0), num(0), num(0), num(0)}, "[SCRIPT] sub_000AF050: \"b\" has no brain"},
        {0x000AF3F0, {str("nobody")}, no_object_line(0x000AF3F0, "nobody")},
        {0x000AF3F0, {str("b")}, "[SCRIPT] sub_000AF3F0: \"b\" has no brain"},
        {0x000B0310, {str("nobody"), num(1), num(1)}, no_object_line(0x000B0310, "nobody")},
        {0x000B0410, {str("nobody"), num(1)}, no_object_line(0x000B0410, "nobody")},
        {0x000B0610, {str("nobody")}, no_object_line(0x000B0610, "nobody")},
        {0x000B0700, {str("nobody"), num(1)}, no_object_line(0x000B0700, "nobody")},
        {0x000B0700, {str("b"), num(1)}, "[SCRIPT] sub_000B0700: \"b\" has no brain"},
    };
    expect_one_line_each(rows);
    // Some rows name a valid actor but a missing target, so this also shows that every lookup is
    // done before the first event is raised and no hold is left half taken.
    EXPECT_TRUE(fk.order().empty());
    for (FakeFn* f : {&input, &other, &award, &activate, &heading, &retarget}) EXPECT_TRUE(f->calls.empty());
}

}  // namespace
