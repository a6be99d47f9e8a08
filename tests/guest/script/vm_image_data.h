// The image data the script virtual machine reads, as the script tests, the
// script fuzz target and the script benchmark plant it: the 50 handlers
// permuted across the opcodes with their lengths, odd message texts, the
// type names and the nil object. Free of the test framework.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "guest/script/script_layout.h"
#include "runtime/guest_memory.h"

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

// The opcode handler i serves.
inline uint32_t vm_handler_opcode(uint32_t i) { return (7 * i + 3) % 50; }
// The opcode of a handler's entry address (or of an extra opcode of `op`);
// 64 for an address that names neither.
inline uint32_t vm_opcode(uint32_t handler) {
    if (handler >= 0x100 && handler < 0x140) return handler - 0x100;
    for (uint32_t i = 0; i < 50; i++)
        if (kVmHandlers[i].address == handler) return vm_handler_opcode(i);
    return 64;
}

// The image data the machine reads: handler i serves opcode
// vm_handler_opcode(i); opcode 50 ends, 51 and 52 are one-byte forms
// of the 2- and 4-byte integer pushes, 53 to 63 have no handler; odd
// message texts, the type names and the nil object. `lengths` gets each
// opcode's length, `opcode_of` handler i's opcode.
inline void plant_vm_image_data(uint8_t (&lengths)[64], uint32_t (&opcode_of)[50]) {
    const uint32_t kSizes = 0x001B11F8, kHandlerTable = 0x000B5D6C;
    for (uint32_t i = 0; i < 50; i++) {
        const uint32_t opcode = vm_handler_opcode(i);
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
    const struct {
        uint32_t at;
        const char* text;
    } texts[] = {
        {0x0017AF28, "m-add"},   {0x0017AEF4, "m-addi"},   {0x0017AEC4, "m-sub"},       {0x0017AE90, "m-mult"},
        {0x0017AE64, "m-div"},   {0x0017AE34, "m-minus"},  {0x0017AE08, "m-error1"},    {0x0017ADE4, "m-error2"},
        {0x0017ADC0, "m-error3"}, {0x0017AD90, "order %s %s"}, {0x0017AD88, "v-index"}, {0x0017A71C, "count"},
    };
    for (const auto& t : texts) vavodo_copy_in(t.at, t.text, static_cast<uint32_t>(std::strlen(t.text)) + 1);
    for (uint32_t t = 0; t < 6; t++) {
        const std::string name = "type" + std::to_string(t);
        vavodo_copy_in(0x00710000 + 16 * t, name.c_str(), static_cast<uint32_t>(name.size()) + 1);
        wr32(0x0017AC50 + 4 * t, 0x00710000 + 16 * t);
    }
    wr32(script::g_script_nil_object, script::kTagNil);
}

}  // namespace vavodo_test
