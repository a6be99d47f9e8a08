// The virtual machine's instruction format: opcode lengths from the image's
// size table and the instruction counting over code.
#include "guest/script/script_values.h"

namespace script {

namespace {

const uint32_t g_script_opcode_sizes = 0x001B11F8;  // one dword per opcode

uint32_t opcode_size(uint32_t op) {
    return rd32(g_script_opcode_sizes + 4 * (op & 0x3F));
}

}  // namespace

}  // namespace script

using namespace script;

// (opcode): eax the opcode's size entry; pops 0.
void sub_000B4FB0() {
    g_eax = opcode_size(vavodo_arg(0));
    vavodo_ret();
}

// (code start, position): eax the index of the instruction just before the
// position, -1 when none; pops 0. A size entry of 0 would never advance:
// the walk stops there.
void sub_000B5060() {
    const uint32_t code = vavodo_arg(0), position = vavodo_arg(1);
    int32_t count = 0;
    for (uint32_t pc = code; pc < position; count++) {
        const uint32_t size = opcode_size(rd8(pc));
        if (size == 0) {
            VAVODO_LOG_ONCE("[SCRIPT] opcode %u has no length\n", rd8(pc) & 0x3F);
            break;
        }
        pc += size;
    }
    g_eax = static_cast<uint32_t>(count - 1);
    vavodo_ret();
}
