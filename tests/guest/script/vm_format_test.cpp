// Opcode lengths from the image's size table and the instruction index of
// a code position.
#include <limits>
#include <string>

#include "script_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls single guest routines by address against small planted images and checks what they return
// or leave in guest memory. The first group plants a table of opcode lengths and walks bytes by
// it. The second compares tagged values and packs a call's extra arguments into a table, with the
// error and memory routines replaced by fakes. The last drives the line tracer step by step, where
// a faked index routine decides which instruction is being traced. An image is finished in the
// builder first, then planted, and raw words are patched after that.
class ScriptVmFormat : public ScriptBench {
protected:
    // The table holds one 32-bit word for an opcode, so the entry of opcode 5 lies 20 bytes in.
    static const uint32_t kSizes = 0x001B11F8;
    void SetUp() override {
        ScriptBench::SetUp();
        // Permuted lengths: opcode 5 is 4 bytes, 9 is 2, 63 is 1, the rest 1;
        // the high bits of an entry count in the whole word.
        for (uint32_t op = 0; op < 64; op++) wr32(kSizes + 4 * op, 1);
        wr32(kSizes + 4 * 5, 4);
        wr32(kSizes + 4 * 9, 2);
    }
};

TEST_F(ScriptVmFormat, SizeEntryOfAnOpcode) {
    // A routine that read a single byte of the entry would answer 2 here; the expected answer is
    // the full 0x102.
    wr32(kSizes + 4 * 7, 0x00000102);
    for (uint32_t op : {5u, 9u, 63u, 7u}) {
        EXPECT_EQ(GuestCall(0x000B4FB0).args({op}).pops(0).result(Result::Eax).run().eax, rd32(kSizes + 4 * op)) << op;
    }
}

TEST_F(ScriptVmFormat, InstructionIndexOfAPosition) {
    // 5 (4 bytes, its operand bits in the first byte's top two bits), 9 (2), 0 (1), 0x45 = 5 | 0x40 (4).
    const uint32_t code = heap(16, 4);
    // Instructions start at bytes 0, 4, 6 and 7, and the last one ends at 11. The opcode is in the
    // low six bits: 0x49 is 9 with an operand bit set, so its length is 2.
    const uint8_t bytes[] = {0xC5, 1, 2, 3, 0x49, 0, 0x00, 0x45, 0, 0, 0};
    for (uint32_t i = 0; i < sizeof bytes; i++) wr8(code + i, bytes[i]);
    struct Case {
        uint32_t position;
        // The number of instructions that start before the position, less one. Position 4 gives 0,
        // as just the first has started by then; position 0 gives -1, compared below as an
        // unsigned word.
        int32_t index;
    } cases[] = {{0, -1}, {1, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 2}, {8, 3}, {11, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(GuestCall(0x000B5060).args({code, code + c.position}).pops(0).result(Result::Eax).run().eax,
                  static_cast<uint32_t>(c.index))
            << c.position;
    }
    // A length of 0 in the table ends the walk instead of looping.
    wr32(kSizes + 4 * 0, 0);
    // The walk stops at byte 6, where opcode 0 sits, so the far position 11 gives the same index
    // as position 6.
    EXPECT_EQ(GuestCall(0x000B5060).args({code, code + 11}).pops(0).result(Result::Eax).run().eax, 1u);  // two counted before it
}

}  // namespace

namespace VAVODO_TEST_FILE {

using namespace script;

// Adds no set-up of its own: the tests plant the texts and tables that their routine reads.
class ScriptVmShared : public ScriptBench {};

TEST_F(ScriptVmShared, OrderOfValues) {
    // The type names are found through a table of pointers indexed by tag, so "t2" in a message
    // stands for tag 2, a number.
    ImagePlanter().cstr(0x0017AD90, "compare %s with %s").words(0x0017AC50, {0x00710000, 0x00710010, 0x00710020, 0x00710030, 0x00710040, 0x00710050});
    for (uint32_t t = 0; t < 6; t++) ImagePlanter().cstr(0x00710000 + 16 * t, "t" + std::to_string(t));
    ScriptImageBuilder b;
    const Ref ab = b.string("ab"), ac = b.string("ac");
    const uint32_t state = plant(b);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Answers 1 when the left value orders before the right one and 0 otherwise, which includes
    // equal values and a NaN.
    auto less = [&](uint32_t l, uint32_t r) {
        return GuestCall(0x000B52B0).args({state, l, r, 0}).pops(0).result(Result::Eax).run().eax;
    };
    EXPECT_EQ(less(number_value(1.0f), number_value(2.0f)), 1u);
    EXPECT_EQ(less(number_value(2.0f), number_value(2.0f)), 0u);
    EXPECT_EQ(less(number_value(nan), number_value(2.0f)), 0u);
    EXPECT_EQ(less(value(kTagString, b.at(ab)), value(kTagString, b.at(ac))), 1u);
    EXPECT_EQ(less(value(kTagString, b.at(ac)), value(kTagString, b.at(ab))), 0u);
    // The fake records the message and returns, so the comparison goes on after its error and has
    // to answer 0 for a pair it can't order.
    FakeFn raise(0x0009FEC0, 0);
    std::string message;
    raise.args(2).body([&](const FakeCall& c) { message = guest_text(c.arg(1)); });
    EXPECT_EQ(less(number_value(1.0f), value(kTagString, b.at(ab))), 0u);
    EXPECT_EQ(message, "compare t2 with t3");
    EXPECT_EQ(less(value(kTagTable, 0x10), value(kTagNil, 0)), 0u);
    EXPECT_EQ(message, "compare t4 with t1");
}

// Values 7 and 8 in stack slots 1 and 2 become one table {1 = 7, 2 = 8} in slot 1, and the top
// drops from slot 3 to slot 2. The count goes under "n" when the image holds that string; without
// the string, looking the count up gives the nil object.
TEST_F(ScriptVmShared, PackingTheExtraArguments) {
    ImagePlanter().cstr(0x0017A71C, "n");
    for (bool with_key : {true, false}) {
        ScriptImageBuilder b(16);
        if (with_key) b.string("n");
        b.stack_value(1, Value::number(7.0f));
        b.stack_value(2, Value::number(8.0f));
        b.set_top(3);
        const uint32_t state = plant(b), stack = rd32(state + 4);
        const uint32_t header = heap(24, 4), nodes = heap(8 * 20, 4);
        FakeFn memory(0x000D3BA0, 0);
        uint32_t k = 0;
        // The order of the requests matters: the first gets the table's header, the second its
        // nodes, and a later one gets 0. The counter starts again at 0 for each pass of the loop.
        memory.args(3).body([&](const FakeCall&) { g_eax = k == 0 ? header : k == 1 ? nodes : 0; k++; });
        GuestCall(0x000B5350).args({state, stack + 8}).pops(0).run();
        EXPECT_EQ(rd32(state), stack + 16);
        EXPECT_EQ(tag_at(stack + 8), kTagTable);
        EXPECT_EQ(rd32(stack + 12), header);
        // A lookup that finds nothing answers the address of the shared nil object, so that
        // address is tested before the payload is read; -1 can't be mistaken for 7 or 8.
        auto number_at = [&](float key) {
            const uint32_t slot = GuestCall(0x000B4A70).args({header, bits(key)}).pops(0).result(Result::Eax).run().eax;
            return slot == g_script_nil_object ? -1.0f : rdf(slot + 4);
        };
        EXPECT_EQ(number_at(1.0f), 7.0f);
        EXPECT_EQ(number_at(2.0f), 8.0f);
        const uint32_t count = GuestCall(0x000B4B00).args({header, test_name_hash("n")}).pops(0).result(Result::Eax).run().eax;
        if (with_key) {
            EXPECT_EQ(rdf(count + 4), 2.0f);
        } else {
            EXPECT_EQ(count, g_script_nil_object);
        }
    }
    // No memory: nil where the table goes.
    ScriptImageBuilder b(16);
    b.stack_value(1, Value::number(7.0f));
    b.set_top(2);
    const uint32_t state = plant(b), stack = rd32(state + 4);
    FakeFn memory(0x000D3BA0, 0);
    // With the first request refused there is no header to point to. The argument's slot must
    // still be overwritten with nil, and the top still ends just above it.
    memory.args(3).returns_eax(0);
    GuestCall(0x000B5350).args({state, stack + 8}).pops(0).run();
    EXPECT_EQ(rd32(state), stack + 16);
    EXPECT_EQ(tag_at(stack + 8), kTagNil);
}

}  // namespace

namespace VAVODO_TEST_FILE {

using namespace script;

// Runs the tracer without the machine, so that the instruction index can jump freely between
// calls.
class ScriptLineTrace : public ScriptBench {};

TEST_F(ScriptLineTrace, HookOnNewLinesAndBackwardJumps) {
    ScriptImageBuilder b;
    const Ref proto = b.proto({0});
    const Ref cl = b.script_closure(proto);
    b.put32(proto + 44, 0);  // the line records are planted below
    const uint32_t state = plant(b), stack = rd32(state + 4);
    const uint32_t lines = heap(20, 4);
    const int32_t entries[5] = {0, 2, -2, 5, 100};
    for (uint32_t k = 0; k < 5; k++) wr32(lines + 4 * k, static_cast<uint32_t>(entries[k]));
    wr32(b.at(proto) + 44, lines);
    const uint32_t info = heap(20, 4), pc_var = heap(4, 4);
    wr32(info, b.at(cl));
    wr32(info + 4, pc_var);
    const uint32_t base = stack + 16;
    // The slot below the base carries the mark tag and the call record, which is how the tracer
    // gets from a base to its function and its last position.
    wr32(base - 8, kTagMark);
    wr32(base - 4, info);
    FakeFn count(0x000B5060, 0), line_hook(0x000A0040, 0);
    count.args(2);
    line_hook.args(4);
    int32_t index = 0;
    // The index is captured by reference, so changing it in the loop below changes what the tracer
    // is told.
    count.body([&](const FakeCall&) { g_eax = static_cast<uint32_t>(index); });
    struct Step {
        int32_t index;
        int32_t hooked_line;  // -1: no hook
    } steps[] = {{0, 1}, {1, -1}, {2, 2}, {3, -1}, {5, 5}, {2, 2}, {2, 2}};
    for (const Step& s : steps) {
        index = s.index;
        const size_t before = line_hook.calls.size();
        GuestCall(0x000B5090).args({state, base, stack + 40, 0x00123450}).pops(0).run();
        if (s.hooked_line < 0) {
            EXPECT_EQ(line_hook.calls.size(), before) << s.index;
        } else {
            ASSERT_EQ(line_hook.calls.size(), before + 1) << s.index;
            const FakeCall& c = line_hook.calls.back();
            EXPECT_EQ(c.args, (std::vector<uint32_t>{state, base - 16, static_cast<uint32_t>(s.hooked_line), 0x00123450}));
            // The tracer stores the top it was given into the state before the hook runs.
            EXPECT_EQ(rd32(state), stack + 40);
        }
        // The record keeps the index even when no hook was called; the next step's test for a
        // backward jump depends on it.
        EXPECT_EQ(static_cast<int32_t>(rd32(info + 8)), s.index);
    }
}

}  // namespace
