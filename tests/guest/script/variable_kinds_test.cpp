// Which instruction last set a stack slot (the walk over the code with the
// planted stack effects), the variable kind it gives, and the type error
// that names the variable, raised by the machine itself.
#include <string>

#include "support/mapped_ram.h"
#include "vm_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Asks the routines for a slot's setter directly, and also through the type errors of running
// programs. The direct rows are checked against instruction words cut from the same bytes the
// proto was built from.
class ScriptVariableKinds : public VmBench {
protected:
    void SetUp() override {
        VmBench::SetUp();
        plant_debug_tables();
    }
    // The whole word of instruction k of `code`.
    uint32_t word_of(const std::vector<uint8_t>& code, uint32_t k) const {
        // Instructions differ in length, so instruction k is found only by stepping over the k
        // before it; the low six bits of a first byte select its length. The word is then put
        // together low byte first: a two-byte instruction 01 02 gives 0x0201.
        uint32_t pc = 0;
        for (uint32_t i = 0; i < k; i++) pc += lengths_[code[pc] & 0x3F];
        uint32_t w = 0;
        for (uint32_t b = 0; b < lengths_[code[pc] & 0x3F]; b++) w |= static_cast<uint32_t>(code[pc + b]) << (8 * b);
        return w;
    }
};

// Each row calls the walk at 0x0009F900 alone, without running the program. It answers the word of
// the setting instruction, not its index, so the expected index is turned into a word before
// comparing.
TEST_F(ScriptVariableKinds, LastInstructionThatSetASlot) {
    struct Row {
        const char* name;
        std::vector<Instruction> program;
        int16_t params;
        bool varargs;
        // `last` is the index of the instruction being asked about, whose own effect does not
        // count. `position` is the stack slot, counted from the first parameter.
        uint32_t last, position;
        int32_t setter;  // -1: none
    };
    // Slots are numbered by following pushes and pops. In "popped", two integers fill slots 0 and
    // 1, POP frees slot 1 and the global read at index 3 fills it again. Varargs add the argument
    // table after the parameters, so with one parameter the first push lands in slot 2. The two
    // jump rows differ in reach: operand 4 is followed and the jump itself becomes the setter,
    // while 5 passes the index, so the value is popped and the integer takes slot 0. Return and
    // tail call empty the stack for the code after them.
    const Row rows[] = {
        {"global read", {I(op::GETGLOBAL, 2), I(op::GETDOTTED, 0)}, 0, false, 1, 0, 0},
        {"field read", {I(op::GETGLOBAL, 2), I(op::GETDOTTED, 0), I(op::NOT)}, 0, false, 2, 0, 1},
        {"local read", {I(op::GETLOCAL, 0), I(op::GETDOTTED, 0)}, 1, false, 1, 1, 0},
        {"field of a local", {I(op::GETLOCALFIELD, operand_ab(0, 3)), I(op::GETDOTTED, 0)}, 1, false, 1, 1, 0},
        {"call result", {I(op::GETGLOBAL, 4), I(op::PUSHINT, operand_s(1)), I(op::CALL, operand_ab(0, 1)), I(op::NOT)}, 0, false,
         3, 0, 2},
        {"all results of a call count as one", {I(op::GETGLOBAL, 4), I(op::CALL, operand_ab(0, 255)), I(op::PUSHINT2, 7), I(op::NOT)},
         0, false, 3, 1, 2},
        {"a parameter", {I(op::NOT)}, 2, false, 0, 1, -1},
        {"the argument table", {I(op::GETLOCAL, 0), I(op::NOT)}, 1, true, 1, 2, 0},
        {"nils", {I(op::PUSHNIL, 2), I(op::NOT)}, 0, false, 1, 1, 0},
        {"popped", {I(op::PUSHINT, operand_s(1)), I(op::PUSHINT, operand_s(2)), I(op::POP, 1), I(op::GETGLOBAL, 2), I(op::NOT)}, 0,
         false, 4, 1, 3},
        {"list store pops its values", {I(op::GETGLOBAL, 2), I(op::PUSHINT, operand_s(1)), I(op::SETLIST, operand_ab(0, 1)),
                                        I(op::PUSHINT2, 9), I(op::NOT)}, 0, false, 4, 1, 3},
        {"map store", {I(op::GETGLOBAL, 2), I(op::PUSHSTRING, 0), I(op::PUSHINT, operand_s(1)), I(op::SETMAP, 1),
                       I(op::PUSHINT2, 9), I(op::NOT)}, 0, false, 5, 1, 4},
        {"kept by a forward jump", {I(op::GETGLOBAL, 2), I(op::JMPONT, operand_s(4)), I(op::PUSHINT, operand_s(1)), I(op::NOT)}, 0,
         false, 3, 0, 1},
        {"jump past the index pops", {I(op::GETGLOBAL, 2), I(op::JMPONF, operand_s(5)), I(op::PUSHINT, operand_s(1)), I(op::NOT)},
         0, false, 3, 0, 2},
        {"return", {I(op::PUSHINT, operand_s(1)), I(op::RETURN, 0), I(op::GETGLOBAL, 2), I(op::NOT)}, 0, false, 3, 0, 2},
        {"tail call", {I(op::GETGLOBAL, 4), I(op::TAILCALL, operand_ab(0, 0)), I(op::GETGLOBAL, 2), I(op::NOT)}, 0, false, 3, 0, 2},
        {"slot above the walk's top", {I(op::GETGLOBAL, 2)}, 0, false, 1, 3, -1},
    };
    for (const Row& row : rows) {
        ScriptImageBuilder b;
        const std::vector<uint8_t> bytes = code(row.program);
        const Ref proto = b.proto(bytes, row.params);
        if (row.varargs) b.set_varargs(proto);
        plant(b);
        const uint32_t got =
            GuestCall(0x0009F900).args({b.at(proto), row.last, row.position}).pops(0).result(Result::Eax).run().eax;
        // A slot without a setter, such as a parameter or one above the top, answers 0.
        EXPECT_EQ(got, row.setter < 0 ? 0u : word_of(bytes, static_cast<uint32_t>(row.setter))) << row.name;
    }
}

// Each program runs until an index into a number raises the type error. The fake in place of the
// formatted error records which format was chosen and what was handed to it.
TEST_F(ScriptVariableKinds, TypeErrorNamesTheVariable) {
    FakeFn formatted(0x000B47C0, 0);
    struct Seen {
        uint32_t format, verb, kind;
        std::string name;
    } seen{};
    formatted.args(6).body([&](const FakeCall& c) {
        seen.format = c.arg(1);
        seen.verb = c.arg(2);
        // Only the long format carries a kind and a name. With the short one, arguments 3 and 4
        // mean something else and must not be read as a text address.
        seen.kind = c.arg(1) == 0x0017A830 ? c.arg(3) : 0;
        seen.name = c.arg(1) == 0x0017A830 && c.arg(4) ? guest_text(c.arg(4)) : "";
    });
    ImagePlanter().cstr(0x0017A830, "%s %s %s %s").cstr(0x0017A810, "%s %s");
    struct Row {
        const char* name;
        std::vector<Instruction> program;
        int16_t params;
        uint32_t kind;
        std::string variable;
    };
    // String operands index the list speed, x, T, f. The "field" row reads T.x, which is 5, and
    // then fails on .x of that number, so the variable named is the field the number came from. A
    // constant or a call result has no variable, which is shown by kind 0 and the short format.
    const Row rows[] = {
        {"global", {I(op::GETGLOBAL, 0), I(op::GETDOTTED, 1), I(op::END)}, 0, 0x0017A43C, "speed"},
        {"local", {I(op::GETLOCAL, 0), I(op::GETDOTTED, 1), I(op::END)}, 1, 0x0017A808, "hp"},
        {"field", {I(op::GETGLOBAL, 2), I(op::GETDOTTED, 1), I(op::GETDOTTED, 1), I(op::END)}, 0, 0x0017A800, "x"},
        {"field of a local", {I(op::GETLOCALFIELD, operand_ab(1, 1)), I(op::GETDOTTED, 1), I(op::END)}, 2, 0x0017A800, "x"},
        {"no variable", {I(op::PUSHINT, operand_s(5)), I(op::GETDOTTED, 1), I(op::END)}, 0, 0, ""},
        {"a call result", {I(op::GETGLOBAL, 3), I(op::CALL, operand_ab(0, 1)), I(op::GETDOTTED, 1), I(op::END)}, 0, 0, ""},
    };
    for (const Row& row : rows) {
        // Cleared for each row, so a program that raises nothing fails its checks instead of
        // passing on the row before.
        seen = Seen{};
        ScriptImageBuilder b(64, 8, 16);
        const Ref speed = b.string("speed"), x = b.string("x"), t = b.string("T"), f = b.string("f"), hp = b.string("hp");
        const Ref proto = b.proto(code(row.program), row.params);
        b.set_strings(proto, {speed, x, t, f});
        b.set_locals(proto, {{hp, 0, 10}, {t, 0, 10}});
        const Ref table = b.table(4);
        b.set_node(table, test_name_hash("x") & 3, Value::string(x), Value::number(5.0f));
        // The globals have 16 nodes here, so hash & 15 is a name's main node. speed, T and f need
        // three different nodes, as one node holds one key.
        b.set_node(b.globals(), test_name_hash("speed") & 15, Value::string(speed), Value::number(5.0f));
        b.set_node(b.globals(), test_name_hash("T") & 15, Value::string(t), Value::table(table));
        const Ref returns_number = b.proto(code({I(op::PUSHINT, operand_s(2)), I(op::RETURN, 0)}));
        b.set_node(b.globals(), test_name_hash("f") & 15, Value::string(f), Value::function(b.script_closure(returns_number)));
        const Ref closure = b.script_closure(proto);
        // Slot 0 is the number that the "local" row indexes; slot 1 is the table whose x the
        // "field of a local" row reads.
        const Frame fr = frame(b, closure, {Value::number(3.0f), Value::table(table)});
        run(fr);
        EXPECT_EQ(seen.format, row.kind ? 0x0017A830u : 0x0017A810u) << row.name;
        EXPECT_EQ(seen.verb, 0x0017AD88u) << row.name;
        EXPECT_EQ(seen.kind, row.kind) << row.name;
        EXPECT_EQ(seen.name, row.variable) << row.name;
    }
}

// Marks a script takes out of a global, the call records they name on
// page zero, one byte short of the end of mapped memory, and ending at its
// last byte: the type error over the second one finds the first as the
// nearest call below its slot and asks for the variable only through a
// record that is all there; otherwise it names none.
TEST_F(ScriptVariableKinds, AMarkFromAGlobalIsFollowedOnlyToARecordThatIsThere) {
    // A call record is 20 bytes, so one at end - 20 fits exactly and one at end - 19 lacks its
    // last byte.
    const uint32_t end = 0x03F00000;  // the first unmapped byte
    MappedRam ram(end);
    FakeFn formatted(0x000B47C0, 0), setter(0x0009F900, 0);
    formatted.args(6);
    // The walk is replaced and finds no setter, so even the followed record gives the short
    // format. What tells the rows apart is whether the walk was asked at all.
    setter.args(3).returns_eax(0);
    ImagePlanter().cstr(0x0017A830, "%s %s %s %s").cstr(0x0017A810, "%s %s");
    const struct {
        const char* name;
        uint32_t record;
        bool followed;
    } rows[] = {
        {"a record on page zero", 0x100, false},
        {"a record one byte short of the end", end - 19, false},
        {"a record that ends at the last mapped byte", end - 20, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        formatted.calls.clear();
        setter.calls.clear();
        ScriptImageBuilder b(64, 8, 16);
        const Ref m = b.string("m"), x = b.string("x");
        // The two global reads put the same mark in slots 0 and 1; indexing slot 1 raises the
        // error.
        const Ref proto = b.proto(code({I(op::GETGLOBAL, 0), I(op::GETGLOBAL, 0), I(op::GETDOTTED, 1), I(op::END)}));
        b.set_strings(proto, {m, x});
        b.set_node(b.globals(), test_name_hash("m") & 15, Value::string(m), Value::raw(kTagMark, row.record));
        const Ref closure = b.script_closure(proto);
        const Frame fr = frame(b, closure, {});
        if (row.followed) {
            // The record of a call of the same closure at its start.
            const uint32_t pc_var = heap(4, 4);
            // The record holds the address of a cell that in turn holds the code position, here
            // the start of the proto's code. It is filled in after frame(), which gives the
            // closure's address.
            wr32(pc_var, rd32(b.at(proto) + 24));
            wr32(row.record, fr.closure);
            wr32(row.record + 4, pc_var);
            for (uint32_t k = 8; k < 20; k += 4) wr32(row.record + k, 0);
        }
        run(fr);
        ASSERT_EQ(formatted.calls.size(), 1u);
        EXPECT_EQ(formatted.calls[0].arg(1), 0x0017A810u) << "no variable named";
        EXPECT_EQ(setter.calls.size(), row.followed ? 1u : 0u) << "the kind asked of the record's call";
    }
}

TEST_F(ScriptVariableKinds, CaseWordOutsideTheRoutineIsAJump) {
    FakeFn elsewhere(0x00345670, 0);
    // The byte table gives the opcode's case number and the word table that case's address.
    // Changing the word sends a global read to the fake, which has to be reached.
    wr32(0x0009FC40 + 4 * rd8(0x0009FC4A + opcode(op::GETGLOBAL)), 0x00345670);
    ScriptImageBuilder b(64, 8, 16);
    const Ref speed = b.string("speed");
    const Ref proto = b.proto(code({I(op::GETGLOBAL, 0), I(op::NOT)}));
    b.set_strings(proto, {speed});
    const Frame fr = frame(b, b.script_closure(proto), {});
    // The type error's question about the slot the global read set.
    const uint32_t pc_var = heap(4, 4);
    wr32(fr.info + ScriptCallInfo::kPc, pc_var);
    // One byte into the second instruction, so NOT is the current one and the global read before
    // it is the setter of slot 0.
    wr32(pc_var, b.at(b.get32(proto + 24)) + lengths_[opcode(op::GETGLOBAL)] + 1);
    // The program is not run in this test, so the slot gets its value by hand.
    wr32(fr.base, kTagNumber);
    GuestCall(0x0009FB30).args({fr.state, fr.base, heap(4, 4)}).pops(0).result(Result::Eax).run();
    EXPECT_EQ(elsewhere.calls.size(), 1u);
}

}  // namespace

namespace VAVODO_TEST_FILE {

class ScriptCallerNames : public VmBench {
protected:
    void SetUp() override {
        VmBench::SetUp();
        plant_debug_tables();
    }
};

// The questions are asked inside the command, while the calls of main and f are both still active.
TEST_F(ScriptCallerNames, AScriptCallerNamesTheGlobalItCalled) {
    // main: f() through the global f; f: command 3, which asks for the
    // name of the call one level up (f's own).
    FakeFn command(0, 0);
    const uint32_t cell = heap(4, 4);
    FakeVtable(cell).slot(0, command);
    uint32_t kind = 0;
    std::string name;
    command.args(1).body([&](const FakeCall& c) {
        const uint32_t s = c.arg(0), record = heap(60, 4);
        for (uint32_t k = 0; k < 60; k += 4) wr32(record + k, 0);
        // Level 0 would be the command itself; level 1 is f. A failed ASSERT leaves only this
        // lambda, and kind then stays 0 for the check at the end.
        ASSERT_EQ(GuestCall(0x0009F520).args({s, 1, record}).pops(0).result(Result::Eax).run().eax, 1u);
        // The last word of the 60-byte record identifies the call found, and the name's address is
        // written over the word at offset 8.
        kind = GuestCall(0x0009FC80).args({s, rd32(record + 56), record + 8}).pops(0).result(Result::Eax).run().eax;
        name = kind ? guest_text(rd32(record + 8)) : "";
        g_eax = 0;
    });
    const uint32_t records = heap(40 * 4, 4);
    // Command records are 40 bytes with the function's address in the last word. Number 3 is the
    // fourth record, so the count set below must be at least 4.
    wr32(records + 40 * 3 + 36, rd32(cell));
    ScriptImageBuilder b(64, 8, 16);
    const Ref fname = b.string("f");
    const Ref inner = b.proto(code({I(op::PUSHINT, operand_s(3)), I(op::CALLNUMBERED, operand_ab(0, 0)), I(op::END)}));
    b.set_node(b.globals(), test_name_hash("f") & 15, Value::string(fname), Value::function(b.script_closure(inner)));
    const Ref outer = b.proto(code({I(op::GETGLOBAL, 0), I(op::CALL, operand_ab(0, 0)), I(op::END)}));
    // Only the outer proto has strings: the name comes from the caller's global read, not from f's
    // own code.
    b.set_strings(outer, {fname});
    const Frame fr = frame(b, b.script_closure(outer), {});
    wr32(fr.state + ScriptState::kCFunctionCount, 4);
    wr32(fr.state + ScriptState::kCFunctions, records);
    run(fr);
    ASSERT_EQ(command.calls.size(), 1u);
    EXPECT_EQ(kind, 0x0017A43Cu);
    EXPECT_EQ(name, "f");
}

}  // namespace
