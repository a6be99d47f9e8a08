// The virtual machine: decoding by the planted size table, the handlers as
// small programs each with its expected stack, jumps, calls, the line hook,
// variable arguments and the faults of bytecode that overruns the stack.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "vm_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Runs short bytecode programs on the guest machine and compares the values they return, tag and
// payload bits alike. A test describes its program as instructions, image() adds the shared
// constants and globals to a builder, frame() plants the result with the arguments on the stack,
// and run() executes it and collects the returned slots. Changes to the builder have to come
// before frame(), while words of the planted state or records are patched after it. Error routines
// are replaced by fakes that return, so a program goes on after a failure and its results show
// what the failed instruction left behind.
class ScriptVm : public VmBench {
protected:
    // The common image: strings "x", "3", "T", "y", "f"; numbers 2.5, 7 and
    // a NaN; global T = {x = 5}; global f = a script function answering 4.
    struct Image {
        // The stack has 64 slots, which the overrun test relies on for its guard words, and the
        // globals have 16 nodes, which is why their hashes are masked with 15 below.
        ScriptImageBuilder b{64, 8, 16};
        Ref proto = 0, closure = 0, t = 0;
        // In the order of the prototype's string constants, so operand 2 of a global read means
        // "T" and operand 4 means "f".
        std::vector<Ref> strings;
    };
    // Fills a caller's object and returns nothing, because a fatal assertion can be used only in a
    // function that returns void. Such a failure leaves this function but not the test that called
    // it.
    void image(Image& im, const std::vector<Instruction>& program, int16_t params = 0) {
        ScriptImageBuilder& b = im.b;
        for (const char* s : {"x", "3", "T", "y", "f"}) im.strings.push_back(b.string(s));
        im.proto = b.proto(code(program), params);
        b.set_strings(im.proto, im.strings);
        // Number operands index this list: 0 is 2.5, 1 is 7 and 2 the NaN.
        b.set_numbers(im.proto, {2.5f, 7.0f, std::numeric_limits<float>::quiet_NaN()});
        im.closure = b.script_closure(im.proto);
        im.t = b.table(8);
        // Nodes are placed by hand, so the position must be the one a lookup starts from: the
        // name's hash masked to the table's eight nodes.
        b.set_node(im.t, test_name_hash("x") & 7, Value::string(im.strings[0]), Value::number(5.0f));
        const Ref f = b.proto(code({I(op::PUSHINT, operand_s(4)), I(op::RETURN, 0)}));
        const Ref fc = b.script_closure(f);
        b.set_node(b.globals(), test_name_hash("T") & 15, Value::string(im.strings[2]), Value::table(im.t));
        b.set_node(b.globals(), test_name_hash("f") & 15, Value::string(im.strings[4]), Value::function(fc));
        // Both globals are written straight to their hash's node. If the two hashes met, the
        // second would replace the first and programs reading T would fail for no visible reason.
        ASSERT_NE(test_name_hash("T") & 15, test_name_hash("f") & 15);
    }
    // For programs whose expected results need no planted address. Tests that patch the state, or
    // compare against a string or table address, build the image and frame themselves.
    Results run_program(const std::vector<Instruction>& program, const std::vector<Value>& args = {},
                        int16_t params = 0) {
        Image im;
        image(im, program, params);
        const Frame f = frame(im.b, im.closure, args);
        // Kept before the run so that a test can check which state an error routine was given, as
        // the image is local to this call.
        last_state_ = f.state;
        return run(f);
    }
    uint32_t last_state_ = 0;
};

// Strings are checked by their text.
std::string text_of(const std::pair<int32_t, uint32_t>& v) {
    std::string s;
    // The characters start 20 bytes into the string's record and end at a zero byte.
    for (uint32_t p = v.second + 20; rd8(p) != 0; p++) s.push_back(static_cast<char>(rd8(p)));
    return s;
}

// One program for a handler or a related group, none of which may raise an error. RETURN's operand
// is the first frame slot to return: 0 gives the whole frame, 1 leaves out the single local, and 2
// with two values on the stack gives nothing.
TEST_F(ScriptVm, HandlersAsPrograms) {
    FakeFn raise(0x0009FEC0, 0);
    raise.args(2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char* name;
        std::vector<Instruction> program;
        std::vector<Value> args;
        // Parameters the prototype declares; rows that pass arguments declare as many, so no
        // filling with nil takes place here.
        int16_t params;
        Results expected;
    };
    // Negation flips the sign bit of a NaN too. Results compare payloads as integers, since a NaN
    // compared as a float would not equal itself.
    const uint32_t neg_nan = bits(nan) ^ 0x80000000u;
    // Jump distances count bytes from the end of the jump, so 4 skips one PUSHINT. In the backward
    // loop the jump ends at byte 18 and -14 leads to byte 4, the ADDI. The list store with A = 2
    // and three values fills keys 62 * 2 + 1 = 125 to 127. The arithmetic row goes 7 - 2 = 5, 15,
    // 7.5, 8.5, 5.5 and, with 2.5 added, 8. Zero counts as true, so its negation is nil, whose
    // payload word still holds 1.0.
    const Row rows[] = {
        {"integers in both widths", {I(op::PUSHINT, operand_s(-5)), I(op::PUSHINT2, operand_s2(300)), I(op::RETURN, 0)}, {}, 0,
         {num(-5.0f), num(300.0f)}},
        {"numbers and negated numbers",
         {I(op::PUSHNUM, 0), I(op::PUSHNUM2, 1), I(op::PUSHNEGNUM, 0), I(op::PUSHNEGNUM2, 1), I(op::RETURN, 0)}, {}, 0,
         {num(2.5f), num(7.0f), num(-2.5f), num(-7.0f)}},
        {"nil pushes, 0 still one", {I(op::PUSHNIL, 0), I(op::PUSHNIL, 2), I(op::RETURN, 0)}, {}, 0, {nil(), nil(), nil()}},
        {"locals read and stored", {I(op::GETLOCAL, 1), I(op::SETLOCAL, 0), I(op::RETURN, 0)},
         {Value::number(1.0f), Value::number(2.0f)}, 2, {num(2.0f), num(2.0f)}},
        {"pop", {I(op::PUSHINT, operand_s(1)), I(op::PUSHINT, operand_s(2)), I(op::PUSHINT, operand_s(3)), I(op::POP, 2),
                 I(op::RETURN, 0)}, {}, 0, {num(1.0f)}},
        {"global and its field", {I(op::GETGLOBAL, 2), I(op::GETDOTTED, 0), I(op::RETURN, 0)}, {}, 0, {num(5.0f)}},
        {"global stored", {I(op::PUSHINT, operand_s(9)), I(op::SETGLOBAL, 3), I(op::GETGLOBAL, 3), I(op::RETURN, 0)}, {}, 0,
         {num(9.0f)}},
        {"indexed read", {I(op::GETGLOBAL, 2), I(op::PUSHSTRING2, 0), I(op::GETTABLE), I(op::RETURN, 0)}, {}, 0, {num(5.0f)}},
        {"indexed by a local", {I(op::GETGLOBAL, 2), I(op::GETINDEXED, 0), I(op::RETURN, 1)}, {}, 1, {num(5.0f)}},
        {"field of a local", {I(op::GETLOCALFIELD, operand_ab(0, 0)), I(op::RETURN, 1)}, {}, 1, {num(5.0f)}},
        {"table store", {I(op::GETGLOBAL, 2), I(op::PUSHSTRING, 3), I(op::PUSHINT, operand_s(4)), I(op::SETTABLE, operand_ab(3, 2)),
                         I(op::GETDOTTED, 3), I(op::RETURN, 0)}, {}, 0, {num(4.0f)}},
        {"list store at 62 A + k",
         {I(op::GETGLOBAL, 2), I(op::PUSHINT, operand_s(10)), I(op::PUSHINT, operand_s(11)), I(op::PUSHINT, operand_s(12)),
          I(op::SETLIST, operand_ab(2, 3)), I(op::PUSHINT, operand_s(125)), I(op::GETTABLE), I(op::GETGLOBAL, 2),
          I(op::PUSHINT, operand_s(127)), I(op::GETTABLE), I(op::RETURN, 0)}, {}, 0, {num(10.0f), num(12.0f)}},
        {"map store", {I(op::GETGLOBAL, 2), I(op::PUSHSTRING, 3), I(op::PUSHINT, operand_s(6)), I(op::SETMAP, 1),
                       I(op::GETDOTTED, 3), I(op::RETURN, 0)}, {}, 0, {num(6.0f)}},
        {"not of 0 and of nil", {I(op::PUSHINT, operand_s(0)), I(op::NOT), I(op::PUSHNIL, 0), I(op::NOT), I(op::RETURN, 0)}, {},
         0, {{kTagNil, bits(1.0f)}, num(1.0f)}},
        {"minus of 0 and of NaN", {I(op::PUSHINT, operand_s(0)), I(op::MINUS), I(op::PUSHNUM, 2), I(op::MINUS), I(op::RETURN, 0)},
         {}, 0, {{kTagNumber, 0x80000000u}, {kTagNumber, neg_nan}}},
        {"arithmetic", {I(op::PUSHINT, operand_s(7)), I(op::PUSHINT, operand_s(2)), I(op::SUB), I(op::PUSHINT, operand_s(3)),
                        I(op::MULT), I(op::PUSHINT, operand_s(2)), I(op::DIV), I(op::ADDI, operand_s(1)),
                        I(op::ADDI2, operand_s2(-3)), I(op::PUSHNUM, 0), I(op::ADD), I(op::RETURN, 0)}, {}, 0, {num(8.0f)}},
        {"a numeric text converted", {I(op::PUSHSTRING2, 1), I(op::PUSHINT2, operand_s2(2)), I(op::MULT), I(op::RETURN, 0)}, {}, 0,
         {num(6.0f)}},
        {"jumps when kept", {I(op::PUSHINT, operand_s(1)), I(op::JMPONT, operand_s(4)), I(op::PUSHINT, operand_s(9)),
                             I(op::PUSHNIL, 0), I(op::JMPONF, operand_s(4)), I(op::PUSHINT, operand_s(9)), I(op::RETURN, 0)},
         {}, 0, {num(1.0f), nil()}},
        {"jumps when popped", {I(op::PUSHNIL, 0), I(op::JMPONT, operand_s(4)), I(op::PUSHINT, operand_s(8)),
                               I(op::PUSHINT, operand_s(1)), I(op::JMPONF, operand_s(4)), I(op::PUSHINT, operand_s(9)),
                               I(op::RETURN, 0)}, {}, 0, {num(8.0f), num(9.0f)}},
        {"jump by 0", {I(op::JMP, operand_s(0)), I(op::PUSHINT, operand_s(1)), I(op::RETURN, 0)}, {}, 0, {num(1.0f)}},
        {"backward loop", {I(op::PUSHINT, operand_s(0)), I(op::ADDI, operand_s(1)), I(op::GETLOCAL, 0),
                           I(op::PUSHINT, operand_s(3)), I(op::JMPLT, operand_s(-14)), I(op::RETURN, 0)}, {}, 0, {num(3.0f)}},
        {"nil push skips a byte", {I(op::PUSHNILJMP), I(op::NOT), I(op::RETURN, 0)}, {}, 0, {nil()}},
        {"return of the whole height", {I(op::PUSHINT, operand_s(1)), I(op::PUSHINT, operand_s(2)), I(op::RETURN, 2)}, {}, 0, {}},
        {"end", {I(op::PUSHINT, operand_s(1)), I(op::END)}, {}, 0, {}},
        {"script call, all results", {I(op::GETGLOBAL, 4), I(op::CALL, operand_ab(0, 255)), I(op::PUSHINT, operand_s(1)),
                                      I(op::RETURN, 0)}, {}, 0, {num(4.0f), num(1.0f)}},
        {"script call, two results", {I(op::GETGLOBAL, 4), I(op::CALL, operand_ab(0, 2)), I(op::RETURN, 0)}, {}, 0,
         {num(4.0f), nil()}},
        {"tail call", {I(op::PUSHINT, operand_s(1)), I(op::GETGLOBAL, 4), I(op::PUSHINT, operand_s(2)),
                       I(op::TAILCALL, operand_ab(1, 0)), I(op::PUSHINT, operand_s(9))}, {}, 0, {num(1.0f), num(4.0f)}},
        {"tail call results from base + B", {I(op::GETGLOBAL, 4), I(op::TAILCALL, operand_ab(0, 0))}, {}, 0, {num(4.0f)}},
        {"kept words", {I(op::PUSHINT, operand_s(-9)), I(op::KEPT_W), I(op::PUSHINT2, operand_s2(4)), I(op::KEPT_H),
                        I(op::RETURN, 0)}, {}, 0, {num(-9.0f), num(-9.0f), num(4.0f), num(4.0f)}},
        {"opcodes without a handler", {I(op::NOP1), I(op::PUSHINT2, operand_s2(300)), I(op::PUSHINT, operand_s(70000)),
                                       I(op::NOP2, 0x3FF), I(op::NOP4, 0xFFFF), I(op::RETURN, 0)}, {}, 0,
         {num(300.0f), num(70000.0f)}},
    };
    for (const Row& row : rows) {
        std::vector<Value> args = row.args;
        Image im;
        image(im, row.program, row.params);
        // These two arguments refer to objects of the image, which doesn't exist when the row
        // table is written, so they are filled in by the row's name.
        if (std::string(row.name) == "indexed by a local") args = {Value::string(im.strings[0])};
        if (std::string(row.name) == "field of a local") args = {Value::table(im.t)};
        const Frame f = frame(im.b, im.closure, args);
        const uint32_t count = rd32(g_script_instruction_count);
        EXPECT_EQ(run(f), row.expected) << row.name;
        // The fake outlives the rows and its calls aren't cleared, so one unexpected error also
        // marks the rows after it.
        EXPECT_TRUE(raise.calls.empty()) << row.name;
        if (std::string(row.name) == "opcodes without a handler") {
            // The difference is used because the counter runs on across rows. Six instructions
            // were decoded, and the three without a handler count like the others.
            EXPECT_EQ(rd32(g_script_instruction_count) - count, 6u);
        }
    }
}

// A pushed string has to be the constant's own record and not a copy with equal text, so the
// payload is compared with the planted address. That address depends on this image, which keeps
// the case out of the table above.
TEST_F(ScriptVm, PushedStringsAreTheConstants) {
    Image im;
    image(im, {I(op::PUSHSTRING, 1), I(op::PUSHSTRING2, 3), I(op::GETGLOBAL, 2), I(op::PUSHSELF, 0), I(op::RETURN, 0)});
    const Frame f = frame(im.b, im.closure, {});
    const Results r = run(f);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], (std::pair<int32_t, uint32_t>{kTagString, im.b.at(im.strings[1])}));
    EXPECT_EQ(r[1], (std::pair<int32_t, uint32_t>{kTagString, im.b.at(im.strings[3])}));
    EXPECT_EQ(r[2], num(5.0f));  // self: T.x, then T
    EXPECT_EQ(r[3], (std::pair<int32_t, uint32_t>{kTagTable, im.b.at(im.t)}));
    EXPECT_EQ(text_of(r[0]), "3");
}

TEST_F(ScriptVm, ComparingJumps) {
    // Each jump over the numbers (x, y): the push of 9 skipped when it jumps.
    struct Row {
        uint32_t handler;
        // For JMPLE the pairs (1, 2) and (2, 2) jump and (3, 2) doesn't.
        bool lt, eq, gt;  // jumps for x < y, x == y, x > y
    } rows[] = {
        {op::JMPNE, true, false, true}, {op::JMPEQ, false, true, false}, {op::JMPLT, true, false, false},
        {op::JMPLE, true, true, false}, {op::JMPGT, false, false, true}, {op::JMPGE, false, true, true},
    };
    for (const Row& row : rows) {
        const struct {
            int32_t x, y;
            bool jumps;
        } pairs[] = {{1, 2, row.lt}, {2, 2, row.eq}, {3, 2, row.gt}};
        for (const auto& p : pairs) {
            const Results r = run_program({I(op::PUSHINT, operand_s(p.x)), I(op::PUSHINT, operand_s(p.y)),
                                           I(row.handler, operand_s(4)), I(op::PUSHINT, operand_s(9)), I(op::RETURN, 0)});
            // The comparison pops both operands whether it jumps or not. A jump therefore leaves
            // an empty frame, and falling through leaves just the 9.
            EXPECT_EQ(r, p.jumps ? Results{} : Results{num(9.0f)}) << std::hex << row.handler << " " << p.x;
        }
    }
    // These two test one value and pop it. The true case uses the number 0, since nil is what
    // counts as false here.
    for (uint32_t handler : {op::JMPT, op::JMPF}) {
        for (bool value : {true, false}) {
            const Results r = run_program({value ? I(op::PUSHINT, operand_s(0)) : I(op::PUSHNIL, 0), I(handler, operand_s(4)),
                                           I(op::PUSHINT, operand_s(9)), I(op::RETURN, 0)});
            // JMPT should jump on a true value and JMPF on a false one, so a jump is due when the
            // two sides agree: nil with JMPF gives false == false, and the result is empty.
            EXPECT_EQ(r.empty(), value == (handler == op::JMPT)) << std::hex << handler << value;
        }
    }
    // A number against a string: the order error names number, then string.
    FakeFn raise(0x0009FEC0, 0);
    std::string message;
    raise.args(2).body([&](const FakeCall& c) { message = guest_text(c.arg(1)); });
    // A distance of 0 leads to the same next instruction either way, so the RETURN is reached
    // whatever the failed comparison answers.
    run_program({I(op::PUSHINT, operand_s(1)), I(op::PUSHSTRING, 0), I(op::JMPLT, operand_s(0)), I(op::RETURN, 0)});
    EXPECT_EQ(message, "order type2 type3");
}

// Each program fails exactly once, with the text planted for its handler. As the fake returns, the
// rest of the program runs and shows the stack after the failure.
TEST_F(ScriptVm, ArithmeticFailures) {
    FakeFn raise(0x0009FEC0, 0);
    std::vector<std::string> messages;
    raise.args(2).body([&](const FakeCall& c) { messages.push_back(guest_text(c.arg(1))); });
    struct Row {
        const char* name;
        std::vector<Instruction> program;
        std::string message;
        Results expected;
    };
    // A failed binary operation drops the upper operand and leaves the lower. The lower one is
    // converted first: "3" beside nil is left as the number 3, while nil below "3" stays nil. The
    // short integer form shares its message with the long one.
    const Row rows[] = {
        {"add", {I(op::PUSHINT, operand_s(1)), I(op::PUSHNIL, 0), I(op::ADD), I(op::RETURN, 0)}, "m-add", {num(1.0f)}},
        {"add beside a numeric text", {I(op::PUSHSTRING2, 1), I(op::PUSHNIL, 0), I(op::ADD), I(op::RETURN, 0)}, "m-add",
         {num(3.0f)}},
        {"add, lower operand first", {I(op::PUSHNIL, 0), I(op::PUSHSTRING2, 1), I(op::ADD), I(op::RETURN, 0)}, "m-add", {nil()}},
        {"add integer", {I(op::PUSHNIL, 0), I(op::ADDI, operand_s(1)), I(op::RETURN, 0)}, "m-addi", {nil()}},
        {"add short integer", {I(op::PUSHNIL, 0), I(op::ADDI2, operand_s2(1)), I(op::RETURN, 0)}, "m-addi", {nil()}},
        {"sub", {I(op::PUSHINT, operand_s(1)), I(op::PUSHNIL, 0), I(op::SUB), I(op::RETURN, 0)}, "m-sub", {num(1.0f)}},
        {"mult", {I(op::PUSHINT, operand_s(1)), I(op::PUSHNIL, 0), I(op::MULT), I(op::RETURN, 0)}, "m-mult", {num(1.0f)}},
        {"div", {I(op::PUSHINT, operand_s(1)), I(op::PUSHNIL, 0), I(op::DIV), I(op::RETURN, 0)}, "m-div", {num(1.0f)}},
        {"minus", {I(op::PUSHNIL, 0), I(op::MINUS), I(op::RETURN, 0)}, "m-minus", {nil()}},
        {"error 1", {I(op::PUSHINT, operand_s(1)), I(op::ERROR1), I(op::RETURN, 0)}, "m-error1", {num(1.0f)}},
        {"error 2", {I(op::ERROR2), I(op::RETURN, 0)}, "m-error2", {}},
        {"error 3", {I(op::ERROR3), I(op::RETURN, 0)}, "m-error3", {}},
    };
    for (const Row& row : rows) {
        // Cleared for each row, so the comparison below also proves that the error was raised no
        // more than once.
        messages.clear();
        EXPECT_EQ(run_program(row.program), row.expected) << row.name;
        EXPECT_EQ(messages, std::vector<std::string>{row.message}) << row.name;
        // The fake's own call list keeps growing over the rows, so the newest entry is the one
        // that belongs to this row's state.
        EXPECT_EQ(raise.calls.back().arg(0), last_state_) << row.name;
    }
    // Division by zero follows IEEE rules.
    const Results r = run_program({I(op::PUSHINT, operand_s(1)), I(op::PUSHINT, operand_s(0)), I(op::DIV), I(op::RETURN, 0)});
    // Stops the test before the first result is read if there is none.
    ASSERT_EQ(r.size(), 1u);
    float q;
    // The payload is the float's bit pattern, so the bytes are copied; a plain conversion would
    // turn the integer into a different number.
    std::memcpy(&q, &r[0].second, 4);
    EXPECT_TRUE(std::isinf(q));
}

// The called value is the number 7 and not a function: it selects a record in the state's command
// table, and the 5 above it is the argument. The command reads that argument, pushes 10 and
// answers 1, the number of its results, so 10 is what remains in the frame.
TEST_F(ScriptVm, NumberedCallReachesTheCommandRecord) {
    FakeFn command(0, 0);
    const uint32_t cell = heap(4, 4);
    FakeVtable(cell).slot(0, command);
    std::vector<float> seen;
    command.args(1).body([&](const FakeCall& c) {
        const uint32_t s = c.arg(0);
        seen.push_back(static_cast<float>(GuestCall(0x0009F2A0).args({s, 1}).pops(0).result(Result::X87).run().st0));
        GuestCall(0x0009F350).args({s, bits(10.0f)}).pops(0).run();
        g_eax = 1;
    });
    const uint32_t records = heap(40 * 8, 4);
    // A record takes 40 bytes and the word for the command lies at offset 36, so record 7 has it
    // at byte 316.
    wr32(records + 40 * 7 + 36, rd32(cell));
    Image im;
    image(im, {I(op::PUSHINT, operand_s(7)), I(op::PUSHINT, operand_s(5)), I(op::CALLNUMBERED, operand_ab(0, 255)),
               I(op::RETURN, 0)});
    const Frame f = frame(im.b, im.closure, {});
    // Both fields belong to the planted state, so they can be set only now that frame() has made
    // it. A count of 8 makes 7 the last valid number.
    wr32(f.state + ScriptState::kCFunctionCount, 8);
    wr32(f.state + ScriptState::kCFunctions, records);
    EXPECT_EQ(run(f), (Results{num(10.0f)}));
    EXPECT_EQ(seen, std::vector<float>{5.0f});
}

TEST_F(ScriptVm, UnknownHandlerWordIsAnIndirectJump) {
    FakeFn elsewhere(0x00123450, 0);
    Image im;
    image(im, {I(op::PUSHINT, operand_s(1)), I(op::RETURN, 0)});
    // The opcode's entry now holds an address that is no handler of the machine. The dispatch must
    // go to whatever the table says instead of relying on a fixed set of addresses.
    wr32(kHandlerTable + 4 * opcode(op::PUSHINT), 0x00123450);
    const Frame f = frame(im.b, im.closure, {});
    // Called directly because run() would take the returned word as the address of the first
    // result, and after the detour to the fake it needn't be one.
    GuestCall(0x000B5400).args({f.state, f.closure, f.base}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(elsewhere.calls.size(), 1u);
}

TEST_F(ScriptVm, EntryRecordsThePcVariableAndCounts) {
    Image im;
    image(im, {I(op::NOP1), I(op::PUSHINT, operand_s(1)), I(op::RETURN, 0)});
    const Frame f = frame(im.b, im.closure, {});
    const uint32_t before = rd32(g_script_instruction_count);
    run(f);
    // The NOP1 without a handler counts too, which makes three.
    EXPECT_EQ(rd32(g_script_instruction_count) - before, 3u);
    // frame() clears the call record, so a word other than zero here was written by the run
    // itself.
    EXPECT_NE(rd32(f.info + ScriptCallInfo::kPc), 0u);
}

TEST_F(ScriptVm, LineHookOnNewLinesAndBackwardJumps) {
    // Line 1: the counter; line 2: add 1 and loop while below 2; line 3:
    // the return.
    Image im;
    // The jump ends at byte 18, and -14 takes it back to the ADDI at byte 4. The counter reaches
    // 1, loops once, reaches 2 and falls through to the RETURN.
    image(im, {I(op::PUSHINT, operand_s(0)), I(op::ADDI, operand_s(1)), I(op::GETLOCAL, 0), I(op::PUSHINT, operand_s(2)),
               I(op::JMPLT, operand_s(-14)), I(op::RETURN, 0)});
    im.b.set_line_info(im.proto, {0, 1, 5, 100});
    const Frame f = frame(im.b, im.closure, {});
    // A hook word other than zero in the state turns tracing on; the same word must arrive as the
    // hook's fourth argument.
    wr32(f.state + ScriptState::kLineHook, 0x00654320);
    FakeFn hook(0x000A0040, 0);
    std::vector<uint32_t> lines;
    const uint32_t code_start = im.b.at(im.b.get32(im.proto + 24));
    std::vector<uint32_t> positions;
    hook.args(4).body([&](const FakeCall& c) {
        lines.push_back(c.arg(2));
        // Two reads are needed: the call record holds the address of the pc variable, and the
        // variable holds the position. It is read inside the hook, while the run is under way.
        positions.push_back(rd32(rd32(f.info + ScriptCallInfo::kPc)) - code_start);
        EXPECT_EQ(c.arg(0), f.state);
        EXPECT_EQ(c.arg(1), f.base - 16);
        EXPECT_EQ(c.arg(3), 0x00654320u);
    });
    EXPECT_EQ(run(f), (Results{num(2.0f)}));
    // The first instruction, the new line, the backward jump on line 2, line
    // 3; the pc variable past the instruction being traced.
    EXPECT_EQ(lines, (std::vector<uint32_t>{1, 2, 2, 3}));
    // PUSHINT ends at byte 4 and ADDI at 8, seen twice because of the loop. The RETURN starts at
    // 18 and is 2 bytes long, which gives 20.
    EXPECT_EQ(positions, (std::vector<uint32_t>{4, 8, 8, 20}));
}

// Two declared parameters and one argument: local 0 is 1, local 1 is filled with nil, and local 2
// receives the table of extra arguments, or nil if no table could be made. The program then pushes
// locals 1 and 2 again, so five values come back.
TEST_F(ScriptVm, VariableArguments) {
    FakeFn table_of(0x000B4CB0, 0);
    for (bool with_table : {true, false}) {
        Image im;
        image(im, {I(op::GETLOCAL, 1), I(op::GETLOCAL, 2), I(op::RETURN, 0)}, 2);
        im.b.set_varargs(im.proto);
        // The packing stores the count under this name, so the string has to be in the image
        // before it is planted.
        const Ref count = im.b.string("count");
        const Ref packed = im.b.table(4);
        const Frame f = frame(im.b, im.closure, {Value::number(1.0f)});
        // Stands in for the making of the table: a ready one from the image, or 0 for the case
        // without memory.
        table_of.args(2).returns_eax(with_table ? im.b.at(packed) : 0);
        const Results r = run(f);
        ASSERT_EQ(r.size(), 5u) << with_table;
        EXPECT_EQ(r[0], num(1.0f));
        EXPECT_EQ(r[1], nil());
        EXPECT_EQ(r[3], nil());
        if (with_table) {
            EXPECT_EQ(r[2], (std::pair<int32_t, uint32_t>{kTagTable, im.b.at(packed)}));
            const uint32_t n =
                GuestCall(0x000B4B00).args({im.b.at(packed), test_name_hash("count")}).pops(0).result(Result::Eax).run().eax;
            EXPECT_EQ(rd32(n), static_cast<uint32_t>(kTagNumber));
            // No argument was left over after the parameters, and a count of 0 is still written.
            EXPECT_EQ(rdf(n + 4), 0.0f);
        } else {
            EXPECT_EQ(r[2], nil());
        }
        (void)count;
    }
}

// Both stores must report the error once, drop the keys and values above the target and leave the
// target as it was. The 5 is therefore the sole result.
TEST_F(ScriptVm, ListAndMapStoresIntoANonTableStoreNothing) {
    FakeFn type_error(0x0009FD30, 0);
    type_error.args(3);
    struct Row {
        const char* name;
        std::vector<Instruction> program;
        Results expected;
    } rows[] = {
        {"list into a number", {I(op::PUSHINT, operand_s(5)), I(op::PUSHINT, operand_s(1)), I(op::PUSHINT, operand_s(2)),
                                I(op::SETLIST, operand_ab(0, 2)), I(op::RETURN, 0)}, {num(5.0f)}},
        {"map into a number", {I(op::PUSHINT, operand_s(5)), I(op::PUSHSTRING, 0), I(op::PUSHINT, operand_s(2)),
                               I(op::SETMAP, 1), I(op::RETURN, 0)}, {num(5.0f)}},
    };
    for (const Row& row : rows) {
        type_error.calls.clear();
        Image im;
        image(im, row.program);
        const Frame f = frame(im.b, im.closure, {});
        EXPECT_EQ(run(f), row.expected) << row.name;
        // Fatal, because the lines below index the first call.
        ASSERT_EQ(type_error.calls.size(), 1u) << row.name;
        EXPECT_EQ(type_error.calls[0].arg(0), f.state);
        // The target sits in the frame's first slot, so the address passed to the error routine is
        // the base itself.
        EXPECT_EQ(type_error.calls[0].arg(1), f.base);
        EXPECT_EQ(type_error.calls[0].arg(2), 0x0017AD88u);
    }
    // A table whose record lacks the table tag word is no table either.
    type_error.calls.clear();
    Image im;
    image(im, {I(op::GETGLOBAL, 2), I(op::PUSHINT, operand_s(1)), I(op::SETLIST, operand_ab(0, 1)), I(op::RETURN, 0)});
    const Frame f = frame(im.b, im.closure, {});
    // The value in the global still has the table tag; what changes is the word in the record it
    // points to. It can be overwritten only after frame() has planted the record.
    wr32(im.b.at(im.t) + ScriptTable::kTagWord, 5);
    run(f);
    EXPECT_EQ(type_error.calls.size(), 1u);
}

// Reading a field of the number 5 reports one type error. When the error routine returns, nil
// takes the number's place, so the program carries on with a defined value.
TEST_F(ScriptVm, FailedCheckedReadCopiesNil) {
    FakeFn type_error(0x0009FD30, 0);
    type_error.args(3);
    EXPECT_EQ(run_program({I(op::PUSHINT, operand_s(5)), I(op::GETDOTTED, 0), I(op::RETURN, 0)}), (Results{nil()}));
    EXPECT_EQ(type_error.calls.size(), 1u);
}

// Programs that push, pop or read outside their stack must end with no results, and must not write
// beyond the room kept for the overflow. A store to a local far past the end is the exception: it
// is dropped and the program runs on to return 4.
TEST_F(ScriptVm, BytecodeThatOverrunsTheStackEndsTheRun) {
    FakeFn raise(0x0009FEC0, 0), give_up(0x000A04D0, 0);
    raise.args(2);
    give_up.args(2);
    struct Row {
        const char* name;
        std::vector<Instruction> program;
        // True when the run must stop early with an empty result; false when the program reaches
        // its RETURN with the value 4.
        bool ends;
    } rows[] = {
        {"a thousand nils", {I(op::PUSHNIL, 1023), I(op::PUSHINT, operand_s(1)), I(op::RETURN, 0)}, true},
        {"pushes past the end", {I(op::PUSHNIL, 40), I(op::PUSHNIL, 40), I(op::RETURN, 0)}, true},
        {"a local past the end", {I(op::PUSHINT, operand_s(3)), I(op::SETLOCAL, 1000), I(op::PUSHINT, operand_s(4)),
                                  I(op::RETURN, 0)}, false},
        {"pops below the frame", {I(op::PUSHINT, operand_s(3)), I(op::POP, 2), I(op::PUSHINT, operand_s(4)), I(op::RETURN, 0)},
         true},
        {"an addition with one value", {I(op::PUSHINT, operand_s(3)), I(op::ADD), I(op::RETURN, 0)}, true},
        // The frame's base is slot 1: local 18 is the last slot.
        {"a local read at the last slot", {I(op::GETLOCAL, 18), I(op::POP, 1), I(op::PUSHINT, operand_s(4)), I(op::RETURN, 0)},
         false},
        {"a local read past the last slot", {I(op::GETLOCAL, 19), I(op::PUSHINT, operand_s(4)), I(op::RETURN, 0)}, true},
        {"an indexed read past the last slot",
         {I(op::PUSHINT, operand_s(3)), I(op::GETINDEXED, 19), I(op::PUSHINT, operand_s(4)), I(op::RETURN, 0)}, true},
        {"a local's field past the last slot",
         {I(op::GETLOCALFIELD, operand_ab(19, 0)), I(op::PUSHINT, operand_s(4)), I(op::RETURN, 0)}, true},
    };
    for (const Row& row : rows) {
        Image im;
        image(im, row.program);
        const Frame f = frame(im.b, im.closure, {});
        // 20 slots for use, 40 more once the limit is raised, then 4 more in
        // the array that must stay untouched.
        const uint32_t stack = rd32(f.state + ScriptState::kStack);
        wr32(f.state + ScriptState::kStackSize, 20);
        // The last usable slot is 19. The base is slot 1, so local 18 is slot 19 and may be read,
        // while local 19 would be slot 20 and ends the run.
        wr32(f.state + ScriptState::kStackLast, stack + 8 * 19);
        // Slots 60 to 63 are the end of the 64-slot array. Each guard holds its own number, so a
        // guard copied over another would show as well.
        for (uint32_t k = 60; k < 64; k++) wr32(stack + 8 * k, 0xDEAD0000 + k);
        // Google Test allows one capture at a time, so it has to be ended within the same pass,
        // before the next row starts its own.
        testing::internal::CaptureStderr();
        const Results r = run(f);
        const std::string log = testing::internal::GetCapturedStderr();
        for (uint32_t k = 60; k < 64; k++) EXPECT_EQ(rd32(stack + 8 * k), 0xDEAD0000 + k) << row.name;
        if (row.ends) {
            EXPECT_TRUE(r.empty()) << row.name;
        } else {
            EXPECT_EQ(r, (Results{num(4.0f)})) << row.name;
        }
        // The address comparison picks out the first row, the one whose log text is checked.
        if (&row == &rows[0]) {
            EXPECT_NE(log.find("[SCRIPT] stack overrun in bytecode at"), std::string::npos) << log;
        }
    }
}

}  // namespace

namespace VAVODO_TEST_FILE {

TEST_F(ScriptVm, CallsNestedPastTheLimitRaiseAStackOverflow) {
    // main calls itself: two instructions a level. The 200th nested call
    // still runs, the 201st raises the overflow error, which ends the
    // protected call; the next protected call may nest as deep again.
    ImagePlanter().cstr(0x0017A894, "s-overflow").cstr(0x0017A860, "%.*s").cstr(0x00700000, "main");
    // 2000 slots give 200 levels ten slots each, so that the depth of calls and not the stack's
    // size is what stops the recursion.
    ScriptImageBuilder b{2000, 8, 8};
    const Ref name = b.string("main");
    const Ref proto = b.proto(code({I(op::GETGLOBAL, 0), I(op::CALL, operand_ab(0, 0)), I(op::RETURN, 0)}), 0, 0);
    b.set_strings(proto, {name});
    // The prototype finds itself through the global "main"; this builder has eight global nodes,
    // hence the mask of 7.
    b.set_node(b.globals(), test_name_hash("main") & 7, Value::string(name), Value::function(b.script_closure(proto)));
    const uint32_t state = plant(b);
    // The second pass shows that the depth count was restored after the error. Had it stayed at
    // the limit, far fewer than 400 instructions would run.
    for (int run = 0; run < 2; run++) {
        // Both counters are global and run on between calls, so they are reset for the exact count
        // and for the error text to be found at the start of the buffers.
        wr32(g_script_instruction_count, 0);
        wr32(g_script_error_buffer_count, 0);
        GuestCall(0x0009F420).args({state, 0x00700000}).pops(0).run();
        const uint32_t status = GuestCall(0x000A05E0).args({state, 0, 0}).pops(0).result(Result::Eax).run().eax;
        EXPECT_EQ(status, 1u) << run;
        // 200 levels run GETGLOBAL and CALL, two instructions each; no level gets as far as its
        // RETURN.
        EXPECT_EQ(rd32(g_script_instruction_count), 400u) << run;
        EXPECT_EQ(guest_text(g_script_error_buffers), "s-overflow") << run;
        // The failed call has unwound completely: the top is back at the first slot, with neither
        // the function nor a result left.
        EXPECT_EQ(rd32(state), rd32(state + ScriptState::kStack)) << run;
    }
}

}  // namespace
