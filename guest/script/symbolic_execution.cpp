// Which instruction last set a stack slot of a running script function:
// the prototype's code walked from its start up to the current
// instruction with each instruction's stack effect, in instruction indices
// throughout.
#include "guest/script/case_rank.h"
#include "guest/script/script_values.h"

namespace script {

namespace {

const uint32_t kCaseIndex = 0x0009FAFB, kCaseTable = 0x0009FAD0;  // byte at kCaseIndex + opcode 1 ... 46
const uint32_t kCaseCount = 11, kFirstTableOpcode = 1, kLastTableOpcode = 46, kLastOpcode = 52;
const uint32_t kCodeBegin = 0x0009F900, kCodeEnd = 0x0009FAD0;
const uint32_t g_script_opcode_properties = 0x0017A720;  // format, pushed, popped per opcode
const int32_t kSimulatedSlots = 256;

enum Effect {
    kCall, kTailCall, kReturn, kPushNil, kPop, kSetTable, kSetList, kSetMap, kJumpOnTrue, kJumpOnFalse, kDefault
};

// One decoded instruction of the walk.
struct Decoded {
    uint32_t position, length, op, word;
};
Decoded decode(uint32_t pc) {
    const uint32_t op = rd8(pc) & 0x3F, length = opcode_size(op) & 0xFF;
    const uint32_t word = length == 4 ? rd32(pc) : length == 2 ? rd16(pc) : rd8(pc);
    return Decoded{pc, length, op, word};
}

// The index of the instruction that starts at `target`, walking from the
// instruction `index` at `pc`; -1 when no instruction starts there.
int32_t index_at(uint32_t pc, int32_t index, uint32_t target) {
    while (pc < target) {
        const uint32_t length = opcode_size(rd8(pc)) & 0xFF;
        if (length == 0) return -1;
        pc += length;
        index++;
    }
    return pc == target ? index : -1;
}

}  // namespace

}  // namespace script

using namespace script;

// (prototype, instruction index, slot position): eax the whole instruction
// (opcode with its operand word) that last set the slot before the
// instruction at the index, 0 when none did or the code does not fit the
// walk; pops 0.
void sub_0009F900() {
    const uint32_t proto = vavodo_arg(0);
    const int32_t last = static_cast<int32_t>(vavodo_arg(1)), position = static_cast<int32_t>(vavodo_arg(2));
    // The index of the instruction that pushed each simulated slot, -1 none.
    int32_t pushed_by[kSimulatedSlots];
    uint32_t words[kSimulatedSlots];
    for (int32_t i = 0; i < kSimulatedSlots; i++) pushed_by[i] = -1;
    int32_t top = static_cast<int16_t>(rd16(proto + ScriptProto::kParams));
    if (rd16(proto + ScriptProto::kVarargs) != 0) top++;
    uint32_t result = 0;
    bool valid = top >= 0 && top <= kSimulatedSlots;
    uint32_t pc = rd32(proto + ScriptProto::kCode);
    for (int32_t index = 0; valid && index < last;) {
        const Decoded d = decode(pc);
        if (d.length == 0) {
            valid = false;
            break;
        }
        pc += d.length;
        const int32_t here = index++;
        if (d.op > kLastOpcode) continue;
        const uint32_t props = g_script_opcode_properties + 3 * d.op;
        int32_t push = rd8(props + 1), pop = rd8(props + 2);
        Effect effect = kDefault;
        if (d.op >= kFirstTableOpcode && d.op <= kLastTableOpcode) {
            const uint32_t word = rd32(kCaseTable + 4 * rd8(kCaseIndex + d.op));
            const int32_t rank = case_rank(kCaseTable, kCaseCount, word, kCodeBegin, kCodeEnd, kCaseCount);
            if (rank < 0) {
                valid = false;
                break;
            }
            effect = static_cast<Effect>(rank);
        }
        const int32_t a = static_cast<int32_t>(d.word >> 15), b = static_cast<int32_t>((d.word >> 6) & 0x1FF);
        const int32_t u = static_cast<int32_t>(d.word >> 6);
        switch (effect) {
        case kCall:
            pop = top - a;
            push = b == 255 ? 1 : b;
            break;
        case kTailCall: pop = top - b; break;
        case kReturn: pop = top - u; break;
        case kPushNil: push = u == 0 ? 1 : u; break;
        case kPop: pop = u; break;
        case kSetTable: pop = b; break;
        case kSetList: pop = b; break;  // the table stays, as in the machine
        case kSetMap: pop = 2 * u; break;
        case kJumpOnTrue:
        case kJumpOnFalse: {
            // A forward jump that does not pass the current instruction
            // keeps its value, which the jump then set.
            const int32_t target = index_at(pc, index, pc + static_cast<uint32_t>(static_cast<int32_t>(u - 0x1FFFFFF)));
            if (target > index && target <= last && top >= 1) {
                pushed_by[top - 1] = here;
                words[top - 1] = d.word;
                push = pop = 0;
                for (; index < target; index++) pc += opcode_size(rd8(pc)) & 0xFF;
            }
            break;
        }
        case kDefault: break;
        }
        top -= pop;
        if (top < 0 || push < 0 || top + push > kSimulatedSlots) {
            valid = false;
            break;
        }
        while (push-- > 0) {
            pushed_by[top] = here;
            words[top++] = d.word;
        }
    }
    if (valid && position >= 0 && position < kSimulatedSlots && pushed_by[position] >= 0) result = words[position];
    g_eax = result;
    vavodo_ret();
}
