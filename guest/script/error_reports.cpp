// Script error reports: the message through the game's debug print, with a
// traceback and an argument listing on request.
#include "guest/script/script_values.h"

namespace script {

namespace {

const uint32_t kReportFormat = 0x0017A620;
const uint32_t kTracebackLevels = 4, kListingSlots = 10;
const uint32_t kTracebackHeader = 0x0017A474, kTracebackOptions = 0x0017A470, kIndent = 0x0017A46C;
const uint32_t kFieldKind = 0x0017A464, kGlobalKind = 0x0017A43C;
const uint32_t kFieldLine = 0x0017A444, kGlobalLine = 0x0017A418, kPlainLine = 0x0017A404;
const uint32_t kKindCompareBytes = 7;

// The kind texts are told apart by their first bytes.
bool same_kind(uint32_t kind, uint32_t text) {
    for (uint32_t i = 0; i < kKindCompareBytes; i++) {
        if (rd8(kind + i) != rd8(text + i)) return false;
    }
    return true;
}

// The script name of the object whose event runs; the empty text without
// one (a report outside a dispatch).
uint32_t self_name() {
    const uint32_t self = rd32(g_script_self);
    const uint32_t name = self != 0 ? rd32(self + kObjectScriptName) : 0;
    return name != 0 ? name : g_script_no_name_text;
}

}  // namespace

}  // namespace script

using namespace script;

// (message, traceback switch, listing switch): the switches' low bytes
// count; pops 0.
void sub_0009EEF0() {
    const uint32_t message = vavodo_arg(0);
    const uint8_t traceback = static_cast<uint8_t>(vavodo_arg(1)), listing = static_cast<uint8_t>(vavodo_arg(2));
    vavodo_call_cdecl(sub_000E3CA0, 0x0009EEF1, {kReportFormat, message});
    if (traceback != 0) vavodo_call_cdecl(sub_0009E290, 0x0009EEF2, {kTracebackLevels});
    if (listing != 0) vavodo_call_cdecl(sub_0009E3B0, 0x0009EEF3, {kListingSlots});
    wr8(g_script_error_reports, static_cast<uint8_t>(rd8(g_script_error_reports) + 1));
    vavodo_ret();
}

// (levels): the calls of that many levels, outermost first, each indented
// once more than the one before; levels without a call print nothing but
// still count; pops 0.
void sub_0009E290() {
    const int32_t levels = static_cast<int32_t>(vavodo_arg(0));
    const uint32_t state = rd32(g_script_state);
    vavodo_call_cdecl(sub_000E3CA0, 0x0009E291, {kTracebackHeader});
    const uint32_t mark = g_esp;
    const uint32_t info = vavodo_locals(ScriptDebugInfo::kBytes, 4);
    for (int32_t level = levels - 1, handled = 0; level >= 0; level--, handled++) {
        const uint32_t slot = call_level_slot(state, level);
        if (slot == 0) continue;
        wr32(info + ScriptDebugInfo::kFunctionSlot, slot);
        vavodo_call_cdecl(sub_0009FD90, 0x0009E292, {state, kTracebackOptions, info});
        if (g_eax == 0) continue;
        for (int32_t i = 0; i < handled; i++) vavodo_call_cdecl(sub_000E3CA0, 0x0009E293, {kIndent});
        const uint32_t what = rd32(info + ScriptDebugInfo::kWhat), name = rd32(info + ScriptDebugInfo::kName);
        const uint32_t kind = rd32(info + ScriptDebugInfo::kNameKind), line = rd32(info + ScriptDebugInfo::kLine);
        if (same_kind(kind, kFieldKind)) {
            vavodo_call_cdecl(sub_000E3CA0, 0x0009E294, {kFieldLine, what, self_name(), name, line});
        } else if (same_kind(kind, kGlobalKind)) {
            vavodo_call_cdecl(sub_000E3CA0, 0x0009E295, {kGlobalLine, what, name, kind, line});
        } else {
            vavodo_call_cdecl(sub_000E3CA0, 0x0009E296, {kPlainLine, what, name});
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}
