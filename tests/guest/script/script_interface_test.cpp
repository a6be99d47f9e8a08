// The interface functions over a three-argument frame.
#include <limits>

#include "script_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Runs the guest routines that C functions use to reach the script stack, and checks the tags,
// values and stack top they leave in guest memory. Most tests plant an image with frame(), pass
// the returned state address to each routine, then read back through slot(). The state's first
// word is the top, the second the stack base and the third the limit; a slot is 8 bytes, the tag
// first and the value at +4. Calls within a test share that stack, so each starts from the top the
// one before it left, and their order matters.
class ScriptInterface : public ScriptBench {
protected:
    // Stack: slot 0 the function, then the arguments at slots 1..3; the C
    // base at slot 1, the top at slot 4.
    uint32_t frame(ScriptImageBuilder& b, Value a1, Value a2, Value a3) {
        b.stack_value(0, Value::raw(kTagMark, 0));
        b.stack_value(1, a1);
        b.stack_value(2, a2);
        b.stack_value(3, a3);
        b.set_c_base(1);
        b.set_top(4);
        return plant(b);
    }
    // Reads the stack base from the state on every call, so the address follows the state's
    // current stack. slot(state, 3) is the base + 24.
    uint32_t slot(uint32_t state, uint32_t i) const { return rd32(state + 4) + 8 * i; }
    uint32_t eax(uint32_t routine, std::initializer_list<uint32_t> args) {
        return GuestCall(routine).args(args).pops(0).result(Result::Eax).run().eax;
    }
};

TEST_F(ScriptInterface, IndicesTypesAndTop) {
    ImagePlanter().words(0x0017AC50, {0x00710000, 0x00710010, 0x00710020, 0x00710030, 0x00710040, 0x00710050});
    ScriptImageBuilder b;
    const uint32_t state = frame(b, Value::number(1.0f), Value::nil(), Value::table(b.globals()));
    // The top at slot 4 less the C base at slot 1 gives three arguments.
    EXPECT_EQ(eax(0x0009F210, {state}), 3u);
    EXPECT_EQ(eax(0x0009F250, {state, 3}), static_cast<uint32_t>(kTagTable));  // last valid index
    EXPECT_EQ(eax(0x0009F250, {state, 4}), 0xFFFFFFFFu);                       // first invalid
    // Negative indices count down from the top: -1 is slot 4 - 1 = 3, the table, and -3 is slot 4
    // - 3 = 1, the number.
    EXPECT_EQ(eax(0x0009F250, {state, 0xFFFFFFFF}), static_cast<uint32_t>(kTagTable));
    EXPECT_EQ(eax(0x0009F250, {state, 0xFFFFFFFD}), static_cast<uint32_t>(kTagNumber));
    // Type names: -1 the no-value text, 0..5 from the table, the mark as a function.
    EXPECT_EQ(eax(0x0009F280, {state, 0xFFFFFFFF}), 0x0017A710u);
    // The planted entries lie 16 apart, so the returned address tells which one was read: t = 5
    // gives 0x00710050, and type 6 below must give that same entry.
    for (uint32_t t = 0; t < 6; t++) EXPECT_EQ(eax(0x0009F280, {state, t}), 0x00710000u + 16 * t) << t;
    EXPECT_EQ(eax(0x0009F280, {state, 6}), 0x00710050u);
    EXPECT_EQ(eax(0x0009F280, {state, 7}), 0x0017A710u);
    // settop -1 changes nothing, -2 pops one, 0 empties the frame, 5 fills nil.
    GuestCall(0x0009F220).args({state, 0xFFFFFFFF}).pops(0).run();
    EXPECT_EQ(rd32(state), slot(state, 4));
    GuestCall(0x0009F220).args({state, 0xFFFFFFFE}).pops(0).run();
    EXPECT_EQ(rd32(state), slot(state, 3));
    // The frame empties down to the C base at slot 1, not to slot 0, so the function's own slot
    // stays below the top.
    GuestCall(0x0009F220).args({state, 0}).pops(0).run();
    EXPECT_EQ(rd32(state), slot(state, 1));
    // frame() left slot 2 nil, so without this number the tag check below would pass even if
    // settop filled nothing.
    wr32(slot(state, 2), kTagNumber);
    GuestCall(0x0009F220).args({state, 2}).pops(0).run();
    EXPECT_EQ(rd32(state), slot(state, 3));
    EXPECT_EQ(tag_at(slot(state, 2)), kTagNil);
}

TEST_F(ScriptInterface, NumbersAndStrings) {
    // No argument holds -7.5, so reading it back proves the failure path was taken.
    // PerFrameStepRates plants its floor at this same address.
    ImagePlanter().f32(0x0018AC58, -7.5f).cstr(0x0017AD80, "%g");
    ScriptImageBuilder b;
    const Ref numeric = b.string("12.5"), word = b.string("word"), four = b.string("4");
    const Ref t = b.table(4);
    const uint32_t state = frame(b, Value::string(numeric), Value::string(word), Value::number(4.0f));
    auto number = [&](uint32_t i) { return GuestCall(0x0009F2A0).args({state, i}).pops(0).result(Result::X87).run().st0; };
    EXPECT_EQ(number(1), 12.5);
    EXPECT_EQ(eax(0x0009F250, {state, 1}), static_cast<uint32_t>(kTagNumber));  // converted in its slot
    EXPECT_EQ(number(2), -7.5);  // no number: the image's default
    EXPECT_EQ(number(3), 4.0);
    EXPECT_EQ(number(4), -7.5);  // no value
    // tostring: a number becomes its interned string.
    EXPECT_EQ(eax(0x0009F2E0, {state, 3}), b.at(four) + 20);
    // The failed number conversion above left this slot a string, so its own text still comes
    // back.
    EXPECT_EQ(eax(0x0009F2E0, {state, 2}), b.at(word) + 20);
    EXPECT_EQ(eax(0x0009F2E0, {state, 4}), 0u);
    wr32(slot(state, 3), kTagNumber);
    wr32(slot(state, 3) + 4, bits(9.0f));  // "9" is not interned: the null reference reads as no text
    EXPECT_EQ(eax(0x0009F2E0, {state, 3}), 0u);
    // The slot is rewritten even when the lookup finds nothing, so the next call meets a string
    // with a null reference, not a number.
    EXPECT_EQ(tag_at(slot(state, 3)), kTagString);
    EXPECT_EQ(eax(0x0009F2E0, {state, 3}), 0u);  // and again, never address 20
    struct Case {
        const char* name;
        Value v;
    } others[] = {{"nil", Value::nil()}, {"table", Value::table(t)}, {"function", Value::function(b.c_closure(0x10))}};
    // Each value gets its own image, because tostring can rewrite the slot it reads.
    for (const Case& c : others) {
        ScriptImageBuilder b2;
        const uint32_t s2 = frame(b2, c.v, Value::nil(), Value::nil());
        EXPECT_EQ(eax(0x0009F2E0, {s2, 1}), 0u) << c.name;
    }
}

TEST_F(ScriptInterface, PushesAndGlobals) {
    ScriptImageBuilder b;
    const Ref hp = b.string("hp");
    // The node index is the low three bits of the name's hash: "hp" hashes to 104 + 112 + (104 <<
    // 0) = 320, so it goes in node 0.
    b.set_node(b.globals(), test_name_hash("hp") & 7, Value::string(hp), Value::number(50.0f));
    const uint32_t state = frame(b, Value::nil(), Value::nil(), Value::nil());
    // From here each call pushes one value, so the slot to check rises by one each time. Adding or
    // moving a call shifts all the slot numbers after it.
    GuestCall(0x0009F320).args({state}).pops(0).run();
    EXPECT_EQ(tag_at(slot(state, 4)), kTagNil);
    GuestCall(0x0009F350).args({state, bits(2.5f)}).pops(0).run();
    EXPECT_EQ(rd32(slot(state, 5) + 4), bits(2.5f));
    GuestCall(0x0009F380).args({state, 0}).pops(0).run();
    EXPECT_EQ(tag_at(slot(state, 6)), kTagNil);
    GuestCall(0x0009F380).args({state, text("hp")}).pops(0).run();
    EXPECT_EQ(rd32(slot(state, 7) + 4), b.at(hp));
    GuestCall(0x0009F380).args({state, text("absent")}).pops(0).run();
    // Text that is not interned still pushes a string tag, with a null reference. A null text
    // pointer, as in the push to slot 6, gives nil instead.
    EXPECT_EQ(tag_at(slot(state, 8)), kTagString);
    EXPECT_EQ(rd32(slot(state, 8) + 4), 0u);
    GuestCall(0x0009F3D0).args({state, text("hp")}).pops(0).run();
    EXPECT_EQ(rd32(slot(state, 9) + 4), bits(50.0f));
    GuestCall(0x0009F3D0).args({state, text("absent")}).pops(0).run();
    EXPECT_EQ(tag_at(slot(state, 10)), kTagNil);
    GuestCall(0x0009F420).args({state, text("hp")}).pops(0).run();
    EXPECT_EQ(rd32(slot(state, 11) + 4), bits(50.0f));
    // This push takes the address of a slot, not an index. Slot 5 holds the 2.5 pushed earlier.
    GuestCall(0x0009F1E0).args({state, slot(state, 5)}).pops(0).run();
    EXPECT_EQ(rd32(slot(state, 12) + 4), bits(2.5f));
    // Nine pushes starting at slot 4 leave the top at 4 + 9 = 13.
    EXPECT_EQ(rd32(state), slot(state, 13));
}

TEST_F(ScriptInterface, PushAtTheLastSlot) {
    ImagePlanter().cstr(0x0017A860, "%.*s").cstr(0x0017A894, "overflow");
    ScriptImageBuilder b(8);
    b.set_top(7);  // the last slot
    // The base is read once, before any push, so the checks below also show that raising the limit
    // did not move the stack.
    const uint32_t state = plant(b), stack = rd32(state + 4);
    // First: the limit rises by 40 and the push goes through.
    GuestCall(0x0009F350).args({state, bits(1.0f)}).pops(0).run();
    EXPECT_EQ(rd32(state), stack + 8 * 8);
    EXPECT_EQ(rd32(state + 8), stack + 47 * 8);
    // At the raised limit the room check breaks with status 5 and returns:
    // the value is dropped rather than written past the stack.
    wr32(state, stack + 47 * 8);
    testing::internal::CaptureStderr();
    GuestCall(0x0009F320).args({state}).pops(0).run();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[SCRIPT] stack full: value dropped"), std::string::npos);
    EXPECT_EQ(rd32(state), stack + 47 * 8);
}

TEST_F(ScriptInterface, TablesAndIteration) {
    ScriptImageBuilder b;
    const Ref t = b.table(4);
    // Entries go in nodes 1 and 3 with node 2 left unset, so the iteration below has to step over
    // a gap.
    b.set_node(t, 1, Value::number(1.0f), Value::number(10.0f));
    b.set_node(t, 3, Value::number(3.0f), Value::number(30.0f));
    const uint32_t state = frame(b, Value::table(t), Value::nil(), Value::nil());
    // gettable: the key at the top is replaced.
    GuestCall(0x0009F350).args({state, bits(3.0f)}).pops(0).run();
    GuestCall(0x0009F470).args({state, 1}).pops(0).run();
    EXPECT_EQ(rd32(state), slot(state, 5));
    EXPECT_EQ(rd32(slot(state, 4) + 4), bits(30.0f));
    // next: from nil through both entries, then the end, then again from nil.
    wr32(slot(state, 4), kTagNil);
    EXPECT_EQ(eax(0x0009F4B0, {state, 1}), 1u);
    EXPECT_EQ(rd32(slot(state, 4) + 4), bits(1.0f));
    EXPECT_EQ(rd32(slot(state, 5) + 4), bits(10.0f));
    // next wrote the new key over slot 4 and pushed the value in slot 5. Popping the value alone
    // leaves the key on top, ready for the next call.
    GuestCall(0x0009F220).args({state, 0xFFFFFFFE}).pops(0).run();
    EXPECT_EQ(eax(0x0009F4B0, {state, 1}), 1u);
    EXPECT_EQ(rd32(slot(state, 4) + 4), bits(3.0f));
    GuestCall(0x0009F220).args({state, 0xFFFFFFFE}).pops(0).run();
    EXPECT_EQ(eax(0x0009F4B0, {state, 1}), 0u);
    EXPECT_EQ(rd32(state), slot(state, 4));  // the key popped
    GuestCall(0x0009F320).args({state}).pops(0).run();
    EXPECT_EQ(eax(0x0009F4B0, {state, 1}), 1u);
    EXPECT_EQ(rd32(slot(state, 4) + 4), bits(1.0f));
}

TEST_F(ScriptInterface, LocalOfARunningCall) {
    ScriptImageBuilder b;
    const Ref proto = b.proto({0, 0, 0});
    const Ref cl = b.script_closure(proto);
    const uint32_t state = frame(b, Value::number(11.0f), Value::number(22.0f), Value::nil());
    const uint32_t info = heap(20, 4), pc_var = heap(4, 4), record = heap(60, 4);
    wr32(info, b.at(cl));
    wr32(info + 4, pc_var);
    // The pc is kept behind a second pointer: info + 4 holds the address of pc_var, which holds
    // the current code address, here 2 bytes past the code's start.
    wr32(pc_var, b.at(b.get32(proto + 24)) + 2);
    wr32(slot(state, 0), kTagMark);
    wr32(slot(state, 0) + 4, info);
    wr32(record + 56, slot(state, 0));
    // The first fake turns the code start and pc into an index; the second maps prototype, local
    // number and that index to a name. Its answer depends on the local number, so local 2 has a
    // name and local 1 has none.
    FakeFn count(0x000B5060, 0), local(0x000B41D0, 0);
    count.args(2).returns_eax(1);
    const uint32_t name = text("speed");
    local.args(3).body([&](const FakeCall& c) { g_eax = c.arg(1) == 2 ? name : 0; });
    EXPECT_EQ(eax(0x0009F660, {state, record, 2}), name);
    EXPECT_EQ(count.calls.at(0).arg(0), b.at(b.get32(proto + 24)));
    EXPECT_EQ(count.calls.at(0).arg(1), b.at(b.get32(proto + 24)) + 2);
    EXPECT_EQ(local.calls.at(0).arg(0), b.at(proto));
    // This 1 is what the count fake returned, passed on unchanged as the index.
    EXPECT_EQ(local.calls.at(0).arg(2), 1u);
    EXPECT_EQ(rd32(slot(state, 4) + 4), bits(22.0f));  // the second local's slot, pushed
    EXPECT_EQ(eax(0x0009F660, {state, record, 1}), 0u);
    // Local 1 had no name, so nothing was pushed and the top stays one above the 22.
    EXPECT_EQ(rd32(state), slot(state, 5));
    // No pc: index -1; a C closure or no mark: 0 without a lookup.
    wr32(info + 4, 0);
    eax(0x0009F660, {state, record, 2});
    EXPECT_EQ(local.calls.back().arg(2), 0xFFFFFFFFu);
    const size_t lookups = local.calls.size();
    wr32(slot(state, 0), kTagFunction);
    EXPECT_EQ(eax(0x0009F660, {state, record, 2}), 0u);
    // With no function slot in the record there is no tag to read, and the answer is again 0
    // without a lookup.
    wr32(record + 56, 0);
    EXPECT_EQ(eax(0x0009F660, {state, record, 2}), 0u);
    EXPECT_EQ(local.calls.size(), lookups);
}

}  // namespace
