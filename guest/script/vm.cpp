// The virtual machine's instruction format: opcode lengths from the image's
// size table and the instruction counting over code.
#include "guest/crt/crt.h"
#include "guest/script/script_values.h"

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

namespace {

const uint32_t kCountKeyText = 0x0017A71C, kOrderFormat = 0x0017AD90;
const uint32_t kOrderMessageBytes = 256;

}  // namespace

// (state, first extra argument): the extra arguments packed into a table
// under 1, 2, ... with their count under the interned count key, the table
// left in place of them; without a table nil stands there, and without the
// key's string no count is stored; pops 0.
void sub_000B5350() {
    const uint32_t state = vavodo_arg(0), first = vavodo_arg(1);
    vavodo_call_cdecl(sub_000B4CB0, 0x000B5351, {state, 0});
    const uint32_t table = g_eax;
    if (table != 0) {
        uint32_t count = 0;
        for (uint32_t v = first; v < state_top(state); v += ScriptValue::kSize) {
            vavodo_call_cdecl(sub_000B4F20, 0x000B5352, {state, table, ++count});
            if (g_eax != 0) copy_value(g_eax, v);
        }
        vavodo_call_cdecl(sub_000B4940, 0x000B5353, {state, kCountKeyText});
        if (g_eax != 0) {
            const float n = vavodo_f32(static_cast<double>(count));
            vavodo_call_cdecl(sub_000B4F50, 0x000B5354, {state, table, g_eax, vavodo_bits(n)});
        }
    }
    wr32(state + ScriptState::kTop, first);
    push_value(state, table ? kTagTable : kTagNil, table, 0x000B5355);
    vavodo_ret();
}

// (state, l, r, top): eax 1 when l orders before r: numbers as floats,
// strings by their order; any other pair raises the order error and gives
// 0; pops 0.
void sub_000B52B0() {
    const uint32_t state = vavodo_arg(0), l = vavodo_arg(1), r = vavodo_arg(2);
    const int32_t lt = value_tag(l), rt = value_tag(r);
    uint32_t less = 0;
    if (lt == kTagNumber && rt == kTagNumber) {
        less = rdf(l + ScriptValue::kPayload) < rdf(r + ScriptValue::kPayload) ? 1 : 0;
    } else if (lt == kTagString && rt == kTagString) {
        vavodo_call_cdecl(sub_000B5240, 0x000B52B1, {value_payload(l), value_payload(r)});
        less = static_cast<int32_t>(g_eax) < 0 ? 1 : 0;
    } else {
        const uint32_t mark = g_esp;
        const uint32_t buffer = vavodo_locals(kOrderMessageBytes + 8, 4), args = buffer + kOrderMessageBytes;
        wr32(args, type_name(lt));
        wr32(args + 4, type_name(rt));
        crt_format_into(buffer, kOrderMessageBytes, kOrderFormat, args);
        vavodo_call_cdecl(sub_0009FEC0, 0x000B52B2, {state, buffer});
        vavodo_locals_release(mark);
    }
    g_eax = less;
    vavodo_ret();
}

// (state, base, top, line hook): line tracing before an instruction: the
// hook runs on a new line or a backward jump; pops 0.
void sub_000B5090() {
    const uint32_t state = vavodo_arg(0), base = vavodo_arg(1), top = vavodo_arg(2), hook = vavodo_arg(3);
    const uint32_t info = value_payload(slot_add(base, -1));
    const uint32_t proto = rd32(rd32(info + ScriptCallInfo::kClosure) + ScriptClosure::kFunction);
    vavodo_call_cdecl(sub_000B5060, 0x000B5091, {rd32(proto + ScriptProto::kCode), rd32(rd32(info + ScriptCallInfo::kPc))});
    const int32_t n = static_cast<int32_t>(g_eax);
    if (n == 0) {
        wr32(info + ScriptCallInfo::kLine, 1);
        wr32(info + ScriptCallInfo::kLineIndex, 0);
        wr32(info + ScriptCallInfo::kLastTraced, 1);
    }
    vavodo_call_cdecl(sub_0009F570, 0x000B5092, {rd32(proto + ScriptProto::kLineInfo), static_cast<uint32_t>(n),
                                                 rd32(info + ScriptCallInfo::kLine), info + ScriptCallInfo::kLineIndex});
    const uint32_t line = g_eax;
    if (line != rd32(info + ScriptCallInfo::kLine) ||
        n <= static_cast<int32_t>(rd32(info + ScriptCallInfo::kLastTraced))) {
        wr32(info + ScriptCallInfo::kLine, line);
        wr32(state + ScriptState::kTop, top);
        vavodo_call_cdecl(sub_000A0040, 0x000B5093, {state, slot_add(base, -2), line, hook});
    }
    wr32(info + ScriptCallInfo::kLastTraced, static_cast<uint32_t>(n));
    vavodo_ret();
}
