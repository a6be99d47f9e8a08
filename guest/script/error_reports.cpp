// Script error reports: the message through the game's debug print, with a
// traceback and an argument listing on request. Their formats and texts are
// the image's; each line goes through report_print (report_texts.h), which
// leaves out what is missing or damaged.
#include <cstring>

#include "guest/crt/crt.h"
#include "guest/script/case_rank.h"
#include "guest/script/report_texts.h"
#include "guest/script/script_values.h"

namespace script {

namespace {

const uint32_t kReportFormat = 0x0017A620;
const uint32_t kTracebackLevels = 4, kListingSlots = 10;
const uint32_t kTracebackHeader = 0x0017A474, kTracebackOptions = 0x0017A470, kIndent = 0x0017A46C;
const uint32_t kFieldKind = 0x0017A464, kGlobalKind = 0x0017A43C;
const uint32_t kFieldLine = 0x0017A444, kGlobalLine = 0x0017A418, kPlainLine = 0x0017A404;
const uint32_t kKindCompareBytes = 7;
const uint8_t kTopValueOption = '>', kFunctionOption = 'f';
const uint32_t kOptionsBytes = 16;
const uint32_t kListingHeader = 0x0017A4B4, kListingType = 0x0017A4AC, kListingNumber = 0x0017A4A4;
const uint32_t kListingString = 0x001702F4, kListingOther = 0x0017A488, kLineEnd = 0x00173D84;
const uint32_t kNilText = 0x0017A4A8, kTableText = 0x0017A49C, kFunctionText = 0x0017A490;
// The tag switch: a word per tag 1 ... 5, the cases in tag order.
const uint32_t kTagSwitch = 0x0009E4B8, kTagCases = 5, kListingBegin = 0x0009E3B0, kListingEnd = 0x0009E4B8;

// The kind texts are told apart by their first bytes; a kind the
// description did not give (0), or one not in mapped memory, is none.
bool same_kind(uint32_t kind, uint32_t text) {
    if (kind == 0 || !crt_bytes_mapped(kind, kKindCompareBytes) || !crt_bytes_mapped(text, kKindCompareBytes))
        return false;
    for (uint32_t i = 0; i < kKindCompareBytes; i++) {
        if (rd8(kind + i) != rd8(text + i)) return false;
    }
    return true;
}

// The options text asks for the level's fields only: one that describes
// the top value (and pops it) or pushes the function would change the
// running call's stack at every level. It ends within kOptionsBytes.
bool traceback_options_fit() {
    if (!crt_text_ends(kTracebackOptions, kOptionsBytes) || rd8(kTracebackOptions) == kTopValueOption) return false;
    for (uint32_t p = kTracebackOptions; rd8(p) != 0; p++)
        if (rd8(p) == kFunctionOption) return false;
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
    report_print(kReportFormat, "s", {message}, 0x0009EEF1);
    if (traceback != 0) vavodo_call_cdecl(sub_0009E290, 0x0009EEF2, {kTracebackLevels});
    if (listing != 0) vavodo_call_cdecl(sub_0009E3B0, 0x0009EEF3, {kListingSlots});
    wr8(g_script_error_reports, static_cast<uint8_t>(rd8(g_script_error_reports) + 1));
    vavodo_ret();
}

// (levels): the calls of that many levels, outermost first, each indented
// once more than the one before; levels without a call print nothing but
// still count; pops 0. The record is cleared before each description, so a
// field the options text does not ask for reads as none; options that push
// or pop values (or do not end) leave the levels out.
void sub_0009E290() {
    const int32_t levels = static_cast<int32_t>(vavodo_arg(0));
    const uint32_t state = rd32(g_script_state);
    report_print(kTracebackHeader, "", {}, 0x0009E291);
    if (!traceback_options_fit()) {
        VAVODO_LOG_ONCE("[SCRIPT] traceback options at %08X push or pop values: the levels left out\n",
                        kTracebackOptions);
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t info = vavodo_locals(ScriptDebugInfo::kBytes, 4);
    for (int32_t level = levels - 1, handled = 0; level >= 0; level--, handled++) {
        const uint32_t slot = call_level_slot(state, level);
        if (slot == 0) continue;
        for (uint32_t k = 0; k < ScriptDebugInfo::kBytes; k += 4) wr32(info + k, 0);
        wr32(info + ScriptDebugInfo::kFunctionSlot, slot);
        vavodo_call_cdecl(sub_0009FD90, 0x0009E292, {state, kTracebackOptions, info});
        if (g_eax == 0) continue;
        for (int32_t i = 0; i < handled; i++) report_print(kIndent, "", {}, 0x0009E293);
        const uint32_t what = rd32(info + ScriptDebugInfo::kWhat), name = rd32(info + ScriptDebugInfo::kName);
        const uint32_t kind = rd32(info + ScriptDebugInfo::kNameKind), line = rd32(info + ScriptDebugInfo::kLine);
        if (same_kind(kind, kFieldKind)) {
            report_print(kFieldLine, "sssi", {what, self_name(), name, line}, 0x0009E294);
        } else if (same_kind(kind, kGlobalKind)) {
            report_print(kGlobalLine, "sssi", {what, name, kind, line}, 0x0009E295);
        } else {
            report_print(kPlainLine, "ss", {what, name}, 0x0009E296);
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (count): the tag and value of the running C function's first count
// arguments, at most the stack height; pops 0.
void sub_0009E3B0() {
    const uint32_t count = vavodo_arg(0), state = rd32(g_script_state);
    report_print(kListingHeader, "", {}, 0x0009E3B1);
    vavodo_call_cdecl(sub_0009F210, 0x0009E3B2, {state});
    const uint32_t k = count < g_eax ? count : g_eax;
    for (uint32_t m = 1; m <= k; m++) {
        vavodo_call_cdecl(sub_0009F250, 0x0009E3B3, {state, m});
        const int32_t tag = static_cast<int32_t>(g_eax);
        report_print(kListingType, "s", {type_name(tag)}, 0x0009E3B4);
        int32_t value_case = -1;
        if (tag >= kTagNil && tag <= kTagFunction) {
            const uint32_t word = rd32(kTagSwitch + 4 * static_cast<uint32_t>(tag - 1));
            value_case = case_rank(kTagSwitch, kTagCases, word, kListingBegin, kListingEnd, kTagCases);
            if (value_case < 0 && (word < kListingBegin || word >= kListingEnd)) {
                vavodo_ijump(word);
                return;
            }
        }
        switch (value_case) {
        case 0: report_print(kNilText, "", {}, 0x0009E3B5); break;
        case 1: {
            vavodo_call_cdecl(sub_0009F2A0, 0x0009E3B6, {state, m});
            const double v = vavodo_fpop();
            uint64_t w;
            std::memcpy(&w, &v, 8);
            report_print(kListingNumber, "f", {static_cast<uint32_t>(w), static_cast<uint32_t>(w >> 32)}, 0x0009E3B7);
            break;
        }
        case 2:
            vavodo_call_cdecl(sub_0009F2E0, 0x0009E3B8, {state, m});
            report_print(kListingString, "s", {g_eax}, 0x0009E3B9);
            break;
        case 3: report_print(kTableText, "", {}, 0x0009E3BA); break;
        case 4: report_print(kFunctionText, "", {}, 0x0009E3BB); break;
        default: report_print(kListingOther, "", {}, 0x0009E3BC); break;
        }
        report_print(kLineEnd, "", {}, 0x0009E3BD);
    }
    report_print(kLineEnd, "", {}, 0x0009E3BE);
    vavodo_ret();
}
