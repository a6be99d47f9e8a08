// The virtual machine's instruction format: opcode lengths from the image's
// size table and the instruction counting over code.
#include "guest/crt/crt.h"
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

namespace {

// The rest of a text still to compare: its characters and its length.
struct Text {
    uint32_t chars, length;
};

}  // namespace

// (string a, string b): eax negative, 0 or positive as a orders before,
// equal to or after b, embedded NULs included; pops 0. The null reference
// is the empty text.
void sub_000B5240() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t empty = vavodo_locals(4, 4);
    wr32(empty, 0);
    Text l{a ? string_chars(a) : empty, string_length(a)}, r{b ? string_chars(b) : empty, string_length(b)};
    int32_t result = 0;
    for (;;) {
        crt_host_call(crt_strcmp, 0x000B5241, {l.chars, r.chars});
        result = static_cast<int32_t>(g_eax);
        if (result != 0) break;
        const uint32_t len = vavodo_guest_strlen(l.chars, l.length + 1);
        if (len >= l.length) {
            result = len == r.length ? 0 : -1;
            break;
        }
        if (len >= r.length) {
            result = 1;
            break;
        }
        l = Text{l.chars + len + 1, l.length - len - 1};
        r = Text{r.chars + len + 1, r.length - len - 1};
    }
    vavodo_locals_release(mark);
    g_eax = static_cast<uint32_t>(result);
    vavodo_ret();
}
