// Debug information: the line of an instruction from a prototype's line
// records, the current line of a call, and the names of active locals. A
// call mark's record is followed only through followed_call_record.
#include "guest/crt/crt.h"
#include "guest/script/case_rank.h"
#include "guest/script/script_values.h"

namespace script {

namespace {

// Line records longer than this are a damaged image (valid ones end with
// an entry above every instruction index).
const uint32_t kLineWalkLimit = 0x100000;
const int32_t kRecordsEnd = 0x7FFFFFFF;

// An entry the loaded image does not hold reads as the records' end, an
// index above every instruction.
int32_t line_entry(uint32_t info, int32_t i) {
    const uint64_t at = info + 4 * static_cast<int64_t>(i);
    if (i < 0 || !in_current_image(at, 4)) {
        VAVODO_LOG_ONCE("[SCRIPT] line records at %08X reach outside the image\n", info);
        return kRecordsEnd;
    }
    return static_cast<int32_t>(rd32(static_cast<uint32_t>(at)));
}

// The line of instruction `pc` from line records `info`, from line `r` at
// record *index (when `index` is given).
int32_t instruction_line(uint32_t info, int32_t pc, int32_t r, uint32_t index) {
    if (info == 0 || pc == -1) return -1;
    int32_t i = index ? static_cast<int32_t>(rd32(index)) : 0;
    if (line_entry(info, i) < 0) {
        r -= line_entry(info, i);
        i++;
    }
    uint32_t steps = 0;
    while (line_entry(info, i) > pc && i > 0 && steps++ < kLineWalkLimit) {
        r--;
        i--;
        if (line_entry(info, i) < 0) {
            r += line_entry(info, i);
            i--;
        }
    }
    for (; steps < kLineWalkLimit; steps++) {
        int32_t next_r = r + 1, next_i = i + 1;
        if (line_entry(info, next_i) < 0) {
            next_r -= line_entry(info, next_i);
            next_i++;
        }
        if (line_entry(info, next_i) > pc) break;
        r = next_r;
        i = next_i;
    }
    if (steps >= kLineWalkLimit) VAVODO_LOG_ONCE("[SCRIPT] line records at %08X do not end\n", info);
    if (index) wr32(index, static_cast<uint32_t>(i));
    return r;
}

// Why the readers may not follow the call record at `info`, or nullptr.
const char* call_record_fault(uint32_t info) {
    if (!crt_bytes_mapped(info, ScriptCallInfo::kBytes)) return "outside mapped memory";
    const uint32_t closure = rd32(info + ScriptCallInfo::kClosure), pc_var = rd32(info + ScriptCallInfo::kPc);
    if (closure == 0 || !crt_bytes_mapped(closure, ScriptClosure::kBytes)) return "its closure outside mapped memory";
    if (pc_var != 0 && !crt_bytes_mapped(pc_var, 4)) return "its position outside mapped memory";
    if (rd16(closure + ScriptClosure::kIsC) != 0) return nullptr;
    const uint32_t proto = rd32(closure + ScriptClosure::kFunction);
    if (!in_current_image(proto, ScriptProto::kBytes) || !crt_bytes_mapped(proto, ScriptProto::kBytes))
        return "its prototype outside the image";
    if (pc_var == 0) return nullptr;
    // The instruction count walks the code from its start to the position.
    const uint32_t code = rd32(proto + ScriptProto::kCode), position = rd32(pc_var);
    if (position < code || !in_current_image(code, position - code)) return "its position outside the code";
    return nullptr;
}

}  // namespace

uint32_t followed_call_record(uint32_t slot) {
    const uint32_t info = value_payload(slot);
    const char* fault = call_record_fault(info);
    if (fault == nullptr) return info;
    VAVODO_LOG_ONCE("[SCRIPT] call record %08X of the mark at %08X: %s: the call left out\n", info, slot, fault);
    return 0;
}

}  // namespace script

using namespace script;

// (line info, instruction index, reference line, index address or 0): eax
// the instruction's line, -1 without records or index; pops 0.
void sub_0009F570() {
    g_eax = static_cast<uint32_t>(instruction_line(vavodo_arg(0), static_cast<int32_t>(vavodo_arg(1)),
                                                   static_cast<int32_t>(vavodo_arg(2)), vavodo_arg(3)));
    vavodo_ret();
}

// (function slot): eax the current line of the call running there, -1 for
// anything but a running script function; pops 0.
void sub_0009F600() {
    const uint32_t slot = vavodo_arg(0);
    int32_t line = -1;
    const uint32_t info = value_tag(slot) == kTagMark ? followed_call_record(slot) : 0;
    if (info != 0) {
        const uint32_t closure = rd32(info + ScriptCallInfo::kClosure);
        const uint32_t proto = rd32(closure + ScriptClosure::kFunction);
        if (rd16(closure + ScriptClosure::kIsC) == 0) {
            int32_t index = -1;
            const uint32_t pc = rd32(info + ScriptCallInfo::kPc);
            if (pc != 0) {
                vavodo_call_cdecl(sub_000B5060, 0x0009F601, {rd32(proto + ScriptProto::kCode), rd32(pc)});
                index = static_cast<int32_t>(g_eax);
            }
            line = instruction_line(rd32(proto + ScriptProto::kLineInfo), index, 1, 0);
        }
    }
    g_eax = static_cast<uint32_t>(line);
    vavodo_ret();
}

// (prototype, n, instruction index): eax the characters of the n-th local
// active at the index, or 0; pops 0.
void sub_000B41D0() {
    const uint32_t proto = vavodo_arg(0);
    int32_t n = static_cast<int32_t>(vavodo_arg(1));
    const int32_t index = static_cast<int32_t>(vavodo_arg(2));
    const int32_t count = static_cast<int32_t>(rd32(proto + ScriptProto::kLocalCount));
    const uint32_t locals = rd32(proto + ScriptProto::kLocals);
    uint32_t name = 0;
    for (int32_t k = 0; k < count; k++) {
        const uint32_t record = locals + ScriptLocalVar::kBytes * static_cast<uint32_t>(k);
        if (!in_current_image(record, ScriptLocalVar::kBytes)) {
            VAVODO_LOG_ONCE("[SCRIPT] local records at %08X reach outside the image\n", locals);
            break;
        }
        if (static_cast<int32_t>(rd32(record + ScriptLocalVar::kStart)) > index) break;
        if (static_cast<int32_t>(rd32(record + ScriptLocalVar::kEnd)) > index && --n == 0) {
            name = string_chars(rd32(record + ScriptLocalVar::kName));
            break;
        }
    }
    g_eax = name;
    vavodo_ret();
}

// (state, level, record): eax 1 and record +56 the function slot of the
// level-th active call from the innermost (0), or 0 when there are fewer
// calls; pops 0.
void sub_0009F520() {
    const uint32_t record = vavodo_arg(2);
    const uint32_t found = call_level_slot(vavodo_arg(0), static_cast<int32_t>(vavodo_arg(1)));
    if (found != 0) wr32(record + ScriptDebugInfo::kFunctionSlot, found);
    g_eax = found != 0 ? 1 : 0;
    vavodo_ret();
}

namespace {

const uint32_t kNotAFunction = 0x0017A7D4;
const uint32_t kCSource = 0x0017A7D0, kCKind = 0x0017A7CC, kScriptKind = 0x0017A7C0, kMainKind = 0x0017A7C4;
const uint32_t kShortSourceBytes = 24;

}  // namespace

// (state, record, function slot): the source fields of the record; a value
// that is no function raises its error and, when that returns, gets the
// C function's fields, as does a mark whose record is not followed; pops 0.
void sub_0009F6E0() {
    const uint32_t state = vavodo_arg(0), record = vavodo_arg(1), slot = vavodo_arg(2);
    uint32_t closure = 0;
    if (value_tag(slot) == kTagFunction) {
        closure = value_payload(slot);
    } else if (value_tag(slot) == kTagMark) {
        const uint32_t info = followed_call_record(slot);
        if (info != 0) closure = rd32(info + ScriptCallInfo::kClosure);
    } else {
        vavodo_call_cdecl(sub_0009FEC0, 0x0009F6E1, {state, kNotAFunction});
    }
    if (closure == 0 || rd16(closure + ScriptClosure::kIsC) != 0) {
        wr32(record + ScriptDebugInfo::kSource, kCSource);
        wr32(record + ScriptDebugInfo::kLineDefined, 0xFFFFFFFF);
        wr32(record + ScriptDebugInfo::kWhat, kCKind);
    } else {
        const uint32_t proto = rd32(closure + ScriptClosure::kFunction);
        wr32(record + ScriptDebugInfo::kSource, string_chars(rd32(proto + ScriptProto::kSource)));
        wr32(record + ScriptDebugInfo::kLineDefined, rd32(proto + ScriptProto::kLineDefined));
        wr32(record + ScriptDebugInfo::kWhat, kScriptKind);
    }
    uint32_t source = rd32(record + ScriptDebugInfo::kSource);
    const uint32_t mark = g_esp;
    if (source == 0) {  // a prototype without a source name: the empty text
        source = vavodo_locals(4, 4);
        wr32(source, 0);
    }
    vavodo_call_cdecl(sub_000B4800, 0x0009F6E2, {record + ScriptDebugInfo::kShortSource, source, kShortSourceBytes});
    vavodo_locals_release(mark);
    if (rd32(record + ScriptDebugInfo::kLineDefined) == 0) wr32(record + ScriptDebugInfo::kWhat, kMainKind);
    vavodo_ret();
}

namespace {

const uint32_t kGlobalKind = 0x0017A43C, kFieldKind = 0x0017A464, kNoKind = 0x001718FC;

// The characters of the first string key in `table`'s node order whose
// value equals `value`, or 0.
uint32_t key_of_value(uint32_t table, Key value) {
    const uint32_t nodes = rd32(table + ScriptTable::kNodes), size = rd32(table + ScriptTable::kSize);
    for (uint32_t i = 0; i < size; i++) {
        const uint32_t node = nodes + ScriptNode::kBytes * i;
        if (value_tag(node + ScriptNode::kKey) == kTagString && values_equal(read_key(node + ScriptNode::kValue), value)) {
            return string_chars(value_payload(node + ScriptNode::kKey));
        }
    }
    return 0;
}

}  // namespace

// (state, value): eax the characters of a global's name whose value equals
// the value, or 0; pops 0.
void sub_0009F770() {
    g_eax = key_of_value(rd32(vavodo_arg(0) + ScriptState::kGlobals), read_key(vavodo_arg(1)));
    vavodo_ret();
}

// (state, value): eax the characters of a key, in a table held by a global,
// whose value equals the value, or 0; pops 0.
void sub_0009F7D0() {
    const uint32_t globals = rd32(vavodo_arg(0) + ScriptState::kGlobals);
    const Key value = read_key(vavodo_arg(1));
    const uint32_t nodes = rd32(globals + ScriptTable::kNodes), size = rd32(globals + ScriptTable::kSize);
    uint32_t found = 0;
    for (uint32_t i = 0; i < size && found == 0; i++) {
        const uint32_t held = nodes + ScriptNode::kBytes * i + ScriptNode::kValue;
        if (value_tag(held) == kTagTable) found = key_of_value(value_payload(held), value);
    }
    g_eax = found;
    vavodo_ret();
}

// (state, function slot, record): +8 and +12 from a global holding the
// function, or a field of a table a global holds; a mark whose record is not
// followed has no name; pops 0.
void sub_0009F880() {
    const uint32_t state = vavodo_arg(0), slot = vavodo_arg(1), record = vavodo_arg(2);
    uint32_t value = slot, info = 0;
    if (value_tag(slot) == kTagMark && (info = followed_call_record(slot)) == 0) {
        wr32(record + ScriptDebugInfo::kName, 0);
        wr32(record + ScriptDebugInfo::kNameKind, kNoKind);
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    if (info != 0) {
        value = vavodo_locals(ScriptValue::kSize, 4);
        set_value(value, kTagFunction, rd32(info + ScriptCallInfo::kClosure));
    }
    vavodo_call_cdecl(sub_0009F770, 0x0009F881, {state, value});
    wr32(record + ScriptDebugInfo::kName, g_eax);
    if (g_eax != 0) {
        wr32(record + ScriptDebugInfo::kNameKind, kGlobalKind);
    } else {
        vavodo_call_cdecl(sub_0009F7D0, 0x0009F882, {state, value});
        wr32(record + ScriptDebugInfo::kName, g_eax);
        wr32(record + ScriptDebugInfo::kNameKind, g_eax ? kFieldKind : kNoKind);
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

namespace {

const uint32_t kTypeErrorNamed = 0x0017A830, kTypeErrorPlain = 0x0017A810;

}  // namespace

// (state, slot, verb): the type error for the slot's value, naming the
// variable that holds it when its kind is known; pops 0, no result.
void sub_0009FD30() {
    const uint32_t state = vavodo_arg(0), slot = vavodo_arg(1), verb = vavodo_arg(2);
    const uint32_t mark = g_esp;
    const uint32_t name = vavodo_locals(4, 4);
    wr32(name, 0);
    vavodo_call_cdecl(sub_0009FB30, 0x0009FD31, {state, slot, name});
    const uint32_t kind = g_eax, type = type_name(value_tag(slot));
    if (kind != 0) {
        vavodo_call_cdecl(sub_000B47C0, 0x0009FD32, {state, kTypeErrorNamed, verb, kind, rd32(name), type});
    } else {
        vavodo_call_cdecl(sub_000B47C0, 0x0009FD33, {state, kTypeErrorPlain, verb, type});
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

namespace {

// The variable kinds of an instruction that last set a slot.
const uint32_t kKindIndex = 0x0009FC4A, kKindTable = 0x0009FC40;  // byte at kKindIndex + opcode 10 ... 52
const uint32_t kKindCases = 5, kKindCodeBegin = 0x0009FB30, kKindCodeEnd = 0x0009FC40;
const uint32_t kFirstNamedOpcode = 10, kLastNamedOpcode = 52;
const uint32_t kLocalKind = 0x0017A808, kFieldOfKind = 0x0017A800;
enum KindCase { kNone, kGlobal, kLocal, kField, kFieldOfLocal };

// The function slot of the nearest active call below `slot`, or 0.
uint32_t call_below(uint32_t state, uint32_t slot) {
    const uint32_t stack = rd32(state + ScriptState::kStack);
    for (uint32_t s = slot; s > stack;) {
        s -= ScriptValue::kSize;
        if (value_tag(s) == kTagMark) return s;
    }
    return 0;
}

}  // namespace

// (state, stack slot, name address): eax the kind of the variable that
// holds the slot's value (its name stored at the address), 0 when unknown,
// as when the nearest call's record is not followed; pops 0.
void sub_0009FB30() {
    const uint32_t state = vavodo_arg(0), slot = vavodo_arg(1), name = vavodo_arg(2);
    uint32_t kind = 0;
    const uint32_t caller = call_below(state, slot);
    const uint32_t info = caller ? followed_call_record(caller) : 0, closure = info ? rd32(info + ScriptCallInfo::kClosure) : 0;
    if (closure != 0 && rd16(closure + ScriptClosure::kIsC) == 0 && rd32(info + ScriptCallInfo::kPc) != 0) {
        const uint32_t proto = rd32(closure + ScriptClosure::kFunction);
        vavodo_call_cdecl(sub_000B5060, 0x0009FB31,
                          {rd32(proto + ScriptProto::kCode), rd32(rd32(info + ScriptCallInfo::kPc))});
        const uint32_t index = g_eax;
        vavodo_call_cdecl(sub_0009F900, 0x0009FB32,
                          {proto, index, static_cast<uint32_t>(slot_span(slot_add(caller, 1), slot))});
        const uint32_t word = g_eax, op = word & 0x3F;
        if (op >= kFirstNamedOpcode && op <= kLastNamedOpcode) {
            const uint32_t target = rd32(kKindTable + 4 * rd8(kKindIndex + op));
            const int32_t rank = case_rank(kKindTable, kKindCases, target, kKindCodeBegin, kKindCodeEnd, kKindCases);
            if (rank < 0 && (target < kKindCodeBegin || target >= kKindCodeEnd)) {
                vavodo_ijump(target);
                return;
            }
            const uint32_t strings = rd32(proto + ScriptProto::kStrings);
            // A constant the machine never fetched (its instruction jumped
            // over) may lie past the array: none then.
            auto constant = [&](uint32_t i) {
                const uint64_t at = strings + 4 * uint64_t{i};
                if (at > 0xFFFFFFFCull || !in_current_image(at, 4) || !crt_bytes_mapped(static_cast<uint32_t>(at), 4))
                    return 0u;
                return string_chars(rd32(static_cast<uint32_t>(at)));
            };
            switch (rank) {
            case kGlobal:
                wr32(name, constant(word >> 6));
                kind = kGlobalKind;
                break;
            case kLocal:
                vavodo_call_cdecl(sub_000B41D0, 0x0009FB33, {proto, ((word & 0xFFFF) >> 6) + 1, index});
                wr32(name, g_eax);
                kind = kLocalKind;
                break;
            case kField:
                wr32(name, constant(word >> 6));
                kind = kFieldOfKind;
                break;
            case kFieldOfLocal:
                wr32(name, constant((word >> 6) & 0x1FF));
                kind = kFieldOfKind;
                break;
            default: break;
            }
        }
    }
    g_eax = kind;
    vavodo_ret();
}

namespace {

bool is_call_handler(uint32_t handler) {
    for (uint32_t h : kScriptCallHandlers) {
        if (h == handler) return true;
    }
    return false;
}

// The kind of the name under which the script call behind `caller` (a mark)
// called the function above it: the caller's last instruction, when it is
// one of the call forms, names the slot it called; 0 otherwise.
uint32_t name_from_script_caller(uint32_t state, uint32_t caller, uint32_t name_field, uint32_t ra) {
    const uint32_t info = followed_call_record(caller);
    if (info == 0) return 0;
    const uint32_t closure = rd32(info + ScriptCallInfo::kClosure);
    if (rd16(closure + ScriptClosure::kIsC) != 0) return 0;
    const uint32_t pc_var = rd32(info + ScriptCallInfo::kPc);
    if (pc_var == 0) return 0;
    const uint32_t code = rd32(rd32(closure + ScriptClosure::kFunction) + ScriptProto::kCode), position = rd32(pc_var);
    vavodo_call_cdecl(sub_000B5060, ra, {code, position});
    const int32_t index = static_cast<int32_t>(g_eax);
    if (index < 0) return 0;
    uint32_t pc = code;
    for (int32_t k = 0; k < index && pc < position; k++) pc += opcode_size(rd8(pc));
    if (!in_current_image(pc, 4)) return 0;
    const uint32_t op = rd8(pc) & 0x3F;
    if (opcode_size(op) != 4 || !is_call_handler(rd32(g_script_opcode_handlers + 4 * op))) return 0;
    const uint32_t a = rd32(pc) >> 15;
    const uint32_t called = slot_add(caller, 1 + static_cast<int32_t>(a));
    vavodo_call_cdecl(sub_0009FB30, ra + 1, {state, called, name_field});
    return g_eax;
}

}  // namespace

// (state, function slot, name field): eax the kind of the function's name,
// its text stored in the field; a numbered command is named by its record,
// a C function called as a value has no name, and a script caller names
// the variable it called; 0 when the mark's record is not followed; pops 0.
void sub_0009FC80() {
    const uint32_t state = vavodo_arg(0), slot = vavodo_arg(1), name_field = vavodo_arg(2);
    const uint32_t info = followed_call_record(slot);
    const bool c_function = info != 0 && rd16(rd32(info + ScriptCallInfo::kClosure) + ScriptClosure::kIsC) != 0;
    uint32_t kind = 0;
    if (c_function) {
        // Only the numbered call marks its words past the number with -1.
        const bool numbered = rd32(info + ScriptCallInfo::kLineIndex) == 0xFFFFFFFF;
        const int32_t n = static_cast<int32_t>(rd32(info + ScriptCallInfo::kLine));
        if (numbered && n >= 0 && n < static_cast<int32_t>(rd32(state + ScriptState::kCFunctionCount))) {
            kind = rd32(state + ScriptState::kCFunctions) + ScriptCFunction::kBytes * static_cast<uint32_t>(n);
        }
        wr32(name_field, kind);
    } else if (info != 0) {
        const uint32_t caller = call_below(state, slot);
        if (caller != 0) kind = name_from_script_caller(state, caller, name_field, 0x0009FC81);
    }
    g_eax = kind;
    vavodo_ret();
}
