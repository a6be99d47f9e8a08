// The interface functions through which C code works on the script stack:
// indices from the C base or the top, the push rule, reads that convert in
// place, globals by name or by hash, table reads and iteration, locals.
#include "guest/script/script_tables.h"

namespace script {

namespace {

const uint32_t kDefaultNumber = 0x0018AC58;

int32_t arg_index(uint32_t k) {
    return static_cast<int32_t>(vavodo_arg(k));
}

void push_copy(uint32_t state, uint32_t value, uint32_t ra) {
    push_value(state, value_tag(value), value_payload(value), ra);
}

}  // namespace

}  // namespace script

using namespace script;

// (state): eax the number of values above the C base; pops 0.
void sub_0009F210() {
    const uint32_t state = vavodo_arg(0);
    g_eax = static_cast<uint32_t>(slot_span(rd32(state + ScriptState::kCBase), state_top(state)));
    vavodo_ret();
}

// (state, index): the top at base + index (new slots nil), or moved by
// index + 1 for a negative index; pops 0.
void sub_0009F220() {
    const uint32_t state = vavodo_arg(0);
    const int32_t index = arg_index(1);
    if (index >= 0) {
        vavodo_call_cdecl(sub_0009FFF0, 0x0009F221, {state, rd32(state + ScriptState::kCBase), static_cast<uint32_t>(index)});
    } else {
        wr32(state + ScriptState::kTop, slot_add(state_top(state), index + 1));
    }
    vavodo_ret();
}

// (state, index): eax the tag, -1 for no value; pops 0.
void sub_0009F250() {
    const uint32_t slot = acceptable_slot(vavodo_arg(0), arg_index(1));
    g_eax = slot ? static_cast<uint32_t>(value_tag(slot)) : static_cast<uint32_t>(kTagNone);
    vavodo_ret();
}

// (state, tag): eax the type name; the mark of a running call is named as
// a function; a tag outside -1..6 as no value; pops 0.
void sub_0009F280() {
    g_eax = type_name(arg_index(1));
    vavodo_ret();
}

// (state, index): the value as a number on the x87 stack; a numeric string
// becomes that number in its slot; no value or no number: the image's
// default; pops 0.
void sub_0009F2A0() {
    const uint32_t slot = acceptable_slot(vavodo_arg(0), arg_index(1));
    float result = rdf(kDefaultNumber);
    if (slot != 0) {
        if (value_tag(slot) == kTagNumber) {
            result = rdf(slot + ScriptValue::kPayload);
        } else {
            vavodo_call_cdecl(sub_000B4FC0, 0x0009F2A1, {slot});
            if (g_eax == 0) result = rdf(slot + ScriptValue::kPayload);
        }
    }
    vavodo_fpush(result);
    vavodo_ret();
}

// (state, index): eax the characters of a string (a number becomes its
// string in its slot), 0 for any other value and for a string with no
// interned text; pops 0.
void sub_0009F2E0() {
    const uint32_t state = vavodo_arg(0), slot = acceptable_slot(state, arg_index(1));
    uint32_t chars = 0;
    if (slot != 0) {
        const int32_t tag = value_tag(slot);
        if (tag == kTagNumber) {
            vavodo_call_cdecl(sub_000B5000, 0x0009F2E1, {state, slot});
            chars = string_chars(value_payload(slot));
        } else if (tag == kTagString) {
            chars = string_chars(value_payload(slot));
        }
    }
    g_eax = chars;
    vavodo_ret();
}

// (state): pushes nil; pops 0.
void sub_0009F320() {
    push_value(vavodo_arg(0), kTagNil, 0, 0x0009F321);
    vavodo_ret();
}

// (state, float): pushes the number; pops 0.
void sub_0009F350() {
    push_value(vavodo_arg(0), kTagNumber, vavodo_arg(1), 0x0009F351);
    vavodo_ret();
}

// (state, text): pushes the string of the text (the null reference when no
// string has its hash), nil for text 0; pops 0.
void sub_0009F380() {
    const uint32_t state = vavodo_arg(0), text = vavodo_arg(1);
    if (text == 0) {
        push_value(state, kTagNil, 0, 0x0009F381);
    } else {
        vavodo_call_cdecl(sub_000B4990, 0x0009F382, {state, text, 0});
        push_value(state, kTagString, g_eax, 0x0009F383);
    }
    vavodo_ret();
}

// (state, name): pushes the global of that name, by reference; pops 0.
void sub_0009F3D0() {
    const uint32_t state = vavodo_arg(0);
    const uint32_t name = interned_string(state, name_hash(vavodo_arg(1)));
    if (name == 0) push_value(state, kTagNil, 0, 0x0009F3D1);
    else push_copy(state, find_string_ref(globals_of(state), name), 0x0009F3D2);
    vavodo_ret();
}

// (state, name): pushes the global whose name has the name's hash; pops 0.
void sub_0009F420() {
    const uint32_t state = vavodo_arg(0);
    push_copy(state, find_string_hash(globals_of(state), name_hash(vavodo_arg(1))), 0x0009F421);
    vavodo_ret();
}

// (state, index): the key at the top becomes the table's value for it; a
// value that is no table (after its error returned) leaves nil; pops 0.
void sub_0009F470() {
    const uint32_t state = vavodo_arg(0), t = index_slot(state, arg_index(1));
    const uint32_t top = state_top(state), key = slot_add(top, -1);
    vavodo_call_cdecl(sub_000B5120, 0x0009F471, {state, t});
    const uint32_t slot = g_eax;
    if (slot != 0) copy_value(key, slot);
    else set_value(key, kTagNil, 0);
    wr32(state + ScriptState::kTop, top);
    vavodo_ret();
}

// (state, index): the next entry after the key at the top: key and value
// on the stack and eax 1, or the key popped and eax 0; pops 0.
void sub_0009F4B0() {
    const uint32_t state = vavodo_arg(0);
    const uint32_t table = value_payload(index_slot(state, arg_index(1)));
    const uint32_t key = slot_add(state_top(state), -1);
    vavodo_call_cdecl(sub_000B4BA0, 0x0009F4B1, {state, table, key});
    const uint32_t node = g_eax;
    if (node != 0) {
        copy_value(key, node + ScriptNode::kKey);
        push_copy(state, node + ScriptNode::kValue, 0x0009F4B2);
        g_eax = 1;
    } else {
        wr32(state + ScriptState::kTop, key);
        g_eax = 0;
    }
    vavodo_ret();
}

// (state, value address): pushes a copy; pops 0.
void sub_0009F1E0() {
    push_copy(vavodo_arg(0), vavodo_arg(1), 0x0009F1E1);
    vavodo_ret();
}

// (state, debug record, n): eax the name of local n of the inspected call
// and its value pushed, or 0 (as for a mark whose call record is not
// followed); pops 0.
void sub_0009F660() {
    const uint32_t state = vavodo_arg(0), record = vavodo_arg(1), n = vavodo_arg(2);
    const uint32_t func = rd32(record + ScriptDebugInfo::kFunctionSlot);
    g_eax = 0;
    uint32_t name = 0;
    const uint32_t info = func != 0 && value_tag(func) == kTagMark ? followed_call_record(func) : 0;
    if (info != 0) {
        const uint32_t closure = rd32(info + ScriptCallInfo::kClosure);
        const uint32_t proto = rd32(closure + ScriptClosure::kFunction);
        if (rd16(closure + ScriptClosure::kIsC) == 0 && proto != 0) {
            uint32_t pc_index = 0xFFFFFFFF;
            const uint32_t pc = rd32(info + ScriptCallInfo::kPc);
            if (pc != 0) {
                vavodo_call_cdecl(sub_000B5060, 0x0009F661, {rd32(proto + ScriptProto::kCode), rd32(pc)});
                pc_index = g_eax;
            }
            vavodo_call_cdecl(sub_000B41D0, 0x0009F662, {proto, n, pc_index});
            name = g_eax;
            if (name != 0) push_copy(state, slot_add(func, static_cast<int32_t>(n)), 0x0009F663);
        }
    }
    g_eax = name;  // the characters of the name
    vavodo_ret();
}
