// The script image target's seeds: relocatable script images made by the
// script tests' builder, each with a global function `main` that runs a short
// program (assembled for the VM bench's handlers permuted across the
// opcodes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "../guest/script/script_image_builder.h"
#include "../guest/script/vm_bench.h"
#include "guest_fuzz.h"

namespace vavodo_fuzz {

// Handler i serves opcode 7i + 3 mod 50, as on the VM bench; opcode 50 ends.
struct ScriptOpcodes {
    uint8_t lengths[64] = {};
    uint32_t handlers[53] = {};
    ScriptOpcodes() {
        for (uint32_t i = 0; i < 50; i++) {
            const uint32_t opcode = (7 * i + 3) % 50;
            handlers[opcode] = vavodo_test::kVmHandlers[i].address;
            lengths[opcode] = vavodo_test::kVmHandlers[i].length;
        }
        handlers[50] = vavodo_test::op::END, lengths[50] = 1;
        handlers[51] = vavodo_test::op::PUSHINT2, lengths[51] = 1;
        handlers[52] = vavodo_test::op::PUSHINT, lengths[52] = 1;
        for (uint32_t o = 53; o < 64; o++) lengths[o] = 1;
        lengths[54] = 2;
        lengths[55] = 4;
    }
    uint8_t opcode(uint32_t handler) const {
        for (uint8_t o = 0; o < 53; o++)
            if (handlers[o] == handler) return o;
        return 63;
    }
};

// A relocatable image (at guest `at`, the seed writer's memory) whose global
// `main` runs `program`, `damage` applied last; its bytes. The global
// `count` (string constant 0) holds what `count` gives, when given.
inline std::string script_image(uint32_t at, const std::vector<vavodo_test::Instruction>& program,
                                void (*damage)(vavodo_test::ScriptImageBuilder&) = nullptr,
                                vavodo_test::Value (*count)(vavodo_test::ScriptImageBuilder&) = nullptr) {
    using namespace vavodo_test;
    const ScriptOpcodes ops;
    ScriptImageBuilder b(32, 8, 8);
    const Ref name = b.string("main"), counter = b.string("count");
    const Ref proto = b.proto(assemble(program, ops.lengths), 0, 8);
    b.set_strings(proto, {counter, name});
    b.set_numbers(proto, {2.5f});
    b.set_node(b.globals(), test_name_hash("main") & 7, Value::string(name), Value::function(b.script_closure(proto)));
    if (count) b.set_node(b.globals(), test_name_hash("count") & 7, Value::string(counter), count(b));
    if (damage) damage(b);
    b.relocatable(at);
    std::string bytes(b.relocatable_bytes(), '\0');
    for (uint32_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(rd8(at + i));
    return bytes;
}

inline std::vector<std::string> script_seeds() {
    using namespace vavodo_test;
    const ScriptOpcodes ops;
    auto in = [&](uint32_t handler, uint32_t operand = 0) { return Instruction{ops.opcode(handler), operand}; };
    const uint32_t at = 0x00600000;
    const std::vector<Instruction> marks = {in(op::GETGLOBAL, 0), in(op::GETGLOBAL, 0), in(op::GETDOTTED, 0),
                                            in(op::END)};
    return {
        script_image(at, {in(op::PUSHINT, operand_s(7)), in(op::PUSHNUM, 0), in(op::ADD),
                                 in(op::SETGLOBAL, 0), in(op::END)}),
        script_image(at, {in(op::GETGLOBAL, 0), in(op::JMPF, operand_s(1)), in(op::PUSHNIL, 0),
                                 in(op::RETURN, 0)}),
        script_image(at, {in(op::JMP, operand_s(-4))}),
        // A numbered command, then a field of a function: the type error.
        script_image(at, {in(op::PUSHINT, operand_s(7)), in(op::CALLNUMBERED, operand_ab(0, 1)), in(op::GETGLOBAL, 1),
                          in(op::GETDOTTED, 0), in(op::RETURN, 0)}),
        // A listed field one byte into the recovery point's word, on a full
        // stack: the image is refused (loaded, the mask's push would break
        // to the image base's bytes as an address).
        script_image(at, {in(op::END)},
                     [](ScriptImageBuilder& b) {
                         b.set_top(b.stack_slots() - 1);
                         b.ref(script::ScriptState::kRecovery + 1, 0);
                     }),
        // A call mark below the top, its record at a null page: refused.
        script_image(at, {in(op::END)},
                     [](ScriptImageBuilder& b) {
                         b.put32(b.stack(), script::kTagMark);
                         b.put32(b.stack() + 4, 0x100);
                         b.set_top(1);
                     }),
        // Two call marks taken out of the global `count`, then a field of
        // the second: the type error's question about the variable finds
        // the first as the nearest call and must not follow its record
        // (on page zero; one byte short of the end of RAM; inside the image
        // with its closure one byte short of the end of RAM).
        script_image(at, marks, nullptr, [](ScriptImageBuilder&) { return Value::raw(script::kTagMark, 0x100); }),
        script_image(at, marks, nullptr,
                     [](ScriptImageBuilder&) { return Value::raw(script::kTagMark, kRamEnd - 19); }),
        script_image(at, marks, nullptr, [](ScriptImageBuilder& b) {
            const Ref record = b.reserve(20);
            b.put32(record, kRamEnd - 13);
            return Value::object(script::kTagMark, record);
        }),
    };
}

}  // namespace vavodo_fuzz
