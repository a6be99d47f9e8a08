// The object state commands: the counter set-up from the arguments and the
// data record, the counter ops by the image's names, flag and trigger bits,
// the weapon switch in its two forms, taking objects out of play and the
// hero record's fields.
#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Fixture with two named objects that share one zeroed method table. A fake planted in vt_
// therefore serves both, and the tests tell the objects apart by the receiver in ecx or by their
// class bits at +0x124.
class ObjectStateCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        a_ = object("alpha");
        b_ = object("beta");
        vt_ = heap(0x100, 4);
        for (uint32_t k = 0; k < 0x100; k += 4) wr32(vt_ + k, 0);
        wr32(a_, vt_);
        wr32(b_, vt_);
    }
    uint32_t a_ = 0, b_ = 0, vt_ = 0;
};

TEST_F(ObjectStateCommands, CounterSetUpFromArgumentsAndRecord) {
    ImagePlanter().f32(0x0018AC38, 2.0f).f32(0x00170448, 10.0f).f32(0x00170994, 20.0f).f32(0x00170598, 0.25f);
    // The fakes read these variables by reference, so a later step changes what the slots return
    // by assigning to them, without planting the table again.
    int32_t value = 3, limit = 100;
    uint32_t test = 1;
    FakeFn ready(0, 0), current(0, 0), upper(0, 0), record_of(0x0006CAB0, 0);
    ready.body([&](const FakeCall&) { g_eax = test; });
    current.body([&](const FakeCall&) { g_eax = static_cast<uint32_t>(value); });
    upper.body([&](const FakeCall&) { g_eax = static_cast<uint32_t>(limit); });
    FakeVtable(vt_).slot(0xA0, ready).slot(0x98, current).slot(0xA4, upper);
    const uint32_t record = heap(376, 4);
    wr32(record + 0xC8, bits(7.0f));
    wr32(record + 0xCC, bits(8.0f));
    wr32(record + 0x110, bits(9.0f));
    record_of.args(1).returns_eax(record);
    wr32(a_ + 0x2F0, 12);
    // #4 = 1.5 with m = 3 gives 4; #5 above the bound gives exactly 1.0.
    call(0x000A9E80, {str("alpha"), num(1.5f), num(-3), num(1.5f), num(5), num(15), num(0.5f), num(1)});
    EXPECT_EQ(rdf(a_ + 0x318), 1.5f);
    EXPECT_EQ(rdf(a_ + 0x31C), 8.0f);  // below the no-number value: the record's
    EXPECT_EQ(rdf(a_ + 0x368), 0.5f);
    // The product 1.5 × 3 is 4.5 and is cut to 4.
    EXPECT_EQ(rd32(a_ + 0x2FC), 4u);
    EXPECT_EQ(rdf(a_ + 0x36C), 1.0f);
    // 15 lies between the planted bounds 10 and 20, so +0x34C gets 15 - 0.25 = 14.75. The field at
    // +0x348 takes the argument unchanged.
    EXPECT_EQ(rdf(a_ + 0x34C), 14.75f);
    EXPECT_EQ(rdf(a_ + 0x348), 15.0f);
    EXPECT_EQ(rd32(a_ + 0x49C), 0x200u);
    // The record is looked up by the number stored in the object at +0x2F0.
    EXPECT_EQ(record_of.calls.at(0).args, std::vector<uint32_t>{12});
    // #4 = 0 gives 1; over the limit the second word too; #5 below gives 0.0;
    // #6 above the high bound leaves +0x34C.
    limit = 2;
    value = 5;
    // The product 0 × 5 is raised to 1. The sixth argument, 25, is above the bound of 20, so
    // +0x34C still holds 14.75 from the first call while +0x348 is updated. The last argument of 0
    // takes the 0x200 bit away again.
    call(0x000A9E80, {str("alpha"), num(1), num(1), num(0), num(-3), num(25), num(1), num(0)});
    EXPECT_EQ(rd32(a_ + 0x2FC), 1u);
    EXPECT_EQ(rdf(a_ + 0x36C), 0.0f);
    EXPECT_EQ(rdf(a_ + 0x34C), 14.75f);
    EXPECT_EQ(rdf(a_ + 0x348), 25.0f);
    EXPECT_EQ(rd32(a_ + 0x49C), 0u);
    call(0x000A9E80, {str("alpha"), num(1), num(1), num(1), num(1.5f), num(1), num(1), num(0)});
    // The product 1 × 5 is over the limit of 2. It is not cut down: 5 goes to both words.
    EXPECT_EQ(rd32(a_ + 0x300), 5u);
    EXPECT_EQ(rd32(a_ + 0x2FC), 5u);
    // 1.5 lies under the planted bound of 2.0 and is stored as it is, unlike the 5 and the -3 in
    // the calls before.
    EXPECT_EQ(rdf(a_ + 0x36C), 1.5f);
    // No record: the field is kept. The test slot false: nothing.
    record_of.returns_eax(0);
    call(0x000A9E80, {str("alpha"), num(-3), num(1), num(1), num(1), num(1), num(1), num(0)});
    EXPECT_EQ(rdf(a_ + 0x318), 1.0f);  // as the call before left it
    // The low byte of 0x100 is 0, so the test counts as false although eax is not zero. The 77
    // written next would be overwritten if the set-up went on.
    test = 0x100;
    wr32(a_ + 0x2FC, 77);
    call(0x000A9E80, {str("alpha"), num(1), num(1), num(1), num(1), num(1), num(1), num(0)});
    EXPECT_EQ(rd32(a_ + 0x2FC), 77u);
    call(0x000A9E80, {str("nobody"), num(1), num(1), num(1), num(1), num(1), num(1), num(0)});
}

TEST_F(ObjectStateCommands, CounterOpsByName) {
    ImagePlanter().cstr(0x0017AA08, "add").cstr(0x0017A9FC, "set").cstr(0x0017A9F4, "scale");
    int32_t value = 0, limit = 10;
    // Collects what is passed to slot 0x9C. The fake does not change value, so each call below
    // starts from the value the test chose.
    std::vector<uint32_t> set;
    FakeFn current(0, 0), upper(0, 0), store(0, 4);
    current.body([&](const FakeCall&) { g_eax = static_cast<uint32_t>(value); });
    upper.body([&](const FakeCall&) { g_eax = static_cast<uint32_t>(limit); });
    store.args(1).body([&](const FakeCall& c) { set.push_back(c.arg(0)); });
    FakeVtable(vt_).slot(0x98, current).slot(0xA4, upper).slot(0x9C, store);
    wr32(a_ + 0x124, 0x10);
    wr32(a_ + 0x2FC, 5);
    // 5 + 2.9 is cut to 7. Both add and set work on the field at +0x2FC and do not store through
    // the slot, which is why the list below holds just the result of scale.
    call(0x000AAC70, {num(2.9f), str("add"), str("alpha")});
    EXPECT_EQ(rd32(a_ + 0x2FC), 7u);
    call(0x000AAC70, {num(-1.5f), str("set"), str("alpha")});
    EXPECT_EQ(rd32(a_ + 0x2FC), static_cast<uint32_t>(-1));
    // The scale op multiplies the limit and not the current value, which is 0 here: 10 × 0.35 =
    // 3.5, cut to 3. The result goes through slot 0x9C.
    call(0x000AAC70, {num(0.35f), str("scale"), str("alpha")});
    EXPECT_EQ(set, std::vector<uint32_t>{3});
    // Over the limit: brought down whatever the op.
    value = 12;
    set.clear();
    // The current value of 12 is over the limit of 10, so the limit itself is stored. The
    // upper-case ADD is accepted too.
    call(0x000AAC70, {num(1), str("ADD"), str("alpha")});
    EXPECT_EQ(set, std::vector<uint32_t>{10});
    // Without bit 0x10 the object has no counter to act on, so the value is not brought down even
    // though it is still 12.
    wr32(a_ + 0x124, 0);
    set.clear();
    call(0x000AAC70, {num(1), str("add"), str("alpha")});
    call(0x000AAC70, {num(1), str("add"), str("nobody")});
    EXPECT_TRUE(set.empty());
}

TEST_F(ObjectStateCommands, FlagAndTriggerBits) {
    const uint32_t brain = heap(0x100, 4);
    wr32(brain, 0);
    wr32(a_ + 0x494, brain);
    call(0x000AA360, {str("alpha"), num(1)});
    call(0x000AA480, {str("alpha"), num(1)});
    // The two commands own the neighbouring bits 0x20000 and 0x40000 of the brain's first word.
    // The next call, with -2.5, must drop its own bit and keep the other.
    EXPECT_EQ(rd32(brain), 0x60000u);
    call(0x000AA360, {str("alpha"), num(-2.5f)});
    EXPECT_EQ(rd32(brain), 0x40000u);
    call(0x000AA480, {str("beta"), num(1)});  // no brain
    // The brain turns to its order target's angle.
    FakeFn turn(0x00053E00, 4);
    turn.args(1);
    call(0x000AA150, {str("alpha")});  // no order target
    wr32(brain + 0xB4, b_);
    // The angle is read from the target b_ and passed to the brain of a_ as the receiver. Of the
    // three turn commands one gets through, since the first finds no target and the last has no
    // brain.
    wr32(b_ + 0xE8, bits(0.75f));
    call(0x000AA150, {str("alpha")});
    call(0x000AA150, {str("beta")});
    ASSERT_EQ(turn.calls.size(), 1u);
    EXPECT_EQ(turn.calls[0].ecx, brain);
    EXPECT_EQ(turn.calls[0].args, std::vector<uint32_t>{bits(0.75f)});
    wr32(brain + 0xB4, 0);
    call(0x000AA3F0, {str("beta"), num(1)});
    // The number is cut to an integer before the test: 0.5 becomes 0 and leaves bit 0x1 clear,
    // while -1 is not zero and sets it. Bit 0x2 comes from the command before and must survive
    // both.
    call(0x000AB110, {str("beta"), num(0.5f)});  // int 0
    EXPECT_EQ(rd32(b_ + 0x110), 0x2u);
    call(0x000AB110, {str("beta"), num(-1)});
    EXPECT_EQ(rd32(b_ + 0x110), 0x3u);
    set_self(0);
    // This command takes no name and works on self. With self 0 it must do nothing; with b_ it
    // adds 0x100000 to the two bits already there.
    call(0x000AA510, {});
    set_self(b_);
    call(0x000AA510, {});
    EXPECT_EQ(rd32(b_ + 0x110), 0x100003u);
    call(0x000AB5B0, {str("alpha"), num(1)});
    EXPECT_EQ(rd8(a_ + 0x3B8), 1u);
    call(0x000AB5B0, {str("alpha"), num(-2.5f)});
    EXPECT_EQ(rd8(a_ + 0x3B8), 0u);
    call(0x000AB5B0, {str("nobody"), num(1)});
    call(0x000ABF30, {str("alpha")});
    call(0x000ABF80, {str("alpha")});
    // The bits gather in one word: the first two commands give 0x400082, and the next two add
    // 0x800008 to make 0xC0008A.
    EXPECT_EQ(rd32(a_ + 0x324), 0x400082u);
    call(0x000ABFD0, {str("alpha")});
    call(0x000AC020, {str("alpha")});
    EXPECT_EQ(rd32(a_ + 0x324), 0xC0008Au);
    call(0x000AC020, {str("nobody")});
    // The weapon bit: weapons only.
    call(0x000AC320, {str("alpha"), num(1)});
    EXPECT_EQ(rd32(a_ + 0x5EC), 0u);
    wr32(a_ + 0x124, 0x20);
    call(0x000AC320, {str("alpha"), num(1)});
    EXPECT_EQ(rd32(a_ + 0x5EC), 1u);
    call(0x000AC320, {str("alpha"), num(0)});
    EXPECT_EQ(rd32(a_ + 0x5EC), 0u);
}

// The number of arguments picks the form: two act on self, three name the object first. Other
// counts are ignored without a report.
TEST_F(ObjectStateCommands, WeaponSwitchInTwoForms) {
    FakeFn on(0x00091D40, 8);
    on.args(2);
    set_self(b_);
    // The self form has no class test: b_ is not given the weapon bit 0x20, yet the call goes
    // through. A first number of 2 is not a switch value, so the second call does nothing.
    call(0x000AB290, {num(1), num(4)});
    call(0x000AB290, {num(2), num(4)});
    call(0x000AB290, {str("alpha"), num(0), num(3)});  // not a weapon
    // The same call that was ignored just before now succeeds, because the named form asks for bit
    // 0x20 at +0x124.
    wr32(a_ + 0x124, 0x20);
    call(0x000AB290, {str("alpha"), num(0), num(3)});
    call(0x000AB290, {str("nobody"), num(1), num(3)});
    report_.clear();
    call(0x000AB290, {num(1)});
    call(0x000AB290, {num(1), num(2), num(3), num(4)});
    EXPECT_TRUE(report_.empty());
    ASSERT_EQ(on.calls.size(), 2u);
    EXPECT_EQ(on.calls[0].ecx, b_);
    EXPECT_EQ(on.calls[0].args, (std::vector<uint32_t>{1, 4}));
    EXPECT_EQ(on.calls[1].ecx, a_);
    EXPECT_EQ(on.calls[1].args, (std::vector<uint32_t>{0, 3}));
    set_self(0);
    // Without a self the two-argument form has no object to act on, so the count stays at 2.
    call(0x000AB290, {num(1), num(4)});
    EXPECT_EQ(on.calls.size(), 2u);
}

TEST_F(ObjectStateCommands, OutOfPlayDropsAndTheHeroRecord) {
    uint32_t counter = 4;
    FakeFn remove(0, 0), read(0x000CC910, 0), write(0x000CC890, 0), drop(0x0008CAD0, 0), empty(0x000E47D0, 0), point(0x000813C0, 12);
    // The two fakes read and write one variable, so a decrement made by reading, subtracting and
    // writing back is seen as 4 going to 3.
    read.body([&](const FakeCall&) { g_eax = counter; });
    write.args(1).body([&](const FakeCall& c) { counter = c.arg(0); });
    point.args(3);
    FakeVtable(vt_).slot(0x90, remove);
    call(0x000AB200, {str("alpha")});  // neither class
    // An object with bit 0x200 and the byte at +0x500 set lowers the counter and has that byte
    // cleared, and is then removed through slot 0x90. One with bit 0x10 is removed through the
    // same slot, and one with neither bit is left alone.
    wr32(a_ + 0x124, 0x200);
    wr8(a_ + 0x500, 1);
    call(0x000AB200, {str("alpha")});
    EXPECT_EQ(counter, 3u);
    EXPECT_EQ(rd8(a_ + 0x500), 0u);
    wr32(b_ + 0x124, 0x10);
    call(0x000AB200, {str("beta")});
    call(0x000AB200, {str("nobody")});
    ASSERT_EQ(remove.calls.size(), 2u);
    EXPECT_EQ(remove.calls[0].ecx, a_);
    EXPECT_EQ(remove.calls[1].ecx, b_);
    // The class bits set above carry on from here: the drop accepts b_ with bit 0x10 and passes
    // over a_ with 0x200, while the point command further down does the reverse.
    call(0x000AC2C0, {str("beta")});
    call(0x000AC2C0, {str("alpha")});
    call(0x000AC3B0, {str("alpha")});
    call(0x000AC3B0, {str("beta")});
    EXPECT_EQ(drop.calls.size(), 1u);
    EXPECT_EQ(drop.calls[0].ecx, b_);
    EXPECT_EQ(empty.calls.size(), 1u);
    call(0x000ABBC0, {str("alpha"), num(1), num(2), num(3)});
    call(0x000ABBC0, {str("beta"), num(1), num(2), num(3)});
    ASSERT_EQ(point.calls.size(), 1u);
    EXPECT_EQ(point.calls[0].ecx, a_);
    EXPECT_EQ(point.calls[0].args, (std::vector<uint32_t>{bits(1.0f), bits(2.0f), bits(3.0f)}));
    // The hero record's fields; any argument for +0x80.
    const uint32_t record = heap(0x100, 4);
    FakeFn hero(0x00098EE0, 0);
    hero.returns_eax(record);
    interned_ = {"12.5"};
    // A string that reads as a number is taken as one: "12.5" becomes 12. Fractions are cut toward
    // zero, so -3.5 gives -3 and not -4.
    call(0x000AC070, {str("12.5")});
    EXPECT_EQ(rd32(record + 0x80), 12u);
    call(0x000AC070, {num(-3.5f)});
    EXPECT_EQ(rd32(record + 0x80), static_cast<uint32_t>(-3));
    call(0x000AC0B0, {num(1), num(2), num(3)});
    EXPECT_EQ(rdf(record + 0x84), 1.0f);
    EXPECT_EQ(rdf(record + 0x8C), 3.0f);
}

}  // namespace
