// The virtual machine's bench: the image's size and handler tables planted
// (vm_image_data.h), and a run of one prototype on a frame built as the call
// machinery builds it.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "script_bench.h"
#include "vm_image_data.h"

namespace vavodo_test {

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
        const uint32_t o = vm_opcode(handler);
        if (o < 64) return static_cast<uint8_t>(o);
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
