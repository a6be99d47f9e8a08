// The virtual machine's bench: the image's size and handler tables planted
// with the 50 handlers permuted across the opcodes, odd message texts, and
// a run of one prototype on a frame built as the call machinery builds it.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "script_bench.h"

namespace vavodo_test {

// The handlers by their entry address, with the length each is built for.
struct VmHandler {
    uint32_t address;
    uint8_t length;
};
inline const VmHandler kVmHandlers[50] = {
    {0x000B553F, 4}, {0x000B5573, 2}, {0x000B5593, 4}, {0x000B55E7, 4}, {0x000B5616, 2}, {0x000B566B, 4},
    {0x000B56A1, 4}, {0x000B56C4, 2}, {0x000B56EB, 4}, {0x000B5708, 2}, {0x000B570F, 4}, {0x000B572E, 2},
    {0x000B5750, 4}, {0x000B5754, 2}, {0x000B5778, 2}, {0x000B5793, 2}, {0x000B57A5, 1}, {0x000B57C6, 2},
    {0x000B57E0, 4}, {0x000B5814, 2}, {0x000B5835, 4}, {0x000B5855, 4}, {0x000B5887, 4}, {0x000B58DF, 1},
    {0x000B5936, 4}, {0x000B597F, 2}, {0x000B59CA, 1}, {0x000B5A21, 1}, {0x000B5A78, 1}, {0x000B5ACF, 1},
    {0x000B5B07, 1}, {0x000B5B22, 4}, {0x000B5B3A, 4}, {0x000B5B53, 4}, {0x000B5B84, 4}, {0x000B5BBA, 4},
    {0x000B5BF0, 4}, {0x000B5C0A, 4}, {0x000B5C24, 4}, {0x000B5C38, 4}, {0x000B5C4C, 4}, {0x000B5C5E, 4},
    {0x000B5C70, 1}, {0x000B5C87, 1}, {0x000B5C9A, 1}, {0x000B5CAD, 1}, {0x000B5CC0, 4}, {0x000B5D17, 1},
    {0x000B5D23, 2}, {0x000B5D3C, 4},
};
// Handler names used by the programs.
namespace op {
const uint32_t CALL = 0x000B553F, GETLOCAL = 0x000B5573, GETLOCALFIELD = 0x000B5593, GETGLOBAL = 0x000B55E7;
const uint32_t PUSHSELF = 0x000B5616, GETDOTTED = 0x000B566B, PUSHINT = 0x000B56A1, PUSHINT2 = 0x000B56C4;
const uint32_t PUSHSTRING = 0x000B56EB, PUSHSTRING2 = 0x000B5708, PUSHNUM = 0x000B570F, PUSHNUM2 = 0x000B572E;
const uint32_t PUSHNEGNUM = 0x000B5750, PUSHNEGNUM2 = 0x000B5754, PUSHNIL = 0x000B5778, POP = 0x000B5793;
const uint32_t GETTABLE = 0x000B57A5, GETINDEXED = 0x000B57C6, CALLNUMBERED = 0x000B57E0, SETLOCAL = 0x000B5814;
const uint32_t SETGLOBAL = 0x000B5835, SETTABLE = 0x000B5855, SETLIST = 0x000B5887, ADD = 0x000B58DF;
const uint32_t ADDI = 0x000B5936, ADDI2 = 0x000B597F, SUB = 0x000B59CA, MULT = 0x000B5A21, DIV = 0x000B5A78;
const uint32_t MINUS = 0x000B5ACF, NOT = 0x000B5B07, JMPNE = 0x000B5B22, JMP = 0x000B5B3A, JMPEQ = 0x000B5B53;
const uint32_t JMPLT = 0x000B5B84, JMPLE = 0x000B5BBA, JMPGT = 0x000B5BF0, JMPGE = 0x000B5C0A;
const uint32_t JMPT = 0x000B5C24, JMPF = 0x000B5C38, JMPONT = 0x000B5C4C, JMPONF = 0x000B5C5E;
const uint32_t PUSHNILJMP = 0x000B5C70, ERROR1 = 0x000B5C87, ERROR2 = 0x000B5C9A, ERROR3 = 0x000B5CAD;
const uint32_t SETMAP = 0x000B5CC0, END = 0x000B5D17, RETURN = 0x000B5D23, TAILCALL = 0x000B5D3C;
// Opcodes with no handler (53 ... 63) and the shared ones that read the
// kept words with a length of 1.
const uint32_t NOP1 = 0x100 + 53, NOP2 = 0x100 + 54, NOP4 = 0x100 + 55;
const uint32_t KEPT_W = 0x100 + 52, KEPT_H = 0x100 + 51;
}  // namespace op

// The image data the machine reads, as the bench plants it: handler i
// serves opcode 7i + 3 mod 50; opcode 50 ends, 51 and 52 are one-byte forms
// of the 2- and 4-byte integer pushes, 53 to 63 have no handler; odd
// message texts, the type names and the nil object. `lengths` gets each
// opcode's length, `opcode_of` handler i's opcode.
inline void plant_vm_image_data(uint8_t (&lengths)[64], uint32_t (&opcode_of)[50]) {
    const uint32_t kSizes = 0x001B11F8, kHandlerTable = 0x000B5D6C;
    for (uint32_t i = 0; i < 50; i++) {
        const uint32_t opcode = (7 * i + 3) % 50;
        opcode_of[i] = opcode;
        wr32(kHandlerTable + 4 * opcode, kVmHandlers[i].address);
        lengths[opcode] = kVmHandlers[i].length;
    }
    wr32(kHandlerTable + 4 * 50, op::END);
    lengths[50] = 1;
    wr32(kHandlerTable + 4 * 51, op::PUSHINT2);
    lengths[51] = 1;
    wr32(kHandlerTable + 4 * 52, op::PUSHINT);
    lengths[52] = 1;
    for (uint32_t o = 53; o < 64; o++) lengths[o] = 1;
    lengths[54] = 2;
    lengths[55] = 4;
    for (uint32_t o = 0; o < 64; o++) wr32(kSizes + 4 * o, lengths[o]);
    ImagePlanter()
        .cstr(0x0017AF28, "m-add")
        .cstr(0x0017AEF4, "m-addi")
        .cstr(0x0017AEC4, "m-sub")
        .cstr(0x0017AE90, "m-mult")
        .cstr(0x0017AE64, "m-div")
        .cstr(0x0017AE34, "m-minus")
        .cstr(0x0017AE08, "m-error1")
        .cstr(0x0017ADE4, "m-error2")
        .cstr(0x0017ADC0, "m-error3")
        .cstr(0x0017AD90, "order %s %s")
        .cstr(0x0017AD88, "v-index")
        .cstr(0x0017A71C, "count");
    for (uint32_t t = 0; t < 6; t++) {
        ImagePlanter().cstr(0x00710000 + 16 * t, "type" + std::to_string(t));
        wr32(0x0017AC50 + 4 * t, 0x00710000 + 16 * t);
    }
    wr32(script::g_script_nil_object, script::kTagNil);
}

class VmBench : public ScriptBench {
protected:
    static const uint32_t kSizes = 0x001B11F8, kHandlerTable = 0x000B5D6C;

    void SetUp() override {
        ScriptBench::SetUp();
        plant_vm_image_data(lengths_, opcode_of_);
    }

    // The debug information's tables for the planted opcodes: stack effects
    // (0x0017A720, three bytes an opcode), the walk's case tables
    // (0x0009FAFB / 0x0009FAD0) and the variable kinds' (0x0009FC4A /
    // 0x0009FC40), each case table's words permuted against the order of
    // the routine's cases.
    void plant_debug_tables() {
        struct Effect {
            uint32_t handler;
            uint8_t push, pop;
            int walk_case;  // -1 the default
            int kind_case;  // -1 none
        };
        const Effect effects[] = {
            {op::CALL, 0, 0, 0, -1}, {op::CALLNUMBERED, 0, 0, 0, -1}, {op::TAILCALL, 0, 0, 1, -1},
            {op::RETURN, 0, 0, 2, -1}, {op::END, 0, 0, -1, -1}, {op::PUSHNIL, 0, 0, 3, -1}, {op::POP, 0, 0, 4, -1},
            {op::SETTABLE, 0, 3, 5, -1}, {op::SETLIST, 0, 0, 6, -1}, {op::SETMAP, 0, 0, 7, -1},
            {op::JMPONT, 0, 1, 8, -1}, {op::JMPONF, 0, 1, 9, -1}, {op::GETGLOBAL, 1, 0, -1, 1},
            {op::GETLOCAL, 1, 0, -1, 2}, {op::GETDOTTED, 1, 1, -1, 3}, {op::PUSHSELF, 2, 1, -1, 3},
            {op::GETLOCALFIELD, 1, 0, -1, 4}, {op::GETTABLE, 1, 2, -1, -1}, {op::GETINDEXED, 1, 1, -1, -1},
            {op::PUSHINT, 1, 0, -1, -1}, {op::PUSHINT2, 1, 0, -1, -1}, {op::PUSHSTRING, 1, 0, -1, -1},
            {op::PUSHSTRING2, 1, 0, -1, -1}, {op::PUSHNUM, 1, 0, -1, -1}, {op::PUSHNUM2, 1, 0, -1, -1},
            {op::PUSHNEGNUM, 1, 0, -1, -1}, {op::PUSHNEGNUM2, 1, 0, -1, -1}, {op::SETLOCAL, 0, 1, -1, -1},
            {op::SETGLOBAL, 0, 1, -1, -1}, {op::ADD, 1, 2, -1, -1}, {op::ADDI, 1, 1, -1, -1}, {op::ADDI2, 1, 1, -1, -1},
            {op::SUB, 1, 2, -1, -1}, {op::MULT, 1, 2, -1, -1}, {op::DIV, 1, 2, -1, -1}, {op::MINUS, 1, 1, -1, -1},
            {op::NOT, 1, 1, -1, -1}, {op::JMPNE, 0, 2, -1, -1}, {op::JMPEQ, 0, 2, -1, -1}, {op::JMPLT, 0, 2, -1, -1},
            {op::JMPLE, 0, 2, -1, -1}, {op::JMPGT, 0, 2, -1, -1}, {op::JMPGE, 0, 2, -1, -1}, {op::JMPT, 0, 1, -1, -1},
            {op::JMPF, 0, 1, -1, -1}, {op::PUSHNILJMP, 1, 0, -1, -1},
        };
        // Case c's action address: the routine's code in case order; the
        // tables hold them permuted (word k names case perm[k]).
        const uint32_t walk_perm[11] = {7, 2, 10, 0, 5, 9, 1, 4, 8, 3, 6};
        const uint32_t kind_perm[5] = {3, 0, 4, 1, 2};
        uint32_t walk_slot[11], kind_slot[5];
        for (uint32_t k = 0; k < 11; k++) {
            wr32(0x0009FAD0 + 4 * k, 0x0009F920 + 0x10 * walk_perm[k]);
            walk_slot[walk_perm[k]] = k;
        }
        for (uint32_t k = 0; k < 5; k++) {
            wr32(0x0009FC40 + 4 * k, 0x0009FB60 + 0x18 * kind_perm[k]);
            kind_slot[kind_perm[k]] = k;
        }
        for (uint32_t o = 1; o <= 46; o++) wr8(0x0009FAFB + o, static_cast<uint8_t>(walk_slot[10]));
        for (uint32_t o = 10; o <= 52; o++) wr8(0x0009FC4A + o, static_cast<uint8_t>(kind_slot[0]));
        for (const Effect& e : effects) {
            const uint32_t o = opcode(e.handler);
            wr8(0x0017A720 + 3 * o + 1, e.push);
            wr8(0x0017A720 + 3 * o + 2, e.pop);
            if (o >= 1 && o <= 46 && e.walk_case >= 0) wr8(0x0009FAFB + o, static_cast<uint8_t>(walk_slot[e.walk_case]));
            if (o >= 10 && e.kind_case >= 0) wr8(0x0009FC4A + o, static_cast<uint8_t>(kind_slot[e.kind_case]));
        }
    }

    // The opcode of a handler (or of the extra opcodes of `op`).
    uint8_t opcode(uint32_t handler) const {
        if (handler >= 0x100 && handler < 0x140) return static_cast<uint8_t>(handler - 0x100);
        for (uint32_t i = 0; i < 50; i++)
            if (kVmHandlers[i].address == handler) return static_cast<uint8_t>(opcode_of_[i]);
        ADD_FAILURE() << "no handler " << handler;
        return 0;
    }
    Instruction I(uint32_t handler, uint32_t operand = 0) const { return Instruction{opcode(handler), operand}; }
    std::vector<uint8_t> code(const std::vector<Instruction>& program) const { return assemble(program, lengths_); }

    // A frame as the call machinery makes it: the function slot (stack
    // slot 0) holds the mark of a fresh call record of `closure`, the
    // arguments follow.
    struct Frame {
        uint32_t state, closure, base, info;
    };
    Frame frame(ScriptImageBuilder& b, Ref closure, const std::vector<Value>& args) {
        for (uint32_t i = 0; i < args.size(); i++) b.stack_value(1 + i, args[i]);
        b.set_top(1 + static_cast<uint32_t>(args.size()));
        const uint32_t state = plant(b), stack = rd32(state + script::ScriptState::kStack);
        const uint32_t info = heap(script::ScriptCallInfo::kBytes, 4);
        for (uint32_t k = 0; k < script::ScriptCallInfo::kBytes; k += 4) wr32(info + k, 0);
        wr32(info, b.at(closure));
        wr32(stack, script::kTagMark);
        wr32(stack + 4, info);
        return Frame{state, b.at(closure), stack + 8, info};
    }
    // Runs the VM on the frame; answers the results (tag, payload).
    using Results = std::vector<std::pair<int32_t, uint32_t>>;
    Results run(const Frame& f) {
        const uint32_t first =
            GuestCall(0x000B5400).args({f.state, f.closure, f.base}).pops(0).result(Result::Eax).run().eax;
        Results r;
        for (uint32_t v = first; v < rd32(f.state); v += 8) r.emplace_back(tag_at(v), rd32(v + 4));
        return r;
    }
    static std::pair<int32_t, uint32_t> num(float f) { return {script::kTagNumber, bits(f)}; }
    static std::pair<int32_t, uint32_t> nil() { return {script::kTagNil, 0}; }

    uint8_t lengths_[64] = {};
    uint32_t opcode_of_[50] = {};
};

}  // namespace vavodo_test
