// The description of a function by option letters: source, current line,
// name and the function itself, each letter's action picked through the
// image's two switch tables.
#include "guest/script/case_rank.h"
#include "guest/script/script_values.h"

namespace script {

namespace {

const uint32_t kLetterIndex = 0x0009FE49, kLetterTable = 0x0009FE88;  // byte at kLetterIndex + letter 'S' ... 'n'
const uint32_t kLetterCases = 5, kCodeBegin = 0x0009FD90, kCodeEnd = 0x0009FE88;
const uint8_t kFirstLetter = 'S', kLastLetter = 'n', kInactive = '>';
enum Letter { kSource, kLine, kName, kFunction, kOther };

}  // namespace

}  // namespace script

using namespace script;

// (state, options, record): eax 1 when every option was served, 0 at the
// first it does not serve; a leading '>' describes the value at the top,
// popped at the end (0 with nothing above the stack's base); 0 for a mark
// whose call record is not followed; pops 0.
void sub_0009FD90() {
    const uint32_t state = vavodo_arg(0), options = vavodo_arg(1), record = vavodo_arg(2);
    const bool active = rd8(options) != kInactive;
    // The top value described needs one above the stack's base.
    if (!active && state_top(state) <= rd32(state + ScriptState::kStack)) {
        VAVODO_LOG_ONCE("[SCRIPT] description of the top value with an empty stack: nothing described\n");
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t func = active ? rd32(record + ScriptDebugInfo::kFunctionSlot) : slot_add(state_top(state), -1);
    // A mark whose call record the readers do not follow describes nothing.
    if (value_tag(func) == kTagMark && followed_call_record(func) == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    uint32_t served = 1;
    for (uint32_t p = active ? options : options + 1; served != 0 && rd8(p) != 0; p++) {
        const uint8_t c = rd8(p);
        if (c < kFirstLetter || c > kLastLetter) {
            served = 0;
            break;
        }
        const uint32_t word = rd32(kLetterTable + 4 * rd8(kLetterIndex + c));
        const int32_t letter = case_rank(kLetterTable, kLetterCases, word, kCodeBegin, kCodeEnd, kLetterCases);
        if (letter < 0 && (word < kCodeBegin || word >= kCodeEnd)) {
            vavodo_ijump(word);
            return;
        }
        switch (letter) {
        case kSource: vavodo_call_cdecl(sub_0009F6E0, 0x0009FD91, {state, record, func}); break;
        case kLine:
            vavodo_call_cdecl(sub_0009F600, 0x0009FD92, {func});
            wr32(record + ScriptDebugInfo::kLine, g_eax);
            break;
        case kName:
            if (active) {
                vavodo_call_cdecl(sub_0009FC80, 0x0009FD93, {state, func, record + ScriptDebugInfo::kName});
                wr32(record + ScriptDebugInfo::kNameKind, g_eax);
            }
            if (rd32(record + ScriptDebugInfo::kNameKind) == 0)
                vavodo_call_cdecl(sub_0009F880, 0x0009FD94, {state, func, record});
            break;
        case kFunction:
            // A running call's mark is its closure as a function value.
            if (value_tag(func) == kTagMark) {
                push_value(state, kTagFunction, rd32(value_payload(func) + ScriptCallInfo::kClosure), 0x0009FD95);
            } else {
                push_value(state, value_tag(func), value_payload(func), 0x0009FD96);
            }
            break;
        default: served = 0; break;
        }
    }
    if (served != 0 && !active) wr32(state + ScriptState::kTop, slot_add(state_top(state), -1));
    g_eax = served;
    vavodo_ret();
}
